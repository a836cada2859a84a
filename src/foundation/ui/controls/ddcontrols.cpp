/*
 * Carries values between the columns of a TDDAccess record and the Qt widgets of a form. A control
 * is first set up from the column's description, then filled from the record, and later read back
 * into it with a check that can stop the save by throwing ESilentAbort. Set-up, filling and
 * reading each find the kind of control by a chain of qobject_cast, in which derived classes must
 * come before their bases. Values pass through three converters, to number, moment or text, so
 * that a control need not know the column's type. The lookup drop-down and the radio group defined
 * here turn a key or an index into the row or button shown.
 */
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/ddnumberedit.h"

#include "foundation/core/datetime.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <climits>
#include <cmath>

namespace {

// The widest range a number edit offers when the dictionary names none; kept small enough for
// the edit to stay a sensible width.
constexpr double kOpenNumber = 999999999.99;
// Dynamic property in which SetReadOnlyLook keeps the focus policy a control had before its first
// call.
const char *const kFocusPolicyProperty = "ddFocusPolicy";

// Returns the description itself, not a copy. An unknown column ends in an exception, so callers
// use the result without a null check.
const TDDFieldDesc &DescOf(TDDAccess &access, const QString &FieldName)
{
    const TDDFieldDesc *desc = access.TableDesc.FieldDescByName(FieldName);
    if (!desc)
        throw EGastrionError(
            QStringLiteral("%1: Feld '%2' nicht gefunden").arg(access.Tablename, FieldName));
    return *desc;
}

// SetNull works on its argument in place, hence the copy. A value that cannot be converted counts
// as 0.
double NumberOf(const QVariant &value)
{
    QVariant in = value;
    TDDBasic::SetNull(TFieldType::ftFloat, in);
    QVariant out;
    return ConvertToFieldClass(TFieldType::ftFloat, in, out, nullptr) ? out.toDouble() : 0.0;
}

// Works like NumberOf; a value that cannot be converted becomes a default TDateTime, which the
// date input shows as empty.
TDateTime MomentOf(const QVariant &value)
{
    QVariant in = value;
    TDDBasic::SetNull(TFieldType::ftDateTime, in);
    QVariant out;
    return ConvertToFieldClass(TFieldType::ftDateTime, in, out, nullptr) ? out.value<TDateTime>()
                                                                         : TDateTime();
}

// Gives the text for line edits, memos and combo boxes, and the form in which lookup keys are
// compared. Day 0 becomes the empty text, and values other than moments go through QVariant's own
// conversion.
QString TextOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<TDateTime>()) {
        const TDateTime moment = value.value<TDateTime>();
        if (moment.isZero())
            return QString();
        // Date and time apart: a wall-clock moment in a clock change has no local QDateTime.
        const QString date = moment.date().toString(QStringLiteral("dd.MM.yyyy"));
        // Midnight counts as no time of day: 20.07.2021 00:00 gives "20.07.2021", while 14:30 on
        // that day gives "20.07.2021 14:30:00".
        if (moment.time() == QTime(0, 0))
            return date;
        return date + u' ' + moment.time().toString(QStringLiteral("HH:mm:ss"));
    }
    return value.toString();
}

// The range a column's description gives. An absent value reads as 0 in the dictionary, so a
// maximum of 0 stands for none: the upper end stays open, and with a minimum of 0 as well the
// lower end too.
void RangeOf(const TDDFieldDesc &desc, double openLow, double openHigh, double &low, double &high)
{
    const double min = desc.MinValue.toDouble();
    const double max = desc.MaxValue.toDouble();
    // With a minimum of 5 and a maximum of 0 the range runs from 5 to openHigh.
    if (max == 0) {
        low = min == 0 ? openLow : min;
        high = openHigh;
    } else if (max > min) {
        low = min;
        high = max;
    } else {
        // A maximum other than 0 that does not exceed the minimum makes the description unusable,
        // so both ends stay open: 10 to 5 is dropped, and so is 3 to 3.
        low = openLow;
        high = openHigh;
    }
}

