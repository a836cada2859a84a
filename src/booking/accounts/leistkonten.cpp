/*
 * Keeps the set of a booking's accounts in memory and carries it from the LEISTKONTO rows and
 * back. A load reads its rows completely, parents before children, then builds accounts on demand
 * through GetKonto, hangs children under their parents and notes each parent's child numbers for
 * the next save. Searching, totalling, marking and invoicing work on the loaded objects alone and
 * reach the database only with SaveKonten. A save locks the bookings first, then registers each
 * account for commit and rollback, draws one block of numbers and lets the accounts write one
 * after another through a shared writer.
 */
#include "booking/accounts/leistkonten.h"

#include "booking/accounts/leistkontowriter.h"
#include "booking/accounts/positionsabweisung.h"
#include "booking/buchungspeicher.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"

#include "db/tables/LEISTKONTO.h"

#include <QHash>

#include <algorithm>
#include <span>
#include <vector>

namespace L = tbl::LEISTKONTO;

namespace {
// Parents (LK_OBERPOS 0) come first, so every child finds its parent already read.
const QString kLoad = QStringLiteral("select %1 from %2 WHERE (%3 <> 1) and (%4 = :PBUCHNR) "
                                     "order by %5, %6")
                          .arg(L::SelectList(), L::TABLE, L::LK_DATASTORNO, L::LK_BUCHNR,
                               L::LK_OBERPOS, L::LK_POS);
} // namespace

// A linear search whose first hit wins; null when there is none. A reservation number other than 0
// decides alone. With number 0 the object is compared by address, and without an object any
// account with ResNr 0 matches the rest of the key.
TLeistKonto *TLeistKonten::FindKonto(int BuchNr, int ResNr, int KNDNr, int UKtoNr,
                                     const TReserv *resRef) const
{
    if (ResNr != 0)
        resRef = nullptr;
    for (const auto &k : KontoList) {
        if (k->BuchNr != BuchNr || k->KNDNr != KNDNr || k->UKtoNr != UKtoNr)
            continue;
        if (resRef ? k->resRef == resRef : k->ResNr == ResNr)
            return k.get();
    }
    return nullptr;
}

TLeistKonto *TLeistKonten::GetKonto(int BuchNr, int ResNr, int KNDNr, int UKtoNr,
                                    const TReserv *resRef)
{
    if (TLeistKonto *k = FindKonto(BuchNr, ResNr, KNDNr, UKtoNr, resRef))
        return k;
    auto k = std::make_unique<TLeistKonto>();
    k->BuchNr = BuchNr;
    k->ResNr = ResNr;
    k->KNDNr = KNDNr;
    k->UKtoNr = UKtoNr;
    // Stored by the same rule FindKonto searches by: the object counts only while the reservation
    // has no number.
    k->resRef = ResNr != 0 ? nullptr : resRef;
    KontoList.push_back(std::move(k));
    // The list holds owning pointers, so the account's address stays valid when later accounts
    // make the list grow.
    return KontoList.back().get();
}

bool TLeistKonten::KontoExists(int BuchNr, int ResNr, int KNDNr, int UKtoNr,
                               const TReserv *resRef) const
{
    return FindKonto(BuchNr, ResNr, KNDNr, UKtoNr, resRef) != nullptr;
}

// The key is compared as in FindKonto, but without the sub-account. A result of 0 can mean no
// account at all or one whose highest sub-account is 0; KontoExists tells the two apart.
int TLeistKonten::GetMaxUKto(int BuchNr, int ResNr, int KNDNr, const TReserv *resRef) const
{
    if (ResNr != 0)
        resRef = nullptr;
    int maxUKto = 0;
    for (const auto &k : KontoList) {
        if (k->BuchNr != BuchNr || k->KNDNr != KNDNr)
            continue;
        if (resRef ? k->resRef != resRef : k->ResNr != ResNr)
            continue;
        maxUKto = std::max(maxUKto, k->UKtoNr);
    }
    return maxUKto;
}

// Only the accounts carry the new number. No position is flagged as changed here, so this call
// alone makes a later save write no existing row.
void TLeistKonten::SetNewBuchNr(int BuchNr)
{
    for (const auto &k : KontoList)
        k->BuchNr = BuchNr;
}

double TLeistKonten::GetGesamtSaldo(bool OnlyOpen, bool OnlyMarked) const
{
    TMoneySum saldo;
    for (const auto &k : KontoList)
        saldo += k->GetSaldo(OnlyOpen, OnlyMarked);
    return saldo.Value();
}

// Changes the objects only; Changed makes the next save write them. The invoice number must
// therefore be known before that save runs.
void TLeistKonten::SetMarkedToAbgerechnet(int RNr, const TDateTime &RDat)
{
    auto invoice = [&](TLeistKontoPos &p) {
        p.Abgerechnet = true;
        p.Abgerechnetam = RDat;
        p.Abgerechnetauf = RNr;
        p.Changed = true;
    };
    for (const auto &k : KontoList)
        for (const auto &p : k->PosList) {
            // The skip covers the children too: a marked child under an unmarked parent is not
            // invoiced.
            if (!p->IsLive() || !p->Marked())
                continue;
            invoice(*p);
            for (const auto &u : p->UnterPosList)
                if (u->IsLive() && u->Marked())
                    invoice(*u);
        }
}

