#pragma once

#include "reports/listrecords.h"

struct TSteuerverteilungAuswahl
{
    TListPeriod Period;
    int NrVon = 0;
    int NrBis = 0; // 0: no range of numbers
    bool NachDatum = false; // by date and number; otherwise by number
    bool OpenOnly = false; // handed to the layout, which decides what it shows as open
};

// Every invoice dated in the period (the last day whole, an invoice at 18:00 on it too), within
// the numbers when a range is given: "RECH" with every invoice column; "Parameter.DatumVon",
// "DatumBis", "NrVon", "NrBis", "OpenOnly".
TReportSource SteuerverteilungSource(const TSteuerverteilungAuswahl &auswahl);
