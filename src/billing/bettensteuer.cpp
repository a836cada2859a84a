/*
 * Computes an invoice's bed tax and books it. CalcBettenSteuer first undoes the earlier result
 * with ReCalcBettenSteuer, then picks the lodging lines and has BettenSteuerZeile split each into
 * nights with their guests and price. Depending on the settings, the summed tax is only shown,
 * taken out of the lines' sums, or posted as a position of its own by PostBettenSteuer. The sign
 * of a line's BEST records which happened, positive for tax on top and negative for tax taken out,
 * and the undo step relies on it.
 */
#include "billing/bettensteuer.h"

#include "billing/rechnung.h"
#include "booking/accounts/leistkonto.h"
#include "booking/accounts/verbuchepreisparam.h"
#include "booking/prices/preisstamm.h"
#include "booking/prices/preisverbuchung.h"
#include "booking/buchung.h"
#include "db/tables/BETTENSTEUER.h"
#include "db/tables/LEISTUNG.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/mwst.h"
#include "foundation/users/useradmin.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/money.h"

#include <QSet>

#include <map>

#include <algorithm>

namespace BS = tbl::BETTENSTEUER;
namespace L = tbl::LEISTUNG;

TBeStEinstellung TBeStEinstellung::From(const TMandantVorgaben &V, const TBettenSteuerInfo &I)
{
    TBeStEinstellung e;
    // This switch needs a value above 0; the ones below count any non-zero value as on.
    e.Aktiv = V.BETTENSTEUER > 0;
    e.Prozentual = V.BETTENSTEUERABSORREL != 0;
    e.Satz = V.BETTENSTEUERSATZ;
    e.BasisBrutto = V.BETTENSTEUERBASIS != 0;
    e.Inklusive = V.BETTENSTEUERINKL != 0;
    e.NurAusweis = V.BETTENSTEUERAUSWEIS != 0;
    // Adults always pay.
    e.AktivErw = true;
    e.AktivAK1 = I.AktivAK1;
    e.AktivAK2 = I.AktivAK2;
    e.LogisAnteilAK1 = I.LogisAnteilAK1;
    e.LogisAnteilAK2 = I.LogisAnteilAK2;
    return e;
}

namespace {

// The tax share of a net amount y by the percentage settings, r the lodging's VAT rate.
double Anteil(const TBeStEinstellung &E, double y, double r)
{
    const double q = E.Satz / 100.0;
    const double brutto = 1 + r / 100.0;
    // Tax on top: with Satz 5 and 7 % VAT, a net of 100 gives 5, or 5.35 on the gross basis.
    if (!E.Inklusive)
        return E.BasisBrutto ? y * brutto * q : y * q;
    // The amount already holds the tax, so it is divided out: with Satz 5, 105 gives 105 - 105 /
    // 1.05 = 5. On the gross basis at 7 % VAT the divisor is 1.0535, and 105.35 gives 5.35.
    return E.BasisBrutto ? y - y / (brutto * q + 1) : y - y / (1 + q);
}

// Tax of one night with net price b, left unrounded so that the callers can round the sum once.
double Nacht(const TBeStEinstellung &E, double b, double r, const TBeStNacht &n,
             const TBeStStufe &Stufe)
{
    const int alle = n.Erw + n.AK1 + n.AK2;
    if (!E.Prozentual) {
        const int steuerpflichtig = alle - n.Steuerfrei;
        if (alle <= 0 || steuerpflichtig <= 0)
            return 0;
        // The step is looked up by the price per head, exempt guests included: b = 120 for three
        // guests, one exempt, takes the step for 40 twice.
        return Stufe(b / alle, n.Tag) * steuerpflichtig;
    }
    // Exempt guests are not known by age group here, so they are subtracted from the taxed heads
    // as a whole.
    const int besteuert = (E.AktivErw ? n.Erw : 0) + (E.AktivAK1 ? n.AK1 : 0)
        + (E.AktivAK2 ? n.AK2 : 0) - n.Steuerfrei;
    int personen = alle;
    double kinder = 0; // net lodging of the untaxed children, not part of the basis
    const double brutto = 1 + r / 100.0;
    // An untaxed group with its own lodging share leaves both the head count and the basis; with
    // share 0 it stays in both. Example: two adults and one AK1 at 21.40 gross, 7 % VAT, b = 220:
    // kinder is 20, so 200 is taxed over two persons, which at 5 % net on top gives 10.
    if (!E.AktivAK1 && E.LogisAnteilAK1 != 0) {
        personen -= n.AK1;
        kinder += E.LogisAnteilAK1 / brutto * n.AK1;
    }
    if (!E.AktivAK2 && E.LogisAnteilAK2 != 0) {
        personen -= n.AK2;
        kinder += E.LogisAnteilAK2 / brutto * n.AK2;
    }
    // Also keeps the division below from a zero head count.
    if (personen <= 0 || besteuert <= 0)
        return 0;
    return besteuert * Anteil(E, std::max(b - kinder, 0.0), r) / personen;
}

} // namespace

