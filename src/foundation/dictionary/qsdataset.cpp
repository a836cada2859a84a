/*
 * Puts a current row and an edit state on top of a Qt SQL model, so that navigators and grids can
 * share it. Changes collect in the model until Post submits them or Cancel reverts them, and
 * moving to another row goes through CheckBrowseMode, which posts first. Signals of the model keep
 * the row in range and are passed on as DataChanged. The flag m_changingModel marks changes the
 * set makes itself, so that OnModelDataChanged does not take them for a user's edit.
 */
#include "foundation/dictionary/qsdataset.h"

#include "foundation/messages/msgdlg.h"

#include <QSqlError>
#include <QSqlQueryModel>
#include <QSqlTableModel>

namespace {
// Sets a flag for as long as the object lives.
class TFlagGuard
{
public:
    // The old value is restored rather than false, so guards may be nested.
    explicit TFlagGuard(bool &flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~TFlagGuard() { m_flag = m_old; }

private:
    bool &m_flag;
    bool m_old;
};
} // namespace

TQSModelDataSet::TQSModelDataSet(QSqlQueryModel *model, QObject *parent)
    : TQSDataSet(parent), m_model(model)
{
    // With manual submit the model holds changes back until submitAll, which is what lets Cancel
    // undo them.
    if (QSqlTableModel *table = Table())
        table->setEditStrategy(QSqlTableModel::OnManualSubmit);
    const auto rowsChanged = [this] {
        KeepRowInRange();
        emit DataChanged();
    };
    connect(model, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &TQSModelDataSet::OnModelDataChanged);
    connect(model, &QObject::destroyed, this, [this] { SetState(dsInactive); });
}

// Null for a model that is only a query, or when the model is gone; CanModify is then false, so
// the editing methods may use Table() unchecked once they have passed it.
QSqlTableModel *TQSModelDataSet::Table() const
{
    return qobject_cast<QSqlTableModel *>(m_model.data());
}

int TQSModelDataSet::RowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

// The model loads large results in portions, and RowCount counts just the rows loaded so far.
void TQSModelDataSet::FetchAll()
{
    while (m_model && m_model->canFetchMore())
        m_model->fetchMore();
}

void TQSModelDataSet::Open()
{
    if (!m_model)
        return;
    if (QSqlTableModel *table = Table()) {
        const TFlagGuard guard(m_changingModel);
        if (!table->select())
            ShowMsgDlg(table->lastError().text(), mtError, mbOK, 0);
    }
    // Set after select, because the reset it causes runs KeepRowInRange, which gives -1 while the
    // set is still inactive.
    m_row = RowCount() > 0 ? 0 : -1;
    SetState(dsBrowse);
    emit DataChanged();
}

// Unlike a move to another row, closing discards a pending edit.
void TQSModelDataSet::Close()
{
    if (m_state == dsInactive)
        return;
    if (Editing())
        Cancel();
    m_row = -1;
    SetState(dsInactive);
    emit DataChanged();
}

void TQSModelDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit StateChanged();
}

void TQSModelDataSet::SetReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    emit StateChanged();
    emit DataChanged();
}

void TQSModelDataSet::SetCurrentRow(int row)
{
    if (!Active() || row == m_row || row < 0 || row >= RowCount())
        return;
    if (!CheckBrowseMode())
        return;
    MoveTo(row);
}

void TQSModelDataSet::MoveTo(int row)
{
    if (row == m_row)
        return;
    m_row = row;
    emit DataChanged();
}

// With 5 rows, a current row of 7 becomes 4 and one of -1 becomes 0.
void TQSModelDataSet::KeepRowInRange()
{
    const int count = RowCount();
    if (!Active() || count == 0)
        m_row = -1;
    else
        m_row = qBound(0, m_row, count - 1);
}

bool TQSModelDataSet::Bof() const
{
    return IsEmpty() || m_row <= 0;
}

// The last loaded row is not the end while the model can still fetch more.
bool TQSModelDataSet::Eof() const
{
    return IsEmpty() || (m_row >= RowCount() - 1 && !m_model->canFetchMore());
}

bool TQSModelDataSet::IsEmpty() const
{
    return RowCount() == 0;
}

bool TQSModelDataSet::CanModify() const
{
    return Active() && Table() && !m_readOnly;
}

