/*
 * Tests how OTA requests are built and how answers are judged, for the two versions v4 and v3.
 * Requests are made from fixed settings and a fixed time, flattened by OtaOutline into one line an
 * element and compared with the expected lines. Requests and stored answers are also held against
 * the OTA schemas where these are at hand. Finding a message by its kind and root element, and
 * judging an answer as success, warning, error or unknown, run from tables of rows.
 */
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/otamessages.h"

#include <QDomDocument>
#include <QTest>
#include <QXmlStreamReader>


namespace {

// A fixed time makes the TimeStamp attribute predictable: 2026-12-14T09:30:05.
const QDateTime kOtaNow(QDate(2026, 12, 14), QTime(9, 30, 5));

// The hotel name has quotes and an ampersand on purpose: unless the builder escapes them, the XML
// does not read back to the same name. Version 4 is a setting of the interface and not the Version
// attribute of the requests, which is 1.000.
THotelSpiderConfig OtaSettings()
{
    THotelSpiderConfig c;
    c.Version = 4;
    c.HotelCode = S("H123");
    c.HotelName = S("Hotel \"Am See\" & Spa");
    c.MsgID = S("gastrion");
    c.MsgPwd = S("geheim42");
    c.Language = S("de");
    c.ReadResFromDate = TDateTime::fromDate(QDate(2026, 11, 1));
    return c;
}

// The values in order are room type, first day, last day, count, count type, action type and the
// off-sell text. The last one decides whether the count is sent at all.
TEntryInventoryUpdate OtaEntry(const char *room, const char *count, const char *offsell)
{
    return {S(room), S("2026-12-14"), S("2026-12-20"), S(count), S("14"), S("Allocation"), S(offsell)};
}

// Each element below root as "Name attr=value ..." in document order, attributes in order.
QStringList OtaOutline(const QByteArray &xml)
{
    // The root itself is the first line, so the expected lists count from it. Nesting and text
    // content are not shown, and namespace declarations do not appear among the attributes. Values
    // come back unescaped.
    QStringList out;
    QXmlStreamReader r(xml);
    // atEnd() also turns true on a parse error, so malformed XML gives a shorter outline and fails
    // the comparison instead of looping on.
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString line = r.name().toString();
        for (const QXmlStreamAttribute &a : r.attributes())
            line += u' ' + a.name().toString() + u'=' + a.value().toString();
        out << line;
    }
    return out;
}

// One confirmation with four ids that are treated differently: 14 with source and context, 16 that
// is left out, 34 that goes out under another number, and 10 whose blanks must survive. The blanks
// around the values are there to show which types are trimmed.
QList<THSResConfirmation> OtaConfirmations()
{
    THSResConfirmation c;
    c.EchoToken = S("{11111111-2222-3333-4444-555555555555}");
    c.IDs = {{14, S("Booking.com"), S("BDC"), S("  4711  "), {}},
             {16, S("X"), S("Y"), S("skipped"), {}},
             {34, S(""), S(""), S(" 99 "), {}},
             {10, S(""), S(""), S(" {GUID} "), {}}};
    return {c};
}

} // namespace

class TestOtaMessages : public QObject
{
    Q_OBJECT

private slots:
    // Kind and root together pick the row, and -1 means that no row fits. A reservations answer
    // has a root ending in RQ and a confirmation request one ending in RS, so the ending does not
    // tell the direction.
    void findOtaMessage_data()
    {
        QTest::addColumn<bool>("v4");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("row");
        QTest::newRow("v4 reservations answer") << true << S("Response") << S("OTA_HotelResNotifRQ") << 6;
        QTest::newRow("v4 confirmation request") << true << S("Request") << S("OTA_HotelResNotifRS") << 7;
        QTest::newRow("v4 confirmation answer: first row") << true << S("Response") << S("OTA_HotelResNotifRS") << 7;
        QTest::newRow("v4 ping") << true << S("Response") << S("OTA_PingRS") << 8;
        QTest::newRow("any other kind is a request") << true << S("x") << S("OTA_PingRQ") << 8;
        QTest::newRow("case counts") << true << S("Response") << S("ota_pingrs") << -1;
        QTest::newRow("unknown") << true << S("Response") << S("OTA_Other") << -1;
        QTest::newRow("v3 read request") << false << S("Request") << S("OTA_ReadRQ") << 6;
        QTest::newRow("v3 reservations answer") << false << S("Response") << S("OTA_HotelResNotifRQ") << 6;
        QTest::newRow("v3 has no ping") << false << S("Response") << S("OTA_PingRS") << -1;
    }
    void findOtaMessage()
    {
        QFETCH(bool, v4);
        QFETCH(QString, kind);
        QFETCH(QString, root);
        QFETCH(int, row);
        QCOMPARE(FindOtaMessage(v4 ? InitOtaMessageTable() : InitOtaMessageTableV3(), kind, root), row);
    }