double BettenSteuerNaechte(const TBeStEinstellung &E, double Netto, double StSatz,
                           const std::vector<TBeStNacht> &Naechte, const TBeStStufe &Stufe)
{
    // The check for no nights must come before the division. A net of 300 over three nights is
    // taxed as 100 each.
    if (Naechte.empty() || Netto <= 0)
        return 0;
    const double proNacht = Netto / double(Naechte.size());
    double t = 0;
    for (const TBeStNacht &n : Naechte)
        t += Nacht(E, proNacht, StSatz, n, Stufe);
    return RoundMoneyAwayFromZero(t);
}

TBeStTabelle TBeStTabelle::Load()
{
    TBeStTabelle t;
    // No order is asked for, because Betrag compares the rows itself.
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2, %3 from %4 where %5 = 0 and %6 = 0")
                                   .arg(BS::BST_SCHWELLWERT, BS::BST_BETRAG, BS::BST_GUELTIGAB,
                                        BS::TABLE, BS::BST_INAKTIV, BS::BST_DATASTORNO));
    for (q->Open(); !q->Eof(); q->Next())
        t.Stufen.push_back({q->AsFloat(BS::BST_SCHWELLWERT), q->AsFloat(BS::BST_BETRAG),
                            q->AsDateTime(BS::BST_GUELTIGAB)});
    return t;
}

double TBeStTabelle::Betrag(double Wert, const TDateTime &Tag) const
{
    // Of the rows valid on the day: the largest threshold not above the value, and of its rows
    // the latest. A row valid only from a later day does not count yet.
    const TDateTime day = Tag.dateOnly();
    const TStufe *best = nullptr;
    for (const TStufe &s : Stufen) {
        if (s.GueltigAb > day || s.Schwellwert > Wert)
            continue;
        // With valid thresholds 0, 50 and 100, a value of 70 takes the row of 50. If threshold and
        // date are both equal, the row loaded first stays.
        if (!best || s.Schwellwert > best->Schwellwert
            || (s.Schwellwert == best->Schwellwert && s.GueltigAb > best->GueltigAb))
            best = &s;
    }
    // A value below the valid thresholds, or an empty table, gives no tax.
    return best ? best->Betrag : 0.0;
}

// Queries the table on each call; for many nights, load a TBeStTabelle once and ask it, as
// BettenSteuerZeile does with the one it is given.
double BettenSteuerStufe(double Wert, const TDateTime &Tag)
{
    return TBeStTabelle::Load().Betrag(Wert, Tag);
}

