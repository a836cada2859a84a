#pragma once

// A small model of the channel manager for tests of whole transfers: a delivery stays pending
// until a confirmation carries one of its ids (unique id, type-14 or type-34 value; the
// confirmation sends type 34 as type 40); whatever is pending goes out again in the next answer,
// before what the test adds. A delivery still pending after eight transfers is what a channel
// would send for ever. The transfers run as the row's transport says (hsinprocess.h).

#include "common/loopbackpeer.h"
#include "common/texts.h"
#include "interfaces/hotelspider/hsinprocess.h"

#include <QRegularExpression>
#include <QSet>

class THSChannelModel
{
public:
    // How the confirmation of a transfer fares.
    enum class TConfirm { Answered, Fails };
    static constexpr int kSentForEver = 8;

    explicit THSChannelModel(HSInProcess::TTransport transport = HSInProcess::RowTransport())
        : m_transport(transport)
    {
    }

    struct TDelivery
    {
        QByteArray Xml; // one <HotelReservation>
        QSet<QString> Ids;
        int Sent = 0;
    };

    // Adds a delivery the channel sends from the next transfer on.
    void Deliver(const QByteArray &reservationXml)
    {
        m_pending.append({reservationXml, IdsOf(reservationXml), 0});
    }
    void Deliver(const QList<QByteArray> &reservations)
    {
        for (const QByteArray &r : reservations)
            Deliver(r);
    }

    // One full transfer: the answer holds every pending delivery; the confirmation's ids remove
    // what they carry. Receiver takes the statuses (may be null). Returns the requests.
    QList<TLoopbackPeer::TRequest> Transfer(QObject *receiver, TConfirm confirm = TConfirm::Answered)
    {
        QList<QByteArray> sent;
        for (TDelivery &d : m_pending) {
            sent << d.Xml;
            ++d.Sent;
        }
        QList<TLoopbackPeer::TAnswer> failed;
        if (confirm == TConfirm::Fails)
            failed.append({500, "kaputt"});
        const QList<TLoopbackPeer::TRequest> requests = HSInProcess::RunWith(
            m_transport, receiver, HSInProcess::FullRunQueue(Answer(sent), failed));
        m_lastConfirmation.clear();
        if (confirm == TConfirm::Answered) {
            for (const TLoopbackPeer::TRequest &r : requests)
                if (r.Path == "/ota/OTA_HotelResNotifRS/2014A")
                    m_lastConfirmation = r.Body;
            const QSet<QString> confirmed = ConfirmedIds(m_lastConfirmation);
            m_pending.removeIf([&](const TDelivery &d) { return d.Ids.intersects(confirmed); });
        }
        return requests;
    }

    // Transfers without new deliveries until nothing is pending, at most until the first
    // pending delivery was sent kSentForEver times.
    void Settle(QObject *receiver)
    {
        while (!m_pending.isEmpty() && m_pending.first().Sent < kSentForEver)
            Transfer(receiver);
    }

    const QList<TDelivery> &Pending() const { return m_pending; }
    // The deliveries sent kSentForEver times and still pending, each named by its ids.
    QStringList SentForEver() const
    {
        QStringList out;
        for (const TDelivery &d : m_pending)
            if (d.Sent >= kSentForEver) {
                QStringList ids(d.Ids.cbegin(), d.Ids.cend());
                ids.sort();
                out << ids.join(u'/');
            }
        return out;
    }
    // The body of the last transfer's confirmation; empty when none went out.
    QByteArray LastConfirmation() const { return m_lastConfirmation; }

    static QByteArray Answer(const QList<QByteArray> &reservations)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OTA_HotelResNotifRQ "
               "TimeStamp=\"2027-04-20T10:00:00\" Version=\"1.000\"><HotelReservations>"
            + reservations.join() + "</HotelReservations></OTA_HotelResNotifRQ>";
    }

    // An attribute's text with its character references ("&#9;") read as what they name.
    static QString Decoded(QString text)
    {
        static const QRegularExpression reference(S("&#(x?)([0-9A-Fa-f]+);"));
        for (QRegularExpressionMatch m = reference.match(text); m.hasMatch();
             m = reference.match(text, m.capturedStart() + 1))
            text.replace(
                m.capturedStart(), m.capturedLength(),
                QChar(char16_t(m.captured(2).toUInt(nullptr, m.captured(1).isEmpty() ? 10 : 16))));
        return text;
    }

    // The ids a delivery carries: its unique id, its type-14 and type-34 values.
    static QSet<QString> IdsOf(const QByteArray &xml)
    {
        static const QRegularExpression unique(S("<UniqueID [^>]*ID=\"([^\"]*)\""));
        static const QRegularExpression hrid(S("<HotelReservationID ([^>]*)/?>"));
        static const QRegularExpression type(S("ResID_Type=\"(\\d+)\""));
        static const QRegularExpression value(S("ResID_Value=\"([^\"]*)\""));
        const QString text = QString::fromUtf8(xml);
        QSet<QString> ids;
        // Only the reservation's own unique id, not a profile's.
        const qsizetype global = text.indexOf(S("<ResGlobalInfo"));
        const QRegularExpressionMatch u = unique.match(text.left(global < 0 ? text.size() : global));
        if (u.hasMatch() && !u.captured(1).trimmed().isEmpty())
            ids.insert(u.captured(1).trimmed());
        for (auto it = hrid.globalMatch(text); it.hasNext();) {
            const QString attrs = it.next().captured(1);
            const int t = type.match(attrs).captured(1).toInt();
            const QString v = Decoded(value.match(attrs).captured(1)).trimmed();
            if ((t == 14 || t == 34) && !v.isEmpty())
                ids.insert(v);
        }
        return ids;
    }

    // The values a confirmation carries, of any type.
    static QSet<QString> ConfirmedIds(const QByteArray &confirmation)
    {
        static const QRegularExpression value(S("ResID_Value=\"([^\"]*)\""));
        QSet<QString> ids;
        for (auto it = value.globalMatch(QString::fromUtf8(confirmation)); it.hasNext();)
            ids.insert(Decoded(it.next().captured(1)).trimmed());
        return ids;
    }

private:
    HSInProcess::TTransport m_transport;
    QList<TDelivery> m_pending;
    QByteArray m_lastConfirmation;
};
