#include "layoutfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kRoot = QStringLiteral("GastrionReport");

QString Num(double v)
{
    return QString::number(v, 'g', 10);
}

QString AlignText(TAlign a)
{
    switch (a) {
    case TAlign::Center:
        return QStringLiteral("center");
    case TAlign::Right:
        return QStringLiteral("right");
    default:
        return QStringLiteral("left");
    }
}

TAlign AlignOf(QStringView s)
{
    if (s == QLatin1String("center"))
        return TAlign::Center;
    if (s == QLatin1String("right"))
        return TAlign::Right;
    return TAlign::Left;
}

const char *KindName(TLayoutObject::TKind k)
{
    switch (k) {
    case TLayoutObject::okLine:
        return "Line";
    case TLayoutObject::okRect:
        return "Rect";
    case TLayoutObject::okImage:
        return "Image";
    case TLayoutObject::okChart:
        return "Chart";
    default:
        return "Text";
    }
}

void WriteFont(QXmlStreamWriter &w, const TFontSpec &f)
{
    w.writeAttribute(QStringLiteral("font"), f.Family);
    w.writeAttribute(QStringLiteral("size"), Num(f.Size));
    if (f.Bold)
        w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
    if (f.Italic)
        w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
}

void WriteCell(QXmlStreamWriter &w, const TTableCell &c)
{
    w.writeStartElement(QStringLiteral("Cell"));
    w.writeAttribute(QStringLiteral("width"), Num(c.Width));
    w.writeAttribute(QStringLiteral("align"), AlignText(c.Align));
    WriteFont(w, c.Font);
    if (c.Border)
        w.writeAttribute(QStringLiteral("border"), QStringLiteral("1"));
    if (!c.Fill.isEmpty())
        w.writeAttribute(QStringLiteral("fill"), c.Fill);
    if (!c.StyleCondition.isEmpty())
        w.writeAttribute(QStringLiteral("stylecondition"), c.StyleCondition);
    if (!c.StyleFill.isEmpty())
        w.writeAttribute(QStringLiteral("stylefill"), c.StyleFill);
    w.writeCharacters(c.Text);
    w.writeEndElement();
}

void WriteCells(QXmlStreamWriter &w, const QString &element, const QList<TTableCell> &cells)
{
    w.writeStartElement(element);
    for (const TTableCell &c : cells)
        WriteCell(w, c);
    w.writeEndElement();
}

void WriteSection(QXmlStreamWriter &w, const QString &kind, const TSection &s)
{
    w.writeStartElement(QStringLiteral("Section"));
    w.writeAttribute(QStringLiteral("kind"), kind);
    w.writeAttribute(QStringLiteral("height"), Num(s.Height));
    for (const TLayoutObject &o : s.Objects) {
        w.writeStartElement(QLatin1String(KindName(o.Kind)));
        w.writeAttribute(QStringLiteral("name"), o.Name);
        w.writeAttribute(QStringLiteral("x"), Num(o.Rect.x()));
        w.writeAttribute(QStringLiteral("y"), Num(o.Rect.y()));
        w.writeAttribute(QStringLiteral("w"), Num(o.Rect.width()));
        w.writeAttribute(QStringLiteral("h"), Num(o.Rect.height()));
        if (!o.Condition.isEmpty())
            w.writeAttribute(QStringLiteral("condition"), o.Condition);
        switch (o.Kind) {
        case TLayoutObject::okText:
            w.writeAttribute(QStringLiteral("align"), AlignText(o.Align));
            WriteFont(w, o.Font);
            w.writeCharacters(o.Text);
            break;
        case TLayoutObject::okLine:
        case TLayoutObject::okRect:
            w.writeAttribute(QStringLiteral("width"), Num(o.LineWidth));
            break;
        case TLayoutObject::okImage:
            w.writeAttribute(QStringLiteral("file"), o.Text);
            break;
        case TLayoutObject::okChart:
            w.writeAttribute(QStringLiteral("label"), o.ChartLabel);
            w.writeAttribute(QStringLiteral("value"), o.ChartValue);
            for (int i = 0; i < o.ChartValues.size(); ++i)
                w.writeAttribute(QStringLiteral("value%1").arg(i + 2), o.ChartValues[i]);
            if (!o.ChartLegend.isEmpty())
                w.writeAttribute(QStringLiteral("legend"), o.ChartLegend.join(QLatin1Char('|')));
            WriteFont(w, o.Font);
            w.writeCharacters(o.Text);
            break;
        }
        w.writeEndElement();
    }
    w.writeEndElement();
}

