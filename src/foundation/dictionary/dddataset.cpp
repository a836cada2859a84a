/*
 * Lists the rows a select statement delivers in a grid model and keeps one position among them,
 * whose values are copied into a TDDAccess record. Editing works on that record, not on the listed
 * row. Post and Delete write through the record, then read the whole list anew, and Post looks its
 * row up again by key. Moving, inserting and refreshing first post a pending edit and give up when
 * the post is refused. The state and the row index are shared by nearly all methods, so both must
 * be right before the signals go out.
 */
#include "foundation/dictionary/dddataset.h"

#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/messages/msgdlg.h"

#include <QLocale>

namespace {

const QLocale &German()
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    return german;
}

// Takes its value as a copy because SetNull works on the variable itself. When the conversion
// fails, the value as SetNull left it is returned, so callers get something to show or compare in
// either case.
QVariant Converted(TFieldType fieldType, QVariant value)
{
    TDDBasic::SetNull(fieldType, value);
    QVariant out;
    return ConvertToFieldClass(fieldType, value, out, nullptr) ? out : value;
}

// Both sides pass through the same conversion, so a key held as text and the same key held as a
// number can meet. Text keys ignore case: "ab1" matches "AB1".
bool SameKey(TFieldType fieldType, const QVariant &a, const QVariant &b)
{
    const QVariant x = Converted(fieldType, a);
    const QVariant y = Converted(fieldType, b);
    if (FieldClassOf(fieldType) == TFieldClass::Text)
        return x.toString().compare(y.toString(), Qt::CaseInsensitive) == 0;
    return x == y;
}

} // namespace

// The zero moment is tested before the field type, so it shows as empty for times as well. A
// date-time at exactly 00:00 shows its date alone; 3 March 2024, 14:05 gives "03.03.2024 14:05". A
// float 1234.5 gives "1.234,50" whatever the system's locale is.
QString DDDisplayText(TFieldType fieldType, const QVariant &value)
{
    switch (FieldClassOf(fieldType)) {
    case TFieldClass::Date: {
        const TDateTime moment = Converted(fieldType, value).value<TDateTime>();
        if (moment.isZero())
            return QString();
        if (fieldType == TFieldType::ftTime)
            return moment.time().toString(QStringLiteral("HH:mm"));
        if (fieldType == TFieldType::ftDate || moment.time() == QTime(0, 0))
            return moment.date().toString(QStringLiteral("dd.MM.yyyy"));
        // Date and time apart: a wall-clock moment in a clock change has no local QDateTime.
        return moment.date().toString(QStringLiteral("dd.MM.yyyy")) + u' '
            + moment.time().toString(QStringLiteral("HH:mm"));
    }
    case TFieldClass::Float:
        return German().toString(Converted(fieldType, value).toDouble(), 'f', 2);
    case TFieldClass::Boolean:
        return Converted(fieldType, value).toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    default:
        return value.toString();
    }
}

TDDDataSet::TDDDataSet(const QString &tableName, const QStringList &keyFieldNames, QObject *parent)
    : TDDDataSet(std::make_unique<TDDAccess>(tableName, keyFieldNames), parent)
{
}

// The parameter is empty once it has been moved, so the body must read the table through m_record.
// The default statement lists the whole table until SetSQL replaces it, and the visible columns
// form the first grid layout.
TDDDataSet::TDDDataSet(std::unique_ptr<TDDAccess> record, QObject *parent)
    : TQSDataSet(parent), m_record(std::move(record)), m_model(this)
{
    m_select
        = QStringLiteral("select * from %1").arg(QuoteIdent(DDBasic->cnBasis, m_record->Tablename));
    QList<TDDGridColumn> visible;
    for (int i = 0; i < m_record->TableDesc.Count(); ++i)
        if (const TDDFieldDesc *d = m_record->TableDesc.FieldDescByIndex(i); d->Visible)
            visible.append({d->FieldName, QString(), {}, Qt::AlignLeft | Qt::AlignVCenter});
    SetGridColumns(visible);
}

TDDDataSet::~TDDDataSet() = default;

// Takes effect at the next read, not at once. The statement must deliver every column the
// dictionary describes for the table, or ReadRows throws; their order does not matter.
void TDDDataSet::SetSQL(const QString &select)
{
    m_select = select;
}

void TDDDataSet::SetParam(const QString &name, const QVariant &value)
{
    m_params.insert(name, value);
}

