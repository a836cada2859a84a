/*
 * Keeps delivered reservations in the staging tables and answers what is stored of them.
 * StoreHSReservation writes one delivery in one transaction: it looks up the row of the same
 * reservation, clears what hangs below it, updates or inserts the row and writes the children
 * anew. Parents are inserted before children, because a child carries the GUID the insert of its
 * parent returned, and deleting runs the other way. StoreHSStaleDelivery sets an overtaken
 * delivery beside the later one, and the confirmation functions work from flags on the same rows.
 * Most functions run on the shared connection of DDBasic; the corrections at the end take their
 * own and can count without writing.
 */
#include "interfaces/hotelspider/hsstaging.h"

#include "db/tables/HSADDRESS.h"
#include "db/tables/HSCANCELPENALTIES.h"
#include "db/tables/HSCHANNELRES.h"
#include "db/tables/HSCOMMENTS.h"
#include "db/tables/HSCOMPANY.h"
#include "db/tables/HSCUSTOMER.h"
#include "db/tables/HSEMAIL.h"
#include "db/tables/HSGUARANTEE.h"
#include "db/tables/HSGUARANTEEACCEPTED.h"
#include "db/tables/HSGUESTCOUNTS.h"
#include "db/tables/HSHOTELRESERVATIONID.h"
#include "db/tables/HSPROFILE.h"
#include "db/tables/HSREFUSAL.h"
#include "db/tables/HSRESERVATION.h"
#include "db/tables/HSRESGLOBALINFO.h"
#include "db/tables/HSRESGUEST.h"
#include "db/tables/HSRESROOMSTAY.h"
#include "db/tables/HSROOMRATE.h"
#include "db/tables/HSROOMRATERATE.h"
#include "db/tables/HSROOMTYPE.h"
#include "db/tables/HSTELEPHONE.h"
#include "db/tables/HSTRAVELAGENCY.h"
#include "db/tables/RES.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/schema.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hotelspider/hsrefusal.h"
#include "interfaces/onlinelimits.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

namespace StRES = tbl::HSRESERVATION;
namespace StRS = tbl::HSRESROOMSTAY;
namespace StRT = tbl::HSROOMTYPE;
namespace StRR = tbl::HSROOMRATE;
namespace StRA = tbl::HSROOMRATERATE;
namespace StGC = tbl::HSGUESTCOUNTS;
namespace StCP = tbl::HSCANCELPENALTIES;
namespace StCM = tbl::HSCOMMENTS;
namespace StRG = tbl::HSRESGUEST;
namespace StPR = tbl::HSPROFILE;
namespace StCU = tbl::HSCUSTOMER;
namespace StCO = tbl::HSCOMPANY;
namespace StTA = tbl::HSTRAVELAGENCY;
namespace StTE = tbl::HSTELEPHONE;
namespace StMA = tbl::HSEMAIL;
namespace StAD = tbl::HSADDRESS;
namespace StGI = tbl::HSRESGLOBALINFO;
namespace StGU = tbl::HSGUARANTEE;
namespace StGA = tbl::HSGUARANTEEACCEPTED;
namespace StHR = tbl::HSHOTELRESERVATIONID;

using THSStValues = QList<QPair<QLatin1StringView, QVariant>>;

// Qt binds a null QString as NULL. Turning it into an empty text first makes a value that was not
// delivered an empty column, which the queries here can compare with ''.
QVariant StText(const QString &v)
{
    return QVariant(v.isNull() ? QString(u""_s) : v);
}

// Where the reservation being stored notes the texts cut to their columns.
struct TStNotes
{
    // The name a note gives to the reservation a text was cut in.
    QString Owner;
    QStringList Lines;
};
// Set for the time of one store call and null otherwise. StCut copes with both, so StInsert also
// works for callers without a TStNotesScope, and separate threads do not write into each other's
// notes.
thread_local TStNotes *s_stNotes = nullptr;

// The notes of the reservation stored while it lives.
struct TStNotesScope
{
    TStNotes Notes;
    explicit TStNotesScope(const QString &uniqueId)
        : Notes {QStringLiteral("Reservierung %1").arg(uniqueId), {}}
    {
        // The pointer leads into this object, which is why copying is ruled out below. The
        // destructor sets it back to null and not to an earlier value, so two scopes must not be
        // nested on one thread: the inner one would end the notes of the outer.
        s_stNotes = &Notes;
    }
    ~TStNotesScope() { s_stNotes = nullptr; }
    TStNotesScope(const TStNotesScope &) = delete;
    TStNotesScope &operator=(const TStNotesScope &) = delete;
};

// Texts longer than their columns are cut, with a note, rather than refused by the database.
THSStValues StCut(QLatin1StringView table, THSStValues values)
{
    // Touches texts that are not null and nothing else, so numbers pass unchanged and a NULL stays
    // a NULL. Without an active scope the cut is made all the same, only unnoted.
    for (auto &v : values)
        if (v.second.typeId() == QMetaType::QString && !v.second.isNull())
            v.second = OnlineCutToColumn(table, v.first, v.second.toString(),
                                         s_stNotes ? s_stNotes->Owner : QString(),
                                         s_stNotes ? &s_stNotes->Lines : nullptr);
    return values;
}

// One row; with a key, the GUID the database gave it comes back by the insert itself, on this
// connection, so no other writer can hand it a foreign one.
QString StInsert(QLatin1StringView table, QLatin1StringView key, const THSStValues &uncut)
{
    // Column list and parameter list grow side by side, each parameter named after its column: "A,
    // B" goes with ":A, :B". A column may therefore appear once in the values.
    const THSStValues values = StCut(table, uncut);
    QString columns, params;
    for (const auto &v : values) {
        if (!columns.isEmpty()) {
            columns += u", ";
            params += u", ";
        }
        columns += v.first;
        params += u':';
        params += v.first;
    }
    QString sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns, params);
    if (!key.isEmpty())
        sql += QStringLiteral(" returning ") + key;
    // The values are all parameters, so the SQL depends on the table and the columns alone and is
    // the same text for row after row.
    TQuery &q = DDBasic->KeptQuery(sql);
    for (const auto &v : values)
        q.SetParam(QString(v.first), v.second);
    if (key.isEmpty()) {
        q.ExecSQL();
        return {};
    }
    // With "returning" the insert yields a row, so it is opened like a select. The query is closed
    // before the check below can throw, so it is not left open on failure.
    q.Open();
    const QString guid = q.Eof() ? QString() : q.Field(0).toString();
    q.Close();
    if (guid.isEmpty())
        throw EDatabaseError(
            QStringLiteral("%1: die Datenbank gab keinen Schlüssel zurück.").arg(table));
    return guid;
}

// For statements whose one parameter is :G. StDeleteChildren, MarkHSConfirmed and
// ReopenHSConfirmation go through here.
void StRun(const QString &sql, const QString &guid)
{
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral("G"), guid);
    q.ExecSQL();
}

// Customers, companies and travel agencies share the tables for telephones, mails and addresses. A
// row finds its owner by the kind ("CU", "CO" or "TA") and the GUID of the owner's row, so that
// row has to be inserted first. The type and the text format of a mail are not stored.
void StPersonParts(const QString &kind, const QString &owner, const QList<THSTelephone> &phones,
                   const QList<THSEmail> &mails, const std::optional<THSAddress> &address)
{
    for (const THSTelephone &t : phones)
        StInsert(StTE::TABLE, {},
                 {{StTE::HSTE_QSPROFILETYPE, kind},
                  {StTE::HSTE_HSCUCOTAGUID, owner},
                  {StTE::HSTE_PHONELOCATIONTYPE, StText(t.PhoneLocationType)},
                  {StTE::HSTE_PHONENUMBER, StText(t.PhoneNumber)},
                  {StTE::HSTE_PHONETECHTYPE, StText(t.PhoneTechType)},
                  {StTE::HSTE_PHONEUSETYPE, StText(t.PhoneUseType)},
                  {StTE::HSTE_SHAREMARKETIND, StText(t.ShareMarketInd)},
                  {StTE::HSTE_SHARESYNCHIND, StText(t.ShareSynchInd)},
                  {StTE::HSTE_FORMATTEDIND, StText(t.FormattedInd)}});
    for (const THSEmail &m : mails)
        StInsert(StMA::TABLE, {},
                 {{StMA::HSMA_QSPROFILETYPE, kind},
                  {StMA::HSMA_HSCUCOTAGUID, owner},
                  {StMA::HSMA_SHAREMARKETIND, StText(m.ShareMarketInd)},
                  {StMA::HSMA_SHARESYNCHIND, StText(m.ShareSynchInd)},
                  {StMA::HSMA_EMAILADDRESS, StText(m.EmailAddress)}});
    // Without an address no row is written, in contrast to an address whose fields are empty.
    if (!address)
        return;
    const THSAddress &a = *address;
    THSStValues v {{StAD::HSAD_QSPROFILETYPE, kind},
                   {StAD::HSAD_HSCUCOTAGUID, owner},
                   {StAD::HSAD_ADDRESSTYPE, StText(a.AddressType)},
                   {StAD::HSAD_USETYPE, StText(a.UseType)},
                   {StAD::HSAD_VALIDATIONSTATUS, StText(a.ValidationStatus)},
                   {StAD::HSAD_VALIDIND, StText(a.ValidInd)},
                   {StAD::HSAD_SHAREMARKETIND, StText(a.ShareMarketInd)},
                   {StAD::HSAD_SHARESYNCHIND, StText(a.ShareSynchInd)}};
    // Ordered so that the index of a delivered line is the index of its column: AddressLines.at(0)
    // goes to HSAD_ADDRESSLINE1.
    const QLatin1StringView lines[]
        = {StAD::HSAD_ADDRESSLINE1, StAD::HSAD_ADDRESSLINE2, StAD::HSAD_ADDRESSLINE3,
           StAD::HSAD_ADDRESSLINE4, StAD::HSAD_ADDRESSLINE5};
    // Five lines are kept; a line the address does not have is NULL.
    for (int i = 0; i < 5; ++i)
        v.append({lines[i],
                  i < a.AddressLines.size() ? StText(a.AddressLines.at(i))
                                            : QVariant(QMetaType::fromType<QString>())});
    v += THSStValues {{StAD::HSAD_CITYNAME, StText(a.CityName)},
                      {StAD::HSAD_POSTALCODE, StText(a.PostalCode)},
                      {StAD::HSAD_COUNTRYNAME, StText(a.CountryName)},
                      {StAD::HSAD_COUNTRYCODE, StText(a.CountryCode)}};
    StInsert(StAD::TABLE, {}, v);
}

