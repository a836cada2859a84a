/*
 * Tests how an online reservation is checked and stored. The first test calls Problem() with
 * default limits and a fixed today. The second runs Save() on a test database, once with a
 * write-back that accepts and once with one that refuses, and reads the tables back. The third
 * stores limits in DBParam, reads them with TOnlineLimits::Read() and passes the result to
 * OnlineStayProblem(), so that reading and refusing are checked against each other.
 */
#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "db/tables/KND.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/kndaccess.h"
#include "interfaces/onlinelimits.h"
#include "interfaces/onlinetakeover.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

TDateTime OtDay(int y, int m, int d)
{
    return TDateTime::fromDate(QDate(y, m, d));
}

TOnlineStay OtStay(const QString &kategorie, const TDateTime &von, const TDateTime &bis,
                   int erw = 2)
{
    TOnlineStay s;
    s.Kategorie = kategorie;
    s.Von = von;
    s.Bis = bis;
    s.Erw = erw;
    return s;
}

// Gives the first field of the first row as text, or a null string when the query has no row.
// Counts are therefore compared as text, such as "0" or "2".
QString OtScalar(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

} // namespace

// Makes the stay known to Qt's meta-type system, and with it the QList<TOnlineStay> that a test
// column holds.
Q_DECLARE_METATYPE(TOnlineStay)

class TestOnlineTakeover : public QObject
{
    Q_OBJECT

private slots:
    // Every stay's category and period are checked before any stay's limits, so that a
    // reservation is refused for the first fault of its data before the first it asks too much.
    void problemNamesTheFirstFault_data()
    {
        QTest::addColumn<QList<TOnlineStay>>("stays");
        QTest::addColumn<int>("art");
        // Index of the stay at fault, counted from 0; -1 when there is none.
        QTest::addColumn<int>("stay");
        QTest::addColumn<QString>("text");
        const TDateTime a = OtDay(2026, 5, 3), b = OtDay(2026, 5, 5);
        QTest::newRow("fit") << QList<TOnlineStay> {OtStay(S("DZ"), a, b), OtStay(S("EZ"), a, b)}
                             << int(TOnlineProblem::Keines) << -1 << QString();
        QTest::newRow("no category")
            << QList<TOnlineStay> {OtStay(S("DZ"), a, b), OtStay(QString(), a, b)}
            << int(TOnlineProblem::Kategorie) << 1 << QString();
        // The end is 20 hours after the start but on the same calendar day. Whole days count, so
        // this is a stay without a night.
        QTest::newRow("ends on its first day")
            << QList<TOnlineStay> {OtStay(S("DZ"), a,
                                          TDateTime::fromDate(QDate(2026, 5, 3), QTime(20, 0)))}
            << int(TOnlineProblem::Zeitraum) << 0
            << S("der Aufenthalt vom 03.05.2026 endet nicht nach seinem Beginn");
        // Stay 0 runs for more than three years and breaks the limit on nights, yet stay 1 without
        // a category is the one reported.
        QTest::newRow("data before limits")
            << QList<TOnlineStay> {OtStay(S("DZ"), a, OtDay(2030, 1, 1)), OtStay(QString(), a, b)}
            << int(TOnlineProblem::Kategorie) << 1 << QString();
        // 3 May 2026 to 3 May 2027 is 365 nights, so ending on 4 May makes 366, one too many.
        QTest::newRow("too many nights")
            << QList<TOnlineStay> {OtStay(S("DZ"), a, b), OtStay(S("DZ"), a, OtDay(2027, 5, 4))}
            << int(TOnlineProblem::Grenze) << 1
            << S("der Aufenthalt vom 03.05.2026 bis 04.05.2027 hat mehr als 365 Nächte");
        // With today at 1 April 2026, 24 months reach to 1 April 2028; this arrival is two months
        // later.
        QTest::newRow("too far ahead")
            << QList<TOnlineStay> {OtStay(S("DZ"), OtDay(2028, 6, 1), OtDay(2028, 6, 2))}
            << int(TOnlineProblem::Grenze) << 0
            << S("die Anreise am 01.06.2028 liegt mehr als 24 Monate voraus");
        QTest::newRow("negative adults")
            << QList<TOnlineStay> {OtStay(S("DZ"), a, b, -2)} << int(TOnlineProblem::Grenze) << 0
            << S("die Personenzahl -2 ist negativ");
        TOnlineStay kind2 = OtStay(S("DZ"), a, b);
        kind2.Kind2 = -1;
        QTest::newRow("negative older children")
            << QList<TOnlineStay> {kind2} << int(TOnlineProblem::Grenze) << 0
            << S("die Personenzahl -1 ist negativ");
    }
    void problemNamesTheFirstFault()
    {
        QFETCH(QList<TOnlineStay>, stays);
        QFETCH(int, art);
        QFETCH(int, stay);
        QFETCH(QString, text);
        TOnlineReservation r;
        r.Stays = stays;
        // Today is passed in and not taken from the clock, so the expected results do not change
        // with the day the test runs.
        const TOnlineProblem p = TOnlineTakeover(TOnlineLimits(), OtDay(2026, 4, 1)).Problem(r);
        QCOMPARE(int(p.Art), art);
        QCOMPARE(bool(p), art != TOnlineProblem::Keines);
        QCOMPARE(p.Stay, qsizetype(stay));
        QCOMPARE(p.Text, text);
    }

