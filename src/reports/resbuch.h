#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QString>

// One booking of the reservation book: its customer, the earliest arrival and latest
// departure of its reservations that are not cancelled (day 0 without any), and the total of
// its account positions that are not cancelled and have no sub-positions.
struct TResBuchZeile
{
    int BuchNr = 0;
    TDateTime Datum;
    QString Name1;
    QString Name2;
    QString Bezeichnung;
    TDateTime ResMin;
    TDateTime ResMax;
    double Summe = 0;

    friend bool operator==(const TResBuchZeile &, const TResBuchZeile &) = default;
};

// Every booking that is not cancelled and has such a position, newest number first.
QList<TResBuchZeile> LoadResBuch();
