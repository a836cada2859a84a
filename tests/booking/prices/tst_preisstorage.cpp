/*
 * Checks how prices are written, replaced, loaded and deleted in the database together with their
 * rules and the optional monthly model. Most tests build a price with RoomPrice, save it, and then
 * read it back through a second TPreis or count rows with plain SQL, so that memory cannot hide
 * what was really stored. A rewrite gives a price a new number, and many checks follow that number
 * through PREISTYP, PREISREGEL and PREISREGEL_VKT. Each test gets a fresh database, and the global
 * DMCommon and PreisVarianten are set in init and put back in cleanup.
 */
#include "booking/prices/preis.h"
#include "booking/prices/preisvarianten.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "booking/prices/preisstamm.h"

#include <QRegularExpression>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Two rooms of the same category are needed: the conflict tests move or create a price on 102
// while 101 has its own.
const QStringList kStoredMasterData = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ) values (1, 101, 'DZ', 'Seeblick')"),
    S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ) values (2, 102, 'DZ', 'Garten')"),
    S("insert into LEISTTYP (LT_BEZ) values ('Getränke')"),
    S("insert into LEISTUNG (LST_NR, LST_BEZ, LST_TYP) values (5, 'Sekt', 'Getränke')"),
};

TPreisRegel StoredRegel(const QString &saison, int menge, const QString &einheit, double preis,
                  bool add = false)
{
    TPreisRegel r;
    r.Saison = saison;
    r.Menge = menge;
    r.Zeiteinheit = einheit;
    r.Preis = preis;
    r.addieren = add;
    // Derived after the season is set; a loaded rule is expected to carry the same text, so it has
    // to be filled here for the comparison to hold.
    r.Event = r.GetEventWithPrefix();
    return r;
}

// A room price in "STANDARD" with three rules.
TPreis RoomPrice(int room = 101)
{
    // The object is not stored yet and gets its number from the first successful save. All flags
    // are switched on, so that a column forgotten in saving or loading shows up as a false value.
    TPreis p;
    p.SetKeyValues(QStringLiteral("STANDARD"), pkObjekt, room);
    p.VGPreis = 80;
    p.Rhythmus = 2;
    p.SteuerKZ = 1;
    p.Netto = true;
    p.Pauschal = true;
    p.Endperiode = true;
    p.Vorgaben = true;
    p.PreisRegeln.append(StoredRegel(QStringLiteral("HOCH"), 0, QString(), 100));
    p.PreisRegeln.append(StoredRegel(QString(), 7, QStringLiteral("Tag(e)"), 70));
    // Same season as the first rule, but with addieren set: the two must stay separate rules.
    p.PreisRegeln.append(StoredRegel(QStringLiteral("HOCH"), 0, QString(), 15, true));
    return p;
}

// The query must return a row, because the first field is read without an Eof check. A count(*)
// meets this even on an empty table; the one plain column select below runs after a check that a
// row exists.
int Count(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

// Every row of the price tables, as text.
QStringList PriceRows()
{
    // Numbers stay in the text and only the row ids are masked. Comparing two results therefore
    // also compares the price numbers, so a rolled-back save must not use one up.
    QStringList rows;
    for (const QString &sql : {S("select * from PREISTYP order by PRST_NR"),
                               S("select * from PREISREGEL order by PR_PTNR, PR_NR")}) {
        auto q = DDBasic->NewQuery(sql);
        for (q->Open(); !q->Eof(); q->Next()) {
            QStringList cells;
            // Goes by the columns of the result instead of a fixed list, so a column added to a
            // table is compared too.
            for (int i = 0; i < q->Record().count(); ++i)
                cells << q->Field(i).toString();
            // Row ids are drawn at random.
            rows << cells.join(u'|').replace(QRegularExpression(S("\\{[-0-9A-Fa-f]{36}\\}")),
                                             S("{id}"));
        }
    }
    return rows;
}

// Saves a new room price, or changes a stored one, inside a save that fails after it (unless
// failing is false) and then once more on its own; answers the rows stored at the end.
QStringList SavePriceFailingOnce(bool stored, bool failing)
{
    TPreis p = RoomPrice();
    p.modified = true;
    if (stored) {
        if (!p.SavePreis())
            return {S("first save failed")};
        // The stored variant changes both the price and its rules, from three to two, so that old
        // rules left behind would be seen in the rows.
        p.VGPreis = 90;
        p.PreisRegeln.removeLast();
        p.modified = true;
    }
    const int nr = p.PreisNr;
    if (failing) {
        const QStringList before = PriceRows();
        // The inner save succeeds first and the exception comes after it, so the outer save has to
        // undo work that TPreis already regarded as done.
        const bool saved = RunSave(S("Fehler: "), [&] {
            if (!p.UpdatePreis())
                return false;
            throw EDatabaseError(S("Platte voll"));
        });
        // The rollback has to reach the object as well as the tables. With the new number kept in
        // memory, the next save would look for a row that was rolled back; with modified cleared,
        // the change would seem to be stored.
        if (saved || PriceRows() != before || p.PreisNr != nr || !p.modified)
            return {S("the failed save left a trace")};
    }
    // The same call serves a price that was never stored: UpdatePreis then writes it for the first
    // time.
    if (!p.UpdatePreis() || p.modified)
        return {S("retry failed")};
    return PriceRows();
}

} // namespace

class TestPreisStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init()
    {
        // The variants are global and some tests switch VKT on. Resetting them here and in cleanup
        // keeps a test independent of the one that ran before it, even if that one failed halfway.
        PreisVarianten = {};
        m_db = std::make_unique<TTestDataModule>(QString(), kStoredMasterData);
        // The global only borrows m_common, which belongs to this test object; cleanup sets it
        // back to null.
        DMCommon = &m_common;
    }
    void cleanup()
    {
        DMCommon = nullptr;
        m_db.reset();
        PreisVarianten = {};
    }

    void savedPriceLoadsWithItsRulesAndTexts()
    {
        TPreis p = RoomPrice();
        QVERIFY(p.SavePreis());
        QVERIFY(p.PreisNr > 0);
        QVERIFY(!p.modified);

        // A second object, so that the values compared below come from the database.
        TPreis q;
        QVERIFY(q.LoadPreis(QStringLiteral("STANDARD"), pkObjekt, 101));
        QCOMPARE(q.PreisNr, p.PreisNr);
        QCOMPARE(q.Kenner, pkObjekt);
        QCOMPARE(q.KeyValue.toInt(), 101);
        QCOMPARE(q.VGPreis, 80.0);
        QCOMPARE(q.Rhythmus, 2);
        QCOMPARE(q.SteuerKZ, 1);
        QVERIFY(q.Netto && q.Pauschal && q.Endperiode && q.Vorgaben);
        // The Lu fields are not part of the price row. They come from the master records: room 101
        // is "Seeblick", its OBJ_TYP is DZ, and DZ is described as "Doppelzimmer".
        QCOMPARE(q.LuBez, QStringLiteral("Seeblick"));
        QCOMPARE(q.LuKatKenner, pkObjektTyp);
        QCOMPARE(q.LuKatKeyValue.toString(), QStringLiteral("DZ"));
        QCOMPARE(q.LuKatBez, QStringLiteral("Doppelzimmer"));
        QCOMPARE(q.PreisRegeln.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Rule numbers count from 1 in list order, so position 0 holds rule 1.
            QCOMPARE(q.PreisRegeln.at(i).FPreisRegelNr, i + 1);
            // CopyRegel clears the rule and price numbers on both sides, which leaves the contents
            // to be compared.
            QCOMPARE(q.PreisRegeln.at(i).CopyRegel(), p.PreisRegeln.at(i).CopyRegel());
        }
        QCOMPARE(q.PreisRegeln.at(0).Event, QStringLiteral("Saison HOCH"));
    }

    void missingPriceLoadsInitialisedWithItsKey()
    {
        TPreis q;
        // False means that no price is stored, not that loading broke down: the object is reset
        // but keeps the key it was asked for, ready to be filled in and saved as a new price. Its
        // rhythm -1 means that none has been chosen.
        QVERIFY(!q.LoadPreis(QStringLiteral("STANDARD"), pkLeistung, 5));
        QCOMPARE(q.PreisNr, 0);
        QCOMPARE(q.LstNr, 5);
        QCOMPARE(q.Kenner, pkLeistung);
        QCOMPARE(q.Rhythmus, -1);
    }

    void rulesLoadInRuleNumberOrder()
    {
        // Stored out of order: the later rule number first.
        m_db->Db->Exec({S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJNR, PRST_VGPREIS, "
                          "PRST_RYTHM) values (9, 'STANDARD', 101, 80, 2)"),
                        S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_PREIS) values (9, 2, 20)"),
                        S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_PREIS) values (9, 3, 30)"),
                        S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_PREIS) values (9, 1, 10)")});
        // The rows went in as 2, 3, 1. Loading must sort them by PR_NR, as without an order the
        // database may return them in any sequence.
        TPreis q;
        QVERIFY(q.LoadPreis(QStringLiteral("STANDARD"), pkObjekt, 101));
        QCOMPARE(q.PreisRegeln.size(), 3);
        QCOMPARE(q.PreisRegeln.at(0).Preis, 10.0);
        QCOMPARE(q.PreisRegeln.at(1).Preis, 20.0);
        QCOMPARE(q.PreisRegeln.at(2).Preis, 30.0);
    }

    void keyColumnsMustMatchExactly()
    {
        // A row with a second key column set is not the room's price.
        m_db->Db->Exec({S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJTKUERZEL, "
                          "PRST_OBJNR, PRST_RYTHM) values (9, 'STANDARD', 'DZ', 101, 2)")});
        TPreis q;
        // Searching by PRST_OBJNR = 101 alone would find this row; the other key columns have to
        // be empty as well.
        QVERIFY(!q.LoadPreis(QStringLiteral("STANDARD"), pkObjekt, 101));
        TPreisListe list;
        QVERIFY(list.LoadPreisListe(QStringLiteral("STANDARD")));
        // The list does show the row and takes it for a category price: with both columns set the
        // category goes before the room, as in KeyValuesToKenner.
        QCOMPARE(list.at(0).Kenner, pkObjektTyp);
    }

    // Two ways to have no usable rhythm: -1 as the value of a price that has none, and 9, which is
    // not among the intervals for rooms. Each has its own message, and the second names the number
    // and the kind.
    void priceWithoutRhythmIsRefusedAndKeepsTheStoredOne_data()
    {
        QTest::addColumn<int>("rhythm");
        QTest::addColumn<QString>("message");
        QTest::newRow("no rhythm")
            << -1 << S("Bitte wählen Sie für den Preis einen Buchungsintervall.");
        QTest::newRow("not in the table")
            << 9
            << S("Den Buchungsintervall 9 gibt es für Zimmer / Objekt "
                 "nicht. Bitte wählen Sie einen Buchungsintervall aus "
                 "der Liste.");
    }
    void priceWithoutRhythmIsRefusedAndKeepsTheStoredOne()
    {
        QFETCH(int, rhythm);
        QFETCH(QString, message);
        TPreis p = RoomPrice();
        QVERIFY(p.SavePreis());
        const int nr = p.PreisNr;
        m_db->Env.Msgs().Clear();

        p.Rhythmus = rhythm;
        // The refusal has to come before the old rows are deleted or the number is changed. The
        // checks below therefore find the same number with its row and all three rules.
        QVERIFY(!p.UpdatePreis());
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {message});
        QCOMPARE(p.PreisNr, nr);
        QCOMPARE(Count(S("select count(*) from PREISTYP where PRST_NR = %1").arg(nr)), 1);
        QCOMPARE(Count(S("select count(*) from PREISREGEL where PR_PTNR = %1").arg(nr)), 3);

        // The same rule holds for a first save: room 102 has no price yet, and none may appear.
        TPreis fresh = RoomPrice(102);
        fresh.Rhythmus = rhythm;
        QVERIFY(!fresh.SavePreis());
        QCOMPARE(Count(S("select count(*) from PREISTYP where PRST_OBJNR = 102")), 0);
    }

    void updateReplacesRowAndRulesUnderANewNumber()
    {
        TPreis p = RoomPrice();
        QVERIFY(p.SavePreis());
        const int oldNr = p.PreisNr;
        p.PreisRegeln.removeLast();
        p.VGPreis = 90;
        p.modified = true;
        QVERIFY(p.UpdatePreis());
        // A new number shows that the price was written as a new row and not changed in place.
        // Anyone holding the old number can notice that the price was replaced.
        QVERIFY(p.PreisNr != oldNr);
        QVERIFY(!p.modified);
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 1);
        // The rules under the old number must go with it; the two that remain are stored again
        // under the new one.
        QCOMPARE(Count(S("select count(*) from PREISREGEL where PR_PTNR = %1").arg(oldNr)), 0);
        QCOMPARE(Count(S("select count(*) from PREISREGEL where PR_PTNR = %1").arg(p.PreisNr)), 2);
        TPreis q;
        QVERIFY(q.LoadPreis(QStringLiteral("STANDARD"), pkObjekt, 101));
        QCOMPARE(q.VGPreis, 90.0);
    }

    void failedUpdateLeavesTheStoredPriceAsItWas()
    {
        TPreis a = RoomPrice(101);
        QVERIFY(a.SavePreis());
        // Price b occupies the key that a is moved to below.
        TPreis b = RoomPrice(102);
        QVERIFY(b.SavePreis());
        const int nrA = a.PreisNr;
        m_db->Env.Msgs().Clear();

        // Moving price a onto the key of b fails after a's rows were deleted: all rolls back.
        a.SetKeyValues(QStringLiteral("STANDARD"), pkObjekt, 102);
        QVERIFY(!a.UpdatePreis());
        // The object must name the number that is still stored, or a later save of a would miss
        // its own row.
        QCOMPARE(a.PreisNr, nrA);
        // The user reads a text that names the price list and not the database's own error.
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Fehler beim Speichern des Preises: ")
                              + PreisSchluesselVergebenText(QStringLiteral("STANDARD"))});
        QCOMPARE(Count(S("select count(*) from PREISTYP where PRST_NR = %1").arg(nrA)), 1);
        QCOMPARE(Count(S("select count(*) from PREISREGEL where PR_PTNR = %1").arg(nrA)), 3);
    }

    void aRetryAfterAFailedOuterSaveStoresWhatASaveThatNeverFailed_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("a new price") << false;
        QTest::newRow("a changed price") << true;
    }
    void aRetryAfterAFailedOuterSaveStoresWhatASaveThatNeverFailed()
    {
        QFETCH(bool, stored);
        // The reference run, without a failure: the changed price ends with one price row and two
        // rule rows, the new one with one and three.
        const QStringList expected = SavePriceFailingOnce(stored, false);
        // The helper reports its own failures as a list with one text, so more than two entries
        // means that real rows came back. Without this check two equal failure texts would pass as
        // equal results.
        QVERIFY(expected.size() > 2);
        // The second run needs an untouched database, so that numbers are drawn from the same
        // start. The old one is released first, because the assignment alone would create the new
        // module while the old one still exists.
        m_db.reset();
        m_db = std::make_unique<TTestDataModule>(QString(), kStoredMasterData);
        QCOMPARE(SavePriceFailingOnce(stored, true), expected);
    }

    void twoWorkstationsCannotCreateTwoPricesForOneKey()
    {
        TPreis first = RoomPrice();
        // Neither object knows of the other, just like two dialogs opened before either was saved.
        // The first save wins, and the second has to be turned down by the key.
        TPreis second = RoomPrice();
        QVERIFY(first.SavePreis());
        m_db->Env.Msgs().Clear();
        QVERIFY(!second.SavePreis());
        // The number stays 0, so the object still counts as never stored.
        QCOMPARE(second.PreisNr, 0);
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Fehler beim Speichern des Preises: ")
                              + PreisSchluesselVergebenText(QStringLiteral("STANDARD"))});
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 1);
    }

    void theKeyIsUniqueInTheDatabase()
    {
        m_db->Db->Exec({S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJNR, PRST_RYTHM) "
                          "values (1, 'STANDARD', 101, 2)")});
        // Goes past TPreis with plain SQL on a second connection. The rows have different numbers,
        // 1 and 2, so the refusal can only come from the list and room they share.
        QSqlDatabase other = m_db->Db->OpenConnection(QStringLiteral("second"));
        QSqlQuery q(other);
        QVERIFY(!q.exec(S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJNR, PRST_RYTHM) "
                          "values (2, 'STANDARD', 101, 2)")));
        // Lets go of the statement before its connection is closed.
        q = QSqlQuery();
        other.close();
    }

    void saveOfAPriceReplacedElsewhereIsRefused()
    {
        TPreis stored = RoomPrice();
        QVERIFY(stored.SavePreis());
        // Both objects load the same price number. When there is saved, the price moves to a new
        // number, and the one that here remembers no longer exists.
        TPreis here, there;
        QVERIFY(here.LoadPreis(QStringLiteral("STANDARD"), pkObjekt, 101));
        QVERIFY(there.LoadPreis(QStringLiteral("STANDARD"), pkObjekt, 101));
        there.VGPreis = 95;
        QVERIFY(there.UpdatePreis());
        m_db->Env.Msgs().Clear();

        here.VGPreis = 60;
        // The save must not fall back to writing a new price or overwrite the other one: 95 stays
        // stored and 60 is dropped.
        QVERIFY(!here.UpdatePreis());
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Fehler beim Speichern des Preises: ") + PreisErsetztText()});
        TPreis q;
        QVERIFY(q.LoadPreis(QStringLiteral("STANDARD"), pkObjekt, 101));
        QCOMPARE(q.VGPreis, 95.0);
        QCOMPARE(q.PreisNr, there.PreisNr);
    }

    void deleteRemovesRowAndRules()
    {
        // A price that was never stored has nothing to delete, and this counts as success.
        TPreis never;
        QVERIFY(never.deletePreis());
        TPreis p = RoomPrice();
        QVERIFY(p.SavePreis());
        QVERIFY(p.deletePreis());
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 0);
        QCOMPARE(Count(S("select count(*) from PREISREGEL")), 0);
    }

    void savingWithoutRulesWritesNone()
    {
        // An empty rule list is valid; the price row is written alone, and HasPriceRules then
        // answers false for its number.
        TPreis p = RoomPrice();
        p.PreisRegeln.clear();
        QVERIFY(p.SavePreis());
        QCOMPARE(Count(S("select count(*) from PREISREGEL")), 0);
        QVERIFY(!TPreisStamm(m_common).HasPriceRules(p.PreisNr));
    }

    void priceLists()
    {
        TPreisListe lists;
        // The list STANDARD is there from the start; no test inserts it.
        QCOMPARE(lists.GetPreisListen(), QStringList {QStringLiteral("STANDARD")});
        QVERIFY(lists.InsertPreisliste(QStringLiteral("Sommer")));
        QStringList names = lists.GetPreisListen();
        // Sorted because the order of the names is not promised. STANDARD comes before Sommer,
        // since the comparison goes by character code and a capital T is lower than a small o.
        names.sort();
        QCOMPARE(names, (QStringList {QStringLiteral("STANDARD"), QStringLiteral("Sommer")}));
        // A list that exists but has no prices answers false, as does one filtered down to nothing
        // below.
        QVERIFY(!lists.LoadPreisListe(QStringLiteral("Sommer")));
        QVERIFY(lists.isEmpty());

        TPreis room = RoomPrice();
        room.SetKeyValues(QStringLiteral("Sommer"), pkObjekt, 101);
        QVERIFY(room.SavePreis());
        TPreis service;
        service.SetKeyValues(QStringLiteral("Sommer"), pkLeistung, 5);
        // A rhythm has to be set, because saving refuses a price without one.
        service.Rhythmus = 1;
        QVERIFY(service.SavePreis());

        QVERIFY(lists.LoadPreisListe(QStringLiteral("Sommer")));
        QCOMPARE(lists.size(), 2);
        // Ordered by category code, then room number: the service (room 0) first.
        QCOMPARE(lists.at(0).Kenner, pkLeistung);
        QCOMPARE(lists.at(0).LUBez, QStringLiteral("Sekt"));
        QVERIFY(!lists.at(0).HasRules);
        QCOMPARE(lists.at(1).Kenner, pkObjekt);
        QCOMPARE(lists.at(1).LUBez, QStringLiteral("Seeblick"));
        QVERIFY(lists.at(1).HasRules);

        // The last argument limits the result to prices with rules. The service price has none: it
        // is listed with false and drops out with true, while the room price with its three rules
        // stays.
        QVERIFY(lists.LoadPreisListeDetails(QStringLiteral("Sommer"), pkLeistung, false));
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).KeyValue.toInt(), 5);
        QVERIFY(!lists.LoadPreisListeDetails(QStringLiteral("Sommer"), pkLeistung, true));
        QVERIFY(lists.LoadPreisListeDetails(QStringLiteral("Sommer"), pkObjekt, true));

        // Removing a list leaves its prices.
        QVERIFY(lists.DeletePreisliste(QStringLiteral("Sommer")));
        QCOMPARE(lists.GetPreisListen(), QStringList {QStringLiteral("STANDARD")});
        // The prices keep the name of the removed list, so the room and the service price are both
        // still counted.
        QCOMPARE(Count(S("select count(*) from PREISTYP where PRST_PLNAME = 'Sommer'")), 2);
    }

    // The list shows each price with its record's description: the stored one, the record's
    // own text when it has none, nothing when the record is gone.
    void priceListDescriptions_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("shown");
        QTest::newRow("category") << QString()
                                  << S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJTKUERZEL, "
                                       "PRST_RYTHM) values (9, 'STANDARD', 'DZ', 2)")
                                  << S("Doppelzimmer");
        QTest::newRow("room") << QString()
                              << S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJNR, "
                                   "PRST_RYTHM) values (9, 'STANDARD', 102, 2)")
                              << S("Garten");
        // OBJ_BEZ is left out, so the text is made up from the kind and the number.
        QTest::newRow("room without description")
            << S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP) values (3, 103, 'DZ')")
            << S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJNR, PRST_RYTHM) values (9, "
                 "'STANDARD', 103, 2)")
            << S("Zimmer 103");
        // No room 999 exists. The price must still be listed, with an empty description, or nobody
        // could find and remove it.
        QTest::newRow("room gone") << QString()
                                   << S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJNR, "
                                        "PRST_RYTHM) values (9, 'STANDARD', 999, 2)")
                                   << QString();
        QTest::newRow("service category")
            << QString()
            << S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LTBEZ, PRST_RYTHM) values (9, "
                 "'STANDARD', 'Getränke', 1)")
            << S("Getränke");
        QTest::newRow("service") << QString()
                                 << S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LSTNR, "
                                      "PRST_RYTHM) values (9, 'STANDARD', 5, 1)")
                                 << S("Sekt");
        QTest::newRow("package")
            << S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ) values (4, 'Wellness')")
            << S("insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_ARRNR, PRST_RYTHM) values (9, "
                 "'STANDARD', 4, 1)")
            << S("Wellness");
    }
    void priceListDescriptions()
    {
        QFETCH(QString, record);
        QFETCH(QString, price);
        QFETCH(QString, shown);
        QStringList sql;
        // The master record goes in before its price. Cases that use a record from the common
        // master data leave it empty.
        if (!record.isEmpty())
            sql << record;
        // The price rows above all use number 9, which ties these two rules to them. A list query
        // that joined the rules directly would show such a price twice.
        sql << price << S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_PREIS) values (9, 1, 10)")
            << S("insert into PREISREGEL (PR_PTNR, PR_NR, PR_PREIS) values (9, 2, 20)");
        m_db->Db->Exec(sql);
        TPreisListe list;
        QVERIFY(list.LoadPreisListe(QStringLiteral("STANDARD")));
        // One row however many rules the price has.
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).LUBez, shown);
        QVERIFY(list.at(0).HasRules);
    }

    void duplicateListNameIsReported()
    {
        TPreisListe lists;
        QVERIFY(!lists.InsertPreisliste(QStringLiteral("STANDARD")));
        // Exactly one message: the failure must not be reported a second time further up.
        QCOMPARE(m_db->Env.Msgs().Requests().size(), 1);
        QVERIFY(
            m_db->Env.Msgs().Texts().at(0).startsWith(S("Fehler beim Einfügen der Preisliste: ")));
    }

    // ---- The monthly price model

    void monthlyModelTravelsWithThePrice()
    {
        // Set before the price is created, because a price gets its VKTPreisRegel object only
        // while the variant is on; without the variant the pointer is null.
        PreisVarianten.VKT = true;
        TPreis p = RoomPrice();
        QVERIFY(p.VKTPreisRegel);
        p.VKTPreisRegel->PreisTag = 40;
        p.VKTPreisRegel->PreisMonat = 900;
        p.VKTPreisRegel->MonatsBasis = 20;
        p.VKTPreisRegel->PreisFolgeMonat = 30;
        QVERIFY(p.SavePreis());

        TPreis q;
        QVERIFY(q.LoadPreis(QStringLiteral("STANDARD"), pkObjekt, 101));
        // PreisExists tells a stored model from an empty one, since the object is there in both
        // cases.
        QVERIFY(q.VKTPreisRegel->PreisExists);
        QCOMPARE(q.VKTPreisRegel->PreisNr, p.PreisNr);
        QCOMPARE(q.VKTPreisRegel->PreisTag, 40.0);
        QCOMPARE(q.VKTPreisRegel->PreisMonat, 900.0);
        QCOMPARE(q.VKTPreisRegel->MonatsBasis, 20);
        QCOMPARE(q.VKTPreisRegel->PreisFolgeMonat, 30.0);

        // A changed price carries its model to the new number.
        QVERIFY(q.UpdatePreis());
        QCOMPARE(Count(S("select count(*) from PREISREGEL_VKT")), 1);
        // One row under the new number means that the model was moved along and not left behind or
        // doubled.
        QCOMPARE(Count(S("select VKTPR_NR from PREISREGEL_VKT")), q.PreisNr);

        QVERIFY(q.deletePreis());
        QCOMPARE(Count(S("select count(*) from PREISREGEL_VKT")), 0);
    }

    void removedModelIsNotWrittenBack()
    {
        PreisVarianten.VKT = true;
        TPreis p = RoomPrice();
        // One first-month price is enough for the model to be stored.
        p.VKTPreisRegel->PreisTag = 40;
        QVERIFY(p.SavePreis());
        // "Preis löschen" in the dialog clears both first-month prices.
        p.VKTPreisRegel->PreisTag = 0;
        p.VKTPreisRegel->PreisMonat = 0;
        p.VKTPreisRegel->PreisExists = false;
        // The rewrite deletes the old model and must not write the cleared one again under the new
        // number.
        QVERIFY(p.UpdatePreis());
        QCOMPARE(Count(S("select count(*) from PREISREGEL_VKT")), 0);
    }

    void modelWithOnlyAFollowingMonthPriceIsNotSaved()
    {
        PreisVarianten.VKT = true;
        TPreis p = RoomPrice();
        // Neither first-month price is set. The price itself is saved as usual, but its model is
        // skipped.
        p.VKTPreisRegel->PreisFolgeMonat = 30;
        QVERIFY(p.SavePreis());
        QCOMPARE(Count(S("select count(*) from PREISREGEL_VKT")), 0);
        TPreis q;
        QVERIFY(q.LoadPreis(QStringLiteral("STANDARD"), pkObjekt, 101));
        QVERIFY(!q.VKTPreisRegel->PreisExists);
        // The unsaved model still gets the number of its price, so that it can be filled in and
        // stored later.
        QCOMPARE(q.VKTPreisRegel->PreisNr, q.PreisNr);
    }

    void withoutTheVariantTheModelTableIsNotTouched()
    {
        TPreis p = RoomPrice();
        // Without the variant there is no model object, so code that uses the pointer has to test
        // it first.
        QVERIFY(!p.VKTPreisRegel);
        QVERIFY(p.SavePreis());
        m_db->Db->Exec({S("insert into PREISREGEL_VKT (VKTPR_NR, VKTPR_PREIS) values (%1, 5)")
                            .arg(p.PreisNr)});
        // The row just inserted belongs to this price, and with the variant on, the rewrite and
        // the deletion would both remove it. With the variant off it stays, which shows that
        // neither touches the table.
        QVERIFY(p.UpdatePreis());
        QVERIFY(p.deletePreis());
        QCOMPARE(Count(S("select count(*) from PREISREGEL_VKT")), 1);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    // Owned here and lent to the global DMCommon between init and cleanup.
    TDMCommon m_common;
};

QTEST_MAIN(TestPreisStorage)
#include "tst_preisstorage.moc"
