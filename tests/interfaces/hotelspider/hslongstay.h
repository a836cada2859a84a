#pragma once

// Reservation answers of long stays, written as channel managers write them: a Rate for every
// night whose Base holds only the amount after tax, the currency on the stay's Total.

#include <QByteArray>
#include <QDate>
#include <QString>

namespace HSTest {

struct TLongStayShape
{
    int Rooms = 1;
    int Nights = 60;
    // Each element on a line of its own (a night's Rate with its Base on one), without
    // indentation; else no white space at all.
    bool Lines = true;
    // A night's Rate dated by its EffectiveDate alone.
    bool RateByStart = false;
    // Guests of each reservation with a full profile (names, telephone, e-mail, address).
    int FullGuests = 0;
};

// An answer of reservations of shape, distinct in their ids, guests, dates and amounts, until it
// is at least bytes long; count receives their number.
inline QByteArray LongStayAnswer(const TLongStayShape &shape, qint64 bytes, int *count = nullptr)
{
    const QByteArray nl = shape.Lines ? "\n" : "";
    const auto line = [&](const QByteArray &text) { return text + nl; };
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nl
        + "<OTA_HotelResNotifRQ TimeStamp=\"2027-04-20T10:00:00\" Version=\"1.000\">" + nl
        + line("<HotelReservations>");
    const QByteArray tail = line("</HotelReservations>") + "</OTA_HotelResNotifRQ>" + nl;
    QByteArray all = head;
    all.reserve(bytes + 64 * 1024);
    const QDate first(2027, 5, 1);
    int n = 0;
    while (all.size() + tail.size() < bytes) {
        const QByteArray id = QByteArray::number(100000 + n);
        const QDate arrival = first.addDays(n % 300);
        const QByteArray start = arrival.toString(Qt::ISODate).toLatin1();
        const QByteArray end = arrival.addDays(shape.Nights).toString(Qt::ISODate).toLatin1();
        const int rate = 80 + n % 90;
        QByteArray r = line("<HotelReservation ResStatus=\"Book\" CreateDateTime=\"2027-04-20T09:15:00\">")
            + line("<UniqueID Type=\"14\" ID=\"R-" + id + "\"/>") + line("<RoomStays>");
        for (int room = 0; room < shape.Rooms; ++room) {
            r += line("<RoomStay>") + line("<RoomTypes>")
                + line(QByteArray("<RoomType RoomID=\"") + (room % 2 ? "RT-EZ" : "RT-DZ") + "\"/>")
                + line("</RoomTypes>") + line("<RoomRates>")
                + line("<RoomRate RatePlanID=\"BAR\" EffectiveDate=\"" + start + "\" ExpireDate=\""
                              + end + "\">")
                + line("<Rates>");
            for (int night = 0; night < shape.Nights; ++night)
                r += line("<Rate EffectiveDate=\""
                          + arrival.addDays(night).toString(Qt::ISODate).toLatin1()
                          + (shape.RateByStart ? QByteArray()
                                               : "\" ExpireDate=\""
                                     + arrival.addDays(night + 1).toString(Qt::ISODate).toLatin1())
                          + "\"><Base AmountAfterTax=\"" + QByteArray::number(rate + night % 7)
                          + ".00\"/></Rate>");
            r += line("</Rates>") + line("</RoomRate>") + line("</RoomRates>")
                + line("<GuestCounts>")
                + line("<GuestCount AgeQualifyingCode=\"10\" Count=\"2\"/>")
                + line("</GuestCounts>")
                + line("<TimeSpan Start=\"" + start + "\" End=\"" + end + "\"/>")
                + line("<Total AmountAfterTax=\"" + QByteArray::number(rate * shape.Nights)
                              + ".00\" CurrencyCode=\"EUR\"/>")
                + line("</RoomStay>");
        }
        r += line("</RoomStays>");
        if (shape.FullGuests > 0) {
            r += line("<ResGuests>");
            for (int g = 0; g < shape.FullGuests; ++g) {
                const QByteArray rph = QByteArray::number(g + 1);
                r += line("<ResGuest ResGuestRPH=\"" + rph + "\">") + line("<Profiles>")
                    + line("<ProfileInfo>")
                    + line("<UniqueID Type=\"1\" ID=\"P-" + id + '-' + rph
                           + "\" ID_Context=\"HS\"/>")
                    + line("<Profile ProfileType=\"1\" CreateDateTime=\"2027-04-20T09:15:00\">")
                    + line("<Customer Gender=\"Female\">") + line("<PersonName>")
                    + line("<NamePrefix>Frau</NamePrefix>") + line("<GivenName>Lena</GivenName>")
                    + line("<Surname>Gast" + id + '-' + rph + "</Surname>") + line("</PersonName>")
                    + line("<Telephone PhoneTechType=\"1\" PhoneNumber=\"+49 30 5550" + id + "\"/>")
                    + line("<Email EmailType=\"1\">gast" + id + '-' + rph + "@example.org</Email>")
                    + line("<Address UseType=\"1\">")
                    + line("<AddressLine>Seeweg " + rph + "</AddressLine>")
                    + line("<CityName>Berlin</CityName>") + line("<PostalCode>10115</PostalCode>")
                    + line("<CountryName Code=\"DE\">Deutschland</CountryName>")
                    + line("</Address>") + line("</Customer>") + line("</Profile>")
                    + line("</ProfileInfo>") + line("</Profiles>") + line("</ResGuest>");
            }
            r += line("</ResGuests>");
        }
        r += line("<ResGlobalInfo>") + line("<HotelReservationIDs>")
            + line("<HotelReservationID ResID_Type=\"14\" ResID_Value=\"BK-" + id
                   + "\" ResID_Source=\"BookingCom\"/>")
            + line("</HotelReservationIDs>") + line("<Profiles>") + line("<ProfileInfo>")
            + line("<Profile ProfileType=\"1\">") + line("<Customer>") + line("<PersonName>")
            + line("<GivenName>Anna</GivenName>") + line("<Surname>Gast" + id + "</Surname>")
            + line("</PersonName>") + line("</Customer>") + line("</Profile>")
            + line("</ProfileInfo>") + line("</Profiles>") + line("</ResGlobalInfo>")
            + line("</HotelReservation>");
        all += r;
        ++n;
    }
    if (count)
        *count = n;
    return all + tail;
}

// The first reservations of a long answer made by LongStayAnswer, until the answer is at least
// bytes long; count receives their number.
inline QByteArray LongStayPrefix(const QByteArray &answer, qint64 bytes, int *count = nullptr)
{
    const QByteArray close = "</HotelReservation>";
    const qsizetype tail = answer.lastIndexOf("</HotelReservations>");
    qsizetype cut = answer.indexOf(close, bytes);
    cut = cut < 0 ? tail : cut + close.size();
    while (cut < tail && answer.at(cut) == '\n')
        ++cut;
    const QByteArray prefix = cut >= tail ? answer : answer.left(cut) + answer.mid(tail);
    if (count)
        *count = int(prefix.count("<HotelReservation "));
    return prefix;
}

} // namespace HSTest
