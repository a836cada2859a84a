#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// One POST of an XML document to the channel manager over TLS 1.2 or newer, with the peer's
// certificate and host name checked. Runs a local event loop on the calling thread; a thread
// asked to stop (QThread::requestInterruption) aborts the request. The answer is read as it
// arrives and refused beyond PartnerAnswerMaxBytes (interfaces/partneranswer.h).
struct THSHttpResult
{
    bool Ok = false;
    bool TooLarge = false; // refused for its size
    bool UnpackFailed = false; // compressed, and ended in an error after a successful status
    QByteArray Body;
    QString Error; // why it failed, for the log
};

class THSHttp
{
public:
    static THSHttpResult Post(const QUrl &Url, const QByteArray &Body, const QByteArray &UserAgent);

    // How long a request may go without progress; tests shorten it.
    static inline int TimeoutMs = 30000;
};
