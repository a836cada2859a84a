#include "masterdata/objekttypaccess.h"

TObjektTypAccess::TObjektTypAccess(const QString &ATablename, const QStringList &AKeyFieldNames)
    : TStammAccess(ATablename, AKeyFieldNames, pkObjektTyp, QStringLiteral("OBJT_"),
                   {QStringLiteral("Fehler beim Speichern der Zimmerkategorie: "),
                    QStringLiteral("Fehler beim Einfügen der Zimmerkategorie: "),
                    QStringLiteral("Fehler beim Entfernen der Zimmerkategorie: ")})
{
    FinishConstruction();
}

bool TObjektTypAccess::Load(const QVariantList &AKeyFieldValues)
{
    return LoadWithPrice(AKeyFieldValues);
}
