#pragma once

#include "masterdata/objtext.h"
#include "masterdata/stammaccess.h"

// A room category (the program uses OBJTYP, OBJT_KUERZEL) with its standard price and its
// document text, both loaded and saved with it. A category that rooms, reservations, packages
// or room rates name is not deleted.
class TObjektTypAccess : public TStammAccess
{
public:
    TObjektTypAccess(const QString &ATablename, const QStringList &AKeyFieldNames);
    void InitData() override;
    bool Load(const QVariantList &AKeyFieldValues) override;

    // Why the short name typed for a new category cannot be taken (empty, or another
    // category's); empty when it can.
    static QString NewKuerzelError(const QString &text);

    // OBJT_GUID of the stored category with that short name; empty when there is none.
    static QString ObjTypGuid(const QString &Kuerzel);

    TObjText ObjText;

protected:
    [[nodiscard]] bool SaveRelations(const QVariant &oldKey, const QVariant &key) override;
    [[nodiscard]] bool DeleteRelations(const QVariant &key) override;
};
