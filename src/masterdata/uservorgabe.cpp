/*
 * Reads and stores the reception desk of a user, kept as text in a USERVORGABE row that points to
 * USERS by GUID. LoadUserKasse goes from the login name to the desk number in one joined query and
 * sets it for the session through SetUserKasse. SaveUserKasse takes the GUID instead, which
 * UserGuid finds or creates. Saving does not switch the desk in use; that takes a separate
 * SetUserKasse.
 */
#include "masterdata/uservorgabe.h"

#include "billing/kasse.h"
#include "db/rows/USERVORGABE.h"
#include "db/tables/USERS.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/users/useradmin.h"

namespace U = tbl::USERS;
namespace UV = tbl::USERVORGABE;

namespace {

// Together these two values pick out the desk row. Load, delete and insert share them, so changing
// one would leave the rows already stored unfound.
const QString kEigTyp = QStringLiteral("Rezeptionskasse");
const QString kEig = QStringLiteral("Standard");

// Gives the first GUID in sort order, so repeated calls agree even if several rows matched; empty
// when there is none.
QString ReadUserGuid(const QString &UserID)
{
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :BEZ order by %1")
                                   .arg(U::USER_GUID, U::TABLE, U::USER_BEZ));
    q->SetParam(QStringLiteral("BEZ"), UserID);
    q->Open();
    const QString guid = q->Eof() ? QString() : q->AsString(U::USER_GUID);
    q->Close();
    return guid;
}

} // namespace

bool SetUserKasse(int KassenNr)
{
    if (KassenNr < 1)
        return false;
    Kasse::SetUserKasseNr(KassenNr);
    return true;
}

void LoadUserKasse(const QString &UserID)
{
    // Desk 1 stands until a usable value replaces it: " 3 " gives 3, while "0", "-2", "x" or no
    // row at all leave 1.
    int nr = 1;
    try {
        auto q = DDBasic->NewQuery(
            QStringLiteral("select uvg.%1 from %2 uvg inner join %3 u on (u.%4 = uvg.%5) where "
                           "((u.%6 = :Users) and (uvg.%7 = :EigTyp) and (uvg.%8 = :Eig))")
                .arg(UV::USVG_EIGVALUE, UV::TABLE, U::TABLE, U::USER_GUID, UV::USVG_USER,
                     U::USER_BEZ, UV::USVG_EIGTYP, UV::USVG_EIG));
        q->SetParam(QStringLiteral("Users"), UserID);
        q->SetParam(QStringLiteral("EigTyp"), kEigTyp);
        q->SetParam(QStringLiteral("Eig"), kEig);
        q->Open();
        if (!q->Eof()) {
            bool ok = false;
            const int v = q->AsString(UV::USVG_EIGVALUE).trimmed().toInt(&ok);
            if (ok && v > 0)
                nr = v;
        }
        q->Close();
    } catch (const std::exception &) {
        // Without its defaults the user works at the first desk.
    }
    // Reached after a failed query too, so the desk of a previous user is not kept. The number is
    // at least 1 here, which SetUserKasse requires.
    SetUserKasse(nr);
}

// Reads, inserts if nothing was found, then reads again. An empty login name returns at once and
// creates no row.
QString UserGuid(const QString &UserID)
{
    if (UserID.isEmpty())
        return QString();
    QString guid = ReadUserGuid(UserID);
    if (!guid.isEmpty())
        return guid;
    // Taken once so that the created and changed times of the new row are equal.
    const TDateTime now = TDateTime::Now();
    const bool ok = RunSave(QStringLiteral("Fehler beim Speichern des Benutzers: "), [&] {
        // The login name is unique: a row another workstation made meanwhile stays the one.
        auto ins = DDBasic->NewCommand(
            QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8) values (:GUID, :Bez, :Typ, "
                           ":ErstellDat, :ErstellVon, :AenderDat, :AenderVon) on conflict do "
                           "nothing")
                .arg(U::TABLE, U::USER_GUID, U::USER_BEZ, U::USER_TYP, U::USER_ERSTELLDAT,
                     U::USER_ERSTELLVON, U::USER_AENDERDAT, U::USER_AENDERVON));
        ins->SetParam(QStringLiteral("GUID"), RowGuidValue(QString()));
        ins->SetParam(QStringLiteral("Bez"), UserID.left(50));
        ins->SetParam(QStringLiteral("Typ"), kNullGuid);
        ins->SetParam(QStringLiteral("ErstellDat"), RowValue(now));
        ins->SetParam(QStringLiteral("ErstellVon"), AuditUserID().left(50));
        ins->SetParam(QStringLiteral("AenderDat"), RowValue(now));
        ins->SetParam(QStringLiteral("AenderVon"), AuditUserID().left(50));
        // When the row already exists the insert does nothing and raises no error, so the step
        // still counts as a success.
        ins->ExecSQL();
        return true;
    });
    // The GUID is read back and not taken from the insert, because after a conflict the valid one
    // is that of the other workstation's row.
    return ok ? ReadUserGuid(UserID) : QString();
}

// Deleting and inserting covers both the first save and a change, without asking whether a row
// exists.
bool SaveUserKasse(const QString &UserGuid, int KassenNr)
{
    return RunSave(QStringLiteral("Fehler beim Speichern der Rezeptionskasse: "), [&] {
        // All three conditions are needed: without the kind and the name, the user's other
        // defaults would be deleted as well.
        auto del = DDBasic->NewCommand(
            QStringLiteral("delete from %1 where %2 = :User and %3 = :EigTyp and %4 = :Eig")
                .arg(UV::TABLE, UV::USVG_USER, UV::USVG_EIGTYP, UV::USVG_EIG));
        del->SetParam(QStringLiteral("User"), UserGuid);
        del->SetParam(QStringLiteral("EigTyp"), kEigTyp);
        del->SetParam(QStringLiteral("Eig"), kEig);
        del->ExecSQL();
        const TDateTime now = TDateTime::Now();
        UV::TRow row;
        row.USVG_USERTYP = kNullGuid;
        row.USVG_USER = UserGuid;
        row.USVG_EIGTYP = kEigTyp;
        row.USVG_EIG = kEig;
        // Stored as plain digits, the form LoadUserKasse converts back.
        row.USVG_EIGVALUE = QString::number(KassenNr);
        // The row is new on each save, so its creation time and user are those of the latest save,
        // not of the first.
        row.USVG_ERSTELLDAT = now;
        row.USVG_AENDERDAT = now;
        row.USVG_ERSTELLVON = AuditUserID().left(50);
        row.USVG_AENDERVON = row.USVG_ERSTELLVON;
        auto ins = DDBasic->NewCommand(UV::InsertSql());
        UV::Bind(*ins, row);
        ins->ExecSQL();
        return true;
    });
}
