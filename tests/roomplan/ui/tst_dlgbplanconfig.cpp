/*
 * Drives the plan settings dialog through its widgets and checks each outcome in up to three
 * places: the values in the user settings, the global BPConf, and what the dialog shows. Most
 * tests open a dialog, edit widgets found by object name, leave by a button, then compare. Each
 * test starts from a fresh data module with the two categories DZ and EZ and from default settings
 * in BPConf. Because BPConf is shared by the whole process, it is set back after each test as
 * well. Tests that must see stored values again build a second dialog, since a dialog shows what
 * was in force when it was built.
 */
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/settings/configstatus.h"
#include "roomplan/bpconf.h"
#include "roomplan/ui/dlgbplanconfig.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Sends a real left click to the middle of the named child, for the colour swatches, which are
// addressed as plain widgets and not as buttons.
void ClickWidget(QWidget *dlg, const char *name)
{
    QTest::mouseClick(Child<QWidget>(dlg, name), Qt::LeftButton);
}

const QString Display = QStringLiteral("Settings/Belegungsplan/Display/");

QVariant StoredValue(const QString &key)
{
    // Opens the settings anew for each read, so a test sees what was stored and not a value held
    // by a dialog. A missing key gives an invalid QVariant, which is how the reset test tells
    // "removed" from "stored as false".
    return OpenUserSettings()->value(Display + key);
}

// Counts the plan messages that reach a registered window.
class TPlanListener : public QObject
{
public:
    int Count = 0;
    bool event(QEvent *e) override
    {
        // The plan message is a custom event number, so it is compared as int. The event still
        // goes on to QObject, which keeps timers and other events of the listener working.
        if (int(e->type()) == WM_PLAN_CHANGED)
            ++Count;
        return QObject::event(e);
    }
};

} // namespace

class TestDlgBPlanConfig : public QObject
{
    Q_OBJECT

private slots:
    // A skip raised in initTestCase makes Qt Test pass over all the tests of the class, so none of
    // them has to ask for the database again.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        // Qt Test runs init before each data row too, so rows cannot influence each other. OBJTYP
        // is emptied first because the filter test counts the entries of the category box: one
        // blank plus DZ and EZ makes 3.
        m_db = std::make_unique<TTestDataModule>(
            QString(), QStringList{QStringLiteral("delete from OBJTYP"),
                                   QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')"),
                                   QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('EZ')")});
        BPConf = DefaultBPConf();
    }
    void cleanup()
    {
        m_db.reset();
        BPConf = DefaultBPConf();
    }

    // A larger font raises the row height, a smaller row height lowers the font; OK stores both.
    void fontAndRowHeight()
    {
        TDlgBPlanConfig dlg;
        // Page 3 is the scale page; its spin boxes show the set whose radio button is checked, at
        // first "rbZeitskala".
        Child<QTabWidget>(&dlg, "pcSettings")->setCurrentIndex(3);
        QVERIFY(Child<QRadioButton>(&dlg, "rbZeitskala")->isChecked());
        auto *row = Child<QSpinBox>(&dlg, "seZeilenhoehe");
        auto *font = Child<QSpinBox>(&dlg, "seSchriftgroesse");
        QCOMPARE(row->value(), 13);
        QCOMPARE(font->value(), 7);
        font->setValue(15);
        // Only the font was touched, yet the row height follows: font 7 goes with row 13, font 15
        // with row 21. The other set's pair, 8 and 16, shows that the distance of six is not a
        // rule for all sets.
        QCOMPARE(row->value(), 21);
        // Another set keeps its own values; back on the scale the coupled pair is shown.
        Child<QRadioButton>(&dlg, "rbBuchung")->setChecked(true);
        QCOMPARE(row->value(), 16);
        QCOMPARE(font->value(), 8);
        Child<QRadioButton>(&dlg, "rbZeitskala")->setChecked(true);
        QCOMPARE(row->value(), 21);
        QCOMPARE(font->value(), 15);
        Click(&dlg, "btnOK");
        // The key joins the set's name and the field with a dot inside the group, so renaming
        // either would lose values users have already stored.
        QCOMPARE(StoredValue(QStringLiteral("ScaleSet/Zeitskala.RowHeight")).toInt(), 21);
        QCOMPARE(StoredValue(QStringLiteral("ScaleSet/Zeitskala.FontSize")).toInt(), 15);

        TDlgBPlanConfig again;
        Child<QTabWidget>(&again, "pcSettings")->setCurrentIndex(3);
        // The opposite direction: the first dialog stored 21 and 15, and lowering the row height
        // to 13 must pull the font from 15 down to 7, as a larger font would not fit.
        Child<QSpinBox>(&again, "seZeilenhoehe")->setValue(13);
        QCOMPARE(Child<QSpinBox>(&again, "seSchriftgroesse")->value(), 7);
        Click(&again, "btnOK");
        QCOMPARE(BPConf.Display.ScaleSets.Zeitskala.RowHeight, 13);
        QCOMPARE(BPConf.Display.ScaleSets.Zeitskala.FontSize, 7);
    }

    // Unchecking "Alle Zimmer anzeigen" without a category keeps all rooms; with one, only it.
    void filterShowAll_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("showAll");
        // The second column is the expected result and not an input: the box is unchecked in both
        // rows, but with no category chosen "show all" is still stored as true.
        QTest::newRow("no category") << QString() << true;
        QTest::newRow("a category") << QStringLiteral("EZ") << false;
    }

