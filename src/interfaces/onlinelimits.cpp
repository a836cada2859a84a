/*
 * Checks online bookings against configurable limits and cuts their texts to the database columns.
 * TOnlineLimits reads and saves the two limits as text parameters, and OnlineStayProblem applies
 * them to a stay. The check functions return a German clause naming the problem, or an empty
 * string when there is none. OnlineCutToColumn takes its lengths from the built-in schema through
 * a cache kept per thread.
 */
#include "interfaces/onlinelimits.h"

#include "billing/dbparam.h"
#include "foundation/db/schema.h"
#include "foundation/messages/msgdlg.h"

#include <QHash>

#include <cmath>

namespace {

// The built-in schema's column of a table, found once per thread: an import cuts every text of
// every row it stores, and the schema is searched by name from its first table on.
const TColumnDef *OlColumn(const QString &table, const QString &column)
{
    // A column that was not found is cached as nullptr too, so it is not searched again. Being
    // thread_local, the hash needs no lock.
    thread_local QHash<QString, const TColumnDef *> known;
    const QString key = table + u'.' + column;
    const auto it = known.constFind(key);
    if (it != known.cend())
        return *it;
    const TTableDef *t = BuiltInSchema().Table(table);
    const TColumnDef *c = t ? t->Column(column) : nullptr;
    known.insert(key, c);
    return c;
}

// Takes a stored number only from 1 to bound. With bound 36, "12" gives 12, while "0", "40", "abc"
// and an empty text give the fallback.
int OlSetting(const QString &name, int bound, int fallback)
{
    bool ok = false;
    const int v = DBParam::ReadString(name).trimmed().toInt(&ok);
    return ok && v >= 1 && v <= bound ? v : fallback;
}

QString OlDay(const TDateTime &d)
{
    return d.date().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

TOnlineLimits TOnlineLimits::Read()
{
    TOnlineLimits l;
    // The member's default value serves as the fallback.
    l.MaxMonthsAhead = OlSetting(KeyMonthsAhead, MonthsAheadBound, l.MaxMonthsAhead);
    l.MaxNights = OlSetting(KeyNights, NightsBound, l.MaxNights);
    return l;
}

// Both limits are checked before anything is written, so an invalid one shows its message and
// leaves both stored values unchanged.
bool TOnlineLimits::Save() const
{
    if (MaxMonthsAhead < 1 || MaxMonthsAhead > MonthsAheadBound) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie für die Anreise 1 bis %1 Monate im Voraus an.")
                       .arg(MonthsAheadBound),
                   mtError, mbOK, 0);
        return false;
    }
    if (MaxNights < 1 || MaxNights > NightsBound) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie für den Aufenthalt 1 bis %1 Nächte an.")
                       .arg(NightsBound),
                   mtError, mbOK, 0);
        return false;
    }
    return DBParam::SaveStrings({{KeyMonthsAhead, QString::number(MaxMonthsAhead)},
                                 {KeyNights, QString::number(MaxNights)}});
}

QString OnlineStayProblem(const TDateTime &Arrival, const TDateTime &Departure,
                          const TDateTime &Today, const TOnlineLimits &Limits)
{
    const TDateTime von = Arrival.dateOnly();
    const TDateTime bis = Departure.dateOnly();
    // addMonths falls back to the last day of a shorter month: one month from 31 January is the
    // end of February. That day itself is still allowed.
    const TDateTime latest = TDateTime::fromDate(Today.date().addMonths(Limits.MaxMonthsAhead));
    // Day 0 (30.12.1899) stands for no date: nothing before 1900 is a stay.
    static const TDateTime earliest = TDateTime::fromDate(QDate(1900, 1, 1));
    if (von < earliest)
        return QStringLiteral("die Anreise am %1 liegt vor dem Jahr 1900").arg(OlDay(von));
    if (von > latest)
        return QStringLiteral("die Anreise am %1 liegt mehr als %2 voraus")
            .arg(OlDay(von),
                 Limits.MaxMonthsAhead == 1
                     ? QStringLiteral("1 Monat")
                     : QStringLiteral("%1 Monate").arg(Limits.MaxMonthsAhead));
    // Times of day are already dropped; rounding removes any floating-point remainder before the
    // comparison. With a limit of 30, 1 to 31 May is 30 nights and passes, 1 May to 1 June is 31
    // and is refused.
    const double nights = std::round(bis.days() - von.days());
    if (nights < 1)
        return QStringLiteral("der Aufenthalt vom %1 endet nicht nach seinem Beginn").arg(OlDay(von));
    if (nights > Limits.MaxNights)
        return QStringLiteral("der Aufenthalt vom %1 bis %2 hat mehr als %3")
            .arg(OlDay(von), OlDay(bis),
                 Limits.MaxNights == 1 ? QStringLiteral("1 Nacht")
                                       : QStringLiteral("%1 Nächte").arg(Limits.MaxNights));
    return {};
}

// Zero guests is accepted; only a negative count is a problem.
QString OnlineGuestCountProblem(int Count)
{
    return Count < 0 ? QStringLiteral("die Personenzahl %1 ist negativ").arg(Count) : QString();
}

QString OnlineCutNote(const QString &Owner, const QString &Column, int Length)
{
    return QStringLiteral("%1: Text für %2 auf %3 Zeichen gekürzt.").arg(Owner, Column).arg(Length);
}

QString OnlineCutToColumn(const QString &Table, const QString &Column, const QString &Value,
                          const QString &Owner, QStringList *Notes)
{
    const TColumnDef *column = OlColumn(Table, Column);
    // An unknown column or one without a length leaves the text whole, as does a text that exactly
    // fills the column.
    if (!column || column->Length <= 0 || Value.size() <= column->Length)
        return Value;
    // Without a list the text is cut silently.
    if (Notes)
        *Notes << OnlineCutNote(Owner, column->Name, column->Length);
    return Value.left(column->Length);
}
