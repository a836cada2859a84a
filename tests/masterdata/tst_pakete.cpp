/*
 * Checks how packages, room rates and services are saved, deleted and ordered, each time against a
 * database built anew. Most tests fill an access object in memory, call Insert, Update or Delete,
 * and then compare the tables through plain SQL, so what counts is what was stored. Messages to
 * the user are collected by the test environment and compared word for word. Two tests throw after
 * a successful Insert to see that the whole save is taken back. Two others go through a dataset,
 * where one record object serves several rows.
 */
#include "booking/prices/preis.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/users/useradmin.h"
#include "masterdata/arrangementaccess.h"
#include "masterdata/arrlstrel.h"
#include "masterdata/leistungaccess.h"
#include "masterdata/leistungkataccess.h"
#include "masterdata/roomrateaccess.h"
#include "masterdata/stammtest.h"

#include <QTest>

GASTRION_DB_TEST

using namespace StammTest;

namespace {

// Services 5, 6 and 7 are the ones the tests put into packages, and 6 is also the one most
// deletion rows try to remove. There is no package or room rate here, so the first one a test
// saves gets number 1.
const QStringList kMasterData = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ) values (5, 'Frühstück')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ) values (6, 'Sauna')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ) values (7, 'Parkplatz')"),
};

// Gives the stored state as one flat list, with fields joined by "|": first the packages, then
// their service lines, then their prices. A package without a price adds nothing to the last part.
// Prices with package number 0 are left out. Expected lists must keep this order.
QStringList Packages()
{
    return Rows(S("select ARR_NR, ARR_BEZ, ARR_STANDARD from ARRANGEMENT order by ARR_NR"))
        + Rows(S("select ADET_ARRNR, ADET_LSTNR, ADET_ANZAHL, ADET_ANGLEICHEN from ARRANGDET "
                 "order by ADET_ARRNR, ADET_LSTNR"))
        + Rows(S("select PRST_ARRNR, PRST_VGPREIS from PREISTYP where PRST_ARRNR <> 0 "
                 "order by PRST_ARRNR"));
}

// Fills only the record in memory. The caller adds service lines or a price afterwards and then
// calls Insert; the package number is read from ARR_NR once that is done.
void NewPackage(TArrangementAccess &arr, const char *bez, bool standard)
{
    arr.InitData();
    arr.FieldValues.SetValue(QStringLiteral("ARR_BEZ"), S(bez));
    arr.FieldValues.SetValue(QStringLiteral("ARR_STANDARD"), standard ? 1 : 0);
}

} // namespace

class TestPakete : public QObject
{
    Q_OBJECT

private slots:
    // A skip raised in initTestCase leaves out all tests of the class, so init() is not reached
    // without a database.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // QtTest calls init() and cleanup() around every data row, not just around every function.
    // Numbers therefore start again at 1 and the message list starts empty, which the exact
    // comparisons below depend on.
    void init() { m_db = std::make_unique<TStammTestDb>(kMasterData); }
    void cleanup() { m_db.reset(); }

