// Saving a new booking of 20 reservations over 14 nights (two details each, one guest each, a
// lodging parent with its 14 nights per room), saving it again after a load, and loading it,
// each against the plain statements that do the same work (see TPlain); and the free-room
// search of a 500-room hotel against the plain query it runs, with the query plan; and the
// round trips (the messages the server receives) of a new one-room booking of seven nights with
// lodging on a warmed connection. The hotel holds a history of stored reservations (80 % of the
// rooms booked stay after stay, and a tenth of the rows cancelled); the new bookings fall in its
// last month and the 90 days after it, as a reception books, so the history shows in the
// figures. One run holds two such hotels, a smaller and a larger history, in two databases;
// they take turns of two rounds each (see RunOn), and the growth of each piece of work from the
// smaller to the larger is printed as min/median/max of the pairs of turns' ratios.
// Run by hand: bench_buchung [rounds] [smaller history] [larger history] (default 20, 10000 and
// 300000; at most 60 rounds; a smaller history alone when only it is given); set
// GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as
// scripts/test does) to include PostgreSQL, or run it through scripts/bench.

#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/users/useradmin.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/DD.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include "benchlodging.h"
#include "plainvalue.h"
#include "benchtools.h"

namespace {
namespace B = tbl::BUCH;
namespace D = tbl::RESDET;
namespace G = tbl::BUCHGAST;
namespace K = tbl::KND;
namespace L = tbl::LEISTKONTO;
namespace O = tbl::OBJEKT;
namespace R = tbl::RES;
namespace T = tbl::OBJTYP;

QTextStream out(stdout);

constexpr int kRes = 20;
constexpr int kNights = 14;
constexpr int kRooms = 500;
constexpr int kBookedRooms = 400; // the rooms of the history, 80 % of the hotel
constexpr int kMaxRounds = 60;
constexpr int kWindow = 120; // the last stored month and the 90 days after it

TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2026, 1, 1)).addDays(d);
}

// The statement the free-room search runs and the record-number draw, as the program has them.
// On SQLite the search walks the departures after the period's start when they are no more
// than three times the rooms, and looks each room up otherwise.
const QString kRoomFree = QStringLiteral(
    "not exists (select 1 from RES R where R.RES_OBJ = O.OBJ_NR and R.RES_DATASTORNO <> 1 and "
    "R.RES_VON < :BIS and R.RES_BIS > :VON)");
const QString kActiveRooms = QStringLiteral(
    "select O.OBJ_NR from OBJEKT O where O.OBJ_INAKTIV = :INAKTIV and O.OBJ_TYP = :OBJTYP and ");
const QString kFreeRoomsPg = kActiveRooms + kRoomFree + QStringLiteral(" order by O.OBJ_NR");
const QString kFreeRoomsSqlite
    = kActiveRooms
    + QStringLiteral(
          "case when not exists (select 1 from RES D where D.RES_BIS > :VON limit 1 offset "
          "3 * (select count(*) from OBJEKT C where C.OBJ_INAKTIV = :INAKTIV and C.OBJ_TYP = "
          ":OBJTYP)) then O.OBJ_NR not in (select R.RES_OBJ from RES R where R.RES_BIS > :VON "
          "and +R.RES_VON < :BIS and R.RES_DATASTORNO <> 1) else ")
    + kRoomFree + QStringLiteral(" end order by O.OBJ_NR");

const QString &FreeRoomsSql(bool pg)
{
    return pg ? kFreeRoomsPg : kFreeRoomsSqlite;
}

const QString kDraw
    = QStringLiteral("update %1 set %2 = %2 + :COUNT where (%3 = :TBLNAME) and (UPPER(%3) = "
                     ":TBLNAME) and (%4 = :FIELDNAME) and (%5 = 1) returning %2")
          .arg(tbl::DD::TABLE, tbl::DD::DD_AUTOINCVALUE, tbl::DD::DD_TBLNAME, tbl::DD::DD_FIELDNAME,
               tbl::DD::DD_AUTOINC);

// The times of one piece of work, the program's and the plain statements', round by round.
// A shared machine slows single rounds at random, so the report gives medians: of each side's
// times and of the rounds' ratios.
struct TTimes
{
    QList<double> Ours, Plain;

    void Add(double ours, double plain)
    {
        Ours << ours;
        Plain << plain;
    }
};

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Report(const QString &what, const TTimes &t, double goal)
{
    QList<double> ratios;
    for (qsizetype i = 0; i < t.Ours.size(); ++i)
        ratios << t.Ours[i] / t.Plain[i];
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    out << QStringLiteral("  %1 %2 ms, plain %3 ms, ratio min/median/max %4/%5/%6 (goal %7)\n")
               .arg(what, -22)
               .arg(Median(t.Ours), 7, 'f', 2)
               .arg(Median(t.Plain), 7, 'f', 2)
               .arg(*lo, 0, 'f', 2)
               .arg(Median(ratios), 0, 'f', 2)
               .arg(*hi, 0, 'f', 2)
               .arg(goal, 0, 'f', 1);
}

