/*
 * Manages the positions of one account: finding, totalling, moving, cancelling, grouping and
 * splitting them, and writing them. Changes are first noted as flags on the objects; IsNew,
 * Changed and Deleted later decide between insert, update and delete. A save runs in a fixed
 * order: lock the booking, FollowTransaction, count, draw numbers, WritePositions, Flush. The
 * record FollowTransaction creates is filled by WritePositions and then either restores the
 * objects after a rollback or settles them after a commit. Positions are owned by exactly one
 * list, so regrouping always takes a position out of one list before another receives it.
 */
#include "booking/accounts/leistkonto.h"

#include "booking/accounts/leistkontowriter.h"
#include "booking/buchungspeicher.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/LEISTKONTO.h"

#include <algorithm>

namespace L = tbl::LEISTKONTO;

// With positions present their marks decide and one marked position is enough; the account's own
// flag counts only while the list is empty.
bool TLeistKonto::Marked() const
{
    if (PosList.empty())
        return FMarked;
    return std::any_of(PosList.begin(), PosList.end(), [](const auto &p) { return p->Marked(); });
}

void TLeistKonto::SetMarked(bool value)
{
    for (const auto &p : PosList)
        p->SetMarked(value);
    // Set as well although the positions carry the mark, so that the account keeps its state
    // should its list become empty.
    FMarked = value;
}

// True only for a mixture of marked and unmarked positions. An empty account is never partially
// marked, even with its own flag set.
bool TLeistKonto::MarkedPartial() const
{
    return Marked()
        && std::any_of(PosList.begin(), PosList.end(), [](const auto &p) { return !p->Marked(); });
}

// Appends without sorting; callers that need the order call SortPosList afterwards. The returned
// address survives sorting and growth because the list moves only the owning pointers.
TLeistKontoPos *TLeistKonto::AddPos(std::unique_ptr<TLeistKontoPos> pos)
{
    PosList.push_back(std::move(pos));
    return PosList.back().get();
}

// Nr counts from 0 over the positions that pass the filter, the same filter as in GetPosCount.
// With an open, an invoiced and another open position, Nr 1 without invoiced ones gives the third
// entry.
TLeistKontoPos *TLeistKonto::GetLstPosByNr(int Nr, bool inclAbgerechnet) const
{
    int n = 0;
    for (const auto &p : PosList) {
        if (!p->IsLive() || (!inclAbgerechnet && p->Abgerechnet))
            continue;
        if (n == Nr)
            return p.get();
        ++n;
    }
    return nullptr;
}

int TLeistKonto::GetPosCount(bool inclAbgerechnet) const
{
    return int(std::count_if(PosList.begin(), PosList.end(), [&](const auto &p) {
        return p->IsLive() && (inclAbgerechnet || !p->Abgerechnet);
    }));
}

bool TLeistKonto::IsKontoEmpty() const
{
    return std::none_of(PosList.begin(), PosList.end(), [](const auto &p) { return p->IsLive(); });
}

// Adds up top-level amounts only. A group counts through its own Summe, which SumOberPos has to
// keep current when its children change.
double TLeistKonto::GetSaldo(bool OnlyOpen, bool OnlyMarked) const
{
    TMoneySum saldo;
    for (const auto &p : PosList) {
        if (!p->IsLive() || (OnlyOpen && p->Abgerechnet) || (OnlyMarked && !p->Marked()))
            continue;
        saldo += p->Summe;
    }
    return saldo.Value();
}

namespace {
TLeistKontoPos *FindForAddition(const TLeistKontoPosList &list, bool parent, TLeistKtoPosArt LstArt,
                                int lstNr, int STKZ, bool Netto)
{
    // The parent flag separates groups from single positions, so a single service is never offered
    // as a group or the reverse. Tax code and net flag must match as well; the first hit in list
    // order wins, and null means none fits.
    for (const auto &p : list) {
        if (p->IsLive() && p->HatUnterPos == parent && p->LSTArt == LstArt && p->LSTNr == lstNr
            && p->STKZ == STKZ && p->Netto == Netto)
            return p.get();
    }
    return nullptr;
}
} // namespace

