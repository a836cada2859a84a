/*
 * Tests the list dialogs and the reservation book against a small database of customers, rooms and
 * bookings. init builds that database, then the printing module, then installs the report entries
 * through which the tests open windows; cleanup takes them down in reverse. Printing and the
 * booking dialog are reached through global hooks, which tests replace with lambdas to see what
 * would have been printed or opened. Dialogs shown modally are closed by a TModalDriver, as
 * Modal() and the Exec functions return only after that.
 */
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "printing/dmdruck.h"
#include "printing/engine/layoutfile.h"
#include "reports/ui/dlgcheckinoutliste.h"
#include "reports/ui/dlgzimmertagslisten.h"
#include "reports/ui/listestamm.h"
#include "reports/ui/reportsentries.h"
#include "reports/ui/reportsinstall.h"
#include "reports/ui/resbuchform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QRadioButton>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Two customers in Austria, one of them a regular; rooms 101 to 103; booking 1 with a
// position, booking 2 with a position and a reservation departing today.
QStringList DialogSetup()
{
    // Taken when the setup is built, so that reservation 10 departs on the day of the run whatever
    // the date.
    const QString today = TDateTime::Today().toSqlText();
    return {
        "insert into KNDTYP (KTYP_NR, KTYP_GUID, KTYP_BEZ) values "
        "(1, '{11111111-1111-1111-1111-111111111111}', 'Stammgast')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_LAND, KND_KATEGORIE) values "
        "(2, 0, 'Huber', 'Österreich', '{11111111-1111-1111-1111-111111111111}')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_LAND) values (3, 0, 'Adam', "
        "'Österreich')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_ETAGE) values (101, 1, 2)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_ETAGE) values (102, 2, 1)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_ETAGE) values (103, 3, 3)",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 2)",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (2, 3)",
        "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME) values (1, 1, 10)",
        "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME) values (2, 2, 20)",
        "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, RES_STATUS) values "
        "(10, 2, 101, '2020-01-01 00:00:00.000', '"
            + today + "', 1)",
    };
}

} // namespace

