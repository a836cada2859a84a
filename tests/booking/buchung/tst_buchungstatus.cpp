/*
 * Drives a booking held in memory through check-in, check-out, the undoing of both, room moves,
 * cancellation and date changes, and compares the resulting states, messages and telephone
 * notices. Two helpers put reservations and guests straight into a TBuchung, so a test can start
 * from a chosen status without performing the steps that lead there. Status changes only queue
 * their telephone notices in the booking; TellTelNotices or a successful SaveBuchung passes them
 * to a recorder that fills one string list, emptied before each test. All dates are day offsets
 * from today, because some of the tested rules depend on whether an event falls on the current
 * day.
 */
#include "booking/buchung.h"
#include "booking/telverbuch.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Turns a day offset into a date, negative for the past: StatusToday(-1) is yesterday. The tables
// and the expectations use the same offsets, so no fixed calendar date appears in them.
TDateTime StatusToday(int offset = 0)
{
    return TDateTime::Today().addDays(offset);
}

// Appends a reservation for days von to bis and returns a plain pointer to it. The booking's
// ReservList owns the object; since the list holds unique_ptrs, the pointer stays good when
// further reservations are appended, but not once the entry is destroyed. Status keeps its default
// unless the caller sets it.
TReserv *StatusNewRes(TBuchung &b, int room, int von, int bis,
                      const QString &typ = QStringLiteral("DZ"))
{
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = typ;
    r->ObjNr = room;
    r->von = StatusToday(von);
    r->bis = StatusToday(bis);
    // A new TReserv already holds a first detail, which must start on the reservation's own first
    // day; detailsFollowThePeriod and changeGuards check that the two stay in step.
    r->Details.First()->von = r->von;
    r->Details.First()->AnzErw = 2;
    b.ReservList.push_back(std::move(r));
    return b.ReservList.back().get();
}

// Appends a guest who is tied to a room only through Res, so res should be a reservation of the
// same booking. The guest has a period of his own, which may start later than the room's. GastList
// owns the object.
TGast *StatusNewGast(TBuchung &b, int knd, TReserv *res, const QString &name, int von, int bis)
{
    auto g = std::make_unique<TGast>();
    g->KndNr = knd;
    g->Name1 = name;
    g->Res = res;
    g->von = StatusToday(von);
    g->bis = StatusToday(bis);
    b.GastList.push_back(std::move(g));
    return b.GastList.back().get();
}

// Answers every question with one button and every other message with OK.
class TQuestionAnswerer : public TMsgPresenter
{
public:
    explicit TQuestionAnswerer(int answer) : m_answer(answer) { }
    int Present(const TMsgRequest &request) override
    {
        return request.DlgType == mtConfirmation ? m_answer : int(mrOk);
    }

private:
    int m_answer;
};

} // namespace

