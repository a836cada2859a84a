/*
 * Web pages and foreign XML documents are served by a loopback peer as the answer to a hotel
 * channel read and to a portal sync, and the German error text of each link is checked. The data
 * function pairs each answer with the text expected on either link and turns it into two rows. The
 * test function takes one row, queues the answer before the request goes out, and runs the channel
 * or the portal code by the row's flag. Both branches end at the same count of requests; the
 * channel branch also checks the result object, the reported status and the XML log.
 */
#include "common/loopbackpeer.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dberror.h"
#include "interfaces/hotelspider/hslog.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/otaexchange.h"
#include "interfaces/onvarasync.h"

#include <QStringDecoder>
#include <QTest>

GASTRION_DB_TEST

namespace {

// The web page text, as both links say it.
QString PpPage(const QString &answerOf)
{
    // The two links differ in the opening words alone, so answerOf has to be the subject of the
    // sentence, such as "Die Antwort des Onvara-Portals".
    return answerOf
        + S(" ist eine Webseite (HTML), keine XML-Antwort, und wurde nicht gelesen; es wurde "
            "nichts übernommen. Oft sendet ein Proxy oder die Anmeldeseite eines Netzes eine "
            "solche Seite: Prüfen Sie die Internetverbindung dieses Arbeitsplatzes und "
            "übertragen Sie erneut.");
}

// root is the element name as the message shows it, already without prefix and already shortened;
// this helper does neither.
QString PpForeign(const QString &root)
{
    return S("Die Antwort des Channel-Managers ist keine OTA-Nachricht (Wurzelelement \"%1\"); "
             "es wurde nichts übernommen. Bitte wenden Sie sich an den Channel-Manager.")
        .arg(root);
}

// What the portal says of a document that is not its own.
QString PpNotThePortals(const QString &root)
{
    return S("Die Antwort des Onvara-Portals enthält nicht die erwarteten Elemente "
             "(Wurzelelement \"%1\"); es wurde nichts übernommen. Bitte wenden Sie sich an den "
             "Betreiber des Onvara-Portals.")
        .arg(root);
}

// Flushes the log writer before reading, so that the text just logged is looked for in the file
// and not missed in a buffer. The bytes are decoded as windows-1252, without which the umlauts of
// the messages would not match. A log that can't be opened gives an empty string, and the search
// for a message in it fails.
QString PpLog()
{
    TXMLLogWriter::Flush();
    QFile f(HSLog::HSXMLLogPath());
    return f.open(QIODevice::ReadOnly) ? QStringDecoder("windows-1252")(f.readAll()) : QString();
}

} // namespace

// A page or another document than the partner's, served with a status of success, is named on
// both links, the channel and the portal, and nothing is taken.
class TestPartnerPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    void pagesAndForeignDocumentsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("message");
        const QString channelPage = PpPage(S("Die Antwort des Channel-Managers"));
        const QString portalPage = PpPage(S("Die Antwort des Onvara-Portals"));
        // Well-formed XML on purpose: a parser accepts it, so the page can be told from a
        // partner's answer by its root element and not by a parse error. The row after it covers
        // the opposite case, with unclosed tags in upper case.
        const QByteArray body = "<html><head><title>Anmeldung</title></head><body>Bitte melden "
                                "Sie sich an.</body></html>";
        const struct
        {
            const char *Name;
            QByteArray Answer;
            // For a foreign document both texts name the root element without its namespace
            // prefix, so s:Envelope becomes Envelope. A long name is cut: of 50 letters A the
            // first 40 remain, followed by an ellipsis.
            QString Channel, Portal;
        } shapes[] = {
            {"a page without document type", body, channelPage, portalPage},
            {"a page without document type, not XML",
             "<HTML><HEAD><META http-equiv=refresh content=\"0;url=/login\"><TITLE>Anmeldung",
             channelPage, portalPage},
            {"XHTML with an XML declaration before its document type",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD "
             "XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
             "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Anmeldung</title></head>"
             "<body/></html>",
             channelPage, portalPage},
            {"a page with a comment before its document type",
             "<!-- Proxy -->\n<!DOCTYPE html>" + body, channelPage, portalPage},
            {"XHTML without document type",
             "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>",
             channelPage, portalPage},
            {"another document", "<Error><Code>503</Code><Message>Gesperrt</Message></Error>",
             PpForeign(S("Error")), PpNotThePortals(S("Error"))},
            {"another document with a prefix",
             "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/>"
             "</s:Envelope>",
             PpForeign(S("Envelope")), PpNotThePortals(S("Envelope"))},
            {"another document of a long name", "<" + QByteArray(50, 'A') + "/>",
             PpForeign(QString(40, u'A') + S("…")), PpNotThePortals(QString(40, u'A') + S("…"))},
        };
        // The eight shapes give sixteen rows, so a shape added to the table is tested on both
        // links without further code.
        for (const auto &shape : shapes) {
            QTest::addRow("%s, channel", shape.Name) << shape.Answer << true << shape.Channel;
            QTest::addRow("%s, portal", shape.Name) << shape.Answer << false << shape.Portal;
        }
    }
    void pagesAndForeignDocumentsAreNamed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, channel);
        QFETCH(QString, message);
        // Declared first and so destroyed last, after the peer and the sync object that works on
        // its connection.
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(channel);
        peer.QueueBody(answer);
        if (channel) {
            QList<THSTransStatus> statuses;
            THSExchangeSink sink;
            // The lambda keeps a reference to statuses, which therefore has to be declared before
            // the sink and the exchange.
            sink.Status = [&statuses](THSTransStatus s) { statuses << s; };
            THSExchange x(sink, {peer.BaseUrl() + S("ota/"), peer.BaseUrl() + S("ota3/")});
            THSReadResult read;
            try {
                x.ExchangeOtaMessage(hsmRead, {}, &read);
                // Reached if no exception came. QFAIL leaves the test function, so the checks
                // below run after a refused answer.
                QFAIL("the answer was read");
            } catch (const EHSTransferError &e) {
                QCOMPARE(e.Message(), message);
            }
            // read was handed in by pointer before the exception, so it could hold half a result;
            // it must still be empty.
            QVERIFY(read.Reservations.isEmpty());
            // Compares the whole list: a second status, or one reported before tsUnknown, fails as
            // well.
            QCOMPARE(statuses, QList<THSTransStatus> {tsUnknown});
            QVERIFY2(PpLog().contains(message), qPrintable(PpLog()));
        } else {
            TOnvaraConfig account;
            account.User = S("hotel");
            account.Pwd = S("geheim");
            account.Host = S("127.0.0.1:%1").arg(peer.Port());
            account.Path = S("/onvara/sync");
            TOnvaraSync sync(m.Conn(), account);
            try {
                sync.Run();
                QFAIL("the answer was read");
            } catch (const EGastrionError &e) {
                QCOMPARE(e.Message(), message);
            }
        }
        // Holds for both links: the refused answer must not lead to a second request, not even to
        // the other of the two channel addresses.
        QCOMPARE(peer.Requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPartnerPages)
#include "tst_partnerpages.moc"
