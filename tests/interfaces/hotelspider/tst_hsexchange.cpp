/*
 * Drives THSExchange end to end: messages go to a TLoopbackPeer on this machine that plays the
 * channel manager, or answers are handed straight to TakeOtaAnswer through TXchgOffline. What the
 * exchange reports through its sink collects in a TXchgSeen, and the tests compare that with the
 * returned status, the flushed log, the requests the peer received and the database rows. Bulky or
 * malformed answers are built by editing one real reservation answer as text, so a refusal can be
 * traced to the one thing changed. A test sets up its data module first, then the peer with its
 * answers, then sink and exchange.
 */
#include "common/answerforms.h"
#include "common/filemodes.h"
#include "common/loopbackpeer.h"
#include "interfaces/hotelspider/hshttp.h"
#include "interfaces/hotelspider/hslog.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/hstransferrun.h"
#include "interfaces/hotelspider/hstransferthread.h"
#include "interfaces/hotelspider/otaexchange.h"
#include "interfaces/partneranswer.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <thread>

GASTRION_DB_TEST


namespace {

// What the exchange handed over.
struct TXchgSeen
{
    // One entry for each call of the sink's Status, in order, so a comparison with a one-element
    // list also proves that the exchange reported once.
    QList<THSTransStatus> Statuses;
    // Filled together with Pings in the same callback: entry i of one belongs to entry i of the
    // other.
    QStringList Visual;
    QList<bool> Pings;
    QStringList Errors;
};

// The callbacks hold a reference to seen, so seen has to outlive the exchange the sink is given
// to. The tests declare it before the exchange for that reason.
THSExchangeSink XchgSink(TXchgSeen &seen)
{
    THSExchangeSink sink;
    sink.Status = [&seen](THSTransStatus s) { seen.Statuses << s; };
    sink.Visual = [&seen](const QString &xml, bool ping) {
        seen.Visual << xml;
        seen.Pings << ping;
    };
    sink.ShowError = [&seen](const QString &text) { seen.Errors << text; };
    return sink;
}

// An exchange that takes the answers the test hands it; its endpoints answer nobody.
struct TXchgOffline
{
    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The data module stands before the exchange that works on it, and Seen exists before
    // XchgSink takes a reference to it.
    TTestDataModule Module {QString(), HSTest::kHSRooms + QStringList {HSTest::HSSettingsRow(4)}};
    TXchgSeen Seen;
    THSExchange Exchange {XchgSink(Seen), {S("https://127.0.0.1:9/"), S("https://127.0.0.1:9/")}};
    // The tests with this fixture call TakeOtaAnswer without sending a message first, so the
    // settings row inserted above is loaded here.
    TXchgOffline() { Exchange.ReloadConfig(); }
};

// The order of the two addresses counts. ExchangeOtaMessage builds its paths on the first, such as
// /ota/OTA_PingRQ/2009A, and ExchangeOtaMessageV3 on the second, such as
// /shared/ota/2009A/OTA_HotelInvCountNotif.php.
THSEndpoints XchgEndpoints(const TLoopbackPeer &peer)
{
    return {peer.BaseUrl() + S("ota/"), peer.BaseUrl() + S("shared/ota/2009A/")};
}

QString XchgLog()
{
    // Without the flush, entries still held by the writer would be absent from the file read next.
    TXMLLogWriter::Flush();
    QFile f(HSLog::HSXMLLogPath());
    // Latin-1 turns each byte into one character, so searches for texts with umlauts match only
    // while the log is written in that encoding. A log that cannot be opened yields a marker text:
    // a search for an expected line then fails with a readable reason, but a check that something
    // is absent passes.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : S("<no log>");
}

// The period is given in days from 1 March 2027, both ends included as dates: 0 and 3 give
// 2027-03-01 and 2027-03-04, 32 gives 2027-04-02. The tests vary room type, period and type; the
// other values stay the same.
TEntryInventoryUpdate XchgEntry(const QString &room, int from, int to, const char *type)
{
    const QDate base(2027, 3, 1);
    return {room, base.addDays(from).toString(Qt::ISODate), base.addDays(to).toString(Qt::ISODate),
            S("1"), S(type), S("Allocation"), S("0")};
}

// The closing bracket in the searched text keeps an enclosing <Inventories> tag from being counted
// as an entry.
int XchgInventories(const TLoopbackPeer::TRequest &r)
{
    return int(r.Body.count("<Inventory>"));
}

// The 64-bit type carries over to products such as 64 * kXchgMB, which test rows need: a value
// streamed into a qint64 column must have exactly that type.
constexpr qint64 kXchgMB = 1024 * 1024;

// The real reservation answer with the first reservation given so many attributes more.
QByteArray XchgAttributes(int extra)
{
    QByteArray attributes;
    // Twelve bytes suffice for an attribute with a number of up to six digits: a space, "a",
    // 299999, an equals sign, two quotes and one digit make 12. That covers the largest row of
    // 300,000 without growing the buffer.
    attributes.reserve(extra * 12);
    // The running number keeps the names distinct, since a repeated attribute name in one tag
    // would make the answer invalid XML for another reason than the one tested.
    for (int i = 0; i < extra; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i % 10) + '"';
    QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
    // The trailing space in the search text passes over the enclosing <HotelReservations>. The
    // tag's name ends after 17 characters, so the insertion lands before that space: the new
    // attributes bring their own leading space, and the old one still separates the attributes
    // that follow.
    const qsizetype at = answer.indexOf("<HotelReservation ") + 17;
    return answer.insert(at, attributes);
}

// The real reservation answer with its reservation repeated until it is about megabytes large.
QByteArray XchgRepeated(qint64 megabytes, int *count)
{
    const QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
    const qsizetype from = answer.indexOf("<HotelReservation ");
    // The closing tag is 19 characters long, so to points just behind the first reservation and
    // mid(from, to - from) takes it with both its tags.
    const qsizetype to = answer.indexOf("</HotelReservation>") + 19;
    const QByteArray one = answer.mid(from, to - from);
    QByteArray all = answer.left(from);
    *count = 0;
    // The original reservation is left out of the start, so count includes the copy that takes its
    // place. The size is tested before each copy, so the loop overshoots by less than one
    // reservation; the fixture's remaining text, with any further reservations, comes on top.
    while (all.size() < megabytes * kXchgMB) {
        all += one;
        ++*count;
    }
    return all + answer.mid(to);
}

// The real reservation answer with n copies of element before its reservations.
QByteArray XchgFilled(const QByteArray &element, int n)
{
    QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
    // Nineteen characters are the length of the opening tag, so the copies become children of the
    // list itself, ahead of the first reservation, and not part of a reservation.
    const qsizetype at = answer.indexOf("<HotelReservations>") + 19;
    return answer.insert(at, element.repeated(n));
}

// An element of n attributes with values of width characters.
QByteArray XchgElement(int n, int width)
{
    // The size of an element decides its density. XchgElement(1, 8) gives <a a0="11111111"/>, 18
    // characters for one element and one attribute, so 9 each; XchgElement(1, 12) gives 22, so 11
    // each. A width of 0 gives empty values.
    QByteArray out = "<a";
    for (int i = 0; i < n; ++i)
        out += " a" + QByteArray::number(i) + "=\"" + QByteArray(width, '1') + '"';
    return out + "/>";
}

// The real reservation answer with the given text after its declaration and at its end.
QByteArray XchgAround(const QByteArray &answer, const QByteArray &head, const QByteArray &tail)
{
    // An XML declaration must be the very first thing in a document, so head goes behind it. The
    // answer passed in has to have one; with empty head and tail it comes back unchanged.
    const qsizetype at = answer.indexOf("?>") + 2;
    return answer.left(at) + head + answer.mid(at) + tail;
}

// An attribute list of the comments' elements, defaults of n attributes.
QByteArray XchgDefaults(int n)
{
    // A parser adds such defaults to each Comment element that lacks them, though no start tag of
    // the answer shows them. A count that looks at start tags alone would miss them.
    QByteArray list = "<!DOCTYPE OTA_HotelResNotifRQ [<!ATTLIST Comment";
    for (int i = 0; i < n; ++i)
        list += " a" + QByteArray::number(i) + " CDATA \"1\"";
    return list + ">]>";
}

// The answer with an attribute no reader asks for in every start tag and, after each, an
// element no reader asks for with attributes and a child of its own.
QByteArray XchgPacked(const QByteArray &answer)
{
    // The name must begin with a letter, which leaves out end tags, the declaration and comments.
    // The middle group is lazy so that the slash of an empty element falls to the third group;
    // otherwise the added attribute would land behind the slash. Values must not contain angle
    // brackets.
    static const QRegularExpression tag(S("<([A-Za-z][\\w:.-]*)([^<>]*?)(/?)>"));
    return QString::fromUtf8(answer)
        .replace(tag,
                 S("<\\1\\2 Zusatz=\"nicht gelesen\"\\3><Zusatz z0=\"nicht gelesen\" "
                   "z1=\"auch nicht\"><Mehr m=\"gar nicht\"/></Zusatz>"))
        .toUtf8();
}

// A room stay of the real answer with n comments.
QByteArray XchgComments(int n)
{
    QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
    static const QRegularExpression space(S(">\\s+<"));
    answer = QString::fromUtf8(answer).replace(space, S("><")).toUtf8();
    // Ten characters are the length of <RoomStay>; the closing bracket in the search keeps
    // <RoomStays> from matching.
    const qsizetype stay = answer.indexOf("<RoomStay>") + 10;
    return answer.insert(stay,
                         "<Comments>"
                             + QByteArray("<Comment Language=\"de\"><Text>Bitte ruhig</Text>"
                                          "</Comment>")
                                   .repeated(n)
                             + "</Comments>");
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without it. Every row builds its own data
// module, so rows do not depend on rows before them.
class TestHSExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        QVERIFY(!TLoopbackPeer::TestCertificateFile().isEmpty());
        // The exchange checks the peer's certificate. Without this step, exchanges with a loopback
        // peer would end like the row "certificate nobody trusts" in failures_endTheExchange.
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }
    // The timeout is static and so shared by all tests. Qt Test calls this after every row, also a
    // failed one, which keeps the 300 ms of the silent peer from reaching later tests with slow,
    // large answers.
    void cleanup() { THSHttp::TimeoutMs = 30000; }