// A profile hangs either on a guest or on the global info. The caller passes the GUID of the one
// and kNullGuid for the other, and StDeleteChildren finds the rows again by these two columns. The
// GUIDs of the new rows are written back into p.
void StProfile(THSProfile &p, const QString &guest, const QString &global)
{
    p.QSPRGuid = StInsert(StPR::TABLE, StPR::HSPR_GUID,
                          {{StPR::HSPR_HSGCGUID, guest},
                           {StPR::HSPR_HSGIGUID, global},
                           {StPR::HSPR_UNIQUEID, StText(p.UniqueID)},
                           {StPR::HSPR_UNIQUEIDCONTEXT, StText(p.UniqueID_Context)},
                           {StPR::HSPR_UNIQUEIDTYPE, p.UniqueIDType},
                           {StPR::HSPR_STATUSCODE, p.StatusCode},
                           {StPR::HSPR_CREATEDATETIME, StText(p.CreateDateTime)},
                           {StPR::HSPR_LASTMODIFYDATETIME, StText(p.LastModifyDateTime)},
                           {StPR::HSPR_PROFILETYPE, p.ProfileType},
                           {StPR::HSPR_OPTINSTATUS, StText(p.OptInStatus)}});
    if (p.Customers) {
        THSCustomer &c = *p.Customers;
        c.QSCUGuid = StInsert(
            StCU::TABLE, StCU::HSCU_GUID,
            {{StCU::HSCU_PRGUID, p.QSPRGuid},
             {StCU::HSCU_MARTIALSTATUS, StText(c.MaritalStatus)},
             {StCU::HSCU_GENDER, StText(c.Gender)},
             {StCU::HSCU_GIVENNAME, StText(c.GivenName)},
             {StCU::HSCU_MIDDLENAME, StText(c.MiddleName)},
             {StCU::HSCU_NAMEPREFIX, StText(c.NamePrefix)},
             {StCU::HSCU_NAMESUFFIX, StText(c.NameSuffix)},
             {StCU::HSCU_NAMETITLE, StText(c.NameTitle)},
             // A person without surname stays NULL: the takeover needs one.
             {StCU::HSCU_SURNAME,
              c.Surname.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(c.Surname)},
             {StCU::HSCU_SURNAMEPREFIX, StText(c.SurnamePrefix)}});
        // The owner is the customer's row, not the profile's, and the same holds for the company
        // and the agency below. StDeleteChildren follows this path through the three owner tables.
        StPersonParts(QStringLiteral("CU"), c.QSCUGuid, c.Telephones, c.Emails, c.Address);
    }
    if (p.Companies) {
        THSCompany &c = *p.Companies;
        c.QSCOGuid = StInsert(
            StCO::TABLE, StCO::HSCO_GUID,
            {{StCO::HSCO_PRGUID, p.QSPRGuid}, {StCO::HSCO_COMPANYNAME, StText(c.CompanyName)}});
        StPersonParts(QStringLiteral("CO"), c.QSCOGuid, c.Telephones, c.Emails, c.Address);
    }
    if (p.TravelAgencies) {
        THSTravelAgency &t = *p.TravelAgencies;
        t.QSTAGuid = StInsert(StTA::TABLE, StTA::HSTA_GUID,
                              {{StTA::HSTA_PRGUID, p.QSPRGuid},
                               {StTA::HSTA_IDTYPE, StText(t.IDType)},
                               {StTA::HSTA_ID, StText(t.ID)},
                               {StTA::HSTA_IDCONTEXT, StText(t.IDContext)},
                               {StTA::HSTA_COMPANYNAME, StText(t.CompanyName)}});
        StPersonParts(QStringLiteral("TA"), t.QSTAGuid, t.Telephones, t.Emails, t.Address);
    }
}

// Comments of a stay and of the global info share one table; of the two GUIDs the caller sets one
// to kNullGuid.
void StComments(const THSList<THSComment> &comments, const QString &stay, const QString &global)
{
    if (!comments)
        return;
    for (const THSComment &c : *comments)
        StInsert(StCM::TABLE, {},
                 {{StCM::HSCO_RSGUID, stay},
                  {StCM::HSCO_GIGUID, global},
                  {StCM::HSCO_CREATEDATETIME, StText(c.CreateDateTime)},
                  {StCM::HSCO_LASTMODIFYDATETIME, StText(c.LastModifyDateTime)},
                  {StCM::HSCO_LANGUAGE, StText(c.Language)},
                  {StCM::HSCO_TEXT, StText(c.Text)}});
}

// Writes the stay first and then the rows that carry its new GUID. The reservation number and the
// marks are stored as they stand in s, so StKeepResNrs has to run before this or the link to the
// booked reservation is lost.
void StRoomStay(THSRoomStay &s, const QString &res)
{
    s.QSRSGuid
        = StInsert(StRS::TABLE, StRS::HSRS_GUID,
                   {{StRS::HSRS_HSRESGUID, res},
                    {StRS::HSRS_STAYSTART, RowValue(s.StayStart)},
                    {StRS::HSRS_STAYEND, RowValue(s.StayEnd)},
                    {StRS::HSRS_DURATION, StText(s.Duration)},
                    {StRS::HSRS_TOTALCURRENCYCODE, StText(s.TotalCurrencyCode)},
                    {StRS::HSRS_TOTALAMOUNTBEFORETAX, s.TotalAmountBeforeTax},
                    {StRS::HSRS_TOTALAMOUNTAFTERTAX, s.TotalAmountAfterTax},
                    {StRS::HSRS_BASICPROPERTYHOTELCODE, StText(s.BasicPropertyHotelCode)},
                    {StRS::HSRS_BASICPROPERTYHOTELNAME, StText(s.BasicPropertyHotelName)},
                    {StRS::HSRS_BASICPROPERTYCURRENCYCODE, StText(s.BasicPropertyCurrencyCode)},
                    {StRS::HSRS_RESGUESTRPHS, StText(s.ResGuestRPHs)},
                    {StRS::HSRS_SERVICERPHS, StText(s.ServiceRPHs)},
                    {StRS::HSRS_QSRESNR, s.QSResNr},
                    {StRS::HSRS_QSCONFIRMED, s.QSConfirmed},
                    {StRS::HSRS_HSCANCELED, s.HSCanceled},
                    {StRS::HSRS_QSCANCELED, s.QSCanceled},
                    {StRS::HSRS_HSMODIFIED, s.HSModified},
                    {StRS::HSRS_QSMODIFIED, s.QSModified},
                    {StRS::HSRS_QSDATASTORNO, int(s.QSDataStorno)}});
    if (s.RoomTypes)
        for (const THSRoomType &t : *s.RoomTypes)
            StInsert(StRT::TABLE, {},
                     {{StRT::HSRT_RSGUID, s.QSRSGuid},
                      {StRT::HSRT_ISROOM, StText(t.IsRoom)},
                      {StRT::HSRT_ROOMID, StText(t.RoomID)},
                      {StRT::HSRT_ROOMDESCRIPTION, StText(t.RoomDescricption)}});
    if (s.RoomRates)
        for (THSRoomRate &r : *s.RoomRates) {
            // The single rates hang on the row of the room rate, not on the stay, so its GUID has
            // to be known before the inner loop starts.
            r.QSRRGuid = StInsert(StRR::TABLE, StRR::HSRR_GUID,
                                  {{StRR::HSRR_RSGUID, s.QSRSGuid},
                                   {StRR::HSRR_RATEPLANID, StText(r.RatePlanID)},
                                   {StRR::HSRR_EFFECTIVEDATE, RowValue(r.EffectiveDate)},
                                   {StRR::HSRR_EXPIREDATE, RowValue(r.ExpireDate)},
                                   {StRR::HSRR_DESCRIPTION, StText(r.Description)}});
            if (r.Rates)
                for (const THSRate &a : *r.Rates)
                    StInsert(StRA::TABLE, {},
                             {{StRA::HSRA_RRGUID, r.QSRRGuid},
                              {StRA::HSRA_EFFECTIVEDATE, RowValue(a.EffectiveDate)},
                              {StRA::HSRA_EXPIREDATE, RowValue(a.ExpireDate)},
                              {StRA::HSRA_BASECURRENCYCODE, StText(a.BaseCurrencyCode)},
                              {StRA::HSRA_BASEAMOUNTBEFORETAX, a.BaseAmountBeforeTax},
                              {StRA::HSRA_BASEAMOUNTAFTERTAX, a.BaseAmountAfterTax},
                              {StRA::HSRA_TOTALCURRENCYCODE, StText(a.TotalCurrencyCode)},
                              {StRA::HSRA_TOTALAMOUNTBEFORETAX, a.TotalAmountBeforeTax},
                              {StRA::HSRA_TOTALAMOUNTAFTERTAX, a.TotalAmountAfterTax}});
        }
    if (s.GuestCounts)
        for (const THSGuestCount &g : *s.GuestCounts)
            StInsert(StGC::TABLE, {},
                     {{StGC::HSGC_RSGUID, s.QSRSGuid},
                      {StGC::HSGC_AGEQUALIFYINGCODE, StText(g.AgeQualifyingCode)},
                      {StGC::HSGC_COUNT, g.Count}});
    if (s.CancelPenalties)
        for (const THSCancelPenalty &p : *s.CancelPenalties)
            StInsert(StCP::TABLE, {},
                     {{StCP::HSCP_RSGUID, s.QSRSGuid},
                      {StCP::HSCP_POLICYCODE, StText(p.PolicyCode)},
                      {StCP::HSCP_MON, StText(p.Mon)},
                      {StCP::HSCP_TUE, StText(p.Tue)},
                      {StCP::HSCP_WEDS, StText(p.Weds)},
                      {StCP::HSCP_THUR, StText(p.Thur)},
                      {StCP::HSCP_FRI, StText(p.Fri)},
                      {StCP::HSCP_SAT, StText(p.Sat)},
                      {StCP::HSCP_SUN, StText(p.Sun)},
                      {StCP::HSCP_AMOUNT, p.Amount},
                      {StCP::HSCP_DESCRIPTION, StText(p.Description)}});
    StComments(s.Comments, s.QSRSGuid, kNullGuid);
}

