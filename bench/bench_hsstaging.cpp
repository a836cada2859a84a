// Channel reservations: storing a read answer of 200 reservations in the staging tables (each
// tree in one transaction, the GUIDs coming back from the database) against plain prepared
// statements writing the same rows in as many transactions, the two sides by turns in five
// rounds: goal within 1.5 times. Then the takeover of the stored reservations into customers
// and bookings on a worker, as the transfer runs it: the statements per reservation must not
// grow with the number of reservations (100 against 200), and its time stays within 1.5 times
// of plain statements that read the staged rows and then, one transaction per reservation,
// search its stay's free rooms, write the rows the takeover wrote (customers, bookings,
// reservations, details, lodging) and its write-backs; the two sides by turns in eleven rounds.
// Run by hand: bench_hsstaging [reservations] (default 200); set GASTRION_TEST_PG=host:port (and
// GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as scripts/test does) to include PostgreSQL,
// or run it through scripts/bench.

#include "booking/buchungcontext.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hsconfig.h"
#include "interfaces/hotelspider/hsstaging.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlRecord>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>

#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);
// The takeover's rounds against its plain statements: a shared machine slows single runs at
// random, so the median of many rounds counts.
constexpr int kRounds = 11;

const QStringList kStagingTables = {
    QStringLiteral("HSRESERVATION"),   QStringLiteral("HSRESROOMSTAY"),       QStringLiteral("HSROOMTYPE"),
    QStringLiteral("HSROOMRATE"),      QStringLiteral("HSROOMRATERATE"),      QStringLiteral("HSGUESTCOUNTS"),
    QStringLiteral("HSCANCELPENALTIES"), QStringLiteral("HSCOMMENTS"),        QStringLiteral("HSRESGUEST"),
    QStringLiteral("HSPROFILE"),       QStringLiteral("HSCUSTOMER"),          QStringLiteral("HSCOMPANY"),
    QStringLiteral("HSTRAVELAGENCY"),  QStringLiteral("HSTELEPHONE"),         QStringLiteral("HSEMAIL"),
    QStringLiteral("HSADDRESS"),       QStringLiteral("HSRESGLOBALINFO"),     QStringLiteral("HSGUARANTEE"),
    QStringLiteral("HSGUARANTEEACCEPTED"), QStringLiteral("HSHOTELRESERVATIONID")};

// A reservation as a channel delivers one: a stay with its room type, a rate plan of two days,
// guests, a comment; the booker with telephone, e-mail and address; a card guarantee; two ids.
THSReservation BenchReservation(int i)
{
    THSReservation r;
    r.UniqueID = QStringLiteral("B-%1").arg(i);
    r.ResStatus = hsrsBook;
    r.CreateDateTime = QStringLiteral("2027-04-20T09:15:00");
    THSRoomStay s;
    s.StayStart = TDateTime::fromDate(QDate(2027, 5, 1).addDays(i % 60));
    s.StayEnd = s.StayStart.addDays(2);
    s.TotalAmountAfterTax = 224.7;
    s.RoomTypes = QList<THSRoomType>{{QStringLiteral("true"), QStringLiteral("RT-DZ"), QStringLiteral("Doppelzimmer")}};
    THSRoomRate rate;
    rate.RatePlanID = QStringLiteral("BAR");
    THSRate a, b;
    a.EffectiveDate = s.StayStart;
    a.BaseAmountAfterTax = 107;
    b.EffectiveDate = s.StayStart.addDays(1);
    b.BaseAmountAfterTax = 117.7;
    rate.Rates = QList<THSRate>{a, b};
    s.RoomRates = QList<THSRoomRate>{rate};
    s.GuestCounts = QList<THSGuestCount>{{QStringLiteral("10"), 2}, {QStringLiteral("8"), 1}};
    s.Comments = QList<THSComment>{{{}, {}, QStringLiteral("de"), QStringLiteral("Späte Anreise")}};
    r.RoomStays = QList<THSRoomStay>{s};
    THSResGlobalInfo g;
    g.HotelReservationIDs = QList<THSHotelReservationID>{
        {14, QStringLiteral("BookingCom"), QStringLiteral("Booking.com"), QStringLiteral("BK-%1").arg(i), {}},
        {34, {}, {}, QStringLiteral("X-%1").arg(i), {}}};
    THSProfile p;
    THSCustomer c;
    c.GivenName = QStringLiteral("Anna");
    c.Surname = QStringLiteral("Meier %1").arg(i);
    THSTelephone phone;
    phone.PhoneNumber = QStringLiteral("030 %1").arg(i);
    c.Telephones = {phone};
    THSEmail mail;
    mail.EmailAddress = QStringLiteral("anna%1@example.org").arg(i);
    c.Emails = {mail};
    THSAddress ad;
    ad.AddressLines = {QStringLiteral("Seeweg %1").arg(i)};
    ad.CityName = QStringLiteral("Berlin");
    ad.PostalCode = QStringLiteral("10115");
    c.Address = ad;
    p.Customers = c;
    g.Profiles = QList<THSProfile>{p};
    THSGuarantee gu;
    gu.GuaranteeType = QStringLiteral("CC/DC/Voucher");
    gu.GuaranteesAccepted = QList<THSGuaranteeAccepted>{{QStringLiteral("VI"), QStringLiteral("1228"), QStringLiteral("Anna Meier"),
                                                         QStringLiteral("XXXX1111"), QStringLiteral("XXXX1111"), {}}};
    g.Guarantee = gu;
    r.ResGlobalInfo = g;
    return r;
}

