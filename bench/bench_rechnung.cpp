// Saving and loading an invoice of 500 lines and 20 payments against the plain statements for
// the same rows, and the bed tax of three reservations over a year in statements that do not
// grow with the nights. Run by hand: bench_rechnung [rounds]; set GASTRION_TEST_PG=host:port to
// include PostgreSQL.

#include "billing/bettensteuer.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkonto.h"
#include "booking/buchung.h"
#include "common/kasseoffen.h"
#include "common/testdb.h"
#include "db/rows/RECHDET.h"
#include "db/rows/RECHNUNG.h"
#include "db/rows/ZAHLUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/mwst.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QUuid>

#include <functional>
#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);

constexpr int kLines = 500;
constexpr int kPayments = 20;

// The keys 1 and 2 are the ones NewInvoice alternates between and the nights in BedTax use, and
// service 30 is the number BedTax enters as the bed tax's. A tax key or service used below needs
// its row here.
const QStringList kSetup = {
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (1, '2000-01-01 00:00:00.000', 19, 1, '19 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (2, '2000-01-01 00:00:00.000', 7, 1, '7 %')",
    "insert into LEISTUNG (LST_NR, LST_BEZ) values (30, 'Bettensteuer')",
    kKasseOffen,
};

void Report(const char *what, const TTurns &turns)
{
    out << QStringLiteral("  %1 invoice: %2\n").arg(QString::fromLatin1(what), -5).arg(turns.Text(2));
    out.flush();
}

// Builds the invoice in memory only. It has no number of its own until the caller's Insert, after
// which Data.Nr can be used to read it back.
std::unique_ptr<TRechnung> NewInvoice()
{
    auto r = std::make_unique<TRechnung>();
    r->Init();
    r->Data.KNDNr = 1;
    r->Data.BuchNr = 1;
    r->Data.Datum = TDateTime::Today();
    r->Data.Name1 = QStringLiteral("Muster");
    r->Data.Ort = QStringLiteral("Konstanz");
    for (int i = 0; i < kLines; ++i) {
        TRechnungsPos p;
        p.BEZ = QStringLiteral("Leistung %1 mit etwas Text").arg(i);
        p.LstKtoInfo = QStringLiteral("DZ 101");
        p.MENGE = 1 + i % 3;
        p.SUMME = 4.5 + i % 17;
        p.STKZ = 1 + i % 2;
        p.RESNR = 10;
        p.LEISTKTOPOS = 1000 + i;
        p.Datum = p.DatumBis = TDateTime::Today().addDays(-(i % 14));
        r->Data.RechDet.Liste.Items.push_back(p);
    }
    for (int i = 0; i < kPayments; ++i) {
        TZahlungsPos z;
        z.Betrag = 10 + i;
        z.ZahlArt = 1 + i % 3;
        z.Kasse = 1;
        z.Zeitpunkt = TDateTime::Now();
        z.User = QStringLiteral("ADMIN");
        r->Data.Zahlungen.Liste.push_back(z);
    }
    // Comes after both lists are filled, because the totals have to take in all lines and
    // payments.
    RechSummen::Anwenden(r->Data, r->SteuerAmDatum());
    return r;
}

// The rows of a stored invoice, read once: the plain save writes the same values.
void BindRecord(QSqlQuery &q, const QSqlRecord &r, const QString &numberColumn, int nr,
                int row = 0)
{
    // PostgreSQL reports column names in lower case, so they are raised before they are compared
    // and made into placeholders. Column RD_RNR of the third row in a statement, for example,
    // binds to :RD_RNR_2.
    for (int i = 0; i < r.count(); ++i) {
        const QString name = r.fieldName(i).toUpper();
        QVariant v = r.value(i);
        // Two kinds of value can't be copied from the model: the invoice number, which ties the
        // row to the new invoice, and the GUID, which would otherwise repeat with each save.
        if (name == numberColumn)
            v = nr;
        else if (name.endsWith(QLatin1String("_GUID")))
            v = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        q.bindValue(QStringLiteral(":%1_%2").arg(name).arg(row), v);
    }
}

void SaveAndLoad(const QSqlDatabase &db, int rounds)
{
    // IMMEDIATE makes SQLite take its write lock at the start instead of at the first write;
    // PostgreSQL doesn't know the word.
    const QString beginSql = DbKindOf(db) == TDbKind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                             : QStringLiteral("BEGIN");
    // One invoice of ours gives the rows the plain statements write.
    auto model = NewInvoice();
    // The model has to be stored before the three reads below, which look for its rows under the
    // number it then has.
    if (!model->Insert(true))
        throw std::runtime_error("save failed");
    const QSqlRecord header
        = Rows(db, QStringLiteral("select * from RECHNUNG where R_NR = %1").arg(model->Data.Nr))
              .first();
    const QList<QSqlRecord> lines
        = Rows(db, QStringLiteral("select * from RECHDET where RD_RNR = %1").arg(model->Data.Nr));
    const QList<QSqlRecord> payments
        = Rows(db, QStringLiteral("select * from ZAHLUNG where Z_RNR = %1").arg(model->Data.Nr));

    // On the server several lines a statement, as the program writes them.
    const int perInsert = DbKindOf(db) == TDbKind::Postgres ? tbl::RECHDET::MaxInsertRows : 1;
    // Lines left over after the full statements, which need a shorter statement of their own. If
    // 64 rows fitted in one, 500 lines would make 7 full statements and a rest of 52; at one row a
    // statement the rest is 0 and insRest stays unprepared.
    const int rest = int(lines.size()) % perInsert;
    // Each statement keeps its own query object, prepared once here, so the timed turns only bind
    // and execute.
    QSqlQuery begin(db), commit(db), draw(db), last(db), insHead(db), insLine(db), insPay(db),
        insRest(db);
    Check(draw.prepare(QStringLiteral(
              "update DD set DD_AUTOINCVALUE = DD_AUTOINCVALUE + 1 where (DD_TBLNAME = "
              "'RECHNUNG') and (DD_FIELDNAME = 'R_NR') returning DD_AUTOINCVALUE")),
          draw);
    Check(last.prepare(QStringLiteral("select max(R_NR) from RECHNUNG")), last);
    Check(insHead.prepare(PlainInsert(tbl::RECHNUNG::TABLE, header)), insHead);
    Check(insLine.prepare(PlainInsert(tbl::RECHDET::TABLE, lines.first(), perInsert)), insLine);
    if (rest > 0)
        Check(insRest.prepare(PlainInsert(tbl::RECHDET::TABLE, lines.first(), rest)), insRest);
    Check(insPay.prepare(PlainInsert(tbl::ZAHLUNG::TABLE, payments.first())), insPay);
    QSqlQuery loadHead(db), loadLines(db), loadPays(db);
    // Has to be set before the queries run; the driver then need not keep rows already passed.
    for (QSqlQuery *q : {&loadHead, &loadLines, &loadPays})
        q->setForwardOnly(true);
    // The outer join keeps the invoice's row even when no customer matches, and plainLoad counts
    // on that one row.
    Check(loadHead.prepare(QStringLiteral("select * from RECHNUNG R left outer join KND K on "
                                          "K.KND_NR = R.R_KNDNR where R.R_NR = :NR")),
          loadHead);
    Check(loadLines.prepare(
              QStringLiteral("select * from RECHDET where RD_RNR = :NR order by RD_POSNR")),
          loadLines);
    Check(loadPays.prepare(QStringLiteral("select * from ZAHLUNG where Z_RNR = :NR")), loadPays);

    // Kept outside the lambda because the untimed read further down loads the invoice that
    // plainSave wrote last.
    int plainNr = 0;
    auto plainSave = [&] {
        Check(begin.exec(beginSql), begin);
        Check(draw.exec() && draw.next(), draw);
        // Ends the active result, so that the statement is not still open during the later writes
        // and the commit.
        draw.finish();
        Check(last.exec() && last.next(), last);
        // The number is the highest stored one plus one. The counter drawn above is fetched as
        // part of the work, but its value is not used.
        plainNr = last.value(0).toInt() + 1;
        last.finish();
        BindRecord(insHead, header, QStringLiteral("R_NR"), plainNr);
        Check(insHead.exec(), insHead);
        const int full = int(lines.size()) - rest;
        for (int i = 0; i < int(lines.size()); ++i) {
            QSqlQuery &q = i < full ? insLine : insRest;
            const int at = i < full ? i % perInsert : i - full;
            BindRecord(q, lines[i], QStringLiteral("RD_RNR"), plainNr, at);
            // A statement runs only once its last row is bound, so no values remain from the batch
            // before. The second condition runs the short statement; when there is no rest, it
            // falls together with the first and the last line is still written once.
            if ((i < full && at == perInsert - 1) || i == int(lines.size()) - 1)
                Check(q.exec(), q);
        }
        for (const QSqlRecord &p : payments) {
            BindRecord(insPay, p, QStringLiteral("Z_RNR"), plainNr);
            Check(insPay.exec(), insPay);
        }
        Check(commit.exec(QStringLiteral("COMMIT")), commit);
    };
    auto plainLoad = [&](int nr) {
        int n = 0;
        for (QSqlQuery *q : {&loadHead, &loadLines, &loadPays}) {
            q->bindValue(QStringLiteral(":NR"), nr);
            Check(q->exec(), *q);
            const int columns = q->record().count();
            while (q->next()) {
                // Every column is read, because a load that only stepped through the rows would
                // leave out the cost of fetching the values.
                for (int c = 0; c < columns; ++c)
                    PlainValue(*q, c);
                ++n;
            }
            q->finish();
        }
        // Header, lines and payments together must give 1 + 500 + 20 = 521 rows; otherwise the
        // timing would be of an incomplete load.
        if (n != 1 + kLines + kPayments)
            throw std::runtime_error("plain load read too few rows");
    };

    TTurns save, load;
    for (int r = 0; r < rounds; ++r) {
        // Built anew each round and outside the timed part, since Insert gives the object its
        // number and the loads below then ask for it.
        auto ours = NewInvoice();
        save.Turn(
            r,
            [&] {
                if (!ours->Insert(true))
                    throw std::runtime_error("save failed");
            },
            plainSave);
        // A load is short: several turns a round, each side first in half of them, after an
        // untimed read that pays for the first read after the writes.
        plainLoad(plainNr);
        for (int again = 0; again < 4; ++again) {
            // A fresh object for each turn, so no load finds lines from the one before; it is
            // constructed outside the timed call.
            TRechnung loaded;
            load.Turn(
                r + again,
                [&] {
                    if (!loaded.Load(ours->Data.Nr)
                        || loaded.Data.RechDet.Liste.Items.size() != kLines)
                        throw std::runtime_error("load failed");
                },
                [&] { plainLoad(plainNr); });
        }
    }
    Report("save", save);
    Report("load", load);
}

// Three reservations of two adults each, lodging posted night by night under one parent per
// reservation, invoiced with the bed tax charged on top.
void BedTax(int nights)
{
    MandantVorgaben->BETTENSTEUERLSTNR = 30;
    MandantVorgaben->BETTENSTEUERLSTBEZ = QStringLiteral("Bettensteuer");
    TBuchung b;
    b.Nr = 1;
    b.BeSteuer = 1;
    TLeistKonten konten;
    TRechnung r;
    r.Init();
    const TDateTime von = TDateTime::fromDate(QDate(2026, 1, 1));
    for (int i = 0; i < 3; ++i) {
        auto res = std::make_unique<TReserv>();
        res->Nr = 10 + i;
        res->ObjTyp = QStringLiteral("DZ");
        res->ObjNr = 101 + i;
        res->von = von;
        // The departure day is not a night: for 365 nights the stay ends on 1 January 2027, while
        // the last posting below is dated 31 December 2026.
        res->bis = von.addDays(nights);
        res->Details.First()->von = von;
        res->Details.First()->AnzErw = 2;
        // Asked for while res still owns the reservation; after the move on the next line res is
        // empty and its number can't be read.
        TLeistKonto *konto = konten.GetKonto(1, res->Nr, -1, 0, nullptr);
        b.ReservList.push_back(std::move(res));
        auto parent = std::make_unique<TLeistKontoPos>();
        parent->LSTArt = LKA_LOGISOBJTYP;
        parent->HatUnterPos = true;
        parent->STKZ = 2;
        parent->Pos = 100 * (i + 1);
        for (int n = 0; n < nights; ++n) {
            auto night = std::make_unique<TLeistKontoPos>();
            night->LSTArt = LKA_LOGISOBJTYP;
            night->STKZ = 2;
            night->Menge = 1;
            // 100 plus the 7 % of tax key 2.
            night->Summe = 107;
            night->von = night->bis = von.addDays(n);
            parent->UnterPosList.push_back(std::move(night));
        }
        // Called when all nights are in the list, as the parent's sums are taken from them.
        parent->SumOberPos();
        // The account takes over the parent, and p stays as a plain pointer to it. konten is
        // declared before r and is therefore destroyed after it.
        TLeistKontoPos *p = konto->AddPos(std::move(parent));
        // Only the parent is handed over, once per reservation, so this loop makes three calls
        // whatever the number of nights.
        r.Data.RechDet.Liste.AddRechPos(-1, p, GetKtoInfo(*konto, b), konto, false);
    }
    TBeStEinstellung e;
    e.Aktiv = true;
    e.Prozentual = true;
    e.Satz = 5;
    // Fetched before the counter is read, so statements it may run are not counted as the bed
    // tax's.
    const TMwst steuer = r.SteuerAmDatum();
    const quint64 before = SqlStatementsRun();
    const double ms = Millis([&] {
        // The table is loaded inside the timed call, so its statements and time are part of the
        // result.
        if (!CalcBettenSteuer(r, b, e, steuer, TBeStTabelle::Load()))
            throw std::runtime_error("bed tax failed");
    });
    out << QStringLiteral("  bed tax of 3 reservations over %1 nights: %2 statements, %3 ms, "
                          "total %4\n")
               .arg(nights, 3)
               .arg(SqlStatementsRun() - before)
               .arg(ms, 0, 'f', 2)
               .arg(r.Data.BettenSteuer, 0, 'f', 2);
}

void RunOn(const QString &label, int rounds)
{
    TTestDataModule m(QString(), kSetup);
    TDMCommon common;
    // The global points to a local object, so it is set back to null below before common goes out
    // of scope.
    DMCommon = &common;
    out << label << " (" << rounds << " rounds of " << kLines << " lines and " << kPayments
        << " payments)\n";
    SaveAndLoad(m.Conn(), rounds);
    // The shortest and the longest stay run one after the other so that their statement counts can
    // be compared directly; equal counts show that the nights add none.
    BedTax(1);
    BedTax(365);
    DMCommon = nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    // A smoke run takes precedence over the argument; with neither, ten rounds are run.
    const int rounds = smoke ? 1 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    try {
        RunOnBothDatabases(out, [rounds](const QString &label) { RunOn(label, rounds); });
        // The goal is only printed for the reader to compare. Missing it doesn't change the exit
        // code, which is 1 only when an exception ends the run.
        out << "goal: save and load within 1.5 times the plain statements; the bed tax's "
               "statements the same for 1 and 365 nights\n";
    } catch (const std::exception &e) {
        QTextStream(stderr) << "bench failed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
