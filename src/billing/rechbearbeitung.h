#pragma once

// What the billing dialog does to an invoice, without a window: a new invoice's header, the
// customer's conditions, the header's finish before a save and the payment the desk proposes.

#include <QString>

class TBuchung;
class TRechnung;
class TZahlungsPos;

// A new invoice of booking Buchung (0 for a walk-in booking not stored yet) to customer KndNr,
// dated now, with the hotel's defaults; with Anzahlungen the booking's open deposits become its
// payments (true when there was one).
bool NeueRechnung(TRechnung &Rechnung, const TBuchung &Buchung, int KndNr, bool Anzahlungen);

// The condition named Bez (KONDITION.KOND_BEZ) into the invoice: discount, cash-discount days
// and rate, net days (the day counts whole). False when there is none: the invoice then takes
// no discount and the hotel's cash-discount defaults.
bool LadeKondition(TRechnung &Rechnung, const QString &Bez);

// What a save takes besides the fields: the text blocks TextOben and TextUnten (names of
// TEXTBAUST, empty for none), the lead currency, the user's desk, and the sums.
void RechKopfAbschliessen(TRechnung &Rechnung, const QString &TextOben, const QString &TextUnten);

// Before an invoice is saved: while its balance is not settled, asks through the work context
// (key SaldoOffenFrage) whether a payment is to be taken first; true on Yes, and then the
// invoice is not saved yet.
bool ZahlungVorSpeichern(const TRechnung &Rechnung);
inline const QString SaldoOffenFrage = QStringLiteral("Rechnung.SaldoOffen");

// Before a payment is taken on a stored invoice with unsaved changes, which the payment stores
// with it: asks through the work context (key ZahlungSpeichertFrage) whether they are to be
// stored; true on Yes, and only then is the payment to be taken.
bool AenderungenMitZahlungSpeichern(const TRechnung &Rechnung);
inline const QString ZahlungSpeichertFrage = QStringLiteral("Rechnung.ZahlungSpeichert");

// The payment the desk proposes for the invoice: a receipt of its open balance.
TZahlungsPos ZahlungsVorschlag(const TRechnung &Rechnung, const TBuchung &Buchung);
