// A save of service accounts costs what it writes, not what the booking holds. Three bookings in
// one database, each in blocks of ten positions (a stay of four nights under its parent and five
// services): booking A of 5,000 positions, booking B of 10, and booking C of 5,000 for the plain
// side. Printed as min/median/max of the rounds' ratios, both sides taking turns in each round:
// - one service's amount changed and saved in A against the same in B (goal 2), through the
//   service window (TLeistKonten::SaveKonten) and through the booking dialog's save, which
//   writes the booking and its positions;
// - a stay's parent with sub-positions changed (its children read and compared) in A against
//   B (goal 2);
// - every position of A changed and saved against a plain side (goal 1.3) that runs the same
//   guarded statements on C, prepared once, with the values built before the timer: the
//   booking's row read, the parents' children read, one guarded update per row, in one
//   transaction with its commit;
// - the room plan's undo of a lengthened stay on a booking of 5,000 positions against one of
//   10 (reported, no goal).
// Run by hand: bench_kontospeichern [positions] [rounds] (default 5000 and 20; the smallest, 10
// and 1, is a smoke run); set GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER as
// scripts/test does) to include PostgreSQL, or run it through scripts/bench.

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkontowriter.h"
#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/db/valuelist.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "roomplan/planaktion.h"
#include "roomplan/planundo.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>

#include "benchtools.h"
#include "plainvalue.h"
#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

QTextStream out(stdout);
namespace L = tbl::LEISTKONTO;

// The positions first to first + count - 1 of booking nr on its booking account, in blocks of
// ten: a stay's parent with four nights under it, then five services. Stored plainly.
void StorePositions(int nr, int first, int count)
{
    TLeistKonto konto;
    konto.BuchNr = nr;
    konto.ResNr = konto.KNDNr = -1;
    const bool stored = RunSave(QStringLiteral("Fehler: "), [&] {
        TLeistKontoWriter writer;
        int parent = 0;
        for (int i = 0; i < count; ++i) {
            TLeistKontoPos p;
            p.Pos = first + i;
            const int inBlock = i % 10;
            p.von = p.bis = TDateTime::Today().addDays(i / 10 % 400);
            p.Menge = 1;
            p.STKZ = 1;
            if (inBlock == 0) {
                parent = p.Pos;
                p.LSTArt = LKA_LOGISOBJTYP;
                p.HatUnterPos = true;
                p.Menge = 4;
                p.Summe = 320;
                p.Text = QStringLiteral("Logis");
            } else if (inBlock < 5) {
                p.LSTArt = LKA_LOGISOBJTYP;
                p.OberPos = parent;
                p.Summe = 80;
                p.Text = QStringLiteral("Nacht");
            } else {
                p.LSTArt = LKA_LEISTUNG;
                p.Summe = 10 + i % 7;
                p.Text = QStringLiteral("Leistung %1").arg(i);
            }
            writer.Insert(konto, p);
        }
        writer.Flush();
        return true;
    });
    if (!stored)
        throw std::runtime_error("positions not stored");
}

int StoreBooking()
{
    TBuchung b;
    b.KndNr = 1;
    if (!b.SaveBuchung())
        throw std::runtime_error("booking not stored");
    return b.Nr;
}

// The first service and the first stay's parent of the accounts.
TLeistKontoPos *Service(TLeistKonten &konten)
{
    for (const auto &p : konten.KontoList.front()->PosList)
        if (!p->HatUnterPos)
            return p.get();
    throw std::runtime_error("no service");
}
TLeistKontoPos *Stay(TLeistKonten &konten)
{
    for (const auto &p : konten.KontoList.front()->PosList)
        if (p->HatUnterPos)
            return p.get();
    throw std::runtime_error("no stay");
}

