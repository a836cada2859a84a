// A partner's answer of 30 MB of empty elements, received over loopback and refused before the
// XML reader sees it, on the channel's path (a reservation answer with the elements in a comment's
// text) and on the portal's (empty columns in a row): goal below one second each, printed as a
// ratio against that second, with the raw pass's own share. Beside it, the real reservation answer
// repeated to about 10 MB is received and read in full on the channel's path, to show that the
// bound passes it.
// Then reading alone (the channel's reader of the answer and its reservations, nothing staged;
// the portal's reader) of answers made to cost, each within the bounds of size, elements and
// attributes of one element, against the densest real reservation answer of the same size
// (stays of 60 nights, a Rate for each night, without any white space; a realistic answer of
// distinct reservations, guests and dates, one or two rooms, with and without comments, is shown
// beside it): the channel's time and added peak memory as a ratio to the densest real answer's
// (goal at most 2 each), the portal's time against two seconds (goal at most 1). Real shapes just
// under the bound of bytes, of about 1,000,000 elements (stays of 365 nights, a rate a night
// dated by its EffectiveDate alone; two guests of full profiles a reservation) must be read
// whole by the channel, whose copy counts no elements. Run by hand: bench_partneranswer
// [rounds] [megabytes of the real answer] [megabytes of the answers read alone] (default 3, 10 and
// 29); set GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER, GASTRION_TEST_PG_TEMPLATE as
// scripts/test does) to include PostgreSQL, or run it through scripts/bench.

#include "common/loopbackpeer.h"
#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "interfaces/hotelspider/hslongstay.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/otaexchange.h"
#include "interfaces/onvarasync.h"
#include "interfaces/partneranswer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <malloc.h>
#include <vector>

#include "benchtools.h"

