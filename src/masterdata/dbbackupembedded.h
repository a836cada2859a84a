#pragma once

#include <QSqlDatabase>
#include <QString>

// The backup and restore of the embedded database (dbbackup.h).
namespace DbBackup {

struct TSafetyCopy;

// Why a file cannot be restored: not this program's database, of another schema version,
// without dictionary or company row. Empty when it can. The file is only read; its pages are
// checked by the restore while it copies them.
QString CheckRestoreFile(const QString &file);

// Replaces the embedded database's content by that of a checked file in one transaction: a
// process killed during the copy leaves the old content, and so does a damaged file (every
// page and record is read while the copy is made; the copy is committed only when all are
// sound). The connection must be the only one on the database; another open connection
// (window, thread, workstation) refuses it. With a safety copy, the old content is written to
// its file under the same lock, before it is replaced; when that fails nothing is replaced.
// False with the reason in error.
bool RestoreEmbedded(const QSqlDatabase &db, const QString &file, QString &error,
                     TSafetyCopy *safety = nullptr);

} // namespace DbBackup
