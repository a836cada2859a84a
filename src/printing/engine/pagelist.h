#pragma once

#include "layout.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QTemporaryFile;

// One thing drawn on a page, in millimetres from the page's top left corner.
struct TPageItem
{
    enum TKind { piText, piLine, piRect, piFilledRect, piImage, piPolygon };
    TKind Kind = piText;
    QRectF Rect;
    QString Text;
    TFontSpec Font;
    TAlign Align = TAlign::Left;
    double LineWidth = 0.3;
    QImage Picture;
    // A filled rectangle's or a polygon's fill (invalid: the chart colour, or none for a
    // polygon); the colour of a text, a line or a frame (invalid: black).
    QColor Color;
    QPolygonF Points; // a polygon's corners, outlined in black with LineWidth (0: no outline)
    // The layout object drawn: its section (0 page header, 1 first page, 2 last page, 3 page
    // footer) and its index there; -1 for table rows and the letterhead. The designer finds
    // objects on the page by it.
    int Section = -1;
    int Object = -1;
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

// Finished pages in the order they were laid out: held in memory, or written to a temporary
// file as they come, so that a list of any length keeps only the pages being laid out. A
// picture is kept once however many pages show it.
class TPageSpool
{
public:
    explicit TPageSpool(bool onDisk = false);
    ~TPageSpool();
    TPageSpool(const TPageSpool &) = delete;
    TPageSpool &operator=(const TPageSpool &) = delete;

    // False with Error() set when the temporary file cannot be written.
    bool Append(const TReportPage &page);
    int Count() const { return int(m_offsets.size() + m_pages.size()); }
    TReportPage At(int index) const;
    const QString &Error() const { return m_error; }

private:
    bool m_onDisk;
    TPageList m_pages;
    std::unique_ptr<QTemporaryFile> m_file;
    QList<qint64> m_offsets;
    QList<QImage> m_pictures;
    QHash<qint64, int> m_pictureIndex;
    QString m_error;
};

namespace PageRender {

// Text is laid out in a reference space of 720 dots per inch, so that line breaks do not depend
// on the device the page is replayed on.
constexpr double RefDpi = 720.0;
constexpr double RefPxPerMm = RefDpi / 25.4;

// The width in millimetres of a text on one line.
double TextWidth(const QString &text, const TFontSpec &font);
// The height in millimetres of a text wrapped into the given width.
double TextHeight(const QString &text, const TFontSpec &font, double widthMm);
// The same for a text about to be drawn: a word wider than the width gets line breaks where
// it reaches the edge, so that it is wrapped rather than cut off.
double FitText(QString &text, const TFontSpec &font, double widthMm);
// Splits a wrapped text after the last whole line that fits into heightMm: head gets the lines
// that fit (at least one), tail the rest (empty when all fit).
void SplitText(const QString &text, const TFontSpec &font, double widthMm, double heightMm,
               QString &head, QString &tail);
// The page as a printer or PDF writer takes it: a standard size in either orientation keeps
// its name (297 x 210 mm is A4 landscape), any other size is custom; no margins.
QPageLayout PageLayoutOf(const TReportPage &page);
// The painter stands at the page's top left corner with pxPerMm device pixels per millimetre.
void PaintPage(QPainter &painter, const TReportPage &page, double pxPerMm);
// The page as an image at the given resolution, white background.
QImage PageImage(const TReportPage &page, double dpi);
// Writes the pages into a PDF file; false with a German error text.
bool WritePdf(const TPageList &pages, const QString &path, const QString &title, QString &error);
// The same for pages handed out one at a time, so that only one is held at once.
bool WritePdf(int pageCount, const std::function<TReportPage(int index)> &page, const QString &path,
              const QString &title, QString &error);

} // namespace PageRender
