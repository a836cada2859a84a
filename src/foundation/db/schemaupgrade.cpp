#include "foundation/db/schemaupgrade.h"

#include "foundation/db/dbbuilder.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/db/versioncheck.h"

#include <QSqlQuery>

namespace {

const QString kInUse = QStringLiteral(
    "Die Datenbank wird von einem anderen Programm benutzt. Bitte beenden Sie alle Programme, "
    "die mit ihr arbeiten, und versuchen Sie es erneut. Es wurde nichts geändert.");

void RequireVersion(const QSqlDatabase &db)
{
    // An empty database has no version to speak of; it is named for what it is.
    if (const QString empty = EmptyDatabaseText(db); !empty.isEmpty())
        throw EGastrionError(empty + QStringLiteral(" Es wurde nichts geändert."));
    TDMVersionskontrolle check(db);
    // A version that cannot be read is named so, never as the stand-in 200500.
    QString unread;
    const std::optional<qint64> read = check.ReadVersion(&unread);
    if (!read)
        throw EDatabaseError::Explained(
            UnreadableVersionText() + QStringLiteral(" Es wurde nichts geändert."), unread);
    const qint64 version = *read;
    if (version != ExpectedDbVersion)
        throw EGastrionError(
            QStringLiteral("Die Datenbank hat die Schemaversion %1; ergänzt wird nur "
                           "eine Datenbank der Version %2. Es wurde nichts geändert.")
                .arg(version)
                .arg(ExpectedDbVersion));
}

// Opens the transaction that holds the database alone, or refuses when another connection
// uses it.
void BeginAlone(const QSqlDatabase &db)
{
    if (DbKindOf(db) == TDbKind::Sqlite) {
        // In exclusive locking mode the first access takes the file lock, which another open
        // connection's shared lock refuses; the short wait covers a reader that just finishes.
        try {
            SqlRun(db, QStringLiteral("PRAGMA busy_timeout = 2000"));
            SqlRun(db, QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
            SqlRun(db, QStringLiteral("BEGIN EXCLUSIVE"));
            SqlRun(db, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        } catch (const EDatabaseError &) {
            throw EGastrionError(kInUse);
        }
        return;
    }
    SqlRun(db, QStringLiteral("BEGIN"));
    // A program that connects meanwhile waits for the upgrade at its first read of VERSION.
    // Only programs count: the server's own workers (autovacuum) come and go on their own.
    try {
        SqlRun(db, QStringLiteral("LOCK TABLE \"version\" IN ACCESS EXCLUSIVE MODE"));
    } catch (const EDatabaseError &) {
        // Refused (a login that may not change the table): the session goes on without it.
        SqlRun(db, QStringLiteral("ROLLBACK"));
        throw;
    }
    QSqlQuery others = SqlRun(
        db,
        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                       "AND pid <> pg_backend_pid() AND %1")
            .arg(QLatin1String(ProgramSessionsFilter)));
    if (others.next() && others.value(0).toInt() > 0) {
        SqlRun(db, QStringLiteral("ROLLBACK"));
        throw EGastrionError(kInUse);
    }
}

// A name for the n-th index of a table that no index of the database has yet.
QString FreeIndexName(const TDbCatalogue &cat, const TTableDef &t, int n)
{
    QString name = TSchema::IndexName(t, n);
    for (int next = int(t.Indexes.size()) + 1; cat.HasIndexName(name); ++next)
        name = TSchema::IndexName(t, next);
    return name;
}

void AddColumn(const QSqlDatabase &db, const TTableDef &t, const TColumnDef &c)
{
    const TDbKind kind = DbKindOf(db);
    if (t.Key.contains(c.Name, Qt::CaseInsensitive)
        || (kind == TDbKind::Sqlite && c.Type == TColType::Guid))
        throw EGastrionError(QStringLiteral("Die Spalte %1.%2 kann einer bestehenden Tabelle nicht "
                                            "hinzugefügt werden. Es wurde nichts geändert.")
                                 .arg(t.Name, c.Name));
    SqlRun(db,
           QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
               .arg(QuoteIdentFor(kind, t.Name), TSchema::ColumnDdl(kind, t, c)));
    if (const QString statistics = TSchema::ColumnStatisticsDdl(kind, t, c); !statistics.isEmpty())
        SqlRun(db, statistics);
}

struct TCaseKey
{
    QString Table;
    QStringList Columns;
    QStringList Groups; // each column's term as the present rule compares it
};

// SQLite's unique indexes of plain columns, one of text at least, by their collation: the rows
// are read past the indexes, whose order is the earlier edition's. An index of an expression or
// a partial one is left to the rebuild, which refuses a clash in it with SQLite's own words.
QList<TCaseKey> SqliteCaseKeys(const QSqlDatabase &db)
{
    QList<TCaseKey> keys;
    QSqlQuery indexes
        = SqlRun(db,
                 QStringLiteral("SELECT m.name, il.name FROM sqlite_schema m "
                                "JOIN pragma_index_list(m.name) il "
                                "WHERE m.type = 'table' AND il.\"unique\" AND NOT il.partial"));
    while (indexes.next()) {
        TCaseKey key {indexes.value(0).toString(), {}, {}};
        QSqlQuery q(db);
        SqlPrepare(q,
                   QStringLiteral("SELECT name, coll FROM pragma_index_xinfo(:INDEX) "
                                  "WHERE key ORDER BY seqno"));
        q.bindValue(QStringLiteral(":INDEX"), indexes.value(1));
        SqlExec(q);
        bool plain = true, text = false;
        while (q.next()) {
            plain = plain && !q.value(0).isNull();
            text = text || q.value(1).toString().compare(u"UNOCASE", Qt::CaseInsensitive) == 0;
            const QString column = q.value(0).toString();
            key.Columns << column;
            key.Groups << QuoteIdentFor(TDbKind::Sqlite, column) + QStringLiteral(" COLLATE ")
                    + QuoteIdentFor(TDbKind::Sqlite, q.value(1).toString());
        }
        if (plain && text)
            keys << key;
    }
    return keys;
}

// PostgreSQL's unique indexes of plain columns, one of citext at least, with each citext column
// lowered as a database of LC_CTYPE C.UTF-8 lowers it, which is the program's rule.
QList<TCaseKey> PostgresCaseKeys(const QSqlDatabase &db)
{
    QSqlQuery coll
        = SqlRun(db,
                 QStringLiteral("SELECT collname FROM pg_collation WHERE collprovider = 'c' AND "
                                "lower(replace(collctype, '-', '')) = 'c.utf8' AND collencoding IN "
                                "(-1, pg_char_to_encoding('UTF8')) ORDER BY collname LIMIT 1"));
    if (!coll.next())
        throw EGastrionError(
            QStringLiteral("Der Datenbankserver kennt das Gebietsschema C.UTF-8 nicht; ohne es "
                           "lässt sich keine Datenbank anlegen, die Text wie das Programm "
                           "vergleicht. Bitte lassen Sie es auf dem Server einrichten."));
    // Named as the catalogue spells it ("C.utf8"), quoted as it stands.
    QString collation = coll.value(0).toString();
    collation = u'"' + collation.replace(u'"', QStringLiteral("\"\"")) + u'"';
    QList<TCaseKey> keys;
    QSqlQuery q = SqlRun(
        db,
        QStringLiteral("SELECT c.relname, a.attname, t.typname = 'citext', "
                       "CAST(i.indexrelid AS bigint) FROM pg_index i "
                       "JOIN pg_class c ON c.oid = i.indrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(num, pos) "
                       "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.num "
                       "JOIN pg_type t ON t.oid = a.atttypid "
                       "WHERE n.nspname = current_schema() AND i.indisunique "
                       "AND i.indpred IS NULL AND i.indexprs IS NULL "
                       "ORDER BY c.relname, i.indexrelid, k.pos"));
    // The program's tables and columns are named in lower case; a table of the hotel's own
    // under a name the program does not quote is left out.
    const auto plain
        = [](const QString &name) { return IsSqlIdentifier(name) && name == name.toLower(); };
    qint64 index = 0;
    bool text = false, named = true;
    TCaseKey key;
    const auto take = [&] {
        if (text && named)
            keys << key;
    };
    // One index's columns follow each other in the order of its key.
    while (q.next()) {
        if (q.value(3).toLongLong() != index) {
            take();
            index = q.value(3).toLongLong();
            key = {q.value(0).toString(), {}, {}};
            text = false;
            named = plain(key.Table);
        }
        named = named && plain(q.value(1).toString());
        if (!named)
            continue;
        const QString column = QuoteIdentFor(TDbKind::Postgres, q.value(1).toString());
        key.Columns << q.value(1).toString();
        const bool citext = q.value(2).toBool();
        text = text || citext;
        key.Groups
            << (citext ? QStringLiteral("lower(CAST(%1 AS text) COLLATE %2)").arg(column, collation)
                       : column);
    }
    take();
    return keys;
}

} // namespace

QStringList SchemaUpgrade::CaseRuleClashes(const QSqlDatabase &db)
{
    const TDbKind kind = DbKindOf(db);
    const bool sqlite = kind == TDbKind::Sqlite;
    QStringList out;
    for (const TCaseKey &key : sqlite ? SqliteCaseKeys(db) : PostgresCaseKeys(db)) {
        QStringList shown, present;
        for (const QString &c : key.Columns) {
            const QString column = QuoteIdentFor(kind, c);
            shown << (sqlite ? QStringLiteral("quote(%1)")
                             : QStringLiteral("quote_literal(CAST(%1 AS text))"))
                         .arg(column);
            present << column + QStringLiteral(" IS NOT NULL");
        }
        const QString rows = sqlite ? QStringLiteral("group_concat(%1, ' und ')")
                                    : QStringLiteral("string_agg(%1, ' und ' ORDER BY %1)");
        QSqlQuery q
            = SqlRun(db,
                     QStringLiteral("SELECT %1 FROM %2%3 WHERE %4 GROUP BY %5 HAVING count(*) > 1")
                         .arg(rows.arg(shown.join(QStringLiteral(" || ', ' || "))),
                              QuoteIdentFor(kind, key.Table),
                              sqlite ? QStringLiteral(" NOT INDEXED") : QString(),
                              present.join(QStringLiteral(" AND ")), key.Groups.join(u", ")));
        while (q.next())
            out << QStringLiteral("%1 (%2): %3")
                       .arg(key.Table.toUpper(), key.Columns.join(QStringLiteral(", ")).toUpper(),
                            q.value(0).toString());
    }
    return out;
}

namespace {

// Rebuilds the indexes that the case rule orders: those of text columns (by their collation)
// and those of an expression, which the collation's REINDEX passes over though their terms
// compare by it or call lower() and upper(). Then records the edition they follow.
void RebuildCaseOrderedIndexes(const QSqlDatabase &db)
{
    SqlRun(db, QStringLiteral("REINDEX UNOCASE"));
    QStringList expressions;
    QSqlQuery q = SqlRun(db,
                         QStringLiteral("SELECT DISTINCT il.name FROM sqlite_schema m "
                                        "JOIN pragma_index_list(m.name) il "
                                        "JOIN pragma_index_xinfo(il.name) ix "
                                        "WHERE m.type = 'table' AND ix.cid = -2"));
    while (q.next())
        expressions << q.value(0).toString();
    for (const QString &index : std::as_const(expressions))
        SqlRun(db, QStringLiteral("REINDEX %1").arg(QuoteIdentFor(TDbKind::Sqlite, index)));
    RecordSqliteCaseRuleEdition(db);
}

void Apply(const QSqlDatabase &db, const TSchema &schema, const TDbCatalogue &cat,
           const TSchemaDifference &d)
{
    if (d.Kind == TSchemaDifference::OutdatedCaseOrder) {
        RebuildCaseOrderedIndexes(db);
        return;
    }
    const TDbKind kind = DbKindOf(db);
    if (d.Kind == TSchemaDifference::MissingView || d.Kind == TSchemaDifference::ChangedView) {
        const TViewDef *v = schema.View(d.Name);
        if (!v)
            return;
        // A view holds no data: an outdated one is replaced whole.
        if (d.Kind == TSchemaDifference::ChangedView)
            SqlRun(db, QStringLiteral("DROP VIEW %1").arg(QuoteIdentFor(kind, v->Name)));
        SqlRun(db, TSchema::ViewDdl(kind, *v));
        return;
    }
    const TTableDef *t = schema.Table(d.Table);
    if (!t)
        return;
    switch (d.Kind) {
    case TSchemaDifference::MissingTable:
        for (const QString &sql : TSchema::TableDdl(kind, *t))
            SqlRun(db, sql);
        break;
    case TSchemaDifference::MissingColumn:
        AddColumn(db, *t, *t->Column(d.Name));
        break;
    case TSchemaDifference::MissingIndex: {
        const int n = d.Items.value(0);
        SqlRun(db, TSchema::IndexDdl(kind, *t, t->Indexes[n - 1], FreeIndexName(cat, *t, n)));
        break;
    }
    case TSchemaDifference::SupersededIndex:
        // Found by what it is on; the database's own name for it only drops it.
        SqlRun(db, QStringLiteral("DROP INDEX %1").arg(QuoteIdentFor(kind, d.Found)));
        break;
    case TSchemaDifference::GuidRefStatistics:
        if (const TColumnDef *c = t->Column(d.Name))
            SqlRun(db, TSchema::ColumnStatisticsDdl(kind, *t, *c));
        break;
    case TSchemaDifference::MissingDDRows: {
        QList<TDDRowDef> rows;
        for (const TDDRowDef &r : schema.DDRows(*t))
            if (d.Items.contains(r.FieldNum))
                rows << r;
        DbBuilder::InsertDDRows(db, rows);
        break;
    }
    case TSchemaDifference::MissingBaseRows: {
        QList<TBaseRow> rows;
        for (int i : d.Items)
            rows << schema.Rows()[i];
        DbBuilder::InsertBaseRows(db, schema, rows);
        break;
    }
    case TSchemaDifference::MissingTrigger:
    case TSchemaDifference::ChangedTrigger:
        for (const TTriggerDef &tr : t->Triggers) {
            if (tr.Name.compare(d.Name, Qt::CaseInsensitive) != 0)
                continue;
            // A trigger holds no data: an outdated one is replaced whole.
            if (d.Kind == TSchemaDifference::ChangedTrigger)
                for (const QString &sql : TSchema::DropTriggerDdl(kind, *t, tr))
                    SqlRun(db, sql);
            for (const QString &sql : TSchema::TriggerDdl(kind, *t, tr))
                SqlRun(db, sql);
        }
        break;
    case TSchemaDifference::MissingView:
    case TSchemaDifference::ChangedView:
    case TSchemaDifference::ColumnType:
    case TSchemaDifference::DDRowType:
    case TSchemaDifference::OutdatedCaseOrder:
    case TSchemaDifference::OtherCaseRule:
        break;
    }
}

// Base rows go last, so that the columns they fill exist.
int Stage(TSchemaDifference::TKind kind)
{
    switch (kind) {
    case TSchemaDifference::MissingTable:
        return 0;
    case TSchemaDifference::MissingColumn:
        return 1;
    case TSchemaDifference::MissingIndex:
    case TSchemaDifference::SupersededIndex:
        return 2;
    case TSchemaDifference::MissingDDRows:
        return 3;
    case TSchemaDifference::MissingView:
    case TSchemaDifference::ChangedView:
    case TSchemaDifference::MissingTrigger:
    case TSchemaDifference::ChangedTrigger:
        return 4; // after the tables and columns they read
    default:
        return 5;
    }
}

} // namespace

QList<TSchemaDifference> SchemaUpgrade::Upgrade(const QSqlDatabase &db, const TSchema &schema)
{
    RequireVersion(db);
    BeginAlone(db);
    QList<TSchemaDifference> added;
    try {
        const TDbCatalogue cat = TDbCatalogue::Read(db);
        QList<TSchemaDifference> missing;
        for (const TSchemaDifference &d : CompareSchema(db, schema))
            if (d.Addable())
                missing << d;
        // Rows the rebuild would make equal in a unique key stop it before anything changes.
        for (const TSchemaDifference &d : std::as_const(missing))
            if (d.Kind == TSchemaDifference::OutdatedCaseOrder)
                if (const QStringList clashes = SchemaUpgrade::CaseRuleClashes(db);
                    !clashes.isEmpty())
                    throw EGastrionError(
                        QStringLiteral("Seit İ als großes i gilt, sind gespeicherte Zeilen in "
                                       "einem eindeutigen Schlüssel gleich:\n%1\nBitte ändern "
                                       "Sie je eine davon und ergänzen Sie die Datenbank dann "
                                       "erneut. Es wurde nichts geändert.")
                            .arg(clashes.join(u'\n')));
        std::stable_sort(missing.begin(), missing.end(), [](const auto &a, const auto &b) {
            return Stage(a.Kind) < Stage(b.Kind);
        });
        for (const TSchemaDifference &d : missing) {
            Apply(db, schema, cat, d);
            added << d;
        }
        SqlRun(db, QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            SqlRun(db, QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
    return added;
}
