/*
 * Checks what an account dialog shows, without opening one: account names, position rows and
 * balances, the account tree and its start node, the preset period, the marks, the reservation
 * pictures and the sort order of rows. The tests share no state; each builds the booking,
 * reservation, account or row it needs and passes it to free functions. Most of the expected
 * values are finished display texts with German dates and decimal commas, so a change of format
 * shows up here as well as a change of logic.
 */
#include "billing/leistkontenansicht.h"
#include "booking/buchung.h"
#include "common/testdb.h"

#include <QTest>

namespace {

TDateTime AnsichtDay(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, 1)).addDays(d - 1);
}

// Handed to PosZeilen() as the source of tax rates: code 1 gives 7, any other code 19. Positions
// below carry code 1 and therefore show "7,0 %".
double Satz(int kz)
{
    return kz == 1 ? 7 : 19;
}

} // namespace

class TestLeistKontenAnsicht : public QObject
{
    Q_OBJECT

private slots:
    void kontoNamen()
    {
        TTestEnvironment env;
        TBuchung b;
        b.Nr = 42;
        auto r = std::make_unique<TReserv>();
        r->Nr = 10;
        r->ObjTyp = QStringLiteral("DZ");
        r->ObjNr = 101;
        // Taken before the move below, which leaves r empty; the object itself stays where it is,
        // now owned by the booking.
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        // Gets no number, as a reservation that has not been saved. Its account can be tied to it
        // only through the pointer passed as the last argument of GetKonto().
        auto neu = std::make_unique<TReserv>();
        neu->ObjTyp = QStringLiteral("EZ");
        neu->ObjNr = 7;
        TReserv *unsaved = neu.get();
        b.ReservList.push_back(std::move(neu));
        auto g = std::make_unique<TGast>();
        g->KndNr = 5;
        g->Name1 = QStringLiteral("Müller");
        g->Name2 = QStringLiteral("Anna");
        g->Res = res;
        b.GastList.push_back(std::move(g));
        // A set of its own, not b.Konten: GetKontoName() takes the account as an argument and
        // needs the booking just to look up reservations and guests.
        TLeistKonten set;
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, -1, -1, 0, nullptr)),
                 QStringLiteral("Buchung 42"));
        // A sub-account number above 0 is appended in brackets; 0 leaves the name as it is.
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, -1, -1, 2, nullptr)),
                 QStringLiteral("Buchung 42 (2)"));
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, 10, -1, 0, nullptr)),
                 QStringLiteral("DZ 101"));
        // Reservation number 0 fits no saved reservation, so the name "EZ 7" has to come from the
        // pointer.
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, 0, -1, 1, unsaved)),
                 QStringLiteral("EZ 7 (1)"));
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, -1, 5, 0, nullptr)),
                 QStringLiteral("Müller, Anna"));
        // Customer 6 is not among the guests of the booking: the name falls back to a placeholder
        // instead of failing.
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, -1, 6, 0, nullptr)), QStringLiteral("Gast ?"));
    }

    void zeilenUndSalden()
    {
        TTestEnvironment env;
        TBuchung b;
        b.Nr = 42;
        b.Konten = std::make_unique<TLeistKonten>();
        TLeistKonto *k = b.Konten->GetKonto(42, -1, -1, 0, nullptr);
        // The account owns the position after AddPos(); the returned pointer lets a test change it
        // later.
        auto add = [&](const QString &text, int von, int bis, double summe, bool abgerechnet) {
            auto p = std::make_unique<TLeistKontoPos>();
            p->Text = text;
            p->von = AnsichtDay(von);
            p->bis = AnsichtDay(bis);
            p->Menge = 3;
            p->STKZ = 1;
            p->Summe = summe;
            p->Abgerechnet = abgerechnet;
            return k->AddPos(std::move(p));
        };
        TLeistKontoPos *a = add(QStringLiteral("Logis"), 1, 3, 1234.5, false);
        add(QStringLiteral("Bar"), 2, 2, 10, true);
        a->SetMarked(true);
        add(QStringLiteral("Sauna"), 2, 2, 12, false);

        // With false the invoiced "Bar" is left out, so two of the three positions remain.
        auto rows = PosZeilen(b, k, false, Satz);
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0].Spalten, (QStringList {"Logis", "01.05.2026-03.05.2026", "3", "7,0 %",
                                                "1.234,50"}));
        // Start and end on the same day give one date instead of a range.
        QCOMPARE(rows[1].Spalten.at(1), QStringLiteral("02.05.2026"));
        // A null account asks for the positions of the whole booking; the last column then names
        // the account. With true the invoiced position is included, which makes three rows.
        rows = PosZeilen(b, nullptr, true, Satz);
        QCOMPARE(int(rows.size()), 3);
        QCOMPARE(rows[1].Spalten.last(), QStringLiteral("Buchung 42"));

        // 1,234.50 for "Logis" plus 12.00 for "Sauna"; the invoiced 10.00 does not count. The
        // selected sum further down holds just the marked "Logis".
        QCOMPARE(KontoSaldoText(*k), QStringLiteral("Kontosaldo: 1.246,50"));
        QCOMPARE(GesamtSaldoText(*b.Konten), QStringLiteral("Gesamtsaldo: 1.246,50"));
        QCOMPARE(AusgewaehltText(*b.Konten), QStringLiteral("Ausgewählt: 1.234,50"));
    }

    // Main account and its sub-account, a reservation with two sub-accounts and its guest under
    // each, the guest without reservation under the root.
    void baum()
    {
        TTestEnvironment env;
        TBuchung b;
        b.Nr = 42;
        b.Konten = std::make_unique<TLeistKonten>();
        auto r = std::make_unique<TReserv>();
        r->Nr = 10;
        r->ObjTyp = QStringLiteral("DZ");
        r->ObjNr = 101;
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        auto gast = [&](int knd, const QString &name, TReserv *gr) {
            auto g = std::make_unique<TGast>();
            g->KndNr = knd;
            g->Name1 = name;
            g->Name2 = QStringLiteral("X");
            g->Res = gr;
            b.GastList.push_back(std::move(g));
        };
        gast(5, QStringLiteral("Anna"), res);
        // Must not give a second node: Anna appears once under each account of the reservation.
        gast(5, QStringLiteral("Anna"), res); // a second stay of the same person
        gast(6, QStringLiteral("Bert"), nullptr);
        // These calls create the accounts, their result is not needed. Sub-account 0 of the
        // booking and of the reservation is not requested, yet both must appear as nodes 0 and 2.
        b.Konten->GetKonto(42, -1, -1, 1, nullptr);
        b.Konten->GetKonto(42, 10, -1, 1, nullptr);
        TLeistKonto *anna = b.Konten->GetKonto(42, -1, 5, 0, nullptr);

        const std::vector<TKontoKnoten> t = KontenBaum(b);
        QStringList lines;
        // Eltern is the index of the parent in the same vector, -1 for the root. "Anna, X<4" thus
        // hangs under entry 4, "DZ 101 (1)".
        for (const TKontoKnoten &k : t)
            lines << QStringLiteral("%1<%2").arg(k.Text).arg(k.Eltern);
        QCOMPARE(lines, (QStringList {"Buchung 42<-1", "Buchung 42 (1)<0", "DZ 101<0",
                                      "Anna, X<2", "DZ 101 (1)<0", "Anna, X<4", "Bert, X<0"}));
        QCOMPARE(t[2].Res, res);
        QVERIFY(t[3].Person);
        // Anna's one account is shown by nodes 3 and 5, and the lookup has to answer with 5. A
        // null account has no node and gives -1.
        QCOMPARE(KnotenVon(t, anna), 5);
        QCOMPARE(KnotenVon(t, nullptr), -1);
    }

    // Where the dialog opens, on a booking 42 with reservations 10 (guests 5 and 6) and one not
    // yet saved (guest 7), guest 8 without reservation: rows "customer, reservation, the
    // unsaved object, guests" -> the node's text and whether the overview comes first.
    void startKnoten_data()
    {
        QTest::addColumn<int>("knd");
        QTest::addColumn<int>("res");
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<bool>("oneGuest");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("overview");
        QTest::newRow("nothing chosen") << -1 << -1 << false << false << "Buchung 42" << true;
        QTest::newRow("reservation") << -1 << 10 << false << false << "DZ 101" << false;
        // Same choice as the row above; only the number of guests differs, and that alone brings
        // the overview to the front.
        QTest::newRow("one guest: overview") << -1 << 10 << false << true << "DZ 101" << true;
        QTest::newRow("person wins") << 6 << 10 << false << false << "Zwei, X" << false;
        // Customer 9 is not a guest of the booking, so the dialog falls back to the root, as it
        // does for the unknown reservation 77.
        QTest::newRow("person without stay") << 9 << -1 << false << false << "Buchung 42" << true;
        QTest::newRow("unsaved reservation") << -1 << -1 << true << false << "EZ 7" << false;
        QTest::newRow("unknown reservation") << -1 << 77 << false << false << "Buchung 42" << true;
    }
    void startKnoten()
    {
        QFETCH(int, knd);
        QFETCH(int, res);
        QFETCH(bool, unsaved);
        QFETCH(bool, oneGuest);
        TTestEnvironment env;
        TBuchung b;
        b.Nr = 42;
        b.Konten = std::make_unique<TLeistKonten>();
        // Returns the raw pointer of an object the booking owns; it stays valid when the next
        // reservation is added.
        auto reserv = [&](int nr, const char *typ, int obj) {
            auto r = std::make_unique<TReserv>();
            r->Nr = nr;
            r->ObjTyp = QString::fromLatin1(typ);
            r->ObjNr = obj;
            b.ReservList.push_back(std::move(r));
            return b.ReservList.back().get();
        };
        TReserv *dz = reserv(10, "DZ", 101);
        // Stays in the booking in the one-guest row too, so that row counts guests, not
        // reservations.
        TReserv *ez = reserv(0, "EZ", 7);
        auto gast = [&](int nr, const char *name, TReserv *r) {
            auto g = std::make_unique<TGast>();
            g->KndNr = nr;
            g->Name1 = QString::fromLatin1(name);
            g->Name2 = QStringLiteral("X");
            g->Res = r;
            b.GastList.push_back(std::move(g));
        };
        gast(5, "Eins", dz);
        if (!oneGuest) {
            gast(6, "Zwei", dz);
            gast(7, "Drei", ez);
            gast(8, "Vier", nullptr);
        }
        const std::vector<TKontoKnoten> baum = KontenBaum(b);
        const int start = StartKnoten(baum, b, knd, res, unsaved ? ez : nullptr);
        // Has to come before the index below: cast to size_t, a -1 would turn into a huge number
        // and read far outside the vector. On failure QVERIFY leaves the test function.
        QVERIFY(start >= 0);
        QTEST(baum[size_t(start)].Text, "node");
        QTEST(StartImGesamtueberblick(b, start), "overview");
    }

    // A stay from the 3rd to the 6th: rows "today" -> the period preset.
    void resZeitraum_data()
    {
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("von");
        QTest::newRow("before the stay") << 1 << 3;
        QTest::newRow("arrival day") << 3 << 3;
        QTest::newRow("within") << 4 << 4;
        // The test asks at 17:00, after the 10:00 departure, and still expects the 6th: the days
        // are compared, not the hours. From the 7th on the whole stay would be over, and the 9th
        // goes back to the arrival day.
        QTest::newRow("departure day") << 6 << 6;
        QTest::newRow("after the stay") << 9 << 3;
    }
    void resZeitraum()
    {
        QFETCH(int, today);
        QFETCH(int, von);
        auto at = [](int d, int hour) {
            return TDateTime::fromDate(QDate(2026, 5, d), QTime(hour, 0));
        };
        TReserv r;
        // Arrival at 14:00 and departure at 10:00 are there to show that the hours drop out: both
        // results must equal plain dates.
        r.von = at(3, 14);
        r.bis = at(6, 10);
        TDateTime start, ende;
        ResZeitraum(r, at(today, 17), start, ende);
        QCOMPARE(start, AnsichtDay(von));
        // The end is the departure day in every row; today moves the start only.
        QCOMPARE(ende, AnsichtDay(6));
    }

    // The mark of an account counts its open positions; an invoiced one never takes a mark, so
    // that an invoice cannot take it a second time.
    void markenOffenerPositionen()
    {
        TLeistKonto k;
        auto add = [&](bool abgerechnet) {
            auto p = std::make_unique<TLeistKontoPos>();
            p->Abgerechnet = abgerechnet;
            return k.AddPos(std::move(p));
        };
        TLeistKontoPos *a = add(false);
        TLeistKontoPos *b = add(false);
        // Already invoiced. The account below counts as fully marked although this position is
        // not.
        TLeistKontoPos *alt = add(true);
        QCOMPARE(KontoMarkeOf(k), TKontoMarke::Keine);
        KontoMarkeUmschalten(k);
        QCOMPARE(KontoMarkeOf(k), TKontoMarke::Alle);
        QVERIFY(a->Marked() && b->Marked());
        QVERIFY(!alt->Marked());
        b->SetMarked(false);
        QCOMPARE(KontoMarkeOf(k), TKontoMarke::Teils);
        KontoMarkeUmschalten(k); // some marked: all are unmarked
        QCOMPARE(KontoMarkeOf(k), TKontoMarke::Keine);
        QVERIFY(!a->Marked());
        // Setting marks directly must skip the invoiced position just as the toggle does.
        MarkiereOffene(k, true);
        QVERIFY(!alt->Marked());
        QCOMPARE(KontoMarkeOf(k), TKontoMarke::Alle);
    }

    void resBilder()
    {
        TReserv r;
        // For these six the status alone decides the picture; Typ is not set until after the loop.
        const QList<std::pair<TReservStatus, TResBild>> cases {
            {resCheckedIn, TResBild::Eingecheckt}, {resMovedIn, TResBild::Eingecheckt},
            {resCheckedOut, TResBild::Abgereist},  {resMovedOut, TResBild::Abgereist},
            {resNoShow, TResBild::NoShow},         {resOffer, TResBild::Angebot},
        };
        for (const auto &[status, bild] : cases) {
            r.Status = status;
            QCOMPARE(ResBildOf(r), bild);
        }
        // The loop leaves the status at resOffer, which has a picture of its own. With resNone the
        // reservation type decides.
        r.Status = resNone;
        r.Typ = rtOption;
        QCOMPARE(ResBildOf(r), TResBild::Option);
        r.Typ = rtFest;
        QCOMPARE(ResBildOf(r), TResBild::Fest);
    }

    void sortierung_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order"); // -1: a first, 1: b first, 0 equal
        QTest::newRow("text ascending") << "Bier" << "Wein" << 0 << -1;
        // Capitals sort before small letters, so "Wein" comes ahead of "bier".
        QTest::newRow("text case-sensitive") << "bier" << "Wein" << 0 << 1;
        // Larger quantities come first. As text "10" would also precede "9"; the last row, where 5
        // must come before 2, shows that numbers are compared.
        QTest::newRow("quantity: 10 before 9") << "10" << "9" << 2 << -1;
        QTest::newRow("equal quantities") << "3" << "3" << 2 << 0;
        // By calendar 15 January is earlier, but the texts are compared from the left and "01"
        // precedes "15".
        QTest::newRow("dates as text") << "01.02.2018" << "15.01.2018" << 1 << -1;
        QTest::newRow("amounts, larger first") << "1.234,50" << "99,00" << 4 << -1;
        QTest::newRow("tax rates") << "7,0 %" << "19,0 %" << 3 << 1;
        // The texts "x" and "y" are not used here; the test puts 2 and 5 into the third column
        // instead.
        QTest::newRow("beyond the row: third column") << "x" << "y" << 9 << 1;
    }
    void sortierung()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, column);
        QFETCH(int, order);
        // Both rows start out equal, so a difference can come only from the cell the test
        // replaces.
        QStringList ra {"A", "d", "1", "7,0 %", "1,00"};
        QStringList rb = ra;
        // The rows have five cells; writing to index 9 would be out of range. For such a column
        // the comparison is expected to use cell 2, the quantity.
        if (column < 5) {
            ra[column] = a;
            rb[column] = b;
        } else {
            ra[2] = QStringLiteral("2");
            rb[2] = QStringLiteral("5");
        }
        const int c = ComparePosZeilen(ra, rb, column);
        // Reduced to its sign, because the size of the result is not part of what is promised.
        QCOMPARE(c < 0 ? -1 : (c > 0 ? 1 : 0), order);
    }
};

QTEST_GUILESS_MAIN(TestLeistKontenAnsicht)
#include "tst_leistkontenansicht.moc"
