#pragma once

// What the main window calls for database maintenance and the outside tools: the optimisation
// dialog, the update and administration tools, remote support and the two manuals. Each entry
// stays empty until InstallMaintenanceEntries (maintenanceinstall.h) fills it at start-up; the
// main window offers what it opens only while the entry is filled.

#include "foundation/ui/forms/formentry.h"

#include <QString>

#include <functional>

class QWidget;

namespace MaintenanceEntry {

// The optimisation dialog, modal.
inline TFormEntry TDlgDBOptimizer;
// The outside update and database-administration tools, with the schema and report-engine
// versions.
inline std::function<void(QWidget *owner, const QString &DBVersion, const QString &ReportVersion)>
    RunUpdateDialog;
inline std::function<void(QWidget *owner, const QString &DBVersion, const QString &ReportVersion)>
    RunDatoriumDialog;
// Remote support, the manual and the report-designer manual.
inline std::function<void(QWidget *owner)> StartFernwartung;
inline std::function<void(QWidget *owner)> ShowHandbuch;
inline std::function<void(QWidget *owner)> ShowDesignerHandbuch;

} // namespace MaintenanceEntry
