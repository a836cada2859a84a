#pragma once

// Small pieces every benchmark times and checks its work with.

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

// Wall-clock time of one piece of work, in milliseconds.
inline double Millis(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:").
inline long StatusKb(const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Starts a new peak from the memory in use now, so that each piece of work is measured on its
// own (the process's lifetime peak would hide a later one behind an earlier one); returns the
// memory in use, in kB.
inline long ResetPeakKb()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    return StatusKb("VmRSS:");
}

// The peak since the last ResetPeakKb, in kB.
inline long PeakKb()
{
    return StatusKb("VmHWM:");
}

// A plain statement that fails ends the run with the statement and the database's own message.
inline void Check(bool ok, const QSqlQuery &q)
{
    if (!ok)
        throw std::runtime_error(
            (q.lastQuery() + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// Every row of a plain statement.
inline QList<QSqlRecord> Rows(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    Check(q.exec(sql), q);
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    return rows;
}

// A plain insert of rows rows; the parameters of the row-th row carry the suffix _row.
inline QString PlainInsert(const QString &table, const QSqlRecord &columns, int rows = 1)
{
    QStringList names, values;
    for (int i = 0; i < columns.count(); ++i)
        names << columns.fieldName(i);
    for (int r = 0; r < rows; ++r) {
        QStringList params;
        for (int i = 0; i < columns.count(); ++i)
            params << QStringLiteral(":%1_%2").arg(columns.fieldName(i).toUpper()).arg(r);
        values << u'(' + params.join(u", ") + u')';
    }
    return QStringLiteral("insert into %1 (%2) values %3")
        .arg(table, names.join(u", "), values.join(u", "));
}

// A smoke run, asked for by GASTRION_BENCH_SMOKE (the test command sets it): the benchmark runs
// once at its smallest size, whatever its arguments say, to show that it still ends without
// error; its figures mean nothing then. Every benchmark reads it here and names its smallest
// size in its main() (bench/CMakeLists.txt fails the smoke run of one that does not).
// Bookings 1 to count of customer 1, plainly: a save of positions or payments locks its
// booking's row and refuses a booking that has none.
inline void InsertBenchBookings(const QSqlDatabase &db, int count)
{
    QSqlQuery buch(db);
    Check(buch.prepare(QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (:NR, 1)")),
          buch);
    for (int nr = 1; nr <= count; ++nr) {
        buch.bindValue(QStringLiteral(":NR"), nr);
        Check(buch.exec(), buch);
    }
}

inline bool BenchSmoke()
{
    return !qEnvironmentVariableIsEmpty("GASTRION_BENCH_SMOKE");
}

// A database kind a benchmark runs on: its name in the output and its GASTRION_TEST_DB value.
struct TBenchDatabase
{
    QString Name;
    QByteArray Kind;
};

// The embedded database, then the server when GASTRION_TEST_PG names one; GASTRION_BENCH_DB
// ("sqlite" or "pg") keeps that kind alone. Says on out why the server is left out.
inline QList<TBenchDatabase> BenchDatabases(QTextStream &out)
{
    const QByteArray only = qgetenv("GASTRION_BENCH_DB");
    QList<TBenchDatabase> kinds;
    if (only != "pg")
        kinds.append({QStringLiteral("SQLite"), "sqlite"});
    if (only == "sqlite")
        return kinds;
    if (qEnvironmentVariableIsEmpty("GASTRION_TEST_PG"))
        out << "PostgreSQL skipped: GASTRION_TEST_PG names no server\n";
    else
        kinds.append({QStringLiteral("PostgreSQL"), "pg"});
    return kinds;
}

// Runs a benchmark on each of BenchDatabases in turn.
inline void RunOnBothDatabases(QTextStream &out, const std::function<void(const QString &)> &runOn)
{
    for (const TBenchDatabase &kind : BenchDatabases(out)) {
        qputenv("GASTRION_TEST_DB", kind.Kind);
        runOn(kind.Name);
    }
}

// The times of two sides that took turns, and the ratio of each turn: printed as the medians
// of both and the ratio's min/median/max, since a shared machine only ever adds time.
struct TTurns
{
    std::vector<double> Ours, Plain, Ratios;

    void Add(double ours, double plain)
    {
        Ours.push_back(ours);
        Plain.push_back(plain);
        Ratios.push_back(ours / plain);
    }
    // Times both sides once; ours goes first in every other turn, so that a checkpoint or a
    // cold cache falls on both alike.
    void Turn(int turn, const std::function<void()> &ours, const std::function<void()> &plain)
    {
        double to = 0, tp = 0;
        if (turn % 2 == 0) {
            to = Millis(ours);
            tp = Millis(plain);
        } else {
            tp = Millis(plain);
            to = Millis(ours);
        }
        Add(to, tp);
    }
    static double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    double MedianRatio() const { return Median(Ratios); }
    // "ours 1.2 ms, plain 1.0 ms, ratio min 1.10 median 1.20 max 1.40"
    QString Text(int decimals = 1) const
    {
        if (Ratios.empty())
            return QStringLiteral("no turns");
        return QStringLiteral("ours %1 ms, plain %2 ms, ratio min %3 median %4 max %5")
            .arg(Median(Ours), 0, 'f', decimals)
            .arg(Median(Plain), 0, 'f', decimals)
            .arg(*std::min_element(Ratios.begin(), Ratios.end()), 0, 'f', 2)
            .arg(MedianRatio(), 0, 'f', 2)
            .arg(*std::max_element(Ratios.begin(), Ratios.end()), 0, 'f', 2);
    }
};
