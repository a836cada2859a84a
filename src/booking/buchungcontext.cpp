#include "booking/buchungcontext.h"

#include "booking/telverbuch.h"
#include "foundation/core/ownerthread.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

// Tells the program's link on the main thread, which owns it; a worker does not wait for it.
class TMainThreadTelVerbuch : public TTelVerbuch
{
public:
    // The pending charges stay with the link until a booking is loaded on the main thread:
    // posted now, they could meet the worker's save of the same accounts.
    void ReadTelGebuehren() override { }
    void WriteKassenBelegungen() override
    {
        Post([] { TelVerbuch().WriteKassenBelegungen(); });
    }
    bool CheckIn(int ObjNr, const QString &Name) override
    {
        Post([ObjNr, Name] { TelVerbuch().CheckIn(ObjNr, Name); });
        return true;
    }
    bool CheckOut(int ObjNr) override
    {
        Post([ObjNr] { TelVerbuch().CheckOut(ObjNr); });
        return true;
    }

private:
    template<class F>
    static void Post(F &&f)
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
    }
};

} // namespace

TBuchungContext::TBuchungContext(bool asksUser, const QHash<QString, int> &answers,
                                 bool copyDefaults, bool collects,
                                 std::shared_ptr<TTelVerbuch> tel)
    : TWorkContext(asksUser, answers, copyDefaults, collects), m_tel(std::move(tel))
{
}

std::shared_ptr<TBuchungContext> TBuchungContext::ForMainThread()
{
    std::shared_ptr<TBuchungContext> c(new TBuchungContext(true, {}, true, true, nullptr));
    c->SetGastvonbis = MainDefault().SetGastvonbis;
    c->EditVKTPreisRegel = MainDefault().EditVKTPreisRegel;
    return c;
}

std::shared_ptr<TBuchungContext> TBuchungContext::ForWorker(const QHash<QString, int> &answers,
                                                            std::shared_ptr<TTelVerbuch> tel)
{
    if (!tel)
        tel = std::make_shared<TMainThreadTelVerbuch>();
    return std::shared_ptr<TBuchungContext>(
        new TBuchungContext(false, answers, true, true, std::move(tel)));
}

TBuchungContext &TBuchungContext::MainDefault()
{
    // Collects nothing: it lives as long as the program.
    static TBuchungContext context(true, {}, false, false, nullptr);
    return context;
}

TTelVerbuch &TBuchungContext::Tel() const
{
    return m_tel ? *m_tel : TelVerbuch();
}

TBuchungContext &BuchungContext()
{
    TWorkContext *installed = InstalledWorkContext();
    if (auto *b = dynamic_cast<TBuchungContext *>(installed))
        return *b;
    if (installed)
        throw std::logic_error("Programmfehler: Die Buchung braucht einen Buchungskontext.");
    if (!MandantVorgaben.IsOwner())
        ThrowNotOwnerThread("BuchungContext()");
    return TBuchungContext::MainDefault();
}
