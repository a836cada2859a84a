/*
 * Checks the revenue reports against a small set of postings whose net, tax and gross can be
 * worked out by hand: booked and invoiced revenue per month, revenue per service, and the day
 * evaluation with its VAT totals. Helpers build the insert statements, and before every test run a
 * fresh database is filled with them, so a test can add its own rows without disturbing the next.
 * A test then fills a selection, asks the report function for its source and has ListTest evaluate
 * layout field expressions on it, joined with "|" per record, to compare with literal strings. The
 * last test prints the shipped layouts from the same sources.
 */
#include "common/testdb.h"
#include "db/rows/LEISTKONTO.h"
#include "listtest.h"
#include "reports/stattagesauswertung.h"
#include "reports/statumsatzleistung.h"
#include "reports/statumsatzmonat.h"

#include <QTest>

#include <algorithm>

GASTRION_DB_TEST

namespace {

// Written into the origin table and into booking 1, and used again as the filter of the origin
// case; the three must hold the same text for that case to find booking 1.
const char *const UmsatzHerkunft = "{11111111-2222-3333-4444-555555555555}";

// Gives a finished SQL literal with its quotes, so callers insert it without adding any. Month,
// day and hour are padded to two digits: (2026, 7, 5, 9) becomes '2026-07-05 09:00:00.000'.
QString UmsatzMoment(int year, int month, int day, int hour = 0)
{
    return QStringLiteral("'%1-%2-%3 %4:00:00.000'")
        .arg(year)
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'));
}

// A posting: kind, reference, service, text, tax code, net flag, amount; live and without
// children unless said otherwise.
QString UmsatzPos(int pos, int buchNr, const QString &von, int art, int ref, int lstNr,
                  const char *text, int stkz, int netto, double summe, int storno = 0,
                  int unterpos = 0, int menge = 1)
{
    // The text goes in unescaped and before the later arguments are filled, so it must hold
    // neither a single quote nor a percent sign followed by a digit. A reference of -1 stands for
    // none throughout this data, and LK_POS has to be unused so far.
    return QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_VON, LK_LSTART, LK_REF, "
                          "LK_LSTNR, LK_TEXT, LK_STKZ, LK_NETTO, LK_SUMME, LK_DATASTORNO, "
                          "LK_HATUNTERPOS, LK_MENGE) values (%1, %2, %3, %4, %5, %6, '%7', %8, "
                          "%9, %10, %11, %12, %13)")
        .arg(pos)
        .arg(buchNr)
        .arg(von)
        .arg(art)
        .arg(ref)
        .arg(lstNr)
        .arg(QString::fromUtf8(text))
        .arg(stkz)
        .arg(netto)
        .arg(summe)
        .arg(storno)
        .arg(unterpos)
        .arg(menge);
}

