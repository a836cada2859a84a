#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One file of a set written together.
struct TFileContent
{
    QString FileName;
    QByteArray Data;
};

// Files that belong together (the user files) are replaced all or none, also when the process
// dies half-way: every new file is written in full beside the old one and synced, the old
// files get a second name, a journal names what is being replaced, and only then are the new
// files renamed into place, back to back. The journal's removal completes the set. A set
// found with its journal (the writer died) is put back to the old files by the next writer or
// reader (RecoverFileSet), which also removes every temporary and backup, since they may hold
// secrets. Writers and readers of one set take turns through a lock on its folder, also
// across processes.

// Writes the set; new files get the permissions given. On failure the old files stand and
// error holds the reason (with the file's name).
bool WriteFileSet(const QList<TFileContent> &files, QFileDevice::Permissions permissions,
                  QString *error = nullptr);

// Writes the set as WriteFileSet does, but only while its files hold Expected as ReadFileSet
// read them (compared under the set's lock, so that no other writer comes between). Otherwise
// it writes nothing, sets *changed and answers false with error empty. The files named in
// replacedMarks (beside the set, such as a mark that the set is being made) are removed once the
// set is complete, under the same lock, so that no reader sees the new set with the mark.
bool WriteFileSetIfUnchanged(const QList<TFileContent> &files,
                             const QList<std::optional<QByteArray>> &expected,
                             QFileDevice::Permissions permissions, bool *changed,
                             QString *error = nullptr, const QStringList &replacedMarks = {});

// Reads the files of a set as one whole, after putting back a set that a writer left
// half-replaced. A file that does not exist reads as no value. False (and error set) when a
// file exists but cannot be read, or the set cannot be put back.
bool ReadFileSet(const QStringList &fileNames, QList<std::optional<QByteArray>> &contents,
                 QString *error = nullptr);

// Puts back a set that a writer left half-replaced and removes its temporaries and backups.
// Takes the set's lock. False when something could not be put back.
bool RecoverFileSet(const QStringList &fileNames, QString *error = nullptr);

// Writes one file so that it is complete on disk when this returns (synced, as is its folder).
bool WriteDurableFile(const QString &fileName, const QByteArray &data,
                      QFileDevice::Permissions permissions, QString *error = nullptr);
// Removes a file so that the removal is on disk when this returns.
bool RemoveDurableFile(const QString &fileName);

// Called before each file is renamed into place; answering false makes that step fail, so that
// tests can check how a set that failed half-way is put back. Null switches it off.
void SetFileSetCommitHook(std::function<bool(const QString &fileName)> hook);

// Called between the steps of a save (and of other multi-step file work such as a first
// start), with a short name of the step done; tests end a child process there to see what a
// crash at that moment leaves behind. Null switches it off.
void SetFileSetStepHook(std::function<void(const QString &step)> hook);
// Reports a step to the installed hook.
void FileSetStep(const QString &step);
