#pragma once

// The save of the billing dialog: an invoice is written together with the invoiced marks of the
// booking's account positions, in one transaction.

class TBuchung;
class TRechnung;
class TZahlungsPos;
struct TNumKreis;

// The checks a save makes before it writes: an invoice without lines is refused with its
// message, or, where its booking was deleted meanwhile, with that. A payment is taken only for
// an invoice that passes them.
bool RechnungSpeicherbar(const TRechnung &Rechnung);

// Writes the invoice (Neu: a new one, which takes its number inside the save from Kreis or the
// format; otherwise the changed one), a walk-in booking that has no number yet, the marked
// positions of the booking's accounts as invoiced on it, its lines and its payments: all or
// nothing. An invoice without lines is refused with its message; a failed save's box has "OK"
// (a full range, for instance: the user then picks another). After any failure memory is
// as before the save (a new invoice without number, the positions open and still to be
// written), so the user may correct and save again; only a payment waiting on the invoice that
// the save refused for good (its desk not set up, its booking deleted meanwhile) has left it,
// since the refusal said to hand the money back. The stored sums and balance follow the lines
// and every stored payment.
[[nodiscard]] bool SpeichereRechnung(TRechnung &Rechnung, TBuchung &Buchung, bool Neu,
                                     const TNumKreis *Kreis = nullptr);

// A payment the payment dialog confirmed is stored at once, so that money taken is never only in
// memory: appended to a stored invoice with its new balance, or, for a new invoice or one changed
// in memory (Geaendert), saved together with the invoice as a whole. False after a message: the
// save put the invoice back as it was, and then this function alone gives it the payment, once,
// unstored; the invoice's next save (SpeichereRechnung) stores it. The caller never adds it.
// A payment refused because the invoice was cancelled meanwhile, or refused for good (its desk
// not set up, its booking deleted meanwhile), is not kept: the message says it is to be given
// back. A payment already waiting on the invoice that the save refuses for good leaves it.
[[nodiscard]] bool SpeichereZahlung(TRechnung &Rechnung, TBuchung &Buchung,
                                    const TZahlungsPos &Zahlung, bool Geaendert = false,
                                    const TNumKreis *Kreis = nullptr);