// Gives at least one night, even for an Anzahl of 0 or less, so that front() on the result is
// valid. Without the reservation, or its detail for a day, the night has its date but keeps its
// initial head counts.
std::vector<TBeStNacht> BeStNaechte(const TBuchung &Buchung, int ResNr, const TDateTime &Von,
                                    int Anzahl)
{
    std::vector<TBeStNacht> out;
    const TReserv *res = Buchung.ResByNr(ResNr);
    for (int i = 0; i < std::max(Anzahl, 1); ++i) {
        TBeStNacht n;
        n.Tag = Von.dateOnly().addDays(i);
        if (res) {
            if (const TResDetail *d = res->Details.GetResDetByDate(n.Tag)) {
                n.Erw = d->AnzErw;
                n.AK1 = d->AnzAK1;
                n.AK2 = d->AnzAK2;
            }
            // The day of arrival counts and the day of departure does not: an exempt guest from
            // the 3rd to the 5th counts on the nights of the 3rd and 4th.
            for (const auto &g : Buchung.GastList)
                if (g->Res == res && g->BeSteuer == 0 && g->von.dateOnly() <= n.Tag
                    && g->bis.dateOnly() > n.Tag)
                    ++n.Steuerfrei;
        }
        out.push_back(n);
    }
    return out;
}

namespace {

// What an included tax of t takes from an amount: t itself from a net amount, t with its VAT
// from a gross one; whole cents.
double Abzug(double t, bool netto, double satz)
{
    // A tax of 5 at 7 % VAT takes 5 from a net amount and 5.35 from a gross one.
    return netto ? t : RoundMoneyAwayFromZero((1 + satz / 100.0) * t);
}

} // namespace

// Numbers of the services flagged as lodging, read once per calculation so that IstBeStLogisZeile
// needs no query per line.
QSet<int> BeStLogisLeistungen()
{
    QSet<int> out;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 where %3 = 1").arg(L::LST_NR, L::TABLE, L::LST_ASLOGIS));
    for (q->Open(); !q->Eof(); q->Next())
        out.insert(q->AsInteger(L::LST_NR));
    return out;
}

bool IstBeStLogisZeile(const TRechnungsPos &p, const QSet<int> &Logis)
{
    // A line whose position is gone cannot be classified: it carries no bed tax. A package's
    // parts of other tax codes are taxed with its lodging's line.
    if (!p.Ktopos || IsSplitPart(p))
        return false;
    return IsLogisPosArt(p.POSART) || p.POSART == LKA_ARRLOGISPAUSCHAL
        || (p.POSART == LKA_LEISTUNG && Logis.contains(p.Ktopos->LSTNr));
}

// Works out a line's net, nights and tax without changing the line or its position;
// CalcBettenSteuer applies the result.
TBeStLogisZeile BettenSteuerZeile(const TRechnungsPos &p, double Rabatt, const TBuchung &Buchung,
                                  const TBeStEinstellung &E, const TMwst &Steuer,
                                  const TBeStTabelle &Tabelle)
{
    TBeStLogisZeile z;
    const double satz = Steuer.Satz(p.STKZ);
    if (p.BEST < 0) {
        // Lodging from which an included tax was taken counts with it, as it was taxed.
        TRechnungsPos vorher = p;
        // BEST is negative here, so the taken tax is -BEST: a gross SUMME of 101.65 with BEST -5
        // at 7 % VAT counts as 107 again. Discount and net are then worked out on that sum.
        vorher.SUMME = RoundMoneyAwayFromZero(p.SUMME + Abzug(-p.BEST, p.NETTO, satz));
        z.Netto = vorher.GetRechPosSums(Rabatt, Steuer).SumNetto;
    } else {
        z.Netto = p.GetRechPosSums(Rabatt, Steuer).SumNetto;
    }
    if (!p.Ktopos)
        return z;
    if (p.Ktopos->HatUnterPos && !p.Ktopos->UnterPosList.empty()) {
        // One night per day of the children, at their net price per unit: a package night's
        // parts (lodging, breakfast, its own price) are one night, each part once whatever its
        // quantity; the invoice discount is not applied.
        std::map<TDateTime, double> nachtNetto;
        for (const auto &c : p.Ktopos->UnterPosList) {
            if (c->Deleted)
                continue;
            // A quantity of 0 cannot be divided by, so the whole sum counts as the unit price.
            double u = c->Menge != 0 ? c->Summe / c->Menge : c->Summe;
            // Uses the child's own tax code, which may differ from the line's: 53.50 gross at 7 %
            // becomes 50.
            if (!c->Netto)
                u /= 1 + Steuer.Satz(c->STKZ) / 100.0;
            nachtNetto[c->von.dateOnly()] += u;
        }
        // The map yields the days in ascending order, so the last entry is the latest night;
        // CalcBettenSteuer dates its posting by it.
        for (const auto &[tag, u] : nachtNetto)
            z.Naechte.push_back({BeStNaechte(Buchung, p.RESNR, tag, 1).front(), u});
    } else {
        // The line's nights from its position's start, each at an equal share of its net.
        const std::vector<TBeStNacht> naechte
            = BeStNaechte(Buchung, p.RESNR, p.Ktopos->von, std::max(p.Ktopos->Menge, 1));
        for (const TBeStNacht &n : naechte)
            z.Naechte.push_back({n, z.Netto / double(naechte.size())});
    }
    // The nights' tax is added unrounded and rounded once for the line.
    const TBeStStufe stufe = [&](double w, const TDateTime &d) { return Tabelle.Betrag(w, d); };
    double t = 0;
    for (const TBeStLogisNacht &n : z.Naechte)
        if (n.Preis > 0)
            t += Nacht(E, n.Preis, satz, n.Personen, stufe);
    z.Steuer = RoundMoneyAwayFromZero(t);
    return z;
}

