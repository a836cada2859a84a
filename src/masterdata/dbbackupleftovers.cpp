#include "masterdata/dbbackupleftovers.h"

#include "db/tables/BUCH.h"
#include "db/tables/MANDANT.h"
#include "db/tables/RECHNUNG.h"
#include "db/tables/VERSION.h"
#include "foundation/core/admincommand.h"
#include "foundation/db/catalogsession.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "masterdata/dbbackup.h"
#include "masterdata/dbbackuptools.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

namespace DbBackup {

namespace {

QRegularExpression LeftoverPattern(const QString &database)
{
    return QRegularExpression(u'^' + QRegularExpression::escape(database)
                              + QStringLiteral("_(neu|alt)_[0-9a-f]{8}$"));
}

// A leftover's session: names found in pg_catalog alone and row-level policies refused, so
// that no view, function, operator or policy of the database runs (PostgreSQL's advice for
// sessions in a database whose objects others may have made).
QSqlDatabase OpenLeftover(const TDbSettings &settings, const QString &name, const QString &conn)
{
    TDbSettings s = settings;
    s.DATABASE = name;
    return OpenCatalogOnlyDatabase(s, conn);
}

// The schema of a leftover that holds the program's tables, found by its table VERSION:
// the login's own, then "public", as the server's default search path takes them. Empty
// where none holds it.
QString LeftoverSchema(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    SqlPrepare(q,
               QStringLiteral("SELECT n.nspname FROM pg_namespace n WHERE EXISTS (SELECT 1 "
                              "FROM pg_class c WHERE c.relnamespace = n.oid AND c.relname = "
                              ":TABLE) ORDER BY n.nspname = session_user DESC, n.nspname = "
                              "'public' DESC, n.nspname LIMIT 1"));
    BindValue(q, QStringLiteral(":TABLE"), QString(tbl::VERSION::TABLE).toLower());
    SqlExec(q);
    return q.next() ? q.value(0).toString() : QString();
}

// Whether a leftover holds a relation beyond the server's own catalogues.
bool HoldsRelations(const QSqlDatabase &db)
{
    return SqlRun(db,
                  QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                 "c.relnamespace WHERE n.nspname NOT IN ('pg_catalog', "
                                 "'information_schema', 'pg_toast') LIMIT 1"))
        .next();
}

// Whether a leftover holds anything made in it: a row with an oid beyond the server's own
// (16384 and up; a copy of template0 holds none) in a catalogue of the database the login may
// read, or a large object (whose oid may be any).
bool HoldsObjects(const QSqlDatabase &db)
{
    QStringList probes {QStringLiteral("SELECT 1 FROM pg_largeobject_metadata")};
    {
        QSqlQuery q = SqlRun(
            db,
            QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_attribute a ON "
                           "a.attrelid = c.oid AND a.attname = 'oid' AND NOT "
                           "a.attisdropped WHERE c.relnamespace = 'pg_catalog'::regnamespace "
                           "AND c.relkind = 'r' AND NOT c.relisshared AND "
                           "has_table_privilege(c.oid, 'SELECT') ORDER BY 1"));
        while (q.next())
            probes << QStringLiteral("SELECT 1 FROM pg_catalog.%1 WHERE oid >= 16384")
                          .arg(QuoteServerName(q.value(0).toString()));
    }
    QSqlQuery q = SqlRun(
        db, QStringLiteral("SELECT EXISTS (%1)").arg(probes.join(QStringLiteral(" UNION ALL "))));
    return q.next() && q.value(0).toBool();
}

