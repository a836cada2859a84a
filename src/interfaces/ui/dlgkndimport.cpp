/*
 * Picks an Excel workbook, reads it whole and hands the sheet to the customer importer, with a bar
 * and a label showing the current row. The import runs inside btnImportClick, and its progress
 * callback pumps the event loop, so clicks arrive while that method is still on the stack. The two
 * sides meet in m_running: the callback returns it, so clearing it asks the import to stop. A
 * close request during an import therefore clears the flag and leaves the closing to the end of
 * btnImportClick.
 */
#include "interfaces/ui/dlgkndimport.h"

#include "foundation/db/dberror.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"
#include "interfaces/xlskndimport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// One static chooser serves all instances of the dialog. It is handed out by reference, so
// assigning to the result replaces it; while it is empty, btnImportClick uses the ordinary file
// dialog.
TDlgKndImport::TFileChooser &TDlgKndImport::FileChooser()
{
    static TFileChooser chooser;
    return chooser;
}

TDlgKndImport::TDlgKndImport(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgKndImport"));
    setWindowTitle(QStringLiteral("Kundendaten importieren"));
    lbDatensatzInfo = new QLabel(this);
    lbDatensatzInfo->setObjectName(QStringLiteral("lbDatensatzInfo"));
    lbDatensatzInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbDatensatzInfo->setMinimumWidth(300);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    cbErrorLog = new QCheckBox(QStringLiteral("Importvorgang dokumentieren"), this);
    cbErrorLog->setObjectName(QStringLiteral("cbErrorLog"));
    cbErrorLog->setChecked(true);
    btnImport = new QPushButton(QStringLiteral("Import"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnClose = new QPushButton(QStringLiteral("Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {btnImport, btnClose})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cbErrorLog);
    buttons->addStretch();
    buttons->addWidget(btnImport);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(lbDatensatzInfo);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    // Holds the dialog at the layout's size hint; the label's minimum width keeps it from
    // shrinking when the label is cleared.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnImport, &QPushButton::clicked, this, &TDlgKndImport::btnImportClick);
    connect(btnClose, &QPushButton::clicked, this, &TDlgKndImport::btnCloseClick);
    // The storage key is built from the object name, here DlgKndImport and a backslash, so the
    // name must be set before this.
    AttachFormStorage(this, objectName() + u'\\');
}

void TDlgKndImport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    lbDatensatzInfo->clear();
}

void TDlgKndImport::btnCloseClick()
{
    if (m_running) {
        // The import stops after its current row and the dialog closes then.
        m_running = false;
        m_closeAfterImport = true;
        return;
    }
    // Calls the base class on purpose: this class's own reject() leads back here and would recurse
    // without end.
    QDialog::reject();
}

// Escape and the title bar arrive here, so they stop a running import just as the button does.
void TDlgKndImport::reject()
{
    btnCloseClick();
}

void TDlgKndImport::btnImportClick()
{
    // Events are handled during an import, so a second start could come in before the first has
    // returned.
    if (m_running)
        return;
    const QString file = FileChooser()
                             ? FileChooser()(this)
                             : QFileDialog::getOpenFileName(
                                   this, QStringLiteral("Kundendaten importieren"), QString(),
                                   QStringLiteral("Excel-Dateien (*.xls *.xlsx *.XLS *.XLSX)"));
    if (file.isEmpty())
        return;
    m_running = true;
    m_closeAfterImport = false;
    btnImport->setEnabled(false);
    ProgressBar1->reset(); // the bar of an earlier import would read as this one's
    lbDatensatzInfo->setText(QStringLiteral("Initialisierung ..."));
    TXlsSheet sheet;
    QString error;
    bool read = false;
    {
        // The scope ends the wait cursor before a message box can open. The label is painted at
        // once because the event loop gets no turn until the reading is over.
        const TWaitCursor wait;
        lbDatensatzInfo->repaint();
        read = ReadXlsSheet(file, sheet, &error);
    }
    if (!read || sheet.LastRow() < 2)
        lbDatensatzInfo->clear(); // nothing is being prepared any more
    if (!read) {
        ShowMsgDlg(error, mtError, mbOK);
    } else if (sheet.LastRow() < 2) {
        ShowMsgDlg(QStringLiteral("Die Arbeitsmappe enthält außer der Kopfzeile keine Zeilen; es "
                                  "wurde nichts importiert."),
                   mtInformation, mbOK);
    } else {
        const int last = sheet.LastRow();
        // Row 1 is the header, so the bar runs from 2 to the last row: with 5 rows it is empty at
        // row 2 and full at row 5.
        ProgressBar1->setRange(2, last);
        const QString info = QStringLiteral("Datensatz %s von ") + QString::number(last);
        try {
            TXlsKndImport import(cbErrorLog->isChecked());
            import.Progress = [&](int row, int) {
                ProgressBar1->setValue(row);
                lbDatensatzInfo->setText(QString(info).replace(QStringLiteral("%s"),
                                                               QString::number(row)));
                // Lets a waiting click on the close button run before m_running is returned, so
                // the stop takes effect with this very call.
                QApplication::processEvents();
                return m_running;
            };
            import.Import(sheet);
        } catch (const std::exception &e) {
            ShowMsgDlg(QStringLiteral("Der Import wurde abgebrochen: ") + ExceptionText(e),
                       mtError, mbOK, 0, QString(), ExceptionDetails(e));
        }
    }
    // Reached after success, failure and a stop alike, as exceptions of the import end in the
    // handler above; otherwise the button would stay disabled.
    m_running = false;
    btnImport->setEnabled(true);
    if (m_closeAfterImport)
        QDialog::reject();
}
