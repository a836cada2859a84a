#pragma once

#include "foundation/core/datetime.h"

#include <QString>
#include <QVariant>

// The rules that the spa-tax rates (KURTAXE) and the bed-tax thresholds (BETTENSTEUER) hold
// before a row is stored.
namespace TaxRates {

// Two active spa-tax rates valid from one day would make the posting pick one at random: the
// message when another active rate than ownNr (null for a new row) starts on that day, else
// empty.
QString KurtaxeDayTaken(const TDateTime &gueltigAb, const QVariant &ownNr);

// Amounts, thresholds and rates are never negative: the message naming the field's caption,
// else empty.
QString NegativeText(const QString &caption, double value);

} // namespace TaxRates
