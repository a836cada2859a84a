#pragma once

// What the payment dialog takes from its fields and what it makes of them: the checks before
// a payment is confirmed, the record it fills and the customer display's two lines. Kept apart
// from the dialog so that every rule holds the same for each caller and is tested without it.

#include "foundation/core/datetime.h"
#include "frontdesk/zahlungen.h"

#include <QDate>
#include <QString>

struct TZahlungsEingabe
{
    TZahlungsTyp Typ = Z_EINNAHME;
    QDate Datum; // the day the user chose (the date switch); none: today
    bool ZahlartSichtbar = true; // receipts and deposits choose the payment type
    int ZahlArt = -1; // ZA_NR; -1 none chosen
    QString ZahlArtText;
    QString FremdWrg; // the currency paid in
    QString Wrg; // the lead currency
    double Betrag = 0; // in the lead currency, as typed
    double FWBetrag = 0; // in FremdWrg
    QString Zweck;
};

enum class TZahlungsFehler {
    Keiner,
    Unvollstaendig, // amount 0 or no payment type
    Negativ, // an expense, cash deposit or withdrawal typed negative
};

// Whether the input may be booked.
TZahlungsFehler PruefeZahlung(const TZahlungsEingabe &Eingabe);
// The message for a refused input.
QString ZahlungsFehlerText(TZahlungsFehler Fehler);

// Whether the kind is entered as a positive amount and stored as an outflow.
bool IstAbfluss(TZahlungsTyp Typ);

// Fills the caller's record: kind, the chosen day with the current time of day (none or today:
// taken now, dated by the desks' clock when stored), payment type (cash for the kinds that
// choose none), currencies and amounts (outflows negative), the current desk and user and the
// purpose. RNr and BuchNr stay as the caller set them.
void FuelleZahlung(const TZahlungsEingabe &Eingabe, const TDateTime &Jetzt, TZahlungsPos &Pos);

// The customer display while the guest pays: the payment type ("Barzahlung" for "Bar") and
// "EUR 12,50", each right-aligned in 20 characters.
QString ZahlungsDisplayZeile1(const QString &ZahlArtText);
QString ZahlungsDisplayZeile2(double Betrag);
