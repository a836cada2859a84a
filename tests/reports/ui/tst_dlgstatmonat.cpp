/*
 * Checks that the report entries open the right dialogs and that the month dialogs pass on the
 * chosen month, house and answer. init builds the database, then the print module, then installs
 * the entries. Two tests call entries by name from a table; each opens a modal dialog, which a
 * TModalDriver set up beforehand reads and closes. The others use a dialog directly, without
 * showing it, and look at Auswahl() or Drucken(). Entries and print hook are shared by the whole
 * program, so cleanup resets them before the modules go.
 */
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/messages/workcontext.h"
#include "printing/dmdruck.h"
#include "reports/ui/dlgstatmonat.h"
#include "reports/ui/reportsentries.h"
#include "reports/ui/reportsinstall.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Rooms in houses 1 and 3, and a reservation of a room that no longer exists this month.
QStringList StatDlgSetup()
{
    // Goes back to the first of the month: on the 17th it adds 1 - 17 = -16 days. Tied to today
    // because the dialogs start with the current month, and the reservation of the 1st to the 3rd
    // must fall into it.
    const QDate first = TDateTime::Today().date().addDays(1 - TDateTime::Today().date().day());
    const QString von = TDateTime::fromDate(first).toSqlText();
    const QString bis = TDateTime::fromDate(first.addDays(2)).toSqlText();
    return {
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HAUS) values (101, 1, 'DZ', 3)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HAUS) values (102, 2, 'DZ', 1)",
        "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, RES_STATUS) values "
        "(1, 1, 999, '"
            + von + "', '" + bis + "', 1)",
    };
}

} // namespace

