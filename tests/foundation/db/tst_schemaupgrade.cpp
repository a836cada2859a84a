#include "common/adminrun.h"
#include "common/queryplan.h"
#include "common/testdb.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/db/schemadiff.h"
#include "foundation/db/schemaupgrade.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/inifile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QSqlRecord>
#include <QThread>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>

GASTRION_DB_TEST

namespace {

// The table set of an older build: without LAENDER and BUNDESLAENDER, without WAEHRUNG.WR_ANZEIGE,
// without the second index of DD, without the view V_PLAN and without the triggers that keep
// a printed invoice's payments and a cash-desk closing's movements from being deleted.
TSchema OlderSchema()
{
    BuiltInSchema(); // makes the built-in definitions readable
    TSchema older;
    QDirIterator it(QStringLiteral(":/db/tables"), {QStringLiteral("*.tbl")});
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &file : files) {
        if (file.endsWith(QStringLiteral("/LAENDER.tbl"))
            || file.endsWith(QStringLiteral("/BUNDESLAENDER.tbl"))
            || file.endsWith(QStringLiteral("/V_PLAN.tbl")))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EGastrionError(file);
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // Without the rule against deleting a printed invoice's payments.
        const qsizetype rule = lines.indexOf(QRegularExpression(
            QStringLiteral("^TRIGGER ZAHLUNG_FEST_LOESCHEN .*")));
        if (rule >= 0)
            lines.remove(rule, 2);
        // Without the rules that keep a cash-desk closing's movements.
        for (qsizetype i = 0; i < lines.size();) {
            if (!lines[i].startsWith(QStringLiteral("TRIGGER ZAHLUNG_ABSCHLUSS_"))) {
                ++i;
                continue;
            }
            lines.removeAt(i);
            while (i < lines.size() && lines[i].startsWith(QStringLiteral("SQL ")))
                lines.removeAt(i);
        }
        lines.removeIf([](const QString &l) {
            return l.startsWith(QStringLiteral("COL WR_ANZEIGE"))
                || l.startsWith(QStringLiteral("INDEX DD_TBLNAME DD_FIELDNAME"));
        });
        static const QRegularExpression value(QStringLiteral(" WR_ANZEIGE=\\S+"));
        for (QString &l : lines)
            l.remove(value);
        older.Parse(lines.join(u'\n'), QFileInfo(file).fileName());
    }
    // Not validated: the company table's country lookup names the table left out.
    return older;
}

// A database built by an older build, in the test's data folder; dropped at the end.
class TOlderDatabase
{
public:
    explicit TOlderDatabase(const QString &dataDir) : m_dataDir(dataDir)
    {
        if (TestOnPostgres()) {
            m_settings = TTestDatabase::PgServerSettings();
            m_settings.DATABASE
                = QStringLiteral("gto_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        } else {
            m_settings.DATABASE = QStringLiteral("alt.db");
        }
        DbBuilder::CreateDatabase(m_settings, dataDir, OlderSchema());
    }
    ~TOlderDatabase()
    {
        CloseDatabase(QStringLiteral("older"));
        if (!TestOnPostgres())
            return;
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.DATABASE = QStringLiteral("postgres");
        try {
            {
                QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("older-drop"));
                SqlRun(db,
                       QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                           .arg(QuoteIdent(db, m_settings.DATABASE)));
            }
            CloseDatabase(QStringLiteral("older-drop"));
        } catch (...) {
        }
    }
    QSqlDatabase Open(const QString &name = QStringLiteral("older")) const
    {
        return OpenDatabase(m_settings, m_dataDir, name);
    }
    const TDbSettings &Settings() const { return m_settings; }

private:
    QString m_dataDir;
    TDbSettings m_settings;
};

// A PostgreSQL connection that was closed leaves the server's list of connections only when
// its server process has ended, which under load takes a while; an upgrade started before
// would count it as another program. Waits until no more than the given number of programs
// stay connected to the database (on the embedded database a closed connection is gone at
// once).
void AwaitClosedConnections(const TDbSettings &settings, int staying)
{
    if (!TestOnPostgres())
        return;
    TDbSettings server = settings;
    server.DATABASE = QStringLiteral("postgres");
    const QString conn = QStringLiteral("await-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = OpenDatabase(server, QString(), conn);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = :DB AND "
                                 "backend_type = 'client backend'"));
        q.bindValue(QStringLiteral(":DB"), settings.DATABASE);
        QDeadlineTimer deadline(120000);
        for (;;) {
            SqlExec(q);
            if (!q.next() || q.value(0).toInt() <= staying || deadline.hasExpired())
                break;
            QThread::msleep(20);
        }
    }
    CloseDatabase(conn);
}

QStringList Texts(const QList<TSchemaDifference> &differences)
{
    QStringList out;
    for (const TSchemaDifference &d : differences)
        out << d.Text();
    return out;
}

QStringList Rows(const QSqlDatabase &db, const QString &sql)
{
    QStringList out;
    QSqlQuery q = SqlRun(db, sql);
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        out << row.join(u'|');
    }
    return out;
}

// The case rule before "İ" lowered to "i", as earlier builds ordered their SQLite indexes by
// it: every code point lowered by Unicode's one-character mapping.
int EarlierCaseRule(void *, int n1, const void *s1, int n2, const void *s2)
{
    auto lowered = [](const void *s, int n) {
        QList<char32_t> out;
        for (char32_t c : QString::fromUtf8(static_cast<const char *>(s), n).toUcs4())
            out << QChar::toLower(c);
        return out;
    };
    const QList<char32_t> a = lowered(s1, n1), b = lowered(s2, n2);
    return a == b ? 0
                  : (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1 : 1);
}

// Rows written on SQLite as an earlier build wrote them: ordered in the indexes by the earlier
// case rule, in a database that records no edition of it. On PostgreSQL as they are.
void WriteByTheEarlierCaseRule(const TTestDatabase &db, const QStringList &statements)
{
    const QString conn = QStringLiteral("earlier-rule");
    {
        const QSqlDatabase cn = db.OpenConnection(conn);
        if (!TestOnPostgres()) {
            QCOMPARE(sqlite3_create_collation(SqliteHandle(cn), "UNOCASE", SQLITE_UTF8, nullptr,
                                              EarlierCaseRule),
                     SQLITE_OK);
            SqlRun(cn, QStringLiteral("PRAGMA user_version = 0"));
        }
        for (const QString &sql : statements)
            SqlRun(cn, sql);
    }
    CloseDatabase(conn);
}

QStringList IntegrityCheck(const TTestDatabase &db)
{
    const QString conn = QStringLiteral("integrity");
    QStringList out;
    {
        const QSqlDatabase cn = db.OpenConnection(conn);
        out = Rows(cn, QStringLiteral("PRAGMA integrity_check"));
    }
    CloseDatabase(conn);
    return out;
}

const QString kStoredRows
    = QStringLiteral("select WR_KUERZEL, WR_BEZ, WR_KURS from WAEHRUNG order by WR_KUERZEL");
