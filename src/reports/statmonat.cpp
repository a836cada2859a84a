/*
 * Provides what the monthly room reports share: the parameters of the selection, the list of
 * rooms, a walk over the month's reservations and a collector of fields and rows. A walk reads its
 * rooms when it is built; Walk then hands over the reservations with the index of their room in
 * that list and their nights within the month. A report counts with these, defines its fields in
 * TStatRecords, fills rows and takes the source from there. Fields are addressed by position, so
 * the order in which they are defined has to match the order in which values are written.
 */
#include "statmonat.h"

#include "db/tables/OBJEKT.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/indexhint.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"

#include <QSet>
#include <QSqlField>

#include <algorithm>
#include <optional>

namespace {

namespace StatO = tbl::OBJEKT;
namespace StatR = tbl::RES;
namespace StatD = tbl::RESDET;

// Types without a case of their own are stored as text.
QMetaType StatMetaType(TFieldClass c)
{
    switch (c) {
    case TFieldClass::Integer:
        return QMetaType::fromType<int>();
    case TFieldClass::Float:
        return QMetaType::fromType<double>();
    case TFieldClass::Boolean:
        return QMetaType::fromType<bool>();
    case TFieldClass::Date:
        return QMetaType::fromType<TDateTime>();
    default:
        return QMetaType::fromType<QString>();
    }
}

} // namespace

QList<QPair<QString, QVariant>> TStatMonat::Params() const
{
    QList<QPair<QString, QVariant>> p = {{QStringLiteral("Tage"), Tage()},
                                         {QStringLiteral("Monat"), Monat},
                                         {QStringLiteral("Jahr"), Jahr}};
    // There are 31 weekdays whatever the month's length; days past its end repeat the last one. In
    // a month of 30 days, day 31 gives min(31, 30) - 1 = 29 days after the first, which is the
    // 30th.
    for (int d = 1; d <= 31; ++d)
        p.append({QStringLiteral("Wochentag.Tag.%1").arg(d),
                  Erster().addDays(std::min(d, Tage()) - 1).dayOfWeek()});
    return p;
}

// The list has to be sorted by start, as the last detail that has begun wins: with details from 1
// and 5 May, the 4th gives the first and the 5th the second. Null for an empty list or a day
// before the first start. The pointer leads into the list and holds as long as that is unchanged.
const TStatDetail *StatDetailAm(const QList<TStatDetail> &details, const TDateTime &day)
{
    const TStatDetail *found = nullptr;
    for (const TStatDetail &d : details)
        if (d.Von.dateOnly() <= day.dateOnly())
            found = &d;
    return found;
}

// The text passed in follows the join of the reservations, so it can add joins and a condition on
// the alias r. A reservation without details has no entry in the result.
QHash<int, QList<TStatDetail>> StatDetails(const QString &joinsWhere,
                                           const QHash<QString, QVariant> &bindings)
{
    TQuery q(
        DDBasic->Connection(),
        QStringLiteral("select d.%1, d.%2, d.%3, d.%4, d.%5 from %6 d inner join %7 r on r.%8 = "
                       "d.%1 %9")
            .arg(StatD::RDET_RESNR, StatD::RDET_VON, StatD::RDET_ANZERW, StatD::RDET_ANZAK1,
                 StatD::RDET_ANZAK2, StatD::TABLE, StatR::TABLE, StatR::RES_NR, joinsWhere));
    q.SetParams(bindings);
    q.Open();
    QHash<int, QList<TStatDetail>> out;
    for (; !q.Eof(); q.Next())
        out[VariantToInt(q.Field(0))].append({VariantToDateTime(q.Field(1)),
                                              VariantToInt(q.Field(2)), VariantToInt(q.Field(3)),
                                              VariantToInt(q.Field(4))});
    // A reservation has a few details: sorted here, not by the database over all of them.
    for (QList<TStatDetail> &d : out)
        std::stable_sort(d.begin(), d.end(), [](const TStatDetail &a, const TStatDetail &b) {
            // Details with the same start keep the order they were read in, and StatDetailAm then
            // takes the later one.
            return a.Von < b.Von;
        });
    return out;
}

