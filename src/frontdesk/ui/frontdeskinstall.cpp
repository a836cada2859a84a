#include "frontdeskinstall.h"

#include "adresstabellen.h"
#include "dlgcheckinout.h"
#include "dlgbuchung.h"
#include "dlgfindgastbuch.h"
#include "dlgkurkarte.h"
#include "dlgmeldeschein.h"
#include "frmdeposit.h"
#include "frmoption.h"
#include "dlgpostleitzahlen.h"
#include "dlgselectbuch.h"
#include "frmkunde.h"
#include "frontdeskentries.h"
#include "frontdesk/buchungsdruck.h"

void InstallFrontdeskEntries()
{
    // Each window and operation of this part that is built adds its line here.
    FrontdeskEntry::ExecBuchungDlg = &::ExecBuchungDlg;
    FrontdeskEntry::ExecKundeDlg = &::ExecKundeDlg;
    FrontdeskEntry::ExecFindGastBuch = &::ExecFindGastBuch;
    FrontdeskEntry::ExecSelectBuch = &::ExecSelectBuch;
    FrontdeskEntry::PrintBuchung = &::PrintBuchung;
    FrontdeskEntry::ExecMeldeschein = &::ExecMeldeschein;
    FrontdeskEntry::ExecKurkarte = &::ExecKurkarte;
    FrontdeskEntry::ShowCheckIn = &::ShowCheckIn;
    FrontdeskEntry::ShowCheckOut = &::ShowCheckOut;
    FrontdeskEntry::TfrmDeposit = FormEntryOf<::TfrmDeposit>();
    FrontdeskEntry::TfrmOption = FormEntryOf<::TfrmOption>();
    FrontdeskEntry::TDlgSprachen = FormEntryOf<::TDlgSprachen>();
    FrontdeskEntry::TDlgLaender = FormEntryOf<::TDlgLaender>();
    FrontdeskEntry::TDlgBundeslaender = FormEntryOf<::TDlgBundeslaender>();
    FrontdeskEntry::TDlgPostleitzahlen = FormEntryOf<::TDlgPostleitzahlen>();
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
    FrontdeskEntry::TfrmDeposit.Clear();
    FrontdeskEntry::TfrmOption.Clear();
    FrontdeskEntry::TDlgSprachen.Clear();
    FrontdeskEntry::TDlgLaender.Clear();
    FrontdeskEntry::TDlgBundeslaender.Clear();
    FrontdeskEntry::TDlgPostleitzahlen.Clear();
}
