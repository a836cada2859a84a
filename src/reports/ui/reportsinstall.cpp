#include "reportsinstall.h"

#include "reportsentries.h"

#include <QString>

void InstallReportsEntries()
{
    ReportsEntry::ReportEngineVersion = [] { return QStringLiteral("1.0"); };
}

void ResetReportsEntries()
{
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
