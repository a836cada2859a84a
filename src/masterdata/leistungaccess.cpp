#include "masterdata/leistungaccess.h"

TLeistungAccess::TLeistungAccess(const QString &ATablename, const QStringList &AKeyFieldNames)
    : TStammAccess(ATablename, AKeyFieldNames, pkLeistung, QStringLiteral("LST_"),
                   {QStringLiteral("Fehler beim Speichern der Leistung: "),
                    QStringLiteral("Fehler beim Einfügen der Leistung: "),
                    QStringLiteral("Fehler beim Entfernen der Leistung: ")})
{
    FinishConstruction();
}

bool TLeistungAccess::Load(const QVariantList &AKeyFieldValues)
{
    return LoadWithPrice(AKeyFieldValues);
}
