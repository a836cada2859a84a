#pragma once

// Full version-4 transfers of the tests, run in process or over HTTPS. In process, the
// transfer's own steps run on the calling thread in the order of THSTransferThread and
// RunHSTransferV4: each request is built as the transfer builds it and recorded, its answer
// taken from a queue as the loopback peer answers, and handled by the exchange
// (TakeOtaAnswer); the reservations read are staged (StageHSReadResult), the confirmation is
// built from what is stored and marked once accepted, and the staged reservations are taken
// over (TakeOverHSTransfer) — without thread, network or TLS. The availability is left out: it
// changes no booking, staged reservation or inbox row; only a failed answer queued for it ends
// the run as it would. The first row of each table, and the tests of the transport itself, run
// over HTTPS (THSTransferThread against the loopback peer), so that the transport stays tested.

#include "booking/buchungcontext.h"
#include "common/loopbackpeer.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/settings/inifile.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/hstransferrun.h"
#include "interfaces/hotelspider/hstransferthread.h"
#include "interfaces/hotelspider/otaexchange.h"

#include <QCoreApplication>
#include <QHash>
#include <QTest>

namespace HSInProcess {

// How a test's transfers run.
enum class TTransport { InProcess, Https };

// How many rows of each table run their transfers over HTTPS.
constexpr int kHttpsRows = 1;

// How the current row's transfers run: the first kHttpsRows rows of each table over HTTPS, the
// others in process; a test without table runs in process unless it asks for HTTPS. Decided per
// row, so that every transfer of a row goes the same way.
inline TTransport RowTransport()
{
    if (!QTest::currentDataTag())
        return TTransport::InProcess;
    static QHash<QByteArray, QList<QByteArray>> met;
    QList<QByteArray> &rows = met[QByteArray(QTest::currentTestFunction())];
    const QByteArray tag(QTest::currentDataTag());
    qsizetype at = rows.indexOf(tag);
    if (at < 0) {
        rows << tag;
        at = rows.size() - 1;
    }
    return at < kHttpsRows ? TTransport::Https : TTransport::InProcess;
}

// One full transfer against the loopback peer on the transfer's own thread; the peer holds the
// answers. Returns the requests.
inline QList<TLoopbackPeer::TRequest> RunOverHttps(TLoopbackPeer &peer, QObject *receiver)
{
    TIniFile ini(DM->IniFileName());
    ini.WriteString(THSEndpoints::Section, THSEndpoints::KeyV4, peer.BaseUrl() + S("ota/"));
    if (!ini.Save())
        qFatal("ini not saved");
    THSTransferThread t(receiver, -1, 4);
    t.start();
    if (!QTest::qWaitFor([&] { return t.isFinished(); }, 60000))
        qFatal("transfer did not end");
    QCoreApplication::processEvents();
    return peer.Requests();
}

// One full transfer in process. Queue holds the answers in the order of the requests, as the
// peer's queue; requests beyond it get Default. Receiver takes the statuses (may be null).
// Returns the requests.
inline QList<TLoopbackPeer::TRequest> Run(QObject *receiver, QList<TLoopbackPeer::TAnswer> queue,
                                          const TLoopbackPeer::TAnswer &fallback)
{
    QObject *statusReceiver = nullptr;
    for (QObject *o = receiver; o && !statusReceiver; o = o->parent())
        if (o->metaObject()->indexOfMethod("SetHotelSpiderStatus(int)") >= 0)
            statusReceiver = o;
    THSExchangeSink sink;
    if (statusReceiver)
        sink.Status = [statusReceiver](THSTransStatus status) {
            QMetaObject::invokeMethod(statusReceiver, "SetHotelSpiderStatus", Qt::DirectConnection,
                                      Q_ARG(int, int(status)));
        };
    QList<TLoopbackPeer::TRequest> requests;
    THSExchange exchange(sink);
    // The next answer; a failed one ends the run as a failed request does.
    auto answer = [&]() -> QByteArray {
        const TLoopbackPeer::TAnswer a = queue.isEmpty() ? fallback : queue.takeFirst();
        if (a.Status < 200 || a.Status > 299) {
            if (sink.Status)
                sink.Status(tsUnknown);
            throw EHSTransferError(S("HTTP-Status %1").arg(a.Status));
        }
        return a.Body;
    };
    auto exchangeMessage = [&](int msgNo, const TOtaRequestData &data, THSReadResult *read) {
        exchange.ReloadConfig();
        const TOtaMessageRow &row = InitOtaMessageTable().at(msgNo);
        TLoopbackPeer::TRequest request;
        request.Method = "POST";
        request.Path = (S("/ota/") + row.UrlPart + u'/' + row.Release).toUtf8();
        request.Body
            = BuildOtaRequest(msgNo, exchange.Config(), data, QDateTime::currentDateTime());
        requests << request;
        exchange.TakeOtaAnswer(answer(), data, read);
    };
    try {
        exchange.ReloadConfig();
        const std::shared_ptr<TBuchungContext> context
            = TBuchungContext::ForWorker(HSTakeoverAnswers());
        {
            TUseWorkContext use(context);
            exchangeMessage(hsmDescriptiveInfo, {}, nullptr);
            exchangeMessage(hsmRatePlan, {}, nullptr);
            QList<THSRefusedDelivery> refused;
            if (HSReadsReservations(exchange.Config())) {
                THSReadResult read;
                exchangeMessage(hsmRead, {}, &read);
                const QStringList lines = StageHSReadResult(exchange, read, refused);
                if (!lines.isEmpty())
                    exchange.Warn(lines);
            }
            QList<THSResConfirmation> confirmations;
            try {
                confirmations = BuildHSConfirmations(refused);
            } catch (const std::exception &) {
                // Not built: nothing is confirmed, the run goes on.
            }
            if (!confirmations.isEmpty())
                exchangeMessage(hsmResConfirm, {{}, confirmations}, nullptr);
            // The availability's first request.
            answer();
        }
        TakeOverHSTransfer(exchange, context);
        exchange.FinishTransfer();
    } catch (const std::exception &) {
        // Ended as the transfer ends: what was stored stays, the next transfer tries again.
    }
    QCoreApplication::processEvents();
    return requests;
}

// The answers of a full transfer: descriptive info, rate plans, then (when reading) the
// reservations, then Extra; everything else succeeds.
inline QList<TLoopbackPeer::TAnswer> FullRunQueue(const QByteArray &reservations,
                                                  const QList<TLoopbackPeer::TAnswer> &extra = {})
{
    QList<TLoopbackPeer::TAnswer> queue {{200, HSTest::Fixture(S("descriptiveinfo_rs.xml"))},
                                         {200, HSTest::Fixture(S("rateplan_rs.xml"))}};
    if (!reservations.isEmpty())
        queue.append({200, reservations});
    return queue + extra;
}

inline TLoopbackPeer::TAnswer Accepted()
{
    return {200, HSTest::Fixture(S("resnotif_rs.xml"))};
}

// One full transfer as Transport says. Queue holds the answers in the order of the requests;
// everything after them is accepted. Returns the requests.
inline QList<TLoopbackPeer::TRequest> RunWith(TTransport transport, QObject *receiver,
                                              const QList<TLoopbackPeer::TAnswer> &queue)
{
    if (transport == TTransport::InProcess)
        return Run(receiver, queue, Accepted());
    TLoopbackPeer peer(true);
    for (const TLoopbackPeer::TAnswer &a : queue)
        peer.Queue(a);
    peer.SetDefault(Accepted());
    return RunOverHttps(peer, receiver);
}

} // namespace HSInProcess
