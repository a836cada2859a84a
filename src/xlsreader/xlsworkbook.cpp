/*
 * Reads one worksheet of a workbook into rows of display text, for the zipped format and the older
 * compound one. ReadWorkbookFile tells them apart by the first bytes and hands over to XlsxRead or
 * XlsRead. XlsxRead finds the sheet's part, then loads shared texts and cell styles before it
 * walks the cells, because these refer to both by index. XlsRead takes finished values from
 * freexl. Both store through XlsPut, which pads the rows and refuses cells beyond the format's
 * limits. After a result of false the sheet may hold part of the rows.
 */
#include "xlsreader/xlsworkbook.h"

#include "foundation/core/datetime.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <freexl.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <unzip.h>

#include <cmath>

namespace {

// A number as the General format shows it: whole numbers plain, up to ten significant digits
// otherwise, with a decimal comma.
QString XlsGeneralNumber(double v)
{
    // The tests come before the cast because infinity, NaN and very large values do not fit a
    // qint64. 1234.5 takes the other way and gives "1234,5", a third gives "0,3333333333".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 10).replace(u'.', u',');
}

QString XlsDateText(double serial)
{
    if (serial < 1)
        return QStringLiteral("00.01.1900"); // what the program shows for day 0
    const TDateTime d = TDateTime::fromDays(serial);
    QString text = d.date().toString(QStringLiteral("dd.MM.yyyy"));
    // The fraction of the serial is the time of day; one of a half adds " 12:00", a whole number
    // adds nothing.
    if (d.time() != QTime(0, 0))
        text += d.time().toString(QStringLiteral(" hh:mm"));
    return text;
}

// The format's last cell, XFD1048576: a reference beyond it is no workbook's, and padding the
// rows up to it would take memory without end.
constexpr int kXlsLastRow = 1048576;
constexpr int kXlsLastColumn = 16384;
// The largest part of a package read whole (as large as the reader's whole output may be).
constexpr qint64 kXlsxLargestEntry = 256 * 1024 * 1024;

// False for a cell beyond the format's last row or column.
[[nodiscard]] bool XlsPut(TXlsSheet &sheet, int row, int column, const QString &text)
{
    // The limits come first, so a cell beyond them is refused even when empty. An empty text
    // within them stores nothing, so empty cells at the end do not lengthen the rows. Gaps are
    // filled up: "x" at row 3, column 2 of an empty sheet gives two empty rows and a third with an
    // empty cell and "x".
    if (row > kXlsLastRow || column > kXlsLastColumn)
        return false;
    if (row < 1 || column < 1 || text.isEmpty())
        return true;
    while (sheet.Rows.size() < row)
        sheet.Rows.append(QStringList());
    QStringList &cells = sheet.Rows[row - 1];
    while (cells.size() < column)
        cells.append(QString());
    cells[column - 1] = text;
    return true;
}

// ---- .xlsx -------------------------------------------------------------------------------

enum class TXlsxFormat { General, Date, Time, Fixed };
struct TXlsxNumFmt
{
    TXlsxFormat Kind = TXlsxFormat::General;
    int Digits = 0;   // zeros before the decimal point
    int Decimals = 0; // zeros after it
};

TXlsxNumFmt XlsxParseFormat(int id, const QString &code)
{
    TXlsxNumFmt f;
    // Built-in ids are decided by number, since a workbook need not carry a code for them; other
    // ids go by their code.
    if ((id >= 14 && id <= 17) || id == 22) {
        f.Kind = TXlsxFormat::Date;
        return f;
    }
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
        f.Kind = TXlsxFormat::Time;
        return f;
    }
    if (id == 1 || id == 2) {
        f.Kind = TXlsxFormat::Fixed;
        f.Digits = 1;
        f.Decimals = id == 2 ? 2 : 0;
        return f;
    }
    if (code.isEmpty())
        return f;
    // The first section, without quoted texts, escapes and colours.
    QString c = code.section(u';', 0, 0);
    // Letters in these parts would pass for date marks: the d of [Red] would turn a plain number
    // format into a date.
    static const QRegularExpression noise(QStringLiteral(R"("[^"]*"|\\.|\[[^\]]*\]|_.|\*.)"));
    c.remove(noise);
    // Year and day letters are looked for before hours, so a code with both is a date, and
    // XlsDateText adds the time. An m beside an h does not make a date, as it stands for minutes.
    // A code with none of these letters and no 0, such as "@", stays General.
    const QString lower = c.toLower();
    if (lower.contains(u'y') || lower.contains(u'd')
        || (lower.contains(u'm') && !lower.contains(u'h')))
        f.Kind = TXlsxFormat::Date;
    else if (lower.contains(u'h') || lower.contains(u's'))
        f.Kind = TXlsxFormat::Time;
    else if (c.contains(u'0')) {
        f.Kind = TXlsxFormat::Fixed;
        // Only zeros count, not # signs or grouping commas: "#,##0.00" gives Digits 1 and Decimals
        // 2, "00000" gives 5 and 0.
        const qsizetype point = c.indexOf(u'.');
        const QString whole = point < 0 ? c : c.left(point);
        f.Digits = int(whole.count(u'0'));
        f.Decimals = point < 0 ? 0 : int(c.mid(point).count(u'0'));
    }
    return f;
}

QString XlsxNumberText(double v, const TXlsxNumFmt &f)
{
    switch (f.Kind) {
    case TXlsxFormat::Date:
        return XlsDateText(v);
    case TXlsxFormat::Time:
        // Whole days are dropped: 1.75 shows as 18:00.
        return TDateTime::fromDays(v - std::floor(v)).time().toString(QStringLiteral("hh:mm"));
    case TXlsxFormat::Fixed: {
        // The text is built from the absolute value and the sign is set last, so that padding
        // zeros land behind it: -7 with three Digits and no Decimals becomes "-007". With no
        // Digits a lone leading zero is removed: 0.5 with two Decimals gives ",50".
        QString text = QString::number(std::fabs(v), 'f', f.Decimals);
        qsizetype point = text.indexOf(u'.');
        if (point < 0)
            point = text.size();
        if (point < f.Digits)
            text.prepend(QString(f.Digits - point, u'0'));
        else if (f.Digits == 0 && text.startsWith(QStringLiteral("0")) && point == 1)
            text.remove(0, 1);
        text.replace(u'.', u',');
        return v < 0 ? u'-' + text : text;
    }
    case TXlsxFormat::General:
        break;
    }
    return XlsGeneralNumber(v);
}

// A part the package does not have, one read, or one refused: larger than the reader reads
// whole, or damaged. A refused part makes the whole package unreadable.
enum class TXlsxEntry { Absent, Read, Refused };

TXlsxEntry XlsxReadEntry(QuaZip &zip, const QString &name, QByteArray *bytes)
{
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return TXlsxEntry::Absent;
    // The declared size first: a small package may unpack to gigabytes.
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info) || info.uncompressedSize > quint64(kXlsxLargestEntry))
        return TXlsxEntry::Refused;
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return TXlsxEntry::Refused;
    // No more than declared is read; the check sum at the end tells a false declaration.
    bytes->resize(qsizetype(info.uncompressedSize));
    const qint64 got = info.uncompressedSize > 0 ? f.read(bytes->data(), bytes->size()) : 0;
    // The check sum is compared on closing, so the error is asked for only afterwards. A part of
    // length 0 counts as read.
    f.close();
    return got == bytes->size() && f.getZipError() == UNZ_OK ? TXlsxEntry::Read : TXlsxEntry::Refused;
}