    // The step's save: the address with a new address's defaults where the reservation gives
    // nothing and its texts cut to their columns, the booking with one reservation per stay at
    // the prices given, and the import's write-back in the same transaction: when it refuses,
    // nothing stays.
    void saveStoresAddressBookingAndWriteBackTogether_data()
    {
        QTest::addColumn<bool>("writeBack");
        QTest::newRow("write-back succeeds") << true;
        QTest::newRow("write-back refuses") << false;
    }
    void saveStoresAddressBookingAndWriteBackTogether()
    {
        QFETCH(bool, writeBack);
        TTestDataModule m(QString(), kBookingSetup);
        const QString kndBefore = OtScalar(S("select count(*) from KND"));
        // A new address's country, which the reservation leaves as it is.
        TKndAccess fresh(true);
        fresh.InitData();
        // Read from a fresh record and not written as a literal, so the comparison holds whatever
        // default InitData() sets.
        const QString land = fresh.FieldValues.GetValue(tbl::KND::KND_LAND).toString();
        TOnlineReservation r;
        r.Owner = S("Reservierung X-1");
        r.Kunde.Typ = 0;
        // Both texts are ten characters too long, 90 for a column of 80 and 60 for one of 50, so
        // each must give a note.
        r.Kunde.Name1 = QString(90, u'm');
        r.Kunde.Matchcode = QString(60, u'M');
        r.Kunde.Ort = S("Ort");
        TOnlineStay one = OtStay(S("DZ"), OtDay(2026, 5, 3), OtDay(2026, 5, 5));
        one.Preis = 80;
        TOnlineStay two = OtStay(S("EZ"), OtDay(2026, 5, 3), OtDay(2026, 5, 5), 1);
        // A price for each night, against the single price of the first stay. The night at 0
        // counts as priced and gets its own detail.
        two.Tagespreise = {{OtDay(2026, 5, 3), 50}, {OtDay(2026, 5, 4), 0}};
        r.Stays = {one, two};
        r.Typ = rtOption;
        r.FehlerKunde = r.FehlerBuchung = S("Fehler X: ");
        int writtenFor = -1;
        // Save() calls this with the booking already numbered, and the return value decides
        // whether the stored rows stay. The -1 above shows whether the call was made at all, which
        // is checked in both rows.
        r.Nachher = [&](const TBuchung &b) {
            writtenFor = b.Nr;
            return writeBack;
        };
        TKndAccess knd(true);
        TBuchung b;
        QStringList notes;
        const bool saved
            = TOnlineTakeover(TOnlineLimits(), OtDay(2026, 4, 1)).Save(r, knd, b, notes);
        QCOMPARE(saved, writeBack);
        QVERIFY(writtenFor > 0);
        QCOMPARE(
            notes,
            (QStringList {S("Reservierung X-1: Text für KND_NAME1 auf 80 Zeichen gekürzt."),
                          S("Reservierung X-1: Text für KND_MATCHCODE auf 50 Zeichen gekürzt.")}));
        if (!writeBack) {
            QCOMPARE(OtScalar(S("select count(*) from KND")), kndBefore);
            QCOMPARE(OtScalar(S("select count(*) from BUCH")), S("0"));
            QCOMPARE(OtScalar(S("select count(*) from RES")), S("0"));
            return;
        }
        const QString where = S(" from KND where KND_NR = %1").arg(b.KndNr);
        QCOMPARE(OtScalar(S("select KND_NAME1") + where), QString(80, u'm'));
        QCOMPARE(OtScalar(S("select KND_ORT") + where), S("Ort"));
        QCOMPARE(OtScalar(S("select KND_LAND") + where), land);
        QCOMPARE(OtScalar(S("select count(*) from RES where RES_BUCHNR = %1").arg(b.Nr)), S("2"));
        // Save() hands each created reservation back through its stay. A failing QVERIFY leaves
        // the test here, before the pointers are used.
        QVERIFY(r.Stays[0].Res && r.Stays[1].Res);
        QCOMPARE(r.Stays[0].Res->Typ, rtOption);
        // Both nights cost the same, so one detail covers the whole stay.
        QCOMPARE(r.Stays[0].Res->Details.Count(), 1);
        QCOMPARE(r.Stays[0].Res->Details.Items(0)->Preis, 80.0);
        // The price of each day as given.
        QCOMPARE(r.Stays[1].Res->Details.Count(), 2);
        QCOMPARE(r.Stays[1].Res->Details.Items(0)->Preis, 50.0);
    }

