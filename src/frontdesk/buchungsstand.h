#pragma once

#include <QString>

class TBuchung;

// What a booking in memory holds that its save writes: its own fields, the customer, every
// reservation with its details, every stay and every account position new, changed or removed
// in memory, as one text. Two texts
// of the same booking differ exactly when something of that was changed in between; the
// booking dialog asks before it drops such a change.
QString BuchungsStand(const TBuchung &b);
