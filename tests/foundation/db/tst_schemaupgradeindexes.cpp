/*
 * Runs the administration program's "check" and "upgrade" against a database that a test has
 * damaged on purpose, and judges them by exit code and German output. A test sets up its own
 * environment and database, takes something away or writes rows by the earlier case rule, and
 * expects the check to name exactly that. Before an upgrade of a reachable database it closes the
 * kept connection and waits for the count of open ones to reach 0. The upgrade must then report
 * what it did, and a check after it must exit with 0. Where an upgrade has to refuse, the tests
 * look for its reason on the error output instead.
 */
#include "foundation/db/schemaupgradefixtures.h"

#include <QTest>

GASTRION_DB_TEST

// The administration program checks and upgrades databases that lack indexes or hold earlier
// forms of them.
class TestSchemaUpgradeIndexes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before the first test, so a skip here leaves out the whole class and
    // the tests below need no such question of their own.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The plain round: one table and one column are missing, the check reports both with exit code
    // 1, the upgrade adds both, and a second upgrade has nothing left to do.
    void adminChecksAndUpgrades()
    {
        // Declared before the database and so destroyed after it: the database's cleanup still
        // runs inside the environment.
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        // One difference of each kind, a whole table and a single column, since the program words
        // the two differently.
        db.Exec({QStringLiteral("drop table LAENDER"),
                 QStringLiteral("alter table WAEHRUNG drop column WR_ANZEIGE")});

        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("Tabelle LAENDER fehlt")),
                 qPrintable(check.out));
        QVERIFY2(check.out.contains(QStringLiteral("Spalte WAEHRUNG.WR_ANZEIGE fehlt")),
                 qPrintable(check.out));

        // This order recurs before the upgrades below: first give up the test's own kept
        // connection, then wait until none is open. Waiting first would count that connection too.
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        // What it added, not what was missing.
        QVERIFY2(upgrade.out.contains(QStringLiteral("Ergänzt: Tabelle LAENDER\n")),
                 qPrintable(upgrade.out));
        // The line break belongs to the expected text: it ties the match to the end of the line,
        // so a report with anything more after the column's name does not pass.
        QVERIFY2(upgrade.out.contains(QStringLiteral("Ergänzt: Spalte WAEHRUNG.WR_ANZEIGE\n")),
                 qPrintable(upgrade.out));
        // This also rules out "Es fehlte nichts.", which contains "fehlt": an upgrade that added
        // something must not claim that nothing was missing.
        QVERIFY2(!upgrade.out.contains(QStringLiteral("fehlt")), qPrintable(upgrade.out));

        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        // A second upgrade shows that the first one left nothing it would add again; it must
        // succeed and say so, not fail on objects that already exist.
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
        // The names come from the schema, not from literals here, so the test goes on dropping the
        // right indexes if their naming changes. R_DATUM carries two indexes, so the column alone
        // would not tell which one is meant.
        const QString storno = SchemaIndexName(QStringLiteral("RECHNUNG"),
                                               QStringLiteral("R_STORNOVON"), true);
        const QString open = SchemaIndexName(QStringLiteral("RECHNUNG"), QStringLiteral("R_DATUM"),
                                             true);
        const QString ids = SchemaIndexName(QStringLiteral("HSHOTELRESERVATIONID"),
                                            QStringLiteral("trimmed(HSHR_RESIDVALUE)"));
        // An empty name would turn the statements below into a bare "drop index"; stopping here
        // shows the lookup as the cause, not an SQL error.
        QVERIFY(!storno.isEmpty() && !open.isEmpty() && !ids.isEmpty());
        db.Exec({QStringLiteral("drop index %1").arg(storno),
                 QStringLiteral("drop index %1").arg(open),
                 QStringLiteral("drop index %1").arg(ids)});
        // One description serves both outputs: the check puts " fehlt" after it, the upgrade
        // "Ergänzt: " before it. The condition on R_SALDO leaves out balances nearer to zero than
        // half a cent: 0.004 is not in the index, 0.01 and -0.01 are.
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
        // The line break after the description matters for the index on R_DATUM: the match must
        // reach the end of its condition.
        for (const QString &index : indexes)
            QVERIFY2(upgrade.out.contains(QStringLiteral("Ergänzt: ") + index + u'\n'),
                     qPrintable(upgrade.out));
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));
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
        // With "İ" equal to "i" these sort as hz, İa, Ib, ic, İd, İSTANBUL, ja. An order that
        // keeps "İ" apart from "i" puts its entries elsewhere, so the stored index and the present
        // rule disagree in several places, not only at one end.
        const QStringList names {QStringLiteral("İSTANBUL"), QStringLiteral("ızmir"),
                                 QStringLiteral("İa"),       QStringLiteral("Ib"),
                                 QStringLiteral("ic"),       QStringLiteral("İd"),
                                 QStringLiteral("ja"),       QStringLiteral("hz")};
        // Each name goes into three tables, so that a plain text key and two indexes over trimmed
        // values all hold entries in the earlier order.
        for (qsizetype i = 0; i < names.size(); ++i) {
            rows << QStringLiteral("insert into DBParam (DBP_NAME, DBP_STRINGVALUE) values "
                                   "('%1', '%2')")
                        .arg(names[i])
                        .arg(i);
            // The blanks around the portal's id are deliberate: only a comparison of the trimmed
            // value finds ' BK-İa ' by 'bk-ia'. BUCH_NR runs from 1 to 8 and serves as BUCH_ID
            // too, as arg() fills both places of %1.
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
        // Proves that the setup did its work: if the indexes were in order already, the rebuild
        // below would have nothing to repair and the test would pass without testing it.
        if (!TestOnPostgres())
            QVERIFY(IntegrityCheck(db) != QStringList {QStringLiteral("ok")});

        TRun check = RunAdmin({QStringLiteral("check")});
        // On PostgreSQL the same rows are no difference at all, so the check must exit with 0
        // there and leave out the message.
        QVERIFY2(check.exitCode == (TestOnPostgres() ? 0 : 1), qPrintable(check.out));
        QCOMPARE(check.out.contains(outdated), !TestOnPostgres());
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        QCOMPARE(upgrade.out.contains(QStringLiteral("Erneuert: Indexe der Textspalten nach der "
                                                     "Groß- und Kleinschreibung")),
                 !TestOnPostgres());
        // The same question as before the upgrade, now with the opposite answer: the entries stand
        // in the order that the present rule expects.
        if (!TestOnPostgres())
            QCOMPARE(IntegrityCheck(db), QStringList {QStringLiteral("ok")});
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        // The rebuild must not repeat. This run depends on the first one having recorded it, since
        // the rows with "İ" are still there.
        upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.out.contains(QStringLiteral("Es fehlte nichts.")),
                 qPrintable(upgrade.out));

        // Each row found through each index by its lower case, through the key by its name too.
        const QString conn = QStringLiteral("lookups");
        {
            // The connection handle and the query live in this inner block only, so both are gone
            // before the connection is closed by its name.
            const QSqlDatabase cn = db.OpenConnection(conn);
            const TDbKind kind = DbKindOf(cn);
            QSqlQuery q(cn);
            // Four counts in one row: the name in lower case, the name as written, the portal's id
            // and the channel's id. The trimmed expressions come from TSchema for the kind of
            // database, because SQLite uses an index over an expression only if the query holds
            // the same expression.
            SqlPrepare(q,
                       QStringLiteral("select (select count(*) from DBParam where DBP_NAME = :A), "
                                      "(select count(*) from DBParam where DBP_NAME = :N), "
                                      "(select count(*) from BUCH where %1 = :P), "
                                      "(select count(*) from HSHOTELRESERVATIONID where %2 = :X)")
                           .arg(TSchema::TrimmedSql(kind, QStringLiteral("BUCH_PORTALID")),
                                TSchema::TrimmedSql(kind, QStringLiteral("HSHR_RESIDVALUE"))));
            for (const QString &name : names) {
                // For "İSTANBUL" the values bound are 'istanbul', 'İSTANBUL', 'bk-istanbul' and
                // 'x-istanbul'. The lower-case prefixes make the lookups depend on the case rule
                // for plain letters as well.
                const QString lower = UnicodeLower(name);
                q.bindValue(QStringLiteral(":A"), lower);
                q.bindValue(QStringLiteral(":N"), name);
                q.bindValue(QStringLiteral(":P"), QStringLiteral("bk-") + lower);
                q.bindValue(QStringLiteral(":X"), QStringLiteral("x-") + lower);
                SqlExec(q);
                QVERIFY(q.next());
                // Exactly 1 is asked for: 0 means that the index misses the row, more that two
                // names have become equal. The number in the message is the position of the count,
                // from 0 for the lower-case name to 3 for the channel's id.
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
        // An index that has nothing to do with the equal keys. It is dropped below to show that
        // the refused upgrade leaves other additions undone too.
        const QString portal
            = SchemaIndexName(QStringLiteral("BUCH"), QStringLiteral("trimmed(BUCH_PORTALID)"));
        // 'İ-2' has no counterpart 'i-2' and so must never be named: holding "İ" is not the
        // trouble, only being equal to another row is.
        WriteByTheEarlierCaseRule(db,
                                  {QStringLiteral("insert into DBParam (DBP_NAME) values ('İ-1')"),
                                   QStringLiteral("insert into DBParam (DBP_NAME) values ('i-1')"),
                                   QStringLiteral("insert into DBParam (DBP_NAME) values ('İ-2')"),
                                   QStringLiteral("drop index %1").arg(portal)});
        // Accepts the pair in either order, as the test does not lay down which row is named
        // first.
        const auto namesBoth = [](const QString &said) {
            return said.contains(QStringLiteral("DBPARAM (DBP_NAME): 'İ-1' und 'i-1'"))
                || said.contains(QStringLiteral("DBPARAM (DBP_NAME): 'i-1' und 'İ-1'"));
        };
        // While two keys are equal, the check must ask for a change of one of them and must not
        // end with its usual promise that the upgrade adds what is missing.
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
        // The refusal goes to the error output with exit code 1, names the same pair as the check
        // did and says that nothing was changed.
        TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QCOMPARE(upgrade.exitCode, 1);
        QVERIFY2(namesBoth(upgrade.err), qPrintable(upgrade.err));
        QVERIFY2(!upgrade.err.contains(QStringLiteral("İ-2")), qPrintable(upgrade.err));
        QVERIFY2(upgrade.err.contains(QStringLiteral("Es wurde nichts geändert.")),
                 qPrintable(upgrade.err));
        // Tests that claim from outside: the index on BUCH is still missing and the text indexes
        // are still in the earlier order.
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
        // The update chose its row by hex(), which compares bytes and so no case rule: 'i-1'
        // became 'i-3', and 'İ-1' stayed as it was.
        check = RunAdmin({QStringLiteral("check")});
        // The two differences are the missing index on BUCH and the outdated order of the text
        // indexes. The message about equal keys has gone with the pair.
        QVERIFY2(check.out.contains(QStringLiteral(
                     "2 Unterschied(e); \"gastrion-admin upgrade\" ergänzt, was fehlt."))
                     && !check.out.contains(QStringLiteral("Seit İ")),
                 qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        // Now both parts happen in one run: the rebuild held up before and the addition held up
        // along with it.
        upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.out + upgrade.err));
        QVERIFY2(upgrade.out.contains(QStringLiteral("Erneuert: Indexe der Textspalten"))
                     && upgrade.out.contains(
                         QStringLiteral("Ergänzt: Index auf BUCH (trimmed(BUCH_PORTALID))")),
                 qPrintable(upgrade.out));
        QCOMPARE(RunAdmin({QStringLiteral("check")}).exitCode, 0);
    }

    // Points the settings at a port of the local machine where no database server is expected, and
    // asks for a message that names the configured address. SQLite is left out because it has no
    // server to reach.
    void adminUpgradeOfAnUnreachableServer()
    {
        if (!TestOnPostgres())
            QSKIP("server settings only");
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        TIniFile ini(QDir(db.DataDir()).filePath(QStringLiteral("gastrion.ini")));
        ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"),
                        QStringLiteral("127.0.0.1:1"));
        // The upgrade has to find the changed address in the settings file, so a failed save ends
        // the test here, before a run against the database's real server could confuse the result.
        QVERIFY(ini.Save());
        const TRun r = RunAdmin({QStringLiteral("upgrade")});
        // Any exit code but 0 will do; what matters to the user is the text on the error output.
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains(QStringLiteral("Der Datenbankserver \"127.0.0.1:1\" ist nicht "
                                               "erreichbar")),
                 qPrintable(r.err));
    }
};

// Generates the main() of this test program. The .moc file has to be included below because the
// class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestSchemaUpgradeIndexes)
#include "tst_schemaupgradeindexes.moc"
