// A hotel's year at its full size: 1,000 rooms and 300,000 stored reservations (the shared
// history fixture, bench/benchhistory.h, with bookings, details, guests and customers), an
// invoice of its lodging with a payment for every stay that was not cancelled, and the accounts
// the exports need (customers, rooms, payment types). The data is stored once per database; then
// each action a user waits for runs against the plain statements that read or write the same
// rows (prepared once, the same columns), the two sides alternating round by round: the room
// plan opened on a month and a scroll step, the day's arrivals, the free-room search and a
// booking's save, an invoice's save, a cash closing, the occupancy statistic of a year and a
// month's DATEV batch. Prints per action the median time and the minimum, median and maximum of
// the rounds' ratios; an action of more than a second names the statement it spent the most time
// in. Run by hand: bench_hotelyear [rounds] [stored reservations] (default 5 and 300000); with
// GASTRION_TEST_PG set (as scripts/bench does) it runs on PostgreSQL too.

#include "benchhistory.h"
#include "benchlodging.h"
#include "benchtools.h"
#include "plainvalue.h"
#include "billing/datevexport.h"
#include "billing/exportdatei.h"
#include "billing/kasse.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/kasseoffen.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/money/mwst.h"
#include "frontdesk/tageslisten.h"
#include "reports/statauslastung.h"
#include "roomplan/bpconf.h"
#include "roomplan/bpdata.h"
#include "roomplan/planfilter.h"
#include "roomplan/plangeometry.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RECHDET.h"
#include "db/tables/RECHNUNG.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "db/tables/ZAHLUNG.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <array>
#include <functional>

namespace {

QTextStream out(stdout);

constexpr int kRooms = 1000;
constexpr int kMaxRounds = 30;
constexpr int kShift = 300; // the movements of a cash closing's shift
constexpr double kWaitMs = 1000; // what a user waits for: its statement is named
int gRound = 0; // the round Measure runs
const QString kEmptyGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

double HYMedian(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Where one piece of work spends its time, statement by statement: each statement is given the
// time from its start to the next statement's (its rows read and handled included).
class TStatementTimes
{
public:
    void Start()
    {
        m_clock.start();
        m_current.clear();
        m_at = 0;
        BeforeSqlStatement = [this](const QString &sql) { Switch(sql); };
    }
    void Stop()
    {
        Switch(QString());
        BeforeSqlStatement = nullptr;
    }
    // The statement that took the longest of all measured, with its share of them.
    QString Longest() const
    {
        QString sql;
        double most = 0, all = 0;
        for (auto it = m_ms.constBegin(); it != m_ms.constEnd(); ++it) {
            all += it.value();
            if (it.value() > most) {
                most = it.value();
                sql = it.key();
            }
        }
        if (sql.isEmpty())
            return QStringLiteral("(keine Anweisung)");
        return QStringLiteral("%1 % der Zeit in Anweisungen: %2")
            .arg(all > 0 ? 100 * most / all : 0, 0, 'f', 0)
            .arg(sql.simplified().left(400));
    }

private:
    void Switch(const QString &sql)
    {
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        if (!m_current.isEmpty())
            m_ms[m_current] += now - m_at;
        m_current = sql;
        m_at = now;
    }

    QElapsedTimer m_clock;
    QString m_current;
    double m_at = 0;
    QHash<QString, double> m_ms;
};

// One action against its plain statements, both sides in alternating order, each after the
// setup (untimed). An action without a setup that takes a few milliseconds runs several times a
// round, so that one interruption by the shared machine's other programs does not make the
// round's ratio.
struct TAction
{
    QString Name;
    std::function<void()> Setup;
    std::function<void()> Ours, Plain;
};

constexpr double kRoundMs = 50; // the least a round of a short action takes

void Measure(const TAction &a, int rounds)
{
    QList<double> ours, plain, ratios;
    TStatementTimes times;
    int runs = 1; // runs of each side a round
    if (!a.Setup) {
        // Once each, untimed: what the connection prepares, and the runs a round needs.
        gRound = 0;
        const double first = std::min(Millis(a.Ours), Millis(a.Plain));
        runs = std::clamp(int(kRoundMs / std::max(first, 0.01)), 1, 200);
    }
    const auto repeated = [&](const std::function<void()> &work) {
        return Millis([&] {
                   for (int i = 0; i < runs; ++i)
                       work();
               })
            / runs;
    };
    for (int r = 0; r < rounds; ++r) {
        gRound = r;
        double o = 0, p = 0;
        const auto runOurs = [&] {
            if (a.Setup)
                a.Setup();
            times.Start();
            o = repeated(a.Ours);
            times.Stop();
        };
        const auto runPlain = [&] {
            if (a.Setup)
                a.Setup();
            p = repeated(a.Plain);
        };
        if (r % 2 == 0) {
            runOurs();
            runPlain();
        } else {
            runPlain();
            runOurs();
        }
        ours << o;
        plain << p;
        ratios << o / std::max(p, 0.001);
    }
    std::sort(ratios.begin(), ratios.end());
    out << QStringLiteral("  %1 %2 ms, plain %3 ms, ratio min %4 median %5 max %6\n")
               .arg(a.Name, -34)
               .arg(HYMedian(ours), 9, 'f', 1)
               .arg(HYMedian(plain), 9, 'f', 1)
               .arg(ratios.first(), 0, 'f', 2)
               .arg(HYMedian(ratios), 0, 'f', 2)
               .arg(ratios.last(), 0, 'f', 2);
    if (HYMedian(ours) > kWaitMs)
        out << QStringLiteral("    über %1 s: %2\n").arg(kWaitMs / 1000).arg(times.Longest());
    out.flush();
}

// A prepared statement run with its parameters, every column of every row read.
int ReadAll(QSqlQuery &q, const QList<QPair<QString, QVariant>> &params)
{
    for (const auto &[name, value] : params)
        q.bindValue(u':' + name, value);
    Check(q.exec(), q);
    int rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            PlainValue(q, i);
        ++rows;
    }
    q.finish();
    return rows;
}

QSqlQuery Prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    Check(q.prepare(sql), q);
    return q;
}

