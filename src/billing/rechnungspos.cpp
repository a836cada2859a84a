/*
 * Turns account positions into invoice lines, works out each line's sums and copies lines to and
 * from stored rows. AddRechPos refuses a position that is already listed, then has LinesOfKtoPos
 * build its lines; that fills one line through FromKtoPos and, for a package with mixed tax codes,
 * copies it once per code. The pointer Ktopos ties a line to its position: finding, deleting and
 * the split test all rest on it. SetValues clears it, so lines read from rows must be joined to
 * their positions again before those work.
 */
#include "billing/rechnungspos.h"

#include "booking/accounts/leistkonto.h"
#include "booking/prices/preisstamm.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"

#include <algorithm>

namespace RD = tbl::RECHDET;

// A zero or negative percentage gives 0, so it cannot act as a surcharge. A negative amount keeps
// its sign: 10 percent of -80 is -8.
double TRechnungsPos::GetRabatt(double Rabatt, double Betrag) const
{
    if (!Rabattierbar || Rabatt <= 0)
        return 0;
    return Rabatt / 100.0 * Betrag;
}

TRechPosSums TRechnungsPos::GetRechPosSums(double Rabatt, const TMwst &Steuer) const
{
    TRechPosSums s;
    // For a net line the tax is added after the discount. With SUMME 100, 10 percent discount and
    // 10 percent tax: net 90, tax 9, gross 99, and the discount shown is 10 percent of 110, which
    // is 11.
    if (NETTO) {
        s.SumNettoOR = SUMME;
        s.SumNetto = SUMME - GetRabatt(Rabatt, SUMME);
        s.SumMwst = Steuer.SteuerVonNetto(STKZ, s.SumNetto);
        s.SumBrutto = RoundMoneyAwayFromZero(s.SumNetto + s.SumMwst);
        // The discount as the guest sees it: on the gross amount.
        s.SumRabatt = RoundMoneyAwayFromZero(
            GetRabatt(Rabatt, SUMME + Steuer.SteuerVonNetto(STKZ, SUMME)));
        return s;
    }
    s.SumRabatt = GetRabatt(Rabatt, SUMME);
    // The discount is rounded before it is subtracted, while SumRabatt itself stays unrounded. 10
    // percent of 99.99 is 9.999, taken off as 10.00, leaving 89.99.
    s.SumBrutto = SUMME - RoundMoneyAwayFromZero(s.SumRabatt);
    s.SumNetto = Steuer.Netto(STKZ, s.SumBrutto);
    s.SumNettoOR = Steuer.Netto(STKZ, SUMME);
    s.SumMwst = Steuer.SteuerVonBrutto(STKZ, s.SumBrutto);
    return s;
}

void TRechnungsPos::ToRow(RD::TRow &row) const
{
    row.RD_RNR = RNR;
    row.RD_POSNR = POSNR;
    row.RD_POSART = int(POSART);
    row.RD_TEXT = BEZ.left(MaxBez);
    row.RD_MENGE = MENGE;
    row.RD_SUMME = SUMME;
    row.RD_STKZ = STKZ;
    row.RD_NETTO = NETTO ? 1 : 0;
    row.RD_BEST = BEST;
    row.RD_RESNR = RESNR;
    row.RD_LEISTKTOPOS = LEISTKTOPOS;
    row.RD_RABATTIERBAR = Rabattierbar ? 1 : 0;
    row.RD_DATUM = Datum;
    row.RD_DATUMBIS = DatumBis;
    row.RD_LSTKTOINFO = LstKtoInfo.left(MaxLstKtoInfo);
}

void TRechnungsPos::SetValues(const RD::TRow &row)
{
    RNR = row.RD_RNR;
    POSNR = row.RD_POSNR;
    POSART = TLeistKtoPosArt(int(row.RD_POSART));
    BEZ = row.RD_TEXT.left(MaxBez);
    MENGE = row.RD_MENGE;
    SUMME = row.RD_SUMME;
    STKZ = row.RD_STKZ;
    NETTO = int(row.RD_NETTO) == 1;
    BEST = row.RD_BEST;
    RESNR = row.RD_RESNR;
    LEISTKTOPOS = row.RD_LEISTKTOPOS;
    Rabattierbar = int(row.RD_RABATTIERBAR) == 1;
    Datum = row.RD_DATUM;
    DatumBis = row.RD_DATUMBIS;
    LstKtoInfo = row.RD_LSTKTOINFO.left(MaxLstKtoInfo);
    // A row holds no pointers; clearing them keeps a reused object from pointing at its former
    // position.
    Kto = nullptr;
    Ktopos = nullptr;
}

TRechnungsPos *TRechPosListe::GetRechPosBy(const TLeistKontoPos *KtoPos)
{
    // The null test matters because unlinked lines have a null Ktopos too: without it, a null
    // argument would find the first of them.
    auto it = std::find_if(Items.begin(), Items.end(),
                           [&](const TRechnungsPos &p) { return KtoPos && p.Ktopos == KtoPos; });
    return it == Items.end() ? nullptr : &*it;
}

const TRechnungsPos *TRechPosListe::GetRechPosBy(const TLeistKontoPos *KtoPos) const
{
    return const_cast<TRechPosListe *>(this)->GetRechPosBy(KtoPos);
}

bool TRabattFlags::Leistung(int LSTNr)
{
    // Looked up with find so that a remembered false counts as known and is not read again.
    const auto it = m_leistung.find(LSTNr);
    if (it != m_leistung.end())
        return it->second;
    return m_leistung[LSTNr] = PreisStamm().isLstRabattierbar(LSTNr);
}

