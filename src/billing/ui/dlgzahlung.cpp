/*
 * Takes in one payment at the cash desk and writes it to the record the caller passed by
 * reference. The constructor builds the same controls for each kind of movement and hides those a
 * kind does not use. Eingabe turns the controls into a value record, and the currency handlers and
 * accept all work from such a snapshot. On OK the snapshot is checked, copied to m_pos and
 * announced to the devices, in that order; a cancelled dialog leaves m_pos untouched. The database
 * is only read here, for the list of payment types.
 */
#include "billing/ui/dlgzahlung.h"

#include "billing/kasse.h"
#include "billing/kassengeraete.h"
#include "db/tables/ZAHLART.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/currencycalc.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace ZA = tbl::ZAHLART;

namespace {

// There is no default label, so compilers that check enum switches can report a kind without a
// case; at run time such a kind gets the general title.
QString Caption(TZahlungsTyp typ)
{
    switch (typ) {
    case Z_EINNAHME:
        return QStringLiteral("Einnahme verbuchen");
    case Z_AUSGABE:
        return QStringLiteral("Ausgabe verbuchen");
    case Z_EINLAGE:
        return QStringLiteral("Einlage verbuchen");
    case Z_ENTNAHME:
        return QStringLiteral("Entnahme verbuchen");
    case Z_ANZAHLUNG:
        return QStringLiteral("Anzahlung verbuchen");
    }
    return QStringLiteral("Zahlung");
}

// Negative input is possible while typing and is judged only in accept. setValue rounds to the two
// decimals and cuts at the range, so a converted 12.3456 is held as 12.35.
QDoubleSpinBox *AmountEdit(const QString &name)
{
    auto *e = new QDoubleSpinBox;
    e->setObjectName(name);
    e->setDecimals(2);
    e->setRange(-99999999.99, 99999999.99);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setAlignment(Qt::AlignRight);
    e->setLocale(QLocale(QLocale::German, QLocale::Germany));
    e->setGroupSeparatorShown(false);
    return e;
}

// CurrencyCalc may be null; the dialog then works in EUR alone and converts nothing.
QString LeadCurrency()
{
    return CurrencyCalc ? CurrencyCalc->FirstCurr() : QStringLiteral("EUR");
}

} // namespace

