#pragma once

#include "foundation/core/datetime.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct THSReservation;

// Reservations of the channel manager that the program could not take, counted by their unique
// id over the transfers in a row that refused them (table HSREFUSAL), on the calling thread's
// connection. The channel manager delivers a reservation again until it is confirmed; one
// refused this often in a row is held back, so that it costs the transfers nothing more, until
// a user releases it in the inbox "Online-Buchungen".
inline constexpr int HSRefusalsToHold = 5;

// What the channel delivered of a reservation, never the message around it: a reservation
// without unique id is counted and named by it.
struct THSResContent
{
    QString Channel; // the source context of the channel's own id (type 14), else its source
    QString Source; // that id's source
    QString Created; // the creation moment as delivered
    QStringList Stays; // each stay's start, end and room types, dates as yyyy-mm-dd
    QDate From, To; // first arrival, last departure; invalid when no stay has them
    QString Surname; // the first surname of the global info, else of the guests

    // Adds one stay; invalid dates are kept empty and widen nothing.
    void AddStay(const QDate &from, const QDate &to, const QStringList &roomTypes);
};
THSResContent HSResContent(const THSReservation &r);

// The key a refusal is counted under: the unique id, or for a reservation without one a key
// made from its content, so that every delivery of it counts on the same row.
QString HSRefusalKey(const QString &UniqueID, const THSResContent &Content);
QString HSRefusalKey(const THSReservation &r);
// How the log names a reservation: its unique id, or without one "ohne Nummer (channel, dates,
// surname)".
QString HSReservationName(const QString &UniqueID, const THSResContent &Content);
QString HSReservationName(const THSReservation &r);

// The keys held back now.
QSet<QString> LoadHSHeldIds();
// The keys held back now, each with the stamp of the delivery held.
QHash<QString, QString> LoadHSHeldStamps();
// Whether the delivery of the key stamped Stamp is held back: the key is, and the delivery is
// not older than the one held (an older one of its reservation is taken as it comes).
bool HSIsHeld(const QHash<QString, QString> &Held, const QString &Key, const QString &Stamp);
// Counts one more transfer that refused the reservation's delivery stamped Stamp (the
// channel's text: last modification, else creation; empty when unknown), with its reason;
// returns how many in a row refused it now. Refusals count per delivery: a delivery stamped
// later than the one counted starts anew at 1, an older one is not counted (0). A reservation
// without unique id cannot be counted: 0.
int RecordHSRefusal(const QString &UniqueID, const QString &Reason, const TDateTime &When,
                    const QString &Stamp = QString());
// Counts the refusal of a reservation (see RecordHSRefusal) and returns Line for the log, with
// a sentence more when this refusal holds it back, or else with Erneut (that the next transfer
// tries it again), which the counted reason leaves out. A failure to count is only noted.
QString RefuseHSReservation(const QString &UniqueID, const QString &Line,
                            const QString &Stamp = QString(), const QString &Erneut = QString());
// The reservation's delivery stamped Stamp was taken: the refusals counted for it, or for an
// older delivery, are forgotten; those of a later delivery stay. Without Stamp, every refusal.
void ClearHSRefusal(const QString &UniqueID, const QString &Stamp = QString());
// The stamp a refusal is counted with: the delivery's last modification, else its creation;
// empty when it is implausible (THSReservation::QSStampVoid).
QString HSRefusalStamp(const THSReservation &r);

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
