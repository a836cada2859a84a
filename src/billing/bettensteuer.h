#pragma once

// The overnight (bed) tax of an invoice's lodging. Per night it is either a fixed amount per
// taxed person from the threshold table (the net price per person and night picks the row), or
// a percentage of the night's lodging, charged on top or included in the price. A stretch of
// nights priced together gets the tax of every one of its nights; a night without persons, or
// with more exempt guests than persons, gets none. Amounts are whole cents.

#include "foundation/core/datetime.h"

#include <QSet>

#include <functional>
#include <vector>

class TBettenSteuerInfo;
struct TMandantVorgaben;

// The hotel's settings of the calculation.
struct TBeStEinstellung
{
    bool Aktiv = false; // the calculation runs at all
    bool Prozentual = false; // false: fixed amounts by threshold
    double Satz = 0; // percent
    bool BasisBrutto = false; // the percentage of the gross (else net) lodging
    bool Inklusive = false; // included in the lodging price (else charged on top)
    bool NurAusweis = false; // only stated in the header, lines and accounts stay
    bool AktivErw = true, AktivAK1 = false, AktivAK2 = false; // taxed person classes
    double LogisAnteilAK1 = 0, LogisAnteilAK2 = 0; // gross lodging of an untaxed child a night

    static TBeStEinstellung From(const TMandantVorgaben &Vorgaben, const TBettenSteuerInfo &Info);
};

// The persons of one night of a reservation.
struct TBeStNacht
{
    TDateTime Tag;
    int Erw = 0, AK1 = 0, AK2 = 0;
    int Steuerfrei = 0; // exempt guests staying that night
};

// The fixed amount per taxed person for a net price per person and night on a day.
using TBeStStufe = std::function<double(double Wert, const TDateTime &Tag)>;

// The tax of nights priced together: Netto is their whole net lodging (the invoice discount
// applied), StSatz the lodging's VAT rate in percent; one entry of Naechte per night. Rounded to
// whole cents.
double BettenSteuerNaechte(const TBeStEinstellung &E, double Netto, double StSatz,
                           const std::vector<TBeStNacht> &Naechte, const TBeStStufe &Stufe);

// The fixed amount of the threshold table on a day: of the active, live rows valid on that day,
// the largest threshold not above Wert, and of its rows the latest; 0 when none qualifies. A row
// valid only from a later day does not count yet.
double BettenSteuerStufe(double Wert, const TDateTime &Tag);

class TBuchung;
class TMwst;
class TRechnung;

// The threshold table read once, for many nights.
class TBeStTabelle
{
public:
    struct TStufe
    {
        double Schwellwert = 0;
        double Betrag = 0;
        TDateTime GueltigAb;
    };
    // The active, live rows of BETTENSTEUER.
    static TBeStTabelle Load();
    // As BettenSteuerStufe, in memory.
    double Betrag(double Wert, const TDateTime &Tag) const;

    std::vector<TStufe> Stufen;
};

// The persons of each night of a reservation of the booking, from its details and its guests
// (a guest stay without bed tax is exempt); no persons for a reservation the booking lacks.
std::vector<TBeStNacht> BeStNaechte(const TBuchung &Buchung, int ResNr, const TDateTime &Von,
                                    int Anzahl);

class TLeistKonto;
class TLeistKontoPos;
class TRechnungsPos;

// One night of a lodging line: its persons and its net lodging price.
struct TBeStLogisNacht
{
    TBeStNacht Personen;
    double Preis = 0;
};

// The bed tax of one lodging line.
struct TBeStLogisZeile
{
    double Netto = 0; // the line's net lodging, as before an included tax was taken out of it
    double Steuer = 0; // its nights' tax added unrounded, rounded once to whole cents
    std::vector<TBeStLogisNacht> Naechte; // by date
};

// The services marked as lodging.
QSet<int> BeStLogisLeistungen();
// Whether the invoice line carries bed tax: it is joined to its position, is of a lodging kind
// or a service among LogisLeistungen, and is not a package's part of another tax code.
bool IstBeStLogisZeile(const TRechnungsPos &Zeile, const QSet<int> &LogisLeistungen);
// The one calculation of a lodging line's bed tax, for the invoice and the overnight tax list;
// it reads nothing but its arguments. A line whose position has children is one night per day
// of them, at the net price per unit of the day's children (so a package night's breakfast
// counts once whatever the persons); any other line is its position's quantity of nights from
// its start, each an equal share of the line's net (the invoice discount, Rabatt, applied).
// Each night is taxed with the persons of its date.
TBeStLogisZeile BettenSteuerZeile(const TRechnungsPos &Zeile, double Rabatt,
                                  const TBuchung &Buchung, const TBeStEinstellung &E,
                                  const TMwst &Steuer, const TBeStTabelle &Tabelle);

// Posts the hotel's bed-tax service with the amount onto the account, as the service posting
// does (price list "Standard", charged at once on the day given, today without one, quantity 1,
// the service's name), and marks the new position. Null when nothing was posted (no bed-tax
// service set, or the posting was refused with its message).
TLeistKontoPos *PostBettenSteuer(TLeistKonto *Konto, double Betrag, const TDateTime &Datum);

// Takes the bed tax of an earlier calculation out of the invoice: its bed-tax lines (known by
// their kind) go, their open positions are marked deleted, and lodging lowered by an included
// tax gets it back, in the line and in its position. So a repeated calculation never deducts
// twice.
void ReCalcBettenSteuer(TRechnung &Rechnung, const TMwst &Steuer);
// Works out the bed tax of the invoice's lodging lines and applies it by the settings: charged
// on top, a bed-tax position dated on the last night taxed is posted onto the account of the
// last lodging line and billed as a line; included, it is taken out of the lodging lines and their positions; with NurAusweis it
// is only stated in the header. A total of 0 posts nothing. False after a message: for a final
// invoice and where a position is to be posted but no bed-tax service is set (nothing changed),
// or where posting the position was refused.
bool CalcBettenSteuer(TRechnung &Rechnung, const TBuchung &Buchung, const TBeStEinstellung &E,
                      const TMwst &Steuer, const TBeStTabelle &Tabelle);
