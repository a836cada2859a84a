#include "foundation/ui/controls/qsdbgrid.h"

#include "foundation/settings/configstatus.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>

namespace {

constexpr int kMinColumnWidth = 20;

// Keeps a grid's columns filling its width while the user may widen or narrow each one; the
// column right of a changed one gives or takes the difference. The widths are kept per window
// and grid in the user settings ("Forms/<window>/<grid>/Columns") and scaled to the grid's
// width when it shows again.
class TGridColumnKeeper : public QObject
{
public:
    static constexpr const char *kName = "qsGridColumnKeeper";

    explicit TGridColumnKeeper(TQSDBGrid *grid) : QObject(grid), m_grid(grid)
    {
        setObjectName(QLatin1String(kName));
        QHeaderView *titles = grid->horizontalHeader();
        grid->viewport()->installEventFilter(this);
        connect(titles, &QHeaderView::sectionResized, this, &TGridColumnKeeper::UserResized);
        connect(titles, &QHeaderView::sectionCountChanged, this, [this] {
            m_applied = false;
            Fit();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
            Fit();
        return false;
    }

private:
    QString Key() const
    {
        const QWidget *window = m_grid->window();
        if (m_grid->objectName().isEmpty() || !window || window->objectName().isEmpty())
            return {};
        return QStringLiteral("Forms/%1/%2/Columns")
            .arg(window->objectName(), m_grid->objectName());
    }

    QList<int> Saved() const
    {
        const QString key = Key();
        if (key.isEmpty())
            return {};
        QList<int> widths;
        for (const QVariant &v : OpenUserSettings()->value(key).toList())
            widths << v.toInt();
        return widths;
    }

    void Save() const
    {
        const QString key = Key();
        if (key.isEmpty())
            return;
        QVariantList widths;
        const QHeaderView *titles = m_grid->horizontalHeader();
        for (int i = 0; i < titles->count(); ++i)
            widths << titles->sectionSize(i);
        OpenUserSettings()->setValue(key, widths);
    }

    // Scales the columns to the viewport's width, starting from the kept widths once.
    void Fit()
    {
        QHeaderView *titles = m_grid->horizontalHeader();
        const int n = titles->count();
        const int total = m_grid->viewport()->width();
        if (n == 0 || total <= 0 || !m_grid->isVisible())
            return;
        QList<int> widths;
        if (!m_applied) {
            widths = Saved();
            m_applied = true;
        }
        if (widths.size() != n) {
            widths.clear();
            for (int i = 0; i < n; ++i)
                widths << (titles->isSectionHidden(i) ? 0 : titles->sectionSize(i));
        }
        qint64 sum = 0;
        for (int w : widths)
            sum += w;
        if (sum <= 0)
            return;
        m_adjusting = true;
        int used = 0, last = -1;
        for (int i = 0; i < n; ++i) {
            if (titles->isSectionHidden(i))
                continue;
            const int w = qMax(kMinColumnWidth, int(qint64(widths[i]) * total / sum));
            titles->resizeSection(i, w);
            used += w;
            last = i;
        }
        if (last >= 0)
            titles->resizeSection(last,
                                  qMax(kMinColumnWidth, titles->sectionSize(last) + total - used));
        m_adjusting = false;
    }

    void UserResized(int section, int oldSize, int newSize)
    {
        if (m_adjusting)
            return;
        QHeaderView *titles = m_grid->horizontalHeader();
        int next = section + 1;
        while (next < titles->count() && titles->isSectionHidden(next))
            ++next;
        m_adjusting = true;
        if (next < titles->count())
            titles->resizeSection(
                next, qMax(kMinColumnWidth, titles->sectionSize(next) - (newSize - oldSize)));
        m_adjusting = false;
        Save();
    }

    QPointer<TQSDBGrid> m_grid;
    bool m_adjusting = false;
    bool m_applied = false;
};

} // namespace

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
    // The user may change each column's width; the columns still fill the grid's width.
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    if (!Grid->findChild<QObject *>(QLatin1String(TGridColumnKeeper::kName),
                                    Qt::FindDirectChildrenOnly))
        new TGridColumnKeeper(Grid);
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
    // Tab passes a grid at once, as it passes every other control; the arrows walk the rows.
    Grid->setTabKeyNavigation(false);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->setVisible(false);
}
