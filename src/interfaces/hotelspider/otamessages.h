#pragma once

#include "foundation/settings/interfacesettings.h"
#include "interfaces/hotelspider/otareadnames.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QDomElement;

// The channel manager's OTA messages: the message table of each interface version, the request
// documents and the judging of an answer. Nothing here posts or touches the database.

// Message numbers (rows of the table), the same in both versions.
enum THSMessage {
    hsmDescriptiveInfo = 0,
    hsmRatePlan = 1,
    hsmInvCount = 2,
    hsmInvCountNotif = 3,
    hsmRatePlanNotif = 4,
    hsmBookingRuleNotif = 5,
    hsmRead = 6,
    hsmResConfirm = 7,
    hsmPing = 8,
};

struct TOtaMessageRow
{
    QString UrlPart;
    QString RequestRoot;
    QString ResponseRoot;
    QString Version;
    QString Release; // version 4 only
};
using TOtaMessageTable = QList<TOtaMessageRow>;

// Version 4: nine rows, 0 to 8; version 3: eight rows, 0 to 7.
const TOtaMessageTable &InitOtaMessageTable();
const TOtaMessageTable &InitOtaMessageTableV3();
// The first row whose response root (Kind "Response") or request root (any other kind) is Root,
// compared exactly; -1 when there is none.
int FindOtaMessage(const TOtaMessageTable &Table, const QString &Kind, const QString &Root);
// Numbers a single-message transfer may send: 0 to 8 except 2, 4 and 5, which have no body.
bool IsSendableOtaMessage(int MsgNo);

// One availability statement: from HSStart to HSEnd ("yyyy-mm-dd", both days included) the
// room type HSRoomId has HSCount rooms of count type HSCountType ("1" rooms in all, "14" free).
struct TEntryInventoryUpdate
{
    QString HSRoomId;
    QString HSStart;
    QString HSEnd;
    QString HSCount;
    QString HSCountType;
    QString HSActionType;
    QString HSOffsell;

    bool operator==(const TEntryInventoryUpdate &) const = default;
};
using TListInventoryUpdate = QList<TEntryInventoryUpdate>;

// One reservation ID of a received reservation, and the confirmation of one reservation.
struct THSHotelReservationID
{
    bool operator==(const THSHotelReservationID &) const = default;
    int ResID_Type = 0;
    QString ResID_Source; // text in the schema (e.g. "BookingCom"), sent back unchanged
    QString ResID_SourceContext;
    QString ResID_Value;
    QString ResID_Date; // schema date-time text as received
};
struct THSResConfirmation
{
    QString EchoToken; // the staged reservation's GUID; not sent
    QList<THSHotelReservationID> IDs;
};

// What a request carries besides its header: availability entries (message 3) or confirmations
// (message 7).
struct TOtaRequestData
{
    TListInventoryUpdate Inventory;
    QList<THSResConfirmation> Confirmations;
};

// The requestor's context: the program's file description.
QString OtaIdContext();

// The request document of a message, UTF-8 with declaration, indented.
QByteArray BuildOtaRequest(int MsgNo, const THotelSpiderConfig &Config, const TOtaRequestData &Data,
                           const QDateTime &Now);
QByteArray BuildOtaRequestV3(int MsgNo, const THotelSpiderConfig &Config,
                             const TListInventoryUpdate &Inventory, const QDateTime &Now);

// How an answer is judged. Success: the root has a direct child "Success" (or, in version 4, the
// root is "OTA_HotelInvCountRS", or "OTA_HotelResNotifRQ" without "Warnings" and "Errors"). Otherwise the root's direct children "Warnings" and "Errors"
// set the status in document order, the later one deciding, and their texts are collected.
struct TOtaJudgement
{
    bool Success = false;
    THSTransStatus Status = tsUnknown; // tsSuccess only when Success
    QString Root;
    QStringList Warnings;
    QStringList Errors;
};
TOtaJudgement JudgeOtaAnswer(const QDomElement &Root, bool V4);

// Local name of an element, without prefix.
QString OtaName(const QDomElement &e);
// Whether an element has that local name.
bool OtaIs(const QDomElement &e, TOtaName name);
// The first direct child of that local name (null when none, or when parent is null).
QDomElement OtaChild(const QDomElement &parent, TOtaName name);
// The value of an attribute (empty when absent), and whether it is there; a null element has none.
QString OtaAttribute(const QDomElement &e, TOtaName name);
bool OtaHasAttribute(const QDomElement &e, TOtaName name);
