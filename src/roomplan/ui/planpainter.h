#pragma once

// Paints the room plan's areas with a QPainter: the time scale, the season and event strips,
// the room rows with their bars and out-of-order blocks, and the waiting area. Where things
// lie comes from the plan's geometry; these functions only draw, so that a test can paint into
// an image and look at its pixels.

#include "roomplan/bpconf.h"
#include "roomplan/bpdata.h"
#include "roomplan/plangeometry.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QList>
#include <QRect>

#include <functional>

class QPainter;

// What every area paints from: the data, the frame, the settings and the selection.
struct TPlanView
{
    const TBPData *Bpd = nullptr;
    TZf Zf;
    TBPConfSet Display;
    bool NoHalfDay = false; // bars from the start of a day
    bool ExactTimes = false; // bars at check-in and check-out times
    bool AbgerechetStatus = true; // billed bookings carry the billed mark
    int SelResNr = -1; // the selected reservation, -1 for none
    int SelBuchNr = -1; // its booking
    QDate Today;

    int RowHeight() const { return Display.ScaleSets.Buchung.RowHeight; }
    int WarteHeight() const { return Display.ScaleSets.Ueberbuchung.RowHeight; }
    // The geometry of a row whose bar area runs from L to R.
    TPlanGeometry Geometry(int L, int R) const;
    bool IsHoliday(const QDate &day) const { return Bpd && Bpd->IsFeiertag(day); }
};

// A font of the plan settings: its size counts as points of a 96-dpi screen, whatever the
// workstation's resolution, so that the plan's arithmetic of text lines holds.
QFont PlanFont(const QString &name, int size);

// The time scale of a frame in the rectangle: labels in scale mode, day shading and day lines
// in body mode.
void PaintZeitSkala(QPainter &p, const QRect &r, const TZf &zf, bool scaleMode,
                    const TBPConfSet &display, const std::function<bool(const QDate &)> &isHoliday,
                    const QDate &today);

void PaintSkalaStrip(QPainter &p, const QRect &client, const TPlanView &v);
void PaintSaisonStrip(QPainter &p, const QRect &client, const TPlanView &v);
// The room rows from the first shown one on, as many as fit; stores each row's bar area.
void PaintBelegArea(QPainter &p, const QRect &client, const TPlanView &v,
                    const QList<TObjektRow *> &shown, int firstShown);
void PaintWarteArea(QPainter &p, const QRect &client, const TPlanView &v, int firstLine);
// One reservation bar between top and bottom.
void PaintBar(QPainter &p, const TPlanGeometry &g, TZeitItem &bar, int top, int bottom,
              const TPlanView &v);

// A mouse mark: the colour blended over what is painted at the mark's opacity.
void PaintMouseMark(QPainter &p, const QRect &r, const QColor &color);
