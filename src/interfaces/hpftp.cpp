/*
 * Sends one in-memory file to an FTP server in a single blocking libcurl transfer and reports how
 * far it got. HpFtpStoreFile builds the URL and two rename commands, then lets libcurl pull the
 * bytes through HpFtpRead from a THpFtpSource on the stack. The read callback also records that
 * data was requested, which later separates a failed login from a failed store. The helpers turn
 * the resulting curl code into a step and a German sentence.
 */
#include "interfaces/hpftp.h"

#include "foundation/settings/interfacesettings.h"

#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

// Read position in the caller's bytes, handed to libcurl as the callback's user pointer. The bytes
// are borrowed, so they must outlive the transfer.
struct THpFtpSource
{
    const QByteArray *data = nullptr;
    qsizetype pos = 0;
    // libcurl asked for data: the login and the change of folder went through.
    bool started = false;
};

// Copies the next piece, at most size * nitems bytes, and advances pos. Since pos never passes the
// data's size, the remainder cannot go negative; returning 0 tells libcurl the upload has ended.
size_t HpFtpRead(char *buffer, size_t size, size_t nitems, void *userdata)
{
    auto *src = static_cast<THpFtpSource *>(userdata);
    src->started = true;
    const size_t left = size_t(src->data->size() - src->pos);
    const size_t n = std::min(left, size * nitems);
    std::memcpy(buffer, src->data->constData() + src->pos, n);
    src->pos += qsizetype(n);
    return n;
}

// The folder's parts, each percent-encoded; a leading "/" names the server's root.
QString HpFtpFolderUrlPath(const QString &folder)
{
    QString path;
    // A plain leading slash in an FTP URL only separates host and path, so the root has to be
    // written as an encoded slash: "/a b" becomes "/%2F/a%20b", while "a b" becomes "/a%20b" below
    // the login folder.
    if (folder.startsWith(u'/'))
        path = QStringLiteral("/%2F");
    // Skipping empty parts makes doubled or trailing slashes harmless; encoding part by part keeps
    // the separators intact.
    for (const QString &part : folder.split(u'/', Qt::SkipEmptyParts))
        path += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(part));
    return path;
}

// False for codes that belong to the transfer or the rename even if no byte was asked for, such as
// a server refusing the upload command. For other codes, a timeout for instance, the caller also
// looks at THpFtpSource::started.
bool HpFtpLoginStep(CURLcode code)
{
    switch (code) {
    case CURLE_UPLOAD_FAILED:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_QUOTE_ERROR:
        return false;
    default:
        return true;
    }
}

// What went wrong, in the words reception understands; libcurl's own words follow for support.
QString HpFtpFailureText(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Der Server wurde nicht gefunden.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Der Server ist nicht erreichbar.");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Der Server antwortet nicht.");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Benutzername oder Passwort wurde abgelehnt.");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("Das Verzeichnis ist auf dem Server nicht vorhanden oder nicht "
                              "zugänglich.");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Der FTP-Host ist ungültig.");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("Der Server bietet keine verschlüsselte Verbindung an.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Das Zertifikat des Servers wurde nicht anerkannt.");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Die verschlüsselte Verbindung kam nicht zustande.");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return QStringLiteral("Der Server antwortet nicht wie ein FTP-Server.");
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("Der Server hat die Datei nicht angenommen.");
    case CURLE_QUOTE_ERROR:
        return QStringLiteral("Die übertragene Datei konnte auf dem Server nicht umbenannt "
                              "werden.");
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
        return QStringLiteral("Die Übertragung ist abgebrochen.");
    default:
        return QStringLiteral("Die Übertragung ist fehlgeschlagen.");
    }
}

} // namespace

THpFtpResult HpFtpStoreFile(const THotelPartnerConfig &config, const QString &fileName,
                            const QByteArray &data, const QString &caFile)
{
    // libcurl's global setup runs once per process, even when several threads store files at the
    // same time.
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    THpFtpResult result;
    const QString host = config.Host.trimmed();
    if (host.isEmpty()) {
        result.Error = QStringLiteral("Es ist kein FTP-Host eingetragen.");
        return result;
    }
    // "x.csv" travels as "x.csv.part". The URL needs this name percent-encoded, whereas the rename
    // commands below go to the server as written and take it unencoded.
    const QString partName = fileName + QStringLiteral(".part");
    const QByteArray url
        = (QStringLiteral("ftp://") + host + HpFtpFolderUrlPath(config.Path.trimmed()) + u'/'
           + QString::fromLatin1(QUrl::toPercentEncoding(partName)))
              .toUtf8();
    // Run in the folder after the whole file arrived; a line break in a name would end the
    // command early.
    const QByteArray rnfr
        = QStringLiteral("RNFR %1").arg(partName).remove(u'\r').remove(u'\n').toUtf8();
    const QByteArray rnto
        = QStringLiteral("RNTO %1").arg(fileName).remove(u'\r').remove(u'\n').toUtf8();
    // RNFR has to come directly before RNTO. The list copies its strings, but libcurl does not
    // copy the list, so it is freed only after the transfer.
    curl_slist *rename = curl_slist_append(nullptr, rnfr.constData());
    rename = curl_slist_append(rename, rnto.constData());
    const QByteArray user = config.User.trimmed().toUtf8();
    const QByteArray pwd = config.Pwd.trimmed().toUtf8();
    const QByteArray ca = caFile.toLocal8Bit();

    CURL *curl = curl_easy_init();
    if (!curl) {
        curl_slist_free_all(rename);
        result.Error = QStringLiteral("libcurl konnte nicht gestartet werden.");
        return result;
    }
    // libcurl keeps plain pointers to errbuf and source, so both must live until the handle is
    // cleaned up.
    char errbuf[CURL_ERROR_SIZE] = {};
    THpFtpSource source{&data, 0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, pwd.constData());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, HpFtpRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    // The announced size lets libcurl notice an upload that ended short and report it as an error.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    // An empty string switches proxies off, including those named in environment variables.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    // These commands run only after a successful transfer, so a broken upload never reaches the
    // final name.
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, rename);
    // An unreachable or stalled server must not keep the upload, and whoever waits for it.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Less than 1 byte per second over the whole stall time ends the transfer with
    // CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(HpFtpStallSeconds));
    curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, long(HpFtpStallSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(HpFtpMaxSeconds));
    if (config.SSL) {
        // Demands TLS for control and data connection; a server without it ends in
        // CURLE_USE_SSL_FAILED instead of an unencrypted login.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!ca.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(rename);

    if (code == CURLE_OK) {
        result.Step = THpFtpResult::Stored;
        return result;
    }
    // A timeout before the first read counts as LoginFailed, the same timeout after it as
    // StoreFailed.
    result.Step = HpFtpLoginStep(code) && !source.started ? THpFtpResult::LoginFailed
                                                          : THpFtpResult::StoreFailed;
    QString words = QString::fromUtf8(curl_easy_strerror(code));
    const QString detail = QString::fromUtf8(errbuf).trimmed();
    // errbuf may stay empty or merely repeat the general text, so it is appended only when it adds
    // something.
    if (!detail.isEmpty() && detail != words)
        words += QStringLiteral(": ") + detail;
    result.Error = HpFtpFailureText(code) + QStringLiteral(" (") + words + u')';
    return result;
}
