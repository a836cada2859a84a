#pragma once

#include "foundation/core/datetime.h"

#include <QString>
#include <QStringList>

// What a booking from outside (a channel reservation, a portal booking) may ask for before the
// program takes it. Both takeovers ask here, so that they refuse alike.
struct TOnlineLimits
{
    // A stay starts no later than this many months after today (and not before 1900).
    int MaxMonthsAhead = 24;
    // A stay has at least one night and at most this many.
    int MaxNights = 365;

    // What either may be set to at most (from 1): within these no stay reaches the last day a
    // date can hold.
    static constexpr int MonthsAheadBound = 120;
    static constexpr int NightsBound = 3650;

    // Company-wide parameters (table DBParam) by these names; a missing or unreadable one, or
    // one outside its bounds, keeps its default.
    static inline const QString KeyMonthsAhead = QStringLiteral("OnlineBuchung.MaxMonateVoraus");
    static inline const QString KeyNights = QStringLiteral("OnlineBuchung.MaxNaechte");
    // Reads them on the calling thread's connection.
    static TOnlineLimits Read();
    // Stores both in one transaction (inside a caller's save, in that one). False after the
    // message, also for a value outside its bounds; then nothing is stored.
    [[nodiscard]] bool Save() const;
};

// Why a stay from Arrival to Departure (whole days) cannot be taken on Today: a German clause
// ("die Anreise ... liegt ..."); empty when it can.
QString OnlineStayProblem(const TDateTime &Arrival, const TDateTime &Departure,
                          const TDateTime &Today, const TOnlineLimits &Limits);
// Why a number of guests cannot be taken: a German clause; empty when it can.
QString OnlineGuestCountProblem(int Count);

// A text cut to the length of its column in the table's definition (a column without length
// takes it whole). When it is cut, Notes receives a German line naming Owner, the column and
// the length.
QString OnlineCutToColumn(const QString &Table, const QString &Column, const QString &Value,
                          const QString &Owner, QStringList *Notes);
// The note for a text cut to Length characters.
QString OnlineCutNote(const QString &Owner, const QString &Column, int Length);