    void filterShowAll()
    {
        QFETCH(QString, category);
        QFETCH(bool, showAll);
        TDlgBPlanConfig dlg;
        auto *alle = Child<QCheckBox>(&dlg, "cbAlleZimmer");
        auto *kat = Child<QComboBox>(&dlg, "cbNurKategorie");
        QVERIFY(alle->isChecked());
        QVERIFY(!kat->isEnabled());
        QCOMPARE(kat->count(), 3); // empty, DZ, EZ
        alle->setChecked(false);
        QVERIFY(kat->isEnabled());
        // For the first data row the empty text finds the blank entry, so the filter ends without
        // a category.
        kat->setCurrentIndex(kat->findText(category));
        // The row number of the list is itself the sort order: row 8 is stored as 8. Moving
        // entries in the list would change the meaning of stored settings.
        Child<QListWidget>(&dlg, "lbSortierung")->setCurrentRow(8);
        Click(&dlg, "btnOK");
        QCOMPARE(StoredValue(QStringLiteral("FilterSet/ShowAll")).toBool(), showAll);
        QCOMPARE(StoredValue(QStringLiteral("FilterSet/ObjTyp")).toString(), category);
        QCOMPARE(StoredValue(QStringLiteral("FilterSet/SortOrder")).toInt(), 8);
        QCOMPARE(BPConf.Display.FilterSet.ShowAll, showAll);
    }

    // "Zurücksetzen" removes only what the page in front stores and says so.
    void resetPage()
    {
        {
            // Prepares values on two pages that differ from the defaults, so that a reset of one
            // page can be told from a reset of all. The scope ends this dialog before the next one
            // is built.
            TDlgBPlanConfig dlg;
            Child<QCheckBox>(&dlg, "cbKurzBez")->setChecked(true);
            Child<QCheckBox>(&dlg, "cbMausMarker")->setChecked(false);
            Child<QTabWidget>(&dlg, "pcSettings")->setCurrentIndex(3);
            Child<QSpinBox>(&dlg, "seSchriftgroesse")->setValue(9);
            Click(&dlg, "btnOK");
        }
        QCOMPARE(StoredValue(QStringLiteral("ZLKBez")).toBool(), true);
        QCOMPARE(BPConf.Display.ShowKurzBez, true);

        TDlgBPlanConfig dlg;
        QCOMPARE(Child<QCheckBox>(&dlg, "cbKurzBez")->isChecked(), true);
        // Drops messages recorded so far; the comparison below expects exactly one text in the
        // list.
        m_db->Env.Msgs().Clear();
        Click(&dlg, "btnZuruecksetzen"); // on " Beschriftungen "
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList{QStringLiteral("Die Einstellungen wurden erfolgreich zurückgesetzt.")});
        QCOMPARE(m_db->Env.Msgs().Requests().first().DlgType, mtInformation);
        QVERIFY(!StoredValue(QStringLiteral("ZLKBez")).isValid());
        QVERIFY(!StoredValue(QStringLiteral("MMMMarker")).isValid());
        // The font belongs to page 3, while the reset was made on page 0, so the 9 stored above
        // has to survive.
        QCOMPARE(StoredValue(QStringLiteral("ScaleSet/Zeitskala.FontSize")).toInt(), 9);
        // In force at once, shown at once, whatever the dialog ends with.
        QCOMPARE(BPConf.Display.ShowKurzBez, false);
        QCOMPARE(BPConf.Display.MausMarker, true);
        QCOMPARE(Child<QCheckBox>(&dlg, "cbKurzBez")->isChecked(), false);
        // The reset reloads the widgets but must leave the user on the page where the button was
        // pressed.
        QCOMPARE(Child<QTabWidget>(&dlg, "pcSettings")->currentIndex(), 0);
        Click(&dlg, "btnAbbrechen");
        QCOMPARE(BPConf.Display.ShowKurzBez, false);

