// Saving and loading a booking of 20 reservations over 14 nights (two details each, one guest
// each, a lodging parent with its 14 nights per room) against the plain statements for the same
// rows; and the free-room search of a 500-room hotel holding 100,000 reservations against the
// plain query it runs, with the query plan. Run by hand: bench_buchung [rounds]; set
// GASTRION_TEST_PG=host:port to include PostgreSQL.

#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <functional>
#include <map>

namespace {

QTextStream out(stdout);

constexpr int kRes = 20;
constexpr int kNights = 14;
constexpr int kRooms = 500;
constexpr int kStored = 100000;

TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2026, 1, 1)).addDays(d);
}

void Check(bool ok, const QSqlQuery &q)
{
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString());
}

double Millis(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

void Report(const QString &what, double ours, double plain, double goal)
{
    out << QStringLiteral("  %1 %2 ms, plain %3 ms, ratio %4 (goal %5)\n")
               .arg(what, -22)
               .arg(ours, 9, 'f', 1)
               .arg(plain, 9, 'f', 1)
               .arg(ours / plain, 0, 'f', 2)
               .arg(goal, 0, 'f', 1);
}

void FillBooking(TBuchung &b)
{
    b.InitBuchung();
    b.KndNr = 1;
    b.Konten = std::make_unique<TLeistKonten>();
    for (int i = 0; i < kRes; ++i) {
        auto r = std::make_unique<TReserv>();
        r->ObjTyp = QStringLiteral("DZ");
        r->von = Day(0);
        r->bis = Day(kNights);
        r->Details.First()->von = r->von;
        r->Details.Add()->von = Day(7);
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        auto g = std::make_unique<TGast>();
        g->KndNr = 1;
        g->Res = res;
        g->von = res->von;
        g->bis = res->bis;
        b.GastList.push_back(std::move(g));
        TLeistKonto *k = b.Konten->GetKonto(0, 0, -1, 0, res);
        auto parent = std::make_unique<TLeistKontoPos>();
        parent->IsNew = true;
        parent->HatUnterPos = true;
        parent->LSTArt = LKA_LOGISOBJTYP;
        parent->vonresRef = res;
        parent->von = Day(0);
        parent->bis = Day(kNights);
        parent->Text = QStringLiteral("Logis");
        for (int n = 0; n < kNights; ++n) {
            auto night = std::make_unique<TLeistKontoPos>();
            night->IsNew = true;
            night->LSTArt = LKA_LOGISOBJTYP;
            night->vonresRef = res;
            night->von = night->bis = Day(n);
            night->Menge = 1;
            night->Summe = 80;
            night->Text = QStringLiteral("Übernachtung");
            parent->UnterPosList.push_back(std::move(night));
        }
        k->AddPos(std::move(parent));
    }
}

// The same rows written and read with prepared statements and nothing else.
struct TPlain
{
    QSqlDatabase db;
    QString begin;
    int next = 10000000;

    void Save(int buchNr)
    {
        QSqlQuery q(db);
        Check(q.exec(begin), q);
        for (const char *sql :
             {"delete from BUCHGAST where BG_BUCHNR = :NR",
              "delete from RESDET where RDET_RESNR in (select RES_NR from RES where RES_BUCHNR = "
              ":NR)",
              "delete from RES where RES_BUCHNR = :NR", "delete from BUCH where BUCH_NR = :NR",
              "delete from LEISTKONTO where LK_BUCHNR = :NR"}) {
            Check(q.prepare(QString::fromLatin1(sql)), q);
            q.bindValue(QStringLiteral(":NR"), buchNr);
            Check(q.exec(), q);
        }
        Check(q.prepare(QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATUM) values "
                                       "(:NR, 1, :D)")),
              q);
        q.bindValue(QStringLiteral(":NR"), buchNr);
        q.bindValue(QStringLiteral(":D"), Day(0).toSqlText());
        Check(q.exec(), q);
        QSqlQuery res(db), det(db), gast(db), pos(db);
        Check(
            res.prepare(QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                       "RES_OBJTYP, RES_OBJ) values (:NR, :B, :V, :BI, 'DZ', :O)")),
            res);
        Check(det.prepare(QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_PREISTYP, "
                                         "RDET_ANZERW) values (:NR, :V, 'STANDARD', 1)")),
              det);
        Check(gast.prepare(QStringLiteral("insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_VON, "
                                          "BG_BIS, BG_RESNR) values (:B, 1, :V, :BI, :NR)")),
              gast);
        Check(pos.prepare(QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, "
                                         "LK_OBERPOS, LK_VON, LK_BIS, LK_SUMME, LK_TEXT) values "
                                         "(:P, :B, :NR, :O, :V, :BI, 80, 'Übernachtung')")),
              pos);
        for (int i = 0; i < kRes; ++i) {
            const int nr = next++;
            res.bindValue(QStringLiteral(":NR"), nr);
            res.bindValue(QStringLiteral(":B"), buchNr);
            res.bindValue(QStringLiteral(":V"), Day(0).toSqlText());
            res.bindValue(QStringLiteral(":BI"), Day(kNights).toSqlText());
            res.bindValue(QStringLiteral(":O"), 1 + i);
            Check(res.exec(), res);
            for (int d : {0, 7}) {
                det.bindValue(QStringLiteral(":NR"), nr);
                det.bindValue(QStringLiteral(":V"), Day(d).toSqlText());
                Check(det.exec(), det);
            }
            gast.bindValue(QStringLiteral(":B"), buchNr);
            gast.bindValue(QStringLiteral(":V"), Day(0).toSqlText());
            gast.bindValue(QStringLiteral(":BI"), Day(kNights).toSqlText());
            gast.bindValue(QStringLiteral(":NR"), nr);
            Check(gast.exec(), gast);
            const int parent = next++;
            for (int n = -1; n < kNights; ++n) {
                pos.bindValue(QStringLiteral(":P"), n < 0 ? parent : next++);
                pos.bindValue(QStringLiteral(":B"), buchNr);
                pos.bindValue(QStringLiteral(":NR"), nr);
                pos.bindValue(QStringLiteral(":O"), n < 0 ? 0 : parent);
                pos.bindValue(QStringLiteral(":V"), Day(std::max(n, 0)).toSqlText());
                pos.bindValue(QStringLiteral(":BI"), Day(std::max(n, 0)).toSqlText());
                Check(pos.exec(), pos);
            }
        }
        Check(q.exec(QStringLiteral("COMMIT")), q);
    }

    int Load(int buchNr)
    {
        int cells = 0;
        std::map<QString, std::unique_ptr<QSqlQuery>> prepared;
        auto all = [&](const QString &sql, int nr) {
            std::unique_ptr<QSqlQuery> &p = prepared[sql];
            if (!p) {
                p = std::make_unique<QSqlQuery>(db);
                p->setForwardOnly(true);
                Check(p->prepare(sql), *p);
            }
            QSqlQuery &q = *p;
            q.bindValue(QStringLiteral(":NR"), nr);
            Check(q.exec(), q);
            QList<int> keys;
            while (q.next()) {
                for (int i = 0; i < q.record().count(); ++i)
                    cells += q.value(i).isValid() ? 1 : 0;
                keys << q.value(0).toInt();
            }
            return keys;
        };
        all(QStringLiteral("select * from BUCH where BUCH_NR = :NR"), buchNr);
        for (int res : all(QStringLiteral("select * from RES where RES_DATASTORNO <> 1 and "
                                          "RES_BUCHNR = :NR order by RES_VON, RES_NR"),
                           buchNr))
            all(QStringLiteral("select * from RESDET where RDET_RESNR = :NR order by RDET_VON"),
                res);
        all(QStringLiteral("select G.*, K.KND_NAME1 from BUCHGAST G left join KND K on K.KND_NR = "
                           "G.BG_KNDNR where G.BG_BUCHNR = :NR"),
            buchNr);
        all(QStringLiteral("select * from LEISTKONTO where LK_DATASTORNO <> 1 and LK_BUCHNR = :NR "
                           "order by LK_OBERPOS, LK_POS"),
            buchNr);
        return cells;
    }
};

