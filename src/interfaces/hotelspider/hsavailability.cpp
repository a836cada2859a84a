/*
 * Works out how many offered rooms are free per night for the channel manager and tracks which
 * reservations it still has to be told about. ChooseCalcRoomType picks the mode; CalcRooms first
 * marks reservations as due (status 3), then fills a table of occupied rooms per category and
 * night; CutInventory turns that table into entries without touching the database; ResetHSStatus
 * settles the marks behind an entry. CalcRooms and CutInventory need the same mode. Stays and
 * stretches end on the departure day, which is not one of their nights, whereas an entry's end is
 * its last night. The status columns carry the state from one run to the next.
 */
#include "interfaces/hotelspider/hsavailability.h"

#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/RES.h"
#include "db/tables/RESSTORNO.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"

#include <QHash>

#include <algorithm>

namespace {

namespace HSO = tbl::OBJEKT;
namespace HSOT = tbl::OBJTYP;
namespace HSR = tbl::RES;
namespace HSRS = tbl::RESSTORNO;

QVariant HSDateValue(const TDateTime &d)
{
    return QVariant::fromValue(d);
}

// Reads back the day text that CalcRooms writes into Dates and CutInventory copies into the
// entries; the two formats must stay the same.
TDateTime HSParseDay(const QString &text)
{
    return TDateTime::fromDate(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
}

// Whole days only, as the integer division drops a remainder: 12 May less 10 May, both at
// midnight, gives 2. The result is negative when the arguments are swapped.
qint64 HSDaysBetween(const TDateTime &later, const TDateTime &earlier)
{
    return (later.msecs() - earlier.msecs()) / TDateTime::MSecsPerDay;
}

// The rooms (and their categories) offered to the channel manager, as a condition on a room
// column; with HSID also of that room type.
QString HSOfferedRooms(QLatin1StringView roomColumn, bool byHsid, const QString &extra = QString())
{
    // The extra text lands inside the subselect, so it has to begin with " and " and may use the
    // category's columns. With byHsid the caller must bind :HSID. Room and category each need
    // their own flag set to 1.
    return QStringLiteral("%1 in (select %2 from %3 join %4 on %5 = %6 where %7 = 1 and %8 = 1%9)")
        .arg(roomColumn, HSO::OBJ_NR, HSO::TABLE, HSOT::TABLE, HSO::OBJ_TYP, HSOT::OBJT_KUERZEL,
             HSO::OBJ_HOTELSPIDER, HSOT::OBJT_HOTELSPIDER,
             (byHsid ? QStringLiteral(" and %1 = :HSID").arg(HSOT::OBJT_HSID) : QString()) + extra);
}

// Builds the test for two periods sharing a night, both taken without their end day. With :VON on
// 3 May, a stay from 1 to 3 May is left out, because its last night is the one before; a stay
// beginning on the :BIS day is left out too.
QString HSOverlaps(QLatin1StringView von, QLatin1StringView bis, const char *pVon, const char *pBis)
{
    return QStringLiteral("not (%1 >= :%4 or %2 <= :%3)")
        .arg(von, bis, QLatin1StringView(pVon), QLatin1StringView(pBis));
}

// The counted reservations (Source 1) or the copies (Source 2) with their category, and with
// their room type when withHsid.
QString HSRowsSelect(bool copies, bool byHsid, const char *pVon, const char *pBis, int source,
                     bool withHsid = false)
{
    const QLatin1StringView obj = copies ? HSRS::RS_OBJ : HSR::RES_OBJ;
    const QLatin1StringView von = copies ? HSRS::RS_VON : HSR::RES_VON;
    const QLatin1StringView bis = copies ? HSRS::RS_BIS : HSR::RES_BIS;
    const QLatin1StringView storno = copies ? HSRS::RS_DATASTORNO : HSR::RES_DATASTORNO;
    QString sql = QStringLiteral("select %1 as OBJTYP, %2%3 as VON, %4 as BIS, %5 as SOURCE "
                                 "from %6 join %7 on %8 = %9 join %10 on %1 = %11 "
                                 "where %12 <> 1 and %13 = 1 and %14 = 1 and ")
                      .arg(HSO::OBJ_TYP,
                           withHsid ? QStringLiteral("%1 as HSID, ").arg(HSOT::OBJT_HSID) : QString(),
                           von, bis, QString::number(source), copies ? HSRS::TABLE : HSR::TABLE,
                           HSO::TABLE, obj, HSO::OBJ_NR, HSOT::TABLE, HSOT::OBJT_KUERZEL)
                      .arg(storno, HSO::OBJ_HOTELSPIDER, HSOT::OBJT_HOTELSPIDER);
    // The statement ends inside its where clause, without an order by, so that callers can append
    // further conditions, a union or a sort order.
    sql += HSOverlaps(von, bis, pVon, pBis);
    if (byHsid)
        sql += QStringLiteral(" and %1 = :HSID%2").arg(HSOT::OBJT_HSID, copies ? QStringLiteral("1") : QString());
    // With byHsid the copies ask for :HSID1 instead of :HSID, which lets both halves of a union
    // carry their own parameter; the caller has to set the two to the same value.
    return sql;
}

// A period in which something changed for one room type: Von is its first night, Bis the day after
// its last.
struct THSStretch
{
    QString HSID;
    TDateTime Von;
    TDateTime Bis;
};

// Adds the rows of an open statement to the table as they come: Source 1 counts and touches its
// nights, Source 2 (a copy) only touches them. Rows clip to the stretch when one is given.
class THSCounter
{
public:
    // Holds a reference to the table and remembers its categories by row index. The table must
    // therefore outlive the counter, and its rows must be complete and stay in place from here on.
    THSCounter(THSDataArray &data, const TDateTime &von, const TDateTime &bis, int days)
        : m_data(data), m_von(von), m_bis(bis), m_days(days)
    {
        for (int i = 0; i < data.Rows.size(); ++i)
            m_rowOf.insert(UnicodeUpper(data.Rows.at(i).ObjTyp), i);
    }

    // Runs the statement with the parameters set beforehand and closes it again, so the same
    // prepared query can be read once per stretch.
    void Read(TQuery &q, const THSStretch *clip)
    {
        q.Open();
        // Columns by place: a name looked up per row costs as much as the row.
        const int typ = q.FieldIndex(QStringLiteral("OBJTYP"));
        const int von = q.FieldIndex(QStringLiteral("VON"));
        const int bis = q.FieldIndex(QStringLiteral("BIS"));
        const int source = q.FieldIndex(QStringLiteral("SOURCE"));
        for (; !q.Eof(); q.Next()) {
            TDateTime rowVon = VariantToDateTime(q.Field(von));
            TDateTime rowBis = VariantToDateTime(q.Field(bis));
            // Without the clipping, a stay that reaches into two stretches would count twice. With
            // stretches 1 to 3 May and 5 to 8 May, a stay from 2 to 7 May is read in both: the
            // first adds the night of the 2nd, the second those of the 5th and 6th.
            if (clip) {
                rowVon = std::max(rowVon, clip->Von);
                rowBis = std::min(rowBis, clip->Bis);
            }
            Add(q.Field(typ).toString(), rowVon, rowBis, q.Field(source).toInt() == 1);
        }
        q.Close();
    }

private:
    void Add(const QString &objTyp, const TDateTime &rowVon, const TDateTime &rowBis, bool counts)
    {
        // Rows wholly outside the window end here, which keeps the column numbers below from
        // becoming negative.
        if (!(rowVon < m_bis && rowBis > m_von))
            return;
        // The statements also return rows of offered categories without a room type ID. Those have
        // no row in the table, give -1 and are passed over.
        const int row = RowOf(objTyp);
        if (row < 0)
            return;
        // Turns the period into columns, where column 0 is the night of m_von. In a window from 10
        // May, a stay from 8 to 12 May gives first 0 and length 2 (nights of the 10th and 11th);
        // one from 12 to 15 May gives first 2 and length 3.
        const qint64 first = rowVon > m_von ? HSDaysBetween(rowVon, m_von) : 0;
        const qint64 length = rowVon > m_von ? HSDaysBetween(rowBis, rowVon) : HSDaysBetween(rowBis, m_von);
        // The cap is needed because m_bis lies one day beyond the table's end: a stay starting on
        // that extra day passes the test above, but gets an empty loop here instead of writing
        // past the lists.
        const qint64 end = std::min<qint64>(first + length, m_days);
        THSCategoryDays &days = m_data.Rows[row];
        for (qint64 c = first; c < end; ++c) {
            if (counts)
                ++days.Count[c];
            // Copies set this without counting: the nights they name have to be sent again even if
            // no reservation occupies them any more.
            days.Touched[c] = true;
        }
    }

    // The categories match without regard to case; the few spellings met are remembered, so
    // that a row costs no upper-casing.
    int RowOf(const QString &objTyp)
    {
        const auto seen = m_seen.constFind(objTyp);
        if (seen != m_seen.constEnd())
            return *seen;
        const int row = m_rowOf.value(UnicodeUpper(objTyp), -1);
        // A miss is remembered as -1 as well, so an unknown category is also upper-cased only
        // once.
        m_seen.insert(objTyp, row);
        return row;
    }

    THSDataArray &m_data;
    const TDateTime m_von;
    const TDateTime m_bis;
    const int m_days;
    QHash<QString, int> m_rowOf;
    QHash<QString, int> m_seen;
};

// Must run before the changed stretches are read, since those are found by status 3 alone. Without
// renew, only the reservations are marked, whatever their status was; with renew, the copies are
// marked too.
void HSMarkDue(bool renew, const TDateTime &von, const TDateTime &bis)
{
    // Due (3) where the category has a room type, else 0; two plain set-based statements per
    // table rather than a lookup per row.
    const QString withId = QStringLiteral(" and length(%1) > 0").arg(HSOT::OBJT_HSID);
    const QString withoutId = QStringLiteral(" and (%1 is null or length(%1) = 0)").arg(HSOT::OBJT_HSID);
    TTransaction trans;
    for (const bool copies : {false, true}) {
        if (copies && !renew)
            break;
        // The two conditions exclude each other, so no row is written by both passes and their
        // order does not matter.
        for (const bool due : {true, false}) {
            QString sql = copies
                ? QStringLiteral("update %1 set %2 = %3 where %4 <> 1 and %5 and ")
                      .arg(HSRS::TABLE, HSRS::RS_HSSTATUS, due ? QStringLiteral("3") : QStringLiteral("0"),
                           HSRS::RS_DATASTORNO, HSOfferedRooms(HSRS::RS_OBJ, false, due ? withId : withoutId))
                      + HSOverlaps(HSRS::RS_VON, HSRS::RS_BIS, "VON", "BIS")
                : QStringLiteral("update %1 set %2 = %3 where %4 <> 1 and %5 and ")
                      .arg(HSR::TABLE, HSR::RES_HSSTATUS, due ? QStringLiteral("3") : QStringLiteral("0"),
                           HSR::RES_DATASTORNO, HSOfferedRooms(HSR::RES_OBJ, false, due ? withId : withoutId))
                      + HSOverlaps(HSR::RES_VON, HSR::RES_BIS, "VON", "BIS");
            // Leaves reservations at 0, those already sent, as they are. Without this condition
            // every reservation of the window would become due again and a renewal would send as
            // much as a full run.
            if (renew && !copies)
                sql += QStringLiteral(" and %1 in (1, 2, 3)").arg(HSR::RES_HSSTATUS);
            const std::unique_ptr<TQuery> q = DDBasic->NewCommand(sql);
            q->SetParam(QStringLiteral("VON"), HSDateValue(von));
            q->SetParam(QStringLiteral("BIS"), HSDateValue(bis));
            q->ExecSQL();
        }
    }
    trans.Commit();
}

// The changed stretches per room type: touching and overlapping rows merge.
QList<THSStretch> HSChangedStretches(const TDateTime &von, const TDateTime &bis)
{
    // The sort order is what makes the single pass below work: rows of one room type arrive
    // together and by arrival.
    const QString sql = HSRowsSelect(false, false, "VON", "BIS", 1, true)
                        + QStringLiteral(" and %1 = 3 union all ").arg(HSR::RES_HSSTATUS)
                        + HSRowsSelect(true, false, "VON1", "BIS1", 2, true)
                        + QStringLiteral(" and %1 = 3 order by HSID, VON").arg(HSRS::RS_HSSTATUS);
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(sql);
    q->SetParam(QStringLiteral("VON"), HSDateValue(von));
    q->SetParam(QStringLiteral("BIS"), HSDateValue(bis));
    q->SetParam(QStringLiteral("VON1"), HSDateValue(von));
    q->SetParam(QStringLiteral("BIS1"), HSDateValue(bis));
    q->Open();
    QList<THSStretch> out;
    for (; !q->Eof(); q->Next()) {
        const THSStretch row{q->AsString(QStringLiteral("HSID")), q->AsDateTime(QStringLiteral("VON")),
                           q->AsDateTime(QStringLiteral("BIS"))};
        // A row starting on the day the last stretch ends still joins it. For one room type, 1 to
        // 3, 3 to 5 and 7 to 9 May become 1 to 5 and 7 to 9 May, so stretches of a room type never
        // share a night.
        if (out.isEmpty() || out.constLast().HSID != row.HSID || row.Von > out.constLast().Bis)
            out.append(row);
        else
            out.last().Bis = std::max(out.last().Bis, row.Bis);
    }
    q->Close();
    return out;
}

} // namespace

THSCalcRoomType ChooseCalcRoomType()
{
    // Rows set to 0 only because their category has no room-type ID do not show that anything
    // was sent.
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral("select count(*) as Anzahl from %1 join %2 on %3 = %4 join %5 on %6 = %7 "
                       "where %8 = 0 and length(%9) > 0")
            .arg(HSR::TABLE, HSO::TABLE, HSR::RES_OBJ, HSO::OBJ_NR, HSOT::TABLE, HSO::OBJ_TYP, HSOT::OBJT_KUERZEL,
                 HSR::RES_HSSTATUS, HSOT::OBJT_HSID));
    // A count without grouping returns exactly one row even when nothing matches, so no check for
    // an empty result is needed. An empty reservation table gives 0 and thus crMax.
    q->Open();
    const int sent = q->AsInteger(QStringLiteral("Anzahl"));
    q->Close();
    return sent == 0 ? crMax : crMaxRenew;
}

