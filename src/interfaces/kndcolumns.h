#pragma once

#include <QString>

class TDDAccess;

// The text a customer column can hold: cut to the column's length in the data dictionary; a
// column without a length (a memo) takes the whole text.
int KndColumnLength(const TDDAccess &knd, const QString &column);
QString CutToKndColumn(const TDDAccess &knd, const QString &column, const QString &value);
