#include "booking/prices/preisvarianten.h"
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/db/query.h"
#include "foundation/settings/configstatus.h"
#include "roomplan/bpconf.h"
#include "roomplan/planaktion.h"
#include "roomplan/plangeometry.h"
#include "roomplan/ui/frmzimmerplan.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSignalSpy>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

GASTRION_DB_TEST

Q_DECLARE_METATYPE(std::function<void(TfrmZimmerplan &)>)

namespace {

using TPlanAction = std::function<void(TfrmZimmerplan &)>;

TDateTime Today()
{
    return TDateTime::Today();
}

// Rooms 101, 102 and 103 (DZ, 103 dirty), 201 and 202 (EZ); customer 1 "Meier".
QStringList PlanSetup()
{
    return {
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_STATUS) values (101, 1, 'DZ', 0)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_STATUS) values (102, 2, 'DZ', 0)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_STATUS) values (103, 3, 'DZ', 1)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_STATUS) values (201, 4, 'EZ', 1)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_STATUS) values (202, 5, 'EZ', 0)",
        "update KND set KND_TYP = 0, KND_NAME1 = 'Meier', KND_NAME2 = 'Hans' where KND_NR = 1",
    };
}

// A booking of customer 1 with one reservation from day from to day to (relative to today).
void Res(const QSqlDatabase &db, int nr, int obj, int from, int to, const QString &typ = "DZ")
{
    TQuery b(db, QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (:NR, 1)"));
    b.SetParam(QStringLiteral("NR"), nr);
    b.ExecSQL();
    TQuery q(db, QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, "
                                "RES_OBJTYP) values (:NR, :B, :VON, :BIS, :OBJ, :TYP)"));
    q.SetParam(QStringLiteral("NR"), nr);
    q.SetParam(QStringLiteral("B"), nr);
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(Today().addDays(from)));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(Today().addDays(to)));
    q.SetParam(QStringLiteral("OBJ"), obj);
    q.SetParam(QStringLiteral("TYP"), typ);
    q.ExecSQL();
    TQuery d(db, QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values "
                                "(:NR, :VON, 2)"));
    d.SetParam(QStringLiteral("NR"), nr);
    d.SetParam(QStringLiteral("VON"), QVariant::fromValue(Today().addDays(from)));
    d.ExecSQL();
}

QList<int> ShownRooms(const TfrmZimmerplan &plan)
{
    QList<int> rooms;
    for (const TObjektRow *row : ShownRoomRows(*plan.BPD()))
        rooms << row->ObjNr;
    return rooms;
}

void ClickTool(TfrmZimmerplan &plan, const char *button)
{
    QTest::mouseClick(Child<QToolButton>(&plan, button), Qt::LeftButton);
}

QString Pressed(TfrmZimmerplan &plan)
{
    QString pressed;
    for (const char *b : {"btn7", "btn14", "btn31", "btnFrei"})
        if (Child<QToolButton>(&plan, b)->isChecked())
            pressed += QString::fromLatin1(b);
    return pressed;
}

} // namespace