// On a miss both the result and kto are null, whatever kto held before the call.
TLeistKontoPos *TLeistKonten::GetLstPosByPosNr(int PosNr, TLeistKonto *&kto) const
{
    for (const auto &k : KontoList)
        for (const auto &p : k->PosList)
            if (p->Pos == PosNr) {
                kto = k.get();
                return p.get();
            }
    kto = nullptr;
    return nullptr;
}

// Compares addresses, not numbers, so it also finds new positions that have no number yet. A child
// yields the account of its parent.
TLeistKonto *TLeistKonten::GetKontoByPosRef(const TLeistKontoPos *kpos) const
{
    for (const auto &k : KontoList)
        for (const auto &p : k->PosList) {
            if (p.get() == kpos)
                return k.get();
            for (const auto &u : p->UnterPosList)
                if (u.get() == kpos)
                    return k.get();
        }
    return nullptr;
}

bool TLeistKonten::IsPosAfterDate(const TDateTime &date) const
{
    for (const auto &k : KontoList)
        for (const auto &p : k->PosList)
            if ((p->IsLive() && p->IsOpen() && p->bis > date) || p->von > date)
                return true;
    return false;
}

void TLeistKonten::ResolveAllTil(const TDateTime &Datum)
{
    for (const auto &k : KontoList)
        k->ResolveTil(Datum);
}

void TLeistKonten::MarkAll(bool Mark)
{
    for (const auto &k : KontoList)
        k->SetMarked(Mark);
}

// Earlier marks are dropped first, so the outcome depends on Datum alone. A position ending
// exactly on Datum is marked.
void TLeistKonten::MarkAllTil(const TDateTime &Datum)
{
    MarkAll(false);
    for (const auto &k : KontoList)
        for (const auto &p : k->PosList)
            if (p->bis <= Datum)
                p->SetMarked(true);
}

namespace {

// A position read, with the account and booking it belongs to.
struct TGelesenePos
{
    std::unique_ptr<TLeistKontoPos> Pos;
    int BuchNr = 0;
    int ResNr = 0;
    int KNDNr = 0;
    int UKtoNr = 0;
};

// Builds the accounts of one booking from its positions (parents before their children); false
// after the message when a child's parent is missing.
bool KontenAusPositionen(TLeistKonten &konten, int PBuchNr, std::span<TGelesenePos> gelesen)
{
    // Parents by number, per account: a child joins the parent of its own account only.
    QHash<QPair<TLeistKonto *, int>, TLeistKontoPos *> parents;
    // The account of the previous row, kept to spare the search in GetKonto. The booking number
    // needs no comparison because the caller passes the rows of one booking only.
    TLeistKonto *k = nullptr;
    for (TGelesenePos &g : gelesen) {
        // Rows of one account mostly follow each other.
        if (!k || k->ResNr != g.ResNr || k->KNDNr != g.KNDNr || k->UKtoNr != g.UKtoNr)
            k = konten.GetKonto(PBuchNr, g.ResNr, g.KNDNr, g.UKtoNr, nullptr);
        std::unique_ptr<TLeistKontoPos> pos = std::move(g.Pos);
        if (pos->OberPos == 0) {
            // The address is noted before ownership moves to the account; the move leaves the
            // object where it is. The key includes the account, so a child whose row names another
            // account than its parent's counts as having no parent.
            parents.insert({k, pos->Pos}, pos.get());
            k->AddPos(std::move(pos));
            continue;
        }
        TLeistKontoPos *parent = parents.value({k, pos->OberPos});
        if (!parent) {
            // The accounts built so far stay in konten; after false the caller holds an incomplete
            // set.
            ShowMsgDlg(QStringLiteral("Fehler in Leistungskonto. Satz ") + QString::number(pos->Pos),
                       mtError, mbOK, 0);
            return false;
        }
        parent->UnterPosList.push_back(std::move(pos));
    }
    // Only now are the groups complete, so sorting and noting the children wait until the last row
    // is placed.
    for (const auto &konto : konten.KontoList) {
        konto->SortPosList();
        for (const auto &p : konto->PosList) {
            p->SortUnterPos();
            // The children as read: the position is written only while it still has these.
            std::vector<int> kinder;
            for (const auto &u : p->UnterPosList)
                kinder.push_back(u->Pos);
            // Ascending by number, whatever order the display sort chose; SettleKinder leaves the
            // same form after a save.
            std::sort(kinder.begin(), kinder.end());
            p->Stored.Kinder = std::move(kinder);
        }
    }
    return true;
}

// Reads the positions of the statement whole, so that no read stays open behind a message.
// Each row becomes its position at once: no copy of every row is held on the way.
std::vector<TGelesenePos> GelesenePositionen(TQuery &q, const QHash<QString, QVariant> &bindings)
{
    // Closes the query on every way out, also when opening or reading throws. A kept query is used
    // again by the next load and must not stay open.
    struct TCloseRead
    {
        TQuery &q;
        ~TCloseRead() { q.Close(); }
    } closeRead {q};
    q.SetParams(bindings);
    std::vector<TGelesenePos> gelesen;
    // One row buffer serves all records; FromRow turns it into a position before the next Read
    // overwrites it.
    L::TRow row;
    for (q.Open(); !q.Eof(); q.Next()) {
        L::Read(q, row);
        gelesen.push_back({TLeistKontoPos::FromRow(row), row.LK_BUCHNR, row.LK_RESNR,
                           row.LK_KNDNR, row.LK_UKTONR});
    }
    return gelesen;
}

} // namespace

