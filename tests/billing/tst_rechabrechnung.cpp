/*
 * Checks two choices of the billing code on bookings built in memory, without a database: which
 * positions a deposit invoice marks, and which rooms are offered for check-out once the invoice is
 * printed. The helpers build a booking with its accounts first, then add positions and rooms to
 * it, and the table rows vary one condition at a time.
 */
#include "billing/rechabrechnung.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"

#include <QTest>

namespace {

// A top-level position of the booking account; its state from flags.
TLeistKontoPos *RabPos(TBuchung &b, const QString &text, double summe, int lstNr,
                       bool abgerechnet = false, bool geloescht = false)
{
    auto p = std::make_unique<TLeistKontoPos>();
    p->Text = text;
    p->Summe = summe;
    p->Menge = 1;
    p->LSTNr = lstNr;
    p->LSTArt = LKA_LEISTUNG;
    p->von = p->bis = TDateTime::Today();
    p->Abgerechnet = abgerechnet;
    p->Deleted = geloescht;
    // The first call meets an empty TLeistKonten, so GetKonto has to supply the account itself.
    // The same key each time puts all positions into one account, which the test reads as
    // KontoList.front(). The account takes ownership; the returned pointer is for further changes.
    return b.Konten->GetKonto(b.Nr, -1, -1, 0, nullptr)->AddPos(std::move(p));
}

std::unique_ptr<TBuchung> RabBuchung()
{
    auto b = std::make_unique<TBuchung>();
    b->Nr = 7;
    // RabPos reaches through Konten, so it must be set before a position is added.
    b->Konten = std::make_unique<TLeistKonten>();
    return b;
}

// Rooms are numbered by their place in the list, the first being Nr 1 with ObjNr 101. The booking
// owns the room, so the returned pointer lasts no longer than the booking.
TReserv *RabZimmer(TBuchung &b, TReservStatus status, const TDateTime &bis)
{
    auto r = std::make_unique<TReserv>();
    r->Nr = int(b.ReservList.size()) + 1;
    r->ObjNr = 100 + r->Nr;
    r->von = TDateTime::Today().addDays(-3);
    r->bis = bis;
    r->Status = status;
    b.ReservList.push_back(std::move(r));
    return b.ReservList.back().get();
}

} // namespace

class TestRechAbrechnung : public QObject
{
    Q_OBJECT

private slots:
    // A deposit invoice chooses the open live positions; with the variant only the deposit
    // service's. Rows "deposits only" -> the marked texts.
    void aDepositInvoiceChoosesOpenPositions_data()
    {
        QTest::addColumn<bool>("nurAnzahlungen");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("all open") << false << QStringList {"Logis", "Anzahlung"};
        QTest::newRow("deposits only") << true << QStringList {"Anzahlung"};
    }
    void aDepositInvoiceChoosesOpenPositions()
    {
        QFETCH(bool, nurAnzahlungen);
        auto b = RabBuchung();
        RabPos(*b, QStringLiteral("Logis"), 90, 1);
        RabPos(*b, QStringLiteral("Anzahlung"), 50, AnzahlungsLstNr);
        // Already invoiced but marked beforehand: the choice must also remove old marks, not just
        // set new ones.
        RabPos(*b, QStringLiteral("Sekt"), 30, 2, true)->SetMarked(true);
        // Has the deposit service's number but is deleted, so it stays unmarked in both rows.
        RabPos(*b, QStringLiteral("Storniert"), 10, AnzahlungsLstNr, false, true);
        MarkiereAnzahlungsRechnung(*b->Konten, nurAnzahlungen);
        QStringList marked;
        for (const auto &p : b->Konten->KontoList.front()->PosList)
            if (p->Marked())
                marked << p->Text;
        QTEST(marked, "marked");
    }

    // The rooms offered for check-out after printing: rows "status, end, open amount left" ->
    // offered.
    void roomsOfferedForCheckOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<double>("offen");
        QTest::addColumn<bool>("offered");
        const TDateTime heute = TDateTime::Today();
        // Ten hours after midnight, thus the same day but later than the moment passed to
        // AuscheckbareZimmer.
        const TDateTime spaeter = TDateTime::fromMSecs(heute.msecs() + 10 * 3600 * 1000);
        QTest::newRow("checked in, ends today 0:00") << int(resCheckedIn) << heute << 0.0 << true;
        QTest::newRow("moved in, ended yesterday")
            << int(resMovedIn) << heute.addDays(-1) << 0.0 << true;
        QTest::newRow("ends later today") << int(resCheckedIn) << spaeter << 0.0 << false;
        QTest::newRow("an open position left") << int(resCheckedIn) << heute << 10.0 << false;
        // 0.004 is less than half a cent and rounds to 0.00, so this open position does not hold
        // the room back.
        QTest::newRow("open amount rounds to 0") << int(resCheckedIn) << heute << 0.004 << true;
        QTest::newRow("checked out already") << int(resCheckedOut) << heute << 0.0 << false;
        QTest::newRow("only reserved") << int(resNone) << heute << 0.0 << false;
    }
    void roomsOfferedForCheckOut()
    {
        QFETCH(int, status);
        QFETCH(TDateTime, bis);
        QFETCH(double, offen);
        QFETCH(bool, offered);
        auto b = RabBuchung();
        // An invoiced position of 180 is present in each row and must not count as an open amount.
        RabPos(*b, QStringLiteral("Logis"), 180, 1, true);
        if (offen != 0)
            RabPos(*b, QStringLiteral("Parken"), offen, 2);
        TReserv *r = RabZimmer(*b, TReservStatus(status), bis);
        const std::vector<TReserv *> zimmer = AuscheckbareZimmer(*b, TDateTime::Today());
        // On a wrong count QCOMPARE leaves the test here, so front() below is not reached with an
        // empty list.
        QCOMPARE(zimmer.size(), offered ? size_t(1) : size_t(0));
        if (offered)
            QCOMPARE(zimmer.front(), r);
    }
};

QTEST_MAIN(TestRechAbrechnung)
#include "tst_rechabrechnung.moc"
