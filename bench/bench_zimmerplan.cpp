// Opening the room plan on 31 days (the widened read of 75 days, sort and filter, the bars' looks,
// the waiting lines and a paint of 1600 x 1000 pixels) against the plain V_PLAN read of its 75
// days, and a scroll step of two days: its read of the two new days against the plain read of the
// same rows, and the whole step (the read, the new bars' looks, layout and a paint of the whole
// plan, none of which a plain read does) in its parts; the step with 93 days cached against the
// step with 31; and the query plans of the frame test in its two forms. Then the editing: the
// booking inquiry against its plain free-room statement, a drag that lengthens or shortens a stay
// (load, change, save with its undo entry, the plan's reload with reset) against the plain save
// statements and the V_PLAN read, and the printout of half the rooms and all of them over 31 days
// (read, pages, PDF). Each plain side is prepared once and reads what the program takes of the same
// rows; program and plain side alternate round by round, and each ratio is given as the minimum,
// median and maximum of the rounds' ratios. The hotel is the shared history fixture
// (bench/benchhistory.h): the rooms, the stored reservations with their bookings, details, guests
// and customers. Run by hand: bench_zimmerplan [rounds] [stored reservations] [rooms] (default 10,
// 100000 and 500); set GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER,
// GASTRION_TEST_PG_TEMPLATE as scripts/test does) to include PostgreSQL, or run it through
// scripts/bench.

#include "benchhistory.h"
#include "booking/prices/preisvarianten.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "roomplan/bpconf.h"
#include "roomplan/bpdata.h"
#include "roomplan/buchungsauskunft.h"
#include "roomplan/planaktion.h"
#include "roomplan/plandruck.h"
#include "roomplan/planfilter.h"
#include "roomplan/plangeometry.h"
#include "roomplan/planundo.h"
#include "roomplan/ui/planpainter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <tuple>
#include "benchplandruck.h"
#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);

constexpr int kDefaultRooms = 500;
constexpr int kMaxRounds = 50;
constexpr int kWidth = 1600, kHeight = 1000;

double Median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString Ms(double v)
{
    return QString::number(v, 'f', 2);
}

// The plan's statement with the frame test as two plain comparisons (the program leaves SQLite
// only the index on RES_BIS, see TBPData::PlanStatement), and as the negated disjunction.
const QString kPlanAnd = QStringLiteral(
    "select * from V_PLAN where RES_DATASTORNO <> 1 and RES_VON < :BIS and RES_BIS > :VON "
    "order by RES_VON, RES_NR, BG_VON, BG_RESNR, BG_KNDNR");
const QString kPlanNotOr = QStringLiteral(
    "select * from V_PLAN where (RES_DATASTORNO <> 1) and not ((RES_VON >= :BIS) or "
    "(RES_BIS <= :VON)) order by RES_VON, RES_NR");

// The plain read of a plan statement over a frame: prepared once, the values the plan takes
// from each row and nothing kept. The plan takes a reservation's columns from its first row
// and only the guest's number and name from the rows after it; the guests' order columns,
// the booking number, board and cancel mark it does not read.
class TPlainRead
{
public:
    TPlainRead(const QSqlDatabase &db, const QString &sql) : q(db)
    {
        q.setForwardOnly(true);
        Check(q.prepare(sql), q);
    }
    int Read(const TZf &zf)
    {
        q.bindValue(QStringLiteral(":VON"), zf.a.toSqlText());
        q.bindValue(QStringLiteral(":BIS"), zf.e.toSqlText());
        BenchHistory::Exec(q);
        if (reservation.isEmpty())
            FindColumns();
        int rows = 0;
        QVariant last;
        while (q.next()) {
            const QVariant nr = PlainValue(q, resNr);
            for (int i : (nr == last ? guest : reservation))
                PlainValue(q, i);
            last = nr;
            ++rows;
        }
        q.finish();
        return rows;
    }

private:
    void FindColumns()
    {
        static const QStringList unread = {QStringLiteral("BG_VON"), QStringLiteral("BG_RESNR"),
                                           QStringLiteral("RES_BUCHNR"),
                                           QStringLiteral("RES_VERPFLEGUNG"),
                                           QStringLiteral("RES_DATASTORNO")};
        static const QStringList guestColumns = {QStringLiteral("BG_KNDNR"),
                                                 QStringLiteral("GAST_NAME1"),
                                                 QStringLiteral("GAST_NAME2")};
        const QSqlRecord record = q.record();
        resNr = record.indexOf(QStringLiteral("RES_NR"));
        for (int i = 0; i < record.count(); ++i) {
            const QString name = record.fieldName(i).toUpper();
            if (i == resNr || unread.contains(name))
                continue;
            reservation << i;
            if (guestColumns.contains(name))
                guest << i;
        }
    }

