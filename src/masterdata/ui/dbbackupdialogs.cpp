#include "masterdata/ui/dbbackupdialogs.h"

#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/mwst.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/lookups/dlgmandant.h"
#include "foundation/users/useradmin.h"
#include "masterdata/dbbackup.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMdiArea>

namespace {

QString BackupDir()
{
    return AppConfig ? AppConfig->DirBackup() : QDir::homePath();
}

bool Embedded()
{
    return DbKindOf(DM->cnMain()) == TDbKind::Sqlite;
}

// The backups the file dialogs list: the database's own kind.
QString BackupFilter()
{
    return Embedded() ? QStringLiteral("Datensicherungen (*.db)")
                      : QStringLiteral("Datensicherungen (*.backup)");
}

// The defaults and lists that the program read from the database before it was replaced.
void ReloadAfterRestore()
{
    DDBasic->LoadDD();
    if (Mwst)
        Mwst->ReLoad();
    if (CurrencyCalc)
        CurrencyCalc->ReloadCurrList();
    LoadMandant(nullptr);
    // The main window shows the restored hotel's name.
    NotifyMandantChanged();
}

} // namespace

void RunBackupDialog(QWidget *owner, const QString &file)
{
    if (!DM || !DM->Connected())
        return;
    QString target = file;
    if (target.isEmpty()) {
        const QString proposed
            = DbBackup::ProposedFile(BackupDir(), Embedded(), QDateTime::currentDateTime());
        target = QFileDialog::getSaveFileName(owner, QStringLiteral("Datensicherung speichern"),
                                              proposed, BackupFilter());
        if (target.isEmpty())
            return;
    }
    QString error;
    bool ok = false;
    {
        const TWaitCursor wait;
        ok = DbBackup::Backup(DM->cnMain(), DM->Settings, target, error);
    }
    if (!ok) {
        ShowMsgDlg(QStringLiteral("Die Datensicherung ist fehlgeschlagen: ") + error, mtError, mbOK,
                   0);
        return;
    }
    ShowMsgDlg(QStringLiteral("Die Datensicherung wurde in \"%1\" gespeichert.")
                   .arg(QDir::toNativeSeparators(target)),
               mtInformation, mbOK, 0);
}

void RunRestoreDialog(QWidget *owner, const QString &file)
{
    if (!DM || !DM->Connected())
        return;
    // Beyond the main window's right, which a user has only when it was given, the restore
    // itself is the administrator's.
    if (!UserAdmin || !UserAdmin->CurrentUser
        || !DbBackup::MayRestore(UserAdmin->CurrentUser->UserID)) {
        ShowMsgDlg(QStringLiteral("Nur der Benutzer ADMIN darf eine Datensicherung "
                                  "wiederherstellen."),
                   mtError, mbOK, 0);
        return;
    }
    if (const QMdiArea *area = owner ? MDIAreaOf(owner) : nullptr;
        area && !area->subWindowList().isEmpty()) {
        ShowMsgDlg(QStringLiteral("Bitte schließen Sie zuerst alle Fenster !"), mtInformation,
                   mbOK, 0);
        return;
    }
    QString source = file;
    if (source.isEmpty()) {
        source = QFileDialog::getOpenFileName(owner, QStringLiteral("Datensicherung wählen"),
                                              BackupDir(), BackupFilter());
        if (source.isEmpty())
            return;
    }
    QString problem;
    {
        const TWaitCursor wait;
        problem = Embedded() ? DbBackup::CheckRestoreFile(source)
                             : DbBackup::CheckPgArchive(DM->Settings, source);
    }
    if (!problem.isEmpty()) {
        ShowMsgDlg(problem + QStringLiteral(" Es wurde nichts geändert."), mtError, mbOK, 0);
        return;
    }
    if (ShowMsgDlg(QStringLiteral("Die aktuelle Datenbank wird durch die Datensicherung \"%1\" "
                                  "ersetzt und selbst gesichert. Fortfahren?")
                       .arg(QDir::toNativeSeparators(source)),
                   mtConfirmation, mbYes | mbNo, 0)
        != mrYes)
        return;
    QString error, details;
    // What is replaced can be brought back: the restore writes it to this file, from the very
    // state it replaces.
    DbBackup::TSafetyCopy safety;
    safety.File = DbBackup::ProposedFile(BackupDir(), Embedded(), QDateTime::currentDateTime());
    safety.File.insert(safety.File.lastIndexOf(u'.'), QStringLiteral("_vor_Restore"));
    bool ok = false;
    {
        const TWaitCursor wait;
        // The program's own transfer in the background would store into the database that is
        // replaced, and its session keeps the restore from going on.
        if (owner && owner->metaObject()->indexOfMethod("StopTransferThreads()") >= 0)
            QMetaObject::invokeMethod(owner, "StopTransferThreads", Qt::DirectConnection);
        ok = DbBackup::RestoreDatabase(DM->cnMain(), DM->Settings, source, error, &safety,
                                       &details);
    }
    if (!ok) {
        ShowMsgDlg(QStringLiteral("Die Wiederherstellung ist fehlgeschlagen: ") + error, mtError,
                   mbOK, 0, QString(), details);
        return;
    }
    try {
        ReloadAfterRestore();
    } catch (const ESilentAbort &) {
        // named already
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
    if (!safety.Problem.isEmpty()) {
        ShowMsgDlg(QStringLiteral("Die Datenbank wurde wiederhergestellt. ") + safety.Problem,
                   mtWarning, mbOK, 0);
        return;
    }
    ShowMsgDlg(QStringLiteral("Die Datenbank wurde wiederhergestellt. Die vorige Datenbank ist in "
                              "\"%1\" gesichert.")
                   .arg(QDir::toNativeSeparators(safety.File)),
               mtInformation, mbOK, 0);
}
