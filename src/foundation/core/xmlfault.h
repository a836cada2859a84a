#pragma once

#include <QByteArray>
#include <QString>

class QXmlStreamReader;

// The kinds of fault the XML reader stops at.
enum class TXmlFault {
    Empty, // no start tag before the end
    NotXml, // text where the first start tag should be
    CutOff, // the end comes before every element is closed
    Encoding, // bytes that are no character in the document's encoding
    Broken, // another rule of XML broken
};
TXmlFault XmlFaultOf(const QXmlStreamReader &reader, bool elementSeen);

// What is wrong with a document the XML reader stopped at, as a clause about subject ("Die
// Antwort des Channel-Managers", "die Datei") without the closing full stop, in German: empty,
// not XML, cut off, wrongly encoded, or which rule of XML it breaks, with the reader's line.
// ElementSeen tells whether a start tag was read before the fault; document is what the reader
// was given, where the line of a byte that is no character is found (the reader decodes ahead
// and stops before it). Not for a fault the caller raised itself (QXmlStreamReader::CustomError),
// whose text is its own.
QString XmlFaultText(const QString &subject, const QXmlStreamReader &reader, bool elementSeen,
                     const QByteArray &document);
