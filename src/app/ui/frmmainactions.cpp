// The handlers of the main window's actions and what each needs before it can run.

#include "frmmain.h"

#include "app/ui/startdialog.h"
#include "billing/ui/billingentries.h"
#include "booking/buchungspeicher.h"
#include "db/tables/VERSION.h"
#include "foundation/db/dm.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/db/maintenanceentries.h"
#include "foundation/ui/lookups/dlgmandant.h"
#include "foundation/ui/money/dlgqscurrency.h"
#include "foundation/ui/money/dlgqsmwst.h"
#include "foundation/users/useradmin.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "interfaces/ui/interfacesentries.h"
#include "masterdata/ui/masterdataentries.h"
#include "reports/ui/reportsentries.h"
#include "roomplan/ui/roomplanentries.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QUrl>

namespace {

// Whether an entry point is filled, asked anew each time, so that an entry filled later counts.
template<class F> std::function<bool()> Filled(const F &entry)
{
    // The capture is a reference to the entry object itself, which is what lets a later filling
    // show. The argument must therefore live as long as the binding does: a temporary passed here
    // would leave the returned condition reading a dead object.
    return [&entry] { return bool(entry); };
}

// The counterpart of Filled for window entries, which answer through Filled() instead of a
// conversion to bool. The same lifetime rule holds, as the entry is captured by reference.
std::function<bool()> FormFilled(const TFormEntry &entry)
{
    return [&entry] { return entry.Filled(); };
}

// Joins several conditions into one for handlers that call more than one entry point. They are
// asked in the order given, and the first false one ends the check; an empty list would yield
// true.
std::function<bool()> AllOf(std::initializer_list<std::function<bool()>> conditions)
{
    // The conditions are copied into a vector because the array behind an initializer_list ends
    // with the call, while the returned condition is asked much later. The copies still refer to
    // the original entries, so a late filling is noticed here too.
    return [list = std::vector<std::function<bool()>>(conditions)] {
        for (const auto &c : list)
            if (!c())
                return false;
        return true;
    };
}

// For handlers that depend on no entry point. It answers only the availability half of a binding
// and says nothing about the user's rights.
bool Always()
{
    return true;
}

// The pointer is tested first, so this may be asked before DM exists. It serves both as the
// condition of actions that call a database dialog directly and as the guard in front of queries
// in the handlers below.
bool HasDatabase()
{
    return DM && DM->Connected();
}

} // namespace

