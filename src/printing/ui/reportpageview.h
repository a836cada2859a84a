#pragma once

#include "printing/engine/pagelist.h"

#include <QScrollArea>

class QLabel;
class QMouseEvent;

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
    // The zoom follows the view's width so that the page fills it.
    void SetFitWidth(bool on);
    bool FitWidth() const { return m_fitWidth; }
    // A frame drawn around this rectangle (millimetres on the shown page); empty: none.
    void SetMarked(const QRectF &mm);
    const QRectF &Marked() const { return m_marked; }
    // Whether a click and a drag on the page are reported (the designer's page).
    void SetEditable(bool on) { m_editable = on; }
    // The point of the shown page under a position of the image, in millimetres.
    QPointF PageMm(const QPoint &labelPos) const;
    QPoint LabelPos(const QPointF &mm) const;

signals:
    void PageChanged(int index);
    void PagePressed(QPointF mm);
    // The mouse was pressed at from and released at to, having moved.
    void PageDragged(QPointF from, QPointF to);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Render();
    void ShowImage();
    int FitZoom() const;
    double PxPerMm() const;

    TPageList m_pages;
    int m_index = 0;
    int m_zoom = 100;
    bool m_fitWidth = false;
    bool m_editable = false;
    QRectF m_marked;
    QImage m_image;
    bool m_pressed = false;
    QPointF m_pressMm;
    QPointF m_dragMm;
    QLabel *m_label;
};
