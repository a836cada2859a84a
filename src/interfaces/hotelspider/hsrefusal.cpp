#include "interfaces/hotelspider/hsrefusal.h"

#include "db/tables/HSREFUSAL.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

namespace {

namespace RF = tbl::HSREFUSAL;

} // namespace

QSet<QString> LoadHSHeldIds()
{
    const auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 >= :HOLD")
                                         .arg(RF::HSRF_UNIQUEID, RF::TABLE, RF::HSRF_COUNT));
    q->SetParam(QStringLiteral("HOLD"), HSRefusalsToHold);
    QSet<QString> ids;
    for (q->Open(); !q->Eof(); q->Next())
        ids.insert(q->AsString(RF::HSRF_UNIQUEID));
    q->Close();
    return ids;
}

int RecordHSRefusal(const QString &UniqueID, const QString &Reason, const TDateTime &When)
{
    if (UniqueID.isEmpty())
        return 0;
    TTransaction trans;
    const auto up = DDBasic->NewCommand(
        QStringLiteral("update %1 set %2 = %2 + 1, %3 = :REASON, %4 = :WHEN where %5 = :UID")
            .arg(RF::TABLE, RF::HSRF_COUNT, RF::HSRF_REASON, RF::HSRF_LASTDATE, RF::HSRF_UNIQUEID));
    up->SetParam(QStringLiteral("REASON"), Reason);
    up->SetParam(QStringLiteral("WHEN"), RowValue(When));
    up->SetParam(QStringLiteral("UID"), UniqueID);
    if (up->ExecSQL() == 0) {
        const auto ins = DDBasic->NewCommand(
            QStringLiteral("insert into %1 (%2, %3, %4, %5) values (:UID, 1, :REASON, :WHEN)")
                .arg(RF::TABLE, RF::HSRF_UNIQUEID, RF::HSRF_COUNT, RF::HSRF_REASON, RF::HSRF_LASTDATE));
        ins->SetParam(QStringLiteral("UID"), UniqueID);
        ins->SetParam(QStringLiteral("REASON"), Reason);
        ins->SetParam(QStringLiteral("WHEN"), RowValue(When));
        ins->ExecSQL();
    }
    const auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :UID")
                                         .arg(RF::HSRF_COUNT, RF::TABLE, RF::HSRF_UNIQUEID));
    q->SetParam(QStringLiteral("UID"), UniqueID);
    q->Open();
    const int count = q->Eof() ? 0 : q->AsInteger(RF::HSRF_COUNT);
    q->Close();
    trans.Commit();
    return count;
}

QString RefuseHSReservation(const QString &UniqueID, const QString &Line)
{
    int count = 0;
    try {
        count = RecordHSRefusal(UniqueID, Line, TDateTime::Now());
    } catch (const std::exception &e) {
        qWarning("Refusal not counted: %s", e.what());
    }
    if (count < HSRefusalsToHold)
        return Line;
    return Line + QStringLiteral(" Sie wurde %1-mal in Folge abgelehnt und wird zurückgestellt, bis sie unter "
                                 "\"Online-Buchungen\" freigegeben wird.")
                      .arg(count);
}

void ClearHSRefusal(const QString &UniqueID)
{
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("delete from %1 where %2 = :UID").arg(RF::TABLE, RF::HSRF_UNIQUEID));
    q.SetParam(QStringLiteral("UID"), UniqueID);
    q.ExecSQL();
}

QList<THSHeldRow> LoadHSHeld()
{
    const auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2, %3, %4 from %5 where %2 >= :HOLD order by %4 desc, %1")
            .arg(RF::HSRF_UNIQUEID, RF::HSRF_COUNT, RF::HSRF_REASON, RF::HSRF_LASTDATE, RF::TABLE));
    q->SetParam(QStringLiteral("HOLD"), HSRefusalsToHold);
    QList<THSHeldRow> rows;
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(RF::HSRF_UNIQUEID), q->AsInteger(RF::HSRF_COUNT),
                     q->AsString(RF::HSRF_REASON), q->AsDateTime(RF::HSRF_LASTDATE)});
    q->Close();
    return rows;
}

void ReleaseHSHeld(const QString &UniqueID)
{
    // Released: it starts again with no refusal counted.
    ClearHSRefusal(UniqueID);
}
