#pragma once

#include "foundation/db/dbconnection.h"

#include <QString>

#include <exception>
#include <functional>

// Openings of the hotel's database beside a restore (dbbackup.h).
namespace DbBackup {

// Why the PostgreSQL database the settings name takes no connections, and how it is opened
// again: a restore works on it, or it is closed (so a cancelled restore leaves it); a closed
// template that unlock leaves closed is said with what to do instead
// (DbBuilder::ClosedTemplateText). Empty when it takes them, for the embedded database, and
// when the server cannot be asked.
QString ClosedDatabaseText(const TDbSettings &settings);

// Why the database the settings name could not be opened (e the failure), in the sentences the
// program's start and gastrion-admin both give: settings no connection takes (said as they
// are, the server not asked), a server database closed by a restore, not on the server, or a
// server that does not answer or refuses the login; details then holds the server's own words.
// Else "Fehler beim Öffnen der Datenbank: " and the failure's text. A database open under its
// name while a restore works on it is said as one the restore closed: the restore has just
// renamed it.
QString OpenFailureText(const TDbSettings &settings, const std::exception &e, QString &details);

// Opens the database the settings name with open (the start's connection, gastrion-admin's).
// Where the server refuses or ends the session while the database is found under its name and
// open and no restore works on it, a restore renamed it while the session began: it is opened
// once more (a session whose own first statements fail is not). What fails is thrown as EDatabaseError with OpenFailureText's sentence, the server's words its details.
void OpenBesideRestore(const TDbSettings &settings, const std::function<void()> &open);

// Opens the PostgreSQL database the settings name to new sessions again after a restore was
// cut off while it was closed, through the server's maintenance database "postgres"; refused
// while a restore works on it, and for a closed template of the server other than template1
// (template0, or one its administrator marked). False with the reason in text, in the sentences of
// the start and of gastrion-admin (settings no connection takes, a server that does not answer or
// refuses the login, a database not on it, a login that does not own it or may not reach
// "postgres"), and the server's own words in details; else text says what was done.
bool OpenClosedDatabase(const TDbSettings &settings, QString &text, QString &details);

} // namespace DbBackup
