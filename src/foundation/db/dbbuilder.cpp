#include "foundation/db/dbbuilder.h"

#include "foundation/core/admincommand.h"
#include "foundation/db/catalogsession.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/searchpathtrust.h"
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
#include <optional>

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

// The settings with the maintenance database in place of the hotel's. Those of the hotel are
// checked as read first: a name the server would cut is refused before any connection.
TDbSettings MaintenanceSettings(const TDbSettings &settings)
{
    if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty())
        throw EDatabaseError(problem);
    TDbSettings m = settings;
    m.DATABASE = QStringLiteral("postgres");
    return m;
}

// Whether the database the settings name is a template of the server (datistemplate); empty
// where the server has no database of that name.
std::optional<bool> PgDatabaseTemplate(const TDbSettings &settings)
{
    const QString conn = QStringLiteral("gastrion-maintenance-") + QUuid::createUuid().toString();
    std::optional<bool> isTemplate;
    {
        const QSqlDatabase db = OpenCatalogOnlyDatabase(MaintenanceSettings(settings), conn);
        isTemplate = DbBuilder::MarkedAsTemplate(db, settings.DATABASE.trimmed());
    }
    CloseDatabase(conn);
    return isTemplate;
}

bool PgDatabaseExists(const TDbSettings &settings)
{
    return PgDatabaseTemplate(settings).has_value();
}

