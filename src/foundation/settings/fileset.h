#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>

#include <functional>

// One file of a set written together.
struct TFileContent
{
    QString FileName;
    QByteArray Data;
};

// Writes files that belong together so that they replace the old ones all or none: every file
// is written in full to a temporary beside it first, and only when all of them are complete are
// they renamed into place, one after the other. A rename that fails puts the files already
// replaced back. A reader opening one of the files meanwhile sees the old or the new file,
// never a part of one. New files get the permissions given. On failure error holds the reason.
bool WriteFileSet(const QList<TFileContent> &files, QFileDevice::Permissions permissions,
                  QString *error = nullptr);

// Called before each file is renamed into place; answering false makes that step fail, so that
// tests can check how a set that failed half-way is put back. Null switches it off.
void SetFileSetCommitHook(std::function<bool(const QString &fileName)> hook);
