/*
 * Tests the portal marks and ids on rows that the web portal has a copy of. Rows are stored
 * through bookings, prices or plain record access, then their status is set to 0 as if the portal
 * had received them, and a second save must set it to 2. The price test also follows ids and GUIDs
 * through a rewrite under a new number. The last test covers FillOnvaraIds(), which supplies ids
 * to rows stored without one.
 */
#include "booking/buchung.h"
#include "booking/prices/preis.h"
#include "booking/prices/preisvarianten.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "interfaces/onvara.h"

#include <QTest>

GASTRION_DB_TEST

// Rows the web portal keeps a copy of wait to be sent when they change: new rows as new (1),
// rewritten and updated ones as changed (2), and the ids the portal knows them by stay.

namespace {

QString MarkScalar(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

// "id/status" of every row of a table, in the order of the given column.
QString MarkRows(const QString &table, const QString &id, const QString &status,
                 const QString &order)
{
    // All four names go in with one call, so a name put in is not searched for placeholders again.
    // They become part of the SQL and must be plain table and column names.
    auto q = DDBasic->NewQuery(
        S("select %1, %2 from %3 order by %4").arg(id, status, table, order));
    QStringList rows;
    for (q->Open(); !q->Eof(); q->Next())
        rows << q->Field(0).toString() + u'/' + q->Field(1).toString();
    return rows.join(u' ');
}

TDateTime MarkDay(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, d));
}

// The rules made here differ in price alone; a test tells them apart by their place in the list.
TPreisRegel MarkRule(double preis)
{
    TPreisRegel r;
    r.Menge = 0;
    r.Preis = preis;
    r.Event = r.GetEventWithPrefix();
    return r;
}

} // namespace

