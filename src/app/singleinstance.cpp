#include "singleinstance.h"

#include "foundation/settings/configstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString TSingleInstance::RuntimeDir()
{
    const QString home = GastrionHome();
    if (!home.isEmpty())
        return QDir(home).filePath(QStringLiteral("run"));
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString TSingleInstance::ProgramFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

TSingleInstance::TSingleInstance(const QString &programFileName)
    : m_fileName(QDir(RuntimeDir()).filePath(programFileName + QStringLiteral(".lock")))
    , m_lock(m_fileName)
{
    // A running copy holds its lock however long it runs; a lock left by a copy that died is
    // recognised by its process number and taken over.
    m_lock.setStaleLockTime(0);
}

bool TSingleInstance::TryLock()
{
    MakeProgramDir(QFileInfo(m_fileName).absolutePath());
    if (m_lock.tryLock(0))
        return true;
    return m_lock.error() != QLockFile::LockFailedError;
}
