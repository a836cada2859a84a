#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <limits>

class QNetworkReply;
class QNetworkRequest;

// What is read of a partner's answer (the channel manager's, the booking portal's) before it is
// parsed. The largest real answers are a few megabytes of about 17,600 elements each and their
// largest element has seven attributes; beyond these bounds the reader's time and memory would
// grow without end (the XML stream reader takes time with the square of one element's
// attributes, and a tree of empty elements takes a hundred times their bytes).
inline constexpr qint64 PartnerAnswerMaxBytes = 32 * 1024 * 1024; // after decompression
inline constexpr int PartnerAnswerMaxAttributes = 256; // of one element
// Start tags of the whole answer, for a reader that keeps every element (the portal's tree). The
// channel's copy keeps only what its readers read, bounded by the answer's length, and counts
// none: a real answer of 32 MB may hold more than a million (stays of a year, a rate a night).
inline constexpr int PartnerAnswerMaxElements = 1000000;
inline constexpr int PartnerAnswerAnyElements = std::numeric_limits<int>::max();
// Elements and attributes together, of any answer: a real answer spends 19 characters or more on
// each (its names and values), an answer made to cost spends four. The reader's memory and time
// follow their number, and the square of one element's attributes (each is checked against the
// others), counted as one more for every PartnerAnswerAttributePairs of it. An answer may hold
// one for every PartnerAnswerCharsPerNode characters (half the densest real answer's), and any
// answer PartnerAnswerNodeAllowance.
inline constexpr int PartnerAnswerCharsPerNode = 10;
inline constexpr int PartnerAnswerAttributePairs = 16;
inline constexpr qint64 PartnerAnswerNodeAllowance = 10000;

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
    // True when a compressed answer ended in an error after a successful status: it was faulty,
    // or Qt's own check stopped it as it unpacked far beyond the bound. What came is a fragment.
    bool UnpackFailed() const;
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

// What the raw pass finds in an answer before any XML reader sees it.
enum class TPartnerAnswerFault {
    None,
    // A document type (its declarations would give elements attributes and text the bytes do
    // not hold). Neither partner sends one.
    Form,
    // A web page, as a proxy or a network's login page sends instead of the partner's answer:
    // a document type "html" or, without one, a first element "html" (any case), after a
    // byte-order mark, white space, an XML declaration, comments or processing instructions.
    Html,
    // An encoding the program cannot decode, named in the XML declaration.
    Encoding,
    Attributes, // an element with more than PartnerAnswerMaxAttributes
    Elements, // more start tags than the caller's bound (PartnerAnswerMaxElements)
    // More elements and attributes together than PartnerAnswerCharsPerNode allows for the
    // answer's length; a smaller request does not change the proportion.
    Dense,
};

// Counts attributes and start tags as the XML reader will see them: in the encoding the byte-order
// mark or the XML declaration names, decoded as the reader decodes it; comments, processing
// instructions and CDATA sections are passed over. For Encoding, encoding receives the name as
// the declaration gives it, each character beyond ASCII as '\x7f'.
TPartnerAnswerFault CheckPartnerAnswer(const QByteArray &answer, QByteArray *encoding = nullptr,
                                       int maxElements = PartnerAnswerMaxElements);
// The decoder of an answer's text: a byte-order mark or a first "<" in UTF-16 or UTF-32 decides,
// else the encoding the XML declaration names, else UTF-8. An encoding the program cannot decode
// is read as Latin-1, so that each byte stays a character of its own.
QStringDecoder PartnerAnswerDecoder(const QByteArray &answer);
// Called at each raw pass (CheckPartnerAnswer), so that tests can count them. Null switches it off.
void SetPartnerAnswerPassHook(std::function<void()> hook);

// The refusal of an answer before it is parsed (its size, then CheckPartnerAnswer), or an empty
// text. formWayOut is said of an answer in a form the program does not read, which a smaller
// request does not change; wayOut of the others. maxElements as CheckPartnerAnswer's.
QString PartnerAnswerRefusal(const QByteArray &answer, const QString &answerOf,
                             const QString &wayOut, const QString &formWayOut,
                             int maxElements = PartnerAnswerMaxElements);

// The German refusals, naming the partner ("Die Antwort des Channel-Managers") and the way out.
QString PartnerAnswerTooLargeText(const QString &answerOf, const QString &wayOut);
QString PartnerAnswerTooManyAttributesText(const QString &answerOf, const QString &wayOut);
QString PartnerAnswerTooManyElementsText(const QString &answerOf, const QString &wayOut);
QString PartnerAnswerFormText(const QString &answerOf, const QString &wayOut);
QString PartnerAnswerHtmlText(const QString &answerOf);
// The encoding is named only when it is printable ASCII of at most 40 characters.
QString PartnerAnswerEncodingText(const QString &answerOf, const QByteArray &encoding,
                                  const QString &wayOut);
QString PartnerAnswerDenseText(const QString &answerOf, const QString &wayOut);
QString PartnerAnswerUnpackFailedText(const QString &answerOf, const QString &wayOut);
// A document root's local name as a refusal shows it, so that it can disguise nothing:
// printable characters only, at most 40 (then "…"); empty when none is printable.
QString PartnerAnswerRootShown(const QString &root);
