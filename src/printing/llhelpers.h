#pragma once

#include "foundation/dictionary/ddbasic.h"
#include "printing/engine/l20.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QString>

class TQuery;
class TDDFieldValues;

// Helpers with which printing windows hand their data to the report component: one definition
// routine per value type, fields and variables named after dataset columns, the progress value
// and the engine settings made before each run.

void LLDefineVarText(TL20_ *ll, const QString &name, const QString &value);
void LLDefineVarInt(TL20_ *ll, const QString &name, qint64 value);
void LLDefineVarFloat(TL20_ *ll, const QString &name, double value);
void LLDefineVarDate(TL20_ *ll, const QString &name, const TDateTime &value);
void LLDefineVarBool(TL20_ *ll, const QString &name, bool value);
void LLDefineFieldText(TL20_ *ll, const QString &name, const QString &value);
void LLDefineFieldInt(TL20_ *ll, const QString &name, qint64 value);
void LLDefineFieldFloat(TL20_ *ll, const QString &name, double value);
void LLDefineFieldDate(TL20_ *ll, const QString &name, const TDateTime &value);
void LLDefineFieldBool(TL20_ *ll, const QString &name, bool value);

// The texts handed to the engine for a floating-point value and a date (its day number).
QString LLFloatText(double value);
QString LLDateText(const TDateTime &value);

// Every character outside 0-9, A-Z, a-z and "_" becomes "_".
QString MakeLLName(const QString &text);

// The class of a result column: from the dictionary when the table describes the column, else
// from the type the database reports. Other columns, and secret ones (IsSecretField), are never
// handed to a report.
TFieldClass LLColumnClass(const QSqlField &field, const QString &tableName);
bool IsTextField(TFieldClass c);
bool IsIntegerField(TFieldClass c);
bool IsNumericField(TFieldClass c);
bool IsDateTimeField(TFieldClass c);
bool IsBooleanField(TFieldClass c);

// One field (or variable) per used column of the query's current row, named prefix "." column.
// With empty set, at the end of the rows, every used column gets its class's empty value.
// tableName names the dictionary table of the columns; empty: the prefix. A row of a model
// (QSqlQueryModel::record) serves lists that keep their rows while the report asks for the
// shared variables, which a forward-only query on PostgreSQL cannot.
void DefineLLFieldsFromDataSet(TL20_ *ll, const QString &prefix, const TQuery &query, bool empty,
                               const QString &tableName = QString());
void DefineLLFieldsFromDataSet(TL20_ *ll, const QString &prefix, const QSqlRecord &row, bool empty,
                               const QString &tableName = QString());
void DefineLLVariablesFromDataSet(TL20_ *ll, const QString &prefix, const TQuery &query, bool empty,
                                  const QString &tableName = QString());
void DefineLLVariablesFromDataSet(TL20_ *ll, const QString &prefix, const QSqlRecord &row,
                                  bool empty, const QString &tableName = QString());

// The field names and classes of a result's columns, found once and used for each of its rows.
// The definition routines keep here which names the running layout uses, asked once per run
// rather than once per row; so one object serves one print at a time.
struct TLLColumns
{
    QStringList Names;
    QList<TFieldClass> Classes;
    mutable QList<bool> Used;
    mutable quint64 UsedGeneration = 0;
    mutable int (TL20_::*UsedBy)(const QString &) const = nullptr;
    // The slot of each used field in the component SlotsOf, -1 for the others.
    mutable QList<int> Slots;
    mutable const TL20_ *SlotsOf = nullptr;
};
TLLColumns LLColumnsOf(const QString &prefix, const QSqlRecord &columns,
                       const QString &tableName = QString());
// One field per used column of the row, as DefineLLFieldsFromDataSet defines them.
void DefineLLFieldsFromRow(TL20_ *ll, const TLLColumns &columns, const QSqlRecord &row, bool empty);
// Which of the columns the running layout uses (an error answer counts as used), asked once
// per run.
const QList<bool> &LLUsedFields(TL20_ *ll, const TLLColumns &columns);
// One field of a column's value, as DefineLLFieldsFromRow defines it; null gives the class's
// empty value.
void DefineLLField(TL20_ *ll, const QString &name, TFieldClass fieldClass, const QVariant &value);
// The same for one of the columns, by its slot when the layout uses it; nothing when not.
void DefineLLColumnField(TL20_ *ll, const TLLColumns &columns, int column, const QVariant &value);

// A column's value as a result held packed keeps it, without a variant: nothing, a whole
// number, a double, or a text in UTF-8 (as SQLite holds it).
struct TLLPlainValue
{
    enum class TKind { Null, Whole, Double, Utf8 };
    TKind Kind = TKind::Null;
    qint64 Whole = 0;
    double Double = 0;
    const char *Text = nullptr;
    qsizetype Size = 0;
};
// DefineLLColumnField for such a value: the same field as of the value's variant (a null text
// for nothing, a long long, a double, a text). False, nothing defined, where only the variant
// tells the field (a number of a text, a text of a number).
bool DefineLLColumnPlain(TL20_ *ll, const TLLColumns &columns, int column, const TLLPlainValue &value);

bool QueryNotEof(const TQuery *query);
bool QueryHasRecords(const TQuery *query);

int BoolToInt(bool value);
bool IntToBool(int value);
// part / whole * 100; 0 when whole is 0.
double CalcProzent(double whole, double part);
// The percentage as the field event hands it over: rounded, halves to even.
int ProzentValue(double whole, double part);

// The engine settings made before every preview, print and design.
void InitLLOptions(TL20_ *ll, const QString &printerConfigDir);
// The designer actions no user may take: new file, open, save as, import.
void ProhibitLLDesignerActions(TL20_ *ll);
