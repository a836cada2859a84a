#include "foundation/core/datetime.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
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
    return fromQDateTime(QDateTime::currentDateTime());
}

TDateTime TDateTime::Today()
{
    return fromDate(QDate::currentDate());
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

TDateTime TDateTime::dateOnly() const
{
    return fromDate(date());
}

QString TDateTime::toSqlText() const
{
    return date().toString(u"yyyy-MM-dd") + u' ' + time().toString(u"HH:mm:ss.zzz");
}

std::optional<TDateTime> TDateTime::fromSqlText(QStringView text)
{
    text = text.trimmed();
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