// Gives each action name a pair of functions: one that tells whether the action can run, and one
// that runs it. Nothing is opened or checked here; both are called later, so what they capture
// must outlive this method. The names are plain strings, and a misspelt one is not caught by the
// compiler.
void TFrmMain::BindActions()
{
    // Opening a window of another part in one of the three ways.
    const auto modal = [this](const char *name, const TFormEntry &form) {
        // form is itself a reference, so capturing it by reference binds to the entry passed in
        // and not to this helper's parameter. It stays valid after the helper has returned,
        // provided the entry itself lives on. The two helpers below rely on the same.
        Bind(name, FormFilled(form), [this, &form] { form.Modal(this); });
    };
    const auto child = [this](const char *name, const TFormEntry &form) {
        Bind(name, FormFilled(form), [this, &form] { form.Child(this); });
    };
    const auto modalChild = [this](const char *name, const TFormEntry &form) {
        Bind(name, FormFilled(form), [this, &form] { form.ModalChild(this); });
    };
    using OwnerEntry = std::function<void(QWidget *)>;
    // Pass only entries whose type is exactly OwnerEntry. A function of another type would be
    // converted into a temporary that ends with this call, while both captured references would go
    // on pointing to it. Entries that take more than the owner are bound with a lambda of their
    // own instead.
    const auto call = [this](const char *name, const OwnerEntry &entry) {
        Bind(name, Filled(entry), [this, &entry] { entry(this); });
    };

    // Datei
    Bind(
        "Benutzerwechsel", [] { return UserAdmin != nullptr; },
        [this] { BenutzerwechselExecute(); });
    modal("acDBOptimizer", MaintenanceEntry::TDlgDBOptimizer);
    call("acImportOutlook", InterfacesEntry::ExecOutlookImport);
    modal("acKndImport", InterfacesEntry::TDlgKndImport);
    modal("acExportKunden", ReportsEntry::TdlgExportKunden);
    call("acInterfaceLexwareSummiert", BillingEntry::ExecLexwareSummiert);
    call("acInterfaceLexwareKomplett", BillingEntry::ExecLexwareKomplett);
    call("acInterfaceDatevKomplett", BillingEntry::ExecDatevKomplett);
    call("acInterfaceGoDBExport", BillingEntry::ExecGoBDExport);
    call("acBackup", MasterdataEntry::RunBackupDialog);
    call("acRestore", MasterdataEntry::RunRestoreDialog);
    // Leaving goes through close(), so closeEvent runs and can refuse, just as when the window is
    // closed by its frame.
    Bind("acExit", Always, [this] { close(); });

    // Buchungen
    child("BelegungsPlan", RoomplanEntry::TfrmZimmerplan);
    child("Depositverwaltung", FrontdeskEntry::TfrmDeposit);
    child("Optionsueberwachung", FrontdeskEntry::TfrmOption);
    child("acResBuch", ReportsEntry::TResBuch);
    Bind("BuchungNeu", Filled(FrontdeskEntry::ExecBuchungDlg), [this] { BuchungNeuExecute(); });
    modal("acOnlineBuchungen", InterfacesEntry::TDlgHotelSpiderImport);
    child("acBuchungsAuskunft", RoomplanEntry::TDlgBuchungsAuskunft);
    child("acKategorieSpiegel", RoomplanEntry::TfrmKategorieSpiegel);
    call("CheckIn", FrontdeskEntry::ShowCheckIn);
    call("CheckOut", FrontdeskEntry::ShowCheckOut);
    // The handler calls these three entries one after the other, so the action is offered only
    // when all of them are filled. A further entry used in LeistungErfassenExecute has to be added
    // to this list as well.
    Bind("LeistungErfassen",
         AllOf({Filled(FrontdeskEntry::ExecFindGastBuch), Filled(BillingEntry::LoadBuchung),
                Filled(BillingEntry::ExecLeistKonten)}),
         [this] { LeistungErfassenExecute(); });
    Bind("RechnungNeu",
         AllOf({Filled(FrontdeskEntry::ExecSelectBuch), Filled(BillingEntry::ExecRechKonten)}),
         [this] { RechnungNeuExecute(); });
    // Needs only the accounts dialog, since its handler passes the fixed booking number 0 and
    // selects no booking.
    Bind("PassantenrechnungNeu", Filled(BillingEntry::ExecRechKonten),
         [this] { PassantenrechnungNeuExecute(); });
    child("RechUebersicht", BillingEntry::TdlgRechnungen);
    // "Kautionsverwaltung" and "Sammelabrechnung" have no handler and stay disabled.
    child("Kasse", BillingEntry::TfrmKasse);

    // Auswertungen
    Bind("Statistik", Always, [] {
        ShowMsgDlg(QStringLiteral("Statistik-Modul ist nicht installiert."), mtInformation, mbOK,
                   0);
    });
    modal("acHausdamenListe", ReportsEntry::TDlgHausdamenListe);
    call("Reinigungsliste", ReportsEntry::ExecReinigungsListe);
    call("acVerpflegungsliste", ReportsEntry::ExecListeVerpflegungsvorschau);
    call("acListeKatagoriespiegel", ReportsEntry::ExecKategoriespiegel);
    call("acAuslastungsstatistik", ReportsEntry::ExecAuslastung);
    call("Beherbergungsstat", ReportsEntry::ExecBeherbergungsListe);
    call("Gaesteliste", ReportsEntry::ExecGaesteListe);
    call("Belegungsliste", ReportsEntry::ExecBelegungsListe);
    // One entry serves both lists, with the flag true for check-in and false for check-out. The
    // day's evaluation below follows the same pattern, with true for the "Det" action.
    Bind("CheckInListe", Filled(ReportsEntry::ExecCheckInOutListe),
         [this] { ReportsEntry::ExecCheckInOutListe(this, true); });
    Bind("CheckOutListe", Filled(ReportsEntry::ExecCheckInOutListe),
         [this] { ReportsEntry::ExecCheckInOutListe(this, false); });
    Bind("Tagesauswertung", Filled(ReportsEntry::ExecTagesAuswertung),
         [this] { ReportsEntry::ExecTagesAuswertung(this, false); });
    Bind("TagesauswertungDet", Filled(ReportsEntry::ExecTagesAuswertung),
         [this] { ReportsEntry::ExecTagesAuswertung(this, true); });
    call("OffeneLeistungen", ReportsEntry::ExecOffLeistListe);
    Bind("Rechnungsliste", Filled(BillingEntry::ExecRechnungsListe), [this] {
        BillingEntry::ExecRechnungsListe(this, 0, 0, false, false, TDateTime(), TDateTime());
    });
    Bind("acSteuerverteilung", Filled(ReportsEntry::ExecSteuerverteilungsListe), [this] {
        ReportsEntry::ExecSteuerverteilungsListe(this, TDateTime(), TDateTime(), 0, 0, 0);
    });
    call("ZahlungsListe", ReportsEntry::ExecZahlungsListe);
    modal("acKassenberichte", ReportsEntry::TDlgKassenberichte);
    call("acAuswertungReinigung", ReportsEntry::ExecWEXAReinigung);
    call("acAuswertungFruehstueck", ReportsEntry::ExecWEXAFruehstueck);
    modal("acListeKunden", ReportsEntry::TListeKunden);
    modal("acLeistungsListe", ReportsEntry::TListeLeistungen);
    modal("acLeistungsKategorieListe", ReportsEntry::TListeLeistungskategorien);
    modal("acObjektListe", ReportsEntry::TListeObjekte);
    modal("acObjektKategorieListe", ReportsEntry::TListeObjektKategorien);
    modal("acGastvorschau", ReportsEntry::TDlgGaesteUebersicht);
    modal("acUmsatzGebucht", ReportsEntry::TDlgListeUmsatzGebucht);
    modal("acUmsatzFakturiert", ReportsEntry::TDlgListeUmsatzFakturiert);
    modal("acLeistungenUmsatzGebucht", ReportsEntry::TDlgListeLeistungGebucht);
    modal("acLogisUmsatzGebucht", ReportsEntry::TDlgListeLogisGebucht);
    modal("acMasterUmsatzGebucht", ReportsEntry::TDlgListeMasterGebucht);
    modal("acListeVerpflegung", ReportsEntry::TDlgListeVerpflegung);
    modal("acListeVerpflegungsVorschau", ReportsEntry::TDlgListeVerpflegungsvorschau);
    modal("acBettenSteuer", ReportsEntry::TDlgListeBettenSteuer);
    modal("acKurtaxe", MasterdataEntry::TDlgKurtaxe);

    // Stammdaten
    Bind("Adressen", Filled(FrontdeskEntry::ExecKundeDlg),
         [this] { FrontdeskEntry::ExecKundeDlg(this, kdStamm, 0, nullptr, QVariantMap()); });
    modalChild("Objekttypen", MasterdataEntry::TdlgObjektTyp);
    modalChild("Objekte", MasterdataEntry::TfrmObjekt);
    modalChild("Leisttypen", MasterdataEntry::TdlgLeistungsKat);
    modalChild("Leistungen", MasterdataEntry::TdlgLeistungen);
    modal("acAutoLeistungen", MasterdataEntry::TDlgAutoLeistungen);
    modalChild("Arrangements", MasterdataEntry::TdlgArrangement);
    modalChild("acRoomRates", MasterdataEntry::TDlgRoomRate);
    call("Preislisten", MasterdataEntry::ShowPreisliste);
    modalChild("Konditionen", MasterdataEntry::TfrmKondition);
    modal("acStSprachen", FrontdeskEntry::TDlgSprachen);
    modal("acStLaender", FrontdeskEntry::TDlgLaender);
    modal("acStBundesLaender", FrontdeskEntry::TDlgBundeslaender);
    modal("acStPostleitzahlen", FrontdeskEntry::TDlgPostleitzahlen);
    modalChild("Anreden", MasterdataEntry::TdlgAnreden);
    modalChild("Titel", MasterdataEntry::TdlgTitel);
    modalChild("Branchen", MasterdataEntry::TdlgBranchen);
    modalChild("Stellungen", MasterdataEntry::TdlgStellungen);
    modalChild("Kreditkarten", MasterdataEntry::TdlgKreditkarten);
    // The dialog is a function called directly and not an entry that could be unfilled, so the
    // open connection is the condition.
    Bind("Waehrungen", HasDatabase, [this] { ExecCurrencyDlg(this); });
    modal("acZahlungsarten", MasterdataEntry::TdlgZahlungsart);
    modal("Saisoneinstellungen", MasterdataEntry::TDlgSaisons);
    modal("Veranstaltungen", MasterdataEntry::TDlgVeranstaltungen);
    modal("Feiertage", MasterdataEntry::TDlgFeiertage);
    modal("acBuchungsHerkunft", MasterdataEntry::TdlgBuchungsHerkunft);
    modal("acBuchungsKategorie", MasterdataEntry::TdlgBuchungsKategorie);
    modal("acKundenHerkunft", MasterdataEntry::TdlgKundenHerkunft);
    modal("acKundenKategorie", MasterdataEntry::TdlgKundenKategorie);
    modal("KndEigtypen", MasterdataEntry::TDlgKundeneigenschaften);
    modal("ObjEigTypen", MasterdataEntry::TDlgObjekteigenschaften);
    modal("acNummernkreisFormate", BillingEntry::TDlgNumKreisFormat);
    modalChild("acRezeptionsKasse", MasterdataEntry::TdlgRezeptionskassen);
    modal("acStammdatenTest", ReportsEntry::TDlgListeLeistungGebucht);

    // Extras
    modal("acOutOfOrder", MasterdataEntry::TDlgOutOfOrder);
    // The only action opened through NewChild, hence written out here and not given a helper like
    // the other three ways.
    Bind("Waehrungsrechner", FormFilled(MasterdataEntry::TfrmQSCurrChanger),
         [this] { MasterdataEntry::TfrmQSCurrChanger.NewChild(this); });
    Bind("Nachrichtenmodul", Always, [] {});
    modal("acOnvara", InterfacesEntry::TDlgOnvaraConfig);
    modal("acHotelPartner", InterfacesEntry::TDlgHotelPartnerConfig);
    modal("acHotelSpider", InterfacesEntry::TDlgHotelSpiderConfig);

    // Suche
    const auto search = [this](const char *name, TSearchMode mode) {
        // mode is copied into the handler because it is a parameter of this helper and ends with
        // it; capturing it by reference would leave the handler reading a dead variable.
        Bind(name, Filled(FrontdeskEntry::ExecFindGastBuch), [this, mode] { SucheExecute(mode); });
    };
    search("acSucheGast", stModeGast);
    search("acSucheBelegung", stModeZimmer);
    search("acSucheReservierung", stModeReservierung);
    search("acSucheBuchung", stModeBuchung);

    // Optionen
    Bind("HotelDaten", HasDatabase, [this] { HotelDatenExecute(); });
    Bind("acVorgabe", Filled(MasterdataEntry::ExecVorgabe), [this] { VorgabeExecute(); });
    call("Rechnungsnummernkreise", BillingEntry::ExecNumKreise);
    modal("acMeldewesen", MasterdataEntry::TDlgMeldewesen);
    modal("BPlanConfig", RoomplanEntry::TDlgBPlanConfig);
    // The handler uses UserAdmin without testing it again and so depends on this condition. The
    // pointer is read at each question, not when the binding is made.
    Bind(
        "Benutzerverwaltung", [] { return UserAdmin != nullptr; },
        [] { UserAdmin->ShowUserVerwDlg(); });
    modalChild("TelAbrechnung", MasterdataEntry::TdlgTelConfig);
    modal("Kassen", MasterdataEntry::TDlgUserVorgabe);
    Bind("MwStVerwaltung", HasDatabase, [this] { ExecMwstDlg(this); });
    modalChild("Textbausteine", MasterdataEntry::TdlgTextbaustein);

    // Fenster
    Bind("WindowTile", Always, [this] { MdiArea()->tileSubWindows(); });
    Bind("WindowCascade", Always, [this] { MdiArea()->cascadeSubWindows(); });
    Bind("WindowArrange", Always, [this] { ArrangeIcons(); });

    // Hilfe
    Bind("HelpContents", Always, [this] { ShowHelpContents(); });
    call("acHandbuch", MaintenanceEntry::ShowHandbuch);
    call("acDesignerHandbuch", MaintenanceEntry::ShowDesignerHandbuch);
    call("acFernwartung", MaintenanceEntry::StartFernwartung);
    Bind("acUpdate", Filled(MaintenanceEntry::RunUpdateDialog),
         [this] { RunOutsideTool(MaintenanceEntry::RunUpdateDialog); });
    Bind("acDatorium", Filled(MaintenanceEntry::RunDatoriumDialog),
         [this] { RunOutsideTool(MaintenanceEntry::RunDatoriumDialog); });
    Bind("About", Always, [this] { AboutExecute(); });

    modal("acOnvaraBuchung", InterfacesEntry::TDlgOnvaraImport);
}