void SetupNumberEdit(QDoubleSpinBox *edit, const TDDFieldDesc &desc, bool readOnly)
{
    // A spin box keeps its input within the range, so the maximum also limits the digits of
    // the whole part.
    // ",#." and "0.00;0.00;#.": zero shows empty; a negative amount keeps its sign.
    auto *numberEdit = qobject_cast<TDDNumberEdit *>(edit);
    // Types other than these two keep the decimals and the separator the control already has, such
    // as those CreateDDFieldControl gave it.
    if (desc.FieldType == TFieldType::ftInteger) {
        edit->setDecimals(0);
        edit->setGroupSeparatorShown(true);
        if (numberEdit)
            numberEdit->SetZeroEmpty(true);
    } else if (desc.FieldType == TFieldType::ftFloat) {
        edit->setDecimals(2);
        edit->setGroupSeparatorShown(false);
        if (numberEdit)
            numberEdit->SetZeroEmpty(true);
    }
    double low = 0, high = 0;
    // The decimals are settled by now, and setRange rounds both ends to them: without decimals the
    // open upper end of 999999999.99 becomes 1000000000.
    RangeOf(desc, -kOpenNumber, kOpenNumber, low, high);
    edit->setRange(low, high);
    edit->setReadOnly(readOnly);
    SetReadOnlyLook(edit, readOnly);
}

void SetupSpinEdit(QSpinBox *edit, const TDDFieldDesc &desc)
{
    double low = 0, high = 0;
    RangeOf(desc, double(INT_MIN), double(INT_MAX), low, high);
    // Rounding inwards keeps every whole number offered within the described range: 0.5 to 9.7
    // becomes 1 to 9.
    edit->setRange(int(std::ceil(low)), int(std::floor(high)));
    edit->setEnabled(!desc.Readonly);
}

// Brings forward the tab pages that hold the control and gives it the focus when it can take it.
void FocusControl(QWidget *control)
{
    // A QTabWidget keeps its pages in an inner QStackedWidget, so a widget whose parent is such a
    // stack and whose grandparent is a tab widget is a page. The walk goes on to the top and so
    // opens nested tab widgets as well; a stack outside a tab widget is passed over.
    for (QWidget *w = control; w && w->parentWidget(); w = w->parentWidget())
        if (qobject_cast<QStackedWidget *>(w->parentWidget()))
            if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget()->parentWidget()))
                tabs->setCurrentWidget(w);
    QWidget *target = control;
    if (auto *group = qobject_cast<TDDRadioGroup *>(control)) {
        // The frame itself is not the target: the ticked button gets the focus, or the first one
        // when none is ticked. A group without buttons leaves the focus where it is.
        const int index = qMax(group->ItemIndex(), 0);
        target = group->Button(index);
        if (!target)
            return;
    }
    // Has to follow the loop above, because a control on a hidden page is not visible and would be
    // passed over.
    if (target->isEnabled() && target->isVisible() && target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::OtherFocusReason);
    // A refused date is typed anew as a whole.
    if (auto *date = qobject_cast<TDDDateEdit *>(target))
        date->selectAll();
}

} // namespace

void SetReadOnlyLook(QWidget *control, bool readOnly)
{
    // Saved only once. On a second read-only call the current policy is already ClickFocus, and
    // saving that would keep the control out of the tab order even after it becomes writable
    // again.
    if (!control->property(kFocusPolicyProperty).isValid())
        control->setProperty(kFocusPolicyProperty, int(control->focusPolicy()));
    control->setFocusPolicy(readOnly
                                ? Qt::ClickFocus
                                : Qt::FocusPolicy(control->property(kFocusPolicyProperty).toInt()));
    // Only the active and inactive looks: a disabled control keeps the disabled look.
    QPalette palette = control->palette();
    // The writable colour comes from the application's palette for this kind of control, not from
    // the control, whose own Base may still hold the grey of an earlier read-only call.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base,
                         readOnly ? palette.color(group, QPalette::Button)
                                  : QApplication::palette(control).color(group, QPalette::Base));
    control->setPalette(palette);
}

TDDLookupComboBox::TDDLookupComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
}

void TDDLookupComboBox::SetLookupRows(TQuery &rows, const QString &displayField,
                                      const QString &keyField)
{
    // Reads from the query's current row to its end, so the query is used up afterwards. Keys go
    // through TextOf just as in SetKeyValue, so that both sides of the comparison have the same
    // form.
    QList<QPair<QString, QString>> items;
    for (; !rows.Eof(); rows.Next())
        items.append({rows.AsString(displayField), TextOf(rows.FieldByName(keyField))});
    SetLookupRows(items);
}

void TDDLookupComboBox::SetLookupRows(const QList<QPair<QString, QString>> &displayAndKey)
{
    // Must be read before clear(): a row the user picked is known only by the current index, and
    // without it KeyValue would fall back to the older m_key.
    const QVariant key = KeyValue();
    // Swapping the rows is no choice by the user, so listeners hear nothing of the index changes
    // in between.
    const QSignalBlocker block(this);
    clear();
    for (const auto &[display, rowKey] : displayAndKey)
        addItem(display, rowKey);
    // Set before SetKeyValue, which chooses the placeholder by it. It becomes true for an empty
    // list too.
    m_hasLookup = true;
    SetKeyValue(key);
}

