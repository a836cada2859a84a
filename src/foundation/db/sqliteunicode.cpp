#include "foundation/db/sqliteunicode.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QVariant>

#include <sqlite3.h>

#include <string>

namespace {

// UTF-8 as SQLite hands it over, a leading U+FEFF kept: QString::fromUtf8 would take it for
// a byte order mark and drop it, and make "\uFEFFBK-4711" equal "BK-4711", which C++ and
// PostgreSQL do not.
QString DecodeUtf8(const void *s, int n)
{
    QStringDecoder decode(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless
                              | QStringConverter::Flag::ConvertInitialBom);
    return decode(QByteArrayView(static_cast<const char *>(s), n));
}

bool IsAscii(const unsigned char *s, int n)
{
    for (int i = 0; i < n; ++i)
        if (s[i] & 0x80)
            return false;
    return true;
}

int Collate(void *, int n1, const void *s1, int n2, const void *s2)
{
    const auto *a = static_cast<const unsigned char *>(s1);
    const auto *b = static_cast<const unsigned char *>(s2);
    // Keys such as GUIDs are ASCII and mostly differ early: decide at the first difference.
    // Lower-casing goes character by character, so an ASCII prefix decides as the full
    // comparison would; only a non-ASCII byte before the decision needs it.
    const int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        if ((a[i] | b[i]) & 0x80)
            return UnicodeNoCaseCompare(DecodeUtf8(a, n1), DecodeUtf8(b, n2));
        if (a[i] == b[i])
            continue;
        const int ca = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : a[i];
        const int cb = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : b[i];
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

QString ArgText(sqlite3_value *v)
{
    const auto *t = sqlite3_value_text(v);
    return DecodeUtf8(t, sqlite3_value_bytes(v));
}

void LikeFunc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    QChar escape;
    if (argc == 3) {
        const QString e = ArgText(argv[2]);
        if (e.size() != 1)
            return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
        escape = e.at(0);
    }
    // like(X, Y) stands for "Y LIKE X".
    sqlite3_result_int(ctx, UnicodeLike(ArgText(argv[0]), ArgText(argv[1]), escape) ? 1 : 0);
}

void CaseFunc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const bool upper = sqlite3_user_data(ctx) != nullptr;
    const auto *raw = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    if (IsAscii(raw, n)) {
        std::string out(reinterpret_cast<const char *>(raw), size_t(n));
        for (char &c : out) {
            if (upper && c >= 'a' && c <= 'z')
                c = char(c - 32);
            else if (!upper && c >= 'A' && c <= 'Z')
                c = char(c + 32);
        }
        sqlite3_result_text(ctx, out.data(), n, SQLITE_TRANSIENT);
        return;
    }
    const QString s = ArgText(argv[0]);
    const QByteArray out = (upper ? UnicodeUpper(s) : UnicodeLower(s)).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

namespace {

// The code point at i, moving i past it.
char32_t NextCodePoint(QStringView s, qsizetype &i)
{
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

// Maps every code point by itself; QString's toUpper() and toLower() apply the full
// mappings, which change the length ("ß" to "SS").
template<class Map> QString MapCodePoints(QStringView s, Map map)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const char32_t c = map(NextCodePoint(s, i));
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
    }
    return out;
}

} // namespace

QString UnicodeUpper(QStringView s)
{
    return MapCodePoints(s, [](char32_t c) { return QChar::toUpper(c); });
}

QString UnicodeLower(QStringView s)
{
    // PostgreSQL lowers "İ" to "i"; Unicode's one-character mapping keeps it.
    return MapCodePoints(s, [](char32_t c) { return c == 0x0130 ? U'i' : QChar::toLower(c); });
}

int UnicodeNoCaseCompare(QStringView a, QStringView b)
{
    // By code point of the lower-case forms, as PostgreSQL orders citext in a C.UTF-8 database.
    const QString la = UnicodeLower(a), lb = UnicodeLower(b);
    qsizetype ia = 0, ib = 0;
    while (ia < la.size() && ib < lb.size()) {
        const char32_t ca = NextCodePoint(la, ia), cb = NextCodePoint(lb, ib);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return ia < la.size() ? 1 : (ib < lb.size() ? -1 : 0);
}

QString UnicodeWhiteSpace()
{
    static const QString space = [] {
        QString s;
        for (char16_t c = 0x0009; c <= 0x000D; ++c)
            s += QChar(c);
        s += QChar(u'\u0020');
        s += QChar(u'\u0085');
        s += QChar(u'\u00A0');
        s += QChar(u'\u1680');
        for (char16_t c = 0x2000; c <= 0x200A; ++c)
            s += QChar(c);
        for (char16_t c : {u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\u3000'})
            s += QChar(c);
        return s;
    }();
    return space;
}

QString UnicodeTrimmed(QStringView s)
{
    // Every code point of the set lies in the Basic Multilingual Plane: one QChar each.
    const QString space = UnicodeWhiteSpace();
    qsizetype from = 0, to = s.size();
    while (from < to && space.contains(s.at(from)))
        ++from;
    while (to > from && space.contains(s.at(to - 1)))
        --to;
    return s.mid(from, to - from).toString();
}

bool UnicodeLike(QStringView pattern, QStringView text, QChar escape)
{
    const QString p = UnicodeLower(pattern);
    const QString t = UnicodeLower(text);
    // Iterative matcher: '%' any run, '_' one character; on a mismatch go back to the last '%'.
    qsizetype pi = 0, ti = 0, starP = -1, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size()) {
            const QChar pc = p.at(pi);
            if (!escape.isNull() && pc == escape && pi + 1 < p.size()) {
                if (p.at(pi + 1) == t.at(ti)) {
                    pi += 2;
                    ++ti;
                    continue;
                }
            } else if (pc == u'%') {
                starP = pi++;
                starT = ti;
                continue;
            } else if (pc == u'_' || pc == t.at(ti)) {
                ++pi;
                ++ti;
                continue;
            }
        }
        if (starP < 0)
            return false;
        pi = starP + 1;
        ti = ++starT;
    }
    while (pi < p.size() && p.at(pi) == u'%')
        ++pi;
    return pi == p.size();
}

void RegisterSqliteUnicode(QSqlDatabase &db)
{
    sqlite3 *h = SqliteHandle(db);
    if (!h)
        throw EDatabaseError(QStringLiteral("Die SQLite-Verbindung ist nicht geöffnet."));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_collation(h, "UNOCASE", SQLITE_UTF8, nullptr, Collate);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(h, "like", 2, flags, nullptr, LikeFunc, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(h, "like", 3, flags, nullptr, LikeFunc, nullptr, nullptr);
    static int upperTag = 1;
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(h, "upper", 1, flags, &upperTag, CaseFunc, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(h, "lower", 1, flags, nullptr, CaseFunc, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)), rc);
}

int SqliteCaseRuleEdition(const QSqlDatabase &db)
{
    QSqlQuery q = SqlRun(db, QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

void RecordSqliteCaseRuleEdition(const QSqlDatabase &db)
{
    // A pragma takes no bound value; the number is the program's own.
    SqlRun(db, QStringLiteral("PRAGMA user_version = %1").arg(kSqliteCaseRuleEdition));
}
