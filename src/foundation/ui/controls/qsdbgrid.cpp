#include "foundation/ui/controls/qsdbgrid.h"

#include <QHeaderView>

void SetupQSDBGrid(TQSDBGrid *Grid, TQSGridOptions Options)
{
    Q_UNUSED(Options) // the look is the same for every set of options

    Grid->setFrameShape(QFrame::StyledPanel);
    Grid->setFrameShadow(QFrame::Raised);

    QPalette palette = Grid->palette();
    palette.setColor(QPalette::AlternateBase, QColor(kQSGridAlternateRow));
    Grid->setPalette(palette);
    Grid->setAlternatingRowColors(true);

    QHeaderView *titles = Grid->horizontalHeader();
    titles->setVisible(true);
    titles->setSectionResizeMode(QHeaderView::Stretch);
    titles->setSectionsClickable(true);
    titles->setHighlightSections(true);
    titles->setSortIndicatorShown(true);
    // Turning sorting on sorts at once by the indicator; with none set, the rows keep the order
    // their query gave until a title is clicked.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    Grid->setSortingEnabled(true);

    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    Grid->setShowGrid(true);
    Grid->setTabKeyNavigation(true);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->setVisible(false);
}
