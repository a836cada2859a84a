#include "foundation/db/schemadiff.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/sqliteunicode.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

const char *const kSqliteObjects
    = "SELECT name, type, sql FROM sqlite_schema "
      "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
// Without the tables' CREATE texts, which only the length limits are read from.
const char *const kSqliteObjectsNoTableText
    = "SELECT name, type, CASE type WHEN 'view' THEN sql END FROM sqlite_schema "
      "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
const char *const kSqliteColumns
    = "SELECT m.name, p.name, p.type FROM sqlite_schema m JOIN pragma_table_info(m.name) p "
      "WHERE m.type = 'table'";
const char *const kSqliteColumnNames
    = "SELECT m.name, p.name FROM sqlite_schema m JOIN pragma_table_info(m.name) p "
      "WHERE m.type = 'table'";
// An expression's column has no name: the index's CREATE text holds it.
const char *const kSqliteIndexes
    = "SELECT m.name, il.name, il.\"unique\", ii.name, il.partial, ii.seqno, "
      "CASE WHEN ii.name IS NULL THEN (SELECT x.sql FROM sqlite_schema x WHERE x.type = 'index' "
      "AND x.name = il.name) END FROM sqlite_schema m "
      "JOIN pragma_index_list(m.name) il JOIN pragma_index_info(il.name) ii "
      "WHERE m.type = 'table' ORDER BY m.name, il.name, ii.seqno";

const char *const kSqliteTriggers = "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger'";
const char *const kPgTriggers
    = "SELECT t.tgname, p.prosrc FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
      "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_proc p ON p.oid = t.tgfoid "
      "WHERE NOT t.tgisinternal AND n.nspname = current_schema()";

const char *const kPgObjects
    = "SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'm')";
// A column's statistics target is NULL for the server's default from PostgreSQL 17 on.
const char *const kPgColumns
    = "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), "
      "coalesce(a.attstattarget, -1) FROM pg_attribute a "
      "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') AND a.attnum > 0 "
      "AND NOT a.attisdropped";
const char *const kPgColumnNames
    = "SELECT c.relname, a.attname FROM pg_attribute a "
      "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') AND a.attnum > 0 "
      "AND NOT a.attisdropped";
const char *const kPgViewColumns
    = "SELECT c.relname, a.attname FROM pg_attribute a "
      "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = current_schema() AND c.relkind IN ('v', 'm') AND a.attnum > 0 "
      "AND NOT a.attisdropped ORDER BY c.relname, a.attnum";
const char *const kPgChecks
    = "SELECT c.relname, a.attname, pg_get_constraintdef(k.oid) FROM pg_constraint k "
      "JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
      "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.conkey[1] "
      "WHERE k.contype = 'c' AND n.nspname = current_schema()";
const char *const kPgIndexes
    = "SELECT t.relname, i.relname, x.indisunique, a.attname, x.indpred IS NOT NULL, k.ord, "
      "CASE WHEN a.attname IS NULL THEN pg_get_indexdef(x.indexrelid, k.ord::int, true) END "
      "FROM pg_index x "
      "JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid "
      "JOIN pg_namespace n ON n.oid = t.relnamespace "
      "CROSS JOIN LATERAL unnest(x.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) "
      "LEFT JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum AND k.attnum > 0 "
      "WHERE n.nspname = current_schema() ORDER BY t.relname, i.relname, k.ord";

// Columns that older databases name otherwise and that the program reads under either name.
struct TColumnAlias
{
    const char *table, *column, *olderName;
};
const TColumnAlias kAliases[] = {{"DD", "DD_LUTABLEINDEXFIELD", "DD_LUTABLEINDEXF"}};

