/*
 * Lists the reports registered for one report type and previews, prints or designs the selected
 * one through the print component. The rows of the tree mirror List.Reports by position, so
 * FillListView has to follow a change to that list, and Selected turns the current row back into a
 * report. Added and edited reports live in memory until done writes the descriptors as the dialog
 * closes, while removing a report changes files at once. ExecDruckReport runs the dialog and
 * reports whether something was printed.
 */
#include "dlgdruckreport.h"

#include "dlgdruckreportedit.h"

#include "foundation/messages/msgdlg.h"
#include "printing/llhelpers.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

TDlgDruckReport::TDlgDruckReport(const QString &repTyp, const QString &repDir,
                                 const QString &repTemplatesDir, const QString &repConfDir,
                                 TL20_ *ll, QWidget *parent)
    : QDialog(parent)
    , List(repTyp, repDir, repTemplatesDir)
    , m_ll(ll)
    , m_repConfDir(repConfDir)
    , m_list(new QTreeWidget)
{
    setObjectName(QStringLiteral("TDlgDruckReport"));
    setWindowTitle(QStringLiteral("Drucken (%1)").arg(repTyp));
    m_list->setObjectName(QStringLiteral("LView"));
    m_list->setHeaderLabels({QStringLiteral("Report"), QStringLiteral("Standard")});
    m_list->setColumnWidth(0, 185);
    m_list->setColumnWidth(1, 60);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // An autoDefault button would take over Enter when focused; this way Enter stays with the
        // default button "Drucken".
        b->setAutoDefault(false);
        return b;
    };
    m_eig = button("btnEig", QStringLiteral("Ei&genschaften"));
    m_add = button("btnAdd", QStringLiteral("&Hinzufügen"));
    m_del = button("btnDel", QStringLiteral("&Entfernen"));
    m_vorschau = button("btnVorschau", QStringLiteral("&Vorschau"));
    m_druck = button("btnDruck", QStringLiteral("&Drucken"));
    m_design = button("btnDesign", QStringLiteral("Desig&n"));
    m_close = button("btnClose", QStringLiteral("&Schließen"));
    m_druck->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Verfügbare Reports")), 0, 0);
    grid->addWidget(m_list, 1, 0, 8, 1);
    // The buttons take rows 1 to 3 and 5 to 7, with a gap in row 4. Row 8 stretches, which pushes
    // "Schließen" down to row 9, below the list's rows 1 to 8.
    int row = 1;
    for (QPushButton *b : {m_eig, m_add, m_del})
        grid->addWidget(b, row++, 1);
    grid->setRowMinimumHeight(row++, 12);
    for (QPushButton *b : {m_vorschau, m_druck, m_design})
        grid->addWidget(b, row++, 1);
    grid->setRowStretch(row++, 1);
    grid->addWidget(m_close, row, 1);
    setFixedSize(420, 300);

    connect(m_eig, &QPushButton::clicked, this, &TDlgDruckReport::Eigenschaften);
    connect(m_add, &QPushButton::clicked, this, &TDlgDruckReport::Hinzufuegen);
    connect(m_del, &QPushButton::clicked, this, &TDlgDruckReport::Entfernen);
    connect(m_vorschau, &QPushButton::clicked, this, &TDlgDruckReport::Vorschau);
    connect(m_druck, &QPushButton::clicked, this, &TDlgDruckReport::Drucken);
    connect(m_design, &QPushButton::clicked, this, &TDlgDruckReport::Design);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TDlgDruckReport::SetButtonState);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TDlgDruckReport::Eigenschaften);

    // The mouse events of an item view arrive at its viewport, so the filter has to sit there and
    // not on the list.
    m_list->viewport()->installEventFilter(this);
    List.ReadReports();
    if (!List.Warnings.isEmpty())
        ShowMsgDlg(List.Warnings.join(QLatin1Char('\n')), mtWarning, mbOK, 0);
    FillListView(true);
}

// An item can be current without being selected, and that counts as no selection. The row number
// is used as the index into List.Reports; the range check covers the time when the list has
// changed and the tree has not.
TReportInfoPtr TDlgDruckReport::Selected() const
{
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item || !item->isSelected())
        return nullptr;
    const int i = m_list->indexOfTopLevelItem(item);
    return i >= 0 && i < List.Reports.size() ? List.Reports[i] : nullptr;
}

