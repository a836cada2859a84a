/*
 * Drives the four accounting export dialogs (DATEV, Lexware complete, Lexware totals, GoBD)
 * against a test database and checks the fields they open with, the message shown last and the
 * files they write. Each test builds its own TTestDataModule, fills it through the export fixture
 * and writes into that module's home folder. The exports depend on the global UserAdmin, so a test
 * that exports keeps a TExportDlgUser alive while it clicks. Dialogs are often opened a second
 * time in the same test, because their choices are stored in the database environment and have to
 * come back in a new dialog.
 */
#include "../exportfixture.h"
#include "billing/exportrechte.h"
#include "billing/ui/dlgdatevkomplett.h"
#include "billing/ui/dlggobdexport.h"
#include "billing/ui/dlglexwarekomplett.h"
#include "billing/ui/dlglexwaresummiert.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "foundation/users/useradmin.h"
#include "masterdata/ui/lookupdialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QTest>

GASTRION_DB_TEST

using namespace ExportFixture;

namespace {

// The logged-in user for a dialog's export.
class TExportDlgUser
{
public:
    // The manager keeps a pointer to m_user and the global UserAdmin points to the manager, so
    // this object must stay alive for as long as a dialog may look at the user.
    explicit TExportDlgUser(const QString &id, const QString &home) : m_users(home)
    {
        m_user.UserID = id;
        m_users.CurrentUser = &m_user;
        UserAdmin = &m_users;
    }
    // Clears the global instead of restoring an earlier user. Two of these objects must therefore
    // not overlap: the end of the first would also log out the second.
    ~TExportDlgUser() { UserAdmin = nullptr; }

private:
    TUserVerw m_users;
    TUser m_user;
};

// Sets March 2023, the month of the fixture payments the tests expect in the files (10 and 21
// March). The dialogs open on a period relative to today, so without this step the result would
// depend on the day of the run.
void ExportDlgPeriod(QWidget *dlg)
{
    Child<TDDDateEdit>(dlg, "edVon")->SetDate(QDate(2023, 3, 1));
    Child<TDDDateEdit>(dlg, "edBis")->SetDate(QDate(2023, 3, 31));
}

} // namespace

