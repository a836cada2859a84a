/*
 * Holds the behaviour of a single account position and of the lists that own positions. A position
 * is filled from a database row or copied from another one, and its stored row is kept beside the
 * working fields. Parents derive amount, quantity, period and kind from their live children
 * through SumOberPos, which has to be called again after the children change. Deleted positions
 * stay in their list with a flag, so counting, indexing and summing skip them. The check functions
 * tell a caller beforehand whether a position may be changed or cancelled; the setters here do not
 * call them.
 */
#include "booking/accounts/leistkontopos.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"
#include "foundation/users/useradmin.h"

#include "db/tables/LEISTKONTO.h"

#include <algorithm>
#include <cmath>

namespace L = tbl::LEISTKONTO;

bool IsLogisPosArt(TLeistKtoPosArt LstArt)
{
    return LstArt == LKA_LOGISOBJNR || LstArt == LKA_LOGISOBJTYP || LstArt == LKA_ARRLOGIS
        || LstArt == LKA_ARRLOGISPAUSCHAL;
}

// Overlaps with IsLogisPosArt: the two package kinds with lodging satisfy both tests, so neither
// result excludes the other.
bool IsArrPosArt(TLeistKtoPosArt LstArt)
{
    return LstArt == LKA_ARRLOGIS || LstArt == LKA_ARRLEIST || LstArt == LKA_ARRLOGISPAUSCHAL
        || LstArt == LKA_ARRLEISTPAUSCHAL;
}

namespace {
// Narrower than IsLogisPosArt: packages are left out, so that SumOberPos can add up nights without
// counting a package's own price position.
bool IsRoomLodging(TLeistKtoPosArt a)
{
    return a == LKA_LOGISOBJNR || a == LKA_LOGISOBJTYP;
}

// Positions of one service sum their quantities; bed and spa tax count like services, so that
// a group of them stays of their kind.
bool IsCountedService(TLeistKtoPosArt a)
{
    return a == LKA_LEISTUNG || a == LKA_BETTENSTEUER || a == LKA_KURTAXE;
}
} // namespace

// Without a logged-in user the creator stays empty. IsNew stays false here, so whoever creates a
// position to be inserted sets it.
TLeistKontoPos::TLeistKontoPos()
    : ErstellDat(TDateTime::Now())
    , ErstellVon(UserAdmin && UserAdmin->CurrentUser ? UserAdmin->CurrentUser->UserID : QString())
{
}

void TLeistKontoPos::SetMarked(bool value)
{
    FMarked = value;
    for (const auto &u : UnterPosList)
        u->SetMarked(value);
}

void TLeistKontoPos::ClearUposList()
{
    UnterPosList.clear();
}

// The children are freed before anything is read, so KPos must be neither this position nor one of
// its children. The copy keeps the number and the stored row of its source.
void TLeistKontoPos::CopyFromPos(const TLeistKontoPos &KPos, bool inclUpos)
{
    ClearUposList();
    FMarked = KPos.FMarked;
    IsNew = KPos.IsNew;
    Deleted = KPos.Deleted;
    Changed = KPos.Changed;
    Pos = KPos.Pos;
    OberPos = KPos.OberPos;
    HatUnterPos = KPos.HatUnterPos;
    LSTArt = KPos.LSTArt;
    LSTNr = KPos.LSTNr;
    ObjTyp = KPos.ObjTyp;
    ZObjNr = KPos.ZObjNr;
    von = KPos.von;
    bis = KPos.bis;
    Menge = KPos.Menge;
    Summe = KPos.Summe;
    STKZ = KPos.STKZ;
    Netto = KPos.Netto;
    Text = KPos.Text;
    Abgerechnet = KPos.Abgerechnet;
    vonBuchNr = KPos.vonBuchNr;
    vonResNr = KPos.vonResNr;
    vonKNDNr = KPos.vonKNDNr;
    vonresRef = KPos.vonresRef;
    Abgerechnetam = KPos.Abgerechnetam;
    Abgerechnetauf = KPos.Abgerechnetauf;
    Storno = KPos.Storno;
    Storniert = KPos.Storniert;
    StorniertAm = KPos.StorniertAm;
    DataStorno = KPos.DataStorno;
    ErstellDat = KPos.ErstellDat;
    ErstellVon = KPos.ErstellVon;
    Ref = KPos.Ref;
    Stored = KPos.Stored;
    Geschrieben = KPos.Geschrieben;
    if (!inclUpos)
        return;
    for (const auto &u : KPos.UnterPosList) {
        auto c = std::make_unique<TLeistKontoPos>();
        // One level is enough, because a child has no children of its own.
        c->CopyFromPos(*u, false);
        UnterPosList.push_back(std::move(c));
    }
}

