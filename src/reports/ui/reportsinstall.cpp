/*
 * Connects the report dialogs to the entry points through which the main window opens them.
 * InstallReportsEntries() assigns functions to the Exec entries and form factories to the window
 * entries, and ResetReportsEntries() empties the same set again. The entries are shared inline
 * variables, so a change here is seen by every user of them. The assignments do not depend on each
 * other, so their order is free.
 */
#include "reportsinstall.h"

#include "reports/ui/dlgcheckinoutliste.h"
#include "reports/ui/dlgexportkunden.h"
#include "reports/ui/dlggaesteliste.h"
#include "reports/ui/dlgkassenberichte.h"
#include "reports/ui/dlgoffleistliste.h"
#include "reports/ui/dlgreinigungslisten.h"
#include "reports/ui/dlgstatbettensteuer.h"
#include "reports/ui/dlgstatmonat.h"
#include "reports/ui/dlgstatumsatz.h"
#include "reports/ui/dlgsteuerverteilung.h"
#include "reports/ui/dlgwexa.h"
#include "reports/ui/dlgzahlungsliste.h"
#include "reports/ui/dlgzimmertagslisten.h"
#include "reports/ui/listestamm.h"
#include "reports/ui/resbuchform.h"
#include "reportsentries.h"

#include <QString>

// An entry assigned here needs its counterpart in ResetReportsEntries(), or it stays filled after
// a reset. Calling this again simply assigns the entries anew.
void InstallReportsEntries()
{
    ReportsEntry::ReportEngineVersion = [] { return QStringLiteral("1.0"); };
    // The entry and the dialog class share a name. The qualified name is the variable and the
    // plain one the class, so a using directive for ReportsEntry would make the plain names
    // ambiguous.
    ReportsEntry::TListeKunden = FormEntryOf<TListeKunden>();
    ReportsEntry::TListeLeistungen = FormEntryOf<TListeLeistungen>();
    ReportsEntry::TListeLeistungskategorien = FormEntryOf<TListeLeistungskategorien>();
    ReportsEntry::TListeObjekte = FormEntryOf<TListeObjekte>();
    ReportsEntry::TListeObjektKategorien = FormEntryOf<TListeObjektKategorien>();
    ReportsEntry::TResBuch = FormEntryOf<TResBuch>();
    // Here the plain name is the free function declared in the dialog's header. Its parameters
    // must fit the signature of the entry, or the assignment does not compile.
    ReportsEntry::ExecCheckInOutListe = &ExecCheckInOutListe;
    ReportsEntry::ExecBelegungsListe = &ExecBelegungsListe;
    ReportsEntry::ExecGaesteListe = &ExecGaesteListe;
    ReportsEntry::ExecReinigungsListe = &ExecReinigungsListe;
    ReportsEntry::TDlgHausdamenListe = FormEntryOf<TDlgHausdamenListe>();
    ReportsEntry::TDlgKassenberichte = FormEntryOf<TDlgKassenberichte>();
    ReportsEntry::ExecWEXAReinigung = &ExecWEXAReinigung;
    ReportsEntry::TdlgExportKunden = FormEntryOf<TdlgExportKunden>();
    ReportsEntry::ExecOffLeistListe = &ExecOffLeistListe;
    // Takes the date range, number range and options besides the owner; the dialog treats all
    // zeros as no presets.
    ReportsEntry::ExecSteuerverteilungsListe = &ExecSteuerverteilungsListe;
    ReportsEntry::ExecZahlungsListe = &ExecZahlungsListe;
    ReportsEntry::ExecWEXAFruehstueck = &ExecWEXAFruehstueck;
    // The board list preview can be reached in two ways: by this function, which shows it modally
    // itself, and by the form entry of the same dialog below.
    ReportsEntry::ExecListeVerpflegungsvorschau = &ExecListeVerpflegungsvorschau;
    ReportsEntry::TDlgListeVerpflegung = FormEntryOf<TDlgListeVerpflegung>();
    ReportsEntry::TDlgListeVerpflegungsvorschau = FormEntryOf<TDlgListeVerpflegungsvorschau>();
    ReportsEntry::ExecAuslastung = &ExecAuslastung;
    ReportsEntry::ExecKategoriespiegel = &ExecKategoriespiegel;
    ReportsEntry::ExecBeherbergungsListe = &ExecBeherbergungsListe;
    ReportsEntry::TDlgGaesteUebersicht = FormEntryOf<TDlgGaesteUebersicht>();
    ReportsEntry::ExecTagesAuswertung = &ExecTagesAuswertung;
    ReportsEntry::TDlgListeBettenSteuer = FormEntryOf<TDlgListeBettenSteuer>();
    ReportsEntry::TDlgListeUmsatzGebucht = FormEntryOf<TDlgListeUmsatzGebucht>();
    ReportsEntry::TDlgListeUmsatzFakturiert = FormEntryOf<TDlgListeUmsatzFakturiert>();
    ReportsEntry::TDlgListeLeistungGebucht = FormEntryOf<TDlgListeLeistungGebucht>();
    ReportsEntry::TDlgListeLogisGebucht = FormEntryOf<TDlgListeLogisGebucht>();
    ReportsEntry::TDlgListeMasterGebucht = FormEntryOf<TDlgListeMasterGebucht>();
}

