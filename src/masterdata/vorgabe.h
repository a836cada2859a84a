#pragma once

#include "foundation/core/datetime.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class TDDAccess;
class TDDFieldValues;

// The hotel-wide defaults of the company row (MANDANT, M_NR = 1) as "Einstellungen / Vorgaben"
// stores them. The hotel's address and bank data in the same row belong to "Hoteldaten"; each
// window writes only its own columns, so that both can be open on two workstations at once.
namespace Vorgabe {

// The columns the settings write: every default and switch, the bed tax's details included.
const QStringList &Columns();

// "Optionen verwerfen": the days after an option's expiry at which it is discarded, -1 when
// options are never discarded. A stored 0 discards on the day of expiry.
int OptionsFinal(bool discard, int days);
bool OptionsDiscarded(int stored);

// The spa tax and the bed tax are not charged (0), included in lodging (1) or shown
// separately (2). The bed tax keeps its mode in two columns: M_BETTENSTEUER 0 is not charged
// (M_BETTENSTEUERINKL then keeps what it was), else M_BETTENSTEUERINKL 1 is included.
int BettenSteuerMode(int bettenSteuer, int inkl);
void SetBettenSteuerMode(TDDFieldValues &values, int mode);

// A typed check-in or check-out time as the column stores it: the time of day on day 0.
// False when the text is no time of day.
bool TimeOfDay(const QString &text, TDateTime &stored);

// What stops the settings from being stored, with the column whose control gets the focus;
// an empty Text when nothing does. Checked on the record's values before anything is written.
struct TProblem
{
    QString Text;
    QString Column;
    bool Warning = false; // shown as a warning, not as an information
};
TProblem Check(TDDFieldValues &values);

// "Einzelposition" (M_BETTENSTEUERAUSWEIS 0) posts the bed tax as a position of its own, which
// needs the service that carries it.
bool NeedsBettenSteuerService(int ausweis, const QString &serviceGuid);
const QString &BettenSteuerServiceMissingText();

// Stores the settings: a new row (M_NR = 1) whole, a stored one only in Columns(). False after
// the record layer's message; nothing is stored then.
[[nodiscard]] bool Save(TDDAccess &mand, bool isNew);

} // namespace Vorgabe
