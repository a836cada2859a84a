/*
 * Lets the user narrow the invoice list by number range, date range and open state, and leaves the
 * result in the public Werte. SetValues puts the defaults into Werte and, on request, into the
 * controls; showEvent copies the dates and check boxes from Werte at each show; accept checks the
 * input and writes it back. Cancelling writes nothing back, but the reset button changes Werte at
 * once, before OK.
 */
#include "billing/ui/dlgrechfilter.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDlgRechFilter::TDlgRechFilter(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgRechFilter"));
    setWindowTitle(QStringLiteral("Rechnungen filtern"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Um die Rechnungsauswahl einzuschränken, geben Sie "
                                           "Wertebereiche vor, nach denen gefiltert werden soll."));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *group = new QGroupBox(QStringLiteral(" Auswahl "));
    auto *grid = new QGridLayout(group);
    m_nrVon = new QLineEdit;
    m_nrVon->setObjectName(QStringLiteral("edNrVon"));
    m_nrBis = new QLineEdit;
    m_nrBis->setObjectName(QStringLiteral("edNrBis"));
    m_datumVon = new TDDDateEdit;
    m_datumVon->setObjectName(QStringLiteral("deVon"));
    m_datumBis = new TDDDateEdit;
    m_datumBis->setObjectName(QStringLiteral("deBis"));
    grid->addWidget(new QLabel(QStringLiteral("von")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("bis")), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Nummer")), 1, 0);
    grid->addWidget(m_nrVon, 1, 1);
    grid->addWidget(m_nrBis, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Datum")), 2, 0);
    grid->addWidget(m_datumVon, 2, 1);
    grid->addWidget(m_datumBis, 2, 2);
    m_offen = new QCheckBox(QStringLiteral("Nur offene Rechnungen anzeigen"));
    m_offen->setObjectName(QStringLiteral("cbOffen"));
    grid->addWidget(m_offen, 3, 0, 1, 3);
    layout->addWidget(group);
    m_aktiv = new QCheckBox(QStringLiteral("Filter aktiv"));
    m_aktiv->setObjectName(QStringLiteral("cbFilter"));
    layout->addWidget(m_aktiv);
    auto *buttons = new QDialogButtonBox;
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("pbOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("pbAbbrechen"));
    auto *reset = buttons->addButton(QStringLiteral("Zurücksetzen"), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("pbReset"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, [this] { SetValues(true); });
    layout->addWidget(buttons);
    // Werte alone gets the defaults here; showEvent later fills the dates and check boxes from it.
    SetValues(false);
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("DlgRechFilter\\"));
}

// Recognises the pick dialog by the object name of the owner, so renaming that object would
// quietly switch the restriction off. Without an owner the answer is no.
bool TDlgRechFilter::UnterAuswahl() const
{
    return parentWidget() && parentWidget()->objectName() == u"dlgRechAuswahl";
}

void TDlgRechFilter::SetValues(bool ShowValues)
{
    Werte = TRechFilterWerte::Vorgabe(QDate::currentDate());
    // Overrides the default and locks the box, so the user cannot widen the filter beyond open
    // invoices there.
    if (UnterAuswahl()) {
        Werte.OpenOnly = true;
        m_offen->setEnabled(false);
    }
    if (!ShowValues)
        return;
    m_nrVon->setText(QString::number(Werte.NrVon));
    m_nrBis->setText(QString::number(Werte.NrBis));
    m_datumVon->SetMoment(Werte.DatumVon);
    m_datumBis->SetMoment(Werte.DatumBis);
    m_offen->setChecked(Werte.OpenOnly);
    m_aktiv->setChecked(Werte.Filter);
    m_nrVon->setFocus();
}

void TDlgRechFilter::showEvent(QShowEvent *event)
{
    // Dates and check boxes left over from a cancelled round are replaced by what Werte holds.
    m_aktiv->setChecked(Werte.Filter);
    m_datumVon->SetMoment(Werte.DatumVon);
    m_datumBis->SetMoment(Werte.DatumBis);
    m_offen->setChecked(Werte.OpenOnly);
    m_nrVon->setFocus();
    QDialog::showEvent(event);
}

void TDlgRechFilter::accept()
{
    // Whole numbers of at least 0; a date field empty or a date.
    auto number = [](const QLineEdit *e, bool *ok) {
        // An empty field counts as 0 and "12" as 12. "-3" parses but fails the range test, while
        // "12a" and "3000000000" fail in toInt, the latter because it does not fit an int.
        const QString t = e->text().trimmed();
        if (t.isEmpty()) {
            *ok = true;
            return 0;
        }
        const int n = t.toInt(ok);
        *ok = *ok && n >= 0;
        return n;
    };
    bool okVon = false, okBis = false;
    const int von = number(m_nrVon, &okVon);
    const int bis = number(m_nrBis, &okBis);
    const bool datesOk = (m_datumVon->IsEmpty() || m_datumVon->IsValidInput())
        && (m_datumBis->IsEmpty() || m_datumBis->IsValidInput());
    // Werte is written after all four fields have passed, so a failure leaves it untouched and the
    // dialog open.
    if (!okVon || !okBis || !datesOk) {
        // The cursor then goes to the first number field that failed, or to the start date when
        // both numbers are fine.
        ShowMsgDlg(QStringLiteral("Bitte korrekten Wert eingeben."), mtError, mbOK);
        (okVon ? (okBis ? static_cast<QWidget *>(m_datumVon) : m_nrBis) : m_nrVon)->setFocus();
        return;
    }
    Werte.NrVon = von;
    Werte.NrBis = bis;
    // An empty date field becomes a default-constructed TDateTime, without asking the control for
    // its moment.
    Werte.DatumVon = m_datumVon->IsEmpty() ? TDateTime() : m_datumVon->Moment();
    Werte.DatumBis = m_datumBis->IsEmpty() ? TDateTime() : m_datumBis->Moment();
    Werte.Filter = m_aktiv->isChecked();
    Werte.OpenOnly = m_offen->isChecked();
    QDialog::accept();
}
