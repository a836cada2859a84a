/*
 * Builds one counting row per country and distributes a month's reservations over them. One join
 * and condition text with one set of bindings feeds three reads, so details, guests and
 * reservations cover the same selection. Each reservation is first booked whole on its customer's
 * country; then its guests from other countries move arrivals, departures, person nights and room
 * nights to their own rows, and these shares are limited by what the reservation put in. Finally
 * the rows are reordered, filtered if asked and written as report records.
 */
#include "statbeherbergung.h"

#include "booking/buchung.h"
#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/LAENDER.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/RES.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"

#include <QLocale>

#include <array>

namespace {

namespace BhR = tbl::RES;
namespace BhO = tbl::OBJEKT;
namespace BhK = tbl::KND;
namespace BhB = tbl::BUCH;
namespace BhG = tbl::BUCHGAST;
namespace BhL = tbl::LAENDER;

// A country's row and its running counts. Land and Bezeichnung stand first so that an initialiser
// with these two texts leaves the numbers at 0.
struct StatBhZeile
{
    QString Land;
    QString Bezeichnung;
    int Code = 0;
    int PersonenTage = 0;
    int ZimmerTage = 0;
    int Anreisen = 0;
    int Abreisen = 0;
};

struct StatBhGast
{
    TDateTime Von;
    TDateTime Bis;
    QString Land;
};

// The rows, the unassigned one first, and the countries by their upper-cased names.
class StatBhZeilen
{
public:
    // The unassigned row takes index 0, which Zeile relies on. Sorting by line number puts the
    // highest one at the end, where the fallback of Zeile looks for it.
    StatBhZeilen(bool letzteZeile) : m_letzteZeile(letzteZeile)
    {
        Zeilen.append({QStringLiteral("--"), QStringLiteral("Unbekannt / Ohne Zuordnung")});
        TQuery q(DDBasic->Connection(),
                 QStringLiteral("select %1, %2, %3 from %4 where %3 > 0 order by %3, %1")
                     .arg(BhL::Id, BhL::Bezeichnung, BhL::NR, BhL::TABLE));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            StatBhZeile z;
            z.Land = q.Field(0).toString();
            z.Bezeichnung = q.Field(1).toString();
            z.Code = VariantToInt(q.Field(2));
            // The first country of a name wins.
            if (!m_keys.contains(Key(z.Bezeichnung)))
                m_keys.insert(Key(z.Bezeichnung), int(Zeilen.size()));
            Zeilen << z;
        }
    }

    static QString Key(const QString &land) { return UnicodeUpper(land.trimmed()); }

    // The row of a country name; an empty name, and a country without a line number, count
    // as unassigned unless the client variant wants the last row.
    int Zeile(const QString &land) const
    {
        const QString key = Key(land);
        if (key.isEmpty())
            return 0;
        const auto it = m_keys.constFind(key);
        if (it != m_keys.constEnd())
            return it.value();
        // Without countries the last row is the unassigned one, so the index stays valid.
        return m_letzteZeile ? int(Zeilen.size()) - 1 : 0;
    }

    QList<StatBhZeile> Zeilen;

private:
    bool m_letzteZeile;
    QHash<QString, int> m_keys;
};

// AK2 does not enter the person figures: 2 Erw, 1 AK1 and 1 AK2 give 3.
int StatBhPersonen(const TStatDetail &d)
{
    return d.Erw + d.AK1;
}

} // namespace