TLeistKontoPos *TLeistKonto::GetOberPosforAddition(TLeistKtoPosArt LstArt, int lstNr, int STKZ,
                                                   bool Netto) const
{
    return FindForAddition(PosList, true, LstArt, lstNr, STKZ, Netto);
}

TLeistKontoPos *TLeistKonto::GetPosforAddition(TLeistKtoPosArt LstArt, int lstNr, int STKZ,
                                               bool Netto) const
{
    return FindForAddition(PosList, false, LstArt, lstNr, STKZ, Netto);
}

// All refusals come before the first change, so false leaves both accounts as they were. It is
// false without a target, with this account as the target, and for a position not at the top level
// here, children included.
bool TLeistKonto::MovePosToKonto(TLeistKontoPos *kpos, TLeistKonto *ToKonto)
{
    if (!ToKonto || ToKonto == this)
        return false;
    if (std::none_of(PosList.begin(), PosList.end(),
                     [&](const auto &p) { return p.get() == kpos; }))
        return false;
    if (!TLeistKontoPos::CheckForModification(kpos, true))
        return false;
    // An invoiced or cancelled child keeps its account: its row never changes, so its group
    // cannot move without it.
    for (const auto &u : kpos->UnterPosList)
        if (u->IsLive() && (u->Abgerechnet || u->Storniert || u->Storno)
            && !TLeistKontoPos::CheckForModification(u.get(), true))
            return false;
    // Ownership passes to the other account. From then on only a save of ToKonto writes the
    // position, as this list no longer holds it.
    TLeistKontoPos *moved = ToKonto->AddPos(TakePos(PosList, kpos));
    moved->Changed = true;
    // The children's rows carry the account as well, so each has to be written again even though
    // only its parent was moved.
    for (const auto &u : moved->UnterPosList)
        u->Changed = true;
    ToKonto->SortPosList();
    return true;
}

namespace {
// A counter-position of kpos dated today, with amount and quantity negated.
std::unique_ptr<TLeistKontoPos> NewCounterPos(const TLeistKontoPos &kpos, const TDateTime &today)
{
    auto st = std::make_unique<TLeistKontoPos>();
    st->IsNew = true;
    st->Changed = true;
    st->HatUnterPos = kpos.HatUnterPos;
    st->LSTArt = kpos.LSTArt;
    st->LSTNr = kpos.LSTNr;
    st->ObjTyp = kpos.ObjTyp;
    st->ZObjNr = kpos.ZObjNr;
    st->STKZ = kpos.STKZ;
    st->Netto = kpos.Netto;
    st->vonBuchNr = kpos.vonBuchNr;
    st->vonResNr = kpos.vonResNr;
    st->vonKNDNr = kpos.vonKNDNr;
    // A reservation without a number is known by its object only; SetvonResNrByRef can then fill
    // in the number on the counter-position too.
    st->vonresRef = kpos.vonresRef;
    // A counter-position counts as what it cancels, package lodging included.
    st->Ref = kpos.Ref;
    st->von = today;
    st->bis = today;
    // The quantity turns with the amount: 2 for 50.00 becomes -2 for -50.00, and both together
    // come to zero.
    st->Menge = -kpos.Menge;
    st->Summe = -kpos.Summe;
    st->Text = QStringLiteral("Storno ") + kpos.Text;
    // Storno marks the counter-position, whereas Storniert marks the position it cancels.
    st->Storno = true;
    return st;
}
} // namespace

