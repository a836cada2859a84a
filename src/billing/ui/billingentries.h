#pragma once

// What the main window and the plan windows call of billing: service posting, the invoice
// dialog, the cash desk, the number ranges, the accounting exports and the customer display.
// Each entry stays empty until billing fills it at start-up (in InstallBillingEntries,
// billinginstall.cpp); a caller offers what it opens only while the entry is filled. Every entry
// that shows a window receives the main window as its owner first.

#include "billing/kassengeraete.h"
#include "foundation/ui/forms/formentry.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TBuchung;
class TRechnung;
class TReserv;
class TDateTime;
class TZahlungsPos;

namespace BillingEntry {

// The booking of BuchNr, loaded for service posting; null when it cannot be loaded. Filled by
// whoever provides the booking model (a booking object and TBuchung::LoadBuchung).
inline std::function<std::shared_ptr<TBuchung>(int BuchNr)> LoadBuchung;

// The service accounts of a booking. With UseResult the result is true only when the dialog
// closed with OK; otherwise it is always true.
inline std::function<bool(QWidget *owner, TBuchung &Buchung, int SelKndNr, int SelResNr,
                          bool UseResult, bool CheckBoxes, TReserv *SelResRef)>
    ExecLeistKonten;

// The invoice dialog of a booking, of a walk-in invoice when BuchNr is 0; AnzahlRech makes it a
// deposit invoice.
inline std::function<void(QWidget *owner, int BuchNr, bool AnzahlRech)> ExecRechKonten;

// The invoice dialog opened on the stored invoice RNr, with its booking and person chosen: an
// unprinted invoice opens for changes, a printed one for browsing only (it is final).
inline std::function<void(QWidget *owner, int RNr)> ExecRechKontenForRechnung;
// The invoice dialog opened on a cancellation invoice just made and not stored, with the
// booking whose accounts hold its counter-positions; the dialog takes both. The user saves it
// (TRechnung::InsertStorno) or discards it.
inline std::function<void(QWidget *owner, std::unique_ptr<TRechnung> Storno,
                          std::unique_ptr<TBuchung> Buchung)>
    ExecRechKontenForStorno;

// The invoice list: number range, open invoices only, use the presets, date range.
inline std::function<void(QWidget *owner, int NrVon, int NrBis, bool OpenOnly, bool UseParams,
                          const TDateTime &DatumVon, const TDateTime &DatumBis)>
    ExecRechnungsListe;

// The accounting exports.
inline std::function<void(QWidget *owner)> ExecLexwareSummiert;
inline std::function<void(QWidget *owner)> ExecLexwareKomplett;
inline std::function<void(QWidget *owner)> ExecDatevKomplett;
inline std::function<void(QWidget *owner)> ExecGoBDExport;

// Prints a stored invoice through the print manager (report type "Rechnung"); true when it was
// printed.
inline std::function<bool(int RNr)> PrintRechnung;

// The editor of the three invoice number ranges.
inline std::function<void(QWidget *owner)> ExecNumKreise;

// The customer display of the reception ("Kassendisplay" in "gastrion.ini").
using TKassenDisplayParams = ::TKassenDisplayParams;
inline std::function<bool(TKassenDisplayParams &Params)> LoadKassenDisplayParams;
inline std::function<void()> ClearKassenDisplay;
inline std::function<bool(const QString &Zeile1, const QString &Zeile2)> WriteKassenDisplay;

// The payment dialog of the cash desk for a movement of kind Typ (TZahlungsTyp); true after a
// confirmed payment, which is then in Zahlung. Before taking money a window checks the
// user's desk: IsKasseOffen (the opening time when open), else AskKasseOeffnen.
inline std::function<bool(QWidget *owner, int Typ, TZahlungsPos &Zahlung)> ExecZahlung;
inline std::function<bool(TDateTime &OffenSeit)> IsKasseOffen;
inline std::function<bool()> AskKasseOeffnen;

// The reception cash desk (a child window, one instance) and the number format dialog (modal).
inline TFormEntry TfrmKasse;
// The invoice overview (a child window, one instance).
inline TFormEntry TdlgRechnungen;
inline TFormEntry TDlgNumKreisFormat;

} // namespace BillingEntry
