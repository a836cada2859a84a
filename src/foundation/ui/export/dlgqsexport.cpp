/*
 * Lets the user split the fields of an export source into exported and not exported ones and runs
 * the export to a file or the clipboard. SetData hands over the source and FillLists spreads its
 * fields over two lists; buttons and drag and drop both end in MoveEntries, which only marks
 * entries as changed. btnStartClick applies these marks to the source, calls RunExport, and takes
 * them back, so the visibility flags in the source differ only while an export runs. RunExport
 * turns the controls into settings of m_export and reports the result as an outcome plus an error
 * text.
 */
#include "foundation/ui/export/dlgqsexport.h"

#include "foundation/core/ansitext.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/export/progressform.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QToolButton>

namespace {

// kFieldRole holds the entry's position in the source's Fields(), kChangedRole whether the entry
// now stands in the other list than its Visible flag says.
constexpr int kFieldRole = Qt::UserRole;
constexpr int kChangedRole = Qt::UserRole + 1;
// Serves both as the text offered in the delimiter box and as the value RunExport compares with to
// get a real tab character.
const QString kTab = QStringLiteral("Tab");

QLabel *AddExportLabel(QWidget *parent, const QString &text, const QRect &rect)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(rect);
    return label;
}

// Entries moved from a list stay selected in it only while being dragged.
QList<QListWidgetItem *> EntriesInOrder(QListWidget *list, bool allEntries)
{
    // Collecting into a list of its own keeps the order of the rows and lets the caller take
    // entries out without disturbing the loop.
    QList<QListWidgetItem *> entries;
    for (int i = 0; i < list->count(); ++i)
        if (allEntries || list->item(i)->isSelected())
            entries << list->item(i);
    return entries;
}

} // namespace

void TExpFieldList::startDrag(Qt::DropActions supportedActions)
{
    if (count() > 0)
        QListWidget::startDrag(supportedActions);
}

void TExpFieldList::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a drag begun in the partner list is taken, so a list neither reorders itself nor
    // accepts data from elsewhere; for a drag from another application source() is null.
    if (event->source() == Partner)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TExpFieldList::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == Partner)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TExpFieldList::dropEvent(QDropEvent *event)
{
    if (event->source() != Partner) {
        event->ignore();
        return;
    }
    // The move is ours: the dragged list must not drop its entries a second time.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The list itself moves nothing here; the dialog's MoveEntries does, so a drop and a button
    // click share one path.
    emit EntriesDropped(Partner);
}

