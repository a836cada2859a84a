/*
 * Posts a deposit, lets the caller's function invoice it, and then settles the position by what
 * that function left behind. Control passes through the database: the accounts are saved before
 * the call and loaded into a second object after it, since only the booking number is handed over.
 */
#include "frontdesk/anzahlungsrechnung.h"

#include "booking/accounts/leistkonten.h"
#include "booking/accounts/verbuchepreisparam.h"
#include "booking/prices/preisverbuchung.h"

#include <QString>

namespace {

// The booking account: no reservation, no customer, no sub-account.
TLeistKonto *AnzRBuchungskonto(TLeistKonten &konten, int BuchNr)
{
    return konten.GetKonto(BuchNr, -1, -1, 0, nullptr);
}

TPreisParam AnzRParam(double Preis, bool Zusammen, const QString &Text)
{
    const TDateTime heute = TDateTime::Today();
    TPreisParam p;
    SetLeistPreisParam(p, AnzahlungsLeistung, QStringLiteral("STANDARD"), Preis, heute, heute, 1,
                       1, heute, heute, Text, Zusammen);
    return p;
}

} // namespace

bool StelleAnzahlungInRechnung(int BuchNr, double Betrag, const std::function<void(int)> &Rechnung)
{
    TLeistKonten konten;
    if (!konten.LoadKonten(BuchNr))
        return false;
    TLeistKontoPos *pos = nullptr;
    if (!VerbuchePreisParam(AnzRBuchungskonto(konten, BuchNr), AnzRParam(Betrag, true, QString()),
                            pos, false)
        || !pos)
        return false;
    if (!konten.SaveKonten())
        return false;
    // The number outlives the call, while pos points into accounts that are out of date once the
    // billing dialog has changed the stored ones.
    const int posNr = pos->Pos;
    if (Rechnung)
        Rechnung(BuchNr);

    TLeistKonten danach;
    if (!danach.LoadKonten(BuchNr))
        return false;
    TLeistKonto *kto = nullptr;
    TLeistKontoPos *anz = danach.GetLstPosByPosNr(posNr, kto);
    if (!anz || !kto)
        return true; // removed in the billing dialog
    if (!anz->Abgerechnet) {
        // Not invoiced: a deposit left open would later be billed as revenue with VAT.
        TLeistKontoPos *storno = nullptr;
        kto->DeletePos(anz, nullptr, storno, false);
        return danach.SaveKonten();
    }
    // A deposit of 100 invoiced as number 57 gets a position of -100 with the text "Anzahlung
    // #57", so the two add up to zero on the account.
    TLeistKontoPos *gegen = nullptr;
    if (!VerbuchePreisParam(kto,
                            AnzRParam(-Betrag, false,
                                      QStringLiteral("Anzahlung #%1").arg(anz->Abgerechnetauf)),
                            gegen, false))
        return false;
    return danach.SaveKonten();
}
