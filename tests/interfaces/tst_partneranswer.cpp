/*
 * Holds crafted XML answers, web pages and HTTP replies against the bounds on a partner's answer:
 * 256 attributes in one element, 1,000,000 elements, the density of elements and attributes
 * together, and 32 MB of body. The tests of the raw bytes hand a QByteArray to CheckPartnerAnswer
 * and compare the fault; some go on to PartnerAnswerRefusal and compare the German text for the
 * user. The tests of the body queue an answer at a loopback peer, and Fetch posts to it and
 * collects what TPartnerAnswerBody let through. Many rows come in pairs on either side of a bound.
 */
#include "common/answerforms.h"
#include "common/buildpaths.h"
#include "common/loopbackpeer.h"
#include "common/texts.h"
#include "interfaces/partneranswer.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringEncoder>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

// Makes the fault known to Qt's meta-type system, since it is a column type of the data tables
// below. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TPartnerAnswerFault)

namespace {

// A qint64, so that products such as 32 * kMB have the exact type of the filler column: Qt Test
// checks the type of each value streamed into a row against its column at run time.
constexpr qint64 kMB = 1024 * 1024;

// An element named name with n attributes, each written by one call of attribute(i).
template<typename F> QByteArray Element(int n, F attribute)
{
    // The blank before each attribute is added here, so attribute(i) returns none of its own. The
    // element is named e and closes itself; the row on attribute defaults counts on that when it
    // cuts two characters off either end.
    QByteArray out = "<e";
    for (int i = 0; i < n; ++i)
        out += ' ' + attribute(i);
    return out + "/>";
}

// The index makes each name unique (a0, a1, ...). XML forbids two attributes of one name in an
// element, and the reader in ReaderAttributes would stop with an error instead of counting them.
QByteArray Plain(int i)
{
    return "a" + QByteArray::number(i) + "=\"1\"";
}

QByteArray Utf16(const QString &text)
{
    // Without the WriteBom flag the encoder writes no byte-order mark, and nothing in the bytes
    // would tell that they are UTF-16, as these answers carry no declaration of it.
    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encode(text);
}

// An attribute whose value holds letters beyond ASCII: "€" and "ä".
QByteArray Euro(int i)
{
    // The five bytes of the value are UTF-8 for two characters, so the result has to go through
    // QString::fromUtf8 before it is encoded anew; fromLatin1 would turn it into five characters.
    return "a" + QByteArray::number(i) + "=\"\xe2\x82\xac\xc3\xa4\"";
}

// The most attributes of one element the XML reader sees.
int ReaderAttributes(const QByteArray &answer)
{
    // The loop also ends on malformed XML, because atEnd() turns true after an error. The result
    // is then the highest count up to that place, and 0 if no element was reached.
    QXmlStreamReader xml(answer);
    int most = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement)
            most = qMax(most, int(xml.attributes().size()));
    return most;
}

// What a reply brought, read through the bound.
struct TFetched
{
    // Both flags are kept apart from Error, so a test can tell a body beyond the bound from one
    // that could not be unpacked.
    bool TooLarge = false;
    bool UnpackFailed = false;
    QByteArray Body;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
};