// Unlike the invoice handlers, this one sends no refresh message and reads nothing back from the
// two numbers after the dialog.
void TFrmMain::BuchungNeuExecute()
{
    int buchNr = 0;
    int resNr = -1;
    // The save of the booking announces it.
    FrontdeskEntry::ExecBuchungDlg(this, bmNew, buchNr, resNr, nullptr);
}

// Works in three steps: find the guest's booking, load it, then open its accounts. Each step needs
// the result of the one before, and both early returns leave without a refresh message.
void TFrmMain::LeistungErfassenExecute()
{
    int buchNr = -1;
    int resNr = -1;
    int kndNr = -1;
    int zimmerNr = 0;
    int gastNr = 0;
    TDateTime datum = TDateTime::Today();
    // A false result ends the action silently. Otherwise buchNr, resNr and kndNr carry the find on
    // to the next steps, while the day, room and guest numbers are not used further.
    if (!FrontdeskEntry::ExecFindGastBuch(this, buchNr, resNr, kndNr, stModeGast, true, false,
                                          datum, zimmerNr, gastNr))
        return;
    // The accounts dialog receives the booking by reference, so this shared pointer must stay in
    // scope until the dialog returns.
    const std::shared_ptr<TBuchung> buchung = BillingEntry::LoadBuchung(buchNr);
    // Two messages are possible. With buchNr 512 and a connection, the deletion is looked up and
    // named if it is found; with buchNr -1 the first test fails, no lookup takes place and the
    // general load error appears.
    if (!buchung) {
        // Deleted meanwhile at another workstation: said so, where the database can tell.
        if (buchNr > 0 && HasDatabase() && TBuchungSpeicher::Geloescht(buchNr))
            ShowMsgDlg(TBuchungSpeicher::GeloeschtText(
                           buchNr,
                           QStringLiteral("Auf sie können keine Leistungen mehr gebucht "
                                          "werden.")),
                       mtWarning, mbOK);
        else
            ShowMsgDlg(QStringLiteral("Buchung konnte nicht geladen werden."), mtError, mbCancel,
                       0);
        return;
    }
    // Without the result mode the dialog always reports success: the accounts may have changed.
    BillingEntry::ExecLeistKonten(this, *buchung, kndNr, resNr, false, true, nullptr);
    // Reached only after the accounts dialog has returned, so receivers that reload see what was
    // posted in it.
    GlobalRefresher->SendRefreshMsg(this, WM_LEISTUNG_POSTED, 0, buchNr);
}

