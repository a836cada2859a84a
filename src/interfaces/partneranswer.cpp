#include "interfaces/partneranswer.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringConverter>

#include <cstring>

namespace {

// What Qt holds of a reply unread: the body is taken as it arrives.
constexpr qint64 kReadBuffer = 1024 * 1024;

bool StartsWith(const char *at, const char *end, const char *what)
{
    const size_t n = std::strlen(what);
    return size_t(end - at) >= n && std::memcmp(at, what, n) == 0;
}

// The position after the first occurrence of what at or after at, or end.
const char *After(const char *at, const char *end, const char *what)
{
    const size_t n = std::strlen(what);
    for (; size_t(end - at) >= n; ++at)
        if (std::memcmp(at, what, n) == 0)
            return at + n;
    return end;
}

bool CountExceeds(const char *at, const char *end)
{
    while (at < end) {
        at = static_cast<const char *>(std::memchr(at, '<', size_t(end - at)));
        if (!at)
            return false;
        if (StartsWith(at, end, "<!--")) {
            at = After(at + 4, end, "-->");
        } else if (StartsWith(at, end, "<![CDATA[")) {
            at = After(at + 9, end, "]]>");
        } else if (StartsWith(at, end, "<?")) {
            at = After(at + 2, end, "?>");
        } else if (StartsWith(at, end, "<!")) {
            // The document type: to its end, over its internal subset and quoted literals.
            int brackets = 0;
            char quote = 0;
            for (++at; at < end; ++at) {
                const char c = *at;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '>' && brackets <= 0) {
                    break;
                }
            }
        } else {
            // A start or end tag: every "=" outside a quoted value is one attribute.
            int attributes = 0;
            char quote = 0;
            for (++at; at < end; ++at) {
                const char c = *at;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > PartnerAnswerMaxAttributes)
                        return true;
                } else if (c == '>') {
                    break;
                }
            }
        }
    }
    return false;
}

} // namespace

void TPartnerAnswerBody::Prepare(QNetworkRequest &request)
{
    // Qt checks the ratio of compression only beyond this; the body is refused well before.
    request.setDecompressedSafetyCheckThreshold(2 * PartnerAnswerMaxBytes);
}

TPartnerAnswerBody::TPartnerAnswerBody(QNetworkReply *reply) : m_reply(reply)
{
    reply->setReadBufferSize(kReadBuffer);
    m_onHeaders = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                                   [this] { CheckLength(); });
    m_onData = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { Read(); });
    // The headers may have come before the connections were made.
    CheckLength();
}

TPartnerAnswerBody::~TPartnerAnswerBody()
{
    QObject::disconnect(m_onHeaders);
    QObject::disconnect(m_onData);
}

void TPartnerAnswerBody::CheckLength()
{
    if (m_tooLarge)
        return;
    bool ok = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (ok && length > PartnerAnswerMaxBytes) {
        m_tooLarge = true;
        m_reply->abort();
    }
}

void TPartnerAnswerBody::Read()
{
    while (!m_tooLarge && m_reply->bytesAvailable() > 0) {
        const QByteArray part = m_reply->read(
            qMin(m_reply->bytesAvailable(), PartnerAnswerMaxBytes + 1 - m_body.size()));
        if (part.isEmpty())
            return;
        m_body += part;
        if (m_body.size() > PartnerAnswerMaxBytes) {
            m_tooLarge = true;
            m_body.clear();
            m_reply->abort();
        }
    }
}

QByteArray TPartnerAnswerBody::Take()
{
    Read();
    return m_tooLarge ? QByteArray() : std::move(m_body);
}

bool HasTooManyAttributes(const QByteArray &answer)
{
    // A document in UTF-16 or UTF-32 is counted in UTF-8, so that no byte of a character beyond
    // ASCII reads as markup.
    const std::optional<QStringConverter::Encoding> encoding
        = QStringConverter::encodingForData(answer, u'<');
    if (encoding && *encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1) {
        QStringDecoder decode(*encoding);
        const QByteArray utf8 = QString(decode(answer)).toUtf8();
        return CountExceeds(utf8.constData(), utf8.constData() + utf8.size());
    }
    return CountExceeds(answer.constData(), answer.constData() + answer.size());
}

QString PartnerAnswerTooLargeText(const QString &answerOf, const QString &wayOut)
{
    return QStringLiteral("%1 ist größer als %2 MB und wurde nicht gelesen; es wurde nichts "
                          "übernommen. %3")
        .arg(answerOf)
        .arg(PartnerAnswerMaxBytes / (1024 * 1024))
        .arg(wayOut);
}

QString PartnerAnswerTooManyAttributesText(const QString &answerOf, const QString &wayOut)
{
    return QStringLiteral("%1 enthält ein Element mit mehr als %2 Attributen und wurde nicht "
                          "gelesen; es wurde nichts übernommen. %3")
        .arg(answerOf)
        .arg(PartnerAnswerMaxAttributes)
        .arg(wayOut);
}
