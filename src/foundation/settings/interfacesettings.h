#pragma once

// The settings of the three interfaces that the main window schedules: whether each runs and
// how often; the interfaces keep their further settings beside these. They live here, below
// every subsystem, since the configuration status holds them (AppConfig) and the bookings
// follow the channel manager's switch.

#include <QString>

// The web portal.
class TOnvaraConfig
{
public:
    int Nr = 0;
    int Mandant = 0;
    QString User;
    QString Pwd;
    QString Host;
    QString Path;
    int Interval = 5; // minutes
    bool Active = false;
    // https with the portal's certificate checked; off: plain http inside the hotel's network.
    bool SSL = false;
};

// The availability upload.
class THotelPartnerConfig
{
public:
    bool Active = false;
    int Interval = 15; // minutes
};

// The channel manager.
class THotelSpiderConfig
{
public:
    bool Active = false;
    int Interval = 5; // minutes
    int Version = 0; // interface version
};

// The outcome of the last channel-manager transfer.
enum THSTransStatus { tsUnknown, tsSuccess, tsWarning, tsError };
