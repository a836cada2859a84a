#include "common/testdays.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/dateedit.h"
#include "roomplan/ui/dlgplandruck.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// What the plan windows hand over: their visible days and margins the dialog ignores.
TBPDruckProp Shown(int von, int bis)
{
    TBPDruckProp p;
    p.von = Day(von);
    p.bis = Day(bis);
    p.oben = 0;
    p.unten = 0;
    p.links = 5;
    p.rechts = 0;
    return p;
}

} // namespace

class TestDlgPlandruck : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestEnvironment> m_env;

private slots:
    void init() { m_env = std::make_unique<TTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // The button checked is the one of the days shown; a period under a week becomes a week;
    // only the free choice lets "bis" be typed.
    void range_data()
    {
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<int>("shownBis");
        QTest::newRow("7 days") << 1 << 7 << "rb7" << 7;
        QTest::newRow("14 days") << 1 << 14 << "rb14" << 14;
        QTest::newRow("31 days") << 1 << 31 << "rb31" << 31;
        QTest::newRow("3 days become 7") << 1 << 3 << "rb7" << 7;
        QTest::newRow("20 days") << 1 << 20 << "rbFrei" << 20;
    }
    void range()
    {
        QFETCH(int, von);
        QFETCH(int, bis);
        QFETCH(QString, checked);
        QFETCH(int, shownBis);
        TDlgPlandruck dlg;
        dlg.Setup(Shown(von, bis));
        QVERIFY(Child<QRadioButton>(&dlg, qPrintable(checked))->isChecked());
        QCOMPARE(Child<TDDDateEdit>(&dlg, "debis")->Moment().dateOnly(), Day(shownBis));
        QCOMPARE(Child<TDDDateEdit>(&dlg, "debis")->isEnabled(), checked == u"rbFrei");
        // Pressing "14 Tage anzeigen" shows two weeks from "von".
        Child<QRadioButton>(&dlg, "rb14")->click();
        QCOMPARE(Child<TDDDateEdit>(&dlg, "debis")->Moment().dateOnly(), Day(von + 13));
        QVERIFY(!Child<TDDDateEdit>(&dlg, "debis")->isEnabled());
    }

    // The margins start from the defaults and the stored values, never from the caller's;
    // "Drucken" stores them, whole millimetres.
    void margins()
    {
        {
            TDlgPlandruck dlg;
            dlg.Setup(Shown(1, 31));
            QCOMPARE(Child<QDoubleSpinBox>(&dlg, "seOben")->value(), 15.0);
            QCOMPARE(Child<QDoubleSpinBox>(&dlg, "seLinks")->value(), 25.0);
            Child<QDoubleSpinBox>(&dlg, "seLinks")->setValue(12.4);
            Child<QPushButton>(&dlg, "btnDrucken")->click();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(dlg.Prop().links, 12);
            QCOMPARE(dlg.Prop().bis, Day(31));
        }
        TDlgPlandruck again;
        again.Setup(Shown(1, 31));
        QCOMPARE(Child<QDoubleSpinBox>(&again, "seLinks")->value(), 12.0);
        Child<QPushButton>(&again, "btnStandard")->click();
        QCOMPARE(Child<QDoubleSpinBox>(&again, "seLinks")->value(), 25.0);
    }

    // Margins that leave no row are refused with a message; the dialog stays open.
    void marginsWithoutRoom()
    {
        TDlgPlandruck dlg;
        dlg.Setup(Shown(1, 31));
        Child<QDoubleSpinBox>(&dlg, "seOben")->setValue(1000);
        m_env->Msgs().Clear();
        Child<QPushButton>(&dlg, "btnDrucken")->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(m_env->Msgs().Texts(), QStringList {TPlanDruck::NoRowText()});
    }
};

QTEST_MAIN(TestDlgPlandruck)
#include "tst_dlgplandruck.moc"
