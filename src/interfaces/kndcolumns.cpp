/*
 * Fits customer texts to their dictionary lengths and sizes an import's number blocks.
 */
#include "interfaces/kndcolumns.h"

#include "foundation/dictionary/ddaccess.h"

#include <algorithm>

int KndColumnLength(const TDDAccess &knd, const QString &column)
{
    // An unknown column gives 0, so CutToKndColumn leaves its text whole.
    const TDDFieldDesc *desc = knd.TableDesc.FieldDescByName(column);
    return desc ? desc->MaxLength : 0;
}

QString CutToKndColumn(const TDDAccess &knd, const QString &column, const QString &value)
{
    const int length = KndColumnLength(knd, column);
    return length > 0 && value.size() > length ? value.left(length) : value;
}

int KndImportNumberBlock(int rowsLeft)
{
    // 100 rows left give 32, 0 still gives 1.
    return std::clamp(rowsLeft, 1, 32);
}