namespace {

QTextStream out(stdout);
constexpr qint64 kMB = 1024 * 1024;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The real reservation answer with its reservation repeated until it is about megabytes large.
QByteArray Repeated(qint64 megabytes, int *count)
{
    const QByteArray answer = HSTest::Fixture(QStringLiteral("resnotif_rq.xml"));
    const qsizetype from = answer.indexOf("<HotelReservation ");
    const qsizetype to = answer.indexOf("</HotelReservation>") + 19;
    const QByteArray one = answer.mid(from, to - from);
    QByteArray all = answer.left(from);
    *count = 0;
    while (all.size() < megabytes * kMB) {
        all += one;
        ++*count;
    }
    return all + answer.mid(to);
}

const QByteArray kEmpty = QByteArray("<a/>").repeated(30 * kMB / 4 - 1024);

// Realistic reservation answers: the test answer's booked reservation made distinct for each
// number (its ids, guest, dates and amounts), every third with one room instead of two, every
// second without the room's comment, until the answer is about bytes large.
QByteArray Realistic(qint64 bytes, int *count)
{
    static const char *const surnames[] = {"Gast",   "Meier",  "Schmidt", "Bauer", "Hoffmann",
                                           "Wagner", "Becker", "Schulz",  "Koch",  "Richter"};
    static const char *const givenNames[]
        = {"Bert", "Anna", "Jonas", "Marie", "Lukas", "Sophie", "Felix", "Emma", "Paul", "Lea"};
    const QByteArray answer = HSTest::Fixture(QStringLiteral("resnotif_rq.xml"));
    const qsizetype from = answer.indexOf("<HotelReservation ");
    const qsizetype to = answer.indexOf("</HotelReservation>") + 19;
    const QByteArray one = answer.mid(from, to - from);
    QByteArray all = answer.left(from);
    all.reserve(bytes + answer.size());
    *count = 0;
    const QDate first(2027, 5, 1);
    while (all.size() < bytes) {
        const int i = *count;
        QByteArray r = one;
        if (i % 3 == 1) {
            const qsizetype second = r.indexOf("<RoomStay>", r.indexOf("</RoomStay>"));
            r.remove(second, r.indexOf("</RoomStay>", second) + 11 - second);
        }
        if (i % 2 == 1) {
            const qsizetype c = r.indexOf("<Comments>");
            r.remove(c, r.indexOf("</Comments>", c) + 11 - c);
        }
        const QDate arrival = first.addDays(i % 300);
        for (int d = 3; d >= 1; --d)
            r.replace("2027-05-0" + QByteArray::number(d),
                      arrival.addDays(d - 1).toString(Qt::ISODate).toLatin1());
        r.replace("R-1001", "R-" + QByteArray::number(100000 + i));
        r.replace("BK-4711", "BK-" + QByteArray::number(500000 + i));
        r.replace("<Surname>Gast</Surname>",
                  QByteArray("<Surname>") + surnames[i % 10] + "</Surname>");
        r.replace("<GivenName>Bert</GivenName>",
                  QByteArray("<GivenName>") + givenNames[(i / 10) % 10] + "</GivenName>");
        r.replace("100.00", QByteArray::number(80 + i % 90) + ".00");
        all += r;
        ++*count;
    }
    return all + answer.mid(to);
}

// The test answer with copies of element before its reservations, up to about bytes.
QByteArray Filled(const QByteArray &element, qint64 bytes, int *elements)
{
    QByteArray answer = HSTest::Fixture(QStringLiteral("resnotif_rq.xml"));
    *elements = int((bytes - answer.size()) / element.size());
    const qsizetype at = answer.indexOf("<HotelReservations>") + 19;
    return answer.insert(at, element.repeated(*elements));
}

// An element of n attributes whose values are width characters long.
QByteArray Attributed(int n, int width)
{
    QByteArray out = "<a";
    for (int i = 0; i < n; ++i)
        out += " a" + QByteArray::number(i) + "=\"" + QByteArray(width, '1') + '"';
    return out + "/>";
}

// The portal's answer with element as the columns of a row, up to about bytes.
QByteArray PortalFilled(const QByteArray &element, qint64 bytes)
{
    const QByteArray head
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Antwort><Set><Type>Onvara</Type>"
          "<Version>2.0</Version></Set><Account><User>nicht das Hotel</User><Pwd>x</Pwd>"
          "</Account><Data><G0/><G1/><G2/><G3/><G4/><G5/><OB><B><OVOB_ID>6</OVOB_ID>";
    const QByteArray tail = "</B></OB></Data></Antwort>";
    return head + element.repeated((bytes - head.size() - tail.size()) / element.size()) + tail;
}

// The peak memory work adds to what is in use before it, in MB.
double AddedPeakMB(const std::function<void()> &work)
{
    // What the allocator kept of earlier work would hide this work's peak.
    malloc_trim(0);
    const long before = ResetPeakKb();
    work();
    return double(PeakKb() - before) / 1024;
}

// Reading alone on the embedded database: the channel's reader (the answer, its judgement and
// its reservations, nothing staged) and the portal's, of answers of about megabytes each.
int ReadAlone(bool smoke, int rounds, qint64 megabytes)
{
    qputenv("GASTRION_TEST_DB", "sqlite");
    if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
        out << why << "\n";
        return 0;
    }
    TTestDataModule m(QString(), HSTest::kHSRooms + QStringList {HSTest::HSSettingsRow(4)});
    THSExchange x({},
                  {QStringLiteral("https://127.0.0.1:9/"), QStringLiteral("https://127.0.0.1:9/")});
    x.ReloadConfig();
    const qint64 bytes = megabytes * kMB;
    // Read fully or refused; the time and added peak memory of the median round.
    struct TMeasure
    {
        double Ms = 0, MB = 0;
        QString Outcome;
    };
    const auto channel = [&](const QByteArray &answer) {
        std::vector<double> ms, mb;
        QString outcome;
        for (int i = 0; i < rounds; ++i) {
            mb.push_back(AddedPeakMB([&] {
                ms.push_back(Millis([&] {
                    THSReadResult read;
                    try {
                        x.TakeOtaAnswer(answer, {}, &read);
                        outcome
                            = QStringLiteral("read, %1 reservations").arg(read.Reservations.size());
                    } catch (const EHSTransferError &e) {
                        outcome = QStringLiteral("refused: ") + e.Message().left(90) + "…";
                    }
                }));
            }));
        }
        return TMeasure {Median(ms), Median(mb), outcome};
    };
    TOnvaraConfig account;
    account.User = QStringLiteral("hotel");
    account.Pwd = QStringLiteral("geheim");
    TOnvaraSync sync(m.Conn(), account);
    const auto portal = [&](const QByteArray &answer) {
        std::vector<double> ms, mb;
        QString outcome;
        for (int i = 0; i < rounds; ++i) {
            mb.push_back(AddedPeakMB([&] {
                ms.push_back(Millis([&] {
                    // Another account's answer: read, then left without storing anything.
                    try {
                        outcome = sync.ApplyAnswer(answer) ? QStringLiteral("stored")
                                                           : QStringLiteral("read");
                    } catch (const EGastrionError &e) {
                        outcome = QStringLiteral("refused: ") + e.Message().left(90) + "…";
                    }
                }));
            }));
        }
        return TMeasure {Median(ms), Median(mb), outcome};
    };

