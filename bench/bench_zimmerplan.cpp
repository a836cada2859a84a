// Opening the room plan on 31 days (the widened read of 75 days, sort and filter, the bars'
// looks, the waiting lines and a paint of 1600 x 1000 pixels) and a scroll step of two days
// (reading the two new days, looks, layout, paint), each against the plain V_PLAN query for the
// same days; the step with 93 days cached against the step with 31; and the query plans of the
// frame test in its two forms. Then the editing: the booking inquiry against its plain
// free-room statement, a drag that lengthens or shortens a stay (load, change, save with its
// undo entry, the plan's reload with reset) against the plain save statements and the V_PLAN
// read, and the printout of 250 and 500 rooms over 31 days (read, pages, PDF). The hotel is the shared history fixture (bench/benchhistory.h):
// 500 rooms, the stored reservations with their bookings, details, guests and customers. Run by
// hand: bench_zimmerplan [rounds] [stored reservations] (default 10 and 100000); set
// GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as
// scripts/test does) to include PostgreSQL, or run it through scripts/bench.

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
#include "benchtools.h"

namespace {

QTextStream out(stdout);

constexpr int kRooms = 500;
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

// The plain query: every column of every row of the frame, nothing kept.
int PlainQuery(const QSqlDatabase &db, const QString &sql, const TZf &zf)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    q.bindValue(QStringLiteral(":VON"), zf.a.toSqlText());
    q.bindValue(QStringLiteral(":BIS"), zf.e.toSqlText());
    BenchHistory::Exec(q);
    int rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            q.value(i);
        ++rows;
    }
    return rows;
}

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

// What the inquiry shows of a period as one plain statement: the active rooms no live
// reservation holds, with their category's name, floor and beds and the end of their last stay
// and the start of their next; every value taken once.
int PlainFreeRooms(QSqlQuery &q, const TZf &zf)
{
    if (!q.isActive() && q.lastQuery().isEmpty()) {
        q.setForwardOnly(true);
        q.prepare(QStringLiteral(
            "select O.OBJ_NR, O.OBJ_TYP, O.OBJ_ETAGE, O.OBJ_BETTEN, O.OBJ_BETTENZUS, T.OBJT_BEZ, "
            "(select R.RES_BIS from RES R where R.RES_OBJ = O.OBJ_NR and R.RES_BIS <= :VON and "
            "R.RES_DATASTORNO <> 1 order by R.RES_BIS desc limit 1), "
            "(select R.RES_VON from RES R where R.RES_OBJ = O.OBJ_NR and R.RES_VON >= :BIS and "
            "R.RES_DATASTORNO <> 1 order by R.RES_VON limit 1) "
            "from OBJEKT O join OBJTYP T on T.OBJT_KUERZEL = O.OBJ_TYP where O.OBJ_INAKTIV = 0 "
            "and not exists (select 1 from RES R where R.RES_OBJ = O.OBJ_NR and "
            "R.RES_DATASTORNO <> 1 and R.RES_VON < :BIS and R.RES_BIS > :VON) order by O.OBJ_NR"));
    }
    q.bindValue(QStringLiteral(":VON"), zf.a.toSqlText());
    q.bindValue(QStringLiteral(":BIS"), zf.e.toSqlText());
    BenchHistory::Exec(q);
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < 8; ++i)
            q.value(i);
        ++rows;
    }
    q.finish();
    return rows;
}

// What a stay's new departure needs stored at the least: the reservation's end and the
// booking's version, in one transaction.
void PlainSave(const QSqlDatabase &db, int buchNr, int resNr, const TDateTime &bis)
{
    QSqlQuery q(db);
    BenchHistory::Run(q, QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral("update RES set RES_BIS = :BIS where RES_NR = :NR"));
    q.bindValue(QStringLiteral(":BIS"), bis.toSqlText());
    q.bindValue(QStringLiteral(":NR"), resNr);
    BenchHistory::Exec(q);
    q.prepare(QStringLiteral("update BUCH set BUCH_VERSION = BUCH_VERSION + 1 where BUCH_NR = :NR"));
    q.bindValue(QStringLiteral(":NR"), buchNr);
    BenchHistory::Exec(q);
    BenchHistory::Run(q, QStringLiteral("COMMIT"));
}

