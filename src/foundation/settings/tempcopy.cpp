#include "foundation/settings/tempcopy.h"

#include "foundation/settings/configstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString TempCopyNameFor(const QString &file)
{
    return file + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(8)
        + QStringLiteral(".tmp");
}

// The names TempCopyNameFor gives, and SQLite's files beside such a file.
const QRegularExpression kTempCopyName(
    QStringLiteral("^(.+\\.[0-9a-f]{8}\\.tmp)(-journal|-wal|-shm)?$"));
const QStringList kSqliteSuffixes = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                     QStringLiteral("-shm")};

mode_t TempCopyModeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    for (const auto &[permission, bit] : {std::pair {QFileDevice::ReadOwner, S_IRUSR},
                                          {QFileDevice::WriteOwner, S_IWUSR},
                                          {QFileDevice::ReadGroup, S_IRGRP},
                                          {QFileDevice::WriteGroup, S_IWGRP}})
        if (permissions & permission)
            mode |= bit;
    return mode;
}

// Calls found with the files of every copy in the folder that a writer left behind (named by
// TempCopyNameFor, with SQLite's files beside it or those alone) and no running writer holds,
// while it is locked here. A running writer holds its copy by an exclusive lock on it; a copy
// that cannot be opened or locked is left alone.
void ForEachLeftoverCopy(const QString &dir,
                         const std::function<void(const QStringList &files)> &found)
{
    const QDir folder(dir);
    QStringList patterns {QStringLiteral("*.tmp")};
    for (const QString &suffix : kSqliteSuffixes)
        patterns << QStringLiteral("*.tmp") + suffix;
    QStringList seen;
    for (const QString &name :
         folder.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QRegularExpressionMatch match = kTempCopyName.match(name);
        if (!match.hasMatch() || seen.contains(match.captured(1)))
            continue;
        seen << match.captured(1);
        const QString temp = folder.filePath(match.captured(1));
        const int fd = ::open(QFile::encodeName(temp).constData(),
                              O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno != ENOENT)
            continue;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QStringList files;
        if (QFileInfo::exists(temp))
            files << temp;
        for (const QString &suffix : kSqliteSuffixes)
            if (QFileInfo::exists(temp + suffix))
                files << temp + suffix;
        found(files);
        if (fd >= 0)
            ::close(fd);
    }
}

void RemoveLeftoverCopies(const QString &dir)
{
    ForEachLeftoverCopy(dir, [](const QStringList &files) {
        for (const QString &file : files)
            ::unlink(QFile::encodeName(file).constData());
    });
}

} // namespace

TTempCopy::TTempCopy(const QString &file) : m_file(file)
{
    const QString dir = QFileInfo(file).absolutePath();
    MakeProgramDir(dir);
    RemoveLeftoverCopies(dir);
    const mode_t mode = TempCopyModeOf(PrivateFilePermissions(file));
    for (int attempt = 0; attempt < 5 && m_fd < 0; ++attempt) {
        const QString temp = TempCopyNameFor(file);
        const QByteArray path = QFile::encodeName(temp);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        // The umask may have taken a bit the mode gives; fchmod does not ask it.
        if (::fchmod(fd, mode) != 0) {
            ::close(fd);
            ::unlink(path.constData());
            break;
        }
        // Another writer's removal of leftovers may have locked it first and removed it then.
        // Where the file system keeps no locks, none can lock it to remove it either.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        struct stat opened = {}, named = {};
        if (!held || ::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0
            || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temp = temp;
    }
}

TTempCopy::~TTempCopy()
{
    if (!m_placed && !m_temp.isEmpty()) {
        for (const QString &suffix : kSqliteSuffixes)
            ::unlink(QFile::encodeName(m_temp + suffix).constData());
        ::unlink(QFile::encodeName(m_temp).constData());
    }
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

bool TTempCopy::Created(QString &error) const
{
    if (m_fd >= 0)
        return true;
    error = QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(m_file);
    return false;
}

bool TTempCopy::PutInPlace(QString &error)
{
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_file).constData())
        != 0) {
        error = QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(m_file);
        return false;
    }
    m_placed = true;
    return true;
}

bool TTempCopy::LinkInPlace()
{
    return ::link(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_file).constData())
        == 0;
}

QStringList LeftoverTempCopies(const QString &dir)
{
    QStringList found;
    ForEachLeftoverCopy(dir, [&found](const QStringList &files) { found << files; });
    return found;
}