// Enters the field in the column list and in the blank record together, so that both have the same
// order. The index returned is the field's place in the record; fields defined one after another
// have consecutive indexes, which the reports use to reach a whole month from the index of day 1.
int TStatRecords::Field(const QString &name, TFieldClass fieldClass)
{
    m_columns.Value(name, QString(), fieldClass);
    m_blank.append(QSqlField(name, StatMetaType(fieldClass)));
    return m_blank.count() - 1;
}

TReportSource TStatRecords::Source(const QString &repTyp) const
{
    TReportSource src;
    src.RepTyp = repTyp;
    src.Rows = Rows;
    // Copied into the function below, so the source can define its fields after these records are
    // gone.
    const TListColumns columns = m_columns;
    src.DefineFields = [columns](TL20_ *ll, const QSqlRecord &row, bool empty) {
        columns.Define(ll, row, empty);
    };
    return src;
}

// Has to be called before other fields are defined, because StatObjektValues writes from index 0.
void StatObjektFields(TStatRecords &r)
{
    r.Field(QStringLiteral("Objekt.Nr"), TFieldClass::Integer);
    for (const char *t : {"Typ", "Bez", "KurzBez"})
        r.Field(QStringLiteral("Objekt.") + QLatin1String(t), TFieldClass::Text);
    for (const char *n :
         {"Haus", "Aufgang", "Etage", "Gruppe", "Betten", "BettenZus", "Onvara", "Inaktiv"})
        r.Field(QStringLiteral("Objekt.") + QLatin1String(n), TFieldClass::Integer);
}

void StatObjektValues(QSqlRecord &row, const TStatZimmer &z)
{
    // In the order of StatObjektFields: the number, three texts, eight integers. The index is the
    // only link between a value and its field.
    const QVariant values[] = {z.Nr,    z.Typ,    z.Bez,    z.KurzBez,   z.Haus,   z.Aufgang,
                               z.Etage, z.Gruppe, z.Betten, z.BettenZus, z.Onvara, z.Inaktiv};
    int i = 0;
    for (const QVariant &v : values)
        row.setValue(i++, v);
}

// The houses that occur among the rooms, in ascending order; rooms without a house add no entry.
QList<int> StatHaeuser()
{
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select distinct %1 from %2 order by %1")
                 .arg(StatO::OBJ_HAUS, StatO::TABLE));
    q.Open();
    QList<int> out;
    for (; !q.Eof(); q.Next())
        if (!q.Field(0).isNull())
            out << VariantToInt(q.Field(0));
    return out;
}

QList<QPair<QString, QVariant>> TStatMonatAuswahl::Params() const
{
    QList<QPair<QString, QVariant>> p = Monat.Params();
    // House 0 means that no house is selected; the walk sets no filter for it.
    p.append({QStringLiteral("Filter.Haus"), Haus});
    p.append({QStringLiteral("Option.Optionen"), Optionen});
    return p;
}

