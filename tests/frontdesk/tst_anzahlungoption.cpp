#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/kasseoffen.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "common/zahlungtexte.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/anzahlungkasse.h"
#include "frontdesk/anzahlungsrechnung.h"
#include "frontdesk/depositliste.h"
#include "frontdesk/optionen.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Day 1 is the first of March 2027.
TDateTime AODay(int d)
{
    return TDateTime::fromDate(QDate(2027, 3, 1)).addDays(d - 1);
}

TDateTime AOAt(int day, int hour, int minute = 0)
{
    return TDateTime::fromMSecs(AODay(day).msecs() + (hour * 60LL + minute) * 60000LL);
}

void AOExec(const QString &sql, const QVariantList &values = {})
{
    auto q = DDBasic->NewCommand(sql);
    for (int i = 0; i < values.size(); ++i)
        q->SetParam(QStringLiteral("P%1").arg(i), values[i]);
    q->ExecSQL();
}

int AOInt(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

void AOBuch(int nr, int knd, double anzahlung, const TDateTime &faellig,
            const TDateTime &bezahlt = TDateTime(), int storno = 0)
{
    AOExec(QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_ANZAHLUNG, BUCH_ANZFAELLIG, "
                          "BUCH_ANZBEZAHLT, BUCH_DATASTORNO) values (:P0, :P1, :P2, :P3, :P4, :P5)"),
           {nr, knd, anzahlung, QVariant::fromValue(faellig), QVariant::fromValue(bezahlt),
            storno ? QVariant(storno) : QVariant()});
}

void AOOption(int resNr, int buchNr, const TDateTime &optBis, int typ = 1, int storno = 0)
{
    AOExec(QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_VON, "
                          "RES_BIS, RES_TYP, RES_OPTBIS, RES_DATASTORNO) values (:P0, :P1, 0, 'DZ', "
                          ":P2, :P3, :P4, :P5, :P6)"),
           {resNr, buchNr, QVariant::fromValue(AODay(20)), QVariant::fromValue(AODay(22)), typ,
            QVariant::fromValue(optBis), storno});
}

QStringList AOOptionNrs(const std::vector<TOptionZeile> &list)
{
    QStringList nrs;
    for (const TOptionZeile &z : list)
        nrs << QString::number(z.ResNr);
    return nrs;
}

QStringList AODepositNrs(const std::vector<TDepositZeile> &list)
{
    QStringList nrs;
    for (const TDepositZeile &z : list)
        nrs << QString::number(z.BuchNr);
    return nrs;
}

// A stored booking of customer 1 with one room from day 20 to 22 and a deposit due on day 10.
int AOStoredBooking(double anzahlung)
{
    TBuchung b;
    b.KndNr = 1;
    b.Anzahlung = anzahlung;
    b.AnzFaelligam = AODay(10);
    if (!b.AddRes(rtFest, AODay(20), AODay(22), QStringLiteral("DZ"), TDateTime(), 0, false, 1, 0, 0,
                  0, 0, 0, 0, QStringLiteral("STANDARD"), 0)
        || !b.SaveBuchung())
        return 0;
    return b.Nr;
}

// A cash desk in memory: whether it is open and since when, what the user answers to opening
// it, and what the payment dialog returns; it notes each step taken.
struct TAOKasse
{
    bool Offen = false;
    TDateTime OffenSeit;
    bool Oeffnen = false; // the user's answer
    TDateTime GeoeffnetUm; // the opening time when opened on the question
    bool ZahlungOK = true;
    TDateTime ZahlungsZeit;
    int Kasse = 1;
    // What another desk does while the payment dialog is open.
    std::function<void()> WaehrendZahlung;
    QStringList Schritte;

    TKassenWege Wege()
    {
        TKassenWege w;
        w.IsKasseOffen = [this](TDateTime &seit) {
            Schritte << QStringLiteral("offen?");
            if (Offen)
                seit = OffenSeit;
            return Offen;
        };
        w.AskKasseOeffnen = [this] {
            Schritte << QStringLiteral("öffnen?");
            if (Oeffnen) {
                Offen = true;
                OffenSeit = GeoeffnetUm;
            }
            return Oeffnen;
        };
        w.ExecZahlung = [this](TZahlungsPos &z) {
            Schritte << QStringLiteral("zahlung");
            z.Zeitpunkt = ZahlungsZeit;
            z.Kasse = Kasse;
            if (WaehrendZahlung)
                WaehrendZahlung();
            return ZahlungOK;
        };
        return w;
    }
};

} // namespace

