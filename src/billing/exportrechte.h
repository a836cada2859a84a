#pragma once

#include <QString>

// The rights of the four accounting and audit exports, far above every stored tag like the
// program's other own rights. They hand the hotel's books out of the program, so a right that
// was never entered for a user does not allow them: only ADMIN or a user to whom the right was
// given explicitly may export.
inline constexpr int RightLexwareSummiert = 9021;
inline constexpr int RightLexwareKomplett = 9022;
inline constexpr int RightDatevKomplett = 9023;
inline constexpr int RightGoBDExport = 9024;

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
