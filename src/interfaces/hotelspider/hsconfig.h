#pragma once

#include "foundation/settings/interfacesettings.h"

#include <QString>

// Reads the first row of HOTELSPIDER into Config on the calling thread's connection. Empty
// columns load as 0, false, empty text or day 0; without a row every field is so. Throws
// EDatabaseError.
void LoadHotelSpiderConfig(THotelSpiderConfig &Config);

// The channel manager's addresses, from section "HotelSpider" of "gastrion.ini": the version-4
// base ("https://host/ota/") and the version-3 base ("https://host/.../shared/ota/2009A/"). No
// host is built in; an empty address means the transfer cannot run.
struct THSEndpoints
{
    QString UrlV4;
    QString UrlV3;

    static inline const QString Section = QStringLiteral("HotelSpider");
    static inline const QString KeyV4 = QStringLiteral("OTAURL");
    static inline const QString KeyV3 = QStringLiteral("OTAURLV3");

    // Read from the data folder's "gastrion.ini" (DM's); empty when there is none.
    static THSEndpoints Read();
    static THSEndpoints Read(const QString &iniFileName);
};
