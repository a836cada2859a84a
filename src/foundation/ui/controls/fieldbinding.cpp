/*
 * Moves values between a record and the controls bound to its columns, and notices changes by the
 * user. AddControl checks the column, prepares the control and connects its change signals; after
 * that Show or Clear fills the controls, Take writes them back and IsDirty compares them with what
 * was last shown. The lists m_fields and m_shown run in parallel by index, so controls are bound
 * before the values are shown. While m_showing is set, change signals are not passed on as Edited.
 */
#include "foundation/ui/controls/fieldbinding.h"

#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>

namespace {

// Moments are compared as values: a custom type in a QVariant has no text unless a converter is
// registered, so two different moments could look equal. An empty variant then counts as a default
// TDateTime. Everything else is compared as text, so the number 5 equals "5" and no value equals
// an empty string.
bool SameShown(const QVariant &a, const QVariant &b)
{
    const QMetaType moment = QMetaType::fromType<TDateTime>();
    if (a.metaType() == moment || b.metaType() == moment)
        return a.value<TDateTime>() == b.value<TDateTime>();
    return a.toString() == b.toString();
}

} // namespace

// The record is held by reference and has to live as long as the binding is used.
TFieldBinding::TFieldBinding(TDDAccess &access, QObject *parent) : QObject(parent), m_access(access)
{
}

void TFieldBinding::AddPending()
{
    for (const auto &[control, column] : std::as_const(m_pending))
        AddControl(control, column);
    // Emptied so that a second call does not bind the same controls twice.
    m_pending.clear();
}

void TFieldBinding::AddControl(QWidget *control, const QString &column)
{
    // Checked before anything is changed, so an unknown column leaves neither the control nor the
    // list of fields touched.
    if (!m_access.TableDesc.FieldDescByName(column))
        throw EGastrionError(
            QStringLiteral("%1: Feld '%2' nicht gefunden").arg(m_access.Tablename, column));
    if (control->objectName().isEmpty())
        control->setObjectName(column);
    m_fields.append({control, column});
    InitDDControl(m_access, control, column);
    // Watching starts after the preparation, so setting up the control here is not taken for an
    // edit.
    WatchEdits(control);
}

void TFieldBinding::WatchEdits(QWidget *control)
{
    // The guard is needed for signals such as textChanged and valueChanged, which also fire when
    // the program sets a value; textEdited, activated and clicked come from the user alone.
    const auto edited = [this] {
        if (!m_showing)
            emit Edited();
    };
    // A date edit is a line edit too, so it is tested first; otherwise its DateEdited signal would
    // be missed. A control of a kind not named in this chain sends no Edited, though IsDirty still
    // compares it.
    if (auto *date = qobject_cast<TDDDateEdit *>(control)) {
        connect(date, &QLineEdit::textEdited, this, edited);
        connect(date, &TDDDateEdit::DateEdited, this, edited);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        connect(edit, &QLineEdit::textEdited, this, edited);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        connect(memo, &QPlainTextEdit::textChanged, this, edited);
    } else if (auto *rich = qobject_cast<QTextEdit *>(control)) {
        connect(rich, &QTextEdit::textChanged, this, edited);
    } else if (auto *time = qobject_cast<QTimeEdit *>(control)) {
        connect(time, &QTimeEdit::timeChanged, this, edited);
    } else if (auto *number = qobject_cast<QDoubleSpinBox *>(control)) {
        connect(number, &QDoubleSpinBox::valueChanged, this, edited);
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        connect(spin, &QSpinBox::valueChanged, this, edited);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        connect(combo, &QComboBox::activated, this, edited);
        // Just an editable drop-down has a line edit; typing there does not send activated.
        if (combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, edited);
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        connect(check, &QCheckBox::clicked, this, edited);
    } else if (auto *group = qobject_cast<TDDRadioGroup *>(control)) {
        for (QAbstractButton *button : group->findChildren<QAbstractButton *>())
            connect(button, &QAbstractButton::clicked, this, edited);
    }
}

void TFieldBinding::AddLabelRow(QFormLayout *form, QWidget *control, const QString &column)
{
    form->addRow(Label(column, form->parentWidget()), control);
}

