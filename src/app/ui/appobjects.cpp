#include "appobjects.h"

#include "app/appexception.h"
#include "app/mainactions.h"
#include "app/powerhandler.h"
#include "app/powernotifier.h"
#include "app/startup.h"
#include "app/ui/frmmain.h"
#include "billing/kassenuhr.h"
#include "foundation/db/dm.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/lookups/dlgmandant.h"
#include "foundation/ui/users/dlgfirststart.h"

TAppObjects::TAppObjects() = default;

TAppObjects::~TAppObjects()
{
    InstallLostConnectionCheck(false);
    m_powerNotifier.reset();
    m_power.reset();
    DMCommon = nullptr;
    m_dmCommon.reset();
    delete m_mainWindow.data();
    DM = nullptr;
    m_dm.reset();
}

bool TAppObjects::Create()
{
    m_dm = std::make_unique<TDM>(AppConfig->DirAppData());
    DM = m_dm.get();
    // A connection lost where a window caught the error leads to the reconnect question too.
    InstallLostConnectionCheck();
    // A database without hotel data asks for it, at the first start and at every rebuild; the
    // program cannot work without it and ends, saying so.
    m_dm->OnMissingCompanyRow = [] {
        if (ExecMandantDlg(nullptr))
            return true;
        // Another login's first start may have stored them while the dialog was open.
        if (LoadMandant(nullptr)) {
            ShowMsgDlg(QStringLiteral("Unter einer anderen Anmeldung wurden soeben die Hoteldaten "
                                      "eingegeben. Das Programm arbeitet mit ihnen; Sie können "
                                      "sie unter \"Optionen\" → \"Hotel-Daten\" ändern."),
                       mtInformation, mbOK, 0);
            return true;
        }
        ShowMsgDlg(QStringLiteral("Ohne die Hoteldaten kann das Programm nicht arbeiten; es wird "
                                  "beendet.\rBeim nächsten Start werden die Hoteldaten erneut "
                                  "abgefragt."),
                   mtWarning, mbOK, 0);
        return false;
    };
    if (!PrepareEmbeddedDatabase(*m_dm) || !CheckServerDatabase(*m_dm))
        return false;
    // A first start has no user files; the administrator's password is asked for then, and
    // the list of possible rights starts with every action, as an installed program's does.
    if (!EnsureUserFiles(AppConfig->DirAppData(), nullptr, MainActionRights()))
        return false;
    if (!m_dm->DMCreate())
        return false;
    // Once per start: a clock or a zone that differs from the hotel's, or no zone recorded.
    for (const QString &hinweis : Kasse::UhrHinweise(m_dm->cnMain()))
        ShowMsgDlg(hinweis, mtWarning, mbOK, 0);

    m_mainWindow = new TFrmMain();

    m_dmCommon = std::make_unique<TDMCommon>();
    DMCommon = m_dmCommon.get();

    m_power = std::make_unique<TPowerHandler>(*m_dm);
    m_powerNotifier = std::make_unique<TPowerNotifier>();
    QObject::connect(m_powerNotifier.get(), &TPowerNotifier::PrepareForSleep, m_powerNotifier.get(),
                     [this](bool sleeping) { m_power->PrepareForSleep(sleeping); });
    return true;
}

void TAppObjects::ShowMainWindow()
{
    if (m_mainWindow)
        m_mainWindow->show();
}
