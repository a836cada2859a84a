#pragma once

// The room plan's undo list. Before a stored booking is changed on the plan, the booking as
// stored is recorded; undoing stores that copy again (or deletes a booking made on the plan).
// An entry keeps the version its action left and what the action's own saves changed in the
// booking's accounts, recorded inside each save under the booking's lock (TKontoMitschnitt):
// undo reverts that change and nothing else. What another desk posted, invoiced or paid, before
// or after the action's save, stays; an undo that would touch it, or a change of the action
// that was invoiced or changed since, is refused with the reason and writes nothing. The booking
// and its positions go back together, in one transaction.

#include "booking/accounts/kontomitschnitt.h"

#include <QString>

#include <memory>
#include <vector>

class TBuchung;

struct TUndoListEntry
{
    TUndoListEntry();
    ~TUndoListEntry();
    QString MenuText;
    QString BuchText; // the selected bar's room when recorded, empty for none
    std::unique_ptr<TBuchung> Buchung; // as stored when recorded
    TKontoAenderung Konten; // what the action's saves changed in the accounts
    bool NeuAnlage = false; // a booking made on the plan: undo deletes it
    int Version = -1; // the stored version after the action, -1 while its save is pending
};

class TPlanUndoList
{
public:
    static constexpr int MaxEntries = 30;
    static constexpr int MenuEntries = 10;

    // Records booking BuchNr as stored now; nothing when it cannot be loaded (number 0). A
    // booking made on the plan ("Neuanlage") is recorded after its save, with what the saves
    // of its window recorded (Saves).
    bool Push(const QString &MenuText, bool NeuAnlage, int BuchNr, const QString &BuchText,
              const TKontoMitschnitt *Saves = nullptr);
    // Forgets the newest entry (its action was not stored).
    void Drop();
    // The newest entry's action was stored with this version; Saves recorded what its saves
    // changed in the booking's accounts.
    void Settle(int Version, const TKontoMitschnitt &Saves);

    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.empty(); }
    const TUndoListEntry &Entry(int k) const { return *FEntries[k]; }
    // "Änderung (101)", or the menu text alone without a room.
    QString MenuCaption(int k) const;
    // The question before undoing entry k.
    QString Question(int k) const;

    // Discards entries 0 to k, newest first. At the first that fails, shows "Aktion kann nicht
    // mehr verworfen werden." (after the reason, where its booking was changed or deleted since)
    // and stops: that entry is gone, the older ones stay. False then. A booking made on the plan
    // that was deleted since is said to be so and passed: nothing of it is left to undo.
    bool Undo(int k);

private:
    bool UndoEntry(TUndoListEntry &e);
    // After Undone was undone, its booking stands as the older action on it left it: that
    // entry takes the version the undo stored, so that it can be undone in turn.
    void FollowUndo(const TUndoListEntry &Undone, int VersionBefore);
    std::vector<std::unique_ptr<TUndoListEntry>> FEntries; // newest first
    QString FGrund; // why the entry being undone cannot be, empty when unknown
    bool FGeloescht = false; // the booking of the entry being undone was deleted since
};
