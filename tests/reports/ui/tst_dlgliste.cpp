/*
 * Checks what the list dialogs share in TDlgListe: the choice of days, the check of typed dates,
 * the stored options and the layout of the window. A probe subclass takes the place of a real
 * list; a click on pbOk leads to its StoreOptions and Source, and Source notes the period instead
 * of supplying data. No database is needed, only a test environment that holds settings and
 * messages, new for each test. Expected days are counted from today, except where a test sets
 * fixed dates.
 */
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/dateedit.h"
#include "reports/ui/dlgliste.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// A list dialog that keeps one option and writes down the days of each print.
class TDlgListeProbe : public TDlgListe
{
public:
    // The last entry, "Probeliste", becomes the settings group: the option is found later under
    // Settings/Listen/Probeliste.
    explicit TDlgListeProbe(TListTage tage, bool gestern = false)
        : TDlgListe(nullptr,
                    {QStringLiteral("DlgProbe"), QStringLiteral("Probe"),
                     QStringLiteral("Bitte wählen Sie das Datum."), tage, gestern, true,
                     QStringLiteral("Probeliste")})
    {
        // Runs in the constructor body because ReadOption belongs to the base, which must be built
        // with its settings first. The second argument is what counts when nothing is stored.
        Option = ReadOption(QStringLiteral("NurOffene"), true);
    }
    // Starts as false, the opposite of the default passed to ReadOption, so a true seen by a test
    // must have come from there.
    bool Option = false;
    // Gets one entry for each call of Source, so it stays empty when the dialog refuses to print.
    QList<TListPeriod> Printed;

protected:
    TReportSource Source() override
    {
        // The period is asked for at the time of printing, so it reflects the radio button and the
        // edits as they stand then.
        Printed << Period();
        return {};
    }
    // Must use the same name as the ReadOption call in the constructor, or the value would not be
    // found again.
    void StoreOptions() override { WriteOption(QStringLiteral("NurOffene"), Option); }
};

TDateTime ProbeToday(int offset = 0)
{
    return TDateTime::Today().addDays(offset);
}

} // namespace

class TestDlgListe : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestEnvironment> m_env;

