#pragma once

#include "booking/accounts/leistkontopos.h"

#include <QList>

class TLeistKontoWriter;
class TNumberBlocks;

// One service account of a booking: the room account of a reservation, the booking account, the
// account of a customer, or a numbered sub-account of one of them. It owns its top-level
// positions, kept sorted by date and text; each parent owns its children.
class TLeistKonto
{
public:
    TLeistKonto() = default;
    TLeistKonto(const TLeistKonto &) = delete;
    TLeistKonto &operator=(const TLeistKonto &) = delete;

    void ClearPosList() { PosList.clear(); }

    // True when any top-level position is marked; without positions the account's own mark.
    bool Marked() const;
    // Marks or unmarks every position with its children.
    void SetMarked(bool value);
    bool MarkedPartial() const;

    // Appends a position (taking it over) and returns it; the list is not re-sorted.
    TLeistKontoPos *AddPos(std::unique_ptr<TLeistKontoPos> pos);
    void SortPosList() { ::SortPosList(PosList); }

    TLeistKontoPos *GetLstPosByNr(int Nr, bool inclAbgerechnet) const;
    int GetPosCount(bool inclAbgerechnet) const;
    bool IsKontoEmpty() const;
    double GetSaldo(bool OnlyOpen, bool OnlyMarked) const;
    // The first live parent (or single position) of that kind, number, tax code and net flag.
    TLeistKontoPos *GetOberPosforAddition(TLeistKtoPosArt LstArt, int lstNr, int STKZ,
                                          bool Netto) const;
    TLeistKontoPos *GetPosforAddition(TLeistKtoPosArt LstArt, int lstNr, int STKZ,
                                      bool Netto) const;

    // Moves a top-level position with its children to another account; false when it is not
    // a top-level position here or may not be changed.
    bool MovePosToKonto(TLeistKontoPos *kpos, TLeistKonto *ToKonto);
    // Deletes an open position, or cancels an invoiced one by a counter-position (returned in
    // stkpos). opos is the parent of a child, else null. Always true.
    bool DeletePos(TLeistKontoPos *kpos, TLeistKontoPos *opos, TLeistKontoPos *&stkpos,
                   bool showMsg);
    // Moves every child of a parent back to the account and marks the parent deleted.
    void ResolveOberPos(TLeistKontoPos *OberPos);
    // Takes one child out of its parent into the account.
    void ResolveUnterPos(TLeistKontoPos *OberPos, TLeistKontoPos *UnterPos);
    // Splits every open parent whose period contains the date: its open children up to the
    // date move into a new parent.
    void ResolveTil(const TDateTime &Datum);

    void SetResNrByRef(const TReserv *aResRef, int aResNr);
    void SetvonResNrByRef(const TReserv *aResRef, int avonResNr);

    // Stores the account's positions in one transaction (joining an open one), drawing the
    // numbers of its new positions as one block; false after a message.
    [[nodiscard]] bool SaveKonto();

    // The new positions, top level and children, that the next save will insert.
    int CountNewPos() const;

    int NewPosCounter = 0;
    int NewPosCounted = 0;
    int BuchNr = -1;
    int ResNr = -1;
    int KNDNr = -1;
    int UKtoNr = -1;
    const TReserv *resRef = nullptr;
    TLeistKontoPosList PosList;

private:
    friend class TLeistKonten;
    // What one save wrote of the account: kept by WritePositions, so that the save's end
    // touches those positions alone.
    struct TSaved;
    // Writes the positions with numbers from NewPosCounter on; throws on any failure.
    void WritePositions(TLeistKontoWriter &writer);
    // Inside a save, before its writes: the numbers the save hands out and the children it
    // moves under them go back when the transaction rolls back; once it is committed, deleted
    // positions are forgotten and the new and changed flags cleared.
    void FollowTransaction();
    void SettleAfterSave(TSaved &saved);

    bool FMarked = false;
    std::shared_ptr<TSaved> m_saved; // of the running save
};

// Inside a save of accounts, as its first lock: the rows of their bookings
// (TBuchungSpeicher::LockBuchungen). New positions on a booking deleted meanwhile refuse the
// save after its message: they would stand in no account and never be invoiced.
void LockKontenBuchungen(const std::vector<const TLeistKonto *> &Konten);

// Draws a block of count position numbers in one statement (or takes it from the blocks drawn
// ahead) and returns its first.
int DrawPosNumbers(int count, TNumberBlocks *ahead = nullptr);

// How a group may mix tax codes: user grouping never does; a package's own group may hold its
// lodging and services of different codes, with the parent keeping the lodging code.
enum class TGroupTaxRule { SameTaxCode, PackageMayMix };

// Puts top-level positions of the account under a parent position of the same account. Refused
// (false, with a message when showMsg, nothing changed) for an empty list, a parent among the
// entries, different tax codes or gross and net mixed.
bool AddUnterPosToOberPos(TLeistKonto *Konto, const QList<TLeistKontoPos *> &List,
                          TLeistKontoPos *OberPos, bool showMsg,
                          TGroupTaxRule taxRule = TGroupTaxRule::SameTaxCode);
