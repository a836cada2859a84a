#pragma once

// What the service-posting dialog lists of a booking's accounts: the name of an account, one
// row per listed position, the order of a clicked column and the balance labels.

#include "booking/accounts/leistkonten.h"

#include <QString>
#include <QStringList>
#include <vector>

class TBuchung;
class TReserv;

// A reservation's account: category and room; the booking's: "Buchung " and its number; a
// person's: the names of the person's first stay, "Gast ?" without one. Sub-accounts above 0
// add " (n)".
QString GetKontoName(const TBuchung &Buchung, const TLeistKonto &Konto);

// One listed position with the account it lies on.
struct TPosZeile
{
    TLeistKontoPos *Pos = nullptr;
    TLeistKonto *Konto = nullptr;
    // "Bezeichnung", "Datum", "Menge", "Steuer", "Betrag"; "Konto" follows in the overview.
    QStringList Spalten;
};

// The live top-level positions of the accounts in list order, invoiced ones only with
// MitAbgerechnet; the overview (Konto null) lists every account with its name as last column.
// SteuerSatz gives the rate of a tax code in percent.
std::vector<TPosZeile> PosZeilen(const TBuchung &Buchung, const TLeistKonto *Konto,
                                 bool MitAbgerechnet, double (*SteuerSatz)(int));

// The order of a column click: column 0 by text, case-sensitive, ascending; any other column by
// its numbers, larger first, or by text when either value is no number. A column beyond a row's
// values compares the third. Answers <0, 0 or >0 as a comes before, with or after b.
int ComparePosZeilen(const QStringList &a, const QStringList &b, int Spalte);

// "Kontosaldo: ", "Gesamtsaldo: " and, with check boxes, "Ausgewählt: " (open positions only).
QString KontoSaldoText(const TLeistKonto &Konto);
QString GesamtSaldoText(const TLeistKonten &Konten);
QString AusgewaehltText(const TLeistKonten &Konten);

// One node of the account tree, in the order the tree shows them.
struct TKontoKnoten
{
    QString Text;
    TLeistKonto *Konto = nullptr;
    int Eltern = -1; // index of the parent node; -1 for the root
    const TReserv *Res = nullptr; // a reservation's node: its state picks the image
    bool Person = false;
};

// The booking's main account with its sub-accounts, each reservation's accounts with the
// accounts of its guests below them, then the guests without reservation. Accounts of the
// sub-account numbers up to the highest of each are made when missing.
std::vector<TKontoKnoten> KontenBaum(TBuchung &Buchung);
// The last node of the account, -1 when none shows it.
int KnotenVon(const std::vector<TKontoKnoten> &Baum, const TLeistKonto *Konto);

// The image of a reservation's node: its state.
enum class TResBild { Option, Fest, Abgereist, NoShow, Angebot, Eingecheckt };
TResBild ResBildOf(const TReserv &Res);

// Where the dialog opens: the node of the preselected account (a person wins over a
// reservation; a reservation not yet numbered is found by its object), else the first node.
int StartKnoten(const std::vector<TKontoKnoten> &Baum, const TBuchung &Buchung, int SelKndNr,
                int SelResNr, const TReserv *SelResRef);
// The dialog opens on the overview when the first node is chosen or the booking has at most
// one distinct guest.
bool StartImGesamtueberblick(const TBuchung &Buchung, int Knoten);

// The period a posting on a reservation's account is preset with: today when today lies
// within the stay (whole days), else the arrival day; up to the departure day.
void ResZeitraum(const TReserv &Res, const TDateTime &Heute, TDateTime &von, TDateTime &bis);

// How many of an account's open positions are marked. Invoiced positions take no mark: an
// invoice takes the marked ones, and one already invoiced must not be taken again.
enum class TKontoMarke { Keine, Teils, Alle };
TKontoMarke KontoMarkeOf(const TLeistKonto &Konto);
// Marks or unmarks the open positions of the account with their children.
void MarkiereOffene(TLeistKonto &Konto, bool Mark);
// A click on an account's mark: any marked open position unmarks them all, else all are marked.
void KontoMarkeUmschalten(TLeistKonto &Konto);
