/*
 * Turns report layouts into XML and back, and loads and saves them as files. Load reads the bytes,
 * looks them up in a cache shared by the whole process, and otherwise hands them to FromXml, which
 * walks the elements with TLayoutReader and then checks the lengths. Faults found on the way are
 * raised as errors of the XML stream itself, which ends the nested loops without return codes.
 * Save checks the lengths, then writes what ToXml builds. Writer and reader must change together:
 * an attribute written but not in the reader's list of names makes the file unreadable.
 */
#include "layoutfile.h"

#include "reportfiletext.h"
#include "reportvalue.h"

#include "foundation/core/xmlfault.h"
#include "foundation/settings/configstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// Written by ToXml and demanded by FromXml; with another name here, files already saved are
// refused.
const QString kRoot = QStringLiteral("GastrionReport");

QString Num(double v)
{
    return QString::number(v, 'g', 10);
}

// TLayoutReader::Align accepts just these three words, so a new alignment has to be added in both
// places.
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

// These are the element names TLayoutReader::Section compares with; a kind without a case of its
// own is written as "Text".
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

// Adds attributes to the element just started, so it must run before any text or child is written.
// A missing bold or italic reads back as false.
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
    if (!c.NumberFormat.isEmpty())
        w.writeAttribute(QStringLiteral("format"), c.NumberFormat);
    if (!c.Fill.isEmpty())
        w.writeAttribute(QStringLiteral("fill"), c.Fill);
    if (!c.StyleCondition.isEmpty())
        w.writeAttribute(QStringLiteral("stylecondition"), c.StyleCondition);
    if (!c.StyleFill.isEmpty())
        w.writeAttribute(QStringLiteral("stylefill"), c.StyleFill);
    // The text comes after the last attribute, because QXmlStreamWriter takes attributes only
    // directly after the start of an element.
    w.writeCharacters(c.Text);
    w.writeEndElement();
}

