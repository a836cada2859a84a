#pragma once

#include "foundation/dictionary/ddsearch.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The customer and guest search over KND: the criteria rows of the dictionary's searchable
// columns, narrowed to one address format, with the name of a person's firm.

// The address-format filter: -1 all, 0 person, 1 firm, 2 travel agency.
inline constexpr int KndTypAlle = -1;

// The alias of the searched addresses and the result column with the firm's name.
inline constexpr QLatin1StringView KndSucheAlias {"k"};
inline constexpr QLatin1StringView KndSucheFirma {"luFirma"};

// The statement: every column of KND and the firm's KND_NAME1 as luFirma (empty without a
// firm), looked up per hit by its key; the conditions as BuildSearchQuery makes them; with a
// format the rows of that format only. sortString: " order by ..." as KndSucheOrder makes it; empty: by name.
TSearchQuery KndSucheQuery(const QSqlDatabase &db, const TDDTblDescList &desc,
                           const QList<TSearchCriterion> &rows, int KndTyp,
                           const QString &sortString = QString());

// Why the criteria cannot be searched for (a wildcard typed), empty when they can.
QString KndSucheEingabeFehler(const QList<TSearchCriterion> &rows);

// The order clause by one column of KND.
QString KndSucheOrder(const QSqlDatabase &db, const QString &column, bool ascending);

// The captions of KND_NAME1 to KND_NAME4 for a format: a person's name lines, a firm's lines,
// or for all formats the dictionary's captions. The dictionary itself stays as it is.
QStringList KndNameCaptions(const TDDTblDescList &desc, int KndTyp);

// The name of an address format (KND_TYP) as the search offers it: "Person", "Firma", "RV";
// an unknown code stays its number.
QString KndTypText(int KndTyp);

// The result columns: those the dictionary shows, in its order; with AdresseZuerst the name,
// street, postal code, town, country and first phone come first, in this order.
QList<const TDDFieldDesc *> KndSucheSpalten(const TDDTblDescList &desc, bool AdresseZuerst);
