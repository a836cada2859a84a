/*
 * Drives the real main window with scripted logins and checks what it offers and what it does:
 * menus, bars, rights, the status line, broadcasts, and the interfaces with their threads. init()
 * gives every test empty entry points, a fresh environment and two users, and the tests then fill
 * the entries they need with lambdas. StartMain() shows the window and waits for its login, after
 * which the actions stand as the rights and the filled entries allow. An entry filled or emptied
 * later takes effect through MainActionListUpdate(). Messages are recorded by the environment, or
 * by a TNestingPresenter put in its place.
 */
#include "frmmaintesting.h"

#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>

#include "app/appexit.h"
#include "app/clientvariants.h"
#include "app/mainactions.h"
#include "app/ui/actionicons.h"
#include "app/ui/entrypoints.h"
#include "app/ui/speedbar.h"
#include "billing/ui/billingentries.h"
#include "booking/channelmanagerswitch.h"
#include "foundation/lookups/mandant.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "interfaces/ui/interfacesentries.h"
#include "masterdata/ui/masterdataentries.h"
#include "reports/ui/reportsentries.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <atomic>

namespace {

const QString kAdmin = QStringLiteral("ADMIN");

// A menu as text: items joined by ",", separators as "|", hidden ones in brackets, a
// submenu's items in parentheses after its text.
QString Describe(const QMenu *menu)
{
    QString out;
    // Starts as true so that the first item gets no comma, and a separator sets it again: items A
    // and B, a separator and a hidden C give "A,B|[C]", not "A,B|,[C]".
    bool afterSeparator = true;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out += a->isVisible() ? QStringLiteral("|") : QStringLiteral("[|]");
            afterSeparator = true;
            continue;
        }
        if (!afterSeparator)
            out += QLatin1Char(',');
        afterSeparator = false;
        out += a->isVisible() ? a->text() : QLatin1Char('[') + a->text() + QLatin1Char(']');
        // The parentheses follow the closing bracket, so a hidden submenu reads "[X](Y)". Its
        // entries are described by their own visibility and need no brackets just because the
        // submenu is hidden.
        if (a->menu())
            out += QLatin1Char('(') + Describe(a->menu()) + QLatin1Char(')');
    }
    return out;
}

// Lists object names instead of captions, with "-" for a separator, so the order on a bar can be
// checked without depending on the wording.
QStringList ToolBarItems(const QToolBar *bar)
{
    QStringList items;
    for (QAction *a : bar->actions()) {
        if (qobject_cast<QWidgetAction *>(a))
            continue; // a spacer, no item
        items.append(a->isSeparator() ? QStringLiteral("-") : a->objectName());
    }
    return items;
}

QStringList ButtonTexts(const QList<QToolButton *> &buttons)
{
    QStringList texts;
    for (const QToolButton *b : buttons)
        texts.append(b->text());
    return texts;
}

// A child window that may refuse to close, as a form with unsaved changes does.
class TStubbornForm : public QWidget
{
    Q_OBJECT
public:
    // Refuses by default; a test that wants the form to close sets this to false first.
    bool refuseClose = true;

protected:
    // An event that is not accepted makes close() fail and leaves the form open, and with it the
    // child window around it.
    void closeEvent(QCloseEvent *event) override { event->setAccepted(!refuseClose); }
};

// A transfer thread that runs until it is told to stop, or forever when it ignores that.
class TTransferStub : public QThread
{
    Q_OBJECT
public:
    explicit TTransferStub(bool ignoreInterruption) : m_ignore(ignoreInterruption) { }
    // Set by the test's thread while run() reads it in its own, hence atomic. It ends the loop in
    // either mode.
    std::atomic<bool> release {false};

protected:
    void run() override
    {
        // Looks every 5 ms. With m_ignore set, a request to interrupt changes nothing and release
        // alone ends the thread; without it, whichever comes first does.
        while (!release && (m_ignore || !isInterruptionRequested()))
            msleep(5);
    }

private:
    bool m_ignore;
};

// Behaves like its base class but is a type of its own, so the window can treat it as another kind
// of transfer and run it beside a TTransferStub.
class TOtherTransferStub : public TTransferStub
{
    Q_OBJECT
public:
    TOtherTransferStub() : TTransferStub(false) { }
};

// Answers OK and runs something while its box would be open, as a modal loop lets timers do.
class TNestingPresenter : public TMsgPresenter
{
public:
    // Called on every message while that message still counts as open. If it causes another
    // message, Present() is entered again from within.
    std::function<void()> During;
    int Shown = 0;
    int Depth = 0;
    int MaxDepth = 0;

    int Present(const TMsgRequest &) override
    {
        ++Shown;
        // Depth is raised before During runs, so a message shown from inside another one makes it
        // 2. A MaxDepth of 1 therefore proves that no two were open together.
        MaxDepth = qMax(MaxDepth, ++Depth);
        if (During)
            During();
        --Depth;
        return mrOk;
    }
};

} // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menusShowEveryItem_data();
    void menusShowEveryItem();
    void barsShowTheirActions();
    void speedbarPages();
    void clientVariantsShowTheirActions_data();
    void clientVariantsShowTheirActions();
    void statusLineAfterLogin();
    void actionsHintInTheStatusLine_data();
    void actionsHintInTheStatusLine();
    void narrowsAfterBeingWide_helpBarAtTheRightEnd();
    void captionAndTaxMenusFollowTheHotelData_data();
    void captionAndTaxMenusFollowTheHotelData();

    void loginWaitsForTheStartDialog();
    void actionsFollowTheUsersRights_data();
    void actionsFollowTheUsersRights();
    void nothingButWindowAndHelpWithoutUser();
    void unfilledEntryDisablesUntilFilled();
    void submenusWithoutUsableEntriesAreDisabled();
    void speedButtonFollowsItsAction();
    void disabledPicturesArePale();
    void unknownTagsEnterTheRightList();
    void rightMessagesDoNotNest();
    void newMenuRightsKeepAnotherLoginsUsers();
    void loadsTheUsersCashDesk();
    void cancelledLoginClosesTheWindow();
    void unreadableUserFilesCloseTheWindow();

    void userChangeRefusedWhileChildStaysOpen();
    void userChangeClosesChildrenAndLogsInAnew();

    void newBookingLeavesTheBroadcastToTheSave_data();
    void newBookingLeavesTheBroadcastToTheSave();
    void invoiceActionsAlwaysBroadcast_data();
    void invoiceActionsAlwaysBroadcast();
    void servicePostingForUnloadableBooking();
    void depositMessageOpensDepositsWhenAllowed_data();
    void depositMessageOpensDepositsWhenAllowed();

    void interfacesStartAfterLogin();
    void inactiveOrZeroIntervalInterfacesDoNotRun();
    void transferThreadOfAKindRunsOnce();
    void closingWaitsForThreadsWithinBound();

private:
    std::unique_ptr<TFrmMain> StartMain(const QStringList &logins);

    // Built anew by init() and dropped by cleanup(), so no message or login count passes from one
    // test to the next.
    std::unique_ptr<TTestEnvironment> m_env;
    std::unique_ptr<TScriptedUserDialogs> m_dialogs;
};

// The environment comes before the user files, because their folder is taken from AppConfig. The
// dialogs are installed before any window is built, so a login reaches the script and not a real
// dialog.
void TestFrmMain::init()
{
    // Every subsystem's entries empty: the main window offers only what a test fills.
    ResetEntryPoints();
    ClearAppEndRequest();
    ClientVariant = TClientVariants();
    m_env = std::make_unique<TTestEnvironment>();
    m_dialogs = std::make_unique<TScriptedUserDialogs>();
    TUserVerw::SetDialogs(m_dialogs.get());
    // EMPFANG is denied 304 and allowed 305. A right missing from a user's list, such as 403,
    // counts as allowed in the tests below. No list of known rights is given, so the first login
    // finds the menu rights new.
    WriteUserFiles(AppConfig->DirAppData(),
                   {{kAdmin, QStringLiteral("Administrator"), {}},
                    {QStringLiteral("EMPFANG"),
                     QStringLiteral("Empfang"),
                     {{QStringLiteral("304"), false}, {QStringLiteral("305"), true}}}});
}

