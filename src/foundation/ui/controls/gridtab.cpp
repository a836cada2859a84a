#include "foundation/ui/controls/gridtab.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

constexpr const char *kRuleName = "GridTabRule";

bool IsTab(const QKeyEvent *key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
}

// The grid a widget belongs to (the grid itself or a cell editor in it), not across a window's
// edge; null in a popup, whose list keeps its own keys.
QAbstractItemView *GridOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(p))
            return view->window()->windowType() == Qt::Popup ? nullptr : view;
        if (p->isWindow())
            return nullptr;
    }
    return nullptr;
}

// The control Tab (forward) or Shift+Tab reaches from the grid, past the grid's own children
// (cell editors, widgets in cells); null when there is none.
QWidget *NextOutside(QAbstractItemView *grid, bool forward)
{
    QWidget *w = grid;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == grid)
            return nullptr;
        if (grid->isAncestorOf(w) || w->window() != grid->window() || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            return w;
    }
}

class TGridTabRule : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!IsTab(key))
            return false;
        QAbstractItemView *grid = GridOf(static_cast<QWidget *>(watched));
        if (!grid)
            return false;
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        if (watched != grid) {
            // A cell editor (or a part of one): its value is stored and the editor closed
            // before the grid is left.
            QWidget *editor = static_cast<QWidget *>(watched);
            while (editor->parentWidget() && editor->parentWidget() != grid->viewport())
                editor = editor->parentWidget();
            const bool cellWidget = editor->parentWidget() == grid->viewport()
                && grid->indexWidget(grid->indexAt(editor->geometry().center())) == editor;
            if (editor->parentWidget() == grid->viewport() && !cellWidget) {
                const QPointer<QAbstractItemView> guard(grid);
                QMetaObject::invokeMethod(grid, "commitData", Qt::DirectConnection,
                                          Q_ARG(QWidget *, editor));
                if (!guard)
                    return true;
                QMetaObject::invokeMethod(grid, "closeEditor", Qt::DirectConnection,
                                          Q_ARG(QWidget *, editor),
                                          Q_ARG(QAbstractItemDelegate::EndEditHint,
                                                QAbstractItemDelegate::NoHint));
                if (!guard)
                    return true;
            }
        }
        if (QWidget *next = NextOutside(grid, forward)) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        return false;
    }
};

} // namespace

void InstallGridTabRule(QCoreApplication *app)
{
    if (!app || app->findChild<QObject *>(QLatin1String(kRuleName), Qt::FindDirectChildrenOnly))
        return;
    auto *rule = new TGridTabRule(app);
    rule->setObjectName(QLatin1String(kRuleName));
    app->installEventFilter(rule);
}
