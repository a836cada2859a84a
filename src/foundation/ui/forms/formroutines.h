#pragma once

#include "foundation/messages/msgdlg.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QDialog;
class QHBoxLayout;
class QKeyEvent;
class QComboBox;
class QPushButton;
class QRect;

// Where a modal form appears when it opens. A centred form is kept inside the screen's
// available area when it fits there.
enum TPosition { poDesigned, poScreenCenter, poOwnerFormCenter, poMainFormCenter };

// The hourglass pointer for as long as the object lives.
class TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Deletes a form that is still alive when the holder goes, also while an error passes through.
// A form that deleted itself on closing is not deleted twice.
class TFormReleaser
{
public:
    explicit TFormReleaser(QWidget *form) : m_form(form) { }
    ~TFormReleaser() { delete m_form.data(); }
    TFormReleaser(const TFormReleaser &) = delete;
    TFormReleaser &operator=(const TFormReleaser &) = delete;

private:
    QPointer<QWidget> m_form;
};

// Places a window as the mode asks; poDesigned leaves it where it is. A form owned by nobody
// centres on the main window, and without a main window on the screen.
void PositionForm(QWidget *form, QWidget *owner, TPosition position);

// Makes the form a window of its own, places it, shows it modally and returns its modal result:
// a dialog's exec() result; for another form the result given to SetModalResult, or mrCancel
// when it was simply closed. The form is not deleted.
int ExecModalForm(QWidget *form, QWidget *owner, TPosition position);

// Ends a modal form with a result: done() for a dialog, closing for another form.
void SetModalResult(QWidget *form, int result);

// Creates a form with the hourglass showing, shows it modally, deletes it and returns the
// result it closed with. The factory receives the owner and returns the new form.
template<class TFactory> int ShowModalForm(QWidget *owner, TFactory &&create, TPosition position)
{
    QWidget *form = nullptr;
    {
        const TWaitCursor wait;
        form = create(owner);
    }
    const TFormReleaser release(form);
    return form ? ExecModalForm(form, owner, position) : mrNone;
}

template<class TForm> int ShowModalForm(QWidget *owner, TPosition position = poDesigned)
{
    return ShowModalForm(
        owner, [](QWidget *o) { return new TForm(o); }, position);
}

// The MDI area of a main window: the widget itself when it is one, otherwise the central
// widget of a QMainWindow; null when there is none.
QMdiArea *MDIAreaOf(QWidget *mainForm);
// The child window whose form has the class name, or null.
QMdiSubWindow *FindMDIChild(QMdiArea *area, const char *className);
// Activates and raises a child window; a minimised one is shown normal first.
void BringMDIChildToFront(QMdiSubWindow *child);
// Adds a form as a shown child window; form and child window are deleted when it closes.
QMdiSubWindow *AddMDIChild(QMdiArea *area, QWidget *form);

// Opens a window of the main window's MDI area. With Modal or OneInstance set and a child
// window of the same class open, that window comes to the front and nothing else happens
// (the open form is returned). Otherwise a new form is made: with Modal it is shown modally
// and deleted afterwards (null is returned); without, it becomes a child window that lives
// until it is closed (the new form is returned). The factory receives the owner (the main
// window when modal, null otherwise) and returns the new form. TForm needs Q_OBJECT, since
// windows are told apart by class name.
template<class TForm, class TFactory>
TForm *ShowMDIChildForm(QWidget *mainForm, TFactory &&create, bool Modal, bool OneInstance)
{
    QMdiArea *area = MDIAreaOf(mainForm);
    Q_ASSERT_X(area, "ShowMDIChildForm", "the main window has no MDI area");
    if (!area)
        return nullptr;
    if (Modal || OneInstance) {
        if (QMdiSubWindow *open = FindMDIChild(area, TForm::staticMetaObject.className())) {
            BringMDIChildToFront(open);
            return qobject_cast<TForm *>(open->widget());
        }
    }
    if (Modal) {
        ShowModalForm(mainForm->window(), create, poDesigned);
        return nullptr;
    }
    TForm *form = create(nullptr);
    AddMDIChild(area, form);
    return form;
}

template<class TForm> TForm *ShowMDIChildForm(QWidget *mainForm, bool Modal, bool OneInstance)
{
    return ShowMDIChildForm<TForm>(
        mainForm, [](QWidget *owner) { return new TForm(owner); }, Modal, OneInstance);
}

