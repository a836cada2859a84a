/*
 * Decides whether the logged-in user may run an export: no user means no, an administrator always
 * passes, anyone else needs an entry with Access set.
 */
#include "billing/exportrechte.h"

#include "foundation/users/useradmin.h"

TExportVarianten ExportVarianten;

bool MayExport(int right)
{
    if (!UserAdmin || !UserAdmin->CurrentUser)
        return false;
    const TUser &user = *UserAdmin->CurrentUser;
    if (user.IsAdmin())
        return true;
    const TUserRight *entry = user.Rights.GetRight(QString::number(right));
    return entry && entry->Access;
}

QString ExportRightText()
{
    return QStringLiteral("Sie haben keine Berechtigung für diesen Export.");
}