// The dialogs are taken out before they are deleted, since they were installed as a raw pointer.
// The client variants and the hotel data are global and would otherwise shape the next test's
// window.
void TestFrmMain::cleanup()
{
    TUserVerw::SetDialogs(nullptr);
    m_dialogs.reset();
    m_env.reset();
    ResetEntryPoints();
    ClientVariant = TClientVariants();
    MandantVorgaben = TMandantVorgaben();
}

// Takes one answer for each login to come: {kAdmin, "EMPFANG"} serves the start and one change of
// user, and an empty string is a cancelled login. If no login comes, this only warns and returns
// the window, and the checks of the calling test then have to fail.
std::unique_ptr<TFrmMain> TestFrmMain::StartMain(const QStringList &logins)
{
    m_dialogs->LoginAnswers = logins;
    auto w = std::make_unique<TFrmMain>();
    // Has to be set before show(), as the wait for the start window counts from there.
    w->StartWaitMs = 0;
    w->show();
    // Read after show(), which relies on the login coming later from the event loop. A login run
    // inside show() would already be counted here, and the wait would be for a second one.
    const int expected = m_dialogs->LoginCalls + 1;
    if (!QTest::qWaitFor([&] { return m_dialogs->LoginCalls >= expected; }))
        qWarning("no login was shown");
    return w;
}

// The texts use the notation of Describe() and hold for a window without client variants or hotel
// data. What a variant or the bed tax would bring up therefore stands in brackets.
void TestFrmMain::menusShowEveryItem_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("items");
    QTest::newRow("Datei")
        << "mnDatei"
        << "&Datei"
        << "&Benutzerwechsel|&Datenbankoptimierung|&Import(&Kontakte aus Microsoft Outlook...,"
           "K&undendaten importieren ...)|E&xport(&Kundendaten exportieren...,"
           "[&Rechnungen exportieren...],Rechnungen für &Lexware exportieren...,"
           "&Buchungen für Datev exportieren...,&GDPdU/GoDB-Daten exportieren...)|B&ackup,"
           "&Restore,B&eenden";
    QTest::newRow("Buchungen")
        << "mnBuchungen"
        << "&Buchungen"
        << "&Belegungsplan,&Depositverwaltung,&Optionsüberwachung,Reser&vierungsbuch|&Neue Buchung,"
           "Onl&inebuchungen...,Buchun&gsauskunft,K&ategoriespiegel|C&heck-In,&Check-Out|"
           "&Leistungen erfassen|R&echnung erstellen,&Passantenrechnung erstellen,"
           "Rechn&ungsübersicht|[&Kautionsverwaltung],[&Sammelabrechnung],&Rezeptionskasse";
    // This menu has each special case: a hidden submenu whose entries are visible in themselves,
    // as in "[Ver&pflegung...](...)", and a hidden separator, "[|]", before a tax submenu hidden
    // together with its entries.
    QTest::newRow("Auswertungen")
        << "mnAuswertungen"
        << "&Auswertungen"
        << "[Statistik]|Haus&damenliste,R&einigungsliste,&Verpflegungsliste|Kateg&oriespiegel,"
           "Aus&lastungsstatistik,Be&herbergungsstatistik|&Gästeliste,&Belegungsliste,"
           "Check-&In-Liste,Chec&k-Out-Liste|&Tagesauswertung,Tagesaus&wertung detailliert,"
           "O&ffene Leistungen|Re&chnungsliste,Steue&rverteilung,&Zahlungen,Kasse&nabschlüsse|"
           "[A&uswertung Reinigung],[Au&swertung Frühstück]|Sta&mmdatenlisten...(&Kundenliste,"
           "&Leistungsliste,L&eistungskategorieliste,&Zimmer-/Objektliste,"
           "Z&immer-/Objektkategorieliste)|[Forec&ast...](&Gastvorschau)|U&msatz...("
           "&Gebuchter Umsatz,&Fakturierter Umsatz,G&ebuchter Umsatz nach Leistungen,"
           "[Ge&buchter Umsatz nach Zimmer / Objekt],[Gebuchter Umsatz nach Master])|"
           "[Ver&pflegung...](&Verpflegungsliste,V&erpflegungsvorschau)[|][&Abgaben...]("
           "[&Bettensteuer],[&Kurtaxe])";
    QTest::newRow("Stammdaten")
        << "mnStammdaten"
        << "&Stammdaten"
        << "&Adressen|&Zimmer- / Objektkategorien,Z&immer / Objekte|&Leistungskategorien,"
           "L&eistungen|[A&utom. Leistungen],A&rrangements,R&oom Rates|&Preislisten,&Konditionen|"
           "&Weitere...(&Sprachen...,&Länder...,Bu&ndesländer...,&Postleitzahlen...|&Anreden...,"
           "&Titel...,&Branchen...,St&ellungen...|&Kreditkarten...,&Währungen...,"
           "&Zahlungsarten...|Sa&isoneinstellungen...,&Veranstaltungen...,&Feiertage...|"
           "Bu&chungsherkünfte...,Buc&hungskategorien...|Kun&denherkünfte...,"
           "Kundenkate&gorien...,K&undeneigenschaften...|&Objekteigenschaften...|"
           "Nu&mmernkreisformate...|&Rezeptionskassen...),&Stammdatentest";
    QTest::newRow("Extras") << "mnExtras"
                            << "&Extras"
                            << "&Gesperrte Objekte / Out Of Order,[&Währungsrechner],"
                               "[Nachrichtenmodul],Onvara,&HotelPartner,H&otel-Spider";
    QTest::newRow("Suche") << "mnSuche"
                           << "S&uche"
                           << "&nach Master / Gast...,n&ach Zimmer- / Objektbelegung...,"
                              "na&ch Reservierung...,nac&h Buchung...";
    QTest::newRow("Optionen")
        << "mnOptionen"
        << "&Optionen"
        << "&Hotel-Daten,&Einstellungen / Vorgaben,&Rechnungsnummernkreise,[&Meldewesen]|"
           "Bele&gungsplaneinstellungen...|&Benutzerverwaltung|Te&lefon-Gebührenabrechnung,"
           "Re&zeptionskasse wählen...|Mehr&wertsteuersätze|Te&xtbausteine";
    QTest::newRow("Fenster") << "mnFenster"
                             << "&Fenster"
                             << "&Nebeneinander,Ü&bereinander,&Symbole anordnen";
    QTest::newRow("Hilfe")
        << "mnHilfe"
        << "&Hilfe"
        << "Dovran Gastrion Hilfe...,Dovran Gastrion Handbuch,"
           "Dovran Gastrion Designer Handbuch|&Remoteunterstützung / Fernwartung,"
           "&Aktualisierung ...,&Datenbankverwaltung ...|Info über Dovran Gastrion...";
}

void TestFrmMain::menusShowEveryItem()
{
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(QString, items);
    // Not shown, so nobody logs in: the menus have to be complete once the constructor is done.
    TFrmMain w;
    QMenu *m = w.Menu(menu);
    QVERIFY(m);
    QCOMPARE(m->title(), title);
    QCOMPARE(Describe(m), items);
    // Finding a menu by its name does not prove that a user can reach it, so its action must also
    // be in the menu bar.
    QVERIFY(w.menuBar()->actions().contains(m->menuAction()));
}

