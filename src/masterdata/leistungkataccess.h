#pragma once

#include "masterdata/stammaccess.h"

// A service category (the program uses LEISTTYP, LT_BEZ) with its standard price.
class TLeistungkatAccess : public TStammAccess
{
public:
    TLeistungkatAccess(const QString &ATablename, const QStringList &AKeyFieldNames);
    bool Load(const QVariantList &AKeyFieldValues) override;
};
