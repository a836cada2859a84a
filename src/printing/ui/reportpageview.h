#pragma once

#include "printing/engine/pagelist.h"

#include <QScrollArea>

class QLabel;

// One rendered page at a chosen zoom, on a grey desk.
class TReportPageView : public QScrollArea
{
    Q_OBJECT
public:
    explicit TReportPageView(QWidget *parent = nullptr);

    void SetPages(const TPageList &pages);
    const TPageList &Pages() const { return m_pages; }
    int PageIndex() const { return m_index; }
    void ShowPage(int index);
    // Percent of the page's real size on a 96 dpi screen.
    void SetZoom(int percent);
    int Zoom() const { return m_zoom; }

signals:
    void PageChanged(int index);

private:
    void Render();

    TPageList m_pages;
    int m_index = 0;
    int m_zoom = 100;
    QLabel *m_label;
};
