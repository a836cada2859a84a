#pragma once

#include "foundation/core/datetime.h"

#include <QString>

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

// The availability upload: the row of HOTELPARTNER, field by column.
class THotelPartnerConfig
{
public:
    int Nr = 0;
    int Mandant = 0;
    QString User;
    QString Pwd;
    QString Host; // "host" or "host:port"
    QString Path;
    int Interval = 15; // minutes
    bool Active = false;
    // Explicit FTPS with the server's certificate checked; off: plain FTP.
    bool SSL = false;
};

// The channel manager: the row of HOTELSPIDER, field by column. A worker thread keeps its own
// copy; the main thread's object is never written by a worker.
class THotelSpiderConfig
{
public:
    int Nr = 0;
    int Version = 0; // interface version: above 3 version 4, else version 3
    int Mandant = 0;
    QString HotelCode;
    QString HotelName;
    QString MsgID;
    QString MsgPwd;
    int DateRange = 0;
    int Interval = 5; // minutes
    bool Active = false;
    QString Language;
    bool ReadRes = false;
    TDateTime ReadResFromDate;
    bool SSL = false;
    bool Sync = false;
    TDateTime LastSync;
    bool Log = false;
};

// The outcome of the last channel-manager transfer.
enum THSTransStatus { tsUnknown, tsSuccess, tsWarning, tsError };