TDlgQSExport::TDlgQSExport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDlgQSExport"));
    setWindowTitle(QStringLiteral("Export"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    lblHint = AddExportLabel(
        this,
        QStringLiteral("Legen Sie hier die zu exportierenden Felder und die weiteren "
                       "Optionen für den Export fest:"),
        QRect(8, 8, 440, 32));
    lblHint->setWordWrap(true);

    AddExportLabel(this, QStringLiteral("Nicht exportierte Felder"), QRect(8, 44, 180, 16));
    AddExportLabel(this, QStringLiteral("Exportierte Felder"), QRect(252, 44, 180, 16));
    lbOut = new TExpFieldList(this);
    lbOut->setObjectName(QStringLiteral("lbOut"));
    lbOut->setGeometry(8, 62, 196, 180);
    lbIn = new TExpFieldList(this);
    lbIn->setObjectName(QStringLiteral("lbIn"));
    lbIn->setGeometry(252, 62, 196, 180);
    // MoveEntries and the drag handlers find the opposite list through Partner, so both links must
    // be set before the user can act.
    lbOut->Partner = lbIn;
    lbIn->Partner = lbOut;
    for (TExpFieldList *list : {lbOut, lbIn}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setDragEnabled(true);
        list->setAcceptDrops(true);
        list->setDragDropMode(QAbstractItemView::DragDrop);
        list->setDefaultDropAction(Qt::MoveAction);
        connect(list, &TExpFieldList::EntriesDropped, this,
                [this](TExpFieldList *from) { MoveEntries(from, false); });
    }

    btnIn = CreateButton(this, "btnIn", QStringLiteral("&>"), QRect(212, 80, 32, 25));
    btnOut = CreateButton(this, "btnOut", QStringLiteral("&<"), QRect(212, 112, 32, 25));
    btnAllIn = CreateButton(this, "btnAllIn", QStringLiteral("&>>"), QRect(212, 160, 32, 25));
    btnAllOut = CreateButton(this, "btnAllOut", QStringLiteral("&<<"), QRect(212, 192, 32, 25));
    connect(btnIn, &QPushButton::clicked, this, [this] { MoveEntries(lbOut, false); });
    connect(btnOut, &QPushButton::clicked, this, [this] { MoveEntries(lbIn, false); });
    connect(btnAllIn, &QPushButton::clicked, this, [this] { MoveEntries(lbOut, true); });
    connect(btnAllOut, &QPushButton::clicked, this, [this] { MoveEntries(lbIn, true); });

    auto *options = new QGroupBox(QStringLiteral("Optionen"), this);
    options->setGeometry(8, 250, 440, 150);
    rbFile = new QRadioButton(QStringLiteral("Export in eine Datei"), options);
    rbFile->setObjectName(QStringLiteral("rbFile"));
    rbFile->setGeometry(12, 22, 200, 20);
    rbFile->setChecked(true);
    rbClipboard = new QRadioButton(QStringLiteral("Export in die Zwischenablage"), options);
    rbClipboard->setObjectName(QStringLiteral("rbClipboard"));
    rbClipboard->setGeometry(220, 22, 210, 20);
    lblFile = AddExportLabel(options, QStringLiteral("Dateiname:"), QRect(12, 52, 90, 20));
    edFile = new QLineEdit(options);
    edFile->setObjectName(QStringLiteral("edFile"));
    edFile->setGeometry(104, 50, 296, 22);
    btnFile = new QToolButton(options);
    btnFile->setObjectName(QStringLiteral("btnFile"));
    btnFile->setText(QStringLiteral("..."));
    btnFile->setGeometry(402, 50, 26, 22);
    AddExportLabel(options, QStringLiteral("Trennzeichen:"), QRect(12, 84, 90, 20));
    cbDelimiter = new QComboBox(options);
    cbDelimiter->setObjectName(QStringLiteral("cbDelimiter"));
    cbDelimiter->setEditable(true);
    cbDelimiter->addItems({kTab, QStringLiteral(";"), QStringLiteral("#"), QStringLiteral(":")});
    cbDelimiter->setGeometry(104, 82, 80, 22);
    AddExportLabel(options, QStringLiteral("Anführungsz.:"), QRect(220, 84, 90, 20));
    cbQuote = new QComboBox(options);
    cbQuote->setObjectName(QStringLiteral("cbQuote"));
    cbQuote->setEditable(true);
    cbQuote->addItems({QStringLiteral("\""), QStringLiteral("'"), QString(), QStringLiteral("´"),
                       QStringLiteral("`")});
    cbQuote->setGeometry(312, 82, 80, 22);
    cbHeader = new QCheckBox(QStringLiteral("Feldnamen exportieren"), options);
    cbHeader->setObjectName(QStringLiteral("cbHeader"));
    cbHeader->setGeometry(12, 116, 200, 20);
    cbHeader->setChecked(true);

    btnStart = CreateButton(this, "btnStart", QStringLiteral("Export starten"),
                            QRect(256, 410, 100, 25));
    btnStart->setDefault(true);
    btnClose = CreateButton(this, "btnClose", QStringLiteral("Schließen"), QRect(362, 410, 86, 25));
    connect(btnStart, &QPushButton::clicked, this, &TDlgQSExport::btnStartClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnFile, &QToolButton::clicked, this, &TDlgQSExport::BrowseFile);
    // Both radio buttons share one parent and exclude each other, so the toggled signal of rbFile
    // covers a switch in either direction.
    connect(rbFile, &QRadioButton::toggled, this, &TDlgQSExport::UpdateTarget);

    // These match the first entries of the two boxes; RunExport replaces delimiter, quote and
    // header from the controls at each start.
    m_export.FieldDelimiter = u'\t';
    m_export.QuoteChar = u'"';
    m_export.Header = ehDisplayName;
    m_export.Options = eoAutoOpen | eoShowProgress | eoCanCancel;
    m_export.ProgressFactory = MakeProgressForm;
    m_export.OnGetFileName
        = [this](const QString &preset) { return AskExportFileName(this, preset); };

    FitClientToControl(this, btnClose, 8, 8);
    setFixedSize(size());
    UpdateTarget();
    UpdateButtons();
}

void TDlgQSExport::SetData(TExportSource *data, const QString &exportFile)
{
    // The source is kept as a bare pointer in both places and must stay alive as long as the
    // dialog can use it.
    m_data = data;
    m_export.DataSource = data;
    edFile->setText(exportFile);
    cbQuote->setCurrentText(QString(m_export.QuoteChar));
    FillLists();
}

void TDlgQSExport::FillLists()
{
    lbOut->clear();
    lbIn->clear();
    if (!m_data)
        return;
    QList<TExportField> *fields = nullptr;
    try {
        // Fields() may throw; the user then gets a message and both lists stay empty.
        fields = &m_data->Fields();
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Lesen der Daten: ") + ExceptionText(e), mtError,
                   mbOK, 0);
        return;
    }
    for (int i = 0; i < fields->size(); ++i) {
        const TExportField &f = fields->at(i);
        // A secret field appears in neither list, so the user cannot move it and its Visible flag
        // is never touched here.
        if (f.Secret)
            continue;
        auto *item = new QListWidgetItem(f.DisplayLabel);
        // The index counts skipped fields too: if field 1 of 0 to 2 is secret, the entries carry 0
        // and 2. It holds only while the order of Fields() stays the same.
        item->setData(kFieldRole, i);
        item->setData(kChangedRole, false);
        (f.Visible ? lbIn : lbOut)->addItem(item);
    }
    UpdateButtons();
}

