/*
 * Holds the one shared format string for showing money amounts.
 */
#include "appglobals.h"

QString CurrencyDisplayFormat = QStringLiteral(",0.00;-,0.00");
