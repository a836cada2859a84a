/*
 * Loads the packages that fit a room category into memory and answers look-ups between their
 * numbers and descriptions from there. Load must run first and replaces the former list; the other
 * methods only walk it in the order of ARR_NR, so among equal descriptions the lowest number wins.
 */
#include "foundation/lookups/arrliste.h"

#include "db/tables/ARRANGEMENT.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

namespace A = tbl::ARRANGEMENT;

void TArrListe::Load(bool LogisArr, const QString &ObjTyp)
{
    FArrList.clear();
    FObjTyp = ObjTyp;
    FLogisArr = LogisArr;
    // "and" binds more tightly than "or": a package without category is offered whether it
    // holds lodging or not. A category never set counts as the empty one.
    const QString where = LogisArr
        ? QStringLiteral("(%1 = :LOGISARR and %2 = :OBJTYP or coalesce(%2, '') = '')")
              .arg(A::ARR_UEBERNACHTUNG, A::ARR_OBJTYP)
        : QStringLiteral("(%1 = :LOGISARR)").arg(A::ARR_UEBERNACHTUNG);
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 order by %3").arg(A::TABLE, where, A::ARR_NR));
    q->SetParam(QStringLiteral("LOGISARR"), LogisArr ? 1 : 0);
    // The statement without lodging has no OBJTYP parameter, so it is set only here.
    if (LogisArr)
        q->SetParam(QStringLiteral("OBJTYP"), ObjTyp);
    q->Open();
    for (; !q->Eof(); q->Next()) {
        TArrInfo info;
        info.Nr = q->AsInteger(A::ARR_NR);
        info.Dauer = q->AsInteger(A::ARR_AUFENTHALT);
        // Only a stored 1 counts as yes.
        info.VorgabeDauer = q->AsInteger(A::ARR_VORGABEDAUER) == 1;
        info.StandardArrangement = q->AsInteger(A::ARR_STANDARD) == 1;
        FArrList.append({q->AsString(A::ARR_BEZ), info});
    }
}

void TArrListe::FillListe(QStringList &Liste) const
{
    Liste.clear();
    for (const auto &[bez, info] : FArrList)
        Liste << bez;
}

// The answer 0 stands for an unknown description.
int TArrListe::GetArrNrByBez(const QString &Bez) const
{
    const TArrInfo *info = InfoByBez(Bez);
    return info ? info->Nr : 0;
}

QString TArrListe::GetArrBezByNr(int Nr) const
{
    for (const auto &[bez, info] : FArrList)
        if (info.Nr == Nr)
            return bez;
    return QString();
}

// Upper and lower case are treated alike. The pointer leads into FArrList and is valid only until
// the next Load or the end of the list object.
const TArrInfo *TArrListe::InfoByBez(const QString &Bez) const
{
    for (const auto &[bez, info] : FArrList)
        if (bez.compare(Bez, Qt::CaseInsensitive) == 0)
            return &info;
    return nullptr;
}
