#include "masterdata/leistungkataccess.h"

TLeistungkatAccess::TLeistungkatAccess(const QString &ATablename, const QStringList &AKeyFieldNames)
    : TStammAccess(ATablename, AKeyFieldNames, pkLeistungstyp, QStringLiteral("LT_"),
                   {QStringLiteral("Fehler beim Speichern der Leistungskategorie: "),
                    QStringLiteral("Fehler beim Einfügen der Leistungskategorie: "),
                    QStringLiteral("Fehler beim Entfernen der Leistungskategorie: ")})
{
    FinishConstruction();
}

bool TLeistungkatAccess::Load(const QVariantList &AKeyFieldValues)
{
    return LoadWithPrice(AKeyFieldValues);
}
