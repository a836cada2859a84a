/*
 * Lists unpaid deposits and records the payment of one. LoadDeposits runs the query from
 * DepositSql and copies its rows. ZahlungBestaetigen does not rely on such a row: it loads the
 * booking anew by its number, checks it, has the desk take the money and only then saves the
 * payment and the paid date together.
 */
#include "frontdesk/depositliste.h"

#include "booking/buchung.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/BUCH.h"
#include "db/tables/KND.h"

namespace {

namespace DPB = tbl::BUCH;
namespace DPK = tbl::KND;

// An unpaid deposit keeps day 0 as its paid date. The overdue bound is the next day's start,
// so that a due date with a time of day on the last day counts.
QString DepositSql(bool NurUeberfaellig)
{
    // The inner join leaves out bookings whose customer record does not exist. A NULL in
    // BUCH_DATASTORNO counts as live through coalesce; a bare "<> 1" would drop such a row.
    QString sql = QStringLiteral(
        "select B.%1, B.%2, B.%3, B.%4, B.%5, B.%6, B.%7, B.%8, K.%9 from %10 B "
        "join %11 K on K.%12 = B.%2 where B.%3 <> 0 and B.%5 = :NULLDATUM and coalesce(B.%13, 0) <> 1")
        .arg(DPB::BUCH_NR, DPB::BUCH_KNDNR, DPB::BUCH_ANZAHLUNG, DPB::BUCH_ANZFAELLIG,
             DPB::BUCH_ANZBEZAHLT, DPB::BUCH_DATUM, DPB::BUCH_TEXT, DPB::BUCH_BEMERKUNG,
             DPK::KND_NAME1)
        .arg(DPB::TABLE, DPK::TABLE, DPK::KND_NR, DPB::BUCH_DATASTORNO);
    if (NurUeberfaellig)
        sql += QStringLiteral(" and B.%1 < :DATUMENDE").arg(DPB::BUCH_ANZFAELLIG);
    return sql
        + QStringLiteral(" and B.%1 >= :STARTDATUM order by B.%1, K.%2, B.%3")
              .arg(DPB::BUCH_ANZFAELLIG, DPK::KND_NAME1, DPB::BUCH_NR);
}

} // namespace

std::vector<TDepositZeile> LoadDeposits(bool NurUeberfaellig, const TDateTime &Ab,
                                        const TDateTime &Heute)
{
    std::vector<TDepositZeile> list;
    auto q = DDBasic->NewQuery(DepositSql(NurUeberfaellig));
    // A default TDateTime is day 0, the mark of an unpaid deposit.
    q->SetParam(QStringLiteral("NULLDATUM"), QVariant::fromValue(TDateTime()));
    // Bound only when DepositSql has put the parameter in, so both must test the same flag. With
    // Heute at 14:30 on 5 March the bound is 6 March 00:00: due at 18:00 on the 5th counts, due on
    // the 6th does not.
    if (NurUeberfaellig)
        q->SetParam(QStringLiteral("DATUMENDE"), QVariant::fromValue(Heute.dateOnly().addDays(1)));
    q->SetParam(QStringLiteral("STARTDATUM"), QVariant::fromValue(Ab.dateOnly()));
    for (q->Open(); !q->Eof(); q->Next()) {
        TDepositZeile z;
        z.BuchNr = q->AsInteger(DPB::BUCH_NR);
        z.KndNr = q->AsInteger(DPB::BUCH_KNDNR);
        z.Anzahlung = q->AsFloat(DPB::BUCH_ANZAHLUNG);
        z.Faellig = q->AsDateTime(DPB::BUCH_ANZFAELLIG);
        z.Bezahlt = q->AsDateTime(DPB::BUCH_ANZBEZAHLT);
        z.BuchDatum = q->AsDateTime(DPB::BUCH_DATUM);
        z.BText = q->AsString(DPB::BUCH_TEXT);
        z.Bemerkung = q->AsString(DPB::BUCH_BEMERKUNG);
        z.KndName1 = q->AsString(DPK::KND_NAME1);
        list.push_back(std::move(z));
    }
    return list;
}

TDepositErgebnis ZahlungBestaetigen(int BuchNr, const TKassenWege &Wege)
{
    // Local to this call, so after a failure no paid date is left in memory and a retry starts
    // from the stored booking.
    TBuchung b;
    if (!b.LoadBuchung(BuchNr))
        return TDepositErgebnis::Abgebrochen;
    // Another workstation may have taken it since the list was read: never twice.
    if (!b.AnzBezahltam.isZero() || b.Anzahlung == 0 || b.DataStorno) {
        ShowMsgDlg(QStringLiteral("Die Anzahlung der Buchung Nr. %1 wurde inzwischen an einem "
                                  "anderen Arbeitsplatz verbucht oder geändert. Die Liste wird "
                                  "neu geladen.")
                       .arg(BuchNr),
                   mtWarning, mbOK);
        return TDepositErgebnis::Veraendert;
    }
    TZahlungen zahlungen;
    zahlungen.RechNr = -1;
    TZahlungsPos zahlung;
    zahlung.Init();
    zahlung.Typ = Z_ANZAHLUNG;
    // The amount comes from the booking just loaded, not from the list, which may be out of date.
    zahlung.Betrag = b.Anzahlung;
    zahlung.BuchNr = b.Nr;
    zahlung.RNr = -1;
    if (!KassiereAnzahlung(Wege, zahlung))
        return TDepositErgebnis::Abgebrochen;
    // The paid date is the payment's own time, so it can be set only after the desk has taken the
    // money. The payment joins the list after that as well, because push_back copies it as it
    // stands.
    b.AnzBezahltam = zahlung.Zeitpunkt;
    zahlungen.Liste.push_back(zahlung);
    TZahlungAbgewiesen abgewiesen;
    if (!SaveBuchungMitZahlungen(b, zahlungen)) {
        // The refusal has said why and to hand the money back.
        if (abgewiesen.Abgewiesen())
            return TDepositErgebnis::Abgewiesen;
        ShowMsgDlg(QStringLiteral("Fehler beim Verbuchen der Anzahlung"), mtError, mbOK);
        return TDepositErgebnis::Fehler;
    }
    return TDepositErgebnis::Verbucht;
}
