#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

// The process's umask for the object's lifetime (a login's usual 022, for instance).
class TUmask
{
public:
    explicit TUmask(mode_t mask) : m_before(::umask(mask)) { }
    ~TUmask() { ::umask(m_before); }
    TUmask(const TUmask &) = delete;
    TUmask &operator=(const TUmask &) = delete;

private:
    mode_t m_before;
};

// For the object's lifetime the process acts as the user "nobody" where it runs as root, so
// that a file's or folder's mode refuses it what it refuses a workstation's user (root may read
// and write whatever the modes say). The saved user stays root, to which it returns. Elsewhere
// it changes nothing. What the test makes under nobody must be open to it (a folder 0755).
class TAsOrdinaryUser
{
public:
    TAsOrdinaryUser()
    {
        if (::geteuid() != 0)
            return;
        if (::setresgid(65534, 65534, 0) != 0)
            return;
        if (::setresuid(65534, 65534, 0) != 0) {
            if (::setresgid(0, 0, 0) != 0)
                qFatal("cannot return to root's group");
            return;
        }
        m_dropped = true;
    }
    ~TAsOrdinaryUser()
    {
        if (m_dropped && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
            qFatal("cannot return to root");
    }
    TAsOrdinaryUser(const TAsOrdinaryUser &) = delete;
    TAsOrdinaryUser &operator=(const TAsOrdinaryUser &) = delete;

private:
    bool m_dropped = false;
};

// The mode bits of a file or folder (with set-group-ID and the like); -1 when it is missing.
inline int FileMode(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every folder below root (root too) that is not 0700 and every file that is not 0600, each
// as "path mode" in octal.
inline QStringList NotPrivate(const QString &root)
{
    QStringList found;
    const auto check = [&found](const QString &path, bool dir) {
        const int mode = FileMode(path);
        if (mode != (dir ? 0700 : 0600))
            found << path + u' ' + QString::number(mode, 8);
    };
    check(root, true);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        check(it.filePath(), it.fileInfo().isDir());
    }
    return found;
}
