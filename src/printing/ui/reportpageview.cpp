#include "reportpageview.h"

#include <QLabel>
#include <QPalette>

TReportPageView::TReportPageView(QWidget *parent) : QScrollArea(parent), m_label(new QLabel)
{
    setObjectName(QStringLiteral("PageView"));
    m_label->setObjectName(QStringLiteral("PageImage"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMargin(12);
    setWidget(m_label);
    setWidgetResizable(true);
    setAlignment(Qt::AlignCenter);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(p);
    setBackgroundRole(QPalette::Window);
    m_label->setBackgroundRole(QPalette::Window);
}

void TReportPageView::SetPages(const TPageList &pages)
{
    m_pages = pages;
    m_index = qBound(0, m_index, qMax(0, int(m_pages.size()) - 1));
    Render();
    emit PageChanged(m_index);
}

void TReportPageView::ShowPage(int index)
{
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
    m_zoom = qBound(10, percent, 400);
    Render();
}

void TReportPageView::Render()
{
    if (m_pages.isEmpty()) {
        m_label->setPixmap(QPixmap());
        m_label->setText(QStringLiteral("Keine Seiten"));
        return;
    }
    const double dpi = 96.0 * m_zoom / 100.0 * devicePixelRatioF();
    QImage image = PageRender::PageImage(m_pages[m_index], dpi);
    image.setDevicePixelRatio(devicePixelRatioF());
    m_label->setPixmap(QPixmap::fromImage(image));
}
