#pragma once

// Taking chosen lines out of an invoice being edited: each line's position loses its mark and
// is open again. The bed-tax line belongs to the lodging and stays. Cancelling chosen lines:
// an open position is deleted with its line, an invoiced one gets a counter-position that
// becomes a line of this invoice.

#include <QList>

class TRechPosListe;
class TRechnungsPos;

// A bed-tax line, known by its kind (its text may be anything the user named the service).
bool IstBettenSteuerZeile(const TRechnungsPos &Zeile);

// Takes the lines at the given rows out, in that order: a bed-tax line is refused with its
// message and the next follows; a position that may not be cancelled stops the rest with its
// message. Answers how many positions left the invoice.
int NimmZeilenHeraus(TRechPosListe &Liste, const QList<int> &Zeilen);

// Cancels the positions of the lines at the given rows, in that order: a line without account
// or a position that may not be cancelled is refused with its message and the next follows.
// The counter-position of an invoiced position joins the invoice (number RechNr) as a marked
// line; the line of an open position leaves it. Answers how many positions were cancelled.
int StorniereZeilen(TRechPosListe &Liste, int RechNr, const QList<int> &Zeilen, bool LogisRabatt);