    // -1 and 9 lie just outside the numbers 0 to 8; 2, 4 and 5 lie within them but are not for
    // sending.
    void sendable_data()
    {
        QTest::addColumn<int>("msg");
        QTest::addColumn<bool>("sendable");
        for (int m : {-1, 9, 2, 4, 5})
            QTest::addRow("%d", m) << m << false;
        for (int m : {0, 1, 3, 6, 7, 8})
            QTest::addRow("%d", m) << m << true;
    }
    void sendable()
    {
        QFETCH(int, msg);
        QFETCH(bool, sendable);
        QCOMPARE(IsSendableOtaMessage(msg), sendable);
    }

    void header_carriesSettingsInOrder()
    {
        // A ping has no data of its own, which leaves the header and a single EchoData element to
        // compare.
        const QByteArray xml = BuildOtaRequest(hsmPing, OtaSettings(), {}, kOtaNow);
        QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        QCOMPARE(OtaOutline(xml),
                 (QStringList{S("OTA_PingRQ TimeStamp=2026-12-14T09:30:05 Target=Production "
                                "Version=1.000 PrimaryLangID=de"),
                              S("POS"), S("Source"),
                              S("RequestorID ID=gastrion MessagePassword=geheim42 ID_Context=")
                                  + OtaIdContext(),
                              S("CompanyName"), S("BookingChannel Type=4"), S("EchoData")}));
        // The expected line above is built with the same function, so it would also match an empty
        // context; this check rules that out.
        QVERIFY(!OtaIdContext().isEmpty());
    }

    // The settings carry a start date for reading reservations in the rows of both versions.
    // Version 4 sends it as DateType and Start, while v3 leaves both out.
    void bodies_data()
    {
        QTest::addColumn<int>("msg");
        QTest::addColumn<bool>("v4");
        QTest::addColumn<QStringList>("body");
        const QString hotel = S("HotelCode=H123 HotelName=Hotel \"Am See\" & Spa");
        QTest::newRow("0") << 0 << true
                           << QStringList{S("HotelDescriptiveInfos"), S("HotelDescriptiveInfo ") + hotel,
                                          S("FacilityInfo SendGuestRooms=true")};
        QTest::newRow("1") << 1 << true
                           << QStringList{S("RatePlans"), S("RatePlan"), S("HotelRef ") + hotel};
        // An empty list is enough here, since mid() past the end of the outline is empty as well.
        QTest::newRow("2 has none") << 2 << true << QStringList{};
        QTest::newRow("6") << 6 << true
                           << QStringList{S("ReadRequests"), S("HotelReadRequest ") + hotel,
                                          S("SelectionCriteria SelectionType=Undelivered "
                                            "DateType=CreateDate Start=2026-11-01")};
        QTest::newRow("v3 6 without dates")
            << 6 << false
            << QStringList{S("ReadRequests"), S("HotelReadRequest ") + hotel,
                           S("SelectionCriteria SelectionType=Undelivered")};
        QTest::newRow("v3 0") << 0 << false
                              << QStringList{S("HotelDescriptiveInfos"), S("HotelDescriptiveInfo ") + hotel,
                                             S("FacilityInfo SendGuestRooms=true")};
    }
    void bodies()
    {
        QFETCH(int, msg);
        QFETCH(bool, v4);
        QFETCH(QStringList, body);
        const QByteArray xml = v4 ? BuildOtaRequest(msg, OtaSettings(), {}, kOtaNow)
                                  : BuildOtaRequestV3(msg, OtaSettings(), {}, kOtaNow);
        // The header's six elements come first.
        QCOMPARE(OtaOutline(xml).mid(6), body);
    }

