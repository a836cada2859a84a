/*
 * Tests the upgrades that correct stored rows or replace views and triggers, as opposed to adding
 * what is missing. A test writes rows or definitions as an older build left them, lets the
 * administration program upgrade, and then reads the output and mostly the database itself. Rows
 * that must stay as they are stand beside those that must change, so an upgrade that reaches too
 * far fails as well. The kept connection is closed and the open ones are awaited before every
 * upgrade.
 */
#include "foundation/db/schemaupgradefixtures.h"

#include <QTest>

GASTRION_DB_TEST

// The administration program's upgrades that change rows, views and triggers, and its check that
// names them first.
class TestSchemaUpgradeRows : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test; a skip here skips the whole class.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Older builds confirmed an offered option without taking the offer mark away: the check
    // names each such firm reservation, the upgrade takes the mark from them and from nothing
    // else.
    void adminClearsTheOfferMarkOfFirmReservations()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        // The places are filled in the order reservation, booking, type, status, since each arg()
        // replaces the lowest number left.
        const QString res = QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_TYP, "
                                           "RES_STATUS) values (%1, %2, %3, %4)");
        // The upgrade is after type 0 together with status 6, which are reservations 1 and 4.
        // Number 2 has the status but type 1, number 3 has the type but status 5; each of them
        // misses one half of the condition.
        db.Exec({res.arg(1).arg(7).arg(0).arg(6), res.arg(2).arg(7).arg(1).arg(6),
                 res.arg(3).arg(8).arg(0).arg(5), res.arg(4).arg(9).arg(0).arg(6)});

        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        for (const char *line : {"Feste Reservierung mit Angebotskennzeichen: Buchung 7, "
                                 "Reservierung 1",
                                 "Feste Reservierung mit Angebotskennzeichen: Buchung 9, "
                                 "Reservierung 4"})
            QVERIFY2(check.out.contains(QString::fromUtf8(line)), qPrintable(check.out));
        // Reservation 2 belongs to booking 7, as reservation 1 does: a check that went by booking
        // instead of by reservation would name it here.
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
        // Read back as number, type and status: 1 and 4 went from status 6 to 0, while 2 and 3
        // kept 6 and 5. No type changed.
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
        // The first place is the last digit of the GUID, so it must stay a single digit, different
        // for each payment, or the GUID would get too long or occur twice.
        const QString zahl = QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_RNR, Z_BETRAG) "
                                            "values ('{00000000-0000-0000-0000-00000000000%1}', "
                                            "0, %2, %3)");
        // Amounts are given as text so that the SQL holds exactly these digits. Due are: invoice
        // 1, 10 - 4.1 - 2.9 = 3; invoice 2, 50 without payments, though 0 is stored; invoice 3,
        // printed, 20.1 - 20.1 = 0; invoice 4, 30 - 10 = 20, stored rightly; invoice 5, 0.3 with a
        // drift in the last digits. The payment of 99 names invoice -1, which does not exist, and
        // must not count towards any balance.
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
        // Four of five: invoices 1, 2, 3 and 5. Invoice 4 is right already, and counting it would
        // show that the upgrade writes rows it need not touch.
        QVERIFY2(upgrade.out.contains(
                     QStringLiteral("Rechnungssalden in ganzen Cent neu gesetzt: 4")),
                 qPrintable(upgrade.out));

        const QSqlDatabase after = db.OpenConnection(QStringLiteral("salden"));
        // The order by number matters, since the list is compared position by position.
        QSqlQuery q
            = SqlRun(after, QStringLiteral("select R_NR, R_SALDO from RECHNUNG order by R_NR"));
        QList<std::pair<int, double>> salden;
        while (q.next())
            salden.append({q.value(0).toInt(), q.value(1).toDouble()});
        CloseDatabase(QStringLiteral("salden"));
        // Compared exactly: a balance is a whole number of cents, as a save stores it.
        const QList<std::pair<int, double>> expected {{1, 3.0}, {2, 50.0}, {3, 0.0}, {4, 20.0},
                                                      {5, 0.3}};
        // Within a list of pairs the numbers are compared by ==. QCOMPARE on two single doubles
        // would allow a small difference and let 0.30000000000000004 pass for 0.3.
        QCOMPARE(salden, expected);

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        // The new balances must also satisfy the upgrade's own comparison; a remaining drift would
        // make it set them again on every run.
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
        // Three stored rows with four faults: booking 4 and reservation 11 both lack their id,
        // reservation 11 also has type 0 with status 6, and the printed invoice 1 keeps
        // 2.999999999999999 where 10 - 7 gives 3.
        db.Exec({QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (4, 2)"),
                 QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_ID, RES_TYP, "
                                "RES_STATUS) values (11, 4, NULL, 0, 6)"),
                 QStringLiteral("insert into RECHNUNG (R_NR, R_FEST, R_SUMME_BRUTTO, R_SALDO) "
                                "values (1, 1, 10, 2.999999999999999)"),
                 QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_RNR, Z_BETRAG) values "
                                "('{00000000-0000-0000-0000-000000000001}', 0, 1, 7)")});

        const TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        // The total of 4 is the sum of the counts, 2 + 1 + 1, and not the number of different
        // rows: reservation 11 is in it twice, once for its id and once for its offer mark.
        for (const char *line :
             {"Fehlende Onvara-Kennungen: 2",
              "Feste Reservierung mit Angebotskennzeichen: Buchung 4, Reservierung 11",
              "Feste Reservierungen mit Angebotskennzeichen: 1",
              "Rechnungssalden, die nicht in ganzen Cent aus Bruttosumme und Zahlungen stehen: 1",
              "4 gespeicherte Zeile(n) zu berichtigen; \"gastrion-admin upgrade\""})
            QVERIFY2(check.out.contains(QString::fromUtf8(line)), qPrintable(check.out));
        // "entspricht" belongs to the message of a database that is in order, as the last check
        // below expects it; it must not appear while rows wait for correction, even though no
        // table, column or index is missing.
        QVERIFY2(!check.out.contains(QStringLiteral("entspricht")), qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        // The same counts as in the check, 2, 1 and 1, this time as work done.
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
        // The places are the reservation's id, its status and the mark. The rows can only be
        // written while the column is there, so it is dropped after them.
        const QString hs
            = QStringLiteral("insert into HSRESERVATION (HSRES_UNIQUEID, "
                             "HSRES_RESSTATUS, HSRES_QSAPPLIED) values ('%1', %2, %3)");
        // Status 3 is the cancellation, so R-1 and R-2 count and R-3 does not. R-2 was marked, but
        // the mark goes with the column: the expected count is therefore 2 and not 1.
        db.Exec({hs.arg(QStringLiteral("R-1")).arg(3).arg(0),
                 hs.arg(QStringLiteral("R-2")).arg(3).arg(1),
                 hs.arg(QStringLiteral("R-3")).arg(1).arg(0),
                 QStringLiteral("alter table HSRESERVATION drop column HSRES_QSAPPLIED")});

        // The check has to foresee two steps at once: the column that the upgrade will add, and
        // the rows that will need the mark once the column is there.
        const TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        for (const char *line : {"Spalte HSRESERVATION.HSRES_QSAPPLIED fehlt",
                                 "Channel-Stornierungen, die nicht als ausgeführt markiert sind: 2",
                                 "2 gespeicherte Zeile(n) zu berichtigen"})
            QVERIFY2(check.out.contains(QString::fromUtf8(line)), qPrintable(check.out));
        // A count that read the missing column would end in an SQL error. The check has to manage
        // without it and not report this part as left unchecked.
        QVERIFY2(!check.out.contains(QStringLiteral("nicht geprüft")), qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        // As many as the check announced, although the column itself was only added in this same
        // run.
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
        // The older view is made from the present definition by cutting out three columns, so the
        // rest of it keeps in step with the schema and the view differs in this one point.
        QString older = BuiltInSchema().View(QStringLiteral("V_PLAN"))->Sql;
        older.remove(QRegularExpression(QStringLiteral("BG\\.BG_VON, BG\\.BG_RESNR, BG\\.BG_KNDNR,")));
        // If the definition were worded differently, the pattern would match nothing and the
        // "older" view would be the present one. This stops the test at the cause.
        QVERIFY(!older.contains(QStringLiteral("BG_KNDNR,")));
        db.Exec({QStringLiteral("drop view V_PLAN"),
                 QStringLiteral("create view V_PLAN as\n") + older});
        const QSqlDatabase conn = db.OpenConnection(QStringLiteral("outdated"));
        // Compares the whole list, not just one entry: the changed view must be the only
        // difference, so the setup has damaged nothing else.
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
        // A view that exists but differs is reported as renewed ("Erneuert"), not as added
        // ("Ergänzt"), the word used for missing objects.
        QVERIFY2(upgrade.out.contains(QStringLiteral("Erneuert: Sicht V_PLAN\n")),
                 qPrintable(upgrade.out));
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));

        const QSqlDatabase after = db.OpenConnection(QStringLiteral("replaced"));
        // The query itself is the test: it fails if the view lacks BG_KNDNR. The count is 0
        // because the test stores no rows.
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
        // The statements for triggers differ between the two databases, so the kind has to be
        // settled before any is generated.
        const TDbKind kind = TestOnPostgres() ? TDbKind::Postgres : TDbKind::Sqlite;
        const TTableDef *t = BuiltInSchema().Table(QStringLiteral("RECHNUNG"));
        QVERIFY(t);
        // A copy, because the built-in definition must stay as it is: the comparison and the
        // upgrade measure the database against it.
        TTriggerDef older;
        for (const TTriggerDef &tr : t->Triggers)
            if (tr.Name == u"RECHNUNG_FEST_LOESCHEN")
                older = tr;
        // The name stays empty if the loop found no such trigger, and the statements below would
        // then be built from an empty definition.
        QVERIFY(!older.Name.isEmpty());
        // Only the message changes. Name and table stay the same, so the difference can be found
        // in the trigger's body alone.
        older.Message = QStringLiteral("Nein");
        // The drop has to come first in the joined list, as the new trigger takes the same name on
        // the same table.
        db.Exec(TSchema::DropTriggerDdl(kind, *t, older) + TSchema::TriggerDdl(kind, *t, older));
        const QSqlDatabase conn = db.OpenConnection(QStringLiteral("outdated"));
        // The comparison is called directly here and takes the place of a check by the program
        // before the upgrade.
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
        // R_FEST = 1 makes it a printed invoice, the kind that the trigger keeps from being
        // deleted.
        SqlRun(after, QStringLiteral("insert into RECHNUNG (R_NR, R_FEST) values (5, 1)"));
        try {
            // The delete has to throw. If it goes through, the next line fails the test, so a
            // trigger that was dropped and not created again is noticed.
            SqlRun(after, QStringLiteral("delete from RECHNUNG where R_NR = 5"));
            QFAIL("a printed invoice was deleted");
        } catch (const EDatabaseError &e) {
            // The expected text is that of the present definition; the older trigger would have
            // refused too, but with "Nein". The database's message may stand in the details or in
            // what(), so either place will do.
            QVERIFY2(ExceptionDetails(e).contains(QStringLiteral("kann nicht gelöscht werden"))
                         || QString::fromUtf8(e.what()).contains(
                             QStringLiteral("kann nicht gelöscht werden")),
                     e.what());
        }
        CloseDatabase(QStringLiteral("renewed"));
    }
};

// Generates main() for this class alone, so these tests run as a program of their own, apart from
// those of the indexes.
QTEST_MAIN(TestSchemaUpgradeRows)
#include "tst_schemaupgraderows.moc"
