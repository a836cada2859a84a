/*
 * Ties the room plan's four windows to the entries the main window opens them by: installing gives
 * each entry a form entry made from its window type, and resetting clears the same four, so both
 * functions must name the same entries.
 */
#include "roomplaninstall.h"

#include "roomplanentries.h"

#include "roomplan/ui/dlgbplanconfig.h"
#include "roomplan/ui/dlgbuchungsauskunft.h"
#include "roomplan/ui/frmkategoriespiegel.h"
#include "roomplan/ui/frmzimmerplan.h"

void InstallRoomplanEntries()
{
    // Each window and operation of this part that is built adds its line here.
    RoomplanEntry::TfrmZimmerplan = FormEntryOf<TfrmZimmerplan>();
    RoomplanEntry::TfrmKategorieSpiegel = FormEntryOf<TfrmKategorieSpiegel>();
    RoomplanEntry::TDlgBuchungsAuskunft = FormEntryOf<TDlgBuchungsAuskunft>();
    RoomplanEntry::TDlgBPlanConfig = FormEntryOf<TDlgBPlanConfig>();
}

void ResetRoomplanEntries()
{
    RoomplanEntry::TfrmZimmerplan.Clear();
    RoomplanEntry::TDlgBuchungsAuskunft.Clear();
    RoomplanEntry::TfrmKategorieSpiegel.Clear();
    RoomplanEntry::TDlgBPlanConfig.Clear();
}
