/*
 * Decides which rows of the plan are shown and in which order the room rows stand. BPlanFilter
 * only sets the visible flag and reorders ObjRows in place, so hidden rows stay in the data and
 * are sorted along with the rest. The sort orders offered by PlanSortActions are the ones
 * CompareRows tells apart, and the chosen one arrives through the filter's SortOrder.
 */
#include "planfilter.h"

#include "roomplan/bpdata.h"

#include <algorithm>

namespace {

int CompareInt(int a, int b)
{
    // Compared rather than subtracted, since a difference could overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareTyp(const TObjektRow &a, const TObjektRow &b)
{
    return QString::compare(a.ObjTyp, b.ObjTyp, Qt::CaseInsensitive);
}

// <0, 0, >0 as a sorts before, with or after b under the sort order.
int CompareRows(const TObjektRow &a, const TObjektRow &b, int sortOrder)
{
    switch (sortOrder) {
    case psoNummer:
        return CompareInt(a.ObjNr, b.ObjNr);
    case psoIndividuell:
        return CompareInt(a.ObjOrderNr, b.ObjOrderNr);
    case psoStatus:
        return CompareInt(a.Status, b.Status);
    case psoHaus:
        return CompareInt(a.ObjHaus, b.ObjHaus);
    case psoAufgang:
        return CompareInt(a.ObjAufgang, b.ObjAufgang);
    case psoEtage:
        return CompareInt(a.ObjEtage, b.ObjEtage);
    case psoGruppe:
        return CompareInt(a.ObjGruppe, b.ObjGruppe);
    case psoKategorieNummer:
        if (int c = CompareTyp(a, b))
            return c;
        return CompareInt(a.ObjNr, b.ObjNr);
    case psoKategorieStatus:
        if (int c = CompareTyp(a, b))
            return c;
        return CompareInt(a.Status, b.Status);
    // An unknown sort order falls back to the category alone.
    default:
        return CompareTyp(a, b);
    }
}

} // namespace

void BPlanFilter(TBPData &bpd, const TBPConfFilter &filter)
{
    for (auto &row : bpd.ObjRows)
        row->visible = filter.ShowAll || row->ObjTyp == filter.ObjTyp;
    // Waiting rows are filtered like rooms but keep their order; only ObjRows is sorted below.
    for (auto &row : bpd.WarteRows)
        row->visible = filter.ShowAll || row->ObjTyp == filter.ObjTyp;
    // Stable: rows with equal keys keep the order of the previous sort.
    std::stable_sort(bpd.ObjRows.begin(), bpd.ObjRows.end(),
                     [order = filter.SortOrder](const auto &a, const auto &b) {
                         // Equal keys must yield false both ways, as the sort needs a strict
                         // order. Sorting by Nummer and then by Etage thus leaves each floor
                         // ordered by number.
                         return CompareRows(*a, *b, order) < 0;
                     });
}

QString KategorieCaption(const TBPConfFilter &filter)
{
    if (filter.ShowAll)
        return QStringLiteral("Kategorie (alle)");
    return QStringLiteral("Kategorie (") + filter.ObjTyp + QLatin1Char(')');
}

QList<TPlanSortAction> PlanSortActions()
{
    return {
        {QStringLiteral("&Individuell"), psoIndividuell},
        {QStringLiteral("&Nummer"), psoNummer},
        {QStringLiteral("&Status"), psoStatus},
        {QStringLiteral("&Kategorie + Nummer"), psoKategorieNummer},
        {QStringLiteral("K&ategorie + Status"), psoKategorieStatus},
        {QStringLiteral("&Haus"), psoHaus},
        {QStringLiteral("A&ufgang"), psoAufgang},
        {QStringLiteral("&Etage"), psoEtage},
        {QStringLiteral("&Gruppe"), psoGruppe},
    };
}
