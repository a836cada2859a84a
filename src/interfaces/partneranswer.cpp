#include "interfaces/partneranswer.h"

#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringConverter>

#include <algorithm>
#include <type_traits>

#include <cstring>
#include <optional>

namespace {

std::function<void()> &PassHook()
{
    static std::function<void()> hook;
    return hook;
}

// What Qt holds of a reply unread: the body is taken as it arrives.
constexpr qint64 kReadBuffer = 1024 * 1024;

template<typename C> bool StartsWith(const C *at, const C *end, const char *what)
{
    const size_t n = std::strlen(what);
    if (size_t(end - at) < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (at[i] != C(uchar(what[i])))
            return false;
    return true;
}

// The position after the first occurrence of what at or after at, or end.
template<typename C> const C *After(const C *at, const C *end, const char *what)
{
    const size_t n = std::strlen(what);
    for (; size_t(end - at) >= n; ++at)
        if (StartsWith(at, end, what))
            return at + n;
    return end;
}

template<typename C> bool IsSpace(C c)
{
    return c == C(' ') || c == C('\t') || c == C('\r') || c == C('\n');
}

template<typename C> TPartnerAnswerFault Count(const C *at, const C *end, int maxElements)
{
    // Elements and attributes together, against the length of what is read.
    const qint64 allowed
        = qMax(PartnerAnswerNodeAllowance, qint64(end - at) / PartnerAnswerCharsPerNode);
    qint64 nodes = 0;
    int elements = 0;
    while (at < end) {
        at = std::find(at, end, C('<'));
        if (at == end)
            break;
        if (StartsWith(at, end, "<!--")) {
            at = After(at + 4, end, "-->");
        } else if (StartsWith(at, end, "<![CDATA[")) {
            at = After(at + 9, end, "]]>");
        } else if (StartsWith(at, end, "<!")) {
            // A document type: its internal subset is a language of its own, and what it declares
            // (attribute defaults, entities) is not in the bytes counted here.
            return TPartnerAnswerFault::Form;
        } else if (StartsWith(at, end, "<?")) {
            at = After(at + 2, end, "?>");
        } else {
            if (end - at > 1 && at[1] != C('/')) {
                if (++elements > maxElements)
                    return TPartnerAnswerFault::Elements;
                ++nodes;
            }
            // A start or end tag: every "=" outside a quoted value is one attribute.
            int attributes = 0;
            C quote = 0;
            for (++at; at < end; ++at) {
                const C c = *at;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == C('"') || c == C('\'')) {
                    quote = c;
                } else if (c == C('=')) {
                    if (++attributes > PartnerAnswerMaxAttributes)
                        return TPartnerAnswerFault::Attributes;
                } else if (c == C('>')) {
                    break;
                }
            }
            // The reader checks each attribute against the element's others.
            nodes += attributes + qint64(attributes) * attributes / PartnerAnswerAttributePairs;
        }
    }
    return nodes > allowed ? TPartnerAnswerFault::Dense : TPartnerAnswerFault::None;
}

// The encoding an XML declaration at the document's start names, and where it ends. The reader
// takes each "encoding" in turn, so the last one decides.
template<typename C>
std::optional<QByteArray> DeclaredEncoding(const C *at, const C *end, qsizetype *declarationEnd)
{
    if (!StartsWith(at, end, "<?xml") || end - at < 6 || !IsSpace(at[5]))
        return std::nullopt;
    const C *close = at + 5;
    while (close < end && !StartsWith(close, end, "?>"))
        ++close;
    if (close == end)
        return std::nullopt;
    *declarationEnd = close + 2 - at;
    std::optional<QByteArray> encoding;
    const C *p = at + 5;
    auto skipSpace = [&] {
        while (p < close && IsSpace(*p))
            ++p;
    };
    while (true) {
        skipSpace();
        const C *name = p;
        while (p < close && !IsSpace(*p) && *p != C('='))
            ++p;
        const C *nameEnd = p;
        skipSpace();
        if (p >= close || *p != C('='))
            break;
        ++p;
        skipSpace();
        if (p >= close || (*p != C('"') && *p != C('\'')))
            break;
        const C quote = *p++;
        const C *value = p;
        while (p < close && *p != quote)
            ++p;
        if (p >= close)
            break;
        if (StartsWith(name, nameEnd, "encoding") && nameEnd - name == 8) {
            QByteArray named;
            for (const C *v = value; v < p; ++v) {
                const auto u = std::make_unsigned_t<C>(*v);
                named += u < 128 ? char(u) : '\x7f';
            }
            encoding = named;
        }
        ++p;
    }
    return encoding;
}

// The names whose bytes of markup are ASCII: the raw bytes count as the text does.
bool IsAsciiCompatible(const QByteArray &name)
{
    for (const char *plain : {"UTF-8", "US-ASCII", "ISO-8859-1"})
        if (name.compare(plain, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether the name at at is name in any case, ended by white space, "/", ">" or the end.
template<typename C> bool IsNameNoCase(const C *at, const C *end, const char *name)
{
    const size_t n = std::strlen(name);
    if (size_t(end - at) < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const auto u = std::make_unsigned_t<C>(at[i]);
        if ((u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u) != uchar(name[i]))
            return false;
    }
    at += n;
    return at == end || IsSpace(*at) || *at == C('>') || *at == C('/');
}

// A web page, not a partner's answer: a document type "html" or, without one, a first element
// "html" (any case), after what may come before them (white space, an XML declaration, comments,
// processing instructions). A page written as XHTML has both.
template<typename C> bool IsWebPage(const C *at, const C *end)
{
    while (true) {
        while (at < end && IsSpace(*at))
            ++at;
        if (StartsWith(at, end, "<!--"))
            at = After(at + 4, end, "-->");
        else if (StartsWith(at, end, "<?"))
            at = After(at + 2, end, "?>");
        else
            break;
    }
    if (IsNameNoCase(at, end, "<!doctype") && at + 9 < end && IsSpace(at[9])) {
        at += 9;
        while (at < end && IsSpace(*at))
            ++at;
        return IsNameNoCase(at, end, "html");
    }
    return at < end && *at == C('<') && IsNameNoCase(at + 1, end, "html");
}

// The reader decodes the whole answer again by the declared name and reads on at the character
// where the declaration ended; so does the count.
TPartnerAnswerFault CountDecoded(const QByteArray &answer, const QByteArray &name, qsizetype from,
                                 QByteArray *encoding, int maxElements)
{
    QStringDecoder decode(name.constData());
    if (!decode.isValid()) {
        if (encoding)
            *encoding = name;
        return TPartnerAnswerFault::Encoding;
    }
    const QString text = decode(answer);
    const char16_t *begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *at = begin + qMin(from, text.size()), *end = begin + text.size();
    if (IsWebPage(at, end))
        return TPartnerAnswerFault::Html;
    return Count(at, end, maxElements);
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

bool TPartnerAnswerBody::UnpackFailed() const
{
    const QNetworkReply::NetworkError error = m_reply->error();
    // A stop, a time-out or the bound's own abort keep their sentences.
    if (m_tooLarge || error == QNetworkReply::NoError
        || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return false;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299 && !m_reply->rawHeader("Content-Encoding").isEmpty();
}

QByteArray TPartnerAnswerBody::Take()
{
    Read();
    return m_tooLarge ? QByteArray() : std::move(m_body);
}

void SetPartnerAnswerPassHook(std::function<void()> hook)
{
    PassHook() = std::move(hook);
}

TPartnerAnswerFault CheckPartnerAnswer(const QByteArray &answer, QByteArray *encoding,
                                       int maxElements)
{
    if (PassHook())
        PassHook()();
    // The reader's first guess, by a byte-order mark or a first "<" in UTF-16 or UTF-32, else
    // UTF-8; a declared encoding then decodes the whole answer again.
    const QStringConverter::Encoding first
        = QStringConverter::encodingForData(answer, u'<').value_or(QStringConverter::Utf8);
    if (first == QStringConverter::Utf8) {
        const char *begin = answer.constData();
        const char *end = begin + answer.size();
        const char *start = StartsWith(begin, end, "\xef\xbb\xbf") ? begin + 3 : begin;
        qsizetype declarationEnd = 0;
        const std::optional<QByteArray> named = DeclaredEncoding(start, end, &declarationEnd);
        if (!named || IsAsciiCompatible(*named)) {
            if (IsWebPage(start, end))
                return TPartnerAnswerFault::Html;
            return Count(begin, end, maxElements);
        }
        return CountDecoded(answer, *named, declarationEnd, encoding, maxElements);
    }
    // UTF-16 or UTF-32 is counted as text, so that no byte of a character reads as markup.
    const QString text = QStringDecoder(first)(answer);
    const char16_t *begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = begin + text.size();
    qsizetype declarationEnd = 0;
    const std::optional<QByteArray> named = DeclaredEncoding(begin, end, &declarationEnd);
    if (!named) {
        if (IsWebPage(begin < end && *begin == u'\xfeff' ? begin + 1 : begin, end))
            return TPartnerAnswerFault::Html;
        return Count(begin, end, maxElements);
    }
    return CountDecoded(answer, *named, declarationEnd, encoding, maxElements);
}

QStringDecoder PartnerAnswerDecoder(const QByteArray &answer)
{
    if (const std::optional<QStringConverter::Encoding> marked
        = QStringConverter::encodingForData(answer, u'<'))
        return QStringDecoder(*marked);
    const char *begin = answer.constData();
    qsizetype declarationEnd = 0;
    const std::optional<QByteArray> named
        = DeclaredEncoding(begin, begin + answer.size(), &declarationEnd);
    if (!named)
        return QStringDecoder(QStringConverter::Utf8);
    QStringDecoder decoder(named->constData());
    return decoder.isValid() ? std::move(decoder) : QStringDecoder(QStringConverter::Latin1);
}

QString PartnerAnswerRefusal(const QByteArray &answer, const QString &answerOf,
                             const QString &wayOut, const QString &formWayOut, int maxElements)
{
    if (answer.size() > PartnerAnswerMaxBytes)
        return PartnerAnswerTooLargeText(answerOf, wayOut);
    QByteArray encoding;
    switch (CheckPartnerAnswer(answer, &encoding, maxElements)) {
    case TPartnerAnswerFault::None:
        break;
    case TPartnerAnswerFault::Form:
        return PartnerAnswerFormText(answerOf, formWayOut);
    case TPartnerAnswerFault::Html:
        return PartnerAnswerHtmlText(answerOf);
    case TPartnerAnswerFault::Encoding:
        return PartnerAnswerEncodingText(answerOf, encoding, formWayOut);
    case TPartnerAnswerFault::Dense:
        return PartnerAnswerDenseText(answerOf, formWayOut);
    case TPartnerAnswerFault::Attributes:
        return PartnerAnswerTooManyAttributesText(answerOf, wayOut);
    case TPartnerAnswerFault::Elements:
        return PartnerAnswerTooManyElementsText(answerOf, wayOut);
    }
    return {};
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

QString PartnerAnswerTooManyElementsText(const QString &answerOf, const QString &wayOut)
{
    return QStringLiteral("%1 enthält mehr als %2 Elemente und wurde nicht gelesen; es wurde "
                          "nichts übernommen. %3")
        .arg(answerOf,
             QLocale(QLocale::German, QLocale::Germany).toString(PartnerAnswerMaxElements), wayOut);
}

QString PartnerAnswerFormText(const QString &answerOf, const QString &wayOut)
{
    return QStringLiteral("%1 liegt in einer Form vor, die das Programm nicht liest, und wurde "
                          "nicht gelesen; es wurde nichts übernommen. %2")
        .arg(answerOf, wayOut);
}

QString PartnerAnswerHtmlText(const QString &answerOf)
{
    return QStringLiteral("%1 ist eine Webseite (HTML), keine XML-Antwort, und wurde nicht "
                          "gelesen; es wurde nichts übernommen. Oft sendet ein Proxy oder die "
                          "Anmeldeseite eines Netzes eine solche Seite: Prüfen Sie die "
                          "Internetverbindung dieses Arbeitsplatzes und übertragen Sie erneut.")
        .arg(answerOf);
}

QString PartnerAnswerRootShown(const QString &root)
{
    QString shown;
    int kept = 0;
    for (const char32_t c : root.toUcs4()) {
        if (!QChar::isPrint(c))
            continue;
        if (kept == 40)
            return shown + QStringLiteral("…");
        shown += QString::fromUcs4(&c, 1);
        ++kept;
    }
    return shown;
}

QString PartnerAnswerEncodingText(const QString &answerOf, const QByteArray &encoding,
                                  const QString &wayOut)
{
    // The name comes from the answer: shown only where it cannot disguise the sentence.
    const bool nameable = !encoding.isEmpty() && encoding.size() <= 40
        && std::all_of(encoding.begin(), encoding.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7e; });
    const QString names = nameable
        ? QStringLiteral("gibt die Kodierung \"%1\" an").arg(QString::fromLatin1(encoding))
        : QStringLiteral("gibt eine Kodierung an");
    return QStringLiteral("%1 %2, die das Programm nicht lesen kann, und wurde nicht gelesen; es "
                          "wurde nichts übernommen. %3")
        .arg(answerOf, names, wayOut);
}

QString PartnerAnswerDenseText(const QString &answerOf, const QString &wayOut)
{
    return QStringLiteral("%1 enthält für ihre Länge weit mehr Elemente und Attribute als eine "
                          "echte Antwort und wurde nicht gelesen; es wurde nichts übernommen. %2")
        .arg(answerOf, wayOut);
}

QString PartnerAnswerUnpackFailedText(const QString &answerOf, const QString &wayOut)
{
    return QStringLiteral("%1 konnte nicht entpackt und gelesen werden (fehlerhaft oder entpackt "
                          "größer als %2 MB); es wurde nichts übernommen. %3")
        .arg(answerOf)
        .arg(PartnerAnswerMaxBytes / (1024 * 1024))
        .arg(wayOut);
}
