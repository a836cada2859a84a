/*
 * Checks the German names that IsoCodes delivers for countries, their first-level subdivisions and
 * currencies, and what becomes of them in a database. Some tests ask the lists directly, also with
 * a folder that does not exist. Others open a new database and compare the rows of LAENDER and
 * BUNDESLAENDER with the lists or with known counts. Two tests first damage those tables, then
 * upgrade, once through SchemaUpgrade and once through the admin program, and expect missing rows
 * to come back while the hotel's own rows stay. The currency test applies the names to a small
 * schema held in memory.
 */
#include "common/adminrun.h"
#include "common/testdb.h"
#include "foundation/db/isocodes.h"
#include "foundation/db/schema.h"
#include "foundation/db/schemadiff.h"
#include "foundation/db/schemaupgrade.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Returns an empty text for a code that is not in the list, so a missing country fails the
// comparison with its expected name instead of passing unseen.
QString CountryName(const QList<TIsoCountry> &list, const QString &code)
{
    for (const TIsoCountry &c : list)
        if (c.Alpha2 == code)
            return c.Name;
    return {};
}

// Asks for one country but still compares the country of each entry, so an entry of another
// country with the same code cannot be taken for the one sought.
QString SubdivisionName(const QString &country, const QString &code)
{
    for (const TIsoSubdivision &s : IsoCodes::Subdivisions({country}))
        if (s.Country == country && s.Code == code)
            return s.Name;
    return {};
}