// Why pg_dump cannot copy the leftover of that name, where its tables' row policies keep it
// from reading them whole (pg_dump refuses then rather than copy part of them): policies the
// table's owner is held to (FORCE ROW LEVEL SECURITY) or of a table the login does not own,
// for a login that does not pass them all. Empty where none does, or the catalogue cannot be
// read (pg_dump then says why).
QString PolicedTablesText(const TDbSettings &settings, const QString &name)
{
    const QString conn = QStringLiteral("leftover_") + QUuid::createUuid().toString(QUuid::Id128);
    QStringList tables, statements;
    try {
        const QSqlDatabase db = OpenLeftover(settings, name, conn);
        QSqlQuery q = SqlRun(
            db,
            QStringLiteral("SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n "
                           "ON n.oid = c.relnamespace WHERE c.relrowsecurity AND "
                           "(c.relforcerowsecurity OR NOT pg_has_role(c.relowner, 'USAGE')) "
                           "AND NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                           "current_user AND (rolsuper OR rolbypassrls)) ORDER BY 1, 2"));
        while (q.next()) {
            const QString table = QuoteServerName(q.value(0).toString()) + u'.'
                + QuoteServerName(q.value(1).toString());
            tables << table;
            statements << QStringLiteral("ALTER TABLE %1 DISABLE ROW LEVEL SECURITY;").arg(table);
        }
    } catch (const std::exception &) {
        // pg_dump says what it finds
    }
    CloseDatabase(conn);
    if (tables.isEmpty())
        return QString();
    return QStringLiteral("Die Datenbank \"%1\" wurde nicht entfernt: Sie wird zuvor gesichert, "
                          "aber \"pg_dump\" kann ihre Tabellen %2 nicht vollständig lesen, weil "
                          "Richtlinien für ihre Zeilen (Row Level Security) auch für diese "
                          "Anmeldung gelten. Der Eigentümer der Tabellen oder ein Superuser hebt "
                          "sie auf, angemeldet an der Datenbank \"%1\": %3 Danach sichert und "
                          "entfernt \"%4\" sie. Es wurde nichts geändert.")
        .arg(name, tables.join(QStringLiteral(", ")), statements.join(u' '),
             AdminCommand({QStringLiteral("drop"), name}));
}

// What a leftover holds, read on a connection of its own. Only tables are read (a view or
// a function of the same name is not run), each named with its schema.
QString LeftoverContent(const TDbSettings &settings, const QString &name)
{
    const QString conn = QStringLiteral("leftover_") + QUuid::createUuid().toString(QUuid::Id128);
    QString content;
    try {
        const QSqlDatabase db = OpenLeftover(settings, name, conn);
        const QString schema = LeftoverSchema(db);
        if (schema.isEmpty()) {
            content = HoldsRelations(db)
                ? QStringLiteral("nicht lesbar: sie enthält keine Tabelle \"%1\" dieses Programms")
                      .arg(QString(tbl::VERSION::TABLE).toLower())
                : QStringLiteral("leer");
        } else {
            QSqlQuery isTable(db);
            SqlPrepare(isTable,
                       QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON "
                                      "n.oid = c.relnamespace WHERE n.nspname = :SCHEMA "
                                      "AND c.relname = :TABLE AND c.relkind = 'r'"));
            BindValue(isTable, QStringLiteral(":SCHEMA"), schema);
            // One table's value; its children (inheritance) are not read.
            const auto value = [&](const QString &table, const QString &sql) {
                BindValue(isTable, QStringLiteral(":TABLE"), table.toLower());
                SqlExec(isTable);
                if (!isTable.next())
                    throw EDatabaseError(
                        QStringLiteral("\"%1\" ist im Schema \"%2\" keine Tabelle; gelesen werden "
                                       "nur Tabellen, keine Sichten oder Funktionen")
                            .arg(table.toLower(), schema));
                isTable.finish();
                QSqlQuery q = SqlRun(
                    db, sql.arg(QStringLiteral("ONLY ") + QuoteServerName(schema) + u'.' + table));
                return q.next() ? q.value(0).toString() : QString();
            };
            const QString hotel
                = value(tbl::MANDANT::TABLE,
                        QStringLiteral("SELECT %2 FROM %1 WHERE %3 = 1")
                            .arg(QStringLiteral("%1"), tbl::MANDANT::M_NAME1, tbl::MANDANT::M_NR));
            const QString version
                = value(tbl::VERSION::TABLE,
                        QStringLiteral("SELECT max(%2) FROM %1")
                            .arg(QStringLiteral("%1"), QuoteIdent(db, tbl::VERSION::Version)));
            const QString bookings
                = value(tbl::BUCH::TABLE, QStringLiteral("SELECT count(*) FROM %1"));
            const QString invoices
                = value(tbl::RECHNUNG::TABLE, QStringLiteral("SELECT count(*) FROM %1"));
            content = QStringLiteral("Hotel \"%1\", Schemaversion %2, %3 Buchungen, %4 Rechnungen")
                          .arg(hotel, version, bookings, invoices);
        }
    } catch (const std::exception &e) {
        content = QStringLiteral("nicht lesbar: ") + ExceptionText(e);
    }
    CloseDatabase(conn);
    return content;
}

