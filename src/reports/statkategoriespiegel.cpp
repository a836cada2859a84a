/*
 * Counts the occupied rooms per category and night, and beside them the reservations per night by
 * kind. One walk over the month fills both: a mark per room and night, and four rows of counters.
 * The marks are then added up by the category of the room, after which the category rows are
 * written, followed by the four summary rows. Both kinds share one record layout, told apart by
 * their Satzart.
 */
#include "statkategoriespiegel.h"

#include "booking/buchung.h"
#include "db/tables/OBJTYP.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"

#include <QMap>

#include <array>

namespace {

using StatSpiegelTage = std::array<int, 32>;

// What one category row shows; Tage is indexed by the day, entry 0 unused.
struct StatSpiegelKategorie
{
    QString Kuerzel;
    QString Bez;
    int Anzahl = 0;
    StatSpiegelTage Tage {};
};

// The values index sums and the names of the summary rows, so all three have to keep the same
// order.
enum StatSpiegelSumme { ssAngebote, ssOptionen, ssFest, ssUeberbuchungen };

} // namespace

std::optional<TReportSource> KategoriespiegelSource(const TStatMonatAuswahl &auswahl)
{
    const TStatMonatWalk walk(auswahl);
    QList<StatSpiegelTage> rooms(walk.Zimmer().size(), StatSpiegelTage {});
    std::array<StatSpiegelTage, 4> sums {};
    const bool done = walk.Walk([&](const TStatRes &r) {
        // A reservation that matches no case keeps -1 and is counted in no summary row, though it
        // can still occupy its room.
        int summe = -1;
        // The missing room is tested first, so an offer without a room counts as an overbooking
        // and not as an offer.
        if (r.Zimmer < 0)
            summe = ssUeberbuchungen;
        else if (r.Status == resOffer)
            summe = ssAngebote;
        else if (r.Typ == rtOption)
            summe = ssOptionen;
        else if (r.Typ == rtFest)
            summe = ssFest;
        for (int d = r.ErsteNacht; d <= r.LetzteNacht; ++d) {
            // Set and not added: two reservations of one room in the same night still make one
            // occupied room, while the summary below counts both.
            if (r.Zimmer >= 0 && r.Status != resOffer)
                rooms[r.Zimmer][d] = 1;
            if (summe >= 0)
                ++sums[summe][d];
        }
    });
    if (!done)
        return std::nullopt;

    // The categories by their short code, compared without regard to case.
    namespace T = tbl::OBJTYP;
    QMap<QString, StatSpiegelKategorie> kategorien;
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1, %2 from %3").arg(T::OBJT_KUERZEL, T::OBJT_BEZ, T::TABLE));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const QString kuerzel = q.Field(0).toString();
        // Of two codes that differ only in case, the one read later replaces the other.
        kategorien.insert(UnicodeUpper(kuerzel), {kuerzel, q.Field(1).toString()});
    }
    for (int i = 0; i < walk.Zimmer().size(); ++i) {
        const TStatZimmer &z = walk.Zimmer()[i];
        const auto it = kategorien.find(UnicodeUpper(z.Typ));
        // A room out of service offers no bed; a room without a known category is left out
        // alone.
        if (z.Inaktiv || it == kategorien.end())
            continue;
        ++it->Anzahl;
        for (int d = 1; d <= 31; ++d)
            it->Tage[d] += rooms[i][d];
    }

    TStatRecords records;
    const int kurz = records.Field(QStringLiteral("Kategorie.KurzBez"), TFieldClass::Text);
    records.Field(QStringLiteral("Kategorie.Bez"), TFieldClass::Text);
    records.Field(QStringLiteral("Kategorie.Anzahl"), TFieldClass::Integer);
    const int kTag1 = records.Field(QStringLiteral("Kategorie.Tag.1"), TFieldClass::Integer);
    for (int d = 2; d <= 31; ++d)
        records.Field(QStringLiteral("Kategorie.Tag.%1").arg(d), TFieldClass::Integer);
    const int sKurz = records.Field(QStringLiteral("Summe.KurzBez"), TFieldClass::Text);
    records.Field(QStringLiteral("Summe.Bez"), TFieldClass::Text);
    const int sTag1 = records.Field(QStringLiteral("Summe.Tag.1"), TFieldClass::Integer);
    for (int d = 2; d <= 31; ++d)
        records.Field(QStringLiteral("Summe.Tag.%1").arg(d), TFieldClass::Integer);
    const int satzart = records.Field(QStringLiteral("Satzart"), TFieldClass::Text);

    // Category and summary rows fill different halves of the record, so every field is preset
    // here: texts empty, numbers 0.
    auto zeroed = [&] {
        QSqlRecord row = records.NewRow();
        for (int i = 0; i < row.count(); ++i)
            row.setValue(i,
                         i == kurz || i == kurz + 1 || i == sKurz || i == sKurz + 1 || i == satzart
                             ? QVariant(QString())
                             : QVariant(0));
        return row;
    };
    // The map runs in the order of its upper-case keys, which gives the rows their order.
    for (const StatSpiegelKategorie &k : kategorien) {
        if (k.Anzahl == 0)
            continue;
        QSqlRecord row = zeroed();
        row.setValue(kurz, k.Kuerzel);
        row.setValue(kurz + 1, k.Bez);
        row.setValue(kurz + 2, k.Anzahl);
        // The day fields lie side by side, so day 1 is kTag1 itself and day 31 is kTag1 + 30.
        for (int d = 1; d <= 31; ++d)
            row.setValue(kTag1 + d - 1, k.Tage[d]);
        row.setValue(satzart, QStringLiteral("D"));
        records.Rows << row;
    }
    const QString names[] = {QStringLiteral("Angebote"), QStringLiteral("Optionen"),
                             QStringLiteral("Fest/Definitiv"), QStringLiteral("Überbuchungen")};
    for (int s = 0; s < 4; ++s) {
        QSqlRecord row = zeroed();
        row.setValue(sKurz, names[s]);
        row.setValue(sKurz + 1, names[s]);
        for (int d = 1; d <= 31; ++d)
            row.setValue(sTag1 + d - 1, sums[s][d]);
        row.setValue(satzart, QStringLiteral("S"));
        records.Rows << row;
    }
    TReportSource src = records.Source(QStringLiteral("Kategoriespiegel"));
    src.Params = auswahl.Params();
    return src;
}