// The container element is written even for an empty list; callers that want it left out test the
// list first.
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
        // Writes what belongs to the kind and drops the rest: a font set on a line is not saved,
        // and the line reads back with the default font.
        switch (o.Kind) {
        case TLayoutObject::okText:
            w.writeAttribute(QStringLiteral("align"), AlignText(o.Align));
            WriteFont(w, o.Font);
            if (o.Border)
                w.writeAttribute(QStringLiteral("border"), QStringLiteral("1"));
            if (!o.NumberFormat.isEmpty())
                w.writeAttribute(QStringLiteral("format"), o.NumberFormat);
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
            // The first series is the attribute "value", so the further ones count from 2:
            // ChartValues[0] becomes "value2", ChartValues[1] "value3". The reader stops at the
            // first number missing, so the numbering must stay without gaps.
            for (int i = 0; i < o.ChartValues.size(); ++i)
                w.writeAttribute(QStringLiteral("value%1").arg(i + 2), o.ChartValues[i]);
            // The names "Umsatz" and "Kosten" become "Umsatz|Kosten", which the reader splits at
            // the same character.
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

// Reads the elements of a layout. Whatever it does not know (an element, an attribute, a value,
// text where none belongs) makes the file refused: a later save would drop it unasked.
class TLayoutReader
{
public:
    explicit TLayoutReader(QXmlStreamReader &r) : m_r(r) { }

    // Every attribute of the current element is one of names.
    bool Known(std::initializer_list<const char *> names)
    {
        QStringList list;
        for (const char *n : names)
            list << QLatin1String(n);
        return Known(list);
    }
    // Compares the qualified name, so an attribute with a namespace prefix does not pass as the
    // plain one. An empty list stands for an element that takes no attributes. A false result
    // means the error is already raised.
    bool Known(const QStringList &names)
    {
        for (const QXmlStreamAttribute &a : m_r.attributes()) {
            const bool known = names.contains(a.qualifiedName());
            if (!known) {
                Fail(QStringLiteral("unbekanntes Attribut \"%1\" im Element \"%2\"")
                         .arg(a.qualifiedName(), m_r.name()));
                return false;
            }
        }
        return true;
    }
    void Unknown() { Fail(QStringLiteral("unbekanntes Element \"%1\"").arg(m_r.name())); }
    void Fail(const QString &text)
    {
        // The first error stays. Callers rely on this when they call Unknown() after a failed
        // Known(): the message about the attribute is not replaced by one about the element.
        if (!m_r.hasError())
            m_r.raiseError(text);
    }
    // An absent attribute gives the fallback silently. Text that is no number gives it too, but
    // raises an error, so the value does not reach a finished layout. Ranges are left to
    // TSizeCheck.
    double Number(const char *name, double fallback = 0)
    {
        const QStringView text = m_r.attributes().value(QLatin1String(name));
        if (text.isNull())
            return fallback;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            Fail(QStringLiteral("der Wert \"%1\" des Attributs \"%2\" ist keine Zahl")
                     .arg(text, QLatin1String(name)));
        return ok ? v : fallback;
    }
    QString Text(const char *name)
    {
        return m_r.attributes().value(QLatin1String(name)).toString();
    }
    // Absent means false. Other spellings such as "true" are refused instead of being read as
    // false, which would switch the property off at the next save.
    bool Flag(const char *name)
    {
        const QStringView v = m_r.attributes().value(QLatin1String(name));
        if (!v.isNull() && v != QLatin1String("0") && v != QLatin1String("1"))
            Fail(QStringLiteral("der Wert \"%1\" des Attributs \"%2\" ist weder 0 noch 1")
                     .arg(v, QLatin1String(name)));
        return v == QLatin1String("1");
    }
    // Absent means left, so objects without this attribute, such as lines and images, can be read
    // through here as well.
    TAlign Align()
    {
        const QStringView v = m_r.attributes().value(QLatin1String("align"));
        if (v.isNull() || v == QLatin1String("left"))
            return TAlign::Left;
        if (v == QLatin1String("center"))
            return TAlign::Center;
        if (v == QLatin1String("right"))
            return TAlign::Right;
        Fail(QStringLiteral("unbekannte Ausrichtung \"%1\"").arg(v));
        return TAlign::Left;
    }
    // A number form the engine knows, or none.
    QString Format()
    {
        // A pattern is checked while reading, so an unknown one is reported with its place in the
        // file and not first when a number is printed.
        const QString v = Text("format");
        if (!v.isEmpty() && !IsReportPattern(v))
            Fail(QStringLiteral("unbekanntes Zahlenformat \"%1\"").arg(v));
        return v;
    }
    TFontSpec Font()
    {
        TFontSpec f;
        if (m_r.attributes().hasAttribute(QLatin1String("font")))
            f.Family = Text("font");
        // The default of TFontSpec is the fallback: an element without "size" gets 10 points.
        f.Size = Number("size", f.Size);
        f.Bold = Flag("bold");
        f.Italic = Flag("italic");
        return f;
    }
    // The rest of an element that holds nothing: no element and no text.
    void Empty()
    {
        // The first end tag met is the element's own, because a child's start tag raises an error
        // and ends the loop before the child's end tag could be taken for it. Whitespace and XML
        // comments are passed over.
        while (!m_r.atEnd() && !m_r.hasError()) {
            m_r.readNext();
            if (m_r.isEndElement())
                return;
            if (m_r.isStartElement())
                Unknown();
            else if (m_r.isCharacters() && !m_r.isWhitespace())
                Fail(QStringLiteral("Text, wo keiner hingehört"));
        }
    }

    QList<TTableCell> Cells()
    {
        QList<TTableCell> cells;
        // Expects the stream on the container element, whose attributes the caller has already
        // checked. The loop ends at the container's end tag or at an error.
        while (m_r.readNextStartElement()) {
            if (m_r.name() != QLatin1String("Cell")
                || !Known({"width", "align", "font", "size", "bold", "italic", "border", "format",
                           "fill", "stylecondition", "stylefill"})) {
                Unknown();
                // The error is raised at this point, so the cells read so far are returned but the
                // layout is given up in FromXml.
                break;
            }
            TTableCell c;
            c.Width = Number("width", 30);
            c.Align = Align();
            c.Font = Font();
            c.Border = Flag("border");
            c.NumberFormat = Format();
            c.Fill = Text("fill");
            c.StyleCondition = Text("stylecondition");
            c.StyleFill = Text("stylefill");
            // Must come after the attributes have been read, since it moves the stream on to the
            // end tag. A child element inside the cell raises an error.
            c.Text = m_r.readElementText();
            cells.append(c);
        }
        return cells;
    }

    TSection Section()
    {
        TSection s;
        // Read before the loop, which moves the stream on to the first object and so away from the
        // attributes of the section.
        s.Height = Number("height");
        while (m_r.readNextStartElement()) {
            TLayoutObject o;
            // A view into the reader's data and no copy, so it is compared before the stream moves
            // on.
            const QStringView n = m_r.name();
            bool known = false;
            if (n == QLatin1String("Text")) {
                o.Kind = TLayoutObject::okText;
                known = Known({"name", "x", "y", "w", "h", "condition", "align", "font", "size",
                               "bold", "italic", "border", "format"});
            } else if (n == QLatin1String("Line") || n == QLatin1String("Rect")) {
                o.Kind = n == QLatin1String("Line") ? TLayoutObject::okLine : TLayoutObject::okRect;
                known = Known({"name", "x", "y", "w", "h", "condition", "width"});
            } else if (n == QLatin1String("Image")) {
                o.Kind = TLayoutObject::okImage;
                known = Known({"name", "x", "y", "w", "h", "condition", "file"});
            } else if (n == QLatin1String("Chart")) {
                o.Kind = TLayoutObject::okChart;
                // The further series are value2, value3, ... without a gap.
                QStringList names
                    = {"name",  "x",      "y",    "w",    "h",    "condition", "label",
                       "value", "legend", "font", "size", "bold", "italic"};
                // Collects as many names as follow on without a gap. With value2, value3 and
                // value5 the loop stops at 4, value5 is not in the list, and Known() refuses the
                // chart instead of losing a series.
                for (int i = 2; m_r.attributes().hasAttribute(QStringLiteral("value%1").arg(i));
                     ++i)
                    names << QStringLiteral("value%1").arg(i);
                known = Known(names);
            } else {
                Unknown();
            }
            // Either the element or one of its attributes was unknown; the error is set, and the
            // caller's loop ends on it as well.
            if (!known)
                break;
            // From here on the fields are read alike for every kind. Known() has refused
            // attributes foreign to the kind, so those simply give their defaults, such as 0.3 for
            // the line width of a text.
            o.Name = Text("name");
            o.Rect = QRectF(Number("x"), Number("y"), Number("w"), Number("h"));
            o.Condition = Text("condition");
            o.Align = Align();
            o.Font = Font();
            o.LineWidth = Number("width", 0.3);
            o.Border = Flag("border");
            o.NumberFormat = Format();
            o.ChartLabel = Text("label");
            o.ChartValue = Text("value");
            for (int i = 2; m_r.attributes().hasAttribute(QStringLiteral("value%1").arg(i)); ++i)
                o.ChartValues
                    << m_r.attributes().value(QStringLiteral("value%1").arg(i)).toString();
            // Splitting an empty string gives a list with one empty name, not an empty list.
            // Without this test a chart without a legend would come back with one.
            if (m_r.attributes().hasAttribute(QLatin1String("legend")))
                o.ChartLegend = Text("legend").split(QLatin1Char('|'));
            // The file name of an image is an attribute, so its element must hold nothing, like
            // that of a line or a rectangle. Texts and charts carry their template or title as
            // content.
            if (o.Kind == TLayoutObject::okImage) {
                o.Text = Text("file");
                Empty();
            } else if (o.Kind == TLayoutObject::okText || o.Kind == TLayoutObject::okChart) {
                o.Text = m_r.readElementText();
            } else {
                Empty();
            }
            s.Objects.append(o);
        }
        return s;
    }

    // Fills the table in place. It checks the attributes itself, so FromXml calls it without a
    // Known() of its own.
    void Table(TTable &t)
    {
        if (!Known({"filter", "pagePerRecord", "repeatColumns"}))
            return;
        t.Filter = Text("filter");
        t.PagePerRecord = Flag("pagePerRecord");
        // A negative count becomes 0, which means that no columns are repeated.
        t.RepeatColumns = qMax(0, int(Number("repeatColumns")));
        while (m_r.readNextStartElement()) {
            const QStringView n = m_r.name();
            // When Known() fails, no later branch matches the name and the last else is reached.
            // Its Unknown() then changes nothing, as the error is already set.
            if (n == QLatin1String("Header") && Known(QStringList())) {
                t.Header = Cells();
            } else if (n == QLatin1String("Footer") && Known(QStringList())) {
                t.Footer = Cells();
            } else if (n == QLatin1String("PageFooter") && Known(QStringList())) {
                t.PageFooter = Cells();
            } else if (n == QLatin1String("CarryOver") && Known(QStringList())) {
                t.CarryOver = Cells();
            } else if (n == QLatin1String("Group") && Known({"name", "expr"})) {
                TTableGroup g;
                g.Name = Text("name");
                g.Expr = Text("expr");
                // No break is needed after Unknown(): once an error is raised,
                // readNextStartElement() returns false and ends this loop and the ones around it.
                while (m_r.readNextStartElement()) {
                    if (m_r.name() == QLatin1String("Header") && Known(QStringList()))
                        g.Header = Cells();
                    else if (m_r.name() == QLatin1String("Footer") && Known(QStringList()))
                        g.Footer = Cells();
                    else
                        Unknown();
                }
                // Appended in file order, which carries meaning: the first group is the outermost.
                // The same goes for the lines below, where the first one whose condition holds is
                // printed.
                t.Groups.append(g);
            } else if (n == QLatin1String("Line") && Known({"name", "condition"})) {
                TTableLine l;
                l.Name = Text("name");
                l.Condition = Text("condition");
                l.Cells = Cells();
                t.Lines.append(l);
            } else {
                Unknown();
            }
        }
    }

private:
    // The same stream that FromXml moves on. Its position is the state the methods share: each
    // works on the element the stream stands on at the call.
    QXmlStreamReader &m_r;
};

// Lengths beyond this many millimetres (ten metres) are no layout anyone prints; they would
// only make the renderer and the PDF writer fail or run for minutes.
constexpr double kMaxLength = 10000;
// PDF pages end at about five metres.
constexpr double kMaxPageLength = 5000;

// The first length of the layout that is no number or out of its range, named by where it
// stands; empty when all are sound.
class TSizeCheck
{
public:
    // Set once by the first bad length; later checks then return at once, so the message names the
    // first fault in the order of the calls.
    QString Error;

    // Both limits are allowed values, and NaN and infinity are refused. A header cell 12000 mm
    // wide gives "Spalte 3 im Tabellenkopf: Breite 12000 mm ist ungültig (erlaubt sind 0 bis 10000
    // mm)." The texts are put in by one arg() call, so a "%1" inside an object's name is left as
    // it is.
    void Check(const QString &where, const QString &what, double v, double min, double max,
               const QString &unit = QStringLiteral("mm"))
    {
        if (!Error.isEmpty() || (std::isfinite(v) && v >= min && v <= max))
            return;
        Error = QStringLiteral("%1: %2 %3 %4 ist ungültig (erlaubt sind %5 bis %6 %4).")
                    .arg(where, what, QString::number(v, 'g', 6), unit, QString::number(min),
                         QString::number(max));
    }
    void Font(const QString &where, const TFontSpec &f)
    {
        Check(where, QStringLiteral("Schriftgröße"), f.Size, 1, 500, QStringLiteral("pt"));
    }
    void Cells(const QString &where, const QList<TTableCell> &cells)
    {
        for (int i = 0; i < cells.size(); ++i) {
            // The number goes in first: where may hold a group or line name, and a "%1" in it
            // would be replaced by a later arg().
            const QString cell = QStringLiteral("Spalte %1 %2").arg(i + 1).arg(where);
            Check(cell, QStringLiteral("Breite"), cells[i].Width, 0, kMaxLength);
            Font(cell, cells[i].Font);
        }
    }
    void Section(const QString &name, const TSection &s)
    {
        // A height of 0 is allowed, as this is what an unused section has.
        Check(name, QStringLiteral("Höhe"), s.Height, 0, kMaxLength);
        for (const TLayoutObject &o : s.Objects) {
            const QString where
                = QStringLiteral("Objekt \"%1\" im Bereich \"%2\"").arg(o.Name, name);
            Check(where, QStringLiteral("X"), o.Rect.x(), -kMaxLength, kMaxLength);
            Check(where, QStringLiteral("Y"), o.Rect.y(), -kMaxLength, kMaxLength);
            // Width and height may be negative here, as for a line that ends above or to the left
            // of its start.
            Check(where, QStringLiteral("Breite"), o.Rect.width(), -kMaxLength, kMaxLength);
            Check(where, QStringLiteral("Höhe"), o.Rect.height(), -kMaxLength, kMaxLength);
            // Checked for every kind; objects that have no line width in the file carry the
            // default 0.3 and pass.
            Check(where, QStringLiteral("Linienstärke"), o.LineWidth, 0, 100);
            Font(where, o.Font);
        }
    }
};

} // namespace

