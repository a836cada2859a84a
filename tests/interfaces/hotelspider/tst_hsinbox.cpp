/*
 * Checks against a test database which staged reservations the inbox lists, how it counts them and
 * writes them as text, and what confirming or dismissing a row changes. A test builds its data
 * module, stages reservations, takes them over into a booking where it needs one, and then loads
 * the inbox for a chosen moment. The helpers load anew on each call, so a check after a change
 * sees the new state. Order matters: staging comes before the take-over, and direct SQL edits come
 * after the step that makes the rows they alter.
 */
#include "booking/buchung.h"
#include "interfaces/hotelspider/hsinbox.h"
#include "interfaces/hotelspider/hsstagetest.h"

#include <QTest>

GASTRION_DB_TEST

using namespace HSStage;

namespace {

// The fixed moment keeps the results independent of the day the tests run. The stay dates in the
// tests are chosen around it.
TDateTime InboxNow()
{
    return TDateTime::fromDate(QDate(2027, 5, 2), QTime(9, 0));
}

// The list must hold more than index rows, because at() has no fallback for a missing one.
THSInboxRow InboxRow(int index)
{
    return LoadHSInbox(InboxNow()).at(index);
}

// The listed stay that starts on the day.
THSInboxRow InboxRowFrom(const QDate &day)
{
    for (const THSInboxRow &r : LoadHSInbox(InboxNow()))
        if (r.Von.date() == day)
            return r;
    // With no stay on that day the caller gets a default row instead of a failure here; the check
    // that uses the row has to notice it.
    return {};
}

// RES_TYP of the reservations by arrival.
QStringList InboxRes()
{
    // The fixed order lets a test tell the reservations apart by position: in
    // confirmNew_stayByStay the first entry is the stay from 1 May, the second the one from 2 May.
    return StageRows(S("select RES_TYP from RES order by RES_VON, RES_OBJTYP"));
}

} // namespace

// Qt Test runs the private slots. A slot ending in _data fills the table for the slot of the same
// name, which then runs once per row.
class TestHSInbox : public QObject
{
    Q_OBJECT

private slots:
    // A skip raised in initTestCase skips all tests of the class, not just this slot.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Which stays are listed and how the caption counts them.
    void listAndCaption_data()
    {
        QTest::addColumn<QList<QList<TStageStay>>>("reservations");
        QTest::addColumn<QString>("caption");
        // Its end, 2 May at 00:00, already lies nine hours before the inbox moment, so a stay
        // ending today counts as over.
        const TStageStay ezToday{S("RT-EZ"), QDate(2027, 5, 1), QDate(2027, 5, 2), 60, {}, {}};
        const TStageStay ezYesterday{S("RT-EZ"), QDate(2027, 4, 30), QDate(2027, 5, 1), 60, {}, {}};
        QTest::newRow("empty") << QList<QList<TStageStay>>{} << S("Neue Online-Buchungen / Reservierungen (0/0)");
        QTest::newRow("three with two stays")
            << QList<QList<TStageStay>>{{kStageDZ, kStageDZ}, {kStageDZ, kStageDZ}, {kStageDZ, kStageDZ}}
            << S("Neue Online-Buchungen / Reservierungen (3/6)");
        // Only the DZ stay of the first reservation is left. The second reservation has no listed
        // stay and drops out of the first number too, which gives 1/1 and not 2/1.
        QTest::newRow("a stay ending yesterday or today is not listed")
            << QList<QList<TStageStay>>{{kStageDZ, ezYesterday}, {ezToday}}
            << S("Neue Online-Buchungen / Reservierungen (1/1)");
    }
    void listAndCaption()
    {
        QFETCH(QList<QList<TStageStay>>, reservations);
        QFETCH(QString, caption);
        TTestDataModule m(QString(), StageSetup());
        QList<THSReservation> list;
        // Each reservation gets its own id (R0, R1, R2), so the caption's first number can differ
        // from its number of stays.
        for (int i = 0; i < reservations.size(); ++i)
            list << StageReservation(S("R%1").arg(i), reservations.at(i));
        StageAll(list);
        QCOMPARE(HSInboxCaption(LoadHSInbox(InboxNow())), caption);
    }

