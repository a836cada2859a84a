// The booking dialog with a group: opening a stored booking of 200 reservations of 14 nights
// (a guest and the lodging of each night per room) as the dialog reads it (the booking, its
// list rows with their prices, the guest tree) against the plain statements for its rows, the
// accounts' positions in one statement; and adding 10 and 100 reservations at once ("Anzahl"),
// whose time per reservation should not grow with the count. Each round runs both sides of a
// comparison one after the other, so that a busy machine slows both alike; the medians and the
// spread of the rounds' ratios (lowest to highest) are printed. Run by hand:
// bench_buchungdlg [rounds] (default 10, at most 40); set GASTRION_TEST_PG=host:port (and
// GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as scripts/test does) to include PostgreSQL.
// bench_buchungdlg --anzahl N [einzeln] adds N reservations once on SQLite (with "einzeln" one
// at a time) and nothing else, for counting instructions (valgrind --tool=callgrind
// --toggle-collect='*Anlegen*').

#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/gastbaum.h"
#include "frontdesk/resedit.h"
#include "frontdesk/reslistzeile.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
#include "benchtools.h"
#include "plainvalue.h"

namespace {
namespace B = tbl::BUCH;
namespace D = tbl::RESDET;
namespace G = tbl::BUCHGAST;
namespace L = tbl::LEISTKONTO;
namespace R = tbl::RES;

QTextStream out(stdout);

constexpr int kGroup = 200;
constexpr int kNights = 14;
constexpr int kMaxRounds = 40;

TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2027, 5, 1)).addDays(d);
}

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QStringList Setup()
{
    QStringList s = {"insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')"};
    for (int i = 1; i <= kGroup + 20; ++i)
        s << QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (%1, %2, 'DZ')")
                 .arg(1000 + i)
                 .arg(i);
    s << QStringLiteral("update KND set KND_TYP = 0, KND_NAME1 = 'Gruppe' where KND_NR = 1");
    for (int i = 2; i <= kGroup + 1; ++i)
        s << QStringLiteral("insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (%1, 0, "
                            "'Gast', 'Nr. %1')")
                 .arg(i);
    return s;
}

void Vorlage(TReserv &k)
{
    k.ObjTyp = QStringLiteral("DZ");
    k.von = Day(60);
    k.bis = Day(60 + kNights);
    k.Details.First()->von = k.von;
    k.Details.First()->AnzErw = 1;
    k.Details.First()->Preis = 80;
}

// The stored group: 200 rooms with their lodging and one guest each.
int StoreGroup()
{
    TBuchung b;
    b.KndNr = 1;
    TReserv k;
    Vorlage(k);
    if (!ReservierungenAnlegen(b, k, kGroup))
        throw std::runtime_error("group not added");
    for (int i = 0; i < kGroup; ++i) {
        TGastAdresse a;
        a.KndNr = i + 2;
        a.Name1 = QStringLiteral("Gast");
        GastAufnehmen(b, a, b.ReservList[i].get(), false);
    }
    if (!b.SaveBuchung())
        throw std::runtime_error("group not stored");
    return b.Nr;
}

// What opening shows, read by the plain statements: every value of the booking's rows once.
qint64 PlainOpen(int nr)
{
    const QSqlDatabase db = DDBasic->Connection();
    qint64 cells = 0;
    const QString sqls[] = {
        QStringLiteral("select * from %1 where %2 = :NR").arg(B::TABLE, B::BUCH_NR),
        QStringLiteral("select * from %1 where %2 = :NR and %3 <> 1 order by %4")
            .arg(R::TABLE, R::RES_BUCHNR, R::RES_DATASTORNO, R::RES_NR),
        QStringLiteral("select D.* from %1 D join %2 R on R.%3 = D.%4 where R.%5 = :NR and R.%6 "
                       "<> 1 order by D.%4, D.%7")
            .arg(D::TABLE, R::TABLE, R::RES_NR, D::RDET_RESNR, R::RES_BUCHNR, R::RES_DATASTORNO,
                 D::RDET_VON),
        QStringLiteral("select * from %1 where %2 = :NR").arg(G::TABLE, G::BG_BUCHNR),
        QStringLiteral("select * from %1 where %2 = :NR and %3 <> 1 order by %4")
            .arg(L::TABLE, L::LK_BUCHNR, L::LK_DATASTORNO, L::LK_POS),
    };
    for (const QString &sql : sqls) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        q.bindValue(QStringLiteral(":NR"), nr);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
        const int n = q.record().count();
        while (q.next())
            for (int i = 0; i < n; ++i)
                cells += PlainValue(q, i).isNull() ? 0 : 1;
    }
    return cells;
}

QString Spread(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? QString()
                       : QStringLiteral("%1-%2").arg(v.first(), 0, 'f', 2).arg(v.last(), 0, 'f', 2);
}

