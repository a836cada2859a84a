/*
 * Booking operations run on a second thread with a work context installed, and the tests check
 * what that thread answers, reads and reports. A scenario function prepares its data on the main
 * thread, passes a closure to OnWorker and turns the result into a short text that the test rows
 * name. OnWorker blocks until the thread has ended, after which the context's messages and reason
 * can be read here. The environment's message list shows whether a box would have appeared.
 * Telephone messages for the main link are delivered by the main event loop, so they arrive after
 * the worker is done.
 */
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkontostkz.h"
#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "booking/telverbuch.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "booking/prices/preisstamm.h"
#include "foundation/lookups/mandant.h"

#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

GASTRION_DB_TEST

namespace {

// Gives the first column of the first row as a number, or -1 when there is no row. A NULL value
// reads as 0.
int Scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toInt() : -1;
}

TDateTime Today(int d)
{
    return TDateTime::Today().addDays(d);
}

// Puts a reservation straight into the list without going through AddRes, so the caller decides on
// room and state. The booking owns it through a unique_ptr, so the returned pointer stays valid
// when the list grows. Details.First() relies on a new TReserv already having one detail, whose
// start is set to the arrival.
TReserv *NewRes(TBuchung &b, int room, int von, int bis)
{
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = QStringLiteral("DZ");
    r->ObjNr = room;
    r->von = Today(von);
    r->bis = Today(bis);
    r->Details.First()->von = r->von;
    r->Details.First()->AnzErw = 2;
    r->Details.First()->Preis = 80; // a manual price: posting needs no price list
    b.ReservList.push_back(std::move(r));
    return b.ReservList.back().get();
}

// Ties the guest to the reservation by pointer and copies the dates as they are now; a later
// change to the reservation's days does not reach the guest by itself.
TGast *NewGast(TBuchung &b, TReserv *res, TGastStatus status)
{
    auto g = std::make_unique<TGast>();
    g->KndNr = 2;
    g->Name1 = QStringLiteral("Gast");
    g->Res = res;
    g->von = res->von;
    g->bis = res->bis;
    g->Status = status;
    b.GastList.push_back(std::move(g));
    return b.GastList.back().get();
}

// Runs the call on a thread of its own with the context installed there; what the call threw
// comes back as its text.
QString OnWorker(const std::shared_ptr<TWorkContext> &context, const std::function<QString()> &call)
{
    // The closures capture locals by reference. That works without a lock because wait() returns
    // after the thread has ended, and only then is the answer read.
    QString answer;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // An exception leaving the thread function would end the program, so its text becomes the
        // answer. A scenario that throws thus fails its comparison with the reason in view.
        try {
            // The guard is created and destroyed on the worker, also when the call throws. With a
            // null context it stays empty and the call runs with no context installed.
            std::optional<TUseWorkContext> use;
            if (context)
                use.emplace(context);
            answer = call();
        } catch (const std::exception &e) {
            answer = QString::fromStdString(e.what());
        }
    }));
    worker->start();
    // While the main thread waits here its event loop stands still; whatever the worker posts to
    // it is handled later, when a test processes events.
    worker->wait();
    return answer;
}

// A room with a minibar charge besides its lodging is cancelled: the charge is cancelled with it
// or moves to the booking's account.
QString CancelRoomWithCharge(TTestDataModule &, const std::shared_ptr<TWorkContext> &context)
{
    TBuchung b;
    b.KndNr = 1;
    TReserv *r = b.AddRes(rtFest, Today(100), Today(102), QStringLiteral("DZ"), TDateTime(), 0,
                          false, 2, 0, 0, 2, 0, 0, 0, QStringLiteral("STANDARD"), 80);
    // The extra position is what makes cancelling the room a matter of choice. It goes to the
    // account found by the reservation pointer, because the booking has not been saved yet.
    auto charge = std::make_unique<TLeistKontoPos>();
    charge->IsNew = true;
    charge->LSTArt = LKA_LEISTUNG;
    charge->LSTNr = 7;
    charge->Text = QStringLiteral("Minibar");
    charge->Menge = 1;
    charge->Summe = 12;
    charge->von = charge->bis = Today(100);
    b.Konten->GetKonto(b.Nr, r->Nr, -1, 0, r)->AddPos(std::move(charge));
    return OnWorker(context, [&] {
        // "refused" is the outcome of no row, so a failing DeleteRes cannot pass for one of the
        // two expected results.
        if (!b.DeleteRes(r))
            return QStringLiteral("refused");
        // Looks in the account without room or reservation. A position marked as deleted there
        // does not count as moved.
        for (const auto &p : b.Konten->GetKonto(b.Nr, -1, -1, 0, nullptr)->PosList)
            if (p->Text == u"Minibar" && !p->Deleted)
                return QStringLiteral("moved to the booking");
        return QStringLiteral("cancelled");
    });
}

