#pragma once

#include <QLatin1StringView>
#include <QSet>
#include <QString>
#include <QStringView>

#include <string_view>

// The names of the elements and attributes the readers of the channel's answers ask for
// (reservations, room categories, rate plans, warnings and errors). What else an answer holds
// is left out of the copy the document builder is handed: a tree node costs far more than its
// text. A reader asks for a name only as a TOtaName, which compiles only for a name of this
// list, so that the copy never leaves out what a reader reads.
inline constexpr std::string_view OtaReadNameList[] = {
    "Address", "AddressInfo", "AddressLine", "AgeQualifyingCode", "Amount", "AmountAfterTax",
    "AmountBeforeTax", "AmountPercent", "Base", "BasicPropertyInfo", "CancelPenalties",
    "CancelPenalty", "CardCode", "CardHolderName", "CardNumber", "CityName", "Code", "Comment",
    "Comments", "CompanyInfo", "CompanyName", "Count", "CountryName", "CreateDateTime",
    "CurrencyCode", "Customer", "Description", "Duration", "EffectiveDate", "Email", "EmailType",
    "End", "Error", "Errors", "ExpireDate", "FacilityInfo", "FeesInclusive",
    "ForcedSellIndicator", "FormattedInd", "Fri", "Gender", "GivenName", "Guarantee",
    "GuaranteeAccepted", "GuaranteeCode", "GuaranteeType", "GuaranteesAccepted", "GuestCount",
    "GuestCounts", "GuestRoom", "GuestRooms", "HotelCode", "HotelDescriptiveContent",
    "HotelDescriptiveContents", "HotelName", "HotelReservation", "HotelReservationID",
    "HotelReservationIDs", "HotelReservations", "ID", "ID_Context", "InvCode", "IsRoom",
    "Language", "LastModifyDateTime", "MaritalStatus", "Mask", "MaxAdultOccupancy",
    "MaxChildOccupancy", "MaxOccupancy", "MiddleName", "MinOccupancy", "Mon", "Name",
    "NamePrefix", "NameSuffix", "NameTitle", "OptInStatus", "OriginalDeliveryMethodCode",
    "PaymentCard", "PenaltyDescription", "PersonName", "PhoneLocationType", "PhoneNumber",
    "PhoneTechType", "PhoneUseType", "PolicyCode", "PostalCode", "Profile", "ProfileInfo",
    "ProfileType", "Profiles", "Quantity", "Rate", "RatePlan", "RatePlanCode", "RatePlanID",
    "RatePlans", "Rates", "ResGlobalInfo", "ResGuest", "ResGuestRPH", "ResGuestRPHs", "ResGuests",
    "ResID_Date", "ResID_Source", "ResID_SourceContext", "ResID_Type", "ResID_Value", "ResStatus",
    "RoomDescription", "RoomID", "RoomRate", "RoomRateDescription", "RoomRates", "RoomStay",
    "RoomStayReservation", "RoomStays", "RoomType", "RoomTypeName", "RoomTypes", "Sat",
    "SellableProduct", "SellableProducts", "ServiceRPHs", "ShareMarketInd", "ShareSynchInd",
    "Sort", "StandardOccupancy", "Start", "StatusCode", "Success", "Sun", "Surname",
    "SurnamePrefix", "Telephone", "TelephoneInfo", "Text", "TextFormat", "Thur", "TimeSpan",
    "TimeStamp", "Total", "Tue", "Type", "TypeRoom", "UniqueID", "UseType", "ValidInd",
    "ValidationStatus", "WalkInIndicator", "Warning", "Warnings", "Weds"
};

constexpr bool IsOtaReadName(std::string_view name)
{
    for (const std::string_view n : OtaReadNameList)
        if (n == name)
            return true;
    return false;
}

// Named in the compiler's message when a reader asks for a name OtaReadNameList lacks.
inline void OtaReadNameListLacksThisName() {}

// A name a reader asks for in an answer: one of OtaReadNameList, checked as it compiles.
class TOtaName
{
public:
    consteval TOtaName(const char *name) : m_name(name)
    {
        if (!IsOtaReadName(name))
            OtaReadNameListLacksThisName();
    }
    QLatin1StringView View() const { return QLatin1StringView(m_name); }
    QString Text() const { return QString::fromLatin1(m_name); }

private:
    const char *m_name;
};

// OtaReadNameList, for the copy's look-up of each name the answer holds.
const QSet<QStringView> &OtaReadNames();
