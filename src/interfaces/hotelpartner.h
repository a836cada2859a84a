#pragma once

#include "foundation/settings/interfacesettings.h"

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QString>

// The availability upload to HotelPartner: the free rooms of the flagged room categories for
// 365 days, as the file "export.csv" on the partner's FTP server.

inline const QString HotelPartnerFileName = QStringLiteral("export.csv");
constexpr int HotelPartnerDays = 365;

// The first settings row of HOTELPARTNER; every field empty, 0 or false when there is none.
THotelPartnerConfig ReadHotelPartnerConfig(const QSqlDatabase &cn);
// Reads it into AppConfig->HotelPartner (when the main window made one).
void LoadHotelPartnerConfig();

// The file's bytes in code page 1252: one line "yyyy-mm-dd, KEY, n" per day from today to
// today + 364 and per category flagged OBJT_HOTELPARTNER (in key order), the key without its
// dots, n its rooms less the reservations not cancelled that hold one of its nights (with or
// without a room; negative when overbooked). Lines are joined by CR LF, none after the last.
QByteArray HotelPartnerExport(const QSqlDatabase &cn, const QDate &today);

// Builds the file on the main connection and stores it with the given settings; the transfer
// runs on a thread of its own while the windows stay painted (no input is taken meanwhile). With
// Debug the file's text is shown before (behind the message's details) and "Upload erfolgreich!"
// after. A failure is shown (host, "FTP-Anmeldung fehlgeschlagen!", libcurl's words) unless quiet;
// returns whether the file was stored. caFile: the authorities the FTPS certificate is checked
// against, empty for the system's.
bool HotelPartnerFTPUpload(const THotelPartnerConfig &config, bool Debug, bool quiet = false,
                           const QString &caFile = QString());

// The timer's upload with AppConfig->HotelPartner: a failure is shown once per streak of
// failing uploads, not once per tick. Needs no window.
void HotelPartnerUploadFromMain();
