#include "foundation/db/dbbuilder.h"

#include "foundation/db/dberror.h"
#include "foundation/db/versioncheck.h"
#include "foundation/settings/configstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSqlError>
#include <QUuid>

namespace {

QVariant NullOr(const QVariant &v, QMetaType type)
{
    return v.isValid() ? v : QVariant(type);
}

} // namespace

void DbBuilder::InsertDDRows(const QSqlDatabase &db, const QList<TDDRowDef> &rows)
{
    QSqlQuery q(db);
    SqlPrepare(q, QStringLiteral(
        "INSERT INTO DD (DD_TBLNAME, DD_FIELDNUM, DD_FIELDNAME, DD_FIELDTYPE, DD_CAPTION, "
        "DD_MAXLENGTH, DD_INIVALUE, DD_MINVALUE, DD_MAXVALUE, DD_VISIBLE, DD_SEARCH, "
        "DD_MANDATORY, DD_READONLY, DD_AUTOINC, DD_AUTOINCVALUE, DD_LUTABLE, DD_LUTABLEFIELD, "
        "DD_LUTABLEINDEXFIELD) VALUES (:TBL, :NUM, :FIELD, :TYPE, :CAPTION, :MAXLEN, :INI, :MINV, "
        ":MAXV, :VIS, :SEARCH, :MAND, :RO, :AUTOINC, 0, :LUT, :LUF, :LUI)"));
    const QMetaType str = QMetaType::fromType<QString>();
    const QMetaType dbl = QMetaType::fromType<double>();
    for (const TDDRowDef &r : rows) {
        BindValue(q, QStringLiteral(":TBL"), r.TblName);
        BindValue(q, QStringLiteral(":NUM"), r.FieldNum);
        BindValue(q, QStringLiteral(":FIELD"), r.FieldName);
        BindValue(q, QStringLiteral(":TYPE"), r.FieldType);
        BindValue(q, QStringLiteral(":CAPTION"), r.Caption);
        BindValue(q, QStringLiteral(":MAXLEN"), r.MaxLength);
        BindValue(q, QStringLiteral(":INI"), NullOr(r.IniValue, str));
        BindValue(q, QStringLiteral(":MINV"), NullOr(r.MinValue, dbl));
        BindValue(q, QStringLiteral(":MAXV"), NullOr(r.MaxValue, dbl));
        BindValue(q, QStringLiteral(":VIS"), r.Visible);
        BindValue(q, QStringLiteral(":SEARCH"), r.Search);
        BindValue(q, QStringLiteral(":MAND"), r.Mandatory);
        BindValue(q, QStringLiteral(":RO"), r.Readonly);
        BindValue(q, QStringLiteral(":AUTOINC"), r.AutoInc);
        BindValue(q, QStringLiteral(":LUT"), NullOr(r.LuTable.isEmpty() ? QVariant() : r.LuTable, str));
        BindValue(q, QStringLiteral(":LUF"), NullOr(r.LuTableField.isEmpty() ? QVariant() : r.LuTableField, str));
        BindValue(q, QStringLiteral(":LUI"), NullOr(r.LuTableIndexField.isEmpty() ? QVariant() : r.LuTableIndexField, str));
        SqlExec(q);
    }
}

void DbBuilder::InsertBaseRows(const QSqlDatabase &db, const TSchema &schema,
                               const QList<TBaseRow> &rows)
{
    const TDbKind kind = DbKindOf(db);
    for (const TBaseRow &row : rows) {
        const TTableDef *t = schema.Table(row.Table);
        QStringList cols, params;
        for (int i = 0; i < row.Values.size(); ++i) {
            cols << QuoteIdentFor(kind, row.Values[i].first);
            params << QStringLiteral(":P%1").arg(i);
        }
        QSqlQuery q(db);
        SqlPrepare(q, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(QuoteIdentFor(kind, t->Name), cols.join(u", "), params.join(u", ")));
        for (int i = 0; i < row.Values.size(); ++i) {
            bool ok = false;
            const QVariant v = TSchema::ConvertLiteral(*t->Column(row.Values[i].first),
                                                       row.Values[i].second, &ok);
            BindValue(q, params[i], v);
        }
        SqlExec(q);
    }
}

