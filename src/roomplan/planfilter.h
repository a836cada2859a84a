#pragma once

// The category filter and the sort order of the room rows.

#include "roomplan/bpconf.h"

#include <QString>
#include <QStringList>

class TBPData;

// Shows the rows of the filter's category (all with ShowAll) and sorts the room rows stably by
// the filter's sort order: rows with equal keys keep their current order.
void BPlanFilter(TBPData &bpd, const TBPConfFilter &filter);
// "Kategorie (alle)" or "Kategorie (" + code + ")".
QString KategorieCaption(const TBPConfFilter &filter);
// The captions of the sort actions in menu order, with the sort order each sets.
struct TPlanSortAction
{
    QString Caption;
    int SortOrder;
};
QList<TPlanSortAction> PlanSortActions();
