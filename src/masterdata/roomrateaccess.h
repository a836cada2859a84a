#pragma once

#include "booking/prices/preis.h"
#include "foundation/dictionary/ddaccess.h"

// A room rate (ROOMRATE, RR_NR) with its own price on the list "STANDARD". The row and its price
// are written and removed together in one transaction: a new rate's price is stored under the
// number its insert drew, every write of the row stores the price held, and a deleted rate
// takes its own price along.
class TRoomRateAccess : public TDDAccess
{
public:
    TRoomRateAccess();

    // An empty rate with an empty price (no rhythm, no rules).
    void InitData() override;
    bool Load(const QVariantList &AKeyFieldValues) override;
    // The stored price of the rate the record holds; an empty price keyed to it when it has none.
    void LoadPreis();

    [[nodiscard]] bool Insert() override;
    [[nodiscard]] bool Update() override;
    [[nodiscard]] bool Delete() override;

    TPreis Preis;

private:
    QVariant RateNr() const;
    // Replaces the rate's stored price by the one held; a price never set stores nothing.
    [[nodiscard]] bool SavePreis();
};
