/*
 * Reworks positions held by the accounts in memory; selections are plain pointers into them.
 * Splitting, grouping, resolving and cancelling find the account from the position through KontoOf
 * and so also work without a current account, while moves, drops and new sub-accounts need AktKto.
 * Apart from Resolve, which decides position by position, the operations test the selection before
 * they change it. THeldDigits stands apart and only supplies the number of parts for a split.
 */
#include "billing/kontoposops.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"

#include <QtCore/qnamespace.h>

void THeldDigits::Press(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        FHeld.insert(key);
}

void THeldDigits::Release(int key)
{
    FHeld.remove(key);
}

int THeldDigits::SplitAnzahl() const
{
    // Works because the Qt key codes for 0 to 9 follow each other. With 5 and 3 held the result is
    // 3; a held 0, 1 or 2 changes nothing.
    for (int n = 3; n <= 9; ++n)
        if (FHeld.contains(Qt::Key_0 + n))
            return n;
    return 2;
}

namespace {

const QString kMsgOtherKonto = QStringLiteral(
    "Es können keine Positionen von unterschiedlichen Konten zusammengefaßt werden. Um dies "
    "dennoch zu tun, verschieben Sie die Positionen im Kontenüberblick zunächst auf das selbe "
    "Konto.");

// A position and its live children may be changed; the first refusal shows its message.
bool MayChangeWithChildren(const TLeistKontoPos *kpos)
{
    if (!TLeistKontoPos::CheckForModification(kpos, true))
        return false;
    for (const auto &u : kpos->UnterPosList)
        if (u->IsLive() && !TLeistKontoPos::CheckForModification(u.get(), true))
            return false;
    return true;
}

// The share of each added part, and what the position itself keeps so that nothing is lost to
// the rounding.
struct TSplitShare
{
    double Rest;
    double Own;
};

// The kept part is the total less the rounded copies, so it can be larger or smaller than they
// are. With rounding to cents, 100.00 in 3 parts is 33.33 for each copy and 33.34 kept; 20.00 is
// 6.67 for each copy and 6.66 kept.
TSplitShare SplitShare(double total, int n)
{
    const double rest = RoundMoney(total / n);
    return {rest, RoundMoney(total - rest * (n - 1))};
}

// A copy of the position with its live children, to be inserted as new rows.
std::unique_ptr<TLeistKontoPos> NewCopy(const TLeistKontoPos &kpos)
{
    auto copy = std::make_unique<TLeistKontoPos>();
    copy->CopyFromPos(kpos, true);
    auto &children = copy->UnterPosList;
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const auto &u) { return !u->IsLive(); }),
                   children.end());
    // The source's number and Stored state, and for children the parent's number, must not carry
    // over to rows that are yet to be inserted.
    auto asNew = [](TLeistKontoPos &p) {
        p.IsNew = true;
        p.Changed = true;
        p.Pos = 0;
        p.Stored = TLeistKontoPosStored();
    };
    asNew(*copy);
    for (auto &u : children) {
        asNew(*u);
        u->OberPos = 0;
    }
    return copy;
}

} // namespace

TLeistKonto *TKontoPosOps::KontoOf(const TLeistKontoPos *kpos) const
{
    return Konten.GetKontoByPosRef(kpos);
}

bool TKontoPosOps::CheckAll(const QList<TLeistKontoPos *> &Sel, const TLeistKonto *Konto) const
{
    for (const TLeistKontoPos *kpos : Sel) {
        if (!TLeistKontoPos::CheckForModification(kpos, true))
            return false;
        if (KontoOf(kpos) != Konto) {
            ShowMsgDlg(kMsgOtherKonto, mtWarning, mbOK, 0);
            return false;
        }
    }
    return true;
}

bool TKontoPosOps::Split(const QList<TLeistKontoPos *> &Sel, int n)
{
    if (Sel.isEmpty() || n < 2)
        return false;
    for (const TLeistKontoPos *kpos : Sel)
        if (!MayChangeWithChildren(kpos))
            return false;

    for (TLeistKontoPos *kpos : Sel) {
        TLeistKonto *kto = KontoOf(kpos);
        if (!kto)
            continue;
        // The copies are made with the rounded share; the position then keeps the rest.
        std::vector<std::pair<TLeistKontoPos *, double>> own;
        // Sets the copies' share for the moment and notes in own what the position gets back once
        // the copies exist. The pointers stay good because copies are added to the account, not to
        // kpos.
        auto share = [&](TLeistKontoPos &p) {
            const TSplitShare s = SplitShare(p.Summe, n);
            p.Summe = s.Rest;
            p.Changed = true;
            own.push_back({&p, s.Own});
        };
        // A parent is split child by child and then summed anew. Children of 10.00 and 5.00 in 3
        // parts give copies with 3.33 and 1.67, while 3.34 and 1.66 stay here.
        if (kpos->HatUnterPos) {
            for (auto &u : kpos->UnterPosList)
                if (u->IsLive())
                    share(*u);
            kpos->SumOberPos();
        } else {
            share(*kpos);
        }
        kpos->Changed = true;
        for (int i = 1; i < n; ++i)
            kto->AddPos(NewCopy(*kpos));
        // Must follow the copying: set any earlier, the kept amount would be copied n - 1 times
        // and the parts could miss the total.
        for (const auto &[p, summe] : own)
            p->Summe = summe;
        if (kpos->HatUnterPos)
            kpos->SumOberPos();
    }
    return true;
}

