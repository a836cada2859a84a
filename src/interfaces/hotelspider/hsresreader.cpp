/*
 * Turns the HotelReservations element of a delivered message into THSReservation objects.
 * ReadHSReservations walks its HotelReservation children, and HSRdReservation descends from there
 * through one reader for each larger element. The readers take their values from small functions
 * that check a text and throw EHSRdValue when it cannot be read. That exception is caught for each
 * reservation apart, so a bad value deep inside costs the reservation it stands in while its
 * neighbours are still read. What was refused comes back as a message and a key, added together.
 * The readers hand over results by value and share no state beyond fixed patterns.
 */
#include "interfaces/hotelspider/hsreservation.h"

#include "foundation/db/sqliteunicode.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/hotelspider/hsstaging.h"

#include <QDomElement>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// A value of one reservation that cannot be read: that reservation is left out.
class EHSRdValue : public std::runtime_error
{
public:
    // The base class gets the message as a std::string for what(), while Text keeps the QString,
    // so the handler in ReadHSReservations can build its sentence without converting back.
    explicit EHSRdValue(const QString &text) : std::runtime_error(text.toStdString()), Text(text) {}
    QString Text;
};

// Names the place of a bad value for a message: "TimeSpan/@Start" with an attribute, the bare
// element name without one. Both names go in through a single arg call, so neither is searched for
// placeholders of the other.
QString HSRdWhere(const QDomElement &e, const QString &attr)
{
    return attr.isEmpty() ? OtaName(e) : QStringLiteral("%1/@%2").arg(OtaName(e), attr);
}

// Gives the attribute as delivered, neither trimmed nor checked. Readers that tolerate surrounding
// white space trim it themselves and still quote this untouched text in their message.
QString HSRdText(const QDomElement &e, TOtaName attr)
{
    return OtaAttribute(e, attr);
}

// A delivered id without the U+FEFF before its first character other than white space. SQLite
// drops a leading U+FEFF from every text bound as UTF-16, as the driver binds text, so it would
// store and compare the id without it, or without it once trimmed, where C++ and PostgreSQL
// keep it.
QString HSRdId(const QDomElement &e, TOtaName attr)
{
    QString text = HSRdText(e, attr);
    const QString space = UnicodeWhiteSpace();
    // The index moves on past white space but stays put after a removal, since the next character
    // has then slid into its place. A blank followed by two U+FEFF and "A1" becomes a blank and
    // "A1"; a U+FEFF after the "A" would be kept, as the loop has ended by then.
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == QChar(0xFEFF))
            text.remove(i, 1);
        else if (space.contains(text.at(i)))
            ++i;
        else
            break;
    }
    return text;
}

bool HSRdHas(const QDomElement &e, TOtaName attr)
{
    return OtaHasAttribute(e, attr);
}

// "yyyy-mm-dd" strictly, else the reservation is unreadable. Absent: day 0.
TDateTime HSRdDate(const QDomElement &e, TOtaName attr)
{
    // Absent and empty differ here: an attribute that is present but empty goes on to the pattern,
    // fails it and refuses the reservation.
    if (!HSRdHas(e, attr))
        return {};
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString text = HSRdText(e, attr);
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Both tests are needed: the pattern fixes the number of digits and allows nothing around
    // them, and the calendar check catches what merely looks right, such as 2024-02-30.
    if (!form.match(text).hasMatch() || !d.isValid())
        throw EHSRdValue(QStringLiteral("Datum \"%1\" (%2) ist kein Datum der Form JJJJ-MM-TT")
                             .arg(text, HSRdWhere(e, attr.Text())));
    return TDateTime::fromDate(d);
}