void RunOn(const QString &label, int rounds)
{
    QStringList setup {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')"),
                       QStringLiteral("insert into KND (KND_NR, KND_NAME1) values (1, 'Muster')")};
    TTestDataModule m(QString(), setup);
    const QSqlDatabase db = m.Conn();
    const bool pg = DbKindOf(db) == TDbKind::Postgres;
    out << label << "\n";

    // Rooms and the stored reservations of the free-room search.
    {
        QSqlQuery q(db);
        Check(q.exec(QStringLiteral("BEGIN")), q);
        Check(
            q.prepare(QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (:N, :N, "
                                     "'DZ')")),
            q);
        for (int i = 1; i <= kRooms; ++i) {
            q.bindValue(QStringLiteral(":N"), i);
            Check(q.exec(), q);
        }
        Check(q.prepare(QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                       "RES_OBJTYP, RES_OBJ) values (:N, :N, :V, :B, 'DZ', :O)")),
              q);
        // 200 stays of about 7 nights per room over four years; the last room stays free.
        for (int i = 0; i < kStored; ++i) {
            const int room = 1 + i % (kRooms - 1);
            const int start = 1000 + (i / (kRooms - 1)) * 7;
            q.bindValue(QStringLiteral(":N"), 20000000 + i);
            q.bindValue(QStringLiteral(":V"), Day(start).toSqlText());
            q.bindValue(QStringLiteral(":B"), Day(start + 6).toSqlText());
            q.bindValue(QStringLiteral(":O"), room);
            Check(q.exec(), q);
        }
        Check(q.exec(QStringLiteral("COMMIT")), q);
        if (pg)
            Check(q.exec(QStringLiteral("ANALYZE")), q);
        else
            Check(q.exec(QStringLiteral("ANALYZE")), q);
    }

    TPlain plain {db, pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")};
    double ourSave = 0, plainSave = 0, ourLoad = 0, plainLoad = 0;
    for (int r = 0; r < rounds; ++r) {
        TBuchung b;
        FillBooking(b);
        ourSave += Millis([&] {
            if (!b.SaveBuchung())
                throw std::runtime_error("save failed");
        });
        plainSave += Millis([&] { plain.Save(5000000 + r); });
        TBuchung l;
        ourLoad += Millis([&] {
            if (!l.LoadBuchung(b.Nr))
                throw std::runtime_error("load failed");
            l.Konten = std::make_unique<TLeistKonten>();
            l.Konten->LoadKonten(b.Nr);
        });
        plainLoad += Millis([&] { plain.Load(5000000 + r); });
    }
    Report(QStringLiteral("save new booking"), ourSave, plainSave, 1.5);
    Report(QStringLiteral("load booking"), ourLoad, plainLoad, 1.5);

    // The free-room search: the program's call against the same statement run plainly.
    const QString sql = QStringLiteral(
        "select O.OBJ_NR from OBJEKT O where O.OBJ_INAKTIV = :INAKTIV and O.OBJ_TYP = :OBJTYP and "
        "not exists (select 1 from RES R where R.RES_OBJ = O.OBJ_NR and R.RES_DATASTORNO <> 1 and "
        "R.RES_VON < :BIS and R.RES_BIS > :VON) order by O.OBJ_NR");
    QSqlQuery plan(db);
    Check(plan.prepare((pg ? QStringLiteral("explain ") : QStringLiteral("explain query plan "))
                       + sql),
          plan);
    plan.bindValue(QStringLiteral(":INAKTIV"), 0);
    plan.bindValue(QStringLiteral(":OBJTYP"), QStringLiteral("DZ"));
    plan.bindValue(QStringLiteral(":VON"), Day(1500).toSqlText());
    plan.bindValue(QStringLiteral(":BIS"), Day(1507).toSqlText());
    Check(plan.exec(), plan);
    out << "  query plan:\n";
    while (plan.next())
        out << "    " << plan.value(plan.record().count() - 1).toString() << "\n";
    double ours = 0, plainMs = 0;
    int found = 0;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    Check(q.prepare(sql), q);
    for (int r = 0; r < rounds * 10; ++r) {
        const TDateTime von = Day(1000 + (r * 37) % 1300), bis = von.addDays(7);
        ours += Millis([&] {
            found = int(
                TBuchungSpeicher::ObjectsAvailable(QStringLiteral("DZ"), von, bis, {}).size());
        });
        plainMs += Millis([&] {
            q.bindValue(QStringLiteral(":INAKTIV"), 0);
            q.bindValue(QStringLiteral(":OBJTYP"), QStringLiteral("DZ"));
            q.bindValue(QStringLiteral(":VON"), von.toSqlText());
            q.bindValue(QStringLiteral(":BIS"), bis.toSqlText());
            Check(q.exec(), q);
            QStringList rooms;
            while (q.next())
                rooms << q.value(0).toString();
        });
    }
    out << "  free rooms found in the last search: " << found << "\n";
    Report(QStringLiteral("free-room search"), ours, plainMs, 1.5);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    try {
        qputenv("GASTRION_TEST_DB", "sqlite");
        RunOn(QStringLiteral("SQLite"), rounds);
        if (!qEnvironmentVariableIsEmpty("GASTRION_TEST_PG")) {
            qputenv("GASTRION_TEST_DB", "pg");
            RunOn(QStringLiteral("PostgreSQL"), rounds);
        }
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
