/*
 * Supplies the transfer's settings from two places: a database row with the hotel's identity,
 * credentials and switches, and an ini file with the two service addresses. Each load builds a
 * fresh local value and hands it over whole; nothing is kept here between calls, so callers read
 * again to see changed settings.
 */
#include "interfaces/hotelspider/hsconfig.h"

#include "db/tables/HOTELSPIDER.h"
#include "foundation/db/dm.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/inifile.h"

void LoadHotelSpiderConfig(THotelSpiderConfig &Config)
{
    namespace H = tbl::HOTELSPIDER;
    // The sort makes the choice repeatable: of rows numbered 3 and 7, the one with 3 is loaded.
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 order by %2").arg(H::TABLE, H::HS_NR));
    q->Open();
    THotelSpiderConfig c;
    c.Interval = 0; // an empty table or column loads as 0
    if (!q->Eof()) {
        c.Nr = q->AsInteger(H::HS_NR);
        c.Version = q->AsInteger(H::HS_VERSION);
        c.Mandant = q->AsInteger(H::HS_MANDANT);
        c.HotelCode = q->AsString(H::HS_HOTELCODE);
        c.HotelName = q->AsString(H::HS_HOTELNAME);
        c.MsgID = q->AsString(H::HS_MSGID);
        c.MsgPwd = q->AsString(H::HS_MSGPWD);
        c.DateRange = q->AsInteger(H::HS_DATERANGE);
        c.Interval = q->AsInteger(H::HS_INTERVAL);
        c.Active = q->AsInteger(H::HS_ACTIVE) != 0;
        c.Language = q->AsString(H::HS_LANGUAGE);
        c.ReadRes = q->AsInteger(H::HS_READRES) != 0;
        c.ReadResFromDate = q->AsDateTime(H::HS_READRESSTART);
        c.SSL = q->AsInteger(H::HS_SSL) != 0;
        c.Sync = q->AsInteger(H::HS_SYNC) != 0;
        c.LastSync = q->AsDateTime(H::HS_LASTSYNC);
        c.Log = q->AsInteger(H::HS_LOG) != 0;
    }
    q->Close();
    // Assigned last, so an exception above leaves the caller's Config unchanged.
    Config = c;
}

THSEndpoints THSEndpoints::Read()
{
    return DM ? Read(DM->IniFileName()) : THSEndpoints();
}

THSEndpoints THSEndpoints::Read(const QString &iniFileName)
{
    const TIniFile ini(iniFileName);
    THSEndpoints e;
    // Trimmed, so a value of blanks alone counts as empty.
    e.UrlV4 = ini.ReadString(Section, KeyV4).trimmed();
    e.UrlV3 = ini.ReadString(Section, KeyV3).trimmed();
    return e;
}