// Tax code 1: 7 % until June 2026, 19 % from July; code 2: 19 %; code 3 has no rate. Booking
// 1 comes from the origin, booking 2 from none. Postings in January, July and December 2026,
// one in 2025; a cancelled one and a parent in March.
QStringList UmsatzSetup()
{
    // Positions 1 to 8 are taken here, so tests that post more start at 20 or higher. The invoice
    // test points its lines at positions 1 and 2, which makes their kind and amount part of that
    // test too. The March rows of 1000 are large enough to show at once in any total that wrongly
    // counts them.
    return {
        "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ) values (1, '2000-01-01 "
        "00:00:00.000', 7)",
        "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ) values (1, '2026-07-01 "
        "00:00:00.000', 19)",
        "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ) values (2, '2000-01-01 "
        "00:00:00.000', 19)",
        QStringLiteral("insert into BUCHHERKUNFT (BH_NR, BH_GUID, BH_BEZ) values (1, '%1', "
                       "'Messe')")
            .arg(QLatin1String(UmsatzHerkunft)),
        QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_HERKUNFT) values (1, 1, '%1')")
            .arg(QLatin1String(UmsatzHerkunft)),
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (2, 1)",
        "insert into LEISTUNG (LST_NR, LST_BEZ) values (7, 'Minibar')",
        "insert into LEISTUNG (LST_NR, LST_BEZ) values (8, 'Fahrrad')",
        // Lodging: a room night in January (7 %), a package service in July (19 %).
        UmsatzPos(1, 1, UmsatzMoment(2026, 1, 10), 1, -1, 0, "Übernachtung", 1, 0, 107),
        UmsatzPos(3, 2, UmsatzMoment(2026, 7, 5), 0, 5, 8, "Fahrrad", 1, 0, 119),
        // Services: a net one in January, the overnight tax without a rate in July, one late
        // on the year's last day.
        UmsatzPos(2, 2, UmsatzMoment(2026, 1, 20), 0, -1, 7, "Minibar", 2, 1, 100),
        UmsatzPos(4, 1, UmsatzMoment(2026, 7, 6), 9, -1, 0, "Übernachtungssteuer", 3, 0, 10),
        UmsatzPos(5, 2, UmsatzMoment(2026, 12, 31, 23), 0, -1, 7, " Minibar ", 2, 0, 11.9),
        UmsatzPos(6, 1, UmsatzMoment(2026, 3, 1), 0, -1, 7, "Minibar", 2, 0, 1000, 1),
        UmsatzPos(7, 1, UmsatzMoment(2026, 3, 1), 0, -1, 7, "Minibar", 2, 0, 1000, 0, 1),
        UmsatzPos(8, 1, UmsatzMoment(2025, 12, 1), 0, -1, 7, "Minibar", 2, 0, 500),
    };
}

// Builds the expected result of a whole year from the months that have revenue; the others get a
// zero row, because the report lists all twelve months. The year is fixed to 2026.
QStringList UmsatzZwoelf(const QHash<int, QString> &months)
{
    QStringList rows;
    // Integer division gives the quarter: March is (3 + 2) / 3 = 1, April (4 + 2) / 3 = 2,
    // December (12 + 2) / 3 = 4.
    for (int m = 1; m <= 12; ++m)
        rows << QStringLiteral("2026|%1|%2|%3")
                    .arg((m + 2) / 3)
                    .arg(m)
                    .arg(months.value(m, "0,00|0,00|0,00"));
    return rows;
}

// The order of these expressions is the order of the parts in the expected strings: year, quarter,
// month, net, VAT, gross. Changing it means changing every monthly expectation, including those
// built by UmsatzZwoelf.
const QStringList UmsatzMonatFields = {"Umsatz.Jahr",
                                       "Umsatz.Quartal",
                                       "Umsatz.Monat",
                                       "FormatNumber(Umsatz.SummeNetto, 2)",
                                       "FormatNumber(Umsatz.SummeMwSt, 2)",
                                       "FormatNumber(Umsatz.SummeBrutto, 2)"};

} // namespace

