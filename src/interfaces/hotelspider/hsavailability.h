#pragma once

#include "foundation/core/datetime.h"
#include "interfaces/hotelspider/otamessages.h"

#include <QList>
#include <QString>
#include <QStringList>

// How the availability is sent: crMax sends every day of the window twice (room totals, then free
// rooms); crMaxRenew only the stretches of days that reservations changed since the last send.
enum THSCalcRoomType { crMax, crMaxRenew, crDateRange, crNew };

// One offered category's days: how many of its offered rooms are occupied each night, and
// whether a changed reservation touches the night (what renew mode sends).
struct THSCategoryDays
{
    QString ObjTyp;  // the category's key
    QString HSID;    // the channel manager's room type
    int Rooms = 0;   // offered rooms of the category
    QList<int> Count;
    QList<bool> Touched;
};

// The window from today to 31 December of next year, one column per night, and one row per
// offered category with a room-type ID, ordered by that ID.
struct THSDataArray
{
    TDateTime Today;
    QStringList Dates; // "yyyy-mm-dd" per column
    QList<THSCategoryDays> Rows;
};

// crMax when no reservation of a category with a room-type ID is marked sent (nothing sent yet,
// or everything marked again), else crMaxRenew.
THSCalcRoomType ChooseCalcRoomType();

// Counts the occupied rooms per category and night into Data and marks what is to be sent: in
// crMax every counted reservation of the window; in crMaxRenew the changed ones and the copies of
// rewritten or deleted ones. A reservation counts through its room only, when room and category
// are offered; it occupies the nights from arrival to the night before departure.
void CalcRooms(THSCalcRoomType CalcType, THSDataArray &Data, const TDateTime &Today = TDateTime::Today());

// Cuts the table into entries of equal counts, at most seven nights each: crMax two passes
// (count type "1" with the rooms, then "14" with the free rooms), crMaxRenew one pass of free
// rooms over the touched nights only.
TListInventoryUpdate CutInventory(const THSDataArray &Data, THSCalcRoomType CalcType);

// After an accepted entry: the due reservations of its room type overlapping its nights become
// sent when their last night is among them (RES_HSBIS their departure), else stay due with
// RES_HSBIS the entry's last night; the due copies of rewritten reservations there are removed. One
// transaction.
void ResetHSStatus(const TEntryInventoryUpdate &Entry);
