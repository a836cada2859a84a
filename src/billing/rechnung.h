#pragma once

// An invoice: its header (RECHNUNG), lines (RECHDET) and payments (ZAHLUNG). An invoice is a
// legal document: once printed (Fest) it is final. Its header content, lines and stored
// payments are then never written again; only its balance and change stamps follow a payment
// appended to it, and it is cancelled as a whole by a cancellation invoice. No invoice is
// deleted: an unprinted one's number would leave a gap. The database refuses the same (the
// tables' triggers), so no other writer gets round it.

#include "billing/rechdet.h"
#include "db/rows/RECHNUNG.h"
#include "foundation/core/datetime.h"
#include "frontdesk/zahlungen.h"

#include <QString>

#include <array>
#include <map>
#include <memory>

class TBuchung;
class TLeistKonto;
class TLeistKonten;
class TMwst;
struct TMandantVorgaben;
struct TNumKreis;

// What an invoice line names as its account: a room account's category and room, "Buchung" and
// the number for the booking account, a guest account's guest ("Gast ?" when none), and a
// sub-account's number in brackets.
QString GetKtoInfo(const TLeistKonto &Konto, const TBuchung &Buchung);

// The refusal of movement Zahlung because another workstation closed desk Kasse since the
// window found it open.
QString KasseAnderswoAbgeschlossenText(int Kasse, const QString &Was, const TZahlungsPos &Zahlung);

// The header.
struct TRechnungsData
{
    bool Changed = false; // the lines changed since loading
    int Nr = -1; // -1 until the first insert
    int BuchNr = -1;
    int KNDNr = -1;
    TDateTime Datum;
    bool Fest = false; // printed, and so final
    int ZahlArt = 0;
    int KndTyp = 0;
    QString Name1, Name2, Name3, Name4;
    QString Anrede, Briefanrede, Titel, Strasse, HausNr, PLZ, Ort, Land;
    double Rabatt = 0; // percent of the whole invoice
    int SkontoTage = 0;
    double SkontoSatz = 0;
    int NettoTage = 0;
    double Summe_Netto = 0, Summe_Brutto = 0, Summe_MWST = 0, Summe_Rabatt = 0, Saldo = 0;
    std::array<double, 10> NettoSumme {}, StSatz {}, StSumme {};
    double BettenSteuer = 0;
    int Sortierung = 0;
    QString UrWaehrung;
    int Kasse = 0;
    QString Text1, Text2, Text3;
    int GaesteAusweis = 0;
    int ObjektText = 0;
    int BeStAusweis = 0;
    int BeStInkl = 0;
    QString Bemerkung, Hinweis, Gaeste;
    TDateTime ErstellDat;
    QString ErstellVon;
    TDateTime AenderDat;
    QString AenderVon;
    QString KndName, KndVorname; // read only: the customer's name for lists
    int Version = 0; // R_VERSION as loaded or last stored
    int StornoVon = -1; // a cancellation invoice: the invoice it cancels (R_STORNOVON)

    TRechDet RechDet;
    TZahlungen Zahlungen;

    // A new header with the hotel's defaults, stamped as made now by the current user.
    void Init(const TMandantVorgaben &Vorgaben);
    // The stored row, texts cut to their columns; and back.
    void ToRow(tbl::RECHNUNG::TRow &row) const;
    void FromRow(const tbl::RECHNUNG::TRow &row);
};

// The sums of the whole invoice.
struct TRechSums
{
    double SumNettoOR = 0;
    double SumRabatt = 0;
    double SumNetto = 0;
    double SumMwst = 0;
    double SumBrutto = 0;
    double SumBettenSteuer = 0;
    double SumZahl = 0; // payments
    double Saldo = 0; // gross minus payments
};

// How a stored invoice stands to cancellation: a cancelled original is one that a cancellation
// invoice names (R_STORNOVON); a cancellation names its original. Lines cancelled singly on a
// live invoice are neither.
enum class TStornoStand { Keiner, Storniert, Storno };

class TRechnung
{
public:
    TRechnungsData Data;
    bool New = true; // false once loaded

    // A new invoice with the hotel's defaults (WorkContext().Vorgaben()).
    void Init();
    // The invoice with its lines and payments; the customer's name joined where the address
    // still exists. False, without a message, when there is no such invoice or reading failed.
    bool Load(int RNr);

