// The telephone and till link against plain statements:
//  - the till's file of occupied rooms (WriteKassenBelegungen) with 500 rooms and 100,000
//    reservations against its statement run plainly;
//  - 1,000 waiting calls of 100 bookings posted (PostCalls) against plain statements that read
//    each booking's accounts and insert its positions. Goal: within 1.5 times; the statements
//    a booking costs do not grow with its calls.
// Run by hand: bench_telverbuch; GASTRION_TEST_PG=host:port adds PostgreSQL.

#include "billing/dvrexchange.h"
#include "billing/telverbuchung.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "benchtools.h"

namespace {

QTextStream out(stdout);
constexpr int kRooms = 500;
constexpr int kReservations = 100000;
constexpr int kBookings = 100;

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

// perBooking waiting calls for each of the bookings, as the link stores them.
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
            q->SetParam(QStringLiteral("Z"), RowValue(TDateTime::fromDate(
                                                 QDate(2026, 5, 2), QTime(8, 0).addSecs(i))));
            q->SetParam(QStringLiteral("T"), 1 + i % kBookings);
            q->ExecSQL();
        }
        return true;
    });
    if (!ok)
        qFatal("could not fill the calls");
}

// The plain work: per booking its accounts read and its positions inserted, one transaction.
void PlainPostings(int perBooking, int &pos)
{
    for (int i = 0; i < kBookings; ++i) {
        const bool ok = RunSave(QStringLiteral("Fehler: "), [&] {
            auto read = DDBasic->NewQuery(
                QStringLiteral("select * from LEISTKONTO where LK_BUCHNR = :B"));
            read->SetParam(QStringLiteral("B"), 1001 + i);
            for (read->Open(); !read->Eof(); read->Next()) {
            }
            auto ins = DDBasic->NewCommand(QStringLiteral(
                "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_KNDNR, LK_UKTONR, "
                "LK_LSTNR, LK_VON, LK_BIS, LK_MENGE, LK_SUMME, LK_STKZ, LK_TEXT) values (:P, :B, "
                ":R, -1, 0, 40, :V, :V2, 3, 0.36, 1, 'Tel.')"));
            for (int c = 0; c < perBooking; ++c) {
                ins->SetParam(QStringLiteral("P"), ++pos);
                ins->SetParam(QStringLiteral("B"), 1001 + i);
                ins->SetParam(QStringLiteral("R"), 200001 + i);
                ins->SetParam(QStringLiteral("V"), RowValue(TDateTime::fromDate(QDate(2026, 5, 2))));
                ins->SetParam(QStringLiteral("V2"), RowValue(TDateTime::fromDate(QDate(2026, 5, 2))));
                ins->ExecSQL();
            }
            return true;
        });
        if (!ok)
            qFatal("plain postings failed");
    }
}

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
            Check(q.exec(QStringLiteral(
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
                    q.value(c);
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
               .arg(Median(ours), 0, 'f', 2);

    FillCallBookings();
    TTelVerbuchung link(std::make_unique<TTKRelayIntf>(dir.filePath(QStringLiteral("none"))),
                        std::make_unique<TDVRExchange>());
    int pos = 1000000;
    for (int perBooking : {1, 10}) {
        FillCalls(perBooking, perBooking);
        const quint64 before = SqlStatementsRun();
        const double t = Millis([&] { link.PostCalls(); });
        const double statements = double(SqlStatementsRun() - before) / kBookings;
        const double p = Millis([&] { PlainPostings(perBooking, pos); });
        out << QStringLiteral("%1: %2 calls for %3 bookings posted in %4 ms, plain statements "
                              "%5 ms, ratio %6; %7 statements a booking\n")
                   .arg(db)
                   .arg(kBookings * perBooking)
                   .arg(kBookings)
                   .arg(t, 0, 'f', 1)
                   .arg(p, 0, 'f', 1)
                   .arg(t / p, 0, 'f', 2)
                   .arg(statements, 0, 'f', 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RunOnBothDatabases(out, [](const QString &db) {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << db << ": " << why << "\n";
            return;
        }
        RunOn(db);
    });
    return 0;
}
