#pragma once

#include <QString>

class TDDAccess;

// The number ranges for registration forms and spa cards (MELDEWESEN): one row, that of the
// company row (MandNr = 1), made by the first save; its key keeps a second workstation from
// making another.
namespace Meldewesen {

inline constexpr int MandNr = 1;

// Loads the row into the record, or sets up a new one; true when it was stored already.
bool Load(TDDAccess &record);

// Why a range cannot be stored: "Von" above "Bis", or a current number outside the range
// (0: none issued yet). Empty when it can. kind: "Meldescheine" or "Kurkarten".
QString CheckRange(const QString &kind, int von, int bis, int aktuell);

// Checks both ranges and stores the row; false after a message. A row made meanwhile by
// another workstation is saved over, not doubled.
[[nodiscard]] bool Save(TDDAccess &record, bool stored);

} // namespace Meldewesen
