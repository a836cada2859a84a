#pragma once

// The shared history fixture of the benchmarks: a hotel whose rooms were booked stay after stay,
// and the booking rows that make its reservations whole. AddBookingRows gives every stored
// reservation without a booking (RES rows alone, as the booking benchmarks store them) its
// booking (BUCH), its detail with the persons (RESDET), one or two guests (BUCHGAST) and the
// customers they name (KND), so that V_PLAN, the front desk's lists and the statistics find them.
// Each step is one statement over the whole table, so 100,000 reservations take seconds.

#include "foundation/core/datetime.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace BenchHistory {

// The customers the history's bookings and guests are drawn from, numbered from FirstKndNr.
constexpr int Customers = 5000;
constexpr int FirstKndNr = 900000;
// The history's booking and reservation numbers begin here.
constexpr int FirstNr = 20000000;

inline void Run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

inline void Exec(QSqlQuery &q)
{
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

// Day d of the history, counted from 1 January 2026.
inline TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2026, 1, 1)).addDays(d);
}

// rooms rooms of category "DZ" (numbers 1 to rooms), of which four fifths are booked stay after
// stay (1 to 7 nights) from day 0 on, and every tenth of the stored reservations a cancelled one
// on any room. The category must exist. Returns the last booked day.
inline int StoreHistory(const QSqlDatabase &db, int rooms, int stored)
{
    namespace O = tbl::OBJEKT;
    namespace R = tbl::RES;
    QSqlQuery q(db);
    Run(q, QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral("insert into %1 (%2, %3, %4) values (:N, :I, 'DZ')")
                  .arg(O::TABLE, O::OBJ_NR, O::OBJ_ID, O::OBJ_TYP));
    for (int i = 1; i <= rooms; ++i) {
        q.bindValue(QStringLiteral(":N"), i);
        q.bindValue(QStringLiteral(":I"), i);
        Exec(q);
    }
    q.prepare(QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8) values (:N, :BN, :V, "
                             ":B, 'DZ', :O, :S)")
                  .arg(R::TABLE, R::RES_NR, R::RES_BUCHNR, R::RES_VON, R::RES_BIS, R::RES_OBJTYP,
                       R::RES_OBJ, R::RES_DATASTORNO));
    const int booked = std::max(1, rooms * 4 / 5);
    QList<int> next(booked + 1, 0); // each booked room's next free day
    int last = 0;
    for (int i = 0; i < stored; ++i) {
        const bool cancelled = i % 10 == 9;
        const int room = cancelled ? 1 + (i / 10) % rooms : 1 + i % booked;
        const int nights = 1 + (i * 7919) % 7;
        const int start = cancelled ? next.value(1 + (i / 10) % booked) : next[room];
        if (!cancelled) {
            next[room] = start + nights;
            last = std::max(last, start + nights);
        }
        q.bindValue(QStringLiteral(":N"), FirstNr + i);
        q.bindValue(QStringLiteral(":BN"), FirstNr + i);
        q.bindValue(QStringLiteral(":V"), Day(start).toSqlText());
        q.bindValue(QStringLiteral(":B"), Day(start + nights).toSqlText());
        q.bindValue(QStringLiteral(":O"), room);
        q.bindValue(QStringLiteral(":S"), cancelled ? 1 : 0);
        Exec(q);
    }
    Run(q, QStringLiteral("COMMIT"));
    Run(q, QStringLiteral("ANALYZE"));
    return last;
}