void TDlgQSExport::MoveEntries(TExpFieldList *from, bool allEntries)
{
    TExpFieldList *to = from->Partner;
    const QList<QListWidgetItem *> entries = EntriesInOrder(from, allEntries);
    if (entries.isEmpty())
        return;
    to->clearSelection();
    for (QListWidgetItem *entry : entries) {
        // The row is looked up anew for each entry because every take shifts the rest: after row 1
        // is taken, the entry from row 2 stands at row 1. takeItem gives up ownership and addItem
        // passes it to the other list.
        from->takeItem(from->row(entry));
        // Flipping the mark instead of setting it makes a move there and back cancel out: false,
        // true, false leaves the field as it was.
        entry->setData(kChangedRole, !entry->data(kChangedRole).toBool());
        entry->setSelected(false);
        to->addItem(entry);
    }
    to->setCurrentRow(to->count() - 1);
    UpdateButtons();
}

void TDlgQSExport::UpdateButtons()
{
    // The buttons depend on entries, not on a selection; a click with nothing selected ends early
    // in MoveEntries.
    btnIn->setEnabled(lbOut->count() > 0);
    btnAllIn->setEnabled(lbOut->count() > 0);
    btnOut->setEnabled(lbIn->count() > 0);
    btnAllOut->setEnabled(lbIn->count() > 0);
}

void TDlgQSExport::UpdateTarget()
{
    lblFile->setEnabled(rbFile->isChecked());
    edFile->setEnabled(rbFile->isChecked());
    btnFile->setEnabled(rbFile->isChecked());
}

void TDlgQSExport::BrowseFile()
{
    const QString current = edFile->text().trimmed();
    const QString chosen = QFileDialog::getSaveFileName(
        this, QStringLiteral("Speichern der Exportdatei"), current.isEmpty() ? QString() : current,
        QStringLiteral("Alle Dateien (*.*)"));
    if (!chosen.isEmpty())
        edFile->setText(QDir::toNativeSeparators(chosen));
}

// Flips Visible for every marked entry and leaves the marks alone, so a second call restores the
// source. A visible field moved to lbOut goes from true to false for the export and back to true
// afterwards. Calls must come in pairs, with no entry moved in between.
void TDlgQSExport::ToggleChangedFields()
{
    if (!m_data)
        return;
    QList<TExportField> &fields = m_data->Fields();
    for (QListWidget *list : {static_cast<QListWidget *>(lbOut), static_cast<QListWidget *>(lbIn)})
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(kChangedRole).toBool()) {
                TExportField &f = fields[list->item(i)->data(kFieldRole).toInt()];
                f.Visible = !f.Visible;
            }
}

void TDlgQSExport::btnStartClick()
{
    // A click without a source, or while an export is still running, does nothing; in the second
    // case it would otherwise flip the fields in the middle of the run.
    if (!m_data || m_export.Running())
        return;
    ToggleChangedFields();
    QString error;
    TExportOutcome outcome;
    {
        // The block ends the wait cursor before the result message appears.
        const TWaitCursor wait;
        outcome = RunExport(error);
    }
    // The flags are restored before the outcome is looked at, so a declined or failed export
    // leaves the source unchanged too.
    ToggleChangedFields();
    if (outcome == TExportOutcome::Declined)
        return;
    if (outcome == TExportOutcome::Written)
        ShowMsgDlg(QStringLiteral("Export erfolgreich beendet.") + ReplacedCharsNote(),
                   mtInformation, mbOK, 0);
    else
        ShowMsgDlg(error.isEmpty() ? QStringLiteral("Fehler beim Exportieren!")
                                   : QStringLiteral("Fehler beim Exportieren!\r") + error,
                   mtError, mbOK, 0);
}

// Characters the code page of the file lacks were written as their base letter or "?"; said
// once, with the success.
QString TDlgQSExport::ReplacedCharsNote() const
{
    const qsizetype replaced = m_export.ReplacedChars();
    // The note is appended directly to the success message, so it is empty without replacements
    // and otherwise brings its own line break.
    if (replaced == 0)
        return QString();
    return replaced == 1
        ? QStringLiteral("\r1 Zeichen, das es in der Kodierung Windows-1252 nicht gibt, wurde "
                         "ersetzt.")
        : QStringLiteral("\r%1 Zeichen, die es in der Kodierung Windows-1252 nicht gibt, wurden "
                         "ersetzt.")
              .arg(replaced);
}

