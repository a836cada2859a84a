/*
 * Edits one TReportInfo that belongs to the caller. The constructor copies its values into the
 * input fields, and nothing goes back before done() runs with Accepted, so a cancelled dialog
 * leaves the report as it was. Taking a template copies its layout file into the report folder at
 * once, while its values wait in the fields and in m_template until OK. If the dialog is
 * cancelled, done() deletes that copied file again. The standard mark takes a separate way: it is
 * read through IsStd() after the dialog has closed.
 */
#include "dlgdruckreportedit.h"

#include "dlgdruckvorlagen.h"

#include "foundation/messages/msgdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Keeps repInfo as a reference, so the report has to outlive the dialog. The values are filled in
// last, once the widgets sit in their layouts.
TDlgDruckReportEdit::TDlgDruckReportEdit(TReportInfo &repInfo, bool isStd,
                                         const QString &repTemplatesDir, const QString &repDir,
                                         bool isNew, QWidget *parent)
    : QDialog(parent)
    , m_repInfo(repInfo)
    , m_repDir(repDir)
    , m_repTemplatesDir(repTemplatesDir)
    , m_type(new QLineEdit)
    , m_name(new QLineEdit)
    , m_descr(new QLineEdit)
    , m_path(new QLineEdit)
    , m_printer(new QComboBox)
    , m_copies(new QLineEdit)
    , m_standard(new QCheckBox(QStringLiteral("Diesen Report als Standard festlegen")))
    , m_showDlg(new QCheckBox(QStringLiteral("Druckdialog vor dem Drucken anzeigen")))
    , m_vorlage(new QPushButton(QStringLiteral("Vorlagen")))
{
    setObjectName(QStringLiteral("TDlgDruckReportEdit"));
    setWindowTitle(QStringLiteral("Eigenschaften von \"%1\"").arg(repInfo.Name));
    m_type->setObjectName(QStringLiteral("edRType"));
    m_name->setObjectName(QStringLiteral("edName"));
    m_descr->setObjectName(QStringLiteral("edDescr"));
    m_path->setObjectName(QStringLiteral("edPath"));
    m_printer->setObjectName(QStringLiteral("cbPrinter"));
    m_copies->setObjectName(QStringLiteral("edCopies"));
    m_standard->setObjectName(QStringLiteral("cbStandard"));
    m_showDlg->setObjectName(QStringLiteral("cbShowDlg"));
    m_vorlage->setObjectName(QStringLiteral("btnVorlage"));
    m_type->setReadOnly(true);
    m_type->setFocusPolicy(Qt::NoFocus);
    // The name can be typed only for a new report; for an existing one the field is read-only,
    // disabled and skipped by the Tab key.
    if (!isNew) {
        m_name->setReadOnly(true);
        m_name->setEnabled(false);
        m_name->setFocusPolicy(Qt::NoFocus);
    }
    auto *browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("btnDatei"));
    browse->setFixedWidth(30);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_path);
    fileRow->addWidget(browse);
    fileRow->addWidget(m_vorlage);

    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Report-Typ"), m_type);
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Beschreibung"), m_descr);
    form->addRow(QStringLiteral("Reportdatei"), fileRow);
    form->addRow(QStringLiteral("Drucker"), m_printer);
    form->addRow(QStringLiteral("Kopien"), m_copies);
    form->addRow(m_standard);
    form->addRow(m_showDlg);
    auto *tabs = new QTabWidget;
    tabs->addTab(page, QStringLiteral("Allgemein"));
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnAbbrechen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_vorlage, &QPushButton::clicked, this, &TDlgDruckReportEdit::Vorlage);
    connect(browse, &QPushButton::clicked, this, &TDlgDruckReportEdit::BrowseFile);

    m_name->setText(repInfo.Name);
    m_type->setText(repInfo.RType);
    m_path->setText(repInfo.Path);
    m_descr->setText(repInfo.Descr);
    // The list must be filled before SelectPrinter searches it. Adding items to an empty combo box
    // makes the first one current, and SelectPrinter replaces that choice even when it finds
    // nothing.
    m_printer->addItems(QPrinterInfo::availablePrinterNames());
    SelectPrinter(repInfo.Printer);
    m_copies->setText(QString::number(repInfo.Copies));
    m_showDlg->setChecked(repInfo.ShowPrintDlg);
    m_standard->setChecked(isStd);
    // Without a template folder there is nothing to choose from, so a blank path, also one of
    // spaces only, hides the button. It already has a parent here, so showing it does not open it
    // as a window of its own.
    m_vorlage->setVisible(!repTemplatesDir.trimmed().isEmpty());
    resize(520, height());
}

TDlgDruckReportEdit::~TDlgDruckReportEdit() = default;

