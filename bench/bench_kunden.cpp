// The customer search and the name search of the booking search among 100,000 addresses and
// 100,000 reservations, each against its plain statement (goal: within 1.5 times), and the
// number of statements the history of an address issues with 10 and with 1,000 reservations
// (goal: the same).
// Run by hand: bench_kunden [runs]; set GASTRION_TEST_PG=host:port to include PostgreSQL.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/buchsuche.h"
#include "frontdesk/kndhistorie.h"
#include "frontdesk/kndsuche.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>
#include "benchtools.h"

namespace {

QTextStream out(stdout);

// Fewer in a smoke run (main).
int kAddresses = 100000, kReservations = 100000, kHistory = 1000;

// Fill picks the name by i % 20, the length of this list, so the two must change together. Firms
// are the addresses with i % 20 == 0, so each of them is called Müller.
const char *const kNames[] = {"Müller", "Meier", "Schmidt", "Schneider", "Fischer", "Weber",
                              "Wagner", "Becker", "Schulz", "Hoffmann", "Weiß", "Köhler",
                              "Bauer", "Koch", "Richter", "Klein", "Wolf", "Schröder",
                              "Neumann", "Schwarz"};
// Goes into KND_NAME2 by i % 8, the length of this list; firms get an empty text there.
const char *const kFirst[] = {"Anna", "Otto", "Eva", "Jürgen", "Maria", "Hans", "Lena", "Paul"};

// Stores the fixture with one command per table, whose parameters are set anew for each row. The
// rows depend on nothing but the loop index and the sizes, so two runs of the same size search the
// same data. main takes false as a failed store and ends with 1.
bool Fill()
{
    return RunSave(QStringLiteral("Fehler: "), [] {
        auto knd = DDBasic->NewCommand(QStringLiteral(
            "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2, KND_MATCHCODE, KND_ORT, "
            "KND_FIRMA) values (:NR, :TYP, :N1, :N2, :MC, :ORT, :FIRMA)"));
        for (int i = 0; i < kAddresses; ++i) {
            // Addresses count from 10: address 10 is i = 0 and the last one is kAddresses + 9. The
            // reservations below choose their customers and guests from this range.
            const int nr = 10 + i;
            const bool firm = i % 20 == 0;
            // Every third name ends in a number, which gives the searches something narrow to
            // find: i = 243 becomes Schneider49 (243 % 20 = 3, 243 % 97 = 49) and i = 381 becomes
            // Meier90.
            const QString n1 = QString::fromUtf8(kNames[i % 20]) + (i % 3 ? QString() : QString::number(i % 97));
            knd->SetParam(QStringLiteral("NR"), nr);
            knd->SetParam(QStringLiteral("TYP"), firm ? 1 : 0);
            knd->SetParam(QStringLiteral("N1"), firm ? n1 + QStringLiteral(" GmbH") : n1);
            knd->SetParam(QStringLiteral("N2"), firm ? QString() : QString::fromUtf8(kFirst[i % 8]));
            knd->SetParam(QStringLiteral("MC"), n1.toUpper());
            knd->SetParam(QStringLiteral("ORT"), QStringLiteral("Ort %1").arg(i % 500));
            // A person belongs to the firm that opens its block of twenty: i = 47 gets 10 + 2 * 20
            // = 50, the number of the firm at i = 40. Firms carry 0.
            knd->SetParam(QStringLiteral("FIRMA"), firm ? 0 : 10 + (i / 20) * 20);
            knd->ExecSQL();
        }
        auto buch = DDBasic->NewCommand(
            QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (:NR, :KND)"));
        auto res = DDBasic->NewCommand(QStringLiteral(
            "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_VON, RES_BIS, "
            "RES_DATASTORNO) values (:NR, :BUCH, :OBJ, 'DZ', :VON, :BIS, 0)"));
        auto gast = DDBasic->NewCommand(QStringLiteral(
            "insert into BUCHGAST (BG_BUCHNR, BG_RESNR, BG_KNDNR, BG_VON, BG_BIS) "
            "values (:BUCH, :RES, :KND, :VON, :BIS)"));
        auto det = DDBasic->NewCommand(QStringLiteral(
            "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1, RDET_ANZAK2) "
            "values (:RES, :VON, 2, 0, 0)"));
        auto pos = DDBasic->NewCommand(QStringLiteral(
            "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_VON, LK_BIS, LK_MENGE, "
            "LK_SUMME, LK_LSTART, LK_HATUNTERPOS, LK_ABGERECHNET, LK_DATASTORNO) "
            "values (:POS, :BUCH, :RES, :VON, :VON2, 1, 100, 1, 0, 0, 0)"));
        const QDate start(2024, 1, 1);
        for (int i = 0; i < kReservations; ++i) {
            // The first address has the history's reservations; the others are spread.
            const int kunde = i < kHistory ? 10 : 11 + (i * 7) % (kAddresses - 1);
            // Arrivals run from 1 January 2024 to 18 June 2026 (899 days on) and then start over;
            // each stay lasts three nights.
            const QVariant von = QVariant::fromValue(TDateTime::fromDate(start.addDays(i % 900)));
            const QVariant bis = QVariant::fromValue(TDateTime::fromDate(start.addDays(i % 900 + 3)));
            // Booking, reservation and, further down, account position share the number 1 + i, so
            // the rows can refer to each other without reading a number back.
            buch->SetParam(QStringLiteral("NR"), 1 + i);
            buch->SetParam(QStringLiteral("KND"), kunde);
            buch->ExecSQL();
            res->SetParam(QStringLiteral("NR"), 1 + i);
            res->SetParam(QStringLiteral("BUCH"), 1 + i);
            res->SetParam(QStringLiteral("OBJ"), 100 + i % 60);
            res->SetParam(QStringLiteral("VON"), von);
            res->SetParam(QStringLiteral("BIS"), bis);
            res->ExecSQL();
            // Every other reservation has no guest row, so the left join to BUCHGAST in the name
            // search also meets reservations without a match.
            if (i % 2 == 0) {
                gast->SetParam(QStringLiteral("BUCH"), 1 + i);
                gast->SetParam(QStringLiteral("RES"), 1 + i);
                gast->SetParam(QStringLiteral("KND"), 11 + (i * 13) % (kAddresses - 1));
                gast->SetParam(QStringLiteral("VON"), von);
                gast->SetParam(QStringLiteral("BIS"), bis);
                gast->ExecSQL();
            }
            // True just for i < kHistory, as the formula for the others starts at 11. Details and
            // postings are stored for the long history alone.
            if (kunde == 10) {
                det->SetParam(QStringLiteral("RES"), 1 + i);
                det->SetParam(QStringLiteral("VON"), von);
                det->ExecSQL();
                pos->SetParam(QStringLiteral("POS"), 1 + i);
                pos->SetParam(QStringLiteral("BUCH"), 1 + i);
                pos->SetParam(QStringLiteral("RES"), 1 + i);
                pos->SetParam(QStringLiteral("VON"), von);
                pos->SetParam(QStringLiteral("VON2"), von);
                pos->ExecSQL();
            }
        }
        return true;
    });
}

void Report(const QString &what, double ours, double plain, int rows)
{
    // A plain time of 0 gives a ratio of 0 instead of a division by zero. The search times passed
    // in are those of all runs together, not of a single one.
    out << QStringLiteral("%1: %2 ms, plain statement %3 ms, ratio %4 (%5 rows)\n")
               .arg(what)
               .arg(ours, 0, 'f', 1)
               .arg(plain, 0, 'f', 1)
               .arg(plain > 0 ? ours / plain : 0, 0, 'f', 2)
               .arg(rows);
}

// Binds the parameters by name, walks the result to its end and returns the number of rows. No
// column value is asked for here, so the time is that of the statement and of stepping through its
// rows.
int Count(const QString &sql, const QVariantMap &params)
{
    auto q = DDBasic->NewQuery(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q->SetParam(it.key(), it.value());
    int n = 0;
    for (q->Open(); !q->Eof(); q->Next())
        ++n;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int runs = smoke ? 1 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    if (smoke) {
        // The sizes must be set before Fill, which takes the number of rows and the spread of the
        // customers from them. With 200 addresses no stored name holds Schneider4 or eier9.
        kAddresses = 200;
        kReservations = 200;
        kHistory = 20;
    }
    int rc = 0;
    RunOnBothDatabases(out, [&](const QString &label) {
        // After a failed store the call for a further database does nothing, and rc keeps the
        // failure for the exit code.
        if (rc != 0)
            return;
        // A database that is not available is reported and left out; that is no failure, so rc
        // stays 0.
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << label << ": " << why << "\n";
            return;
        }
        out << label << "\n";
        TTestDataModule m;
        QElapsedTimer fill;
        fill.start();
        if (!Fill()) {
            out << "the rows could not be stored\n";
            rc = 1;
            return;
        }
        out << QStringLiteral("%1 addresses and %2 reservations stored in %3 s\n")
                   .arg(kAddresses)
                   .arg(kReservations)
                   .arg(double(fill.elapsed()) / 1000, 0, 'f', 1);
        // The planner's statistics, as a database in use has them.
        // Run unprepared: PostgreSQL cannot prepare analyze.
        SqlRun(DDBasic->cnBasis, QStringLiteral("analyze"));

        const TDDAccess knd(QStringLiteral("KND"), {QStringLiteral("KND_NR")});
        const QSqlDatabase db = DDBasic->cnBasis;
        // A beginning with an umlaut, a name in lower case where the rows hold Weiß, and a narrow
        // term that fits names such as Schneider49.
        for (const char *term : {"Mül", "weiß", "Schneider4"}) {
            const TSearchQuery q = KndSucheQuery(
                db, knd.TableDesc,
                {{QStringLiteral("KND_NAME1"), SearchBeginsWith, QString::fromUtf8(term)}},
                KndTypAlle);
            const QString plainSql = QStringLiteral(
                "select * from KND where KND_NAME1 like :P order by KND_NAME1 ASC");
            const QVariantMap plainParams {{QStringLiteral("P"), QString::fromUtf8(term) + u'%'}};
            int rows = 0;
            // Each statement runs once untimed, so that the cost of a first read does not fall on
            // the side that is timed first.
            Count(q.Sql, q.Params);
            Count(plainSql, plainParams);
            const double ours = Millis([&] {
                for (int i = 0; i < runs; ++i)
                    rows = Count(q.Sql, q.Params);
            });
            const double plain = Millis([&] {
                for (int i = 0; i < runs; ++i)
                    Count(plainSql, plainParams);
            });
            Report(QStringLiteral("customer search \"%1\"").arg(QString::fromUtf8(term)), ours,
                   plain, rows);
        }

        {
            // Searches from 1 June 2025 on, with no end date given. The term lies inside names
            // such as Meier90, so the plain statement needs a wildcard on both sides of it.
            const TBuchSuche s {stModeGast, QStringLiteral("eier9"), TSuchZeitraum::ab,
                                TDateTime::fromDate(QDate(2025, 6, 1)), TDateTime()};
            const QString plainSql = QStringLiteral(
                "select BUCH.BUCH_NR, RES.RES_NR, KND.KND_NR, RES.RES_OBJ, KND.KND_NAME1, "
                "KND.KND_NAME2, gast.KND_NAME1 as GastName1, gast.KND_NAME2 as GastName2, "
                "gast.KND_NR as GastNr, RES.RES_VON, RES.RES_BIS, BUCHGAST.BG_VON as GastVon, "
                "BUCHGAST.BG_BIS as GastBis from RES left join BUCHGAST on BUCHGAST.BG_RESNR = "
                "RES.RES_NR join BUCH on RES.RES_BUCHNR = BUCH.BUCH_NR join KND on BUCH.BUCH_KNDNR "
                "= "
                "KND.KND_NR left join KND gast on BUCHGAST.BG_KNDNR = gast.KND_NR where "
                "((KND.KND_NAME1 like :KndName1) or (KND.KND_NAME2 like :KndName2) or "
                "(gast.KND_NAME1 like :GastName1) or (gast.KND_NAME2 like :GastName2)) and "
                "(RES_DATASTORNO <> 1) and ((RES_VON <= :Bis) and (RES_BIS >= :Von)) "
                "ORDER BY KND.KND_NAME1, RES.RES_VON");
            // The plain statement needs an end date where the search has none. 30 June 2026 lies
            // after the last arrival, 18 June 2026, so the condition on RES_VON shuts out no
            // reservation.
            const QVariantMap plainParams {
                {QStringLiteral("KndName1"), QStringLiteral("%eier9%")},
                {QStringLiteral("KndName2"), QStringLiteral("%eier9%")},
                {QStringLiteral("GastName1"), QStringLiteral("%eier9%")},
                {QStringLiteral("GastName2"), QStringLiteral("%eier9%")},
                {QStringLiteral("Von"),
                 QVariant::fromValue(TDateTime::fromDate(QDate(2025, 6, 1)))},
                {QStringLiteral("Bis"),
                 QVariant::fromValue(TDateTime::fromDate(QDate(2026, 6, 30)))}};
            TBuchSearchList list;
            ReadSearchResults(s, list);
            Count(plainSql, plainParams);
            const double ours = Millis([&] {
                for (int i = 0; i < runs; ++i)
                    ReadSearchResults(s, list);
            });
            const double plain = Millis([&] {
                for (int i = 0; i < runs; ++i)
                    Count(plainSql, plainParams);
            });
            Report(QStringLiteral("name search \"eier9\""), ours, plain, int(list.size()));
        }

        TKndHistorie h;
        // The counter runs on through the whole program, so a load's own statements are the
        // difference between its values before and after.
        quint64 before = SqlStatementsRun();
        // The short history: at full size the spread gives address 11 one booking, at i = 99999,
        // and makes it a guest once, at i = 0.
        h.Load(11, QDate(2026, 6, 15));
        const quint64 few = SqlStatementsRun() - before;
        const int fewLines = int(h.Zeilen.size());
        before = SqlStatementsRun();
        // The long history: address 10 has kHistory bookings. A statement issued per reservation
        // would show here as a count that grows with the lines.
        const double ms = Millis([&] { h.Load(10, QDate(2026, 6, 15)); });
        const quint64 many = SqlStatementsRun() - before;
        out << QStringLiteral("history: %1 statements for %2 lines, %3 statements for %4 lines "
                              "(%5 ms)\n")
                   .arg(few)
                   .arg(fewLines)
                   .arg(many)
                   .arg(h.Zeilen.size())
                   .arg(ms, 0, 'f', 1);
    });
    return rc;
}
