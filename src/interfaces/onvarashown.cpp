#include "interfaces/onvarashown.h"

#include "interfaces/partneranswer.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const QString kOvShownStars = QStringLiteral("********");

// A part of the text hidden by stars: [From, To) of the text, and the end of the element or tag
// around it, so that a cut inside it shows it whole.
struct TOvShownPart
{
    qsizetype From = 0;
    qsizetype To = 0;
    qsizetype ElementEnd = 0;
};

// How far OvShownParts read.
enum class TOvShownRead {
    Whole, // to the end: well-formed XML
    Settled, // as far as the text with stars is settled beyond what is shown
    Faulty // to a fault: no well-formed XML
};

// Pwd or Password, in any case and with any prefix.
bool OvShownIsPasswordName(QStringView name)
{
    const QStringView local = name.mid(name.lastIndexOf(u':') + 1);
    return local.compare(u"pwd", Qt::CaseInsensitive) == 0
        || local.compare(u"password", Qt::CaseInsensitive) == 0;
}

// Every way XML writes pwd: each character as itself, by its entity or by a character reference.
// longest: what one match spans at most.
QRegularExpression OvShownPasswordPattern(const QString &pwd, qsizetype *longest)
{
    QString pattern;
    *longest = 0;
    for (const uint code : pwd.toUcs4()) {
        const char32_t c = code;
        const QString decimal = QString::number(code);
        const QString hex = QString::number(code, 16);
        QStringList ways {QRegularExpression::escape(QString::fromUcs4(&c, 1)),
                          QStringLiteral("&#0{0,4}") + decimal + u';',
                          QStringLiteral("&#[xX]0{0,4}(?i:") + hex + QStringLiteral(");")};
        qsizetype most = std::max(decimal.size(), hex.size() + 1) + 7;
        switch (c) {
        case '&':
            ways << QStringLiteral("&amp;");
            break;
        case '<':
            ways << QStringLiteral("&lt;");
            break;
        case '>':
            ways << QStringLiteral("&gt;");
            break;
        case '"':
            ways << QStringLiteral("&quot;");
            break;
        case '\'':
            ways << QStringLiteral("&apos;");
            most = std::max(most, qsizetype(6));
            break;
        default:
            break;
        }
        pattern += QStringLiteral("(?:") + ways.join(u'|') + u')';
        *longest += most;
    }
    return QRegularExpression(pattern);
}

// The values of the attributes named Pwd or Password in the start tag text[from, to).
void OvShownAttributes(const QString &text, qsizetype from, qsizetype to,
                       const std::function<void(const TOvShownPart &)> &hide)
{
    qsizetype at = from + 1;
    const auto space = [&] {
        while (at < to && text.at(at).isSpace())
            ++at;
    };
    while (at < to && !text.at(at).isSpace() && text.at(at) != u'>' && text.at(at) != u'/')
        ++at; // the element's name
    for (;;) {
        space();
        const qsizetype name = at;
        while (at < to && !text.at(at).isSpace() && text.at(at) != u'=' && text.at(at) != u'>'
               && text.at(at) != u'/')
            ++at;
        const qsizetype nameEnd = at;
        space();
        if (at >= to || text.at(at) != u'=' || nameEnd == name)
            return;
        ++at;
        space();
        if (at >= to || (text.at(at) != u'"' && text.at(at) != u'\''))
            return;
        const QChar quote = text.at(at++);
        const qsizetype value = at;
        while (at < to && text.at(at) != quote)
            ++at;
        if (at >= to)
            return;
        if (at > value && OvShownIsPasswordName(QStringView(text).sliced(name, nameEnd - name)))
            hide({value, at, to});
        ++at;
    }
}