TFontSpec ReadFont(const QXmlStreamAttributes &a)
{
    TFontSpec f;
    if (a.hasAttribute(QLatin1String("font")))
        f.Family = a.value(QLatin1String("font")).toString();
    if (a.hasAttribute(QLatin1String("size")))
        f.Size = a.value(QLatin1String("size")).toDouble();
    f.Bold = a.value(QLatin1String("bold")) == QLatin1String("1");
    f.Italic = a.value(QLatin1String("italic")) == QLatin1String("1");
    return f;
}

double Attr(const QXmlStreamAttributes &a, const char *name, double fallback = 0)
{
    bool ok = false;
    const double v = a.value(QLatin1String(name)).toDouble(&ok);
    return ok ? v : fallback;
}

QList<TTableCell> ReadCells(QXmlStreamReader &r)
{
    QList<TTableCell> cells;
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("Cell")) {
            r.skipCurrentElement();
            continue;
        }
        TTableCell c;
        const auto a = r.attributes();
        c.Width = Attr(a, "width", 30);
        c.Align = AlignOf(a.value(QLatin1String("align")));
        c.Font = ReadFont(a);
        c.Border = a.value(QLatin1String("border")) == QLatin1String("1");
        c.Fill = a.value(QLatin1String("fill")).toString();
        c.StyleCondition = a.value(QLatin1String("stylecondition")).toString();
        c.StyleFill = a.value(QLatin1String("stylefill")).toString();
        c.Text = r.readElementText();
        cells.append(c);
    }
    return cells;
}

TSection ReadSection(QXmlStreamReader &r)
{
    TSection s;
    s.Height = Attr(r.attributes(), "height");
    while (r.readNextStartElement()) {
        TLayoutObject o;
        const QStringView n = r.name();
        if (n == QLatin1String("Text"))
            o.Kind = TLayoutObject::okText;
        else if (n == QLatin1String("Line"))
            o.Kind = TLayoutObject::okLine;
        else if (n == QLatin1String("Rect"))
            o.Kind = TLayoutObject::okRect;
        else if (n == QLatin1String("Image"))
            o.Kind = TLayoutObject::okImage;
        else if (n == QLatin1String("Chart"))
            o.Kind = TLayoutObject::okChart;
        else {
            r.skipCurrentElement();
            continue;
        }
        const auto a = r.attributes();
        o.Name = a.value(QLatin1String("name")).toString();
        o.Rect = QRectF(Attr(a, "x"), Attr(a, "y"), Attr(a, "w"), Attr(a, "h"));
        o.Condition = a.value(QLatin1String("condition")).toString();
        o.Align = AlignOf(a.value(QLatin1String("align")));
        o.Font = ReadFont(a);
        o.LineWidth = Attr(a, "width", 0.3);
        o.ChartLabel = a.value(QLatin1String("label")).toString();
        o.ChartValue = a.value(QLatin1String("value")).toString();
        for (int i = 2; a.hasAttribute(QStringLiteral("value%1").arg(i)); ++i)
            o.ChartValues << a.value(QStringLiteral("value%1").arg(i)).toString();
        if (a.hasAttribute(QLatin1String("legend")))
            o.ChartLegend = a.value(QLatin1String("legend")).toString().split(QLatin1Char('|'));
        if (o.Kind == TLayoutObject::okImage) {
            o.Text = a.value(QLatin1String("file")).toString();
            r.skipCurrentElement();
        } else if (o.Kind == TLayoutObject::okText || o.Kind == TLayoutObject::okChart) {
            o.Text = r.readElementText();
        } else {
            r.skipCurrentElement();
        }
        s.Objects.append(o);
    }
    return s;
}

