// The booking rows as the first lock of every save that deletes, invoices, pays or posts on a
// booking (the table of each save's locks is in docs/architecture.md).

#include "booking/buchungspeicher.h"

#include "booking/accounts/kontomitschnitt.h"

#include "db/tables/BUCH.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace {
namespace B = tbl::BUCH;

// The bookings the calling thread's open transaction holds; forgotten when it ends, with the
// locks.
struct THeldBuchungen
{
    QSet<int> Nrs;
    bool Armed = false;
};
thread_local THeldBuchungen held;

// Outside a transaction the first callback runs at once and nothing stays held.
void Hold(int nr)
{
    held.Nrs.insert(nr);
    if (held.Armed)
        return;
    held.Armed = true;
    const auto forget = [] {
        held.Nrs.clear();
        held.Armed = false;
    };
    TTransaction::AfterRollback(forget);
    TTransaction::AfterCommit(forget);
}

void LockRows(const QList<int> &nrs)
{
    if (nrs.size() == 1) {
        static const QString one = QStringLiteral("select %1 from %2 where %1 = :NR for update")
                                       .arg(B::BUCH_NR, B::TABLE);
        TQuery &q = DDBasic->KeptQuery(one);
        q.SetParam(QStringLiteral("NR"), nrs.first());
        q.Open();
        q.Close();
        return;
    }
    // One statement whatever the count; the rows are locked in the order they are sorted.
    static const QString many
        = QStringLiteral("select count(*) from (select %1 from %2 where %1 in (select cast(N.V "
                         "as integer) from json_array_elements_text(cast(:NRS as json)) N(V)) "
                         "order by %1 for update) L")
              .arg(B::BUCH_NR, B::TABLE);
    QJsonArray list;
    for (int nr : nrs)
        list.append(nr);
    TQuery &q = DDBasic->KeptQuery(many);
    q.SetParam(QStringLiteral("NRS"),
               QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    q.Open();
    q.Close();
}

} // namespace

void TBuchungSpeicher::LockBuchungen(const QList<int> &nrs)
{
    // SQLite: the save's write lock serialises the saves already.
    if (DbKindOf(DDBasic->Connection()) != TDbKind::Postgres) {
        TKontoMitschnitt::Gesperrt(nrs);
        return;
    }
    QList<int> wanted;
    for (int nr : nrs)
        if (nr > 0 && !held.Nrs.contains(nr) && !wanted.contains(nr))
            wanted << nr;
    if (wanted.isEmpty())
        return;
    std::sort(wanted.begin(), wanted.end());
    LockRows(wanted);
    for (int nr : std::as_const(wanted))
        Hold(nr);
    TKontoMitschnitt::Gesperrt(wanted);
}

void TBuchungSpeicher::HoldsBuchung(int nr)
{
    TKontoMitschnitt::Gesperrt({nr});
    if (nr > 0 && DbKindOf(DDBasic->Connection()) == TDbKind::Postgres)
        Hold(nr);
}
