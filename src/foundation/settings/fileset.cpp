#include "foundation/settings/fileset.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

std::function<bool(const QString &)> &CommitHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

// A second name for the file as it stands, so that it can be put back after the new file has
// replaced it. A hard link costs nothing; where links are not possible, a copy.
QString KeepOldFile(const QString &fileName)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString backup = fileName + QStringLiteral(".old.")
            + QString::number(QRandomGenerator::global()->generate(), 16);
        if (::link(QFile::encodeName(fileName).constData(), QFile::encodeName(backup).constData())
            == 0)
            return backup;
        if (errno == EEXIST)
            continue;
        if (QFile::copy(fileName, backup))
            return backup;
        return QString();
    }
    return QString();
}

bool PutBack(const QString &backup, const QString &fileName)
{
    return ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(fileName).constData())
        == 0;
}

struct TPending
{
    std::unique_ptr<QSaveFile> File;
    QString Backup; // empty when there was no file before
    bool Existed = false;
};

} // namespace

void SetFileSetCommitHook(std::function<bool(const QString &fileName)> hook)
{
    CommitHook() = std::move(hook);
}

bool WriteFileSet(const QList<TFileContent> &files, QFileDevice::Permissions permissions,
                  QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    // 1. Every file complete in its temporary; nothing is replaced yet.
    std::vector<TPending> pending;
    for (const TFileContent &content : files) {
        TPending p;
        p.File = std::make_unique<QSaveFile>(content.FileName);
        p.File->setDirectWriteFallback(false);
        if (!p.File->open(QIODevice::WriteOnly))
            return fail(content.FileName + QStringLiteral(": ") + p.File->errorString());
        p.File->setPermissions(permissions);
        if (p.File->write(content.Data) != content.Data.size() || !p.File->flush())
            return fail(content.FileName + QStringLiteral(": ") + p.File->errorString());
        pending.push_back(std::move(p));
    }

    // 2. The old files kept under a second name, so that a failed rename can be undone.
    auto dropBackups = [&pending] {
        for (const TPending &p : pending)
            if (!p.Backup.isEmpty())
                QFile::remove(p.Backup);
    };
    for (TPending &p : pending) {
        const QString name = p.File->fileName();
        p.Existed = QFileInfo::exists(name);
        if (!p.Existed)
            continue;
        p.Backup = KeepOldFile(name);
        if (p.Backup.isEmpty()) {
            dropBackups();
            return fail(name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        }
    }

    // 3. Renamed into place one by one; on a failure the ones done are put back.
    for (size_t i = 0; i < pending.size(); ++i) {
        QSaveFile &file = *pending[i].File;
        const QString name = file.fileName();
        const auto &hook = CommitHook();
        if (hook && !hook(name))
            file.cancelWriting();
        if (file.commit())
            continue;
        QString reason = name + QStringLiteral(": ") + file.errorString();
        // A file that cannot be put back stays under its second name, so it is not lost.
        for (size_t j = 0; j < i; ++j) {
            const TPending &done = pending[j];
            const QString doneName = done.File->fileName();
            if (!done.Existed)
                QFile::remove(doneName);
            else if (!PutBack(done.Backup, doneName))
                reason += QStringLiteral("; ") + doneName + QStringLiteral(" is kept as ")
                    + done.Backup;
        }
        for (size_t j = i; j < pending.size(); ++j)
            if (!pending[j].Backup.isEmpty())
                QFile::remove(pending[j].Backup);
        return fail(reason);
    }
    dropBackups();
    return true;
}
