/*
 * Drives the main window's menu actions against a test database and checks what each action brings
 * up. init prepares a new data module, scripted login answers and a user file. A test then sets
 * its records, client variant or hooks and calls StartMain for a window. Modal dialogs hold up
 * trigger() until they close, so their handling is registered beforehand and leaves its findings
 * in local variables, which are compared afterwards. Hooks, the login dialogs and ClientVariant
 * are global state; they are put back after a test so that the next one starts from the defaults.
 */
#include "frmmaintesting.h"

#include "app/clientvariants.h"
#include "billing/ui/billingentries.h"
#include "common/buildpaths.h"
#include "common/widgettest.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "printing/dmdruck.h"
#include "printing/engine/l20.h"
#include "reports/ui/reportsentries.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

GASTRION_DB_TEST

// The actions wired to what the program already has, on a real database.
class TestFrmMainDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void editorsOpen_data();
    void editorsOpen();
    void listMenuItemsShowTheirRecords_data();
    void listMenuItemsShowTheirRecords();
    void infoBoxShowsTheVersions();
    void servicePostingForADeletedBooking();

private:
    std::unique_ptr<TFrmMain> StartMain();

    std::unique_ptr<TTestDataModule> m_data;
    std::unique_ptr<TScriptedUserDialogs> m_dialogs;
};

void TestFrmMainDb::initTestCase()
{
    // Qt runs initTestCase before the other slots, and a skip raised here drops them too, so no
    // slot has to ask for the database again.
    SKIP_WITHOUT_DATABASE();
}

void TestFrmMainDb::init()
{
    m_data = std::make_unique<TTestDataModule>();
    QVERIFY(m_data->Dm);
    m_dialogs = std::make_unique<TScriptedUserDialogs>();
    // SetDialogs gets a bare pointer while m_dialogs keeps the ownership. The object therefore has
    // to live until cleanup has withdrawn the pointer.
    TUserVerw::SetDialogs(m_dialogs.get());
    // The one user written here has the name that StartMain gives as its login answer; change both
    // together.
    WriteUserFiles(AppConfig->DirAppData(),
                   {{QStringLiteral("ADMIN"), QStringLiteral("Admin"), {}}});
}

void TestFrmMainDb::cleanup()
{
    // Withdrawn before m_dialogs.reset(), otherwise the global pointer would refer to a destroyed
    // object. Resets belong here rather than at the end of a test, because a failing QVERIFY or
    // QCOMPARE returns from the test at once while cleanup still runs.
    TUserVerw::SetDialogs(nullptr);
    // The list test's hook captures its local variables by reference, so it must not be callable
    // once that test has returned.
    ReportsHooks::ExecDruckReport = nullptr;
    // Takes back the WEXA flag set by the list test, which would otherwise carry over into the
    // following tests.
    ClientVariant = TClientVariants();
    m_dialogs.reset();
    m_data.reset();
    ReportsEntry::ReportEngineVersion = {};
}

// Gives the caller a shown window whose login has been asked for. The order matters to callers:
// records and ClientVariant are set before this call, while the print hook is set after it because
// the main window installs its own.
std::unique_ptr<TFrmMain> TestFrmMainDb::StartMain()
{
    // The answer has to be in place before show(), since the login may be asked for as soon as
    // events run.
    m_dialogs->LoginAnswers = {QStringLiteral("ADMIN")};
    auto w = std::make_unique<TFrmMain>();
    w->StartWaitMs = 0;
    w->show();
    // The wait keeps the event loop running until the scripted login has been called. A timeout
    // only writes a warning and the window is returned all the same, so the log then explains why
    // later checks fail.
    if (!QTest::qWaitFor([&] { return m_dialogs->LoginCalls > 0; }))
        qWarning("no login was shown");
    return w;
}

void TestFrmMainDb::editorsOpen_data()
{
    // The first column is the name handed to TFrmMain::Action, the second the exact title of the
    // dialog it opens.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::newRow("VAT rates") << "MwStVerwaltung"
                               << "Steuersätze bearbeiten";
    QTest::newRow("currencies") << "Waehrungen"
                                << "Währungen";
    QTest::newRow("hotel data") << "HotelDaten"
                                << "Hoteldaten";
    // Filled by the subsystems' installers.
    QTest::newRow("salutations") << "Anreden"
                                 << "Anreden";
    QTest::newRow("payment types") << "acZahlungsarten"
                                   << "Zahlungsarten";
    QTest::newRow("database optimisation") << "acDBOptimizer"
                                           << "Datenbankoptimierung";
    // The same action appears in the list test, which looks at its records; here only the title
    // counts.
    QTest::newRow("payment list") << "ZahlungsListe"
                                  << "Zahlungsliste";
}

