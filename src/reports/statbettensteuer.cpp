#include "statbettensteuer.h"

#include "billing/rechnung.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "booking/buchungrows.h"
#include "db/rows/RECHNUNG.h"
#include "db/tables/BETTENSTEUER.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "printing/llhelpers.h"

#include <QSqlField>

#include <algorithm>

#include <map>
#include <memory>
#include <unordered_map>
#include <optional>

namespace {

bool StatBeStIstLogis(const TRechnungsPos &p, const QSet<int> &logis)
{
    return IsLogisPosArt(p.POSART) || p.POSART == LKA_ARRLOGISPAUSCHAL
        || (p.Ktopos && p.POSART == LKA_LEISTUNG && logis.contains(p.Ktopos->LSTNr));
}

// The threshold of the step a net price per person falls into on a day: of the rows valid on
// it, the largest threshold not above the price; null below every one.
std::optional<double> StatBeStSchwelle(const TBeStTabelle &t, double wert, const TDateTime &tag)
{
    std::optional<double> best;
    for (const TBeStTabelle::TStufe &s : t.Stufen)
        if (s.GueltigAb <= tag.dateOnly() && s.Schwellwert <= wert
            && (!best || s.Schwellwert > *best))
            best = s.Schwellwert;
    return best;
}

struct StatBeStNacht
{
    TDateTime Tag;
    double Preis = 0; // net lodging of the night
};

} // namespace

