#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "common/interleaving.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>

GASTRION_DB_TEST

namespace {

// One category with one room: the last free room.
const QStringList kRaceSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "update KND set KND_TYP = 0, KND_NAME1 = 'Muster', KND_NAME2 = 'Max' where KND_NR = 1",
};

// The race's hotel with a single room 201 beside the double room.
const QStringList kRaceSetupWithSingle =
    kRaceSetup
    + QStringList {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')"),
                   QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (201, 2, 'EZ')")};

// The race's hotel with double rooms from 101 up to lastRoom.
QStringList SetupWithRooms(int lastRoom)
{
    QStringList setup = kRaceSetup;
    for (int room = 102; room <= lastRoom; ++room)
        setup << QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (%1, %1, "
                                "'DZ')")
                     .arg(room);
    return setup;
}

// Another workstation's connection inside its own transaction, to hold rooms with.
QSqlDatabase OtherSave(TTestDataModule &m)
{
    const QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("holder"));
    SqlRun(other, QStringLiteral("BEGIN"));
    return other;
}

void AddNewRes(TBuchung &b, int von, int bis)
{
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = QStringLiteral("DZ");
    r->von = Day(von);
    r->bis = Day(bis);
    r->Details.First()->von = r->von;
    b.ReservList.push_back(std::move(r));
}

} // namespace

