#include "booking/channelmanagerswitch.h"

#include "foundation/core/ownerthread.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/interfacesettings.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {
// An atomic rather than a plain bool: the main thread writes it while a worker's save may be
// reading it, and a plain bool would be a data race.
std::atomic<bool> SwitchOn {false};
} // namespace

void UpdateChannelManagerSwitch()
{
    if (QCoreApplication::instance()
        && QThread::currentThread() != QCoreApplication::instance()->thread())
        ThrowNotOwnerThread("AppConfig->HotelSpider");
    SwitchOn.store(AppConfig && AppConfig->HotelSpider && AppConfig->HotelSpider->Active);
}

bool ChannelManagerSwitchOn()
{
    return SwitchOn.load();
}
