/*
 * Keeps the numbers in an order column free of gaps by shifting the neighbouring rows with single
 * update statements. Place reads the highest position and the record's own, limits the wanted one
 * and lets Shift or Remove move the other rows; the caller then writes the returned number into
 * the record. The old position comes from the database, so Place has to run before the record's
 * own row is saved. Table and column names are built into the SQL text, while values go in as
 * parameters.
 */
#include "masterdata/ordershift.h"

#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include <algorithm>

TOrderShift::TOrderShift(const QString &table, const QString &positionColumn,
                         const QString &keyColumn)
    : m_table(table), m_position(positionColumn), m_key(keyColumn)
{
}

int TOrderShift::StoredPosition(const QVariant &storedKey) const
{
    if (!storedKey.isValid() || storedKey.isNull())
        return 0;
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1 from %2 where %3 = :KEY").arg(m_position, m_table, m_key));
    q.SetParam(QStringLiteral("KEY"), storedKey);
    q.Open();
    // A missing row, an empty column and a negative value all read as 0, so callers need to test
    // for one "no place" value only.
    const int position = q.Eof() ? 0 : std::max(0, q.Field(0).toInt());
    q.Close();
    return position;
}

int TOrderShift::Place(const QVariant &storedKey, int wanted) const
{
    const bool stored = storedKey.isValid() && !storedKey.isNull();
    // The last position in use and the record's own, read in one statement by the indexes.
    TQuery &q = DDBasic->KeptQuery(
        stored ? QStringLiteral("select (select max(%1) from %2) as LASTPOS, "
                                "(select %1 from %2 where %3 = :KEY) as OWNPOS")
                     .arg(m_position, m_table, m_key)
               : QStringLiteral("select max(%1) as LASTPOS, 0 as OWNPOS from %2")
                     .arg(m_position, m_table));
    if (stored)
        q.SetParam(QStringLiteral("KEY"), storedKey);
    q.Open();
    const int last = std::max(0, q.FieldByName(QStringLiteral("LASTPOS")).toInt());
    const int own = std::max(0, q.FieldByName(QStringLiteral("OWNPOS")).toInt());
    q.Close();

    if (wanted < 1) {
        Remove(own);
        return 0;
    }
    // A record that holds a place keeps the count; one that takes a new place adds one.
    const int end = own > 0 ? std::max(last, 1) : last + 1;
    // With last = 5, a record without a place can go up to 6, so wanted 9 becomes 6; a record that
    // already has one stops at 5.
    const int target = std::clamp(wanted, 1, end);
    // Only rows between the old and the new place move, and the record's own row stays outside the
    // range. From own 2 to target 4, positions 3 and 4 become 2 and 3; from 4 to 2, positions 2
    // and 3 become 3 and 4. An unchanged place moves nothing.
    if (own == 0)
        Shift(+1, target, last);
    else if (target < own)
        Shift(+1, target, own - 1);
    else if (target > own)
        Shift(-1, own + 1, target);
    return target;
}

int TOrderShift::NextPosition() const
{
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select max(%1) from %2").arg(m_position, m_table));
    q.Open();
    const int next = std::max(0, q.Field(0).toInt()) + 1;
    q.Close();
    return next;
}

void TOrderShift::Remove(int position) const
{
    if (position < 1)
        return;
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("update %1 set %2 = %2 - 1 where %2 > :FROMPOS").arg(m_table, m_position));
    q.SetParam(QStringLiteral("FROMPOS"), position);
    q.ExecSQL();
}

void TOrderShift::Shift(int delta, int from, int to) const
{
    // Appending ends here: with last = 5 and target = 6 the range is 6..5, and no row has to move.
    if (from > to)
        return;
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("update %1 set %2 = %2 %3 1 where %2 >= :FROMPOS and %2 <= :TOPOS")
            .arg(m_table, m_position, delta > 0 ? QStringLiteral("+") : QStringLiteral("-")));
    q.SetParam(QStringLiteral("FROMPOS"), from);
    q.SetParam(QStringLiteral("TOPOS"), to);
    q.ExecSQL();
}