// A database that holds no table of its own: made, but never filled.
bool PgDatabaseHoldsTables(const TDbSettings &settings)
{
    const QString conn = QStringLiteral("gastrion-maintenance-") + QUuid::createUuid().toString();
    bool tables = false;
    {
        QSqlDatabase db = OpenCatalogOnlyDatabase(settings, conn);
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
        QSqlDatabase db = OpenCatalogOnlyDatabase(MaintenanceSettings(settings), conn);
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

std::optional<bool> DbBuilder::ServersOwnName(const QString &name)
{
    if (name == u"postgres")
        return false;
    if (name == u"template0" || name == u"template1")
        return true;
    return std::nullopt;
}

QString DbBuilder::ServersOwnDatabaseText(const QString &name, bool isTemplate)
{
    if (isTemplate && !ServersOwnName(name))
        return QStringLiteral("Die Datenbank \"%1\" ist als Vorlage des Datenbankservers "
                              "gekennzeichnet: Er legt neue Datenbanken nach ihr an, und jede "
                              "erhielte, was in ihr steht.")
            .arg(name);
    return QStringLiteral("Die Datenbank \"%1\" gehört dem Datenbankserver selbst: %2")
        .arg(name, isTemplate ? QStringLiteral("Sie ist eine Vorlage, nach der er neue "
                                               "Datenbanken anlegt, und jede erhielte, was in ihr "
                                               "steht.")
                              : QStringLiteral("Mit ihr verbinden sich die Programme, die ihn "
                                               "verwalten, und sie ist keine Datenbank eines "
                                               "Hotels."));
}

QString DbBuilder::MoveToOwnDatabaseText(const QString &zone)
{
    return QStringLiteral("Sichern Sie die Datenbank im Programm mit \"Datei\" → \"Backup\", "
                          "tragen Sie in gastrion.ini auf jedem Arbeitsplatz unter DATABASE einen "
                          "eigenen Namen für die Datenbank des Hotels ein, legen Sie sie mit "
                          "\"%1\" an und stellen Sie die Sicherung als ADMIN mit \"Datei\" → "
                          "\"Restore\" wieder her.")
        .arg(zone.isEmpty()
                 ? QStringLiteral("gastrion-admin create --zeitzone NAME")
                 : AdminCommand({QStringLiteral("create"), QStringLiteral("--zeitzone"), zone}));
}

std::optional<bool> DbBuilder::MarkedAsTemplate(const QSqlDatabase &cn, const QString &name)
{
    if (DbKindOf(cn) != TDbKind::Postgres)
        return std::nullopt;
    QSqlQuery q(cn);
    if (name.isEmpty()) {
        SqlExec(q,
                QStringLiteral("SELECT datistemplate FROM pg_database WHERE datname = "
                               "current_database()"));
    } else {
        SqlPrepare(q,
                   QStringLiteral("SELECT datistemplate FROM pg_database WHERE datname = :NAME"));
        BindValue(q, QStringLiteral(":NAME"), name);
        SqlExec(q);
    }
    if (!q.next())
        return std::nullopt;
    return q.value(0).toBool();
}

QString DbBuilder::TemplateWayOutText(const QString &name, const QString &zone,
                                      const QString &login, const QString &comment)
{
    if (name != u"template1")
        return QStringLiteral("Ihr Eigentümer hebt ihre Kennzeichnung als Vorlage auf, danach "
                              "arbeitet das Hotel in ihr weiter wie bisher: ALTER DATABASE %1 "
                              "IS_TEMPLATE false;")
            .arg(QuoteServerName(name));
    // A copy takes none of the database's own settings: the hotel's zone is set on it anew.
    // Owned by the hotel's login, which sets the zone; the administrator's it would refuse.
    QString zoneStep;
    if (!zone.isEmpty())
        zoneStep = QStringLiteral(" ALTER DATABASE \"<neuer Name>\" SET timezone = %1;")
                       .arg(SqlTextLiteral(zone));
    const QString owner
        = login.isEmpty() ? QString() : QStringLiteral(" OWNER %1").arg(QuoteServerName(login));
    const QString commentStep = comment.isEmpty()
        ? QString()
        : QStringLiteral(" COMMENT ON DATABASE template1 IS %1;").arg(SqlTextLiteral(comment));
    return QStringLiteral("Der Administrator des Datenbankservers kopiert sie, während kein "
                          "Arbeitsplatz mit ihr arbeitet, in eine Datenbank des Hotels: CREATE "
                          "DATABASE \"<neuer Name>\"%1 TEMPLATE template1;%2 Dann tragen Sie in "
                          "gastrion.ini auf jedem Arbeitsplatz unter DATABASE den neuen Namen "
                          "ein. Zuletzt legt er template1 aus template0 neu an, wie es die "
                          "Dokumentation von PostgreSQL (\"Template Databases\") beschreibt: "
                          "ALTER DATABASE template1 IS_TEMPLATE false; DROP DATABASE template1; "
                          "CREATE DATABASE template1 TEMPLATE template0 IS_TEMPLATE true;%3")
        .arg(owner, zoneStep, commentStep);
}

QString DbBuilder::ClosedTemplateText(const QSqlDatabase &cn, const QString &name)
{
    // template1 was the home of hotels older builds made: unlock opens it as any other.
    if (name == u"template1")
        return QString();
    if (name != u"template0" && !MarkedAsTemplate(cn, name).value_or(false))
        return QString();
    const QString text = ServersOwnDatabaseText(name, true)
        + QStringLiteral(" Sie ist für Verbindungen geschlossen, und \"gastrion-admin unlock\" "
                         "öffnet keine Vorlage. ");
    if (name == u"template0")
        return text
            + QStringLiteral("DATABASE in gastrion.ini nennt also keine Datenbank eines Hotels: "
                             "Bitte tragen Sie dort den Namen der Datenbank des Hotels ein.");
    return text
        + QStringLiteral("Liegt das Hotel in ihr, hebt ihr Eigentümer zuerst ihre Kennzeichnung "
                         "als Vorlage auf: ALTER DATABASE %1 IS_TEMPLATE false; danach öffnet "
                         "\"gastrion-admin unlock\" sie wieder für alle Arbeitsplätze.")
              .arg(QuoteServerName(name));
}

std::optional<bool> DbBuilder::ServersOwnDatabase(const QSqlDatabase &cn, QString &name)
{
    if (DbKindOf(cn) != TDbKind::Postgres)
        return std::nullopt;
    QSqlQuery q = SqlRun(cn, QStringLiteral("SELECT current_database()"));
    if (!q.next())
        return std::nullopt;
    name = q.value(0).toString();
    if (MarkedAsTemplate(cn).value_or(false))
        return true;
    return ServersOwnName(name);
}

QString DbBuilder::ServersOwnDatabaseNote(const QSqlDatabase &cn, bool &isTemplate)
{
    QString name;
    const std::optional<bool> own = ServersOwnDatabase(cn, name);
    if (!own)
        return QString();
    isTemplate = *own;
    const QString zone = HotelZone::Recorded(cn);
    QString text = ServersOwnDatabaseText(name, *own);
    // template0 takes no connection unless its administrator changed that: the move alone.
    if (!*own || name == u"template0")
        return text + QStringLiteral(" Das Hotel sollte in eine eigene Datenbank umziehen: ")
            + MoveToOwnDatabaseText(zone);
    if (!MarkedAsTemplate(cn).value_or(false))
        text += QStringLiteral(" Sie ist nicht als Vorlage gekennzeichnet; so legt der Server "
                               "nach ihr keine Datenbank für eine Anmeldung an, die weder "
                               "Administrator noch ihr Eigentümer ist.");
    QString login, comment;
    if (name == u"template1") {
        QSqlQuery q
            = SqlRun(cn,
                     QStringLiteral("SELECT current_user, "
                                    "pg_catalog.shobj_description(d.oid, 'pg_database') FROM "
                                    "pg_catalog.pg_database d WHERE d.datname = 'template1'"));
        if (q.next()) {
            login = q.value(0).toString();
            comment = q.value(1).toString();
        }
    }
    return text + u' ' + TemplateWayOutText(name, zone, login, comment);
}

namespace {

QString ChooseOwnNameText()
{
    return QStringLiteral("Bitte tragen Sie in gastrion.ini unter DATABASE einen eigenen Namen "
                          "für die Datenbank des Hotels ein. Es wurde nichts angelegt.");
}

void SyncFile(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The server takes any name but one with a control character or beyond its 63 bytes (refused
// with every setting by ServerSettingsProblem), written exactly as it stands (capitals, blanks
// and "=" included). Its own databases are no hotel's: their names are refused before anything
// is asked.
QString ServerDatabaseNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("In gastrion.ini fehlt unter DATABASE der Name der Datenbank.");
    if (const std::optional<bool> isTemplate = DbBuilder::ServersOwnName(name))
        return DbBuilder::ServersOwnDatabaseText(name, *isTemplate) + u' '
            + ChooseOwnNameText();
    return QString();
}

// A database that holds the program's tables (its version table among them) and no zone of
// the hotel: the way to record one, which a new creation would not.
QString ZoneMissingText(const TDbSettings &settings)
{
    const QString conn = QStringLiteral("gastrion-maintenance-") + QUuid::createUuid().toString();
    bool missing = false;
    try {
        {
            const QSqlDatabase db = OpenDatabase(settings, QString(), conn);
            RequireTrustedSearchPath(db);
            QSqlQuery q = SqlRun(db, QStringLiteral("SELECT to_regclass('version') IS NOT NULL"));
            missing = q.next() && q.value(0).toBool() && HotelZone::Recorded(db).isEmpty();
        }
        CloseDatabase(conn);
    } catch (const std::exception &) {
        CloseDatabase(conn); // the refusal stands without it
        return QString();
    }
    return missing ? QStringLiteral(" Es ist keine Zeitzone des Hotels festgelegt; legen Sie sie "
                                    "fest mit \"gastrion-admin zeitzone NAME\".")
                   : QString();
}

EDatabaseExists DatabaseExistsError(const QString &name, const QString &addition = QString())
{
    return EDatabaseExists(
        QStringLiteral("Die Datenbank \"%1\" existiert bereits und wird nicht verändert.")
            .arg(name)
        + addition);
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

    // The settings as every connection checks them (a control character in DATABASE, a name
    // the server would cut): the existence check below connects to the maintenance database.
    if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty())
        throw EGastrionError(problem);
    if (const QString problem = ServerDatabaseNameProblem(settings.DATABASE.trimmed());
        !problem.isEmpty())
        throw EGastrionError(problem);
    // A database that exists without tables (made by hand, or by a creation cut off before its
    // tables were committed) is filled; one with tables is left alone, also where it lacks the
    // hotel's zone: an older build's hotel in use may need its moments carried over with it.
    // The server's templates are never filled: every database made after would inherit it all.
    if (const std::optional<bool> isTemplate = PgDatabaseTemplate(settings)) {
        if (*isTemplate)
            throw EGastrionError(ServersOwnDatabaseText(settings.DATABASE.trimmed(), true)
                                 + u' ' + ChooseOwnNameText());
        if (PgDatabaseHoldsTables(settings))
            throw DatabaseExistsError(settings.DATABASE.trimmed(), ZoneMissingText(settings));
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
            RequireTrustedSearchPath(db);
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
