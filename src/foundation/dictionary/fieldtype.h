#pragma once

#include <QtGlobal>

// The field-type codes of the dictionary (column DD_FIELDTYPE), as the rows of DD store them.
// The values are the stored codes and never change; a row may hold a code not named here,
// which then belongs to the class Other.
enum class TFieldType : quint8 {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftWideMemo = 39,
};

// The code as DD stores it (the low byte of DD_FIELDTYPE), and back.
constexpr int FieldTypeCode(TFieldType type)
{
    return int(type);
}
constexpr TFieldType FieldTypeFromCode(qint64 code)
{
    return TFieldType(quint8(code & 0xFF));
}

// The classes of the field types; every type-dependent rule goes by them.
enum class TFieldClass { Text, Integer, Boolean, Float, Date, Other };
TFieldClass FieldClassOf(TFieldType type);
