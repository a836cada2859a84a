/*
 * Measures, draws, exports and stores report pages whose items are placed in millimetres.
 * Measuring and painting share a reference space of 720 units per inch: text is measured against a
 * reference image, and PaintPage scales the painter so that the same units fit the target device.
 * PageImage and WritePdf prepare a device and leave the drawing to PaintPage. The spool keeps
 * finished pages in a list or as consecutive records in a temporary file, with the pictures held
 * in memory.
 */
#include "pagelist.h"

#include <QDataStream>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTextLayout>

namespace {

const QImage &ReferenceDevice()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(PageRender::RefDpi / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return image;
}

// A font whose size in the painter's reference space is the layout's size at 720 dpi.
QFont DeviceFont(const TFontSpec &spec, double deviceDpi)
{
    QFont f(spec.Family);
    // Qt turns points into pixels with the device's own dpi, so the size is scaled against it: 10
    // points become 12 at 600 dpi and 75 at 96 dpi, and both come out as 100 units. The lower
    // bound keeps the size above zero, as setPointSizeF requires.
    f.setPointSizeF(qMax(0.5, spec.Size * PageRender::RefDpi / deviceDpi));
    f.setBold(spec.Bold);
    f.setItalic(spec.Italic);
    f.setStyleStrategy(QFont::ForceOutline);
    // Hinting would fit glyph widths to one device's pixels, and painted text would no longer
    // match its measured width.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Measuring and painting both take their flags from here, so that they wrap by the same rules.
int Flags(TAlign align)
{
    int flags = Qt::TextWordWrap | Qt::AlignTop;
    switch (align) {
    case TAlign::Center:
        return flags | Qt::AlignHCenter;
    case TAlign::Right:
        return flags | Qt::AlignRight;
    default:
        return flags | Qt::AlignLeft;
    }
}

// The metrics of a font in the reference space, made once per font.
const QFontMetricsF &Metrics(const TFontSpec &spec)
{
    // One cache per thread needs no lock. The shared pointer keeps the metrics at their address
    // when the hash grows, so references handed out earlier stay valid.
    thread_local QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    const QString key = QStringLiteral("%1|%2|%3%4")
                            .arg(spec.Family)
                            .arg(spec.Size)
                            .arg(spec.Bold ? 'b' : '-')
                            .arg(spec.Italic ? 'i' : '-');
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key,
                          std::make_shared<QFontMetricsF>(DeviceFont(spec, PageRender::RefDpi),
                                                          &ReferenceDevice()));
    return **it;
}

// Words wider than the width get line breaks where they reach its edge; the rest stays.
QString BreakLongWords(const QString &text, const QFontMetricsF &fm, double width)
{
    QString out;
    QString word;
    const auto flush = [&] {
        if (fm.horizontalAdvance(word) > width) {
            QString line;
            for (const QChar c : std::as_const(word)) {
                // The test for an empty line gives each line at least one character, even when the
                // width is smaller than that. With room for four equally wide characters,
                // abcdefghij becomes abcd, efgh and ij.
                if (!line.isEmpty() && fm.horizontalAdvance(line + c) > width) {
                    out += line + QLatin1Char('\n');
                    line.clear();
                }
                line += c;
            }
            out += line;
        } else {
            out += word;
        }
        word.clear();
    };
    for (const QChar c : text) {
        if (c.isSpace()) {
            flush();
            out += c;
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

QRectF Ref(const QRectF &mm)
{
    const double k = PageRender::RefPxPerMm;
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
}

} // namespace

QStringList TReportPage::Texts() const
{
    QStringList out;
    for (const TPageItem &i : Items)
        if (i.Kind == TPageItem::piText)
            out << i.Text;
    return out;
}

// May change text, and the returned height holds for the changed string, so that is the one to
// draw. An empty text counts as one line.
double PageRender::FitText(QString &text, const TFontSpec &font, double widthMm)
{
    const QFontMetricsF &fm = Metrics(font);
    const double lineHeight = fm.lineSpacing();
    if (text.isEmpty())
        return lineHeight / RefPxPerMm;
    const double width = widthMm * RefPxPerMm;
    const QRectF box(0, 0, width, 1e7);
    QRectF r = fm.boundingRect(box, Flags(TAlign::Left), text);
    // Wider than the box only when a word does not fit into a line of its own.
    if (r.width() > width + 0.5) {
        // The half unit of tolerance, about 0.02 mm, absorbs rounding in the metrics. The new
        // breaks add lines, so the height is measured again.
        text = BreakLongWords(text, fm, width);
        r = fm.boundingRect(box, Flags(TAlign::Left), text);
    }
    return qMax(r.height(), lineHeight) / RefPxPerMm;
}

double PageRender::TextWidth(const QString &text, const TFontSpec &font)
{
    return Metrics(font).horizontalAdvance(text) / RefPxPerMm;
}

// Leaves the text as it is: a word wider than the width stays on one line here, while FitText
// breaks it, so the two heights can differ.
double PageRender::TextHeight(const QString &text, const TFontSpec &font, double widthMm)
{
    const QFontMetricsF &fm = Metrics(font);
    const double lineHeight = fm.lineSpacing();
    if (text.isEmpty())
        return lineHeight / RefPxPerMm;
    const QRectF r
        = fm.boundingRect(QRectF(0, 0, widthMm * RefPxPerMm, 1e7), Flags(TAlign::Left), text);
    return qMax(r.height(), lineHeight) / RefPxPerMm;
}

// Lays the text out line by line and cuts where the first line that no longer fits begins. head
// must not be the same string as text, because text is read again for tail after head is assigned.
void PageRender::SplitText(const QString &text, const TFontSpec &font, double widthMm,
                           double heightMm, QString &head, QString &tail)
{
    const QFont f = DeviceFont(font, RefDpi);
    const QFontMetricsF &fm = Metrics(font);
    QString laid = text;
    // QTextLayout breaks at the line separator, not at a newline. One character replaces one, so
    // positions in laid also hold in text.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, f, &ReferenceDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    // The small addend keeps a height of exactly n lines from falling to n - 1 through rounding.
    // With lines of 120 units, 10 mm are 283.5 units and give 2 lines. The minimum of one lets
    // repeated splitting move forward.
    const int fit = qMax(1, int((heightMm * RefPxPerMm + 1e-6) / fm.lineSpacing()));
    int cut = int(text.size());
    layout.beginLayout();
    for (int n = 0;; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(widthMm * RefPxPerMm);
        if (n == fit) {
            cut = line.textStart();
            break;
        }
    }
    layout.endLayout();
    head = text.left(cut);
    tail = text.mid(cut);
    // The break between the two parts belongs to neither.
    if (head.endsWith(QLatin1Char('\n')))
        head.chop(1);
}

QPageLayout PageRender::PageLayoutOf(const TReportPage &page)
{
    // QPageLayout takes the portrait size and swaps the sides itself for landscape, so 297 x 210
    // is passed as 210 x 297. A square page counts as portrait.
    const bool landscape = page.Width > page.Height;
    const QSizeF portrait
        = landscape ? QSizeF(page.Height, page.Width) : QSizeF(page.Width, page.Height);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Replays the items in list order, so later ones cover earlier ones. Each kind sets the pen or
// brush it depends on, since the previous item's are still in place.
void PageRender::PaintPage(QPainter &painter, const TReportPage &page, double pxPerMm)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(pxPerMm / RefPxPerMm, pxPerMm / RefPxPerMm);
    const double deviceDpi = painter.device() ? painter.device()->logicalDpiY() : RefDpi;
    for (const TPageItem &item : page.Items) {
        const QRectF r = Ref(item.Rect);
        switch (item.Kind) {
        case TPageItem::piText:
            painter.setPen(item.Color.isValid() ? item.Color : QColor(Qt::black));
            painter.setFont(DeviceFont(item.Font, deviceDpi));
            painter.drawText(r, Flags(item.Align), item.Text);
            break;
        case TPageItem::piLine:
            painter.setPen(QPen(item.Color.isValid() ? item.Color : QColor(Qt::black),
                                item.LineWidth * RefPxPerMm));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case TPageItem::piRect:
            painter.setPen(QPen(item.Color.isValid() ? item.Color : QColor(Qt::black),
                                item.LineWidth * RefPxPerMm));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            break;
        case TPageItem::piFilledRect:
            painter.setPen(Qt::NoPen);
            painter.setBrush(item.Color.isValid() ? item.Color : QColor(0x4a, 0x6f, 0xa5));
            painter.drawRect(r);
            break;
        case TPageItem::piImage:
            if (!item.Picture.isNull())
                painter.drawImage(r, item.Picture);
            break;
        case TPageItem::piPolygon: {
            QPolygonF ref;
            ref.reserve(item.Points.size());
            for (const QPointF &pt : item.Points)
                ref << pt * RefPxPerMm;
            // A pen of width 0 would still draw a hairline in Qt, so a missing outline needs
            // NoPen.
            painter.setPen(item.LineWidth > 0 ? QPen(Qt::black, item.LineWidth * RefPxPerMm)
                                              : QPen(Qt::NoPen));
            painter.setBrush(item.Color.isValid() ? QBrush(item.Color) : QBrush(Qt::NoBrush));
            painter.drawPolygon(ref);
            break;
        }
        }
    }
    painter.restore();
}

QImage PageRender::PageImage(const TReportPage &page, double dpi)
{
    const double pxPerMm = dpi / 25.4;
    // A page of 210 x 297 mm at 96 dpi gives 794 x 1123 pixels. The minimum of one pixel avoids a
    // null image, which cannot be painted on.
    QImage image(qMax(1, qRound(page.Width * pxPerMm)), qMax(1, qRound(page.Height * pxPerMm)),
                 QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    // PaintPage sizes its fonts by the resolution the image reports, so this has to come before
    // painting.
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintPage(p, page, pxPerMm);
    return image;
}

bool PageRender::WritePdf(const TPageList &pages, const QString &path, const QString &title,
                          QString &error)
{
    return WritePdf(
        int(pages.size()), [&pages](int i) { return pages[i]; }, path, title, error);
}

bool PageRender::WritePdf(int pageCount, const std::function<TReportPage(int index)> &page,
                          const QString &path, const QString &title, QString &error)
{
    // Opening the file first yields the system's reason for the error text. It also empties an
    // existing file, whose old content is then gone even if a later step fails.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Die PDF-Datei \"%1\" kann nicht geschrieben werden: %2")
                    .arg(path, probe.errorString());
        return false;
    }
    probe.close();
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Dovran Gastrion"));
    writer.setResolution(600);
    const auto failed = [&] {
        error = QStringLiteral("Die PDF-Datei \"%1\" kann nicht geschrieben werden.").arg(path);
        return false;
    };
    // A page without a sound size (not a number, say) has no valid layout; the writer would
    // take it silently.
    const auto setLayout = [&writer](const TReportPage &p) {
        const QPageLayout layout = PageLayoutOf(p);
        return layout.isValid() && writer.setPageLayout(layout);
    };
    TReportPage current = pageCount > 0 ? page(0) : TReportPage();
    // begin opens the first page, so its layout has to be set before. With no pages this is the
    // default page, and the PDF holds one blank page.
    if (!setLayout(current))
        return failed();
    QPainter painter;
    if (!painter.begin(&writer))
        return failed();
    for (int i = 0; i < pageCount; ++i) {
        if (i > 0) {
            current = page(i);
            // newPage opens the page with the layout set last, so setLayout has to come first.
            if (!setLayout(current) || !writer.newPage()) {
                painter.end();
                return failed();
            }
        }
        PaintPage(painter, current, writer.resolution() / 25.4);
    }
    // The writer does not report a failed write (a full disk, a vanished folder): a written
    // PDF ends with its end-of-file mark.
    if (!painter.end())
        return failed();
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly) || written.size() < 32
        || !written.seek(written.size() - 32) || !written.read(32).contains("%%EOF"))
        return failed();
    return true;
}

namespace {

// The spool's record of one page; pictures are kept by index.
void WritePage(QDataStream &out, const TReportPage &page, QList<QImage> &pictures,
               QHash<qint64, int> &index)
{
    // The record carries no field names, so ReadPage must read the same types in the same order.
    // Section and Object are not written; items read back have their default of -1.
    out << page.Width << page.Height << qint32(page.Items.size());
    for (const TPageItem &i : page.Items) {
        qint32 picture = -1;
        if (!i.Picture.isNull()) {
            // Copies of a QImage share their cache key, so an image on 500 pages is stored once.
            // The list only grows, which keeps the numbers in earlier records valid.
            auto it = index.constFind(i.Picture.cacheKey());
            if (it == index.constEnd()) {
                it = index.insert(i.Picture.cacheKey(), int(pictures.size()));
                pictures << i.Picture;
            }
            picture = *it;
        }
        out << qint8(i.Kind) << i.Rect << i.Text << i.Font.Family << i.Font.Size << i.Font.Bold
            << i.Font.Italic << qint8(i.Align) << i.LineWidth << picture << i.Color << i.Points;
    }
}

TReportPage ReadPage(QDataStream &in, const QList<QImage> &pictures)
{
    TReportPage page;
    qint32 count = 0;
    in >> page.Width >> page.Height >> count;
    page.Items.reserve(count);
    for (qint32 n = 0; n < count; ++n) {
        TPageItem i;
        qint8 kind = 0, align = 0;
        qint32 picture = -1;
        in >> kind >> i.Rect >> i.Text >> i.Font.Family >> i.Font.Size >> i.Font.Bold
            >> i.Font.Italic >> align >> i.LineWidth >> picture >> i.Color >> i.Points;
        i.Kind = TPageItem::TKind(kind);
        i.Align = TAlign(align);
        if (picture >= 0 && picture < pictures.size())
            i.Picture = pictures[picture];
        page.Items.append(i);
    }
    return page;
}

} // namespace

TPageSpool::TPageSpool(bool onDisk) : m_onDisk(onDisk)
{
}

// Defined here because the unique_ptr needs the complete QTemporaryFile to delete it, and the
// header only declares that class. Deleting it also removes the file.
TPageSpool::~TPageSpool() = default;

bool TPageSpool::Append(const TReportPage &page)
{
    if (!m_onDisk) {
        m_pages.append(page);
        return true;
    }
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>();
        if (!m_file->open()) {
            m_error = QStringLiteral("Die Seiten des Reports können nicht zwischengespeichert "
                                     "werden: %1")
                          .arg(m_file->errorString());
            return false;
        }
    }
    // At moves the same file position when it reads, so the end has to be sought before each
    // record.
    m_file->seek(m_file->size());
    const qint64 offset = m_file->pos();
    QDataStream out(m_file.get());
    WritePage(out, page, m_pictures, m_pictureIndex);
    if (out.status() != QDataStream::Ok || !m_file->flush()) {
        m_error = QStringLiteral("Die Seiten des Reports können nicht zwischengespeichert "
                                 "werden: %1")
                      .arg(m_file->errorString());
        return false;
    }
    // Recorded only after the flush has succeeded, so Count and At do not include a page whose
    // writing failed.
    m_offsets.append(offset);
    return true;
}

// An index out of range gives a default page, blank and 210 x 297 mm, in both modes. Reading from
// the file moves its position, so calls must not overlap with each other or with Append.
TReportPage TPageSpool::At(int index) const
{
    if (!m_onDisk)
        return m_pages.value(index);
    if (!m_file || index < 0 || index >= m_offsets.size() || !m_file->seek(m_offsets[index]))
        return TReportPage();
    QDataStream in(m_file.get());
    return ReadPage(in, m_pictures);
}