void TFrmMain::RechnungNeuExecute()
{
    const int buchNr = FrontdeskEntry::ExecSelectBuch(this, TDateTime::Today());
    // Only -1 stands for no selection. A 0 would pass this test and open the accounts with the
    // same number that PassantenrechnungNeuExecute uses.
    if (buchNr != -1)
        BillingEntry::ExecRechKonten(this, buchNr, false);
    GlobalRefresher->SendRefreshMsg(this, WM_RECHNUNG_CHANGED, 0, buchNr);
}

void TFrmMain::PassantenrechnungNeuExecute()
{
    // The number 0 takes the place of a booking number, both for the dialog and in the message
    // that follows.
    BillingEntry::ExecRechKonten(this, 0, false);
    GlobalRefresher->SendRefreshMsg(this, WM_RECHNUNG_CHANGED, 0, 0);
}

// The mode arrives as a plain int and is turned back into TSearchMode for the call, so callers
// must pass one of its values. The first flag after it is false here but true in
// LeistungErfassenExecute, which goes on to use the find.
void TFrmMain::SucheExecute(int mode)
{
    int buchNr = -1;
    int resNr = -1;
    int kndNr = -1;
    int zimmerNr = 0;
    int gastNr = 0;
    TDateTime datum = TDateTime::Today();
    // The search window does its own work; what it hands back is of no use here.
    FrontdeskEntry::ExecFindGastBuch(this, buchNr, resNr, kndNr, TSearchMode(mode), false, false,
                                     datum, zimmerNr, gastNr);
}

