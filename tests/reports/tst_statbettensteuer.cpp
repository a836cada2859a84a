/*
 * Checks the bed tax list of reports/statbettensteuer.h against the tax that CalcBettenSteuer puts
 * on an invoice, and against figures worked out by hand. One group of tests builds a booking, its
 * accounts and an invoice in memory with BeStFall and passes them to BeStListeAuswerten. The other
 * group inserts rows into a test database, lets BettenSteuerListeSource read them and compares the
 * records or the printed layout. Both groups take their tax settings from BeStProzent, so a
 * changed rate or basis there shifts expected amounts throughout. The database tests rely on init
 * having built the data module first.
 */
#include "billing/rechkonten.h"
#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "booking/buchungrows.h"
#include "common/testdb.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "listtest.h"
#include "reports/statbettensteuer.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Arrival day of the in-memory cases. Guests' stays, lodging lines and the invoice date are
// offsets from it, and BeStSteuer takes its VAT rates as of this day.
const TDateTime BeStJuni = TDateTime::fromDate(QDate(2026, 6, 1));

// A booking of one reservation from 1 June for the nights with adults and class-1 children,
// the guests whose stay is exempt (each for the nights given), and an invoice of its lodging:
// one line of all nights at the net amount, or with prices per night one package whose parts
// carry them.
struct BeStFall
{
    // The three models refer to the same booking 5 and reservation 9. These numbers recur in the
    // constructor and in WeitereLogis and have to stay equal for the lodging to find its persons.
    TBuchung Buchung;
    TLeistKonten Konten;
    TRechnung Rechnung;

    // With perNight given, netto is not used: the amount then comes from the parts alone. Despite
    // its name, netto holds a gross amount when brutto is true, because the flag only switches how
    // the line is marked.
    BeStFall(int nights, int erw, int ak1, const QList<int> &exemptNights, double netto,
             const QList<double> &perNight = {}, int beSteuer = 1, bool brutto = false)
    {
        Buchung.Nr = 5;
        Buchung.BeSteuer = beSteuer;
        auto res = std::make_unique<TReserv>();
        res->Nr = 9;
        res->ObjTyp = QStringLiteral("DZ");
        res->ObjNr = 101;
        res->von = BeStJuni;
        res->bis = BeStJuni.addDays(nights);
        // The reservation's first detail starts on the arrival day and is the only one filled, so
        // the same number of persons holds for each night.
        res->Details.First()->von = res->von;
        res->Details.First()->AnzErw = erw;
        res->Details.First()->AnzAK1 = ak1;
        // The guests need a pointer to their reservation, so it is taken before the unique_ptr is
        // moved into ReservList. The move passes on ownership but leaves the object at its
        // address, so r stays valid.
        TReserv *r = res.get();
        Buchung.ReservList.push_back(std::move(res));
        // Each entry makes one exempt guest who arrives on the first day and leaves after n
        // nights: {2} in a stay of three nights exempts one person on the 1st and 2nd but not on
        // the 3rd. An empty list means no exempt guests.
        for (int n : exemptNights) {
            auto g = std::make_unique<TGast>();
            g->KndNr = 1;
            g->Res = r;
            g->BeSteuer = 0;
            g->von = BeStJuni;
            g->bis = BeStJuni.addDays(n);
            Buchung.GastList.push_back(std::move(g));
        }
        TLeistKonto *konto = Konten.GetKonto(5, 9, -1, 0, nullptr);
        auto pos = std::make_unique<TLeistKontoPos>();
        pos->IsNew = true;
        // The kind of line follows from perNight: a plain lodging line carries its own amount, a
        // package leaves the lodging to its parts.
        pos->LSTArt = perNight.isEmpty() ? LKA_LOGISOBJTYP : LKA_ARRLOGIS;
        pos->STKZ = 2;
        pos->Netto = !brutto;
        pos->Pos = 40;
        pos->von = BeStJuni;
        pos->bis = BeStJuni.addDays(nights);
        if (perNight.isEmpty()) {
            pos->Summe = netto;
            pos->Menge = nights;
        } else {
            // The package gets no Summe or Menge directly in this branch. Its parts carry a
            // quantity of 1 each and the price of their night.
            pos->HatUnterPos = true;
            for (int i = 0; i < perNight.size(); ++i) {
                auto part = std::make_unique<TLeistKontoPos>();
                part->IsNew = true;
                part->LSTArt = LKA_LOGISOBJTYP;
                part->STKZ = 2;
                part->Netto = !brutto;
                part->Summe = perNight[i];
                part->Menge = 1;
                // A part belongs to a single day, so its start and end are the same date. The
                // plain line above differs: it ends on the departure day, one day after its last
                // night.
                part->von = part->bis = BeStJuni.addDays(i);
                pos->UnterPosList.push_back(std::move(part));
            }
            // Has to come after the loop, since it works on the parts collected there. For 80 and
            // 100 the package stands for 180.
            pos->SumOberPos();
        }
        // AddPos takes over the position, so pos is empty afterwards and the returned pointer is
        // the way to reach it.
        TLeistKontoPos *p = konto->AddPos(std::move(pos));
        // The position is marked before Abgleichen runs; WeitereLogis keeps the same order.
        // Abgleichen is the step that gives the invoice its lines, as nothing here adds them by
        // hand.
        p->SetMarked(true);
        Rechnung.Init();
        Rechnung.Data.BuchNr = 5;
        // The invoice is dated on the departure day, the day after the last night.
        Rechnung.Data.Datum = BeStJuni.addDays(nights);
        RechKtoPos::Abgleichen(Rechnung.Data, Konten, Buchung);
    }

