/*
 * Starts configured outside programs and opens the PDF manuals from the folder beside the
 * program's. The update and administration launchers share one helper that adds versions and
 * folders as arguments; remote support passes none and reports a failed start. Both manuals go
 * through one helper that tries several file names. DM and AppConfig may be null, and each use
 * falls back to an empty text or to Qt's own program folder.
 */
#include "foundation/ui/db/outsidetools.h"

#include "foundation/db/dm.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/outsideprograms.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace {

QString IniFileName()
{
    return DM ? DM->IniFileName() : QString();
}

// The result of the start is not passed on, so these two tools show no message of their own here,
// unlike StartFernwartung.
void RunOutsideTool(const QString &key, const QString &DBVersion, const QString &ReportVersion)
{
    const QString logDir = AppConfig ? AppConfig->DirLog() : QString();
    const QString updateDir = AppConfig ? AppConfig->DirUpdate() : QString();
    StartConfiguredProgram(IniFileName(), key,
                           OutsideToolArguments(DBVersion, ReportVersion, logDir, updateDir));
}

// The names are tried in order, so the preferred one must come first. One text serves two cases:
// no file found, and a file that the desktop would not open.
void OpenManual(const QStringList &names, const QString &missingText)
{
    const QString file = FirstExistingFile(ManualDir(), names);
    if (file.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        ShowMsgDlg(missingText, mtError, mbOK, 0);
}

} // namespace

QString ManualDir()
{
    const QString programDir
        = AppConfig ? AppConfig->DirApp() : QCoreApplication::applicationDirPath();
    // cleanPath resolves the "..": a program in C:/App/Bin gives C:/App/Doc.
    return QDir::cleanPath(QDir(programDir).filePath(QStringLiteral("../Doc")));
}

void RunUpdateDialog(QWidget *, const QString &DBVersion, const QString &ReportVersion)
{
    RunOutsideTool(OutsideProgram::Update, DBVersion, ReportVersion);
}

void RunDatoriumDialog(QWidget *, const QString &DBVersion, const QString &ReportVersion)
{
    RunOutsideTool(OutsideProgram::Administration, DBVersion, ReportVersion);
}

void StartFernwartung(QWidget *)
{
    if (StartConfiguredProgram(IniFileName(), OutsideProgram::RemoteSupport, {}))
        return;
    ShowMsgDlg(QStringLiteral("Remoteunterstützung/Fernwartung konnte nicht gestartet werden. "
                              "Bitte wenden Sie sich an das \rDovran Hotel Support-Team.\r\r"
                              "Fehler: 0016-tvnf"),
               mtError, mbOK, 0);
}

void ShowHandbuch(QWidget *)
{
    // A manual named after the version goes before the general one; without AppConfig the version
    // is empty, and "Handbuch.pdf" remains as second choice.
    const QString version = AppConfig ? AppConfig->ProductVersion() : QString();
    OpenManual(
        {QStringLiteral("Dovran Gastrion %1.pdf").arg(version), QStringLiteral("Handbuch.pdf")},
        QStringLiteral("Das Dovran Gastrion Handbuch konnte nicht gefunden werden. Bitte "
                       "wenden Sie sich an das \rDovran Hotel Support-Team.\r\r"
                       "Fehler: 0017-hbnf"));
}

void ShowDesignerHandbuch(QWidget *)
{
    OpenManual({QStringLiteral("Report Designer.pdf"), QStringLiteral("Designer.pdf")},
               QStringLiteral("Das Dovran Gastrion Report Designer Handbuch konnte nicht gefunden "
                              "werden. Bitte \rwenden Sie sich an das Dovran Hotel Support-\r"
                              "Team.\r\rFehler: 0018-dhnf"));
}
