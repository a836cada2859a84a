/*
 * Checks a planned room block against the stored blocks and counts the reservations it would
 * touch. CheckBlock tests the input first and queries for overlaps last, returning the text of the
 * first rule broken. Reservations are no part of that verdict: CountReservierungen is a separate
 * question for the caller to ask.
 */
#include "masterdata/outoforder.h"

#include "db/tables/OUTOFORDER.h"
#include "db/tables/RES.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

namespace X = tbl::OUTOFORDER;

namespace OutOfOrder {

TDateTime Moment(const TDateTime &day, const TDateTime &timeOfDay)
{
    // The remainder drops the date part of timeOfDay, and dateOnly drops the clock part of day, so
    // a day value carrying 14:00 combined with 08:30 gives 08:30 on that day.
    const qint64 time = timeOfDay.msecs() % TDateTime::MSecsPerDay;
    return TDateTime::fromMSecs(day.dateOnly().msecs() + time);
}

int FindUeberschneidung(int ObjNr, const TDateTime &Von, const TDateTime &Bis, int ownNr)
{
    // Two spans meet when each begins no later than the other ends. Excluding ownNr keeps a stored
    // block from colliding with itself when it is changed; of several hits the earliest begin
    // wins.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 where %3 = :OBJNR and %4 <= :BIS and %5 >= :VON "
                       "and %1 <> :OWN order by %4")
            .arg(X::OOO_Nr, X::TABLE, X::ObjNr, X::Von, X::Bis));
    q->SetParam(QStringLiteral("OBJNR"), ObjNr);
    q->SetParam(QStringLiteral("VON"), QVariant::fromValue(Von));
    q->SetParam(QStringLiteral("BIS"), QVariant::fromValue(Bis));
    q->SetParam(QStringLiteral("OWN"), ownNr);
    q->Open();
    return q->Eof() ? 0 : q->Field(0).toInt();
}

int CountReservierungen(int ObjNr, const TDateTime &Von, const TDateTime &Bis)
{
    namespace R = tbl::RES;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select count(*) from %1 where %2 <> 1 and %3 = :OBJNR and %4 <= :BIS "
                       "and %5 >= :VON")
            .arg(R::TABLE, R::RES_DATASTORNO, R::RES_OBJ, R::RES_VON, R::RES_BIS));
    q->SetParam(QStringLiteral("OBJNR"), ObjNr);
    q->SetParam(QStringLiteral("VON"), QVariant::fromValue(Von));
    q->SetParam(QStringLiteral("BIS"), QVariant::fromValue(Bis));
    q->Open();
    return q->Field(0).toInt();
}

QString CheckBlock(int ObjNr, const TDateTime &Von, const TDateTime &Bis, int ownNr)
{
    if (ObjNr < 1)
        return KeinObjektText;
    if (Von.isZero() || Bis.isZero())
        return KeineZeitText;
    // Equal moments are refused too, so a block has to last longer than zero.
    if (!(Von < Bis))
        return EndeVorAnfangText;
    if (FindUeberschneidung(ObjNr, Von, Bis, ownNr) != 0)
        return UeberschneidungText;
    return QString();
}

} // namespace OutOfOrder