std::unique_ptr<TLeistKontoPos> TLeistKontoPos::FromRow(const L::TRow &row)
{
    // Uses plain new because the constructor without creation defaults is private and
    // std::make_unique could not reach it.
    std::unique_ptr<TLeistKontoPos> p(new TLeistKontoPos(TNoDefaults()));
    p->SetValues(row);
    return p;
}

// Leaves IsNew, Changed, Deleted, the mark, vonresRef and the children as they were; a row carries
// none of them.
void TLeistKontoPos::SetValues(const L::TRow &r)
{
    Pos = r.LK_POS;
    OberPos = r.LK_OBERPOS;
    LSTArt = TLeistKtoPosArt(int(r.LK_LSTART));
    LSTNr = r.LK_LSTNR;
    ObjTyp = r.LK_OBJTYP;
    ZObjNr = r.LK_OBJNR;
    von = r.LK_VON;
    bis = r.LK_BIS;
    Menge = r.LK_MENGE;
    Summe = r.LK_SUMME;
    STKZ = r.LK_STKZ;
    Text = r.LK_TEXT;
    vonBuchNr = r.LK_VONBUCHNR;
    vonResNr = r.LK_VONRESNR;
    vonKNDNr = r.LK_VONKNDNR;
    Abgerechnetam = r.LK_ABGERECHNETAM;
    Abgerechnetauf = r.LK_ABGERECHNETAUF;
    StorniertAm = r.LK_STORNIERTAM;
    ErstellDat = r.LK_ERSTELLDAT;
    ErstellVon = r.LK_ERSTELLVON;
    Ref = r.LK_REF;
    Stored.Row = r;
    // Flags written by older programs may hold other values than 1; they read as the domain
    // always read them.
    HatUnterPos = r.LK_HATUNTERPOS != 0;
    // The comparisons differ on purpose of the stored data: a 2 reads as false here, but as true
    // for LK_STORNO.
    Netto = r.LK_NETTO == 1;
    Abgerechnet = r.LK_ABGERECHNET == 1;
    Storno = r.LK_STORNO != 0;
    Storniert = r.LK_STORNIERT != 0;
    DataStorno = r.LK_DATASTORNO == 1;
}

// Nr counts live children, not list slots: with a live, a deleted and a live child, Nr 1 gives the
// third entry. A negative or too large Nr gives null.
TLeistKontoPos *TLeistKontoPos::GetLstUnterPosByNr(int Nr) const
{
    int n = 0;
    for (const auto &u : UnterPosList) {
        if (!u->IsLive())
            continue;
        if (n == Nr)
            return u.get();
        ++n;
    }
    return nullptr;
}

int TLeistKontoPos::GetUnterPosCount() const
{
    return int(std::count_if(UnterPosList.begin(), UnterPosList.end(),
                             [](const auto &u) { return u->IsLive(); }));
}

// Without live children, amount and quantity become 0 and the period empty, while the kind stays.
// LSTArt is not reset at the start: a parent already mixed stays mixed unless the caller first
// sets LKA_UNKNOWN.
void TLeistKontoPos::SumOberPos()
{
    TMoneySum summe;
    Menge = 0;
    von = TDateTime();
    bis = TDateTime();
    for (const auto &up : UnterPosList) {
        const TLeistKontoPos &u = *up;
        if (!u.IsLive())
            continue;
        summe += u.Summe;
        // The parent's period runs from the earliest to the latest date of its children.
        if (u.von > bis)
            bis = u.von;
        // Both ends of the period come from the children's von; an empty von means no child has
        // been seen yet.
        if (von.isZero() || von > u.von)
            von = u.von;
        // The first live child gives an undetermined parent its kind. Room lodging of 2 followed
        // by category lodging of 1 gives 3; a plain service after that turns the parent into
        // LKA_MIXED with quantity 1.
        if (LSTArt == LKA_UNKNOWN) {
            LSTArt = u.LSTArt;
            LSTNr = u.LSTNr;
            Menge = u.Menge;
        } else if (LSTArt == LKA_MIXED) {
            Menge = 1;
        } else if ((LSTArt == LKA_ARRLOGIS || LSTArt == LKA_ARRLOGISPAUSCHAL)
                   && u.IsLogisPos(u.vonBuchNr, u.vonResNr, u.vonresRef) && u.Ref == LSTNr) {
            // A package counts its nights; its services and own price leave the count.
            if (IsRoomLodging(u.LSTArt))
                Menge += u.Menge;
        } else if ((IsRoomLodging(LSTArt) && IsRoomLodging(u.LSTArt))
                   || (IsCountedService(LSTArt) && u.LSTArt == LSTArt && LSTNr == u.LSTNr)
                   || ((LSTArt == LKA_ARRLEIST || LSTArt == LKA_ARRLEISTPAUSCHAL)
                       && u.LSTArt == LKA_LEISTUNG)) {
            Menge += u.Menge;
        } else {
            // From here on every further child takes the LKA_MIXED branch, so the quantity stays 1
            // while the amount keeps adding up.
            LSTArt = LKA_MIXED;
            LSTNr = 0;
            Menge = 1;
        }
    }
    Summe = summe.Value();
    Changed = true;
}

