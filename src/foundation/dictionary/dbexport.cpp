/*
 * Exports the rows of a source as lines of delimited text. TDBExport::Execute settles the source
 * and the file name, then Write runs through the rows: each value becomes display text, is guarded
 * against being read as a formula where that applies, is quoted, and goes into a save file that
 * replaces the target only at the end. TSqlExportSource supplies the rows from a query on a
 * connection of its own and describes the columns once, from the data dictionary where it knows
 * the table. Columns are addressed by their position in the result throughout, so the field list
 * must keep its order.
 */
#include "foundation/dictionary/dbexport.h"

#include "foundation/core/ansitext.h"
#include "foundation/core/datetime.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/secretfield.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/formatsettings.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlField>
#include <QSqlRecord>
#include <QUuid>

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

QLocale DisplayLocale()
{
    // Fixed to German whatever the machine's locale, and without group separators: 1234.5 is
    // written as "1234,5".
    QLocale locale(QLocale::German, QLocale::Germany);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString DateFormat()
{
    return FormatSettings.ShortDateFormat.isEmpty() ? QStringLiteral("dd.MM.yyyy")
                                                    : FormatSettings.ShortDateFormat;
}

QString TimeFormat()
{
    return FormatSettings.LongTimeFormat.isEmpty() ? QStringLiteral("HH:mm")
                                                   : FormatSettings.LongTimeFormat;
}

QString MomentText(TFieldType fieldType, const TDateTime &moment)
{
    if (moment.isZero())
        return QString();
    const QLocale locale = DisplayLocale();
    // Its date and time as they stand, not through a local moment, which a time the clocks
    // skip in spring has not.
    const QDate date = moment.date();
    const QTime time = moment.time();
    if (fieldType == TFieldType::ftDate)
        return locale.toString(date, DateFormat());
    // Stands before the test for midnight, which would show a time field of 00:00 as a day.
    if (fieldType == TFieldType::ftTime)
        return locale.toString(time, TimeFormat());
    // A moment at midnight shows its day alone.
    if (time == QTime(0, 0))
        return locale.toString(date, DateFormat());
    return locale.toString(date, DateFormat()) + u' ' + locale.toString(time, TimeFormat());
}

QString NumberText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide the rounding of binary fractions: 0.1 + 0.2 is written
        // as "0,3", not "0,30000000000000004".
        return DisplayLocale().toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString::number(value.toLongLong());
    }
}

bool IsNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool IsLargeObjectType(TFieldType fieldType)
{
    // Memos and byte streams: text without limit, pictures, binary data.
    switch (fieldType) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftWideMemo:
        return true;
    default:
        return false;
    }
}

} // namespace

QString ExportDisplayText(TFieldType fieldType, const QVariant &value)
{
    // A null becomes an empty item, in the file the same as an empty text.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (FieldClassOf(fieldType)) {
    case TFieldClass::Date: {
        bool ok = false;
        const TDateTime moment = VariantToDateTime(value, &ok);
        // A value that does not convert is written as it stands rather than lost.
        return ok ? MomentText(fieldType, moment) : value.toString();
    }
    case TFieldClass::Float: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? DisplayLocale().toString(d, 'g', 15) : value.toString();
    }
    case TFieldClass::Integer:
    case TFieldClass::Boolean:
        // The value's own type decides, not the field's: a driver's text such as "007" keeps its
        // zeros, while a true bool becomes "1".
        return IsNumber(value) ? NumberText(value) : value.toString();
    case TFieldClass::Text:
        return value.toString();
    case TFieldClass::Other:
        break;
    }
    // The field's type says nothing here, so the value's type chooses the form.
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return MomentText(TFieldType::ftDateTime, TDateTime::fromQDateTime(value.toDateTime()));
    if (IsNumber(value))
        return NumberText(value);
    return value.toString();
}

QString ExportQuoted(const QString &value, QChar delimiter, QChar quote)
{
    // Line breaks count too, as a bare one would end the record. With ";" and double quotes, a;"b"
    // becomes "a;""b""".
    const bool needsQuotes = value.contains(delimiter) || value.contains(quote)
        || value.contains(u'\r') || value.contains(u'\n');
    if (!needsQuotes)
        return value;
    QString inner = value;
    inner.replace(quote, QString(2, quote));
    return quote + inner + quote;
}

QString ExportFormulaGuarded(const QString &value)
{
    // What may follow a sign in a number or a phone number: no letter, no operator that calls
    // anything.
    static const QRegularExpression number(
        QStringLiteral("^[+-][0-9 ()/.,%-]*[0-9][0-9 ()/.,%-]*$"));
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    // A spreadsheet would calculate a cell that begins so; the apostrophe put in front makes it
    // text. "-5,00" and "+49 (30) 12-0" match the pattern and stay, while "-A1", "-1+2" and a lone
    // "-" get the apostrophe.
    const bool formula = first == u'=' || first == u'@' || first == u'\t' || first == u'\r'
        || ((first == u'+' || first == u'-') && !number.match(value).hasMatch());
    return formula ? u'\'' + value : value;
}

