#pragma once

// The movements of money, one ZAHLUNG row each: receipts on invoices, deposits of bookings and
// the cash desk's receipts, expenses, cash put in and taken out. Every write of ZAHLUNG goes
// through this set, so that a row covered by a cash-desk closing is never lost or changed
// behind the closing's back. The front desk, billing and the cash desk share it.

#include "db/rows/ZAHLUNG.h"
#include "foundation/core/datetime.h"
#include "foundation/core/threadwatch.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <vector>

class QSqlDatabase;
class TBuchung;
class TQuery;

// Stored in Z_TYP as its ordinal. Expenses and cash taken out are stored negative.
enum TZahlungsTyp {
    Z_EINNAHME = 0, // receipt
    Z_AUSGABE = 1, // expense
    Z_EINLAGE = 2, // cash put into the till
    Z_ENTNAHME = 3, // cash taken out
    Z_ANZAHLUNG = 4, // deposit of a booking
};

// The movements the accounting exports take, receipts and deposits, as the list of an SQL `in`.
inline const QString kExportZahlungsTypen
    = QStringLiteral("(%1, %2)").arg(int(Z_EINNAHME)).arg(int(Z_ANZAHLUNG));

// "Einnahme" ... "Anzahlung" (the cash desk's list) and "Einnahmen" ... "Anzahlungen" (the cash
// report); empty for a type outside 0 to 4.
QString ZahlungsTypBez(int Typ);
QString ZahlungsTypBezPl(int Typ);

// Whether a movement is open: no cash-desk closing covers it. Its Z_ABSCHLUSS is then empty,
// NULL (rows of older programs) or the empty GUID, the column's default; the table's triggers
// refuse to change or remove a movement that is not open.
bool IsOffeneBewegung(const QString &Abschluss);
// The same condition as SQL on the columns of ZAHLUNG under alias. With DerKasse only the open
// movements of desk :KASSE, written so that each branch reads through the index by desk and
// closing. BindOffeneBewegung binds its values (the desk's only with DerKasse).
QString OffeneBewegungSql(bool DerKasse, const QString &alias = QString());
void BindOffeneBewegung(TQuery &q, int Kasse = -1);

// One movement. A record loaded from the database keeps its row as read (Row), so that the
// columns it holds no field for (the cash-desk closing Z_ABSCHLUSS) survive every write.
class TZahlungsPos
{
public:
    TZahlungsPos() = default;

    // Back to a new, unstored movement with the defaults below.
    void Init();
    // Copies the fields of Old as a new, unstored movement; with Storno it is taken now (Jetzt) and
    // both amounts are negated (the payments of a cancellation invoice).
    void AssignPos(const TZahlungsPos &Old, bool Storno);

    TZahlungsTyp Typ = Z_EINNAHME;
    TDateTime Zeitpunkt;
    int ZahlArt = -1; // ZAHLART.ZA_NR
    QString LuZahlart; // the payment type's name, looked up on loading
    int Kasse = -1;
    int RNr = -1; // -1: on no invoice
    int BuchNr = -1;
    QString Zweck;
    QString FremdWrg;
    double FWBetrag = 0;
    QString Wrg;
    double Betrag = 0; // in the lead currency
    QString User;
    // Taken now: the store dates it by the desks' clock (KassenJetzt), not by the workstation's.
    // Off for a movement whose day the user chose and for one whose time its caller gives.
    bool Jetzt = false;

    // The stored row's key; empty while the movement is not stored.
    QString Guid() const { return Stored ? Row.Z_GUID : QString(); }
    // The closing that covers the stored row; empty when none does.
    QString Abschluss() const;
    bool IsStored() const { return Stored; }

private:
    friend class TZahlungen;
    tbl::ZAHLUNG::TRow Row; // as read or last stored
    bool Stored = false;
};

// The desks' one clock, the only source of "now" for the times that decide what a shift holds:
// a new movement's time (a counter-movement's too), an opening, a closing and its bound. Read
// inside the save's transaction after the desk's lock: on PostgreSQL the database server's
// time of day in the hotel's zone recorded in the database (HotelZone), so that no server's,
// login's or workstation's clock or zone moves money from one shift into another; on SQLite,
// one machine, its own clock.
TDateTime KassenJetzt(const QSqlDatabase &cn);
// The same on the calling thread's connection.
TDateTime KassenJetzt();

// A movement never lies in a closed shift of its desk, where a closing and an export of the
// day would miss it: a time before ShiftStart becomes ShiftStart. Every new movement passes
// here when it is stored, dated now by the desks' clock unless its time was given (Jetzt),
// with its open desk's shift as LockKassen read it; a window that shows the time before the
// save uses the same with the opening time it holds.
void ZahlungInSchicht(TZahlungsPos &Zahlung, const TDateTime &ShiftStart);

// A cash desk as a save read it under its lock.
struct TKassenZustand
{
    bool Offen = false;
    TDateTime OffenSeit;
    TDateTime AbschlussAm;
    // The start of the open desk's shift: its opening, which follows its last closing.
    TDateTime SchichtBeginn() const { return std::max(AbschlussAm, OffenSeit); }
};