QString OlderName(const QString &table, const QString &column)
{
    for (const TColumnAlias &a : kAliases)
        if (table.compare(QLatin1String(a.table), Qt::CaseInsensitive) == 0
            && column.compare(QLatin1String(a.column), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(a.olderName);
    return {};
}

// Each catalogue row is read once, in order: no copy of the result is kept.
QSqlQuery Run(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    SqlExec(q, sql);
    return q;
}

QSqlQuery Run(const QSqlDatabase &db, const char *sql)
{
    return Run(db, QString::fromLatin1(sql));
}

// The index column of an expression, as TSchema::IndexTermKey gives it: PostgreSQL reports the
// expression itself, SQLite the index's CREATE text, of whose column list it is the seqno-th
// (from 0).
QString IndexExpression(const QString &text, int seqno)
{
    if (!text.startsWith(QStringLiteral("CREATE"), Qt::CaseInsensitive))
        return TSchema::IndexTermKey(text);
    const qsizetype on = text.indexOf(QStringLiteral(" ON "), 0, Qt::CaseInsensitive);
    const qsizetype open = text.indexOf(u'(', on < 0 ? 0 : on);
    QStringList terms;
    int depth = 0;
    QString term;
    for (qsizetype i = open + 1; open >= 0 && i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth-- == 0) {
            terms << term;
            break;
        } else if (c == u',' && depth == 0) {
            terms << term;
            term.clear();
            continue;
        }
        term += c;
    }
    return TSchema::IndexTermKey(terms.value(seqno));
}

// Collects the rows "table, index, unique, column, partial, position, expression" (ordered)
// into the tables' index lists.
void AddIndexRows(QSqlQuery &q, TDbCatalogue &cat)
{
    QString lastTable, lastIndex;
    while (q.next()) {
        const QString table = q.value(0).toString().toUpper();
        const QString index = q.value(1).toString().toUpper();
        auto it = cat.Tables.find(table);
        if (it == cat.Tables.end())
            continue;
        if (table != lastTable || index != lastIndex) {
            it->Indexes.append({index, {}, q.value(2).toBool(), q.value(4).toBool()});
            lastTable = table;
            lastIndex = index;
        }
        it->Indexes.last().Columns
            << (q.value(3).isNull() ? IndexExpression(q.value(6).toString(), q.value(5).toInt())
                                    : q.value(3).toString().toUpper());
    }
}

void ReadSqlite(const QSqlDatabase &db, TDbCatalogue &cat, bool withLengths)
{
    QHash<QString, QString> createText;
    QSqlQuery objects = Run(db, withLengths ? kSqliteObjects : kSqliteObjectsNoTableText);
    while (objects.next()) {
        const QString name = objects.value(0).toString().toUpper();
        if (objects.value(1).toString() == u"view") {
            cat.Views.insert(name);
            cat.ViewSql.insert(name, objects.value(2).toString());
        } else {
            cat.Tables.insert(name, {});
            if (withLengths)
                createText.insert(name, objects.value(2).toString());
        }
    }
    QSqlQuery columns = Run(db, withLengths ? kSqliteColumns : kSqliteColumnNames);
    while (columns.next()) {
        const QString table = columns.value(0).toString().toUpper();
        const QString column = columns.value(1).toString();
        TDbCatalogue::Column c;
        if (withLengths)
            c.Type = columns.value(2).toString().toLower();
        // The length limit is a CHECK constraint, kept only in the table's CREATE text (an
        // added column's definition is appended there too).
        if (withLengths) {
            static const QString pattern = QStringLiteral("length\\(\"?%1\"?\\)\\s*<=\\s*(\\d+)");
            const QRegularExpression limit(pattern.arg(QRegularExpression::escape(column)),
                                           QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = limit.match(createText.value(table));
            if (m.hasMatch())
                c.Length = m.captured(1).toInt();
        }
        cat.Tables[table].Columns.insert(column.toUpper(), c);
    }
    QSqlQuery indexes = Run(db, kSqliteIndexes);
    AddIndexRows(indexes, cat);
    QSqlQuery triggers = Run(db, kSqliteTriggers);
    while (triggers.next())
        cat.Triggers.insert(triggers.value(0).toString().toUpper(), triggers.value(1).toString());
}

void ReadPostgres(const QSqlDatabase &db, TDbCatalogue &cat, bool withLengths)
{
    QSqlQuery objects = Run(db, kPgObjects);
    while (objects.next()) {
        const QString name = objects.value(0).toString().toUpper();
        const QString kind = objects.value(1).toString();
        if (kind == u"v" || kind == u"m")
            cat.Views.insert(name);
        else
            cat.Tables.insert(name, {});
    }
    QSqlQuery columns = Run(db, withLengths ? kPgColumns : kPgColumnNames);
    while (columns.next()) {
        const QString table = columns.value(0).toString().toUpper();
        TDbCatalogue::Column c;
        if (withLengths) {
            c.Type = columns.value(2).toString().toLower();
            c.StatisticsTarget = columns.value(3).toInt();
        }
        // The extension's type may be shown with its schema.
        if (c.Type.endsWith(u".citext"))
            c.Type = QStringLiteral("citext");
        cat.Tables[table].Columns.insert(columns.value(1).toString().toUpper(), c);
    }
    QSqlQuery viewColumns = Run(db, kPgViewColumns);
    while (viewColumns.next())
        cat.ViewColumns[viewColumns.value(0).toString().toUpper()]
            << viewColumns.value(1).toString().toUpper();
    static const QRegularExpression limit(QStringLiteral("char_length\\(.*<=\\s*(\\d+)"));
    QSqlQuery checks;
    if (withLengths)
        checks = Run(db, kPgChecks);
    while (withLengths && checks.next()) {
        const QRegularExpressionMatch m = limit.match(checks.value(2).toString());
        if (!m.hasMatch())
            continue;
        auto table = cat.Tables.find(checks.value(0).toString().toUpper());
        if (table == cat.Tables.end())
            continue;
        auto column = table->Columns.find(checks.value(1).toString().toUpper());
        if (column != table->Columns.end())
            column->Length = m.captured(1).toInt();
    }
    QSqlQuery indexes = Run(db, kPgIndexes);
    AddIndexRows(indexes, cat);
    QSqlQuery triggers = Run(db, kPgTriggers);
    while (triggers.next())
        cat.Triggers.insert(triggers.value(0).toString().toUpper(), triggers.value(1).toString());
}

void ReadDictionary(const QSqlDatabase &db, TDbCatalogue &cat, bool withTypes)
{
    if (!cat.Tables.contains(QStringLiteral("DD")))
        return;
    QSqlQuery q = Run(db,
                      withTypes ? QStringLiteral("SELECT DD_TBLNAME, DD_FIELDNAME, "
                                                 "DD_FIELDTYPE, DD_MAXLENGTH FROM DD")
                                : QStringLiteral("SELECT DD_TBLNAME, DD_FIELDNAME FROM DD"));
    while (q.next())
        cat.DDRows.insert(q.value(0).toString().toUpper() + u'.' + q.value(1).toString().toUpper(),
                          withTypes ? TDbCatalogue::DDRow {q.value(2).toInt(), q.value(3).toInt()}
                                    : TDbCatalogue::DDRow {});
}

QString TypeText(const QString &type, int length)
{
    return length > 0 ? QStringLiteral("%1(%2)").arg(type).arg(length) : type;
}

int ExpectedLength(const TColumnDef &c)
{
    return c.Type == TColType::Guid || c.Type == TColType::GuidRef ? 0 : c.Length;
}

bool SameColumns(const QStringList &found, const QStringList &expected)
{
    if (found.size() != expected.size())
        return false;
    for (int i = 0; i < found.size(); ++i)
        if (TSchema::IndexTermKey(found[i]) != TSchema::IndexTermKey(expected[i]))
            return false;
    return true;
}

// The indexes that earlier builds' table files declared and that a listed index of an
// expression now replaces, by table and term. Only these are the program's to drop: any other
// index, a hotel's own too, stays.
struct TEarlierIndex
{
    const char *table, *term;
};
const TEarlierIndex kEarlierIndexes[] = {
    {"HSHOTELRESERVATIONID", "HSHR_RESIDVALUE"},
    {"HSHOTELRESERVATIONID", "trim(HSHR_RESIDVALUE)"},
};

// The indexes of table t in the database that a listed index supersedes: an earlier build's
// (kEarlierIndexes, or a "trimmed" index of a listed one's column over another set of
// characters), single-column, neither unique nor partial, found by what it is on, never by
// its name.
QList<TDbCatalogue::Index> SupersededIndexes(const TTableDef &t, const TDbCatalogue::Table &found)
{
    QSet<QString> earlier;
    for (const TEarlierIndex &e : kEarlierIndexes)
        if (t.Name.compare(QLatin1String(e.table), Qt::CaseInsensitive) == 0)
            earlier.insert(TSchema::IndexTermKey(QString::fromLatin1(e.term)));
    for (const TIndexDef &ix : t.Indexes)
        if (ix.Columns.size() == 1 && ix.Where.isEmpty()
            && TSchema::IndexTermKey(ix.Columns.first()).startsWith(QStringLiteral("TRIMMED(")))
            earlier.insert(
                TSchema::OtherSetTrimmedKey(TSchema::IndexTermColumn(ix.Columns.first())));
    QList<TDbCatalogue::Index> out;
    for (const TDbCatalogue::Index &have : found.Indexes) {
        if (have.Unique || have.Partial || have.Columns.size() != 1
            || !earlier.contains(TSchema::IndexTermKey(have.Columns.first())))
            continue;
        bool listed = false;
        for (const TIndexDef &ix : t.Indexes)
            listed = listed
                || (!ix.Unique && ix.Where.isEmpty() && SameColumns(have.Columns, ix.Columns));
        if (!listed)
            out << have;
    }
    return out;
}

// Whether a stored view is defined otherwise than the schema says: SQLite keeps the statement
// it was made with (blanks aside); PostgreSQL is compared by the view's column names.
bool ViewChanged(TDbKind kind, const TDbCatalogue &cat, const TViewDef &v)
{
    const QString name = v.Name.toUpper();
    if (kind == TDbKind::Postgres)
        return cat.ViewColumns.value(name) != TSchema::ViewColumns(v);
    return cat.ViewSql.value(name).simplified() != TSchema::ViewDdl(kind, v).simplified();
}

// The keys of the stored rows of a table, in the form TSchema::BaseRowKey gives them.
QSet<QString> StoredKeys(const QSqlDatabase &db, const TTableDef &t, const QStringList &keyColumns)
{
    const TDbKind kind = DbKindOf(db);
    QStringList cols;
    for (const QString &c : keyColumns)
        cols << QuoteIdentFor(kind, c);
    QSqlQuery q = SqlRun(
        db, QStringLiteral("SELECT %1 FROM %2").arg(cols.join(u", "), QuoteIdentFor(kind, t.Name)));
    QSet<QString> keys;
    while (q.next()) {
        QStringList key;
        for (int i = 0; i < keyColumns.size(); ++i) {
            const QVariant v = q.value(i);
            // Moments come back as text from one database and as QDateTime from the other.
            const TColumnDef *c = t.Column(keyColumns[i]);
            const bool moment = c
                && (c->Type == TColType::Date || c->Type == TColType::Time
                    || c->Type == TColType::DateTime);
            key << (moment ? VariantToDateTime(v).toSqlText() : v.toString()).toUpper();
        }
        keys.insert(key.join(QChar(0x1f)));
    }
    return keys;
}

void CompareBaseRows(const QSqlDatabase &db, const TSchema &schema, const TDbCatalogue &cat,
                     QList<TSchemaDifference> &out)
{
    QHash<QString, QList<int>> missingByTable;
    QHash<QString, QSet<QString>> storedByTable;
    QStringList order;
    const QList<TBaseRow> &rows = schema.Rows();
    for (int i = 0; i < rows.size(); ++i) {
        const TTableDef *t = schema.Table(rows[i].Table);
        if (!t)
            continue;
        const QString table = t->Name.toUpper();
        if (!storedByTable.contains(table)) {
            QStringList keyColumns = t->Key;
            if (keyColumns.isEmpty())
                for (const auto &value : rows[i].Values)
                    keyColumns << value.first;
            storedByTable.insert(table,
                                 cat.Tables.contains(table) ? StoredKeys(db, *t, keyColumns)
                                                            : QSet<QString>());
        }
        if (storedByTable.value(table).contains(schema.BaseRowKey(rows[i]).join(QChar(0x1f))))
            continue;
        if (!missingByTable.contains(table))
            order << t->Name;
        missingByTable[table] << i;
    }
    for (const QString &table : order) {
        TSchemaDifference d;
        d.Kind = TSchemaDifference::MissingBaseRows;
        d.Table = table;
        d.Items = missingByTable.value(table.toUpper());
        out << d;
    }
}

} // namespace

TDbCatalogue TDbCatalogue::Read(const QSqlDatabase &db, bool withLengths)
{
    TDbCatalogue cat;
    if (DbKindOf(db) == TDbKind::Postgres)
        ReadPostgres(db, cat, withLengths);
    else
        ReadSqlite(db, cat, withLengths);
    ReadDictionary(db, cat, withLengths);
    return cat;
}

bool TDbCatalogue::HasIndexName(const QString &name) const
{
    for (const Table &t : Tables)
        for (const Index &ix : t.Indexes)
            if (ix.Name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString TSchemaDifference::Subject() const
{
    switch (Kind) {
    case MissingTable:
        return QStringLiteral("Tabelle %1").arg(Table);
    case MissingView:
    case ChangedView:
        return QStringLiteral("Sicht %1").arg(Name);
    case MissingColumn:
    case ColumnType:
    case GuidRefStatistics:
        return QStringLiteral("Spalte %1.%2").arg(Table, Name);
    case MissingIndex:
        return Expected.isEmpty()
            ? QStringLiteral("Index auf %1 (%2)").arg(Table, Name)
            : QStringLiteral("Index auf %1 (%2) für %3").arg(Table, Name, Expected);
    case SupersededIndex:
        return QStringLiteral("Index %1 auf %2 (%3)").arg(Found, Table, Name);
    case MissingTrigger:
    case ChangedTrigger:
        return QStringLiteral("Trigger %1 auf %2").arg(Name, Table);
    case MissingDDRows:
    case DDRowType:
    case MissingBaseRows:
    case OutdatedCaseOrder:
    case OtherCaseRule:
        break;
    }
    return {};
}

QString TSchemaDifference::Text() const
{
    switch (Kind) {
    case MissingTable:
    case MissingView:
    case MissingColumn:
    case MissingIndex:
    case MissingTrigger:
        return Subject() + QStringLiteral(" fehlt");
    case ChangedView:
    case ChangedTrigger:
        return Subject() + QStringLiteral(" ist veraltet");
    case SupersededIndex:
        return Subject() + QStringLiteral(" ist überholt");
    case ColumnType:
        return Subject() + QStringLiteral(" hat den Typ %1 statt %2").arg(Found, Expected);
    case GuidRefStatistics:
        return QStringLiteral("Planungsstatistik der ") + Subject()
            + QStringLiteral(" nicht auf einen Wert begrenzt");
    case MissingDDRows:
        return QStringLiteral("Wörterbuchzeilen für %1 fehlen: %2").arg(Table, Name);
    case DDRowType:
        return QStringLiteral("Wörterbuchzeile %1.%2 beschreibt %3 statt %4")
            .arg(Table, Name, Found, Expected);
    case MissingBaseRows:
        return QStringLiteral("Tabelle %1: %2 Grundzeile(n) fehlen").arg(Table).arg(Items.size());
    case OutdatedCaseOrder:
        return QStringLiteral("Die Indexe der Textspalten sind nach der früheren Groß- und "
                              "Kleinschreibung geordnet, in der İ kein großes i war");
    case OtherCaseRule:
        return QStringLiteral("Die Datenbank schreibt Text nach einer anderen Regel klein als das "
                              "Programm: lower('İIẞ') ergibt '%1' statt 'iiß' (ein türkisches, "
                              "C- oder ICU-Gebietsschema); Kennungen und Namen vergleicht sie "
                              "anders als das Programm. Eine Datenbank mit LC_CTYPE C.UTF-8 "
                              "vergleicht sie wie das Programm.")
            .arg(Found);
    }
    return {};
}

QString TSchemaDifference::DoneText() const
{
    switch (Kind) {
    case MissingTable:
    case MissingView:
    case MissingColumn:
    case MissingIndex:
    case MissingTrigger:
        return QStringLiteral("Ergänzt: ") + Subject();
    case ChangedView:
    case ChangedTrigger:
        return QStringLiteral("Erneuert: ") + Subject();
    case SupersededIndex:
        return QStringLiteral("Entfernt: ") + Subject();
    case GuidRefStatistics:
        return QStringLiteral("Begrenzt: Planungsstatistik der %1 auf einen Wert").arg(Subject());
    case MissingDDRows:
        return QStringLiteral("Ergänzt: Wörterbuchzeilen für %1: %2").arg(Table, Name);
    case MissingBaseRows:
        return QStringLiteral("Ergänzt: %2 Grundzeile(n) der Tabelle %1")
            .arg(Table)
            .arg(Items.size());
    case OutdatedCaseOrder:
        return QStringLiteral("Erneuert: Indexe der Textspalten nach der Groß- und "
                              "Kleinschreibung, in der İ ein großes i ist");
    case ColumnType:
    case DDRowType:
    case OtherCaseRule:
        break; // left as it is
    }
    return Text();
}

QList<TSchemaDifference> CompareSchema(const QSqlDatabase &db, const TSchema &schema,
                                       TSchemaScope scope)
{
    const TDbKind kind = DbKindOf(db);
    const bool everything = scope == TSchemaScope::Everything;
    const TDbCatalogue cat = TDbCatalogue::Read(db, everything);
    QList<TSchemaDifference> out;
    for (const TTableDef &t : schema.Tables()) {
        const QString table = t.Name.toUpper();
        const auto found = cat.Tables.constFind(table);
        if (found == cat.Tables.constEnd()) {
            TSchemaDifference d;
            d.Kind = TSchemaDifference::MissingTable;
            d.Table = t.Name;
            out << d;
        } else {
            for (const TColumnDef &c : t.Columns) {
                auto col = found->Columns.constFind(c.Name.toUpper());
                if (col == found->Columns.constEnd() && !OlderName(t.Name, c.Name).isEmpty())
                    col = found->Columns.constFind(OlderName(t.Name, c.Name));
                TSchemaDifference d;
                d.Table = t.Name;
                d.Name = c.Name;
                if (col == found->Columns.constEnd()) {
                    d.Kind = TSchemaDifference::MissingColumn;
                    out << d;
                    continue;
                }
                const QString type = TSchema::CatalogueType(kind, c);
                if (everything && (col->Type != type || col->Length != ExpectedLength(c))) {
                    d.Kind = TSchemaDifference::ColumnType;
                    d.Expected = TypeText(type, ExpectedLength(c));
                    d.Found = TypeText(col->Type, col->Length);
                    out << d;
                }
                // Only a target the definitions give is compared: a hotel's own stays.
                if (const int target = TSchema::ColumnStatisticsTarget(kind, c);
                    everything && target >= 0 && col->StatisticsTarget != target) {
                    d.Kind = TSchemaDifference::GuidRefStatistics;
                    d.Expected.clear();
                    d.Found.clear();
                    out << d;
                }
            }
            for (int n = 0; n < t.Indexes.size(); ++n) {
                const TIndexDef &ix = t.Indexes[n];
                bool present = false;
                for (const TDbCatalogue::Index &have : found->Indexes)
                    present = present
                        || (have.Unique == ix.Unique && have.Partial == !ix.Where.isEmpty()
                            && SameColumns(have.Columns, ix.Columns));
                if (present)
                    continue;
                TSchemaDifference d;
                d.Kind = TSchemaDifference::MissingIndex;
                d.Table = t.Name;
                d.Name = ix.Columns.join(u", ");
                d.Expected = ix.Where;
                d.Items = {n + 1};
                out << d;
            }
            for (const TDbCatalogue::Index &have : SupersededIndexes(t, *found)) {
                TSchemaDifference d;
                d.Kind = TSchemaDifference::SupersededIndex;
                d.Table = t.Name;
                d.Name = TSchema::IndexTermKey(have.Columns.first());
                d.Found = have.Name;
                out << d;
            }
        }
        TSchemaDifference missingDD;
        missingDD.Kind = TSchemaDifference::MissingDDRows;
        missingDD.Table = t.Name;
        QStringList missingNames;
        for (const TDDRowDef &r : schema.DDRows(t)) {
            const auto have = cat.DDRows.constFind(table + u'.' + r.FieldName.toUpper());
            if (have == cat.DDRows.constEnd()) {
                missingNames << r.FieldName;
                missingDD.Items << r.FieldNum;
            } else if (everything
                       && (have->FieldType != r.FieldType || have->MaxLength != r.MaxLength)) {
                TSchemaDifference d;
                d.Kind = TSchemaDifference::DDRowType;
                d.Table = t.Name;
                d.Name = r.FieldName;
                d.Expected = QStringLiteral("Typ %1, Länge %2").arg(r.FieldType).arg(r.MaxLength);
                d.Found
                    = QStringLiteral("Typ %1, Länge %2").arg(have->FieldType).arg(have->MaxLength);
                out << d;
            }
        }
        if (!missingNames.isEmpty()) {
            missingDD.Name = missingNames.join(u", ");
            out << missingDD;
        }
    }
    for (const TViewDef &v : schema.Views()) {
        const QString name = v.Name.toUpper();
        if (cat.Views.contains(name) && !ViewChanged(kind, cat, v))
            continue;
        TSchemaDifference d;
        d.Kind = cat.Views.contains(name) ? TSchemaDifference::ChangedView
                                          : TSchemaDifference::MissingView;
        d.Table = v.Name;
        d.Name = v.Name;
        out << d;
    }
    for (const TTableDef &t : schema.Tables()) {
        for (const TTriggerDef &tr : t.Triggers) {
            const auto have = cat.Triggers.constFind(tr.Name.toUpper());
            if (have != cat.Triggers.constEnd()
                && have->simplified() == TSchema::TriggerText(kind, t, tr).simplified())
                continue;
            TSchemaDifference d;
            d.Kind = have == cat.Triggers.constEnd() ? TSchemaDifference::MissingTrigger
                                                     : TSchemaDifference::ChangedTrigger;
            d.Table = t.Name;
            d.Name = tr.Name;
            out << d;
        }
    }
    if (everything)
        CompareBaseRows(db, schema, cat, out);
    if (everything && kind == TDbKind::Sqlite
        && SqliteCaseRuleEdition(db) < kSqliteCaseRuleEdition) {
        TSchemaDifference d;
        d.Kind = TSchemaDifference::OutdatedCaseOrder;
        out << d;
    }
    if (everything) {
        if (const QString lowered = OtherCaseRuleLowered(db); !lowered.isEmpty()) {
            TSchemaDifference d;
            d.Kind = TSchemaDifference::OtherCaseRule;
            d.Found = lowered;
            out << d;
        }
    }
    return out;
}

QString OtherCaseRuleLowered(const QSqlDatabase &db)
{
    if (DbKindOf(db) != TDbKind::Postgres)
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    SqlPrepare(q, QStringLiteral("SELECT lower(CAST(:PROBE AS text))"));
    q.bindValue(QStringLiteral(":PROBE"), QStringLiteral("İIẞ"));
    SqlExec(q);
    const QString lowered = q.next() ? q.value(0).toString() : QString();
    return lowered == UnicodeLower(QStringLiteral("İIẞ")) ? QString() : lowered;
}

QString SchemaUpgradeNeededText(const QList<TSchemaDifference> &differences)
{
    QStringList lines;
    for (const TSchemaDifference &d : differences)
        if (d.NeededByProgram())
            lines << d.Text();
    if (lines.isEmpty())
        return {};
    constexpr int shown = 8;
    if (lines.size() > shown) {
        const qsizetype more = lines.size() - shown;
        lines = lines.mid(0, shown);
        lines << QStringLiteral("und %1 weitere").arg(more);
    }
    return QStringLiteral("Die Datenbank ist älter als dieses Programm:\r") + lines.join(u'\r')
        + QStringLiteral("\rBitte beenden Sie alle Programme, die mit der Datenbank arbeiten, "
                         "und ergänzen Sie sie mit \"gastrion-admin upgrade\".");
}
