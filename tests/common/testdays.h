#pragma once

#include "foundation/core/datetime.h"

#include <QDate>

// Day 1 is the first of March 2027: a fixed spring ahead of every test run, so a booking of a
// test never lies in the past, and day numbers in a test read like the nights of a stay.
inline TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2027, 3, 1)).addDays(d - 1);
}
