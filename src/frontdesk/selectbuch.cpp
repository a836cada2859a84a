#include "frontdesk/selectbuch.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RES.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

namespace {

// LK_VON is compared with the day after the cut-off, so a position of the cut-off day with a
// time of day counts.
const QString kOffene = QStringLiteral(
    "select BUCH_NR, KND_NAME1, KND_NAME2, sum(LK_SUMME) as SUMME "
    "from BUCH join LEISTKONTO on BUCH_NR = LK_BUCHNR join KND on BUCH_KNDNR = KND_NR "
    "where (LK_DATASTORNO <> 1) and (LK_HATUNTERPOS = 0) and (LK_ABGERECHNET = 0) "
    "and (LK_VON < :NACHDATUM) "
    "group by BUCH_NR, KND_NAME1, KND_NAME2 order by KND_NAME1, BUCH_NR");

// The guests are joined in the join's condition, so that a room without guests stays.
const QString kZimmer = QStringLiteral(
    "select RES_NR, RES_OBJTYP, RES_OBJ, RES_VON, RES_BIS, BG_KNDNR, KND_NAME1 "
    "from RES left join BUCHGAST on BG_RESNR = RES_NR and BG_BUCHNR = RES_BUCHNR "
    "left join KND on KND_NR = BG_KNDNR "
    "where (RES_DATASTORNO <> 1) and RES_BUCHNR = :BUCHNR order by RES_VON, RES_NR");

} // namespace

QList<TOffeneBuchung> OffeneBuchungen(const TDateTime &Datum)
{
    namespace B = tbl::BUCH;
    namespace K = tbl::KND;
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
    namespace R = tbl::RES;
    namespace G = tbl::BUCHGAST;
    namespace K = tbl::KND;
    QList<TResZimmer> list;
    auto q = DDBasic->NewQuery(kZimmer);
    q->SetParam(QStringLiteral("BUCHNR"), BuchNr);
    for (q->Open(); !q->Eof(); q->Next())
        list.append({q->AsInteger(R::RES_NR), q->AsString(R::RES_OBJTYP), q->AsInteger(R::RES_OBJ),
                     q->AsDateTime(R::RES_VON), q->AsDateTime(R::RES_BIS),
                     q->AsInteger(G::BG_KNDNR), q->AsString(K::KND_NAME1)});
    return list;
}
