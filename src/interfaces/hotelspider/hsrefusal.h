#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QSet>
#include <QString>

// Reservations of the channel manager that the program could not take, counted by their unique
// id over the transfers in a row that refused them (table HSREFUSAL), on the calling thread's
// connection. The channel manager delivers a reservation again until it is confirmed; one
// refused this often in a row is held back, so that it costs the transfers nothing more, until
// a user releases it in the inbox "Online-Buchungen".
inline constexpr int HSRefusalsToHold = 5;

// The unique ids held back now.
QSet<QString> LoadHSHeldIds();
// Counts one more transfer that refused the reservation, with its reason; returns how many in a
// row refused it now. A reservation without unique id cannot be counted: 0.
int RecordHSRefusal(const QString &UniqueID, const QString &Reason, const TDateTime &When);
// Counts the refusal of a reservation (see RecordHSRefusal) and returns Line for the log, with
// a sentence more when this refusal holds it back. A failure to count is only noted.
QString RefuseHSReservation(const QString &UniqueID, const QString &Line);
// The reservation was taken: its refusals are forgotten.
void ClearHSRefusal(const QString &UniqueID);

// A reservation held back, as the inbox lists it.
struct THSHeldRow
{
    QString UniqueID;
    int Count = 0;
    QString Reason;
    TDateTime LastDate;
};
// Held-back reservations, the latest refused first.
QList<THSHeldRow> LoadHSHeld();
// Releases a held-back reservation: the next transfer tries it again and counts anew.
void ReleaseHSHeld(const QString &UniqueID);
