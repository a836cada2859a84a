#pragma once

// Whether the channel-manager interface is switched on, for the saves of bookings on any
// thread. The settings (AppConfig->HotelSpider) belong to the main thread, which replaces and
// reloads them at every login; a save on a worker must not read them. So the main thread
// copies the switch into one flag whenever it has loaded or changed the settings, and the
// saves read only that flag.

// Main thread: takes the switch from AppConfig->HotelSpider (off when there are no settings).
void UpdateChannelManagerSwitch();
// Any thread: the switch as the main thread last took it.
bool ChannelManagerSwitchOn();
