#include "testdb.h"

#include "pgsessionstash.h"

#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/schema.h"
#include "foundation/settings/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace {

QString SqliteTemplate()
{
    static QMutex mutex;
    static QTemporaryDir dir;
    static QString file;
    QMutexLocker lock(&mutex);
    const QString given = qEnvironmentVariable("GASTRION_TEST_SQLITE_TEMPLATE");
    if (!given.isEmpty())
        return given;
    if (file.isEmpty()) {
        TDbSettings s;
        s.DATABASE = QStringLiteral("template.db");
        DbBuilder::CreateDatabase(s, dir.path(), BuiltInSchema());
        // Fold the write-ahead log into the file so that a plain copy is complete.
        {
            const QString conn = QStringLiteral("template-checkpoint");
            {
                QSqlDatabase db = OpenDatabase(s, dir.path(), conn);
                SqlRun(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            }
            CloseDatabase(conn);
        }
        file = s.SqliteFile(dir.path());
    }
    return file;
}

QString PgTemplate()
{
    static QMutex mutex;
    static QString name;
    QMutexLocker lock(&mutex);
    const QString given = qEnvironmentVariable("GASTRION_TEST_PG_TEMPLATE");
    if (!given.isEmpty())
        return given;
    if (name.isEmpty()) {
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.DATABASE
            = QStringLiteral("gtpl_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        DbBuilder::CreateDatabase(s, QString(), BuiltInSchema());
        name = s.DATABASE;
    }
    return name;
}

void PgMaintenance(const QString &sql)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = QStringLiteral("postgres");
    const QString conn = QStringLiteral("test-maint-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = OpenDatabase(s, QString(), conn);
        SqlRun(db, sql);
    }
    CloseDatabase(conn);
}

// Runs work on a connection of its own to one test database.
template<class Work> void OnPgDatabase(const QString &name, Work &&work)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = name;
    const QString conn = QStringLiteral("test-pool-") + QUuid::createUuid().toString();
    try {
        {
            QSqlDatabase db = OpenDatabase(s, QString(), conn);
            work(db);
        }
        CloseDatabase(conn);
    } catch (...) {
        CloseDatabase(conn);
        throw;
    }
}