TReportSource BeherbergungSource(const TBeherbergungAuswahl &a)
{
    const TStatMonat &m = a.Monat;
    StatBhZeilen zeilen(a.LetzteZeile);

    // Departures on the month's first day count as well.
    QString joinsWhere
        = QStringLiteral("left join %1 b on b.%2 = r.%3 left join %4 kc on kc.%5 = b.%6 left "
                         "join %7 o on o.%8 = r.%9 ")
              .arg(BhB::TABLE, BhB::BUCH_NR, BhR::RES_BUCHNR, BhK::TABLE, BhK::KND_NR,
                   BhB::BUCH_KNDNR, BhO::TABLE, BhO::OBJ_NR, BhR::RES_OBJ)
        + QStringLiteral("where r.%1 <> 1 and r.%2 < :NACH and r.%3 >= :VON and r.%4 = 0 and "
                         "r.%5 >= :STATUS and r.%5 <= 4 and o.%6 >= 1")
              .arg(BhR::RES_DATASTORNO, BhR::RES_VON, BhR::RES_BIS, BhR::RES_TYP, BhR::RES_STATUS,
                   BhO::OBJ_BEHERBERGUNG);
    // The condition on o also drops reservations without a matching room row, since a comparison
    // with null does not pass. The statements sharing this text must name the reservation table r
    // and bind these same parameters.
    QHash<QString, QVariant> bindings = {{QStringLiteral("VON"), QVariant::fromValue(m.Von())},
                                         {QStringLiteral("NACH"), QVariant::fromValue(m.Nach())},
                                         {QStringLiteral("STATUS"), a.OhneCheckIn ? 0 : 1}};
    // Placeholder and value are added together; house 0 adds neither.
    if (a.Haus) {
        joinsWhere += QStringLiteral(" and o.%1 = :HAUS").arg(BhO::OBJ_HAUS);
        bindings.insert(QStringLiteral("HAUS"), a.Haus);
    }
    const QHash<int, QList<TStatDetail>> details = StatDetails(joinsWhere, bindings);

    QHash<int, QList<StatBhGast>> gaeste;
    {
        // The first arg call fills %1 to %9 and leaves %10 for the second. joinsWhere comes after
        // the inner joins because it holds further joins and then the where clause.
        TQuery q(DDBasic->Connection(),
                 QStringLiteral("select g.%1, g.%2, g.%3, gk.%4 from %5 g inner join %6 gk on "
                                "gk.%7 = g.%8 inner join %9 r on r.%10 = g.%1 ")
                         .arg(BhG::BG_RESNR, BhG::BG_VON, BhG::BG_BIS, BhK::KND_LAND, BhG::TABLE,
                              BhK::TABLE, BhK::KND_NR, BhG::BG_KNDNR, BhR::TABLE)
                         .arg(BhR::RES_NR)
                     + joinsWhere
                     + QStringLiteral(" order by g.%1, g.%2, g.%3")
                           .arg(BhG::BG_RESNR, BhG::BG_VON, BhG::BG_BIS));
        q.SetParams(bindings);
        q.Open();
        for (; !q.Eof(); q.Next())
            gaeste[VariantToInt(q.Field(0))].append({VariantToDateTime(q.Field(1)).dateOnly(),
                                                     VariantToDateTime(q.Field(2)).dateOnly(),
                                                     q.Field(3).toString()});
    }

    TQuery q(DDBasic->Connection(),
             QStringLiteral("select r.%1, r.%2, r.%3, r.%4, kc.%5 from %6 r %7 order by r.%1")
                 .arg(BhR::RES_NR, BhR::RES_VON, BhR::RES_BIS, BhR::RES_STATUS, BhK::KND_LAND,
                      BhR::TABLE, joinsWhere));
    q.SetParams(bindings);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const int resNr = VariantToInt(q.Field(0));
        const TDateTime von = VariantToDateTime(q.Field(1)).dateOnly();
        const TDateTime bis = VariantToDateTime(q.Field(2)).dateOnly();
        const int status = VariantToInt(q.Field(3));
        const QString kundeLand = q.Field(4).toString();
        const int kunde = zeilen.Zeile(kundeLand);
        StatBhZeile &k = zeilen.Zeilen[kunde];
        const QList<TStatDetail> dets = details.value(resNr);

        // The first detail's persons and every later increase arrive, and as many depart.
        int bewegung = 0;
        // Details with 2, 3, 1 and 2 persons give 2 + 1 + 0 + 1 = 4: a drop adds nothing, and a
        // rise after it counts again.
        for (int i = 0; i < dets.size(); ++i)
            bewegung += i == 0 ? StatBhPersonen(dets[0])
                               : std::max(0, StatBhPersonen(dets[i]) - StatBhPersonen(dets[i - 1]));
        const bool anreise = status != resMovedIn && m.Enthaelt(von);
        const bool abreise = status != resMovedIn && m.Enthaelt(bis);
        // What guests of other countries may still take from the customer's movements. With 2
        // persons arriving, a third such guest finds 0 left and changes nothing.
        int anreisenFrei = anreise ? bewegung : 0;
        int abreisenFrei = abreise ? bewegung : 0;
        k.Anreisen += anreisenFrei;
        k.Abreisen += abreisenFrei;

        // What each night of the month put in: persons, and whether the room night is still
        // the customer's.
        std::array<int, 32> personen {};
        std::array<bool, 32> zimmer {};
        // The night before the departure day is the last one. A stay from the 30th of the month
        // before to the 3rd covers days 1 and 2; one leaving on the 1st covers none, though its
        // departure can still count.
        const int erste = std::max(1, m.TagIm(von));
        const int letzte = std::min(m.Tage(), m.TagIm(bis) - 1);
        for (int d = erste; d <= letzte; ++d) {
            // A night for which no detail is found uses the first detail's persons; a reservation
            // without details counts room nights but no persons.
            const TStatDetail *det = StatDetailAm(dets, m.Von().addDays(d - 1));
            if (!det && !dets.isEmpty())
                det = &dets.first();
            personen[d] = det ? StatBhPersonen(*det) : 0;
            zimmer[d] = true;
            k.ZimmerTage += 1;
            k.PersonenTage += personen[d];
        }

        for (const StatBhGast &g : gaeste.value(resNr)) {
            if (StatBhZeilen::Key(g.Land) == StatBhZeilen::Key(kundeLand))
                continue;
            // Two different names can share a row, for instance when neither has a country row;
            // nothing would move then.
            const int gz = zeilen.Zeile(g.Land);
            if (gz == kunde)
                continue;
            StatBhZeile &z = zeilen.Zeilen[gz];
            StatBhZeile &c = zeilen.Zeilen[kunde];
            if (status != resMovedIn && m.Enthaelt(g.Von)) {
                // A guest arriving later in a stay begun before the month is an arrival of its
                // own; one arriving with the reservation takes it from the customer.
                if (!anreise)
                    ++z.Anreisen;
                else if (anreisenFrei > 0) {
                    --anreisenFrei;
                    --c.Anreisen;
                    ++z.Anreisen;
                }
            }
            // Departures follow the same rule with their own remainder, so a guest can move an
            // arrival without a departure.
            if (status != resMovedIn && m.Enthaelt(g.Bis)) {
                if (!abreise)
                    ++z.Abreisen;
                else if (abreisenFrei > 0) {
                    --abreisenFrei;
                    --c.Abreisen;
                    ++z.Abreisen;
                }
            }
            // A guest's dates may reach beyond the reservation; only nights that the reservation
            // itself put in can move.
            const int gErste = std::max(erste, m.TagIm(g.Von));
            const int gLetzte = std::min(letzte, m.TagIm(g.Bis) - 1);
            for (int d = gErste; d <= gLetzte; ++d) {
                // With 2 persons in the night, the first guest takes one person night and the room
                // night, the second the other person night, a third nothing. The sum over the rows
                // stays the same.
                if (personen[d] > 0) {
                    --personen[d];
                    --c.PersonenTage;
                    ++z.PersonenTage;
                }
                if (zimmer[d]) {
                    zimmer[d] = false;
                    --c.ZimmerTage;
                    ++z.ZimmerTage;
                }
            }
        }
    }

    QList<StatBhZeile> rows;
    // Starting at 1 and wrapping by the remainder reads 3 rows as 1, 2, 0.
    for (int i = 1; i <= zeilen.Zeilen.size(); ++i) {
        // The unassigned row last.
        const StatBhZeile &z = zeilen.Zeilen[i % zeilen.Zeilen.size()];
        if (a.LeereAusblenden && z.ZimmerTage <= 0 && z.PersonenTage <= 0 && z.Anreisen <= 0
            && z.Abreisen <= 0)
            continue;
        rows << z;
    }
    // Reached only with LeereAusblenden, since the unassigned row always exists; the report then
    // still gets a record.
    if (rows.isEmpty())
        rows.append({QStringLiteral("---"), QStringLiteral("Kein Ergebnis")});

    TStatRecords records;
    records.Field(QStringLiteral("Beherbergung.Land"), TFieldClass::Text);
    records.Field(QStringLiteral("Beherbergung.Bezeichnung"), TFieldClass::Text);
    // The fields are filled by position below, so their order must match the values array.
    for (const char *n : {"Code", "Personentage", "Zimmertage", "Anreisen", "Abreisen"})
        records.Field(QStringLiteral("Beherbergung.") + QLatin1String(n), TFieldClass::Integer);
    for (const StatBhZeile &z : rows) {
        QSqlRecord r = records.NewRow();
        const QVariant values[]
            = {z.Land, z.Bezeichnung, z.Code, z.PersonenTage, z.ZimmerTage, z.Anreisen, z.Abreisen};
        for (int i = 0; i < 7; ++i)
            r.setValue(i, values[i]);
        records.Rows << r;
    }
    TReportSource src = records.Source(QStringLiteral("Beherbergungsstatistik"));
    src.Params = {{QStringLiteral("Monat"), m.Monat}, {QStringLiteral("Jahr"), m.Jahr}};
    return src;
}
