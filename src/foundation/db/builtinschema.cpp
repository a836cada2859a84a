/*
 * Builds the schema once: the built-in definition is loaded, then given country rows, subdivision
 * rows and currency names from the ISO lists.
 */
#include "foundation/db/isocodes.h"
#include "foundation/db/schema.h"

namespace {

TSchema LoadWithIsoRows()
{
    TSchema schema = TSchema::LoadBuiltIn();
    QList<QPair<QString, QString>> countries;
    for (const TIsoCountry &c : IsoCodes::Countries())
        countries.append({c.Alpha2, c.Name});
    schema.AddIsoCountryRows(countries);
    const QList<TIsoSubdivision> subdivisions
        = IsoCodes::Subdivisions(schema.IsoSubdivisionCountries());
    // A country for which the list holds no subdivision still gets its call, with no rows.
    for (const QString &country : schema.IsoSubdivisionCountries()) {
        QList<QPair<QString, QString>> rows;
        for (const TIsoSubdivision &s : subdivisions)
            if (s.Country == country)
                rows.append({s.Code, s.Name});
        schema.AddIsoSubdivisionRows(country, rows);
    }
    QHash<QString, QString> currencyNames;
    for (const TIsoCurrency &c : IsoCodes::Currencies())
        currencyNames.insert(c.Code, c.Name);
    schema.NameIsoCurrencyRows(currencyNames);
    return schema;
}

} // namespace

// Kept apart from the schema reader, which the build's table-name tool uses without the
// country list.
const TSchema &BuiltInSchema()
{
    // Built at the first call; C++ makes other threads that call meanwhile wait until it is
    // complete.
    static const TSchema schema = LoadWithIsoRows();
    return schema;
}