void TFrmMain::HotelDatenExecute()
{
    // Caption and Abgaben menus are renewed only when the dialog reports success; on false both
    // stay as they are. VorgabeExecute does the same pair of steps, so a further display that
    // depends on these settings may belong in both.
    if (ExecMandantDlg(this)) {
        SetMainFormCaption();
        SetAbgabenMenus();
    }
}

void TFrmMain::VorgabeExecute()
{
    if (MasterdataEntry::ExecVorgabe(this)) {
        SetMainFormCaption();
        SetAbgabenMenus();
    }
}

QString TFrmMain::DBVersionText() const
{
    // Callers get an empty text, not an error, when there is no connection or the query fails.
    // This matters because the About action is offered even without a database.
    if (!HasDatabase())
        return QString();
    // Table and column names are put into the text with arg() because SQL placeholders can stand
    // for values only, not for identifiers. MAX without grouping returns one row even for an empty
    // table; its value is then NULL, which toString() turns into an empty text.
    QSqlQuery qryDBVersion(DM->cnMain());
    if (!qryDBVersion.exec(QStringLiteral("SELECT MAX(%1) AS DBVersion FROM %2 ")
                               .arg(tbl::VERSION::Version, tbl::VERSION::TABLE))
        || !qryDBVersion.next())
        return QString();
    return qryDBVersion.value(0).toString();
}

