/*
 * Provides the master data lists: a fixed definition per list, the report source made from it, and
 * a count of customers for a filter. StammListeSource takes the titles, prefix and sort columns
 * from StammListeDef and the table, key and columns from TableOf, then joins them into one
 * statement. The customer filter goes through KundenWhere both for the list and for KundenAnzahl,
 * so the count and the list follow the same conditions.
 */
#include "stammlisten.h"

#include "db/rows/KND.h"
#include "db/rows/LEISTTYP.h"
#include "db/rows/LEISTUNG.h"
#include "db/rows/OBJEKT.h"
#include "db/rows/OBJTYP.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "reports/listrecords.h"

namespace {

using TSort = QList<QPair<QString, QString>>;

// The sort items hold QString, while the column names are Latin-1 views.
QString S(QLatin1StringView c)
{
    return QString(c);
}

// The customer columns the list hands over.
constexpr QLatin1StringView kKundenColumns[] = {
    tbl::KND::KND_NR,      tbl::KND::KND_TYP,    tbl::KND::KND_NAME1,    tbl::KND::KND_NAME2,
    tbl::KND::KND_NAME3,   tbl::KND::KND_NAME4,  tbl::KND::KND_ANREDE,   tbl::KND::KND_TITEL,
    tbl::KND::KND_STRASSE, tbl::KND::KND_HAUSNR, tbl::KND::KND_PLZ,      tbl::KND::KND_ORT,
    tbl::KND::KND_LAND,    tbl::KND::KND_TEL1,   tbl::KND::KND_TEL2,     tbl::KND::KND_FAX1,
    tbl::KND::KND_FAX2,    tbl::KND::KND_EMAIL,  tbl::KND::KND_HERKUNFT, tbl::KND::KND_KATEGORIE,
};

// What the statement needs to know of a list's table. The views and the span own nothing; they
// refer to constants that live as long as the program.
struct TStammTable
{
    QLatin1StringView Table;
    QLatin1StringView Key;
    std::span<const QLatin1StringView> Columns;
};

// Customers are read with the short column selection above, the other lists with every column of
// their table. The empty result is reached only by a value outside the enumeration; a new list
// needs a case here as well as a definition in StammListeDef.
TStammTable TableOf(TStammListe liste)
{
    switch (liste) {
    case TStammListe::Kunden:
        return {tbl::KND::TABLE, tbl::KND::KND_NR, kKundenColumns};
    case TStammListe::Leistungen:
        return {tbl::LEISTUNG::TABLE, tbl::LEISTUNG::LST_NR, tbl::LEISTUNG::Columns};
    case TStammListe::Leistungskategorien:
        return {tbl::LEISTTYP::TABLE, tbl::LEISTTYP::LT_BEZ, tbl::LEISTTYP::Columns};
    case TStammListe::Objekte:
        return {tbl::OBJEKT::TABLE, tbl::OBJEKT::OBJ_NR, tbl::OBJEKT::Columns};
    case TStammListe::Objektkategorien:
        return {tbl::OBJTYP::TABLE, tbl::OBJTYP::OBJT_KUERZEL, tbl::OBJTYP::Columns};
    }
    return {};
}

// The filter's conditions, each on a bound value.
QString KundenWhere(const TKundenFilter &f, QHash<QString, QVariant> &bindings)
{
    namespace K = tbl::KND;
    QStringList parts;
    // A blank value means no condition on that column. The trimming serves this test only; the
    // value is bound as it was given.
    const auto add = [&](QLatin1StringView column, const QString &param, const QString &value) {
        if (value.trimmed().isEmpty())
            return;
        // The column stands without an alias, so the condition fits both the list, which reads the
        // table as t, and the count, which gives it no alias. With only Land set, the result is a
        // single condition on :LAND and no "and".
        parts << QStringLiteral("%1 = :%2").arg(column, param);
        bindings.insert(param, value);
    };
    add(K::KND_LAND, QStringLiteral("LAND"), f.Land);
    add(K::KND_KATEGORIE, QStringLiteral("KATEGORIE"), f.Kategorie);
    add(K::KND_HERKUNFT, QStringLiteral("HERKUNFT"), f.Herkunft);
    return parts.isEmpty() ? QString()
                           : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

} // namespace

const TStammListeDef &StammListeDef(TStammListe liste)
{
    namespace K = tbl::KND;
    namespace L = tbl::LEISTUNG;
    namespace T = tbl::LEISTTYP;
    namespace O = tbl::OBJEKT;
    namespace C = tbl::OBJTYP;
    // Built once on the first call, so the returned reference stays valid. The entries must stand
    // in the order of the enumeration's values, because the list's value is the index. Each needs
    // at least one sort item, since StammListeSource limits the chosen index to the items present.
    static const QList<TStammListeDef> defs = {
        {QStringLiteral("TListeKunden"), QStringLiteral("Kunden- / Gastliste"),
         QStringLiteral("Kundenliste"), QStringLiteral("KUNDEN"),
         TSort {{S(K::KND_NR), QStringLiteral("Kundennummer")},
                {S(K::KND_NAME1), QStringLiteral("Name")},
                {S(K::KND_PLZ), QStringLiteral("PLZ")},
                {S(K::KND_ORT), QStringLiteral("Ort")},
                {S(K::KND_LAND), QStringLiteral("Land")},
                {S(K::KND_KATEGORIE), QStringLiteral("Kategorie")},
                {S(K::KND_HERKUNFT), QStringLiteral("Herkunft")}}},
        {QStringLiteral("TListeLeistungen"), QStringLiteral("Leistungsliste"),
         QStringLiteral("Leistungsliste"), QStringLiteral("LEISTUNG"),
         TSort {{S(L::LST_NR), QStringLiteral("Leistungsnummer")},
                {S(L::LST_TYP), QStringLiteral("Leistungskategorie")},
                {S(L::LST_BEZ), QStringLiteral("Bezeichnung")}}},
        {QStringLiteral("TListeLeistungskategorien"), QStringLiteral("Leistungskategorienliste"),
         QStringLiteral("Leistungskategorieliste"), QStringLiteral("LEISTTYP"),
         TSort {{S(T::LT_BEZ), QStringLiteral("Bezeichnung")}}},
        {QStringLiteral("TListeObjekte"), QStringLiteral("Objektliste"),
         QStringLiteral("Objektliste"), QStringLiteral("OBJEKT"),
         TSort {{S(O::OBJ_NR), QStringLiteral("Zimmer-/Objektnummer")},
                {S(O::OBJ_TYP), QStringLiteral("Zimmer-/Objektkategorie")},
                {S(O::OBJ_BEZ), QStringLiteral("Bezeichnung")},
                {S(O::OBJ_KURZBEZ), QStringLiteral("Kürzel")},
                {S(O::OBJ_HAUS), QStringLiteral("Haus")},
                {S(O::OBJ_AUFGANG), QStringLiteral("Ausgang")},
                {S(O::OBJ_ETAGE), QStringLiteral("Etage")},
                {S(O::OBJ_GRUPPE), QStringLiteral("Gruppe")}}},
        {QStringLiteral("TListeObjektKategorien"), QStringLiteral("Objektkategorien"),
         QStringLiteral("Objektkategorieliste"), QStringLiteral("OBJTYP"),
         TSort {{S(C::OBJT_BEZ), QStringLiteral("Bezeichnung")},
                {S(C::OBJT_KUERZEL), QStringLiteral("Kürzel")}}},
    };
    return defs[int(liste)];
}

// A sort index out of range is brought to the nearest item: with the 7 items of the customer list,
// -1 becomes 0 and 9 becomes 6. Index 2 there sorts by KND_PLZ.
TReportSource StammListeSource(const TStammListeAuswahl &auswahl)
{
    const TStammListeDef &def = StammListeDef(auswahl.Liste);
    const TStammTable t = TableOf(auswahl.Liste);
    TListStatement s;
    s.Columns.Table(def.Prefix, t.Table, t.Columns, QStringLiteral("t"));
    QString where;
    // Only the customer list has a filter; for the others the condition stays empty and nothing is
    // bound.
    if (auswahl.Liste == TStammListe::Kunden)
        where = KundenWhere(auswahl.Filter, s.Bindings);
    // The sort column is one of the list's own, never the user's text.
    const int i = qBound(0, auswahl.Sortierung, int(def.SortItems.size()) - 1);
    const QString dir = auswahl.Absteigend ? QStringLiteral(" desc") : QString();
    // The key as last term settles the order of rows with equal sort values, such as customers of
    // the same town. It stays ascending when the list runs descending, as dir belongs to the first
    // term only.
    s.From = QStringLiteral("from %1 t%2 order by t.%3%4, t.%5")
                 .arg(t.Table, where, def.SortItems[i].first, dir, t.Key);
    TReportSource src = s.Source(def.RepTyp);
    src.Params = {{QStringLiteral("Datum"), QVariant::fromValue(TDateTime::Today())}};
    return src;
}

int KundenAnzahl(const TKundenFilter &filter)
{
    // Filled by KundenWhere while the query's text is put together, so SetParams has to come after
    // the query is constructed.
    QHash<QString, QVariant> bindings;
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select count(*) from %1%2")
                 .arg(tbl::KND::TABLE, KundenWhere(filter, bindings)));
    q.SetParams(bindings);
    q.Open();
    // A count without grouping gives exactly one row, also when no customer matches, so Eof needs
    // no test.
    return q.Field(0).toInt();
}
