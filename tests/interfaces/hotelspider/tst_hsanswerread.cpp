/*
 * Checks that reservation answers in OTA XML are read the same by two routes: through the reduced
 * copy that the exchange makes, and straight from the complete DOM tree, which serves as the
 * reference. ArTaken and ArWhole each return a THSReadResult, and ArDumped flattens it through
 * TArDump into lines of text that are compared as lists, so a lost field shows up by its path. A
 * second group of tests feeds large generated long-stay answers through the exchange route alone
 * and checks that nothing is missing at the end. Those answers come from a cache kept for the
 * whole run in ArLongStays, so tests of the same shape share one generated text.
 */
#include "interfaces/hotelspider/hslongstay.h"
#include "interfaces/hotelspider/hsreservation.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/hotelspider/otaexchange.h"

#include <QDomDocument>
#include <QTest>

namespace {

// One line "path=value" for every field of a reservation list, in a fixed order. A field the
// program sets itself (its keys, marks and notes) is written "path~value": no answer sets it.
class TArDump
{
public:
    // Filled in call order. Two dumps are compared line by line, so the methods below must write
    // their fields in the same order for each reading and never depend on which route the data
    // took.
    QStringList Lines;

    // The separator decides what the test of every field sees: its search for unset fields looks
    // for endings that begin with "=", so an empty "QSNote~" passes while an empty "Surname=" is
    // reported. Lines with "~" still take part in the comparison of the two readings, so a value
    // that differed from one reading to the next would break it.
    void Put(const QString &path, const QString &value, bool fromAnswer = true)
    {
        Lines << path + (fromAnswer ? u'=' : u'~') + value;
    }
    // A bool argument lands here as well, by integral promotion, and reads 0 or 1.
    void Put(const QString &path, int value, bool fromAnswer = true)
    {
        Put(path, QString::number(value), fromAnswer);
    }
    // Always four decimals and no exponent, so that an amount never set reads "0.0000", one of the
    // endings the search for unset fields knows.
    void Put(const QString &path, double value) { Put(path, QString::number(value, 'f', 4)); }
    void Put(const QString &path, const TDateTime &value)
    {
        // A zero stamp gives an empty value, which counts as unset. Otherwise only the date goes
        // into the line, not the time of day.
        Put(path, value.isZero() ? QString() : value.date().toString(Qt::ISODate));
    }
    // An absent list or part is named as such, an empty one by its count.
    template<class T, class F> void List(const QString &path, const THSList<T> &list, F each)
    {
        // A missing list and an empty one must not look alike: the first gives "path=absent", the
        // second "path.count=0". The dereferenced list is a plain QList, so the call at the end
        // goes to the overload below.
        if (!list) {
            Put(path, S("absent"));
            return;
        }
        List(path, *list, each);
    }
    template<class T, class F> void List(const QString &path, const QList<T> &list, F each)
    {
        // The count comes first, so lists of different length differ even before their elements
        // do. Two reservations give "Reservations.count=2", then the lines under "Reservations[0]"
        // and "Reservations[1]". The callback gets the indexed path and writes the fields itself.
        Put(path + S(".count"), QString::number(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i)
            each(path + u'[' + QString::number(i) + u']', list.at(i));
    }
    template<class T, class F> void Part(const QString &path, const std::optional<T> &part, F each)
    {
        // A part that is there adds no line of its own, only those of its fields; one that is
        // missing adds the single line "path=absent".
        if (part)
            each(path, *part);
        else
            Put(path, S("absent"));
    }

    void Telephone(const QString &p, const THSTelephone &t)
    {
        Put(p + S(".PhoneLocationType"), t.PhoneLocationType);
        Put(p + S(".PhoneNumber"), t.PhoneNumber);
        Put(p + S(".PhoneTechType"), t.PhoneTechType);
        Put(p + S(".PhoneUseType"), t.PhoneUseType);
        Put(p + S(".ShareMarketInd"), t.ShareMarketInd);
        Put(p + S(".ShareSynchInd"), t.ShareSynchInd);
        Put(p + S(".FormattedInd"), t.FormattedInd);
    }
    void Email(const QString &p, const THSEmail &e)
    {
        Put(p + S(".EmailType"), e.EmailType);
        Put(p + S(".TextFormat"), e.TextFormat);
        Put(p + S(".ShareMarketInd"), e.ShareMarketInd);
        Put(p + S(".ShareSynchInd"), e.ShareSynchInd);
        Put(p + S(".EmailAddress"), e.EmailAddress);
    }
    // A customer's address has no type of its own.
    void Address(const QString &p, const THSAddress &a, bool typed)
    {
        // With typed false the line is written with "~", so an empty type is not reported as a
        // field the answer failed to set. It is compared between the two readings all the same.
        Put(p + S(".AddressType"), a.AddressType, typed);
        Put(p + S(".UseType"), a.UseType);
        Put(p + S(".ValidationStatus"), a.ValidationStatus);
        Put(p + S(".ValidInd"), a.ValidInd);
        Put(p + S(".ShareMarketInd"), a.ShareMarketInd);
        Put(p + S(".ShareSynchInd"), a.ShareSynchInd);
        // The lines share one value: "a" and "b" read "a|b". No lines at all give an empty value,
        // which counts as unset.
        Put(p + S(".AddressLines"), a.AddressLines.join(u'|'));
        Put(p + S(".CityName"), a.CityName);
        Put(p + S(".PostalCode"), a.PostalCode);
        Put(p + S(".CountryName"), a.CountryName);
        Put(p + S(".CountryCode"), a.CountryCode);
    }
    // Shared by customers and companies, whose contact fields have the same form; typed is only
    // handed on to Address.
    void Contacts(const QString &p, const QList<THSTelephone> &phones, const QList<THSEmail> &mails,
                  const std::optional<THSAddress> &address, bool typed)
    {
        List(p + S(".Telephones"), phones, [&](const QString &q, const THSTelephone &t) { Telephone(q, t); });
        List(p + S(".Emails"), mails, [&](const QString &q, const THSEmail &e) { Email(q, e); });
        Part(p + S(".Address"), address, [&](const QString &q, const THSAddress &a) { Address(q, a, typed); });
    }
    // A guest's profile names the guest only; the company is the booker's.
    void Profile(const QString &p, const THSProfile &x, bool guest)
    {
        // A key of the program, not of the answer, hence the false. The other fields named Guid
        // are treated the same way.
        Put(p + S(".QSPRGuid"), x.QSPRGuid, false);
        Put(p + S(".UniqueID"), x.UniqueID);
        Put(p + S(".UniqueID_Context"), x.UniqueID_Context);
        Put(p + S(".UniqueIDType"), x.UniqueIDType);
        Put(p + S(".StatusCode"), x.StatusCode);
        Put(p + S(".CreateDateTime"), x.CreateDateTime);
        Put(p + S(".LastModifyDateTime"), x.LastModifyDateTime);
        Put(p + S(".ProfileType"), x.ProfileType);
        Put(p + S(".OptInStatus"), x.OptInStatus);
        Part(p + S(".Customers"), x.Customers, [&](const QString &q, const THSCustomer &c) {
            Put(q + S(".QSCUGuid"), c.QSCUGuid, false);
            Put(q + S(".MaritalStatus"), c.MaritalStatus);
            Put(q + S(".Gender"), c.Gender);
            Put(q + S(".GivenName"), c.GivenName);
            Put(q + S(".MiddleName"), c.MiddleName);
            Put(q + S(".NamePrefix"), c.NamePrefix);
            Put(q + S(".NameSuffix"), c.NameSuffix);
            Put(q + S(".NameTitle"), c.NameTitle);
            Put(q + S(".Surname"), c.Surname);
            Put(q + S(".SurnamePrefix"), c.SurnamePrefix);
            Contacts(q, c.Telephones, c.Emails, c.Address, false);
        });
        // A guest without a company is the normal case and must not be reported as unset, hence
        // the "~". If a guest does carry one, the other branch still dumps it in full. For a
        // booker a missing company reads "=absent" and fails the test of every field.
        if (guest && !x.Companies)
            Put(p + S(".Companies"), S("absent"), false);
        else
            Part(p + S(".Companies"), x.Companies, [&](const QString &q, const THSCompany &c) {
                Put(q + S(".QSCOGuid"), c.QSCOGuid, false);
                Put(q + S(".CompanyName"), c.CompanyName);
                Contacts(q, c.Telephones, c.Emails, c.Address, true);
            });
        // No reader reads a travel agency.
        Put(p + S(".TravelAgencies"), x.TravelAgencies ? S("present") : S("absent"), false);
    }
    void Comment(const QString &p, const THSComment &c)
    {
        Put(p + S(".CreateDateTime"), c.CreateDateTime);
        Put(p + S(".LastModifyDateTime"), c.LastModifyDateTime);
        Put(p + S(".Language"), c.Language);
        Put(p + S(".Text"), c.Text);
    }
    void RoomStay(const QString &p, const THSRoomStay &s)
    {
        Put(p + S(".QSRSGuid"), s.QSRSGuid, false);
        List(p + S(".RoomTypes"), s.RoomTypes, [&](const QString &q, const THSRoomType &t) {
            Put(q + S(".IsRoom"), t.IsRoom);
            Put(q + S(".RoomID"), t.RoomID);
            Put(q + S(".RoomDescricption"), t.RoomDescricption);
        });
        List(p + S(".RoomRates"), s.RoomRates, [&](const QString &q, const THSRoomRate &r) {
            Put(q + S(".QSRRGuid"), r.QSRRGuid, false);
            Put(q + S(".RatePlanID"), r.RatePlanID);
            Put(q + S(".EffectiveDate"), r.EffectiveDate);
            Put(q + S(".ExpireDate"), r.ExpireDate);
            Put(q + S(".Description"), r.Description);
            List(q + S(".Rates"), r.Rates, [&](const QString &t, const THSRate &x) {
                Put(t + S(".EffectiveDate"), x.EffectiveDate);
                Put(t + S(".ExpireDate"), x.ExpireDate);
                Put(t + S(".BaseCurrencyCode"), x.BaseCurrencyCode);
                Put(t + S(".BaseAmountBeforeTax"), x.BaseAmountBeforeTax);
                Put(t + S(".BaseAmountAfterTax"), x.BaseAmountAfterTax);
                Put(t + S(".TotalCurrencyCode"), x.TotalCurrencyCode);
                Put(t + S(".TotalAmountBeforeTax"), x.TotalAmountBeforeTax);
                Put(t + S(".TotalAmountAfterTax"), x.TotalAmountAfterTax);
            });
        });
        List(p + S(".GuestCounts"), s.GuestCounts, [&](const QString &q, const THSGuestCount &g) {
            Put(q + S(".AgeQualifyingCode"), g.AgeQualifyingCode);
            Put(q + S(".Count"), g.Count);
        });
        Put(p + S(".Duration"), s.Duration);
        Put(p + S(".StayStart"), s.StayStart);
        Put(p + S(".StayEnd"), s.StayEnd);
        List(p + S(".CancelPenalties"), s.CancelPenalties,
             [&](const QString &q, const THSCancelPenalty &c) {
                 Put(q + S(".PolicyCode"), c.PolicyCode);
                 // The seven weekday values share one line, Monday first, so a value that slips to
                 // another day changes the line.
                 Put(q + S(".Days"), QStringList {c.Mon, c.Tue, c.Weds, c.Thur, c.Fri, c.Sat, c.Sun}.join(u'|'));
                 Put(q + S(".FeesInclusive"), c.FeesInclusive);
                 Put(q + S(".Amount"), c.Amount);
                 Put(q + S(".Description"), c.Description);
             });
        Put(p + S(".TotalCurrencyCode"), s.TotalCurrencyCode);
        Put(p + S(".TotalAmountBeforeTax"), s.TotalAmountBeforeTax);
        Put(p + S(".TotalAmountAfterTax"), s.TotalAmountAfterTax);
        List(p + S(".Comments"), s.Comments, [&](const QString &q, const THSComment &c) { Comment(q, c); });
        Put(p + S(".BasicPropertyHotelCode"), s.BasicPropertyHotelCode);
        Put(p + S(".BasicPropertyHotelName"), s.BasicPropertyHotelName);
        Put(p + S(".BasicPropertyCurrencyCode"), s.BasicPropertyCurrencyCode);
        Put(p + S(".ResGuestRPHs"), s.ResGuestRPHs);
        Put(p + S(".ServiceRPHs"), s.ServiceRPHs);
        // The marks are told apart by position alone, in the order of the arg calls. A new mark
        // needs both a further placeholder and a further arg.
        Put(p + S(".Marks"),
            QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                .arg(s.QSResNr)
                .arg(s.QSConfirmed)
                .arg(s.HSCanceled)
                .arg(s.QSCanceled)
                .arg(s.HSModified)
                .arg(s.QSModified)
                .arg(s.QSDataStorno),
            false);
    }
    void GlobalInfo(const QString &p, const THSResGlobalInfo &g)
    {
        Put(p + S(".QSGIGuid"), g.QSGIGuid, false);
        Put(p + S(".StayStart"), g.StayStart);
        Put(p + S(".StayEnd"), g.StayEnd);
        Put(p + S(".Duration"), g.Duration);
        List(p + S(".Comments"), g.Comments, [&](const QString &q, const THSComment &c) { Comment(q, c); });
        // The lambdas nest as the data does: each level gets the path built so far and appends its
        // own field names, as in "ResGlobalInfo.Guarantee.GuaranteesAccepted[0].CardCode".
        Part(p + S(".Guarantee"), g.Guarantee, [&](const QString &q, const THSGuarantee &x) {
            Put(q + S(".QSGUGuid"), x.QSGUGuid, false);
            Put(q + S(".GuaranteeType"), x.GuaranteeType);
            Put(q + S(".GuaranteeCode"), x.GuaranteeCode);
            List(q + S(".GuaranteesAccepted"), x.GuaranteesAccepted,
                 [&](const QString &t, const THSGuaranteeAccepted &c) {
                     Put(t + S(".CardCode"), c.CardCode);
                     Put(t + S(".ExpireDate"), c.ExpireDate);
                     Put(t + S(".CardHolderName"), c.CardHolderName);
                     Put(t + S(".CardNumber"), c.CardNumber);
                     Put(t + S(".CardNumberMask"), c.CardNumberMask);
                     // The security code is never read.
                     Put(t + S(".SeriesCode"), c.SeriesCode, false);
                 });
        });
        Put(p + S(".TotalAmountBeforeTax"), g.TotalAmountBeforeTax);
        Put(p + S(".TotalAmountAfterTax"), g.TotalAmountAfterTax);
        Put(p + S(".TotalCurrencyCode"), g.TotalCurrencyCode);
        List(p + S(".HotelReservationIDs"), g.HotelReservationIDs,
             [&](const QString &q, const THSHotelReservationID &i) {
                 Put(q + S(".ResID_Type"), i.ResID_Type);
                 Put(q + S(".ResID_Source"), i.ResID_Source);
                 Put(q + S(".ResID_SourceContext"), i.ResID_SourceContext);
                 Put(q + S(".ResID_Value"), i.ResID_Value);
                 Put(q + S(".ResID_Date"), i.ResID_Date);
             });
        // These profiles are dumped as the booker's, so a missing company counts as unset here,
        // unlike in the profiles of ResGuests.
        List(p + S(".Profiles"), g.Profiles,
             [&](const QString &q, const THSProfile &x) { Profile(q, x, false); });
        Put(p + S(".BasicPropertyHotelCode"), g.BasicPropertyHotelCode);
        Put(p + S(".BasicPropertyHotelName"), g.BasicPropertyHotelName);
        Put(p + S(".BasicPropertyCurrencyCode"), g.BasicPropertyCurrencyCode);
    }
    void Reservation(const QString &p, const THSReservation &r)
    {
        Put(p + S(".QSResGuid"), r.QSResGuid, false);
        // Written as its number. A status of value 0 would read "=0" and count as unset, so the
        // fixture that sets every field has to use another one.
        Put(p + S(".ResStatus"), int(r.ResStatus));
        Put(p + S(".ForcedSellIndicator"), r.ForcedSellIndicator);
        Put(p + S(".OriginalDeliveryMethodCode"), r.OriginalDeliveryMethodCode);
        Put(p + S(".RoomStayReservation"), r.RoomStayReservation);
        Put(p + S(".WalkInIndicator"), r.WalkInIndicator);
        Put(p + S(".CreateDateTime"), r.CreateDateTime);
        Put(p + S(".LastModifyDateTime"), r.LastModifyDateTime);
        List(p + S(".RoomStays"), r.RoomStays, [&](const QString &q, const THSRoomStay &s) { RoomStay(q, s); });
        List(p + S(".ResGuests"), r.ResGuests, [&](const QString &q, const THSResGuest &g) {
            Put(q + S(".QSRGGuid"), g.QSRGGuid, false);
            Put(q + S(".ResGuestRPH"), g.ResGuestRPH);
            List(q + S(".Profiles"), g.Profiles,
                 [&](const QString &t, const THSProfile &x) { Profile(t, x, true); });
        });
        Part(p + S(".ResGlobalInfo"), r.ResGlobalInfo,
             [&](const QString &q, const THSResGlobalInfo &g) { GlobalInfo(q, g); });
        Put(p + S(".UniqueID"), r.UniqueID);
        // The error texts go in with the last arg call. Placed earlier, a "%" followed by a digit
        // inside such a text would be taken for a placeholder by the calls after it.
        Put(p + S(".Marks"),
            QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                .arg(r.QSConfirmed)
                .arg(r.QSImported)
                .arg(r.HSConfirmed)
                .arg(r.QSBuchNr)
                .arg(r.QSDataStorno)
                .arg(r.QSStampVoid)
                .arg(r.QSErrors.join(u'|')),
            false);
        Put(p + S(".QSNote"), r.QSNote, false);
    }
};

// The problems come last and under "=", so a reading without any ends in the line "Problems=", the
// one empty line that the test of every field expects.
QStringList ArDumped(const THSReadResult &read)
{
    TArDump d;
    d.List(S("Reservations"), read.Reservations,
           [&](const QString &p, const THSReservation &r) { d.Reservation(p, r); });
    d.Put(S("Problems"), read.Problems.join(u'|'));
    return d.Lines;
}

// The reservations of an answer read as the exchange reads it, through the copy.
THSReadResult ArTaken(const QByteArray &answer)
{
    // The exchange is built only to reach TakeOtaAnswer: the answer is handed over as bytes, and
    // the result comes back through the pointer. An EHSTransferError passes through to the caller.
    THSExchange x({}, {S("https://127.0.0.1:9/"), S("https://127.0.0.1:9/")});
    THSReadResult read;
    x.TakeOtaAnswer(answer, {}, &read);
    return read;
}

// The same read from the whole tree, as the reader was written for.
THSReadResult ArWhole(const QByteArray &answer)
{
    QDomDocument doc;
    // The true turns namespace processing on. Text that does not parse means the test data itself
    // is broken, so the whole run is ended rather than one comparison failed.
    if (!doc.setContent(answer, true))
        qFatal("test answer is no XML");
    return ReadHSReservations(doc.documentElement(), {});
}

// A long-stay answer of about megabytes, cut from one of 5 MB made once for each shape.
QByteArray ArLongStays(const HSTest::TLongStayShape &shape, double megabytes, int *count)
{
    // Lives until the process ends. The flag is the last single digit of the key, so shapes cannot
    // be confused: one room, 60 nights and lines give "1x601", the same without lines "1x600".
    static QHash<QString, QByteArray> made;
    const QString key = QStringLiteral("%1x%2%3").arg(shape.Rooms).arg(shape.Nights).arg(shape.Lines);
    if (!made.contains(key))
        made.insert(key, HSTest::LongStayAnswer(shape, 5 * 1024 * 1024));
    // The size is passed on in whole bytes with 1 MB as 1024 * 1024, so 0.6 MB asks for 629145.
    // Since every size is cut from the 5 MB text, none may be larger than that. The number of
    // reservations in the cut piece comes back in count.
    return HSTest::LongStayPrefix(made.value(key), qint64(megabytes * 1024 * 1024), count);
}

} // namespace

// Each test with a "_data" twin runs once for every row the twin adds. The QFETCH names and types
// must match the columns added there, since they are only checked when the test runs.
class TestHSAnswerRead : public QObject
{
    Q_OBJECT

