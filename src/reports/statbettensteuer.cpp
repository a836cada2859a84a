/*
 * Evaluates the bed tax of a period's invoices and writes the result into extra columns of the
 * invoice rows. BettenSteuerListeSource reads the invoices, picks the absolute or the relative
 * column set, and runs BeStListeAuswerten for each invoice whose booking is found. That function
 * walks the lodging lines night by night to count guests and untaxed shares, then spreads the
 * remaining net amount over the taxed guests. The computed columns are filled by position, so
 * declaring and filling them must keep the same order.
 */
#include "statbettensteuer.h"
#include "statbettensteuerdaten.h"

#include "billing/rechnung.h"
#include "booking/buchung.h"
#include "db/rows/RECHNUNG.h"
#include "db/tables/BETTENSTEUER.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "printing/llhelpers.h"

#include <algorithm>

#include <map>
#include <optional>

namespace {

// The threshold of the step a net price per person falls into on a day: of the rows valid on
// it, the largest threshold not above the price; null below every one.
std::optional<double> StatBeStSchwelle(const TBeStTabelle &t, double wert, const TDateTime &tag)
{
    // With thresholds 0, 50 and 100 valid on the day, a price of 75 gives 50 and one of 100 gives
    // 100.
    std::optional<double> best;
    for (const TBeStTabelle::TStufe &s : t.Stufen)
        if (s.GueltigAb <= tag.dateOnly() && s.Schwellwert <= wert
            && (!best || s.Schwellwert > *best))
            best = s.Schwellwert;
    return best;
}

} // namespace

// Counts and untaxed amounts are gathered per night; what is left of the lodging net after tax and
// untaxed amounts is then divided evenly among the taxed guests. For a booking without BeSteuer
// all guests count as untaxed and the tax is 0, but the net amount is still reported.
TBeStListeWerte BeStListeAuswerten(const TRechnung &R, const TBuchung &B, const TBeStEinstellung &E,
                                   const TMwst &Steuer, const TBeStTabelle &Tabelle,
                                   const QSet<int> &Logis)
{
    TBeStListeWerte w;
    const bool besteuert = B.BeSteuer != 0;
    // The lodging's net per tax code, rounded per code as the invoice's sums are.
    std::map<int, double> logisNettoJeKz;
    TMoneySum steuer;
    for (const TRechnungsPos &p : R.Data.RechDet.Liste.Items) {
        if (!IstBeStLogisZeile(p, Logis))
            continue;
        const double v = Steuer.Satz(p.STKZ);
        const TBeStLogisZeile z = BettenSteuerZeile(p, R.Data.Rabatt, B, E, Steuer, Tabelle);
        logisNettoJeKz[p.STKZ] += z.Netto;
        steuer += z.Steuer;

        for (const TBeStLogisNacht &n : z.Naechte) {
            const TBeStNacht &pers = n.Personen;
            const int alle = pers.Erw + pers.AK1 + pers.AK2;
            const int frei = std::min(pers.Steuerfrei, alle);
            w.Uebernachtungen += alle;
            w.Steuerfrei += besteuert ? frei : alle;
            // The step is chosen by the price per person: 120 for 2 guests is looked up as 60. A
            // price below all thresholds enters no step. The guard also keeps a night without
            // guests from dividing by 0.
            if (besteuert && alle > 0)
                if (const auto s = StatBeStSchwelle(Tabelle, n.Preis / alle, pers.Tag))
                    w.Stufen[*s] += alle - frei;

            w.SumAnz += alle;
            w.SumAnzErw += pers.Erw;
            w.SumAnzAK1 += pers.AK1;
            w.SumAnzAK2 += pers.AK2;
            // Exempt guests count as adults, never more than there are.
            const int freiErw = std::min(frei, pers.Erw);
            // With taxation of a group switched off, or in an untaxed booking, the whole group is
            // exempt. Otherwise only adults can be exempt, by the number capped above.
            w.SumAnzErwExBeSt += E.AktivErw && besteuert ? freiErw : pers.Erw;
            w.SumAnzAK1ExBeSt += E.AktivAK1 && besteuert ? 0 : pers.AK1;
            w.SumAnzAK2ExBeSt += E.AktivAK2 && besteuert ? 0 : pers.AK2;
            int basis = alle;
            double abzug = 0;
            // An untaxed child class with a fixed lodging share leaves the price split: its guests
            // go out of the divisor and their net share out of the price. A share of 10.70 at 7 %
            // is 10.00 net, so 2 children take 20.00 off.
            if (!E.AktivAK1 && E.LogisAnteilAK1 != 0) {
                basis -= pers.AK1;
                const double a = E.LogisAnteilAK1 / (1 + v / 100) * pers.AK1;
                abzug += a;
                w.SumAnzAK1ExBeStBetrag += a;
            }
            if (!E.AktivAK2 && E.LogisAnteilAK2 != 0) {
                basis -= pers.AK2;
                const double a = E.LogisAnteilAK2 / (1 + v / 100) * pers.AK2;
                abzug += a;
                w.SumAnzAK2ExBeStBetrag += a;
            }
            // Without guests left to share the price there is no adult share, and the division
            // below would be by 0.
            if (basis <= 0)
                continue;
            // The untaxed adults' share of this night's own price.
            const int k = besteuert ? freiErw : pers.Erw;
            // A night at 100 with 20 deducted, 2 guests in the divisor and 1 exempt adult gives 80
            // * 1 / 2 = 40.
            const double g = (n.Preis - abzug) * k / basis;
            w.SumAnzErwExBeStBetrag += E.BasisBrutto && !E.Inklusive ? (1 + v / 100) * g : g;
        }
    }
    TMoneySum logisNetto;
    for (const auto &[kz, netto] : logisNettoJeKz)
        logisNetto += RoundMoneyAwayFromZero(netto);
    // The tax is dropped when the lodging net is 0 or negative, so nothing is then subtracted from
    // it.
    w.Steuer = besteuert && logisNetto.Value() > 0 ? steuer.Value() : 0;
    const double rest = logisNetto.Value() - w.Steuer;
    w.SumAnzBetrag = rest;
    const int erw = w.SumAnzErw - w.SumAnzErwExBeSt;
    const int ak1 = w.SumAnzAK1 - w.SumAnzAK1ExBeSt;
    const int ak2 = w.SumAnzAK2 - w.SumAnzAK2ExBeSt;
    const int y = erw + ak1 + ak2;
    // The even share of a taxed guest night: 180 left, 30 of it untaxed, and 3 taxed guest nights
    // give 50. Without taxed guests the shares are 0 while SumAnzBetrag keeps the whole rest.
    const double a = y == 0
        ? 0
        : (rest - (w.SumAnzErwExBeStBetrag + w.SumAnzAK1ExBeStBetrag + w.SumAnzAK2ExBeStBetrag))
            / y;
    w.SumAnzErwBetrag = erw * a;
    w.SumAnzAK1Betrag = ak1 * a;
    w.SumAnzAK2Betrag = ak2 * a;
    return w;
}