class tst_ExportDialoge : public QObject
{
    Q_OBJECT

private slots:
    // A skip raised in initTestCase makes Qt Test pass over the test functions as well, so none of
    // them runs without a database.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Opens on the previous month with the stored numbers; an export stores them again, and a
    // user without the entered right is refused before anything is written.
    void datevDialog()
    {
        // Declared first and so destroyed last: the dialogs and users below work on this database
        // and home folder until they are gone.
        TTestDataModule m;
        FxStore();
        FxExec(QStringLiteral("insert into DBParam (DBP_NAME, DBP_STRINGVALUE) values "
                              "('DATEV_Berater', '4711')"));
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("EXTF.csv"));
        {
            TDlgDatevKomplett dlg;
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Datev-Export (Format V 1.4)"));
            const QDate heute = QDate::currentDate();
            // The expected period is computed from the first of the current month. On 15 May it
            // runs from 1 April to 30 April; on 10 January the same steps give 1 to 31 December of
            // the year before.
            QCOMPARE(Child<TDDDateEdit>(&dlg, "edVon")->Date(),
                     QDate(heute.year(), heute.month(), 1).addMonths(-1));
            QCOMPARE(Child<TDDDateEdit>(&dlg, "edBis")->Date(),
                     QDate(heute.year(), heute.month(), 1).addDays(-1));
            QCOMPARE(Child<QLineEdit>(&dlg, "edBerater")->text(), QStringLiteral("4711"));
            QVERIFY(QFileInfo(Child<QLineEdit>(&dlg, "edExportfile")->text())
                        .fileName()
                        .startsWith(u"EXTF_"));
            ExportDlgPeriod(&dlg);
            Type(&dlg, "edMandant", QStringLiteral("12"));
            Child<QLineEdit>(&dlg, "edExportfile")->setText(file);

            // The user is set only after the dialog was built and filled, so the refusal has to
            // come from the click on the export button. ANNA ends with this block, before ADMIN is
            // created.
            TExportDlgUser anna(QStringLiteral("ANNA"), m.Env.Home());
            Click(&dlg, "pbExport");
            QCOMPARE(m.Env.Msgs().Texts().last(), ExportRightText());
            QVERIFY(!QFileInfo::exists(file));
        }
        // Created outside the blocks because the dialog "again" at the end of the test needs the
        // user too. It has to follow ANNA's block, whose end sets UserAdmin to null.
        TExportDlgUser admin(QStringLiteral("ADMIN"), m.Env.Home());
        {
            TDlgDatevKomplett dlg;
            ExportDlgPeriod(&dlg);
            Type(&dlg, "edMandant", QStringLiteral("12"));
            // The path is entered in double quotes. The file is then read under its plain name, so
            // the dialog has to strip the quotes before writing.
            Child<QLineEdit>(&dlg, "edExportfile")->setText(u'"' + file + u'"');
            Click(&dlg, "pbExport");
            QCOMPARE(m.Env.Msgs().Texts().last(),
                     QStringLiteral("Buchungsdaten erfolgreich exportiert."));
            QVERIFY(FxReadAll(file).startsWith("\"EXTF\";141;21;"));
        }
        // An existing file is overwritten only after Yes.
        TDlgDatevKomplett again;
        // Nothing was typed into this dialog, so 12 can only come from what the successful export
        // stored. For the export file only the folder is compared; the full name is set by the
        // test below.
        QCOMPARE(Child<QLineEdit>(&again, "edMandant")->text(), QStringLiteral("12"));
        QCOMPARE(QFileInfo(Child<QLineEdit>(&again, "edExportfile")->text()).absolutePath(),
                 QFileInfo(file).absolutePath());
        ExportDlgPeriod(&again);
        Child<QLineEdit>(&again, "edExportfile")->setText(file);
        const QByteArray before = FxReadAll(file);
        // The answer is queued before the click because the question appears while the click is
        // being handled. The file exists from the export above, and its bytes before and after are
        // compared to show that No leaves it untouched.
        m.Env.Msgs().QueueAnswer(mrNo);
        Click(&again, "pbExport");
        QCOMPARE(
            m.Env.Msgs().Texts().last(),
            QStringLiteral("Die Datei für den Buchungsstapel existiert bereits. Überschreiben?"));
        QCOMPARE(FxReadAll(file), before);
    }

    void datevVariantLocksTheChoices()
    {
        TTestDataModule m;
        // The variants are global, so the old value is put back right after the dialog is built
        // and before the first check. A failing QVERIFY leaves the function at once and would
        // otherwise carry the changed variant into later tests. The checks thus also show that the
        // dialog takes the variant over while it is constructed.
        const TExportVarianten previous = ExportVarianten;
        ExportVarianten.DatevFestDebitor = true;
        TDlgDatevKomplett dlg;
        ExportVarianten = previous;
        QVERIFY(!Child<QCheckBox>(&dlg, "cbBuchRechnungen")->isEnabled());
        QVERIFY(Child<QCheckBox>(&dlg, "cbBuchZahlungen")->isChecked());
    }

    // The options follow their switches; the choices are kept for the next time.
    void lexwareDialog()
    {
        TTestDataModule m;
        FxStore();
        TExportDlgUser admin(QStringLiteral("ADMIN"), m.Env.Home());
        const QString buch = QDir(m.Env.Home()).filePath(QStringLiteral("buch.txt"));
        {
            TdlgLexwareKomplett dlg;
            QVERIFY(Child<QRadioButton>(&dlg, "rbPersImStapel")->isChecked());
            Child<QCheckBox>(&dlg, "cbPersAktiv")->setChecked(false);
            QVERIFY(!Child<QRadioButton>(&dlg, "rbPersAll")->isEnabled());
            // With the persons part already off, switching off the bookings part leaves nothing to
            // export, so the export button is disabled. Switching it on again also brings back its
            // file field, which the test needs next.
            Child<QCheckBox>(&dlg, "cbBuchAktiv")->setChecked(false);
            QVERIFY(!Child<QPushButton>(&dlg, "pbExport")->isEnabled());
            Child<QCheckBox>(&dlg, "cbBuchAktiv")->setChecked(true);
            QVERIFY(Child<QLineEdit>(&dlg, "edBuchExportfile")->isEnabled());
            ExportDlgPeriod(&dlg);
            Child<QLineEdit>(&dlg, "edBuchExportfile")->setText(buch);
            Click(&dlg, "pbExport");
            QCOMPARE(m.Env.Msgs().Texts().last(),
                     QStringLiteral("Buchungsdaten erfolgreich exportiert."));
        }
        QVERIFY(FxReadAll(buch).startsWith("Belegdatum\t"));
        // A new dialog after the export: the unchecked persons part and the file name must come
        // from the stored choices, since the test sets neither here.
        TdlgLexwareKomplett again;
        QVERIFY(!Child<QCheckBox>(&again, "cbPersAktiv")->isChecked());
        QCOMPARE(Child<QLineEdit>(&again, "edBuchExportfile")->text(), buch);
    }

    void lexwareSummenDialog()
    {
        TTestDataModule m;
        // The only payment in the database, dated 10 March 2023. It gives the count 1 for March
        // and 0 for April below.
        FxPayment(1, 0, 1, 50, FxTag(2023, 3, 10, 9, 0));
        TExportDlgUser admin(QStringLiteral("ADMIN"), m.Env.Home());
        TdlgLexwareSummiert dlg;
        QVERIFY(Child<QLineEdit>(&dlg, "edExportFile")
                    ->text()
                    .contains(QStringLiteral("Lexware_")
                              + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        // The button follows the text of the file field: an empty name disables the export, and
        // setting a name enables it again without any further step.
        Child<QLineEdit>(&dlg, "edExportFile")->clear();
        QVERIFY(!Child<QPushButton>(&dlg, "pbExport")->isEnabled());
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("summen.txt"));
        Child<QLineEdit>(&dlg, "edExportFile")->setText(file);
        QVERIFY(Child<QPushButton>(&dlg, "pbExport")->isEnabled());
        ExportDlgPeriod(&dlg);
        Click(&dlg, "pbExport");
        QCOMPARE(m.Env.Msgs().Texts().last(), QStringLiteral("1 Datensätze exportiert !"));
        // A second run in the same dialog for a month without payments. It still ends with a
        // message, and the different count shows that the text comes from this click and not from
        // the first.
        Child<TDDDateEdit>(&dlg, "edVon")->SetDate(QDate(2023, 4, 1));
        Child<TDDDateEdit>(&dlg, "edBis")->SetDate(QDate(2023, 4, 30));
        Click(&dlg, "pbExport");
        QCOMPARE(m.Env.Msgs().Texts().last(), QStringLiteral("0 Datensätze exportiert !"));
    }

    // The payment types' accounts are entered in their editor: without them an export of a
    // month with payments names where they are entered, with them both exports take the
    // payments.
    void paymentsWithAccountsFromTheEditor()
    {
        TTestDataModule m;
        FxStore();
        // Takes the account away from every payment type, so that the first exports fail for this
        // reason and the later ones work only with what the editor saved.
        FxExec(QStringLiteral("update ZAHLART set ZA_KONTO = NULL"));
        TExportDlgUser admin(QStringLiteral("ADMIN"), m.Env.Home());
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("EXTF.csv"));
        const QString buch = QDir(m.Env.Home()).filePath(QStringLiteral("buch.txt"));
        auto datev = [&] {
            // The dialog asks before it overwrites a file, as datevDialog shows. Removing the old
            // file keeps that question out of each run.
            QFile::remove(file);
            TDlgDatevKomplett dlg;
            ExportDlgPeriod(&dlg);
            Type(&dlg, "edBerater", QStringLiteral("4711"));
            Type(&dlg, "edMandant", QStringLiteral("12"));
            Child<QLineEdit>(&dlg, "edExportfile")->setText(file);
            // Inside a lambda a failed QVERIFY returns from the lambda alone: the test is marked
            // as failed, but the lines after the call still run.
            QVERIFY(Child<QCheckBox>(&dlg, "cbBuchZahlungen")->isChecked());
            Click(&dlg, "pbExport");
        };
        auto lexware = [&] {
            TdlgLexwareKomplett dlg;
            ExportDlgPeriod(&dlg);
            Child<QLineEdit>(&dlg, "edBuchExportfile")->setText(buch);
            // Leaves only the bookings part switched on, so the run writes just the file the test
            // reads.
            Child<QCheckBox>(&dlg, "cbPersAktiv")->setChecked(false);
            Click(&dlg, "pbExport");
        };
        // Both exports use the same sentence and differ at %1: DATEV puts nothing there, Lexware
        // adds the payment type's number, " (Nr. 1)".
        const QString fehlt = QStringLiteral(
            "Fibu-Konto für die Zahlungsart \"Bar\"%1 fehlt. Bitte vorher nachtragen: "
            "Stammdaten › Weitere › Zahlungsarten, Feld \"Fibu-Konto\".");
        datev();
        QCOMPARE(m.Env.Msgs().Texts().last(), fehlt.arg(QString()));
        lexware();
        QCOMPARE(m.Env.Msgs().Texts().last(), fehlt.arg(QStringLiteral(" (Nr. 1)")));

        {
            TdlgZahlungsart editor;
            editor.show();
            QApplication::setActiveWindow(&editor);
            // The clicks and typing below need an active window, and activation may arrive only
            // once events have been processed, so the test waits for it.
            QVERIFY(QTest::qWaitForWindowActive(&editor));
            auto *grid = Child<TQSDBGrid>(&editor, QStringLiteral("grid"));
            // Pins which payment types stand in rows 0 and 3 before the loop edits them by row
            // number. A different order then fails here and not later as a wrong account in a
            // file.
            QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Bar"));
            QCOMPARE(grid->model()->index(3, 0).data().toString(), QStringLiteral("Überweisung"));
            for (const auto &[row, konto] : {std::pair {0, "1000"}, std::pair {3, "1200"}}) {
                // visualRect gives viewport coordinates, so the click goes to the viewport and not
                // to the grid itself. It selects the row that the edit button then opens; the
                // account is typed and saved before the next row.
                const QRect rect = grid->visualRect(grid->model()->index(row, 0));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
                Click(&editor, "btnBearbeiten");
                Type(&editor, "ZA_KONTO", QString::fromLatin1(konto));
                Click(&editor, "btnSpeichern");
            }
        }

        datev();
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 QStringLiteral("Buchungsdaten erfolgreich exportiert."));
        const QByteArray bytes = FxReadAll(file);
        QCOMPARE(DatevChecker(bytes), QString());
        const QStringList records = DatevRecords(bytes);
        // Compares just the last two records, the payments. The 120,00 received on 10 March (1003)
        // is a debit "S" on account 1000 against 10001. The -45,00 of 21 March is written without
        // its sign, as 45,00 with credit "H" on account 1200.
        QCOMPARE(records.mid(records.size() - 2),
                 (QStringList {"120,00 S 1000 10001 1003 1 Muster, Eva",
                               "45,00 H 1200 10002 2103 2 Reisebüro \"Süd\""}));
        lexware();
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 QStringLiteral("Buchungsdaten erfolgreich exportiert."));
        // The same two payments in the Lexware file, one tab-separated line each with a CRLF end.
        // Here the second amount keeps its minus sign, -45,00, and the dates are written in full.
        QVERIFY(FromAnsi(FxReadAll(buch))
                    .endsWith(QStringLiteral("10.03.2023\t10.03.2023\tAR\t1\tAR1\t120,00\tEUR\t1000\t"
                                             "10001\r\n21.03.2023\t21.03.2023\tAR\t2\tAR2\t-45,00\t"
                                             "EUR\t1200\t10002\r\n")));
    }

    void gobdDialog()
    {
        TTestDataModule m;
        TExportDlgUser admin(QStringLiteral("ADMIN"), m.Env.Home());
        TDlgGoBDExport dlg;
        // The period is the whole previous calendar year, so a run in 2024 expects 1 January to 31
        // December 2023.
        const int vorjahr = QDate::currentDate().year() - 1;
        QCOMPARE(Child<TDDDateEdit>(&dlg, "edVon")->Date(), QDate(vorjahr, 1, 1));
        QCOMPARE(Child<TDDDateEdit>(&dlg, "edBis")->Date(), QDate(vorjahr, 12, 31));
        QVERIFY(!Child<QCheckBox>(&dlg, "cbLeistKto")->isChecked());
        // cbLeistKto is off from the start, as checked above, so switching off these four leaves
        // no data type selected and the export has to refuse.
        for (const char *box : {"cbMandant", "cbMwSt", "cbRechKopf", "cbRechPos"})
            Child<QCheckBox>(&dlg, box)->setChecked(false);
        Click(&dlg, "pbExport");
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 QStringLiteral("Mindestens ein Exportdatentyp muss gewählt werden."));
        Child<QCheckBox>(&dlg, "cbMwSt")->setChecked(true);
        // The test only names this folder and does not create it. The export has to make it,
        // together with one subfolder named after the period, such as GoBDExport_20230101_20231231
        // in a run in 2024.
        const QString dir = QDir(m.Env.Home()).filePath(QStringLiteral("pruefer"));
        Child<QLineEdit>(&dlg, "edExport")->setText(dir);
        Click(&dlg, "pbExport");
        QCOMPARE(m.Env.Msgs().Texts().last(), QStringLiteral("Datenexport erfolgreich."));
        const QString jahr = QString::number(vorjahr);
        QCOMPARE(QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList {QStringLiteral("GoBDExport_") + jahr + QStringLiteral("0101_") + jahr
                              + QStringLiteral("1231")});
    }
};

// QTEST_MAIN supplies the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_ExportDialoge)
#include "tst_exportdialoge.moc"
