// Closing a shift of 1,000 movements when ZAHLUNG holds the rows of many earlier shifts, and the
// cash report's sums of that closing, each against its plain statements (the closings by turns
// with them, seven each). Goal: within 1.5
// times, and a closing whose time does not grow with the rows of earlier shifts.
// On PostgreSQL also the desks' clock (KassenJetzt, read by every payment, opening and closing):
// 200 reads with the hotel's zone recorded and without one, each against the plain statement
// of the server's time; and the correction of the hotel's zone at 20,000 open movements
// against a plain UPDATE of them (goal: within 3 times).
// Run by hand: bench_kasse [earlier rows, default 100000; the goal is measured with 1000000];
// set GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as
// scripts/test does) to include PostgreSQL.

#include "billing/kasse.h"
#include "billing/zeitzonekorrektur.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/zahlungen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QUuid>

#include "benchtools.h"
#include <algorithm>
#include <functional>
#include <vector>

namespace {

QTextStream out(stdout);
constexpr int kShift = 1000;
const QString kEmpty = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

TDateTime MinutesAgo(int minutes)
{
    return TDateTime::fromMSecs(TDateTime::Now().msecs() - qint64(minutes) * 60000);
}

// count movements of desk, stamped with closing (empty: open), a second apart before at; a
// hundred rows a statement, so that a million earlier rows fill in reasonable time.
void Fill(int count, const QString &closing, const TDateTime &at)
{
    constexpr int kRowsPerInsert = 100;
    const auto insertOf = [](int rows) {
        QStringList values;
        for (int r = 0; r < rows; ++r)
            values << QStringLiteral("(:G%1, :T%1, :Z%1, :A%1, 1, :B%1, :F%1, 'EUR', 'EUR', :S%1)")
                          .arg(r);
        return QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, "
                              "Z_KASSE, Z_BETRAG, Z_FWBETRAG, Z_FREMDWRG, Z_WRG, Z_ABSCHLUSS) "
                              "values ")
            + values.join(u", ");
    };
    const bool ok = RunSave(QStringLiteral("Fehler: "), [&] {
        auto full = DDBasic->NewCommand(insertOf(kRowsPerInsert));
        for (int done = 0; done < count; done += kRowsPerInsert) {
            const int rows = qMin(kRowsPerInsert, count - done);
            std::unique_ptr<TQuery> rest;
            TQuery &q
                = rows == kRowsPerInsert ? *full : *(rest = DDBasic->NewCommand(insertOf(rows)));
            for (int r = 0; r < rows; ++r) {
                const int i = done + r;
                const QString n = QString::number(r);
                q.SetParam(u'G' + n, RowGuidValue(QString()));
                q.SetParam(u'T' + n, i % 4);
                q.SetParam(u'Z' + n, RowValue(TDateTime::fromMSecs(at.msecs() - i * 1000)));
                q.SetParam(u'A' + n, 1 + i % 3);
                q.SetParam(u'B' + n, 1.0 + i % 50);
                q.SetParam(u'F' + n, 1.0 + i % 50);
                q.SetParam(u'S' + n, closing.isEmpty() ? kEmpty : closing);
            }
            q.ExecSQL();
        }
        return true;
    });
    if (!ok)
        qFatal("could not fill ZAHLUNG");
}

void OpenDesk()
{
    auto q = DDBasic->NewCommand(QStringLiteral("update KASSE set KS_STATUS = 1, KS_OFFENSEIT = "
                                                ":SEIT where KS_NR = 1"));
    q->SetParam(QStringLiteral("SEIT"), RowValue(MinutesAgo(600)));
    q->ExecSQL();
}

// The closing as plain statements: the server's time, desk row, closing row, stamp, and what
// stays open after the bound.
void PlainClosing()
{
    const bool ok = RunSave(QStringLiteral("Fehler: "), [] {
        TDateTime now = TDateTime::Now();
        if (TestOnPostgres()) {
            auto t = DDBasic->NewQuery(QStringLiteral("select localtimestamp as J"));
            t->Open();
            now = t->AsDateTime(QStringLiteral("J"));
            t->Close();
        }
        auto k
            = DDBasic->NewCommand(QStringLiteral("update KASSE set KS_STATUS = 0, KS_ABSCHLUSSAM = "
                                                 ":J where KS_NR = 1 and KS_STATUS = 1"));
        k->SetParam(QStringLiteral("J"), RowValue(now));
        k->ExecSQL();
        const QString guid = RowGuidValue(QString()).toString();
        auto a = DDBasic->NewCommand(QStringLiteral(
            "insert into KASSENABSCHLUSS (KAS_GUID, KAS_KSNR, KAS_ABSCHLUSS) values (:G, 1, :J)"));
        a->SetParam(QStringLiteral("G"), guid);
        a->SetParam(QStringLiteral("J"), RowValue(now));
        a->ExecSQL();
        auto s = DDBasic->NewCommand(QStringLiteral(
            "update ZAHLUNG set Z_ABSCHLUSS = :G where Z_KASSE = 1 and Z_ABSCHLUSS = :L"));
        s->SetParam(QStringLiteral("G"), guid);
        s->SetParam(QStringLiteral("L"), kEmpty);
        s->ExecSQL();
        auto r = DDBasic->NewQuery(QStringLiteral(
            "select Z_TYP, Z_FREMDWRG, count(*), max(Z_ZEITPUNKT), sum(Z_FWBETRAG), sum(Z_BETRAG) "
            "from ZAHLUNG where Z_KASSE = 1 and Z_ABSCHLUSS = :L and Z_ZEITPUNKT > :J group by "
            "Z_TYP, Z_FREMDWRG"));
        r->SetParam(QStringLiteral("L"), kEmpty);
        r->SetParam(QStringLiteral("J"), RowValue(now));
        for (r->Open(); !r->Eof(); r->Next()) { }
        r->Close();
        return true;
    });
    if (!ok)
        qFatal("plain closing failed");
}

