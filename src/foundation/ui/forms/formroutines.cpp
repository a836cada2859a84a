/*
 * Places windows, runs them modally or as MDI children, and remembers where they stood. A modal
 * run goes from ExecModalForm through PositionForm to the dialog's own exec or to a local event
 * loop that ends when the form is hidden or destroyed. Small event filters owned by the windows do
 * the lasting work: closing an MDI child together with its form, holding the minimum size, and
 * restoring and saving the placement. They share state with other routines through dynamic
 * properties and object names on the widgets. The rest are helpers for sizes, buttons and
 * questions.
 */
#include "foundation/ui/forms/formroutines.h"

#include <QPushButton>

#include "foundation/settings/configstatus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>

namespace {

// Carries the result from SetModalResult to the loop in ExecNonDialog; an unset property means
// that no result was given.
const char *const kModalResult = "ModalResult";
const char *const kMargin = "Margin";
const char *const kSpacing = "Spacing";
const char *const kNumGlyphs = "NumGlyphs";
const char *const kFormStorageName = "FormStorage";

// Takes the first visible top-level QMainWindow; a hidden one does not count, as nothing could be
// centred on it sensibly.
QMainWindow *MainForm()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<QMainWindow *>(w); main && main->isVisible())
            return main;
    return nullptr;
}

QScreen *ScreenOf(const QWidget *owner)
{
    return owner ? owner->screen() : QGuiApplication::primaryScreen();
}

// The rectangle a form is centred on; the screen's available area when there is no window.
QRect CentreArea(QWidget *owner, TPosition position)
{
    // The owner may be a control inside a window, so its window is what counts. With
    // poOwnerFormCenter and a hidden or missing owner the search goes on to the main window, and
    // then to the screen.
    QWidget *ownerWindow = owner ? owner->window() : nullptr;
    if (position == poOwnerFormCenter && ownerWindow && ownerWindow->isVisible())
        return ownerWindow->frameGeometry();
    if (position != poScreenCenter)
        if (const QMainWindow *main = MainForm())
            return main->frameGeometry();
    const QScreen *screen = ScreenOf(ownerWindow);
    return screen ? screen->availableGeometry() : QRect();
}

// Quits a modal loop when the form is hidden.
class THideWatcher : public QObject
{
public:
    // No parent: it lives on the stack of the modal run, which may outlive the form.
    THideWatcher(QWidget *form, QEventLoop *loop) : m_loop(loop) { form->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A spontaneous hide comes from the window system, for example on minimising, and must not
        // end the modal run.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop *m_loop;
};

// Gives a plain widget what QDialog::exec gives a dialog. The loop ends when the form is hidden,
// which closing does, or when it is destroyed, so a form that deletes itself cannot leave the loop
// running.
int ExecNonDialog(QWidget *form)
{
    // Clears the result of an earlier run; otherwise a form shown again and simply closed would
    // return the old one.
    form->setProperty(kModalResult, QVariant());
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QPointer<QWidget> alive(form);
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    const THideWatcher watcher(form, &loop);
    form->show();
    loop.exec(QEventLoop::DialogExec);
    // The form may have been deleted during the loop, so its property can be read only while the
    // guarded pointer still holds.
    if (!alive)
        return mrCancel;
    const QVariant result = form->property(kModalResult);
    return result.isValid() ? result.toInt() : int(mrCancel);
}

QRect RectInForm(QWidget *form, QWidget *control)
{
    return QRect(control->mapTo(form, QPoint(0, 0)), control->size());
}

// The form itself does not count as being inside it. RectInForm relies on this check, since mapTo
// needs an ancestor.
bool IsInForm(const QWidget *form, const QWidget *control)
{
    return form && control && form->isAncestorOf(control);
}

int IconWidth(const QIcon &icon, const QSize &displaySize)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? icon.actualSize(displaySize).width() : sizes.first().width();
}

// A form that closes itself would leave its MDI child window behind as an empty frame. Its
// closing is turned into closing the child window, which asks the form (closeEvent) in turn.
class TMDIChildCloser : public QObject
{
public:
    // Belongs to the child window and filters both widgets, because it has to tell a close that
    // starts at the child window from one that starts at the form.
    TMDIChildCloser(QMdiSubWindow *child, QWidget *form) : QObject(child), m_child(child)
    {
        child->installEventFilter(this);
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        if (watched == m_child) {
            // The flag marks the form's next close event as the child window's question. It is
            // cleared as soon as that event arrives, so after a refusal the form's next own close
            // is redirected again.
            m_childClosing = true; // the child window now asks the form
            return false;
        }
        if (m_childClosing) {
            m_childClosing = false;
            return false;
        }
        event->ignore();
        // Queued so that the form's current close event is finished before the child window starts
        // closing and asks the form again.
        QMetaObject::invokeMethod(m_child, &QWidget::close, Qt::QueuedConnection);
        return true;
    }

private:
    QMdiSubWindow *m_child;
    bool m_childClosing = false;
};