// The text of the current element and every <t> inside it (rich text runs), skipping phonetic
// runs; the reader stands on the element's end afterwards.
QString XlsxInlineText(QXmlStreamReader &x)
{
    QString text;
    const QStringView end = x.name();
    // A copy, because the view points into the reader's own data, which changes with the next
    // readNext.
    const QString endName = end.toString();
    int skip = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"rPh")
            ++skip;
        else if (x.isEndElement() && x.name() == u"rPh")
            --skip;
        else if (x.isStartElement() && x.name() == u"t" && skip == 0)
            text += x.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (x.isEndElement() && x.name() == endName)
            break;
    }
    return text;
}

// "BC12" -> column 55; 0 when the reference has no letters; -1 when it names a cell beyond the
// format's last column XFD or last row 1048576, or is no cell reference.
int XlsxColumnOf(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t u = ref[i].toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        // Letters are digits of base 26 with A as 1: BC is 2 * 26 + 3 = 55. The limit is tested
        // after each letter, so a long run of letters cannot overflow; XFE gives 16385 and is
        // refused.
        col = col * 26 + (u - u'A' + 1);
        if (col > kXlsLastColumn)
            return -1;
    }
    const QStringView digits = ref.mid(i);
    if (digits.isEmpty())
        return col;
    bool ok = false;
    // The row is only checked here; XlsxRead takes it from the row element. More than nine digits
    // leave ok false.
    const qint64 row = digits.size() <= 9 ? digits.toLongLong(&ok) : 0;
    return ok && row >= 1 && row <= kXlsLastRow ? col : -1;
}