void TestFrmMain::barsShowTheirActions()
{
    TFrmMain w;
    QCOMPARE(ToolBarItems(w.QuickToolBar()),
             QStringList({"Adressen", "Objekte", "Leistungen", "Arrangements", "-",
                          "RechUebersicht", "-", "Belegungsliste", "Gaesteliste", "CheckInListe",
                          "CheckOutListe", "Tagesauswertung"}));
    QCOMPARE(w.QuickToolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(ToolBarItems(w.HelpToolBar()), QStringList({"HelpContents", "About", "acExit"}));
    QCOMPARE(ToolBarItems(w.OnvaraToolBar()), QStringList({"acOnvaraBuchung"}));
    QCOMPARE(w.Action(QStringLiteral("acOnvaraBuchung"))->text(),
             QStringLiteral("Neue Onvara-Buchung"));
    // Children of a hidden window report isVisible() as false, so the window has to be shown
    // before the bars can be told apart.
    w.show();
    QVERIFY(w.QuickToolBar()->isVisible());
    QVERIFY(w.HelpToolBar()->isVisible());
    QVERIFY(!w.OnvaraToolBar()->isVisible()); // until a portal booking waits
    w.SetOnvaraToolBar(true);
    QVERIFY(w.OnvaraToolBar()->isVisible());
    QCOMPARE(w.Action(QStringLiteral("HelpContents"))->shortcut(), QKeySequence(Qt::Key_F1));
}

void TestFrmMain::speedbarPages()
{
    TFrmMain w;
    TSpeedBar *bar = w.Speedbar();
    QCOMPARE(bar->count(), 2);
    QCOMPARE(bar->itemText(0), QStringLiteral("Favoriten"));
    QCOMPARE(bar->itemText(1), QStringLiteral("Hilfe"));
    QCOMPARE(ButtonTexts(bar->Buttons(TFrmMain::SpeedPageFavoriten)),
             QStringList({"Buchungen", "Check-In", "Check-Out", "Belegungsplan", "Leistungen",
                          "Rechnungen", "Kasse"}));
    QCOMPARE(ButtonTexts(bar->Buttons(TFrmMain::SpeedPageHilfe)),
             QStringList({"Hilfe", "Handbuch", "Designer\nHandbuch", "Fernwartung", "Info"}));

    // The width comes back from the settings, a double click sets the default again, and
    // the width is kept when the window goes.
    const QString key = QStringLiteral("Settings/Hauptfenster/Speedbar");
    // Written after the window is built and before it is shown, so the test relies on the width
    // being read no earlier than show().
    OpenUserSettings()->setValue(key, 180);
    w.show();
    // The dock takes its width when the layout runs, so this and the next width are polled.
    QTRY_COMPARE(w.SpeedbarDock()->width(), 180);
    QWidget *page = bar->widget(TFrmMain::SpeedPageFavoriten);
    // Aims at the middle of the page, 3 pixels above its lower edge, to hit the page itself and
    // not one of its buttons.
    QTest::mouseDClick(page, Qt::LeftButton, {}, QPoint(page->width() / 2, page->height() - 3));
    QTRY_COMPARE(w.SpeedbarDock()->width(), TSpeedBar::DefaultWidth);
    // At the default width neither page scrolls sideways.
    for (int index : {int(TFrmMain::SpeedPageHilfe), int(TFrmMain::SpeedPageFavoriten)}) {
        bar->setCurrentIndex(index);
        // A page lies in the viewport of a scroll area, so the area is two parents up. The check
        // behind it fails the test if that nesting ever changes.
        auto *area
            = qobject_cast<QScrollArea *>(bar->widget(index)->parentWidget()->parentWidget());
        QVERIFY(area);
        QTRY_VERIFY2(area->isVisible() && !area->horizontalScrollBar()->isVisible(),
                     qPrintable(bar->itemText(index)));
    }
    // Closing stores the width, by now the default, in place of the 180 written above.
    w.close();
    QCOMPARE(OpenUserSettings()->value(key).toInt(), TSpeedBar::DefaultWidth);
}

void TestFrmMain::clientVariantsShowTheirActions_data()
{
    QTest::addColumn<bool TClientVariants::*>("variant");
    QTest::addColumn<QStringList>("shown");
    // A plain nullptr has another type than the column, and Qt Test requires the exact type, hence
    // the cast. The test takes null as "set no variant".
    QTest::newRow("none") << static_cast<bool TClientVariants::*>(nullptr) << QStringList();
    QTest::newRow("kelvara") << &TClientVariants::kelvara << QStringList({"acMeldewesen"});
    QTest::newRow("WEXA") << &TClientVariants::WEXA
                          << QStringList({"acAuswertungReinigung", "acAuswertungFruehstueck"});
    QTest::newRow("qpt") << &TClientVariants::qpt << QStringList({"Action3", "Action2"});
    QTest::newRow("selvin") << &TClientVariants::selvin
                            << QStringList({"acInterfaceLexwareSummiert"});
    // Numbering from the ranges shows nothing more: their editor is there on every installation.
    QTest::newRow("invoice number ranges") << &TClientVariants::NumKreise << QStringList();
}

void TestFrmMain::clientVariantsShowTheirActions()
{
    QFETCH(bool TClientVariants::*, variant);
    QFETCH(QStringList, shown);
    // Set before the window is built, as in the program, where the markers are read at the start.
    if (variant)
        ClientVariant.*variant = true;
    TFrmMain w;
    for (const char *name : {"acMeldewesen", "acAuswertungReinigung", "acAuswertungFruehstueck",
                             "Action3", "Action2", "acInterfaceLexwareSummiert"}) {
        const QString n = QString::fromLatin1(name);
        // Every name is checked in both directions: with WEXA two of the six must be visible and
        // the other four hidden.
        QCOMPARE(w.Action(n)->isVisible(), shown.contains(n));
    }
    QVERIFY(w.Action(QStringLiteral("Rechnungsnummernkreise"))->isVisible());
    const QStringList favoriten = ButtonTexts(w.Speedbar()->Buttons(TFrmMain::SpeedPageFavoriten));
    QCOMPARE(favoriten.size(), ClientVariant.kelvara ? 8 : 7);
    QCOMPARE(favoriten.contains(QStringLiteral("Prospekt")), ClientVariant.kelvara);
    // With qpt a separator follows "Sammelabrechnung".
    const QList<QAction *> buchungen = w.Menu(QStringLiteral("mnBuchungen"))->actions();
    // Without qpt the entry after Action2 is "&Rezeptionskasse", as the menu text above shows, so
    // a separator there can only come from the variant.
    const qsizetype at = buchungen.indexOf(w.Action(QStringLiteral("Action2")));
    QCOMPARE(buchungen.at(at + 1)->isSeparator(), ClientVariant.qpt);
}

void TestFrmMain::statusLineAfterLogin()
{
    auto w = StartMain({kAdmin});
    // No channel manager: no transfer outcome to tell, not even "unknown".
    QCOMPARE(w->StatusPanel(1)->text(), QString());
    QCOMPARE(w->StatusPanel(5)->text(), QStringLiteral("Administrator"));
    QVERIFY(w->StatusPanel(2)->text().startsWith(u' '));
    QVERIFY(w->StatusPanel(2)->text().endsWith(u' '));
    // The clock may have moved on by a second since the panel was filled.
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // The second comparison matters at a change of minute even if the format shows no seconds: a
    // panel filled at 09:59:59 and read at 10:00:00 matches only the time one second back.
    const QTime now = QTime::currentTime();
    QVERIFY2(w->StatusPanel(4)->text() == now.toString(format)
                 || w->StatusPanel(4)->text() == now.addSecs(-1).toString(format),
             qPrintable(w->StatusPanel(4)->text()));
    QVERIFY(w->SysTimer().isActive());
    QCOMPARE(w->SysTimer().interval(), 1000);
    // Each panel from 1 on is as wide as its text and 15 pixels.
    QLabel *name = w->StatusPanel(5);
    QCOMPARE(name->width(), name->fontMetrics().horizontalAdvance(name->text()) + 15);
    // An outcome set directly is shown even though no channel manager is switched on, where the
    // panel was empty before.
    w->SetHotelSpiderStatus(tsError);
    QCOMPARE(w->StatusPanel(1)->text(), QStringLiteral("Error"));
    QCOMPARE(w->StatusPanel(1)->palette().color(QPalette::WindowText), QColor(Qt::red));
}

void TestFrmMain::actionsHintInTheStatusLine_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tip");
    QTest::newRow("payments") << "ZahlungsListe" << "Liste der Zahlungen über einen Zeitraum"
                              << "Liste der Zahlungen über einen Zeitraum";
    QTest::newRow("open services") << "OffeneLeistungen" << "Liste der offenen Leistungen nach Kunden"
                                   << "Liste der offenen Leistungen nach Kunden";
    QTest::newRow("telephone") << "TelAbrechnung" << "Gebührenabrechnung für Telefonanlagen"
                               << "Gebührenabrechnung für Telefonanlagen";
    QTest::newRow("text blocks") << "Textbausteine" << "Textbausteine für Bemerkungsfelder"
                                 << "Textbausteine für Bemerkungsfelder";
    // The one row whose two texts differ: the action has a long hint for the status line and a
    // short one for the tool tip.
    QTest::newRow("short and long") << "acImportOutlook" << "Import aus Microsoft Outlook"
                                    << "Outlookimport";
    // Without a hint both places fall back to the caption, less its key mark: "Re&chnungsliste" in
    // the menu becomes "Rechnungsliste".
    QTest::newRow("no hint of its own") << "Rechnungsliste" << "Rechnungsliste"
                                        << "Rechnungsliste";
}

