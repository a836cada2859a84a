#include "foundation/core/xmlfault.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <optional>

namespace {

// The reader's own words for a fault, as Qt gives them (translated where a translation is
// installed): the faults are told apart by them, as the reader has no code for each.
bool Says(const QXmlStreamReader &reader, const char *text)
{
    return reader.errorString() == QCoreApplication::translate("QXmlStream", text);
}

bool SaysPattern(const QXmlStreamReader &reader, const char *pattern)
{
    const QString words = QCoreApplication::translate("QXmlStream", pattern);
    const qsizetype at = words.indexOf(QLatin1String("%1"));
    const QString said = reader.errorString();
    return at >= 0 && said.startsWith(words.left(at)) && said.endsWith(words.mid(at + 2))
        && said.size() >= words.size() - 2;
}

// Which rule of XML a document breaks, where the reader names it.
QString BrokenRule(const QXmlStreamReader &reader)
{
    if (reader.error() == QXmlStreamReader::UnexpectedElementError)
        return QStringLiteral("ein Element, wo nur Text stehen darf");
    if (Says(reader, "Opening and ending tag mismatch."))
        return QStringLiteral("ein schließendes Tag passt nicht zum offenen Element");
    if (Says(reader, "Extra content at end of document."))
        return QStringLiteral("weiterer Inhalt nach dem Ende des Dokuments");
    if (SaysPattern(reader, "Attribute '%1' redefined."))
        return QStringLiteral("ein Attribut steht zweimal im selben Element");
    if (SaysPattern(reader, "Entity '%1' not declared."))
        return QStringLiteral("ein \"&\", das kein bekanntes Zeichen einleitet");
    if (Says(reader, "Invalid XML character.") || SaysPattern(reader, "Unexpected '%1'."))
        return QStringLiteral("ein Zeichen, das dort nicht stehen darf");
    return QStringLiteral("der Aufbau der Elemente ist fehlerhaft");
}

// The line of the first byte of document that is no character in encoding, or 0.
qint64 LineOfBadByte(const QByteArray &document, const QString &encoding)
{
    std::optional<QStringConverter::Encoding> known
        = QStringConverter::encodingForData(document, u'<');
    QStringDecoder decode
        = known ? QStringDecoder(*known) : QStringDecoder(encoding.toLatin1().constData());
    if (!decode.isValid())
        return 0;
    // What is no character is decoded as the replacement character.
    const QString text = decode(document);
    const qsizetype at = text.indexOf(QChar::ReplacementCharacter);
    return at < 0 ? 0 : text.left(at).count(u'\n') + 1;
}

} // namespace

TXmlFault XmlFaultOf(const QXmlStreamReader &reader, bool elementSeen)
{
    // The reader decodes ahead of what it parses: a byte that is no character may stop it
    // before the first start tag it holds.
    if (Says(reader, "Encountered incorrectly encoded content."))
        return TXmlFault::Encoding;
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return elementSeen ? TXmlFault::CutOff : TXmlFault::Empty;
    if (!elementSeen && Says(reader, "Start tag expected."))
        return TXmlFault::NotXml;
    return TXmlFault::Broken;
}

QString XmlFaultText(const QString &subject, const QXmlStreamReader &reader, bool elementSeen,
                     const QByteArray &document)
{
    const qint64 line = reader.lineNumber();
    switch (XmlFaultOf(reader, elementSeen)) {
    case TXmlFault::Encoding: {
        const QString encoding = reader.documentEncoding().isEmpty()
            ? QStringLiteral("UTF-8")
            : reader.documentEncoding().toString();
        const qint64 bad = LineOfBadByte(document, encoding);
        return QStringLiteral("%1 ist falsch kodiert (Zeile %2: Bytes, die in der Kodierung %3 "
                              "kein Zeichen sind)")
            .arg(subject)
            .arg(bad > 0 ? bad : line)
            .arg(encoding);
    }
    case TXmlFault::CutOff:
        return QStringLiteral("%1 bricht in Zeile %2 ab, bevor alle XML-Elemente geschlossen sind "
                              "(unvollständig)")
            .arg(subject)
            .arg(line);
    case TXmlFault::Empty:
        return QStringLiteral("%1 ist leer (kein XML-Element bis zum Ende in Zeile %2)")
            .arg(subject)
            .arg(line);
    case TXmlFault::NotXml:
        return QStringLiteral("%1 ist kein XML (Zeile %2: Text, wo ein XML-Element beginnen "
                              "müsste)")
            .arg(subject)
            .arg(line);
    case TXmlFault::Broken:
        break;
    }
    return QStringLiteral("%1 ist kein gültiges XML (Zeile %2, Spalte %3: %4)")
        .arg(subject)
        .arg(line)
        .arg(reader.columnNumber())
        .arg(BrokenRule(reader));
}
