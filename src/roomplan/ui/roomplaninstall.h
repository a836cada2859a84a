#pragma once

// Fills the entries of the room plan (roomplanentries.h): the room plan and the occupancy views.
// Each window or operation of the room plan that is built adds its line to InstallRoomplanEntries.
void InstallRoomplanEntries();
// Empties every entry of the room plan again.
void ResetRoomplanEntries();
