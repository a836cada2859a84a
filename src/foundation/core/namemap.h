#pragma once

#include <QString>

#include <cstddef>
#include <unordered_map>

// A hash for short names (columns, statement parameters) that are looked up dozens of times
// for every saved record. Qt's own string hash takes its AES path, which costs 100 to 250 ns a
// call on current processors when it runs between the library's wide memory copies; this one
// (FNV-1a over the UTF-16 units) costs a few nanoseconds for a column name.
struct TNameHash
{
    std::size_t operator()(const QString &name) const noexcept
    {
        std::size_t h = 14695981039346656037ULL;
        for (const QChar c : name) {
            h ^= c.unicode();
            h *= 1099511628211ULL;
        }
        return h;
    }
};

// Names to values, compared exactly (case included).
template<class Value> using TNameMap = std::unordered_map<QString, Value, TNameHash>;
