#pragma once

// Fills what the bookings leave to the windows (the price-model and guest-period dialogs),
// switches the copy of cancelled reservations on with the channel-manager interface, and
// registers the telephone and till link with the database layer. A new window of the bookings
// adds its line to InstallBookingEntries.
void InstallBookingEntries();
// Empties the dialogs and the switch again; the link stays registered.
void ResetBookingEntries();