// Resting on an action shows its hint in the status line.
void TestFrmMain::actionsHintInTheStatusLine()
{
    QFETCH(QString, action);
    QFETCH(QString, status);
    QFETCH(QString, tip);
    auto w = StartMain({kAdmin});
    QAction *a = w->Action(action);
    QVERIFY(a);
    // Sends the window the same status tip event that resting the mouse on the action would, so no
    // mouse has to be moved.
    a->showStatusText(w.get());
    QCOMPARE(w->StatusPanel(0)->text(), status);
    QCOMPARE(a->toolTip(), tip);
}

// Once wide (maximised on a large screen), the window still narrows to fit a 1024 x 768
// screen; the help bar's buttons stay at the tool-bar row's right end at either width.
void TestFrmMain::narrowsAfterBeingWide_helpBarAtTheRightEnd()
{
    auto w = StartMain({kAdmin});
    // A maximised window would not keep the sizes set below.
    w->setWindowState(Qt::WindowNoState);
    // The wide size comes first on purpose: a minimum width left behind by the wide layout would
    // keep the window from reaching 1000 pixels.
    for (const QSize size : {QSize(1600, 1000), QSize(1000, 700)}) {
        w->resize(size);
        QTRY_COMPARE(w->size(), size);
        // Lets the tool bars settle into the new width before their positions are read.
        QCoreApplication::processEvents();
        QToolBar *help = w->HelpToolBar();
        const QWidget *last = help->widgetForAction(help->actions().constLast());
        QVERIFY(last);
        // The right edge of the last button in the window's coordinates. It must lie within 30
        // pixels of the edge: beyond 1570 at a width of 1600, and beyond 970 at 1000.
        const int rightEnd = last->mapTo(w.get(), QPoint(last->width(), 0)).x();
        QVERIFY2(rightEnd > size.width() - 30, qPrintable(QString::number(rightEnd)));
        QVERIFY(w->QuickToolBar()->geometry().right() < help->geometry().left());
    }
    QVERIFY(w->minimumSizeHint().width() <= 1024);
    // The hint does not include the window's frame, so the bound stays 68 pixels below the
    // screen's 768.
    QVERIFY(w->minimumSizeHint().height() <= 700);
}

void TestFrmMain::captionAndTaxMenusFollowTheHotelData_data()
{
    QTest::addColumn<QString>("hotel");
    QTest::addColumn<int>("bedTax");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("taxMenu");
    QTest::newRow("no hotel data") << QString() << 0 << "Dovran Gastrion 2018" << false;
    QTest::newRow("bed tax list") << "Hotel Sonne" << 1 << "Dovran Gastrion 2018 - Hotel Sonne"
                                  << true;
    // The value 2 is a bed tax as well, yet the menu stays hidden: a test for "not 0" would be
    // wrong, as 1 alone brings the list.
    QTest::newRow("bed tax without list")
        << "Hotel Sonne" << 2 << "Dovran Gastrion 2018 - Hotel Sonne" << false;
}

void TestFrmMain::captionAndTaxMenusFollowTheHotelData()
{
    QFETCH(QString, hotel);
    QFETCH(int, bedTax);
    QFETCH(QString, caption);
    QFETCH(bool, taxMenu);
    TFrmMain w;
    // The data are changed after the window is built, so the two methods called next must read
    // them anew and cannot rest on what the constructor saw.
    MandantVorgaben->NAME1 = hotel;
    MandantVorgaben->BETTENSTEUER = bedTax;
    w.SetMainFormCaption();
    w.SetAbgabenMenus();
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(w.Action(QStringLiteral("acBettenSteuer"))->isVisible(), taxMenu);
    // Holds for every row: the bed tax must not bring up the other tax with it.
    QVERIFY(!w.Action(QStringLiteral("acKurtaxe"))->isVisible());
    const QString items = Describe(w.Menu(QStringLiteral("mnAuswertungen")));
    // The two endings exclude each other and include the separator, so it has to appear and vanish
    // together with the submenu.
    QCOMPARE(items.endsWith(QStringLiteral("|&Abgaben...(&Bettensteuer,[&Kurtaxe])")), taxMenu);
    QCOMPARE(items.endsWith(QStringLiteral("[|][&Abgaben...]([&Bettensteuer],[&Kurtaxe])")),
             !taxMenu);
}

void TestFrmMain::loginWaitsForTheStartDialog()
{
    // StartMain() is not used here because it sets the wait to 0, and the wait is what this test
    // measures.
    m_dialogs->LoginAnswers = {kAdmin};
    QElapsedTimer clock;
    // -1 means no login yet. The probe stops counting once this is set, and the test waits for it
    // to leave -1.
    qint64 loginAt = -1;
    int probes = 0;
    bool enabledInWait = false;
    m_dialogs->OnLogin = [&] { loginAt = clock.elapsed(); };
    TFrmMain w;
    w.StartWaitMs = 300;
    QTimer probe;
    // The first 30 ms are left out, as the window may not have been shown by then. After that, one
    // look that finds it enabled is enough to fail the test.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Every look before the login, however late a busy machine shows the window.
        if (clock.elapsed() > 30 && loginAt < 0) {
            ++probes;
            enabledInWait = enabledInWait || w.isEnabled();
        }
    });
    // The timer fires only once the event loop runs, and by then the clock has been started. The
    // clock starts right before show(), so loginAt covers the whole wait.
    probe.start(20);
    clock.start();
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(loginAt >= 0, 5000);
    QVERIFY2(loginAt >= 300, qPrintable(QString::number(loginAt)));
    // Without a single look during the wait, the next check would pass without having tested
    // anything.
    QVERIFY(probes > 0);
    QVERIFY(!enabledInWait); // nobody works in the window meanwhile
    QVERIFY(w.isEnabled());
}

void TestFrmMain::actionsFollowTheUsersRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("checkIn"); // right 304: switched off for EMPFANG
    QTest::addColumn<bool>("checkOut"); // right 305: switched on for EMPFANG
    QTest::addColumn<bool>("guests"); // right 403: never entered for anybody
    QTest::newRow("ADMIN has every right") << kAdmin << true << true << true;
    QTest::newRow("some rights off") << "EMPFANG" << false << true << true;
}

void TestFrmMain::actionsFollowTheUsersRights()
{
    QFETCH(QString, user);
    QFETCH(bool, checkIn);
    QFETCH(bool, checkOut);
    QFETCH(bool, guests);
    // ADMIN's own list denies 304 too: ADMIN has every right whatever the lists say.
    WriteUserFiles(AppConfig->DirAppData(),
                   {{kAdmin, QStringLiteral("Administrator"), {{QStringLiteral("304"), false}}},
                    {QStringLiteral("EMPFANG"),
                     QStringLiteral("Empfang"),
                     {{QStringLiteral("304"), false}, {QStringLiteral("305"), true}}}});
    // The entries are filled so that the rights alone decide: with an empty entry the action would
    // be disabled for ADMIN too. This has to happen before StartMain(), as the login updates the
    // actions.
    FrontdeskEntry::ShowCheckIn = [](QWidget *) {};
    FrontdeskEntry::ShowCheckOut = [](QWidget *) {};
    ReportsEntry::ExecGaesteListe = [](QWidget *) {};
    auto w = StartMain({user});
    QCOMPARE(UserAdmin->CurrentUser->UserID, user);
    QCOMPARE(w->Action(QStringLiteral("CheckIn"))->isEnabled(), checkIn);
    QCOMPARE(w->Action(QStringLiteral("CheckOut"))->isEnabled(), checkOut);
    QCOMPARE(w->Action(QStringLiteral("Gaesteliste"))->isEnabled(), guests);
    // What needs no right and no outside part is there for everybody.
    for (const char *name : {"acExit", "WindowTile", "About", "Benutzerwechsel"})
        QVERIFY2(w->Action(QString::fromLatin1(name))->isEnabled(), name);
    // The user administration only where it was given.
    QCOMPARE(w->Action(QStringLiteral("Benutzerverwaltung"))->isEnabled(), user == kAdmin);
}

