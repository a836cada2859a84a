/*
 * Connects the entries the main window calls with the dialogs and functions of master data, and
 * can cut them off again. InstallMasterdataEntries fills the entries and ResetMasterdataEntries
 * empties the same set, all of them global variables in MasterdataEntry. Callers therefore need
 * only masterdataentries.h, while the dialog classes are known here alone. Install has to run
 * before an entry is used, and after a reset the entries are empty until the next install.
 */
#include "masterdatainstall.h"

#include "dbbackupdialogs.h"
#include "dlgarrangement.h"
#include "dlgautoleistungen.h"
#include "dlguservorgabe.h"
#include "dlgkurtaxe.h"
#include "dlgeigenschaften.h"
#include "dlgleistungen.h"
#include "dlgleistungskat.h"
#include "dlgmeldewesen.h"
#include "dlgobjekttyp.h"
#include "dlgoutoforder.h"
#include "dlgroomrate.h"
#include "dlgtelconfig.h"
#include "dlgtextbaustein.h"
#include "dlgvorgabe.h"
#include "frmkondition.h"
#include "frmobjekt.h"
#include "frmqscurrchanger.h"
#include "frmpreisliste.h"
#include "kalenderdialogs.h"
#include "lookupdialogs.h"
#include "masterdataentries.h"
#include "masterdata/uservorgabe.h"

// Overwrites whatever the entries held, so a second call just sets them again. An entry that is
// added to masterdataentries.h needs a line here and one in ResetMasterdataEntries.
void InstallMasterdataEntries()
{
    // Entry and dialog class share one name: the MasterdataEntry prefix means the variable, the
    // leading :: in the template argument the global class. The class must be fully declared here,
    // hence the include of its header.
    MasterdataEntry::TdlgBuchungsHerkunft = FormEntryOf<::TdlgBuchungsHerkunft>();
    MasterdataEntry::TdlgBuchungsKategorie = FormEntryOf<::TdlgBuchungsKategorie>();
    MasterdataEntry::TdlgKundenHerkunft = FormEntryOf<::TdlgKundenHerkunft>();
    MasterdataEntry::TdlgKundenKategorie = FormEntryOf<::TdlgKundenKategorie>();
    MasterdataEntry::TdlgZahlungsart = FormEntryOf<::TdlgZahlungsart>();
    MasterdataEntry::TdlgAnreden = FormEntryOf<::TdlgAnreden>();
    MasterdataEntry::TdlgTitel = FormEntryOf<::TdlgTitel>();
    MasterdataEntry::TdlgBranchen = FormEntryOf<::TdlgBranchen>();
    MasterdataEntry::TdlgStellungen = FormEntryOf<::TdlgStellungen>();
    MasterdataEntry::TdlgKreditkarten = FormEntryOf<::TdlgKreditkarten>();
    MasterdataEntry::TdlgRezeptionskassen = FormEntryOf<::TdlgRezeptionskassen>();
    // A plain function entry, not a TFormEntry, since the function called shows the editor by
    // itself. The lambda returns nothing, as the entry's type demands.
    MasterdataEntry::ShowPreisliste = [](QWidget *owner) { ::ShowPreisliste(owner); };
    MasterdataEntry::TDlgSaisons = FormEntryOf<::TDlgSaisons>();
    MasterdataEntry::TDlgVeranstaltungen = FormEntryOf<::TDlgVeranstaltungen>();
    MasterdataEntry::TDlgFeiertage = FormEntryOf<::TDlgFeiertage>();
    MasterdataEntry::TfrmObjekt = FormEntryOf<::TfrmObjekt>();
    MasterdataEntry::TdlgObjektTyp = FormEntryOf<::TdlgObjektTyp>();
    MasterdataEntry::TDlgOutOfOrder = FormEntryOf<::TDlgOutOfOrder>();
    MasterdataEntry::TDlgObjekteigenschaften = FormEntryOf<::TDlgObjekteigenschaften>();
    MasterdataEntry::TDlgRoomRate = FormEntryOf<::TDlgRoomRate>();
    MasterdataEntry::TDlgAutoLeistungen = FormEntryOf<::TDlgAutoLeistungen>();
    MasterdataEntry::TdlgLeistungen = FormEntryOf<::TdlgLeistungen>();
    MasterdataEntry::TdlgLeistungsKat = FormEntryOf<::TdlgLeistungsKat>();
    MasterdataEntry::TdlgArrangement = FormEntryOf<::TdlgArrangement>();
    // Here the result must be passed on, because the caller learns from it whether the settings
    // were applied.
    MasterdataEntry::ExecVorgabe = [](QWidget *owner) { return ::ExecVorgabe(owner); };
    MasterdataEntry::TDlgKurtaxe = FormEntryOf<::TDlgKurtaxe>();
    MasterdataEntry::TdlgTelConfig = FormEntryOf<::TdlgTelConfig>();
    MasterdataEntry::TdlgTextbaustein = FormEntryOf<::TdlgTextbaustein>();
    MasterdataEntry::TDlgMeldewesen = FormEntryOf<::TDlgMeldewesen>();
    MasterdataEntry::TfrmKondition = FormEntryOf<::TfrmKondition>();
    MasterdataEntry::TDlgKundeneigenschaften = FormEntryOf<::TDlgKundeneigenschaften>();
    MasterdataEntry::TfrmQSCurrChanger = FormEntryOf<::TfrmQSCurrChanger>();
    // Backup and restore are free functions as well; both get the main window as owner and report
    // nothing back.
    MasterdataEntry::RunBackupDialog = [](QWidget *owner) { ::RunBackupDialog(owner); };
    MasterdataEntry::RunRestoreDialog = [](QWidget *owner) { ::RunRestoreDialog(owner); };
    // The two cash desk entries show no window and take no owner, only the user or the desk
    // number.
    MasterdataEntry::LoadUserKasse = [](const QString &UserID) { ::LoadUserKasse(UserID); };
    // The bool goes back to the caller, as it is the only sign that a number was refused.
    MasterdataEntry::SetUserKasse = [](int KassenNr) { return ::SetUserKasse(KassenNr); };
    MasterdataEntry::TDlgUserVorgabe = FormEntryOf<::TDlgUserVorgabe>();
}

