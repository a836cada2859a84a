/*
 * Hands values to a TL20_ component as named variables or fields, taken from query rows, single
 * columns or plain values. Each column has a class, from the dictionary or from its own type,
 * which decides how its value is converted. The column functions first ask UsedColumns which names
 * the component uses now and skip the others; PutValue and PutText then define by slot where one
 * is known, otherwise by name. A TLLColumns kept by the caller carries those answers from row to
 * row, while the DataSet functions build a new one on each call.
 */
#include "llhelpers.h"

#include "foundation/db/query.h"
#include "foundation/dictionary/secretfield.h"

#include <QLocale>
#include <QSqlRecord>

#include <cmath>

namespace {

QLocale NumberLocale()
{
    // The default locale without grouping: under a German default 1234.5 becomes "1234,5", a form
    // ParseNumber reads at its first try.
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

TDateTime RowDate(const QVariant &v)
{
    // The type number of TDateTime is given at run time, so it cannot be a case label below.
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>();
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return TDateTime::fromQDateTime(v.toDateTime());
    case QMetaType::QDate:
        return TDateTime::fromDate(v.toDate());
    case QMetaType::QString:
        // A text that is no date gives the default TDateTime, the same value a null date gets.
        return TDateTime::fromSqlText(v.toString()).value_or(TDateTime());
    default:
        return TDateTime::fromDays(v.toDouble());
    }
}

using TIsUsed = int (TL20_::*)(const QString &) const;

// How names of one kind (fields or variables) are handed to the component.
struct TDefiner
{
    int (TL20_::*Text)(const QString &, const QString &, int);
    int (TL20_::*Value)(const QString &, const TReportValue &, int, const TL20_::TDefinitionText &);
    TIsUsed Used;
};

// Used also marks the kind: UsedColumns compares it with kFields.Used to see whether slots are to
// be found.
const TDefiner kFields {&TL20_::LlDefineFieldExt, &TL20_::LlDefineFieldValue,
                        &TL20_::LlPrintIsFieldUsed};
const TDefiner kVariables {&TL20_::LlDefineVariableExt, &TL20_::LlDefineVariableValue,
                           &TL20_::LlPrintIsVariableUsed};

// Where a value goes: a name of the definer's kind, or, at or above 0, a field's slot.
struct TTarget
{
    // Both references belong to the caller, so a target is good only for the call it is made for.
    const TDefiner &D;
    const QString &Name;
    // Variables keep -1 and go by name, because UsedColumns finds slots for fields alone.
    int Slot = -1;
};

// The text form comes as a function, so the callers need not write out a number before the call.
void PutValue(TL20_ *ll, const TTarget &t, const TReportValue &value, int type,
              const TL20_::TDefinitionText &text)
{
    if (t.Slot >= 0)
        ll->LlDefineFieldValueAt(t.Slot, value, type, text);
    else
        (ll->*t.D.Value)(t.Name, value, type, text);
}

void PutText(TL20_ *ll, const TTarget &t, const QString &text)
{
    if (t.Slot >= 0)
        ll->LlDefineFieldExtAt(t.Slot, text, LL_TEXT);
    else
        (ll->*t.D.Text)(t.Name, text, LL_TEXT);
}

void DefineNumber(TL20_ *ll, const TTarget &t, double value)
{
    PutValue(ll, t, TReportValue::FromNumber(value), LL_NUMERIC,
             [value] { return LLFloatText(value); });
}

void DefineWhole(TL20_ *ll, const TTarget &t, qint64 value)
{
    // The text is made from the integer, not from the double: 9007199254740993 keeps its last
    // digit in the text, while the double holds 9007199254740992.
    PutValue(ll, t, TReportValue::FromNumber(double(value)), LL_NUMERIC,
             [value] { return QString::number(value); });
}

void DefineDate(TL20_ *ll, const TTarget &t, const TDateTime &value)
{
    const double days = value.days();
    PutValue(ll, t, TReportValue::FromDate(days), LL_DATE, [days] { return LLFloatText(days); });
}

void DefineBool(TL20_ *ll, const TTarget &t, bool value)
{
    PutValue(ll, t, TReportValue::FromBool(value), LL_BOOLEAN, [value] {
        // TReportValue::FromDefinition reads "1" back as true and "0" as false.
        return value ? QStringLiteral("1") : QStringLiteral("0");
    });
}

// Which of the columns the component uses now; an error answer counts as used, so that the
// designer learns every column. Fields used get their slots too, found once.
const QList<bool> &UsedColumns(TL20_ *ll, TIsUsed used, const TLLColumns &columns)
{
    // The answers hold for one component, one kind of name and one generation of used names; a
    // change in any of them, or in the number of names, asks for all columns again. The names
    // themselves are not compared.
    if (columns.UsedGeneration != ll->UsedNamesGeneration() || columns.UsedBy != used
        || columns.Used.size() != columns.Names.size() || columns.SlotsOf != ll) {
        const bool fields = used == kFields.Used;
        columns.Used.resize(columns.Names.size());
        // Every slot goes back to -1 first, so that none found for another component or an earlier
        // generation stays behind.
        columns.Slots.fill(-1, columns.Names.size());
        for (qsizetype i = 0; i < columns.Names.size(); ++i) {
            columns.Used[i] = (ll->*used)(columns.Names[i]) != 0;
            if (fields && columns.Used[i])
                columns.Slots[i] = ll->LlFieldSlot(columns.Names[i]);
        }
        columns.UsedGeneration = ll->UsedNamesGeneration();
        columns.UsedBy = used;
        columns.SlotsOf = ll;
    }
    return columns.Used;
}

// One value of a column as its class gives it to the component; null gives the class's empty
// value.
void DefineColumnValue(TL20_ *ll, const TTarget &t, TFieldClass c, const QVariant &v)
{
    const bool isNull = v.isNull();
    switch (c) {
    case TFieldClass::Text:
        PutText(ll, t, isNull ? QString() : v.toString());
        break;
    case TFieldClass::Integer:
        // Narrowed to 32 bits, as DefinePlainValue does, so that both ways give a column the same
        // number.
        DefineWhole(ll, t, isNull ? 0 : qint32(v.toLongLong()));
        break;
    case TFieldClass::Float:
        DefineNumber(ll, t, isNull ? 0 : v.toDouble());
        break;
    case TFieldClass::Date:
        DefineDate(ll, t, isNull ? TDateTime() : RowDate(v));
        break;
    case TFieldClass::Boolean:
        // Text is true only as "1" or "true", whatever its case and outer blanks: " TRUE " is
        // true, "2" is false. The number 2 is true, as is any other number but 0.
        DefineBool(ll, t,
                   !isNull
                       && (v.metaType().id() == QMetaType::QString
                               ? v.toString().trimmed() == QLatin1String("1")
                                   || v.toString().trimmed().compare(QLatin1String("true"),
                                                                     Qt::CaseInsensitive)
                                       == 0
                               : v.toDouble() != 0));
        break;
    // Nothing is defined, not even an empty value; this is where a secret column stays out of the
    // report.
    case TFieldClass::Other:
        break;
    }
}

void DefineRow(TL20_ *ll, const TDefiner &d, const TLLColumns &columns, const QSqlRecord &row,
               bool blank)
{
    // Must come before columns.Slots is read below, since it refreshes the slots together with the
    // used marks.
    const QList<bool> &isUsed = UsedColumns(ll, d.Used, columns);
    // Values and names are paired by position, so the row needs the column order from which
    // columns was built; the shorter of the two ends the loop.
    for (int i = 0; i < row.count() && i < columns.Names.size(); ++i) {
        if (isUsed[i])
            DefineColumnValue(ll, {d, columns.Names[i], columns.Slots[i]}, columns.Classes[i],
                              blank ? QVariant() : row.value(i));
    }
}

void DefineFromRow(TL20_ *ll, const TDefiner &d, const QString &prefix, const QSqlRecord &row,
                   bool blank, const QString &tableName)
{
    // The columns live only for this call, so the dictionary and the component are asked again for
    // each row. For many rows, a kept TLLColumns with DefineLLFieldsFromRow spares that.
    DefineRow(ll, d, LLColumnsOf(prefix, row, tableName), row, blank);
}

QSqlRecord CurrentRow(const TQuery &query)
{
    QSqlRecord row = query.Record();
    // Without a current row the record stays as Record gave it; the callers here then define blank
    // values and need only its columns.
    if (query.Active() && !query.Eof())
        for (int i = 0; i < row.count(); ++i)
            row.setValue(i, query.Field(i));
    return row;
}

} // namespace

