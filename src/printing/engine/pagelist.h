#pragma once

#include "layout.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// One thing drawn on a page, in millimetres from the page's top left corner.
struct TPageItem
{
    enum TKind { piText, piLine, piRect, piFilledRect, piImage };
    TKind Kind = piText;
    QRectF Rect;
    QString Text;
    TFontSpec Font;
    TAlign Align = TAlign::Left;
    double LineWidth = 0.3;
    QImage Picture;
};

// A rendered page, independent of the device it is replayed on.
struct TReportPage
{
    double Width = 210;
    double Height = 297;
    QList<TPageItem> Items;

    // The texts of the page in drawing order, for checks.
    QStringList Texts() const;
};

using TPageList = QList<TReportPage>;

namespace PageRender {

// Text is laid out in a reference space of 720 dots per inch, so that line breaks do not depend
// on the device the page is replayed on.
constexpr double RefDpi = 720.0;
constexpr double RefPxPerMm = RefDpi / 25.4;

// The height in millimetres of a text wrapped into the given width.
double TextHeight(const QString &text, const TFontSpec &font, double widthMm);
// The painter stands at the page's top left corner with pxPerMm device pixels per millimetre.
void PaintPage(QPainter &painter, const TReportPage &page, double pxPerMm);
// The page as an image at the given resolution, white background.
QImage PageImage(const TReportPage &page, double dpi);
// Writes the pages into a PDF file; false with a German error text.
bool WritePdf(const TPageList &pages, const QString &path, const QString &title, QString &error);

} // namespace PageRender
