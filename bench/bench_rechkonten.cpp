// A new invoice over a booking of 2,000 open positions: choosing them all (lines rebuilt from the
// marks and sorted, the bed tax worked out) and saving invoice and accounts in one transaction,
// against the plain statements that write the same rows; and the position list of the
// service-posting dialog for 500 to 4,000 positions, whose cost per position must stay flat.
// Run by hand: bench_rechkonten [rounds]; set GASTRION_TEST_PG=host:port to include PostgreSQL.

#include "billing/bettensteuer.h"
#include "billing/leistkontenansicht.h"
#include "billing/rechkontenspeichern.h"
#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/money/mwst.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QUuid>

#include "benchtools.h"

namespace {

QTextStream out(stdout);

constexpr int kAccounts = 4;
constexpr int kNights = 100; // lodging positions per reservation
constexpr int kServices = 400; // per reservation
constexpr int kPositions = kAccounts * (kNights + kServices);
static_assert(kPositions == 2000);

const QStringList kSetup = {
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (1, '2000-01-01 00:00:00.000', 19, 1, '19 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (2, '2000-01-01 00:00:00.000', 7, 1, '7 %')",
};

TDateTime Day(int d)
{
    return TDateTime::Today().addDays(d - kNights);
}

// Booking buchNr with four reservations of two adults each and their accounts' positions:
// a night of lodging a day and four services.
void BuildBooking(TBuchung &b, int buchNr, int accounts = kAccounts)
{
    b.Nr = buchNr;
    b.KndNr = 1;
    b.Konten = std::make_unique<TLeistKonten>();
    for (int a = 0; a < accounts; ++a) {
        auto r = std::make_unique<TReserv>();
        r->Nr = 10 + a;
        r->ObjTyp = QStringLiteral("DZ");
        r->ObjNr = 101 + a;
        r->von = Day(0);
        r->bis = Day(kNights);
        r->Details.First()->AnzErw = 2;
        r->Details.First()->von = Day(0);
        TLeistKonto *k = b.Konten->GetKonto(buchNr, r->Nr, -1, 0, nullptr);
        for (int i = 0; i < kNights + kServices; ++i) {
            auto p = std::make_unique<TLeistKontoPos>();
            p->IsNew = true;
            const bool night = i < kNights;
            p->LSTArt = night ? LKA_LOGISOBJTYP : LKA_LEISTUNG;
            p->LSTNr = night ? -1 : 20 + i % 5;
            p->ObjTyp = night ? QStringLiteral("DZ") : QStringLiteral("-1");
            p->von = p->bis = Day(night ? i : i % kNights);
            p->Menge = 1;
            p->Summe = night ? 90 : 2.5 + i % 7;
            p->STKZ = night ? 2 : 1;
            p->Text = night ? QStringLiteral("Übernachtung") : QStringLiteral("Leistung %1").arg(i);
            p->vonBuchNr = buchNr;
            p->vonResNr = r->Nr;
            k->AddPos(std::move(p));
        }
        k->SortPosList();
        b.ReservList.push_back(std::move(r));
    }
}

// The booking's positions stored, then loaded as the billing dialog finds them.
void StoreAndLoad(TBuchung &b, int buchNr)
{
    BuildBooking(b, buchNr);
    if (!b.Konten->SaveKonten())
        throw std::runtime_error("storing the positions failed");
    b.Konten = std::make_unique<TLeistKonten>();
    if (!b.Konten->LoadKonten(buchNr))
        throw std::runtime_error("loading the positions failed");
    b.SetKontenResRefs();
}

// By place, as the best plain code binds: the r-th row's values follow those of the rows
// before it. (Names built a value at a time cost the plain side more than the statement.)
void Bind(QSqlQuery &q, const QSqlRecord &row, int r = 0)
{
    for (int i = 0; i < row.count(); ++i)
        q.bindValue(r * row.count() + i, row.value(i));
}

QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

void RunOn(const QString &label, int rounds)
{
    TTestDataModule m(QString(), kSetup);
    TDMCommon common;
    DMCommon = &common;
    const QSqlDatabase db = m.Conn();
    const QString beginSql = DbKindOf(db) == TDbKind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                             : QStringLiteral("BEGIN");
    out << label << " (" << rounds << " rounds of " << kPositions << " positions)\n";
    // The bookings both sides invoice.
    InsertBenchBookings(db, 2 * rounds);
    TBeStEinstellung best;
    best.Aktiv = true;
    best.Prozentual = true;
    best.Satz = 5;
    best.Inklusive = true;
    const TBeStTabelle tabelle;

    TTurns turns;
    std::vector<double> waehlen;
    // The rows the plain statements write: those of the last invoice of ours.
    QList<QSqlRecord> kopf, zeilen;
    for (int round = 0; round < rounds; ++round) {
        const int oursNr = 2 * round + 1, plainNr = 2 * round + 2;
        TBuchung b, p;
        StoreAndLoad(b, oursNr);
        StoreAndLoad(p, plainNr);

        TRechnung r;
        double oursMs = 0, plainMs = 0;
        auto oursSide = [&] {
            const double choose = Millis([&] {
                b.Konten->MarkAll(true);
                r.Init();
                r.Data.KNDNr = 1;
                r.Data.BuchNr = oursNr;
                r.Data.Datum = TDateTime::Today();
                RechKtoPos::Abgleichen(r.Data, *b.Konten, b);
                RechKtoPos::Sortieren(r.Data);
                const TMwst steuer = r.SteuerAmDatum();
                if (!CalcBettenSteuer(r, b, best, steuer, tabelle)
                    || !RechSummen::Anwenden(r.Data, steuer))
                    throw std::runtime_error("the lines were not made");
            });
            waehlen.push_back(choose);
            oursMs = choose + Millis([&] {
                         if (!SpeichereRechnung(r, b, true))
                             throw std::runtime_error("the invoice was not saved");
                     });
            if (int(r.Data.RechDet.Liste.Items.size()) != kPositions)
                throw std::runtime_error("the invoice does not hold every position");
        };
        auto takeRows = [&] {
            kopf
                = Rows(db, QStringLiteral("select * from RECHNUNG where R_NR = %1").arg(r.Data.Nr));
            zeilen = Rows(db,
                          QStringLiteral("select * from RECHDET where RD_RNR = %1 order by "
                                         "RD_POSNR")
                              .arg(r.Data.Nr));
        };
        // The plain statements write the same invoice rows onto the other booking's positions.
        auto plainSide = [&] {
            QList<int> positionen;
            for (const auto &k : p.Konten->KontoList)
                for (const auto &kp : k->PosList)
                    positionen << kp->Pos;
            // On the server several lines a statement, as the program writes them.
            const int perInsert = DbKindOf(db) == TDbKind::Postgres ? 16 : 1;
            QSqlQuery begin(db), commit(db), insKopf(db), insZeile(db), upd(db);
            Check(insKopf.prepare(PlainInsert(QStringLiteral("RECHNUNG"), kopf.first())), insKopf);
            Check(
                insZeile.prepare(PlainInsert(QStringLiteral("RECHDET"), zeilen.first(), perInsert)),
                insZeile);
            if (zeilen.size() % perInsert != 0)
                throw std::runtime_error("the lines do not fill the plain inserts");
            Check(upd.prepare(QStringLiteral(
                      "update LEISTKONTO set LK_ABGERECHNET = 1, LK_ABGERECHNETAM = :AM, "
                      "LK_ABGERECHNETAUF = :AUF where LK_POS = :POS and LK_ABGERECHNET = 0")),
                  upd);
            QSqlQuery last(db);
            Check(last.prepare(QStringLiteral("select max(R_NR) from RECHNUNG")), last);
            plainMs = Millis([&] {
                Check(begin.exec(beginSql), begin);
                // The next number, as an invoice of ours would draw it.
                Check(last.exec() && last.next(), last);
                const int plainRNr = last.value(0).toInt() + 1;
                last.finish();
                QSqlRecord h = kopf.first();
                h.setValue(QStringLiteral("R_NR"), plainRNr);
                h.setValue(QStringLiteral("R_BUCHNR"), plainNr);
                Bind(insKopf, h);
                Check(insKopf.exec(), insKopf);
                for (int i = 0; i < zeilen.size(); ++i) {
                    QSqlRecord z = zeilen[i];
                    z.setValue(QStringLiteral("RD_GUID"), NewGuid());
                    z.setValue(QStringLiteral("RD_RNR"), plainRNr);
                    z.setValue(QStringLiteral("RD_LEISTKTOPOS"), positionen.value(i));
                    Bind(insZeile, z, i % perInsert);
                    if ((i + 1) % perInsert == 0)
                        Check(insZeile.exec(), insZeile);
                }
                const QString am = TDateTime::Today().toSqlText();
                for (int pos : positionen) {
                    upd.bindValue(QStringLiteral(":AM"), am);
                    upd.bindValue(QStringLiteral(":AUF"), plainRNr);
                    upd.bindValue(QStringLiteral(":POS"), pos);
                    Check(upd.exec(), upd);
                }
                Check(commit.exec(QStringLiteral("COMMIT")), commit);
            });
        };
        // Each side starts on an empty log. The positions stored above fill it almost to the
        // automatic checkpoint, which then fell on the first side's commit: ours went first in
        // two rounds of three, and the checkpoint with its fsyncs of the log and the database
        // (20 ms quiet, far more under load) made its outliers. Timed this way, each side pays
        // for the pages it writes itself: both write about the same.
        auto settle = [&] {
            if (DbKindOf(db) == TDbKind::Sqlite) {
                QSqlQuery q(db);
                Check(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && q.next()
                          && q.value(0).toInt() == 0,
                      q);
            }
        };
        // The two take turns going first (the first round gives the plain side its rows).
        if (round % 2 == 0) {
            settle();
            oursSide();
            takeRows();
            settle();
            plainSide();
        } else {
            settle();
            plainSide();
            settle();
            oursSide();
            takeRows();
        }
        turns.Add(oursMs, plainMs);
    }
    out << QStringLiteral("  invoice: %1\n").arg(turns.Text());
    out << QStringLiteral("  of which choosing the lines %1 ms (median)\n")
               .arg(TTurns::Median(waehlen), 0, 'f', 1);
    DMCommon = nullptr;
}

// The rows of the dialog's position list, in the overview of every account, for growing
// bookings: the time per position stays the same.
void ListGrowsLinearly()
{
    out << "position list (overview, every account):\n";
    double first = 0;
    {
        TBuchung warm;
        BuildBooking(warm, 1);
        PosZeilen(warm, nullptr, false, nullptr);
    }
    for (int accounts : {1, 2, 4, 8}) {
        TBuchung b;
        BuildBooking(b, 1, accounts);
        const int n = accounts * (kNights + kServices);
        // The best of several runs: the machine's other work only ever adds time.
        constexpr int kRepeat = 10;
        double ms = 1e9;
        for (int run = 0; run < 7; ++run)
            ms = std::min(ms,
                          Millis([&] {
                              for (int i = 0; i < kRepeat; ++i)
                                  if (PosZeilen(b, nullptr, false, nullptr).size() != size_t(n))
                                      throw std::runtime_error("rows missing");
                          }) / kRepeat);
        const double perThousand = ms * 1000 / n;
        if (first == 0)
            first = perThousand;
        out << QStringLiteral("  %1 positions %2 ms, %3 ms per 1,000, ratio %4\n")
                   .arg(n, 5)
                   .arg(ms, 7, 'f', 2)
                   .arg(perThousand, 6, 'f', 2)
                   .arg(perThousand / first, 0, 'f', 2);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    try {
        {
            TTestEnvironment env;
            ListGrowsLinearly();
        }
        RunOnBothDatabases(out, [rounds](const QString &label) { RunOn(label, rounds); });
        out << "goal: the invoice within 1.5 of the plain statements; the list's ratios near 1\n";
    } catch (const std::exception &e) {
        QTextStream(stderr) << "bench failed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
