#pragma once

#include <QString>

#include <QHash>
#include <QSet>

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

// A name that compares and hashes without regard to case, as the key of Qt's hashes: each
// UTF-16 unit by its simple case folding, so that "KND.Knd_Name1" finds "KND.KND_NAME1" without
// a lowered copy of either. Made from a QString where one is asked for.
class TNoCaseName
{
public:
    TNoCaseName(const QString &text) : m_text(text) {}
    const QString &Text() const { return m_text; }

    friend bool operator==(const TNoCaseName &a, const TNoCaseName &b) noexcept
    {
        if (a.m_text.size() != b.m_text.size())
            return false;
        for (qsizetype i = 0; i < a.m_text.size(); ++i)
            if (Folded(a.m_text[i].unicode()) != Folded(b.m_text[i].unicode()))
                return false;
        return true;
    }
    friend size_t qHash(const TNoCaseName &name, size_t seed = 0) noexcept
    {
        std::size_t h = 14695981039346656037ULL ^ seed;
        for (const QChar c : name.m_text) {
            h ^= Folded(c.unicode());
            h *= 1099511628211ULL;
        }
        return h;
    }

private:
    static char16_t Folded(char16_t u) noexcept
    {
        if (u < 0x80)
            return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
        return QChar::toCaseFolded(u);
    }

    QString m_text;
};

template<class Value> using TNoCaseNameMap = QHash<TNoCaseName, Value>;
using TNoCaseNameSet = QSet<TNoCaseName>;