bool TQSModelDataSet::CheckBrowseMode()
{
    return !Editing() || Post();
}

void TQSModelDataSet::First()
{
    if (Active() && !IsEmpty() && CheckBrowseMode())
        MoveTo(0);
}

void TQSModelDataSet::Prior()
{
    if (Active() && m_row > 0 && CheckBrowseMode())
        MoveTo(m_row - 1);
}

void TQSModelDataSet::Next()
{
    if (!Active() || Eof() || !CheckBrowseMode())
        return;
    // On the last loaded row the next portion is fetched first; the row count is then tested
    // again, as the fetch may bring nothing.
    if (m_row + 1 >= RowCount() && m_model->canFetchMore())
        m_model->fetchMore();
    if (m_row + 1 < RowCount())
        MoveTo(m_row + 1);
}

void TQSModelDataSet::Last()
{
    if (!Active() || IsEmpty() || !CheckBrowseMode())
        return;
    FetchAll();
    MoveTo(RowCount() - 1);
}

void TQSModelDataSet::Insert()
{
    if (!CanModify() || !CheckBrowseMode())
        return;
    // The new row goes in before the current one, or at 0 in an empty set.
    const int row = qMax(m_row, 0);
    {
        const TFlagGuard guard(m_changingModel);
        if (!Table()->insertRow(row))
            return;
    }
    m_row = row;
    SetState(dsInsert);
    emit DataChanged();
}

void TQSModelDataSet::Edit()
{
    if (!CanModify() || IsEmpty() || Editing())
        return;
    SetState(dsEdit);
}

// On failure the state and the pending changes stay, so the user can correct the row or cancel.
// After success the model has read its rows again, hence the range check.
bool TQSModelDataSet::Post()
{
    if (!Editing())
        return true;
    QSqlTableModel *table = Table();
    {
        const TFlagGuard guard(m_changingModel);
        if (!table->submitAll()) {
            ShowMsgDlg(QStringLiteral("Fehler beim Speichern des Datensatzes: ")
                           + table->lastError().text(),
                       mtError, mbOK, 0);
            return false;
        }
    }
    KeepRowInRange();
    SetState(dsBrowse);
    emit DataChanged();
    return true;
}

void TQSModelDataSet::Cancel()
{
    if (!Editing())
        return;
    {
        const TFlagGuard guard(m_changingModel);
        Table()->revertAll();
    }
    KeepRowInRange();
    SetState(dsBrowse);
    emit DataChanged();
}

// A row being edited loses its changes first, so that submitAll sends nothing but the deletion.
// removeRow only marks the row; the database is touched by submitAll.
void TQSModelDataSet::Delete()
{
    if (m_state == dsInsert) {
        Cancel(); // a row not yet stored is simply dropped
        return;
    }
    if (!CanModify() || IsEmpty())
        return;
    QSqlTableModel *table = Table();
    {
        const TFlagGuard guard(m_changingModel);
        table->revertAll();
        if (!table->removeRow(m_row) || !table->submitAll()) {
            // The error is read before revertAll touches the model again.
            const QString error = table->lastError().text();
            table->revertAll();
            ShowMsgDlg(QStringLiteral("Fehler beim Entfernen des Datensatzes: ") + error, mtError,
                       mbOK, 0);
        }
    }
    KeepRowInRange();
    SetState(dsBrowse);
    emit DataChanged();
}

void TQSModelDataSet::Refresh()
{
    if (!Active() || !CheckBrowseMode())
        return;
    {
        const TFlagGuard guard(m_changingModel);
        // A table model can select again by itself; for a plain query model the m_refresh
        // callback, if set, does the reading.
        if (QSqlTableModel *table = Table()) {
            if (!table->select())
                ShowMsgDlg(table->lastError().text(), mtError, mbOK, 0);
        } else if (m_refresh) {
            m_refresh();
        }
    }
    KeepRowInRange();
    emit DataChanged();
}

// A value written into the model from outside, as by a grid's editor, starts editing without a
// call of Edit. During an insert the state stays dsInsert.
void TQSModelDataSet::OnModelDataChanged()
{
    if (!m_changingModel && m_state == dsBrowse && CanModify())
        SetState(dsEdit);
    emit DataChanged();
}