    // Writes the new invoice: takes its number inside the save (from Kreis, the range the user
    // picked before, where the installation works with ranges), then the header and, with
    // insertDetails, its lines and payments (loaded deposits move onto it in place). All or
    // nothing; false after a message ("Fehler beim Speichern der Rechnung: ").
    // numberLast: the invoice is written under a stand-in number, and its own is drawn by
    // NumberLast at the end of the caller's save.
    [[nodiscard]] bool Insert(bool insertDetails, const TNumKreis *Kreis = nullptr,
                              bool numberLast = false);
    // The last step of a save that wrote a new invoice through Insert(..., true): draws its
    // number and gives it to the header, lines, payments and the positions invoiced on it
    // (Konten may be null), in the database and in memory, then moves the loaded deposits onto
    // it. Throws, for the caller's rollback, when a row under the stand-in number was missed.
    void NumberLast(const TNumKreis *Kreis, TLeistKonten *Konten);
    // Writes the changed invoice; refused for a final one and for a cancellation (it mirrors its
    // original whole, payments included), and, with the data windows' message, for a copy
    // loaded before another workstation saved the invoice (a payment appended meanwhile is no
    // such save).
    [[nodiscard]] bool Update(bool saveDetails);
    // Inside the save of Insert(false) or Update(false), after the accounts: the lines, the
    // payments (Neu: the first time) and the balance; the booking's loaded open deposits move
    // onto the invoice once it has its own number (here, or in NumberLast).
    [[nodiscard]] bool StoreDetails(bool Neu);
    // Refused: an invoice is cancelled, never deleted.
    [[nodiscard]] bool Delete();
    // Marks the stored invoice printed (R_FEST alone): from now on it is final. Refused, with
    // the data windows' message, for a copy loaded before another workstation saved it.
    [[nodiscard]] bool MarkFest();
    // Appends a payment to the stored invoice and stores the new balance with it, in one
    // transaction: the one write a final invoice still takes. The copy may be older than
    // another desk's payment: the balance counts every stored payment.
    //
    // Every save of the invoice works so: the stored balance (R_SALDO) is the stored gross sum
    // less every stored payment of the invoice, read under the invoice row's lock inside the
    // save; memory follows the outermost transaction (a rollback puts the whole invoice back);
    // and the committed save tells the windows (WM_RECHNUNG_CHANGED with the invoice's and
    // the booking's number).
    //
    // A cancelled invoice and its cancellation take no payment: they net to zero only as they
    // were cancelled. Checked again under the row's lock (a copy loaded before another desk
    // cancelled the invoice), refused with the message that the amount was not booked.
    [[nodiscard]] bool AppendZahlung(TZahlungsPos Zahlung);

    // The stored invoice's state (Keiner for one not stored).
    TStornoStand StornoStand() const;
    // Whether the stored invoice is printed (final), whatever this copy says.
    bool StoredFest() const;
    // Before the payment dialog opens the drawer: false, after the message why, for a
    // cancelled invoice or a cancellation.
    bool NimmtZahlungAn() const;
    // After a payment was taken: true, after the message that Zahlung was not booked and is to
    // be given back, when the stored invoice takes no payment.
    bool ZahlungAbweisen(const TZahlungsPos &Zahlung) const;

    // The lines stand to the booking's account positions through RechKtoPos
    // (billing/rechktopos.h), the sums come from RechSummen (billing/rechsummen.h).

    // Writes this cancellation invoice (made by TRechStorno, billing/rechstorno.h), its number
    // drawn inside the save (from Kreis, the range the user picked before, where the
    // installation works with ranges, as for any new invoice), and, in the same transaction,
    // the booking's accounts with its counter-positions invoiced on its number and date;
    // refused when another workstation cancelled the original meanwhile or its stored payments
    // are no longer those this cancellation mirrors. A counter-payment follows its original's
    // desk; where that has no row (removed, or none named), it goes to the current user's desk
    // (UserKasseNr, read on the main thread), and where that has none either the cancellation
    // is refused with the way to set one up. False after a message (its box has "OK");
    // a number that could not be drawn (a full range) left memory and accounts as they were,
    // after any other refusal the accounts must be loaded again.
    [[nodiscard]] bool InsertStorno(TBuchung &Buchung, const TNumKreis *Kreis = nullptr);

    // The program's VAT at the invoice's date (today while it has none), leaving the program's
    // own document date alone.
    TMwst SteuerAmDatum() const;

private:
    void RefuseFinal(const QString &what) const;
    void LockForSave();
    void RefuseStale() const;
    void RefuseChangedMeanwhile(int RNr) const;
    // A cancellation's counter-payments whose desk has no row among Kassen (locked) go to the
    // current user's desk; without its row too the cancellation is refused with the way to set
    // it up.
    void GegenbuchungenOhneKasse(const std::map<int, TKassenZustand> &Kassen);
    void UpdateHeader();
    double StoredSaldo() const;
    void StoreSaldo();
    void TakeAnzahlungen();
    void Announce() const;
};

// The first lock of a save that writes an invoice with account positions (SpeichereRechnung,
// InsertStorno): the rows of every booking it names, the invoice's own and those of the
// accounts, in ascending order (TBuchungSpeicher::LockBuchungen). The invoice's other saves
// (Insert, Update, MarkFest, AppendZahlung) take the invoice's own booking first by themselves.
// Answers the numbers of those deleted meanwhile.
QList<int> LockRechnungsBuchungen(const TRechnung &Rechnung, const TBuchung &Buchung);