void TLeistKontoPos::SortUnterPos()
{
    SortPosList(UnterPosList);
}

namespace {
bool Refuse(const TLeistKontoPos *kpos, const char *reason, bool showMsg)
{
    if (showMsg)
        ShowMsgDlg(QStringLiteral("Die Position ") + kpos->Text + QLatin1String(reason)
                       + QStringLiteral("kann nicht verändert werden."),
                   mtInformation, mbOK, 0);
    return false;
}

// The first matching reason decides the message. Only the position itself is examined, not its
// children.
bool CheckPos(const TLeistKontoPos *kpos, bool showMsg, bool invoicedRefuses)
{
    if (kpos->Marked())
        return Refuse(kpos, " ist markiert und ", showMsg);
    if (kpos->Storniert)
        return Refuse(kpos, " ist bereits storniert und ", showMsg);
    if (kpos->Storno)
        return Refuse(kpos, " ist eine Stornoposition und ", showMsg);
    if (invoicedRefuses && kpos->Abgerechnet)
        return Refuse(kpos, " ist bereits abgerechnet und ", showMsg);
    return true;
}
} // namespace

bool TLeistKontoPos::CheckForModification(const TLeistKontoPos *kpos, bool showMsg)
{
    return CheckPos(kpos, showMsg, true);
}

bool TLeistKontoPos::CheckForStorno(const TLeistKontoPos *kpos, bool showMsg)
{
    return CheckPos(kpos, showMsg, false);
}

// A reservation number of 0 means the origin is known by pointer alone, and aResNr is then
// ignored. With a number set, the pointer is ignored instead.
bool TLeistKontoPos::HasOrigin(int aBuchNr, int aResNr, const TReserv *resref) const
{
    if (vonBuchNr != aBuchNr)
        return false;
    return vonResNr != 0 ? vonResNr == aResNr : vonresRef == resref;
}

bool TLeistKontoPos::IsLogisPos(int aBuchNr, int aResNr, const TReserv *resref) const
{
    return HasOrigin(aBuchNr, aResNr, resref)
        && (IsLogisPosArt(LSTArt) || (LSTArt == LKA_LEISTUNG && Ref != -1));
}

// A service with a Ref other than -1 passes here and in IsLogisPos alike, so callers cannot use
// the two to tell such services apart.
bool TLeistKontoPos::IsArrLeistPos(int aBuchNr, int aResNr, const TReserv *resref) const
{
    return HasOrigin(aBuchNr, aResNr, resref)
        && (LSTArt == LKA_ARRLEIST || LSTArt == LKA_ARRLEISTPAUSCHAL
            || (LSTArt == LKA_LEISTUNG && Ref != -1));
}

// Clearing resets date and number whatever RDat and RNr hold. The mark follows the invoice state,
// so a position just invoiced is refused by both checks until it is unmarked. Deleted children
// refuse for themselves and their result is ignored.
bool TLeistKontoPos::SetAbgerechnet(bool Abgerech, int RNr, const TDateTime &RDat)
{
    if (Deleted)
        return false;
    Abgerechnet = Abgerech;
    Abgerechnetam = Abgerech ? RDat : TDateTime();
    Abgerechnetauf = Abgerech ? RNr : 0;
    FMarked = Abgerech;
    Changed = true;
    for (const auto &u : UnterPosList)
        u->SetAbgerechnet(Abgerech, RNr, RDat);
    return true;
}

bool ComparePosByDate(const TLeistKontoPos &a, const TLeistKontoPos &b)
{
    if (a.von != b.von)
        return a.von < b.von;
    return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
}

void SortPosList(TLeistKontoPosList &list)
{
    const auto byDate = [](const auto &a, const auto &b) { return ComparePosByDate(*a, *b); };
    // A list read in order or grown by a later position is mostly in order already: one pass
    // tells, where the stable sort would compare and move every position again.
    if (std::is_sorted(list.begin(), list.end(), byDate))
        return;
    // Stable, so positions with equal date and text keep their order. The objects themselves do
    // not move, and raw pointers to them stay valid.
    std::stable_sort(list.begin(), list.end(), byDate);
}

std::unique_ptr<TLeistKontoPos> TakePos(TLeistKontoPosList &list, const TLeistKontoPos *pos)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const auto &p) { return p.get() == pos; });
    if (it == list.end())
        return nullptr;
    std::unique_ptr<TLeistKontoPos> taken = std::move(*it);
    // The slot is null after the move and must go at once, since the other list functions
    // dereference every entry.
    list.erase(it);
    return taken;
}