QString Sql(const TDateTime &t)
{
    return t.toSqlText();
}

// Rows the program wrote, stored again by plain prepared inserts: the same columns and values,
// the numbering columns moved by an offset per copy, fresh GUIDs in the key columns.
class TPlainCopy
{
public:
    TPlainCopy(const QSqlDatabase &db) : m_db(db) { }

    void Add(const QString &table, const QString &where, const QStringList &numbers,
             const QString &guidKey = QString())
    {
        QSqlQuery q(m_db);
        Check(q.exec(QStringLiteral("select * from %1 where %2").arg(table, where)), q);
        TTable t;
        t.Numbers = numbers;
        t.GuidKey = guidKey;
        while (q.next())
            t.Rows << q.record();
        if (t.Rows.isEmpty())
            throw std::runtime_error(("no rows in " + table).toStdString());
        QStringList names, params;
        for (int i = 0; i < t.Rows.first().count(); ++i) {
            names << t.Rows.first().fieldName(i);
            params << QStringLiteral(":C%1").arg(i);
        }
        t.Insert = std::make_unique<QSqlQuery>(m_db);
        Check(t.Insert->prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                    .arg(table, names.join(u", "), params.join(u", "))),
              *t.Insert);
        m_tables.push_back(std::move(t));
    }

    void Store(int offset)
    {
        for (TTable &t : m_tables)
            for (const QSqlRecord &row : std::as_const(t.Rows)) {
                for (int i = 0; i < row.count(); ++i) {
                    const QString name = row.fieldName(i).toUpper();
                    QVariant v = row.value(i);
                    if (t.Numbers.contains(name) && v.toInt() > 0)
                        v = v.toInt() + offset;
                    else if (name == t.GuidKey)
                        v = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
                    t.Insert->bindValue(i, v);
                }
                Check(t.Insert->exec(), *t.Insert);
            }
    }

private:
    struct TTable
    {
        QList<QSqlRecord> Rows;
        QStringList Numbers;
        QString GuidKey;
        std::unique_ptr<QSqlQuery> Insert;
    };
    QSqlDatabase m_db;
    std::vector<TTable> m_tables;
};

void Transaction(const QSqlDatabase &db, const std::function<void()> &work)
{
    QSqlQuery q(db);
    Check(q.exec(DbKindOf(db) == TDbKind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                 : QStringLiteral("BEGIN")),
          q);
    work();
    Check(q.exec(QStringLiteral("COMMIT")), q);
}

