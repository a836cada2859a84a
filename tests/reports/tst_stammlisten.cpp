/*
 * Checks the lists of master data: customers, services, rooms and the categories of both. The
 * records test runs StammListeSource with a chosen list, sort column, direction and customer
 * filter, and compares the fields it names with the expected records. For customers it also holds
 * KundenAnzahl against the number of records. The second test prints each list through its shipped
 * layout and looks for expected texts. Before each data row init loads kStammSetup into a new data
 * module and then creates the print module.
 */
#include "common/testdb.h"
#include "listtest.h"
#include "reports/stammlisten.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// These two GUIDs also stand as literals in the inserts below. The filter rows pass the constants,
// so both places must be changed together.
const QString kStammStammgast = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
const QString kStammMesse = QStringLiteral("{22222222-2222-2222-2222-222222222222}");

// Three rooms on floors 2, 1, 3; customers in Austria and in a country whose name holds a
// quote; a category and an origin.
const QStringList kStammSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')",
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzelzimmer')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_TYP, OBJ_ETAGE, OBJ_BETTEN) values "
    "(101, 1, 'Zimmer 101', 'DZ', 2, 2)",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_TYP, OBJ_ETAGE, OBJ_BETTEN) values "
    "(102, 2, 'Zimmer 102', 'EZ', 1, 1)",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_TYP, OBJ_ETAGE, OBJ_BETTEN) values "
    "(103, 3, 'Zimmer 103', 'DZ', 3, 2)",
    "insert into KNDTYP (KTYP_NR, KTYP_GUID, KTYP_BEZ) values "
    "(1, '{11111111-1111-1111-1111-111111111111}', 'Stammgast')",
    "insert into KNDHERKUNFT (KHER_NR, KHER_GUID, KHER_BEZ) values "
    "(1, '{22222222-2222-2222-2222-222222222222}', 'Messe')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_LAND, KND_KATEGORIE, KND_HERKUNFT) values "
    "(2, 0, 'Huber', 'Österreich', '{11111111-1111-1111-1111-111111111111}', "
    "'{22222222-2222-2222-2222-222222222222}')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_LAND) values (3, 0, 'Adam', 'Österreich')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_LAND, KND_KATEGORIE) values "
    "(4, 0, 'Kouassi', 'Côte d''Ivoire', '{11111111-1111-1111-1111-111111111111}')",
    "insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP) values (7, 'Frühstück', 'Küche')",
    "insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP) values (3, 'Sauna', 'Wellness')",
};

} // namespace