void ReadTable(QXmlStreamReader &r, TTable &t)
{
    const auto attributes = r.attributes();
    t.Filter = attributes.value(QLatin1String("filter")).toString();
    t.PagePerRecord = attributes.value(QLatin1String("pagePerRecord")) == QLatin1String("1");
    t.RepeatColumns = qMax(0, int(Attr(attributes, "repeatColumns")));
    while (r.readNextStartElement()) {
        const QStringView n = r.name();
        if (n == QLatin1String("Header")) {
            t.Header = ReadCells(r);
        } else if (n == QLatin1String("Footer")) {
            t.Footer = ReadCells(r);
        } else if (n == QLatin1String("PageFooter")) {
            t.PageFooter = ReadCells(r);
        } else if (n == QLatin1String("CarryOver")) {
            t.CarryOver = ReadCells(r);
        } else if (n == QLatin1String("Group")) {
            TTableGroup g;
            g.Name = r.attributes().value(QLatin1String("name")).toString();
            g.Expr = r.attributes().value(QLatin1String("expr")).toString();
            while (r.readNextStartElement()) {
                if (r.name() == QLatin1String("Header"))
                    g.Header = ReadCells(r);
                else if (r.name() == QLatin1String("Footer"))
                    g.Footer = ReadCells(r);
                else
                    r.skipCurrentElement();
            }
            t.Groups.append(g);
        } else if (n == QLatin1String("Line")) {
            TTableLine l;
            l.Name = r.attributes().value(QLatin1String("name")).toString();
            l.Condition = r.attributes().value(QLatin1String("condition")).toString();
            l.Cells = ReadCells(r);
            t.Lines.append(l);
        } else {
            r.skipCurrentElement();
        }
    }
}

} // namespace

