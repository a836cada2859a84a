/*
 * Prepares an invoice for the billing dialog: sets up its header, applies payment conditions,
 * completes it before a save and works out what is still to be paid. NeueRechnung has to come
 * first, because it resets the whole invoice; LadeKondition and RechKopfAbschliessen then change
 * the same Rechnung.Data. The two questions only report the answer, and saving or taking the
 * payment is left to the caller.
 */
#include "billing/rechbearbeitung.h"

#include "billing/kasse.h"
#include "billing/rechfilter.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "booking/buchung.h"
#include "db/tables/KONDITION.h"
#include "db/tables/TEXTBAUST.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "frontdesk/konditionaccess.h"
#include "frontdesk/zahlungen.h"

namespace {

// The text of the block named Bez at position Pos; an empty name is answered without a query, and
// a name that is not found also gives an empty text.
QString TextBaustein(const QString &Bez, int Pos)
{
    namespace TB = tbl::TEXTBAUST;
    if (Bez.isEmpty())
        return QString();
    auto q
        = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = 2 and %4 = :POS and "
                                           "%5 = :BEZ")
                                .arg(TB::TB_TEXT, TB::TABLE, TB::TB_TYP, TB::TB_POS, TB::TB_BEZ));
    q->SetParam(QStringLiteral("POS"), Pos);
    q->SetParam(QStringLiteral("BEZ"), Bez);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

} // namespace

bool NeueRechnung(TRechnung &Rechnung, const TBuchung &Buchung, int KndNr, bool Anzahlungen)
{
    Rechnung.Init();
    TRechnungsData &d = Rechnung.Data;
    d.BuchNr = Buchung.Nr;
    d.Nr = -1;
    d.KNDNr = KndNr;
    d.Datum = TDateTime::Now();
    // Deposits are looked up only for a stored booking; with number 0 the query is skipped and the
    // result is false.
    const bool geladen = Anzahlungen && Buchung.Nr > 0 && d.Zahlungen.LoadAnzahlungen(Buchung.Nr);
    RechSummen::SteuerSaetze(Rechnung.Data, Rechnung.SteuerAmDatum());
    return geladen;
}

bool LadeKondition(TRechnung &Rechnung, const QString &Bez)
{
    namespace KO = tbl::KONDITION;
    TRechnungsData &d = Rechnung.Data;
    TKonditionAccess kond;
    if (!Bez.isEmpty() && kond.Load({Bez})) {
        // Reads one column of the condition just loaded. The day counts pass through double and
        // lose any fraction, so 14.5 days become 14.
        auto wert = [&](QLatin1StringView spalte) { return kond.FieldValues.GetValue(spalte); };
        d.Rabatt = wert(KO::KOND_RABATT).toDouble();
        d.SkontoTage = int(wert(KO::KOND_SKONTOTAGE).toDouble());
        d.SkontoSatz = wert(KO::KOND_SKONTOSATZ).toDouble();
        d.NettoTage = int(wert(KO::KOND_NETTOTAGE).toDouble());
        return true;
    }
    // All four values are set here too, so nothing of a condition chosen earlier remains in the
    // invoice.
    const TMandantVorgaben &v = WorkContext().Vorgaben();
    d.Rabatt = 0;
    d.SkontoTage = v.VGSKONTOTAGE;
    d.SkontoSatz = v.VGSKONTOSATZ;
    d.NettoTage = v.VGNETTOTAGE;
    return false;
}

void RechKopfAbschliessen(TRechnung &Rechnung, const QString &TextOben, const QString &TextUnten)
{
    TRechnungsData &d = Rechnung.Data;
    // Position 0 is the text above, position 1 the one below; the same name can stand for a
    // different text at each. An empty name clears the text in the invoice.
    d.Text1 = TextBaustein(TextOben, 0);
    d.Text2 = TextBaustein(TextUnten, 1);
    // Without a currency calculator the invoice keeps the currency it has.
    if (CurrencyCalc)
        d.UrWaehrung = CurrencyCalc->FirstCurr();
    d.Kasse = UserKasseNr();
    RechSummen::Anwenden(Rechnung.Data, Rechnung.SteuerAmDatum());
}

bool ZahlungVorSpeichern(const TRechnung &Rechnung)
{
    // The balance is worked out from the current lines and payments instead of being read from a
    // stored sum, so unsaved changes count. A settled invoice returns false without a question.
    if (!IsOffen(RechSummen::Summen(Rechnung.Data, Rechnung.SteuerAmDatum()).Saldo))
        return false;
    return WorkContext().Ask(
               {SaldoOffenFrage,
                QStringLiteral("Der Saldo der Rechnung ist nicht ausgeglichen.\nWollen "
                               "Sie noch eine Zahlung erfassen?")})
        == mrYes;
}

bool AenderungenMitZahlungSpeichern(const TRechnung &Rechnung)
{
    // Any answer but Yes gives false, and the caller must then not take the payment, since it
    // would store the changes as well.
    return WorkContext().Ask(
               {ZahlungSpeichertFrage,
                QStringLiteral("Die Änderungen der Rechnung Nr. %1 sind noch nicht gespeichert. "
                               "Eine Zahlung wird mit der ganzen Rechnung gespeichert, also auch "
                               "mit diesen Änderungen; \"Verwerfen\" nimmt sie danach nicht mehr "
                               "zurück.\nMöchten Sie die Änderungen mit der Zahlung speichern?")
                    .arg(Rechnung.Data.Nr)})
        == mrYes;
}

TZahlungsPos ZahlungsVorschlag(const TRechnung &Rechnung, const TBuchung &Buchung)
{
    TZahlungsPos z;
    z.Init();
    z.RNr = Rechnung.Data.Nr;
    z.BuchNr = Buchung.Nr;
    // The balance keeps its sign: an invoice overpaid by 20.00 has the balance -20.00, and that is
    // the amount proposed.
    z.Betrag = RechSummen::Summen(Rechnung.Data, Rechnung.SteuerAmDatum()).Saldo;
    return z;
}
