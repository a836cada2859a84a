#pragma once

class QCoreApplication;

// Tab in a grid: Tab and Shift+Tab leave any grid (every item view of a window) for the next or
// previous control, as they leave every other control; a cell being edited is stored first. The
// arrows move inside the grid. Lists in drop-downs and other popups keep their own keys.
// Installed once on the application (the program's application object does so); installing
// again changes nothing.
void InstallGridTabRule(QCoreApplication *app);