struct TBenchTable
{
    QString Name;
    QStringList Columns;
    QList<QVariantList> Rows;
};

// Every row the store wrote, table by table in the order written.
QList<TBenchTable> BenchDump(const QSqlDatabase &db)
{
    QList<TBenchTable> tables;
    for (const QString &t : kStagingTables) {
        QSqlQuery q(db);
        Check(q.exec(QStringLiteral("select * from %1").arg(t)), q);
        TBenchTable table{t, {}, {}};
        for (int c = 0; c < q.record().count(); ++c)
            table.Columns << q.record().fieldName(c);
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < table.Columns.size(); ++c)
                row << q.value(c);
            table.Rows << row;
        }
        tables << table;
    }
    return tables;
}

void BenchClear(const QSqlDatabase &db)
{
    for (const QString &t : kStagingTables) {
        QSqlQuery q(db);
        Check(q.exec(QStringLiteral("delete from %1").arg(t)), q);
    }
}

// The same rows through statements prepared once, one transaction per reservation's share. On
// PostgreSQL, where each statement costs a round trip, a table's rows of one reservation go in
// one statement.
// inTransaction(r), when given, runs first in reservation r's transaction.
void BenchPlain(const QSqlDatabase &db, const QList<TBenchTable> &tables, int reservations,
                const std::function<void(int)> &inTransaction = {})
{
    const bool pg = DbKindOf(db) == TDbKind::Postgres;
    QList<QSqlQuery> inserts;
    QList<qsizetype> perStatement;
    for (const TBenchTable &t : tables) {
        const qsizetype per = pg ? std::max<qsizetype>(1, t.Rows.size() / reservations) : 1;
        QSqlQuery q(db);
        const QString row = QStringLiteral("(%1)").arg(QStringList(t.Columns.size(), QStringLiteral("?")).join(u','));
        Check(q.prepare(QStringLiteral("insert into %1 (%2) values %3")
                            .arg(t.Name, t.Columns.join(u','), QStringList(per, row).join(u','))),
              q);
        inserts << q;
        perStatement << per;
    }
    for (int r = 0; r < reservations; ++r) {
        QSqlDatabase(db).transaction();
        if (inTransaction)
            inTransaction(r);
        for (int t = 0; t < tables.size(); ++t) {
            const qsizetype per = tables.at(t).Rows.size() / reservations;
            const int columns = int(tables.at(t).Columns.size());
            for (qsizetype i = r * per; i < (r + 1) * per; i += perStatement.at(t)) {
                for (qsizetype k = 0; k < perStatement.at(t); ++k)
                    for (int c = 0; c < columns; ++c)
                        inserts[t].bindValue(int(k * columns + c), tables.at(t).Rows.at(i + k).at(c));
                Check(inserts[t].exec(), inserts[t]);
            }
        }
        QSqlDatabase(db).commit();
    }
}

