#include "foundation/core/datetime.h"
#include "foundation/core/uhrversatz.h"

#include <QLocale>
#include <QTimeZone>

#include <atomic>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
std::atomic<qint64> uhrVersatz {0};
}

QDate TDateTime::DayZeroDate()
{
    return kEpoch;
}

TDateTime TDateTime::fromDays(double days)
{
    return TDateTime(qint64(std::llround(days * double(MSecsPerDay))));
}

TDateTime TDateTime::fromDate(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return TDateTime();
    const qint64 day = kEpoch.daysTo(date);
    const qint64 ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    return TDateTime(day * MSecsPerDay + ms);
}

TDateTime TDateTime::fromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return TDateTime();
    return fromDate(dt.date(), dt.time());
}

TDateTime TDateTime::Now()
{
    return fromMSecs(fromQDateTime(QDateTime::currentDateTime()).msecs() + uhrVersatz);
}

QDateTime JetztUtc()
{
    return QDateTime::currentDateTimeUtc().addMSecs(uhrVersatz);
}

TDateTime TDateTime::Today()
{
    return Now().dateOnly();
}

void SetUhrVersatz(qint64 msecs)
{
    uhrVersatz = msecs;
}

QDate TDateTime::date() const
{
    return kEpoch.addDays(m_msecs >= 0 ? m_msecs / MSecsPerDay
                                       : -((-m_msecs + MSecsPerDay - 1) / MSecsPerDay));
}

QTime TDateTime::time() const
{
    qint64 rest = m_msecs % MSecsPerDay;
    if (rest < 0)
        rest += MSecsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(rest));
}

QDateTime TDateTime::toQDateTime() const
{
    return QDateTime(date(), time());
}

QString TDateTime::toString(QStringView format) const
{
    return toString(format, QLocale::c());
}

QString TDateTime::toString(QStringView format, const QLocale &locale) const
{
    // UTC has no gap: its clock shows every date and time.
    return locale.toString(QDateTime(date(), time(), QTimeZone::utc()), format);
}

TDateTime TDateTime::dateOnly() const
{
    return fromDate(date());
}

namespace {
// Writes value as width digits with leading zeros.
QChar *PutDigits(QChar *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// The value of width digits at text[from], or -1 when one of them is no digit.
int Digits(QStringView text, qsizetype from, int width)
{
    int value = 0;
    for (qsizetype i = from; i < from + width; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

int DaysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// The days from day zero to the date of a year from 1 on, counted in the calendar QDate
// counts in, without QDate: a load reads thousands of moments.
qint64 DaysSinceDayZero(int y, int m, int d)
{
    // Years counted from March, so that the leap day ends a year.
    y -= m <= 2 ? 1 : 0;
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 693,899 days lie between 0000-03-01 and day zero, 1899-12-30.
    return qint64(era) * 146097 + dayOfEra - 693899;
}

// The common forms "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss[.f...]" without Qt's format parser,
// which loading thousands of rows would spend most of its time in; null for anything else.
std::optional<TDateTime> FastFromSqlText(QStringView text)
{
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const int y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return std::nullopt;
    const qint64 day = DaysSinceDayZero(y, m, d);
    if (text.size() == 10)
        return TDateTime::fromMSecs(day * TDateTime::MSecsPerDay);
    if (text.size() < 19 || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int hh = Digits(text, 11, 2), mm = Digits(text, 14, 2), ss = Digits(text, 17, 2);
    if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59)
        return std::nullopt;
    int ms = 0;
    qsizetype end = 19;
    if (end < text.size() && text[end] == u'.') {
        ++end;
        int scale = 100;
        for (; end < text.size() && text[end].isDigit(); ++end) {
            ms += scale * (text[end].unicode() - u'0');
            scale /= 10;
        }
    }
    // Anything after the time but a zone suffix goes the careful way.
    if (end < text.size() && text[end] != u'+' && text[end] != u'-' && text[end] != u'Z')
        return std::nullopt;
    return TDateTime::fromMSecs(day * TDateTime::MSecsPerDay
                                + ((hh * 60 + mm) * 60 + ss) * qint64(1000) + ms);
}
} // namespace

QString TDateTime::toSqlText() const
{
    const QDate d = date();
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day); // one calendar computation, not three
    if (year < 1 || year > 9999)
        return d.toString(u"yyyy-MM-dd") + u' ' + time().toString(u"HH:mm:ss.zzz");
    const int ms = int(((m_msecs % MSecsPerDay) + MSecsPerDay) % MSecsPerDay);
    QString text(23, Qt::Uninitialized);
    QChar *out = text.data();
    out = PutDigits(out, year, 4);
    *out++ = u'-';
    out = PutDigits(out, month, 2);
    *out++ = u'-';
    out = PutDigits(out, day, 2);
    *out++ = u' ';
    out = PutDigits(out, ms / 3600000, 2);
    *out++ = u':';
    out = PutDigits(out, ms / 60000 % 60, 2);
    *out++ = u':';
    out = PutDigits(out, ms / 1000 % 60, 2);
    *out++ = u'.';
    PutDigits(out, ms % 1000, 3);
    return text;
}

std::optional<TDateTime> TDateTime::fromSqlText(QStringView text)
{
    text = text.trimmed();
    if (auto fast = FastFromSqlText(text))
        return fast;
    if (text.size() < 10)
        return std::nullopt;
    const QDate d = QDate::fromString(text.left(10).toString(), u"yyyy-MM-dd");
    if (!d.isValid())
        return std::nullopt;
    if (text.size() == 10)
        return fromDate(d);
    QStringView rest = text.mid(11);
    // Accept fractions of any length and ignore a zone suffix a driver may append.
    int end = 0;
    while (end < rest.size() && (rest[end].isDigit() || rest[end] == u':' || rest[end] == u'.'))
        ++end;
    rest = rest.left(end);
    QTime t;
    const qsizetype dot = rest.indexOf(u'.');
    if (dot < 0) {
        t = QTime::fromString(rest.toString(), rest.size() > 5 ? u"HH:mm:ss" : u"HH:mm");
    } else {
        t = QTime::fromString(rest.left(dot).toString(), u"HH:mm:ss");
        QString frac = rest.mid(dot + 1).toString();
        frac = (frac + QStringLiteral("000")).left(3);
        if (t.isValid())
            t = t.addMSecs(frac.toInt());
    }
    if (!t.isValid())
        return std::nullopt;
    return fromDate(d, t);
}
