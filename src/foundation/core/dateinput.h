#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

// How a date is typed at this program's German desks. The day comes first, then the month, then
// the year; the parts are separated by dots (or anything not a digit) or typed as digits alone:
//
//   "20.07.2021"  "20.7.2021"  "1.7.21"  "01.07."  "1.7"   separated
//   "010721"  "01072021"  "0107"                            digits alone: DDMM[YY[YY]]
//
// A missing year is the current year. A two-digit year yy lies in the hundred years that run
// from 80 years before the current year to 19 years after it: in 2026, "45" is 2045 and "46"
// is 1946. So bookings and expiry dates (ahead) and birth dates (behind) both come out right;
// a birth date more than 80 years ago is typed with four digits.
struct TDateInput
{
    QDate Date;
    QTime Time; // null when none was typed
};

// The year a two-digit year stands for, seen from the current year.
int ExpandTwoDigitYear(int yy, int currentYear);

// Reads a typed date, optionally followed by a time of day ("HH:mm" or "HH:mm:ss"). Empty when
// the text is no valid date; an empty text is no date either (callers treat it as "none").
std::optional<TDateInput> ParseGermanDate(const QString &text, const QDate &today);

// Reads a typed time of day: "14:00", "14.00", "9:30:15", or digits alone ("14", "930",
// "1400"). Empty when the text is no time of day.
std::optional<QTime> ParseGermanTime(const QString &text);
