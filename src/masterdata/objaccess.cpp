#include "masterdata/objaccess.h"

#include "db/tables/OBJEKT.h"

namespace O = tbl::OBJEKT;

TObjAccess::TObjAccess(bool AUseRelations)
    : TStammAccess(O::TABLE, {O::OBJ_NR}, pkObjekt, QStringLiteral("OBJ_"),
                   {QStringLiteral("Fehler beim Speichern des Zimmers: "),
                    QStringLiteral("Fehler beim Einfügen des Zimmers: "),
                    QStringLiteral("Fehler beim Löschen des Zimmers: ")})
    , UseRelations(AUseRelations)
    , ObjEigList(ObjEigTableDescr())
{
    ObjEigList.InitEigList();
    FinishConstruction();
}

void TObjAccess::InitData()
{
    TStammAccess::InitData();
    ObjEigList.InitEigValues(true);
}

bool TObjAccess::LoadObjekt(int ObjNr)
{
    const bool found = LoadWithPrice({ObjNr});
    if (UseRelations)
        ObjEigList.LoadEigValues(ObjNr);
    return found;
}

bool TObjAccess::SaveRelations(const QVariant &oldKey, const QVariant &key)
{
    if (!UseRelations)
        return true;
    // Left under the old number, the values would pass to the next room given that number.
    if (oldKey.isValid() && oldKey.toInt() != key.toInt()
        && !ObjEigList.DeleteEigValues(oldKey.toInt()))
        return false;
    return ObjEigList.SaveEigValues(key.toInt());
}

bool TObjAccess::DeleteRelations(const QVariant &key)
{
    return ObjEigList.DeleteEigValues(key.toInt());
}
