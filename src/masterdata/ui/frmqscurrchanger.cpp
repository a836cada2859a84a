/*
 * Converts an amount between the lead currency and a chosen foreign currency, using the global
 * CurrencyCalc for names, codes and rates. The first showing fills the currency list; before that
 * the labels and direction texts are incomplete. Changing the currency or the direction goes
 * through ChangeStep, which relabels both fields and recalculates. Typing a new amount just clears
 * the result, which the button or the Enter key then computes again.
 */
#include "masterdata/ui/frmqscurrchanger.h"

#include "foundation/core/silentabort.h"
#include "foundation/money/currencycalc.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/forms/formroutines.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Created without a parent; the layout that takes the field in gives it one. The range is set
// because QDoubleSpinBox otherwise ends at 99.99, and two decimals mean that values are rounded to
// cents on entry.
QDoubleSpinBox *CurrAmount(const char *name)
{
    auto *edit = new QDoubleSpinBox;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setLocale(QLocale(QLocale::German));
    edit->setDecimals(2);
    edit->setRange(-1e12, 1e12);
    edit->setGroupSeparatorShown(true);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

} // namespace

TfrmQSCurrChanger::TfrmQSCurrChanger(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmQSCurrChanger"));
    setWindowTitle(QStringLiteral("Währungsrechner"));

    cbCurr = new QComboBox;
    cbCurr->setObjectName(QStringLiteral("cbCurr"));
    Edit1 = CurrAmount("Edit1");
    Edit2 = CurrAmount("Edit2");
    Edit2->setReadOnly(true);
    QPalette info = Edit2->palette();
    info.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
    Edit2->setPalette(info);
    lblValue = new QLabel;
    lblValue->setObjectName(QStringLiteral("lblValue"));
    lblResult = new QLabel;
    lblResult->setObjectName(QStringLiteral("lblResult"));
    // The two captions stay empty until showEvent knows the lead currency.
    rgArt = new TDDRadioGroup(QStringLiteral("Richtung wählen"), {QString(), QString()});
    rgArt->setObjectName(QStringLiteral("rgArt"));
    btnCalc = new QPushButton(QStringLiteral("Berechnen"));
    btnCalc->setObjectName(QStringLiteral("btnCalc"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Fremdwährung:"), cbCurr);
    form->addRow(lblValue, Edit1);
    form->addRow(lblResult, Edit2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(rgArt);
    layout->addLayout(form);
    layout->addWidget(btnCalc, 0, Qt::AlignRight);

    connect(btnCalc, &QPushButton::clicked, this, &TfrmQSCurrChanger::Calculate);
    connect(cbCurr, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            ChangeStep();
    });
    // An old result must not stand beside a new amount. ArtClick has to allow for this side
    // effect.
    connect(Edit1, &QDoubleSpinBox::valueChanged, this, [this] { Edit2->setValue(0); });
    for (int i = 0; i < 2; ++i)
        connect(rgArt->Button(i), &QRadioButton::clicked, this, &TfrmQSCurrChanger::ArtClick);
    adjustSize();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("frmQSCurrChanger\\"));
}

// Fills the controls once. While there is no CurrencyCalc, m_shown stays false, so a later showing
// tries again.
void TfrmQSCurrChanger::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown || !CurrencyCalc)
        return;
    m_shown = true;
    m_filling = true;
    QStringList names;
    CurrencyCalc->GetCurrLongList(names);
    CurrencyCalc->GetCurrShortList(m_codes);
    cbCurr->addItems(names);
    // Names and codes match by position, so the index of a code selects its name. An unknown code
    // gives -1, which means no selection.
    cbCurr->setCurrentIndex(m_codes.indexOf(CurrencyCalc->SecondCurr()));
    m_filling = false;
    const QString lead = CurrencyCalc->FirstCurr();
    rgArt->Button(0)->setText(QStringLiteral("von %1 in Fremdwährung umrechnen").arg(lead));
    rgArt->Button(1)->setText(QStringLiteral("von Fremdwährung in %1 umrechnen").arg(lead));
    rgArt->SetItemIndex(0);
    ChangeStep();
}

QString TfrmQSCurrChanger::ChosenCode() const
{
    const int i = cbCurr->currentIndex();
    return i >= 0 && i < m_codes.size() ? m_codes[i] : QString();
}

void TfrmQSCurrChanger::ChangeStep()
{
    Edit2->setValue(0);
    const QString lead = CurrencyCalc ? CurrencyCalc->FirstCurr() : QString();
    const QString chosen = ChosenCode();
    // Index 1 alone means from foreign to lead; no selection counts as the other direction.
    const bool toForeign = rgArt->ItemIndex() != 1;
    lblValue->setText(QStringLiteral("Betrag in %1:").arg(toForeign ? lead : chosen));
    lblResult->setText(QStringLiteral("Ergebnis in %1:").arg(toForeign ? chosen : lead));
    Calculate();
}

void TfrmQSCurrChanger::ArtClick()
{
    // The result becomes the amount, so that the conversion reads back.
    const double result = Edit2->value();
    // The result is read beforehand because this call resets Edit2 to 0 when the amount changes.
    // If 100 gave 200, the amount is now 200, converted in the opposite direction.
    Edit1->setValue(result);
    ChangeStep();
}

// On an abort the result field is not written; after ChangeStep it therefore shows 0.
void TfrmQSCurrChanger::Calculate()
{
    if (!CurrencyCalc)
        return;
    try {
        const double amount = Edit1->value();
        Edit2->setValue(rgArt->ItemIndex() != 1 ? CurrencyCalc->ChangeToCurr(ChosenCode(), amount)
                                                : CurrencyCalc->ChangeFromCurr(ChosenCode(), amount));
    } catch (const ESilentAbort &) {
        // the currency object has named what is missing
    }
}

// Return and Enter end here and do not travel on to the parent widget.
void TfrmQSCurrChanger::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Calculate();
        return;
    }
    QWidget::keyPressEvent(event);
}
