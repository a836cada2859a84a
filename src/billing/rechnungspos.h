#pragma once

// Invoice lines: a frozen copy of one top-level account position each, taken when it was
// invoiced, with the account description it came from. The sums of a line follow the invoice
// rule: amounts round to hundredths with halves away from zero (RoundMoneyAwayFromZero).

#include "booking/accounts/leistkontopos.h"
#include "db/rows/RECHDET.h"
#include "foundation/core/datetime.h"

#include <QString>

#include <map>
#include <vector>

class TLeistKonto;
class TMwst;

// The sums of one line for the invoice's discount.
struct TRechPosSums
{
    double SumNettoOR = 0; // net before the discount
    double SumRabatt = 0; // the discount
    double SumNetto = 0; // net after the discount
    double SumMwst = 0;
    double SumBrutto = 0; // gross after the discount
};

class TRechnungsPos
{
public:
    static constexpr int MaxBez = 150;
    static constexpr int MaxLstKtoInfo = 40;

    int RNR = -1;
    int POSNR = 0;
    TLeistKtoPosArt POSART = LKA_LEISTUNG;
    QString BEZ;
    int MENGE = 0;
    double SUMME = 0; // net or gross as NETTO says
    int STKZ = 0;
    bool NETTO = false;
    double BEST = 0; // bed tax; negative where it was taken out of an included price
    int RESNR = -1;
    int LEISTKTOPOS = 0;
    bool Rabattierbar = false;
    TDateTime Datum;
    TDateTime DatumBis;
    QString LstKtoInfo;
    // The account and position the line was taken from; null when none is joined (a position
    // removed outside the program).
    TLeistKonto *Kto = nullptr;
    TLeistKontoPos *Ktopos = nullptr;

    // The discount of an amount: Rabatt percent of it when the line takes the invoice discount,
    // else 0; not rounded.
    double GetRabatt(double Rabatt, double Betrag) const;
    // The line's sums at the invoice's discount percentage, with the VAT of Steuer (at the
    // invoice's date).
    TRechPosSums GetRechPosSums(double Rabatt, const TMwst &Steuer) const;

    // The stored row, texts cut to their columns; and back.
    void ToRow(tbl::RECHDET::TRow &row) const;
    void SetValues(const tbl::RECHDET::TRow &row);
};

// The discount flags of services and packages, each read once while many positions become
// lines.
class TRabattFlags
{
public:
    bool Leistung(int LSTNr);
    bool Arrangement(int ARRNr);

private:
    std::map<int, bool> m_leistung, m_arrangement;
};

// The lines of one invoice, in their order. A position has one line, or one per tax code where
// it is a package whose parts carry several codes.
class TRechPosListe
{
public:
    std::vector<TRechnungsPos> Items;

    bool ExistsRechPos(const TLeistKontoPos *KtoPos) const { return GetRechPosBy(KtoPos); }
    // The position's (first) line, or null.
    TRechnungsPos *GetRechPosBy(const TLeistKontoPos *KtoPos);
    const TRechnungsPos *GetRechPosBy(const TLeistKontoPos *KtoPos) const;
    // A line filled from the position (Rabattierbar by its kind and the hotel's settings).
    static TRechnungsPos FromKtoPos(TLeistKontoPos *KtoPos, TLeistKonto *Konto,
                                    const QString &KtoInfo, bool LogisRabatt,
                                    TRabattFlags *Flags = nullptr);
    // The lines of the position: one; for a package whose live parts carry several tax codes
    // one per code (and net flag), each with the amount of its parts, the lodging's code first.
    static std::vector<TRechnungsPos> LinesOfKtoPos(TLeistKontoPos *KtoPos, TLeistKonto *Konto,
                                                    const QString &KtoInfo, bool LogisRabatt,
                                                    TRabattFlags *Flags = nullptr);
    // False when the position has a line already; else appends its lines with number RechNr.
    bool AddRechPos(int RechNr, TLeistKontoPos *KtoPos, const QString &KtoInfo, TLeistKonto *Konto,
                    bool LogisRabatt, TRabattFlags *Flags = nullptr);
    // False when no line links to the position; else removes its lines.
    bool DeleteRechPos(const TLeistKontoPos *KtoPos);
};

// A line that carries only the parts of a package outside the position's own (lodging) tax
// code: it takes no bed tax and no change of the position's amount.
bool IsSplitPart(const TRechnungsPos &p);