class TestFrmZimmerplan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), PlanSetup());
        BPConf = DefaultBPConf();
        PreisVarianten = TPreisVarianten();
        Res(m_db->Conn(), 1, 101, 0, 3);
        Res(m_db->Conn(), 2, 201, 2, 5, QStringLiteral("EZ"));
        // Two overlapping reservations without a room, and one after them.
        Res(m_db->Conn(), 3, 0, 1, 4);
        Res(m_db->Conn(), 4, 0, 2, 6);
        Res(m_db->Conn(), 5, 0, 6, 8);
    }
    void cleanup()
    {
        m_db.reset();
        BPConf = DefaultBPConf();
        PreisVarianten = TPreisVarianten();
    }

    // The toolbar holds the booking actions in their groups, the printout among them; the
    // printout opens its dialog on the days shown, the last visible one included.
    void toolbarAndPrint()
    {
        TfrmZimmerplan plan;
        plan.resize(1000, 600);
        plan.show();
        plan.SetTimeSet(31);
        QStringList names;
        for (QAction *a : plan.findChild<QToolBar *>()->actions())
            if (PlanActionDef(a->objectName()))
                names << a->objectName();
        QCOMPARE(names, (QStringList {"ModeNew", "ModeAdd", "ModeEdit", "ModeMove", "ModeMoveTo",
                                      "BuchungNeu", "BuchungEdit", "BuchungDruck",
                                      "BuchungPlandruck", "BuchungCheckIn", "BuchungCheckOut",
                                      "BuchungGruppenCheckIn", "BuchungGruppenCheckOut",
                                      "BuchungLeistErfassung", "BuchungRechnung",
                                      "BuchungSuche"}));
        QAction *print = plan.PlanAction(QStringLiteral("BuchungPlandruck"));
        QVERIFY(print->isEnabled());
        QString von, bis;
        bool thirtyOne = false;
        TModalDriver driver([&](QWidget *dlg) {
            von = dlg->findChild<QLineEdit *>(QStringLiteral("devon"))->text();
            bis = dlg->findChild<QLineEdit *>(QStringLiteral("debis"))->text();
            thirtyOne = dlg->findChild<QRadioButton *>(QStringLiteral("rb31"))->isChecked();
            dlg->findChild<QPushButton *>(QStringLiteral("btnAbbrechen"))->click();
        });
        print->trigger();
        QVERIFY(driver.Done());
        const TZf shown = plan.AktZf();
        QCOMPARE(von, shown.a.date().toString(QStringLiteral("dd.MM.yyyy")));
        QCOMPARE(bis, shown.e.addDays(-1).date().toString(QStringLiteral("dd.MM.yyyy")));
        QVERIFY(thirtyOne);
    }

    // "&aktualisieren" keeps its accelerator: Alt+A refreshes.
    void refreshByItsAccelerator()
    {
        TfrmZimmerplan plan;
        plan.show();
        QApplication::setActiveWindow(&plan);
        QVERIFY(QTest::qWaitForWindowActive(&plan));
        auto *button = Child<QToolButton>(&plan, "btnRefresh");
        QCOMPARE(button->text(), QStringLiteral("&aktualisieren"));
        QAction *refresh = plan.findChild<QAction *>(QStringLiteral("BuchungRefresh"));
        QVERIFY(refresh);
        QSignalSpy triggered(refresh, &QAction::triggered);
        QTest::keyClick(&plan, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(triggered.count(), 1);
    }

    // Navigation as a table: what the user does, the frame that follows relative to the start
    // frame's anchor (today), the view period and the period button shown pressed.
    void navigation_data()
    {
        QTest::addColumn<TPlanAction>("action");
        QTest::addColumn<int>("fromAnchor"); // AktZf.a - today, in days
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("timeSet");
        QTest::addColumn<QString>("pressed");

        QTest::newRow("start: 31 days around today")
            << TPlanAction([](TfrmZimmerplan &) {}) << -3 << 31 << "31 Tage"
            << "btn31";
        QTest::newRow("7 keeps the anchor")
            << TPlanAction([](TfrmZimmerplan &p) { ClickTool(p, "btn7"); }) << -1 << 7 << " 7 Tage"
            << "btn7";
        QTest::newRow("14 keeps the anchor")
            << TPlanAction([](TfrmZimmerplan &p) { ClickTool(p, "btn14"); }) << -2 << 14
            << "14 Tage"
            << "btn14";
        // A 7-day frame from the 9th (1 day before the 10th) becomes a 31-day one from the 7th.
        QTest::newRow("7 then 31 keeps the anchor") << TPlanAction([](TfrmZimmerplan &p) {
            ClickTool(p, "btn7");
            ClickTool(p, "btn31");
        }) << -3 << 31 << "31 Tage"
                                                    << "btn31";
        QTest::newRow("Heute after scrolling") << TPlanAction([](TfrmZimmerplan &p) {
            ClickTool(p, "btn14");
            p.StartTimeScroll(false);
            p.StopTimeScroll();
            ClickTool(p, "btnHeute");
        }) << -2 << 14 << "14 Tage"
                                               << "btn14";
        QTest::newRow("? chosen days")
            << TPlanAction([](TfrmZimmerplan &p) {
                   p.AskZeitraum = [](TDateTime &von, TDateTime &bis) {
                       von = Today().addDays(10);
                       bis = Today().addDays(19);
                       return true;
                   };
                   ClickTool(p, "btnFrei");
               })
            << 10 << 10 << "31 Tage"
            << "btnFrei";
        QTest::newRow("? a single day shows two")
            << TPlanAction([](TfrmZimmerplan &p) {
                   p.AskZeitraum = [](TDateTime &von, TDateTime &bis) {
                       von = bis = Today().addDays(5);
                       return true;
                   };
                   ClickTool(p, "btnFrei");
               })
            << 5 << 2 << "31 Tage"
            << "btnFrei";
        QTest::newRow("? cancelled") << TPlanAction([](TfrmZimmerplan &p) {
            p.AskZeitraum = [](TDateTime &, TDateTime &) { return false; };
            ClickTool(p, "btn7");
            ClickTool(p, "btnFrei");
        }) << -1 << 7 << " 7 Tage"
                                     << "btn7";
        QTest::newRow("continuous scroll: a twelfth of 31 days")
            << TPlanAction([](TfrmZimmerplan &p) {
                   p.StartTimeScroll(false);
                   p.StopTimeScroll();
               })
            << -1 << 31 << "31 Tage"
            << "btn31";
        QTest::newRow("continuous scroll on 7 days: at least one")
            << TPlanAction([](TfrmZimmerplan &p) {
                   ClickTool(p, "btn7");
                   p.StartTimeScroll(true);
                   p.StopTimeScroll();
               })
            << -2 << 7 << " 7 Tage"
            << "btn7";
    }

    void navigation()
    {
        QFETCH(TPlanAction, action);
        QFETCH(int, fromAnchor);
        QFETCH(int, days);
        QFETCH(QString, timeSet);
        QFETCH(QString, pressed);
        TfrmZimmerplan plan;
        plan.resize(1000, 700);
        plan.show();
        action(plan);
        QCOMPARE(plan.AktZf().a, Today().addDays(fromAnchor));
        QCOMPARE(plan.AktZf().e, Today().addDays(fromAnchor + days));
        QCOMPARE(plan.ActiveTimeSet().Name, timeSet);
        QCOMPARE(Pressed(plan), pressed);
        QVERIFY(!plan.TimeScrolling());
    }

    // "?" is preset with the first and the last visible day; with tuvq with the last chosen days.
    void periodDialogPreset()
    {
        TDateTime von, bis;
        TfrmZimmerplan plan;
        plan.AskZeitraum = [&](TDateTime &v, TDateTime &b) {
            von = v;
            bis = b;
            v = Today().addDays(1);
            b = Today().addDays(3);
            return true;
        };
        plan.ChooseZeitraum();
        QCOMPARE(von, Today().addDays(-3));
        QCOMPARE(bis, Today().addDays(27));
        QCOMPARE(plan.VarZf().e, Today().addDays(3));
        PreisVarianten.tuvq = true;
        plan.ChooseZeitraum();
        QCOMPARE(von, Today().addDays(1));
        QCOMPARE(bis, Today().addDays(3));
    }

    // Month tabs: a click jumps to the month's first day for 31 days; the anchor's month stays;
    // "<" and ">" at the ends shift the strip; year jumps keep the tab.
    void monthTabs()
    {
        TfrmZimmerplan plan;
        plan.resize(1200, 700);
        plan.show();
        const TMonthTabs &tabs = plan.MonthTabs();
        QVERIFY(tabs.Days.size() > 3);
        const QDate month = Today().date();
        QCOMPARE(tabs.Days[2], QDate(month.year(), month.month(), 15)); // two months before
        QCOMPARE(tabs.Selected, tabs.TabOf(Today()));

        ClickTool(plan, "btn7");
        const TZf week = plan.AktZf();
        plan.ClickMonthTab(tabs.Selected); // the anchor's own month: nothing
        QCOMPARE(plan.AktZf(), week);

        plan.ClickMonthTab(tabs.Selected + 1);
        const QDate next = month.addMonths(1);
        QCOMPARE(plan.AktZf().a, TDateTime::fromDate(QDate(next.year(), next.month(), 1)));
        QCOMPARE(plan.AktZf().e, plan.AktZf().a.addDays(31));
        QCOMPARE(Pressed(plan), QStringLiteral("btn31"));

        // "<" on the first tab puts the month before in front and jumps to it.
        plan.ClickMonthTab(0);
        const QDate first = tabs.Days[0];
        const int count = int(tabs.Days.size());
        ClickTool(plan, "btnMonthScrollLeft");
        QCOMPARE(tabs.Days.size(), count);
        QCOMPARE(tabs.Days[0], first.addMonths(-1));
        QCOMPARE(tabs.Selected, 0);
        QCOMPARE(plan.AktZf().a.date(), QDate(tabs.Days[0].year(), tabs.Days[0].month(), 1));

        // A year forward: the same tab, a year later.
        ClickTool(plan, "btnMonthScrollRightQuick");
        QCOMPARE(tabs.Selected, 0);
        QCOMPARE(plan.AktZf().a.date(), QDate(tabs.Days[0].year(), tabs.Days[0].month(), 1));
        QCOMPARE(tabs.Days[0], first.addMonths(11));

        // ">" on the last tab appends a month.
        plan.ClickMonthTab(count - 1);
        const QDate last = tabs.Days.last();
        ClickTool(plan, "btnMonthScrollRight");
        QCOMPARE(tabs.Days.last(), last.addMonths(1));
        QCOMPARE(tabs.Selected, count - 1);

        // Scrolling through time follows with the selected tab.
        ClickTool(plan, "btnHeute");
        QCOMPARE(tabs.Selected, tabs.TabOf(Today()));
    }

    // Category filter and sort: the caption, the rows shown, the scroll range counting them.
    void filterAndSort()
    {
        BPConf.Display.ScaleSets.Buchung.RowHeight = 20;
        TfrmZimmerplan plan;
        plan.resize(800, 500);
        plan.show();
        auto *kategorie = Child<QToolButton>(&plan, "btnKategorie");
        QCOMPARE(kategorie->text(), QStringLiteral("Kategorie (alle)"));
        QCOMPARE(ShownRooms(plan), QList<int>({101, 102, 103, 201, 202}));

        kategorie->menu()->findChild<QAction *>(QStringLiteral("kat_EZ"))->trigger();
        QCOMPARE(kategorie->text(), QStringLiteral("Kategorie (EZ)"));
        QCOMPARE(ShownRooms(plan), QList<int>({201, 202}));
        QCOMPARE(plan.RoomScrollBar()->maximum(), 0); // two rows fit

        // Status, stable: the clean ones first in their former order.
        plan.findChild<QAction *>(QStringLiteral("alle"))->trigger();
        plan.findChild<QAction *>(QStringLiteral("acnSort2"))->trigger();
        QCOMPARE(ShownRooms(plan), QList<int>({101, 102, 202, 103, 201}));
        plan.findChild<QAction *>(QStringLiteral("acnSort8"))->trigger();
        QCOMPARE(ShownRooms(plan), QList<int>({101, 102, 103, 202, 201}));
        plan.findChild<QAction *>(QStringLiteral("acnSort0"))->trigger();
        QCOMPARE(ShownRooms(plan), QList<int>({101, 102, 103, 201, 202}));
        QCOMPARE(plan.ActiveFilterSet().SortOrder, 0);
    }

    // The scroll range and the wheel count shown rows only: with 40 rooms of which 30 are
    // hidden, ten rows in a bar area of five scroll by five at most.
    void scrollCountsShownRows()
    {
        for (int i = 0; i < 30; ++i)
            m_db->Db->Exec({QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values "
                                           "(%1, %2, 'DZ')")
                                .arg(500 + i)
                                .arg(100 + i)});
        for (int i = 0; i < 8; ++i)
            m_db->Db->Exec({QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values "
                                           "(%1, %2, 'EZ')")
                                .arg(600 + i)
                                .arg(200 + i)});
        BPConf.Display.ScaleSets.Buchung.RowHeight = 20;
        TfrmZimmerplan plan;
        plan.resize(800, 600);
        plan.show();
        auto *sb = plan.RoomScrollBar();
        auto *box = plan.findChild<QWidget *>(QStringLiteral("pbBeleg"));
        box->setFixedHeight(100);
        QTRY_COMPARE(box->height(), 100);
        plan.SetKategorie(QStringLiteral("EZ"));
        QCOMPARE(ShownRooms(plan).size(), 10);
        QCOMPARE(sb->maximum(), 5);
        for (int i = 0; i < 3; ++i) {
            QWheelEvent down(QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)), QPoint(),
                             QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                             false);
            QApplication::sendEvent(box, &down);
        }
        QCOMPARE(plan.FirstVisibleRow(), 5);
        QCOMPARE(ShownRoomRows(*plan.BPD())[plan.FirstVisibleRow()]->ObjNr, 603);
    }

    // Two overlapping reservations without a room take two lines; the one after them the first.
    void waitingLines()
    {
        TfrmZimmerplan plan;
        const TWarteRow *dz = plan.BPD()->GetWarteRow(QStringLiteral("DZ"));
        QVERIFY(dz);
        QMap<int, int> lineOf;
        for (const auto &bar : dz->tl)
            lineOf[bar->Beleg->ResNr] = bar->row;
        QCOMPARE(lineOf[3], dz->row);
        QCOMPARE(lineOf[4], dz->row + 1);
        QCOMPARE(lineOf[5], dz->row);
        // DZ two lines, EZ one without bars.
        QCOMPARE(plan.BPD()->WarteRowCount, 3);
    }

    // The selection is kept by reservation number through reads and resets; a reservation that
    // is gone drops it.
    void selectionByNumber()
    {
        TfrmZimmerplan plan;
        plan.SelectReservation(2);
        QCOMPARE(plan.SelectedResNr(), 2);
        plan.ReloadPlan(true, true);
        QCOMPARE(plan.SelectedResNr(), 2);
        m_db->Db->Exec({QStringLiteral("update RES set RES_DATASTORNO = 1 where RES_NR = 2")});
        plan.ReloadPlan(true, true);
        QCOMPARE(plan.SelectedResNr(), -1);
    }

    // A failing read: one message, after the handler; the plan keeps what it showed.
    void readErrorOnce()
    {
        TfrmZimmerplan plan;
        plan.show();
        const int cached = plan.BPD()->CachedResCount();
        QVERIFY(cached >= 5);
        m_db->Db->Exec({QStringLiteral("drop view V_PLAN")});
        m_db->Env.Msgs().Clear();
        ClickTool(plan, "btnMonthScrollRightQuick");
        ClickTool(plan, "btnMonthScrollRightQuick");
        QTRY_COMPARE(m_db->Env.Msgs().Texts().size(), 1);
        QVERIFY(m_db->Env.Msgs().Texts().first().startsWith(
            QStringLiteral("Der Belegungsplan konnte nicht gelesen werden.")));
        QCOMPARE(plan.BPD()->CachedResCount(), cached);
        QTest::qWait(20);
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 1);
    }

    // The arrow keys scroll while held; the key's repeats start nothing more; each step is a
    // tick of a 200 ms timer, not a loop inside the key handler.
    void arrowKeysScroll()
    {
        TfrmZimmerplan plan;
        plan.show();
        const TDateTime start = plan.AktZf().a;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(&plan, &press);
        QVERIFY(plan.TimeScrolling());
        QCOMPARE(plan.AktZf().a, start.addDays(2));
        auto *timer = plan.findChild<QTimer *>(QStringLiteral("tmScroll"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 200);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&plan, &repeat);
        QCOMPARE(plan.AktZf().a, start.addDays(2));
        QTRY_VERIFY(plan.AktZf().a >= start.addDays(4));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(&plan, &release);
        QVERIFY(!plan.TimeScrolling());
        QVERIFY(!timer->isActive());
        const TDateTime stopped = plan.AktZf().a;
        QTest::qWait(450);
        QCOMPARE(plan.AktZf().a, stopped);
    }

    // A display that cannot mark key repeats sends release and press for every repeat of a
    // held key: the scroll still moves one step per 200 ms, not one per repeat.
    void keyRepeatWithoutMark()
    {
        TfrmZimmerplan plan;
        plan.show();
        const TDateTime start = plan.AktZf().a;
        for (int i = 0; i < 5; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(&plan, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(&plan, &release);
        }
        QCOMPARE(plan.AktZf().a, start.addDays(2));
    }

    // Changed settings reach the open plan: heights and the view period follow, the filter
    // chosen in the window stays.
    void settingsChanged()
    {
        TfrmZimmerplan plan;
        plan.resize(1000, 700);
        plan.show();
        plan.SetKategorie(QStringLiteral("EZ"));
        ClickTool(plan, "btn7");
        BPConf.Display.ScaleSets.Zeitskala.RowHeight = 15;
        BPConf.Display.TimeSets.Days07.ShowDaysBefore = 3;
        QCoreApplication::postEvent(&plan, new TRefreshEvent(WM_PLAN_CHANGED, 0, 0));
        QTRY_COMPARE(plan.findChild<QWidget *>(QStringLiteral("pbSkala"))->height(), 60);
        QCOMPARE(plan.ActiveFilterSet().ObjTyp, QStringLiteral("EZ"));
        QCOMPARE(plan.ActiveTimeSet().ShowDaysBefore, 3);
        // The anchor (today) stays, the frame keeps its length.
        QCOMPARE(plan.AktZf().a, Today().addDays(-3));
        QCOMPARE(plan.AktZf().e, Today().addDays(4));
    }

    // The waiting area's height comes back when it fits: below main - scale - 50.
    void waitingAreaHeight_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("taken");
        QTest::newRow("fits") << 120 << true;
        QTest::newRow("too high") << 2000 << false;
    }

    void waitingAreaHeight()
    {
        QFETCH(int, stored);
        QFETCH(bool, taken);
        OpenUserSettings()->setValue(QStringLiteral("Settings/Belegungsplan/pnWarte"), stored);
        TfrmZimmerplan plan;
        plan.resize(1000, 700);
        plan.show();
        QWidget *warte = plan.findChild<QWidget *>(QStringLiteral("pnWarte"));
        if (taken)
            QTRY_COMPARE(warte->height(), stored);
        else
            QTest::qWait(50);
        QVERIFY(taken || warte->height() < 700);
        plan.close();
        QCOMPARE(OpenUserSettings()->value(QStringLiteral("Settings/Belegungsplan/pnWarte")).toInt(),
                 warte->height());
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
};

QTEST_MAIN(TestFrmZimmerplan)
#include "tst_frmzimmerplan.moc"
