#pragma once

#include <QByteArray>
#include <QString>

class THotelPartnerConfig;

// One file stored on an FTP server through libcurl: passive mode, IPv4, no proxy. The host
// ("name" or "name:port"), user and password are trimmed; a folder that is not blank is changed
// into before the file is stored, and a file of that name is replaced. With SSL the session is
// explicit FTPS (AUTH TLS on the control and the data connection) with the server's certificate
// and name checked against the system's authorities, or against caFile when one is given.
struct THpFtpResult
{
    enum TStep {
        Stored,
        // Connection, TLS, login or change of folder failed: nothing was sent.
        LoginFailed,
        // Logged in, but the server did not take the file.
        StoreFailed,
    };
    TStep Step = LoginFailed;
    // What failed in German, libcurl's words in parentheses; never the password.
    QString Error;
};

THpFtpResult HpFtpStoreFile(const THotelPartnerConfig &config, const QString &fileName,
                            const QByteArray &data, const QString &caFile = QString());