void TestFrmMain::nothingButWindowAndHelpWithoutUser()
{
    // Filled so that the missing user is the one reason left for "CheckIn" to be disabled.
    FrontdeskEntry::ShowCheckIn = [](QWidget *) {};
    TFrmMain w; // not shown: nobody has logged in
    QVERIFY(!w.Action(QStringLiteral("CheckIn"))->isEnabled());
    QVERIFY(!w.Action(QStringLiteral("Benutzerverwaltung"))->isEnabled());
    QVERIFY(w.Action(QStringLiteral("acExit"))->isEnabled());
    QVERIFY(w.Action(QStringLiteral("WindowCascade"))->isEnabled());
}

void TestFrmMain::submenusWithoutUsableEntriesAreDisabled()
{
    // Without a user nothing in "Stammdaten" can be used, so none of its submenus opens.
    {
        // The inner block destroys this window before StartMain() builds the next one.
        TFrmMain w;
        QVERIFY(!w.Menu(QStringLiteral("mnWeitere"))->menuAction()->isEnabled());
        QVERIFY(!w.Menu(QStringLiteral("mnUmsatz"))->menuAction()->isEnabled());
        QVERIFY(w.Menu(QStringLiteral("mnHilfe"))->menuAction()->isEnabled()); // a top-level menu
    }
    // Logged in, a submenu is usable exactly when one of its visible entries is.
    FrontdeskEntry::ShowCheckIn = [](QWidget *) {};
    auto w = StartMain({kAdmin});
    int submenus = 0;
    for (QMenu *menu : w->findChildren<QMenu *>()) {
        // Skips the menus that hang directly in the menu bar, which stay enabled whatever they
        // hold. A menu with no associated object gives null here and is checked like a submenu.
        if (qobject_cast<QMenuBar *>(menu->menuAction()->associatedObjects().value(0)))
            continue;
        bool usable = false;
        // A nested submenu counts as an entry too, so its own state must be right before that of
        // its parent can be.
        for (QAction *entry : menu->actions())
            usable = usable || (!entry->isSeparator() && entry->isVisible() && entry->isEnabled());
        QVERIFY2(menu->menuAction()->isEnabled() == usable, qPrintable(menu->objectName()));
        ++submenus;
    }
    // Keeps the loop from passing because it found next to nothing to check.
    QVERIFY(submenus > 5);
}

void TestFrmMain::unfilledEntryDisablesUntilFilled()
{
    // ADMIN has every right, so an action disabled here can only lack its entry.
    auto w = StartMain({kAdmin});
    QAction *checkIn = w->Action(QStringLiteral("CheckIn"));
    QAction *newBooking = w->Action(QStringLiteral("BuchungNeu"));
    QAction *deposits = w->Action(QStringLiteral("Depositverwaltung"));
    QVERIFY(!checkIn->isEnabled());
    QVERIFY(!newBooking->isEnabled());
    QVERIFY(!deposits->isEnabled());
    // "Kautionsverwaltung" and "Sammelabrechnung" have nothing to run.
    QVERIFY(!w->Action(QStringLiteral("Action2"))->isEnabled());
    // What the installers fill is emptied too.
    QVERIFY(!w->Action(QStringLiteral("Anreden"))->isEnabled());
    QVERIFY(!w->Action(QStringLiteral("acDBOptimizer"))->isEnabled());

    int opened = 0;
    // Also checks that the entry receives the main window, which a form needs as its parent.
    FrontdeskEntry::ShowCheckIn = [&](QWidget *mainForm) {
        QCOMPARE(mainForm, w.get());
        ++opened;
    };
    // Assigning a function tells nobody, so the update has to be asked for.
    w->MainActionListUpdate();
    QVERIFY(checkIn->isEnabled());
    // Each action depends on its own entry: filling one must not enable its neighbour.
    QVERIFY(!newBooking->isEnabled());
    checkIn->trigger();
    QCOMPARE(opened, 1);

    // Emptied again, the action is disabled at the next update and a shortcut does nothing.
    FrontdeskEntry::ShowCheckIn = {};
    w->MainActionListUpdate();
    QVERIFY(!checkIn->isEnabled());
    checkIn->trigger();
    QCOMPARE(opened, 1);
}

// A disabled action shows a pale picture, whatever the theme draws: the filled person of the
// guest list as much as the line drawings and the letter tiles.
void TestFrmMain::disabledPicturesArePale()
{
    // The darkest point of a picture laid on white, 0 black to 255 white.
    const auto darkest = [](const QPixmap &pixmap) {
        // With 8 bits per channel and colour not multiplied by alpha, the formula below can use
        // both as they are.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Starting from white, a fully transparent picture counts as 255. A normal icon without
        // any content thus fails the last comparison.
        int result = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Lays the point on white: opaque black gives 255 - 255 * 255 / 255 = 0, black at
                // alpha 128 gives 127, and a transparent point gives 255.
                result = qMin(result, 255 - qAlpha(p) * (255 - qGray(p)) / 255);
            }
        return result;
    };
    for (const char *name :
         {"Gaesteliste", "CheckInListe", "CheckOutListe", "Adressen", "Kautionsverwaltung"}) {
        const QString action = QString::fromLatin1(name);
        const QIcon icon = ActionPicture(ActionIconName(action), action, 24);
        const int normal = darkest(icon.pixmap(24, QIcon::Normal));
        const int disabled = darkest(icon.pixmap(24, QIcon::Disabled));
        // At 190, black may cover white with an alpha of 65 at most: 255 - 65 = 190 passes, while
        // 66 gives 189 and fails.
        QVERIFY2(disabled >= 190, qPrintable(QStringLiteral("%1: %2").arg(action).arg(disabled)));
        // Guards against a picture that is pale in both states, which would hide the difference
        // from the user.
        QVERIFY2(normal < disabled, name);
    }
}

void TestFrmMain::speedButtonFollowsItsAction()
{
    int opened = 0;
    // Answers like a cancelled dialog. It shares its counter with the check-in entry set below, so
    // a single number shows whether either was opened.
    FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode, int &, int &, TBuchung *) {
        ++opened;
        return false;
    };
    auto w = StartMain({QStringLiteral("EMPFANG")});
    // Positions 0 and 1 are "Buchungen" and "Check-In", in the order that speedbarPages() checks.
    QToolButton *buchungen = w->Speedbar()->Buttons(TFrmMain::SpeedPageFavoriten).at(0);
    QToolButton *checkIn = w->Speedbar()->Buttons(TFrmMain::SpeedPageFavoriten).at(1);
    QVERIFY(buchungen->isEnabled());
    buchungen->click();
    QCOMPARE(opened, 1);
    // The entry is filled now, so the denied right 304 alone keeps the button disabled.
    FrontdeskEntry::ShowCheckIn = [&](QWidget *) { ++opened; };
    w->MainActionListUpdate();
    QVERIFY(!checkIn->isEnabled()); // EMPFANG may not check in
    checkIn->click();
    QCOMPARE(opened, 1);
}

