// Several workstations booking at once: N processes save bookings through the program's own
// save into one database for a fixed time. A hotel of 1,000 rooms in four categories; each
// booking of one of 1,000 customers takes 1 to 3 rooms of a category for 1 to 14 nights at a
// random date of one year, with its lodging posted. Prints per number of processes the saves
// per second and their ratio to one process, p50 and p99 of a save, the refusals with their
// reasons, how often a save lost a room it had handed out to another save, the share of
// session time spent waiting for locks (PostgreSQL, sampled from pg_stat_activity), the
// clients' and the server's CPU, and at the end the double-booked room-nights, which must be
// 0: otherwise it exits with 1.
//
// The numbers of processes alternate in rounds (1, 8, 16, then 16, 8, 1, ...), so that each
// ratio compares runs of one round, taken minutes apart at most; the summary gives each
// ratio's min/median/max over the rounds, and the CPU per save (clients and server together),
// which a shared machine disturbs less than the throughput. On PostgreSQL each round also runs
// a plain round-trip load of 8 and 16 clients beside the program's 8 and 16 processes
// (TPlainLoad): 16 processes must reach 0.9 of 8 and more than the plain load's 16/8.
//
// Run by hand, best through scripts/bench (it starts a PostgreSQL server of its own):
//   scripts/bench bench_workstations [options]
//   --seconds S          time per run (default 10)
//   --rounds R           rounds of all numbers of processes (default 3)
//   --processes 1,8,16   the numbers of processes (default 1,8,16 on PostgreSQL, 1,2,4 on SQLite)
//   --statements         PostgreSQL: after each run the statements of most server time (needs
//                        BENCH_PG_OPTIONS="-c shared_preload_libraries=pg_stat_statements")
//   --invoices           the processes save walk-in invoices (three positions and a payment,
//                        each with its booking) instead of bookings
//   --history N          stored reservations of past years before the runs (default 0)
//   --own-category       each process books one category of its own
//   --large              also: one process saves bookings of 200 reservations while the others
//                        save single rooms, against the same run without it
//   --db sqlite|pg       one database only
// Without GASTRION_TEST_PG only SQLite runs.

#include "billing/rechkontenspeichern.h"
#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkonto.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/testdb.h"
#include "common/walkin.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include "benchlodging.h"
#include "benchtools.h"

namespace {

QTextStream out(stdout);

constexpr int kRoomsPerCategory = 250;
const QStringList kCategories = {QStringLiteral("EZ"), QStringLiteral("DZ"), QStringLiteral("TZ"),
                                  QStringLiteral("SU")};
constexpr int kYearDays = 365;
constexpr int kLargeRooms = 200;
// The customers the bookings are made for: every save locks its customer's row against a
// deletion, and desks rarely book for the same guest at once.
constexpr int kFirstCustomer = 1001;
constexpr int kCustomers = 1000;
// The history's booking and reservation numbers; the runs' own numbers stay below.
constexpr int kHistoryNr = 20000000;

TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2027, 1, 1)).addDays(d);
}

double CpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ---- the worker process -------------------------------------------------------------------

struct TWorkerArgs
{
    QString DataDir;
    int Seconds = 20;
    quint32 Seed = 1;
    int Category = -1; // -1: a random one per booking
    int Rooms = 0; // 0: 1 to 3 per booking
    bool Invoices = false;
};

// A booking of one stay in a room of each category given, with its lodging posted as the
// reception's booking window posts it: a parent position with one child per night.
void FillBooking(TBuchung &b, int customer, const QStringList &categories, int start, int nights)
{
    b.InitBuchung();
    b.KndNr = customer;
    b.Konten = std::make_unique<TLeistKonten>();
    for (const QString &category : categories) {
        auto r = std::make_unique<TReserv>();
        r->ObjTyp = category;
        r->von = Day(start);
        r->bis = Day(start + nights);
        r->Details.First()->von = r->von;
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        AddLodging(b, res, 80);
    }
}

// A walk-in invoice as the cash desk writes it: three services on the account of a booking
// without number, all marked, and a payment of part of the sum; its save stores the booking
// too.
void FillInvoice(TBuchung &b, TRechnung &r, int n)
{
    b.InitBuchung();
    QList<QPair<QString, double>> services;
    for (int i = 0; i < 3; ++i)
        services.append({QStringLiteral("Getränk %1").arg(i + 1), 3.5 + i + n % 7});
    FillWalkIn(b, r, services);
    r.Data.Name1 = QStringLiteral("Muster");
    AddWalkInPayment(r, 5);
}

// The reason of a refusal without its numbers and dates, so that equal reasons count together.
QString ReasonOf(const QString &text)
{
    QString reason = text;
    reason.replace(QRegularExpression(QStringLiteral("[0-9.]+")), QStringLiteral("#"));
    return reason.simplified().left(120);
}

