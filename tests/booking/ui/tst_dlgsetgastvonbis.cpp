/*
 * Drives the modal dialog that sets a guest's arrival and departure, with and without a room
 * reservation. ExecSetGastvonbisDlg does not return until the dialog closes, so a TModalDriver is
 * set up beforehand; its callback reads the widgets and clicks the buttons. Results are compared
 * only after the call has returned. Where a reservation is used, it runs from day 1 to day 5, and
 * the booking owns both it and the guest. Messages shown to the user are collected by the test
 * environment.
 */
#include "booking/buchung.h"
#include "booking/ui/dlgsetgastvonbis.h"
#include "common/modaldriver.h"
#include "common/testdb.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Day 1 is 1 May 2027, so Day(0) is 30 April, which the row starting before the room relies on.
TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2027, 5, 1)).addDays(d - 1);
}

} // namespace

class TestDlgSetGastvonbis : public QObject
{
    Q_OBJECT

private slots:
    // The dialog proposes the overlap of the guest's stay with the room's period: days 4 to 9 are
    // cut to 4 to 5. Days 6 to 9 do not overlap at all, and then the whole period of the room, 1
    // to 5, is offered.
    void proposesThePartInsideTheRoom_data()
    {
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<int>("shownVon");
        QTest::addColumn<int>("shownBis");
        QTest::newRow("inside") << 2 << 4 << 2 << 4;
        QTest::newRow("ends later") << 4 << 9 << 4 << 5;
        QTest::newRow("outside") << 6 << 9 << 1 << 5;
    }
    void proposesThePartInsideTheRoom()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(int, shownVon);
        QFETCH(int, shownBis);
        TTestEnvironment env;
        TBuchung b;
        auto r = std::make_unique<TReserv>();
        r->ObjTyp = QStringLiteral("DZ");
        r->ObjNr = 101;
        r->von = Day(1);
        r->bis = Day(5);
        r->Details.First()->von = r->von;
        r->Details.First()->AnzErw = 2;
        // The plain pointer has to be taken before the move, which leaves r empty. It stays valid
        // because the booking keeps the object alive until the end of the test.
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        auto g = std::make_unique<TGast>();
        g->Name1 = QStringLiteral("Muster");
        g->Name2 = QStringLiteral("Max");
        g->von = Day(von);
        g->bis = Day(bis);
        TGast *gast = g.get();
        b.GastList.push_back(std::move(g));

