#pragma once

// The booking changes the plan windows make by mouse and by action. Each loads the booking of
// the bar the user acted on into the plan's working booking, changes only what the gesture or
// action is about and saves it. Everything else comes from the booking just loaded, never from
// the plan's cache; and when the stored reservation is no longer what the bar showed (changed
// or cancelled at another workstation since the plan was read) nothing is stored, so that a
// gesture never writes back what the user did not see.

#include "booking/buchung.h"
#include "roomplan/bpdata.h"

#include <QList>
#include <QString>

class TPlanUndoList;

// The actions of the plan windows' toolbar and context menu: object name, caption, hint, the
// right they need (0: none) and whether they work on the selected bar. Every action that
// changes a booking needs right 303 or a right of its own.
struct TPlanActionDef
{
    QString Name, Caption, Hint;
    int Right = 0;
    bool Bar = false;
};
const QList<TPlanActionDef> &PlanActionDefs();
const TPlanActionDef *PlanActionDef(const QString &Name);
bool PlanActionEnabled(const TPlanActionDef &d, bool hasRight, bool barSelected);
// The right the editing modes, drags and the double click need.
constexpr int PlanEditRight = 303;

// What the bar showed of its reservation when the user acted on it.
struct TBarSeen
{
    int BuchNr = 0, ResNr = 0;
    TDateTime Von, Bis;
    QString ObjTyp;
    int ObjNr = 0;
    int Status = resNone;
    int Typ = rtFest;

    static TBarSeen Of(const TBelegItem &b);
};

enum class TPlanResult {
    Done, // stored
    NotLoaded, // the booking could not be loaded
    Stale, // the reservation changed, or its booking was deleted, elsewhere since the plan
           // was read: nothing stored, the plan is read anew
    Refused, // not confirmed, or the model or its save refused (with their message)
};

// A period dragged out on a room's row, to become a new reservation.
struct TNeuePeriode
{
    TDateTime Von, Bis;
    QString ObjTyp;
    int ObjNr = 0;
    int Betten = 0;
};

// The room plan's editing of bookings. Questions go through the work context (keys below);
// the undo list, when given, records the stored state before each change that may be undone
// and forgets it again when the change is not stored.
class TPlanAktion
{
public:
    TPlanAktion(TBuchung &working, TPlanUndoList *undo) : B(working), Undo(undo) { }

    // The question keys.
    static inline const QString FrageVeraenderung = QStringLiteral("PlanVeraenderung");
    static inline const QString FrageUmbuchung = QStringLiteral("PlanUmbuchung");
    static inline const QString FrageUmzug = QStringLiteral("PlanUmzug");
    static inline const QString FrageCheckOut = QStringLiteral("PlanCheckOut");
    static inline const QString FrageReCheckIn = QStringLiteral("PlanReCheckIn");
    static inline const QString FrageReCheckOut = QStringLiteral("PlanReCheckOut");
    static inline const QString FrageOption = QStringLiteral("PlanOption");
    static inline const QString FrageGruppe = QStringLiteral("PlanGruppe");
    static inline const QString FrageStatus = QStringLiteral("PlanStatus");
    static inline const QString FrageLoeschen = QStringLiteral("PlanLoeschen");

    // Loads the bar's booking and finds its reservation as the bar showed it. Silent: no
    // message when the booking cannot be loaded. A reservation changed or gone since, or the
    // booking deleted since, shows why and gives Stale.
    TPlanResult Load(const TBarSeen &seen, bool silent);
    TReserv *Res() const { return FRes; }

    // Lengthening or shortening ("Veränderung"), moving to another room and time ("Umbuchung")
    // and moving the guests to another room from a day on ("Umzug").
    TPlanResult Veraendern(const TBarSeen &seen, const TDateTime &von, const TDateTime &bis);
    TPlanResult Umbuchen(const TBarSeen &seen, const TDateTime &von, const TDateTime &bis,
                         const QString &ObjTyp, int ObjNr);
    TPlanResult Umziehen(const TBarSeen &seen, const TDateTime &ab, const QString &ObjTyp,
                         int ObjNr);

    // The dragged periods as firm reservations of the working booking (new, or with BuchNr
    // loaded first); the booking dialog then shows them. Nothing is saved here.
    TPlanResult NeueReservierungen(const QList<TNeuePeriode> &perioden, int BuchNr);
    // The adults of a new reservation: the room's beds with the switch on, at least one.
    static int NeueErwachsene(int Betten, bool MaxPersonen);

    // The booking actions. The rooms whose cleaning status was set come back in Rooms.
    TPlanResult CheckIn(const TBarSeen &seen);
    TPlanResult CheckOut(const TBarSeen &seen);
    TPlanResult ReCheckIn(const TBarSeen &seen);
    TPlanResult ReCheckOut(const TBarSeen &seen);
    TPlanResult OptionBestaetigen(const TBarSeen &seen);
    TPlanResult GruppenCheckIn(const TBarSeen &seen);
    TPlanResult GruppenCheckOut(const TBarSeen &seen);
    TPlanResult GruppenOptionBestaetigen(const TBarSeen &seen);
    TPlanResult NoShow(const TBarSeen &seen);
    TPlanResult Angebot(const TBarSeen &seen);
    TPlanResult Loeschen(const TBarSeen &seen);

    // Rooms whose cleaning status the last action set, with the status.
    QList<QPair<int, int>> Rooms;

private:
    bool Confirm(const QString &key, const QString &text, bool withCancel = false) const;
    void Push(const QString &menuText);
    void Drop();
    // Saves; the undo entry pushed for this action keeps the version the save left, or goes
    // when nothing was stored.
    TPlanResult Save();
    // Saves the rooms' checked-in or -out reservations; only rooms stored so turn dirty.
    TPlanResult SaveAndMarkDirty(const QList<int> &rooms);
    void SetRoomStatus(int ObjNr, int Status);

    TBuchung &B;
    TPlanUndoList *Undo;
    TReserv *FRes = nullptr;
    bool FPushed = false; // this action recorded the newest undo entry
};