// Books the tax as one unit of the configured service. Returns nullptr if the account or the
// service is not set or the booking fails; a zero date means today.
TLeistKontoPos *PostBettenSteuer(TLeistKonto *Konto, double Betrag, const TDateTime &Datum)
{
    const int lstNr = WorkContext().Vorgaben().BETTENSTEUERLSTNR;
    if (!Konto || lstNr <= 0)
        return nullptr;
    const TDateTime tag = Datum.isZero() ? TDateTime::Today() : Datum.dateOnly();
    TPreisParam param;
    SetLeistPreisParam(param, lstNr, QStringLiteral("Standard"), Betrag, tag, tag,
                       PreisStamm().GetRhythmusNr(pkLeistung, QStringLiteral("Sofort")), 1, tag,
                       tag, WorkContext().Vorgaben().BETTENSTEUERLSTBEZ, false);
    TLeistKontoPos *pos = nullptr;
    if (!VerbuchePreisParam(Konto, param, pos, false) || !pos)
        return nullptr;
    pos->SetMarked(true);
    return pos;
}

// Takes the bed tax back out of the invoice and computes nothing new. Tax lines are removed, and
// tax taken out of a sum is added back. A positive BEST is only reset, as it never changed its
// line's sum.
void ReCalcBettenSteuer(TRechnung &R, const TMwst &Steuer)
{
    auto &items = R.Data.RechDet.Liste.Items;
    for (auto it = items.begin(); it != items.end();) {
        if (it->POSART == LKA_BETTENSTEUER) {
            // A position already settled is not flagged as deleted, though its line still leaves
            // the invoice.
            if (it->Ktopos && !it->Ktopos->Abgerechnet)
                it->Ktopos->Deleted = true;
            it = items.erase(it);
            R.Data.Changed = true;
            continue;
        }
        if (it->BEST < 0) {
            const double back = Abzug(-it->BEST, it->NETTO, Steuer.Satz(it->STKZ));
            it->SUMME = RoundMoneyAwayFromZero(it->SUMME + back);
            if (it->Ktopos) {
                // The position may differ from the line in net or gross and in tax code, so its
                // amount is worked out by its own values, mirroring the subtraction in
                // CalcBettenSteuer.
                it->Ktopos->Summe = RoundMoneyAwayFromZero(
                    it->Ktopos->Summe + Abzug(-it->BEST, it->Ktopos->Netto, Steuer.Satz(it->Ktopos->STKZ)));
                it->Ktopos->Changed = true;
            }
            R.Data.Changed = true;
        }
        // With BEST at 0, a second run adds nothing back again.
        it->BEST = 0;
        ++it;
    }
}

