/*
 * Checks how spa tax is posted on a booking, against a test database seeded with KURTAXE rates.
 * Each test builds a TBuchung in memory, posts through VerbucheKurtaxe or AddRes, and reads the
 * result back from the reservation's account. SpaTaxTotal adds up what is still live there under
 * one LSTNr: -11 for adults, -12 for the first child kind. MandantVorgaben is shared between the
 * tests, so the one that changes it depends on the reset in cleanup.
 */
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/lookups/mandant.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// KND is updated rather than inserted, so customer 1 has to be in the test database already.
const QStringList kSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "update KND set KND_NAME1 = 'Muster' where KND_NR = 1",
};

// Abgerechnetauf is set only together with Abgerechnet, so an open position never refers to an
// invoice.
std::unique_ptr<TLeistKontoPos> SpaTaxPos(int lst, bool invoiced, bool cancelled)
{
    auto p = std::make_unique<TLeistKontoPos>();
    p->IsNew = true;
    p->LSTNr = lst;
    p->LSTArt = LKA_KURTAXE;
    p->Summe = 2;
    p->Menge = 1;
    p->Text = QStringLiteral("Kurtaxe");
    p->Abgerechnet = invoiced;
    p->Abgerechnetauf = invoiced ? 7 : 0;
    p->Storniert = cancelled;
    return p;
}

// A group counts through its live children and a single position through its own Summe; adding
// both would count the group twice. Only the top-level LSTNr is compared, so children are taken
// whatever number they carry.
double SpaTaxTotal(const TLeistKonto *k, int lst)
{
    double sum = 0;
    for (const auto &p : k->PosList) {
        if (p->Deleted || p->LSTNr != lst)
            continue;
        if (p->UnterPosList.empty())
            sum += p->Summe;
        for (const auto &c : p->UnterPosList)
            if (!c->Deleted)
                sum += c->Summe;
    }
    return sum;
}

} // namespace