void CalcRooms(THSCalcRoomType CalcType, THSDataArray &Data, const TDateTime &Today)
{
    const TDateTime von = Today.dateOnly();
    // The window stops before 1 January of the year after next. For 10 May 2027 that is 1 January
    // 2029, giving 602 columns, the last of them 31 December 2028.
    const TDateTime newYear = TDateTime::fromDate(QDate(von.date().year() + 2, 1, 1));
    const int days = int(HSDaysBetween(newYear, von));
    const TDateTime bis = von.addDays(days + 1);

    // The work goes into a local table that is moved to the caller at the end; if a statement
    // throws before that, the caller's Data is unchanged.
    THSDataArray data;
    data.Today = von;
    data.Dates.reserve(days);
    for (int i = 0; i < days; ++i)
        data.Dates << von.addDays(i).date().toString(QStringLiteral("yyyy-MM-dd"));

    {
        // Only categories with at least one offered room come back, as the join drops the others.
        const std::unique_ptr<TQuery> rooms = DDBasic->NewQuery(
            QStringLiteral("select %1, %2, count(*) as ObjAnzahl from %3 join %4 on %1 = %5 "
                           "where %6 = 1 and length(%2) > 0 and %7 = 1 group by %1, %2 order by %2, %1")
                .arg(HSO::OBJ_TYP, HSOT::OBJT_HSID, HSO::TABLE, HSOT::TABLE, HSOT::OBJT_KUERZEL,
                     HSOT::OBJT_HOTELSPIDER, HSO::OBJ_HOTELSPIDER));
        rooms->Open();
        for (; !rooms->Eof(); rooms->Next()) {
            THSCategoryDays row;
            row.ObjTyp = rooms->AsString(HSO::OBJ_TYP);
            row.HSID = rooms->AsString(HSOT::OBJT_HSID);
            row.Rooms = rooms->AsInteger(QStringLiteral("ObjAnzahl"));
            // Count and Touched get one element per entry of Dates. CutInventory uses one index
            // for all three lists and relies on their equal length.
            row.Count = QList<int>(days, 0);
            row.Touched = QList<bool>(days, false);
            data.Rows.append(row);
        }
        rooms->Close();
    }

    // The counts do not depend on the order of the rows: they are read unsorted.
    THSCounter counter(data, von, bis, days);
    if (CalcType == crMax) {
        HSMarkDue(false, von, bis);
        const std::unique_ptr<TQuery> q = DDBasic->NewQuery(HSRowsSelect(false, false, "VON", "BIS", 1));
        q->SetParam(QStringLiteral("VON"), HSDateValue(von));
        q->SetParam(QStringLiteral("BIS"), HSDateValue(bis));
        counter.Read(*q, nullptr);
    } else if (CalcType == crMaxRenew) {
        // Marking comes first, as the stretches are built from the marks. The counting statement
        // then reads every reservation in a stretch, not just the changed ones, because the free
        // rooms depend on all of them.
        HSMarkDue(true, von, bis);
        // One statement for every stretch, prepared once.
        const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
            HSRowsSelect(false, true, "VON", "BIS", 1) + QStringLiteral(" union all ")
            + HSRowsSelect(true, true, "VON1", "BIS1", 2));
        for (const THSStretch &s : HSChangedStretches(von, bis)) {
            q->SetParam(QStringLiteral("VON"), HSDateValue(s.Von));
            q->SetParam(QStringLiteral("BIS"), HSDateValue(s.Bis));
            q->SetParam(QStringLiteral("VON1"), HSDateValue(s.Von));
            q->SetParam(QStringLiteral("BIS1"), HSDateValue(s.Bis));
            q->SetParam(QStringLiteral("HSID"), s.HSID);
            q->SetParam(QStringLiteral("HSID1"), s.HSID);
            counter.Read(*q, &s);
        }
    }
    Data = std::move(data);
}

