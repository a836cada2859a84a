#pragma once

// The room plan's undo list. Before a stored booking is changed on the plan, the booking as
// stored is recorded; undoing stores that copy again (or deletes a booking made on the plan).
// An entry keeps the version its own action's save left, and undo writes over that version
// only: a booking changed since, at this or another workstation, is not overwritten.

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
    // The newest entry's action was stored with this version.
    void Settle(int Version);

    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.empty(); }
    const TUndoListEntry &Entry(int k) const { return *FEntries[k]; }
    // "Änderung (101)", or the menu text alone without a room.
    QString MenuCaption(int k) const;
    // The question before undoing entry k.
    QString Question(int k) const;

    // Discards entries 0 to k, newest first. At the first that fails, shows "Aktion kann nicht
    // mehr verworfen werden." and stops: that entry is gone, the older ones stay. False then.
    bool Undo(int k);

private:
    bool UndoEntry(TUndoListEntry &e);
    std::vector<std::unique_ptr<TUndoListEntry>> FEntries; // newest first
};