namespace {

namespace StatBeR = tbl::RECHNUNG;

// Every threshold stored, inactive and cancelled rows too, each once, ascending.
QList<double> StatBeStSchwellen()
{
    namespace BS = tbl::BETTENSTEUER;
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select distinct %1 from %2 order by %1")
                 .arg(BS::BST_SCHWELLWERT, BS::TABLE));
    q.Open();
    QList<double> out;
    // Sorted input means a near-duplicate can only be the last value taken. The added 1 is needed
    // because qFuzzyCompare does not work against 0.
    for (; !q.Eof(); q.Next())
        if (out.isEmpty() || !qFuzzyCompare(1 + out.last(), 1 + q.Field(0).toDouble()))
            out << q.Field(0).toDouble();
    return out;
}

QString StatBeStSchwelleText(double v)
{
    return LLFloatText(v);
}

// The first guest of the booking: address lines and stay.
struct StatBeStGast
{
    QString Zeilen[4];
    TDateTime Von, Bis;
};

// The first stay of the booking: its guest's address lines, read with the stays, and its
// dates. A stay whose address row is gone gives empty lines.
StatBeStGast StatBeStErsterGast(const TBuchung &b)
{
    if (b.GastList.empty())
        return {};
    const TGast &gast = *b.GastList.front();
    StatBeStGast g;
    // Null in all seven columns means no address row was found; a stored address with empty texts
    // still counts as one, so its lines keep their separating blanks.
    const bool adresse = !(gast.Name1.isNull() && gast.Name2.isNull() && gast.Strasse.isNull()
                           && gast.HausNr.isNull() && gast.Plz.isNull() && gast.Ort.isNull()
                           && gast.Land.isNull());
    if (adresse) {
        g.Zeilen[0]
            = gast.Name2.isEmpty() ? gast.Name1 : gast.Name2 + QLatin1Char(' ') + gast.Name1;
        g.Zeilen[1] = gast.Strasse + QLatin1Char(' ') + gast.HausNr;
        g.Zeilen[2] = gast.Plz + QLatin1Char(' ') + gast.Ort;
        g.Zeilen[3] = gast.Land;
    }
    g.Von = gast.von;
    g.Bis = gast.bis;
    return g;
}

// What the evaluation takes of an invoice's row.
struct StatBeStKopf
{
    int Nr = 0;
    int BuchNr = 0;
    TDateTime Datum;
    double Rabatt = 0;
};

} // namespace

