/*
 * Tests ReadHSReservations, which turns an OTA_HotelResNotifRQ document into a list of
 * reservations and a list of problem texts. The values table wraps small fragments with RdAnswer,
 * parses and reads them with RdRead, and reduces the result to one text with RdProbe. Tests that
 * look at messages, counts or neighbouring reservations inspect the THSReadResult directly. The
 * rule behind the refusals is that an unreadable value costs the whole reservation holding it and
 * adds one problem. The tests share no state.
 */
#include "interfaces/hotelspider/hsreservation.h"
#include "interfaces/hotelspider/hstest.h"

#include <QDomDocument>
#include <QTest>

namespace {

// Parses the text and reads from its root element. A malformed document ends the whole test
// program through qFatal, because QVERIFY returns without a value and cannot be used in this
// helper.
THSReadResult RdRead(const QByteArray &xml)
{
    QDomDocument doc;
    // The second argument turns on namespace processing, without which Qt leaves the local names
    // of elements empty.
    if (!doc.setContent(xml, true))
        qFatal("test answer is no XML");
    return ReadHSReservations(doc.documentElement());
}

// An answer of one reservation: attributes of HotelReservation and its children; a global info
// with a surname is added unless the children hold one.
QByteArray RdAnswer(const QString &attributes, const QString &children)
{
    // NOGLOBAL is a marker of these tests, not XML: it suppresses the default global info and is
    // removed again before the answer is parsed.
    const QString global = children.contains(S("<ResGlobalInfo")) || children.contains(S("NOGLOBAL"))
                               ? QString()
                               : S("<ResGlobalInfo><Profiles><ProfileInfo><Profile><Customer><PersonName>"
                                   "<Surname>Meier</Surname></PersonName></Customer></Profile></ProfileInfo>"
                                   "</Profiles></ResGlobalInfo>");
    // One arg call with three strings fills the places in a single pass, so a percent sign with a
    // digit inside the attributes or children is not taken for another place.
    return S("<OTA_HotelResNotifRQ><HotelReservations><HotelReservation %1><UniqueID ID=\"U1\"/>%2%3"
             "</HotelReservation></HotelReservations></OTA_HotelResNotifRQ>")
        .arg(attributes, QString(children).remove(S("NOGLOBAL")), global)
        .toUtf8();
}

// One value of the first reservation read, or "left out" when it was not read.
QString RdProbe(const THSReadResult &r, const QString &probe)
{
    // A reservation counts as left out only with exactly one problem beside it. Dropped silently,
    // or with two messages, it gives "nothing", which no row expects.
    if (r.Reservations.isEmpty())
        return r.Problems.size() == 1 ? S("left out") : S("nothing");
    const THSReservation &res = r.Reservations.first();
    if (probe == u"status")
        return QString::number(res.ResStatus);
    if (probe == u"walkin")
        return QString::number(HSIndicatorValue(res.WalkInIndicator));
    const THSRoomStay *stay = res.RoomStays && !res.RoomStays->isEmpty() ? &res.RoomStays->first() : nullptr;
    // Keeps three cases apart: no stay at all, a stay without RoomRates, and a RoomRates element,
    // whose list may be empty and then gives 0.
    if (probe == u"rates")
        return !stay ? S("no stay") : !stay->RoomRates ? S("absent") : QString::number(stay->RoomRates->size());
    if (probe == u"total")
        return stay ? QString::number(stay->TotalAmountAfterTax) : S("no stay");
    if (probe == u"stay")
        return stay ? stay->StayStart.date().toString(Qt::ISODate) + u'/' + stay->StayEnd.date().toString(Qt::ISODate)
                    : S("no stay");
    if (probe == u"source")
        return res.ResGlobalInfo->HotelReservationIDs->first().ResID_Source;
    return S("unknown probe");
}

} // namespace

