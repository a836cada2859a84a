/*
 * Tests the logic behind the booking dialogs without opening one: proposed dates and deposits,
 * text and layout splitting, the reservation list, day details, room choice and the guest tree.
 * Most cases build a booking in memory with Res and Gast and call one free function on it. Cases
 * that depend on stored accounts, prices or other bookings create a TTestDataModule and save
 * first, because those functions read the database. Details and Tree turn the results into
 * strings, so that a whole state is compared at once.
 */
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "frontdesk/anzahlung.h"
#include "frontdesk/buchungsinfo.h"
#include "frontdesk/gastbaum.h"
#include "frontdesk/objzuord.h"
#include "frontdesk/resdetedit.h"
#include "frontdesk/resedit.h"
#include "frontdesk/reslistzeile.h"
#include "frontdesk/ui/dlgeditresdet.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// For rules that measure against the current date; Day gives fixed dates for the tests that don't
// depend on it.
TDateTime Today(int d = 0)
{
    return TDateTime::Today().addDays(d);
}

TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2027, 3, 1)).addDays(d - 1);
}

// Puts the reservation straight into the list, past AddRes and its checks. The booking owns it;
// the returned pointer stays valid while the list grows, because the list holds pointers, but not
// once the entry is removed.
TReserv *Res(TBuchung &b, const QString &typ, int von, int bis, int room = 0, int adults = 1)
{
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = typ;
    r->von = Day(von);
    r->bis = Day(bis);
    r->ObjNr = room;
    // A new reservation already has a first detail, and its start has to match the arrival.
    r->Details.First()->von = r->von;
    r->Details.First()->AnzErw = adults;
    b.ReservList.push_back(std::move(r));
    return b.ReservList.back().get();
}

TGast *Gast(TBuchung &b, int knd, TReserv *res, const QString &name)
{
    auto g = std::make_unique<TGast>();
    g->KndNr = knd;
    g->Name1 = name;
    g->Res = res;
    // A guest without a room gets empty dates; with a room, the guest takes over the dates of the
    // stay.
    g->von = res ? res->von : TDateTime();
    g->bis = res ? res->bis : TDateTime();
    b.GastList.push_back(std::move(g));
    return b.GastList.back().get();
}

TGastAdresse Adresse(int nr, int typ, const QString &name)
{
    TGastAdresse a;
    a.KndNr = nr;
    a.KndTyp = typ;
    a.Name1 = name;
    return a;
}

// The details as "day:adults/price list/package/price" from the stay's first day (day 1).
QStringList Details(const TReserv &r)
{
    QStringList list;
    for (int i = 0; i < r.Details.Count(); ++i) {
        const TResDetail &d = *r.Details.Items(i);
        // A detail that starts on 3 March with one adult, price list STANDARD, no package and no
        // price becomes "3:1/STANDARD/0/0".
        list << QStringLiteral("%1:%2/%3/%4/%5")
                    .arg(int(d.von.days() - Day(1).days()) + 1)
                    .arg(d.AnzErw)
                    .arg(d.PreisTyp)
                    .arg(d.Arrang)
                    .arg(d.Preis);
    }
    return list;
}

// The tree as indented texts.
QStringList Tree(const QList<TGastKnoten> &nodes, const QString &indent = QString())
{
    QStringList lines;
    for (const TGastKnoten &n : nodes) {
        lines << indent + n.Text;
        // Adds the children right below their parent, two blanks deeper per level, so the order of
        // the lines is the order of the tree.
        lines << Tree(n.Kinder, indent + QStringLiteral("  "));
    }
    return lines;
}

} // namespace

