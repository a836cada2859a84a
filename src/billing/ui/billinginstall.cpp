#include "billinginstall.h"

#include "billingentries.h"
#include "billing/rechnungsdruck.h"
#include "billing/ui/dlgnumkreise.h"
#include "billing/ui/dlgnumkreisformat.h"

void InstallBillingEntries()
{
    // Each window and operation of this part that is built adds its line here.
    BillingEntry::ExecNumKreise = ExecNumKreise;
    BillingEntry::PrintRechnung = PrintRechnung;
    BillingEntry::TDlgNumKreisFormat = FormEntryOf<::TDlgNumKreisFormat>();
}

void ResetBillingEntries()
{
    BillingEntry::LoadBuchung = {};
    BillingEntry::ExecLeistKonten = {};
    BillingEntry::ExecRechKonten = {};
    BillingEntry::ExecLexwareSummiert = {};
    BillingEntry::ExecLexwareKomplett = {};
    BillingEntry::ExecDatevKomplett = {};
    BillingEntry::ExecGoBDExport = {};
    BillingEntry::ExecNumKreise = {};
    BillingEntry::PrintRechnung = {};
    BillingEntry::LoadKassenDisplayParams = {};
    BillingEntry::ClearKassenDisplay = {};
    BillingEntry::WriteKassenDisplay = {};
    BillingEntry::TfrmKasse.Clear();
    BillingEntry::TDlgNumKreisFormat.Clear();
}
