/*
 * Runs the booking rules of TBuchung and TBuchungSpeicher against a test database: check-in and
 * check-out, room moves, changes of period or category, room assignment, waiting list, overbooking
 * and option dates. A test usually fills a TBuchung in memory through the helpers at the top, adds
 * rows of other bookings by SQL where a conflict is needed, makes the call and then compares
 * state, messages and sometimes the stored rows. Table-driven tests take their cases from the
 * function of the same name ending in _data. Telephone notices, the overbooking switch and the SQL
 * hook are shared by the whole run, so they are reset around each test.
 */
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "booking/telverbuch.h"
#include "common/bookingfixture.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"

#include <QHash>
#include <QSet>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Appends a reservation straight to the booking without going through AddRes, so no room is
// searched and no rule is checked. Nr is not set here; tests that need a stored reservation set it
// afterwards. The booking's list owns the object, and the returned pointer stays valid while the
// list grows, until that reservation is removed.
TReserv *GuardNewRes(TBuchung &b, int room, const TDateTime &von, const TDateTime &bis,
                     const QString &typ = QStringLiteral("DZ"))
{
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = typ;
    r->ObjNr = room;
    r->von = von;
    r->bis = bis;
    // The code relies on a new TReserv already having a first detail. Its start has to match the
    // start of the reservation, so both are set from the same value.
    r->Details.First()->von = von;
    r->Details.First()->AnzErw = 2;
    r->Details.First()->Preis = 80; // a manual price: posting needs no price list
    b.ReservList.push_back(std::move(r));
    return b.ReservList.back().get();
}

// Adds a guest entry in the same way. The link to the room is the plain pointer Res, so the
// reservation must belong to the same booking and be created first. The dates are given separately
// because a guest may stay for only part of the room's period.
TGast *GuardNewGast(TBuchung &b, int knd, TReserv *res, const QString &name, const TDateTime &von,
                    const TDateTime &bis)
{
    auto g = std::make_unique<TGast>();
    g->KndNr = knd;
    g->Name1 = name;
    g->Res = res;
    g->von = von;
    g->bis = bis;
    b.GastList.push_back(std::move(g));
    return b.GastList.back().get();
}

// A planned room move: room 101 from the 1st to the 3rd, then room 102 to the 5th, with one
// guest split the same way.
struct TMove
{
    // The pointers below point into the lists of b, so they are usable only as long as this object
    // lives and as long as the entry has not been removed from the booking.
    TBuchung b;
    TReserv *r1, *r2;
    TGast *g1, *g2;
    TMove()
    {
        b.KndNr = 1;
        r1 = GuardNewRes(b, 101, Day(1), Day(3));
        r2 = GuardNewRes(b, 102, Day(3), Day(5));
        // A move is linked in both directions: ResRefZu leads from the first room to the next and
        // ResRefVon leads back. The guest entries carry their own pair, ResZu and ResVon, which
        // also point to reservations and not to the other guest entry. All four must agree for the
        // move to be complete.
        r1->ResRefZu = r2;
        r2->ResRefVon = r1;
        g1 = GuardNewGast(b, 2, r1, QStringLiteral("Gast"), Day(1), Day(3));
        g2 = GuardNewGast(b, 2, r2, QStringLiteral("Gast"), Day(3), Day(5));
        g1->ResZu = r2;
        g2->ResVon = r1;
    }
};

// Puts the collected message texts into one string, so a single comparison checks number, order
// and wording. Two messages "A" and "B" become "A|B", the form the data rows use.
QString Joined(TTestDataModule &m)
{
    return m.Env.Msgs().Texts().join(u'|');
}

} // namespace