    // Each fill compares with its own moment, also the fills of one session that come later or
    // go back: a stay is listed until its end.
    void eachFillComparesWithItsMoment()
    {
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), {{S("RT-EZ"), QDate(2027, 5, 2), QDate(2027, 5, 4), 60, {}, {}}})});
        // The end itself still counts: at 00:00:00 on 4 May the stay is listed, one second later
        // it is gone. The last moment lies before the two preceding ones, so a fill that kept an
        // earlier moment would wrongly give 0.
        const struct
        {
            QDateTime moment;
            qsizetype rows;
        } fills[] = {{QDateTime(QDate(2027, 5, 2), QTime(9, 0)), 1},
                     {QDateTime(QDate(2027, 5, 4), QTime(0, 0)), 1},
                     {QDateTime(QDate(2027, 5, 4), QTime(0, 0, 1)), 0},
                     {QDateTime(QDate(2027, 5, 5), QTime(9, 0)), 0},
                     {QDateTime(QDate(2027, 5, 3), QTime(23, 59)), 1}};
        for (const auto &fill : fills)
            QCOMPARE(LoadHSInbox(TDateTime::fromDate(fill.moment.date(), fill.moment.time())).size(),
                     fill.rows);
    }

    // The texts of a row: channel, date of the id, type by status, category, period, name, place,
    // country (the country list's name when the address names only its code).
    void cells_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("category");
        QTest::newRow("unknown") << 0 << S("Unbekannt") << S("Zimmer");
        QTest::newRow("new") << 1 << S("Buchung") << S("Zimmer");
        QTest::newRow("modified") << 2 << S("Aktualisierung") << S("Zimmer");
        // Nothing staged is booked: the cancellation finds no booking to cancel.
        QTest::newRow("cancelled") << 3 << S("Stornierung") << S("keine Buchung gefunden");
        QTest::newRow("other") << 7 << QString() << S("Zimmer");
    }
    void cells()
    {
        QFETCH(int, status);
        QFETCH(QString, type);
        QFETCH(QString, category);
        // The country row is deleted before the insert, so the name is the one expected below
        // whether or not the setup already had a DE row.
        TTestDataModule m(QString(), StageSetup() + QStringList{S("delete from LAENDER where Id = 'DE'"),
                                                                  S("insert into LAENDER (Id, Bezeichnung) values ('DE', 'Deutschland')")});
        StageAll({StageReservation(S("R1"), {kStageDZ})});
        SqlRun(m.Conn(), S("update HSHOTELRESERVATIONID set HSHR_RESIDDATE = '2027-04-20T09:15:00'"));
        // No where clause is needed, as just one reservation is staged. The status is set
        // directly, so one staged delivery serves all five cases, the unlisted status 7 included,
        // which gives an empty type.
        SqlRun(m.Conn(), S("update HSRESERVATION set HSRES_RESSTATUS = %1").arg(status));
        QCOMPARE(
            HSInboxCells(InboxRow(0)),
            (QStringList {S("Booking.com"), S("20.04.2027   09.15 Uhr"), type, category,
                          S("01.05.27 - 03.05.27"), S("Meier"), S("Berlin"), S("Deutschland")}));
    }

    // Confirming the stays of a new reservation one by one: each option becomes firm, each row
    // leaves the list, and the reservation counts as confirmed with its last stay.
    void confirmNew_stayByStay()
    {
        TTestDataModule m(QString(), StageSetup());
        // Both stays are still running at the inbox moment, and they start on different days,
        // which is how InboxRowFrom finds each one.
        StageAll({StageReservation(S("R1"), {kStageDZ, {S("RT-EZ"), QDate(2027, 5, 2), QDate(2027, 5, 4), 60, {}, {}}})});
        QCOMPARE(StageTakeOver().Error, QString());
        QCOMPARE(InboxRes(), (QStringList{S("1"), S("1")}));
        QCOMPARE(ConfirmHSInboxRow(InboxRowFrom(QDate(2027, 5, 1))), THSConfirmOutcome::Confirmed);
        QCOMPARE(InboxRes(), (QStringList{S("0"), S("1")}));
        // The reservation's own mark stays 0 while its second stay is still open.
        QCOMPARE(StageRows(S("select HSRES_QSCONFIRMED from HSRESERVATION")), QStringList{S("0")});
        QCOMPARE(LoadHSInbox(InboxNow()).size(), 1);
        // The row is looked up by its day again, since the first confirmation has shortened the
        // list.
        QCOMPARE(ConfirmHSInboxRow(InboxRowFrom(QDate(2027, 5, 2))), THSConfirmOutcome::Confirmed);
        QCOMPARE(InboxRes(), (QStringList{S("0"), S("0")}));
        QCOMPARE(StageRows(S("select HSRES_QSCONFIRMED from HSRESERVATION")), QStringList{S("1")});
        QVERIFY(LoadHSInbox(InboxNow()).isEmpty());
    }

    // What confirming does for the other cases; the booking keeps its reservations.
    void confirmOthers_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("reservation"); // RES_TYP after it, "-" when none
        QTest::addColumn<QString>("marked");      // HSRS_QSCONFIRMED
        // RES_TYP remains 1, unlike for a new reservation, where confirming turns 1 into 0; the
        // stay is marked all the same.
        QTest::newRow("offer stays an offer") << S("update RES set RES_STATUS = 6") << int(THSConfirmOutcome::Confirmed) << S("1") << S("1");
        QTest::newRow("firm stays firm") << S("update RES set RES_TYP = 0") << int(THSConfirmOutcome::Confirmed) << S("0") << S("1");
        QTest::newRow("modification only marked") << S("update HSRESERVATION set HSRES_RESSTATUS = 2")
                                                  << int(THSConfirmOutcome::Confirmed) << S("1") << S("1");
        QTest::newRow("cancellation only marked") << S("update HSRESERVATION set HSRES_RESSTATUS = 3")
                                                  << int(THSConfirmOutcome::Confirmed) << S("1") << S("1");
        // Booking number 0 means no take-over, while 999 below leads to no booking and gives Gone.
        // In both cases the stay remains unmarked, so it is not lost from the list.
        QTest::newRow("not taken over") << S("update HSRESERVATION set HSRES_QSBUCHNR = 0")
                                        << int(THSConfirmOutcome::NotTakenOver) << S("1") << S("0");
        QTest::newRow("reservation gone") << S("delete from RES") << int(THSConfirmOutcome::Gone) << S("-") << S("0");
        QTest::newRow("booking gone") << S("update HSRESERVATION set HSRES_QSBUCHNR = 999") << int(THSConfirmOutcome::Gone)
                                      << S("1") << S("0");
    }
    void confirmOthers()
    {
        QFETCH(QString, setup);
        QFETCH(int, outcome);
        QFETCH(QString, reservation);
        QFETCH(QString, marked);
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), {kStageDZ})});
        StageTakeOver();
        // The setup runs after the take-over, because several cases change or delete the RES row
        // it makes, and before the row is loaded, so the confirmation works with the altered
        // state.
        SqlRun(m.Conn(), setup);
        QCOMPARE(int(ConfirmHSInboxRow(InboxRow(0))), outcome);
        const QStringList res = InboxRes();
        QCOMPARE(res.isEmpty() ? S("-") : res.first(), reservation);
        QCOMPARE(StageRows(S("select HSRS_QSCONFIRMED from HSRESROOMSTAY")), QStringList{marked});
    }

    // Dismissing the only stay dismisses the reservation; the booking is not touched.
    void dismiss_marksOnly()
    {
        TTestDataModule m(QString(), StageSetup());
        StageAll({StageReservation(S("R1"), {kStageDZ})});
        StageTakeOver();
        DismissHSInboxRow(InboxRow(0));
        // The join yields one line per stay with the columns parted by a bar: first the stay's
        // mark, then the reservation's.
        QCOMPARE(StageRows(S("select HSRS_QSDATASTORNO, HSRES_QSDATASTORNO from HSRESROOMSTAY join HSRESERVATION "
                             "on HSRES_GUID = HSRS_HSRESGUID")),
                 QStringList{S("1|1")});
        // The type is still 1, so dismissing neither firms nor removes the option.
        QCOMPARE(InboxRes(), QStringList{S("1")});
        QVERIFY(LoadHSInbox(InboxNow()).isEmpty());
    }
};

// Supplies main(). The moc file has to be included after it because the Q_OBJECT class is defined
// in this source file, not in a header.
QTEST_MAIN(TestHSInbox)
#include "tst_hsinbox.moc"
