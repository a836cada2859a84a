#pragma once

#include <QLockFile>
#include <QString>

// Lets one copy of a program file run per user: a lock file named after the program file lies
// in the user's runtime folder and is held while the program runs. Copies of the program under
// other file names, and other users, run side by side.
class TSingleInstance
{
public:
    // programFileName: the name of the running program file, without folder.
    explicit TSingleInstance(const QString &programFileName);

    // False when another running copy holds the lock. A lock that cannot be made for any other
    // reason (no such folder, no rights) lets the program run.
    bool TryLock();
    QString LockFileName() const { return m_fileName; }

    // The user's runtime folder: below GASTRION_HOME when set, otherwise the system's.
    static QString RuntimeDir();
    // The running program's file name, without folder.
    static QString ProgramFileName();

private:
    QString m_fileName;
    QLockFile m_lock;
};

inline const QString AlreadyRunningMessage
    = QStringLiteral("Das Programm wird bereits ausgeführt!");
