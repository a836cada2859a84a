/*
 * Gives the pricing code its calendar arithmetic and the meaning of the stored rhythm numbers. The
 * kind of a price selects one of two number tables, which yields a time unit; for weekly service
 * rhythms the number also yields a set of weekdays to test a date against. The counting functions
 * work on the millisecond difference of two moments, and each has its own rounding. Nothing here
 * keeps state apart from the two constant text lists.
 */
#include "booking/prices/zeiteinheit.h"

#include <cmath>

const QStringList &ZeitEinheitTexte()
{
    // The position in the list is the value GetZeitEinheitByBez returns, so reordering the texts
    // changes what stored rules mean.
    static const QStringList texts = {
        QStringLiteral("Stunde(n)"), QStringLiteral("Tag(e)"), QStringLiteral("Woche(n)"),
        QStringLiteral("Monat(e)"),  QStringLiteral("sofort"), QStringLiteral("undefiniert"),
    };
    return texts;
}

const QStringList &PreisGrundlageTexte()
{
    static const QStringList texts = {
        QStringLiteral("Vorgabepreis "),  QStringLiteral("Saison "),
        QStringLiteral("Veranstaltung "), QStringLiteral("Menge "),
        QStringLiteral("Kundenpreis "),   QStringLiteral("Personanzahl "),
        QStringLiteral("Personenart "),   QStringLiteral("Pauschal "),
        QStringLiteral("Aufpreis "),      QStringLiteral("dont know, mon "),
    };
    return texts;
}

// Runs through the enum and uses each value as an index into the texts, so both must keep the same
// order. Season and quantity together give "Saison Menge ", trailing blank included; an empty set
// gives an empty text.
QString GetPriceReason(TPreisGrundlagen Reason)
{
    QString text;
    for (int g = pgVorgabePreis; g <= pgUnknown; ++g)
        if (Reason.Contains(TPreisGrundlage(g)))
            text += PreisGrundlageTexte().at(g);
    return text;
}

// A month counts as a flat 30 days here, unlike in GetMonateZwischen, which uses the calendar.
double GetZeitEinheitTage(TZeitEinheit unit)
{
    switch (unit) {
    case tuHour:
        return 1.0 / 24.0;
    case tuDay:
    case tuNow:
        return 1;
    case tuWeek:
        return 7;
    case tuMonth:
        return 30;
    case tuWeekend:
    case tuUndefined:
        break;
    }
    return -1;
}

double GetZeitEinheitSchritt(TZeitEinheit unit)
{
    return unit == tuHour ? 1.0 / 24.0 : 1.0;
}

int GetZeitEinheitByBez(const QString &bez)
{
    return int(ZeitEinheitTexte().indexOf(bez));
}

TZeitEinheit LogisRhythmusToZeitEinheit(int nr)
{
    switch (nr) {
    case 1:
        return tuHour;
    case 2:
        return tuDay;
    case 3:
        return tuWeek;
    case 4:
        return tuMonth;
    case 5:
        return tuWeekend;
    default:
        return tuUndefined;
    }
}

// Numbers 4 to 17 all share the weekly unit; which weekdays they mean comes from
// GetRhythmusWochentage.
TZeitEinheit LeistRhythmusToZeitEinheit(int nr)
{
    if (nr == 1)
        return tuNow;
    if (nr == 2)
        return tuHour;
    if (nr == 3)
        return tuDay;
    if (nr >= 4 && nr <= 17)
        return tuWeek;
    if (nr >= 18 && nr <= 20)
        return tuMonth;
    return tuUndefined;
}

bool IsLogisKenner(TPreisKenner kenner)
{
    return kenner == pkObjektTyp || kenner == pkObjekt || kenner == pkArrangement
        || kenner == pkRoomRate;
}

TZeitEinheit RhythmusToZeitEinheit(TPreisKenner kenner, int nr)
{
    switch (kenner) {
    case pkObjektTyp:
    case pkObjekt:
    case pkArrangement:
        return LogisRhythmusToZeitEinheit(nr);
    case pkLeistungstyp:
    case pkLeistung:
        return LeistRhythmusToZeitEinheit(nr);
    default:
        return tuUndefined;
    }
}

bool IsBekannterRhythmus(TPreisKenner kenner, int nr)
{
    if (IsLogisKenner(kenner))
        return nr >= 1 && nr <= 5;
    if (kenner == pkLeistung || kenner == pkLeistungstyp)
        return nr >= 1 && nr <= 20;
    return false;
}