    // A further night of lodging on the first day, gross, of another tax code.
    void WeitereLogis(double brutto, int stkz)
    {
        // Netto is left at its default here, unlike in the constructor. Pos is 41 because the
        // first line already has 40.
        auto pos = std::make_unique<TLeistKontoPos>();
        pos->IsNew = true;
        pos->LSTArt = LKA_LOGISOBJNR;
        pos->STKZ = stkz;
        pos->Pos = 41;
        pos->Summe = brutto;
        pos->Menge = 1;
        pos->von = BeStJuni;
        pos->bis = BeStJuni.addDays(1);
        // The same arguments as in the constructor, so the position joins the account of
        // reservation 9. Abgleichen then runs a second time to bring the invoice up to date with
        // both lines.
        Konten.GetKonto(5, 9, -1, 0, nullptr)->AddPos(std::move(pos))->SetMarked(true);
        RechKtoPos::Abgleichen(Rechnung.Data, Konten, Buchung);
    }
};

// Code 2 stands for 7 % and code 1 for 19 %. The lodging of BeStFall uses code 2, so 107.00 gross
// is 100.00 net.
TMwst BeStSteuer()
{
    return TMwst({{2, TDateTime::fromDate(QDate(2000, 1, 1)), 7, true, QString(), QString()},
                  {1, TDateTime::fromDate(QDate(2000, 1, 1)), 19, true, QString(), QString()}},
                 BeStJuni);
}

// Fixed amounts from a net price per person of 0 and of 50.
TBeStTabelle BeStStufen()
{
    // A price of exactly 50 or more a person belongs to the second step, anything lower to the
    // first. The percentage tests pass this table too, as the functions ask for it under either
    // method.
    TBeStTabelle t;
    t.Stufen.push_back({0, 1.0, TDateTime::fromDate(QDate(2000, 1, 1))});
    t.Stufen.push_back({50, 2.0, TDateTime::fromDate(QDate(2000, 1, 1))});
    return t;
}

// A rate of 5 % with the tax either included in the price or shown separately: NurAusweis is
// derived as the opposite of Inklusive, so the two are never both set. Tests of the fixed amounts
// start from this as well and then turn Prozentual off.
TBeStEinstellung BeStProzent(bool brutto, bool inklusive)
{
    TBeStEinstellung e;
    e.Aktiv = true;
    e.Prozentual = true;
    e.Satz = 5;
    e.BasisBrutto = brutto;
    e.Inklusive = inklusive;
    e.NurAusweis = !inklusive;
    return e;
}

} // namespace