// A schema date-time (a date, optionally a time of day and a zone), kept as its text.
QString HSRdDateTime(const QDomElement &e, TOtaName attr)
{
    if (!HSRdHas(e, attr))
        return {};
    // Takes "2024-05-01", "2024-05-01T10:00:00" and "2024-05-01T10:00:00.5+02:00"; a time of day
    // without seconds does not fit.
    static const QRegularExpression form(QStringLiteral(
        "^-?\\d{4,}-\\d{2}-\\d{2}(T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?)?(Z|[+-]\\d{2}:\\d{2})?$"));
    const QString text = HSRdText(e, attr);
    // The first ten characters must also be a real calendar day, so 2024-02-30T10:00:00 is refused
    // although it fits the pattern. The time of day is judged by its form alone; HSDeliveryStamp,
    // which parses the text later, yields no stamp for one that Qt cannot read.
    if (!form.match(text).hasMatch()
        || !QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid())
        throw EHSRdValue(QStringLiteral("Zeitpunkt \"%1\" (%2) ist kein Zeitpunkt des Schemas")
                             .arg(text, HSRdWhere(e, attr.Text())));
    return text;
}

// Reads a whole number of up to nine digits, with sign and leading zeros allowed. An absent
// attribute gives 0, which the caller cannot tell from a delivered 0.
int HSRdInt(const QDomElement &e, TOtaName attr)
{
    if (!HSRdHas(e, attr))
        return 0;
    // The zeros are matched outside the second group, so they do not count towards the length:
    // "+0007" leaves "7". The group needs at least one digit, so for "000" the match gives one
    // zero back and the value is 0.
    static const QRegularExpression form(QStringLiteral("^([+-]?)0*(\\d+)$"));
    // What the program keeps of a number: nine digits, whatever zeros lead them.
    constexpr int kLargest = 999999999;
    const QString text = HSRdText(e, attr).trimmed();
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        throw EHSRdValue(QStringLiteral("Zahl \"%1\" (%2) ist keine ganze Zahl")
                             .arg(HSRdText(e, attr), HSRdWhere(e, attr.Text())));
    const bool negative = m.capturedView(1) == u"-";
    const QStringView digits = m.capturedView(2);
    // The length is tested before the conversion, so a text of any length cannot overflow:
    // "12345678901" has eleven digits and becomes 1000000000, one above the limit, which the next
    // test refuses. "0999999999" has nine digits after its zero and passes.
    const qint64 magnitude = digits.size() > 9 ? qint64(kLargest) + 1 : digits.toLongLong();
    if (magnitude > kLargest)
        throw EHSRdValue((negative ? QStringLiteral("Zahl \"%1\" (%2) ist zu klein (kleinster Wert -%3)")
                                   : QStringLiteral("Zahl \"%1\" (%2) ist zu groß (größter Wert %3)"))
                             .arg(HSRdText(e, attr), HSRdWhere(e, attr.Text()))
                             .arg(kLargest));
    // The magnitude is at most 999999999 here, so it fits an int with either sign.
    return int(negative ? -magnitude : magnitude);
}

// An amount with "." as the decimal separator; a comma is refused, never guessed.
double HSRdAmount(const QDomElement &e, TOtaName attr)
{
    // A missing amount is 0, the same as a delivered zero.
    if (!HSRdHas(e, attr))
        return 0;
    // Fits "12", "12.", ".5" and "-3.50". It refuses "12,50", "1.234,00" and "1e3", which leaves
    // no room for reading a thousands separator as a decimal point.
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString text = HSRdText(e, attr).trimmed();
    if (!form.match(text).hasMatch())
        throw EHSRdValue(QStringLiteral("Betrag \"%1\" (%2) ist keine Zahl mit Dezimalpunkt")
                             .arg(HSRdText(e, attr), HSRdWhere(e, attr.Text())));
    return text.toDouble();
}

// An ISO 4217 code: three letters, as the schema has it.
QString HSRdCurrency(const QDomElement &e, TOtaName attr)
{
    // Absent gives a null text, while an empty attribute fails the pattern. The letters keep the
    // case they were delivered in.
    if (!HSRdHas(e, attr))
        return {};
    static const QRegularExpression form(QStringLiteral("^[A-Za-z]{3}$"));
    const QString text = HSRdText(e, attr);
    if (!form.match(text).hasMatch())
        throw EHSRdValue(QStringLiteral("Währung \"%1\" (%2) ist kein Währungscode aus drei Buchstaben")
                             .arg(text, HSRdWhere(e, attr.Text())));
    return text;
}