    QSqlQuery q;
    int resNr = -1;
    QList<int> reservation, guest;
};

// The times of the program's side and of its plain side, taken in turns; the ratio is that of
// each round.
struct TPaired
{
    QList<double> program, plain, ratio;

    // Runs both sides once, the plain side first in every other round.
    void Round(int r, const std::function<void()> &prog, const std::function<void()> &plainSide)
    {
        double a = 0, b = 0;
        if (r % 2 == 0) {
            b = Millis(plainSide);
            a = Millis(prog);
        } else {
            a = Millis(prog);
            b = Millis(plainSide);
        }
        Add(a, b);
    }
    void Add(double a, double b)
    {
        program << a;
        plain << b;
        ratio << (b > 0 ? a / b : 0);
    }
    QString Ratio() const
    {
        QList<double> v = ratio;
        std::sort(v.begin(), v.end());
        if (v.isEmpty())
            return QStringLiteral("-");
        return QStringLiteral("%1/%2/%3")
            .arg(v.first(), 0, 'f', 2)
            .arg(Median(v), 0, 'f', 2)
            .arg(v.last(), 0, 'f', 2);
    }
};

QStringList QueryPlan(const QSqlDatabase &db, const QString &sql, const TZf &zf)
{
    const bool pg = DbKindOf(db) == TDbKind::Postgres;
    QString text = sql;
    text.replace(QStringLiteral(":VON"), QLatin1Char('\'') + zf.a.toSqlText() + QLatin1Char('\''));
    text.replace(QStringLiteral(":BIS"), QLatin1Char('\'') + zf.e.toSqlText() + QLatin1Char('\''));
    QSqlQuery q(db);
    BenchHistory::Run(q, (pg ? QStringLiteral("explain analyze ") : QStringLiteral("explain query plan "))
                             + text);
    QStringList lines;
    while (q.next())
        lines << (pg ? q.value(0).toString() : q.value(3).toString());
    return lines;
}

// The window's own painting (roomplan/ui/planpainter.h) of its four areas, laid out as the
// window lays them out at 1600 x 1000: the scale and the season strip above, the bar area, a
// waiting area of 50 pixels below; the scroll bars' width is left out.
void PaintPlan(QImage &img, const TBPData &bpd, const TZf &zf, const TBPConfSet &d)
{
    TPlanView v;
    v.Bpd = &bpd;
    v.Zf = zf;
    v.Display = d;
    v.NoHalfDay = PreisVarianten.tuvq;
    v.ExactTimes = PreisVarianten.orvik;
    v.AbgerechetStatus = PlanSwitches.AbgerechetStatus;
    v.Today = QDate::currentDate();
    const int scale = 4 * d.ScaleSets.Zeitskala.RowHeight;
    const int saison = d.ScaleSets.Saisonskala.RowHeight + d.ScaleSets.Veranstaltungskala.RowHeight + 5;
    const int warte = 50;
    const QRect skala(0, 0, kWidth, scale);
    const QRect saisonStrip(0, scale, kWidth, saison);
    const QRect beleg(0, scale + saison, kWidth, kHeight - scale - saison - warte);
    const QRect warteArea(0, kHeight - warte, kWidth, warte);
    QPainter p(&img);
    // Each area paints in its own coordinates, as each paint box of the window does.
    const auto area = [&p](const QRect &r, const std::function<void(const QRect &)> &paint) {
        p.save();
        p.translate(r.topLeft());
        p.setClipRect(QRect(QPoint(0, 0), r.size()));
        paint(QRect(QPoint(0, 0), r.size()));
        p.restore();
    };
    area(skala, [&](const QRect &c) { PaintSkalaStrip(p, c, v); });
    area(saisonStrip, [&](const QRect &c) { PaintSaisonStrip(p, c, v); });
    area(beleg, [&](const QRect &c) { PaintBelegArea(p, c, v, ShownRoomRows(bpd), 0); });
    area(warteArea, [&](const QRect &c) { PaintWarteArea(p, c, v, 0); });
}

