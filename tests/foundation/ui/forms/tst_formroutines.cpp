/*
 * Tests the helpers that show forms and arrange their controls: modal forms with their result,
 * cursor and position, MDI child windows, fitting a form to its controls, button pictures,
 * enabling groups, combo boxes, and remembering window placement. Showing a modal form blocks, so
 * those tests first create a TModalDriver whose callback runs while the form is up, notes what it
 * sees and ends the form. QPointer members of the tests' scope turn null when a form is deleted,
 * which is how ownership is checked. Placement tests use one window to store a geometry and
 * another to read it back, with the user settings between them.
 */
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "foundation/ui/forms/formroutines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The form classes each carry Q_OBJECT: without it qobject_cast and className() could not tell one
// from the other, and the tests for a single instance depend on that.
class TListForm : public QWidget
{
    Q_OBJECT
public:
    explicit TListForm(QWidget *parent = nullptr) : QWidget(parent) { }
};

class TSearchForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSearchForm(QWidget *parent = nullptr) : QWidget(parent) { }
    bool refuseClose = false; // as a form with unsaved changes the user keeps open
    int closeAsked = 0;

protected:
    // Counts each request before deciding. An event that is not accepted keeps the window open,
    // and the count shows whether one close led to more than one question.
    void closeEvent(QCloseEvent *event) override
    {
        ++closeAsked;
        event->setAccepted(!refuseClose);
    }
};

// The fixed 200 x 100 is what the expected corners in the position test are worked out from.
class TPickDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TPickDialog(QWidget *parent = nullptr) : QDialog(parent) { setFixedSize(200, 100); }
};


// A picture of a given width; the height plays no part in the expected values. A new QPixmap has
// undefined content until it is filled.
QPixmap Picture(int width, int height = 16)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::red);
    return pixmap;
}

// A main window whose central widget is an MDI area, shown.
struct TMainWindow
{
    // setCentralWidget makes the main window the owner of area, so nothing else may delete it.
    TMainWindow()
    {
        main.setCentralWidget(area);
        main.resize(700, 500);
        main.show();
    }
    QMainWindow main;
    QMdiArea *area = new QMdiArea;
};

} // namespace

// Must stand outside any namespace and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(TPosition)

class TestFormRoutines : public QObject
{
    Q_OBJECT