// Same order as in StRoomStay: its own row first, then comments, guarantee, ids and profiles with
// the GUID it returned.
void StGlobalInfo(THSResGlobalInfo &g, const QString &res)
{
    g.QSGIGuid
        = StInsert(StGI::TABLE, StGI::HSGI_GUID,
                   {{StGI::HSGI_HSRESGUID, res},
                    {StGI::HSGI_STAYSTART, RowValue(g.StayStart)},
                    {StGI::HSGI_STAYEND, RowValue(g.StayEnd)},
                    {StGI::HSGI_DURATION, StText(g.Duration)},
                    {StGI::HSGI_TOTALCURRENCYCODE, StText(g.TotalCurrencyCode)},
                    {StGI::HSGI_TOTALAMOUNTBEFORETAX, g.TotalAmountBeforeTax},
                    {StGI::HSGI_TOTALAMOUNTAFTERTAX, g.TotalAmountAfterTax},
                    {StGI::HSGI_BASICPROPERTYHOTELCODE, StText(g.BasicPropertyHotelCode)},
                    {StGI::HSGI_BASICPROPERTYHOTELNAME, StText(g.BasicPropertyHotelName)},
                    {StGI::HSGI_BASICPROPERTYCURRENCYCODE, StText(g.BasicPropertyCurrencyCode)}});
    StComments(g.Comments, kNullGuid, g.QSGIGuid);
    if (g.Guarantee) {
        THSGuarantee &gu = *g.Guarantee;
        // One level further down again: the accepted cards refer to the guarantee's row, which
        // refers to the global info.
        gu.QSGUGuid = StInsert(StGU::TABLE, StGU::HSGU_GUID,
                               {{StGU::HSGU_GIGUID, g.QSGIGuid},
                                {StGU::HSGU_GUARANTEETYPE, StText(gu.GuaranteeType)},
                                {StGU::HSGU_GUARANTEECODE, StText(gu.GuaranteeCode)}});
        if (gu.GuaranteesAccepted)
            for (const THSGuaranteeAccepted &a : *gu.GuaranteesAccepted)
                // Only the mask of a card's number is kept; its security code never.
                StInsert(StGA::TABLE, {},
                         {{StGA::HSGA_GUGUID, gu.QSGUGuid},
                          {StGA::HSGA_CARDCODE, StText(a.CardCode)},
                          {StGA::HSGA_EXPIREDATE, StText(a.ExpireDate)},
                          {StGA::HSGA_CARDHOLDERNAME, StText(a.CardHolderName)},
                          {StGA::HSGA_NUMBER, StText(a.CardNumberMask)},
                          {StGA::HSGA_NUMBERMASK, StText(a.CardNumberMask)},
                          {StGA::HSGA_SERIESCODE, u""_s}});
    }
    if (g.HotelReservationIDs)
        for (const THSHotelReservationID &id : *g.HotelReservationIDs)
            StInsert(StHR::TABLE, {},
                     {{StHR::HSHR_GIGUID, g.QSGIGuid},
                      {StHR::HSHR_RESIDDATE, StText(id.ResID_Date)},
                      {StHR::HSHR_RESIDSOURCE, StText(id.ResID_Source)},
                      {StHR::HSHR_RESIDSOURCECONTEXT, StText(id.ResID_SourceContext)},
                      {StHR::HSHR_RESIDTYPE, id.ResID_Type},
                      {StHR::HSHR_RESIDVALUE, StText(id.ResID_Value)}});
    if (g.Profiles)
        for (THSProfile &p : *g.Profiles)
            StProfile(p, kNullGuid, g.QSGIGuid);
}

// The columns a plain insert, an update and a stale delivery have in common; the callers append or
// remove what differs. A column added here is written in all three cases, so a mark that must
// survive a new delivery either has to stay out or be removed as StoreHSReservation does for two
// of them.
THSStValues StReservationValues(const THSReservation &r)
{
    return {{StRES::HSRES_RESSTATUS, int(r.ResStatus)},
            {StRES::HSRES_FORCEDSELLIND, HSIndicatorValue(r.ForcedSellIndicator)},
            {StRES::HSRES_ORIGINALDELIVERYMETHOD, r.OriginalDeliveryMethodCode},
            {StRES::HSRES_ROOMSTAYRES, HSIndicatorValue(r.RoomStayReservation)},
            {StRES::HSRES_WALKININD, HSIndicatorValue(r.WalkInIndicator)},
            {StRES::HSRES_CREATEDATETIME, StText(r.CreateDateTime)},
            {StRES::HSRES_MODIFYDATETIME, StText(r.LastModifyDateTime)},
            {StRES::HSRES_UNIQUEID, StText(r.UniqueID)},
            {StRES::HSRES_QSIMPORTED, int(r.QSImported)},
            {StRES::HSRES_HSCONFIRMED, int(r.HSConfirmed)},
            {StRES::HSRES_QSBUCHNR, r.QSBuchNr},
            {StRES::HSRES_QSCONFIRMED, int(r.QSConfirmed)},
            {StRES::HSRES_QSDATASTORNO, int(r.QSDataStorno)},
            // Made from the delivery before any text is cut to its column.
            {StRES::HSRES_QSREFUSALKEY, HSRefusalKey(r)},
            {StRES::HSRES_QSSTAMPVOID, int(r.QSStampVoid)},
            {StRES::HSRES_QSNOTE, StText(r.QSNote)}};
}

// A stay as it decides whether a delivery is the one stored: dates, room types, guest counts.
QString StStayText(const TDateTime &start, const TDateTime &end, QStringList rooms,
                   QStringList guests)
{
    // The lists are copies, sorted so that the order within a delivery does not count. The sort is
    // by text: guests "8=1" and "10=2" give "10=2,8=1". Stored and delivered stays both pass
    // through here and therefore sort alike.
    rooms.sort();
    guests.sort();
    return start.toSqlText() + u'/' + end.toSqlText() + u'/' + rooms.join(u',') + u'/'
        + guests.join(u',');
}

// Used for delivered and stored guest counts alike. The code is trimmed, so " 10 " with a count of
// 2 gives "10=2" on both sides.
QString StGuestText(const QString &code, int count)
{
    return code.trimmed() + u'=' + QString::number(count);
}

// A delivery as the staff's marks hold for it: status, modify time and its stays.
QString StDeliveryText(int status, const QString &modified, QStringList stays)
{
    // The three parts are split again by position: parts 0 and 1 are status and modify time, part
    // 2 onwards the stays. A new part would have to go where those section calls do not shift.
    stays.sort();
    return QString::number(status) + u'|' + modified + u'|' + stays.join(u';');
}

QString StDeliveryText(const THSReservation &r)
{
    // Builds the text from an object, with the same helpers StStoredDeliveryText uses on rows.
    // Prices, guests' names and comments are not in it, so a change of those alone shows through
    // the modify time or not at all.
    QStringList stays;
    if (r.RoomStays)
        for (const THSRoomStay &s : *r.RoomStays) {
            QStringList rooms, guests;
            if (s.RoomTypes)
                for (const THSRoomType &t : *s.RoomTypes)
                    rooms << t.RoomID;
            if (s.GuestCounts)
                for (const THSGuestCount &g : *s.GuestCounts)
                    guests << StGuestText(g.AgeQualifyingCode, g.Count);
            stays << StStayText(s.StayStart, s.StayEnd, rooms, guests);
        }
    return StDeliveryText(int(r.ResStatus), r.LastModifyDateTime, stays);
}

// The stored delivery of the row res, as StDeliveryText of a delivery gives it.
QString StStoredDeliveryText(const QString &res)
{
    // Serves as the inner select of the two queries below, so room types and guest counts of all
    // the stays come in one go each.
    const QString stays = QStringLiteral("select %1 from %2 where %3 = :G")
                              .arg(StRS::HSRS_GUID, StRS::TABLE, StRS::HSRS_HSRESGUID);
    // Makes a query of its own for each call, which lives as long as the loop or variable holding
    // it. The parameter must be set before it is opened, so both happen here.
    auto open = [&](const QString &sql) {
        std::unique_ptr<TQuery> q = DDBasic->NewQuery(sql);
        q->SetParam(QStringLiteral("G"), res);
        q->Open();
        return q;
    };
    // Filled first, by the GUID of the stay; the loop over the stays then picks up its parts. A
    // stay without rooms or guests finds nothing and gets an empty list, as a delivered one
    // without them does.
    QHash<QString, QStringList> rooms, guests;
    for (auto q = open(QStringLiteral("select %1, %2 from %3 where %1 in (%4)")
                           .arg(StRT::HSRT_RSGUID, StRT::HSRT_ROOMID, StRT::TABLE, stays));
         !q->Eof(); q->Next())
        rooms[q->AsString(StRT::HSRT_RSGUID)] << q->AsString(StRT::HSRT_ROOMID);
    for (auto q = open(QStringLiteral("select %1, %2, %3 from %4 where %1 in (%5)")
                           .arg(StGC::HSGC_RSGUID, StGC::HSGC_AGEQUALIFYINGCODE, StGC::HSGC_COUNT,
                                StGC::TABLE, stays));
         !q->Eof(); q->Next())
        guests[q->AsString(StGC::HSGC_RSGUID)] << StGuestText(
            q->AsString(StGC::HSGC_AGEQUALIFYINGCODE), q->AsInteger(StGC::HSGC_COUNT));
    QStringList texts;
    for (auto q = open(QStringLiteral("select %1, %2, %3 from %4 where %5 = :G")
                           .arg(StRS::HSRS_GUID, StRS::HSRS_STAYSTART, StRS::HSRS_STAYEND,
                                StRS::TABLE, StRS::HSRS_HSRESGUID));
         !q->Eof(); q->Next()) {
        const QString guid = q->AsString(StRS::HSRS_GUID);
        texts << StStayText(q->AsDateTime(StRS::HSRS_STAYSTART), q->AsDateTime(StRS::HSRS_STAYEND),
                            rooms.value(guid), guests.value(guid));
    }
    const auto q = open(QStringLiteral("select %1, %2 from %3 where %4 = :G")
                            .arg(StRES::HSRES_RESSTATUS, StRES::HSRES_MODIFYDATETIME, StRES::TABLE,
                                 StRES::HSRES_GUID));
    // Without the row the result is a null text. A delivery's text has at least its two
    // separators, so the comparison then comes out as different.
    return q->Eof() ? QString()
                    : StDeliveryText(q->AsInteger(StRES::HSRES_RESSTATUS),
                                     q->AsString(StRES::HSRES_MODIFYDATETIME), texts);
}

// The stays stored for a reservation: their period, room type and reservation number.
struct TStOldStay
{
    TDateTime Start, End;
    QString RoomID;
    int ResNr = 0;
    // Set by StKeepResNrs when the number has been handed on, so that two delivered stays cannot
    // get the same reservation.
    bool Taken = false;
};

QList<TStOldStay> StOldStays(const QString &res)
{
    // Leaves out stays without a reservation number, as they have nothing to hand on. A stay with
    // several room types is represented by the smallest id. The order by period makes the earliest
    // leftover the first one StKeepResNrs gives away.
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral(
            "select %1, %2, %3, (select min(%4) from %5 where %6 = %7) as ROOMID from %8 "
            "where %9 = :G and %3 <> 0 order by %1, %2")
            .arg(StRS::HSRS_STAYSTART, StRS::HSRS_STAYEND, StRS::HSRS_QSRESNR, StRT::HSRT_ROOMID,
                 StRT::TABLE, StRT::HSRT_RSGUID, StRS::HSRS_GUID, StRS::TABLE,
                 StRS::HSRS_HSRESGUID));
    q->SetParam(QStringLiteral("G"), res);
    q->Open();
    QList<TStOldStay> out;
    for (; !q->Eof(); q->Next())
        out.append({q->AsDateTime(StRS::HSRS_STAYSTART), q->AsDateTime(StRS::HSRS_STAYEND),
                    q->AsString(QStringLiteral("ROOMID")), q->AsInteger(StRS::HSRS_QSRESNR)});
    q->Close();
    return out;
}

