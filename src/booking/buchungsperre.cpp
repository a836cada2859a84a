// The booking rows as the first lock of every save that deletes, invoices, pays or posts on a
// booking (the table of each save's locks is in docs/architecture.md).

#include "booking/buchungspeicher.h"

#include "db/tables/BUCH.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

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

// The numbers of nrs whose row is there, locked on PostgreSQL; on SQLite read under the save's
// write lock.
QSet<int> LockRows(const QList<int> &nrs)
{
    const bool server = DbKindOf(DDBasic->Connection()) == TDbKind::Postgres;
    QSet<int> found;
    if (nrs.size() == 1 || !server) {
        static const QString one
            = QStringLiteral("select %1 from %2 where %1 = :NR").arg(B::BUCH_NR, B::TABLE);
        static const QString oneLocked = one + QStringLiteral(" for update");
        TQuery &q = DDBasic->KeptQuery(server ? oneLocked : one);
        for (int nr : nrs) {
            q.SetParam(QStringLiteral("NR"), nr);
            q.Open();
            if (!q.Eof())
                found.insert(nr);
            q.Close();
        }
        return found;
    }
    // One statement whatever the count; the rows are locked in the order they are sorted.
    static const QString many
        = QStringLiteral("select %1 from %2 where %1 in (select cast(N.V as integer) from "
                         "json_array_elements_text(cast(:NRS as json)) N(V)) order by %1 for "
                         "update")
              .arg(B::BUCH_NR, B::TABLE);
    QJsonArray list;
    for (int nr : nrs)
        list.append(nr);
    TQuery &q = DDBasic->KeptQuery(many);
    q.SetParam(QStringLiteral("NRS"),
               QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    for (q.Open(); !q.Eof(); q.Next())
        found.insert(q.AsInteger(B::BUCH_NR));
    q.Close();
    return found;
}

} // namespace

QList<int> TBuchungSpeicher::LockBuchungen(const QList<int> &nrs)
{
    QList<int> wanted;
    for (int nr : nrs)
        if (nr > 0 && !held.Nrs.contains(nr) && !wanted.contains(nr))
            wanted << nr;
    if (wanted.isEmpty())
        return {};
    std::sort(wanted.begin(), wanted.end());
    const QSet<int> found = LockRows(wanted);
    QList<int> gone;
    for (int nr : std::as_const(wanted)) {
        if (found.contains(nr))
            Hold(nr);
        else
            gone << nr;
    }
    return gone;
}

void TBuchungSpeicher::RefuseGeloescht(int nr, const QString &Nachsatz)
{
    ShowMsgDlg(GeloeschtText(nr, Nachsatz), mtWarning, mbOK);
    throw ESilentAbort();
}

QString TBuchungSpeicher::GeloeschtText(int nr, const QString &Nachsatz)
{
    return QStringLiteral("Die Buchung Nr. %1 wurde inzwischen gelöscht. ").arg(nr) + Nachsatz;
}

bool TBuchungSpeicher::Geloescht(int nr)
{
    static const QString sql
        = QStringLiteral("select count(*) from %1 where %2 = :NR").arg(B::TABLE, B::BUCH_NR);
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral("NR"), nr);
    q.Open();
    const bool gone = q.Eof() || q.Field(0).toInt() == 0;
    q.Close();
    return gone;
}

void TBuchungSpeicher::HoldsBuchung(int nr)
{
    if (nr > 0)
        Hold(nr);
}