// Returns the first fault found in the order below, or an empty string. A new list of cells or a
// new section in the layout must be added here, or its lengths reach the renderer unchecked.
QString LayoutFile::SizeError(const TReportLayout &l)
{
    TSizeCheck c;
    const QString page = QStringLiteral("Seite");
    // A page has to measure at least 10 mm each way, while margins may be 0. Whether the margins
    // leave any room is a question of several lengths together and is tested in FromXml.
    c.Check(page, QStringLiteral("Breite"), l.PageWidth, 10, kMaxPageLength);
    c.Check(page, QStringLiteral("Höhe"), l.PageHeight, 10, kMaxPageLength);
    c.Check(page, QStringLiteral("Rand links"), l.MarginLeft, 0, kMaxLength);
    c.Check(page, QStringLiteral("Rand oben"), l.MarginTop, 0, kMaxLength);
    c.Check(page, QStringLiteral("Rand rechts"), l.MarginRight, 0, kMaxLength);
    c.Check(page, QStringLiteral("Rand unten"), l.MarginBottom, 0, kMaxLength);
    c.Section(QStringLiteral("Seitenkopf"), l.PageHeader);
    c.Section(QStringLiteral("Erste Seite"), l.FirstPage);
    c.Section(QStringLiteral("Letzte Seite"), l.LastPage);
    c.Section(QStringLiteral("Seitenfuß"), l.PageFooter);
    c.Section(QStringLiteral("Datensatz"), l.Record);
    c.Cells(QStringLiteral("im Tabellenkopf"), l.Table.Header);
    c.Cells(QStringLiteral("im Tabellenfuß"), l.Table.Footer);
    c.Cells(QStringLiteral("im Seitenfuß der Tabelle"), l.Table.PageFooter);
    c.Cells(QStringLiteral("im Übertrag"), l.Table.CarryOver);
    for (const TTableGroup &g : l.Table.Groups) {
        c.Cells(QStringLiteral("im Kopf der Gruppe \"%1\"").arg(g.Name), g.Header);
        c.Cells(QStringLiteral("im Fuß der Gruppe \"%1\"").arg(g.Name), g.Footer);
    }
    for (const TTableLine &line : l.Table.Lines)
        c.Cells(QStringLiteral("der Zeile \"%1\"").arg(line.Name), line.Cells);
    return c.Error;
}

