#pragma once

#include "masterdata/stammaccess.h"

// A service (the program uses LEISTUNG, LST_NR) with its standard price.
class TLeistungAccess : public TStammAccess
{
public:
    TLeistungAccess(const QString &ATablename, const QStringList &AKeyFieldNames);
    bool Load(const QVariantList &AKeyFieldValues) override;
};