TLeistKontoPos *TKontoPosOps::Group(const QList<TLeistKontoPos *> &Sel)
{
    if (Sel.isEmpty())
        return nullptr;
    TLeistKonto *kto = KontoOf(Sel.first());
    if (!kto || !CheckAll(Sel, kto))
        return nullptr;
    auto parent = std::make_unique<TLeistKontoPos>();
    parent->IsNew = true;
    parent->Changed = true;
    parent->HatUnterPos = true;
    // A refusal takes nothing out of the account, and the new parent is dropped.
    if (!AddUnterPosToOberPos(kto, Sel, parent.get(), true))
        return nullptr;
    TLeistKontoPos *op = kto->AddPos(std::move(parent));
    // Only unmarked positions may be grouped, so the group is unmarked too, whatever else on
    // the account is marked: an invoice must not take positions nobody chose.
    op->SetMarked(false);
    kto->SortPosList();
    return op;
}

bool TKontoPosOps::Resolve(const QList<TLeistKontoPos *> &Sel)
{
    bool any = false;
    for (TLeistKontoPos *kpos : Sel) {
        // Positions that are no parents are passed over without a message, as the test ends before
        // CheckForModification.
        if (!kpos->HatUnterPos || !TLeistKontoPos::CheckForModification(kpos, true))
            continue;
        TLeistKonto *kto = KontoOf(kpos);
        if (!kto)
            continue;
        kto->ResolveOberPos(kpos);
        any = true;
    }
    return any;
}

TLeistKontoPos *TKontoPosOps::Cancel(const QList<TLeistKontoPos *> &Sel)
{
    // The whole selection is tested before anything is cancelled, so one refusal leaves all of it
    // as it was.
    for (const TLeistKontoPos *kpos : Sel)
        if (!TLeistKontoPos::CheckForStorno(kpos, true))
            return nullptr;
    TLeistKontoPos *last = nullptr;
    for (TLeistKontoPos *kpos : Sel) {
        TLeistKonto *kto = KontoOf(kpos);
        if (!kto)
            continue;
        TLeistKontoPos *st = nullptr;
        kto->DeletePos(kpos, nullptr, st, true);
        last = st;
    }
    return last;
}

bool TKontoPosOps::CanDropOnKonto(const TLeistKonto *Ziel, int SelCount) const
{
    return AktKto && Ziel && SelCount > 0 && Ziel != AktKto;
}

bool TKontoPosOps::MoveToKonto(const QList<TLeistKontoPos *> &Sel, TLeistKonto *Ziel)
{
    if (!CanDropOnKonto(Ziel, Sel.size()))
        return false;
    for (const TLeistKontoPos *kpos : Sel)
        if (KontoOf(kpos) == AktKto && !MayChangeWithChildren(kpos))
            return false;
    bool any = false;
    // The call stands left of the || so that it runs for each position; the other way round, the
    // first success would stop all further moves.
    for (TLeistKontoPos *kpos : Sel)
        any = AktKto->MovePosToKonto(kpos, Ziel) || any;
    return any;
}

bool TKontoPosOps::CanDropOnPos(const TLeistKontoPos *Ziel,
                                const QList<TLeistKontoPos *> &Sel) const
{
    // Only a row that already is a parent takes children, and it may not be in the selection, or
    // it would be put under itself.
    return AktKto && Ziel && Ziel->HatUnterPos && !Sel.isEmpty() && !Sel.contains(Ziel);
}

bool TKontoPosOps::AddToOberPos(const QList<TLeistKontoPos *> &Sel, TLeistKontoPos *Ziel)
{
    if (!CanDropOnPos(Ziel, Sel) || !TLeistKontoPos::CheckForModification(Ziel, true))
        return false;
    // CheckAll compares with the target's account, so a position from another account is refused
    // with a message.
    TLeistKonto *kto = KontoOf(Ziel);
    if (!kto || !CheckAll(Sel, kto))
        return false;
    return AddUnterPosToOberPos(kto, Sel, Ziel, true);
}

TLeistKonto *TKontoPosOps::AddUnterKonto()
{
    if (!AktKto)
        return nullptr;
    // Counts upward from the current number, so gaps below it stay unused: from 1, with 2 and 3
    // taken, the new one is 4.
    int nr = AktKto->UKtoNr + 1;
    while (Konten.KontoExists(AktKto->BuchNr, AktKto->ResNr, AktKto->KNDNr, nr, AktKto->resRef))
        ++nr;
    return Konten.GetKonto(AktKto->BuchNr, AktKto->ResNr, AktKto->KNDNr, nr, AktKto->resRef);
}