TBeStListeWerte BeStListeAuswerten(const TRechnung &R, const TBuchung &B, const TBeStEinstellung &E,
                                   const TMwst &Steuer, const TBeStTabelle &Tabelle,
                                   const QSet<int> &Logis)
{
    TBeStListeWerte w;
    const bool besteuert = B.BeSteuer != 0;
    const TBeStStufe stufe = [&](double v, const TDateTime &d) { return Tabelle.Betrag(v, d); };
    double logisNetto = 0;
    TMoneySum steuer;
    for (const TRechnungsPos &p : R.Data.RechDet.Liste.Items) {
        if (!p.Ktopos || !StatBeStIstLogis(p, Logis) || IsSplitPart(p))
            continue;
        const double v = Steuer.Satz(p.STKZ);
        // Lodging from which an included tax was taken counts with it.
        const double l
            = p.GetRechPosSums(R.Data.Rabatt, Steuer).SumNetto + (p.BEST < 0 ? -p.BEST : 0);
        logisNetto += l;
        std::vector<StatBeStNacht> naechte;
        double t = 0;
        if (p.Ktopos->HatUnterPos && !p.Ktopos->UnterPosList.empty()) {
            // The parts of a package's night (lodging, breakfast) are one night.
            std::map<TDateTime, double> nachtNetto;
            for (const auto &c : p.Ktopos->UnterPosList) {
                if (c->Deleted)
                    continue;
                double u = c->Menge != 0 ? c->Summe / c->Menge : c->Summe;
                if (!c->Netto)
                    u /= 1 + Steuer.Satz(c->STKZ) / 100.0;
                nachtNetto[c->von.dateOnly()] += u;
            }
            for (const auto &[tag, u] : nachtNetto) {
                naechte.push_back({tag, u});
                t += BettenSteuerNaechte(E, u, v, BeStNaechte(B, p.RESNR, tag, 1), stufe);
            }
        } else {
            const int m = std::max(p.Ktopos->Menge, 1);
            for (int i = 0; i < m; ++i)
                naechte.push_back({p.Ktopos->von.dateOnly().addDays(i), l / m});
            t = BettenSteuerNaechte(E, l, v, BeStNaechte(B, p.RESNR, p.Ktopos->von, m), stufe);
        }
        steuer += RoundMoneyAwayFromZero(t);

        for (const StatBeStNacht &n : naechte) {
            const TBeStNacht pers = BeStNaechte(B, p.RESNR, n.Tag, 1).front();
            const int alle = pers.Erw + pers.AK1 + pers.AK2;
            const int frei = std::min(pers.Steuerfrei, alle);
            w.Uebernachtungen += alle;
            w.Steuerfrei += besteuert ? frei : alle;
            if (besteuert && alle > 0)
                if (const auto s = StatBeStSchwelle(Tabelle, n.Preis / alle, n.Tag))
                    w.Stufen[*s] += alle - frei;

            w.SumAnz += alle;
            w.SumAnzErw += pers.Erw;
            w.SumAnzAK1 += pers.AK1;
            w.SumAnzAK2 += pers.AK2;
            // Exempt guests count as adults, never more than there are.
            const int freiErw = std::min(frei, pers.Erw);
            w.SumAnzErwExBeSt += E.AktivErw && besteuert ? freiErw : pers.Erw;
            w.SumAnzAK1ExBeSt += E.AktivAK1 && besteuert ? 0 : pers.AK1;
            w.SumAnzAK2ExBeSt += E.AktivAK2 && besteuert ? 0 : pers.AK2;
            int basis = alle;
            double abzug = 0;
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
            if (basis <= 0)
                continue;
            // The untaxed adults' share of this night's own price.
            const int k = besteuert ? freiErw : pers.Erw;
            const double g = (n.Preis - abzug) * k / basis;
            w.SumAnzErwExBeStBetrag += E.BasisBrutto && !E.Inklusive ? (1 + v / 100) * g : g;
        }
    }
    w.Steuer = besteuert && logisNetto > 0 ? steuer.Value() : 0;
    const double rest = logisNetto - w.Steuer;
    w.SumAnzBetrag = rest;
    const int erw = w.SumAnzErw - w.SumAnzErwExBeSt;
    const int ak1 = w.SumAnzAK1 - w.SumAnzAK1ExBeSt;
    const int ak2 = w.SumAnzAK2 - w.SumAnzAK2ExBeSt;
    const int y = erw + ak1 + ak2;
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
namespace StatBeK = tbl::KND;

QSet<int> StatBeStLogisLeistungen()
{
    namespace L = tbl::LEISTUNG;
    TQuery q(
        DDBasic->Connection(),
        QStringLiteral("select %1 from %2 where %3 = 1").arg(L::LST_NR, L::TABLE, L::LST_ASLOGIS));
    q.Open();
    QSet<int> out;
    for (; !q.Eof(); q.Next())
        out.insert(VariantToInt(q.Field(0)));
    return out;
}

// Every threshold stored, inactive and cancelled rows too, each once, ascending.
QList<double> StatBeStSchwellen()
{
    namespace BS = tbl::BETTENSTEUER;
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select distinct %1 from %2 order by %1")
                 .arg(BS::BST_SCHWELLWERT, BS::TABLE));
    q.Open();
    QList<double> out;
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

// The invoices of the list with their bookings and the bookings' accounts, read by statements
// that do not grow with the invoices.
class StatBeStRechnungen
{
public:
    StatBeStRechnungen(const TListStatement &s, const QString &where)
    {
        const QString nummern = QStringLiteral("select r.%1 from %2 r where %3")
                                    .arg(StatBeR::R_NR, StatBeR::TABLE, where);
        const QString buchungen = QStringLiteral("select r.%1 from %2 r where %3")
                                      .arg(StatBeR::R_BUCHNR, StatBeR::TABLE, where);
        // The settings every invoice starts from, taken once for the run.
        TRechnungsData vorlage;
        vorlage.Init(WorkContext().Vorgaben());
        // The evaluation needs the invoice's number, booking, date and discount; the record
        // carries every column for the layout, so the model takes just these.
        const auto at = [](QLatin1StringView column) {
            return int(std::find(std::begin(StatBeR::Columns), std::end(StatBeR::Columns), column)
                       - std::begin(StatBeR::Columns));
        };
        const int nr = at(StatBeR::R_NR), buchNr = at(StatBeR::R_BUCHNR),
                  datum = at(StatBeR::R_DATUM), rabatt = at(StatBeR::R_RABATT);
        Zeilen = s.ReadRows([&](const TQuery &q) {
            StatBeR::TRow row;
            RowRead(q.Field(nr), row.R_NR);
            RowRead(q.Field(buchNr), row.R_BUCHNR);
            RowRead(q.Field(datum), row.R_DATUM);
            RowRead(q.Field(rabatt), row.R_RABATT);
            auto r = std::make_unique<TRechnung>();
            r->Data = vorlage;
            r->Data.FromRow(row);
            r->Data.RechDet.RechNr = row.R_NR;
            m_rechnungen.push_back(std::move(r));
        });
        if (m_rechnungen.empty())
            return;
        QHash<int, TRechnung *> byNr;
        for (const auto &r : m_rechnungen)
            byNr.insert(r->Data.Nr, r.get());
        TRechDet::LoadMany(nummern, s.Bindings,
                           [&](int nr) -> TRechDet & { return byNr.value(nr)->Data.RechDet; });
        TBuchungRows::LoadMany(buchungen, s.Bindings, [&](int nr) -> TBuchung & {
            auto &b = m_buchungen[nr];
            b = std::make_unique<TBuchung>();
            b->Konten = std::make_unique<TLeistKonten>();
            return *b;
        });
        // Positions of a booking whose row is gone count for no invoice.
        TLeistKonten verwaist;
        m_kontenGeladen = TLeistKonten::LoadKontenMany(
            buchungen, s.Bindings, [&](int nr) -> TLeistKonten & {
                TBuchung *b = Buchung(nr);
                return b ? *b->Konten : verwaist;
            });
        for (const auto &[nr, b] : m_buchungen)
            b->SetKontenResRefs();
    }

    QList<QSqlRecord> Zeilen;

    // The i-th invoice with its lines joined to its booking's positions, and the booking; null
    // when the invoice has no stored booking or the accounts could not be read.
    std::pair<TRechnung *, const TBuchung *> Rechnung(int i)
    {
        TRechnung *r = m_rechnungen[size_t(i)].get();
        TBuchung *b = r->Data.BuchNr > 0 ? Buchung(r->Data.BuchNr) : nullptr;
        if (!b || !m_kontenGeladen)
            return {r, nullptr};
        r->LoadJoinKtoPos(*b->Konten);
        return {r, b};
    }

    // The i-th invoice is evaluated: its lines are not needed again.
    void Fertig(int i) { m_rechnungen[size_t(i)].reset(); }

private:
    TBuchung *Buchung(int nr) const
    {
        const auto it = m_buchungen.find(nr);
        return it == m_buchungen.end() ? nullptr : it->second.get();
    }

    std::vector<std::unique_ptr<TRechnung>> m_rechnungen;
    std::unordered_map<int, std::unique_ptr<TBuchung>> m_buchungen;
    bool m_kontenGeladen = false;
};

} // namespace