// What is said of a database that carries the mark of a leftover of the hotel's database but
// belongs to another login than that database: any login that may make databases can give it
// that name and mark.
QString ForeignLeftoverText(const QString &name, const QString &database, const QString &owner,
                            const QString &hotelOwner)
{
    return QStringLiteral("Die Datenbank \"%1\" trägt die Kennzeichnung einer Wiederherstellung "
                          "der Datenbank \"%2\", gehört aber \"%3\", nicht \"%4\", dem "
                          "Eigentümer der Datenbank \"%2\", dem eine Wiederherstellung ihre "
                          "Datenbanken gibt; womöglich die Datenbank eines anderen Hotels oder "
                          "Programms. Sie wird weder geöffnet noch entfernt.")
        .arg(name, database, owner, hotelOwner);
}

// What is said of a "_neu_" database of the hotel's owner without a mark: a restore cut off
// between making it and marking it leaves it so, empty.
QString UnmarkedNewText(const QString &name)
{
    return UnmarkedLeftoverText(name)
        + QStringLiteral(" Ist sie leer, wie eine vor ihrer Kennzeichnung abgebrochene "
                         "Wiederherstellung sie zurücklässt, entfernt \"%1\" sie.")
              .arg(AdminCommand({QStringLiteral("drop"), name}));
}

// How the server holds a database named like a leftover of the hotel's database.
struct TLeftoverState
{
    bool Exists = false;
    bool AllowsConnections = false;
    QString Comment;
    QString Owner;
    QString HotelOwner;
    bool HotelOwners = false; // the owner of the hotel's database owns it
    bool MayConnect = false; // the login may connect to it
};

TLeftoverState LeftoverState(const QSqlDatabase &server, const QString &database,
                             const QString &name)
{
    QSqlQuery q(server);
    SqlPrepare(q,
               QStringLiteral("SELECT d.datallowconn, shobj_description(d.oid, 'pg_database'), "
                              "pg_get_userbyid(d.datdba), pg_get_userbyid(h.datdba), "
                              "d.datdba = h.datdba, has_database_privilege(d.oid, 'CONNECT') "
                              "FROM pg_database d LEFT JOIN pg_database h "
                              "ON h.datname = :HOTEL WHERE d.datname = :NAME"));
    BindValue(q, QStringLiteral(":HOTEL"), database);
    BindValue(q, QStringLiteral(":NAME"), name);
    SqlExec(q);
    TLeftoverState state;
    if (!q.next())
        return state;
    state.Exists = true;
    state.AllowsConnections = q.value(0).toBool();
    state.Comment = q.value(1).toString();
    state.Owner = q.value(2).toString();
    state.HotelOwner = q.value(3).toString();
    state.HotelOwners = q.value(4).toBool();
    state.MayConnect = q.value(5).toBool();
    return state;
}

} // namespace

QString LeftoverMark(const QString &database, bool replaced)
{
    return QStringLiteral("Gastrion: %1 einer Wiederherstellung der Datenbank \"%2\"")
        .arg(replaced ? QStringLiteral("_alt_") : QStringLiteral("_neu_"), database);
}