// The parts of xml that hold a password by the document's structure: the content of the
// account's second child (the password the answer check reads, whatever its name), of every
// element and the value of every attribute named Pwd or Password, and every text between two
// tags that is pwd (the whole text of an element without elements). The text is read as far as
// the first shown characters of it with stars are settled, with every's matches (which hide
// every place of pwd) counted too, into text, and at most to a fault, after which an element
// of the first kinds still open is hidden to the end and the text is read whole. Decoded and
// read piece by piece: a reader handed 32 MB at once takes most of a second before it reads the
// first element, while what is shown is settled within the first megabytes of a real answer.
TOvShownRead OvShownParts(const QByteArray &xml, const QString &pwd,
                          const QRegularExpression &every, qsizetype longest, qsizetype shown,
                          QList<TOvShownPart> &hidden, QString &text)
{
    struct TOpen
    {
        qsizetype ContentFrom;
        int Index; // among its parent's elements
        int Elements = 0; // its own elements so far
        bool Hide; // by its name or its place
    };
    std::vector<TOpen> open;
    int hiding = 0; // open elements whose content is hidden
    qsizetype removed = 0; // the characters hidden takes out of the text
    // Hides a part; the parts within it, found before as they end first, become one with it.
    const auto hide = [&](const TOvShownPart &h) {
        while (!hidden.isEmpty() && hidden.last().From >= h.From) {
            removed -= hidden.last().To - hidden.last().From - kOvShownStars.size();
            hidden.removeLast();
        }
        removed += h.To - h.From - kOvShownStars.size();
        hidden.append(h);
    };
    // The characters every's matches take out at most, of the matches that start before
    // everyTo: none of them ends at or beyond the reader's place.
    qsizetype everyFrom = 0, everyRemoved = 0;
    const auto countEvery = [&](qsizetype everyTo, qsizetype at) {
        while (!pwd.isEmpty() && everyFrom < everyTo) {
            const QRegularExpressionMatch m = every.match(QStringView(text).first(at), everyFrom);
            if (!m.hasMatch() || m.capturedStart() >= everyTo) {
                everyFrom = everyTo;
                break;
            }
            everyRemoved += std::max(qsizetype(0), m.capturedLength() - kOvShownStars.size());
            everyFrom = m.capturedEnd();
        }
    };
    QXmlStreamReader reader;
    // A prefix nobody declared is read as part of the name.
    reader.setNamespaceProcessing(false);
    // Pieces given as text: the reader keeps to them and counts its offsets in them, whatever
    // encoding the document declares. A token that spans pieces is read again from its start
    // with each piece: two pieces a little larger than what is shown, then the rest.
    QStringDecoder decoder = PartnerAnswerDecoder(xml);
    qsizetype decoded = 0;
    const qsizetype pieceSize = shown + 64 * 1024;
    const auto readMore = [&] {
        const qsizetype left = xml.size() - decoded;
        const QByteArrayView piece = QByteArrayView(xml).sliced(decoded).first(
            decoded < 2 * pieceSize ? std::min(pieceSize, left) : left);
        decoded += piece.size();
        const QString more = decoder.decode(piece);
        text += more;
        reader.addData(more);
    };
    const auto readAll = [&] {
        while (decoded < xml.size())
            readMore();
    };
    text.clear();
    readMore();
    qsizetype textFrom = 0;
    QString between; // the text since the last tag (CDATA and references read)
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid
            && reader.error() == QXmlStreamReader::PrematureEndOfDocumentError
            && decoded < xml.size()) {
            readMore();
            continue;
        }
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        const qsizetype at = reader.characterOffset();
        if (token == QXmlStreamReader::Characters) {
            between += reader.text();
            continue;
        }
        if (token != QXmlStreamReader::StartElement && token != QXmlStreamReader::EndElement)
            continue;
        // The tag begins at its "<"; an empty element's end is no tag of its own.
        const bool emptyEnd = token == QXmlStreamReader::EndElement && !open.empty()
            && open.back().ContentFrom == at;
        const qsizetype tagFrom = emptyEnd ? at : text.lastIndexOf(u'<', at - 1);
        if (!pwd.isEmpty() && between.size() >= pwd.size() && between.trimmed() == pwd)
            hide({textFrom, tagFrom, tagFrom});
        between.clear();
        textFrom = at;
        if (token == QXmlStreamReader::StartElement) {
            const int index = open.empty() ? 0 : open.back().Elements++;
            const bool secondOfAccount = open.size() == 2 && open[1].Index == 1 && index == 1;
            OvShownAttributes(text, tagFrom, at, hide);
            open.push_back({at, index, 0, secondOfAccount || OvShownIsPasswordName(reader.name())});
            hiding += open.back().Hide;
            continue;
        }
        const TOpen done = open.back();
        open.pop_back();
        if (done.Hide) {
            --hiding;
            if (tagFrom > done.ContentFrom)
                hide({done.ContentFrom, tagFrom, at});
        }
        // What lies before is settled once no element is open whose content is hidden and the
        // text with stars reaches beyond what is shown, a match of every that ends beyond the
        // reader's place included.
        if (hiding == 0 && at - longest - removed > shown) {
            countEvery(at - longest, at);
            if (at - longest - removed - everyRemoved > shown) {
                text.truncate(at);
                return TOvShownRead::Settled;
            }
        }
    }
    if (!reader.hasError()) {
        readAll(); // what follows the document's end
        return TOvShownRead::Whole;
    }
    readAll();
    for (const TOpen &o : open)
        if (o.Hide)
            hidden.append({o.ContentFrom, text.size(), text.size()});
    return TOvShownRead::Faulty;
}

