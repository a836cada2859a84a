// A hotel's invoice file of the later years: a payment at the cash desk (AppendZahlung), the
// cash desk's pick of an open invoice and DATEV's open-invoice check of one month, each against
// plain statements that read and write what the program does (the reads prepared anew each
// time, as a dialog opened or an export started prepares them), first with a smaller invoice file
// and then, after older invoices were added, with a larger one. Goal: the payment and the check
// within 1.5 times their plain statements, a growth of at most 1.3 from the smaller file to the
// larger one for all three, and the pick under half a second. The pick's ratio is shown beside:
// its list measures the text of every row for the widths of its columns, which the plain
// statement does not, and that measuring is most of its time.
// The file: a hundred invoices a day, each printed and paid by one payment of a closed shift;
// two in a hundred make a cancelled pair (the cancellation mirrors the paid original, so both
// are settled); of the newest invoices (the smaller file) every fiftieth is open. The larger
// file adds older invoices only, so both sizes hold the same open invoices.
// Run by hand: bench_rechnungsbestand [turns, default 200] [smaller, default 10000] [larger,
// default 300000]; set GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER,
// GASTRION_TEST_PG_TEMPLATE as scripts/test does) to include PostgreSQL, or run it through
// scripts/bench.

#include "billing/datevexport.h"
#include "billing/rechfilter.h"
#include "billing/rechnung.h"
#include "billing/ui/dlgrechauswahl.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/users/useradmin.h"
#include "frontdesk/zahlungen.h"

#include "db/tables/BUCH.h"
#include "db/tables/KASSE.h"
#include "db/tables/RECHNUNG.h"
#include "db/tables/ZAHLUNG.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include "benchtools.h"
#include "plainvalue.h"

namespace {
namespace B = tbl::BUCH;
namespace K = tbl::KASSE;
namespace R = tbl::RECHNUNG;
namespace Z = tbl::ZAHLUNG;

QTextStream out(stdout);

constexpr int kPerDay = 100;
constexpr int kOpenEvery = 50;
constexpr int kMaxInvoices = 10000000;
// The reads are timed in fewer turns than the payments: each costs more than a payment.
constexpr int kReadTurns = 20;

// The day of invoice nr: the numbers count up a hundred a day towards the newest.
TDateTime DayOf(int nr)
{
    return TDateTime::fromDate(QDate(2000, 1, 1)).addDays((nr - 1) / kPerDay);
}

// Invoices first to last (whole days), as described above; open marks every fiftieth as open.
void Fill(TTestEnvironment &env, int first, int last, bool open)
{
    const QString invoices
        = QStringLiteral(
              "with recursive N(I) as (select cast(:FIRST as integer) union all select I + 1 "
              "from N where I < cast(:LAST as integer)) "
              "insert into %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11) "
              "select I, I, 1000 + I % 500, 0, 'Gast', 'Eva', "
              "case when I % 100 = 99 then -1 else 1 end * (100 + I % 400), "
              "case when I % 100 = 99 then -1 else 1 end * (100 + I % 400) * 0.07, "
              "case when %12 and I % 100 < 98 and I % %13 = 7 then 100 + I % 400 else 0 end, "
              "case when I % 100 = 99 then I - 1 else -1 end from N")
              .arg(R::TABLE, R::R_NR, R::R_BUCHNR, R::R_KNDNR, R::R_FEST, R::R_NAME1,
                   R::R_NAME2, R::R_SUMME_BRUTTO, R::R_SUMME_MWST, R::R_SALDO, R::R_STORNOVON)
              .arg(open ? QStringLiteral("1 = 1") : QStringLiteral("1 = 0"))
              .arg(kOpenEvery);
    // The day is set apart (a parameter in a select list has no type on the server), and with
    // it the print, after which the invoice is no more changed.
    const QString day
        = QStringLiteral("update %1 set %2 = :DATUM, %3 = 1 where %4 >= :FIRST and %4 <= :LAST")
              .arg(R::TABLE, R::R_DATUM, R::R_FEST, R::R_NR);
    // Each settled invoice's payment, the cancellation's mirrored one alike.
    const QString payments
        = QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12) select 0, "
                         "%13, 1, 1, %14, %14, 'EUR', 'EUR', %15, %16, :ABSCHLUSS from %17 where "
                         "%15 >= :FIRST and %15 <= :LAST and %18 = 0")
              .arg(Z::TABLE, Z::Z_TYP, Z::Z_ZEITPUNKT, Z::Z_ZAHLART, Z::Z_KASSE, Z::Z_BETRAG,
                   Z::Z_FWBETRAG, Z::Z_WRG, Z::Z_FREMDWRG, Z::Z_RNR, Z::Z_BUCHNR)
              .arg(Z::Z_ABSCHLUSS, R::R_DATUM, R::R_SUMME_BRUTTO, R::R_NR, R::R_BUCHNR, R::TABLE,
                   R::R_SALDO);
    const bool ok = RunSave(QStringLiteral("Fehler: "), [&] {
        auto ins = DDBasic->NewCommand(invoices);
        auto pay = DDBasic->NewCommand(payments);
        auto dated = DDBasic->NewCommand(day);
        for (int d = first; d <= last; d += kPerDay) {
            ins->SetParam(QStringLiteral("FIRST"), d);
            ins->SetParam(QStringLiteral("LAST"), d + kPerDay - 1);
            ins->ExecSQL();
            dated->SetParam(QStringLiteral("DATUM"), RowValue(DayOf(d)));
            dated->SetParam(QStringLiteral("FIRST"), d);
            dated->SetParam(QStringLiteral("LAST"), d + kPerDay - 1);
            dated->ExecSQL();
            pay->SetParam(QStringLiteral("FIRST"), d);
            pay->SetParam(QStringLiteral("LAST"), d + kPerDay - 1);
            pay->SetParam(QStringLiteral("ABSCHLUSS"),
                          QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
            pay->ExecSQL();
        }
        return true;
    });
    if (!ok)
        throw std::runtime_error(
            ("could not fill the invoices: " + env.Msgs().Texts().join(u" | ")).toStdString());
    // The planner's statistics and visibility map, as the server's autovacuum keeps them.
    if (TestOnPostgres())
        SqlRun(DDBasic->Connection(), QStringLiteral("vacuum analyze"));
}