// Both sides of a comparison, the first of them by turns, so that neither always meets the
// caches the other left.
void Alternate(int round, const std::function<void()> &first, const std::function<void()> &second)
{
    if (round % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

void FillBooking(TBuchung &b, int start, int rooms = kRes, int nights = kNights)
{
    b.InitBuchung();
    b.KndNr = 1;
    b.Konten = std::make_unique<TLeistKonten>();
    for (int i = 0; i < rooms; ++i) {
        auto r = std::make_unique<TReserv>();
        r->ObjTyp = QStringLiteral("DZ");
        r->von = Day(start);
        r->bis = Day(start + nights);
        r->Details.First()->von = r->von;
        if (nights > 7)
            r->Details.Add()->von = Day(start + 7);
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        auto g = std::make_unique<TGast>();
        g->KndNr = 1 + i; // a guest is in one room a night
        g->Res = res;
        g->von = res->von;
        g->bis = res->bis;
        b.GastList.push_back(std::move(g));
        AddLodging(b, res, 80);
    }
}

// ":C0", ":C1", ...: this Qt binds a named parameter by a lookup and a positional one by
// formatting its number anew each time, so the plain statements bind by name.
const QString &ParamName(int i)
{
    static QStringList names;
    while (names.size() <= i)
        names << QStringLiteral(":C%1").arg(names.size());
    return names.at(i);
}

// The rows a save writes to one table. The first row names the columns; every later row gives
// its values in the same order. At Flush they go the best plain way for the database: on
// PostgreSQL all in one statement (each statement costs a round trip), on SQLite one prepared
// row statement run row by row (Qt's SQLite driver binds a wide statement slower than its rows
// one by one). Each statement is prepared once for the run, as a program keeps its statements.
class TPlainInsert
{
public:
    TPlainInsert(const QSqlDatabase &db, QLatin1StringView table, bool pg)
        : m_db(db), m_table(table), m_pg(pg)
    {
    }

    TPlainInsert &operator()(QLatin1StringView column, const QVariant &value)
    {
        if (m_rows == 0)
            m_columns << column;
        m_values.push_back(value);
        return *this;
    }
    // Ends a row.
    void Row() { ++m_rows; }
    void Flush()
    {
        if (m_rows == 0)
            return;
        const int columns = int(m_columns.size());
        const int perStatement = m_pg ? std::min(m_rows, 65535 / columns) : 1;
        size_t next = 0;
        for (int done = 0; done < m_rows; done += perStatement) {
            const int n = std::min(perStatement, m_rows - done);
            QSqlQuery &q = Statement(n);
            for (int i = 0; i < n * columns; ++i)
                q.bindValue(ParamName(i), m_values[next++]);
            Check(q.exec(), q);
        }
        m_values.clear();
        m_columns.clear();
        m_rows = 0;
    }

private:
    QSqlQuery &Statement(int rows)
    {
        QStringList names;
        for (const QLatin1StringView c : m_columns)
            names << c;
        const std::pair key {rows, names.join(u", ")};
        auto it = m_statements.find(key);
        if (it != m_statements.end())
            return it->second;
        QStringList values;
        int p = 0;
        for (int r = 0; r < rows; ++r) {
            QStringList params;
            for (qsizetype c = 0; c < m_columns.size(); ++c)
                params << ParamName(p++);
            values << QStringLiteral("(%1)").arg(params.join(u", "));
        }
        QSqlQuery q(m_db);
        Check(q.prepare(QStringLiteral("insert into %1 (%2) values %3")
                            .arg(m_table, key.second, values.join(u", "))),
              q);
        return m_statements.emplace(key, q).first->second;
    }

    QSqlDatabase m_db;
    QLatin1StringView m_table;
    bool m_pg;
    QList<QLatin1StringView> m_columns;
    std::vector<QVariant> m_values;
    int m_rows = 0;
    std::map<std::pair<int, QString>, QSqlQuery> m_statements; // by rows and columns
};

// What a save of the booking must do, written the best plain way: the same transaction, the
// lock on the category whose rooms it hands out and the free-room search inside it, the same
// record-number draws, the version check and the deletes of a stored booking, the same rows
// with the same columns, every statement prepared once for the run and the rows of a table
// written together (see TPlainInsert). The load reads the same rows with the same columns and
// takes every value once.
struct TPlain
{
    QSqlDatabase db;
    bool pg = false;
    QString now = TDateTime::Now().toSqlText();
    QString none = TDateTime().toSqlText();
    QString nullGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    QString user = UserAdmin && UserAdmin->CurrentUser ? UserAdmin->CurrentUser->UserID : QString();

    // The statements of the run, prepared on first use.
    std::map<QString, QSqlQuery> statements;
    std::unique_ptr<TPlainInsert> buch, res, det, gast, pos;

    QSqlQuery &Prepared(const QString &sql)
    {
        auto it = statements.find(sql);
        if (it != statements.end())
            return it->second;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        Check(q.prepare(sql), q);
        return statements.emplace(sql, q).first->second;
    }
    int Draw(QSqlQuery &draw, QLatin1StringView table, QLatin1StringView column, int count)
    {
        draw.bindValue(QStringLiteral(":COUNT"), count);
        draw.bindValue(QStringLiteral(":TBLNAME"), QString(table));
        draw.bindValue(QStringLiteral(":FIELDNAME"), QString(column));
        Check(draw.exec(), draw);
        if (!draw.next())
            throw std::runtime_error("no counter");
        const int first = draw.value(0).toInt() - count + 1;
        draw.finish();
        return first;
    }
    void Run(const QString &sql)
    {
        QSqlQuery &q = Prepared(sql);
        Check(q.exec(), q);
    }
    // BEGIN and COMMIT, which PostgreSQL does not prepare.
    void Control(const QString &sql)
    {
        QSqlQuery q(db);
        Check(q.exec(sql), q);
    }

    // The booking last saved, and the GUIDs of its rows as last loaded.
    int buchNr = 0, resNr = 0, version = 0;
    QList<int> rooms;
    QVariant buchGuid;
    QVariantList resGuids;

    // loaded: the booking last saved, read again (version check, deletes, the columns the
    // model does not carry written back); otherwise a new one (rooms handed out, lodging
    // posted).
    void Save(int start, bool loaded)
    {
        if (!buch) {
            buch = std::make_unique<TPlainInsert>(db, B::TABLE, pg);
            res = std::make_unique<TPlainInsert>(db, R::TABLE, pg);
            det = std::make_unique<TPlainInsert>(db, D::TABLE, pg);
            gast = std::make_unique<TPlainInsert>(db, G::TABLE, pg);
            pos = std::make_unique<TPlainInsert>(db, L::TABLE, pg);
        }
        const QString von = Day(start).toSqlText(), bis = Day(start + kNights).toSqlText();
        Control(pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        int posNr = 0;
        if (loaded) {
            QSqlQuery &check = Prepared(
                QStringLiteral("update %1 set %2 = %2 + 1 where %3 = :NR and %2 = :VERSION")
                    .arg(B::TABLE, B::BUCH_VERSION, B::BUCH_NR));
            check.bindValue(QStringLiteral(":NR"), buchNr);
            check.bindValue(QStringLiteral(":VERSION"), version);
            Check(check.exec(), check);
            if (check.numRowsAffected() != 1)
                throw std::runtime_error("version check failed");
            for (const QString &sql :
                 {QStringLiteral("delete from %1 where %2 = :NR").arg(G::TABLE, G::BG_BUCHNR),
                  QStringLiteral("delete from %1 where %2 in (select %3 from %4 where %5 <> 1 and "
                                 "%6 = :NR)")
                      .arg(D::TABLE, D::RDET_RESNR, R::RES_NR, R::TABLE, R::RES_DATASTORNO,
                           R::RES_BUCHNR),
                  QStringLiteral("delete from %1 where %2 <> 1 and %3 = :NR")
                      .arg(R::TABLE, R::RES_DATASTORNO, R::RES_BUCHNR),
                  QStringLiteral("delete from %1 where %2 = :NR").arg(B::TABLE, B::BUCH_NR)}) {
                QSqlQuery &del = Prepared(sql);
                del.bindValue(QStringLiteral(":NR"), buchNr);
                Check(del.exec(), del);
            }
            ++version;
        } else {
            rooms.clear();
            version = 0;
            if (pg) {
                QSqlQuery &lock
                    = Prepared(QStringLiteral("select %1 from %2 where %1 = :T for update")
                                   .arg(T::OBJT_KUERZEL, T::TABLE));
                lock.bindValue(QStringLiteral(":T"), QStringLiteral("DZ"));
                Check(lock.exec(), lock);
                lock.finish();
            } else {
                Run(QStringLiteral("update %1 set %2 = %2 where %2 < 0").arg(O::TABLE, O::OBJ_NR));
            }
            QSqlQuery &search = Prepared(FreeRoomsSql(pg));
            search.bindValue(QStringLiteral(":INAKTIV"), 0);
            search.bindValue(QStringLiteral(":OBJTYP"), QStringLiteral("DZ"));
            search.bindValue(QStringLiteral(":VON"), von);
            search.bindValue(QStringLiteral(":BIS"), bis);
            Check(search.exec(), search);
            while (search.next())
                rooms << search.value(0).toInt();
            search.finish();
            if (rooms.size() < kRes)
                throw std::runtime_error("no free rooms");
            QSqlQuery &draw = Prepared(kDraw);
            buchNr = Draw(draw, B::TABLE, B::BUCH_NR, 1);
            resNr = Draw(draw, R::TABLE, R::RES_NR, kRes);
            posNr = Draw(draw, L::TABLE, L::LK_POS, kRes * (kNights + 1));
        }

        TPlainInsert &buch = *this->buch, &res = *this->res, &det = *this->det,
                     &gast = *this->gast, &pos = *this->pos;
        buch(B::BUCH_NR, buchNr)(B::BUCH_TYP, 0)(B::BUCH_DATUM, now)(B::BUCH_KNDNR, 1)(
            B::BUCH_KONTINGENT, 0)(B::BUCH_DEAKTIVIERT, 0)(B::BUCH_TEXT, QString())(
            B::BUCH_ANZAHLUNG, 0.0)(B::BUCH_ANZFAELLIG, none)(B::BUCH_ANZBEZAHLT, none)(
            B::BUCH_BEZEICHNUNG, QString())(B::BUCH_BEMERKUNG, QString())(
            B::BUCH_HINWEIS, QString())(B::BUCH_HERKUNFT, nullGuid)(B::BUCH_KATEGORIE, nullGuid)(
            B::BUCH_COLOR, 0)(B::BUCH_BUCHCODE, QString())(B::BUCH_INDIVIDUAL1, QString())(
            B::BUCH_INDIVIDUAL2, QString())(B::BUCH_INDIVIDUAL3, QString())(B::BUCH_INDIVIDUAL4,
                                                                            QString())(
            B::BUCH_INDIVIDUAL5, QString())(B::BUCH_INDIVIDUAL6, QString())(B::BUCH_BESTEUER, 0)(
            B::BUCH_PORTAL, QString())(B::BUCH_PORTALID, QString())(B::BUCH_DATASTORNO, 0);
        if (loaded)
            buch(B::BUCH_HSSTATUS, 1)(B::BUCH_OVGUID, buchGuid)(B::BUCH_OVSTATUS, 1);
        buch(B::BUCH_VERSION, version).Row();
        buch.Flush();

        for (int i = 0; i < kRes; ++i) {
            const int nr = resNr + i;
            res(R::RES_NR, nr)(R::RES_BUCHNR, buchNr)(R::RES_TYP, 0)(R::RES_VON, von)(
                R::RES_BIS, bis)(R::RES_OBJTYP, QStringLiteral("DZ"))(R::RES_OPTBIS, none)(
                R::RES_WUNSCHOBJ, 0)(R::RES_VERPFLEGUNG, 0)(R::RES_HINWEIS, QString())(
                R::RES_BEMERKUNG, QString())(R::RES_INDIVIDUAL1, QString())(
                R::RES_INDIVIDUAL2, QString())(R::RES_INDIVIDUAL3, QString())(
                R::RES_INDIVIDUAL4, QString())(R::RES_INDIVIDUAL5, QString())(R::RES_INDIVIDUAL6,
                                                                              QString())(
                R::RES_HERKUNFT, nullGuid)(R::RES_KATEGORIE, nullGuid)(R::RES_COLOR, 0)(
                R::RES_DATASTORNO, 0)(R::RES_HSBIS, none)(R::RES_OBJ, rooms[i])(R::RES_STATUS, 0)(
                R::RES_FLAG, 0)(R::RES_RESVON, 0)(R::RES_RESZU, 0)(R::RES_CHECKINZEIT,
                                                                   none)(R::RES_CHECKOUTZEIT, none);
            if (loaded)
                res(R::RES_HSSTATUS, 1)(R::RES_ID, QVariant(QMetaType::fromType<int>()))(
                    R::RES_OVGUID, resGuids.value(i))(R::RES_OVSTATUS, 1);
            res.Row();
            for (int d : {0, 7})
                det(D::RDET_RESNR, nr)(D::RDET_VON, Day(start + d).toSqlText())(
                    D::RDET_PREISTYP, QStringLiteral("STANDARD"))(D::RDET_ANZERW, 1)(
                    D::RDET_ANZAK1, 0)(D::RDET_ANZAK2, 0)(D::RDET_TAXANZERW, 1)(
                    D::RDET_TAXANZAK1, 0)(D::RDET_TAXANZAK2, 0)(D::RDET_PREIS, 0.0)(D::RDET_ARRANG,
                                                                                    0)
                    .Row();
            gast(G::BG_BUCHNR, buchNr)(G::BG_KNDNR, 1 + i)(G::BG_VON, von)(G::BG_BIS, bis)(
                G::BG_RESNR, nr)(G::BG_BESTEUER, 0)(G::BG_STATUS, 0)(G::BG_RESNRVON,
                                                                     0)(G::BG_RESNRZU, 0)
                .Row();
            if (loaded)
                continue; // the lodging is stored already and unchanged
            const int parent = posNr++;
            for (int n = -1; n < kNights; ++n) {
                const bool isParent = n < 0;
                const QString day = Day(start + std::max(n, 0)).toSqlText();
                pos(L::LK_BUCHNR, buchNr)(L::LK_RESNR, nr)(L::LK_KNDNR, -1)(L::LK_UKTONR, 0)(
                    L::LK_POS, isParent ? parent : posNr++)(L::LK_OBERPOS, isParent ? 0 : parent)(
                    L::LK_HATUNTERPOS, isParent ? 1 : 0)(L::LK_LSTART, 2)(L::LK_LSTNR, 0)(
                    L::LK_OBJTYP, QString())(L::LK_OBJNR, 0)(L::LK_VON, day)(
                    L::LK_BIS, isParent ? bis : day)(L::LK_MENGE, isParent ? 0 : 1)(
                    L::LK_SUMME, isParent ? 80.0 * kNights : 80.0)(L::LK_STKZ, 0)(L::LK_NETTO, 0)(
                    L::LK_TEXT,
                    isParent ? QStringLiteral("Logis") : QStringLiteral("Übernachtung"))(
                    L::LK_ABGERECHNET, 0)(L::LK_VONBUCHNR, buchNr)(L::LK_VONRESNR, nr)(
                    L::LK_VONKNDNR, 0)(L::LK_ABGERECHNETAM, none)(L::LK_ABGERECHNETAUF, 0)(
                    L::LK_STORNO, 0)(L::LK_STORNIERT, 0)(L::LK_STORNIERTAM, none)(
                    L::LK_DATASTORNO, 0)(L::LK_ERSTELLDAT, now)(L::LK_ERSTELLVON, user)(L::LK_REF,
                                                                                        -1)
                    .Row();
            }
        }
        res.Flush();
        det.Flush();
        gast.Flush();
        pos.Flush();
        Control(QStringLiteral("COMMIT"));
    }

    int Load()
    {
        int values = 0;
        // Every value of every row; the GUID column's values (when named) are kept.
        auto read
            = [&](const QString &sql, QLatin1StringView guid = {}, QVariantList *guids = nullptr) {
                  QSqlQuery &q = Prepared(sql);
                  q.bindValue(QStringLiteral(":NR"), buchNr);
                  Check(q.exec(), q);
                  const QSqlRecord record = q.record();
                  const int columns = record.count();
                  const int guidColumn = guids ? record.indexOf(guid) : -1;
                  while (q.next()) {
                      for (int i = 0; i < columns; ++i) {
                          const QVariant v = PlainValue(q, i);
                          values += v.isNull() ? 0 : 1;
                          if (i == guidColumn)
                              guids->append(v);
                      }
                  }
                  q.finish();
              };
        QVariantList guids;
        read(QStringLiteral("select * from %1 where %2 = :NR").arg(B::TABLE, B::BUCH_NR),
             B::BUCH_OVGUID, &guids);
        buchGuid = guids.value(0);
        resGuids.clear();
        read(QStringLiteral("select * from %1 where %2 <> 1 and %3 = :NR order by %4, %5")
                 .arg(R::TABLE, R::RES_DATASTORNO, R::RES_BUCHNR, R::RES_VON, R::RES_NR),
             R::RES_OVGUID, &resGuids);
        read(QStringLiteral("select * from %1 where %2 in (select %3 from %4 where %5 <> 1 and "
                            "%6 = :NR) order by %2, %7")
                 .arg(D::TABLE, D::RDET_RESNR, R::RES_NR, R::TABLE, R::RES_DATASTORNO,
                      R::RES_BUCHNR, D::RDET_VON));
        read(QStringLiteral("select G.*, K.%1, K.%2, K.%3, K.%4, K.%5, K.%6, K.%7, K.%8 from %9 G "
                            "left join %10 K on K.%11 = G.%12 where G.%13 = :NR order by G.%14, "
                            "G.%15, G.%12")
                 .arg(K::KND_TYP, K::KND_NAME1, K::KND_NAME2, K::KND_PLZ, K::KND_ORT, K::KND_LAND,
                      K::KND_STRASSE, K::KND_HAUSNR, G::TABLE)
                 .arg(K::TABLE, K::KND_NR, G::BG_KNDNR, G::BG_BUCHNR, G::BG_VON, G::BG_RESNR));
        read(QStringLiteral("select * from %1 where %2 <> 1 and %3 = :NR order by %4, %5")
                 .arg(L::TABLE, L::LK_DATASTORNO, L::LK_BUCHNR, L::LK_OBERPOS, L::LK_POS));
        return values;
    }
};

// The stored reservations: the booked rooms stay after stay (1 to 7 nights) from day 0 on, and
// every tenth row a cancelled one on any room. Returns the last stored day.
int StoreHistory(const QSqlDatabase &db, int stored)
{
    QSqlQuery q(db);
    Check(q.exec(QStringLiteral("BEGIN")), q);
    Check(q.prepare(QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (:N, :I, "
                                   "'DZ')")),
          q);
    for (int i = 1; i <= kRooms; ++i) {
        q.bindValue(QStringLiteral(":N"), i);
        q.bindValue(QStringLiteral(":I"), i);
        Check(q.exec(), q);
    }
    Check(q.prepare(QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                   "RES_OBJTYP, RES_OBJ, RES_DATASTORNO) values (:N, :BN, :V, :B, "
                                   "'DZ', :O, :S)")),
          q);
    QList<int> next(kBookedRooms + 1, 0); // each booked room's next free day
    int last = 0;
    for (int i = 0; i < stored; ++i) {
        const bool cancelled = i % 10 == 9;
        const int room = cancelled ? 1 + (i / 10) % kRooms : 1 + i % kBookedRooms;
        const int nights = 1 + (i * 7919) % 7;
        const int start = cancelled ? next.value(1 + (i / 10) % kBookedRooms) : next[room];
        if (!cancelled) {
            next[room] = start + nights;
            last = std::max(last, start + nights);
        }
        q.bindValue(QStringLiteral(":N"), 20000000 + i);
        q.bindValue(QStringLiteral(":BN"), 20000000 + i);
        q.bindValue(QStringLiteral(":V"), Day(start).toSqlText());
        q.bindValue(QStringLiteral(":B"), Day(start + nights).toSqlText());
        q.bindValue(QStringLiteral(":O"), room);
        q.bindValue(QStringLiteral(":S"), cancelled ? 1 : 0);
        Check(q.exec(), q);
    }
    Check(q.exec(QStringLiteral("COMMIT")), q);
    // On the server also the vacuum that autovacuum gives a hotel's tables: right after the
    // load no page is marked all-visible, so index-only scans read the table as well and the
    // planner, costing them so, may take a prepared search's generic plan that walks a room's
    // whole past (seconds at 300,000), until autovacuum happens to come by mid-run.
    Check(q.exec(DbKindOf(db) == TDbKind::Postgres ? QStringLiteral("VACUUM ANALYZE")
                                                  : QStringLiteral("ANALYZE")),
          q);
    return last;
}

// A round's bookings go, so that every round meets the same history and finds its rooms.
void DeleteBookings(const QSqlDatabase &db, const QList<int> &bookings)
{
    for (const int nr : bookings) {
        for (const QString &sql :
             {QStringLiteral("delete from %1 where %2 = :NR").arg(L::TABLE, L::LK_BUCHNR),
              QStringLiteral("delete from %1 where %2 = :NR").arg(G::TABLE, G::BG_BUCHNR),
              QStringLiteral("delete from %1 where %2 in (select %3 from %4 where %5 = :NR)")
                  .arg(D::TABLE, D::RDET_RESNR, R::RES_NR, R::TABLE, R::RES_BUCHNR),
              QStringLiteral("delete from %1 where %2 = :NR").arg(R::TABLE, R::RES_BUCHNR),
              QStringLiteral("delete from %1 where %2 = :NR").arg(B::TABLE, B::BUCH_NR)}) {
            QSqlQuery q(db);
            Check(q.prepare(sql), q);
            q.bindValue(QStringLiteral(":NR"), nr);
            Check(q.exec(), q);
        }
    }
}

// The statements a history's database starts with. Customer 1, the walk-in, comes with every
// database.
QStringList SetupStatements()
{
    QStringList setup {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')"),
                       QStringLiteral("update KND set KND_NAME1 = 'Muster' where KND_NR = 1")};
    for (int i = 2; i <= kRes; ++i)
        setup << QStringLiteral("insert into KND (KND_NR, KND_NAME1) values (%1, 'Muster')").arg(i);
    return setup;
}

// The program's data module on a history's database, installed as DM and DDBasic as the
// program installs them, for one turn: the program holds one such module, so a turn on the
// other history opens that one anew, as a start of the program would.
class TOpenModule
{
public:
    TOpenModule(const TTestDatabase &db, TTestEnvironment &env) : m_dm(db.OpenDM())
    {
        if (!m_dm)
            throw std::runtime_error(("data module: " + env.Msgs().Texts().join(u" | "))
                                         .toStdString());
        DM = m_dm.get();
    }
    ~TOpenModule()
    {
        DM = nullptr;
        m_dm.reset();
    }
    QSqlDatabase Conn() const { return m_dm->cnMain(); }

private:
    std::unique_ptr<TDM> m_dm;
};

// One history of the run: its database, kept for the whole run, and what its turns measured.
struct THistory
{
    int stored = 0;
    std::unique_ptr<TTestDatabase> db;
    int lastDay = 0;
    int firstNew = 0;
    TTimes saveNew, saveAgain, load, search, amid;
    QList<bool> amidFlags; // for each search, whether it was one among the stays
    quint64 statements[3] = {0, 0, 0};
    int rounds = 0; // timed so far: a turn goes on with the periods where the last one stopped
    int found = 0;
};

void Append(TTimes &to, const TTimes &from)
{
    to.Ours << from.Ours;
    to.Plain << from.Plain;
}

// The rounds before a turn's timed ones: PostgreSQL plans a prepared statement anew on each of
// its first five runs and on the sixth may make the one plan it keeps from then on, as it has in
// a program that has run a while; every statement of a round runs at least once a round.
constexpr int kWarmRounds = 6;

// rounds rounds of a save of a new booking, its load and its save after the load, and ten
// free-room searches a round, each against the plain statements. The turn's first rounds
// (kWarmRounds) and a first pass over its searches are not timed: they prepare what the
// connection keeps and read the pages the turn needs, as a program that has run a while has.
void RunTurn(THistory &h, int rounds, TTestEnvironment &env)
{
    TOpenModule m(*h.db, env);
    const QSqlDatabase db = m.Conn();
    const bool pg = DbKindOf(db) == TDbKind::Postgres;
    TTimes saveNew, saveAgain, load, search, amid;
    {
        TPlain plain;
        plain.db = db;
        plain.pg = pg;
        auto counted = [&](bool timed, int i, const std::function<void()> &work) {
            const quint64 before = SqlStatementsRun();
            const double ms = Millis(work);
            if (timed)
                h.statements[i] += SqlStatementsRun() - before;
            return ms;
        };
        for (int r = -kWarmRounds; r < rounds; ++r) {
            const bool timed = r >= 0;
            const int round = h.rounds + std::max(r, 0);
            const int start = h.firstNew + (round * 37) % (kWindow - kNights);
            TBuchung b;
            FillBooking(b, start);
            double ours = 0, base = 0;
            Alternate(
                round,
                [&] {
                    ours = counted(timed, 0, [&] {
                        if (!b.SaveBuchung())
                            throw std::runtime_error(
                                ("save failed: " + env.Msgs().Texts().join(u" | ")).toStdString());
                    });
                },
                [&] { base = Millis([&] { plain.Save(start, false); }); });
            if (timed)
                saveNew.Add(ours, base);

            TBuchung l;
            Alternate(
                round,
                [&] {
                    ours = counted(timed, 1, [&] {
                        if (!l.LoadBuchung(b.Nr))
                            throw std::runtime_error("load failed");
                        l.Konten = std::make_unique<TLeistKonten>();
                        if (!l.Konten->LoadKonten(b.Nr))
                            throw std::runtime_error("load failed");
                    });
                },
                [&] { base = Millis([&] { plain.Load(); }); });
            if (timed)
                load.Add(ours, base);

            l.Bemerkung = QStringLiteral("Anreise nach 18 Uhr");
            Alternate(
                round,
                [&] {
                    ours = counted(timed, 2, [&] {
                        if (!l.SaveBuchung())
                            throw std::runtime_error("save failed");
                    });
                },
                [&] { base = Millis([&] { plain.Save(start, true); }); });
            if (timed)
                saveAgain.Add(ours, base);
            DeleteBookings(db, {b.Nr, plain.buchNr});
        }

        // The free-room search: the program's call against the same statement run plainly.
        // The searches whose period starts before the last stored departure, among the stays,
        // are reported apart as well: on SQLite they may look each room up.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        Check(q.prepare(FreeRoomsSql(pg)), q);
        for (const bool timed : {false, true}) {
            for (int s = h.rounds * 10; s < (h.rounds + rounds) * 10; ++s) {
                const TDateTime von = Day(h.firstNew + (s * 37) % (kWindow - 7)),
                                bis = von.addDays(7);
                double ours = 0, base = 0;
                Alternate(
                    s,
                    [&] {
                        ours = Millis([&] {
                            h.found = int(TBuchungSpeicher::ObjectsAvailable(
                                              QStringLiteral("DZ"), von, bis, {})
                                              .size());
                        });
                    },
                    [&] {
                        base = Millis([&] {
                            q.bindValue(QStringLiteral(":INAKTIV"), 0);
                            q.bindValue(QStringLiteral(":OBJTYP"), QStringLiteral("DZ"));
                            q.bindValue(QStringLiteral(":VON"), von.toSqlText());
                            q.bindValue(QStringLiteral(":BIS"), bis.toSqlText());
                            Check(q.exec(), q);
                            QStringList rooms;
                            while (q.next())
                                rooms << q.value(0).toString();
                        });
                    });
                if (!timed)
                    continue;
                search.Add(ours, base);
                h.amidFlags << (von < Day(h.lastDay));
                if (h.amidFlags.last())
                    amid.Add(ours, base);
            }
        }
    }
    h.rounds += rounds;
    Append(h.saveNew, saveNew);
    Append(h.saveAgain, saveAgain);
    Append(h.load, load);
    Append(h.search, search);
    Append(h.amid, amid);
}

// The figures of one history: each piece of work against its plain statements over all its
// turns, the statements and round trips of a save, and the search's plan.
void ReportHistory(const QString &label, THistory &h, TTestEnvironment &env)
{
    out << label << QStringLiteral(" (%1 stored reservations)\n").arg(h.stored);
    out << QStringLiteral("  per booking, medians of %1 rounds, the two sides by turns:\n")
               .arg(h.rounds);
    Report(QStringLiteral("save new booking"), h.saveNew, 1.5);
    Report(QStringLiteral("save loaded booking"), h.saveAgain, 1.5);
    Report(QStringLiteral("load booking"), h.load, 1.5);
    out << QStringLiteral("  statements per booking: save new %1, save loaded %2, load %3\n")
               .arg(h.statements[0] / h.rounds)
               .arg(h.statements[2] / h.rounds)
               .arg(h.statements[1] / h.rounds);

    TOpenModule m(*h.db, env);
    const QSqlDatabase db = m.Conn();
    const bool pg = DbKindOf(db) == TDbKind::Postgres;
    // What a small booking costs on a warmed connection: one room of seven nights with its
    // lodging, the checks before the transaction included. The first such save prepares what
    // the connection keeps; the second is counted. They lie after the rounds' window.
    quint64 trips = 0;
    QList<int> small;
    QStringList statements;
    for (int i = 0; i < 2; ++i) {
        TBuchung b;
        FillBooking(b, h.firstNew + kWindow + i * 10, 1, 7);
        statements.clear();
        BeforeSqlStatement = [&statements](const QString &sql) { statements << sql; };
        const quint64 before = SqlRoundTrips();
        const bool saved = b.SaveBuchung();
        trips = SqlRoundTrips() - before;
        BeforeSqlStatement = nullptr;
        if (!saved)
            throw std::runtime_error("save failed");
        small << b.Nr;
    }
    DeleteBookings(db, small);
    constexpr quint64 kTripsGoal = 20;
    out << QStringLiteral("  round trips of a new one-room booking of seven nights with lodging "
                          "on a warmed connection: %1 (goal %2)\n")
               .arg(trips)
               .arg(kTripsGoal);
    // Over the goal, the statements it ran, in order, repeats folded into one line.
    if (trips > kTripsGoal) {
        for (qsizetype i = 0; i < statements.size();) {
            qsizetype same = 1;
            while (i + same < statements.size() && statements[i + same] == statements[i])
                ++same;
            out << QStringLiteral("    %1x %2\n").arg(same).arg(statements[i].simplified().left(150));
            i += same;
        }
    }

    const QString &sql = FreeRoomsSql(pg);
    {
        QSqlQuery plan(db);
        if (pg) {
            // PostgreSQL explains no statement with parameters: the plan of the program's own
            // prepared statement, executed with the bench's fixed values.
            Check(plan.exec(QStringLiteral("prepare FREEROOMS as ")
                            + QString(sql)
                                  .replace(QStringLiteral(":INAKTIV"), QStringLiteral("$1"))
                                  .replace(QStringLiteral(":OBJTYP"), QStringLiteral("$2"))
                                  .replace(QStringLiteral(":VON"), QStringLiteral("$3"))
                                  .replace(QStringLiteral(":BIS"), QStringLiteral("$4"))),
                  plan);
            Check(plan.exec(QStringLiteral("explain execute FREEROOMS (0, 'DZ', '%1', '%2')")
                                .arg(Day(h.lastDay).toSqlText(), Day(h.lastDay + 7).toSqlText())),
                  plan);
        } else {
            Check(plan.prepare(QStringLiteral("explain query plan ") + sql), plan);
            plan.bindValue(QStringLiteral(":INAKTIV"), 0);
            plan.bindValue(QStringLiteral(":OBJTYP"), QStringLiteral("DZ"));
            plan.bindValue(QStringLiteral(":VON"), Day(h.lastDay).toSqlText());
            plan.bindValue(QStringLiteral(":BIS"), Day(h.lastDay + 7).toSqlText());
            Check(plan.exec(), plan);
        }
        out << "  query plan:\n";
        while (plan.next())
            out << "    " << plan.value(plan.record().count() - 1).toString() << "\n";
    }
    out << "  free rooms found in the last search: " << h.found << "\n";
    out << QStringLiteral("  per search, medians of %1 searches:\n").arg(h.search.Ours.size());
    Report(QStringLiteral("free-room search"), h.search, 1.5);
    out << QStringLiteral("  of them the %1 among the stored stays:\n").arg(h.amid.Ours.size());
    Report(QStringLiteral("free-room search"), h.amid, 1.5);
}

// The growth of one piece of work: the larger history's time over the smaller one's, for each
// round or search and its counterpart in the same pair of turns.
void ReportGrowth(const QString &what, const QList<double> &ratios, double goal)
{
    if (ratios.isEmpty())
        return;
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    out << QStringLiteral("  %1 ratio min/median/max %2/%3/%4 (goal %5)\n")
               .arg(what, -36)
               .arg(*lo, 0, 'f', 2)
               .arg(Median(ratios), 0, 'f', 2)
               .arg(*hi, 0, 'f', 2)
               .arg(goal, 0, 'f', 1);
}

constexpr int kRoundsPerTurn = 2;

// The histories of the run (one, or a smaller and a larger one) take turns: each turn opens the
// program's data module on its history, times a few rounds and closes it; which history goes
// first alternates from pair to pair. The growth pairs each round and search of the larger
// history with its counterpart of the smaller one (the same place in the same pair of turns,
// the same period relative to the history's end), so that the two are timed seconds apart.
void RunOn(const QString &label, int rounds, const QList<int> &sizes)
{
    TTestEnvironment env;
    std::vector<THistory> histories(sizes.size());
    const QStringList setup = SetupStatements();
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        THistory &h = histories[size_t(i)];
        h.stored = sizes[i];
        h.db = std::make_unique<TTestDatabase>(
            QDir(env.Home()).filePath(QStringLiteral("history%1").arg(i)),
            [&](const QSqlDatabase &db) {
                for (const QString &sql : setup)
                    SqlRun(db, sql);
            });
        TOpenModule m(*h.db, env);
        h.lastDay = StoreHistory(m.Conn(), h.stored);
        h.firstNew = std::max(0, h.lastDay - 30);
    }
    for (int done = 0, pair = 0; done < rounds; done += kRoundsPerTurn, ++pair) {
        const int n = std::min(kRoundsPerTurn, rounds - done);
        for (size_t k = 0; k < histories.size(); ++k)
            RunTurn(histories[pair % 2 == 0 ? k : histories.size() - 1 - k], n, env);
    }
    for (THistory &h : histories)
        ReportHistory(label, h, env);
    if (histories.size() < 2)
        return;
    const THistory &a = histories[0], &b = histories[1];
    out << QStringLiteral("  growth from %1 to %2 stored reservations, the program's time at %2 "
                          "over its time at %1 (%3 pairs of turns):\n")
               .arg(a.stored)
               .arg(b.stored)
               .arg((rounds + kRoundsPerTurn - 1) / kRoundsPerTurn);
    auto ratios = [](const TTimes &small, const TTimes &large, const QList<bool> &keepSmall,
                     const QList<bool> &keepLarge) {
        QList<double> r;
        for (qsizetype i = 0; i < std::min(small.Ours.size(), large.Ours.size()); ++i)
            if (keepSmall.value(i, true) && keepLarge.value(i, true))
                r << large.Ours[i] / small.Ours[i];
        return r;
    };
    ReportGrowth(QStringLiteral("save new booking"), ratios(a.saveNew, b.saveNew, {}, {}), 1.3);
    ReportGrowth(QStringLiteral("save loaded booking"), ratios(a.saveAgain, b.saveAgain, {}, {}),
                 1.3);
    ReportGrowth(QStringLiteral("load booking"), ratios(a.load, b.load, {}, {}), 1.3);
    ReportGrowth(QStringLiteral("free-room search"), ratios(a.search, b.search, {}, {}), 1.3);
    ReportGrowth(QStringLiteral("free-room search among the stays"),
                 ratios(a.search, b.search, a.amidFlags, b.amidFlags), 1.3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1 : argc > 1 ? std::clamp(atoi(argv[1]), 1, kMaxRounds) : 20;
    QList<int> sizes {smoke ? 100 : argc > 2 ? std::max(atoi(argv[2]), 0) : 10000};
    const int larger = smoke ? 0 : argc > 3 ? std::max(atoi(argv[3]), 0) : argc > 2 ? 0 : 300000;
    if (larger > 0)
        sizes << larger;
    try {
        RunOnBothDatabases(out, [&](const QString &label) { RunOn(label, rounds, sizes); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
