/*
 * Turns Qt's asynchronous request into one blocking call. The address is checked first, then the
 * request is prepared and sent, a local loop waits for its end, and the outcome is sorted into
 * flags and text. Body is filled only when Ok is set.
 */
#include "interfaces/hotelspider/hshttp.h"

#include "interfaces/partneranswer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

THSHttpResult THSHttp::Post(const QUrl &Url, const QByteArray &Body, const QByteArray &UserAgent)
{
    THSHttpResult result;
    // Refused before anything is sent, so the body does not go out to a plain http address.
    if (!Url.isValid() || Url.scheme().compare(u"https", Qt::CaseInsensitive) != 0
        || Url.host().isEmpty()) {
        result.Error = QStringLiteral("Keine gültige https-Adresse: \"%1\"").arg(Url.toString());
        return result;
    }
    QNetworkAccessManager nam;
    QNetworkRequest request(Url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/xml; charset=utf-8"));
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    request.setRawHeader("Connection", "close");
    request.setTransferTimeout(TimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    TPartnerAnswerBody::Prepare(request);

    QNetworkReply *reply = nam.post(request, Body);
    TPartnerAnswerBody body(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A stop request of the thread, and a bound on the whole exchange besides the inactivity
    // time-out, end the wait.
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (QThread::currentThread()->isInterruptionRequested())
            reply->abort();
    });
    poll.start();
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, reply, &QNetworkReply::abort);
    // With TimeoutMs at 30000, an answer that keeps trickling in is aborted after 60 seconds, even
    // if it never pauses for 30.
    bound.start(2 * TimeoutMs);
    // A reply already finished has emitted its signal, and nothing would end the loop.
    if (!reply->isFinished())
        loop.exec();

    // Without a status the attribute converts to 0, which the range check below rejects.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body's own verdicts come first: such a reply can carry a network error too, and the
    // general branch would not set their flags.
    if (body.TooLarge()) {
        result.TooLarge = true;
        result.Error = QStringLiteral("Antwort größer als %1 Bytes").arg(PartnerAnswerMaxBytes);
    } else if (body.UnpackFailed()) {
        result.UnpackFailed = true;
        result.Error = reply->errorString();
    } else if (reply->error() != QNetworkReply::NoError) {
        result.Error = reply->errorString();
    } else if (status < 200 || status > 299) {
        result.Error = QStringLiteral("HTTP-Status %1").arg(status);
    } else {
        result.Ok = true;
        result.Body = body.Take();
    }
    delete reply;
    return result;
}
