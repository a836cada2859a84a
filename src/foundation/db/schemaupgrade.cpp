#include "foundation/db/schemaupgrade.h"

#include "foundation/db/dbbuilder.h"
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
}

// The stored rows that the case rule's present edition makes equal in a unique index of text
// (compared by its collation), one line per key: its table and columns and each row's values.
// The rows are read past the indexes, whose order is the earlier edition's. An index of an
// expression or a partial one is left to the rebuild, which refuses a clash in it with
// SQLite's own words.
QStringList CaseRuleClashes(const QSqlDatabase &db)
{
    const TDbKind kind = DbKindOf(db);
    struct TKey
    {
        QString Table;
        QStringList Columns, Collations;
    };
    QList<TKey> keys;
    QSqlQuery indexes
        = SqlRun(db,
                 QStringLiteral("SELECT m.name, il.name FROM sqlite_schema m "
                                "JOIN pragma_index_list(m.name) il "
                                "WHERE m.type = 'table' AND il.\"unique\" AND NOT il.partial"));
    while (indexes.next()) {
        TKey key {indexes.value(0).toString(), {}, {}};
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
            key.Columns << q.value(0).toString();
            key.Collations << q.value(1).toString();
        }
        if (plain && text)
            keys << key;
    }
    QStringList out;
    for (const TKey &key : std::as_const(keys)) {
        QStringList group, shown, present;
        for (int i = 0; i < key.Columns.size(); ++i) {
            const QString column = QuoteIdentFor(kind, key.Columns[i]);
            group << column + QStringLiteral(" COLLATE ") + QuoteIdentFor(kind, key.Collations[i]);
            shown << QStringLiteral("quote(%1)").arg(column);
            present << column + QStringLiteral(" IS NOT NULL");
        }
        QSqlQuery q = SqlRun(
            db,
            QStringLiteral("SELECT group_concat(%1, ' und ') FROM %2 NOT INDEXED WHERE %3 "
                           "GROUP BY %4 HAVING count(*) > 1")
                .arg(shown.join(QStringLiteral(" || ', ' || ")), QuoteIdentFor(kind, key.Table),
                     present.join(QStringLiteral(" AND ")), group.join(QStringLiteral(", "))));
        while (q.next())
            out << QStringLiteral("%1 (%2): %3")
                       .arg(key.Table, key.Columns.join(QStringLiteral(", ")),
                            q.value(0).toString());
    }
    return out;
}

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
                if (const QStringList clashes = CaseRuleClashes(db); !clashes.isEmpty())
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