    // The stored limits count within their hard bounds; outside them, or unreadable, the
    // default holds, so that no stay to the last day a date can hold gets in.
    void limitsAreReadWithinTheirBounds_data()
    {
        QTest::addColumn<QString>("months");
        QTest::addColumn<QString>("nights");
        QTest::addColumn<int>("monthsRead");
        QTest::addColumn<int>("nightsRead");
        QTest::newRow("none stored") << QString() << QString() << 24 << 365;
        QTest::newRow("lowest") << S("1") << S("1") << 1 << 1;
        QTest::newRow("highest") << S("120") << S("3650") << 120 << 3650;
        // A value past a bound is not pulled back to it: 121 months gives the default 24, not 120.
        QTest::newRow("beyond the bounds") << S("121") << S("3651") << 24 << 365;
        QTest::newRow("far beyond") << S("99999") << S("2958465") << 24 << 365;
        QTest::newRow("zero and negative") << S("0") << S("-5") << 24 << 365;
        // Spaces around a number are ignored, so " 30 " is read as 30.
        QTest::newRow("no number") << S("x") << S(" 30 ") << 24 << 30;
    }
    void limitsAreReadWithinTheirBounds()
    {
        QFETCH(QString, months);
        QFETCH(QString, nights);
        QFETCH(int, monthsRead);
        QFETCH(int, nightsRead);
        QStringList setup;
        const QString param
            = S("insert into DBParam (DBP_NAME, DBP_STRINGVALUE) values ('%1', '%2')");
        // A null text stands for "none stored" and leaves DBParam without either key. The rows set
        // both values or neither, so testing one is enough.
        if (!months.isNull())
            setup << param.arg(TOnlineLimits::KeyMonthsAhead, months)
                  << param.arg(TOnlineLimits::KeyNights, nights);
        TTestDataModule m(QString(), setup);
        const TOnlineLimits l = TOnlineLimits::Read();
        QCOMPARE(l.MaxMonthsAhead, monthsRead);
        QCOMPARE(l.MaxNights, nightsRead);
        // What is read is what a stay is refused by: one night more than allowed is refused.
        const TDateTime today = OtDay(2026, 4, 1);
        // An empty text means the stay is accepted. With a limit of 1, leaving on 2 April passes
        // and leaving on 3 April is refused.
        QVERIFY(
            OnlineStayProblem(today, OtDay(2026, 4, 1).addDays(nightsRead), today, l).isEmpty());
        QVERIFY(!OnlineStayProblem(today, OtDay(2026, 4, 1).addDays(nightsRead + 1), today, l)
                     .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOnlineTakeover)
#include "tst_onlinetakeover.moc"
