#include "masterdata/arrangementaccess.h"

#include "db/tables/ARRANGEMENT.h"
#include "foundation/messages/msgdlg.h"

namespace A = tbl::ARRANGEMENT;

TArrangementAccess::TArrangementAccess()
    : TStammAccess(A::TABLE, {A::ARR_NR}, pkArrangement, QStringLiteral("ARR_"),
                   {QStringLiteral("Fehler beim Speichern des Arrangements: "),
                    QStringLiteral("Fehler beim Einfügen des Arrangements: "),
                    QStringLiteral("Fehler beim Entfernen des Arrangements: ")})
{
    FinishConstruction();
}

bool TArrangementAccess::LoadArrangement(int ArrNr)
{
    return LoadWithPrice({ArrNr});
}

bool TArrangementAccess::isValidLogisInput(int Logis, const QString &ObjTyp)
{
    const bool valid = Logis == 0 || (Logis == 1 && !ObjTyp.isEmpty());
    if (!valid)
        ShowMsgDlg(QStringLiteral("Bitte überprüfen Sie Ihre Eingabe.\r\nArrangements die Logis "
                                  "enthalten, benötigen die Angabe der Objekt / Zimmerkategorie !"),
                   mtInformation, mbCancel, 0);
    return valid;
}