// Saves bookings until its time is up. Tells the parent "ready" once connected and begins at
// its "go"; writes one line per save ("T ms rooms" or "R reason"), then "L rooms-lost" and
// "C cpu-seconds", and ends at the parent's "quit", so that the parent can read the server's
// CPU of its connections before they close.
int RunWorker(const TWorkerArgs &a)
{
    TTestEnvironment env;
    TDM dm(a.DataDir);
    dm.OnMissingCompanyRow = [] { return true; };
    if (!dm.DMCreate())
        throw std::runtime_error("cannot open the database");
    DM = &dm;
    TDMCommon common;
    DMCommon = &common;
    MandantVorgaben->UEBERBUCHEN = false;
    QTextStream io(stdout);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw std::runtime_error("no stdin");
    // Connected and the statements' first use behind: the run measures saves, not start-ups.
    if (a.Invoices) {
        TBuchung b;
        TRechnung r;
        FillInvoice(b, r, 0);
        if (!SpeichereRechnung(r, b, true))
            throw std::runtime_error("cannot save the warm-up invoice");
    } else {
        TBuchung warm;
        FillBooking(warm, kFirstCustomer, {kCategories[std::max(a.Category, 0)]}, 0, 1);
        if (!warm.SaveBuchung() || !warm.DeleteBuchung(warm.Nr))
            throw std::runtime_error("cannot delete the warm-up booking");
    }
    env.Msgs().Clear();
    io << "ready\n";
    io.flush();
    in.readLine();
    QRandomGenerator rnd(a.Seed);
    const double cpuBefore = CpuSeconds();
    const qint64 lostBefore = TBuchungSpeicher::RoomLocksLost();
    QElapsedTimer run;
    run.start();
    QStringList lines;
    while (run.elapsed() < qint64(a.Seconds) * 1000) {
        if (a.Invoices) {
            TBuchung b;
            TRechnung r;
            FillInvoice(b, r, int(lines.size()));
            QElapsedTimer t;
            t.start();
            const bool saved = SpeichereRechnung(r, b, true);
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (saved)
                lines << QStringLiteral("T %1 1").arg(ms, 0, 'f', 3);
            else
                lines << QStringLiteral("R ") + ReasonOf(env.Msgs().Texts().value(0));
            env.Msgs().Clear();
            continue;
        }
        const QString category
            = kCategories[a.Category >= 0 ? a.Category : int(rnd.bounded(kCategories.size()))];
        const int rooms = a.Rooms > 0 ? a.Rooms : 1 + int(rnd.bounded(3));
        const int nights = 1 + int(rnd.bounded(14));
        const int start = int(rnd.bounded(kYearDays - nights));
        // A group's rooms are spread over the categories, as a hotel books a large group.
        QStringList categories;
        for (int i = 0; i < rooms; ++i)
            categories << (rooms == kLargeRooms ? kCategories[i % kCategories.size()] : category);
        TBuchung b;
        FillBooking(b, kFirstCustomer + int(rnd.bounded(kCustomers)), categories, start, nights);
        QElapsedTimer t;
        t.start();
        const bool saved = b.SaveBuchung();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (saved) {
            lines << QStringLiteral("T %1 %2").arg(ms, 0, 'f', 3).arg(rooms);
        } else {
            const QStringList texts = env.Msgs().Texts();
            lines << QStringLiteral("R ")
                    + (texts.isEmpty() ? QStringLiteral("(ohne Meldung)") : ReasonOf(texts.last()));
        }
        env.Msgs().Clear();
    }
    for (const QString &l : lines)
        io << l << '\n';
    io << "L " << (TBuchungSpeicher::RoomLocksLost() - lostBefore) << '\n';
    io << "C " << QString::number(CpuSeconds() - cpuBefore, 'f', 3) << '\n';
    io << "done\n";
    io.flush();
    in.readLine();
    DMCommon = nullptr;
    DM = nullptr;
    return 0;
}

// ---- the parent -------------------------------------------------------------------------

struct TOptions
{
    int Seconds = 10;
    int Rounds = 3;
    bool Invoices = false;
    bool Statements = false;
    QList<int> Processes;
    int History = 0;
    bool OwnCategory = false;
    bool Large = false;
    bool SingleRooms = false; // every process books one room a booking
    QString Db;
};

double Percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype i = std::min(v.size() - 1, qsizetype(p * double(v.size())));
    return v[i];
}

double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

// The CPU seconds a process has used, from /proc; -1 when it is not readable.
double ProcessCpu(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 (utime, stime) follow the name; here counted from field 3.
    static const double tick = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
}

