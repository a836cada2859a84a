/*
 * Prints the letterhead through DMDruck's print manager, with callbacks that supply its variables
 * and its single record.
 */
#include "masterdata/briefkopf.h"

#include "foundation/core/datetime.h"
#include "printing/dmdruck.h"
#include "printing/engine/l20.h"
#include "printing/llhelpers.h"

bool PrintBriefkopf(const QString & /*baustein*/)
{
    // Checked first because the callback below uses DMDruck without asking again.
    if (!DMDruck)
        return false;
    TL20_ ll;
    ll.OnDefineVariables = [](TL20_ *sender, int, bool, int &, bool &, int &) {
        DMDruck->SetLLVariables(sender);
        LLDefineVarDate(sender, QStringLiteral("Parameter.Datum"), TDateTime::Today());
    };
    ll.OnDefineFields = [](TL20_ *, int, bool designMode, int &percentage, bool &isLastRecord,
                           int &) {
        percentage = 100;
        // In design mode the flag keeps the value it came with.
        if (!designMode)
            isLastRecord = true; // exactly one record
    };
    // 5 March 2024 becomes "2024,03,05", passed on as "Datum=2024,03,05".
    const QString today = TDateTime::Today().date().toString(QStringLiteral("yyyy,MM,dd"));
    return DMDruck->CallPrintManager(QStringLiteral("Briefkopf"),
                                     {QStringLiteral("Datum=") + today}, &ll);
}
