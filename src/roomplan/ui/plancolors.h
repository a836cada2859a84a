#pragma once

#include <QBrush>
#include <QColor>

// The colours of the plan settings as Qt colours and back. A stored colour is red | green << 8
// | blue << 16; a system colour (high byte set) stands for the colour of that role on this
// workstation, such as the tooltip background for the stored default of season bars.
QColor PlanColor(int stored);
int StoredPlanColor(const QColor &color);

// The two 8 x 8 fill patterns of the plan in a colour over white: pattern 0 a checkerboard of
// alternate pixels, pattern 1 one pixel in four on every row, shifted by two on alternate rows.
QBrush PlanPatternBrush(int pattern, const QColor &color);
