/*
 * Connects the billing windows and operations to the function slots through which other windows
 * call them, and disconnects them again. Installing only stores functions: a dialog, booking or
 * telephone link comes into being when its slot is called. Where the slot's signature differs from
 * the function behind it, a small lambda converts between the two. The two functions mirror each
 * other, so an entry added to one needs its line in the other.
 */
#include "billinginstall.h"

#include "billingentries.h"
#include "billing/rechnung.h"
#include "billing/rechnungsdruck.h"
#include "booking/buchung.h"
#include "billing/ui/dlgleistkonten.h"
#include "billing/ui/dlgrechkonten.h"
#include "billing/telverbuchung.h"
#include "billing/ui/dlgdatevkomplett.h"
#include "billing/ui/dlggobdexport.h"
#include "billing/ui/dlglexwarekomplett.h"
#include "billing/ui/dlglexwaresummiert.h"
#include "billing/ui/dlgnumkreise.h"
#include "billing/ui/dlgrechnungen.h"
#include "billing/ui/dlgrechnungsliste.h"
#include "billing/ui/dlgnumkreisformat.h"
#include "billing/ui/dlgzahlung.h"
#include "billing/ui/frmkasse.h"

void InstallBillingEntries()
{
    // Each window and operation of this part that is built adds its line here.
    BillingEntry::ExecNumKreise = ExecNumKreise;
    BillingEntry::LoadBuchung = [](int BuchNr) {
        // Each call makes a new booking object; when loading fails it is released and the caller
        // gets null.
        auto b = std::make_shared<TBuchung>();
        return b->LoadBuchung(BuchNr) ? b : nullptr;
    };
    BillingEntry::ExecLeistKonten = ::ExecLeistKonten;
    BillingEntry::ExecRechKonten = ::ExecRechKonten;
    BillingEntry::ExecRechKontenForRechnung = ::ExecRechKontenForRechnung;
    BillingEntry::ExecRechKontenForStorno = ::ExecRechKontenForStorno;
    // The telephone and till link; the bookings' installer registered where it lives.
    SetTelVerbuchMaker([] { return std::make_unique<TTelVerbuchung>(); });
    BillingEntry::ExecDatevKomplett = ExecDatevKomplett;
    BillingEntry::ExecLexwareKomplett = ExecLexwareKomplett;
    BillingEntry::ExecLexwareSummiert = ExecLexwareSummiert;
    BillingEntry::ExecGoBDExport = ExecGoBDExport;
    BillingEntry::PrintRechnung = PrintRechnung;
    // The entry and the window class share a name: on the left stands the entry in BillingEntry,
    // in the template argument the global class.
    BillingEntry::TdlgRechnungen = FormEntryOf<::TdlgRechnungen>();
    BillingEntry::ExecRechnungsListe = ::ExecRechnungsListe;
    BillingEntry::TDlgNumKreisFormat = FormEntryOf<::TDlgNumKreisFormat>();
    BillingEntry::TfrmKasse = FormEntryOf<::TfrmKasse>();
    BillingEntry::ExecZahlung = [](QWidget *owner, int Typ, TZahlungsPos &Zahlung) {
        // The slot carries the kind of movement as a plain int. The cast checks no range, so the
        // caller has to pass a value of TZahlungsTyp.
        return ::ExecZahlung(owner, TZahlungsTyp(Typ), Zahlung);
    };
    BillingEntry::IsKasseOffen = [](TDateTime &OffenSeit) { return ::IsKasseOffen(OffenSeit); };
    BillingEntry::AskKasseOeffnen = [] { return ::AskKasseOeffnen(); };
    // The display's settings are read once, when the main window asks at start.
    BillingEntry::LoadKassenDisplayParams = [](TKassenDisplayParams &Params) {
        const bool usable = ::LoadKassenDisplayParams(Params);
        // The settings are kept even when they are not usable; the result alone tells the caller
        // whether to use the display.
        KassenDisplayParams = Params;
        return usable;
    };
    BillingEntry::ClearKassenDisplay = [] { ::ClearKassenDisplay(); };
    BillingEntry::WriteKassenDisplay = [](const QString &Zeile1, const QString &Zeile2) {
        return ::WriteKassenDisplay(Zeile1, Zeile2);
    };
}

// Afterwards each slot tests as empty again. Calling an empty std::function throws
// std::bad_function_call, so callers have to test the slot before each use.
void ResetBillingEntries()
{
    BillingEntry::LoadBuchung = {};
    BillingEntry::ExecLeistKonten = {};
    BillingEntry::ExecRechKonten = {};
    BillingEntry::ExecRechKontenForRechnung = {};
    BillingEntry::ExecRechKontenForStorno = {};
    BillingEntry::ExecLexwareSummiert = {};
    BillingEntry::ExecLexwareKomplett = {};
    BillingEntry::ExecDatevKomplett = {};
    BillingEntry::ExecGoBDExport = {};
    BillingEntry::ExecNumKreise = {};
    BillingEntry::PrintRechnung = {};
    BillingEntry::TdlgRechnungen.Clear();
    BillingEntry::ExecRechnungsListe = {};
    SetTelVerbuchMaker({});
    BillingEntry::LoadKassenDisplayParams = {};
    BillingEntry::ClearKassenDisplay = {};
    BillingEntry::WriteKassenDisplay = {};
    BillingEntry::TfrmKasse.Clear();
    BillingEntry::ExecZahlung = {};
    BillingEntry::IsKasseOffen = {};
    BillingEntry::AskKasseOeffnen = {};
    BillingEntry::TDlgNumKreisFormat.Clear();
}