class TestBuchungDlgLogik : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void theDueDateFollowsTheHotelsRule_data()
    {
        QTest::addColumn<QList<int>>("arrivals"); // days from today, in list order
        QTest::addColumn<int>("typ");
        QTest::addColumn<int>("tage");
        QTest::addColumn<int>("buchDatum"); // days from today
        QTest::addColumn<int>("due"); // days from today
        QTest::newRow("no reservation") << QList<int> {} << 0 << 7 << 0 << 0;
        // The first arrival counts even when it has passed, and the later one does not replace it.
        // Seven days before yesterday lies in the past, so today is proposed.
        QTest::newRow("yesterday, then in ten days") << QList<int> {-1, 10} << 0 << 7 << 0 << 0;
        // A past arrival further down the list does not displace the one in ten days: 10 - 7 = 3.
        QTest::newRow("in ten days, then yesterday") << QList<int> {10, -1} << 0 << 7 << 0 << 3;
        // The order of the list does not matter among future arrivals: 12 is earlier than 20, and
        // 12 - 7 = 5.
        QTest::newRow("the earlier of two") << QList<int> {20, 12} << 0 << 7 << 0 << 5;
        QTest::newRow("rule 1, booked today") << QList<int> {60} << 1 << 30 << 0 << 30;
        // Rule 1 counts from the booking date: -40 + 30 = -10, which is past and becomes today.
        QTest::newRow("rule 1, booked 40 days back") << QList<int> {60} << 1 << 30 << -40 << 0;
        QTest::newRow("another rule keeps the arrival") << QList<int> {9} << 2 << 30 << 0 << 9;
    }
    void theDueDateFollowsTheHotelsRule()
    {
        QFETCH(QList<int>, arrivals);
        QFETCH(int, typ);
        QFETCH(int, tage);
        QFETCH(int, buchDatum);
        QFETCH(int, due);
        TTestEnvironment env;
        TReservList list;
        for (int a : arrivals) {
            list.push_back(std::make_unique<TReserv>());
            list.back()->von = Today(a);
            list.back()->bis = Today(a + 2);
        }
        QCOMPARE(AnzFaelligVorschlag(list, Today(buchDatum), TDateTime::Now(), tage, typ),
                 Today(due));
    }

    void theDepositProposalIsAQuarterOfTheOpenBalance()
    {
        const TAnzahlungVorschlag v = AnzahlungVorschlag(1000.0, TDateTime::Now());
        QCOMPARE(v.Betrag, 250.0);
        QCOMPARE(v.Faellig, Today(14));
        // Halves to even, as the money rounding does.
        QCOMPARE(AnzahlungVorschlag(0.5, TDateTime::Now()).Betrag, 0.12);
    }

    void theOptionDateIsProposed_data()
    {
        QTest::addColumn<int>("typ");
        QTest::addColumn<int>("tage");
        QTest::addColumn<int>("buchDatum");
        QTest::addColumn<int>("arrival");
        QTest::addColumn<int>("option");
        // Rule 0 counts back from the arrival: 10 - 14 = -4 lies in the past, so the option ends
        // today, while 30 - 14 gives 16 in the next row.
        QTest::newRow("rule 0, arrival in 10 days") << 0 << 14 << 0 << 10 << 0;
        QTest::newRow("rule 0, arrival in 30 days") << 0 << 14 << 0 << 30 << 16;
        // Rule 1 counts forward from the booking date: -3 + 14 = 11.
        QTest::newRow("rule 1") << 1 << 14 << -3 << 30 << 11;
        // 0 + 14 would be day 14, after the arrival on day 5, so the arrival is the limit.
        QTest::newRow("rule 1, never after the arrival") << 1 << 14 << 0 << 5 << 5;
    }
    void theOptionDateIsProposed()
    {
        QFETCH(int, typ);
        QFETCH(int, tage);
        QFETCH(int, buchDatum);
        QFETCH(int, arrival);
        QFETCH(int, option);
        QCOMPARE(OptionDatumVorschlag(typ, tage, Today(buchDatum), Today(arrival),
                                      TDateTime::Now()),
                 Today(option));
    }

    void hintsAreCutAtTheFirstBlankFromThe50thCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QString a49(49, u'a'), b50(50, u'b');
        // An empty text still makes one line, an empty one, and not an empty list.
        QTest::newRow("empty") << QString() << QStringList {QString()};
        QTest::newRow("short") << "Halbpension ab Montag" << QStringList {"Halbpension ab Montag"};
        // The blank at position 50 is already far enough for a cut. It disappears and starts
        // neither line.
        QTest::newRow("a blank as 50th character")
            << QString(a49 + " rest") << QStringList {a49, "rest"};
        QTest::newRow("a blank as 51st character") << QString(a49 + "x rest")
                                                    << QStringList {a49 + "x", "rest"};
        // The cut falls on the blank at position 53. The rest has blanks too but is shorter than
        // 50 characters, so it stays whole.
        QTest::newRow("a blank only later")
            << QString(b50 + "bb Rest der Zeile") << QStringList {b50 + "bb", "Rest der Zeile"};
        // A text is never cut inside a word, so 120 characters without a blank stay one line.
        QTest::newRow("no blank") << QString(120, u'c') << QStringList {QString(120, u'c')};
        // Counting starts again after a cut: the second block of 50 is again cut at its 51st
        // character.
        QTest::newRow("three lines")
            << QString(b50 + " " + b50 + " Ende")
            << QStringList {b50, b50, "Ende"};
    }
    void hintsAreCutAtTheFirstBlankFromThe50thCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        // The lines are joined by a line feed followed by a carriage return, in this order.
        QCOMPARE(WrapHintText(text), lines.join(QStringLiteral("\n\r")));
    }

    void theTextsPageSharesItsExtraRoom_data()
    {
        QTest::addColumn<int>("breite");
        QTest::addColumn<int>("hoehe");
        QTest::addColumn<bool>("felder");
        QTest::addColumn<QList<int>>("memos"); // heights
        QTest::addColumn<QList<int>>("feldHoehen");
        QTest::addColumn<QList<int>>("breiten"); // memos, fields
        QTest::newRow("smallest") << 0 << 0 << true << QList<int> {0, 0}
                                  << QList<int> {0, 0, 0, 0, 0, 0} << QList<int> {0, 0};
        // Negative extra room counts as none, so nothing shrinks below its smallest size.
        QTest::newRow("below the smallest") << -30 << -12 << true << QList<int> {0, 0}
                                            << QList<int> {0, 0, 0, 0, 0, 0} << QList<int> {0, 0};
        QTest::newRow("even") << 100 << 120 << true << QList<int> {60, 60}
                              << QList<int> {20, 20, 20, 20, 20, 20} << QList<int> {50, 50};
        // 125 over two memos is 63 and 62; over six fields it is 20 with 5 left, so the first five
        // get 21. The parts add up to 125 again.
        QTest::newRow("pixels left over go first")
            << 101 << 125 << true << QList<int> {63, 62} << QList<int> {21, 21, 21, 21, 21, 20}
            << QList<int> {51, 50};
        // Without the fields the memos take the full width of 101 instead of sharing it, while
        // their heights are split as before.
        QTest::newRow("without the group fields")
            << 101 << 125 << false << QList<int> {63, 62} << QList<int> {0, 0, 0, 0, 0, 0}
            << QList<int> {101, 0};
    }
    void theTextsPageSharesItsExtraRoom()
    {
        QFETCH(int, breite);
        QFETCH(int, hoehe);
        QFETCH(bool, felder);
        QFETCH(QList<int>, memos);
        QFETCH(QList<int>, feldHoehen);
        QFETCH(QList<int>, breiten);
        const TInfoSeiteTeilung t = InfoSeiteTeilung(breite, hoehe, felder);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE((QList<int> {t.Memo[0], t.Memo[1]}), memos);
        QCOMPARE((QList<int>(std::begin(t.Feld), std::end(t.Feld))), feldHoehen);
        QCOMPARE((QList<int> {t.MemoBreite, t.FeldBreite}), breiten);
    }

    void theListShowsRoomsAndSelectsTheLastByDefault()
    {
        TTestEnvironment env;
        TBuchung b;
        TReserv *a = Res(b, QStringLiteral("DZ"), 1, 4, 0);
        TReserv *c = Res(b, QStringLiteral("DZ"), 1, 4, 101);
        c->WunschObj = 102;
        a->Nr = 7;
        c->Nr = 9;
        c->Typ = rtOption;
        // The text shows the wished room before the slash and the assigned one after it, with "-"
        // and "?" where there is none.
        QCOMPARE(ResZimmerText(*a), QStringLiteral("-/?"));
        QCOMPARE(ResZimmerText(*c), QStringLiteral("102/101"));
        QCOMPARE(ResImage(*a), 0);
        QCOMPARE(ResImage(*c), 13);
        // The type is still an option, yet the image changes from 13 to 12: the offer status goes
        // before the type.
        c->Status = resOffer;
        QCOMPARE(ResImage(*c), 12);
        // A known reservation number selects its own row. Both -1 and the unknown number 8 select
        // the last row, and an empty list gives -1.
        QCOMPARE(ResZeileZuWaehlen(b.ReservList, 7), 0);
        QCOMPARE(ResZeileZuWaehlen(b.ReservList, -1), 1);
        QCOMPARE(ResZeileZuWaehlen(b.ReservList, 8), 1);
        QCOMPARE(ResZeileZuWaehlen(TReservList(), -1), -1);
        // Not stored: no price to show.
        const QList<TResListZeile> rows = ResListZeilen(b.ReservList, 0);
        // From day 1 to day 4 are three nights; the day of departure is not counted.
        QCOMPARE(rows[0].Dauer, QStringLiteral("3"));
        QCOMPARE(rows[0].Pers, QStringLiteral("1/0/0"));
        QCOMPARE(rows[1].Status, QStringLiteral("Option"));
        QCOMPARE(rows[1].Einzelpreis, QStringLiteral("***"));
    }

    void theListReadsThePricesOfAllRoomsAtOnce()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *flat = b.AddRes(rtFest, Day(1), Day(4), QStringLiteral("DZ"), TDateTime(), 0,
                                 false, 2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        TReserv *none = b.AddRes(rtFest, Day(1), Day(3), QStringLiteral("EZ"), TDateTime(), 0,
                                 false, 1, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 0);
        // The prices are looked up by booking number, so the booking has to be saved before the
        // list is built.
        QVERIFY(b.SaveBuchung());
        const QList<TResListZeile> rows = ResListZeilen(b.ReservList, b.Nr);
        QCOMPARE(rows[0].Einzelpreis, QStringLiteral("80,00"));
        // Three nights at 80.00 make 240.00.
        QCOMPARE(rows[0].Gesamtpreis, QStringLiteral("240,00"));
        // Nothing priced: both 0 show as stars.
        QCOMPARE(rows[1].Einzelpreis, QStringLiteral("***"));
        // Prices exist in two ways, for one reservation and for a set read together. Both have to
        // agree, for the priced room and for the one without a price.
        for (TReserv *r : {flat, none}) {
            double einzel = 0, gesamt = 0;
            const bool simple = r->IsSimplePreis(b.Nr, einzel, gesamt);
            const TSimplePreis p = TReserv::SimplePreise(b.Nr, {r->Nr}).value(r->Nr);
            QCOMPARE(p.Simple, simple);
            QCOMPARE(p.Einzel, einzel);
            QCOMPARE(p.Gesamt, gesamt);
        }
    }

    // A room changed to another category shows the new category's price before the save.
    void theListShowsAChangedCategorysPrice()
    {
        // The price list holds 80 for DZ and 50 for EZ, so the price shown tells which category
        // was used.
        TTestDataModule m(QString(), kBookingSetup + QStringList {
            "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJTKUERZEL, PRST_VGPREIS, "
            "PRST_RYTHM) values (1, 'STANDARD', 'DZ', 80, 2)",
            "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJTKUERZEL, PRST_VGPREIS, "
            "PRST_RYTHM) values (2, 'STANDARD', 'EZ', 50, 2)"});
        TBuchung b;
        b.KndNr = 1;
        // The price is passed as 0, so the 80.00 expected below comes from the price list and not
        // from the reservation.
        b.AddRes(rtFest, Day(1), Day(4), QStringLiteral("DZ"), TDateTime(), 0, false, 1, 0, 0, 0,
                 0, 0, 0, QStringLiteral("STANDARD"), 0);
        QVERIFY(b.SaveBuchung());
        // A second booking object reads the stored state, so nothing left in b can influence the
        // prices.
        TBuchung loaded;
        QVERIFY(loaded.LoadBuchung(b.Nr));
        // With the booking as third argument the list also reflects changes in memory; the last
        // check leaves it out and gets the stored price.
        QCOMPARE(ResListZeilen(loaded.ReservList, loaded.Nr, &loaded)[0].Einzelpreis,
                 QStringLiteral("80,00"));
        TReserv *r = loaded.ReservList.front().get();
        // Everything but the category is passed on as the reservation has it, so the new price can
        // come from nothing else.
        QVERIFY(loaded.ChangeRes(r, r->Typ, r->von, r->bis, QStringLiteral("EZ"), r->Optbis, 0,
                                 r->Verpflegung, &r->Details, true));
        const TResListZeile z = ResListZeilen(loaded.ReservList, loaded.Nr, &loaded)[0];
        QCOMPARE(z.Einzelpreis, QStringLiteral("50,00"));
        // Three nights at the EZ price of 50 make 150.
        QCOMPARE(z.Gesamtpreis, QStringLiteral("150,00"));
        // Read from the stored accounts alone, the old price stands until the save.
        QCOMPARE(ResListZeilen(loaded.ReservList, loaded.Nr)[0].Einzelpreis,
                 QStringLiteral("80,00"));
    }

    void aChangedDayHoldsForThatDayOnly_data()
    {
        QTest::addColumn<QStringList>("start"); // details as "day:adults/list/package/price"
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("after");
        // A detail holds until the next one starts. Changing day 3 alone therefore needs two new
        // ones: day 3 with two adults, and day 4 that goes back to one.
        QTest::newRow("adults of day 3")
            << QStringList {"1:1/STANDARD/0/0"} << 3 << int(rdAnzErw) << "2"
            << QStringList {"1:1/STANDARD/0/0", "3:2/STANDARD/0/0", "4:1/STANDARD/0/0"};
        // The stay ends on day 6, so day 5 is the last night and no detail has to restore the old
        // value after it.
        QTest::newRow("the last night")
            << QStringList {"1:1/STANDARD/0/0"} << 5 << int(rdAnzErw) << "3"
            << QStringList {"1:1/STANDARD/0/0", "5:3/STANDARD/0/0"};
        // The typed price has a decimal comma, while the detail text prints the number with a
        // point. The first detail is changed in place and day 2 restores the old price.
        QTest::newRow("the first night's price")
            << QStringList {"1:1/STANDARD/0/0"} << 1 << int(rdPreis) << "89,5"
            << QStringList {"1:1/STANDARD/0/89.5", "2:1/STANDARD/0/0"};
        // An unchanged value must not split the stay; the function then reports that nothing
        // changed.
        QTest::newRow("the same value again")
            << QStringList {"1:2/STANDARD/0/0"} << 2 << int(rdAnzErw) << "2"
            << QStringList {"1:2/STANDARD/0/0"};
        // Day 3 already has its own detail, so none is added to restore the old values after day
        // 2.
        QTest::newRow("before a later detail")
            << QStringList {"1:1/STANDARD/0/0", "3:2/STANDARD/0/0"} << 2 << int(rdAnzAK1) << "1"
            << QStringList {"1:1/STANDARD/0/0", "2:1/STANDARD/0/0", "3:2/STANDARD/0/0"};
        // The old package 4 has to come back on day 2, since just the first night gives it up.
        QTest::newRow("the package of none is 0")
            << QStringList {"1:1/STANDARD/4/0"} << 1 << int(rdArrangement) << ""
            << QStringList {"1:1/STANDARD/0/0", "2:1/STANDARD/4/0"};
    }
    void aChangedDayHoldsForThatDayOnly()
    {
        QFETCH(QStringList, start);
        QFETCH(int, day);
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QStringList, after);
        TTestEnvironment env;
        TBuchung b;
        TReserv *r = Res(b, QStringLiteral("DZ"), 1, 6);
        // Removes the detail a new reservation starts with; otherwise it would stand before those
        // of the data row.
        r->Details.ClearResDets();
        for (const QString &s : start) {
            TResDetail *d = r->Details.Add();
            // Splits "3:2/STANDARD/0/0" at the colon into day 3 and the values, and the values at
            // the slashes.
            const QStringList parts = s.split(u':')[1].split(u'/');
            d->von = Day(s.split(u':')[0].toInt());
            d->AnzErw = parts[0].toInt();
            d->PreisTyp = parts[1];
            d->Arrang = parts[2].toInt();
            d->Preis = parts[3].toDouble();
        }
        // For the package row this stays as constructed, which stands for no package; the other
        // rows are parsed from the text.
        TResDetWert w;
        if (row != rdArrangement)
            QVERIFY(ResDetWertLesen(row, value, w));
        const bool changed = ResDetAendern(*r, Day(day), TResDetZeile(row), w);
        // The return value has to tell whether the details differ from the start, so the
        // expectation is derived from the two lists.
        QCOMPARE(changed, after != start);
        // The children of day 2 in the fifth case.
        if (row == rdAnzAK1)
            QCOMPARE(r->Details.Items(1)->AnzAK1, 1);
        QCOMPARE(Details(*r), after);
    }

    void theValuesOfADayHoldToTheEnd()
    {
        TTestEnvironment env;
        TBuchung b;
        TReserv *r = Res(b, QStringLiteral("DZ"), 1, 7);
        r->Details.Add()->von = Day(3);
        r->Details.Add()->von = Day(5);
        // Day 4 lies in the detail that began on day 3. That detail now runs to the departure, and
        // the one from day 5 is dropped.
        ResDetFortfuehren(*r, Day(4));
        QCOMPARE(r->Details.Count(), 2);
        QCOMPARE(r->Details.Last()->von, Day(3));
        // The window ends with the stay, but at most seven days after its start: day 6 stays day
        // 6, while day 13 becomes day 8.
        QCOMPARE(ResDetFensterEnde(Day(1), Day(6)), Day(6));
        QCOMPARE(ResDetFensterEnde(Day(1), Day(13)), Day(8));
        // No price was entered for this detail, and the cell says so with a word instead of a
        // zero.
        QCOMPARE(ResDetZellText(r->Details.First(), rdPreis, QString()), QStringLiteral("AUTOM."));
    }

    void typedCellsAreChecked_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("number");
        QTest::newRow("persons") << int(rdAnzErw) << "3" << true << 3.0;
        // Zero is a valid number of persons, so the accepted range is 0 to 999, as the rows below
        // show at both ends.
        QTest::newRow("no persons") << int(rdAnzAK1) << "0" << true << 0.0;
        QTest::newRow("text as persons") << int(rdAnzErw) << "abc" << false << 0.0;
        QTest::newRow("minus one") << int(rdAnzAK2) << "-1" << false << 0.0;
        QTest::newRow("999") << int(rdAnzErw) << "999" << true << 999.0;
        QTest::newRow("1000") << int(rdAnzErw) << "1000" << false << 0.0;
        QTest::newRow("German price") << int(rdPreis) << "89,50" << true << 89.5;
        // The point separates thousands and the comma decimals, so a price can be typed back just
        // as it is displayed.
        QTest::newRow("shown price") << int(rdPreis) << "1.089,50" << true << 1089.5;
        QTest::newRow("abc as price") << int(rdPreis) << "abc" << false << 0.0;
        QTest::newRow("negative price") << int(rdPreis) << "-5" << false << 0.0;
    }
    void typedCellsAreChecked()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, number);
        TResDetWert w;
        QCOMPARE(ResDetWertLesen(row, text, w), ok);
        // A price arrives in Preis and the other rows in Zahl. For refused texts the number is not
        // compared.
        if (ok)
            QCOMPARE(row == rdPreis ? w.Preis : double(w.Zahl), number);
    }

    void severalReservationsAreAddedAllOrNone()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        // This reservation is a pattern and not part of the booking; the call adds three
        // reservations made from it.
        TReserv k;
        k.ObjTyp = QStringLiteral("DZ");
        k.von = Day(1);
        k.bis = Day(3);
        k.Details.First()->von = k.von;
        k.Details.First()->AnzErw = 2;
        k.Details.First()->Preis = 50;
        k.Status = resOffer;
        TReserv *last = ReservierungenAnlegen(b, k, 3);
        QVERIFY(last);
        QCOMPARE(int(b.ReservList.size()), 3);
        // Every one of the three has to carry the adults and the status of the pattern, not just
        // the last one returned.
        for (const auto &r : b.ReservList) {
            QCOMPARE(r->Details.First()->AnzErw, 2);
            QCOMPARE(r->Status, resOffer);
        }
        QCOMPARE(last, b.ReservList.back().get());
        const double posted = b.Konten->GetGesamtSaldo(true, false);
        // Three rooms for two nights at 50 make 300, posted before the booking is saved.
        QCOMPARE(posted, 300.0);

        // A copy the booking refuses (a stay without a night): none of them stays, and no
        // lodging either.
        k.bis = k.von;
        // The three reservations and the balance of 300 from the first call have to survive the
        // refused one unchanged.
        QVERIFY(!ReservierungenAnlegen(b, k, 3));
        QCOMPARE(int(b.ReservList.size()), 3);
        QCOMPARE(b.Konten->GetGesamtSaldo(true, false), posted);
        QVERIFY(m.Env.Msgs().Texts().contains(QStringLiteral("Interner Fehler: ResDetails")));
    }

    // A package without lodging charges no nights: taken only when the user goes on, and asked
    // once, when the reservation takes it.
    void aPackageWithoutLodgingIsTakenOnlyAfterTheWarning_data()
    {
        QTest::addColumn<int>("arr");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<bool>("added");
        QTest::newRow("without lodging, go on") << 9 << int(mrOk) << true << true;
        // After Cancel the reservation is not added at all; it is not added without the package
        // either.
        QTest::newRow("without lodging, cancel") << 9 << int(mrCancel) << true << false;
        // Cancel is queued although no warning is due, so a needless question would show as a
        // refused reservation.
        QTest::newRow("with lodging") << 8 << int(mrCancel) << false << true;
        QTest::newRow("no package") << 0 << int(mrCancel) << false << true;
    }
    void aPackageWithoutLodgingIsTakenOnlyAfterTheWarning()
    {
        QFETCH(int, arr);
        QFETCH(int, answer);
        QFETCH(bool, warned);
        QFETCH(bool, added);
        // Works on a copy, because kBookingSetup is shared with the other tests.
        QStringList setup = kBookingSetup;
        setup << QStringLiteral("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG) "
                                "values (9, 'Seeblick-Wochenende', 0)")
              << QStringLiteral("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG) "
                                "values (8, 'Halbpension', 1)");
        TTestDataModule m(QString(), setup);
        TBuchung b;
        b.KndNr = 1;
        TReserv k;
        k.ObjTyp = QStringLiteral("DZ");
        k.von = Day(1);
        k.bis = Day(3);
        k.Details.First()->von = k.von;
        k.Details.First()->AnzErw = 2;
        k.Details.First()->Arrang = arr;
        m.Env.Msgs().QueueAnswer(answer);
        TReserv *r = ReservierungenAnlegen(b, k, 1);
        const QStringList warning {ArrangementOhneLogisText()};
        QCOMPARE(m.Env.Msgs().Texts().filter(QStringLiteral("kein Logis")),
                 warned ? warning : QStringList());
        QCOMPARE(bool(r), added);
        QCOMPARE(int(b.ReservList.size()), int(added));
        // In the cancelled case there is no reservation that could be changed below.
        if (!r)
            return;
        // A change that keeps the package asks no more; one that takes it newly asks.
        m.Env.Msgs().Clear();
        // The change is prepared on a copy and compared with the reservation, which is how a newly
        // taken package is told from one it already had.
        TReserv kopie;
        kopie.CopyResFrom(*r);
        kopie.bis = Day(4);
        QVERIFY(ReservierungAendern(b, r, kopie));
        QCOMPARE(m.Env.Msgs().Texts().filter(QStringLiteral("kein Logis")), QStringList());
        // This reservation already has package 9, so choosing it again would not count as new.
        if (arr == 9)
            return;
        kopie.Details.First()->Arrang = 9;
        m.Env.Msgs().QueueAnswer(mrCancel);
        QVERIFY(!ReservierungAendern(b, r, kopie));
        QCOMPARE(m.Env.Msgs().Texts().filter(QStringLiteral("kein Logis")), warning);
        // A cancelled change leaves the reservation as it was, with its former package.
        QCOMPARE(r->Details.First()->Arrang, arr);
    }

    void wishedAndFreeRoomsLeaveOutWhatTheBookingHolds()
    {
        TTestDataModule m(QString(), kBookingSetup);
        // Another booking holds 102 on days 2 to 4.
        TBuchung other;
        other.KndNr = 2;
        Res(other, QStringLiteral("DZ"), 2, 4)->ChooseObj(102);
        QVERIFY(other.SaveBuchung());

        TBuchung b;
        b.KndNr = 1;
        TReserv *first = Res(b, QStringLiteral("DZ"), 1, 3);
        TReserv *second = Res(b, QStringLiteral("DZ"), 2, 5);
        // The stay from day 2 to day 5 overlaps the other booking in 102, which leaves 101 as the
        // one free DZ.
        QCOMPARE(FreieZimmer(b, *second), QStringList {"101"});
        QVERIFY(ZimmerZuordnen(*first, 101));
        // Both reservations need the night of day 2, so a room given to the first in memory is no
        // longer free for the second, even before a save.
        QCOMPARE(FreieZimmer(b, *second), QStringList());
        QCOMPARE(WunschZimmerListe(b, second, QStringLiteral("DZ"), Day(2), Day(5)),
                 QStringList());
        // An empty category searches all of them, which brings in 201, an EZ.
        QCOMPARE(WunschZimmerListe(b, second, QString(), Day(2), Day(5)), QStringList {"201"});
        // A period after the other booking: 102 again; a wished room counts as held.
        second->WunschObj = 101;
        QCOMPARE(WunschZimmerListe(b, first, QStringLiteral("DZ"), Day(5), Day(6)),
                 (QStringList {"101", "102"}));
        // The other booking leaves 102 on day 4, so it is free for an arrival that day. 101 is
        // missing because second, which stays until day 5, wishes for it.
        QCOMPARE(WunschZimmerListe(b, nullptr, QStringLiteral("DZ"), Day(4), Day(6)),
                 QStringList {"102"});

        // Stored, the booking's own rows block nothing: the room it held is free to its
        // reservations once none holds it in memory.
        b.ReservList.pop_back();
        // Taking second out of the list destroyed it, so its pointer must not be used from here
        // on.
        QVERIFY(b.SaveBuchung());
        // Room 0 takes the room away again, and the reservation goes onto the waiting list.
        QVERIFY(ZimmerZuordnen(*first, 0));
        QVERIFY(first->WarteListe);
        QVERIFY(FreieZimmer(b, *first).contains(QStringLiteral("101")));

        QString typ;
        // The category comes back through the second parameter; an unknown room is reported by the
        // return value.
        QVERIFY(ZimmerKategorie(201, typ));
        QCOMPARE(typ, QStringLiteral("EZ"));
        QVERIFY(!ZimmerKategorie(999, typ));
    }

    void anOccupiedRoomIsNotChangedByHand_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("changeable");
        QTest::newRow("reserved") << int(resNone) << true;
        QTest::newRow("no-show") << int(resNoShow) << true;
        QTest::newRow("offered") << int(resOffer) << true;
        QTest::newRow("checked in") << int(resCheckedIn) << false;
        QTest::newRow("moved in") << int(resMovedIn) << false;
        QTest::newRow("checked out") << int(resCheckedOut) << false;
        QTest::newRow("moved out") << int(resMovedOut) << false;
    }
    void anOccupiedRoomIsNotChangedByHand()
    {
        QFETCH(int, status);
        QFETCH(bool, changeable);
        TReserv r;
        r.ObjNr = 101;
        r.Status = TReservStatus(status);
        // A refused assignment returns false and leaves the room number at 101.
        QCOMPARE(ZimmerZuordnen(r, 102), changeable);
        QCOMPARE(r.ObjNr, changeable ? 102 : 101);
        // Taking the room away follows the same rule as changing it, so an occupied room cannot be
        // released by hand.
        QCOMPARE(ZimmerZuordnen(r, 0), changeable);
        QCOMPARE(r.ObjNr, changeable ? 0 : 101);
    }

    void theGuestTreeFollowsTheBooking()
    {
        TTestEnvironment env;
        TBuchung b;
        TReserv *r = Res(b, QStringLiteral("DZ"), 1, 4, 101, 2);
        Res(b, QStringLiteral("EZ"), 1, 2, 0, 1);
        // The second name follows the first after a comma; guests without one show a single name.
        Gast(b, 1, r, QStringLiteral("Muster"))->Name2 = QStringLiteral("Max");
        Gast(b, 2, nullptr, QStringLiteral("Gast"));
        TGast *late = Gast(b, 3, r, QStringLiteral("Zweit"));
        // Arriving a day after the room's stay begins adds "ab" and the date to the guest's line.
        late->von = Day(2);
        Gast(b, 4, r, QStringLiteral("Dritt"));
        // Guests without a room come first, then the reservations in list order. The EZ expects
        // one adult and has no guest, so an unknown guest fills the place; the DZ expects two and
        // lists all three of its guests.
        QCOMPARE(Tree(GastBaum(b)),
                 (QStringList {"Gäste (nicht zugeordnet)", "  Gast",
                               "DZ (101) vom 01.03.2027 bis 04.03.2027", "  Muster, Max",
                               "  Zweit ab 02.03.2027", "  Dritt",
                               "EZ (?) vom 01.03.2027 bis 02.03.2027", "  Unbekannter Gast"}));
    }

    void aRefusedGuestLeavesTheBooking()
    {
        TTestEnvironment env;
        TBuchung b;
        TReserv *r = Res(b, QStringLiteral("DZ"), 1, 4, 101, 1);
        const TGastAdresse a = Adresse(1, 0, QStringLiteral("Muster"));
        QVERIFY(GastAufnehmen(b, a, r, false));
        // The room holds one guest.
        QVERIFY(!GastAufnehmen(b, Adresse(2, 0, QStringLiteral("Gast")), r, false));
        // The count stays at one: a refused guest must not remain in the booking, not even without
        // a room.
        QCOMPARE(int(b.GastList.size()), 1);
        // The same customer at the same time in another room.
        TReserv *other = Res(b, QStringLiteral("DZ"), 2, 3, 102, 1);
        // Days 2 to 3 lie within the stay from day 1 to 4, so the same customer would be in two
        // rooms at once.
        QVERIFY(!GastAufnehmen(b, a, other, false));
        QCOMPARE(int(b.GastList.size()), 1);
        QCOMPARE(env.Msgs().Texts().last(),
                 QStringLiteral("Der gleiche Gast kann sich nicht zur gleichen Zeit zweimal im "
                                "Hotel aufhalten."));
        // Five lines: the heading for guests without a room, which is there even when empty, and
        // two rooms with one line below each, the guest in the first and an unknown guest in the
        // second.
        QCOMPARE(Tree(GastBaum(b)).size(), 5);
    }

    void aCheckedOutGuestStaysWhereItIs()
    {
        TTestEnvironment env;
        TBuchung b;
        TReserv *r = Res(b, QStringLiteral("DZ"), 1, 4, 101, 2);
        TReserv *other = Res(b, QStringLiteral("DZ"), 1, 4, 102, 2);
        TGast *g = Gast(b, 1, r, QStringLiteral("Muster"));
        g->Status = gsCheckedOut;
        // Both directions are refused, to another room and out of the room, and the guest keeps
        // its reservation.
        QVERIFY(!GastVerschieben(b, g, other));
        QVERIFY(!GastVerschieben(b, g, nullptr));
        QCOMPARE(g->Res, r);
        QCOMPARE(env.Msgs().Texts().last(),
                 QStringLiteral("Der Gast ist bereits aus diesem Zimmer ausgecheckt und kann "
                                "daher nicht verschoben werden."));
        g->Status = gsNone;
        // A null reservation moves the guest to those without a room, and from there it can go
        // into another one.
        QVERIFY(GastVerschieben(b, g, nullptr));
        QVERIFY(!g->Res);
        QVERIFY(GastVerschieben(b, g, other));
        QCOMPARE(g->Res, other);
    }

    void aGuestWithPostingsStaysUnlessItHasASecondStay()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = Res(b, QStringLiteral("DZ"), 1, 4, 0, 2);
        TGast *g = Gast(b, 2, r, QStringLiteral("Gast"));
        QVERIFY(b.SaveBuchung());
        // The posting belongs to customer 2 but carries -1 as its reservation, so it hangs on the
        // guest and not on the room.
        m.Db->Exec({QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, "
                                   "LK_KNDNR, LK_TEXT, LK_MENGE, LK_SUMME) values "
                                   "(1, %1, -1, 2, 'Minibar', 1, 5)")
                        .arg(b.Nr)});
        // Drops the accounts held in memory, so that the next access reads them again and finds
        // the posting added by SQL.
        b.Konten.reset();
        QVERIFY(!GastEntfernbar(b, *g));
        QVERIFY(m.Env.Msgs().Texts().last().startsWith(
            QStringLiteral("Der Gast kann nicht aus der Buchung entfernt werden")));
        // Another stay of the same customer: this one may go.
        TGast *again = Gast(b, 2, nullptr, QStringLiteral("Gast"));
        QVERIFY(GastEntfernbar(b, *again));
        // The check removes nobody, so both entries are still in the booking and each one lets the
        // other go.
        QVERIFY(GastEntfernbar(b, *g));
    }

    void theCustomerBecomesTheFirstGuestOfASingleRoom()
    {
        TTestEnvironment env;
        const TGastAdresse person = Adresse(1, 0, QStringLiteral("Muster"));
        const TGastAdresse firm = Adresse(3, 1, QStringLiteral("Firma"));
        TBuchung one;
        // The room takes two adults, so the refused second call below is not a matter of space.
        Res(one, QStringLiteral("DZ"), 1, 4, 0, 2);
        // A customer of type 1, the firm here, is not taken as a guest; the person has type 0.
        QVERIFY(!KundeAlsErsterGast(one, firm));
        QVERIFY(KundeAlsErsterGast(one, person));
        QVERIFY(!KundeAlsErsterGast(one, person)); // a guest is there now
        TBuchung two;
        Res(two, QStringLiteral("DZ"), 1, 4);
        Res(two, QStringLiteral("DZ"), 1, 4);
        // With two reservations it is open which room the customer would take, so nobody is added.
        QVERIFY(!KundeAlsErsterGast(two, person));
        QVERIFY(two.GastList.empty());
    }
};

QTEST_MAIN(TestBuchungDlgLogik)
#include "tst_buchungdlglogik.moc"