// Undoes InstallMasterdataEntries. Callers must test an entry before use from then on, as calling
// an empty std::function throws std::bad_function_call.
void ResetMasterdataEntries()
{
    // Assigning {} leaves a std::function without a target, so it tests as false.
    MasterdataEntry::LoadUserKasse = {};
    MasterdataEntry::SetUserKasse = {};
    MasterdataEntry::ExecVorgabe = {};
    MasterdataEntry::RunBackupDialog = {};
    MasterdataEntry::RunRestoreDialog = {};
    MasterdataEntry::ShowPreisliste = {};
    // The form entries are objects of type TFormEntry and are emptied through their own Clear().
    MasterdataEntry::TdlgObjektTyp.Clear();
    MasterdataEntry::TfrmObjekt.Clear();
    MasterdataEntry::TdlgLeistungsKat.Clear();
    MasterdataEntry::TdlgLeistungen.Clear();
    MasterdataEntry::TDlgAutoLeistungen.Clear();
    MasterdataEntry::TdlgArrangement.Clear();
    MasterdataEntry::TDlgRoomRate.Clear();
    MasterdataEntry::TfrmKondition.Clear();
    MasterdataEntry::TdlgAnreden.Clear();
    MasterdataEntry::TdlgTitel.Clear();
    MasterdataEntry::TdlgBranchen.Clear();
    MasterdataEntry::TdlgStellungen.Clear();
    MasterdataEntry::TdlgKreditkarten.Clear();
    MasterdataEntry::TdlgZahlungsart.Clear();
    MasterdataEntry::TdlgBuchungsHerkunft.Clear();
    MasterdataEntry::TdlgBuchungsKategorie.Clear();
    MasterdataEntry::TdlgKundenHerkunft.Clear();
    MasterdataEntry::TdlgKundenKategorie.Clear();
    MasterdataEntry::TDlgKundeneigenschaften.Clear();
    MasterdataEntry::TDlgObjekteigenschaften.Clear();
    MasterdataEntry::TdlgRezeptionskassen.Clear();
    MasterdataEntry::TDlgMeldewesen.Clear();
    MasterdataEntry::TdlgTelConfig.Clear();
    MasterdataEntry::TDlgUserVorgabe.Clear();
    MasterdataEntry::TdlgTextbaustein.Clear();
    MasterdataEntry::TDlgKurtaxe.Clear();
    MasterdataEntry::TDlgSaisons.Clear();
    MasterdataEntry::TDlgVeranstaltungen.Clear();
    MasterdataEntry::TDlgFeiertage.Clear();
    MasterdataEntry::TDlgOutOfOrder.Clear();
    MasterdataEntry::TfrmQSCurrChanger.Clear();
}
