#pragma once

#include <QString>
#include <QVariant>

// The place of the records of one table in an order column (the room order OBJ_SORTIERUNG,
// the service list LST_ANZNR): positions run 1..n without gaps or duplicates; 0 (or none)
// means the record takes no place. Moving, entering or removing a record shifts the others in
// one set-based statement; a position beyond the end becomes the end.
class TOrderShift
{
public:
    // keyColumn: the column the records are addressed by (the record access's key).
    TOrderShift(const QString &table, const QString &positionColumn, const QString &keyColumn);

    const QString &PositionColumn() const { return m_position; }

    // The position the record stored under storedKey (null: not stored yet) holds now; 0 when
    // it holds none or is not stored.
    int StoredPosition(const QVariant &storedKey) const;

    // Makes room for the record stored under storedKey (null: a new record) at wanted and
    // answers the position it is to be written with: wanted kept within 1..end, or 0 when
    // wanted is below 1. Shifts the others; the record's own row is left to its save. Runs
    // inside the record's save.
    int Place(const QVariant &storedKey, int wanted) const;

    // The place a new record takes at the end of the order.
    int NextPosition() const;

    // Closes the gap a removed record leaves at position (nothing for 0).
    void Remove(int position) const;

private:
    // Moves the positions from..to by delta (+1 or -1).
    void Shift(int delta, int from, int to) const;

    QString m_table, m_position, m_key;
};