// Runs the export to the file, or through a temporary file to the clipboard. error says why it
// failed; it stays empty after a cancel.
TDlgQSExport::TExportOutcome TDlgQSExport::RunExport(QString &error)
{
    // Only the exact text "Tab" means the tab character; of other text the first character counts,
    // so ";#" gives ";". An empty box keeps the delimiter set before.
    const QString delimiter = cbDelimiter->currentText();
    if (delimiter == kTab)
        m_export.FieldDelimiter = u'\t';
    else if (!delimiter.isEmpty())
        m_export.FieldDelimiter = delimiter.at(0);
    if (!cbQuote->currentText().isEmpty())
        m_export.QuoteChar = cbQuote->currentText().at(0);
    m_export.Header = cbHeader->isChecked() ? ehDisplayName : ehNone;

    // Declared outside the branches because the temporary file is removed when this object goes,
    // and it is still read after the export.
    std::unique_ptr<QTemporaryFile> temp;
    if (rbFile->isChecked()) {
        QString name = edFile->text().trimmed();
        // Takes off one pair of surrounding quotes: the 10 characters of "C:\a.csv" with quotes
        // become the inner 8. The length check keeps a lone quote from counting as both ends.
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        name = QDir::fromNativeSeparators(name);
        // An empty name skips both this question and the folder step and reaches the export as it
        // is.
        if (!name.isEmpty() && QFileInfo::exists(name)
            && ShowMsgDlg(QStringLiteral("Die Datei \"%1\" existiert bereits. Möchten Sie sie "
                                         "überschreiben?")
                              .arg(QDir::toNativeSeparators(name)),
                          mtConfirmation, mbYes | mbNo, 0)
                != mrYes)
            return TExportOutcome::Declined;
        if (!name.isEmpty()) {
            const QString folder = QFileInfo(name).absolutePath();
            // mkpath also creates missing parent folders and succeeds if the folder exists. It
            // comes after the question, so declining creates nothing.
            if (!QDir().mkpath(folder)) {
                error = QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.")
                            .arg(QDir::toNativeSeparators(folder));
                return TExportOutcome::Failed;
            }
        }
        m_export.FileName = name;
    } else {
        // Qt replaces the six X with characters that make the name unique.
        temp = std::make_unique<QTemporaryFile>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("expXXXXXX")));
        if (!temp->open()) {
            error = temp->errorString();
            return TExportOutcome::Failed;
        }
        // The export writes to the file by its name, so only the name is needed from here on; it
        // remains known after closing.
        temp->close();
        m_export.FileName = temp->fileName();
    }

    try {
        if (!m_export.Execute())
            return TExportOutcome::Failed;
    } catch (const ESilentAbort &) {
        // error stays empty here, as it does when Execute returns false, so btnStartClick shows
        // its general failure line alone.
        return TExportOutcome::Failed;
    } catch (const std::exception &e) {
        error = ExceptionText(e);
        return TExportOutcome::Failed;
    }
    if (temp) {
        QFile written(m_export.FileName);
        if (!written.open(QIODevice::ReadOnly)) {
            error = written.errorString();
            return TExportOutcome::Failed;
        }
        // The exported bytes are turned back into text, so the clipboard gets the same content a
        // file would have held.
        QGuiApplication::clipboard()->setText(FromAnsi(written.readAll()));
    }
    return TExportOutcome::Written;
}

void ExecExportDlg(QWidget *AOwner, const QString &Caption, TExportSource *Data,
                   const QString &ExportFile)
{
    auto *dlg = new TDlgQSExport(AOwner);
    // Tied to this scope, so the dialog is released on every way out, an exception included.
    const TFormReleaser release(dlg);
    if (!Caption.isEmpty())
        dlg->setWindowTitle(Caption);
    // Data must outlive the modal run below, as the dialog reads its fields again at each start.
    dlg->SetData(Data, ExportFile);
    ExecModalForm(dlg, AOwner, poOwnerFormCenter);
}

// Returns the chosen path, or an empty string if the user cancels. The constructor hands this
// function to m_export as its way to ask for a file name.
QString AskExportFileName(QWidget *owner, const QString &preset)
{
    QFileDialog dlg(owner);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Qt appends this suffix to a name typed without one: "liste" becomes "liste.csv".
    dlg.setDefaultSuffix(QStringLiteral("csv"));
    dlg.setNameFilters({QStringLiteral("CSV-Datei (*.csv)"), QStringLiteral("Textdatei (*.txt)"),
                        QStringLiteral("Alle Dateien (*.*)")});
    if (!preset.isEmpty())
        dlg.selectFile(preset);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}