// The year's invoices: one per stay that was not cancelled, dated on its departure, of its
// lodging (a position of the booking's account on its room) and paid at desk 1 in the closed
// shifts; the accounts the DATEV batch books on: the rooms', the customers', the payment types'.
void StoreInvoices(const QSqlDatabase &db)
{
    // Statements over the whole history: longer than an interactive statement may take.
    const TUnboundedWaits waits(db);
    QSqlQuery q(db);
    const QStringList steps = {
        QStringLiteral("update OBJEKT set OBJ_KONTO = '8000', OBJ_AUSLASTUNG = 1, "
                       "OBJ_BEHERBERGUNG = 1"),
        QStringLiteral("update KND set KND_KONTO = cast(10000 + KND_NR - %1 as varchar(10)) "
                       "where KND_NR >= %1")
            .arg(BenchHistory::FirstKndNr),
        QStringLiteral("update ZAHLART set ZA_KONTO = '1000'"),
        QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_VON, LK_BIS, "
                       "LK_LSTART, LK_OBJTYP, LK_OBJNR, LK_STKZ, LK_SUMME, LK_MENGE, LK_TEXT) "
                       "select RES_NR, RES_BUCHNR, RES_NR, RES_VON, RES_BIS, %1, RES_OBJTYP, "
                       "RES_OBJ, 2, 89, 1, 'Übernachtung' from RES where RES_DATASTORNO <> 1")
            .arg(int(LKA_LOGISOBJTYP)),
        QStringLiteral("insert into RECHNUNG (R_NR, R_DATUM, R_KNDNR, R_BUCHNR, R_SUMME_BRUTTO) "
                       "select r.RES_NR, r.RES_BIS, b.BUCH_KNDNR, r.RES_BUCHNR, 89 from RES r "
                       "inner join BUCH b on b.BUCH_NR = r.RES_BUCHNR where r.RES_DATASTORNO <> 1"),
        QStringLiteral("insert into RECHDET (RD_RNR, RD_POSNR, RD_POSART, RD_TEXT, RD_MENGE, "
                       "RD_SUMME, RD_STKZ, RD_RESNR, RD_LEISTKTOPOS) select RES_NR, 0, 1, "
                       "'Übernachtung', 1, 89, 2, RES_NR, RES_NR from RES where RES_DATASTORNO "
                       "<> 1"),
        // Closed shifts of about 300 movements hold them, five years before the stay, so
        // before the real today that the desk's closing takes.
        QStringLiteral("insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_BETRAG, "
                       "Z_FWBETRAG, Z_FREMDWRG, Z_WRG, Z_RNR, Z_ABSCHLUSS) select 0, %1, 1, 1, "
                       "89, 89, 'EUR', 'EUR', RES_NR, '{00000000-0000-0000-0000-' || cast("
                       "100000000000 + RES_NR / 300 as varchar(12)) || '}' from RES where "
                       "RES_DATASTORNO <> 1")
            .arg(DbKindOf(db) == TDbKind::Postgres
                     ? QStringLiteral("RES_BIS - interval '5 years'")
                     : QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', RES_BIS, '-5 years')")),
    };
    Transaction(db, [&] {
        for (const QString &sql : steps)
            BenchHistory::Run(q, sql);
    });
    BenchHistory::Run(q, DbKindOf(db) == TDbKind::Postgres ? QStringLiteral("VACUUM ANALYZE")
                                                           : QStringLiteral("ANALYZE"));
    if (DbKindOf(db) == TDbKind::Sqlite)
        BenchHistory::Run(q, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// A new booking of one room for three nights with its lodging, for the walk-in customer.
void FillBooking(TBuchung &b, const TDateTime &von)
{
    b.InitBuchung();
    b.KndNr = 1;
    b.Konten = std::make_unique<TLeistKonten>();
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = QStringLiteral("DZ");
    r->von = von;
    r->bis = von.addDays(3);
    r->Details.First()->von = r->von;
    TReserv *res = r.get();
    b.ReservList.push_back(std::move(r));
    auto g = std::make_unique<TGast>();
    g->KndNr = 1;
    g->Res = res;
    g->von = res->von;
    g->bis = res->bis;
    b.GastList.push_back(std::move(g));
    AddLodging(b, res, 89);
}

// An invoice of ten lines and one payment at desk 1.
std::unique_ptr<TRechnung> NewInvoice(const TDateTime &today)
{
    auto r = std::make_unique<TRechnung>();
    r->Init();
    r->Data.KNDNr = 1;
    r->Data.BuchNr = 1;
    r->Data.Datum = today;
    r->Data.Name1 = QStringLiteral("Muster");
    r->Data.Ort = QStringLiteral("Konstanz");
    for (int i = 0; i < 10; ++i) {
        TRechnungsPos p;
        p.BEZ = QStringLiteral("Übernachtung %1").arg(i);
        p.LstKtoInfo = QStringLiteral("DZ 101");
        p.MENGE = 1;
        p.SUMME = 89;
        p.STKZ = 2;
        p.RESNR = 10;
        p.LEISTKTOPOS = 1000 + i;
        p.Datum = p.DatumBis = today.addDays(-i);
        r->Data.RechDet.Liste.Items.push_back(p);
    }
    TZahlungsPos z;
    z.Betrag = 890;
    z.ZahlArt = 1;
    z.Kasse = 1;
    z.Zeitpunkt = TDateTime::Now();
    z.User = QStringLiteral("ADMIN");
    r->Data.Zahlungen.Liste.push_back(z);
    RechSummen::Anwenden(r->Data, r->SteuerAmDatum());
    return r;
}

// The open shift of desk 1: kShift movements of today.
void OpenShift(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    Transaction(db, [&] {
        Check(q.prepare(QStringLiteral("update KASSE set KS_STATUS = 1, KS_OFFENSEIT = :SEIT "
                                       "where KS_NR = 1")),
              q);
        const TDateTime now = TDateTime::Now();
        q.bindValue(QStringLiteral(":SEIT"), RowValue(TDateTime::fromMSecs(now.msecs() - 36000000)));
        Check(q.exec(), q);
        Check(q.prepare(QStringLiteral(
                  "insert into ZAHLUNG (Z_GUID, Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_BETRAG, "
                  "Z_FWBETRAG, Z_FREMDWRG, Z_WRG, Z_ABSCHLUSS) values (:G, :T, :Z, :A, 1, :B, :B, "
                  "'EUR', 'EUR', :S)")),
              q);
        for (int i = 0; i < kShift; ++i) {
            q.bindValue(QStringLiteral(":G"), RowGuidValue(QString()));
            q.bindValue(QStringLiteral(":T"), i % 4);
            q.bindValue(QStringLiteral(":Z"),
                        RowValue(TDateTime::fromMSecs(now.msecs() - 600000 - i * 1000)));
            q.bindValue(QStringLiteral(":A"), 1 + i % 3);
            q.bindValue(QStringLiteral(":B"), 1.0 + i % 50);
            q.bindValue(QStringLiteral(":S"), kEmptyGuid);
            Check(q.exec(), q);
        }
    });
}

// The DATEV batch's rows as the export reads them, each line written as fields.
const QString kDatevRows = QStringLiteral(
    "select rk.R_NR, rk.R_DATUM, rk.R_SUMME_BRUTTO, rk.R_URWAERUNG, rk.R_BETTENSTEUER, "
    "rk.R_BESTINKL, rk.R_RABATT, kd.KND_NR, kd.KND_KONTO, kd.KND_TYP, kd.KND_NAME1, "
    "kd.KND_NAME2, rd.RD_POSNR, rd.RD_TEXT, rd.RD_SUMME, rd.RD_STKZ, rd.RD_NETTO, "
    "rd.RD_RABATTIERBAR, lk.LK_LSTART, ls.LST_KONTO, ls.LST_NR, ls.LST_BEZ, ob.OBJ_KONTO, "
    "ob.OBJ_NR, lk.LK_LSTNR from RECHDET rd inner join RECHNUNG rk on rk.R_NR = rd.RD_RNR "
    "left join LEISTKONTO lk on lk.LK_POS = rd.RD_LEISTKTOPOS "
    "left join LEISTUNG ls on ls.LST_NR = lk.LK_LSTNR "
    "left join OBJEKT ob on ob.OBJ_NR = lk.LK_OBJNR "
    "left join KND kd on kd.KND_NR = rk.R_KNDNR "
    "where rk.R_DATUM >= :DATUMVON and rk.R_DATUM < :DATUMBIS order by rd.RD_RNR, rd.RD_POSNR");

void RunOn(const QString &label, int rounds, int stored)
{
    TTestDataModule m(QString(),
                      {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')"),
                       QStringLiteral("update KND set KND_NAME1 = 'Muster', KND_KONTO = '10000' "
                                      "where KND_NR = 1"),
                       "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, "
                       "MWST_TEXT) values (1, '2000-01-01 00:00:00.000', 19, 1, '19 %')",
                       "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, "
                       "MWST_TEXT) values (2, '2000-01-01 00:00:00.000', 7, 1, '7 %')"});
    const QSqlDatabase db = m.Conn();
    const bool pg = DbKindOf(db) == TDbKind::Postgres;
    TDMCommon common;
    DMCommon = &common;
    QElapsedTimer fixture;
    fixture.start();
    const int lastDay = BenchHistory::StoreHistory(db, kRooms, stored);
    BenchHistory::AddBookingRows(db);
    StoreInvoices(db);
    // The hotel's today lies two months before the last booked day; the statistic's year is the
    // last full one before it (the first of the history for a short one).
    const TDateTime today = BenchHistory::Day(lastDay - 60);
    const int year = std::max(today.date().year() - 1, BenchHistory::Day(0).date().year());
    out << label
        << QStringLiteral(" (%1 rooms, %2 stored reservations up to %3, today %4, fixture %5 s)\n")
               .arg(kRooms)
               .arg(stored)
               .arg(BenchHistory::Day(lastDay).date().toString(Qt::ISODate))
               .arg(today.date().toString(Qt::ISODate))
               .arg(fixture.elapsed() / 1000.0, 0, 'f', 1);
    out.flush();

    // The room plan: a month from today, read widened as the program reads it, and a step.
    const TZf month {today.addDays(-5), today.addDays(26)};
    const TZf widened {month.a.addDays(-14), month.e.addDays(30)};
    const TZf step {month.a.addDays(2), month.e.addDays(2)};
    const TZf newDays {month.e, step.e};
    QSqlQuery planRooms = Prepared(db, QStringLiteral("select * from OBJEKT"));
    QSqlQuery planRead = Prepared(db, TBPData::PlanStatement(DbKindOf(db)));
    const auto planParams = [](const TZf &zf) {
        return QList<QPair<QString, QVariant>> {{QStringLiteral("VON"), Sql(zf.a)},
                                                {QStringLiteral("BIS"), Sql(zf.e)}};
    };
    const auto show = [](TBPData &bpd, const TZf &zf) {
        RenewBarLooks(bpd, BPConf.Display);
        BPlanFilter(bpd, BPConf.Display.FilterSet);
        LayoutWarteRows(bpd, zf);
    };
    Measure({QStringLiteral("Belegungsplan öffnen (31 Tage)"), {},
             [&] {
                 TBPData bpd(db);
                 if (!bpd.ReadRes(month, true, true))
                     throw std::runtime_error(bpd.LastError().toStdString());
                 show(bpd, month);
             },
             [&] {
                 ReadAll(planRooms, {});
                 ReadAll(planRead, planParams(widened));
             }},
            rounds);
    std::unique_ptr<TBPData> opened;
    Measure({QStringLiteral("Belegungsplan Schritt (2 Tage)"),
             [&] {
                 // The month shown, read without widening: a step of the continuous scroll
                 // reads its two new days.
                 opened = std::make_unique<TBPData>(db);
                 if (!opened->ReadRes(month, true, false))
                     throw std::runtime_error(opened->LastError().toStdString());
                 show(*opened, month);
             },
             [&] {
                 if (!opened->ReadRes(step, false, false))
                     throw std::runtime_error(opened->LastError().toStdString());
                 show(*opened, step);
             },
             [&] { ReadAll(planRead, planParams(newDays)); }},
            rounds);
    opened.reset();

    // The day's arrivals.
    QSqlQuery arrivals = Prepared(db, TagesResStatement(TTagesArt::Anreise));
    Measure({QStringLiteral("Anreiseliste"), {},
             [&] { LoadTagesRes(TTagesArt::Anreise, today); },
             [&] {
                 ReadAll(arrivals, {{QStringLiteral("VON"), Sql(today)},
                                    {QStringLiteral("BIS"), Sql(today.addDays(1))}});
             }},
            rounds);

    // The free-room search of a week and a booking's save, in the 60 days from today.
    QSqlQuery freeRooms = Prepared(
        db, QStringLiteral("select O.OBJ_NR from OBJEKT O where O.OBJ_INAKTIV = :INAKTIV and "
                           "O.OBJ_TYP = :OBJTYP and not exists (select 1 from RES R where "
                           "R.RES_OBJ = O.OBJ_NR and R.RES_DATASTORNO <> 1 and R.RES_VON < :BIS "
                           "and R.RES_BIS > :VON) order by O.OBJ_NR"));
    const auto searchParams = [&](const TDateTime &von) {
        return QList<QPair<QString, QVariant>> {{QStringLiteral("INAKTIV"), 0},
                                                {QStringLiteral("OBJTYP"), QStringLiteral("DZ")},
                                                {QStringLiteral("VON"), Sql(von)},
                                                {QStringLiteral("BIS"), Sql(von.addDays(7))}};
    };
    const auto searchDay = [&] { return today.addDays((gRound * 37) % 53); };
    Measure({QStringLiteral("Zimmersuche (7 Nächte)"), {},
             [&] { TBuchungSpeicher::ObjectsAvailable(QStringLiteral("DZ"), searchDay(),
                                                      searchDay().addDays(7), {}); },
             [&] { ReadAll(freeRooms, searchParams(searchDay())); }},
            rounds);

    // The plain save copies the rows of a booking the program saved, numbers moved.
    int firstBooking = 0;
    {
        TBuchung b;
        FillBooking(b, today.addDays(70));
        if (!b.SaveBuchung())
            throw std::runtime_error(("save failed: " + m.Env.Msgs().Texts().join(u" | ")).toStdString());
        firstBooking = b.Nr;
    }
    TPlainCopy bookingRows(db);
    namespace B = tbl::BUCH;
    namespace G = tbl::BUCHGAST;
    namespace L = tbl::LEISTKONTO;
    namespace R = tbl::RES;
    namespace D = tbl::RESDET;
    const QString ofBooking = QString::number(firstBooking);
    bookingRows.Add(B::TABLE, QStringLiteral("%1 = %2").arg(B::BUCH_NR, ofBooking), {B::BUCH_NR});
    bookingRows.Add(R::TABLE, QStringLiteral("%1 = %2").arg(R::RES_BUCHNR, ofBooking),
                    {R::RES_NR, R::RES_BUCHNR});
    bookingRows.Add(D::TABLE,
                    QStringLiteral("%1 in (select %2 from %3 where %4 = %5)")
                        .arg(D::RDET_RESNR, R::RES_NR, R::TABLE, R::RES_BUCHNR, ofBooking),
                    {D::RDET_RESNR});
    bookingRows.Add(G::TABLE, QStringLiteral("%1 = %2").arg(G::BG_BUCHNR, ofBooking),
                    {G::BG_BUCHNR, G::BG_RESNR});
    bookingRows.Add(L::TABLE, QStringLiteral("%1 = %2").arg(L::LK_BUCHNR, ofBooking),
                    {L::LK_POS, L::LK_BUCHNR, L::LK_RESNR, L::LK_OBERPOS});
    QSqlQuery draw = Prepared(db, QStringLiteral("update DD set DD_AUTOINCVALUE = "
                                                 "DD_AUTOINCVALUE + 1 where DD_TBLNAME = :T and "
                                                 "DD_FIELDNAME = :F returning DD_AUTOINCVALUE"));
    int copies = 0;
    Measure({QStringLiteral("Buchung speichern (1 Zimmer, 3 Nächte)"), {},
             [&] {
                 TBuchung b;
                 FillBooking(b, searchDay());
                 if (!b.SaveBuchung())
                     throw std::runtime_error(
                         ("save failed: " + m.Env.Msgs().Texts().join(u" | ")).toStdString());
             },
             [&] {
                 Transaction(db, [&] {
                     for (const auto &[t, f] :
                          {std::pair {B::TABLE, B::BUCH_NR}, std::pair {R::TABLE, R::RES_NR},
                           std::pair {L::TABLE, L::LK_POS}})
                         ReadAll(draw, {{QStringLiteral("T"), QString(t)},
                                        {QStringLiteral("F"), QString(f)}});
                     ReadAll(freeRooms, searchParams(searchDay()));
                     bookingRows.Store(100000000 + 1000 * ++copies);
                 });
             }},
            rounds);

    // A cash closing of a shift, desk 1 holding a payment of every stored invoice before it.
    TKassenAbschluss closing;
    OpenShift(db);
    Kasse::Abschliessen(1, closing); // prepares what the connection keeps
    Measure({QStringLiteral("Kassenabschluss (300 Bewegungen)"), [&] { OpenShift(db); },
             [&] {
                 if (!Kasse::Abschliessen(1, closing))
                     throw std::runtime_error("closing failed");
             },
             [&] {
                 Transaction(db, [&] {
                     TDateTime now = TDateTime::Now();
                     QSqlQuery k(db);
                     // The server's clock, as the closing takes it.
                     if (DbKindOf(db) == TDbKind::Postgres) {
                         Check(k.exec(QStringLiteral("select localtimestamp")), k);
                         k.next();
                     }
                     Check(k.prepare(QStringLiteral("update KASSE set KS_STATUS = 0, "
                                                    "KS_ABSCHLUSSAM = :J where KS_NR = 1 and "
                                                    "KS_STATUS = 1")),
                           k);
                     k.bindValue(QStringLiteral(":J"), RowValue(now));
                     Check(k.exec(), k);
                     const QString guid = RowGuidValue(QString()).toString();
                     Check(k.prepare(QStringLiteral("insert into KASSENABSCHLUSS (KAS_GUID, "
                                                    "KAS_KSNR, KAS_ABSCHLUSS) values (:G, 1, :J)")),
                           k);
                     k.bindValue(QStringLiteral(":G"), guid);
                     k.bindValue(QStringLiteral(":J"), RowValue(now));
                     Check(k.exec(), k);
                     Check(k.prepare(QStringLiteral("update ZAHLUNG set Z_ABSCHLUSS = :G where "
                                                    "Z_KASSE = 1 and Z_ABSCHLUSS = :L")),
                           k);
                     k.bindValue(QStringLiteral(":G"), guid);
                     k.bindValue(QStringLiteral(":L"), kEmptyGuid);
                     Check(k.exec(), k);
                     // What stays open after the closing's bound.
                     Check(k.prepare(QStringLiteral(
                               "select Z_TYP, Z_FREMDWRG, count(*), max(Z_ZEITPUNKT), "
                               "sum(Z_FWBETRAG), sum(Z_BETRAG) from ZAHLUNG where Z_KASSE = 1 and "
                               "Z_ABSCHLUSS = :L and Z_ZEITPUNKT > :J group by Z_TYP, Z_FREMDWRG")),
                           k);
                     k.bindValue(QStringLiteral(":L"), kEmptyGuid);
                     k.bindValue(QStringLiteral(":J"), RowValue(now));
                     Check(k.exec(), k);
                     while (k.next()) { }
                 });
             }},
            rounds);

    // An invoice's save; the plain side stores the rows of the first one again. Its payment
    // is taken on the desk, open again after the closings.
    SqlRun(db, kKasseOffen);
    int invoiceNr = 0;
    {
        auto first = NewInvoice(today);
        if (!first->Insert(true))
            throw std::runtime_error("invoice failed");
        invoiceNr = first->Data.Nr;
    }
    TPlainCopy invoiceRows(db);
    namespace RK = tbl::RECHNUNG;
    namespace RD = tbl::RECHDET;
    namespace Z = tbl::ZAHLUNG;
    const QString ofInvoice = QString::number(invoiceNr);
    invoiceRows.Add(RK::TABLE, QStringLiteral("%1 = %2").arg(RK::R_NR, ofInvoice), {RK::R_NR});
    invoiceRows.Add(RD::TABLE, QStringLiteral("%1 = %2").arg(RD::RD_RNR, ofInvoice), {RD::RD_RNR},
                    RD::RD_GUID);
    invoiceRows.Add(Z::TABLE, QStringLiteral("%1 = %2").arg(Z::Z_RNR, ofInvoice), {Z::Z_RNR},
                    Z::Z_GUID);
    QSqlQuery lastInvoice = Prepared(db, QStringLiteral("select max(R_NR) from RECHNUNG"));
    Measure({QStringLiteral("Rechnung speichern (10 Zeilen)"), {},
             [&] {
                 auto r = NewInvoice(today);
                 if (!r->Insert(true))
                     throw std::runtime_error("invoice failed");
             },
             [&] {
                 Transaction(db, [&] {
                     ReadAll(draw, {{QStringLiteral("T"), QString(RK::TABLE)},
                                    {QStringLiteral("F"), QString(RK::R_NR)}});
                     ReadAll(lastInvoice, {});
                     invoiceRows.Store(200000000 + 1000 * ++copies);
                 });
             }},
            rounds);

    // The occupancy statistic of the last full year, every type of reservation (the history
    // leaves the type open): twelve months, against the rooms and the
    // reservations read by the program's own statement.
    QString resPlain;
    BeforeSqlStatement = [&resPlain](const QString &sql) {
        if (sql.contains(QStringLiteral(" from RES r ")))
            resPlain = sql;
    };
    AuslastungSource({TStatMonat {1, year}, true, 0});
    BeforeSqlStatement = nullptr;
    QSqlQuery statRooms = Prepared(
        db, QStringLiteral("select OBJ_NR, OBJ_TYP, OBJ_BEZ, OBJ_KURZBEZ, OBJ_HAUS, OBJ_AUFGANG, "
                           "OBJ_ETAGE, OBJ_GRUPPE, OBJ_BETTEN, OBJ_BETTENZUS, OBJ_ONVARA, "
                           "OBJ_INAKTIV, OBJ_AUSLASTUNG from OBJEKT order by OBJ_TYP, OBJ_NR"));
    QSqlQuery statRes = Prepared(db, resPlain);
    // The plain side makes the same result rows too: each room's columns, its nights and their
    // sum, a row for every room that takes part in the figures.
    QSqlRecord statBlank;
    for (const char *c : {"Objekt.Nr", "Objekt.Typ", "Objekt.Bez", "Objekt.KurzBez",
                          "Objekt.Haus", "Objekt.Aufgang", "Objekt.Etage", "Objekt.Gruppe",
                          "Objekt.Betten", "Objekt.BettenZus", "Objekt.Onvara", "Objekt.Inaktiv"})
        statBlank.append(QSqlField(QString::fromLatin1(c),
                                   QByteArray(c).contains("Typ") || QByteArray(c).contains("Bez")
                                       ? QMetaType::fromType<QString>()
                                       : QMetaType::fromType<int>()));
    for (int d = 1; d <= 32; ++d)
        statBlank.append(QSqlField(d <= 31 ? QStringLiteral("Tag.%1").arg(d)
                                           : QStringLiteral("Tag.Summe"),
                                   QMetaType::fromType<int>()));
    const auto statDay = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDate ? v.toDate()
                                              : QDate::fromString(v.toString().left(10), Qt::ISODate);
    };
    QList<QSqlRecord> statRows;
    Measure({QStringLiteral("Auslastungsstatistik (Jahr %1)").arg(year), {},
             [&] {
                 for (int mon = 1; mon <= 12; ++mon) {
                     const auto src = AuslastungSource({TStatMonat {mon, year}, true, 0});
                     if (!src)
                         throw std::runtime_error("statistic failed");
                     for (const QSqlRecord &row : src->Rows)
                         for (int i = 0; i < row.count(); ++i)
                             row.value(i);
                 }
             },
             [&] {
                 for (int mon = 1; mon <= 12; ++mon) {
                     const TStatMonat period {mon, year};
                     const QDate first = period.Erster();
                     const int days = period.Tage();
                     QList<QSqlRecord> rooms;
                     QList<bool> counted;
                     QHash<int, int> place;
                     Check(statRooms.exec(), statRooms);
                     while (statRooms.next()) {
                         QSqlRecord row = statBlank;
                         for (int i = 0; i < 12; ++i)
                             row.setValue(i, statRooms.value(i));
                         place.insert(statRooms.value(0).toInt(), int(rooms.size()));
                         counted << (statRooms.value(12).toInt() >= 1);
                         rooms << row;
                     }
                     statRooms.finish();
                     std::vector<std::array<int, 32>> nights(rooms.size(), std::array<int, 32> {});
                     statRes.bindValue(QStringLiteral(":VON"), Sql(period.Von()));
                     statRes.bindValue(QStringLiteral(":NACH"), Sql(period.Nach()));
                     Check(statRes.exec(), statRes);
                     while (statRes.next()) {
                         const auto it = place.constFind(statRes.value(1).toInt());
                         if (it == place.constEnd() || statRes.value(2).toInt() == resOffer)
                             continue;
                         const int from = std::max(1, int(first.daysTo(statDay(statRes.value(4)))) + 1);
                         const int to = std::min(days, int(first.daysTo(statDay(statRes.value(5)))));
                         for (int d = from; d <= to; ++d)
                             nights[size_t(*it)][d] = 1;
                     }
                     statRes.finish();
                     statRows.clear();
                     for (int i = 0; i < rooms.size(); ++i) {
                         if (!counted[i])
                             continue;
                         int sum = 0;
                         for (int d = 1; d <= 31; ++d) {
                             rooms[i].setValue(11 + d, nights[size_t(i)][d]);
                             sum += nights[size_t(i)][d];
                         }
                         rooms[i].setValue(43, sum);
                         statRows << rooms[i];
                     }
                     for (const QSqlRecord &row : statRows)
                         for (int i = 0; i < row.count(); ++i)
                             row.value(i);
                 }
             }},
            rounds);

    // The DATEV batch of the month before today's.
    const QDate lastMonth = today.date().addMonths(-1);
    TDatevParam p;
    p.Von = TDateTime::fromDate(QDate(lastMonth.year(), lastMonth.month(), 1));
    p.Bis = TDateTime::fromDate(QDate(lastMonth.year(), lastMonth.month(), lastMonth.daysInMonth()));
    p.Berater = QStringLiteral("1001");
    p.Mandant = QStringLiteral("1");
    p.Zahlungen = false;
    p.Erstellt = today;
    const QDir home(m.Env.Home());
    QSqlQuery datevRows = Prepared(db, kDatevRows);
    qint64 records = 0;
    Measure({QStringLiteral("DATEV-Export (Monat)"), {},
             [&] {
                 TExportDatei datei(home.filePath(QStringLiteral("ours.csv")), TExportEncoding::Ansi);
                 datei.Open();
                 TDatevExport exp;
                 const TExportFehler f = exp.Schreibe(p, datei);
                 if (!f.Ok())
                     throw std::runtime_error(f.Text.toStdString());
                 datei.Commit();
                 records = exp.Saetze();
             },
             [&] {
                 datevRows.bindValue(QStringLiteral(":DATUMVON"), RowValue(p.Von));
                 datevRows.bindValue(QStringLiteral(":DATUMBIS"), RowValue(p.Bis.addDays(1)));
                 Check(datevRows.exec(), datevRows);
                 QFile f(home.filePath(QStringLiteral("plain.csv")));
                 f.open(QIODevice::WriteOnly);
                 QString text = TDatevExport::KopfZeile(p) + QStringLiteral("\r\n")
                     + TDatevExport::SpaltenZeile() + QStringLiteral("\r\n");
                 const int columns = datevRows.record().count();
                 QStringList fields;
                 while (datevRows.next()) {
                     fields.clear();
                     for (int i = 0; i < columns; ++i)
                         fields << PlainText(datevRows, i);
                     text += fields.join(u';') + QStringLiteral("\r\n");
                 }
                 datevRows.finish();
                 f.write(text.toLatin1());
             }},
            rounds);
    out << QStringLiteral("  (DATEV records of the month: %1)\n\n").arg(records);
    out.flush();
    DMCommon = nullptr;
    (void)pg;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1 : argc > 1 ? std::clamp(atoi(argv[1]), 1, kMaxRounds) : 5;
    const int stored = smoke ? 1000 : argc > 2 ? std::max(atoi(argv[2]), 1000) : 300000;
    try {
        RunOnBothDatabases(out, [&](const QString &label) { RunOn(label, rounds, stored); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
