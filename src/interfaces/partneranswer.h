#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QString>

class QNetworkReply;
class QNetworkRequest;

// What is read of a partner's answer (the channel manager's, the booking portal's) before it is
// parsed. The largest real answers are a few megabytes and their largest element has seven
// attributes; beyond these bounds the reader's time and memory would grow without end (the XML
// stream reader takes time with the square of one element's attributes).
inline constexpr qint64 PartnerAnswerMaxBytes = 32 * 1024 * 1024; // after decompression
inline constexpr int PartnerAnswerMaxAttributes = 256; // of one element

// Reads a reply's body as it arrives, at most PartnerAnswerMaxBytes after decompression: a
// Content-Length above that is refused before the body is read, and a body that grows beyond it
// is aborted there. Made right after the request is sent, before its event loop runs; the
// request is prepared with Prepare before it is sent.
class TPartnerAnswerBody
{
public:
    // Qt's own check of compressed bodies begins only beyond the bound, so that the bound
    // decides.
    static void Prepare(QNetworkRequest &request);

    explicit TPartnerAnswerBody(QNetworkReply *reply);
    ~TPartnerAnswerBody();
    TPartnerAnswerBody(const TPartnerAnswerBody &) = delete;
    TPartnerAnswerBody &operator=(const TPartnerAnswerBody &) = delete;

    // True once the answer was refused for its size; the reply was aborted.
    bool TooLarge() const { return m_tooLarge; }
    // The whole body, once the reply has finished without being refused.
    QByteArray Take();

private:
    void CheckLength();
    void Read();

    QNetworkReply *m_reply;
    QByteArray m_body;
    bool m_tooLarge = false;
    QMetaObject::Connection m_onHeaders, m_onData;
};

// Whether one element of the answer has more than PartnerAnswerMaxAttributes attributes, counted
// in the raw bytes before any XML reader sees them (comments, processing instructions, CDATA
// sections and the document type are passed over).
bool HasTooManyAttributes(const QByteArray &answer);

// The German refusals, naming the partner ("Die Antwort des Channel-Managers") and the way out.
QString PartnerAnswerTooLargeText(const QString &answerOf, const QString &wayOut);
QString PartnerAnswerTooManyAttributesText(const QString &answerOf, const QString &wayOut);
