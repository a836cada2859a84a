#include "testdb.h"

#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"
#include "foundation/settings/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QUuid>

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

// What the copied tables look like: a test that changed them gets a new database.
const QString kSignature = QStringLiteral(R"(
SELECT coalesce(string_agg(x, ';' ORDER BY x), '') FROM (
  SELECT c.relname || '.' || a.attname || ':' || format_type(a.atttypid, a.atttypmod) || ':'
         || a.attnotnull || ':' || coalesce(pg_get_expr(d.adbin, d.adrelid), '') AS x
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
  LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum
  WHERE n.nspname = 'public' AND c.relkind = 'r'
  UNION ALL
  SELECT pg_get_indexdef(i.indexrelid) FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid
  JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public'
  UNION ALL
  SELECT k.conrelid::regclass::text || pg_get_constraintdef(k.oid) FROM pg_constraint k
  JOIN pg_namespace n ON n.oid = k.connamespace WHERE n.nspname = 'public') s)");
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

// The PostgreSQL databases of one test program. Copying the template costs a server-wide
// checkpoint; a database that a finished test gave back is instead emptied and refilled with
// the rows it was copied with, and handed to the next test. Dropped when the program ends.
class TPgPool
{
public:
    static TPgPool &Instance()
    {
        static TPgPool pool;
        return pool;
    }

    QString Acquire()
    {
        {
            QMutexLocker lock(&m_mutex);
            for (Entry &e : m_entries) {
                if (e.busy)
                    continue;
                e.busy = true;
                const Entry copy = e;
                lock.unlock();
                try {
                    Reset(copy);
                    return copy.name;
                } catch (const std::exception &) {
                    // A test left something behind that a reset cannot undo: start afresh.
                    Drop(copy.name);
                    Forget(copy.name);
                    break;
                }
            }
        }
        Entry e = Create();
        e.busy = true;
        QMutexLocker lock(&m_mutex);
        m_entries.append(e);
        if (!m_cleanupRegistered && QCoreApplication::instance()) {
            qAddPostRoutine(&TPgPool::DropAll);
            m_cleanupRegistered = true;
        }
        return e.name;
    }

    void Release(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        for (Entry &e : m_entries)
            if (e.name == name)
                e.busy = false;
        if (m_cleanupRegistered)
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
        QStringList tables;
        QStringList filled;
        QString signature;
        bool busy = false;
    };

    static void DropAll()
    {
        TPgPool &pool = Instance();
        QMutexLocker lock(&pool.m_mutex);
        for (const Entry &e : pool.m_entries)
            Drop(e.name);
        pool.m_entries.clear();
    }

    static void Drop(const QString &name)
    {
        try {
            PgMaintenance(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Ident(name)));
        } catch (...) {
        }
    }

    void Forget(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.removeIf([&](const Entry &e) { return e.name == name; });
    }

    static Entry Create()
    {
        Entry e;
        e.name = QStringLiteral("gt_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(20));
        const QString tpl = PgTemplate();
        // Copies from one template may collide while another copy is starting; try again.
        // FILE_COPY copies the files instead of writing the whole template through the log.
        for (int attempt = 0;; ++attempt) {
            try {
                PgMaintenance(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY")
                                  .arg(Ident(e.name), Ident(tpl)));
                break;
            } catch (const EDatabaseError &) {
                if (attempt >= 20)
                    throw;
                QThread::msleep(100 + 50 * attempt);
            }
        }
        OnPgDatabase(e.name, [&](const QSqlDatabase &db) {
            e.tables = Column0(db, kPublicTables);
            SqlRun(db, QStringLiteral("CREATE SCHEMA %1").arg(Ident(kPristine)));
            for (const QString &t : e.tables) {
                QSqlQuery q
                    = SqlRun(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(Ident(t)));
                if (!q.next() || !q.value(0).toBool())
                    continue;
                e.filled << t;
                SqlRun(db,
                       QStringLiteral("CREATE TABLE %1.%2 AS SELECT * FROM public.%2")
                           .arg(Ident(kPristine), Ident(t)));
            }
            QSqlQuery sig = SqlRun(db, kSignature);
            sig.next();
            e.signature = sig.value(0).toString();
        });
        return e;
    }

    static void Reset(const Entry &e)
    {
        OnPgDatabase(e.name, [&](const QSqlDatabase &db) {
            // A connection a test left open inside a transaction must not stall the run.
            SqlRun(db, QStringLiteral("SET lock_timeout = '3s'"));
            QStringList statements;
            for (const QString &v : Column0(db, kPublicViews))
                statements << QStringLiteral("DROP VIEW IF EXISTS public.%1 CASCADE").arg(Ident(v));
            for (const QString &t : Column0(db, kPublicTables))
                if (!e.tables.contains(t))
                    statements
                        << QStringLiteral("DROP TABLE IF EXISTS public.%1 CASCADE").arg(Ident(t));
            // The program's own views come back as the schema defines them.
            for (const TViewDef &v : BuiltInSchema().Views())
                statements << TSchema::ViewDdl(TDbKind::Postgres, v);
            for (const QString &sql : statements)
                SqlRun(db, sql);
            QSqlQuery sig = SqlRun(db, kSignature);
            if (!sig.next() || sig.value(0).toString() != e.signature)
                throw EGastrionError(QStringLiteral("Tabellen der Testdatenbank verändert"));
            QString body;
            for (const QString &t : e.tables)
                body += QStringLiteral("DELETE FROM public.%1;\n").arg(Ident(t));
            for (const QString &t : e.filled)
                body += QStringLiteral("INSERT INTO public.%1 SELECT * FROM %2.%1;\n")
                            .arg(Ident(t), Ident(kPristine));
            // One statement, one round trip.
            SqlRun(db, QStringLiteral("DO $reset$ BEGIN\n%1END $reset$").arg(body));
        });
    }

    QMutex m_mutex;
    QList<Entry> m_entries;
    bool m_cleanupRegistered = false;
};

} // namespace

TTestEnvironment::TTestEnvironment()
{
    qputenv("GASTRION_HOME", m_home.path().toUtf8());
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

TTestDatabase::TTestDatabase(const QString &dataDir) : m_dataDir(dataDir)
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
        m_settings.DATABASE = TPgPool::Instance().Acquire();
    }
    WriteIni();
}

TTestDatabase::~TTestDatabase()
{
    if (TestOnPostgres())
        TPgPool::Instance().Release(m_settings.DATABASE);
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
            // The copy of the filled tables kept for the next test goes too.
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
    Db = std::make_unique<TTestDatabase>(AppConfig->DirAppData());
    if (!extraTables.isEmpty())
        Db->AddTables(extraTables);
    if (!setup.isEmpty())
        Db->Exec(setup);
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