// A stay delivered again keeps the reservation made from it: the stored stay of the same
// period and room type, else the first one left.
void StKeepResNrs(THSReservation &r, QList<TStOldStay> old)
{
    if (!r.RoomStays || old.isEmpty())
        return;
    // Takes the first room type as the one to compare, or an empty text when the stay has none.
    auto roomOf = [](const THSRoomStay &s) {
        return s.RoomTypes && !s.RoomTypes->isEmpty() ? s.RoomTypes->first().RoomID : QString();
    };
    // All exact matches are settled before any leftover is given away; in a single pass a changed
    // stay could take the number of a later one that matches. Stored are 1 to 3 May with number 41
    // and 5 to 7 May with 42, delivered are 2 to 3 May and 5 to 7 May: the second gets 42 here,
    // and the first gets 41 below.
    for (THSRoomStay &s : *r.RoomStays)
        for (TStOldStay &o : old)
            if (!o.Taken && o.Start == s.StayStart && o.End == s.StayEnd && o.RoomID == roomOf(s)) {
                s.QSResNr = o.ResNr;
                o.Taken = true;
                break;
            }
    // A stay that is still at 0 when the stored ones are used up is a new one and keeps 0.
    for (THSRoomStay &s : *r.RoomStays)
        if (s.QSResNr == 0)
            for (TStOldStay &o : old)
                if (!o.Taken) {
                    s.QSResNr = o.ResNr;
                    o.Taken = true;
                    break;
                }
}

// Removes every row below a stored reservation, deepest first; with keepStays its stays and
// what hangs below them stay.
void StDeleteChildren(const QString &res, bool keepStays)
{
    // These selects are nested into the delete statements. They lead from the reservation down to
    // the rows, so a level can be deleted only as long as the levels above it still exist.
    const QString stays = QStringLiteral("select %1 from %2 where %3 = :G")
                              .arg(StRS::HSRS_GUID, StRS::TABLE, StRS::HSRS_HSRESGUID);
    const QString globals = QStringLiteral("select %1 from %2 where %3 = :G")
                                .arg(StGI::HSGI_GUID, StGI::TABLE, StGI::HSGI_HSRESGUID);
    const QString guests = QStringLiteral("select %1 from %2 where %3 = :G")
                               .arg(StRG::HSRG_GUID, StRG::TABLE, StRG::HSRG_HSRESGUID);
    // The parameter once per statement: profiles of the guests and of the global info apart.
    const QString guestProfiles
        = QStringLiteral("select %1 from %2 where %3 in (%4)")
              .arg(StPR::HSPR_GUID, StPR::TABLE, StPR::HSPR_HSGCGUID, guests);
    const QString globalProfiles
        = QStringLiteral("select %1 from %2 where %3 in (%4)")
              .arg(StPR::HSPR_GUID, StPR::TABLE, StPR::HSPR_HSGIGUID, globals);
    // The last argument is either one of the selects or the bare ":G" for tables that refer to the
    // reservation directly, which makes "in (:G)". In both cases the statement has the one
    // parameter StRun sets.
    auto del = [&](QLatin1StringView table, QLatin1StringView column, const QString &in) {
        StRun(QStringLiteral("delete from %1 where %2 in (%3)").arg(table, column, in), res);
    };
    // For each owner: its table, its own GUID and its reference to the profile.
    const QLatin1StringView ownerTables[][3] = {{StCU::TABLE, StCU::HSCU_GUID, StCU::HSCU_PRGUID},
                                                {StCO::TABLE, StCO::HSCO_GUID, StCO::HSCO_PRGUID},
                                                {StTA::TABLE, StTA::HSTA_GUID, StTA::HSTA_PRGUID}};
    for (const QString &profiles : {guestProfiles, globalProfiles}) {
        for (const auto &o : ownerTables) {
            // Telephones, mails and addresses are found through the owner's row, so they go before
            // the three deletes after this loop. The kind is not asked for, as the GUID of the
            // owner is enough.
            const QString owners = QStringLiteral("select %1 from %2 where %3 in (%4)")
                                       .arg(o[1], o[0], o[2], profiles);
            del(StTE::TABLE, StTE::HSTE_HSCUCOTAGUID, owners);
            del(StMA::TABLE, StMA::HSMA_HSCUCOTAGUID, owners);
            del(StAD::TABLE, StAD::HSAD_HSCUCOTAGUID, owners);
        }
        del(StCU::TABLE, StCU::HSCU_PRGUID, profiles);
        del(StCO::TABLE, StCO::HSCO_PRGUID, profiles);
        del(StTA::TABLE, StTA::HSTA_PRGUID, profiles);
    }
    // The customers, companies and agencies are gone by now, so the profiles may follow, and after
    // them the guests, which the select for the guest profiles needed until here.
    del(StPR::TABLE, StPR::HSPR_HSGCGUID, guests);
    del(StPR::TABLE, StPR::HSPR_HSGIGUID, globals);
    del(StRG::TABLE, StRG::HSRG_HSRESGUID, QStringLiteral(":G"));
    if (!keepStays) {
        // Rates are reached through the room rates, and these through the stays, hence the order
        // of the deletes in this block. The stays themselves go at the very end of the function.
        const QString rates = QStringLiteral("select %1 from %2 where %3 in (%4)")
                                  .arg(StRR::HSRR_GUID, StRR::TABLE, StRR::HSRR_RSGUID, stays);
        del(StRA::TABLE, StRA::HSRA_RRGUID, rates);
        del(StRR::TABLE, StRR::HSRR_RSGUID, stays);
        del(StRT::TABLE, StRT::HSRT_RSGUID, stays);
        del(StGC::TABLE, StGC::HSGC_RSGUID, stays);
        del(StCP::TABLE, StCP::HSCP_RSGUID, stays);
        del(StCM::TABLE, StCM::HSCO_RSGUID, stays);
    }
    // Comments of the global info are removed also when the stays are kept; those of the stays are
    // left alone then.
    del(StCM::TABLE, StCM::HSCO_GIGUID, globals);
    const QString guarantees = QStringLiteral("select %1 from %2 where %3 in (%4)")
                                   .arg(StGU::HSGU_GUID, StGU::TABLE, StGU::HSGU_GIGUID, globals);
    del(StGA::TABLE, StGA::HSGA_GUGUID, guarantees);
    del(StGU::TABLE, StGU::HSGU_GIGUID, globals);
    del(StHR::TABLE, StHR::HSHR_GIGUID, globals);
    del(StGI::TABLE, StGI::HSGI_HSRESGUID, QStringLiteral(":G"));
    if (!keepStays)
        del(StRS::TABLE, StRS::HSRS_HSRESGUID, QStringLiteral(":G"));
}

// The stored row of a unique id, with the booking made from it; empty GUID when none.
QPair<QString, int> StStored(const QString &uniqueId)
{
    // An empty id would match every row stored without one, so the search is refused.
    // StStoredByPortalId looks for such reservations.
    if (uniqueId.isEmpty())
        return {};
    // Rows kept as stale do not count as the stored delivery. Should several rows have the id, the
    // order by GUID makes the choice the same each time.
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1, %2 from %3 where %4 = :UID and %5 = 0 order by %1")
            .arg(StRES::HSRES_GUID, StRES::HSRES_QSBUCHNR, StRES::TABLE, StRES::HSRES_UNIQUEID,
                 StRES::HSRES_QSSTALE));
    q.SetParam(QStringLiteral("UID"), uniqueId);
    q.Open();
    QPair<QString, int> found;
    // The second value is the number of the booking, and 0 stands for none.
    if (!q.Eof())
        found = {q.AsString(StRES::HSRES_GUID), q.AsInteger(StRES::HSRES_QSBUCHNR)};
    q.Close();
    return found;
}

// The stored row of a reservation without unique id: the one without unique id that carries
// the same portal id (type 14), so that one delivered again finds its booking.
QPair<QString, int> StStoredByPortalId(const THSReservation &r)
{
    // Does not apply to a reservation with a unique id, even if a row with the same portal id
    // exists.
    if (!r.UniqueID.isEmpty() || !r.ResGlobalInfo || !r.ResGlobalInfo->HotelReservationIDs)
        return {};
    for (const THSHotelReservationID &id : *r.ResGlobalInfo->HotelReservationIDs) {
        // The first id of type 14 with a value decides; the search ends with it even when it finds
        // no row, and later ids of the type are not tried.
        if (id.ResID_Type != 14 || HSIdTrimmed(id.ResID_Value).isEmpty())
            continue;
        // QString::arg takes up to nine texts at once, so the first call fills %1 to %9 and the
        // second the remaining %10 to %13. The coalesce lets a row whose unique id is NULL count
        // as one without.
        TQuery &q = DDBasic->KeptQuery(
            QStringLiteral("select R.%1, R.%2 from %3 R join %4 G on G.%5 = R.%1 join %6 V on "
                           "V.%7 = G.%8 where coalesce(R.%9, '') = '' and V.%10 = 14 and "
                           "%11 = :VALUE and %12 = :CONTEXT and R.%13 = 0 "
                           "order by R.%1")
                .arg(StRES::HSRES_GUID, StRES::HSRES_QSBUCHNR, StRES::TABLE, StGI::TABLE,
                     StGI::HSGI_HSRESGUID, StHR::TABLE, StHR::HSHR_GIGUID, StGI::HSGI_GUID,
                     StRES::HSRES_UNIQUEID)
                .arg(StHR::HSHR_RESIDTYPE, HSIdValueSql(u"V"_s), HSIdContextSql(u"V"_s),
                     StRES::HSRES_QSSTALE));
        // Trimmed like the column side, which HSIdValueSql and HSIdContextSql wrap; trimming one
        // side alone would miss ids delivered with white space around them.
        q.SetParam(QStringLiteral("VALUE"), HSIdTrimmed(id.ResID_Value));
        q.SetParam(QStringLiteral("CONTEXT"), HSIdTrimmed(id.ResID_SourceContext));
        q.Open();
        QPair<QString, int> found;
        if (!q.Eof())
            found = {q.AsString(StRES::HSRES_GUID), q.AsInteger(StRES::HSRES_QSBUCHNR)};
        q.Close();
        return found;
    }
    return {};
}

// The rows below the stored reservation r: its stays (unless stays is false), guests and global
// info.
void StChildren(THSReservation &r, bool stays)
{
    // Needs r.QSResGuid, so the row of the reservation has to be written before. With stays false
    // the stored ones remain and the delivered ones are ignored.
    if (stays && r.RoomStays)
        for (THSRoomStay &s : *r.RoomStays)
            StRoomStay(s, r.QSResGuid);
    if (r.ResGuests)
        for (THSResGuest &g : *r.ResGuests) {
            // The guest's row comes first, since its profiles refer to it and pass kNullGuid for
            // the global info.
            g.QSRGGuid = StInsert(StRG::TABLE, StRG::HSRG_GUID,
                                  {{StRG::HSRG_HSRESGUID, r.QSResGuid},
                                   {StRG::HSRG_RESGUESTRPH, StText(g.ResGuestRPH)}});
            if (g.Profiles)
                for (THSProfile &p : *g.Profiles)
                    StProfile(p, g.QSRGGuid, kNullGuid);
        }
    if (r.ResGlobalInfo)
        StGlobalInfo(*r.ResGlobalInfo, r.QSResGuid);
}

} // namespace

// Trims ids in C++ where HSIdSql does it in SQL. The two have to agree on what white space is, or
// an id would be equal in one place and different in the other.
QString HSIdTrimmed(const QString &Text)
{
    return UnicodeTrimmed(Text);
}