// Completes every reservation that has no booking row: its booking (of a customer of the pool),
// its detail on its arrival day (one or two adults, a child in every fifth), its guest, and a
// second guest in every other reservation. The customers are added once.
inline void AddBookingRows(const QSqlDatabase &db)
{
    namespace B = tbl::BUCH;
    namespace D = tbl::RESDET;
    namespace G = tbl::BUCHGAST;
    namespace K = tbl::KND;
    namespace R = tbl::RES;
    QSqlQuery q(db);
    Run(q, QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral("select count(*) from %1 where %2 >= :FIRST").arg(K::TABLE, K::KND_NR));
    q.bindValue(QStringLiteral(":FIRST"), FirstKndNr);
    Exec(q);
    const bool haveCustomers = q.next() && q.value(0).toInt() > 0;
    if (!haveCustomers) {
        static const QStringList surnames = {"Meier", "Schulz", "Becker", "Hoffmann", "Wagner",
                                             "Krüger", "Wolf", "Neumann", "Schröder", "Braun"};
        static const QStringList firstNames = {"Eva", "Hans", "Ida", "Otto", "Paul",
                                               "Grete", "Karl", "Lena", "Max", "Anna"};
        q.prepare(QStringLiteral("insert into %1 (%2, %3, %4, %5) values (:N, 0, :N1, :N2)")
                      .arg(K::TABLE, K::KND_NR, K::KND_TYP, K::KND_NAME1, K::KND_NAME2));
        for (int i = 0; i < Customers; ++i) {
            q.bindValue(QStringLiteral(":N"), FirstKndNr + i);
            q.bindValue(QStringLiteral(":N1"), surnames[i % 10] + QString::number(i / 10));
            q.bindValue(QStringLiteral(":N2"), firstNames[(i / 10) % 10]);
            Exec(q);
        }
    }
    // The statements run over slices of the reservation numbers, so that each stays short
    // (the connection's statement timeout) however large the history is.
    Run(q, QStringLiteral("select min(%1), max(%1) from %2").arg(R::RES_NR, R::TABLE));
    q.next();
    const qint64 lowest = q.value(0).toLongLong(), highest = q.value(1).toLongLong();
    const QString slice = QStringLiteral(" and R.%1 >= :LO and R.%1 < :HI").arg(R::RES_NR);
    auto runSliced = [&db, lowest, highest](const QString &sql) {
        QSqlQuery s(db);
        if (!s.prepare(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + s.lastError().text()).toStdString());
        for (qint64 lo = lowest; lo <= highest; lo += 10000) {
            s.bindValue(QStringLiteral(":LO"), lo);
            s.bindValue(QStringLiteral(":HI"), lo + 10000);
            Exec(s);
            // The tables' counts from before the first slice (none) would have the server read
            // a growing table whole once a reservation: counted after it, its guesses grow
            // with the tables.
            if (lo == lowest) {
                QSqlQuery a(db);
                Run(a, QStringLiteral("ANALYZE"));
            }
        }
    };
    const QString customer = QStringLiteral("%1 + (%2) % %3").arg(FirstKndNr);
    // The reservations without a booking: the rows of the history alone.
    const QString alone = QStringLiteral("not exists (select 1 from %1 B where B.%2 = R.%3)")
                              .arg(B::TABLE, B::BUCH_NR, R::RES_BUCHNR);
    runSliced(QStringLiteral("insert into %1 (%2, %3, %4, %5) select R.%6, %7, 0, min(R.%8) "
                          "from %9 R where %10 group by R.%6")
               .arg(B::TABLE, B::BUCH_NR, B::BUCH_KNDNR, B::BUCH_TYP, B::BUCH_DATUM, R::RES_BUCHNR,
                    customer.arg(QStringLiteral("R.") + R::RES_BUCHNR).arg(Customers), R::RES_VON,
                    R::TABLE)
               .arg(alone + slice));
    // Reservations without a detail, without a guest.
    const QString fresh = QStringLiteral("not exists (select 1 from %1 D where D.%2 = R.%3)")
                              .arg(D::TABLE, D::RDET_RESNR, R::RES_NR);
    runSliced(QStringLiteral("insert into %1 (%2, %3, %4, %5, %6) select R.%7, R.%8, 1 + R.%7 % 2, "
                          "case when R.%7 % 5 = 0 then 1 else 0 end, 0 from %9 R where %10")
               .arg(D::TABLE, D::RDET_RESNR, D::RDET_VON, D::RDET_ANZERW, D::RDET_ANZAK1,
                    D::RDET_ANZAK2, R::RES_NR, R::RES_VON, R::TABLE)
               .arg(fresh + slice));
    const QString noGuest = QStringLiteral("not exists (select 1 from %1 G where G.%2 = R.%3)")
                                .arg(G::TABLE, G::BG_RESNR, R::RES_NR);
    const QString guests = QStringLiteral(
        "insert into %1 (%2, %3, %4, %5, %6) select R.%7, %8, R.%9, R.%10, R.%11 from %12 R "
        "where %13");
    runSliced(guests
               .arg(G::TABLE, G::BG_BUCHNR, G::BG_KNDNR, G::BG_VON, G::BG_BIS, G::BG_RESNR,
                    R::RES_BUCHNR,
                    customer.arg(QStringLiteral("R.") + R::RES_NR + QStringLiteral(" * 7"))
                        .arg(Customers),
                    R::RES_VON)
               .arg(R::RES_BIS, R::RES_NR, R::TABLE, noGuest + slice));
    // A second guest in every other reservation: those that have exactly the one just added.
    const QString oneGuest = QStringLiteral("R.%1 % 2 = 0 and (select count(*) from %2 G where "
                                            "G.%3 = R.%1) = 1")
                                 .arg(R::RES_NR, G::TABLE, G::BG_RESNR);
    runSliced(guests
               .arg(G::TABLE, G::BG_BUCHNR, G::BG_KNDNR, G::BG_VON, G::BG_BIS, G::BG_RESNR,
                    R::RES_BUCHNR,
                    customer.arg(QStringLiteral("R.") + R::RES_NR + QStringLiteral(" * 7 + 1"))
                        .arg(Customers),
                    R::RES_VON)
               .arg(R::RES_BIS, R::RES_NR, R::TABLE, oneGuest + slice));
    Run(q, QStringLiteral("COMMIT"));
    Run(q, QStringLiteral("ANALYZE"));
}

} // namespace BenchHistory