// An open position is only flagged as deleted and the next save removes its row. An invoiced one
// stays, is flagged as cancelled and gets a counter-position, returned in stkpos; stkpos is null
// in the first case. opos is the parent when kpos is a child, otherwise null.
bool TLeistKonto::DeletePos(TLeistKontoPos *kpos, TLeistKontoPos *opos, TLeistKontoPos *&stkpos,
                            bool showMsg)
{
    stkpos = nullptr;
    const TDateTime today = TDateTime::Today();
    if (!kpos->Abgerechnet) {
        if (kpos->HatUnterPos) {
            auto &children = kpos->UnterPosList;
            // New children have no row to delete and are destroyed at once; pointers to them are
            // invalid after this call.
            children.erase(std::remove_if(children.begin(), children.end(),
                                          [](const auto &u) { return u->IsNew; }),
                           children.end());
            for (const auto &u : children) {
                u->Deleted = true;
                u->SetMarked(false);
            }
        }
        // The child leaves its group before it is flagged, so the group's amount no longer
        // includes it and the save finds it at the top level. kpos stays valid, since only its
        // owner changes.
        if (opos)
            ResolveUnterPos(opos, kpos);
        kpos->Deleted = true;
        kpos->SetMarked(false);
        return true;
    }

    if (showMsg)
        ShowMsgDlg(QStringLiteral("Die Position ") + kpos->Text
                       + QStringLiteral(" ist bereits abgerechnet. ")
                       + QStringLiteral("Es wurde eine Gegenbuchung (Storno) durchgeführt."),
                   mtInformation, mbOK, 0);
    // Built before the group is summed again, while kpos still holds the amounts to be negated.
    std::unique_ptr<TLeistKontoPos> st = NewCounterPos(*kpos, today);
    kpos->Storniert = true;
    kpos->StorniertAm = today;
    kpos->Changed = true;
    // An invoiced child stays in its invoiced group: its row never changes but for its
    // cancellation. Its counter-position stands at the top level.
    if (kpos->HatUnterPos) {
        auto &children = kpos->UnterPosList;
        // The order of the cases matters. Children that are invoiced or began before today get a
        // counter-position of their own; of the rest, new ones vanish and stored ones are flagged
        // for deletion. If today is the 10th, an open child from the 9th is countered and a stored
        // open one from the 10th is deleted.
        for (auto it = children.begin(); it != children.end();) {
            TLeistKontoPos &u = **it;
            if (u.IsNew && u.Abgerechnet) {
                it = children.erase(it);
                continue;
            }
            if (u.Abgerechnet || u.von < today) {
                std::unique_ptr<TLeistKontoPos> su = NewCounterPos(u, today);
                // A child cannot be a group itself, so its counter-position is not one either.
                su->HatUnterPos = false;
                st->UnterPosList.push_back(std::move(su));
                u.Storniert = true;
                u.StorniertAm = TDateTime::Now();
                u.Changed = true;
                ++it;
                continue;
            }
            if (u.IsNew) {
                it = children.erase(it);
                continue;
            }
            u.Deleted = true;
            ++it;
        }
        // Both groups have other or changed children after the loop, so their sums are taken again
        // only now.
        kpos->SumOberPos();
        st->SumOberPos();
        st->SortUnterPos();
    }
    if (opos)
        opos->SumOberPos();
    stkpos = AddPos(std::move(st));
    // Sorting moves owning pointers only, so stkpos still points at the counter-position.
    SortPosList();
    return true;
}

void TLeistKonto::ResolveOberPos(TLeistKontoPos *OberPos)
{
    // Each call removes the front child, so the loop ends with an empty group. An iterator over
    // the list would not survive the removal.
    while (!OberPos->UnterPosList.empty())
        ResolveUnterPos(OberPos, OberPos->UnterPosList.front().get());
    // Flagged only after the children have left: WritePositions deletes the stored children still
    // found under a deleted parent.
    OberPos->Deleted = true;
}

void TLeistKonto::ResolveUnterPos(TLeistKontoPos *OberPos, TLeistKontoPos *UnterPos)
{
    std::unique_ptr<TLeistKontoPos> child = TakePos(OberPos->UnterPosList, UnterPos);
    // Not a child of this parent: nothing has changed yet and nothing will.
    if (!child)
        return;
    // An OberPos of 0 means top level. Changed makes the save write the row without its former
    // parent.
    child->OberPos = 0;
    child->Changed = true;
    AddPos(std::move(child));
    OberPos->SumOberPos();
    SortPosList();
}

