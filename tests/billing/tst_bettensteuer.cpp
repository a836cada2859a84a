/*
 * Runs BettenSteuerNaechte over a table of stays and compares the tax it returns with an amount
 * worked out by hand. Small builders make the settings and the nights, Cases() joins them into
 * rows, and the test passes Stufe as the scale that fixed rates look up.
 */
#include "billing/bettensteuer.h"

#include <QTest>

namespace {

struct TCase
{
    const char *name;
    TBeStEinstellung settings;
    double netto;
    double stSatz;
    std::vector<TBeStNacht> naechte;
    double expected;
};

TBeStEinstellung Fest()
{
    TBeStEinstellung e;
    e.Aktiv = true;
    return e;
}

TBeStEinstellung Prozent(double satz, bool inklusive, bool brutto = false)
{
    TBeStEinstellung e;
    e.Aktiv = true;
    e.Prozentual = true;
    e.Satz = satz;
    e.Inklusive = inklusive;
    e.BasisBrutto = brutto;
    return e;
}

TBeStEinstellung KindFrei(double anteil)
{
    TBeStEinstellung e = Prozent(5, false);
    e.LogisAnteilAK1 = anteil;
    return e;
}

// Nights run on from 1 June 2026, so n may be at most 30; a larger one makes invalid dates.
std::vector<TBeStNacht> Naechte(int n, int erw, int ak1 = 0, int frei = 0)
{
    std::vector<TBeStNacht> out;
    for (int i = 0; i < n; ++i)
        out.push_back({TDateTime::fromDate(QDate(2026, 6, 1 + i)), erw, ak1, 0, frei});
    return out;
}

const std::vector<TCase> &Cases()
{
    // Fixed rates look up the net per person and night: 360 / (3 * 2) = 60 gives 2.50, times six
    // is 15.00. Included tax is taken out of the 100: on gross, 100 / (1 + 0.05 * 1.07) = 94.92
    // leaves 5.08. The child's 21.40 is gross, so 20.00 net leaves the 120.
    static const std::vector<TCase> cases = {
        {"fixed: 60.00 per person, one of two exempt", Fest(), 120, 7, Naechte(1, 2, 0, 1), 2.50},
        {"fixed: 40.00 per person", Fest(), 80, 7, Naechte(1, 2, 0, 1), 1.00},
        {"fixed: every night of a stretch", Fest(), 360, 7, Naechte(3, 2), 15.00},
        {"fixed: more exempt guests than persons", Fest(), 120, 7, Naechte(1, 1, 0, 2), 0},
        {"fixed: a night without persons", Fest(), 120, 7, Naechte(1, 0), 0},
        {"5 % on net, on top", Prozent(5, false), 100, 7, Naechte(1, 2), 5.00},
        {"5 % on net, on top, three nights", Prozent(5, false), 300, 7, Naechte(3, 2), 15.00},
        {"5 % on net, included", Prozent(5, true), 100, 7, Naechte(1, 2), 4.76},
        {"5 % on gross, on top", Prozent(5, false, true), 100, 7, Naechte(1, 2), 5.35},
        {"5 % on gross, included", Prozent(5, true, true), 100, 7, Naechte(1, 2), 5.08},
        {"untaxed child's share leaves the basis", KindFrei(21.40), 120, 7, Naechte(1, 1, 1), 5.00},
        {"percentage: exempt guest", Prozent(5, false), 100, 7, Naechte(1, 2, 0, 1), 2.50},
        {"percentage: no persons", Prozent(5, false), 100, 7, Naechte(1, 0), 0},
        {"percentage: more exempt than taxed", Prozent(5, false), 100, 7, Naechte(1, 1, 0, 3), 0},
        {"nothing to tax", Prozent(5, false), 0, 7, Naechte(1, 2), 0},
    };
    return cases;
}

// Thresholds 0 (1.00) and 50 (2.50).
double Stufe(double wert, const TDateTime &)
{
    return wert >= 50 ? 2.50 : wert >= 0 ? 1.00 : 0.0;
}

} // namespace

class TestBettenSteuer : public QObject
{
    Q_OBJECT

private slots:
    void Nights_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(Cases().size()); ++i)
            QTest::newRow(Cases()[i].name) << i;
    }
    void Nights()
    {
        QFETCH(int, index);
        const TCase &c = Cases()[index];
        // QCOMPARE allows doubles a tiny relative difference, so 4.76 matches only a result
        // already rounded to cents.
        QCOMPARE(BettenSteuerNaechte(c.settings, c.netto, c.stSatz, c.naechte, Stufe), c.expected);
    }
};

QTEST_GUILESS_MAIN(TestBettenSteuer)
#include "tst_bettensteuer.moc"