void TestFrmMain::unknownTagsEnterTheRightList()
{
    // Replaces the files from init(): the right 101 is known already, so it is the one that must
    // be neither announced nor renamed.
    WriteUserFiles(AppConfig->DirAppData(), {{kAdmin, QStringLiteral("Administrator"), {}}},
                   {QStringLiteral("101")});
    // Entered before the login asks for a user.
    QStringList rightsAtLogin;
    // Takes its copy at the first login. The first element is the text of right 303 and the
    // messages shown so far follow, which proves that both were there before the user was asked.
    m_dialogs->OnLogin = [&] {
        if (rightsAtLogin.isEmpty())
            rightsAtLogin << UserAdmin->Users.RightList.GetRightValue(QStringLiteral("303"))
                          << m_env->Msgs().Texts();
    };
    auto w = StartMain({kAdmin});
    m_dialogs->OnLogin = nullptr;
    QCOMPARE(rightsAtLogin.value(0), QStringLiteral("Neue Buchung"));
    QVERIFY(rightsAtLogin.contains(
        QStringLiteral("Es wurde der Menüpunkt \"Neue Buchung\" "
                       "hinzugefügt.Bitte überprüfen Sie die Benutzerrechte")));
    const TUserRights &rights = UserAdmin->Users.RightList;
    QCOMPARE(rights.GetRightValue(QStringLiteral("303")), QStringLiteral("Neue Buchung"));
    QCOMPARE(rights.GetRightValue(QStringLiteral("602")),
             QStringLiteral("Einstellungen & Vorgaben"));
    QCOMPARE(rights.GetRightValue(QString::number(RightRestore)), QStringLiteral("Restore"));
    QCOMPARE(rights.GetRightValue(QString::number(RightHotelSpiderConfig)),
             QStringLiteral("Hotel-Spider"));
    QCOMPARE(rights.GetRightValue(QStringLiteral("101")), QStringLiteral("Recht 101")); // kept
    // Tags without a right of their own: they must not enter the list, or they would turn up in
    // the user administration as something to allow or deny.
    for (int tag : {0, 910, 911, 912, 920, 990, 999})
        QVERIFY2(!rights.GetRight(QString::number(tag)), qPrintable(QString::number(tag)));
    // The tag shared by two actions enters once, with the first one's caption.
    QCOMPARE(rights.GetRightValue(QStringLiteral("246")), QStringLiteral("Verpflegungsliste"));

    const QStringList texts = m_env->Msgs().Texts();
    QVERIFY(texts.contains(QStringLiteral("Es wurde der Menüpunkt \"Neue Buchung\" "
                                          "hinzugefügt.Bitte überprüfen Sie die Benutzerrechte")));
    QVERIFY(!texts.contains(QStringLiteral("Es wurde der Menüpunkt \"Adressen\" hinzugefügt.Bitte "
                                           "überprüfen Sie die Benutzerrechte")));
    QCOMPARE(texts.count(QStringLiteral("Es wurde der Menüpunkt \"Verpflegungsliste\" "
                                        "hinzugefügt.Bitte überprüfen Sie die Benutzerrechte")),
             1);
    // All messages come as plain information with an OK button, since there is nothing to decide.
    QCOMPARE(m_env->Msgs().Requests().first().DlgType, mtInformation);
    QCOMPARE(m_env->Msgs().Requests().first().Buttons, int(mbOK));

    // Sorted and stored: "1000"-like ordering of the texts, and the files hold the new rights.
    for (int i = 1; i < rights.Count(); ++i)
        QVERIFY(rights.At(i - 1)->ID < rights.At(i)->ID);
    // Reads the files through a second object, so the count shows what was stored and not what the
    // window holds in memory.
    TUserVerw stored(AppConfig->DirAppData());
    QVERIFY(stored.LoadUsers());
    QCOMPARE(stored.Users.RightList.Count(), rights.Count());

    // A further update adds nothing and says nothing.
    const qsizetype shown = texts.size();
    // By now every tag is in the list, so a message here would mean that the rights are entered
    // again on each update.
    w->MainActionListUpdate();
    QCOMPARE(m_env->Msgs().Texts().size(), shown);
    // A right entered now stays allowed for every user until it is switched off.
    QVERIFY(UserAdmin->Users.GetUser(kAdmin)->HasRight(RightRestore));
}

void TestFrmMain::rightMessagesDoNotNest()
{
    auto presenter = std::make_shared<TNestingPresenter>();
    // Plays the part of a timer that updates the actions while a message is open. If that update
    // began to announce the remaining rights itself, Present() would be entered a second time.
    presenter->During = [] {
        if (FrmMain)
            FrmMain->MainActionListUpdate();
    };
    // The environment's presenter is kept and put back right after the start, so that it records
    // the messages again.
    const auto previous = SetMsgPresenter(presenter);
    auto w = StartMain({kAdmin});
    SetMsgPresenter(previous);
    // A set, because two actions may share one tag and still make one right and one message. Tags
    // that need no right are left out.
    QSet<int> newTags;
    for (const TMainActionDef &def : MainActionDefs())
        if (!IsRightFreeTag(def.Tag))
            newTags.insert(def.Tag);
    QCOMPARE(presenter->Shown, newTags.size()); // one message per new right, one after another
    QCOMPARE(presenter->MaxDepth, 1);
}

// Another login of the same folder adds a user while the start tells about its new menu items:
// the rights for them are stored, and so is that user.
void TestFrmMain::newMenuRightsKeepAnotherLoginsUsers()
{
    auto presenter = std::make_shared<TNestingPresenter>();
    // During runs for every message, so the flag limits the other login to the first one, while
    // more rights are still to be announced.
    bool added = false;
    presenter->During = [&] {
        if (added)
            return;
        added = true;
        // A second object on the same folder loads, adds and saves while the window still holds a
        // list without CARL. Writing that list back as it is would lose him.
        TUserVerw other(AppConfig->DirAppData());
        QVERIFY(other.LoadUsers());
        auto carl = std::make_unique<TUser>();
        carl->UserID = QStringLiteral("CARL");
        other.Users.AddUser(std::move(carl));
        QVERIFY(other.SaveUsers());
    };
    const auto previous = SetMsgPresenter(presenter);
    auto w = StartMain({kAdmin});
    SetMsgPresenter(previous);
    QVERIFY(added);
    // Read anew from the files: both sides must have survived there, CARL from the other login and
    // right 303 from this one.
    TUserVerw stored(AppConfig->DirAppData());
    QVERIFY(stored.LoadUsers());
    QVERIFY(stored.Users.UserExists(QStringLiteral("CARL")));
    QCOMPARE(stored.Users.RightList.GetRightValue(QStringLiteral("303")),
             QStringLiteral("Neue Buchung"));
    // Taking in the other login's list must not lose the user who is logged in here.
    QVERIFY(UserAdmin->CurrentUser);
    QCOMPARE(UserAdmin->CurrentUser->UserID, kAdmin);
}

void TestFrmMain::loadsTheUsersCashDesk()
{
    QString asked;
    MasterdataEntry::LoadUserKasse = [&](const QString &userID) { asked = userID; };
    auto w = StartMain({QStringLiteral("EMPFANG")});
    // The entry gets the user's ID and not the name, which differs in its letters: "EMPFANG"
    // against "Empfang".
    QCOMPARE(asked, QStringLiteral("EMPFANG"));
}

void TestFrmMain::cancelledLoginClosesTheWindow()
{
    // The empty answer plays a cancelled login. It still counts as a login call, so StartMain()
    // returns as usual.
    auto w = StartMain({QString()});
    // The window closes by way of the event loop, possibly after StartMain() has returned, hence
    // the polling.
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(!UserAdmin->CurrentUser);
    QVERIFY(!w->SysTimer().isActive());
}

void TestFrmMain::unreadableUserFilesCloseTheWindow()
{
    // With one of the user files gone, loading the users fails as a whole.
    QVERIFY(QFile::remove(AppConfig->DirAppData() + QStringLiteral("uri.usv")));
    // StartMain() would wait here for a login that must not come.
    TFrmMain w;
    w.StartWaitMs = 0;
    w.show();
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(m_dialogs->LoginCalls, 0);
    QVERIFY(m_env->Msgs().Texts().contains(
        QStringLiteral("Fehler beim Lesen der Benutzerinformationen.")));
}

