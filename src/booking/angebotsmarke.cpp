/*
 * Lists, describes and clears firm reservations whose status is still the offer. Listing and
 * update share the condition from FestUndAngebot, so a dry run counts by the same rule that the
 * update applies.
 */
#include "booking/angebotsmarke.h"

#include "booking/buchung.h"
#include "foundation/db/query.h"

#include "db/tables/RES.h"

namespace {
namespace AR = tbl::RES;

// The enum values go into the SQL as plain integers, so they must match the numbers stored in the
// table.
QString FestUndAngebot()
{
    return QStringLiteral("%1 = %2 and %3 = %4")
        .arg(AR::RES_TYP)
        .arg(int(rtFest))
        .arg(AR::RES_STATUS)
        .arg(int(resOffer));
}
} // namespace

QList<TFestesAngebot> FesteAngebote(const QSqlDatabase &cn)
{
    TQuery q(cn, QStringLiteral("select %1, %2 from %3 where %4 order by %1, %2")
                     .arg(AR::RES_BUCHNR, AR::RES_NR, AR::TABLE, FestUndAngebot()));
    QList<TFestesAngebot> list;
    for (q.Open(); !q.Eof(); q.Next())
        list.append({q.AsInteger(AR::RES_BUCHNR), q.AsInteger(AR::RES_NR)});
    return list;
}

QStringList FesteAngeboteEinzelheiten(const QSqlDatabase &cn)
{
    QStringList lines;
    for (const TFestesAngebot &a : FesteAngebote(cn))
        lines << QStringLiteral("Feste Reservierung mit Angebotskennzeichen: Buchung %1, "
                                "Reservierung %2")
                     .arg(a.BuchNr)
                     .arg(a.ResNr);
    return lines;
}

int FesteAngeboteBereinigen(const QSqlDatabase &cn, TKorrekturModus modus)
{
    // The dry run only reads.
    if (modus == TKorrekturModus::Probelauf)
        return int(FesteAngebote(cn).size());
    // Changed rows no longer meet the condition, so a second run finds nothing left to change.
    TQuery q(cn, QStringLiteral("update %1 set %2 = %3 where %4")
                     .arg(AR::TABLE, AR::RES_STATUS)
                     .arg(int(resNone))
                     .arg(FestUndAngebot()));
    return q.ExecSQL();
}
