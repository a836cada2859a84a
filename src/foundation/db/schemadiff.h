#pragma once

#include "foundation/db/schema.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// What the database itself says it holds: its tables and views with their columns and
// indexes, and the rows of its dictionary. Names are kept in upper case, types in lower case.
struct TDbCatalogue
{
    struct Column
    {
        QString Type;
        int Length = 0; // the length limit of a text column; 0 for none
        // PostgreSQL: how many values ANALYZE keeps of it (attstattarget); -1, the server's
        // default, on SQLite
        int StatisticsTarget = -1;
    };
    struct Index
    {
        QString Name;
        QStringList Columns;
        bool Unique = false;
        bool Partial = false; // holds only the rows of a condition
    };
    struct Table
    {
        QHash<QString, Column> Columns;
        QList<Index> Indexes;
    };
    struct DDRow
    {
        int FieldType = 0;
        int MaxLength = 0;
    };

    QHash<QString, Table> Tables;
    QSet<QString> Views;
    // What each view is defined as: the CREATE VIEW text (SQLite), or its column names in
    // order (PostgreSQL, which keeps no text of its own).
    QHash<QString, QString> ViewSql;
    QHash<QString, QStringList> ViewColumns;
    QHash<QString, DDRow> DDRows; // key "TABLE.FIELD"
    // Each trigger (upper-case name) with the text it is compared by (TSchema::TriggerText).
    QHash<QString, QString> Triggers;

    // withLengths: also read each column's type, text length limit (a check constraint per
    // column, the costliest part of the catalogue) and statistics target and each dictionary
    // row's type and length; without, those stay empty and only the names are read.
    static TDbCatalogue Read(const QSqlDatabase &db, bool withLengths = true);
    bool HasIndexName(const QString &name) const;
};

// One thing that a database lacks or holds otherwise than the table definitions say.
struct TSchemaDifference
{
    enum TKind {
        MissingTable,
        MissingView,
        ChangedView,
        MissingColumn,
        ColumnType,
        MissingIndex,
        SupersededIndex, // an earlier build's index a listed one replaces: dropped
        MissingDDRows,
        DDRowType,
        MissingBaseRows,
        MissingTrigger,
        ChangedTrigger,
        // SQLite: indexes ordered by an earlier edition of the case rule; rebuilt
        OutdatedCaseOrder,
        // PostgreSQL: the database lowers text otherwise than the program (Found: what
        // OtherCaseRuleLowered tells); left as it is
        OtherCaseRule,
        // PostgreSQL: a GUID reference keeps more statistics than TSchema::ColumnStatisticsDdl
        // gives it (an earlier build's table), which costs every plan of a join on it; limited
        GuidRefStatistics,
    };

    TKind Kind = MissingTable;
    QString Table;
    QString Name; // column, view or trigger; the columns of an index
                  // (a superseded one's as the database reports them)
    QString
        Expected; // type and length for a changed column or dictionary row; an index's condition
    QString Found; // a superseded index's name in the database
    QList<int> Items; // index number (from 1), or dictionary field numbers / base row positions

    // The upgrade adds it; what is stored otherwise is left as it is.
    bool Addable() const
    {
        return Kind != ColumnType && Kind != DDRowType && Kind != OtherCaseRule;
    }
    // The program cannot work without it (a missing base row is only listed).
    bool NeededByProgram() const
    {
        return Addable() && Kind != MissingBaseRows && Kind != SupersededIndex
            && Kind != OutdatedCaseOrder && Kind != GuidRefStatistics;
    }
    // One German line for the administrator.
    QString Text() const;
    // The line for what the upgrade did about it ("Ergänzt: Spalte RECHNUNG.R_SALDO").
    QString DoneText() const;

private:
    // What it is about ("Spalte RECHNUNG.R_SALDO"); empty for the dictionary's and base rows.
    QString Subject() const;
};

// How much a comparison looks at: everything, or only what the program cannot work without
// (no base rows, no column types, statistics targets or dictionary lengths), which is all a
// start needs.
enum class TSchemaScope { Everything, NeededByProgram };

// Compares a database with the table definitions. Tables, views, columns and indexes that the
// definitions do not know are not differences, but an index that an earlier build's table file
// declared and a listed index of an expression now supersedes (neither unique nor partial),
// found by what it is on, never by its name; any other index, a hotel's own too, stays unnamed.
// The whole scope also looks for missing base rows (one query per table that has some).
QList<TSchemaDifference> CompareSchema(const QSqlDatabase &db, const TSchema &schema,
                                       TSchemaScope scope = TSchemaScope::Everything);

// On PostgreSQL: what the database's lower(), by which citext compares, makes of "İIẞ" where
// that is not what the program's rule makes of it, "iiß" (a Turkish, C or ICU locale lowers
// otherwise); empty where it is, and on SQLite.
QString OtherCaseRuleLowered(const QSqlDatabase &db);

// The message that the program shows at start when the database lacks what it needs, naming
// what is missing and the command that adds it; empty when nothing is missing.
QString SchemaUpgradeNeededText(const QList<TSchemaDifference> &differences);
