#pragma once

#include "foundation/users/useradmin.h"

#include <QString>

// The rights of the four accounting and audit exports (RightLexwareSummiert,
// RightLexwareKomplett, RightDatevKomplett, RightGoBDExport) live with the users: they hand the
// hotel's books out of the program, so a right that was never entered for a user does not
// allow them; only ADMIN or a user to whom the right was given explicitly may export.

// Whether the current user may run the export of this right.
bool MayExport(int right);
// The refusal shown when not.
QString ExportRightText();

// Switches of single installations that change the account rules of the exports; the program
// copies them from its client variants at start.
struct TExportVarianten
{
    bool DatevZahlungskonto = false; // DATEV: counter account from the payment type
    bool DatevFestDebitor = false; // DATEV: fixed debtor, fixed lodging accounts, bed-tax split
    bool LexwareLogis5014 = false; // Lexware: lodging without a room account books to 5014
};
extern TExportVarianten ExportVarianten;