// Inside a save that writes payments, before any other row it reads or writes: the rows of
// the desks Kassen, ascending by number (PostgreSQL: `for share`; SQLite's write lock holds
// every closing off anyway). A closing of one of them then either waits for the save's commit
// and stamps its payments, or has committed before and the save sees the desk closed. Desks
// without a row are missing from the answer. Reading a desk again in the same save finds it
// as before.
std::map<int, TKassenZustand> LockKassen(std::vector<int> Kassen);

// While one lives on its thread, a save whose new payment found its desk closed fails without
// a message and names the desk here: the window asks to open the desk, outside any
// transaction, and saves again. Without one the save's failure says why.
class TKasseZuOeffnen : public TThreadWatch<TKasseZuOeffnen>
{
public:
    // The desk a save found closed since the last Reset; -1 when none.
    int Kasse() const { return m_kasse; }
    bool Abgewiesen() const { return m_kasse != -1; }
    void Reset() { m_kasse = -1; }

    // The refusal of a new payment on closed desk Kasse: silent to the living watcher, else
    // with its reason.
    [[noreturn]] static void Abweisen(int Kasse);

private:
    int m_kasse = -1;
};

// The amount as the payer handed it over, without sign: in the foreign currency where one was
// taken ("50,00 EUR").
QString ZahlungsBetragText(const TZahlungsPos &Zahlung);

// "Die Ausgabe über 50,00 EUR wurde nicht gebucht.": movement Zahlung, named Was, that a save
// refused, its amount as typed (money paid out without its sign).
QString NichtGebuchtText(const QString &Was, const TZahlungsPos &Zahlung);

// What a refusal of a movement whose money already changed hands adds: " Die Zahlung über …
// wurde nicht gebucht; bitte geben Sie den Betrag zurück." (money paid out: taken back), the
// amount as the payer handed it over, in the foreign currency where one was taken.
QString ZahlungZurueckText(const TZahlungsPos &Zahlung);

// What a refusal for desk Kasse that has no row says: " Die Kasse N ist nicht angelegt." is the
// caller's; this is the way out: " Legen Sie die Kasse unter … an oder wählen Sie … eine
// angelegte Kasse."
QString KasseAnlegenText();

// Inside a save that books the set's new movements after positions, when a position another
// desk changed meanwhile refuses it: what the refusal adds (ZahlungZurueckText of each new
// movement: they were not booked either, the money goes back), and the window keeps none of
// them for a retry (TZahlungAbgewiesen). Installed as the save's TPositionenNachsatz.
class TZahlungen;
QString PositionenNachsatz(const TZahlungen &Set);

// While one lives on its thread, it learns whether a save refused a new movement for good: its
// booking deleted meanwhile, or its desk not set up. The refusal has said to hand the amount
// back, so the window keeps no such movement for a retry that could not succeed. Without one
// the refusal is only said.
class TZahlungAbgewiesen : public TThreadWatch<TZahlungAbgewiesen>
{
public:
    bool Abgewiesen() const { return m_abgewiesen; }
    // The place of the refused movement in its set's list (TZahlungen::Liste), which the save's
    // rollback leaves as it was: a window that keeps unstored movements drops that one.
    int Stelle() const { return m_stelle; }

    // The refusal of the movement at Stelle of its set: Text said (with ZahlungZurueckText),
    // the living watcher marked; then ESilentAbort.
    [[noreturn]] static void Abweisen(const QString &Text, int Stelle);
    // The living watcher marked for the movement at Stelle, nothing said.
    static void Vormerken(int Stelle);

private:
    bool m_abgewiesen = false;
    int m_stelle = -1;
};

// A set of movements: the payments of one invoice (RechNr), the open deposits of a booking, or
// a free set (RechNr -1) of single movements. Every write follows the one transaction protocol:
// alone it is its own transaction and shows its message on failure ("Fehler beim Speichern der
// Zahlung: " ...) and answers false; inside a caller's transaction (RunSave) a failure goes on
// to the caller, which rolls everything back. The set's memory follows the outermost
// transaction: rows count as stored only once it commits, and a rollback puts the set back as
// it was, so that a retry writes everything once.
//
// Rows are written in place by their Z_GUID, never deleted and inserted again. A row covered by
// a cash-desk closing may still move onto an invoice, but is neither changed otherwise nor
// removed (that would falsify the closed shift). A row that another workstation changed or
// moved since it was loaded is refused, not overwritten.
class TZahlungen
{
public:
    int RechNr = -1;
    std::vector<TZahlungsPos> Liste;

    // Empties the list; RechNr stays.
    void Init() { Liste.clear(); }

    // The payments of invoice RNr, in time order; RechNr := RNr. False, without a message and
    // with the list as it was, when there is none or reading failed.
    bool LoadAll(int RNr);
    // Appends the booking's deposits that are on no invoice yet (the list is not emptied, RechNr
    // stays); true when there was one. A read error shows "Fehler beim Laden Anzahlung: ".
    bool LoadAnzahlungen(int BuchNr);

