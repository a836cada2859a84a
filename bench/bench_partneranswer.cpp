// A partner's answer of 30 MB of empty elements, received over loopback and refused before the
// XML reader sees it, on the channel's path (a reservation answer with the elements in a comment's
// text) and on the portal's (empty columns in a row): goal below one second each, printed as a
// ratio against that second, with the raw pass's own share. Beside it, the real reservation answer
// repeated to about 10 MB is received and read in full on the channel's path, to show that the
// bound passes it. Run by hand: bench_partneranswer [rounds] [megabytes of the real answer]
// (default 3 and 10); set GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER,
// GASTRION_TEST_PG_TEMPLATE as scripts/test does) to include PostgreSQL, or run it through
// scripts/bench.

#include "common/loopbackpeer.h"
#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/otaexchange.h"
#include "interfaces/onvarasync.h"
#include "interfaces/partneranswer.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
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
                if (!refused || !e.Message().contains(QStringLiteral("1.000.000 Elemente")))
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
                ok = CheckPartnerAnswer(channelEmpty) == TPartnerAnswerFault::Elements && ok;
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
    return failures == 0 ? 0 : 1;
}
