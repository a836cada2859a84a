/*
 * Decides whether a database has the schema version the program is built for, and tells an empty
 * database from one whose tables the login cannot reach. CheckDatenbankVersion makes a checker for
 * one connection; its CheckDBVersion reads the largest version through CurrentVersion and
 * ReadVersion, keeps it in Version and shows a message on a mismatch. EmptyDatabaseText stands
 * apart from that path and looks only at the catalogue, so it needs no readable version table.
 */
#include "foundation/db/versioncheck.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/serverrights.h"

#include "foundation/messages/msgdlg.h"

#include "db/tables/VERSION.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

qint64 TDMVersionskontrolle::CurrentVersion()
{
    return ReadVersion().value_or(UnreadableDbVersion);
}

std::optional<qint64> TDMVersionskontrolle::ReadVersion(QString *error)
{
    QSqlQuery qryCurrentVersion(ADOConn);
    if (!qryCurrentVersion.exec(QStringLiteral("select max(%1) as MaxVersion from %2")
                                    .arg(tbl::VERSION::Version, tbl::VERSION::TABLE))) {
        if (error)
            *error = qryCurrentVersion.lastError().databaseText().trimmed();
        return std::nullopt;
    }
    if (!qryCurrentVersion.next())
        return std::nullopt;
    // An empty table has no largest value, taken as 0. Read in 64 bits: a value beyond 32 bits
    // must not wrap round to one that passes.
    bool ok = false;
    const QVariant v = qryCurrentVersion.value(QStringLiteral("MaxVersion"));
    const qint64 version = v.isNull() ? 0 : v.toLongLong(&ok);
    // toLongLong is not called for a null, which leaves ok false; the null is therefore tested by
    // itself and passes as 0.
    if (v.isNull() || ok)
        return version;
    // The value was read but is no whole number: error gets the value itself, as the server has no
    // words for this case.
    if (error)
        *error = v.toString();
    return std::nullopt;
}

QString UnreadableVersionText()
{
    return QStringLiteral("Die Schemaversion der Datenbank kann nicht gelesen werden.");
}

bool TDMVersionskontrolle::CheckDBVersion()
{
    Version = CurrentVersion();
    if (Version < ExpectedDbVersion) {
        ShowMsgDlg(
            QStringLiteral("Die Aktualisierung der Datenbank kann nicht automatisch erfolgen."),
            mtError, mbOK, 0);
        return false;
    }
    if (Version > ExpectedDbVersion) {
        ShowMsgDlg(
            QStringLiteral("Die aktuelle Datenbank ist neuer als die zu erstellende Version."),
            mtError, mbOK, 0);
        return false;
    }
    return true;
}

QString EmptyDatabaseText(const QSqlDatabase &conn)
{
    // One row is enough: the driver's own table list reads every table of the server's catalogue.
    const QString anyTable = DbKindOf(conn) == TDbKind::Postgres
        ? QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                         "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') LIMIT 1")
        : QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' "
                         "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' LIMIT 1");
    // A table of any name counts here, not just the program's own.
    if (SqlRun(conn, anyTable).next())
        return QString();
    // The server leaves a schema the login may not use out of its current one: the tables may
    // lie there.
    if (DbKindOf(conn) == TDbKind::Postgres) {
        if (const TTableSchema schema = ProgramTableSchema(conn);
            !schema.Name.isEmpty() && !schema.Usable)
            return NoSchemaUsageText(conn.userName(), conn.databaseName(), schema.Name);
    }
    return QStringLiteral("Die Datenbank \"%1\" ist leer: sie enthält keine Tabellen. Mit "
                          "\"gastrion-admin create\" werden die Tabellen darin angelegt.")
        .arg(conn.databaseName());
}

bool CheckDatenbankVersion(const QSqlDatabase &conn, qint64 &FoundVersion)
{
    TDMVersionskontrolle check(conn);
    bool ok = false;
    try {
        ok = check.CheckDBVersion();
    } catch (...) {
        ok = false;
    }
    // FoundVersion is written on failure only; after success the caller's variable keeps what it
    // held.
    if (!ok)
        FoundVersion = check.Version;
    return ok;
}
