#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>

#include <compare>
#include <optional>

class QLocale;

// A moment as the domain counts it: days since 1899-12-30 with the time of day as fraction.
// Held as whole milliseconds, so that a value read back from either database compares equal
// to the value written; day 0 means "no date".
class TDateTime
{
public:
    static constexpr qint64 MSecsPerDay = 86400000;

    constexpr TDateTime() = default;

    static TDateTime fromDays(double days);
    static constexpr TDateTime fromMSecs(qint64 msecs) { return TDateTime(msecs); }
    static TDateTime fromDate(const QDate &date, const QTime &time = QTime(0, 0));
    static TDateTime fromQDateTime(const QDateTime &dt);
    static TDateTime Now();
    static TDateTime Today();
    // The calendar day of day 0, 1899-12-30.
    static QDate DayZeroDate();

    double days() const { return double(m_msecs) / double(MSecsPerDay); }
    qint64 msecs() const { return m_msecs; }
    bool isZero() const { return m_msecs == 0; }

    QDate date() const;
    QTime time() const;
    // The moment on this workstation's clock: invalid for a time its clocks skip in spring.
    QDateTime toQDateTime() const;
    // The date and time as they stand, in a QDateTime format, for what is printed, shown or
    // exported; not through toQDateTime: a time the clocks skip in spring has no local moment,
    // yet it is stored (by a desk of another zone, or before a correction of the zone). Day and
    // month names in locale, else in the C locale as QDateTime's own; the moment knows no zone,
    // so "t" is not for it.
    QString toString(QStringView format) const;
    QString toString(QStringView format, const QLocale &locale) const;
    // The day without its time of day.
    TDateTime dateOnly() const;
    TDateTime addDays(int days) const { return TDateTime(m_msecs + qint64(days) * MSecsPerDay); }

    // The one text form used to store and bind moments: "yyyy-MM-dd HH:mm:ss.zzz".
    QString toSqlText() const;
    static std::optional<TDateTime> fromSqlText(QStringView text);

    auto operator<=>(const TDateTime &) const = default;

private:
    constexpr explicit TDateTime(qint64 msecs) : m_msecs(msecs) {}
    qint64 m_msecs = 0;
};

Q_DECLARE_METATYPE(TDateTime)