// An xs:boolean indicator, kept as its text once it is one.
QString HSRdIndicator(const QDomElement &e, TOtaName attr)
{
    if (!HSRdHas(e, attr))
        return {};
    const QString text = HSRdText(e, attr).trimmed();
    // The comparison is exact, so "TRUE" is refused. HSIndicatorValue later maps the text kept
    // here to 1 or 0.
    if (text != u"true" && text != u"false" && text != u"1" && text != u"0")
        throw EHSRdValue(QStringLiteral("Kennzeichen \"%1\" (%2) ist weder true noch false")
                             .arg(HSRdText(e, attr), HSRdWhere(e, attr.Text())));
    return text;
}

// Collects direct children in document order and does not look deeper. The order matters to
// ReadHSReservations, which counts positions by it. A null parent has no first child and gives an
// empty list, so callers may pass the result of a failed lookup.
QList<QDomElement> HSRdEach(const QDomElement &parent, TOtaName name)
{
    QList<QDomElement> out;
    for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (OtaIs(c, name))
            out << c;
    return out;
}

// Many readers chain on the result without testing it, so that a missing child simply leaves
// default values. They test isNull where absence has to be told apart from an empty element.
QDomElement HSRdChild(const QDomElement &parent, TOtaName name)
{
    return OtaChild(parent, name);
}

// A list of child name's "each" elements, absent when the container is.
template<class T, class Fn>
THSList<T> HSRdList(const QDomElement &parent, TOtaName container, TOtaName each, Fn read)
{
    // A missing container gives nullopt and one without matching children gives an empty list, so
    // the two cases stay distinct in the result. An EHSRdValue thrown by read passes straight
    // through and drops the whole reservation, not the one entry.
    const QDomElement c = HSRdChild(parent, container);
    if (c.isNull())
        return std::nullopt;
    QList<T> out;
    for (const QDomElement &e : HSRdEach(c, each))
        out << read(e);
    return out;
}

// The two times are checked like those of the reservation itself, so a malformed time on a comment
// refuses the reservation. Language and text are taken as they come.
THSComment HSRdComment(const QDomElement &e)
{
    THSComment c;
    c.CreateDateTime = HSRdDateTime(e, "CreateDateTime");
    c.LastModifyDateTime = HSRdDateTime(e, "LastModifyDateTime");
    c.Language = HSRdText(e, "Language");
    c.Text = HSRdChild(e, "Text").text();
    return c;
}

// The values are assigned by position, so their order here has to follow the order of the fields
// in THSTelephone. All are texts, and the compiler would accept two of them swapped.
THSTelephone HSRdTelephone(const QDomElement &e)
{
    return {HSRdText(e, "PhoneLocationType"), HSRdText(e, "PhoneNumber"), HSRdText(e, "PhoneTechType"),
            HSRdText(e, "PhoneUseType"),      HSRdText(e, "ShareMarketInd"), HSRdText(e, "ShareSynchInd"),
            HSRdText(e, "FormattedInd")};
}

// Positional like HSRdTelephone. The mail address is the text of the element itself and comes
// last, after the attributes.
THSEmail HSRdEmail(const QDomElement &e)
{
    return {HSRdText(e, "EmailType"), HSRdText(e, "TextFormat"), HSRdText(e, "ShareMarketInd"),
            HSRdText(e, "ShareSynchInd"), e.text()};
}

// One pass over the children, so their order is free. AddressLine may repeat and adds up; of the
// other elements a later one overwrites an earlier one. AddressType is not set here, as
// HSRdCompany fills it in for a company.
THSAddress HSRdAddress(const QDomElement &e)
{
    THSAddress a;
    a.UseType = HSRdText(e, "UseType");
    a.ValidationStatus = HSRdText(e, "ValidationStatus");
    a.ValidInd = HSRdText(e, "ValidInd");
    a.ShareMarketInd = HSRdText(e, "ShareMarketInd");
    a.ShareSynchInd = HSRdText(e, "ShareSynchInd");
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (OtaIs(c, "AddressLine"))
            a.AddressLines << c.text();
        else if (OtaIs(c, "CityName"))
            a.CityName = c.text();
        else if (OtaIs(c, "PostalCode"))
            a.PostalCode = c.text();
        else if (OtaIs(c, "CountryName")) {
            // The code is replaced when the attribute is there and not otherwise: a second
            // CountryName without Code changes the name and leaves the code found before.
            if (HSRdHas(c, "Code"))
                a.CountryCode = HSRdText(c, "Code");
            a.CountryName = c.text();
        }
    }
    return a;
}