// A payment as the plain program makes it: the desk's row read with its shift start (on the
// server locked for share), the booking's row locked (on the server), the invoice's row locked,
// the payment row written, the balance set from the gross and the payments.
class TPlainPayment
{
public:
    explicit TPlainPayment(const QSqlDatabase &db)
        : m_pg(DbKindOf(db) == TDbKind::Postgres), m_lock(db), m_desk(db), m_booking(db),
          m_insert(db), m_saldo(db)
    {
        if (m_pg)
            Check(m_booking.prepare(QStringLiteral("select %1 from %2 where %1 = :NR for update")
                                        .arg(B::BUCH_NR, B::TABLE)),
                  m_booking);
        Check(m_lock.prepare(QStringLiteral("update %1 set %2 = :DAT, %3 = :VON where %4 = :NR")
                                 .arg(R::TABLE, R::R_AENDERDAT, R::R_AENDERVON, R::R_NR)),
              m_lock);
        Check(m_desk.prepare(QStringLiteral("select %1, %2, %3 from %4 where %5 = :NR%6")
                                 .arg(K::KS_STATUS, K::KS_OFFENSEIT, K::KS_ABSCHLUSSAM, K::TABLE,
                                      K::KS_NR, m_pg ? QStringLiteral(" for share") : QString())),
              m_desk);
        m_columns = db.record(DbKindOf(db) == TDbKind::Postgres ? QString(Z::TABLE).toLower()
                                                                 : QString(Z::TABLE));
        Check(m_insert.prepare(PlainInsert(Z::TABLE, m_columns)), m_insert);
        Check(m_saldo.prepare(QStringLiteral("update %1 set %2 = %3 - coalesce((select sum(%4) "
                                             "from %5 where %6 = :NR), 0) where %7 = :NR2")
                                  .arg(R::TABLE, R::R_SALDO, R::R_SUMME_BRUTTO, Z::Z_BETRAG,
                                       Z::TABLE, Z::Z_RNR, R::R_NR)),
              m_saldo);
    }

