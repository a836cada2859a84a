#include "foundation/settings/fileset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kLockWaitMs = 15000;

std::function<bool(const QString &)> &CommitHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

std::function<void(const QString &)> &StepHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString TempName(const QString &fileName)
{
    return fileName + QStringLiteral(".new");
}

QString BackupName(const QString &fileName)
{
    return fileName + QStringLiteral(".bak");
}

// The journal lies beside the set's first file; while it stands, the set may be half-replaced.
QString JournalName(const QStringList &fileNames)
{
    return fileNames.first() + QStringLiteral(".journal");
}

bool Rename(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool RemoveIfThere(const QString &fileName)
{
    return ::unlink(QFile::encodeName(fileName).constData()) == 0 || errno == ENOENT;
}

// A rename or removal is on disk only once its folder is synced.
void SyncFolderOf(const QString &fileName)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The file as it stands under a second name: a hard link costs nothing; where links are not
// possible, a copy.
bool KeepOldFile(const QString &fileName, QString *error)
{
    const QString backup = BackupName(fileName);
    RemoveIfThere(backup);
    if (::link(QFile::encodeName(fileName).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
    const QString linkError = SystemError();
    if (QFileInfo(fileName).isFile() && QFile::copy(fileName, backup))
        return true;
    if (error)
        *error = fileName + QStringLiteral(": ") + linkError;
    return false;
}

// The set's folder is locked while a set is written or read: flock is released by the system
// when the process dies, so a crash leaves no lock behind, and it separates threads of one
// process as well as processes.
class TSetLock
{
public:
    explicit TSetLock(const QStringList &fileNames)
        : m_folder(QFileInfo(fileNames.first()).absolutePath())
    {
        m_fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = SystemError();
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_error = SystemError();
                return;
            }
            if (waited.elapsed() > kLockWaitMs) {
                m_error = QStringLiteral("von einem anderen Programm gesperrt");
                return;
            }
            QThread::msleep(5);
        }
        m_locked = true;
    }
    ~TSetLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    TSetLock(const TSetLock &) = delete;
    TSetLock &operator=(const TSetLock &) = delete;

    bool Locked() const { return m_locked; }
    QString Error() const { return m_folder + QStringLiteral(": ") + m_error; }

private:
    QString m_folder;
    QString m_error;
    int m_fd = -1;
    bool m_locked = false;
};

bool Fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// The journal: one line per file, "1" or "0" for whether it existed before, a blank and its
// name without folder; then "end". A journal without its last line was cut off while it was
// written, before any file was replaced.
QByteArray JournalText(const QStringList &fileNames, const QList<bool> &existed)
{
    QByteArray text;
    for (qsizetype i = 0; i < fileNames.size(); ++i)
        text += QByteArray(existed.at(i) ? "1 " : "0 ")
            + QFileInfo(fileNames.at(i)).fileName().toUtf8() + '\n';
    return text + "end\n";
}

// Under the set's lock.
bool Recover(const QStringList &fileNames, QString *error)
{
    const QString journal = JournalName(fileNames);
    QString reason;
    QFile j(journal);
    if (j.exists()) {
        if (!j.open(QIODevice::ReadOnly))
            return Fail(error, journal + QStringLiteral(": ") + j.errorString());
        const QList<QByteArray> lines = j.readAll().split('\n');
        j.close();
        const bool complete = lines.size() >= 2 && lines.at(lines.size() - 2) == "end";
        if (complete) {
            for (const QByteArray &line : lines) {
                if (line.size() < 3 || line.at(1) != ' ')
                    continue;
                const QString base = QString::fromUtf8(line.mid(2));
                for (const QString &name : fileNames) {
                    if (QFileInfo(name).fileName() != base)
                        continue;
                    // Idempotent: a backup already put back no longer stands.
                    if (line.at(0) == '1') {
                        if (QFileInfo::exists(BackupName(name)) && !Rename(BackupName(name), name))
                            reason = name + QStringLiteral(": ") + SystemError();
                    } else if (!RemoveIfThere(name)) {
                        reason = name + QStringLiteral(": ") + SystemError();
                    }
                }
            }
            SyncFolderOf(journal);
            if (!reason.isEmpty())
                return Fail(error, reason);
        }
    }
    // Temporaries and backups hold what the files hold (password hashes among it): none stays.
    for (const QString &name : fileNames) {
        RemoveIfThere(TempName(name));
        RemoveIfThere(BackupName(name));
        // Backups of earlier versions of this program carried a random suffix.
        const QFileInfo info(name);
        const QDir dir = info.absoluteDir();
        for (const QString &old : dir.entryList({info.fileName() + QStringLiteral(".old.*")},
                                                QDir::Files | QDir::Hidden | QDir::System))
            RemoveIfThere(dir.filePath(old));
    }
    SyncFolderOf(journal);
    if (!RemoveIfThere(journal))
        return Fail(error, journal + QStringLiteral(": ") + SystemError());
    SyncFolderOf(journal);
    return true;
}

QStringList NamesOf(const QList<TFileContent> &files)
{
    QStringList names;
    for (const TFileContent &f : files)
        names << f.FileName;
    return names;
}

} // namespace

void SetFileSetCommitHook(std::function<bool(const QString &fileName)> hook)
{
    CommitHook() = std::move(hook);
}

void SetFileSetStepHook(std::function<void(const QString &step)> hook)
{
    StepHook() = std::move(hook);
}

void FileSetStep(const QString &step)
{
    if (const auto &hook = StepHook())
        hook(step);
}