TReportSource BettenSteuerListeSource(const TBeStListeAuswahl &a, const TBeStEinstellung &E,
                                      const std::function<void(int, int)> &progress)
{
    TListStatement s;
    s.Columns.Table(QStringLiteral("RECHNUNG"), StatBeR::TABLE, StatBeR::Columns,
                    QStringLiteral("r"));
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
    StatBeStRechnungen daten(s, where);
    QList<QSqlRecord> &rechnungen = daten.Zeilen;
    const int anzahl = int(rechnungen.size());

    const TBeStTabelle tabelle = TBeStTabelle::Load();
    const QSet<int> logis = StatBeStLogisLeistungen();
    TReportSource src;
    src.RepTyp = absolut ? QStringLiteral("Übernachtungssteuer (absolut)")
                         : QStringLiteral("Übernachtungssteuer (relativ)");
    for (int i = 0; i < anzahl; ++i) {
        if (progress)
            progress(i + 1, anzahl);
        QSqlRecord &row = rechnungen[i];
        TBeStListeWerte w;
        StatBeStGast gast;
        if (const auto [r, b] = daten.Rechnung(i); b) {
            w = BeStListeAuswerten(*r, *b, E, r->SteuerAmDatum(), tabelle, logis);
            gast = StatBeStErsterGast(*b);
        }
        daten.Fertig(i);
        int c = extraAt;
        if (absolut) {
            row.setValue(c++, w.Uebernachtungen);
            row.setValue(c++, w.Steuerfrei);
            for (int k = 0; k < schwellen.size(); ++k) {
                int n = 0;
                for (auto it = w.Stufen.constBegin(); it != w.Stufen.constEnd(); ++it)
                    if (qFuzzyCompare(1 + it.key(), 1 + schwellen[k]))
                        n += it.value();
                row.setValue(c++, n);
                row.setValue(c++, StatBeStSchwelleText(schwellen[k]));
                row.setValue(c++,
                             k + 1 < schwellen.size() ? StatBeStSchwelleText(schwellen[k + 1])
                                                      : QStringLiteral("..."));
            }
        } else {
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
    src.DefineFields = [columns](TL20_ *ll, const QSqlRecord &row, bool empty) {
        columns.Define(ll, row, empty);
    };
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(a.Period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(a.Period.Bis.dateOnly())},
                  {QStringLiteral("RecordCount"), anzahl},
                  {QStringLiteral("Message"), 1}};
    const int spalten = int(schwellen.size());
    src.DefineVariables = [absolut, spalten](TL20_ *ll) {
        for (int k = 0; k < 10; ++k)
            for (const char *n : {"StSatz", "Brutto", "Steuer"})
                LLDefineVarFloat(ll, QStringLiteral("Steuer.%1%2").arg(QLatin1String(n)).arg(k), 0);
        if (absolut)
            LLDefineVarInt(ll, QStringLiteral("RECHNUNG.Uebernachtungen.ColumnCount"), spalten);
    };
    return src;
}
