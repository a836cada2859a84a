#pragma once

#include "masterdata/stammaccess.h"

// A service (the program uses LEISTUNG, LST_NR) with its standard price and its place in the
// service list (LST_ANZNR). A service that account positions, packages, automatic services, the
// telephone extensions or the bed-tax setting name is not deleted, and neither is the deposit
// service.
class TLeistungAccess : public TStammAccess
{
public:
    TLeistungAccess(const QString &ATablename, const QStringList &AKeyFieldNames);
    bool Load(const QVariantList &AKeyFieldValues) override;
    QString InUseText(const QVariant &key) const override;

    // The place a new service takes at the end of the list.
    int NextListPosition() const;

    // Deposits are posted as this service.
    static constexpr int AnzahlungLstNr = 12;
};
