// Generic record access against the same statements run as plain prepared queries, and on
// SQLite both against the same statements through the sqlite3 C API on the same connection,
// the floor that no layer above can beat.
// Run by hand: bench_records [rows]; set GASTRION_TEST_PG=host:port to include PostgreSQL.

#include "common/testdb.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTextStream>

#include <sqlite3.h>

#include <functional>
#include "benchtools.h"
#include "plainvalue.h"

namespace {

const QString kTable = QStringLiteral(R"(
TABLE BENCHREC
KEY BR_NR
COL BR_NR     integer     "Nummer"   autoinc mandatory
COL BR_NAME   string(40)  "Name"     visible search
COL BR_ORT    string(40)  "Ort"
COL BR_MENGE  integer     "Menge"
COL BR_PREIS  currency    "Preis"
COL BR_AKTIV  boolean     "Aktiv"
COL BR_DATUM  datetime    "Datum"
)");

// The dictionary's own draw statement, each parameter used once (see GetAutoIncValue).
const QString kDraw = QStringLiteral(
    "update DD set DD_AUTOINCVALUE = DD_AUTOINCVALUE + :COUNT where (DD_TBLNAME = :TBLKEY) and "
    "(UPPER(DD_TBLNAME) = :TBLNAME) and (DD_FIELDNAME = :FIELDNAME) and (DD_AUTOINC = 1) "
    "returning DD_AUTOINCVALUE");

QTextStream out(stdout);

void Report(const char *what, double generic, double plain)
{
    out << QStringLiteral("  %1 generic %2 ms, plain %3 ms, ratio %4 (goal 1.5)\n")
               .arg(QString::fromLatin1(what), -8)
               .arg(generic, 9, 'f', 1)
               .arg(plain, 9, 'f', 1)
               .arg(generic / plain, 0, 'f', 2);
}

void FillValues(TDDAccess &rec, int i)
{
    rec.FieldValues.SetValue(QStringLiteral("BR_NAME"), QStringLiteral("Gast %1").arg(i));
    rec.FieldValues.SetValue(QStringLiteral("BR_ORT"), QStringLiteral("Ort %1").arg(i % 97));
    rec.FieldValues.SetValue(QStringLiteral("BR_MENGE"), i % 13);
    rec.FieldValues.SetValue(QStringLiteral("BR_PREIS"), 10.5 + i);
    rec.FieldValues.SetValue(QStringLiteral("BR_AKTIV"), i % 2 == 0);
    rec.FieldValues.SetValue(QStringLiteral("BR_DATUM"),
                             QVariant::fromValue(TDateTime::fromDays(46000 + i % 365)));
}

void BindPlain(QSqlQuery &q, int nr, int i)
{
    q.bindValue(QStringLiteral(":BR_NR"), nr);
    q.bindValue(QStringLiteral(":BR_NAME"), QStringLiteral("Gast %1").arg(i));
    q.bindValue(QStringLiteral(":BR_ORT"), QStringLiteral("Ort %1").arg(i % 97));
    q.bindValue(QStringLiteral(":BR_MENGE"), i % 13);
    q.bindValue(QStringLiteral(":BR_PREIS"), 10.5 + i);
    q.bindValue(QStringLiteral(":BR_AKTIV"), i % 2 == 0 ? 1 : 0);
    q.bindValue(QStringLiteral(":BR_DATUM"), TDateTime::fromDays(46000 + i % 365).toSqlText());
}

// One prepared statement of the C API, reset after each run.
class TCStatement
{
public:
    TCStatement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~TCStatement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt *operator*() const { return m_stmt; }
    // Steps once and resets, as the plain query's next() and finish() do; returns the first
    // column of the first row (0 without rows).
    int Run()
    {
        int first = 0;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            first = sqlite3_column_int(m_stmt, 0);
        else if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
        return first;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Text bound as UTF-16, the form the Qt driver binds it in.
void BindText(sqlite3_stmt *s, int i, const QString &text)
{
    sqlite3_bind_text16(s, i, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

// One untimed slice of each side before the timed ones. The first statements of a kind pay
// once for the files growing and for the first checkpoint; timed, that cost fell on whichever
// side ran first (running the plain statements on both sides showed 1.3 to 2.5).
void WarmUp(int rows, int rounds, const std::function<void(int, int)> &a,
            const std::function<void(int, int)> &b)
{
    a(0, rows / rounds);
    b(0, rows / rounds);
}

// Runs plain statements and the C API in alternating slices and reports the sums.
void CompareFloor(const char *what, int rows, const std::function<void(int, int)> &plain,
                  const std::function<void(int, int)> &floor)
{
    const int rounds = 10;
    WarmUp(rows, rounds, plain, floor);
    double p = 0, f = 0;
    for (int r = 0; r < rounds; ++r) {
        const int from = rows * r / rounds, to = rows * (r + 1) / rounds;
        if (r % 2 == 0) {
            p += Millis([&] { plain(from, to); });
            f += Millis([&] { floor(from, to); });
        } else {
            f += Millis([&] { floor(from, to); });
            p += Millis([&] { plain(from, to); });
        }
    }
    out << QStringLiteral("  %1 plain   %2 ms, C API %3 ms, ratio %4 (goal 1.2)\n")
               .arg(QString::fromLatin1(what), -8)
               .arg(p, 9, 'f', 1)
               .arg(f, 9, 'f', 1)
               .arg(p / f, 0, 'f', 2);
}

// Runs generic and plain work in alternating slices, so that a checkpoint falls on both alike,
// and reports the sums.
void Compare(const char *what, int rows, const std::function<void(int, int)> &generic,
             const std::function<void(int, int)> &plain)
{
    const int rounds = 10;
    WarmUp(rows, rounds, generic, plain);
    double g = 0, p = 0;
    for (int r = 0; r < rounds; ++r) {
        const int from = rows * r / rounds, to = rows * (r + 1) / rounds;
        if (r % 2 == 0) {
            g += Millis([&] { generic(from, to); });
            p += Millis([&] { plain(from, to); });
        } else {
            p += Millis([&] { plain(from, to); });
            g += Millis([&] { generic(from, to); });
        }
    }
    Report(what, g, p);
}

void RunOn(const QString &label, int rows)
{
    TTestDataModule m(kTable);
    const QSqlDatabase db = m.Conn();
    const QString beginSql = DbKindOf(db) == TDbKind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                             : QStringLiteral("BEGIN");
    out << label << " (" << rows << " rows each way)\n";

    // The plain statements are prepared once, read forward only as TQuery reads, and bound by
    // name: Qt 6.4 binds a position through the name ":<position>", which it formats and
    // hashes on every call, so binding by position costs more. A prepared statement keeps its
    // values between runs, and every draw here is for the same column: the draw's values are
    // bound through Qt once, as TQuery binds only the values that changed.
    QSqlQuery plainDraw(db);
    plainDraw.setForwardOnly(true);
    Check(plainDraw.prepare(kDraw), plainDraw);
    const QString kBenchRec = QStringLiteral("BENCHREC"), kBrNr = QStringLiteral("BR_NR");
    plainDraw.bindValue(QStringLiteral(":COUNT"), 1);
    plainDraw.bindValue(QStringLiteral(":TBLKEY"), kBenchRec);
    plainDraw.bindValue(QStringLiteral(":TBLNAME"), kBenchRec);
    plainDraw.bindValue(QStringLiteral(":FIELDNAME"), kBrNr);
    auto drawPlain = [&] {
        Check(plainDraw.exec() && plainDraw.next(), plainDraw);
        const int nr = plainDraw.value(0).toInt();
        plainDraw.finish();
        return nr;
    };
    Compare(
        "draw", rows,
        [&](int from, int to) {
            for (int i = from; i < to; ++i)
                DDBasic->GetAutoIncValue(QStringLiteral("BENCHREC"), QStringLiteral("BR_NR"), 1);
        },
        [&](int from, int to) {
            for (int i = from; i < to; ++i)
                drawPlain();
        });

    sqlite3 *handle = DbKindOf(db) == TDbKind::Sqlite ? SqliteHandle(db) : nullptr;
    std::unique_ptr<TCStatement> cDraw, cBegin, cCommit, cInsert;
    if (handle) {
        cDraw = std::make_unique<TCStatement>(handle, kDraw.toUtf8().constData());
        cBegin = std::make_unique<TCStatement>(handle, "BEGIN IMMEDIATE");
        cCommit = std::make_unique<TCStatement>(handle, "COMMIT");
        cInsert = std::make_unique<TCStatement>(
            handle,
            "insert into BENCHREC (BR_NR, BR_NAME, BR_ORT, BR_MENGE, BR_PREIS, BR_AKTIV, "
            "BR_DATUM) values (?, ?, ?, ?, ?, ?, ?)");
    }
    // Qt's driver hands every value to SQLite on every run, whatever was bound through Qt; the
    // floor does the same.
    auto drawFloor = [&] {
        sqlite3_bind_int(**cDraw, 1, 1);
        BindText(**cDraw, 2, kBenchRec);
        BindText(**cDraw, 3, kBenchRec);
        BindText(**cDraw, 4, kBrNr);
        return cDraw->Run();
    };
    if (handle)
        CompareFloor(
            "draw", rows,
            [&](int from, int to) {
                for (int i = from; i < to; ++i)
                    drawPlain();
            },
            [&](int from, int to) {
                for (int i = from; i < to; ++i)
                    drawFloor();
            });

    // The generic insert is one transaction that draws the number and inserts the row.
    TDDAccess rec(QStringLiteral("BENCHREC"), {QStringLiteral("BR_NR")});
    QSqlQuery begin(db), commit(db), ins(db), load(db), upd(db);
    // Prepared once where the driver can: Qt prepares a PostgreSQL statement with the SQL
    // command PREPARE, which takes no transaction control.
    const bool prepareTransactions = DbKindOf(db) == TDbKind::Sqlite;
    if (prepareTransactions) {
        Check(begin.prepare(beginSql), begin);
        Check(commit.prepare(QStringLiteral("COMMIT")), commit);
    }
    auto beginPlain
        = [&] { Check(prepareTransactions ? begin.exec() : begin.exec(beginSql), begin); };
    auto commitPlain = [&] {
        Check(prepareTransactions ? commit.exec() : commit.exec(QStringLiteral("COMMIT")), commit);
    };
    Check(
        ins.prepare(QStringLiteral(
            "insert into BENCHREC (BR_NR, BR_NAME, BR_ORT, BR_MENGE, BR_PREIS, BR_AKTIV, BR_DATUM) "
            "values (:BR_NR, :BR_NAME, :BR_ORT, :BR_MENGE, :BR_PREIS, :BR_AKTIV, :BR_DATUM)")),
        ins);
    Compare(
        "insert", rows,
        [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                FillValues(rec, i);
                if (!rec.Insert())
                    throw std::runtime_error("insert failed");
            }
        },
        [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                beginPlain();
                BindPlain(ins, drawPlain(), i);
                Check(ins.exec(), ins);
                commitPlain();
            }
        });

    if (handle)
        CompareFloor(
            "insert", rows,
            [&](int from, int to) {
                for (int i = rows + from; i < rows + to; ++i) {
                    beginPlain();
                    BindPlain(ins, drawPlain(), i);
                    Check(ins.exec(), ins);
                    commitPlain();
                }
            },
            [&](int from, int to) {
                for (int i = rows + from; i < rows + to; ++i) {
                    cBegin->Run();
                    sqlite3_stmt *s = **cInsert;
                    sqlite3_bind_int(s, 1, drawFloor());
                    BindText(s, 2, QStringLiteral("Gast %1").arg(i));
                    BindText(s, 3, QStringLiteral("Ort %1").arg(i % 97));
                    sqlite3_bind_int(s, 4, i % 13);
                    sqlite3_bind_double(s, 5, 10.5 + i);
                    sqlite3_bind_int(s, 6, i % 2 == 0 ? 1 : 0);
                    BindText(s, 7, TDateTime::fromDays(46000 + i % 365).toSqlText());
                    cInsert->Run();
                    cCommit->Run();
                }
            });
    // The C API statements hold no lock once reset; they go before the others run on.
    cDraw.reset();
    cBegin.reset();
    cCommit.reset();
    cInsert.reset();

    QList<int> keys;
    {
        QSqlQuery q(db);
        Check(q.exec(QStringLiteral("select BR_NR from BENCHREC order by BR_NR")), q);
        while (q.next() && keys.size() < rows)
            keys << q.value(0).toInt();
    }
    load.setForwardOnly(true);
    Check(load.prepare(QStringLiteral("select * from BENCHREC where (BR_NR= :BR_NR)")), load);
    auto loadPlain = [&](int k) {
        load.bindValue(QStringLiteral(":BR_NR"), k);
        Check(load.exec() && load.next(), load);
        for (int c = 0; c < 7; ++c)
            PlainValue(load, c);
        load.finish();
    };
    Compare(
        "load", rows,
        [&](int from, int to) {
            for (int i = from; i < to; ++i)
                if (!rec.Load({keys[i]}))
                    throw std::runtime_error("load failed");
        },
        [&](int from, int to) {
            for (int i = from; i < to; ++i)
                loadPlain(keys[i]);
        });

    // Load, change and save every row, one transaction per save.
    Check(upd.prepare(QStringLiteral(
              "update BENCHREC set BR_NR=:BR_NR, BR_NAME=:BR_NAME, BR_ORT=:BR_ORT, "
              "BR_MENGE=:BR_MENGE, "
              "BR_PREIS=:BR_PREIS, BR_AKTIV=:BR_AKTIV, BR_DATUM=:BR_DATUM where (BR_NR= :KBR_NR)")),
          upd);
    Compare(
        "update", rows,
        [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                rec.Load({keys[i]});
                FillValues(rec, i + 1);
                if (!rec.Update())
                    throw std::runtime_error("update failed");
            }
        },
        [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                loadPlain(keys[i]);
                beginPlain();
                BindPlain(upd, keys[i], i + 1);
                upd.bindValue(QStringLiteral(":KBR_NR"), keys[i]);
                Check(upd.exec(), upd);
                commitPlain();
            }
        });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rows = smoke ? 10 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    try {
        RunOnBothDatabases(out, [rows](const QString &label) { RunOn(label, rows); });
        out << "goals: plain statements within 1.2 of the C API, generic access within 1.5 of "
               "plain\n";
    } catch (const std::exception &e) {
        QTextStream(stderr) << "bench failed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
