#pragma once

#include <QLocale>
#include <QString>

// The program's date, time and money formats, taken once from the workstation's locale at
// start-up and used by every date, time and money text: the short date always carries a
// four-digit year, and the long time equals the short time, so times are shown without seconds.
struct TFormatSettings
{
    QString ShortDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString CurrencyString;
};

// The program's one set of formats.
extern TFormatSettings FormatSettings;

// A short date format with a two-digit year becomes one with a four-digit year: "yy" is
// inserted once where the first "yy" stands. A format that already holds "yyyy", or holds no
// "yy", comes back unchanged.
QString WidenYearToFourDigits(const QString &format);

// The formats of a locale with the program's rules applied and "EUR" as currency symbol.
TFormatSettings ProgramFormatSettings(const QLocale &locale);

// The date format every date shown or typed uses: the program's short date with its four-digit
// year (the locale's, widened, before the start-up has set the formats). Date fields take it
// as their display format instead of the locale's two-digit year.
QString ShortDateFormat();
