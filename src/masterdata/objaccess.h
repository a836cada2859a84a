#pragma once

#include "foundation/lookups/eiglist.h"
#include "masterdata/objtext.h"
#include "masterdata/stammaccess.h"

// OBJ_BGCOLOR holds a colour as red | green << 8 | blue << 16. 536870911 stores "no shading";
// -1 and 0 read as none too, so black cannot shade a room.
inline constexpr int ObjKeineSchattierung = 536870911;
inline constexpr int ObjStandardSchattierung = 15066597; // light grey E5E5E5
inline bool IsObjSchattiert(int color)
{
    return color != ObjKeineSchattierung && color != -1 && color != 0;
}

// A room (OBJEKT, loaded and written by OBJ_NR) with its standard price, its place in the room
// order (OBJ_SORTIERUNG), its free properties and its document text. With UseRelations the
// properties and the text are loaded and saved with the room, and a renumbered room takes them
// along; a deleted room's properties and text go in any case. A room that reservations,
// account positions, out-of-order blocks or telephone extensions name is not deleted.
class TObjAccess : public TStammAccess
{
public:
    explicit TObjAccess(bool AUseRelations);

    void InitData() override;
    bool LoadObjekt(int ObjNr);

    // Why the number typed for a new room cannot be taken (not a whole number above 0, or
    // another room's); empty when it can.
    static QString NewObjNrError(const QString &text);
    // The place a new room takes at the end of the room order.
    int NextSortPosition() const { return Order()->NextPosition(); }

    // OBJ_GUID of the stored room with that number; empty when there is none.
    static QString ObjGuid(int ObjNr);

    bool UseRelations = false;
    TEigList ObjEigList;
    TObjText ObjText;

protected:
    [[nodiscard]] bool SaveRelations(const QVariant &oldKey, const QVariant &key) override;
    [[nodiscard]] bool DeleteRelations(const QVariant &key) override;
};