    TTestEnvironment m_env;

private slots:
    // The names the readers ask for are those the copy keeps: a name is asked for only through
    // TOtaName, which compiles only for a name of the list.
    void readNames_holdTheList()
    {
        // Checked while compiling, for one name in the list and one outside it. The same two names
        // are asked of the run-time set below, so that both forms of the list answer alike.
        static_assert(IsOtaReadName("ID_Context"));
        static_assert(!IsOtaReadName("PlainText"));
        const QSet<QStringView> &names = OtaReadNames();
        // A set keeps a repeated name once, so a name entered twice in the list would leave the
        // set smaller than the list.
        QCOMPARE(names.size(), qsizetype(std::size(OtaReadNameList)));
        // The name doubles as the failure message, where data() is read up to a terminating zero.
        // The entries therefore have to be views of whole string literals.
        for (const std::string_view n : OtaReadNameList)
            QVERIFY2(names.contains(QString::fromLatin1(n.data(), qsizetype(n.size()))), n.data());
        QVERIFY(names.contains(u"ID_Context"));
        QVERIFY(!names.contains(u"PlainText"));
    }

    // The copy the exchange reads gives every field the whole tree gives.
    void copy_readsAsTheWholeTree_data()
    {
        QTest::addColumn<QString>("fixture");
        // Tells whether the fixture fills every field. The ordinary answer leaves many empty, so
        // only the comparison applies to it.
        QTest::addColumn<bool>("everyField");
        QTest::newRow("every attribute the tables keep") << S("resnotif_every_rq.xml") << true;
        QTest::newRow("booking and cancellation") << S("resnotif_rq.xml") << false;
    }
    void copy_readsAsTheWholeTree()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, everyField);
        const QByteArray answer = HSTest::Fixture(fixture);
        const QStringList whole = ArDumped(ArWhole(answer));
        // On a difference Qt Test names the first index at which the lists part, and the line
        // there carries the path of the field.
        QCOMPARE(ArDumped(ArTaken(answer)), whole);
        if (!everyField)
            return;
        // The answer sets every field a reader reads; none is left at its default.
        QStringList unset;
        // The four endings are what the Put overloads, List and Part write for something never
        // filled: empty text, a zero number, a zero amount, a missing part. A count of 10 is not
        // caught, since it ends in "=10" and not in "=0". An empty list is caught through its
        // ".count=0".
        for (const QString &line : whole)
            if (line.endsWith(u'=') || line.endsWith(S("=0")) || line.endsWith(S("=0.0000"))
                || line.endsWith(S("=absent")))
                unset << line;
        // Comparing the whole list, not just its size, puts the names of unset fields into the
        // failure message. "Problems=" must be there: it shows that the reading raised no
        // complaint.
        QCOMPARE(unset, QStringList {S("Problems=")});
        // For this field the value itself is checked, in a guest's profile and in one of the
        // global info, because agreement of the two routes would not show that both had taken it
        // from the wrong place.
        QVERIFY(whole.contains(S("Reservations[0].ResGuests[0].Profiles[0].UniqueID_Context=HS")));
        QVERIFY(whole.contains(S("Reservations[0].ResGlobalInfo.Profiles[0].UniqueID_Context=HS")));
    }

    // A carriage return written as a reference reads as the whole tree reads it: in text the
    // copy keeps, in the text of a part it leaves out, and in an attribute.
    void copy_keepsCarriageReturns_data()
    {
        // The columns hold a piece of the fixture, what replaces it, and the line the dump must
        // then contain.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("line");
        // An XML parser turns a bare carriage return into a line feed but leaves one written as a
        // reference alone. A copy that wrote the character bare would therefore lose it when read
        // again.
        QTest::newRow("a surname")
            << QByteArray("<Surname>Gast</Surname>") << QByteArray("<Surname>Meier&#13;</Surname>")
            << S("Reservations[0].ResGuests[0].Profiles[0].Customers."
                 "Surname=Meier\r");
        // The pair must stay two characters. Written bare, it would be read as a single line feed.
        QTest::newRow("a comment of two lines")
            << QByteArray("<Text>Spaete Anreise</Text>")
            << QByteArray("<Text>Spaete&#13;&#10;Anreise&#13;</Text>")
            << S("Reservations[0].RoomStays[0].Comments[0].Text=Spaete\r\nAnreise\r");
        // The element Zusatz goes but its text stays in place: "Bitte", "x" with the carriage
        // return, and "Zustellbett" join without a gap, and the attribute leaves no trace.
        QTest::newRow("the text of a part left out")
            << QByteArray("<Text>Bitte Zustellbett</Text>")
            << QByteArray("<Text>Bitte<Zusatz a=\"1\">x&#13;</Zusatz>Zustellbett</Text>")
            << S("Reservations[0].ResGlobalInfo.Comments[0].Text=Bittex\rZustellbett");
        // Text of white space alone is no text of the whole tree.
        QTest::newRow("a part left out of a carriage return alone")
            << QByteArray("<Text>Bitte Zustellbett</Text>")
            << QByteArray("<Text>Bitte<Zusatz>&#13;</Zusatz>Zustellbett<!-- x --> <Zusatz>"
                          "&#160;</Zusatz></Text>")
            << S("Reservations[0].ResGlobalInfo.Comments[0].Text=BitteZustellbett");
        // In an attribute a bare carriage return would become a space, so this case needs its own
        // row beside those for text.
        QTest::newRow("an attribute")
            << QByteArray("<Comment Language=\"de\">")
            << QByteArray("<Comment Language=\"de&#13;\">")
            << S("Reservations[0].RoomStays[0].Comments[0].Language=de\r");
    }
    void copy_keepsCarriageReturns()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, line);
        QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
        // Guards the replacement below: if the fixture no longer held the piece, indexOf would
        // give -1 and there would be no place to replace.
        QVERIFY(answer.contains(from));
        // Only the first occurrence is replaced, which is why the expected lines carry the index 0
        // throughout.
        answer.replace(answer.indexOf(from), from.size(), to);
        const QStringList whole = ArDumped(ArWhole(answer));
        // The reference is checked first: if the whole tree had lost the character too, both
        // routes would agree and the comparison below would prove nothing. The message lists the
        // dump lines that contain the same path, taken from the part before the first "=".
        QVERIFY2(whole.contains(line),
                 qPrintable(whole.filter(line.section(u'=', 0, 0)).join(u'\n')));
        QCOMPARE(ArDumped(ArTaken(answer)), whole);
    }

    // Answers of long stays as channel managers write them are read whole at any size; the
    // densest spends 19 characters on each element and attribute read. A shape a function at
    // 0.6 and 1 MB, and another at 5 MB: the largest read takes a busy machine half a minute.
    void longStays_areRead_data() { AddLongStayRows({0.6, 1.0}, 0); }
    // The body is the same for all shapes and sizes. QFETCH reads the current row, so it also
    // works in the shared helper called from here.
    void longStays_areRead() { LongStaysAreRead(); }
    void longStays90Nights_areRead_data() { AddLongStayRows({0.6, 1.0}, 1); }
    void longStays90Nights_areRead() { LongStaysAreRead(); }
    void longStays365Nights_areRead_data() { AddLongStayRows({0.6, 1.0}, 2); }
    void longStays365Nights_areRead() { LongStaysAreRead(); }
    void longStays4RoomsOf30Nights_areRead_data() { AddLongStayRows({0.6, 1.0}, 3); }
    void longStays4RoomsOf30Nights_areRead() { LongStaysAreRead(); }
    void longStaysWithoutWhiteSpace_areRead_data() { AddLongStayRows({0.6, 1.0}, 4); }
    void longStaysWithoutWhiteSpace_areRead() { LongStaysAreRead(); }
    // The last argument of AddLongStayRows, here and above, is a position in its table of shapes.
    // Each 5 MB reading is a function of its own and can be run alone by name; it then generates
    // its answer itself, otherwise it takes the one cached by the smaller sizes.
    void longStays_areReadAt5MB_60NightsAmountsOnly_data() { AddLongStayRows({5.0}, 0); }
    void longStays_areReadAt5MB_60NightsAmountsOnly() { LongStaysAreRead(); }
    void longStays_areReadAt5MB_90Nights_data() { AddLongStayRows({5.0}, 1); }
    void longStays_areReadAt5MB_90Nights() { LongStaysAreRead(); }
    void longStays_areReadAt5MB_365Nights_data() { AddLongStayRows({5.0}, 2); }
    void longStays_areReadAt5MB_365Nights() { LongStaysAreRead(); }
    void longStays_areReadAt5MB_4RoomsOf30Nights_data() { AddLongStayRows({5.0}, 3); }
    void longStays_areReadAt5MB_4RoomsOf30Nights() { LongStaysAreRead(); }
    void longStays_areReadAt5MB_60NightsWithoutWhiteSpace_data() { AddLongStayRows({5.0}, 4); }
    void longStays_areReadAt5MB_60NightsWithoutWhiteSpace() { LongStaysAreRead(); }

