#pragma once

#include "foundation/db/dbconnection.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// What a GUID reference (TColType::GuidRef) holds while it refers to no row, and its default.
inline constexpr QLatin1StringView kNullGuid("{00000000-0000-0000-0000-000000000000}", 38);

// Column types of the table definitions in db/tables. Each maps to one field-type code of the
// dictionary and to one column type per database.
enum class TColType {
    String,    // text with a maximum length
    FixedChar, // text of fixed meaning and maximum length
    Memo,      // text without limit
    Smallint,
    Integer,
    Largeint,
    Boolean,   // flag: 0 or 1, never NULL
    Float,
    Currency,
    Date,
    Time,
    DateTime,
    Guid,      // the row's own GUID, filled by the database
    GuidRef,   // the GUID of another row, as text in braces
};

struct TColumnDef
{
    QString Name;
    TColType Type = TColType::Integer;
    int Length = 0;
    QString Caption;
    bool Visible = false;
    bool Search = false;
    bool Mandatory = false;
    bool Readonly = false;
    bool AutoInc = false;
    bool Described = true; // has a row in DD
    bool NotNull = false;
    // Holds a secret (a partner's password): the program's generic readers (report functions and
    // fields, exports, the table editor, searches) never show it nor compare against it.
    bool Secret = false;
    QVariant IniValue;
    QVariant MinValue;
    QVariant MaxValue;
    QVariant Default;
    QString LuTable;
    QString LuTableField;
    QString LuTableIndexField;

    int FieldTypeCode() const;
};

// An index; with a condition (written "INDEX columns WHERE condition", SQL both databases
// read) it holds only the rows the condition picks, and a statement is answered from it only
// where its own condition carries the same term, written alike. A column may be given as a
// function of one column ("trim(COL)"): a statement is answered from it where it compares that
// expression, written alike. "trimmed(COL)" is the column without its surrounding white space,
// compared by the text columns' case rule: the expression TSchema::TrimmedSql writes.
struct TIndexDef
{
    QStringList Columns;
    bool Unique = false;
    QString Where;
};

// A rule the database itself keeps on a table: a statement of the kind Event (INSERT, UPDATE
// or DELETE) is refused with Message when Condition holds (SQL both databases read; OLD. and
// NEW. name the row; empty: always) and, for an update with Except columns, a column other
// than those changes. Written "TRIGGER name event [EXCEPT column ...] "message"" followed by
// the condition's SQL lines.
struct TTriggerDef
{
    QString Name;
    QString Event;
    QStringList Except;
    QString Message;
    QString Condition;
    QString Source;
};

struct TTableDef
{
    QString Name;
    QStringList Key;
    QList<TColumnDef> Columns;
    QList<TIndexDef> Indexes;
    QList<TTriggerDef> Triggers;
    bool Described = true;
    QString Source; // file and line of the definition, for messages
    // "ISOCOUNTRIES code name": the base rows are the ISO 3166-1 countries, the two-letter
    // code in the first column and the German name in the second (see BuiltInSchema).
    QString IsoCodeColumn, IsoNameColumn;
    // "ISOSUBDIVISIONS country code name XX YY …": the base rows are the states or cantons of the
    // listed countries (ISO 3166-2): the country's two-letter code, the subdivision's code without
    // the country and its German name (see BuiltInSchema).
    QString IsoSubCountryColumn, IsoSubCodeColumn, IsoSubNameColumn;
    QStringList IsoSubCountries;
    // "ISOCURRENCYNAMES code name": the base rows written in the table file take the German name
    // of their ISO 4217 currency code, where the list knows the code (see BuiltInSchema).
    QString IsoCurrencyCodeColumn, IsoCurrencyNameColumn;

    const TColumnDef *Column(const QString &name) const;
};

// A view, defined once for both databases by a statement that both understand.
struct TViewDef
{
    QString Name;
    QString Sql; // the SELECT statement
    QString Source;
};

struct TBaseRow
{
    QString Table;
    QList<QPair<QString, QString>> Values;
    QString Source;
};

// One row of the dictionary table DD as the definitions describe it.
struct TDDRowDef
{
    QString TblName;
    int FieldNum = 0;
    QString FieldName;
    int FieldType = 0;
    QString Caption;
    int MaxLength = 0;
    QVariant IniValue, MinValue, MaxValue;
    bool Visible = false, Search = false, Mandatory = false, Readonly = false, AutoInc = false;
    QString LuTable, LuTableField, LuTableIndexField;
};

// The program's schema: every table definition of db/tables with its dictionary rows and base
// rows. Definitions are checked when read; a fault names the file and line.
class TSchema
{
public:
    static TSchema LoadFromDir(const QString &dir);
    static TSchema LoadBuiltIn();

    void Parse(const QString &text, const QString &fileName);
    void Validate() const;

    const TTableDef *Table(const QString &name) const;
    const QList<TTableDef> &Tables() const { return m_tables; }
    const QList<TBaseRow> &Rows() const { return m_rows; }
    const QList<TViewDef> &Views() const { return m_views; }
    const TViewDef *View(const QString &name) const;
    // Whether a table's column is marked "secret" in its table file; names without regard to
    // case. The one check of every generic reader of tables that the user steers.
    bool IsSecretColumn(const QString &table, const QString &column) const;

    // Every table's statements, then every view's, then every trigger's.
    QStringList Ddl(TDbKind kind) const;
    QList<TDDRowDef> DDRows() const;
    // The dictionary rows of one table (none for a table without dictionary rows).
    QList<TDDRowDef> DDRows(const TTableDef &table) const;