// "what: many 1.2 ms, few 1.0 ms, ratio min/median/max 1.10/1.20/1.40 (goal)"
void Print(const QString &what, const TTurns &turns, const QString &many, const QString &few,
           const QString &goal)
{
    const auto [least, most] = std::minmax_element(turns.Ratios.begin(), turns.Ratios.end());
    out << QStringLiteral("  %1: %2 %3 ms, %4 %5 ms, ratio min/median/max %6/%7/%8 (%9)\n")
               .arg(what, -44, u' ')
               .arg(many)
               .arg(TTurns::Median(turns.Ours), 0, 'f', 3)
               .arg(few)
               .arg(TTurns::Median(turns.Plain), 0, 'f', 3)
               .arg(*least, 0, 'f', 2)
               .arg(turns.MedianRatio(), 0, 'f', 2)
               .arg(*most, 0, 'f', 2)
               .arg(goal);
    out.flush();
}

// The same guarded statements as the program's save of every position, plainly: texts taken
// from the program's own save, each prepared once, the values of every row bound by name.
class TPlainResave
{
public:
    TPlainResave(const QSqlDatabase &db, const QStringList &statements, int nr,
                 const TLeistKonten &konten)
        : m_db(db), m_begin(db), m_commit(db), m_lock(db), m_children(db), m_update(db)
    {
        const bool pg = DbKindOf(db) == TDbKind::Postgres;
        m_beginSql = pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
        QString update, children;
        for (const QString &sql : statements) {
            if (sql.startsWith(QStringLiteral("update LEISTKONTO")))
                update = sql;
            else if (sql.contains(QStringLiteral(":PARENTS")))
                children = sql;
        }
        if (update.isEmpty() || children.isEmpty())
            throw std::runtime_error("the program's statements not found");
        Check(m_lock.prepare(QStringLiteral("select BUCH_NR from BUCH where BUCH_NR = :NR")
                             + (pg ? QStringLiteral(" for update") : QString())),
              m_lock);
        m_children.setForwardOnly(true);
        Check(m_children.prepare(children), m_children);
        Check(m_update.prepare(update), m_update);
        m_nr = nr;
        for (const QLatin1StringView c : L::Columns) {
            m_names << u':' + QString(c);
            m_guardNames << u':' + QString(c) + QStringLiteral("_1");
        }
        // Two states of every row, the amount changed from one to the other and back.
        std::vector<int> parents;
        for (const auto &k : konten.KontoList)
            for (const auto &p : k->PosList) {
                Add(*k, *p);
                if (p->HatUnterPos)
                    parents.push_back(p->Pos);
                for (const auto &u : p->UnterPosList)
                    Add(*k, *u);
            }
        m_keys = NumbersValue(DbKindOf(db), {});
        m_parents = NumbersValue(DbKindOf(db), parents);
    }

    // From the stored state to the other one, or back.
    void Save(bool back)
    {
        Check(m_begin.exec(m_beginSql), m_begin);
        m_lock.bindValue(QStringLiteral(":NR"), m_nr);
        Check(m_lock.exec() && m_lock.next(), m_lock);
        m_lock.finish();
        m_children.bindValue(QStringLiteral(":KEYS"), m_keys);
        m_children.bindValue(QStringLiteral(":PARENTS"), m_parents);
        Check(m_children.exec(), m_children);
        const int columns = m_children.record().count();
        while (m_children.next())
            for (int c = 0; c < columns; ++c)
                PlainValue(m_children, c);
        m_children.finish();
        for (size_t i = 0; i < m_stored.size(); ++i) {
            const QVariantList &from = back ? m_changed[i] : m_stored[i];
            const QVariantList &to = back ? m_stored[i] : m_changed[i];
            for (qsizetype c = 0; c < to.size(); ++c) {
                m_update.bindValue(m_names[c], to[c]);
                m_update.bindValue(m_guardNames[c], from[c]);
            }
            Check(m_update.exec(), m_update);
            if (m_update.numRowsAffected() != 1)
                throw std::runtime_error("plain update found no row");
        }
        Check(m_commit.exec(QStringLiteral("COMMIT")), m_commit);
    }

private:
    void Add(const TLeistKonto &k, const TLeistKontoPos &p)
    {
        L::TRow changed = TLeistKontoWriter::Row(k, p);
        changed.LK_SUMME = double(changed.LK_SUMME) + 1;
        m_stored.push_back(TKontoStand::Werte(p.Stored.Row));
        m_changed.push_back(TKontoStand::Werte(changed));
    }

