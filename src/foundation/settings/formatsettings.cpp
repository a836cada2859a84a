/*
 * Derives the program's date and time formats from a locale's short formats. ProgramFormatSettings
 * only returns them, and ShortDateFormat asks the default locale for as long as the shared set has
 * no short date.
 */
#include "foundation/settings/formatsettings.h"

TFormatSettings FormatSettings;

QString WidenYearToFourDigits(const QString &format)
{
    if (format.contains(QStringLiteral("yyyy")))
        return format;
    const qsizetype at = format.indexOf(QStringLiteral("yy"));
    if (at < 0)
        return format;
    QString wide = format;
    // With "dd.MM.yy" at is 6 and the result is "dd.MM.yyyy".
    return wide.insert(at, QStringLiteral("yy"));
}

TFormatSettings ProgramFormatSettings(const QLocale &locale)
{
    TFormatSettings f;
    f.ShortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    f.LongTimeFormat = f.ShortTimeFormat;
    f.ShortDateFormat = WidenYearToFourDigits(locale.dateFormat(QLocale::ShortFormat));
    f.CurrencyString = QStringLiteral("EUR");
    return f;
}

QString ShortDateFormat()
{
    return FormatSettings.ShortDateFormat.isEmpty()
        ? WidenYearToFourDigits(QLocale().dateFormat(QLocale::ShortFormat))
        : FormatSettings.ShortDateFormat;
}