QString TFrmMain::ReportVersionText() const
{
    // The entry is tested before the call because it may be unfilled; an empty text then stands
    // for the version.
    return ReportsEntry::ReportEngineVersion ? ReportsEntry::ReportEngineVersion() : QString();
}

void TFrmMain::AboutExecute()
{
    ShowInfoDialog(this, DBVersionText(), ReportVersionText());
}

void TFrmMain::RunOutsideTool(
    const std::function<void(QWidget *, const QString &, const QString &)> &tool)
{
    // Both texts are fetched at the moment of the call, so they reflect the database as it is when
    // the tool starts. Either may be empty, and the tool has to accept that.
    tool(this, DBVersionText(), ReportVersionText());
}

void TFrmMain::ArrangeIcons()
{
    // The minimised child windows in a row along the bottom edge of the area.
    const QRect area = MdiArea()->viewport()->rect();
    // x is the left edge of the next window and y the lowest pixel line of the current row.
    // QRect::bottom() lies inside the area: at a height of 600 it is 599.
    int x = 0;
    int y = area.bottom();
    // Creation order keeps each window's place the same from one call to the next; the stacking
    // order would change with every activation.
    for (QMdiSubWindow *child : MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        if (!child->isMinimized() || child->isHidden())
            continue;
        const QSize size = child->size();
        // Starts a new row above when the window would pass the right edge. In an area 500 wide,
        // windows of 160 stand at 0, 160 and 320; the fourth would end at 640 and wraps to 0. The
        // test for x > 0 keeps a window wider than the area from leaving an empty row beneath it.
        // The step up uses this window's height, which fits as long as minimised windows are
        // equally high.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        // The + 1 makes up for y being the last line inside the row: with y 599 and a height of 30
        // the top is 570, and the window covers 570 to 599.
        child->move(x, y - size.height() + 1);
        x += size.width();
    }
}

QString TFrmMain::HelpFile()
{
    // Without a configuration there is no help folder; the empty result is what ShowHelpContents
    // tests for.
    if (!AppConfig)
        return QString();
    // No separator is added, so DirHelp() must end with one. completeBaseName() cuts only the last
    // suffix: "front.desk.exe" gives "front.desk.html", where baseName() would leave just "front".
    return AppConfig->DirHelp()
        + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
        + QStringLiteral(".html");
}

void TFrmMain::ShowHelpContents()
{
    const QString file = HelpFile();
    // A missing help file makes the action do nothing, without a message. fromLocalFile() is
    // needed because a plain path such as "C:/..." would be read as a URL with the scheme "c".
    if (!file.isEmpty() && QFileInfo::exists(file))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}
