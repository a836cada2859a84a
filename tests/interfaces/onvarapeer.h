#pragma once

// A web portal on loopback for the tests: an HTTP server on a free port that answers each POST
// from a function of the request's body, or, silent, accepts the connection and never answers.
// It runs on the test's thread: the synchronisation waits for the answer in an event loop of
// its own, in which the server is served.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <functional>

namespace OnvaraTest {

// The set-up of a run against ShapedAnswer: three reservations waiting for the portal, among
// the first acknowledged ones it acknowledges, behind what puts the rest in step.
inline QStringList WaitingReservations(QStringList setup, int acknowledged)
{
    for (int i = 1; i <= 3; ++i)
        setup << QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_ID, "
                                "RES_OVSTATUS) values (%1, 1, '2026-05-01 00:00:00', "
                                "'2026-05-03 00:00:00', %2, 1)")
                     .arg(i)
                     .arg(i * acknowledged / 3);
    return setup;
}

// On a worker: true once a timer on the window's thread has counted three more ticks, so the
// window's loop turned meanwhile; the minute only against a hang where the loop stands.
inline bool WindowLoopTurned(const std::atomic<int> &ticks)
{
    const int from = ticks;
    const QDeadlineTimer stuck(60000);
    while (ticks < from + 3 && !stuck.hasExpired())
        QThread::msleep(1);
    return ticks >= from + 3;
}

// An answer shaped like a real one for the account "hotel" / "geheim": the portal acknowledges
// reservations 1 to reservations, each echoed with some of its columns, and sends bookings of
// its own, each with its guest and two room lines; written with indentation, as the portal
// writes it. 84,000 and 256 make a real answer of 21.5 MB and 85,024 rows.
inline QByteArray ShapedAnswer(int reservations, int bookings)
{
    QByteArray data;
    const auto group = [&](const char *name, int rows, auto row) {
        data += "\n  <" + QByteArray(name) + ">";
        for (int i = 1; i <= rows; ++i)
            data += row(i);
        data += "\n  </" + QByteArray(name) + ">";
    };
    const auto none = [](int) { return QByteArray(); };
    const auto column = [](const char *name, const QByteArray &value) {
        return "\n      <" + QByteArray(name) + ">" + value + "</" + QByteArray(name) + ">";
    };
    const auto guid = [](char table, int i) {
        return QByteArray("{00000000-0000-0000-000") + table + '-'
            + QByteArray::number(i).rightJustified(12, '0') + '}';
    };
    const auto n = [](int i) { return QByteArray::number(i); };
    for (const char *name : {"Addresses", "Objects", "Objecttypes", "Pricerules", "Pricetypes",
                             "Seasons", "Events", "Bookings"})
        group(name, 0, none);
    group("Reservations", reservations, [&](int i) {
        return "\n    <Reservation>" + column("RES_ID", n(i)) + column("RES_BUCHNR", n((i + 1) / 2))
            + column("RES_VON", "2026-05-01 00:00:00") + column("RES_BIS", "2026-05-03 00:00:00")
            + column("RES_OBJTYP", "DZ") + column("RES_OVSTATUS", "0") + "\n    </Reservation>";
    });
    group("OnlineGuests", bookings, [&](int i) {
        return "\n    <OnlineGuest>" + column("OVOK_ID", n(i)) + column("OVOK_TYP", "0")
            + column("OVOK_NAME1", "Gast " + n(i)) + column("OVOK_NAME2", "Anna")
            + column("OVOK_STR1", "Hauptstraße 1") + column("OVOK_PLZ", "10115")
            + column("OVOK_ORT", "Berlin") + column("OVOK_EMAIL", "gast" + n(i) + "@example.org")
            + column("OVOK_OVSTATUS", "1") + column("OVOK_OVGUID", guid('1', i))
            + "\n    </OnlineGuest>";
    });
    group("OnlineBookings", bookings, [&](int i) {
        return "\n    <OnlineBooking>" + column("OVOB_ID", n(i)) + column("OVOB_KND", n(i))
            + column("OVOB_STATUS", "0") + column("OVOB_OVSTATUS", "1")
            + column("OVOB_OVGUID", guid('2', i)) + "\n    </OnlineBooking>";
    });
    group("OnlineReservations", 2 * bookings, [&](int i) {
        return "\n    <OnlineReservation>" + column("OVOR_ID", n(i))
            + column("OVOR_BUCH", n((i + 1) / 2)) + column("OVOR_OBJTYP", "DZ")
            + column("OVOR_OBJNR", "0") + column("OVOR_ANREISE", "2026-05-01 00:00:00")
            + column("OVOR_ABREISE", "2026-05-03 00:00:00") + column("OVOR_ERW", "2")
            + column("OVOR_PREIS", "80.00") + column("OVOR_BEST", "1")
            + column("OVOR_OVSTATUS", "1") + column("OVOR_OVGUID", guid('3', i))
            + "\n    </OnlineReservation>";
    });
    group("Deletions", 0, none);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Antwort><Set><Type>Onvara</Type>"
           "<Version>2.0</Version></Set><Account><User>hotel</User><Pwd>geheim</Pwd></Account>"
           "<Data>"
        + data + "\n</Data></Antwort>";
}

class TPortalPeer : public QObject
{
public:
    using TAnswer = std::function<QByteArray(const QByteArray &request)>;

    explicit TPortalPeer(TAnswer answer, bool silent = false)
        : m_answer(std::move(answer)), m_silent(silent)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
            }
        });
    }

    quint16 Port() const { return m_server.serverPort(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }
    // Bodies of the requests received, and the request lines ("POST /path HTTP/1.1").
    QList<QByteArray> Requests;
    QList<QByteArray> RequestLines;

private:
    void Serve(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buf.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buf.size() < end + 4 + length)
            return;
        const QByteArray body = buf.mid(end + 4, length);
        RequestLines << buf.left(buf.indexOf("\r\n"));
        buf.clear();
        Requests << body;
        if (m_silent)
            return;
        const QByteArray answer = m_answer(body);
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                 + QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
        s->flush();
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    TAnswer m_answer;
    bool m_silent;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace OnvaraTest