// Splits each open group running over Datum: children starting up to Datum go to a new parent,
// later ones stay. For a group from the 1st to the 10th and Datum the 4th, a child from the 4th
// moves and one from the 5th stays. A group ending on Datum is left whole.
void TLeistKonto::ResolveTil(const TDateTime &Datum)
{
    // Collected beforehand because the loop below adds to PosList, which would invalidate an
    // iterator over it.
    std::vector<TLeistKontoPos *> parents;
    for (const auto &p : PosList)
        if (p->IsLive() && p->IsOpen() && p->HatUnterPos && p->von <= Datum && Datum < p->bis)
            parents.push_back(p.get());
    for (TLeistKontoPos *p : parents) {
        QList<TLeistKontoPos *> moving;
        for (const auto &u : p->UnterPosList)
            if (u->IsLive() && u->IsOpen() && u->von <= Datum)
                moving.append(u.get());
        if (moving.isEmpty())
            continue;
        auto np = std::make_unique<TLeistKontoPos>();
        np->CopyFromPos(*p, false);
        np->IsNew = true;
        np->Changed = true;
        // The copy must not pass for the stored original: without number and stored row it is
        // inserted as a position of its own.
        np->Pos = 0;
        np->Stored = TLeistKontoPosStored();
        TLeistKontoPos *newParent = AddPos(std::move(np));
        // The children come up to the account first; the new parent then takes them.
        for (TLeistKontoPos *u : moving) {
            u->OberPos = 0;
            u->Changed = true;
            // AddUnterPosToOberPos takes its entries from the account's top level only, so
            // children still under the old parent would not be found there.
            AddPos(TakePos(p->UnterPosList, u));
        }
        const TGroupTaxRule rule
            = IsArrPosArt(p->LSTArt) ? TGroupTaxRule::PackageMayMix : TGroupTaxRule::SameTaxCode;
        // When the grouping is refused, the empty new parent is taken out and destroyed, and the
        // children stay as single positions at the top level.
        if (!AddUnterPosToOberPos(this, moving, newParent, true, rule))
            TakePos(PosList, newParent);
        p->SumOberPos();
    }
    SortPosList();
}

void TLeistKonto::SetResNrByRef(const TReserv *aResRef, int aResNr)
{
    // Without the null test an empty reference would match every account that has no reservation
    // object.
    if (aResRef && aResRef == resRef)
        ResNr = aResNr;
}

void TLeistKonto::SetvonResNrByRef(const TReserv *aResRef, int avonResNr)
{
    if (!aResRef)
        return;
    for (const auto &p : PosList) {
        if (p->vonresRef == aResRef)
            p->vonResNr = avonResNr;
        for (const auto &u : p->UnterPosList)
            if (u->vonresRef == aResRef)
                u->vonResNr = avonResNr;
    }
}

// Counts what WritePositions will number: a new parent with two new children gives 3. Under a
// deleted parent nothing counts, not even a new child, because nothing there is inserted.
int TLeistKonto::CountNewPos() const
{
    int n = 0;
    for (const auto &p : PosList) {
        if (p->IsNew && !p->Deleted)
            ++n;
        if (p->Deleted)
            continue;
        for (const auto &u : p->UnterPosList)
            if (u->IsNew && !u->Deleted)
                ++n;
    }
    return n;
}

// The record of one save, shared by its commit and rollback handlers. It holds bare pointers, so
// the positions must not be destroyed between the write and the end of the transaction.
struct TLeistKonto::TSaved
{
    // A position the save inserted, updated or put under another parent, as it was before.
    struct TVorher
    {
        TLeistKontoPos *Pos;
        int Nr;
        int OberPos;
        bool Changed;
    };
    std::vector<TVorher> Written;
    // The top-level positions whose children the save added, deleted, took out or put in.
    std::vector<TLeistKontoPos *> Parents;
    // A deleted top-level position to take out of the list.
    bool Deleted = false;
};