QStringList Column0(const QSqlDatabase &db, const QString &sql)
{
    QStringList out;
    QSqlQuery q = SqlRun(db, sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

const QString kPristine = QStringLiteral("gastrion_test_pristine");

// What the copied tables look like, with their triggers and the functions beside them: a test
// that changed them (a trigger that refuses deletes, say) gets a new database.
const QString kSignature = QStringLiteral(R"(
SELECT coalesce(string_agg(x, ';' ORDER BY x), '') FROM (
  SELECT c.relname || '.' || a.attname || ':' || format_type(a.atttypid, a.atttypmod) || ':'
         || a.attnotnull || ':' || coalesce(a.attstattarget, -1) || ':'
         || coalesce(pg_get_expr(d.adbin, d.adrelid), '') AS x
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
  LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum
  WHERE n.nspname = 'public' AND c.relkind = 'r'
  UNION ALL
  SELECT pg_get_indexdef(i.indexrelid) FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid
  JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public'
  UNION ALL
  SELECT k.conrelid::regclass::text || pg_get_constraintdef(k.oid) FROM pg_constraint k
  JOIN pg_namespace n ON n.oid = k.connamespace WHERE n.nspname = 'public'
  UNION ALL
  SELECT pg_get_triggerdef(t.oid) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid
  JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public' AND NOT t.tgisinternal
    AND t.tgname <> 'gastrion_test_note'
  UNION ALL
  SELECT p.oid::regprocedure::text FROM pg_proc p
  JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public') s)");
const QString kPublicTables = QStringLiteral(
    "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p') ORDER BY c.relname");
const QString kPublicViews = QStringLiteral(
    "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = 'public' AND c.relkind IN ('v', 'm') ORDER BY c.relname");

QString Ident(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// How a copy of the template is given back for the next test: every copied table carries a
// statement trigger that writes its name into an unlogged list (plain inserts never wait on
// one another), and an event trigger writes '' there for a change of the schema, with the
// table a new table or index belongs to. A reset refills only the listed tables and drops the
// tables a test added, in one call of a function kept in the copy; after any other change of
// the schema it makes the program's views anew and checks the tables against the state they
// were copied in. The bookkeeping lives in kPristine with the copied rows, where the program
// never looks.
const QString kResetFunction = QStringLiteral(R"(
CREATE FUNCTION gastrion_test_pristine.reset(whole boolean) RETURNS void LANGUAGE plpgsql AS $f$
DECLARE r record;
BEGIN
  -- The tables' own rules (a printed invoice is never deleted) do not hold for the reset.
  PERFORM set_config('session_replication_role', 'replica', true);
  IF NOT whole AND (NOT EXISTS (SELECT 1 FROM pg_event_trigger
                                WHERE evtname = 'gastrion_test_schema')
                    OR EXISTS (SELECT 1 FROM gastrion_test_pristine.test_copied c
                               WHERE to_regclass(format('public.%I', c.name)) IS NULL)
                    OR EXISTS (SELECT 1 FROM gastrion_test_pristine.test_changed x
                               WHERE x.name = '' AND (x.added IS NULL OR x.added IN (
                                 SELECT to_regclass(format('public.%I', c.name))
                                 FROM gastrion_test_pristine.test_copied c)))) THEN
    RAISE EXCEPTION 'schema changed';
  END IF;
  IF EXISTS (SELECT 1 FROM gastrion_test_pristine.test_changed WHERE name = '') THEN
    FOR r IN SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
             WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')
             AND c.relname NOT IN (SELECT name FROM gastrion_test_pristine.test_copied) LOOP
      EXECUTE format('DROP TABLE IF EXISTS public.%I CASCADE', r.relname);
    END LOOP;
  END IF;
  FOR r IN SELECT c.name, c.filled, c.keyed FROM gastrion_test_pristine.test_copied c
           WHERE whole OR c.name IN (SELECT name FROM gastrion_test_pristine.test_changed) LOOP
    IF NOT r.filled THEN
      EXECUTE format('DELETE FROM public.%I', r.name);
      CONTINUE;
    END IF;
    -- A table with a primary key holds no row twice: the rows that differ are found by hash.
    IF r.keyed THEN
      EXECUTE format('DELETE FROM public.%1$I x WHERE x::text NOT IN '
                     '(SELECT p::text FROM gastrion_test_pristine.%1$I p)', r.name);
      EXECUTE format('INSERT INTO public.%1$I SELECT p.* FROM gastrion_test_pristine.%1$I p '
                     'WHERE p::text NOT IN (SELECT x::text FROM public.%1$I x)', r.name);
      CONTINUE;
    END IF;
    -- Only the rows that differ, each as often as it was copied: a test changes a few of a
    -- filled table's rows, such as the dictionary's counters.
    EXECUTE format('DELETE FROM public.%1$I WHERE ctid IN (SELECT ctid FROM (SELECT ctid, x::text AS r, '
                   'row_number() OVER (PARTITION BY x::text) AS k FROM public.%1$I x) a '
                   'WHERE (r, k) NOT IN (SELECT p::text, row_number() OVER (PARTITION BY p::text) '
                   'FROM gastrion_test_pristine.%1$I p))', r.name);
    EXECUTE format('INSERT INTO public.%1$I SELECT (p).* FROM (SELECT p, p::text AS r, '
                   'row_number() OVER (PARTITION BY p::text) AS k FROM gastrion_test_pristine.%1$I p) b '
                   'WHERE (r, k) NOT IN (SELECT x::text, row_number() OVER (PARTITION BY x::text) '
                   'FROM public.%1$I x)', r.name);
  END LOOP;
  DELETE FROM gastrion_test_pristine.test_changed;
END $f$)");

const QStringList kCounting = {
    QStringLiteral("CREATE UNLOGGED TABLE gastrion_test_pristine.test_changed (name text NOT NULL, "
                   "added oid)"),
    QStringLiteral(R"(
CREATE FUNCTION gastrion_test_pristine.note_change() RETURNS trigger LANGUAGE plpgsql AS $f$
BEGIN
  INSERT INTO gastrion_test_pristine.test_changed (name) VALUES (TG_TABLE_NAME);
  RETURN NULL;
END $f$)"),
    QStringLiteral(R"(
CREATE FUNCTION gastrion_test_pristine.note_schema_change() RETURNS event_trigger
LANGUAGE plpgsql AS $f$
BEGIN
  INSERT INTO gastrion_test_pristine.test_changed (name, added)
  SELECT '', CASE WHEN d.command_tag NOT IN ('CREATE TABLE', 'CREATE INDEX') THEN NULL
                  WHEN d.object_type = 'table' THEN d.objid
                  WHEN d.object_type = 'index' THEN (SELECT i.indrelid FROM pg_index i
                                                      WHERE i.indexrelid = d.objid)
                  WHEN d.object_type = 'table constraint' THEN (SELECT k.conrelid
                                                      FROM pg_constraint k WHERE k.oid = d.objid)
             END
  FROM pg_event_trigger_ddl_commands() d
  -- A drop lists no command here: it counts as a change of the schema.
  UNION ALL SELECT '', NULL WHERE NOT EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands());
END $f$)"),
    QStringLiteral("CREATE TABLE gastrion_test_pristine.test_copied (name text PRIMARY KEY, "
                   "filled boolean NOT NULL, keyed boolean NOT NULL)"),
    QStringLiteral("CREATE TABLE gastrion_test_pristine.test_signature (text text NOT NULL)"),
};

// (Re)attaches the noting trigger to every copied table: a table a test dropped and made anew
// has lost it.
const QString kAttachNotes = QStringLiteral(R"(
DO $a$ DECLARE r record;
BEGIN
  FOR r IN SELECT name FROM gastrion_test_pristine.test_copied LOOP
    EXECUTE format('CREATE OR REPLACE TRIGGER gastrion_test_note AFTER INSERT OR UPDATE OR '
                   'DELETE OR TRUNCATE ON public.%I FOR EACH STATEMENT EXECUTE FUNCTION '
                   'gastrion_test_pristine.note_change()', r.name);
  END LOOP;
END $a$)");

// Whether the copies note what a test changes, so that a reset refills only that. A benchmark
// (scripts/bench) measures the tables as a hotel has them, without a trigger on every
// statement: its copies are reset whole (ResetSchema).
bool WatchesChanges()
{
    return qEnvironmentVariableIsEmpty("GASTRION_TEST_PG_UNWATCHED");
}

// The PostgreSQL databases of the test programs. A copy of the template costs a server-wide
// checkpoint, as does dropping it; so a copy a finished test gave back is reset and handed to
// the next test. When the run names its template (scripts/test), the copies outlive the
// program and the next program takes them over: each program holds an advisory lock per copy
// on a session of its own, which the server releases when the program ends, however it ends.
// Without a named template each program copies a template of its own and drops its copies.
class TPgPool
{
public:
    static TPgPool &Instance()
    {
        static TPgPool pool;
        return pool;
    }

    // A copy as the template made it; prepare runs on the connection that reset it, so that a
    // test's own tables and rows cost no connection of their own.
    QString Acquire(const TTestDatabase::TPrepare &prepare)
    {
        {
            QMutexLocker lock(&m_mutex);
            for (Entry &e : m_entries) {
                if (e.busy || e.watched != WatchesChanges())
                    continue;
                e.busy = true;
                const Entry copy = e;
                lock.unlock();
                try {
                    if (TryReset(copy.name, prepare))
                        return copy.name;
                    lock.relock();
                    m_entries.removeIf([&](const Entry &x) { return x.name == copy.name; });
                    m_entries.append(Fresh(copy));
                    lock.unlock();
                    Prepare(copy.name, prepare);
                } catch (...) {
                    if (lock.isLocked())
                        lock.unlock();
                    Release(copy.name);
                    throw;
                }
                return copy.name;
            }
        }
        bool prepared = false;
        Entry e = Claim(prepare, prepared);
        e.busy = true;
        QMutexLocker lock(&m_mutex);
        m_entries.append(e);
        if (!m_cleanupRegistered && QCoreApplication::instance()) {
            qAddPostRoutine(&TPgPool::Finish);
            m_cleanupRegistered = true;
        }
        lock.unlock();
        try {
            if (!prepared)
                Prepare(e.name, prepare);
        } catch (...) {
            Release(e.name);
            throw;
        }
        return e.name;
    }

    void Release(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        bool shared = false;
        for (Entry &e : m_entries)
            if (e.name == name) {
                e.busy = false;
                shared = e.shared;
            }
        if (m_cleanupRegistered || shared)
            return;
        // Without an application object nothing drops the pool at the end.
        lock.unlock();
        Drop(name);
        Forget(name);
    }

private:
    struct Entry
    {
        QString name;
        bool shared = false; // taken over by the next program, else dropped at the end
        bool busy = false;
        bool watched = WatchesChanges(); // notes the tables a test changed (kAttachNotes)
    };

    // The session that holds the locks of the shared copies, on the maintenance database.
    static QString LockSession() { return QStringLiteral("test-pool-locks"); }

    static void Finish()
    {
        TPgPool &pool = Instance();
        QMutexLocker lock(&pool.m_mutex);
        for (const Entry &e : pool.m_entries)
            if (QSqlDatabase::contains(KeptConnection(e.name)))
                CloseDatabase(KeptConnection(e.name));
        for (const Entry &e : pool.m_entries)
            if (!e.shared)
                Drop(e.name);
        pool.m_entries.clear();
        if (pool.m_lockThread == QThread::currentThread()) {
            CloseDatabase(LockSession());
            pool.m_lockThread = nullptr;
        }
    }

    static void Drop(const QString &name)
    {
        try {
            PgMaintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                              .arg(QuoteServerName(name)));
        } catch (...) {
        }
    }

    void Forget(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.removeIf([&](const Entry &e) { return e.name == name; });
    }

    // A copy for this program: a shared one no other program holds, else a private one.
    Entry Claim(const TTestDatabase::TPrepare &prepare, bool &prepared)
    {
        const QString tpl = qEnvironmentVariable("GASTRION_TEST_PG_TEMPLATE");
        if (!tpl.isEmpty() && SharingPossible()) {
            // A template made anew gets a new number, and its copies new names.
            const QString id = DatabaseOid(tpl);
            for (int n = 1; !id.isEmpty() && n < 1000; ++n) {
                Entry e;
                // Watched and unwatched copies never pass from one kind of program to the other.
                e.name = QStringLiteral("%1_%2_%3%4")
                             .arg(tpl, id,
                                  WatchesChanges() ? QStringLiteral("copy") : QStringLiteral("plain"))
                             .arg(n);
                e.shared = true;
                // The lock session holds its locks again without waiting: a copy this program
                // holds already would be handed out twice.
                if (Holds(e.name) || !TryLock(e.name))
                    continue;
                prepared = Exists(e.name) && TryReset(e.name, prepare);
                return prepared ? e : Fresh(e);
            }
        }
        Entry e;
        e.name = QStringLiteral("gt_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(20));
        return Fresh(e);
    }

    bool Holds(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        return std::any_of(m_entries.cbegin(), m_entries.cend(),
                           [&](const Entry &e) { return e.name == name; });
    }

    // The lock session works on the thread that opened it.
    bool SharingPossible()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_lockThread) {
            try {
                TDbSettings s = TTestDatabase::PgServerSettings();
                s.DATABASE = QStringLiteral("postgres");
                OpenDatabase(s, QString(), LockSession());
                m_lockThread = QThread::currentThread();
            } catch (const std::exception &) {
                CloseDatabase(LockSession());
                return false;
            }
        }
        return m_lockThread == QThread::currentThread();
    }

    static bool TryLock(const QString &name)
    {
        const QSqlDatabase db = QSqlDatabase::database(LockSession(), false);
        QSqlQuery q = SqlRun(db, QStringLiteral("SELECT pg_try_advisory_lock(hashtext('%1'))")
                                     .arg(QString(name).replace(u'\'', QStringLiteral("''"))));
        return q.next() && q.value(0).toBool();
    }

    static QString DatabaseOid(const QString &name)
    {
        const QSqlDatabase db = QSqlDatabase::database(LockSession(), false);
        QSqlQuery q = SqlRun(db, QStringLiteral("SELECT oid FROM pg_database WHERE datname = '%1'")
                                     .arg(QString(name).replace(u'\'', QStringLiteral("''"))));
        return q.next() ? q.value(0).toString() : QString();
    }

    static bool Exists(const QString &name) { return !DatabaseOid(name).isEmpty(); }

    // A new copy of the template under the entry's name, ready to be reset.
    static Entry Fresh(const Entry &e)
    {
        CloseKeptConnection(e.name);
        Drop(e.name);
        const QString tpl = PgTemplate();
        // Copies from one template may collide while another copy is starting; try again.
        // FILE_COPY copies the files instead of writing the whole template through the log.
        for (int attempt = 0;; ++attempt) {
            try {
                PgMaintenance(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY")
                                  .arg(QuoteServerName(e.name), QuoteServerName(tpl)));
                break;
            } catch (const EDatabaseError &) {
                if (attempt >= 20)
                    throw;
                QThread::msleep(100 + 50 * attempt);
            }
        }
        OnKeptConnection(e.name, [&](const QSqlDatabase &db) {
            // The hotel's zone, as gastrion-admin records it, which a copy does not take over:
            // the zone of the workstations the tests play.
            if (const QString zone = HotelZone::ServerName(db, HotelZone::WorkstationZone());
                !zone.isEmpty())
                HotelZone::Record(db, zone);
            const QStringList tables = Column0(db, kPublicTables);
            SqlRun(db, QStringLiteral("CREATE SCHEMA %1").arg(Ident(kPristine)));
            for (const QString &sql : kCounting)
                SqlRun(db, sql);
            SqlRun(db, kResetFunction);
            SqlRun(db, QStringLiteral("INSERT INTO gastrion_test_pristine.test_signature ") + kSignature);
            for (const QString &t : tables) {
                QSqlQuery q
                    = SqlRun(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(Ident(t)));
                const bool filled = q.next() && q.value(0).toBool();
                if (filled)
                    SqlRun(db,
                           QStringLiteral("CREATE TABLE %1.%2 AS SELECT * FROM public.%2")
                               .arg(Ident(kPristine), Ident(t)));
                SqlRun(db,
                       QStringLiteral("INSERT INTO gastrion_test_pristine.test_copied (name, filled, "
                                      "keyed) SELECT '%1', %2, EXISTS (SELECT 1 FROM pg_index i "
                                      "WHERE i.indrelid = 'public.%3'::regclass AND i.indisprimary)")
                           .arg(QString(t).replace(u'\'', QStringLiteral("''")),
                                filled ? QStringLiteral("true") : QStringLiteral("false"),
                                QString(Ident(t)).replace(u'\'', QStringLiteral("''"))));
            }
            if (!WatchesChanges())
                return;
            SqlRun(db, kAttachNotes);
            // Only a superuser may watch the schema; without it every reset checks it.
            try {
                SqlRun(db, QStringLiteral("CREATE EVENT TRIGGER gastrion_test_schema ON "
                                          "ddl_command_end EXECUTE FUNCTION "
                                          "gastrion_test_pristine.note_schema_change()"));
            } catch (const EDatabaseError &) {
            }
            SqlRun(db, QStringLiteral("DELETE FROM gastrion_test_pristine.test_changed"));
        });
        return e;
    }

    static void Prepare(const QString &name, const TTestDatabase::TPrepare &prepare)
    {
        if (prepare)
            OnKeptConnection(name, prepare);
    }

    // A new server process costs more than most resets (about a tenth of a second on a busy
    // machine), so the pool keeps one connection per copy, on the application's thread, for
    // resetting and preparing it. Elsewhere work gets a connection of its own.
    static bool OnApplicationThread()
    {
        return QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    static QString KeptConnection(const QString &name) { return QStringLiteral("test-kept-") + name; }

    template<class Work> static void OnKeptConnection(const QString &name, Work &&work)
    {
        if (!OnApplicationThread()) {
            OnPgDatabase(name, work);
            return;
        }
        const QString conn = KeptConnection(name);
        try {
            if (!QSqlDatabase::contains(conn)) {
                TDbSettings s = TTestDatabase::PgServerSettings();
                s.DATABASE = name;
                OpenDatabase(s, QString(), conn);
            }
            work(QSqlDatabase::database(conn, false));
        } catch (...) {
            // In an unknown state now: the next use connects anew.
            CloseKeptConnection(name);
            throw;
        }
    }

public:
    // Closes the kept connection of a copy and waits until the server has ended its process.
    static void CloseKeptConnection(const QString &name)
    {
        const QString conn = KeptConnection(name);
        if (!OnApplicationThread() || !QSqlDatabase::contains(conn))
            return;
        QString pid;
        try {
            QSqlQuery q = SqlRun(QSqlDatabase::database(conn, false),
                                 QStringLiteral("SELECT pg_backend_pid()"));
            if (q.next())
                pid = q.value(0).toString();
        } catch (const std::exception &) {
        }
        CloseDatabase(conn);
        // Closing kept the session for this program's next connection: it is ended now. Before
        // the statement below, which names pg_stat_activity, the program waits until every
        // session it ended is gone (pgsessionstash.cpp), so that a program started next finds
        // none of them.
        PgSessionStashFlush();
        if (pid.isEmpty())
            return;
        // A transaction reads pg_stat_activity once unless told to read it anew.
        try {
            PgMaintenance(
                QStringLiteral("DO $w$ BEGIN FOR i IN 1..2000 LOOP PERFORM "
                               "pg_stat_clear_snapshot(); EXIT WHEN "
                               "NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE pid = %1); "
                               "PERFORM pg_sleep(0.01); END LOOP; END $w$")
                    .arg(pid.toInt()));
        } catch (const std::exception &) {
        }
    }

private:

    // Gives the copy the rows and tables it was made with, then prepares it; false when it
    // cannot be reset. What prepare throws reaches the test.
    static bool TryReset(const QString &name, const TTestDatabase::TPrepare &prepare)
    {
        // A kept connection the test ended (a database dropped by force) fails at once.
        if (QSqlDatabase::contains(KeptConnection(name)) && OnApplicationThread()) {
            bool alive = false;
            try {
                OnKeptConnection(name, [&](const QSqlDatabase &db) {
                    SqlRun(db, QStringLiteral("SELECT 1"));
                    alive = true;
                });
            } catch (const std::exception &) {
            }
            if (!alive)
                CloseKeptConnection(name);
        }
        bool reset = false;
        try {
            OnKeptConnection(name, [&](const QSqlDatabase &db) {
                try {
                    // The statistics a test took (ANALYZE) outlive every reset of the rows
                    // and would decide the next test's plans: such a copy is made anew.
                    if (!Column0(db, QStringLiteral("SELECT 1 FROM pg_stat_user_tables WHERE "
                                                    "last_analyze IS NOT NULL OR "
                                                    "last_autoanalyze IS NOT NULL LIMIT 1"))
                             .isEmpty())
                        return;
                    // A connection a test left open inside a transaction must not stall the run.
                    SqlRun(db, QStringLiteral("SET lock_timeout = '3s'"));
                    // Without the notes nothing tells what changed: the copy is reset whole.
                    if (!WatchesChanges()) {
                        ResetSchema(db);
                    } else {
                        try {
                            SqlRun(db, QStringLiteral("SELECT gastrion_test_pristine.reset(false)"));
                        } catch (const EDatabaseError &) {
                            ResetSchema(db);
                        }
                    }
                    SqlRun(db, QStringLiteral("RESET lock_timeout"));
                    reset = true;
                } catch (const std::exception &) {
                    return;
                }
                if (prepare)
                    prepare(db);
            });
        } catch (const std::exception &) {
            if (reset)
                throw;
        }
        // A test left something behind that a reset cannot undo: the caller starts afresh.
        return reset;
    }

    static void ResetSchema(const QSqlDatabase &db)
    {
        const QStringList copied
            = Column0(db, QStringLiteral("SELECT name FROM gastrion_test_pristine.test_copied"));
        QStringList statements;
        for (const QString &v : Column0(db, kPublicViews))
            statements << QStringLiteral("DROP VIEW IF EXISTS public.%1 CASCADE").arg(Ident(v));
        for (const QString &t : Column0(db, kPublicTables))
            if (!copied.contains(t))
                statements << QStringLiteral("DROP TABLE IF EXISTS public.%1 CASCADE").arg(Ident(t));
        // The program's own views come back as the schema defines them.
        for (const TViewDef &v : BuiltInSchema().Views())
            statements << TSchema::ViewDdl(TDbKind::Postgres, v);
        for (const QString &sql : statements)
            SqlRun(db, sql);
        QSqlQuery sig = SqlRun(db, kSignature);
        const QStringList kept
            = Column0(db, QStringLiteral("SELECT text FROM gastrion_test_pristine.test_signature"));
        if (!sig.next() || kept.size() != 1 || sig.value(0).toString() != kept.first())
            throw EGastrionError(QStringLiteral("Tabellen der Testdatenbank verändert"));
        if (WatchesChanges())
            SqlRun(db, kAttachNotes);
        SqlRun(db, QStringLiteral("SELECT gastrion_test_pristine.reset(true)"));
    }

    QMutex m_mutex;
    QList<Entry> m_entries;
    bool m_cleanupRegistered = false;
    QThread *m_lockThread = nullptr;
};

} // namespace

namespace {

// Qt keeps its own per-user settings (the file dialog's recent folders and its history) apart
// from the program's; a test keeps them below its home too, not in the login's.
void MoveQtUserSettings(const QString &dir)
{
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, dir);
}

} // namespace

TTestEnvironment::TTestEnvironment()
{
    qputenv("GASTRION_HOME", m_home.path().toUtf8());
    MoveQtUserSettings(m_home.filePath(QStringLiteral("qt")));
    m_config = std::make_unique<TConfigStatus>();
    AppConfig = m_config.get();
    m_refresher = std::make_unique<TGlobalRefresh>();
    GlobalRefresher = m_refresher.get();
    m_msgs = std::make_shared<TScriptedMsgPresenter>();
    m_previous = SetMsgPresenter(m_msgs);
}

TTestEnvironment::~TTestEnvironment()
{
    SetMsgPresenter(m_previous);
    GlobalRefresher = nullptr;
    AppConfig = nullptr;
    m_config.reset();
    MoveQtUserSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

bool TakesLockAtOnce(const QSqlDatabase &other, const QString &pgLockSql)
{
    const bool pg = TestOnPostgres();
    if (!pg)
        SqlRun(other, QStringLiteral("PRAGMA busy_timeout = 50"));
    try {
        DbBeginTransaction(other);
        if (pg) {
            SqlRun(other, QStringLiteral("set local lock_timeout = '50ms'"));
            SqlRun(other, pgLockSql);
        }
        DbRollback(other);
        return true;
    } catch (const EDatabaseError &e) {
        if (DbInTransaction(other))
            DbRollback(other);
        if (!e.Busy())
            throw;
        return false;
    }
}

bool TestOnPostgres()
{
    return qEnvironmentVariable("GASTRION_TEST_DB") == u"pg";
}

QString TestDatabaseUnavailable()
{
    if (TestOnPostgres() && qEnvironmentVariable("GASTRION_TEST_PG").isEmpty())
        return QStringLiteral("GASTRION_TEST_PG names no PostgreSQL server");
    return QString();
}

TDbSettings TTestDatabase::PgServerSettings()
{
    TDbSettings s;
    s.SERVER = qEnvironmentVariable("GASTRION_TEST_PG");
    s.USERNAME = qEnvironmentVariable("GASTRION_TEST_PG_USER", QStringLiteral("postgres"));
    s.PASSWORD = qEnvironmentVariable("GASTRION_TEST_PG_PASSWORD");
    return s;
}

TTestDatabase::TTestDatabase(const QString &dataDir, const TPrepare &prepare) : m_dataDir(dataDir)
{
    QDir().mkpath(dataDir);
    if (!TestOnPostgres()) {
        m_settings.DATABASE = QStringLiteral("gastrion.db");
        const QString target = m_settings.SqliteFile(dataDir);
        QFile::remove(target);
        if (!QFile::copy(SqliteTemplate(), target))
            throw EGastrionError(QStringLiteral("Testdatenbank kann nicht kopiert werden"));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        m_settings = PgServerSettings();
        m_settings.DATABASE = TPgPool::Instance().Acquire(prepare);
    }
    WriteIni();
    if (!TestOnPostgres() && prepare) {
        const QString conn = QStringLiteral("test-prepare-") + QUuid::createUuid().toString();
        try {
            {
                const QSqlDatabase db = OpenConnection(conn);
                prepare(db);
            }
            CloseDatabase(conn);
        } catch (...) {
            CloseDatabase(conn);
            throw;
        }
    }
}

TTestDatabase::~TTestDatabase()
{
    if (TestOnPostgres())
        TPgPool::Instance().Release(m_settings.DATABASE);
}

void TTestDatabase::CloseKeptConnection() const
{
    if (TestOnPostgres())
        TPgPool::CloseKeptConnection(m_settings.DATABASE);
}

void TTestDatabase::WriteIni() const
{
    TIniFile ini(QDir(m_dataDir).filePath(QStringLiteral("gastrion.ini")));
    ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), m_settings.SERVER);
    ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), m_settings.DATABASE);
    ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), m_settings.USERNAME);
    ini.WriteString(QStringLiteral("DATABASE"), QStringLiteral("PASSWORD"), m_settings.PASSWORD);
    ini.Save(true);
}