// Sizes the form's client area so that the control's right and bottom edges stand MarginX and
// MarginY pixels inside it. Dialogs call it with their closing button and 8, 8 once their
// controls are placed. A control outside the form changes nothing.
void FitClientToControl(QWidget *form, QWidget *control, int MarginX, int MarginY);
// The same with the width taken from one control and the height from another.
void FitClientToControls(QWidget *form, QWidget *widthControl, QWidget *heightControl, int MarginX,
                         int MarginY);

// Qt's buttons have no margin or spacing for their picture; they are kept as the dynamic
// properties "Margin" and "Spacing" (with "NumGlyphs", the frames of a picture strip) for the
// buttons that place their picture themselves. Unset, they are -1 (centred), 4 and 1.
struct TGlyphLayout
{
    int Margin = -1;
    int Spacing = 4;
    friend bool operator==(const TGlyphLayout &, const TGlyphLayout &) = default;
};
TGlyphLayout GlyphLayout(const QAbstractButton *btn);

// Sets the button's margin to Margin; when it has a picture (its icon), moves picture and
// caption by half of what the slot is wider than one picture frame, so that pictures of
// different widths stand centred in a slot of SlotWidth pixels and the captions stay in line.
// Returns the layout set.
TGlyphLayout CenterBtnGlyph(QAbstractButton *btn, int Margin, int SlotWidth);

// Switches the group and its direct children, leaving controls of nested panels as they are;
// without a group, every control of the form.
void EnableGroupControls(QWidget *form, QWidget *group, bool enabled);

// Selects Index when the combo has such an item and returns true; otherwise selects Fallback
// and returns false.
bool SetComboIndex(QComboBox *combo, int Index, int Fallback);

// Keeps the window's placement in the user settings under "Forms/<storage path>/Geometry"
// (trailing separators of the path dropped): restored when the window is first shown, saved
// whenever it is hidden or closed. A placement smaller than the window's minimum is not taken,
// and the window keeps its minimum (KeepMinimumSize). A form in an MDI child window keeps the
// child window's placement. Attaching again replaces the earlier storage.
void AttachFormStorage(QWidget *form, const QString &storagePath);
inline void SetFormStorage(QWidget *form, const QString &storagePath)
{
    AttachFormStorage(form, storagePath);
}

// A window made smaller than its minimum size (which only a missing window manager allows)
// grows back to it at once.
void KeepMinimumSize(QWidget *form);

// How a window with a change not yet stored ends up after the user was asked.
enum class TPendingClose { Stored, Dropped, Stay };

// The question every data window asks when it closes, however it is closed (its closing
// button, Escape, the title bar, Alt+F4), while a change is not yet stored: "Änderungen
// speichern ?" (Yes, No, Cancel). Yes runs store: Stored when that succeeded, Stay when it failed
// (it has shown why and kept the input). No: Dropped. Cancel: Stay.
TPendingClose AskToStorePendingChange(const std::function<bool()> &store,
                                      const QString &question
                                      = QStringLiteral("Änderungen speichern ?"));

// Return or Enter without a modifier (the keypad's Enter counts): the key that stores what a
// form shows.
bool IsEnterKey(const QKeyEvent *event);

// A push button placed at a fixed spot of a dialog, found by its object name; it never becomes
// the default button by having the focus.
QPushButton *CreateButton(QWidget *parent, const char *name, const QString &caption, const QRect &rect);

// The bottom row of a dialog that stores on OK: "OK" (btnOK), the default button, runs onOk;
// "Abbrechen" (btnCancel) rejects the dialog. Both stand at the right; a caller puts further
// buttons at the row's start.
struct TOkCancelRow
{
    QHBoxLayout *Row = nullptr;
    QPushButton *OK = nullptr;
    QPushButton *Cancel = nullptr;
};
TOkCancelRow CreateOkCancelRow(QDialog *dialog, const std::function<void()> &onOk);
// The same row with captions and object names of the dialog's own, e.g. "Export" and
// "Schließen".
struct TButtonRowNames
{
    QString OkCaption;
    QString OkName;
    QString CancelCaption;
    QString CancelName;
};
TOkCancelRow CreateOkCancelRow(QDialog *dialog, const std::function<void()> &onOk,
                               const TButtonRowNames &names);