    // The settings say "de", yet v3 sends "en". The credentials are still taken from the settings.
    void v3_fixedLanguage()
    {
        const QStringList outline = OtaOutline(BuildOtaRequestV3(3, OtaSettings(), {}, kOtaNow));
        QCOMPARE(outline.first(), S("OTA_HotelInvCountNotifRQ TimeStamp=2026-12-14T09:30:05 "
                                    "Target=Production Version=1.000 PrimaryLangID=en"));
        QVERIFY(outline.contains(S("RequestorID ID=gastrion MessagePassword=geheim42 ID_Context=")
                                 + OtaIdContext()));
    }

    // "0" sends a count; any other text closes the room type.
    void inventory_countOrOffSell()
    {
        // The counts beside a closed room type are there to be dropped: the 3 of RT-EZ and the 2
        // of RT-SU must not show up. The text "x" is not passed on either; OffSellValue is 1 in
        // both cases.
        const TOtaRequestData data{{OtaEntry("RT-DZ", "-1", "0"), OtaEntry("RT-EZ", "3", "1"),
                                    OtaEntry("RT-SU", "2", "x")},
                                   {}};
        QCOMPARE(OtaOutline(BuildOtaRequest(3, OtaSettings(), data, kOtaNow)).mid(6),
                 (QStringList{S("Inventories HotelCode=H123 HotelName=Hotel \"Am See\" & Spa"),
                              S("Inventory"),
                              S("StatusApplicationControl InvCode=RT-DZ Start=2026-12-14 End=2026-12-20"),
                              S("InvCounts"), S("InvCount Count=-1 CountType=14 ActionType=Allocation"),
                              S("Inventory"),
                              S("StatusApplicationControl InvCode=RT-EZ Start=2026-12-14 End=2026-12-20"),
                              S("OffSell OffSellValue=1"),
                              S("Inventory"),
                              S("StatusApplicationControl InvCode=RT-SU Start=2026-12-14 End=2026-12-20"),
                              S("OffSell OffSellValue=1")}));
    }

    // Types 10, 14, 15 and 34 are sent, 34 as 40; only type 10 keeps its blanks.
    void confirmation_idsByType()
    {
        const TOtaRequestData data{{}, OtaConfirmations()};
        // The id of type 16 leaves no trace, and the order of the others is kept. " 99 " becomes
        // 99, while " {GUID} " goes out with its blanks.
        QCOMPARE(OtaOutline(BuildOtaRequest(7, OtaSettings(), data, kOtaNow)).mid(6),
                 (QStringList{S("Success"), S("HotelReservations"), S("HotelReservation"),
                              S("ResGlobalInfo"), S("HotelReservationIDs"),
                              S("HotelReservationID ResID_Type=14 ResID_Source=Booking.com "
                                "ResID_SourceContext=BDC ResID_Value=4711"),
                              S("HotelReservationID ResID_Type=40 ResID_Value=99"),
                              S("HotelReservationID ResID_Type=10 ResID_Value= {GUID} ")}));
    }

