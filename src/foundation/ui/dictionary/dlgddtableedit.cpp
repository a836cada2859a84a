/*
 * Edits a table in a grid by laying input controls over the cells of the current row. The record
 * passes through DDAccess: a row's key loads it, ValuesToControls shows it, ControlsToValues takes
 * the inputs back, and Insert, Update or Delete writes it. The grid model holds its own copy of
 * the rows and is changed to match after a successful write. m_state tells whether a row is being
 * edited or inserted, m_newRow where an unsaved row lies, and m_dataChanged whether leaving it
 * needs a question.
 */
#include "foundation/ui/dictionary/dlgddtableedit.h"

#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/dbexport.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/secretfield.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/ddgrid.h"
#include "foundation/ui/export/dlgqsexport.h"
#include "foundation/ui/forms/formroutines.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

namespace {
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;
// Shared by the three ways of leaving a row in progress: a new row, Escape and closing the window.
const QString kSaveQuestion = QStringLiteral("Möchten Sie die Änderungen speichern ?");
} // namespace

TDlgDDTableEdit::TDlgDDTableEdit(QWidget *owner, TDDAccess &access,
                                 const QStringList &keyFieldNames, bool enableExport,
                                 const QString &expFile)
    : QDialog(owner)
    , DDAccess(access)
    , KeyFieldNames(keyFieldNames)
    , ExpFile(expFile)
    , EnableExport(enableExport)
    , m_model(this)
{
    setObjectName(QStringLiteral("TDlgDDTableEdit"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid"));
    m_grid->setGeometry(8, 8, 400, 300);
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid's own cell editors stay off, as values are changed in the dictionary controls laid
    // over the row.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::ClickFocus);
    m_grid->verticalHeader()->setDefaultSectionSize(16);
    m_grid->verticalHeader()->setFixedWidth(11);
    m_grid->horizontalHeader()->setFixedHeight(17);
    // Lets eventFilter see Escape before the grid handles it.
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { EditClick(); });
    // The controls sit at the coordinates of their cells, so scrolling or a changed column width
    // calls for placing them again.
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { PlaceControls(); });
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { PlaceControls(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { PlaceControls(); });

    int top = 8;
    // The captured top moves on by 25 + 6 = 31 with each call, so the order of the calls is the
    // order on screen: 8, 39, 70 and so on. The close button stands apart, its lower edge level
    // with the grid's at 308.
    auto button = [&](const char *name, const QString &caption) {
        QPushButton *b
            = CreateButton(this, name, caption, QRect(416, top, kButtonWidth, kButtonHeight));
        top += kButtonHeight + 6;
        return b;
    };
    btnEdit = button("btnEdit", QStringLiteral("Edit"));
    btnNeu = button("btnNeu", QStringLiteral("Neu"));
    btnSpeichern = button("btnSpeichern", QStringLiteral("Speichern"));
    btnLoeschen = button("btnLoeschen", QStringLiteral("Löschen"));
    btnDrucken = button("btnDrucken", QStringLiteral("Drucken"));
    btnExport = button("btnExport", QStringLiteral("Export"));
    btnSchliessen = CreateButton(this, "btnSchliessen", QStringLiteral("Schließen"),
                                 QRect(416, 308 - kButtonHeight, kButtonWidth, kButtonHeight));
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(btnNeu, &QPushButton::clicked, this, [this] { NeuClick(); });
    connect(btnSpeichern, &QPushButton::clicked, this, [this] { SpeichernClick(); });
    connect(btnLoeschen, &QPushButton::clicked, this, [this] { LoeschenClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    FitClientToControl(this, btnSchliessen, 8, 8);
}

// Field names are compared without regard to case. Null means that the field has no control, which
// callers must expect.
QWidget *TDlgDDTableEdit::Control(const QString &fieldName) const
{
    for (const auto &[name, control] : CtrlList)
        if (name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return control;
    return nullptr;
}

void TDlgDDTableEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Columns, controls and rows are built once, on the first show.
    if (m_shown)
        return;
    m_shown = true;
    btnDrucken->hide();
    // The print button is hidden, and the export button takes its place so that no gap shows.
    btnExport->move(btnDrucken->pos());

    const TDDTblDescList &desc = DDAccess.TableDesc;
    for (int i = 0; i < desc.Count(); ++i) {
        const TDDFieldDesc *d = desc.FieldDescByIndex(i);
        if (!d->Visible || IsSecretField(*d))
            continue;
        // The order of m_visible is the order of the grid columns and of the values in each
        // TDDRow. ReadRows, RowFromRecord and PlaceControls depend on this match.
        m_visible << d;
        // Every visible column gets a control; one that no control suits is shown, not edited.
        if (QWidget *control = CreateDDFieldControl(m_grid->viewport(), *d, 0, 0, 21, 0)) {
            InitDDControl(DDAccess, control, d->FieldName);
            control->hide();
            CtrlList.append({d->FieldName, control});
        }
        // A column gets a table of texts when the field to show differs from the index field;
        // otherwise the stored value already is what should appear.
        if (!d->luTable.trimmed().isEmpty()
            && d->luTableField.compare(d->luTableIndexField, Qt::CaseInsensitive) != 0) {
            QHash<QString, QString> texts;
            try {
                auto rows = DDBasic->GetLookupSetA(d->luTable);
                // Keys are stored in upper case and looked up in upper case, so a stored "ab"
                // finds the entry "AB". Of two keys that differ only in case, the later row wins.
                for (; !rows->Eof(); rows->Next())
                    texts.insert(rows->AsString(d->luTableIndexField).toUpper(),
                                 rows->AsString(d->luTableField));
            } catch (const std::exception &) {
            }
            m_lookupTexts.insert(d->FieldName, texts);
        }
    }
    QList<TListModel<TDDRow>::TColumn> columns;
    for (int c = 0; c < m_visible.size(); ++c) {
        const TDDFieldDesc *d = m_visible[c];
        const int index = int(m_visible.indexOf(d));
        const auto lookup = m_lookupTexts.value(d->FieldName);
        const bool isLookup = m_lookupTexts.contains(d->FieldName);
        const TFieldType type = d->FieldType;
        // The values are captured by copy because the model calls this function long after the
        // loop variables are gone.
        columns.append({d->Caption, [index, type, lookup, isLookup](const TDDRow &row) -> QVariant {
                            const QVariant v = row.Values.value(index);
                            // A lookup column shows the text instead of the stored key, and
                            // nothing for a key that has no text.
                            if (isLookup)
                                return lookup.value(v.toString().toUpper());
                            return DDDisplayText(type, v);
                        }});
    }
    m_model.SetColumns(columns);
    ReadRows();

    SetupDDGridColumns(m_grid, desc);
    FitGridToColumns(m_grid, true);
    // The grid has just been fitted to its columns, so the close button is aligned with its new
    // lower edge before the buttons are moved beside it and the window is fitted last.
    btnSchliessen->move(btnSchliessen->x(), m_grid->y() + m_grid->height() - kButtonHeight);
    PlaceButtonsBesideGrid(this, m_grid);
    FitClientToControl(this, btnSchliessen, 8, 8);

    DDAccess.InitData();
    ValuesToControls();
    m_dataChanged = false;
    // Export needs a file name as well as permission: with EnableExport but no ExpFile the button
    // is visible and stays disabled.
    CanExport = !ExpFile.isEmpty();
    btnExport->setVisible(EnableExport);
    CanPrint = false;
    // Must come after ReadRows and the Can flags, since the buttons are enabled from both.
    SetDataWndState(DDWS_INIT);
}

// Every row of the table in key order; the names are quoted, they come from the dictionary.
QString TDlgDDTableEdit::RowsSql() const
{
    // With the keys A and B this gives a select on the table ordered by A, then B; without keys
    // there is no order clause. ReadRows and ExportClick share the statement, so the export
    // follows the same row order as the first reading.
    QStringList keys;
    for (const QString &k : KeyFieldNames)
        keys << QuoteIdent(DDBasic->cnBasis, k);
    QString sql
        = QStringLiteral("select * from %1").arg(QuoteIdent(DDBasic->cnBasis, DDAccess.Tablename));
    if (!keys.isEmpty())
        sql += QStringLiteral(" order by ") + keys.join(QStringLiteral(", "));
    return sql;
}

void TDlgDDTableEdit::ReadRows()
{
    const QString sql = RowsSql();
    QList<TDDRow> rows;
    try {
        auto q = DDBasic->NewQuery(sql);
        q->Open();
        for (; !q->Eof(); q->Next()) {
            TDDRow row;
            // The values are stored in the order of m_visible, which the column functions use as
            // their index.
            for (const TDDFieldDesc *d : m_visible)
                row.Values << q->FieldByName(d->FieldName);
            rows << row;
        }
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Lesen der Tabelle: ") + ExceptionText(e), mtError,
                   mbOK, 0);
    }
    // After an error the rows read so far are still shown. The first row becomes current so that
    // editing and deleting have a target.
    m_model.SetRows(rows);
    if (!rows.isEmpty())
        m_grid->setCurrentIndex(m_model.index(0, 0));
}

int TDlgDDTableEdit::CurrentRow() const
{
    // Returns -1 when no row is current; callers test for this before they use it as an index.
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void TDlgDDTableEdit::SetDataWndState(TDDWndState state)
{
    // The state is set first because PlaceControls, called further down, returns early while it is
    // DDWS_INIT.
    m_state = state;
    const bool hasRows = m_model.Count() > 0;
    if (state == DDWS_INIT) {
        for (const auto &[name, control] : CtrlList)
            control->hide();
        // At rest, editing, deleting and output need at least one row, while a new row is possible
        // in an empty table too.
        btnEdit->setEnabled(hasRows);
        btnLoeschen->setEnabled(hasRows);
        btnNeu->setEnabled(true);
        btnSpeichern->setEnabled(false);
        btnDrucken->setEnabled(CanPrint && hasRows);
        btnExport->setEnabled(CanExport && hasRows);
        return;
    }
    // While a row is in progress, a second edit is barred but a new row is allowed; NeuClick first
    // asks about the pending one.
    btnEdit->setEnabled(false);
    btnNeu->setEnabled(true);
    btnSpeichern->setEnabled(true);
    btnLoeschen->setEnabled(true);
    btnDrucken->setEnabled(CanPrint);
    btnExport->setEnabled(CanExport);
    PlaceControls();
    if (!CtrlList.isEmpty())
        CtrlList.first().second->setFocus();
}

void TDlgDDTableEdit::PlaceControls()
{
    if (m_state == DDWS_INIT)
        return;
    const int row = CurrentRow();
    const QRect client = m_grid->viewport()->rect();
    for (int c = 0; c < m_visible.size(); ++c) {
        QWidget *control = Control(m_visible[c]->FieldName);
        if (!control)
            continue;
        // Without a current row the index is invalid and the rectangle empty; the test of row that
        // follows hides the controls in that case.
        const QRect cell = m_grid->visualRect(m_model.index(row, c));
        if (row < 0 || cell.right() < client.left() || cell.left() > client.right()) {
            control->hide();
            continue;
        }
        // A cell reaching past the right edge is cut at the viewport's width, one fully in view
        // keeps its own: from 100 to 179 gives 179 - 100 + 1 = 80. Rows of up to 17 pixels get a
        // control 18 high, so the default row height of 16 still leaves room for the input.
        const int width = qMin(client.width(), cell.right()) - cell.left() + 1;
        control->setGeometry(cell.left(), cell.top(), width,
                             cell.height() > 17 ? cell.height() : 18);
        control->show();
    }
}

void TDlgDDTableEdit::ValuesToControls()
{
    for (const auto &[name, control] : CtrlList)
        FieldToDDControl(DDAccess, control, name);
}

void TDlgDDTableEdit::ControlsToValues()
{
    for (const auto &[name, control] : CtrlList) {
        const TDDFieldDesc *d = DDAccess.TableDesc.FieldDescByName(name);
        // An automatically numbered field is not taken from its control, so an input there cannot
        // change the number.
        if (d && d->AutoInc)
            continue;
        // This can end in ESilentAbort, which SpeichernClick catches to keep the row in editing.
        DDControlToField(DDAccess, control, name);
    }
}

// Gives the values in the order of DDAccess.KeyFieldNames, the form in which Load is called. They
// come from the grid's copy of the row, not from the record last loaded; without a current row the
// list is empty.
QVariantList TDlgDDTableEdit::CurrentKeyValues() const
{
    QVariantList keys;
    const int row = CurrentRow();
    if (row < 0)
        return keys;
    for (const QString &k : DDAccess.KeyFieldNames) {
        QVariant v;
        for (int c = 0; c < m_visible.size(); ++c)
            if (m_visible[c]->FieldName.compare(k, Qt::CaseInsensitive) == 0)
                v = m_model.RowAt(row).Values.value(c);
        keys << v;
    }
    return keys;
}

// Builds a grid row from the record in the order of m_visible, so that its values meet the right
// columns.
TDDRow TDlgDDTableEdit::RowFromRecord() const
{
    TDDRow row;
    for (const TDDFieldDesc *d : m_visible)
        row.Values << DDAccess.FieldValues.GetValue(d->FieldName);
    return row;
}

void TDlgDDTableEdit::EditClick()
{
    // A double click also arrives here, so the state is checked even though the button is disabled
    // during editing.
    if (m_model.Count() == 0 || m_state != DDWS_INIT)
        return;
    try {
        // The row is read from the database again, so editing starts from its present values and
        // not from the grid's copy. If it cannot be loaded, the dialog stays at rest.
        if (!DDAccess.Load(CurrentKeyValues()))
            return;
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Laden des Datensatzes: ") + ExceptionText(e),
                   mtError, mbOK, 0);
        return;
    }
    ValuesToControls();
    SetDataWndState(DDWS_EDIT);
    // Set as soon as editing begins, before anything is typed, so leaving the row asks about
    // saving in any case.
    m_dataChanged = true;
}

void TDlgDDTableEdit::NeuClick()
{
    if (m_dataChanged) {
        switch (ShowMsgDlg(kSaveQuestion, mtConfirmation, mbYes | mbNo | mbCancel, 0)) {
        case mrYes:
            // A failed save keeps the pending row; going on would overwrite its record with
            // InitData.
            if (!SpeichernClick())
                return;
            break;
        case mrNo:
            m_dataChanged = false;
            // A discarded new row exists only in the model and is removed there. A discarded edit
            // needs no such step, as the model is not changed before a save succeeds.
            if (m_state == DDWS_INSERT && m_newRow >= 0) {
                QList<TDDRow> rows = m_model.Rows();
                rows.removeAt(m_newRow);
                m_model.SetRows(rows);
                m_newRow = -1;
            }
            break;
        default:
            return;
        }
    }
    DDAccess.InitData();
    ValuesToControls();
    QList<TDDRow> rows = m_model.Rows();
    // The new row is appended to the grid before it exists in the database. With five rows present
    // it gets index 5, which m_newRow keeps for saving or removing it.
    rows << RowFromRecord();
    m_model.SetRows(rows);
    m_newRow = int(rows.size()) - 1;
    // The row must be current before the state changes, because PlaceControls lays the controls
    // over the current row.
    m_grid->setCurrentIndex(m_model.index(m_newRow, 0));
    SetDataWndState(DDWS_INSERT);
    m_dataChanged = true;
}

// Returns true when the row is stored or nothing was in progress, and false when the row stays in
// editing. NeuClick and reject rely on this to decide whether they may go on.
bool TDlgDDTableEdit::SpeichernClick()
{
    if (m_state == DDWS_INIT)
        return true;
    try {
        ControlsToValues();
    } catch (const ESilentAbort &) {
        return false;
    }
    const bool inserting = m_state == DDWS_INSERT;
    const bool ok = inserting ? DDAccess.Insert() : DDAccess.Update();
    // State and inputs are left as they are, so the user can correct them and save again.
    if (!ok) {
        if (!CtrlList.isEmpty())
            CtrlList.first().second->setFocus();
        return false;
    }
    // The index is determined before SetRows and made current again after it, so the selection
    // does not depend on what the model does when its rows are replaced.
    const int row = inserting ? m_newRow : CurrentRow();
    QList<TDDRow> rows = m_model.Rows();
    // The grid row is rebuilt from the record, not from the inputs, so it shows what DDAccess
    // holds after the write.
    if (row >= 0 && row < rows.size())
        rows[row] = RowFromRecord();
    m_model.SetRows(rows);
    m_grid->setCurrentIndex(m_model.index(row, 0));
    m_newRow = -1;
    ValuesToControls();
    m_dataChanged = false;
    SetDataWndState(DDWS_INIT);
    // Only a new row leads to another fitting of the grid; a changed one leaves the number of rows
    // as it was.
    if (inserting)
        FitGridToColumns(m_grid, false);
    return true;
}

void TDlgDDTableEdit::LoeschenClick()
{
    // An unsaved row is not yet in the database, so it is taken out of the model without a
    // question or a delete.
    if (m_state == DDWS_INSERT) {
        QList<TDDRow> rows = m_model.Rows();
        if (m_newRow >= 0 && m_newRow < rows.size())
            rows.removeAt(m_newRow);
        m_model.SetRows(rows);
        m_newRow = -1;
        m_dataChanged = false;
        SetDataWndState(DDWS_INIT);
        return;
    }
    if (m_model.Count() == 0)
        return;
    if (ShowMsgDlg(QStringLiteral("Datensatz wirklich löschen ?"), mtConfirmation, mbYes | mbNo, 0)
        != mrYes)
        return;
    const int row = CurrentRow();
    try {
        // Delete acts on the record held by DDAccess, so the selected row must be loaded into it
        // first.
        if (!DDAccess.Load(CurrentKeyValues()))
            return;
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Laden des Datensatzes: ") + ExceptionText(e),
                   mtError, mbOK, 0);
        return;
    }
    if (!DDAccess.Delete())
        return;
    m_dataChanged = false;
    QList<TDDRow> rows = m_model.Rows();
    rows.removeAt(row);
    m_model.SetRows(rows);
    // The row that moves up becomes current, or the new last one: deleting index 4 of five rows
    // selects min(4, 3) = 3, deleting index 1 selects 1 again.
    if (!rows.isEmpty())
        m_grid->setCurrentIndex(m_model.index(qMin(row, int(rows.size()) - 1), 0));
    SetDataWndState(DDWS_INIT);
}

void TDlgDDTableEdit::ExportClick()
{
    const QString sql = RowsSql();
    // The export reads the table through its own statement and not from the grid, so a row in
    // progress is not part of it. The source is a local object and ends with this method.
    TSqlExportSource source(DDBasic->cnBasis, sql, {}, DDAccess.Tablename);
    ExecExportDlg(this, QStringLiteral("Export : ") + windowTitle(), &source, ExpFile);
}

void TDlgDDTableEdit::CancelRow()
{
    if (m_state == DDWS_INIT || !m_dataChanged)
        return;
    // There is no cancel here, so any answer but yes discards the row. After yes a failed save
    // leaves the state unchanged and the row open.
    if (ShowMsgDlg(kSaveQuestion, mtConfirmation, mbYes | mbNo, 0) == mrYes) {
        SpeichernClick();
        return;
    }
    if (m_state == DDWS_INSERT && m_newRow >= 0) {
        QList<TDDRow> rows = m_model.Rows();
        rows.removeAt(m_newRow);
        m_model.SetRows(rows);
        m_newRow = -1;
    }
    m_dataChanged = false;
    SetDataWndState(DDWS_INIT);
}

bool TDlgDDTableEdit::eventFilter(QObject *watched, QEvent *event)
{
    // During editing Escape ends the row, not the dialog. Returning true consumes the key; passed
    // on, it could reach QDialog, which closes on Escape. At rest it takes the normal path.
    if (watched == m_grid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_state != DDWS_INIT) {
        CancelRow();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The close button, the window's own close button and Escape at rest all come through here, so the
// question about a pending row is asked in one place. Any outcome other than Stay closes the
// dialog.
void TDlgDDTableEdit::reject()
{
    // A failed save has shown why and keeps the row in editing.
    if (m_state != DDWS_INIT && m_dataChanged
        && AskToStorePendingChange([this] { return SpeichernClick(); }, kSaveQuestion)
            == TPendingClose::Stay)
        return;
    QDialog::reject();
}

void ExecTableEditDlg(QWidget *owner, const QString &caption, const QStringList &keyFieldNames,
                      TDDAccess &access, bool enableExport, const QString &expFile)
{
    QString file = expFile.trimmed();
    // One pair of enclosing quotes is removed, so a quoted path from a setting becomes a plain
    // file name. The length test keeps a single quote character from counting as both ends.
    if (file.size() >= 2 && file.startsWith(u'"') && file.endsWith(u'"'))
        file = file.mid(1, file.size() - 2);
    auto *dlg = new TDlgDDTableEdit(owner, access, keyFieldNames, enableExport, file);
    const TFormReleaser release(dlg);
    // The title must be set before the modal run, since ExportClick builds the export dialog's
    // caption from it.
    dlg->setWindowTitle(caption);
    ExecModalForm(dlg, owner, poOwnerFormCenter);
}
