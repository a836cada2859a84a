/*
 * Sets up grid columns from the dictionary's descriptions and fits grids and forms to each other.
 * The overload with a data set hands it the visible columns, connects its model to the grid and
 * then calls the other overload, which finds the widths by measuring text. NeededGridWidth adds up
 * the resulting widths and FitGridToColumns works from that sum, so the columns are set up first.
 * PlaceButtonsBesideGrid reads the grid's position and width and therefore comes after the grid
 * has its final size.
 */
#include "foundation/ui/controls/ddgrid.h"

#include "foundation/core/datetime.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/dictionary/secretfield.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QToolTip>

namespace {
constexpr int kMaxTextColumnWidth = 150;
} // namespace

void SetupDDGridColumns(QTableView *grid, TDDDataSet &data)
{
    const TDDTblDescList &desc = data.Record().TableDesc;
    QList<TDDGridColumn> columns;
    for (int i = 0; i < desc.Count(); ++i)
        if (const TDDFieldDesc *d = desc.FieldDescByIndex(i); d->Visible && !IsSecretField(*d))
            columns.append({d->FieldName, QString(), {}, Qt::AlignLeft | Qt::AlignVCenter});
    data.SetGridColumns(columns);
    if (grid->model() != data.Model())
        grid->setModel(data.Model());
    SetupDDGridColumns(grid, desc);
}

// Pairs descriptions and header sections by position alone, so the filter below has to match the
// one that chose the model's columns; a difference would give widths to the wrong columns.
void SetupDDGridColumns(QTableView *grid, const TDDTblDescList &desc)
{
    QList<const TDDFieldDesc *> shown;
    for (int i = 0; i < desc.Count(); ++i)
        if (const TDDFieldDesc *d = desc.FieldDescByIndex(i); d->Visible && !IsSecretField(*d))
            shown << d;
    QHeaderView *header = grid->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setStyleSheet(
        QStringLiteral("QHeaderView::section { color: navy; background-color: %1; }")
            .arg(QToolTip::palette().color(QPalette::ToolTipBase).name()));
    const QFontMetrics fm(grid->font());
    // The title is drawn in the header's font with the header's margins.
    QFont titleFont = header->font();
    titleFont.setBold(true); // some styles draw the titles bold
    const QFontMetrics titleFm(titleFont);
    const int titleMargin
        = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int defaultWidth = header->defaultSectionSize();
    for (int c = 0; c < shown.size() && c < header->count(); ++c) {
        const TDDFieldDesc *d = shown[c];
        const int captionWidth = qMax(fm.horizontalAdvance(d->Caption + QStringLiteral("  ")),
                                      titleFm.horizontalAdvance(d->Caption) + titleMargin);
        int width = defaultWidth;
        switch (d->FieldType) {
        case TFieldType::ftString:
            // The limit holds for the sample text, not for the caption: at 7 pixels per "x", 30
            // characters ask for 210 and get 150, while a caption 180 wide still gets its 180. A
            // negative length counts as 0 and leaves the caption to decide.
            width = qMax(captionWidth,
                         qMin(fm.horizontalAdvance(QString(qMax(d->MaxLength, 0), u'x')),
                              kMaxTextColumnWidth));
            break;
        case TFieldType::ftInteger:
            width = qMax(captionWidth, fm.horizontalAdvance(QString(qMax(d->MaxLength, 0), u'0')));
            break;
        case TFieldType::ftFloat:
            width = captionWidth;
            break;
        case TFieldType::ftDateTime:
            width = qMax(captionWidth,
                         fm.horizontalAdvance(DDDisplayText(
                             TFieldType::ftDateTime, QVariant::fromValue(TDateTime::Now()))));
            break;
        default:
            break;
        }
        header->resizeSection(c, width);
    }
    grid->viewport()->update();
}

int NeededGridWidth(const QTableView *grid)
{
    int needed = 0;
    const QHeaderView *header = grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            needed += header->sectionSize(c);
    // isHidden asks about the header itself and not whether the grid is on screen, so the header
    // counts before the first show too.
    if (!grid->verticalHeader()->isHidden())
        needed += grid->verticalHeader()->width();
    return needed;
}

void FitGridToColumns(QTableView *grid, bool SetWidth)
{
    const int needed = NeededGridWidth(grid);
    const int rowHeader = grid->verticalHeader()->isHidden() ? 0 : grid->verticalHeader()->width();
    if (SetWidth) {
        // The frame and a vertical scroll bar lie outside the client width.
        const int outside = grid->width() - grid->viewport()->width() + rowHeader;
        grid->resize(needed - rowHeader + outside, grid->height());
        return;
    }
    QHeaderView *header = grid->horizontalHeader();
    // Stays -1 when no column is visible, and then nothing is resized.
    int widest = -1;
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c)
            && (widest < 0 || header->sectionSize(c) > header->sectionSize(widest)))
            widest = c;
    if (widest < 0)
        return;
    const int client = grid->viewport()->width() + rowHeader;
    // With columns of 100, 200 and 150, a row header of 20 and a viewport of 500, needed is 470
    // and client 520, so the 200 grows to 250. Columns that are too wide shrink it instead, but
    // not below the smallest section size.
    header->resizeSection(
        widest,
        qMax(header->minimumSectionSize(), header->sectionSize(widest) - (needed - client)));
}

void PlaceButtonsBesideGrid(QWidget *form, QWidget *grid)
{
    const int left = grid->x() + grid->width() + 5;
    int widest = 0;
    for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
        // findChildren also goes into nested widgets, whose positions count from another parent,
        // so just the form's direct children are moved. Check boxes and radio buttons are buttons
        // to Qt as well and stay in place.
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)
            || button->parentWidget() != form)
            continue;
        button->move(left, button->y());
        widest = qMax(widest, button->width());
    }
    // A grid at 10 with width 400 puts the buttons at 415; with a widest button of 90 the form
    // becomes 515 wide.
    form->resize(grid->x() + grid->width() + widest + 15, form->height());
}