// Nothing but a window manager keeps a window from being made smaller than its minimum;
// without one, the window grows back to it. One that insists on the same smaller size (a tiling
// manager) keeps it.
class TMinimumSizeKeeper : public QObject
{
public:
    static constexpr const char *kName = "MinimumSizeKeeper";

    explicit TMinimumSizeKeeper(QWidget *form) : QObject(form), m_form(form)
    {
        setObjectName(QLatin1String(kName));
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_form && event->type() == QEvent::Resize)
            Keep();
        return QObject::eventFilter(watched, event);
    }

private:
    // Grows only the dimension that is too small: with a minimum of 400 x 300, a window of 350 x
    // 320 becomes 400 x 320. The refused size is remembered, and meeting it again changes nothing;
    // reaching the minimum forgets it.
    void Keep()
    {
        // A form inside another widget gets its size from there, and a minimised window has no
        // size worth correcting.
        if (!m_form->isWindow() || m_form->isMinimized())
            return;
        const QSize minimum = m_form->minimumSize();
        const QSize size = m_form->size();
        if (size.width() >= minimum.width() && size.height() >= minimum.height()) {
            m_refusedSize = QSize();
            return;
        }
        if (size == m_refusedSize)
            return;
        m_refusedSize = size;
        // Waits until the current resize event is done. The size is read afresh then, and the
        // timer is dropped if this object, and with it the form, has gone.
        QTimer::singleShot(0, this, [form = m_form] {
            form->resize(form->size().expandedTo(form->minimumSize()));
        });
    }

    QWidget *m_form;
    QSize m_refusedSize;
};

