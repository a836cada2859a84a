#pragma once

// The room plan's undo list. Before a stored booking is changed on the plan, the booking as
// stored is recorded; undoing stores that copy again (or deletes a booking made on the plan).
// An entry keeps the version, the account positions and the payments its own action left, and
// undo writes over that state only: a booking changed, invoiced, posted to or paid since, at this
// or another workstation, is not overwritten. The booking and its positions go back together, in
// one transaction.

#include "db/rows/LEISTKONTO.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TBuchung;

// A booking's account positions and payments as stored at one moment: undo compares the state
// its action left with the state now, and writes the positions recorded before the action back.
struct TKontoStand
{
    std::vector<tbl::LEISTKONTO::TRow> Rows; // by position number
    QList<QVariantList> Values; // the same rows' columns as read, to compare
    QStringList Zahlungen; // the payments' keys

    static TKontoStand Read(int BuchNr);
    bool SameAs(const TKontoStand &o) const
    {
        return Values == o.Values && Zahlungen == o.Zahlungen;
    }
    // Writes the positions back to the ones of before, inside the undo's transaction: what was
    // posted since goes, what was removed comes back, what changed is set back; positions keep
    // their numbers. False, writing nothing, when a position now is not the one the action left
    // (added, removed, invoiced or cancelled meanwhile; the rooms of lodging may differ, set by
    // the undo's own save); the writer refuses (ESilentAbort) a row changed after it was read.
    static bool Restore(const TKontoStand &before, const TKontoStand &left,
                        const TKontoStand &now);
};

struct TUndoListEntry
{
    TUndoListEntry();
    ~TUndoListEntry();
    QString MenuText;
    QString BuchText; // the selected bar's room when recorded, empty for none
    std::unique_ptr<TBuchung> Buchung; // as stored when recorded
    TKontoStand Konten; // its account positions then
    TKontoStand KontenDanach; // the positions and payments the action left
    bool NeuAnlage = false; // a booking made on the plan: undo deletes it
    int Version = -1; // the stored version after the action, -1 while its save is pending
};

class TPlanUndoList
{
public:
    static constexpr int MaxEntries = 30;
    static constexpr int MenuEntries = 10;

    // Records booking BuchNr as stored now; nothing when it cannot be loaded (number 0).
    bool Push(const QString &MenuText, bool NeuAnlage, int BuchNr, const QString &BuchText);
    // Forgets the newest entry (its action was not stored).
    void Drop();
    // The newest entry's action was stored with this version; the accounts it left are read
    // now (after a window's saves).
    void Settle(int Version);
    // The same with the accounts the action left, read inside its save, under the booking's
    // lock: a posting another desk stores right after the save is not taken for the action's.
    void Settle(int Version, TKontoStand Left);

    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.empty(); }
    const TUndoListEntry &Entry(int k) const { return *FEntries[k]; }
    // "Änderung (101)", or the menu text alone without a room.
    QString MenuCaption(int k) const;
    // The question before undoing entry k.
    QString Question(int k) const;

    // Discards entries 0 to k, newest first. At the first that fails, shows "Aktion kann nicht
    // mehr verworfen werden." (after the reason, where its booking was changed since) and
    // stops: that entry is gone, the older ones stay. False then.
    bool Undo(int k);

private:
    // Left: the accounts as the undo stored them, read inside its save.
    bool UndoEntry(TUndoListEntry &e, TKontoStand &Left);
    // After Undone was undone, its booking stands as the older action on it left it: that
    // entry takes the version and the positions the undo stored (Left, read inside the undo's
    // save), so that it can be undone in turn.
    void FollowUndo(const TUndoListEntry &Undone, int VersionBefore, TKontoStand Left);
    std::vector<std::unique_ptr<TUndoListEntry>> FEntries; // newest first
    bool FVeraendert = false; // the entry being undone found its booking changed since
};
