/*
 * Reads a typed number into a double and writes a double as German text.
 */
#include "foundation/core/decimaltext.h"

#include <QLocale>

#include <cmath>

bool ParseDecimalText(const QString &text, double &value)
{
    QString t = text.trimmed();
    // Both signs count together: "1.000,5" has two and is refused.
    if (t.count(u',') + t.count(u'.') > 1)
        return false;
    t.replace(u',', u'.');
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) // "inf" and "nan" are no amounts
        return false;
    // Reached only on success: a refused text leaves the caller's value as it was.
    value = v;
    return true;
}

QString DecimalText(double value, int decimals)
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    return decimals < 0 ? german.toString(value, 'g', 15) : german.toString(value, 'f', decimals);
}
