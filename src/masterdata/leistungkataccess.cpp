/*
 * Ties the service categories to the shared master-data access, with the standard price loaded
 * along with the row. A single declared use protects a category: as long as a service carries it
 * in LST_TYP, it is not deleted.
 */
#include "masterdata/leistungkataccess.h"

#include "db/tables/LEISTUNG.h"

TLeistungkatAccess::TLeistungkatAccess(const QString &ATablename, const QStringList &AKeyFieldNames)
    : TStammAccess(ATablename, AKeyFieldNames, pkLeistungstyp, QStringLiteral("LT_"),
                   {QStringLiteral("Fehler beim Speichern der Leistungskategorie: "),
                    QStringLiteral("Fehler beim Einfügen der Leistungskategorie: "),
                    QStringLiteral("Fehler beim Entfernen der Leistungskategorie: ")})
{
    namespace L = tbl::LEISTUNG;
    // The "%1" stays open here, as the text is set up once for the table and not for one category.
    DeclareUse(L::TABLE, L::LST_TYP,
               QStringLiteral("Die Kategorie \"%1\" ist aktuell Leistungen zugeordnet und kann "
                              "nicht gelöscht werden. Um die Kategorie löschen zu können, "
                              "entfernen Sie diese Zuordnung zuvor aus den betreffenden "
                              "Leistungen."));
    FinishConstruction();
}

bool TLeistungkatAccess::Load(const QVariantList &AKeyFieldValues)
{
    return LoadWithPrice(AKeyFieldValues);
}
