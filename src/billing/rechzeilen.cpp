#include "billing/rechzeilen.h"

#include "billing/rechnungspos.h"
#include "booking/accounts/leistkonto.h"
#include "foundation/messages/msgdlg.h"

#include <vector>

bool IstBettenSteuerZeile(const TRechnungsPos &Zeile)
{
    return Zeile.POSART == LKA_BETTENSTEUER
        || (Zeile.Ktopos && Zeile.Ktopos->LSTArt == LKA_BETTENSTEUER);
}

int NimmZeilenHeraus(TRechPosListe &Liste, const QList<int> &Zeilen)
{
    // The rows name lines of the list as it was shown; a position's lines leave together.
    struct TWahl
    {
        QString Text;
        bool BettenSteuer;
        TLeistKontoPos *Pos;
    };
    std::vector<TWahl> wahl;
    for (int z : Zeilen)
        if (z >= 0 && z < int(Liste.Items.size())) {
            const TRechnungsPos &p = Liste.Items[size_t(z)];
            wahl.push_back({p.BEZ, IstBettenSteuerZeile(p), p.Ktopos});
        }
    int heraus = 0;
    for (const TWahl &w : wahl) {
        if (w.BettenSteuer) {
            ShowMsgDlg(QStringLiteral("\"") + w.Text
                           + QStringLiteral("\" ist an die Logispositionen gebunden und kann "
                                            "nicht herausgenommen werden."),
                       mtInformation, mbOK, 0);
            continue;
        }
        if (w.Pos) {
            // Checked without its mark; a refused line stays on the invoice, marked as before.
            const bool marked = w.Pos->Marked();
            w.Pos->SetMarked(false);
            if (!TLeistKontoPos::CheckForStorno(w.Pos, true)) {
                w.Pos->SetMarked(marked);
                break;
            }
        }
        if (!Liste.DeleteRechPos(w.Pos)) {
            // Lines of a position taken out before it in this same run are gone already.
            if (!w.Pos)
                ShowMsgDlg(QStringLiteral("Rechnungsposition konnte nicht entfernt werden !"),
                           mtWarning, mbOK, 0);
            continue;
        }
        w.Pos->SetAbgerechnet(false, 0, TDateTime());
        ++heraus;
    }
    return heraus;
}

int StorniereZeilen(TRechPosListe &Liste, int RechNr, const QList<int> &Zeilen, bool LogisRabatt)
{
    // The rows name lines of the list as it was shown; the list changes while they are worked.
    struct TWahl
    {
        TLeistKonto *Kto;
        TLeistKontoPos *Pos;
        QString KtoInfo;
    };
    std::vector<TWahl> wahl;
    for (int z : Zeilen)
        if (z >= 0 && z < int(Liste.Items.size())) {
            const TRechnungsPos &p = Liste.Items[size_t(z)];
            wahl.push_back({p.Kto, p.Ktopos, p.LstKtoInfo});
        }
    int storniert = 0;
    for (const TWahl &w : wahl) {
        if (!w.Kto || !w.Pos) {
            ShowMsgDlg(QStringLiteral("Konto nicht verfügbar !\nStornierung konnte nicht "
                                      "durchgeführt werden"),
                       mtWarning, mbOK, 0);
            continue;
        }
        // A line's own mark does not stop its cancellation; it is kept as it was.
        const bool marked = w.Pos->Marked();
        w.Pos->SetMarked(false);
        const bool erlaubt = TLeistKontoPos::CheckForStorno(w.Pos, true);
        w.Pos->SetMarked(marked);
        if (!erlaubt)
            continue;
        TLeistKontoPos *gegen = nullptr;
        if (!w.Kto->DeletePos(w.Pos, nullptr, gegen, true)) {
            ShowMsgDlg(QStringLiteral("Position konnte nicht storniert werden !"), mtWarning,
                       mbOK, 0);
            continue;
        }
        if (gegen) {
            gegen->SetMarked(true);
            Liste.AddRechPos(RechNr, gegen, w.KtoInfo, w.Kto, LogisRabatt);
        } else {
            Liste.DeleteRechPos(w.Pos);
        }
        ++storniert;
    }
    return storniert;
}
