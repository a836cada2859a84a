#pragma once

#include <QString>

class QWidget;

// The start window (product name and version) shown while the program starts, and the info box.
void ShowStartDialog(int param);
// Closes the start window; does nothing when none is shown. Safe to call more than once.
void CloseStartDialog();
// Modal box with product name, release, version and the two version texts.
void ShowInfoDialog(QWidget *owner, const QString &dbVersion, const QString &reportVersion);