class TestBuchungKurtaxe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Runs after every test and data row, so a KURTAXE setting cannot make AddRes post spa tax in
    // a later one.
    void cleanup() { MandantVorgaben->KURTAXE = 0; }

    void replacingKeepsInvoicedAndCancelledPositions()
    {
        TTestDataModule m(QString(), kSetup);
        SqlRun(m.Conn(),
               QStringLiteral("insert into KURTAXE (KT_NR, KT_GUELTIGAB, KT_ERWBETRAG, "
                              "KT_ERWBEZ) values (1, '%1', 2.5, 'Kurtaxe Erw.')")
                   .arg(Day(-100).toSqlText()));
        TBuchung b;
        b.KndNr = 1;
        auto r = std::make_unique<TReserv>();
        r->ObjTyp = QStringLiteral("DZ");
        r->von = Day(1);
        r->bis = Day(5);
        r->Details.First()->von = r->von;
        // The booking takes ownership below and leaves r null, so the plain pointer has to be
        // taken first.
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        b.Konten = std::make_unique<TLeistKonten>();
        // The account must hold old positions before posting runs, so it is fetched here and not
        // afterwards as in the other tests.
        TLeistKonto *k = b.Konten->GetKonto(0, 0, -1, 0, res);
        TLeistKontoPos *open = k->AddPos(SpaTaxPos(-11, false, false));
        TLeistKontoPos *invoiced = k->AddPos(SpaTaxPos(-11, true, false));
        TLeistKontoPos *cancelled = k->AddPos(SpaTaxPos(-12, true, true));
        b.VerbucheKurtaxe(res);
        // Replaced positions are flagged and stay in PosList, which is why these pointers can
        // still be read after posting.
        QVERIFY(open->Deleted);
        QVERIFY(!invoiced->Deleted);
        // An invoiced position is not deleted: it stays, marked Storniert, and a counter-position
        // offsets it.
        QVERIFY(invoiced->Storniert);
        QVERIFY(!cancelled->Deleted);
        QCOMPARE(cancelled->Summe, 2.0);
        // One counter-position for the invoiced one, none for the cancelled one.
        int counters = 0;
        // Storno marks the counter-position, Storniert the position that was cancelled.
        for (const auto &p : k->PosList)
            if (p->Storno)
                ++counters;
        QCOMPARE(counters, 1);
    }

    // Day 5 is the departure, so nights 1 to 4 are charged: 2 * (2 + 2 + 3 + 3) = 20. If the
    // cancelled rate counted, night 4 would cost 99 and the total would be 212.
    void eachNightIsChargedAtItsOwnRate()
    {
        TTestDataModule m(QString(), kSetup);
        SqlRun(m.Conn(),
               QStringLiteral("insert into KURTAXE (KT_NR, KT_GUELTIGAB, KT_ERWBETRAG, "
                              "KT_ERWBEZ) values (1, '%1', 2, 'Kurtaxe alt')")
                   .arg(Day(-100).toSqlText()));
        SqlRun(m.Conn(),
               QStringLiteral("insert into KURTAXE (KT_NR, KT_GUELTIGAB, KT_ERWBETRAG, "
                              "KT_ERWBEZ) values (2, '%1', 3, 'Kurtaxe neu')")
                   .arg(Day(3).toSqlText()));
        // A cancelled rate is not used.
        SqlRun(m.Conn(),
               QStringLiteral("insert into KURTAXE (KT_NR, KT_GUELTIGAB, KT_ERWBETRAG, "
                              "KT_DATASTORNO) values (3, '%1', 99, 1)")
                   .arg(Day(4).toSqlText()));
        TBuchung b;
        b.KndNr = 1;
        auto r = std::make_unique<TReserv>();
        r->ObjTyp = QStringLiteral("DZ");
        r->von = Day(1);
        r->bis = Day(5);
        r->Details.First()->von = r->von;
        // The adult rate is multiplied by this head count for each night.
        r->Details.First()->TaxAnzErw = 2;
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        b.VerbucheKurtaxe(res);
        TLeistKonto *k = b.Konten->GetKonto(0, 0, -1, 0, res);
        // Two nights at 2, two at 3, for two adults.
        QCOMPARE(SpaTaxTotal(k, -11), 2 * (2 * 2.0 + 2 * 3.0));
        // Posting again replaces it.
        b.VerbucheKurtaxe(res);
        // If the first posting stayed live, the total would now be 40 instead of 20.
        QCOMPARE(SpaTaxTotal(k, -11), 2 * (2 * 2.0 + 2 * 3.0));
    }

    // Two adults; rates as "valid from day:amount:from night", each night at the rate valid on
    // its date, counted from the arrival for the rate's minimum night.
    void nightsFromTheRateAndItsMinimumNight_data()
    {
        QTest::addColumn<int>("arrival");
        QTest::addColumn<int>("departure");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("noRate");
        // Nights 5 to 8 are charged, 4 nights * 2 adults * 2.0 = 16; nights 1 to 4 have no rate
        // and raise no message.
        QTest::newRow("arrived before the only rate: the nights from its day")
            << 1 << 9 << QStringList {"5:2:1"} << 4 * 2 * 2.0 << false;
        QTest::newRow("from the third night") << 1 << 6 << QStringList {"-100:2:3"} << 3 * 2 * 2.0
                                              << false;
        // A rate is valid here but its third night is never reached, so nothing is charged and no
        // message appears.
        QTest::newRow("shorter than the minimum: nothing")
            << 1 << 3 << QStringList {"-100:2:3"} << 0.0 << false;
        // Nights 1 and 2 cost 2 each. Night 3 already belongs to the new rate but is only the
        // third of the stay, so it is free and does not fall back to the old rate. Nights 4 and 5
        // cost 3 each, which gives 10 per adult.
        QTest::newRow("a new rate's minimum counts from the arrival")
            << 1 << 6 << QStringList {"-100:2:1", "3:3:4"} << (2 + 2 + 3 + 3) * 2.0 << false;
        // Nights 6, 7 and 8 are charged. Counted from day 5 instead of the arrival, the sixth
        // night would fall on day 10, after the departure.
        QTest::newRow("a rate from mid-stay with a minimum")
            << 1 << 9 << QStringList {"5:2:6"} << 3 * 2 * 2.0 << false;
        // The departure day is not a night, so no night has a rate and the message is expected.
        QTest::newRow("the only rate starts on the departure day")
            << 1 << 9 << QStringList {"9:2:1"} << 0.0 << true;
    }
    void nightsFromTheRateAndItsMinimumNight()
    {
        QFETCH(int, arrival);
        QFETCH(int, departure);
        QFETCH(QStringList, rates);
        QFETCH(double, total);
        QFETCH(bool, noRate);
        TTestDataModule m(QString(), kSetup);
        int nr = 0;
        for (const QString &rate : rates) {
            const QStringList f = rate.split(QLatin1Char(':'));
            // The first arg fills %1, the lowest marker; the second call then fills %2 to %4
            // together.
            SqlRun(m.Conn(),
                   QStringLiteral("insert into KURTAXE (KT_NR, KT_GUELTIGAB, KT_ERWBETRAG, "
                                  "KT_ERWBEZ, KT_MININTANZ) values (%1, '%2', %3, 'Kurtaxe', %4)")
                       .arg(++nr)
                       .arg(Day(f[0].toInt()).toSqlText(), f[1], f[2]));
        }
        TBuchung b;
        b.KndNr = 1;
        auto r = std::make_unique<TReserv>();
        r->ObjTyp = QStringLiteral("DZ");
        r->von = Day(arrival);
        r->bis = Day(departure);
        r->Details.First()->von = r->von;
        r->Details.First()->TaxAnzErw = 2;
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        b.VerbucheKurtaxe(res);
        const QString none = QStringLiteral(
            "Für den Buchungszeitraum wurde keine Orts-/Kurtaxe definiert. Ergänzen Sie die "
            "Angaben oder deaktivieren Sie Berechnung der Orts-/Kurtaxe.");
        // The message list is compared in every row, so a stay that is free because of the minimum
        // night must also stay silent.
        QCOMPARE(m.Env.Msgs().Texts(), noRate ? QStringList {none} : QStringList());
        if (noRate)
            return;
        QCOMPARE(SpaTaxTotal(b.Konten->GetKonto(0, 0, -1, 0, res), -11), total);
    }

    void addingAReservationPostsSpaTaxPerPersonKind_data()
    {
        QTest::addColumn<bool>("rate");
        QTest::newRow("a rate is valid") << true;
        QTest::newRow("no rate is valid") << false;
    }
    void addingAReservationPostsSpaTaxPerPersonKind()
    {
        QFETCH(bool, rate);
        TTestDataModule m(QString(), kSetup);
        // The row without a rate runs second and relies on its new data module not showing the
        // rate inserted by the first.
        if (rate)
            SqlRun(m.Conn(),
                   QStringLiteral("insert into KURTAXE (KT_NR, KT_GUELTIGAB, KT_ERWBETRAG, "
                                  "KT_ERWBEZ, KT_AK1BETRAG, KT_AK1BEZ) values (1, '%1', 2.5, "
                                  "'Kurtaxe Erw.', 1, 'Kurtaxe Kind')")
                       .arg(Day(-100).toSqlText()));
        // Has to be set before AddRes, which then posts the spa tax itself; this test never calls
        // VerbucheKurtaxe.
        MandantVorgaben->KURTAXE = 2;
        TBuchung b;
        b.KndNr = 1;
        TReserv *res = b.AddRes(rtFest, Day(1), Day(5), QStringLiteral("DZ"), TDateTime(), 0, false,
                                2, 1, 0, 2, 1, 0, 0, QStringLiteral("STANDARD"), 80);
        TLeistKonto *k = b.Konten->GetKonto(0, 0, -1, 0, res);
        // Four nights give 4 * 2 * 2.5 = 20 for the adults and 4 * 1 * 1.0 = 4 for the child; the
        // third kind has nobody and stays at 0.
        QCOMPARE(SpaTaxTotal(k, -11), rate ? 4 * 2 * 2.5 : 0.0);
        QCOMPARE(SpaTaxTotal(k, -12), rate ? 4 * 1 * 1.0 : 0.0);
        QCOMPARE(SpaTaxTotal(k, -13), 0.0);
        if (rate)
            QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        else
            QCOMPARE(m.Env.Msgs().Texts(),
                     QStringList {QStringLiteral(
                         "Für den Buchungszeitraum wurde keine Orts-/Kurtaxe definiert. Ergänzen "
                         "Sie die Angaben oder deaktivieren Sie Berechnung der Orts-/Kurtaxe.")});
        // The lodging is posted all the same.
        double lodging = 0;
        // Numbers from -11 downwards are left out because the spa tax is posted there. Only the
        // Summe of top-level positions is read, not their children.
        for (const auto &p : k->PosList)
            if (!p->Deleted && p->LSTNr > -11)
                lodging += p->Summe;
        QCOMPARE(lodging, 4 * 80.0);
    }
};

QTEST_MAIN(TestBuchungKurtaxe)
#include "tst_buchungkurtaxe.moc"