// Type and trimmed value have to match, without regard to case. For type 14 the context counts
// too: "AB1" and "ab1 " are the same under type 34 whatever their contexts are, but under type 14
// the contexts must also agree.
bool HSSameId(const THSHotelReservationID &A, const THSHotelReservationID &B)
{
    return A.ResID_Type == B.ResID_Type
        && UnicodeNoCaseCompare(HSIdTrimmed(A.ResID_Value), HSIdTrimmed(B.ResID_Value)) == 0
        && (A.ResID_Type != 14
            || UnicodeNoCaseCompare(HSIdTrimmed(A.ResID_SourceContext),
                                    HSIdTrimmed(B.ResID_SourceContext))
                == 0);
}

// Takes the kind of database from the shared connection. Code that works on another connection
// uses the overload with Kind, as the SQL for trimming may differ between databases.
QString HSIdValueSql(const QString &Alias)
{
    return HSIdValueSql(Alias, DbKindOf(DDBasic->Connection()));
}

QString HSIdValueSql(const QString &Alias, TDbKind Kind)
{
    return HSIdSql(QStringLiteral("%1.%2").arg(Alias, StHR::HSHR_RESIDVALUE), Kind);
}

QString HSIdContextSql(const QString &Alias)
{
    return HSIdContextSql(Alias, DbKindOf(DDBasic->Connection()));
}

// A context stored as NULL is read as empty here, so it equals a delivered id without context;
// compared directly, a NULL would match nothing.
QString HSIdContextSql(const QString &Alias, TDbKind Kind)
{
    return HSIdSql(QStringLiteral("coalesce(%1.%2, '')").arg(Alias, StHR::HSHR_RESIDSOURCECONTEXT),
                   Kind);
}

QString HSIdSql(const QString &Operand)
{
    return HSIdSql(Operand, DbKindOf(DDBasic->Connection()));
}

// The place where the trimming is turned into SQL for both the value and the context. Operand is
// put in as SQL, so it may be a column or a larger expression.
QString HSIdSql(const QString &Operand, TDbKind Kind)
{
    return TSchema::TrimmedSql(Kind, Operand);
}

QString HSSameIdSql(const QString &A, const QString &B, bool AnyContext)
{
    return HSSameIdSql(A, B, DbKindOf(DDBasic->Connection()), AnyContext);
}

// Compares two aliases of the id table. Type 34 ignores the context, other types need it to match.
// AnyContext also accepts an empty context on B's side, not on A's, so the order of the arguments
// matters: A with context "X" and B with none match, the reverse does not.
QString HSSameIdSql(const QString &A, const QString &B, TDbKind Kind, bool AnyContext)
{
    return QStringLiteral("(%1 = %2 and %3.%4 = %5.%4 and (%3.%4 = 34 or %6 = %7%8))")
        .arg(HSIdValueSql(A, Kind), HSIdValueSql(B, Kind), A, StHR::HSHR_RESIDTYPE, B,
             HSIdContextSql(A, Kind), HSIdContextSql(B, Kind),
             AnyContext ? QStringLiteral(" or %1 = ''").arg(HSIdContextSql(B, Kind)) : QString());
}

// Ignores case but does not trim, in contrast to HSSameId.
bool HSSameUniqueId(const QString &A, const QString &B)
{
    return UnicodeNoCaseCompare(A, B) == 0;
}

// Stores a delivery over the one already kept for the reservation, or as a new row, and returns a
// note for each text that had to be cut. An exception before the commit leaves Res as it was. The
// old state is read before anything is deleted, the reservation's row is written before its
// children, and the cancelling of stays relies on the stays left in place.
QStringList StoreHSReservation(THSReservation &Res)
{
    THSReservation r = Res; // the caller's objects take the GUIDs only once the rows are stored
    // Has to live until the children are written, since StInsert notes the cut texts through it.
    TStNotesScope notes(r.UniqueID);
    TTransaction trans;
    // The stored row and the number of the booking made from it; an empty GUID leads to an insert,
    // and 0 means that nothing is booked.
    const auto [stored, buchNr]
        = r.UniqueID.isEmpty() ? StStoredByPortalId(r) : StStored(r.UniqueID);
    // Puts the row among those BuildHSConfirmations looks at.
    r.QSImported = true;
    // A cancellation of a booked reservation under its own unique id keeps the stays of the
    // booked delivery, with the reservations made from them, and marks those not yet past
    // cancelled: the takeover removes them from the booking.
    const bool cancelsBooking = !stored.isEmpty() && buchNr != 0 && r.ResStatus == hsrsCancel;
    // The staff's marks (confirmed or dismissed in the inbox) hold for the delivery they
    // handled: one sent again unchanged keeps them, a change of the booking stands before them
    // again. A cancellation keeps the stays of the booked delivery: its status and time decide.
    bool marksHold = false;
    if (!stored.isEmpty() && buchNr != 0) {
        // Read now, because the deletes and the update below replace what it describes.
        const QString before = StStoredDeliveryText(stored);
        // Parts 0 to 1 are status and modify time. The stored stays belong to the earlier booking
        // and the cancellation may bring others, so comparing them would make a repeated
        // cancellation look new.
        marksHold = cancelsBooking
            ? before.section(u'|', 0, 1) == StDeliveryText(r).section(u'|', 0, 1)
            : before == StDeliveryText(r);
    }
    if (!stored.isEmpty()) {
        r.QSBuchNr = buchNr;
        // The old stays are read from rows the next statement deletes. For a cancellation the
        // stays and their numbers stay in place, and there is nothing to carry over.
        if (!cancelsBooking)
            StKeepResNrs(r, StOldStays(stored));
        StDeleteChildren(stored, cancelsBooking);
        // Cut here because an update does not pass through StInsert. The refusal key inside was
        // made from the uncut texts before.
        THSStValues v = StCut(StRES::TABLE, StReservationValues(r));
        // A mark belongs to the delivery it was made on: one without booking delivered anew has
        // its stays written anew, and no cancellation marked them. A booked one keeps the
        // cancellation of its booking.
        if (buchNr == 0) {
            v.append({StRES::HSRES_QSCANCELLEDBY, QString(kNullGuid)});
            v.append({StRES::HSRES_QSMARKORDERED, 0});
        }
        // One without booking delivered anew is news again: it is taken over or stands in the
        // inbox, for what the channel manager is told it accepted is never lost.
        if (marksHold)
            v.removeIf([](const auto &x) {
                // Leaving the two columns out of the statement keeps their stored values; writing
                // the values of r would reset them.
                return x.first == StRES::HSRES_QSCONFIRMED || x.first == StRES::HSRES_QSDATASTORNO;
            });
        // Built after the list is final, so that the SQL and the parameters set below name the
        // same columns. The parameter for the row is called KEYGUID to stay apart from those named
        // after columns.
        QString sets;
        for (const auto &x : v) {
            if (!sets.isEmpty())
                sets += u", ";
            sets += x.first;
            sets += u" = :";
            sets += x.first;
        }
        TQuery &q = DDBasic->KeptQuery(QStringLiteral("update %1 set %2 where %3 = :KEYGUID")
                                           .arg(StRES::TABLE, sets, StRES::HSRES_GUID));
        for (const auto &x : v)
            q.SetParam(QString(x.first), x.second);
        q.SetParam(QStringLiteral("KEYGUID"), stored);
        q.ExecSQL();
        // The row keeps its GUID through every new delivery, so what refers to it, such as a
        // confirmation's echo token, remains valid.
        r.QSResGuid = stored;
    } else {
        // A reservation sent anew under a new unique id after its booking was cancelled may be
        // booked anew; a row stored before this mark stays as it was.
        r.QSResGuid = StInsert(StRES::TABLE, StRES::HSRES_GUID,
                               StReservationValues(r) + THSStValues {{StRES::HSRES_QSANEW, 1}});
    }
    // Marks the kept stays that have a reservation and end today or later, so one whose end lies
    // before today stays as it is. When the staff's marks hold, the placeholder for resetting them
    // is left empty.
    if (cancelsBooking) {
        TQuery &q = DDBasic->KeptQuery(
            // A stay the staff dismissed in the inbox is cancelled all the same, and the
            // cancellation is news to them.
            QStringLiteral("update %1 set %2 = 1%6 where %3 = :G and %4 <> 0 and %5 >= :TODAY")
                .arg(StRS::TABLE, StRS::HSRS_HSCANCELED, StRS::HSRS_HSRESGUID, StRS::HSRS_QSRESNR,
                     StRS::HSRS_STAYEND,
                     marksHold ? QString()
                               : QStringLiteral(", %1 = 0, %2 = 0")
                                     .arg(StRS::HSRS_QSDATASTORNO, StRS::HSRS_QSCONFIRMED)));
        q.SetParam(QStringLiteral("G"), r.QSResGuid);
        q.SetParam(QStringLiteral("TODAY"), RowValue(TDateTime::Today()));
        q.ExecSQL();
        // After the update, since it compares the booking with the reservation numbers of the
        // stays that are stored. It runs inside the same transaction.
        MarkHSDroppedStaysCancelled(r.QSResGuid, buchNr);
    }
    StChildren(r, !cancelsBooking);
    trans.Commit();
    // Handed over after the commit, so Res does not show GUIDs of rows that were rolled back.
    Res = std::move(r);
    return notes.Notes.Lines;
}

// Finds rooms of the booking that no stored stay mentions and adds a cancelled stay for each, so
// that a cancellation reaches them too. A room counts if it is not cancelled, ends today or later,
// and is recorded as made from the channel, or if the booking has no such records at all. With
// rooms 70, 71 and 72, a stay for 70 and records for 70 and 71, room 71 gets a row; without
// records 71 and 72 both do.
void MarkHSDroppedStaysCancelled(const QString &ResGuid, int BuchNr)
{
    namespace CR = tbl::HSCHANNELRES;
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral(
            "select %1, %2, %3 from %4 where %5 = :B and %6 <> 1 and %3 >= :TODAY and %1 not in "
            "(select %7 from %8 where %9 = :G) and (%1 in (select %10 from %11 where %12 = :B) "
            "or not exists (select 1 from %11 where %12 = :B)) order by %1")
            .arg(tbl::RES::RES_NR, tbl::RES::RES_VON, tbl::RES::RES_BIS, tbl::RES::TABLE,
                 tbl::RES::RES_BUCHNR, tbl::RES::RES_DATASTORNO, StRS::HSRS_QSRESNR, StRS::TABLE,
                 StRS::HSRS_HSRESGUID)
            .arg(CR::HSCR_RESNR, CR::TABLE, CR::HSCR_BUCHNR));
    q->SetParam(QStringLiteral("B"), BuchNr);
    q->SetParam(QStringLiteral("TODAY"), RowValue(TDateTime::Today()));
    q->SetParam(QStringLiteral("G"), ResGuid);
    // Collected first and inserted after the query is closed, so the select is not still being
    // read while rows are added to a table it looks into.
    QList<THSStValues> stays;
    for (q->Open(); !q->Eof(); q->Next())
        stays.append({{StRS::HSRS_HSRESGUID, ResGuid},
                      {StRS::HSRS_STAYSTART, RowValue(q->AsDateTime(tbl::RES::RES_VON))},
                      {StRS::HSRS_STAYEND, RowValue(q->AsDateTime(tbl::RES::RES_BIS))},
                      {StRS::HSRS_QSRESNR, q->AsInteger(tbl::RES::RES_NR)},
                      {StRS::HSRS_HSCANCELED, 1}});
    q->Close();
    for (const THSStValues &v : stays)
        StInsert(StRS::TABLE, StRS::HSRS_GUID, v);
}

