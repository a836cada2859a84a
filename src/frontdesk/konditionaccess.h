#pragma once

#include "foundation/dictionary/ddaccess.h"

// One customer condition of KONDITION, keyed by its name (KOND_BEZ), with its audit columns.
// A condition that addresses name (KND_KONDITION) is not deleted. Usable on any thread that has
// a work context.
class TKonditionAccess : public TDDAccess
{
public:
    TKonditionAccess();

    void InitData() override;
    [[nodiscard]] bool Update() override;
    [[nodiscard]] bool Delete() override;
};