    int count = 0;
    const TMeasure realistic = channel(Realistic(bytes, &count));
    out << QStringLiteral("Reading alone, median of %1 rounds, answers of about %2 MB\n")
               .arg(rounds)
               .arg(megabytes);
    out << QStringLiteral("  channel, realistic answer (%1 reservations): %2 ms, +%3 MB\n")
               .arg(count)
               .arg(realistic.Ms, 0, 'f', 1)
               .arg(realistic.MB, 0, 'f', 1);
    // The densest real shape: stays of 60 nights, a Rate for each night with only its amount,
    // without any white space (19 characters for each element and attribute read).
    const TMeasure base = channel(HSTest::LongStayAnswer({1, 60, false}, bytes, &count));
    out << QStringLiteral("  channel, the densest real answer, 60 nights a stay without white "
                          "space (%1 reservations): %2, %3 ms, +%4 MB (the baseline)\n")
               .arg(count)
               .arg(base.Outcome)
               .arg(base.Ms, 0, 'f', 1)
               .arg(base.MB, 0, 'f', 1);
    int failures = 0;
    // Real shapes just under the bound of bytes, of about 1,000,000 start tags: read whole by the
    // channel, which counts no elements.
    const struct
    {
        const char *Name;
        HSTest::TLongStayShape Shape;
    } nearBound[] = {
        {"stays of 365 nights, a rate a night dated by its EffectiveDate alone, without white "
         "space",
         {1, 365, false, true, 0}},
        {"stays of 3 nights, two guests of full profiles a reservation, without white space",
         {1, 3, false, false, 2}},
    };
    for (const auto &n : nearBound) {
        // The last reservation may pass the target by one reservation's bytes.
        const qint64 target = smoke ? kMB : PartnerAnswerMaxBytes - 256 * 1024;
        const QByteArray answer = HSTest::LongStayAnswer(n.Shape, target, &count);
        const qint64 tags = answer.count('<') - answer.count("</") - answer.count("<?");
        const TMeasure t = channel(answer);
        const bool read = t.Outcome == QStringLiteral("read, %1 reservations").arg(count);
        out << QStringLiteral("  channel, a real answer of %1 bytes, %2: %3 start tags, %4; %5 "
                              "ms, +%6 MB; ratio to the densest real answer: time %7, memory "
                              "%8\n")
                   .arg(answer.size())
                   .arg(QString::fromLatin1(n.Name))
                   .arg(tags)
                   .arg(t.Outcome)
                   .arg(t.Ms, 0, 'f', 1)
                   .arg(t.MB, 0, 'f', 1)
                   .arg(t.Ms / base.Ms, 0, 'f', 2)
                   .arg(t.MB / qMax(1.0, base.MB), 0, 'f', 2);
        if (!read || answer.size() > PartnerAnswerMaxBytes)
            ++failures;
    }
    // The answers made to cost: the two named in the bounds' account, and the densest the
    // bounds let through, of one and of 256 attributes an element.
    const struct
    {
        const char *Name;
        QByteArray Element;
    } costly[] = {
        {"empty elements of five attributes (999,800 in 29 MB)", Attributed(5, 0)},
        {"elements of 256 attributes (16,738 in 29 MB)", Attributed(256, 2)},
        {"the densest the portal lets through: elements of one attribute, 20 characters or as "
         "many as keep them within 1,000,000",
         Attributed(1, int(qMax<qint64>(11, bytes / (PartnerAnswerMaxElements - 1000) - 9)))},
        {"the densest the channel lets through, which counts no elements: elements of one "
         "attribute, 20 characters",
         Attributed(1, 10)},
        {"the densest let through: elements of 256 attributes of 180 characters",
         Attributed(256, 172)},
        {"groups of 2,000 comments of one attribute, names the reader reads, 31 characters",
         "<Comments>" + QByteArray("<Comment Language=\"de-CH-xxx\"/>").repeated(2000)
             + "</Comments>"},
        {"groups of 2,000 comments of one attribute, names the reader reads, 56 characters",
         "<Comments>"
             + QByteArray("<Comment Language=\"de-CH-xxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"/>")
                   .repeated(2000)
             + "</Comments>"},
        // At the raw pass's bound of one element or attribute for every 10 characters, each of
        // them one the reader reads.
        {"groups of 2,000 elements of one attribute, names the reader reads, 20 characters",
         "<Rates>" + QByteArray("<Rate Sun=\"123456\"/>").repeated(2000) + "</Rates>"},
        {"groups of 2,000 empty elements and a text, names the reader reads, 10 characters",
         "<Rates>" + QByteArray("<Rate/>abc").repeated(2000) + "</Rates>"},
        {"groups of 2,000 elements of a letter, names the reader reads, 12 characters",
         "<Rates>" + QByteArray("<Sun>x</Sun>").repeated(2000) + "</Rates>"},
        {"groups of 2,000 elements of one attribute and a text, names the reader reads, 25 "
         "characters",
         "<Rates>" + QByteArray("<Rate Sun=\"1\">abcd</Rate>").repeated(2000) + "</Rates>"},
        {"groups of 2,000 elements of one attribute and a letter, names the reader reads, 22 "
         "characters",
         "<Rates>" + QByteArray("<Rate Sun=\"1\">a</Rate>").repeated(2000) + "</Rates>"},
    };
    for (const auto &c : costly) {
        int elements = 0;
        const QByteArray answer = Filled(c.Element, bytes, &elements);
        const TMeasure t = channel(answer);
        const double timeRatio = t.Ms / base.Ms, memoryRatio = t.MB / qMax(1.0, base.MB);
        out << QStringLiteral("  channel, %1: %2 elements, %3; %4 ms, +%5 MB; ratio to the "
                              "densest real answer: time %6, memory %7 (goal at most 2 each)\n")
                   .arg(QString::fromLatin1(c.Name))
                   .arg(elements)
                   .arg(t.Outcome)
                   .arg(t.Ms, 0, 'f', 1)
                   .arg(t.MB, 0, 'f', 1)
                   .arg(timeRatio, 0, 'f', 2)
                   .arg(memoryRatio, 0, 'f', 2);
        if (!smoke && (timeRatio > 2 || memoryRatio > 2))
            ++failures;
        const TMeasure p = portal(PortalFilled(c.Element, bytes));
        out << QStringLiteral("  portal, the same as columns: %1; %2 ms, +%3 MB; ratio %4 to two "
                              "seconds (goal at most 1)\n")
                   .arg(p.Outcome)
                   .arg(p.Ms, 0, 'f', 1)
                   .arg(p.MB, 0, 'f', 1)
                   .arg(p.Ms / 2000, 0, 'f', 3);
        if (!smoke && p.Ms > 2000)
            ++failures;
    }
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once, with a real answer of one megabyte
    const int rounds = smoke ? 1
        : argc > 1           ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt())
                             : 3;
    const qint64 megabytes = smoke ? 1
        : argc > 2                 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt())
                                   : 10;
    const qint64 readMegabytes = smoke ? 1
        : argc > 3                     ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt())
                                       : 29;
    TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    QByteArray channelEmpty = HSTest::Fixture(QStringLiteral("resnotif_rq.xml"));
    channelEmpty.replace("<Text>Beste Rate</Text>", "<Text>Beste Rate" + kEmpty + "</Text>");
    const QByteArray portalEmpty
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Antwort><Set><Type>Onvara</Type>"
          "<Version>2.0</Version></Set><Account><User>hotel</User><Pwd>geheim</Pwd></Account>"
          "<Data><G0/><G1/><G2/><G3/><G4/><G5/><OB><B><OVOB_ID>6</OVOB_ID>"
        + kEmpty + "</B></OB></Data></Antwort>";
    int count = 0;
    const QByteArray real = Repeated(megabytes, &count);

    int failures = 0;
    RunOnBothDatabases(out, [&](const QString &dbName) {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << why << "\n";
            return;
        }
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList {HSTest::HSSettingsRow(4)});
        TLoopbackPeer channel(true);
        THSExchange x({},
                      {channel.BaseUrl() + QStringLiteral("ota/"),
                       channel.BaseUrl() + QStringLiteral("shared/ota/2009A/")});
        // One exchange of the channel's path; false when it did not end as expected.
        const auto exchange = [&](const QByteArray &answer, bool refused) {
            channel.QueueBody(answer);
            THSReadResult read;
            try {
                x.ExchangeOtaMessage(hsmRead, {}, &read);
                return !refused && read.Reservations.size() >= count;
            } catch (const EHSTransferError &e) {
                if (!refused || !e.Message().contains(QStringLiteral("weit mehr Elemente")))
                    out << "  " << e.Message() << "\n";
                return refused && read.Reservations.isEmpty();
            }
        };
        TLoopbackPeer portal(false);
        TOnvaraConfig account;
        account.User = QStringLiteral("hotel");
        account.Pwd = QStringLiteral("geheim");
        account.Host = QStringLiteral("127.0.0.1:%1").arg(portal.Port());
        account.Path = QStringLiteral("/onvara/sync");
        TOnvaraSync sync(m.Conn(), account);
        const auto portalRun = [&] {
            portal.QueueBody(portalEmpty);
            try {
                sync.ApplyAnswer(sync.Post("<q/>"));
                return false;
            } catch (const EGastrionError &e) {
                return e.Message().contains(QStringLiteral("1.000.000 Elemente"));
            }
        };

        std::vector<double> channelTimes, portalTimes, realTimes, passTimes;
        bool ok = true;
        for (int i = 0; i < rounds; ++i) {
            channelTimes.push_back(Millis([&] { ok = exchange(channelEmpty, true) && ok; }));
            portalTimes.push_back(Millis([&] { ok = portalRun() && ok; }));
            realTimes.push_back(Millis([&] { ok = exchange(real, false) && ok; }));
            passTimes.push_back(Millis([&] {
                ok = CheckPartnerAnswer(channelEmpty, nullptr, PartnerAnswerAnyElements)
                        == TPartnerAnswerFault::Dense
                    && ok;
            }));
        }
        const double channelRefused = Median(channelTimes), portalRefused = Median(portalTimes);
        out << QStringLiteral("%1: median of %2 rounds\n").arg(dbName).arg(rounds);
        out << QStringLiteral("  channel: 30 MB of empty elements refused in %1 ms, ratio %2 to "
                              "one second (goal below 1)\n")
                   .arg(channelRefused, 0, 'f', 1)
                   .arg(channelRefused / 1000, 0, 'f', 3);
        out << QStringLiteral("  portal: 30 MB of empty columns refused in %1 ms, ratio %2 to one "
                              "second (goal below 1)\n")
                   .arg(portalRefused, 0, 'f', 1)
                   .arg(portalRefused / 1000, 0, 'f', 3);
        out << QStringLiteral("  of it the raw pass that refuses: %1 ms\n")
                   .arg(Median(passTimes), 0, 'f', 1);
        out << QStringLiteral("  channel: the real answer of %1 MB (%2 reservations) read in %3 "
                              "ms\n")
                   .arg(megabytes)
                   .arg(count)
                   .arg(Median(realTimes), 0, 'f', 1);
        if (!ok) {
            out << "  an answer did not end as expected\n";
            ++failures;
        }
        // A smoke run's times mean nothing.
        if (!smoke && (channelRefused > 1000 || portalRefused > 1000))
            ++failures;
    });
    // Reading alone runs on the embedded database whatever the run's: of the two smoke runs the
    // one on SQLite does it.
    if (!smoke || qgetenv("GASTRION_BENCH_DB") != "pg")
        failures += ReadAlone(smoke, rounds, readMegabytes);
    return failures == 0 ? 0 : 1;
}