// Covers every entry that InstallReportsEntries() fills. Callers must test an entry before using
// it, since calling an empty std::function throws std::bad_function_call.
void ResetReportsEntries()
{
    // Assigning {} leaves the std::function empty, so it tests as false.
    ReportsEntry::ReportEngineVersion = {};
    ReportsEntry::ExecReinigungsListe = {};
    ReportsEntry::ExecListeVerpflegungsvorschau = {};
    ReportsEntry::ExecKategoriespiegel = {};
    ReportsEntry::ExecAuslastung = {};
    ReportsEntry::ExecBeherbergungsListe = {};
    ReportsEntry::ExecGaesteListe = {};
    ReportsEntry::ExecBelegungsListe = {};
    ReportsEntry::ExecOffLeistListe = {};
    ReportsEntry::ExecZahlungsListe = {};
    ReportsEntry::ExecWEXAReinigung = {};
    ReportsEntry::ExecWEXAFruehstueck = {};
    ReportsEntry::ExecCheckInOutListe = {};
    ReportsEntry::ExecTagesAuswertung = {};
    ReportsEntry::ExecSteuerverteilungsListe = {};
    // The window entries are TFormEntry objects, not plain functions, and are emptied through
    // Clear().
    ReportsEntry::TDlgHausdamenListe.Clear();
    ReportsEntry::TDlgKassenberichte.Clear();
    ReportsEntry::TListeKunden.Clear();
    ReportsEntry::TListeLeistungen.Clear();
    ReportsEntry::TListeLeistungskategorien.Clear();
    ReportsEntry::TListeObjekte.Clear();
    ReportsEntry::TListeObjektKategorien.Clear();
    ReportsEntry::TDlgGaesteUebersicht.Clear();
    ReportsEntry::TDlgListeUmsatzGebucht.Clear();
    ReportsEntry::TDlgListeUmsatzFakturiert.Clear();
    ReportsEntry::TDlgListeLeistungGebucht.Clear();
    ReportsEntry::TDlgListeLogisGebucht.Clear();
    ReportsEntry::TDlgListeMasterGebucht.Clear();
    ReportsEntry::TDlgListeVerpflegung.Clear();
    ReportsEntry::TDlgListeVerpflegungsvorschau.Clear();
    ReportsEntry::TDlgListeBettenSteuer.Clear();
    ReportsEntry::TdlgExportKunden.Clear();
    ReportsEntry::TResBuch.Clear();
}