    void Pay(int nr, double betrag)
    {
        const bool ok = RunSave(QStringLiteral("Fehler: "), [&] {
            const TDateTime now = TDateTime::Now();
            m_desk.bindValue(QStringLiteral(":NR"), 1);
            Check(m_desk.exec(), m_desk);
            while (m_desk.next())
                PlainValue(m_desk, 2);
            m_desk.finish();
            if (m_pg) {
                m_booking.bindValue(QStringLiteral(":NR"), nr);
                Check(m_booking.exec(), m_booking);
                m_booking.finish();
            }
            m_lock.bindValue(QStringLiteral(":DAT"), RowValue(now));
            m_lock.bindValue(QStringLiteral(":VON"), AuditUserID().left(20));
            m_lock.bindValue(QStringLiteral(":NR"), nr);
            Check(m_lock.exec(), m_lock);
            for (int i = 0; i < m_columns.count(); ++i) {
                const QString name = m_columns.fieldName(i).toUpper();
                QVariant v;
                if (name == Z::Z_GUID)
                    v = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
                else if (name == Z::Z_ZEITPUNKT)
                    v = RowValue(now);
                else if (name == Z::Z_RNR)
                    v = nr;
                else if (name == Z::Z_BUCHNR)
                    v = nr;
                else if (name == Z::Z_KASSE || name == Z::Z_ZAHLART)
                    v = 1;
                else if (name == Z::Z_BETRAG || name == Z::Z_FWBETRAG)
                    v = betrag;
                else if (name == Z::Z_WRG || name == Z::Z_FREMDWRG)
                    v = QStringLiteral("EUR");
                else if (name == Z::Z_ABSCHLUSS)
                    v = QString(kNullGuid);
                else if (name == Z::Z_TYP)
                    v = 0;
                else
                    v = QStringLiteral("");
                m_insert.bindValue(u':' + name + QStringLiteral("_0"), v);
            }
            Check(m_insert.exec(), m_insert);
            m_saldo.bindValue(QStringLiteral(":NR"), nr);
            m_saldo.bindValue(QStringLiteral(":NR2"), nr);
            Check(m_saldo.exec(), m_saldo);
            return true;
        });
        if (!ok)
            throw std::runtime_error("plain payment failed");
    }

private:
    bool m_pg;
    QSqlQuery m_lock, m_desk, m_booking, m_insert, m_saldo;
    QSqlRecord m_columns;
};

// What one size measured.
struct TSize
{
    int invoices = 0;
    TTurns payment, pick, check;
    int picked = 0;
};

// The open invoices of the file, oldest first.
QList<int> OpenInvoices()
{
    QList<int> list;
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 <> 0 order by %1")
                                   .arg(R::R_NR, R::TABLE, R::R_SALDO));
    for (q->Open(); !q->Eof(); q->Next())
        list << q->AsInteger(R::R_NR);
    return list;
}

void Measure(TSize &s, int turns, int newest)
{
    const QSqlDatabase db = DDBasic->Connection();
    const QList<int> open = OpenInvoices();
    if (open.isEmpty())
        throw std::runtime_error("no open invoice");
    TPlainPayment plain(db);
    auto payment = [] {
        TZahlungsPos z;
        z.Typ = Z_EINNAHME;
        z.Betrag = 0.01;
        z.Kasse = 1;
        z.ZahlArt = 1;
        z.Wrg = QStringLiteral("EUR");
        z.Zeitpunkt = TDateTime::Now();
        return z;
    };
    auto load = [](TRechnung &r, int nr) {
        if (!r.Load(nr))
            throw std::runtime_error("load failed");
    };
    // A few payments first: the connection prepares what it keeps, as at a desk that has run.
    for (int i = 0; i < 6; ++i) {
        TRechnung r;
        load(r, open[i % open.size()]);
        r.AppendZahlung(payment());
        plain.Pay(open[i % open.size()], 0.01);
    }
    for (int t = 0; t < turns; ++t) {
        const int nr = open[t % open.size()];
        TRechnung r;
        load(r, nr);
        const TZahlungsPos z = payment();
        s.payment.Turn(
            t,
            [&] {
                if (!r.AppendZahlung(z))
                    throw std::runtime_error("payment refused");
            },
            [&] { plain.Pay(nr, 0.01); });
    }

    // The pick: the dialog reads its list anew, as after the filter; the plain side reads the
    // same rows and values with the same statement, prepared anew as for a dialog opened.
    TdlgRechAuswahl dlg;
    const QString pickSql
        = QStringLiteral("with O as materialized (select %1, %2, %3, %4, %5, %6, %7 from %8 where "
                         "%9) select %1, %2, %3, %4, %5, %6, %7 from O order by %1, %1")
              .arg(R::R_NR, R::R_BUCHNR, R::R_KNDNR, R::R_DATUM, R::R_NAME1, R::R_NAME2,
                   R::R_SALDO, R::TABLE, OffenSql());
    for (int t = -2; t < kReadTurns; ++t) {
        int rows = 0;
        const auto ours = [&] { dlg.OpenList(); };
        const auto plainPick = [&] {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            Check(q.prepare(pickSql), q);
            Check(q.exec(), q);
            while (q.next()) {
                for (int i = 0; i < 7; ++i)
                    PlainValue(q, i);
                ++rows;
            }
        };
        if (t < 0) {
            ours();
            plainPick();
            continue;
        }
        s.pick.Turn(t, ours, plainPick);
        s.picked = rows;
    }

    // The open-invoice check of the newest month.
    TDatevParam p;
    p.Varianten.DatevZahlungskonto = true;
    p.Bis = DayOf(newest);
    p.Von = p.Bis.addDays(-30);
    const QString checkSql
        = QStringLiteral("select count(*) from %1 where %2 >= :VON and %2 < :BIS and %3")
              .arg(R::TABLE, R::R_DATUM, OffenSql());
    for (int t = -2; t < kReadTurns; ++t) {
        const auto ours = [&] {
            if (TDatevExport::PruefeOffeneRechnungen(p).Ok())
                throw std::runtime_error("the month has no open invoice");
        };
        const auto plainCheck = [&] {
            QSqlQuery c(db);
            c.setForwardOnly(true);
            Check(c.prepare(checkSql), c);
            c.bindValue(QStringLiteral(":VON"), RowValue(p.Von.dateOnly()));
            c.bindValue(QStringLiteral(":BIS"), RowValue(p.Bis.dateOnly().addDays(1)));
            Check(c.exec(), c);
            if (!c.next() || PlainValue(c, 0).toInt() == 0)
                throw std::runtime_error("plain: the month has no open invoice");
        };
        if (t < 0) {
            ours();
            plainCheck();
            continue;
        }
        s.check.Turn(t, ours, plainCheck);
    }
}