// Restores a window's placement on its first showing and saves it whenever it goes away.
class TFormStorage : public QObject
{
public:
    TFormStorage(QWidget *form, const QString &key) : QObject(form), m_form(form), m_key(key)
    {
        setObjectName(QString::fromLatin1(kFormStorageName));
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_form) {
            switch (event->type()) {
            case QEvent::Show:
                // Only the first showing restores, so a window hidden and shown again stays where
                // the user put it. As this happens during the show event, a stored placement
                // overrides the one PositionForm chose before.
                if (!m_restored) {
                    m_restored = true;
                    Restore();
                }
                break;
            case QEvent::Hide:
            case QEvent::Close:
                // Without a first showing there is no placement of the user's to save, and saving
                // would overwrite the stored one.
                if (m_restored)
                    Save();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // An MDI child's placement is that of its child window.
    QWidget *PlacedWidget() const
    {
        // Looked up on each call, because a form can be attached to its storage before AddMDIChild
        // puts it into a child window.
        if (auto *child = qobject_cast<QMdiSubWindow *>(m_form->parentWidget()))
            return child;
        return m_form;
    }

    void Restore()
    {
        const QByteArray geometry = OpenUserSettings()->value(m_key).toByteArray();
        if (geometry.isEmpty())
            return;
        QWidget *placed = PlacedWidget();
        // A placement kept while the window could be made smaller than its fields need would
        // bring the cramped window back: it is not taken.
        const QSize stored = StoredSize(geometry);
        // Both dimensions must suffice: a stored 300 x 200 is refused when 320 x 180 is needed.
        // Data that cannot be read yields an invalid size of -1 x -1 and is refused as well.
        const QSize needed = placed->minimumSize().expandedTo(placed->minimumSizeHint());
        if (stored.width() < needed.width() || stored.height() < needed.height())
            return;
        placed->restoreGeometry(geometry);
    }

    // The size a placement gives a window that has no minimum of its own.
    static QSize StoredSize(const QByteArray &geometry)
    {
        // A bare widget that is never shown takes the stored size without a minimum enlarging it,
        // so the comparison sees the stored value.
        QWidget probe;
        return probe.restoreGeometry(geometry) ? probe.size() : QSize();
    }

    void Save()
    {
        const QWidget *placed = PlacedWidget();
        // A window keeps its normal placement when minimised; a minimised MDI child window
        // only has its icon's, which is not worth keeping.
        if (!placed->isWindow() && placed->isMinimized())
            return;
        OpenUserSettings()->setValue(m_key, placed->saveGeometry());
    }

    QWidget *m_form;
    QString m_key;
    bool m_restored = false;
};

// Backslashes become the settings' group separators: "Lists\Main\" gives
// "Forms/Lists/Main/Geometry".
QString FormStorageKey(QString storagePath)
{
    storagePath.replace(u'\\', u'/');
    while (storagePath.endsWith(u'/'))
        storagePath.chop(1);
    return QStringLiteral("Forms/") + storagePath + QStringLiteral("/Geometry");
}

} // namespace

// Qt keeps override cursors on a stack, so nested objects work as long as each constructor is
// matched by its destructor.
TWaitCursor::TWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void PositionForm(QWidget *form, QWidget *owner, TPosition position)
{
    if (position == poDesigned)
        return;
    const QRect area = CentreArea(owner, position);
    if (area.isEmpty())
        return;
    // A form whose size was set explicitly keeps it; another one first takes the size its contents
    // ask for, since centring needs the final size.
    if (!form->testAttribute(Qt::WA_Resized))
        form->adjustSize();
    // The frame is not known before the window first shows; its few pixels are left out.
    QRect frame(QPoint(0, 0), form->size());
    frame.moveCenter(area.center());
    // Keep a centred window on its screen where it fits, so no title bar ends up out of reach.
    if (const QScreen *screen = QGuiApplication::screenAt(area.center())) {
        const QRect avail = screen->availableGeometry();
        // Right and bottom come first so that left and top win when the form is too large. On a
        // screen 1920 wide starting at 0, a form 2000 wide is first moved to a left edge of -80
        // and then to 0.
        frame.moveRight(qMin(frame.right(), avail.right()));
        frame.moveBottom(qMin(frame.bottom(), avail.bottom()));
        frame.moveLeft(qMax(frame.left(), avail.left()));
        frame.moveTop(qMax(frame.top(), avail.top()));
    }
    form->move(frame.topLeft());
}

int ExecModalForm(QWidget *form, QWidget *owner, TPosition position)
{
    // A form with a parent would otherwise appear as a control inside that parent.
    if (!form->isWindow())
        form->setWindowFlag(Qt::Window);
    PositionForm(form, owner, position);
    if (auto *dialog = qobject_cast<QDialog *>(form))
        return dialog->exec();
    return ExecNonDialog(form);
}

void SetModalResult(QWidget *form, int result)
{
    if (auto *dialog = qobject_cast<QDialog *>(form)) {
        dialog->done(result);
        return;
    }
    // Stored before closing, since closing hides the form and so ends the loop that reads the
    // result.
    form->setProperty(kModalResult, result);
    form->close();
}

QMdiArea *MDIAreaOf(QWidget *mainForm)
{
    if (auto *area = qobject_cast<QMdiArea *>(mainForm))
        return area;
    if (auto *main = qobject_cast<QMainWindow *>(mainForm))
        return qobject_cast<QMdiArea *>(main->centralWidget());
    return nullptr;
}

// Compares the exact class name, so a form of a derived class is not found under its base class.
// Child windows without a form are skipped.
QMdiSubWindow *FindMDIChild(QMdiArea *area, const char *className)
{
    for (QMdiSubWindow *child : area->subWindowList()) {
        const QWidget *form = child->widget();
        if (form && qstrcmp(form->metaObject()->className(), className) == 0)
            return child;
    }
    return nullptr;
}

void BringMDIChildToFront(QMdiSubWindow *child)
{
    if (child->isMinimized())
        child->showNormal();
    child->mdiArea()->setActiveSubWindow(child);
    child->raise();
}

// Form and child window are each deleted on close, and the closer makes sure that closing either
// one closes both. It is installed before the child window is shown.
QMdiSubWindow *AddMDIChild(QMdiArea *area, QWidget *form)
{
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *child = area->addSubWindow(form);
    child->setAttribute(Qt::WA_DeleteOnClose);
    new TMDIChildCloser(child, form);
    child->show();
    return child;
}

void FitClientToControl(QWidget *form, QWidget *control, int MarginX, int MarginY)
{
    FitClientToControls(form, control, control, MarginX, MarginY);
}

void FitClientToControls(QWidget *form, QWidget *widthControl, QWidget *heightControl, int MarginX,
                         int MarginY)
{
    if (!IsInForm(form, widthControl) || !IsInForm(form, heightControl))
        return;
    const QRect w = RectInForm(form, widthControl);
    const QRect h = RectInForm(form, heightControl);
    // A button at x = 300 that is 90 wide gives a client width of 398 with a margin of 8.
    form->resize(w.x() + w.width() + MarginX, h.y() + h.height() + MarginY);
}

TGlyphLayout GlyphLayout(const QAbstractButton *btn)
{
    TGlyphLayout layout;
    // An unset property keeps the default, while a stored 0 counts as a value.
    if (const QVariant m = btn->property(kMargin); m.isValid())
        layout.Margin = m.toInt();
    if (const QVariant s = btn->property(kSpacing); s.isValid())
        layout.Spacing = s.toInt();
    return layout;
}

TGlyphLayout CenterBtnGlyph(QAbstractButton *btn, int Margin, int SlotWidth)
{
    TGlyphLayout layout = GlyphLayout(btn);
    layout.Margin = Margin;
    if (!btn->icon().isNull()) {
        // At least one frame, so a stored count of 0 cannot lead to a division by zero.
        const int frames
            = qMax(1, btn->property(kNumGlyphs).isValid() ? btn->property(kNumGlyphs).toInt() : 1);
        const int frameWidth = qRound(double(IconWidth(btn->icon(), btn->iconSize())) / frames);
        // A strip 32 wide with two frames has frames of 16, so a slot of 24 gives a shift of 4. A
        // frame of 19 in a slot of 16 gives -3 / 2 = -1.
        const int shift = (SlotWidth - frameWidth) / 2; // C++ division drops towards zero
        layout.Margin += shift;
        layout.Spacing += shift;
    }
    btn->setProperty(kMargin, layout.Margin);
    btn->setProperty(kSpacing, layout.Spacing);
    return layout;
}

void EnableGroupControls(QWidget *form, QWidget *group, bool enabled)
{
    if (!form)
        return;
    // The search covers nested controls at any depth; the parent test below then narrows it to the
    // group's direct children.
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    for (QWidget *control : controls)
        if (!group || control == group || control->parentWidget() == group)
            control->setEnabled(enabled);
}

bool SetComboIndex(QComboBox *combo, int Index, int Fallback)
{
    if (Index >= 0 && Index < combo->count()) {
        combo->setCurrentIndex(Index);
        return true;
    }
    // A Fallback of -1 leaves the combo without a selection.
    combo->setCurrentIndex(Fallback);
    return false;
}

void AttachFormStorage(QWidget *form, const QString &storagePath)
{
    // The old storage goes first, taking its event filter with it; two of them would both restore
    // and save the same window. The new one restores at the next showing.
    delete form->findChild<QObject *>(QString::fromLatin1(kFormStorageName),
                                      Qt::FindDirectChildrenOnly);
    new TFormStorage(form, FormStorageKey(storagePath));
    KeepMinimumSize(form);
}

void KeepMinimumSize(QWidget *form)
{
    // The lookup by name makes repeated calls harmless: a form gets one keeper.
    if (!form->findChild<QObject *>(QLatin1String(TMinimumSizeKeeper::kName),
                                    Qt::FindDirectChildrenOnly))
        new TMinimumSizeKeeper(form);
}

TPendingClose AskToStorePendingChange(const std::function<bool()> &store, const QString &question)
{
    switch (ShowMsgDlg(question, mtConfirmation, mbYes | mbNo | mbCancel, 0)) {
    case mrYes:
        return store() ? TPendingClose::Stored : TPendingClose::Stay;
    case mrNo:
        return TPendingClose::Dropped;
    // Cancel and any answer other than Yes or No keep the window open, so the change is not lost.
    default:
        return TPendingClose::Stay;
    }
}

bool IsEnterKey(const QKeyEvent *event)
{
    // The keypad's Enter carries the keypad modifier, which is masked out; Shift, Ctrl or Alt
    // still make the test fail.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && modifiers == Qt::NoModifier;
}

QPushButton *CreateButton(QWidget *parent, const char *name, const QString &caption, const QRect &rect)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(rect);
    button->setAutoDefault(false);
    return button;
}

