#pragma once

#include "interfaces/hotelspider/hsconfig.h"
#include "interfaces/hotelspider/hsreservation.h"
#include "interfaces/hotelspider/otamessages.h"

#include <QString>

#include <functional>
#include <stdexcept>

class QDomElement;

// What one exchange hands to whoever started the transfer; each may be empty. The transfer
// thread fills them with queued calls to the main thread.
struct THSExchangeSink
{
    // The exchange text for the settings dialog's memo; Ping true marks a passed connection test.
    std::function<void(const QString &Xml, bool Ping)> Visual;
    // The outcome of a version-4 exchange, for the main window's status line.
    std::function<void(THSTransStatus Status)> Status;
    // A failed version-3 answer, for a message box on the main thread.
    std::function<void(const QString &Text)> ShowError;
};

// A request that could not be posted, an answer that could not be read, or no address to post
// to: the transfer ends.
class EHSTransferError : public std::runtime_error
{
public:
    explicit EHSTransferError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The message exchanges of both interface versions: one call is one request and one answer.
// Each call reloads the settings into this object's own copy, posts the request, logs it (with
// password and payment cards masked), judges the answer and applies it to the database of the
// calling thread's connection.
class THSExchange
{
public:
    explicit THSExchange(THSExchangeSink Sink, THSEndpoints Endpoints = THSEndpoints::Read());

    // Version 4: the outcome, also handed to the sink. Throws EHSTransferError (after logging
    // "Status: unknown" and handing tsUnknown over) when the exchange cannot complete. Message 6
    // appends the reservations read, and those left out for values that cannot be read, to Read
    // (when given), whose caller reports them; without Read those left out are logged as
    // warnings and make the outcome tsWarning. Message 7 marks the confirmations of Data
    // confirmed once the channel manager accepted them.
    THSTransStatus ExchangeOtaMessage(int MsgNo, const TOtaRequestData &Data = {},
                                      THSReadResult *Read = nullptr);
    // Version 4's handling of an answer that arrived, the second half of ExchangeOtaMessage: judges
    // it, applies it by its root (the reservations read go to Read as above, Data's confirmations
    // are marked) and hands the outcome over. ExchangeText is what the sink's Visual shows of a
    // passed connection test. Throws EHSTransferError when the answer cannot be read or applied.
    THSTransStatus TakeOtaAnswer(const QByteArray &Answer, const TOtaRequestData &Data = {},
                                 THSReadResult *Read = nullptr, const QString &ExchangeText = {});
    // Version 3: true only when the answer to message 3 or 7 arrives without error. A failed
    // answer goes to the sink's ShowError. Throws EHSTransferError as above, without status.
    bool ExchangeOtaMessageV3(int MsgNo, const TListInventoryUpdate &Inventory = {});

    // The settings as the last exchange loaded them.
    const THotelSpiderConfig &Config() const { return m_config; }
    // Reloads the settings (each exchange does so itself).
    void ReloadConfig();
    // Refuses a transfer without an address: logs the error and hands tsError over.
    void RequireEndpoint(bool V4);
    // Ends the transfer for a fault of the run itself (storing, taking over): logs Why as an
    // error, hands tsError over and throws EHSTransferError.
    [[noreturn]] void Abort(const QString &Why);
    // Logs Lines as warnings and hands tsWarning over; the transfer goes on.
    void Warn(const QStringList &Lines);
    // At the end of a transfer that logged warnings and whose last exchange succeeded, hands
    // tsWarning over again, so that the transfer's outcome shows them.
    void FinishTransfer();
    // The errors of the last version-4 answer, when it reported no success (its warnings when it
    // named no error); empty after one that succeeded.
    const QStringList &AnswerProblems() const { return m_answerProblems; }

private:
    QByteArray PostLogged(const QString &url, const QByteArray &request, const char *userAgent,
                          bool V4, QString &exchangeText);
    // TakeOtaAnswer's work; Passed is true for an answer PostLogged's raw pass let through.
    THSTransStatus TakeAnswer(const QByteArray &Answer, bool Passed, const TOtaRequestData &Data,
                              THSReadResult *Read, const QString &ExchangeText);
    void Log(const QString &text, bool always);
    void Fail(const QString &why, bool V4);

    void HandStatus(THSTransStatus status);

    THSExchangeSink m_sink;
    THSEndpoints m_endpoints;
    THotelSpiderConfig m_config;
    bool m_warned = false;
    THSTransStatus m_lastStatus = tsUnknown;
    QStringList m_answerProblems;
};

// The answers' effects, applied in one transaction each on the calling thread's connection.
// Version 4's descriptive info: categories found by their room-type ID.
void ApplyDescriptiveInfo(const QDomElement &Root);
// Version 3's: only for this hotel (code and URL-decoded name), categories found by name.
void ApplyDescriptiveInfoV3(const QDomElement &Root, const THotelSpiderConfig &Config);
// Rate plans and their sellable products, inserted or updated by key, never removed.
void ApplyRatePlans(const QDomElement &Root);
// Writes one row by key: updates the row whose KeyColumn holds KeyValue, inserts it when there is
// none. Values are bound; only the columns given are written.
void UpsertHSRow(const QString &Table, const QString &KeyColumn, const QString &KeyValue,
                 const QList<QPair<QString, QVariant>> &Values);