// The characters of text whose UTF-8 fits into bytes, no character cut.
qsizetype OvShownCharsWithin(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text.at(i + 1).unicode());
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (used + size > bytes)
            return i;
        used += size;
        i += pair;
    }
    return text.size();
}

} // namespace

QString OnvaraShownText(const QByteArray &xml, const QString &pwd)
{
    const QString password = pwd.trimmed(); // as the answer check compares it
    qsizetype longest = 0;
    const QRegularExpression every = OvShownPasswordPattern(password, &longest);
    QList<TOvShownPart> hidden;
    QString text;
    const TOvShownRead read
        = OvShownParts(xml, password, every, longest, OnvaraShownBytes, hidden, text);
    // Every place the password stands in, wherever that is.
    if (!password.isEmpty())
        for (auto it = every.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            hidden.append({m.capturedStart(), m.capturedEnd(), m.capturedEnd()});
        }
    if (read != TOvShownRead::Whole) {
        // Not known to be XML to its end: what looks like a password's element is hidden too.
        static const QRegularExpression element(QStringLiteral("<Pwd>([^<]*)(?:</Pwd>|\\z)"));
        for (auto it = element.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength(1) > 0)
                hidden.append({m.capturedStart(1), m.capturedEnd(1), m.capturedEnd()});
        }
    }
    // Nested and overlapping parts as one.
    std::sort(hidden.begin(), hidden.end(),
              [](const TOvShownPart &a, const TOvShownPart &b) { return a.From < b.From; });
    QList<TOvShownPart> parts;
    for (const TOvShownPart &h : hidden) {
        if (parts.isEmpty() || h.From >= parts.last().To) {
            parts.append(h);
            continue;
        }
        parts.last().To = std::max(parts.last().To, h.To);
        parts.last().ElementEnd = std::max(parts.last().ElementEnd, h.ElementEnd);
    }
    // The text with stars, and where each element with stars ends in it.
    QString shown;
    shown.reserve(text.size());
    QList<TOvShownPart> stars;
    qsizetype done = 0;
    for (const TOvShownPart &h : parts) {
        shown += QStringView(text).mid(done, h.From - done);
        const qsizetype from = shown.size();
        shown += kOvShownStars;
        stars.append(
            {from, shown.size(), shown.size() + std::max(h.ElementEnd - h.To, qsizetype(0))});
        done = h.To;
    }
    shown += QStringView(text).mid(done);

    qsizetype cut = OvShownCharsWithin(shown, OnvaraShownBytes);
    if (cut == shown.size() && read != TOvShownRead::Settled)
        return shown;
    for (const TOvShownPart &s : stars)
        if (s.From < cut && cut < s.ElementEnd)
            cut = s.ElementEnd;
    const QLocale german(QLocale::German, QLocale::Germany);
    return shown.left(cut)
        + QStringLiteral("\n… (gekürzt: gezeigt ist das erste MB von %1 MB)")
              .arg(german.toString(double(xml.size()) / OnvaraShownBytes, 'f', 1));
}

QString OnvaraShortPasswordNote()
{
    return QStringLiteral("(Die Antwort des Portals wird nicht gezeigt: das Onvara-Passwort hat "
                          "weniger als %1 Zeichen und ließe sich in ihr nicht sicher verbergen. "
                          "Mit einem längeren Passwort zeigt „Update“ sie wieder.)")
        .arg(OnvaraShownPasswordMin);
}

QString OnvaraShownExchange(const QByteArray &request, const QByteArray &answer, const QString &pwd)
{
    const qsizetype length = pwd.trimmed().size();
    return QStringLiteral("<<<<<<<< Request >>>>>>>>>>\n") + OnvaraShownText(request, pwd)
        + QStringLiteral("\n<<<<<<<< Response >>>>>>>>>>\n")
        + (length > 0 && length < OnvaraShownPasswordMin ? OnvaraShortPasswordNote()
                                                         : OnvaraShownText(answer, pwd));
}
