/*
 * Turns typed dates and times into Qt values, or into nothing when the text does not fit. A date
 * text is cut at its first blank: the front is split into day, month and year, the year is
 * completed from the day the caller passes in, and QDate decides whether such a date exists. The
 * rest must match a stricter time pattern than a time typed alone, which may also use dots or bare
 * digits.
 */
#include "foundation/core/dateinput.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

std::optional<QTime> ParseTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(),
                  m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// The year as typed: none, two digits or four digits.
std::optional<int> YearOf(const QString &digits, const QDate &today)
{
    if (digits.isEmpty())
        return today.year();
    if (digits.size() == 2)
        return ExpandTwoDigitYear(digits.toInt(), today.year());
    if (digits.size() == 4)
        return digits.toInt();
    // Any other length is refused, so "1.7.202" does not pass as the year 202.
    return std::nullopt;
}

} // namespace

int ExpandTwoDigitYear(int yy, int currentYear)
{
    const int first = currentYear - 80; // the earliest year a two-digit year can mean
    // In 2026 first is 1946: 80 gives 1980 and stays, while 21 gives 1921, lies before first and
    // moves to 2021.
    int year = (first / 100) * 100 + yy;
    if (year < first)
        year += 100;
    return year;
}

std::optional<TDateInput> ParseGermanDate(const QString &text, const QDate &today)
{
    QString datePart = text.trimmed();
    QString timePart;
    // The text is already trimmed, so a blank always has something before it. "1. 7. 2021" fails,
    // as its date part is only "1.".
    if (const qsizetype blank = datePart.indexOf(u' '); blank > 0) {
        timePart = datePart.mid(blank + 1).trimmed();
        datePart = datePart.left(blank);
    }
    if (datePart.isEmpty())
        return std::nullopt;

    QString day, month, year;
    bool allDigits = true;
    for (const QChar c : datePart)
        allDigits = allDigits && c.isDigit();
    if (allDigits) {
        if (datePart.size() != 4 && datePart.size() != 6 && datePart.size() != 8)
            return std::nullopt;
        day = datePart.mid(0, 2);
        month = datePart.mid(2, 2);
        // Empty for four digits, which YearOf turns into the current year.
        year = datePart.mid(4);
    } else {
        static const QRegularExpression sep(QStringLiteral("[^0-9]"));
        QStringList parts = datePart.split(sep);
        if (parts.size() == 3 && parts[2].isEmpty()) // "01.07."
            parts.removeLast();
        if (parts.size() < 2 || parts.size() > 3)
            return std::nullopt;
        day = parts[0];
        month = parts[1];
        year = parts.size() == 3 ? parts[2] : QString();
        if (day.isEmpty() || day.size() > 2 || month.isEmpty() || month.size() > 2)
            return std::nullopt;
    }
    const std::optional<int> y = YearOf(year, today);
    if (!y)
        return std::nullopt;
    // Up to here "31.02." passes as well-formed digits; only the QDate check below rejects it.
    const QDate date(*y, month.toInt(), day.toInt());
    if (!date.isValid())
        return std::nullopt;
    TDateInput input {date, QTime()};
    if (!timePart.isEmpty()) {
        // A time that was typed but cannot be read fails the whole input, so the date is not
        // returned without it.
        const std::optional<QTime> t = ParseTime(timePart);
        if (!t)
            return std::nullopt;
        input.Time = *t;
    }
    return input;
}

std::optional<QTime> ParseGermanTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int h = 0, m = 0, sec = 0;
    bool ok = true;
    const QStringList parts = t.split(QRegularExpression(QStringLiteral("[:.]")));
    if (parts.size() == 1) {
        // Digits alone: the hour, or the hour and two digits of minutes.
        if (t.size() > 4 || !t.contains(QRegularExpression(QStringLiteral("^\\d+$"))))
            return std::nullopt;
        // The last two digits are the minutes: "930" splits into 9 and 30.
        h = t.size() <= 2 ? t.toInt(&ok) : t.left(t.size() - 2).toInt(&ok);
        m = t.size() <= 2 ? 0 : t.right(2).toInt(&ok);
    } else if (parts.size() <= 3) {
        for (const QString &p : parts)
            if (p.isEmpty() || p.size() > 2
                || !p.contains(QRegularExpression(QStringLiteral("^\\d+$"))))
                return std::nullopt;
        h = parts[0].toInt();
        m = parts[1].toInt();
        sec = parts.size() == 3 ? parts[2].toInt() : 0;
    } else {
        return std::nullopt;
    }
    // Hours end at 23, so "24:00" is refused here.
    if (!ok || !QTime::isValid(h, m, sec))
        return std::nullopt;
    return QTime(h, m, sec);
}