namespace {
const QString kLayoutFile = QStringLiteral("Die Report-Datei");

QString TooLargeText(qint64 size)
{
    // The size is shown with one decimal, so 1572864 bytes read as 1.5 MB; the limit is shown in
    // whole megabytes.
    return QStringLiteral(
               "Die Datei ist mit %1 MB zu groß für ein Report-Layout (höchstens %2 MB).")
        .arg(QString::number(double(size) / (1024 * 1024), 'f', 1))
        .arg(LayoutFile::MaxFileSize / (1024 * 1024));
}

} // namespace

// Builds the whole document in memory and checks nothing; Save tests the lengths before it calls
// this.
QByteArray LayoutFile::ToXml(const TReportLayout &layout)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Puts line breaks and indents between the elements, which the reader passes over as
    // whitespace.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    // FromXml accepts exactly this number, so raising it shuts out the files written before unless
    // the reader learns to take both.
    w.writeAttribute(QStringLiteral("version"), QString::number(TReportLayout::FormatVersion));
    w.writeStartElement(QStringLiteral("Page"));
    w.writeAttribute(QStringLiteral("width"), Num(layout.PageWidth));
    w.writeAttribute(QStringLiteral("height"), Num(layout.PageHeight));
    w.writeAttribute(QStringLiteral("left"), Num(layout.MarginLeft));
    w.writeAttribute(QStringLiteral("top"), Num(layout.MarginTop));
    w.writeAttribute(QStringLiteral("right"), Num(layout.MarginRight));
    w.writeAttribute(QStringLiteral("bottom"), Num(layout.MarginBottom));
    w.writeEndElement();
    // Left out when there is none; the field then keeps its empty default on reading.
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
    // The rows are told apart by their element name. "Header" and "Footer" occur again inside a
    // group, where the reader takes them for that group.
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
        // The cells stand directly in the line element, without a container; the reader calls
        // Cells() on the line itself.
        for (const TTableCell &c : l.Cells)
            WriteCell(w, c);
        w.writeEndElement();
    }
    WriteCells(w, QStringLiteral("Footer"), layout.Table.Footer);
    // Left out when empty, as is the carry-over row below. An absent element and an empty one read
    // back as the same empty list.
    if (!layout.Table.PageFooter.isEmpty())
        WriteCells(w, QStringLiteral("PageFooter"), layout.Table.PageFooter);
    if (!layout.Table.CarryOver.isEmpty())
        WriteCells(w, QStringLiteral("CarryOver"), layout.Table.CarryOver);
    w.writeEndElement();
    WriteSection(w, QStringLiteral("LastPage"), layout.LastPage);
    WriteSection(w, QStringLiteral("PageFooter"), layout.PageFooter);
    // A section without height and objects equals the default one, so nothing is lost by leaving
    // it out.
    if (layout.Record.Height > 0 || !layout.Record.Objects.isEmpty())
        WriteSection(w, QStringLiteral("Record"), layout.Record);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The caller's layout is assigned at the very end, so it is unchanged after a failure. After a
