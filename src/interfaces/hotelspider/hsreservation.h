#pragma once

#include "foundation/core/datetime.h"
#include "interfaces/hotelspider/otamessages.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QDateTime;
class QDomElement;

// A reservation as the channel manager delivers it (OTA "HotelReservation"), read into plain
// objects and stored in the staging tables (HSRESERVATION and the nineteen tables below it).
// A list the answer did not hold is absent (nullopt), not empty; a single part likewise.
// Date-time attributes keep their schema text (empty when absent); dates are whole days.

template<class T> using THSList = std::optional<QList<T>>;

enum THSReservationStatus { hsrsUnknown, hsrsBook, hsrsModify, hsrsCancel };

struct THSRoomType
{
    bool operator==(const THSRoomType &) const = default;
    QString IsRoom;
    QString RoomID;
    QString RoomDescricption;
};

struct THSRate
{
    bool operator==(const THSRate &) const = default;
    TDateTime EffectiveDate, ExpireDate;
    QString BaseCurrencyCode;
    double BaseAmountBeforeTax = 0, BaseAmountAfterTax = 0;
    QString TotalCurrencyCode;
    double TotalAmountBeforeTax = 0, TotalAmountAfterTax = 0;
};

struct THSRoomRate
{
    bool operator==(const THSRoomRate &) const = default;
    QString QSRRGuid;
    QString RatePlanID;
    TDateTime EffectiveDate, ExpireDate;
    THSList<THSRate> Rates;
    QString Description;
};

struct THSGuestCount
{
    bool operator==(const THSGuestCount &) const = default;
    QString AgeQualifyingCode;
    int Count = 0;
};

struct THSCancelPenalty
{
    bool operator==(const THSCancelPenalty &) const = default;
    QString PolicyCode, Mon, Tue, Weds, Thur, Fri, Sat, Sun, FeesInclusive;
    double Amount = 0;
    QString Description;
};

struct THSComment
{
    bool operator==(const THSComment &) const = default;
    QString CreateDateTime, LastModifyDateTime;
    QString Language, Text;
};

struct THSTelephone
{
    bool operator==(const THSTelephone &) const = default;
    QString PhoneLocationType, PhoneNumber, PhoneTechType, PhoneUseType, ShareMarketInd,
        ShareSynchInd, FormattedInd;
};

struct THSEmail
{
    bool operator==(const THSEmail &) const = default;
    QString EmailType, TextFormat, ShareMarketInd, ShareSynchInd, EmailAddress;
};

struct THSAddress
{
    bool operator==(const THSAddress &) const = default;
    QString AddressType, UseType, ValidationStatus, ValidInd, ShareMarketInd, ShareSynchInd;
    QStringList AddressLines;
    QString CityName, PostalCode, CountryName, CountryCode;
};

struct THSCustomer
{
    bool operator==(const THSCustomer &) const = default;
    QString QSCUGuid;
    QString MaritalStatus, Gender, GivenName, MiddleName, NamePrefix, NameSuffix, NameTitle,
        Surname, SurnamePrefix;
    QList<THSTelephone> Telephones;
    QList<THSEmail> Emails;
    std::optional<THSAddress> Address;
};

struct THSCompany
{
    bool operator==(const THSCompany &) const = default;
    QString QSCOGuid;
    QString CompanyName;
    QList<THSTelephone> Telephones;
    QList<THSEmail> Emails;
    std::optional<THSAddress> Address;
};

struct THSTravelAgency
{
    bool operator==(const THSTravelAgency &) const = default;
    QString QSTAGuid;
    QString IDType, ID, IDContext, CompanyName;
    QList<THSTelephone> Telephones;
    QList<THSEmail> Emails;
    std::optional<THSAddress> Address;
};

struct THSProfile
{
    bool operator==(const THSProfile &) const = default;
    QString QSPRGuid;
    QString UniqueID, UniqueID_Context;
    int UniqueIDType = 0;
    int StatusCode = 0;
    QString CreateDateTime, LastModifyDateTime;
    int ProfileType = 0;
    QString OptInStatus;
    std::optional<THSCustomer> Customers;
    std::optional<THSCompany> Companies;
    std::optional<THSTravelAgency> TravelAgencies;
};

struct THSResGuest
{
    bool operator==(const THSResGuest &) const = default;
    QString QSRGGuid;
    QString ResGuestRPH;
    THSList<THSProfile> Profiles;
};