// Returns true also when there is nothing to tax. The refusals for a printed invoice and a missing
// service come before anything is changed.
bool CalcBettenSteuer(TRechnung &R, const TBuchung &Buchung,
                      const TBeStEinstellung &E, const TMwst &Steuer, const TBeStTabelle &Tabelle)
{
    if (!E.Aktiv)
        return true;
    if (R.Data.Fest) {
        ShowMsgDlg(QStringLiteral("Die Rechnung ist gedruckt und damit endgültig. Ihre "
                                  "Bettensteuer kann nicht mehr berechnet werden."),
                   mtWarning, mbOK);
        return false;
    }
    // If false, the loop below still adds up the tax but leaves the lines and positions as they
    // are.
    const bool anwenden = Buchung.BeSteuer != 0 && !E.NurAusweis;
    const int lstNr = WorkContext().Vorgaben().BETTENSTEUERLSTNR;
    const QString lstBez = WorkContext().Vorgaben().BETTENSTEUERLSTBEZ;
    if (anwenden && !E.Inklusive && lstNr <= 0) {
        ShowMsgDlg(QStringLiteral("Für die Bettensteuer ist keine Leistung hinterlegt. Bitte "
                                  "wählen Sie die Leistungsvorlage in den Einstellungen zur "
                                  "Bettensteuer."),
                   mtWarning, mbOK);
        return false;
    }
    // Must come before the loop: otherwise an included tax would be taken off the same sums twice
    // and an old tax line would stay beside the new one.
    ReCalcBettenSteuer(R, Steuer);
    const QSet<int> logis = BeStLogisLeistungen();
    TMoneySum total, lodgingNet;
    TLeistKonto *lastKonto = nullptr;
    TDateTime letzteNacht;
    for (TRechnungsPos &p : R.Data.RechDet.Liste.Items) {
        if (!IstBeStLogisZeile(p, logis))
            continue;
        lastKonto = p.Kto;
        const TBeStLogisZeile z = BettenSteuerZeile(p, R.Data.Rabatt, Buchung, E, Steuer, Tabelle);
        lodgingNet += z.Netto;
        if (!z.Naechte.empty())
            letzteNacht = std::max(letzteNacht, z.Naechte.back().Personen.Tag);
        const double t = z.Steuer;
        total += t;
        if (!anwenden)
            continue;
        if (!E.Inklusive) {
            // Tax on top leaves the line's sum alone; BEST only notes the line's share of the
            // position posted at the end.
            p.BEST = t;
            continue;
        }
        const double satz = Steuer.Satz(p.STKZ);
        // A gross SUMME of 107 with a tax of 5 at 7 % VAT becomes 101.65 and BEST -5, from which
        // ReCalcBettenSteuer restores 107.
        p.SUMME = RoundMoneyAwayFromZero(p.SUMME - Abzug(t, p.NETTO, satz));
        p.BEST = -t;
        p.Ktopos->Summe = RoundMoneyAwayFromZero(
            p.Ktopos->Summe - Abzug(t, p.Ktopos->Netto, Steuer.Satz(p.Ktopos->STKZ)));
        p.Ktopos->Changed = true;
        R.Data.Changed = true;
    }
    // Clears the totals of an earlier calculation when no taxable lodging is left or the booking
    // is exempt.
    if (lodgingNet.Value() <= 0 || Buchung.BeSteuer == 0) {
        R.Data.BettenSteuer = 0;
        R.Data.BeStAusweis = 0;
        R.Data.BeStInkl = 0;
        return true;
    }
    R.Data.BettenSteuer = total.Value();
    R.Data.BeStAusweis = E.NurAusweis ? 1 : 0;
    R.Data.BeStInkl = E.Inklusive ? 1 : 0;
    // Only tax on top needs a position of its own; it goes to the account of the last lodging
    // line.
    if (!anwenden || E.Inklusive || total.Value() <= 0 || !lastKonto)
        return true;
    // Dated within the stay it taxes, on its last night, so that the invoice's service period
    // holds it.
    TLeistKontoPos *added = PostBettenSteuer(lastKonto, total.Value(), letzteNacht);
    if (!added)
        return false;
    R.Data.RechDet.Liste.AddRechPos(R.Data.Nr, added, GetKtoInfo(*lastKonto, Buchung), lastKonto,
                                    false);
    R.Data.Changed = true;
    return true;
}