    void serviceLineTexts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("input");
        // The expected return value of SetEditText, which is a matter apart from the text shown:
        // "Nein" yields false and shows "Nein", while "x" yields true and shows "Ja".
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("messages");
        using R = TArrLstRel;
        // QString() is null, and the test skips the edit for a null input, so this row checks the
        // line just as Add left it.
        QTest::newRow("new line counts all persons")
            << int(R::colGiltFuer) << QString() << false << S("Alle Personen") << 0;
        QTest::newRow("fixed quantity")
            << int(R::colGiltFuer) << S("Feste Menge") << true << S("Feste Menge") << 0;
        QTest::newRow("unknown mode keeps the mode")
            << int(R::colGiltFuer) << S("Alle") << false << S("Alle Personen") << 0;
        // While a line counts persons its quantity is worked out elsewhere, so a typed 4 is turned
        // down and the cell still reads "berechnet".
        QTest::newRow("computed quantity takes no input")
            << int(R::colMenge) << S("4") << false << S("berechnet") << 0;
        QTest::newRow("unknown rhythm stores 1")
            << int(R::colRhythmus) << S("Wöchentlich") << false << S("Sofort") << 0;
        QTest::newRow("known rhythm")
            << int(R::colRhythmus) << S("Täglich") << true << S("Täglich") << 0;
        QTest::newRow("Nein stores 0") << int(R::colInkl) << S("Nein") << false << S("Nein") << 0;
        QTest::newRow("Ja stores 1") << int(R::colInkl) << S("Ja") << true << S("Ja") << 0;
        QTest::newRow("other text stores 1") << int(R::colInkl) << S("x") << true << S("Ja") << 0;
    }
    void serviceLineTexts()
    {
        QFETCH(int, column);
        QFETCH(QString, input);
        QFETCH(bool, stored);
        QFETCH(QString, shown);
        QFETCH(int, messages);
        TArrLstRel list;
        // Some rows expect rhythm names such as "Sofort", so the names are loaded before any text
        // is read or entered.
        list.LoadRhythmen();
        QVERIFY(list.Add(5, S("Frühstück"), 3));
        QCOMPARE(list.Text(0, TArrLstRel::colMenge), S("berechnet"));
        if (!input.isNull())
            QCOMPARE(list.SetEditText(0, column, input), stored);
        QCOMPARE(list.Text(0, column), shown);
        // Every row expects 0: input the list turns down or replaces here is handled without
        // telling the user.
        QCOMPARE(m_db->Env.Msgs().Texts().size(), messages);
    }

    void fixedQuantityIsEditedAndNeverNegative()
    {
        TArrLstRel list;
        list.LoadRhythmen();
        QVERIFY(list.Add(5, S("Frühstück"), 3));
        QVERIFY(list.SetEditText(0, TArrLstRel::colGiltFuer, S("Feste Menge")));
        // The 3 given to Add was kept while the cell read "berechnet"; switching to a fixed
        // quantity brings it into view and opens the cell for editing.
        QCOMPARE(list.Text(0, TArrLstRel::colMenge), S("3"));
        QCOMPARE(list.EditText(0, TArrLstRel::colMenge), S("3"));
        QVERIFY(list.SetEditText(0, TArrLstRel::colMenge, S("2")));
        QVERIFY(!list.SetEditText(0, TArrLstRel::colMenge, S("zwei")));
        // Text that is no number is refused silently, so the list is still empty at this point.
        // Only the -1 that follows brings a message, and comparing the whole list also shows that
        // it comes once.
        QVERIFY(m_db->Env.Msgs().Texts().isEmpty());
        QVERIFY(!list.SetEditText(0, TArrLstRel::colMenge, S("-1")));
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {S("Die Menge darf nicht negativ sein.")});
        // Neither refusal touched the value: it is still the 2 from the last accepted edit.
        QCOMPARE(list.at(0).LstAnzahl, 2);
    }

    void serviceTakenOnce()
    {
        TArrLstRel list;
        QVERIFY(list.Add(5, S("Frühstück"), 2));
        // A full copy is compared afterwards, so the refused second Add may neither append a line
        // nor change the quantity of the one already there.
        const TArrLstRel before = list;
        QVERIFY(!list.Add(5, S("Frühstück"), 2));
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Leistungen können Arrangements nur einmal zugeordnet werden !")});
        QVERIFY(list == before);
        // The values Add gives a new line by itself. In the texts checked above they read "Alle
        // Personen", "Sofort" and "Nein".
        QCOMPARE(list.at(0).LSTAngleichen, 1);
        QCOMPARE(list.at(0).LstRhythmus, 1);
        QCOMPARE(list.at(0).LstInclude, 0);
    }

    void packageSavesLinesAndOneStandard()
    {
        TArrangementAccess first;
        NewPackage(first, "Wellness", true);
        QVERIFY(first.ArrLstRel.Add(6, S("Sauna"), 1));
        QVERIFY(first.Insert());
        TArrangementAccess second;
        NewPackage(second, "Romantik", true);
        QString bez;
        // Asked before the second package is saved, OtherStandard returns the number of the
        // package that holds the flag now and writes its name to the argument. The Insert below
        // then takes the flag from that package.
        QCOMPARE(second.OtherStandard(&bez), first.FieldValues.GetValue(S("ARR_NR")).toInt());
        QCOMPARE(bez, S("Wellness"));
        QVERIFY(second.ArrLstRel.Add(5, S("Frühstück"), 2));
        QVERIFY(second.ArrLstRel.Add(7, S("Parkplatz"), 2));
        QVERIFY(second.Insert());
        // Two packages come first, then three service lines. "1|Wellness|0" shows that saving the
        // second package changed the row of the first, and no price rows follow because none was
        // set.
        QCOMPARE(Packages(),
                 (QStringList {S("1|Wellness|0"), S("2|Romantik|1"), S("1|6|1|1"), S("2|5|2|1"),
                               S("2|7|2|1")}));
        // Without services the lines go.
        TArrangementAccess loaded;
        QVERIFY(loaded.LoadArrangement(2));
        QCOMPARE(loaded.ArrLstRel.size(), 2);
        QCOMPARE(loaded.ArrLstRel.at(0).LstBez, S("Frühstück"));
        loaded.ArrLstRel.clear();
        QVERIFY(loaded.Update());
        QCOMPARE(Count(S("select count(*) from ARRANGDET where ADET_ARRNR = 2")), 0);
    }

    void failedSaveKeepsTheOldStandardAndLines()
    {
        TArrangementAccess first;
        NewPackage(first, "Wellness", true);
        QVERIFY(first.ArrLstRel.Add(6, S("Sauna"), 1));
        QVERIFY(first.Insert());
        const QStringList before = Packages();
        TArrangementAccess second;
        NewPackage(second, "Romantik", true);
        QVERIFY(second.ArrLstRel.Add(5, S("Frühstück"), 2));
        // The exception comes after Insert has succeeded, when the new package, its line and the
        // moved standard flag are already written. RunSave must turn it into false and undo all
        // three, which is why the complete state from before is compared.
        const bool saved = RunSave(S("Fehler: "), [&] {
            if (!second.Insert())
                return false;
            throw EDatabaseError(S("Platte voll"));
        });
        QVERIFY(!saved);
        QCOMPARE(Packages(), before);
        // The same object is saved again, so it must not take its lines for stored after the
        // undone attempt. The count of 1 shows that the flag moved to the new package and did not
        // stay on both.
        QVERIFY(second.Insert()); // the retry writes everything
        QCOMPARE(Count(S("select count(*) from ARRANGEMENT where ARR_STANDARD = 1")), 1);
    }

    void deletedPackageTakesItsLinesAndPrice()
    {
        TArrangementAccess arr;
        NewPackage(arr, "Wellness", false);
        arr.Preis->Rhythmus = 2;
        arr.Preis->VGPreis = 120;
        QVERIFY(arr.ArrLstRel.Add(6, S("Sauna"), 1));
        QVERIFY(arr.Insert());
        // One row each for the package, its service line and its price. All three have to be there
        // first, or the empty list after Delete would prove nothing.
        QCOMPARE(Packages().size(), 3);
        QVERIFY(arr.Delete());
        QCOMPARE(Packages(), QStringList());
    }

    void flatPackageMadeSummedLosesItsPrice()
    {
        TArrangementAccess arr;
        NewPackage(arr, "Pauschal", false);
        arr.FieldValues.SetValue(S("ARR_PAUSCHALE"), 1);
        arr.Preis->Rhythmus = 2;
        arr.Preis->VGPreis = 99;
        QVERIFY(arr.Insert());
        TArrangementAccess loaded;
        QVERIFY(loaded.LoadArrangement(1));
        // LoadArrangement brings the price along with the package, so a fresh object already holds
        // the 99 without a separate call.
        QCOMPARE(loaded.Preis->VGPreis, 99.0);
        loaded.FieldValues.SetValue(S("ARR_PAUSCHALE"), 0);
        // Clearing the flag and dropping the price are two separate calls, both made before
        // Update.
        loaded.DropPreis();
        QVERIFY(loaded.Update());
        QCOMPARE(Count(S("select count(*) from PREISTYP where PRST_ARRNR = 1")), 0);
    }

    void roomRatePriceUnderTheDrawnNumber()
    {
        TRoomRateAccess plain;
        plain.InitData();
        plain.FieldValues.SetValue(S("RR_KUERZEL"), S("BB"));
        plain.FieldValues.SetValue(S("RR_BEZ"), S("Bed and Breakfast"));
        QVERIFY(plain.Insert());
        // A rate whose price was left as InitData set it gets no row in PREISTYP.
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 0);

        TRoomRateAccess priced;
        priced.InitData();
        priced.FieldValues.SetValue(S("RR_KUERZEL"), S("HP"));
        priced.FieldValues.SetValue(S("RR_BEZ"), S("Halbpension"));
        priced.Preis.Rhythmus = 2;
        priced.Preis.VGPreis = 80;
        QVERIFY(priced.Insert());
        const int nr = priced.FieldValues.GetValue(S("RR_NR")).toInt();
        // The first rate took number 1, so this one is 2. The price row must carry that same
        // number, although the price was filled in before Insert, when the test had no number to
        // give it.
        QCOMPARE(nr, 2);
        QCOMPARE(Rows(S("select PRST_PLNAME, PRST_RRNR, PRST_VGPREIS from PREISTYP")),
                 QStringList {S("STANDARD|2|80")});

        // A changed name rewrites the price under a new number, with its values.
        const int oldPrice = priced.Preis.PreisNr;
        priced.FieldValues.SetValue(S("RR_BEZ"), S("Halbpension plus"));
        QVERIFY(priced.Update());
        QVERIFY(priced.Preis.PreisNr != oldPrice);
        // A single row also shows that the price under the old number is gone and was not left
        // beside the new one.
        QCOMPARE(Rows(S("select PRST_RRNR, PRST_VGPREIS from PREISTYP")), QStringList {S("2|80")});
    }

    void failedRoomRateInsertStoresNoPrice()
    {
        TRoomRateAccess rate;
        rate.InitData();
        rate.FieldValues.SetValue(S("RR_KUERZEL"), S("HP"));
        rate.FieldValues.SetValue(S("RR_BEZ"), S("Halbpension"));
        rate.Preis.Rhythmus = 2;
        rate.Preis.VGPreis = 80;
        // As with packages, the failure is raised once Insert has returned true, so both the rate
        // and its price exist at that moment. Both tables are counted because undoing only one
        // would leave a rate without its price or a price without its rate.
        const bool saved = RunSave(S("Fehler: "), [&] {
            if (!rate.Insert())
                return false;
            throw EDatabaseError(S("Platte voll"));
        });
        QVERIFY(!saved);
        QCOMPARE(Count(S("select count(*) from ROOMRATE")), 0);
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 0);
    }

    void deletingARateDeletesItsOwnPrice()
    {
        TDDDataSet rates(std::make_unique<TRoomRateAccess>());
        rates.SetSQL(S("select * from ROOMRATE order by RR_NR"));
        rates.Open();
        for (const char *code : {"BB", "HP"}) {
            rates.Insert();
            // The cast holds because the dataset was built with a TRoomRateAccess, which it owns.
            auto &r = static_cast<TRoomRateAccess &>(rates.Record());
            r.FieldValues.SetValue(S("RR_KUERZEL"), S(code));
            r.FieldValues.SetValue(S("RR_BEZ"), S(code));
            r.Preis.Rhythmus = 2;
            // The two prices differ, 60 for BB and 80 for HP, so the row left at the end tells
            // whose price survived.
            r.Preis.VGPreis = code[0] == 'B' ? 60 : 80;
            QVERIFY(rates.Post());
        }
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 2);
        // Edited rate one holds its price; deleting rate two must not touch it.
        rates.First();
        rates.Edit();
        static_cast<TRoomRateAccess &>(rates.Record()).LoadPreis();
        rates.Cancel();
        rates.Last();
        rates.Delete();
        QCOMPARE(Rows(S("select RR_KUERZEL from ROOMRATE")), QStringList {S("BB")});
        QCOMPARE(Rows(S("select PRST_RRNR, PRST_VGPREIS from PREISTYP")), QStringList {S("1|60")});
    }

    void movingAwayFromAnEditedRateStoresItsPrice()
    {
        TDDDataSet rates(std::make_unique<TRoomRateAccess>());
        rates.SetSQL(S("select * from ROOMRATE order by RR_NR"));
        rates.Open();
        // The reference is taken once and used for both inserts and the later edit, so the test
        // counts on the dataset keeping one record object while it moves between rows.
        auto &r = static_cast<TRoomRateAccess &>(rates.Record());
        for (const char *code : {"BB", "HP"}) {
            rates.Insert();
            r.FieldValues.SetValue(S("RR_KUERZEL"), S(code));
            r.FieldValues.SetValue(S("RR_BEZ"), S(code));
            // Neither rate gets a price here, so the one row found at the end can only come from
            // the edit below.
            QVERIFY(rates.Post());
        }
        rates.First();
        rates.Edit();
        r.LoadPreis();
        r.Preis.Rhythmus = 2;
        r.Preis.VGPreis = 70;
        rates.Next(); // posts the row, and the price with it
        QCOMPARE(Rows(S("select PRST_RRNR, PRST_VGPREIS from PREISTYP")), QStringList {S("1|70")});
    }

    void deleteInUse_data()
    {
        // The record column picks the access class. The use column is a statement that makes the
        // record needed elsewhere, and an empty message means that the deletion must succeed. The
        // key is ignored for categories, which are loaded by name.
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("message");
        const QString lst = S("Die Leistung 6 %1 und kann nicht gelöscht werden.");
        QTest::newRow("service unused") << S("LST") << 6 << QString() << QString();
        QTest::newRow("service booked")
            << S("LST") << 6
            << S("insert into LEISTKONTO (LK_POS, LK_LSTART, LK_LSTNR) values (1, 0, 6)")
            << lst.arg(S("ist auf Leistungskonten gebucht"));
        // LK_LSTNR alone does not tell what was booked. With LK_LSTART 0 the number 6 blocks the
        // service, with 3 it does not, and in the last row LK_LSTART 5 with number 1 blocks the
        // package.
        QTest::newRow("package position with the same number")
            << S("LST") << 6
            << S("insert into LEISTKONTO (LK_POS, LK_LSTART, LK_LSTNR) values (1, 3, 6)")
            << QString();
        QTest::newRow("service in a package")
            << S("LST") << 6
            << S("insert into ARRANGDET (ADET_ARRNR, ADET_LSTNR, ADET_ANZAHL, ADET_ANGLEICHEN, "
                 "ADET_RHYTHMUS, ADET_INKL) values (1, 6, 1, 1, 1, 0)")
            << lst.arg(S("ist in Arrangements enthalten"));
        QTest::newRow("automatic service")
            << S("LST") << 6 << S("insert into AUTOLEISTUNG (ALST_NR, ALST_LSTNR) values (1, 6)")
            << lst.arg(S("ist als automatisierte Leistung eingetragen"));
        QTest::newRow("telephone extension")
            << S("LST") << 6 << S("insert into TELZUORD (TZ_NEBENST, TZ_LSTNR) values (21, 6)")
            << lst.arg(S("ist Nebenstellen der Telefonanlage zugeordnet"));
        QTest::newRow("telephone charges")
            << S("LST") << 6 << S("insert into TELCONF (TC_ANLAGE, TC_LSTNR) values (0, 6)")
            << lst.arg(S("ist als Leistung der Telefon-Gebührenabrechnung eingestellt"));
        // This setting refers to the service by LST_GUID, not by number, so the value has to be
        // selected from the service row.
        QTest::newRow("bed tax service")
            << S("LST") << 6
            << S("insert into MANDANT (M_NR, M_BETTENSTEUERLST) select 1, LST_GUID from LEISTUNG "
                 "where LST_NR = 6")
            << lst.arg(S("ist als Leistung der Übernachtungssteuer eingestellt"));
        // No use statement is needed: this service is refused even when nothing refers to it.
        QTest::newRow("deposit service")
            << S("LST") << 12 << QString()
            << S("Die Leistung 12 wird für Anzahlungen benötigt und kann nicht gelöscht werden.");
        QTest::newRow("category unused") << S("LT") << 0 << QString() << QString();
        // The service holds the category in capitals while the category itself is "Getränke". The
        // match must ignore case, umlaut included, and the message must use the category's own
        // spelling.
        QTest::newRow("category of a service")
            << S("LT") << 0 << S("update LEISTUNG set LST_TYP = 'GETRÄNKE' where LST_NR = 7")
            << S("Die Kategorie \"Getränke\" ist aktuell Leistungen zugeordnet und kann nicht "
                 "gelöscht werden. Um die Kategorie löschen zu können, entfernen Sie diese "
                 "Zuordnung zuvor aus den betreffenden Leistungen.");
        QTest::newRow("package unused") << S("ARR") << 1 << QString() << QString();
        QTest::newRow("package reserved")
            << S("ARR") << 1
            << S("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ARRANG) values (1, '2026-05-01', "
                 "1)")
            << S("Das Arrangement 1 ist Reservierungen zugeordnet und kann nicht gelöscht werden.");
        QTest::newRow("package booked")
            << S("ARR") << 1
            << S("insert into LEISTKONTO (LK_POS, LK_LSTART, LK_LSTNR) values (1, 5, 1)")
            << S("Das Arrangement 1 ist auf Leistungskonten gebucht und kann nicht gelöscht "
                 "werden.");
    }
    void deleteInUse()
    {
        QFETCH(QString, record);
        QFETCH(int, key);
        QFETCH(QString, use);
        QFETCH(QString, message);
        m_db->Db->Exec({S("insert into LEISTTYP (LT_BEZ) values ('Getränke')"),
                        S("insert into LEISTUNG (LST_NR, LST_BEZ) values (12, 'Anzahlung')")});
        std::unique_ptr<TStammAccess> access;
        QString stored;
        if (record == S("LST")) {
            auto l = std::make_unique<TLeistungAccess>(S("LEISTUNG"), QStringList {S("LST_NR")});
            QVERIFY(l->Load({key}));
            access = std::move(l);
            stored = S("select count(*) from LEISTUNG where LST_NR = %1").arg(key);
        } else if (record == S("LT")) {
            auto c = std::make_unique<TLeistungkatAccess>(S("LEISTTYP"), QStringList {S("LT_BEZ")});
            QVERIFY(c->Load({S("Getränke")}));
            access = std::move(c);
            // The category inserted above is the only one, so the whole table can be counted.
            // Services are counted by number because others stand beside the one being deleted.
            stored = S("select count(*) from LEISTTYP");
        } else {
            auto a = std::make_unique<TArrangementAccess>();
            NewPackage(*a, "Wellness", false);
            QVERIFY(a->ArrLstRel.Add(5, S("Frühstück"), 1));
            // The first package in a fresh database gets number 1, the number that the use
            // statements and expected messages for packages are written with.
            QVERIFY(a->Insert());
            access = std::move(a);
            stored = S("select count(*) from ARRANGEMENT");
        }
        // The use is stored only after the record was loaded or saved. Delete therefore has to
        // look for it when called and cannot go by what the object read earlier.
        if (!use.isEmpty())
            m_db->Db->Exec({use});
        const bool refused = !message.isEmpty();
        QCOMPARE(access->Delete(), !refused);
        QCOMPARE(m_db->Env.Msgs().Texts(), refused ? QStringList {message} : QStringList());
        QCOMPARE(Count(stored), refused ? 1 : 0);
        // A refused deletion must leave the service line in place as well, so the check cannot
        // come after the lines are already gone; a successful one removes it with the package.
        if (record == S("ARR"))
            QCOMPARE(Count(S("select count(*) from ARRANGDET where ADET_ARRNR = 1")),
                     refused ? 1 : 0);
    }

    void serviceListPositions_data()
    {
        QTest::addColumn<int>("service"); // 0: a new one
        QTest::addColumn<int>("position"); // -1: deleted
        QTest::addColumn<QString>("order"); // the services by position
        // Services 101..110 stand at 1..10.
        QTest::newRow("8 to 3") << 108 << 3 << S("101 102 108 103 104 105 106 107 109 110");
        // Service 103 takes position 8, and those at 4 to 8 come forward by one: 104 goes to 3 and
        // 108 to 7. The row above is the reverse case, where 3 to 7 make room and become 4 to 8.
        QTest::newRow("3 to 8") << 103 << 8 << S("101 102 104 105 106 107 108 103 109 110");
        QTest::newRow("unchanged") << 105 << 5 << S("101 102 103 104 105 106 107 108 109 110");
        QTest::newRow("new at 4") << 0 << 4 << S("101 102 103 NEU 104 105 106 107 108 109 110");
        QTest::newRow("new at the end")
            << 0 << 11 << S("101 102 103 104 105 106 107 108 109 110 NEU");
        // A position past the end becomes the last place. That is 11 for a new service beside ten
        // others, but 10 for service 102 below, since it is one of the ten itself.
        QTest::newRow("new beyond the end")
            << 0 << 40 << S("101 102 103 104 105 106 107 108 109 110 NEU");
        QTest::newRow("moved beyond the end")
            << 102 << 40 << S("101 103 104 105 106 107 108 109 110 102");
        QTest::newRow("deleted at 4") << 104 << -1 << S("101 102 103 105 106 107 108 109 110");
    }
    void serviceListPositions()
    {
        QFETCH(int, service);
        QFETCH(int, position);
        QFETCH(QString, order);
        QStringList rows;
        // The first arg() fills both places marked %1, so each service has its number as its name,
        // for example 101 and '101' at position 1. The order column can then be compared with the
        // names read back.
        for (int i = 1; i <= 10; ++i)
            rows << S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_ANZNR) values (%1, '%1', %2)")
                        .arg(100 + i)
                        .arg(i);
        // The services every test starts with are removed, so that 101 to 110 make up the whole
        // list and the positions count from 1 to 10.
        m_db->Db->Exec(rows + QStringList {S("delete from LEISTUNG where LST_NR < 100")});
        TLeistungAccess lst(S("LEISTUNG"), {S("LST_NR")});
        if (service == 0) {
            lst.InitData();
            // Ten services are stored and this one is not yet among them, so the next free
            // position is 11. The test then sets its own position instead.
            QCOMPARE(lst.NextListPosition(), 11);
            lst.FieldValues.SetValue(S("LST_BEZ"), S("NEU"));
            lst.FieldValues.SetValue(S("LST_ANZNR"), position);
            QVERIFY(lst.Insert());
        } else {
            QVERIFY(lst.Load({service}));
            if (position < 0) {
                // The services behind the deleted one must close up: without 104, service 105
                // moves from 5 to 4 and 110 ends at 9.
                QVERIFY(lst.Delete());
            } else {
                lst.FieldValues.SetValue(S("LST_ANZNR"), position);
                QVERIFY(lst.Update());
            }
        }
        QCOMPARE(Rows(S("select LST_BEZ from LEISTUNG order by LST_ANZNR")).join(u' '), order);
        // Positions stay 1 to n without gaps.
        QStringList numbers;
        // The expected names are parted by single spaces, so their number is the spaces plus one:
        // ten spaces for the rows with a new service give the positions 1 to 11. A double or
        // missing position would pass the name check above but not this one.
        for (int i = 1; i <= order.count(u' ') + 1; ++i)
            numbers << QString::number(i);
        QCOMPARE(Rows(S("select LST_ANZNR from LEISTUNG order by LST_ANZNR")), numbers);
    }

private:
    std::unique_ptr<TStammTestDb> m_db;
};

QTEST_MAIN(TestPakete)
#include "tst_pakete.moc"
