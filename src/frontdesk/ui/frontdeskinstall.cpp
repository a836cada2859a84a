#include "frontdeskinstall.h"

#include "frontdeskentries.h"

void InstallFrontdeskEntries()
{
    // Each window and operation of this part that is built adds its line here.
}

void ResetFrontdeskEntries()
{
    FrontdeskEntry::ExecBuchungDlg = {};
    FrontdeskEntry::PrintBuchung = {};
    FrontdeskEntry::ExecMeldeschein = {};
    FrontdeskEntry::ExecKurkarte = {};
    FrontdeskEntry::ExecFindGastBuch = {};
    FrontdeskEntry::ShowCheckIn = {};
    FrontdeskEntry::ShowCheckOut = {};
    FrontdeskEntry::ExecSelectBuch = {};
    FrontdeskEntry::ExecKundeDlg = {};
    FrontdeskEntry::ExecRechnungsListe = {};
    FrontdeskEntry::TfrmDeposit.Clear();
    FrontdeskEntry::TfrmOption.Clear();
    FrontdeskEntry::TdlgRechnungen.Clear();
    FrontdeskEntry::TDlgSprachen.Clear();
    FrontdeskEntry::TDlgLaender.Clear();
    FrontdeskEntry::TDlgBundeslaender.Clear();
    FrontdeskEntry::TDlgPostleitzahlen.Clear();
}
