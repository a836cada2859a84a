/*
 * Turns an account position into the texts its editors show and writes their edits back to the
 * object. TLeistKontoPos::CheckForModification decides in both directions: it makes the view
 * read-only and stops the changing functions before they write. Text and amount are set on the
 * position together with its Changed flag, while cancelling a child is left to the account's
 * DeletePos.
 */
#include "billing/ktoposedit.h"

#include "frontdesk/reslistzeile.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"

#include <QLocale>

namespace {

QString MomentText(const TDateTime &d)
{
    return d.isZero() ? QString() : d.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// The invoice columns of both editors: date and number, or "---" while open.
void AbgerechnetTexte(const TLeistKontoPos &kpos, QString &am, QString &auf)
{
    if (kpos.Abgerechnet) {
        am = DatumText(kpos.Abgerechnetam);
        auf = QString::number(kpos.Abgerechnetauf);
    } else {
        am = auf = QStringLiteral("---");
    }
}

} // namespace

QString KtoPosArtText(const TLeistKontoPos &kpos)
{
    // Without a default branch the compiler can report a kind added to the enum but not handled
    // here; mixed and unknown kinds break out to "n/a".
    switch (kpos.LSTArt) {
    case LKA_LEISTUNG:
    case LKA_BETTENSTEUER:
    case LKA_KURTAXE:
        return QStringLiteral("Leistung Nr. ") + QString::number(kpos.LSTNr);
    case LKA_LOGISOBJNR:
    case LKA_LOGISOBJTYP:
        return QStringLiteral("Logis");
    case LKA_ARRLOGIS:
    case LKA_ARRLEIST:
    case LKA_ARRLOGISPAUSCHAL:
    case LKA_ARRLEISTPAUSCHAL:
        return QStringLiteral("Arrang. Nr. ") + QString::number(kpos.LSTNr);
    case LKA_MIXED:
    case LKA_UNKNOWN:
        break;
    }
    return QStringLiteral("n/a");
}

TKtoPosAnsicht TKtoPosAnsicht::Of(const TLeistKontoPos &kpos)
{
    TKtoPosAnsicht a;
    a.Bezeichnung = kpos.Text;
    a.Summe = MoneyText(kpos.Summe);
    a.Zeitpunkt = MomentText(kpos.von);
    a.Art = KtoPosArtText(kpos);
    a.GebuchtDurch = kpos.ErstellVon;
    a.GebuchtAm = MomentText(kpos.ErstellDat);
    // The same check with the same arguments guards ApplyKtoPosEdit, so a view shown as editable
    // and the later write agree.
    a.NurLesen = !TLeistKontoPos::CheckForModification(&kpos, false);
    AbgerechnetTexte(kpos, a.AbgerechnetAm, a.AufRechNr);
    return a;
}

TKtoPosEdit ApplyKtoPosEdit(TLeistKontoPos &kpos, const QString &Bezeichnung,
                            const QString &Summe)
{
    if (!TLeistKontoPos::CheckForModification(&kpos, false))
        return TKtoPosEdit::Unveraendert;
    double summe = kpos.Summe;
    const QString typed = Summe.trimmed();
    // Surrounding blanks are trimmed first, so they alone do not make the amount count as edited.
    if (typed != MoneyText(kpos.Summe)) {
        bool ok = false;
        // Read in German notation, "12,50" giving 12.5. An empty text is no number either and ends
        // in KeineZahl before anything is written.
        summe = QLocale(QLocale::German, QLocale::Germany).toDouble(typed, &ok);
        if (!ok) {
            ShowMsgDlg(QStringLiteral("\"%1\" ist kein gültiger Betrag.").arg(typed), mtWarning,
                       mbOK, 0);
            return TKtoPosEdit::KeineZahl;
        }
    }
    // Compares values, not spellings: "12,5" typed over a stored 12.5 is still no change.
    if (Bezeichnung == kpos.Text && SameMoney(summe, kpos.Summe))
        return TKtoPosEdit::Unveraendert;
    kpos.Text = Bezeichnung;
    kpos.Summe = summe;
    kpos.Changed = true;
    return TKtoPosEdit::Geaendert;
}

std::vector<TUnterPosZeile> UnterPosZeilen(const TLeistKontoPos &OberPos)
{
    std::vector<TUnterPosZeile> rows;
    for (const auto &u : OberPos.UnterPosList) {
        // Skipped children take no row, so a row number counts live children only.
        if (!u->IsLive())
            continue;
        TUnterPosZeile z;
        z.Datum = DatumText(u->von);
        // The star shows that the child has children of its own, which this flat list does not
        // contain.
        z.Bezeichnung = u->HatUnterPos ? u->Text + QStringLiteral(" *") : u->Text;
        z.Menge = QString::number(u->Menge);
        z.Summe = MoneyText(u->Summe);
        z.Abgerech = u->Abgerechnet ? QStringLiteral("X") : QStringLiteral("---");
        rows.push_back(z);
    }
    return rows;
}

QString OberPosSaldoText(const TLeistKontoPos &OberPos)
{
    return QStringLiteral("Saldo: ") + MoneyText(OberPos.Summe);
}

bool UnterPosAktionenFrei(const TLeistKontoPos &OberPos, int ZeileGewaehlt)
{
    return !OberPos.Abgerechnet && ZeileGewaehlt >= 0
        && OberPos.GetLstUnterPosByNr(ZeileGewaehlt) != nullptr
        && TLeistKontoPos::CheckForModification(&OberPos, false);
}

bool SetOberPosText(TLeistKontoPos &OberPos, const QString &Text)
{
    // Asked before the permission, so confirming an unchanged text succeeds even on a locked
    // parent.
    if (OberPos.Text == Text)
        return true;
    if (!TLeistKontoPos::CheckForModification(&OberPos, false))
        return false;
    OberPos.Text = Text;
    OberPos.Changed = true;
    return true;
}

bool StorniereUnterPos(TLeistKonto &Konto, TLeistKontoPos &OberPos, int Zeile)
{
    TLeistKontoPos *child = OberPos.GetLstUnterPosByNr(Zeile);
    // The row is looked up first: without a child the answer is false and the parent is not
    // checked at all.
    if (!child || !TLeistKontoPos::CheckForModification(&OberPos, true))
        return false;
    TLeistKontoPos *st = nullptr;
    return Konto.DeletePos(child, &OberPos, st, true);
}
