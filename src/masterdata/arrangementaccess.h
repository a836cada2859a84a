#pragma once

#include "masterdata/stammaccess.h"

// A package (ARRANGEMENT, ARR_NR) with its standard price.
class TArrangementAccess : public TStammAccess
{
public:
    TArrangementAccess();
    bool LoadArrangement(int ArrNr);

    // A package with lodging (Logis 1) must name a room category; Logis 0 needs none; any other
    // value is refused. Says so when the input is refused.
    static bool isValidLogisInput(int Logis, const QString &ObjTyp);
};