// Gathers telephones and mails in the order delivered. A second PersonName would overwrite all
// seven name parts, also with empty ones, so names of two persons are not mixed.
THSCustomer HSRdCustomer(const QDomElement &e)
{
    THSCustomer c;
    c.MaritalStatus = HSRdText(e, "MaritalStatus");
    c.Gender = HSRdText(e, "Gender");
    for (QDomElement x = e.firstChildElement(); !x.isNull(); x = x.nextSiblingElement()) {
        if (OtaIs(x, "PersonName")) {
            c.GivenName = HSRdChild(x, "GivenName").text();
            c.MiddleName = HSRdChild(x, "MiddleName").text();
            c.NamePrefix = HSRdChild(x, "NamePrefix").text();
            c.NameSuffix = HSRdChild(x, "NameSuffix").text();
            c.NameTitle = HSRdChild(x, "NameTitle").text();
            c.Surname = HSRdChild(x, "Surname").text();
            c.SurnamePrefix = HSRdChild(x, "SurnamePrefix").text();
        } else if (OtaIs(x, "Telephone")) {
            c.Telephones << HSRdTelephone(x);
        } else if (OtaIs(x, "Email")) {
            c.Emails << HSRdEmail(x);
        } else if (OtaIs(x, "Address")) {
            c.Address = HSRdAddress(x); // a later address replaces an earlier one
        }
    }
    return c;
}

// Same shape as HSRdCustomer, but the elements are called TelephoneInfo and AddressInfo here, so
// the two loops cannot share one set of names.
THSCompany HSRdCompany(const QDomElement &e)
{
    THSCompany c;
    for (QDomElement x = e.firstChildElement(); !x.isNull(); x = x.nextSiblingElement()) {
        if (OtaIs(x, "CompanyName")) {
            c.CompanyName = x.text();
        } else if (OtaIs(x, "TelephoneInfo")) {
            c.Telephones << HSRdTelephone(x);
        } else if (OtaIs(x, "Email")) {
            c.Emails << HSRdEmail(x);
        } else if (OtaIs(x, "AddressInfo")) {
            c.Address = HSRdAddress(x);
            // The line above has just filled the optional, so it may be dereferenced. Type is read
            // here because HSRdAddress also serves persons, whose address takes no type.
            c.Address->AddressType = HSRdText(x, "Type");
        }
    }
    return c;
}

// UniqueID and Profile may be missing; the value readers then work on a null element, which is
// relied on to behave like one without attributes. Customer and CompanyInfo are tested first, so
// that the optional stays empty without them. TravelAgencies is not filled by this reader.
THSProfile HSRdProfile(const QDomElement &e, bool withCompany)
{
    THSProfile p;
    const QDomElement id = HSRdChild(e, "UniqueID");
    p.UniqueID = HSRdText(id, "ID");
    p.UniqueID_Context = HSRdText(id, "ID_Context");
    p.UniqueIDType = HSRdInt(id, "Type");
    const QDomElement profile = HSRdChild(e, "Profile");
    p.StatusCode = HSRdInt(profile, "StatusCode");
    p.CreateDateTime = HSRdDateTime(profile, "CreateDateTime");
    p.LastModifyDateTime = HSRdDateTime(profile, "LastModifyDateTime");
    p.ProfileType = HSRdInt(profile, "ProfileType");
    p.OptInStatus = HSRdText(profile, "OptInStatus");
    const QDomElement customer = HSRdChild(profile, "Customer");
    if (!customer.isNull())
        p.Customers = HSRdCustomer(customer);
    // A guest's profile names the guest only; the company is the booker's, in the global info.
    const QDomElement company = HSRdChild(profile, "CompanyInfo");
    if (withCompany && !company.isNull())
        p.Companies = HSRdCompany(company);
    return p;
}

