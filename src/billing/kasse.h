#pragma once

// The reception cash desk: a row of KASSE that is opened at the start of a shift and closed at
// its end. A closing covers exactly the movements it stamped (ZAHLUNG.Z_ABSCHLUSS = its
// KAS_GUID): every movement of the desk that no earlier closing covered and that is dated no
// later than its bound, the closing time (or the shift's opening, when that lies later) plus
// the clocks' margin (UhrenSpielraumMinuten), and it closes no earlier than the latest of them.
// So no movement falls between two shifts and none is counted twice; one dated further ahead
// stays open until a closing's bound reaches it. The desk's open movements are the unstamped
// ones. Openings, closings and the movements taken now are dated by the desks' one clock
// (KassenJetzt).

#include "foundation/core/datetime.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QSqlDatabase;
class TQuery;
class TRechnung;
class TZahlungsPos;

// The client-variant switches of the cash desk, copied from the program's at start-up.
struct TKassenVarianten
{
    bool Geraete = false; // a cash payment opens the drawer, the customer display shows it
    bool ZahlungsDatum = false; // the payment dialog's date may be changed
    bool AnzahlungsRechnung = false; // a deposit invoice bills the deposit service alone
    bool NumKreise = false; // a new invoice takes its number from the range the user picks
    bool Stornogutschrift = false; // the billing window shows its button "Stornogutschr."
    bool OhneDruckFrage = false; // printing an invoice does not ask whether it printed well
};

// The current user's desk and the desk's switches belong to the main thread, like the company
// defaults: each has one writer (the login and the user's defaults for the desk, the start-up
// for the switches), and a worker that reads them fails at once ("Programmfehler: …").
// The current user's desk; 1 until the login sets it from the user's defaults.
int UserKasseNr();
const TKassenVarianten &KassenVarianten();

// One desk row as read.
struct TKassenStand
{
    int Nr = 0;
    QString Bez;
    bool Offen = false; // KS_STATUS = 1
    TDateTime OffenSeit; // when last opened
    TDateTime AbschlussAm; // when last closed; zero when never
};

// One sum of a cash report: the movements of one type, payment type and currency.
struct TKassenSumme
{
    int Typ = 0;
    int ZahlArt = -1;
    QString ZahlArtBez;
    QString FremdWrg;
    double FWSumme = 0; // in the currency paid in
    double Summe = 0; // in the lead currency
};

// The movements of its desk a closing left open because they are dated after its bound
// (dated ahead on purpose, or by a clock that ran ahead): they wait for a later closing.
struct TKassenRest
{
    int Anzahl = 0;
    TDateTime Bis; // the closing's bound
    TDateTime Letzte; // the latest of them
    QString Leitwaehrung; // the company defaults' lead currency; empty where none is set
    // Per type and the currency paid in (ZahlArt -1), FWSumme in that currency: the lead
    // currency's own amount for movements in it. A movement stored without its lead currency
    // counts in Leitwaehrung; FremdWrg is empty only where that is empty too.
    std::vector<TKassenSumme> Summen;
};

// One stored closing.
struct TKassenAbschluss
{
    QString Guid; // KAS_GUID
    int Kasse = 0;
    QString KassenName;
    TDateTime Eroeffnung;
    TDateTime Abschluss;
    int Bewegungen = 0; // movements stamped
    TKassenRest Offen; // what the closing just made left open
};

// One movement of the desk as the cash desk lists it.
struct TKassenBewegung
{
    QString Guid;
    TDateTime Zeitpunkt;
    int Typ = 0;
    int ZahlArt = -1;
    QString ZahlArtBez;
    double Betrag = 0;
    double FWBetrag = 0;
    QString FremdWrg;
    int RNr = -1;
    int BuchNr = -1;
    QString Zweck;
};

