/*
 * Turns message numbers into request XML and parsed answers into a verdict, for both interface
 * versions. Two tables indexed by message number supply the root names and versions; a builder
 * looks up its row, writes the root and requestor header, adds the body that belongs to the
 * message and closes the document. Answers are read through small DOM helpers that compare element
 * names without their prefix, and JudgeOtaAnswer uses them to sort an answer into success, warning
 * or error. The only state kept between calls is the two tables, which are constant once built.
 */
#include "interfaces/hotelspider/otamessages.h"

#include "foundation/settings/configstatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDomElement>
#include <QXmlStreamWriter>

namespace {

// The arguments follow the field order of TOtaMessageRow, since the row is filled by position.
// Version 3's rows give no release and so carry an empty one.
TOtaMessageRow OtaRow(const char *url, const char *rq, const char *rs, const char *version,
                   const char *release = "")
{
    return {QString::fromLatin1(url), QString::fromLatin1(rq), QString::fromLatin1(rs),
            QString::fromLatin1(version), QString::fromLatin1(release)};
}

// Leaves the root element open on return: the caller writes the body into it and closes it.
// Everything opened below the root is closed here, so the body becomes a sibling of POS.
void OtaWriteHeader(QXmlStreamWriter &w, const TOtaMessageRow &row, const QString &language,
                 const QString &msgId, const QString &msgPwd, const QDateTime &now)
{
    w.writeStartElement(row.RequestRoot);
    // Now is written as it was handed in, without zone or offset.
    w.writeAttribute(QStringLiteral("TimeStamp"), now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    w.writeAttribute(QStringLiteral("Target"), QStringLiteral("Production"));
    w.writeAttribute(QStringLiteral("Version"), row.Version);
    w.writeAttribute(QStringLiteral("PrimaryLangID"), language);
    w.writeStartElement(QStringLiteral("POS"));
    w.writeStartElement(QStringLiteral("Source"));
    w.writeStartElement(QStringLiteral("RequestorID"));
    w.writeAttribute(QStringLiteral("ID"), msgId);
    w.writeAttribute(QStringLiteral("MessagePassword"), msgPwd);
    w.writeAttribute(QStringLiteral("ID_Context"), OtaIdContext());
    w.writeTextElement(QStringLiteral("CompanyName"), QStringLiteral("Quendel Software GmbH"));
    w.writeEndElement(); // RequestorID
    w.writeEmptyElement(QStringLiteral("BookingChannel"));
    // The writer keeps an empty element's tag open until the next element or text, so this
    // attribute still lands on BookingChannel, and the end after it closes Source.
    w.writeAttribute(QStringLiteral("Type"), QStringLiteral("4"));
    w.writeEndElement(); // Source
    w.writeEndElement(); // POS
}

// Adds to the element started last, so it must be called before that element gets a child or text.
// It works after writeStartElement and writeEmptyElement alike.
void OtaWriteHotel(QXmlStreamWriter &w, const THotelSpiderConfig &c)
{
    w.writeAttribute(QStringLiteral("HotelCode"), c.HotelCode);
    w.writeAttribute(QStringLiteral("HotelName"), c.HotelName);
}

// Writes one Inventory per entry, in list order. An empty list still gives an Inventories element
// with the hotel's attributes.
void OtaWriteInventories(QXmlStreamWriter &w, const THotelSpiderConfig &c,
                      const TListInventoryUpdate &list)
{
    w.writeStartElement(QStringLiteral("Inventories"));
    OtaWriteHotel(w, c);
    for (const TEntryInventoryUpdate &e : list) {
        w.writeStartElement(QStringLiteral("Inventory"));
        w.writeEmptyElement(QStringLiteral("StatusApplicationControl"));
        w.writeAttribute(QStringLiteral("InvCode"), e.HSRoomId);
        w.writeAttribute(QStringLiteral("Start"), e.HSStart);
        w.writeAttribute(QStringLiteral("End"), e.HSEnd);
        // Only the exact text "0" sends a count. Any other value closes the room for the period
        // with OffSellValue 1, and the entry's count, count type and action type are not sent.
        if (e.HSOffsell != u"0") {
            w.writeEmptyElement(QStringLiteral("OffSell"));
            w.writeAttribute(QStringLiteral("OffSellValue"), QStringLiteral("1"));
        } else {
            w.writeStartElement(QStringLiteral("InvCounts"));
            w.writeEmptyElement(QStringLiteral("InvCount"));
            w.writeAttribute(QStringLiteral("Count"), e.HSCount);
            w.writeAttribute(QStringLiteral("CountType"), e.HSCountType);
            w.writeAttribute(QStringLiteral("ActionType"), e.HSActionType);
            w.writeEndElement(); // InvCounts
        }
        w.writeEndElement(); // Inventory
    }
    w.writeEndElement(); // Inventories
}

void OtaWriteDescriptiveInfo(QXmlStreamWriter &w, const THotelSpiderConfig &c)
{
    w.writeStartElement(QStringLiteral("HotelDescriptiveInfos"));
    w.writeStartElement(QStringLiteral("HotelDescriptiveInfo"));
    OtaWriteHotel(w, c);
    w.writeEmptyElement(QStringLiteral("FacilityInfo"));
    w.writeAttribute(QStringLiteral("SendGuestRooms"), QStringLiteral("true"));
    // FacilityInfo was written as an empty element and needs no end of its own; the two ends close
    // HotelDescriptiveInfo and HotelDescriptiveInfos.
    w.writeEndElement();
    w.writeEndElement();
}

// Asks for undelivered reservations. Version 4 passes withDate true and narrows the request by
// creation date; version 3 passes false and sends the selection type alone.
void OtaWriteReadRequest(QXmlStreamWriter &w, const THotelSpiderConfig &c, bool withDate)
{
    w.writeStartElement(QStringLiteral("ReadRequests"));
    w.writeStartElement(QStringLiteral("HotelReadRequest"));
    OtaWriteHotel(w, c);
    w.writeEmptyElement(QStringLiteral("SelectionCriteria"));
    w.writeAttribute(QStringLiteral("SelectionType"), QStringLiteral("Undelivered"));
    if (withDate) {
        w.writeAttribute(QStringLiteral("DateType"), QStringLiteral("CreateDate"));
        // Only the day counts: the time part of ReadResFromDate is dropped.
        w.writeAttribute(QStringLiteral("Start"),
                         c.ReadResFromDate.date().toString(QStringLiteral("yyyy-MM-dd")));
    }
    w.writeEndElement();
    w.writeEndElement();
}

// The schema allows no empty id attribute: one without a value is left out.
void OtaWriteIdAttribute(QXmlStreamWriter &w, const QString &name, const QString &value)
{
    if (!value.isEmpty())
        w.writeAttribute(name, value);
}

// Writes one HotelReservation per confirmation, holding just the IDs that tell the channel manager
// which booking is meant. A confirmation without a usable ID still gets its element, with an empty
// HotelReservationIDs.
void OtaWriteConfirmations(QXmlStreamWriter &w, const QList<THSResConfirmation> &list)
{
    w.writeEmptyElement(QStringLiteral("Success"));
    w.writeStartElement(QStringLiteral("HotelReservations"));
    for (const THSResConfirmation &c : list) {
        w.writeStartElement(QStringLiteral("HotelReservation"));
        w.writeStartElement(QStringLiteral("ResGlobalInfo"));
        w.writeStartElement(QStringLiteral("HotelReservationIDs"));
        for (const THSHotelReservationID &id : c.IDs) {
            const int type = id.ResID_Type;
            // Types other than these four are not sent back. A reservation with IDs of types 10,
            // 14 and 16 is confirmed with the first two.
            if (type != 10 && type != 14 && type != 15 && type != 34)
                continue;
            w.writeEmptyElement(QStringLiteral("HotelReservationID"));
            if (type == 10) {
                w.writeAttribute(QStringLiteral("ResID_Type"), QStringLiteral("10"));
                // Type 10 goes out exactly as stored, while the values of the other types are
                // trimmed.
                OtaWriteIdAttribute(w, QStringLiteral("ResID_Value"), id.ResID_Value);
            } else if (type == 34) {
                // The channel manager knows this ID under type 40.
                w.writeAttribute(QStringLiteral("ResID_Type"), QStringLiteral("40"));
                // Trimming comes before the test for empty, so a value of blanks alone leaves the
                // attribute out as well.
                OtaWriteIdAttribute(w, QStringLiteral("ResID_Value"), id.ResID_Value.trimmed());
            } else {
                // Types 14 and 15 keep their number and are the ones sent with source and source
                // context.
                w.writeAttribute(QStringLiteral("ResID_Type"), QString::number(type));
                OtaWriteIdAttribute(w, QStringLiteral("ResID_Source"), id.ResID_Source);
                OtaWriteIdAttribute(w, QStringLiteral("ResID_SourceContext"), id.ResID_SourceContext);
                OtaWriteIdAttribute(w, QStringLiteral("ResID_Value"), id.ResID_Value.trimmed());
            }
        }
        w.writeEndElement(); // HotelReservationIDs
        w.writeEndElement(); // ResGlobalInfo
        w.writeEndElement(); // HotelReservation
    }
    w.writeEndElement(); // HotelReservations
}

QString OtaLanguageOf(const THotelSpiderConfig &c)
{
    // The dialog shows an unset language as English.
    return c.Language.isEmpty() ? QStringLiteral("en") : c.Language;
}

} // namespace

// A row's position is its message number, so rows must not be moved or removed: BuildOtaRequest
// takes row 6 for the read request. The answer to that message has the root OTA_HotelResNotifRQ, a
// request by name, and row 7 has the same root in both directions because the confirmation is
// itself a response message.
const TOtaMessageTable &InitOtaMessageTable()
{
    static const TOtaMessageTable table = {
        OtaRow("OTA_HotelDescriptiveInfoRQ", "OTA_HotelDescriptiveInfoRQ", "OTA_HotelDescriptiveInfoRS", "1.000", "2009A"),
        OtaRow("OTA_HotelRatePlanRQ", "OTA_HotelRatePlanRQ", "OTA_HotelRatePlanRS", "1.000", "2014A"),
        OtaRow("OTA_HotelInvCount", "OTA_HotelInvCountRQ", "OTA_HotelInvCountRS", "1.000", "2009A"),
        OtaRow("OTA_HotelInvCountNotif", "OTA_HotelInvCountNotifRQ", "OTA_HotelInvCountNotifRS", "1.000", "2009A"),
        OtaRow("OTA_HotelRatePlanNotif", "OTA_HotelRatePlanNotifRQ", "OTA_HotelRatePlanNotifRS", "1.000", "2009A"),
        OtaRow("OTA_HotelBookingRuleNotif", "OTA_HotelBookingRuleNotifRQ", "OTA_HotelBookingRuleNotifRS", "1.000", "2009A"),
        OtaRow("OTA_ReadRQ", "OTA_ReadRQ", "OTA_HotelResNotifRQ", "1.000", "2014A"),
        OtaRow("OTA_HotelResNotifRS", "OTA_HotelResNotifRS", "OTA_HotelResNotifRS", "1.000", "2014A"),
        OtaRow("OTA_PingRQ", "OTA_PingRQ", "OTA_PingRS", "1.000", "2009A"),
    };
    return table;
}

// Positions mean the same as in version 4's table, but the rows end at 7: there is no ping. The
// read request is the one row with version 2.000, and it shares its url with the confirmation.
const TOtaMessageTable &InitOtaMessageTableV3()
{
    static const TOtaMessageTable table = {
        OtaRow("OTA_HotelDescriptiveInfo", "OTA_HotelDescriptiveInfoRQ", "OTA_HotelDescriptiveInfoRS", "1.000"),
        OtaRow("OTA_HotelRatePlan", "OTA_HotelRatePlanRQ", "OTA_HotelRatePlanRS", "1.000"),
        OtaRow("OTA_HotelInvCount", "OTA_HotelInvCountRQ", "OTA_HotelInvCountRS", "1.000"),
        OtaRow("OTA_HotelInvCountNotif", "OTA_HotelInvCountNotifRQ", "OTA_HotelInvCountNotifRS", "1.000"),
        OtaRow("OTA_HotelRatePlanNotif", "OTA_HotelRatePlanNotifRQ", "OTA_HotelRatePlanNotifRS", "1.000"),
        OtaRow("OTA_HotelBookingRuleNotif", "OTA_HotelBookingRuleNotifRQ", "OTA_HotelBookingRuleNotifRS", "1.000"),
        OtaRow("OTA_HotelResNotif", "OTA_ReadRQ", "OTA_HotelResNotifRQ", "2.000"),
        OtaRow("OTA_HotelResNotif", "OTA_HotelResNotifRS", "OTA_HotelResNotifRS", "1.000"),
    };
    return table;
}

// Returns the message number of the first row whose root matches exactly, case included, or -1.
// Any Kind other than "Response" searches the request roots. With version 4's table, "OTA_ReadRQ"
// as a request and "OTA_HotelResNotifRQ" as a response both give 6.
int FindOtaMessage(const TOtaMessageTable &Table, const QString &Kind, const QString &Root)
{
    const bool response = Kind == u"Response";
    for (int i = 0; i < Table.size(); ++i)
        if ((response ? Table.at(i).ResponseRoot : Table.at(i).RequestRoot) == Root)
            return i;
    return -1;
}

// Accepts the numbers for which BuildOtaRequest writes a body and refuses those that would go out
// as a bare header. The range test comes with it, so an accepted number has a row in version 4's
// table.
bool IsSendableOtaMessage(int MsgNo)
{
    return MsgNo >= hsmDescriptiveInfo && MsgNo <= hsmPing && MsgNo != hsmInvCount
           && MsgNo != hsmRatePlanNotif && MsgNo != hsmBookingRuleNotif;
}

QString OtaIdContext()
{
    // applicationFilePath needs an application object, so without one an empty path is passed on.
    const QString self = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QString();
    return TConfigStatus::GetFileVersionString(self, QStringLiteral("FileDescription"));
}

// MsgNo must be a row of version 4's table, as there is no fallback for other numbers. Data
// matters to two messages only: Inventory to the inventory notification and Confirmations to the
// reservation confirmation. The time comes from the caller, not from the clock.
QByteArray BuildOtaRequest(int MsgNo, const THotelSpiderConfig &Config, const TOtaRequestData &Data,
                           const QDateTime &Now)
{
    const TOtaMessageTable &table = InitOtaMessageTable();
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    const TOtaMessageRow &row = table.at(MsgNo);
    OtaWriteHeader(w, row, OtaLanguageOf(Config), Config.MsgID, Config.MsgPwd, Now);
    // The body is chosen by the row's request root. As each root occurs once in that column, the
    // search gives MsgNo back; a second row with the same root would get the body of the first.
    switch (FindOtaMessage(table, QStringLiteral("Request"), row.RequestRoot)) {
    case hsmDescriptiveInfo:
        OtaWriteDescriptiveInfo(w, Config);
        break;
    case hsmRatePlan:
        w.writeStartElement(QStringLiteral("RatePlans"));
        w.writeStartElement(QStringLiteral("RatePlan"));
        w.writeEmptyElement(QStringLiteral("HotelRef"));
        // Puts the hotel's attributes on HotelRef, whose tag is still open; the two ends that
        // follow close RatePlan and RatePlans.
        OtaWriteHotel(w, Config);
        w.writeEndElement();
        w.writeEndElement();
        break;
    case hsmInvCountNotif:
        OtaWriteInventories(w, Config, Data.Inventory);
        break;
    case hsmRead:
        OtaWriteReadRequest(w, Config, true);
        break;
    case hsmResConfirm:
        OtaWriteConfirmations(w, Data.Confirmations);
        break;
    case hsmPing:
        w.writeTextElement(QStringLiteral("EchoData"), QStringLiteral("Go ahead, make my Day!"));
        break;
    default:
        break; // 2, 4, 5: the header alone
    }
    // Closes the root opened by OtaWriteHeader, which is why each case above must close whatever
    // it opened itself.
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Differs from version 4 in that the body is chosen by MsgNo directly, the language is fixed to
// English and the read request has no start date. Messages without a case here, such as the rate
// plan request, consist of the header alone. MsgNo must be 0 to 7.
QByteArray BuildOtaRequestV3(int MsgNo, const THotelSpiderConfig &Config,
                             const TListInventoryUpdate &Inventory, const QDateTime &Now)
{
    const TOtaMessageTable &table = InitOtaMessageTableV3();
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    const TOtaMessageRow &row = table.at(MsgNo);
    // The requestor's ID and password are the installation's settings, as in version 4.
    OtaWriteHeader(w, row, QStringLiteral("en"), Config.MsgID, Config.MsgPwd, Now);
    switch (MsgNo) {
    case hsmDescriptiveInfo:
        OtaWriteDescriptiveInfo(w, Config);
        break;
    case hsmInvCountNotif:
        OtaWriteInventories(w, Config, Inventory);
        break;
    case hsmRead:
        OtaWriteReadRequest(w, Config, false);
        break;
    default:
        break;
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// localName is empty for elements parsed without namespace processing; the tag name then serves,
// cut after its last colon. "ota:Success" and "Success" both give "Success", so callers need not
// know how the document was parsed.
QString OtaName(const QDomElement &e)
{
    const QString local = e.localName();
    return local.isEmpty() ? e.tagName().section(u':', -1) : local;
}

bool OtaIs(const QDomElement &e, TOtaName name)
{
    return OtaName(e) == name.View();
}

// Looks at direct children only and returns the first match, or a null element when there is none.
// A null parent has no children and gives null too, so calls can be nested without a check between
// them.
QDomElement OtaChild(const QDomElement &parent, TOtaName name)
{
    for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (OtaIs(c, name))
            return c;
    return {};
}

// A missing attribute and one that is present but empty both come back as empty text;
// OtaHasAttribute tells them apart.
QString OtaAttribute(const QDomElement &e, TOtaName name)
{
    return e.attribute(name.Text());
}

bool OtaHasAttribute(const QDomElement &e, TOtaName name)
{
    return !e.isNull() && e.hasAttribute(name.Text());
}

// The tests run in order of precedence: a Success child settles the matter first, and warnings or
// errors beside it are not collected. An answer that matches no test keeps the defaults of
// TOtaJudgement, with only Root filled in.
TOtaJudgement JudgeOtaAnswer(const QDomElement &Root, bool V4)
{
    TOtaJudgement j;
    j.Root = OtaName(Root);
    if (!OtaChild(Root, "Success").isNull()
        || (V4 && j.Root == u"OTA_HotelInvCountRS")) {
        j.Success = true;
        j.Status = tsSuccess;
        return j;
    }
    // Both blocks are looked up ahead of the loop because the test for a reservation notification
    // needs to know that neither exists.
    const QDomElement firstWarnings = OtaChild(Root, "Warnings");
    const QDomElement firstErrors = OtaChild(Root, "Errors");
    // A reservation notification as the schema has it carries no "Success": without warnings
    // or errors it is read, or the reservations waiting would never be read.
    if (V4 && j.Root == u"OTA_HotelResNotifRQ" && firstWarnings.isNull() && firstErrors.isNull()) {
        j.Success = true;
        j.Status = tsSuccess;
        return j;
    }
    for (QDomElement c = Root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const bool warnings = OtaIs(c, "Warnings");
        if (!warnings && !OtaIs(c, "Errors"))
            continue;
        // The block that comes later in the document decides the status: Warnings followed by
        // Errors ends as tsError, with the texts of both lists kept. Success is not set on this
        // path.
        j.Status = warnings ? tsWarning : tsError;
        const QDomElement &first = warnings ? firstWarnings : firstErrors;
        const TOtaName item = warnings ? TOtaName("Warning") : TOtaName("Error");
        // Children with another name are passed over, and text() joins all text nested inside an
        // item into one entry.
        for (QDomElement e = first.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (OtaIs(e, item))
                (warnings ? j.Warnings : j.Errors) << e.text();
    }
    return j;
}