TOkCancelRow CreateOkCancelRow(QDialog *dialog, const std::function<void()> &onOk)
{
    return CreateOkCancelRow(dialog, onOk,
                             {QStringLiteral("OK"), QStringLiteral("btnOK"),
                              QStringLiteral("Abbrechen"), QStringLiteral("btnCancel")});
}

TOkCancelRow CreateOkCancelRow(QDialog *dialog, const std::function<void()> &onOk,
                               const TButtonRowNames &names)
{
    TOkCancelRow row;
    row.OK = new QPushButton(names.OkCaption, dialog);
    row.OK->setObjectName(names.OkName);
    row.OK->setDefault(true);
    row.Cancel = new QPushButton(names.CancelCaption, dialog);
    row.Cancel->setObjectName(names.CancelName);
    // OK only runs onOk and does not close the dialog, so onOk has to accept it. With the dialog
    // as context, the connection ends with the dialog.
    QObject::connect(row.OK, &QPushButton::clicked, dialog, onOk);
    QObject::connect(row.Cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The layout has no parent yet: the caller must add it to the dialog's layout, which then owns
    // it. The buttons already belong to the dialog.
    row.Row = new QHBoxLayout;
    row.Row->addStretch();
    row.Row->addWidget(row.OK);
    row.Row->addWidget(row.Cancel);
    return row;
}