private:
    // The rows of the sizes for the shape of that place.
    static void AddLongStayRows(std::initializer_list<double> sizes, int shape)
    {
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("nights");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<double>("megabytes");
        // The test functions pick a shape by its position, 0 to 4, and the position is not
        // checked. A new shape belongs at the end, since inserting one earlier would shift the
        // others away from the functions named after them.
        const struct
        {
            const char *Name;
            int Rooms, Nights;
            bool Lines;
        } shapes[] = {
            {"60 nights, amounts only", 1, 60, true},
            {"90 nights", 1, 90, true},
            {"365 nights", 1, 365, true},
            {"4 rooms of 30 nights", 4, 30, true},
            {"60 nights without white space", 1, 60, false},
        };
        const auto &s = shapes[shape];
        // One row per size, named from shape and size, such as "90 nights, 0.6 MB".
        for (const double megabytes : sizes)
            QTest::addRow("%s, %.1f MB", s.Name, megabytes)
                << s.Rooms << s.Nights << s.Lines << megabytes;
    }
    static void LongStaysAreRead()
    {
        QFETCH(int, rooms);
        QFETCH(int, nights);
        QFETCH(bool, lines);
        QFETCH(double, megabytes);
        int count = 0;
        const QByteArray answer = ArLongStays({rooms, nights, lines}, megabytes, &count);
        // Makes sure the input is as large as the row claims, 5242880 bytes for 5 MB; a shorter
        // answer would let the test pass without trying the size.
        QVERIFY(answer.size() >= megabytes * 1024 * 1024);
        THSReadResult read;
        // The exchange reports an answer it will not take by throwing. Caught here, its message
        // becomes the reason of the failure for this row.
        try {
            read = ArTaken(answer);
        } catch (const EHSTransferError &e) {
            QFAIL(qPrintable(e.Message()));
        }
        QCOMPARE(read.Problems, QStringList());
        QCOMPARE(read.Reservations.size(), count);
        const THSReservation &last = read.Reservations.last();
        // The last reservation is the one a reading cut short would lose. The generated numbers
        // start at 100000, so with a count of 3 it must be R-100002.
        QCOMPARE(last.UniqueID, S("R-%1").arg(100000 + count - 1));
        QCOMPARE(last.RoomStays->size(), rooms);
        for (const THSRoomStay &stay : *last.RoomStays) {
            // One rate is expected for each night, so a 365-night stay must keep all 365. Only the
            // first room rate of each stay is looked at.
            QCOMPARE(stay.RoomRates->first().Rates->size(), nights);
            QCOMPARE(stay.TotalCurrencyCode, S("EUR"));
        }
    }
};

// Supplies the main function that runs the private slots. As the class with Q_OBJECT is declared
// in this source file and not in a header, its moc file has to be included after it.
QTEST_MAIN(TestHSAnswerRead)
#include "tst_hsanswerread.moc"
