#include "roomplaninstall.h"

#include "roomplanentries.h"

void InstallRoomplanEntries()
{
    // Each window and operation of this part that is built adds its line here.
}

void ResetRoomplanEntries()
{
    RoomplanEntry::TfrmZimmerplan.Clear();
    RoomplanEntry::TDlgBuchungsAuskunft.Clear();
    RoomplanEntry::TfrmKategorieSpiegel.Clear();
    RoomplanEntry::TDlgBPlanConfig.Clear();
}
