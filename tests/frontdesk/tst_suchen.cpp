/*
 * Tests the front desk's searches against a test database: customer search, booking search, the
 * booking and room selection, and the booking history of an address. Each case starts from a newly
 * made data module plus the addresses inserted in init(), so a case may change rows without
 * touching the next one. The customer search only builds a statement with parameters, which
 * Found() runs and turns into address numbers; the booking search runs its own statements, and
 * Lines() turns its result into short strings. Data-driven cases hand criteria and expected
 * results over as QTest columns. Bookings 100 to 103 and addresses 10 and 11 are not inserted here
 * and come with the data module, so the expected values depend on its contents.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/buchsuche.h"
#include "frontdesk/frontdeskdata.h"
#include "frontdesk/kndaccess.h"
#include "frontdesk/kndhistorie.h"
#include "frontdesk/kndsuche.h"
#include "frontdesk/selectbuch.h"
#include "foundation/messages/msgdlg.h"

#include <QTest>

#include <algorithm>

GASTRION_DB_TEST

namespace {

using Criteria = QList<TSearchCriterion>;
using Keys = QList<int>;
// Codes for the constraint of a search criterion. On text columns GE finds names that begin with
// the value, as the rows "mü begins" and "mü equal" show; on dates GE and LE are the two ends of a
// range.
constexpr int EQ = 0, GE = 1, LE = 4;

TSearchCriterion C(const char *field, int constr, const QVariant &value)
{
    return {S(field), constr, value};
}

// The addresses a statement finds, by number, in its order.
Keys Found(const TSearchQuery &q, QStringList *firms = nullptr)
{
    auto query = DDBasic->NewQuery(q.Sql);
    // The values travel apart from the statement, so each has to be bound by its name before
    // Open().
    for (auto it = q.Params.cbegin(); it != q.Params.cend(); ++it)
        query->SetParam(it.key(), it.value());
    Keys keys;
    for (query->Open(); !query->Eof(); query->Next()) {
        keys << query->AsInteger(S("KND_NR"));
        // One entry is added for each address, even an empty one, so firms and keys can be
        // compared by the same index.
        if (firms)
            *firms << query->AsString(S("luFirma"));
    }
    return keys;
}

// Numbers of the lines a booking search finds: "booking/reservation/guest".
QStringList Lines(const TBuchSuche &s)
{
    TBuchSearchList list;
    // A failed read becomes a line of its own; an empty list would pass for a search that found
    // nothing.
    if (!ReadSearchResults(s, list))
        return {S("error")};
    QStringList lines;
    for (const TBuchSearchInfo &i : list)
        lines << S("%1/%2/%3").arg(i.BuchNr).arg(i.ResNr).arg(i.GastNr);
    return lines;
}

// Midnight at the start of the day, which matters for stays that begin at noon.
TDateTime D(int y, int m, int d)
{
    return TDateTime::fromDate(QDate(y, m, d));
}

} // namespace

class TestSuchen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Qt Test calls this before each test function and again before each data row, so changes made
    // by one row are not seen by the next.
    void init()
    {
        m_db = std::make_unique<TTestDataModule>();
        FrontdeskData();
        // Stored in capitals and searched in small letters by the row "full length compared
        // whole", so the match has to ignore case at this length too.
        const QString name80 = QString(80, u'L');
        // The names are near misses of each other: Müller in three spellings of case, Mueller and
        // Müllerin beside it, Weiß beside Weiss. Address 41 names 50 as its firm before 50 itself
        // is inserted, so this order relies on the insert accepting a firm number that does not
        // exist yet.
        for (const auto &[nr, name1, name2, typ, firma] :
             QList<std::tuple<int, QString, QString, int, int>> {
                 {40, S("Müller"), S("Hans"), 0, 0},
                 {41, S("MÜLLER"), S("Eva"), 0, 50},
                 {42, S("müller"), QString(), 0, 0},
                 {43, S("Mueller"), QString(), 0, 0},
                 {44, S("Müllerin"), QString(), 0, 0},
                 {45, S("Weiß"), QString(), 0, 0},
                 {46, S("Weiss"), QString(), 0, 0},
                 {47, S("O'Neill"), QString(), 0, 0},
                 {48, S("50% Rabatt"), QString(), 1, 0},
                 {49, S("500 Rabatt"), QString(), 1, 0},
                 {50, S("Hotelbedarf GmbH"), QString(), 1, 0},
                 {51, S("Reisebüro Sonne"), QString(), 2, 0},
                 {52, name80, QString(), 0, 0}})
            Kunde(nr, name1, name2, typ, firma);
        auto birth = DDBasic->NewCommand(S("update KND set KND_GEBDAT = :D where KND_NR = :NR"));
        // One birthday on each side of the range 1975 to 1985 and one inside it, so a missing
        // bound shows up as an extra address.
        for (const auto &[nr, day] : QList<std::pair<int, QVariant>> {
                 {40, Day(1970, 5, 1)}, {41, Day(1980, 5, 1)}, {42, Day(1990, 5, 1)}}) {
            birth->SetParam(S("D"), day);
            birth->SetParam(S("NR"), nr);
            birth->ExecSQL();
        }
    }
    // Drops the old module before init() makes the next one. Assigning over it there would
    // construct the new module while the old one was still alive.
    void cleanup() { m_db.reset(); }

    // The type column takes -1 for addresses of every type, 0 for persons, 1 for firms and 2 for
    // travel agencies. Expected keys are written in ascending order because the test sorts what it
    // finds.
    void customerSearch_data()
    {
        QTest::addColumn<Criteria>("criteria");
        QTest::addColumn<int>("typ");
        QTest::addColumn<Keys>("keys");
        // Address 43, Mueller, is left out: "ue" does not count as "ü". Müllerin is in, because it
        // begins with the term.
        const Keys muellers {40, 41, 42, 44};
        QTest::newRow("mü begins") << Criteria {C("KND_NAME1", GE, S("mü"))} << -1 << muellers;
        QTest::newRow("mü equal") << Criteria {C("KND_NAME1", EQ, S("mü"))} << -1 << Keys {};
        QTest::newRow("müller equal")
            << Criteria {C("KND_NAME1", EQ, S("müller"))} << -1 << Keys {40, 41, 42};
        // Only 45 is found, not Weiss at 46. The second spelling applies to the search term column
        // KND_MATCHCODE, not to the name.
        QTest::newRow("weiß") << Criteria {C("KND_NAME1", GE, S("weiß"))} << -1 << Keys {45};
        QTest::newRow("quote") << Criteria {C("KND_NAME1", GE, S("o'n"))} << -1 << Keys {47};
        QTest::newRow("full length compared whole")
            << Criteria {C("KND_NAME1", GE, QString(80, u'l'))} << -1 << Keys {52};
        // No name can equal both values, so joining them with "and" would find nothing. Address 10
        // is the Meier of the data module.
        QTest::newRow("two equal on one column or")
            << Criteria {C("KND_NAME1", EQ, S("Meier")), C("KND_NAME1", EQ, S("Weiss"))} << -1
            << Keys {10, 46};
        // Joined with "or", this range would take in all three birthdays: 1970 lies before the
        // upper end and 1990 after the lower one.
        QTest::newRow("date range and")
            << Criteria {C("KND_GEBDAT", GE, Day(1975, 1, 1)),
                         C("KND_GEBDAT", LE, Day(1985, 1, 1))}
            << -1 << Keys {41};
        // Of the four names beginning with "mü" only 41 has a first name beginning with "e"; 40 is
        // Hans, and 42 and 44 have none.
        QTest::newRow("columns and")
            << Criteria {C("KND_NAME1", GE, S("mü")), C("KND_NAME2", GE, S("e"))} << -1
            << Keys {41};
        // An untouched input field arrives as 0 or as an empty string. Taken literally, KND_NR = 0
        // would leave no address at all; the result has to equal that of the name alone.
        QTest::newRow("0 and empty left out")
            << Criteria {C("KND_NR", EQ, 0), C("KND_NAME2", GE, QString()),
                         C("KND_NAME1", GE, S("mü"))}
            << -1 << muellers;
        QTest::newRow("firms alone") << Criteria {} << 1 << Keys {48, 49, 50};
        QTest::newRow("persons of a firm") << Criteria {C("KND_FIRMA", EQ, 50)} << 0 << Keys {41};
        QTest::newRow("travel agencies") << Criteria {} << 2 << Keys {51};
    }
    void customerSearch()
    {
        QFETCH(Criteria, criteria);
        QFETCH(int, typ);
        QFETCH(Keys, keys);
        const TDDAccess knd(S("KND"), {S("KND_NR")});
        const TSearchQuery q = KndSucheQuery(DDBasic->cnBasis, knd.TableDesc, criteria, typ);
        Keys found = Found(q);
        // Names equal but for their case have no order among themselves.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, keys);
        // No text value may appear in the statement itself, only among its parameters; the quote
        // in "o'n" would otherwise end a literal early. Empty values are skipped because every
        // string contains the empty one.
        for (const QVariant &v : q.Params)
            if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
                QVERIFY2(!q.Sql.contains(v.toString()), qPrintable(q.Sql));
    }

    // Search terms that older imports kept with "ß" written "SS" are found by the spelling the
    // user types, and so are those kept as typed.
    void searchTermFoundInBothSpellings_data()
    {
        QTest::addColumn<Criteria>("criteria");
        QTest::addColumn<Keys>("keys");
        QTest::newRow("weiß begins") << Criteria {C("KND_MATCHCODE", GE, S("Weiß"))}
                                     << Keys {45, 46};
        QTest::newRow("equal") << Criteria {C("KND_MATCHCODE", EQ, S("Weiß, Anna"))}
                               << Keys {45, 46};
        QTest::newRow("ẞ capital") << Criteria {C("KND_MATCHCODE", GE, S("WEIẞ"))}
                                   << Keys {45, 46};
        // The widening goes one way: "ß" also looks for "SS", but "ss" does not look for "ß", so
        // 45 is not found.
        QTest::newRow("weiss finds the imported one")
            << Criteria {C("KND_MATCHCODE", GE, S("weiss"))} << Keys {46};
        QTest::newRow("with a first name")
            << Criteria {C("KND_MATCHCODE", GE, S("weiß, a"))} << Keys {45, 46};
        // The two spellings are alternatives within one criterion, and the other column must still
        // narrow both. Address 46 matches by its search term but is named Weiss, so it drops out.
        QTest::newRow("and another column")
            << Criteria {C("KND_MATCHCODE", GE, S("weiß")), C("KND_NAME1", GE, S("weiß"))}
            << Keys {45};
    }
    void searchTermFoundInBothSpellings()
    {
        QFETCH(Criteria, criteria);
        QFETCH(Keys, keys);
        m_db->Db->Exec({S("update KND set KND_MATCHCODE = 'WEIß, ANNA' where KND_NR = 45"),
                        S("update KND set KND_MATCHCODE = 'WEISS, ANNA' where KND_NR = 46")});
        const TDDAccess knd(S("KND"), {S("KND_NR")});
        Keys found = Found(KndSucheQuery(DDBasic->cnBasis, knd.TableDesc, criteria, KndTypAlle));
        std::sort(found.begin(), found.end());
        QCOMPARE(found, keys);
    }

    void wildcardsAreRefused()
    {
        const QString message = S("Die Zeichen \"%\" und \"_\" können nicht gesucht werden. "
                                  "Bitte geben Sie den Suchbegriff ohne sie ein.");
        QCOMPARE(KndSucheEingabeFehler({C("KND_NAME1", GE, S("50%"))}), message);
        // Later criteria are checked too, the number before them passes, and the characters are
        // refused for an equal comparison as well as for "begins with".
        QCOMPARE(KndSucheEingabeFehler({C("KND_NR", EQ, 5), C("KND_ORT", EQ, S("a_b"))}), message);
        QCOMPARE(KndSucheEingabeFehler({C("KND_NAME1", GE, S("O'Neill"))}), QString());
        QCOMPARE(CheckBuchSucheEingabe({stModeGast, S("mei%"), TSuchZeitraum::ab, {}, {}}),
                 message);
    }

    void customerSearchShowsTheFirmAndSorts()
    {
        const TDDAccess knd(S("KND"), {S("KND_NR")});
        const QSqlDatabase db = DDBasic->cnBasis;
        QStringList firms;
        // The false asks for descending order. The numbers are unique, so the order is fixed and
        // the result is compared unsorted, unlike in customerSearch().
        const Keys keys = Found(KndSucheQuery(db, knd.TableDesc, {C("KND_NAME1", GE, S("mü"))}, 0,
                                              KndSucheOrder(db, S("KND_NR"), false)),
                                &firms);
        QCOMPARE(keys, (Keys {44, 42, 41, 40}));
        // Address 41 stands third and shows the name of its firm, 50. The others have no firm and
        // must still be listed, with an empty name.
        QCOMPARE(firms, (QStringList {QString(), QString(), S("Hotelbedarf GmbH"), QString()}));
    }

    void creditCardNumberIsNoSearchOrResultColumn()
    {
        const TDDAccess knd(S("KND"), {S("KND_NR")});
        const TDDFieldDesc *d = knd.TableDesc.FieldDescByName(S("KND_KREDCARDNR"));
        // The column stays in the dictionary and is only marked as neither searchable nor visible.
        // The test ends here if it is missing, before the pointer is used.
        QVERIFY(d);
        QVERIFY(!d->Search);
        QVERIFY(!d->Visible);
        QVERIFY(knd.TableDesc.FieldDescByName(S("KND_FIRMA"))->Search);
    }

    // The hotels that look for an address by where it is get name, address and phone first;
    // the rest keeps the dictionary's order.
    void resultColumnsAddressFirst()
    {
        const TDDAccess knd(S("KND"), {S("KND_NR")});
        auto names = [](const QList<const TDDFieldDesc *> &columns) {
            QStringList n;
            // Upper case makes the comparison independent of how the dictionary spells its field
            // names.
            for (const TDDFieldDesc *d : columns)
                n << d->FieldName.toUpper();
            return n;
        };
        const QStringList plain = names(KndSucheSpalten(knd.TableDesc, false));
        const QStringList first = names(KndSucheSpalten(knd.TableDesc, true));
        QCOMPARE(plain.size(), first.size());
        // Shows that the usual order really differs, as the number comes before the name;
        // otherwise the address-first check could pass without any reordering.
        QVERIFY(plain.indexOf(S("KND_NR")) < plain.indexOf(S("KND_NAME1")));
        const QStringList six = {S("KND_NAME1"), S("KND_STRASSE"), S("KND_PLZ"), S("KND_ORT"),
                                 S("KND_LAND"), S("KND_TEL1")};
        QCOMPARE(first.mid(0, 6), six);
        // Taking the six out of the usual order leaves the others in their relative order, which
        // is what must follow the six.
        QStringList rest = plain;
        for (const QString &c : six)
            rest.removeOne(c);
        QCOMPARE(first.mid(6), rest);
        QVERIFY(!first.contains(S("KND_KREDCARDNR")));
    }

    void nameCaptionsLeaveTheDictionary()
    {
        const TDDAccess knd(S("KND"), {S("KND_NR")});
        QCOMPARE(KndNameCaptions(knd.TableDesc, 0),
                 (QStringList {S("Name"), S("Vorname"), S("Zusatz I"), S("Zusatz II")}));
        QCOMPARE(KndNameCaptions(knd.TableDesc, 1),
                 (QStringList {S("Name1"), S("Name2"), S("Name3"), S("Ansprechp.")}));
        QCOMPARE(KndNameCaptions(knd.TableDesc, -1),
                 (QStringList {S("Name1"), S("Name2"), S("Name3"), S("Name4")}));
        // The captions depend on the address type but must not be written back. Had an earlier
        // call changed the shared description, a new access would show "Zusatz II" or "Ansprechp."
        // here.
        const TDDAccess again(S("KND"), {S("KND_NR")});
        QCOMPARE(again.TableDesc.FieldDescByName(S("KND_NAME4"))->Caption, S("Name4"));
    }

    // Enums are passed as int and cast back in bookingSearch(). A line reads
    // booking/reservation/guest, with 0 where there is no reservation or no guest.
    void bookingSearch_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("period");
        QTest::addColumn<TDateTime>("von");
        QTest::addColumn<TDateTime>("bis");
        QTest::addColumn<QStringList>("lines");
        const int am = int(TSuchZeitraum::am), ab = int(TSuchZeitraum::ab),
                  von = int(TSuchZeitraum::vonBis), alles = int(TSuchZeitraum::alles);
        // Booking 101 is found through its guest 10 and booking 100 through its customer Meier,
        // although the guest on that line, 11, is Schulz. The later stay comes first.
        QTest::newRow("customer or guest mei")
            << int(stModeGast) << S("mei") << ab << D(2026, 1, 1) << TDateTime()
            << QStringList {S("101/1001/10"), S("100/1000/11")};
        // Blanks around the term and its case do not count.
        QTest::newRow("guest schulz") << int(stModeGast) << S(" schulz ") << alles << TDateTime()
                                      << TDateTime() << QStringList {S("100/1000/11")};
        // Booking 101 arrives on the same day, but at 12:00, and is therefore not listed for it.
        QTest::newRow("am: check-out day, not a noon arrival")
            << int(stModeGast) << QString() << am << D(2026, 6, 15) << TDateTime()
            << QStringList {S("102/1002/0")};
        // A stay needs only to overlap the period: booking 101 began on 15 June, a day before it.
        QTest::newRow("period") << int(stModeGast) << QString() << von << D(2026, 6, 16)
                                << D(2026, 6, 17) << QStringList {S("101/1001/10")};
        // With the end before the start, only 2 March is searched; it falls in the seven nights of
        // booking 100 that begin on 1 March.
        QTest::newRow("bis before von is von")
            << int(stModeGast) << QString() << von << D(2026, 3, 2) << D(2026, 1, 1)
            << QStringList {S("100/1000/11")};
        QTest::newRow("room") << int(stModeZimmer) << S("101") << alles << TDateTime()
                              << TDateTime() << QStringList {S("100/1000/11")};
        QTest::newRow("reservation") << int(stModeReservierung) << S("1002") << alles
                                     << TDateTime() << TDateTime() << QStringList {S("102/1002/0")};
        // A booking is still found by its number when it has no reservation to show.
        QTest::newRow("booking without live reservation")
            << int(stModeBuchung) << S("103") << alles << TDateTime() << TDateTime()
            << QStringList {S("103/0/0")};
        QTest::newRow("booking") << int(stModeBuchung) << S("101") << alles << TDateTime()
                                 << TDateTime() << QStringList {S("101/1001/10")};
    }
    void bookingSearch()
    {
        QFETCH(int, mode);
        QFETCH(QString, input);
        QFETCH(int, period);
        QFETCH(TDateTime, von);
        QFETCH(TDateTime, bis);
        QFETCH(QStringList, lines);
        const TBuchSuche s {TSearchMode(mode), input, TSuchZeitraum(period), von, bis};
        // The input has to pass the check first, so every row here is also an example of accepted
        // input.
        QCOMPARE(CheckBuchSucheEingabe(s), QString());
        QCOMPARE(Lines(s), lines);
    }

    void bookingSearchLineValues()
    {
        TBuchSearchList list;
        QVERIFY(ReadSearchResults({stModeBuchung, S("103"), TSuchZeitraum::alles, {}, {}}, list));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].MName, S("Bergmann"));
        QCOMPARE(list[0].ZimmerNr, 0);
        QVERIFY(list[0].resvon.isZero());
        // The same list is passed again. Its first entry now carries a stay while that of booking
        // 103 had none, so the earlier result has been replaced and not added to.
        QVERIFY(ReadSearchResults({stModeGast, S("mei"), TSuchZeitraum::alles, {}, {}}, list));
        // A line with a guest shows the guest's stay.
        QCOMPARE(list[0].resvon, TDateTime::fromDate(QDate(2026, 6, 15), QTime(12, 0)));
        // The comma appears only when both parts are present.
        QCOMPARE(NameVorname(list[0].MName, list[0].MVorname), S("Bergmann, Otto"));
        QCOMPARE(NameVorname(S("Meier"), QString()), S("Meier"));
        QCOMPARE(NameVorname(QString(), S("Anna")), S("Anna"));
    }

    void bookingSearchInputIsChecked_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("message");
        QTest::newRow("room 12a") << int(stModeZimmer) << S("12a") << int(TSuchZeitraum::ab)
                                  << S("Bitte geben Sie eine gültige Zimmernummer ein.");
        // This one does parse as a number, so the check has to look at the sign as well.
        QTest::newRow("room -1") << int(stModeZimmer) << S("-1") << int(TSuchZeitraum::ab)
                                 << S("Bitte geben Sie eine gültige Zimmernummer ein.");
        QTest::newRow("reservation x") << int(stModeReservierung) << S("x")
                                       << int(TSuchZeitraum::alles)
                                       << S("Bitte geben Sie eine gültige Reservierungsnummer ein.");
        // Eleven digits exceed the range of a 32-bit int, whose largest value is 2147483647; the
        // input is refused instead of being cut down to another number.
        QTest::newRow("booking too big") << int(stModeBuchung) << S("99999999999")
                                         << int(TSuchZeitraum::alles)
                                         << S("Bitte geben Sie eine gültige Buchungsnummer ein.");
        // Blanks count as empty. Without a term and without a day nothing would limit the search,
        // whereas the next row may leave the name empty because the day limits it.
        QTest::newRow("empty term, whole data")
            << int(stModeGast) << S("  ") << int(TSuchZeitraum::alles)
            << S("Bitte geben Sie einen Suchbegriff ein.");
        QTest::newRow("empty name from a day") << int(stModeGast) << QString()
                                               << int(TSuchZeitraum::ab) << QString();
    }
    void bookingSearchInputIsChecked()
    {
        QFETCH(int, mode);
        QFETCH(QString, input);
        QFETCH(int, period);
        QFETCH(QString, message);
        QCOMPARE(CheckBuchSucheEingabe({TSearchMode(mode), input, TSuchZeitraum(period), {}, {}}),
                 message);
    }

    void bookingSearchReportsADatabaseError()
    {
        // The search's statement fails; the range before it was read.
        BeforeSqlStatement = [](const QString &sql) {
            // Picks out the statement to fail by a piece of its text, so renaming GastName1 in the
            // search would let it run and this test would fail.
            if (sql.contains(S("GastName1")))
                throw EDatabaseError(S("Verbindung unterbrochen"));
        };
        TBuchSearchList list;
        QString error;
        const bool complete = ReadSearchResults({stModeGast, S("mei"), TSuchZeitraum::alles, {}, {}},
                                                list, &error);
        // The hook is global. It is taken out before the checks, because a failing QVERIFY returns
        // at once and would leave it active for the tests that follow.
        BeforeSqlStatement = nullptr;
        QVERIFY(!complete);
        QVERIFY(error.contains(S("Verbindung unterbrochen")));
    }

    void bookingSelection()
    {
        // The argument is a cut-off day: only booking 100 has open positions up to 15 June.
        QList<TOffeneBuchung> open = OffeneBuchungen(D(2026, 6, 15));
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].BuchNr, 100);
        QCOMPARE(open[0].Name1, S("Meier"));
        // The parent and the cancelled position do not count.
        QCOMPARE(open[0].Summe, 700.0);
        // A position of the day after the cut-off comes in when the day is moved.
        open = OffeneBuchungen(D(2026, 6, 16));
        QCOMPARE(open.size(), 2);
        QCOMPARE(open[0].BuchNr, 101);
        QCOMPARE(open[0].Summe, 80.0);

        QList<TResZimmer> rooms = ReservierteZimmer(100);
        QCOMPARE(rooms.size(), 1);
        QCOMPARE(rooms[0].GastName, S("Schulz"));
        // A room without guests is listed as well.
        rooms = ReservierteZimmer(102);
        QCOMPARE(rooms.size(), 1);
        QCOMPARE(rooms[0].Zimmer, 201);
        QCOMPARE(rooms[0].GastNr, 0);
        // Booking 103 has no live reservation, so there is no room to choose.
        QVERIFY(ReservierteZimmer(103).isEmpty());
    }

    void history()
    {
        TKndHistorie h;
        // The second argument stands for today, which keeps the sums independent of the day the
        // test runs.
        h.Load(10, QDate(2026, 6, 15));
        QCOMPARE(h.Zeilen.size(), 2);
        // The lines run from the latest arrival to the earliest. Booking 101 belongs to this
        // history because address 10 is its guest.
        QCOMPARE(h.Zeilen[0].BuchNr, 101);
        QCOMPARE(h.Zeilen[0].Gesamt, 0.0);
        QCOMPARE(h.Zeilen[1].BuchNr, 100);
        QCOMPARE(h.Zeilen[1].Preis, 100.0);
        QCOMPARE(h.Zeilen[1].Gesamt, 700.0);
        const THistSummen &s = h.Summen;
        QCOMPARE(s.Buchungen, 2);
        // Seven nights with a change of details on the fifth, and three as guest.
        QCOMPARE(s.Uebernachtungen, 10);
        // An arrival today still counts as the next booking, not as the last one.
        QCOMPARE(s.NaechsteBuchung, QDate(2026, 6, 15));
        QCOMPARE(s.LetzteBuchung, QDate(2026, 3, 1));
        QCOMPARE(s.Gesamt, 700.0);
        QCOMPARE(s.Letzte12Monate, 700.0);
        QCOMPARE(s.AktuellesJahr, 700.0);
        QCOMPARE(s.Vorjahr, 0.0);
    }

    void historyPersonsPerDetail()
    {
        // Two persons for the first four nights, one for the last three.
        auto q = DDBasic->NewCommand(S("update RESDET set RDET_ANZERW = 2 where RDET_RESNR = 1000 "
                                       "and RDET_VON < :D"));
        // Only the first detail, from 1 March, begins before this day, so the one for the last
        // three nights keeps its single person.
        q->SetParam(S("D"), Day(2026, 3, 2));
        q->ExecSQL();
        TKndHistorie h;
        h.Load(10, QDate(2026, 6, 15));
        // Nights are counted per person and per detail: 8 and 3 for booking 100, and 3 as guest in
        // booking 101, which makes 14.
        QCOMPARE(h.Summen.Uebernachtungen, 4 * 2 + 3 + 3);
    }

    void historyPeriods_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<double>("last12");
        QTest::addColumn<double>("previousYear");
        // The 700 belongs to the arrival on 1 March 2026 and counts whole or not at all. On 28
        // February 2027 that is still within twelve months; a day later it is exactly twelve
        // months old and out. On the arrival day it already counts, the day before it does not.
        QTest::newRow("a day less than twelve months") << QDate(2027, 2, 28) << 700.0 << 700.0;
        QTest::newRow("exactly twelve months") << QDate(2027, 3, 1) << 0.0 << 700.0;
        QTest::newRow("arrival day") << QDate(2026, 3, 1) << 700.0 << 0.0;
        QTest::newRow("the day before") << QDate(2026, 2, 28) << 0.0 << 0.0;
    }
    void historyPeriods()
    {
        QFETCH(QDate, today);
        QFETCH(double, last12);
        QFETCH(double, previousYear);
        TKndHistorie h;
        h.Load(10, today);
        QCOMPARE(h.Summen.Letzte12Monate, last12);
        QCOMPARE(h.Summen.Vorjahr, previousYear);
    }

    void historyOfNewAddressAndStatementCount()
    {
        TKndHistorie h;
        // Number 0 stands for an address not stored yet; it gives an empty history rather than an
        // error.
        h.Load(0, QDate(2026, 6, 15));
        QCOMPARE(h.Zeilen.size(), 0);
        QCOMPARE(h.Summen.Uebernachtungen, 0);
        QVERIFY(h.Summen.NaechsteBuchung.isNull());
        const quint64 before = SqlStatementsRun();
        h.Load(10, QDate(2026, 6, 15));
        const quint64 few = SqlStatementsRun() - before;
        // Adds twenty stays of one night, 1 to 20 January 2025, all to booking 100. Each becomes a
        // line of its own, giving 22 with the two from before, and 20 times 50 gives the 1000 of
        // the previous year.
        for (int i = 0; i < 20; ++i) {
            Reservierung(2000 + i, 100, 101, Day(2025, 1, 1 + i), Day(2025, 1, 2 + i));
            Detail(2000 + i, Day(2025, 1, 1 + i), 1);
            Position(100 + i, 100, 2000 + i, Day(2025, 1, 1 + i), 50);
        }
        // The inserts above were counted too, so the counter is read anew. Loading 22 lines must
        // take as many statements as loading two, which fails as soon as a query is run per line.
        const quint64 start = SqlStatementsRun();
        h.Load(10, QDate(2026, 6, 15));
        QCOMPARE(SqlStatementsRun() - start, few);
        QCOMPARE(h.Zeilen.size(), 22);
        QCOMPARE(h.Summen.Vorjahr, 1000.0);
        // The earliest arrival comes last.
        QCOMPARE(h.Zeilen.last().Von.date(), QDate(2025, 1, 1));
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
};

// Runs without a GUI application object. The include after it is needed because the class with
// Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestSuchen)
#include "tst_suchen.moc"