// FollowTransaction must have run, as it creates the record used here, and NewPosCounter must
// stand on the first number drawn. The objects keep IsNew and Changed until the commit settles
// them.
void TLeistKonto::WritePositions(TLeistKontoWriter &writer)
{
    TSaved &saved = *m_saved;
    const auto vorher = [&saved](TLeistKontoPos &p) {
        saved.Written.push_back({&p, p.Pos, p.OberPos, p.Changed});
    };
    for (const auto &pp : PosList) {
        TLeistKontoPos &p = *pp;
        if (p.Deleted) {
            saved.Deleted = true;
            // Stored children go with their parent, also with a parent never stored (one that
            // took stored positions when it was split off).
            for (const auto &u : p.UnterPosList)
                if (!u->IsNew)
                    writer.Delete(*u);
            if (!p.IsNew)
                writer.Delete(p);
            continue;
        }
        if (p.IsNew) {
            // Noted before the number is assigned, since a rollback has to bring back the old one.
            vorher(p);
            // The parent takes its number before its children are visited, because they store it
            // as OberPos. From 500 on, a new parent gets 500 and its two new children 501 and 502.
            p.Pos = NewPosCounter++;
            p.Geschrieben = writer.Insert(*this, p);
        } else if (p.Changed) {
            vorher(p);
            writer.Update(*this, p);
        }
        // The children it had when read or last stored that it still has: any other child,
        // or fewer of them, and its stored children are renewed once the save is committed.
        // A child put under it is a changed one (the stored row of the others is not read: a
        // save of one position of many walks the others' flags alone).
        bool kinder = false;
        size_t kept = 0;
        for (const auto &up : p.UnterPosList) {
            TLeistKontoPos &u = *up;
            if (u.IsNew || u.Deleted || (u.Changed && u.Stored.Row.LK_OBERPOS != p.Pos))
                kinder = true;
            else
                ++kept;
            bool noted = false;
            // Children of a new parent get its new number.
            if (u.OberPos != p.Pos) {
                // Noted while OberPos and Changed still have their old values; the flag noted
                // keeps the position from being recorded a second time below.
                vorher(u);
                noted = true;
                u.OberPos = p.Pos;
                u.Changed = true;
                // The row now changes its parent too, so it no longer counts as a mere invoicing.
                u.OnlyInvoiced = false;
            }
            if (u.Deleted) {
                // A child that was never stored has no row; it only disappears from the list after
                // the commit.
                if (!u.IsNew)
                    writer.Delete(u);
                continue;
            }
            if (!u.IsNew && !u.Changed)
                continue;
            if (!noted)
                vorher(u);
            if (u.IsNew) {
                u.Pos = NewPosCounter++;
                u.Geschrieben = writer.Insert(*this, u);
            } else {
                writer.Update(*this, u);
            }
        }
        // The count catches a child that was taken out, which leaves no trace among those
        // remaining. With 11, 12 and 13 stored and 12 gone, kept is 2 against 3 and the parent is
        // renewed.
        if (kinder || (p.Stored.Kinder && kept != p.Stored.Kinder->size()))
            saved.Parents.push_back(&p);
    }
}

namespace {
// The live children of a top-level position, ascending: what the next save compares.
void SettleKinder(TLeistKontoPos &p)
{
    std::vector<int> kinder;
    kinder.reserve(p.UnterPosList.size());
    for (const auto &u : p.UnterPosList)
        if (!u->Deleted)
            kinder.push_back(u->Pos);
    std::sort(kinder.begin(), kinder.end());
    p.Stored.Kinder = std::move(kinder);
}

// What the committed save stored is what the next one compares: the row it wrote, and the
// children a top-level position holds now.
void Settle(TLeistKontoPos &p)
{
    p.IsNew = false;
    p.Changed = false;
    p.OnlyInvoiced = false;
    // The written row is adopted only if the write left one; otherwise the stored row stays as it
    // is.
    if (p.Geschrieben) {
        p.Stored.Row = std::move(*p.Geschrieben);
        p.Geschrieben.reset();
    }
    // Child numbers are kept for top-level positions only. A position that has become a child
    // drops the ones it had.
    if (p.OberPos != 0)
        p.Stored.Kinder.reset();
    else
        SettleKinder(p);
}

bool IsDeleted(const std::unique_ptr<TLeistKontoPos> &p)
{
    return p->Deleted;
}
} // namespace