// Holds a kept query for one lookup. The destructor closes it, so its result does not stay open
// when the user of the lookup returns early or throws.
THSKeptLookup::THSKeptLookup(const QString &sql) : m_q(DDBasic->KeptQuery(sql))
{
}

THSKeptLookup::~THSKeptLookup()
{
    m_q.Close();
}

// With more than one text the lookup gets a statement of its own, otherwise it uses the kept one.
// The second initialiser reads m_own, so m_own has to be declared before m_q in the class, as
// members are initialised in the order of declaration.
THSListLookup::THSListLookup(const QString &sql, qsizetype texts)
    : m_own(texts > 1 ? DDBasic->NewQuery(sql) : nullptr),
      m_q(m_own ? m_own.get() : &DDBasic->KeptQuery(sql))
{
}

THSListLookup::~THSListLookup()
{
    // Closes the query, its own or the kept one; a query of its own is freed afterwards with
    // m_own.
    m_q->Close();
}

// Builds a condition that holds when the booking has a room that is not cancelled and came from
// the channel, by the same rule as in MarkHSDroppedStaysCancelled but without a limit on the date.
// BuchNr is SQL, a parameter or a column of the surrounding statement, and appears twice in the
// result, so it should have no side effects.
QString HSBookingHasChannelRoomsSql(const QString &BuchNr)
{
    namespace CR = tbl::HSCHANNELRES;
    return QStringLiteral("exists (select 1 from %1 CRR where CRR.%2 = %8 and CRR.%3 <> 1 and "
                          "(exists (select 1 from %6 CRC where CRC.%5 = CRR.%4) or not exists "
                          "(select 1 from %6 CRB where CRB.%7 = %8)))")
        .arg(tbl::RES::TABLE, tbl::RES::RES_BUCHNR, tbl::RES::RES_DATASTORNO, tbl::RES::RES_NR,
             CR::HSCR_RESNR, CR::TABLE, CR::HSCR_BUCHNR, BuchNr);
}

bool HSBookingHasChannelRooms(int BuchNr)
{
    // The select has no table: it gives one row when the condition holds and none otherwise, so
    // the end of the result is the answer.
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select 1 as FOUND where %1")
                                       .arg(HSBookingHasChannelRoomsSql(QStringLiteral(":B"))));
    q.SetParam(QStringLiteral("B"), BuchNr);
    q.Open();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

// Notes that a room reservation was made from the channel. The first record of a booking has a
// wider effect: until then all its rooms count as the channel's, from then on those recorded.
// Rooms of one booking should therefore be recorded together.
void RecordHSChannelRes(int ResNr, int BuchNr)
{
    namespace CR = tbl::HSCHANNELRES;
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("insert into %1 (%2, %3) values (:R, :B)")
                                       .arg(CR::TABLE, CR::HSCR_RESNR, CR::HSCR_BUCHNR));
    q.SetParam(QStringLiteral("R"), ResNr);
    q.SetParam(QStringLiteral("B"), BuchNr);
    q.ExecSQL();
}

// Keeps what a refused delivery can be recognised by: the unique id, the ids of types 14 and 34
// that have a value, and the stamp, which is invalid when it is missing or flagged void.
THSRefusedDelivery HSRefusedDelivery(const THSReservation &Res)
{
    THSRefusedDelivery d {Res.UniqueID, {}, HSOrderStamp(Res)};
    if (Res.ResGlobalInfo && Res.ResGlobalInfo->HotelReservationIDs)
        for (const THSHotelReservationID &id : *Res.ResGlobalInfo->HotelReservationIDs)
            if ((id.ResID_Type == 14 || id.ResID_Type == 34)
                && !HSIdTrimmed(id.ResID_Value).isEmpty())
                d.Ids << id;
    return d;
}

namespace {

// Whether the stored delivery, of that unique id, stamp and ids, is of the refused one's
// reservation and not later than it.
bool StWaitsFor(const THSRefusedDelivery &refused, const QString &uniqueId, const QDateTime &stamp,
                const QList<THSHotelReservationID> &ids)
{
    // The unique id is tried first, then each refused id against each stored one. A single
    // agreement is enough, and an empty unique id does not count as one.
    bool same = !refused.UniqueID.isEmpty() && HSSameUniqueId(refused.UniqueID, uniqueId);
    for (qsizetype i = 0; !same && i < refused.Ids.size(); ++i)
        for (const THSHotelReservationID &id : ids) {
            const THSHotelReservationID &r = refused.Ids.at(i);
            if (HSSameId(r, id)) {
                same = true;
                break;
            }
        }
    // One that could not be read has no stamp: it is taken for the latest.
    return same && (!refused.Stamp.isValid() || !HSStampedLater(stamp, refused.Stamp));
}

} // namespace

// Gives the confirmations for imported rows not yet confirmed, except those a refused delivery of
// the same reservation holds back. The left joins keep a reservation without ids in the result,
// and the order by GUID brings its rows together, which the grouping below depends on. Nothing is
// changed; MarkHSConfirmed sets the flag.
QList<THSResConfirmation> BuildHSConfirmations(const QList<THSRefusedDelivery> &Refused)
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral(
            "select %1, %2, %3, %4, %5, %14, %15, %16, %17 from %6 left join %7 on (%8 = %1) "
            "left join %9 on (%10 = %11) where %12 = 1 and %13 = 0 order by %1, %2")
            .arg(StRES::HSRES_GUID, StHR::HSHR_RESIDTYPE, StHR::HSHR_RESIDVALUE,
                 StHR::HSHR_RESIDSOURCE, StHR::HSHR_RESIDSOURCECONTEXT, StRES::TABLE, StGI::TABLE,
                 StGI::HSGI_HSRESGUID, StHR::TABLE)
            .arg(StHR::HSHR_GIGUID, StGI::HSGI_GUID, StRES::HSRES_QSIMPORTED,
                 StRES::HSRES_HSCONFIRMED, StRES::HSRES_UNIQUEID, StRES::HSRES_CREATEDATETIME,
                 StRES::HSRES_MODIFYDATETIME, StRES::HSRES_QSSTAMPVOID));
    q->Open();
    QList<THSResConfirmation> out;
    // Runs parallel to out: close adds one entry for each confirmation it finishes.
    QList<bool> waits;
    QString uniqueId;
    QDateTime stamp;
    // Decides on the last confirmation once its ids are all read.
    auto close = [&] {
        // At the first row there is no confirmation to finish yet, and with an empty result there
        // is none at all.
        if (out.isEmpty())
            return;
        // Each confirmation ends with an id of type 10 whose value is the GUID of the row. Refused
        // deliveries hold ids of types 14 and 34 only, so this one cannot match any of them in
        // StWaitsFor.
        out.last().IDs.append({10, {}, {}, out.last().EchoToken, {}});
        bool wait = false;
        for (const THSRefusedDelivery &r : Refused)
            wait = wait || StWaitsFor(r, uniqueId, stamp, out.last().IDs);
        waits << wait;
    };
    for (; !q->Eof(); q->Next()) {
        const QString guid = q->AsString(StRES::HSRES_GUID);
        if (out.isEmpty() || out.last().EchoToken != guid) {
            // Has to come before the assignments below, because close still needs the unique id
            // and the stamp of the reservation that just ended.
            close();
            out.append({guid, {}});
            uniqueId = q->AsString(StRES::HSRES_UNIQUEID);
            stamp = HSOrderStamp(q->AsString(StRES::HSRES_CREATEDATETIME),
                                 q->AsString(StRES::HSRES_MODIFYDATETIME),
                                 q->AsInteger(StRES::HSRES_QSSTAMPVOID) != 0);
        }
        // A reservation without ids has one row without values: its GUID alone confirms it.
        if (q->FieldByName(StHR::HSHR_RESIDTYPE).isNull())
            continue;
        out.last().IDs.append({q->AsInteger(StHR::HSHR_RESIDTYPE),
                               q->AsString(StHR::HSHR_RESIDSOURCE),
                               q->AsString(StHR::HSHR_RESIDSOURCECONTEXT),
                               q->AsString(StHR::HSHR_RESIDVALUE),
                               {}});
    }
    q->Close();
    // The loop finishes a confirmation when the next one begins, so the last is finished here.
    close();
    QList<THSResConfirmation> sent;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (!waits.at(i))
            sent << out.at(i);
    return sent;
}

// The echo token is the GUID of the stored row. Once marked, a row no longer appears in
// BuildHSConfirmations until a new delivery or ReopenHSConfirmation clears the flag. All are
// marked in one transaction.
void MarkHSConfirmed(const QList<THSResConfirmation> &Confirmations)
{
    TTransaction trans;
    for (const THSResConfirmation &c : Confirmations)
        StRun(QStringLiteral("update %1 set %2 = 1 where %3 = :G")
                  .arg(StRES::TABLE, StRES::HSRES_HSCONFIRMED, StRES::HSRES_GUID),
              c.EchoToken);
    trans.Commit();
}

// The modify time decides, and the creation time is used when that is blank. A modify time that is
// there but unreadable gives no stamp; the creation time is not tried then.
QDateTime HSDeliveryStamp(const QString &Created, const QString &Modified)
{
    const QString text = Modified.trimmed().isEmpty() ? Created.trimmed() : Modified.trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d{2}:\\d{2})$"));
    QDateTime stamp = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!stamp.isValid())
        return {};
    // Qt reads a text without a zone as local time. The same clock time is taken as UTC instead,
    // so the order of deliveries does not depend on the machine: "2024-05-01T10:00:00" is 10:00
    // UTC, and with "+02:00" it is 08:00 UTC.
    if (!zone.match(text).hasMatch())
        stamp = QDateTime(stamp.date(), stamp.time(), QTimeZone::utc());
    return stamp.toUTC();
}

// False as soon as one side has no stamp, so such a delivery is neither later nor earlier than
// another. Equal stamps are not later either.
bool HSStampedLater(const QDateTime &Later, const QDateTime &Earlier)
{
    return Later.isValid() && Earlier.isValid() && Later > Earlier;
}

// The stamp to order deliveries by. A void one counts as missing, so it cannot make a delivery
// look newer than those that follow.
QDateTime HSOrderStamp(const QString &Created, const QString &Modified, bool Void)
{
    return Void ? QDateTime() : HSDeliveryStamp(Created, Modified);
}

QDateTime HSOrderStamp(const THSReservation &Res)
{
    return HSOrderStamp(Res.CreateDateTime, Res.LastModifyDateTime, Res.QSStampVoid);
}