// Every row of the program's own tables (the staging tables aside), as text, to find what the
// takeover wrote.
QSet<QString> BenchRowKeys(const QSqlDatabase &db, const QString &table, QList<QVariantList> *rows = nullptr,
                           QStringList *columns = nullptr)
{
    QSqlQuery q(db);
    Check(q.exec(QStringLiteral("select * from %1").arg(table)), q);
    QSet<QString> keys;
    if (columns)
        for (int c = 0; c < q.record().count(); ++c)
            *columns << q.record().fieldName(c);
    while (q.next()) {
        QStringList parts;
        QVariantList row;
        for (int c = 0; c < q.record().count(); ++c) {
            parts << q.value(c).toString();
            row << q.value(c);
        }
        keys.insert(parts.join(QChar(0x1f)));
        if (rows)
            rows->append(row);
    }
    return keys;
}

QStringList BenchOwnTables()
{
    QStringList names;
    const TSchema schema = TSchema::LoadBuiltIn();
    for (const TTableDef &t : schema.Tables())
        if (!kStagingTables.contains(t.Name, Qt::CaseInsensitive) && t.Name.compare(QStringLiteral("DD"), Qt::CaseInsensitive) != 0)
            names << t.Name;
    return names;
}

QHash<QString, QSet<QString>> BenchSnapshot(const QSqlDatabase &db, const QStringList &tables)
{
    QHash<QString, QSet<QString>> snapshot;
    for (const QString &t : tables)
        snapshot.insert(t, BenchRowKeys(db, t));
    return snapshot;
}

// The rows written since the snapshot, table by table.
QList<TBenchTable> BenchNewRows(const QSqlDatabase &db, const QHash<QString, QSet<QString>> &before)
{
    QList<TBenchTable> out;
    for (auto it = before.begin(); it != before.end(); ++it) {
        TBenchTable t{it.key(), {}, {}};
        QList<QVariantList> rows;
        BenchRowKeys(db, t.Name, &rows, &t.Columns);
        for (const QVariantList &row : rows) {
            QStringList parts;
            for (const QVariant &v : row)
                parts << v.toString();
            if (!it.value().contains(parts.join(QChar(0x1f))))
                t.Rows << row;
        }
        if (!t.Rows.isEmpty())
            out << t;
    }
    return out;
}

