#pragma once

#include "reportvalue.h"

#include "foundation/core/namemap.h"

#include <QStringList>

#include <array>
#include <vector>

// The values of named variables or fields, each name in a slot of its own that it keeps for
// the owner's life: a caller who defines the same names record after record asks for their
// slots once and then sets the values by position, and a new record only marks the values
// before it as gone instead of freeing and building a map again. Names compare without regard
// to case.
class TReportSlots
{
public:
    // The slot of a name; a new name gets a new one.
    int Slot(const QString &name)
    {
        if (const int known = Recent(name); known >= 0)
            return known;
        const auto it = m_slots.constFind(name);
        if (it != m_slots.cend())
            return Remember(name, *it);
        const int slot = int(m_values.size());
        m_slots.insert(name, slot);
        m_names << name;
        m_values.emplace_back();
        m_record.push_back(0);
        return Remember(name, slot);
    }
    // -1 for a name that never had a value.
    int Find(const QString &name) const
    {
        if (const int known = Recent(name); known >= 0)
            return known;
        const auto it = m_slots.constFind(name);
        return it == m_slots.cend() ? -1 : Remember(name, *it);
    }
    // The name as it was first given.
    const QString &Name(int slot) const { return m_names[slot]; }
    int Count() const { return int(m_values.size()); }

    void Set(int slot, const TReportValue &value)
    {
        m_values[size_t(slot)] = value;
        m_record[size_t(slot)] = m_current;
    }
    void Set(int slot, TReportValue &&value)
    {
        m_values[size_t(slot)] = std::move(value);
        m_record[size_t(slot)] = m_current;
    }
    void Set(const QString &name, const TReportValue &value) { Set(Slot(name), value); }

    // The value the slot holds now; null when it was not set since the last Clear.
    const TReportValue *Value(int slot) const
    {
        return slot >= 0 && m_record[size_t(slot)] == m_current ? &m_values[size_t(slot)]
                                                                 : nullptr;
    }
    const TReportValue *Value(const QString &name) const { return Value(Find(name)); }

    // Every value is gone; the names keep their slots.
    void Clear() { ++m_current; }
    // The values other holds now, and its names.
    void CopyFrom(const TReportSlots &other)
    {
        m_slots = other.m_slots;
        m_names = other.m_names;
        m_values = other.m_values;
        m_record = other.m_record;
        m_current = other.m_current;
        m_recent = {};
    }

private:
    // The slots of the names asked for last, by where their texts lie: a caller that names
    // the same fields record after record (an expression, a list's code) mostly hands over the
    // same string each time, found here without the look-up that folds its case. Each entry
    // keeps its string, so that no other text can take its place while it is remembered.
    struct TRecent
    {
        QString Name;
        int Slot = -1;
    };
    static constexpr size_t kRecent = 64;
    static size_t RecentIndex(const QString &name)
    {
        const auto at = reinterpret_cast<quintptr>(name.constData());
        return size_t((at >> 3) ^ (at >> 9) ^ size_t(name.size())) % kRecent;
    }
    int Recent(const QString &name) const
    {
        const TRecent &r = m_recent[RecentIndex(name)];
        return r.Slot >= 0 && r.Name.constData() == name.constData() && r.Name.size() == name.size()
            ? r.Slot
            : -1;
    }
    int Remember(const QString &name, int slot) const
    {
        m_recent[RecentIndex(name)] = {name, slot};
        return slot;
    }

    TNoCaseNameMap<int> m_slots;
    QStringList m_names;
    std::vector<TReportValue> m_values;
    // The round of Clear in which each slot was last set.
    std::vector<quint64> m_record;
    quint64 m_current = 1;
    mutable std::array<TRecent, kRecent> m_recent;
};