// Dates that are absent come out as day 0 and amounts as 0. Base and Total each carry a currency
// of their own, and neither is derived from the other.
THSRate HSRdRate(const QDomElement &e)
{
    THSRate r;
    r.EffectiveDate = HSRdDate(e, "EffectiveDate");
    r.ExpireDate = HSRdDate(e, "ExpireDate");
    const QDomElement base = HSRdChild(e, "Base");
    r.BaseCurrencyCode = HSRdCurrency(base, "CurrencyCode");
    r.BaseAmountBeforeTax = HSRdAmount(base, "AmountBeforeTax");
    r.BaseAmountAfterTax = HSRdAmount(base, "AmountAfterTax");
    const QDomElement total = HSRdChild(e, "Total");
    r.TotalCurrencyCode = HSRdCurrency(total, "CurrencyCode");
    r.TotalAmountBeforeTax = HSRdAmount(total, "AmountBeforeTax");
    r.TotalAmountAfterTax = HSRdAmount(total, "AmountAfterTax");
    return r;
}

// Holds the dates of the rate plan, while the list below it holds dates and amounts of the single
// rates. An unreadable value in one of those rates refuses the reservation.
THSRoomRate HSRdRoomRate(const QDomElement &e)
{
    THSRoomRate r;
    r.RatePlanID = HSRdText(e, "RatePlanID");
    r.EffectiveDate = HSRdDate(e, "EffectiveDate");
    r.ExpireDate = HSRdDate(e, "ExpireDate");
    r.Rates = HSRdList<THSRate>(e, "Rates", "Rate", HSRdRate);
    r.Description = HSRdChild(HSRdChild(e, "RoomRateDescription"), "Text").text();
    return r;
}

// The weekday flags stay texts, unchecked. Of the AmountPercent element the fee flag and the
// amount are taken.
THSCancelPenalty HSRdPenalty(const QDomElement &e)
{
    THSCancelPenalty p;
    p.PolicyCode = HSRdText(e, "PolicyCode");
    p.Mon = HSRdText(e, "Mon");
    p.Tue = HSRdText(e, "Tue");
    p.Weds = HSRdText(e, "Weds");
    p.Thur = HSRdText(e, "Thur");
    p.Fri = HSRdText(e, "Fri");
    p.Sat = HSRdText(e, "Sat");
    p.Sun = HSRdText(e, "Sun");
    const QDomElement amount = HSRdChild(e, "AmountPercent");
    p.FeesInclusive = HSRdText(amount, "FeesInclusive");
    p.Amount = HSRdAmount(amount, "Amount");
    p.Description = HSRdText(HSRdChild(e, "PenaltyDescription"), "Name");
    return p;
}

// Fills the three results for a room stay and for the global info alike. Begin and end are
// compared when both are given, and the same day for both is accepted. A Start of 2024-05-03 with
// an End of 2024-05-01 throws.
void HSRdStayPeriod(const QDomElement &parent, TDateTime &start, TDateTime &end, QString &duration)
{
    const QDomElement span = HSRdChild(parent, "TimeSpan");
    start = HSRdDate(span, "Start");
    end = HSRdDate(span, "End");
    duration = HSRdText(span, "Duration");
    if (!start.isZero() && !end.isZero() && end < start)
        throw EHSRdValue(QStringLiteral("Aufenthalt endet (%1) vor seinem Beginn (%2)")
                             .arg(HSRdText(span, "End"), HSRdText(span, "Start")));
}

