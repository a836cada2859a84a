/*
 * Passes the paint and mouse events of one widget to functions that its owner assigns. An unset
 * function is skipped, so the owner fills in just those it needs. Painting runs OnPaint first and
 * lays Mark over the result; changing Mark or MarkColor repaints nothing by itself, so the owner
 * must call update().
 */
#pragma once

#include "roomplan/ui/planpainter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

// A paint box of the plan: it paints and reports the mouse through the window's functions.
class TPlanPaintBox : public QWidget
{
public:
    explicit TPlanPaintBox(const char *name)
    {
        setObjectName(QString::fromLatin1(name));
        // Qt no longer clears the background, so OnPaint must cover the whole box.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

    std::function<void(QPainter &)> OnPaint;
    std::function<void(const QPoint &, Qt::MouseButtons)> OnMove;
    std::function<void(const QPoint &, Qt::MouseButton)> OnPress;
    std::function<void(const QPoint &, Qt::MouseButton, Qt::KeyboardModifiers)> OnRelease;
    std::function<void(const QPoint &)> OnDoubleClick;
    std::function<void()> OnLeave;
    QRect Mark; // the mouse mark painted over the box, empty for none
    QColor MarkColor;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (OnPaint)
            OnPaint(p);
        if (!Mark.isEmpty())
            PaintMouseMark(p, Mark, MarkColor);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (OnMove)
            OnMove(e->position().toPoint(), e->buttons());
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (OnPress)
            OnPress(e->position().toPoint(), e->button());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (OnRelease)
            OnRelease(e->position().toPoint(), e->button(), e->modifiers());
    }
    // The second press of a double click arrives here and not in mousePressEvent, so OnPress
    // misses it while OnRelease still follows both.
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && OnDoubleClick)
            OnDoubleClick(e->position().toPoint());
    }
    void leaveEvent(QEvent *) override
    {
        if (OnLeave)
            OnLeave();
    }
};
