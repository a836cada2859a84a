#include "frontdesk/selectbuch.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RES.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

namespace {

namespace B = tbl::BUCH;
namespace G = tbl::BUCHGAST;
namespace K = tbl::KND;
namespace L = tbl::LEISTKONTO;
namespace R = tbl::RES;

// LK_VON is compared with the day after the cut-off, so a position of the cut-off day with a
// time of day counts.
const QString kOffene = QStringLiteral("select %1, %2, %3, sum(%4) as SUMME "
                                       "from %5 join %6 on %1 = %7 join %8 on %9 = %10 "
                                       "where (%11 <> 1) and (%12 = 0) and (%13 = 0) "
                                       "and (%14 < :NACHDATUM) "
                                       "group by %1, %2, %3 order by %2, %1")
                            .arg(B::BUCH_NR, K::KND_NAME1, K::KND_NAME2, L::LK_SUMME, B::TABLE,
                                 L::TABLE, L::LK_BUCHNR, K::TABLE, B::BUCH_KNDNR, K::KND_NR,
                                 L::LK_DATASTORNO, L::LK_HATUNTERPOS, L::LK_ABGERECHNET, L::LK_VON);

// The guests are joined in the join's condition, so that a room without guests stays.
const QString kZimmer
    = QStringLiteral("select %1, %2, %3, %4, %5, %6, %7 "
                     "from %8 left join %9 on %10 = %1 and %11 = %12 "
                     "left join %13 on %14 = %6 "
                     "where (%15 <> 1) and %12 = :BUCHNR order by %4, %1")
          .arg(R::RES_NR, R::RES_OBJTYP, R::RES_OBJ, R::RES_VON, R::RES_BIS, G::BG_KNDNR,
               K::KND_NAME1, R::TABLE, G::TABLE, G::BG_RESNR, G::BG_BUCHNR, R::RES_BUCHNR, K::TABLE,
               K::KND_NR, R::RES_DATASTORNO);

} // namespace

QList<TOffeneBuchung> OffeneBuchungen(const TDateTime &Datum)
{
    QList<TOffeneBuchung> list;
    auto q = DDBasic->NewQuery(kOffene);
    q->SetParam(QStringLiteral("NACHDATUM"), QVariant::fromValue(Datum.dateOnly().addDays(1)));
    for (q->Open(); !q->Eof(); q->Next())
        list.append({q->AsInteger(B::BUCH_NR), q->AsString(K::KND_NAME1),
                     q->AsString(K::KND_NAME2), q->AsFloat(QStringLiteral("SUMME"))});
    return list;
}

QList<TResZimmer> ReservierteZimmer(int BuchNr)
{
    QList<TResZimmer> list;
    auto q = DDBasic->NewQuery(kZimmer);
    q->SetParam(QStringLiteral("BUCHNR"), BuchNr);
    for (q->Open(); !q->Eof(); q->Next())
        list.append({q->AsInteger(R::RES_NR), q->AsString(R::RES_OBJTYP), q->AsInteger(R::RES_OBJ),
                     q->AsDateTime(R::RES_VON), q->AsDateTime(R::RES_BIS),
                     q->AsInteger(G::BG_KNDNR), q->AsString(K::KND_NAME1)});
    return list;
}
