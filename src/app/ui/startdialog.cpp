/*
 * Builds two small windows from centred labels. ShowStartDialog creates the start window on demand
 * and keeps it in a file-wide QPointer shared with CloseStartDialog; the window deletes itself
 * once closed. The info box lives on the stack of ShowInfoDialog and is gone when that call
 * returns.
 */
#include "startdialog.h"

#include "foundation/settings/configstatus.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The start window while it shows; it lives until CloseStartDialog.
QPointer<QWidget> startWindow;

QLabel *AddLabel(QVBoxLayout *layout, const QString &name, const QString &text,
                 int pointSizeDelta = 0, bool bold = false)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    // Relative to the default font: from 9 points, a delta of 10 gives 19. The sum needs a font
    // set in points, since pointSize returns -1 for one set in pixels.
    font.setPointSize(font.pointSize() + pointSizeDelta);
    font.setBold(bold);
    label->setFont(font);
    // The label was made without a parent; the layout gives it to its own widget, which then
    // deletes it.
    layout->addWidget(label);
    return label;
}

QString VersionText()
{
    return QStringLiteral("Version %1").arg(Product::FileVersion());
}

QWidget *CreateStartWindow()
{
    auto *w = new QFrame(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    w->setObjectName(QStringLiteral("StartDialog"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The start window never keeps the program alive once the main window has closed.
    w->setAttribute(Qt::WA_QuitOnClose, false);
    w->setFrameShape(QFrame::Box);
    w->setLineWidth(1);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(8);
    AddLabel(layout, QStringLiteral("lblProduct"), Product::Name, 10, true);
    AddLabel(layout, QStringLiteral("lblRelease"), Product::Release, 4);
    AddLabel(layout, QStringLiteral("lblVersion"), VersionText());
    AddLabel(layout, QStringLiteral("lblStarting"),
             QStringLiteral("Das Programm wird gestartet..."));
    // The size must be settled before the centring below, which subtracts half of it from the
    // screen's centre.
    w->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
    return w;
}

} // namespace

void ShowStartDialog(int param)
{
    // Kept for the callers; the window shows until CloseStartDialog.
    Q_UNUSED(param);
    // A repeated call reuses the window. Once it has been closed and deleted, the QPointer is null
    // and a new one is made.
    if (!startWindow)
        startWindow = CreateStartWindow();
    startWindow->show();
    startWindow->raise();
}

void CloseStartDialog()
{
    if (!startWindow)
        return;
    startWindow->close();
    // The closed window is deleted later, by the event loop. Clearing the pointer now keeps a
    // following ShowStartDialog from reusing a window about to vanish.
    startWindow = nullptr;
}

void ShowInfoDialog(QWidget *owner, const QString &dbVersion, const QString &reportVersion)
{
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("InfoDialog"));
    dlg.setWindowTitle(QStringLiteral("Info"));
    auto *layout = new QVBoxLayout(&dlg);
    layout->setContentsMargins(30, 20, 30, 12);
    AddLabel(layout, QStringLiteral("lblProduct"), Product::Name, 6, true);
    AddLabel(layout, QStringLiteral("lblRelease"), Product::Release, 2);
    AddLabel(layout, QStringLiteral("lblVersion"), VersionText());
    AddLabel(layout, QStringLiteral("lblDBVersion"),
             QStringLiteral("Datenbankversion: %1").arg(dbVersion));
    AddLabel(layout, QStringLiteral("lblReportVersion"),
             QStringLiteral("Berichtsversion: %1").arg(reportVersion));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    buttons->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->setCenterButtons(true); // under the centred texts, not off to one side
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    layout->addWidget(buttons);
    dlg.exec();
}