class TestAnzahlungOption : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init() { m_db = std::make_unique<TTestDataModule>(QString(), kBookingSetup + QStringList {kKasseOffen}); }
    void cleanup()
    {
        TBuchungSpeicher::BeforeStatement = nullptr;
        m_db.reset();
    }

    // Day 10 is today: an option due today has not expired, yesterday's has, at any hour.
    void optionDeadlines_data()
    {
        QTest::addColumn<bool>("nurAbgelaufen");
        QTest::addColumn<QStringList>("resNrs");
        QTest::newRow("all options by deadline") << false << QStringList {"2", "3", "1", "4", "5"};
        QTest::newRow("only expired") << true << QStringList {"2", "3"};
    }
    void optionDeadlines()
    {
        QFETCH(bool, nurAbgelaufen);
        QFETCH(QStringList, resNrs);
        AOBuch(1, 1, 0, TDateTime());
        AOOption(1, 1, AOAt(10, 0)); // today at midnight
        AOOption(2, 1, AOAt(9, 0)); // yesterday
        AOOption(3, 1, AOAt(9, 23, 59)); // yesterday, late
        AOOption(4, 1, AOAt(10, 18)); // today, with a time
        AOOption(5, 1, AOAt(11, 0)); // tomorrow
        AOOption(6, 1, AOAt(1, 0), 0); // firm
        AOOption(7, 1, AOAt(1, 0), 1, 1); // cancelled reservation
        AOBuch(2, 2, 0, TDateTime(), TDateTime(), 1);
        AOOption(8, 2, AOAt(1, 0)); // cancelled booking
        QCOMPARE(AOOptionNrs(LoadOptionen(nurAbgelaufen, AOAt(10, 15))), resNrs);
    }

    // Confirming one option of a booking makes it firm and leaves the other one listed.
    void confirmOption_leavesTheOthers()
    {
        TBuchung b;
        b.KndNr = 1;
        for (int i = 0; i < 2; ++i)
            QVERIFY(b.AddRes(rtOption, AODay(20), AODay(22), QStringLiteral("DZ"), AODay(12), 0, false,
                             1, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 0));
        QVERIFY(b.SaveBuchung());
        const auto before = LoadOptionen(false, AODay(10));
        QCOMPARE(before.size(), size_t(2));
        QVERIFY(OptionBestaetigen(b.Nr, before.front().ResNr));
        const auto after = LoadOptionen(false, AODay(10));
        QCOMPARE(AOOptionNrs(after), QStringList {QString::number(before.back().ResNr)});
        QCOMPARE(AOInt(QStringLiteral("select RES_TYP from RES where RES_NR = %1")
                           .arg(before.front().ResNr)),
                 0);
        QVERIFY(!OptionBestaetigen(b.Nr, 999999)); // no such reservation: nothing happens
        QVERIFY(!OptionBestaetigen(999999, 1));
    }

    // Day 10 is today, "ab" day 5.
    void depositList_data()
    {
        QTest::addColumn<bool>("nurUeberfaellig");
        QTest::addColumn<QStringList>("buchNrs");
        QTest::newRow("all from day 5") << false << QStringList {"2", "1", "3"};
        QTest::newRow("overdue: due today, also with a time") << true << QStringList {"2", "1"};
    }
    void depositList()
    {
        QFETCH(bool, nurUeberfaellig);
        QFETCH(QStringList, buchNrs);
        AOBuch(1, 1, 100, AOAt(10, 15)); // due today in the afternoon
        AOBuch(2, 1, 50, AOAt(6, 0));
        AOBuch(3, 1, 80, AOAt(11, 0)); // tomorrow
        AOBuch(4, 1, 60, AOAt(4, 0)); // before "ab": never listed
        AOBuch(5, 1, 70, AOAt(6, 0), AOAt(6, 9)); // paid
        AOBuch(6, 1, 0, AOAt(6, 0)); // no deposit
        AOBuch(7, 1, 90, AOAt(6, 0), TDateTime(), 1); // cancelled booking
        QCOMPARE(AODepositNrs(LoadDeposits(nurUeberfaellig, AOAt(5, 12), AOAt(10, 8))), buchNrs);
    }

    // The desk is made sure of before the payment dialog opens the drawer; a payment never lies
    // before the desk's opening.
    void cashDeskFirst_data()
    {
        QTest::addColumn<bool>("offen");
        QTest::addColumn<bool>("oeffnen");
        QTest::addColumn<bool>("zahlungOK");
        QTest::addColumn<int>("zahlungsStunde");
        QTest::addColumn<bool>("genommen");
        QTest::addColumn<int>("gebuchteStunde");
        QTest::addColumn<QStringList>("schritte");
        const QStringList open {"offen?", "zahlung"};
        QTest::newRow("open since 10, paid at 9: raised to the opening")
            << true << false << true << 9 << true << 10 << open;
        QTest::newRow("open since 10, paid at 11") << true << false << true << 11 << true << 11
                                                  << open;
        QTest::newRow("closed and left closed: no payment dialog, no drawer")
            << false << false << true << 11 << false << 0 << QStringList {"offen?", "öffnen?"};
        QTest::newRow("closed, opened on the question at 12, paid dated 11")
            << false << true << true << 11 << true << 12
            << QStringList {"offen?", "öffnen?", "offen?", "zahlung"};
        QTest::newRow("payment cancelled") << true << false << false << 11 << false << 0 << open;
    }
    void cashDeskFirst()
    {
        QFETCH(bool, offen);
        QFETCH(bool, oeffnen);
        QFETCH(bool, zahlungOK);
        QFETCH(int, zahlungsStunde);
        QFETCH(bool, genommen);
        QFETCH(int, gebuchteStunde);
        QFETCH(QStringList, schritte);
        TAOKasse kasse;
        kasse.Offen = offen;
        kasse.OffenSeit = AOAt(10, 10);
        kasse.Oeffnen = oeffnen;
        kasse.GeoeffnetUm = AOAt(10, 12);
        kasse.ZahlungOK = zahlungOK;
        kasse.ZahlungsZeit = AOAt(10, zahlungsStunde);
        TZahlungsPos z;
        QCOMPARE(KassiereAnzahlung(kasse.Wege(), z), genommen);
        QCOMPARE(kasse.Schritte, schritte);
        if (genommen) {
            QCOMPARE(z.Zeitpunkt, AOAt(10, gebuchteStunde));
            QCOMPARE(int(z.Typ), int(Z_ANZAHLUNG));
        }
    }

    // The payment and the paid date are one write: the booking leaves the list, and a second
    // confirmation finds it paid and takes nothing.
    void recordDeposit()
    {
        const int nr = AOStoredBooking(150);
        QVERIFY(nr);
        TAOKasse kasse;
        kasse.Offen = true;
        kasse.OffenSeit = AOAt(10, 8);
        kasse.ZahlungsZeit = AOAt(10, 9);
        QCOMPARE(ZahlungBestaetigen(nr, kasse.Wege()), TDepositErgebnis::Verbucht);
        QCOMPARE(AOInt(QStringLiteral("select count(*) from ZAHLUNG where Z_TYP = 4 and Z_RNR = -1 "
                                      "and Z_BUCHNR = %1 and Z_BETRAG = 150")
                           .arg(nr)),
                 1);
        TBuchung b;
        QVERIFY(b.LoadBuchung(nr));
        QCOMPARE(b.AnzBezahltam, AOAt(10, 9));
        QVERIFY(LoadDeposits(false, AODay(1), AODay(10)).empty());
        kasse.Schritte.clear();
        QCOMPARE(ZahlungBestaetigen(nr, kasse.Wege()), TDepositErgebnis::Veraendert);
        QVERIFY(kasse.Schritte.isEmpty());
        QCOMPARE(AOInt(QStringLiteral("select count(*) from ZAHLUNG")), 1);
    }

    // A failed booking save stores no payment either: the booking stays listed, and the retry
    // takes the deposit once.
    void failedSave_storesNoPayment()
    {
        const int nr = AOStoredBooking(150);
        TAOKasse kasse;
        kasse.Offen = true;
        kasse.OffenSeit = AOAt(10, 8);
        kasse.ZahlungsZeit = AOAt(10, 9);
        TBuchungSpeicher::BeforeStatement = [](TBuchung &, int n) {
            if (n == 4)
                throw EDatabaseError(QStringLiteral("Platte voll"));
        };
        QCOMPARE(ZahlungBestaetigen(nr, kasse.Wege()), TDepositErgebnis::Fehler);
        TBuchungSpeicher::BeforeStatement = nullptr;
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 QStringLiteral("Fehler beim Verbuchen der Anzahlung"));
        QCOMPARE(AOInt(QStringLiteral("select count(*) from ZAHLUNG")), 0);
        QCOMPARE(AODepositNrs(LoadDeposits(false, AODay(1), AODay(10))),
                 QStringList {QString::number(nr)});
        QCOMPARE(ZahlungBestaetigen(nr, kasse.Wege()), TDepositErgebnis::Verbucht);
        QCOMPARE(AOInt(QStringLiteral("select count(*) from ZAHLUNG")), 1);
    }

    // The money is taken, but the save can never store it: the booking was deleted while the
    // payment dialog was open, or the desk is not set up. The refusal alone says so and to hand
    // the amount back; nothing is stored.
    void refusedForGood_data()
    {
        AnzahlungAbgewiesenFaelle();
    }
    void refusedForGood()
    {
        QFETCH(bool, loeschen);
        QFETCH(int, kasseNr);
        QFETCH(QString, text);
        const int nr = AOStoredBooking(150);
        TAOKasse kasse;
        kasse.Offen = true;
        kasse.OffenSeit = AOAt(10, 8);
        kasse.ZahlungsZeit = AOAt(10, 9);
        kasse.Kasse = kasseNr;
        if (loeschen)
            kasse.WaehrendZahlung = [nr] { QVERIFY(TBuchung().DeleteBuchung(nr)); };
        m_db->Env.Msgs().Clear();
        QCOMPARE(ZahlungBestaetigen(nr, kasse.Wege()), TDepositErgebnis::Abgewiesen);
        const QString expected
            = text.isEmpty() ? BuchungGeloeschtZahlung(nr, QStringLiteral("150,00")) : text;
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {expected});
        QCOMPARE(AOInt(QStringLiteral("select count(*) from ZAHLUNG")), 0);
    }

    // Declining to open the desk records nothing and leaves the booking listed.
    void closedDesk_recordsNothing()
    {
        const int nr = AOStoredBooking(150);
        TAOKasse kasse;
        QCOMPARE(ZahlungBestaetigen(nr, kasse.Wege()), TDepositErgebnis::Abgebrochen);
        QVERIFY(!kasse.Schritte.contains(QStringLiteral("zahlung")));
        QCOMPARE(AOInt(QStringLiteral("select count(*) from ZAHLUNG")), 0);
        QCOMPARE(LoadDeposits(false, AODay(1), AODay(10)).size(), size_t(1));
    }

    // The deposit invoice: the deposit stands as service 12 on the booking account while the
    // billing dialog runs. Invoiced, a counter position "Anzahlung #<invoice>" of minus the
    // amount follows; left open, the deposit position goes, so that no later invoice bills
    // it as revenue.
    void depositInvoice_data()
    {
        QTest::addColumn<bool>("invoiced");
        QTest::addColumn<QStringList>("positions");
        QTest::newRow("invoiced") << true
                                  << QStringList {"150/1/77", "-150/0/0 Anzahlung #77"};
        QTest::newRow("left open") << false << QStringList {};
    }
    void depositInvoice()
    {
        QFETCH(bool, invoiced);
        QFETCH(QStringList, positions);
        const int nr = AOStoredBooking(150);
        QStringList during;
        QVERIFY(StelleAnzahlungInRechnung(nr, 150, [&](int buchNr) {
            QCOMPARE(buchNr, nr);
            during = AOBookingAccount(nr);
            if (invoiced)
                AOExec(QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                      "LK_ABGERECHNETAUF = 77 where LK_BUCHNR = :P0 and "
                                      "LK_RESNR = -1"),
                       {buchNr});
        }));
        QCOMPARE(during, QStringList {"150/0/0"});
        QCOMPARE(AOBookingAccount(nr), positions);
    }