QString TFieldBinding::Caption(const QString &column) const
{
    const TDDFieldDesc *desc = m_access.TableDesc.FieldDescByName(column);
    return desc ? desc->Caption : column;
}

QLabel *TFieldBinding::Label(const QString &column, QWidget *parent) const
{
    auto *label = new QLabel(Caption(column) + u':', parent);
    label->setObjectName(QStringLiteral("lbl") + column);
    // The buddy is found among the bound fields, which is why AddRow binds the control before it
    // makes the label.
    label->setBuddy(Control(column));
    return label;
}

void TFieldBinding::Init()
{
    for (const auto &[control, column] : m_fields)
        InitDDControl(m_access, control, column);
}

void TFieldBinding::Show()
{
    m_showing = true;
    m_shown.clear();
    for (const auto &[control, column] : m_fields) {
        FieldToDDControl(m_access, control, column);
        // The value is read back from the control and not from the record, so a control that
        // rounds or cuts what it is given does not look changed at once.
        m_shown.append(GetDDControlValue(control));
    }
    m_showing = false;
}

void TFieldBinding::Clear()
{
    m_showing = true;
    m_shown.clear();
    for (const auto &field : std::as_const(m_fields)) {
        SetDDControlValue(field.first, QVariant());
        m_shown.append(GetDDControlValue(field.first));
    }
    m_showing = false;
}

// Writes field by field: if the second of three is refused, the first is already in the record and
// the third is not.
void TFieldBinding::Take()
{
    for (const auto &[control, column] : m_fields)
        DDControlToField(m_access, control, column);
}

bool TFieldBinding::IsDirty() const
{
    // Compares states, not events: a text changed and then typed back is clean again, although
    // Edited was sent. Before the first Show, value(i) gives an empty variant, so a control that
    // already holds text counts as changed.
    for (int i = 0; i < m_fields.size(); ++i)
        if (!SameShown(GetDDControlValue(m_fields[i].first), m_shown.value(i)))
            return true;
    return false;
}

QWidget *TFieldBinding::Control(const QString &column) const
{
    for (const auto &[control, bound] : m_fields)
        if (bound.compare(column, Qt::CaseInsensitive) == 0)
            return control;
    return nullptr;
}

bool TFieldBinding::Focus(const QString &column) const
{
    QWidget *control = Control(column);
    if (!control)
        return false;
    // Qt keeps the pages of a tab widget in an inner stacked widget, so w is a page when its
    // parent is such a stack and the tab widget is one level above. The climb goes on to the top,
    // which also opens the outer pages of nested tabs, before the control gets the focus.
    for (QWidget *w = control; w && w->parentWidget(); w = w->parentWidget())
        if (qobject_cast<QStackedWidget *>(w->parentWidget()))
            if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget()->parentWidget()))
                tabs->setCurrentWidget(w);
    control->setFocus(Qt::OtherFocusReason);
    // A date is typed anew as a whole; other text is continued at its end.
    if (auto *date = qobject_cast<TDDDateEdit *>(control))
        date->selectAll();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setCursorPosition(int(edit->text().size()));
    return true;
}

void TFieldBinding::SetEnabled(bool enabled)
{
    for (const auto &field : m_fields)
        field.first->setEnabled(enabled);
}

void TFieldBinding::SetColor(const QColor &color)
{
    for (const auto &field : m_fields) {
        QWidget *control = field.first;
        // Check boxes and radio groups have no edit background and are passed over.
        if (!qobject_cast<QLineEdit *>(control) && !qobject_cast<QPlainTextEdit *>(control)
            && !qobject_cast<QTextEdit *>(control) && !qobject_cast<QComboBox *>(control)
            && !qobject_cast<QAbstractSpinBox *>(control))
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(control); edit && edit->isReadOnly())
            continue; // keeps its read-only look
        // Only the active and inactive looks: a disabled control keeps the disabled look.
        QPalette palette = control->palette();
        palette.setColor(QPalette::Active, QPalette::Base, color);
        palette.setColor(QPalette::Inactive, QPalette::Base, color);
        control->setPalette(palette);
    }
}
