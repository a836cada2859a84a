/*
 * Tests the actions of the room plan on stored bookings and the undo list that takes them back. A
 * test stores a booking, reads its bar as the plan saw it (TBarSeen), may change the database as
 * another workstation would, and then runs the action with the answers to its questions queued
 * beforehand. Results are read back from the database, not from the objects the action used. Two
 * kinds of hooks and TInterleaving place foreign writes at chosen statements, so that overlapping
 * saves are tested at fixed points rather than by chance.
 */
#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/bookingfixture.h"
#include "common/interleaving.h"
#include "common/leistungheute.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/db/query.h"
#include "foundation/lookups/dmcommon.h"
#include "roomplan/bpconf.h"
#include "roomplan/bpdata.h"
#include "roomplan/planaktion.h"
#include "roomplan/planundo.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// A stored booking of customer 1: room 101 (DZ) from the 10th to the 13th, two adults.
int StoreBooking(int room = 101, int von = 10, int bis = 13, TReservTyp typ = rtFest)
{
    // Saves through TBuchung, so the row gets its number and version as a real booking does.
    // Returns that number, or 0 if the save was refused, which callers check with nr > 0 where it
    // matters.
    TBuchung b;
    b.KndNr = 1;
    auto r = std::make_unique<TReserv>();
    r->Typ = typ;
    // The category has to fit the room: 201 is the single room, the other rooms used here are DZ.
    r->ObjTyp = room == 201 ? QStringLiteral("EZ") : QStringLiteral("DZ");
    r->ObjNr = room;
    r->WunschObj = room;
    r->von = Day(von);
    r->bis = Day(bis);
    // The detail has a start day of its own, which has to follow the reservation's.
    r->Details.First()->von = Day(von);
    r->Details.First()->AnzErw = 2;
    r->Details.First()->Preis = 80;
    b.ReservList.push_back(std::move(r));
    if (!b.SaveBuchung())
        return 0;
    return b.Nr;
}

// The bar of the booking's first reservation as the plan reads it.
TBarSeen Bar(const QSqlDatabase &db, int buchNr)
{
    TBPData bpd(db);
    // The range covers March and the first of April, so the bar is found for any stay the tests
    // store.
    bpd.ReadRes({Day(1), Day(32)}, true, false);
    TBuchung b;
    b.LoadBuchung(buchNr);
    // The plan looks bars up by reservation number, so the booking is loaded to learn the number
    // of its first reservation.
    const TBelegItem *item = bpd.GetBelegItemByResNr(b.ReservList.front()->Nr);
    // An empty TBarSeen when the plan has no such bar; tests that need one check ResNr > 0.
    return item ? TBarSeen::Of(*item) : TBarSeen();
}

// "room von-bis" of every reservation of the booking, in order of arrival.
QString Stored(int buchNr)
{
    TBuchung b;
    // Tells a deleted booking, "gone", from one that still exists but has no reservation to show,
    // which gives an empty text.
    if (!b.LoadBuchung(buchNr))
        return QStringLiteral("gone");
    QStringList parts;
    // Days are written as days of March 2027, counted from 1: a stay from 10 to 13 March in room
    // 101 becomes "101 10-13".
    for (const auto &r : b.ReservList)
        parts << QStringLiteral("%1 %2-%3")
                     .arg(r->ObjNr)
                     .arg(QDate(2027, 3, 1).daysTo(r->von.date()) + 1)
                     .arg(QDate(2027, 3, 1).daysTo(r->bis.date()) + 1);
    // Sorts by the text after the room number. Padding it to five characters puts " 9-12" before
    // "10-12", which plain text order would not. For a stay split by a room move the first part
    // thus comes first.
    std::sort(parts.begin(), parts.end(), [](const QString &a, const QString &b) {
        return a.section(u' ', 1).rightJustified(5) < b.section(u' ', 1).rightJustified(5);
    });
    return parts.join(u',');
}

// Another workstation changes the booking.
void ChangeElsewhere(int buchNr, const std::function<void(TBuchung &)> &change)
{
    // Works on a copy of its own, loaded afresh, so the test's objects know nothing of the change
    // and have to find it in the database.
    TBuchung other;
    QVERIFY(other.LoadBuchung(buchNr));
    change(other);
    QVERIFY(other.SaveBuchung());
}

// Another workstation deletes the booking on its plan.
void DeleteElsewhere(TTestDataModule &m, int buchNr)
{
    // Queued before the call because Loeschen asks before it deletes.
    m.Env.Msgs().QueueAnswer(mrYes);
    TBuchung other;
    // No undo list is passed, so the deletion leaves no entry in the list under test.
    TPlanAktion a(other, nullptr);
    QCOMPARE(int(a.Loeschen(Bar(m.Conn(), buchNr))), int(TPlanResult::Done));
    // Makes sure the booking is really deleted; otherwise the tests built on this would check
    // nothing.
    QCOMPARE(Stored(buchNr), QStringLiteral("gone"));
}

// Another workstation posts "Telefon (andere Kasse)" 25,00 on the booking's account.
bool PostTelefon(int nr)
{
    // Loads and saves only the accounts, not the booking. The result says whether the posting was
    // stored, which the interleaved tests need to know as the posting can be refused.
    TLeistKonten konten;
    if (!konten.LoadKonten(nr))
        return false;
    auto p = std::make_unique<TLeistKontoPos>();
    p->IsNew = true;
    p->LSTArt = LKA_LEISTUNG;
    // A single-day position on the 11th, inside the stay that the tests store.
    p->von = p->bis = Day(11);
    p->Menge = 1;
    p->Summe = 25;
    p->STKZ = 1;
    p->Text = QStringLiteral("Telefon (andere Kasse)");
    // The account takes over ownership of the position, so p is empty after this line.
    konten.GetKonto(nr, -1, -1, 0, nullptr)->AddPos(std::move(p));
    return konten.SaveKonten();
}

// Another workstation adds 10,00 to the booking's first open position.
bool ChangeFirstPosition(int nr)
{
    TLeistKonten konten;
    if (!konten.LoadKonten(nr))
        return false;
    // Points into konten, which owns the positions, so it is valid only as long as konten lives.
    TLeistKontoPos *first = nullptr;
    // Positions are spread over several accounts; the first one is the one with the lowest Pos
    // over them all.
    for (const auto &k : konten.KontoList)
        for (const auto &p : k->PosList)
            if (!first || p->Pos < first->Pos)
                first = p.get();
    if (!first)
        return false;
    first->Summe += 10;
    // The changed sum alone is not enough; the flag marks the position for the save.
    first->Changed = true;
    return konten.SaveKonten();
}

} // namespace