TLLColumns LLColumnsOf(const QString &prefix, const QSqlRecord &columns, const QString &tableName)
{
    // Names and Classes grow in step, one entry for each column even if its class is Other,
    // because they are later read by the row's index.
    TLLColumns out;
    const QString table = tableName.isEmpty() ? prefix : tableName;
    for (int i = 0; i < columns.count(); ++i) {
        const QSqlField field = columns.field(i);
        // Described columns keep the dictionary's spelling whatever case the database reports.
        const TDDFieldDesc *desc
            = DDBasic && !table.isEmpty() ? DDBasic->GetFieldDesc(table, field.name()) : nullptr;
        // Only the column's part is cleaned by MakeLLName; the prefix is used as given, and the
        // dot stays as separator.
        out.Names << prefix + QLatin1Char('.') + MakeLLName(desc ? desc->FieldName : field.name());
        // A secret column is of no class a report is handed.
        out.Classes << (desc && IsSecretField(*desc) ? TFieldClass::Other
                            : desc                   ? FieldClassOf(desc->FieldType)
                                                     : LLColumnClass(field, QString()));
    }
    return out;
}

void DefineLLFieldsFromRow(TL20_ *ll, const TLLColumns &columns, const QSqlRecord &row, bool empty)
{
    DefineRow(ll, kFields, columns, row, empty);
}