class TestBuchungRace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void cleanup() { BeforeSqlStatement = nullptr; }

    // Two bookings take the last free room, the second save started at each statement of the
    // first: one gets the room, the other is refused; never both.
    void twoSavesNeverTakeTheLastRoomTwice()
    {
        TTestDataModule m(QString(), kRaceSetup);
        MandantVorgaben->UEBERBUCHEN = false;
        TInterleaving run(m.Conn());
        int points = 0;
        for (int n = 1;; ++n) {
            SqlRun(m.Conn(), QStringLiteral("delete from RESDET"));
            SqlRun(m.Conn(), QStringLiteral("delete from RES"));
            SqlRun(m.Conn(), QStringLiteral("delete from BUCH"));
            TBuchung a, b;
            a.KndNr = b.KndNr = 1;
            AddNewRes(a, 1, 4);
            AddNewRes(b, 2, 5);
            if (!run.Run(
                    n, [&] { return a.SaveBuchung(); }, [&] { return b.SaveBuchung(); }))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n);
            QVERIFY2(run.SavedA != run.SavedB, at.constData());
            QVERIFY2(RaceScalar(m.Conn(),
                                QStringLiteral("select count(*) from RES where RES_OBJ = "
                                               "101"))
                         == 1,
                     at.constData());
            QVERIFY2(RaceScalar(m.Conn(), QStringLiteral("select count(*) from BUCH")) == 1,
                     at.constData());
            // The other save found the room taken: no failure of the database.
            const QStringList lost = run.LosersMessages();
            QVERIFY2(lost.size() == 1 && lost[0].contains(u"keine Zimmer mehr verfügbar"),
                     qPrintable(QStringLiteral("%1: %2").arg(n).arg(lost.join(u'|'))));
            QVERIFY2(run.WinnersMessages().isEmpty(), at.constData());
        }
        QVERIFY(points > 5);
    }

    // Two workstations book stays that touch (one leaves the day the other arrives) into the
    // one free room, the second save started at each statement of the first: both store, in
    // that room. A booking of several rooms that waits for the room gives its other rooms
    // back meanwhile and takes them again.
    void touchingStaysBothTakeTheLastRoom_data()
    {
        QTest::addColumn<bool>("secondRoom"); // the second booking also takes a single room
        QTest::newRow("one room each") << false;
        QTest::newRow("second booking of two rooms") << true;
    }
    void touchingStaysBothTakeTheLastRoom()
    {
        QFETCH(bool, secondRoom);
        TTestDataModule m(QString(), kRaceSetupWithSingle);
        MandantVorgaben->UEBERBUCHEN = false;
        TInterleaving run(m.Conn());
        int points = 0;
        for (int n = 1;; ++n) {
            SqlRun(m.Conn(), QStringLiteral("delete from RESDET"));
            SqlRun(m.Conn(), QStringLiteral("delete from RES"));
            SqlRun(m.Conn(), QStringLiteral("delete from BUCH"));
            TBuchung a, b;
            a.KndNr = b.KndNr = 1;
            AddNewRes(a, 20, 22);
            AddNewRes(b, 22, 24);
            if (secondRoom) {
                AddNewRes(b, 22, 24);
                b.ReservList.back()->ObjTyp = QStringLiteral("EZ");
            }
            if (!run.Run(
                    n, [&] { return a.SaveBuchung(); }, [&] { return b.SaveBuchung(); }))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n);
            QVERIFY2(run.SavedA && run.SavedB,
                     qPrintable(QStringLiteral("%1: %2 | %3")
                                    .arg(n)
                                    .arg(run.MessagesA.join(u'|'), run.MessagesB.join(u'|'))));
            QVERIFY2(RaceScalar(m.Conn(),
                                QStringLiteral("select count(*) from RES where RES_OBJ = 101"))
                         == 2,
                     at.constData());
            QVERIFY2(RaceScalar(m.Conn(),
                                QStringLiteral("select count(*) from RES where RES_OBJ = 201"))
                         == (secondRoom ? 1 : 0),
                     at.constData());
            QVERIFY2(run.MessagesA.isEmpty() && run.MessagesB.isEmpty(), at.constData());
        }
        QVERIFY(points > 5);
    }

    // The booking of two rooms that waits for a room gives its other rooms back; beginning its
    // transaction anew would take along what the save had written before its room locks. Such
    // a save gives them back to a savepoint: it stores, with that write.
    void givingRoomsBackNeverDropsAWrite()
    {
        if (!TestOnPostgres())
            QSKIP("room locks are PostgreSQL's");
        TTestDataModule m(QString(), kRaceSetupWithSingle);
        MandantVorgaben->UEBERBUCHEN = false;
        TInterleaving run(m.Conn());
        // Save B writes a row at the first statement of its transaction, before its rooms.
        thread_local bool writing = false;
        bool begun = false;
        bool written = false;
        int rollbacksToSavepoint = 0;
        run.BeforeStatementB = [&](const QString &sql) {
            if (writing)
                return;
            if (sql.contains(QStringLiteral("rollback to savepoint"), Qt::CaseInsensitive))
                ++rollbacksToSavepoint;
            if (StartsWith(sql, "BEGIN")) {
                begun = true;
                return;
            }
            if (!begun || written || !DDBasic->InTransaction())
                return;
            writing = true;
            SqlRun(DDBasic->Connection(),
                   QStringLiteral("insert into LEISTTYP (LT_BEZ) values ('vor den Zimmern')"));
            writing = false;
            written = true;
        };
        int points = 0;
        for (int n = 1;; ++n) {
            SqlRun(m.Conn(), QStringLiteral("delete from RESDET"));
            SqlRun(m.Conn(), QStringLiteral("delete from RES"));
            SqlRun(m.Conn(), QStringLiteral("delete from BUCH"));
            SqlRun(m.Conn(), QStringLiteral("delete from LEISTTYP"));
            begun = written = false;
            TBuchung a, b;
            a.KndNr = b.KndNr = 1;
            AddNewRes(a, 20, 22);
            AddNewRes(b, 22, 24);
            AddNewRes(b, 22, 24);
            b.ReservList.back()->ObjTyp = QStringLiteral("EZ");
            if (!run.Run(
                    n, [&] { return a.SaveBuchung(); }, [&] { return b.SaveBuchung(); }))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n);
            QVERIFY2(run.SavedA, at.constData());
            QVERIFY2(written, at.constData());
            const int rows = RaceScalar(m.Conn(), QStringLiteral("select count(*) from LEISTTYP"));
            QVERIFY2(run.SavedB && rows == 1,
                     qPrintable(QStringLiteral("%1: saved %2, written rows %3 | %4")
                                    .arg(n)
                                    .arg(run.SavedB)
                                    .arg(rows)
                                    .arg(run.MessagesB.join(u'|'))));
            QVERIFY2(RaceScalar(m.Conn(), QStringLiteral("select count(*) from RES")) == 3,
                     at.constData());
        }
        QVERIFY(points > 5);
        // The save did give its rooms back at some point.
        QVERIFY(rollbacksToSavepoint > 0);
    }

    // A booking of two rooms waits for a room another workstation holds, saved right after a
    // write of its connection (whose counts the server keeps for a while) or without one:
    // both store, with every room.
    void aWaitingSaveOfTwoRoomsStores_data()
    {
        QTest::addColumn<bool>("writeBefore");
        QTest::newRow("right after a write") << true;
        QTest::newRow("without a write") << false;
    }
    void aWaitingSaveOfTwoRoomsStores()
    {
        QFETCH(bool, writeBefore);
        TTestDataModule m(QString(), kRaceSetupWithSingle);
        MandantVorgaben->UEBERBUCHEN = false;
        const bool pg = TestOnPostgres();
        TBuchung b;
        b.KndNr = 1;
        AddNewRes(b, 1, 3);
        AddNewRes(b, 1, 3);
        b.ReservList.back()->ObjTyp = QStringLiteral("EZ");
        QSemaphore ready, go, begun;
        QThread *worker = nullptr;
        BeforeSqlStatement = [&](const QString &sql) {
            if (QThread::currentThread() == worker && StartsWith(sql, "BEGIN"))
                begun.release();
        };
        TWorkerMessages messages;
        std::atomic<bool> done {false};
        bool saved = false;
        auto context = TBuchungContext::ForWorker();
        std::unique_ptr<QThread> t(QThread::create([&] {
            TUseWorkContext use(context);
            if (writeBefore)
                SqlRun(DDBasic->Connection(),
                       QStringLiteral("insert into LEISTTYP (LT_BEZ) values ('davor')"));
            ready.release();
            go.acquire();
            saved = b.SaveBuchung();
            done = true;
        }));
        worker = t.get();
        t->start();
        QVERIFY(ready.tryAcquire(1, 60000));
        // The other workstation holds room 101 (the embedded database: its write lock).
        QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("holder"));
        if (pg) {
            SqlRun(other, QStringLiteral("BEGIN"));
            SqlRun(other,
                   QStringLiteral("select OBJ_NR from OBJEKT where OBJ_NR = 101 for update"));
        } else {
            SqlRun(other, QStringLiteral("BEGIN IMMEDIATE"));
        }
        begun.tryAcquire(begun.available());
        go.release();
        // Until the save waits for the other workstation.
        for (;;) {
            if (done)
                break;
            if (pg ? RaceScalar(m.Conn(),
                                QStringLiteral("select count(*) from pg_stat_activity where "
                                               "wait_event_type = 'Lock' and datname = "
                                               "current_database()"))
                        > 0
                   : begun.tryAcquire(1, 10))
                break;
            if (pg)
                QThread::msleep(10);
        }
        SqlRun(other, QStringLiteral("ROLLBACK"));
        QVERIFY(t->wait(60000));
        BeforeSqlStatement = nullptr;
        const QStringList texts = messages.Of(t.get());
        QVERIFY2(saved, qPrintable(texts.join(u'|')));
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join(u'|')));
        QCOMPARE(RaceScalar(m.Conn(),
                            QStringLiteral("select count(*) from RES where RES_OBJ in "
                                           "(101, 201)")),
                 2);
        QCOMPARE(RaceScalar(m.Conn(), QStringLiteral("select count(*) from LEISTTYP")),
                 writeBefore ? 1 : 0);
    }

    // Two bookings of one category with two free rooms, the second save started at each
    // statement of the first: both store, in different rooms. On PostgreSQL the second never
    // waits for the first: a save locks only the rooms it takes and draws its numbers without
    // holding the counters, and a room the first holds is left for the next free one.
    void twoSavesOfOneCategoryRunSideBySide()
    {
        TTestDataModule m(QString(),
                          kRaceSetup
                              + QStringList {QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, "
                                                            "OBJ_TYP) values (102, 2, 'DZ')")});
        MandantVorgaben->UEBERBUCHEN = false;
        TInterleaving run(m.Conn());
        const bool pg = TestOnPostgres();
        const qint64 lostBefore = TBuchungSpeicher::RoomLocksLost();
        int points = 0;
        for (int n = 1;; ++n) {
            SqlRun(m.Conn(), QStringLiteral("delete from RESDET"));
            SqlRun(m.Conn(), QStringLiteral("delete from RES"));
            SqlRun(m.Conn(), QStringLiteral("delete from BUCH"));
            TBuchung a, b;
            a.KndNr = b.KndNr = 1;
            AddNewRes(a, 1, 4);
            AddNewRes(b, 2, 5);
            if (!run.Run(
                    n, [&] { return a.SaveBuchung(); }, [&] { return b.SaveBuchung(); }))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n);
            QVERIFY2(run.SavedA && run.SavedB,
                     qPrintable(QStringLiteral("%1: %2 | %3")
                                    .arg(n)
                                    .arg(run.MessagesA.join(u'|'), run.MessagesB.join(u'|'))));
            QVERIFY2(RaceScalar(m.Conn(), QStringLiteral("select count(distinct RES_OBJ) from RES"))
                         == 2,
                     at.constData());
            QVERIFY2(run.MessagesA.isEmpty() && run.MessagesB.isEmpty(), at.constData());
            if (pg)
                QVERIFY2(!run.BWaited, at.constData());
        }
        QVERIFY(points > 5);
        // Paused holding the lowest room, the first save made the second take the other.
        if (pg)
            QVERIFY(TBuchungSpeicher::RoomLocksLost() > lostBefore);
    }

    // Another save holds the lowest free rooms (a group being stored): a save whose room was
    // among them takes the next room no save holds at once, not after trying each held room in
    // turn; a wished room it could not have is named in a message.
    void aSaveSkipsEveryRoomAnotherSaveHolds_data()
    {
        QTest::addColumn<int>("wish");
        QTest::addColumn<bool>("told");
        QTest::newRow("searched room") << 0 << false;
        QTest::newRow("wished room") << 103 << true;
    }
    void aSaveSkipsEveryRoomAnotherSaveHolds()
    {
        if (!TestOnPostgres())
            QSKIP("The embedded database has one writer: no room is held by another save.");
        QFETCH(int, wish);
        QFETCH(bool, told);
        TTestDataModule m(QString(), SetupWithRooms(106));
        MandantVorgaben->UEBERBUCHEN = false;
        const QSqlDatabase other = OtherSave(m);
        SqlRun(other, QStringLiteral("select OBJ_NR from OBJEKT where OBJ_NR between 101 and 105 "
                                     "for update"));
        TBuchung b;
        b.KndNr = 1;
        AddNewRes(b, 1, 4);
        b.ReservList[0]->WunschObj = wish;
        const qint64 lostBefore = TBuchungSpeicher::RoomLocksLost();
        const bool saved = b.SaveBuchung();
        SqlRun(other, QStringLiteral("ROLLBACK"));
        QVERIFY(saved);
        QCOMPARE(b.ReservList[0]->ObjNr, 106);
        QCOMPARE(RaceScalar(m.Conn(), QStringLiteral("select RES_OBJ from RES")), 106);
        QCOMPARE(TBuchungSpeicher::RoomLocksLost() - lostBefore, 1);
        const QStringList texts = m.Env.Msgs().Texts();
        if (told) {
            QCOMPARE(texts.size(), 1);
            QVERIFY2(texts[0].contains(u"Wunschzimmer 103") && texts[0].contains(u"Zimmer 106."),
                     qPrintable(texts[0]));
        } else {
            QVERIFY2(texts.isEmpty(), qPrintable(texts.join(u'|')));
        }
    }

    // Another save holds rooms the check gave this save: it takes the next free rooms the
    // check found, as the search would give them, without searching a second time inside its
    // transaction; a wished room it could not have is named in a message.
    void aSaveTakesTheNextFreeRoomWithoutSearchingAgain_data()
    {
        QTest::addColumn<QList<int>>("held"); // by the other save
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("wish");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("lost");
        QTest::newRow("lowest room held") << QList<int> {101} << 1 << 0 << QList<int> {102} << 1;
        QTest::newRow("two lowest held") << QList<int> {101, 102} << 1 << 0 << QList<int> {103}
                                         << 1;
        QTest::newRow("one of two rooms held")
            << QList<int> {102} << 2 << 0 << QList<int> {101, 103} << 1;
        QTest::newRow("both rooms held")
            << QList<int> {101, 102} << 2 << 0 << QList<int> {103, 104} << 2;
        QTest::newRow("wished room held")
            << QList<int> {104} << 1 << 104 << QList<int> {101} << 1;
    }
    void aSaveTakesTheNextFreeRoomWithoutSearchingAgain()
    {
        if (!TestOnPostgres())
            QSKIP("The embedded database has one writer: no room is held by another save.");
        QFETCH(QList<int>, held);
        QFETCH(int, rooms);
        QFETCH(int, wish);
        QFETCH(QList<int>, expected);
        QFETCH(int, lost);
        TTestDataModule m(QString(), SetupWithRooms(108));
        MandantVorgaben->UEBERBUCHEN = false;
        const QSqlDatabase other = OtherSave(m);
        for (int room : held)
            SqlRun(other,
                   QStringLiteral("select OBJ_NR from OBJEKT where OBJ_NR = %1 for update").arg(room));
        TBuchung b;
        b.KndNr = 1;
        for (int i = 0; i < rooms; ++i)
            AddNewRes(b, 1, 4);
        b.ReservList[0]->WunschObj = wish;
        // The free-room searches run inside the save's transaction.
        bool inSave = false;
        QStringList searches;
        BeforeSqlStatement = [&](const QString &sql) {
            if (StartsWith(sql, "BEGIN"))
                inSave = true;
            else if (StartsWith(sql, "COMMIT") || StartsWith(sql, "ROLLBACK"))
                inSave = false;
            else if (inSave && sql.contains(u"not exists"))
                searches << sql;
        };
        const qint64 lostBefore = TBuchungSpeicher::RoomLocksLost();
        const bool saved = b.SaveBuchung();
        BeforeSqlStatement = nullptr;
        SqlRun(other, QStringLiteral("ROLLBACK"));
        QVERIFY(saved);
        QList<int> got;
        for (const auto &r : b.ReservList)
            got << r->ObjNr;
        std::sort(got.begin(), got.end());
        QCOMPARE(got, expected);
        QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("select RES_OBJ from RES order by RES_OBJ"));
        QList<int> stored;
        while (q.next())
            stored << q.value(0).toInt();
        QCOMPARE(stored, expected);
        QCOMPARE(TBuchungSpeicher::RoomLocksLost() - lostBefore, qint64(lost));
        QVERIFY2(searches.isEmpty(), qPrintable(searches.join(u'|')));
        const QStringList texts = m.Env.Msgs().Texts();
        if (wish != 0) {
            QCOMPARE(texts.size(), 1);
            QVERIFY2(texts[0].contains(QStringLiteral("Wunschzimmer %1").arg(wish))
                         && texts[0].contains(QStringLiteral("Zimmer %1.").arg(expected[0])),
                     qPrintable(texts[0]));
        } else {
            QVERIFY2(texts.isEmpty(), qPrintable(texts.join(u'|')));
        }
    }

    // A reception saves bookings of every size: the statements that list a booking's rooms
    // stay prepared on its connection, a few of each kind rather than one for every number
    // of rooms.
    void theRoomStatementsKeptStayFewWhateverTheBookingsSize()
    {
        if (!TestOnPostgres())
            QSKIP("Only the server shows the statements a connection keeps prepared.");
        TTestDataModule m(QString(), SetupWithRooms(112));
        MandantVorgaben->UEBERBUCHEN = false;
        for (int rooms = 1; rooms <= 11; ++rooms) {
            TBuchung b;
            b.KndNr = 1;
            for (int i = 0; i < rooms; ++i)
                AddNewRes(b, 10 * rooms, 10 * rooms + 2);
            QVERIFY(b.SaveBuchung());
        }
        // Lists of 1, 2, 4, 8 and 16 places.
        for (const char *kind : {"%for update skip locked", "%RES_OBJ in (%"})
            QVERIFY2(RaceScalar(m.Conn(),
                                QStringLiteral("select count(*) from pg_prepared_statements "
                                               "where statement like '%1'")
                                    .arg(QLatin1StringView(kind)))
                         <= 5,
                     kind);
    }

    // Two workstations save their changes of one booking, the second save started at each
    // statement of the first: the second is refused, whatever it overlaps.
    void twoSavesOfOneBookingNeverBothStore()
    {
        TTestDataModule m(QString(), kRaceSetup);
        TInterleaving run(m.Conn());
        TBuchung stored;
        stored.KndNr = 1;
        AddNewRes(stored, 1, 4);
        QVERIFY(stored.SaveBuchung());
        int points = 0;
        for (int n = 1;; ++n) {
            TBuchung a, b;
            QVERIFY(a.LoadBuchung(stored.Nr));
            QVERIFY(b.LoadBuchung(stored.Nr));
            a.BText = QStringLiteral("A%1").arg(n);
            b.BText = QStringLiteral("B%1").arg(n);
            if (!run.Run(
                    n, [&] { return a.SaveBuchung(); }, [&] { return b.SaveBuchung(); }))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n);
            QVERIFY2(run.SavedA != run.SavedB, at.constData());
            QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("select BUCH_TEXT from BUCH"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), (run.SavedA ? a : b).BText);
            QVERIFY2(RaceScalar(m.Conn(), QStringLiteral("select count(*) from RES")) == 1,
                     at.constData());
            const QStringList lost = run.LosersMessages();
            QVERIFY2(lost.size() == 1 && lost[0].contains(u"an einem anderen Arbeitsplatz"),
                     qPrintable(QStringLiteral("%1: %2").arg(n).arg(lost.join(u'|'))));
        }
        QVERIFY(points > 5);
    }
};

QTEST_GUILESS_MAIN(TestBuchungRace)
#include "tst_buchungrace.moc"