        // The callback only collects values. A failing QCOMPARE returns from the function it
        // stands in, so inside the callback it would skip the click on OK and leave the dialog
        // open.
        QDate shownFrom, shownTo;
        QString room, guest;
        TModalDriver driver([&](QWidget *dlg) {
            auto *d = static_cast<TdlgSetGastvonbis *>(dlg);
            shownFrom = d->devon->date();
            shownTo = d->debis->date();
            room = d->lblRes->text();
            guest = d->lblGast->text();
            d->btnOk->click();
        });
        QVERIFY(ExecSetGastvonbisDlg(&b, res, gast));
        QCOMPARE(shownFrom, Day(shownVon).date());
        QCOMPARE(shownTo, Day(shownBis).date());
        QCOMPARE(room, QStringLiteral("DZ (101) vom 01.05.2027 bis 05.05.2027"));
        QCOMPARE(guest, QStringLiteral("Muster, Max"));
        // OK also assigns the guest to the room and writes the dates as shown, so the cut stay
        // replaces the longer one.
        QCOMPARE(gast->Res, res);
        QCOMPARE(gast->von, Day(shownVon));
        QCOMPARE(gast->bis, Day(shownBis));
    }

    void refusesAnInvertedPeriod()
    {
        TTestEnvironment env;
        TGast gast;
        gast.Name1 = QStringLiteral("Muster");
        TModalDriver driver([&](QWidget *dlg) {
            auto *d = static_cast<TdlgSetGastvonbis *>(dlg);
            // Arrival and departure on the same day are already refused; the period needs at least
            // one night.
            d->debis->setDate(d->devon->date());
            d->btnOk->click();
            // The refusal leaves the dialog open, so it has to be cancelled or the call would not
            // return.
            d->btnCancel->click();
        });
        QVERIFY(!ExecSetGastvonbisDlg(nullptr, nullptr, &gast));
        QCOMPARE(env.Msgs().Texts(), QStringList {"Bitte einen gültigen Zeitraum eingeben."});
        // The guest had no dates before and still has none after the refused OK and the cancel.
        QVERIFY(gast.von.isZero());
    }

    // The result and the change to the guest are separate columns because the two checks come at
    // different moments. The period is checked before anything is written, so a refused one leaves
    // days 2 to 3 in place. The number of adults is checked after the new stay has been written.
    void okChecksThePeriodAndTheAdults_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("otherGuest");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("changed");
        QTest::newRow("inside the room") << 2 << 4 << false << true << "" << true;
        QTest::newRow("ends after the room")
            << 2 << 7 << false << false
            << "Das An- und Abreisedatum muß im Reservierungszeitraum des Zimmers liegen." << false;
        QTest::newRow("starts before the room")
            << 0 << 3 << false << false
            << "Das An- und Abreisedatum muß im Reservierungszeitraum des Zimmers liegen." << false;
        // The stay is already changed then; the caller puts it back.
        QTest::newRow("more guests than adults")
            << 1 << 5 << true << false
            << "Die Anzahl der eingetragenen Gäste übersteigt die Anzahl, die in der "
               "Zimmerreservierung angegeben wurde."
            << true;
    }
    void okChecksThePeriodAndTheAdults()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, otherGuest);
        QFETCH(bool, result);
        QFETCH(QString, message);
        QFETCH(bool, changed);
        TTestEnvironment env;
        TBuchung b;
        auto r = std::make_unique<TReserv>();
        r->ObjTyp = QStringLiteral("DZ");
        r->von = Day(1);
        r->bis = Day(5);
        // AnzErw keeps its default here: one guest in the room is accepted, and the second one
        // added by otherGuest is one too many.
        r->Details.First()->von = r->von;
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        if (otherGuest) {
            auto o = std::make_unique<TGast>();
            o->KndNr = 9;
            o->Res = res;
            // The other guest stays for the room's whole period, so both are there at the same
            // time.
            o->von = Day(1);
            o->bis = Day(5);
            b.GastList.push_back(std::move(o));
        }
        auto g = std::make_unique<TGast>();
        g->Name1 = QStringLiteral("Muster");
        g->von = Day(2);
        g->bis = Day(3);
        TGast *gast = g.get();
        b.GastList.push_back(std::move(g));
        QString caption, room;
        TModalDriver driver([&](QWidget *dlg) {
            auto *d = static_cast<TdlgSetGastvonbis *>(dlg);
            caption = d->windowTitle();
            room = d->lblRes->text();
            d->devon->setDate(Day(from).date());
            d->debis->setDate(Day(to).date());
            d->btnOk->click();
            // A refused period keeps the dialog open, and only Cancel ends it then. Once the
            // dialog has closed there is nothing left to click.
            if (d->isVisible())
                d->btnCancel->click();
        });
        QCOMPARE(ExecSetGastvonbisDlg(&b, res, gast), result);
        QCOMPARE(caption, QStringLiteral("Gast An- und Abreise festlegen"));
        // ObjNr was not set, so the label shows a question mark where the room number would stand.
        QCOMPARE(room, QStringLiteral("DZ (?) vom 01.05.2027 bis 05.05.2027"));
        // Joining the messages covers both cases with one comparison: no message gives the empty
        // text, and a second one would show up behind a bar.
        QCOMPARE(env.Msgs().Texts().join(u'|'), message);
        QCOMPARE(gast->Res, changed ? res : nullptr);
        QCOMPARE(gast->von, changed ? Day(from) : Day(2));
        QCOMPARE(gast->bis, changed ? Day(to) : Day(3));
    }

    // Booking and reservation may both be null. There is no period to stay within then, so a guest
    // without dates is offered one night from today, OK accepts it, and the guest remains without
    // a room.
    void aGuestWithoutRoomIsOfferedTodayAndTomorrow()
    {
        TTestEnvironment env;
        TGast gast;
        gast.Name1 = QStringLiteral("Muster");
        QString room;
        QDate shownFrom, shownTo;
        TModalDriver driver([&](QWidget *dlg) {
            auto *d = static_cast<TdlgSetGastvonbis *>(dlg);
            room = d->lblRes->text();
            shownFrom = d->devon->date();
            shownTo = d->debis->date();
            d->btnOk->click();
        });
        QVERIFY(ExecSetGastvonbisDlg(nullptr, nullptr, &gast));
        QCOMPARE(room, QStringLiteral("nicht zugeordnet"));
        QCOMPARE(shownFrom, TDateTime::Today().date());
        QCOMPARE(shownTo, TDateTime::Today().addDays(1).date());
        QCOMPARE(gast.von, TDateTime::Today());
        QCOMPARE(gast.bis, TDateTime::Today().addDays(1));
        QVERIFY(!gast.Res);
    }
};

QTEST_MAIN(TestDlgSetGastvonbis)
#include "tst_dlgsetgastvonbis.moc"