const QList<bool> &LLUsedFields(TL20_ *ll, const TLLColumns &columns)
{
    // The list belongs to columns: it lives no longer than columns does, and a later call may fill
    // it anew.
    return UsedColumns(ll, kFields.Used, columns);
}

void DefineLLField(TL20_ *ll, const QString &name, TFieldClass fieldClass, const QVariant &value)
{
    // No used test and no slot here: the value goes to the component by name, whether a report
    // uses it or not.
    DefineColumnValue(ll, {kFields, name}, fieldClass, value);
}

void DefineLLColumnField(TL20_ *ll, const TLLColumns &columns, int column, const QVariant &value)
{
    // column must be a valid index into columns.Names; it is not checked.
    const QList<bool> &used = UsedColumns(ll, kFields.Used, columns);
    if (used[column])
        DefineColumnValue(ll, {kFields, columns.Names[column], columns.Slots[column]},
                          columns.Classes[column], value);
}

namespace {

// The value of a plain one's variant for a column of class c, defined; false where only the
// variant's own conversion can tell.
bool DefinePlainValue(TL20_ *ll, const TTarget &t, TFieldClass c, const TLLPlainValue &v)
{
    using K = TLLPlainValue::TKind;
    // Where the answer is false nothing has been defined yet, so the caller can still hand the
    // value over as a variant through DefineLLColumnField.
    switch (c) {
    case TFieldClass::Text:
        // The text of a number is left to the variant's toString, so that both ways print it
        // alike.
        if (v.Kind == K::Null)
            PutText(ll, t, QString());
        else if (v.Kind == K::Utf8)
            PutText(ll, t, QString::fromUtf8(v.Text, v.Size));
        else
            return false;
        return true;
    case TFieldClass::Integer:
        // A fraction or a text goes back to the variant, whose toLongLong has its own rules for
        // rounding and parsing.
        if (v.Kind != K::Null && v.Kind != K::Whole)
            return false;
        DefineWhole(ll, t, v.Kind == K::Null ? 0 : qint32(v.Whole));
        return true;
    case TFieldClass::Float:
        if (v.Kind == K::Utf8)
            return false;
        DefineNumber(ll, t, v.Kind == K::Null ? 0 : v.Kind == K::Whole ? double(v.Whole) : v.Double);
        return true;
    case TFieldClass::Date: {
        if (v.Kind != K::Utf8) {
            DefineDate(ll, t,
                       v.Kind == K::Null    ? TDateTime()
                           : v.Kind == K::Whole ? TDateTime::fromDays(double(v.Whole))
                                                : TDateTime::fromDays(v.Double));
            return true;
        }
        // A stored moment is a short text of ASCII signs: read without a string of its own.
        char16_t wide[40];
        // A text longer than the buffer is not cut but left to the variant.
        if (v.Size > qsizetype(std::size(wide)))
            return false;
        for (qsizetype i = 0; i < v.Size; ++i) {
            const uchar u = uchar(v.Text[i]);
            // An ASCII byte equals its UTF-16 unit, but a byte from 0x80 up is part of a longer
            // UTF-8 sequence and would become a wrong sign if widened alone.
            if (u >= 0x80)
                return false;
            wide[i] = char16_t(u);
        }
        DefineDate(ll, t, TDateTime::fromSqlText(QStringView(wide, v.Size)).value_or(TDateTime()));
        return true;
    }
    case TFieldClass::Boolean:
        if (v.Kind == K::Utf8)
            return false;
        // Null is neither Whole nor Double and so gives false.
        DefineBool(ll, t,
                   v.Kind == K::Whole ? v.Whole != 0 : v.Kind == K::Double && v.Double != 0);
        return true;
    case TFieldClass::Other:
        // True although nothing is defined: DefineColumnValue would skip this class too, so a
        // second try with a variant is pointless.
        return true;
    }
    return false;
}

} // namespace

