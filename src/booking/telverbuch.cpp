#include "booking/telverbuch.h"

#include <atomic>

namespace {

TTelVerbuch &DoNothing()
{
    static TTelVerbuch link;
    return link;
}

std::unique_ptr<TTelVerbuch> &Owned()
{
    static std::unique_ptr<TTelVerbuch> link;
    return link;
}

// The link is exchanged on the main thread while the database layer is built or torn down; a
// save on a worker reads it, so the pointer it reads is one whole value.
std::atomic<TTelVerbuch *> Current {nullptr};

// The live link was made by CreateTelVerbuch (not installed by SetTelVerbuch).
bool MadeByMaker = false;

std::function<std::unique_ptr<TTelVerbuch>()> &Maker()
{
    static std::function<std::unique_ptr<TTelVerbuch>()> maker;
    return maker;
}

} // namespace

TTelVerbuch &TelVerbuch()
{
    TTelVerbuch *link = Current.load();
    return link ? *link : DoNothing();
}

std::unique_ptr<TTelVerbuch> SetTelVerbuch(std::unique_ptr<TTelVerbuch> link)
{
    MadeByMaker = false;
    // Switched before the old one is handed back, so nobody finds it after it is freed.
    Current.store(link.get());
    std::unique_ptr<TTelVerbuch> old = std::move(Owned());
    Owned() = std::move(link);
    return old;
}

void SetTelVerbuchMaker(std::function<std::unique_ptr<TTelVerbuch>()> maker)
{
    Maker() = std::move(maker);
    // The data module may have made the link before the maker came: that one is replaced.
    if (Current.load() && MadeByMaker)
        CreateTelVerbuch();
}

void CreateTelVerbuch()
{
    SetTelVerbuch(Maker() ? Maker()() : std::make_unique<TTelVerbuch>());
    MadeByMaker = true;
}

void DestroyTelVerbuch()
{
    SetTelVerbuch(nullptr);
}