qint64 ParentPid(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    return s.mid(s.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// The CPU seconds of every process of the server (the children of its postmaster), by pid.
QHash<qint64, double> ServerCpu(qint64 postmaster)
{
    QHash<qint64, double> cpu;
    if (postmaster <= 0)
        return cpu;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &p : pids) {
        bool ok = false;
        const qint64 pid = p.toLongLong(&ok);
        if (ok && ParentPid(pid) == postmaster)
            cpu.insert(pid, ProcessCpu(pid));
    }
    return cpu;
}

struct TRunResult
{
    int Processes = 0;
    double Seconds = 0;
    int Saves = 0;
    double PerSecond = 0;
    double P50 = 0, P99 = 0;
    QList<double> SingleRoomTimes; // saves of the processes that book single rooms
    std::map<QString, int> Refusals;
    qint64 Lost = 0;
    double LockShare = -1;
    std::map<QString, qint64> WaitEvents; // the sessions' wait events over the samples
    double ClientCpu = 0;
    double ServerCpu = -1;
    double LoadBefore = 0;
};

class TBench
{
public:
    TBench(const TOptions &o, TTestDataModule &m) : m_o(o), m_m(m) { }

    TRunResult Run(int processes, bool withLarge)
    {
        Clear();
        const bool pg = DbKindOf(m_m.Conn()) == TDbKind::Postgres;
        TRunResult r;
        r.Processes = processes;
        r.LoadBefore = LoadAverage();
        QList<QProcess *> workers;
        const int all = processes + (withLarge ? 1 : 0);
        for (int i = 0; i < all; ++i) {
            auto *p = new QProcess;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("GASTRION_BENCH_WORKER"), m_m.Db->DataDir());
            env.insert(QStringLiteral("GASTRION_BENCH_SECONDS"), QString::number(m_o.Seconds));
            env.insert(QStringLiteral("GASTRION_BENCH_SEED"), QString::number(1000 * all + i + 1));
            const bool large = withLarge && i == processes;
            if (m_o.OwnCategory)
                env.insert(QStringLiteral("GASTRION_BENCH_CATEGORY"),
                           QString::number(i % kCategories.size()));
            if (m_o.Invoices)
                env.insert(QStringLiteral("GASTRION_BENCH_INVOICES"), QStringLiteral("1"));
            env.insert(QStringLiteral("GASTRION_BENCH_ROOMS"),
                       QString::number(large ? kLargeRooms : m_o.SingleRooms ? 1 : 0));
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), {});
            workers << p;
        }
        for (QProcess *p : workers)
            WaitForLine(p, "ready");
        const qint64 postmaster = pg ? Postmaster() : -1;
        // The statements of the run alone, not those of the workers' start.
        if (pg && m_o.Statements)
            SqlRun(m_m.Conn(), QStringLiteral("select pg_stat_statements_reset()"));
        const QHash<qint64, double> serverBefore = ServerCpu(postmaster);
        QElapsedTimer wall;
        wall.start();
        for (QProcess *p : workers)
            p->write("go\n");
        // Samples of the workers' sessions until they are done.
        qint64 samples = 0, waiting = 0;
        QSqlQuery sample(m_m.Conn());
        const QString sampleSql = QStringLiteral(
            "select count(*), count(*) filter (where wait_event_type = 'Lock') from "
            "pg_stat_activity where datname = current_database() and pid <> pg_backend_pid() "
            "and backend_type = 'client backend'");
        // What the sessions wait for, by wait event: locks of rows, the server's own locks,
        // the client (a round trip), the disk.
        QSqlQuery events(m_m.Conn());
        const QString eventsSql = QStringLiteral(
            "select coalesce(wait_event_type || ':' || wait_event, 'CPU'), count(*) from "
            "pg_stat_activity where datname = current_database() and pid <> pg_backend_pid() "
            "and backend_type = 'client backend' and state <> 'idle' group by 1");
        while (!AllDone(workers)) {
            if (pg && wall.elapsed() < qint64(m_o.Seconds) * 1000) {
                Check(sample.exec(sampleSql), sample);
                if (sample.next()) {
                    samples += sample.value(0).toLongLong();
                    waiting += sample.value(1).toLongLong();
                }
                sample.finish();
                Check(events.exec(eventsSql), events);
                while (events.next())
                    r.WaitEvents[events.value(0).toString()] += events.value(1).toLongLong();
                events.finish();
            }
            QThread::msleep(20);
        }
        r.Seconds = double(wall.elapsed()) / 1000.0;
        const QHash<qint64, double> serverAfter = ServerCpu(postmaster);
        for (QProcess *p : workers)
            p->write("quit\n");
        QList<double> times;
        for (int i = 0; i < all; ++i) {
            QProcess *p = workers[i];
            p->waitForFinished(60000);
            const bool large = withLarge && i == processes;
            m_output[p] += p->readAll();
            for (const QByteArray &line : m_output.value(p).split('\n')) {
                if (line.startsWith("T ")) {
                    const double ms = line.split(' ').value(1).toDouble();
                    times << ms;
                    if (!large)
                        r.SingleRoomTimes << ms;
                } else if (line.startsWith("R ")) {
                    ++r.Refusals[QString::fromUtf8(line.mid(2))];
                } else if (line.startsWith("L ")) {
                    r.Lost += line.mid(2).toLongLong();
                } else if (line.startsWith("C ")) {
                    r.ClientCpu += line.mid(2).toDouble();
                }
            }
            delete p;
        }
        m_output.clear();
        r.Saves = int(times.size());
        r.PerSecond = double(r.Saves) / double(m_o.Seconds);
        r.P50 = Percentile(times, 0.50);
        r.P99 = Percentile(times, 0.99);
        r.LockShare = samples > 0 ? double(waiting) / double(samples) : (pg ? 0 : -1);
        if (postmaster > 0) {
            double cpu = 0;
            for (auto it = serverAfter.cbegin(); it != serverAfter.cend(); ++it)
                cpu += it.value() - serverBefore.value(it.key(), 0);
            r.ServerCpu = cpu;
        }
        return r;
    }

    // Room-nights that two live reservations hold at once.
    int DoubleBookedNights()
    {
        QSqlQuery q(m_m.Conn());
        q.setForwardOnly(true);
        Check(q.prepare(QStringLiteral("select RES_OBJ, RES_VON, RES_BIS from RES where RES_OBJ "
                                       "<> 0 and RES_DATASTORNO <> 1 and RES_BIS > :VON")),
              q);
        q.bindValue(QStringLiteral(":VON"), Day(0).toSqlText());
        Check(q.exec(), q);
        QHash<qint64, int> nights;
        int doubled = 0;
        while (q.next()) {
            const qint64 room = q.value(0).toLongLong();
            const QDate von = VariantToDateTime(q.value(1)).date();
            const QDate bis = VariantToDateTime(q.value(2)).date();
            for (QDate d = von; d < bis; d = d.addDays(1))
                if (++nights[room * 100000 + d.toJulianDay() % 100000] == 2)
                    ++doubled;
        }
        return doubled;
    }

    // Every booking the runs stored goes; the history stays.
    void Clear()
    {
        const QSqlDatabase db = m_m.Conn();
        for (const QString &sql :
             {QStringLiteral("delete from LEISTKONTO"), QStringLiteral("delete from BUCHGAST"),
              QStringLiteral("delete from RESDET"), QStringLiteral("delete from RECHDET"),
              QStringLiteral("delete from ZAHLUNG"), QStringLiteral("delete from RECHNUNG"),
              QStringLiteral("delete from RES where RES_BUCHNR < %1").arg(kHistoryNr),
              QStringLiteral("delete from BUCH")})
            SqlRun(db, sql);
        if (DbKindOf(db) == TDbKind::Postgres)
            SqlRun(db, QStringLiteral("vacuum analyze"));
    }

    QString Setting(const QString &sql)
    {
        QSqlQuery q(m_m.Conn());
        return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("?");
    }