// Qt Test calls a _data slot first and then runs the slot of the same name once for each row, with
// init() before each run. Nothing but the telephone recording is carried in the object; each test
// builds its own booking.
class TestBuchungStatus : public QObject
{
    Q_OBJECT
    QStringList m_tel;

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        SetTelVerbuch(std::make_unique<TRecordingTel>(&m_tel));
    }
    // The recorder holds a pointer to m_tel, so it is taken out before this object goes away.
    void cleanupTestCase() { SetTelVerbuch(nullptr); }
    void init() { m_tel.clear(); }

    // Each row gives a starting status, one action and the expected outcome. Room 0 stands for a
    // reservation without a room, and answer 0 means that no reply is queued. A refused action
    // keeps the status it started from, so "from" and "to" are equal in the rows whose result is
    // false.
    void roomStates_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("occupied");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tel");
        const QString none;
        QTest::newRow("reserved, check-in") << int(resNone) << 101 << false << "in" << 0
                                            << int(resCheckedIn) << true << none << "in 101 Gast";
        QTest::newRow("waiting, check-in")
            << int(resNone) << 0 << false << "in" << 0 << int(resNone) << false
            << "Diese Reservierung ist eine Überbuchung. Bitte zuerst  ein freies Zimmer zuordnen."
            << none;
        QTest::newRow("room occupied, check-in")
            << int(resNone) << 101 << true << "in" << 0 << int(resNone) << false
            << "Bitte checken Sie zuerst alle vorherigen Buchungen für dieses Zimmer aus." << none;
        QTest::newRow("checked in, check-in") << int(resCheckedIn) << 101 << false << "in" << 0
                                              << int(resCheckedIn) << false << none << none;
        QTest::newRow("offered, check-in")
            << int(resOffer) << 101 << false << "in" << 0 << int(resOffer) << false << none << none;
        // This row and the next get the same question. mrNo leaves the no-show in place and the
        // call returns false; mrYes clears it and carries on to the check-in within the same call.
        QTest::newRow("no-show kept, check-in")
            << int(resNoShow) << 101 << false << "in" << int(mrNo) << int(resNoShow) << false
            << "Zuerst muß der Status \"No Show\" gelöscht werden.\rMöchten Sie den Status jetzt "
               "löschen ?"
            << none;
        QTest::newRow("no-show cleared, check-in")
            << int(resNoShow) << 101 << false << "in" << int(mrYes) << int(resCheckedIn) << true
            << "Zuerst muß der Status \"No Show\" gelöscht werden.\rMöchten Sie den Status jetzt "
               "löschen ?"
            << "in 101 Gast";
        QTest::newRow("checked in, check-out") << int(resCheckedIn) << 101 << false << "out" << 0
                                               << int(resCheckedOut) << true << none << "out 101";
        QTest::newRow("reserved, check-out")
            << int(resNone) << 101 << false << "out" << 0 << int(resNone) << false
            << "Check-In wurde noch nicht durchgeführt." << none;
        // Undoing a check-in switches the extension off just as a check-out does, and undoing a
        // check-out further down switches it on again with the guest's name.
        QTest::newRow("checked in, undo check-in")
            << int(resCheckedIn) << 101 << false << "rein" << 0 << int(resNone) << true << none
            << "out 101";
        QTest::newRow("checked out, undo check-in")
            << int(resCheckedOut) << 101 << false << "rein" << 0 << int(resCheckedOut) << false
            << "Das Zimmer ist bereits ausgecheckt." << none;
        QTest::newRow("checked out, undo check-out")
            << int(resCheckedOut) << 101 << false << "reout" << 0 << int(resCheckedIn) << true
            << none << "in 101 Gast";
        QTest::newRow("checked out, undo check-out, room taken")
            << int(resCheckedOut) << 101 << true << "reout" << 0 << int(resCheckedOut) << false
            << "Re-Check-Out nicht möglich, da bereits eine anderes Check-In für dieses Zimmer "
               "vorliegt."
            << none;
        QTest::newRow("reserved, undo check-out") << int(resNone) << 101 << false << "reout" << 0
                                                  << int(resNone) << false << none << none;
    }
    void roomStates()
    {
        QFETCH(int, from);
        QFETCH(int, room);
        QFETCH(bool, occupied);
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(int, to);
        QFETCH(bool, result);
        QFETCH(QString, message);
        QFETCH(QString, tel);
        TTestDataModule m(QString(), kBookingSetup);
        // The occupant belongs to booking 900 and exists only in the database, so the booking
        // under test can learn of it only by a query. Its stay from five days ago to five days
        // ahead covers the tested stay of today to day 2.
        if (occupied)
            SqlRun(m.Conn(),
                   QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                  "RES_OBJ, RES_STATUS) values (900, 900, '%1', '%2', 101, 1)")
                       .arg(StatusToday(-5).toSqlText(), StatusToday(5).toSqlText()));
        TBuchung b;
        b.Nr = 5;
        b.KndNr = 1;
        // The booking's first guest lives in another room: the telephone hears the room's own.
        TReserv *other = StatusNewRes(b, 102, 0, 2);
        StatusNewGast(b, 3, other, QStringLiteral("Zweit"), 0, 2);
        TReserv *r = StatusNewRes(b, room, 0, 2);
        r->Status = TReservStatus(from);
        // Starts as an option so that the check at the end can show that a check-in turns it into
        // rtFest.
        r->Typ = rtOption;
        TGast *g = StatusNewGast(b, 2, r, QStringLiteral("Gast"), 0, 2);
        // The guest has to match the room's starting status, as check-in and check-out move both
        // together.
        if (from == resCheckedIn || from == resCheckedOut)
            g->Status = from == resCheckedIn ? gsCheckedIn : gsCheckedOut;
        // Has to be queued before the action, which asks its question while it runs.
        if (answer)
            m.Env.Msgs().QueueAnswer(answer);
        bool ok = false;
        if (action == u"in")
            ok = b.CheckInRes(r, r->von);
        else if (action == u"out")
            ok = b.CheckOutRes(r, r->bis);
        else if (action == u"rein")
            ok = b.ReCheckInRes(r);
        else
            ok = b.ReCheckOutRes(r);
        QCOMPARE(ok, result);
        QCOMPARE(int(r->Status), to);
        QCOMPARE(m.Env.Msgs().Texts().value(0), message);
        // The name comes from the address row of the room's guest.
        QString expectedTel = tel;
        expectedTel.replace(QStringLiteral(" Gast"), QStringLiteral(" Erika Gast"));
        // The action alone must not reach the telephone; its notice waits in the booking until the
        // next call.
        QCOMPARE(m_tel, QStringList());
        b.TellTelNotices();
        QCOMPARE(m_tel.join(u';'), expectedTel);
        if (action == u"in" && ok) {
            QCOMPARE(int(g->Status), int(gsCheckedIn));
            QCOMPARE(int(r->Typ), int(rtFest));
        }
        if (action == u"out" && ok)
            QCOMPARE(int(g->Status), int(gsCheckedOut));
    }

    // The telephone hears of a check-in or check-out only once the booking is stored: a save
    // that fails or is never made switches no extension; a failed save's notices go with its
    // retry.
    void telephoneHearsOnlyStoredChanges_data()
    {
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("tel");
        QTest::newRow("stored") << "ok" << "in 101 Erika Gast;out 101";
        QTest::newRow("never saved") << "none" << "";
        QTest::newRow("save fails") << "fails" << "";
        QTest::newRow("save fails, then stored") << "retry" << "in 101 Erika Gast;out 101";
    }
    // Checks in and out between two saves and lets the second save succeed, fail, fail and then
    // succeed, or not happen. TellTelNotices is not called here, so whatever is recorded was
    // delivered by SaveBuchung itself.
    void telephoneHearsOnlyStoredChanges()
    {
        QFETCH(QString, save);
        QFETCH(QString, tel);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = StatusNewRes(b, 101, 0, 2);
        StatusNewGast(b, 2, r, QStringLiteral("Gast"), 0, 2);
        // This first save happens before any status change, so it leaves no notice behind and the
        // later save deals with a booking that is already stored.
        QVERIFY(b.SaveBuchung());
        QVERIFY(b.CheckInRes(r, r->von));
        QVERIFY(b.CheckOutRes(r, r->bis));
        if (save == u"fails" || save == u"retry") {
            // The reservations' rows, written anew or brought to their new values: on the server
            // in the statement of all the save's rows.
            BeforeSqlStatement = [](const QString &sql) {
                if (sql.contains(QStringLiteral("insert into RES ("), Qt::CaseInsensitive)
                    || sql.contains(QStringLiteral("update RES "), Qt::CaseInsensitive))
                    throw std::runtime_error("disk full");
            };
            QVERIFY(!b.SaveBuchung());
            // The hook is global: while it is set, the retry below would fail as well.
            BeforeSqlStatement = {};
        }
        if (save == u"ok" || save == u"retry")
            QVERIFY(b.SaveBuchung());
        QCOMPARE(m_tel.join(u';'), tel);
    }

    // Checking in the room on day 0 takes along the guest who arrives that day and leaves the one
    // due on day 2 at gsNone. He is checked in by himself later, which adds no second notice,
    // since the extension is already on.
    void laterGuestsCheckInOnTheirOwnDay()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = StatusNewRes(b, 101, 0, 4);
        TGast *a = StatusNewGast(b, 2, r, QStringLiteral("Gast"), 0, 4);
        TGast *later = StatusNewGast(b, 3, r, QStringLiteral("Zweit"), 2, 4);
        QVERIFY(b.CheckInRes(r, r->von));
        QCOMPARE(int(a->Status), int(gsCheckedIn));
        QCOMPARE(int(later->Status), int(gsNone));
        QVERIFY(b.CheckInGast(r, later, later->von));
        QCOMPARE(int(later->Status), int(gsCheckedIn));
        b.TellTelNotices();
        QCOMPARE(m_tel, QStringList {"in 101 Erika Gast"});
    }

    void aRoomWithoutGuestsTellsTheCustomersName_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored booking") << true;
        QTest::newRow("walk-in not yet stored") << false;
    }
    // With no guest in the room, the notice falls back on the name of customer 1, the booking's
    // KndNr. This must also work when the booking has no stored row at the time of check-in.
    void aRoomWithoutGuestsTellsTheCustomersName()
    {
        QFETCH(bool, stored);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        StatusNewRes(b, 101, 0, 2);
        if (stored)
            QVERIFY(b.SaveBuchung());
        QVERIFY(b.CheckInRes(b.ReservList[0].get(), StatusToday()));
        QVERIFY(b.SaveBuchung());
        QCOMPARE(m_tel, QStringList {"in 101 Herr Max Muster"});
    }

    // A move divides the stay at moveDay. Only a move dated today from a checked-in room can take
    // effect at once, and then only on a yes; otherwise the old room keeps its status, the new one
    // stays resNone and the telephone hears nothing.
    void roomMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("moveDay");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("oldStatus");
        QTest::addColumn<int>("newStatus");
        QTest::addColumn<QString>("tel");
        QTest::newRow("planned for later")
            << int(resCheckedIn) << 2 << 0 << int(resCheckedIn) << int(resNone) << "";
        QTest::newRow("today, at once") << int(resCheckedIn) << 0 << int(mrYes) << int(resMovedOut)
                                        << int(resMovedIn) << "out 101;in 102 Erika Gast";
        QTest::newRow("today, later")
            << int(resCheckedIn) << 0 << int(mrNo) << int(resCheckedIn) << int(resNone) << "";
        QTest::newRow("today, never checked in")
            << int(resNone) << 0 << 0 << int(resNone) << int(resNone) << "";
    }
    void roomMoves()
    {
        QFETCH(int, from);
        QFETCH(int, moveDay);
        QFETCH(int, answer);
        QFETCH(int, oldStatus);
        QFETCH(int, newStatus);
        QFETCH(QString, tel);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        // The stay began yesterday, so even a move today leaves the old room one night: days -1 to
        // 0 in 101 and 0 to 4 in 102.
        TReserv *r = StatusNewRes(b, 101, -1, 4);
        r->Status = TReservStatus(from);
        TGast *g = StatusNewGast(b, 2, r, QStringLiteral("Gast"), -1, 4);
        g->Status = from == resCheckedIn ? gsCheckedIn : gsNone;
        TGast *late = StatusNewGast(b, 3, r, QStringLiteral("Zweit"), 3, 4);
        Q_UNUSED(late);
        // Rows with answer 0 get mrYes for a question they do not expect. The earlier presenter is
        // put back before the first check, because a failing QVERIFY returns from the function at
        // once.
        auto previous
            = SetMsgPresenter(std::make_shared<TQuestionAnswerer>(answer ? answer : int(mrYes)));
        const bool moved = b.MoveResTo(r, StatusToday(moveDay), QStringLiteral("DZ"), 102);
        SetMsgPresenter(previous);
        QVERIFY(moved);
        QCOMPARE(int(b.ReservList.size()), 2);
        TReserv *r2 = b.ReservList[1].get();
        QCOMPARE(r->bis, StatusToday(moveDay));
        QCOMPARE(r2->von, StatusToday(moveDay));
        QCOMPARE(r2->bis, StatusToday(4));
        QCOMPARE(r2->ObjNr, 102);
        QCOMPARE(r->ResRefZu, r2);
        QCOMPARE(r2->ResRefVon, r);
        QCOMPARE(int(r->Status), oldStatus);
        QCOMPARE(int(r2->Status), newStatus);
        b.TellTelNotices();
        QCOMPARE(m_tel.join(u';'), tel);
        // The guest's stay is split and linked; a guest arriving after the move day has one stay.
        QCOMPARE(int(b.GastList.size()), 3);
        // The continued stay is inserted directly behind its first part, which pushes the late
        // guest from index 1 to index 2. He arrives on day 3, after either move day, so he is
        // simply assigned to the new room with his dates unchanged.
        QCOMPARE(g->bis, StatusToday(moveDay));
        QCOMPARE(g->ResZu, r2);
        const TGast *cont = b.GastList[1].get();
        QCOMPARE(cont->Res, r2);
        QCOMPARE(cont->KndNr, 2);
        QCOMPARE(cont->ResVon, r);
        QCOMPARE(b.GastList[2]->KndNr, 3);
        QCOMPARE(b.GastList[2]->Res, r2);
        QCOMPARE(b.GastList[2]->von, StatusToday(3));
    }

    // Follows a move planned for tomorrow through its completion and back again. Checking out of
    // the old room is what completes it: both rooms and both parts of the guest's stay change
    // status in that one call.
    void checkingOutAPlannedMoveChecksInTheNextRoom()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = StatusNewRes(b, 101, -2, 4);
        r->Status = resCheckedIn;
        TGast *g = StatusNewGast(b, 2, r, QStringLiteral("Gast"), -2, 4);
        g->Status = gsCheckedIn;
        QVERIFY(b.MoveResTo(r, StatusToday(1), QStringLiteral("DZ"), 102));
        TReserv *r2 = b.ReservList[1].get();
        // Empties the queue and then the recording, so that the comparison below sees only the
        // notices of the check-out.
        b.TellTelNotices();
        m_tel.clear();
        QVERIFY(b.CheckOutRes(r, StatusToday(1)));
        QCOMPARE(int(r->Status), int(resMovedOut));
        QCOMPARE(int(r2->Status), int(resMovedIn));
        QCOMPARE(int(g->Status), int(gsMovedOut));
        QCOMPARE(int(b.GastList[1]->Status), int(gsMovedIn));
        b.TellTelNotices();
        // The order counts here: the new room is reported before the old one, the reverse of an
        // immediate move in roomMoves.
        QCOMPARE(m_tel, (QStringList {"in 102 Erika Gast", "out 101"}));
        // The old room's check-out cannot be undone while the guest is checked in to the next
        // room, and the message names that room.
        QVERIFY(!b.ReCheckOutRes(r));
        QVERIFY(m.Env.Msgs().Texts().last().endsWith(
            QStringLiteral("Umzug und Check-In auf Zimmer 102 durchgeführt wurde.")));
        // Cancelling a moved-in part is refused; undoing its check-in first lets it go, and the
        // first part is checked out again.
        QVERIFY(!b.DeleteRes(r2));
        QVERIFY(b.ReCheckInRes(r2));
        QVERIFY(b.DeleteRes(r2));
        QCOMPARE(int(r->Status), int(resCheckedOut));
        QCOMPARE(int(g->Status), int(gsCheckedOut));
        // The link to the cancelled part must be cleared, as that reservation has left the list;
        // r2 is not used from here on.
        QVERIFY(!r->ResRefZu);
        QCOMPARE(int(b.ReservList.size()), 1);
    }

    // vonShift and bisShift are days added to the start and end of a stay from day 0 to day 3.
    // Once checked in, only the departure may still change: shifts 0 and 1 give days 0 to 4, while
    // shifting the start or changing the category is refused. After check-out nothing may change.
    void changeGuards_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("vonShift");
        QTest::addColumn<int>("bisShift");
        QTest::addColumn<QString>("typ");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("reserved, moved") << int(resNone) << 1 << 1 << "DZ" << true << "";
        QTest::newRow("checked in, later departure")
            << int(resCheckedIn) << 0 << 1 << "DZ" << true << "";
        QTest::newRow("checked in, later arrival")
            << int(resCheckedIn) << 1 << 1 << "DZ" << false
            << "Die Belegung ist bereits eingecheckt. Der Beginn kann daher zeitlich nicht "
               "verändert werden.";
        QTest::newRow("checked in, other category")
            << int(resCheckedIn) << 0 << 0 << "EZ" << false
            << "Die Belegung ist bereits eingecheckt. Die Zimmerkategorie kann daher nur durch "
               "einen Umzug geändert werden.";
        QTest::newRow("checked out, later departure")
            << int(resCheckedOut) << 0 << 1 << "DZ" << false
            << "Die Belegung ist bereits ausgecheckt und kann nicht mehr verändert werden.";
    }
    void changeGuards()
    {
        QFETCH(int, status);
        QFETCH(int, vonShift);
        QFETCH(int, bisShift);
        QFETCH(QString, typ);
        QFETCH(bool, result);
        QFETCH(QString, message);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = StatusNewRes(b, 101, 0, 3);
        r->Status = TReservStatus(status);
        // Copies taken beforehand, since ChangeRes alters the reservation in place. A refusal must
        // leave both dates as they were.
        const TDateTime von = r->von, bis = r->bis;
        const bool ok = b.ChangeRes(r, r->Typ, r->von.addDays(vonShift), r->bis.addDays(bisShift),
                                    typ, r->Optbis, r->WunschObj, r->Verpflegung, nullptr, true);
        QCOMPARE(ok, result);
        if (!message.isEmpty())
            QCOMPARE(m.Env.Msgs().Texts().value(0), message);
        QCOMPARE(r->von, result ? von.addDays(vonShift) : von);
        QCOMPARE(r->bis, result ? bis.addDays(bisShift) : bis);
        QCOMPARE(r->Details.First()->von, r->von);
        QCOMPARE(r->ObjNr, 101);
    }

    // The stay runs from day 1 to day 5 with details starting on days 1 and 3. A new period of
    // equal length shifts them all, so 11 to 15 gives 11 and 13. When the length changes, the
    // first detail follows the new start and later ones keep their day: -1 to 5 gives -1 and 3.
    // Details starting on or after the new end are dropped, so 1 to 3 leaves only day 1.
    void detailsFollowThePeriod_data()
    {
        QTest::addColumn<int>("newvon");
        QTest::addColumn<int>("newbis");
        QTest::addColumn<QList<int>>("starts");
        QTest::newRow("moved as a whole") << 11 << 15 << QList<int> {11, 13};
        QTest::newRow("shortened") << 1 << 3 << QList<int> {1};
        QTest::newRow("lengthened") << 1 << 8 << QList<int> {1, 3};
        QTest::newRow("started earlier") << -1 << 5 << QList<int> {-1, 3};
    }
    void detailsFollowThePeriod()
    {
        QFETCH(int, newvon);
        QFETCH(int, newbis);
        QFETCH(QList<int>, starts);
        TTestEnvironment env;
        TBuchung b;
        TReserv *r = StatusNewRes(b, 101, 1, 5);
        r->Details.Add()->von = StatusToday(3);
        QVERIFY(b.CheckResDet(r, StatusToday(newvon), StatusToday(newbis), false));
        QList<int> got;
        // Converts each start back into an offset from today, the form used in the table.
        for (int i = 0; i < r->Details.Count(); ++i)
            got << int((r->Details.Items(i)->von.msecs() - StatusToday().msecs())
                       / TDateTime::MSecsPerDay);
        QCOMPARE(got, starts);
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included after it for its
// slots to be compiled in.
QTEST_MAIN(TestBuchungStatus)
#include "tst_buchungstatus.moc"
