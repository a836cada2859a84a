/*
 * Reads and writes named text settings in the DBParam table. ReadString fetches one value by its
 * name; SaveStrings stores a list of pairs inside RunSave, trying an update first and inserting a
 * row only when there was none. DBParamUserId supplies the user noted with a stored value, empty
 * when nobody is logged in.
 */
#include "billing/dbparam.h"

#include "db/tables/DBParam.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/users/useradmin.h"

namespace DBP = tbl::DBParam;

namespace {

QString DBParamUserId()
{
    return UserAdmin && UserAdmin->CurrentUser ? UserAdmin->CurrentUser->UserID : QString();
}

} // namespace

namespace DBParam {

// A name without a row gives an empty string, so callers cannot tell it from a value stored empty.
QString ReadString(const QString &name)
{
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :NAME")
                                   .arg(DBP::DBP_STRINGVALUE, DBP::TABLE, DBP::DBP_NAME));
    q->SetParam(QStringLiteral("NAME"), name);
    q->Open();
    return q->Eof() ? QString() : q->AsString(DBP::DBP_STRINGVALUE);
}

bool SaveStrings(const QList<QPair<QString, QString>> &values)
{
    return RunSave(QStringLiteral("Fehler beim Speichern des Datensatzes: "), [&] {
        const TDateTime now = TDateTime::Now();
        const QString user = DBParamUserId();
        auto upd = DDBasic->NewCommand(
            QStringLiteral("update %1 set %2 = :WERT, %3 = :JETZT, %4 = :BENUTZER where %5 = :NAME")
                .arg(DBP::TABLE, DBP::DBP_STRINGVALUE, DBP::DBP_AENDERDAT, DBP::DBP_AENDERVON,
                     DBP::DBP_NAME));
        auto ins = DDBasic->NewCommand(
            QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7) values (:NAME, :WERT, "
                           ":ERSTELLT, :ERSTELLER, :JETZT, :BENUTZER)")
                .arg(DBP::TABLE, DBP::DBP_NAME, DBP::DBP_STRINGVALUE, DBP::DBP_ERSTELLDAT,
                     DBP::DBP_ERSTELLVON, DBP::DBP_AENDERDAT, DBP::DBP_AENDERVON));
        for (const auto &[name, value] : values) {
            upd->SetParam(QStringLiteral("WERT"), value);
            upd->SetParam(QStringLiteral("JETZT"), RowValue(now));
            upd->SetParam(QStringLiteral("BENUTZER"), user);
            upd->SetParam(QStringLiteral("NAME"), name);
            // The count of updated rows shows whether the name exists. With none, the insert below
            // adds it; a new name listed twice is thus inserted once and then updated, and its
            // last value stays.
            if (upd->ExecSQL() > 0)
                continue;
            // A new row gets the same time and user for creation and change; the update leaves the
            // creation columns alone.
            ins->SetParam(QStringLiteral("NAME"), name);
            ins->SetParam(QStringLiteral("WERT"), value);
            ins->SetParam(QStringLiteral("ERSTELLT"), RowValue(now));
            ins->SetParam(QStringLiteral("ERSTELLER"), user);
            ins->SetParam(QStringLiteral("JETZT"), RowValue(now));
            ins->SetParam(QStringLiteral("BENUTZER"), user);
            ins->ExecSQL();
        }
        return true;
    });
}

} // namespace DBParam
