/*
 * Checks the booking lists that TPreisVerbuchung builds when prices, packages and seasons come
 * from a real test database. initTestCase inserts the master data, points the global DMCommon at a
 * member and stores three prices, and the tests all draw on that one set. Each test fills a
 * TPreisParam, passes it to a new engine and compares the returned lists, so the expected amounts
 * follow from the seeded rows. cleanupTestCase undoes the shared setup.
 */
#include "booking/prices/preisverbuchung.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dbconnection.h"
#include "booking/prices/preisstamm.h"
#include "foundation/lookups/mandant.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

TDateTime Midnight(int y, int m, int d)
{
    return TDateTime::fromDate(QDate(y, m, d));
}

// The quotes are part of the result, so the insert for SAISON can take it through a bare %1.
QString Day(int y, int m, int d)
{
    return u'\'' + Midnight(y, m, d).toSqlText() + u'\'';
}

// A package of lodging in a double room with breakfast included and a spa tax once.
const QStringList kData = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ) values (1, 101, 'DZ', 'Seeblick')"),
    S("insert into LEISTTYP (LT_BEZ) values ('Verpflegung')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP) values (1, 'Frühstück', 'Verpflegung')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP) values (2, 'Kurtaxe', 'Verpflegung')"),
    S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_OBJTYP, ARR_PAUSCHALE, "
      "ARR_POSAUSWEIS, ARR_VORGABEDAUER) values (20, 'Seetage', 1, 'DZ', 0, 0, 0)"),
    S("insert into ARRANGDET (ADET_ARRNR, ADET_LSTNR, ADET_ANZAHL, ADET_ANGLEICHEN, "
      "ADET_RHYTHMUS, ADET_INKL) values (20, 1, 0, 1, 3, 1)"),
    S("insert into ARRANGDET (ADET_ARRNR, ADET_LSTNR, ADET_ANZAHL, ADET_ANGLEICHEN, "
      "ADET_RHYTHMUS, ADET_INKL) values (20, 2, 0, 2, 1, 0)"),
};

// With a season it stores two rules: one for the season and one without, carrying the default
// price, so that nights outside the season still find a rule. A failing QVERIFY leaves only this
// helper: the failure is recorded, but the caller carries on with the next price.
void SavePrice(TPreisKenner kenner, const QVariant &key, double vg, int rhythm,
               const QString &season = QString(), double seasonPrice = 0)
{
    TPreis p;
    p.SetKeyValues(QStringLiteral("STANDARD"), kenner, key);
    p.VGPreis = vg;
    p.Rhythmus = rhythm;
    if (!season.isEmpty()) {
        TPreisRegel r;
        r.Saison = season;
        r.Preis = seasonPrice;
        p.PreisRegeln.append(r);
        TPreisRegel rest;
        rest.Preis = vg;
        p.PreisRegeln.append(rest);
    }
    QVERIFY(p.SavePreis());
}

} // namespace

class TestPreisVerbuchungDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        QStringList setup = kData;
        setup << S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (1, %1, %2, "
                   "'HOCH')")
                     .arg(Day(2026, 6, 1), Day(2026, 9, 1));
        // Has to exist before the SavePrice calls, which write to the tables it sets up.
        m_db = std::make_unique<TTestDataModule>(QString(), setup);
        DMCommon = &m_common;
        MandantVorgaben = TMandantVorgaben();
        // DZ costs 70 per person in HOCH and 50 otherwise; the package test uses the first figure,
        // the fallback test the second.
        SavePrice(pkObjektTyp, QStringLiteral("DZ"), 50, 2, QStringLiteral("HOCH"), 70);
        SavePrice(pkLeistung, 1, 8, 3);
        SavePrice(pkLeistung, 2, 2.5, 1);
    }
    void cleanupTestCase()
    {
        // The global points into this test object, so it is cleared before the object goes away.
        DMCommon = nullptr;
        m_db.reset();
    }

    void packageFromTheDatabase()
    {
        TPreisVerbuchung engine;
        TPreisParam param;
        SetArrPreisParam(param, 20, QStringLiteral("STANDARD"), 0, Midnight(2026, 6, 1), Midnight(2026, 6, 3),
                         2, 0, 0, Midnight(2026, 6, 1), Midnight(2026, 6, 3), QString());
        const auto arr = engine.CreateArrVerbuchungsListe(20, param);
        QVERIFY(arr);
        // High season 2 x 70, less breakfast for two (2 x 8).
        QVERIFY(arr->LogisVerbuchungsListe);
        QCOMPARE(arr->LogisVerbuchungsListe->size(), 2);
        QCOMPARE(arr->LogisVerbuchungsListe->at(0).Preis, 124.0);
        QCOMPARE(arr->LogisVerbuchungsListe->at(0).Event, QStringLiteral("HOCH"));
        QCOMPARE(arr->LogisVerbuchungsListe->at(0).LUBez, QStringLiteral("Doppelzimmer  2 Pers. "));
        QCOMPARE(arr->LstVerbuchungsListe.size(), size_t(2));
        // Breakfast is booked for each of the two nights, at 2 x 8 = 16 a night.
        QCOMPARE(arr->LstVerbuchungsListe[0]->size(), 2);
        QCOMPARE(arr->LstVerbuchungsListe[0]->at(0).Preis, 16.0);
        // The spa tax gives one entry for the whole stay, 2 x 2.5 = 5, and is not taken off the
        // lodging price.
        QCOMPARE(arr->LstVerbuchungsListe[1]->size(), 1);
        QCOMPARE(arr->LstVerbuchungsListe[1]->at(0).Preis, 5.0);
        QCOMPARE(arr->LstVerbuchungsListe[1]->at(0).LUBez, QStringLiteral("Kurtaxe "));
        QCOMPARE(param.Text, QStringLiteral("Seetage"));
    }

    // Neither room 101 nor the price key "Sommer" has a stored price, so the result must come from
    // DZ under STANDARD. The entry names the category as its source, and 1 May lies before HOCH,
    // which gives 50.
    void roomFallsBackToItsCategory()
    {
        TPreisVerbuchung engine;
        TPreisParam param;
        SetLogisPreisParam(param, pkObjekt, 101, QStringLiteral("Sommer"), 0, Midnight(2026, 5, 1),
                           Midnight(2026, 5, 3), 1, 0, 0, QString());
        const auto list = engine.CreateVerbuchungsListe(param, false);
        QVERIFY(list);
        QCOMPARE(list->size(), 2);
        QCOMPARE(list->at(0).Preis, 50.0);
        QCOMPARE(list->at(0).PreisKenner, pkObjektTyp);
        QCOMPARE(list->at(0).PreisKeyValue.toString(), QStringLiteral("DZ"));
        QCOMPARE(list->at(0).LUBez, QStringLiteral("Doppelzimmer  1 Pers. "));
    }

    // Prices, packages and seasons are read once: a year costs no more statements than a week.
    void statementsDoNotGrowWithTheNights()
    {
        // Each call makes its own engine, so nothing held in one carries over to the next. The
        // count is a difference of two readings, which leaves out the statements of the setup. A
        // null result shows up as 0 nights.
        auto statementsFor = [](int nights) {
            const quint64 before = SqlStatementsRun();
            TPreisVerbuchung engine;
            TPreisParam param;
            SetArrPreisParam(param, 20, QStringLiteral("STANDARD"), 0, Midnight(2026, 1, 1),
                             Midnight(2026, 1, 1).addDays(nights), 2, 0, 0, Midnight(2026, 1, 1),
                             Midnight(2026, 1, 1).addDays(nights), QString());
            const auto arr = engine.CreateArrVerbuchungsListe(20, param);
            return std::make_pair(SqlStatementsRun() - before,
                                  arr ? arr->LogisVerbuchungsListe->size() : 0);
        };
        const auto week = statementsFor(7);
        const auto year = statementsFor(365);
        // The list sizes are checked first, because equal statement counts would prove nothing if
        // the lists were empty.
        QCOMPARE(week.second, 7);
        QCOMPARE(year.second, 365);
        QCOMPARE(year.first, week.first);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    TDMCommon m_common;
};

QTEST_MAIN(TestPreisVerbuchungDb)
#include "tst_preisverbuchung_db.moc"
