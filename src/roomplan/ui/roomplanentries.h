#pragma once

// What the main window opens of the room plan and the occupancy views. Each entry stays empty
// until the room plan fills it at start-up (in InstallRoomplanEntries, roomplaninstall.cpp);
// the main window offers what it opens only while the entry is filled.

#include "foundation/ui/forms/formentry.h"

namespace RoomplanEntry {

// Child windows, one instance each: the room plan, the booking inquiry, the category overview.
inline TFormEntry TfrmZimmerplan;
inline TFormEntry TDlgBuchungsAuskunft;
inline TFormEntry TfrmKategorieSpiegel;
// The plan display settings, modal.
inline TFormEntry TDlgBPlanConfig;

} // namespace RoomplanEntry
