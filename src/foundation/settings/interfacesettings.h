#pragma once

// The settings of the three interfaces that the main window schedules: whether each runs and
// how often; the interfaces keep their further settings beside these. They live here, below
// every subsystem, since the configuration status holds them (AppConfig) and the bookings
// follow the channel manager's switch.

// The web portal.
class TOnvaraConfig
{
public:
    bool Active = false;
    int Interval = 5; // minutes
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