// Opens one editor per row, notes its title from inside the modal loop and closes it again.
void TestFrmMainDb::editorsOpen()
{
    QFETCH(QString, action);
    QFETCH(QString, caption);
    auto w = StartMain();
    QAction *a = w->Action(action);
    // QAction::trigger() does nothing on a disabled action. Without this check such a row would
    // fail later with an empty title, which hides the cause.
    QVERIFY(a->isEnabled());
    QString shown;
    // Must exist before trigger(), which does not return while the modal dialog is open. If no
    // dialog comes up, the callback never runs, shown stays empty and the comparison fails.
    TModalDriver driver([&](QWidget *modal) {
        shown = modal->windowTitle();
        modal->close();
    });
    a->trigger();
    QCOMPARE(shown, caption);
}

// How a list's menu item shows its records.
enum class TListWindow {
    Print,  // a list dialog whose "Drucken" hands the records to the report
    Export, // the customer export, whose export dialog writes the chosen customers
    Picker, // the cash closings, listed in a grid
    Child,  // the reservation book, a child window with its grid
};
// Allows the enum to travel through QVariant, which the test table needs for addColumn and QFETCH.
// It has to stand at namespace scope, after the enum.
Q_DECLARE_METATYPE(TListWindow)

void TestFrmMainDb::listMenuItemsShowTheirRecords_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<TListWindow>("window");
    // File name inside the shipped reports directory. It is read only by the print hook, so the
    // Picker, Child and Export rows leave it empty.
    QTest::addColumn<QString>("layout");
    // A text the records bring to the pages, the grid or the file; "%1" is today's date.
    QTest::addColumn<QString>("shows");
    const auto print = TListWindow::Print;
    QTest::newRow("customers") << "acListeKunden" << "Kunden- / Gastliste" << print
                               << "Kundenliste.lst" << "Huber";
    QTest::newRow("services") << "acLeistungsListe" << "Leistungsliste" << print
                              << "Leistungsliste.lst" << "Übernachtung";
    QTest::newRow("service categories") << "acLeistungsKategorieListe"
                                        << "Leistungskategorienliste" << print
                                        << "Leistungskategorieliste.lst" << "Logis";
    QTest::newRow("rooms") << "acObjektListe" << "Objektliste" << print << "Objektliste.lst"
                           << "Seeblick";
    QTest::newRow("room categories") << "acObjektKategorieListe" << "Objektkategorien" << print
                                     << "Objektkategorieliste.lst" << "Doppelzimmer";
    QTest::newRow("reservation book") << "acResBuch" << "Reservierungsbuch" << TListWindow::Child
                                      << "" << "Huber";
    QTest::newRow("customer export") << "acExportKunden" << "Kunden Export / Serienbrief"
                                     << TListWindow::Export << "" << "Huber";
    // The text is the time part of the closing in ListDay, which is set to noon of today.
    QTest::newRow("cash closings") << "acKassenberichte" << "Kassenberichte"
                                   << TListWindow::Picker << "" << "12:00";
    QTest::newRow("arrivals") << "CheckInListe" << "Check-In Liste / Anreiseliste" << print
                              << "Check-In-Liste.lst" << "Huber";
    // Adam's stay ends today and Huber's begins today, so the departures look for Adam and the
    // arrivals above for Huber.
    QTest::newRow("departures") << "CheckOutListe" << "Check-Out Liste / Abreiseliste" << print
                                << "Check-Out-Liste.lst" << "Adam";
    QTest::newRow("guests") << "Gaesteliste" << "Gästeliste" << print << "Gaesteliste.lst"
                            << "Adam";
    QTest::newRow("cleaning") << "Reinigungsliste" << "Reinigungsliste" << print
                              << "Reinigungsliste.lst" << "Seeblick";
    QTest::newRow("housekeeper") << "acHausdamenListe" << "Hausdamenliste" << print
                                 << "Hausdamenliste.lst" << "Adam";
    QTest::newRow("occupancy") << "Belegungsliste" << "Belegungsliste" << print
                               << "Belegungsliste.lst" << "Adam";
    QTest::newRow("board") << "acVerpflegungsliste" << "Verpflegungsliste" << print
                           << "Verpflegungsliste.lst" << "Adam";
    // Three board actions lead to the same title, layout and guest. Each has its own row because
    // each is wired separately.
    QTest::newRow("board, hidden menu") << "acListeVerpflegung" << "Verpflegungsliste" << print
                                        << "Verpflegungsliste.lst" << "Adam";
    QTest::newRow("board preview") << "acListeVerpflegungsVorschau" << "Verpflegungsliste"
                                   << print << "Verpflegungsliste.lst" << "Adam";
    // The two evaluations are recognised by today's date instead of a name, so the placeholder is
    // filled in when the test runs. They need the WEXA variant.
    QTest::newRow("cleaning evaluation") << "acAuswertungReinigung" << "Auswertung Reinigung"
                                         << print << "Reinigung-Auswertung.lst" << "%1";
    QTest::newRow("breakfast evaluation") << "acAuswertungFruehstueck" << "Auswertung Frühstück"
                                          << print << "Fruehstueck-Auswertung.lst" << "%1";
    QTest::newRow("payments") << "ZahlungsListe" << "Zahlungsliste" << print
                              << "Zahlungsliste.lst" << "Huber";
    QTest::newRow("open services") << "OffeneLeistungen" << "Offene Leistungen" << print
                                   << "Offene-Leistungen.lst" << "Huber";
    QTest::newRow("tax distribution") << "acSteuerverteilung" << "Steuerverteilungsliste"
                                      << print << "Steuerverteilungsliste.lst" << "Huber";
}