// A payment card of a guarantee. The card's number is never read: CardNumber holds the mask the
// channel manager sends, and the security code is left empty.
struct THSGuaranteeAccepted
{
    bool operator==(const THSGuaranteeAccepted &) const = default;
    QString CardCode, ExpireDate, CardHolderName, CardNumber, CardNumberMask, SeriesCode;
};

struct THSGuarantee
{
    bool operator==(const THSGuarantee &) const = default;
    QString QSGUGuid;
    QString GuaranteeType, GuaranteeCode;
    THSList<THSGuaranteeAccepted> GuaranteesAccepted;
};

struct THSResGlobalInfo
{
    bool operator==(const THSResGlobalInfo &) const = default;
    QString QSGIGuid;
    TDateTime StayStart, StayEnd;
    QString Duration;
    THSList<THSComment> Comments;
    std::optional<THSGuarantee> Guarantee;
    double TotalAmountBeforeTax = 0, TotalAmountAfterTax = 0;
    QString TotalCurrencyCode;
    THSList<THSHotelReservationID> HotelReservationIDs;
    THSList<THSProfile> Profiles;
    QString BasicPropertyHotelCode, BasicPropertyHotelName, BasicPropertyCurrencyCode;
};

struct THSRoomStay
{
    bool operator==(const THSRoomStay &) const = default;
    QString QSRSGuid;
    THSList<THSRoomType> RoomTypes;
    THSList<THSRoomRate> RoomRates;
    THSList<THSGuestCount> GuestCounts;
    QString Duration;
    TDateTime StayStart, StayEnd;
    THSList<THSCancelPenalty> CancelPenalties;
    QString TotalCurrencyCode;
    double TotalAmountBeforeTax = 0, TotalAmountAfterTax = 0;
    THSList<THSComment> Comments;
    QString BasicPropertyHotelCode, BasicPropertyHotelName, BasicPropertyCurrencyCode;
    QString ResGuestRPHs, ServiceRPHs;
    int QSResNr = 0, QSConfirmed = 0, HSCanceled = 0, QSCanceled = 0, HSModified = 0,
        QSModified = 0;
    bool QSDataStorno = false;
};

struct THSReservation
{
    bool operator==(const THSReservation &) const = default;
    QString QSResGuid;
    THSReservationStatus ResStatus = hsrsUnknown;
    QString ForcedSellIndicator;
    int OriginalDeliveryMethodCode = 0;
    QString RoomStayReservation;
    QString WalkInIndicator;
    QString CreateDateTime, LastModifyDateTime;
    THSList<THSRoomStay> RoomStays;
    THSList<THSResGuest> ResGuests;
    std::optional<THSResGlobalInfo> ResGlobalInfo;
    QString UniqueID;
    bool QSConfirmed = false, QSImported = false, HSConfirmed = false;
    int QSBuchNr = 0;
    bool QSDataStorno = false;
    QStringList QSErrors;
    // The channel's stamp lies more than a day after the answer's own (else after its receipt):
    // it counts as none, and the order of arrival decides (HSRES_QSSTAMPVOID).
    bool QSStampVoid = false;
    // What the reading tells the staff of this delivery in the inbox (HSRES_QSNOTE).
    QString QSNote;
};

using THSReservationList = QList<THSReservation>;

// What a reservations answer gave: the readable reservations in document order, and one German
// line per reservation left out because a value of it could not be read.
struct THSReadResult
{
    THSReservationList Reservations;
    QStringList Problems;
    QStringList ProblemIds; // the refusal key of each reservation left out (HSRefusalKey)
};

// Reads the reservations of an "OTA_HotelResNotifRQ" answer. A reservation stamped more than a
// day after the answer's TimeStamp (after Now when the answer has none) gets QSStampVoid. A
// reservation with a value that is not what the schema allows (a date, number or amount that is
// none, an amount with a decimal comma, an indicator that is no xs:boolean, a currency code that is
// not three letters), without global info, or with a stay that ends before it starts, is left out
// and named in Problems; the others are read. So are the reservations numbered (from 1, in document
// order) in TooDeep, which lost a part nested deeper than any OTA message nests.
THSReadResult ReadHSReservations(const QDomElement &Root, const QSet<int> &TooDeep = {},
                                 const QDateTime &Now = {});

// An xs:boolean indicator as stored: "true" and "1" are 1, anything else 0.
int HSIndicatorValue(const QString &Text);
