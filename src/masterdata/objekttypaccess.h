#pragma once

#include "masterdata/stammaccess.h"

// A room category (the program uses OBJTYP, OBJT_KUERZEL) with its standard price.
class TObjektTypAccess : public TStammAccess
{
public:
    TObjektTypAccess(const QString &ATablename, const QStringList &AKeyFieldNames);
    bool Load(const QVariantList &AKeyFieldValues) override;
};