// The takeover on a worker as the transfer runs it: the worker has read its settings, stored
// the answer and confirmed it on its connection, then takes the reservations over. Time and
// statements of the takeover.
QPair<double, quint64> BenchTakeOver(const QList<THSReservation> &answer)
{
    auto context = TBuchungContext::ForWorker(HSTakeoverAnswers());
    double ms = 0;
    quint64 statements = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TUseWorkContext use(context);
        THotelSpiderConfig config;
        LoadHotelSpiderConfig(config);
        for (THSReservation r : answer)
            StoreHSReservation(r);
        DDBasic->KeptQuery(QStringLiteral("update HSRESERVATION set HSRES_HSCONFIRMED = 1")).ExecSQL();
        const quint64 before = SqlStatementsRun();
        ms = Millis([] { ImportHSReservations(TDateTime::fromDate(QDate(2027, 1, 1))); });
        statements = SqlStatementsRun() - before;
    }));
    worker->start();
    worker->wait();
    return {ms, statements};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int reservations = smoke ? 2
        : argc > 1                 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt())
                                   : 200;
    int failures = 0;
    RunOnBothDatabases(out, [&](const QString &dbName) {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << why << "\n";
            return;
        }
        TTestDataModule m(QString(), {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELSPIDER, "
                                                     "OBJT_HSID, OBJT_HSTRSTOCCU) values ('DZ', 'Doppel', 1, 'RT-DZ', 2)")});
        for (int i = 0; i < 40; ++i)
            m.Db->Exec({QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (%1, %1, 'DZ')").arg(100 + i)});
        const QSqlDatabase db = m.Conn();
        QList<THSReservation> list;
        for (int i = 0; i < reservations; ++i)
            list << BenchReservation(i);

        // A warm-up store, so that both sides run on prepared statements and a filled cache.
        for (THSReservation r : list.mid(0, 5))
            StoreHSReservation(r);
        BenchClear(db);
        quint64 statements = 0;
        const auto store = [&] {
            return Millis([&] {
                const quint64 before = SqlStatementsRun();
                for (THSReservation &r : list)
                    StoreHSReservation(r);
                statements = SqlStatementsRun() - before;
            });
        };
        double ours = store();
        const QList<TBenchTable> rows = BenchDump(db);
        // Rounds of both sides, the first of them by turns; the median of their ratios counts.
        QList<double> storeRatios;
        for (int round = 0; round < 5; ++round) {
            double plain = 0;
            const auto plainSide = [&] {
                BenchClear(db);
                plain = Millis([&] { BenchPlain(db, rows, reservations); });
            };
            if (round % 2 == 0) {
                if (round > 0) {
                    BenchClear(db);
                    ours = store();
                }
                plainSide();
            } else {
                plainSide();
                BenchClear(db);
                ours = store();
            }
            storeRatios << ours / plain;
        }
        std::sort(storeRatios.begin(), storeRatios.end());
        const double ratio = storeRatios.at(storeRatios.size() / 2);
        out << QStringLiteral("%1: storing %2 reservations (%3 statements each) against plain statements, "
                              "ratio min/median/max %4/%5/%6 (goal 1.5)\n")
                   .arg(dbName)
                   .arg(reservations)
                   .arg(double(statements) / reservations, 0, 'f', 1)
                   .arg(storeRatios.first(), 0, 'f', 2)
                   .arg(ratio, 0, 'f', 2)
                   .arg(storeRatios.last(), 0, 'f', 2);
        if (ratio > 1.5 && !smoke) // a smoke run's times mean nothing
            ++failures;

        // The takeover: half of them, then all, from a fresh store each.
        const QStringList own = BenchOwnTables();
        QList<double> perReservation;
        double takeover = 0;
        QList<TBenchTable> written;
        for (const int n : {reservations / 2, reservations}) {
            BenchClear(db);
            m.Db->Exec({QStringLiteral("delete from RESDET"), QStringLiteral("delete from RES"), QStringLiteral("delete from BUCH")});
            const auto before = BenchSnapshot(db, own);
            const auto [ms, count] = BenchTakeOver(list.mid(0, n));
            perReservation << double(count) / n;
            takeover = ms;
            written = BenchNewRows(db, before);
            out << QStringLiteral("  takeover of %1: %2 ms, %3 statements per reservation\n")
                       .arg(n)
                       .arg(ms, 0, 'f', 1)
                       .arg(double(count) / n, 0, 'f', 1);
        }
        if (perReservation.at(1) > perReservation.at(0) * 1.05)
            ++failures;

        // The takeover of all against the same rows written by plain statements, one transaction
        // per reservation with the free rooms of its stay and the two write-backs of its numbers,
        // on a store of its own as the takeover found it. A busy machine slows single runs at random: rounds of both, the first
        // of them by turns, and the median of their ratios counts.
        const auto clearOwn = [&] {
            BenchClear(db);
            for (const TBenchTable &t : written) {
                QSqlQuery q(db);
                Check(q.exec(QStringLiteral("delete from %1").arg(t.Name)), q);
            }
            m.Db->Exec({QStringLiteral("delete from RESDET"), QStringLiteral("delete from RES"), QStringLiteral("delete from BUCH")});
        };
        const auto runTakeover = [&] {
            clearOwn();
            const auto before = BenchSnapshot(db, own);
            takeover = BenchTakeOver(list).first;
            written = BenchNewRows(db, before);
        };
        double plainTakeover = 0;
        const auto runPlain = [&] {
            clearOwn();
            for (THSReservation r : list)
                StoreHSReservation(r);
            plainTakeover = Millis([&] {
                // What the takeover reads: the staged rows, every value of every table once,
                // and for each reservation the free rooms of its stay.
                for (const QString &t : kStagingTables) {
                    QSqlQuery q(db);
                    q.setForwardOnly(true);
                    Check(q.exec(QStringLiteral("select * from %1").arg(t)), q);
                    const int columns = q.record().count();
                    while (q.next())
                        for (int c = 0; c < columns; ++c)
                            PlainValue(q, c);
                }
                QSqlQuery rooms(db), buch(db), res(db);
                rooms.setForwardOnly(true);
                Check(rooms.prepare(QStringLiteral(
                          "select O.OBJ_NR from OBJEKT O where O.OBJ_INAKTIV = 0 and O.OBJ_TYP = 'DZ' and not exists "
                          "(select 1 from RES R where R.RES_OBJ = O.OBJ_NR and R.RES_DATASTORNO <> 1 and "
                          "R.RES_VON < :BIS and R.RES_BIS > :VON) order by O.OBJ_NR")),
                      rooms);
                Check(buch.prepare(QStringLiteral("update HSRESERVATION set HSRES_QSBUCHNR = ? where HSRES_UNIQUEID = ?")), buch);
                Check(res.prepare(QStringLiteral("update HSRESROOMSTAY set HSRS_QSRESNR = ? where HSRS_HSRESGUID = "
                                                 "(select HSRES_GUID from HSRESERVATION where HSRES_UNIQUEID = ?)")),
                      res);
                // In each reservation's transaction, as the takeover has them: the free rooms
                // of its stay and the write-backs of its numbers.
                BenchPlain(db, written, reservations, [&](int r) {
                    const THSRoomStay &stay = list.at(r).RoomStays->first();
                    rooms.bindValue(QStringLiteral(":VON"), stay.StayStart.toSqlText());
                    rooms.bindValue(QStringLiteral(":BIS"), stay.StayEnd.toSqlText());
                    Check(rooms.exec(), rooms);
                    if (!rooms.next())
                        throw std::runtime_error("no free room");
                    rooms.finish();
                    buch.bindValue(0, r + 1);
                    buch.bindValue(1, list.at(r).UniqueID);
                    Check(buch.exec(), buch);
                    res.bindValue(0, r + 1);
                    res.bindValue(1, list.at(r).UniqueID);
                    Check(res.exec(), res);
                });
            });
        };
        QList<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            // Each round's two sides run one right after the other, the first by turns: a
            // takeover timed earlier (the one of all above, on a store not yet warmed by a
            // round) would be set against a plain side of another moment.
            if (round % 2 == 0) {
                runTakeover();
                runPlain();
            } else {
                runPlain();
                runTakeover();
            }
            QStringList tables;
            for (const TBenchTable &t : written)
                tables << QStringLiteral("%1 %2").arg(t.Name).arg(t.Rows.size());
            ratios << takeover / plainTakeover;
            out << QStringLiteral("  round %1: takeover of %2 %3 ms against plain statements writing its rows (%4) %5 ms, "
                                  "ratio %6\n")
                       .arg(round + 1)
                       .arg(reservations)
                       .arg(takeover, 0, 'f', 1)
                       .arg(tables.join(QStringLiteral(", ")))
                       .arg(plainTakeover, 0, 'f', 1)
                       .arg(ratios.last(), 0, 'f', 2);
        }
        std::sort(ratios.begin(), ratios.end());
        const double takeoverRatio = ratios.at(ratios.size() / 2);
        out << QStringLiteral("  takeover against plain statements: ratio min/median/max %1/%2/%3 (goal 1.5)\n")
                   .arg(ratios.first(), 0, 'f', 2)
                   .arg(takeoverRatio, 0, 'f', 2)
                   .arg(ratios.last(), 0, 'f', 2);
        if (takeoverRatio > 1.5 && !smoke)
            ++failures;
    });
    return failures == 0 ? 0 : 1;
}
