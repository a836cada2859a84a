/*
 * Looks up outside programs in an ini file and starts them. StartConfiguredProgram chains the
 * lookup and the start, and every start goes through StartProgram, which hands it to the starter
 * set by SetProgramStarter or, while none is set, to QProcess.
 */
#include "foundation/settings/outsideprograms.h"

#include "foundation/settings/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

TProgramStarter &Starter()
{
    static TProgramStarter starter;
    return starter;
}

} // namespace

QString ConfiguredProgram(const QString &iniFileName, const QString &key)
{
    TIniFile ini(iniFileName);
    // The constructor has read the file already; this second read is for its result, since an
    // unreadable file counts as no program configured.
    if (!ini.Load())
        return QString();
    return ini.ReadString(OutsideProgram::Section, key).trimmed();
}

bool StartProgram(const QString &program, const QStringList &arguments)
{
    if (Starter())
        return Starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void SetProgramStarter(TProgramStarter starter)
{
    Starter() = std::move(starter);
}

bool StartConfiguredProgram(const QString &iniFileName, const QString &key,
                            const QStringList &arguments)
{
    const QString program = ConfiguredProgram(iniFileName, key);
    if (program.isEmpty())
        return false;
    return StartProgram(program, arguments);
}

QStringList OutsideToolArguments(const QString &DBVersion, const QString &ReportVersion,
                                 const QString &logDir, const QString &updateDir)
{
    return {DBVersion, ReportVersion, logDir, updateDir};
}

QString FirstExistingFile(const QString &dir, const QStringList &names)
{
    for (const QString &name : names) {
        const QFileInfo info(QDir(dir).filePath(name));
        // A folder of that name is passed over; the order of names decides between several files.
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}