// success error is empty.
bool LayoutFile::FromXml(const QByteArray &data, TReportLayout &layout, QString &error)
{
    // Needed although Load tests the size too: Load reads up to one byte more than the limit, so a
    // file that grew in between is caught here.
    if (data.size() > MaxFileSize) {
        error = TooLargeText(data.size());
        return false;
    }
    QXmlStreamReader r(data);
    if (!r.readNextStartElement() || r.name() != kRoot) {
        // A byte that is no character stops the reader before the root it holds.
        error = r.hasError() && XmlFaultOf(r, false) == TXmlFault::Encoding
            ? QStringLiteral("Das Report-Layout ist beschädigt: %1.")
                  .arg(XmlFaultText(QStringLiteral("die Datei"), r, false, data))
            : QStringLiteral("Die Datei ist kein Report-Layout dieses Programms.");
        return false;
    }
    // Tested before any element is read, so a file of another version is reported as such and not
    // as damaged by unknown elements. The comparison is one of text: a missing version or "1.0" is
    // refused.
    const QString version = r.attributes().value(QLatin1String("version")).toString();
    if (version != QString::number(TReportLayout::FormatVersion)) {
        error
            = QStringLiteral(
                  "Das Report-Layout hat die Version \"%1\", die dieses Programm nicht lesen kann.")
                  .arg(version);
        return false;
    }
    TLayoutReader read(r);
    // The result can be ignored: a failure leaves its error in the stream, the loop below does not
    // run, and the error is reported after it.
    read.Known({"version"});
    TReportLayout l;
    QSet<QString> seen;
    while (r.readNextStartElement()) {
        const QStringView n = r.name();
        // A part given twice would keep only its last copy.
        const QString key = n.toString() + QLatin1Char(':') + read.Text("kind");
        // The kind is part of the key, so "Section:PageHeader" and "Section:PageFooter" stand side
        // by side, while a second "Page:" is refused.
        if (seen.contains(key)) {
            read.Fail(QStringLiteral("das Element \"%1\" kommt doppelt vor").arg(n));
            break;
        }
        seen.insert(key);
        // The parts may come in any order, and a missing one keeps the defaults of TReportLayout.
        if (n == QLatin1String("Page")
            && read.Known({"width", "height", "left", "top", "right", "bottom"})) {
            l.PageWidth = read.Number("width", 210);
            l.PageHeight = read.Number("height", 297);
            // Margins missing from a Page element become 0. That differs from a file without a
            // Page element, where the defaults stay: 20 mm on the left and 15 mm on the other
            // sides.
            l.MarginLeft = read.Number("left");
            l.MarginTop = read.Number("top");
            l.MarginRight = read.Number("right");
            l.MarginBottom = read.Number("bottom");
            read.Empty();
        } else if (n == QLatin1String("Letterhead") && read.Known({"file"})) {
            l.Letterhead = read.Text("file");
            read.Empty();
        } else if (n == QLatin1String("Section") && read.Known({"kind", "height"})) {
            // Copied into a string of its own, as it is still needed for the choice of the target
            // and the error text.
            const QString kind = read.Text("kind");
            TSection *target = kind == QLatin1String("PageHeader") ? &l.PageHeader
                : kind == QLatin1String("FirstPage")               ? &l.FirstPage
                : kind == QLatin1String("LastPage")                ? &l.LastPage
                : kind == QLatin1String("PageFooter")              ? &l.PageFooter
                : kind == QLatin1String("Record")                  ? &l.Record
                                                                   : nullptr;
            if (!target) {
                read.Fail(QStringLiteral("unbekannter Bereich \"%1\"").arg(kind));
                break;
            }
            *target = read.Section();
        } else if (n == QLatin1String("Table")) {
            read.Table(l.Table);
        } else {
            read.Unknown();
        }
    }
    // Read to the end of the document: a second root or a stray closing tag is damage too.
    while (!r.atEnd() && !r.hasError())
        r.readNext();
    // What TLayoutReader raised arrives here as a CustomError with a finished text, to which line
    // and column are added. Faults in the XML itself are worded by XmlFaultText.
    if (r.hasError()) {
        // The root was read: what the reader finds after it is damage to the file.
        error = r.error() == QXmlStreamReader::CustomError
            ? QStringLiteral("Das Report-Layout ist beschädigt: %1 (Zeile %2, Spalte %3).")
                  .arg(r.errorString())
                  .arg(r.lineNumber())
                  .arg(r.columnNumber())
            : QStringLiteral("Das Report-Layout ist beschädigt: %1.")
                  .arg(XmlFaultText(QStringLiteral("die Datei"), r, true, data));
        return false;
    }
    // Uses error directly for the result, which also empties it when the lengths are sound.
    error = SizeError(l);
    if (!error.isEmpty()) {
        error = QStringLiteral("Das Report-Layout hat ungültige Maße: %1").arg(error);
        return false;
    }
    // The lengths are in range one by one, but together the margins must leave some room: a page
    // 210 mm wide with margins of 100 and 110 mm leaves 0 and is refused.
    if (l.PageWidth <= l.MarginLeft + l.MarginRight
        || l.PageHeight <= l.MarginTop + l.MarginBottom) {
        error = QStringLiteral("Das Report-Layout hat ungültige Seitenmaße.");
        return false;
    }
    layout = l;
    return true;
}