private:
    static bool Done(QProcess *p) { return p->property("done").toBool(); }

    bool AllDone(const QList<QProcess *> &workers)
    {
        bool all = true;
        for (QProcess *p : workers) {
            if (Done(p))
                continue;
            p->waitForReadyRead(0);
            m_output[p] += p->readAll();
            if (m_output[p].endsWith("done\n"))
                p->setProperty("done", true);
            else if (p->state() != QProcess::Running)
                throw std::runtime_error("a worker ended before its time was up");
            all = all && Done(p);
        }
        return all;
    }

    qint64 Postmaster()
    {
        QSqlQuery q(m_m.Conn());
        if (!q.exec(QStringLiteral("select pg_backend_pid()")) || !q.next())
            return -1;
        return ParentPid(q.value(0).toLongLong());
    }

    void WaitForLine(QProcess *p, const QByteArray &word)
    {
        for (;;) {
            if (!p->waitForReadyRead(120000) && p->state() != QProcess::Running)
                throw std::runtime_error("a worker ended before it was ready");
            while (p->canReadLine()) {
                const QByteArray line = p->readLine().trimmed();
                if (line == word)
                    return;
            }
        }
    }

private:
    const TOptions &m_o;
    TTestDataModule &m_m;
    QHash<QProcess *, QByteArray> m_output;
};

// The plain round-trip load beside the program's: pgbench's select-only transactions with
// prepared statements on a scale of 50, in a scratch database of the same server, one client
// thread per client. Once processes outnumber the cores a switch costs more than the work,
// so its ratio of 16 clients to 8 shows what the machine gives more clients at all.
class TPlainLoad
{
public:
    static constexpr int kScale = 50;

    explicit TPlainLoad(const QSqlDatabase &db) : m_db(db)
    {
        const QString server = qEnvironmentVariable("GASTRION_TEST_PG");
        m_host = server.section(u':', 0, 0);
        m_port = server.section(u':', 1, 1);
        m_user = qEnvironmentVariable("GASTRION_TEST_PG_USER", QStringLiteral("postgres"));
        m_program = QStandardPaths::findExecutable(QStringLiteral("pgbench"));
        if (m_program.isEmpty())
            m_program = QStandardPaths::findExecutable(
                QStringLiteral("pgbench"), {QStringLiteral("/usr/lib/postgresql/15/bin")});
        if (m_program.isEmpty()) {
            m_why = QStringLiteral("no pgbench found");
            return;
        }
        m_name = QStringLiteral("bench_plainload_%1").arg(QCoreApplication::applicationPid());
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("create database %1").arg(QuoteServerName(m_name)))) {
            m_why = q.lastError().text();
            return;
        }
        m_created = true;
        // The tables filled on the server; bounded, as every run of it is.
        QString output;
        if (!Run({QStringLiteral("-i"), QStringLiteral("-q"), QStringLiteral("-I"),
                  QStringLiteral("dtGvp"), QStringLiteral("-s"), QString::number(kScale)},
                 600, output))
            m_why = QStringLiteral("pgbench -i failed: ") + output.simplified().right(200);
    }
    ~TPlainLoad()
    {
        if (m_created) {
            QSqlQuery q(m_db);
            q.exec(QStringLiteral("drop database if exists %1 with (force)")
                       .arg(QuoteServerName(m_name)));
        }
    }
    // Empty when the load can run, else why not.
    QString Why() const { return m_why; }

    // Transactions per second of clients clients over seconds seconds; 0 when it failed.
    double Tps(int clients, int seconds)
    {
        if (!m_why.isEmpty())
            return 0;
        const QString n = QString::number(clients);
        QString output;
        if (!Run({QStringLiteral("-n"), QStringLiteral("-S"), QStringLiteral("-M"),
                  QStringLiteral("prepared"), QStringLiteral("-c"), n, QStringLiteral("-j"), n,
                  QStringLiteral("-T"), QString::number(seconds)},
                 seconds + 60, output))
            return 0;
        static const QRegularExpression tps(QStringLiteral("tps = ([0-9.]+) \\(without"));
        return tps.match(output).captured(1).toDouble();
    }

