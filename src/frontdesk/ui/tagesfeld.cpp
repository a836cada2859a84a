/*
 * Guards a list's date field against input without a usable day.
 */
#include "frontdesk/ui/tagesfeld.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"

bool TypedListDay(TDDDateEdit *Field, const TDateTime &Shown)
{
    // An empty field is refused like a malformed date.
    if (Field->IsValidInput() && !Field->IsEmpty())
        return true;
    ShowMsgDlg(QStringLiteral("Bitte geben Sie ein gültiges Datum ein."), mtError, mbOK);
    Field->SetMoment(Shown);
    Field->setFocus();
    return false;
}
