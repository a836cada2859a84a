#include "booking/telverbuch.h"

namespace {
std::unique_ptr<TTelVerbuch> &Installed()
{
    static std::unique_ptr<TTelVerbuch> link = std::make_unique<TTelVerbuch>();
    return link;
}
} // namespace

TTelVerbuch &TelVerbuch()
{
    return *Installed();
}

std::unique_ptr<TTelVerbuch> SetTelVerbuch(std::unique_ptr<TTelVerbuch> link)
{
    std::unique_ptr<TTelVerbuch> old = std::move(Installed());
    Installed() = link ? std::move(link) : std::make_unique<TTelVerbuch>();
    return old;
}
