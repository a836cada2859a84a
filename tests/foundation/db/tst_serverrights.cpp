// The administrator's advice for a login that lacks a right on the program's tables, wherever
// they lie: it names their schema as the server writes it, grants or hands over the program's
// tables and views alone, and, run as printed, lets the next command work.

#include "common/adminrun.h"
#include "common/pglogin.h"
#include "common/pgsessionstash.h"
#include "common/psqladvice.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dbconnection.h"

#include <QSqlQuery>
#include <QTest>

GASTRION_DB_TEST

namespace {

// A text as an SQL string literal.
QString RightsLiteral(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A statement as the server's superuser on the named database; the first column of its rows.
QStringList RightsAsSuperuser(const QString &database, const QString &sql)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = database;
    QStringList column;
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), S("rights-admin"));
        QSqlQuery q = SqlRun(db, sql);
        while (q.isSelect() && q.next())
            column << q.value(0).toString();
    }
    CloseDatabase(S("rights-admin"));
    return column;
}

// Whether the login may read the relation of that name in the schema.
bool RightsMayRead(const QString &database, const QString &login, const QString &schema,
                   const QString &relation)
{
    return RightsAsSuperuser(database,
                             S("SELECT has_table_privilege(") + RightsLiteral(login)
                                 + S(", c.oid, 'SELECT') FROM pg_class c JOIN pg_namespace n ON "
                                     "n.oid = c.relnamespace WHERE n.nspname = ")
                                 + RightsLiteral(schema) + S(" AND c.relname = ")
                                 + RightsLiteral(relation))
        == QStringList {S("true")};
}

// gastrion-admin run as the login on the database.
TRun RightsRunAs(const TPgLogin &login, const QString &database, const QStringList &args)
{
    TDbSettings s = login.Settings;
    s.DATABASE = database;
    WritePgIni(s);
    PgSessionStashFlush();
    return RunAdmin(args);
}

} // namespace

class TestServerRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The hotel's tables in a schema whose name needs quotes, found through the database's
    // search path, beside another application's table and view. A login without the right to
    // read them, and one that may not use the schema either, are told to be given just that on
    // the program's tables and views; zeitzone by a login that does not own the database names
    // the schema it hands over; one that may not use the schema is told so, not that the
    // database is empty. Run as printed in psql, each advice lets the command work, and the
    // other application's relations stay unread and keep their owner.
    // Each schema name in a function of its own: a case makes four logins and a database.
    void adviceNamesTheSchemaAsItIs_capitals() { AdviceNamesTheSchemaAsItIs(S("Hotel")); }
    void adviceNamesTheSchemaAsItIs_umlautAndBlank() { AdviceNamesTheSchemaAsItIs(S("Groß Ü")); }
    void adviceNamesTheSchemaAsItIs_placeholders() { AdviceNamesTheSchemaAsItIs(S("%1 %2")); }
    void adviceNamesTheSchemaAsItIs_dollars() { AdviceNamesTheSchemaAsItIs(S("h$$s")); }
    void adviceNamesTheSchemaAsItIs_quote() { AdviceNamesTheSchemaAsItIs(S("a\"b")); }