    TTestEnvironment m_env;

private slots:
    void showModalForm_returnsResultAndDeletesForm_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<int>("closeWith"); // -1: closed without a result
        QTest::addColumn<int>("result");
        QTest::newRow("dialog with Yes") << true << int(mrYes) << int(mrYes);
        QTest::newRow("dialog accepted") << true << int(QDialog::Accepted) << int(mrOk);
        QTest::newRow("form with No") << false << int(mrNo) << int(mrNo);
        // Closing without a result has to count as Cancel.
        QTest::newRow("form closed") << false << -1 << int(mrCancel);
    }
    void showModalForm_returnsResultAndDeletesForm()
    {
        QFETCH(bool, dialog);
        QFETCH(int, closeWith);
        QFETCH(int, result);
        QWidget owner;
        owner.show();
        // Turns null by itself when the form is deleted, so it can be asked after ShowModalForm
        // has returned.
        QPointer<QWidget> form;
        bool wasModalWindow = false;
        const TModalDriver driver([&](QWidget *modal) {
            // A TListForm created with a parent would normally lie inside that parent as a plain
            // child widget, so it must have been turned into a window of its own.
            wasModalWindow = modal == form && modal->isWindow();
            if (closeWith < 0)
                modal->close();
            else
                SetModalResult(modal, closeWith);
        });
        const auto create = [&](QWidget *o) -> QWidget * {
            // The cast gives both branches of the conditional a common type.
            form = dialog ? static_cast<QWidget *>(new TPickDialog(o)) : new TListForm(o);
            return form;
        };
        QCOMPARE(ShowModalForm(&owner, create, poDesigned), result);
        QVERIFY(wasModalWindow);
        QVERIFY(form.isNull());
    }

    void showModalForm_hourglassOnlyWhileCreating()
    {
        bool hourglass = false;
        Qt::CursorShape shownModal = Qt::ArrowCursor;
        const TModalDriver driver([&](QWidget *modal) {
            // overrideCursor() is null when no cursor is set; the arrow stands for that case.
            shownModal = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                        : Qt::ArrowCursor;
            SetModalResult(modal, mrOk);
        });
        const auto create = [&](QWidget *o) {
            // Read inside the creating function, the one moment at which the wait cursor is
            // expected. By the time the form is shown it must be gone, or the user would work
            // under an hourglass.
            hourglass = QApplication::overrideCursor()
                && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            return new TPickDialog(o);
        };
        QCOMPARE(ShowModalForm(nullptr, create, poScreenCenter), int(mrOk));
        QVERIFY(hourglass);
        QCOMPARE(shownModal, Qt::ArrowCursor);
        QVERIFY(!QApplication::overrideCursor());
    }

    void showModalForm_creationErrorPassesOnAndRestoresCursor()
    {
        // The return type is spelled out because a lambda that only throws would be deduced to
        // return void.
        const auto create
            = [](QWidget *) -> QWidget * { throw std::runtime_error("creation failed"); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ShowModalForm(nullptr, create, poDesigned));
        // The wait cursor was set before the exception, and a cursor left on the stack would stay
        // for the whole application.
        QVERIFY(!QApplication::overrideCursor());
    }

    void showModalForm_byClass()
    {
        QPointer<QWidget> shown;
        const TModalDriver driver([&](QWidget *modal) {
            shown = modal;
            // The result can only be mrAbort if the driver saw the form, so the null pointer
            // checked later means deleted, not never shown.
            SetModalResult(modal, mrAbort);
        });
        QCOMPARE(ShowModalForm<TPickDialog>(nullptr), int(mrAbort));
        QVERIFY(shown.isNull()); // it was there, and it is gone
    }

    void showModalForm_position_data()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::addColumn<TPosition>("position");
        QTest::addColumn<QRect>("ownerRect"); // empty: no owner
        QTest::addColumn<QRect>("mainRect"); // empty: no main window
        QTest::addColumn<QPoint>("topLeft"); // of the 200 x 100 dialog
        // QRect::center() of a 200 x 100 rectangle lies 99 and 49 pixels from its corner, as its
        // last column is 199 and its last row 99; hence not 100 and 50.
        const QPoint screenCentred = screen.center() - QPoint(99, 49);
        // 100 + (400 - 200) / 2 = 200 across and 50 + (300 - 100) / 2 = 150 down.
        QTest::newRow("owner centre")
            << poOwnerFormCenter << QRect(100, 50, 400, 300) << QRect() << QPoint(200, 150);
        // The owner ends at the right edge of the screen and is 50 narrower than the dialog.
        // Centred, the dialog would start at right - 174 and reach 25 pixels too far, so it is
        // moved left until its last column is the screen's.
        QTest::newRow("owner centre, kept on screen")
            << poOwnerFormCenter << QRect(screen.right() - 149, 200, 150, 100) << QRect()
            << QPoint(screen.right() - 199, 200);
        QTest::newRow("no owner: main window")
            << poOwnerFormCenter << QRect() << QRect(20, 40, 300, 200) << QPoint(70, 90);
        QTest::newRow("no owner, no main window: screen")
            << poOwnerFormCenter << QRect() << QRect() << screenCentred;
        // The main window counts here although there is an owner: 20 + 50 = 70 and 40 + 50 = 90.
        QTest::newRow("main window centre") << poMainFormCenter << QRect(100, 50, 400, 300)
                                            << QRect(20, 40, 300, 200) << QPoint(70, 90);
        QTest::newRow("screen centre") << poScreenCenter << QRect(100, 50, 400, 300)
                                       << QRect(20, 40, 300, 200) << screenCentred;
    }
    void showModalForm_position()
    {
        QFETCH(TPosition, position);
        QFETCH(QRect, ownerRect);
        QFETCH(QRect, mainRect);
        QFETCH(QPoint, topLeft);
        // Stays null when the rectangle is empty, which is how a row says that there is no owner.
        std::unique_ptr<QWidget> owner;
        if (!ownerRect.isEmpty()) {
            owner = std::make_unique<QWidget>();
            owner->setGeometry(ownerRect);
            owner->show();
        }
        // Never passed to ShowModalForm: the positioning has to find the main window on its own.
        std::unique_ptr<QMainWindow> main;
        if (!mainRect.isEmpty()) {
            main = std::make_unique<QMainWindow>();
            main->setGeometry(mainRect);
            main->show();
        }
        QPoint shownAt;
        const TModalDriver driver([&](QWidget *modal) {
            shownAt = modal->frameGeometry().topLeft();
            SetModalResult(modal, mrOk);
        });
        ShowModalForm<TPickDialog>(owner.get(), position);
        QCOMPARE(shownAt, topLeft);
    }

    void showMDIChildForm_secondCall_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::addColumn<bool>("oneInstance");
        QTest::addColumn<int>("windows");
        QTest::newRow("neither: a second window") << false << false << 2;
        QTest::newRow("one instance") << false << true << 1;
        // With a window of the class already open, even a modal call brings that one forward
        // instead of opening another.
        QTest::newRow("modal") << true << false << 1;
        QTest::newRow("both") << true << true << 1;
    }
    void showMDIChildForm_secondCall()
    {
        QFETCH(bool, modal);
        QFETCH(bool, oneInstance);
        QFETCH(int, windows);
        TMainWindow w;
        TListForm *first = ShowMDIChildForm<TListForm>(&w.main, false, false);
        QVERIFY(first);
        // Puts another window in front, so that the list window has to be activated by the second
        // call and is not current merely because it was the last one opened.
        ShowMDIChildForm<TSearchForm>(&w.main, false, false);
        QCOMPARE(QByteArray(w.area->currentSubWindow()->widget()->metaObject()->className()),
                 QByteArray("TSearchForm"));

        // Closes a modal window that should not have opened, so the test ends either way.
        bool modalShown = false;
        const TModalDriver guard([&](QWidget *m) {
            modalShown = true;
            m->close();
        });
        TListForm *second = ShowMDIChildForm<TListForm>(&w.main, modal, oneInstance);
        QVERIFY(!modalShown);

        // Counts the list windows only, since the search form has a child window in the same area.
        QList<QMdiSubWindow *> lists;
        for (QMdiSubWindow *child : w.area->subWindowList())
            if (qobject_cast<TListForm *>(child->widget()))
                lists << child;
        QCOMPARE(lists.size(), windows);
        QCOMPARE(w.area->currentSubWindow()->widget(), static_cast<QWidget *>(second));
        // The same form comes back exactly when no second window was made.
        QCOMPARE(second == first, windows == 1);
    }

    void showMDIChildForm_bringsMinimisedWindowBack()
    {
        TMainWindow w;
        // Here the MDI area itself is passed; the other tests pass the main window that contains
        // it.
        TListForm *form = ShowMDIChildForm<TListForm>(w.area, false, true);
        QMdiSubWindow *child = w.area->subWindowList().constFirst();
        // Minimised and then covered by another form, the window must be both restored and made
        // current.
        child->showMinimized();
        ShowMDIChildForm<TSearchForm>(w.area, false, true);
        QCOMPARE(ShowMDIChildForm<TListForm>(w.area, false, true), form);
        QVERIFY(!child->isMinimized());
        QCOMPARE(w.area->currentSubWindow(), child);
    }

    void showMDIChildForm_modalOpensNoChildWindow()
    {
        TMainWindow w;
        QPointer<QWidget> shown;
        bool ownedByMain = false;
        const TModalDriver driver([&](QWidget *modal) {
            shown = modal;
            ownedByMain = modal->parentWidget() == &w.main;
            SetModalResult(modal, mrOk);
        });
        // A modal form has been deleted by the time the call returns, so there is no pointer to
        // hand back.
        QCOMPARE(ShowMDIChildForm<TPickDialog>(&w.main, true, true), nullptr);
        QVERIFY(ownedByMain);
        QVERIFY(shown.isNull());
        QVERIFY(w.area->subWindowList().isEmpty());
    }

    void showMDIChildForm_closingFormOrChildWindow_data()
    {
        QTest::addColumn<bool>("byForm"); // else the child window's close button
        QTest::addColumn<bool>("refuse");
        QTest::newRow("form closes itself") << true << false;
        QTest::newRow("child window closes") << false << false;
        QTest::newRow("form refuses its own closing") << true << true;
        QTest::newRow("form refuses the child window's closing") << false << true;
    }
    void showMDIChildForm_closingFormOrChildWindow()
    {
        QFETCH(bool, byForm);
        QFETCH(bool, refuse);
        TMainWindow w;
        QPointer<TSearchForm> form = ShowMDIChildForm<TSearchForm>(&w.main, false, false);
        // The form and its child window are followed separately: closing either one must take both
        // away, and a refusal must keep both.
        QPointer<QMdiSubWindow> child = w.area->subWindowList().constFirst();
        form->refuseClose = refuse;
        if (byForm)
            form->close();
        else
            child->close();
        if (refuse) {
            // A deletion might be waiting in the event loop; after this pause it would have
            // happened and the pointers would be null.
            QTest::qWait(50);
            QVERIFY(form && child && form->isVisible() && child->isVisible());
            // One close, one question: closing the child window must not ask the form a second
            // time.
            QCOMPARE(form->closeAsked, 1);
            return;
        }
        // The deletion may need the event loop, so this keeps trying for a while instead of
        // looking once.
        QTRY_VERIFY(child.isNull());
        QVERIFY(form.isNull());
        QVERIFY(w.area->subWindowList().isEmpty());
        // Closed, a one-instance window opens again.
        QVERIFY(ShowMDIChildForm<TSearchForm>(&w.main, false, true));
        QCOMPARE(w.area->subWindowList().size(), 1);
    }

    void fitClientToControls_data()
    {
        QTest::addColumn<int>("marginX");
        QTest::addColumn<int>("marginY");
        QTest::addColumn<bool>("widthFromNested"); // else the width comes from the button
        QTest::addColumn<QSize>("size");
        // Button at 200,150 (80 x 25) on the form; nested edit at 10+30,20+40 (100 x 20).
        QTest::newRow("button, 8/8") << 8 << 8 << false << QSize(288, 183);
        QTest::newRow("button, no margin") << 0 << 0 << false << QSize(280, 175);
        // The edit's position counts from its panel and has to be carried over to the form: 10 +
        // 30 + 100 + 8 = 148. The height comes from the button, 150 + 25 + 4 = 179. The panel,
        // although wider, does not count.
        QTest::newRow("nested width, button height") << 8 << 4 << true << QSize(148, 179);
    }
    void fitClientToControls()
    {
        QFETCH(int, marginX);
        QFETCH(int, marginY);
        QFETCH(bool, widthFromNested);
        QFETCH(QSize, size);
        QWidget form;
        form.resize(600, 500);
        auto *button = new QPushButton(&form);
        button->setGeometry(200, 150, 80, 25);
        auto *panel = new QWidget(&form);
        panel->setGeometry(10, 20, 300, 200);
        auto *edit = new QLineEdit(panel);
        edit->setGeometry(30, 40, 100, 20);
        FitClientToControls(&form, widthFromNested ? static_cast<QWidget *>(edit) : button, button,
                            marginX, marginY);
        QCOMPARE(form.size(), size);
        // With one control both sides come from it, whatever size the form was given before.
        FitClientToControl(&form, button, marginX, marginY);
        QCOMPARE(form.size(), QSize(280 + marginX, 175 + marginY));
    }

    void fitClientToControl_ignoresForeignControl()
    {
        QWidget form;
        form.resize(300, 200);
        // Has no parent, so its position says nothing about the form; taken into account, it would
        // make the form far larger.
        QPushButton elsewhere;
        elsewhere.setGeometry(0, 0, 500, 500);
        FitClientToControl(&form, &elsewhere, 8, 8);
        QCOMPARE(form.size(), QSize(300, 200));
    }

    void centerBtnGlyph_data()
    {
        QTest::addColumn<int>("pictureWidth"); // 0: no picture
        QTest::addColumn<int>("frames"); // 0: not set
        QTest::addColumn<int>("spacingBefore"); // -1: not set
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("spacing");
        // Half the difference between the field of 16 and the picture's width is added to the
        // margin of 8 and to the spacing, which is 4 when not set. For 12 that is (16 - 12) / 2 =
        // 2, giving 10 and 6.
        QTest::newRow("16 in 16") << 16 << 0 << -1 << 8 << 4;
        QTest::newRow("12 in 16") << 12 << 0 << -1 << 10 << 6;
        QTest::newRow("13 in 16, remainder dropped") << 13 << 0 << -1 << 9 << 5;
        // (16 - 19) / 2 is -1.5 and becomes -1, giving 7 and 3; rounding down to -2 would give 6
        // and 2.
        QTest::newRow("19 in 16, towards zero") << 19 << 0 << -1 << 7 << 3;
        QTest::newRow("20 in 16") << 20 << 0 << -1 << 6 << 2;
        QTest::newRow("strip of two 12s") << 24 << 2 << -1 << 10 << 6;
        // One frame of the strip is 40 / 3 wide, taken as 13, so the result equals that of a
        // single picture of 13.
        QTest::newRow("strip of three, 13.3 rounds to 13") << 40 << 3 << -1 << 9 << 5;
        // A spacing of 0 is a value like any other and not the same as none: 0 + 2 = 2.
        QTest::newRow("spacing set before") << 12 << 0 << 0 << 10 << 2;
        // With nothing to centre, the margin is the plain 8 and the spacing stays as it was.
        QTest::newRow("no picture") << 0 << 0 << 7 << 8 << 7;
    }
    void centerBtnGlyph()
    {
        QFETCH(int, pictureWidth);
        QFETCH(int, frames);
        QFETCH(int, spacingBefore);
        QFETCH(int, margin);
        QFETCH(int, spacing);
        QPushButton btn(QStringLiteral("Drucken"));
        btn.setProperty("Margin", 3); // replaced, not added to
        if (pictureWidth > 0)
            btn.setIcon(QIcon(Picture(pictureWidth)));
        if (frames > 0)
            btn.setProperty("NumGlyphs", frames);
        if (spacingBefore >= 0)
            btn.setProperty("Spacing", spacingBefore);
        const TGlyphLayout set = CenterBtnGlyph(&btn, 8, 16);
        QCOMPARE(set.Margin, margin);
        QCOMPARE(set.Spacing, spacing);
        // The layout is not only returned but also kept on the button, where GlyphLayout reads it.
        QVERIFY(GlyphLayout(&btn) == set);
    }

    void enableGroupControls()
    {
        QWidget form;
        auto *outside = new QLineEdit(&form);
        auto *group = new QWidget(&form);
        auto *direct = new QLineEdit(group);
        auto *nestedPanel = new QWidget(group);
        auto *nested = new QLineEdit(nestedPanel);
        // isEnabled() is false as soon as a parent is disabled. Asking relative to the parent
        // gives the widget's own setting.
        const auto ownState = [](QWidget *w) { return w->isEnabledTo(w->parentWidget()); };

        for (QWidget *w :
             {group, static_cast<QWidget *>(direct), nestedPanel, static_cast<QWidget *>(nested)})
            w->setEnabled(false);
        EnableGroupControls(&form, group, true);
        QVERIFY(ownState(group) && ownState(direct) && ownState(nestedPanel));
        // The group and its direct children are switched, but nothing deeper: the edit in the
        // nested panel keeps its own state.
        QVERIFY(!ownState(nested));

        nested->setEnabled(true);
        EnableGroupControls(&form, group, false);
        QVERIFY(!ownState(group) && !ownState(direct) && !ownState(nestedPanel));
        QVERIFY(ownState(nested));
        QVERIFY(outside->isEnabled());

        // Without a group everything below the form is switched, at any depth, but not the form
        // itself.
        EnableGroupControls(&form, nullptr, false);
        for (QWidget *w : form.findChildren<QWidget *>())
            QVERIFY2(!ownState(w), w->metaObject()->className());
        QVERIFY(form.isEnabled());
    }

    void setComboIndex_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("selected");
        QTest::newRow("first") << 3 << 0 << 1 << true << 0;
        QTest::newRow("last") << 3 << 2 << 1 << true << 2;
        QTest::newRow("-1") << 3 << -1 << 1 << false << 1;
        // Valid indexes end at count - 1, so 3 of 3 items is already outside and the fallback is
        // used.
        QTest::newRow("item count") << 3 << 3 << 1 << false << 1;
        QTest::newRow("fallback none") << 3 << 7 << -1 << false << -1;
        // Index 0 does not exist here, and neither does the fallback, so nothing is selected.
        QTest::newRow("empty combo") << 0 << 0 << 0 << false << -1;
    }
    void setComboIndex()
    {
        QFETCH(int, items);
        QFETCH(int, index);
        QFETCH(int, fallback);
        QFETCH(bool, taken);
        QFETCH(int, selected);
        QComboBox combo;
        for (int i = 0; i < items; ++i)
            combo.addItem(QString::number(i));
        combo.setCurrentIndex(items > 0 ? 0 : -1);
        QCOMPARE(SetComboIndex(&combo, index, fallback), taken);
        QCOMPARE(combo.currentIndex(), selected);
    }

    void formStorage_restoresPlacementInNextWindow()
    {
        const QRect placed(120, 80, 320, 210);
        {
            QWidget first;
            SetFormStorage(&first, QStringLiteral("dlgMandant\\"));
            first.setGeometry(placed);
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            first.close();
        }
        // The backslash at the end of the name is not part of the key. The second window gives the
        // name without it and finds the same entry.
        QVERIFY(!OpenUserSettings()->value(QStringLiteral("Forms/dlgMandant/Geometry")).isNull());

        QWidget second;
        second.setGeometry(10, 10, 100, 100);
        AttachFormStorage(&second, QStringLiteral("dlgMandant"));
        second.show();
        QCOMPARE(second.geometry(), placed);

        // Nothing is stored under this name, so the window keeps the geometry it was given.
        QWidget other;
        other.setGeometry(10, 10, 100, 100);
        AttachFormStorage(&other, QStringLiteral("FrmMain\\"));
        other.show();
        QCOMPARE(other.geometry(), QRect(10, 10, 100, 100));
    }

    void formStorage_savesOnEveryHiding()
    {
        QWidget form;
        AttachFormStorage(&form, QStringLiteral("FrmMove\\"));
        form.setGeometry(50, 60, 200, 150);
        form.show();
        // Hiding is enough to save; the window need not be closed.
        form.hide();
        form.setGeometry(70, 90, 250, 160);
        // Showing the form again must not bring back the placement just saved, or the second hide
        // would store 50, 60 once more.
        form.show();
        form.hide();

        QWidget next;
        AttachFormStorage(&next, QStringLiteral("FrmMove\\"));
        next.show();
        QCOMPARE(next.geometry(), QRect(70, 90, 250, 160));
    }

    void formStorage_mdiChildKeepsChildWindowPlacement()
    {
        TMainWindow w;
        const QRect placed(30, 40, 260, 180);
        {
            auto *form = new TListForm;
            AttachFormStorage(form, QStringLiteral("FrmListe\\"));
            QMdiSubWindow *child = AddMDIChild(w.area, form);
            // The form fills its child window, so the geometry worth keeping is that of the child
            // window within the area.
            child->setGeometry(placed);
            child->close();
        }
        auto *form = new TListForm;
        AttachFormStorage(form, QStringLiteral("FrmListe\\"));
        QMdiSubWindow *child = AddMDIChild(w.area, form);
        // Already in place when AddMDIChild returns, provided the storage was attached to the form
        // before.
        QCOMPARE(child->geometry(), placed);
    }

    // A placement kept while the window was smaller than its minimum is not taken; one at or
    // above the minimum is.
    void formStorage_placementBelowTheMinimumIsIgnored_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("taken");
        // One side below the minimum is enough to reject the placement: 235 is under 400, although
        // the height of 400 would do.
        QTest::newRow("narrower") << QSize(235, 400) << false;
        QTest::newRow("lower") << QSize(500, 120) << false;
        QTest::newRow("at the minimum") << QSize(400, 300) << true;
        QTest::newRow("larger") << QSize(520, 380) << true;
    }
    void formStorage_placementBelowTheMinimumIsIgnored()
    {
        QFETCH(QSize, stored);
        QFETCH(bool, taken);
        // The rows of this test share one name, so what the row before left behind is removed
        // first.
        OpenUserSettings()->remove(QStringLiteral("Forms/dlgKlein"));
        {
            QWidget earlier; // as a window manager that let it be made smaller left it
            SetFormStorage(&earlier, QStringLiteral("dlgKlein\\"));
            earlier.setGeometry(QRect(QPoint(60, 50), stored));
            earlier.show();
            QVERIFY(QTest::qWaitForWindowExposed(&earlier));
            earlier.close();
        }
        QWidget form;
        form.setMinimumSize(400, 300);
        // This geometry remains when the stored one is rejected; a rejected placement gives up its
        // position as well as its size.
        form.setGeometry(20, 30, 450, 350);
        AttachFormStorage(&form, QStringLiteral("dlgKlein\\"));
        form.show();
        QCOMPARE(form.geometry(), taken ? QRect(QPoint(60, 50), stored) : QRect(20, 30, 450, 350));
    }

    // Without a window manager a window can be made smaller than its minimum; it grows back.
    void formStorage_windowGrowsBackToItsMinimum()
    {
        QWidget form;
        form.setMinimumSize(400, 300);
        form.resize(450, 350);
        AttachFormStorage(&form, QStringLiteral("dlgKlein\\"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Resizing the native window goes past the limits that QWidget::resize keeps. The handle
        // exists only once the form has been shown.
        form.windowHandle()->resize(235, 120); // what the display server allows
        // Both sides were too small, so both return to the minimum and not to an earlier, larger
        // size. The correction arrives through events, hence the repeated check.
        QTRY_COMPARE(form.size(), QSize(400, 300));
    }
};

QTEST_MAIN(TestFormRoutines)
#include "tst_formroutines.moc"
