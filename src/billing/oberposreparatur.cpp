#include "billing/oberposreparatur.h"

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkontopos.h"
#include "booking/buchungspeicher.h"
#include "db/rows/LEISTKONTO.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"

#include <map>
#include <vector>

namespace LK = tbl::LEISTKONTO;

namespace {

const QString kOrphans
    = QStringLiteral("select %1 from %2 C where C.%3 <> 1 and C.%4 > 0 and C.%5 = 0 and not "
                     "exists (select 1 from %2 P where P.%6 = C.%4) order by C.%4, C.%6")
          .arg(LK::SelectList(u"C"), LK::TABLE, LK::LK_DATASTORNO, LK::LK_OBERPOS,
               LK::LK_ABGERECHNET, LK::LK_POS);

TDateTime Earliest(const TDateTime &a, const TDateTime &b)
{
    return b < a ? b : a;
}

int Smallest(int a, const TNullable<int> &b)
{
    return b.IsNull() ? a : std::min(a, int(b));
}

// The parent of the children (in number order): the first child's account, kind, text and
// codes; the sums, the whole period and the earliest moments of all of them. Children of
// different kinds or services make a mixed parent, as a parent summed in memory is.
LK::TRow ParentOf(const std::vector<LK::TRow> &children)
{
    const LK::TRow &first = children.front();
    LK::TRow p = first;
    p.LK_POS = first.LK_OBERPOS;
    p.LK_OBERPOS = 0;
    p.LK_HATUNTERPOS = 1;
    p.LK_ABGERECHNETAUF = 0;
    p.LK_REF = -1;
    int menge = 0;
    TMoneySum summe;
    bool mixed = false;
    for (const LK::TRow &c : children) {
        p.LK_VON = Earliest(p.LK_VON, c.LK_VON);
        p.LK_BIS = c.LK_BIS > p.LK_BIS ? c.LK_BIS : p.LK_BIS;
        p.LK_ABGERECHNETAM = Earliest(p.LK_ABGERECHNETAM, c.LK_ABGERECHNETAM);
        p.LK_STORNIERTAM = Earliest(p.LK_STORNIERTAM, c.LK_STORNIERTAM);
        p.LK_ERSTELLDAT = Earliest(p.LK_ERSTELLDAT, c.LK_ERSTELLDAT);
        p.LK_VONBUCHNR = Smallest(p.LK_VONBUCHNR, c.LK_VONBUCHNR);
        p.LK_VONRESNR = Smallest(p.LK_VONRESNR, c.LK_VONRESNR);
        p.LK_VONKNDNR = Smallest(p.LK_VONKNDNR, c.LK_VONKNDNR);
        menge += c.LK_MENGE;
        summe += c.LK_SUMME;
        mixed = mixed || int(c.LK_LSTART) != int(first.LK_LSTART)
            || int(c.LK_LSTNR) != int(first.LK_LSTNR);
    }
    p.LK_MENGE = menge;
    p.LK_SUMME = summe.Value();
    if (mixed) {
        p.LK_LSTART = int(LKA_MIXED);
        p.LK_LSTNR = 0;
        p.LK_MENGE = 1;
    }
    return p;
}

// The open, live children without a parent, by the parent's number.
std::map<int, std::vector<LK::TRow>> Orphans()
{
    std::map<int, std::vector<LK::TRow>> groups;
    auto q = DDBasic->NewQuery(kOrphans);
    q->Open();
    for (; !q->Eof(); q->Next()) {
        LK::TRow row;
        LK::Read(*q, row);
        groups[row.LK_OBERPOS].push_back(row);
    }
    q->Close();
    return groups;
}
} // namespace

int RepairMissingOberPos()
{
    int written = 0;
    // Work for others: a window of this workstation that records its change does not take it in.
    const TKontoMitschnitt::TFremd fremd;
    const bool ok = RunSave(QStringLiteral("Fehler beim Reparieren der Leistungskonten.\n\n"), [&] {
        written = 0;
        QList<int> bookings;
        for (const auto &[nr, children] : Orphans())
            for (const LK::TRow &c : children)
                bookings << c.LK_BUCHNR;
        if (bookings.isEmpty())
            return true;
        // Every booking it writes into, ascending, before its rows, as every writer of a
        // booking's positions does; then the orphans as they stand under the locks. One of a
        // booking found only now is left for the next repair. A booking without its row
        // (gone) has no other writer left to wait for.
        TBuchungSpeicher::LockBuchungen(bookings);
        auto ins = DDBasic->NewQuery(LK::InsertSql());
        for (const auto &[nr, children] : Orphans()) {
            const int buchNr = children.front().LK_BUCHNR;
            if (!bookings.contains(buchNr))
                continue;
            LK::Bind(*ins, ParentOf(children));
            ins->ExecSQL();
            ++written;
        }
        return true;
    });
    return ok ? written : -1;
}