class TestStammListen : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kStammSetup);
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        m_dm.reset();
    }

    void recordsInTheChosenOrderAndFilter_data()
    {
        // The list travels as an int and is cast back to TStammListe in the test. The meaning of
        // the sort number depends on the list: 1 is the code for room categories but the name for
        // customers.
        QTest::addColumn<int>("liste");
        QTest::addColumn<int>("sort");
        QTest::addColumn<bool>("absteigend");
        QTest::addColumn<QStringList>("filter"); // land, kategorie, herkunft
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("records");
        const int kunden = int(TStammListe::Kunden);
        const QStringList nr = {"KUNDEN.KND_NR"};
        // The floors 3, 2 and 1 belong to rooms 103, 101 and 102. An order by room number would
        // give 103, 102, 101, so the row tells the two apart.
        QTest::newRow("rooms by floor, descending")
            << int(TStammListe::Objekte) << 6 << true << QStringList()
            << QStringList({"OBJEKT.OBJ_NR"}) << QStringList({"103", "101", "102"});
        QTest::newRow("rooms by number") << int(TStammListe::Objekte) << 0 << false << QStringList()
                                         << QStringList({"OBJEKT.OBJ_BEZ"})
                                         << QStringList({"Zimmer 101", "Zimmer 102", "Zimmer 103"});
        // Frühstück has the higher number but comes before Sauna by name, hence 7 before 3.
        QTest::newRow("services by name")
            << int(TStammListe::Leistungen) << 2 << false << QStringList()
            << QStringList({"LEISTUNG.LST_NR"}) << QStringList({"7", "3"});
        QTest::newRow("room categories by code, descending")
            << int(TStammListe::Objektkategorien) << 1 << true << QStringList()
            << QStringList({"OBJTYP.OBJT_KUERZEL"}) << QStringList({"EZ", "DZ"});
        // Empty strings filter nothing. Customer 1 is the walk-in customer, who is there without
        // an insert in kStammSetup.
        QTest::newRow("customers unfiltered, the walk-in customer too")
            << kunden << 0 << false << QStringList({"", "", ""}) << nr
            << QStringList({"1", "2", "3", "4"});
        // Adam (3) comes before Huber (2), the reverse of their numbers. Kouassi drops out through
        // the country.
        QTest::newRow("customers by name")
            << kunden << 1 << false << QStringList({"Österreich", "", ""}) << nr
            << QStringList({"3", "2"});
        // The doubled quote in the setup's insert is SQL escaping, so the stored name has a single
        // one, as in the filter here.
        QTest::newRow("a country whose name holds a quote is a bound value")
            << kunden << 0 << false << QStringList({"Côte d'Ivoire", "", ""}) << nr
            << QStringList({"4"});
        // Both conditions must hold: customer 3 lives in the country but has no category, and
        // customer 4 has the category but lives elsewhere.
        QTest::newRow("country and category")
            << kunden << 0 << false << QStringList({"Österreich", kStammStammgast, ""}) << nr
            << QStringList({"2"});
        // A country of one blank counts as no country filter, otherwise customer 2 would not be
        // found.
        QTest::newRow("origin") << kunden << 0 << false << QStringList({" ", "", kStammMesse}) << nr
                                << QStringList({"2"});
        QTest::newRow("no customer passes: no record")
            << kunden << 0 << false << QStringList({"Schweiz", "", ""})
            << QStringList({"KUNDEN.KND_NR", "KUNDEN.KND_NAME1"}) << QStringList();
    }
    void recordsInTheChosenOrderAndFilter()
    {
        QFETCH(int, liste);
        QFETCH(int, sort);
        QFETCH(bool, absteigend);
        QFETCH(QStringList, filter);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, records);
        TStammListeAuswahl a;
        a.Liste = TStammListe(liste);
        a.Sortierung = sort;
        a.Absteigend = absteigend;
        // Lists without a customer filter pass an empty list and keep the default. A list that
        // isn't empty must hold all three values, in the order country, category, origin.
        if (!filter.isEmpty())
            a.Filter = {filter[0], filter[1], filter[2]};
        QCOMPARE(ListTest::Records(StammListeSource(a), fields, m_dm->Env.Home()), records);
        // The count takes the same filter as the list and must agree with the number of records, 4
        // for the unfiltered row and 0 for Schweiz.
        if (a.Liste == TStammListe::Kunden)
            QCOMPARE(KundenAnzahl(a.Filter), records == QStringList({"0|"}) ? 0 : records.size());
    }

    void shippedLayoutsPrintTheRecords_data()
    {
        QTest::addColumn<int>("liste");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("texts");
        // The trailing blank in "Huber " matters, because a text has to equal a whole printed
        // text. The 4 customers are the three of the setup and the walk-in customer.
        QTest::newRow("customers")
            << int(TStammListe::Kunden) << "Kundenliste.lst"
            << QStringList({"Kunden- und Gastliste", "Huber ", "4 Kunden / Gäste"});
        QTest::newRow("services") << int(TStammListe::Leistungen) << "Leistungsliste.lst"
                                  << QStringList(
                                         {"Leistungsliste", "Sauna", "Wellness", "2 Leistungen"});
        // The setup holds no service categories of its own, so this row looks for the heading
        // alone.
        QTest::newRow("service categories")
            << int(TStammListe::Leistungskategorien) << "Leistungskategorieliste.lst"
            << QStringList({"Leistungskategorien"});
        // The 5 beds are 2 + 1 + 2 of rooms 101, 102 and 103.
        QTest::newRow("rooms") << int(TStammListe::Objekte) << "Objektliste.lst"
                               << QStringList(
                                      {"Zimmer 102", "3 Zimmer/Objekte", "Betten gesamt: 5"});
        QTest::newRow("room categories")
            << int(TStammListe::Objektkategorien) << "Objektkategorieliste.lst"
            << QStringList({"Einzelzimmer", "2 Kategorien"});
    }
    void shippedLayoutsPrintTheRecords()
    {
        QFETCH(int, liste);
        QFETCH(QString, file);
        QFETCH(QStringList, texts);
        TStammListeAuswahl a;
        a.Liste = TStammListe(liste);
        QStringList problems;
        // The order and the filter stay at their defaults here. ShippedTexts reports what went
        // wrong through problems, which is checked first so that a faulty layout shows its own
        // message.
        const QStringList printed = ListTest::ShippedTexts(StammListeSource(a), file, &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        for (const QString &t : texts)
            QVERIFY2(printed.contains(t),
                     qPrintable(t + QStringLiteral(" not in ") + printed.join(u'|')));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestStammListen)
#include "tst_stammlisten.moc"