private:
    void AdviceNamesTheSchemaAsItIs(const QString &schema)
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        TTestEnvironment env;
        // The logins go after the database, which holds their rights.
        TPgLogin reader(false);
        TPgLogin blind(false);
        TPgLogin zone(false);
        TPgLogin owner;
        const TRun created = owner.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const QString db = owner.Role;
        const QString quoted = QuoteServerName(schema);
        const auto run = [&](const QString &sql) { RightsAsSuperuser(db, sql); };
        run(S("ALTER SCHEMA public RENAME TO ") + quoted);
        run(S("REVOKE USAGE ON SCHEMA ") + quoted + S(" FROM PUBLIC"));
        // An empty "public" every login may use: current_schema() names it where the login may
        // not use the hotel's.
        run(S("CREATE SCHEMA public"));
        run(S("GRANT USAGE ON SCHEMA public TO PUBLIC"));
        run(S("ALTER DATABASE ") + QuoteServerName(db) + S(" SET search_path TO ") + quoted
            + S(", public"));
        run(S("CREATE TABLE ") + quoted + S(".fremd (x text)"));
        run(S("CREATE VIEW ") + quoted + S(".fremd_sicht AS SELECT 1 AS x"));
        run(S("GRANT USAGE ON SCHEMA ") + quoted + S(" TO ") + reader.Role + S(", ") + zone.Role);
        // Its tables it may change: the database's setting is the owner's alone.
        run(S("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA ") + quoted + S(" TO ")
            + zone.Role);
        run(S("REVOKE SELECT ON ") + quoted + S(".fremd, ") + quoted + S(".fremd_sicht FROM ")
            + zone.Role);

        // Without the right to read: SELECT on the program's tables and views of the schema.
        TRun r = RightsRunAs(reader, db, {S("check")});
        QString advice = r.err.section(u'\n', 0, 0);
        QVERIFY2(r.exitCode == 1
                     && advice.contains(S("mit \"GRANT SELECT ON ") + quoted + S(".\"anrede\", "))
                     && advice.contains(quoted + S(".\"v_plan\""))
                     && !advice.contains(S("GRANT USAGE")) && !advice.contains(S("fremd")),
                 qPrintable(r.out + r.err));
        TRun followed = RunAdviceInPsql(advice);
        QVERIFY2(followed.exitCode == 0, qPrintable(followed.out + followed.err));
        QVERIFY(!RightsMayRead(db, reader.Role, schema, S("fremd")));
        QVERIFY(!RightsMayRead(db, reader.Role, schema, S("fremd_sicht")));
        r = RightsRunAs(reader, db, {S("check")});
        QVERIFY2(r.exitCode == 0 && r.out.contains(S("Schemaversion: 201801")),
                 qPrintable(r.out + r.err));

        // Without USAGE: said, not that the database is empty; the check's advice gives USAGE
        // first.
        r = RightsRunAs(blind, db, {S("zeitzone"), S("Asia/Tokyo")});
        QVERIFY2(r.exitCode == 1
                     && r.err.contains(S("\" darf das Schema \"") + schema + S("\" der Datenbank"))
                     && r.err.contains(S("mit \"GRANT USAGE ON SCHEMA ") + quoted + S(" TO \"")
                                       + blind.Role + S("\";\". Es wurde nichts geändert."))
                     && !r.err.contains(S("leer")),
                 qPrintable(r.out + r.err));
        r = RightsRunAs(blind, db, {S("check")});
        advice = r.err.section(u'\n', 0, 0);
        QVERIFY2(
            r.exitCode == 1
                && advice.contains(S("ihr fehlt das Recht USAGE am Schema \"") + schema + S("\""))
                && advice.contains(S("gibt ihr die Rechte, mit der Datenbank \"") + db
                                   + S("\" verbunden (etwa in psql), mit \"GRANT USAGE ON "
                                       "SCHEMA ")
                                   + quoted + S(" TO \"") + blind.Role
                                   + S("\";\" und \"GRANT SELECT ON ") + quoted
                                   + S(".\"anrede\", "))
                && !advice.contains(S("fremd")),
            qPrintable(r.out + r.err));
        followed = RunAdviceInPsql(advice);
        QVERIFY2(followed.exitCode == 0, qPrintable(followed.out + followed.err));
        QVERIFY(!RightsMayRead(db, blind.Role, schema, S("fremd")));
        r = RightsRunAs(blind, db, {S("check")});
        QVERIFY2(r.exitCode == 0 && r.out.contains(S("Schemaversion: 201801")),
                 qPrintable(r.out + r.err));

        // zeitzone by a login that does not own the database: the program's tables of this
        // schema handed over, nothing else.
        r = RightsRunAs(zone, db, {S("zeitzone"), S("Asia/Tokyo")});
        advice = r.err.section(u'\n', 0, 0);
        QVERIFY2(
            r.exitCode == 1 && advice.contains(S("ist nicht Eigentümerin der Datenbank"))
                && advice.contains(S("WHERE n.nspname = ") + RightsLiteral(schema) + S(" AND ")),
            qPrintable(r.out + r.err));
        followed = RunAdviceInPsql(advice);
        QVERIFY2(followed.exitCode == 0, qPrintable(followed.out + followed.err));
        r = RightsRunAs(zone, db, {S("zeitzone"), S("Asia/Tokyo")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(RightsAsSuperuser(db,
                                   S("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON "
                                     "n.oid = c.relnamespace WHERE n.nspname = ")
                                       + RightsLiteral(schema)
                                       + S(" AND c.relkind = 'r' AND c.relname <> 'fremd' AND "
                                           "c.relowner <> ")
                                       + RightsLiteral(zone.Role) + S("::regrole")),
                 QStringList {S("0")});
        QCOMPARE(RightsAsSuperuser(db,
                                   S("SELECT string_agg(pg_get_userbyid(c.relowner), ' ') "
                                     "FROM pg_class c WHERE c.relname LIKE 'fremd%'")),
                 QStringList {TTestDatabase::PgServerSettings().USERNAME + u' '
                              + TTestDatabase::PgServerSettings().USERNAME});
        // The database is the login's now: it goes before the logins do.
        PgSessionStashFlush();
        PgServerRun(S("DROP DATABASE ") + QuoteServerName(db) + S(" WITH (FORCE)"));
    }
};

QTEST_MAIN(TestServerRights)
#include "tst_serverrights.moc"