namespace {

void InsertVersionRow(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    SqlPrepare(q, QStringLiteral("INSERT INTO VERSION (Version, UpdateDate, LocalComputerName, "
                                 "LocalUserName) VALUES (:V, :D, :C, :U)"));
    BindValue(q, QStringLiteral(":V"), ExpectedDbVersion);
    BindValue(q, QStringLiteral(":D"), QVariant::fromValue(TDateTime::Now()));
    BindValue(q, QStringLiteral(":C"), QHostInfo::localHostName().left(30));
    BindValue(q, QStringLiteral(":U"), qEnvironmentVariable("USER").left(30));
    SqlExec(q);
}

TDbSettings MaintenanceSettings(const TDbSettings &settings)
{
    TDbSettings m = settings;
    m.DATABASE = QStringLiteral("postgres");
    return m;
}

bool PgDatabaseExists(const TDbSettings &settings)
{
    const QString conn = QStringLiteral("gastrion-maintenance-") + QUuid::createUuid().toString();
    bool exists = false;
    {
        QSqlDatabase db = OpenDatabase(MaintenanceSettings(settings), QString(), conn);
        QSqlQuery q(db);
        SqlPrepare(q, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :NAME"));
        BindValue(q, QStringLiteral(":NAME"), settings.DATABASE.trimmed().toLower());
        SqlExec(q);
        exists = q.next();
    }
    CloseDatabase(conn);
    return exists;
}

void PgMaintenance(const TDbSettings &settings, const QString &sqlTemplate)
{
    const QString conn = QStringLiteral("gastrion-maintenance-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = OpenDatabase(MaintenanceSettings(settings), QString(), conn);
        QSqlQuery q(db);
        SqlExec(q, sqlTemplate.arg(QuoteIdent(db, settings.DATABASE.trimmed())));
    }
    CloseDatabase(conn);
}

} // namespace

void DbBuilder::AddTables(const QSqlDatabase &db, const TSchema &schema)
{
    for (const QString &sql : schema.Ddl(DbKindOf(db)))
        SqlRun(db, sql);
    InsertDDRows(db, schema.DDRows());
    InsertBaseRows(db, schema, schema.Rows());
}

void DbBuilder::CreateSchema(const QSqlDatabase &db, const TSchema &schema)
{
    if (DbKindOf(db) == TDbKind::Postgres)
        SqlRun(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    DbBeginTransaction(db);
    try {
        AddTables(db, schema);
        InsertVersionRow(db);
        DbCommit(db);
    } catch (...) {
        try {
            DbRollback(db);
        } catch (...) {
        }
        throw;
    }
}

bool DbBuilder::DatabaseExists(const TDbSettings &settings, const QString &dataDir)
{
    if (settings.IsEmbedded())
        return QFileInfo::exists(settings.SqliteFile(dataDir));
    return PgDatabaseExists(settings);
}

void DbBuilder::CreateDatabase(const TDbSettings &settings, const QString &dataDir,
                               const TSchema &schema)
{
    const QString conn = QStringLiteral("gastrion-create-") + QUuid::createUuid().toString();
    if (settings.IsEmbedded()) {
        const QString file = settings.SqliteFile(dataDir);
        if (QFileInfo::exists(file))
            throw EGastrionError(
                QStringLiteral("Die Datenbank \"%1\" existiert bereits und wird nicht verändert.").arg(file));
        QDir().mkpath(QFileInfo(file).absolutePath());
        // An empty file first, so that opening finds it; the schema makes it a database.
        {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly))
                throw EGastrionError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(file));
            f.setPermissions(PrivateFilePermissions(file));
        }
        try {
            {
                QSqlDatabase db = OpenDatabase(settings, dataDir, conn);
                CreateSchema(db, schema);
            }
            CloseDatabase(conn);
        } catch (...) {
            CloseDatabase(conn);
            QFile::remove(file);
            QFile::remove(file + QStringLiteral("-wal"));
            QFile::remove(file + QStringLiteral("-shm"));
            throw;
        }
        return;
    }

    if (!IsSqlIdentifier(settings.DATABASE.trimmed()))
        throw EGastrionError(QStringLiteral("Der Datenbankname \"%1\" ist ungültig.").arg(settings.DATABASE));
    if (PgDatabaseExists(settings))
        throw EGastrionError(QStringLiteral("Die Datenbank \"%1\" existiert bereits und wird nicht verändert.")
                                 .arg(settings.DATABASE.trimmed()));
    // C.UTF-8 so that lower() and citext fold umlauts too.
    PgMaintenance(settings, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                           "LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'"));
    try {
        {
            QSqlDatabase db = OpenDatabase(settings, dataDir, conn);
            CreateSchema(db, schema);
        }
        CloseDatabase(conn);
    } catch (...) {
        CloseDatabase(conn);
        try {
            PgMaintenance(settings, QStringLiteral("DROP DATABASE IF EXISTS %1"));
        } catch (...) {
        }
        throw;
    }
}