QChar DefaultListSeparator()
{
    // Where the comma is the decimal point, the semicolon separates, so that 3,5 needs no quotes.
    return QLocale().decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

TSqlExportSource::TSqlExportSource(const QSqlDatabase &db, const QString &sql,
                                   const QVariantMap &params, const QString &describingTable)
    : m_db(db), m_sql(sql), m_params(params), m_table(describingTable)
{
}

TSqlExportSource::~TSqlExportSource()
{
    Close();
}

QList<TExportField> &TSqlExportSource::Fields()
{
    // The fields are known only from a result, so a closed source is opened for them and closed
    // again; one already open stays at its row. The list is read once and returned by reference,
    // so a caller's changes to it last through later openings.
    if (!m_fieldsRead) {
        const bool wasActive = Active();
        if (!wasActive)
            Open();
        if (!wasActive)
            Close();
    }
    return m_fields;
}

bool TSqlExportSource::Active() const
{
    return m_query && m_query->Active();
}

void TSqlExportSource::Open()
{
    // Query and connection are made once and kept until Close; a further call only runs the
    // statement again.
    if (!m_query) {
        // The rows are read while the program goes on (the progress window lets timers run);
        // on a connection of their own, no other statement can cut them short.
        m_connectionName
            = QStringLiteral("export-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        m_query = std::make_unique<TQuery>(CloneDatabase(m_db, m_connectionName), m_sql);
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
            m_query->SetParam(it.key(), it.value());
    }
    m_query->Open();
    ReadFields();
}

void TSqlExportSource::ReadFields()
{
    if (m_fieldsRead)
        return;
    // From here on m_fields and m_types grow together, one entry for each result column, so that
    // one index serves both and the record.
    m_fieldsRead = true;
    TDDTblDescList descriptions;
    if (!m_table.isEmpty() && DDBasic)
        DDBasic->GetTableDesc(m_table, descriptions);
    const QSqlRecord &record = m_query->Record();
    for (int i = 0; i < record.count(); ++i) {
        TExportField f;
        f.FieldName = record.fieldName(i);
        TFieldType type = TFieldType::ftUnknown;
        if (const TDDFieldDesc *d = descriptions.FieldDescByName(f.FieldName)) {
            f.FieldName = d->FieldName; // PostgreSQL folds result names to lower case
            f.DisplayLabel = d->Caption.isEmpty() ? d->FieldName : d->Caption;
            f.Visible = d->Visible;
            type = d->FieldType;
            f.LargeObject = IsLargeObjectType(type);
            f.Secret = IsSecretField(*d);
            // Secret overrides the description's Visible. TDBExport tests Secret again, so making
            // such a field visible later still does not export it.
            f.Visible = f.Visible && !f.Secret;
            f.Text = FieldClassOf(type) == TFieldClass::Text;
        } else {
            f.DisplayLabel = f.FieldName;
            // A column the table's description leaves out is the program's own business.
            f.Visible = descriptions.Count() == 0;
            // Without a description the result's column type has to tell binary data and text
            // apart; m_types keeps ftUnknown for the column.
            f.LargeObject = record.field(i).metaType() == QMetaType::fromType<QByteArray>();
            f.Text = record.field(i).metaType() == QMetaType::fromType<QString>();
        }
        m_fields << f;
        m_types << type;
    }
}

void TSqlExportSource::Close()
{
    if (!m_query)
        return;
    // The query goes before its connection, which Qt wants free of queries when it is removed. The
    // field list stays, so reopening does not read the descriptions again.
    m_query.reset();
    CloseDatabase(m_connectionName);
}

int TSqlExportSource::RowCount()
{
    // Counted on the program's connection: the rows may be being read on their own.
    TQuery count(m_db, QStringLiteral("select count(*) as ROWCOUNT from (%1) COUNTED").arg(m_sql));
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        count.SetParam(it.key(), it.value());
    count.Open();
    return count.AsInteger(QStringLiteral("ROWCOUNT"));
}

void TSqlExportSource::First()
{
    // A forward-only result starts again by running its statement anew.
    Open();
}

bool TSqlExportSource::Eof() const
{
    // A source that is not open counts as at its end, so a loop over it stops at once; Next and
    // DisplayText need an open one.
    return !Active() || m_query->Eof();
}

void TSqlExportSource::Next()
{
    m_query->Next();
}

QString TSqlExportSource::DisplayText(int field) const
{
    return ExportDisplayText(m_types.value(field, TFieldType::ftUnknown), m_query->Field(field));
}

TDBExport::TDBExport() : FieldDelimiter(DefaultListSeparator())
{
}

QString TDBExport::HeaderLine() const
{
    QStringList items;
    for (const TExportField &f : DataSource->Fields()) {
        // The same test as in CurrentLine: if the two differed, headings would stand over the
        // wrong columns.
        if (!f.Visible || f.LargeObject || f.Secret)
            continue;
        items << ExportQuoted(Header == ehDisplayName ? f.DisplayLabel : f.FieldName,
                              FieldDelimiter, QuoteChar);
    }
    return items.join(FieldDelimiter);
}

QString TDBExport::CurrentLine() const
{
    QStringList items;
    const QList<TExportField> &fields = DataSource->Fields();
    const bool guard = GuardsFormulas();
    for (int i = 0; i < fields.size(); ++i) {
        if (!fields[i].Visible || fields[i].LargeObject || fields[i].Secret)
            continue;
        // i counts the skipped fields as well, since DisplayText takes the position in the result.
        const QString text = DataSource->DisplayText(i);
        // Guarded before quoting, so that the apostrophe lands inside the quotes. Only text fields
        // are guarded; numbers and dates go out unchanged.
        items << ExportQuoted(guard && fields[i].Text ? ExportFormulaGuarded(text) : text,
                              FieldDelimiter, QuoteChar);
    }
    return items.join(FieldDelimiter);
}

bool TDBExport::GuardsFormulas() const
{
    return FileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

bool TDBExport::Execute()
{
    // The progress window lets timers run, so a second call can arrive during the first. It leaves
    // before the guard below exists and so does not clear the first call's flag.
    if (m_running)
        throw ESilentAbort();
    m_running = true;
    m_replaced = 0;
    // Clears the flag on every way out, exceptions included; otherwise one failed export would
    // block all later ones of this object.
    struct TRunning
    {
        bool &flag;
        ~TRunning() { flag = false; }
    } running {m_running};
    if (OnExecute)
        OnExecute();
    // Tested after OnExecute, which can thus still set the source.
    if (!DataSource)
        return false;
    if (FileName.trimmed().isEmpty()) {
        // The name chosen is kept in FileName, so the next run does not ask again.
        FileName = OnGetFileName ? OnGetFileName(FileName) : QString();
        if (FileName.trimmed().isEmpty())
            throw ESilentAbort();
    }
    Write();
    return true;
}

void TDBExport::Write()
{
    std::unique_ptr<TExportProgress> progress;
    if ((Options & eoShowProgress) && ProgressFactory) {
        progress = ProgressFactory(Caption, Options & eoCanCancel);
        progress->SetStatusMessage(QStringLiteral("Initialierung..."));
    }
    if (OnInitialize)
        OnInitialize();

    // Remembers whether the source was closed before; First below opens it. A source the caller
    // had open is left open, though no longer at its old row.
    const bool opened = (Options & eoAutoOpen) && !DataSource->Active();
    struct TCloser
    {
        TExportSource *source;
        bool close;
        ~TCloser()
        {
            if (close)
                source->Close();
        }
    } closer {DataSource, opened};

    // Writes to a temporary file beside the target; an exception before commit leaves an existing
    // file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EGastrionError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                 .arg(FileName, file.errorString()));
    // Guests' names and addresses: not the umask's mode, nor that of a file it replaces.
    file.setPermissions(PrivateFilePermissions(FileName));
    auto writeLine = [&](const QString &line) {
        if (file.write(ToAnsi(line + kLineEnd, &m_replaced)) < 0)
            throw EGastrionError(
                QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                    .arg(FileName, file.errorString()));
    };

    // Comes before the header: HeaderLine asks for the fields, and on a closed source that would
    // run the statement once more just for them.
    DataSource->First();
    if (Header != ehNone)
        writeLine(HeaderLine());
    if (progress) {
        // Counting runs the whole statement again, so it is done only for a progress window and
        // only when there is a row.
        const int rows = DataSource->Eof() ? 0 : DataSource->RowCount();
        if (rows == 0)
            progress->DisableProgressBar();
        else
            progress->SetMaxValue(rows);
        progress->SetStatusMessage(QStringLiteral("Exportieren..."));
    }
    for (; !DataSource->Eof(); DataSource->Next()) {
        writeLine(CurrentLine());
        if (progress) {
            progress->ProgressBy(1);
            if ((Options & eoCanCancel) && progress->CancelRequested())
                throw ESilentAbort(); // the save file is dropped unwritten
        }
    }
    if (progress)
        progress->SetStatusMessage(QStringLiteral("Speichern..."));
    // Only now does the new file take the target's name; an error that shows up this late still
    // keeps the old one.
    if (!file.commit())
        throw EGastrionError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                 .arg(FileName, file.errorString()));
}
