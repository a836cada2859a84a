/*
 * Tests the category overview window, mostly by holding it against the room plan window from which
 * it derives. Both get the same event or the same input, and the checks then show where the
 * overview behaves differently: it follows booking changes, gives up its own filter after a
 * settings change and leaves the portal out of its hint. The plan settings in the global BPConf
 * are put back to defaults around each test.
 */
#include "common/testdb.h"
#include "foundation/db/query.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/settings/formatsettings.h"
#include "roomplan/bpconf.h"
#include "roomplan/plangeometry.h"
#include "roomplan/ui/frmkategoriespiegel.h"

#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Rooms 101 (DZ) and 201 (EZ); a reservation of customer 1 in room 101 from today + 1 to
// today + 4, booked through a portal.
QStringList SpiegelSetup()
{
    // The bar starts tomorrow, so it lies near today in the range a new window shows and can be
    // found by its reservation number.
    const QString von = TDateTime::Today().addDays(1).toSqlText();
    const QString bis = TDateTime::Today().addDays(4).toSqlText();
    return {
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (201, 2, 'EZ')",
        "update KND set KND_TYP = 0, KND_NAME1 = 'Meier', KND_NAME2 = 'Hans' where KND_NR = 1",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_PORTAL, BUCH_PORTALID) values (1, 1, 'Web', "
        "'A-17')",
        QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_OBJTYP) "
                       "values (1, 1, '%1', '%2', 101, 'DZ')")
            .arg(von, bis),
        QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (1, '%1', 2)")
            .arg(von),
    };
}

// Gives the point at which a test asks for a hint. A reservation without a bar gives the point
// 0,0, and the hint checks then fail on the text.
QPoint BarCentre(TfrmZimmerplan &plan, int resNr)
{
    // Painting is forced first, so the bar's rectangle is read after the plan has been drawn at
    // its present size.
    plan.grab();
    const TZeitItem *bar = plan.BPD()->BarOfRes(resNr);
    return bar ? QRect(bar->R.Left, bar->R.Top, bar->R.Width(), bar->R.Height()).center() : QPoint();
}

} // namespace

class TestFrmKategorieSpiegel : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDataModule> m_db;

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        // Set before any window is built, because the date field takes its display format from
        // here.
        FormatSettings.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    }
    void init()
    {
        // Built anew for each test, with the settings reset after it, so a filter or a booking
        // from one test does not reach the next.
        m_db = std::make_unique<TTestDataModule>(QString(), SpiegelSetup());
        BPConf = DefaultBPConf();
    }
    void cleanup()
    {
        m_db.reset();
        BPConf = DefaultBPConf();
    }

    // The date field positions the plan as "Heute" does with that day.
    void dateFieldPositions()
    {
        TfrmKategorieSpiegel w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Kategoriespiegel"));
        QCOMPARE(w.ShowThisDate()->date(), QDate::currentDate());
        QCOMPARE(w.ShowThisDate()->displayFormat(), QStringLiteral("dd.MM.yyyy"));
        w.ShowThisDate()->setDate(QDate(2025, 8, 15));
        // The chosen day is not the left edge: three days before it stay visible, so 15 August
        // gives a start of 12 August. The end, 12 September, lies 31 days after the start.
        QCOMPARE(w.AktZf().a.date(), QDate(2025, 8, 12));
        QCOMPARE(w.AktZf().e.date(), QDate(2025, 9, 12));
        QVERIFY(w.ActiveTimeSet() == BPConf.Display.TimeSets.Days31);
    }

    // With the focus in the date field the arrow keys stay there; elsewhere they scroll.
    void arrowKeysInTheDateField()
    {
        TfrmKategorieSpiegel w;
        w.show();
        // The window has to be on screen before the focus can go to the date field and the key can
        // be delivered as in real use.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const TZf before = w.AktZf();
        w.ShowThisDate()->setFocus();
        QTest::keyClick(w.ShowThisDate(), Qt::Key_Right);
        // Both are checked: no scrolling may have begun, and the first visible day must be the
        // same as before the key.
        QVERIFY(!w.TimeScrolling());
        QCOMPARE(w.AktZf().a, before.a);
    }

    // Booking changes of other windows show at once here, not on the room plan.
    void followsBookingChanges()
    {
        TfrmKategorieSpiegel spiegel;
        TfrmZimmerplan plan;
        // The counts are taken after construction, as building a window may already reset its
        // drawing data; only the difference matters.
        const int spiegelResets = spiegel.BPD()->ResetCount();
        const int planResets = plan.BPD()->ResetCount();
        QEvent e1 {QEvent::Type(WM_BUCHUNG_CHANGED)};
        // sendEvent handles the event before it returns, so an event on the stack is fine and the
        // counts can be compared without waiting.
        QApplication::sendEvent(&spiegel, &e1);
        QEvent e2 {QEvent::Type(WM_BUCHUNG_CHANGED)};
        QApplication::sendEvent(&plan, &e2);
        QCOMPARE(spiegel.BPD()->ResetCount(), spiegelResets + 1);
        QCOMPARE(plan.BPD()->ResetCount(), planResets);
    }

    // After the plan settings the overview returns to the configured filter and sort order;
    // the room plan keeps its own.
    void planChangeResetsTheFilter()
    {
        TfrmKategorieSpiegel spiegel;
        TfrmZimmerplan plan;
        // The cast gives both list entries the same pointer type, which the loop needs to deduce
        // its element type.
        for (TfrmZimmerplan *w : {static_cast<TfrmZimmerplan *>(&spiegel), &plan}) {
            // Both windows first get a filter and sort order of their own, so that what is left
            // after the message shows which one returned to the configuration.
            w->SetKategorie(QStringLiteral("EZ"));
            w->SetSortOrder(3);
            QEvent e {QEvent::Type(WM_PLAN_CHANGED)};
            QApplication::sendEvent(w, &e);
        }
        QCOMPARE(spiegel.ActiveFilterSet().ObjTyp, BPConf.Display.FilterSet.ObjTyp);
        QCOMPARE(spiegel.ActiveFilterSet().SortOrder, BPConf.Display.FilterSet.SortOrder);
        QCOMPARE(plan.ActiveFilterSet().ObjTyp, QStringLiteral("EZ"));
        QCOMPARE(plan.ActiveFilterSet().SortOrder, 3);
    }

    // The overview's hint has no portal line; the room plan's has.
    void hintWithoutPortal()
    {
        TfrmKategorieSpiegel spiegel;
        TfrmZimmerplan plan;
        for (TfrmZimmerplan *w : {static_cast<TfrmZimmerplan *>(&spiegel), &plan}) {
            w->resize(1000, 600);
            w->show();
            // Both windows need their final size on screen before bar positions are taken from
            // them.
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        const QString spiegelHint = spiegel.HintAt(false, BarCentre(spiegel, 1));
        const QString planHint = plan.HintAt(false, BarCentre(plan, 1));
        // The name comes first, as last name, comma, first name. Checking it on the overview
        // proves that a bar was hit, without which a missing portal line would say nothing.
        QVERIFY(spiegelHint.startsWith(QStringLiteral("Meier, Hans")));
        QVERIFY(!spiegelHint.contains(QStringLiteral("Web A-17")));
        // Portal and portal number, joined by a blank, form the last line of the room plan's hint.
        QVERIFY(planHint.endsWith(QStringLiteral("\nWeb A-17")));
    }
};

QTEST_MAIN(TestFrmKategorieSpiegel)
#include "tst_frmkategoriespiegel.moc"