std::unique_ptr<TDM> TTestDatabase::OpenDM() const
{
    auto dm = std::make_unique<TDM>(m_dataDir);
    // Most tests need no hotel data; those that do insert the company row themselves.
    dm->OnMissingCompanyRow = [] { return true; };
    if (!dm->DMCreate())
        return nullptr;
    return dm;
}

void TTestDatabase::AddTables(const QString &definitions) const
{
    TSchema schema;
    schema.Parse(definitions, QStringLiteral("test"));
    const QString conn = QStringLiteral("test-add-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = OpenConnection(conn);
        DbBuilder::AddTables(db, schema);
    }
    CloseDatabase(conn);
}

void TTestDatabase::Exec(const QStringList &statements) const
{
    const QString conn = QStringLiteral("test-exec-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = OpenConnection(conn);
        for (const QString &sql : statements)
            SqlRun(db, sql);
    }
    CloseDatabase(conn);
}

QSqlDatabase TTestDatabase::OpenConnection(const QString &name) const
{
    return OpenDatabase(m_settings, m_dataDir, name);
}

void TTestDatabase::DropAllTables() const
{
    const QString conn = QStringLiteral("test-drop-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = OpenConnection(conn);
        QStringList drops;
        if (TestOnPostgres()) {
            // The copy of the filled tables kept for the next test goes too, the trigger that
            // watches the schema first.
            drops << QStringLiteral("DROP EVENT TRIGGER IF EXISTS gastrion_test_schema");
            drops << QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Ident(kPristine));
            for (const QString &view : Column0(db, kPublicViews))
                drops << QStringLiteral("DROP VIEW IF EXISTS public.%1 CASCADE").arg(Ident(view));
            for (const QString &table : Column0(db, kPublicTables))
                drops << QStringLiteral("DROP TABLE IF EXISTS public.%1 CASCADE").arg(Ident(table));
        } else {
            for (const QString &view : db.tables(QSql::Views))
                drops << QStringLiteral("DROP VIEW %1").arg(QuoteIdent(db, view));
            for (const QString &table : db.tables(QSql::Tables))
                if (!table.startsWith(u"sqlite_"))
                    drops << QStringLiteral("DROP TABLE %1").arg(QuoteIdent(db, table));
        }
        for (const QString &sql : drops)
            SqlRun(db, sql);
    }
    CloseDatabase(conn);
}

TTestDataModule::TTestDataModule(const QString &extraTables, const QStringList &setup)
{
    TTestDatabase::TPrepare prepare;
    if (!extraTables.isEmpty() || !setup.isEmpty())
        prepare = [&](const QSqlDatabase &db) {
            if (!extraTables.isEmpty()) {
                TSchema schema;
                schema.Parse(extraTables, QStringLiteral("test"));
                DbBuilder::AddTables(db, schema);
            }
            for (const QString &sql : setup)
                SqlRun(db, sql);
        };
    Db = std::make_unique<TTestDatabase>(AppConfig->DirAppData(), prepare);
    Dm = Db->OpenDM();
    if (!Dm)
        throw EGastrionError(QStringLiteral("Datenmodul lässt sich nicht öffnen: ")
                             + Env.Msgs().Texts().join(u" | "));
    DM = Dm.get();
}

TTestDataModule::~TTestDataModule()
{
    DM = nullptr;
    Dm.reset();
    Db.reset();
}
