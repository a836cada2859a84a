/*
 * Draws a magnifying glass that moves in a circle over a page, one step for each tick of a timer.
 * Start shows the widget and runs the timer, the timer advances m_step and requests a repaint, and
 * paintEvent derives the whole picture from m_step. Stop ends the timer and hides the widget.
 */
#include "foundation/ui/controls/searchanimation.h"

#include <QPainter>
#include <QTimer>
#include <QtMath>

namespace {
constexpr int kSteps = 12;
constexpr int kStepMs = 80;
} // namespace

TSearchAnimation::TSearchAnimation(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("SearchAnimation"));
    setFixedSize(sizeHint());
    m_timer->setInterval(kStepMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Steps run from 0 to 11 and wrap; at 80 ms each a full circle takes 960 ms.
        m_step = (m_step + 1) % kSteps;
        update();
    });
    hide();
}

void TSearchAnimation::Start()
{
    m_step = 0;
    show();
    m_timer->start();
    repaint();
}

void TSearchAnimation::Stop()
{
    m_timer->stop();
    hide();
}

void TSearchAnimation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The page with its lines of text.
    const QRectF page(4, 2, 22, 28);
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(Qt::white);
    p.drawRect(page);
    for (int line = 0; line < 5; ++line)
        p.drawLine(QPointF(page.left() + 3, page.top() + 5 + 5 * line),
                   QPointF(page.right() - 3, page.top() + 5 + 5 * line));
    // The glass circles over the page.
    const qreal angle = 2 * M_PI * m_step / kSteps;
    // The page's centre is (15, 16), so step 0 puts the glass at (29, 16) and step 3 at (23, 22),
    // which is clockwise because y grows downwards.
    const QPointF centre(page.center().x() + 8 + 6 * qCos(angle), page.center().y() + 6 * qSin(angle));
    p.setPen(QPen(Qt::darkGray, 3));
    p.drawLine(centre + QPointF(5, 5), centre + QPointF(11, 11));
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(173, 216, 230, 160));
    p.drawEllipse(centre, 7, 7);
}