    QSqlDatabase m_db;
    QString m_beginSql;
    QSqlQuery m_begin, m_commit, m_lock, m_children, m_update;
    int m_nr = 0;
    QStringList m_names, m_guardNames;
    QString m_keys, m_parents;
    std::vector<QVariantList> m_stored, m_changed;
};

void RunOn(const QString &label, int positions, int rounds)
{
    TTestDataModule m(QString(), kBookingSetup);
    if (!m.Dm)
        throw std::runtime_error("no database");
    TDMCommon common;
    DMCommon = &common;
    const int a = StoreBooking(), b = StoreBooking(), c = StoreBooking();
    StorePositions(a, 1, positions);
    StorePositions(b, positions + 1, 10);
    StorePositions(c, positions + 11, positions);
    // New positions draw numbers above them and above those of the two stays below.
    SqlRun(DDBasic->Connection(),
           QStringLiteral("update DD set DD_AUTOINCVALUE = %1 where DD_TBLNAME = 'LEISTKONTO' and "
                          "DD_FIELDNAME = 'LK_POS'")
               .arg(3 * positions + 21));
    out << label
        << QStringLiteral(": bookings of %1 and 10 positions, %2 rounds\n")
               .arg(positions)
               .arg(rounds);
    const QString many = QStringLiteral("%1 positions").arg(positions);
    const QString few = QStringLiteral("10 positions");

    TLeistKonten large, small;
    if (!large.LoadKonten(a) || !small.LoadKonten(b))
        throw std::runtime_error("accounts not loaded");
    int step = 0;
    const auto change = [&](TLeistKontoPos *p) {
        p->Summe = p->Summe + ((++step % 2) ? 1 : -1);
        p->Changed = true;
    };
    const auto save = [](TLeistKonten &konten) {
        return [&konten] {
            if (!konten.SaveKonten())
                throw std::runtime_error("save failed");
        };
    };
    // A first round prepares the statements, as a program that has run a while.
    const auto paired = [&](const std::function<void()> &many, const std::function<void()> &few) {
        many();
        few();
        TTurns turns;
        for (int r = 0; r < rounds; ++r)
            turns.Turn(r, many, few);
        return turns;
    };

    Print(QStringLiteral("service window, one service changed"),
          paired(
              [&] {
                  change(Service(large));
                  save(large)();
              },
              [&] {
                  change(Service(small));
                  save(small)();
              }),
          many, few, QStringLiteral("goal 2"));
    Print(QStringLiteral("service window, a parent with sub-positions"),
          paired(
              [&] {
                  Stay(large)->Text = QStringLiteral("Logis %1").arg(++step);
                  Stay(large)->Changed = true;
                  save(large)();
              },
              [&] {
                  Stay(small)->Text = QStringLiteral("Logis %1").arg(++step);
                  Stay(small)->Changed = true;
                  save(small)();
              }),
          many, few, QStringLiteral("goal 2"));

    // The booking dialog: its booking with its accounts, a text and a service changed.
    TBuchung bookingA, bookingB;
    if (!bookingA.LoadBuchung(a) || !bookingB.LoadBuchung(b))
        throw std::runtime_error("booking not loaded");
    for (TBuchung *booking : {&bookingA, &bookingB}) {
        booking->Konten = std::make_unique<TLeistKonten>();
        if (!booking->Konten->LoadKonten(booking->Nr))
            throw std::runtime_error("accounts not loaded");
    }
    const auto dialogSave = [&](TBuchung &booking) {
        return [&] {
            booking.BText = QStringLiteral("Runde %1").arg(++step);
            change(Service(*booking.Konten));
            if (!booking.SaveBuchung())
                throw std::runtime_error("booking save failed");
        };
    };
    Print(QStringLiteral("booking dialog, one service changed"),
          paired(dialogSave(bookingA), dialogSave(bookingB)), many, few, QStringLiteral("goal 2"));

    // Every position changed: the program's statements are the plain side's.
    TLeistKonten all, plainKonten;
    if (!all.LoadKonten(a) || !plainKonten.LoadKonten(c))
        throw std::runtime_error("accounts not loaded");
    const auto changeAll = [&] {
        const double by = (++step % 2) ? 1 : -1;
        for (const auto &k : all.KontoList)
            for (const auto &p : k->PosList) {
                p->Summe = p->Summe + by;
                p->Changed = true;
                for (const auto &u : p->UnterPosList) {
                    u->Summe = u->Summe + by;
                    u->Changed = true;
                }
            }
    };
    QStringList statements;
    BeforeSqlStatement = [&statements](const QString &sql) {
        if (!statements.contains(sql))
            statements << sql;
    };
    changeAll();
    save(all)();
    BeforeSqlStatement = nullptr;
    TPlainResave plain(m.Conn(), statements, c, plainKonten);
    bool back = false;
    {
        plain.Save(back);
        back = !back;
        TTurns turns;
        for (int r = 0; r < rounds; ++r)
            turns.Turn(
                r,
                [&] {
                    changeAll();
                    save(all)();
                },
                [&] {
                    plain.Save(back);
                    back = !back;
                });
        Print(QStringLiteral("service window, every position changed"), turns, many,
              QStringLiteral("plain guarded statements"), QStringLiteral("goal 1.3"));
    }

    // The plan's undo of a lengthened stay, on a booking of many positions and of few.
    const TDateTime arrival = TDateTime::Today().addDays(10);
    std::vector<TBarSeen> stays;
    int first = 2 * positions + 11;
    for (int count : {positions, 10}) {
        TBuchung stay;
        stay.KndNr = 1;
        stay.AddRes(rtFest, arrival.addDays(count == 10 ? 100 : 0),
                    arrival.addDays(count == 10 ? 107 : 7), QStringLiteral("DZ"), TDateTime(),
                    count == 10 ? 102 : 101, false, 2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"),
                    80);
        if (!stay.SaveBuchung())
            throw std::runtime_error("stay not stored");
        StorePositions(stay.Nr, first, count);
        first += count;
        const TReserv &res = *stay.ReservList.front();
        TBarSeen seen;
        seen.BuchNr = stay.Nr;
        seen.ResNr = res.Nr;
        seen.Von = res.von;
        seen.Bis = res.bis;
        seen.ObjTyp = res.ObjTyp;
        seen.ObjNr = res.ObjNr;
        seen.Status = int(res.Status);
        seen.Typ = int(res.Typ);
        stays.push_back(seen);
    }
    const auto undone = [&](const TBarSeen &seen) {
        TPlanUndoList undo;
        TBuchung working;
        TPlanAktion action(working, &undo);
        m.Env.Msgs().QueueAnswer(mrYes);
        if (action.Veraendern(seen, seen.Von, seen.Bis.addDays(1)) != TPlanResult::Done)
            throw std::runtime_error("stay not changed");
        return Millis([&] {
            if (!undo.Undo(0))
                throw std::runtime_error("undo failed");
        });
    };
    undone(stays[0]);
    undone(stays[1]);
    TTurns undos;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            const double many = undone(stays[0]);
            undos.Add(many, undone(stays[1]));
        } else {
            const double few = undone(stays[1]);
            undos.Add(undone(stays[0]), few);
        }
    }
    Print(QStringLiteral("room plan's undo of a lengthened stay"), undos, many, few,
          QStringLiteral("no goal"));
    DMCommon = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int positions = smoke ? 10
        : argc > 1              ? std::clamp(atoi(argv[1]) / 10 * 10, 10, 100000)
                                : 5000;
    const int rounds = smoke ? 1 : argc > 2 ? std::clamp(atoi(argv[2]), 1, 200) : 20;
    try {
        RunOnBothDatabases(out, [&](const QString &label) { RunOn(label, positions, rounds); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
