// The telephone and till link against plain statements:
//  - the till's file of occupied rooms (WriteKassenBelegungen) with 500 rooms and 100,000
//    reservations against its statement run plainly;
//  - waiting calls of 100 bookings, 1 and 10 each, posted (PostCalls) against plain statements
//    that do the same durable work: per booking in one transaction its accounts read, position
//    numbers drawn, its positions inserted and its calls marked posted. The pieces take turns
//    going first; each starts on a settled log, so that a piece pays for the log its own writes
//    fill. Goal: within 1.5 times; the statements a booking costs do not grow with its calls
//    (on SQLite, where a statement is no round trip, positions are inserted a row each, by the
//    program and the plain statements alike).
// Run by hand: bench_telverbuch; GASTRION_TEST_PG=host:port adds PostgreSQL.

#include "billing/dvrexchange.h"
#include "billing/telverbuchung.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);
constexpr int kRooms = 500;
// Fewer in a smoke run (main).
int kReservations = 100000;
int kBookings = 100;
int kTurns = 10;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Exec(const QString &sql)
{
    SqlRun(DDBasic->Connection(), sql);
}

// Rooms 1..500; reservations of a day each, 99,500 of them checked out, the last 500 checked
// in, one per room.
void FillStays()
{
    const bool ok = RunSave(QStringLiteral("Fehler: "), [] {
        Exec(QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 1)"));
        auto o = DDBasic->NewCommand(
            QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (:N, :N2, :B)"));
        for (int r = 1; r <= kRooms; ++r) {
            o->SetParam(QStringLiteral("N"), r);
            o->SetParam(QStringLiteral("N2"), r);
            o->SetParam(QStringLiteral("B"), QStringLiteral("Zimmer %1").arg(r));
            o->ExecSQL();
        }
        auto q = DDBasic->NewCommand(QStringLiteral(
            "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
            "(:N, 1, :V, :B, :O, :S)"));
        const TDateTime start = TDateTime::fromDate(QDate(2020, 1, 1));
        for (int i = 0; i < kReservations; ++i) {
            const bool in = i >= kReservations - kRooms;
            q->SetParam(QStringLiteral("N"), i + 1);
            q->SetParam(QStringLiteral("V"), RowValue(start.addDays(i / kRooms)));
            q->SetParam(QStringLiteral("B"), RowValue(start.addDays(i / kRooms + 1)));
            q->SetParam(QStringLiteral("O"), 1 + i % kRooms);
            q->SetParam(QStringLiteral("S"), in ? 1 : 2);
            q->ExecSQL();
        }
        return true;
    });
    if (!ok)
        qFatal("could not fill RES");
    Exec(TestOnPostgres() ? QStringLiteral("analyze RES") : QStringLiteral("analyze"));
}

// Bookings 1001.. with one checked-in reservation each in rooms 1..100, extension = room.
void FillCallBookings()
{
    const bool ok = RunSave(QStringLiteral("Fehler: "), [] {
        Exec(QStringLiteral("insert into LEISTUNG (LST_NR, LST_BEZ) values (40, 'Telefon')"));
        Exec(QStringLiteral("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LSTNR, PRST_VGPREIS, "
                            "PRST_RYTHM, PRST_STEUERKZ) values (21, 'STANDARD', 40, 0.12, 1, 1)"));
        Exec(QStringLiteral("insert into TELCONF (TC_ANLAGE, TC_AN, TC_LSTNR) values (0, 1, 40)"));
        auto b = DDBasic->NewCommand(
            QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (:N, 1)"));
        auto r = DDBasic->NewCommand(QStringLiteral(
            "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
            "(:N, :B, :V, :BIS, :O, 1)"));
        auto z = DDBasic->NewCommand(QStringLiteral(
            "insert into TELZUORD (TZ_NEBENST, TZ_OBJNR, TZ_LSTNR) values (:N, :O, 0)"));
        for (int i = 0; i < kBookings; ++i) {
            b->SetParam(QStringLiteral("N"), 1001 + i);
            b->ExecSQL();
            r->SetParam(QStringLiteral("N"), 200001 + i);
            r->SetParam(QStringLiteral("B"), 1001 + i);
            r->SetParam(QStringLiteral("V"), RowValue(TDateTime::fromDate(QDate(2026, 5, 1))));
            r->SetParam(QStringLiteral("BIS"), RowValue(TDateTime::fromDate(QDate(2026, 5, 9))));
            r->SetParam(QStringLiteral("O"), 1 + i);
            r->ExecSQL();
            z->SetParam(QStringLiteral("N"), 1 + i);
            z->SetParam(QStringLiteral("O"), 1 + i);
            z->ExecSQL();
        }
        return true;
    });
    if (!ok)
        qFatal("could not fill the bookings");
}

// The moment of a run's call: each run's calls come after those of the runs before it, as a
// telephone system's do, all on a day of the stays.
TDateTime CallTime(int round, int call)
{
    return TDateTime::fromDate(QDate(2026, 5, 2), QTime(8, 0).addSecs(round * 1000 + call));
}

// perBooking waiting calls for each of the bookings, as the link stores them; call i is made
// on extension 1 + i % kBookings.
void FillCalls(int perBooking, int round)
{
    const bool ok = RunSave(QStringLiteral("Fehler: "), [&] {
        auto q = DDBasic->NewCommand(QStringLiteral(
            "insert into TELGEBUEHR (TG_NR, TG_DIGEST, TG_DATUMZEIT, TG_RICHTUNG, TG_TEILNEHMER, "
            "TG_RUFNUMMER, TG_EINHEITEN, TG_STATUS) values (:N, :D, :Z, 0, :T, '0891234567', 3, "
            "0)"));
        for (int i = 0; i < kBookings * perBooking; ++i) {
            const int nr = DDBasic->GetAutoIncValue(QStringLiteral("TELGEBUEHR"),
                                                    QStringLiteral("TG_NR"), 1);
            q->SetParam(QStringLiteral("N"), nr);
            q->SetParam(QStringLiteral("D"), QStringLiteral("%1-%2").arg(round).arg(nr));
            q->SetParam(QStringLiteral("Z"), RowValue(CallTime(round, i)));
            q->SetParam(QStringLiteral("T"), 1 + i % kBookings);
            q->ExecSQL();
        }
        return true;
    });
    if (!ok)
        qFatal("could not fill the calls");
}

// Folds the write-ahead log into the database (SQLite) or writes a checkpoint (PostgreSQL), so
// that a timed piece starts on an empty log and pays for the log its own writes fill, not for
// the rows written before it.
void Settle()
{
    Exec(TestOnPostgres() ? QStringLiteral("checkpoint")
                          : QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The same durable work as the posting, in plain statements prepared once for the run, per
// booking in one transaction: on the server its booking row locked first, as every posting
// does, its accounts read (every column of the rows the posting loads, in
// its order: parents first), a block of position numbers drawn, its
// positions inserted (on the server all in one statement, on SQLite one prepared row each, as
// the program's writer does) and its waiting calls marked posted.
class TPlainPostings
{
public:
    explicit TPlainPostings(int perBooking)
        : m_perBooking(perBooking)
        , m_begin(DDBasic->Connection())
        , m_commit(DDBasic->Connection())
        , m_lock(DDBasic->Connection())
        , m_read(DDBasic->Connection())
        , m_draw(DDBasic->Connection())
        , m_mark(DDBasic->Connection())
        , m_insert(DDBasic->Connection())
    {
        const bool pg = TestOnPostgres();
        m_beginSql = pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
        // SQLite's write lock serialises the postings already.
        m_locks = pg;
        m_lock.setForwardOnly(true);
        if (m_locks)
            Check(m_lock.prepare(
                      QStringLiteral("select BUCH_NR from BUCH where BUCH_NR = :B for update")),
                  m_lock);
        m_read.setForwardOnly(true);
        Check(m_read.prepare(QStringLiteral(
                  "select * from LEISTKONTO where LK_DATASTORNO <> 1 and LK_BUCHNR = :B order by "
                  "LK_OBERPOS, LK_POS")),
              m_read);
        m_draw.setForwardOnly(true);
        Check(m_draw.prepare(QStringLiteral(
                  "update DD set DD_AUTOINCVALUE = DD_AUTOINCVALUE + :N where DD_TBLNAME = "
                  "'LEISTKONTO' and DD_FIELDNAME = 'LK_POS' returning DD_AUTOINCVALUE")),
              m_draw);
        Check(m_mark.prepare(QStringLiteral(
                  "update TELGEBUEHR set TG_STATUS = 1, TG_BUCHNR = :B, TG_RESNR = :R where "
                  "TG_STATUS = 0 and TG_TEILNEHMER = :T")),
              m_mark);
        const int rows = pg ? perBooking : 1;
        QStringList values;
        for (int i = 0; i < rows; ++i)
            values << QStringLiteral("(:P%1, :B%1, :R%1, -1, 0, 40, :V%1, :W%1, 3, 0.36, 1, "
                                     "'Tel.')")
                          .arg(i);
        Check(m_insert.prepare(
                  QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_KNDNR, "
                                 "LK_UKTONR, LK_LSTNR, LK_VON, LK_BIS, LK_MENGE, LK_SUMME, LK_STKZ, "
                                 "LK_TEXT) values ")
                  + values.join(QStringLiteral(", "))),
              m_insert);
        m_rows = rows;
        for (int r = 0; r < rows; ++r)
            m_names << QStringList {QStringLiteral(":P%1").arg(r), QStringLiteral(":B%1").arg(r),
                                    QStringLiteral(":R%1").arg(r), QStringLiteral(":V%1").arg(r),
                                    QStringLiteral(":W%1").arg(r)};
    }

    // Begin, the lock on the server, read, draw, the inserts, mark and commit.
    double StatementsABooking() const { return 5 + (m_locks ? 1 : 0) + m_perBooking / m_rows; }

    // Posts the calls FillCalls made for the round.
    void Run(int round)
    {
        for (int i = 0; i < kBookings; ++i) {
            const int buchNr = 1001 + i, resNr = 200001 + i;
            Check(m_begin.exec(m_beginSql), m_begin);
            if (m_locks) {
                m_lock.bindValue(QStringLiteral(":B"), buchNr);
                Check(m_lock.exec(), m_lock);
                m_lock.finish();
            }
            m_read.bindValue(QStringLiteral(":B"), buchNr);
            Check(m_read.exec(), m_read);
            const int columns = m_read.record().count();
            while (m_read.next())
                for (int c = 0; c < columns; ++c)
                    PlainValue(m_read, c);
            m_read.finish();
            m_draw.bindValue(QStringLiteral(":N"), m_perBooking);
            Check(m_draw.exec() && m_draw.next(), m_draw);
            int pos = m_draw.value(0).toInt() - m_perBooking;
            m_draw.finish();
            for (int c = 0; c < m_perBooking; c += m_rows) {
                for (int r = 0; r < m_rows; ++r) {
                    const QVariant at
                        = ToBindable(RowValue(CallTime(round, i + (c + r) * kBookings)));
                    const QStringList &n = m_names[r];
                    m_insert.bindValue(n[0], ++pos);
                    m_insert.bindValue(n[1], buchNr);
                    m_insert.bindValue(n[2], resNr);
                    m_insert.bindValue(n[3], at);
                    m_insert.bindValue(n[4], at);
                }
                Check(m_insert.exec(), m_insert);
            }
            m_mark.bindValue(QStringLiteral(":B"), buchNr);
            m_mark.bindValue(QStringLiteral(":R"), resNr);
            m_mark.bindValue(QStringLiteral(":T"), 1 + i);
            Check(m_mark.exec(), m_mark);
            if (m_mark.numRowsAffected() != m_perBooking)
                throw std::runtime_error("plain postings found other calls");
            Check(m_commit.exec(QStringLiteral("COMMIT")), m_commit);
        }
    }

private:
    int m_perBooking;
    int m_rows = 1;
    bool m_locks = false;
    QString m_beginSql;
    QList<QStringList> m_names;
    QSqlQuery m_begin, m_commit, m_lock, m_read, m_draw, m_mark, m_insert;
};

void RunOn(const QString &db)
{
    TTestDataModule m;
    QTemporaryDir dir;
    TKasseIni ini;
    ini.Aktiv = true;
    ini.Verzeichnis = dir.path();
    TDVRExchange till(ini);
    FillStays();
    till.WriteKassenBelegungen();
    std::vector<double> ours, lines, plain;
    for (int i = 0; i < 5; ++i) {
        ours.push_back(Millis([&] { till.WriteKassenBelegungen(); }));
        lines.push_back(Millis([&] { TDVRExchange::BelegungsZeilen(); }));
        plain.push_back(Millis([&] {
            QSqlQuery q(DDBasic->Connection());
            Check(
                q.exec(QStringLiteral(
                    "select res_nr, res_obj, obj_bez, bg_kndnr, k.KND_NAME1, k.KND_NAME2, "
                    "g.KND_NAME1 as GAST_NAME1, g.KND_NAME2 as GAST_NAME2 from res r inner join "
                    "buch b on (res_buchnr=buch_nr) inner join knd k on (buch_kndnr=k.knd_nr) "
                    "inner join objekt o on (res_obj=obj_nr) left join buchgast on "
                    "(bg_resnr=res_nr and bg_status in (1, 4)) left join knd g on "
                    "(bg_kndnr=g.knd_nr) where (RES_DATASTORNO <> 1) and res_nr in (select res_nr "
                    "from res where res_status in (1, 4)) "
                    "order by res_obj, res_nr, bg_kndnr")),
                q);
            while (q.next())
                for (int c = 0; c < 8; ++c)
                    PlainValue(q, c);
        }));
    }
    out << QStringLiteral("%1: occupied rooms of %2 rooms, %3 reservations: lines %4 ms, plain "
                          "query %5 ms, ratio %6; with the file written %7 ms\n")
               .arg(db)
               .arg(kRooms)
               .arg(kReservations)
               .arg(Median(lines), 0, 'f', 2)
               .arg(Median(plain), 0, 'f', 2)
               .arg(Median(lines) / Median(plain), 0, 'f', 2)
               .arg(Median(ours), 0, 'f', 2)
        << Qt::flush;

    FillCallBookings();
    TTelVerbuchung link(std::make_unique<TTKRelayIntf>(dir.filePath(QStringLiteral("none"))),
                        std::make_unique<TDVRExchange>());
    int round = 0;
    for (int perBooking : {1, 10}) {
        TPlainPostings plainPostings(perBooking);
        TTurns turns;
        double statements = 0, inserts = 0, plainStatements = 0;
        // Turns alternate which piece goes first; each posts calls of its own, filled alike.
        for (int turn = 0; turn < kTurns; ++turn) {
            double t = 0, p = 0;
            auto ourPiece = [&] {
                FillCalls(perBooking, ++round);
                Settle();
                int positionInserts = 0;
                BeforeSqlStatement = [&](const QString &sql) {
                    positionInserts += sql.startsWith(QLatin1String("insert into LEISTKONTO"));
                };
                const quint64 before = SqlStatementsRun();
                t = Millis([&] { link.PostCalls(); });
                statements = double(SqlStatementsRun() - before) / kBookings;
                inserts = double(positionInserts) / kBookings;
                BeforeSqlStatement = {};
            };
            auto plainPiece = [&] {
                FillCalls(perBooking, ++round);
                Settle();
                p = Millis([&] { plainPostings.Run(round); });
                plainStatements = plainPostings.StatementsABooking();
            };
            if (turn % 2 == 0) {
                ourPiece();
                plainPiece();
            } else {
                plainPiece();
                ourPiece();
            }
            turns.Add(t, p);
        }
        out << QStringLiteral("%1: %2 calls for %3 bookings posted, %4 turns: %5; %6 statements "
                              "a booking, %7 of them position inserts (plain %8)\n")
                   .arg(db)
                   .arg(kBookings * perBooking)
                   .arg(kBookings)
                   .arg(kTurns)
                   .arg(turns.Text())
                   .arg(statements, 0, 'f', 1)
                   .arg(inserts, 0, 'f', 1)
                   .arg(plainStatements, 0, 'f', 1)
            << Qt::flush;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (BenchSmoke()) { // once at the smallest size
        kReservations = kRooms;
        kBookings = 1;
        kTurns = 1;
    }
    RunOnBothDatabases(out, [](const QString &db) {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << db << ": " << why << "\n";
            return;
        }
        RunOn(db);
    });
    return 0;
}