// Where the time of the last ShowPlan went: looks, filter and layout, paint.
double gLooks = 0, gLayout = 0, gPaint = 0;

// The window's reload after a read: the due looks, the filter, the waiting lines, the paint.
void ShowPlan(TBPData &bpd, const TZf &zf, QImage &img)
{
    const TBPConfSet &d = BPConf.Display;
    gLooks = Millis([&] { RenewBarLooks(bpd, d); });
    gLayout = Millis([&] {
        BPlanFilter(bpd, d.FilterSet);
        LayoutWarteRows(bpd, zf);
    });
    gPaint = Millis([&] { PaintPlan(img, bpd, zf, d); });
}

// What the inquiry shows of a period as one plain statement, prepared once: the active rooms no
// live reservation holds, with their category's name, floor and beds and the end of their last
// stay and the start of their next; every value taken once.
class TPlainFreeRooms
{
public:
    explicit TPlainFreeRooms(const QSqlDatabase &db) : q(db)
    {
        q.setForwardOnly(true);
        Check(q.prepare(QStringLiteral(
                  "select O.OBJ_NR, O.OBJ_TYP, O.OBJ_ETAGE, O.OBJ_BETTEN, O.OBJ_BETTENZUS, T.OBJT_BEZ, "
                  "(select R.RES_BIS from RES R where R.RES_OBJ = O.OBJ_NR and R.RES_BIS <= :VON and "
                  "R.RES_DATASTORNO <> 1 order by R.RES_BIS desc limit 1), "
                  "(select R.RES_VON from RES R where R.RES_OBJ = O.OBJ_NR and R.RES_VON >= :BIS and "
                  "R.RES_DATASTORNO <> 1 order by R.RES_VON limit 1) "
                  "from OBJEKT O join OBJTYP T on T.OBJT_KUERZEL = O.OBJ_TYP where O.OBJ_INAKTIV = 0 "
                  "and not exists (select 1 from RES R where R.RES_OBJ = O.OBJ_NR and "
                  "R.RES_DATASTORNO <> 1 and R.RES_VON < :BIS and R.RES_BIS > :VON) order by O.OBJ_NR")),
              q);
    }
    int Read(const TZf &zf)
    {
        q.bindValue(QStringLiteral(":VON"), zf.a.toSqlText());
        q.bindValue(QStringLiteral(":BIS"), zf.e.toSqlText());
        BenchHistory::Exec(q);
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < 8; ++i)
                PlainValue(q, i);
            ++rows;
        }
        q.finish();
        return rows;
    }

private:
    QSqlQuery q;
};

// What a stay's new departure needs stored at the least: the reservation's end and the
// booking's version, in one transaction, the statements prepared once.
class TPlainSave
{
public:
    explicit TPlainSave(const QSqlDatabase &db) : db(db), res(db), buch(db)
    {
        Check(res.prepare(QStringLiteral("update RES set RES_BIS = :BIS where RES_NR = :NR")), res);
        Check(buch.prepare(QStringLiteral(
                  "update BUCH set BUCH_VERSION = BUCH_VERSION + 1 where BUCH_NR = :NR")),
              buch);
    }
    void Save(int buchNr, int resNr, const TDateTime &bis)
    {
        if (!db.transaction())
            throw std::runtime_error(db.lastError().text().toStdString());
        res.bindValue(QStringLiteral(":BIS"), bis.toSqlText());
        res.bindValue(QStringLiteral(":NR"), resNr);
        BenchHistory::Exec(res);
        buch.bindValue(QStringLiteral(":NR"), buchNr);
        BenchHistory::Exec(buch);
        if (!db.commit())
            throw std::runtime_error(db.lastError().text().toStdString());
    }

private:
    QSqlDatabase db;
    QSqlQuery res, buch;
};

