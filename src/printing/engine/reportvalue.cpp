#include "reportvalue.h"

#include "foundation/core/datetime.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

const QLocale &German()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

// Room, invoice and year numbers print as they are: no thousands separator unless a format asks.
const QLocale &GermanUngrouped()
{
    static const QLocale locale = [] {
        QLocale l(QLocale::German, QLocale::Germany);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

// Numbers reach the engine in the workstation's form; both separators are understood.
double ParseNumber(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    bool good = false;
    double v = QLocale().toDouble(t, &good);
    if (!good)
        v = QLocale::c().toDouble(t, &good);
    if (!good) {
        QString swapped = t;
        swapped.replace(QLatin1Char(','), QLatin1Char('.'));
        v = QLocale::c().toDouble(swapped, &good);
    }
    if (ok)
        *ok = good;
    return good ? v : 0;
}

} // namespace

TReportValue TReportValue::FromDefinition(const QString &text, int typeCode)
{
    switch (typeCode) {
    case LL_NUMERIC:
        return FromNumber(ParseNumber(text, nullptr));
    case LL_DATE:
        return FromDate(ParseNumber(text, nullptr));
    case LL_BOOLEAN: {
        const QString t = text.trimmed();
        return FromBool(t == QLatin1String("1")
                        || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    }
    default:
        return FromText(text);
    }
}

QString TReportValue::ToDisplay() const
{
    switch (Kind) {
    case Text:
        return Str;
    case Number:
        return GermanUngrouped().toString(Num, 'g', 15);
    case Date:
        return FormatReportDate(Num,
                                std::fmod(Num, 1.0) != 0 ? QStringLiteral("dd.MM.yyyy hh:mm")
                                                         : QStringLiteral("dd.MM.yyyy"));
    case Boolean:
        return Bool ? QStringLiteral("Ja") : QStringLiteral("Nein");
    }
    return QString();
}

double TReportValue::ToNumber() const
{
    switch (Kind) {
    case Text:
        return ParseNumber(Str, nullptr);
    case Boolean:
        return Bool ? 1 : 0;
    default:
        return Num;
    }
}

double TReportValue::ToNumber(bool *ok) const
{
    if (Kind != Text || Str.trimmed().isEmpty()) {
        if (ok)
            *ok = true;
        return ToNumber();
    }
    return ParseNumber(Str, ok);
}

bool TReportValue::ToBool() const
{
    switch (Kind) {
    case Text:
        return !Str.isEmpty() && Str != QLatin1String("0")
            && Str.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    case Boolean:
        return Bool;
    default:
        return Num != 0;
    }
}

int TypeCodeOf(TReportValue::TKind kind)
{
    switch (kind) {
    case TReportValue::Number:
        return LL_NUMERIC;
    case TReportValue::Date:
        return LL_DATE;
    case TReportValue::Boolean:
        return LL_BOOLEAN;
    default:
        return LL_TEXT;
    }
}

QString TypeName(int typeCode)
{
    switch (typeCode) {
    case LL_NUMERIC:
        return QStringLiteral("Zahl");
    case LL_DATE:
        return QStringLiteral("Datum");
    case LL_BOOLEAN:
        return QStringLiteral("Ja/Nein");
    default:
        return QStringLiteral("Text");
    }
}

namespace {

// The German form of value with places decimals, grouped or not, as QLocale gives it, without
// its cost (a list formats several amounts per record); false where the shortcut might differ:
// a value exactly halfway between two results (rounded by each its own way), a negative value
// that rounds to zero, and values too large or not finite.
bool QuickGerman(double value, int places, bool grouped, QString &out)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return false;
    // Halfway: value * 2^(places + 1) is an odd whole number (exact, a power of two).
    const double scaled = std::ldexp(value, places + 1);
    if (std::fabs(scaled) < 9e15 && scaled == std::trunc(scaled)
        && std::fmod(std::fabs(scaled), 2.0) == 1.0)
        return false;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    if (r.ec != std::errc())
        return false;
    const char *p = buf;
    const char *end = r.ptr;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    const char *point = std::find(p, end, '.');
    if (negative && std::all_of(p, end, [](char c) { return c == '0' || c == '.'; }))
        return false;
    const qsizetype whole = point - p;
    char16_t text[96];
    qsizetype n = 0;
    if (negative)
        text[n++] = u'-';
    for (qsizetype i = 0; i < whole; ++i) {
        if (grouped && i > 0 && (whole - i) % 3 == 0)
            text[n++] = u'.';
        text[n++] = char16_t(p[i]);
    }
    if (point != end) {
        text[n++] = u',';
        for (const char *d = point + 1; d != end; ++d)
            text[n++] = char16_t(*d);
    }
    out = QString(reinterpret_cast<const QChar *>(text), n);
    return true;
}

} // namespace

QString FormatReportNumber(double value, int decimals)
{
    // Decimals make it an amount, grouped as money is ("1.234,56"); a whole number never is.
    const int places = qBound(0, decimals, 10);
    QString out;
    if (QuickGerman(value, places, places > 0, out))
        return out;
    return (places > 0 ? German() : GermanUngrouped()).toString(value, 'f', places);
}

bool IsReportPattern(const QString &pattern)
{
    static const QRegularExpression form(QStringLiteral("^(#,##0|0)(\\.0+)?$"));
    return form.match(pattern).hasMatch();
}

bool FormatReportPattern(double value, const QString &pattern, QString &out)
{
    if (!IsReportPattern(pattern))
        return false;
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const int places = point < 0 ? 0 : int(pattern.size() - point - 1);
    const QLocale &locale = pattern.contains(QLatin1Char(',')) ? German() : GermanUngrouped();
    out = locale.toString(value, 'f', places);
    // No "-0" for a small negative number rounded away.
    if (out.startsWith(QLatin1Char('-')) && locale.toDouble(out) == 0)
        out.remove(0, 1);
    return true;
}

QString FormatReportDate(double days, const QString &pattern)
{
    return TDateTime::fromDays(days).toString(pattern, German());
}