// Rebuilds the tree and selects the standard report or, with selectStandard false, the one
// selected before. If that one is not found, the first row is selected.
void TDlgDruckReport::FillListView(bool selectStandard)
{
    // Must be read before clear. The old row is looked up in the list as it is now: after removing
    // row 1 of 3, index 1 is the report that followed; after removing row 2, nothing is found and
    // the first row is taken.
    const TReportInfoPtr previous = Selected();
    m_list->clear();
    List.CheckAvailability();
    QTreeWidgetItem *select = nullptr;
    for (const TReportInfoPtr &r : List.Reports) {
        auto *item = new QTreeWidgetItem(
            m_list, {r->Name, r == List.StdRep ? QStringLiteral("Ja") : QString()});
        if (!r->Availability)
            for (int c = 0; c < 2; ++c)
                item->setForeground(c, Qt::gray);
        if ((selectStandard && r == List.StdRep) || (!selectStandard && r == previous))
            select = item;
    }
    if (!select && m_list->topLevelItemCount() > 0)
        select = m_list->topLevelItem(0);
    if (select) {
        // Selected asks for an item that is both current and selected, so both are set.
        m_list->setCurrentItem(select);
        select->setSelected(true);
    }
    // With an empty list nothing gets selected, so the buttons are set here and not left to the
    // selection signal.
    SetButtonState();
}

void TDlgDruckReport::SetButtonState()
{
    const TReportInfoPtr r = Selected();
    m_eig->setEnabled(r != nullptr);
    m_del->setEnabled(r != nullptr);
    // Properties and removal need only a selection, so a report whose layout file cannot be opened
    // can still be corrected or removed.
    const bool runnable = r && r->Availability;
    m_vorschau->setEnabled(runnable);
    m_druck->setEnabled(runnable);
    m_design->setEnabled(runnable);
}

