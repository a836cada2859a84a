#include "pagelist.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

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
    f.setPointSizeF(qMax(0.5, spec.Size * PageRender::RefDpi / deviceDpi));
    f.setBold(spec.Bold);
    f.setItalic(spec.Italic);
    f.setStyleStrategy(QFont::ForceOutline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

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

double PageRender::TextHeight(const QString &text, const TFontSpec &font, double widthMm)
{
    const QFontMetricsF fm(DeviceFont(font, RefDpi), &ReferenceDevice());
    const double lineHeight = fm.lineSpacing();
    if (text.isEmpty())
        return lineHeight / RefPxPerMm;
    const QRectF r
        = fm.boundingRect(QRectF(0, 0, widthMm * RefPxPerMm, 1e7), Flags(TAlign::Left), text);
    return qMax(r.height(), lineHeight) / RefPxPerMm;
}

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
            painter.setPen(Qt::black);
            painter.setFont(DeviceFont(item.Font, deviceDpi));
            painter.drawText(r, Flags(item.Align), item.Text);
            break;
        case TPageItem::piLine:
            painter.setPen(QPen(Qt::black, item.LineWidth * RefPxPerMm));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case TPageItem::piRect:
            painter.setPen(QPen(Qt::black, item.LineWidth * RefPxPerMm));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            break;
        case TPageItem::piFilledRect:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x4a, 0x6f, 0xa5));
            painter.drawRect(r);
            break;
        case TPageItem::piImage:
            if (!item.Picture.isNull())
                painter.drawImage(r, item.Picture);
            break;
        }
    }
    painter.restore();
}

QImage PageRender::PageImage(const TReportPage &page, double dpi)
{
    const double pxPerMm = dpi / 25.4;
    QImage image(qMax(1, qRound(page.Width * pxPerMm)), qMax(1, qRound(page.Height * pxPerMm)),
                 QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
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
    const auto sizeOf = [](const TReportPage &p) {
        return QPageSize(QSizeF(p.Width, p.Height), QPageSize::Millimeter);
    };
    const TReportPage empty;
    writer.setPageSize(sizeOf(pages.isEmpty() ? empty : pages.first()));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("Die PDF-Datei \"%1\" kann nicht geschrieben werden.").arg(path);
        return false;
    }
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(sizeOf(pages[i]));
            writer.newPage();
        }
        PaintPage(painter, pages[i], writer.resolution() / 25.4);
    }
    painter.end();
    return true;
}
