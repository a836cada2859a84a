#pragma once

#include "foundation/db/rowmapping.h"

#include <QLatin1StringView>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// Some columns of a table's row (a generated db/rows mapper's TRow), each named once with the
// member it fills: the select list of a statement that needs only these, and the reading of its
// result into the row; the members not named keep their defaults. For reads that need a few
// columns of wide tables.
template<class Row> class TRowColumns
{
public:
    template<class T> TRowColumns &Column(QLatin1StringView name, T Row::*member)
    {
        m_names.push_back(name);
        m_read.push_back([member](const QVariant &v, Row &r) { RowRead(v, r.*member); });
        return *this;
    }
    int Count() const { return int(m_names.size()); }
    // "A, B, C" or, with an alias, "X.A, X.B, X.C".
    QString SelectList(QStringView alias = {}) const { return RowSelectList(m_names, alias); }
    // Reads the columns from the result, the first at first.
    void Read(const TQuery &q, Row &r, int first = 0) const
    {
        for (size_t i = 0; i < m_read.size(); ++i)
            m_read[i](q.Field(first + int(i)), r);
    }

private:
    std::vector<QLatin1StringView> m_names;
    std::vector<std::function<void(const QVariant &, Row &)>> m_read;
};
