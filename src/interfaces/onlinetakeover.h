#pragma once

#include "booking/buchung.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/core/datetime.h"
#include "interfaces/onlinelimits.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TKndAccess;

// RunSave for a run without a user: a save that fails for a lost connection is rolled back
// without a message and the connection's error passes on to end the run; any other failure is
// RunSave's (shown, false).
template <class Body>
bool RunSaveUnattended(const QString &errorMessage, Body &&body, int buttons = 8 /* Cancel */)
{
    std::optional<EDatabaseError> lost;
    bool saved = false;
    try {
        saved = RunSave(
            errorMessage,
            [&]() -> bool {
                try {
                    return body();
                } catch (const EDatabaseError &e) {
                    if (!e.ConnectionLost())
                        throw;
                    lost = e;
                    throw ESilentAbort();
                }
            },
            buttons);
    } catch (const ESilentAbort &) {
        // Inside a caller's save RunSave passes the abort on.
        if (lost)
            throw *lost;
        throw;
    }
    if (lost)
        throw *lost;
    return saved;
}

// The takeover of a reservation from outside (a channel reservation, a portal booking) into a
// new address and a booking. Each import reads its own rows into a TOnlineReservation and hands
// it here: the limits every booking from outside keeps and the cutting of texts to their
// columns live in this step, not in the imports.

// The address a reservation brings. A field left unset keeps the value of a new address (country,
// salutation); a set one is taken, cut to its column.
struct TOnlineAddress
{
    std::optional<int> Typ; // KND_TYP: 0 a person, 1 a company
    std::optional<QString> Name1, Name2, Name3, Name4, Anrede, Titel, Matchcode;
    std::optional<QString> Strasse, HausNr, Plz, Ort, Land, Tel, Fax, Email;
};

// One stay: one room reservation of the booking.
struct TOnlineStay
{
    TDateTime Von, Bis; // whole days
    QString Kategorie; // OBJT_KUERZEL; empty: the outside category has none here
    int WunschObj = 0; // the room asked for; 0 none
    int Erw = 0, Kind1 = 0, Kind2 = 0;
    double Preis = 0; // per night
    // The price per day from its date on; when given, in place of Preis, and fixed (manual)
    // where it is not 0.
    QList<QPair<TDateTime, double>> Tagespreise;
    TReserv *Res = nullptr; // the reservation made, once taken over
};

// How the booking is stored.
enum class TOnlineSpeichern {
    AlsGegeben, // the reservations as given (InsertBuchung)
    WieDialog, // as the booking dialog saves it: checked, rooms taken under the save's lock
};

struct TOnlineReservation
{
    QString Owner; // names it in the notes of cut texts ("Reservierung R-1")
    TOnlineAddress Kunde;
    TReservTyp Typ = rtFest;
    QString Preisliste = QStringLiteral("STANDARD");
    QString Portal, PortalID;
    QList<TOnlineStay> Stays;
    TOnlineSpeichern Speichern = TOnlineSpeichern::AlsGegeben;
    // The save's message before the address is stored and after it, and its buttons.
    QString FehlerKunde, FehlerBuchung;
    int FehlerButtons = 8; // Cancel, as RunSave shows it
    // A run without a user (the channel manager's transfer): a lost connection is no refused
    // reservation but the end of the run; the save is rolled back and the error passes on.
    bool Unbeaufsichtigt = false;
    // The import's own writes (marks, numbers written back), in the same transaction after
    // the booking is stored; false rolls everything back.
    std::function<bool(const TBuchung &)> Nachher;
};

// Why a reservation cannot be taken over.
struct TOnlineProblem
{
    enum TArt {
        Keines,
        Kategorie, // the stay Stay has no category
        Zeitraum, // the stay Stay does not end after its start
        Grenze, // it passes the limits of a booking from outside
    };
    TArt Art = Keines;
    qsizetype Stay = -1;
    QString Text; // a German clause ("der Aufenthalt vom ..."); empty for Kategorie
    explicit operator bool() const { return Art != Keines; }
};

// One run of takeovers: the limits are read once, on the calling thread's connection, for the
// day it was made.
class TOnlineTakeover
{
public:
    TOnlineTakeover();
    TOnlineTakeover(const TOnlineLimits &Limits, const TDateTime &Today);

    // Every stay's category and period first, then each stay's limits and guest counts.
    TOnlineProblem Problem(const TOnlineReservation &r) const;

    // Takes r over in one save (joining one that runs): the address inserted through knd, b
    // initialised with one reservation per stay and stored, then r.Nachher. Texts cut to their
    // columns add their notes to Notes, also when the save fails. Assumes Problem found none.
    bool Save(TOnlineReservation &r, TKndAccess &knd, TBuchung &b, QStringList &Notes) const;

private:
    TOnlineLimits m_limits;
    TDateTime m_today;
};
