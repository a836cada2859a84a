// The program's start from its first object to the main window with a user logged in, against
// the plain queries that start issues (connection, version check, dictionary, counter repair,
// VAT rates, currencies, company row), on a database of 500 rooms and 100,000 reservations. The
// main window's wait for the start window is set to 0 and the login is scripted, so no time is
// spent waiting. Run by hand: bench_startup [rounds]; GASTRION_TEST_DB=pg with
// GASTRION_TEST_PG=host:port runs it on PostgreSQL.

#include "app/ui/gastrionapplication.h"
#include "app/startup.h"
#include "app/ui/appobjects.h"
#include "app/ui/frmmain.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/users/useradmin.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include "benchtools.h"

namespace {

constexpr int kRooms = 500;
constexpr int kReservations = 100000;

QTextStream out(stdout);

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Rooms and reservations in one transaction, each with one prepared statement.
void Fill(const TTestDatabase &db)
{
    const QString conn = QStringLiteral("bench-fill");
    {
        QSqlDatabase d = db.OpenConnection(conn);
        DbBeginTransaction(d);
        SqlRun(d, QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel am See')"));
        SqlRun(d,
               QStringLiteral(
                   "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"));
        QSqlQuery room(d);
        Check(room.prepare(QStringLiteral(
                  "insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ, OBJ_BETTEN) "
                  "values (:ID, :NR, 'DZ', :BEZ, 2)")),
              room);
        for (int i = 1; i <= kRooms; ++i) {
            room.bindValue(QStringLiteral(":ID"), i);
            room.bindValue(QStringLiteral(":NR"), 100 + i);
            room.bindValue(QStringLiteral(":BEZ"), QStringLiteral("Zimmer %1").arg(100 + i));
            Check(room.exec(), room);
        }
        QSqlQuery res(d);
        Check(res.prepare(QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_TYP, RES_VON, "
                                         "RES_BIS, RES_OBJTYP, RES_OBJ, RES_STATUS) "
                                         "values (:NR, :BUCHNR, 0, :VON, :BIS, 'DZ', :OBJ, 2)")),
              res);
        const TDateTime first = TDateTime::fromDate(QDate(2015, 1, 1));
        for (int i = 1; i <= kReservations; ++i) {
            // Each room is booked back to back: 200 stays of three nights.
            const int room = (i - 1) % kRooms;
            const int stay = (i - 1) / kRooms;
            res.bindValue(QStringLiteral(":NR"), i);
            res.bindValue(QStringLiteral(":BUCHNR"), (i + 1) / 2);
            res.bindValue(QStringLiteral(":VON"), first.addDays(stay * 3).toSqlText());
            res.bindValue(QStringLiteral(":BIS"), first.addDays(stay * 3 + 3).toSqlText());
            res.bindValue(QStringLiteral(":OBJ"), room + 1);
            Check(res.exec(), res);
        }
        DbCommit(d);
        if (DbKindOf(d) == TDbKind::Postgres)
            SqlRun(d, QStringLiteral("ANALYZE"));
    }
    CloseDatabase(conn);
}

void WriteUsers(const QString &dir)
{
    TUserVerw files(dir);
    for (const char *id : {"ADMIN", "ANNA"}) {
        auto user = std::make_unique<TUser>();
        user->UserID = QString::fromLatin1(id);
        user->SetPassword(QStringLiteral("GEHEIM123"));
        files.Users.AddUser(std::move(user));
    }
    if (!files.SaveUsers())
        throw std::runtime_error("user files not written");
}

class TScriptedLogin : public TUserDialogs
{
public:
    TUser *Login(TUsers &users) override { return users.GetUser(QStringLiteral("ANNA")); }
    void UserAdministration(TUsers &, const TUser *) override { }
    void RightListEditor(TUsers &) override { }
};

// From the process-wide objects to the main window with the user logged in. Shutting down is
// not measured.
// Where the time of a start goes: modules, objects (data module, main window), showing and login.
struct TStartPhases
{
    double Modules = 0, Objects = 0, Login = 0;
};
TStartPhases LastPhases;

double TimedStart()
{
    QElapsedTimer t;
    t.start();
    double ms = 0;
    {
        const TAppModules modules;
        LastPhases.Modules = double(t.nsecsElapsed()) / 1e6;
        TAppObjects objects;
        if (!objects.Create())
            throw std::runtime_error("start failed");
        LastPhases.Objects = double(t.nsecsElapsed()) / 1e6 - LastPhases.Modules;
        FrmMain->StartWaitMs = 0;
        objects.ShowMainWindow();
        QElapsedTimer limit;
        limit.start();
        while (!(UserAdmin && UserAdmin->CurrentUser)) {
            if (limit.elapsed() > 30000)
                throw std::runtime_error("no login within 30 s");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        ms = double(t.nsecsElapsed()) / 1e6;
        LastPhases.Login = ms - LastPhases.Modules - LastPhases.Objects;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

// The data module's part alone: the same statements through the database layer.
double TimedDataModule()
{
    TDM dm(AppConfig->DirAppData());
    const double ms = Millis([&] {
        if (!dm.DMCreate())
            throw std::runtime_error("data module failed");
    });
    dm.DMDestroy();
    return ms;
}

void ReadAll(QSqlQuery &q)
{
    const int columns = q.record().count();
    while (q.next())
        for (int c = 0; c < columns; ++c)
            q.value(c);
}

// The same statements as plain prepared queries on a fresh connection.
double TimedPlainQueries(const TTestDatabase &db)
{
    const QString conn = QStringLiteral("bench-plain");
    double ms = 0;
    {
        QElapsedTimer t;
        t.start();
        QSqlDatabase d = db.OpenConnection(conn);
        const bool pg = DbKindOf(d) == TDbKind::Postgres;
        QSqlQuery q(d);
        q.setForwardOnly(true);
        Check(q.prepare(QStringLiteral("select max(Version) as MaxVersion from Version"))
                  && q.exec(),
              q);
        ReadAll(q);
        Check(q.prepare(QStringLiteral("select * from DD ORDER BY DD_TBLNAME, DD_FIELDNUM"))
                  && q.exec(),
              q);
        ReadAll(q);
        QList<QPair<QString, QString>> counters;
        Check(
            q.prepare(QStringLiteral("select DD_TBLNAME, DD_FIELDNAME from DD where DD_AUTOINC=1"))
                && q.exec(),
            q);
        while (q.next())
            counters.append({q.value(0).toString(), q.value(1).toString()});
        QSqlQuery lock(d), upd(d);
        Check(lock.prepare(
                  QStringLiteral("select DD_AUTOINCVALUE from DD where (DD_TBLNAME = :TBLNAME) "
                                 "and (DD_FIELDNAME = :FIELDNAME) for update"))
                  || !pg,
              lock);
        Check(upd.prepare(QStringLiteral(
                  "update DD set DD_AUTOINCVALUE = :MAXNUM where (DD_TBLNAME = :TBLNAME) "
                  "and (DD_FIELDNAME = :FIELDNAME)")),
              upd);
        for (const auto &[table, field] : counters) {
            DbBeginTransaction(d);
            if (pg) {
                lock.bindValue(QStringLiteral(":TBLNAME"), table);
                lock.bindValue(QStringLiteral(":FIELDNAME"), field);
                Check(lock.exec(), lock);
                ReadAll(lock);
            }
            Check(q.prepare(QStringLiteral("select max(%1) as MaxNum from %2")
                                .arg(QuoteIdent(d, field), QuoteIdent(d, table)))
                      && q.exec() && q.next(),
                  q);
            const qlonglong maxNum = q.value(0).toLongLong();
            q.finish();
            upd.bindValue(QStringLiteral(":MAXNUM"), maxNum);
            upd.bindValue(QStringLiteral(":TBLNAME"), table);
            upd.bindValue(QStringLiteral(":FIELDNAME"), field);
            Check(upd.exec(), upd);
            DbCommit(d);
        }
        Check(q.prepare(QStringLiteral("select * from MWST")) && q.exec(), q);
        ReadAll(q);
        Check(q.prepare(QStringLiteral("select * from WAEHRUNG order by WR_KUERZEL")) && q.exec(),
              q);
        ReadAll(q);
        Check(q.prepare(QStringLiteral("select * from MANDANT where M_NR = :NR")), q);
        q.bindValue(QStringLiteral(":NR"), 1);
        Check(q.exec(), q);
        ReadAll(q);
        Check(q.prepare(
                  QStringLiteral("select LST_NR, LST_BEZ from LEISTUNG where LST_GUID = :GUID")),
              q);
        q.bindValue(QStringLiteral(":GUID"),
                    QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
        Check(q.exec(), q);
        ReadAll(q);
        ms = double(t.nsecsElapsed()) / 1e6;
    }
    CloseDatabase(conn);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TGastrionApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    try {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << why << "\n";
            return 0;
        }
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const double fill = Millis([&] { Fill(db); });
        WriteUsers(AppConfig->DirAppData());
        TScriptedLogin login;
        TUserVerw::SetDialogs(&login);
        out << (TestOnPostgres() ? "PostgreSQL" : "SQLite") << ": " << kRooms << " rooms, "
            << kReservations << " reservations filled in " << qRound(fill) << " ms\n";

        // The first start enters the actions into the list of rights and warms the caches.
        TimedStart();
        TimedPlainQueries(db);
        QList<double> starts, plains, modules, objects, logins, layers;
        const auto keepPhases = [&] {
            modules << LastPhases.Modules;
            objects << LastPhases.Objects;
            logins << LastPhases.Login;
            layers << TimedDataModule();
        };
        for (int r = 0; r < rounds; ++r) {
            if (r % 2 == 0) {
                starts << TimedStart();
                keepPhases();
                plains << TimedPlainQueries(db);
            } else {
                plains << TimedPlainQueries(db);
                starts << TimedStart();
                keepPhases();
            }
        }
        TUserVerw::SetDialogs(nullptr);
        const double start = Median(starts), plain = Median(plains);
        out << QStringLiteral(
                   "  start to main window %1 ms, plain queries %2 ms, ratio %3 (median of %4)\n")
                   .arg(start, 0, 'f', 1)
                   .arg(plain, 0, 'f', 1)
                   .arg(start / plain, 0, 'f', 2)
                   .arg(rounds);
        out << QStringLiteral("  of which modules %1 ms, data module and main window %2 ms, "
                              "showing and login %3 ms\n")
                   .arg(Median(modules), 0, 'f', 1)
                   .arg(Median(objects), 0, 'f', 1)
                   .arg(Median(logins), 0, 'f', 1);
        out << QStringLiteral("  data module alone %1 ms, ratio to the plain queries %2\n")
                   .arg(Median(layers), 0, 'f', 1)
                   .arg(Median(layers) / plain, 0, 'f', 2);
        out << QStringLiteral("  goals: ratio <= 1.5 %1, under 1000 ms %2\n")
                   .arg(start / plain <= 1.5 ? QStringLiteral("met") : QStringLiteral("missed"),
                        start < 1000 ? QStringLiteral("met") : QStringLiteral("missed"));
    } catch (const std::exception &e) {
        out << "failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