// The path inside the package of the workbook's first sheet.
QString XlsxFirstSheetPath(QuaZip &zip)
{
    QByteArray workbook, rels;
    if (XlsxReadEntry(zip, QStringLiteral("xl/workbook.xml"), &workbook) != TXlsxEntry::Read)
        return QString();
    QString rid;
    QXmlStreamReader wx(workbook);
    // Stops at the first sheet element that has a relationship id. That id is the attribute with a
    // namespace prefix, as in r:id.
    while (!wx.atEnd() && rid.isEmpty()) {
        if (wx.readNext() == QXmlStreamReader::StartElement && wx.name() == u"sheet") {
            for (const QXmlStreamAttribute &a : wx.attributes())
                if (a.name() == u"id" && a.prefix() != u"")
                    rid = a.value().toString();
        }
    }
    // With no id, or no relationships part, the customary path is tried. An empty result tells
    // XlsxRead to give up.
    if (rid.isEmpty())
        return QStringLiteral("xl/worksheets/sheet1.xml");
    switch (XlsxReadEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels)) {
    case TXlsxEntry::Absent:
        return QStringLiteral("xl/worksheets/sheet1.xml");
    case TXlsxEntry::Refused:
        return QString();
    case TXlsxEntry::Read:
        break;
    }
    QXmlStreamReader rx(rels);
    while (!rx.atEnd()) {
        if (rx.readNext() == QXmlStreamReader::StartElement && rx.name() == u"Relationship"
            && rx.attributes().value(QLatin1String("Id")) == rid) {
            QString target = rx.attributes().value(QLatin1String("Target")).toString();
            // A leading slash counts from the package's root, other targets from the folder xl:
            // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
            if (target.startsWith(u'/'))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return QString();
}

bool XlsxRead(const QString &fileName, TXlsSheet &sheet)
{
    QuaZip zip(fileName);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    const QString sheetPath = XlsxFirstSheetPath(zip);
    QByteArray sheetXml;
    if (sheetPath.isEmpty() || XlsxReadEntry(zip, sheetPath, &sheetXml) != TXlsxEntry::Read)
        return false;

    // Cells name shared texts by position, so each si adds an entry, even an empty one. The part
    // may be absent, as in a workbook with numbers only.
    QStringList shared;
    QByteArray bytes;
    TXlsxEntry part = XlsxReadEntry(zip, QStringLiteral("xl/sharedStrings.xml"), &bytes);
    if (part == TXlsxEntry::Refused)
        return false;
    if (part == TXlsxEntry::Read) {
        QXmlStreamReader x(bytes);
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si")
                shared << XlsxInlineText(x);
    }

    QList<TXlsxNumFmt> styles; // per cell style index
    part = XlsxReadEntry(zip, QStringLiteral("xl/styles.xml"), &bytes);
    if (part == TXlsxEntry::Refused)
        return false;
    if (part == TXlsxEntry::Read) {
        // The codes stand before the cell formats in this part, so one pass is enough.
        QHash<int, QString> codes;
        QXmlStreamReader x(bytes);
        // Other lists in this part hold xf elements too, but a cell's style index counts only
        // those in cellXfs.
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"numFmt")
                codes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                             x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.isStartElement() && x.name() == u"cellXfs")
                inCellXfs = true;
            else if (x.isEndElement() && x.name() == u"cellXfs")
                inCellXfs = false;
            else if (inCellXfs && x.isStartElement() && x.name() == u"xf") {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                styles << XlsxParseFormat(id, codes.value(id));
            }
        }
    }

    QXmlStreamReader x(sheetXml);
    int row = 0;
    int col = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"row") {
            const QStringView ref = x.attributes().value(QLatin1String("r"));
            bool numbered = false;
            // The row number is optional: without one, or with one below 1, the row follows the
            // previous one. Text that is no number, or is longer than nine characters, ends the
            // reading.
            const qint64 r = ref.size() <= 9 ? ref.toLongLong(&numbered) : 0;
            if (!ref.isEmpty() && (!numbered || r > kXlsLastRow))
                return false;
            row = r > 0 ? int(r) : row + 1;
            if (row > kXlsLastRow)
                return false;
            col = 0;
        } else if (x.isStartElement() && x.name() == u"c") {
            const QXmlStreamAttributes a = x.attributes();
            const int c = XlsxColumnOf(a.value(QLatin1String("r")));
            if (c < 0)
                return false;
            // A cell without a column in its reference follows the one before it.
            col = c > 0 ? c : col + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString value;
            QString inlineText;
            // Runs to the cell's end and keeps the stored value or inline text. A formula's own
            // text is passed over, so the cell shows the result saved with it.
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == u"v")
                    value = x.readElementText();
                else if (x.isStartElement() && x.name() == u"is")
                    inlineText = XlsxInlineText(x);
                else if (x.isEndElement() && x.name() == u"c")
                    break;
            }
            // The type tells whether the value is an index into the shared texts, a text, a truth
            // value or an ISO date; otherwise it is a number shown by its style. A style index
            // beyond the list counts as General, and an index beyond the shared texts gives an
            // empty text, which XlsPut does not store.
            QString text;
            if (type == u"s")
                text = shared.value(value.toInt());
            else if (type == u"inlineStr")
                text = inlineText;
            else if (type == u"str" || type == u"e")
                text = value;
            else if (type == u"b")
                text = value == u"1" ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
            else if (type == u"d")
                text = QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"))
                           .toString(QStringLiteral("dd.MM.yyyy"));
            else if (!value.isEmpty())
                text = XlsxNumberText(value.toDouble(), styles.value(style));
            if (!XlsPut(sheet, row, col, text))
                return false;
        }
    }
    // Malformed XML shows only here, after rows have been stored.
    return !x.hasError();
}

