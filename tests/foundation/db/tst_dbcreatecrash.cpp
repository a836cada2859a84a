// Building a database when the process dies half-way: a child process builds it and is
// killed between two steps. What stands afterwards is no database at all (and the next
// creation builds it) or the whole database; never an empty one that blocks both.

#include "common/testdb.h"
#include "common/testprogram.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/schema.h"
#include "foundation/db/versioncheck.h"
#include "foundation/settings/fileset.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <unistd.h>

GASTRION_DB_TEST

namespace {

const char *kChild = "GASTRION_CREATE_CHILD";

TDbSettings SettingsFor(const QString &dataDir)
{
    if (!TestOnPostgres()) {
        TDbSettings s;
        s.DATABASE = QStringLiteral("gastrion.db");
        return s;
    }
    TDbSettings s = TTestDatabase::PgServerSettings();
    // One name per data folder, so that child and parent meet on the same database.
    s.DATABASE = QStringLiteral("gc_")
        + QString::fromLatin1(
              QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Md5).toHex())
              .left(20);
    return s;
}

void DropPg(const TDbSettings &settings)
{
    TDbSettings s = settings;
    s.DATABASE = QStringLiteral("postgres");
    {
        QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("crash-drop"));
        SqlRun(db,
               QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                   .arg(QuoteIdent(db, settings.DATABASE)));
    }
    CloseDatabase(QStringLiteral("crash-drop"));
}

int RunChild()
{
    const QString dataDir = qEnvironmentVariable(kChild);
    const int killAt = qEnvironmentVariableIntValue("GASTRION_CREATE_AT");
    int steps = 0;
    SetFileSetStepHook([&](const QString &) {
        if (steps++ == killAt)
            ::kill(::getpid(), SIGKILL);
    });
    try {
        DbBuilder::CreateDatabase(SettingsFor(dataDir), dataDir, BuiltInSchema());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(ExceptionText(e)));
        return 1;
    }
    std::printf("%d\n", steps);
    return 0;
}

// -1: killed; otherwise the steps reported; -2 and below: failed.
int RunChildUntil(const QString &dataDir, int killAt)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChild), dataDir);
    env.insert(QStringLiteral("GASTRION_CREATE_AT"), QString::number(killAt));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000))
        return -2;
    if (child.exitStatus() == QProcess::CrashExit)
        return -1;
    if (child.exitCode() != 0) {
        qWarning("%s", child.readAllStandardError().constData());
        return -3;
    }
    return child.readAllStandardOutput().trimmed().toInt();
}

qint64 VersionOf(const TDbSettings &settings, const QString &dataDir)
{
    qint64 version = -1;
    {
        QSqlDatabase db = OpenDatabase(settings, dataDir, QStringLiteral("crash-check"));
        version = TDMVersionskontrolle(db).CurrentVersion();
    }
    CloseDatabase(QStringLiteral("crash-check"));
    return version;
}

} // namespace

class TestDbCreateCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void killedAtEveryStep()
    {
        TTestEnvironment env;
        QTemporaryDir full;
        const int steps = RunChildUntil(full.path(), -1);
        if (TestOnPostgres())
            DropPg(SettingsFor(full.path()));
        QVERIFY2(steps >= 2, qPrintable(QString::number(steps)));
        int notCreated = 0;
        for (int killAt = 0; killAt < steps; ++killAt) {
            QTemporaryDir dir;
            const TDbSettings settings = SettingsFor(dir.path());
            QCOMPARE(RunChildUntil(dir.path(), killAt), -1);
            if (!DbBuilder::DatabaseExists(settings, dir.path())) {
                ++notCreated;
                // What the cut-off run left does not stand in the way of the next one.
                QVERIFY(RunChildUntil(dir.path(), -1) > 0);
            }
            QVERIFY(DbBuilder::DatabaseExists(settings, dir.path()));
            QCOMPARE(VersionOf(settings, dir.path()), qint64(ExpectedDbVersion));
            if (TestOnPostgres())
                DropPg(settings);
            else
                QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                         QStringList {QStringLiteral("gastrion.db")});
        }
        QVERIFY(notCreated > 0);
    }

    // An empty file (what earlier versions left when cut off) is no database: creation builds
    // the database in its place; the program does not open it.
    void emptyFileIsNotADatabase()
    {
        if (TestOnPostgres())
            return; // embedded database only
        TTestEnvironment env;
        QTemporaryDir dir;
        const TDbSettings settings = SettingsFor(dir.path());
        QFile f(settings.SqliteFile(dir.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(!DbBuilder::DatabaseExists(settings, dir.path()));
        QFile ini(QDir(dir.path()).filePath(QStringLiteral("gastrion.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[DATABASE]\nSERVER=\nDATABASE=gastrion.db\n");
        ini.close();
        {
            TDM dm(dir.path());
            try {
                dm.OpenConnection();
                QFAIL("an empty file was opened");
            } catch (const EDatabaseError &e) {
                QVERIFY2(e.Message().contains(QStringLiteral("ist leer"))
                             && e.Message().contains(f.fileName()),
                         qPrintable(e.Message()));
            }
        }
        QCOMPARE(QFileInfo(f.fileName()).size(), 0);
        DbBuilder::CreateDatabase(settings, dir.path(), BuiltInSchema());
        QCOMPARE(VersionOf(settings, dir.path()), qint64(ExpectedDbVersion));
    }

    // A database that exists without tables is filled; one with tables is refused and kept.
    // A server database with the program's tables and without the hotel's zone (a creation cut
    // off before the zone, or an older build's hotel) is refused with the way to record it.
    void existingDatabase()
    {
        TTestEnvironment env;
        QTemporaryDir dir;
        const TDbSettings settings = SettingsFor(dir.path());
        DbBuilder::CreateDatabase(settings, dir.path(), BuiltInSchema());
        const auto refusal = [&] {
            try {
                DbBuilder::CreateDatabase(settings, dir.path(), BuiltInSchema());
            } catch (const EDatabaseExists &e) {
                return e.Message();
            }
            return QStringLiteral("not refused");
        };
        const QString exists
            = QStringLiteral("Die Datenbank \"%1\" existiert bereits und wird nicht verändert.")
                  .arg(TestOnPostgres() ? settings.DATABASE
                                        : settings.SqliteFile(dir.path()));
        if (!TestOnPostgres()) {
            QCOMPARE(refusal(), exists);
        } else {
            QCOMPARE(refusal(), exists
                         + QStringLiteral(" Es ist keine Zeitzone des Hotels festgelegt; legen "
                                          "Sie sie fest mit \"gastrion-admin zeitzone NAME\"."));
            {
                const QSqlDatabase db = OpenDatabase(settings, QString(), QStringLiteral("zone"));
                HotelZone::Record(db, QStringLiteral("Europe/Berlin"));
            }
            CloseDatabase(QStringLiteral("zone"));
            QCOMPARE(refusal(), exists);
        }
        QCOMPARE(VersionOf(settings, dir.path()), qint64(ExpectedDbVersion));
        if (TestOnPostgres())
            DropPg(settings);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChild))
        return RunChild();
    TestDbCreateCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return ExecWithTimes(&test, argc, argv);
}

#include "tst_dbcreatecrash.moc"