// The lists keep the order of the delivery, and that has an effect later: StKeepResNrs takes the
// first room type of a stay to find its stored counterpart. The RPH texts are copied whole and not
// resolved to guests or services.
THSRoomStay HSRdRoomStay(const QDomElement &e)
{
    THSRoomStay s;
    s.RoomTypes = HSRdList<THSRoomType>(e, "RoomTypes", "RoomType", [](const QDomElement &t) {
        return THSRoomType{HSRdText(t, "IsRoom"), HSRdText(t, "RoomID"),
                           HSRdText(HSRdChild(t, "RoomDescription"), "Name")};
    });
    s.RoomRates = HSRdList<THSRoomRate>(e, "RoomRates", "RoomRate", HSRdRoomRate);
    s.GuestCounts = HSRdList<THSGuestCount>(e, "GuestCounts", "GuestCount", [](const QDomElement &g) {
        // The count has to be a number, as HSRdInt reads it, while the age code remains text.
        return THSGuestCount{HSRdText(g, "AgeQualifyingCode"), HSRdInt(g, "Count")};
    });
    HSRdStayPeriod(e, s.StayStart, s.StayEnd, s.Duration);
    s.CancelPenalties = HSRdList<THSCancelPenalty>(e, "CancelPenalties", "CancelPenalty", HSRdPenalty);
    const QDomElement total = HSRdChild(e, "Total");
    s.TotalCurrencyCode = HSRdCurrency(total, "CurrencyCode");
    s.TotalAmountBeforeTax = HSRdAmount(total, "AmountBeforeTax");
    s.TotalAmountAfterTax = HSRdAmount(total, "AmountAfterTax");
    s.Comments = HSRdList<THSComment>(e, "Comments", "Comment", HSRdComment);
    const QDomElement basic = HSRdChild(e, "BasicPropertyInfo");
    s.BasicPropertyHotelCode = HSRdText(basic, "HotelCode");
    s.BasicPropertyHotelName = HSRdText(basic, "HotelName");
    s.BasicPropertyCurrencyCode = HSRdCurrency(basic, "CurrencyCode");
    s.ResGuestRPHs = HSRdChild(e, "ResGuestRPHs").text();
    s.ServiceRPHs = HSRdChild(e, "ServiceRPHs").text();
    return s;
}

THSGuarantee HSRdGuarantee(const QDomElement &e)
{
    THSGuarantee g;
    g.GuaranteeType = HSRdText(e, "GuaranteeType");
    g.GuaranteeCode = HSRdText(e, "GuaranteeCode");
    g.GuaranteesAccepted = HSRdList<THSGuaranteeAccepted>(
        e, "GuaranteesAccepted", "GuaranteeAccepted", [](const QDomElement &a) {
            THSGuaranteeAccepted card;
            const QDomElement pc = HSRdChild(a, "PaymentCard");
            // An entry without PaymentCard still counts, with its fields at their defaults, so the
            // list has as many entries as were delivered.
            if (pc.isNull())
                return card;
            card.CardCode = HSRdText(pc, "CardCode");
            card.ExpireDate = HSRdText(pc, "ExpireDate");
            card.CardHolderName = HSRdChild(pc, "CardHolderName").text();
            // The number and the security code are not kept anywhere: only the mask is.
            card.CardNumberMask = HSRdText(HSRdChild(pc, "CardNumber"), "Mask");
            // Both fields carry the mask, so code that reads CardNumber finds no digits beyond
            // those the mask itself shows.
            card.CardNumber = card.CardNumberMask;
            return card;
        });
    return g;
}

// The stay period here is that of the whole reservation and is checked apart from those of the
// room stays. Guarantee stays empty when the element is missing.
THSResGlobalInfo HSRdGlobalInfo(const QDomElement &e)
{
    THSResGlobalInfo g;
    HSRdStayPeriod(e, g.StayStart, g.StayEnd, g.Duration);
    g.Comments = HSRdList<THSComment>(e, "Comments", "Comment", HSRdComment);
    const QDomElement guarantee = HSRdChild(e, "Guarantee");
    if (!guarantee.isNull())
        g.Guarantee = HSRdGuarantee(guarantee);
    const QDomElement total = HSRdChild(e, "Total");
    g.TotalCurrencyCode = HSRdCurrency(total, "CurrencyCode");
    g.TotalAmountBeforeTax = HSRdAmount(total, "AmountBeforeTax");
    g.TotalAmountAfterTax = HSRdAmount(total, "AmountAfterTax");
    g.HotelReservationIDs = HSRdList<THSHotelReservationID>(
        e, "HotelReservationIDs", "HotelReservationID", [](const QDomElement &i) {
            THSHotelReservationID id;
            id.ResID_Date = HSRdDateTime(i, "ResID_Date");
            id.ResID_Source = HSRdText(i, "ResID_Source");
            // Context and value are what stored ids are matched by, so these two go through
            // HSRdId; the source beside them is read plainly.
            id.ResID_SourceContext = HSRdId(i, "ResID_SourceContext");
            id.ResID_Type = HSRdInt(i, "ResID_Type");
            id.ResID_Value = HSRdId(i, "ResID_Value");
            return id;
        });
    g.Profiles = HSRdList<THSProfile>(e, "Profiles", "ProfileInfo",
                                      [](const QDomElement &p) { return HSRdProfile(p, true); });
    const QDomElement basic = HSRdChild(e, "BasicPropertyInfo");
    g.BasicPropertyHotelCode = HSRdText(basic, "HotelCode");
    g.BasicPropertyHotelName = HSRdText(basic, "HotelName");
    g.BasicPropertyCurrencyCode = HSRdCurrency(basic, "CurrencyCode");
    return g;
}