// Reads the rooms of the selected house, or all of them, by type and number. Rooms that are
// inactive or take no part in the occupancy are included, so a report has to leave them out
// itself.
TStatMonatWalk::TStatMonatWalk(const TStatMonatAuswahl &auswahl, bool mitDetails)
    : m_auswahl(auswahl), m_mitDetails(mitDetails)
{
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1, %2, %3, %4, %5, %6, %7, %8, %9, ")
                     .arg(StatO::OBJ_NR, StatO::OBJ_TYP, StatO::OBJ_BEZ, StatO::OBJ_KURZBEZ,
                          StatO::OBJ_HAUS, StatO::OBJ_AUFGANG, StatO::OBJ_ETAGE, StatO::OBJ_GRUPPE,
                          StatO::OBJ_BETTEN)
                 + QStringLiteral("%1, %2, %3, %4 from %5 %6 order by %7, %8")
                       .arg(StatO::OBJ_BETTENZUS, StatO::OBJ_ONVARA, StatO::OBJ_INAKTIV,
                            StatO::OBJ_AUSLASTUNG, StatO::TABLE,
                            auswahl.Haus ? QStringLiteral("where %1 = :HAUS").arg(StatO::OBJ_HAUS)
                                         : QString(),
                            StatO::OBJ_TYP, StatO::OBJ_NR));
    // The marker is in the text only when a house is selected, so the value is bound under the
    // same condition.
    if (auswahl.Haus)
        q.SetParam(QStringLiteral("HAUS"), auswahl.Haus);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TStatZimmer z;
        z.Nr = VariantToInt(q.Field(0));
        z.Typ = q.Field(1).toString();
        z.Bez = q.Field(2).toString();
        z.KurzBez = q.Field(3).toString();
        // In the order of the selected columns from index 4 on; the nine targets match the last
        // nine columns.
        int *ints[] = {&z.Haus,      &z.Aufgang, &z.Etage,   &z.Gruppe, &z.Betten,
                       &z.BettenZus, &z.Onvara,  &z.Inaktiv, &z.StatUse};
        for (int i = 0; i < 9; ++i)
            *ints[i] = VariantToInt(q.Field(4 + i));
        m_zimmer << z;
    }
}

