#pragma once

#include <QString>

class TDDAccess;

// The text a customer column can hold: cut to the column's length in the data dictionary; a
// column without a length (a memo) takes the whole text.
int KndColumnLength(const TDDAccess &knd, const QString &column);
QString CutToKndColumn(const TDDAccess &knd, const QString &column, const QString &value);

// How many customer numbers an import draws at once with rowsLeft rows still to come: enough
// that few saves write the counter, few enough that a stopped import leaves a small gap.
int KndImportNumberBlock(int rowsLeft);