QString ChangeCategory(TTestDataModule &, const std::shared_ptr<TWorkContext> &context)
{
    TBuchung b;
    b.KndNr = 1;
    TReserv *r = NewRes(b, 101, 1, 3);
    // A number other than 0 marks the reservation as one the database already knows.
    r->Nr = 5; // as stored
    r->timeChanged = false;
    return OnWorker(context, [&] {
        // The return value is not needed: when the change is turned down, the category simply
        // still reads DZ.
        b.ChangeRes(r, r->Typ, r->von, r->bis, QStringLiteral("EZ"), r->Optbis, 0, r->Verpflegung,
                    nullptr, false);
        return r->ObjTyp;
    });
}

QString CheckInNoShow(TTestDataModule &, const std::shared_ptr<TWorkContext> &context)
{
    TBuchung b;
    b.KndNr = 1;
    TReserv *r = NewRes(b, 101, 0, 2);
    // The stay starts today and is marked as a no-show, so checking it in raises the question. Its
    // status afterwards tells the answer: checked in after Yes, unchanged otherwise.
    r->Status = resNoShow;
    NewGast(b, r, gsNone);
    return OnWorker(context, [&] {
        b.CheckInRes(r, Today(0));
        return r->Status == resCheckedIn ? QStringLiteral("checked in")
                                         : QStringLiteral("still no-show");
    });
}

QString MoveToday(TTestDataModule &, const std::shared_ptr<TWorkContext> &context)
{
    TBuchung b;
    b.KndNr = 1;
    // The guest arrived yesterday and stays four more days, so a move dated today falls inside the
    // running stay. After Yes the old reservation is moved out at once; after No it keeps another
    // status.
    TReserv *r = NewRes(b, 101, -1, 4);
    r->Status = resCheckedIn;
    NewGast(b, r, gsCheckedIn);
    return OnWorker(context, [&] {
        if (!b.MoveResTo(r, Today(0), QStringLiteral("DZ"), 102))
            return QStringLiteral("refused");
        return r->Status == resMovedOut ? QStringLiteral("moved now")
                                        : QStringLiteral("moves later");
    });
}

QString FollowTaxCode(TTestDataModule &m, const std::shared_ptr<TWorkContext> &context)
{
    // This scenario needs no booking object, just stored rows. The position carries tax code 2 and
    // lies on day 3, after the date of day 1 given to the update, so it is one the change to code
    // 3 can reach.
    SqlRun(m.Conn(), QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJTYP, RES_OBJ) "
                                    "values (10, 1, 'DZ', 101)"));
    QSqlQuery q(m.Conn());
    SqlPrepare(q, QStringLiteral("insert into LEISTKONTO (LK_POS, LK_LSTART, LK_STKZ, LK_VON, "
                                 "LK_BIS, LK_RESNR, LK_BUCHNR, LK_TEXT) values (1, :ART, 2, :VON, "
                                 ":BIS, 10, 1, 'Logis')"));
    BindValue(q, QStringLiteral(":ART"), int(LKA_LOGISOBJNR));
    BindValue(q, QStringLiteral(":VON"), QVariant::fromValue(Today(3)));
    BindValue(q, QStringLiteral(":BIS"), QVariant::fromValue(Today(3)));
    SqlExec(q);
    const QString done = OnWorker(context, [&] {
        return UpdateLeistKontoSteuerKz(pkObjekt, 101, 2, Today(1), 3) ? QString()
                                                                        : QStringLiteral("failed");
    });
    // An empty text means the update reported success. "failed" or the text of an exception is
    // passed on and matches no row.
    if (!done.isEmpty())
        return done;
    // Read back on the main thread's connection, so the worker's change has to be in the table and
    // not merely in its memory.
    return Scalar(m.Conn(), QStringLiteral("select LK_STKZ from LEISTKONTO")) == 3
        ? QStringLiteral("follows")
        : QStringLiteral("stays");
}