void RunEdit(TTestDataModule &m, const TZf &month, int rounds, int rooms)
{
    const QSqlDatabase db = m.Conn();
    const TZf widened {month.a.addDays(-14), month.e.addDays(30)};
    TPlainRead plainRead(db, TBPData::PlanStatement(DbKindOf(db)));

    // The inquiry for a week in the month, the two sides by turns.
    const TZf week {month.a.addDays(10), month.a.addDays(17)};
    TPaired inquiry;
    int free = 0, plainFree = 0;
    TBuchungsAuskunft auskunft;
    auskunft.LoadKategorien();
    TPlainFreeRooms plainFreeRooms(db);
    for (int r = 0; r < rounds; ++r)
        inquiry.Round(
            r,
            [&] {
                auskunft.Calculate(week.a, week.e);
                free = int(auskunft.SelListe().size());
            },
            [&] { plainFree = plainFreeRooms.Read(week); });
    out << QStringLiteral("  inquiry of a week: %1 ms, ratio %2 (min/median/max; goal 1.5) to its "
                          "plain statement (%3 ms); %4 free rooms (plain %5)\n")
               .arg(Ms(Median(inquiry.program)), inquiry.Ratio(), Ms(Median(inquiry.plain)))
               .arg(free)
               .arg(plainFree);

    // A drag on a stay in the month's middle: one night more, then back.
    TBPData bpd(db);
    if (!bpd.ReadRes(month, true, true))
        throw std::runtime_error(bpd.LastError().toStdString());
    const TBelegItem *item = nullptr;
    for (const auto &row : bpd.ObjRows)
        for (const auto &bar : row->tl)
            if (!item && bar->Beleg && bar->Beleg->Resvon > month.a.addDays(12))
                item = bar->Beleg;
    if (!item)
        throw std::runtime_error("no stay to drag");
    TBarSeen seen = TBarSeen::Of(*item);
    TDMCommon common;
    DMCommon = &common;
    TBuchung working;
    TPlanUndoList undo;
    TPlainSave plainSave(db);
    TPaired drag;
    quint64 dragStatements = 0;
    for (int r = 0; r < rounds; ++r) {
        const TDateTime bis = seen.Bis.addDays(r % 2 == 0 ? 1 : -1);
        const quint64 before = SqlStatementsRun();
        const double program = Millis([&] {
            m.Env.Msgs().QueueAnswer(mrYes);
            TPlanAktion aktion(working, &undo);
            if (aktion.Veraendern(seen, seen.Von, bis) != TPlanResult::Done)
                throw std::runtime_error("the drag was not stored");
            if (!bpd.ReadRes(month, true, true))
                throw std::runtime_error(bpd.LastError().toStdString());
            RenewBarLooks(bpd, BPConf.Display);
        });
        dragStatements = SqlStatementsRun() - before;
        seen = TBarSeen::Of(*bpd.GetBelegItemByResNr(seen.ResNr));
        // The same end stored again: the plain side writes what the program wrote.
        const double plain = Millis([&] {
            plainSave.Save(seen.BuchNr, seen.ResNr, seen.Bis);
            plainRead.Read(widened);
        });
        drag.Add(program, plain);
    }
    DMCommon = nullptr;
    out << QStringLiteral("  drag edit (load, change, save with undo entry, reload with reset): "
                          "%1 ms, ratio %2 (min/median/max; goal 1.5) to the plain save "
                          "statements and the V_PLAN read (%3 ms); %4 statements\n")
               .arg(Ms(Median(drag.program)), drag.Ratio(), Ms(Median(drag.plain)))
               .arg(dragStatements);

    // The printout: the house's first half of the rooms, then all of them.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plan.pdf"));
    QList<double> printHalf, printAll;
    int pagesHalf = 0, pagesAll = 0;
    QSqlQuery q(db);
    const int printRounds = std::max(1, rounds / 2);
    BenchHistory::Run(q, QStringLiteral("update OBJEKT set OBJ_INAKTIV = 1 where OBJ_NR > %1")
                             .arg(rooms / 2));
    for (int r = 0; r < printRounds; ++r)
        printHalf << Millis([&] { pagesHalf = PrintMonth(db, month, pdf); });
    BenchHistory::Run(q, QStringLiteral("update OBJEKT set OBJ_INAKTIV = 0"));
    for (int r = 0; r < printRounds; ++r)
        printAll << Millis([&] { pagesAll = PrintMonth(db, month, pdf); });
    out << QStringLiteral("  printout of 31 days: %1 rooms %2 ms (%3 pages), %4 rooms %5 ms (%6 "
                          "pages), ratio %7 (goal 2.2)\n\n")
               .arg(rooms / 2)
               .arg(Ms(Median(printHalf)))
               .arg(pagesHalf)
               .arg(rooms)
               .arg(Ms(Median(printAll)))
               .arg(pagesAll)
               .arg(Median(printAll) / Median(printHalf), 0, 'f', 2);
    out.flush();
}

