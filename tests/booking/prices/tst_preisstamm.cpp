// The master records behind price keys, their rhythms and the price flags of packages and
// services.

#include "booking/prices/preisstamm.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/dictionary/ddbasic.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Master records shared by the price-key and flag tests.
const QStringList kMasterData = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ, OBJ_STATUS) values (1, 101, 'DZ', "
      "'Seeblick', 0)"),
    S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ, OBJ_STATUS) values (2, 102, 'DZ', '', "
      "1)"),
    S("insert into LEISTTYP (LT_BEZ) values ('GETRÄNKE')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP, LST_RABATTIERBAR) values (5, '', "
      "'GETRÄNKE', 1)"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP, LST_RABATTIERBAR) values (6, 'Sekt', "
      "'GETRÄNKE', 0)"),
    // Package 7 fixes the stay length and is flat-priced; package 8 is neither.
    S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_VORGABEDAUER, "
      "ARR_PAUSCHALE, ARR_RABATTIERBAR) values (7, '', 1, 1, 1, 0)"),
    S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_VORGABEDAUER, "
      "ARR_PAUSCHALE, ARR_RABATTIERBAR) values (8, 'Wellness', 1, 0, 0, 1)"),
    S("insert into ROOMRATE (RR_NR, RR_KUERZEL, RR_BEZ) values (1, 'FB', 'Frühbucher')"),
    S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_PREIS) values (3, 1, 80)"),
};

} // namespace

// QFETCH and addColumn carry their values in a QVariant, which needs the flag set known as a meta
// type; packageCriteria uses it as a column. The macro has to stand outside the class and before
// its first use.
Q_DECLARE_METATYPE(TPreisStatus)

