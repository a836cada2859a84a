// gastrion: the front-office program.

#include "foundation/configstatus.h"
#include "foundation/dbbuilder.h"
#include "foundation/dberror.h"
#include "foundation/dm.h"
#include "foundation/globalrefresh.h"
#include "foundation/msgdlg.h"
#include "foundation/schema.h"
#include "foundation/ui/msgboxpresenter.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

namespace {

// The embedded database is built on the first start when gastrion.ini names it and it is missing.
bool PrepareEmbeddedDatabase(TDM &dm)
{
    if (!EnsureIniFile(AppConfig->DirAppData())) {
        ShowMsgDlg(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(dm.IniFileName()),
                   mtError, mbOK, 0);
        return false;
    }
    dm.cnMainBeforeConnect();
    if (!dm.Settings.IsEmbedded() || DbBuilder::DatabaseExists(dm.Settings, AppConfig->DirAppData()))
        return true;
    try {
        DbBuilder::CreateDatabase(dm.Settings, AppConfig->DirAppData(), TSchema::LoadBuiltIn());
        return true;
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Anlegen der Datenbank: ") + ExceptionText(e), mtError, mbOK, 0);
        return false;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dovran Gastrion"));
    InstallWidgetPresenters();

    TConfigStatus config;
    AppConfig = &config;
    TGlobalRefresh refresher;
    GlobalRefresher = &refresher;

    int rc = 1;
    {
        TDM dm(config.DirAppData());
        DM = &dm;
        if (PrepareEmbeddedDatabase(dm) && dm.DMCreate()) {
            QMainWindow main;
            main.setWindowTitle(config.ProductFullName());
            main.setCentralWidget(new QMdiArea(&main));
            main.resize(1024, 700);
            main.show();
            rc = app.exec();
        }
        DM = nullptr;
    }
    GlobalRefresher = nullptr;
    AppConfig = nullptr;
    return rc;
}