private:
    bool Run(QStringList args, int limitSeconds, QString &output)
    {
        args << QStringLiteral("-h") << m_host << QStringLiteral("-p") << m_port
             << QStringLiteral("-U") << m_user << m_name;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (qEnvironmentVariableIsSet("GASTRION_TEST_PG_PASSWORD"))
            env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("GASTRION_TEST_PG_PASSWORD"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(m_program, args);
        if (!p.waitForFinished(limitSeconds * 1000)) {
            p.kill();
            p.waitForFinished(5000);
            output = QStringLiteral("no end within %1 s").arg(limitSeconds);
            return false;
        }
        output = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QSqlDatabase m_db;
    QString m_host, m_port, m_user, m_program, m_name, m_why;
    bool m_created = false;
};

// The hotel: four categories of 250 rooms, the walk-in customer and 1,000 others, and the
// history of past years: each room booked stay after stay (1 to 7 nights) up to the year of
// the runs, every tenth row a cancelled one.
void BuildHotel(const QSqlDatabase &db, int history)
{
    QSqlQuery q(db);
    Check(q.exec(QStringLiteral("BEGIN")), q);
    Check(q.prepare(QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values (:K, :B)")),
          q);
    for (const QString &c : kCategories) {
        q.bindValue(QStringLiteral(":K"), c);
        q.bindValue(QStringLiteral(":B"), c);
        Check(q.exec(), q);
    }
    Check(q.prepare(QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (:N, :I, :T)")),
          q);
    const int rooms = kRoomsPerCategory * int(kCategories.size());
    for (int i = 0; i < rooms; ++i) {
        q.bindValue(QStringLiteral(":N"), 101 + i);
        q.bindValue(QStringLiteral(":I"), 101 + i);
        q.bindValue(QStringLiteral(":T"), kCategories[i / kRoomsPerCategory]);
        Check(q.exec(), q);
    }
    Check(q.prepare(QStringLiteral("insert into KND (KND_NR, KND_TYP, KND_NAME1) values (:N, 0, :NAME)")),
          q);
    for (int i = 0; i < kCustomers; ++i) {
        q.bindValue(QStringLiteral(":N"), kFirstCustomer + i);
        q.bindValue(QStringLiteral(":NAME"), QStringLiteral("Gast %1").arg(i + 1));
        Check(q.exec(), q);
    }
    // Customer 1, the walk-in, comes with every database.
    Check(q.exec(QStringLiteral("update KND set KND_TYP = 0, KND_NAME1 = 'Muster', KND_NAME2 = "
                                "'Max' where KND_NR = 1")),
          q);
    Check(q.prepare(QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                   "RES_OBJTYP, RES_OBJ, RES_DATASTORNO) values (:N, :BN, :V, "
                                   ":B, :T, :O, :S)")),
          q);
    // Backwards from the runs' year: every room's stays end before its first day.
    QList<int> first(rooms, 0);
    for (int i = 0; i < history; ++i) {
        const bool cancelled = i % 10 == 9;
        const int room = (i * 7) % rooms;
        const int nights = 1 + (i * 7919) % 7;
        const int bis = first[room];
        if (!cancelled)
            first[room] = bis - nights;
        q.bindValue(QStringLiteral(":N"), kHistoryNr + i);
        q.bindValue(QStringLiteral(":BN"), kHistoryNr + i);
        q.bindValue(QStringLiteral(":V"), Day(bis - nights).toSqlText());
        q.bindValue(QStringLiteral(":B"), Day(bis).toSqlText());
        q.bindValue(QStringLiteral(":T"), kCategories[room / kRoomsPerCategory]);
        q.bindValue(QStringLiteral(":O"), 101 + room);
        q.bindValue(QStringLiteral(":S"), cancelled ? 1 : 0);
        Check(q.exec(), q);
    }
    // The tax rate of the invoices' services.
    Check(q.exec(QStringLiteral("insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, "
                                "MWST_IMHUNDERT, MWST_TEXT) values (1, '2000-01-01 00:00:00.000', "
                                "19, 1, '19 %')")),
          q);
    Check(q.exec(QStringLiteral("COMMIT")), q);
    Check(q.exec(QStringLiteral("ANALYZE")), q);
}

QString Ms(double v)
{
    return QString::number(v, 'f', 1);
}

// Clients' and server's CPU milliseconds per save.
double CpuPerSave(const TRunResult &r)
{
    return r.Saves > 0 ? 1000.0 * (r.ClientCpu + std::max(r.ServerCpu, 0.0)) / r.Saves : 0;
}

struct TSpread
{
    double Min = 0, Median = 0, Max = 0;
};

TSpread SpreadOf(QList<double> v)
{
    if (v.isEmpty())
        return {};
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, v.back()};
}

QString SpreadText(const QList<double> &v, int decimals)
{
    const TSpread s = SpreadOf(v);
    return QStringLiteral("%1 / %2 / %3")
        .arg(s.Min, 0, 'f', decimals)
        .arg(s.Median, 0, 'f', decimals)
        .arg(s.Max, 0, 'f', decimals);
}

void PrintRun(const TRunResult &r, const TRunResult *one)
{
    out << QStringLiteral("  %1 %2 saves/s  ratio %3  p50 %4 ms  p99 %5 ms  lost rooms %6  "
                          "lock wait %7  load before %8  CPU clients %9 s")
               .arg(r.Processes, 2)
               .arg(r.PerSecond, 7, 'f', 1)
               .arg(one && one->PerSecond > 0 ? r.PerSecond / one->PerSecond : 1.0, 4, 'f', 2)
               .arg(Ms(r.P50), Ms(r.P99))
               .arg(r.Lost)
               .arg(r.LockShare < 0 ? QStringLiteral("-")
                                    : QStringLiteral("%1 %").arg(100 * r.LockShare, 0, 'f', 1))
               .arg(r.LoadBefore, 0, 'f', 2)
               .arg(r.ClientCpu, 0, 'f', 1);
    if (r.ServerCpu >= 0)
        out << QStringLiteral(", server %1 s").arg(r.ServerCpu, 0, 'f', 1);
    out << QStringLiteral(" (of %1 s), CPU per save %2 ms\n")
               .arg(r.Seconds, 0, 'f', 1)
               .arg(Ms(CpuPerSave(r)));
    for (const auto &[reason, count] : r.Refusals)
        out << QStringLiteral("     refused %1x: %2\n").arg(count).arg(reason);
    if (!r.WaitEvents.empty()) {
        // The busy sessions' five most frequent states.
        std::vector<std::pair<qint64, QString>> events;
        qint64 all = 0;
        for (const auto &[event, count] : r.WaitEvents) {
            events.emplace_back(count, event);
            all += count;
        }
        std::sort(events.rbegin(), events.rend());
        QStringList top;
        for (size_t i = 0; i < std::min<size_t>(5, events.size()); ++i)
            top << QStringLiteral("%1 %2 %").arg(events[i].second).arg(
                100.0 * double(events[i].first) / double(all), 0, 'f', 0);
        out << QStringLiteral("     busy sessions: %1\n").arg(top.join(QStringLiteral(", ")));
    }
    out.flush();
}

// The statements of most server time since the last reset, with their calls and mean time.
void PrintStatements(const QSqlDatabase &db, int saves)
{
    QSqlQuery q(db);
    Check(q.exec(QStringLiteral(
              "select sum(calls), sum(total_exec_time), sum(total_plan_time) from "
              "pg_stat_statements where dbid = (select oid from pg_database where datname = "
              "current_database())")),
          q);
    // Planning is counted only with pg_stat_statements.track_planning on.
    if (q.next() && saves > 0)
        out << QStringLiteral("     statements per save %1, their time per save %2 ms, planning %3 ms\n")
                   .arg(q.value(0).toDouble() / saves, 0, 'f', 1)
                   .arg(q.value(1).toDouble() / saves, 0, 'f', 2)
                   .arg(q.value(2).toDouble() / saves, 0, 'f', 2);
    Check(q.exec(QStringLiteral(
              "select total_exec_time, calls, mean_exec_time, plans, total_plan_time, query from "
              "pg_stat_statements where dbid = (select oid from pg_database where datname = "
              "current_database()) order by total_exec_time + total_plan_time desc limit 8")),
          q);
    while (q.next())
        out << QStringLiteral("     %1 ms in %2 calls (%3 ms), %4 plans (%5 ms): %6\n")
                   .arg(q.value(0).toDouble(), 0, 'f', 0)
                   .arg(q.value(1).toLongLong())
                   .arg(q.value(2).toDouble(), 0, 'f', 3)
                   .arg(q.value(3).toLongLong())
                   .arg(q.value(4).toDouble(), 0, 'f', 0)
                   .arg(q.value(5).toString().simplified().left(140));
}

QString Verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

// The runs on one database; false when a room-night was booked twice.
bool RunOn(const QString &label, const TOptions &o)
{
    TTestDataModule m;
    const bool pg = DbKindOf(m.Conn()) == TDbKind::Postgres;
    BuildHotel(m.Conn(), o.History);
    TBench bench(o, m);
    if (pg && o.Statements)
        SqlRun(m.Conn(), QStringLiteral("create extension if not exists pg_stat_statements"));
    out << label << QStringLiteral(": %1 rooms in %2 categories, %3 stored reservations, %4 s per run%5\n")
                        .arg(kRoomsPerCategory * kCategories.size())
                        .arg(kCategories.size())
                        .arg(o.History)
                        .arg(o.Seconds)
                        .arg(o.OwnCategory ? QStringLiteral(", one category per process") : QString());
    if (pg)
        out << QStringLiteral("  server: fsync %1, synchronous_commit %2\n")
                   .arg(bench.Setting(QStringLiteral("show fsync")),
                        bench.Setting(QStringLiteral("show synchronous_commit")));
    else
        out << QStringLiteral("  journal_mode %1, synchronous %2\n")
                   .arg(bench.Setting(QStringLiteral("pragma journal_mode")),
                        bench.Setting(QStringLiteral("pragma synchronous")));
    out << QStringLiteral("  processes, saves/s, ratio to one process, p50 and p99 per save\n");
    out.flush();
    QList<int> counts = o.Processes;
    if (counts.isEmpty())
        counts = pg ? QList<int> {1, 8, 16} : QList<int> {1, 2, 4};
    bool sound = true;
    // On the server, beside 8 and 16 bookers, the plain load of as many clients, in the same
    // rounds.
    std::unique_ptr<TPlainLoad> plainLoad;
    std::map<int, QList<double>> plainTps;
    if (pg && !o.Invoices && counts.contains(8) && counts.contains(16)) {
        plainLoad = std::make_unique<TPlainLoad>(m.Conn());
        if (!plainLoad->Why().isEmpty()) {
            out << QStringLiteral("  plain load skipped: %1\n").arg(plainLoad->Why());
            plainLoad.reset();
        }
    }
    // Per number of processes its runs, one a round.
    std::map<int, QList<TRunResult>> runs;
    for (int round = 0; round < o.Rounds; ++round) {
        out << QStringLiteral("  round %1\n").arg(round + 1);
        QList<int> order = counts;
        if (round % 2)
            std::reverse(order.begin(), order.end());
        std::map<int, TRunResult> thisRound;
        for (int n : order) {
            const TRunResult r = bench.Run(n, false);
            thisRound[n] = r;
            runs[n] << r;
            const auto one = thisRound.find(1);
            PrintRun(r, one != thisRound.end() ? &one->second : nullptr);
            if (pg && o.Statements)
                PrintStatements(m.Conn(), r.Saves);
            const int doubled = bench.DoubleBookedNights();
            if (doubled != 0) {
                out << QStringLiteral("  DOUBLE-BOOKED room-nights: %1\n").arg(doubled);
                sound = false;
            }
            if (plainLoad && (n == 8 || n == 16)) {
                const double tps = plainLoad->Tps(n, o.Seconds);
                plainTps[n] << tps;
                out << QStringLiteral("  %1 clients of the plain load (pgbench -S): %2 "
                                      "transactions/s\n")
                           .arg(n, 2)
                           .arg(tps, 0, 'f', 0);
                out.flush();
            }
        }
    }
    // The ratios of the runs of one round: to one process, and to the number before.
    auto ratios = [&](int n, int base) {
        QList<double> v;
        const QList<TRunResult> &a = runs[n];
        const QList<TRunResult> &b = runs[base];
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            if (b[i].PerSecond > 0)
                v << a[i].PerSecond / b[i].PerSecond;
        return v;
    };
    out << QStringLiteral("  summary over %1 rounds (min / median / max)\n").arg(o.Rounds);
    for (qsizetype i = 0; i < counts.size(); ++i) {
        const int n = counts[i];
        QList<double> perSecond, cpu, p99;
        for (const TRunResult &r : runs[n]) {
            perSecond << r.PerSecond;
            cpu << CpuPerSave(r);
            p99 << r.P99;
        }
        out << QStringLiteral("  %1 processes: saves/s %2; CPU per save %3 ms; p99 %4 ms")
                   .arg(n, 2)
                   .arg(SpreadText(perSecond, 1), SpreadText(cpu, 2), SpreadText(p99, 1));
        if (n != 1 && runs.count(1))
            out << QStringLiteral("; ratio to 1: %1").arg(SpreadText(ratios(n, 1), 2));
        if (i > 0 && counts[i - 1] != 1)
            out << QStringLiteral("; ratio to %1: %2")
                       .arg(counts[i - 1])
                       .arg(SpreadText(ratios(n, counts[i - 1]), 2));
        out << '\n';
    }
    auto median = [](const QList<double> &v) { return SpreadOf(v).Median; };
    if (o.Invoices) {
        if (runs.count(1) && runs.count(8))
            out << QStringLiteral("  goal: 8 invoice writers at least as fast as one (median "
                                  "ratio %1): %2\n")
                       .arg(median(ratios(8, 1)), 0, 'f', 2)
                       .arg(Verdict(median(ratios(8, 1)) >= 1.0));
    } else if (runs.count(1) && runs.count(8)) {
        const QList<TRunResult> &one = runs[1];
        const QList<TRunResult> &eight = runs[8];
        QList<double> lockShares, p99Ratios;
        bool quiet = true;
        for (qsizetype i = 0; i < std::min(one.size(), eight.size()); ++i) {
            lockShares << eight[i].LockShare;
            if (one[i].P99 > 0)
                p99Ratios << eight[i].P99 / one[i].P99;
            quiet = quiet && one[i].LoadBefore < 1 && eight[i].LoadBefore < 1;
        }
        out << QStringLiteral("  goals at 8 processes (medians): lock wait < 10 %: %1; throughput "
                              ">= 4x one: %2%3; p99 <= 3x one: %4; double-booked nights 0: %5\n")
                   .arg(pg ? Verdict(median(lockShares) < 0.10) : QStringLiteral("-"),
                        Verdict(median(ratios(8, 1)) >= 4),
                        quiet ? QString() : QStringLiteral(" (load before was 1 or more)"),
                        Verdict(median(p99Ratios) <= 3), Verdict(sound));
        if (runs.count(16)) {
            // Where processes outnumber the cores, 16 cannot be as fast as 8: the goal is the
            // plain load's own ratio of the same rounds, and 0.9 at the least.
            QList<double> plainRatios;
            const QList<double> &p8 = plainTps[8], &p16 = plainTps[16];
            for (qsizetype i = 0; i < std::min(p8.size(), p16.size()); ++i)
                if (p8[i] > 0 && p16[i] > 0)
                    plainRatios << p16[i] / p8[i];
            const double ours = median(ratios(16, 8));
            if (!plainRatios.isEmpty()) {
                const double plain = median(plainRatios);
                out << QStringLiteral("  16 against 8: program %1, plain load (pgbench -S, "
                                      "prepared, scale %2) %3\n")
                           .arg(SpreadText(ratios(16, 8), 2))
                           .arg(TPlainLoad::kScale)
                           .arg(SpreadText(plainRatios, 2));
                out << QStringLiteral("  goal: 16 processes at least 0.9 of 8 and above the "
                                      "plain load's ratio (medians %1 and %2): %3\n")
                           .arg(ours, 0, 'f', 2)
                           .arg(plain, 0, 'f', 2)
                           .arg(Verdict(ours >= 0.9 && ours > plain));
            } else {
                out << QStringLiteral("  goal: 16 processes at least 0.9 of 8 (median ratio "
                                      "%1; no plain load to compare): %2\n")
                           .arg(ours, 0, 'f', 2)
                           .arg(Verdict(ours >= 0.9));
            }
        }
    }
    if (o.Large) {
        const int n = o.Processes.isEmpty() ? 4 : o.Processes.last();
        out << QStringLiteral("  %1 processes saving single rooms, without and with one saving "
                              "bookings of %2 reservations:\n")
                   .arg(n)
                   .arg(kLargeRooms);
        TOptions single = o;
        single.SingleRooms = true;
        TBench singles(single, m);
        const TRunResult without = singles.Run(n, false);
        PrintRun(without, nullptr);
        const TRunResult with = singles.Run(n, true);
        PrintRun(with, nullptr);
        const double p99Without = Percentile(without.SingleRoomTimes, 0.99);
        const double p99With = Percentile(with.SingleRoomTimes, 0.99);
        const int doubled = bench.DoubleBookedNights();
        if (doubled != 0) {
            out << QStringLiteral("  DOUBLE-BOOKED room-nights: %1\n").arg(doubled);
            sound = false;
        }
        out << QStringLiteral("  single-room p99 %1 ms without, %2 ms with: %3x (goal 1.5): %4\n")
                   .arg(Ms(p99Without), Ms(p99With))
                   .arg(p99Without > 0 ? p99With / p99Without : 0, 0, 'f', 2)
                   .arg(Verdict(p99With <= 1.5 * p99Without));
    }
    out.flush();
    return sound;
}

TOptions ParseOptions(const QStringList &args)
{
    TOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString next = args.value(i + 1);
        if (a == u"--seconds") {
            o.Seconds = std::max(1, next.toInt());
            ++i;
        } else if (a == u"--processes") {
            for (const QString &n : next.split(u',', Qt::SkipEmptyParts))
                o.Processes << std::max(1, n.toInt());
            ++i;
        } else if (a == u"--history") {
            o.History = std::max(0, next.toInt());
            ++i;
        } else if (a == u"--rounds") {
            o.Rounds = std::max(1, next.toInt());
            ++i;
        } else if (a == u"--statements") {
            o.Statements = true;
        } else if (a == u"--invoices") {
            o.Invoices = true;
        } else if (a == u"--own-category") {
            o.OwnCategory = true;
        } else if (a == u"--large") {
            o.Large = true;
        } else if (a == u"--db") {
            o.Db = next;
            ++i;
        } else {
            throw std::runtime_error("unknown option " + a.toStdString());
        }
    }
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        if (qEnvironmentVariableIsSet("GASTRION_BENCH_WORKER")) {
            TWorkerArgs a;
            a.DataDir = qEnvironmentVariable("GASTRION_BENCH_WORKER");
            a.Seconds = qEnvironmentVariableIntValue("GASTRION_BENCH_SECONDS");
            a.Seed = quint32(qEnvironmentVariableIntValue("GASTRION_BENCH_SEED"));
            if (qEnvironmentVariableIsSet("GASTRION_BENCH_CATEGORY"))
                a.Category = qEnvironmentVariableIntValue("GASTRION_BENCH_CATEGORY");
            a.Rooms = qEnvironmentVariableIntValue("GASTRION_BENCH_ROOMS");
            a.Invoices = qEnvironmentVariableIsSet("GASTRION_BENCH_INVOICES");
            return RunWorker(a);
        }
        TOptions o = ParseOptions(app.arguments());
        if (BenchSmoke()) { // once at the smallest size: one round of one and two processes
            o = TOptions();
            o.Seconds = 1;
            o.Rounds = 1;
            o.Processes = {1, 2};
        }
        if (o.Db.isEmpty())
            o.Db = qEnvironmentVariable("GASTRION_BENCH_DB");
        bool sound = true;
        if (o.Db.isEmpty() || o.Db == u"sqlite") {
            qputenv("GASTRION_TEST_DB", "sqlite");
            sound = RunOn(QStringLiteral("SQLite"), o) && sound;
        }
        if (o.Db.isEmpty() || o.Db == u"pg") {
            if (qEnvironmentVariableIsEmpty("GASTRION_TEST_PG")) {
                out << "PostgreSQL skipped: GASTRION_TEST_PG names no server\n";
            } else {
                qputenv("GASTRION_TEST_DB", "pg");
                sound = RunOn(QStringLiteral("PostgreSQL"), o) && sound;
            }
        }
        return sound ? 0 : 1;
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 2;
    }
}
