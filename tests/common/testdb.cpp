#include "testdb.h"

#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/settings/inifile.h"
#include "foundation/db/schema.h"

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
        DbBuilder::CreateDatabase(s, dir.path(), TSchema::LoadBuiltIn());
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
        s.DATABASE = QStringLiteral("gtpl_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        DbBuilder::CreateDatabase(s, QString(), TSchema::LoadBuiltIn());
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
        m_settings.DATABASE = QStringLiteral("gt_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(20));
        const QString tpl = PgTemplate();
        // Copies from one template may collide while another copy is starting; try again.
        for (int attempt = 0;; ++attempt) {
            try {
                PgMaintenance(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                                  .arg(QuoteIdentFor(TDbKind::Postgres, m_settings.DATABASE),
                                       QuoteIdentFor(TDbKind::Postgres, tpl)));
                break;
            } catch (const EDatabaseError &) {
                if (attempt >= 20)
                    throw;
                QThread::msleep(100 + 50 * attempt);
            }
        }
    }
    WriteIni();
}

TTestDatabase::~TTestDatabase()
{
    if (TestOnPostgres()) {
        try {
            PgMaintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                              .arg(QuoteIdentFor(TDbKind::Postgres, m_settings.DATABASE)));
        } catch (...) {
        }
    }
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

TTestDataModule::TTestDataModule(const QString &extraTables, const QStringList &setup)
{
    Db = std::make_unique<TTestDatabase>(AppConfig->DirAppData());
    if (!extraTables.isEmpty())
        Db->AddTables(extraTables);
    if (!setup.isEmpty())
        Db->Exec(setup);
    Dm = Db->OpenDM();
    if (!Dm)
        throw EGastrionError(QStringLiteral("Datenmodul lässt sich nicht öffnen: ") + Env.Msgs().Texts().join(u" | "));
    DM = Dm.get();
}

TTestDataModule::~TTestDataModule()
{
    DM = nullptr;
    Dm.reset();
    Db.reset();
}