QString TemplateLeftoverText(const QString &name)
{
    return QStringLiteral("Die Datenbank \"%1\" ist als Vorlage des Datenbankservers "
                          "gekennzeichnet, und eine Vorlage entfernt der Server nicht. Ihr "
                          "Eigentümer hebt die Kennzeichnung auf mit ALTER DATABASE %2 "
                          "IS_TEMPLATE false; danach entfernt \"%3\" sie.")
        .arg(name, QuoteServerName(name), AdminCommand({QStringLiteral("drop"), name}));
}

QString UnmarkedLeftoverText(const QString &name)
{
    return QStringLiteral("Die Datenbank \"%1\", benannt wie eine übrig gebliebene Datenbank "
                          "einer Wiederherstellung, trägt keine Kennzeichnung einer "
                          "Wiederherstellung; womöglich die Datenbank eines anderen Hotels.")
        .arg(name);
}

QList<TLeftover> Leftovers(const TDbSettings &settings, bool &restoreRuns)
{
    const QString database = settings.DATABASE.trimmed();
    const QRegularExpression pattern = LeftoverPattern(database);
    const TPgServer server(settings);
    QList<TLeftover> found;
    QList<bool> open;
    {
        QSqlQuery q(server.Db());
        SqlPrepare(q,
                   QStringLiteral("SELECT datname FROM pg_database WHERE starts_with(datname, "
                                  ":PREFIX) ORDER BY datname"));
        BindValue(q, QStringLiteral(":PREFIX"), database + u'_');
        SqlExec(q);
        while (q.next()) {
            const QString name = q.value(0).toString();
            if (!pattern.match(name).hasMatch())
                continue;
            TLeftover l;
            l.Name = name;
            l.Replaced = name.mid(database.size(), 5) == u"_alt_";
            found.append(l);
        }
    }
    for (TLeftover &l : found) {
        const TLeftoverState state = LeftoverState(server.Db(), database, l.Name);
        // Only the owner of the hotel's database owns what its restores make: a mark alone
        // may be any login's.
        l.Marked = state.HotelOwners && state.Comment == LeftoverMark(database, l.Replaced);
        open.append(state.AllowsConnections && state.MayConnect);
        if (l.Marked) {
            // Another's database is neither measured nor opened.
            if (state.MayConnect)
                l.Size = server.DatabaseText(
                    QStringLiteral("pg_size_pretty(pg_database_size(oid))"), l.Name);
        } else if (state.Comment == LeftoverMark(database, l.Replaced)) {
            l.Apart = ForeignLeftoverText(l.Name, database, state.Owner, state.HotelOwner);
        } else if (state.Comment.isEmpty() && !l.Replaced && state.HotelOwners) {
            l.Apart = UnmarkedNewText(l.Name);
        } else {
            l.Apart = UnmarkedLeftoverText(l.Name);
        }
    }
    // A session on the databases of a restore at work would keep it from renaming or dropping
    // them: they are read only while none works.
    restoreRuns = !found.isEmpty() && !server.MarkRestore(database);
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (!found[i].Marked)
            continue;
        // A session on a template would keep every CREATE DATABASE from copying it.
        found[i].Template = DbBuilder::MarkedAsTemplate(server.Db(), found[i].Name).value_or(false);
        if (found[i].Template && !restoreRuns) {
            found[i].Content = QStringLiteral("nicht geöffnet");
            continue;
        }
        found[i].Content = restoreRuns ? QStringLiteral("nicht geöffnet, solange eine "
                                                        "Wiederherstellung läuft")
            : open[i] ? LeftoverContent(settings, found[i].Name)
                      : QStringLiteral("nimmt keine Verbindungen an; nicht geöffnet");
    }
    if (!found.isEmpty() && !restoreRuns)
        server.UnmarkRestore(database);
    return found;
}