// ---- .xls --------------------------------------------------------------------------------

bool XlsRead(const QString &fileName, TXlsSheet &sheet)
{
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(fileName).constData(), &handle) != FREEXL_OK) {
        // A handle that was set in spite of the failure has to be released too.
        if (handle)
            freexl_close(handle);
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    // From here on a failure only clears ok, which ends both loops, so that the single close at
    // the end is always reached.
    bool ok = freexl_select_active_worksheet(handle, 0) == FREEXL_OK
              && freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK;
    for (unsigned int r = 0; ok && r < rows; ++r) {
        for (unsigned short c = 0; ok && c < columns; ++c) {
            FreeXL_CellValue v;
            // A cell that cannot be read is left out and does not fail the sheet.
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = XlsGeneralNumber(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                text = QString::fromUtf8(v.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: {
                // freexl hands dates over as text: "2024-03-05 14:30:00" becomes "05.03.2024
                // 14:30". Midnight is left out, as in XlsDateText.
                const QString raw = QString::fromUtf8(v.value.text_value);
                text = QDate::fromString(raw.left(10), QStringLiteral("yyyy-MM-dd"))
                           .toString(QStringLiteral("dd.MM.yyyy"));
                const QString time = raw.mid(11, 5);
                if (!time.isEmpty() && time != u"00:00")
                    text += u' ' + time;
                break;
            }
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(v.value.text_value).left(5);
                break;
            default:
                break;
            }
            if (!XlsPut(sheet, int(r) + 1, int(c) + 1, text))
                ok = false;
        }
    }
    freexl_close(handle);
    return ok;
}

} // namespace

bool ReadWorkbookFile(const QString &fileName, TXlsSheet &sheet)
{
    // Emptied first, so that a file that is not recognised leaves no rows of an earlier one
    // behind.
    sheet = TXlsSheet();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray magic = f.read(8);
    f.close();
    // A package (zip) or a compound document (the older format), whatever the file is called.
    if (magic.startsWith("PK\x03\x04"))
        return XlsxRead(fileName, sheet);
    if (magic.startsWith("\xD0\xCF\x11\xE0"))
        return XlsRead(fileName, sheet);
    return false;
}
