/*
 * Turns a list of pages into one picture in a scrolled label and turns mouse positions on that
 * picture back into millimetres. Changes of page or zoom go through Render, which keeps the bare
 * page in m_image; ShowImage then puts it in the label, with the dashed frame on a copy when a
 * mark is set. The event filter takes the label's left-button mouse events, shifts that frame
 * while dragging and reports the press and the finished drag as signals. The page list itself is
 * not changed here, so a receiver has to act on a drag.
 */
#include "reportpageview.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

TReportPageView::TReportPageView(QWidget *parent) : QScrollArea(parent), m_label(new QLabel)
{
    setObjectName(QStringLiteral("PageView"));
    m_label->setObjectName(QStringLiteral("PageImage"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMargin(12);
    setWidget(m_label);
    // The label fills the viewport when the page is smaller than it, so the picture is centred
    // inside a larger label. LabelPos and PageMm correct for that.
    setWidgetResizable(true);
    setAlignment(Qt::AlignCenter);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(p);
    setBackgroundRole(QPalette::Window);
    m_label->setBackgroundRole(QPalette::Window);
    m_label->installEventFilter(this);
}

void TReportPageView::SetPages(const TPageList &pages)
{
    m_pages = pages;
    // Keeps the reader on the same page number after a new layout run, or on the last page if
    // there are fewer now: index 4 with 3 pages becomes 2. An empty list gives 0. PageChanged
    // follows even when the index stays, because the page count may differ.
    m_index = qBound(0, m_index, qMax(0, int(m_pages.size()) - 1));
    Render();
    emit PageChanged(m_index);
}

void TReportPageView::ShowPage(int index)
{
    // Without pages the upper bound below would be -1, under the lower bound of 0.
    if (m_pages.isEmpty())
        return;
    const int i = qBound(0, index, int(m_pages.size()) - 1);
    if (i == m_index)
        return;
    m_index = i;
    Render();
    emit PageChanged(m_index);
}

void TReportPageView::SetZoom(int percent)
{
    // A chosen percentage ends the fit mode, otherwise the next resize would overwrite it.
    m_fitWidth = false;
    m_zoom = qBound(10, percent, 400);
    Render();
}

void TReportPageView::SetFitWidth(bool on)
{
    // Switching the mode off keeps the zoom last computed.
    m_fitWidth = on;
    if (on)
        m_zoom = FitZoom();
    Render();
}

int TReportPageView::FitZoom() const
{
    if (m_pages.isEmpty())
        return m_zoom;
    // The page's width at 100 % on a 96 dpi screen, and the room beside the label's margins.
    const double pageWidthPx = m_pages[m_index].Width / 25.4 * 96.0;
    // For a 210 mm page, pageWidthPx is about 793.7. A viewport of 820 px leaves 820 - 24 - 2 =
    // 794, which gives 100 %. Where the room is tiny or negative, the bound holds the zoom at 10.
    const int room = viewport()->width() - 2 * m_label->margin() - 2;
    return qBound(10, int(room * 100.0 / pageWidthPx), 400);
}

void TReportPageView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The page is rendered again only when the whole percentage changes, not at each pixel of a
    // resize.
    if (m_fitWidth && FitZoom() != m_zoom) {
        m_zoom = FitZoom();
        Render();
    }
}

double TReportPageView::PxPerMm() const
{
    // Logical pixels, without the screen's device ratio: about 3.78 per millimetre at 100 %. The
    // frame and the mouse positions use the same unit.
    return 96.0 * m_zoom / 100.0 / 25.4;
}

void TReportPageView::Render()
{
    if (m_pages.isEmpty()) {
        // A null image also makes ShowImage and the event filter do nothing while there is no
        // page.
        m_image = QImage();
        m_label->setPixmap(QPixmap());
        m_label->setText(QStringLiteral("Keine Seiten"));
        return;
    }
    // The image is rendered in device pixels: zoom 150 on a screen of ratio 2 gives 288 dpi.
    // Setting the ratio on the image afterwards brings it back to its logical size.
    const double dpi = 96.0 * m_zoom / 100.0 * devicePixelRatioF();
    m_image = PageRender::PageImage(m_pages[m_index], dpi);
    m_image.setDevicePixelRatio(devicePixelRatioF());
    ShowImage();
}

void TReportPageView::ShowImage()
{
    if (m_image.isNull())
        return;
    // Null means that width and height are both zero, so a flat line with some width still gets
    // its frame.
    if (m_marked.isNull()) {
        m_label->setPixmap(QPixmap::fromImage(m_image));
        return;
    }
    // The mark follows a drag before the layout is changed on release.
    QImage shown = m_image;
    // Painting detaches the copy from m_image, so the next drag step starts from a clean page
    // without rendering it again.
    QPainter p(&shown);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(0x20, 0x60, 0xd0));
    pen.setWidthF(1.5);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(QColor(0x20, 0x60, 0xd0, 0x18));
    const double f = PxPerMm();
    // The shift is zero unless a drag is under way: pressed at (10, 20) and now at (15, 18), the
    // frame moves by (5, -2) while m_marked stays.
    QRectF r = m_marked.translated(m_dragMm - m_pressMm).normalized();
    r = QRectF(r.x() * f, r.y() * f, r.width() * f, r.height() * f).adjusted(-2, -2, 2, 2);
    p.drawRect(r);
    p.end();
    m_label->setPixmap(QPixmap::fromImage(shown));
}

void TReportPageView::SetMarked(const QRectF &mm)
{
    m_marked = mm;
    ShowImage();
}

QPoint TReportPageView::LabelPos(const QPointF &mm) const
{
    const QSizeF size = m_image.deviceIndependentSize();
    const QPointF offset((m_label->width() - size.width()) / 2,
                         (m_label->height() - size.height()) / 2);
    return (offset + mm * PxPerMm()).toPoint();
}

QPointF TReportPageView::PageMm(const QPoint &labelPos) const
{
    // The inverse of LabelPos, up to its rounding. In a label 1000 px wide with an image of 794
    // px, x = 103 is 0 mm. The result is not clamped, so a point beside the page gives negative
    // values or ones beyond its size.
    const QSizeF size = m_image.deviceIndependentSize();
    const QPointF offset((m_label->width() - size.width()) / 2,
                         (m_label->height() - size.height()) / 2);
    return (QPointF(labelPos) - offset) / PxPerMm();
}

bool TReportPageView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_label || !m_editable || m_image.isNull())
        return QScrollArea::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            break;
        m_pressed = true;
        // Both points are set before the signal, so a receiver that sets a new mark has it drawn
        // unshifted.
        m_pressMm = m_dragMm = PageMm(mouse->position().toPoint());
        emit PagePressed(m_pressMm);
        return true;
    case QEvent::MouseMove:
        if (!m_pressed)
            break;
        m_dragMm = PageMm(mouse->position().toPoint());
        ShowImage();
        return true;
    // The drag distance is measured in pixels, so the threshold is the same at every zoom: a shift
    // of (2, 1) counts as a drag, (1, 1) as a click.
    case QEvent::MouseButtonRelease: {
        if (!m_pressed || mouse->button() != Qt::LeftButton)
            break;
        m_pressed = false;
        const QPointF from = m_pressMm;
        const QPointF to = PageMm(mouse->position().toPoint());
        // Cleared before PageDragged is sent, so what the receiver draws is not shifted a second
        // time.
        m_pressMm = m_dragMm = QPointF();
        // A wobble of a click is no move.
        if ((LabelPos(to) - LabelPos(from)).manhattanLength() >= 3)
            emit PageDragged(from, to);
        else
            ShowImage();
        return true;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}