// Every test starts from the same rows, since init makes the database anew and cleanup drops it;
// only the default locale set in init stays for the whole process.
class TestListenDialoge : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        // The program shows every number in German.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The database comes first, since the printing module and the report entries are set up on
        // top of it.
        m_dm = std::make_unique<TTestDataModule>(QString(), DialogSetup());
        CreateDMDruck();
        InstallReportsEntries();
    }
    void cleanup()
    {
        // The hooks are global and may hold lambdas that capture locals of the finished test by
        // reference, so they are cleared after each test, also after one that failed.
        ResetReportsEntries();
        ReportsHooks::ExecDruckReport = nullptr;
        FrontdeskEntry::ExecBuchungDlg = nullptr;
        DestroyDMDruck();
        m_dm.reset();
    }

    // The entry column is a key of the table in the test function, the caption the window title
    // expected. A new row needs its key there too.
    void everyListEntryOpensItsDialog_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("customers") << "TListeKunden"
                                   << "Kunden- / Gastliste";
        QTest::newRow("services") << "TListeLeistungen"
                                  << "Leistungsliste";
        QTest::newRow("service categories") << "TListeLeistungskategorien"
                                            << "Leistungskategorienliste";
        QTest::newRow("rooms") << "TListeObjekte"
                               << "Objektliste";
        QTest::newRow("room categories") << "TListeObjektKategorien"
                                         << "Objektkategorien";
        QTest::newRow("arrivals") << "CheckIn"
                                  << "Check-In Liste / Anreiseliste";
        QTest::newRow("departures") << "CheckOut"
                                    << "Check-Out Liste / Abreiseliste";
        QTest::newRow("guests") << "Gaeste"
                                << "Gästeliste";
        QTest::newRow("occupancy") << "Belegung"
                                   << "Belegungsliste";
        QTest::newRow("board") << "Verpflegung"
                               << "Verpflegungsliste";
        // Three rows expect the same caption: this one and the preview open through entries of
        // their own, the row before through ExecListeVerpflegungsvorschau.
        QTest::newRow("board, hidden") << "TDlgListeVerpflegung"
                                       << "Verpflegungsliste";
        QTest::newRow("board preview") << "TDlgListeVerpflegungsvorschau"
                                       << "Verpflegungsliste";
        QTest::newRow("cleaning") << "Reinigung"
                                  << "Reinigungsliste";
        QTest::newRow("housekeeper") << "TDlgHausdamenListe"
                                     << "Hausdamenliste";
        QTest::newRow("cleaning evaluation") << "WEXAReinigung"
                                             << "Auswertung Reinigung";
        QTest::newRow("breakfast evaluation") << "WEXAFruehstueck"
                                              << "Auswertung Frühstück";
        QTest::newRow("customer export") << "TdlgExportKunden"
                                         << "Kunden Export / Serienbrief";
        QTest::newRow("cash closings") << "TDlgKassenberichte"
                                       << "Kassenberichte";
        QTest::newRow("open services") << "OffLeist"
                                       << "Offene Leistungen";
        QTest::newRow("tax distribution") << "Steuer"
                                          << "Steuerverteilungsliste";
        QTest::newRow("payments") << "Zahlungen"
                                  << "Zahlungsliste";
    }
    void everyListEntryOpensItsDialog()
    {
        QFETCH(QString, entry);
        QFETCH(QString, caption);
        QWidget owner;
        QString shown;
        // Has to be set up before the entry is opened, because the modal call blocks until the
        // driver has clicked pbClose. The title is noted before the click, while the dialog is
        // still there.
        TModalDriver driver([&shown](QWidget *w) {
            shown = w->windowTitle();
            Click(w, "pbClose");
        });
        namespace E = ReportsEntry;
        // Calls each entry the way its callers do: some are objects with Modal(), others plain
        // functions with parameters of their own, such as the flag that tells arrivals (true) from
        // departures (false).
        const QHash<QString, std::function<void()>> open = {
            {"TListeKunden", [&] { E::TListeKunden.Modal(&owner); }},
            {"TListeLeistungen", [&] { E::TListeLeistungen.Modal(&owner); }},
            {"TListeLeistungskategorien", [&] { E::TListeLeistungskategorien.Modal(&owner); }},
            {"TListeObjekte", [&] { E::TListeObjekte.Modal(&owner); }},
            {"TListeObjektKategorien", [&] { E::TListeObjektKategorien.Modal(&owner); }},
            {"CheckIn", [&] { E::ExecCheckInOutListe(&owner, true); }},
            {"CheckOut", [&] { E::ExecCheckInOutListe(&owner, false); }},
            {"Gaeste", [&] { E::ExecGaesteListe(&owner); }},
            {"Belegung", [&] { E::ExecBelegungsListe(&owner); }},
            {"Verpflegung", [&] { E::ExecListeVerpflegungsvorschau(&owner); }},
            {"TDlgListeVerpflegung", [&] { E::TDlgListeVerpflegung.Modal(&owner); }},
            {"TDlgListeVerpflegungsvorschau",
             [&] { E::TDlgListeVerpflegungsvorschau.Modal(&owner); }},
            {"Reinigung", [&] { E::ExecReinigungsListe(&owner); }},
            {"TDlgHausdamenListe", [&] { E::TDlgHausdamenListe.Modal(&owner); }},
            {"WEXAReinigung", [&] { E::ExecWEXAReinigung(&owner); }},
            {"WEXAFruehstueck", [&] { E::ExecWEXAFruehstueck(&owner); }},
            {"TdlgExportKunden", [&] { E::TdlgExportKunden.Modal(&owner); }},
            {"TDlgKassenberichte", [&] { E::TDlgKassenberichte.Modal(&owner); }},
            {"OffLeist", [&] { E::ExecOffLeistListe(&owner); }},
            {"Zahlungen", [&] { E::ExecZahlungsListe(&owner); }},
            {"Steuer",
             [&] { E::ExecSteuerverteilungsListe(&owner, TDateTime(), TDateTime(), 0, 0, 0); }},
        };
        // A key that is not in the table gives an empty std::function, and calling that throws
        // std::bad_function_call instead of passing quietly.
        open.value(entry)();
        // Fails with the driver's pending steps if no dialog came up to be closed.
        QVERIFY2(driver.Done(), qPrintable(driver.Pending()));
        QCOMPARE(shown, caption);
    }

    void theCustomerFilterCountsAndPrintsItsRecords()
    {
        TListeKunden dlg;
        auto *count = Child<QLabel>(&dlg, "lblAnzahl");
        // The setup adds two customers; the third is one the database already holds.
        QCOMPARE(count->text(), QStringLiteral("Gewählte Datensätze : 3"));
        auto *land = Child<QComboBox>(&dlg, "lcLand");
        land->setCurrentIndex(land->findText(QStringLiteral("Österreich")));
        // Huber and Adam are both in Österreich.
        QCOMPARE(count->text(), QStringLiteral("Gewählte Datensätze : 2"));
        auto *kategorie = Child<QComboBox>(&dlg, "lcKategorie");
        kategorie->setCurrentIndex(kategorie->findText(QStringLiteral("Stammgast")));
        // The two filters work together: of the two Austrians only Huber has the category
        // Stammgast.
        QCOMPARE(count->text(), QStringLiteral("Gewählte Datensätze : 1"));
        // The empty entry takes its part of the filter away again.
        land->setCurrentIndex(0);
        kategorie->setCurrentIndex(0);
        QCOMPARE(count->text(), QStringLiteral("Gewählte Datensätze : 3"));
    }

    // Follows the sort chosen in the dialog to the printed records, by rendering a tiny layout
    // inside the print hook.
    void roomsDescendingByFloorReachTheReport()
    {
        TListeObjekte dlg;
        auto *sort = Child<QComboBox>(&dlg, "cbSortierung");
        sort->setCurrentIndex(sort->findText(QStringLiteral("Etage")));
        Child<QRadioButton>(&dlg, "rbAbsteigend")->setChecked(true);
        QStringList records;
        QString repTyp;
        // Stands in for the print dialog: it gets the report type and the list object ll that
        // holds the records, and its true lets Drucken() report success.
        ReportsHooks::ExecDruckReport = [&](const QString &typ, const QString &, const QString &,
                                            const QString &, TL20_ *ll) {
            repTyp = typ;
            TReportLayout l;
            TTableLine line;
            TTableCell c;
            c.Width = 100;
            // The braces are replaced by the field of each record and the # stays as text, so room
            // 103 prints as #103.
            c.Text = QStringLiteral("#{OBJEKT.OBJ_NR}");
            line.Cells = {c};
            l.Table.Lines << line;
            // The layout is written to the test's own home directory because RenderPages reads it
            // from a file.
            const QString file = m_dm->Env.Home() + QStringLiteral("/rooms.lst");
            QString error;
            LayoutFile::Save(file, l, error);
            for (const TReportPage &p : ll->RenderPages(file))
                records << p.Texts();
            return true;
        };
        QVERIFY(dlg.Drucken());
        QCOMPARE(repTyp, QStringLiteral("Objektliste"));
        // Floors downwards: room 103 is on floor 3, 101 on floor 2, 102 on floor 1. Sorting by
        // room number would give 103, 102, 101, so the order proves that the floor counts.
        QCOMPARE(records, QStringList({"#103", "#101", "#102"}));
    }

    // The option is stored when the list is printed, so the test prints once, with a hook that
    // only says yes, and then opens the dialog again.
    void theOccupancyOptionIsKept()
    {
        ReportsHooks::ExecDruckReport = [](const QString &, const QString &, const QString &,
                                           const QString &, TL20_ *) { return true; };
        {
            // The inner block destroys the first dialog before the second is built, so the second
            // can have the value only from the settings.
            TDlgBelegungsListe dlg;
            auto *showAll = Child<QCheckBox>(&dlg, "cbShowAll");
            QVERIFY(showAll->isChecked());
            showAll->setChecked(false);
            QVERIFY(dlg.Drucken());
        }
        TDlgBelegungsListe again;
        QVERIFY(!Child<QCheckBox>(&again, "cbShowAll")->isChecked());
        QCOMPARE(
            OpenUserSettings()->value(QStringLiteral("Settings/Listen/Belegungsliste/ShowAll")),
            QVariant(false));
    }

    // Writes the setting before the dialog is built, with the value false, and expects the box to
    // follow it.
    void theDepartureListReadsItsStoredOption()
    {
        OpenUserSettings()->setValue(QStringLiteral("Settings/Listen/Checkoutliste/CheckedInOnly"),
                                     false);
        TDlgCheckInOutListe out(nullptr, false);
        QVERIFY(!Child<QCheckBox>(&out, "cbCheckedInOnly")->isChecked());
        TDlgCheckInOutListe in(nullptr, true);
        // The arrival form of the same class has no such box at all, so findChild is used here and
        // its null is the expected result.
        QVERIFY(!in.findChild<QCheckBox *>(QStringLiteral("cbCheckedInOnly")));
    }

    // Checks that the reservation book is opened once only, and that it stays on the same booking
    // when a refresh shifts the rows.
    void theReservationBookKeepsItsRowWhenBookingsChange()
    {
        QMainWindow main;
        auto *area = new QMdiArea;
        main.setCentralWidget(area);
        // Asked for twice on purpose: the second call has to reuse the open window, so the area
        // holds one.
        ReportsEntry::TResBuch.Child(&main);
        ReportsEntry::TResBuch.Child(&main);
        QCOMPARE(area->subWindowList().size(), 1);
        auto *book = qobject_cast<TResBuch *>(area->subWindowList().first()->widget());
        QVERIFY(book);
        auto *grid = Child<TQSDBGrid>(book, "QSDBGrid1");
        QCOMPARE(grid->model()->rowCount(), 2);
        // The newest booking stands on top: row 0 is booking 2, row 1 is booking 1.
        QCOMPARE(book->CurrentBuchNr(), 2);
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QCOMPARE(book->CurrentBuchNr(), 1);
        // A third booking appears at the top; the book stays on booking 1.
        m_dm->Db->Exec({"insert into BUCH (BUCH_NR, BUCH_KNDNR) values (3, 2)",
                        "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME) values (3, 3, 5)"});
        // Sent straight to the book with sendEvent, so the rows are read again before the next
        // line runs.
        QEvent changed {QEvent::Type(WM_BUCHUNG_CHANGED)};
        QCoreApplication::sendEvent(book, &changed);
        QCOMPARE(grid->model()->rowCount(), 3);
        // Booking 1 has moved from row 1 to row 2. The book finds its place by booking number, not
        // by row.
        QCOMPARE(book->CurrentBuchNr(), 1);
        // Column 6 shows the sum of the booking's positions, here the single one of 10.
        QCOMPARE(grid->model()->index(2, 6).data().toString(), QStringLiteral("10,00"));
        // A double-click opens the booking and reads the book again afterwards.
        int opened = 0;
        FrontdeskEntry::ExecBuchungDlg
            = [&](QWidget *, TBuchMode mode, int &buchNr, int &, TBuchung *) {
                  // Notes the booking number only when the dialog was asked for in edit mode;
                  // another mode would leave -1 and fail the check below.
                  opened = mode == bmEdit ? buchNr : -1;
                  // Changes the account while the booking is open, so that the new sum can come
                  // only from a fresh read after the hook returns.
                  m_dm->Db->Exec(
                      {"insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_SUMME) values (4, 1, 1000)"});
                  return true;
              };
        book->OpenCurrent();
        QCOMPARE(opened, 1);
        // 10 + 1000, written with the German thousands point that the locale set in init gives.
        QCOMPARE(grid->model()->index(2, 6).data().toString(), QStringLiteral("1.010,00"));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestListenDialoge)
#include "tst_listendialoge.moc"