void TLeistKonto::FollowTransaction()
{
    // Each save gets a fresh record, which both handlers keep alive even after m_saved has moved
    // on to the next one.
    auto saved = std::make_shared<TSaved>();
    m_saved = saved;
    TTransaction::AfterRollback([saved] {
        // Backwards, so that the oldest entry of a position would be applied last. IsNew needs no
        // restoring, as only Settle clears it, and a failed insert is tried again with a newly
        // drawn number.
        for (auto b = saved->Written.rbegin(); b != saved->Written.rend(); ++b) {
            b->Pos->Pos = b->Nr;
            b->Pos->OberPos = b->OberPos;
            b->Pos->Changed = b->Changed;
            b->Pos->Geschrieben.reset();
        }
    });
    // The handler uses the account itself, which must therefore still exist when the transaction
    // commits.
    TTransaction::AfterCommit([this, saved] { SettleAfterSave(*saved); });
}

// Only what the save wrote: a position it did not write keeps the row it read, and a parent
// whose children it left as they were keeps the children it read.
void TLeistKonto::SettleAfterSave(TSaved &saved)
{
    // Runs before anything is erased: Written may point to deleted children, which the next loop
    // destroys.
    for (const TSaved::TVorher &b : saved.Written)
        if (!b.Pos->Deleted)
            Settle(*b.Pos);
    for (TLeistKontoPos *p : saved.Parents) {
        SettleKinder(*p);
        auto &children = p->UnterPosList;
        children.erase(std::remove_if(children.begin(), children.end(), IsDeleted), children.end());
    }
    // Last, because removing a top-level position also destroys the children it owns.
    if (saved.Deleted)
        PosList.erase(std::remove_if(PosList.begin(), PosList.end(), IsDeleted), PosList.end());
}

// Returns the first of count consecutive numbers: for count 3 and a result of 40 the caller may
// use 40 to 42. A negative value means that no counter exists, and the exception then ends the
// save before a row is written.
int DrawPosNumbers(int count, TNumberBlocks *ahead)
{
    // Position numbers may have gaps: no save waits for another's end to draw them.
    const int first = DDBasic->GetAutoIncValue(L::TABLE, L::LK_POS, count,
                                               TNumberDraw::MayHaveGaps, ahead);
    if (first < 0)
        throw EGastrionError(QStringLiteral("Für LEISTKONTO.LK_POS ist kein Zähler eingerichtet."));
    return first;
}

void LockKontenBuchungen(const std::vector<const TLeistKonto *> &Konten)
{
    QList<int> bookings;
    for (const TLeistKonto *k : Konten)
        bookings << k->BuchNr;
    // LockBuchungen returns the bookings that no longer exist. Only accounts with new positions
    // are refused here; updates and deletions alone pass this check.
    for (int gone : TBuchungSpeicher::LockBuchungen(bookings))
        for (const TLeistKonto *k : Konten)
            if (k->BuchNr == gone && k->CountNewPos() > 0)
                TBuchungSpeicher::RefuseGeloescht(
                    gone, QStringLiteral("Die Leistungen wurden nicht gebucht."));
}

