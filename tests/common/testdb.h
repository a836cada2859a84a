#pragma once

#include "foundation/settings/configstatus.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dm.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Marks a test file as one that runs on both databases (see tests/CMakeLists.txt).
#define GASTRION_DB_TEST

// What every test needs: GASTRION_HOME in a temporary folder, the configuration object, the
// refresh broadcaster and a scripted message presenter.
class TTestEnvironment
{
public:
    TTestEnvironment();
    ~TTestEnvironment();

    QString Home() const { return m_home.path(); }
    TScriptedMsgPresenter &Msgs() { return *m_msgs; }

private:
    QTemporaryDir m_home;
    std::unique_ptr<TConfigStatus> m_config;
    std::unique_ptr<TGlobalRefresh> m_refresher;
    std::shared_ptr<TScriptedMsgPresenter> m_msgs;
    std::shared_ptr<TMsgPresenter> m_previous;
};

// The database the test run asks for: GASTRION_TEST_DB is "sqlite" (default) or "pg".
bool TestOnPostgres();
// Empty when the run's database can be used; otherwise why not (the test then skips).
QString TestDatabaseUnavailable();

// Skips the calling test function when the run's database cannot be used, saying why; in
// initTestCase it skips the whole test program.
#define SKIP_WITHOUT_DATABASE()                                                                    \
    do {                                                                                           \
        if (const QString why_ = TestDatabaseUnavailable(); !why_.isEmpty())                       \
            QSKIP(qPrintable(why_));                                                               \
    } while (false)

// Whether another connection takes a save's lock at once, as another workstation's save would:
// on SQLite the write lock (BEGIN IMMEDIATE), on PostgreSQL the row lock that pgLockSql takes
// (`select … for update`); it waits 50 ms at most and gives the lock back.
bool TakesLockAtOnce(const QSqlDatabase &other, const QString &pgLockSql);

// A fresh database of the run's kind, built from the schema. SQLite copies a file built once
// per run. PostgreSQL hands out one of the test program's own databases: copied from the
// template the first time, later emptied and refilled with the copied rows (tables a test
// added are dropped; a test that changed the copied tables gets a new copy). So a database per
// test case is cheap on both; no test needs to share one to save time.
class TTestDatabase
{
public:
    // Work on the new database before it is handed out (tables, rows), on a connection of its
    // own; on PostgreSQL the one that reset it.
    using TPrepare = std::function<void(const QSqlDatabase &)>;

    explicit TTestDatabase(const QString &dataDir, const TPrepare &prepare = TPrepare());
    ~TTestDatabase();

    const TDbSettings &Settings() const { return m_settings; }
    const QString &DataDir() const { return m_dataDir; }
    // Writes gastrion.ini for this database into the data folder.
    void WriteIni() const;
    // Opens a main data module on it with the layer built; null when that failed.
    std::unique_ptr<TDM> OpenDM() const;
    // Adds tables written in the format of db/tables, with their dictionary rows.
    void AddTables(const QString &definitions) const;
    // Runs statements on a connection of its own.
    void Exec(const QStringList &statements) const;
    // A further connection of its own, for concurrency tests.
    QSqlDatabase OpenConnection(const QString &name) const;
    // Drops every table: what a creation cut off before its tables were committed leaves.
    void DropAllTables() const;
    // On PostgreSQL the test programs keep a connection to each database for its next reset;
    // this closes it, for work that runs only while no other program is connected (a schema
    // upgrade). The next reset connects anew.
    void CloseKeptConnection() const;

    // Settings of the PostgreSQL test server (DATABASE empty).
    static TDbSettings PgServerSettings();

private:
    QString m_dataDir;
    TDbSettings m_settings;
};

// Builds a fresh database and opens the main data module on it, installed as DM and DDBasic.
class TTestDataModule
{
public:
    // extraTables: definitions added before the module opens; setup: statements run then.
    explicit TTestDataModule(const QString &extraTables = QString(),
                             const QStringList &setup = QStringList());
    ~TTestDataModule();

    TTestEnvironment Env;
    std::unique_ptr<TTestDatabase> Db;
    std::unique_ptr<TDM> Dm;
    QSqlDatabase Conn() const { return Dm->cnMain(); }
};
