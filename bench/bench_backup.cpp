// Backup and restore of a hotel with 25,000 and 100,000 reservations, against the databases'
// tools run directly on the same database: sqlite3 ".backup" and ".restore", pg_dump, and
// pg_restore into a new database. Goals: within 1.2 times the tools, and linear in the size
// (the time per reservation of 100,000 within 1.2 times that of 25,000). Each restore is timed
// until what it restored is written to the database's files, the tools' included.
// Run by hand: bench_backup [rounds] [reservations]; set GASTRION_TEST_PG=host:port to include
// PostgreSQL.

#include "benchhistory.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "masterdata/dbbackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <functional>
#include "benchtools.h"

namespace {

QTextStream out(stdout);

// The best of the rounds, each side in turn, so that a busy moment of the machine does not
// fall on one side only.
struct TPair
{
    double Ours = 1e300;
    double Tool = 1e300;
};

TPair Compare(int rounds, const std::function<void()> &ours, const std::function<void()> &tool)
{
    TPair p;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            p.Ours = std::min(p.Ours, Millis(ours));
            p.Tool = std::min(p.Tool, Millis(tool));
        } else {
            p.Tool = std::min(p.Tool, Millis(tool));
            p.Ours = std::min(p.Ours, Millis(ours));
        }
    }
    return p;
}

void Report(const QString &what, const QString &tool, const TPair &p)
{
    out << QStringLiteral("  %1 ours %2 ms, %3 %4 ms, ratio %5 (goal 1.2)\n")
               .arg(what, -22)
               .arg(p.Ours, 8, 'f', 1)
               .arg(tool)
               .arg(p.Tool, 8, 'f', 1)
               .arg(p.Ours / p.Tool, 0, 'f', 2);
    out.flush();
}

void Tool(const QString &program, const QStringList &args, const TDbSettings &settings)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), settings.PASSWORD);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitCode() != 0)
        throw std::runtime_error(
            (program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()))
                .toStdString());
}

QStringList PgArgs(const TDbSettings &s)
{
    const TServerAddress address = ServerAddress(s);
    QStringList args {QStringLiteral("--host"), address.host};
    if (address.portGiven)
        args << QStringLiteral("--port") << address.port;
    if (!s.USERNAME.isEmpty())
        args << QStringLiteral("--username") << s.USERNAME;
    return args << QStringLiteral("--no-password");
}

void Maintenance(const TDbSettings &settings, const QString &sql)
{
    TDbSettings s = settings;
    s.DATABASE = QStringLiteral("postgres");
    {
        const QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("bench-maintenance"));
        SqlRun(db, sql);
    }
    CloseDatabase(QStringLiteral("bench-maintenance"));
}

// The figures of one size; per reservation for the comparison of sizes.
struct TFigures
{
    TPair Backup;
    TPair Restore;
};

