/*
 * Both proposals are computed from their arguments alone, and every date is cut to its day first,
 * so that a time of day never shifts a comparison.
 */
#include "frontdesk/anzahlung.h"

#include "foundation/money/money.h"

TDateTime AnzFaelligVorschlag(const TReservList &list, const TDateTime &BuchDatum,
                              const TDateTime &heute, int Tage, int Typ)
{
    const TDateTime today = heute.dateOnly();
    if (list.empty())
        return today;
    TDateTime due = list.front()->von.dateOnly();
    for (size_t i = 1; i < list.size(); ++i) {
        const TDateTime arrival = list[i]->von.dateOnly();
        if (arrival >= today && arrival < due)
            due = arrival;
    }
    // With today the 10th, an arrival on the 20th and Tage 14, the 6th is already past, so today
    // is proposed.
    if (Typ == 0) {
        const TDateTime d = due.addDays(-Tage);
        return d > today ? d : today;
    }
    if (Typ == 1) {
        const TDateTime d = BuchDatum.dateOnly().addDays(Tage);
        return d > today ? d : today;
    }
    return due;
}

TAnzahlungVorschlag AnzahlungVorschlag(double offenerSaldo, const TDateTime &heute)
{
    return {RoundMoney(offenerSaldo * 0.25), heute.dateOnly().addDays(14)};
}