class TestHSResReader : public QObject
{
    Q_OBJECT

private slots:
    // A row holds the attributes of HotelReservation, the XML below it, the value to probe and the
    // text that RdProbe must give for it.
    void values_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");
        const QString stay = S("<RoomStays><RoomStay><TimeSpan Start=\"2027-05-01\" End=\"2027-05-03\"/>%1</RoomStay></RoomStays>");
        QTest::newRow("Book") << S("ResStatus=\"Book\"") << QString() << S("status") << S("1");
        QTest::newRow("Modify") << S("ResStatus=\"Modify\"") << QString() << S("status") << S("2");
        QTest::newRow("Cancel") << S("ResStatus=\"Cancel\"") << QString() << S("status") << S("3");
        // An unknown or missing status does not cost the reservation: it is read with status 0,
        // beside 1, 2 and 3 for the known words.
        QTest::newRow("other status") << S("ResStatus=\"Waitlisted\"") << QString() << S("status") << S("0");
        QTest::newRow("no status") << QString() << QString() << S("status") << S("0");
        QTest::newRow("indicator true") << S("WalkInIndicator=\"true\"") << QString() << S("walkin") << S("1");
        QTest::newRow("indicator 1") << S("WalkInIndicator=\"1\"") << QString() << S("walkin") << S("1");
        QTest::newRow("indicator false") << S("WalkInIndicator=\"false\"") << QString() << S("walkin") << S("0");
        QTest::newRow("indicator 0") << S("WalkInIndicator=\"0\"") << QString() << S("walkin") << S("0");
        QTest::newRow("indicator absent") << QString() << QString() << S("walkin") << S("0");
        // The indicator is stricter than the status: absent reads as 0, but a word that is no
        // boolean refuses the reservation.
        QTest::newRow("indicator yes") << S("WalkInIndicator=\"yes\"") << QString() << S("walkin") << S("left out");
        QTest::newRow("rates absent") << QString() << stay.arg(QString()) << S("rates") << S("absent");
        QTest::newRow("rates empty") << QString() << stay.arg(S("<RoomRates/>")) << S("rates") << S("0");
        // The decimal sign is the point. With a comma the amount is unreadable, instead of being
        // cut to 12 or read as 1250.
        QTest::newRow("amount with point") << QString() << stay.arg(S("<Total AmountAfterTax=\"12.50\"/>"))
                                           << S("total") << S("12.5");
        QTest::newRow("amount with comma") << QString() << stay.arg(S("<Total AmountAfterTax=\"12,50\"/>"))
                                           << S("total") << S("left out");
        QTest::newRow("stay") << QString() << stay.arg(QString()) << S("stay") << S("2027-05-01/2027-05-03");
        // A date must have its full form: "2027-5-1" names a real day and is refused all the same.
        QTest::newRow("date not strict") << QString()
                                         << S("<RoomStays><RoomStay><TimeSpan Start=\"2027-5-1\" End=\"2027-05-03\"/>"
                                              "</RoomStay></RoomStays>")
                                         << S("stay") << S("left out");
        QTest::newRow("stay ending before it starts")
            << QString()
            << S("<RoomStays><RoomStay><TimeSpan Start=\"2027-05-03\" End=\"2027-05-01\"/></RoomStay></RoomStays>")
            << S("stay") << S("left out");
        QTest::newRow("count no number")
            << QString() << stay.arg(S("<GuestCounts><GuestCount AgeQualifyingCode=\"10\" Count=\"two\"/></GuestCounts>"))
            << S("stay") << S("left out");
        // The global info is required, while room stays are not: the status rows above have none
        // and are read.
        QTest::newRow("no global info") << QString() << S("NOGLOBAL") << S("status") << S("left out");
        // The status alone would read as 0, so the refusal comes from the creation time, which is
        // checked although the field keeps it as text.
        QTest::newRow("bad date-time") << S("CreateDateTime=\"gestern\"") << QString() << S("status") << S("left out");
        QTest::newRow("source is text")
            << QString()
            << S("<ResGlobalInfo><HotelReservationIDs><HotelReservationID ResID_Type=\"14\" ResID_Source=\"BookingCom\" "
                 "ResID_Value=\"1\"/></HotelReservationIDs></ResGlobalInfo>")
            << S("source") << S("BookingCom");
    }
    void values()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, children);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        QCOMPARE(RdProbe(RdRead(RdAnswer(attributes, children)), probe), expected);
    }

    // A count is judged by its value: leading zeros are no reason to refuse it, a value beyond
    // what the program keeps is refused as too large, not as no integer.
    void guestCount_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("expected"); // the count read, or the words of the refusal
        QTest::newRow("two") << S("2") << S("2");
        QTest::newRow("leading zeros") << S("000000000012") << S("12");
        QTest::newRow("largest kept") << S("999999999") << S("999999999");
        QTest::newRow("largest kept, zeros first") << S("0000999999999") << S("999999999");
        QTest::newRow("zero") << S("0") << S("0");
        QTest::newRow("largest int") << S("2147483647") << S("ist zu groß");
        // So many digits overflow a 64-bit integer too. A plain conversion would fail just as it
        // does for a word, yet the message must speak of the size.
        QTest::newRow("beyond any integer") << S("99999999999999999999999") << S("ist zu groß");
        QTest::newRow("ten digits") << S("1000000000") << S("ist zu groß");
        QTest::newRow("very negative") << S("-2147483648") << S("ist zu klein");
        QTest::newRow("word") << S("two") << S("ist keine ganze Zahl");
        QTest::newRow("fraction") << S("1.5") << S("ist keine ganze Zahl");
        QTest::newRow("empty") << S("") << S("ist keine ganze Zahl");
    }
    void guestCount()
    {
        QFETCH(QString, count);
        QFETCH(QString, expected);
        const THSReadResult r = RdRead(RdAnswer(
            QString(), S("<RoomStays><RoomStay><GuestCounts><GuestCount AgeQualifyingCode=\"10\" Count=\"%1\"/>"
                         "</GuestCounts><TimeSpan Start=\"2027-05-01\" End=\"2027-05-03\"/></RoomStay></RoomStays>")
                           .arg(count)));
        if (expected.startsWith(S("ist "))) {
            QVERIFY(r.Reservations.isEmpty());
            QCOMPARE(r.Problems.size(), 1);
            // The message has to quote the count as it was delivered, in quotation marks and
            // followed by a blank, beside the expected words.
            QVERIFY2(r.Problems.first().contains(S("\"%1\"").arg(count) + u' ')
                         && r.Problems.first().contains(expected),
                     qPrintable(r.Problems.first()));
            if (!expected.contains(S("keine ganze Zahl")))
                QVERIFY2(!r.Problems.first().contains(S("keine ganze Zahl")), qPrintable(r.Problems.first()));
            // The list of reservations is empty in this branch, so the first() calls below must
            // not be reached.
            return;
        }
        QCOMPARE(r.Problems, QStringList());
        QCOMPARE(r.Reservations.size(), 1);
        QCOMPARE(QString::number(r.Reservations.first().RoomStays->first().GuestCounts->first().Count), expected);
    }

    // One unreadable reservation is left out and named; the ones around it are read.
    void badReservation_leavesOnlyItselfOut()
    {
        // An empty ResGlobalInfo is enough for A and C to be read. B fails on a total inside its
        // global info, so the error has to travel up to the reservation.
        const QByteArray xml = S("<OTA_HotelResNotifRQ><HotelReservations>"
                                 "<HotelReservation><UniqueID ID=\"A\"/><ResGlobalInfo/></HotelReservation>"
                                 "<HotelReservation><UniqueID ID=\"B\"/><ResGlobalInfo><Total AmountAfterTax=\"1,5\"/>"
                                 "</ResGlobalInfo></HotelReservation>"
                                 "<HotelReservation><UniqueID ID=\"C\"/><ResGlobalInfo/></HotelReservation>"
                                 "</HotelReservations></OTA_HotelResNotifRQ>")
                                   .toUtf8();
        const THSReadResult r = RdRead(xml);
        QCOMPARE(r.Reservations.size(), 2);
        QCOMPARE(r.Reservations.at(0).UniqueID, S("A"));
        QCOMPARE(r.Reservations.at(1).UniqueID, S("C"));
        QCOMPARE(r.Problems.size(), 1);
        // The message names the reservation by its UniqueID and quotes the value unchanged, so it
        // can be found in the answer.
        QVERIFY2(r.Problems.first().contains(S("Reservierung B")) && r.Problems.first().contains(S("\"1,5\"")),
                 qPrintable(r.Problems.first()));
    }

    void noReservations_readsNothing()
    {
        // An answer without HotelReservations is a normal empty result, not a problem.
        const THSReadResult r = RdRead("<OTA_HotelResNotifRQ><Success/></OTA_HotelResNotifRQ>");
        QVERIFY(r.Reservations.isEmpty());
        QVERIFY(r.Problems.isEmpty());
    }

    // The published answer: every part where it belongs.
    void fixture_readsEveryPart()
    {
        const THSReadResult r = RdRead(HSTest::Fixture(S("resnotif_rq.xml")));
        QVERIFY(r.Problems.isEmpty());
        QCOMPARE(r.Reservations.size(), 2);
        const THSReservation &book = r.Reservations.first();
        QCOMPARE(book.ResStatus, hsrsBook);
        QCOMPARE(book.UniqueID, S("R-1001"));
        QCOMPARE(book.CreateDateTime, S("2027-04-20T09:15:00"));
        QCOMPARE(book.RoomStays->size(), 2);
        const THSRoomStay &first = book.RoomStays->first();
        QCOMPARE(first.RoomTypes->first().RoomDescricption, S("Doppelzimmer Seeblick"));
        QCOMPARE(first.RoomRates->first().Rates->at(1).BaseAmountAfterTax, 117.70);
        QCOMPARE(first.GuestCounts->size(), 2);
        QCOMPARE(first.CancelPenalties->first().Amount, 50.0);
        QCOMPARE(first.Comments->first().Text, S("Spaete Anreise"));
        QVERIFY(!book.RoomStays->at(1).RoomRates);
        // A guest's profile names the guest only.
        const THSProfile &guest = book.ResGuests->first().Profiles->first();
        QCOMPARE(guest.Customers->Surname, S("Gast"));
        QVERIFY(!guest.Companies);
        const THSResGlobalInfo &g = *book.ResGlobalInfo;
        const THSCustomer &anna = *g.Profiles->at(0).Customers;
        QCOMPARE(anna.NameTitle, S("Dr."));
        QCOMPARE(anna.Address->AddressLines, (QStringList{S("Seeweg 5"), S("Hinterhaus")})); // the second wins
        QCOMPARE(anna.Address->CountryCode, S("DE"));
        QCOMPARE(g.Profiles->at(1).Companies->CompanyName, S("Meier & Co KG"));
        QCOMPARE(g.Profiles->at(1).Companies->Address->AddressType, S("2"));
        QCOMPARE(g.HotelReservationIDs->first().ResID_Source, S("BookingCom"));
        // The blanks around the value survive reading, so the struct holds the id as it was
        // delivered.
        QCOMPARE(g.HotelReservationIDs->first().ResID_Value, S(" BK-4711 "));
        // The card's number and security code are not kept; the mask is.
        const THSGuaranteeAccepted &card = g.Guarantee->GuaranteesAccepted->first();
        QCOMPARE(card.CardNumber, S("XXXXXXXXXXXX1111"));
        QCOMPARE(card.SeriesCode, QString());
        QCOMPARE(card.CardHolderName, S("Anna Meier"));
        // An entry without card data is kept as an element with empty fields, not dropped from the
        // list.
        const THSGuaranteeAccepted &empty = g.Guarantee->GuaranteesAccepted->at(1);
        QVERIFY(empty.CardCode.isEmpty() && empty.CardNumber.isEmpty());
        QCOMPARE(r.Reservations.at(1).ResStatus, hsrsCancel);
    }

    void fixture_validates()
    {
        SKIP_WITHOUT_SCHEMAS();
        QCOMPARE(HSTest::SchemaErrors(HSTest::Fixture(S("resnotif_rq.xml")), S("2014A")), QStringList());
        QCOMPARE(HSTest::SchemaErrors(HSTest::Fixture(S("resnotif_rs.xml")), S("2014A")), QStringList());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestHSResReader)
#include "tst_hsresreader.moc"