// Qt Test calls init and cleanup around each data row, so a row gets a new data module and cannot
// see what an earlier one inserted.
class TestStatBettenSteuer : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Stands first because what follows needs the database.
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>();
        m_common = std::make_unique<TDMCommon>();
        // DMCommon is a global that does not own its object; m_common does. It is set before
        // CreateDMDruck, and cleanup takes these steps back in reverse order.
        DMCommon = m_common.get();
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        // The global is cleared before the object goes, so it never points to a destroyed
        // TDMCommon. The data module with the database is released last, as it was created first.
        DMCommon = nullptr;
        m_common.reset();
        m_dm.reset();
    }

    // The list computes an invoice's tax as the invoice did under the same settings.
    void relativeTaxEqualsTheInvoices_data()
    {
        // The rows combine the two bases with the two ways of charging. The children's share is
        // non-zero in two rows, and the last row replaces the single line by a package.
        QTest::addColumn<bool>("brutto");
        QTest::addColumn<bool>("inklusive");
        QTest::addColumn<double>("shareAK1");
        QTest::addColumn<bool>("package");
        QTest::newRow("net, on top") << false << false << 0.0 << false;
        QTest::newRow("gross, on top") << true << false << 0.0 << false;
        QTest::newRow("net, included") << false << true << 0.0 << false;
        QTest::newRow("gross, included, a child's share") << true << true << 12.0 << false;
        QTest::newRow("a package priced per night") << false << false << 12.0 << true;
    }
    void relativeTaxEqualsTheInvoices()
    {
        QFETCH(bool, brutto);
        QFETCH(bool, inklusive);
        QFETCH(double, shareAK1);
        QFETCH(bool, package);
        // Three nights, two adults and a child, one guest exempt for two nights: untaxed persons
        // are part of the comparison. The package totals 276.50, as 273.45 counts for the single
        // line only.
        BeStFall f(3, 2, 1, {2}, 273.45,
                   package ? QList<double>({80, 95.5, 101}) : QList<double>());
        TBeStEinstellung e = BeStProzent(brutto, inklusive);
        e.LogisAnteilAK1 = shareAK1;
        const TMwst steuer = BeStSteuer();
        QVERIFY(CalcBettenSteuer(f.Rechnung, f.Buchung, e, steuer, BeStStufen()));
        // Without this check the comparison below would also hold if both sides had computed no
        // tax.
        QVERIFY(f.Rechnung.Data.BettenSteuer > 0);
        const TBeStListeWerte w
            = BeStListeAuswerten(f.Rechnung, f.Buchung, e, steuer, BeStStufen(), {});
        QCOMPARE(w.Steuer, f.Rechnung.Data.BettenSteuer);
    }

    // 5 % of the net lodging on top, one adult: the nights' tax is added unrounded and rounded
    // once, and the list has the invoice's tax and its net lodging per tax code less the tax.
    void oneRoundingAndTheListAsTheInvoice_data()
    {
        QTest::addColumn<QList<double>>("perNight"); // gross; empty: one line
        QTest::addColumn<double>("line"); // gross amount of the one line of three nights
        QTest::addColumn<double>("otherCode"); // gross night at 19 %, 0 for none
        QTest::addColumn<double>("tax");
        // Gross 490.00 is 457.94 net, and 5 % of it is 22.897, so 22.90. Rounding per night would
        // give seven times 3.27, that is 22.89, so the row tells the two ways apart.
        QTest::newRow("seven nights at 70.00")
            << QList<double>(7, 70.0) << 0.0 << 0.0 << 22.90;
        // Together 367.55 gross, 343.50 net, and a tax of 17.175 that rounds up to 17.18. Rounded
        // night by night it would be 2.83 + 4.83 + 5.45 + 4.05 = 17.16.
        QTest::newRow("four nightly prices")
            << QList<double>({60.62, 103.45, 116.73, 86.75}) << 0.0 << 0.0 << 17.18;
        // 292.59 gross is 273.45 net and gives 13.672, so 13.67. Split into three rounded nights
        // of 4.56 it would be 13.68.
        QTest::newRow("one line of three nights") << QList<double>() << 292.59 << 0.0 << 13.67;
        // 100.06 at 7 % is 93.51 net and 30.04 at 19 % is 25.24, together 118.75; less the tax of
        // 5.94 that leaves 112.81. Adding the unrounded nets would leave 112.82, so the last check
        // of the test depends on rounding per code.
        QTest::newRow("two tax codes, each net rounded")
            << QList<double>() << 100.06 << 30.04 << 5.94;
    }
    void oneRoundingAndTheListAsTheInvoice()
    {
        QFETCH(QList<double>, perNight);
        QFETCH(double, line);
        QFETCH(double, otherCode);
        QFETCH(double, tax);
        // Prices per night fix the length of the stay. Otherwise it is three nights, or one if a
        // second tax code is involved, because WeitereLogis adds lodging for the first night only.
        const int nights = perNight.isEmpty() ? (otherCode != 0 ? 1 : 3) : int(perNight.size());
        BeStFall f(nights, 1, 0, {}, line, perNight, 1, true);
        if (otherCode != 0)
            f.WeitereLogis(otherCode, 1);
        const TBeStEinstellung e = BeStProzent(false, false);
        const TMwst steuer = BeStSteuer();
        QVERIFY(CalcBettenSteuer(f.Rechnung, f.Buchung, e, steuer, BeStStufen()));
        QCOMPARE(f.Rechnung.Data.BettenSteuer, tax);
        const TBeStListeWerte w
            = BeStListeAuswerten(f.Rechnung, f.Buchung, e, steuer, BeStStufen(), {});
        QCOMPARE(w.Steuer, tax);
        // Fills the net sums per tax code that the loop below adds up. The list's lodging has to
        // equal that total less the tax.
        RechSummen::CodeSummen(f.Rechnung.Data, steuer);
        double netto = 0;
        for (double n : f.Rechnung.Data.NettoSumme)
            netto += n;
        // Both sides are rounded to money because they are sums of doubles reached in different
        // ways and may differ in the last digits.
        QCOMPARE(RoundMoney(w.SumAnzBetrag), RoundMoney(netto - tax));
    }

    void personNightsPerMethod_data()
    {
        // Each row has three nights with two adults and a child, nine person nights. The first
        // row's 270.00 is 30 a person and night, below the step of 50; its one exempt guest leaves
        // 9 - 2 = 7 taxed. In the relative figures the child's three nights are untaxed as well,
        // since this test sets no lodging share for children.
        QTest::addColumn<QList<int>>("exempt");
        QTest::addColumn<int>("beSteuer");
        QTest::addColumn<double>("netto");
        QTest::addColumn<QString>("absolut");
        QTest::addColumn<QString>("relativ");
        // absolute: nights|untaxed|taxed per threshold; relative: all|adults|class 1|untaxed
        // adults|untaxed class 1
        QTest::newRow("an exempt guest for two of three nights")
            << QList<int>({2}) << 1 << 270.0 << "9|2|0:7"
            << "9|6|3|2|3";
        // 540.00 over nine person nights is 60, which reaches the threshold of 50. Only the step
        // that applies gets an entry, so the step of 0 is missing from the text.
        QTest::newRow("a price of 60 a person falls into the upper step")
            << QList<int>() << 1 << 540.0 << "9|0|50:9"
            << "9|6|3|0|3";
        // Four guests of three nights make twelve exempt nights against nine person nights. The
        // untaxed count stops at nine, and the adults' at six. The step keeps its entry with a
        // count of 0.
        QTest::newRow("more exempt guests than persons: never below 0")
            << QList<int>({3, 3, 3, 3}) << 1 << 270.0 << "9|9|0:0"
            << "9|6|3|6|3";
        // Here the booking itself is exempt, with no guest involved: all nights are untaxed and no
        // step gets an entry, unlike the row before with its "0:0".
        QTest::newRow("a booking not taxed") << QList<int>() << 0 << 270.0 << "9|9|"
                                             << "9|6|3|6|3";
    }
    void personNightsPerMethod()
    {
        QFETCH(QList<int>, exempt);
        QFETCH(int, beSteuer);
        QFETCH(double, netto);
        QFETCH(QString, absolut);
        QFETCH(QString, relativ);
        BeStFall f(3, 2, 1, exempt, netto, {}, beSteuer);
        TBeStEinstellung e = BeStProzent(false, false);
        // One evaluation supplies the figures of both methods, although the settings say
        // percentage. CalcBettenSteuer has not run, so the counts do not depend on a tax already
        // being on the invoice.
        const TBeStListeWerte w
            = BeStListeAuswerten(f.Rechnung, f.Buchung, e, BeStSteuer(), BeStStufen(), {});
        // The steps become "threshold:nights" joined by commas, so that a missing entry and an
        // entry of 0 can be told apart in the comparison.
        QStringList stufen;
        for (auto it = w.Stufen.constBegin(); it != w.Stufen.constEnd(); ++it)
            stufen << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
        QCOMPARE(QStringLiteral("%1|%2|%3")
                     .arg(w.Uebernachtungen)
                     .arg(w.Steuerfrei)
                     .arg(stufen.join(QLatin1Char(','))),
                 absolut);
        QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(w.SumAnz)
                     .arg(w.SumAnzErw)
                     .arg(w.SumAnzAK1)
                     .arg(w.SumAnzErwExBeSt)
                     .arg(w.SumAnzAK1ExBeSt),
                 relativ);
    }

    void aChildNightsUntaxedShareComesFromItsOwnPrice()
    {
        // Two adults, one of them exempt, in a package of 80 and 100 a night: the exempt
        // adult's lodging is half of each night's price.
        BeStFall f(2, 2, 0, {2}, 0, {80, 100});
        // The net amount of 0 passed above has no effect because prices per night are given. No
        // tax was put on the invoice beforehand, so the tax checked below is the list's own.
        const TBeStListeWerte w = BeStListeAuswerten(
            f.Rechnung, f.Buchung, BeStProzent(false, false), BeStSteuer(), BeStStufen(), {});
        QCOMPARE(w.SumAnz, 4);
        QCOMPARE(w.SumAnzErwExBeSt, 2);
        // Half of 80 plus half of 100, 40 + 50.
        QCOMPARE(w.SumAnzErwExBeStBetrag, 90.0);
        // 180 net, 5 % tax of the one taxed adult's half: 4.50.
        QCOMPARE(w.Steuer, 4.5);
        // All lodging less the tax, 180 - 4.50. The adults' amount on the next line leaves out the
        // exempt adult's 90 as well: 175.50 - 90 = 85.50.
        QCOMPARE(w.SumAnzBetrag, 175.5);
        QCOMPARE(w.SumAnzErwBetrag, 85.5);
    }

    void storedInvoicesPrint_data()
    {
        QTest::addColumn<bool>("prozentual");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("relative") << true << "Uebernachtungssteuer-relativ.lst"
                                  << "95,00";
        QTest::newRow("absolute") << false << "Uebernachtungssteuer-absolut.lst"
                                  << "4";
    }
    void storedInvoicesPrint()
    {
        QFETCH(bool, prozentual);
        QFETCH(QString, file);
        QFETCH(QString, text);
        // Two adults for two nights make four person nights, and the lodging of 100 net carries
        // 5.00 tax at 5 %, hence the 95,00 expected in the relative list. At 25 a person and night
        // the absolute list has all four nights in the step of 0. LK_ABGERECHNETAUF and
        // RD_LEISTKTOPOS tie the account position and the invoice line together.
        m_dm->Db->Exec({
            "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ) values (2, '2000-01-01 "
            "00:00:00.000', 7)",
            "insert into BETTENSTEUER (BST_NR, BST_SCHWELLWERT, BST_BETRAG, BST_GUELTIGAB, "
            "BST_INAKTIV, "
            "BST_DATASTORNO) values (1, 0, 1, '2000-01-01 00:00:00.000', 0, 0)",
            "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_BESTEUER) values (5, 1, 1)",
            "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS) values (9, 5, 0, "
            "'2026-06-01 00:00:00.000', '2026-06-03 00:00:00.000')",
            "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (9, '2026-06-01 "
            "00:00:00.000', 2)",
            "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_BIS, "
            "LK_MENGE, LK_SUMME, LK_STKZ, LK_NETTO, LK_ABGERECHNET, LK_ABGERECHNETAUF) values (40, "
            "5, 9, 2, '2026-06-01 00:00:00.000', '2026-06-03 00:00:00.000', 2, 100, 2, 1, 1, 1)",
            "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_BETTENSTEUER) "
            "values (1, 5, 1, '2026-06-03 00:00:00.000', 5)",
            "insert into RECHDET (RD_RNR, RD_POSNR, RD_POSART, RD_SUMME, RD_MENGE, RD_STKZ, "
            "RD_NETTO, RD_RESNR, RD_LEISTKTOPOS, RD_DATUM) values (1, 1, 2, 100, 2, 2, 1, 9, 40, "
            "'2026-06-01 00:00:00.000')",
            // Without bed tax: left out.
            "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_BETTENSTEUER) values (2, "
            "5, 1, '2026-06-03 00:00:00.000', 0)",
        });
        TBeStEinstellung e = BeStProzent(false, false);
        e.Prozentual = prozentual;
        QList<int> progress;
        // From and to are the same day, and the invoice of that day is found: the range includes
        // both ends.
        const TReportSource src = BettenSteuerListeSource(
            {{TDateTime::fromDate(QDate(2026, 6, 3)), TDateTime::fromDate(QDate(2026, 6, 3))},
             true},
            e, [&progress](int i, int n) { progress << i << n; });
        // The callback has already been called before any record is read, so the invoices are
        // evaluated while the source is being built. A single call with 1 of 1 also shows that the
        // invoice without bed tax is not counted as work.
        QCOMPARE(progress, QList<int>({1, 1}));
        QCOMPARE(
            ListTest::Records(
                src,
                {"RECHNUNG.R_NR",
                 prozentual ? "RECHNUNG.Uebernachtungen.Sum" : "RECHNUNG.Uebernachtungen.Summe",
                 prozentual ? "FormatNumber(RECHNUNG.Uebernachtungen.SumBetrag, 2)"
                            : "RECHNUNG.Uebernachtungen.Set0",
                 "Parameter.RecordCount"},
                m_dm->Env.Home()),
            QStringList({prozentual ? "1|4|95,00|1" : "1|4|4|1"}));
        QStringList problems;
        // Prints through the layout file delivered with the program, so a field the layout uses
        // but the source lacks can show up in problems. These are checked first, since they
        // explain a missing text better than the printed lines do.
        const QStringList printed = ListTest::ShippedTexts(src, file, &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY2(printed.contains(text), qPrintable(printed.join(QLatin1Char('|'))));
    }

    void invoicesOfSeveralBookingsAndAThresholdStoredTwice()
    {
        // Three invoices read together: two of bookings of their own, one whose booking is
        // gone (it counts nothing). The threshold 0 is stored twice: one column.
        m_dm->Db->Exec({
            "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ) values (2, '2000-01-01 "
            "00:00:00.000', 7)",
            "insert into BETTENSTEUER (BST_NR, BST_SCHWELLWERT, BST_BETRAG, BST_GUELTIGAB, "
            "BST_INAKTIV, BST_DATASTORNO) values (1, 0, 1, '2000-01-01 00:00:00.000', 0, 0), "
            "(2, 0, 1.5, '2020-01-01 00:00:00.000', 0, 0), (3, 50, 3, '2000-01-01 00:00:00.000', "
            "0, 0)",
            "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_BESTEUER) values (5, 1, 1), (6, 1, 1)",
            "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS) values (9, 5, 0, "
            "'2026-06-01 00:00:00.000', '2026-06-03 00:00:00.000'), (10, 6, 0, '2026-06-02 "
            "00:00:00.000', '2026-06-03 00:00:00.000')",
            "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (9, '2026-06-01 "
            "00:00:00.000', 2), (10, '2026-06-02 00:00:00.000', 1)",
            "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_BIS, "
            "LK_MENGE, LK_SUMME, LK_STKZ, LK_NETTO, LK_ABGERECHNET, LK_ABGERECHNETAUF) values (40, "
            "5, 9, 2, '2026-06-01 00:00:00.000', '2026-06-03 00:00:00.000', 2, 100, 2, 1, 1, 1), "
            "(41, 6, 10, 2, '2026-06-02 00:00:00.000', '2026-06-03 00:00:00.000', 1, 120, 2, 1, 1, "
            "3)",
            "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_BETTENSTEUER) values (1, 5, "
            "1, '2026-06-03 00:00:00.000', 4), (3, 6, 1, '2026-06-03 00:00:00.000', 3), (4, 77, 1, "
            "'2026-06-03 00:00:00.000', 2)",
            "insert into RECHDET (RD_RNR, RD_POSNR, RD_POSART, RD_SUMME, RD_MENGE, RD_STKZ, "
            "RD_NETTO, RD_RESNR, RD_LEISTKTOPOS) values (1, 1, 2, 100, 2, 2, 1, 9, 40), (3, 1, 2, "
            "120, 1, 2, 1, 10, 41), (4, 1, 2, 80, 1, 2, 1, 11, 42)",
        });
        TBeStEinstellung e = BeStProzent(false, false);
        e.Prozentual = false;
        // Built without a progress callback, which is optional.
        const TReportSource src = BettenSteuerListeSource(
            {{TDateTime::fromDate(QDate(2026, 6, 3)), TDateTime::fromDate(QDate(2026, 6, 3))},
             true},
            e);
        // 2 adults for two nights at 25 a person; 1 adult for one night at 120.
        QCOMPARE(ListTest::Records(src,
                                   {"RECHNUNG.R_NR", "RECHNUNG.Uebernachtungen.Summe",
                                    "RECHNUNG.Uebernachtungen.Set0",
                                    "RECHNUNG.Uebernachtungen.Set0.Top",
                                    "RECHNUNG.Uebernachtungen.Set1",
                                    "RECHNUNG.Uebernachtungen.Set1.Top",
                                    "RECHNUNG.Uebernachtungen.ColumnCount"},
                                   m_dm->Env.Home()),
                 QStringList({"1|4|4|50|0|...|2", "3|1|0|50|1|...|2", "4|0|0|50|0|...|2"}));
    }

    void firstGuestsAddressLines()
    {
        // Booking 5: its first stay's guest with a full address; booking 6: its guest's
        // address row is gone (empty lines, the stay's dates all the same).
        m_dm->Db->Exec({
            "insert into KND (KND_NR, KND_NAME1, KND_NAME2, KND_STRASSE, KND_HAUSNR, KND_PLZ, "
            "KND_ORT, KND_LAND) values (501, 'Berger', 'Anna', 'Lindenweg', '7a', '80331', "
            "'München', 'Deutschland'), (502, 'Zeller', '', 'Ufer', '1', '1010', 'Wien', "
            "'Österreich')",
            "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_BESTEUER) values (5, 501, 1), (6, 501, 1)",
            "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS) values (9, 5, 0, "
            "'2026-06-01 00:00:00.000', '2026-06-03 00:00:00.000'), (10, 6, 0, '2026-06-02 "
            "00:00:00.000', '2026-06-03 00:00:00.000')",
            "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) values (5, 502, "
            "9, '2026-06-02 00:00:00.000', '2026-06-03 00:00:00.000'), (5, 501, 9, '2026-06-01 "
            "00:00:00.000', '2026-06-03 00:00:00.000'), (6, 999, 10, '2026-06-02 00:00:00.000', "
            "'2026-06-03 00:00:00.000')",
            "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_BETTENSTEUER) values (1, 5, "
            "501, '2026-06-03 00:00:00.000', 4), (2, 6, 501, '2026-06-03 00:00:00.000', 3)",
        });
        const TReportSource src = BettenSteuerListeSource(
            {{TDateTime::fromDate(QDate(2026, 6, 3)), TDateTime::fromDate(QDate(2026, 6, 3))},
             true},
            BeStProzent(false, false));
        // The first address line puts KND_NAME2 before KND_NAME1. For booking 6 the four lines are
        // empty, while its dates come from BUCHGAST and remain.
        QCOMPARE(ListTest::Records(src,
                                   {"RECHNUNG.R_NR", "Gast.AdrZeile1", "Gast.AdrZeile2",
                                    "Gast.AdrZeile3", "Gast.AdrZeile4",
                                    "FormatDate(Gast.von, \"dd.MM.yyyy\")",
                                    "FormatDate(Gast.bis, \"dd.MM.yyyy\")"},
                                   m_dm->Env.Home()),
                 QStringList({"1|Anna Berger|Lindenweg 7a|80331 München|Deutschland|01.06.2026|"
                              "03.06.2026",
                              "2|||||02.06.2026|03.06.2026"}));
    }

    // The list reads its own few columns of what the invoices point to; it must count as the
    // whole booking, its accounts and the invoice loaded the ordinary way do. Reservation 9 of
    // booking 5, 1 to 5 June: two adults and a child, one adult from the 3rd; its guest changes
    // on the 3rd to an exempt one; another reservation's exempt guest counts for it not. Lines:
    // four nights in one line, a package priced per night (lodging and breakfast on the 1st,
    // a deleted part on the 2nd), and a position of another booking (joined to nothing).
    void theListCountsAsTheWholeModels_data()
    {
        QTest::addColumn<bool>("prozentual");
        QTest::newRow("relative") << true;
        QTest::newRow("absolute") << false;
    }
    void theListCountsAsTheWholeModels()
    {
        QFETCH(bool, prozentual);
        // Position 40 covers 3 + 3 + 1 + 1 = 8 person nights, the package 41 another 3 + 3 = 6.
        // The package's 185 is 80 + 15 + 90; the deleted part of 999 is far too large to go
        // unnoticed if it were counted. Position 42 belongs to booking 6 while the invoice is for
        // booking 5, so its night adds nothing.
        m_dm->Db->Exec({
            "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ) values (2, '2000-01-01 "
            "00:00:00.000', 7)",
            "insert into BETTENSTEUER (BST_NR, BST_SCHWELLWERT, BST_BETRAG, BST_GUELTIGAB, "
            "BST_INAKTIV, BST_DATASTORNO) values (1, 0, 1, '2000-01-01 00:00:00.000', 0, 0), "
            "(2, 50, 2, '2000-01-01 00:00:00.000', 0, 0)",
            "insert into KND (KND_NR, KND_NAME1, KND_STRASSE, KND_HAUSNR) values (501, 'Berger', "
            "'Lindenweg', '7a'), (502, 'Zeller', 'Ufer', '1'), (503, 'Roth', 'Hang', '2')",
            "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_BESTEUER) values (5, 501, 1), (6, 501, 1)",
            "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS) values (9, 5, 0, "
            "'2026-06-01 00:00:00.000', '2026-06-05 00:00:00.000'), (10, 5, 0, '2026-06-01 "
            "00:00:00.000', '2026-06-05 00:00:00.000'), (11, 6, 0, '2026-06-01 00:00:00.000', "
            "'2026-06-02 00:00:00.000')",
            "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1) values (9, "
            "'2026-06-01 00:00:00.000', 2, 1), (9, '2026-06-03 00:00:00.000', 1, 0), (10, "
            "'2026-06-01 00:00:00.000', 1, 0)",
            "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS, BG_BESTEUER) "
            "values (5, 501, 9, '2026-06-01 00:00:00.000', '2026-06-03 00:00:00.000', 1), (5, "
            "502, 9, '2026-06-03 00:00:00.000', '2026-06-05 00:00:00.000', 0), (5, 503, 10, "
            "'2026-06-01 00:00:00.000', '2026-06-05 00:00:00.000', 0)",
            "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_BIS, "
            "LK_MENGE, LK_SUMME, LK_STKZ, LK_NETTO, LK_HATUNTERPOS, LK_OBERPOS, LK_TEXT, "
            "LK_DATASTORNO) values (40, 5, 9, 2, '2026-06-01 00:00:00.000', '2026-06-05 "
            "00:00:00.000', 4, 400, 2, 1, 0, 0, 'Logis', 0), (41, 5, 9, 3, '2026-06-01 "
            "00:00:00.000', '2026-06-03 00:00:00.000', 2, 185, 2, 1, 1, 0, 'Pauschale', 0), (43, 5, "
            "9, 2, '2026-06-01 00:00:00.000', '2026-06-01 00:00:00.000', 1, 80, 2, 1, 0, 41, "
            "'Logis', 0), (44, 5, 9, 0, '2026-06-01 00:00:00.000', '2026-06-01 00:00:00.000', 1, "
            "15, 2, 1, 0, 41, 'Frühstück', 0), (45, 5, 9, 2, '2026-06-02 00:00:00.000', "
            "'2026-06-02 00:00:00.000', 1, 999, 2, 1, 0, 41, 'Logis', 1), (46, 5, 9, 2, "
            "'2026-06-02 00:00:00.000', '2026-06-02 00:00:00.000', 1, 90, 2, 1, 0, 41, 'Logis', "
            "0), (42, 6, 11, 2, '2026-06-01 00:00:00.000', '2026-06-02 00:00:00.000', 1, 50, 2, 1, "
            "0, 0, 'Logis', 0)",
            "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_BETTENSTEUER) values (1, 5, "
            "501, '2026-06-05 00:00:00.000', 9)",
            "insert into RECHDET (RD_RNR, RD_POSNR, RD_POSART, RD_SUMME, RD_MENGE, RD_STKZ, "
            "RD_NETTO, RD_RESNR, RD_LEISTKTOPOS) values (1, 0, 2, 400, 4, 2, 1, 9, 40), (1, 1, 3, "
            "185, 2, 2, 1, 9, 41), (1, 2, 2, 50, 1, 2, 1, 11, 42)",
        });
        TBeStEinstellung e = BeStProzent(false, false);
        e.Prozentual = prozentual;
        TBuchung b;
        // The ordinary way of loading: the booking first, then the invoice, then the accounts, for
        // which EnsureKonten needs both.
        QVERIFY(TBuchungRows::Load(b, 5));
        TRechnung r;
        QVERIFY(r.Load(1));
        QVERIFY(EnsureKonten(b, &r));
        const TBeStListeWerte w
            = BeStListeAuswerten(r, b, e, r.SteuerAmDatum(), TBeStTabelle::Load(), {});
        // By hand: four nights of 3, 3, 1 and 1 persons, the last two exempt, and the
        // package's two nights of 3.
        QCOMPARE(w.Uebernachtungen, 14);
        QCOMPARE(w.Steuerfrei, 2);
        if (prozentual) {
            // CalcBettenSteuer overwrites the stored tax of 9 in the model, which makes this a
            // comparison of two computed values. The database row keeps its 9.
            QVERIFY(CalcBettenSteuer(r, b, e, r.SteuerAmDatum(), TBeStTabelle::Load()));
            QCOMPARE(w.Steuer, r.Data.BettenSteuer);
        }

        // Reads the same rows again from the database and shares no loaded object with the models
        // above.
        const TReportSource src = BettenSteuerListeSource(
            {{TDateTime::fromDate(QDate(2026, 6, 5)), TDateTime::fromDate(QDate(2026, 6, 5))},
             true},
            e);
        // Each figure of the list against the whole models' evaluation; amounts to 6 places.
        QStringList fields, expected;
        // Adds a field and its expected text together, so both lists stay in step. This matters
        // because the record is compared as one joined line.
        const auto count = [&](const char *name, int value) {
            fields << QStringLiteral("RECHNUNG.Uebernachtungen.") + QLatin1String(name);
            expected << QString::number(value);
        };
        // The expected text is formatted with German separators, as FormatNumber writes a decimal
        // comma in the list. Six places reveal differences that rounding to cents would hide.
        const auto amount = [&](const char *name, double value) {
            fields << QStringLiteral("FormatNumber(RECHNUNG.Uebernachtungen.%1, 6)")
                          .arg(QLatin1String(name));
            expected << QLocale(QLocale::German).toString(value, 'f', 6);
        };
        if (prozentual) {
            count("Sum", w.SumAnz);
            count("Erw", w.SumAnzErw);
            count("AK1", w.SumAnzAK1);
            count("AK2", w.SumAnzAK2);
            count("ErwExBeSt", w.SumAnzErwExBeSt);
            count("AK1ExBeSt", w.SumAnzAK1ExBeSt);
            count("AK2ExBeSt", w.SumAnzAK2ExBeSt);
            amount("SumBetrag", w.SumAnzBetrag);
            amount("ErwBetrag", w.SumAnzErwBetrag);
            amount("AK1Betrag", w.SumAnzAK1Betrag);
            amount("AK2Betrag", w.SumAnzAK2Betrag);
            amount("ErwExBeStBetrag", w.SumAnzErwExBeStBetrag);
            amount("AK1ExBeStBetrag", w.SumAnzAK1ExBeStBetrag);
            amount("AK2ExBeStBetrag", w.SumAnzAK2ExBeStBetrag);
            // Guest 501 stays in reservation 9 from the 1st, before 502 on the 3rd. Guest 503 also
            // arrives on the 1st but belongs to reservation 10.
            fields << QStringLiteral("Gast.AdrZeile2");
            expected << QStringLiteral("Lindenweg 7a");
        } else {
            count("Summe", w.Uebernachtungen);
            count("Steuerfrei", w.Steuerfrei);
            // Set0 and Set1 follow the thresholds in ascending order, 0 and 50. A step without an
            // entry in Stufen yields 0 through value().
            count("Set0", w.Stufen.value(0));
            count("Set1", w.Stufen.value(50));
        }
        // One invoice means exactly one record, so an additional row from a join would fail here
        // too.
        QCOMPARE(ListTest::Records(src, fields, m_dm->Env.Home()),
                 QStringList({expected.join(QLatin1Char('|'))}));
    }

private:
    // Declared in the order init creates them. Members are destroyed in reverse, so the database
    // would outlive TDMCommon even without cleanup.
    std::unique_ptr<TTestDataModule> m_dm;
    std::unique_ptr<TDMCommon> m_common;
};

// Supplies main with a Qt application object. The test class is defined in this source file, so
// the output of moc has to be included below, after the class.
QTEST_MAIN(TestStatBettenSteuer)
#include "tst_statbettensteuer.moc"
