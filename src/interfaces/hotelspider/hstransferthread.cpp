/*
 * Runs one transfer off the main thread and turns a version-4 run's staged reservations into
 * bookings. The constructor, on the main thread, finds which objects can receive results; run()
 * claims a program-wide busy flag, wires those receivers into the exchange's sink and picks the
 * run by the configured version. For version 4 the reading and the takeover share one work
 * context, and FinishTransfer comes last. Everything for the user interface is posted to the main
 * thread's event queue, so the worker never calls a receiver directly.
 */
#include "interfaces/hotelspider/hstransferthread.h"

#include "booking/accounts/positionsabweisung.h"
#include "booking/buchungcontext.h"
#include "foundation/db/dberror.h"
#include "foundation/messages/msgdlg.h"
#include "interfaces/hotelspider/hsbuchimport.h"
#include "interfaces/hotelspider/hstransferrun.h"
#include "interfaces/hotelspider/otaexchange.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QStringList>

#include <algorithm>

namespace {

std::atomic<bool> HSTransferBusy {false};

// indexOfMethod compares text, so these stay in Qt's normalized form: no spaces and no parameter
// names.
const char *const kHSVisualSignature = "DoVisualThreadSwap(QString,bool)";
const char *const kHSStatusSignature = "SetHotelSpiderStatus(int)";

bool HSHasMethod(const QObject *o, const char *signature)
{
    return o && o->metaObject()->indexOfMethod(signature) >= 0;
}

// Runs fn on the main thread later, with the receiver only when it still exists then.
template<class Fn> void HSHandover(const QPointer<QObject> &receiver, Fn fn)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [receiver, fn = std::move(fn)] {
            // Tested when the call runs, not when it is queued: a dialog closed in between makes
            // this a no-op.
            if (receiver)
                fn(receiver.data());
        },
        Qt::QueuedConnection);
}

} // namespace

THSTransferThread::THSTransferThread(QObject *Sender, int HSMsgNo, int HSVersion)
    : m_sender(Sender), m_msgNo(HSMsgNo), m_version(HSVersion),
      m_context(TBuchungContext::ForWorker(HSTakeoverAnswers()))
{
    // Looked up here, on the main thread, where the objects cannot go away meanwhile.
    m_senderShowsExchange = HSHasMethod(Sender, kHSVisualSignature);
    // The nearest object wins, the sender itself first; a null sender leaves the transfer without
    // a status receiver.
    for (QObject *o = Sender; o; o = o->parent())
        if (HSHasMethod(o, kHSStatusSignature)) {
            m_statusReceiver = o;
            break;
        }
}

THSTransferThread::~THSTransferThread() = default;

void TakeOverHSTransfer(THSExchange &exchange, const std::shared_ptr<TBuchungContext> &context)
{
    TUseWorkContext use(context);
    // The reading may already have left messages in this shared context; only those from this
    // index on belong to the takeover.
    const qsizetype before = context->Messages().size();
    // What the model said, but for what a line of the takeover already gives as its reason.
    auto said = [&](const QStringList &quoted) {
        QStringList lines;
        for (qsizetype i = before; i < context->Messages().size(); ++i) {
            const QString &text = context->Messages().at(i).Text;
            QString bare = text.trimmed();
            // A message "Zimmer belegt." is thus found in a line that quotes it as "nicht
            // übernommen: Zimmer belegt; ...".
            while (bare.endsWith(u'.'))
                bare.chop(1);
            // Every line contains an empty text, so without the first test a message of full stops
            // alone would be dropped as quoted.
            if (bare.isEmpty() || std::none_of(quoted.begin(), quoted.end(), [&](const QString &l) {
                    return l.contains(bare);
                }))
                lines << text;
        }
        return lines;
    };
    QStringList lines;
    try {
        // No window: the refusal of a position changed meanwhile says only what became of it;
        // the line of the takeover says what it did not do and that it tries again.
        const TPositionsAbweisung positionen {QString(), QString()};
        lines = ImportHSReservations(exchange.Config().ReadResFromDate);
    } catch (const std::exception &e) {
        // Logged before Abort, which throws; this order also leaves the error, not the warning, as
        // the last status.
        const QStringList earlier = said({});
        if (!earlier.isEmpty())
            exchange.Warn(earlier);
        exchange.Abort(QStringLiteral("Übernahme der Channel-Reservierungen abgebrochen: %1")
                           .arg(QString::fromStdString(e.what())));
    }
    lines = said(lines) + lines;
    if (!lines.isEmpty())
        exchange.Warn(lines);
}

bool THSTransferThread::Busy()
{
    return HSTransferBusy.load();
}

void THSTransferThread::run()
{
    // Test and claim are one atomic step, so two threads starting together cannot both pass. The
    // loser returns before the release guard exists and so cannot clear the winner's flag.
    if (HSTransferBusy.exchange(true)) {
        m_locked = true;
        return;
    }
    struct TRelease
    {
        ~TRelease() { HSTransferBusy = false; }
    } release;

    THSExchangeSink sink;
    if (m_senderShowsExchange)
        sink.Visual = [sender = m_sender](const QString &xml, bool ping) {
            HSHandover(sender, [xml, ping](QObject *o) {
                QMetaObject::invokeMethod(o, "DoVisualThreadSwap", Qt::DirectConnection,
                                          Q_ARG(QString, xml), Q_ARG(bool, ping));
            });
        };
    if (m_statusReceiver)
        sink.Status = [receiver = m_statusReceiver](THSTransStatus status) {
            HSHandover(receiver, [status](QObject *o) {
                QMetaObject::invokeMethod(o, "SetHotelSpiderStatus", Qt::DirectConnection,
                                          Q_ARG(int, int(status)));
            });
        };
    sink.ShowError = ShowHSTransferError;

    try {
        THSExchange exchange(sink);
        exchange.ReloadConfig();
        if (exchange.Config().Version > 3) {
            {
                // The reading takes new reservations over under the takeover's context.
                TUseWorkContext use(m_context);
                RunHSTransferV4(exchange, m_msgNo);
            }
            // Reached after a single message or a stop request too, since RunHSTransferV4 then
            // returns normally; an exception skips it.
            TakeOverHSTransfer(exchange, m_context);
            // A warning from the reading may have been overwritten by a later message's success;
            // this hands the warning out again.
            exchange.FinishTransfer();
        } else
            RunHSTransferV3(exchange);
        m_failure = exchange.AnswerProblems().join(QStringLiteral("; "));
    } catch (const std::exception &e) {
        // Logged by the exchange; the next transfer tries again.
        qWarning("Channel-manager transfer ended: %s", e.what());
        m_failure = ExceptionText(e);
    }
}

void ShowHSTransferError(const QString &Text)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [Text] {
            // Touched only on the main thread, so they need no lock. A call arriving while a box
            // is open just appends its text, and the loop already running shows it next.
            static QStringList pending;
            static bool showing = false;
            pending << Text;
            if (showing)
                return;
            showing = true;
            while (!pending.isEmpty())
                ShowMsgDlg(pending.takeFirst(), mtCustom, mbOK);
            showing = false;
        },
        Qt::QueuedConnection);
}
