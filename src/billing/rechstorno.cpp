#include "billing/rechstorno.h"

#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"

#include <map>

std::unique_ptr<TRechnung> TRechStorno::Erzeugen()
{
    const TRechnungsData &Alt = m_original.Data;
    if (!Alt.Fest) {
        // A copy loaded before another window printed the invoice says what it was then: the
        // stored invoice tells what it is now.
        const bool gedruckt = m_original.StoredFest();
        if (gedruckt && m_original.StornoStand() != TStornoStand::Keiner)
            ShowMsgDlg(BereitsStorniert, mtInformation, mbOK);
        else if (gedruckt)
            ShowMsgDlg(QStringLiteral("Die Rechnung Nr. %1 wurde inzwischen gedruckt. Bitte "
                                      "laden Sie die Rechnung neu und stornieren Sie sie dann.")
                           .arg(Alt.Nr),
                       mtInformation, mbOK);
        else
            ShowMsgDlg(QStringLiteral("Die Rechnung ist noch nicht gedruckt (abgerechnet) ! \r\n"
                                      "Änderungen können über die Konten durchgeführt werden "
                                      "oder stornieren Sie einzelne Rechnungspositionen."),
                       mtInformation, mbOK);
        return nullptr;
    }
    if (WorkContext().Ask({Frage,
                           QStringLiteral("Soll die gewählte Rechnung storniert und eine "
                                          "Storno-Rechnung erzeugt werden ?")})
        != mrYes)
        return nullptr;
    if (m_buchung.Nr != Alt.BuchNr && !m_buchung.LoadBuchung(Alt.BuchNr))
        return nullptr;
    if (!m_buchung.Konten) {
        m_buchung.Konten = std::make_unique<TLeistKonten>();
        if (!m_buchung.Konten->LoadKonten(Alt.BuchNr, -1, -1))
            return nullptr;
    }
    RechKtoPos::LoadJoin(m_original.Data, *m_buchung.Konten);
    if (RechKtoPos::IsStorno(Alt)) {
        ShowMsgDlg(BereitsStorniert, mtInformation, mbOK);
        return nullptr;
    }
    // All or none: every position must take its counter-position before any does.
    for (const TRechnungsPos &p : Alt.RechDet.Liste.Items) {
        if (p.Ktopos && (!p.Ktopos->Abgerechnet || p.Ktopos->Deleted || !p.Kto)) {
            ShowMsgDlg(QStringLiteral("Position konnte nicht storniert werden !"), mtWarning,
                       mbCancel);
            return nullptr;
        }
    }
    auto storno = std::make_unique<TRechnung>();
    storno->Init();
    TRechnungsData &s = storno->Data;
    // A package split per tax code has several lines on one position: it is cancelled once.
    std::map<const TLeistKontoPos *, TLeistKontoPos *> counters;
    for (const TRechnungsPos &p : Alt.RechDet.Liste.Items) {
        // A line whose position is gone is mirrored from itself.
        TRechnungsPos line = p;
        line.RNR = -1;
        line.SUMME = -p.SUMME;
        line.MENGE = -p.MENGE;
        line.BEST = -p.BEST;
        line.Kto = nullptr;
        line.Ktopos = nullptr;
        if (p.Ktopos) {
            auto known = counters.find(p.Ktopos);
            TLeistKontoPos *counter = known != counters.end() ? known->second : nullptr;
            if (known == counters.end()) {
                p.Kto->DeletePos(p.Ktopos, nullptr, counter, false);
                counters.emplace(p.Ktopos, counter);
            }
            if (counter) {
                // Invoiced only when the cancellation invoice is stored (InsertStorno), which
                // invoices the marked positions.
                counter->SetMarked(true);
                line.BEZ = counter->Text.left(TRechnungsPos::MaxBez);
                line.LEISTKTOPOS = 0;
                line.Kto = p.Kto;
                line.Ktopos = counter;
            }
        } else {
            line.BEZ = (QStringLiteral("Storno ") + p.BEZ).left(TRechnungsPos::MaxBez);
        }
        s.RechDet.Liste.Items.push_back(std::move(line));
    }
    s.Changed = true;
    s.Datum = TDateTime::Today();
    s.BuchNr = Alt.BuchNr;
    s.KNDNr = Alt.KNDNr;
    s.ZahlArt = Alt.ZahlArt;
    s.KndTyp = Alt.KndTyp;
    s.Name1 = Alt.Name1;
    s.Name2 = Alt.Name2;
    s.Name3 = Alt.Name3;
    s.Name4 = Alt.Name4;
    s.Anrede = Alt.Anrede;
    s.Briefanrede = Alt.Briefanrede;
    s.Titel = Alt.Titel;
    s.Strasse = Alt.Strasse;
    s.HausNr = Alt.HausNr;
    s.PLZ = Alt.PLZ;
    s.Ort = Alt.Ort;
    s.Land = Alt.Land;
    s.SkontoTage = Alt.SkontoTage;
    s.SkontoSatz = Alt.SkontoSatz;
    s.NettoTage = Alt.NettoTage;
    s.UrWaehrung = Alt.UrWaehrung;
    s.Kasse = Alt.Kasse;
    s.Bemerkung = Alt.Bemerkung;
    s.Hinweis = Alt.Hinweis;
    s.Gaeste = Alt.Gaeste;
    s.KndName = Alt.KndName;
    s.KndVorname = Alt.KndVorname;
    // The exact mirror: the same discount and bed tax, the original's rates and sums negated,
    // so that both together come to nothing, to the cent, whatever the rates are today.
    s.Rabatt = Alt.Rabatt;
    s.BettenSteuer = -Alt.BettenSteuer;
    s.BeStAusweis = Alt.BeStAusweis;
    s.BeStInkl = Alt.BeStInkl;
    s.StSatz = Alt.StSatz;
    for (int kz = 0; kz < TMwst::KzCount; ++kz) {
        s.NettoSumme[kz] = -Alt.NettoSumme[kz];
        s.StSumme[kz] = -Alt.StSumme[kz];
    }
    s.Summe_Netto = -Alt.Summe_Netto;
    s.Summe_Brutto = -Alt.Summe_Brutto;
    s.Summe_MWST = -Alt.Summe_MWST;
    s.Summe_Rabatt = -Alt.Summe_Rabatt;
    s.Zahlungen.AssignZahlungen(Alt.Zahlungen, true);
    s.Saldo = RoundMoneyAwayFromZero(s.Summe_Brutto - s.Zahlungen.GetZahlungsSumme());
    s.StornoVon = Alt.Nr;
    storno->New = true;
    return storno;
}