// Gives the first column of the first row as a number, so it also serves to read a single value
// such as NR. A result without a row gives -1, which no count can be.
int Count(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestIsoCodes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void countriesCarryGermanNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // Qt Test turns a plain literal streamed into a row into a QString, read as UTF-8. That is
        // why the columns are QString and names with umlauts can stand here as they are.
        QTest::newRow("DE") << "DE"
                            << "Deutschland";
        QTest::newRow("AT") << "AT"
                            << "Österreich";
        QTest::newRow("CH") << "CH"
                            << "Schweiz";
        QTest::newRow("NL") << "NL"
                            << "Niederlande";
        QTest::newRow("GB") << "GB"
                            << "Vereinigtes Königreich";
    }
    void countriesCarryGermanNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(CountryName(IsoCodes::Countries(), code), name);
    }

    void withoutThePackageThereAreNone()
    {
        // A folder that is not there has to give an empty list, so a caller can go on without the
        // names.
        QVERIFY(IsoCodes::Countries(QStringLiteral("/gibt/es/nicht")).isEmpty());
    }

    void aNewDatabaseHasEveryCountry()
    {
        TTestDataModule m;
        const QList<TIsoCountry> countries = IsoCodes::Countries();
        // Has to come before the comparison of the counts: if the list were empty, an empty table
        // would match it and the test would pass with nothing checked.
        QVERIFY(countries.size() > 240);
        QCOMPARE(Count(m.Conn(), QStringLiteral("select count(*) from LAENDER")),
                 int(countries.size()));
        QCOMPARE(Count(m.Conn(),
                       QStringLiteral("select count(*) from LAENDER where Id = 'DE' and "
                                      "Bezeichnung = 'Deutschland'")),
                 1);
        // Names longer than the column are cut, never refused.
        QCOMPARE(
            Count(m.Conn(), QStringLiteral("select count(*) from LAENDER where Bezeichnung = ''")),
            0);
    }

    void anUpgradeFillsAnEmptyCountryTableAndKeepsOwnRows()
    {
        // The environment stands before the database, so it is destroyed after it, and the
        // database's folder is asked for once the environment exists.
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.CloseKeptConnection();
        QSqlDatabase conn = db.OpenConnection(QStringLiteral("iso"));
        SqlRun(conn, QStringLiteral("delete from LAENDER"));
        // The one row left has the key of a listed country but a name of its own, so it can show
        // both that it counts as present and that it is not overwritten.
        SqlRun(conn,
               QStringLiteral("insert into LAENDER (Id, Bezeichnung, NR) values ('DE', "
                              "'Deutschland (Inland)', 1)"));
        const int all = int(IsoCodes::Countries().size());
        QStringList texts;
        for (const TSchemaDifference &d : CompareSchema(conn, BuiltInSchema()))
            texts << d.Text();
        // The whole list of differences is compared, so nothing else may be reported. The DE row
        // is found by its key and its changed name is no difference: with 249 countries in the
        // list the text would speak of 248 missing rows.
        QCOMPARE(
            texts,
            QStringList {QStringLiteral("Tabelle LAENDER: %1 Grundzeile(n) fehlen").arg(all - 1)});
        SchemaUpgrade::Upgrade(conn, BuiltInSchema());
        // Exactly the length of the list again: the missing rows were added and DE did not come in
        // a second time.
        QCOMPARE(Count(conn, QStringLiteral("select count(*) from LAENDER")), all);
        // The hotel's own row stays as it was.
        QCOMPARE(Count(conn,
                       QStringLiteral("select NR from LAENDER where Id = 'DE' and Bezeichnung = "
                                      "'Deutschland (Inland)'")),
                 1);
        // Qt wants no QSqlDatabase object to hold a connection when it is removed, so the variable
        // is emptied before the connection is closed by its name.
        conn = QSqlDatabase();
        CloseDatabase(QStringLiteral("iso"));
    }

    void statesCarryGermanNames_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("DE-BY") << "DE"
                               << "BY"
                               << "Bayern";
        QTest::newRow("DE-TH") << "DE"
                               << "TH"
                               << "Thüringen";
        // Codes are texts, not always letters: Austria's are digits.
        QTest::newRow("AT-9") << "AT"
                              << "9"
                              << "Wien";
        QTest::newRow("CH-GE") << "CH"
                               << "GE"
                               << "Genf";
        QTest::newRow("CH-TI") << "CH"
                               << "TI"
                               << "Tessin";
        QTest::newRow("CH-VS") << "CH"
                               << "VS"
                               << "Wallis";
    }
    void statesCarryGermanNames()
    {
        QFETCH(QString, country);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(SubdivisionName(country, code), name);
    }

    void onlyTheFirstLevelOfTheAskedCountries()
    {
        // The codes are gathered first so that both presence and absence can be asked. If the list
        // were empty the loop would check nothing, but the test for IDF below would then fail.
        QStringList codes;
        for (const TIsoSubdivision &s : IsoCodes::Subdivisions({QStringLiteral("FR")})) {
            QCOMPARE(s.Country, QStringLiteral("FR"));
            codes << s.Code;
        }
        QVERIFY(codes.contains(QStringLiteral("IDF"))); // a region
        QVERIFY(!codes.contains(QStringLiteral("75C"))); // a department within it
        QVERIFY(!codes.contains(QStringLiteral("01")));
        // No country asked for means no subdivisions, not those of all countries.
        QVERIFY(IsoCodes::Subdivisions({}).isEmpty());
        QVERIFY(IsoCodes::Subdivisions({QStringLiteral("DE")}, QStringLiteral("/gibt/es/nicht"))
                    .isEmpty());
    }

    void currencyRowsTakeTheGermanName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("name");
        // The three cases: a code in lower case still finds its name, "US-Dollar" in a column of 5
        // characters becomes "US-Do", and a code the list does not know leaves the name "Eigene"
        // from the row.
        QTest::newRow("known code") << "chf" << 30 << "Schweizer Franken";
        QTest::newRow("long name cut to the column") << "USD" << 5 << "US-Do";
        QTest::newRow("unknown code keeps the file's name") << "XYZ" << 30 << "Eigene";
    }
    void currencyRowsTakeTheGermanName()
    {
        QFETCH(QString, code);
        QFETCH(int, length);
        QFETCH(QString, name);
        TSchema schema;
        // The markers are filled by their number, not by their place in the text: the first arg
        // puts the code into %1 in the ROW line, the second the length into %2 in the column above
        // it. The row "known code" thus gives string(30) and C=chf.
        schema.Parse(QStringLiteral("TABLE CUR\nKEY C\nCOL C string(3) \"C\"\n"
                                    "COL N string(%2) \"N\"\nROW C=%1 N=Eigene\n"
                                    "ISOCURRENCYNAMES C N\n")
                         .arg(code)
                         .arg(length),
                     QStringLiteral("CUR.tbl"));
        QHash<QString, QString> names;
        for (const TIsoCurrency &c : IsoCodes::Currencies())
            names.insert(c.Code, c.Name);
        // Shows that the list was really read. Without it, an empty list would let the row with
        // the unknown code pass for the wrong reason.
        QCOMPARE(names.value(QStringLiteral("EUR")), QStringLiteral("Euro"));
        schema.NameIsoCurrencyRows(names);
        // Naming changes rows that are there and adds none, however many currencies the hash
        // holds.
        QCOMPARE(schema.Rows().size(), 1);
        // The ROW line gives C first and N second, so the last value is the name.
        QCOMPARE(schema.Rows().first().Values.last().second, name);
        // No currency rows come from the list itself.
        QVERIFY(IsoCodes::Currencies(QStringLiteral("/gibt/es/nicht")).isEmpty());
    }

    void aNewDatabaseHasTheStatesAndCantons_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("count");
        // The counts are written out instead of taken from IsoCodes, so an entry missing from the
        // list itself is noticed too.
        QTest::newRow("Deutschland") << "DE" << 16;
        QTest::newRow("Österreich") << "AT" << 9;
        QTest::newRow("Schweiz") << "CH" << 26;
    }
    void aNewDatabaseHasTheStatesAndCantons()
    {
        QFETCH(QString, country);
        QFETCH(int, count);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        QSqlDatabase conn = db.OpenConnection(QStringLiteral("states"));
        QSqlQuery q(conn);
        q.prepare(QStringLiteral("select count(*) from BUNDESLAENDER where Land = :LAND"));
        q.bindValue(QStringLiteral(":LAND"), country);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toInt(), count);
        // The country is the id of its row in LAENDER.
        QCOMPARE(Count(conn,
                       QStringLiteral("select count(*) from BUNDESLAENDER b where not exists "
                                      "(select 1 from LAENDER l where l.Id = b.Land)")),
                 0);
        QCOMPARE(Count(conn,
                       QStringLiteral("select count(*) from BUNDESLAENDER where Land = 'DE' and "
                                      "Id = 'BY' and Bezeichnung = 'Bayern'")),
                 1);
        // The query goes before the connection, since it holds on to it as well; both have to let
        // go before the connection is closed.
        q = QSqlQuery();
        conn = QSqlDatabase();
        CloseDatabase(QStringLiteral("states"));
    }

    void adminUpgradeAddsMissingStatesAndKeepsTheHotels()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        // Leaves a single listed row, Bavaria, under a changed name, and adds one the lists for
        // the three countries do not have.
        db.Exec({QStringLiteral("delete from BUNDESLAENDER where Id <> 'BY'"),
                 QStringLiteral("update BUNDESLAENDER set Bezeichnung = 'Freistaat Bayern' where "
                                "Land = 'DE' and Id = 'BY'"),
                 QStringLiteral("insert into BUNDESLAENDER (Land, Id, Bezeichnung) values ('IT', "
                                "'BZ', 'Südtirol')")});

        TRun check = RunAdmin({QStringLiteral("check")});
        // The check reports differences through its exit code, 1 here and 0 once nothing is
        // missing.
        QCOMPARE(check.exitCode, 1);
        // 16 + 9 + 26 = 51 rows are expected and Bavaria is still there, so 50 are missing. The
        // added row for IT neither fills a gap nor counts as one.
        QVERIFY2(
            check.out.contains(QStringLiteral("Tabelle BUNDESLAENDER: 50 Grundzeile(n) fehlen")),
            qPrintable(check.out));
        db.CloseKeptConnection();
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        // A second check after the upgrade: it has to find nothing, which also shows that a
        // renamed or added row is no difference.
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));

        QSqlDatabase conn = db.OpenConnection(QStringLiteral("upgraded"));
        QCOMPARE(
            Count(conn, QStringLiteral("select count(*) from BUNDESLAENDER where Land = 'DE'")),
            16);
        // The 51 listed rows and the hotel's own one for IT make 52, so nothing was doubled or
        // removed.
        QCOMPARE(Count(conn, QStringLiteral("select count(*) from BUNDESLAENDER")),
                 16 + 9 + 26 + 1);
        // What the hotel renamed or added stays as it was.
        QCOMPARE(Count(conn,
                       QStringLiteral("select count(*) from BUNDESLAENDER where Id = 'BY' and "
                                      "Bezeichnung = 'Freistaat Bayern'")),
                 1);
        QCOMPARE(Count(conn,
                       QStringLiteral("select count(*) from BUNDESLAENDER where Land = 'IT' and "
                                      "Id = 'BZ' and Bezeichnung = 'Südtirol'")),
                 1);
        conn = QSqlDatabase();
        CloseDatabase(QStringLiteral("upgraded"));
    }
};

QTEST_MAIN(TestIsoCodes)
#include "tst_isocodes.moc"