bool DefineLLColumnPlain(TL20_ *ll, const TLLColumns &columns, int column, const TLLPlainValue &value)
{
    const QList<bool> &used = UsedColumns(ll, kFields.Used, columns);
    // An unused column counts as done, which spares the caller from building a variant for it.
    if (!used[column])
        return true;
    return DefinePlainValue(ll, {kFields, columns.Names[column], columns.Slots[column]},
                            columns.Classes[column], value);
}

QString LLFloatText(double value)
{
    // The shortest digits that read back as the same double: 0.1 is written with one decimal, not
    // as 0.10000000000000001.
    return NumberLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

QString LLDateText(const TDateTime &value)
{
    return LLFloatText(value.days());
}

// Text goes straight to the component, while the Int, Float, Date and Bool forms hand over a typed
// value along with its text.
void LLDefineVarText(TL20_ *ll, const QString &name, const QString &value)
{
    ll->LlDefineVariableExt(name, value, LL_TEXT);
}
void LLDefineVarInt(TL20_ *ll, const QString &name, qint64 value)
{
    DefineWhole(ll, {kVariables, name}, value);
}
void LLDefineVarFloat(TL20_ *ll, const QString &name, double value)
{
    DefineNumber(ll, {kVariables, name}, value);
}
void LLDefineVarDate(TL20_ *ll, const QString &name, const TDateTime &value)
{
    DefineDate(ll, {kVariables, name}, value);
}
void LLDefineVarBool(TL20_ *ll, const QString &name, bool value)
{
    DefineBool(ll, {kVariables, name}, value);
}
void LLDefineFieldText(TL20_ *ll, const QString &name, const QString &value)
{
    ll->LlDefineFieldExt(name, value, LL_TEXT);
}
void LLDefineFieldInt(TL20_ *ll, const QString &name, qint64 value)
{
    DefineWhole(ll, {kFields, name}, value);
}
void LLDefineFieldFloat(TL20_ *ll, const QString &name, double value)
{
    DefineNumber(ll, {kFields, name}, value);
}
void LLDefineFieldDate(TL20_ *ll, const QString &name, const TDateTime &value)
{
    DefineDate(ll, {kFields, name}, value);
}
void LLDefineFieldBool(TL20_ *ll, const QString &name, bool value)
{
    DefineBool(ll, {kFields, name}, value);
}

QString MakeLLName(const QString &text)
{
    QString out = text;
    // Signs are replaced one for one, so the length stays, but two names can become the same:
    // "A-B" and "A B" both give "A_B".
    for (QChar &c : out) {
        const ushort u = c.unicode();
        // The ranges are spelled out because QChar::isLetter would also let umlauts through.
        const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')
            || u == '_';
        if (!ok)
            c = QLatin1Char('_');
    }
    return out;
}

TFieldClass LLColumnClass(const QSqlField &field, const QString &tableName)
{
    // The dictionary goes before the database type. With an empty table name, as LLColumnsOf
    // passes after its own look-up, the type alone decides.
    if (DDBasic && !tableName.isEmpty())
        if (const TDDFieldDesc *d = DDBasic->GetFieldDesc(tableName, field.name()))
            return IsSecretField(*d) ? TFieldClass::Other : FieldClassOf(d->FieldType);
    if (field.metaType() == QMetaType::fromType<TDateTime>())
        return TFieldClass::Date;
    switch (field.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QUuid:
        return TFieldClass::Text;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TFieldClass::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return TFieldClass::Float;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return TFieldClass::Date;
    case QMetaType::Bool:
        return TFieldClass::Boolean;
    // Types not listed, such as binary data, are never handed to a report.
    default:
        return TFieldClass::Other;
    }
}

bool IsTextField(TFieldClass c)
{
    return c == TFieldClass::Text;
}
bool IsIntegerField(TFieldClass c)
{
    return c == TFieldClass::Integer;
}
bool IsNumericField(TFieldClass c)
{
    // Whole numbers count as well, so ask IsIntegerField first where the two must be told apart.
    return c == TFieldClass::Integer || c == TFieldClass::Float;
}
bool IsDateTimeField(TFieldClass c)
{
    return c == TFieldClass::Date;
}
bool IsBooleanField(TFieldClass c)
{
    return c == TFieldClass::Boolean;
}

void DefineLLFieldsFromDataSet(TL20_ *ll, const QString &prefix, const TQuery &query, bool empty,
                               const QString &tableName)
{
    // Without a current row the columns are still defined, with the empty values of their classes,
    // so values of an earlier row do not stay in them.
    DefineFromRow(ll, kFields, prefix, CurrentRow(query), empty || !QueryNotEof(&query),
                  tableName);
}

void DefineLLFieldsFromDataSet(TL20_ *ll, const QString &prefix, const QSqlRecord &row, bool empty,
                               const QString &tableName)
{
    DefineFromRow(ll, kFields, prefix, row, empty, tableName);
}

void DefineLLVariablesFromDataSet(TL20_ *ll, const QString &prefix, const TQuery &query, bool empty,
                                  const QString &tableName)
{
    DefineFromRow(ll, kVariables, prefix, CurrentRow(query), empty || !QueryNotEof(&query),
                  tableName);
}

void DefineLLVariablesFromDataSet(TL20_ *ll, const QString &prefix, const QSqlRecord &row,
                                  bool empty, const QString &tableName)
{
    DefineFromRow(ll, kVariables, prefix, row, empty, tableName);
}

bool QueryNotEof(const TQuery *query)
{
    // A null pointer is allowed and counts as no row.
    return query && query->Active() && !query->Eof();
}

bool QueryHasRecords(const TQuery *query)
{
    // Judged by the current position: once the query has been read to its end this is false, even
    // if it had rows.
    return QueryNotEof(query);
}

int BoolToInt(bool value)
{
    return value ? 1 : 0;
}

bool IntToBool(int value)
{
    return value != 0;
}

double CalcProzent(double whole, double part)
{
    // The whole comes first: CalcProzent(200, 50) is 25. A whole of 0 gives 0 instead of a
    // division by zero.
    return whole == 0 ? 0 : part / whole * 100;
}

int ProzentValue(double whole, double part)
{
    // In the default rounding mode a half goes to the even neighbour: 1 of 8 is 12.5 and gives 12,
    // 3 of 8 is 37.5 and gives 38.
    return int(std::nearbyint(CalcProzent(whole, part)));
}

void InitLLOptions(TL20_ *ll, const QString &printerConfigDir)
{
    ll->Option3DButtons = false;
    ll->OptionButtonsWithBitmaps = false;
    ll->OptionCreationInfo = false;
    ll->OptionSortVariables = true;
    ll->OptionNewProjectWizard = true;
    ll->OptionConvertCRLF = true;
    // Matches TReportSlots, which compares names without regard to case.
    ll->OptionVariablesCaseSensitive = false;
    ll->LlSetPrinterDefaultsDir(printerConfigDir);
}

void ProhibitLLDesignerActions(TL20_ *ll)
{
    // Each id is prohibited by a call of its own, so a further action only needs its number in
    // this list.
    for (int id : {524, 519, 515, 990})
        ll->LlDesignerProhibitAction(id);
}