// Posts a small query to the peer and waits for the end of the reply. The body object is attached
// before the event loop runs, so it is there when the first bytes are reported. Locals are
// destroyed in reverse order: the body goes before the reply it reads, and the reply before its
// manager.
TFetched Fetch(const TLoopbackPeer &peer)
{
    QNetworkAccessManager nam;
    QNetworkRequest request {QUrl(peer.BaseUrl())};
    TPartnerAnswerBody::Prepare(request);
    std::unique_ptr<QNetworkReply> reply(nam.post(request, QByteArray("<q/>")));
    TPartnerAnswerBody body(reply.get());
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and exec() would then wait
    // for ever.
    if (!reply->isFinished())
        loop.exec();
    // A braced list is evaluated from left to right, so both flags are read before Take() hands
    // out the body.
    return {body.TooLarge(), body.UnpackFailed(), body.Take(), reply->error()};
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot of the same name ending in _data exists,
// it is run first to fill the table, and the test then runs once for each row.
class TestPartnerAnswer : public QObject
{
    Q_OBJECT

private slots:
    void attributesOfOneElement_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<TPartnerAnswerFault>("fault");
        const auto none = TPartnerAnswerFault::None;
        const auto attributes = TPartnerAnswerFault::Attributes;
        const auto form = TPartnerAnswerFault::Form;
        // The bound belongs to the answer: 256 attributes pass and 257 are refused. The r element
        // around them has no attributes and does not change the count.
        QTest::newRow("256") << "<r>" + Element(256, Plain) + "</r>" << none;
        QTest::newRow("257") << "<r>" + Element(257, Plain) + "</r>" << attributes;
        // Each value is a double quote within single quotes. A count that took it for the start of
        // a value would swallow the signs of the attributes after it and stay below 257.
        QTest::newRow("257, single quotes and blanks around the sign")
            << Element(257, [](int i) { return "b" + QByteArray::number(i) + " = '\"'"; })
            << attributes;
        // Each attribute holds three signs, two of them inside the quotes. Counting them all would
        // give 600 for these 200 attributes and refuse the answer.
        QTest::newRow("signs inside the values")
            << Element(200, [](int i) { return "c" + QByteArray::number(i) + "=\"x=y=z\""; })
            << none;
        // The count starts anew with each element: there are 2,000 attributes in all, but no more
        // than two in one element. The sign in the text t=1 stands outside a tag and is no
        // attribute.
        QTest::newRow("many elements of few")
            << "<r>" + QByteArray("<p a=\"1\" b=\"2\">t=1</p>").repeated(1000) + "</r>" << none;
        // What looks like an element of 300 attributes is mere text in this row and the next two,
        // as a comment, CDATA and a processing instruction hold no elements.
        QTest::newRow("inside a comment") << "<r><!-- " + Element(300, Plain) + " --></r>" << none;
        QTest::newRow("inside CDATA") << "<r><![CDATA[" + Element(300, Plain) + "]]></r>" << none;
        QTest::newRow("inside a processing instruction")
            << "<?x " + Element(300, Plain) + " ?><r/>" << none;
        // The bracket inside the comment does not end it. The 257 attributes behind it still have
        // to be found.
        QTest::newRow("after a comment with a bracket")
            << "<!-- > --><r>" + Element(257, Plain) + "</r>" << attributes;
        // A document type is not read: what it declares is not in the bytes.
        QTest::newRow("a document type")
            << "<!DOCTYPE r [<!ENTITY x \"a=b>\">]><r>" + Element(257, Plain) + "</r>" << form;
        // The two apostrophes stand before and after the element. Were they paired as quotes, the
        // 300 attributes between them would vanish from the count; the answer is refused for its
        // document type instead.
        QTest::newRow("a quote in a comment of the document type")
            << "<!DOCTYPE X [<!-- ' -->]><r>" + Element(300, Plain) + "</r><!-- ' -->" << form;
        // Cutting two characters off either end of the element leaves the bare list of 300
        // definitions for the ATTLIST. The e element in the answer shows no attribute in its
        // bytes, while a reader that applies the defaults would give it 300.
        QTest::newRow("attribute defaults of the document type") << "<!DOCTYPE r [<!ATTLIST e"
                + Element(300, [](int i) { return "a" + QByteArray::number(i) + " CDATA \"1\""; })
                      .mid(2)
                      .chopped(2)
                + ">]><r><e/></r>" << form;
        QTest::newRow("a document type without subset") << QByteArray("<!DOCTYPE r><r/>") << form;
        QTest::newRow("UTF-16, 256")
            << Utf16(QString::fromLatin1("<r>" + Element(256, Plain) + "</r>")) << none;
        QTest::newRow("UTF-16, 257")
            << Utf16(QString::fromLatin1("<r>" + Element(257, Plain) + "</r>")) << attributes;
        // U+4E22 holds the byte of a quote in UTF-16: read as bytes, the signs would hide.
        QTest::newRow("UTF-16, names with a quote's byte") << Utf16(QString::fromUtf8(
            Element(300, [](int i) { return "\xe4\xb8\xa2" + QByteArray::number(i) + "=\"1\""; })))
                                                           << attributes;
        // An encoding named only in the declaration is decoded as the reader decodes it.
        QTest::newRow("UTF-7, 257")
            << Utf7Hidden(QString::fromUtf8("<r>" + Element(257, Plain) + "</r>")) << attributes;
        QTest::newRow("UTF-7, 256")
            << Utf7Hidden(QString::fromUtf8("<r>" + Element(256, Plain) + "</r>")) << none;
        QTest::newRow("IBM037, 257")
            << Declared("IBM037", QString::fromUtf8("<r>" + Element(257, Plain) + "</r>"))
            << attributes;
        QTest::newRow("IBM037, 256")
            << Declared("IBM037", QString::fromUtf8("<r>" + Element(256, Plain) + "</r>")) << none;
        QTest::newRow("windows-1252, 256")
            << Declared("windows-1252", QString::fromUtf8("<r>" + Element(256, Euro) + "</r>"))
            << none;
        QTest::newRow("windows-1252, 257")
            << Declared("windows-1252", QString::fromUtf8("<r>" + Element(257, Euro) + "</r>"))
            << attributes;
        QTest::newRow("ISO-8859-1, 256") << Declared(
            "ISO-8859-1", QString::fromUtf8("<r t=\"\xc3\xa4\">" + Element(256, Plain) + "</r>"))
                                         << none;
        // The declaration is plain ASCII and the element after it is IBM037. Decoded by the first
        // name, UTF-8, the bytes would show no element, so the fault proves that the second name
        // was taken.
        QTest::newRow("the last of two encodings decides")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"IBM037\"?>"
                + QStringEncoder("IBM037")(QString::fromLatin1(Element(257, Plain)))
            << attributes;
        QTest::newRow("an encoding the program cannot decode")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-unbekannt\"?><r/>")
            << TPartnerAnswerFault::Encoding;
        QTest::newRow("UTF-8 declared")
            << QByteArray("<?xml version='1.0' encoding='utf-8'?><r/>") << none;
        QTest::newRow("a page, not XML")
            << QByteArray("<html><body>Fehler") << TPartnerAnswerFault::Html;
        // The check is no test for well-formed XML: an element left open, and in the next row an
        // empty answer, bring no fault.
        QTest::newRow("not XML") << QByteArray("<p>Fehler") << none;
        QTest::newRow("empty") << QByteArray() << none;
    }
    void attributesOfOneElement()
    {
        QFETCH(QByteArray, answer);
        // QTEST compares the result with the column named fault of the current row.
        QTEST(CheckPartnerAnswer(answer), "fault");
    }

    // The count sees what the XML reader sees, in whatever encoding the answer is declared.
    void countAgreesWithTheReader_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("attributes");
        // 256 is the highest count that passes and 257 the lowest that is refused, so the second
        // comparison of the test is seen both ways for each encoding.
        for (int n : {256, 257}) {
            const QByteArray document = "<r>" + Element(n, Plain) + "</r>";
            for (const char *name : {"IBM037", "windows-1252"})
                QTest::addRow("%s, %d", name, n)
                    << Declared(name, QString::fromUtf8(document)) << n;
            QTest::addRow("windows-1252 beyond ASCII, %d", n)
                << Declared("windows-1252", QString::fromUtf8("<r>" + Element(n, Euro) + "</r>"))
                << n;
            QTest::addRow("UTF-7, %d", n) << Utf7Hidden(QString::fromUtf8(document)) << n;
        }
    }
    void countAgreesWithTheReader()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, attributes);
        // Asked first, the reader proves that the row really holds n attributes once decoded.
        // Without this, a wrongly built answer could pass at 256 simply because nobody sees its
        // attributes.
        QCOMPARE(ReaderAttributes(answer), attributes);
        QCOMPARE(CheckPartnerAnswer(answer) == TPartnerAnswerFault::Attributes,
                 attributes > PartnerAnswerMaxAttributes);
    }

    // Real answers hold about 17,600 elements a megabyte; empty ones pack 262,000. The count is
    // the caller's: the channel's copy counts none.
    void elementsOfTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("maxElements");
        QTest::addColumn<TPartnerAnswerFault>("fault");
        // Copied into an int because the column is one; the cast of PartnerAnswerAnyElements below
        // serves the same end.
        const int most = PartnerAnswerMaxElements;
        // An element of one attribute in 22 characters is as dense as an answer may be.
        QTest::newRow("1,000,000")
            << "<r>" + QByteArray("<a b=\"0123456789012\"/>").repeated(999999) + "</r>" << most
            << TPartnerAnswerFault::None;
        // The r element makes it 1,000,001. At four characters an element this answer is too dense
        // as well, so the row also fixes which fault wins: the number of elements goes before the
        // density.
        QTest::newRow("1,000,001") << "<r>" + QByteArray("<a/>").repeated(1000000) + "</r>" << most
                                   << TPartnerAnswerFault::Elements;
        QTest::newRow("end tags are not counted")
            << "<r>" + QByteArray("<a b=\"0123456789012\"></a>").repeated(999999) + "</r>" << most
            << TPartnerAnswerFault::None;
        // One element fewer than above, so the number is within its bound and the density decides:
        // 1,000,000 elements in 4,000,003 characters, where one in ten would allow 400,000.
        QTest::newRow("1,000,000 empty") << "<r>" + QByteArray("<a/>").repeated(999999) + "</r>"
                                         << most << TPartnerAnswerFault::Dense;
        QTest::newRow("UTF-16, 1,000,001")
            << Utf16(QString::fromLatin1("<r>" + QByteArray("<a/>").repeated(1000000) + "</r>"))
            << most << TPartnerAnswerFault::Elements;
        // Within the count of elements and attributes together.
        const QByteArray eleven = "<r>" + QByteArray("<abcdefgh/>").repeated(1000000) + "</r>";
        // 11,000,007 characters allow 1,100,000 elements and attributes, so the density is no
        // ground for refusal here. The number of elements alone is, and the next row passes once
        // that count is off.
        QTest::newRow("1,000,001 of 11 characters")
            << eleven << most << TPartnerAnswerFault::Elements;
        QTest::newRow("1,000,001 of 11 characters, no count")
            << eleven << int(PartnerAnswerAnyElements) << TPartnerAnswerFault::None;
        // Ten elements and the r around them make 11, one above the 10 given by the caller.
        QTest::newRow("a lower count") << "<r>" + QByteArray("<abcdefgh/>").repeated(10) + "</r>"
                                       << 10 << TPartnerAnswerFault::Elements;
        // Giving up the count of elements does not give up the density, which still refuses the
        // answer.
        QTest::newRow("1,000,001 empty, no count")
            << "<r>" + QByteArray("<a/>").repeated(1000000) + "</r>"
            << int(PartnerAnswerAnyElements) << TPartnerAnswerFault::Dense;
    }
    void elementsOfTheAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, maxElements);
        // The null pointer fills the optional second argument, so that the count can be given as
        // the third.
        QTEST(CheckPartnerAnswer(answer, nullptr, maxElements), "fault");
        QFETCH(TPartnerAnswerFault, fault);
        // The text has to agree with the check for the same count: it is empty where there is no
        // fault and filled where there is one.
        QCOMPARE(PartnerAnswerRefusal(answer, S("A"), S("W"), S("F"), maxElements).isEmpty(),
                 fault == TPartnerAnswerFault::None);
    }

    // Elements and attributes together: one for every 10 characters of the answer, and 10,000 in
    // any answer; counted in characters, whatever the encoding.
    void elementsAndAttributesTogether_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<TPartnerAnswerFault>("fault");
        const TPartnerAnswerFault none = TPartnerAnswerFault::None,
                                  dense = TPartnerAnswerFault::Dense;
        // "<r>" and "</r>" are 7 characters and one element.
        QTest::newRow("10,000 empty elements")
            << "<r>" + QByteArray("<a/>").repeated(9999) + "</r>" << none;
        // One element more than the 10,000 allowed in any answer. Its 40,007 characters would
        // allow just 4,000, so the fixed number is the one that counts for short answers.
        QTest::newRow("10,001 empty elements")
            << "<r>" + QByteArray("<a/>").repeated(10000) + "</r>" << dense;
        // 200,000 elements of one attribute in 4,000,010 characters: 400,001 of 400,001.
        QTest::newRow("one in 10 characters")
            << "<r>" + QByteArray("<a b=\"01234567890\"/>").repeated(200000).append("   ") + "</r>"
            << none;
        // Without the three blanks the answer has 4,000,007 characters, which allow 400,000, one
        // less than the 400,001 elements and attributes it holds.
        QTest::newRow("one in 9.99 characters")
            << "<r>" + QByteArray("<a b=\"01234567890\"/>").repeated(200000) + "</r>" << dense;
        // Six for each 29 characters, the element and its five attributes: 60,001 in all against
        // the 29,000 that 290,007 characters allow.
        QTest::newRow("five empty attributes") << "<r>"
                + QByteArray("<a b=\"\" c=\"\" d=\"\" e=\"\" f=\"\"/>").repeated(10000)
                + "</r>" << dense;
        // Each attribute is checked against the element's others: a sixteenth of their square
        // counts as well, 4,096 for 256.
        const auto wide = [](int width) {
            // One hundred elements of 256 attributes count 1 + 256 + 4,096 each, 435,301 with the
            // r. At width 4 the answer has 296,607 characters and allows 29,660; without the
            // square the count would be 25,701 and pass. At width 170 it has 4,546,207 characters
            // and allows 454,620, so the same count passes.
            return "<r>"
                + Element(256,
                          [width](int i) {
                              return "a" + QByteArray::number(i) + "=\"" + QByteArray(width, '1')
                                  + '"';
                          })
                      .repeated(100)
                + "</r>";
        };
        QTest::newRow("256 attributes of 11 characters") << wide(4) << dense;
        QTest::newRow("256 attributes of 178 characters") << wide(170) << none;
        const QByteArray tenEach = QByteArray("<a b=\"01234567890\"/>").repeated(200000);
        QTest::newRow("UTF-16, one in 10 characters")
            << Utf16(QString::fromLatin1("<r>" + tenEach + "   </r>")) << none;
        // The answer takes two bytes a character. Measured in bytes it would be allowed about
        // 800,000 and pass; measured in characters it is one over, like its twin above.
        QTest::newRow("UTF-16, one in 9.99 characters")
            << Utf16(QString::fromLatin1("<r>" + tenEach + "</r>")) << dense;
        QTest::newRow("IBM037, five empty attributes") << Declared(
            "IBM037",
            QString::fromLatin1("<r>" + QByteArray("<a b=\"\" c=\"\" d=\"\"/>").repeated(10000)
                                + "</r>")) << dense;
    }
    void elementsAndAttributesTogether()
    {
        QFETCH(QByteArray, answer);
        QTEST(CheckPartnerAnswer(answer), "fault");
    }

    // The partners' real answers stay as they are read.
    void realAnswersPass()
    {
        // The path leads from the reports directory of the source tree to the fixtures, so the
        // test needs the sources at hand and not just the built program.
        const QDir fixtures(SourceReportsDir() + S("/../tests/interfaces/hotelspider/fixtures"));
        const QStringList files = fixtures.entryList({S("*.xml")});
        // With no files the loop below would check nothing and the test would pass, for instance
        // after the directory was moved.
        QVERIFY(!files.isEmpty());
        for (const QString &name : files) {
            QFile f(fixtures.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(CheckPartnerAnswer(f.readAll()) == TPartnerAnswerFault::None,
                     qPrintable(name));
        }
    }

    void texts()
    {
        // The way out is a whole sentence of the caller's, which the text functions put after
        // their own with one blank between.
        const QString wayOut = S("Bitte wählen Sie ein späteres Datum.");
        QCOMPARE(
            PartnerAnswerTooLargeText(S("Die Antwort des Partners"), wayOut),
            S("Die Antwort des Partners ist größer als 32 MB und wurde nicht gelesen; es wurde "
              "nichts übernommen. Bitte wählen Sie ein späteres Datum."));
        QVERIFY(PartnerAnswerTooManyAttributesText(S("Die Antwort"), wayOut)
                    .startsWith(S("Die Antwort enthält ein Element mit mehr als 256 Attributen")));
        QCOMPARE(PartnerAnswerTooManyElementsText(S("Die Antwort"), wayOut),
                 S("Die Antwort enthält mehr als 1.000.000 Elemente und wurde nicht gelesen; es "
                   "wurde nichts übernommen. Bitte wählen Sie ein späteres Datum."));
        QCOMPARE(PartnerAnswerFormText(S("Die Antwort"), S("Bitte wenden Sie sich an ihn.")),
                 S("Die Antwort liegt in einer Form vor, die das Programm nicht liest, und wurde "
                   "nicht gelesen; es wurde nichts übernommen. Bitte wenden Sie sich an ihn."));
        QCOMPARE(PartnerAnswerUnpackFailedText(S("Die Antwort"), wayOut),
                 S("Die Antwort konnte nicht entpackt und gelesen werden (fehlerhaft oder entpackt "
                   "größer als 32 MB); es wurde nichts übernommen. Bitte wählen Sie ein späteres "
                   "Datum."));
        QCOMPARE(PartnerAnswerDenseText(S("Die Antwort"), S("Bitte wenden Sie sich an ihn.")),
                 S("Die Antwort enthält für ihre Länge weit mehr Elemente und Attribute als eine "
                   "echte Antwort und wurde nicht gelesen; es wurde nichts übernommen. Bitte "
                   "wenden Sie sich an ihn."));
        // The size first, then what the raw pass finds, each with its way out.
        const QString formWayOut = S("Bitte wenden Sie sich an ihn.");
        // An answer without fault gives an empty text, which is how a caller tells that it may be
        // read.
        QVERIFY(PartnerAnswerRefusal("<r/>", S("A"), wayOut, formWayOut).isEmpty());
        QVERIFY(PartnerAnswerRefusal("<!DOCTYPE r><r/>", S("A"), wayOut, formWayOut)
                    .endsWith(formWayOut));
        // 20,001 elements in 80,007 characters are above the 10,000 of any answer. Density ends
        // with the way out for the form, as the document type does, while too many attributes end
        // with the other one.
        QVERIFY(PartnerAnswerRefusal("<r>" + QByteArray("<a/>").repeated(20000) + "</r>", S("A"),
                                     wayOut, formWayOut)
                    .endsWith(formWayOut));
        QVERIFY(
            PartnerAnswerRefusal(Element(257, Plain), S("A"), wayOut, formWayOut).endsWith(wayOut));
        // Blanks alone have no element to object to, so this text can come from the size alone,
        // one byte above the bound.
        QVERIFY(PartnerAnswerRefusal(QByteArray(PartnerAnswerMaxBytes + 1, ' '), S("A"), wayOut,
                                     formWayOut)
                    .contains(S("größer als 32 MB")));
    }

    // A web page and an encoding the program cannot decode are named as such; the name of the
    // encoding only where it is plain text of a sensible length.
    void webPagesAndEncodingsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<TPartnerAnswerFault>("fault");
        QTest::addColumn<QString>("text");
        const auto html = TPartnerAnswerFault::Html;
        const auto encoding = TPartnerAnswerFault::Encoding;
        const auto form = TPartnerAnswerFault::Form;
        // The text for a web page ends with its own advice. The test passes W and F as ways out,
        // and neither appears here, whereas the texts for the form and the encoding end with F.
        const QString page = S("A ist eine Webseite (HTML), keine XML-Antwort, und wurde nicht "
                               "gelesen; es wurde nichts übernommen. Oft sendet ein Proxy oder "
                               "die Anmeldeseite eines Netzes eine solche Seite: Prüfen Sie die "
                               "Internetverbindung dieses Arbeitsplatzes und übertragen Sie "
                               "erneut.");
        const QString formText = S("A liegt in einer Form vor, die das Programm nicht liest, und "
                                   "wurde nicht gelesen; es wurde nichts übernommen. F");
        const auto named = [](const QString &name) {
            return S("A gibt die Kodierung \"%1\" an, die das Programm nicht lesen kann, und "
                     "wurde nicht gelesen; es wurde nichts übernommen. F")
                .arg(name);
        };
        const QString unnamed = S("A gibt eine Kodierung an, die das Programm nicht lesen kann, "
                                  "und wurde nicht gelesen; es wurde nichts übernommen. F");
        const QByteArray body = "<html><head><title>Anmeldung</title></head><body/></html>";
        QTest::newRow("HTML5") << "<!DOCTYPE html>" + body << html << page;
        QTest::newRow("lower case") << "<!doctype html>" + body << html << page;
        QTest::newRow("mixed case, public identifier")
            << "<!DocType HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">" + body << html << page;
        QTest::newRow("after a byte-order mark")
            << "\xef\xbb\xbf<!DOCTYPE html>" + body << html << page;
        QTest::newRow("after whitespace") << "\r\n \t\n<!DOCTYPE html>" + body << html << page;
        QTest::newRow("after a byte-order mark and whitespace")
            << "\xef\xbb\xbf\n  <!DOCTYPE html>" + body << html << page;
        QTest::newRow("UTF-16 with a byte-order mark")
            << Utf16(QString::fromLatin1("  <!DOCTYPE html>" + body)) << html << page;
        QTest::newRow("cut after the name") << QByteArray("<!DOCTYPE html") << html << page;
        // A web page of 25 MB is refused as one, whatever it holds.
        QTest::newRow("a page of many empty elements")
            << "<!DOCTYPE html><html>" + QByteArray("<br/>").repeated(300000) + "</html>" << html
            << page;
        // The name has to be html as a whole, in any case of letters. A longer name is a document
        // type like others and gets the fault of the form, although the first element after it is
        // html.
        QTest::newRow("another document type") << "<!DOCTYPE htmlx>" + body << form << formText;
        // Text before the document type takes the page out of the HTML case, whereas the
        // byte-order marks, whitespace, comments and declarations of the other rows do not.
        QTest::newRow("text before it") << "x <!DOCTYPE html>" + body << form << formText;
        // A page without a document type, or written as XHTML, is a page all the same.
        QTest::newRow("after an XML declaration")
            << "<?xml version=\"1.0\"?><!DOCTYPE html>" + body << html << page;
        QTest::newRow("XHTML") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD "
            "XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Anmeldung</title></head>"
            "<body/></html>") << html
                               << page;
        QTest::newRow("after a comment")
            << "<!-- Proxy -->\n<!DOCTYPE html>" + body << html << page;
        QTest::newRow("after a processing instruction and a comment")
            << "<?xml-stylesheet href=\"a.css\"?><!--x--> <!DOCTYPE html>" + body << html << page;
        QTest::newRow("no document type") << body << html << page;
        QTest::newRow("no document type, upper case, not XML")
            << QByteArray("<HTML><HEAD><META http-equiv=refresh content=\"0;url=/login\">"
                          "<TITLE>Anmeldung</TITLE>")
            << html << page;
        QTest::newRow("no document type, after a declaration and a comment")
            << "<?xml version=\"1.0\"?><!-- x -->\n" + body << html << page;
        QTest::newRow("no document type, after a byte-order mark")
            << "\xef\xbb\xbf" + body << html << page;
        QTest::newRow("no document type, UTF-16")
            << Utf16(QString::fromLatin1(body)) << html << page;
        QTest::newRow("no document type, IBM037")
            << Declared("IBM037", QString::fromLatin1(body)) << html << page;
        // In these three rows html is part of a longer name, an inner element or text in a
        // comment. The first element decides, and none of them has html as its first; a valid
        // answer gets no text at all.
        QTest::newRow("a first element named otherwise")
            << QByteArray("<htmlx><head/></htmlx>") << TPartnerAnswerFault::None << QString();
        QTest::newRow("html further in")
            << QByteArray("<r><html/></r>") << TPartnerAnswerFault::None << QString();
        QTest::newRow("a comment naming html")
            << QByteArray("<!--<html>--><r/>") << TPartnerAnswerFault::None << QString();
        const auto declared = [](const QByteArray &name) {
            return "<?xml version=\"1.0\" encoding=\"" + name + "\"?><r/>";
        };
        QTest::newRow("unknown encoding")
            << declared("x-unbekannt") << encoding << named(S("x-unbekannt"));
        QTest::newRow("single quotes") << QByteArray("<?xml version='1.0' encoding='KOI-9'?><r/>")
                                       << encoding << named(S("KOI-9"));
        // Two characters and 38 more make 40, the longest name that is still shown. The next row
        // adds one, and the text then leaves the name out.
        const QByteArray forty = "x-" + QByteArray(38, 'k');
        QTest::newRow("40 characters")
            << declared(forty) << encoding << named(QString::fromLatin1(forty));
        QTest::newRow("41 characters") << declared(forty + 'k') << encoding << unnamed;
        QTest::newRow("a letter beyond ASCII") << declared("x-\xc3\xa4") << encoding << unnamed;
        QTest::newRow("a control character") << declared("x-\x01") << encoding << unnamed;
        // An empty name is refused as an encoding too, and there is nothing to show in the quotes,
        // so the text without a name is used.
        QTest::newRow("empty") << declared("") << encoding << unnamed;
        // The byte-order mark tells how to read the bytes, but it does not excuse the declaration:
        // an encoding unknown to the program is refused and named here as well.
        QTest::newRow("UTF-16, unknown encoding")
            << Utf16(QString::fromLatin1(declared("x-unbekannt"))) << encoding
            << named(S("x-unbekannt"));
    }
    void webPagesAndEncodingsAreNamed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(TPartnerAnswerFault, fault);
        QFETCH(QString, text);
        QCOMPARE(CheckPartnerAnswer(answer), fault);
        QCOMPARE(PartnerAnswerRefusal(answer, S("A"), S("W"), S("F")), text);
    }

    // The body is read as it arrives and counted after decompression.
    void bodyIsBounded_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<bool>("noLength");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("read");
        // One element is 17 characters long. The division gives 616,809 of them, 10,485,753
        // characters, and the 7 of the r element bring the answer to 10 MB exactly.
        const QByteArray xml
            = "<r>" + QByteArray("<p a=\"1\">Text</p>").repeated(10 * kMB / 17) + "</r>";
        QTest::newRow("10 MB") << QByteArray() << xml << qint64(0) << false << false << xml;
        // The filler stands for a body made by the peer, so the table need not hold it; it arrives
        // as that many x. The row after it shows that the bound holds without an announced length
        // and that nothing of a refused body is handed out.
        QTest::newRow("32 MB exactly, without length")
            << QByteArray() << QByteArray() << 32 * kMB << true << false
            << QByteArray(32 * kMB, 'x');
        QTest::newRow("one byte more, without length")
            << QByteArray() << QByteArray() << 32 * kMB + 1 << true << true << QByteArray();
        QTest::newRow("length of 64 MB")
            << QByteArray() << QByteArray() << 64 * kMB << false << true << QByteArray();
        // qCompress puts four bytes with the unpacked length before its zlib stream. HTTP's
        // deflate is the stream alone, so they are cut off.
        QTest::newRow("compressed 10 MB") << QByteArray("deflate") << qCompress(xml, 9).mid(4)
                                          << qint64(0) << false << false << xml;
        // 40 MB is beyond the bound of 32 MB but below twice the bound, where Qt's own check would
        // step in. The refusal therefore has to come from the bound, as TooLarge.
        QTest::newRow("compressed, expands to 40 MB")
            << QByteArray("deflate") << qCompress(QByteArray(40 * kMB, ' '), 9).mid(4) << qint64(0)
            << false << true << QByteArray();
    }

    // A compressed answer that fails as it is unpacked, after a successful status, is named as
    // such: Qt's own check stops a bomb beyond twice the bound, before the bound has read it.
    void failedUnpackingIsNamed_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("failed");
        QTest::newRow("a bomb of 128 MB")
            << QByteArray("deflate") << DeflateBomb(128 * kMB) << 200 << true;
        QTest::newRow("faulty") << QByteArray("deflate") << QByteArray("\x78\x01\xff\xff\xff\xff")
                                << 200 << true;
        // Any successful status counts, not just 200. With 500 in the next row the status is
        // already the error, and the failed unpacking is not reported as such.
        QTest::newRow("faulty, status 299")
            << QByteArray("deflate") << QByteArray("\x78\x01\xff\xff\xff\xff") << 299 << true;
        QTest::newRow("faulty, status 500")
            << QByteArray("deflate") << QByteArray("\x78\x01\xff\xff\xff\xff") << 500 << false;
        QTest::newRow("compressed and whole")
            << QByteArray("deflate") << DeflateBomb(kMB) << 200 << false;
    }
    void failedUnpackingIsNamed()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, failed);
        TLoopbackPeer peer(false);
        TLoopbackPeer::TAnswer answer;
        answer.Status = status;
        answer.Body = body;
        answer.ContentEncoding = encoding;
        peer.Queue(answer);
        const TFetched got = Fetch(peer);
        QCOMPARE(got.UnpackFailed, failed);
        // Not even the bomb counts as too large, since unpacking stops before the bound has seen
        // enough bytes. The two flags stay distinct, as each leads to a text of its own.
        QVERIFY(!got.TooLarge);
        // Applies to the whole answer alone: it has to unpack to its full 1 MB, so a body that was
        // lost without a report would be noticed.
        if (!failed && status == 200)
            QCOMPARE(qint64(got.Body.size()), kMB);
    }
    void bodyIsBounded()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(qint64, filler);
        QFETCH(bool, noLength);
        QFETCH(bool, refused);
        QFETCH(QByteArray, read);
        TLoopbackPeer peer(false);
        TLoopbackPeer::TAnswer answer;
        answer.Body = body;
        answer.ContentEncoding = encoding;
        answer.Filler = filler;
        answer.NoLength = noLength;
        peer.Queue(answer);
        const TFetched got = Fetch(peer);
        QCOMPARE(got.TooLarge, refused);
        // The sizes are compared first because a failure then shows two numbers; the line after it
        // compares the bytes themselves.
        QCOMPARE(qint64(got.Body.size()), qint64(read.size()));
        QVERIFY(got.Body == read);
        // A refused reply may end with an error, as the program breaks it off, so the error is
        // looked at just for those read to the end.
        if (!refused)
            QCOMPARE(got.Error, QNetworkReply::NoError);
        // Holds for the row of 64 MB. The peer may learn of the closed connection after Fetch has
        // returned, hence the macro that keeps the event loop running and asks again until its
        // time is up.
        if (filler > 64 * kMB - 1) {
            // The peer sees the connection ended by the program; how much it could hand over
            // before depends on the machine's load, as Qt's network thread reads ahead.
            QTRY_VERIFY(peer.LastSent().Ended);
        }
    }
};

// The network classes need an application object and its event loop but no window system, so the
// test also runs on a machine without a display. The moc file is included because the class with
// Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestPartnerAnswer)
#include "tst_partneranswer.moc"
