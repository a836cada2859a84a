#include "foundation/db/isocodes.h"
#include "foundation/db/schema.h"

namespace {

TSchema LoadWithCountries()
{
    TSchema schema = TSchema::LoadBuiltIn();
    QList<QPair<QString, QString>> countries;
    for (const TIsoCountry &c : IsoCodes::Countries())
        countries.append({c.Alpha2, c.Name});
    schema.AddIsoCountryRows(countries);
    return schema;
}

} // namespace

// Kept apart from the schema reader, which the build's table-name tool uses without the
// country list.
const TSchema &BuiltInSchema()
{
    static const TSchema schema = LoadWithCountries();
    return schema;
}