void TestFrmMain::userChangeRefusedWhileChildStaysOpen()
{
    // The second answer is there so that a change let through by mistake shows as EMPFANG being
    // logged in.
    auto w = StartMain({kAdmin, QStringLiteral("EMPFANG")});
    auto *form = new TStubbornForm;
    // The sub window takes the form over; it is destroyed with the main window and not by the
    // test.
    w->MdiArea()->addSubWindow(form)->show();
    w->Action(QStringLiteral("Benutzerwechsel"))->trigger();
    QTRY_VERIFY(m_env->Msgs().Texts().contains(
        QStringLiteral("Bitte schließen Sie zuerst alle Fenster !")));
    QCOMPARE(m_env->Msgs().Requests().last().DlgType, mtInformation);
    QCOMPARE(m_dialogs->LoginCalls, 1);
    QCOMPARE(UserAdmin->CurrentUser->UserID, kAdmin);

    // Minimised is still open.
    form->parentWidget()->showMinimized();
    // Emptied so that the count of 1 below stands for the second attempt alone.
    m_env->Msgs().Clear();
    w->Action(QStringLiteral("Benutzerwechsel"))->trigger();
    QTRY_COMPARE(
        m_env->Msgs().Texts().count(QStringLiteral("Bitte schließen Sie zuerst alle Fenster !")),
        1);
    QCOMPARE(UserAdmin->CurrentUser->UserID, kAdmin);
}

void TestFrmMain::userChangeClosesChildrenAndLogsInAnew()
{
    auto w = StartMain({kAdmin, QStringLiteral("EMPFANG")});
    for (int i = 0; i < 2; ++i) {
        auto *form = new TStubbornForm;
        form->refuseClose = false;
        QMdiSubWindow *child = w->MdiArea()->addSubWindow(form);
        // Without this attribute a closed sub window is only hidden and stays in the area's list.
        // With it the children are really gone before the next login.
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->show();
    }
    w->Action(QStringLiteral("Benutzerwechsel"))->trigger();
    // The count includes the login of the start, so 2 means exactly one further login.
    QTRY_COMPARE(m_dialogs->LoginCalls, 2);
    QCOMPARE(UserAdmin->CurrentUser->UserID, QStringLiteral("EMPFANG"));
    QTRY_COMPARE(w->StatusPanel(5)->text(), QStringLiteral("Empfang"));
    QVERIFY(!m_env->Msgs().Texts().contains(
        QStringLiteral("Bitte schließen Sie zuerst alle Fenster !")));
}

void TestFrmMain::newBookingLeavesTheBroadcastToTheSave_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("saved") << true;
    QTest::newRow("cancelled") << false;
}

// The booking's save announces it after its commit; the action adds no second message.
void TestFrmMain::newBookingLeavesTheBroadcastToTheSave()
{
    QFETCH(bool, ok);
    bool asked = false;
    // Accepts only the call for a new booking: number 0, reservation -1 and no booking object.
    FrontdeskEntry::ExecBuchungDlg
        = [&](QWidget *, TBuchMode mode, int &nr, int &res, TBuchung *b) {
              asked = mode == bmNew && nr == 0 && res == -1 && !b;
              // Hands back a number as a saved booking would, so that a broadcast by the action
              // would have something to carry.
              if (ok)
                  nr = 42;
              return ok;
          };
    auto w = StartMain({kAdmin});
    // Has to exist before the action runs, since it records only what is sent during its life.
    TRefreshReceiver receiver;
    w->Action(QStringLiteral("BuchungNeu"))->trigger();
    // Broadcasts travel as posted events. Without this, the list would be empty for the wrong
    // reason and the test would prove nothing.
    QCoreApplication::processEvents();
    QVERIFY(asked);
    // The extra parentheses keep the comma inside the type from splitting the macro's arguments.
    QCOMPARE(receiver.Received, (QList<QPair<int, qintptr>> {}));
}

void TestFrmMain::invoiceActionsAlwaysBroadcast_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("chosen"); // what the booking choice answers
    QTest::addColumn<QList<int>>("invoiced");
    QTest::addColumn<int>("broadcast");
    QTest::newRow("invoice for a booking") << "RechnungNeu" << 17 << QList<int> {17} << 17;
    // -1 from the choice means that none was made: no invoice opens, yet the broadcast goes out
    // and carries that -1.
    QTest::newRow("choice cancelled") << "RechnungNeu" << -1 << QList<int> {} << -1;
    // A walk-in invoice belongs to no booking and uses the number 0 for both the invoice and the
    // broadcast.
    QTest::newRow("walk-in") << "PassantenrechnungNeu" << 0 << QList<int> {0} << 0;
}

void TestFrmMain::invoiceActionsAlwaysBroadcast()
{
    QFETCH(QString, action);
    QFETCH(int, chosen);
    QFETCH(QList<int>, invoiced);
    QFETCH(int, broadcast);
    QList<int> opened;
    FrontdeskEntry::ExecSelectBuch = [&](QWidget *, const TDateTime &datum) {
        // Any date other than today yields -99, which none of the rows expects, so a wrong date
        // shows up as a wrong number.
        return datum == TDateTime::Today() ? chosen : -99;
    };
    BillingEntry::ExecRechKonten = [&](QWidget *, int nr, bool anzahlung) {
        // A call for a down payment is left out of the list, so opening the wrong kind of invoice
        // fails the comparison.
        if (!anzahlung)
            opened.append(nr);
    };
    auto w = StartMain({kAdmin});
    TRefreshReceiver receiver;
    w->Action(action)->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(opened, invoiced);
    // The whole list is compared: one message, no more, with the booking number as its value.
    QCOMPARE(receiver.Received, (QList<QPair<int, qintptr>> {{WM_RECHNUNG_CHANGED, broadcast}}));
}

void TestFrmMain::servicePostingForUnloadableBooking()
{
    FrontdeskEntry::ExecFindGastBuch
        = [](QWidget *, int &buch, int &res, int &knd, TSearchMode mode, bool useResult,
             bool autoClose, TDateTime &, int &, int &) {
              // The search has to be for a guest, with the result used and without closing by
              // itself. Any other call finds nothing, and the message expected below would then
              // not appear.
              if (mode != stModeGast || !useResult || autoClose)
                  return false;
              buch = 7;
              res = 3;
              knd = 5;
              return true;
          };
    // An empty pointer stands for a booking that could not be loaded, although the search has just
    // found its number 7.
    BillingEntry::LoadBuchung = [](int) { return std::shared_ptr<TBuchung>(); };
    int posted = 0;
    // Would report success if it were called. The action must stop before it, as there is no
    // booking to pass by reference.
    BillingEntry::ExecLeistKonten = [&](QWidget *, TBuchung &, int, int, bool, bool, TReserv *) {
        ++posted;
        return true;
    };
    auto w = StartMain({kAdmin});
    TRefreshReceiver receiver;
    w->Action(QStringLiteral("LeistungErfassen"))->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(m_env->Msgs().Texts().last(), QStringLiteral("Buchung konnte nicht geladen werden."));
    QCOMPARE(m_env->Msgs().Requests().last().DlgType, mtError);
    QCOMPARE(m_env->Msgs().Requests().last().Buttons, int(mbCancel));
    QCOMPARE(posted, 0);
    // Nothing was posted, so nothing may be announced to the other windows either.
    QVERIFY(receiver.Received.isEmpty());
}

void TestFrmMain::depositMessageOpensDepositsWhenAllowed_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("opened");
    QTest::newRow("allowed") << kAdmin << 1;
    QTest::newRow("right 311 off") << "KASSE" << 0;
}

void TestFrmMain::depositMessageOpensDepositsWhenAllowed()
{
    QFETCH(QString, user);
    QFETCH(int, opened);
    // Replaces the files from init() with a user whose list denies right 311. This has to come
    // before the login reads them.
    WriteUserFiles(
        AppConfig->DirAppData(),
        {{kAdmin, QStringLiteral("Administrator"), {}},
         {QStringLiteral("KASSE"), QStringLiteral("Kasse"), {{QStringLiteral("311"), false}}}});
    int shown = 0;
    // The message must open the deposits as a child window, so this function counts and the modal
    // one does not.
    FrontdeskEntry::TfrmDeposit.Child = [&](QWidget *) { ++shown; };
    FrontdeskEntry::TfrmDeposit.Modal = [](QWidget *) { return 0; }; // marks the entry filled
    auto w = StartMain({user});
    // Posted as a broadcast would be, and deleted by Qt after delivery. It bypasses the action, so
    // the window has to check the right itself.
    QCoreApplication::postEvent(w.get(), new TRefreshEvent(WM_SHOW_DEPOSITS, 0, 0));
    QCoreApplication::processEvents();
    QCOMPARE(shown, opened);
}

