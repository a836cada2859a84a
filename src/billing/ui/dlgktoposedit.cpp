/*
 * Shows one account position in a form and writes its text and amount back on OK. The constructor
 * fills the fields from a TKtoPosAnsicht, and accept() hands the typed texts to ApplyKtoPosEdit(),
 * whose result decides whether the dialog may close. The dialog keeps a reference to the position,
 * so the position must outlive it.
 */
#include "billing/ui/dlgktoposedit.h"
#include "billing/ui/namedwidgets.h"

#include "billing/ktoposedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A field that may not change looks like the window around it.
void NurLesen(QLineEdit *edit)
{
    // Read-only instead of disabled, so the text can still be selected and copied.
    edit->setReadOnly(true);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    edit->setPalette(p);
}

} // namespace

TdlgKtoPosEdit::TdlgKtoPosEdit(QWidget *owner, TLeistKontoPos &kpos) : QDialog(owner), kpos(kpos)
{
    setObjectName(QStringLiteral("dlgKtoPosEdit"));
    setWindowTitle(QStringLiteral("Eigenschaften Kontoposition"));
    // Read once; the form does not follow later changes of the position.
    const TKtoPosAnsicht a = TKtoPosAnsicht::Of(kpos);

    auto *form = new QFormLayout;
    edBezeichnung = new QLineEdit(a.Bezeichnung);
    edBezeichnung->setObjectName(QStringLiteral("edBezeichnung"));
    edSumme = new QLineEdit(a.Summe);
    edSumme->setObjectName(QStringLiteral("edSumme"));
    edSumme->setAlignment(Qt::AlignRight);
    if (a.NurLesen) {
        NurLesen(edBezeichnung);
        NurLesen(edSumme);
    }
    // addRow() makes the field the buddy of its label, so Alt+B and Alt+S jump to the two fields
    // that can be edited.
    form->addRow(QStringLiteral("&Bezeichnung"), edBezeichnung);
    form->addRow(QStringLiteral("&Summe"), edSumme);
    form->addRow(QStringLiteral("Zeitpunkt"), NamedLabel(QStringLiteral("lbZeitpunkt"), a.Zeitpunkt));
    form->addRow(QStringLiteral("Art der Leistung"), NamedLabel(QStringLiteral("lbArt"), a.Art));
    form->addRow(QStringLiteral("Gebucht durch"),
                 NamedLabel(QStringLiteral("lbGebuchtDurch"), a.GebuchtDurch));
    form->addRow(QStringLiteral("Gebucht am"), NamedLabel(QStringLiteral("lbGebuchtAm"), a.GebuchtAm));
    form->addRow(QStringLiteral("Abgerechnet am"),
                 NamedLabel(QStringLiteral("lbAbgerechnetAm"), a.AbgerechnetAm));
    form->addRow(QStringLiteral("Auf Rech.-Nr"), NamedLabel(QStringLiteral("lbAufRechNr"), a.AufRechNr));

    auto *buttons = new QDialogButtonBox;
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnAbbrechen"));
    // accept() is virtual, so this connection reaches the override below and not just the base
    // method.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // At least 360 wide, otherwise as the layout asks: a hint of 300 x 250 gives 360 x 250, one of
    // 420 x 250 stays.
    setMinimumSize(QSize(360, 0).expandedTo(sizeHint()));
    AttachFormStorage(this, QStringLiteral("dlgKtoPosEdit\\"));
}

void TdlgKtoPosEdit::accept()
{
    // An amount that is no number keeps the dialog open on the field after its message.
    if (ApplyKtoPosEdit(kpos, edBezeichnung->text(), edSumme->text()) == TKtoPosEdit::KeineZahl) {
        edSumme->setFocus();
        edSumme->selectAll();
        return;
    }
    // Reached for every result but KeineZahl, so OK also closes the form of a position that may
    // not change.
    QDialog::accept();
}

bool ExecKtoPosEdit(QWidget *owner, TLeistKontoPos &kpos)
{
    TdlgKtoPosEdit dlg(owner, kpos);
    // True tells which button was used, not that a value changed.
    return dlg.exec() == QDialog::Accepted;
}
