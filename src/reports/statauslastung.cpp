/*
 * Marks occupied nights in a grid of rooms by days while the month's reservations are walked, then
 * writes one record per room that takes part in the statistics. The position in walk.Zimmer() ties
 * the two steps together: the callback writes by it and the output loop reads by it.
 */
#include "statauslastung.h"

#include "booking/buchung.h"

#include <array>

std::optional<TReportSource> AuslastungSource(const TStatMonatAuswahl &auswahl)
{
    const TStatMonatWalk walk(auswahl);
    // Slot 0 stays unused so that the day number is the index.
    QList<std::array<int, 32>> nights(walk.Zimmer().size(), std::array<int, 32> {});
    const bool done = walk.Walk([&](const TStatRes &r) {
        if (r.Zimmer < 0 || r.Status == resOffer)
            return;
        // Assigning 1 instead of adding keeps a shared night at 1 in the sum.
        for (int d = r.ErsteNacht; d <= r.LetzteNacht; ++d)
            nights[r.Zimmer][d] = 1;
    });
    if (!done)
        return std::nullopt;

    TStatRecords records;
    StatObjektFields(records);
    const int tag1 = records.Field(QStringLiteral("Tag.1"), TFieldClass::Integer);
    for (int d = 2; d <= 31; ++d)
        records.Field(QStringLiteral("Tag.%1").arg(d), TFieldClass::Integer);
    const int summe = records.Field(QStringLiteral("Tag.Summe"), TFieldClass::Integer);
    for (int i = 0; i < walk.Zimmer().size(); ++i) {
        const TStatZimmer &z = walk.Zimmer()[i];
        if (z.StatUse < 1)
            continue;
        QSqlRecord row = records.NewRow();
        StatObjektValues(row, z);
        int sum = 0;
        for (int d = 1; d <= 31; ++d) {
            row.setValue(tag1 + d - 1, nights[i][d]);
            sum += nights[i][d];
        }
        row.setValue(summe, sum);
        records.Rows << row;
    }
    TReportSource src = records.Source(QStringLiteral("Auslastungsstatistik"));
    src.Params = auswahl.Params();
    return src;
}