// A day at the front desk: Adam in room 101 leaves today, Huber arrives in 102; Huber's open
// position, invoice and cash payment of today; a closing of desk 1 today.
QStringList ListDay()
{
    // All moments are derived from the current day, because the lists show what happens today;
    // fixed dates would stop matching.
    const TDateTime today = TDateTime::Today();
    const QString t = today.toSqlText();
    // Noon as midnight plus 12 * 3600 * 1000 = 43,200,000 ms, which still fits an int.
    const QString noon = TDateTime::fromMSecs(today.msecs() + 12 * 3600 * 1000).toSqlText();
    // Huber's reservation 11 runs from today to this day, two nights, so it starts today without
    // ending today.
    const QString later = today.addDays(2).toSqlText();
    // Referenced rows come before those that name them. Customer and booking numbers run
    // crosswise: reservation 10 belongs to booking 2 and so to customer 3, Adam, while reservation
    // 11 belongs to booking 1 and customer 2, Huber. The invoice adds up: 93.46 net plus 6.54 tax
    // is the 100 of the payment, leaving a balance of 0. Keep these links when changing a number,
    // since the expected names in the test table depend on them.
    return {
        "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_LAND) values (2, 0, 'Huber', 'Österreich')",
        "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (3, 0, 'Adam')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_BEZ, OBJ_STATUS, OBJ_BETTEN) values "
        "(101, 1, 'DZ', 'Seeblick', 1, 2)",
        "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_BEZ, OBJ_BETTEN) values (102, 2, 'DZ', "
        "'Garten', 2)",
        "insert into LEISTTYP (LT_BEZ) values ('Logis')",
        "insert into LEISTUNG (LST_NR, LST_TYP, LST_BEZ) values (1, 'Logis', 'Übernachtung')",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 2)",
        "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (2, 3)",
        "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_VON, RES_BIS, RES_STATUS, "
        "RES_VERPFLEGUNG) values (10, 2, 101, 'DZ', '2020-01-01 00:00:00.000', '" + t + "', 1, 1)",
        "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (10, "
        "'2020-01-01 00:00:00.000', 2)",
        "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS, BG_STATUS) values "
        "(2, 3, 10, '2020-01-01 00:00:00.000', '" + t + "', 1)",
        "insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_VON, RES_BIS, RES_STATUS, "
        "RES_VERPFLEGUNG) values (11, 1, 102, 'DZ', '" + t + "', '" + later + "', 0, 1)",
        "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (11, '" + t + "', 2)",
        "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_VON, LK_SUMME, LK_ABGERECHNET, "
        "LK_DATASTORNO, LK_HATUNTERPOS, LK_OBERPOS) values (1, 1, '" + t + "', 10, 0, 0, 0, 0)",
        "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_VON, LK_SUMME) values (2, 2, '" + t
            + "', 20)",
        "insert into RECHNUNG (R_NR, R_DATUM, R_BUCHNR, R_NAME1, R_NSUMME0, R_STSATZ0, "
        "R_STSUMME0, R_SUMME_NETTO, R_SALDO) values (1, '" + noon + "', 1, 'Huber', 93.46, 7, "
        "6.54, 93.46, 0)",
        "insert into ZAHLUNG (Z_GUID, Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_RNR, Z_BUCHNR, "
        "Z_BETRAG, Z_ZWECK) values ('{00000000-0000-0000-0000-000000000001}', 0, '" + noon
            + "', 1, 1, 1, 1, 100, 'Rechnung')",
        "insert into KASSENABSCHLUSS (KAS_GUID, KAS_KSNR, KAS_EROEFFNUNG, KAS_ABSCHLUSS) values "
        "('{00000000-0000-0000-0000-000000000002}', 1, '" + t + "', '" + noon + "')",
    };
}

