/*
 * Runs the access classes for rooms, categories, services and packages against a real database and
 * compares the stored rows with what a save, load or delete should leave. Each test works on its
 * own TStammTestDb, held in m_db, which also collects the messages shown to the user and names the
 * current user. The usual path is to fill FieldValues, Preis, ObjEigList and ObjText of a record,
 * call Insert or Update, and then read the tables by plain SQL or through a second object. Many
 * tests make a save or delete fail halfway, since record, properties, price, text and room order
 * have to be stored together or not at all.
 */
#include "booking/prices/preis.h"
#include "booking/prices/preisstamm.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/arrliste.h"
#include "foundation/lookups/eiglist.h"
#include "foundation/users/useradmin.h"
#include "masterdata/arrangementaccess.h"
#include "masterdata/leistungaccess.h"
#include "masterdata/leistungkataccess.h"
#include "masterdata/objaccess.h"
#include "masterdata/objekttypaccess.h"
#include "masterdata/objtext.h"
#include "masterdata/stammtest.h"

#include <QTest>

GASTRION_DB_TEST

using namespace StammTest;

namespace {

// Stored in every fresh test database. The third column of OBJEIGTYP decides how the fourth is
// read: 1 is free text, 2 is yes or no, 3 is a list of choices split by semicolons. Tests rely on
// there being three property types, so a room saved with its defaults has three rows in OBJEIG.
const QStringList kAccessMasterData = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppelzimmer')"),
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzelzimmer')"),
    S("insert into OBJEIGTYP (OET_NR, OET_BEZ, OET_TYP, OET_VORGABE) values (1, 'Ausblick', 1, "
      "'See')"),
    S("insert into OBJEIGTYP (OET_NR, OET_BEZ, OET_TYP, OET_VORGABE) values (2, 'Balkon', 2, "
      "'Ja')"),
    S("insert into OBJEIGTYP (OET_NR, OET_BEZ, OET_TYP, OET_VORGABE) values (3, 'Bett', 3, "
      "'Doppel;Einzel')"),
    S("insert into LEISTTYP (LT_BEZ) values ('Getränke')"),
};

// Counts price rows in the STANDARD price list. The key goes into the SQL as it stands, so a text
// key must come already quoted, such as 'SU', while a number is passed bare, such as 201.
int PriceCount(TPreisKenner kind, const QString &column, const QString &key)
{
    Q_UNUSED(kind);
    return Count(
        QStringLiteral("select count(*) from PREISTYP where PRST_PLNAME = 'STANDARD' and %1 = %2")
            .arg(column, key));
}

// The rhythm has to be set along with the amount: with -1 the save of the whole record is refused,
// as priceWithoutRhythmIsRefused shows.
void SetPrice(TPreis &p, double amount)
{
    p.Rhythmus = 1;
    p.VGPreis = amount;
}

// A new room 201 of category DZ with a price of 90.00.
void InsertRoom(TObjAccess &room, int nr = 201)
{
    room.InitData();
    room.FieldValues.SetValue(QStringLiteral("OBJ_NR"), nr);
    room.FieldValues.SetValue(QStringLiteral("OBJ_TYP"), QStringLiteral("DZ"));
    room.FieldValues.SetValue(QStringLiteral("OBJ_BEZ"), QStringLiteral("Seeblick"));
    SetPrice(*room.Preis, 90);
}

// The stored rooms, their properties and prices, as text.
QStringList RoomRows()
{
    QStringList rows;
    // The fixed order makes two snapshots comparable as lists. Texts are shown by room number and
    // not by GUID, because the database hands out a new GUID for each row. OBJ_ID and PRST_NR are
    // included on purpose of comparison, so a retry has to end up with the same numbers as a save
    // that went through at once.
    for (const char *sql :
         {"select OBJ_NR, OBJ_ID, OBJ_BEZ from OBJEKT order by OBJ_NR",
          "select OEIG_OBJNR, OEIG_TYP, OEIG_WERT from OBJEIG order by OEIG_OBJNR, OEIG_TYP",
          "select PRST_NR, PRST_OBJNR, PRST_VGPREIS from PREISTYP order by PRST_NR",
          "select o.OBJ_NR, t.OTXT_TEXT from OBJTEXT t join OBJEKT o on o.OBJ_GUID = t.OTXT_OBJ "
          "order by o.OBJ_NR"}) {
        auto q = DDBasic->NewQuery(S(sql));
        for (q->Open(); !q->Eof(); q->Next()) {
            QStringList cells;
            for (int i = 0; i < q->Record().count(); ++i)
                cells << q->Field(i).toString();
            rows << cells.join(u'|');
        }
    }
    return rows;
}

// Inserts room 201, or changes a stored one (number, name, property and price), inside a save
// that fails after it (unless failing is false), then saves once more on its own; answers the
// rows stored at the end.
QStringList SaveRoomFailingOnce(bool stored, bool failing)
{
    TObjAccess room(true);
    InsertRoom(room);
    room.ObjText.Text = QStringLiteral("Mit Blick auf den See");
    // Both the save that fails and the retry go through this, so they always take the same route
    // for a given value of stored.
    auto save = [&] { return stored ? room.Update() : room.Insert(); };
    if (stored) {
        // The update case first needs a stored room, loaded again so that the object knows its
        // key. The one-line answers for unexpected failures can never equal the six rows a good
        // run gives, so the calling test fails on them.
        if (!room.Insert() || !room.LoadObjekt(201))
            return {S("first save failed")};
        room.FieldValues.SetValue(QStringLiteral("OBJ_NR"), 202);
        room.FieldValues.SetValue(QStringLiteral("OBJ_BEZ"), QStringLiteral("Garten"));
        room.ObjEigList.SetEigValue(1, QStringLiteral("Wald"));
        room.Preis->VGPreis = 95;
        room.ObjText.Text = QStringLiteral("Mit Blick über den Garten");
    }
    if (failing) {
        const QStringList before = RoomRows();
        // The room's own save runs inside this outer one. When the exception comes, the inner save
        // has already reported success, and its rows have to disappear with the outer transaction.
        const bool saved = RunSave(S("Fehler: "), [&] {
            if (!save())
                return false;
            throw EDatabaseError(S("Platte voll"));
        });
        if (saved || RoomRows() != before)
            return {S("the failed save left a trace")};
    }
    // This is the same object that went through the failed save. Numbers and keys it took up there
    // must have been put back, or this save would look for rows that were rolled back.
    if (!save())
        return {S("retry failed")};
    return RoomRows();
}