bool TRabattFlags::Arrangement(int ARRNr)
{
    const auto it = m_arrangement.find(ARRNr);
    if (it != m_arrangement.end())
        return it->second;
    return m_arrangement[ARRNr] = PreisStamm().isARRRabattierbar(ARRNr);
}

TRechnungsPos TRechPosListe::FromKtoPos(TLeistKontoPos *KtoPos, TLeistKonto *Konto,
                                        const QString &KtoInfo, bool LogisRabatt,
                                        TRabattFlags *Flags)
{
    // Without a cache from the caller, this one lasts for a single call, so nothing is remembered
    // between positions.
    TRabattFlags own;
    TRabattFlags &flags = Flags ? *Flags : own;
    TRechnungsPos p;
    p.POSNR = 0;
    p.POSART = KtoPos->LSTArt;
    p.BEZ = KtoPos->Text.left(TRechnungsPos::MaxBez);
    p.MENGE = KtoPos->Menge;
    p.SUMME = KtoPos->Summe;
    p.STKZ = KtoPos->STKZ;
    p.NETTO = KtoPos->Netto;
    p.RESNR = Konto ? Konto->ResNr : -1;
    p.LEISTKTOPOS = KtoPos->Pos;
    p.Datum = KtoPos->von;
    p.DatumBis = KtoPos->bis;
    p.LstKtoInfo = KtoInfo.left(TRechnungsPos::MaxLstKtoInfo);
    p.Kto = Konto;
    p.Ktopos = KtoPos;
    switch (KtoPos->LSTArt) {
    case LKA_LEISTUNG:
        p.Rabattierbar = flags.Leistung(KtoPos->LSTNr);
        break;
    case LKA_LOGISOBJNR:
    case LKA_LOGISOBJTYP:
        p.Rabattierbar = LogisRabatt;
        break;
    case LKA_ARRLOGIS:
    case LKA_ARRLEIST:
    case LKA_ARRLOGISPAUSCHAL:
    case LKA_ARRLEISTPAUSCHAL:
        // For the package kinds LSTNr is looked up as a package number, not as a service number.
        p.Rabattierbar = flags.Arrangement(KtoPos->LSTNr);
        break;
    default:
        p.Rabattierbar = false;
        break;
    }
    return p;
}

std::vector<TRechnungsPos> TRechPosListe::LinesOfKtoPos(TLeistKontoPos *KtoPos,
                                                         TLeistKonto *Konto,
                                                         const QString &KtoInfo, bool LogisRabatt,
                                                         TRabattFlags *Flags)
{
    const TRechnungsPos whole = FromKtoPos(KtoPos, Konto, KtoInfo, LogisRabatt, Flags);
    if (!IsArrPosArt(KtoPos->LSTArt) || KtoPos->UnterPosList.empty())
        return {whole};
    // The parts' amounts per tax code and net flag; the position's own (the lodging's) first.
    struct TTeil
    {
        int StKz;
        bool Netto;
        TMoneySum Summe;
    };
    // The first group starts without an amount: split lines are summed from the live parts, not
    // from the position's own Summe.
    std::vector<TTeil> teile {{KtoPos->STKZ, KtoPos->Netto, {}}};
    for (const auto &c : KtoPos->UnterPosList) {
        if (!c->IsLive())
            continue;
        auto it = std::find_if(teile.begin(), teile.end(), [&](const TTeil &t) {
            return t.StKz == c->STKZ && t.Netto == c->Netto;
        });
        // Inserting may move the vector's memory, so the iterator is taken anew from insert.
        if (it == teile.end())
            it = teile.insert(teile.end(), TTeil {c->STKZ, c->Netto, {}});
        it->Summe += c->Summe;
    }
    if (teile.size() == 1)
        return {whole};
    // Sorting skips the first group. With position code 2 and parts in codes 3, 2 and 1, the lines
    // come out as 2, 1, 3.
    std::sort(teile.begin() + 1, teile.end(), [](const TTeil &a, const TTeil &b) {
        return a.StKz != b.StKz ? a.StKz < b.StKz : a.Netto < b.Netto;
    });
    std::vector<TRechnungsPos> lines;
    for (const TTeil &t : teile) {
        // Each line repeats the quantity, dates and links of the whole; only tax code, net flag
        // and amount differ.
        TRechnungsPos p = whole;
        p.STKZ = t.StKz;
        p.NETTO = t.Netto;
        p.SUMME = t.Summe.Value();
        lines.push_back(std::move(p));
    }
    return lines;
}

bool TRechPosListe::AddRechPos(int RechNr, TLeistKontoPos *KtoPos, const QString &KtoInfo,
                               TLeistKonto *Konto, bool LogisRabatt, TRabattFlags *Flags)
{
    if (!KtoPos || ExistsRechPos(KtoPos))
        return false;
    for (TRechnungsPos &p : LinesOfKtoPos(KtoPos, Konto, KtoInfo, LogisRabatt, Flags)) {
        p.RNR = RechNr;
        Items.push_back(std::move(p));
    }
    return true;
}

bool TRechPosListe::DeleteRechPos(const TLeistKontoPos *KtoPos)
{
    if (!KtoPos)
        return false;
    // Removes every line of a split package and keeps the order of the rest. Pointers into Items
    // obtained earlier must not be used afterwards.
    const auto from = std::remove_if(Items.begin(), Items.end(), [&](const TRechnungsPos &p) {
        return p.Ktopos == KtoPos;
    });
    if (from == Items.end())
        return false;
    Items.erase(from, Items.end());
    return true;
}

bool IsSplitPart(const TRechnungsPos &p)
{
    // Compares with the position as it is now; an unlinked line counts as no split part.
    return p.Ktopos && (p.STKZ != p.Ktopos->STKZ || p.NETTO != p.Ktopos->Netto);
}