void RunOn(const QString &label, int rounds, int stored, int rooms)
{
    TTestDataModule m(QString(), {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')")});
    const QSqlDatabase db = m.Conn();
    QElapsedTimer fixture;
    fixture.start();
    const int lastDay = BenchHistory::StoreHistory(db, rooms, stored);
    BenchHistory::AddBookingRows(db);
    out << label << QStringLiteral(" (%1 rooms, %2 stored reservations, fixture %3 s)\n")
                        .arg(rooms)
                        .arg(stored)
                        .arg(fixture.elapsed() / 1000.0, 0, 'f', 1);

    // The visible month lies in the history's busy part, with days after it still booked.
    const TZf month {BenchHistory::Day(lastDay - 120), BenchHistory::Day(lastDay - 89)};
    const TZf widened {month.a.addDays(-14), month.e.addDays(30)};
    const TZf step {month.a.addDays(2), month.e.addDays(2)};
    const TZf newDays {month.e, step.e};
    const TZf cached93 {month.e.addDays(-93), month.e};

    // On PostgreSQL the program prepares its plan statement for each read, so the server plans
    // it for the frame at hand. A statement prepared once is planned for any frame after its fifth run,
    // which PostgreSQL answers by walking RES_VON over the whole past: the plain sides are
    // planned for their frame each run as well.
    if (DbKindOf(db) == TDbKind::Postgres)
        SqlRun(db, QStringLiteral("set plan_cache_mode = force_custom_plan"));
    const QString program = TBPData::PlanStatement(DbKindOf(db));
    TPlainRead plainProgram(db, program), plainAnd(db, kPlanAnd), plainNotOr(db, kPlanNotOr);
    out << QStringLiteral("  V_PLAN rows: 75 days %1, 31 days %2, the step's 2 days %3\n")
               .arg(plainAnd.Read(widened))
               .arg(plainAnd.Read(month))
               .arg(plainAnd.Read(newDays));
    for (const auto &[name, sql, zf] :
         {std::tuple {"the program's, 75 days", program, widened},
          std::tuple {"the program's, the step's 2 days", program, newDays},
          std::tuple {"RES_VON < :BIS AND RES_BIS > :VON, 75 days", kPlanAnd, widened},
          std::tuple {"NOT (RES_VON >= :BIS OR RES_BIS <= :VON), 75 days", kPlanNotOr, widened}}) {
        out << QStringLiteral("  query plan, %1:\n").arg(QLatin1String(name));
        for (const QString &line : QueryPlan(db, sql, zf))
            out << QStringLiteral("    ") << line << "\n";
    }

    QList<double> rowsRead, frameRead, looks, layout, paint, stepRead93, plainForms[2];
    QList<double> stepLooks, stepLayout, stepPaint;
    TPaired open, step31, stepRead31, step93;
    quint64 openStatements = 0, stepStatements = 0, innerStepStatements = 0;
    int cachedAfterOpen = 0;
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    {
        // The first text drawn loads the fonts: once per process, not per paint.
        TBPData bpd(db);
        bpd.ReadRes(month, true, false);
        ShowPlan(bpd, month, img);
    }
    for (int r = 0; r < rounds; ++r) {
        plainForms[0] << Millis([&] { plainAnd.Read(widened); });
        plainForms[1] << Millis([&] { plainNotOr.Read(widened); });

        quint64 before = 0;
        open.Round(
            r,
            [&] {
                before = SqlStatementsRun();
                std::unique_ptr<TBPData> bpd;
                rowsRead << Millis([&] { bpd = std::make_unique<TBPData>(db); });
                frameRead << Millis([&] {
                    if (!bpd->ReadRes(month, true, true))
                        throw std::runtime_error(bpd->LastError().toStdString());
                });
                ShowPlan(*bpd, month, img);
                looks << gLooks;
                layout << gLayout;
                paint << gPaint;
                cachedAfterOpen = bpd->CachedResCount();
                openStatements = SqlStatementsRun() - before;
            },
            [&] { plainProgram.Read(widened); });

        // A step of the continuous scroll reads without widening: only the two new days. The
        // plain read of them runs right before or after the step with 31 days cached.
        double times[2] = {}, reads[2] = {}, plainNew = 0;
        const auto readNew = [&] { plainNew = Millis([&] { plainProgram.Read(newDays); }); };
        int i = 0;
        for (const TZf &cached : {month, cached93}) {
            TBPData bpd(db);
            if (!bpd.ReadRes(cached, true, false))
                throw std::runtime_error(bpd.LastError().toStdString());
            ShowPlan(bpd, month, img);
            if (i == 0 && r % 2 == 0)
                readNew();
            before = SqlStatementsRun();
            times[i] = Millis([&] {
                reads[i] = Millis([&] {
                    if (!bpd.ReadRes(step, false, false))
                        throw std::runtime_error(bpd.LastError().toStdString());
                });
                ShowPlan(bpd, step, img);
            });
            stepStatements = SqlStatementsRun() - before;
            if (i == 0) {
                stepLooks << gLooks;
                stepLayout << gLayout;
                stepPaint << gPaint;
                if (r % 2 != 0)
                    readNew();
            }
            ++i;
        }
        step31.Add(times[0], plainNew);
        stepRead31.Add(reads[0], plainNew);
        step93.Add(times[1], times[0]);
        stepRead93 << reads[1];
        // Inside the widened span a step reads nothing.
        TBPData bpd(db);
        bpd.ReadRes(month, true, true);
        before = SqlStatementsRun();
        bpd.ReadRes(step, false, false);
        innerStepStatements = SqlStatementsRun() - before;
    }
    out << QStringLiteral("  plain V_PLAN 75 days: %1 ms (plain AND form %2 ms, NOT-OR form %3 ms); "
                          "the step's 2 days %4 ms\n")
               .arg(Ms(Median(open.plain)), Ms(Median(plainForms[0])), Ms(Median(plainForms[1])),
                    Ms(Median(step31.plain)));
    out << QStringLiteral("  open on 31 days: %1 ms (goal 500), ratio %2 (min/median/max; goal "
                          "1.5) to the plain read of its 75 days; %3 statements, %4 reservations "
                          "cached\n")
               .arg(Ms(Median(open.program)), open.Ratio())
               .arg(openStatements)
               .arg(cachedAfterOpen);
    out << QStringLiteral("    of it: rooms %1 ms, widened read %2 ms, looks %3 ms, filter and "
                          "layout %4 ms, paint %5 ms\n")
               .arg(Ms(Median(rowsRead)), Ms(Median(frameRead)), Ms(Median(looks)),
                    Ms(Median(layout)), Ms(Median(paint)));
    out << QStringLiteral("  step of 2 days, 31 days cached: %1 ms (goal 150); its read %2 ms, "
                          "ratio %3 (min/median/max; goal 1.5) to the plain read of the same rows "
                          "(%4 ms); %5 statements (inside the widened span: %6)\n")
               .arg(Ms(Median(step31.program)), Ms(Median(stepRead31.program)),
                    stepRead31.Ratio(), Ms(Median(step31.plain)))
               .arg(stepStatements)
               .arg(innerStepStatements);
    out << QStringLiteral("    of it besides the read: looks %1 ms, filter and layout %2 ms, "
                          "paint %3 ms; the whole step against the plain read: ratio %4 "
                          "(min/median/max; the plain side neither lays out nor paints)\n")
               .arg(Ms(Median(stepLooks)), Ms(Median(stepLayout)), Ms(Median(stepPaint)),
                    step31.Ratio());
    out << QStringLiteral("  step of 2 days, 93 days cached: %1 ms, ratio %2 (min/median/max) to "
                          "31 cached (goal 1.2); the read of the new days %3 ms against %4 ms\n")
               .arg(Ms(Median(step93.program)), step93.Ratio(), Ms(Median(stepRead93)),
                    Ms(Median(stepRead31.program)));
    out.flush();
    RunEdit(m, month, rounds, rooms);
}

} // namespace

int main(int argc, char **argv)
{
    // The paint needs fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1 : argc > 1 ? std::clamp(atoi(argv[1]), 1, kMaxRounds) : 10;
    // The smoke run's history reaches the month 120 days back that the drag needs.
    const int stored = smoke ? 1000 : argc > 2 ? std::max(atoi(argv[2]), 0) : 100000;
    const int rooms = smoke ? 10 : argc > 3 ? std::max(atoi(argv[3]), 10) : kDefaultRooms;
    try {
        RunOnBothDatabases(out, [&](const QString &label) { RunOn(label, rounds, stored, rooms); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
