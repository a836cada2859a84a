#pragma once

// What the main window calls of reports and lists. Each entry stays empty until the reports
// fill it at start-up (in InstallReportsEntries, reportsinstall.cpp); the main window offers
// what it opens only while the entry is filled. Every entry that shows a window receives the
// main window as its owner first.

#include "foundation/core/datetime.h"
#include "foundation/ui/forms/formentry.h"

#include <QString>

#include <functional>

class QWidget;

namespace ReportsEntry {

// The report engine's version as major "." minor, for the info box and the outside tools.
inline std::function<QString()> ReportEngineVersion;

// List dialogs shown modally.
inline std::function<void(QWidget *owner)> ExecReinigungsListe;
inline std::function<void(QWidget *owner)> ExecListeVerpflegungsvorschau;
inline std::function<void(QWidget *owner)> ExecKategoriespiegel;
inline std::function<void(QWidget *owner)> ExecAuslastung;
inline std::function<void(QWidget *owner)> ExecBeherbergungsListe;
inline std::function<void(QWidget *owner)> ExecGaesteListe;
inline std::function<void(QWidget *owner)> ExecBelegungsListe;
inline std::function<void(QWidget *owner)> ExecOffLeistListe;
inline std::function<void(QWidget *owner)> ExecZahlungsListe;
inline std::function<void(QWidget *owner)> ExecWEXAReinigung;
inline std::function<void(QWidget *owner)> ExecWEXAFruehstueck;
// The arrival list when Anreise is true, the departure list otherwise.
inline std::function<void(QWidget *owner, bool Anreise)> ExecCheckInOutListe;
// The daily evaluation, detailed or not.
inline std::function<void(QWidget *owner, bool Detailliert)> ExecTagesAuswertung;
// The tax distribution list: date range, number range, option flags (zeros: no presets).
inline std::function<void(QWidget *owner, const TDateTime &DatumVon, const TDateTime &DatumBis,
                          int NrVon, int NrBis, int Optionen)>
    ExecSteuerverteilungsListe;

// Windows opened modally without arguments.
inline TFormEntry TDlgHausdamenListe;
inline TFormEntry TDlgKassenberichte;
inline TFormEntry TListeKunden;
inline TFormEntry TListeLeistungen;
inline TFormEntry TListeLeistungskategorien;
inline TFormEntry TListeObjekte;
inline TFormEntry TListeObjektKategorien;
inline TFormEntry TDlgGaesteUebersicht;
inline TFormEntry TDlgListeUmsatzGebucht;
inline TFormEntry TDlgListeUmsatzFakturiert;
inline TFormEntry TDlgListeLeistungGebucht;
inline TFormEntry TDlgListeLogisGebucht;
inline TFormEntry TDlgListeMasterGebucht;
inline TFormEntry TDlgListeVerpflegung;
inline TFormEntry TDlgListeVerpflegungsvorschau;
inline TFormEntry TDlgListeBettenSteuer;
inline TFormEntry TdlgExportKunden;
// The reservation book, a child window (one instance).
inline TFormEntry TResBuch;

} // namespace ReportsEntry
