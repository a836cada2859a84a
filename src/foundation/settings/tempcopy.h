#pragma once

#include <QString>
#include <QStringList>

// A file being written under a name of its own beside its final name ("<file>.<8 hex>.tmp"),
// so that two writers of the same file (two workstations, two logins sharing a folder) never
// write into one temporary file. It is made with the mode of the program's private files before
// anything is written into it (a backup, a database: they hold the guests' data) and held by an
// exclusive lock until it is put in place or removed: another writer into the same folder
// removes only copies that nobody holds, the leftovers of a writer that was killed.
class TTempCopy
{
public:
    explicit TTempCopy(const QString &file);
    // Removes the temporary name (and SQLite's files beside it) unless it was renamed into
    // place, and lets go of the lock.
    ~TTempCopy();
    TTempCopy(const TTempCopy &) = delete;
    TTempCopy &operator=(const TTempCopy &) = delete;

    // False when no copy could be made; error says so.
    bool Created(QString &error) const;
    const QString &Name() const { return m_temp; }

    // Renames the finished copy over the final name in one step, still held.
    bool PutInPlace(QString &error);
    // Gives the finished copy the final name only where nothing stands under it (a second name
    // of the same file, in one step). False with errno set when it could not: EEXIST when
    // something stands there.
    bool LinkInPlace();

private:
    QString m_file;
    QString m_temp;
    int m_fd = -1;
    bool m_placed = false;
};

// The copies in the folder that a writer left when it was killed while writing: files of the
// temporary names above (and SQLite's journal, log and index beside one) that no running writer
// holds.
QStringList LeftoverTempCopies(const QString &dir);
