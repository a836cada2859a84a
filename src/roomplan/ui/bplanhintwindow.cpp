/*
 * Paints a small two-line tooltip for one reservation. ActivateHint copies the entry, places the
 * window from the cursor and the screen's geometry and shows it; paintEvent then draws from that
 * copy alone.
 */
#include "roomplan/ui/bplanhintwindow.h"

#include "roomplan/planhint.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TBPlanHintWindow::TBPlanHintWindow(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("BPlanHintWnd"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
}

void TBPlanHintWindow::ActivateHint(const QPoint &cursor, const TBelegItem &item)
{
    FActivating = true;
    bi = item;
    QScreen *screen = QGuiApplication::screenAt(cursor);
    // No screen lies under a point in a gap between monitors, so the primary screen and then a
    // fixed rectangle stand in.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(ContactHintBounds(cursor, desktop));
    show();
    raise();
    update();
    FActivating = false;
}

void TBPlanHintWindow::DeactivateHint(TBPlanHintWindow *ABPlanHintWnd)
{
    if (ABPlanHintWnd && ABPlanHintWnd->isVisible())
        ABPlanHintWnd->hide();
}

void TBPlanHintWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(QColor(192, 192, 192));
    p.setBrush(QColor(240, 240, 240));
    p.drawRoundedRect(QRect(QPoint(8, 8), QPoint(width() - 8, 29)), 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(98, 98, 98));
    const QFontMetrics fm = p.fontMetrics();
    const int th = fm.height();
    const QString caption = QStringLiteral("Kontaktinfo");
    // drawText wants the baseline, hence the ascent. With a font 15 high and an ascent of 12, the
    // caption sits at 8 + 3 + 12 = 23 and the name, one band lower, at 44.
    p.drawText((width() - fm.horizontalAdvance(caption)) / 2, 8 + (21 - th) / 2 + fm.ascent(),
               caption);
    p.drawText(12, 29 + (21 - th) / 2 + fm.ascent(), bi.KndName1);
}
