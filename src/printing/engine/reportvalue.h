#pragma once

#include <QString>

// The type codes with which values are handed to the report engine.
enum TLlFieldType : int {
    LL_TEXT = 0x10000000,
    LL_NUMERIC = 0x08000000,
    LL_DATE = 0x04000002,
    LL_BOOLEAN = 0x02000000,
};

// One value inside a report: text, number, date (days since 1899-12-30, time as fraction) or
// Boolean. A name the report does not know evaluates to the empty text.
struct TReportValue
{
    enum TKind { Text, Number, Date, Boolean };
    TKind Kind = Text;
    QString Str;
    double Num = 0;
    bool Bool = false;

    static TReportValue FromText(const QString &s) { return {Text, s, 0, false}; }
    static TReportValue FromNumber(double n) { return {Number, QString(), n, false}; }
    static TReportValue FromDate(double days) { return {Date, QString(), days, false}; }
    static TReportValue FromBool(bool b) { return {Boolean, QString(), 0, b}; }
    // A value handed over as text with its engine type code.
    static TReportValue FromDefinition(const QString &text, int typeCode);

    // The value as the report prints it (German number and date forms; numbers ungrouped, so
    // that room 1301 and the year 2025 print as they are).
    QString ToDisplay() const;
    double ToNumber() const;
    // ok is false for a text that is neither empty nor a number.
    double ToNumber(bool *ok) const;
    bool ToBool() const;
};

// The type code of a value kind, and the name of a type for the designer's lists.
int TypeCodeOf(TReportValue::TKind kind);
QString TypeName(int typeCode);

// Numbers and dates as the report prints them. A whole number (no decimals) is never grouped;
// with decimals it is an amount and grouped as money is: "1.234,56".
QString FormatReportNumber(double value, int decimals);
// A number in a form as the designer sets it: "0" whole, "0.00" two decimals, a "," before the
// last zero groups the thousands ("#,##0.00" prints "1.234,56"). False for a form that is none
// of these; an empty form is the report's own.
bool FormatReportPattern(double value, const QString &pattern, QString &out);
bool IsReportPattern(const QString &pattern);
QString FormatReportDate(double days, const QString &pattern);
