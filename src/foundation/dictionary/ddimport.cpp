#include "foundation/dictionary/ddimport.h"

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

constexpr int kImportFields = 18;
constexpr int kMaxReportedLines = 10;

int ToInt(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    return ok ? v : 0;
}

double ToDouble(const QString &s)
{
    bool ok = false;
    const double v = QLocale().toDouble(s, &ok);
    return ok ? v : 0.0;
}

// The columns of the database's tables, by upper-cased table name, read from the catalogue
// without running a statement that could fail inside a transaction.
class TCatalogue
{
public:
    explicit TCatalogue(const QSqlDatabase &db) : m_db(db)
    {
        for (const QString &t : db.tables(QSql::Tables))
            m_tables.insert(t.toUpper(), t);
    }

    bool HasTable(const QString &table) const { return m_tables.contains(table.toUpper()); }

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
    QSqlDatabase m_db;
    QHash<QString, QString> m_tables;
    QHash<QString, QSet<QString>> m_columns;
};

QString CheckRow(const TDDImportRow &r, TCatalogue &catalogue)
{
    if (!IsSqlIdentifier(r.TblName) || !catalogue.HasTable(r.TblName))
        return QStringLiteral("Die Tabelle \"%1\" gibt es in der Datenbank nicht.").arg(r.TblName);
    if (!IsSqlIdentifier(r.FieldName) || !catalogue.HasColumn(r.TblName, r.FieldName))
        return QStringLiteral("Die Tabelle \"%1\" hat kein Feld \"%2\".")
            .arg(r.TblName, r.FieldName);
    if (FieldClassOf(r.FieldType) == TFieldClass::Other)
        return QStringLiteral(
                   "Der Feldtyp %1 des Feldes \"%2\" ist kein Feldtyp des Datenwörterbuchs.")
            .arg(r.FieldType)
            .arg(r.FieldName);
    return {};
}

const QString kInsertDD = QStringLiteral(
    "insert into DD "
    "(DD_TBLNAME, DD_FIELDNUM, DD_FIELDNAME, DD_FIELDTYPE, DD_CAPTION, DD_MAXLENGTH, "
    "DD_INIVALUE, DD_MINVALUE, DD_MAXVALUE, DD_SEARCH, DD_MANDATORY, DD_VISIBLE, "
    "DD_READONLY, DD_AUTOINC, DD_AUTOINCVALUE, DD_LUTABLE, DD_LUTABLEFIELD, "
    "DD_LUTABLEINDEXFIELD) "
    "values "
    "(:DD_TBLNAME, :DD_FIELDNUM, :DD_FIELDNAME, :DD_FIELDTYPE, :DD_CAPTION, "
    ":DD_MAXLENGTH, :DD_INIVALUE, :DD_MINVALUE, :DD_MAXVALUE, :DD_SEARCH, "
    ":DD_MANDATORY, :DD_VISIBLE, :DD_READONLY, :DD_AUTOINC, :DD_AUTOINCVALUE, "
    ":DD_LUTABLE, :DD_LUTABLEFIELD, :DD_LUTABLEINDEXFIELD)");

void BindRow(TQuery &q, const TDDImportRow &r)
{
    q.SetParam(QStringLiteral("DD_TBLNAME"), r.TblName);
    q.SetParam(QStringLiteral("DD_FIELDNUM"), r.FieldNum);
    q.SetParam(QStringLiteral("DD_FIELDNAME"), r.FieldName);
    q.SetParam(QStringLiteral("DD_FIELDTYPE"), r.FieldType);
    q.SetParam(QStringLiteral("DD_CAPTION"), r.Caption);
    q.SetParam(QStringLiteral("DD_MAXLENGTH"), r.MaxLength);
    q.SetParam(QStringLiteral("DD_INIVALUE"), r.IniValue);
    q.SetParam(QStringLiteral("DD_MINVALUE"), r.MinValue);
    q.SetParam(QStringLiteral("DD_MAXVALUE"), r.MaxValue);
    q.SetParam(QStringLiteral("DD_SEARCH"), r.Search);
    q.SetParam(QStringLiteral("DD_MANDATORY"), r.Mandatory);
    q.SetParam(QStringLiteral("DD_VISIBLE"), r.Visible);
    q.SetParam(QStringLiteral("DD_READONLY"), r.Readonly);
    q.SetParam(QStringLiteral("DD_AUTOINC"), r.AutoInc);
    q.SetParam(QStringLiteral("DD_AUTOINCVALUE"), r.AutoIncValue);
    q.SetParam(QStringLiteral("DD_LUTABLE"), r.LuTable);
    q.SetParam(QStringLiteral("DD_LUTABLEFIELD"), r.LuTableField);
    q.SetParam(QStringLiteral("DD_LUTABLEINDEXFIELD"), r.LuTableIndexField);
}

} // namespace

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
    r.MinValue = ToDouble(f[7]);
    r.MaxValue = ToDouble(f[8]);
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

QStringList DDImportFileLines(const QByteArray &bytes)
{
    QString text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(bytes);
    bool onlyAscii = true;
    for (const char c : bytes)
        onlyAscii = onlyAscii && uchar(c) < 0x80;
    text = (!utf8.hasError() && !onlyAscii) ? asUtf8 : FromAnsi(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(u'\n');
    // A line end after the last line starts no further line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return lines;
}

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
    const QStringList lines = DDImportFileLines(file.readAll());
    file.close();

    // Every line is checked before anything is written, so that a bad file changes nothing.
    QList<TDDImportRow> rows;
    QStringList faults;
    TCatalogue catalogue(cnBasis);
    for (int i = 0; i < lines.size(); ++i) {
        rows << ParseDDImportLine(lines[i]);
        const QString fault = CheckRow(rows.last(), catalogue);
        if (!fault.isEmpty())
            faults << QStringLiteral("Zeile %1: %2").arg(i + 1).arg(fault);
    }
    if (!faults.isEmpty()) {
        const qsizetype total = faults.size();
        if (total > kMaxReportedLines) {
            faults = faults.mid(0, kMaxReportedLines);
            faults << QStringLiteral("… und %1 weitere fehlerhafte Zeilen.")
                          .arg(total - kMaxReportedLines);
        }
        ShowMsgDlg(refused + faults.join(u'\r'), mtError, mbOK, 0);
        return false;
    }

    const bool saved = RunSave(
        refused + QStringLiteral("Fehler beim Einlesen des Datenwörterbuchs: "),
        [&] {
            NewCommand(QStringLiteral("delete from DD"))->ExecSQL();
            auto insert = NewCommand(kInsertDD);
            for (const TDDImportRow &r : rows) {
                BindRow(*insert, r);
                insert->ExecSQL();
            }
            return true;
        },
        mbOK);
    if (!saved)
        return false;
    // The file has been taken over; left in place it would be read again.
    if (!QFile::remove(fn))
        ShowMsgDlg(
            QStringLiteral("Das Datenwörterbuch wurde eingelesen, aber die Datei \"%1\" konnte "
                           "nicht gelöscht werden.")
                .arg(fn),
            mtWarning, mbOK, 0);
    return true;
}