// For comparison: the copies added one at a time, each running the room assignment over the
// whole booking.
void EinzelnAnlegen(TBuchung &b, const TReserv &k, int count)
{
    const TResDetail &d = *k.Details.Items(0);
    for (int i = 0; i < count; ++i)
        b.AddRes(k.Typ, k.von, k.bis, k.ObjTyp, k.Optbis, k.WunschObj, k.Verpflegung, d.AnzErw,
                 d.AnzAK1, d.AnzAK2, d.TaxAnzErw, d.TaxAnzAK1, d.TaxAnzAK2, d.Arrang, d.PreisTyp,
                 d.Preis);
}

void AddOnce(int count, bool einzeln)
{
    TTestDataModule m(QString(), Setup());
    if (!m.Dm)
        throw std::runtime_error("no database");
    TBuchung b;
    b.KndNr = 1;
    TReserv k;
    Vorlage(k);
    if (einzeln)
        EinzelnAnlegen(b, k, count);
    else if (!ReservierungenAnlegen(b, k, count))
        throw std::runtime_error("not added");
    out << QStringLiteral("added %1\n").arg(b.ReservList.size());
}

void RunOn(const QString &name, int rounds)
{
    TTestDataModule m(QString(), Setup());
    if (!m.Dm)
        throw std::runtime_error("no database");
    const int nr = StoreGroup();
    out << name << QStringLiteral(": group of %1 rooms, %2 nights\n").arg(kGroup).arg(kNights);

    QList<double> ours, plain, ratios;
    for (int round = 0; round < rounds + 1; ++round) {
        int rows = 0;
        const double o = Millis([&] {
            TBuchung b;
            if (!b.LoadBuchung(nr))
                throw std::runtime_error("load failed");
            rows = int(ResListZeilen(b.ReservList, b.Nr).size());
            rows += int(GastBaum(b).size());
        });
        const double p = Millis([&] { PlainOpen(nr); });
        if (rows != 2 * kGroup + 1)
            throw std::runtime_error("wrong rows");
        if (round == 0)
            continue; // warms the statements
        ours << o;
        plain << p;
        ratios << o / p;
    }
    out << QStringLiteral("  opening             %1 ms, plain %2 ms, ratio %3 (rounds %4; goal 1.5)\n")
               .arg(Median(ours), 7, 'f', 2)
               .arg(Median(plain), 7, 'f', 2)
               .arg(Median(ratios), 0, 'f', 2)
               .arg(Spread(ratios));

    QList<double> per10, per100, perRatios, single10, single100, singleRatios;
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
        for (int count : {10, 100}) {
            for (const bool single : {false, true}) {
                // As many bookings as make a hundred reservations, so that both counts are
                // timed over an equal stretch of a busy machine.
                const int bookings = 100 / count;
                std::vector<std::unique_ptr<TBuchung>> b;
                for (int i = 0; i < bookings; ++i)
                    b.push_back(std::make_unique<TBuchung>());
                TReserv k;
                Vorlage(k);
                const double ms = Millis([&] {
                    for (const auto &one : b) {
                        one->KndNr = 1;
                        if (single)
                            EinzelnAnlegen(*one, k, count);
                        else if (!ReservierungenAnlegen(*one, k, count))
                            throw std::runtime_error("not added");
                    }
                });
                for (const auto &one : b)
                    if (int(one->ReservList.size()) != count)
                        throw std::runtime_error("wrong count");
                (single ? (count == 10 ? single10 : single100)
                        : (count == 10 ? per10 : per100))
                    << ms / (count * bookings);
            }
        }
        perRatios << per100.last() / per10.last();
        singleRatios << single100.last() / single10.last();
    }
    const double a = Median(per10), c = Median(per100);
    out << QStringLiteral("  Anzahl 10           %1 ms per reservation\n").arg(a, 7, 'f', 3);
    out << QStringLiteral("  Anzahl 100          %1 ms per reservation, ratio %2 (rounds %3; "
                          "goal 1.2)\n")
               .arg(c, 7, 'f', 3)
               .arg(c / a, 0, 'f', 2)
               .arg(Spread(perRatios));
    out << QStringLiteral("  one at a time       %1 / %2 ms per reservation, ratio %3 (rounds %4)\n")
               .arg(Median(single10), 0, 'f', 3)
               .arg(Median(single100), 0, 'f', 3)
               .arg(Median(single100) / Median(single10), 0, 'f', 2)
               .arg(Spread(singleRatios));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1 : argc > 1 ? std::clamp(atoi(argv[1]), 1, kMaxRounds) : 10;
    try {
        if (!smoke && argc > 2 && QByteArray(argv[1]) == "--anzahl") {
            qputenv("GASTRION_TEST_DB", "sqlite");
            AddOnce(std::clamp(atoi(argv[2]), 1, 999),
                    argc > 3 && QByteArray(argv[3]) == "einzeln");
            return 0;
        }
        RunOnBothDatabases(out, [rounds](const QString &label) { RunOn(label, rounds); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