// The desks' clock against the plain statement of the server's time, read as the clock is, by
// turns: with the hotel's zone recorded and without one (the zone the session began with).
void ClockCost(const TTestDataModule &m)
{
    constexpr int kReads = 200;
    const QSqlDatabase cn = m.Conn();
    const auto clock = [&] {
        for (int i = 0; i < kReads; ++i)
            KassenJetzt(cn);
    };
    const auto plain = [&] {
        TQuery &q = DDBasic->KeptQuery(QStringLiteral("select clock_timestamp() as JETZT"));
        for (int i = 0; i < kReads; ++i) {
            q.Open();
            q.AsDateTime(QStringLiteral("JETZT"));
            q.Close();
        }
    };
    const QString zone = HotelZone::Recorded(cn);
    if (zone.isEmpty())
        HotelZone::Record(cn, QStringLiteral("Europe/Berlin"));
    clock(); // prepares the statements
    plain();
    TTurns recorded, none;
    for (int i = 0; i < 7; ++i)
        recorded.Turn(i, clock, plain);
    SqlRun(cn,
           QStringLiteral("alter database %1 reset timezone")
               .arg(QuoteServerName(m.Db->Settings().DATABASE)));
    clock();
    for (int i = 0; i < 7; ++i)
        none.Turn(i, clock, plain);
    if (!zone.isEmpty())
        HotelZone::Record(cn, zone);
    out << QStringLiteral("desks' clock, %1 reads: with the hotel's zone recorded %2; without a "
                          "zone recorded %3\n")
               .arg(kReads)
               .arg(recorded.Text(2), none.Text(2));
}

// The correction of the hotel's zone (gastrion-admin zeitzone) at count open movements: how long
// it holds the desks and ZAHLUNG (from its lock to its commit), against a plain UPDATE of the
// same rows, by turns (seven each), Berlin and Tokyo in turn. Goal: within 3 times. Its
// movements are removed afterwards.
void ZoneCorrectionCost(const TTestDataModule &m, int count)
{
    const QSqlDatabase cn = m.Conn();
    const QString kept = HotelZone::Recorded(cn);
    HotelZone::Record(cn, QStringLiteral("Europe/Berlin"));
    Fill(count, QString(), MinutesAgo(10));
    QElapsedTimer clock;
    qint64 locked = -1, committed = -1;
    BeforeSqlStatement = [&](const QString &sql) {
        if (sql.startsWith(QStringLiteral("lock table")))
            locked = clock.nsecsElapsed();
        else if (sql.trimmed().compare(QStringLiteral("COMMIT"), Qt::CaseInsensitive) == 0)
            committed = clock.nsecsElapsed();
    };
    bool tokyo = false;
    size_t carried = 0;
    const auto hold = [&] {
        tokyo = !tokyo;
        TZeitzonenKorrektur k;
        locked = committed = -1;
        clock.start();
        if (!Kasse::ZeitzoneKorrigieren(
                cn, tokyo ? QStringLiteral("Asia/Tokyo") : QStringLiteral("Europe/Berlin"), k))
            qFatal("the correction found a desk open");
        carried = k.Bewegungen.size();
        return double(committed - locked) / 1e6;
    };
    const auto plain = [&] {
        return Millis([&] {
            auto q = DDBasic->NewCommand(QStringLiteral(
                "update ZAHLUNG set Z_ZEITPUNKT = Z_ZEITPUNKT - interval '1 millisecond' where "
                "Z_ABSCHLUSS = :L"));
            q->SetParam(QStringLiteral("L"), kEmpty);
            q->ExecSQL();
        });
    };
    hold(); // prepares the statements
    hold();
    plain();
    TTurns turns;
    for (int i = 0; i < 7; ++i) {
        double ours = 0, plainMs = 0;
        if (i % 2 == 0) {
            ours = hold();
            plainMs = plain();
        } else {
            plainMs = plain();
            ours = hold();
        }
        turns.Add(ours, plainMs);
    }
    BeforeSqlStatement = nullptr;
    auto q = DDBasic->NewCommand(QStringLiteral("delete from ZAHLUNG where Z_ABSCHLUSS = :L"));
    q->SetParam(QStringLiteral("L"), kEmpty);
    q->ExecSQL();
    HotelZone::Record(cn, kept.isEmpty() ? QStringLiteral("Europe/Berlin") : kept);
    if (kept.isEmpty())
        SqlRun(cn,
               QStringLiteral("alter database %1 reset timezone")
                   .arg(QuoteServerName(m.Db->Settings().DATABASE)));
    out << QStringLiteral("correction of the hotel's zone, %1 open movements (%2 carried): its "
                          "hold against a plain UPDATE of them: %3 (goal 3)\n")
               .arg(count)
               .arg(carried)
               .arg(turns.Text(1));
}