class TestStatUmsatz : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and again for every data row, so inserts of
    // one run are gone in the next. yearsOffered depends on that: it expects no invoices at its
    // start.
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), UmsatzSetup());
        CreateDMDruck();
    }
    // Takes down in reverse order what init built: the print module first, then the database
    // module.
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    void bookedRevenuePerMonth_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<bool>("herkunft");
        QTest::addColumn<QStringList>("records");
        // January is 107 gross at 7 % (100 + 7) plus 100 net at 19 % (100 + 19), hence 200, 26 and
        // 226. July is 119 gross at the new 19 % plus 10 without a rate, hence 110, 19 and 129.
        QTest::newRow("all revenue: twelve months, each posting at its date's rate")
            << int(TStatUmsatzArt::Gesamt) << false
            << UmsatzZwoelf({{1, "200,00|26,00|226,00"},
                             {7, "110,00|19,00|129,00"},
                             {12, "10,00|1,90|11,90"}});
        // Position 3 has kind 0 like a service, but its reference 5 makes it lodging; the minibar,
        // also kind 0, has reference -1 and stays out. Lodging and services together give the
        // figures of all revenue.
        QTest::newRow("lodging: package services with a reference included")
            << int(TStatUmsatzArt::Logis) << false
            << UmsatzZwoelf({{1, "100,00|7,00|107,00"}, {7, "100,00|19,00|119,00"}});
        QTest::newRow("services: a code without a rate counts without VAT")
            << int(TStatUmsatzArt::Service) << false
            << UmsatzZwoelf(
                   {{1, "100,00|19,00|119,00"}, {7, "10,00|0,00|10,00"}, {12, "10,00|1,90|11,90"}});
        // Booking 1 holds positions 1 and 4 among the counted postings of 2026. The January
        // minibar, the July bicycle and the December minibar belong to booking 2 and drop out.
        QTest::newRow("the booking's origin")
            << int(TStatUmsatzArt::Gesamt) << true
            << UmsatzZwoelf({{1, "100,00|7,00|107,00"}, {7, "10,00|0,00|10,00"}});
    }
    void bookedRevenuePerMonth()
    {
        QFETCH(int, art);
        QFETCH(bool, herkunft);
        QFETCH(QStringList, records);
        TUmsatzMonatAuswahl a;
        a.Jahr = 2026;
        a.Art = TStatUmsatzArt(art);
        // Left unset, the origin does not restrict anything: the other rows expect postings of
        // both bookings.
        if (herkunft)
            a.Herkunft.BuchHerkunft = QLatin1String(UmsatzHerkunft);
        QCOMPARE(ListTest::Records(UmsatzGebuchtSource(a), UmsatzMonatFields, m_dm->Env.Home()),
                 records);
    }

    // The twelve months come from the selected year and not from the postings found, so a year
    // without any still gives a full set of zeros, with quarter and month filled in.
    void aYearWithoutRevenueHasTwelveZeroMonths()
    {
        TUmsatzMonatAuswahl a;
        a.Jahr = 2024;
        const QStringList rows
            = ListTest::Records(UmsatzGebuchtSource(a), UmsatzMonatFields, m_dm->Env.Home());
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows.first(), QStringLiteral("2024|1|1|0,00|0,00|0,00"));
        QCOMPARE(rows.last(), QStringLiteral("2024|4|12|0,00|0,00|0,00"));
    }

    void invoicedRevenuePerMonth_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<QString>("january");
        // The invoice's stored totals are 140, 10 and 150, while its lines add up to 250 net. The
        // expected 140 therefore shows that all revenue is read from the invoice header, whereas
        // lodging and services are computed from the lines.
        QTest::newRow("all: the stored totals")
            << int(TStatUmsatzArt::Gesamt) << "2026|1|1|140,00|10,00|150,00";
        // 107 gross at 7 %, and 50 net at 19 % classed by the line's own kind.
        QTest::newRow("lodging: a line without a position by its own kind")
            << int(TStatUmsatzArt::Logis) << "2026|1|1|150,00|16,50|166,50";
        // The third line carries kind 1 itself but points at posting 2, a kind 0 service without a
        // reference. The posting decides, so its 100 net at 19 % counts here and not under
        // lodging; the line's own kind matters when RD_LEISTKTOPOS is 0.
        QTest::newRow("services") << int(TStatUmsatzArt::Service) << "2026|1|1|100,00|19,00|119,00";
    }
    void invoicedRevenuePerMonth()
    {
        QFETCH(int, art);
        QFETCH(QString, january);
        // Three lines hang on invoice 1: the first two are linked to posting 1 and to none, the
        // third to posting 2. If invoice 2 were counted, its VAT of 5 would raise the January
        // total from 10 to 15 and the gross from 150 to 155.
        m_dm->Db->Exec({
            "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_SUMME_NETTO, R_SUMME_MWST, "
            "R_SUMME_BRUTTO) values (1, 1, 1, "
                + UmsatzMoment(2026, 1, 25) + ", 140, 10, 150)",
            "insert into RECHDET (RD_RNR, RD_POSNR, RD_POSART, RD_SUMME, RD_STKZ, RD_NETTO, "
            "RD_LEISTKTOPOS, RD_DATUM) values (1, 1, 1, 107, 1, 0, 1, "
                + UmsatzMoment(2026, 1, 10) + ")",
            "insert into RECHDET (RD_RNR, RD_POSNR, RD_POSART, RD_SUMME, RD_STKZ, RD_NETTO, "
            "RD_LEISTKTOPOS, RD_DATUM) values (1, 2, 1, 50, 2, 1, 0, "
                + UmsatzMoment(2026, 1, 10) + ")",
            "insert into RECHDET (RD_RNR, RD_POSNR, RD_POSART, RD_SUMME, RD_STKZ, RD_NETTO, "
            "RD_LEISTKTOPOS, RD_DATUM) values (1, 3, 1, 100, 2, 1, 2, "
                + UmsatzMoment(2026, 1, 20) + ")",
            // A net total of 0 leaves an invoice out under every kind.
            "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_SUMME_NETTO, R_SUMME_MWST, "
            "R_SUMME_BRUTTO) values (2, 1, 1, "
                + UmsatzMoment(2026, 1, 26) + ", 0, 5, 5)",
            "insert into RECHDET (RD_RNR, RD_POSNR, RD_POSART, RD_SUMME, RD_STKZ, RD_NETTO, "
            "RD_LEISTKTOPOS, RD_DATUM) values (2, 1, 0, 5, 2, 0, 0, "
                + UmsatzMoment(2026, 1, 26) + ")",
        });
        TUmsatzMonatAuswahl a;
        a.Jahr = 2026;
        a.Art = TStatUmsatzArt(art);
        const QStringList rows
            = ListTest::Records(UmsatzFakturiertSource(a), UmsatzMonatFields, m_dm->Env.Home());
        // Invoiced revenue has the same twelve month shape as booked revenue, so February is
        // present with zeros.
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows.first(), january);
        QCOMPARE(rows.at(1), QStringLiteral("2026|1|2|0,00|0,00|0,00"));
    }

    void yearsOffered()
    {
        // The booked years are those with postings plus the year passed in, sorted and without
        // duplicates. A gap stays a gap: 2027 to 2029 are not offered.
        QCOMPARE(UmsatzGebuchtJahre(2030), QList<int>({2025, 2026, 2030}));
        QCOMPARE(UmsatzGebuchtJahre(2020), QList<int>({2020, 2025, 2026}));
        // Without any invoice the year passed in is still offered, so the list is not empty.
        QCOMPARE(UmsatzFakturiertJahre(2026), QList<int>({2026}));
        m_dm->Db->Exec(
            {"insert into RECHNUNG (R_NR, R_DATUM) values (1, " + UmsatzMoment(2023, 5, 1) + ")",
             "insert into RECHNUNG (R_NR, R_DATUM) values (2, " + UmsatzMoment(2025, 5, 1) + ")"});
        // Unlike the booked years, the invoiced ones run without gaps from the first invoice to
        // the year passed in: 2024 appears although no invoice is dated in it.
        QCOMPARE(UmsatzFakturiertJahre(2026), QList<int>({2023, 2024, 2025, 2026}));
    }

    void bookedRevenuePerService_data()
    {
        QTest::addColumn<int>("liste");
        QTest::addColumn<bool>("indiText");
        QTest::addColumn<int>("vonMonth");
        QTest::addColumn<int>("bisMonth");
        // A record is count, text, net, VAT, gross and the share of the gross in percent. Over the
        // whole year the two minibar postings make 119 + 11.90 = 130.90 of 140.90, which is 92.9
        // %, and the overnight tax 10 of 140.90, which is 7.1 %.
        QTest::addColumn<QStringList>("records");
        // The overnight tax names no service: a row without a name.
        QTest::newRow("services per service")
            << int(TUmsatzListe::Leistung) << false << 1 << 12
            << QStringList({"1||10,00|0,00|10,00|7,1", "2|Minibar|110,00|20,90|130,90|92,9"});
        // " Minibar " prints like "Minibar": one row.
        QTest::newRow("services per trimmed text")
            << int(TUmsatzListe::Leistung) << true << 1 << 12
            << QStringList({"2|Minibar|110,00|20,90|130,90|92,9",
                            "1|Übernachtungssteuer|10,00|0,00|10,00|7,1"});
        // Both postings have tax code 1 but fall on either side of July, so 119 is taxed at 19 %
        // and 107 at 7 %. Of 226 gross they are 52.7 % and 47.3 %.
        QTest::newRow("lodging over a rate change")
            << int(TUmsatzListe::Logis) << false << 1 << 7
            << QStringList({"1|Fahrrad|100,00|19,00|119,00|52,7",
                            "1|Übernachtung|100,00|7,00|107,00|47,3"});
        // February to June contains the two March postings, one cancelled and one a parent, and
        // neither counts. The report still gets a record to print, with a share of 0,0 although
        // the total is zero.
        QTest::newRow("nothing posted: one empty record")
            << int(TUmsatzListe::Master) << false << 2 << 6
            << QStringList({"0||0,00|0,00|0,00|0,0"});
    }
    void bookedRevenuePerService()
    {
        QFETCH(int, liste);
        QFETCH(bool, indiText);
        QFETCH(int, vonMonth);
        QFETCH(int, bisMonth);
        QFETCH(QStringList, records);
        TUmsatzLeistungAuswahl a;
        // Going to the first of the next month and one day back gives the last day for any month
        // length; December passes through 1 January 2027 to 31 December. That end is midnight, yet
        // the minibar posted at 23:00 on that day is expected, so the end date counts as a whole
        // day.
        a.Period = {TDateTime::fromDate(QDate(2026, vonMonth, 1)),
                    TDateTime::fromDate(QDate(2026, bisMonth, 1).addMonths(1).addDays(-1))};
        a.Liste = TUmsatzListe(liste);
        a.IndiText = indiText;
        QCOMPARE(ListTest::Records(UmsatzLeistungSource(a),
                                   {"Umsatz.LeistMenge", "Umsatz.LeistText",
                                    "FormatNumber(Umsatz.Netto, 2)", "FormatNumber(Umsatz.MwSt, 2)",
                                    "FormatNumber(Umsatz.Brutto, 2)",
                                    "FormatNumber(Umsatz.BruttoAnteil, 1)"},
                                   m_dm->Env.Home()),
                 records);
    }

    // Checks how postings are merged into rows and how the VAT totals per tax code follow from
    // them. The added postings join those the setup already has in July.
    void dayEvaluationRowsAndVat()
    {
        m_dm->Db->Exec({
            "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')",
            "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_BEZ) values (101, 1, 'DZ', "
            "'Zimmer 101')",
            "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_VON, RES_BIS, "
            "RES_DATASTORNO) values (50, 1, 101, 'DZ', "
                + UmsatzMoment(2026, 7, 2) + ", " + UmsatzMoment(2026, 7, 3) + ", 0)",
            "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_VON, RES_BIS, "
            "RES_DATASTORNO) values (51, 1, 101, 'DZ', "
                + UmsatzMoment(2026, 7, 2) + ", " + UmsatzMoment(2026, 7, 3) + ", 1)",
            "insert into ARRANGEMENT (ARR_NR, ARR_BEZ) values (5, 'Radpaket')",
            // Lodging of a live and of a cancelled reservation, and one of none (net).
            UmsatzPos(20, 1, UmsatzMoment(2026, 7, 2), 1, -1, 0, "Logis", 1, 0, 119),
            UmsatzPos(21, 1, UmsatzMoment(2026, 7, 2), 1, -1, 0, "Logis", 1, 0, 119),
            UmsatzPos(22, 1, UmsatzMoment(2026, 7, 3), 2, -1, 0, "Logis", 1, 1, 100),
            // The minibar twice on the 5th at different hours, once net.
            UmsatzPos(23, 1, UmsatzMoment(2026, 7, 5, 9), 0, -1, 7, "Minibar", 2, 0, 11.9),
            UmsatzPos(24, 1, UmsatzMoment(2026, 7, 5, 18), 0, -1, 7, "Minibar", 2, 0, 11.9),
            UmsatzPos(25, 1, UmsatzMoment(2026, 7, 5, 19), 0, -1, 7, "Minibar", 2, 1, 10),
            // A package service, and a child whose package only its parent names.
            UmsatzPos(26, 1, UmsatzMoment(2026, 7, 5), 4, 5, 8, "Rad", 1, 0, 20),
            UmsatzPos(28, 1, UmsatzMoment(2026, 7, 5), 7, 5, 0, "Paket", 1, 0, 30, 0, 1),
            UmsatzPos(27, 1, UmsatzMoment(2026, 7, 5), 4, -1, 8, "Rad", 1, 0, 30),
            "update LEISTKONTO set LK_RESNR = 50 where LK_POS = 20",
            "update LEISTKONTO set LK_RESNR = 51 where LK_POS = 21",
            "update LEISTKONTO set LK_OBERPOS = 28 where LK_POS = 27",
        });
        // The week also takes in positions 3 and 4 of the setup, which explain the bicycle row of
        // 119,00 without a package name and the last row of kind 9.
        const TListPeriod july
            = {TDateTime::fromDate(QDate(2026, 7, 1)), TDateTime::fromDate(QDate(2026, 7, 7))};
        const TReportSource src = TagesAuswertungSource(july, false);
        QCOMPARE(src.RepTyp, QStringLiteral("Tagesauswertung"));
        QCOMPARE(TagesAuswertungSource(july, true).RepTyp,
                 QStringLiteral("Tagesauswertung detailliert"));
        // Postings that agree in day, service, tax code, net flag, reservation and package become
        // one row with summed quantity and amount. The two gross minibars give 2 and 23,80, while
        // the net one stays apart. The package services of 20 and 30 merge to 50,00 because the
        // child takes package 5 from its parent, which gets no row itself. Reservations 50 and 51
        // stay separate, and the cancelled one is still listed.
        QCOMPARE(
            ListTest::Records(src,
                              {"LEISTKONTO.LK_LSTART", "LEISTKONTO.LK_LSTNR",
                               "FormatDate(LEISTKONTO.LK_VON, \"dd.MM.\")", "LEISTKONTO.LK_STKZ",
                               "If(LEISTKONTO.LK_NETTO, 1, 0)", "LEISTKONTO.LK_MENGE",
                               "FormatNumber(LEISTKONTO.LK_SUMME, 2)", "RES.RES_NR",
                               "OBJEKT.OBJ_BEZ", "OBJTYP.OBJT_BEZ", "LEISTUNG.LST_BEZ",
                               "ARRANGEMENT.ARR_BEZ"},
                              m_dm->Env.Home()),
            QStringList({
                "2|0|03.07.|1|1|1|100,00|0||||",
                "1|0|02.07.|1|0|1|119,00|50|Zimmer 101|Doppelzimmer||",
                "1|0|02.07.|1|0|1|119,00|51|Zimmer 101|Doppelzimmer||",
                "0|7|05.07.|2|0|2|23,80|0|||Minibar|",
                "0|7|05.07.|2|1|1|10,00|0|||Minibar|",
                "0|8|05.07.|1|0|1|119,00|0|||Fahrrad|",
                "4|8|05.07.|1|0|2|50,00|0|||Fahrrad|Radpaket",
                "9|0|06.07.|3|0|1|10,00|0||||",
            }));
        // Code 1: 4 x 119 (one of them 100 net) and 50, all at 19 %; code 2: 2 x 11.90 and 10
        // net; code 3 has no rate.
        QCOMPARE(
            ListTest::Records(src,
                              {"Steuer.StSatz1", "FormatNumber(Steuer.Brutto1, 2)",
                               "FormatNumber(Steuer.Steuer1, 2)", "FormatNumber(Steuer.Brutto2, 2)",
                               "FormatNumber(Steuer.Steuer2, 2)", "FormatNumber(Steuer.Brutto3, 2)",
                               "Steuer.Steuer3"},
                              m_dm->Env.Home())
                .value(0),
            QStringLiteral("19|526,00|83,98|35,70|5,70|10,00|0"));
    }

    // A day's sum of a service is money: ten postings of 0.10 are 1.00, not the
    // 0.9999999999999999 that adding the doubles gives.
    void dayEvaluationSumsAreMoney()
    {
        // Ten postings on one day differ in their hour and position alone, so they must fall into
        // a single row.
        QStringList postings;
        for (int i = 0; i < 10; ++i)
            postings << UmsatzPos(40 + i, 1, UmsatzMoment(2026, 8, 3, i), 0, -1, 7, "Minibar", 2, 0,
                                  0.1);
        m_dm->Db->Exec(postings);
        const TReportSource src = TagesAuswertungSource(
            {TDateTime::fromDate(QDate(2026, 8, 3)), TDateTime::fromDate(QDate(2026, 8, 3))},
            false);
        namespace L = tbl::LEISTKONTO;
        // Rows are read by position here, so the index of the amount is looked up in the table's
        // column list. This relies on a report row beginning with the LEISTKONTO columns in that
        // same order.
        const int summe = int(std::find(std::begin(L::Columns), std::end(L::Columns), L::LK_SUMME)
                              - std::begin(L::Columns));
        QCOMPARE(src.Rows.size(), 1);
        QCOMPARE(src.Rows.first().value(summe).toDouble(), 1.0);
    }

    void dayEvaluationOfARateChange()
    {
        // 107 on the last day of 7 % and 119 on the first of 19 %.
        m_dm->Db->Exec(
            {UmsatzPos(30, 1, UmsatzMoment(2026, 6, 30), 0, -1, 7, "Minibar", 1, 0, 107),
             UmsatzPos(31, 1, UmsatzMoment(2026, 7, 1), 0, -1, 7, "Minibar", 1, 0, 119)});
        const TReportSource src = TagesAuswertungSource(
            {TDateTime::fromDate(QDate(2026, 6, 30)), TDateTime::fromDate(QDate(2026, 7, 1))},
            false);
        // Each posting is taxed at the rate of its own day, 7 + 19 = 26, and then added up under
        // the code. Taking 19 % out of the whole 226 would give 36,08 instead. The rate shown for
        // the code is the later one, 19.
        QCOMPARE(ListTest::Records(src,
                                   {"Steuer.StSatz1", "FormatNumber(Steuer.Brutto1, 2)",
                                    "FormatNumber(Steuer.Steuer1, 2)"},
                                   m_dm->Env.Home())
                     .value(0),
                 QStringLiteral("19|226,00|26,00"));
    }

    void shippedLayoutsPrint_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("booked") << 0 << "Umsatzuebersicht-gebucht.lst"
                                << "226,00";
        // This test inserts no invoices, so the expected text is a caption and not an amount.
        QTest::newRow("invoiced") << 1 << "Umsatzuebersicht-fakturiert.lst"
                                  << "Fakturierter Umsatz";
        QTest::newRow("per service") << 2 << "Leistung-Gebuchter-Umsatz.lst"
                                     << "Minibar";
        QTest::newRow("day evaluation") << 3 << "Tagesauswertung.lst"
                                        << "Minibar";
        QTest::newRow("day evaluation, detailed") << 4 << "Tagesauswertung-detailliert.lst"
                                                  << "Minibar";
    }
    void shippedLayoutsPrint()
    {
        QFETCH(int, list);
        QFETCH(QString, file);
        QFETCH(QString, text);
        TUmsatzMonatAuswahl m;
        m.Jahr = 2026;
        TUmsatzLeistungAuswahl l;
        l.Period
            = {TDateTime::fromDate(QDate(2026, 1, 1)), TDateTime::fromDate(QDate(2026, 12, 31))};
        // Numbers 3 and 4 share the day evaluation and differ in its detailed flag. The period
        // covers all of 2026, so the setup's postings appear.
        const TReportSource src = list == 0 ? UmsatzGebuchtSource(m)
            : list == 1                     ? UmsatzFakturiertSource(m)
            : list == 2                     ? UmsatzLeistungSource(l)
                                            : TagesAuswertungSource(l.Period, list == 4);
        QStringList problems;
        const QStringList printed = ListTest::ShippedTexts(src, file, &problems);
        // Problems met while printing are reported first, since they explain a missing text better
        // than the comparison after it.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // The list is searched for an entry equal to the text, so it must be printed as a piece of
        // its own and not as part of a longer one.
        QVERIFY2(printed.contains(text), qPrintable(printed.join(QLatin1Char('|'))));
        if (list < 2) // the chart names the months
            QVERIFY(printed.contains(QStringLiteral("Jan")));
    }

private:
    // Owns the test database for one run; tests reach it through Db for further inserts and
    // through Env.Home() for evaluating fields.
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestStatUmsatz)
#include "tst_statumsatz.moc"