// m_pos is a reference, so the caller's record has to outlive the dialog. Its Betrag is the
// starting value of the balance, the amount and the foreign result alike.
TdlgZahlung::TdlgZahlung(QWidget *owner, TZahlungsTyp Typ, TZahlungsPos &ZahlungsPos)
    : QDialog(owner), m_typ(Typ), m_pos(ZahlungsPos)
{
    setObjectName(QStringLiteral("dlgZahlung"));
    setWindowTitle(Caption(Typ));
    const QString lead = LeadCurrency();
    const QLocale german(QLocale::German, QLocale::Germany);

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Saldo")), row, 0);
    m_saldo = new QLabel(german.toString(ZahlungsPos.Betrag, 'f', 2));
    m_saldo->setObjectName(QStringLiteral("lblSaldo"));
    m_saldo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_saldo->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(m_saldo, row, 1);
    grid->addWidget(new QLabel(lead), row++, 2);

    grid->addWidget(new QLabel(QStringLiteral("Datum")), row, 0);
    m_datum = new TDDDateEdit;
    m_datum->setObjectName(QStringLiteral("edDatum"));
    m_datum->SetDate(QDate::currentDate());
    // The day of a payment is today unless the installation lets the reception date it.
    m_datum->setEnabled(KassenVarianten().ZahlungsDatum);
    grid->addWidget(m_datum, row++, 1);

    m_lblZahlart = new QLabel(QStringLiteral("Zahlungsart"));
    grid->addWidget(m_lblZahlart, row, 0);
    m_zahlart = new QComboBox;
    m_zahlart->setObjectName(QStringLiteral("cbZahlart"));
    m_zahlart->setEditable(false);
    // Inactive types are left out and the rest sorted by name. Each item carries its ZA_NR as
    // data, which Eingabe reads back; if the query yields no rows, the index stays -1 and Eingabe
    // reports -1 as the type.
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2 from %3 where %4 = 0 order by %2")
                                   .arg(ZA::ZA_NR, ZA::ZA_BEZ, ZA::TABLE, ZA::ZA_INAKTIV));
    for (q->Open(); !q->Eof(); q->Next())
        m_zahlart->addItem(q->AsString(ZA::ZA_BEZ), q->AsInteger(ZA::ZA_NR));
    q->Close();
    grid->addWidget(m_zahlart, row++, 1);

    grid->addWidget(new QLabel(QStringLiteral("Betrag")), row, 0);
    m_betrag = AmountEdit(QStringLiteral("edBetrag"));
    m_betrag->setValue(ZahlungsPos.Betrag);
    grid->addWidget(m_betrag, row, 1);
    grid->addWidget(new QLabel(lead), row, 2);
    m_btnFremdWrg = new QPushButton(QStringLiteral("Fremdwrg.."));
    m_btnFremdWrg->setObjectName(QStringLiteral("btnFremdWrg"));
    // Without this the button would become the default while it has the focus, and Enter would
    // open the currency panel instead of confirming with OK.
    m_btnFremdWrg->setAutoDefault(false);
    grid->addWidget(m_btnFremdWrg, row++, 3);

    m_lblZweck = new QLabel(QStringLiteral("Zweck"));
    grid->addWidget(m_lblZweck, row, 0);
    m_zweck = new QLineEdit;
    m_zweck->setObjectName(QStringLiteral("edZweck"));
    m_zweck->setMaxLength(100);
    grid->addWidget(m_zweck, row++, 1, 1, 3);
    layout->addLayout(grid);

    m_pnlFremdWrg = new QWidget;
    m_pnlFremdWrg->setObjectName(QStringLiteral("pnlFremdWrg"));
    auto *fw = new QHBoxLayout(m_pnlFremdWrg);
    fw->setContentsMargins(0, 0, 0, 0);
    fw->addWidget(new QLabel(QStringLiteral("Fremdwrg.")));
    m_fremdWrg = new QComboBox;
    m_fremdWrg->setObjectName(QStringLiteral("cbFremdWrg"));
    QStringList names;
    if (CurrencyCalc) {
        // Names and codes are matched by position: entry i of the drop-down stands for m_l2[i].
        // Sorting or filtering only one of the lists would book the wrong currency.
        CurrencyCalc->GetCurrLongList(names);
        CurrencyCalc->GetCurrShortList(m_l2);
    }
    m_fremdWrg->addItems(names);
    // A lead currency missing from the list gives -1 and an empty selection, which Eingabe reads
    // as the lead currency.
    m_fremdWrg->setCurrentIndex(int(m_l2.indexOf(lead)));
    fw->addWidget(m_fremdWrg, 1);
    fw->addWidget(new QLabel(QStringLiteral("Ergebnis")));
    m_ergebnis = AmountEdit(QStringLiteral("edErgebnis"));
    m_ergebnis->setValue(ZahlungsPos.Betrag);
    fw->addWidget(m_ergebnis);
    // Hidden until ShowFremdWrg, so the size hint taken further down does not count the panel.
    m_pnlFremdWrg->hide();
    layout->addWidget(m_pnlFremdWrg);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"));
    cancel->setObjectName(QStringLiteral("btnAbbrechen"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // The kinds that choose no payment type are cash; a receipt and a deposit carry no purpose.
    const bool zahlart = Typ == Z_EINNAHME || Typ == Z_ANZAHLUNG;
    // A hidden box keeps its first item, so Eingabe still returns a ZahlArt for it;
    // ZahlartSichtbar tells whether it was a choice.
    m_lblZahlart->setVisible(zahlart);
    m_zahlart->setVisible(zahlart);
    m_lblZweck->setVisible(!zahlart);
    m_zweck->setVisible(!zahlart);
    if (Typ == Z_ANZAHLUNG) {
        // The deposit's amount is the booking's due deposit.
        m_betrag->setReadOnly(true);
        m_betrag->setStyleSheet(QStringLiteral("background: palette(window);"));
    }

    // The signals are connected after the fields are filled, so that filling them runs no handler.
    // accept is virtual: OK reaches the override with its checks.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnFremdWrg, &QPushButton::clicked, this, &TdlgZahlung::ShowFremdWrg);
    connect(m_fremdWrg, &QComboBox::currentIndexChanged, this, &TdlgZahlung::FremdWrgChanged);
    connect(m_ergebnis, &QDoubleSpinBox::editingFinished, this, &TdlgZahlung::ErgebnisEdited);

    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgZahlung\\"));
    m_betrag->setFocus();
    m_betrag->selectAll();
}

// Works at any time and changes no control. When no conversion takes place, FremdWrg equals Wrg
// and FWBetrag equals Betrag.
TZahlungsEingabe TdlgZahlung::Eingabe() const
{
    TZahlungsEingabe e;
    e.Typ = m_typ;
    // Without the date switch the payment is taken now, whatever day the field shows.
    if (KassenVarianten().ZahlungsDatum)
        e.Datum = m_datum->Date();
    // Derived from the kind, because isVisible is false for the controls as long as the dialog
    // itself is not shown.
    e.ZahlartSichtbar = m_typ == Z_EINNAHME || m_typ == Z_ANZAHLUNG;
    e.ZahlArt = m_zahlart->currentIndex() >= 0 ? m_zahlart->currentData().toInt() : -1;
    e.ZahlArtText = m_zahlart->currentText();
    e.Wrg = LeadCurrency();
    const int i = m_fremdWrg->currentIndex();
    // Covers an empty selection as well as an index without a code, as when there is no
    // CurrencyCalc.
    e.FremdWrg = i >= 0 && i < m_l2.size() ? m_l2.at(i) : e.Wrg;
    e.Betrag = m_betrag->value();
    e.FWBetrag = e.Betrag;
    if (CurrencyCalc && e.FremdWrg != e.Wrg) {
        // If the conversion throws, FWBetrag still holds the plain amount; resetting FremdWrg
        // keeps the pair consistent, so 100 is never labelled with a currency it was not converted
        // to.
        try {
            e.FWBetrag = CurrencyCalc->ChangeToCurr(e.FremdWrg, e.Betrag);
        } catch (const ESilentAbort &) {
            // The currency object has said why; the amount stays unconverted.
            e.FremdWrg = e.Wrg;
        }
    }
    e.Zweck = m_zweck->text();
    return e;
}

// The result field does not follow changes of the amount by itself, so the button converts anew
// each time, also when the panel is already open.
void TdlgZahlung::ShowFremdWrg()
{
    m_pnlFremdWrg->show();
    FremdWrgChanged();
}

// setValue does not emit editingFinished, so this does not bounce back into ErgebnisEdited.
void TdlgZahlung::FremdWrgChanged()
{
    const TZahlungsEingabe e = Eingabe();
    m_ergebnis->setValue(e.FWBetrag);
}

// The way back: the typed foreign result is converted to the lead currency and becomes the amount.
// A read-only amount, as for a deposit, stays as it is.
void TdlgZahlung::ErgebnisEdited()
{
    const TZahlungsEingabe e = Eingabe();
    if (!CurrencyCalc || e.FremdWrg == e.Wrg || m_betrag->isReadOnly())
        return;
    try {
        m_betrag->setValue(CurrencyCalc->ChangeFromCurr(e.FremdWrg, m_ergebnis->value()));
    } catch (const ESilentAbort &) {
        // The currency object has said why.
    }
}

void TdlgZahlung::accept()
{
    const TZahlungsEingabe e = Eingabe();
    switch (PruefeZahlung(e)) {
    // Yes gives the payment up and closes the dialog as cancelled; any other answer leaves it open
    // with its fields kept.
    case TZahlungsFehler::Unvollstaendig:
        if (ShowMsgDlg(ZahlungsFehlerText(TZahlungsFehler::Unvollstaendig), mtWarning,
                       mbYes | mbNo, 0)
            == mrYes)
            reject();
        return;
    case TZahlungsFehler::Negativ:
        ShowMsgDlg(ZahlungsFehlerText(TZahlungsFehler::Negativ), mtWarning, mbOK, 0);
        m_betrag->setFocus();
        m_betrag->selectAll();
        return;
    case TZahlungsFehler::Keiner:
        break;
    }
    // For a fixed amount a typed result was never carried over, so the field is set to the foreign
    // amount that goes into the record.
    if (e.FremdWrg != e.Wrg)
        m_ergebnis->setValue(e.FWBetrag);
    // The order matters: the devices read ZahlArt from m_pos, which has to be filled first, and
    // ask whether m_zahlart is visible, which would be false once QDialog::accept has hidden the
    // dialog.
    FuelleZahlung(e, TDateTime::Now(), m_pos);
    ZahlungAnGeraete();
    QDialog::accept();
}

void TdlgZahlung::ZahlungAnGeraete() const
{
    if (!KassenVarianten().Geraete)
        return;
    TKassenSchubladeParams schublade;
    // The drawer needs ZahlArt 1, settings that load and the Enabled switch; the display below is
    // written for any payment type.
    if (m_pos.ZahlArt == 1 && LoadKassenSchubladeParams(schublade) && schublade.Enabled)
        OpenKassenSchublade(schublade);
    // A kind that does not show the payment type passes an empty text for the first display line.
    WriteKassenDisplay(ZahlungsDisplayZeile1(m_zahlart->isVisible() ? m_zahlart->currentText()
                                                                     : QString()),
                       ZahlungsDisplayZeile2(m_betrag->value()));
}

bool ExecZahlung(QWidget *owner, TZahlungsTyp Typ, TZahlungsPos &ZahlungsPos)
{
    // Declared outside the block so that the dialog outlives the wait cursor, which covers only
    // the construction with its query.
    std::unique_ptr<TdlgZahlung> dlg;
    {
        TWaitCursor wait;
        dlg = std::make_unique<TdlgZahlung>(owner, Typ, ZahlungsPos);
    }
    return dlg->exec() == QDialog::Accepted;
}