class TestOnvaraMarks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void bookingRowsCarryTheirIdsAndWaitWhenRewritten()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.InitBuchung();
        b.KndNr = 2;
        QVERIFY(b.AddRes(rtFest, MarkDay(3), MarkDay(5), S("DZ"), TDateTime(), 0, false, 2, 0, 0,
                         2, 0, 0, 0, S("STANDARD"), 0));
        QVERIFY(b.InsertBuchung());
        const QString resNr = QString::number(b.ReservList[0]->Nr);
        const QString buchNr = QString::number(b.Nr);
        // A new booking uses its own number as portal id. With one row in the table the result has
        // no space, such as "1/1" for booking 1.
        QCOMPARE(MarkRows(S("BUCH"), S("BUCH_ID"), S("BUCH_OVSTATUS"), S("BUCH_NR")),
                 buchNr + S("/1"));
        QCOMPARE(MarkRows(S("RES"), S("RES_ID"), S("RES_OVSTATUS"), S("RES_NR")), resNr + S("/1"));
        // Sent and acknowledged, then changed and saved.
        m.Db->Exec({S("update BUCH set BUCH_OVSTATUS = 0"), S("update RES set RES_OVSTATUS = 0")});
        // Loaded into a second object, so the save starts from the stored rows and not from what
        // the first object still holds.
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        // Just the booking's remark changes, yet the reservation's row must go to 2 as well,
        // because saving the booking writes it again.
        l.Bemerkung = S("Spät");
        QVERIFY(l.SaveBuchung());
        QCOMPARE(MarkRows(S("BUCH"), S("BUCH_ID"), S("BUCH_OVSTATUS"), S("BUCH_NR")),
                 buchNr + S("/2"));
        QCOMPARE(MarkRows(S("RES"), S("RES_ID"), S("RES_OVSTATUS"), S("RES_NR")), resNr + S("/2"));
    }

    // Every record update of a table the portal shares marks the row; a row not sent yet
    // stays new.
    void recordUpdatesMarkTheRow_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("keyValue");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        const QString season = S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL, "
                                 "SS_OVSTATUS) values (4, '2026-01-01 00:00:00', "
                                 "'2026-02-01 00:00:00', 'W', %1)");
        QTest::newRow("season sent") << season.arg(0) << S("SAISON") << S("SS_NR")
                                     << QVariant(4) << S("SS_OVSTATUS") << 0 << 2;
        // The portal does not know this row yet, so it must stay at 1; a 2 would announce a change
        // to something it never received.
        QTest::newRow("season not sent yet") << season.arg(1) << S("SAISON") << S("SS_NR")
                                             << QVariant(4) << S("SS_OVSTATUS") << 1 << 1;
        QTest::newRow("salutation") << S("update ANREDE set ANR_OVSTATUS = 0") << S("ANREDE")
                                    << S("ANR_ID") << QVariant(1) << S("ANR_OVSTATUS") << 0 << 2;
        QTest::newRow("room category")
            << S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_OVSTATUS) values ('DZ', 'D', 0)")
            << S("OBJTYP") << S("OBJT_KUERZEL") << QVariant(S("DZ")) << S("OBJT_OVSTATUS") << 0
            << 2;
        // KND has a status column too, but an update must leave it at 0.
        QTest::newRow("address is no shared table")
            << S("update KND set KND_OVSTATUS = 0") << S("KND") << S("KND_NR") << QVariant(1)
            << S("KND_OVSTATUS") << 0 << 0;
    }
    void recordUpdatesMarkTheRow()
    {
        QFETCH(QString, insert);
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QVariant, keyValue);
        QFETCH(QString, status);
        QFETCH(int, before);
        QFETCH(int, after);
        TTestDataModule m(QString(), {insert});
        // The table may hold several rows. The highest status is enough: if it is 0 before, a
        // single row marked 2 raises it to 2.
        const QString stored = S("select max(%1) from %2").arg(status, table);
        QCOMPARE(MarkScalar(stored).toInt(), before);
        TDDAccess a(table, {key});
        QVERIFY(a.Load({keyValue}));
        // No field is changed between Load() and Update(), so the update itself sets the mark,
        // whether or not a value differs.
        QVERIFY(a.Update());
        QCOMPARE(MarkScalar(stored).toInt(), after);
    }

    // A price is rewritten under a new number: it keeps the id and GUID the portal knows, and so
    // does each rule by its place; a new rule draws an id of its own.
    void rewrittenPriceKeepsItsPortalIds()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TDMCommon common;
        DMCommon = &common;
        PreisVarianten = {};
        TPreis p;
        p.SetKeyValues(S("STANDARD"), pkObjektTyp, S("DZ"));
        p.VGPreis = 80;
        p.Rhythmus = 2;
        p.PreisRegeln.append(MarkRule(70));
        p.PreisRegeln.append(MarkRule(60));
        p.modified = true;
        const bool saved = p.SavePreis();
        // Kept because the first number is also the portal id, which must outlast the number
        // itself.
        const int first = p.PreisNr;
        QVERIFY(saved);
        QCOMPARE(MarkRows(S("PREISTYP"), S("PRST_ID"), S("PRST_OVSTATUS"), S("PRST_NR")),
                 S("%1/1").arg(first));
        // Two rules give two ids, joined as "1,2" for example. A missing id would make the whole
        // text null, and the check on two differing parts would fail.
        const QString ruleIds
            = MarkScalar(S("select min(PR_ID) || ',' || max(PR_ID) from PREISREGEL"));
        QVERIFY2(ruleIds.split(u',').size() == 2 && ruleIds.split(u',')[0] != ruleIds.split(u',')[1],
                 qPrintable(ruleIds));
        const QString priceGuid = MarkScalar(S("select PRST_OVGUID from PREISTYP"));
        const QString ruleGuid = MarkScalar(S("select PR_OVGUID from PREISREGEL where PR_NR = 1"));
        m.Db->Exec({S("update PREISTYP set PRST_OVSTATUS = 0"),
                    S("update PREISREGEL set PR_OVSTATUS = 0")});

        p.VGPreis = 85;
        // A third rule behind the two known ones, so the update has to keep two ids and draw one.
        p.PreisRegeln.append(MarkRule(50));
        p.modified = true;
        QVERIFY(p.UpdatePreis());
        DMCommon = nullptr;
        QVERIFY(p.PreisNr != first);
        // The number is new, but the id is still the first number, now with status 2 for changed.
        QCOMPARE(MarkRows(S("PREISTYP"), S("PRST_ID"), S("PRST_OVSTATUS"), S("PRST_NR")),
                 S("%1/2").arg(first));
        QCOMPARE(MarkScalar(S("select PRST_OVGUID from PREISTYP")), priceGuid);
        QCOMPARE(MarkScalar(S("select PR_OVGUID from PREISREGEL where PR_NR = 1")), ruleGuid);
        const QStringList ids = ruleIds.split(u',');
        const QString rules = MarkRows(S("PREISREGEL"), S("PR_ID"), S("PR_OVSTATUS"), S("PR_NR"));
        // With the ids 1 and 2 from before, the rows in rule order read "1/2 2/2 3/1": the known
        // rules keep their ids and wait as changed, the third waits as new. An ending of " /1"
        // would mean that the third rule has no id.
        QVERIFY2(rules.startsWith(ids[0] + S("/2 ") + ids[1] + S("/2 ")), qPrintable(rules));
        QVERIFY2(rules.endsWith(S("/1")) && !rules.endsWith(S(" /1")), qPrintable(rules));
    }

    // A database of an earlier version gets the ids once, by the upgrade.
    void upgradeFillsMissingIds()
    {
        // Five ids are missing: those of booking 4, reservation 11, price 3 and its rules 2 and 3.
        // Reservation 12 and rule 1 have one already and must keep it.
        TTestDataModule m(
            QString(),
            QStringList(kBookingSetup)
                << S("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (4, 2)")
                << S("insert into RES (RES_NR, RES_BUCHNR, RES_ID) values (11, 4, NULL)")
                << S("insert into RES (RES_NR, RES_BUCHNR, RES_ID) values (12, 4, 99)")
                << S("insert into PREISTYP (PRST_NR, PRST_PLNAME) values (3, 'STANDARD')")
                << S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_ID) values (3, 1, 40)")
                << S("insert into PREISREGEL (PR_PTNR, PR_NR) values (3, 2)")
                << S("insert into PREISREGEL (PR_PTNR, PR_NR) values (3, 3)"));
        QCOMPARE(FillOnvaraIds(m.Conn()), 5);
        QCOMPARE(MarkScalar(S("select BUCH_ID from BUCH")), S("4"));
        QCOMPARE(MarkRows(S("RES"), S("RES_NR"), S("RES_ID"), S("RES_NR")), S("11/11 12/99"));
        QCOMPARE(MarkScalar(S("select PRST_ID from PREISTYP")), S("3"));
        // Bookings, reservations and prices take their own number as id. A rule's number counts
        // within its price alone, so rules continue from the highest id present: 40 is followed by
        // 41 and 42.
        QCOMPARE(MarkRows(S("PREISREGEL"), S("PR_NR"), S("PR_ID"), S("PR_NR")),
                 S("1/40 2/41 3/42"));
        // A second run finds nothing to fill, so repeating the upgrade changes no id.
        QCOMPARE(FillOnvaraIds(m.Conn()), 0);
    }
};

QTEST_GUILESS_MAIN(TestOnvaraMarks)
#include "tst_onvaramarks.moc"