void TDDLookupComboBox::SetKeyValue(const QVariant &key)
{
    const QString text = TextOf(key);
    // The key is kept as text whatever type came in, and an empty text is kept as a null QVariant.
    m_key = text.isEmpty() ? QVariant() : QVariant(text);
    int found = -1;
    // The first matching row wins when keys repeat. An empty key is not searched for, so it
    // selects no row, not even one with an empty key.
    if (!text.isEmpty())
        for (int i = 0; i < count() && found < 0; ++i)
            if (itemData(i).toString().compare(text, Qt::CaseInsensitive) == 0)
                found = i;
    // With -1 no row is chosen and KeyValue answers with m_key. With a match it answers with the
    // row's own spelling: set "ab", find the row "AB", and "AB" is read back.
    setCurrentIndex(found);
    // Without lookup rows there is nothing to show the key by but the key itself.
    setPlaceholderText(m_hasLookup ? QString() : text);
}

QVariant TDDLookupComboBox::KeyValue() const
{
    // The current row goes before m_key, which a pick by the user leaves unchanged.
    const int index = currentIndex();
    return index >= 0 ? itemData(index) : m_key;
}

void TDDLookupComboBox::showPopup()
{
    // QComboBox has no read-only state of its own. The control stays enabled, so the popup, the
    // keys and the wheel are each stopped in their own handler.
    if (!m_readOnly)
        QComboBox::showPopup();
}

void TDDLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    // Tab and the like still move on; keys that would pick a row do nothing.
    if (m_readOnly && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        // An ignored key goes on to the parent widget, so a dialog still gets Escape or Return.
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TDDLookupComboBox::wheelEvent(QWheelEvent *event)
{
    if (m_readOnly) {
        // Passed on to the parent, so that a scroll area around the control still scrolls.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

// Button group and layout are children of the box and are deleted with it; the group is exclusive
// by default, so ticking one button unticks the others.
TDDRadioGroup::TDDRadioGroup(QWidget *parent)
    : QGroupBox(parent), m_group(new QButtonGroup(this)), m_layout(new QVBoxLayout(this))
{
}

TDDRadioGroup::TDDRadioGroup(const QString &title, const QStringList &items, QWidget *parent)
    : TDDRadioGroup(parent)
{
    setTitle(title);
    SetItems(items);
}

void TDDRadioGroup::SetItems(const QStringList &items)
{
    // Deleting a button also takes it out of the layout. The loop runs over its own list, since
    // removeButton changes the group's.
    const QList<QAbstractButton *> old = m_group->buttons();
    for (QAbstractButton *button : old) {
        m_group->removeButton(button);
        delete button;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        // The id is the item's index. Button, ItemIndex and SetItemIndex rely on this. New buttons
        // start unticked, so ItemIndex is -1 after a change of items.
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
}

QStringList TDDRadioGroup::Items() const
{
    QStringList items;
    for (QAbstractButton *button : m_group->buttons())
        items << button->text();
    return items;
}

QRadioButton *TDDRadioGroup::Button(int index) const
{
    // Null for an index that has no button.
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

int TDDRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TDDRadioGroup::SetItemIndex(int index)
{
    // An index without a button, such as -1 or 3 in a group of three items, unticks everything
    // instead.
    if (QAbstractButton *button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group cannot untick its last ticked button.
    m_group->setExclusive(false);
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(false);
    // Exclusiveness has to come back, or the user could tick several buttons at once.
    m_group->setExclusive(true);
}

void SetupDDControl(TDDAccess &access, QWidget *control, const QString &FieldName, bool override)
{
    // Throws for an unknown column before anything on the control is changed.
    const TDDFieldDesc &desc = DescOf(access, FieldName);
    const bool readOnly = desc.Readonly && !override;
    const int maxLength = desc.MaxLength > 0 ? desc.MaxLength : 32767;

    // TDDLookupComboBox is a QComboBox and TDDDateEdit is a QLineEdit, so each is asked for ahead
    // of its base; otherwise the base's branch would take it. A new derived control needs the same
    // care here and in the two value functions.
    if (auto *lookup = qobject_cast<TDDLookupComboBox *>(control)) {
        // A blank table name leaves the rows alone, so a drop-down filled by the form keeps its
        // own.
        if (!desc.luTable.trimmed().isEmpty()) {
            const std::unique_ptr<TQuery> rows = DDBasic->GetLookupSetA(desc.luTable);
            lookup->SetLookupRows(*rows, desc.luTableField, desc.luTableIndexField);
        }
        lookup->SetReadOnly(readOnly);
        SetReadOnlyLook(lookup, readOnly);
    } else if (auto *dateEdit = qobject_cast<TDDDateEdit *>(control)) {
        // The column's maximum length is not applied here: the date input keeps the 19 characters
        // set in its constructor, enough for "20.07.2021 14:30:00".
        dateEdit->SetCalendarTitle(desc.Caption);
        dateEdit->setReadOnly(readOnly);
        SetReadOnlyLook(dateEdit, readOnly);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setMaxLength(maxLength);
        edit->setReadOnly(readOnly);
        SetReadOnlyLook(edit, readOnly);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        // Gets the described length as it stands, without the 32767 used for line edits when none
        // is given.
        SetMemoMaxLength(memo, desc.MaxLength);
        memo->setReadOnly(readOnly);
        SetReadOnlyLook(memo, readOnly);
    } else if (auto *richMemo = qobject_cast<QTextEdit *>(control)) {
        richMemo->setReadOnly(readOnly);
        SetReadOnlyLook(richMemo, readOnly);
    } else if (auto *timeEdit = qobject_cast<QTimeEdit *>(control)) {
        timeEdit->setReadOnly(readOnly);
        SetReadOnlyLook(timeEdit, readOnly);
    } else if (auto *numberEdit = qobject_cast<QDoubleSpinBox *>(control)) {
        SetupNumberEdit(numberEdit, desc, readOnly);
    } else if (auto *spinEdit = qobject_cast<QSpinBox *>(control)) {
        SetupSpinEdit(spinEdit, desc);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // Only an editable combo box has a line edit; for the others this is null.
        if (QLineEdit *comboText = combo->lineEdit())
            comboText->setMaxLength(maxLength);
        combo->setEnabled(!desc.Readonly);
    } else if (qobject_cast<QCheckBox *>(control) || qobject_cast<TDDRadioGroup *>(control)) {
        control->setEnabled(!desc.Readonly);
    }
}

void InitDDControl(TDDAccess &access, QWidget *control, const QString &FieldName)
{
    SetupDDControl(access, control, FieldName, false);
}

void SetDDControlValue(QWidget *control, const QVariant &Value)
{
    if (auto *lookup = qobject_cast<TDDLookupComboBox *>(control)) {
        lookup->SetKeyValue(Value);
    } else if (auto *dateEdit = qobject_cast<TDDDateEdit *>(control)) {
        dateEdit->SetMoment(MomentOf(Value));
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // QLineEdit cuts the text to its maximum length, so the set-up should have run before.
        edit->setText(TextOf(Value));
        edit->setCursorPosition(0); // a text longer than its field is read from its start
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        memo->setPlainText(TextOf(Value));
    } else if (auto *richMemo = qobject_cast<QTextEdit *>(control)) {
        richMemo->setPlainText(TextOf(Value));
    } else if (auto *timeEdit = qobject_cast<QTimeEdit *>(control)) {
        timeEdit->setTime(MomentOf(Value).time());
    } else if (auto *numberEdit = qobject_cast<QDoubleSpinBox *>(control)) {
        // A spin box forces the value into its range and rounds it to its decimals: with a range
        // of 0 to 10 a 12 shows as 10 and is read back as 10.
        numberEdit->setValue(NumberOf(Value));
    } else if (auto *spinEdit = qobject_cast<QSpinBox *>(control)) {
        spinEdit->setValue(int(std::lround(NumberOf(Value))));
    } else if (auto *group = qobject_cast<TDDRadioGroup *>(control)) {
        // -1 unticks all items. A value that is no number counts as 0 and ticks the first one.
        group->SetItemIndex(int(std::lround(NumberOf(Value))));
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        // Exactly 1 is needed; 2 or -1 leaves the box unticked.
        check->setChecked(NumberOf(Value) == 1.0);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        const QString text = TextOf(Value);
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        // Comes after setCurrentIndex, which would overwrite the edit text with that of the row,
        // or clear it for -1.
        if (combo->isEditable())
            combo->setEditText(text);
    }
}

QVariant GetDDControlValue(QWidget *control)
{
    if (auto *lookup = qobject_cast<TDDLookupComboBox *>(control))
        return lookup->KeyValue();
    if (auto *dateEdit = qobject_cast<TDDDateEdit *>(control))
        return QVariant::fromValue(dateEdit->Moment());
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        return memo->toPlainText();
    if (auto *richMemo = qobject_cast<QTextEdit *>(control))
        return richMemo->toPlainText();
    if (auto *timeEdit = qobject_cast<QTimeEdit *>(control))
        return QVariant::fromValue(TDateTime::fromDate(TDateTime::DayZeroDate(), timeEdit->time()));
    if (auto *numberEdit = qobject_cast<QDoubleSpinBox *>(control))
        return numberEdit->value();
    if (auto *spinEdit = qobject_cast<QSpinBox *>(control))
        return double(spinEdit->value());
    if (auto *group = qobject_cast<TDDRadioGroup *>(control))
        return group->ItemIndex();
    if (auto *check = qobject_cast<QCheckBox *>(control))
        return check->isChecked() ? 1 : 0;
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    return QVariant();
}

void FieldToDDControl(TDDAccess &access, QWidget *control, const QString &FieldName)
{
    SetDDControlValue(control, access.FieldValues.GetValue(FieldName));
}

void DDControlToField(TDDAccess &access, QWidget *control, const QString &FieldName)
{
    // Looked up first, so that an unknown column throws before the record is touched.
    const TDDFieldDesc &desc = DescOf(access, FieldName);
    // Checked before storing, because Moment() gives day 0 for unreadable text and would replace
    // the record's date with "no date". On refusal the record keeps its old value.
    if (auto *dateEdit = qobject_cast<TDDDateEdit *>(control);
        dateEdit && !dateEdit->IsValidInput()) {
        ShowMsgDlg(QStringLiteral("\"%1\" ist kein gültiges Datum. Bitte geben Sie das Datum als "
                                  "Tag.Monat.Jahr ein, zum Beispiel 20.07.2021.")
                       .arg(dateEdit->text().trimmed()),
                   mtWarning, mbOK, 0);
        FocusControl(control);
        throw ESilentAbort();
    }
    access.FieldValues.SetValue(FieldName, GetDDControlValue(control));
    if (!desc.Mandatory)
        return;
    // Checked as the record holds it, so that a text "0" in a number column counts as 0.
    QVariant value = access.FieldValues.GetValue(FieldName);
    // SetNull works on this local copy, so the value in the record stays as stored.
    TDDBasic::SetNull(desc.FieldType, value);
    if (!TDDBasic::IsNull(desc.FieldType, value))
        return;
    ShowMsgDlg(MissingValueText(desc.Caption), mtInformation, mbOK, 0);
    FocusControl(control);
    throw ESilentAbort();
}

QWidget *CreateDDFieldControl(QWidget *parent, const TDDFieldDesc &desc, int top, int left,
                              int height, int width)
{
    QWidget *control = nullptr;
    // An empty name or a single blank means no lookup table. The drop-down is created without
    // rows; SetupDDControl loads them.
    if (!desc.luTable.isEmpty() && desc.luTable != u" ") {
        control = new TDDLookupComboBox(parent);
    } else {
        switch (desc.FieldType) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftBoolean:
        case TFieldType::ftFloat:
        case TFieldType::ftAutoInc:
        case TFieldType::ftLargeint:
        case TFieldType::ftCurrency: {
            auto *edit = new TDDNumberEdit(parent);
            edit->setDecimals(FieldClassOf(desc.FieldType) == TFieldClass::Float ? 2 : 0);
            // Open range for now; SetupNumberEdit narrows it to the described one.
            edit->setRange(-kOpenNumber, kOpenNumber);
            control = edit;
            break;
        }
        case TFieldType::ftDate:
        case TFieldType::ftDateTime:
            control = new TDDDateEdit(parent);
            break;
        case TFieldType::ftTime: {
            auto *edit = new QTimeEdit(parent);
            edit->setDisplayFormat(QStringLiteral("HH:mm"));
            control = edit;
            break;
        }
        default:
            // Types not listed above get a line edit only if they belong to the text class; for
            // the rest control stays null, and callers must check for that.
            if (FieldClassOf(desc.FieldType) == TFieldClass::Text)
                control = new QLineEdit(parent);
            break;
        }
    }
    if (control) {
        control->setObjectName(desc.FieldName);
        // setGeometry takes left before top, the reverse of this function's parameters. The
        // control is not shown here; under a parent that is already visible it needs a show() of
        // its own.
        control->setGeometry(left, top, width, height);
    }
    return control;
}

QComboBox *CreateComboBox(QWidget *parent, const QStringList &items, int ItemIndex, int top,
                          int left, int height, int width)
{
    auto *combo = new QComboBox(parent);
    combo->addItems(items);
    // With three items, 0 to 2 select a row; 3 or -1 selects none, which also undoes the first row
    // Qt selects when items are added.
    combo->setCurrentIndex(ItemIndex >= 0 && ItemIndex < items.size() ? ItemIndex : -1);
    combo->setGeometry(left, top, width, height);
    return combo;
}