class TestPreisStamm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // A test function whose cases only read shares one database among them.
    void init()
    {
        // Qt Test calls init before each data row, not once per function. The four rows of
        // packageCriteria therefore run init four times: the first call sees a new function name
        // and drops the old database, the other three leave the shared one alone.
        if (m_sharedFor != QTest::currentTestFunction()) {
            m_shared.reset();
            m_sharedFor = QString::fromLatin1(QTest::currentTestFunction());
        }
    }
    // init drops a shared database when a different function starts, so the last one has to be
    // released here.
    void cleanupTestCase() { m_shared.reset(); }

    // ---- Price keys

    void descriptors()
    {
        // Opens no database of its own: the descriptors of these kinds have to be available
        // without one. The package kind is left to packageCriteria, because its criteria depend on
        // a stored record.
        TDMCommon common;
        const TPreisStamm stamm(common);
        const TDDAccessValues room = stamm.GetDDAccessValues(pkObjekt);
        QCOMPARE(room.tblName, S("OBJEKT"));
        QCOMPARE(room.KeyFieldName, S("OBJ_NR"));
        // A room names the kind of its category and the column that holds it, which is what the
        // category lookup in categoryOfRecord needs.
        QCOMPARE(room.KatPreisTyp, pkObjektTyp);
        QCOMPARE(room.KatKeyFieldName, S("OBJ_TYP"));
        QCOMPARE(room.PreisFieldName, S("PRST_OBJNR"));
        QCOMPARE(room.PreisKriterien, stSaison | stPersonen | stDauer);
        QCOMPARE(room.tblRythmus, S("INTERVALL"));
        const TDDAccessValues serviceType = stamm.GetDDAccessValues(pkLeistungstyp);
        // A service category has no code apart from its text, so key and description are the same
        // column. Being a category itself, it has no category column.
        QCOMPARE(serviceType.KeyFieldName, S("LT_BEZ"));
        QCOMPARE(serviceType.BezFieldName, S("LT_BEZ"));
        QCOMPARE(serviceType.KatKeyFieldName, QString());
        QCOMPARE(serviceType.PreisKriterien, stSaison | stMenge);
        QCOMPARE(serviceType.RythmusKeyFieldName, S("DIV_NR"));
        QCOMPARE(stamm.GetDDAccessValues(pkRoomRate).PreisKriterien, TPreisStatus());
        // Kinds without a master table answer an empty descriptor even when a key is passed, so
        // callers can test tblName before building SQL from it.
        for (TPreisKenner none : {pkKunde, pkAll, pkNone}) {
            const TDDAccessValues v = stamm.GetDDAccessValues(none, 1);
            QVERIFY(v.tblName.isEmpty() && v.PreisFieldName.isEmpty() && v.tblRythmus.isEmpty());
            QVERIFY(v.NullValue.isNull());
            QCOMPARE(v.PreisKriterien, TPreisStatus());
        }
    }

    // The stay length is a criterion for a package only while the package leaves it open: 7 has
    // ARR_VORGABEDAUER 1 and loses stDauer, 8 has 0 and keeps it. An unknown number such as 99
    // counts as open, whereas no key at all gives no criteria.
    void packageCriteria_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<TPreisStatus>("criteria");
        QTest::newRow("no key") << QVariant() << TPreisStatus();
        QTest::newRow("fixed stay length") << QVariant(7) << (stSaison | stPersonen);
        QTest::newRow("free stay length") << QVariant(8) << (stSaison | stPersonen | stDauer);
        QTest::newRow("unknown package") << QVariant(99) << (stSaison | stPersonen | stDauer);
    }
    void packageCriteria()
    {
        QFETCH(QVariant, key);
        QFETCH(TPreisStatus, criteria);
        Shared(kMasterData);
        TDMCommon common;
        const TPreisStamm stamm(common);
        QCOMPARE(stamm.GetDDAccessValues(pkArrangement, key).PreisKriterien, criteria);
    }

    void emptyValueSelectsThePricesOfAKind()
    {
        // The price lists compare the kind's PREISTYP column with its empty value: that must be
        // an empty text or 0, never NULL.
        TTestDataModule m({},
                          {S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJTKUERZEL) values "
                             "(1, 'STANDARD', 'DZ')"),
                           S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJNR) values (2, "
                             "'STANDARD', 101)"),
                           S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LSTNR) values (3, "
                             "'STANDARD', 5)")});
        TDMCommon common;
        const TPreisStamm stamm(common);
        // Each of the first three kinds has exactly one price with its column filled, so one row
        // differs from the empty value. No price is stored for a service category, hence 0 there.
        for (TPreisKenner kind : {pkObjektTyp, pkObjekt, pkLeistung, pkLeistungstyp}) {
            const TDDAccessValues dd = stamm.GetDDAccessValues(kind);
            auto q = DDBasic->NewQuery(
                QStringLiteral("select count(*) as ANZ from PREISTYP where %1 <> :PVALUE")
                    .arg(dd.PreisFieldName));
            // In SQL a comparison with NULL is never true. If NullValue were NULL, the count would
            // drop to 0 for the three kinds that have a price, and the test would fail.
            q->SetParam(QStringLiteral("PVALUE"), dd.NullValue);
            q->Open();
            QCOMPARE(q->AsInteger(QStringLiteral("ANZ")), kind == pkLeistungstyp ? 0 : 1);
        }
    }

    void categoryOfRecord_data()
    {
        QTest::addColumn<TPreisKenner>("kind");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QVariant>("category");
        QTest::newRow("room") << pkObjekt << QVariant(101) << QVariant(S("DZ"));
        // The key may arrive as text; it is matched by its value, not by its variant type.
        QTest::newRow("room as text") << pkObjekt << QVariant(S("101")) << QVariant(S("DZ"));
        QTest::newRow("service") << pkLeistung << QVariant(5) << QVariant(S("GETRÄNKE"));
        QTest::newRow("unknown room") << pkObjekt << QVariant(999) << QVariant();
        QTest::newRow("no key") << pkObjekt << QVariant() << QVariant();
        // Keys that no room number can be find nothing, without a database error.
        QTest::newRow("text for a room number") << pkObjekt << QVariant(S("Seeblick")) << QVariant();
        // A fraction must not be cut to 101, which would find the wrong room; 101.0 in the next
        // row is a whole number and does find it.
        QTest::newRow("fraction for a room number") << pkObjekt << QVariant(101.5) << QVariant();
        QTest::newRow("room number as fraction") << pkObjekt << QVariant(101.0) << QVariant(S("DZ"));
        QTest::newRow("category has none") << pkObjektTyp << QVariant(S("DZ")) << QVariant();
    }
    void categoryOfRecord()
    {
        QFETCH(TPreisKenner, kind);
        QFETCH(QVariant, key);
        QFETCH(QVariant, category);
        Shared(kMasterData);
        TDMCommon common;
        const TPreisStamm stamm(common);
        const QVariant found = stamm.GetKategorieKeyValue(kind, key);
        // The null state is compared first, because a null variant and an empty text both turn
        // into an empty string and would look equal below.
        QCOMPARE(found.isNull(), category.isNull());
        if (!category.isNull())
            QCOMPARE(found.toString(), category.toString());
        // The mapping of kinds is static and needs no record: room to room category, service to
        // service category, and pkNone for the rest.
        QCOMPARE(TPreisStamm::GetKategorieKenner(kind),
                 kind == pkObjekt         ? pkObjektTyp
                     : kind == pkLeistung ? pkLeistungstyp
                                          : pkNone);
    }

    // A record answers its stored text; one with an empty text answers a word for its kind plus
    // its number, as in "Zimmer 102". An unknown or missing key gives an empty string, so the
    // caller can tell it from a record without text.
    void descriptionOfRecord_data()
    {
        QTest::addColumn<TPreisKenner>("kind");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("room") << pkObjekt << QVariant(101) << S("Seeblick");
        QTest::newRow("room without text") << pkObjekt << QVariant(102) << S("Zimmer 102");
        QTest::newRow("unknown room") << pkObjekt << QVariant(999) << QString();
        QTest::newRow("category in other case")
            << pkObjektTyp << QVariant(S("dz")) << S("Doppelzimmer");
        // Text keys are found whatever their case, umlauts included, and the answer has the stored
        // spelling, not the one asked for.
        QTest::newRow("service category, umlaut in other case")
            << pkLeistungstyp << QVariant(S("getränke")) << S("GETRÄNKE");
        QTest::newRow("service without text") << pkLeistung << QVariant(5) << S("Leistung 5");
        QTest::newRow("package without text") << pkArrangement << QVariant(7) << S("Arrangement 7");
        QTest::newRow("room rate") << pkRoomRate << QVariant(1) << S("Frühbucher");
        QTest::newRow("no key") << pkObjekt << QVariant() << QString();
        // The key 101 exists as a room, but without a table for the kind there is nowhere to look
        // it up.
        QTest::newRow("kind without table") << pkNone << QVariant(101) << QString();
        QTest::newRow("customer") << pkKunde << QVariant(1) << QString();
    }
    void descriptionOfRecord()
    {
        QFETCH(TPreisKenner, kind);
        QFETCH(QVariant, key);
        QFETCH(QString, text);
        Shared(kMasterData);
        TDMCommon common;
        const TPreisStamm stamm(common);
        QCOMPARE(stamm.GetStammdatenBezeichung(kind, key), text);
    }

    void kindNames()
    {
        QCOMPARE(TPreisStamm::GetStammdatenNameFromKenner(pkObjektTyp),
                 S("Zimmer- / Objektkategorie"));
        QCOMPARE(TPreisStamm::GetStammdatenNameFromKenner(pkRoomRate), S("Room Rate"));
        // A kind that stands for no single master table has no name.
        QCOMPARE(TPreisStamm::GetStammdatenNameFromKenner(pkAll), QString());
    }

    // Empty texts and 0 mean "not set". Where a row sets two parts, the one further left decides:
    // service 5 together with package 7 is a service price.
    void kindFromKeyParts_data()
    {
        QTest::addColumn<QString>("objTyp");
        QTest::addColumn<int>("objNr");
        QTest::addColumn<QString>("ltBez");
        QTest::addColumn<int>("lstNr");
        QTest::addColumn<int>("arrNr");
        QTest::addColumn<int>("rrNr");
        QTest::addColumn<TPreisKenner>("kind");
        QTest::newRow("category before room")
            << S("DZ") << 101 << QString() << 0 << 0 << 0 << pkObjektTyp;
        QTest::newRow("room") << QString() << 101 << QString() << 0 << 0 << 0 << pkObjekt;
        QTest::newRow("service category before service")
            << QString() << 0 << S("Getränke") << 5 << 0 << 0 << pkLeistungstyp;
        QTest::newRow("service before package")
            << QString() << 0 << QString() << 5 << 7 << 0 << pkLeistung;
        QTest::newRow("package before room rate")
            << QString() << 0 << QString() << 0 << 7 << 1 << pkArrangement;
        QTest::newRow("room rate") << QString() << 0 << QString() << 0 << 0 << 1 << pkRoomRate;
        QTest::newRow("nothing set") << QString() << 0 << QString() << 0 << 0 << 0 << pkNone;
    }
    void kindFromKeyParts()
    {
        QFETCH(QString, objTyp);
        QFETCH(int, objNr);
        QFETCH(QString, ltBez);
        QFETCH(int, lstNr);
        QFETCH(int, arrNr);
        QFETCH(int, rrNr);
        QFETCH(TPreisKenner, kind);
        QCOMPARE(TPreisStamm::KeyValuesToKenner(objTyp, objNr, ltBez, lstNr, arrNr, rrNr), kind);
    }

    // ---- Rhythms

    void rhythmLists()
    {
        TTestDataModule m;
        TDMCommon common;
        const TPreisStamm stamm(common);
        // The list starts with an entry to show that FillRhythmusList appends; a caller that wants
        // a clean list has to clear it first.
        QStringList texts {S("alt")};
        stamm.FillRhythmusList(pkObjekt, texts);
        QCOMPARE(texts,
                 (QStringList {S("alt"), S("pro Stunde"), S("pro Nacht"), S("pro Woche"),
                               S("pro Monat"), S("pro Wochenende")}));
        TRhythmusList list;
        stamm.GetRhythmusList(pkLeistung, list);
        QCOMPARE(list.size(), 20);
        // Index is the position counted from 0, Nr the number a price stores. The third service
        // rhythm has index 2 and number 3, so the two must not be mixed up.
        QCOMPARE(list.at(2).Index, 2);
        QCOMPARE(list.at(2).Nr, 3);
        QCOMPARE(list.at(2).Bez, S("Täglich"));
        QCOMPARE(TPreisStamm::RhythmusBezToNr(list, S("Täglich")), 3);
        QCOMPARE(TPreisStamm::RhythmusBezToNr(list, S("täglich")), -1); // exact on a list
        QCOMPARE(TPreisStamm::RhythmusNrToIndex(list, 3), 2);
        // A number that is not in the list gives index -1, and below an empty text, not an error.
        QCOMPARE(TPreisStamm::RhythmusNrToIndex(list, 99), -1);
        QCOMPARE(TPreisStamm::RhythmusNrToBez(list, 18), S("Monatlich am 1."));
        QCOMPARE(TPreisStamm::RhythmusNrToBez(list, 99), QString());
        TRhythmusList none;
        stamm.GetRhythmusList(pkKunde, none);
        QVERIFY(none.isEmpty());
    }

    // These lookups ask by kind instead of searching a filled list, and unlike RhythmusBezToNr
    // they ignore case. The kind decides which table is searched: "Täglich" is 3 for a service and
    // unknown, -1, for a room category.
    void rhythmLookups()
    {
        TTestDataModule m;
        TDMCommon common;
        const TPreisStamm stamm(common);
        QCOMPARE(stamm.GetRhythmusNr(pkLeistung, S("TÄGLICH")), 3);
        QCOMPARE(stamm.GetRhythmusNr(pkObjektTyp, S("pro nacht")), 2);
        QCOMPARE(stamm.GetRhythmusNr(pkObjektTyp, S("Täglich")), -1);
        QCOMPARE(stamm.GetRhythmusNr(pkKunde, S("pro Nacht")), -1);
        QCOMPARE(stamm.GetRhythmusBez(pkRoomRate, 4), S("pro Monat"));
        QCOMPARE(stamm.GetRhythmusBez(pkLeistung, 99), QString());
        // -1 stands for "no rhythm chosen" and gives the default of the kind, which differs: a
        // package gets "pro Nacht", a service category "Sofort".
        QCOMPARE(stamm.GetVorgabeRythmusBEZ(pkArrangement, -1), S("pro Nacht"));
        QCOMPARE(stamm.GetVorgabeRythmusBEZ(pkLeistungstyp, -1), S("Sofort"));
        // With a number given, that rhythm is named instead of the default. The number means
        // something only together with its kind: 3 is "pro Woche" for a room but "Täglich" for a
        // service.
        QCOMPARE(stamm.GetVorgabeRythmusBEZ(pkObjekt, 3), S("pro Woche"));
        QCOMPARE(stamm.GetVorgabeRythmusBEZ(pkNone, -1), QString());
    }

    // ---- Master-data flags

    void masterDataFlags()
    {
        TTestDataModule m({}, kMasterData);
        TDMCommon common;
        const TPreisStamm stamm(common);
        // The argument is the price number in PR_PTNR, not a rule number; the master data holds
        // one rule for price 3 and none for price 4.
        QVERIFY(stamm.HasPriceRules(3));
        QVERIFY(!stamm.HasPriceRules(4));
        QVERIFY(stamm.HasArrangementFixedLogisLength(7));
        QVERIFY(!stamm.HasArrangementFixedLogisLength(8));
        // An unknown package counts as one with a free stay length, in line with the criteria it
        // gets in packageCriteria.
        QVERIFY(!stamm.HasArrangementFixedLogisLength(99));
        QVERIFY(stamm.IsPauschalArrangement(7));
        QVERIFY(!stamm.IsPauschalArrangement(8));
        QVERIFY(stamm.isARRRabattierbar(8));
        QVERIFY(!stamm.isARRRabattierbar(7));
        QVERIFY(stamm.isLstRabattierbar(5));
        QVERIFY(!stamm.isLstRabattierbar(6));
        // A missing service number answers false, as for a service that allows no discount.
        QVERIFY(!stamm.isLstRabattierbar(QVariant()));
        QCOMPARE(common.GetZahlungsArtBez(9), QString());
    }

    void flagsReadTheDatabaseAtCallTime()
    {
        TTestDataModule m({}, kMasterData);
        TDMCommon common;
        const TPreisStamm stamm(common);
        // The same stamm object is asked before and after the update, so a flag remembered from
        // the first call would fail the second check.
        QVERIFY(stamm.isLstRabattierbar(5));
        m.Db->Exec({S("update LEISTUNG set LST_RABATTIERBAR = 0 where LST_NR = 5")});
        QVERIFY(!stamm.isLstRabattierbar(5));
    }

private:
    // The setup is run only when the database is created; later rows of the same function get the
    // existing one and their argument is ignored. Callers must therefore pass the same setup in
    // each row and must not write.
    TTestDataModule &Shared(const QStringList &setup)
    {
        if (!m_shared)
            m_shared = std::make_unique<TTestDataModule>(QString(), setup);
        // Messages left by an earlier data row must not count for this one.
        m_shared->Env.Msgs().Clear();
        return *m_shared;
    }

    std::unique_ptr<TTestDataModule> m_shared;
    // Name of the test function that m_shared was kept for; kept as text, so that init compares
    // names and not pointers.
    QString m_sharedFor;
};

QTEST_MAIN(TestPreisStamm)
#include "tst_preisstamm.moc"