    // An id that arrived without source or context is confirmed without those attributes,
    // never with an empty one, which the schema forbids.
    void confirmation_leavesEmptyAttributesOut()
    {
        THSResConfirmation c;
        c.EchoToken = S("{11111111-2222-3333-4444-555555555555}");
        // The value of type 34 is nothing but blanks. Trimming empties it, so ResID_Value is left
        // out as well and only the type, sent as 40, remains.
        c.IDs = {{14, S(""), S(""), S("4711"), {}}, {15, S("Expedia"), S(""), S(" 12 "), {}},
                 {34, S(""), S(""), S("  "), {}}, {10, S(""), S(""), c.EchoToken, {}}};
        const QByteArray xml = BuildOtaRequest(7, OtaSettings(), {{}, {c}}, kOtaNow);
        // Index 11 skips the six header lines and the five from Success to HotelReservationIDs, so
        // the list starts with the first id.
        QCOMPARE(OtaOutline(xml).mid(11),
                 (QStringList{S("HotelReservationID ResID_Type=14 ResID_Value=4711"),
                              S("HotelReservationID ResID_Type=15 ResID_Source=Expedia ResID_Value=12"),
                              S("HotelReservationID ResID_Type=40"),
                              S("HotelReservationID ResID_Type=10 ResID_Value=") + c.EchoToken}));
        // The comparison above needs no schemas, so just this part depends on them and the test
        // still counts without them.
        if (!HSTest::SchemaDir().isEmpty())
            QCOMPARE(HSTest::SchemaErrors(xml, S("2014A")), QStringList());
    }