// Qt Test calls the private slots: initTestCase and cleanupTestCase once for the run, init and
// cleanup around each test function and each of its data rows.
class TestBuchungGuards : public QObject
{
    Q_OBJECT
    QStringList m_tel;

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        // The recorder is given the address of m_tel and is installed once for the whole run.
        // Tests therefore read the notices from the member, which init() empties before each row.
        SetTelVerbuch(std::make_unique<TRecordingTel>(&m_tel));
    }
    // The recorder was set up with a pointer into this object, so it is taken out again before the
    // object goes away.
    void cleanupTestCase() { SetTelVerbuch(nullptr); }
    void init() { m_tel.clear(); }
    // Runs after a failed comparison too, when the test function has already returned early.
    // Without it, a test that switched overbooking on would change the results of those that
    // follow, and a hook left in place would still refer to local variables of a finished test.
    void cleanup()
    {
        MandantVorgaben->UEBERBUCHEN = false;
        BeforeSqlStatement = nullptr;
    }

    // A row gives the situation before the call (room, room status, whether another booking is in
    // the room, guest status), then the action and the answer to a question, then the outcome:
    // return value, both statuses, messages joined by "|" and telephone notices joined by ";". An
    // answer of 0 means that none is queued.
    void guestStates_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("roomFrom");
        QTest::addColumn<bool>("occupied");
        QTest::addColumn<int>("guestFrom");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("guestTo");
        QTest::addColumn<int>("roomTo");
        QTest::addColumn<QString>("messages");
        QTest::addColumn<QString>("tel");
        const QString none;
        const QString noShow = QStringLiteral("Zuerst muß der Status \"No Show\" gelöscht "
                                              "werden.\rMöchten Sie den Status jetzt löschen ?");
        const QString outAlready = QStringLiteral("Check-Out wurde bereits durchgeführt.");
        // The first guest takes the room along: the room goes to resCheckedIn and one telephone
        // notice is due. In the next row the room is already in, so only the guest changes and no
        // notice follows.
        QTest::newRow("first guest checks the room in")
            << 101 << int(resNone) << false << int(gsNone) << "in" << 0 << true << int(gsCheckedIn)
            << int(resCheckedIn) << none << "in 101 Erika Gast";
        QTest::newRow("guest into a checked-in room")
            << 101 << int(resCheckedIn) << false << int(gsNone) << "in" << 0 << true
            << int(gsCheckedIn) << int(resCheckedIn) << none << none;
        // Room 0 stands for a reservation without a room. There is nothing to check in to, so
        // guest and room both keep their status.
        QTest::newRow("guest of a room on the waiting list")
            << 0 << int(resNone) << false << int(gsNone) << "in" << 0 << false << int(gsNone)
            << int(resNone)
            << "Die Zimmerreservierung ist eine Überbuchung. Bitte zuerst  ein freies Zimmer "
               "zuordnen."
            << none;
        QTest::newRow("guest into an occupied room")
            << 101 << int(resNone) << true << int(gsNone) << "in" << 0 << false << int(gsNone)
            << int(resNone)
            << "Bitte checken Sie zuerst alle vorherigen Buchungen für dieses Zimmer aus." << none;
        QTest::newRow("guest into a checked-out room")
            << 101 << int(resCheckedOut) << false << int(gsNone) << "in" << 0 << false
            << int(gsNone) << int(resCheckedOut) << outAlready << none;
        QTest::newRow("guest into an offered room")
            << 101 << int(resOffer) << false << int(gsNone) << "in" << 0 << false << int(gsNone)
            << int(resOffer) << outAlready << none;
        // Answering no leaves the status in place, and the check-in then fails on it with a second
        // message. The expected text is therefore the question and the refusal, joined by "|".
        QTest::newRow("no-show kept")
            << 101 << int(resNoShow) << false << int(gsNone) << "in" << int(mrNo) << false
            << int(gsNone) << int(resNoShow) << noShow + u'|' + outAlready << none;
        // Answering yes clears the status and carries on with the check-in in the same call, so
        // room and guest end up checked in without a second attempt.
        QTest::newRow("no-show cleared")
            << 101 << int(resNoShow) << false << int(gsNone) << "in" << int(mrYes) << true
            << int(gsCheckedIn) << int(resCheckedIn) << noShow << "in 101 Erika Gast";
        // The guest arrives on day 1 but the call names day 2. This is refused without any
        // message, so a caller has only the return value to go by.
        QTest::newRow("guest arriving another day")
            << 101 << int(resNone) << false << int(gsNone) << "in-later" << 0 << false
            << int(gsNone) << int(resNone) << none << none;
        QTest::newRow("guest already in")
            << 101 << int(resCheckedIn) << false << int(gsCheckedIn) << "in" << 0 << false
            << int(gsCheckedIn) << int(resCheckedIn) << none << none;
        // The guest belongs to room 102 of the same booking. Being in the booking is not enough:
        // the guest must be linked to the reservation that is passed in.
        QTest::newRow("guest of another room")
            << 101 << int(resNone) << false << int(gsNone) << "in-foreign" << 0 << false
            << int(gsNone) << int(resNone) << "Reservierung/Gast nicht gefunden." << none;
        // Undoing the guest's check-in does not undo the room's: the room stays at resCheckedIn
        // even though this was its only guest.
        QTest::newRow("undo a guest's check-in")
            << 101 << int(resCheckedIn) << false << int(gsCheckedIn) << "rein" << 0 << true
            << int(gsNone) << int(resCheckedIn) << none << none;
        QTest::newRow("undo a check-in in a checked-out room")
            << 101 << int(resCheckedOut) << false << int(gsCheckedOut) << "rein" << 0 << false
            << int(gsCheckedOut) << int(resCheckedOut) << "Der Gast ist bereits ausgecheckt."
            << none;
        QTest::newRow("undo the check-in of a guest not in")
            << 101 << int(resCheckedIn) << false << int(gsNone) << "rein" << 0 << false
            << int(gsNone) << int(resCheckedIn) << none << none;
        // The same holds for leaving. The room stays checked in after its only guest has gone, so
        // checking the room out is a step of its own.
        QTest::newRow("guest checks out")
            << 101 << int(resCheckedIn) << false << int(gsCheckedIn) << "out" << 0 << true
            << int(gsCheckedOut) << int(resCheckedIn) << none << none;
        QTest::newRow("guest out of a room not checked in")
            << 101 << int(resNone) << false << int(gsNone) << "out" << 0 << false << int(gsNone)
            << int(resNone) << "Es wurde noch kein Check-In durchgeführt!" << none;
        QTest::newRow("guest out of a checked-out room")
            << 101 << int(resCheckedOut) << false << int(gsCheckedOut) << "out" << 0 << false
            << int(gsCheckedOut) << int(resCheckedOut) << outAlready << none;
        QTest::newRow("guest out who is not in")
            << 101 << int(resCheckedIn) << false << int(gsNone) << "out" << 0 << false
            << int(gsNone) << int(resCheckedIn) << "Gast ist noch nicht eingecheckt!" << none;
        // A guest cannot be in a room that is checked out, so taking back the guest's check-out
        // takes the room back to resCheckedIn as well, and the telephone is told again.
        QTest::newRow("undo a guest's check-out opens the room")
            << 101 << int(resCheckedOut) << false << int(gsCheckedOut) << "reout" << 0 << true
            << int(gsCheckedIn) << int(resCheckedIn) << none << "in 101 Erika Gast";
        QTest::newRow("undo a guest's check-out in a room another booking is in")
            << 101 << int(resCheckedOut) << true << int(gsCheckedOut) << "reout" << 0 << false
            << int(gsCheckedOut) << int(resCheckedOut)
            << "Re-Check-Out nicht möglich, da bereits eine anderes Check-In für dieses Zimmer "
               "vorliegt."
            << none;
        // Here the room was never closed, so only the guest's status goes back and no notice is
        // due.
        QTest::newRow("undo a guest's check-out in a room still in")
            << 101 << int(resCheckedIn) << false << int(gsCheckedOut) << "reout" << 0 << true
            << int(gsCheckedIn) << int(resCheckedIn) << none << none;
        QTest::newRow("undo the check-out of a guest not out")
            << 101 << int(resCheckedIn) << false << int(gsCheckedIn) << "reout" << 0 << false
            << int(gsCheckedIn) << int(resCheckedIn) << none << none;
    }
    void guestStates()
    {
        QFETCH(int, room);
        QFETCH(int, roomFrom);
        QFETCH(bool, occupied);
        QFETCH(int, guestFrom);
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(int, guestTo);
        QFETCH(int, roomTo);
        QFETCH(QString, messages);
        QFETCH(QString, tel);
        TTestDataModule m(QString(), kBookingSetup);
        // Puts a row of booking 900 into room 101. It lasts until day 2 and so covers the night of
        // day 1, on which the booking under test wants to check in. RES_STATUS is written as a
        // bare number and has to be kept in step with the status values the booking code reads.
        if (occupied)
            SqlRun(m.Conn(),
                   QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                  "RES_OBJ, RES_STATUS) values (900, 900, '%1', '%2', 101, 4)")
                       .arg(Day(-5).toSqlText(), Day(2).toSqlText()));
        TBuchung b;
        b.Nr = 5;
        b.KndNr = 1;
        TReserv *r = GuardNewRes(b, room, Day(1), Day(4));
        r->Status = TReservStatus(roomFrom);
        // Starts as an option so that the last check of this test can tell whether the check-in
        // made it firm.
        r->Typ = rtOption;
        TGast *g = GuardNewGast(b, 2, r, QStringLiteral("Gast"), Day(1), Day(4));
        g->Status = TGastStatus(guestFrom);
        // A second room with its own guest in the same booking. It serves the "in-foreign" action
        // and the later check that a guest is not reported as being in a room that is not his.
        TReserv *other = GuardNewRes(b, 102, Day(1), Day(4));
        TGast *foreign = GuardNewGast(b, 3, other, QStringLiteral("Zweit"), Day(1), Day(4));
        // An answer is queued only for rows that expect a question; the others run with nothing
        // prepared.
        if (answer)
            m.Env.Msgs().QueueAnswer(answer);
        bool ok = false;
        // The action names stand for calls: "rein" takes a check-in back, "reout" takes a
        // check-out back and is the final else. A misspelt action in a row would therefore run as
        // "reout".
        if (action == u"in")
            ok = b.CheckInGast(r, g, Day(1));
        else if (action == u"in-later")
            ok = b.CheckInGast(r, g, Day(2));
        else if (action == u"in-foreign")
            ok = b.CheckInGast(r, foreign, Day(1));
        else if (action == u"rein")
            ok = b.ReCheckInGast(r, g);
        else if (action == u"out")
            ok = b.CheckOutGast(r, g, Day(4));
        else
            ok = b.ReCheckOutGast(r, g);
        QCOMPARE(ok, result);
        QCOMPARE(int(g->Status), guestTo);
        QCOMPARE(int(r->Status), roomTo);
        QCOMPARE(Joined(m), messages);
        // The notices are passed on by a call of their own, so it has to come before the
        // comparison with what the recorder has collected.
        b.TellTelNotices();
        QCOMPARE(m_tel.join(u';'), tel);
        // The two queries must agree with the final status, also after a refused action. For a
        // guest at gsCheckedIn the first gives true and the second false; at gsNone both give
        // false.
        QCOMPARE(b.IsGastCheckedIn(r, g), guestTo == gsCheckedIn);
        QCOMPARE(b.IsGastCheckedOut(r, g), guestTo == gsCheckedOut);
        // Asked about the wrong room the answer is no, even when g is checked in, because the
        // query looks at the pair of room and guest and not at the guest alone.
        QVERIFY(!b.IsGastCheckedIn(other, g));
        // An option becomes firm when its room is checked in.
        if (action == u"in" && roomFrom != resCheckedIn)
            QCOMPARE(int(r->Typ), int(ok ? rtFest : rtOption));
    }

    // The four room-level calls accept a null reservation: they return false and show the same
    // error, instead of touching the pointer.
    void missingReservationsAreNamed()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        QVERIFY(!b.CheckInRes(nullptr, Day(1)));
        QVERIFY(!b.CheckOutRes(nullptr, Day(1)));
        QVERIFY(!b.ReCheckInRes(nullptr));
        QVERIFY(!b.ReCheckOutRes(nullptr));
        // One list of four equal texts checks at once that each call reported exactly one message.
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList(4, QStringLiteral("Reservierung nicht gefunden.")));
        // value(0) gives a default entry when the list is empty, so a missing message shows up as
        // a failed comparison and not as an access outside the list.
        QCOMPARE(int(m.Env.Msgs().Requests().value(0).DlgType), int(mtError));
    }

    // The guest follows the room through a planned move only in order.
    void aMovedGuestChecksInAfterLeavingThePreviousRoom()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TMove mv;
        // Starting point: the guest is in room 101, and the continuation in 102 has not begun.
        // Statuses are set directly, so no messages or notices from an earlier check-in disturb
        // the counts below.
        mv.r1->Status = resCheckedIn;
        mv.g1->Status = gsCheckedIn;
        QVERIFY(!mv.b.CheckInRes(mv.r2, Day(3)));
        QCOMPARE(
            m.Env.Msgs().Texts().value(0),
            QStringLiteral("Diese Reservierung ist ein Umzug von Zimmer 101. Bitte checken Sie "
                           "dieses zuerst aus."));
        // The guest-level call has its own refusal with its own text, as the guest could otherwise
        // be in both rooms at once.
        QVERIFY(!mv.b.CheckInGast(mv.r2, mv.g2, Day(3)));
        QCOMPARE(m.Env.Msgs().Texts().value(1),
                 QStringLiteral("Der Gast \"Gast\" sollte zuerst aus Zimmer 101 ausgezogen sein."));
        // Both refused calls must leave the continuation untouched, or the automatic check-in
        // below would prove nothing.
        QCOMPARE(int(mv.g2->Status), int(gsNone));
        QCOMPARE(int(mv.r2->Status), int(resNone));
        // Checking the guest out of the first room checks the continuation in.
        QVERIFY(mv.b.CheckOutGast(mv.r1, mv.g1, Day(3)));
        // A guest with a continuation gets gsMovedOut and not gsCheckedOut, and the follow-up
        // entry gets gsMovedIn. This keeps a move apart from a real departure and arrival.
        QCOMPARE(int(mv.g1->Status), int(gsMovedOut));
        QCOMPARE(int(mv.g2->Status), int(gsMovedIn));
        QCOMPARE(int(mv.r2->Status), int(resMovedIn));
        mv.b.TellTelNotices();
        // Exactly one notice is expected, for the new room. The guest's leaving of room 101 adds
        // none of its own.
        QCOMPARE(m_tel, QStringList {QStringLiteral("in 102 Erika Gast")});
        // Once the continuation is checked in, the check-out of the first part can no longer be
        // taken back, since that would put the guest into 101 and 102 together. The refusal leaves
        // gsMovedOut as it was.
        QVERIFY(!mv.b.ReCheckOutGast(mv.r1, mv.g1));
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 QStringLiteral("Re-Check-Out nicht möglich, da bereits ein Umzug und Check-In auf "
                                "Zimmer 102 durchgeführt wurde."));
        QCOMPARE(int(mv.g1->Status), int(gsMovedOut));
    }

    // The target is written as a word and turned into a pointer in the test: "other" is room 102,
    // "own" the room the guest already has, "none" a null pointer.
    void movingAGuest_data()
    {
        QTest::addColumn<int>("guestFrom");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("showMsg");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("planned") << int(gsNone) << "other" << true << true << "";
        QTest::newRow("checked out")
            << int(gsCheckedOut) << "other" << true << false << "Gast ist bereits ausgezogen!";
        // With showMsg off the refusal is the same but silent, so callers that use it must look at
        // the return value.
        QTest::newRow("checked out, silently")
            << int(gsCheckedOut) << "other" << false << false << "";
        QTest::newRow("into its own room") << int(gsCheckedIn) << "own" << true << false
                                           << "Gast ist in dieses Zimmer bereits eingecheckt!";
        QTest::newRow("without target")
            << int(gsNone) << "none" << true << false << "Reservierung/Gast nicht gefunden.";
    }
    // MoveGastTo splits one stay into two entries. For a stay from day 1 to 5 moved on day 3, the
    // old entry is cut to 1 to 3 and a new one from 3 to 5 is added for the target room.
    void movingAGuest()
    {
        QFETCH(int, guestFrom);
        QFETCH(QString, target);
        QFETCH(bool, showMsg);
        QFETCH(bool, result);
        QFETCH(QString, message);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        TReserv *r1 = GuardNewRes(b, 101, Day(1), Day(5));
        TReserv *r2 = GuardNewRes(b, 102, Day(1), Day(5));
        TGast *g = GuardNewGast(b, 2, r1, QStringLiteral("Gast"), Day(1), Day(5));
        g->Status = TGastStatus(guestFrom);
        // Set so that the comparison further down can show that the new entry takes this value
        // over from the old one.
        g->BeSteuer = 1;
        TReserv *to = target == u"other" ? r2 : target == u"own" ? r1 : nullptr;
        QCOMPARE(b.MoveGastTo(r1, to, g, Day(3), false, showMsg), result);
        QCOMPARE(Joined(m), message);
        // A refused move adds no entry, so the list keeps its single guest.
        QCOMPARE(int(b.GastList.size()), result ? 2 : 1);
        if (!result)
            return;
        // The new entry stands behind the original one. The old entry points forward to the new
        // room and the new one back to the old room, the same linking that TMove builds by hand.
        const TGast *n = b.GastList[1].get();
        QCOMPARE(g->bis, Day(3));
        QCOMPARE(g->ResZu, r2);
        QCOMPARE(n->Res, r2);
        QCOMPARE(n->ResVon, r1);
        QCOMPARE(n->von, Day(3));
        QCOMPARE(n->bis, Day(5));
        QCOMPARE(n->BeSteuer, 1);
        // The new entry begins as not checked in; the move only plans the second part.
        QCOMPARE(int(n->Status), int(gsNone));
    }

    // The digit in an action tells which part of the TMove pair is meant: "von2" starts the second
    // part a day later, "bis1" and "bis2" end a part a day later, "del1" and "del2" cancel one.
    void moveLinksGuardThePeriod_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status1");
        QTest::addColumn<int>("status2");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        // Both rows that shift the start of the continuation expect this same text, whether or not
        // the guest has already moved in.
        const QString fromMove
            = QStringLiteral("Diese Belegung resultiert aus einem Umzug von Zimmer 101. Der "
                             "Beginn kann daher zeitlich nicht verändert werden.");
        QTest::newRow("continuation starts later")
            << "von2" << int(resNone) << int(resNone) << false << fromMove;
        QTest::newRow("moved-in continuation starts later")
            << "von2" << int(resMovedOut) << int(resMovedIn) << false << fromMove;
        QTest::newRow("first part ends later")
            << "bis1" << int(resNone) << int(resNone) << false
            << "Es wurde bereits ein Umzug auf Zimmer 102 eingeplant. Die Reservierung kann "
               "daher zeitlich nicht verändert werden.";
        // Only the day at which the two parts meet is fixed by the link. The end of the
        // continuation is free, so it may go from day 5 to day 6.
        QTest::newRow("continuation ends later")
            << "bis2" << int(resNone) << int(resNone) << true << "";
        QTest::newRow("first part cancelled")
            << "del1" << int(resNone) << int(resNone) << false
            << "Dieser Belegung folgt ein Umzug auf Zimmer 102. Es kann daher keine Stornierung "
               "durchgeführt werden.";
        QTest::newRow("continuation cancelled")
            << "del2" << int(resNone) << int(resNone) << true << "";
        // Without the check-in this cancellation is allowed, as the row above shows. Here the
        // status forbids it.
        QTest::newRow("checked-in continuation cancelled")
            << "del2" << int(resMovedOut) << int(resMovedIn) << false
            << "Die Belegung ist bereits eingecheckt und kann daher nicht storniert werden.";
        // This part is checked out and also has a move after it. The expected first message is the
        // one about the status, so the status is tested before the link.
        QTest::newRow("checked-out first part cancelled")
            << "del1" << int(resCheckedOut) << int(resNone) << false
            << "Die Belegung ist bereits ausgecheckt und kann daher nicht storniert werden.";
    }
    void moveLinksGuardThePeriod()
    {
        QFETCH(QString, action);
        QFETCH(int, status1);
        QFETCH(int, status2);
        QFETCH(bool, result);
        QFETCH(QString, message);
        TTestDataModule m(QString(), kBookingSetup);
        TMove mv;
        mv.r1->Status = TReservStatus(status1);
        mv.r2->Status = TReservStatus(status2);
        // Keeps the guest in step with the room, as the first part counts as left in those rows.
        if (status1 == resMovedOut)
            mv.g1->Status = gsMovedOut;
        bool ok = false;
        // Changes the dates only and hands the remaining values back as they are, so a refusal can
        // come only from the period. For "von2" the call is (1, 0): day 3 becomes day 4 and the
        // end stays at day 5.
        auto change = [&](TReserv *r, int vonShift, int bisShift) {
            return mv.b.ChangeRes(r, r->Typ, r->von.addDays(vonShift), r->bis.addDays(bisShift),
                                  r->ObjTyp, r->Optbis, r->WunschObj, r->Verpflegung, nullptr,
                                  true);
        };
        if (action == u"von2")
            ok = change(mv.r2, 1, 0);
        else if (action == u"bis1")
            ok = change(mv.r1, 0, 1);
        else if (action == u"bis2")
            ok = change(mv.r2, 0, 1);
        else if (action == u"del1")
            ok = mv.b.DeleteRes(mv.r1);
        else
            ok = mv.b.DeleteRes(mv.r2);
        QCOMPARE(ok, result);
        QCOMPARE(m.Env.Msgs().Texts().value(0), message);
        if (!result) {
            // A refusal must leave nothing half done: both parts, the dates under test and the
            // link between the rooms are as before.
            QCOMPARE(int(mv.b.ReservList.size()), 2);
            QCOMPARE(mv.r1->bis, Day(3));
            QCOMPARE(mv.r2->von, Day(3));
            QCOMPARE(mv.r2->bis, Day(5));
            QCOMPARE(mv.r1->ResRefZu, mv.r2);
        } else if (action == u"del2") {
            // The guest's stay in the cancelled room stays in the booking without room.
            QCOMPARE(int(mv.b.ReservList.size()), 1);
            // The cancelled reservation has left the list, so mv.r2 must not be used from here on.
            // The links that pointed to it from the first part have to be cleared, otherwise they
            // would lead to a reservation that is no longer in the booking.
            QVERIFY(!mv.r1->ResRefZu);
            QVERIFY(!mv.g1->ResZu);
            QCOMPARE(int(mv.b.GastList.size()), 2);
            QVERIFY(!mv.b.GastList[1]->Res);
            QVERIFY(!mv.b.GastList[1]->ResVon);
        }
    }

    // The number decides whether the question appears: 7 counts as stored, 0 as new. No and cancel
    // have the same effect, as both leave the reservation as it is.
    void changingTheCategoryOfAStoredReservationAsks_data()
    {
        QTest::addColumn<int>("nr");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::newRow("stored, yes") << 7 << int(mrYes) << true;
        QTest::newRow("stored, no") << 7 << int(mrNo) << false;
        QTest::newRow("stored, cancel") << 7 << int(mrCancel) << false;
        QTest::newRow("new, no question") << 0 << 0 << true;
    }
    void changingTheCategoryOfAStoredReservationAsks()
    {
        QFETCH(int, nr);
        QFETCH(int, answer);
        QFETCH(bool, result);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = GuardNewRes(b, 101, Day(1), Day(3));
        r->Nr = nr;
        // Cleared by hand so that the later comparison can show whether the change of category set
        // it.
        r->timeChanged = false;
        if (answer)
            m.Env.Msgs().QueueAnswer(answer);
        // The dates stay the same and only the category goes from DZ to EZ, with no wished room.
        // What happens is therefore the result of the category change alone.
        QCOMPARE(b.ChangeRes(r, r->Typ, r->von, r->bis, QStringLiteral("EZ"), r->Optbis, 0,
                             r->Verpflegung, nullptr, false),
                 result);
        const QString question
            = QStringLiteral("Möchten Sie die Zimmerkategorie wirklich von DZ auf EZ umbuchen?");
        if (nr) {
            QCOMPARE(m.Env.Msgs().Texts().value(0), question);
            QCOMPARE(m.Env.Msgs().Requests().value(0).Buttons, int(mbYes | mbNo | mbCancel));
        } else {
            QVERIFY(!m.Env.Msgs().Texts().contains(question));
        }
        QCOMPARE(r->ObjTyp, result ? QStringLiteral("EZ") : QStringLiteral("DZ"));
        // A new category needs a new room just as new dates do, so timeChanged is set by it too.
        // After a refusal it stays false.
        QCOMPARE(r->timeChanged, result);
        // The new category's room was assigned at once.
        QCOMPARE(r->ObjNr, result ? 201 : 101);
    }

    void guestsFollowAChangedPeriod()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = GuardNewRes(b, 101, Day(1), Day(5));
        // The three guests cover the cases for a room going from days 1 to 5 to days 3 to 7. A
        // guest date that equals the room's old start or end moves with it, another date stays. So
        // 1 to 5 becomes 3 to 7, 3 to 5 becomes 3 to 7, and 1 to 2 becomes 3 to 2.
        TGast *whole = GuardNewGast(b, 1, r, QStringLiteral("Muster"), Day(1), Day(5));
        TGast *later = GuardNewGast(b, 2, r, QStringLiteral("Gast"), Day(3), Day(5));
        TGast *first = GuardNewGast(b, 3, r, QStringLiteral("Zweit"), Day(1), Day(2));
        QVERIFY(b.ChangeRes(r, r->Typ, Day(3), Day(7), r->ObjTyp, r->Optbis, 0, r->Verpflegung,
                            nullptr, true));
        QCOMPARE(whole->von, Day(3));
        QCOMPARE(whole->bis, Day(7));
        QCOMPARE(later->von, Day(3));
        QCOMPARE(later->bis, Day(7));
        // Its dates are now inverted: it loses the room but stays in the booking.
        QCOMPARE(first->von, Day(3));
        QCOMPARE(first->bis, Day(2));
        QVERIFY(!first->Res);
        QCOMPARE(int(b.GastList.size()), 3);
        QVERIFY(m.Env.Msgs().Texts().contains(
            QStringLiteral("Die Gastanreise und -abreise wurde angepaßt.  Bitte überprüfen Sie die "
                           "Änderungen in der Buchung.")));
        // Guests with the room's own dates follow without a word.
        m.Env.Msgs().Clear();
        // The two guests still in the room now have exactly its dates, 3 to 7, and simply follow
        // to day 8. The third has no room any more and is not affected.
        QVERIFY(b.ChangeRes(r, r->Typ, Day(3), Day(8), r->ObjTyp, r->Optbis, 0, r->Verpflegung,
                            nullptr, true));
        QCOMPARE(whole->bis, Day(8));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
    }

    // Start and end on the same day leave no night to charge. The call must fail before it writes
    // anything, so the reservation and the start of its first detail are compared with the old
    // values.
    void aPeriodWithoutNightsIsRefusedUnchanged()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        TReserv *r = GuardNewRes(b, 101, Day(1), Day(5));
        QVERIFY(!b.ChangeRes(r, r->Typ, Day(5), Day(5), r->ObjTyp, r->Optbis, 0, r->Verpflegung,
                             nullptr, true));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {QStringLiteral("Interner Fehler: ResDetails")});
        QCOMPARE(m.Env.Msgs().Requests().value(0).Buttons, int(mbCancel));
        QCOMPARE(r->von, Day(1));
        QCOMPARE(r->bis, Day(5));
        QCOMPARE(r->Details.First()->von, Day(1));
    }

    // The stay runs from day 1 to day 5. Moving on the first or the last day would leave one of
    // the two parts without a night, so the limits themselves are refused just like a day after
    // the stay.
    void aMoveDayOutsideTheStayIsRefused_data()
    {
        QTest::addColumn<int>("day");
        QTest::newRow("arrival day") << 1;
        QTest::newRow("departure day") << 5;
        QTest::newRow("after the stay") << 7;
    }
    void aMoveDayOutsideTheStayIsRefused()
    {
        QFETCH(int, day);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        TReserv *r = GuardNewRes(b, 101, Day(1), Day(5));
        QVERIFY(!b.MoveResTo(r, Day(day), QStringLiteral("DZ"), 102));
        QVERIFY(m.Env.Msgs().Texts().value(0).startsWith(QStringLiteral("Der Umzug muß")));
        // A refused move creates no second reservation, does not shorten the first and sets no
        // link.
        QCOMPARE(int(b.ReservList.size()), 1);
        QCOMPARE(r->bis, Day(5));
        QVERIFY(!r->ResRefZu);
    }

    // Reservations as "nr=50 room=102 stored=101 von=1 bis=4 wish=102 wait changed in chosen";
    // a stored one (nr set) has its row in the database, with the room "stored" (else its
    // room), and its number among the loaded ones.
    void roomAssignment_data()
    {
        // The expected rooms are listed in the order of the reservations in the booking, not in
        // the order in which rooms are given out. The two can differ, as several rows show.
        QTest::addColumn<QStringList>("reservations");
        QTest::addColumn<QList<int>>(
            "blocked"); // rooms another booking holds from the 1st to the 9th
        QTest::addColumn<QList<int>>("rooms"); // 0: on the waiting list
        QTest::newRow("two new ones take the lowest rooms")
            << QStringList {"von=1 bis=3", "von=1 bis=3"} << QList<int> {} << QList<int> {101, 102};
        // By position the first reservation would get 101. The second one asks for 101 while it is
        // free, so it is served first and the other goes to 102.
        QTest::newRow("a free wished room goes first")
            << QStringList {"von=1 bis=3", "von=1 bis=3 wish=101"} << QList<int> {}
            << QList<int> {102, 101};
        // Both need the night of day 2 and only 101 is left. The one starting on day 1 gets it
        // although it is second in the list, and the one starting on day 2 waits.
        QTest::newRow("the earlier group takes the last room")
            << QStringList {"von=2 bis=5", "von=1 bis=3"} << QList<int> {102}
            << QList<int> {0, 101};
        QTest::newRow("a new one keeps the room it was given")
            << QStringList {"von=1 bis=3 room=102"} << QList<int> {} << QList<int> {102};
        // Once the period of a stored reservation has changed, its old room gives it no
        // preference: it is placed again and lands in 101. The two rows after this one show the
        // exceptions, a wish for the room and a guest already in it.
        QTest::newRow("a stored one lengthened takes the lowest free room")
            << QStringList {"nr=50 room=102 von=1 bis=4 changed"} << QList<int> {}
            << QList<int> {101};
        QTest::newRow("a stored one lengthened keeps its wished room")
            << QStringList {"nr=50 room=102 von=1 bis=4 changed wish=102"} << QList<int> {}
            << QList<int> {102};
        QTest::newRow("a checked-in one keeps its room")
            << QStringList {"nr=50 room=102 von=1 bis=4 changed in"} << QList<int> {}
            << QList<int> {102};
        QTest::newRow("a checked-in one lengthened holds its room against a new one")
            << QStringList {"nr=50 room=101 von=1 bis=4 changed in", "von=3 bis=5"} << QList<int> {}
            << QList<int> {101, 102};
        // The nights 1 to 3 and 2 to 4 share day 2, so the new reservation cannot have 101 and
        // goes to 102.
        QTest::newRow("a stored one unchanged blocks its room")
            << QStringList {"nr=50 room=101 von=1 bis=3", "von=2 bis=4"} << QList<int> {}
            << QList<int> {101, 102};
        QTest::newRow("a new one's changed wish goes before the room it was given")
            << QStringList {"von=1 bis=3 room=101 wish=102"} << QList<int> {} << QList<int> {102};
        QTest::newRow("a new one keeps the room it was given when its wish is taken")
            << QStringList {"von=1 bis=3 room=101 wish=102"} << QList<int> {102}
            << QList<int> {101};
        // Posting gave the stored waiting one a room in memory: it is assigned anew, and the
        // room it was given is no longer free for the other one.
        QTest::newRow("a waiting one given a room in memory is assigned anew")
            << QStringList {"nr=50 room=101 stored=0 von=1 bis=3", "von=2 bis=4"} << QList<int> {}
            << QList<int> {101, 102};
        QTest::newRow("a waiting one given a room in memory waits again for the last room")
            << QStringList {"von=1 bis=3", "nr=50 room=102 stored=0 von=2 bis=4"}
            << QList<int> {102} << QList<int> {101, 0};
        // The database row still has room 101 for these nights, but it belongs to this same
        // reservation, which now stands in 102. So 101 counts as free and goes to the new one.
        QTest::newRow("a room set by hand on a stored one is kept")
            << QStringList {"nr=50 room=102 stored=101 von=1 bis=3 chosen", "von=1 bis=3"}
            << QList<int> {} << QList<int> {102, 101};
        QTest::newRow("a room set by hand holds its nights against a new one")
            << QStringList {"von=1 bis=3 room=101 chosen", "von=2 bis=4"} << QList<int> {}
            << QList<int> {101, 102};
        // Both want the nights from day 1 to 3 and only 101 is free. The new one gets it although
        // the waiting one stands first in the list.
        QTest::newRow("a new one wins the last room over a waiting one")
            << QStringList {"nr=50 von=1 bis=3 wait", "von=1 bis=3"} << QList<int> {102}
            << QList<int> {0, 101};
    }
    void roomAssignment()
    {
        QFETCH(QStringList, reservations);
        QFETCH(QList<int>, blocked);
        QFETCH(QList<int>, rooms);
        TTestDataModule m(QString(), kBookingSetup);
        // The room number also serves as the number of the blocking reservation, since the first
        // arg() fills both places marked %1. Booking 900 keeps these rows apart from booking 1
        // under test.
        for (int room : blocked)
            SqlRun(m.Conn(),
                   QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                  "RES_OBJTYP, RES_OBJ) values (%1, 900, '%2', '%3', 'DZ', %1)")
                       .arg(room)
                       .arg(Day(1).toSqlText(), Day(9).toSqlText()));
        TBuchung b;
        // Must equal the RES_BUCHNR written for the stored reservations below, so that those rows
        // belong to this booking.
        b.Nr = 1;
        b.KndNr = 1;
        for (const QString &spec : reservations) {
            QHash<QString, int> v;
            QSet<QString> flags;
            for (const QString &t : spec.split(u' ')) {
                // A word with "=" is a number stored under its name, a word without it is a flag.
                // "nr=50 room=102 changed" gives nr 50, room 102 and the flag "changed".
                const int eq = t.indexOf(u'=');
                if (eq < 0)
                    flags << t;
                else
                    v[t.left(eq)] = t.mid(eq + 1).toInt();
            }
            // A room that is not given reads as 0, which means no room yet. The keys von and bis
            // must be present in a spec, as they set the period.
            TReserv *r = GuardNewRes(b, v.value(QStringLiteral("room")),
                                     Day(v[QStringLiteral("von")]), Day(v[QStringLiteral("bis")]));
            r->Nr = v.value(QStringLiteral("nr"));
            r->WunschObj = v.value(QStringLiteral("wish"));
            r->WarteListe = flags.contains(QStringLiteral("wait"));
            r->ObjChosen = flags.contains(QStringLiteral("chosen"));
            if (flags.contains(QStringLiteral("in")))
                r->Status = resCheckedIn;
            if (r->Nr) {
                r->timeChanged = flags.contains(QStringLiteral("changed"));
                // The room in the database may differ from the room in memory. "room=101 stored=0"
                // describes a reservation that waits according to its row but has been given 101
                // since; without "stored" both are the same.
                r->StoredObjNr = v.value(QStringLiteral("stored"), r->ObjNr);
                // The booking keeps the numbers of the reservations it was loaded with, as text.
                // The test fills this list itself because the booking was not loaded from the
                // database.
                b.oldResNrs << QString::number(r->Nr);
                // As stored: one night shorter when it was lengthened since.
                SqlRun(m.Conn(),
                       QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                      "RES_OBJTYP, RES_OBJ) values (%1, 1, '%2', '%3', 'DZ', %4)")
                           .arg(r->Nr)
                           .arg(r->von.toSqlText(),
                                (r->timeChanged ? r->bis.addDays(-1) : r->bis).toSqlText())
                           .arg(r->StoredObjNr));
            }
        }
        QVERIFY(b.ValidateRes(false));
        QList<int> got;
        for (const auto &r : b.ReservList) {
            // Whatever the case, being on the waiting list and having room 0 go together, and each
            // reservation is marked as validated afterwards.
            QCOMPARE(r->WarteListe, r->ObjNr == 0);
            QVERIFY(r->validiert);
            got << r->ObjNr;
        }
        QCOMPARE(got, rooms);
    }

    // A wished room that cannot be given is no silent loss: the check says why.
    void aWishedRoomNotGivenIsExplained()
    {
        TTestDataModule m(QString(), kBookingSetup);
        SqlRun(m.Conn(),
               QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, "
                              "RES_OBJ) values (900, 900, '%1', '%2', 'DZ', 102)")
                   .arg(Day(1).toSqlText(), Day(9).toSqlText()));
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = GuardNewRes(b, 0, Day(2), Day(4));
        // The wish is for 102, which booking 900 holds from day 1 to day 9. The reservation still
        // gets a room, 101, and the check succeeds; the message is for information only.
        r->WunschObj = 102;
        QVERIFY(b.ValidateRes(true));
        QCOMPARE(r->ObjNr, 101);
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {"Das Wunschzimmer 102 ist vom 02.03.2027 bis 04.03.2027 nicht "
                              "verfügbar. Die Reservierung erhält Zimmer 101."});
        QCOMPARE(int(m.Env.Msgs().Requests().value(0).DlgType), int(mtInformation));
    }

    // The two rows store an option once with a room and once on the waiting list. Type and option
    // date must survive in both.
    void anOptionIsStoredWithItsDate_data()
    {
        QTest::addColumn<bool>("roomFree");
        QTest::newRow("a room is free") << true;
        QTest::newRow("every room is taken") << false;
    }
    void anOptionIsStoredWithItsDate()
    {
        QFETCH(bool, roomFree);
        TTestDataModule m(QString(), kBookingSetup);
        if (!roomFree)
            SqlRun(m.Conn(),
                   QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                  "RES_OBJTYP, RES_OBJ) values (900, 900, '%1', '%2', 'EZ', 201)")
                       .arg(Day(1).toSqlText(), Day(9).toSqlText()));
        // Without these two settings the row with no free room would not get past the check when
        // saving. A margin of 100 percent lets as many reservations wait as the category has
        // rooms.
        MandantVorgaben->UEBERBUCHEN = true;
        SqlRun(m.Conn(), QStringLiteral("update OBJTYP set OBJT_UEBERBSPANNE = 100"));
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = b.AddRes(rtOption, Day(2), Day(4), QStringLiteral("EZ"), Day(1), 0, false, 1,
                              0, 0, 1, 0, 0, 0, QStringLiteral("STANDARD"), 60);
        QCOMPARE(r->WarteListe, !roomFree);
        QCOMPARE(r->ObjNr, roomFree ? 201 : 0);
        QVERIFY(b.SaveBuchung());
        // Loaded into a second object, so the comparisons see what was written to the database and
        // not what is left in memory.
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        QCOMPARE(int(l.ReservList[0]->Typ), int(rtOption));
        QCOMPARE(l.ReservList[0]->Optbis, Day(1));
        QCOMPARE(l.ReservList[0]->WarteListe, !roomFree);
    }

    // Each case has one reservation more than there are rooms, so exactly one is left over. The
    // margin is a percentage of the rooms in the category and limits how many may wait.
    void overbooking_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("otherWaitingType"); // -1: none
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        const QString head = QStringLiteral("Für 1 Reservierung(en) vom Typ \"DZ\" sind vom "
                                            "04.03.2027 bis 06.03.2027 keine Zimmer mehr "
                                            "verfügbar. ");
        // 50 percent of 2 rooms would allow one waiting reservation. It is refused all the same,
        // because the general switch is off and the margin then does not count.
        QTest::newRow("not allowed")
            << false << 50 << 2 << -1 << false << head + "Bitte ändern Sie Ihre Eingabe. ";
        QTest::newRow("allowed without margin") << true << 0 << 2 << -1 << false
                                                << head
                + "Die Überbuchungsspanne ist um 1 Zimmer überschritten. Bitte ändern Sie "
                  "Ihre Eingabe. ";
        // 10 percent of 15 rooms is 1.5, rounded to 2, so the one reservation left over fits.
        QTest::newRow("within the margin, 1.5 rounds to 2")
            << true << 10 << 15 << -1 << true
            << head + "Es wurde eine Wartelisten-Reservierung vorgenommen.";
        // 10 percent of 10 rooms allows 1. The reservation waiting in the other booking has type 2
        // and is left out, so 1 of 1 is used.
        QTest::newRow("an inquiry waiting elsewhere does not count")
            << true << 10 << 10 << 2 << true
            << head + "Es wurde eine Wartelisten-Reservierung vorgenommen.";
        // The same numbers with type 0 in the other booking: now 2 are waiting where 1 is allowed,
        // so the margin is exceeded by 1.
        QTest::newRow("a firm reservation waiting elsewhere counts")
            << true << 10 << 10 << 0 << false
            << head
                + "Die Überbuchungsspanne ist um 1 Zimmer überschritten. Bitte ändern Sie "
                  "Ihre Eingabe. ";
    }
    void overbooking()
    {
        QFETCH(bool, allowed);
        QFETCH(int, margin);
        QFETCH(int, rooms);
        QFETCH(int, otherWaitingType);
        QFETCH(bool, result);
        QFETCH(QString, message);
        // The category is created here because the margin differs by row. One more statement is
        // taken from the common setup by its position, so a change in the order of kBookingSetup
        // affects this test.
        QStringList setup {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, "
                                          "OBJT_UEBERBSPANNE) values ('DZ', 'Doppel', %1)")
                               .arg(margin),
                           kBookingSetup[5]};
        for (int i = 1; i <= rooms; ++i)
            setup << QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (%1, "
                                    "%1, 'DZ')")
                         .arg(100 + i);
        TTestDataModule m(QString(), setup);
        // The row has no room, so it is a waiting one. Its period from day 5 to 9 overlaps the
        // tested one from 4 to 6 on the night of day 5; without a common night it would not
        // matter.
        if (otherWaitingType >= 0)
            SqlRun(m.Conn(),
                   QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                  "RES_OBJTYP, RES_TYP) values (900, 900, '%1', '%2', 'DZ', %3)")
                       .arg(Day(5).toSqlText(), Day(9).toSqlText())
                       .arg(otherWaitingType));
        MandantVorgaben->UEBERBUCHEN = allowed;
        TBuchung b;
        b.KndNr = 1;
        // The loop includes the upper limit on purpose: 2 rooms give 3 reservations.
        for (int i = 0; i <= rooms; ++i)
            GuardNewRes(b, 0, Day(4), Day(6));
        QCOMPARE(b.ValidateRes(true), result);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {message});
        // The kind of dialog differs with the outcome: a confirmation when the reservation may
        // wait, an error when the input has to be changed.
        QCOMPARE(int(m.Env.Msgs().Requests().value(0).DlgType),
                 int(result ? mtConfirmation : mtError));
        // All have the same dates and no wishes, so the rooms go out in list order and the last
        // one is left without.
        QVERIFY(b.ReservList.back()->WarteListe);
        QCOMPARE(b.ReservList.back()->ObjNr, 0);
        // Without messages the rooms are handed out the same way and nothing fails.
        m.Env.Msgs().Clear();
        // Reset so that the second check has to put the reservation on the waiting list again by
        // itself.
        b.ReservList.back()->WarteListe = false;
        QVERIFY(b.ValidateRes(false));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QVERIFY(b.ReservList.back()->WarteListe);
    }

    // Halves are rounded to the even number: 1.5 gives 2, 2.5 gives 2 and 3.5 gives 4. For the
    // inactive rooms, 50 percent of 25 + 2 is 13.5 and gives 14, while the 25 active ones alone
    // would give 12.5 and so 12.
    void allowedOverbooking_data()
    {
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("inactive");
        QTest::addColumn<int>("allowed");
        QTest::newRow("10 % of 15") << 10 << 15 << 0 << 2;
        QTest::newRow("10 % of 25: the even 2") << 10 << 25 << 0 << 2;
        QTest::newRow("10 % of 35: the even 4") << 10 << 35 << 0 << 4;
        QTest::newRow("inactive rooms count") << 50 << 25 << 2 << 14;
        QTest::newRow("no margin") << 0 << 40 << 0 << 0;
    }
    void allowedOverbooking()
    {
        QFETCH(int, margin);
        QFETCH(int, active);
        QFETCH(int, inactive);
        QFETCH(int, allowed);
        QStringList setup {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, "
                                          "OBJT_UEBERBSPANNE) values ('DZ', 'Doppel', %1)")
                               .arg(margin)};
        // The inactive rooms get the highest numbers: with 25 active and 2 inactive, rooms 126 and
        // 127 are the inactive ones.
        for (int i = 1; i <= active + inactive; ++i)
            setup << QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_INAKTIV) "
                                    "values (%1, %1, 'DZ', %2)")
                         .arg(100 + i)
                         .arg(i > active ? 1 : 0);
        TTestDataModule m(QString(), setup);
        QCOMPARE(TBuchungSpeicher::GetMaxUeberbuchAnzahl(QStringLiteral("DZ")), allowed);
        // Inactive rooms are never offered.
        QCOMPARE(int(TBuchungSpeicher::ObjectsAvailable(QStringLiteral("DZ"), Day(1), Day(2), {})
                         .size()),
                 active);
    }

    // A position is written as two digits, first invoiced and then cancelled. "10,01" is one
    // invoiced position and one that is not invoiced but cancelled; the latter does not hold the
    // reservation open.
    void aReservationIsInvoicedWhenNothingIsOpen_data()
    {
        QTest::addColumn<QString>("rows"); // per position: invoiced, cancelled
        QTest::addColumn<bool>("invoiced");
        QTest::newRow("no positions") << "" << true;
        QTest::newRow("only an invoiced one") << "10" << true;
        QTest::newRow("an open one") << "10,00" << false;
        QTest::newRow("an open one marked cancelled") << "10,01" << true;
    }
    void aReservationIsInvoicedWhenNothingIsOpen()
    {
        QFETCH(QString, rows);
        QFETCH(bool, invoiced);
        TTestDataModule m(QString(), kBookingSetup);
        int pos = 0;
        // Empty parts are skipped so that a case without positions makes no pass through the loop,
        // where row[0] and row[1] need two characters.
        for (const QString &row : rows.split(u',', Qt::SkipEmptyParts)) {
            ++pos;
            SqlRun(m.Conn(),
                   QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_TEXT, "
                                  "LK_ABGERECHNET, LK_DATASTORNO) values (%1, 1, 7, 'Logis', %2, "
                                  "%3)")
                       .arg(pos)
                       .arg(row[0])
                       .arg(row[1]));
        }
        // The positions are found through their reservation number 7 alone. No reservation with
        // that number is created here.
        QCOMPARE(TBuchungSpeicher::ResAbgerechnet(7), invoiced);
    }

    // A guest whose room is lengthened stays in that room: the added nights must be free.
    // Adding a reservation and saving the booking search the free rooms once while nothing is
    // stored in between (the embedded database tells; PostgreSQL searches each time), and
    // again, finding the rooms as they are now, when something was.
    void freeRoomsAreSearchedAgainOnlyAfterAChange_data()
    {
        QTest::addColumn<QString>("between"); // none, own, other
        // The expected room shows that the result is right, the number of searches that it was not
        // obtained by searching needlessly. When 101 is taken in between, the reservation must end
        // in 102 after a second search.
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("embeddedSearches");
        QTest::newRow("nothing stored in between") << "none" << 101 << 1;
        QTest::newRow("stored on this connection") << "own" << 102 << 2;
        QTest::newRow("stored by another workstation") << "other" << 102 << 2;
    }
    void freeRoomsAreSearchedAgainOnlyAfterAChange()
    {
        QFETCH(QString, between);
        QFETCH(int, room);
        QFETCH(int, embeddedSearches);
        TTestDataModule m(QString(), kBookingSetup);
        int searches = 0;
        // Counts the statements that look for free rooms by a piece of their text. If that query
        // is reworded, this piece must be changed with it, or nothing is counted.
        BeforeSqlStatement = [&](const QString &sql) {
            if (sql.contains(QStringLiteral("not exists (select 1 from RES R")))
                ++searches;
        };
        TBuchung b;
        b.KndNr = 1;
        // AddRes already searches and assigns a room, which makes the first count. Saving is the
        // point at which a second search may or may not be needed.
        TReserv *r = b.AddRes(rtFest, Day(1), Day(3), QStringLiteral("DZ"), TDateTime(), 0,
                              false, 2, 0, 0, 2, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        QCOMPARE(r->ObjNr, 101);
        // Takes room 101 from day 2 to 5, which collides with the new reservation from 1 to 3 on
        // the night of day 2.
        const QString taken = QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, "
                                             "RES_BIS, RES_OBJTYP, RES_OBJ) values (900, 900, "
                                             "'%1', '%2', 'DZ', 101)")
                                  .arg(Day(2).toSqlText(), Day(5).toSqlText());
        // The same row is written either through m.Conn() or through m.Db. The second way stands
        // for another workstation, whose changes must be noticed as well.
        if (between == "own")
            SqlRun(m.Conn(), taken);
        else if (between == "other")
            m.Db->Exec({taken});
        // The result is kept first and checked only after the hook is removed, since a failing
        // QVERIFY would leave the function while the hook still refers to the local counter.
        const bool saved = b.SaveBuchung();
        BeforeSqlStatement = nullptr;
        QVERIFY(saved);
        QCOMPARE(r->ObjNr, room);
        const bool embedded = DbKindOf(m.Conn()) == TDbKind::Sqlite;
        QCOMPARE(searches, embedded ? embeddedSearches : 2);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
    }

    // A rolled-back transaction takes its rows back, not the connection's count of changes:
    // the rooms found while they stood are not found again after it.
    void freeRoomsFoundInARolledBackTransactionAreSearchedAgain()
    {
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = GuardNewRes(b, 0, Day(1), Day(3));
        {
            // Inside the transaction both DZ rooms are taken from day 1 to 5, so the reservation
            // has to wait. That result is true only until the rollback.
            TTransaction t;
            for (int room : {101, 102})
                SqlRun(m.Conn(), QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, "
                                                "RES_BIS, RES_OBJTYP, RES_OBJ) values (%1, 900, "
                                                "'%2', '%3', 'DZ', %1)")
                                     .arg(room)
                                     .arg(Day(1).toSqlText(), Day(5).toSqlText()));
            QVERIFY(b.ValidateRes(false));
            QVERIFY(r->WarteListe);
            t.Rollback();
        }
        // With the rows gone the same call must find 101 free and take the reservation off the
        // waiting list. If the earlier search result were used again, it would go on waiting.
        QVERIFY(b.ValidateRes(false));
        QVERIFY(!r->WarteListe);
        QCOMPARE(r->ObjNr, 101);
    }

    // The other booking begins on day 4, the day the tested stay ends. Whether it has room 101 or
    // 102 decides if the longer stay can be saved.
    void aCheckedInStayIsLengthenedOnlyIntoFreeNights_data()
    {
        QTest::addColumn<int>("nextRoom");
        QTest::addColumn<bool>("saved");
        QTest::newRow("the room is free") << 102 << true;
        QTest::newRow("the room is booked next") << 101 << false;
    }
    void aCheckedInStayIsLengthenedOnlyIntoFreeNights()
    {
        QFETCH(int, nextRoom);
        QFETCH(bool, saved);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung next;
        next.KndNr = 3;
        // The room is requested as a wish and assigned while saving, so the comparison after it
        // makes sure that the obstacle really stands in the intended room.
        GuardNewRes(next, 0, Day(4), Day(6))->WunschObj = nextRoom;
        QVERIFY(next.SaveBuchung());
        QCOMPARE(next.ReservList[0]->ObjNr, nextRoom);

        TBuchung b;
        b.KndNr = 1;
        GuardNewRes(b, 101, Day(1), Day(4));
        // Succeeds also when the next booking has 101 from day 4: the day of departure is not an
        // occupied night, so 1 to 4 and 4 to 6 fit together.
        QVERIFY(b.SaveBuchung());
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        TReserv *r = l.ReservList[0].get();
        r->Status = resCheckedIn;
        QVERIFY(l.SaveBuchung());
        // Loaded again so that the change below starts from a checked-in stay as it is stored. The
        // pointer is then fetched anew from the list and not carried over from before the load.
        QVERIFY(l.LoadBuchung(b.Nr));
        r = l.ReservList[0].get();
        // The change from day 4 to day 6 is accepted in memory in both cases. Whether the added
        // nights of days 4 and 5 are free is decided only when the booking is saved.
        QVERIFY(l.ChangeRes(r, r->Typ, r->von, Day(6), r->ObjTyp, r->Optbis, r->WunschObj,
                            r->Verpflegung, nullptr, true));
        // Drops messages from the steps before, so that those compared at the end come from the
        // last save.
        m.Env.Msgs().Clear();
        QCOMPARE(l.SaveBuchung(), saved);
        // The room stays 101 in both cases. Even with 102 free for the nights, a checked-in guest
        // is not moved there to make the longer stay possible.
        QCOMPARE(r->ObjNr, 101);
        // Looks at the stored row itself: its end must be day 6 after a successful save and still
        // day 4 after a refused one, so a refusal has written no part of the change.
        QSqlQuery q = SqlRun(m.Conn(),
                             QStringLiteral("select count(*) from RES where RES_BUCHNR = "
                                            "%1 and RES_OBJ = 101 and RES_BIS = '%2'")
                                 .arg(b.Nr)
                                 .arg((saved ? Day(6) : Day(4)).toSqlText()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        if (!saved)
            QCOMPARE(m.Env.Msgs().Texts().value(0),
                     QStringLiteral("Zimmer 101 ist vom 01.03.2027 bis 06.03.2027 nicht "
                                    "durchgehend frei: eine andere Reservierung belegt es. Die "
                                    "eingecheckte Belegung kann daher nicht verlängert werden. "
                                    "Bitte ändern Sie Ihre Eingabe."));
        else
            QCOMPARE(m.Env.Msgs().Texts(), QStringList());
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so the moc file has to be
// included after it for the program to link.
QTEST_MAIN(TestBuchungGuards)
#include "tst_buchungguards.moc"
