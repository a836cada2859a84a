#pragma once

// The cash report of a desk: what one closing covers (the movements stamped with it), or, for
// the shift still running, the desk's open movements. The window and the printout select the
// same movements, so that paper and screen always agree.

#include "foundation/core/datetime.h"
#include "printing/reportfeed.h"

#include <QString>

struct TKassenbericht
{
    int Kasse = 0;
    QString Abschluss; // the closing's KAS_GUID; empty: the open movements
    TDateTime Von; // the shift's opening, shown as the report's start
    TDateTime Bis; // the closing; the moment of printing for the open movements
};

// The report "Kassenbericht" for the report engine: the parameters "DatumVon", "DatumBis" and
// "Kasse", and the records in their order: each movement ("Satzart" 1), the sum of each type,
// payment type and currency (2), and the end balance of each payment type and currency (3).
// An empty report is one end-balance record with empty fields.
TReportSource KassenberichtQuelle(const TKassenbericht &Bericht);
