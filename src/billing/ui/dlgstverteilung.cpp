/*
 * Two modal dialogs for invoicing. The first shows the VAT of one invoice in a table with a row
 * per tax code: ExecStVerteilung builds it, has SetRechnung fill it and then runs it, and the
 * invoice is only read. The second lets the user choose between two ways of billing and, for one
 * of them, a date. Its Split and Til read the controls directly and keep no copy, while Follow
 * ties the date field to the chosen button.
 */
#include "billing/ui/dlgstverteilung.h"

#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Fixed to the German format, whatever the locale of the machine: 1234.5 becomes "1.234,50".
QString Betrag(double v)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(v, 'f', 2);
}

} // namespace

TdlgStVerteilung::TdlgStVerteilung(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgStVerteilung"));
    setWindowTitle(QStringLiteral("Steuerverteilung"));
    auto *layout = new QVBoxLayout(this);
    // The row index is the tax code itself; SetRechnung writes to row kz without looking the code
    // up in column 0.
    m_grid = new QTableWidget(TMwst::KzCount, 3);
    m_grid->setObjectName(QStringLiteral("grdSteuer"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("StKz"), QStringLiteral("Satz [%]"), QStringLiteral("St-Summe")});
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int kz = 0; kz < TMwst::KzCount; ++kz)
        m_grid->setItem(kz, 0, new QTableWidgetItem(QString::number(kz)));
    // All ten codes and the three columns in sight, without scrolling.
    m_grid->setColumnWidth(0, 50);
    m_grid->setColumnWidth(1, 90);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The row height follows the font, so a font height of 16 gives rows of 24 pixels. The minimum
    // height below is worked out from this value and must come after it.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, a row outside the view could not be reached, so the minimum
    // height adds up the header, all rows and the frame at top and bottom.
    m_grid->setMinimumSize(260,
                           m_grid->horizontalHeader()->sizeHint().height()
                               + TMwst::KzCount * m_grid->verticalHeader()->defaultSectionSize()
                               + 2 * m_grid->frameWidth());
    layout->addWidget(m_grid, 1);
    auto *total = new QHBoxLayout;
    total->addWidget(new QLabel(QStringLiteral("Gesamt:")));
    m_gesamt = new QLabel;
    m_gesamt->setObjectName(QStringLiteral("lbGesamt"));
    m_gesamt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total->addWidget(m_gesamt, 1);
    layout->addLayout(total);
    auto *buttons = new QDialogButtonBox;
    // The reject role makes the button emit rejected, which is connected below; a dialog that only
    // displays has nothing to accept.
    auto *close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("pbSchliessen"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Taken after the last widget is in the layout; an earlier hint would leave out what is still
    // to be added.
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("dlgStVerteilung\\"));
}

// May be called again for another invoice, since setItem deletes the item it replaces. The one
// steuer object goes into both the sums and the single rows, so that they rest on the same rates.
void TdlgStVerteilung::SetRechnung(const TRechnung &Rechnung)
{
    const TMwst steuer = Rechnung.SteuerAmDatum();
    const TRechSums sums = RechSummen::Summen(Rechnung.Data, steuer);
    for (int kz = 0; kz < TMwst::KzCount; ++kz) {
        // The rate comes from the invoice data, not from steuer; a stored 19 is shown as "19,00
        // %".
        m_grid->setItem(
            kz, 1,
            new QTableWidgetItem(QStringLiteral("%1 %").arg(Betrag(Rechnung.Data.StSatz[kz]))));
        auto *tax
            = new QTableWidgetItem(Betrag(RechSummen::SteuerSumme(Rechnung.Data, kz, steuer)));
        tax->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(kz, 2, tax);
    }
    // The total is taken from sums and rounded as money before it is formatted; it is not added up
    // from the rows above.
    m_gesamt->setText(Betrag(RoundMoneyAwayFromZero(sums.SumMwst)));
}

void ExecStVerteilung(QWidget *owner, const TRechnung &Rechnung)
{
    // The override cursor applies to the whole application, so it is taken back before exec;
    // otherwise the open dialog would keep the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TdlgStVerteilung dlg(owner);
    dlg.SetRechnung(Rechnung);
    QApplication::restoreOverrideCursor();
    dlg.exec();
}

TdlgRechSplit::TdlgRechSplit(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgRechSplit"));
    setWindowTitle(QStringLiteral("Neue Rechnung erstellen"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral(
        "Es sind noch Leistungen für die Zukunft gebucht worden, die wahrscheinlich nicht in "
        "Anspruch genommen wurden. Bitte geben deshalb Sie an, ob Sie eine Vorabrechnung oder "
        "eine Zwischenrechnung erstellen möchten."));
    text->setWordWrap(true);
    layout->addWidget(text);
    // Both buttons end up as children of the dialog, where Qt makes radio buttons exclusive:
    // checking one clears the other.
    m_vorab = new QRadioButton(
        QStringLiteral("Vorabrechnung erstellen (Leistungen werden im Voraus berechnet)"));
    m_vorab->setObjectName(QStringLiteral("rbVorab"));
    m_split = new QRadioButton(QStringLiteral(
        "Zwischenrechnung erstellen (Leistungen werden gesplittet und zeitgenau berechnet)"));
    m_split->setObjectName(QStringLiteral("rbSplit"));
    layout->addWidget(m_vorab);
    layout->addWidget(m_split);
    auto *til = new QHBoxLayout;
    m_tilLabel = new QLabel(QStringLiteral("Splitten bis zum"));
    m_til = new TDDDateEdit;
    m_til->setObjectName(QStringLiteral("deTil"));
    til->addWidget(m_tilLabel);
    til->addWidget(m_til);
    til->addStretch(1);
    layout->addLayout(til);
    auto *buttons = new QDialogButtonBox;
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("pbOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("pbAbbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // A change of choice toggles both buttons and so calls Follow twice, which does no harm
    // because it only derives its result from m_split.
    connect(m_vorab, &QRadioButton::toggled, this, &TdlgRechSplit::Follow);
    connect(m_split, &QRadioButton::toggled, this, &TdlgRechSplit::Follow);
    // This already emits toggled and runs Follow, so m_tilLabel and m_til have to exist by now.
    m_vorab->setChecked(true);
    m_til->SetDate(QDate::currentDate());
    Follow();
    setMinimumSize(sizeHint());
}

void TdlgRechSplit::Follow()
{
    m_tilLabel->setEnabled(m_split->isChecked());
    m_til->setEnabled(m_split->isChecked());
}

// Tells the state of the button, not how the dialog ended: after a cancel it still returns the
// last choice, so the result of exec has to be checked first.
bool TdlgRechSplit::Split() const
{
    return m_split->isChecked();
}

// Returns a date even while the field is disabled, at first the current day; it has a meaning only
// when Split is true.
QDate TdlgRechSplit::Til() const
{
    return m_til->Date();
}
