#pragma once

#include "foundation/dictionary/ddbasic.h"

#include <QComboBox>
#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <QVariant>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;
class TDDAccess;

// Input controls bound to the columns of a TDDAccess record. The kinds of control known, with
// what they show and give back:
//
//   QLineEdit                    the value as text / the text
//   QPlainTextEdit, QTextEdit    the value as text / the plain text
//   TDDLookupComboBox            the display text of the lookup row whose key is the value /
//                                that key as text
//   TDDDateEdit                  the value as date (with its time of day, when it has one);
//                                day 0 shows empty / the date as TDateTime (the one date input)
//   QTimeEdit                    the time of day / that time on day 0
//   QDoubleSpinBox               the value as number / the number (calculator and validating
//                                numeric edit)
//   QSpinBox                     the value as number / the number as double (spin edit)
//   TDDRadioGroup                the item whose index is the value / the item index
//   QCheckBox                    ticked when the value equals 1 / 1 when ticked, else 0
//   QComboBox                    the item whose text equals the value, none when absent (an
//                                editable one shows the value as its text) / the text
//
// Any other control is left alone, and reading it gives an invalid QVariant.

// A drop-down over the rows of a lookup table: it shows a display column and stands for a key
// column; the user picks, but cannot type. A key that no row has shows an empty text and is
// kept until the user picks a row, so that showing a record and taking it back never loses a
// value.
class TDDLookupComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TDDLookupComboBox(QWidget *parent = nullptr);

    // Replaces the rows by those of an open query (its display and key column); the key shown
    // stays.
    void SetLookupRows(TQuery &rows, const QString &displayField, const QString &keyField);
    void SetLookupRows(const QList<QPair<QString, QString>> &displayAndKey);
    bool HasLookupRows() const { return m_hasLookup; }

    // Keys are compared without regard to case, as the database compares text.
    void SetKeyValue(const QVariant &key);
    // The chosen row's key; without a chosen row the key last set, null when none.
    QVariant KeyValue() const;

    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QVariant m_key;
    bool m_hasLookup = false;
    bool m_readOnly = false;
};

// A framed group of radio buttons, one per item; its value is the index of the ticked one.
class TDDRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    explicit TDDRadioGroup(QWidget *parent = nullptr);
    TDDRadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr);

    void SetItems(const QStringList &items);
    QStringList Items() const;
    QRadioButton *Button(int index) const;
    // -1: no item ticked.
    int ItemIndex() const;
    void SetItemIndex(int index);

private:
    QButtonGroup *m_group;
    QVBoxLayout *m_layout;
};

// Prepares a control for a column from its description: maximum length, range, decimals, the
// rows of a lookup table. A Readonly column makes text, lookup, date and number edits read-only
// (button-face background, out of the tab order) unless override is set, which search dialogs
// use to take criteria for such columns; check boxes, radio groups, combo boxes and spin edits
// are disabled for a Readonly column whatever override says. Throws EGastrionError for a column
// the record does not describe.
// Read-only edits take the button-face colour and leave the tab order; they can still be
// clicked into, so that their text can be copied.
void SetReadOnlyLook(QWidget *control, bool readOnly);
void SetupDDControl(TDDAccess &access, QWidget *control, const QString &FieldName, bool override);
void InitDDControl(TDDAccess &access, QWidget *control, const QString &FieldName);

// Shows a value, and reads it back, as the table above says.
void SetDDControlValue(QWidget *control, const QVariant &Value);
QVariant GetDDControlValue(QWidget *control);

// Shows the record's current value of the column.
void FieldToDDControl(TDDAccess &access, QWidget *control, const QString &FieldName);

// Takes the control's value into the record. A Mandatory column left without a value (the
// neutral values count as none: 0, an unticked box, the empty text, day 0) shows
// "Das Feld "<Caption>" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben.", puts the
// focus on the control (bringing its page of a tab widget forward) and throws ESilentAbort, so
// that the save that called it stops; the caller's handler catches it and shows nothing more.
// The value is stored in the record before the check. A date field whose text is no date is
// refused the same way, with "... ist kein gültiges Datum ...".
void DDControlToField(TDDAccess &access, QWidget *control, const QString &FieldName);

// A new input control for a column, a child of parent at the given place and named after the
// column; null for a column no control suits. A column with a lookup table gets a lookup
// drop-down; otherwise by type: text types a line edit, whole numbers, Booleans and floats a
// number edit without arrows, currency a number edit with two decimals, dates and moments the
// date input TDDDateEdit, times of day a time edit.
QWidget *CreateDDFieldControl(QWidget *parent, const TDDFieldDesc &desc, int top, int left,
                              int height, int width);

// A new drop-down list holding items with ItemIndex selected (none when out of range).
QComboBox *CreateComboBox(QWidget *parent, const QStringList &items, int ItemIndex, int top,
                          int left, int height, int width);
