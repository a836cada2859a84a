/*
 * Runs vCard text through reading, conversion to a contact and import, and checks the parsed
 * values as well as the rows written to KND. The tests that write first create a TTestDataModule,
 * then note the number of customers, import, and compare the importer's counters with the change
 * in the table. The cards in kVcfCards are shared by the parsing test and two import tests, which
 * hand over contacts one by one. The tests for refused, repeated and damaged cards pass the whole
 * list of cards instead, so that they also cover saving in groups and skipping.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/settings/configstatus.h"
#include "interfaces/vcard.h"
#include "interfaces/vcfimport.h"

#include <QTest>

#include <algorithm>

GASTRION_DB_TEST

namespace {

// Version 2.1 with quoted-printable Latin-1 and a soft line break, 3.0 with folded lines,
// groups and two addresses, 4.0 with a group card, a card of a firm and a card without name.
const QByteArray kVcfCards =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen;;Herr;\r\n"
    "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=DFe 12a;Dresden;;01067;Deutsch=\r\n"
    "land\r\n"
    "TEL;WORK;VOICE:0351 100\r\n"
    "TEL;HOME:0351 200\r\n"
    "TEL;WORK;FAX:0351 101\r\n"
    "EMAIL;INTERNET:juergen@example.de\r\n"
    "BDAY:1958-03-17\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "N:Schmidt;Eva;;Frau Dr.;\n"
    "item1.ADR;TYPE=HOME:;;Am Berg 3 - 5;Leipzig;;04109;\n"
    "ADR;TYPE=WORK,PREF:;;;;;;\n"
    "TEL;TYPE=HOME,VOICE:0341 1\n"
    "TEL;TYPE=HOME:0341 2\n"
    "TEL;TYPE=WORK:0341 9\n"
    "TEL;TYPE=CELL:0170 1\n"
    "EMAIL;TYPE=INTERNET:eva@exam\n"
    " ple.de\n"
    "EMAIL:zweite@example.de\n"
    "BDAY:20991231\n"
    "END:VCARD\n"
    "BEGIN:VCARD\r\n"
    "VERSION:4.0\r\n"
    "KIND:group\r\n"
    "FN:Stammgäste\r\n"
    "N:Stammgäste;;;;\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:4.0\r\n"
    "KIND:individual\r\n"
    "N:Weiß;Otto\\, jun.;;;\r\n"
    "ADR;TYPE=\"work\":;;Postfach 1234;Bonn;;53111;\r\n"
    "END:VCARD\r\n";

// Gives the first column of the first row as text. A query without a row gives an empty string, so
// a missing customer and an empty column look alike to the caller; counts come back as text and
// need toInt or a comparison with "0".
QString VcfScalar(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

// name1 is put between the quotes as it stands, so it must not contain an apostrophe. If several
// customers share the name, the first row delivered decides.
QString VcfKnd(const QString &name1, const char *column)
{
    return VcfScalar(S("select %1 from KND where KND_NAME1 = '%2'").arg(S(column), name1));
}

// Imports the cards one at a time and leaves out groups itself, so of the four cards in kVcfCards
// three reach the importer: Müller, Schmidt and Weiß, in that order.
void VcfImportAll(TVcfImport &import)
{
    for (const TVcfCard &card : ReadVCards(kVcfCards))
        if (card.IsContact())
            import.Import(VcfContactOf(card));
}

// A file of contacts "Kontakt<i>", "Vorname", each with an address of its own; the one at
// failAt is named lastName and carries an e-mail address the database refuses.
QByteArray VcfFile(int count, int failAt, const QString &lastName)
{
    QByteArray file;
    for (int i = 0; i < count; ++i)
        file += S("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;Vorname;;;\r\nADR;TYPE=home:;;Weg %2;"
                  "Dresden;;01067;\r\nEMAIL:%3\r\nEND:VCARD\r\n")
                    .arg(i == failAt ? lastName : S("Kontakt%1").arg(i))
                    .arg(i + 1)
                    .arg(i == failAt ? S("doppelt@example.de") : S("k%1@example.de").arg(i))
                    .toUtf8();
    return file;
}

} // namespace

class TestVcfImport : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs this before the first test, and a skip raised here leaves out the tests of the whole
    // class.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void readsTheCards()
    {
        const QList<TVcfCard> cards = ReadVCards(kVcfCards);
        // The reader returns the group card too, as cards[2]; leaving it out is up to whoever
        // walks the list.
        QCOMPARE(cards.size(), 4);
        QVERIFY(cards[0].IsContact() && cards[1].IsContact() && cards[3].IsContact());
        QVERIFY(!cards[2].IsContact());
        const TVcfContact a = VcfContactOf(cards[0]);
        // The name parts are ordered last name, first name, middle name, prefix, so "Herr" in
        // fourth place becomes the title. =FC is ü in the Latin-1 the line declares.
        QCOMPARE(a.LastName + u'|' + a.FirstName + u'|' + a.Title, S("Müller|Jürgen|Herr"));
        // The address line names no character set, yet =DF has to be read as ß.
        QCOMPARE(a.Business.Street, S("Hauptstraße 12a"));
        // The equals sign at the end of the line is a soft break: "Deutsch=" and "land" are joined
        // without it.
        QCOMPARE(a.Business.Country, S("Deutschland"));
        QCOMPARE(a.BusinessTelephoneNumber + u'|' + a.HomeTelephoneNumber + u'|' + a.BusinessFaxNumber,
                 S("0351 100|0351 200|0351 101"));
        QCOMPARE(a.Birthday, QDate(1958, 3, 17));
        const TVcfContact b = VcfContactOf(cards[1]);
        // The group prefix "item1." must be dropped, or the line would not be recognised as an
        // address.
        QCOMPARE(b.Home.Street + u'|' + b.Home.City + u'|' + b.Home.PostalCode,
                 S("Am Berg 3 - 5|Leipzig|04109"));
        // The card does have a work address line, but its parts are all blank, and such an address
        // has to count as empty for the fallback to the private one.
        QVERIFY(b.Business.IsEmpty());
        // Two home numbers fill the first and second field in the order of the file.
        QCOMPARE(b.HomeTelephoneNumber + u'|' + b.Home2TelephoneNumber, S("0341 1|0341 2"));
        // Unfolding removes the line feed and the one blank after it, so "exam" and "ple.de" join.
        // The first e-mail line is the one that counts here, not "zweite".
        QCOMPARE(b.Email1Address, S("eva@example.de"));
        // A backslash before the comma is an escape and disappears from the value.
        QCOMPARE(VcfContactOf(cards[3]).FirstName, S("Otto, jun."));
        // Text without a card, such as a CSV file, gives an empty list and no exception.
        QVERIFY(ReadVCards("Name;Vorname\r\nMüller;Anna\r\n").isEmpty());
    }

    // The rows show the rule: the last word is split off if it is a house number, and a trailing
    // "straße" or "strasse" of the rest is then shortened to "str.". Where nothing is split, the
    // text stays unchanged and the number is empty.
    void extractsTheHouseNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("number");
        QTest::newRow("straße") << S("Hauptstraße 12a") << true << S("Hauptstr.") << S("12a");
        QTest::newRow("strasse") << S("Hauptstrasse 7") << true << S("Hauptstr.") << S("7");
        // Without the street word nothing would be left as a name, so the text is kept whole.
        QTest::newRow("street word first") << S("Strasse 5") << false << S("Strasse 5") << QString();
        QTest::newRow("post box") << S("Postfach 1234") << false << S("Postfach 1234") << QString();
        // The cut is at the last blank, so the start of the range and the dash stay with the
        // street.
        QTest::newRow("range") << S("Am Berg 3 - 5") << true << S("Am Berg 3 -") << S("5");
        // Digits inside the name are passed over, and "Straße" at the beginning is not shortened.
        QTest::newRow("date in the name")
            << S("Straße des 17. Juni 12") << true << S("Straße des 17. Juni") << S("12");
        QTest::newRow("no digit") << S("Marktplatz") << false << S("Marktplatz") << QString();
        // This row and the next mark the limit for the 10 passed by the test: ten digits are
        // refused, nine are still split off.
        QTest::newRow("number of ten") << S("Weg 1234567890") << false << S("Weg 1234567890")
                                       << QString();
        QTest::newRow("number of nine") << S("Weg 123456789") << true << S("Weg") << S("123456789");
    }

    void extractsTheHouseNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, split);
        QFETCH(QString, street);
        QFETCH(QString, number);
        // The number starts with a leftover value, so the rows expecting an empty number prove
        // that the function clears it and does not just leave it alone.
        QString s = text, n = S("alt");
        QCOMPARE(ExtractHausnr(s, n, 10), split);
        QCOMPARE(s, street);
        QCOMPARE(n, number);
    }

    void prefersTheChosenKind_data()
    {
        QTest::addColumn<bool>("business");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("h");
        QTest::addColumn<QString>("result");
        QTest::newRow("business") << true << S("1") << S("2") << S("1");
        QTest::newRow("private") << false << S("1") << S("2") << S("2");
        // Blanks alone count as no value, so the private one is taken.
        QTest::newRow("blank business falls back") << true << S("  ") << S("2") << S("2");
        // Trimming serves the test for blank only; the value itself is returned with its spaces.
        QTest::newRow("untrimmed") << false << S("1") << S(" 2 ") << S(" 2 ");
    }

    void prefersTheChosenKind()
    {
        QFETCH(bool, business);
        QFETCH(QString, b);
        QFETCH(QString, h);
        QFETCH(QString, result);
        QCOMPARE(PreferAddrValue(business, b, h), result);
    }

    void importsNewContacts()
    {
        TTestDataModule m;
        // Müller's card names this country itself. Schmidt's names none, and her KND_LAND is
        // expected empty below although the default is set.
        MandantVorgaben->VGLAND = S("Deutschland");
        const int before = VcfScalar(S("select count(*) from KND")).toInt();
        // The first flag prefers business values, the second allows existing customers to be
        // updated.
        TVcfImport import(true, true);
        VcfImportAll(import);
        QCOMPARE(import.Inserted, 3);
        QCOMPARE(import.Updated, 0);
        QCOMPARE(VcfScalar(S("select count(*) from KND")).toInt(), before + 3);
        QStringList got;
        for (const char *c : {"KND_NAME2", "KND_MATCHCODE", "KND_ANREDE", "KND_STRASSE",
                              "KND_HAUSNR", "KND_PLZ", "KND_ORT", "KND_LAND", "KND_TEL1",
                              "KND_TEL2", "KND_FAX1", "KND_EMAIL"})
            got << VcfKnd(S("Müller"), c);
        // KND_TEL2 is empty although the card has a private number: that number is not moved up as
        // a second one. KND_MATCHCODE is the last name in capitals.
        QCOMPARE(got, (QStringList{S("Jürgen"), S("MÜLLER"), S("Herr"), S("Hauptstr."), S("12a"),
                                   S("01067"), S("Dresden"), S("Deutschland"), S("0351 100"),
                                   QString(), S("0351 101"), S("juergen@example.de")}));
        // Business preferred, but no business address: every address column is private; the
        // numbers fall back one by one.
        got.clear();
        for (const char *c : {"KND_ANREDE", "KND_STRASSE", "KND_HAUSNR", "KND_ORT", "KND_LAND",
                              "KND_TEL1", "KND_TEL2", "KND_EMAIL"})
            got << VcfKnd(S("Schmidt"), c);
        // The work number comes first. There is no second work number, so KND_TEL2 takes the
        // second private one, 0341 2, and not 0341 1.
        QCOMPARE(got, (QStringList{S("Frau Dr."), S("Am Berg 3 -"), S("5"), S("Leipzig"),
                                   QString(), S("0341 9"), S("0341 2"), S("eva@example.de")}));
        // Needs a query of its own, because VcfScalar returns text and the check is for a zero
        // date.
        auto q = DDBasic->NewQuery(S("select KND_GEBDAT from KND where KND_NAME1 = 'Schmidt'"));
        q->Open();
        QVERIFY(q->AsDateTime(S("KND_GEBDAT")).isZero()); // a birthday after today
        // The digits of a post box are not a house number, so the street column keeps the whole
        // text.
        QCOMPARE(VcfKnd(S("Weiß"), "KND_STRASSE"), S("Postfach 1234"));
        // The group card was left out before the import, so no row carries its name.
        QCOMPARE(VcfKnd(S("Stammgäste"), "KND_NR"), QString());
    }

    // A customer of the same names, in any case, is updated while updating is on, and left
    // alone and not counted while it is off.
    void updatesFoundCustomers_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("ort");
        QTest::newRow("update") << true << S("Dresden");
        QTest::newRow("keep") << false << S("Altort");
    }

    void updatesFoundCustomers()
    {
        QFETCH(bool, update);
        QFETCH(QString, ort);
        // The stored names differ from the card in case alone, including the umlauts, which a
        // comparison limited to ASCII letters would miss.
        TTestDataModule m(QString(),
                          {S("insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2, KND_ORT) "
                             "values (50, 1, 'MÜLLER', 'jürgen', 'Altort')")});
        const int before = VcfScalar(S("select count(*) from KND")).toInt();
        TVcfImport import(false, update);
        // FindKunde takes the first name before the last name and returns the KND_NR, or 0 if
        // there is no match. The next line shows that an equal last name is not enough.
        QCOMPARE(import.FindKunde(S("Jürgen"), S("Müller")), 50);
        QCOMPARE(import.FindKunde(S("Anna"), S("Müller")), 0);
        VcfImportAll(import);
        // Schmidt and Weiß are new in both rows. Müller is found, so he is never inserted a second
        // time, even with updating off.
        QCOMPARE(import.Inserted, 2);
        QCOMPARE(import.Updated, update ? 1 : 0);
        QCOMPARE(VcfScalar(S("select count(*) from KND")).toInt(), before + 2);
        QCOMPARE(VcfScalar(S("select KND_ORT from KND where KND_NR = 50")), ort);
        // Private preferred: the private number first.
        if (update)
            QCOMPARE(VcfScalar(S("select KND_TEL1 from KND where KND_NR = 50")), S("0351 200"));
    }

    // A contact the database refuses leaves nothing of itself, shows its message once and
    // loses none of the others, in the first transaction of a file or a later one.
    void failingContactLeavesNothing_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<bool>("found");
        // The index lies behind the first ContactsPerSave contacts and so in a later transaction.
        // If that constant were 100, the file would have 130 contacts, and the failing ones would
        // be 120 and, in the last row, 129, the final index. The offsets 20 and 9 belong to the 30
        // added to count in the test.
        const int later = TVcfImport::ContactsPerSave + 20;
        QTest::newRow("new customer, first") << 3 << false;
        QTest::newRow("found customer, later") << later << true;
        QTest::newRow("last contact") << later + 9 << false;
    }

    void failingContactLeavesNothing()
    {
        QFETCH(int, failAt);
        QFETCH(bool, found);
        // The address refused: unique among the customers, and an existing one holds it.
        TTestDataModule m(
            QString(),
            {S("create unique index KND_MAIL_TEST on KND (KND_EMAIL) where KND_EMAIL = "
               "'doppelt@example.de'"),
             S("insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2, KND_EMAIL) values (50, 0, "
               "'Halter', 'Hanna', 'doppelt@example.de')"),
             S("insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2, KND_ORT) values (60, 0, "
               "'Bestand', 'Vorname', 'Altort')")});
        // Must stay above the largest failAt, or the file would contain no failing contact.
        const int count = TVcfImport::ContactsPerSave + 30;
        const int before = VcfScalar(S("select count(*) from KND")).toInt();
        TVcfImport import(false, true);
        QList<int> progress;
        import.Import(ReadVCards(VcfFile(count, failAt, found ? S("Bestand") : S("Neu"))),
                      [&](int done) { progress << done; });

        // Holds for both kinds of failure: a refused new customer is not inserted, and a refused
        // change to customer 60 is neither an insert nor an update.
        QCOMPARE(import.Inserted, count - 1);
        QCOMPARE(import.Updated, 0);
        QCOMPARE(VcfScalar(S("select count(*) from KND")).toInt(), before + count - 1);
        // Counts the others by name and city, so a contact that kept its customer but lost its
        // address would show up.
        QCOMPARE(VcfScalar(S("select count(*) from KND where KND_NAME1 like 'Kontakt%' and "
                             "KND_ORT = 'Dresden'")).toInt(),
                 count - 1);
        QCOMPARE(VcfScalar(S("select count(*) from KND where KND_NAME1 = 'Neu'")), S("0"));
        // The card would have brought "Dresden"; the old city proves that no part of the refused
        // change stayed behind.
        QCOMPARE(VcfScalar(S("select KND_ORT from KND where KND_NR = 60")), S("Altort"));
        const QStringList texts = m.Env.Msgs().Texts();
        QCOMPARE(texts.size(), 1);
        // The wording tells which path failed: saving a customer that was found, or inserting a
        // new one.
        QVERIFY2(texts[0].startsWith(found ? S("Fehler beim Speichern des Kunden: ")
                                           : S("Fehler beim Einfügen des Kunden: ")),
                 qPrintable(texts[0]));
        // The refused contact counts as done, so the last value reported is the full number of
        // cards.
        QCOMPARE(progress.last(), count);
        // Equal neighbours pass, a step back does not: progress may stand still but must not fall
        // after a failure.
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    }

    // Within one transaction a contact finds the customer an earlier contact of the file
    // stored: a name twice in a file gives one customer with the later card's values.
    void sameNameTwiceInOneFile()
    {
        TTestDataModule m;
        // The names differ in case and the cards in the city, so the second card must find the
        // customer of the first and replace "Erstort". Neither card has a version line or an
        // address type.
        const QByteArray file = "BEGIN:VCARD\r\nN:Zweimal;Zora;;;\r\nADR:;;;Erstort;;;\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nN:ZWEIMAL;zora;;;\r\nADR:;;;Zweitort;;;\r\nEND:VCARD\r\n";
        TVcfImport import(false, true);
        import.Import(ReadVCards(file));
        QCOMPARE(import.Inserted, 1);
        QCOMPARE(import.Updated, 1);
        QCOMPARE(VcfScalar(S("select count(*) from KND where KND_NAME1 = 'Zweimal'")), S("1"));
        QCOMPARE(VcfKnd(S("Zweimal"), "KND_ORT"), S("Zweitort"));
    }

    // Damaged cards: zero bytes are taken out of the values, a card without a readable last
    // name makes no customer. Every customer written has a name.
    void damagedCards_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("names"); // "KND_NAME1|KND_NAME2|KND_ORT" of each written
        QTest::addColumn<int>("skipped");
        // QByteArrayLiteral takes its length from the literal. A QByteArray built from a plain
        // character pointer would end at the first zero byte and the test would lose the rest of
        // the card.
        QTest::newRow("zero bytes in the name and the city")
            << QByteArrayLiteral(
                   "BEGIN:VCARD\r\nN:Nu\0ll;Ni\0\0na;;;\r\nADR:;;;Or\0t;;;\r\nEND:VCARD\r\n")
            << QStringList {S("Null|Nina|Ort")} << 0;
        // Once the zero bytes are gone the last name is empty, and the first name alone does not
        // make a customer.
        QTest::newRow("zero bytes as the whole last name")
            << QByteArrayLiteral("BEGIN:VCARD\r\nN:\0\0;Nina;;;\r\nEND:VCARD\r\n") << QStringList()
            << 1;
        // Without the colon the line has no value part, so the card counts as one without a name.
        QTest::newRow("name line without colon")
            << QByteArray("BEGIN:VCARD\r\nN;Kaputt;Karl\r\nTEL:0351 1\r\nEND:VCARD\r\n")
            << QStringList() << 1;
        // The formatted name in FN does not stand in for a missing N line, and the skipped card
        // does not stop the one after it.
        QTest::newRow("no name, then a good card")
            << QByteArray("BEGIN:VCARD\r\nFN:Ohne Namen\r\nEMAIL:o@example.de\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nN:Gut;Gerd;;;\r\nEND:VCARD\r\n")
            << QStringList {S("Gut|Gerd|")} << 1;
        QTest::newRow("blank last name")
            << QByteArray("BEGIN:VCARD\r\nN:  ;Bea;;;\r\nEND:VCARD\r\n") << QStringList() << 1;
    }
    void damagedCards()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, names);
        QFETCH(int, skipped);
        TTestDataModule m;
        const int before = VcfScalar(S("select count(*) from KND")).toInt();
        // New customers get higher numbers than the existing ones, so the rows above this value
        // are those the import wrote. It has to be read before the import.
        const int maxNr = VcfScalar(S("select max(KND_NR) from KND")).toInt();
        TVcfImport import(false, true);
        import.Import(ReadVCards(file));
        QCOMPARE(import.Inserted, int(names.size()));
        QCOMPARE(import.Skipped, skipped);
        QCOMPARE(VcfScalar(S("select count(*) from KND")).toInt(), before + names.size());
        QStringList got;
        // Ordering by number gives the rows in the order of the cards, as the expected list has
        // them.
        auto q = DDBasic->NewQuery(
            S("select KND_NAME1, KND_NAME2, KND_ORT from KND where KND_NR > %1 order by KND_NR")
                .arg(maxNr));
        for (q->Open(); !q->Eof(); q->Next())
            got << q->Field(0).toString() + u'|' + q->Field(1).toString() + u'|'
                    + q->Field(2).toString();
        QCOMPARE(got, names);
        // A skipped card is counted but shows no message, unlike a contact the database refuses.
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void settingsAreKept()
    {
        TTestEnvironment env;
        TRegStore fresh;
        fresh.Load();
        // With nothing stored, both switches are on and no file is remembered.
        QVERIFY(fresh.Business && fresh.UpdateAddr && fresh.EntryID.isEmpty());
        TRegStore s;
        s.FolderName = S("kontakte.vcf");
        s.EntryID = S("/tmp/kontakte.vcf");
        s.StoreID = S("vCard");
        // Both switches are set against their defaults, so a value that was not saved or not
        // loaded would come back as true and fail below.
        s.Business = false;
        s.UpdateAddr = false;
        s.Save();
        // A second object does the loading, so the values compared come from the store and not
        // from the members just set.
        TRegStore r;
        r.Load();
        QCOMPARE(r.FolderName + r.EntryID + r.StoreID, s.FolderName + s.EntryID + s.StoreID);
        QVERIFY(!r.Business && !r.UpdateAddr);
        QCOMPARE(OpenUserSettings()->value(S("Settings/Import/Outlook/Update")).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(TestVcfImport)
#include "tst_vcfimport.moc"
