#pragma once

#include "foundation/lookups/eiglist.h"
#include "masterdata/stammaccess.h"

// A room (OBJEKT, loaded and written by OBJ_NR) with its standard price and its free
// properties. With UseRelations the properties are loaded and saved with the room, and a
// renumbered room takes them along; a deleted room's properties go in any case.
class TObjAccess : public TStammAccess
{
public:
    explicit TObjAccess(bool AUseRelations);

    void InitData() override;
    bool LoadObjekt(int ObjNr);

    bool UseRelations = false;
    TEigList ObjEigList;

protected:
    [[nodiscard]] bool SaveRelations(const QVariant &oldKey, const QVariant &key) override;
    [[nodiscard]] bool DeleteRelations(const QVariant &key) override;
};
