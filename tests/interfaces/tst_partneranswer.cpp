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

#include <memory>

namespace {

constexpr qint64 kMB = 1024 * 1024;

// An element named name with n attributes, each written by one call of attribute(i).
template<typename F> QByteArray Element(int n, F attribute)
{
    QByteArray out = "<e";
    for (int i = 0; i < n; ++i)
        out += ' ' + attribute(i);
    return out + "/>";
}

QByteArray Plain(int i)
{
    return "a" + QByteArray::number(i) + "=\"1\"";
}

QByteArray Utf16(const QString &text)
{
    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encode(text);
}

// What a reply brought, read through the bound.
struct TFetched
{
    bool TooLarge = false;
    QByteArray Body;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
};

TFetched Fetch(const TLoopbackPeer &peer)
{
    QNetworkAccessManager nam;
    QNetworkRequest request {QUrl(peer.BaseUrl())};
    TPartnerAnswerBody::Prepare(request);
    std::unique_ptr<QNetworkReply> reply(nam.post(request, QByteArray("<q/>")));
    TPartnerAnswerBody body(reply.get());
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return {body.TooLarge(), body.Take(), reply->error()};
}

} // namespace

class TestPartnerAnswer : public QObject
{
    Q_OBJECT

private slots:
    void attributesOfOneElement_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("refused");
        QTest::newRow("256") << "<r>" + Element(256, Plain) + "</r>" << false;
        QTest::newRow("257") << "<r>" + Element(257, Plain) + "</r>" << true;
        QTest::newRow("257, single quotes and blanks around the sign")
            << Element(257, [](int i) { return "b" + QByteArray::number(i) + " = '\"'"; }) << true;
        QTest::newRow("signs inside the values")
            << Element(200, [](int i) { return "c" + QByteArray::number(i) + "=\"x=y=z\""; })
            << false;
        QTest::newRow("many elements of few")
            << "<r>" + QByteArray("<p a=\"1\" b=\"2\">t=1</p>").repeated(1000) + "</r>" << false;
        QTest::newRow("inside a comment") << "<r><!-- " + Element(300, Plain) + " --></r>" << false;
        QTest::newRow("inside CDATA") << "<r><![CDATA[" + Element(300, Plain) + "]]></r>" << false;
        QTest::newRow("inside a processing instruction")
            << "<?x " + Element(300, Plain) + " ?><r/>" << false;
        QTest::newRow("after a comment with a bracket")
            << "<!-- > --><r>" + Element(257, Plain) + "</r>" << true;
        QTest::newRow("after a document type")
            << "<!DOCTYPE r [<!ENTITY x \"a=b>\">]><r>" + Element(257, Plain) + "</r>" << true;
        QTest::newRow("UTF-16, 256")
            << Utf16(QString::fromLatin1("<r>" + Element(256, Plain) + "</r>")) << false;
        QTest::newRow("UTF-16, 257")
            << Utf16(QString::fromLatin1("<r>" + Element(257, Plain) + "</r>")) << true;
        // U+4E22 holds the byte of a quote in UTF-16: read as bytes, the signs would hide.
        QTest::newRow("UTF-16, names with a quote's byte") << Utf16(QString::fromUtf8(
            Element(300, [](int i) { return "\xe4\xb8\xa2" + QByteArray::number(i) + "=\"1\""; })))
                                                           << true;
        QTest::newRow("not XML") << QByteArray("<html><body>Fehler") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void attributesOfOneElement()
    {
        QFETCH(QByteArray, answer);
        QTEST(HasTooManyAttributes(answer), "refused");
    }

    // The partners' real answers stay as they are read.
    void realAnswersPass()
    {
        const QDir fixtures(SourceReportsDir() + S("/../tests/interfaces/hotelspider/fixtures"));
        const QStringList files = fixtures.entryList({S("*.xml")});
        QVERIFY(!files.isEmpty());
        for (const QString &name : files) {
            QFile f(fixtures.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!HasTooManyAttributes(f.readAll()), qPrintable(name));
        }
    }

    void texts()
    {
        const QString wayOut = S("Bitte wählen Sie ein späteres Datum.");
        QCOMPARE(
            PartnerAnswerTooLargeText(S("Die Antwort des Partners"), wayOut),
            S("Die Antwort des Partners ist größer als 32 MB und wurde nicht gelesen; es wurde "
              "nichts übernommen. Bitte wählen Sie ein späteres Datum."));
        QVERIFY(PartnerAnswerTooManyAttributesText(S("Die Antwort"), wayOut)
                    .startsWith(S("Die Antwort enthält ein Element mit mehr als 256 Attributen")));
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
        const QByteArray xml
            = "<r>" + QByteArray("<p a=\"1\">Text</p>").repeated(10 * kMB / 17) + "</r>";
        QTest::newRow("10 MB") << QByteArray() << xml << qint64(0) << false << false << xml;
        QTest::newRow("32 MB exactly, without length")
            << QByteArray() << QByteArray() << 32 * kMB << true << false
            << QByteArray(32 * kMB, 'x');
        QTest::newRow("one byte more, without length")
            << QByteArray() << QByteArray() << 32 * kMB + 1 << true << true << QByteArray();
        QTest::newRow("length of 64 MB")
            << QByteArray() << QByteArray() << 64 * kMB << false << true << QByteArray();
        QTest::newRow("compressed 10 MB") << QByteArray("deflate") << qCompress(xml, 9).mid(4)
                                          << qint64(0) << false << false << xml;
        QTest::newRow("compressed, expands to 40 MB")
            << QByteArray("deflate") << qCompress(QByteArray(40 * kMB, ' '), 9).mid(4) << qint64(0)
            << false << true << QByteArray();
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
        QCOMPARE(qint64(got.Body.size()), qint64(read.size()));
        QVERIFY(got.Body == read);
        if (!refused)
            QCOMPARE(got.Error, QNetworkReply::NoError);
        if (filler > 64 * kMB - 1) {
            // The peer sees the connection ended by the program; how much it could hand over
            // before depends on the machine's load, as Qt's network thread reads ahead.
            QTRY_VERIFY(peer.LastSent().Ended);
        }
    }
};

QTEST_GUILESS_MAIN(TestPartnerAnswer)
#include "tst_partneranswer.moc"
