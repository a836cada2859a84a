/*
 * Posts services to the accounts of a small booking held in memory and checks the outcome code,
 * the account the new position lands on, its sum and mark, and the messages shown. Qt Test runs
 * init() before and cleanup() after each test function and each data row, so a test starts from
 * booking 1 with an empty account set and one price, 2.50 for service 21. A test adds what it
 * needs, takes its entry from Zeitung(), alters it and hands it to BucheLeistung() together with
 * the price source.
 */
#include "billing/leistbuchen.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "booking/prices/memorypreisquelle.h"
#include "booking/prices/preisstamm.h"
#include "booking/prices/zeiteinheit.h"
#include "common/testdb.h"
#include "foundation/lookups/mandant.h"

#include <QTest>

namespace {

// Days count from 1: BuchenDay(3) adds two days to 1 May 2026 and gives 3 May.
TDateTime BuchenDay(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, 1)).addDays(d - 1);
}

// Compared word for word with the message list, so a new wording in the posting code has to be
// repeated here.
const QString kNoRes = QStringLiteral("Bitte ordnen Sie Logis-Leistungen einer Reservierung zu!");

} // namespace

class TestLeistBuchen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TTestEnvironment> m_env;
    TMemoryPreisQuelle m_quelle;
    std::unique_ptr<TBuchung> m_b;

    // The list owns the reservation through a unique_ptr; the returned pointer therefore stays
    // valid when later calls make the list grow.
    TReserv *AddRes(int nr)
    {
        auto r = std::make_unique<TReserv>();
        r->Nr = nr;
        r->von = BuchenDay(3);
        r->bis = BuchenDay(6);
        m_b->ReservList.push_back(std::move(r));
        return m_b->ReservList.back().get();
    }
    // The -1 values stand for "no reservation" and "no guest". The tests rely on GetKonto()
    // creating an account that does not exist yet and returning the same pointer for the same key
    // afterwards.
    TLeistKonto *Main() { return m_b->Konten->GetKonto(1, -1, -1, 0, nullptr); }
    TLeistKonto *Room(int nr, int ukto = 0)
    {
        return m_b->Konten->GetKonto(1, nr, -1, ukto, nullptr);
    }
    // The 1 in Rhythmus matches the 1 that init() stores with the price of service 21.
    static TLeistBuchenEingabe Zeitung(bool logis = false)
    {
        TLeistBuchenEingabe e;
        e.LstNr = 21;
        e.Logis = logis;
        e.PreisListe = StandardPreisliste;
        e.von = BuchenDay(3);
        e.bis = BuchenDay(4);
        e.Rhythmus = 1;
        e.Text = QStringLiteral("Zeitung");
        return e;
    }
    int Positions() const
    {
        int n = 0;
        for (const auto &k : m_b->Konten->KontoList)
            n += k->GetPosCount(true);
        return n;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TTestEnvironment>();
        // A global shared by the whole process: without this reset, settings from an earlier test
        // would carry over into the next one.
        MandantVorgaben = TMandantVorgaben();
        MandantVorgaben->VGSTKZSERVICE = 2;
        m_quelle = TMemoryPreisQuelle();
        m_quelle.AddPreis(StandardPreisliste, pkLeistung, 21, 2.5, 1, QStringLiteral("Zeitung"));
        m_b = std::make_unique<TBuchung>();
        m_b->Nr = 1;
        m_b->Konten = std::make_unique<TLeistKonten>();
    }
    void cleanup()
    {
        // Reverse order of init(): the booking and its accounts are gone before the environment
        // they ran in is taken down.
        m_b.reset();
        m_env.reset();
    }

    void withoutAccountNothingIsPosted()
    {
        const TLeistBuchen r = BucheLeistung(*m_b, nullptr, Zeitung(), &m_quelle);
        QCOMPARE(r.Ergebnis, TLeistBuchenErgebnis::KeinKonto);
        QCOMPARE(m_env->Msgs().Texts(),
                 QStringList {QStringLiteral("Bitte erst ein Buchungskonto auswählen.")});
    }

    // Lodging chosen for the booking's account: rows "reservations, sub-account of the only
    // one, reservation number" -> where it lands.
    void lodgingFindsTheReservation_data()
    {
        QTest::addColumn<QList<int>>("reservations");
        QTest::addColumn<bool>("subAccount");
        // 0 can serve as the mark for "refused" because a reservation numbered 0 is itself one of
        // the refused cases.
        QTest::addColumn<int>("landsOn"); // reservation number, 0: refused
        QTest::newRow("one reservation") << QList<int> {10} << false << 10;
        QTest::newRow("two reservations") << QList<int> {10, 11} << false << 0;
        QTest::newRow("one with a sub-account") << QList<int> {10} << true << 0;
        QTest::newRow("one not yet saved") << QList<int> {0} << false << 0;
        QTest::newRow("none") << QList<int> {} << false << 0;
    }
    void lodgingFindsTheReservation()
    {
        QFETCH(QList<int>, reservations);
        QFETCH(bool, subAccount);
        QFETCH(int, landsOn);
        for (int nr : reservations)
            AddRes(nr);
        // Called for its side effect alone: it creates sub-account 1 of reservation 10, so the
        // reservation no longer has a single possible target.
        if (subAccount)
            Room(10, 1);
        TLeistKonto *main = Main();
        const TLeistBuchen r = BucheLeistung(*m_b, main, Zeitung(true), &m_quelle);
        if (landsOn == 0) {
            QCOMPARE(r.Ergebnis, TLeistBuchenErgebnis::LogisOhneReservierung);
            QCOMPARE(m_env->Msgs().Texts(), QStringList {kNoRes});
            QCOMPARE(Positions(), 0);
            return;
        }
        QCOMPARE(r.Ergebnis, TLeistBuchenErgebnis::Gebucht);
        QCOMPARE(r.Konto, main); // the previous account is current again
        // Pointer comparison: Room() has to find the account the posting used, not build a second
        // one.
        QCOMPARE(m_b->Konten->GetKontoByPosRef(r.NeuePos), Room(landsOn));
        QVERIFY(m_env->Msgs().Texts().isEmpty());
    }

    void servicesStayOnTheirAccount()
    {
        AddRes(10);
        AddRes(11);
        TLeistKonto *main = Main();
        const TLeistBuchen r = BucheLeistung(*m_b, main, Zeitung(), &m_quelle);
        QCOMPARE(r.Ergebnis, TLeistBuchenErgebnis::Gebucht);
        QCOMPARE(m_b->Konten->GetKontoByPosRef(r.NeuePos), main);
    }

    void manualPrice_data()
    {
        QTest::addColumn<bool>("manuell");
        QTest::addColumn<double>("preis");
        QTest::addColumn<double>("summe");
        // The 7.00 typed in must be ignored without the manual flag, so the sum is the list's
        // 2.50. The next row shows that a manual 0 is a real price and does not fall back to the
        // list.
        QTest::newRow("price list") << false << 7.0 << 2.5;
        QTest::newRow("manual 0") << true << 0.0 << 0.0;
        QTest::newRow("manual 4.00") << true << 4.0 << 4.0;
    }
    void manualPrice()
    {
        QFETCH(bool, manuell);
        QFETCH(double, preis);
        TLeistBuchenEingabe e = Zeitung();
        e.PreisManuell = manuell;
        e.Preis = preis;
        e.Markieren = true;
        const TLeistBuchen r = BucheLeistung(*m_b, Main(), e, &m_quelle);
        QCOMPARE(r.Ergebnis, TLeistBuchenErgebnis::Gebucht);
        QVERIFY(r.NeuePos);
        QTEST(r.NeuePos->Summe, "summe");
        QVERIFY(r.NeuePos->Marked());
    }

    // With check boxes, each day of a daily posting is marked, not only the last one.
    void everyDayOfAPostingIsMarked()
    {
        m_quelle.AddPreis(StandardPreisliste, pkLeistung, 22, 12.5, 3, QStringLiteral("Frühstück"));
        TLeistKonto *main = Main();
        // Present and unmarked before the posting, so the loop below can tell new positions from
        // old ones.
        TLeistKontoPos *alt = main->AddPos(std::make_unique<TLeistKontoPos>());
        TLeistBuchenEingabe e = Zeitung();
        e.LstNr = 22;
        e.Rhythmus = 3;
        e.von = BuchenDay(3);
        e.bis = BuchenDay(6);
        e.Text = QStringLiteral("Frühstück");
        e.Markieren = true;
        const TLeistBuchen r = BucheLeistung(*m_b, main, e, &m_quelle);
        QCOMPARE(r.Ergebnis, TLeistBuchenErgebnis::Gebucht);
        // One old position plus one for each of 3, 4 and 5 May; the end day, 6 May, gets none.
        QCOMPARE(Positions(), 4);
        for (const auto &p : main->PosList)
            QCOMPARE(p->Marked(), p.get() != alt);
    }

    void aServiceWithoutPriceIsReported()
    {
        TLeistBuchenEingabe e = Zeitung();
        // No price is stored for 55, neither in init() nor here.
        e.LstNr = 55;
        const TLeistBuchen r = BucheLeistung(*m_b, Main(), e, &m_quelle);
        QCOMPARE(r.Ergebnis, TLeistBuchenErgebnis::NichtGebucht);
        // Looks at the last message, so others may precede it.
        QCOMPARE(m_env->Msgs().Texts().last(), QStringLiteral("Leistung wurde nicht verbucht."));
        QCOMPARE(Positions(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLeistBuchen)
#include "tst_leistbuchen.moc"