// The sequence of SaveKonten for a single account, with a block of its own. A position moved here
// from another account is written by this save, while other changes of that account wait for its
// own.
bool TLeistKonto::SaveKonto()
{
    return RunSave(QStringLiteral("Fehler beim Speichern der Leistungspositionen: "), [&] {
        LockKontenBuchungen({this});
        FollowTransaction();
        NewPosCounted = CountNewPos();
        if (NewPosCounted > 0)
            NewPosCounter = DrawPosNumbers(NewPosCounted);
        TLeistKontoWriter writer;
        WritePositions(writer);
        writer.Flush();
        return true;
    });
}

// Moves top-level positions of the account under OberPos. Every refusal comes before the first
// change, so false leaves positions and group untouched. An empty list is refused without a
// message.
bool AddUnterPosToOberPos(TLeistKonto *Konto, const QList<TLeistKontoPos *> &List,
                          TLeistKontoPos *OberPos, bool showMsg, TGroupTaxRule taxRule)
{
    if (List.isEmpty())
        return false;
    const bool firstChildren = OberPos->UnterPosList.empty();
    // A group that already has children imposes its own tax code and net flag; an empty one takes
    // them from the entries.
    int stkz = OberPos->STKZ;
    bool netto = OberPos->Netto;
    if (firstChildren) {
        // A package's group keeps the code of its lodging, whatever part is dated first.
        const TLeistKontoPos *source = List.first();
        if (taxRule == TGroupTaxRule::PackageMayMix) {
            for (const TLeistKontoPos *e : List)
                if (e->LSTArt == LKA_LOGISOBJNR || e->LSTArt == LKA_LOGISOBJTYP) {
                    source = e;
                    break;
                }
        }
        stkz = source->STKZ;
        netto = source->Netto;
    }
    const bool mixMayHold = taxRule == TGroupTaxRule::PackageMayMix;
    auto refuse = [&](const QString &text) {
        if (showMsg)
            ShowMsgDlg(text, mtInformation, mbOK, 0);
        return false;
    };
    auto any = [&](auto pred) { return std::any_of(List.begin(), List.end(), pred); };
    // Groups are one level deep: the save and the searches visit children but never children of
    // children.
    if (any([](const TLeistKontoPos *e) { return e->HatUnterPos; }))
        return refuse(QStringLiteral(
            "Oberpositionen können nicht zu weiteren Oberpositionen zusammengefaßt werden."));
    // A group with code 1 refuses an entry with code 2 under SameTaxCode and accepts it under
    // PackageMayMix. The net flag below has to match under either rule.
    if (!mixMayHold && any([&](const TLeistKontoPos *e) { return e->STKZ != stkz; }))
        return refuse(QStringLiteral("Leistungspositionen mit unterschiedlichen Steuersätzen "
                                     "können nicht zusammengefaßt werden."));
    if (any([&](const TLeistKontoPos *e) { return e->Netto != netto; }))
        return refuse(QStringLiteral("Leistungspositionen mit Brutto und Nettopreisen können "
                                     "nicht zusammengefaßt werden."));

    if (firstChildren) {
        OberPos->STKZ = stkz;
        OberPos->Netto = netto;
        if (OberPos->Text.isEmpty())
            OberPos->Text = List.first()->Text;
        // The account is asked while the entries are still in its list, so their marks count in
        // the answer.
        OberPos->SetMarked(Konto->Marked());
    }
    OberPos->HatUnterPos = true;
    for (TLeistKontoPos *e : List) {
        // The entry must stand at the top level of Konto. One that does not stops a debug build
        // and is passed over otherwise.
        std::unique_ptr<TLeistKontoPos> entry = TakePos(Konto->PosList, e);
        Q_ASSERT(entry);
        if (!entry)
            continue;
        entry->SetMarked(OberPos->Marked());
        // Still 0 under a parent not yet stored; WritePositions puts in the real number once the
        // parent has one.
        entry->OberPos = OberPos->Pos;
        entry->Changed = true;
        OberPos->UnterPosList.push_back(std::move(entry));
    }
    // Sum and order are renewed once, after the last entry has joined the group.
    OberPos->SumOberPos();
    OberPos->SortUnterPos();
    Konto->SortPosList();
    return true;
}
