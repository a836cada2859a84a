#pragma once

#include <QString>

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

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

// The same without regard to case: each UTF-16 unit compares and hashes by its simple case
// folding, so that "KND.Knd_Name1" finds "KND.KND_NAME1" without a lowered copy of either.
inline char16_t FoldedNameUnit(char16_t u) noexcept
{
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
    return QChar::toCaseFolded(u);
}

struct TNoCaseNameHash
{
    std::size_t operator()(const QString &name) const noexcept
    {
        std::size_t h = 14695981039346656037ULL;
        for (const QChar c : name) {
            h ^= FoldedNameUnit(c.unicode());
            h *= 1099511628211ULL;
        }
        return h;
    }
};

struct TNoCaseNameEqual
{
    bool operator()(const QString &a, const QString &b) const noexcept
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (FoldedNameUnit(a[i].unicode()) != FoldedNameUnit(b[i].unicode()))
                return false;
        return true;
    }
};

template<class Value>
using TNoCaseNameMap = std::unordered_map<QString, Value, TNoCaseNameHash, TNoCaseNameEqual>;
using TNoCaseNameSet = std::unordered_set<QString, TNoCaseNameHash, TNoCaseNameEqual>;