THSReservation HSRdReservation(const QDomElement &e)
{
    THSReservation r;
    // The comparison is exact, and a status other than these three, also a missing one, becomes
    // hsrsUnknown instead of refusing the reservation.
    const QString status = HSRdText(e, "ResStatus");
    r.ResStatus = status == u"Book"     ? hsrsBook
                  : status == u"Modify" ? hsrsModify
                  : status == u"Cancel" ? hsrsCancel
                                        : hsrsUnknown;
    r.ForcedSellIndicator = HSRdIndicator(e, "ForcedSellIndicator");
    r.OriginalDeliveryMethodCode = HSRdInt(e, "OriginalDeliveryMethodCode");
    r.RoomStayReservation = HSRdIndicator(e, "RoomStayReservation");
    r.WalkInIndicator = HSRdIndicator(e, "WalkInIndicator");
    r.CreateDateTime = HSRdDateTime(e, "CreateDateTime");
    r.LastModifyDateTime = HSRdDateTime(e, "LastModifyDateTime");
    r.RoomStays = HSRdList<THSRoomStay>(e, "RoomStays", "RoomStay", HSRdRoomStay);
    r.ResGuests = HSRdList<THSResGuest>(e, "ResGuests", "ResGuest", [](const QDomElement &g) {
        THSResGuest guest;
        guest.ResGuestRPH = HSRdText(g, "ResGuestRPH");
        guest.Profiles = HSRdList<THSProfile>(g, "Profiles", "ProfileInfo",
                                              [](const QDomElement &p) { return HSRdProfile(p, false); });
        return guest;
    });
    const QDomElement global = HSRdChild(e, "ResGlobalInfo");
    // The one container that must be there. RoomStays and ResGuests may be missing and are then
    // nullopt.
    if (global.isNull())
        throw EHSRdValue(QStringLiteral("Reservierung ohne ResGlobalInfo"));
    r.ResGlobalInfo = HSRdGlobalInfo(global);
    r.UniqueID = HSRdId(HSRdChild(e, "UniqueID"), "ID");
    return r;
}

// What names a reservation that could not be read: its content as far as it is there, read
// without judging a value.
QString HSRdSurname(const QDomElement &profiles)
{
    // The first profile with a surname that is not blank wins, in the order delivered.
    for (const QDomElement &info : HSRdEach(profiles, "ProfileInfo")) {
        const QDomElement person
            = HSRdChild(HSRdChild(HSRdChild(info, "Profile"), "Customer"), "PersonName");
        const QString surname = HSRdChild(person, "Surname").text().trimmed();
        if (!surname.isEmpty())
            return surname;
    }
    return {};
}