QByteArray LayoutFile::ToXml(const TReportLayout &layout)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("version"), QString::number(TReportLayout::FormatVersion));
    w.writeStartElement(QStringLiteral("Page"));
    w.writeAttribute(QStringLiteral("width"), Num(layout.PageWidth));
    w.writeAttribute(QStringLiteral("height"), Num(layout.PageHeight));
    w.writeAttribute(QStringLiteral("left"), Num(layout.MarginLeft));
    w.writeAttribute(QStringLiteral("top"), Num(layout.MarginTop));
    w.writeAttribute(QStringLiteral("right"), Num(layout.MarginRight));
    w.writeAttribute(QStringLiteral("bottom"), Num(layout.MarginBottom));
    w.writeEndElement();
    if (!layout.Letterhead.isEmpty()) {
        w.writeStartElement(QStringLiteral("Letterhead"));
        w.writeAttribute(QStringLiteral("file"), layout.Letterhead);
        w.writeEndElement();
    }
    WriteSection(w, QStringLiteral("PageHeader"), layout.PageHeader);
    WriteSection(w, QStringLiteral("FirstPage"), layout.FirstPage);
    w.writeStartElement(QStringLiteral("Table"));
    w.writeAttribute(QStringLiteral("filter"), layout.Table.Filter);
    if (layout.Table.PagePerRecord)
        w.writeAttribute(QStringLiteral("pagePerRecord"), QStringLiteral("1"));
    if (layout.Table.RepeatColumns > 0)
        w.writeAttribute(QStringLiteral("repeatColumns"),
                         QString::number(layout.Table.RepeatColumns));
    WriteCells(w, QStringLiteral("Header"), layout.Table.Header);
    for (const TTableGroup &g : layout.Table.Groups) {
        w.writeStartElement(QStringLiteral("Group"));
        w.writeAttribute(QStringLiteral("name"), g.Name);
        w.writeAttribute(QStringLiteral("expr"), g.Expr);
        WriteCells(w, QStringLiteral("Header"), g.Header);
        WriteCells(w, QStringLiteral("Footer"), g.Footer);
        w.writeEndElement();
    }
    for (const TTableLine &l : layout.Table.Lines) {
        w.writeStartElement(QStringLiteral("Line"));
        w.writeAttribute(QStringLiteral("name"), l.Name);
        w.writeAttribute(QStringLiteral("condition"), l.Condition);
        for (const TTableCell &c : l.Cells)
            WriteCell(w, c);
        w.writeEndElement();
    }
    WriteCells(w, QStringLiteral("Footer"), layout.Table.Footer);
    if (!layout.Table.PageFooter.isEmpty())
        WriteCells(w, QStringLiteral("PageFooter"), layout.Table.PageFooter);
    if (!layout.Table.CarryOver.isEmpty())
        WriteCells(w, QStringLiteral("CarryOver"), layout.Table.CarryOver);
    w.writeEndElement();
    WriteSection(w, QStringLiteral("LastPage"), layout.LastPage);
    WriteSection(w, QStringLiteral("PageFooter"), layout.PageFooter);
    if (layout.Record.Height > 0 || !layout.Record.Objects.isEmpty())
        WriteSection(w, QStringLiteral("Record"), layout.Record);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool LayoutFile::FromXml(const QByteArray &data, TReportLayout &layout, QString &error)
{
    QXmlStreamReader r(data);
    if (!r.readNextStartElement() || r.name() != kRoot) {
        error = QStringLiteral("Die Datei ist kein Report-Layout dieses Programms.");
        return false;
    }
    const QString version = r.attributes().value(QLatin1String("version")).toString();
    if (version != QString::number(TReportLayout::FormatVersion)) {
        error
            = QStringLiteral(
                  "Das Report-Layout hat die Version \"%1\", die dieses Programm nicht lesen kann.")
                  .arg(version);
        return false;
    }
    TReportLayout l;
    while (r.readNextStartElement()) {
        const QStringView n = r.name();
        const auto a = r.attributes();
        if (n == QLatin1String("Page")) {
            l.PageWidth = Attr(a, "width", 210);
            l.PageHeight = Attr(a, "height", 297);
            l.MarginLeft = Attr(a, "left");
            l.MarginTop = Attr(a, "top");
            l.MarginRight = Attr(a, "right");
            l.MarginBottom = Attr(a, "bottom");
            r.skipCurrentElement();
        } else if (n == QLatin1String("Letterhead")) {
            l.Letterhead = a.value(QLatin1String("file")).toString();
            r.skipCurrentElement();
        } else if (n == QLatin1String("Section")) {
            const QString kind = a.value(QLatin1String("kind")).toString();
            TSection s = ReadSection(r);
            if (kind == QLatin1String("PageHeader"))
                l.PageHeader = s;
            else if (kind == QLatin1String("FirstPage"))
                l.FirstPage = s;
            else if (kind == QLatin1String("LastPage"))
                l.LastPage = s;
            else if (kind == QLatin1String("PageFooter"))
                l.PageFooter = s;
            else if (kind == QLatin1String("Record"))
                l.Record = s;
        } else if (n == QLatin1String("Table")) {
            ReadTable(r, l.Table);
        } else {
            r.skipCurrentElement();
        }
    }
    if (r.hasError()) {
        error = QStringLiteral("Das Report-Layout ist beschädigt: %1 (Zeile %2).")
                    .arg(r.errorString())
                    .arg(r.lineNumber());
        return false;
    }
    if (l.PageWidth <= l.MarginLeft + l.MarginRight
        || l.PageHeight <= l.MarginTop + l.MarginBottom) {
        error = QStringLiteral("Das Report-Layout hat ungültige Seitenmaße.");
        return false;
    }
    layout = l;
    return true;
}

bool LayoutFile::Load(const QString &path, TReportLayout &layout, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Die Report-Datei \"%1\" kann nicht geöffnet werden: %2")
                    .arg(path, f.errorString());
        return false;
    }
    if (!FromXml(f.readAll(), layout, error)) {
        error = QStringLiteral("\"%1\": %2").arg(QFileInfo(path).fileName(), error);
        return false;
    }
    return true;
}

bool LayoutFile::Save(const QString &path, const TReportLayout &layout, QString &error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ToXml(layout)) < 0 || !f.commit()) {
        error = QStringLiteral("Die Report-Datei \"%1\" kann nicht gespeichert werden: %2")
                    .arg(path, f.errorString());
        return false;
    }
    return true;
}

QString LayoutFile::FindFile(const QString &name, const QStringList &searchDirs)
{
    if (QFileInfo(name).isAbsolute() || searchDirs.isEmpty())
        return name;
    for (const QString &dir : searchDirs)
        if (!dir.isEmpty() && QFileInfo::exists(QDir(dir).filePath(name)))
            return QDir(dir).filePath(name);
    return QDir(searchDirs.first()).filePath(name);
}