namespace {

// Hands each stored delivery of the same reservation as Res (the same unique id, the same
// type-14 value and context, or the same type-34 value), with its ordering stamp, to take;
// stale ones kept for the inbox are none. One may come more than once.
void StEachStoredDelivery(
    const THSReservation &Res,
    const std::function<void(const THSStoredDelivery &, const QDateTime &)> &take)
{
    const QString columns = QStringLiteral("R.%1, R.%2, R.%3, R.%4, R.%5, R.%6")
                                .arg(StRES::HSRES_GUID, StRES::HSRES_RESSTATUS,
                                     StRES::HSRES_UNIQUEID, StRES::HSRES_CREATEDATETIME,
                                     StRES::HSRES_MODIFYDATETIME, StRES::HSRES_QSSTAMPVOID);
    // Filled in two steps, as one arg call takes nine texts. The base serves types 14 and 34; for
    // type 14 the context is appended below.
    const QString byId
        = QStringLiteral("select %1 from %2 R join %3 G on G.%4 = R.%5 join %6 V on V.%7 = G.%8 "
                         "where V.%9 = :TYPE and %10 = :VALUE and R.%11 = 0")
              .arg(columns, StRES::TABLE, StGI::TABLE, StGI::HSGI_HSRESGUID, StRES::HSRES_GUID,
                   StHR::TABLE, StHR::HSHR_GIGUID, StGI::HSGI_GUID, StHR::HSHR_RESIDTYPE)
              .arg(HSIdValueSql(u"V"_s), StRES::HSRES_QSSTALE);
    auto look = [&](TQuery &q) {
        // Read whole: the caller may run statements of its own.
        QList<QPair<THSStoredDelivery, QDateTime>> found;
        for (q.Open(); !q.Eof(); q.Next()) {
            const QString created = q.AsString(StRES::HSRES_CREATEDATETIME);
            const QString modified = q.AsString(StRES::HSRES_MODIFYDATETIME);
            // Each entry pairs the delivery, with the time text as stored, and the stamp for
            // ordering. The text is there even when the stamp is void or unreadable.
            found.append(
                {{q.AsString(StRES::HSRES_GUID), q.AsInteger(StRES::HSRES_RESSTATUS),
                  q.AsString(StRES::HSRES_UNIQUEID),
                  modified.trimmed().isEmpty() ? created.trimmed() : modified.trimmed()},
                 HSOrderStamp(created, modified, q.AsInteger(StRES::HSRES_QSSTAMPVOID) != 0)});
        }
        q.Close();
        for (const auto &[delivery, stamp] : found)
            take(delivery, stamp);
    };
    // By unique id first. A row that also shares a portal id is found again below, so a taker must
    // not count its calls; the ones here look for the latest stamp or for the presence of one.
    if (!Res.UniqueID.isEmpty()) {
        TQuery &q = DDBasic->KeptQuery(
            QStringLiteral("select %1 from %2 R where R.%3 = :UID and R.%4 = 0")
                .arg(columns, StRES::TABLE, StRES::HSRES_UNIQUEID, StRES::HSRES_QSSTALE));
        q.SetParam(QStringLiteral("UID"), Res.UniqueID);
        look(q);
    }
    if (Res.ResGlobalInfo && Res.ResGlobalInfo->HotelReservationIDs)
        for (const THSHotelReservationID &id : *Res.ResGlobalInfo->HotelReservationIDs) {
            const QString value = HSIdTrimmed(id.ResID_Value);
            // Without a value there is nothing to look for: an empty one would match other rows
            // whose value is blank.
            if ((id.ResID_Type != 14 && id.ResID_Type != 34) || value.isEmpty())
                continue;
            // The arg call belongs to the appended text alone, not to the sum. CONTEXT exists in
            // the one form of the statement only, which is why it is set under the same condition.
            TQuery &q = DDBasic->KeptQuery(
                id.ResID_Type == 14
                    ? byId + QStringLiteral(" and %1 = :CONTEXT").arg(HSIdContextSql(u"V"_s))
                    : byId);
            q.SetParam(QStringLiteral("TYPE"), id.ResID_Type);
            q.SetParam(QStringLiteral("VALUE"), value);
            if (id.ResID_Type == 14)
                q.SetParam(QStringLiteral("CONTEXT"), HSIdTrimmed(id.ResID_SourceContext));
            look(q);
        }
}

} // namespace

// Gives the stored delivery with the latest stamp after that of Res, or an empty result. Without a
// stamp of its own Res cannot be placed in the order, and nothing counts as later.
THSStoredDelivery StoredLaterHSDelivery(const THSReservation &Res)
{
    const QDateTime own = HSOrderStamp(Res);
    if (!own.isValid())
        return {};
    THSStoredDelivery found;
    QDateTime foundStamp;
    StEachStoredDelivery(Res, [&](const THSStoredDelivery &d, const QDateTime &stamp) {
        // The first hit is taken because an invalid foundStamp is not later than anything. After
        // that a candidate is passed over if the one found is later. For a delivery of 10:00 with
        // 11:00 and 12:00 stored, the result is 12:00 in whichever order they come.
        if (HSStampedLater(stamp, own) && !HSStampedLater(foundStamp, stamp)) {
            found = d;
            foundStamp = stamp;
        }
    });
    return found;
}

// Tells whether at least one stored delivery of the reservation has a stamp to order by. A void
// stamp counts as none.
bool StoredHSDeliveryStamped(const THSReservation &Res)
{
    bool stamped = false;
    StEachStoredDelivery(Res, [&](const THSStoredDelivery &, const QDateTime &stamp) {
        stamped = stamped || stamp.isValid();
    });
    return stamped;
}

// Reads the note of the row StoreHSReservation would overwrite, found by the same lookup. It has
// to be called before storing if the old note is wanted, since the update writes the note of the
// new delivery.
QString StoredHSNote(const THSReservation &Res)
{
    const QString stored
        = (Res.UniqueID.isEmpty() ? StStoredByPortalId(Res) : StStored(Res.UniqueID)).first;
    if (stored.isEmpty())
        return {};
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select %1 from %2 where %3 = :G")
                                       .arg(StRES::HSRES_QSNOTE, StRES::TABLE, StRES::HSRES_GUID));
    q.SetParam(QStringLiteral("G"), stored);
    q.Open();
    const QString note = q.Eof() ? QString() : q.AsString(StRES::HSRES_QSNOTE);
    q.Close();
    return note;
}

// Compares what matters for the booking. If one side is a cancellation, they differ exactly when
// the other is not, whatever the stays are. Otherwise the stays alone decide, so a "Book" and a
// "Modify" with the same dates, rooms and guests do not differ, even with different modify times.
bool HSDeliveryDiffers(const THSReservation &Res, const QString &Guid)
{
    const QString stored = StStoredDeliveryText(Guid);
    const QString own = StDeliveryText(Res);
    const bool storedCancels = stored.section(u'|', 0, 0).toInt() == int(hsrsCancel);
    const bool ownCancels = Res.ResStatus == hsrsCancel;
    if (storedCancels || ownCancels)
        return storedCancels != ownCancels;
    return stored.section(u'|', 2) != own.section(u'|', 2);
}

// Keeps a delivery that a later one has overtaken as a row beside it. Returns true when it was
// stored, and false when the same delivery already stands there for LaterGuid; Res gets the new
// GUIDs in the first case only.
bool StoreHSStaleDelivery(THSReservation &Res, const QString &LaterGuid, const QString &Note)
{
    THSReservation r = Res;
    TStNotesScope notes(r.UniqueID);
    TTransaction trans;
    // Sent again until the channel takes the later one's confirmation: it stands there once.
    {
        const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
            QStringLiteral("select %1 from %2 where %3 = 1 and %4 = :LATER order by %1")
                .arg(StRES::HSRES_GUID, StRES::TABLE, StRES::HSRES_QSSTALE,
                     StRES::HSRES_QSSTALEOF));
        q->SetParam(QStringLiteral("LATER"), LaterGuid);
        q->SetReadWhole(true);
        // The GUIDs are gathered and the query closed before StStoredDeliveryText runs queries of
        // its own for each of them.
        QStringList kept;
        for (q->Open(); !q->Eof(); q->Next())
            kept << q->AsString(StRES::HSRES_GUID);
        q->Close();
        const QString own = StDeliveryText(r);
        // The same delivery means the same status, modify time and stays, the measure
        // StoreHSReservation uses for the staff's marks. Nothing has been written yet when this
        // returns.
        for (const QString &guid : kept)
            if (StStoredDeliveryText(guid) == own) {
                trans.Commit();
                return false;
            }
    }
    r.QSImported = true;
    // Told to the channel by the later one's confirmation, which carries its ids.
    r.HSConfirmed = true;
    // The values are taken over by StReservationValues below, so these fields have to be set
    // first. The row belongs to no booking and starts without marks, whatever the caller's object
    // carried.
    r.QSBuchNr = 0;
    r.QSConfirmed = false;
    r.QSDataStorno = false;
    r.QSNote = Note;
    THSStValues v = StReservationValues(r);
    // The stale flag keeps the row out of StStored, StStoredByPortalId and StEachStoredDelivery,
    // so it cannot be taken for the current delivery. LaterGuid ties it to the one that overtook
    // it.
    v += THSStValues {{StRES::HSRES_QSSTALE, 1},
                      {StRES::HSRES_QSSTALEOF, LaterGuid},
                      // Nothing of it is ever applied.
                      {StRES::HSRES_QSAPPLIED, 1}};
    // An insert in every case: the row of the later delivery must not be touched.
    r.QSResGuid = StInsert(StRES::TABLE, StRES::HSRES_GUID, v);
    StChildren(r, true);
    trans.Commit();
    Res = std::move(r);
    return true;
}

// Clears the flag MarkHSConfirmed set, so the row is offered again by BuildHSConfirmations. Of a
// GUID that is not stored no row is changed.
void ReopenHSConfirmation(const QString &ResGuid)
{
    StRun(QStringLiteral("update %1 set %2 = 0 where %3 = :G")
              .arg(StRES::TABLE, StRES::HSRES_HSCONFIRMED, StRES::HSRES_GUID),
          ResGuid);
}

// Status of the row a new delivery of the same reservation would replace, as the number of the
// enum value, or -1 when nothing is stored.
int StoredHSResStatus(const THSReservation &Res)
{
    const QString stored
        = (Res.UniqueID.isEmpty() ? StStoredByPortalId(Res) : StStored(Res.UniqueID)).first;
    if (stored.isEmpty())
        return -1;
    TQuery &q
        = DDBasic->KeptQuery(QStringLiteral("select %1 from %2 where %3 = :G")
                                 .arg(StRES::HSRES_RESSTATUS, StRES::TABLE, StRES::HSRES_GUID));
    q.SetParam(QStringLiteral("G"), stored);
    q.Open();
    const int status = q.Eof() ? -1 : q.AsInteger(StRES::HSRES_RESSTATUS);
    q.Close();
    return status;
}

