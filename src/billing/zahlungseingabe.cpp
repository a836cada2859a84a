/*
 * Turns the input of a payment into a record to be stored, and formats the customer display,
 * without keeping any state. PruefeZahlung has to come first, since FuelleZahlung checks nothing
 * and relies on outflows being typed positive; ZahlungsFehlerText words the refusal.
 */
#include "billing/zahlungseingabe.h"

#include "billing/kasse.h"
#include "foundation/money/money.h"
#include "foundation/users/useradmin.h"

#include <QLocale>

namespace {

QString RightIn20(const QString &text)
{
    // Cuts before padding, so the result has exactly 20 characters; a longer text keeps its
    // beginning.
    return text.left(20).rightJustified(20, u' ');
}

} // namespace

bool IstAbfluss(TZahlungsTyp Typ)
{
    return Typ == Z_AUSGABE || Typ == Z_ENTNAHME;
}

TZahlungsFehler PruefeZahlung(const TZahlungsEingabe &Eingabe)
{
    // A missing payment type counts only while its field is shown. An expense of 0 is reported as
    // incomplete, while a receipt of -10 passes both checks.
    if (SameMoney(Eingabe.Betrag, 0) || (Eingabe.ZahlartSichtbar && Eingabe.ZahlArt < 0))
        return TZahlungsFehler::Unvollstaendig;
    // The till's own movements are typed as positive amounts; the kind gives the direction.
    if (Eingabe.Betrag < 0
        && (Eingabe.Typ == Z_AUSGABE || Eingabe.Typ == Z_EINLAGE || Eingabe.Typ == Z_ENTNAHME))
        return TZahlungsFehler::Negativ;
    return TZahlungsFehler::Keiner;
}

QString ZahlungsFehlerText(TZahlungsFehler Fehler)
{
    switch (Fehler) {
    case TZahlungsFehler::Unvollstaendig:
        return QStringLiteral("Die Zahlungsangaben sind nicht vollständig !\r\nSoll die "
                              "Bearbeitung abgebrochen werden ?");
    case TZahlungsFehler::Negativ:
        return QStringLiteral("Bitte geben Sie den Betrag ohne Vorzeichen ein: ob das Geld in "
                              "die Kasse kommt oder sie verlässt, ergibt sich aus der Art der "
                              "Buchung.");
    case TZahlungsFehler::Keiner:
        break;
    }
    return QString();
}

void FuelleZahlung(const TZahlungsEingabe &Eingabe, const TDateTime &Jetzt, TZahlungsPos &Pos)
{
    Pos.Typ = Eingabe.Typ;
    // With 3 May chosen at 14:30 on 5 May, the record gets 3 May 14:30 and Jetzt is false.
    const QDate day = Eingabe.Datum.isValid() ? Eingabe.Datum : Jetzt.date();
    Pos.Zeitpunkt = TDateTime::fromDate(day, Jetzt.time());
    // Taken today: the desks' clock dates it when it is stored. A day the user chose keeps
    // its date.
    Pos.Jetzt = day == Jetzt.date();
    if (Eingabe.ZahlartSichtbar) {
        Pos.ZahlArt = Eingabe.ZahlArt;
        Pos.LuZahlart = Eingabe.ZahlArtText;
    } else {
        Pos.ZahlArt = 1; // cash
        // A reused record must not keep the text of an earlier payment type.
        Pos.LuZahlart.clear();
    }
    Pos.FremdWrg = Eingabe.FremdWrg.isEmpty() ? Eingabe.Wrg : Eingabe.FremdWrg;
    Pos.Wrg = Eingabe.Wrg;
    Pos.Betrag = Eingabe.Betrag;
    // When both currencies are the same, the input's FWBetrag is ignored: Betrag 50 with FWBetrag
    // 0 gives 50 in both.
    Pos.FWBetrag = Pos.FremdWrg == Pos.Wrg ? Eingabe.Betrag : Eingabe.FWBetrag;
    // Must follow the assignments above: an expense of 12.50 becomes -12.50 in both amounts.
    if (IstAbfluss(Eingabe.Typ)) {
        Pos.Betrag = -Pos.Betrag;
        Pos.FWBetrag = -Pos.FWBetrag;
    }
    Pos.Kasse = UserKasseNr();
    Pos.User = AuditUserID();
    Pos.Zweck = Eingabe.Zweck;
}

QString ZahlungsDisplayZeile1(const QString &ZahlArtText)
{
    const bool bar = ZahlArtText.compare(QStringLiteral("Bar"), Qt::CaseInsensitive) == 0;
    return RightIn20(bar ? QStringLiteral("Barzahlung") : ZahlArtText);
}

QString ZahlungsDisplayZeile2(double Betrag)
{
    // The German decimal comma on every workstation, as the display's guests read it.
    QLocale german(QLocale::German, QLocale::Germany);
    // 1234.5 becomes "EUR 1234,50", with nine spaces in front.
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return RightIn20(QStringLiteral("EUR ") + german.toString(Betrag, 'f', 2));
}
