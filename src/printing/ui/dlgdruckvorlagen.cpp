/*
 * Shows the templates found for a report type and copies the values of the chosen one into the
 * caller's report. The constructor reads the templates into Templates and fills the list; after
 * that SetButtonState follows the selection and Laden takes it over. A row is tied to its template
 * by position alone: row i stands for Templates.Reports[i]. The list must therefore not be sorted
 * or filtered unless that link is changed too.
 */
#include "dlgdruckvorlagen.h"

#include "foundation/messages/msgdlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// repInfo is both input and output: its RType decides which templates are read, and Laden
// overwrites its values. It has to outlive the dialog.
TDlgDruckVorlagen::TDlgDruckVorlagen(TReportInfo &repInfo, const QString &dirTemplates,
                                     QWidget *parent)
    : QDialog(parent)
    , m_repInfo(repInfo)
    , m_dirTemplates(dirTemplates)
    , m_list(new QTreeWidget)
    , m_laden(new QPushButton(QStringLiteral("Laden")))
{
    setObjectName(QStringLiteral("TDlgDruckVorlagen"));
    setWindowTitle(QStringLiteral("Reportvorlagen (%1)").arg(repInfo.RType));
    m_list->setObjectName(QStringLiteral("LView"));
    m_list->setHeaderLabels({QStringLiteral("Reportvorlage"), QStringLiteral("Standard")});
    m_list->setColumnWidth(0, 185);
    m_list->setColumnWidth(1, 60);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_laden->setObjectName(QStringLiteral("btnLaden"));
    m_laden->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_laden);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Verfügbare Vorlagen")));
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    setFixedSize(320, 300);
    connect(m_laden, &QPushButton::clicked, this, &TDlgDruckVorlagen::Laden);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TDlgDruckVorlagen::SetButtonState);
    // A double click calls Laden directly and passes by the disabled button, which is why Laden
    // tests the selection again.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TDlgDruckVorlagen::Laden);
    // Reading comes before FillList, which shows what Templates holds. Warnings appear in a
    // message of their own before this dialog is visible, and the list is filled all the same.
    Templates.Read(repInfo.RType, dirTemplates);
    if (!Templates.Warnings.isEmpty())
        ShowMsgDlg(Templates.Warnings.join(QLatin1Char('\n')), mtWarning, mbOK, 0);
    FillList();
}

// Adds the rows in the order of Templates.Reports and preselects the standard template.
void TDlgDruckVorlagen::FillList()
{
    m_list->clear();
    QTreeWidgetItem *select = nullptr;
    for (const TReportInfoPtr &r : Templates.Reports) {
        auto *item = new QTreeWidgetItem(
            m_list, {r->Name, r == Templates.StdRep ? QStringLiteral("Ja") : QString()});
        // An unavailable template stays visible in gray, so row numbers and list positions still
        // agree; it can be selected but not loaded.
        if (!r->Availability)
            for (int c = 0; c < 2; ++c)
                item->setForeground(c, Qt::gray);
        if (r == Templates.StdRep)
            select = item;
    }
    // Without a standard template the first row is selected; an empty list selects nothing.
    if (!select && m_list->topLevelItemCount() > 0)
        select = m_list->topLevelItem(0);
    if (select)
        m_list->setCurrentItem(select);
    // Needed for the empty list, where no selection signal arrives to disable the button.
    SetButtonState();
}

void TDlgDruckVorlagen::SetButtonState()
{
    // No current row gives -1, which must be tested before Reports is indexed; the second row
    // gives 1.
    const int i = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    m_laden->setEnabled(i >= 0 && Templates.Reports[i]->Availability);
}

void TDlgDruckVorlagen::Laden()
{
    const int i = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    if (i < 0 || !Templates.Reports[i]->Availability)
        return;
    const TReportInfo &t = *Templates.Reports[i];
    // Copied field by field into the caller's report. A field added to TReportInfo must be added
    // here as well, or the report keeps its former value.
    m_repInfo.Name = t.Name;
    m_repInfo.Path = t.Path;
    m_repInfo.Descr = t.Descr;
    m_repInfo.RType = t.RType;
    m_repInfo.Printer = t.Printer;
    m_repInfo.Copies = t.Copies;
    m_repInfo.ShowPrintDlg = t.ShowPrintDlg;
    m_repInfo.Availability = t.Availability;
    m_repInfo.Active = t.Active;
    m_repInfo.Version = t.Version;
    m_repInfo.Date = t.Date;
    // Set to false whatever the template says.
    m_repInfo.Resource = false;
    m_repInfo.Standard = t.Standard;
    accept();
}

// repInfo changes only when Laden ran; closing the dialog in another way leaves it untouched and
// returns false.
bool ExecDruckVorlagen(QWidget *owner, TReportInfo &repInfo, const QString &dirTemplates)
{
    TDlgDruckVorlagen dlg(repInfo, dirTemplates, owner);
    return dlg.exec() == QDialog::Accepted;
}