// The index counts described columns in dictionary order, which is also the position in
// TDDRow::Values. An unknown name throws instead of giving -1, so callers use the result
// unchecked.
int TDDDataSet::FieldIndex(const QString &fieldName) const
{
    for (int i = 0; i < m_record->TableDesc.Count(); ++i)
        if (m_record->TableDesc.FieldDescByIndex(i)->FieldName.compare(fieldName,
                                                                       Qt::CaseInsensitive)
            == 0)
            return i;
    throw EGastrionError(
        QStringLiteral("%1: Feld '%2' nicht gefunden").arg(m_record->Tablename, fieldName));
}

// Each name is resolved to its index once, here, rather than at every painted cell. The lambda
// captures index, type and display function by value because it outlives the list passed in.
void TDDDataSet::SetGridColumns(const QList<TDDGridColumn> &columns)
{
    m_gridColumns = columns;
    QList<TListModel<TDDRow>::TColumn> modelColumns;
    for (const TDDGridColumn &c : columns) {
        const int index = FieldIndex(c.FieldName);
        const TDDFieldDesc *d = m_record->TableDesc.FieldDescByIndex(index);
        const TFieldType type = d->FieldType;
        const auto display = c.Display;
        modelColumns.append({c.Title.isEmpty() ? d->Caption : c.Title,
                             [index, type, display](const TDDRow &row) -> QVariant {
                                 const QVariant v = row.Values.value(index);
                                 return display ? display(v) : QVariant(DDDisplayText(type, v));
                             },
                             c.Align});
    }
    m_model.SetColumns(modelColumns);
}

// Switching to read-only drops a pending edit without storing it. StateChanged is sent although
// m_state may be the same, because CanModify now answers differently.
void TDDDataSet::SetReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    if (readOnly && Editing())
        Cancel();
    m_readOnly = readOnly;
    emit StateChanged();
    emit DataChanged();
}

// A row outside the list gives an invalid value, while an unknown field name in a listed row
// throws.
QVariant TDDDataSet::Value(int row, const QString &fieldName) const
{
    if (row < 0 || row >= m_model.Count())
        return QVariant();
    return m_model.RowAt(row).Values.value(FieldIndex(fieldName));
}

// Columns are matched by name, so the statement may order them freely and carry further ones. The
// rows are gathered in a local list and handed to the model last; if anything throws before that,
// the model keeps its old rows.
void TDDDataSet::ReadRows()
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(m_select);
    q->SetParams(m_params);
    q->Open();
    const TDDTblDescList &desc = m_record->TableDesc;
    QList<int> columns;
    for (int i = 0; i < desc.Count(); ++i) {
        const int column = q->FieldIndex(desc.FieldDescByIndex(i)->FieldName);
        if (column < 0)
            throw EDatabaseError(
                QStringLiteral("%1: Feld '%2' nicht gefunden")
                    .arg(m_record->Tablename, desc.FieldDescByIndex(i)->FieldName));
        columns.append(column);
    }
    QList<TDDRow> rows;
    for (; !q->Eof(); q->Next()) {
        TDDRow row;
        row.Values.reserve(desc.Count());
        for (int i = 0; i < desc.Count(); ++i)
            row.Values.append(Converted(desc.FieldDescByIndex(i)->FieldType, q->Field(columns[i])));
        rows.append(std::move(row));
    }
    q->Close();
    m_model.SetRows(std::move(rows));
}

// Fills the record from a listed row without touching the database or m_row. An index outside the
// list, such as -1 for an empty one, resets the record through InitData.
void TDDDataSet::ShowRow(int row)
{
    TDDAccess &r = *m_record;
    if (row < 0 || row >= m_model.Count()) {
        r.InitData();
        return;
    }
    const TDDRow &values = m_model.RowAt(row);
    for (int i = 0; i < r.TableDesc.Count(); ++i)
        r.FieldValues.SetValue(r.TableDesc.FieldDescByIndex(i)->FieldName, values.Values.value(i));
    // The key has to follow the row shown, since Refresh takes it from the record to find the row
    // again.
    for (int k = 0; k < r.KeyFieldNames.size(); ++k)
        r.KeyFieldValues[k] = r.FieldValues.GetValue(r.KeyFieldNames[k]);
}

void TDDDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit StateChanged();
}

// Reading comes first: if it throws, state and position are still those from before the call. An
// empty list opens with row -1.
void TDDDataSet::Open()
{
    ReadRows();
    m_row = m_model.Count() > 0 ? 0 : -1;
    ShowRow(m_row);
    SetState(dsBrowse);
    emit AfterScroll();
    emit DataChanged();
}