TFigures RunOn(int rounds, int stored)
{
    TTestDataModule m(QString(),
                      {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')"),
                       QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel')")});
    const TDbSettings settings = m.Db->Settings();
    const bool pg = TestOnPostgres();
    QElapsedTimer fixture;
    fixture.start();
    {
        const TUnboundedWaits unbounded(m.Conn());
        BenchHistory::StoreHistory(m.Conn(), 200, stored);
        BenchHistory::AddBookingRows(m.Conn());
    }
    const QString dir = m.Env.Home() + QStringLiteral("/Backup");
    QDir().mkpath(dir);
    const QString ext = pg ? QStringLiteral(".backup") : QStringLiteral(".db");
    const QString ours = dir + QStringLiteral("/ours") + ext;
    const QString tool = dir + QStringLiteral("/tool") + ext;
    out << QStringLiteral("%1 reservations (fixture %2 s)\n")
               .arg(stored)
               .arg(fixture.elapsed() / 1000.0, 0, 'f', 1);

    TFigures f;
    QString error;
    if (!pg) {
        const QString dbFile = settings.SqliteFile(m.Db->DataDir());
        f.Backup = Compare(
            rounds,
            [&] {
                if (!DbBackup::Backup(m.Conn(), settings, ours, error))
                    throw std::runtime_error(error.toStdString());
            },
            [&] {
                QFile::remove(tool);
                Tool(QStringLiteral("sqlite3"), {dbFile, QStringLiteral(".backup '%1'").arg(tool)},
                     settings);
            });
        Report(QStringLiteral("backup"), QStringLiteral("sqlite3 .backup"), f.Backup);
        // Run alone on the file, sqlite3 moves what it restored from the write-ahead log into
        // the database as it closes; beside the program's open connection it leaves that to
        // the next writer, which is the restore measured next. Its side pays for it here.
        const auto toolRestore = [&] {
            Tool(QStringLiteral("sqlite3"), {dbFile, QStringLiteral(".restore '%1'").arg(tool)},
                 settings);
            SqlRun(m.Conn(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        };
        const auto restore = [&] {
            if (!DbBackup::RestoreEmbedded(m.Conn(), ours, error))
                throw std::runtime_error(error.toStdString());
        };
        // The restore as the administrator runs it: the file checked, then copied in.
        f.Restore = Compare(
            rounds,
            [&] {
                if (const QString problem = DbBackup::CheckRestoreFile(ours); !problem.isEmpty())
                    throw std::runtime_error(problem.toStdString());
                restore();
            },
            toolRestore);
        Report(QStringLiteral("check and restore"), QStringLiteral("sqlite3 .restore"), f.Restore);
        const TPair copyOnly = Compare(rounds, restore, toolRestore);
        Report(QStringLiteral("restore without check"), QStringLiteral("sqlite3 .restore"),
               copyOnly);
        return f;
    }

    f.Backup = Compare(
        rounds,
        [&] {
            if (!DbBackup::Backup(m.Conn(), settings, ours, error))
                throw std::runtime_error(error.toStdString());
        },
        [&] {
            Tool(QStringLiteral("pg_dump"),
                 PgArgs(settings) << QStringLiteral("--format=custom") << QStringLiteral("--file")
                                  << tool << QStringLiteral("--dbname") << settings.DATABASE,
                 settings);
        });
    Report(QStringLiteral("backup"), QStringLiteral("pg_dump"), f.Backup);
    // The tool: pg_restore into a new database, as a careful administrator would by hand, and
    // that database dropped again.
    const QString scratch
        = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    f.Restore = Compare(
        rounds,
        [&] {
            m.Db->CloseKeptConnection(); // a restore wants the database to itself
            if (const QString problem = DbBackup::CheckPgArchive(settings, ours);
                !problem.isEmpty())
                throw std::runtime_error(problem.toStdString());
            if (!DbBackup::RestorePostgres(m.Conn(), settings, ours, error))
                throw std::runtime_error(error.toStdString());
        },
        [&] {
            Maintenance(settings,
                        QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING "
                                       "'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'")
                            .arg(scratch));
            Tool(QStringLiteral("pg_restore"),
                 PgArgs(settings) << QStringLiteral("--exit-on-error")
                                  << QStringLiteral("--single-transaction")
                                  << QStringLiteral("--dbname") << scratch << tool,
                 settings);
            // Dropping a database makes the server write out every changed page first: the
            // restore's drop of the replaced database writes the restored one. Here the drop
            // would throw the restored pages away unwritten, so they are written before, as a
            // restore that is kept needs them.
            Maintenance(settings, QStringLiteral("CHECKPOINT"));
            Maintenance(settings, QStringLiteral("DROP DATABASE %1").arg(scratch));
        });
    Report(QStringLiteral("check and restore"), QStringLiteral("pg_restore"), f.Restore);
    return f;
}

void RunAll(const QString &label, int rounds, int stored)
{
    out << label << QStringLiteral("\n");
    const int small = std::max(1, stored / 4);
    const TFigures a = RunOn(rounds, small);
    const TFigures b = RunOn(rounds, stored);
    auto perRes = [&](double big, double little) { return (big / stored) / (little / small); };
    out << QStringLiteral("  time per reservation %1/%2: backup %3, restore %4 (goal: at most "
                          "1.2)\n")
               .arg(stored)
               .arg(small)
               .arg(perRes(b.Backup.Ours, a.Backup.Ours), 0, 'f', 2)
               .arg(perRes(b.Restore.Ours, a.Restore.Ours), 0, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1 : argc > 1 ? std::clamp(atoi(argv[1]), 1, 20) : 3;
    const int stored = smoke ? 100 : argc > 2 ? std::max(atoi(argv[2]), 100) : 100000;
    try {
        RunOnBothDatabases(out, [&](const QString &label) { RunAll(label, rounds, stored); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
