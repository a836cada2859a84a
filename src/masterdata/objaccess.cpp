/*
 * Loads, saves and deletes a room together with its properties and its document text. The two hang
 * on the room differently: properties are stored under the room number, the text under the room's
 * GUID. Renumbering therefore has to move the properties, while the text stays attached, and
 * ObjGuid leads from number to GUID wherever the text is touched.
 */
#include "masterdata/objaccess.h"

#include "db/tables/LEISTKONTO.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OUTOFORDER.h"
#include "db/tables/RES.h"
#include "db/tables/TELZUORD.h"
#include "foundation/db/query.h"

namespace O = tbl::OBJEKT;

namespace {

// Replacing %1 by a literal "%1" in the same call as %2 keeps the place of the room number open:
// the result reads "Das Zimmer/Objekt %1 ist noch in Gastkonten eingetragen ...".
QString ObjInUse(const char *what)
{
    return QStringLiteral("Das Zimmer/Objekt %1 ist noch %2 eingetragen und kann nicht gelöscht "
                          "werden. Soll es nicht mehr angeboten werden, setzen Sie es auf "
                          "\"deaktiviert\".")
        .arg(QStringLiteral("%1"), QString::fromUtf8(what));
}

} // namespace

TObjAccess::TObjAccess(bool AUseRelations)
    : TStammAccess(O::TABLE, {O::OBJ_NR}, pkObjekt, QStringLiteral("OBJ_"),
                   {QStringLiteral("Fehler beim Speichern des Zimmers: "),
                    QStringLiteral("Fehler beim Einfügen des Zimmers: "),
                    QStringLiteral("Fehler beim Löschen des Zimmers: ")})
    , UseRelations(AUseRelations)
    , ObjEigList(ObjEigTableDescr())
    , ObjText(TObjText::otObjekt)
{
    namespace R = tbl::RES;
    namespace L = tbl::LEISTKONTO;
    namespace X = tbl::OUTOFORDER;
    namespace Z = tbl::TELZUORD;
    SetOrderColumn(O::OBJ_SORTIERUNG);
    DeclareUse(R::TABLE, R::RES_OBJ, ObjInUse("in Reservierungen"));
    // The wished room has a column of its own, so a room that a reservation only asks for is kept
    // as well.
    DeclareUse(R::TABLE, R::RES_WUNSCHOBJ, ObjInUse("in Reservierungen als Wunschzimmer"));
    DeclareUse(L::TABLE, L::LK_OBJNR, ObjInUse("in Gastkonten"));
    DeclareUse(X::TABLE, X::ObjNr, ObjInUse("in Sperren (Out Of Order)"));
    DeclareUse(Z::TABLE, Z::TZ_OBJNR, ObjInUse("Telefon-Nebenstellen zugeordnet"));
    // Done without regard to UseRelations, because InitData and DeleteRelations work with the list
    // in either case.
    ObjEigList.InitEigList();
    FinishConstruction();
}

// Properties and text are reset too, or a new room would start with those of the room loaded
// before.
void TObjAccess::InitData()
{
    TStammAccess::InitData();
    ObjEigList.InitEigValues(true);
    ObjText.Text.clear();
}

// " 12 " is read as 12; "12a", an empty text, "0" and "-3" are refused before the database is
// asked.
QString TObjAccess::NewObjNrError(const QString &text)
{
    bool ok = false;
    const int nr = text.trimmed().toInt(&ok);
    if (!ok || nr < 1)
        return QStringLiteral("Bitte geben Sie als Nummer eine ganze Zahl größer als 0 an.");
    if (!ObjGuid(nr).isEmpty())
        return QStringLiteral("Die angegebene Nummer ist bereits vergeben. Wählen Sie eine "
                              "verfügbare Zimmer-/Objektnummer !");
    return QString();
}

QString TObjAccess::ObjGuid(int ObjNr)
{
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1 from %2 where %3 = :NR").arg(O::OBJ_GUID, O::TABLE, O::OBJ_NR));
    q.SetParam(QStringLiteral("NR"), ObjNr);
    q.Open();
    // The GUID is taken out before Close, since the kept query outlives this call and is used
    // again for the next room.
    const QString guid = q.Eof() ? QString() : q.Field(0).toString();
    q.Close();
    return guid;
}

// For an unknown number the text is loaded with an empty GUID, which merely clears what an earlier
// room left in it.
bool TObjAccess::LoadObjekt(int ObjNr)
{
    const bool found = LoadWithPrice({ObjNr});
    if (UseRelations) {
        ObjEigList.LoadEigValues(ObjNr);
        ObjText.Load(found ? ObjGuid(ObjNr) : QString());
    }
    return found;
}

// The room's row must already be stored under key, because ObjGuid looks it up by that number.
// When room 5 becomes 8, the values under 5 are deleted and those held in ObjEigList are written
// under 8. Without a valid oldKey there is nothing to remove.
bool TObjAccess::SaveRelations(const QVariant &oldKey, const QVariant &key)
{
    if (!UseRelations)
        return true;
    // Left under the old number, the values would pass to the next room given that number.
    if (oldKey.isValid() && oldKey.toInt() != key.toInt()
        && !ObjEigList.DeleteEigValues(oldKey.toInt()))
        return false;
    if (!ObjEigList.SaveEigValues(key.toInt()))
        return false;
    // The text names the room's GUID, which the database gave the row.
    ObjText.Save(ObjGuid(key.toInt()));
    return true;
}

// Has to run while the room's row still exists: ObjGuid would find nothing afterwards, and with an
// empty GUID the text would stay behind. UseRelations is not asked, so nothing is left for a later
// room with the same number.
bool TObjAccess::DeleteRelations(const QVariant &key)
{
    ObjText.Delete(ObjGuid(key.toInt()));
    return ObjEigList.DeleteEigValues(key.toInt());
}