const QString kDictionary
    = QStringLiteral("select DD_TBLNAME, DD_FIELDNAME, DD_AUTOINCVALUE, DD_CAPTION from DD "
                     "order by DD_TBLNAME, DD_FIELDNUM");

} // namespace

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void freshDatabaseHasNoDifference()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const QSqlDatabase conn = db.OpenConnection(QStringLiteral("fresh"));
        QCOMPARE(Texts(CompareSchema(conn, BuiltInSchema())), QStringList());
        CloseDatabase(QStringLiteral("fresh"));
    }

    void upgradesAnOlderDatabaseAndKeepsEveryRow()
    {
        TTestEnvironment env;
        TOlderDatabase older(AppConfig->DirAppData());
        QSqlDatabase db = older.Open();
        SqlRun(db,
               QStringLiteral("insert into WAEHRUNG (WR_KUERZEL, WR_BEZ, WR_KURS) values ('CHF', "
                              "'Franken', 0.9)"));
        SqlRun(
            db,
            QStringLiteral("update WAEHRUNG set WR_BEZ = 'Euro (Haus)' where WR_KUERZEL = 'EUR'"));
        SqlRun(db,
               QStringLiteral("update DD set DD_AUTOINCVALUE = 41, DD_CAPTION = 'Eigene' where "
                              "DD_FIELDNAME = 'WR_BEZ'"));
        const QStringList stored = Rows(db, kStoredRows);
        const QStringList dictionary = Rows(db, kDictionary);

        const QStringList expected {
            QStringLiteral("Tabelle LAENDER fehlt"),
            QStringLiteral("Wörterbuchzeilen für LAENDER fehlen: Id, Bezeichnung, Sprache, NR"),
            QStringLiteral("Tabelle BUNDESLAENDER fehlt"),
            QStringLiteral("Wörterbuchzeilen für BUNDESLAENDER fehlen: Land, Id, Bezeichnung"),
            QStringLiteral("Index auf DD (DD_TBLNAME, DD_FIELDNAME) fehlt"),
            QStringLiteral("Spalte WAEHRUNG.WR_ANZEIGE fehlt"),
            QStringLiteral("Wörterbuchzeilen für WAEHRUNG fehlen: WR_ANZEIGE"),
            QStringLiteral("Sicht V_PLAN fehlt"),
            QStringLiteral("Trigger ZAHLUNG_FEST_LOESCHEN auf ZAHLUNG fehlt"),
            QStringLiteral("Trigger ZAHLUNG_ABSCHLUSS_AENDERN auf ZAHLUNG fehlt"),
            QStringLiteral("Trigger ZAHLUNG_ABSCHLUSS_RNR auf ZAHLUNG fehlt"),
            QStringLiteral("Trigger ZAHLUNG_ABSCHLUSS_LOESCHEN auf ZAHLUNG fehlt"),
        };
        QStringList found = Texts(CompareSchema(db, BuiltInSchema()));
        for (const QString &line : expected)
            QVERIFY2(found.removeAll(line) == 1, qPrintable(line));
        // Base rows of the new tables, if the definitions carry some, are all that is left.
        for (const QString &line : found)
            QVERIFY2(line.startsWith(QStringLiteral("Tabelle LAENDER: "))
                         || line.startsWith(QStringLiteral("Tabelle BUNDESLAENDER: ")),
                     qPrintable(line));

        AwaitClosedConnections(older.Settings(), 1);
        const QList<TSchemaDifference> added = SchemaUpgrade::Upgrade(db, BuiltInSchema());
        QCOMPARE(added.size(), expected.size() + found.size());
        QCOMPARE(Texts(CompareSchema(db, BuiltInSchema())), QStringList());

        // Every stored row is kept as it was; the new column is empty in old rows.
        QCOMPARE(Rows(db, kStoredRows), stored);
        QStringList dictionaryNow = Rows(db, kDictionary);
        for (const QString &row : dictionary)
            QVERIFY2(dictionaryNow.removeAll(row) == 1, qPrintable(row));
        for (const QString &row : dictionaryNow)
            QVERIFY2(row.startsWith(QStringLiteral("LAENDER|"))
                         || row.startsWith(QStringLiteral("BUNDESLAENDER|"))
                         || row.startsWith(QStringLiteral("WAEHRUNG|WR_ANZEIGE|")),
                     qPrintable(row));
        QCOMPARE(Rows(db, QStringLiteral("select count(*) from WAEHRUNG where WR_ANZEIGE is null")),
                 QStringList {QStringLiteral("2")});
        // The new column takes values within its limit and refuses longer ones.
        SqlRun(db,
               QStringLiteral("update WAEHRUNG set WR_ANZEIGE = 'Fr.' where WR_KUERZEL = 'CHF'"));
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            SqlRun(db,
                   QStringLiteral(
                       "update WAEHRUNG set WR_ANZEIGE = 'Frank' where WR_KUERZEL = 'CHF'")));

        // The upgraded database keeps a closing's movements.
        SqlRun(db,
               QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_RNR, Z_ABSCHLUSS) values "
                              "('{AAAAAAAA-0000-0000-0000-000000000003}', -1, "
                              "'{AAAAAAAA-0000-0000-0000-000000000004}')"));
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            SqlRun(db,
                   QStringLiteral("delete from ZAHLUNG where Z_GUID = "
                                  "'{AAAAAAAA-0000-0000-0000-000000000003}'")));

        // A second upgrade finds nothing to add and changes nothing.
        const QStringList before = Rows(db, kDictionary) + Rows(db, kStoredRows);
        QVERIFY(SchemaUpgrade::Upgrade(db, BuiltInSchema()).isEmpty());
        QCOMPARE(Rows(db, kDictionary) + Rows(db, kStoredRows), before);
    }

    void otherTypeIsListedAndLeftAlone()
    {
        TTestEnvironment env;
        TTestDatabase fresh(AppConfig->DirAppData());
        QSqlDatabase db = fresh.OpenConnection(QStringLiteral("typed"));
        SqlRun(db, QStringLiteral("alter table WAEHRUNG drop column WR_BEZ"));
        SqlRun(db, QStringLiteral("alter table WAEHRUNG add column WR_BEZ integer"));
        const QString type
            = TestOnPostgres() ? QStringLiteral("citext(30)") : QStringLiteral("text(30)");
        const QStringList expected {
            QStringLiteral("Spalte WAEHRUNG.WR_BEZ hat den Typ integer statt %1").arg(type)};
        QCOMPARE(Texts(CompareSchema(db, BuiltInSchema())), expected);
        fresh.CloseKeptConnection();
        AwaitClosedConnections(fresh.Settings(), 1);
        QVERIFY(SchemaUpgrade::Upgrade(db, BuiltInSchema()).isEmpty());
        QCOMPARE(Texts(CompareSchema(db, BuiltInSchema())), expected);
        db = QSqlDatabase();
        CloseDatabase(QStringLiteral("typed"));
    }

    // On PostgreSQL every GUID reference keeps one value of statistics: a new database's and an
    // added column's; one an earlier build left with more is named by the whole check, never
    // by the start's, and limited by the upgrade. SQLite keeps no such statistics.
    void limitsTheStatisticsOfGuidReferences_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("neededByProgram");
        QTest::addColumn<QStringList>("done");
        const bool pg = TestOnPostgres();
        const auto onPg = [pg](const QStringList &l) { return pg ? l : QStringList(); };
        QTest::newRow("new database")
            << QStringList() << QStringList() << QStringList() << QStringList();
        QTest::newRow("one back at the default")
            << onPg({QStringLiteral(
                   "alter table HSHOTELRESERVATIONID alter column HSHR_GIGUID set statistics -1")})
            << onPg({QStringLiteral("Planungsstatistik der Spalte "
                                    "HSHOTELRESERVATIONID.HSHR_GIGUID nicht auf einen Wert "
                                    "begrenzt")})
            << QStringList()
            << onPg({QStringLiteral("Begrenzt: Planungsstatistik der Spalte "
                                    "HSHOTELRESERVATIONID.HSHR_GIGUID auf einen Wert")});
        QTest::newRow("two, one above the default")
            << onPg({QStringLiteral("alter table HSHOTELRESERVATIONID alter column HSHR_GIGUID set "
                                    "statistics -1"),
                     QStringLiteral(
                         "alter table ZAHLUNG alter column Z_ABSCHLUSS set statistics 500")})
            << onPg({QStringLiteral("Planungsstatistik der Spalte "
                                    "HSHOTELRESERVATIONID.HSHR_GIGUID nicht auf einen Wert "
                                    "begrenzt"),
                     QStringLiteral("Planungsstatistik der Spalte ZAHLUNG.Z_ABSCHLUSS nicht auf "
                                    "einen Wert begrenzt")})
            << QStringList()
            << onPg({QStringLiteral("Begrenzt: Planungsstatistik der Spalte "
                                    "HSHOTELRESERVATIONID.HSHR_GIGUID auf einen Wert"),
                     QStringLiteral("Begrenzt: Planungsstatistik der Spalte ZAHLUNG.Z_ABSCHLUSS "
                                    "auf einen Wert")});
        QTest::newRow("column added")
            << QStringList {QStringLiteral("alter table HSRESERVATION drop column HSRES_QSSTALEOF")}
            << QStringList {QStringLiteral("Spalte HSRESERVATION.HSRES_QSSTALEOF fehlt")}
            << QStringList {QStringLiteral("Spalte HSRESERVATION.HSRES_QSSTALEOF fehlt")}
            << QStringList {QStringLiteral("Ergänzt: Spalte HSRESERVATION.HSRES_QSSTALEOF")};
    }

    void limitsTheStatisticsOfGuidReferences()
    {
        QFETCH(QStringList, statements);
        QFETCH(QStringList, named);
        QFETCH(QStringList, neededByProgram);
        QFETCH(QStringList, done);
        TTestEnvironment env;
        TTestDatabase fresh(AppConfig->DirAppData());
        fresh.Exec(statements);
        QSqlDatabase db = fresh.OpenConnection(QStringLiteral("statistics"));
        const TSchema &schema = BuiltInSchema();
        // Each GUID reference of the definitions whose statistics target is not 1.
        const auto unlimited = [&] {
            QStringList out;
            if (!TestOnPostgres())
                return out;
            QSqlQuery q = SqlRun(
                db,
                QStringLiteral(
                    "SELECT upper(c.relname), upper(a.attname), coalesce(a.attstattarget, -1) "
                    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                    "JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND a.attnum > 0 "
                    "AND NOT a.attisdropped"));
            int guidRefs = 0;
            while (q.next()) {
                const TTableDef *t = schema.Table(q.value(0).toString());
                const TColumnDef *c = t ? t->Column(q.value(1).toString()) : nullptr;
                if (!c || c->Type != TColType::GuidRef)
                    continue;
                ++guidRefs;
                if (q.value(2).toInt() != 1)
                    out << q.value(0).toString() + u'.' + q.value(1).toString();
            }
            if (guidRefs < 40)
                out << QStringLiteral("only %1 GUID references").arg(guidRefs);
            out.sort();
            return out;
        };
        QStringList before;
        for (const QString &line : named)
            if (line.startsWith(QStringLiteral("Planungsstatistik der Spalte ")))
                before << line.section(u' ', 3, 3);
        before.sort();
        QCOMPARE(unlimited(), before);

        const QList<TSchemaDifference> differences = CompareSchema(db, schema);
        QCOMPARE(Texts(differences), named);
        QCOMPARE(Texts(CompareSchema(db, schema, TSchemaScope::NeededByProgram)), neededByProgram);
        QCOMPARE(SchemaUpgradeNeededText(differences).isEmpty(), neededByProgram.isEmpty());

        fresh.CloseKeptConnection();
        AwaitClosedConnections(fresh.Settings(), 1);
        QStringList doneTexts;
        for (const TSchemaDifference &d : SchemaUpgrade::Upgrade(db, schema))
            doneTexts << d.DoneText();
        QCOMPARE(doneTexts, done);
        QCOMPARE(Texts(CompareSchema(db, schema)), QStringList());
        QCOMPARE(unlimited(), QStringList());
        db = QSqlDatabase();
        CloseDatabase(QStringLiteral("statistics"));
    }

    void refusedWhileAnotherProgramHoldsTheDatabase()
    {
        TTestEnvironment env;
        TOlderDatabase older(AppConfig->DirAppData());
        QSqlDatabase holder = older.Open(QStringLiteral("holder"));
        SqlRun(holder, QStringLiteral("select count(*) from WAEHRUNG"));
        QSqlDatabase db = older.Open();
        try {
            SchemaUpgrade::Upgrade(db, BuiltInSchema());
            QFAIL("upgrade ran beside another connection");
        } catch (const EGastrionError &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("von einem anderen Programm benutzt")),
                     qPrintable(e.Message()));
        }
        holder = db = QSqlDatabase();
        CloseDatabase(QStringLiteral("holder"));
        CloseDatabase(QStringLiteral("older"));
        db = older.Open();
        QVERIFY(Texts(CompareSchema(db, BuiltInSchema()))
                    .contains(QStringLiteral("Tabelle LAENDER fehlt")));
        AwaitClosedConnections(older.Settings(), 1);
        QVERIFY(!SchemaUpgrade::Upgrade(db, BuiltInSchema()).isEmpty());
    }

    void refusesAnotherSchemaVersion()
    {
        TTestEnvironment env;
        TOlderDatabase older(AppConfig->DirAppData());
        QSqlDatabase db = older.Open();
        SqlRun(db, QStringLiteral("insert into VERSION (Version) values (201905)"));
        try {
            SchemaUpgrade::Upgrade(db, BuiltInSchema());
            QFAIL("upgrade ran on another version");
        } catch (const EGastrionError &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("Schemaversion 201905")),
                     qPrintable(e.Message()));
        }
        QVERIFY(Texts(CompareSchema(db, BuiltInSchema()))
                    .contains(QStringLiteral("Tabelle LAENDER fehlt")));
    }

    // The start reads less of the catalogue than the whole check, yet each kind of thing the
    // program needs is named when the database lacks it or holds an older form of it.
    void startNamesWhatTheDatabaseLacks_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("named");
        if (TestDatabaseUnavailable().size() > 0)
            return;
        const TDbKind kind = TestOnPostgres() ? TDbKind::Postgres : TDbKind::Sqlite;
        const TSchema &schema = BuiltInSchema();
        const TTableDef *dd = schema.Table(QStringLiteral("DD"));
        QString ddIndex;
        for (int n = 0; dd && n < dd->Indexes.size(); ++n)
            if (dd->Indexes[n].Columns.join(u',') == u"DD_TBLNAME,DD_FIELDNAME")
                ddIndex = TSchema::IndexName(*dd, n + 1);
        QVERIFY(!ddIndex.isEmpty());
        const auto trigger = [&](const QString &table, const QString &name) {
            const TTableDef *t = schema.Table(table);
            for (const TTriggerDef &tr : t->Triggers)
                if (tr.Name == name)
                    return std::pair {t, tr};
            qFatal("no trigger %s", qPrintable(name));
        };
        const auto [zahlung, fest] = trigger(QStringLiteral("ZAHLUNG"),
                                             QStringLiteral("ZAHLUNG_FEST_LOESCHEN"));
        auto [rechnung, older] = trigger(QStringLiteral("RECHNUNG"),
                                         QStringLiteral("RECHNUNG_FEST_LOESCHEN"));
        older.Message = QStringLiteral("Nein");

        QTest::newRow("column") << QStringList {QStringLiteral(
            "alter table WAEHRUNG drop column WR_ANZEIGE")}
                                << QStringLiteral("Spalte WAEHRUNG.WR_ANZEIGE fehlt");
        QTest::newRow("index") << QStringList {QStringLiteral("drop index %1").arg(ddIndex)}
                               << QStringLiteral("Index auf DD (DD_TBLNAME, DD_FIELDNAME) fehlt");
        QTest::newRow("trigger") << TSchema::DropTriggerDdl(kind, *zahlung, fest)
                                 << QStringLiteral("Trigger ZAHLUNG_FEST_LOESCHEN auf ZAHLUNG fehlt");
        QTest::newRow("older trigger")
            << TSchema::DropTriggerDdl(kind, *rechnung, older)
                   + TSchema::TriggerDdl(kind, *rechnung, older)
            << QStringLiteral("Trigger RECHNUNG_FEST_LOESCHEN auf RECHNUNG ist veraltet");
        QTest::newRow("view") << QStringList {QStringLiteral("drop view V_PLAN")}
                              << QStringLiteral("Sicht V_PLAN fehlt");
        QTest::newRow("dictionary rows")
            << QStringList {QStringLiteral("delete from DD where DD_TBLNAME = 'WAEHRUNG' and "
                                           "DD_FIELDNAME = 'WR_ANZEIGE'")}
            << QStringLiteral("Wörterbuchzeilen für WAEHRUNG fehlen: WR_ANZEIGE");
    }

    void startNamesWhatTheDatabaseLacks()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, named);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec(statements);
        TDM dm(db.DataDir());
        dm.OnMissingCompanyRow = [] { return true; };
        QVERIFY(!dm.DMCreate());
        QCOMPARE(env.Msgs().Requests().size(), 1);
        const QString text = env.Msgs().Texts().first();
        QVERIFY2(text.contains(named), qPrintable(text));
        QVERIFY(!DDBasic);
    }

    void programNamesTheDifferenceAndTheCommand()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("alter table WAEHRUNG drop column WR_ANZEIGE")});
        TDM dm(db.DataDir());
        dm.OnMissingCompanyRow = [] { return true; };
        QVERIFY(!dm.DMCreate());
        QCOMPARE(env.Msgs().Requests().size(), 1);
        const QString text = env.Msgs().Texts().first();
        QVERIFY2(text.contains(QStringLiteral("Spalte WAEHRUNG.WR_ANZEIGE fehlt")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\"gastrion-admin upgrade\"")), qPrintable(text));
        QCOMPARE(env.Msgs().Requests().first().DlgType, mtError);
        QVERIFY(!DDBasic);
    }

    void adminChecksAndUpgrades()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("drop table LAENDER"),
                 QStringLiteral("alter table WAEHRUNG drop column WR_ANZEIGE")});

        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("Tabelle LAENDER fehlt")),
                 qPrintable(check.out));
        QVERIFY2(check.out.contains(QStringLiteral("Spalte WAEHRUNG.WR_ANZEIGE fehlt")),
                 qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        // What it added, not what was missing.
        QVERIFY2(upgrade.out.contains(QStringLiteral("Ergänzt: Tabelle LAENDER\n")),
                 qPrintable(upgrade.out));
        QVERIFY2(upgrade.out.contains(QStringLiteral("Ergänzt: Spalte WAEHRUNG.WR_ANZEIGE\n")),
                 qPrintable(upgrade.out));
        QVERIFY2(!upgrade.out.contains(QStringLiteral("fehlt")), qPrintable(upgrade.out));

        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun again = RunAdmin({QStringLiteral("upgrade")});
        QCOMPARE(again.exitCode, 0);
        QVERIFY(again.out.contains(QStringLiteral("Es fehlte nichts.")));
    }

    // Databases of older builds lack the indexes of the cancellation check, of the open
    // invoices and of the channel's ids compared without blanks: the check names them, the
    // upgrade adds them (the open invoices' one beside the plain one by date, on the same column)
    // and then finds them as each database reports them.
    void adminAddsTheInvoiceIndexes()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const QString storno = SchemaIndexName(QStringLiteral("RECHNUNG"),
                                               QStringLiteral("R_STORNOVON"), true);
        const QString open = SchemaIndexName(QStringLiteral("RECHNUNG"), QStringLiteral("R_DATUM"),
                                             true);
        const QString ids = SchemaIndexName(QStringLiteral("HSHOTELRESERVATIONID"),
                                            QStringLiteral("trimmed(HSHR_RESIDVALUE)"));
        QVERIFY(!storno.isEmpty() && !open.isEmpty() && !ids.isEmpty());
        db.Exec({QStringLiteral("drop index %1").arg(storno),
                 QStringLiteral("drop index %1").arg(open),
                 QStringLiteral("drop index %1").arg(ids)});
        const QStringList indexes {
            QStringLiteral("Index auf RECHNUNG (R_STORNOVON) für R_STORNOVON > 0"),
            QStringLiteral("Index auf RECHNUNG (R_DATUM) für R_SALDO <= -0.005 OR R_SALDO >= "
                           "0.005"),
            QStringLiteral("Index auf HSHOTELRESERVATIONID (trimmed(HSHR_RESIDVALUE))")};
        QStringList missing;
        for (const QString &index : indexes)
            missing << index + QStringLiteral(" fehlt");

        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        for (const QString &line : missing)
            QVERIFY2(check.out.contains(line), qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        for (const QString &index : indexes)
            QVERIFY2(upgrade.out.contains(QStringLiteral("Ergänzt: ") + index + u'\n'),
                     qPrintable(upgrade.out));
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));
    }

    // The channel's ids were indexed by the value alone, then by trim of it; the lookups now
    // compare it without any white space and regardless of case. The check names the missing
    // index and each earlier one (found by what it is on, whatever its name) as a difference;
    // the upgrade drops the earlier ones and adds the new one beside the plain ones, and a
    // second upgrade finds nothing to do. A new database holds the new one as its second index.
    // Only what the program's own table files once declared is dropped: a hotel's own indexes
    // on the same columns stay, and neither check nor upgrade names them.
    void adminReplacesTheEarlierIndexesOfTheChannelsIds_data()
    {
        QTest::addColumn<QStringList>("earlier"); // the index statements of an earlier schema
        QTest::addColumn<QStringList>("superseded"); // their terms as the check names them
        QTest::addColumn<QStringList>("hand"); // a hotel's own indexes, kept
        const QString drop = QStringLiteral("drop index %1");
        const QString create = QStringLiteral("create index %1 on HSHOTELRESERVATIONID (%2)");
        const QString ids = SchemaIndexName(QStringLiteral("HSHOTELRESERVATIONID"),
                                            QStringLiteral("trimmed(HSHR_RESIDVALUE)"));
        const QString portal
            = SchemaIndexName(QStringLiteral("BUCH"), QStringLiteral("trimmed(BUCH_PORTALID)"));
        const QString second = QStringLiteral("IX_HSHOTELRESERVATIONID_2");
        const QString third = QStringLiteral("IX_HSHOTELRESERVATIONID_3");
        const QStringList hand {
            QStringLiteral("create index HOTEL_PORTAL on BUCH (BUCH_PORTALID)"),
            QStringLiteral("create index HOTEL_PORTALNAME on BUCH (BUCH_PORTALID, BUCH_PORTAL)"),
            QStringLiteral("create index HOTEL_PORTALSUB on BUCH (substr(BUCH_PORTALID, 1, 4))")};
        // The trimmed expression of an earlier build over fewer characters.
        const QString fewer = TestOnPostgres()
            ? QStringLiteral("(btrim((%1)::text, ' \t')::citext)")
            : QStringLiteral("trim(%1, ' \t') COLLATE UNOCASE");
        QTest::newRow("new database") << QStringList() << QStringList() << QStringList();
        QTest::newRow("new database, the hotel's own indexes")
            << QStringList() << QStringList() << hand;
        // An index of another column, or a unique one, is no earlier form: it stays.
        QTest::newRow("value alone")
            << QStringList {drop.arg(ids), drop.arg(portal),
                            create.arg(second, QStringLiteral("HSHR_RESIDVALUE")),
                            create.arg(QStringLiteral("IX_BY_HAND"),
                                       QStringLiteral("HSHR_RESIDSOURCECONTEXT")),
                            QStringLiteral("create unique index IX_UNIQUE_BY_HAND on "
                                           "HSHOTELRESERVATIONID (HSHR_GUID, HSHR_RESIDVALUE)")}
            << QStringList {second + QStringLiteral(" auf HSHOTELRESERVATIONID (HSHR_RESIDVALUE)")}
            << hand;
        QTest::newRow("trim of the value")
            << QStringList {drop.arg(ids), drop.arg(portal),
                            create.arg(second, QStringLiteral("trim(HSHR_RESIDVALUE)"))}
            << QStringList {second
                            + QStringLiteral(" auf HSHOTELRESERVATIONID (TRIM(HSHR_RESIDVALUE))")}
            << hand;
        QTest::newRow("trim added beside the value alone")
            << QStringList {drop.arg(ids), drop.arg(portal),
                            create.arg(second, QStringLiteral("HSHR_RESIDVALUE")),
                            create.arg(third, QStringLiteral("trim(HSHR_RESIDVALUE)"))}
            << QStringList {second + QStringLiteral(" auf HSHOTELRESERVATIONID (HSHR_RESIDVALUE)"),
                            third
                                + QStringLiteral(
                                    " auf HSHOTELRESERVATIONID (TRIM(HSHR_RESIDVALUE))")}
            << QStringList();
        QTest::newRow("trimmed over another set")
            << QStringList {drop.arg(ids), drop.arg(portal),
                            create.arg(second, fewer.arg(QStringLiteral("HSHR_RESIDVALUE"))),
                            QStringLiteral("create index HOTEL_FEWER on BUCH (%1)")
                                .arg(fewer.arg(QStringLiteral("BUCH_PORTALID")))}
            << QStringList {second
                                + QStringLiteral(
                                    " auf HSHOTELRESERVATIONID (TRIMMED(HSHR_RESIDVALUE,…))"),
                            QStringLiteral("HOTEL_FEWER auf BUCH (TRIMMED(BUCH_PORTALID,…))")}
            << hand;
    }
    void adminReplacesTheEarlierIndexesOfTheChannelsIds()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QStringList, superseded);
        QFETCH(QStringList, hand);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        QCOMPARE(SchemaIndexName(QStringLiteral("HSHOTELRESERVATIONID"),
                                 QStringLiteral("trimmed(HSHR_RESIDVALUE)")),
                 QStringLiteral("IX_HSHOTELRESERVATIONID_2"));
        db.Exec(earlier + hand);
        const QStringList missing = earlier.isEmpty()
            ? QStringList()
            : QStringList {
                QStringLiteral("Index auf HSHOTELRESERVATIONID (trimmed(HSHR_RESIDVALUE))"),
                QStringLiteral("Index auf BUCH (trimmed(BUCH_PORTALID))")};

        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, earlier.isEmpty() ? 0 : 1);
        for (const QString &index : missing)
            QVERIFY2(check.out.contains(index + QStringLiteral(" fehlt\n")), qPrintable(check.out));
        for (const QString &index : superseded)
            QVERIFY2(check.out.contains(QStringLiteral("Index ") + index
                                        + QStringLiteral(" ist überholt\n")),
                     qPrintable(check.out));
        QCOMPARE(int(check.out.count(QStringLiteral(" ist überholt"))), int(superseded.size()));
        QVERIFY2(!check.out.contains(QStringLiteral("HOTEL_PORTAL")), qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        for (const QString &index : missing)
            QVERIFY2(upgrade.out.contains(QStringLiteral("Ergänzt: ") + index + u'\n'),
                     qPrintable(upgrade.out));
        for (const QString &index : superseded)
            QVERIFY2(upgrade.out.contains(QStringLiteral("Entfernt: Index ") + index + u'\n'),
                     qPrintable(upgrade.out));
        QCOMPARE(int(upgrade.out.count(QStringLiteral("Entfernt: "))), int(superseded.size()));
        QVERIFY2(!upgrade.out.contains(QStringLiteral("HOTEL_PORTAL")), qPrintable(upgrade.out));
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        upgrade = RunAdmin({QStringLiteral("upgrade")});
        QCOMPARE(upgrade.exitCode, 0);
        QVERIFY2(upgrade.out.contains(QStringLiteral("Es fehlte nichts.")),
                 qPrintable(upgrade.out));

        // One index of the value is left: the new one, as the database reports it.
        TDbCatalogue cat;
        {
            const QSqlDatabase cn = db.OpenConnection(QStringLiteral("ids"));
            cat = TDbCatalogue::Read(cn, false);
        }
        CloseDatabase(QStringLiteral("ids"));
        QStringList onValue;
        for (const TDbCatalogue::Index &ix :
             cat.Tables.value(QStringLiteral("HSHOTELRESERVATIONID")).Indexes)
            if (ix.Columns.join(u',').contains(QStringLiteral("HSHR_RESIDVALUE")))
                onValue << TSchema::IndexTermKey(ix.Columns.join(u','));
        onValue.removeAll(QStringLiteral("HSHR_GUID,HSHR_RESIDVALUE"));
        QCOMPARE(onValue, QStringList {QStringLiteral("TRIMMED(HSHR_RESIDVALUE)")});
        if (QByteArray(QTest::currentDataTag()) == "value alone")
            QVERIFY(cat.HasIndexName(QStringLiteral("IX_BY_HAND"))
                    && cat.HasIndexName(QStringLiteral("IX_UNIQUE_BY_HAND")));

        // The portal id's indexes: the table file's and the hotel's own (by name), nothing
        // else.
        QStringList onPortalId;
        for (const TDbCatalogue::Index &ix : cat.Tables.value(QStringLiteral("BUCH")).Indexes)
            if (ix.Columns.join(u',').contains(QStringLiteral("BUCH_PORTALID")))
                onPortalId << (ix.Name.startsWith(QStringLiteral("HOTEL_"))
                                   ? ix.Name
                                   : TSchema::IndexTermKey(ix.Columns.join(u',')));
        onPortalId.sort();
        QStringList expected {QStringLiteral("TRIMMED(BUCH_PORTALID)")};
        if (!hand.isEmpty())
            expected << QStringLiteral("HOTEL_PORTAL") << QStringLiteral("HOTEL_PORTALNAME")
                     << QStringLiteral("HOTEL_PORTALSUB");
        expected.sort();
        QCOMPARE(onPortalId, expected);
    }

    // Earlier builds ordered SQLite's text indexes by a case rule in which "İ" was no capital
    // "i": with rows holding it, those indexes are out of the present rule's order. The check
    // names that; the upgrade rebuilds them once and records it, after which the database
    // passes SQLite's integrity check and every lookup through an index finds the rows, "İ"
    // and "i" alike (on PostgreSQL, whose order never changed, they do all along).
    void adminRebuildsTheIndexesOrderedByTheEarlierCaseRule()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        QStringList rows;
        const QStringList names {QStringLiteral("İSTANBUL"), QStringLiteral("ızmir"),
                                 QStringLiteral("İa"),       QStringLiteral("Ib"),
                                 QStringLiteral("ic"),       QStringLiteral("İd"),
                                 QStringLiteral("ja"),       QStringLiteral("hz")};
        for (qsizetype i = 0; i < names.size(); ++i) {
            rows << QStringLiteral("insert into DBParam (DBP_NAME, DBP_STRINGVALUE) values "
                                   "('%1', '%2')")
                        .arg(names[i])
                        .arg(i);
            rows << QStringLiteral("insert into BUCH (BUCH_NR, BUCH_ID, BUCH_KNDNR, BUCH_PORTAL, "
                                   "BUCH_PORTALID) values (%1, %1, 1, 'Web', ' BK-%2 ')")
                        .arg(i + 1)
                        .arg(names[i]);
            rows << QStringLiteral("insert into HSHOTELRESERVATIONID (HSHR_GUID, HSHR_RESIDTYPE, "
                                   "HSHR_RESIDVALUE) values ('%1', 34, 'X-%2')")
                        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), names[i]);
        }
        WriteByTheEarlierCaseRule(db, rows);
        const QString outdated = QStringLiteral("Die Indexe der Textspalten sind nach der "
                                                "früheren Groß- und Kleinschreibung geordnet");
        if (!TestOnPostgres())
            QVERIFY(IntegrityCheck(db) != QStringList {QStringLiteral("ok")});

        TRun check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == (TestOnPostgres() ? 0 : 1), qPrintable(check.out));
        QCOMPARE(check.out.contains(outdated), !TestOnPostgres());
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        QCOMPARE(upgrade.out.contains(QStringLiteral("Erneuert: Indexe der Textspalten nach der "
                                                     "Groß- und Kleinschreibung")),
                 !TestOnPostgres());
        if (!TestOnPostgres())
            QCOMPARE(IntegrityCheck(db), QStringList {QStringLiteral("ok")});
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.out.contains(QStringLiteral("Es fehlte nichts.")),
                 qPrintable(upgrade.out));

        // Each row found through each index by its lower case, through the key by its name too.
        const QString conn = QStringLiteral("lookups");
        {
            const QSqlDatabase cn = db.OpenConnection(conn);
            const TDbKind kind = DbKindOf(cn);
            QSqlQuery q(cn);
            SqlPrepare(q,
                       QStringLiteral("select (select count(*) from DBParam where DBP_NAME = :A), "
                                      "(select count(*) from DBParam where DBP_NAME = :N), "
                                      "(select count(*) from BUCH where %1 = :P), "
                                      "(select count(*) from HSHOTELRESERVATIONID where %2 = :X)")
                           .arg(TSchema::TrimmedSql(kind, QStringLiteral("BUCH_PORTALID")),
                                TSchema::TrimmedSql(kind, QStringLiteral("HSHR_RESIDVALUE"))));
            for (const QString &name : names) {
                const QString lower = UnicodeLower(name);
                q.bindValue(QStringLiteral(":A"), lower);
                q.bindValue(QStringLiteral(":N"), name);
                q.bindValue(QStringLiteral(":P"), QStringLiteral("bk-") + lower);
                q.bindValue(QStringLiteral(":X"), QStringLiteral("x-") + lower);
                SqlExec(q);
                QVERIFY(q.next());
                for (int i = 0; i < 4; ++i)
                    QVERIFY2(q.value(i).toInt() == 1, qPrintable(name + u' ' + QString::number(i)));
            }
            // The lookups read through the indexes, not past them.
            if (kind == TDbKind::Sqlite)
                QVERIFY(Rows(cn,
                             QStringLiteral("explain query plan select 1 from DBParam where "
                                            "DBP_NAME = 'ia'"))
                            .join(u' ')
                            .contains(QStringLiteral("INDEX")));
        }
        CloseDatabase(conn);
    }

    // Rows that the present case rule makes equal in a unique key ("İ-1" and "i-1" under
    // DBParam's name): the upgrade names them and stops; nothing is changed, also not what else
    // it had to add. The check names them beforehand and promises no upgrade until one of them
    // is changed; then the upgrade adds what it promises. Only SQLite could hold them.
    void adminUpgradeStopsWhereTheCaseRuleMakesKeysEqual()
    {
        if (TestOnPostgres())
            QSKIP("PostgreSQL never held both");
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const QString portal
            = SchemaIndexName(QStringLiteral("BUCH"), QStringLiteral("trimmed(BUCH_PORTALID)"));
        WriteByTheEarlierCaseRule(db,
                                  {QStringLiteral("insert into DBParam (DBP_NAME) values ('İ-1')"),
                                   QStringLiteral("insert into DBParam (DBP_NAME) values ('i-1')"),
                                   QStringLiteral("insert into DBParam (DBP_NAME) values ('İ-2')"),
                                   QStringLiteral("drop index %1").arg(portal)});
        const auto namesBoth = [](const QString &said) {
            return said.contains(QStringLiteral("DBPARAM (DBP_NAME): 'İ-1' und 'i-1'"))
                || said.contains(QStringLiteral("DBPARAM (DBP_NAME): 'i-1' und 'İ-1'"));
        };
        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(namesBoth(check.out) && !check.out.contains(QStringLiteral("İ-2"))
                     && check.out.contains(QStringLiteral(
                         "Seit İ als großes i gilt, sind gespeicherte Zeilen in einem "
                         "eindeutigen Schlüssel gleich:\n"))
                     && check.out.contains(QStringLiteral(
                         "Bitte ändern Sie je eine davon; bis dahin ändert \"gastrion-admin "
                         "upgrade\" nichts an der Datenbank."))
                     && !check.out.contains(QStringLiteral("ergänzt, was fehlt")),
                 qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QCOMPARE(upgrade.exitCode, 1);
        QVERIFY2(namesBoth(upgrade.err), qPrintable(upgrade.err));
        QVERIFY2(!upgrade.err.contains(QStringLiteral("İ-2")), qPrintable(upgrade.err));
        QVERIFY2(upgrade.err.contains(QStringLiteral("Es wurde nichts geändert.")),
                 qPrintable(upgrade.err));
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(
            check.out.contains(QStringLiteral("Index auf BUCH (trimmed(BUCH_PORTALID)) fehlt"))
                && check.out.contains(QStringLiteral("Die Indexe der Textspalten sind nach "
                                                     "der früheren Groß- und Kleinschreibung")),
            qPrintable(check.out));

        // One of them changed, as the check asks: promised and done.
        WriteByTheEarlierCaseRule(db,
                                  {QStringLiteral("update DBParam set DBP_NAME = 'i-3' "
                                                  "where hex(DBP_NAME) = hex('i-1')")});
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.out.contains(QStringLiteral(
                     "2 Unterschied(e); \"gastrion-admin upgrade\" ergänzt, was fehlt."))
                     && !check.out.contains(QStringLiteral("Seit İ")),
                 qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.out + upgrade.err));
        QVERIFY2(upgrade.out.contains(QStringLiteral("Erneuert: Indexe der Textspalten"))
                     && upgrade.out.contains(
                         QStringLiteral("Ergänzt: Index auf BUCH (trimmed(BUCH_PORTALID))")),
                 qPrintable(upgrade.out));
        QCOMPARE(RunAdmin({QStringLiteral("check")}).exitCode, 0);
    }

    // Older builds confirmed an offered option without taking the offer mark away: the check
    // names each such firm reservation, the upgrade takes the mark from them and from nothing
    // else.
    void adminClearsTheOfferMarkOfFirmReservations()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const QString res = QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_TYP, "
                                           "RES_STATUS) values (%1, %2, %3, %4)");
        db.Exec({res.arg(1).arg(7).arg(0).arg(6), res.arg(2).arg(7).arg(1).arg(6),
                 res.arg(3).arg(8).arg(0).arg(5), res.arg(4).arg(9).arg(0).arg(6)});

        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        for (const char *line : {"Feste Reservierung mit Angebotskennzeichen: Buchung 7, "
                                 "Reservierung 1",
                                 "Feste Reservierung mit Angebotskennzeichen: Buchung 9, "
                                 "Reservierung 4"})
            QVERIFY2(check.out.contains(QString::fromUtf8(line)), qPrintable(check.out));
        QVERIFY2(!check.out.contains(QStringLiteral("Reservierung 2")), qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        QVERIFY2(upgrade.out.contains(
                     QStringLiteral("Angebotskennzeichen fester Reservierungen entfernt: 2")),
                 qPrintable(upgrade.out));
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));

        const QSqlDatabase after = db.OpenConnection(QStringLiteral("marks"));
        QCOMPARE(Rows(after, QStringLiteral("select RES_NR, RES_TYP, RES_STATUS from RES "
                                            "order by RES_NR")),
                 (QStringList {QStringLiteral("1|0|0"), QStringLiteral("2|1|6"),
                               QStringLiteral("3|0|5"), QStringLiteral("4|0|0")}));
        CloseDatabase(QStringLiteral("marks"));
    }

    // Balances an older build kept with the drift of its sums (2.999999999999999): the upgrade
    // sets each invoice's balance from its stored gross and payments in whole cents, as a save
    // does, printed invoices included; a right balance stays untouched.
    void adminSetsBalancesFromGrossAndPayments()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const QString rech = QStringLiteral("insert into RECHNUNG (R_NR, R_FEST, R_SUMME_BRUTTO, "
                                            "R_SALDO) values (%1, %2, %3, %4)");
        const QString zahl = QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_RNR, Z_BETRAG) "
                                            "values ('{00000000-0000-0000-0000-00000000000%1}', "
                                            "0, %2, %3)");
        db.Exec({rech.arg(1).arg(0).arg(QStringLiteral("10")).arg(
                     QStringLiteral("2.999999999999999")),
                 zahl.arg(1).arg(1).arg(QStringLiteral("4.1")),
                 zahl.arg(2).arg(1).arg(QStringLiteral("2.9")),
                 rech.arg(2).arg(0).arg(QStringLiteral("50")).arg(QStringLiteral("0")),
                 rech.arg(3).arg(1).arg(QStringLiteral("20.1")).arg(QStringLiteral("0.0000000001")),
                 zahl.arg(3).arg(3).arg(QStringLiteral("20.1")),
                 rech.arg(4).arg(1).arg(QStringLiteral("30")).arg(QStringLiteral("20")),
                 zahl.arg(4).arg(4).arg(QStringLiteral("10")),
                 rech.arg(5).arg(0).arg(QStringLiteral("0.3")).arg(
                     QStringLiteral("0.30000000000000004")),
                 zahl.arg(5).arg(-1).arg(QStringLiteral("99"))});

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err + upgrade.out));
        QVERIFY2(upgrade.out.contains(
                     QStringLiteral("Rechnungssalden in ganzen Cent neu gesetzt: 4")),
                 qPrintable(upgrade.out));

        const QSqlDatabase after = db.OpenConnection(QStringLiteral("salden"));
        QSqlQuery q
            = SqlRun(after, QStringLiteral("select R_NR, R_SALDO from RECHNUNG order by R_NR"));
        QList<std::pair<int, double>> salden;
        while (q.next())
            salden.append({q.value(0).toInt(), q.value(1).toDouble()});
        CloseDatabase(QStringLiteral("salden"));
        // Compared exactly: a balance is a whole number of cents, as a save stores it.
        const QList<std::pair<int, double>> expected {{1, 3.0}, {2, 50.0}, {3, 0.0}, {4, 20.0},
                                                      {5, 0.3}};
        QCOMPARE(salden, expected);

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun again = RunAdmin({QStringLiteral("upgrade")});
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.out.contains(QStringLiteral("Es fehlte nichts.")), qPrintable(again.out));
    }

    // The check names every row the upgrade will change (and says so in its exit code); the
    // upgrade then changes exactly those, and the check afterwards finds nothing.
    void adminCheckNamesTheRowsTheUpgradeChanges()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (4, 2)"),
                 QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_ID, RES_TYP, "
                                "RES_STATUS) values (11, 4, NULL, 0, 6)"),
                 QStringLiteral("insert into RECHNUNG (R_NR, R_FEST, R_SUMME_BRUTTO, R_SALDO) "
                                "values (1, 1, 10, 2.999999999999999)"),
                 QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_RNR, Z_BETRAG) values "
                                "('{00000000-0000-0000-0000-000000000001}', 0, 1, 7)")});

        const TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        for (const char *line :
             {"Fehlende Onvara-Kennungen: 2",
              "Feste Reservierung mit Angebotskennzeichen: Buchung 4, Reservierung 11",
              "Feste Reservierungen mit Angebotskennzeichen: 1",
              "Rechnungssalden, die nicht in ganzen Cent aus Bruttosumme und Zahlungen stehen: 1",
              "4 gespeicherte Zeile(n) zu berichtigen; \"gastrion-admin upgrade\""})
            QVERIFY2(check.out.contains(QString::fromUtf8(line)), qPrintable(check.out));
        QVERIFY2(!check.out.contains(QStringLiteral("entspricht")), qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        for (const char *line : {"Onvara-Kennungen ergänzt: 2",
                                 "Angebotskennzeichen fester Reservierungen entfernt: 1",
                                 "Rechnungssalden in ganzen Cent neu gesetzt: 1"})
            QVERIFY2(upgrade.out.contains(QString::fromUtf8(line)), qPrintable(upgrade.out));

        const TRun after = RunAdmin({QStringLiteral("check")});
        QVERIFY2(after.exitCode == 0, qPrintable(after.out));
        QVERIFY2(after.out.contains(QStringLiteral("entspricht")), qPrintable(after.out));
    }

    // A database of the previous release, without the mark of applied channel cancellations:
    // the check counts every stored cancellation (the upgrade adds the mark unset), says
    // nothing of its own failure, and the upgrade marks as many.
    void adminCheckCountsRowsOfAColumnTheUpgradeAdds()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const QString hs
            = QStringLiteral("insert into HSRESERVATION (HSRES_UNIQUEID, "
                             "HSRES_RESSTATUS, HSRES_QSAPPLIED) values ('%1', %2, %3)");
        db.Exec({hs.arg(QStringLiteral("R-1")).arg(3).arg(0),
                 hs.arg(QStringLiteral("R-2")).arg(3).arg(1),
                 hs.arg(QStringLiteral("R-3")).arg(1).arg(0),
                 QStringLiteral("alter table HSRESERVATION drop column HSRES_QSAPPLIED")});

        const TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        for (const char *line : {"Spalte HSRESERVATION.HSRES_QSAPPLIED fehlt",
                                 "Channel-Stornierungen, die nicht als ausgeführt markiert sind: 2",
                                 "2 gespeicherte Zeile(n) zu berichtigen"})
            QVERIFY2(check.out.contains(QString::fromUtf8(line)), qPrintable(check.out));
        QVERIFY2(!check.out.contains(QStringLiteral("nicht geprüft")), qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        QVERIFY2(upgrade.out.contains(
                     QStringLiteral("Channel-Stornierungen als ausgeführt markiert: 2")),
                 qPrintable(upgrade.out));
        const TRun after = RunAdmin({QStringLiteral("check")});
        QVERIFY2(after.exitCode == 0, qPrintable(after.out));
    }

    // A view that an older build defined otherwise (V_PLAN without the guests' order columns)
    // is listed by the check and replaced by the upgrade; the program reads the new columns.
    void adminReplacesAnOutdatedView()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        QString older = BuiltInSchema().View(QStringLiteral("V_PLAN"))->Sql;
        older.remove(QRegularExpression(QStringLiteral("BG\\.BG_VON, BG\\.BG_RESNR, BG\\.BG_KNDNR,")));
        QVERIFY(!older.contains(QStringLiteral("BG_KNDNR,")));
        db.Exec({QStringLiteral("drop view V_PLAN"),
                 QStringLiteral("create view V_PLAN as\n") + older});
        const QSqlDatabase conn = db.OpenConnection(QStringLiteral("outdated"));
        QCOMPARE(Texts(CompareSchema(conn, BuiltInSchema())),
                 QStringList {QStringLiteral("Sicht V_PLAN ist veraltet")});
        CloseDatabase(QStringLiteral("outdated"));

        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("Sicht V_PLAN ist veraltet")),
                 qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        QVERIFY2(upgrade.out.contains(QStringLiteral("Erneuert: Sicht V_PLAN\n")),
                 qPrintable(upgrade.out));
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));

        const QSqlDatabase after = db.OpenConnection(QStringLiteral("replaced"));
        QCOMPARE(Rows(after, QStringLiteral("select count(BG_KNDNR) from V_PLAN")),
                 QStringList {QStringLiteral("0")});
        CloseDatabase(QStringLiteral("replaced"));
    }

    // A trigger that an older build defined otherwise is listed by the check and replaced by
    // the upgrade, which then holds the rule as defined.
    void adminReplacesAnOutdatedTrigger()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const TDbKind kind = TestOnPostgres() ? TDbKind::Postgres : TDbKind::Sqlite;
        const TTableDef *t = BuiltInSchema().Table(QStringLiteral("RECHNUNG"));
        QVERIFY(t);
        TTriggerDef older;
        for (const TTriggerDef &tr : t->Triggers)
            if (tr.Name == u"RECHNUNG_FEST_LOESCHEN")
                older = tr;
        QVERIFY(!older.Name.isEmpty());
        older.Message = QStringLiteral("Nein");
        db.Exec(TSchema::DropTriggerDdl(kind, *t, older) + TSchema::TriggerDdl(kind, *t, older));
        const QSqlDatabase conn = db.OpenConnection(QStringLiteral("outdated"));
        QCOMPARE(Texts(CompareSchema(conn, BuiltInSchema())),
                 QStringList {QStringLiteral("Trigger RECHNUNG_FEST_LOESCHEN auf RECHNUNG ist veraltet")});
        CloseDatabase(QStringLiteral("outdated"));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        QVERIFY2(upgrade.out.contains(
                     QStringLiteral("Erneuert: Trigger RECHNUNG_FEST_LOESCHEN auf RECHNUNG\n")),
                 qPrintable(upgrade.out));
        const TRun check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));

        const QSqlDatabase after = db.OpenConnection(QStringLiteral("renewed"));
        SqlRun(after, QStringLiteral("insert into RECHNUNG (R_NR, R_FEST) values (5, 1)"));
        try {
            SqlRun(after, QStringLiteral("delete from RECHNUNG where R_NR = 5"));
            QFAIL("a printed invoice was deleted");
        } catch (const EDatabaseError &e) {
            QVERIFY2(ExceptionDetails(e).contains(QStringLiteral("kann nicht gelöscht werden"))
                         || QString::fromUtf8(e.what()).contains(
                             QStringLiteral("kann nicht gelöscht werden")),
                     e.what());
        }
        CloseDatabase(QStringLiteral("renewed"));
    }

    void viewColumnsFollowTheSelectList()
    {
        const TViewDef view {QStringLiteral("V"),
                             QStringLiteral("SELECT A.X, (SELECT count(*) FROM T WHERE T.A = "
                                            "A.X) AS N, f(A.Y, A.Z) as \"w\", A.FROMAGE\nFROM A"),
                             QString()};
        QCOMPARE(TSchema::ViewColumns(view),
                 QStringList({QStringLiteral("X"), QStringLiteral("N"), QStringLiteral("W"),
                              QStringLiteral("FROMAGE")}));
        QVERIFY(TSchema::ViewColumns(*BuiltInSchema().View(QStringLiteral("V_PLAN")))
                    .contains(QStringLiteral("BG_KNDNR")));
    }

    void adminUpgradeOfAnUnreachableServer()
    {
        if (!TestOnPostgres())
            QSKIP("server settings only");
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        TIniFile ini(QDir(db.DataDir()).filePath(QStringLiteral("gastrion.ini")));
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"),
                        QStringLiteral("127.0.0.1:1"));
        QVERIFY(ini.Save());
        const TRun r = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains(QStringLiteral("Der Datenbankserver \"127.0.0.1:1\" ist nicht "
                                               "erreichbar")),
                 qPrintable(r.err));
    }
};

QTEST_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
