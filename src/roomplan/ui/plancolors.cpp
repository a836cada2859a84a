/*
 * Turns stored plan colours into Qt colours and back, and builds the pattern brushes that shade
 * days and rows. PlanColor tests for clNone, then for a system colour, and only then splits the
 * value into its bytes.
 */
#include "roomplan/ui/plancolors.h"

#include "roomplan/zeitskala.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QToolTip>

namespace {

// The system colours the settings may hold, by their number in the stored value's low byte.
QColor SystemColor(int index)
{
    const QPalette app = QApplication::palette();
    switch (index) {
    case 5: // window
        return app.color(QPalette::Base);
    case 8: // window text
        return app.color(QPalette::WindowText);
    case 15: // button face
        return app.color(QPalette::Button);
    case 16: // button shadow
        return app.color(QPalette::Mid);
    case 23: // tooltip text
        return QToolTip::palette().color(QPalette::ToolTipText);
    case 24: // tooltip background
        return QToolTip::palette().color(QPalette::ToolTipBase);
    default:
        return app.color(QPalette::Window);
    }
}

} // namespace

QColor PlanColor(int stored)
{
    if (stored == clNone)
        return QColor();
    if (IsSystemColor(stored))
        return SystemColor(stored & 0xFF);
    return QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
}

// A system colour comes back as its plain value and clNone as black, so neither survives a round
// trip.
int StoredPlanColor(const QColor &color)
{
    return WinRGB(color.red(), color.green(), color.blue());
}

QBrush PlanPatternBrush(int pattern, const QColor &color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Pattern 1 sets x 0 and 4 on even rows, 2 and 6 on odd ones; both patterns repeat
            // within 8 pixels, so the tiles join without a seam.
            const bool set = pattern == 0 ? (x + y) % 2 == 0 : (x + (y % 2) * 2) % 4 == 0;
            if (set)
                image.setPixelColor(x, y, color);
        }
    return QBrush(image);
}
