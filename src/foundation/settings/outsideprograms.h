#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The outside programs of the workstation's environment: the update tool, the database
// administration and the remote-support program. Each is configured as a program path in section
// "Programme" of "gastrion.ini"; without one, the action that starts it does nothing.
namespace OutsideProgram {
inline const QString Section = QStringLiteral("Programme");
inline const QString Update = QStringLiteral("Aktualisierung");
inline const QString Administration = QStringLiteral("Datenbankverwaltung");
inline const QString RemoteSupport = QStringLiteral("Fernwartung");
} // namespace OutsideProgram

// The program configured under key, empty when none is.
QString ConfiguredProgram(const QString &iniFileName, const QString &key);

// Starts a program detached, with its arguments as a list: no shell reads them. True when it
// started. Tests install their own starter.
using TProgramStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
bool StartProgram(const QString &program, const QStringList &arguments);
void SetProgramStarter(TProgramStarter starter);

// Starts the configured program with the arguments; false when none is configured or it did
// not start.
bool StartConfiguredProgram(const QString &iniFileName, const QString &key,
                            const QStringList &arguments);

// The arguments the update and administration tools receive: the schema version, the report
// engine's version and the log and update folders.
QStringList OutsideToolArguments(const QString &DBVersion, const QString &ReportVersion,
                                 const QString &logDir, const QString &updateDir);

// The first of the names that exists as a file in the folder; empty when none does.
QString FirstExistingFile(const QString &dir, const QStringList &names);
