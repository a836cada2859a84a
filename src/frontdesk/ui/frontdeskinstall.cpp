/*
 * Connects the front desk's dialogs and windows to the shared variables in frontdeskentries.h, so
 * that callers can open them without including their headers. Installing must come before a caller
 * tests an entry, because an empty one means the action is not offered. Resetting returns the
 * entries to that empty state.
 */
#include "frontdeskinstall.h"

#include "adresstabellen.h"
#include "dlgcheckinout.h"
#include "dlgbuchung.h"
#include "dlgfindgastbuch.h"
#include "frmdeposit.h"
#include "frmoption.h"
#include "dlgpostleitzahlen.h"
#include "dlgselectbuch.h"
#include "frmkunde.h"
#include "frontdeskentries.h"

void InstallFrontdeskEntries()
{
    // Each window and operation of this part that is built adds its line here.
    FrontdeskEntry::ExecBuchungDlg = &::ExecBuchungDlg;
    FrontdeskEntry::ExecKundeDlg = &::ExecKundeDlg;
    FrontdeskEntry::ExecFindGastBuch = &::ExecFindGastBuch;
    FrontdeskEntry::ExecSelectBuch = &::ExecSelectBuch;
    FrontdeskEntry::ShowCheckIn = &::ShowCheckIn;
    FrontdeskEntry::ShowCheckOut = &::ShowCheckOut;
    // Here the same name stands for two things: the variable in FrontdeskEntry on the left, the
    // global window class on the right.
    FrontdeskEntry::TfrmDeposit = FormEntryOf<::TfrmDeposit>();
    FrontdeskEntry::TfrmOption = FormEntryOf<::TfrmOption>();
    FrontdeskEntry::TDlgSprachen = FormEntryOf<::TDlgSprachen>();
    FrontdeskEntry::TDlgLaender = FormEntryOf<::TDlgLaender>();
    FrontdeskEntry::TDlgBundeslaender = FormEntryOf<::TDlgBundeslaender>();
    FrontdeskEntry::TDlgPostleitzahlen = FormEntryOf<::TDlgPostleitzahlen>();
}

void ResetFrontdeskEntries()
{
    // Assigning {} leaves a std::function that tests false; calling it would throw
    // std::bad_function_call.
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
    // Form entries are TFormEntry objects, emptied through their own Clear.
    FrontdeskEntry::TfrmDeposit.Clear();
    FrontdeskEntry::TfrmOption.Clear();
    FrontdeskEntry::TdlgRechnungen.Clear();
    FrontdeskEntry::TDlgSprachen.Clear();
    FrontdeskEntry::TDlgLaender.Clear();
    FrontdeskEntry::TDlgBundeslaender.Clear();
    FrontdeskEntry::TDlgPostleitzahlen.Clear();
}