// Runs inside the handler for EHSRdValue, so it keeps to the readers that do not throw it: text,
// id, child and list. The checked readers for numbers and dates must not be used here, as the
// exception would leave ReadHSReservations and end the reading of the whole message.
THSResContent HSRdContent(const QDomElement &e)
{
    THSResContent c;
    c.Created = HSRdText(e, "CreateDateTime");
    const QDomElement global = HSRdChild(e, "ResGlobalInfo");
    for (const QDomElement &id :
         HSRdEach(HSRdChild(global, "HotelReservationIDs"), "HotelReservationID"))
        if (HSRdText(id, "ResID_Type").trimmed() == u"14") {
            c.Source = HSRdText(id, "ResID_Source").trimmed();
            const QString context = HSRdId(id, "ResID_SourceContext").trimmed();
            c.Channel = context.isEmpty() ? c.Source : context;
            break;
        }
    c.Surname = HSRdSurname(HSRdChild(global, "Profiles"));
    // The profiles of the global info come first; the guests are searched in order when none of
    // those has a surname.
    if (c.Surname.isEmpty())
        for (const QDomElement &g : HSRdEach(HSRdChild(e, "ResGuests"), "ResGuest"))
            if (c.Surname = HSRdSurname(HSRdChild(g, "Profiles")); !c.Surname.isEmpty())
                break;
    for (const QDomElement &stay : HSRdEach(HSRdChild(e, "RoomStays"), "RoomStay")) {
        QStringList types;
        for (const QDomElement &t : HSRdEach(HSRdChild(stay, "RoomTypes"), "RoomType"))
            types << HSRdText(t, "RoomID");
        const QDomElement span = HSRdChild(stay, "TimeSpan");
        // Cutting to ten characters lets a date with a time of day pass as well. A date that
        // cannot be read is handed on as an invalid QDate.
        c.AddStay(QDate::fromString(HSRdText(span, "Start").left(10), Qt::ISODate),
                  QDate::fromString(HSRdText(span, "End").left(10), Qt::ISODate), types);
    }
    return c;
}

} // namespace

// Expects a text already trimmed, as HSRdIndicator returns it. Whatever is not "true" or "1", an
// absent indicator included, counts as 0.
int HSIndicatorValue(const QString &Text)
{
    return Text == u"true" || Text == u"1" ? 1 : 0;
}

// TooDeep holds positions counted from 1 among the HotelReservation children. Now stands in for
// the time of a message without a readable TimeStamp. Without a HotelReservations element the
// result is empty and reports no problem.
THSReadResult ReadHSReservations(const QDomElement &Root, const QSet<int> &TooDeep,
                                 const QDateTime &Now)
{
    THSReadResult result;
    const QDomElement list = OtaChild(Root, "HotelReservations");
    if (list.isNull())
        return result;
    // A stamp beyond this is none: it would make every later delivery of its reservation look
    // older and freeze it.
    QDateTime bound = HSDeliveryStamp(HSRdText(Root, "TimeStamp"), QString());
    // The time of the message comes first, then Now, then the system clock. One day is added as
    // tolerance: a message of 1 May 12:00 UTC allows stamps up to 2 May 12:00 UTC, that moment
    // included.
    if (!bound.isValid())
        bound = Now.isValid() ? Now.toUTC() : QDateTime::currentDateTimeUtc();
    bound = bound.addDays(1);
    int n = 0;
    for (const QDomElement &e : HSRdEach(list, "HotelReservation")) {
        // Counted before anything can throw, so that refused reservations keep their place and the
        // positions go on matching TooDeep.
        ++n;
        try {
            // Asked before HSRdReservation is called, so the readers do not descend into such an
            // element.
            if (TooDeep.contains(n))
                throw EHSRdValue(QStringLiteral("sie ist tiefer verschachtelt, als eine OTA-Nachricht es ist"));
            // If the reader throws, nothing has been appended yet, and no half-read reservation
            // gets into the result.
            result.Reservations << HSRdReservation(e);
            THSReservation &r = result.Reservations.last();
            const QDateTime stamp = HSDeliveryStamp(r.CreateDateTime, r.LastModifyDateTime);
            // A reservation with an implausible stamp is kept and flagged; HSOrderStamp then
            // treats it as having none. One without a readable stamp is not flagged.
            r.QSStampVoid = stamp.isValid() && stamp > bound;
        } catch (const EHSRdValue &bad) {
            // The id is read again from the element, since the reservation that was being filled
            // is gone with the exception. The content is gathered when there is no id to name the
            // reservation by.
            const QString id = HSRdId(HSRdChild(e, "UniqueID"), "ID");
            const THSResContent content = id.isEmpty() ? HSRdContent(e) : THSResContent();
            // The name and the reason are inserted by one arg call, so a "%2" inside a delivered
            // text is not taken for a placeholder.
            result.Problems << QStringLiteral("Reservierung %1 nicht übernommen: %2.")
                                   .arg(HSReservationName(id, content), bad.Text);
            // Added right after the message, so entry i of ProblemIds belongs to entry i of
            // Problems.
            result.ProblemIds << HSRefusalKey(id, content);
        }
    }
    return result;
}