    // Stores the list: new movements are appended, changed stored ones updated in place, and
    // for an invoice (RechNr not -1) its stored payments that left the list are removed; a
    // deposit that left it goes back to its booking as an open deposit. Loaded open deposits
    // are left to MoveAnzahlungen. InsertAll does nothing on an empty list; UpdateAll on an
    // empty invoice list removes the invoice's payments and gives back its deposits.
    [[nodiscard]] bool InsertAll();
    [[nodiscard]] bool UpdateAll();
    // Appends the movements not stored yet and touches no stored row: payments taken on a final
    // invoice, single movements of the cash desk, the deposit of the booking dialog. Like every
    // store, it reads the desks of its new movements first (LockKassen): a new movement whose
    // desk is closed is refused (TKasseZuOeffnen), one dated before its desk's opening takes the
    // opening's time (ZahlungInSchicht). Then the rows of the movements' bookings: a new
    // movement on no invoice whose booking was deleted meanwhile, or whose desk has no row, is
    // refused (TZahlungAbgewiesen). The counter-movements of a cancellation follow their
    // originals' desks, open or closed (TRechnung::InsertStorno puts one whose original's desk
    // has no row on the workstation's desk): on a closed desk, one dated before the desk's
    // closing takes the time of its save, so that the desk's next closing takes it.
    [[nodiscard]] bool AppendNew();
    // Removes every payment of invoice RechNr (nothing for -1); refused while one of them is
    // covered by a cash-desk closing.
    [[nodiscard]] bool DeleteAll();
    // Moves exactly the listed open deposits (loaded by LoadAnzahlungen) onto invoice RNr in
    // place, by Z_GUID: a deposit taken meanwhile and never loaded stays open, and one that
    // another invoice took meanwhile makes the move fail. Sets RechNr and the listed RNr. The
    // one way a deposit reaches an invoice: only a move from no invoice passes a closing that
    // covers the deposit, so it runs once the invoice's own number is drawn.
    [[nodiscard]] bool MoveAnzahlungen(int RNr);

    // RechNr := RNr and every listed movement's RNr := RNr (in memory).
    void SetRechnungsNr(int RNr);
    // Inside the save: the stored movements of invoice von pass to invoice nach, in the
    // database and in memory. Answers the number of rows the database renumbered.
    int Renumber(int von, int nach);
    // How many listed movements are stored on invoice RNr.
    int StoredOn(int RNr) const;
    // The sum of the amounts, in the money rounding.
    double GetZahlungsSumme() const;
    // Empties the list and appends an unstored copy of each movement of Old (AssignPos).
    void AssignZahlungen(const TZahlungen &Old, bool Storno);
    // The desks of the movements not stored yet, for a save that reads them first (LockKassen).
    std::vector<int> NeueKassen() const;

    // Stamps the movements of cash desk Kasse after Seit that no closing covers yet with the
    // closing's key AbschlussGuid (KASSENABSCHLUSS.KAS_GUID); a movement of a closed shift keeps
    // its closing. Answers the number of rows stamped, -1 after a failure.
    static int MarkAbschluss(int Kasse, const TDateTime &Seit, const QString &AbschlussGuid);
    // Stamps every movement of cash desk Kasse that no closing covers yet and that is dated no
    // later than Bis (or not dated): a desk's closing takes whatever is still open on it up to
    // its bound, also movements taken while the desk was closed. One dated after Bis stays
    // open for a later closing, so that no closed shift counts money of a day ahead. Answers
    // the number of rows stamped, -1 after a failure.
    static int StampAbschluss(int Kasse, const TDateTime &Bis, const QString &AbschlussGuid);

private:
    bool Store(bool dropMissing);
    // A new movement against its desk as the store read it: refused on a closed desk, dated now
    // (Jetzt, the desks' clock) where it was taken now, and into the open shift.
    void InSchicht(TZahlungsPos &p, const std::map<int, TKassenZustand> &desks,
                   const TDateTime &Jetzt) const;
    // A new movement that cannot be booked, refused for good (TZahlungAbgewiesen): its desk
    // has no row, or it is on no invoice and its booking is among those deleted meanwhile.
    void RefuseUnbookable(size_t Stelle, const std::map<int, TKassenZustand> &desks,
                          const QList<int> &gone) const;
    void UpdateStored(TZahlungsPos &p);
    void DropLeft();
    static bool WaitsToMove(const TZahlungsPos &p);
    // Inside a save: the stored rows it writes, locked in one order before the first write.
    static void LockInKeyOrder(const QStringList &guids);

    QStringList m_known; // keys of the rows this set loaded or stored
    bool m_gegenbuchungen = false; // a cancellation's counter-movements (AssignZahlungen)
};

// Saves the booking and, in the same transaction, appends the unstored movements of Zahlungen
// as movements of that booking (their BuchNr becomes the booking's number, drawn by the save for
// a new booking): the booking dialog's deposit. Both are stored or neither; the failure is shown
// once ("Fehler beim Speichern der Buchung: " ...). After a failure booking and set are as
// before, so "OK" again writes both once; after success the set's rows count as stored and a
// second call appends nothing.
[[nodiscard]] bool SaveBuchungMitZahlungen(TBuchung &Buchung, TZahlungen &Zahlungen);