// The file is read at every call; what the cache saves is the parsing. Entries are found by the
// path as given, so two spellings of the same path are kept separately.
bool LayoutFile::Load(const QString &path, TReportLayout &layout, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = ReportFileOpenText(kLayoutFile, path, TReportFileUse::Read, f.errorString());
        return false;
    }
    // Checked before reading: a huge file would take minutes and gigabytes to parse.
    if (f.size() > MaxFileSize) {
        error = ReportFileUnreadableText(kLayoutFile, path, TooLargeText(f.size()));
        return false;
    }
    // A buffer as large as the file, one byte more to tell a file grown past the limit: a
    // buffer of the largest size allowed costs a print more than parsing a small layout.
    const qint64 bytes = (f.isSequential() ? MaxFileSize : std::min(f.size(), MaxFileSize)) + 1;
    // A file of 4000 bytes is asked for 4001 and gives 4000.
    const QByteArray data = f.read(bytes);
    // A list printed again parses its layout and letterhead again only when their bytes
    // changed: the parse costs a short list as much as its records.
    struct TParsed
    {
        // The full content is kept and compared, so a change is noticed even when size and time of
        // the file stay the same.
        QByteArray Bytes;
        TReportLayout Layout;
    };
    static QMutex mutex;
    static QHash<QString, TParsed> parsed;
    {
        // Held just for the lookup. It must be released before the second lock further down, as a
        // QMutex locked twice by the same thread blocks for good. Parsing runs unlocked, so two
        // threads may parse the same file at once; the later result replaces the equal earlier
        // one.
        const QMutexLocker lock(&mutex);
        const auto it = parsed.constFind(path);
        if (it != parsed.cend() && it->Bytes == data) {
            // On this path error keeps what the caller put in it; the return value tells the
            // success.
            layout = it->Layout;
            return true;
        }
    }
    // A failed parse is not kept, so a damaged file is parsed and reported anew at every call.
    if (!FromXml(data, layout, error)) {
        error = ReportFileUnreadableText(kLayoutFile, path, error);
        return false;
    }
    const QMutexLocker lock(&mutex);
    // With 64 paths held, the next insert empties the cache first and leaves one entry; the others
    // are parsed again when next used.
    if (parsed.size() >= 64) // a few dozen layouts in use; anything else goes
        parsed.clear();
    parsed.insert(path, {data, layout});
    return true;
}