// Sets the applied mark on stored cancellations that lack it. A trial run counts with the very
// condition the update uses, so both report the same rows.
int MarkHSCancellationsApplied(const QSqlDatabase &cn, TKorrekturModus modus)
{
    // A database of an older build lacks the mark: the upgrade adds it unset on every row.
    const QString where = QStringLiteral("%1 = 0 and %2 = %3")
                              .arg(KorrekturSpalte(cn, StRES::TABLE, StRES::HSRES_QSAPPLIED),
                                   StRES::HSRES_RESSTATUS)
                              .arg(int(hsrsCancel));
    // The trial run has to work before the upgrade as well, which is why the condition takes the
    // column through KorrekturSpalte. The update names the column itself and needs it to exist.
    if (modus == TKorrekturModus::Probelauf) {
        TQuery q(cn, QStringLiteral("select count(*) from %1 where %2").arg(StRES::TABLE, where));
        q.Open();
        return VariantToInt(q.Field(0));
    }
    // One statement: it stands or falls whole.
    TQuery q(cn,
             QStringLiteral("update %1 set %2 = 1 where %3")
                 .arg(StRES::TABLE, StRES::HSRES_QSAPPLIED, where));
    return q.ExecSQL();
}

// The clock of the corrections. When it is set, it replaces the system time, which makes the bound
// below repeatable.
std::function<QDateTime()> HSCorrectionsNow;

// One day after now, the same tolerance ReadHSReservations gives to the time of a message.
QDateTime HSImplausibleStampBound()
{
    return (HSCorrectionsNow ? HSCorrectionsNow() : QDateTime::currentDateTimeUtc()).addDays(1);
}

// Counts an unreadable stamp as void too. A caller that wants only those lying too far ahead has
// to test isValid itself.
bool HSStoredStampVoid(const QDateTime &Stamp, const QDateTime &Bound)
{
    return !Stamp.isValid() || Stamp > Bound;
}

// Looks through two tables for stamps too far in the future: reservations get the void flag and
// keep their times, refusals lose their stamp. Returns the number of rows concerned, in a trial
// run without changing them.
int MarkHSImplausibleStamps(const QSqlDatabase &cn, TKorrekturModus modus)
{
    namespace RF = tbl::HSREFUSAL;
    // Fetched once, so all rows of the run are measured by the same moment.
    const QDateTime bound = HSImplausibleStampBound();
    QStringList reservations;
    {
        TQuery q(cn,
                 QStringLiteral("select %1, %2, %3 from %4 where %5 = 0")
                     .arg(StRES::HSRES_GUID, StRES::HSRES_CREATEDATETIME,
                          StRES::HSRES_MODIFYDATETIME, StRES::TABLE,
                          KorrekturSpalte(cn, StRES::TABLE, StRES::HSRES_QSSTAMPVOID)));
        for (q.Open(); !q.Eof(); q.Next()) {
            const QDateTime stamp = HSDeliveryStamp(q.AsString(StRES::HSRES_CREATEDATETIME),
                                                    q.AsString(StRES::HSRES_MODIFYDATETIME));
            // The validity test is not redundant: HSStoredStampVoid is also true for a missing
            // stamp, and without the test all rows without a readable time would be flagged.
            if (stamp.isValid() && HSStoredStampVoid(stamp, bound))
                reservations << q.AsString(StRES::HSRES_GUID);
        }
    }
    QStringList refusals;
    {
        TQuery q(cn,
                 QStringLiteral("select %1, %2, %3 from %4 where %2 <> ''")
                     .arg(RF::HSRF_UNIQUEID, RF::HSRF_STAMP, RF::HSRF_LASTDATE, RF::TABLE));
        for (q.Open(); !q.Eof(); q.Next()) {
            const QDateTime stamp = HSDeliveryStamp(q.AsString(RF::HSRF_STAMP), QString());
            const TDateTime last = q.AsDateTime(RF::HSRF_LASTDATE);
            // A refusal is measured by the day it was last seen, not by today. Without that day
            // the present moment is used, which is the bound less its one day.
            const QDateTime refused
                = last.isZero() ? bound.addDays(-1) : last.toQDateTime().toUTC();
            // Gives the same one day of tolerance: with a last date of 10 May, a stamp is cleared
            // when it lies more than a day after that date's time in UTC.
            if (stamp.isValid() && stamp > refused.addDays(1))
                refusals << q.AsString(RF::HSRF_UNIQUEID);
        }
    }
    const int count = int(reservations.size() + refusals.size());
    // The count is complete before anything is written, so a trial run and a real one return the
    // same number. With nothing to do no transaction is opened.
    if (modus == TKorrekturModus::Probelauf || count == 0)
        return count;
    // Made before the transaction and freed after its end: a statement freed inside a
    // transaction a failure aborted is refused by PostgreSQL.
    TQuery voidStamp(cn,
                     QStringLiteral("update %1 set %2 = 1 where %3 = :K")
                         .arg(StRES::TABLE, StRES::HSRES_QSSTAMPVOID, StRES::HSRES_GUID));
    TQuery clearRefusal(cn,
                        QStringLiteral("update %1 set %2 = '' where %3 = :K")
                            .arg(RF::TABLE, RF::HSRF_STAMP, RF::HSRF_UNIQUEID));
    DbBeginTransaction(cn);
    try {
        // Runs one prepared statement for a list of keys; both statements call their parameter K
        // for this.
        auto each = [](TQuery &q, const QStringList &keys) {
            for (const QString &key : keys) {
                q.SetParam(QStringLiteral("K"), key);
                q.ExecSQL();
            }
        };
        each(voidStamp, reservations);
        each(clearRefusal, refusals);
        DbCommit(cn);
    } catch (...) {
        // Both tables are corrected or neither is. The exception goes on to the caller after the
        // rollback.
        DbRollback(cn);
        throw;
    }
    return count;
}

// Removes the mark "cancelled by" from deliveries that are later than the cancellation it names,
// and reopens their stays. Returns the number of deliveries, not of stays.
int ClearHSStaleMarks(const QSqlDatabase &cn, TKorrekturModus modus)
{
    // A database of an older build may lack the mark (the upgrade adds it unset: nothing to
    // clear) or the void flag (the upgrade adds it unset).
    const QString mark = KorrekturSpalte(cn, StRES::TABLE, StRES::HSRES_QSCANCELLEDBY);
    // KorrekturSpalte gives back the quoted name when the column exists and something in its place
    // when it does not. Comparing the two tells the cases apart, here and for the two flags below.
    if (mark != QuoteIdent(cn, StRES::HSRES_QSCANCELLEDBY))
        return 0;
    const QString voidFlag = KorrekturSpalte(cn, StRES::TABLE, StRES::HSRES_QSSTAMPVOID);
    const bool hasVoid = voidFlag == QuoteIdent(cn, StRES::HSRES_QSSTAMPVOID);
    // The alias may stand before a real column only. The substitute for a missing one is an
    // expression and would not be valid SQL with "O." in front.
    auto voidOf = [&](const char *alias) {
        return hasVoid ? QLatin1StringView(alias) + u'.' + voidFlag : voidFlag;
    };
    // A booked delivery keeps the mark this build made when its cancellation came (ordered
    // then) also when the channel sends it again: never stale.
    const QString orderedFlag = KorrekturSpalte(cn, StRES::TABLE, StRES::HSRES_QSMARKORDERED);
    const QString ordered = orderedFlag == QuoteIdent(cn, StRES::HSRES_QSMARKORDERED)
        ? QStringLiteral("O.") + orderedFlag
        : orderedFlag;
    // A stamp MarkHSImplausibleStamps marks void counts as void here already, whatever the order
    // of the corrections: check and upgrade count the same rows.
    const QDateTime bound = HSImplausibleStampBound();
    // O is the delivery with the mark and X the cancellation the mark points to. Left out are
    // pairs in which one stamp is void, and booked deliveries whose mark was made in order. A mark
    // whose cancellation is no longer stored drops out through the join.
    QStringList stale;
    {
        // Booked or not: a booked delivery's mark counts its booking as cancelled.
        TQuery q(cn,
                 QStringLiteral("select O.%1, O.%2, O.%3, X.%2 as XCREATED, X.%3 as XMODIFIED "
                                "from %4 O join %4 X on X.%1 = O.%5 where O.%5 <> :NULLGUID and "
                                "%6 = 0 and %7 = 0 and (%8 = 0 or O.%9 = 0)")
                     .arg(StRES::HSRES_GUID, StRES::HSRES_CREATEDATETIME,
                          StRES::HSRES_MODIFYDATETIME, StRES::TABLE, mark, voidOf("O"), voidOf("X"),
                          ordered, StRES::HSRES_QSBUCHNR));
        q.SetParam(QStringLiteral("NULLGUID"), QString(kNullGuid));
        for (q.Open(); !q.Eof(); q.Next()) {
            const QDateTime delivered = HSDeliveryStamp(q.AsString(StRES::HSRES_CREATEDATETIME),
                                                        q.AsString(StRES::HSRES_MODIFYDATETIME));
            const QDateTime cancelled = HSDeliveryStamp(q.AsString(QStringLiteral("XCREATED")),
                                                        q.AsString(QStringLiteral("XMODIFIED")));
            // Both stamps must be readable and within the bound, then the order decides. With a
            // cancellation of 10:00, the mark of a delivery from 12:00 is stale, while one from
            // 09:00 keeps it, as it was rightly cancelled afterwards.
            if (!HSStoredStampVoid(delivered, bound) && !HSStoredStampVoid(cancelled, bound)
                && HSStampedLater(delivered, cancelled))
                stale << q.AsString(StRES::HSRES_GUID);
        }
    }
    const int count = int(stale.size());
    if (modus == TKorrekturModus::Probelauf || count == 0)
        return count;
    // Made before the transaction and freed after its end (see MarkHSImplausibleStamps).
    TQuery clear(cn,
                 QStringLiteral("update %1 set %2 = :NULLGUID where %3 = :K")
                     .arg(StRES::TABLE, StRES::HSRES_QSCANCELLEDBY, StRES::HSRES_GUID));
    // Stays that mark left cancelled but not yet removed: a later takeover would empty the
    // booking the delivery holds now.
    TQuery reopen(
        cn,
        QStringLiteral("update %1 set %2 = 0 where %3 = :K and %2 = 1 and %4 = 0")
            .arg(StRS::TABLE, StRS::HSRS_HSCANCELED, StRS::HSRS_HSRESGUID, StRS::HSRS_QSCANCELED));
    DbBeginTransaction(cn);
    try {
        for (const QString &key : stale) {
            // Both statements run for one delivery before the next is taken, inside one
            // transaction, so a mark is not removed without its stays being reopened.
            clear.SetParam(QStringLiteral("NULLGUID"), QString(kNullGuid));
            clear.SetParam(QStringLiteral("K"), key);
            clear.ExecSQL();
            reopen.SetParam(QStringLiteral("K"), key);
            reopen.ExecSQL();
        }
        // The commit is inside the try, so a failure of the commit itself also leads to the
        // rollback and reaches the caller.
        DbCommit(cn);
    } catch (...) {
        DbRollback(cn);
        throw;
    }
    return count;
}
