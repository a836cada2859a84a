#pragma once

// The user's defaults (USERS, USERVORGABE): so far the reception cash desk a user works at,
// the row of kind "Rezeptionskasse" and name "Standard" with the desk's number as its value.

#include <QString>

// Sets the current user's desk (UserKasseNr); false, changing nothing, below 1.
bool SetUserKasse(int KassenNr);
// Sets the desk stored for the user; desk 1 when none is stored or the value is no number
// above 0.
void LoadUserKasse(const QString &UserID);

// The user's USERS row, made when missing (two workstations making it at once make one);
// its USER_GUID, empty when it can neither be read nor made.
QString UserGuid(const QString &UserID);
// Stores desk KassenNr as the user's desk: replaces the desk row alone, in one transaction, so
// that a failed write keeps the old desk and the user's other defaults stay. False after a
// message.
bool SaveUserKasse(const QString &UserGuid, int KassenNr);