// Does not touch the cache of Load: the next Load of this path finds other bytes there and parses
// them.
bool LayoutFile::Save(const QString &path, const TReportLayout &layout, QString &error)
{
    // Written only what can be read again.
    const QString sizes = SizeError(layout);
    if (!sizes.isEmpty()) {
        error
            = QStringLiteral("Die Report-Datei \"%1\" wird nicht gespeichert: %2").arg(path, sizes);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed save
    // leaves the former layout in place.
    QSaveFile f(path);
    // Kept in a variable because the permissions are to be set between opening and writing, while
    // all failures share the one branch below.
    const bool opened = f.open(QIODevice::WriteOnly);
    // Kept with the program's private files (the reports folder or the common folder).
    if (opened)
        f.setPermissions(PrivateFilePermissions(path));
    // The order counts: nothing is written unless the file is open, and a failed write skips
    // commit(), so a half-written file does not replace the old one.
    if (!opened || f.write(ToXml(layout)) < 0 || !f.commit()) {
        error = ReportFileOpenText(kLayoutFile, path, TReportFileUse::Write, f.errorString());
        return false;
    }
    return true;
}

// The order of searchDirs is the order of preference. With the directories A and B and a file that
// exists in both, the one in A is returned.
QString LayoutFile::FindFile(const QString &name, const QStringList &searchDirs)
{
    if (QFileInfo(name).isAbsolute() || searchDirs.isEmpty())
        return name;
    // An empty entry is passed over, since QDir would take it for the working directory.
    for (const QString &dir : searchDirs)
        if (!dir.isEmpty() && QFileInfo::exists(QDir(dir).filePath(name)))
            return QDir(dir).filePath(name);
    // Found nowhere: the path in the first directory is returned though nothing exists there, so
    // the result alone does not say that the file was found; opening it will tell.
    return QDir(searchDirs.first()).filePath(name);
}