QString AskCheckIn(TTestDataModule &, const std::shared_ptr<TWorkContext> &context)
{
    return OnWorker(context, [&] {
        // The TDMCommon object is created inside the closure and so belongs to the worker.
        return TDMCommon().AskForCheckInRes(101) ? QStringLiteral("check in")
                                                 : QStringLiteral("no check-in");
    });
}

using TScenario = QString (*)(TTestDataModule &, const std::shared_ptr<TWorkContext> &);

// The question's key selects the scenario here and the answer in the context, so one column of the
// test data serves both. A key without an entry would yield a null function pointer; a new
// question needs its scenario here before it gets a row.
const QHash<QString, TScenario> kScenarios = {
    {TBuchungFrage::ZimmerkontoStornieren, CancelRoomWithCharge},
    {TBuchungFrage::KategorieUmbuchen, ChangeCategory},
    {TBuchungFrage::NoShowLoeschen, CheckInNoShow},
    {TBuchungFrage::UmzugSofort, MoveToday},
    {TBuchungFrage::SteuerkennzeichenNachziehen, FollowTaxCode},
    {TDMCommon::CheckInFrage, AskCheckIn},
};

} // namespace

class TestBuchungContext : public QObject
{
    Q_OBJECT
    QStringList m_tel;

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        // The recorder keeps a pointer to m_tel, so cleanupTestCase takes it off while this object
        // still exists.
        SetTelVerbuch(std::make_unique<TRecordingTel>(&m_tel));
    }
    void cleanupTestCase() { SetTelVerbuch(nullptr); }
    void init()
    {
        // What earlier workers handed to the main thread's link is told first.
        QCoreApplication::processEvents();
        // Clearing comes after the events are processed; the other way round, late messages from
        // the test before would land in the fresh list.
        m_tel.clear();
    }

    // A worker never waits for a box nobody sees: each question is answered as its caller
    // stated, and one it did not state gets No.
    void aWorkerAnswersEachQuestionAsItsCallerStated_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("outcome");
        // The answer is part of the row name because the same key appears in several rows.
        const auto row = [](const QString &key, int answer, const char *outcome) {
            QTest::addRow("%s %d", qPrintable(key), answer) << key << answer << outcome;
        };
        const QString &room = TBuchungFrage::ZimmerkontoStornieren;
        row(room, mrYes, "cancelled");
        row(room, mrNo, "moved to the booking");
        row(room, mrNone, "moved to the booking");
        // This question is also tested with Cancel, which leaves the category at DZ just as No
        // does.
        const QString &category = TBuchungFrage::KategorieUmbuchen;
        row(category, mrYes, "EZ");
        row(category, mrNo, "DZ");
        row(category, mrCancel, "DZ");
        row(category, mrNone, "DZ");
        row(TBuchungFrage::NoShowLoeschen, mrYes, "checked in");
        row(TBuchungFrage::NoShowLoeschen, mrNo, "still no-show");
        row(TBuchungFrage::NoShowLoeschen, mrNone, "still no-show");
        row(TBuchungFrage::UmzugSofort, mrYes, "moved now");
        row(TBuchungFrage::UmzugSofort, mrNo, "moves later");
        row(TBuchungFrage::UmzugSofort, mrNone, "moves later");
        row(TBuchungFrage::SteuerkennzeichenNachziehen, mrYes, "follows");
        row(TBuchungFrage::SteuerkennzeichenNachziehen, mrNo, "stays");
        row(TBuchungFrage::SteuerkennzeichenNachziehen, mrNone, "stays");
        row(TDMCommon::CheckInFrage, mrYes, "check in");
        row(TDMCommon::CheckInFrage, mrNo, "no check-in");
        row(TDMCommon::CheckInFrage, mrNone, "no check-in");
    }
    void aWorkerAnswersEachQuestionAsItsCallerStated()
    {
        QFETCH(QString, key);
        QFETCH(int, answer);
        QFETCH(QString, outcome);
        TTestDataModule m(QString(), kBookingSetup);
        QHash<QString, int> answers;
        // Leaving the key out differs from storing mrNone under it: the missing entry is the case
        // under test, and its outcome equals that of No.
        if (answer != mrNone) // none: the caller stated nothing
            answers.insert(key, answer);
        auto context = TBuchungContext::ForWorker(answers);
        // The context is passed on as a shared pointer and outlives the thread, so its messages
        // can be read afterwards.
        QCOMPARE(kScenarios.value(key)(m, context), outcome);
        // The question was put, answered on the worker and written down; no box was shown.
        const QList<TWorkMessage> &said = context->Messages();
        QVERIFY(std::any_of(said.begin(), said.end(),
                            [](const TWorkMessage &w) { return w.Code == mtConfirmation; }));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
    }

    void onTheMainThreadTheUserAnswers()
    {
        TTestDataModule m(QString(), kBookingSetup);
        // Queued beforehand, because the question is put and answered within the ChangeRes call
        // below. No work context is installed here, so the environment's box handling answers.
        m.Env.Msgs().QueueAnswer(mrYes);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = NewRes(b, 101, 1, 3);
        r->Nr = 5;
        r->timeChanged = false;
        QVERIFY(b.ChangeRes(r, r->Typ, r->von, r->bis, QStringLiteral("EZ"), r->Optbis, 0,
                            r->Verpflegung, nullptr, false));
        // value(0) gives an empty text when nothing was shown, so the comparison fails without
        // reading past the end of the list.
        QCOMPARE(m.Env.Msgs().Texts().value(0),
                 QStringLiteral("Möchten Sie die Zimmerkategorie wirklich von DZ auf EZ umbuchen?"));
    }

    void aWorkersRefusalKeepsItsReason_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("failingStatement");
        QTest::addColumn<QString>("reason");
        // Customer 0 is turned down by the check, while customer 1 passes it and reaches the
        // statement that throws.
        QTest::newRow("checked before the save")
            << 0 << false << "Bitte zuerst einen Master bzw. Kunden wählen.";
        QTest::newRow("the save's error box")
            << 1 << true << "Fehler beim Speichern der Buchung: Platte voll";
    }
    void aWorkersRefusalKeepsItsReason()
    {
        QFETCH(int, customer);
        QFETCH(bool, failingStatement);
        QFETCH(QString, reason);
        TTestDataModule m(QString(), kBookingSetup);
        TBuchung b;
        b.KndNr = customer;
        NewRes(b, 0, 1, 3);
        // The hook lets step 1 go ahead and breaks off at step 2, in the middle of the save.
        if (failingStatement)
            TBuchungSpeicher::BeforeStatement = [](TBuchung &, int step) {
                if (step == 2)
                    throw EDatabaseError(QStringLiteral("Platte voll"));
            };
        auto context = TBuchungContext::ForWorker();
        const QString saved = OnWorker(context, [&] {
            return b.SaveBuchung() ? QStringLiteral("saved") : QStringLiteral("refused");
        });
        // The hook is static and would hit later tests. It is reset before the comparisons because
        // a failing QCOMPARE leaves the method at once.
        TBuchungSpeicher::BeforeStatement = nullptr;
        QCOMPARE(saved, QStringLiteral("refused"));
        QCOMPARE(context->Reason(), reason);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        // Proves that no reservation row is left behind, whether the save was refused at the start
        // or broken off on the way.
        QCOMPARE(Scalar(m.Conn(), QStringLiteral("select count(*) from RES")), 0);
    }

    // The main thread loads the defaults anew while work runs on another thread: the work
    // reads the copy it was handed, and the defaults themselves only on the main thread.
    void aWorkerReadsTheDefaultsItWasHandedAndNeverTheMainThreads()
    {
        TTestDataModule m(QString(), kBookingSetup);
        // A full copy, put back before the first comparison so that a failing one cannot leave
        // changed defaults to the next test.
        const TMandantVorgaben before = *MandantVorgaben;
        MandantVorgaben->BETTENSTEUER = 3;
        // The context takes its copy when it is created, between the two assignments. The worker's
        // new booking therefore reads 3, although the defaults say 5 by the time it runs.
        auto context = TBuchungContext::ForWorker();
        MandantVorgaben->BETTENSTEUER = 5;
        const QString handed = OnWorker(context, [] { return QString::number(TBuchung().BeSteuer); });
        // Reading the defaults directly on the worker throws even with a context installed;
        // OnWorker returns the text of that exception.
        const QString global
            = OnWorker(context, [] { return QString::number(MandantVorgaben->BETTENSTEUER); });
        // Without a context there is no copy to read, so constructing a booking on the worker
        // fails too. On the main thread the same constructor reads the current 5.
        const QString without = OnWorker(nullptr, [] { return QString::number(TBuchung().BeSteuer); });
        const int onMain = TBuchung().BeSteuer;
        MandantVorgaben = before;
        QCOMPARE(handed, QStringLiteral("3"));
        QCOMPARE(global,
                 QStringLiteral("Programmfehler: MandantVorgaben gehört dem Hauptprogramm und darf "
                                "in einem Hintergrund-Thread nicht verwendet werden."));
        QVERIFY2(without.startsWith(QStringLiteral("Programmfehler: ")), qPrintable(without));
        QCOMPARE(onMain, 5);
    }

    // A whole stay on a worker: booked, saved, checked in and out, cancelled; nothing of the
    // main thread is reached, and the telephone hears of it through the main thread's link.
    void aWholeStayRunsOnAWorker()
    {
        TTestDataModule m(QString(), kBookingSetup);
        auto context = TBuchungContext::ForWorker();
        const QString done = OnWorker(context, [] {
            // The booking is created, used and destroyed on the worker; just the closing text
            // crosses to the main thread.
            TBuchung b;
            b.KndNr = 1;
            TReserv *r = b.AddRes(rtFest, Today(0), Today(2), QStringLiteral("DZ"), TDateTime(),
                                  0, false, 1, 0, 0, 1, 0, 0, 0, QStringLiteral("STANDARD"), 80);
            // The guest has a customer number and no name, yet the telephone is told "Erika Gast",
            // so the name must be filled in along the way.
            auto g = std::make_unique<TGast>();
            g->KndNr = 2;
            b.GastList.push_back(std::move(g));
            // The chain runs from left to right and stops at the first false. The order matters:
            // the guest is bound before the first save, and the check-in is saved before it is
            // undone and the room cancelled.
            if (!b.BindGastToRes(r, b.GastList.back().get()) || !b.SaveBuchung()
                || !b.CheckInRes(r, Today(0)) || !b.SaveBuchung() || !b.ReCheckInRes(r)
                || !b.DeleteRes(r) || !b.SaveBuchung())
                return QStringLiteral("refused");
            return QStringLiteral("done");
        });
        QCOMPARE(done, QStringLiteral("done"));
        QCOMPARE(context->Reason(), QString());
        // Still empty, because the messages wait in the main thread's queue. QTRY_COMPARE below
        // runs the event loop until both have arrived in their order.
        QCOMPARE(m_tel, QStringList());
        QTRY_COMPARE(m_tel, (QStringList {"in 101 Erika Gast", "out 101"}));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
    }

    void aWorkerTellsTheLinkItWasHanded()
    {
        TTestDataModule m(QString(), kBookingSetup);
        QStringList heard;
        auto context = TBuchungContext::ForWorker({}, std::make_shared<TRecordingTel>(&heard));
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = NewRes(b, 101, 0, 2);
        NewGast(b, r, gsNone);
        OnWorker(context, [&] {
            return QString::number(b.CheckInRes(r, Today(0)) && b.SaveBuchung());
        });
        // The link given to the context is called on the worker itself, so the message is there as
        // soon as OnWorker returns, with no events processed.
        QCOMPARE(heard, QStringList {"in 101 Erika Gast"});
        // Gives a message wrongly queued for the main link the chance to arrive before m_tel is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(m_tel, QStringList());
    }

    // A worker that lost its connection asks nothing and fails with its reason; the main
    // thread's connection is not touched.
    void aWorkerThatLostItsConnectionAsksNothing()
    {
        TTestDataModule m(QString(), kBookingSetup);
        // Yes is stated for the reconnect question, so a worker that did ask would be told to go
        // on. The expected result is a failure all the same.
        auto context = TWorkContext::ForWorker({{TDM::ReConnectFrage, mrYes}});
        const QString reconnected
            = OnWorker(context, [&] { return QString::number(m.Dm->ReConnect()); });
        QCOMPARE(reconnected, QStringLiteral("0"));
        QVERIFY2(context->Reason().endsWith(
                     QStringLiteral("konnte keine Verbindung mit der Datenbank herstellen.")),
                 qPrintable(context->Reason()));
        // One message in total: the reason itself, with no question beside it.
        QCOMPARE(context->Messages().size(), 1);
        QVERIFY(m.Dm->Connected());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
    }
};

QTEST_MAIN(TestBuchungContext)
#include "tst_buchungcontext.moc"