TListInventoryUpdate CutInventory(const THSDataArray &Data, THSCalcRoomType CalcType)
{
    TListInventoryUpdate out;
    const bool renew = CalcType == crMaxRenew;
    const int passes = renew ? 1 : 2;
    // A full run emits the totals of all categories before the first entry of free rooms.
    for (int pass = 1; pass <= passes; ++pass) {
        const bool totals = !renew && pass == 1;
        for (const THSCategoryDays &row : Data.Rows) {
            const int n = row.Count.size();
            int s = 0;
            for (int c = 0; c < n; ++c) {
                // Here c equals s, since s is always moved to the next night: untouched nights are
                // skipped one by one until a touched one can start an entry.
                if (renew && !row.Touched.at(s)) {
                    s = c + 1;
                    continue;
                }
                const bool last = c == n - 1;
                // Testing for the last night first keeps the later conditions from reading beyond
                // the list. With 5 rooms and counts 2, 2, 3 the free rooms become two entries,
                // nights 0 to 1 with 3 and night 2 with 2; 20 equal nights are cut into 7, 7 and
                // 6. The totals pass is cut at the same places, although its number does not
                // change.
                const bool ends = last || row.Count.at(c + 1) != row.Count.at(s) || c == s + 6
                                  || (renew && !row.Touched.at(c + 1));
                if (!ends)
                    continue;
                TEntryInventoryUpdate e;
                e.HSRoomId = row.HSID;
                e.HSStart = Data.Dates.at(s);
                e.HSEnd = Data.Dates.at(c);
                e.HSActionType = QStringLiteral("Allocation");
                e.HSOffsell = QStringLiteral("0");
                e.HSCount = QString::number(totals ? row.Rooms : row.Rooms - row.Count.at(s));
                e.HSCountType = totals ? QStringLiteral("1") : QStringLiteral("14");
                out.append(e);
                s = c + 1;
            }
        }
    }
    return out;
}

