/*
 * Checks the customer import from an Excel sheet into table KND, from the file to the stored rows
 * and the log. XkiImport writes kXkiRows as a real workbook, reads it back into a TXlsSheet and
 * hands that to TXlsKndImport; the tests then look at the database through XkiScalar and XkiKnd
 * and at the log through XkiLog. Each test that imports creates its TTestDataModule first, since
 * the queries and the import work on that database. The last two test pairs leave the workbook out
 * and try the column cut and the street split directly.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/core/ansitext.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "frontdesk/kndaccess.h"
#include "interfaces/hotelspider/hslog.h"
#include "interfaces/kndcolumns.h"
#include "interfaces/xlskndimport.h"
#include "interfaces/xlsmaker.h"

#include <QTemporaryDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Header, a full row, a row without name, and rows that are cut, logged or split.
const QByteArray kXkiRows = R"([
  ["Name", "Vorname", "Straße", "PLZ", "Ort", "frei", "Tel", "Tel2", "Fax", "Mail", "Geb", "L", "M", "Anrede"],
  ["Müller", "Anna", "Hauptweg 12a", {"n": 1067, "fmt": "00000"}, "Dresden", "x", "0351 1", "0351 2", "0351 3", "a@b.de", {"date": "1958-03-17"}, "Wandern", "Rad", "Frau"],
  [null, "ohne Name", "Weg 1"],
  ["Lang", null, "Marktplatz", null, null, null, null, null, null, null, "31.02.1958", null, "nur M"],
  ["Zahl", null, "7 Linden", null, null, null, null, null, null, null, "12:00"],
  ["ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ"]
])";

// Returns the first column of the first row as text. No row and a null value both come back empty,
// so a test can compare with QString() to show that a customer was not stored.
QString XkiScalar(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

// The name goes between the SQL quotes unchanged, so it must hold no apostrophe. Callers pass the
// name as stored: for the 88-letter name that is its first 80 letters, because the full one would
// find nothing.
QString XkiKnd(const QString &name1, const char *column)
{
    return XkiScalar(S("select %1 from KND where KND_NAME1 = '%2'").arg(S(column), name1));
}

QStringList XkiLog()
{
    // Flushing comes first because the file is read from disk right afterwards, and entries still
    // held back would be absent from the result.
    TXMLLogWriter::Flush();
    QFile f(TXlsKndImport::LogPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The split leaves an empty piece after the last line end, and removing empty strings drops
    // it. A file that cannot be opened also gives an empty list, so this result alone does not
    // tell a missing log from an empty one.
    QStringList lines = FromAnsi(f.readAll()).split(S("\r\n"));
    lines.removeAll(QString());
    return lines;
}

// False means that the workbook could not be written or read back. The number of imported
// customers is dropped here, so a row refused by the database does not change the result; tests
// have to look for it in KND or in the messages.
bool XkiImport(const QString &dir, bool log, const QByteArray &rows = kXkiRows)
{
    const QString file = dir + S("/kunden.xlsx");
    if (!MakeXlsWorkbook(file, rows))
        return false;
    TXlsSheet sheet;
    if (!ReadXlsSheet(file, sheet, nullptr))
        return false;
    TXlsKndImport import(log);
    import.Import(sheet);
    return true;
}

} // namespace

class TestXlsKndImport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, and a skip raised here skips all of them.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void mapsTheColumns()
    {
        TTestDataModule m;
        MandantVorgaben->VGLAND = S("Deutschland");
        MandantVorgaben->VGSPRACHE = S("Deutsch");
        QTemporaryDir dir;
        // The count is taken before the import and compared as a difference, so customers already
        // in the test database do not matter.
        const int before = XkiScalar(S("select count(*) from KND")).toInt();
        QVERIFY(XkiImport(dir.path(), true));
        // Five rows follow the header and the one without a name is passed over, which leaves four
        // new customers.
        QCOMPARE(XkiScalar(S("select count(*) from KND")).toInt(), before + 4);
        const QString nr = XkiKnd(S("Müller"), "KND_NR");
        QStringList got;
        for (const char *c : {"KND_TYP", "KND_NAME2", "KND_MATCHCODE", "KND_STRASSE", "KND_HAUSNR",
                              "KND_PLZ", "KND_ORT", "KND_TEL1", "KND_TEL2", "KND_FAX1",
                              "KND_EMAIL", "KND_ANREDE", "KND_LAND", "KND_SPRACHE"})
            got << XkiKnd(S("Müller"), c);
        // The matchcode is filled from the name, and the postal code keeps its leading zero
        // because the sheet delivers the displayed text 01067, not the number 1067. The street
        // keeps the blank before the house number. The language comes from the default set above,
        // while the country reads as empty although a default is set for it too.
        QCOMPARE(got, (QStringList{S("0"), S("Anna"), S("Müller"), S("Hauptweg "), S("12a"),
                                   S("01067"), S("Dresden"), S("0351 1"), S("0351 2"), S("0351 3"),
                                   S("a@b.de"), S("Frau"), QString(), S("Deutsch")}));
        auto q = DDBasic->NewQuery(S("select KND_GEBDAT from KND where KND_NR = %1").arg(nr));
        q->Open();
        QCOMPARE(q->AsDateTime(S("KND_GEBDAT")).date(), QDate(1958, 3, 17));
        // Columns L and M end up in one property of type 13, joined by a comma and a blank.
        QCOMPARE(XkiScalar(S("select KEIG_WERT from KNDEIG where KEIG_KNDNR = %1 and KEIG_TYP = 13")
                               .arg(nr)),
                 S("Wandern, Rad"));
        // With L empty and only M filled, the value stands alone, without a leading comma.
        QCOMPARE(XkiScalar(S("select KEIG_WERT from KNDEIG where KEIG_KNDNR = %1 and KEIG_TYP = 13")
                               .arg(XkiKnd(S("Lang"), "KND_NR"))),
                 S("nur M"));
        // A street that begins with a digit: all of it is the house number.
        QCOMPARE(XkiKnd(S("Zahl"), "KND_STRASSE"), QString());
        QCOMPARE(XkiKnd(S("Zahl"), "KND_HAUSNR"), S("7 Linden"));
        QCOMPARE(XkiScalar(S("select count(*) from KND where KND_NAME2 = 'ohne Name'")), S("0"));
    }

    void logsCutsStreetsAndDates()
    {
        TTestDataModule m;
        QTemporaryDir dir;
        QVERIFY(XkiImport(dir.path(), true));
        const QString longName = S("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ");
        // Record numbers are sheet rows with the header as row 1, so Lang is 4. The name has 88
        // letters: KND_Name1 keeps 80 and KND_Matchcode 50, and both entries show the full name as
        // the source, so the matchcode is not cut from the shortened name. The order is part of
        // the check: by row, then street before date, and name before matchcode.
        QCOMPARE(XkiLog(),
                 (QStringList{
                     S("Datensatz: 4\tSpalte: KND_Strasse\tHausNr nicht extrahiert: Marktplatz"),
                     S("Datensatz: 4\tSpalte: KND_GebDat\tFormat ungültig, nicht importiert: "
                       "31.02.1958"),
                     S("Datensatz: 5\tSpalte: KND_GebDat\tFormat ungültig, nicht importiert: 12:00"),
                     S("Datensatz: 6\t Spalte: KND_Name1\t Inhalt gekürzt (von/nach)\t") + longName
                         + S(" \t") + longName.left(80),
                     S("Datensatz: 6\t Spalte: KND_Matchcode\t Inhalt gekürzt (von/nach)\t")
                         + longName + S(" \t") + longName.left(50)}));
        QCOMPARE(XkiKnd(longName.left(80), "KND_MATCHCODE"), longName.left(50));
        // A street without a digit is logged but still stored whole.
        QCOMPARE(XkiKnd(S("Lang"), "KND_STRASSE"), S("Marktplatz"));
        auto q = DDBasic->NewQuery(S("select KND_GEBDAT from KND where KND_NAME1 = 'Lang'"));
        q->Open();
        // February has no 31st day, so the date stays unset while the customer itself is imported.
        QVERIFY(q->AsDateTime(S("KND_GEBDAT")).isZero());
    }

    void uncheckedLogWritesNothing()
    {
        TTestDataModule m;
        QTemporaryDir dir;
        QVERIFY(XkiImport(dir.path(), false));
        QVERIFY(XkiLog().isEmpty());
        // Needed besides the check above, because XkiLog returns an empty list for an existing but
        // empty file as well.
        QVERIFY(!QFile::exists(TXlsKndImport::LogPath()));
    }

    // The imported value replaces its type's default: one row per customer and type.
    void propertyReplacesTheDefault()
    {
        // Adds a property type 13 with the default 'keins', so that a new customer has a value for
        // this type even when the sheet gives none.
        TTestDataModule m(QString(), {S("insert into KNDEIGTYP (KEIGT_NR, KEIGT_BEZ, KEIGT_TYP, "
                                        "KEIGT_VORGABE) values (13, 'Hobby', 1, 'keins')")});
        QTemporaryDir dir;
        QVERIFY(XkiImport(dir.path(), false));
        const QString nr = XkiKnd(S("Müller"), "KND_NR");
        // Counting all types shows that the default was replaced: a second row beside it would
        // give 2.
        QCOMPARE(XkiScalar(S("select count(*) from KNDEIG where KEIG_KNDNR = %1").arg(nr)), S("1"));
        QCOMPARE(XkiScalar(S("select KEIG_WERT from KNDEIG where KEIG_KNDNR = %1").arg(nr)),
                 S("Wandern, Rad"));
        // Zahl has neither L nor M filled, so the default stays.
        QCOMPARE(XkiScalar(S("select KEIG_WERT from KNDEIG where KEIG_KNDNR = %1")
                               .arg(XkiKnd(S("Zahl"), "KND_NR"))),
                 S("keins"));
    }

    // A property that cannot be stored takes its customer back with it; the other rows go on.
    void customerAndPropertyTogether()
    {
        TTestDataModule m;
        // The trigger goes with the test: the next test's database is this one emptied.
        struct TXkiDropTrigger
        {
            // Holds a reference to the module, which is declared earlier and therefore destroyed
            // later, so the database is still there when the destructor runs. The destructor also
            // runs when a failed QVERIFY leaves the test early.
            TTestDataModule &m;
            ~TXkiDropTrigger()
            {
                // On PostgreSQL the trigger has to go before the function it depends on, and the
                // statement must name the table. The other branch is SQLite, where the trigger
                // carries its own body and its name is enough.
                if (TestOnPostgres())
                    m.Db->Exec({S("drop trigger kndeig_refuse on KNDEIG"),
                                S("drop function kndeig_refuse()")});
                else
                    m.Db->Exec({S("drop trigger kndeig_refuse")});
            }
        } dropTrigger{m};
        // Both variants make every insert into KNDEIG fail with the same text, so only customers
        // with a property are affected.
        if (TestOnPostgres())
            m.Db->Exec({S("create function kndeig_refuse() returns trigger as $$ begin raise "
                          "exception 'KNDEIG gesperrt'; end $$ language plpgsql"),
                        S("create trigger kndeig_refuse before insert on KNDEIG for each row "
                          "execute function kndeig_refuse()")});
        else
            m.Db->Exec({S("create trigger kndeig_refuse before insert on KNDEIG begin select "
                          "raise(abort, 'KNDEIG gesperrt'); end")});
        QTemporaryDir dir;
        const int before = XkiScalar(S("select count(*) from KND")).toInt();
        QVERIFY(XkiImport(dir.path(), false));
        QCOMPARE(XkiKnd(S("Müller"), "KND_NR"), QString());
        QCOMPARE(XkiKnd(S("Lang"), "KND_NR"), QString());
        // Rows 2 and 4 bring properties and are taken back; rows 5 and 6 bring none, never touch
        // KNDEIG and stay. That makes 4 - 2 = 2, and it also shows that the import goes on after a
        // failure.
        QCOMPARE(XkiScalar(S("select count(*) from KND")).toInt(), before + 2);
        const QStringList texts = m.Env.Msgs().Texts();
        // One message for each customer taken back, Müller and Lang.
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts[0].startsWith(S("Fehler beim Einfügen des Kunden: ")));
    }

    void stopsWhenAsked()
    {
        TTestDataModule m;
        QTemporaryDir dir;
        const QString file = dir.path() + S("/kunden.xlsx");
        QVERIFY(MakeXlsWorkbook(file, kXkiRows));
        TXlsSheet sheet;
        QVERIFY(ReadXlsSheet(file, sheet, nullptr));
        TXlsKndImport import(false);
        QList<int> seen;
        import.Progress = [&](int row, int last) {
            seen << row;
            // Answers true for rows 2 and 3 and false for row 4. A last row other than 6 would
            // stop the import at the first call and so fail the checks below.
            return last == 6 && row < 4;
        };
        // Only Müller counts: row 3 has no name, and row 4 is not stored because Progress is asked
        // before the row is imported. Row 3 still appears in seen, so skipped rows are reported
        // too.
        QCOMPARE(import.Import(sheet), 1);
        QCOMPARE(seen, (QList<int>{2, 3, 4}));
    }

    void cutsByTheDictionary_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("length");
        // The column names are spelled in mixed and in upper case, and the length is found for
        // both.
        QTest::newRow("name") << S("KND_Name1") << 80;
        QTest::newRow("house number") << S("KND_HAUSNR") << 10;
        // The expected length equals the 5000 characters put in, which means nothing was cut.
        QTest::newRow("memo has no limit") << S("KND_BEMERKUNG") << 5000;
    }

    void cutsByTheDictionary()
    {
        QFETCH(QString, column);
        QFETCH(int, length);
        TTestDataModule m;
        TKndAccess knd(false);
        QCOMPARE(CutToKndColumn(knd, column, QString(5000, u'x')).size(), length);
        QCOMPARE(CutToKndColumn(knd, column, S("kurz")), S("kurz"));
    }

    void splitsAtTheFirstDigit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("number");
        QTest::newRow("name and number") << S("Hauptweg 12a") << true << S("Hauptweg ") << S("12a");
        // A digit in first place still counts as a split, with an empty street and the whole text
        // as the number.
        QTest::newRow("number first") << S("12 Hauptweg") << true << QString() << S("12 Hauptweg");
        QTest::newRow("no digit") << S("Marktplatz") << false << QString() << QString();
    }

    void splitsAtTheFirstDigit()
    {
        QFETCH(QString, text);
        QFETCH(bool, split);
        QFETCH(QString, street);
        QFETCH(QString, number);
        QString s, n;
        // The result tells whether a digit was found. Without one both parts are empty here, and
        // the caller has to use the text itself, as the import does for Marktplatz.
        QCOMPARE(TXlsKndImport::SplitStrasseHausnr(text, s, n), split);
        QCOMPARE(s, street);
        QCOMPARE(n, number);
    }
};

QTEST_GUILESS_MAIN(TestXlsKndImport)
#include "tst_xlskndimport.moc"