    void answers_setStatusAndLog_data()
    {
        // log is the value written to HS_LOG. The rows pair it with the answer: requests and
        // responses are logged with 1 alone, errors and unknown outcomes also with 0, and warnings
        // beside a success not at all.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("log");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QStringList>("notLogged");
        const QStringList secrets{S("geheim42")};
        QTest::newRow("success, log on")
            << HSTest::Fixture(S("invcountnotif_rs.xml")) << 1 << int(tsSuccess)
            << QStringList{S("<<<<<<<<<< Request >>>>>>>>>>"), S("MessagePassword=\"***\""),
                           S("<<<<<<<<<< Response >>>>>>>>>>")}
            << QStringList{S("geheim42"), S("WARNING / ERROR"), S("Statusinfo")};
        QTest::newRow("success, log off")
            << HSTest::Fixture(S("invcountnotif_rs.xml")) << 0 << int(tsSuccess) << QStringList()
            << QStringList{S("Request"), S("WARNING / ERROR")};
        QTest::newRow("success with warnings: not logged")
            << HSTest::Fixture(S("invcountnotif_success_warnings_rs.xml")) << 0 << int(tsSuccess)
            << QStringList() << QStringList{S("WARNING")};
        // The errors are logged one to a line with Windows line ends, and an empty line closes the
        // block. The whole block is compared, so a change of order or line ends fails here.
        QTest::newRow("errors, log off")
            << HSTest::Fixture(S("invcountnotif_errors_rs.xml")) << 0 << int(tsError)
            << QStringList{S("<<<<<<<<<< WARNING / ERROR >>>>>>>>>>"),
                           S("\r\nERROR: Unknown room type RT-ZZ\r\nERROR: Invalid date range\r\n\r\n")}
            << QStringList{S("Request"), S("Statusinfo")};
        // The root element is the right one but holds neither a success mark nor errors. That
        // counts as unknown, not as success, and is logged although logging is off.
        QTest::newRow("neither success nor problems")
            << QByteArray("<OTA_HotelInvCountNotifRS/>") << 0 << int(tsUnknown)
            << QStringList{S("<<<<<<<<<< WARNING / ERROR >>>>>>>>>>"), S("Status: unknown")}
            << QStringList{S("ERROR:")};
    }
    void answers_setStatusAndLog()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, log);
        QFETCH(int, status);
        QFETCH(QStringList, logged);
        QFETCH(QStringList, notLogged);
        // The statements run in list order, so the update of HS_LOG must follow the row that
        // HSSettingsRow inserts.
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSSettingsRow(4), S("update HOTELSPIDER set HS_LOG = %1").arg(log)});
        TLoopbackPeer peer(true);
        peer.QueueBody(answer);
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        // The status is checked twice, as return value here and as the single report to the sink
        // below, because callers may rely on either.
        QCOMPARE(int(x.ExchangeOtaMessage(hsmInvCountNotif, {{XchgEntry(S("RT-DZ"), 0, 3, "14")}, {}})),
                 status);
        QCOMPARE(seen.Statuses, QList<THSTransStatus>{THSTransStatus(status)});
        const QList<TLoopbackPeer::TRequest> requests = peer.Requests();
        // A failed comparison leaves the test function at once, so the accesses to the first
        // request below cannot run on an empty list.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).Method, QByteArray("POST"));
        QCOMPARE(requests.at(0).Path, QByteArray("/ota/OTA_HotelInvCountNotif/2009A"));
        QCOMPARE(requests.at(0).Header("User-Agent"), QByteArray("Dovran Hotel"));
        QCOMPARE(requests.at(0).Header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        // The peer must receive the real password while log and window show it masked: masking may
        // change the copy written out, but never the message sent.
        QVERIFY(requests.at(0).Body.contains("MessagePassword=\"geheim42\""));
        const QString text = XchgLog();
        for (const QString &l : logged)
            QVERIFY2(text.contains(l), qPrintable(l + S(" missing in:\n") + text));
        for (const QString &l : notLogged)
            QVERIFY2(!text.contains(l), qPrintable(l + S(" found in:\n") + text));
        // The dialog's memo shows what the log would, password masked too.
        QCOMPARE(seen.Visual.size(), 1);
        QVERIFY(!seen.Visual.at(0).contains(S("geheim42")));
    }

    // The exchange log holds guests' details: under the usual umask 022 the transfer leaves the
    // log folder and the log the login's alone, also a log an earlier build left readable.
    void log_isPrivate_data()
    {
        // A value of -1 means that no log exists before the transfer; other values are the mode
        // the old log must have, in octal.
        QTest::addColumn<int>("before");
        QTest::newRow("new log") << -1;
        QTest::newRow("log of 0644 from before") << 0644;
    }
    void log_isPrivate()
    {
        QFETCH(int, before);
        // Set before the data module is built, so whatever is created from here on is made under
        // this mask. Under 022 a newly created file is normally readable by everyone, so a private
        // log has to come from the program itself.
        const TUmask usual(022);
        TTestDataModule m(
            QString(),
            HSTest::kHSRooms
                + QStringList {HSTest::HSSettingsRow(4), S("update HOTELSPIDER set HS_LOG = 1")});
        const QString log = HSLog::HSXMLLogPath();
        if (before >= 0) {
            QFile f(log);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("alt\r\n") == 5);
            f.close();
            // The mode is set explicitly and then compared with the row's value. The permissions
            // here are fixed to 0644, so a new row with another mode needs this list changed as
            // well, or the check below fails.
            QVERIFY(QFile::setPermissions(log,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            QCOMPARE(FileMode(log), before);
        }
        TLoopbackPeer peer(true);
        peer.QueueBody(HSTest::Fixture(S("invcountnotif_rs.xml")));
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        QCOMPARE(x.ExchangeOtaMessage(hsmInvCountNotif, {{XchgEntry(S("RT-DZ"), 0, 3, "14")}, {}}),
                 tsSuccess);
        // Proves that the transfer did write to the log, and flushes it, before the modes on disk
        // are looked at.
        QVERIFY(XchgLog().contains(S("<<<<<<<<<< Response >>>>>>>>>>")));
        const QStringList open = NotPrivate(AppConfig->DirLog());
        QVERIFY2(open.isEmpty(), qPrintable(open.join(u'\n')));
        // The exact mode is wanted: read and write for the owner, nothing for group and others.
        // The same result is due for a new log and for one that was readable before.
        QCOMPARE(FileMode(log), 0600);
    }

    void failures_endTheExchange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("certificate nobody trusts") << S("wrong certificate");
        QTest::newRow("silent peer") << S("silent");
        QTest::newRow("HTTP error") << S("500");
        QTest::newRow("no XML") << S("garbage");
    }
    void failures_endTheExchange()
    {
        QFETCH(QString, kind);
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4)});
        // Declared ahead of the peer and so removed after it: the certificate files stay in place
        // as long as the peer may use them.
        QTemporaryDir other;
        QString cert, key;
        if (kind == u"wrong certificate")
            QVERIFY(TLoopbackPeer::MakeCertificate(other.path(), &cert, &key));
        TLoopbackPeer peer(true, cert, key);
        // The peer accepts the request but never answers, so the exchange ends by its timeout. 300
        // ms instead of the usual 30 seconds keep the row short.
        if (kind == u"silent") {
            peer.SetSilent(true);
            THSHttp::TimeoutMs = 300;
        }
        // The default answer serves whatever is requested. The row "no XML" gets it with status
        // 200, so the failure has to come from reading the body rather than from HTTP.
        peer.SetDefault({kind == u"500" ? 500 : 200, "no xml <"});
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        QVERIFY_THROWS_EXCEPTION(EHSTransferError, x.ExchangeOtaMessage(hsmPing));
        QCOMPARE(seen.Statuses, QList<THSTransStatus>{tsUnknown});
        // A true in Pings marks a ping that was answered, as ping_passesTheTest shows. A failed
        // one may show its message, but never with that mark.
        QVERIFY(!seen.Pings.contains(true));
        QVERIFY(XchgLog().contains(S("Status: unknown")));
    }

    // An answer beyond 32 MB is not read: a length above it is refused before the body, a body
    // without length is stopped where it passes it, a compressed one counts as it expands.
    void oversizedAnswer_isRefused_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<bool>("noLength");
        QTest::newRow("length of 64 MB") << QByteArray() << QByteArray() << 64 * kXchgMB << false;
        QTest::newRow("64 MB without length")
            << QByteArray() << QByteArray() << 64 * kXchgMB << true;
        QTest::newRow("33 MB without length")
            << QByteArray() << QByteArray() << 33 * kXchgMB << true;
        // qCompress puts four bytes with the uncompressed length before the zlib stream, which
        // HTTP's "deflate" does not know, so mid(4) removes them. Forty MB of spaces shrink to a
        // tiny fraction of that, so the bytes received stay far below 32 MB and the expanded size
        // alone can trip the bound.
        QTest::newRow("compressed, expands to 40 MB")
            << QByteArray("deflate") << qCompress(QByteArray(40 * kXchgMB, ' '), 9).mid(4)
            << qint64(0) << false;
    }
    void oversizedAnswer_isRefused()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(qint64, filler);
        QFETCH(bool, noLength);
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        TLoopbackPeer::TAnswer answer;
        answer.Body = body;
        answer.ContentEncoding = encoding;
        answer.Filler = filler;
        answer.NoLength = noLength;
        peer.Queue(answer);
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        THSReadResult read;
        // Three outcomes are told apart: a normal return reaches QFAIL, the expected exception
        // goes on to the checks of its message, and any other exception is not caught here and
        // fails the test.
        try {
            x.ExchangeOtaMessage(hsmRead, {}, &read);
            QFAIL("the answer was read");
        } catch (const EHSTransferError &e) {
            QVERIFY2(e.Message().contains(S("größer als 32 MB"))
                         && e.Message().contains(S("\"beginnend ab dem\"")),
                     qPrintable(e.Message()));
        }
        QVERIFY(read.Reservations.isEmpty());
        QCOMPARE(seen.Statuses, QList<THSTransStatus> {tsUnknown});
        QVERIFY(XchgLog().contains(S("größer als 32 MB")));
        // The rows that send 33 MB or a small compressed body are left out, since the peer may
        // have handed over everything before the program hangs up. The end of the connection is
        // seen with a delay, hence the waiting form of the check.
        if (filler >= 64 * kXchgMB) {
            // The peer sees the connection ended by the program; how much it could hand over
            // before depends on the machine's load, as Qt's network thread reads ahead.
            QTRY_VERIFY(peer.LastSent().Ended);
        }
    }

    // An answer of about 10 MB, a real reservation repeated, is read whole.
    void tenMegabyteAnswer_isRead()
    {
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        int count = 0;
        peer.QueueBody(XchgRepeated(10, &count));
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        THSReadResult read;
        QCOMPARE(int(x.ExchangeOtaMessage(hsmRead, {}, &read)), int(tsSuccess));
        // The first of the answer's reservations is there count times instead of once.
        THSReadResult plain;
        // The same exchange takes the unchanged fixture directly, as the measure for the large
        // answer. If the fixture held 2 reservations and 100 copies were made, 2 + 100 - 1 = 101
        // would be due.
        QCOMPARE(int(x.TakeOtaAnswer(HSTest::Fixture(S("resnotif_rq.xml")), {}, &plain)),
                 int(tsSuccess));
        QCOMPARE(int(read.Reservations.size()), int(plain.Reservations.size()) + count - 1);
        // The repeated reservation must not add problems of its own, so the number stays that of
        // the single answer.
        QCOMPARE(read.Problems.size(), plain.Problems.size());
    }

    // One element with more attributes than any real answer is refused before the reader sees
    // it; up to the bound the answer is read as ever.
    void manyAttributes_areRefused_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("refused");
        // The reservation element has five of its own.
        QTest::newRow("256 in all") << 251 << false;
        QTest::newRow("257 in all") << 252 << true;
        QTest::newRow("20,000") << 20000 << true;
        QTest::newRow("80,000") << 80000 << true;
        QTest::newRow("300,000") << 300000 << true;
    }
    void manyAttributes_areRefused()
    {
        QFETCH(int, extra);
        QFETCH(bool, refused);
        TXchgOffline offline;
        THSExchange &x = offline.Exchange;
        THSReadResult read, plain;
        QCOMPARE(int(x.TakeOtaAnswer(HSTest::Fixture(S("resnotif_rq.xml")), {}, &plain)),
                 int(tsSuccess));
        // One body serves both kinds of row. If the answer is read, refused must be false; if the
        // exception comes, refused must be true. A wrong outcome therefore fails on either path,
        // with the message as its text.
        try {
            QCOMPARE(int(x.TakeOtaAnswer(XchgAttributes(extra), {}, &read)), int(tsSuccess));
            QVERIFY(!refused);
            QCOMPARE(read.Reservations.size(), plain.Reservations.size());
        } catch (const EHSTransferError &e) {
            QVERIFY2(refused, qPrintable(e.Message()));
            // The message has to name the bound as well as what the user can do, here to choose a
            // shorter period.
            QVERIFY2(e.Message().contains(S("mehr als 256 Attributen"))
                         && e.Message().contains(S("kürzeren \"Zeitraum\"")),
                     qPrintable(e.Message()));
            QVERIFY(read.Reservations.isEmpty());
            QVERIFY(XchgLog().contains(S("mehr als 256 Attributen")));
        }
    }

    // An answer in a form the channel never sends is not read; nor are attributes hidden from
    // the count by a document type or by an encoding named in the declaration alone.
    void unreadableForms_areRefused_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        const QString form = S("Die Antwort des Channel-Managers liegt in einer Form vor, die das "
                               "Programm nicht liest, und wurde nicht gelesen; es wurde nichts "
                               "übernommen. Bitte wenden Sie sich an den Channel-Manager.");
        const QString attributes = S("mehr als 256 Attributen");
        // A scan that took the first apostrophe for an opening quote would run on to the second
        // one, behind the end of the answer, and so pass over the 20,000 attributes between them.
        // The expected message is that of the form, so the document type decides before any count.
        QTest::newRow("a quote in a comment of the document type")
            << XchgAround(XchgAttributes(20000), "<!DOCTYPE X [<!-- ' -->]>", "<!-- ' -->") << form;
        QTest::newRow("attribute defaults of the document type")
            << XchgAround(HSTest::Fixture(S("resnotif_rq.xml")), XchgDefaults(20000), {}) << form;
        QTest::newRow("UTF-7") << Utf7Hidden(QString::fromUtf8(XchgAttributes(20000)))
                               << attributes;
        // In this EBCDIC encoding even the angle bracket has another byte than in ASCII, so a
        // count over the raw bytes finds no tags. That the attribute message is expected shows
        // that the count works on the decoded text.
        QTest::newRow("IBM037") << Declared("IBM037", QString::fromUtf8(XchgAttributes(20000)))
                                << attributes;
        // XchgAround gets no text to add here and returns the answer as it is; the change lies in
        // the replaced encoding name, which the message must repeat.
        QTest::newRow("an encoding the program cannot decode")
            << XchgAround(HSTest::Fixture(S("resnotif_rq.xml")).replace("UTF-8", "x-unbekannt"), {},
                          {})
            << S("Die Antwort des Channel-Managers gibt die Kodierung \"x-unbekannt\" an, die das "
                 "Programm nicht lesen kann, und wurde nicht gelesen; es wurde nichts übernommen. "
                 "Bitte wenden Sie sich an den Channel-Manager.");
        // The line break ahead of the document type belongs to the case: the page must still be
        // recognised as HTML and get its own message instead of the general one about the form.
        QTest::newRow("a web page")
            << QByteArray("\r\n<!DOCTYPE html><html><body>Anmeldung</body></html>")
            << S("Die Antwort des Channel-Managers ist eine Webseite (HTML), keine XML-Antwort, "
                 "und wurde nicht gelesen; es wurde nichts übernommen. Oft sendet ein Proxy oder "
                 "die Anmeldeseite eines Netzes eine solche Seite: Prüfen Sie die "
                 "Internetverbindung dieses Arbeitsplatzes und übertragen Sie erneut.");
    }
    void unreadableForms_areRefused()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        TXchgOffline offline;
        TXchgSeen &seen = offline.Seen;
        THSExchange &x = offline.Exchange;
        THSReadResult read;
        try {
            x.TakeOtaAnswer(answer, {}, &read);
            QFAIL("the answer was read");
        } catch (const EHSTransferError &e) {
            // Compared by containment, because some rows give a whole message and others the part
            // about the attributes alone.
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
        QVERIFY(read.Reservations.isEmpty());
        QCOMPARE(seen.Statuses, QList<THSTransStatus> {tsUnknown});
    }

    // A refused answer is not written out for the window: beyond the bounds that would cost
    // more than the refusal.
    void refusedAnswer_isNotShown()
    {
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        // The answer breaks two rules at once: it has a document type, and its reservation carries
        // 300 + 5 = 305 attributes where 256 are allowed.
        peer.QueueBody(XchgAround(XchgAttributes(300), "<!DOCTYPE X>", {}));
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        THSReadResult read;
        try {
            x.ExchangeOtaMessage(hsmRead, {}, &read);
            QFAIL("the answer was read");
        } catch (const EHSTransferError &e) {
            QVERIFY2(e.Message().endsWith(S("Bitte wenden Sie sich an den Channel-Manager.")),
                     qPrintable(e.Message()));
        }
        // The sink's Visual is not called at all for this exchange, so not even the request
        // appears in the window; the exception and the one status carry the outcome.
        QVERIFY(seen.Visual.isEmpty());
        QCOMPARE(seen.Statuses, QList<THSTransStatus> {tsUnknown});
    }

    // An encoding the reader and the count both decode is read up to the bound.
    void declaredEncoding_isRead()
    {
        TXchgOffline offline;
        THSExchange &x = offline.Exchange;
        THSReadResult read, plain;
        QCOMPARE(int(x.TakeOtaAnswer(HSTest::Fixture(S("resnotif_rq.xml")), {}, &plain)),
                 int(tsSuccess));
        // The reservation element has five attributes of its own.
        const QByteArray answer = Declared("windows-1252", QString::fromUtf8(XchgAttributes(251)));
        QCOMPARE(int(x.TakeOtaAnswer(answer, {}, &read)), int(tsSuccess));
        QCOMPARE(read.Reservations.size(), plain.Reservations.size());
        QCOMPARE(read.Reservations.first().UniqueID, plain.Reservations.first().UniqueID);
    }

    // 30 MB of empty elements in a comment's text: far more elements for its length than any
    // real answer holds.
    void emptyElements_areRefused()
    {
        TXchgOffline offline;
        THSExchange &x = offline.Exchange;
        QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
        // 30 MB divided by 4 bytes, less 1,024, gives 7,863,296 copies. The answer thus stays
        // below 32 MB and is refused for its number of elements, not its size. If the fixture's
        // comment text changes, nothing is replaced and the test fails at QFAIL.
        answer.replace("<Text>Beste Rate</Text>",
                       "<Text>Beste Rate" + QByteArray("<a/>").repeated(30 * kXchgMB / 4 - 1024)
                           + "</Text>");
        THSReadResult read;
        try {
            x.TakeOtaAnswer(answer, {}, &read);
            QFAIL("the answer was read");
        } catch (const EHSTransferError &e) {
            QCOMPARE(e.Message(),
                     S("Die Antwort des Channel-Managers enthält für ihre Länge weit mehr "
                       "Elemente und Attribute als eine echte Antwort und wurde nicht gelesen; "
                       "es wurde nichts übernommen. Bitte wenden Sie sich an den "
                       "Channel-Manager."));
        }
        QVERIFY(read.Reservations.isEmpty());
        QVERIFY(XchgLog().contains(S("weit mehr Elemente")));
    }

    // The channel's copy keeps what its readers read, bounded by the answer's length: more than
    // 1,000,000 start tags within that bound are read (a real answer of a year's stays holds
    // them), as they are over the transfer's own path.
    void manyElements_areRead()
    {
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList {HSTest::HSSettingsRow(4)});
        // Each copy is 11 characters long and holds one element, which is just sparser than the
        // raw pass's bound of 10; the whole comes to about 11 MB.
        const QByteArray answer = XchgFilled("<abcdefgh/>", 1000001);
        // Called without the exchange, the general check refuses this answer for its number of
        // elements. That shows that the exchange below applies a wider bound of its own, and that
        // the answer is large enough to need it.
        QCOMPARE(int(CheckPartnerAnswer(answer)), int(TPartnerAnswerFault::Elements));
        TLoopbackPeer peer(true);
        peer.QueueBody(answer);
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        THSReadResult read, plain;
        QCOMPARE(int(x.ExchangeOtaMessage(hsmRead, {}, &read)), int(tsSuccess));
        QCOMPARE(int(x.TakeOtaAnswer(HSTest::Fixture(S("resnotif_rq.xml")), {}, &plain)),
                 int(tsSuccess));
        QVERIFY(!plain.Reservations.isEmpty());
        // Whole reservations are compared, not their number alone: a million foreign elements in
        // the list must leave no trace in the result.
        QVERIFY(read.Reservations == plain.Reservations);
    }

    // Within each bound alone an answer may still hold many times the elements and attributes
    // of a real answer of its length, which the reader would build at a hundred times their
    // bytes: refused before the reader sees it; up to twice the densest real answer it is read.
    void denseAnswers_areRefused_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("refused");
        // Five empty attributes make an element of 34 characters for 6 nodes, counting the element
        // and its attributes: about 5.7 characters each, well under the 10 wanted.
        QTest::newRow("empty elements of five attributes, 6 characters each")
            << XchgFilled(XchgElement(5, 0), 100000) << true;
        QTest::newRow("elements of 256 attributes, 9 characters each")
            << XchgFilled(XchgElement(256, 1), 2000) << true;
        QTest::newRow("elements in end tags, 7 characters each")
            << XchgFilled("<a></a>", 100000) << true;
        // This row and the next stand on either side of the bound of 10: 18 characters for 2 nodes
        // are 9 each and refused, 22 are 11 each and read.
        QTest::newRow("9 characters each") << XchgFilled(XchgElement(1, 8), 100000) << true;
        QTest::newRow("11 characters each") << XchgFilled(XchgElement(1, 12), 100000) << false;
        // Each attribute is checked against the element's others: their square counts.
        QTest::newRow("256 attributes, 11 characters each")
            << XchgFilled(XchgElement(256, 4), 2000) << true;
        QTest::newRow("256 attributes, 178 characters each")
            << XchgFilled(XchgElement(256, 170), 200) << false;
        // Four characters each would be far too dense in a large answer. At 36,000 characters in
        // all this one is read, so density starts to count only beyond a certain amount.
        QTest::newRow("a small answer of empty elements") << XchgFilled("<a/>", 9000) << false;
        // Real reservations with the white space between tags removed: the densest form a real
        // answer takes, which must stay readable. The lambda is called on the spot to build the
        // row's value.
        QTest::newRow("real reservations, one line") << [] {
            int count = 0;
            QByteArray answer = XchgRepeated(1, &count);
            static const QRegularExpression space(S(">\\s+<"));
            return QString::fromUtf8(answer).replace(space, S("><")).toUtf8();
        }() << false;
    }
    void denseAnswers_areRefused()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, refused);
        // Makes sure that a refusal below cannot come from the size bound, which is checked apart
        // from density.
        QVERIFY(answer.size() <= PartnerAnswerMaxBytes);
        TXchgOffline offline;
        TXchgSeen &seen = offline.Seen;
        THSExchange &x = offline.Exchange;
        THSReadResult read, plain;
        QCOMPARE(int(x.TakeOtaAnswer(HSTest::Fixture(S("resnotif_rq.xml")), {}, &plain)),
                 int(tsSuccess));
        try {
            QCOMPARE(int(x.TakeOtaAnswer(answer, {}, &read)), int(tsSuccess));
            QVERIFY(!refused);
            // The row of repeated real reservations yields more than the plain fixture; the rows
            // with filler yield the same number.
            QVERIFY(read.Reservations.size() >= plain.Reservations.size());
            QCOMPARE(read.Reservations.first().UniqueID, plain.Reservations.first().UniqueID);
        } catch (const EHSTransferError &e) {
            QVERIFY2(refused, qPrintable(e.Message()));
            // A shorter period makes the answer shorter, not less dense.
            QCOMPARE(e.Message(),
                     S("Die Antwort des Channel-Managers enthält für ihre Länge weit mehr "
                       "Elemente und Attribute als eine echte Antwort und wurde nicht gelesen; "
                       "es wurde nichts übernommen. Bitte wenden Sie sich an den "
                       "Channel-Manager."));
            QVERIFY(read.Reservations.isEmpty());
            // The plain fixture went through the same exchange first and left its own success in
            // the list, so the last entry is looked at instead of the whole list.
            QCOMPARE(seen.Statuses.last(), tsUnknown);
        }
    }

    // What no reader asks for is not handed to the document builder: the answer reads the same.
    void unreadParts_areLeftOut()
    {
        TXchgOffline offline;
        THSExchange &x = offline.Exchange;
        const QByteArray plainAnswer = HSTest::Fixture(S("resnotif_rq.xml"));
        const QByteArray packed = XchgPacked(plainAnswer);
        // Guards against a pattern that matches little or nothing: the packed answer would then be
        // almost the plain one, and the comparison below would prove nothing.
        QVERIFY(packed.count("<Zusatz z0") > 50);
        QVERIFY(packed.contains("<Text Zusatz=\"nicht gelesen\"><Zusatz z0=\"nicht gelesen\" "
                                "z1=\"auch nicht\"><Mehr m=\"gar nicht\"/></Zusatz>Beste Rate"));
        // Read from the whole tree, as the reader was written for.
        QDomDocument doc;
        QVERIFY(bool(doc.setContent(plainAnswer, true)));
        // The reader is called here on the full document tree, past the exchange, so its result is
        // the measure for both answers read through TakeOtaAnswer.
        const THSReadResult whole = ReadHSReservations(doc.documentElement(), {});
        QVERIFY(!whole.Reservations.isEmpty());
        for (const QByteArray &answer : {plainAnswer, packed}) {
            THSReadResult read;
            QCOMPARE(int(x.TakeOtaAnswer(answer, {}, &read)), int(tsSuccess));
            QVERIFY(read.Reservations == whole.Reservations);
            // The list of problems must be the same too: parts that are left out may not be
            // reported as unknown or faulty.
            QCOMPARE(read.Problems, whole.Problems);
        }
    }

    // More elements in one parent than any real answer holds are refused, the reservations of a
    // long list are not.
    void crowdedParent_isRefused_data()
    {
        QTest::addColumn<int>("comments");
        QTest::addColumn<bool>("refused");
        QTest::newRow("2,000 comments") << 2000 << false;
        QTest::newRow("2,001 comments") << 2001 << true;
    }
    void crowdedParent_isRefused()
    {
        QFETCH(int, comments);
        QFETCH(bool, refused);
        TXchgOffline offline;
        THSExchange &x = offline.Exchange;
        THSReadResult read;
        try {
            QCOMPARE(int(x.TakeOtaAnswer(XchgComments(comments), {}, &read)), int(tsSuccess));
            QVERIFY(!refused);
            // At the bound every comment has to arrive; dropping the surplus silently would be as
            // wrong as refusing the answer.
            QCOMPARE(read.Reservations.first().RoomStays->first().Comments->size(), comments);
        } catch (const EHSTransferError &e) {
            QVERIFY2(refused, qPrintable(e.Message()));
            QCOMPARE(e.Message(),
                     S("Die Antwort des Channel-Managers enthält in Zeile 1 mehr als 2.000 "
                       "Elemente in einem Element, mehr als jede echte Antwort; es wurde nichts "
                       "übernommen. Bitte wenden Sie sich an den Channel-Manager."));
            QVERIFY(read.Reservations.isEmpty());
            QVERIFY(XchgLog().contains(S("mehr als 2.000 Elemente in einem Element")));
        }
    }

    // The elements and attributes the reader reads cost the document builder most: beyond a
    // floor, an answer holds at most one for every 12 characters, which the densest real answer
    // (19) keeps and the raw pass's bound (10) does not.
    void copiedNodes_areBounded_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("refused");
        // 11.5 characters for each element and attribute.
        const QByteArray dense = "<Comment Language=\"d\"/>";
        QTest::newRow("4,000 dense comments, below the floor") << dense << 2 << false;
        // 8,000 comments are 16,000 nodes in 184,000 characters, where one for every 12 allows
        // about 15,300. Half as many pass in the row above thanks to the floor.
        QTest::newRow("8,000 dense comments") << dense << 4 << true;
        // 13 characters.
        QTest::newRow("12,000 comments of 26 characters")
            << QByteArray("<Comment Language=\"de-C\"/>") << 6 << false;
    }
    void copiedNodes_areBounded()
    {
        QFETCH(QByteArray, comment);
        QFETCH(int, groups);
        QFETCH(bool, refused);
        TXchgOffline offline;
        THSExchange &x = offline.Exchange;
        // The comments are split into groups of 2,000, the most one parent may hold, so the rows
        // cannot be refused for a crowded parent instead.
        const QByteArray answer
            = XchgFilled("<Comments>" + comment.repeated(2000) + "</Comments>", groups);
        // Shows that the raw pass lets the answer through, so a refusal below can only come from
        // the bound on what is copied for the reader.
        QCOMPARE(int(CheckPartnerAnswer(answer)), int(TPartnerAnswerFault::None));
        THSReadResult read;
        try {
            QCOMPARE(int(x.TakeOtaAnswer(answer, {}, &read)), int(tsSuccess));
            QVERIFY(!refused);
            QVERIFY(!read.Reservations.isEmpty());
        } catch (const EHSTransferError &e) {
            QVERIFY2(refused, qPrintable(e.Message()));
            QCOMPARE(e.Message(),
                     S("Die Antwort des Channel-Managers enthält für ihre Länge weit mehr Elemente "
                       "und Attribute als eine echte Antwort und wurde nicht gelesen; es wurde "
                       "nichts übernommen. Bitte wenden Sie sich an den Channel-Manager."));
            QVERIFY(read.Reservations.isEmpty());
        }
    }

    // An answer the reader stops at is named in German: what is wrong, where, and the way out.
    void answersThatAreNoXml_areNamed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        // Every message has the same beginning and end; the rows supply what is wrong and where.
        // The line and column numbers in them follow from the layout of resnotif_rq.xml, so adding
        // or removing lines there shifts them.
        const QString of = S("Die Antwort des Channel-Managers "),
                      wayOut = S("; es wurde nichts übernommen. Bitte wenden Sie sich an den "
                                 "Channel-Manager.");
        const QByteArray real = HSTest::Fixture(S("resnotif_rq.xml"));
        QTest::newRow("empty") << QByteArray()
                               << of + S("ist leer (kein XML-Element bis zum Ende in Zeile 1)")
                + wayOut;
        QTest::newRow("a message of the server")
            << QByteArray("Service Unavailable")
            << of + S("ist kein XML (Zeile 1: Text, wo ein XML-Element beginnen müsste)") + wayOut;
        QTest::newRow("cut off in its 40th line") << real.left(real.indexOf("<GivenName>Bert"))
                                                  << of
                + S("bricht in Zeile 62 ab, bevor alle XML-Elemente geschlossen sind "
                    "(unvollständig)")
                + wayOut;
        // In UTF-8 the byte E4 opens a character of three bytes, but the "s" behind it cannot
        // continue one, so the text is invalid from there. The letter also ends the escape in the
        // C++ literal, as it is no hexadecimal digit.
        QTest::newRow("Latin-1 in an answer declared UTF-8")
            << QByteArray(real).replace("<Surname>Gast", "<Surname>G\xe4st")
            << of
                + S("ist falsch kodiert (Zeile 63: Bytes, die in der Kodierung UTF-8 kein "
                    "Zeichen sind)")
                + wayOut;
        QTest::newRow("tags that do not match") << QByteArray(real).replace("</Surname>", "</Name>")
                                                << of
                + S("ist kein gültiges XML (Zeile 63, Spalte 40: ein schließendes Tag passt "
                    "nicht zum offenen Element)")
                + wayOut;
    }
    void answersThatAreNoXml_areNamed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        TXchgOffline offline;
        TXchgSeen &seen = offline.Seen;
        THSExchange &x = offline.Exchange;
        THSReadResult read;
        try {
            x.TakeOtaAnswer(answer, {}, &read);
            QFAIL("the answer was read");
        } catch (const EHSTransferError &e) {
            // The complete message is compared, so it cannot carry an additional text from the XML
            // parser.
            QCOMPARE(e.Message(), message);
        }
        QVERIFY(read.Reservations.isEmpty());
        QCOMPARE(seen.Statuses, QList<THSTransStatus> {tsUnknown});
        QVERIFY(XchgLog().contains(message));
    }

    // Each answer is passed over raw once: the exchange's check before the answer is logged
    // hands its verdict to the reader; an answer handed in directly is checked there.
    void rawPass_runsOncePerAnswer()
    {
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList {HSTest::HSSettingsRow(4)});
        int passes = 0;
        // The hook counts the raw passes and writes to a local variable, so it has to be gone
        // before passes is. The guard in the next line is destroyed first and also acts when a
        // failed check leaves the function early.
        SetPartnerAnswerPassHook([&passes] { ++passes; });
        const auto off = qScopeGuard([] { SetPartnerAnswerPassHook(nullptr); });
        TLoopbackPeer peer(true);
        // The peer hands out queued answers in order: the first goes to the read request, the
        // second to the inventory message of version 3.
        peer.QueueBody(HSTest::Fixture(S("resnotif_rq.xml")));
        peer.QueueBody(HSTest::Fixture(S("invcountnotif_rs.xml")));
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        THSReadResult read;
        QCOMPARE(int(x.ExchangeOtaMessage(hsmRead, {}, &read)), int(tsSuccess));
        QVERIFY(!read.Reservations.isEmpty());
        // A second check by the reader would make this 2.
        QCOMPARE(passes, 1);
        QVERIFY(x.ExchangeOtaMessageV3(hsmInvCountNotif, {XchgEntry(S("RT-DZ"), 0, 1, "14")}));
        QCOMPARE(passes, 2);
        THSReadResult direct;
        QCOMPARE(int(x.TakeOtaAnswer(HSTest::Fixture(S("resnotif_rq.xml")), {}, &direct)),
                 int(tsSuccess));
        // No exchange came before this answer to check it, so TakeOtaAnswer makes the pass itself
        // and the count rises by one more.
        QCOMPARE(passes, 3);
    }

    // A compressed answer that cannot be unpacked is named as such, not in Qt's words.
    void failedUnpacking_isNamed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a bomb of 128 MB") << DeflateBomb(128 * kXchgMB);
        QTest::newRow("faulty") << QByteArray("\x78\x01\xff\xff\xff\xff");
    }
    void failedUnpacking_isNamed()
    {
        QFETCH(QByteArray, body);
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        TLoopbackPeer::TAnswer answer;
        answer.Body = body;
        answer.ContentEncoding = "deflate";
        peer.Queue(answer);
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        THSReadResult read;
        try {
            x.ExchangeOtaMessage(hsmRead, {}, &read);
            QFAIL("the answer was read");
        } catch (const EHSTransferError &e) {
            // The beginning is compared because advice on what to choose follows it. The second
            // condition looks for a word of Qt's own error text, which must not reach the user.
            QVERIFY2(e.Message().startsWith(S("Die Antwort des Channel-Managers konnte nicht "
                                              "entpackt und gelesen werden (fehlerhaft oder "
                                              "entpackt größer als 32 MB); es wurde nichts "
                                              "übernommen. Bitte wählen Sie"))
                         && !e.Message().contains(S("Decompression")),
                     qPrintable(e.Message()));
        }
        QVERIFY(read.Reservations.isEmpty());
        QCOMPARE(seen.Statuses, QList<THSTransStatus> {tsUnknown});
        QVERIFY(XchgLog().contains(S("konnte nicht entpackt")));
    }

    void noAddress_isAnError()
    {
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4)});
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), THSEndpoints{});
        QVERIFY_THROWS_EXCEPTION(EHSTransferError, x.ExchangeOtaMessage(hsmDescriptiveInfo));
        // An address that is not set counts as an error, not as unknown: the outcome is certain,
        // as nothing could be sent. The log entry names file, section and key, so the user can
        // find the setting.
        QCOMPARE(seen.Statuses, QList<THSTransStatus>{tsError});
        QVERIFY(XchgLog().contains(S("ERROR: Keine Adresse des Channel-Managers: \"gastrion.ini\", "
                                     "Abschnitt \"HotelSpider\", Schlüssel \"OTAURL\" ist leer.")));
    }

    void ping_passesTheTest()
    {
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        peer.QueueFile(HSTest::FixturePath(S("ping_rs.xml")));
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        QCOMPARE(x.ExchangeOtaMessage(hsmPing), tsSuccess);
        // The sink is called twice for a ping, and the second call carries the mark of an answered
        // test. The parentheses around the list are needed, as the macro would otherwise take the
        // comma inside the braces for one between its own arguments.
        QCOMPARE(seen.Pings, (QList<bool>{false, true}));
        QCOMPARE(peer.Requests().at(0).Path, QByteArray("/ota/OTA_PingRQ/2009A"));
    }

    // Categories found by room-type ID; an attribute the answer lacks leaves its column.
    void descriptiveInfo_updatesCategories()
    {
        // The 9 is stored beforehand so that the gap in the answer shows: EZ must still have 9 in
        // the fifth column of the result, where writing a missing attribute as empty would give 0.
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSSettingsRow(4), S("update OBJTYP set OBJT_HSMAXOCCU = 9 where OBJT_KUERZEL = 'EZ'")});
        TLoopbackPeer peer(true);
        peer.QueueFile(HSTest::FixturePath(S("descriptiveinfo_rs.xml")));
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        QCOMPARE(x.ExchangeOtaMessage(hsmDescriptiveInfo), tsSuccess);
        // Empty numbers read as 0: the two databases hand them over differently.
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select OBJT_KUERZEL, coalesce(OBJT_HSID, ''), "
                                            "coalesce(OBJT_HSNAME, ''), coalesce(OBJT_HSQUANTITY, 0), "
                                            "coalesce(OBJT_HSMAXOCCU, 0), coalesce(OBJT_HSMAXADUOCCU, 0), "
                                            "coalesce(OBJT_HSMAXCHIOCCU, 0), coalesce(OBJT_HSSORT, 0), "
                                            "coalesce(OBJT_HSTRNAME, ''), coalesce(OBJT_HSTRSTOCCU, 0) "
                                            "from OBJTYP order by OBJT_KUERZEL")),
                 (QStringList{S("DZ|RT-DZ|Doppelzimmer|12|3|2|0|2|Double|2"),
                              S("EZ|RT-EZ|Einzelzimmer|4|9|0|0|0|Single|0"),
                              S("SU||Suite|0|0|0|0|0||0"),
                              S("XX|RT-XX|Suite|1|4|0|0|0||0")}));
    }

    // Version 3 takes the answer only for its own hotel and finds categories by name.
    void descriptiveInfoV3_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suiteId");
        // The fixture is the same in all rows; code and name are what the program has stored for
        // its own hotel. When both fit, the category SU is found by its name and receives the ID
        // RT-XX, which the version-4 test above leaves empty for it.
        QTest::newRow("this hotel, name URL-decoded") << S("H123") << S("Hotel Am See") << S("RT-XX");
        QTest::newRow("other hotel code") << S("H999") << S("Hotel Am See") << S("");
        // Differs from the first row in the case of one letter, which is enough for the answer not
        // to be taken.
        QTest::newRow("other name") << S("H123") << S("Hotel am See") << S("");
    }
    void descriptiveInfoV3()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, suiteId);
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSSettingsRow(3),
            S("update HOTELSPIDER set HS_HOTELCODE = '%1', HS_HOTELNAME = '%2'").arg(code, name)});
        TLoopbackPeer peer(true);
        peer.QueueFile(HSTest::FixturePath(S("descriptiveinfo_rs.xml")));
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        // The result is false in every row, also where the answer was taken, so here it does not
        // tell a failure. The empty Statuses and Errors and the stored ID are what the test goes
        // by.
        QVERIFY(!x.ExchangeOtaMessageV3(hsmDescriptiveInfo));
        QCOMPARE(peer.Requests().at(0).Path,
                 QByteArray("/shared/ota/2009A/OTA_HotelDescriptiveInfo.php"));
        QCOMPARE(peer.Requests().at(0).Header("User-Agent"), QByteArray("Dovran Hotel 2012"));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select OBJT_HSID from OBJTYP where OBJT_KUERZEL = 'SU'")),
                 QStringList{suiteId});
        QVERIFY(seen.Statuses.isEmpty());
        QVERIFY(seen.Errors.isEmpty());
    }

    // Values arrive as received, quotes included; a plan without currency keeps the stored one.
    void ratePlans_areWrittenByKey()
    {
        // The plan RO is stored before the exchange. Afterwards it must still have CHF, as the
        // answer names no currency for it, while its description "alt" is replaced.
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4),
                                      S("insert into HSRATEPLAN (HSRP_HSCODE, HSRP_HSCURRENCYCODE, "
                                        "HSRP_HSBEZ) values ('RO', 'CHF', 'alt')")});
        TLoopbackPeer peer(true);
        peer.SetDefault({200, HSTest::Fixture(S("rateplan_rs.xml"))});
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        // The second round meets the rows the first one wrote and must update them: the queries
        // below still expect one row for each key.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(x.ExchangeOtaMessage(hsmRatePlan), tsSuccess);
        QCOMPARE(peer.Requests().at(0).Path, QByteArray("/ota/OTA_HotelRatePlanRQ/2014A"));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRP_HSCODE, HSRP_HSCURRENCYCODE, HSRP_HSBEZ "
                                            "from HSRATEPLAN order by HSRP_HSCODE")),
                 (QStringList{S("BB|EUR|Bed & Breakfast 'Spezial'"), S("RO|CHF|Room only")}));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSSP_HSID, HSSP_HSINVCODE, HSSP_HSBEZ, "
                                            "HSSP_HSRATEPLANCODE from HSSELLABLEPRODUCT")),
                 QStringList{S("SP-1|RT-DZ|Doppelzimmer mit Frühstück|BB")});
    }

    // Batches of five; a refused batch stops the sending and leaves its reservations due. Room
    // totals ("1") mark nothing as sent.
    void inventory_goesOutInBatches_data()
    {
        QTest::addColumn<bool>("secondRefused");
        QTest::addColumn<QList<int>>("batches");
        QTest::addColumn<QStringList>("states");
        // Twelve entries go out as 5, 5 and 2. Reservation 1 keeps its 3 because the entry for its
        // nights has type "1"; 2 and 3 are covered by entries of type "14" and drop to 0.
        QTest::newRow("all accepted") << false << QList<int>{5, 5, 2}
                                      << QStringList{S("1|3"), S("2|0"), S("3|0")};
        // The third batch is never sent. Reservation 3 belongs to the refused second batch and
        // stays at 3, while 2 went out with the first and is done.
        QTest::newRow("second refused") << true << QList<int>{5, 5}
                                        << QStringList{S("1|3"), S("2|0"), S("3|3")};
    }
    void inventory_goesOutInBatches()
    {
        QFETCH(bool, secondRefused);
        QFETCH(QList<int>, batches);
        QFETCH(QStringList, states);
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSSettingsRow(4),
            HSTest::HSRes(1, 201, QDate(2027, 3, 2), QDate(2027, 3, 4), 3),
            HSTest::HSRes(2, 101, QDate(2027, 3, 2), QDate(2027, 3, 4), 3),
            HSTest::HSRes(3, 102, QDate(2027, 4, 2), QDate(2027, 4, 4), 3)});
        TListInventoryUpdate entries;
        entries << XchgEntry(S("RT-EZ"), 1, 2, "1") << XchgEntry(S("RT-DZ"), 1, 2, "14");
        // These ten entries begin in June 2027, where none of the three reservations lies, and
        // serve to fill the batches.
        for (int i = 0; i < 10; ++i)
            entries << XchgEntry(S("RT-DZ"), 100 + i, 100 + i, "14");
        // Index 5 is the first entry of the second batch. Days 32 and 33 are 2 and 3 April 2027,
        // the two nights of reservation 3.
        entries[5] = XchgEntry(S("RT-DZ"), 32, 33, "14"); // reservation 3, second batch
        TLoopbackPeer peer(true);
        peer.SetDefault({200, HSTest::Fixture(S("invcountnotif_rs.xml"))});
        // Queued answers are used before the default: the first batch is accepted in both rows,
        // the second meets the error answer if one is queued, and later ones would get the
        // default.
        peer.QueueFile(HSTest::FixturePath(S("invcountnotif_rs.xml")));
        if (secondRefused)
            peer.QueueFile(HSTest::FixturePath(S("invcountnotif_errors_rs.xml")));
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        // The result is the number of entries accepted, so a refused batch does not count although
        // it was sent.
        QCOMPARE(SendInventory(x, entries, true), secondRefused ? 5 : 12);
        QList<int> sent;
        for (const auto &r : peer.Requests())
            sent << XchgInventories(r);
        QCOMPARE(sent, batches);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_NR, RES_HSSTATUS from RES order by RES_NR")),
                 states);
    }

    // A failed version-3 answer is shown with its errors; the boxes come one after another on
    // the main thread.
    void v3_failure_isShown()
    {
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{HSTest::HSSettingsRow(3)});
        TLoopbackPeer peer(true);
        peer.SetDefault({200, HSTest::Fixture(S("invcountnotif_errors_rs.xml"))});
        TXchgSeen seen;
        THSExchange x(XchgSink(seen), XchgEndpoints(peer));
        QVERIFY(!x.ExchangeOtaMessageV3(hsmInvCountNotif, {XchgEntry(S("RT-DZ"), 0, 1, "14")}));
        QCOMPARE(peer.Requests().at(0).Path,
                 QByteArray("/shared/ota/2009A/OTA_HotelInvCountNotif.php"));
        const QString text = S("Hotel-Spider XML-Abfrage fehlerhaft!\nUnknown room type RT-ZZ\n"
                               "Invalid date range");
        // Both errors of the answer arrive in one call, each on its own line below the heading.
        QCOMPARE(seen.Errors, QStringList{text});
        QVERIFY(seen.Statuses.isEmpty());
        QVERIFY(!XchgLog().contains(S("ERROR:")));

        // The boxes are asked for from another thread, as a transfer does. The thread takes its
        // own copy of the text.
        std::thread worker([text] {
            ShowHSTransferError(text);
            ShowHSTransferError(S("zweite"));
        });
        // The main thread handles no events while it waits here, so ShowHSTransferError must
        // return without waiting for its box; otherwise the two threads would block each other.
        worker.join();
        // The boxes appear once the event loop runs, which this check does while it waits. The
        // order of the texts must be that of the calls.
        QTRY_COMPARE(m.Env.Msgs().Texts(), (QStringList{text, S("zweite")}));
    }
};

// The class is declared in a source file, so its generated meta-object code has to be included
// below, after the class; without it the slots could not be found or linked.
QTEST_MAIN(TestHSExchange)
#include "tst_hsexchange.moc"