bool WriteDurableFile(const QString &fileName, const QByteArray &data,
                      QFileDevice::Permissions permissions, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(error, fileName + QStringLiteral(": ") + f.errorString());
    f.setPermissions(permissions);
    if (f.write(data) != data.size() || !f.flush())
        return Fail(error, fileName + QStringLiteral(": ") + f.errorString());
    if (::fsync(f.handle()) != 0)
        return Fail(error, fileName + QStringLiteral(": ") + SystemError());
    f.close();
    SyncFolderOf(fileName);
    return true;
}

bool RemoveDurableFile(const QString &fileName)
{
    const bool ok = RemoveIfThere(fileName);
    SyncFolderOf(fileName);
    return ok;
}

bool RecoverFileSet(const QStringList &fileNames, QString *error)
{
    if (fileNames.isEmpty())
        return true;
    const TSetLock lock(fileNames);
    if (!lock.Locked())
        return Fail(error, lock.Error());
    return Recover(fileNames, error);
}

namespace {

// Under the set's lock, after Recover.
bool ReadLocked(const QStringList &fileNames, QList<std::optional<QByteArray>> &contents,
                QString *error)
{
    contents.clear();
    for (const QString &name : fileNames) {
        QFile f(name);
        if (!f.exists()) {
            contents.append(std::nullopt);
            continue;
        }
        if (!f.open(QIODevice::ReadOnly))
            return Fail(error, name + QStringLiteral(": ") + f.errorString());
        QByteArray data = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return Fail(error, name + QStringLiteral(": ") + f.errorString());
        contents.append(std::move(data));
    }
    return true;
}

// With expected, only while the files hold it.
bool WriteSet(const QList<TFileContent> &files, const QList<std::optional<QByteArray>> *expected,
              QFileDevice::Permissions permissions, bool *changed, QString *error,
              const QStringList &replacedMarks = {})
{
    if (changed)
        *changed = false;
    if (files.isEmpty())
        return true;
    const QStringList names = NamesOf(files);
    const TSetLock lock(names);
    if (!lock.Locked())
        return Fail(error, lock.Error());
    // What an earlier writer left behind is put back first.
    if (!Recover(names, error))
        return false;
    if (expected) {
        QList<std::optional<QByteArray>> standing;
        if (!ReadLocked(names, standing, error))
            return false;
        if (standing != *expected) {
            if (changed)
                *changed = true;
            return Fail(error, QString());
        }
    }

    // 1. Every new file complete and synced beside its old one; nothing is replaced yet.
    for (const TFileContent &content : files) {
        QString reason;
        if (!WriteDurableFile(TempName(content.FileName), content.Data, permissions, &reason)) {
            Recover(names, nullptr);
            return Fail(error, reason.replace(TempName(content.FileName), content.FileName));
        }
        FileSetStep(QStringLiteral("written ") + QFileInfo(content.FileName).fileName());
    }

    // 2. The old files under a second name, so that a set cut off later can be put back.
    QList<bool> existed;
    for (const QString &name : names) {
        existed << QFileInfo::exists(name);
        QString reason;
        if (existed.last() && !KeepOldFile(name, &reason)) {
            Recover(names, nullptr);
            return Fail(error, reason);
        }
    }
    SyncFolderOf(names.first());
    FileSetStep(QStringLiteral("kept"));

    // 3. The journal: from now on a set found cut off is put back to the old files.
    QString reason;
    if (!WriteDurableFile(JournalName(names), JournalText(names, existed), permissions, &reason)) {
        Recover(names, nullptr);
        return Fail(error, reason);
    }
    FileSetStep(QStringLiteral("journal"));

    // 4. The new files into place, back to back.
    for (const QString &name : names) {
        const auto &hook = CommitHook();
        const bool allowed = !hook || hook(name);
        if (!allowed || !Rename(TempName(name), name)) {
            QString why = name + QStringLiteral(": ")
                + (allowed ? SystemError() : QStringLiteral("Umbenennen abgelehnt"));
            QString putBack;
            if (!Recover(names, &putBack))
                why += QStringLiteral("; ") + putBack;
            return Fail(error, why);
        }
        FileSetStep(QStringLiteral("renamed ") + QFileInfo(name).fileName());
    }
    SyncFolderOf(names.first());

    // 5. The journal's removal completes the set; then the backups go.
    if (!RemoveDurableFile(JournalName(names)))
        return Fail(error, JournalName(names) + QStringLiteral(": ") + SystemError());
    FileSetStep(QStringLiteral("complete"));
    for (const QString &name : names)
        RemoveIfThere(BackupName(name));
    SyncFolderOf(names.first());
    FileSetStep(QStringLiteral("cleaned"));
    for (const QString &mark : replacedMarks)
        if (!RemoveDurableFile(mark))
            return Fail(error, mark + QStringLiteral(": ") + SystemError());
    return true;
}

} // namespace

bool ReadFileSet(const QStringList &fileNames, QList<std::optional<QByteArray>> &contents,
                 QString *error)
{
    contents.clear();
    if (fileNames.isEmpty())
        return true;
    const TSetLock lock(fileNames);
    if (!lock.Locked())
        return Fail(error, lock.Error());
    if (!Recover(fileNames, error))
        return false;
    return ReadLocked(fileNames, contents, error);
}

bool WriteFileSet(const QList<TFileContent> &files, QFileDevice::Permissions permissions,
                  QString *error)
{
    return WriteSet(files, nullptr, permissions, nullptr, error);
}

bool WriteFileSetIfUnchanged(const QList<TFileContent> &files,
                             const QList<std::optional<QByteArray>> &expected,
                             QFileDevice::Permissions permissions, bool *changed, QString *error,
                             const QStringList &replacedMarks)
{
    return WriteSet(files, &expected, permissions, changed, error, replacedMarks);
}
