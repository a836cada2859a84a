#pragma once

// The free rooms a booking's room assignments found under one mark of the embedded database on
// one connection (validateres.cpp): while the mark stands, a search of the same category,
// period and left-out reservations finds the same rooms, so adding a reservation, changing it
// and saving the booking search once. The save takes the mark as the one its check stood on.

#include "booking/buchung.h"
#include "booking/buchungspeicher.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TBuchung::TFreeRoomSearches
{
    QString Connection;
    TBuchungSpeicher::TStoredMark Mark;
    QHash<QString, std::vector<int>> Found;

    // The searches kept under mark on this thread's connection; those of another mark are
    // forgotten.
    static TFreeRoomSearches &Under(std::shared_ptr<TFreeRoomSearches> &kept,
                                    const TBuchungSpeicher::TStoredMark &mark);
    std::vector<int> FreeRooms(const QString &objTyp, const TDateTime &von, const TDateTime &bis,
                               const QStringList &oldRes);
};