// The room numbers with their places in the room order, ordered by number.
QString RoomOrder()
{
    // Gives for example "101:1 102:2 103:3", which lets a test state the whole order in one
    // string.
    QStringList cells;
    auto q = DDBasic->NewQuery(S("select OBJ_NR, OBJ_SORTIERUNG from OBJEKT order by OBJ_NR"));
    for (q->Open(); !q->Eof(); q->Next())
        cells << q->Field(0).toString() + u':' + q->Field(1).toString();
    return cells.join(u' ');
}

// The document texts: owner kind, owner, text, standard flag, persons and language.
QStringList TextRows()
{
    QStringList rows;
    // A text belongs to either a room or a category, so both are joined from the left and the side
    // without a match becomes 0 or an empty string. A room's text starts with "201||", a
    // category's with "0|FEW|".
    auto q = DDBasic->NewQuery(
        S("select coalesce(o.OBJ_NR, 0), coalesce(c.OBJT_KUERZEL, ''), t.OTXT_TEXT, "
          "t.OTXT_STANDARD, t.OTXT_MINPERSON, t.OTXT_SPRACHE from OBJTEXT t "
          "left join OBJEKT o on o.OBJ_GUID = t.OTXT_OBJ "
          "left join OBJTYP c on c.OBJT_GUID = t.OTXT_OBJTYP order by 1, 2"));
    for (q->Open(); !q->Eof(); q->Next()) {
        QStringList cells;
        for (int i = 0; i < q->Record().count(); ++i)
            cells << q->Field(i).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The steps travel through the data table as int, which spares a meta type declaration for this
// local enum.
enum TOrderStep { osMove, osNew, osDelete, osRenumber };

} // namespace

// Tests of saving, loading and deleting master data. The slots share nothing but m_db, which is
// replaced between them, so they can run in any order or alone.
class TestStammAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Qt Test calls init before and cleanup after each test function, and for data driven tests
    // around each single row. Every row therefore starts with the master data above and an empty
    // message list.
    void init() { m_db = std::make_unique<TStammTestDb>(kAccessMasterData); }
    void cleanup() { m_db.reset(); }

    void propertyDefaultsAndChoices()
    {
        TObjAccess room(true);
        QCOMPARE(room.ObjEigList.size(), 3);
        // GetEigValue and SetEigValue take the number of the property type, here 1 to 3, whereas
        // the index operator used below counts positions from 0. The property with number 3 is
        // therefore list entry 2.
        QCOMPARE(room.ObjEigList.GetEigValue(1), QStringLiteral("See"));
        QCOMPARE(room.ObjEigList.GetEigValue(2), QStringLiteral("Ja"));
        // For a list of choices the first one is the default: "Doppel;Einzel" gives "Doppel".
        QCOMPARE(room.ObjEigList.GetEigValue(3), QStringLiteral("Doppel"));
        QCOMPARE(EigPickList(room.ObjEigList[2]), (QStringList {"Doppel", "Einzel"}));
        QCOMPARE(EigPickList(room.ObjEigList[1]), (QStringList {"Ja", "Nein"}));
        QCOMPARE(EigPickList(room.ObjEigList[0]), QStringList());
        // No property type has the number 9: setting it is refused and adds no entry, and reading
        // it gives an empty string.
        QVERIFY(!room.ObjEigList.SetEigValue(9, QStringLiteral("x")));
        QCOMPARE(room.ObjEigList.GetEigValue(9), QString());
        // With false the values are emptied and the defaults are not put in.
        room.ObjEigList.InitEigValues(false);
        QCOMPARE(room.ObjEigList.GetEigValue(1), QString());
    }

    // The column vorgabe serves two ends: for type 3 it is the list of choices and its first entry
    // the initial value, for types 1 and 2 it is the initial value itself.
    void pickList_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("vorgabe");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("initial");
        QTest::newRow("two choices") << 3 << "rot;blau" << QStringList {"rot", "blau"} << "rot";
        // The separator at the end must not produce an empty third choice.
        QTest::newRow("trailing separator")
            << 3 << "rot;blau;" << QStringList {"rot", "blau"} << "rot";
        QTest::newRow("no separator") << 3 << "nur eins" << QStringList {"nur eins"} << "nur eins";
        // For yes or no the choices are fixed; the stored text decides only which of the two comes
        // first into the field.
        QTest::newRow("yes or no") << 2 << "Nein" << QStringList {"Ja", "Nein"} << "Nein";
        // Free text is not split, so the semicolon stays part of the value.
        QTest::newRow("text") << 1 << "a;b" << QStringList() << "a;b";
        QTest::newRow("unknown type keeps value") << 7 << "x" << QStringList() << "alt";
    }
    void pickList()
    {
        QFETCH(int, type);
        QFETCH(QString, vorgabe);
        QFETCH(QStringList, choices);
        QFETCH(QString, initial);
        TEigList list(ObjEigTableDescr());
        // The value starts as "alt", so the result shows whether InitEigValues wrote a default or
        // left the entry alone, as it does for the unknown type 7.
        list.append(TEig {5, QStringLiteral("X"), type, vorgabe, QStringLiteral("alt")});
        QCOMPARE(EigPickList(list[0]), choices);
        list.InitEigValues(true);
        QCOMPARE(list[0].EigValue, initial);
    }

    // One Insert has to write the room, its properties and its price; a second object then reads
    // them back, so nothing is compared with values merely left in memory.
    void insertWritesRoomPropertiesAndPriceTogether()
    {
        TObjAccess room(true);
        InsertRoom(room);
        room.ObjEigList.SetEigValue(1, QString()); // an empty value has no row
        QVERIFY(room.Insert());
        QVERIFY(m_db->Env.Msgs().Texts().isEmpty());
        // Three property types exist and one value was emptied, which leaves two rows.
        QCOMPARE(Count(S("select count(*) from OBJEIG where OEIG_OBJNR = 201")), 2);
        QCOMPARE(PriceCount(pkObjekt, S("PRST_OBJNR"), S("201")), 1);
        // The save also gives the price object the number of its stored row.
        QVERIFY(room.Preis->PreisNr > 0);

        TObjAccess loaded(true);
        QVERIFY(loaded.LoadObjekt(201));
        QCOMPARE(loaded.OldKeyValue.toInt(), 201);
        QCOMPARE(loaded.Preis->VGPreis, 90.0);
        // The property without a row loads as empty. The default "See" belongs to new rooms and
        // must not come back on loading.
        QCOMPARE(loaded.ObjEigList.GetEigValue(1), QString());
        QCOMPARE(loaded.ObjEigList.GetEigValue(3), QStringLiteral("Doppel"));
        QCOMPARE(loaded.FieldValues.GetValue(QStringLiteral("OBJ_ErstellVon")).toString(),
                 QStringLiteral("EMMA"));
        QVERIFY(!loaded.FieldValues.GetValue(QStringLiteral("OBJ_ErstellDat"))
                     .value<TDateTime>()
                     .isZero());
        QVERIFY(loaded.FieldValues.GetValue(QStringLiteral("OBJ_ID")).toInt() > 0);
    }

    // Renumbers a stored room from 201 to 202 and follows everything that hangs on the number,
    // then saves once more from the same object.
    void renumberedRoomTakesPriceAndPropertiesAlong()
    {
        {
            TObjAccess room(true);
            InsertRoom(room);
            QVERIFY(room.Insert());
        }
        TObjAccess room(true);
        QVERIFY(room.LoadObjekt(201));
        // The user changes between the two saves, so that the creator, EMMA, can be told from the
        // one who changed the room, OTTO.
        m_db->User().UserID = QStringLiteral("OTTO");
        room.FieldValues.SetValue(QStringLiteral("OBJ_NR"), 202);
        room.ObjEigList.SetEigValue(2, QStringLiteral("Nein"));
        room.Preis->VGPreis = 95;
        QVERIFY(room.Update());
        // Price and properties have to move, not be copied: none may be left under 201, and under
        // 202 there is one price and all three properties.
        QCOMPARE(PriceCount(pkObjekt, S("PRST_OBJNR"), S("201")), 0);
        QCOMPARE(PriceCount(pkObjekt, S("PRST_OBJNR"), S("202")), 1);
        QCOMPARE(Count(S("select count(*) from OBJEIG where OEIG_OBJNR = 201")), 0);
        QCOMPARE(Count(S("select count(*) from OBJEIG where OEIG_OBJNR = 202")), 3);
        // The key noted at the load stays until the next load.
        QCOMPARE(room.OldKeyValue.toInt(), 201);

        TObjAccess loaded(true);
        QVERIFY(loaded.LoadObjekt(202));
        QCOMPARE(loaded.Preis->VGPreis, 95.0);
        QCOMPARE(loaded.ObjEigList.GetEigValue(2), QStringLiteral("Nein"));
        QCOMPARE(loaded.FieldValues.GetValue(QStringLiteral("OBJ_AenderVon")).toString(),
                 QStringLiteral("OTTO"));
        QCOMPARE(loaded.FieldValues.GetValue(QStringLiteral("OBJ_ErstellVon")).toString(),
                 QStringLiteral("EMMA"));

        // Saving again, without a new load, replaces the price once more.
        room.Preis->VGPreis = 99;
        // OldKeyValue still says 201 while the stored room is 202, and the save has to succeed all
        // the same. The count of 1 shows that the former price row was replaced and not joined by
        // a second one.
        QVERIFY(room.Update());
        QCOMPARE(PriceCount(pkObjekt, S("PRST_OBJNR"), S("202")), 1);
        QVERIFY(loaded.LoadObjekt(202));
        QCOMPARE(loaded.Preis->VGPreis, 99.0);
    }

    void failedPriceLeavesEverythingAsItWas()
    {
        {
            TObjAccess room(true);
            InsertRoom(room);
            QVERIFY(room.Insert());
            TObjAccess other(true);
            InsertRoom(other, 202);
            QVERIFY(other.Insert());
            // The standard price of 202 disappears from the room, so that renumbering 201
            // to 202 passes the record and fails at the price: the key is taken.
            QVERIFY(m_db->Env.Msgs().Texts().isEmpty());
        }
        // Only the room goes, straight by SQL; its price row stays behind and is what the update
        // below runs into.
        m_db->Db->Exec({S("delete from OBJEKT where OBJ_NR = 202")});
        TObjAccess room(true);
        QVERIFY(room.LoadObjekt(201));
        room.FieldValues.SetValue(QStringLiteral("OBJ_NR"), 202);
        room.FieldValues.SetValue(QStringLiteral("OBJ_BEZ"), QStringLiteral("geändert"));
        room.ObjEigList.SetEigValue(1, QStringLiteral("Wald"));
        // Number, name and property are changed together, so the checks that follow can tell for
        // each of them that it was taken back.
        QVERIFY(!room.Update());
        const QStringList texts = m_db->Env.Msgs().Texts();
        // One failure gives one message, however many parts of the record were involved.
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(S("Fehler beim Speichern des Zimmers: ")),
                 qPrintable(texts.first()));
        QCOMPARE(
            Count(S("select count(*) from OBJEKT where OBJ_NR = 201 and OBJ_BEZ = 'Seeblick'")), 1);
        QCOMPARE(Count(S("select count(*) from OBJEKT where OBJ_NR = 202")), 0);
        QCOMPARE(
            Count(S("select count(*) from OBJEIG where OEIG_OBJNR = 201 and OEIG_WERT = 'See'")),
            1);
        QCOMPARE(PriceCount(pkObjekt, S("PRST_OBJNR"), S("201")), 1);
        // A transaction left open would swallow the statements that follow and any later save.
        QVERIFY(!DDBasic->InTransaction());

        // Put back, the number the price had is the stored one again: a second try with the
        // number freed writes everything.
        m_db->Db->Exec({S("delete from PREISTYP where PRST_OBJNR = 202")});
        QVERIFY(room.Update());
        QCOMPARE(PriceCount(pkObjekt, S("PRST_OBJNR"), S("201")), 0);
        QCOMPARE(PriceCount(pkObjekt, S("PRST_OBJNR"), S("202")), 1);
    }

    // Runs the same steps with and without a failure in between, for Insert and for Update, and
    // asks for identical rows at the end.
    void aRetryAfterAFailedOuterSaveStoresWhatASaveThatNeverFailed_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("a new room") << false;
        QTest::newRow("a renumbered room") << true;
    }
    void aRetryAfterAFailedOuterSaveStoresWhatASaveThatNeverFailed()
    {
        QFETCH(bool, stored);
        const QStringList expected = SaveRoomFailingOnce(stored, false);
        // One room, three properties, one price and one text make six rows. The check guards
        // against an error answer or an empty result serving as the model.
        QVERIFY(expected.size() == 6);
        // The second run needs a fresh database, so that numbers drawn from counters can match
        // those of the first. cleanup has to come first: init alone would build the new database
        // while m_db still holds the old one.
        cleanup();
        init();
        QCOMPARE(SaveRoomFailingOnce(stored, true), expected);
    }

    // The room is removed by SQL after it was loaded, as another user might do. Update must notice
    // that its row is gone and write none of the dependent rows either.
    void aRoomDeletedElsewhereIsNotUpdated()
    {
        {
            TObjAccess room(true);
            InsertRoom(room);
            QVERIFY(room.Insert());
        }
        TObjAccess room(true);
        QVERIFY(room.LoadObjekt(201));
        m_db->Db->Exec({S("delete from OBJEIG"), S("delete from PREISTYP"),
                        S("delete from OBJEKT")});
        // A second room keeps its place: the refused save shifts no one.
        {
            // Made without relations, this room writes no properties, which is why the whole
            // OBJEIG table can be expected to be empty at the end.
            TObjAccess other(false);
            InsertRoom(other, 202);
            other.FieldValues.SetValue(QStringLiteral("OBJ_SORTIERUNG"), 1);
            QVERIFY(other.Insert());
        }
        room.FieldValues.SetValue(QStringLiteral("OBJ_BEZ"), QStringLiteral("geändert"));
        // This is the place that room 202 holds. Had the refused save already shifted the others,
        // 202 would now stand at 2.
        room.FieldValues.SetValue(QStringLiteral("OBJ_SORTIERUNG"), 1);
        room.ObjText.Text = QStringLiteral("Neuer Text");
        room.Preis->VGPreis = 95;
        QVERIFY(!room.Update());
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {RowGoneText()});
        QCOMPARE(Count(S("select count(*) from OBJEKT")), 1);
        QCOMPARE(RoomOrder(), S("202:1"));
        QCOMPARE(Count(S("select count(*) from OBJEIG")), 0);
        QCOMPARE(Count(S("select count(*) from OBJTEXT")), 0);
        // Limited to 201, because room 202 has a price row of its own.
        QCOMPARE(Count(S("select count(*) from PREISTYP where PRST_OBJNR = 201")), 0);
    }

    // Rooms 101 to 105 at places 1 to 5; one room is moved, entered or deleted.
    void roomOrder_data()
    {
        // Places run from 1 without gaps. The expected string lists the rooms by number, each with
        // its place after the step.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");
        // Moving forward pushes the rooms in between back by one: 105 takes place 2, so those at
        // 2, 3 and 4 go to 3, 4 and 5, and 101 stays.
        QTest::newRow("5 to 2") << int(osMove) << 105 << 2 << S("101:1 102:3 103:4 104:5 105:2");
        // Moving back closes the gap left behind: 102 leaves place 2, so the rooms at 3, 4 and 5
        // each move up by one.
        QTest::newRow("2 to 5") << int(osMove) << 102 << 5 << S("101:1 102:5 103:2 104:3 105:4");
        QTest::newRow("kept") << int(osMove) << 103 << 3 << S("101:1 102:2 103:3 104:4 105:5");
        QTest::newRow("to the front") << int(osMove) << 104 << 1
                                      << S("101:2 102:3 103:4 104:1 105:5");
        // A place past the end means the last one. With five rooms, 9 becomes 5, and the result
        // equals that of "2 to 5".
        QTest::newRow("beyond the end") << int(osMove) << 102 << 9
                                        << S("101:1 102:5 103:2 104:3 105:4");
        QTest::newRow("last beyond the end") << int(osMove) << 105 << 9
                                             << S("101:1 102:2 103:3 104:4 105:5");
        QTest::newRow("new at 3") << int(osNew) << 106 << 3
                                  << S("101:1 102:2 103:4 104:5 105:6 106:3");
        QTest::newRow("new at the end") << int(osNew) << 106 << 6
                                        << S("101:1 102:2 103:3 104:4 105:5 106:6");
        // A new room makes six, so here the last place is 6 and not 5.
        QTest::newRow("new beyond the end") << int(osNew) << 106 << 40
                                            << S("101:1 102:2 103:3 104:4 105:5 106:6");
        // The place is not used for a deletion, hence the 0; the rooms behind the deleted one move
        // up.
        QTest::newRow("deleted at 3") << int(osDelete) << 103 << 0
                                      << S("101:1 102:2 104:3 105:4");
        QTest::newRow("deleted last") << int(osDelete) << 105 << 0
                                      << S("101:1 102:2 103:3 104:4");
        // The number changes from 105 to 110 in the same save, so the room must be recognised as
        // the one that held place 5 and not be counted twice.
        QTest::newRow("renumbered and moved") << int(osRenumber) << 105 << 1
                                              << S("101:2 102:3 103:4 104:5 110:1");
    }
    void roomOrder()
    {
        QFETCH(int, step);
        QFETCH(int, room);
        QFETCH(int, position);
        QFETCH(QString, expected);
        for (int i = 1; i <= 5; ++i) {
            TObjAccess r(false);
            InsertRoom(r, 100 + i);
            // Each room asks for place 9 and is put at the end of those already there, which gives
            // the places 1 to 5 in the order of entry.
            r.FieldValues.SetValue(QStringLiteral("OBJ_SORTIERUNG"), 9);
            QVERIFY(r.Insert());
        }
        QCOMPARE(RoomOrder(), S("101:1 102:2 103:3 104:4 105:5"));
        TObjAccess r(true);
        if (step == osNew) {
            InsertRoom(r, room);
            r.FieldValues.SetValue(QStringLiteral("OBJ_SORTIERUNG"), position);
            QVERIFY(r.Insert());
        } else {
            QVERIFY(r.LoadObjekt(room));
            if (step == osDelete) {
                QVERIFY(r.Delete());
            } else {
                if (step == osRenumber)
                    r.FieldValues.SetValue(QStringLiteral("OBJ_NR"), 110);
                r.FieldValues.SetValue(QStringLiteral("OBJ_SORTIERUNG"), position);
                QVERIFY(r.Update());
            }
        }
        QCOMPARE(RoomOrder(), expected);
        // Places out of range are adjusted silently, without a message to the user.
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList());
    }

    // A shift that fails with its save leaves the order as it was.
    void failedSaveKeepsTheOrder()
    {
        // The places asked for are free and in sequence, so the rooms start out at 1, 2 and 3.
        for (int i = 1; i <= 3; ++i) {
            TObjAccess r(false);
            InsertRoom(r, 100 + i);
            r.FieldValues.SetValue(QStringLiteral("OBJ_SORTIERUNG"), i);
            QVERIFY(r.Insert());
        }
        TObjAccess r(false);
        QVERIFY(r.LoadObjekt(103));
        r.FieldValues.SetValue(QStringLiteral("OBJ_SORTIERUNG"), 1);
        // The price of the moved room cannot be stored: no rhythm.
        r.Preis->Rhythmus = -1;
        QVERIFY(!r.Update());
        QCOMPARE(RoomOrder(), S("101:1 102:2 103:3"));
        TObjAccess neu(false);
        InsertRoom(neu, 101);
        // Place 1 would shift all three rooms, so an insert that fails on its number must take
        // that shift back too.
        neu.FieldValues.SetValue(QStringLiteral("OBJ_SORTIERUNG"), 1);
        QVERIFY(!neu.Insert()); // the number is taken
        QCOMPARE(RoomOrder(), S("101:1 102:2 103:3"));
    }

    // A record that another table names is not deleted; the message says where it is used.
    void deleteInUse_data()
    {
        QTest::addColumn<bool>("category");
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("message");
        // The placeholder takes the kind of use. The whole message is compared, so a change of
        // wording in the access class has to be made here as well.
        const QString room = S("Das Zimmer/Objekt 201 ist noch %1 eingetragen und kann nicht "
                               "gelöscht werden. Soll es nicht mehr angeboten werden, setzen Sie "
                               "es auf \"deaktiviert\".");
        // The second placeholder names the records to be changed, which is not always the word
        // used in the first: rooms appear as "Zimmern/Objekten" and then as "Objekten".
        const QString cat = S("Die Kategorie \"EZ\" ist aktuell %1 zugeordnet und kann nicht "
                              "gelöscht werden. Um die Kategorie löschen zu können, entfernen Sie "
                              "diese Zuordnung zuvor aus den betreffenden %2.");
        // An empty statement means that nothing refers to the record, and an empty message that
        // the deletion has to succeed.
        QTest::newRow("room unused") << false << QString() << QString();
        QTest::newRow("room reserved")
            << false << S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ) values (1, 1, 201)")
            << room.arg(S("in Reservierungen"));
        // A cancelled reservation still names the room and blocks the deletion like an active one.
        QTest::newRow("room cancelled reservation")
            << false
            << S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_DATASTORNO) values (1, 1, 201, "
                 "1)")
            << room.arg(S("in Reservierungen"));
        QTest::newRow("room wished")
            << false << S("insert into RES (RES_NR, RES_BUCHNR, RES_WUNSCHOBJ) values (1, 1, 201)")
            << room.arg(S("in Reservierungen als Wunschzimmer"));
        QTest::newRow("room in an account")
            << false << S("insert into LEISTKONTO (LK_POS, LK_OBJNR) values (1, 201)")
            << room.arg(S("in Gastkonten"));
        QTest::newRow("room blocked")
            << false
            << S("insert into OUTOFORDER (OOO_Nr, ObjNr, Grund) values (1, 201, 'Wasserschaden')")
            << room.arg(S("in Sperren (Out Of Order)"));
        QTest::newRow("room extension")
            << false << S("insert into TELZUORD (TZ_NEBENST, TZ_OBJNR) values (21, 201)")
            << room.arg(S("Telefon-Nebenstellen zugeordnet"));
        // The reservation belongs to room 202, so it must not hold back 201. This shows that the
        // search goes by number and not by the mere presence of reservations.
        QTest::newRow("other room reserved")
            << false << S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ) values (1, 1, 202)")
            << QString();
        QTest::newRow("category unused") << true << QString() << QString();
        // The room carries the category in lower case, 'ez', yet it counts as a use of "EZ". The
        // message shows the spelling of the category itself.
        QTest::newRow("category of a room")
            << true << S("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP) values (900, 9, 'ez')")
            << cat.arg(S("Zimmern/Objekten"), S("Objekten"));
        QTest::newRow("category reserved")
            << true << S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJTYP) values (1, 1, 'EZ')")
            << cat.arg(S("Reservierungen"), S("Reservierungen"));
        QTest::newRow("category of a package")
            << true
            << S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_OBJTYP) values (1, 'HP', 'EZ')")
            << cat.arg(S("Arrangements"), S("Arrangements"));
        QTest::newRow("category of a room rate")
            << true
            << S("insert into ROOMRATE (RR_NR, RR_KUERZEL, RR_BEZ, RR_OBJTYP) values (1, 'BAR', "
                 "'Best Available', 'EZ')")
            << cat.arg(S("Room Rates"), S("Room Rates"));
    }
    void deleteInUse()
    {
        QFETCH(bool, category);
        QFETCH(QString, use);
        QFETCH(QString, message);
        // Held by the base class, so that both kinds of record go through the same Delete and the
        // same checks below.
        std::unique_ptr<TStammAccess> record;
        QString stored;
        if (category) {
            // EZ comes with the master data, so it is loaded and updated rather than inserted. It
            // gets a price and a text so that the deletion has dependent rows to remove or to
            // keep.
            auto c = std::make_unique<TObjektTypAccess>(S("OBJTYP"), QStringList {S("OBJT_KUERZEL")});
            QVERIFY(c->Load({S("EZ")}));
            SetPrice(*c->Preis, 20);
            c->ObjText.Text = S("Ruhig gelegen");
            QVERIFY(c->Update());
            record = std::move(c);
            stored = S("select count(*) from OBJTYP where OBJT_KUERZEL = 'EZ'");
        } else {
            auto r = std::make_unique<TObjAccess>(true);
            InsertRoom(*r);
            r->ObjText.Text = S("Ruhig gelegen");
            QVERIFY(r->Insert());
            record = std::move(r);
            stored = S("select count(*) from OBJEKT where OBJ_NR = 201");
        }
        // Entered after the record is stored, directly by SQL. These statements write no price,
        // property or text rows, so the counts below concern the record alone.
        if (!use.isEmpty())
            m_db->Db->Exec({use});
        const bool refused = !message.isEmpty();
        QCOMPARE(record->Delete(), !refused);
        // A refusal gives exactly the one message, and a successful deletion gives none.
        QCOMPARE(m_db->Env.Msgs().Texts(), refused ? QStringList {message} : QStringList());
        QCOMPARE(Count(stored), refused ? 1 : 0);
        QCOMPARE(Count(S("select count(*) from PREISTYP")), refused ? 1 : 0);
        QCOMPARE(TextRows().size(), refused ? 1 : 0);
        // Properties exist for rooms alone, so a category has none to count.
        if (!category)
            QCOMPARE(Count(S("select count(*) from OBJEIG where OEIG_OBJNR = 201")),
                     refused ? 3 : 0);
    }

    // One standard text per room and category, written in the record's save under the GUID
    // the database gave the row.
    void documentTexts()
    {
        TObjAccess room(true);
        InsertRoom(room);
        room.ObjText.Text = S("  Zimmer mit Seeblick ");
        QVERIFY(room.Insert());
        const QString nullGuid = TObjText::NullGuid();
        // The text keeps its outer blanks. Standard flag and persons are both 1, and the language
        // is the null GUID.
        QCOMPARE(TextRows(), QStringList {S("201||  Zimmer mit Seeblick |1|1|") + nullGuid});
        // For a room's text the category column holds the null GUID and not NULL, so it can be
        // found by comparison.
        QCOMPARE(Count(S("select count(*) from OBJTEXT where OTXT_OBJTYP = '") + nullGuid
                       + u'\''),
                 1);

        TObjAccess loaded(true);
        QVERIFY(loaded.LoadObjekt(201));
        QCOMPARE(loaded.ObjText.Text, S("  Zimmer mit Seeblick "));
        // Alters the flag and the persons behind the object's back. The next save has to bring
        // both back to 1, which shows that it writes them and not just the text.
        m_db->Db->Exec({S("update OBJTEXT set OTXT_STANDARD = 0, OTXT_MINPERSON = 3")});
        loaded.ObjText.Text = S("Seeblick und Balkon");
        // The room is renumbered along with the new text. The text hangs on the GUID of the row,
        // so it has to show up under 202 without a second one appearing.
        loaded.FieldValues.SetValue(QStringLiteral("OBJ_NR"), 202);
        QVERIFY(loaded.Update());
        QCOMPARE(TextRows(), QStringList {S("202||Seeblick und Balkon|1|1|") + nullGuid});

        // Without relations the room leaves its text alone.
        TObjAccess plain(false);
        QVERIFY(plain.LoadObjekt(202));
        QVERIFY(plain.Update());
        QCOMPARE(TextRows().size(), 1);

        QVERIFY(loaded.LoadObjekt(202));
        // A text of nothing but blanks counts as no text: the stored row is removed and not
        // overwritten with blanks.
        loaded.ObjText.Text = S("   ");
        QVERIFY(loaded.Update());
        QCOMPARE(TextRows(), QStringList());

        // Categories follow the same rules, with the text now hanging on the GUID of the OBJTYP
        // row.
        TObjektTypAccess cat(S("OBJTYP"), {S("OBJT_KUERZEL")});
        cat.InitData();
        cat.FieldValues.SetValue(QStringLiteral("OBJT_KUERZEL"), S("FEW"));
        cat.ObjText.Text = S("Ferienwohnung");
        QVERIFY(cat.Insert());
        QCOMPARE(TextRows(), QStringList {S("0|FEW|Ferienwohnung|1|1|") + nullGuid});
        // A short name already there: nothing is written, no text either.
        TObjektTypAccess twin(S("OBJTYP"), {S("OBJT_KUERZEL")});
        twin.InitData();
        twin.FieldValues.SetValue(QStringLiteral("OBJT_KUERZEL"), S("FEW"));
        twin.ObjText.Text = S("Zweite");
        QVERIFY(!twin.Insert());
        QCOMPARE(TextRows(), QStringList {S("0|FEW|Ferienwohnung|1|1|") + nullGuid});
        QVERIFY(cat.Delete());
        QCOMPARE(TextRows(), QStringList());
    }

    // The missing rhythm is reported with its own message, without the general prefix for save
    // errors, and neither the room nor its properties are written.
    void priceWithoutRhythmIsRefused()
    {
        TObjAccess room(true);
        InsertRoom(room);
        room.Preis->Rhythmus = -1;
        QVERIFY(!room.Insert());
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {S("Bitte wählen Sie für den Preis einen Buchungsintervall.")});
        QCOMPARE(Count(S("select count(*) from OBJEKT where OBJ_NR = 201")), 0);
        QCOMPARE(Count(S("select count(*) from OBJEIG")), 0);
    }

    void recordWithoutPriceWritesNoPriceRow()
    {
        TObjAccess room(false);
        InsertRoom(room);
        // Takes back the price that InsertRoom set. A price in its initial state is passed over by
        // the save, whereas one with rhythm -1 is refused.
        room.Preis->Init();
        QVERIFY(room.Insert());
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 0);
        QCOMPARE(Count(S("select count(*) from OBJEIG")), 0); // without relations no properties
    }

    // The switch in the constructor governs the loading and saving of properties, not their
    // removal. An object made with false must still delete them, or rows would be left behind
    // without a room.
    void deleteRemovesPropertiesAndPriceEvenWithoutRelations()
    {
        {
            TObjAccess room(true);
            InsertRoom(room);
            QVERIFY(room.Insert());
        }
        TObjAccess room(false);
        QVERIFY(room.LoadObjekt(201));
        QVERIFY(room.Delete());
        QCOMPARE(Count(S("select count(*) from OBJEKT")), 0);
        QCOMPARE(Count(S("select count(*) from OBJEIG")), 0);
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 0);
        // After the deletion the object no longer points to a price row, so a later save cannot
        // refer to one that is gone.
        QCOMPARE(room.Preis->PreisNr, 0);
    }

    // A trigger refuses the deletion of the room row itself. PostgreSQL needs a separate trigger
    // function for this, while the other branch raises the error in the trigger body. The
    // properties and the price removed before have to be there again afterwards.
    void failedDeleteKeepsPropertiesAndPrice()
    {
        {
            TObjAccess room(true);
            InsertRoom(room);
            QVERIFY(room.Insert());
        }
        // The record's own delete fails after its properties and price were removed.
        if (TestOnPostgres())
            m_db->Db->Exec({S("create function no_delete() returns trigger language plpgsql as "
                              "$$ begin raise exception 'gesperrt'; end $$"),
                            S("create trigger no_delete before delete on objekt for each row "
                              "execute function no_delete()")});
        else
            m_db->Db->Exec({S("create trigger NO_DELETE before delete on OBJEKT begin select "
                              "raise(abort, 'gesperrt'); end")});
        TObjAccess room(true);
        QVERIFY(room.LoadObjekt(201));
        QVERIFY(!room.Delete());
        // value(0) gives an empty string if there is no message, so the test then fails cleanly
        // instead of reading past the end of the list.
        QVERIFY(
            m_db->Env.Msgs().Texts().value(0).startsWith(S("Fehler beim Löschen des Zimmers: ")));
        QCOMPARE(Count(S("select count(*) from OBJEKT")), 1);
        QCOMPARE(Count(S("select count(*) from OBJEIG")), 3);
        QCOMPARE(PriceCount(pkObjekt, S("PRST_OBJNR"), S("201")), 1);
        // The price object keeps its number when the deletion is undone, in contrast to the 0
        // after one that succeeded.
        QVERIFY(room.Preis->PreisNr > 0);
    }

    // A failed load still notes the key that was looked for, but leaves price and properties
    // empty. The property is empty and not "See", since defaults are meant for new rooms.
    void missingRoomLoadsEmpty()
    {
        TObjAccess room(true);
        QVERIFY(!room.LoadObjekt(999));
        QCOMPARE(room.OldKeyValue.toInt(), 999);
        QCOMPARE(room.Preis->PreisNr, 0);
        QCOMPARE(room.ObjEigList.GetEigValue(1), QString());
    }

    void droppedPropertyTypeGoesAtNextSave()
    {
        {
            TObjAccess room(true);
            InsertRoom(room);
            QVERIFY(room.Insert());
        }
        m_db->Db->Exec({S("delete from OBJEIGTYP where OET_NR = 3")});
        // Created after the property type was deleted, so the list it builds from the table has
        // two entries and not three.
        TObjAccess room(true);
        QCOMPARE(room.ObjEigList.size(), 2);
        QVERIFY(room.LoadObjekt(201));
        // Nothing was changed in the object, yet the save drops the stored row of type 3, because
        // that type is no longer in the list. Two of the three rows remain.
        QVERIFY(room.Update());
        QCOMPARE(Count(S("select count(*) from OBJEIG where OEIG_TYP = 3")), 0);
        QCOMPARE(Count(S("select count(*) from OBJEIG")), 2);
    }

    // The kind is the name of the table and serves both to choose the access class and to build
    // the final count.
    void otherRecordsKeepTheirPrice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("service") << "LEISTUNG";
        QTest::newRow("service category") << "LEISTTYP";
        QTest::newRow("room category") << "OBJTYP";
        QTest::newRow("package") << "ARRANGEMENT";
    }
    // Takes four kinds of record through insert, load, renumbering and deletion by way of their
    // common base class. Each has its own key column and its own column in PREISTYP, and the price
    // has to follow the key at every step.
    void otherRecordsKeepTheirPrice()
    {
        QFETCH(QString, kind);
        std::unique_ptr<TStammAccess> rec;
        QString keyColumn, priceColumn, oldKey, newKey, oldLiteral, newLiteral, insertMsg;
        if (kind == QStringLiteral("LEISTUNG")) {
            rec = std::make_unique<TLeistungAccess>(kind, QStringList {S("LST_NR")});
            keyColumn = S("LST_NR");
            priceColumn = S("PRST_LSTNR");
            rec->InitData();
            rec->FieldValues.SetValue(S("LST_BEZ"), S("Sekt"));
        } else if (kind == QStringLiteral("LEISTTYP")) {
            rec = std::make_unique<TLeistungkatAccess>(kind, QStringList {S("LT_BEZ")});
            keyColumn = S("LT_BEZ");
            priceColumn = S("PRST_LTBEZ");
            // A record with a text key is renamed; those with a number get their keys further
            // down, once the first is known.
            oldKey = S("Speisen"), newKey = S("Süßes");
            rec->InitData();
        } else if (kind == QStringLiteral("OBJTYP")) {
            rec = std::make_unique<TObjektTypAccess>(kind, QStringList {S("OBJT_KUERZEL")});
            keyColumn = S("OBJT_KUERZEL");
            priceColumn = S("PRST_OBJTKUERZEL");
            oldKey = S("SU"), newKey = S("SUI");
            rec->InitData();
            rec->FieldValues.SetValue(S("OBJT_BEZ"), S("Suite"));
        } else {
            rec = std::make_unique<TArrangementAccess>();
            keyColumn = S("ARR_NR");
            priceColumn = S("PRST_ARRNR");
            rec->InitData();
            rec->FieldValues.SetValue(S("ARR_BEZ"), S("Wellness"));
        }
        // Packages and services receive their number during Insert, so the key is read afterwards.
        // The other two need theirs to be set before the save.
        const bool counted
            = kind == QStringLiteral("ARRANGEMENT") || kind == QStringLiteral("LEISTUNG");
        if (!counted)
            rec->FieldValues.SetValue(keyColumn, oldKey);
        SetPrice(*rec->Preis, 12.5);
        QVERIFY(rec->Insert());
        if (counted) {
            // The number is drawn from the counter.
            oldKey = rec->FieldValues.GetValue(keyColumn).toString();
            QVERIFY(oldKey.toInt() > 0);
            // Moves well away from the number just drawn, for example from 1 to 101, and no other
            // record of this kind exists in the fresh database.
            newKey = QString::number(oldKey.toInt() + 100);
        }
        // Writes a key the way PriceCount needs it: 101 stays bare, while SU becomes 'SU'.
        const auto literal = [](const QString &v) {
            bool numeric = false;
            v.toInt(&numeric);
            return numeric ? v : u'\'' + v + u'\'';
        };
        QCOMPARE(PriceCount(pkNone, priceColumn, literal(oldKey)), 1);

        // Loaded, renumbered and saved: the price follows the key.
        QVariant key = oldKey;
        // Numeric keys are handed over as int, so that the query compares a number with a number.
        if (kind == QStringLiteral("LEISTUNG") || kind == QStringLiteral("ARRANGEMENT"))
            key = oldKey.toInt();
        // Packages are loaded by their own method, which takes the number directly; the others use
        // the general Load with a list of key values.
        if (auto *pkg = dynamic_cast<TArrangementAccess *>(rec.get()))
            QVERIFY(pkg->LoadArrangement(key.toInt()));
        else
            QVERIFY(rec->Load({key}));
        QCOMPARE(rec->Preis->VGPreis, 12.5);
        QCOMPARE(rec->OldKeyValue.toString(), oldKey);
        rec->FieldValues.SetValue(keyColumn, newKey);
        QVERIFY(rec->Update());
        QCOMPARE(PriceCount(pkNone, priceColumn, literal(oldKey)), 0);
        QCOMPARE(PriceCount(pkNone, priceColumn, literal(newKey)), 1);

        QVERIFY(rec->Delete());
        QCOMPARE(Count(S("select count(*) from PREISTYP")), 0);
        // The record itself is looked for under its new key, the one it had when it was deleted.
        QCOMPARE(Count(QStringLiteral("select count(*) from %1 where %2 = %3")
                           .arg(kind, keyColumn, literal(newKey))),
                 0);
        QVERIFY(m_db->Env.Msgs().Texts().isEmpty());
    }

    // Lodging is 0 or 1. With 1 a category is required, with 0 it may be empty, and 2 is refused
    // even though a category is given.
    void logisInput_data()
    {
        QTest::addColumn<int>("logis");
        QTest::addColumn<QString>("objTyp");
        QTest::addColumn<bool>("valid");
        QTest::newRow("lodging with category") << 1 << "DZ" << true;
        QTest::newRow("lodging without category") << 1 << "" << false;
        QTest::newRow("no lodging") << 0 << "" << true;
        QTest::newRow("other value") << 2 << "DZ" << false;
    }
    void logisInput()
    {
        QFETCH(int, logis);
        QFETCH(QString, objTyp);
        QFETCH(bool, valid);
        QCOMPARE(TArrangementAccess::isValidLogisInput(logis, objTyp), valid);
        const QStringList texts = m_db->Env.Msgs().Texts();
        if (valid) {
            QVERIFY(texts.isEmpty());
        } else {
            QCOMPARE(texts,
                     QStringList {S(
                         "Bitte überprüfen Sie Ihre Eingabe.\r\nArrangements die Logis enthalten, "
                         "benötigen die Angabe der Objekt / Zimmerkategorie !")});
            // The message offers just the one button, as there is nothing to decide.
            QCOMPARE(m_db->Env.Msgs().Requests().first().Buttons, TMsgDlgButtons(mbCancel));
        }
    }

    void packageList()
    {
        // The five packages differ in two things that decide the selection: whether they include a
        // night and whether they name a category, which is DZ, EZ or empty.
        m_db->Db->Exec({
            S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_OBJTYP, "
              "ARR_STANDARD) values (1, 'Übernachtung DZ', 1, 'DZ', 1)"),
            S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_OBJTYP) values (2, "
              "'Übernachtung EZ', 1, 'EZ')"),
            S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_OBJTYP) values (3, "
              "'Frühstück', 0, '')"),
            S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_OBJTYP, "
              "ARR_AUFENTHALT, ARR_VORGABEDAUER) values (4, 'Wochenende', 1, '', 2, 1)"),
            S("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, ARR_OBJTYP) values (5, "
              "'Halbpension DZ', 0, 'DZ')"),
        });
        TArrListe list;
        // With true the list takes packages with a night for DZ, and those without any category,
        // whether they include a night or not. Package 2 drops out because it is for EZ, package 5
        // because it names DZ but has no night.
        list.Load(true, S("DZ"));
        QStringList names;
        list.FillListe(names);
        QCOMPARE(names, (QStringList {S("Übernachtung DZ"), S("Frühstück"), S("Wochenende")}));
        // Names are found regardless of case, the umlaut included.
        QCOMPARE(list.GetArrNrByBez(S("übernachtung dz")), 1);
        // The package exists in the table but was not loaded, so the search by name gives 0, just
        // as the search by number for package 2 gives an empty string.
        QCOMPARE(list.GetArrNrByBez(S("Halbpension DZ")), 0);
        QCOMPARE(list.GetArrBezByNr(4), S("Wochenende"));
        QCOMPARE(list.GetArrBezByNr(2), QString());
        QVERIFY(list.InfoByBez(S("Übernachtung DZ"))->StandardArrangement);
        QCOMPARE(list.InfoByBez(S("Wochenende"))->Dauer, 2);
        QVERIFY(list.InfoByBez(S("Wochenende"))->VorgabeDauer);

        // With false only packages without a night remain, for DZ or without a category: numbers 3
        // and 5. Both the list and names still hold the first result, so this also shows that Load
        // and FillListe replace and do not append.
        list.Load(false, S("DZ"));
        list.FillListe(names);
        QCOMPARE(names, (QStringList {S("Frühstück"), S("Halbpension DZ")}));
    }

private:
    // Owned here so that cleanup can close the database at a fixed point; it is empty outside init
    // and cleanup, and every helper that reads tables relies on it being set.
    std::unique_ptr<TStammTestDb> m_db;
};

QTEST_MAIN(TestStammAccess)
#include "tst_stammaccess.moc"