void TDDDataSet::Close()
{
    if (m_state == dsInactive)
        return;
    // Cancel shows the current row again and so has to run while the rows are still there.
    if (Editing())
        Cancel();
    m_model.SetRows({});
    m_row = -1;
    SetState(dsInactive);
    emit DataChanged();
}

// The first row whose key fields all match wins. Without a match the position and the record stay
// as they are and no signal is sent, which lets Post and Refresh choose a row themselves.
bool TDDDataSet::Locate(const QVariantList &keyValues)
{
    const TDDAccess &r = *m_record;
    for (int row = 0; row < m_model.Count(); ++row) {
        bool same = true;
        for (int k = 0; k < r.KeyFieldNames.size() && same; ++k) {
            const int index = FieldIndex(r.KeyFieldNames[k]);
            same = SameKey(r.TableDesc.FieldDescByIndex(index)->FieldType,
                           m_model.RowAt(row).Values.value(index), keyValues.value(k));
        }
        if (same) {
            m_row = row;
            ShowRow(row);
            emit AfterScroll();
            emit DataChanged();
            return true;
        }
    }
    return false;
}

// True already on the first row, not only after a step before it; Eof does the same at the last
// row. In a list of one row both are true.
bool TDDDataSet::Bof() const
{
    return IsEmpty() || m_row <= 0;
}

bool TDDDataSet::Eof() const
{
    return IsEmpty() || m_row >= m_model.Count() - 1;
}

// True means no edit is pending any more. On false the record still holds the user's input, so a
// caller must stop before overwriting it.
bool TDDDataSet::CheckBrowseMode()
{
    return !Editing() || Post();
}

bool TDDDataSet::MoveTo(int row)
{
    if (!Active() || row < 0 || row >= m_model.Count())
        return false;
    // Moving to the current row while editing goes on to the post below, so such a move stores the
    // edit.
    if (row == m_row && !Editing())
        return true;
    if (!CheckBrowseMode())
        return false;
    m_row = row;
    ShowRow(row);
    emit AfterScroll();
    emit DataChanged();
    return true;
}

bool TDDDataSet::SetCurrentRow(int row)
{
    // Selecting the row being edited must not post it. During an insert m_row still names the row
    // shown before, so choosing that one is a real move and goes through MoveTo.
    if (row == m_row && m_state != dsInsert)
        return true;
    return MoveTo(row);
}

void TDDDataSet::First()
{
    MoveTo(0);
}

void TDDDataSet::Prior()
{
    if (m_row > 0)
        MoveTo(m_row - 1);
}

void TDDDataSet::Next()
{
    if (m_row + 1 < m_model.Count())
        MoveTo(m_row + 1);
}

void TDDDataSet::Last()
{
    // For an empty list this asks for row -1, which MoveTo refuses.
    MoveTo(m_model.Count() - 1);
}

void TDDDataSet::Insert()
{
    // A pending edit is posted first because InitData would overwrite it in the record. m_row
    // stays unchanged, so Cancel can return to it.
    if (!CanModify() || !CheckBrowseMode())
        return;
    m_record->InitData();
    SetState(dsInsert);
    emit AfterInsert();
    emit DataChanged();
}

void TDDDataSet::Edit()
{
    if (!CanModify() || IsEmpty() || Editing() || m_row < 0)
        return;
    // Loaded again so that editing starts from the listed values even if the record was changed in
    // the meantime.
    ShowRow(m_row);
    SetState(dsEdit);
    emit AfterEdit();
    emit DataChanged();
}