int Wochentag(const TDateTime &date)
{
    // Sunday gives 7 % 7 + 1 = 1, Monday 2 and Saturday 7.
    return date.date().dayOfWeek() % 7 + 1; // Qt counts Monday 1 ... Sunday 7
}

// Numbers 4 to 9 stand for the single days Monday to Saturday (4 gives 2, 9 gives 7) and 10 for
// Sunday. From 13 on they are groups: 14 is Friday to Sunday, 16 Monday to Friday. Any other
// number leaves the list empty, so IsWochentagInRhythmus is then false for every date.
void GetRhythmusWochentage(int nr, TDynIntArray &days)
{
    days.clear();
    if (nr >= 4 && nr <= 9)
        days = {nr - 2};
    else if (nr == 10)
        days = {1};
    else if (nr == 13)
        days = {7, 1};
    else if (nr == 14)
        days = {6, 7, 1};
    else if (nr == 15)
        days = {2, 3, 4, 5};
    else if (nr == 16)
        days = {2, 3, 4, 5, 6};
    else if (nr == 17)
        days = {2, 3, 4, 5, 6, 7};
}

bool IsWochentagInRhythmus(int nr, const TDateTime &date)
{
    TDynIntArray days;
    GetRhythmusWochentage(nr, days);
    return days.contains(Wochentag(date));
}

int GetTageZwischen(const TDateTime &bis, const TDateTime &von)
{
    return int((bis.msecs() - von.msecs()) / TDateTime::MSecsPerDay);
}

int GetStundenZwischen(const TDateTime &bis, const TDateTime &von)
{
    const qint64 perHour = 3600000;
    const qint64 ms = bis.msecs() - von.msecs();
    qint64 hours = ms / perHour;
    qint64 rest = ms % perHour;
    // Integer division cuts towards zero, so a negative rest is moved to the hour below; the
    // rounding then works alike on both sides of zero.
    if (rest < 0) {
        rest += perHour;
        --hours;
    }
    // An exact half goes to the even hour: 90 minutes give 2, and 150 minutes also give 2.
    if (2 * rest > perHour || (2 * rest == perHour && hours % 2 != 0))
        ++hours;
    return int(hours);
}

int GetWochenZwischen(const TDateTime &bis, const TDateTime &von)
{
    const qint64 perWeek = 7 * TDateTime::MSecsPerDay;
    const qint64 ms = bis.msecs() - von.msecs();
    qint64 weeks = ms / perWeek;
    // Only a positive remainder adds a week: 7 days give 1, 8 days give 2.
    if (ms > 0 && ms % perWeek > 0)
        ++weeks;
    return int(weeks);
}

int GetMonateZwischen(const TDateTime &bis, const TDateTime &von)
{
    const int n = GetTageZwischen(bis, von);
    if (n <= 0) // a period that ends before it starts counts no month
        return 0;
    const QDate start = von.date();
    int sum = 0, count = 0;
    // Each round adds the length of the month that the running date falls in. From 15 January, 40
    // days need 31 and then at least 28 more, so the count is 2; exactly 31 days give 1.
    while (sum < n) {
        sum += start.addDays(sum).daysInMonth();
        ++count;
    }
    return count;
}

qint64 GetMinutenZwischen(const TDateTime &bis, const TDateTime &von)
{
    return (bis.msecs() - von.msecs()) / 60000;
}

bool IsWochenPeriodeEnde(const TDateTime &date, const TDateTime &von)
{
    // The expression is the weekday before that of von: a start on Monday (2) gives 1, Sunday, and
    // a start on Sunday gives 7. Only weekdays are compared, so the caller sees to it that the
    // date lies in the period.
    return Wochentag(date) == (Wochentag(von) + 5) % 7 + 1;
}

bool IsGleicherWochentag(const TDateTime &date, const TDateTime &von)
{
    return Wochentag(date) == Wochentag(von);
}

TDateTime GetMonatsAnfang(const TDateTime &date)
{
    const QDate d = date.date();
    return TDateTime::fromDate(QDate(d.year(), d.month(), 1));
}

TDateTime GetMonatsMitte(const TDateTime &date)
{
    const QDate d = date.date();
    return TDateTime::fromDate(QDate(d.year(), d.month(), 15));
}

TDateTime GetMonatsEnde(const TDateTime &date)
{
    const QDate d = date.date();
    return TDateTime::fromDate(QDate(d.year(), d.month(), d.daysInMonth()));
}