// Runs one row in the way its TListWindow asks for: a child window is examined directly, whereas
// the dialogs are worked by queued driver steps while trigger() is blocked.
void TestFrmMainDb::listMenuItemsShowTheirRecords()
{
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QFETCH(TListWindow, window);
    QFETCH(QString, layout);
    QFETCH(QString, shows);
    m_data->Db->Exec(ListDay());
    const QString today = TDateTime::Today().date().toString(QStringLiteral("dd.MM.yyyy"));
    // Only texts with the placeholder go through arg(), which warns when there is nothing to
    // replace. The form is day.month.year with leading zeros, so the fifth of March starts with
    // "05.03.".
    const QString expected = shows.contains(QLatin1String("%1")) ? shows.arg(today) : shows;
    ClientVariant.WEXA = true; // the evaluations' menu items are that client's
    auto w = StartMain();
    // In place of the print manager the main window installed: the shipped layout rendered.
    QStringList printed;
    ReportsHooks::ExecDruckReport = [&](const QString &, const QString &, const QString &,
                                        const QString &, TL20_ *ll) {
        // Set before RenderPages so that the directory is already known when the layout is loaded.
        ll->IncludeDirs = {SourceReportsDir()};
        // The layout comes from the test row and the hook's four string arguments are not used.
        // Texts of all pages go into one list, so the expected text may be on any page.
        for (const TReportPage &p : ll->RenderPages(QDir(SourceReportsDir()).filePath(layout)))
            printed << p.Texts();
        return true;
    };
    QAction *a = w->Action(action);
    QVERIFY(a->isEnabled());
    // The reservation book is not modal: trigger() returns with the window open, so it can be read
    // here without a driver.
    if (window == TListWindow::Child) {
        a->trigger();
        auto *area = w->findChild<QMdiArea *>();
        QVERIFY(area && area->activeSubWindow());
        QWidget *book = area->activeSubWindow()->widget();
        QCOMPARE(book->windowTitle(), caption);
        const QAbstractItemModel *m = Child<TQSDBGrid>(book, "QSDBGrid1")->model();
        QStringList cells;
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
        // QStringList::contains compares whole cells, so a cell must be exactly the expected text.
        // The printed pages and the picker's grid are searched for a part of the text instead.
        QVERIFY2(cells.contains(expected), qPrintable(cells.join(u'|')));
        return;
    }
    QString shown, exportCaption;
    QStringList grid;
    // Lies in the test environment's own home directory, so the export does not write among the
    // user's files.
    const QString file = QDir(m_data->Env.Home()).filePath(QStringLiteral("kunden.txt"));
    TModalDriver driver;
    // First step, for the dialog the action opens. Its captures are references to locals declared
    // above the driver, which therefore outlive it.
    driver.On(QString(), [&](QWidget *dialog) {
        shown = dialog->windowTitle();
        switch (window) {
        case TListWindow::Print:
            // The click on this button is what leads to the print hook, so printed is filled
            // before the dialog is closed by the next click.
            Click(dialog, "pbOk");
            Click(dialog, "pbClose");
            break;
        case TListWindow::Picker: {
            const QAbstractItemModel *m = Child<TQSDBGrid>(dialog, "QSDBGrid1")->model();
            // The cells are copied while the dialog exists; its model must not be touched after
            // trigger() has returned.
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    grid << m->index(r, c).data().toString();
            Click(dialog, "pbClose");
            break;
        }
        case TListWindow::Export:
            // The export dialog comes up inside the click: queued, so that the driver goes on.
            QTimer::singleShot(0, dialog, [dialog] { Click(dialog, "btnExpKunde"); });
            break;
        case TListWindow::Child:
            break;
        }
    });
    if (window == TListWindow::Export) {
        // Second step, run for the dialog opened by the queued click. The file name has to be
        // entered before the start button is pressed.
        driver.On(QString(), [&](QWidget *exporter) {
            exportCaption = exporter->windowTitle();
            Child<QLineEdit>(exporter, "edFile")->setText(file);
            Click(exporter, "btnStart");
            Click(exporter, "btnClose");
        });
        // Last step: the export branch above does not close its own dialog, so the next one to
        // reach the driver is closed here and trigger() can return.
        driver.On(QString(), [](QWidget *dialog) { dialog->close(); });
    }
    a->trigger();
    // Checked before the contents, because a step that never ran would leave its variables empty;
    // the message names what is still outstanding.
    QVERIFY2(driver.Done(), qPrintable(driver.Pending()));
    QCOMPARE(shown, caption);
    switch (window) {
    case TListWindow::Print:
        // Joined with blanks for the search but with bars in the message, where the separate
        // pieces stay recognisable.
        QVERIFY2(printed.join(u' ').contains(expected), qPrintable(printed.join(u'|')));
        break;
    case TListWindow::Picker:
        QVERIFY2(grid.join(u' ').contains(expected), qPrintable(grid.join(u'|')));
        break;
    case TListWindow::Export: {
        QCOMPARE(exportCaption, QStringLiteral("Kunden exportieren"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Decoded as UTF-8 before the search.
        QVERIFY(QString::fromUtf8(f.readAll()).contains(expected));
        break;
    }
    // Child rows have returned above; the case only keeps the switch complete over the enum.
    case TListWindow::Child:
        break;
    }
}

void TestFrmMainDb::infoBoxShowsTheVersions()
{
    // Supplies a fixed engine version, so the expected label does not depend on an installed
    // report engine. cleanup empties the hook again.
    ReportsEntry::ReportEngineVersion = [] { return QStringLiteral("20.0"); };
    auto w = StartMain();
    QString dbVersion, reportVersion;
    TModalDriver driver([&](QWidget *modal) {
        // The texts are copied inside the callback, as the labels may be gone once the dialog is
        // closed. Only the endings are compared below, which leaves the wording in front of the
        // versions free.
        dbVersion = modal->findChild<QLabel *>(QStringLiteral("lblDBVersion"))->text();
        reportVersion = modal->findChild<QLabel *>(QStringLiteral("lblReportVersion"))->text();
        modal->close();
    });
    w->Action(QStringLiteral("About"))->trigger();
    QVERIFY(dbVersion.endsWith(QStringLiteral("201801")));
    QVERIFY(reportVersion.endsWith(QStringLiteral("20.0")));
}

// A booking found by the search and deleted at another workstation before it loads: said to
// be deleted, nothing posted.
void TestFrmMainDb::servicePostingForADeletedBooking()
{
    // Plays a search in which the user picked booking 7; true means that a choice was made.
    FrontdeskEntry::ExecFindGastBuch = [](QWidget *, int &buch, int &res, int &knd, TSearchMode,
                                          bool, bool, TDateTime &, int &, int &) {
        buch = 7;
        res = 3;
        knd = 5;
        return true;
    };
    // The empty pointer stands for a booking that can no longer be loaded.
    BillingEntry::LoadBuchung = [](int) { return std::shared_ptr<TBuchung>(); };
    int posted = 0;
    // Counts the calls instead of opening the posting dialog, so a count of 0 proves that it was
    // never reached.
    BillingEntry::ExecLeistKonten = [&](QWidget *, TBuchung &, int, int, bool, bool, TReserv *) {
        ++posted;
        return true;
    };
    // Clears the hooks on early returns as well. Locals are destroyed in reverse order: first the
    // window, then this guard, and only then posted, which the last hook refers to.
    const auto reset = qScopeGuard([] {
        FrontdeskEntry::ExecFindGastBuch = nullptr;
        BillingEntry::LoadBuchung = nullptr;
        BillingEntry::ExecLeistKonten = nullptr;
    });
    auto w = StartMain();
    // Drops messages from the start of the program, because the comparison below takes the whole
    // list and one extra text would fail it.
    m_data->Env.Msgs().Clear();
    w->Action(QStringLiteral("LeistungErfassen"))->trigger();
    // Lets work the action has queued run before messages and postings are checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_data->Env.Msgs().Texts(),
             QStringList {QStringLiteral("Die Buchung Nr. 7 wurde inzwischen gelöscht. Auf sie "
                                         "können keine Leistungen mehr gebucht werden.")});
    QCOMPARE(posted, 0);
}

QTEST_MAIN(TestFrmMainDb)
#include "tst_frmmain_db.moc"