void TestFrmMain::interfacesStartAfterLogin()
{
    int onvaraTransfers = 0;
    int uploads = 0;
    QList<int> threadRuns;
    // The loaders write through AppConfig into settings that must exist by the time they are
    // called. The end of the test shows that they go away with the window.
    InterfacesEntry::LoadOnvaraConfig = [] {
        AppConfig->Onvara->Active = true;
        AppConfig->Onvara->Interval = 2;
    };
    InterfacesEntry::OnvaraTransfer = [&](QObject *sender) {
        QVERIFY(sender == FrmMain);
        ++onvaraTransfers;
    };
    InterfacesEntry::LoadHotelPartnerConfig = [] {
        AppConfig->HotelPartner->Active = true;
        AppConfig->HotelPartner->Interval = 15;
    };
    // Counted to show that the start only sets this interface's timer: with 15 minutes to go, no
    // upload may happen during the test.
    InterfacesEntry::HotelPartnerFTPUpload = [&] { ++uploads; };
    InterfacesEntry::LoadHotelSpiderConfig = [] {
        AppConfig->HotelSpider->Active = true;
        AppConfig->HotelSpider->Interval = 5;
        AppConfig->HotelSpider->Version = 3;
    };
    bool switchOnAtTransfer = false;
    InterfacesEntry::CreateHSTransferThread = [&](QObject *, int msg, int version) -> QThread * {
        // Packs both arguments into one number: message -1 and version 3 give -1 * 100 + 3 = -97.
        threadRuns.append(msg * 100 + version);
        // The bookings the transfer saves already follow the settings just loaded.
        switchOnAtTransfer = ChannelManagerSwitchOn();
        // Null means that there is no thread to start, so the start has to go on without one.
        return nullptr;
    };
    auto w = StartMain({kAdmin, kAdmin});
    QVERIFY(switchOnAtTransfer);
    QCOMPARE(onvaraTransfers, 1);
    QCOMPARE(uploads, 0);
    QCOMPARE(threadRuns, QList<int> {-97}); // message -1, version 3
    QVERIFY(w->OVTransferTimer().isActive());
    // Intervals are set in minutes and timers run in milliseconds: 2 * 60000 is 120,000.
    QCOMPARE(w->OVTransferTimer().interval(), 2 * 60000);
    QVERIFY(w->HPTransferTimer().isActive());
    QCOMPARE(w->HPTransferTimer().interval(), 15 * 60000);
    QVERIFY(w->HSTransferTimer().isActive());
    QCOMPARE(w->HSTransferTimer().interval(), 5 * 60000);
    // The channel manager is on, its first outcome still to come.
    w->UpdateStatusLine(false);
    QCOMPARE(w->StatusPanel(1)->text(), QStringLiteral("unknown"));
    // Each outcome is shown whole, whatever was shown before.
    for (const THSTransStatus status : {tsSuccess, tsUnknown, tsWarning}) {
        // The texts differ in length, so a maximum width kept from a shorter one would cut off the
        // next. The field is set directly and the refresh has to work out the width again.
        w->HotelSpiderStatus = status;
        w->UpdateStatusLine(false);
        QLabel *panel = w->StatusPanel(1);
        QVERIFY2(panel->maximumWidth() >= panel->fontMetrics().horizontalAdvance(panel->text()),
                 qPrintable(panel->text()));
    }

    // A change of user runs the interfaces' start again.
    w->Action(QStringLiteral("Benutzerwechsel"))->trigger();
    QTRY_COMPARE(m_dialogs->LoginCalls, 2);
    // One more than before the change of user: both transfers ran at once for the new login, while
    // the upload still waits for its timer.
    QCOMPARE(onvaraTransfers, 2);
    QCOMPARE(threadRuns.size(), 2);
    QCOMPARE(uploads, 0);
    // Destroys the window while the test still runs, so that the checks below can see the settings
    // gone and the switch off without them.
    w.reset();
    QVERIFY(!AppConfig->Onvara);
    QVERIFY(!ChannelManagerSwitchOn()); // no settings: off
}

void TestFrmMain::inactiveOrZeroIntervalInterfacesDoNotRun()
{
    int transfers = 0;
    InterfacesEntry::LoadOnvaraConfig = [] {
        AppConfig->Onvara->Active = true;
        // Active but without an interval: the first transfer still runs, and only the repetition
        // falls away.
        AppConfig->Onvara->Interval = 0;
    };
    InterfacesEntry::OnvaraTransfer = [&](QObject *) { ++transfers; };
    InterfacesEntry::LoadHotelSpiderConfig = [] { AppConfig->HotelSpider->Active = false; };
    InterfacesEntry::CreateHSTransferThread = [&](QObject *, int, int) -> QThread * {
        // Shares the counter with the web portal, so the total of 1 also proves that no thread was
        // asked for while this interface is off.
        ++transfers;
        return nullptr;
    };
    auto w = StartMain({kAdmin});
    QVERIFY(!w->OVTransferTimer().isActive()); // a timer of interval 0 never fires
    QVERIFY(!w->HSTransferTimer().isActive());
    QVERIFY(!w->HPTransferTimer().isActive());
    QCOMPARE(transfers, 1); // the web portal's first transfer, still run at once
}

void TestFrmMain::transferThreadOfAKindRunsOnce()
{
    TFrmMain w;
    // A QPointer turns null when its object is deleted. That is how this test sees what the window
    // does with threads it was given.
    QPointer<TTransferStub> first = new TTransferStub(false);
    QVERIFY(w.StartTransferThread(first));
    QPointer<TTransferStub> second = new TTransferStub(false);
    // The window takes over the thread whether it starts it or not, so a caller must not touch it
    // after a refusal.
    QVERIFY(!w.StartTransferThread(second));
    QVERIFY(!second); // refused and deleted
    QPointer<TOtherTransferStub> other = new TOtherTransferStub;
    // The rule is one thread for each kind, not one in all: another class may run beside the
    // first.
    QVERIFY(w.StartTransferThread(other));
    QCOMPARE(w.ThreadList.size(), 2);

    // Ends the loop as a finished transfer would. Once the window has dropped the thread, the next
    // one of this kind is accepted.
    first->release = true;
    QTRY_VERIFY(!first); // deleted once it has finished
    QCOMPARE(w.ThreadList.size(), 1);
    QPointer<TTransferStub> third = new TTransferStub(false);
    QVERIFY(w.StartTransferThread(third));
    w.close(); // asks the rest to stop and waits for them
    // Checked without running the event loop first: close() itself must have waited for both
    // threads and deleted them.
    QVERIFY(!third);
    QVERIFY(!other);
    QVERIFY(w.ThreadList.isEmpty());
}

void TestFrmMain::closingWaitsForThreadsWithinBound()
{
    auto w = std::make_unique<TFrmMain>();
    // Bounds the wait for threads at closing. It is short here because the thread below ignores
    // the request to stop and would otherwise use up the full time.
    w->ThreadWaitMs = 200;
    auto *hanging = new TTransferStub(true);
    QVERIFY(w->StartTransferThread(hanging));
    QElapsedTimer clock;
    clock.start();
    w->close();
    // The lower limit shows that the window really waited, the upper one that it gave up. Between
    // 200 and 5000 ms there is ample room for a slow machine.
    QVERIFY(clock.elapsed() >= 200);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(hanging->isRunning()); // left behind, not destroyed under its feet
    // The window goes while the thread is still running. Destroying a running QThread would abort
    // the program, so the window has to leave it alone.
    w.reset();
    // The thread now belongs to the test: it is let go, waited for and only then deleted.
    hanging->release = true;
    QVERIFY(hanging->wait(5000));
    delete hanging;
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
