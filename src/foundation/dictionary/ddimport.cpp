/*
 * Replaces the whole content of the data dictionary table DD with the rows of a tab-separated text
 * file. UpdateDD decodes the file, parses each line into a TDDImportRow and checks all of them
 * against the database's tables and the present dictionary, collecting faults instead of stopping
 * at the first. Only a file without faults reaches the save, where the old rows are deleted, the
 * new ones inserted and the result read back and compared. After a successful save the file is
 * removed so that it is not taken in twice. Parsing, the column list and the binding share one
 * field order and must be changed together.
 */
#include "foundation/dictionary/ddimport.h"

#include "db/tables/DD.h"
#include "foundation/core/ansitext.h"
#include "foundation/core/splitquoted.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlRecord>
#include <QStringDecoder>

namespace {

// Sizes the column list and the bound values, and is the length short lines are padded to.
// ParseDDImportLine reads indexes 0 to 17, so a new field needs a change in each of these places.
constexpr int kImportFields = 18;
constexpr int kMaxReportedLines = 10;

// Anything that is not a whole decimal number in int range, the empty text included, counts as 0:
// "12" gives 12, "abc" gives 0. An omitted flag is therefore off.
int ToInt(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    return ok ? v : 0;
}

// An empty text means no bound, which differs from a bound of 0; a text that is no number gives 0.
// The decimal sign follows the application's default locale, so "1,5" is 1.5 under a German one.
std::optional<double> ToBound(const QString &s)
{
    if (s.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale().toDouble(s, &ok);
    return ok ? v : 0.0;
}

// A missing bound becomes a null that still carries the type double, so the parameter is bound as
// a typed NULL and not as 0.
QVariant BoundValue(const std::optional<double> &bound)
{
    return bound ? QVariant(*bound) : QVariant(QMetaType::fromType<double>());
}

// The key of a described column, as the dictionary compares it.
QString ColumnKey(const QString &table, const QString &column)
{
    return table.toUpper() + u'.' + column.toUpper();
}

// The columns of the database's tables, by upper-cased table name, read from the catalogue
// without running a statement that could fail inside a transaction.
class TCatalogue
{
public:
    // Table names are read once and kept under their upper-cased form together with the real
    // spelling, which the later column lookup needs. Views are not among them, so a file row for a
    // view counts as one without a table.
    explicit TCatalogue(const QSqlDatabase &db) : m_db(db)
    {
        for (const QString &t : db.tables(QSql::Tables))
            m_tables.insert(t.toUpper(), t);
    }

    bool HasTable(const QString &table) const { return m_tables.contains(table.toUpper()); }

    // A table's columns are fetched at the first question about it and then kept. That first
    // question uses the connection, which matters to a caller that is reading a result on it.
    // Callers ask HasTable first, so the spelling looked up here is a known one.
    bool HasColumn(const QString &table, const QString &column)
    {
        const QString key = table.toUpper();
        auto it = m_columns.find(key);
        if (it == m_columns.end()) {
            QSet<QString> names;
            const QSqlRecord rec = m_db.record(m_tables.value(key));
            for (int i = 0; i < rec.count(); ++i)
                names.insert(rec.fieldName(i).toUpper());
            it = m_columns.insert(key, names);
        }
        return it->contains(column.toUpper());
    }

private:
    // A QSqlDatabase copy is a handle to the same connection, not a second one.
    QSqlDatabase m_db;
    QHash<QString, QString> m_tables;
    QHash<QString, QSet<QString>> m_columns;
};

// Returns the first fault as text for the user, or an empty string for a good row. The table is
// tested before the column because the column lookup needs a table that exists.
QString CheckRow(const TDDImportRow &r, TCatalogue &catalogue)
{
    if (!IsSqlIdentifier(r.TblName) || !catalogue.HasTable(r.TblName))
        return QStringLiteral("Die Tabelle \"%1\" gibt es in der Datenbank nicht.").arg(r.TblName);
    if (!IsSqlIdentifier(r.FieldName) || !catalogue.HasColumn(r.TblName, r.FieldName))
        return QStringLiteral("Die Tabelle \"%1\" hat kein Feld \"%2\".")
            .arg(r.TblName, r.FieldName);
    // The code must map to a field class the dictionary can convert and show; the class Other
    // stands for the rest.
    if (FieldClassOf(FieldTypeFromCode(r.FieldType)) == TFieldClass::Other)
        return QStringLiteral(
                   "Der Feldtyp %1 des Feldes \"%2\" ist kein Feldtyp des Datenwörterbuchs.")
            .arg(r.FieldType)
            .arg(r.FieldName);
    return {};
}

namespace D = tbl::DD;

// The columns of DD in the order of the import file.
const QLatin1StringView kColumns[kImportFields] = {
    D::DD_TBLNAME,   D::DD_FIELDNUM,     D::DD_FIELDNAME,
    D::DD_FIELDTYPE, D::DD_CAPTION,      D::DD_MAXLENGTH,
    D::DD_INIVALUE,  D::DD_MINVALUE,     D::DD_MAXVALUE,
    D::DD_SEARCH,    D::DD_MANDATORY,    D::DD_VISIBLE,
    D::DD_READONLY,  D::DD_AUTOINC,      D::DD_AUTOINCVALUE,
    D::DD_LUTABLE,   D::DD_LUTABLEFIELD, D::DD_LUTABLEINDEXFIELD,
};

// Each parameter bears the name of its column, which is how BindRow addresses it. The statement is
// built from kColumns, so the column list and the parameters cannot drift apart.
QString InsertStatement()
{
    QStringList columns, params;
    for (const QLatin1StringView c : kColumns) {
        columns << c;
        params << u':' + QString(c);
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(D::TABLE, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

void BindRow(TQuery &q, const TDDImportRow &r)
{
    // The order must be that of kColumns, since values are matched to names by index alone. A
    // value left out at the end would still compile and be bound as a null.
    const QVariant values[kImportFields] = {
        r.TblName,
        r.FieldNum,
        r.FieldName,
        r.FieldType,
        r.Caption,
        r.MaxLength,
        r.IniValue,
        BoundValue(r.MinValue),
        BoundValue(r.MaxValue),
        r.Search,
        r.Mandatory,
        r.Visible,
        r.Readonly,
        r.AutoInc,
        r.AutoIncValue,
        r.LuTable,
        r.LuTableField,
        r.LuTableIndexField,
    };
    for (int i = 0; i < kImportFields; ++i)
        q.SetParam(kColumns[i], values[i]);
}

// A row as the dictionary will read it, to compare what was written with what is stored: the
// flags as flags, an empty text as empty, a missing bound as none.
QString RowPicture(const TDDImportRow &r)
{
    // Seventeen significant digits tell any two different doubles apart, so a bound the database
    // rounded is noticed. "-" keeps a missing bound distinct from 0.
    const auto bound = [](const std::optional<double> &b) {
        return b ? QString::number(*b, 'g', 17) : QStringLiteral("-");
    };
    // A flag is read back from the database as a boolean, so a 5 in the file must compare equal to
    // a stored true; both become "1".
    const auto flag = [](int v) { return v != 0 ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringList {r.TblName,
                        QString::number(r.FieldNum),
                        r.FieldName,
                        QString::number(r.FieldType),
                        r.Caption,
                        QString::number(r.MaxLength),
                        r.IniValue,
                        bound(r.MinValue),
                        bound(r.MaxValue),
                        flag(r.Search),
                        flag(r.Mandatory),
                        flag(r.Visible),
                        flag(r.Readonly),
                        flag(r.AutoInc),
                        QString::number(r.AutoIncValue),
                        r.LuTable,
                        r.LuTableField,
                        r.LuTableIndexField}
        .join(u'\t');
}

// Sorted because the rows are read back without an order. Comparing the sorted lists also reveals
// a row that is missing or present twice.
QStringList FilePictures(const QList<TDDImportRow> &rows)
{
    QStringList pictures;
    for (const TDDImportRow &r : rows)
        pictures << RowPicture(r);
    pictures.sort();
    return pictures;
}

// Runs the query itself and brings each record into a TDDImportRow, so that both sides of the
// comparison go through the same RowPicture.
QStringList StoredPictures(TQuery &q)
{
    const auto bound = [&q](QLatin1StringView column) {
        const QVariant v = q.FieldByName(column);
        return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
    };
    QStringList pictures;
    for (q.Open(); !q.Eof(); q.Next()) {
        TDDImportRow r;
        r.TblName = q.AsString(D::DD_TBLNAME);
        r.FieldNum = q.AsInteger(D::DD_FIELDNUM);
        r.FieldName = q.AsString(D::DD_FIELDNAME);
        r.FieldType = q.AsInteger(D::DD_FIELDTYPE);
        r.Caption = q.AsString(D::DD_CAPTION);
        r.MaxLength = q.AsInteger(D::DD_MAXLENGTH);
        r.IniValue = q.AsString(D::DD_INIVALUE);
        r.MinValue = bound(D::DD_MINVALUE);
        r.MaxValue = bound(D::DD_MAXVALUE);
        r.Search = q.AsBoolean(D::DD_SEARCH);
        r.Mandatory = q.AsBoolean(D::DD_MANDATORY);
        r.Visible = q.AsBoolean(D::DD_VISIBLE);
        r.Readonly = q.AsBoolean(D::DD_READONLY);
        r.AutoInc = q.AsBoolean(D::DD_AUTOINC);
        r.AutoIncValue = q.AsInteger(D::DD_AUTOINCVALUE);
        r.LuTable = q.AsString(D::DD_LUTABLE);
        r.LuTableField = q.AsString(D::DD_LUTABLEFIELD);
        r.LuTableIndexField = q.AsString(D::DD_LUTABLEINDEXFIELD);
        pictures << RowPicture(r);
    }
    q.Close();
    pictures.sort();
    return pictures;
}

} // namespace

// Never refuses a line; judging the row is left to CheckRow. A line with five fields is filled up
// with empty ones, giving zeros, flags off and no bounds, while fields beyond the eighteenth are
// ignored. An empty line yields an empty table name, which CheckRow then reports.
TDDImportRow ParseDDImportLine(const QString &line)
{
    QStringList f = SplitTabText(line);
    while (f.size() < kImportFields)
        f << QString();
    for (QString &s : f)
        s = s.trimmed();
    TDDImportRow r;
    r.TblName = f[0];
    r.FieldNum = ToInt(f[1]);
    r.FieldName = f[2];
    r.FieldType = ToInt(f[3]);
    r.Caption = f[4];
    r.MaxLength = ToInt(f[5]);
    r.IniValue = f[6];
    r.MinValue = ToBound(f[7]);
    r.MaxValue = ToBound(f[8]);
    r.Search = ToInt(f[9]);
    r.Mandatory = ToInt(f[10]);
    r.Visible = ToInt(f[11]);
    r.Readonly = ToInt(f[12]);
    r.AutoInc = ToInt(f[13]);
    r.AutoIncValue = ToInt(f[14]);
    r.LuTable = f[15];
    r.LuTableField = f[16];
    r.LuTableIndexField = f[17];
    return r;
}

// Bytes count as UTF-8 only if they decode without error and hold something beyond ASCII;
// otherwise they are read as ANSI. An "ü" stored as C3 BC is thus UTF-8, while a lone FC is an
// error and leads to ANSI. Pure ASCII reads the same either way.
QStringList DDImportFileLines(const QByteArray &bytes)
{
    QString text;
    // Stateless makes a sequence cut off at the end of the data an error instead of something to
    // be continued by a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    bool onlyAscii = true;
    for (const char c : bytes)
        onlyAscii = onlyAscii && uchar(c) < 0x80;
    text = (!utf8.hasError() && !onlyAscii) ? asUtf8 : FromAnsi(bytes);
    // A byte order mark left in the text would become part of the first table name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // "a\r\nb\r\n" gives the two lines "a" and "b". Blank lines inside the file are kept, so that
    // the line numbers in the messages match those of the file.
    QStringList lines = text.split(u'\n');
    // A line end after the last line starts no further line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return lines;
}

// True if the bytes hold valid UTF-8 characters beyond ASCII as well as bytes that are no UTF-8,
// such as C3 BC in one line and a lone FC in another. A file wholly in UTF-8 gives false, and so
// does one in which no byte beyond ASCII forms a valid sequence.
bool DDImportEncodingMixed(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return false;
    // The decoder stands U+FFFD for each byte that is no UTF-8; any other character beyond
    // ASCII was a valid sequence.
    for (const QChar c : text)
        if (c.unicode() >= 0x80 && c != QChar::ReplacementCharacter)
            return true;
    return false;
}

// True means the new dictionary is stored. A file that does not exist is the normal case without
// an update and gives false without a message.
bool TDDBasic::UpdateDD(const QString &fn)
{
    QFile file(fn);
    if (!file.exists())
        return false;
    const QString refused
        = QStringLiteral("Das Datenwörterbuch wurde nicht eingelesen; es bleibt, wie es war.\r");
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMsgDlg(refused
                       + QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                             .arg(fn, file.errorString()),
                   mtError, mbOK, 0);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // Has to come before the decoding, which would take the whole of such a file for ANSI and
    // garble its UTF-8 umlauts.
    if (DDImportEncodingMixed(bytes)) {
        ShowMsgDlg(refused
                       + QStringLiteral("Die Datei \"%1\" enthält Umlaute in UTF-8 und zugleich "
                                        "Zeichen, die kein UTF-8 sind; sie lässt sich in keiner "
                                        "Kodierung richtig lesen.")
                             .arg(fn),
                   mtError, mbOK, 0);
        return false;
    }
    const QStringList lines = DDImportFileLines(bytes);

    // Every line is checked before anything is written, so that a bad file changes nothing.
    QList<TDDImportRow> rows;
    QStringList faults;
    TCatalogue catalogue(cnBasis);
    // Maps each column to its line, counted from 1. It serves the search for duplicates here and
    // the search for missing columns further down.
    QHash<QString, int> lineOfColumn;
    QSet<QString> tablesInFile;
    for (int i = 0; i < lines.size(); ++i) {
        rows << ParseDDImportLine(lines[i]);
        const TDDImportRow &r = rows.last();
        QString fault = CheckRow(r, catalogue);
        const QString key = ColumnKey(r.TblName, r.FieldName);
        if (fault.isEmpty() && lineOfColumn.contains(key))
            fault = QStringLiteral("Das Feld \"%1\" der Tabelle \"%2\" steht schon in Zeile %3.")
                        .arg(r.FieldName, r.TblName)
                        .arg(lineOfColumn.value(key));
        lineOfColumn.insert(key, i + 1);
        tablesInFile.insert(r.TblName.toUpper());
        if (!fault.isEmpty())
            faults << QStringLiteral("Zeile %1: %2").arg(i + 1).arg(fault);
    }
    // A file that lacks what the dictionary describes now (a file cut short, a table left
    // out) would leave columns of the database without their description.
    auto described = NewQuery(QStringLiteral("select %1, %2 from %3 order by %1, %4")
                                  .arg(D::DD_TBLNAME, D::DD_FIELDNAME, D::TABLE, D::DD_FIELDNUM));
    // Read whole: the catalogue reads a table's columns on the same connection as it meets
    // the table, which would end a result read row by row.
    described->SetReadWhole(true);
    // A table left out entirely is named once, not once for each of its columns.
    QSet<QString> reported;
    for (described->Open(); !described->Eof(); described->Next()) {
        const QString table = described->AsString(D::DD_TBLNAME);
        const QString column = described->AsString(D::DD_FIELDNAME);
        // An entry whose table or column the database no longer has may be absent from the file;
        // this is how outdated descriptions leave the dictionary.
        if (!catalogue.HasTable(table) || !catalogue.HasColumn(table, column)
            || lineOfColumn.contains(ColumnKey(table, column)))
            continue;
        if (tablesInFile.contains(table.toUpper())) {
            faults << QStringLiteral("Das Feld \"%1\" der Tabelle \"%2\" fehlt in der Datei.")
                          .arg(column, table);
        } else if (!reported.contains(table.toUpper())) {
            reported.insert(table.toUpper());
            faults << QStringLiteral("Die Tabelle \"%1\" fehlt in der Datei.").arg(table);
        }
    }
    described->Close();
    if (!faults.isEmpty()) {
        // Counted before the list is cut: of 13 faults ten are shown, followed by a line naming
        // the other 3.
        const qsizetype total = faults.size();
        if (total > kMaxReportedLines) {
            faults = faults.mid(0, kMaxReportedLines);
            faults << QStringLiteral("… und %1 weitere Fehler.").arg(total - kMaxReportedLines);
        }
        ShowMsgDlg(refused + faults.join(u'\r'), mtError, mbOK, 0);
        return false;
    }

    // The rows are read back before the commit: what the database made of them must be what
    // the file says, or nothing is stored.
    bool storedAsRead = true;
    const bool saved = RunSave(
        refused + QStringLiteral("Fehler beim Einlesen des Datenwörterbuchs: "),
        [&] {
            // The file is the complete new content, so the old rows all go first. Delete, inserts
            // and comparison belong to one save, so a failure among them brings the old dictionary
            // back.
            NewCommand(QStringLiteral("delete from %1").arg(D::TABLE))->ExecSQL();
            // One command serves all rows; BindRow sets every parameter again, so no value of the
            // previous row remains.
            auto insert = NewCommand(InsertStatement());
            for (const TDDImportRow &r : rows) {
                BindRow(*insert, r);
                insert->ExecSQL();
            }
            auto stored = NewQuery(QStringLiteral("select * from %1").arg(D::TABLE));
            storedAsRead = StoredPictures(*stored) == FilePictures(rows);
            // Returning false makes the save give up its changes, just as a failing statement
            // would.
            return storedAsRead;
        },
        mbOK);
    // The flag turns false only through the comparison. If a statement failed earlier it is still
    // true, and this message does not appear for a cause that is not its own.
    if (!storedAsRead)
        ShowMsgDlg(refused
                       + QStringLiteral("Die Datenbank hat die Zeilen der Datei nicht unverändert "
                                        "gespeichert."),
                   mtError, mbOK, 0);
    if (!saved)
        return false;
    // The file has been taken over; left in place it would be read again.
    if (!QFile::remove(fn))
        ShowMsgDlg(
            QStringLiteral("Das Datenwörterbuch wurde eingelesen, aber die Datei \"%1\" konnte "
                           "nicht gelöscht werden.")
                .arg(fn),
            mtWarning, mbOK, 0);
    // Also reached when the file could not be removed: the rows are stored by then, so that is a
    // warning and not a failure.
    return true;
}
