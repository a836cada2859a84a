#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

class QFormLayout;
class QLabel;
class QWidget;
class TDDAccess;

// The controls of a data window bound to the columns of its record, each pair declared once.
// The dictionary is the declaration: a control is prepared from its column's description
// (length, read-only state, lookup rows, range) and its label carries the column's caption.
// The binding shows the record in the controls, takes them back into it (with the mandatory
// check of the dictionary-bound controls, which names the field, focuses it and aborts) and
// tells whether the user changed anything since the record was shown.
class TFieldBinding : public QObject
{
    Q_OBJECT

public:
    explicit TFieldBinding(TDDAccess &access, QObject *parent = nullptr);

    // Binds a control to a column and prepares it; a control without a name is named after the
    // column. Throws EGastrionError for a column the record does not describe.
    template<class TControl> TControl *Add(TControl *control, const QString &column)
    {
        AddControl(control, column);
        return control;
    }
    // The same, with a row "Caption:" and the control in a form layout.
    template<class TControl>
    TControl *AddRow(QFormLayout *form, TControl *control, const QString &column)
    {
        AddControl(control, column);
        AddLabelRow(form, control, column);
        return control;
    }

    // Names the control after the column and binds it by AddPending, in the order given: for a
    // form that builds its pages before its record's description is read (on its first show).
    template<class TControl> TControl *AddLater(TControl *control, const QString &column)
    {
        control->setObjectName(column);
        m_pending.append({control, column});
        return control;
    }
    // Binds the controls of AddLater.
    void AddPending();

    // The column's caption from the dictionary.
    QString Caption(const QString &column) const;
    // A label "Caption:" whose buddy is the column's control.
    QLabel *Label(const QString &column, QWidget *parent = nullptr) const;

    // Prepares every control again from its description (after the record was replaced).
    void Init();
    // Shows the record's values; what is shown then counts as unchanged.
    void Show();
    // Shows no value at all (no row to show); this counts as unchanged.
    void Clear();
    // Takes every control into the record, in the order bound. A refused value has shown its
    // message and has the focus: ESilentAbort is thrown.
    void Take();
    // Whether a control now shows something else than Show put there.
    bool IsDirty() const;

    QWidget *Control(const QString &column) const;
    // Focuses a column's control (its tab page brought forward); false when none is bound.
    bool Focus(const QString &column) const;
    void SetEnabled(bool enabled);
    // The background of every bound edit: the window colour while editing, the face colour
    // while the fields only show.
    void SetColor(const QColor &color);
    const QList<QPair<QWidget *, QString>> &Fields() const { return m_fields; }

signals:
    // The user changed a bound control (not Show).
    void Edited();

private:
    void AddControl(QWidget *control, const QString &column);
    void AddLabelRow(QFormLayout *form, QWidget *control, const QString &column);
    void WatchEdits(QWidget *control);

    TDDAccess &m_access;
    QList<QPair<QWidget *, QString>> m_fields;
    QList<QPair<QWidget *, QString>> m_pending;
    QVariantList m_shown;
    bool m_showing = false;
};
