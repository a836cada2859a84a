/*
 * Adds up the adults and children of each night per room and turns the sums into one report row
 * per room. The walk hands over the reservations, whose persons go into a table by room index and
 * day; fields and rows are made only after the walk has run to its end. The rows keep the walk's
 * order of rooms.
 */
#include "statgastvorschau.h"

#include "booking/buchung.h"

#include <array>

namespace {

// Adults, children of class 1 and of class 2 of one night.
using StatGastNacht = std::array<int, 3>;

} // namespace

std::optional<TReportSource> GastvorschauSource(const TStatMonatAuswahl &auswahl)
{
    const TStatMonatWalk walk(auswahl, true);
    // Days are used as indexes directly, so each room has 32 entries and entry 0 stays unused.
    QList<std::array<StatGastNacht, 32>> nights(walk.Zimmer().size(),
                                                std::array<StatGastNacht, 32> {});
    const TStatMonat &m = auswahl.Monat;
    const bool done = walk.Walk([&](const TStatRes &r) {
        // A no-show's guest did not come: the kitchen plans no meals for the nights left.
        if (r.Zimmer < 0 || r.Status == resOffer || r.Status == resNoShow)
            return;
        for (int d = r.ErsteNacht; d <= r.LetzteNacht; ++d) {
            // Day 1 is the month's first date, hence d - 1. A night before the first detail has
            // none and counts nobody.
            const TStatDetail *det = StatDetailAm(r.Details, m.Von().addDays(d - 1));
            if (!det)
                continue;
            StatGastNacht &n = nights[r.Zimmer][d];
            n[0] += det->Erw;
            n[1] += det->AK1;
            n[2] += det->AK2;
        }
    });
    if (!done)
        return std::nullopt;

    static const char *const classes[] = {"AnzErw", "AnzAK1", "AnzAK2"};
    TStatRecords records;
    StatObjektFields(records);
    const int tag1 = records.Field(QStringLiteral("Tag.1.AnzErw"), TFieldClass::Integer);
    for (int d = 1; d <= 31; ++d)
        for (int k = 0; k < 3; ++k)
            if (d > 1 || k > 0)
                records.Field(QStringLiteral("Tag.%1.%2").arg(d).arg(QLatin1String(classes[k])),
                              TFieldClass::Integer);
    const int summe = records.Field(QStringLiteral("Tag.Summe.AnzErw"), TFieldClass::Integer);
    records.Field(QStringLiteral("Tag.Summe.AnzAK1"), TFieldClass::Integer);
    records.Field(QStringLiteral("Tag.Summe.AnzAK2"), TFieldClass::Integer);
    records.Field(QStringLiteral("Tag.Summe.Gesamt"), TFieldClass::Integer);
    for (int i = 0; i < walk.Zimmer().size(); ++i) {
        const TStatZimmer &z = walk.Zimmer()[i];
        // Such a room's persons were counted but get no row.
        if (z.StatUse < 1)
            continue;
        QSqlRecord row = records.NewRow();
        StatObjektValues(row, z);
        StatGastNacht sum {};
        for (int d = 1; d <= 31; ++d)
            for (int k = 0; k < 3; ++k) {
                // The fields were defined by day, then class, without a gap: the children of class
                // 1 on day 2 are at tag1 + 4.
                row.setValue(tag1 + (d - 1) * 3 + k, nights[i][d][k]);
                sum[k] += nights[i][d][k];
            }
        for (int k = 0; k < 3; ++k)
            row.setValue(summe + k, sum[k]);
        row.setValue(summe + 3, sum[0] + sum[1] + sum[2]);
        records.Rows << row;
    }
    TReportSource src = records.Source(QStringLiteral("Gastvorschau"));
    src.Params = auswahl.Params();
    return src;
}