private:
    // The live positions of the booking account as "amount/invoiced/invoice[ text]".
    static QStringList AOBookingAccount(int nr)
    {
        auto q = DDBasic->NewQuery(QStringLiteral(
            "select LK_SUMME, LK_ABGERECHNET, LK_ABGERECHNETAUF, LK_TEXT, LK_LSTNR from LEISTKONTO "
            "where LK_BUCHNR = %1 and LK_RESNR = -1 and LK_DATASTORNO = 0 order by LK_POS")
                                       .arg(nr));
        QStringList rows;
        for (q->Open(); !q->Eof(); q->Next()) {
            QString row = QStringLiteral("%1/%2/%3")
                              .arg(q->AsFloat(QStringLiteral("LK_SUMME")))
                              .arg(q->AsInteger(QStringLiteral("LK_ABGERECHNET")))
                              .arg(q->AsInteger(QStringLiteral("LK_ABGERECHNETAUF")));
            if (q->AsFloat(QStringLiteral("LK_SUMME")) < 0)
                row += u' ' + q->AsString(QStringLiteral("LK_TEXT"));
            if (q->AsInteger(QStringLiteral("LK_LSTNR")) != AnzahlungsLeistung)
                row += QStringLiteral(" (Leistung %1)").arg(q->AsInteger(QStringLiteral("LK_LSTNR")));
            rows << row;
        }
        return rows;
    }

    std::unique_ptr<TTestDataModule> m_db;
};

QTEST_GUILESS_MAIN(TestAnzahlungOption)
#include "tst_anzahlungoption.moc"