    // CREATE TABLE (with each column's ColumnStatisticsDdl) and CREATE INDEX statements of one
    // table.
    static QStringList TableDdl(TDbKind kind, const TTableDef &table);
    // One column's definition as CREATE TABLE and ADD COLUMN take it.
    static QString ColumnDdl(TDbKind kind, const TTableDef &table, const TColumnDef &col);
    // The statement that follows a column's creation, empty for none: on PostgreSQL a GUID
    // reference keeps one value of statistics. Its parent has few children, so ANALYZE lists
    // up to a hundred of its values as the most common ones, each compared by citext at every
    // plan of a join on it; such a join goes by the parent's key, whose own column keeps the
    // full statistics, and the number of distinct values is still estimated from the sample.
    static QString ColumnStatisticsDdl(TDbKind kind, const TTableDef &table, const TColumnDef &col);
    // The statistics target that ColumnStatisticsDdl gives a column (pg_attribute.attstattarget),
    // -1 (the server's default) for a column it leaves alone.
    static int ColumnStatisticsTarget(TDbKind kind, const TColumnDef &col);
    // The SQL of the value a column takes where a row names none: its DEFAULT, which ADD COLUMN
    // also gives the rows a table holds already; empty for none (NULL).
    static QString ColumnDefault(TDbKind kind, const TColumnDef &col);
    // The CREATE INDEX statement of a table's index under the given name.
    static QString IndexDdl(TDbKind kind, const TTableDef &table, const TIndexDef &index,
                            const QString &name);
    // The CREATE VIEW statement of a view.
    static QString ViewDdl(TDbKind kind, const TViewDef &view);
    // The statements that make a trigger (on PostgreSQL its function first), and the text its
    // definition is compared by: the CREATE TRIGGER statement on SQLite, the function's body on
    // PostgreSQL.
    static QStringList TriggerDdl(TDbKind kind, const TTableDef &table, const TTriggerDef &trigger);
    static QString TriggerText(TDbKind kind, const TTableDef &table, const TTriggerDef &trigger);
    // The statements that remove a trigger (and its function).
    static QStringList DropTriggerDdl(TDbKind kind, const TTableDef &table,
                                      const TTriggerDef &trigger);
    // The names of a view's columns in order, upper case, as its select list gives them.
    static QStringList ViewColumns(const TViewDef &view);
    // The SQL of Operand without the white space of UnicodeWhiteSpace at either end (written
    // into the statement as a literal, never bound), compared by the case rule of the text
    // columns: cast to citext on PostgreSQL, COLLATE UNOCASE on SQLite. It is the expression of
    // the index term "trimmed(COL)"; a statement writes it through this to be answered from
    // that index.
    static QString TrimmedSql(TDbKind kind, const QString &operand);
    // The SQL of Operand compared and sorted by its bytes, without the text columns' case rule:
    // for a text that has no case, such as a date, which citext would fold at every comparison.
    // Both databases order it alike.
    static QString BytesSql(TDbKind kind, const QString &operand);
    // An index column or function of one as it is compared with what a database's catalogue
    // reports: upper case, without quotes, blanks and casts to text ("TRIM(COL)"); TrimmedSql's
    // expression of a column, as either database reports it, is "TRIMMED(COL)"; the same
    // expression trimming another set of characters is OtherSetTrimmedKey(COL),
    // "TRIMMED(COL,…)".
    static QString IndexTermKey(const QString &term);
    static QString OtherSetTrimmedKey(const QString &column);
    // The column an index column names, also inside a function.
    static QString IndexTermColumn(const QString &term);
    // The name of a table's n-th index (counted from 1) as CREATE TABLE gives it.
    static QString IndexName(const TTableDef &table, int n);
    // The column type as the database's catalogue reports it, in lower case ("text",
    // "citext", "timestamp(3) with time zone").
    static QString CatalogueType(TDbKind kind, const TColumnDef &col);
    // Adds the base rows of tables filled from the ISO country list; names are cut to their
    // column's length.
    void AddIsoCountryRows(const QList<QPair<QString, QString>> &codeAndName);
    // The countries whose subdivisions some table asks for, each once.
    QStringList IsoSubdivisionCountries() const;
    // Adds the base rows of tables filled with the subdivisions of the given country; names are
    // cut to their column's length.
    void AddIsoSubdivisionRows(const QString &country,
                               const QList<QPair<QString, QString>> &codeAndName);

    // Names the base rows of tables marked ISOCURRENCYNAMES by their currency code (upper-case
    // code to name); rows whose code is not listed keep the table file's name.
    void NameIsoCurrencyRows(const QHash<QString, QString> &nameByCode);

    // The key values of a base row, converted to text in upper case, for matching stored rows.
    QStringList BaseRowKey(const TBaseRow &row) const;

    // A base row's text value converted to its column's type.
    static QVariant ConvertLiteral(const TColumnDef &col, const QString &text, bool *ok);

private:
    QList<TTableDef> m_tables;
    QList<TBaseRow> m_rows;
    QList<TViewDef> m_views;
};

// The same identifier quoting as QuoteIdent, for text made before a connection exists.
QString QuoteIdentFor(TDbKind kind, const QString &name);

// The schema of db/tables, read once per process, with the countries and their states from
// Debian's iso-codes.
const TSchema &BuiltInSchema();
