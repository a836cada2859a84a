#pragma once

#include "foundation/core/datetime.h"

#include "db/rows/LEISTKONTO.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TReserv;

// The kind of a service-account position, stored as its ordinal in LK_LSTART.
enum TLeistKtoPosArt {
    LKA_LEISTUNG, // a service
    LKA_LOGISOBJNR, // lodging priced per room
    LKA_LOGISOBJTYP, // lodging priced per room category
    LKA_ARRLOGIS, // a package that includes lodging
    LKA_ARRLEIST, // a package without lodging, or the services of a package shown on their own
    LKA_ARRLOGISPAUSCHAL, // a flat-priced package that includes lodging
    LKA_ARRLEISTPAUSCHAL, // a flat-priced package without lodging, or its services on their own
    LKA_MIXED, // a parent whose children are of different kinds
    LKA_UNKNOWN, // not determined
    LKA_BETTENSTEUER, // bed tax
    LKA_KURTAXE, // spa tax
};

// The spa tax is posted as a service of these numbers (adults, children of class 1 and 2), of
// which no service row exists.
inline constexpr int KurtaxeLstNr[3] = {-11, -12, -13};
inline bool IsKurtaxeLstNr(int LstNr)
{
    return LstNr == KurtaxeLstNr[0] || LstNr == KurtaxeLstNr[1] || LstNr == KurtaxeLstNr[2];
}

// Lodging kinds: per room, per category, packages with lodging.
bool IsLogisPosArt(TLeistKtoPosArt LstArt);
// Package kinds: the only parents that may hold children of different tax codes.
bool IsArrPosArt(TLeistKtoPosArt LstArt);

class TLeistKontoPos;
using TLeistKontoPosList = std::vector<std::unique_ptr<TLeistKontoPos>>;

// A stored position as this workstation last read or wrote it: its whole row, and for a
// top-level position its live children. A save changes or deletes the row only while the
// database still holds exactly this row (and these children), so a stale window never
// overwrites another workstation's change unseen.
struct TLeistKontoPosStored
{
    // The numbers of a top-level position's live children, ascending; none for a child, or where
    // they are not known (a position made from a recorded row): then they are not compared.
    // First, beside the position's list of children: a save walks both for every position.
    std::optional<std::vector<int>> Kinder;
    tbl::LEISTKONTO::TRow Row;

    // Invoiced, cancelled or a counter-position when read: the row changes only in its invoice
    // mark and its cancellation from then on.
    bool Closed() const
    {
        return Row.LK_ABGERECHNET == 1 || Row.LK_STORNIERT != 0 || Row.LK_STORNO != 0;
    }
};

// One position of a service account, one row of LEISTKONTO. A parent groups children (for
// instance the nights of a stay); a child never has children itself. Once invoiced or cancelled
// a position is never changed; cancelling adds a counter-position.
class TLeistKontoPos
{
public:
    TLeistKontoPos();
    // A position read from a LEISTKONTO row.
    static std::unique_ptr<TLeistKontoPos> FromRow(const tbl::LEISTKONTO::TRow &row);
    TLeistKontoPos(const TLeistKontoPos &) = delete;
    TLeistKontoPos &operator=(const TLeistKontoPos &) = delete;

    bool Marked() const { return FMarked; }
    // Marks the position and all its children.
    void SetMarked(bool value);

    bool IsLive() const { return !Deleted; }
    bool IsOpen() const { return !Abgerechnet; }
    // Live, open, not cancelled and no counter-position: a position postings may join.
    bool IsUsableForAddition() const { return IsLive() && IsOpen() && !Storniert && !Storno; }

    void ClearUposList();
    // Copies every field (flags, numbers, kind, origin, invoice, cancellation and creation data);
    // with inclUpos deep copies of the children as well. Own children are freed first.
    void CopyFromPos(const TLeistKontoPos &KPos, bool inclUpos);
    // Takes the position's fields from a LEISTKONTO row (not its account's key columns).
    void SetValues(const tbl::LEISTKONTO::TRow &row);

    // The Nr-th live child from 0, or null.
    TLeistKontoPos *GetLstUnterPosByNr(int Nr) const;
    int GetUnterPosCount() const;
    // Recomputes amount, quantity, period and kind of a parent from its live children.
    void SumOberPos();
    void SortUnterPos();

    // Whether the position may be changed (or cancelled): false, with a message when showMsg, for
    // a marked, cancelled, counter- or (CheckForModification only) invoiced position.
    static bool CheckForModification(const TLeistKontoPos *kpos, bool showMsg);
    static bool CheckForStorno(const TLeistKontoPos *kpos, bool showMsg);

    // The position comes from that reservation and is lodging, or a service of a package with
    // lodging.
    bool IsLogisPos(int aBuchNr, int aResNr, const TReserv *resref) const;
    // The position comes from that reservation and is a package service.
    bool IsArrLeistPos(int aBuchNr, int aResNr, const TReserv *resref) const;

    // Sets or clears the invoice mark of the position and its live children; false for a
    // deleted position.
    bool SetAbgerechnet(bool Abgerech, int RNr, const TDateTime &RDat);

    bool IsNew = false;
    bool Deleted = false;
    bool Changed = false;
    // Invoiced in the running save and otherwise as read or last saved: the save writes its
    // invoice columns alone.
    bool OnlyInvoiced = false;
    int Pos = 0;
    int OberPos = 0;
    bool HatUnterPos = false;
    TLeistKtoPosArt LSTArt = LKA_UNKNOWN;
    int LSTNr = -1;
    QString ObjTyp = QStringLiteral("-1");
    int ZObjNr = -1;
    TDateTime von;
    TDateTime bis;
    int Menge = 0;
    double Summe = 0;
    int STKZ = 0;
    bool Netto = false;
    QString Text;
    bool Abgerechnet = false;
    int vonBuchNr = 0;
    int vonResNr = 0;
    int vonKNDNr = 0;
    const TReserv *vonresRef = nullptr;
    TDateTime Abgerechnetam;
    int Abgerechnetauf = 0;
    bool Storno = false;
    bool Storniert = false;
    TDateTime StorniertAm;
    bool DataStorno = false;
    TDateTime ErstellDat;
    QString ErstellVon;
    int Ref = -1;
    TLeistKontoPosList UnterPosList;
    TLeistKontoPosStored Stored;
    // The row the running save wrote, taken as Stored once it is committed.
    std::optional<tbl::LEISTKONTO::TRow> Geschrieben;

private:
    struct TNoDefaults
    {
    };
    // Without the creation defaults (the clock and the user), for rows that bring their own.
    explicit TLeistKontoPos(TNoDefaults) { }
    bool HasOrigin(int aBuchNr, int aResNr, const TReserv *resref) const;

    bool FMarked = false;
};

// Positions sort by start date, equal dates by text ignoring case.
bool ComparePosByDate(const TLeistKontoPos &a, const TLeistKontoPos &b);
void SortPosList(TLeistKontoPosList &list);
// Takes a position out of a list and hands it over; null when it is not in the list.
std::unique_ptr<TLeistKontoPos> TakePos(TLeistKontoPosList &list, const TLeistKontoPos *pos);