// The search ignores case but needs the whole name. An unknown or empty name gives index -1, which
// leaves the box without a choice; done() then stores an empty printer name.
void TDlgDruckReportEdit::SelectPrinter(const QString &printer)
{
    m_printer->setCurrentIndex(m_printer->findText(printer, Qt::MatchFixedString));
}

bool TDlgDruckReportEdit::IsStd() const
{
    return m_standard->isChecked();
}

void TDlgDruckReportEdit::BrowseFile()
{
    // Browsing starts in the folder of the current file, for example "/rep" for "/rep/a.lst", and
    // in the report folder while the field is empty.
    const QString start
        = m_path->text().isEmpty() ? m_repDir : QFileInfo(m_path->text()).absolutePath();
    const QString file
        = QFileDialog::getOpenFileName(this, QStringLiteral("Reportdatei wählen"), start,
                                       QStringLiteral("Reportdateien (*.lst);;Alle Dateien (*.*)"),
                                       nullptr, QFileDialog::DontUseNativeDialog);
    // A cancelled file dialog returns an empty string, and the path entered so far stays.
    if (!file.isEmpty())
        m_path->setText(file);
}

void TDlgDruckReportEdit::Vorlage()
{
    // The template dialog writes into this copy, so m_repInfo stays unchanged until OK. The copy
    // also hands over the report type by which the templates are looked up.
    TReportInfo t = m_repInfo;
    if (!ExecDruckVorlagen(this, t, m_repTemplatesDir))
        return;
    // Checked before copying, because the template is not used in place: its layout file is
    // duplicated into the report folder.
    if (!ReportFiles::CheckWriteAccess(m_repDir)) {
        ShowMsgDlg(QStringLiteral("Vorlage kann nicht geladen werden. Sie benötigen Schreibrechte "
                                  "im Reportverzeichnis."),
                   mtError, mbOK, 0);
        return;
    }
    QString copy;
    QString error;
    int n = 0;
    // On success copy holds the path of the new file and n the number that goes into the report
    // name below; on failure error holds the message and the fields keep their values.
    if (!ReportFiles::CopyTemplateNumbered(t.Path, m_repDir, copy, n, error)) {
        ShowMsgDlg(error, mtError, mbOK, 0);
        return;
    }
    // An earlier copy of this dialog stays in the report folder; only the last one is owned.
    m_isRepResource = true;
    // Remembered so that done() can delete the file if the dialog is cancelled.
    m_repResource = copy;
    // Keeps the values that have no input field, such as Version and Date, for done().
    m_template = t;
    m_templateTaken = true;
    // A template "Liste" copied with n = 2 appears as "Liste (2)".
    m_name->setText(QStringLiteral("%1 (%2)").arg(t.Name).arg(n));
    m_type->setText(t.RType);
    // The path of the copy and not t.Path, so that later changes to the layout do not touch the
    // template.
    m_path->setText(copy);
    m_descr->setText(t.Descr);
    SelectPrinter(t.Printer);
    m_copies->setText(QString::number(t.Copies));
    m_showDlg->setChecked(t.ShowPrintDlg);
}

// QDialog leads OK, Abbrechen and Esc through here, so both the write-back and the cleanup have
// one place. They run before QDialog::done ends exec(), and the caller finds the report complete
// when exec() returns.
void TDlgDruckReportEdit::done(int result)
{
    if (result == QDialog::Accepted) {
        m_repInfo.Name = m_name->text();
        m_repInfo.Path = m_path->text();
        m_repInfo.Descr = m_descr->text();
        // Index -1 means that no printer is chosen and is stored as an empty name.
        m_repInfo.Printer = m_printer->currentIndex() >= 0 ? m_printer->currentText() : QString();
        bool ok = false;
        const int copies = m_copies->text().trimmed().toInt(&ok);
        // Text that is not a whole number counts as one copy: " 3 " gives 3, "abc" or an empty
        // field gives 1.
        m_repInfo.Copies = ok ? copies : 1;
        m_repInfo.ShowPrintDlg = m_showDlg->isChecked();
        // These values have no editable field, so they change only when a template was taken;
        // otherwise the report keeps its own. After several templates the last one counts.
        if (m_templateTaken) {
            m_repInfo.RType = m_template.RType;
            m_repInfo.Version = m_template.Version;
            m_repInfo.Date = m_template.Date;
            m_repInfo.Active = m_template.Active;
            m_repInfo.Resource = false;
        }
    } else if (m_isRepResource) {
        QFile::remove(m_repResource);
    }
    QDialog::done(result);
}

// On OK, done() has already filled repInfo, and only isStd is left to fetch. On cancel neither of
// the two is changed.
bool ExecDruckReportEdit(QWidget *owner, TReportInfo &repInfo, bool &isStd,
                         const QString &repTemplatesDir, const QString &repDir, bool isNew)
{
    TDlgDruckReportEdit dlg(repInfo, isStd, repTemplatesDir, repDir, isNew, owner);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    isStd = dlg.IsStd();
    return true;
}
