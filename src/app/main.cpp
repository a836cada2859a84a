// gastrion: the front-office program. It takes no arguments.

#include "app/appexit.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "app/ui/appobjects.h"
#include "app/ui/gastrionapplication.h"
#include "app/ui/startdialog.h"
#include "foundation/db/driverwarnings.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/messages/msgboxpresenter.h"
#include "roomplan/bpconf.h"

#include <QIcon>

int main(int argc, char *argv[])
{
    TGastrionApplication app(argc, argv);
    QApplication::setApplicationName(Product::Name);
    QApplication::setApplicationVersion(Product::FileVersion());
    // Where the desktop's theme lacks an icon, or there is no desktop theme, the packaged one
    // draws it.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    InstallWidgetPresenters();
    // The driver's English that follows a failure the program tells in its own words stays off
    // the terminal.
    InstallDriverFollowUpFilter();
    // Runs without a screen (scripts, tests) write the messages to the log instead of a box.
    if (qEnvironmentVariableIntValue("GASTRION_LOG_MESSAGES") == 1)
        SetMsgPresenter(std::make_shared<TLoggingMsgPresenter>());

    // A second copy leaves the running one alone and makes nothing.
    TSingleInstance instance(TSingleInstance::ProgramFileName());
    if (!instance.TryLock()) {
        ShowMsgDlg(AlreadyRunningMessage, mtCustom, mbOK, 0);
        return 1;
    }

    const TAppModules modules;
    LoadBPlanConfig();

    QApplication::setOverrideCursor(Qt::BusyCursor);
    ShowStartDialog(30);
    QCoreApplication::processEvents();

    TAppObjects objects;
    const bool created = objects.Create();
    QApplication::restoreOverrideCursor();
    if (!created) {
        CloseStartDialog();
        return 1;
    }
    if (AppEndRequested())
        return AppEndExitCode();
    objects.ShowMainWindow();
    const int rc = app.exec();
    CloseStartDialog();
    return AppEndRequested() ? AppEndExitCode() : rc;
}