namespace Kasse {

// What the database cannot date, the clocks of the workstations, may run this far ahead of
// the desks' clock: a movement dated up to this after the closing time (or after the shift's
// opening, when that lies later) is still in that closing. One dated further ahead, on
// purpose or by a clock further ahead, stays open for a later shift.
constexpr int UhrenSpielraumMinuten = 5;

// The row of desk Nr; false when there is none or it cannot be read.
bool LoadStand(int Nr, TKassenStand &Stand);

// Opens desk Nr now: true when it is open afterwards (also when another workstation opened it
// meanwhile; its opening time then stays). The desk row is locked before the time is taken
// (KassenJetzt), and the opening lies no earlier than the desk's last closing. A desk without row
// or a failed write answer false after "Fehler beim Eröffnen der Kasse.". Stand, when given,
// receives the row as it now stands.
bool Oeffnen(int Nr, TKassenStand *Stand = nullptr);

// Closes the open desk Nr in one transaction: the desk row locked first (refused when another
// workstation closed it meanwhile, it was never opened, or, with OffenSeit, its shift opened at
// another time than the window showed), the stamp on every open movement of the desk dated no
// later than the bound (the closing time, or the opening when that lies later, plus
// UhrenSpielraumMinuten), and the closing row with a key made here. The closing time is taken
// under the lock (KassenJetzt) and lies no earlier than the opening and the latest movement
// stamped. All or nothing; false after a message. Abschluss receives the stored closing and
// what it left open.
bool Abschliessen(int Nr, TKassenAbschluss &Abschluss,
                  const std::optional<TDateTime> &OffenSeit = std::nullopt);

// What a window says after closing Abschluss, before its cash report opens: the movements the
// closing left open, how many, their sums each named by its currency, the latest date, the
// closing's bound and the first closing that takes them, each as the margin past or before a
// time the desk showed; empty when it left none.
QString OffenGebliebenText(const TKassenAbschluss &Abschluss);

// The lead currency as the company defaults on cn store it; empty where none is set.
QString GespeicherteLeitwaehrung(const QSqlDatabase &cn);
// The currency a movement counts in, as a closing counts it: its own (Z_WRG), the lead
// currency Leitwaehrung where it has none; empty where neither is set.
QString BewegungsWaehrung(const QString &Wrg, const QString &Leitwaehrung);
// A currency as the desk's texts name it after an amount: its code, or, where it is empty,
// that no lead currency is set and where to set one.
QString WaehrungText(const QString &Wrg);

// The desk's movements that no closing covers yet, in time order.
std::vector<TKassenBewegung> OffeneBewegungen(int Nr);

// The sums of a cash report per type, payment type and currency (in that order): of the
// movements stamped with closing AbschlussGuid, or, with AbschlussGuid empty, of the desk's
// open movements.
std::vector<TKassenSumme> Summen(int Nr, const QString &AbschlussGuid);

// A receipt on invoice Rechnung (loaded): the payment is appended and the invoice's balance
// stored with it, in one transaction, also on a printed invoice. False after
// "Fehler beim Aktualisieren der Rechnung." and the reason.
bool EinnahmeAufRechnung(TRechnung &Rechnung, const TZahlungsPos &Zahlung);
// A movement on no invoice (expense, cash put in or taken out); false after its message.
bool Bewegung(const TZahlungsPos &Zahlung);

// Sets the current user's desk (SetUserKasse checks the number) and the desk's switches.
void SetUserKasseNr(int Nr);
void SetVarianten(const TKassenVarianten &Varianten);

// The closing of AbschlussGuid; false when there is none.
bool LoadAbschluss(const QString &AbschlussGuid, TKassenAbschluss &Abschluss);

// Inside the caller's transaction, after desk Nr's row is locked: why the desk may be neither
// removed nor renumbered (Umnummern): a movement names it (a closing counts the movements by
// their desk's number), a closing names it (a later desk of that number would share its
// closings), or it is open. Empty when nothing keeps it.
QString BleibtText(int Nr, bool Umnummern);
// Inside the caller's transaction: why no desk may take number Nr, new (Von -1) or renumbered
// from desk Von: no desk of that number is stored, but a movement or a closing names it. Empty
// when nothing does (a stored desk of that number is refused by its key).
QString NummerVergebenText(int Nr, int Von);
// The first number from Ab upward that no movement and no closing names, so that a new desk
// proposed there is not refused by NummerVergebenText.
int FreieNummerAb(int Ab);

// For `gastrion-admin check`, measured by the desks' clock on cn: one line for each desk whose
// stored opening or last closing lies more than UhrenSpielraumMinuten ahead (a clock that ran
// ahead, or a closing that took in a payment dated ahead), and one for each desk with open
// movements dated that far ahead. They are records and stay as they are; each line says what
// follows and what to do. A time the hotel's clock repeats, put back at the end of summer time,
// is no time ahead: its line says so and that nothing is to be done, and goes to Wiederholt
// where given, else among the others.
QStringList KassenInDerZukunft(const QSqlDatabase &cn, QStringList *Wiederholt = nullptr);

// The condition that selects the movements of a closing (ofClosing) or the open movements of a
// desk (OffeneBewegungSql), on the columns of ZAHLUNG under alias; BindBewegungen binds its
// values.
QString BewegungenSql(bool ofClosing, const QString &alias = QString());
void BindBewegungen(TQuery &q, int Nr, const QString &AbschlussGuid);

} // namespace Kasse

// Whether the current user's desk is open; then OffenSeit := its opening time (untouched
// otherwise).
bool IsKasseOffen(TDateTime &OffenSeit);
