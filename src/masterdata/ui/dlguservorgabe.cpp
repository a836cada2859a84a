/*
 * Lets the current user pick the reception cash desk to work at. The constructor fills the list
 * and shows the desk in use; KasseUebernehmen does all the storing and runs on a choice in the
 * list as well as on either way of closing the dialog. There is thus no cancelling: closing also
 * takes the desk on display. After a change the running value is reloaded, and the list is set
 * from that value again.
 */
#include "masterdata/ui/dlguservorgabe.h"

#include "billing/kasse.h"
#include "billing/ui/frmkasse.h"
#include "db/tables/KASSE.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/users/useradmin.h"
#include "masterdata/uservorgabe.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace K = tbl::KASSE;

TDlgUserVorgabe::TDlgUserVorgabe(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgUserVorgabe"));
    setWindowTitle(QStringLiteral("Benutzereinstellungen / -vorgaben"));
    m_userID = AuditUserID();

    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget;
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral(" Rezeptionskasse "));
    auto *form = new QFormLayout(group);
    m_benutzer = new QLineEdit(m_userID);
    m_benutzer->setObjectName(QStringLiteral("edBenutzer"));
    m_benutzer->setEnabled(false);
    form->addRow(QStringLiteral("Benutzer"), m_benutzer);
    m_kasse = new QComboBox;
    m_kasse->setObjectName(QStringLiteral("cbKasse"));
    m_kasse->setEditable(false);
    m_kasse->setMaxVisibleItems(5);
    form->addRow(QStringLiteral("Kasse"), m_kasse);
    pageLayout->addWidget(group);
    pageLayout->addStretch(1);
    tabs->addTab(page, QStringLiteral("Rezeptionskasse"));
    layout->addWidget(tabs);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("btnSchliessen"));
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3 order by %1").arg(K::KS_NR, K::KS_BEZ, K::TABLE));
    // The desk number rides along as item data, which is how findData finds a desk and how the
    // chosen number is read back.
    for (q->Open(); !q->Eof(); q->Next())
        m_kasse->addItem(q->AsString(K::KS_BEZ), q->AsInteger(K::KS_NR));
    q->Close();
    // A desk that no longer exists shows the first one, which leaving the field then takes.
    m_kasse->setCurrentIndex(std::max(0, m_kasse->findData(UserKasseNr())));
    m_userGuid = UserGuid(m_userID);
    // The activated signal comes only from a choice by the user, so setting the index in code does
    // not start a store.
    connect(m_kasse, &QComboBox::activated, this, &TDlgUserVorgabe::KasseUebernehmen);
    setMinimumSize(QSize(360, 160).expandedTo(sizeHint()));
}

void TDlgUserVorgabe::KasseUebernehmen()
{
    // With no desks in the table the list has no current entry, and there is nothing to take.
    if (m_kasse->currentIndex() < 0)
        return;
    const int nr = m_kasse->currentData().toInt();
    // A choice is taken at once and closing calls this again; the second call ends here.
    if (nr == UserKasseNr())
        return;
    // The GUID may have been empty when the dialog opened, so it is looked up once more. Without
    // it the change is dropped silently.
    if (m_userGuid.isEmpty()) {
        m_userGuid = UserGuid(m_userID);
        if (m_userGuid.isEmpty())
            return;
    }
    // The open cash desk shows the old desk: it closes before the change.
    if (TfrmKasse *kasse = TfrmKasse::Offen())
        kasse->close();
    // The running value is reloaded only after a successful save. The line below then shows the
    // desk really in effect, so a failed save puts the list back to the old one.
    if (SaveUserKasse(m_userGuid, nr))
        LoadUserKasse(m_userID);
    m_kasse->setCurrentIndex(std::max(0, m_kasse->findData(UserKasseNr())));
}

void TDlgUserVorgabe::accept()
{
    KasseUebernehmen();
    QDialog::accept();
}

void TDlgUserVorgabe::reject()
{
    // Escape and the window's close button end up here, so they take the desk just like the button
    // does.
    KasseUebernehmen();
    QDialog::reject();
}
