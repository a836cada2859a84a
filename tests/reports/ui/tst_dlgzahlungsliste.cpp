/*
 * Drives the payment list dialog through its controls and checks the selection it hands out. Each
 * test builds its own dialog, reaches the controls by object name with Child, sets them and reads
 * the result from Auswahl(), so nothing is printed here. init gives each test its own data module
 * before the dialog is built, because the desk box shows the desks of that database.
 */
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/ui/controls/dateedit.h"
#include "reports/ui/dlgzahlungsliste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

GASTRION_DB_TEST

class TestDlgZahlungsliste : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Has to stand before the data module, which needs the database.
        SKIP_WITHOUT_DATABASE();
        // Desk 1 "Rezeption" comes with every database.
        m_dm = std::make_unique<TTestDataModule>(
            QString(), QStringList {"insert into KASSE (KS_NR, KS_BEZ) values (2, 'Bar')"});
    }
    // The dialogs live on the stack of the test functions, so they are gone before their database
    // is.
    void cleanup() { m_dm.reset(); }

    void opensOnTodayWithThePeriodTwoDaysBackAndNoDesk()
    {
        TDlgZahlungsListe dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Zahlungsliste"));
        QCOMPARE(Child<QTabWidget>(&dlg, "PageControl")->currentIndex(), 0);
        QVERIFY(Child<QRadioButton>(&dlg, "rbHeute")->isChecked());
        QVERIFY(Child<QRadioButton>(&dlg, "rbGestern")->text().startsWith(u"gestern ("));
        for (const char *edit : {"edDatumVon", "edDatumBis"}) {
            // The edits already hold a day while they are disabled, so choosing rbDatum starts
            // from a filled period.
            QCOMPARE(Child<TDDDateEdit>(&dlg, edit)->Moment(), TDateTime::Today().addDays(-2));
            QVERIFY(!Child<TDDDateEdit>(&dlg, edit)->isEnabled());
        }
        QVERIFY(!Child<QComboBox>(&dlg, "cbKassen")->isEnabled());
        QCOMPARE(Child<QComboBox>(&dlg, "cbSortierung")->currentText(), QStringLiteral("Datum"));
        QVERIFY(Child<QRadioButton>(&dlg, "rbAufsteigend")->isChecked());
        const TZahlungslisteAuswahl a = dlg.Auswahl();
        QCOMPARE(a.Period.Start(), TDateTime::Today());
        // End is the day after the last chosen day: today alone runs from today to tomorrow.
        QCOMPARE(a.Period.End(), TDateTime::Today().addDays(1));
        QCOMPARE(a.Kasse, 0);
    }

    void theDaysChosenBecomeThePeriod_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("von"); // days from today
        QTest::addColumn<int>("bis");
        QTest::newRow("today") << "rbHeute" << 0 << 0;
        QTest::newRow("yesterday only") << "rbGestern" << -1 << -1;
        QTest::newRow("the period of the edits") << "rbDatum" << -2 << -2;
    }
    void theDaysChosenBecomeThePeriod()
    {
        QFETCH(QString, radio);
        QFETCH(int, von);
        QFETCH(int, bis);
        TDlgZahlungsListe dlg;
        Child<QRadioButton>(&dlg, radio)->setChecked(true);
        QCOMPARE(Child<TDDDateEdit>(&dlg, "edDatumVon")->isEnabled(), radio == u"rbDatum");
        const TListPeriod p = dlg.Auswahl().Period;
        QCOMPARE(p.Start(), TDateTime::Today().addDays(von));
        // The table names the last day, End the day after it: for yesterday, bis is -1 and End is
        // today.
        QCOMPARE(p.End(), TDateTime::Today().addDays(bis + 1));
    }

    void anEndBeforeTheStartMovesTheStart()
    {
        TDlgZahlungsListe dlg;
        Child<QRadioButton>(&dlg, "rbDatum")->setChecked(true);
        auto *von = Child<TDDDateEdit>(&dlg, "edDatumVon");
        auto *bis = Child<TDDDateEdit>(&dlg, "edDatumBis");
        von->SetMoment(TDateTime::fromDate(QDate(2026, 5, 10)));
        bis->SetMoment(TDateTime::fromDate(QDate(2026, 5, 4)));
        // The test sends the signal itself after setting both edits; the dialog then pulls the
        // start from 10 May back to 4 May and leaves the end alone.
        emit bis->DateEdited();
        QCOMPARE(von->Moment(), TDateTime::fromDate(QDate(2026, 5, 4)));
        // Bis is the last day itself, unlike End().
        QCOMPARE(dlg.Auswahl().Period.Bis, TDateTime::fromDate(QDate(2026, 5, 4)));
    }

    void theDeskBoxOffersTheDesksWithTheFirstChosen()
    {
        TDlgZahlungsListe dlg;
        auto *nur = Child<QCheckBox>(&dlg, "cbNurKasse");
        auto *kassen = Child<QComboBox>(&dlg, "cbKassen");
        nur->setChecked(true);
        QVERIFY(kassen->isEnabled());
        QCOMPARE(kassen->count(), 2);
        QCOMPARE(kassen->currentText(), QStringLiteral("Rezeption"));
        // Auswahl gives the KS_NR of the desk, not its index in the box: index 0 is desk 1, index
        // 1 is desk 2.
        QCOMPARE(dlg.Auswahl().Kasse, 1);
        kassen->setCurrentIndex(1);
        QCOMPARE(dlg.Auswahl().Kasse, 2);
        nur->setChecked(false);
        QVERIFY(!kassen->isEnabled());
        // Unticking also clears the choice, and without a choice Kasse is 0 again.
        QCOMPARE(kassen->currentIndex(), -1);
        QCOMPARE(dlg.Auswahl().Kasse, 0);
    }

    void theSortAndItsDirectionReachTheList()
    {
        TDlgZahlungsListe dlg;
        auto *sort = Child<QComboBox>(&dlg, "cbSortierung");
        QCOMPARE(sort->count(), 7);
        sort->setCurrentIndex(sort->findText(QStringLiteral("Kunde / Gast")));
        Child<QRadioButton>(&dlg, "rbAbsteigend")->setChecked(true);
        QCOMPARE(dlg.Auswahl().Sortierung, TZahlungSortierung::KundeGast);
        QVERIFY(dlg.Auswahl().Absteigend);
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestDlgZahlungsliste)
#include "tst_dlgzahlungsliste.moc"
