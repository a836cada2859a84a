#include "foundation/db/dbbuilder.h"

#include "foundation/db/dberror.h"
#include "foundation/db/serverrights.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/db/versioncheck.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/fileset.h"
#include "foundation/settings/tempcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSqlError>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
        BindValue(q, QStringLiteral(":NAME"), settings.DATABASE.trimmed());
        SqlExec(q);
        exists = q.next();
    }
    CloseDatabase(conn);
    return exists;
}

// A database that holds no table of its own: made, but never filled.
bool PgDatabaseHoldsTables(const TDbSettings &settings)
{
    const QString conn = QStringLiteral("gastrion-maintenance-") + QUuid::createUuid().toString();
    bool tables = false;
    {
        QSqlDatabase db = OpenDatabase(settings, QString(), conn);
        QSqlQuery q(db);
        SqlExec(q,
                QStringLiteral("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname NOT IN "
                               "('pg_catalog', 'information_schema') LIMIT 1"));
        tables = q.next();
    }
    CloseDatabase(conn);
    return tables;
}

void PgMaintenance(const TDbSettings &settings, const QString &sqlTemplate)
{
    const QString conn = QStringLiteral("gastrion-maintenance-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = OpenDatabase(MaintenanceSettings(settings), QString(), conn);
        QSqlQuery q(db);
        SqlExec(q, sqlTemplate.arg(QuoteServerName(settings.DATABASE.trimmed())));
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
        // Its indexes are built by this build's case rule.
        if (DbKindOf(db) == TDbKind::Sqlite)
            RecordSqliteCaseRuleEdition(db);
        FileSetStep(QStringLiteral("schema written"));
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
    if (settings.IsEmbedded()) {
        // An empty file is what a creation cut off by earlier versions left; it holds nothing.
        const QFileInfo file(settings.SqliteFile(dataDir));
        return file.exists() && (!file.isFile() || file.size() > 0);
    }
    return PgDatabaseExists(settings) && PgDatabaseHoldsTables(settings);
}

bool DbBuilder::ServerLacksDatabase(const TDbSettings &settings)
{
    if (settings.IsEmbedded())
        return false;
    try {
        return !PgDatabaseExists(settings);
    } catch (const std::exception &) {
        return false;
    }
}

namespace {

void SyncFile(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The server takes any name but one with a control character (refused with every setting by
// ServerSettingsProblem), written exactly as it stands (capitals, blanks and "=" included). A
// name beyond its 63 bytes it would cut short, and the short name would be another database than
// the one gastrion.ini names.
QString ServerDatabaseNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("In gastrion.ini fehlt unter DATABASE der Name der Datenbank.");
    if (const qsizetype bytes = name.toUtf8().size(); bytes > 63)
        return QStringLiteral("Der Datenbankname \"%1\" aus gastrion.ini ist mit %2 Bytes (in "
                              "UTF-8) länger als die 63 Bytes, die der Datenbankserver von einem "
                              "Namen behält. Bitte tragen Sie dort unter DATABASE einen kürzeren "
                              "Namen ein.")
            .arg(name, QString::number(bytes));
    return QString();
}

EDatabaseExists DatabaseExistsError(const QString &name)
{
    return EDatabaseExists(
        QStringLiteral("Die Datenbank \"%1\" existiert bereits und wird nicht verändert.").arg(name));
}

// The embedded database is built whole under a temporary name of this build's own beside its
// place and given its name when complete, so that a creation cut off at any moment leaves no
// file that looks like a database, and two first starts on one folder at once never build in
// the same file: the one that comes second finds the database placed.
void CreateSqliteDatabase(const TDbSettings &settings, const QString &dataDir,
                          const TSchema &schema)
{
    const QString file = settings.SqliteFile(dataDir);
    if (DbBuilder::DatabaseExists(settings, dataDir))
        throw DatabaseExistsError(file);
    TTempCopy temp(file);
    QString error;
    if (!temp.Created(error))
        throw EGastrionError(error);
    FileSetStep(QStringLiteral("database begun"));
    TDbSettings building = settings;
    building.DATABASE = QFileInfo(temp.Name()).absoluteFilePath();
    const QString conn = QStringLiteral("gastrion-create-") + QUuid::createUuid().toString();
    try {
        {
            QSqlDatabase db = OpenDatabase(building, dataDir, conn);
            DbBuilder::CreateSchema(db, schema);
            // Everything into the file itself, so that it needs no journal beside it.
            SqlRun(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            SqlRun(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        CloseDatabase(conn);
    } catch (...) {
        CloseDatabase(conn);
        throw;
    }
    SyncFile(temp.Name());
    FileSetStep(QStringLiteral("database built"));
    // Into place only where nothing stands, or the empty file of an earlier cut-off run.
    const QFileInfo target(file);
    const bool replaceEmpty = target.exists() && target.isFile() && target.size() == 0;
    if (replaceEmpty) {
        if (!temp.PutInPlace(error))
            throw EGastrionError(error);
    } else if (!temp.LinkInPlace()) {
        // Another start placed its database while this one built: that one stands.
        const int reason = errno;
        if (reason == EEXIST)
            throw DatabaseExistsError(file);
        throw EGastrionError(QStringLiteral("Die Datenbank \"%1\" kann nicht angelegt werden: %2")
                                 .arg(file, QString::fromLocal8Bit(std::strerror(reason))));
    }
    SyncFile(QFileInfo(file).absolutePath());
}

} // namespace

void DbBuilder::CreateDatabase(const TDbSettings &settings, const QString &dataDir,
                               const TSchema &schema)
{
    if (settings.IsEmbedded()) {
        CreateSqliteDatabase(settings, dataDir, schema);
        return;
    }

    // The settings as every connection checks them (a control character in DATABASE among
    // them): the existence check below connects to the maintenance database, not this one.
    if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty())
        throw EGastrionError(problem);
    if (const QString problem = ServerDatabaseNameProblem(settings.DATABASE.trimmed());
        !problem.isEmpty())
        throw EGastrionError(problem);
    // A database that exists without tables (made by hand, or by a creation cut off before its
    // tables were committed) is filled; one with tables is left alone.
    if (PgDatabaseExists(settings)) {
        if (PgDatabaseHoldsTables(settings))
            throw DatabaseExistsError(settings.DATABASE.trimmed());
    } else {
        // C.UTF-8 so that lower() and citext fold umlauts too.
        try {
            PgMaintenance(settings,
                          QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                         "LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'"));
        } catch (const EDatabaseError &e) {
            if (!e.MissingRight())
                throw;
            throw EDatabaseError::Explained(NoCreateDbText(settings, false), e.Message());
        }
    }
    FileSetStep(QStringLiteral("database begun"));
    // The tables come in one transaction: a creation cut off leaves the database empty, and
    // the next one fills it. The program never drops a database.
    const QString conn = QStringLiteral("gastrion-create-") + QUuid::createUuid().toString();
    try {
        {
            QSqlDatabase db = OpenDatabase(settings, dataDir, conn);
            try {
                CreateSchema(db, schema);
            } catch (const EDatabaseError &e) {
                // A database the administrator made and did not hand over: its schema
                // "public" takes no tables of another login.
                if (!e.MissingRight())
                    throw;
                throw EDatabaseError::Explained(NotOwnerText(settings, TOwnerNeed::CreateTables),
                                                e.Message());
            }
        }
        CloseDatabase(conn);
    } catch (...) {
        CloseDatabase(conn);
        throw;
    }
}