void Print(const QString &what, const TTurns &small, const TTurns &large, int smaller, int larger)
{
    const double growth = TTurns::Median(large.Ours) / TTurns::Median(small.Ours);
    out << QStringLiteral("  %1\n    %2 invoices: %3\n    %4 invoices: %5\n    growth %6 "
                          "(plain %7; goal 1.3)\n")
               .arg(what)
               .arg(smaller)
               .arg(small.Text(2))
               .arg(larger)
               .arg(large.Text(2))
               .arg(growth, 0, 'f', 2)
               .arg(TTurns::Median(large.Plain) / TTurns::Median(small.Plain), 0, 'f', 2);
}

void RunOn(const QString &label, int turns, int smaller, int larger)
{
    TTestDataModule m;
    const int base = larger - smaller; // the newest invoices follow the older ones' numbers
    SqlRun(m.Conn(), QStringLiteral("update %1 set %2 = 1, %3 = %4 where %5 = 1")
                         .arg(K::TABLE, K::KS_STATUS, K::KS_OFFENSEIT, K::KS_ABSCHLUSSAM,
                              K::KS_NR));
    Fill(m.Env, base + 1, larger, true);
    TSize small, large;
    Measure(small, turns, larger);
    if (base > 0)
        Fill(m.Env, 1, base, false);
    Measure(large, turns, larger);
    out << QStringLiteral("%1: invoice file of %2 and %3 invoices, %4 open\n")
               .arg(label)
               .arg(smaller)
               .arg(larger)
               .arg(small.picked);
    Print(QStringLiteral("payment (AppendZahlung), ms"), small.payment, large.payment, smaller,
          larger);
    Print(QStringLiteral("the cash desk's pick of an open invoice, ms"), small.pick, large.pick,
          smaller, larger);
    Print(QStringLiteral("DATEV's open-invoice check of a month, ms"), small.check, large.check,
          smaller, larger);
    out << QStringLiteral("  pick at %1 invoices: %2 ms (goal 500)\n")
               .arg(larger)
               .arg(TTurns::Median(large.pick.Ours), 0, 'f', 1);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int turns = smoke ? 10 : argc > 1 ? std::clamp(atoi(argv[1]), 10, 2000) : 200;
    int smaller = smoke ? 1000 : argc > 2 ? std::clamp(atoi(argv[2]), 1000, kMaxInvoices) : 10000;
    int larger = smoke ? 1000
        : argc > 3     ? std::clamp(atoi(argv[3]), smaller, kMaxInvoices)
                       : 300000;
    // Whole days.
    smaller -= smaller % kPerDay;
    larger -= larger % kPerDay;
    try {
        RunOnBothDatabases(out, [&](const QString &label) { RunOn(label, turns, smaller, larger); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