// The printout of the month on A4 in landscape for the active rooms: read, pages, PDF.
int PrintMonth(const QSqlDatabase &db, const TZf &month, const QString &pdf)
{
    TBPDruckProp p;
    p.von = month.a;
    p.bis = month.e.addDays(-1);
    TPlanDruckBlatt blatt;
    blatt.Druckbereich = QRectF(5, 5, 287, 200);
    TPlanDruckKopf kopf;
    kopf.Firma = QStringLiteral("Hotel");
    kopf.Jetzt = QDateTime::currentDateTime();
    const TPlanDruck druck(p, blatt, kopf, TPlanDruckArt());
    TBPData bpd(db);
    if (!bpd.ReadRes(druck.Frame(), true, false))
        throw std::runtime_error(bpd.LastError().toStdString());
    const TPageList pages = druck.Pages(bpd);
    QString error;
    if (!PageRender::WritePdf(pages, pdf, QStringLiteral("Belegungsplan"), error))
        throw std::runtime_error(error.toStdString());
    return int(pages.size());
}

void RunEdit(TTestDataModule &m, const TZf &month, int rounds)
{
    const QSqlDatabase db = m.Conn();
    const TZf widened {month.a.addDays(-14), month.e.addDays(30)};
    const QString program = TBPData::PlanStatement(DbKindOf(db));

    // The inquiry for a week in the month, the two sides by turns.
    const TZf week {month.a.addDays(10), month.a.addDays(17)};
    QList<double> inquiry, plainInquiry, inquiryRatios;
    int free = 0, plainFree = 0;
    TBuchungsAuskunft auskunft;
    auskunft.LoadKategorien();
    QSqlQuery plainQuery(db);
    for (int r = 0; r < rounds + 1; ++r) {
        double o = 0, p = 0;
        const auto ours = [&] {
            o = Millis([&] {
                auskunft.Calculate(week.a, week.e);
                free = int(auskunft.SelListe().size());
            });
        };
        const auto plainSide = [&] { p = Millis([&] { plainFree = PlainFreeRooms(plainQuery, week); }); };
        if (r % 2 == 0) {
            ours();
            plainSide();
        } else {
            plainSide();
            ours();
        }
        if (r == 0)
            continue; // prepares both sides' statements
        inquiry << o;
        plainInquiry << p;
        inquiryRatios << o / p;
    }
    std::sort(inquiryRatios.begin(), inquiryRatios.end());
    out << QStringLiteral("  inquiry of a week: %1 ms, ratio min/median/max %2/%3/%4 to its plain "
                          "statement (%5 ms; goal 1.5); %6 free rooms (plain %7)\n")
               .arg(Ms(Median(inquiry)))
               .arg(inquiryRatios.first(), 0, 'f', 2)
               .arg(Median(inquiryRatios), 0, 'f', 2)
               .arg(inquiryRatios.last(), 0, 'f', 2)
               .arg(Ms(Median(plainInquiry)))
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
    QList<double> drag, plain;
    quint64 dragStatements = 0;
    for (int r = 0; r < rounds; ++r) {
        const TDateTime bis = seen.Bis.addDays(r % 2 == 0 ? 1 : -1);
        const quint64 before = SqlStatementsRun();
        drag << Millis([&] {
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
        plain << Millis([&] {
            PlainSave(db, seen.BuchNr, seen.ResNr, seen.Bis);
            PlainQuery(db, program, widened);
        });
    }
    DMCommon = nullptr;
    out << QStringLiteral("  drag edit (load, change, save with undo entry, reload with reset): "
                          "%1 ms, ratio %2 to the plain save statements and the V_PLAN read "
                          "(%3 ms; goal 1.5); %4 statements\n")
               .arg(Ms(Median(drag)))
               .arg(Median(drag) / Median(plain), 0, 'f', 2)
               .arg(Ms(Median(plain)))
               .arg(dragStatements);

    // The printout: the house's first 250 rooms, then all 500.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plan.pdf"));
    QList<double> print250, print500;
    int pages250 = 0, pages500 = 0;
    QSqlQuery q(db);
    const int printRounds = std::max(1, rounds / 2);
    BenchHistory::Run(q, QStringLiteral("update OBJEKT set OBJ_INAKTIV = 1 where OBJ_NR > %1")
                             .arg(kRooms / 2));
    for (int r = 0; r < printRounds; ++r)
        print250 << Millis([&] { pages250 = PrintMonth(db, month, pdf); });
    BenchHistory::Run(q, QStringLiteral("update OBJEKT set OBJ_INAKTIV = 0"));
    for (int r = 0; r < printRounds; ++r)
        print500 << Millis([&] { pages500 = PrintMonth(db, month, pdf); });
    out << QStringLiteral("  printout of 31 days: 250 rooms %1 ms (%2 pages), 500 rooms %3 ms (%4 "
                          "pages), ratio %5 (goal 2.2)\n\n")
               .arg(Ms(Median(print250)))
               .arg(pages250)
               .arg(Ms(Median(print500)))
               .arg(pages500)
               .arg(Median(print500) / Median(print250), 0, 'f', 2);
    out.flush();
}

void RunOn(const QString &label, int rounds, int stored)
{
    TTestDataModule m(QString(), {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')")});
    const QSqlDatabase db = m.Conn();
    QElapsedTimer fixture;
    fixture.start();
    const int lastDay = BenchHistory::StoreHistory(db, kRooms, stored);
    BenchHistory::AddBookingRows(db);
    out << label << QStringLiteral(" (%1 rooms, %2 stored reservations, fixture %3 s)\n")
                        .arg(kRooms)
                        .arg(stored)
                        .arg(fixture.elapsed() / 1000.0, 0, 'f', 1);

    // The visible month lies in the history's busy part, with days after it still booked.
    const TZf month {BenchHistory::Day(lastDay - 120), BenchHistory::Day(lastDay - 89)};
    const TZf widened {month.a.addDays(-14), month.e.addDays(30)};
    const TZf step {month.a.addDays(2), month.e.addDays(2)};
    const TZf newDays {month.e, step.e};
    const TZf cached93 {month.e.addDays(-93), month.e};

    out << QStringLiteral("  V_PLAN rows: 75 days %1, 31 days %2, the step's 2 days %3\n")
               .arg(PlainQuery(db, kPlanAnd, widened))
               .arg(PlainQuery(db, kPlanAnd, month))
               .arg(PlainQuery(db, kPlanAnd, newDays));
    const QString program = TBPData::PlanStatement(DbKindOf(db));
    for (const auto &[name, sql] :
         {std::pair {"the program's", program},
          std::pair {"RES_VON < :BIS AND RES_BIS > :VON", kPlanAnd},
          std::pair {"NOT (RES_VON >= :BIS OR RES_BIS <= :VON)", kPlanNotOr}}) {
        out << QStringLiteral("  query plan, %1 (75 days):\n").arg(QLatin1String(name));
        for (const QString &line : QueryPlan(db, sql, widened))
            out << QStringLiteral("    ") << line << "\n";
    }

    QList<double> rowsRead, frameRead, looks, layout, paint, stepRead31, stepRead93;
    QList<double> plainProgram, plainAnd, plainNotOr, plain31, plainStep, open, step31, step93;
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
        plainProgram << Millis([&] { PlainQuery(db, program, widened); });
        plainAnd << Millis([&] { PlainQuery(db, kPlanAnd, widened); });
        plainNotOr << Millis([&] { PlainQuery(db, kPlanNotOr, widened); });
        plain31 << Millis([&] { PlainQuery(db, program, month); });
        plainStep << Millis([&] { PlainQuery(db, program, newDays); });

        quint64 before = SqlStatementsRun();
        open << Millis([&] {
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
        });
        openStatements = SqlStatementsRun() - before;

        // A step of the continuous scroll reads without widening: only the two new days.
        for (const auto &[cached, times, reads] :
             {std::tuple {month, &step31, &stepRead31}, std::tuple {cached93, &step93, &stepRead93}}) {
            TBPData bpd(db);
            if (!bpd.ReadRes(cached, true, false))
                throw std::runtime_error(bpd.LastError().toStdString());
            ShowPlan(bpd, month, img);
            before = SqlStatementsRun();
            *times << Millis([&] {
                *reads << Millis([&] {
                    if (!bpd.ReadRes(step, false, false))
                        throw std::runtime_error(bpd.LastError().toStdString());
                });
                ShowPlan(bpd, step, img);
            });
            stepStatements = SqlStatementsRun() - before;
        }
        // Inside the widened span a step reads nothing.
        TBPData bpd(db);
        bpd.ReadRes(month, true, true);
        before = SqlStatementsRun();
        bpd.ReadRes(step, false, false);
        innerStepStatements = SqlStatementsRun() - before;
    }
    out << QStringLiteral("  plain V_PLAN 75 days: %1 ms (plain AND form %2 ms, NOT-OR form %3 ms); "
                          "31 days %4 ms; the step's 2 days %5 ms\n")
               .arg(Ms(Median(plainProgram)), Ms(Median(plainAnd)), Ms(Median(plainNotOr)),
                    Ms(Median(plain31)), Ms(Median(plainStep)));
    out << QStringLiteral("  open on 31 days: %1 ms, ratio %2 to the plain query of its 75 days "
                          "(goal 1.5); %3 statements, %4 reservations cached\n")
               .arg(Ms(Median(open)))
               .arg(Median(open) / Median(plainProgram), 0, 'f', 2)
               .arg(openStatements)
               .arg(cachedAfterOpen);
    out << QStringLiteral("    of it: rooms %1 ms, widened read %2 ms, looks %3 ms, filter and "
                          "layout %4 ms, paint %5 ms\n")
               .arg(Ms(Median(rowsRead)), Ms(Median(frameRead)), Ms(Median(looks)),
                    Ms(Median(layout)), Ms(Median(paint)));
    out << QStringLiteral("  step of 2 days, 31 days cached: %1 ms, ratio %2 to the plain query of "
                          "the 31 shown days; %3 statements (inside the widened span: %4)\n")
               .arg(Ms(Median(step31)))
               .arg(Median(step31) / Median(plain31), 0, 'f', 2)
               .arg(stepStatements)
               .arg(innerStepStatements);
    out << QStringLiteral("  step of 2 days, 93 days cached: %1 ms, ratio %2 to 31 cached (goal "
                          "1.2); the read of the new days %3 ms against %4 ms\n")
               .arg(Ms(Median(step93)))
               .arg(Median(step93) / Median(step31), 0, 'f', 2)
               .arg(Ms(Median(stepRead93)), Ms(Median(stepRead31)));
    out.flush();
    RunEdit(m, month, rounds);
}

} // namespace

int main(int argc, char **argv)
{
    // The paint needs fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::clamp(atoi(argv[1]), 1, kMaxRounds) : 10;
    const int stored = argc > 2 ? std::max(atoi(argv[2]), 0) : 100000;
    try {
        qputenv("GASTRION_TEST_DB", "sqlite");
        RunOn(QStringLiteral("SQLite"), rounds, stored);
        if (!qEnvironmentVariableIsEmpty("GASTRION_TEST_PG")) {
            qputenv("GASTRION_TEST_DB", "pg");
            RunOn(QStringLiteral("PostgreSQL"), rounds, stored);
        }
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