// Also reached by a double click. Without a selection the last report is taken.
void TDlgDruckReport::Eigenschaften()
{
    if (!Selected() && m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
    const TReportInfoPtr r = Selected();
    if (!r)
        return;
    const QString oldPath = r->Path;
    bool isStd = r == List.StdRep;
    if (!ExecDruckReportEdit(this, *r, isStd, List.RepTemplatesDir(), List.RepDir(), false))
        return;
    // The descriptor is named after the layout file. Left behind, the old one would register the
    // old layout again at the next reading; the one for the new path is written when the dialog
    // closes.
    if (r->Path.compare(oldPath, Qt::CaseInsensitive) != 0)
        QFile::remove(
            QDir(List.RepDir())
                .filePath(QFileInfo(oldPath).completeBaseName() + QStringLiteral(".xml")));
    if (isStd)
        List.StdRep = r;
    FillListView(false);
}

void TDlgDruckReport::Hinzufuegen()
{
    auto r = std::make_shared<TReportInfo>();
    r->RType = List.RepTyp();
    r->Name = QStringLiteral("Neuer Report");
    r->Copies = 1;
    r->ShowPrintDlg = true;
    r->Active = true;
    // The first report of a type is proposed as the standard.
    bool isStd = List.Reports.isEmpty();
    for (;;) {
        // Each round edits the same r, so the user's entries survive a rejected name or file.
        // Cancelling leaves the list untouched.
        if (!ExecDruckReportEdit(this, *r, isStd, List.RepTemplatesDir(), List.RepDir(), true))
            return;
        const auto found = List.ReportExists(r->Name, r->Path);
        if (found.Result == 1) {
            ShowMsgDlg(QStringLiteral(
                           "Der Reportname ist bereits vergeben. Bitte ändern Sie ihre Eingaben."),
                       mtError, mbOK, 0);
            continue;
        }
        if (found.Result == 2) {
            // Held as a pointer of its own, so the entry outlives its removal from the list below.
            const TReportInfoPtr old = List.Reports[found.ReportNr];
            if (ShowMsgDlg(
                    QStringLiteral(
                        "Die gewählte Reportdatei ist unter \"%1\" bereits registriert. Änderungen "
                        "ersetzen diesen Eintrag.")
                        .arg(old->Name),
                    mtWarning, mbOK | mbCancel, 0)
                != mrOk)
                continue;
            if (List.StdRep == old)
                List.StdRep.reset();
            List.Reports.removeAll(old);
        }
        break;
    }
    List.Reports.append(r);
    if (isStd)
        List.StdRep = r;
    FillListView(false);
    // The new report was appended, so its row is the last one.
    m_list->setCurrentItem(m_list->topLevelItem(int(List.Reports.size()) - 1));
}

void TDlgDruckReport::Entfernen()
{
    const TReportInfoPtr r = Selected();
    if (!r)
        return;
    if (ShowMsgDlg(
            QStringLiteral("Möchten Sie den Report \"%1\" wirklich entfernen ?").arg(r->Name),
            mtConfirmation, mbYes | mbNo | mbCancel, 0)
        != mrYes)
        return;
    QString error;
    // The report has left the list even when its files could not be written, so the tree is filled
    // again in both cases.
    if (!List.RemoveReport(r, error))
        ShowMsgDlg(error, mtError, mbOK, 0);
    FillListView(false);
}

// Expects m_ll to be set; the callers test it before. It is repeated for every run, so the options
// and folders are in place each time.
void TDlgDruckReport::PrepareRun()
{
    InitLLOptions(m_ll, m_repConfDir);
    // A user's copy of a template still finds the letterhead it names among the templates.
    m_ll->IncludeDirs = QStringList {List.RepDir(), List.RepTemplatesDir()};
}

void TDlgDruckReport::Vorschau()
{
    const TReportInfoPtr r = Selected();
    // SetButtonState does not look at m_ll, so a dialog without a print component is caught here.
    if (!m_ll || !r || !r->Availability)
        return;
    PrepareRun();
    m_ll->Print(0, LL_PROJECT_LIST, r->Path, false, LL_PRINT_PREVIEW, 0, this, r->Name, false,
                QDir::tempPath());
}

// A negative result leaves the dialog open for another try; otherwise it closes, and done stores
// the descriptors on the way.
void TDlgDruckReport::Drucken()
{
    const TReportInfoPtr r = Selected();
    if (!m_ll || !r || !r->Availability)
        return;
    PrepareRun();
    if (m_ll->Print(0, LL_PROJECT_LIST, r->Path, false, LL_PRINT_USERSELECT, 0, this, r->Name, true,
                    QDir::tempPath())
        >= 0) {
        m_printed = true;
        accept();
    }
}

void TDlgDruckReport::Design()
{
    const TReportInfoPtr r = Selected();
    if (!m_ll || !r || !r->Availability)
        return;
    PrepareRun();
    ProhibitLLDesignerActions(m_ll);
    if (!r->Resource) {
        m_ll->Design(0, this, r->Name, LL_PROJECT_LIST | LL_DESIGNER_FLAG, r->Path, false, false);
        return;
    }
    // A template is never changed where it was delivered: the designer works on a copy.
    ReportFiles::TTemplateDesign copy;
    QString error;
    if (!copy.Prepare(*r, List.RepDir(), error)) {
        ShowMsgDlg(error, mtError, mbOK, 0);
        return;
    }
    m_ll->Design(0, this, r->Name, LL_PROJECT_LIST | LL_DESIGNER_FLAG, copy.CopyPath, false, false);
    // If the copy was changed, r becomes a user report in the report folder. Its descriptor,
    // written on closing, then replaces the template's at the next reading.
    copy.Finish(*r);
}

bool TDlgDruckReport::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the list that leaves no row selected selects the last one.
    // The list handles the click first, so the check waits until it is done.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (Selected() || m_list->topLevelItemCount() == 0)
                    return;
                QTreeWidgetItem *last = m_list->topLevelItem(m_list->topLevelItemCount() - 1);
                m_list->setCurrentItem(last);
                last->setSelected(true);
            },
            Qt::QueuedConnection);
    // The event is only watched and passed on, so the list still handles the click.
    return QDialog::eventFilter(watched, event);
}

bool TDlgDruckReport::WriteAll()
{
    QString error;
    if (List.WriteReports(error))
        return true;
    ShowMsgDlg(error, mtError, mbOK, 0);
    return false;
}

// Accepting and rejecting both end here, so "Schließen" stores the changes as well. A failed write
// is shown but does not keep the dialog open.
void TDlgDruckReport::done(int result)
{
    if (!m_written) {
        // Set before writing, because WriteAll may show a message, and a second call during it
        // must not write again.
        m_written = true;
        WriteAll();
    }
    QDialog::done(result);
}

// The result of exec is not used: closing after a preview or an edit is no print.
bool ExecDruckReport(QWidget *owner, const QString &repTyp, const QString &repDir,
                     const QString &repTemplatesDir, const QString &repConfDir, TL20_ *ll)
{
    TDlgDruckReport dlg(repTyp, repDir, repTemplatesDir, repConfDir, ll, owner);
    dlg.exec();
    return dlg.Printed();
}