// The second and third arguments are ignored: the whole booking is loaded in any case. The old
// accounts are gone before the read starts, so pointers into them end here, and after false the
// set is empty or incomplete. A database error gives no message from here.
bool TLeistKonten::LoadKonten(int PBuchNr, int, int)
{
    ClearKonten();
    try {
        // Kept on the connection: every booking opened and every posting run loads its
        // accounts.
        std::vector<TGelesenePos> gelesen = GelesenePositionen(
            DDBasic->KeptQuery(kLoad), {{QStringLiteral("PBUCHNR"), PBuchNr}});
        return KontenAusPositionen(*this, PBuchNr, gelesen);
    } catch (const std::exception &) {
        return false;
    }
}

bool TLeistKonten::LoadKontenMany(const QString &Numbers, const QHash<QString, QVariant> &Bindings,
                                  const std::function<TLeistKonten &(int BuchNr)> &Konten)
{
    try {
        TQuery q(DDBasic->Connection(),
                 QStringLiteral("select %1 from %2 where %3 <> 1 and %4 in (%5) order by %4, %6, %7")
                     .arg(L::SelectList(), L::TABLE, L::LK_DATASTORNO, L::LK_BUCHNR, Numbers,
                          L::LK_OBERPOS, L::LK_POS));
        std::vector<TGelesenePos> gelesen = GelesenePositionen(q, Bindings);
        // The rows are ordered by booking number first, so each booking is one unbroken run. With
        // rows of bookings 7, 7, 9 the first pass takes first 0 and end 2, the second first 2 and
        // end 3.
        for (size_t first = 0; first < gelesen.size();) {
            const int buchNr = gelesen[first].BuchNr;
            size_t end = first;
            while (end < gelesen.size() && gelesen[end].BuchNr == buchNr)
                ++end;
            TLeistKonten &konten = Konten(buchNr);
            konten.ClearKonten();
            // A missing parent ends the whole load. Bookings handled before it keep their new
            // accounts, later ones are not touched.
            if (!KontenAusPositionen(
                    konten, buchNr, std::span<TGelesenePos>(gelesen).subspan(first, end - first)))
                return false;
            first = end;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TLeistKonten::SaveKonten(TNumberBlocks *ahead)
{
    // Where the window or posting that saves says nothing of its own.
    const TPositionsAbweisung worte(
        QStringLiteral("Die Leistungen wurden nicht gespeichert."),
        QStringLiteral("Bitte laden Sie die Leistungen der Buchung neu."),
        QStringLiteral("Bitte laden Sie die Leistungen der Buchung neu und erfassen Sie Ihre "
                       "Änderung erneut."));
    return RunSave(QStringLiteral("Fehler beim Speichern der Leistungspositionen: "), [&] {
        // The bookings' rows first: a posting never meets a deletion, an invoice or an undo of
        // the same booking half-way.
        std::vector<const TLeistKonto *> konten;
        for (const auto &k : KontoList)
            konten.push_back(k.get());
        LockKontenBuchungen(konten);
        // Registered before any position is written, so a failure in the middle still finds what
        // to restore.
        for (const auto &k : KontoList)
            k->FollowTransaction();
        // One block of numbers for every new position of the booking.
        int count = 0;
        // CountNewPos must count exactly the positions WritePositions will number, or accounts
        // would run into each other's numbers or past the block.
        for (const auto &k : KontoList) {
            k->NewPosCounted = k->CountNewPos();
            count += k->NewPosCounted;
        }
        int next = 0;
        if (count > 0)
            next = DrawPosNumbers(count, ahead);
        TLeistKontoWriter writer;
        // The accounts share the block in list order. With 2 and 3 new positions and a block
        // starting at 100, the first account uses 100 and 101, the second 102 to 104.
        for (const auto &k : KontoList) {
            k->NewPosCounter = next;
            k->WritePositions(writer);
            next = k->NewPosCounter;
        }
        // Must come before the save ends, so that whatever the writer still holds belongs to the
        // same transaction.
        writer.Flush();
        return true;
    });
}