// One run on the database GASTRION_TEST_DB names; false when a closing stamped the wrong rows.
bool RunOn(const QString &db, int earlier)
{
    TTestDataModule m;
    if (TestOnPostgres())
        ClockCost(m);

    // A closing with (almost) no earlier shifts, as the base of the growth; the first one only
    // prepares the statements. Each closing closes a fresh shift; the program's closing and the
    // plain statements take turns (seven each), so that a busy machine slows both alike.
    TKassenAbschluss a;
    OpenDesk();
    Fill(kShift, QString(), MinutesAgo(10));
    Kasse::Abschliessen(1, a);
    const auto turns = [&](TTurns &t) {
        for (int i = 0; i < 7; ++i) {
            double ours = 0, plain = 0;
            for (const bool first : {true, false}) {
                OpenDesk();
                Fill(kShift, QString(), MinutesAgo(10));
                if (first == (i % 2 == 0))
                    ours = Millis([&] { Kasse::Abschliessen(1, a); });
                else
                    plain = Millis(PlainClosing);
            }
            t.Add(ours, plain);
        }
    };
    TTurns aloneTurns, earlierTurns;
    turns(aloneTurns);

    for (int done = 0; done < earlier; done += kShift)
        Fill(qMin(kShift, earlier - done),
             QUuid::createUuid().toString(QUuid::WithBraces).toUpper(), MinutesAgo(20000));
    // The planner's statistics, as the server's autovacuum would have them by now.
    SqlRun(DDBasic->Connection(),
           TestOnPostgres() ? QStringLiteral("analyze ZAHLUNG") : QStringLiteral("analyze"));
    turns(earlierTurns);
    // The last closing of the program's own, for the sums below.
    OpenDesk();
    Fill(kShift, QString(), MinutesAgo(10));
    Kasse::Abschliessen(1, a);

    double sums = 0, plainSums = 0;
    size_t rows = 0;
    for (int i = 0; i < 20; ++i) {
        sums += Millis([&] { rows += Kasse::Summen(1, a.Guid).size(); });
        plainSums += Millis([&] {
            auto q = DDBasic->NewQuery(QStringLiteral(
                "select Z_TYP, Z_ZAHLART, Z_FREMDWRG, sum(Z_FWBETRAG) from ZAHLUNG where "
                "Z_KASSE = :K and Z_ABSCHLUSS = :G group by Z_TYP, Z_ZAHLART, Z_FREMDWRG"));
            q->SetParam(QStringLiteral("K"), 1);
            q->SetParam(QStringLiteral("G"), a.Guid);
            for (q->Open(); !q->Eof(); q->Next())
                ++rows;
        });
    }
    out << QStringLiteral("closing %1 movements with %2 earlier rows on %3\n")
               .arg(kShift)
               .arg(earlier)
               .arg(db);
    const double closing = TTurns::Median(earlierTurns.Ours);
    const double alone = TTurns::Median(aloneTurns.Ours);
    const double plain = TTurns::Median(earlierTurns.Plain);
    const double plainAlone = TTurns::Median(aloneTurns.Plain);
    out << QStringLiteral("  closing %1 ms (%2 ms without earlier rows, growth %3), plain "
                          "statements %4 ms (%5 ms, growth %6); with earlier rows %7, without "
                          "%8 (goal 1.5)\n")
               .arg(closing, 0, 'f', 1)
               .arg(alone, 0, 'f', 1)
               .arg(closing / alone, 0, 'f', 2)
               .arg(plain, 0, 'f', 1)
               .arg(plainAlone, 0, 'f', 1)
               .arg(plain / plainAlone, 0, 'f', 2)
               .arg(earlierTurns.Text(1))
               .arg(aloneTurns.Text(1));
    out << QStringLiteral("  report sums %1 ms, plain statement %2 ms, ratio %3 (goal 1.5)\n")
               .arg(sums / 20, 0, 'f', 2)
               .arg(plainSums / 20, 0, 'f', 2)
               .arg(sums / plainSums, 0, 'f', 2);
    out.flush();
    return a.Bewegungen == kShift;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int earlier = smoke ? 100 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    bool stamped = true;
    RunOnBothDatabases(out, [&](const QString &db) {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << db << ": " << why << "\n";
            return;
        }
        if (TestOnPostgres()) {
            TTestDataModule m;
            ZoneCorrectionCost(m, smoke ? 100 : 20000);
        }
        stamped = RunOn(db, earlier) && stamped;
    });
    return stamped ? 0 : 1;
}
