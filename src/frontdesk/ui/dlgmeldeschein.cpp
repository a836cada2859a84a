/*
 * Shows a booking's guests as a checkable list with one guest marked at a time, and passes that
 * mark to m_daten, which does the printing. The rows carry the RecNo of their guest. Selecting a
 * row and clicking a box both end in Markiere, which redraws the boxes and hands the RecNo on.
 * Those redraws emit itemChanged themselves, so m_filling tells the dialog's own changes from the
 * user's.
 */
#include "frontdesk/ui/dlgmeldeschein.h"

#include "foundation/ui/forms/formroutines.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TDlgMeldeschein::TDlgMeldeschein(QWidget *owner, int BuchNr) : QDialog(owner), m_daten(BuchNr)
{
    setObjectName(QStringLiteral("DlgMeldeschein"));
    setWindowTitle(QStringLiteral("Meldescheine"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *tabs = new QTabWidget;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsEinzelperson"));
    auto *pageLayout = new QVBoxLayout(page);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("lvGaeste"));
    pageLayout->addWidget(m_list);
    tabs->addTab(page, QStringLiteral(" Einzelperson "));
    layout->addWidget(tabs, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *drucken = new QPushButton(QStringLiteral("Drucken"));
    drucken->setObjectName(QStringLiteral("pbDrucken"));
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("pbClose"));
    buttons->addWidget(drucken);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(drucken, &QPushButton::clicked, this, &TDlgMeldeschein::Drucken);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, &TDlgMeldeschein::Markiere);
    connect(m_list, &QListWidget::itemChanged, this, &TDlgMeldeschein::ItemChanged);
    setMinimumSize(514, 357);
    AttachFormStorage(this, QStringLiteral("DlgMeldeschein\\"));
}

// The guests are read on the first show; m_loaded keeps a later show from reading again and losing
// the mark.
void TDlgMeldeschein::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_loaded)
        return;
    m_loaded = true;
    m_daten.Load();
    FillList();
}

void TDlgMeldeschein::FillList()
{
    m_filling = true;
    m_daten.Markiere(0);
    m_list->clear();
    for (const TMeldeschein::TGast &g : m_daten.Liste()) {
        auto *item = new QListWidgetItem(g.Gast, m_list);
        item->setData(Qt::UserRole, g.RecNo);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_filling = false;
}

void TDlgMeldeschein::ItemChanged(QListWidgetItem *item)
{
    if (m_filling)
        return;
    // A click on a box marks its guest, whether it ticked or unticked it: the mark only ever
    // moves, so the list shows the one guest the form is made for.
    m_list->setCurrentItem(item);
    // Needed although setCurrentItem may already have led here through currentRowChanged:
    // unticking the box of the current row changes no row, and without this call its tick would
    // stay off.
    Markiere(m_list->row(item));
}

void TDlgMeldeschein::Markiere(int row)
{
    // The list reports row -1 when it has no current row left; the mark then stays as it is.
    if (row < 0 || row >= m_list->count())
        return;
    // With three guests and row 1, row 1 is ticked in the normal colour, rows 0 and 2 are unticked
    // and grey. The flag stops setCheckState from coming back in through ItemChanged.
    m_filling = true;
    const QColor normal = palette().color(QPalette::Text);
    const QColor grau = palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        item->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
        item->setForeground(i == row ? normal : grau);
    }
    m_filling = false;
    m_daten.Markiere(m_list->item(row)->data(Qt::UserRole).toInt());
}

void TDlgMeldeschein::Drucken()
{
    m_daten.Drucken();
}

bool ExecMeldeschein(QWidget *owner, int BuchNr)
{
    TDlgMeldeschein dlg(owner, BuchNr);
    return dlg.exec() == QDialog::Accepted;
}
