#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// The process's zone (TZ) set to zone until the object ends, as a workstation in that zone
// runs: local QDateTime values take it at once.
class TProcessZone
{
public:
    explicit TProcessZone(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TProcessZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    TProcessZone(const TProcessZone &) = delete;
    TProcessZone &operator=(const TProcessZone &) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};
