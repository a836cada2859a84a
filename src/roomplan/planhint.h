#pragma once

// The hint texts of the plan windows: what lies under the mouse, in lines.

#include "roomplan/bpdata.h"

#include <QPoint>
#include <QRect>
#include <QString>

// Line breaks inserted at blanks, tabs or hyphens, so that no line is longer than width
// columns where such a break exists.
QString WrapHintText(const QString &text, int width = 45);

enum class THintArt {
    Plan, // a bar of the room plan
    Spiegel, // a bar of the category overview: no portal line
    Warte, // a waiting bar: no booking text, room, option or portal
};

// The hint of a reservation's bar; room: the room as the plan names it.
QString BarHintText(const TBelegItem &r, const QString &room, THintArt art);
QString OutOfOrderHintText(const TOutOfOrderItem &o);

// Where the contact hint window goes for the mouse at cursor (screen coordinates): 300 by 150
// pixels, 20 below the cursor, kept on the desktop by moving only the edge that leaves it.
QRect ContactHintBounds(const QPoint &cursor, const QRect &desktop);
