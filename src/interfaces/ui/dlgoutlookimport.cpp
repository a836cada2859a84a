/*
 * Imports the contacts of a chosen vCard file into the customers. Between clicks the dialog's
 * state is EntryID, the file's absolute path, and StoreID, its kind; both are set or cleared
 * together, and EnableControls derives from them whether "Import" can be pressed. The constructor
 * restores them from the stored settings and pbSearchClick replaces them. pbImportClick reads the
 * file, has ReadVCards split it into cards and hands these to TVcfImport. The settings are saved
 * only at the end of that path, so a failed attempt leaves them as they were.
 */
#include "interfaces/ui/dlgoutlookimport.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"
#include "interfaces/vcfimport.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Goes into StoreID with each chosen file. This dialog never compares the value; it only tests
// that StoreID is not empty.
const QString kOlkFileKind = QStringLiteral("vCard");
} // namespace

TDlgOutlookImport::TFileChooser &TDlgOutlookImport::FileChooser()
{
    // One object for the whole program, returned by reference: a chooser put here serves every
    // later dialog until an empty function replaces it.
    static TFileChooser chooser;
    return chooser;
}

TDlgOutlookImport::TDlgOutlookImport(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgOutlookImport"));
    setWindowTitle(QStringLiteral("Kontakte aus Microsoft Outlook importieren"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    auto *Label1 = new QLabel(QStringLiteral("Ordner :"), this);
    edFolder = new QLineEdit(this);
    edFolder->setObjectName(QStringLiteral("edFolder"));
    // Shows the bare file name while the import opens EntryID, so text typed here would have no
    // effect on the file read.
    edFolder->setReadOnly(true);
    edFolder->setMinimumWidth(260);
    pbSearch = new QPushButton(QStringLiteral("Suchen"), this);
    pbSearch->setObjectName(QStringLiteral("pbSearch"));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(Label1);
    folderRow->addWidget(edFolder, 1);
    folderRow->addWidget(pbSearch);

    gbImport = new QGroupBox(QStringLiteral("Importoptionen"), this);
    gbImport->setObjectName(QStringLiteral("gbImport"));
    Label2 = new QLabel(QStringLiteral("Welcher Adresstyp soll bevorzugt importiert werden ?"),
                        gbImport);
    rbBusiness = new QRadioButton(QStringLiteral("geschäftliche Adressen"), gbImport);
    rbBusiness->setObjectName(QStringLiteral("rbBusiness"));
    rbPrivate = new QRadioButton(QStringLiteral("private Adressen"), gbImport);
    rbPrivate->setObjectName(QStringLiteral("rbPrivate"));
    cbUpdate = new QCheckBox(QStringLiteral("Vorhandene Adressen aktualisieren"), gbImport);
    cbUpdate->setObjectName(QStringLiteral("cbUpdate"));
    auto *options = new QVBoxLayout(gbImport);
    options->addWidget(Label2);
    // As wide as their texts: a click beside a text does not choose.
    options->addWidget(rbBusiness, 0, Qt::AlignLeft);
    options->addWidget(rbPrivate, 0, Qt::AlignLeft);
    options->addSpacing(6);
    options->addWidget(cbUpdate, 0, Qt::AlignLeft);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    pbImport = new QPushButton(QStringLiteral("Import"), this);
    pbImport->setObjectName(QStringLiteral("pbImport"));
    pbClose = new QPushButton(QStringLiteral("Schliessen"), this);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    // Push buttons in a QDialog are auto-default from the start; without this, Enter would press
    // one of them, perhaps starting an import.
    for (QPushButton *b : {pbSearch, pbImport, pbClose})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pbImport);
    buttons->addWidget(pbClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(folderRow);
    layout->addWidget(gbImport);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(pbSearch, &QPushButton::clicked, this, &TDlgOutlookImport::pbSearchClick);
    connect(pbImport, &QPushButton::clicked, this, &TDlgOutlookImport::pbImportClick);
    // Closing saves nothing: a file chosen but not imported is forgotten.
    connect(pbClose, &QPushButton::clicked, this, &QDialog::reject);

    AttachFormStorage(this, QStringLiteral("DlgOutlookImport\\"));
    // The path is taken over without a look at the disk. If the file has gone since, pbImportClick
    // reports it when it fails to open.
    TRegStore store;
    store.Load();
    StoreID = store.StoreID;
    EntryID = store.EntryID;
    edFolder->setText(store.FolderName);
    // Exactly one of the two is checked from the start, and their common parent keeps them
    // exclusive afterwards, so the import needs to ask rbBusiness only.
    rbBusiness->setChecked(store.Business);
    rbPrivate->setChecked(!store.Business);
    cbUpdate->setChecked(store.UpdateAddr);
    // Has to come after EntryID and StoreID are loaded, because it reads both.
    EnableControls(true);
    pbSearch->setFocus();
}

void TDlgOutlookImport::EnableControls(bool enable)
{
    for (QWidget *w : std::initializer_list<QWidget *>{Label2, gbImport, pbSearch, rbBusiness,
                                                       rbPrivate, cbUpdate, pbClose})
        w->setEnabled(enable);
    // Needs a file as well: after a cancelled search both strings are empty, and "Import" stays
    // grey while everything else is enabled.
    pbImport->setEnabled(enable && !EntryID.isEmpty() && !StoreID.isEmpty());
}

void TDlgOutlookImport::pbSearchClick()
{
    const QString file = FileChooser() ? FileChooser()(this)
                                       : QFileDialog::getOpenFileName(
                                             this, QStringLiteral("Kontakte wählen"),
                                             QFileInfo(EntryID).absolutePath(),
                                             QStringLiteral("vCard-Dateien (*.vcf *.VCF)"));
    // Cancelling drops the earlier choice too, rather than keeping it. The stored settings are
    // untouched, so the next opening shows the last imported file again.
    if (file.isEmpty()) {
        edFolder->clear();
        EntryID.clear();
        StoreID.clear();
    } else {
        edFolder->setText(QFileInfo(file).fileName());
        // Absolute, because the path is stored and must still lead to the file when the program
        // later runs in another working directory.
        EntryID = QFileInfo(file).absoluteFilePath();
        StoreID = kOlkFileKind;
    }
    EnableControls(true);
}

void TDlgOutlookImport::pbImportClick()
{
    // Locks the options and both ways to start anew for the length of the run. Each return below
    // has to enable the controls again, or the dialog stays locked.
    EnableControls(false);
    QFile file(EntryID);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMsgDlg(QStringLiteral("Outlook-Ordner konnte nicht geöffnet werden!"), mtError, mbOK);
        EnableControls(true);
        return;
    }
    // The whole file is held in memory, so it can be closed before the import begins. The list is
    // also empty when no card in the file is complete from BEGIN to END.
    const QList<TVcfCard> cards = ReadVCards(file.readAll());
    file.close();
    if (cards.isEmpty()) {
        ShowMsgDlg(QStringLiteral("Die Datei %1 enthält keine Kontakte (vCard).")
                       .arg(QFileInfo(EntryID).fileName()),
                   mtError, mbOK);
        EnableControls(true);
        return;
    }
    TVcfImport import(rbBusiness->isChecked(), cbUpdate->isChecked());
    // Set before the import reports its first value. The check above keeps the maximum over 0; a
    // range of 0 to 0 would turn the bar into a busy indicator.
    ProgressBar1->setRange(0, int(cards.size()));
    // The bar paints at once whenever its value shows a change.
    import.Import(cards, [this](int done) { ProgressBar1->setValue(done); });
    ShowMsgDlg(VcfImportDoneText(import.Inserted, import.Updated), mtInformation, mbOK);
    // Not loaded first, so every field has to be assigned here before Save.
    TRegStore store;
    store.StoreID = StoreID;
    store.EntryID = EntryID;
    store.FolderName = edFolder->text();
    store.Business = rbBusiness->isChecked();
    store.UpdateAddr = cbUpdate->isChecked();
    store.Save();
    ProgressBar1->setValue(0);
    EnableControls(true);
}

void ExecOutlookImport(QWidget *owner)
{
    ShowModalForm<TDlgOutlookImport>(owner, poOwnerFormCenter);
}