class TestDlgStatMonat : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        // The captions contain month names. Dialog and expectation both take them from the default
        // locale, so the language must be fixed before a dialog is built.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_dm = std::make_unique<TTestDataModule>(QString(), StatDlgSetup());
        CreateDMDruck();
        InstallReportsEntries();
    }
    void cleanup()
    {
        ResetReportsEntries();
        // A test may have set a lambda here that refers to its own local variables; left in place,
        // it would outlive them.
        ReportsHooks::ExecDruckReport = nullptr;
        DestroyDMDruck();
        m_dm.reset();
    }

    void everyStatisticOpensItsDialog_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("caption");
        // Caption of the second month button without the month in brackets. Its first letter also
        // tells the test whether the next or the previous month is meant.
        QTest::addColumn<QString>("second");
        QTest::newRow("occupancy") << "Auslastung"
                                   << "Auslastungsstatistik"
                                   << "kommender Monat";
        QTest::newRow("mirror") << "Kategoriespiegel"
                                << "Kategoriespiegel"
                                << "kommender Monat";
        QTest::newRow("forecast") << "Gastvorschau"
                                  << "Gastvorschau"
                                  << "kommender Monat";
        QTest::newRow("accommodation") << "Beherbergung"
                                       << "Beherbergungsstatistik"
                                       << "vorheriger Monat";
    }
    void everyStatisticOpensItsDialog()
    {
        QFETCH(QString, entry);
        QFETCH(QString, caption);
        QFETCH(QString, second);
        QWidget owner;
        QString shown;
        QString secondCaption;
        bool ownMonthDisabled = false;
        // What is compared later is copied out here, because the dialog is open only while the
        // driver runs.
        TModalDriver driver([&](QWidget *w) {
            shown = w->windowTitle();
            // The dialogs differ in this button: it is rbNext where the coming month is offered
            // and rbPrev where the previous one is, so both names are looked for.
            for (auto *rb : w->findChildren<QRadioButton *>())
                if (rb->objectName() == QLatin1String("rbNext")
                    || rb->objectName() == QLatin1String("rbPrev"))
                    secondCaption = rb->text();
            // A month of one's own can be entered only after rbDatum is chosen, which is not the
            // case when the dialog opens.
            ownMonthDisabled = !Child<QSpinBox>(w, "edMonat")->isEnabled();
            Click(w, "pbClose");
        });
        namespace E = ReportsEntry;
        // Keys must match the entry column of the data table. An unknown key would yield an empty
        // std::function, and calling that throws std::bad_function_call.
        const QHash<QString, std::function<void()>> open = {
            {"Auslastung", [&] { E::ExecAuslastung(&owner); }},
            {"Kategoriespiegel", [&] { E::ExecKategoriespiegel(&owner); }},
            {"Gastvorschau", [&] { E::TDlgGaesteUebersicht.Modal(&owner); }},
            {"Beherbergung", [&] { E::ExecBeherbergungsListe(&owner); }},
        };
        open.value(entry)();
        QVERIFY2(driver.Done(), qPrintable(driver.Pending()));
        QCOMPARE(shown, caption);
        // 'k' as in "kommender" means one month ahead, anything else one back. The year is taken
        // from the shifted date as well: from December the coming month belongs to the next year.
        const QDate month
            = TDateTime::Today().date().addMonths(second.startsWith(QLatin1Char('k')) ? 1 : -1);
        QCOMPARE(secondCaption,
                 QStringLiteral("%1 (%2 %3)")
                     .arg(second, QLocale().monthName(month.month()))
                     .arg(month.year()));
        QVERIFY(ownMonthDisabled);
    }

    void everyRevenueAndTaxListOpensItsDialog_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("booked") << "TDlgListeUmsatzGebucht"
                                << "Gebuchter Umsatz";
        QTest::newRow("invoiced") << "TDlgListeUmsatzFakturiert"
                                  << "Fakturierter Umsatz";
        QTest::newRow("services") << "TDlgListeLeistungGebucht"
                                  << "Leistungen / Gebuchter Umsatz";
        QTest::newRow("lodging") << "TDlgListeLogisGebucht"
                                 << "Logis / Gebuchter Umsatz";
        QTest::newRow("master") << "TDlgListeMasterGebucht"
                                << "Master / Gebuchter Umsatz";
        QTest::newRow("overnight tax") << "TDlgListeBettenSteuer"
                                       << "Übernachtungssteuer";
        // This row and the next lead to the same entry function and differ in its second argument,
        // which selects the detailed variant.
        QTest::newRow("day evaluation") << "Tages"
                                        << "Tagesauswertung";
        QTest::newRow("day evaluation, detailed") << "TagesDet"
                                                  << "Tagesauswertung (detailliert)";
    }
    void everyRevenueAndTaxListOpensItsDialog()
    {
        QFETCH(QString, entry);
        QFETCH(QString, caption);
        QWidget owner;
        QString shown;
        // Set up before the entry is called, since the call does not return until pbClose has been
        // clicked.
        TModalDriver driver([&](QWidget *w) {
            shown = w->windowTitle();
            Click(w, "pbClose");
        });
        namespace E = ReportsEntry;
        // The entries have different forms, some called directly and some through Modal, so
        // lambdas give them one common type. The keys must again match the data table.
        const QHash<QString, std::function<void()>> open = {
            {"TDlgListeUmsatzGebucht", [&] { E::TDlgListeUmsatzGebucht.Modal(&owner); }},
            {"TDlgListeUmsatzFakturiert", [&] { E::TDlgListeUmsatzFakturiert.Modal(&owner); }},
            {"TDlgListeLeistungGebucht", [&] { E::TDlgListeLeistungGebucht.Modal(&owner); }},
            {"TDlgListeLogisGebucht", [&] { E::TDlgListeLogisGebucht.Modal(&owner); }},
            {"TDlgListeMasterGebucht", [&] { E::TDlgListeMasterGebucht.Modal(&owner); }},
            {"TDlgListeBettenSteuer", [&] { E::TDlgListeBettenSteuer.Modal(&owner); }},
            {"Tages", [&] { E::ExecTagesAuswertung(&owner, false); }},
            {"TagesDet", [&] { E::ExecTagesAuswertung(&owner, true); }},
        };
        open.value(entry)();
        QVERIFY2(driver.Done(), qPrintable(driver.Pending()));
        QCOMPARE(shown, caption);
    }

    void theChosenMonthAndHouseReachTheStatistic()
    {
        TDlgAuslastung dlg;
        const QDate today = TDateTime::Today().date();
        QCOMPARE(dlg.Auswahl().Monat.Monat, today.month());
        // Checking the button is enough: Auswahl() follows the radio buttons at once, without a
        // print.
        Child<QRadioButton>(&dlg, "rbNext")->setChecked(true);
        QCOMPARE(dlg.Auswahl().Monat.Monat, today.addMonths(1).month());
        Child<QRadioButton>(&dlg, "rbDatum")->setChecked(true);
        auto *monat = Child<QSpinBox>(&dlg, "edMonat");
        QVERIFY(monat->isEnabled());
        // The month of one's own starts two ahead, past the two that have buttons; in November
        // that is January.
        QCOMPARE(monat->value(), today.addMonths(2).month());
        monat->setValue(2);
        Child<QSpinBox>(&dlg, "edJahr")->setValue(2027);
        // February 2027, not a leap year, has 28 days, so month and year must both have arrived.
        QCOMPARE(dlg.Auswahl().Monat.Tage(), 28);

        auto *haeuser = Child<QComboBox>(&dlg, "cbHaeuser");
        QVERIFY(!haeuser->isEnabled());
        // 0 stands for no restriction to a house, as long as the check box is off.
        QCOMPARE(dlg.Auswahl().Haus, 0);
        Child<QCheckBox>(&dlg, "cbNurHaus")->setChecked(true);
        // Houses 1 and 3 from the two rooms, in ascending order. Ticking the box already selects
        // the first, so Haus is 1 without a further choice.
        QCOMPARE(haeuser->count(), 2);
        QCOMPARE(dlg.Auswahl().Haus, 1);
        haeuser->setCurrentIndex(1);
        // The selection carries the house number, not the position in the list: index 1 is house
        // 3.
        QCOMPARE(dlg.Auswahl().Haus, 3);
        Child<QCheckBox>(&dlg, "cbOptRes")->setChecked(false);
        QVERIFY(!dlg.Auswahl().Optionen);
    }

    void aDeclinedQuestionPrintsNothing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(mrNo);
        QTest::newRow("yes") << int(mrYes);
    }
    void aDeclinedQuestionPrintsNothing()
    {
        QFETCH(int, answer);
        QString printed;
        // Takes the place of the real print: it notes the report type and reports success, so the
        // result of Drucken() depends on the answer alone.
        ReportsHooks::ExecDruckReport
            = [&](const QString &typ, const QString &, const QString &, const QString &, TL20_ *) {
                  printed = typ;
                  return true;
              };
        // Answers the question by itself while it is in scope, so no message box waits for input.
        // The question comes up because the reservation of this month is for room 999, which has
        // no row in OBJEKT.
        TUseWorkContext use(TWorkContext::ForWorker({{StatZimmerFehltFrage, answer}}));
        TDlgKategoriespiegel dlg;
        QCOMPARE(dlg.Drucken(), answer == mrYes);
        // After a no, the hook must not have been reached at all, so the text is still empty.
        QCOMPARE(printed, answer == mrYes ? QStringLiteral("Kategoriespiegel") : QString());
    }

private:
    // Built first in init and released last in cleanup, after the print module that was created on
    // top of it.
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestDlgStatMonat)
#include "tst_dlgstatmonat.moc"
