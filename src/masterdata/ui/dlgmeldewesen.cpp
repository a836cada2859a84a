/*
 * Edits one MELDEWESEN record with two number ranges, on two pages that CreatePage builds alike.
 * The constructor only lays out the controls and notes the column of each; the first show
 * completes the binding, loads the record and fills the form. OK takes the input into the record,
 * saves it and closes only when the save succeeded. The result of the load is kept in m_stored and
 * handed to the save.
 */
#include "masterdata/ui/dlgmeldewesen.h"

#include "db/tables/MELDEWESEN.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/meldewesen.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace MW = tbl::MELDEWESEN;

TDlgMeldewesen::TDlgMeldewesen(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgMeldewesen"));
    setWindowTitle(QStringLiteral("Meldescheine/Kurkarten"));
    m_record = std::make_unique<TDDAccess>(MW::TABLE, QStringList {MW::MandNr});
    m_binding = new TFieldBinding(*m_record, this);

    pcMeldewesen = new QTabWidget;
    pcMeldewesen->setObjectName(QStringLiteral("pcMeldewesen"));
    pcMeldewesen->addTab(
        CreatePage(QStringLiteral("Meld"), QStringLiteral("Meldescheinverwaltung einschalten"),
                   QStringLiteral("Nummernkreis für Meldescheine"),
                   QStringLiteral("Die Nummernkreise werden im Allgemeinen von Ihrer Gemeinde "
                                  "ausgegeben. Bitte erfassen Sie hier Ihren zugewiesenen "
                                  "Nummernkreis.")),
        QStringLiteral("Meldescheine"));
    pcMeldewesen->addTab(
        CreatePage(QStringLiteral("Kur"), QStringLiteral("Kurkartenverwaltung einschalten"),
                   QStringLiteral("Nummernkreis für Kurkarten"),
                   QStringLiteral("Die Nummernkreise werden im Allgemeinen von Ihrer Gemeinde "
                                  "bzw. Ihrer Kurverwaltung ausgegeben. Bitte erfassen Sie hier "
                                  "Ihren zugewiesenen Nummernkreis.")),
        QStringLiteral("Kurkarten"));

    pbOk = new QPushButton(QStringLiteral("OK"));
    pbOk->setObjectName(QStringLiteral("pbOk"));
    pbOk->setDefault(true);
    pbCancel = new QPushButton(QStringLiteral("Abbrechen"));
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    // OK leads to the save and not straight to accept, because a refused save has to keep the
    // dialog open.
    connect(pbOk, &QPushButton::clicked, this, &TDlgMeldewesen::OkClick);
    connect(pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pbOk);
    buttons->addWidget(pbCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pcMeldewesen);
    layout->addLayout(buttons);
    adjustSize();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("DlgMeldewesen\\"));
    pcMeldewesen->setCurrentIndex(0);
}

TDlgMeldewesen::~TDlgMeldewesen() = default;

// Builds one page whose columns differ from the other page's only in their prefix: "Meld" and
// "Von" give the column "MeldVon", "Kur" and "Von" give "KurVon". A new suffix therefore needs a
// column for both prefixes.
QWidget *TDlgMeldewesen::CreatePage(const QString &prefix, const QString &switchText,
                                    const QString &groupText, const QString &explanation)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *text = new QLabel(explanation);
    text->setWordWrap(true);
    layout->addWidget(text);
    const auto bind = [this, &prefix](QWidget *control, const char *suffix) {
        const QString column = prefix + QString::fromLatin1(suffix);
        // The binding hands the control back, so it can be placed in the same expression;
        // showEvent completes the binding with AddPending. The prefix is captured by reference,
        // which holds because the lambda is used only within this call.
        return m_binding->AddLater(control, column);
    };
    layout->addWidget(bind(new QCheckBox(switchText), "Aktiv"));
    auto *group = new QGroupBox(groupText);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Von"), bind(new QSpinBox, "Von"));
    form->addRow(QStringLiteral("Bis"), bind(new QSpinBox, "Bis"));
    form->addRow(QStringLiteral("aktuelle Nr."), bind(new QSpinBox, "Aktuell"));
    auto *prefixRow = new QHBoxLayout;
    prefixRow->addWidget(bind(new QLineEdit, "Praefix"));
    prefixRow->addWidget(new QLabel(QStringLiteral("(falls vorhanden)")));
    form->addRow(QStringLiteral("Präfix"), prefixRow);
    layout->addWidget(group);
    auto *remarks = new QLabel(QStringLiteral("Bemerkungen"));
    layout->addWidget(remarks);
    // The stretch factor gives the remarks the spare height when the dialog grows.
    layout->addWidget(bind(new QPlainTextEdit, "Text"), 1);
    return page;
}

void TDlgMeldewesen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    // Set before the attempt, so a failed load is not repeated by a later show.
    m_shown = true;
    try {
        // The order matters: the controls must be in the binding and the record loaded before Show
        // can fill them.
        m_binding->AddPending();
        m_stored = Meldewesen::Load(*m_record);
        m_binding->Show();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
        // The dialog is still in the middle of being shown, so closing waits until control is back
        // in the event loop.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

void TDlgMeldewesen::OkClick()
{
    try {
        // The input stays in the controls until this call, which is why "Abbrechen" has nothing to
        // undo. A silent abort leaves the dialog open with what was typed.
        m_binding->Take();
    } catch (const ESilentAbort &) {
        return;
    }
    if (!Meldewesen::Save(*m_record, m_stored))
        return; // the reason has been shown; the input stays
    // If the same dialog object is shown again it does not reload, so the flag must record here
    // that the row now exists.
    m_stored = true;
    accept();
}