// Goes through the columns in dictionary order and stops at the first fault, so one message
// appears and one field is named.
bool TDDDataSet::CheckRecord()
{
    TDDAccess &r = *m_record;
    for (int i = 0; i < r.TableDesc.Count(); ++i) {
        const TDDFieldDesc *d = r.TableDesc.FieldDescByIndex(i);
        QVariant value = r.FieldValues.GetValue(d->FieldName);
        // A counter column gets its number only while the row is inserted.
        const bool numberedLater = d->AutoInc && m_state == dsInsert;
        if (d->Mandatory && !numberedLater) {
            // Works on the local copy, so the check leaves the record's own value alone.
            TDDBasic::SetNull(d->FieldType, value);
            if (TDDBasic::IsNull(d->FieldType, value)) {
                ShowMsgDlg(MissingValueText(d->Caption),
                           mtInformation, mbOK, 0);
                emit FieldRefused(d->FieldName);
                return false;
            }
        }
        // With a limit of 10, ten characters pass and eleven are refused; a limit of 0 means none.
        if (d->MaxLength > 0 && FieldClassOf(d->FieldType) == TFieldClass::Text
            && value.toString().size() > d->MaxLength) {
            ShowMsgDlg(QStringLiteral("Das Feld \"%1\" darf höchstens %2 Zeichen lang sein. "
                                      "Bitte kürzen Sie die Angabe.")
                           .arg(d->Caption)
                           .arg(d->MaxLength),
                       mtWarning, mbOK, 0);
            emit FieldRefused(d->FieldName);
            return false;
        }
    }
    return true;
}

// Returns true when nothing is being edited. Hooks run before CheckRecord because they may still
// fill the record. Up to the save, each refusal returns with the state unchanged, so the user can
// go on editing.
bool TDDDataSet::Post()
{
    if (!Editing())
        return true;
    try {
        for (const auto &hook : m_beforePost)
            if (!hook())
                return false;
    } catch (const ESilentAbort &) {
        return false; // its message has been shown and the field has the focus
    }
    if (!CheckRecord())
        return false;
    const bool inserting = m_state == dsInsert;
    // What the save says of the stored row comes after the window shows that row; a save that
    // did not store drops it, as its rollback does.
    TStoredNoticeDefer notices;
    const bool stored = inserting ? m_record->Insert() : m_record->Update();
    if (!stored)
        return false;
    // Copied after the save, since a counter column has its number only then.
    const QVariantList key = m_record->KeyFieldValues;
    // The row is stored by now, so editing ends even if the read below fails; that failure is
    // reported and the old list stays.
    SetState(dsBrowse);
    try {
        ReadRows();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
    if (!Locate(key)) {
        // The stored row may be missing from the list, for instance when the statement filters it
        // out. The old position is then kept within bounds: row 4 becomes 3 if four rows are left,
        // and -1 becomes 0 once there are rows.
        m_row = qMin(m_row, m_model.Count() - 1);
        if (m_row < 0 && m_model.Count() > 0)
            m_row = 0;
        ShowRow(m_row);
    }
    emit AfterPost();
    emit AfterScroll();
    emit DataChanged();
    notices.Say();
    return true;
}

void TDDDataSet::Cancel()
{
    if (!Editing())
        return;
    // Nothing was written to the list, so showing the current row again undoes the edit or leaves
    // the new row behind.
    SetState(dsBrowse);
    ShowRow(m_row);
    emit AfterCancel();
    emit DataChanged();
}

void TDDDataSet::Delete()
{
    if (m_state == dsInsert) {
        Cancel(); // a row not yet stored is simply dropped
        return;
    }
    if (!CanModify() || IsEmpty() || m_row < 0)
        return;
    // The unsaved changes are dropped first, so the hooks and the delete meet the row as it is
    // listed.
    if (m_state == dsEdit)
        Cancel();
    for (const auto &hook : m_beforeDelete)
        if (!hook())
            return;
    // Hooks may have altered the record; this makes sure the delete works on the current row.
    ShowRow(m_row);
    // A delete that failed has been reported; the rows are read anew either way.
    (void)m_record->Delete();
    // Read anew in every case: a row deleted elsewhere leaves the list as well.
    try {
        ReadRows();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
    // The index stays, so the following row moves up into place. After deleting the last of five
    // rows, index 4 becomes 3; an emptied list gives -1.
    m_row = qMin(m_row, m_model.Count() - 1);
    ShowRow(m_row);
    emit AfterDelete();
    emit AfterScroll();
    emit DataChanged();
}

void TDDDataSet::Refresh()
{
    if (!Active() || !CheckBrowseMode())
        return;
    // Taken after CheckBrowseMode, because posting an edit can change the current row and its key.
    const QVariantList key = m_record->KeyFieldValues;
    try {
        ReadRows();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
    if (!Locate(key)) {
        // The empty list is handled apart because qBound needs a lower bound no greater than the
        // upper one. Row 7 in a list cut to five rows becomes 4.
        m_row = m_model.Count() > 0 ? qBound(0, m_row, m_model.Count() - 1) : -1;
        ShowRow(m_row);
        emit AfterScroll();
        emit DataChanged();
    }
}