// The global hooks, switches and data module pointer are set up and reset around each test, and
// the database is made inside each test function, so no test sees the rows of another.
class TestPlanAktion : public QObject
{
    Q_OBJECT
    QStringList m_tel;
    // Stands in for the program's shared data module while a test runs; groupCheckIn reads the
    // room status back from it.
    TDMCommon m_common;

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        // Records into m_tel what would otherwise go out to the telephone system; installed once
        // for all tests.
        SetTelVerbuch(std::make_unique<TRecordingTel>(&m_tel));
    }
    // Taken out before the test object goes, since the recorder holds a pointer to m_tel.
    void cleanupTestCase() { SetTelVerbuch(nullptr); }
    void init() { DMCommon = &m_common; }
    void cleanup()
    {
        // A test leaves its function at the first failed check, so the hooks it set are cleared
        // here as well. Their lambdas capture locals of the test by reference and must not outlive
        // it.
        DMCommon = nullptr;
        TBuchungSpeicher::BeforeStatement = nullptr;
        BeforeSqlStatement = nullptr;
        PlanSwitches = TPlanSwitches();
    }

    // Each gesture stores what the user saw changed and nothing else; a reservation changed
    // elsewhere since the plan was read is not touched; an undo entry stays only for a change
    // that was stored.
    void gestures_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("undo");
        // Done means stored, Stale that the booking is no longer as the plan showed it, Refused
        // that nothing was stored because of an answer, a rule or a failed save.
        const int done = int(TPlanResult::Done), stale = int(TPlanResult::Stale),
                  refused = int(TPlanResult::Refused);
        // clang-format off
        QTest::newRow("lengthen") << "edit 10 15" << "" << int(mrYes) << done << "101 10-15" << 1;
        // The start of the stay can be moved as well as its end: from 10-13 to 11-13.
        QTest::newRow("shorten") << "edit 11 13" << "" << int(mrYes) << done << "101 11-13" << 1;
        QTest::newRow("lengthen, not confirmed") << "edit 10 15" << "" << int(mrNo) << refused << "101 10-13" << 0;
        QTest::newRow("lengthen, cancelled") << "edit 10 15" << "" << int(mrCancel) << refused << "101 10-13" << 0;
        // The bar still shows 10-13 while the database has 10-12. The action sees the difference,
        // stores nothing, and the other workstation's 10-12 stays.
        QTest::newRow("lengthen what was shortened elsewhere") << "edit 10 15" << "bis 12" << int(mrYes) << stale << "101 10-12" << 0;
        // The expected text is empty and not "gone": the booking is still there, but its only
        // reservation is cancelled and does not come back with it.
        QTest::newRow("lengthen what was cancelled elsewhere") << "edit 10 15" << "storno" << int(mrYes) << stale << "" << 0;
        // The option date is not among the things whose change makes the bar stale, so the action
        // goes through. It has to work on the freshly loaded reservation, or it would write the
        // old option date back.
        QTest::newRow("lengthen keeps the option date set elsewhere") << "edit 10 15" << "optbis" << int(mrYes) << done << "101 10-15" << 1;
        // Here the other save falls after the action has loaded the booking, so the comparison
        // with the bar cannot notice it; the save itself refuses.
        QTest::newRow("lengthen, the save refused") << "edit 10 15" << "at save" << int(mrYes) << refused << "101 10-13" << 0;
        QTest::newRow("move to another room and time") << "move 12 15 102" << "" << int(mrYes) << done << "102 12-15" << 1;
        QTest::newRow("move, not confirmed") << "move 12 15 102" << "" << int(mrNo) << refused << "101 10-13" << 0;
        QTest::newRow("move what was moved elsewhere") << "move 12 15 102" << "room 102" << int(mrYes) << stale << "102 10-13" << 0;
        // The stay is split on the day of the move: 101 keeps the night from the 10th to the 11th,
        // and 102 takes the 11th to the 13th.
        QTest::newRow("room move from the 11th") << "moveto 11 102" << "" << int(mrYes) << done << "101 10-11,102 11-13" << 1;
        // Moving on the 10th would leave a first part from the 10th to the 10th, without a night,
        // so it is refused.
        QTest::newRow("room move on the arrival day") << "moveto 10 102" << "" << int(mrYes) << refused << "101 10-13" << 0;
        // Neither half of the split may stay behind when the save fails: the one reservation
        // stands as before.
        QTest::newRow("room move, the save refused") << "moveto 11 102" << "at save" << int(mrYes) << refused << "101 10-13" << 0;
        // clang-format on
    }
    void gestures()
    {
        QFETCH(QString, gesture);
        QFETCH(QString, elsewhere);
        QFETCH(int, answer);
        QFETCH(int, result);
        QFETCH(QString, stored);
        QFETCH(int, undo);
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = StoreBooking();
        QVERIFY(nr > 0);
        // Read before the change made elsewhere, as a plan that has been on the screen for a
        // while.
        const TBarSeen seen = Bar(m.Conn(), nr);
        QCOMPARE(seen.ResNr > 0, true);
        // Each name stands for one foreign change; an empty text matches no branch and leaves the
        // booking alone.
        if (elsewhere == u"bis 12")
            ChangeElsewhere(nr, [](TBuchung &b) {
                TReserv *r = b.ReservList.front().get();
                QVERIFY(b.ChangeRes(r, r->Typ, r->von, Day(12), r->ObjTyp, r->Optbis, r->WunschObj,
                                    r->Verpflegung, nullptr, true));
            });
        else if (elsewhere == u"room 102")
            ChangeElsewhere(nr, [](TBuchung &b) { b.ReservList.front()->ChooseObj(102); });
        else if (elsewhere == u"optbis")
            ChangeElsewhere(nr, [](TBuchung &b) {
                b.ReservList.front()->Optbis = Day(5);
                b.ReservList.front()->Verpflegung = true;
            });
        else if (elsewhere == u"storno")
            SqlRun(m.Conn(), QStringLiteral("update RES set RES_DATASTORNO = 1 where RES_NR = %1")
                                 .arg(seen.ResNr));
        else if (elsewhere == u"at save")
            // Another workstation's save between the load and this save.
            TBuchungSpeicher::BeforeStatement = [&m, nr](TBuchung &, int step) {
                // Once per save is enough: the version then differs from the one this save loaded,
                // so it must refuse.
                if (step == 0)
                    SqlRun(m.Conn(), QStringLiteral("update BUCH set BUCH_VERSION = BUCH_VERSION "
                                                    "+ 1 where BUCH_NR = %1")
                                         .arg(nr));
            };
        // Drops the messages of the preparation before the answer for the action is queued.
        m.Env.Msgs().Clear();
        m.Env.Msgs().QueueAnswer(answer);
        TBuchung working;
        TPlanUndoList undoList;
        TPlanAktion a(working, &undoList);
        // The first word names the gesture, the rest its numbers: "edit from to", "move from to
        // room" and "moveto day room".
        const QStringList g = gesture.split(u' ');
        TPlanResult r = TPlanResult::Refused;
        if (g[0] == u"edit")
            r = a.Veraendern(seen, Day(g[1].toInt()), Day(g[2].toInt()));
        else if (g[0] == u"move")
            r = a.Umbuchen(seen, Day(g[1].toInt()), Day(g[2].toInt()), QStringLiteral("DZ"),
                           g[3].toInt());
        else
            r = a.Umziehen(seen, Day(g[1].toInt()), QStringLiteral("DZ"), g[2].toInt());
        // Taken out before the database is read back, and because the lambda refers to m, which
        // ends with this function.
        TBuchungSpeicher::BeforeStatement = nullptr;
        QCOMPARE(int(r), result);
        // Compares what the database holds, so a result of Done without a stored change would fail
        // here.
        QCOMPARE(Stored(nr), stored);
        QCOMPARE(undoList.Count(), undo);
        // ChangeElsewhere set both the option date and the board flag; both have to survive the
        // lengthening.
        if (elsewhere == u"optbis") {
            TBuchung b;
            QVERIFY(b.LoadBuchung(nr));
            QCOMPARE(b.ReservList.front()->Optbis, Day(5));
            QVERIFY(b.ReservList.front()->Verpflegung);
        }
        // An entry that stays has been given the version its save left, which the undo later
        // compares with.
        if (undo == 1)
            QVERIFY(undoList.Entry(0).Version >= 0);
    }

    // An action on the bar of a booking another workstation deleted since the plan was read
    // says that it was deleted and that the plan is read anew (Stale); nothing is stored, no
    // undo entry stays. The same for the periods dragged out to add to it.
    void actionOnABookingDeletedElsewhere_data()
    {
        QTest::addColumn<QString>("action");
        // One row for each way into the booking: changing, checking in and out, deleting, and
        // adding a reservation to it.
        for (const char *action : {"edit", "check-in", "check-out", "delete", "add"})
            QTest::newRow(action) << QString::fromUtf8(action);
    }
    void actionOnABookingDeletedElsewhere()
    {
        QFETCH(QString, action);
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = StoreBooking();
        QVERIFY(nr > 0);
        // Has to be read while the booking still exists; afterwards there is no bar to read.
        const TBarSeen seen = Bar(m.Conn(), nr);
        QVERIFY(seen.ResNr > 0);
        DeleteElsewhere(m, nr);
        m.Env.Msgs().Clear();
        // Kept ready in case the action asks. The single expected text below shows that it does
        // not get as far as a question.
        m.Env.Msgs().QueueAnswer(mrYes);
        TBuchung working;
        TPlanUndoList undoList;
        TPlanAktion a(working, &undoList);
        // Starts as Done, the opposite of what is expected, so a result that was not set could not
        // pass.
        TPlanResult r = TPlanResult::Done;
        if (action == u"edit")
            r = a.Veraendern(seen, Day(10), Day(15));
        else if (action == u"check-in")
            r = a.CheckIn(seen);
        else if (action == u"check-out")
            r = a.CheckOut(seen);
        else if (action == u"delete")
            r = a.Loeschen(seen);
        else
            r = a.NeueReservierungen({{Day(14), Day(16), QStringLiteral("DZ"), 102, 2}}, nr);
        QCOMPARE(int(r), int(TPlanResult::Stale));
        // Compares the whole list: one message, and no question before it.
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Buchung Nr. %1 wurde inzwischen gelöscht. Der "
                                             "Belegungsplan wird neu geladen.")
                                  .arg(nr)});
        QCOMPARE(Stored(nr), QStringLiteral("gone"));
        QVERIFY(undoList.IsEmpty());
    }

    // Undo writes the recorded state back over the state its action left, and nowhere else. A
    // booking changed or deleted since is left as it stands, and the undo says which.
    void undo_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("messages");
        // The lengthening goes from 10-13 to 10-15. Undone, the stay is 10-13 again.
        QTest::newRow("undone") << ""
                                << "101 10-13"
                                << "";
        // The change since then took the stay to 10-16, and that is what has to stay, neither
        // 10-15 nor 10-13.
        QTest::newRow("changed since") << "changed"
                                       << "101 10-16"
                                       << "Die Buchung Nr. %1 wurde inzwischen geändert. Aktion "
                                          "kann nicht mehr verworfen werden.";
        QTest::newRow("deleted since") << "deleted"
                                       << "gone"
                                       << "Die Buchung Nr. %1 wurde inzwischen gelöscht. Aktion "
                                          "kann nicht mehr verworfen werden.";
    }
    void undo()
    {
        QFETCH(QString, since);
        QFETCH(QString, stored);
        QFETCH(QString, messages);
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = StoreBooking();
        TBuchung working;
        TPlanUndoList undoList;
        TPlanAktion a(working, &undoList);
        m.Env.Msgs().QueueAnswer(mrYes);
        // This leaves the entry that is undone below; the bar is read within the call, so it is up
        // to date.
        QCOMPARE(int(a.Veraendern(Bar(m.Conn(), nr), Day(10), Day(15))), int(TPlanResult::Done));
        if (since == u"changed")
            ChangeElsewhere(nr, [](TBuchung &b) {
                TReserv *r = b.ReservList.front().get();
                QVERIFY(b.ChangeRes(r, r->Typ, r->von, Day(16), r->ObjTyp, r->Optbis, r->WunschObj,
                                    r->Verpflegung, nullptr, true));
            });
        else if (since == u"deleted")
            DeleteElsewhere(m, nr);
        m.Env.Msgs().Clear();
        // Only the row without a change since expects success.
        QCOMPARE(undoList.Undo(0), since.isEmpty());
        QCOMPARE(Stored(nr), stored);
        // An entry that could not be undone is dropped too, so it is not offered a second time.
        QVERIFY(undoList.IsEmpty());
        const QStringList texts = m.Env.Msgs().Texts();
        // Only a text with %1 goes through arg, as QString::arg warns when there is no place to
        // fill.
        QCOMPARE(texts.join(u'|'), messages.contains(u"%1") ? messages.arg(nr) : messages);
    }

    // The undo of a booking made on the plan that was deleted since says so and that nothing is
    // left to undo; the older entries asked for with it are undone. Deleted before the undo, or
    // by a save that commits between the undo's load and its lock.
    void undoOfANewBookingDeletedSince_data()
    {
        QTest::addColumn<bool>("inTheUndo");
        QTest::newRow("before the undo") << false;
        QTest::newRow("between the undo's load and its lock") << true;
    }
    void undoOfANewBookingDeletedSince()
    {
        QFETCH(bool, inTheUndo);
        TTestDataModule m(QString(), kBookingSetup);
        // The older entry belongs to another booking, in room 102, so it can be undone whatever
        // happens to the newer one.
        const int changed = StoreBooking(102);
        TBuchung working;
        TPlanUndoList undoList;
        TPlanAktion a(working, &undoList);
        m.Env.Msgs().QueueAnswer(mrYes);
        QCOMPARE(int(a.Veraendern(Bar(m.Conn(), changed), Day(10), Day(15))),
                 int(TPlanResult::Done));
        // Recording has to begin before the booking is stored, so that its postings are taken as
        // part of the action. The booking has no number yet, hence 0.
        const TKontoMitschnitt saves(0);
        const int made = StoreBooking(101);
        // The flag true marks the entry as a new booking, whose undo deletes it instead of writing
        // an earlier state back.
        QVERIFY(undoList.Push(QStringLiteral("Neuanlage"), true, made, QString(), &saves));
        QCOMPARE(undoList.Count(), 2);
        if (inTheUndo) {
            // The embedded database's undo holds the write lock from its BEGIN: a deletion
            // waits for it.
            if (DbKindOf(m.Conn()) == TDbKind::Sqlite)
                QSKIP("one writer at a time");
            // Another desk's deletion commits before the undo locks the booking.
            BeforeSqlStatement = [&m, made](const QString &sql) {
                // Waits for the statement that raises the booking's version, which is where the
                // undo takes its lock; the statements before it pass.
                if (!sql.contains(QStringLiteral("BUCH_VERSION + 1"), Qt::CaseInsensitive))
                    return;
                // Cleared before anything else runs, since the deletes below would otherwise call
                // this hook again.
                BeforeSqlStatement = nullptr;
                // A connection of its own, so that the deletes are committed apart from the undo's
                // transaction.
                const QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
                // What hangs on the booking goes first and the booking itself last.
                for (const char *where : {"LEISTKONTO where LK_BUCHNR", "RES where RES_BUCHNR",
                                          "BUCHGAST where BG_BUCHNR", "BUCH where BUCH_NR"})
                    SqlRun(other,
                           QStringLiteral("delete from %1 = %2")
                               .arg(QLatin1StringView(where))
                               .arg(made));
            };
        } else {
            DeleteElsewhere(m, made);
        }
        m.Env.Msgs().Clear();
        // Undo(1) covers both entries, the new booking and the older lengthening. A booking that
        // is already gone counts as undone, so the result is true.
        QVERIFY(undoList.Undo(1));
        BeforeSqlStatement = nullptr;
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Buchung Nr. %1 wurde inzwischen gelöscht; es ist "
                                             "nichts mehr zu verwerfen.")
                                  .arg(made)});
        QVERIFY(undoList.IsEmpty());
        QCOMPARE(Stored(made), QStringLiteral("gone"));
        // Shows that the undo went on to the older entry: the stay is back from 10-15 to 10-13.
        QCOMPARE(Stored(changed), QStringLiteral("102 10-13"));
    }

    // Undo brings the account positions back with the booking: the nights a lengthening
    // posted go, in the same transaction. A payment or a service posted since stays where it
    // is; nights of the lengthening invoiced since are left as they are, and the undo says so.
    void undoAccounts_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<bool>("undone");
        QTest::newRow("nothing since") << "" << true;
        QTest::newRow("invoiced since") << "invoiced" << false;
        QTest::newRow("paid since") << "paid" << true;
        QTest::newRow("service posted since") << "service" << true;
        // Here the undo fails halfway, after the booking itself has been written.
        QTest::newRow("the positions' write fails") << "write fails" << false;
    }
    void undoAccounts()
    {
        QFETCH(QString, since);
        QFETCH(bool, undone);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung stored;
        stored.KndNr = 1;
        // A stay with a price of 80, whose save also posts lodging on the account; the check on
        // before.Rows makes sure of that.
        stored.AddRes(rtFest, Day(10), Day(13), QStringLiteral("DZ"), TDateTime(), 101, false, 2,
                      0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        QVERIFY(stored.SaveBuchung());
        const int nr = stored.Nr;
        // TKontoStand is a copy of the booking's account rows as stored at this moment; the test
        // compares such copies before and after.
        const TKontoStand before = TKontoStand::Read(nr);
        QVERIFY(!before.Rows.empty());
        TBuchung working;
        TPlanUndoList undoList;
        TPlanAktion a(working, &undoList);
        m.Env.Msgs().QueueAnswer(mrYes);
        QCOMPARE(int(a.Veraendern(Bar(m.Conn(), nr), Day(10), Day(15))), int(TPlanResult::Done));
        const TKontoStand lengthened = TKontoStand::Read(nr);
        // The lengthening has to change the account, or an undo that left the positions alone
        // would pass as well.
        QVERIFY(!lengthened.SameAs(before));
        // All of these write straight to the tables and leave the booking's version alone, so the
        // undo has to notice them, or ignore them, by the account itself.
        if (since == u"invoiced")
            SqlRun(m.Conn(), QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                            "LK_ABGERECHNETAUF = 7 where LK_BUCHNR = %1")
                                 .arg(nr));
        else if (since == u"paid")
            SqlRun(m.Conn(), QStringLiteral("insert into ZAHLUNG (Z_TYP, Z_BUCHNR, Z_BETRAG) "
                                            "values (4, %1, 50)")
                                 .arg(nr));
        else if (since == u"service")
            SqlRun(m.Conn(), QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, "
                                            "LK_TEXT, LK_SUMME) values (9000, %1, -1, 'Minibar', 5)")
                                 .arg(nr));
        else if (since == u"write fails")
            // Another workstation invoices a night between the booking's save and the positions.
            TBuchungSpeicher::BeforeStatement = [&m, nr](TBuchung &, int step) {
                // The step is chosen so that the booking has been written and its positions have
                // not.
                if (step == 4)
                    SqlRun(m.Conn(), QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1 "
                                                    "where LK_BUCHNR = %1")
                                         .arg(nr));
            };
        // Taken after the foreign write and before the undo: this is the state that a refused undo
        // has to leave.
        const TKontoStand left = TKontoStand::Read(nr);
        m.Env.Msgs().Clear();
        QCOMPARE(undoList.Undo(0), undone);
        TBuchungSpeicher::BeforeStatement = nullptr;
        QVERIFY(undoList.IsEmpty());
        if (undone) {
            QCOMPARE(Stored(nr), QStringLiteral("101 10-13"));
            // What came since stays.
            TKontoStand now = TKontoStand::Read(nr);
            // The Minibar was given position 9000 so that it is the last row; taken off, the rest
            // has to equal the state before the lengthening.
            if (since == u"service") {
                QCOMPARE(now.Rows.back().LK_POS, 9000);
                now.Values.removeLast();
            }
            QCOMPARE(now.Values, before.Values);
            // The payment of 50 is still there after the undo.
            QCOMPARE(now.Zahlungen.size(), since == u"paid" ? 1 : 0);
            QVERIFY(m.Env.Msgs().Texts().isEmpty());
        } else {
            // A refused undo leaves nothing half done: the stay is still 10-15 and the positions
            // are as they were, even though the booking had already been written when the
            // positions failed.
            QCOMPARE(Stored(nr), QStringLiteral("101 10-15"));
            QCOMPARE(TKontoStand::Read(nr).Values, left.Values);
            const QString invoiced = QStringLiteral("Die Position \"Zimmer 101\" der Buchung Nr. "
                                                    "%1 wurde inzwischen abgerechnet. Aktion kann "
                                                    "nicht mehr verworfen werden.")
                                         .arg(nr);
            // Looks at the last message only, as a failed write may be reported before it. On an
            // empty list value(-1) gives an empty text, which then fails the comparison.
            QCOMPARE(m.Env.Msgs().Texts().value(m.Env.Msgs().Texts().size() - 1),
                     since == u"write fails"
                         ? QStringLiteral("Aktion kann nicht mehr verworfen werden.")
                         : invoiced);
        }
    }

    // A plan action on a stay whose save gives stored positions another parent, or takes
    // them out of theirs, is undone whole: every position of the booking stands as before.
    void undoRestoresRegroupedChildren_data()
    {
        // bis is the departure stored at first, neuBis the one the action gives it. For 11 and 14,
        // one night becomes four.
        QTest::addColumn<int>("bis");
        QTest::addColumn<int>("neuBis"); // 0: moved to room 102 from the 11th
        QTest::newRow("one night, lengthened") << 11 << 14;
        QTest::newRow("three nights, lengthened") << 13 << 16;
        QTest::newRow("three nights, shortened to one") << 13 << 11;
        QTest::newRow("three nights, moved from the second") << 13 << 0;
    }
    void undoRestoresRegroupedChildren()
    {
        QFETCH(int, bis);
        QFETCH(int, neuBis);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung stored;
        stored.KndNr = 1;
        stored.AddRes(rtFest, Day(10), Day(bis), QStringLiteral("DZ"), TDateTime(), 101, false, 2,
                      0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        QVERIFY(stored.SaveBuchung());
        const int nr = stored.Nr;
        // The desk put a minibar into the stay's group, where the lodging's new posting takes
        // the group apart.
        {
            // Edits the accounts as the billing window would, in a block of its own so that these
            // objects are gone before the action loads the booking.
            TLeistKonten konten;
            QVERIFY(konten.LoadKonten(nr));
            TLeistKonto *konto = nullptr;
            TLeistKontoPos *group = nullptr;
            for (const auto &k : konten.KontoList)
                for (const auto &p : k->PosList)
                    if (p->HatUnterPos) {
                        konto = k.get();
                        group = p.get();
                    }
            // A stay may have no group; then nothing is added and the test goes on with the plain
            // positions.
            if (group) {
                TLeistKontoPos *minibar = AddLeistungHeute(*konto, QStringLiteral("Minibar"), 5);
                minibar->STKZ = group->STKZ;
                // The minibar is attached beneath the lodging's group, so the action now has a
                // child there which the lodging did not post itself.
                QVERIFY(AddUnterPosToOberPos(konto, {minibar}, group, false));
            }
            QVERIFY(konten.SaveKonten());
        }
        // Read after the minibar was stored, since the undo has to bring that state back, parents
        // included.
        const TKontoStand before = TKontoStand::Read(nr);
        TBuchung working;
        TPlanUndoList undoList;
        TPlanAktion a(working, &undoList);
        m.Env.Msgs().QueueAnswer(mrYes);
        // neuBis 0 picks the room move on the 11th, other values a new departure with the same
        // arrival.
        const TPlanResult done = neuBis == 0
            ? a.Umziehen(Bar(m.Conn(), nr), Day(11), QStringLiteral("DZ"), 102)
            : a.Veraendern(Bar(m.Conn(), nr), Day(10), Day(neuBis));
        QCOMPARE(int(done), int(TPlanResult::Done));
        const TKontoStand changed = TKontoStand::Read(nr);
        // Makes sure the action did change the account before its undo is judged.
        QVERIFY(!changed.SameAs(before));
        m.Env.Msgs().Clear();
        QVERIFY(undoList.Undo(0));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(Stored(nr), QStringLiteral("101 10-%1").arg(bis));
        // Compares the values of all rows, so a child left under the wrong parent or without one
        // shows here, even when the sums are right.
        QCOMPARE(TKontoStand::Read(nr).Values, before.Values);
    }

    // Undoing entry k discards k + 1 entries, newest first; a failure keeps the older ones.
    void undoSeveral()
    {
        TTestDataModule m(QString(), kBookingSetup);
        // Three separate bookings, so that each entry can be undone or refused independently of
        // the others.
        const int first = StoreBooking(101);
        const int second = StoreBooking(102);
        const int third = StoreBooking(201);
        TBuchung working;
        TPlanUndoList undoList;
        TPlanAktion a(working, &undoList);
        for (int nr : {first, second, third}) {
            m.Env.Msgs().QueueAnswer(mrYes);
            QCOMPARE(int(a.Veraendern(Bar(m.Conn(), nr), Day(10), Day(14))),
                     int(TPlanResult::Done));
        }
        QCOMPARE(undoList.Count(), 3);
        // Index 0 is the newest entry, here the booking in room 201, which was lengthened last.
        QCOMPARE(undoList.MenuCaption(0), QStringLiteral("Änderung (201)"));
        // Entry 1 is the second booking; the question names the number of that booking, not the
        // newest one's.
        QCOMPARE(undoList.Question(1),
                 QStringLiteral("Wollen Sie die Aktion \"Änderung\" der Buchung Nr. %1 verwerfen?")
                     .arg(second));
        // The middle one was changed elsewhere since.
        ChangeElsewhere(second, [](TBuchung &b) { b.ReservList.front()->Optbis = Day(2); });
        // Undo(2) asks for all three. The third is undone, the second is refused because of the
        // change, and the first is not tried.
        QVERIFY(!undoList.Undo(2));
        QCOMPARE(Stored(third), QStringLiteral("201 10-13"));
        QCOMPARE(Stored(second), QStringLiteral("102 10-14"));
        // The undone entry and the refused one are both gone; only the oldest is left.
        QCOMPARE(undoList.Count(), 1);
        QCOMPARE(undoList.Entry(0).Buchung->Nr, first);
        // The remaining entry still works after the failed run.
        QVERIFY(undoList.Undo(0));
        QCOMPARE(Stored(first), QStringLiteral("101 10-13"));
    }

    // Two actions on one booking are undone both, at once or one after the other: the undo of
    // the newer leaves the booking as the older action left it. A change made elsewhere between
    // the two is not written over.
    void undoTwoOfOneBooking_data()
    {
        QTest::addColumn<bool>("atOnce");
        // A change between the two actions comes after the older entry and before the newer one,
        // so it spoils the undo of the older only.
        QTest::addColumn<bool>("changedBetween");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("messages");
        const QString refused = QStringLiteral("Die Buchung Nr. %1 wurde inzwischen geändert. "
                                               "Aktion kann nicht mehr verworfen werden.");
        QTest::newRow("at once") << true << false << "101 10-13" << QString();
        QTest::newRow("one after the other") << false << false << "101 10-13" << QString();
        QTest::newRow("changed elsewhere between, at once")
            << true << true << "101 10-16" << refused;
        QTest::newRow("changed elsewhere between, one after the other")
            << false << true << "101 10-16" << refused;
    }
    void undoTwoOfOneBooking()
    {
        QFETCH(bool, atOnce);
        QFETCH(bool, changedBetween);
        QFETCH(QString, stored);
        QFETCH(QString, messages);
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = StoreBooking();
        TBuchung working;
        TPlanUndoList undoList;
        TPlanAktion a(working, &undoList);
        m.Env.Msgs().QueueAnswer(mrYes);
        QCOMPARE(int(a.Veraendern(Bar(m.Conn(), nr), Day(10), Day(15))), int(TPlanResult::Done));
        if (changedBetween)
            ChangeElsewhere(nr, [](TBuchung &b) {
                TReserv *r = b.ReservList.front().get();
                QVERIFY(b.ChangeRes(r, r->Typ, r->von, Day(16), r->ObjTyp, r->Optbis, r->WunschObj,
                                    r->Verpflegung, nullptr, true));
            });
        // Each lengthening asks its own question, so each needs an answer of its own.
        m.Env.Msgs().QueueAnswer(mrYes);
        // The bar is read anew: the stay ends on the 15th, or on the 16th after the change, and
        // the action takes it to the 17th.
        QCOMPARE(int(a.Veraendern(Bar(m.Conn(), nr), Day(10), Day(17))), int(TPlanResult::Done));
        QCOMPARE(undoList.Count(), 2);
        m.Env.Msgs().Clear();
        if (atOnce) {
            // Undo(1) takes the newer entry first and then the older. With a change between, the
            // newer succeeds and the older fails, so the whole is false.
            QCOMPARE(undoList.Undo(1), !changedBetween);
        } else {
            // The newer entry succeeds either way, since nothing was changed after it. It restores
            // the stay as the second action found it: 10-15, or 10-16 with the change.
            QVERIFY(undoList.Undo(0));
            QCOMPARE(Stored(nr),
                     changedBetween ? QStringLiteral("101 10-16") : QStringLiteral("101 10-15"));
            // Now the older entry. Undoing the newer one must not make it look changed: without a
            // foreign change it still has to succeed.
            QCOMPARE(undoList.Undo(0), !changedBetween);
        }
        QCOMPARE(Stored(nr), stored);
        QVERIFY(undoList.IsEmpty());
        const QStringList texts = m.Env.Msgs().Texts();
        // The refusal appears once, for the older entry; in the undisturbed rows there is no
        // message at all.
        QCOMPARE(texts.join(u'|'), messages.contains(u"%1") ? messages.arg(nr) : messages);
    }

    // An undo refused because its booking changed since says so, true whoever changed it: a
    // booking checked out and invoiced in another window of this workstation is not said to be
    // changed "an einem anderen Arbeitsplatz".
    void undoRefusedSaysTheBookingChanged_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("message");
        const QString changed = QStringLiteral("Die Buchung Nr. %1 wurde inzwischen geändert. "
                                               "Aktion kann nicht mehr verworfen werden.");
        QTest::newRow("saved at another workstation") << "other workstation" << changed;
        QTest::newRow("checked out and invoiced in this workstation's check-out window")
            << "check-out window" << changed;
        QTest::newRow("invoiced in this workstation's billing window")
            << "invoiced"
            << QStringLiteral("Die Position \"Zimmer 101\" der Buchung Nr. %1 wurde inzwischen "
                              "abgerechnet. Aktion kann nicht mehr verworfen werden.");
    }
    void undoRefusedSaysTheBookingChanged()
    {
        QFETCH(QString, since);
        QFETCH(QString, message);
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = StoreBooking();
        TBuchung working;
        TPlanUndoList undoList;
        TPlanAktion a(working, &undoList);
        m.Env.Msgs().QueueAnswer(mrYes);
        QCOMPARE(int(a.Veraendern(Bar(m.Conn(), nr), Day(10), Day(15))), int(TPlanResult::Done));
        if (since == u"other workstation") {
            // Its save, on a connection of its own, counts the booking's version up.
            const QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
            // Raises the version along with the text, as the undo goes by the version.
            SqlRun(other, QStringLiteral("update BUCH set BUCH_TEXT = 'Anderswo', BUCH_VERSION = "
                                         "BUCH_VERSION + 1 where BUCH_NR = %1")
                              .arg(nr));
        } else if (since == u"check-out window") {
            // The check-out window saves the booking and then invoices its positions. Both differ
            // from what the action left, and the message expected is the one about the changed
            // booking.
            ChangeElsewhere(nr, [](TBuchung &b) { b.BText = QStringLiteral("Check-Out"); });
            SqlRun(m.Conn(), QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                            "LK_ABGERECHNETAUF = 7 where LK_BUCHNR = %1")
                                 .arg(nr));
        } else {
            // Only the account changes here and the booking's version stays, so the refusal names
            // the invoiced position instead.
            SqlRun(m.Conn(), QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                            "LK_ABGERECHNETAUF = 7 where LK_BUCHNR = %1")
                                 .arg(nr));
        }
        m.Env.Msgs().Clear();
        QVERIFY(!undoList.Undo(0));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {message.arg(nr)});
        // The lengthened stay remains, as a refused undo writes nothing.
        QCOMPARE(Stored(nr), QStringLiteral("101 10-15"));
    }

    // An invoice the action's own window made (the booking dialog's deposit invoice) is not
    // undone here, and the undo says so, naming the deposit, posted without a text, by its
    // service.
    void undoRefusesTheActionsOwnInvoice()
    {
        TTestDataModule m(QString(),
                          kBookingSetup
                              + QStringList {"insert into LEISTUNG (LST_NR, LST_BEZ) "
                                             "values (12, 'Anzahlung')"});
        const int nr = StoreBooking();
        TPlanUndoList undoList;
        // Pushed by hand, without a plan action, as the booking dialog does before its own saves;
        // Settle below completes the entry.
        QVERIFY(undoList.Push(QStringLiteral("Änderung"), false, nr, QStringLiteral("101")));
        // Records the account saves of this booking from here on, so it has to exist before the
        // first SaveKonten.
        const TKontoMitschnitt saves(nr);
        TLeistKonten konten;
        QVERIFY(konten.LoadKonten(nr));
        TLeistKontoPos *deposit
            = AddLeistungHeute(*konten.GetKonto(nr, -1, -1, 0, nullptr), QString(), 50);
        // The position has no text of its own, so the message has to take "Anzahlung" from service
        // 12.
        deposit->LSTNr = 12;
        // Saved twice, first as an open position and then as an invoiced one, so the recording
        // holds both the posting and its invoice.
        QVERIFY(konten.SaveKonten());
        deposit->SetAbgerechnet(true, 7, TDateTime::Today());
        deposit->OnlyInvoiced = true;
        QVERIFY(konten.SaveKonten());
        // Gives the entry what its action left: the version of the booking and the recorded
        // account saves. That is how the undo knows the invoice as the action's own and not as one
        // made since.
        undoList.Settle(undoList.Entry(0).Buchung->StoredVersion, saves);
        m.Env.Msgs().Clear();
        QVERIFY(!undoList.Undo(0));
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Aktion hat die Position \"Anzahlung\" der "
                                             "Buchung Nr. %1 abgerechnet; eine Rechnung der Aktion "
                                             "kann hier nicht verworfen werden. Aktion kann nicht "
                                             "mehr verworfen werden.")
                                  .arg(nr)});
    }

    // Another desk posts "Telefon (andere Kasse)" 25,00 to a booking while the newer of its two
    // plan actions is undone, started at each statement of the undo: the posting is never taken
    // for either action's, and the older entry's undo takes back its own nights and leaves the
    // posting in place.
    void undoKeepsAnotherDesksPosting()
    {
        TTestDataModule m(QString(), kBookingSetup);
        // Runs two jobs against each other and starts the second just before statement n of the
        // first.
        TInterleaving run(m.Conn());
        int points = 0;
        // Has no upper limit: n grows until Run returns false, which ends the loop. Each value is
        // one more point at which the other desk can come in between.
        for (int n = 1;; ++n) {
            // The database is shared by all rounds, so the rows of the round before are cleared;
            // rooms and customers stay.
            for (const char *table : {"LEISTKONTO", "RESDET", "RES", "BUCHGAST", "BUCH"})
                SqlRun(m.Conn(), QStringLiteral("delete from %1").arg(QLatin1StringView(table)));
            const int nr = StoreBooking();
            TBuchung working;
            TPlanUndoList undoList;
            TPlanAktion a(working, &undoList);
            m.Env.Msgs().QueueAnswer(mrYes);
            QCOMPARE(int(a.Veraendern(Bar(m.Conn(), nr), Day(10), Day(15))),
                     int(TPlanResult::Done));
            m.Env.Msgs().QueueAnswer(mrYes);
            QCOMPARE(int(a.Veraendern(Bar(m.Conn(), nr), Day(10), Day(17))),
                     int(TPlanResult::Done));
            // Takes the booking number by value, since the posting runs apart from this thread.
            const auto post = [nr] { return PostTelefon(nr); };
            if (!run.Run(
                    n, [&undoList] { return undoList.Undo(0); }, post))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n);
            // The posting has to be stored in the end, wherever it came in.
            QVERIFY2(run.SavedB, at.constData());
            // The newer entry is used up and the older one is left.
            QCOMPARE(undoList.Count(), 1);
            m.Env.Msgs().Clear();
            QVERIFY2(undoList.Undo(0), at.constData());
            // The older undo goes back to the first state, 10-13, in spite of the posting that
            // came between the two undos.
            QCOMPARE(Stored(nr), QStringLiteral("101 10-13"));
            // Exactly one such row with the full sum: not taken back by an undo, not doubled, not
            // altered.
            QVERIFY2(RaceScalar(m.Conn(),
                                QStringLiteral("select count(*) from LEISTKONTO where "
                                               "LK_TEXT = 'Telefon (andere Kasse)' and "
                                               "LK_SUMME = 25"))
                         == 1,
                     at.constData());
        }
        // Guards against a loop that ended at once and so checked nothing.
        QVERIFY(points > 3);
    }

    // Another desk posts "Telefon (andere Kasse)" 25,00 to a booking while a plan action
    // lengthens it, started at each statement of the action, from its first read on: before
    // the action's save, while it waits for the save's lock, or after it. The action's undo then
    // takes back the nights the action posted and leaves the posting where it is: what the
    // action changed in the accounts is recorded inside its own save.
    void actionUndoKeepsAnotherDesksPosting()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TInterleaving run(m.Conn());
        // The action's question, answered on its thread.
        const auto yes = TBuchungContext::ForWorker({{TPlanAktion::FrageVeraenderung, int(mrYes)}});
        // Writes the booking's positions, without the other desk's, as comparable texts; position
        // numbers are included, so an undo has to restore the same rows and not just equal sums.
        const auto rows = [&m](int nr) {
            QSqlQuery q = SqlRun(m.Conn(),
                                 QStringLiteral("select LK_POS, LK_MENGE, LK_SUMME, LK_BIS, "
                                                "LK_ABGERECHNET from LEISTKONTO where LK_BUCHNR = "
                                                "%1 and LK_TEXT <> 'Telefon (andere Kasse)' order "
                                                "by LK_POS")
                                     .arg(nr));
            QStringList r;
            while (q.next())
                r << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString(), q.value(4).toString());
            return r;
        };
        int points = 0;
        for (int n = 1;; ++n) {
            for (const char *table : {"LEISTKONTO", "RESDET", "RES", "BUCHGAST", "BUCH"})
                SqlRun(m.Conn(), QStringLiteral("delete from %1").arg(QLatin1StringView(table)));
            TBuchung stored;
            stored.KndNr = 1;
            // Made with AddRes and a price, so that lodging is posted and the lengthening has
            // nights to add.
            stored.AddRes(rtFest, Day(10), Day(13), QStringLiteral("DZ"), TDateTime(), 101, false,
                          2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
            QVERIFY(stored.SaveBuchung());
            const int nr = stored.Nr;
            const QStringList before = rows(nr);
            QVERIFY(!before.isEmpty());
            // Read before the race starts; the action goes by this bar even when the posting has
            // already come in.
            const TBarSeen seen = Bar(m.Conn(), nr);
            TBuchung working;
            TPlanUndoList undoList;
            TPlanAktion a(working, &undoList);
            // The context is put in use inside the lambda, so that it applies on the thread that
            // runs the action.
            const auto lengthen = [&] {
                TUseWorkContext use(yes);
                return a.Veraendern(seen, Day(10), Day(15)) == TPlanResult::Done;
            };
            const auto post = [nr] { return PostTelefon(nr); };
            if (!run.Run(n, lengthen, post))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n);
            // Both have to succeed here: a posting on the account is no reason to refuse the
            // lengthening, nor the other way round.
            QVERIFY2(run.SavedA && run.SavedB, at.constData());
            QCOMPARE(undoList.Count(), 1);
            m.Env.Msgs().Clear();
            // Puts the undo's own messages into the failure text, together with the statement at
            // which the posting came in.
            QVERIFY2(undoList.Undo(0), qPrintable(m.Env.Msgs().Texts().join(u'|') + u' ' + at));
            QCOMPARE(Stored(nr), QStringLiteral("101 10-13"));
            // The nights from the 13th to the 15th are gone and the first ones are unchanged.
            QCOMPARE(rows(nr), before);
            QVERIFY2(RaceScalar(m.Conn(), QStringLiteral("select count(*) from LEISTKONTO where "
                                                         "LK_TEXT = 'Telefon (andere Kasse)' and "
                                                         "LK_SUMME = 25"))
                         == 1,
                     at.constData());
        }
        QVERIFY(points > 3);
    }

    // The list keeps the newest 30 entries.
    void undoKeepsThirty()
    {
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = StoreBooking();
        TPlanUndoList undoList;
        // Booking number 0 belongs to no stored booking, so there is nothing to record and no
        // entry is made.
        QVERIFY(!undoList.Push(QStringLiteral("Änderung"), false, 0, QString()));
        // Pushes E0 to E30, which is 31 entries and one more than the list holds.
        for (int i = 0; i < 31; ++i)
            QVERIFY(undoList.Push(QStringLiteral("E%1").arg(i), false, nr, QString()));
        QCOMPARE(undoList.Count(), TPlanUndoList::MaxEntries);
        QCOMPARE(undoList.MenuCaption(0), QStringLiteral("E30"));
        // The newest, E30, is index 0, so the last index, 29, is E1; E0 has dropped out.
        QCOMPARE(undoList.MenuCaption(29), QStringLiteral("E1"));
    }

    // Group check-in saves first: only rooms of a stored check-in turn dirty.
    void groupCheckIn_data()
    {
        // With a failed save, both the stored status of the reservations and the status of the
        // rooms have to stay as they were.
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("status");
        QTest::newRow("stored") << false << int(TPlanResult::Done) << int(resCheckedIn);
        QTest::newRow("save refused") << true << int(TPlanResult::Refused) << int(resNone);
    }
    void groupCheckIn()
    {
        QFETCH(bool, saveFails);
        QFETCH(int, result);
        QFETCH(int, status);
        TTestDataModule m(QString(), kBookingSetup);
        // Arriving today, so that the check-in is allowed.
        const TDateTime today = TDateTime::Today();
        TBuchung b;
        b.KndNr = 1;
        // Two rooms in one booking, as the action has to check in all of its reservations and not
        // just the one whose bar was used.
        for (int room : {101, 102}) {
            auto r = std::make_unique<TReserv>();
            r->ObjTyp = QStringLiteral("DZ");
            r->ObjNr = room;
            r->von = today;
            r->bis = today.addDays(2);
            r->Details.First()->von = today;
            r->Details.First()->Preis = 80;
            b.ReservList.push_back(std::move(r));
        }
        QVERIFY(b.SaveBuchung());
        // Sets every room to 0, so that a 1 found afterwards comes from this check-in.
        SqlRun(m.Conn(), QStringLiteral("update OBJEKT set OBJ_STATUS = 0"));
        TBPData bpd(m.Conn());
        // The stay lies around today and not in March 2027, so the plan is read for the days
        // around today instead of through Bar().
        bpd.ReadRes({today.addDays(-1), today.addDays(5)}, true, false);
        const TBarSeen seen = TBarSeen::Of(*bpd.GetBelegItemByResNr(b.ReservList.front()->Nr));
        if (saveFails)
            TBuchungSpeicher::BeforeStatement = [&m](TBuchung &, int step) {
                // Raises the version after the action has loaded the booking, so that its save is
                // refused.
                if (step == 0)
                    SqlRun(m.Conn(), QStringLiteral("update BUCH set BUCH_VERSION = BUCH_VERSION + 1"));
            };
        m.Env.Msgs().QueueAnswer(mrYes);
        TBuchung working;
        TPlanAktion a(working, nullptr);
        QCOMPARE(int(a.GruppenCheckIn(seen)), result);
        TBuchungSpeicher::BeforeStatement = nullptr;
        TBuchung after;
        QVERIFY(after.LoadBuchung(b.Nr));
        // Loaded anew, so this is the stored status of both reservations.
        for (const auto &r : after.ReservList) {
            QCOMPARE(int(r->Status), status);
            // Room status 1 after a stored check-in, 0 if the save failed: the rooms are touched
            // only once the booking is saved.
            QCOMPARE(m_common.GetObjektStatus(r->ObjNr), saveFails ? 0 : 1);
        }
        // Rooms lists the rooms the action has changed, none after a failed save.
        QCOMPARE(a.Rooms.size(), saveFails ? 0 : 2);
    }

    // A new reservation takes the room's beds as adults with the switch on, at least one.
    void newReservationAdults_data()
    {
        QTest::addColumn<int>("beds");
        QTest::addColumn<bool>("maxPersons");
        QTest::addColumn<int>("adults");
        QTest::newRow("switch off") << 3 << false << 1;
        QTest::newRow("three beds") << 3 << true << 3;
        QTest::newRow("no beds") << 0 << true << 1;
    }
    void newReservationAdults()
    {
        QFETCH(int, beds);
        QFETCH(bool, maxPersons);
        QFETCH(int, adults);
        // The rule by itself first; the rest of the test checks that a new reservation really uses
        // it.
        QCOMPARE(TPlanAktion::NeueErwachsene(beds, maxPersons), adults);
        TTestDataModule m(QString(), kBookingSetup);
        PlanSwitches.ResSetMaxPersAnzahl = maxPersons;
        TBuchung working;
        TPlanAktion a(working, nullptr);
        // Two periods dragged out at once, with 0 in place of a booking number, so they go into a
        // new booking and not into an existing one.
        QCOMPARE(int(a.NeueReservierungen({{Day(3), Day(5), QStringLiteral("DZ"), 101, beds},
                                            {Day(7), Day(8), QStringLiteral("DZ"), 102, beds}},
                                           0)),
                 int(TPlanResult::Done));
        // The new reservations are found in the working booking that was handed to the action, one
        // for each period.
        QCOMPARE(working.ReservList.size(), size_t(2));
        const TReserv &r = *working.ReservList.front();
        QCOMPARE(r.Details.Items(0)->AnzErw, adults);
        QCOMPARE(r.WunschObj, 101);
        QCOMPARE(r.von, Day(3));
        // A period dragged out on the plan becomes a firm reservation.
        QCOMPARE(int(r.Typ), int(rtFest));
    }

    // The status actions go by the stored reservation, not the cached one.
    void statusActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("typ");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("storedTyp");
        QTest::addColumn<QString>("message");
        const int done = int(TPlanResult::Done), refused = int(TPlanResult::Refused);
        // clang-format off
        QTest::newRow("no show") << "noshow" << int(rtFest) << done << int(resNoShow) << int(rtFest) << "Soll der Reservierungsstatus auf \"no show\" gesetzt werden ?";
        // An offer changes the status only: the reservation stays an option.
        QTest::newRow("offer on an option") << "angebot" << int(rtOption) << done << int(resOffer) << int(rtOption) << "Soll die Reservierung als Angebot gekennzeichnet werden ?";
        // A firm reservation is refused with a message instead of a question, so the queued answer
        // is not needed.
        QTest::newRow("offer on a firm one") << "angebot" << int(rtFest) << refused << int(resNone) << int(rtFest) << "Es können nur Optionsbuchungen zur Angebotserstellung gekennzeichnet werden!";
        // Confirming is the reverse: the type turns from option to firm and the status stays as it
        // was.
        QTest::newRow("confirm an option") << "option" << int(rtOption) << done << int(resNone) << int(rtFest) << "Optionale Reservierung bestätigen ?";
        // The number in the question counts the options of the booking, here the single one.
        QTest::newRow("confirm all options") << "gruppenoption" << int(rtOption) << done << int(resNone) << int(rtFest) << "Die Buchung enthält 1 optionale Reservierung. Option bestätigen ?";
        // clang-format on
    }
    void statusActions()
    {
        QFETCH(QString, action);
        QFETCH(int, typ);
        QFETCH(int, result);
        QFETCH(int, status);
        QFETCH(int, storedTyp);
        QFETCH(QString, message);
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = StoreBooking(101, 10, 13, TReservTyp(typ));
        const TBarSeen seen = Bar(m.Conn(), nr);
        m.Env.Msgs().Clear();
        m.Env.Msgs().QueueAnswer(mrYes);
        TBuchung working;
        TPlanAktion a(working, nullptr);
        TPlanResult r = TPlanResult::Refused;
        if (action == u"noshow")
            r = a.NoShow(seen);
        else if (action == u"angebot")
            r = a.Angebot(seen);
        else if (action == u"option")
            r = a.OptionBestaetigen(seen);
        else
            r = a.GruppenOptionBestaetigen(seen);
        QCOMPARE(int(r), result);
        // The first text is the question, or in the refused row the refusal.
        QCOMPARE(m.Env.Msgs().Texts().value(0), message);
        TBuchung after;
        QVERIFY(after.LoadBuchung(nr));
        // Loaded again from the database, so that a status set only in the working booking would
        // not pass.
        QCOMPARE(int(after.ReservList.front()->Status), status);
        QCOMPARE(int(after.ReservList.front()->Typ), storedTyp);
    }

    // Another desk posts "Telefon (andere Kasse)" 25,00 to a booking, or changes its lodging,
    // while the booking is deleted, started at each statement of the deletion. The plan's
    // deletion takes along only the positions as they stood when it asked: what another desk
    // stored after that keeps the booking, named in the refusal, and a second deletion then
    // takes it; what came later waits for the deletion and is refused. The undo of a booking
    // made on the plan deletes nothing another desk posted, whenever it came.
    void deleteTakesOnlyWhatItAsked_data()
    {
        QTest::addColumn<QString>("deletion"); // "plan action" or "undo of a new booking"
        QTest::addColumn<QString>("other"); // "post" or "change"
        QTest::newRow("plan action, another desk posts") << "plan action"
                                                         << "post";
        QTest::newRow("plan action, another desk changes the lodging") << "plan action"
                                                                       << "change";
        QTest::newRow("undo of a new booking, another desk posts") << "undo of a new booking"
                                                                   << "post";
    }
    void deleteTakesOnlyWhatItAsked()
    {
        QFETCH(QString, deletion);
        QFETCH(QString, other);
        // Switches between the two kinds of deletion. Only the plan action asks a question, so
        // only there does it matter what the person had seen.
        const bool plan = deletion == u"plan action";
        TTestDataModule m(QString(), kBookingSetup);
        TInterleaving run(m.Conn());
        const auto telefon = [&m](int nr) {
            return RaceScalar(m.Conn(),
                              QStringLiteral("select count(*) from LEISTKONTO where "
                                             "LK_BUCHNR = %1 and LK_TEXT = 'Telefon "
                                             "(andere Kasse)' and LK_SUMME = 25")
                                  .arg(nr));
        };
        // Text and sum of the position with the lowest number, the one ChangeFirstPosition raises
        // by 10; an empty text and 0 when no row is left.
        const auto firstPosition = [&m](int nr) {
            QSqlQuery q = SqlRun(m.Conn(),
                                 QStringLiteral("select LK_TEXT, LK_SUMME from "
                                                "LEISTKONTO where LK_BUCHNR = %1 "
                                                "order by LK_POS")
                                     .arg(nr));
            return q.next() ? std::pair(q.value(0).toString(), q.value(1).toDouble())
                            : std::pair(QString(), 0.0);
        };
        // What one round needs. The working booking and the undo list are held by pointer, so they
        // keep their addresses when the round is returned from prepare.
        struct TRunde
        {
            // Stays 0 if the booking could not be stored, which the callers check.
            int Nr = 0;
            TBarSeen Seen;
            std::unique_ptr<TBuchung> Working = std::make_unique<TBuchung>();
            std::unique_ptr<TPlanUndoList> Undo = std::make_unique<TPlanUndoList>();
        };
        const auto prepare = [&] {
            for (const char *table : {"LEISTKONTO", "RESDET", "RES", "BUCHGAST", "BUCH"})
                SqlRun(m.Conn(), QStringLiteral("delete from %1").arg(QLatin1StringView(table)));
            TRunde r;
            // Starts before the booking is saved, so that the lodging it posts is known to the
            // undo as the action's own.
            const TKontoMitschnitt saves(0);
            TBuchung stored;
            stored.KndNr = 1;
            stored.AddRes(rtFest, Day(10), Day(13), QStringLiteral("DZ"), TDateTime(), 101, false,
                          2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
            if (!stored.SaveBuchung())
                return r;
            r.Nr = stored.Nr;
            r.Seen = Bar(m.Conn(), r.Nr);
            // The entry of a new booking, with the recorded saves; undoing it is the second way to
            // delete.
            if (!plan)
                r.Undo->Push(QStringLiteral("Neuanlage"), true, r.Nr, QString(), &saves);
            return r;
        };
        // The deletion on its own thread, the plan's question answered there; the context is
        // made on this thread, anew for each deletion.
        const auto deleteOn = [&](TRunde &r, int answer) {
            // Refers to the round, which therefore has to live until the deletion has ended. The
            // answer is bound to the question it belongs to.
            return [&r, plan,
                    context = TBuchungContext::ForWorker({{TPlanAktion::FrageLoeschen, answer}})] {
                if (!plan)
                    return r.Undo->Undo(0);
                TUseWorkContext use(context);
                TPlanAktion a(*r.Working, nullptr);
                return a.Loeschen(r.Seen) == TPlanResult::Done;
            };
        };
        // The deletion's statements up to its question: at a later one the person has not seen
        // what the other desk stores.
        int asked = 0;
        // A trial run answered with No: it reads what the deletion reads before it asks and then
        // stops, so the booking remains and the statements can be counted.
        if (plan) {
            TRunde r = prepare();
            QVERIFY(r.Nr > 0);
            bool deleted = true;
            const auto ask = deleteOn(r, int(mrNo));
            std::unique_ptr<QThread> t(QThread::create([&] {
                // Set only around the deletion, so that the statements of prepare are not counted.
                BeforeSqlStatement = [&asked](const QString &) { ++asked; };
                deleted = ask();
                BeforeSqlStatement = nullptr;
            }));
            t->start();
            // Gives up after a minute instead of hanging if the deletion waits for a lock.
            QVERIFY(t->wait(60000));
            QVERIFY(!deleted);
            QVERIFY(asked > 0);
        }
        int refused = 0, waited = 0;
        for (int n = 1;; ++n) {
            TRunde r = prepare();
            QVERIFY(r.Nr > 0);
            // Read before the race, since the refusal has to name the position and the sum is
            // compared with it.
            const auto [text, summe] = firstPosition(r.Nr);
            const auto write = [&r, &other] {
                return other == u"post" ? PostTelefon(r.Nr) : ChangeFirstPosition(r.Nr);
            };
            // The deletion is answered with Yes this time. The loop ends when Run returns false.
            if (!run.Run(n, deleteOn(r, int(mrYes)), write))
                break;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n) + ' '
                + run.MessagesA.join(u'|').toUtf8() + ' ' + run.MessagesB.join(u'|').toUtf8();
            // Stored by the other desk, and still there: the booking and what it wrote.
            const bool kept = Stored(r.Nr) != u"gone";
            // Whether the other desk's write is in the database now: its Telefon row, or the first
            // position raised by 10.
            const bool written
                = other == u"post" ? telefon(r.Nr) == 1 : firstPosition(r.Nr).second == summe + 10;
            // If the trial run counted 5 statements, writes before statements 1 to 5 were there
            // when the question came, so the deletion may take them along.
            if (plan && n <= asked) {
                // Stored before the person was asked: it goes with the booking.
                QVERIFY2(run.SavedA && run.SavedB && !kept, at.constData());
                continue;
            }
            // After the question exactly one of the two may win: either the deletion is refused,
            // or the other desk's write is.
            QVERIFY2(run.SavedA != run.SavedB, at.constData());
            if (run.SavedB) {
                ++refused;
                // If the other desk won, the booking and what was written both have to be there.
                QVERIFY2(kept && written, at.constData());
                // The undo speaks of a booking made elsewhere in general terms; the plan action
                // names the position that was posted or changed.
                const QString expected = !plan
                    ? QStringLiteral("Auf die Buchung Nr. %1 wurde inzwischen in einem anderen "
                                     "Fenster oder an einem anderen Arbeitsplatz gebucht. Aktion "
                                     "kann nicht mehr verworfen werden.")
                          .arg(r.Nr)
                    : (other == u"post" ? QStringLiteral("Auf die Buchung Nr. %1 wurde "
                                                         "inzwischen die Leistung \"%2\" "
                                                         "gebucht.")
                                              .arg(r.Nr)
                                              .arg(QStringLiteral("Telefon (andere Kasse)"))
                                        : QStringLiteral("Auf der Buchung Nr. %1 wurde "
                                                         "inzwischen die Leistung \"%2\" "
                                                         "geändert.")
                                              .arg(r.Nr)
                                              .arg(text))
                        + QStringLiteral(" Die Buchung wurde nicht gelöscht. Bitte prüfen Sie "
                                         "die Buchung und löschen Sie sie danach erneut.");
                QVERIFY2(run.MessagesA.join(u'|').contains(expected), at.constData());
                // Once is enough: the second attempt does not depend on the statement at which the
                // first was stopped.
                if (plan && refused == 1) {
                    // Looked at, deleted again: now it goes with what the other desk stored.
                    m.Env.Msgs().QueueAnswer(mrYes);
                    TBuchung working;
                    TPlanAktion again(working, nullptr);
                    QCOMPARE(int(again.Loeschen(Bar(m.Conn(), r.Nr))), int(TPlanResult::Done));
                    QCOMPARE(Stored(r.Nr), QStringLiteral("gone"));
                    // No position may be left behind without its booking.
                    QCOMPARE(RaceScalar(m.Conn(),
                                        QStringLiteral("select count(*) from "
                                                       "LEISTKONTO where LK_BUCHNR = "
                                                       "%1")
                                            .arg(r.Nr)),
                             0);
                }
            } else {
                ++waited;
                // If the deletion won, the booking is gone and the late write has not left a row
                // behind.
                QVERIFY2(!kept && !written, at.constData());
                QVERIFY2(!run.MessagesA.join(u'|').contains(QStringLiteral("nicht gelöscht")),
                         at.constData());
            }
        }
        // Both outcomes have to occur in the run; otherwise one half of the checks above would
        // never have been reached.
        QVERIFY(refused > 0);
        QVERIFY(waited > 0);
    }

    // "Löschen" deletes a booking nobody has stayed on; one whose guest is in the room or has
    // stayed and left is refused with the room named, and keeps its stay and lodging.
    void deleteKeepsAStay_data()
    {
        QTest::addColumn<QString>("stay"); // what the desk did: "", "in", "in out"
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        const int done = int(TPlanResult::Done), refused = int(TPlanResult::Refused);
        // The two refused rows differ in one word only, so the message is built once.
        const QString refusal = QStringLiteral("Die Belegung von Zimmer 101 ist bereits %1. Die "
                                               "Buchung kann daher nicht gelöscht werden.");
        QTest::newRow("not arrived") << "" << done << QString();
        QTest::newRow("checked in") << "in" << refused << refusal.arg("eingecheckt");
        QTest::newRow("checked in and out") << "in out" << refused << refusal.arg("ausgecheckt");
    }
    void deleteKeepsAStay()
    {
        QFETCH(QString, stay);
        QFETCH(int, result);
        QFETCH(QString, message);
        TTestDataModule m(QString(), kBookingSetup);
        const int nr = StoreBooking();
        QVERIFY(nr > 0);
        // Check-in and check-out are done with TBuchung and saved, so the stay is stored as the
        // desk would store it.
        if (!stay.isEmpty()) {
            TBuchung b;
            QVERIFY(b.LoadBuchung(nr));
            TReserv *r = b.ReservList.front().get();
            QVERIFY(b.CheckInRes(r, Day(10)));
            // "in out" ends with "out" and "in" does not, so the second row stays checked in.
            if (stay.endsWith(u"out"))
                QVERIFY(b.CheckOutRes(r, Day(12)));
            QVERIFY(b.SaveBuchung());
        }
        // The lodging the guest used, nothing invoiced and nothing paid.
        SqlRun(m.Conn(),
               QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_TEXT) "
                              "values (1, %1, 'Logis')")
                   .arg(nr));
        // Read after the check-in, so the bar is up to date and the refusal comes from the stay
        // and not from a stale plan.
        const TBarSeen seen = Bar(m.Conn(), nr);
        QVERIFY(seen.ResNr > 0);
        m.Env.Msgs().Clear();
        m.Env.Msgs().QueueAnswer(mrYes);
        TBuchung working;
        TPlanAktion a(working, nullptr);
        QCOMPARE(int(a.Loeschen(seen)), result);
        // Text 0 is the question and text 1 the refusal. After a deletion there is no second text,
        // and value(1) gives the empty one expected.
        QCOMPARE(m.Env.Msgs().Texts().value(1), message);
        const bool kept = result != int(TPlanResult::Done);
        // The planned days remain, also for the guest who left on the 12th.
        QCOMPARE(Stored(nr), kept ? QStringLiteral("101 10-13") : QStringLiteral("gone"));
        QSqlQuery positions = SqlRun(
            m.Conn(),
            QStringLiteral("select count(*) from LEISTKONTO where LK_BUCHNR = %1").arg(nr));
        QVERIFY(positions.next());
        // The one Logis position inserted above stays with a kept booking and goes with a deleted
        // one.
        QCOMPARE(positions.value(0).toInt(), kept ? 1 : 0);
    }
};

QTEST_MAIN(TestPlanAktion)
#include "tst_planaktion.moc"
