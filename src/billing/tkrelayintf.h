#pragma once

#include "billing/telefmt.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// The program's side of the telephone link: requests to the partner program that collects the
// call records and switches the room extensions. Each request is one frame of BlockSize bytes
// on a local socket (request code at offset 0, the request's data from DataOffset); the partner
// answers with one frame of the same size (answer at offset 0, 1 for success, its data from
// DataOffset). The data area keeps what the last answer left in it, as the partner's shared
// block did.
//
// Only a partner of this user (or the system's) is talked to: the socket's folder must not be
// writable by others, and the peer on the socket must run under this program's user or root.
// Connecting and each request wait at most TimeoutMs; every failure is reported by the result
// only, and without a partner every request fails at once.
class TTKRelayIntf
{
public:
    static constexpr int BlockSize = 1024;
    static constexpr int DataOffset = 4;
    static constexpr int TimeoutMs = 2000;
    // The length of the guest name a check-in carries.
    static constexpr int NameLength = 30;
    enum TRequest : qint32 {
        ReqCheckConnection = 9000,
        ReqAccountData = 9001,
        ReqCheckIn = 9002,
        ReqCheckOut = 9003,
    };

    explicit TTKRelayIntf(const QString &SocketPath = DefaultSocketPath());
    ~TTKRelayIntf();
    TTKRelayIntf(const TTKRelayIntf &) = delete;
    TTKRelayIntf &operator=(const TTKRelayIntf &) = delete;

    // The user setting "Settings/Interfaces/Telefon/Socket", else "TK-Relay" in the runtime
    // folder.
    static QString DefaultSocketPath();

    bool CheckConnection();
    // The record receives the data area's first bytes in every case.
    bool GetAccountData(TTKRelay_AccountRec &Rec);
    bool CheckIn(int Nebenstelle, const QString &Name);
    bool CheckOut(int Nebenstelle);

    const QString &SocketPath() const { return m_path; }
    // Why the last request failed; empty after a success.
    const QString &LastError() const { return m_error; }
    // The bytes of the record that GetAccountData handed back last.
    QByteArray RecordBytes() const { return m_block.mid(DataOffset, TTKRelay_AccountRec::Size); }
    // The frame the last request sent.
    const QByteArray &LastFrame() const { return m_frame; }

private:
    enum class TSend { Sent, Closed, Failed };
    bool Request(TRequest code);
    // Closed: the partner had closed the connection before a byte went out.
    TSend SendFrame(const QDeadlineTimer &deadline);
    bool Connect();
    void Disconnect();
    bool Fail(const QString &why);

    QString m_path;
    QByteArray m_block; // the data area from offset 0 of a frame, as the last answer left it
    QByteArray m_frame;
    QString m_error;
    int m_fd = -1;
};