        // The scale page: its group goes, the font returns to its default.
        TDlgBPlanConfig scale;
        Child<QTabWidget>(&scale, "pcSettings")->setCurrentIndex(3);
        Click(&scale, "btnZuruecksetzen");
        QVERIFY(!StoredValue(QStringLiteral("ScaleSet/Zeitskala.FontSize")).isValid());
        QCOMPARE(Child<QSpinBox>(&scale, "seSchriftgroesse")->value(), 7);
        QCOMPARE(Child<QTabWidget>(&scale, "pcSettings")->currentIndex(), 3);
    }

    // Settings that cannot be written: the error message with its only button, Cancel.
    void resetFails()
    {
        const QString file = OpenUserSettings()->fileName();
        QFile::remove(file);
        // With a folder at the path of the settings file, nothing can be written there, whatever
        // rights the test runs with.
        QVERIFY(QDir().mkpath(file)); // a folder where the file belongs
        TDlgBPlanConfig dlg;
        m_db->Env.Msgs().Clear();
        Click(&dlg, "btnZuruecksetzen");
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList{QStringLiteral("Einstellungen konnten nicht fehlerfrei zurückgesetzt werden!")});
        QCOMPARE(m_db->Env.Msgs().Requests().first().DlgType, mtError);
        QCOMPARE(m_db->Env.Msgs().Requests().first().Buttons, int(mbCancel));
        // Frees the path again, so that a settings file can be created there later.
        QVERIFY(QDir(file).removeRecursively());
    }

    // Every way out tells the plan windows, "Abbrechen" too.
    void closingBroadcasts_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("OK") << QStringLiteral("btnOK");
        QTest::newRow("Abbrechen") << QStringLiteral("btnAbbrechen");
    }

    void closingBroadcasts()
    {
        QFETCH(QString, button);
        TPlanListener plan;
        GlobalRefresher->RegisterWndHandle(&plan);
        {
            TDlgBPlanConfig dlg;
            Click(&dlg, qPrintable(button));
        }
        // Waits with the event loop running, so a message that was posted arrives as well as one
        // sent directly. The dialog is already destroyed by now.
        QTRY_COMPARE(plan.Count, 1);
        // The listener lives on the stack, so it is taken off the refresher's list before it goes.
        GlobalRefresher->UnRegisterWndHandle(&plan);
    }

    // Colours: a bar's text from the picker, whose custom colours come from the settings in
    // order of their numbers; an area colour for both weekend swatches.
    void colors()
    {
        {
            auto s = OpenUserSettings();
            s->setValue(QStringLiteral("Settings/dlgBPlanConfig/ColorDialog/CustomColor0"),
                        QStringLiteral("#102030"));
            // Number 1 is left out on purpose: the stored colours close ranks, so CustomColor2 has
            // to appear in the picker's slot 1.
            s->setValue(QStringLiteral("Settings/dlgBPlanConfig/ColorDialog/CustomColor2"),
                        QStringLiteral("#405060"));
        }
        TDlgBPlanConfig dlg;
        dlg.show();
        Child<QTabWidget>(&dlg, "pcSettings")->setCurrentIndex(1);
        QVERIFY(!Child<QPushButton>(&dlg, "btnText")->isEnabled());
        ClickWidget(&dlg, "shpReserviert");
        // The parts that can be coloured depend on the swatch: this one has a background but no
        // text, the next one has text and a frame as well.
        QVERIFY(!Child<QPushButton>(&dlg, "btnText")->isEnabled());
        QVERIFY(Child<QPushButton>(&dlg, "btnHintergrund")->isEnabled());
        ClickWidget(&dlg, "shpSaison");
        QVERIFY(Child<QPushButton>(&dlg, "btnText")->isEnabled());
        QVERIFY(Child<QPushButton>(&dlg, "btnRahmen")->isEnabled());

        QColor first, second;
        // Has to exist before the click on "btnText", because that click blocks until the picker
        // closes. The custom colours are read inside the callback, while the picker is open.
        TModalDriver driver([&](QWidget *w) {
            first = QColorDialog::customColor(0);
            second = QColorDialog::customColor(1);
            auto *picker = qobject_cast<QColorDialog *>(w);
            picker->setCurrentColor(QColor(10, 20, 30));
            picker->accept();
        });
        Click(&dlg, "btnText");
        QVERIFY(driver.Done());
        QCOMPARE(first, QColor(0x10, 0x20, 0x30));
        QCOMPARE(second, QColor(0x40, 0x50, 0x60));

        ClickWidget(&dlg, "shpSamstag");
        // Sets the colour without the picker. Only the Saturday swatch is selected, yet the value
        // lands in the one weekend entry of BPConf, which is stored under "Weekend".
        dlg.ApplyColor(TDlgBPlanConfig::TColorPart::Hintergrund, QColor(1, 2, 3));
        Click(&dlg, "btnOK");
        QCOMPARE(BPConf.Display.Objects.Saison.TColor, WinRGB(10, 20, 30));
        // Changing the text colour must leave the background of the same bar at its default.
        QCOMPARE(BPConf.Display.Objects.Saison.BColor, clInfoBk);
        QCOMPARE(BPConf.Display.ColorSets.Wochenende.BColor, WinRGB(1, 2, 3));
        QCOMPARE(StoredValue(QStringLiteral("ColorSet/Weekend.BColor")).toInt(), WinRGB(1, 2, 3));
        QCOMPARE(StoredValue(QStringLiteral("ColorSet/Saison.TColor")).toInt(), WinRGB(10, 20, 30));
    }

    // The period list edits the days and months before of each period; the hourly one is not
    // stored.
    void timeSets()
    {
        TDlgBPlanConfig dlg;
        auto *list = Child<QListWidget>(&dlg, "lbZeitraum");
        QCOMPARE(list->count(), 4);
        // The leading blank belongs to the text and comes back in the settings key " 7
        // Tage.ShowDaysBefore" below; trimming it would miss the stored values.
        QCOMPARE(list->item(2)->text(), QStringLiteral(" 7 Tage"));
        list->setCurrentRow(2);
        auto *days = Child<QSpinBox>(&dlg, "seTageZurueck");
        QCOMPARE(days->value(), 1);
        QCOMPARE(days->maximum(), 6); // before the day shown, inside the seven
        days->setValue(4);
        Child<QSpinBox>(&dlg, "seMonateZurueck")->setValue(5);
        // Leaving row 2 must keep its edits: the spin box now shows the 3 of row 0, while the 4
        // typed for seven days is still stored on OK.
        list->setCurrentRow(0);
        QCOMPARE(days->value(), 3);
        Click(&dlg, "btnOK");
        QCOMPARE(BPConf.Display.TimeSets.Days07.ShowDaysBefore, 4);
        QCOMPARE(StoredValue(QStringLiteral("TimeSet/ 7 Tage.ShowDaysBefore")).toInt(), 4);
        QCOMPARE(StoredValue(QStringLiteral("TimeSet/ 7 Tage.ShowMonthsBefore")).toInt(), 5);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
};

QTEST_MAIN(TestDlgBPlanConfig)
#include "tst_dlgbplanconfig.moc"
