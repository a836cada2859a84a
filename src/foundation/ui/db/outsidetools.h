#pragma once

#include <QString>

class QWidget;

// The launchers of the outside tools and the manuals that the main window's actions call.
// The update and administration tools start the program configured in "gastrion.ini" with
// their arguments and do nothing when none is configured.
void RunUpdateDialog(QWidget *owner, const QString &DBVersion, const QString &ReportVersion);
void RunDatoriumDialog(QWidget *owner, const QString &DBVersion, const QString &ReportVersion);
// Starts the configured remote-support program, or says that it could not be started.
void StartFernwartung(QWidget *owner);
// Open the manual and the report-designer manual from the folder "Doc" beside the program's
// folder, or say that they were not found.
void ShowHandbuch(QWidget *owner);
void ShowDesignerHandbuch(QWidget *owner);

// The folder of the manuals.
QString ManualDir();