TReportSource BettenSteuerListeSource(const TBeStListeAuswahl &a, const TBeStEinstellung &E,
                                      const std::function<void(int, int)> &progress)
{
    TListStatement s;
    s.Columns.Table(QStringLiteral("RECHNUNG"), StatBeR::TABLE, StatBeR::Columns,
                    QStringLiteral("r"));
    // The same text and bindings also go to TBeStListeDaten below, so the alias r must stay. NACH
    // is excluded from the range, hence Period.End() as the limit.
    const QString where = QStringLiteral("%1r.%2 >= :VON and r.%2 < :NACH")
                              .arg(a.NurMitSteuer ? QStringLiteral("r.%1 <> 0 and ")
                                                        .arg(StatBeR::R_BETTENSTEUER)
                                                  : QString(),
                                   StatBeR::R_DATUM);
    s.From = QStringLiteral("from %1 r where %2 order by r.%3, r.%4")
                 .arg(StatBeR::TABLE, where, StatBeR::R_DATUM, StatBeR::R_NR);
    s.Bindings = {{QStringLiteral("VON"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("NACH"), QVariant::fromValue(a.Period.End())}};
    // The computed fields are columns of the statement's rows, empty until evaluated, so that
    // each invoice's record is filled in place.
    const bool absolut = !E.Prozentual;
    const QList<double> schwellen = absolut ? StatBeStSchwellen() : QList<double>();
    TListColumns &columns = s.Columns;
    // The first computed column's position; the fill loop starts here and steps by one, so a
    // column added or moved below needs the same change there.
    const int extraAt = columns.Count();
    const QString u = QStringLiteral("RECHNUNG.Uebernachtungen.");
    const QString leer = QStringLiteral("null");
    if (absolut) {
        columns.Value(u + QStringLiteral("Summe"), leer, TFieldClass::Integer);
        columns.Value(u + QStringLiteral("Steuerfrei"), leer, TFieldClass::Integer);
        for (int k = 0; k < schwellen.size(); ++k) {
            columns.Value(u + QStringLiteral("Set%1").arg(k), leer, TFieldClass::Float);
            columns.Value(u + QStringLiteral("Set%1.Bottom").arg(k), leer, TFieldClass::Text);
            columns.Value(u + QStringLiteral("Set%1.Top").arg(k), leer, TFieldClass::Text);
        }
    } else {
        columns.Value(u + QStringLiteral("Satzart"), leer, TFieldClass::Text);
        for (const char *n : {"Sum", "Erw", "AK1", "AK2", "ErwExBeSt", "AK1ExBeSt", "AK2ExBeSt"})
            columns.Value(u + QLatin1String(n), leer, TFieldClass::Integer);
        for (const char *n : {"SumBetrag", "ErwBetrag", "AK1Betrag", "AK2Betrag", "ErwExBeStBetrag",
                              "AK1ExBeStBetrag", "AK2ExBeStBetrag"})
            columns.Value(u + QLatin1String(n), leer, TFieldClass::Float);
        for (int i = 1; i <= 4; ++i)
            columns.Value(QStringLiteral("Gast.AdrZeile%1").arg(i), leer, TFieldClass::Text);
        columns.Value(QStringLiteral("Gast.von"), leer, TFieldClass::Date);
        columns.Value(QStringLiteral("Gast.bis"), leer, TFieldClass::Date);
    }
    // The table's own columns were added first, so a position in Columns is also the field's
    // position in the result.
    const auto at = [](QLatin1StringView column) {
        return int(std::find(std::begin(StatBeR::Columns), std::end(StatBeR::Columns), column)
                   - std::begin(StatBeR::Columns));
    };
    const int nr = at(StatBeR::R_NR), buchNr = at(StatBeR::R_BUCHNR),
              datum = at(StatBeR::R_DATUM), rabatt = at(StatBeR::R_RABATT);
    // koepfe runs parallel to rechnungen: the callback appends one head per row read, and the loop
    // below pairs them by index.
    std::vector<StatBeStKopf> koepfe;
    QList<QSqlRecord> rechnungen = s.ReadRows([&](const TQuery &q) {
        StatBeStKopf k;
        RowRead(q.Field(nr), k.Nr);
        RowRead(q.Field(buchNr), k.BuchNr);
        RowRead(q.Field(datum), k.Datum);
        RowRead(q.Field(rabatt), k.Rabatt);
        koepfe.push_back(k);
    });
    const int anzahl = int(rechnungen.size());
    TBeStListeDaten daten(where, s.Bindings);

    const TBeStTabelle tabelle = TBeStTabelle::Load();
    const QSet<int> logis = BeStLogisLeistungen();
    TReportSource src;
    src.RepTyp = absolut ? QStringLiteral("Übernachtungssteuer (absolut)")
                         : QStringLiteral("Übernachtungssteuer (relativ)");
    QStringList schwellenTexte;
    for (double v : schwellen)
        schwellenTexte << StatBeStSchwelleText(v);
    // The extra text is the open upper end of the last step. Thresholds 0 and 50 give the steps 0
    // to 50 and 50 to "...", and k + 1 stays inside the list.
    schwellenTexte << QStringLiteral("...");
    // One invoice model serves every invoice in turn: the evaluation reads its date, discount
    // and lines.
    TRechnung rechnung;
    for (int i = 0; i < anzahl; ++i) {
        if (progress)
            progress(i + 1, anzahl);
        QSqlRecord &row = rechnungen[i];
        // Both start fresh for each invoice, so one without a booking shows zeros and blanks
        // instead of the previous invoice's values.
        TBeStListeWerte w;
        StatBeStGast gast;
        const StatBeStKopf &k = koepfe[size_t(i)];
        if (const TBuchung *b = k.BuchNr > 0 ? daten.Buchung(k.BuchNr) : nullptr) {
            // The head is set before the lines are handed over and the rates fetched, since the
            // model still holds the previous invoice.
            rechnung.Data.Nr = k.Nr;
            rechnung.Data.BuchNr = k.BuchNr;
            rechnung.Data.Datum = k.Datum;
            rechnung.Data.Rabatt = k.Rabatt;
            daten.ZeilenUebergeben(rechnung);
            w = BeStListeAuswerten(rechnung, *b, E, rechnung.SteuerAmDatum(), tabelle, logis);
            gast = StatBeStErsterGast(*b);
        }
        int c = extraAt;
        if (absolut) {
            row.setValue(c++, w.Uebernachtungen);
            row.setValue(c++, w.Steuerfrei);
            for (int k = 0; k < schwellen.size(); ++k) {
                int n = 0;
                // The keys come from the loaded table and the thresholds from a separate query, so
                // they are matched with tolerance rather than by key lookup.
                for (auto it = w.Stufen.constBegin(); it != w.Stufen.constEnd(); ++it)
                    if (qFuzzyCompare(1 + it.key(), 1 + schwellen[k]))
                        n += it.value();
                row.setValue(c++, n);
                row.setValue(c++, schwellenTexte[k]);
                row.setValue(c++, schwellenTexte[k + 1]);
            }
        } else {
            // Order as declared above: the record kind, seven counts, seven amounts.
            const QVariant values[] = {QStringLiteral("R"),
                                       w.SumAnz,
                                       w.SumAnzErw,
                                       w.SumAnzAK1,
                                       w.SumAnzAK2,
                                       w.SumAnzErwExBeSt,
                                       w.SumAnzAK1ExBeSt,
                                       w.SumAnzAK2ExBeSt,
                                       w.SumAnzBetrag,
                                       w.SumAnzErwBetrag,
                                       w.SumAnzAK1Betrag,
                                       w.SumAnzAK2Betrag,
                                       w.SumAnzErwExBeStBetrag,
                                       w.SumAnzAK1ExBeStBetrag,
                                       w.SumAnzAK2ExBeStBetrag};
            for (const QVariant &v : values)
                row.setValue(c++, v);
            for (const QString &z : gast.Zeilen)
                row.setValue(c++, z);
            row.setValue(c++, QVariant::fromValue(gast.Von));
            row.setValue(c++, QVariant::fromValue(gast.Bis));
        }
    }
    src.Rows = std::move(rechnungen);
    // columns is captured by copy, since the statement s it refers to ends with this function.
    src.DefineFields = [columns](TL20_ *ll, const QSqlRecord &row, bool empty) {
        columns.Define(ll, row, empty);
    };
    // The shown end date is Period.Bis, while the query is bounded by Period.End().
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(a.Period.Bis.dateOnly())},
                  {QStringLiteral("RecordCount"), anzahl},
                  {QStringLiteral("Message"), 1}};
    const int spalten = int(schwellen.size());
    src.DefineVariables = [absolut, spalten](TL20_ *ll) {
        // Defines Steuer.StSatz0 to Steuer.Steuer9, 30 variables, all 0; only the absolute list
        // adds the number of thresholds.
        for (int k = 0; k < 10; ++k)
            for (const char *n : {"StSatz", "Brutto", "Steuer"})
                LLDefineVarFloat(ll, QStringLiteral("Steuer.%1%2").arg(QLatin1String(n)).arg(k), 0);
        if (absolut)
            LLDefineVarInt(ll, QStringLiteral("RECHNUNG.Uebernachtungen.ColumnCount"), spalten);
    };
    return src;
}