// Goes once through the reservations by room, arrival and number and calls each for those it can
// place or that have no room. False means that the user stopped it; the calls made until then have
// already counted, so the caller has to drop its sums.
bool TStatMonatWalk::Walk(const std::function<void(const TStatRes &)> &each) const
{
    const TStatMonat &m = m_auswahl.Monat;
    // Every reservation with a night in the month or departing on its first day.
    // The room is joined for the house filter only.
    // SQLite is left the index led by the departure (its columns hold the whole test): the
    // arrival's indexes, or the room's for the order, would walk the years before the month.
    const QString sqliteOnly = SqliteIndexOff(DDBasic->Connection());
    QString joinsWhere
        = (m_auswahl.Haus ? QStringLiteral("left join %1 o on o.%2 = r.%3 ")
                                .arg(StatO::TABLE, StatO::OBJ_NR, StatR::RES_OBJ)
                          : QString())
        + QStringLiteral("where r.%1 <> 1 and %4r.%2 < :NACH and r.%3 >= :VON")
              .arg(StatR::RES_DATASTORNO, StatR::RES_VON, StatR::RES_BIS, sqliteOnly);
    QHash<QString, QVariant> bindings = {{QStringLiteral("VON"), QVariant::fromValue(m.Von())},
                                         {QStringLiteral("NACH"), QVariant::fromValue(m.Nach())}};
    if (!m_auswahl.Optionen)
        joinsWhere += QStringLiteral(" and r.%1 = 0").arg(StatR::RES_TYP);
    // The test on the house also removes rows for which the left join found no room. Reservations
    // without a room, or with one that no longer exists, therefore come through only when no house
    // is selected.
    if (m_auswahl.Haus) {
        joinsWhere += QStringLiteral(" and o.%1 = :HAUS").arg(StatO::OBJ_HAUS);
        bindings.insert(QStringLiteral("HAUS"), m_auswahl.Haus);
    }
    // From the room's number to its index in m_zimmer, the value handed over as Zimmer.
    QHash<int, int> place;
    for (int i = 0; i < m_zimmer.size(); ++i)
        place.insert(m_zimmer[i].Nr, i);

    // The details come with their reservation, one row each: the reservations are read once.
    const QString detailColumns = m_mitDetails
        ? QStringLiteral(", d.%1, d.%2, d.%3, d.%4")
              .arg(StatD::RDET_VON, StatD::RDET_ANZERW, StatD::RDET_ANZAK1, StatD::RDET_ANZAK2)
        : QString();
    // A left join, so that a reservation without details is still handed over.
    const QString detailJoin = m_mitDetails
        ? QStringLiteral("left join %1 d on d.%2 = r.%3 ")
              .arg(StatD::TABLE, StatD::RDET_RESNR, StatR::RES_NR)
        : QString();
    // Only the days count: PostgreSQL's driver makes a zoned moment of each of the thousands of
    // stays at far greater cost than a day.
    const auto day = [&](const QString &column) {
        // The index hint is empty on other databases and so serves as the test for SQLite. SQLite
        // has no date type, and a cast to one would turn a date text into a number, so the column
        // is read as it is.
        return sqliteOnly.isEmpty() ? QStringLiteral("cast(r.%1 as date)").arg(column)
                                    : QStringLiteral("r.") + column;
    };
    // The number ends the sort order, so the rows of one reservation stay together even when
    // others share its room and arrival; the loop below depends on that.
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select r.%1, r.%2, r.%3, r.%4, %5, %6%7 from %8 r %9%10 order by "
                            "%11r.%2, r.%12, r.%1")
                 .arg(StatR::RES_NR, StatR::RES_OBJ, StatR::RES_STATUS, StatR::RES_TYP,
                      day(StatR::RES_VON), day(StatR::RES_BIS), detailColumns, StatR::TABLE,
                      detailJoin)
                 .arg(joinsWhere, sqliteOnly, StatR::RES_VON));
    q.SetParams(bindings);
    q.Open();
    // Missing rooms the user has agreed to pass over: the question comes once per room number, not
    // once per reservation.
    QSet<int> ignoriert;
    // Hands over the reservation read; false when the user declined to pass it over.
    const auto handOver = [&](TStatRes &r) {
        // A reservation has a few details: sorted here, not by the database over all of them.
        std::stable_sort(r.Details.begin(), r.Details.end(),
                         [](const TStatDetail &a, const TStatDetail &b) { return a.Von < b.Von; });
        // Number 0 stands for no room: nothing is looked up or asked, and the reservation is
        // handed over unplaced.
        if (r.Obj != 0) {
            const auto it = place.constFind(r.Obj);
            if (it == place.constEnd()) {
                if (ignoriert.contains(r.Obj))
                    return true;
                const int answer = WorkContext().Ask(
                    {StatZimmerFehltFrage,
                     QStringLiteral("Eine Reservierung konnte nicht erfolgreich zugeordnet "
                                    "werden! Soll diese Reservierung ignoriert werden?"),
                     mbYes | mbNo, mtError});
                // Any answer but yes ends the walk.
                if (answer != mrYes)
                    return false;
                ignoriert.insert(r.Obj);
                return true;
            }
            r.Zimmer = it.value();
        }
        each(r);
        return true;
    };
    // The reservation being collected. It is handed over when a row with another number appears,
    // as its details are complete only then.
    std::optional<TStatRes> open;
    for (; !q.Eof(); q.Next()) {
        const int nr = VariantToInt(q.Field(0));
        if (!open || open->Nr != nr) {
            if (open && !handOver(*open))
                return false;
            // Replaces the previous reservation by a new one, so its details start empty.
            TStatRes &r = open.emplace();
            r.Nr = nr;
            r.Obj = VariantToInt(q.Field(1));
            r.Status = VariantToInt(q.Field(2));
            r.Typ = VariantToInt(q.Field(3));
            r.Von = VariantToDateTime(q.Field(4)).dateOnly();
            r.Bis = VariantToDateTime(q.Field(5)).dateOnly();
            // The nights are cut to the month, and the day of departure is not a night. A stay
            // from 29 April to 3 May has the nights 1 to 2 in May; one that leaves on 1 May gets 1
            // to 0, an empty range for the loops over it.
            r.ErsteNacht = std::max(1, m.TagIm(r.Von));
            r.LetzteNacht = std::min(m.Tage(), m.TagIm(r.Bis) - 1);
        }
        // Columns 6 to 9 are selected only together with the details, so the flag is tested before
        // the field.
        if (m_mitDetails && !q.Field(6).isNull())
            open->Details.append({VariantToDateTime(q.Field(6)), VariantToInt(q.Field(7)),
                                  VariantToInt(q.Field(8)), VariantToInt(q.Field(9))});
    }
    // The last reservation has no following row to trigger its handover. Without any row the walk
    // counts as completed.
    return !open || handOver(*open);
}