private slots:
    // A new environment for each test keeps stored options and collected messages from reaching
    // the next one.
    void init() { m_env = std::make_unique<TTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void showsTheDaysWithTheirDatesAndClosesTwelvePixelsInside()
    {
        TDlgListeProbe dlg(TListTage::Zeitraum);
        dlg.show();
        // The positions measured at the end are settled only once the window has been laid out and
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(Child<QRadioButton>(&dlg, "rbHeute")->text(),
                 QStringLiteral("heute (%1)").arg(ListDateText(ProbeToday())));
        QCOMPARE(Child<QRadioButton>(&dlg, "rbMorgen")->text(),
                 QStringLiteral("morgen (%1)").arg(ListDateText(ProbeToday(1))));
        QCOMPARE(Child<QRadioButton>(&dlg, "rbDatum")->text(), QStringLiteral("von :"));
        QVERIFY(Child<QRadioButton>(&dlg, "rbHeute")->isChecked());
        // The period offered by default runs from yesterday to three days ahead; its edits stay
        // disabled while "heute" is chosen.
        QCOMPARE(Child<TDDDateEdit>(&dlg, "edDatumVon")->Moment(), ProbeToday(-1));
        QCOMPARE(Child<TDDDateEdit>(&dlg, "edDatumBis")->Moment(), ProbeToday(3));
        QVERIFY(!Child<TDDDateEdit>(&dlg, "edDatumVon")->isEnabled());
        QCOMPARE(Child<QPushButton>(&dlg, "pbOk")->text(), QStringLiteral("Drucken"));
        const QPushButton *close = Child<QPushButton>(&dlg, "pbClose");
        QCOMPARE(close->text(), QStringLiteral("Schließen"));
        // QRect::right() is left plus width minus 1, hence the extra 1. In a dialog 400 wide, a
        // button whose right() is 387 leaves 400 - 387 - 1 = 12 pixels; bottom() works alike.
        QCOMPARE(dlg.width() - close->geometry().right() - 1, 12);
        QCOMPARE(dlg.height() - close->geometry().bottom() - 1, 12);
    }

    void theChosenDaysArePrinted_data()
    {
        QTest::addColumn<int>("tage");
        QTest::addColumn<bool>("gestern");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("von");
        QTest::addColumn<QString>("bis");
        // First and last day as offsets, so {-1, 3} means from yesterday to three days after
        // today.
        QTest::addColumn<QList<int>>("period"); // days from today
        QTest::newRow("heute") << int(TListTage::Zeitraum) << false << "rbHeute"
                               << ""
                               << "" << QList<int>({0, 0});
        QTest::newRow("morgen") << int(TListTage::Zeitraum) << false << "rbMorgen"
                                << ""
                                << "" << QList<int>({1, 1});
        // The button for yesterday is asked for by the second constructor argument, so this row
        // sets gestern to true.
        QTest::newRow("gestern") << int(TListTage::Tag) << true << "rbGestern"
                                 << ""
                                 << "" << QList<int>({-1, -1});
        QTest::newRow("defaults of von and bis") << int(TListTage::Zeitraum) << false << "rbDatum"
                                                 << ""
                                                 << "" << QList<int>({-1, 3});
        // With a single day the end follows the start, and the default is today, not yesterday as
        // in the period variant.
        QTest::newRow("one day vom") << int(TListTage::Tag) << false << "rbDatum"
                                     << ""
                                     << "" << QList<int>({0, 0});
    }
    void theChosenDaysArePrinted()
    {
        QFETCH(int, tage);
        QFETCH(bool, gestern);
        QFETCH(QString, radio);
        QFETCH(QList<int>, period);
        TDlgListeProbe dlg(TListTage(tage), gestern);
        // The edits keep their defaults, so the rows with rbDatum check the days the dialog itself
        // offers.
        Child<QRadioButton>(&dlg, radio)->setChecked(true);
        Click(&dlg, "pbOk");
        QCOMPARE(dlg.Printed.size(), 1);
        QCOMPARE(dlg.Printed[0].Von, ProbeToday(period[0]));
        QCOMPARE(dlg.Printed[0].Bis, ProbeToday(period[1]));
        QVERIFY(dlg.isVisible() == false || dlg.result() == 0);
    }

    void aStartAfterTheEndMovesTheEnd()
    {
        TDlgListeProbe dlg(TListTage::Zeitraum);
        Child<QRadioButton>(&dlg, "rbDatum")->setChecked(true);
        auto *von = Child<TDDDateEdit>(&dlg, "edDatumVon");
        auto *bis = Child<TDDDateEdit>(&dlg, "edDatumBis");
        // The start is the 10th, the end the 4th. The start wins: the end is moved to the 10th,
        // both in the edit and in the printed period, which becomes a single day.
        von->SetMoment(TDateTime::fromDate(QDate(2026, 5, 10)));
        bis->SetMoment(TDateTime::fromDate(QDate(2026, 5, 4)));
        Click(&dlg, "pbOk");
        QCOMPARE(bis->Moment(), TDateTime::fromDate(QDate(2026, 5, 10)));
        QCOMPARE(dlg.Printed.value(0).Von, TDateTime::fromDate(QDate(2026, 5, 10)));
        QCOMPARE(dlg.Printed.value(0).Bis, TDateTime::fromDate(QDate(2026, 5, 10)));
    }

    void aDateThatIsNoDateIsNamedAndKeepsTheFocus_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("von 12a") << "edDatumVon"
                                 << "12a";
        QTest::newRow("bis 31.02.2026") << "edDatumBis"
                                        << "31.02.2026";
        // An empty date is refused like a wrong one and not read as an open end.
        QTest::newRow("von empty") << "edDatumVon"
                                   << "";
    }
    void aDateThatIsNoDateIsNamedAndKeepsTheFocus()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        TDlgListeProbe dlg(TListTage::Zeitraum);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // Chosen first because the edits are enabled for this choice.
        Child<QRadioButton>(&dlg, "rbDatum")->setChecked(true);
        Child<TDDDateEdit>(&dlg, field)->setText(text);
        // Takes the focus away from the edit, so finding it there at the end proves that the
        // dialog put it back.
        Child<QPushButton>(&dlg, "pbOk")->setFocus();
        Click(&dlg, "pbOk");
        QVERIFY(dlg.Printed.isEmpty());
        QCOMPARE(m_env->Msgs().Texts(), QStringList({"Bitte korrekten Wert eingeben."}));
        // Compared without waiting: the focus has to be back by the time the click returns.
        QCOMPARE(QApplication::focusWidget(), Child<TDDDateEdit>(&dlg, field));
    }

    void optionsAreReadWhenStoredAndWrittenAtPrint()
    {
        {
            // The inner block ends the first dialog before the second one is built, so the value
            // can only travel through the settings.
            TDlgListeProbe dlg(TListTage::Tag);
            QVERIFY(dlg.Option); // nothing stored: the default
            // Opening the dialog must not write anything; the group appears only with the print.
            QVERIFY(!OpenUserSettings()->childGroups().contains(QStringLiteral("Settings")));
            dlg.Option = false;
            Click(&dlg, "pbOk");
        }
        QCOMPARE(OpenUserSettings()->value(QStringLiteral("Settings/Listen/Probeliste/NurOffene")),
                 QVariant(false));
        // The default is true, so a false here can only be the stored value.
        TDlgListeProbe again(TListTage::Tag);
        QVERIFY(!again.Option);
    }

    void theOneDayVariantHidesTheEnd()
    {
        TDlgListeProbe dlg(TListTage::Tag);
        QCOMPARE(Child<QRadioButton>(&dlg, "rbDatum")->text(), QStringLiteral("vom :"));
        // isHidden() rather than !isVisible(): the dialog is not shown, and in a window that is
        // not shown no child is visible, so the second would hold for all of them.
        QVERIFY(Child<TDDDateEdit>(&dlg, "edDatumBis")->isHidden());
        QVERIFY(Child<QLabel>(&dlg, "Label3")->isHidden());
        QCOMPARE(Child<TDDDateEdit>(&dlg, "edDatumVon")->Moment(), ProbeToday());
    }
};

QTEST_MAIN(TestDlgListe)
#include "tst_dlgliste.moc"
