#pragma once

#include "foundation/core/namemap.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/numberblocks.h"

#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TDDFieldValue
{
public:
    TFieldType FType = TFieldType::ftUnknown;
    QVariant Value;
};

// The values of one record, one entry per column under its upper-cased name.
class TDDFieldValues
{
public:
    void AddFieldsFromDD(const TDDTblDescList &descrList);
    void InitValuesFromDD(const TDDTblDescList &descrList);
    // Both throw EGastrionError for a column the record does not have.
    QVariant GetValue(const QString &fieldName);
    void SetValue(const QString &fieldName, const QVariant &iValue);
    // The same for the entry at a position, for callers that walk the entries in order.
    QVariant GetValueAt(qsizetype index);
    void SetValueAt(qsizetype index, const QVariant &iValue);
    // A value already of the entry's class (ConvertToFieldClass), stored without converting.
    void SetConvertedAt(qsizetype index, const QVariant &converted);
    void AddField(const QString &fieldName, TFieldType fType, const QVariant &value);
    void DeleteField(const QString &fieldName);
    TFieldType GetFieldType(const QString &fieldName) const;
    int Count() const { return int(m_entries.size()); }
    // The position of a column's entry; throws EGastrionError when the record has no such column.
    qsizetype EntryOf(const QString &fieldName) const { return IndexOrThrow(fieldName); }
    // Grows whenever an entry is added or removed, so that a caller can tell whether positions
    // it noted still hold.
    int LayoutVersion() const { return m_layoutVersion; }
    QString NameAt(qsizetype index) const
    {
        return index < m_entries.size() ? m_entries[index].first : QString();
    }

private:
    qsizetype IndexOf(const QString &fieldName) const;
    qsizetype IndexOrThrow(const QString &fieldName) const;

    QList<QPair<QString, TDDFieldValue>> m_entries;
    TNameMap<qsizetype> m_index; // upper-case name -> entry
    int m_layoutVersion = 0;
};

// Converts a value to the class of a field type, as a record stores it. False when the value
// cannot be converted; errorText then says why.
bool ConvertToFieldClass(TFieldType fieldType, const QVariant &in, QVariant &out,
                         QString *errorText);

// One record of one dictionary-described table, addressed by its key columns. Every statement
// is made from the table's descriptions with named parameters.
class TDDAccess
{
public:
    TDDAccess(const QString &ATablename, const QStringList &AKeyFieldNames);
    virtual ~TDDAccess();
    TDDAccess(const TDDAccess &) = delete;
    TDDAccess &operator=(const TDDAccess &) = delete;

    void SetSQL(const QString &s);
    void SetAutoIncValues();
    // For a run of inserts (an import): record numbers are drawn count (at most
    // TNumberBlocks::MaxAhead) at a time, so that most saves do not write the counter; with a
    // count of 1 or less, inserts draw their own numbers once the block drawn last is used up.
    // Numbers a stopped run or a failed insert leaves unused stay gaps; a block whose draw goes
    // back with its save is dropped.
    void DrawNumbersInBlocks(int count);

    virtual void InitData();
    virtual void GetData();
    virtual void SetData();
    virtual bool Load(const QVariantList &AKeyFieldValues);
    // Update and Delete write nothing and answer false after RowGoneText when the row they
    // address is no longer there.
    [[nodiscard]] virtual bool Update();
    [[nodiscard]] virtual bool Insert();
    [[nodiscard]] virtual bool Delete();
    // Writes only the named columns of the row, so that two windows that edit different
    // columns of one row (the company row) keep each other's changes. Refuses a row another
    // workstation deleted meanwhile, as Update does.
    [[nodiscard]] bool UpdateColumns(const QStringList &columns);
    virtual bool Lock();

    bool IsLoadedRecord(const QSqlRecord &ADataSet) const;
    // The number of rows the last Update, Insert or Delete changed: 0 when the row addressed
    // was no longer there.
    int RowsAffected() const { return m_rowsAffected; }

    QString Tablename;
    TDDTblDescList TableDesc;
    TDDFieldValues FieldValues;
    QVariantList KeyFieldValues;
    QStringList KeyFieldNames;

protected:
    // Derived classes construct their own parts first and then call this, which runs the
    // InitData of the class being constructed.
    struct DeferInit
    {
    };
    TDDAccess(const QString &ATablename, const QStringList &AKeyFieldNames, DeferInit);
    void FinishConstruction();

    std::unique_ptr<TQuery> FQry;

private:
    // False after RowGoneText when the last write found no row.
    bool RowStillThere() const;
    // Statement texts follow from the table and its keys alone, so each is made once.
    const QString &LoadSql();
    const QString &UpdateSql();
    const QString &InsertSql();
    const QString &DeleteSql();
    QString m_loadSql, m_updateSql, m_insertSql, m_deleteSql;
    // The statement of the columns UpdateColumns wrote last.
    const QString &UpdateColumnsSql(const QStringList &columns);
    QStringList m_columnsSqlFor;
    QString m_columnsSql;
    int m_rowsAffected = 0;

    // Where GetData finds each described column: the result column and the value entry, worked
    // out once per statement and layout of the values.
    struct TColumnMap
    {
        QString sql;
        int generation = -1;
        int layoutVersion = -1;
        QList<QPair<int, qsizetype>> columns; // result column, value entry
    };
    TColumnMap m_columnMap;
    const TColumnMap &ColumnMap();

    // The value entry of each described column, in the order of the descriptions, worked out
    // once per layout of the values.
    struct TEntryMap
    {
        int layoutVersion = -1;
        QList<qsizetype> entries;
    };
    TEntryMap m_entryMap;
    const QList<qsizetype> &DescribedEntries();

    // The table's name as the record-number counters hold it.
    QString m_counterTable, m_counterTableSource;
    const QString &CounterTable();

    // The numbers drawn ahead for the next inserts, per counted column.
    TNumberBlocks m_numberBlocks;

    // The initial values of the described columns, converted, for the layout of the values
    // they were made for; empty when one of them does not convert.
    QVariantList m_initValues;
    int m_initValuesLayout = -1;

    // The placeholders of the statements (":COL", ":KEY", ":KKEY"), made once.
    struct TPlaceholders
    {
        QStringList columns, keys, oldKeys;
    };
    TPlaceholders m_placeholders;
    const TPlaceholders &Placeholders();

    QString KeyCondition(const QString &paramPrefix) const;
    void CopyKeyValues();
    void ExecWrite(const QString &sql, bool withKeys, bool withColumns);
};

// What a write says when another workstation deleted its row meanwhile.
const QString &RowGoneText();
