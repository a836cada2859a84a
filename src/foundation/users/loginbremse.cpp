/*
 * Keeps a failure count and a release time per typed name. Fehlschlag raises both, RestMs reports
 * the time left and Erfolg forgets the name. Nothing here waits, so the caller has to ask RestMs
 * before answering.
 */
#include "foundation/users/loginbremse.h"

#include "foundation/db/sqliteunicode.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {
constexpr int kFreieVersuche = 3;
constexpr qint64 kErstePauseMs = 1000;
constexpr qint64 kLaengstePauseMs = 30000;
} // namespace

TLoginBremse::TLoginBremse(TUhr uhr) : m_uhr(std::move(uhr))
{
}

qint64 TLoginBremse::PauseMs(int fehlschlaege)
{
    if (fehlschlaege < kFreieVersuche)
        return 0;
    // The third failure gives 1000 ms, the seventh 1000 << 4 = 16000, and the eighth 32000, cut to
    // 30000. Capping the shift at 16 keeps high counts from overflowing.
    const int verdopplungen = std::min(fehlschlaege - kFreieVersuche, 16);
    return std::min(kErstePauseMs << verdopplungen, kLaengstePauseMs);
}

QString TLoginBremse::Schluessel(const QString &name)
{
    // The dialog types names in capitals; the same rule as the users' own names.
    return UnicodeUpper(name);
}

qint64 TLoginBremse::Jetzt() const
{
    return m_uhr ? m_uhr() : QDeadlineTimer::current().deadline();
}

qint64 TLoginBremse::RestMs(const QString &name) const
{
    // A lookup without insertion, so merely asking stores no name.
    const auto it = m_staende.constFind(Schluessel(name));
    if (it == m_staende.cend())
        return 0;
    return std::max<qint64>(0, it->FreiAb - Jetzt());
}

void TLoginBremse::Fehlschlag(const QString &name)
{
    TStand &stand = m_staende[Schluessel(name)];
    ++stand.Fehlschlaege;
    stand.FreiAb = Jetzt() + PauseMs(stand.Fehlschlaege);
}

void TLoginBremse::Erfolg(const QString &name)
{
    m_staende.remove(Schluessel(name));
}

void TLoginBremse::SetUhr(TUhr uhr)
{
    m_uhr = std::move(uhr);
}

void TLoginBremse::Reset()
{
    m_staende.clear();
}

TLoginBremse &LoginBremse()
{
    static TLoginBremse bremse;
    return bremse;
}