    // The release belongs to the message and the version: 1, 6 and 7 of v4 are checked against
    // 2014A, whereas 6 of v3 is checked against 2009A. Messages 2, 4 and 5 are absent because they
    // are not sendable.
    void requests_passTheSchemas_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("release");
        const THotelSpiderConfig c = OtaSettings();
        // One entry with a count and one closed room type, so both forms of an Inventory element
        // meet the schema.
        const TOtaRequestData inventory{{OtaEntry("RT-DZ", "-1", "0"), OtaEntry("RT-EZ", "0", "1")}, {}};
        QTest::newRow("0") << BuildOtaRequest(0, c, {}, kOtaNow) << S("2009A");
        QTest::newRow("1") << BuildOtaRequest(1, c, {}, kOtaNow) << S("2014A");
        QTest::newRow("3") << BuildOtaRequest(3, c, inventory, kOtaNow) << S("2009A");
        QTest::newRow("6") << BuildOtaRequest(6, c, {}, kOtaNow) << S("2014A");
        QTest::newRow("7") << BuildOtaRequest(7, c, {{}, OtaConfirmations()}, kOtaNow) << S("2014A");
        QTest::newRow("8") << BuildOtaRequest(8, c, {}, kOtaNow) << S("2009A");
        QTest::newRow("v3 0") << BuildOtaRequestV3(0, c, {}, kOtaNow) << S("2009A");
        // The v3 builder takes the list of inventory entries itself, not the whole request data.
        QTest::newRow("v3 3") << BuildOtaRequestV3(3, c, inventory.Inventory, kOtaNow) << S("2009A");
        QTest::newRow("v3 6") << BuildOtaRequestV3(6, c, {}, kOtaNow) << S("2009A");
    }
    void requests_passTheSchemas()
    {
        SKIP_WITHOUT_SCHEMAS();
        QFETCH(QByteArray, xml);
        QFETCH(QString, release);
        QCOMPARE(HSTest::SchemaErrors(xml, release), QStringList());
    }

    // The check itself finds a fault: a request without hotel code breaks the schema.
    void schemaCheck_findsAnEmptyHotelCode()
    {
        SKIP_WITHOUT_SCHEMAS();
        // The same request with its hotel code passes as row "0" above, so the errors expected
        // here come from the cleared code. If the check reported nothing at all, the schema tests
        // would pass without proving anything.
        THotelSpiderConfig c = OtaSettings();
        c.HotelCode.clear();
        QVERIFY(!HSTest::SchemaErrors(BuildOtaRequest(0, c, {}, kOtaNow), S("2009A")).isEmpty());
    }

    // Refusals and warnings are among the stored answers, not just plain successes, so the error
    // forms are held to the schema too.
    void answerFixtures_passTheSchemas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("release");
        QTest::newRow("descriptive info") << S("descriptiveinfo_rs.xml") << S("2009A");
        QTest::newRow("rate plans") << S("rateplan_rs.xml") << S("2014A");
        QTest::newRow("ping") << S("ping_rs.xml") << S("2009A");
        QTest::newRow("availability") << S("invcountnotif_rs.xml") << S("2009A");
        QTest::newRow("availability refused") << S("invcountnotif_errors_rs.xml") << S("2009A");
        QTest::newRow("availability with warnings")
            << S("invcountnotif_success_warnings_rs.xml") << S("2009A");
    }
    void answerFixtures_passTheSchemas()
    {
        SKIP_WITHOUT_SCHEMAS();
        QFETCH(QString, file);
        QFETCH(QString, release);
        QCOMPARE(HSTest::SchemaErrors(HSTest::Fixture(file), release), QStringList());
    }

    // With both Errors and Warnings in an answer, the block that comes later sets the status,
    // while the texts of both are kept. The warning beside a Success is not listed, and the status
    // stays success.
    void judge_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("v4");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("success with warnings")
            << S("<R><Success/><Warnings><Warning>w</Warning></Warnings></R>") << true
            << int(tsSuccess) << QStringList() << QStringList();
        QTest::newRow("errors after warnings")
            << S("<R><Warnings><Warning>w</Warning></Warnings><Errors><Error>e1</Error>"
                 "<Error>e2</Error></Errors></R>")
            << true << int(tsError) << QStringList{S("w")} << QStringList{S("e1"), S("e2")};
        QTest::newRow("warnings after errors")
            << S("<R><Errors><Error>e</Error></Errors><Warnings><Warning>w</Warning></Warnings></R>")
            << true << int(tsWarning) << QStringList{S("w")} << QStringList{S("e")};
        QTest::newRow("neither") << S("<R><Other/></R>") << true << int(tsUnknown)
                                 << QStringList() << QStringList();
        // In v4 an availability query answer counts as success although it has no Success element;
        // v3 makes no such exception and returns unknown.
        QTest::newRow("availability query without success")
            << S("<OTA_HotelInvCountRS/>") << true << int(tsSuccess) << QStringList() << QStringList();
        QTest::newRow("v3: availability query is judged")
            << S("<OTA_HotelInvCountRS/>") << false << int(tsUnknown) << QStringList() << QStringList();
        // A reservations answer has no Success element either, so its absence is no failure.
        // Errors in it still count, as the next row shows.
        QTest::newRow("reservations as the schema has them")
            << S("<OTA_HotelResNotifRQ><HotelReservations/></OTA_HotelResNotifRQ>") << true << int(tsSuccess)
            << QStringList() << QStringList();
        QTest::newRow("reservations with errors")
            << S("<OTA_HotelResNotifRQ><Errors><Error>e</Error></Errors></OTA_HotelResNotifRQ>") << true
            << int(tsError) << QStringList() << QStringList{S("e")};
        // A Success further down belongs to some inner element and must not decide for the whole
        // answer.
        QTest::newRow("success only as a direct child")
            << S("<R><X><Success/></X></R>") << true << int(tsUnknown) << QStringList() << QStringList();
        QTest::newRow("namespaced")
            << S("<R xmlns=\"http://www.opentravel.org/OTA/2003/05\"><Errors><Error>e</Error>"
                 "</Errors></R>")
            << true << int(tsError) << QStringList() << QStringList{S("e")};
    }
    void judge()
    {
        QFETCH(QString, answer);
        QFETCH(bool, v4);
        QFETCH(int, status);
        QFETCH(QStringList, warnings);
        QFETCH(QStringList, errors);
        QDomDocument doc;
        // The second argument turns on namespace processing, so the elements carry local names and
        // a namespace URI, as the namespaced row needs.
        QVERIFY(doc.setContent(answer, true));
        const TOtaJudgement j = JudgeOtaAnswer(doc.documentElement(), v4);
        // The status travels through the table as an int, which spares the enum a metatype
        // registration for QFETCH.
        QCOMPARE(int(j.Status), status);
        // The flag is true for tsSuccess alone; a warning or an unknown answer leaves it false.
        QCOMPARE(j.Success, status == tsSuccess);
        QCOMPARE(j.Warnings, warnings);
        QCOMPARE(j.Errors, errors);
    }
};

// The tests need no GUI, so a QCoreApplication is enough. The moc file must be included after the
// class, which is declared in this source file.
QTEST_GUILESS_MAIN(TestOtaMessages)
#include "tst_otamessages.moc"
