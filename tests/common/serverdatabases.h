#pragma once

// The test server's databases by their exact names, named in SQL as the program names them
// (QuoteServerName): dropped, and marked as a restore's leftover.

#include "common/pglogin.h"
#include "foundation/db/dberror.h"
#include "masterdata/dbbackup.h"

#include <QDebug>

// Drops a database of the test server, ending its sessions. It never throws, so that a scope
// guard may call it; a failure is said as a warning.
inline void DropServerDatabase(const QString &name)
{
    try {
        PgServerRun(QStringLiteral("drop database if exists ") + QuoteServerName(name)
                    + QStringLiteral(" with (force)"));
    } catch (const std::exception &e) {
        qWarning().noquote() << "drop database" << name << ":" << ExceptionText(e);
    }
}

// Gives a database the mark a restore of database gives the one it makes (replaced: the one it
// replaces).
inline void MarkLeftover(const QString &leftover, const QString &database, bool replaced)
{
    QString mark = DbBackup::LeftoverMark(database, replaced);
    PgServerRun(QStringLiteral("comment on database ") + QuoteServerName(leftover)
                + QStringLiteral(" is '") + mark.replace(u'\'', QStringLiteral("''")) + u'\'');
}