bool DropLeftover(const TDbSettings &settings, const QString &name, const QString &backupDir,
                  QString &text)
{
    const QString database = settings.DATABASE.trimmed();
    if (!LeftoverPattern(database).match(name).hasMatch()) {
        text = QStringLiteral("\"%1\" ist keine übrig gebliebene Datenbank einer "
                              "Wiederherstellung; entfernt werden nur Datenbanken namens "
                              "\"%2_neu_…\" oder \"%2_alt_…\", wie \"gastrion-admin check\" sie "
                              "nennt. Es wurde nichts geändert.")
                   .arg(name, database);
        return false;
    }
    const bool replaced = name.mid(database.size(), 5) == u"_alt_";
    const QString unchanged = QStringLiteral(" Es wurde nichts geändert.");
    try {
        const TPgServer server(settings);
        if (!server.AllowsConnections(name)) {
            text = QStringLiteral("Die Datenbank \"%1\" gibt es auf dem Server \"%2\" nicht.")
                       .arg(name, settings.SERVER.trimmed());
            return false;
        }
        // The server drops no template; it is not even opened for its backup.
        if (DbBuilder::MarkedAsTemplate(server.Db(), name).value_or(false)) {
            text = TemplateLeftoverText(name) + QStringLiteral(" Es wurde nichts geändert.");
            return false;
        }
        // Held until the server connection closes: no restore begins meanwhile, and none
        // changes the marks.
        if (!server.MarkRestore(database)) {
            text = kRestoreRuns;
            return false;
        }
        // The name alone may be another's database (a date has eight hex digits), and so may
        // the mark: only what the owner of the hotel's database owns and a restore of it
        // marked as its own goes, and a "_neu_" of that owner left before its mark, empty.
        const TLeftoverState state = LeftoverState(server.Db(), database, name);
        const bool marked = state.Comment == LeftoverMark(database, replaced);
        if (marked && !state.HotelOwners) {
            text = ForeignLeftoverText(name, database, state.Owner, state.HotelOwner) + unchanged;
            return false;
        }
        if (!marked) {
            bool empty = false;
            if (state.Comment.isEmpty() && !replaced && state.HotelOwners
                && state.AllowsConnections) {
                const QString conn
                    = QStringLiteral("leftover_") + QUuid::createUuid().toString(QUuid::Id128);
                try {
                    empty = !HoldsObjects(OpenLeftover(settings, name, conn));
                } catch (const std::exception &) {
                    // not read: it stays
                }
                CloseDatabase(conn);
            }
            if (!empty) {
                text = UnmarkedLeftoverText(name) + unchanged;
                return false;
            }
        }
        QString file;
        if (replaced) {
            // It may be the only copy of what a restore replaced: it goes only into a file first.
            if (!state.AllowsConnections)
                server.AllowConnections(name, true);
            file = QDir(backupDir).filePath(
                QStringLiteral("%1_%2.backup")
                    .arg(name, QDateTime::currentDateTime().toString(
                                   QStringLiteral("yyyyMMdd_HHmmss"))));
            if (const QString policed = PolicedTablesText(settings, name); !policed.isEmpty()) {
                text = policed;
                return false;
            }
            TDbSettings s = settings;
            s.DATABASE = name;
            QString error;
            if (!Backup(server.Db(), s, file, error)) {
                text = QStringLiteral("Die Datenbank \"%1\" konnte nicht in \"%2\" gesichert "
                                      "werden (%3). Sie wurde nicht entfernt.")
                           .arg(name, QDir::toNativeSeparators(file), error);
                return false;
            }
        }
        server.Run(QStringLiteral("DROP DATABASE %1"), name);
        text = replaced ? QStringLiteral("Die Datenbank \"%1\" ist in \"%2\" gesichert und "
                                         "entfernt.")
                              .arg(name, QDir::toNativeSeparators(file))
                        : QStringLiteral("Die Datenbank \"%1\" ist entfernt.").arg(name);
        return true;
    } catch (const std::exception &e) {
        text = QStringLiteral("Die Datenbank \"%1\" wurde nicht entfernt: ").arg(name)
            + ExceptionText(e);
        return false;
    }
}

} // namespace DbBackup
