#pragma once

#include <QByteArray>
#include <QString>

class THotelPartnerConfig;

// One file stored on an FTP server through libcurl: passive mode, IPv4, no proxy. The host
// ("name" or "name:port"), user and password are trimmed; a folder that is not blank is changed
// into before the file is stored, and a file of that name is replaced. The file is sent under
// the name with ".part" appended and renamed when it has arrived whole, so that the partner
// never finds half a file under its name. With SSL the session is
// explicit FTPS (AUTH TLS on the control and the data connection) with the server's certificate
// and name checked against the system's authorities, or against caFile when one is given.
struct THpFtpResult
{
    enum TStep {
        Stored,
        // Connection, TLS, login or change of folder failed: nothing was sent.
        LoginFailed,
        // Logged in, but the file did not arrive whole (refused, broken off, stalled) or was
        // not renamed: a file of that name on the server is as it was.
        StoreFailed,
    };
    TStep Step = LoginFailed;
    // What failed in German, libcurl's words in parentheses; never the password.
    QString Error;
};

// A transfer that moves no byte for this many seconds, or a server that leaves a command this
// long unanswered, is given up; so is one that takes longer than HpFtpMaxSeconds in all.
inline int HpFtpStallSeconds = 60;
constexpr int HpFtpMaxSeconds = 300;

THpFtpResult HpFtpStoreFile(const THotelPartnerConfig &config, const QString &fileName,
                            const QByteArray &data, const QString &caFile = QString());
