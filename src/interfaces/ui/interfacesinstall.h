#pragma once

// Fills the entries of the interfaces (interfacesentries.h): the channel manager, the web portal,
// the availability upload and the imports. Each window or operation of the interfaces that is built
// adds its line to InstallInterfacesEntries.
void InstallInterfacesEntries();
// Empties every entry of the interfaces again.
void ResetInterfacesEntries();
