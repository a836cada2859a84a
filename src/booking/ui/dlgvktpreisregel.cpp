/*
 * Edits the four numbers of a monthly price model in a modal dialog. The dialog works on the
 * caller's TVKTPreisRegel by reference: showEvent copies the model into the fields, and only the
 * save and delete buttons write back to it. Nothing here touches the database, so storing or
 * removing the row is left to whoever opened the dialog. InstallVKTPreisRegelEditor makes it
 * reachable through the booking context, which is how TVKTPreisRegel::EditRegel finds it.
 */
#include "booking/ui/dlgvktpreisregel.h"

#include "booking/buchungcontext.h"
#include "booking/prices/vktpreisregel.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/core/decimaltext.h"
#include "foundation/ui/forms/formroutines.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// A numeric edit that takes digits with at most the given decimals after a comma or point.
QLineEdit *NumberEdit(const QString &name, int decimals, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight);
    // At most nine digits may stand before the separator. With two decimals "12,5" and "12.50" can
    // be typed, "12,505" can't. The pattern also accepts an empty field and a lone comma, so the
    // text still has to be parsed on saving. The edit is the validator's parent and frees it.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,9}([.,]\\d{0,%1})?").arg(decimals)), edit));
    return edit;
}

QPushButton *Button(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Qt makes buttons in a dialog auto-default, so Enter in a number field would press one of
    // them, possibly the delete button.
    b->setAutoDefault(false);
    return b;
}

// An empty field counts as 0.
bool ReadNumber(QLineEdit *edit, double &value)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        value = 0;
        return true;
    }
    return ParseDecimalText(text, value);
}

} // namespace

// Only the reference is kept, so the model must outlive the dialog.
TDlgVKTPreisregel::TDlgVKTPreisregel(QWidget *owner, TVKTPreisRegel &regel)
    : QDialog(owner), Regel(regel)
{
    setObjectName(QStringLiteral("DlgVKTPreisregel"));
    setWindowTitle(QStringLiteral("VKT Preismodell"));

    auto *first = new QGroupBox(QStringLiteral("Preise im 1. Monat"), this);
    auto *firstGrid = new QGridLayout(first);
    edTag = NumberEdit(QStringLiteral("edTag"), 2, first);
    edMonat = NumberEdit(QStringLiteral("edMonat"), 2, first);
    edMonatBasis = NumberEdit(QStringLiteral("edMonatBasis"), 1, first);
    firstGrid->addWidget(new QLabel(QStringLiteral("Preis pro Tag"), first), 0, 0);
    firstGrid->addWidget(edTag, 0, 1);
    firstGrid->addWidget(new QLabel(QStringLiteral("max. Monatspreis"), first), 1, 0);
    firstGrid->addWidget(edMonat, 1, 1);
    auto *basisRow = new QHBoxLayout;
    basisRow->addWidget(new QLabel(QStringLiteral("Monatspreis ab dem "), first));
    basisRow->addWidget(edMonatBasis);
    basisRow->addWidget(new QLabel(QStringLiteral(". Tag berechnen"), first));
    firstGrid->addLayout(basisRow, 2, 0, 1, 2);

    auto *next = new QGroupBox(QStringLiteral("Preise im Folgemonat"), this);
    auto *nextGrid = new QGridLayout(next);
    edFolgeMonat = NumberEdit(QStringLiteral("edFolgeMonat"), 2, next);
    nextGrid->addWidget(new QLabel(QStringLiteral("Tagespreis"), next), 0, 0);
    nextGrid->addWidget(edFolgeMonat, 0, 1);

    pbDelPreis = Button(QStringLiteral("Preis löschen"), QStringLiteral("pbDelPreis"), this);
    pbOK = Button(QStringLiteral("Speichern"), QStringLiteral("pbOK"), this);
    pbCancel = Button(QStringLiteral("Abbrechen"), QStringLiteral("pbCancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pbDelPreis);
    buttons->addStretch();
    buttons->addWidget(pbOK);
    buttons->addWidget(pbCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(first);
    layout->addWidget(next);
    layout->addLayout(buttons);

    connect(pbOK, &QPushButton::clicked, this, &TDlgVKTPreisregel::pbOKClick);
    connect(pbDelPreis, &QPushButton::clicked, this, &TDlgVKTPreisregel::pbDelPreisClick);
    connect(pbCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The layout has to be worked out while the dialog is still hidden: until then pbCancel has no
    // final position, and the next call fits the window to that button.
    adjustSize();
    layout->activate();
    FitClientToControl(this, pbCancel, 8, 8);
    SetFormStorage(this, QStringLiteral("DlgVKTPreisregel"));
}

void TDlgVKTPreisregel::showEvent(QShowEvent *event)
{
    // Filled on showing, so the fields start from the model's current values and not from those at
    // construction.
    edTag->setText(DecimalText(Regel.PreisTag, 2));
    edMonat->setText(DecimalText(Regel.PreisMonat, 2));
    edMonatBasis->setText(DecimalText(Regel.MonatsBasis, 1));
    edFolgeMonat->setText(DecimalText(Regel.PreisFolgeMonat, 2));
    QDialog::showEvent(event);
}

void TDlgVKTPreisregel::pbOKClick()
{
    // All four fields are read into locals first, and the model is written only after the last one
    // has passed. A bad number in the third field thus leaves the model unchanged, keeps the
    // dialog open and puts the focus on that field.
    double tag = 0, monat = 0, basis = 0, folge = 0;
    for (auto [edit, value] :
         {std::pair {edTag, &tag}, std::pair {edMonat, &monat}, std::pair {edMonatBasis, &basis},
          std::pair {edFolgeMonat, &folge}}) {
        if (!ReadNumber(edit, *value)) {
            ShowMsgDlg(QStringLiteral("Bitte geben Sie eine gültige Zahl ein."), mtWarning, mbOK);
            edit->setFocus();
            return;
        }
    }
    Regel.PreisTag = tag;
    Regel.PreisMonat = monat;
    // The field allows one decimal, but the conversion cuts it off: 15,5 becomes 15.
    Regel.MonatsBasis = int(basis); // the day counts whole
    Regel.PreisFolgeMonat = folge;
    // Set even when every field is 0; SaveRegel makes its own check and writes nothing without a
    // day or month price for the first month.
    Regel.PreisExists = true;
    accept();
}

// Clears the two prices that SaveRegel requires, so a later save writes no row. The dialog ends
// with reject, and EditRegel therefore answers false just as after a cancel; a caller can tell the
// two apart only by the model, where PreisExists is now false.
void TDlgVKTPreisregel::pbDelPreisClick()
{
    Regel.PreisTag = 0;
    Regel.PreisMonat = 0;
    Regel.PreisExists = false;
    edMonatBasis->setText(DecimalText(0, 1));
    edFolgeMonat->setText(DecimalText(0, 2));
    reject();
}

void InstallVKTPreisRegelEditor()
{
    // The captured model is used only while the modal call runs, so holding it by reference is
    // enough. The active window is looked up at each call, not at installation, when no window
    // need exist yet.
    TBuchungContext::MainDefault().EditVKTPreisRegel = [](TVKTPreisRegel &regel) {
        QWidget *owner = QApplication::activeWindow();
        return ShowModalForm(
                   owner, [&](QWidget *o) { return new TDlgVKTPreisregel(o, regel); },
                   poOwnerFormCenter)
            == QDialog::Accepted;
    };
}