// A long stay is settled step by step, so a room type's entries have to be passed in date order:
// an entry containing the last night marks the stay as sent without looking at earlier nights.
void ResetHSStatus(const TEntryInventoryUpdate &Entry)
{
    const TDateTime start = HSParseDay(Entry.HSStart);
    const TDateTime last = HSParseDay(Entry.HSEnd);
    const TDateTime after = last.addDays(1);
    TTransaction trans;
    // For an entry from 1 to 7 May, a stay from 5 to 8 May gets status 0 and RES_HSBIS 8 May. One
    // from 6 to 10 May keeps status 3 with RES_HSBIS 7 May, and an entry for the following nights
    // completes it.
    const std::unique_ptr<TQuery> res = DDBasic->NewCommand(
        // A reservation whose last night is the entry's last leaves on the day after: its
        // nights are all sent, and no later entry of the run overlaps it any more.
        QStringLiteral("update %1 set %2 = case when %3 >= :S and %3 <= :E then 0 else 3 end, "
                       "%4 = case when %3 >= :S1 and %3 <= :E1 then %3 else :E2 end "
                       "where %5 <> 1 and %2 = 3 and %6 and ")
            .arg(HSR::TABLE, HSR::RES_HSSTATUS, HSR::RES_BIS, HSR::RES_HSBIS, HSR::RES_DATASTORNO,
                 HSOfferedRooms(HSR::RES_OBJ, true))
        + HSOverlaps(HSR::RES_VON, HSR::RES_BIS, "VON", "BIS"));
    res->SetParam(QStringLiteral("S"), HSDateValue(start));
    res->SetParam(QStringLiteral("E"), HSDateValue(after));
    res->SetParam(QStringLiteral("S1"), HSDateValue(start));
    res->SetParam(QStringLiteral("E1"), HSDateValue(after));
    res->SetParam(QStringLiteral("E2"), HSDateValue(last));
    res->SetParam(QStringLiteral("VON"), HSDateValue(start));
    res->SetParam(QStringLiteral("BIS"), HSDateValue(after));
    res->SetParam(QStringLiteral("HSID"), Entry.HSRoomId);
    res->ExecSQL();
    // Only copies already marked as due are deleted; one added since the marking has another
    // status unless it was stored with 3, and waits for the next run.
    const std::unique_ptr<TQuery> copies = DDBasic->NewCommand(
        QStringLiteral("delete from %1 where %2 <> 1 and %3 = 3 and %4 and ")
            .arg(HSRS::TABLE, HSRS::RS_DATASTORNO, HSRS::RS_HSSTATUS, HSOfferedRooms(HSRS::RS_OBJ, true))
        + HSOverlaps(HSRS::RS_VON, HSRS::RS_BIS, "VON", "BIS"));
    copies->SetParam(QStringLiteral("VON"), HSDateValue(start));
    copies->SetParam(QStringLiteral("BIS"), HSDateValue(after));
    copies->SetParam(QStringLiteral("HSID"), Entry.HSRoomId);
    copies->ExecSQL();
    trans.Commit();
}
