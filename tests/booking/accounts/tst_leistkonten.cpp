/*
 * Tests how booking accounts are loaded, changed and saved, and how a price's new tax code is
 * carried into positions that are still open. Helpers build positions in memory, insert raw rows
 * and read the table back with plain SQL, so results are checked in the database as well as in the
 * objects. Faults and other desks are staged with second connections, the BeforeSqlStatement hook
 * and the message recorder, which answers questions from a queue and can act while one is shown.
 * The hook outlives a test, so it must be cleared before the locals it captures go away. The
 * executable also serves as a saver process when GASTRION_LK_DATA is set.
 */
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkontostkz.h"
#include "booking/prices/preis.h"
#include "common/testdb.h"
#include "common/testprogram.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTextStream>

#include <thread>

GASTRION_DB_TEST

namespace {

// Days count from 1: Day(1) is 1 May 2026 and Day(3) is 3 May. The fixed base keeps the date
// checks independent of the day the tests run.
TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, 1)).addDays(d - 1);
}

// The position covers a single day, von equal to bis. Pos is left alone because the number is
// drawn at the save, and IsNew marks the position as one without a row. AddPos() takes over the
// ownership and hands back a raw pointer, which the tests go on using.
std::unique_ptr<TLeistKontoPos> NewPos(TLeistKtoPosArt art, int day, double summe,
                                       const QString &text, int stkz = 1)
{
    auto p = std::make_unique<TLeistKontoPos>();
    p->IsNew = true;
    p->LSTArt = art;
    p->von = Day(day);
    p->bis = Day(day);
    p->Menge = 1;
    p->Summe = summe;
    p->STKZ = stkz;
    p->Text = text;
    return p;
}

// Three new top-level positions and two new children under the first of them.
void AddFivePositions(TLeistKonto &k)
{
    // The parent starts without a kind and with the sum 0; grouping fills it from its children.
    // loadsWhatWasSaved() finds it with the sum 140 (70 + 70), the kind of the nights and an end
    // on day 2.
    TLeistKontoPos *parent = k.AddPos(NewPos(LKA_UNKNOWN, 1, 0, QStringLiteral("Logis")));
    QList<TLeistKontoPos *> nights {k.AddPos(NewPos(LKA_LOGISOBJTYP, 1, 70, "Nacht 1")),
                                    k.AddPos(NewPos(LKA_LOGISOBJTYP, 2, 70, "Nacht 2"))};
    // Without the grouping there would be five top-level positions and the checks on children
    // would mislead, so the process ends here.
    if (!AddUnterPosToOberPos(&k, nights, parent, false))
        qFatal("grouping refused");
    k.AddPos(NewPos(LKA_LEISTUNG, 1, 4.5, QStringLiteral("Zeitung")));
    k.AddPos(NewPos(LKA_LEISTUNG, 2, 12, QStringLiteral("Sauna")));
    // Tests rely on the sorted order, with Logis at the front of PosList and Sauna at its back.
    k.SortPosList();
}

// Reads the last number drawn for LK_POS, not the next free one. Tests compare it before and after
// a save to see how large the drawn block was.
int Counter(const QSqlDatabase &db)
{
    QSqlQuery q = SqlRun(db,
                         QStringLiteral("select DD_AUTOINCVALUE from DD where DD_TBLNAME = "
                                        "'LEISTKONTO' and DD_FIELDNAME = 'LK_POS'"));
    q.next();
    return q.value(0).toInt();
}

// The condition is pasted into the SQL as it stands, so it must be a complete expression. The
// default is true for every row and counts the whole table.
int Count(const QSqlDatabase &db, const QString &where = QStringLiteral("1 = 1"))
{
    QSqlQuery q = SqlRun(db, QStringLiteral("select count(*) from LEISTKONTO where ") + where);
    q.next();
    return q.value(0).toInt();
}

// A missing row answers "<gone>", which keeps a deleted position apart from one whose text is
// empty.
QString Text(const QSqlDatabase &db, int pos)
{
    QSqlQuery q
        = SqlRun(db, QStringLiteral("select LK_TEXT from LEISTKONTO where LK_POS = %1").arg(pos));
    return q.next() ? q.value(0).toString() : QStringLiteral("<gone>");
}

// Child process: saves account sets with five new positions each into the database named by
// gastrion.ini in GASTRION_LK_DATA, one booking number per save.
int RunSaver()
{
    const QString dataDir = qEnvironmentVariable("GASTRION_LK_DATA");
    const int first = qEnvironmentVariableIntValue("GASTRION_LK_FIRST");
    const int count = qEnvironmentVariableIntValue("GASTRION_LK_COUNT");
    // dd works on the connection of dm and is declared after it, so it is destroyed first. The
    // global DDBasic is pointed at dd before the first save and cleared at the normal end, while
    // dd still exists.
    TDM dm(dataDir);
    dm.OpenConnection();
    TDDBasic dd(dm.cnMain());
    DDBasic = &dd;
    for (int i = 0; i < count; ++i) {
        // A new set per round means that each save starts with five unsaved positions and draws a
        // block for them. The booking first + i has to exist already; the parent process inserts
        // the bookings before it starts the savers.
        TLeistKonten set;
        AddFivePositions(*set.GetKonto(first + i, 10, -1, 0, nullptr));
        // Exit code 2 stands for a save that answered false, while main() answers 1 for an
        // exception, so the parent's check of the exit code tells the two apart.
        if (!set.SaveKonten())
            return 2;
    }
    DDBasic = nullptr;
    return 0;
}

// A stored row: "pos:oberpos:parent:kind:taxcode:day:reservation[:inv|storno|deleted]".
void InsertRow(const QSqlDatabase &db, const QString &spec)
{
    const QStringList f = spec.split(u':');
    // value(7) gives an empty string when a spec has seven fields, whereas f[0] to f[6] must be
    // there. "3:0:0:2:2:4:10:inv" is position 3 without parent or children, kind 2, tax code 2, on
    // day 4, reservation 10, invoiced.
    const QString flag = f.value(7);
    QSqlQuery q(db);
    // :POS is bound once and used twice, so the text of a row is its position number; :VON fills
    // start and end alike. The booking is fixed at 1, and a test that needs another one updates
    // the row afterwards. The flags set LK_STORNO or LK_DATASTORNO and the row itself stays.
    SqlPrepare(
        q,
        QStringLiteral(
            "insert into LEISTKONTO (LK_POS, LK_OBERPOS, LK_HATUNTERPOS, LK_LSTART, LK_STKZ, "
            "LK_VON, LK_BIS, LK_RESNR, LK_BUCHNR, LK_ABGERECHNET, LK_STORNO, LK_DATASTORNO, "
            "LK_TEXT) values (:POS, :OBERPOS, :HAT, :ART, :STKZ, :VON, :VON, :RES, 1, :ABG, "
            ":STORNO, :DEL, :POS)"));
    BindValue(q, QStringLiteral(":POS"), f[0].toInt());
    BindValue(q, QStringLiteral(":OBERPOS"), f[1].toInt());
    BindValue(q, QStringLiteral(":HAT"), f[2].toInt());
    BindValue(q, QStringLiteral(":ART"), f[3].toInt());
    BindValue(q, QStringLiteral(":STKZ"), f[4].toInt());
    BindValue(q, QStringLiteral(":VON"), QVariant::fromValue(Day(f[5].toInt())));
    BindValue(q, QStringLiteral(":RES"), f[6].toInt());
    BindValue(q, QStringLiteral(":ABG"), flag == u"inv" ? 1 : 0);
    BindValue(q, QStringLiteral(":STORNO"), flag == u"storno" ? 1 : 0);
    BindValue(q, QStringLiteral(":DEL"), flag == u"deleted" ? 1 : 0);
    SqlExec(q);
}

// Every row as "pos:taxcode:oberpos", by number.
QStringList Rows(const QSqlDatabase &db)
{
    // A dissolved parent shows here as a missing entry and as 0 in the third field of its former
    // children.
    QStringList rows;
    QSqlQuery q = SqlRun(
        db, QStringLiteral("select LK_POS, LK_STKZ, LK_OBERPOS from LEISTKONTO order by LK_POS"));
    while (q.next())
        rows << QStringLiteral("%1:%2:%3")
                    .arg(q.value(0).toInt())
                    .arg(q.value(1).toInt())
                    .arg(q.value(2).toInt());
    return rows;
}

// Every row as "pos:oberpos:text:deleted", by number.
QStringList Stored(const QSqlDatabase &db)
{
    // Position numbers may have gaps where a failed save drew them (PostgreSQL draws them
    // outside the save): each stands as its rank.
    QList<int> positions;
    QSqlQuery all = SqlRun(db, QStringLiteral("select LK_POS from LEISTKONTO order by LK_POS"));
    while (all.next())
        positions << all.value(0).toInt();
    // Positions 1, 8 and 9 come out as 1, 2 and 3. Zero stays zero, so "no parent" is not mistaken
    // for a rank. A parent number that no row carries gives indexOf() -1 and ends as 0 too.
    auto rank = [&](int pos) {
        return pos <= 0 ? pos : int(positions.indexOf(pos)) + 1;
    };
    QStringList rows;
    QSqlQuery q = SqlRun(db, QStringLiteral("select LK_POS, LK_OBERPOS, LK_TEXT, LK_DATASTORNO "
                                            "from LEISTKONTO order by LK_POS"));
    while (q.next())
        rows << QStringLiteral("%1:%2:%3:%4")
                    .arg(rank(q.value(0).toInt()))
                    .arg(rank(q.value(1).toInt()))
                    .arg(q.value(2).toString())
                    .arg(q.value(3).toInt());
    return rows;
}

// Stores "Alt" and "Weg", then changes "Alt", deletes "Weg" and adds five positions, saved
// inside a save that ends as asked ("fails", "refuses", or nothing: no outer save) and then
// once more on its own. Answers the rows stored at the end and whether the first try left
// the rows and the new positions' numbers as they were.
QStringList ChangeAndSave(const QSqlDatabase &db, const QString &outer)
{
    // The same set goes through both tries, because the question is what a rolled-back save leaves
    // behind in the objects. The early returns give a list of one line, which fails the caller's
    // size check or comparison.
    TLeistKonten set;
    TLeistKonto *k = set.GetKonto(1, 10, -1, 0, nullptr);
    TLeistKontoPos *alt = k->AddPos(NewPos(LKA_LEISTUNG, 1, 5, "Alt"));
    TLeistKontoPos *weg = k->AddPos(NewPos(LKA_LEISTUNG, 2, 6, "Weg"));
    if (!set.SaveKonten())
        return {QStringLiteral("first save failed")};
    alt->Text = QStringLiteral("Neu");
    // Assigning the text does not flag the position. Changed is what tells the save that the
    // stored row needs an update.
    alt->Changed = true;
    TLeistKontoPos *cancel = nullptr;
    k->DeletePos(weg, nullptr, cancel, false);
    AddFivePositions(*k);
    QStringList result;
    if (!outer.isEmpty()) {
        const QStringList before = Stored(db);
        // SaveKonten() succeeds inside RunSave(), but its writes depend on how the outer save
        // ends. The exception and the plain false both end it unsaved, so "stored" has to read 0
        // in the result line.
        const bool saved = RunSave(QStringLiteral("Fehler: "), [&] {
            if (!set.SaveKonten())
                return false;
            if (outer == u"fails")
                throw EDatabaseError(QStringLiteral("Platte voll"));
            return false;
        });
        // Counts new positions that still carry a number from the failed try, and children whose
        // OberPos no longer matches the Pos of their parent. With parent and children back at 0
        // the count is 0 and "numbers kept" reads 1.
        int numbered = 0;
        for (const auto &p : k->PosList) {
            numbered += p->IsNew && p->Pos != 0;
            for (const auto &u : p->UnterPosList)
                numbered += u->IsNew && (u->Pos != 0 || u->OberPos != p->Pos);
        }
        result << QStringLiteral("stored %1, rows kept %2, numbers kept %3")
                      .arg(saved)
                      .arg(Stored(db) == before)
                      .arg(numbered == 0);
    } else {
        // Without an outer save there is no failed try to report. The line is filled in with the
        // values a failed try has to produce, so the two result lists can be compared as a whole.
        result << QStringLiteral("stored 0, rows kept 1, numbers kept 1");
    }
    if (!set.SaveKonten())
        return {QStringLiteral("retry failed")};
    // Stored now: a further save writes nothing.
    if (!set.SaveKonten())
        return {QStringLiteral("unchanged save failed")};
    return result + Stored(db);
}

// The rows of the bookings the accounts belong to: new positions need their booking.
QStringList LkBuchungen(const QList<int> &nrs = {1, 2, 7, 8})
{
    QStringList rows;
    for (int nr : nrs)
        rows << QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (%1, 1)").arg(nr);
    return rows;
}

// Reservation 10 has category DZ and object 12, reservation 11 has EZ and 14, both in booking 1.
// Rows on reservation 11 are the neighbours that must keep their code when the price of DZ or of
// object 12 changes.
const QStringList kReservations {
    "insert into RES (RES_NR, RES_BUCHNR, RES_OBJTYP, RES_OBJ) values (10, 1, 'DZ', 12)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_OBJTYP, RES_OBJ) values (11, 1, 'EZ', 14)"};

} // namespace

class TestLeistKonten : public QObject
{
    Q_OBJECT

private slots:
    // The check belongs in initTestCase(), because Qt Test runs no further test function once this
    // one has been skipped.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void saveDrawsOneBlockAndNumbersChildren()
    {
        TTestDataModule m(QString(), LkBuchungen());
        // A start away from zero shows that the numbers come from the counter in DD and not from
        // the highest stored row, as the table is still empty.
        SqlRun(m.Conn(),
               QStringLiteral("update DD set DD_AUTOINCVALUE = 100 where DD_TBLNAME = "
                              "'LEISTKONTO' and DD_FIELDNAME = 'LK_POS'"));
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 10, -1, 0, nullptr);
        AddFivePositions(*k);
        // A second account shares the booking's block.
        set.GetKonto(1, -1, -1, 0, nullptr)->AddPos(NewPos(LKA_LEISTUNG, 3, 2, "Kaffee"));
        QVERIFY(set.SaveKonten());
        // Five positions on the first account and one on the second: 100 + 6 = 106.
        QCOMPARE(Counter(m.Conn()), 106);
        QSet<int> numbers;
        for (const auto &kto : set.KontoList)
            for (const auto &p : kto->PosList) {
                QVERIFY(!p->IsNew && !p->Changed);
                // Six positions must give six different numbers. A duplicate would shrink the set
                // and fail the comparison below.
                numbers << p->Pos;
                for (const auto &u : p->UnterPosList) {
                    numbers << u->Pos;
                    QCOMPARE(u->OberPos, p->Pos);
                }
            }
        QCOMPARE(numbers, (QSet<int> {101, 102, 103, 104, 105, 106}));
        // Checks the parent link in the table too: the row with the lowest number among the
        // parents is Logis, and its two nights must point at it.
        QCOMPARE(Count(m.Conn(),
                       QStringLiteral("LK_OBERPOS <> 0 and LK_OBERPOS = (select min(LK_POS) "
                                      "from LEISTKONTO where LK_HATUNTERPOS = 1)")),
                 2);
        // The block drawn for the booking holds six numbers, but this account counts just its own
        // five.
        QCOMPARE(k->NewPosCounted, 5);
    }

    void loadsWhatWasSaved()
    {
        TTestDataModule m(QString(), LkBuchungen());
        {
            // The sets that save go out of scope before the load, so the checks below see what the
            // database holds and not objects still in memory.
            TLeistKonten set;
            TLeistKonto *k = set.GetKonto(7, 10, -1, 0, nullptr);
            AddFivePositions(*k);
            // The last position after the sort is Sauna. It gets values in fields that NewPos()
            // leaves alone, so that their way to the table and back is covered.
            TLeistKontoPos *p = k->PosList.back().get();
            p->Netto = true;
            p->Ref = 3;
            p->ZObjNr = 12;
            p->ObjTyp = QStringLiteral("DZ");
            p->vonResNr = 10;
            p->vonKNDNr = 5;
            set.GetKonto(7, -1, 55, 2, nullptr)->AddPos(NewPos(LKA_KURTAXE, 2, 3, "Kurtaxe", 0));
            TLeistKonten other;
            // Booking 8 uses the same reservation number 10. The load of booking 7 therefore has
            // to select by booking, or "Fremd" would turn up in one of its accounts.
            other.GetKonto(8, 10, -1, 0, nullptr)->AddPos(NewPos(LKA_LEISTUNG, 1, 1, "Fremd"));
            QVERIFY(set.SaveKonten());
            QVERIFY(other.SaveKonten());
        }
        TLeistKonten set;
        QVERIFY(set.LoadKonten(7));
        QCOMPARE(int(set.KontoList.size()), 2);
        QVERIFY(set.KontoExists(7, -1, 55, 2, nullptr));
        TLeistKonto *k = set.GetKonto(7, 10, -1, 0, nullptr);
        QStringList texts;
        // The number of children is appended to the text, so "Logis2" checks order, text and
        // grouping in one comparison.
        for (const auto &p : k->PosList)
            texts << p->Text + QString::number(p->GetUnterPosCount());
        QCOMPARE(texts, (QStringList {"Logis2", "Zeitung0", "Sauna0"}));
        const TLeistKontoPos *parent = k->PosList.front().get();
        QVERIFY(parent->HatUnterPos);
        QCOMPARE(parent->Summe, 140.0);
        QCOMPARE(parent->LSTArt, LKA_LOGISOBJTYP);
        QCOMPARE(parent->bis, Day(2));
        QCOMPARE(parent->UnterPosList.back()->Text, QStringLiteral("Nacht 2"));
        const TLeistKontoPos *sauna = k->PosList.back().get();
        QVERIFY(sauna->Netto);
        QCOMPARE(sauna->Ref, 3);
        QCOMPARE(sauna->ZObjNr, 12);
        QCOMPARE(sauna->ObjTyp, QStringLiteral("DZ"));
        QCOMPARE(sauna->vonKNDNr, 5);
        // vonBuchNr was not set on the position above; it reads as the booking its account belongs
        // to.
        QCOMPARE(sauna->vonBuchNr, 7);
        QCOMPARE(sauna->Summe, 12.0);
        QCOMPARE(sauna->von, Day(2));
        QVERIFY(!sauna->IsNew && !sauna->Changed);
        // 140 + 4.5 + 12 + 3 = 159.5. The 140 of the parent already holds the two nights, so
        // children must not be added a second time.
        QCOMPARE(set.GetGesamtSaldo(false, false), 159.5);
    }

    void loadRefusesAChildWithoutParent()
    {
        TTestDataModule m(QString(), LkBuchungen());
        // Position 5 names 4 as its parent, and there is no row 4. The load has to refuse the
        // booking with one error that names the orphan, instead of showing it as a top-level
        // position.
        SqlRun(m.Conn(),
               QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_OBERPOS, "
                              "LK_TEXT) values (5, 1, 10, 4, 'Waise')"));
        TLeistKonten set;
        QVERIFY(!set.LoadKonten(1));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Fehler in Leistungskonto. Satz 5"});
        QCOMPARE(m.Env.Msgs().Requests().front().DlgType, mtError);
    }

    void failedSaveLeavesStoredRows()
    {
        TTestDataModule m(QString(), LkBuchungen());
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 10, -1, 0, nullptr);
        k->AddPos(NewPos(LKA_LEISTUNG, 1, 5, "Alt"));
        QVERIFY(set.SaveKonten());
        const int stored = k->PosList.front()->Pos;
        // After the first save the counter stands at 1, so the next block is 2 to 6. The obstacle
        // goes to 1 + 3 = 4, which makes the save fail in the middle of its block.
        const int counter = Counter(m.Conn());
        // Another row already holds the third number of the next block.
        SqlRun(m.Conn(),
               QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_TEXT) values "
                              "(%1, 99, 'Hindernis')")
                   .arg(counter + 3));
        k->PosList.front()->Text = QStringLiteral("Neu");
        k->PosList.front()->Changed = true;
        AddFivePositions(*k);
        QVERIFY(!set.SaveKonten());
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().front().startsWith(
            "Fehler beim Speichern der Leistungspositionen: "));
        QCOMPARE(m.Env.Msgs().Requests().front().Buttons, int(mbCancel));
        // The two rows are "Alt" and the obstacle. Neither the update of the stored position nor a
        // part of the new block may survive the failure.
        QCOMPARE(Count(m.Conn()), 2);
        QCOMPARE(Text(m.Conn(), stored), QStringLiteral("Alt"));
        // Position numbers may have gaps: PostgreSQL draws them outside the save, so the
        // failed save's block stays drawn; SQLite's draw goes back with the save.
        QCOMPARE(Counter(m.Conn()), TestOnPostgres() ? counter + 5 : counter);
        // Nothing was taken as stored: once the obstacle is gone the same set saves.
        SqlRun(m.Conn(), QStringLiteral("delete from LEISTKONTO where LK_BUCHNR = 99"));
        // SQLite draws 2 to 6 again, which is why the obstacle had to go first; PostgreSQL goes on
        // with 7 to 11. Either way one old row and five new ones give the six rows checked next.
        QVERIFY(set.SaveKonten());
        QCOMPARE(Count(m.Conn()), 6);
        QCOMPARE(Text(m.Conn(), stored), QStringLiteral("Neu"));
    }

    void aRetryAfterTheOuterSaveFailedStoresWhatASaveThatNeverFailed_data()
    {
        QTest::addColumn<QString>("outer");
        QTest::newRow("the outer save fails after the accounts") << "fails";
        QTest::newRow("the outer save refuses after the accounts") << "refuses";
    }
    void aRetryAfterTheOuterSaveFailedStoresWhatASaveThatNeverFailed()
    {
        QFETCH(QString, outer);
        QStringList expected;
        {
            // The reference run has a database of its own that is closed before the second run
            // begins, so both start from the same state.
            TTestDataModule m(QString(), LkBuchungen());
            expected = ChangeAndSave(m.Conn(), QString());
        }
        QCOMPARE(expected.size(), 7); // the result line, "Neu" and five new rows
        TTestDataModule m(QString(), LkBuchungen());
        QCOMPARE(ChangeAndSave(m.Conn(), outer), expected);
    }

    // What another workstation did to the row since it was loaded, and what this one then does.
    void staleSaveIsRefused_data()
    {
        QTest::addColumn<QString>("otherChange");
        QTest::addColumn<bool>("deleteIt");
        QTest::addColumn<QString>("said"); // what became of the row, and what to do
        const QString neu = QStringLiteral(" Bitte laden Sie die Leistungen der Buchung neu.");
        const QString erneut = QStringLiteral(" Bitte laden Sie die Leistungen der Buchung neu "
                                              "und erfassen Sie Ihre Änderung erneut.");
        const QList<std::pair<QString, QString>> changes {
            {"LK_ABGERECHNET = 1, LK_ABGERECHNETAUF = 17",
             "wurde inzwischen mit der Rechnung Nr. 17 abgerechnet." + neu},
            {"LK_STORNIERT = 1", "wurde inzwischen storniert." + neu},
            {"LK_DATASTORNO = 1", "wurde inzwischen storniert." + neu},
            {"LK_ABGERECHNETAUF = 18",
             "wurde inzwischen in einem anderen Fenster oder an einem "
             "anderen Arbeitsplatz geändert."
                 + erneut}};
        // Each change by the other desk is met with an edit and with a deletion, and both must be
        // refused in the same words. The last entry sets an invoice number without the invoiced
        // mark, so it counts as a plain change, and its message also asks the user to enter the
        // change again.
        for (const auto &[c, said] : changes) {
            QTest::addRow("%s, then changed", qPrintable(c)) << c << false << said;
            QTest::addRow("%s, then deleted", qPrintable(c)) << c << true << said;
        }
        // The empty change stands for a row that is gone; the test deletes it instead of running
        // an update.
        QTest::newRow("row deleted, then changed")
            << QString() << false << "wurde inzwischen gelöscht." + neu;
    }
    void staleSaveIsRefused()
    {
        QFETCH(QString, otherChange);
        QFETCH(bool, deleteIt);
        QFETCH(QString, said);
        TTestDataModule m(QString(), LkBuchungen());
        {
            TLeistKonten set;
            set.GetKonto(1, 10, -1, 0, nullptr)->AddPos(NewPos(LKA_LEISTUNG, 1, 5, "Bar"));
            QVERIFY(set.SaveKonten());
        }
        // mine holds the row as it was loaded here. The table is changed underneath it below,
        // which makes its copy stale.
        TLeistKonten mine;
        QVERIFY(mine.LoadKonten(1));
        TLeistKonto *k = mine.KontoList.front().get();
        TLeistKontoPos *p = k->PosList.front().get();
        if (otherChange.isEmpty())
            SqlRun(m.Conn(), QStringLiteral("delete from LEISTKONTO"));
        else
            SqlRun(m.Conn(), QStringLiteral("update LEISTKONTO set ") + otherChange);
        const int rowsBefore = Count(m.Conn());
        // This new position has no conflict of its own. It is added so that the unchanged row
        // count shows the refusal holding back the whole save and not just the stale row.
        k->AddPos(NewPos(LKA_LEISTUNG, 2, 3, "Neu"));
        TLeistKontoPos *st = nullptr;
        if (deleteIt) {
            QVERIFY(k->DeletePos(p, nullptr, st, false));
        } else {
            p->Text = QStringLiteral("Geändert");
            p->Changed = true;
        }
        QVERIFY(!mine.SaveKonten());
        // Named as the window read it.
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {"Die Leistungen wurden nicht gespeichert. Die Position \"Bar\" der "
                              "Buchung Nr. 1 "
                              + said});
        QCOMPARE(Count(m.Conn()), rowsBefore);
        QCOMPARE(Count(m.Conn(), QStringLiteral("LK_TEXT = 'Geändert'")), 0);
    }

    void twoWorkstationsInvoiceAndEdit()
    {
        TTestDataModule m(QString(), LkBuchungen());
        {
            TLeistKonten set;
            set.GetKonto(1, 10, -1, 0, nullptr)->AddPos(NewPos(LKA_LEISTUNG, 1, 5, "Bar"));
            QVERIFY(set.SaveKonten());
        }
        TLeistKonten a, b;
        // Both sets read the row before either one writes, so b goes on seeing an open position
        // after a has invoiced it.
        QVERIFY(a.LoadKonten(1));
        QVERIFY(b.LoadKonten(1));
        // MarkAll() selects the positions that SetMarkedToAbgerechnet() then puts on the invoice,
        // so the marks have to come first.
        a.MarkAll(true);
        a.SetMarkedToAbgerechnet(4711, Day(3));
        QVERIFY(a.SaveKonten());
        TLeistKontoPos *p = b.KontoList.front()->PosList.front().get();
        p->Summe = 0;
        p->Changed = true;
        QVERIFY(!b.SaveKonten());
        // b would have replaced an invoiced amount by 0. The sum of 5 together with the invoice
        // number shows that the work of a stands untouched.
        QCOMPARE(Count(m.Conn(),
                       QStringLiteral("LK_ABGERECHNET = 1 and LK_ABGERECHNETAUF = 4711 "
                                      "and LK_SUMME = 5")),
                 1);
    }

    void invoicedRowChangesOnlyItsMarkAndCancellation()
    {
        TTestDataModule m(QString(), LkBuchungen());
        {
            TLeistKonten set;
            TLeistKonto *k = set.GetKonto(1, 10, -1, 0, nullptr);
            k->AddPos(NewPos(LKA_LEISTUNG, 1, 30, "Sauna"));
            k->AddPos(NewPos(LKA_LEISTUNG, 1, 8, "Bar"));
            set.MarkAll(true);
            set.SetMarkedToAbgerechnet(12, Day(4));
            QVERIFY(set.SaveKonten());
        }
        TLeistKonten set;
        QVERIFY(set.LoadKonten(1));
        TLeistKonto *k = set.KontoList.front().get();
        // Sauna was added first, yet Bar comes first after the load. The comparison of the text
        // below guards this order, on which both pointers depend.
        TLeistKontoPos *bar = k->PosList.front().get();
        TLeistKontoPos *sauna = k->PosList.back().get();
        QCOMPARE(sauna->Text, QStringLiteral("Sauna"));
        // Leaving the invoice is written; the other changes to the invoiced row are not.
        QVERIFY(bar->SetAbgerechnet(false, 0, TDateTime()));
        // This change goes along with leaving the invoice but must not reach the table: the row
        // was invoiced when it was loaded, so the check below still expects 8.
        bar->Summe = 99;
        TLeistKontoPos *st = nullptr;
        sauna->SetMarked(false);
        // An invoiced position is cancelled and not removed. DeletePos() hands back a counter
        // position in st, and the original stays with its sum and its invoice.
        QVERIFY(k->DeletePos(sauna, nullptr, st, false));
        QVERIFY(st);
        QVERIFY(set.SaveKonten());
        QCOMPARE(Count(m.Conn(),
                       QStringLiteral("LK_TEXT = 'Bar' and LK_ABGERECHNET = 0 and "
                                      "LK_ABGERECHNETAUF = 0 and LK_SUMME = 8")),
                 1);
        // LK_STORNIERT marks the row that was cancelled, LK_STORNO the row that cancels it. The
        // pair 30 and -30 adds up to zero.
        QCOMPARE(Count(m.Conn(),
                       QStringLiteral("LK_TEXT = 'Sauna' and LK_STORNIERT = 1 and "
                                      "LK_ABGERECHNET = 1 and LK_SUMME = 30")),
                 1);
        QCOMPARE(Count(m.Conn(),
                       QStringLiteral("LK_TEXT = 'Storno Sauna' and LK_STORNO = 1 and "
                                      "LK_SUMME = -30 and LK_MENGE = -1")),
                 1);

        // An invoiced row is never deleted, whatever the objects say.
        QVERIFY(set.LoadKonten(1));
        // Setting Deleted directly goes round DeletePos() and its counter position, so the save
        // itself has to hold the rule.
        for (const auto &p : set.KontoList.front()->PosList)
            p->Deleted = true;
        QVERIFY(!set.SaveKonten());
        QVERIFY(m.Env.Msgs().Texts().last().contains("kann nicht gelöscht werden"));
        // Bar has left its invoice by now, but its row stays as well, because the refusal covers
        // the whole set: Bar, Sauna and Storno Sauna.
        QCOMPARE(Count(m.Conn()), 3);
    }

    void deletingAStoredParentDeletesItsRows()
    {
        TTestDataModule m(QString(), LkBuchungen());
        {
            TLeistKonten set;
            AddFivePositions(*set.GetKonto(1, 10, -1, 0, nullptr));
            QVERIFY(set.SaveKonten());
        }
        TLeistKonten set;
        QVERIFY(set.LoadKonten(1));
        TLeistKonto *k = set.KontoList.front().get();
        TLeistKontoPos *parent = k->PosList.front().get();
        QVERIFY(parent->HatUnterPos);
        TLeistKontoPos *st = nullptr;
        // The parent takes its two nights along, so 5 - 3 = 2 rows remain. After the save the
        // deleted objects are gone from PosList too, not merely flagged.
        QVERIFY(k->DeletePos(parent, nullptr, st, true));
        QVERIFY(set.SaveKonten());
        QCOMPARE(Count(m.Conn()), 2);
        QCOMPARE(k->GetPosCount(true), 2);
        QCOMPARE(int(k->PosList.size()), 2);
    }

    // Lodging of category DZ changes from code 2 to code 3 from day 3 on.
    void taxCodeFollowsIntoOpenPositions_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("found");
        // Position 1 alone meets every condition. The others each miss one: 2 lies before day 3, 3
        // is invoiced, 4 and 5 carry a cancellation mark, 6 belongs to category EZ, 7 has another
        // code and 8 is of another kind.
        QTest::newRow("single positions")
            << QStringList {"1:0:0:2:2:3:10",        "2:0:0:2:2:2:10",         "3:0:0:2:2:4:10:inv",
                            "4:0:0:2:2:4:10:storno", "5:0:0:2:2:4:10:deleted", "6:0:0:2:2:4:11",
                            "7:0:0:2:1:4:10",        "8:0:0:1:2:4:10"}
            << QStringList {"1:3:0", "2:2:0", "3:2:0", "4:2:0", "5:2:0", "6:2:0", "7:1:0", "8:2:0"}
            << 1;
        QTest::newRow("parent from the date on follows")
            << QStringList {"10:0:1:2:2:3:10", "11:10:0:2:2:3:10", "12:10:0:2:2:4:10"}
            << QStringList {"10:3:0", "11:3:10", "12:3:10"} << 3;
        // The parent starts on day 1 and keeps code 2, while its night on day 3 takes code 3. One
        // parent cannot stand for both codes, so its row goes and the nights become top-level
        // positions.
        QTest::newRow("parent before the date is dissolved")
            << QStringList {"20:0:1:2:2:1:10", "21:20:0:2:2:1:10", "22:20:0:2:2:3:10"}
            << QStringList {"21:2:0", "22:3:0"} << 1;
        // The two lodging children are found and changed, and the parent takes their code with
        // them without being counted. The breakfast has a code of its own, 1, and does not stand
        // in the way of the group.
        QTest::newRow("package keeps its breakfast and takes the lodging code")
            << QStringList {"30:0:1:3:2:3:10", "31:30:0:2:2:3:10", "32:30:0:0:1:3:10",
                            "33:30:0:2:2:4:10"}
            << QStringList {"30:3:0", "31:3:30", "32:1:30", "33:3:30"} << 2;
        // Position 41 is invoiced and has to keep code 2, so the whole group keeps it. The
        // question still counts the two open positions, 40 and 42, so found can be higher than the
        // number of rows that change.
        QTest::newRow("group with an invoiced child stays")
            << QStringList {"40:0:1:2:2:3:10", "41:40:0:2:2:3:10:inv", "42:40:0:2:2:4:10"}
            << QStringList {"40:2:0", "41:2:40", "42:2:40"} << 2;
        // Positions 51 and 52 share code 2 at first, but just the lodging follows the price. The
        // group would then hold 3 and 2 under a parent that had the common code, so it is
        // dissolved.
        QTest::newRow("mixed parent cannot hold two codes")
            << QStringList {"50:0:1:7:2:3:10", "51:50:0:2:2:3:10", "52:50:0:0:2:3:10"}
            << QStringList {"51:3:0", "52:2:0"} << 1;
    }
    void taxCodeFollowsIntoOpenPositions()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        QFETCH(int, found);
        TTestDataModule m(QString(), kReservations + LkBuchungen());
        for (const QString &r : rows)
            InsertRow(m.Conn(), r);
        // The call names the kind of price and its key, then the old code 2, the first day of the
        // change and the new code 3. No answer is queued, and the recorder's own reply lets the
        // update go ahead.
        QVERIFY(UpdateLeistKontoSteuerKz(pkObjektTyp, QStringLiteral("DZ"), 2, Day(3), 3));
        QCOMPARE(
            m.Env.Msgs().Texts(),
            QStringList {QStringLiteral("Es wurden %1 Positionen gefunden, die von der Änderung "
                                        "des Steuerkennzeichens betroffen sind. Möchten Sie "
                                        "diese Positionen aktualisieren ?")
                             .arg(found)});
        QCOMPARE(Rows(m.Conn()), expected);
    }

    void taxCodeFollowUpAsksAndKeysByRoom()
    {
        TTestDataModule m(QString(), kReservations + LkBuchungen());
        // Rows 1 and 2 differ in the reservation and thus in the room, 14 for row 2. Row 3 is in
        // the right room but has the kind that follows the category, so a change of the room's
        // price must pass it by.
        for (const char *r : {"1:0:0:1:2:3:10", "2:0:0:1:2:3:11", "3:0:0:2:2:3:10"})
            InsertRow(m.Conn(), QString::fromLatin1(r));
        m.Env.Msgs().QueueAnswer(mrNo);
        // A declined question also answers true: the user's decision is no failure, and the rows
        // keep their code.
        QVERIFY(UpdateLeistKontoSteuerKz(pkObjekt, 12, 2, Day(1), 3));
        QCOMPARE(Rows(m.Conn()), (QStringList {"1:2:0", "2:2:0", "3:2:0"}));
        QVERIFY(UpdateLeistKontoSteuerKz(pkObjekt, 12, 2, Day(1), 3));
        QCOMPARE(Rows(m.Conn()), (QStringList {"1:3:0", "2:2:0", "3:2:0"}));
        m.Env.Msgs().Clear();
        // Nothing left to change: no question; other kinds of price do nothing.
        QVERIFY(UpdateLeistKontoSteuerKz(pkObjekt, 12, 2, Day(1), 3));
        QVERIFY(UpdateLeistKontoSteuerKz(pkLeistung, 12, 2, Day(1), 3));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // Category DZ changes from code 2 to 3: positions 1 and 2 of booking 1 and 3 of booking 2.
    // Another desk holds booking 2 (on SQLite the database) whenever the follow-up begins, as
    // often as holds says, past the wait: the follow-up's message tells what stands, counted
    // anew, and offers to repeat it; the other desk lets go while it is shown (and, with
    // invoices, invoiced position 3 in its first hold). answers: to the offers in turn; a
    // repeat carried out says what it moved.
    void taxCodeFollowUpBlockedIsOfferedAgain_data()
    {
        QTest::addColumn<int>("holds");
        QTest::addColumn<bool>("invoices");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("keptText");
        const QString keptBoth = QStringLiteral(
            "3 offene Positionen der Buchungen Nr. 1 und 2 behalten das bisherige "
            "Steuerkennzeichen 2; der Preis hat das Steuerkennzeichen 3. Rechnungen über diese "
            "Positionen weisen die Steuer nach dem bisherigen Steuerkennzeichen aus.");
        // Position 4 belongs to reservation 11 with category EZ. It keeps code 2 in both lists and
        // shows that a repeat does not reach further than the first try.
        const QStringList kept {"1:2:0", "2:2:0", "3:2:0", "4:2:0"};
        const QStringList followed {"1:3:0", "2:3:0", "3:3:0", "4:2:0"};
        QTest::addColumn<QString>("movedText");
        const QString movedAll = QStringLiteral("Die 3 offenen Positionen wurden auf das "
                                                "Steuerkennzeichen 3 umgestellt.");
        QTest::newRow("blocked, repeated")
            << 1 << false << QList<int> {mrYes} << followed << QString() << movedAll;
        QTest::newRow("blocked twice, repeated twice")
            << 2 << false << QList<int> {mrYes, mrYes} << followed << QString() << movedAll;
        QTest::newRow("blocked, given up")
            << 1 << false << QList<int> {mrNo} << kept << keptBoth << QString();
        QTest::newRow("blocked again after a repeat, given up")
            << 2 << false << QList<int> {mrYes, mrNo} << kept << keptBoth << QString();
        QTest::newRow("invoiced meanwhile, repeated")
            << 1 << true << QList<int> {mrYes} << QStringList {"1:3:0", "2:3:0", "3:2:0", "4:2:0"}
            << QString()
            << QStringLiteral("Die 2 offenen Positionen wurden auf das Steuerkennzeichen 3 "
                              "umgestellt.");
        // Position 3 was invoiced during the hold and is no longer open. The text therefore speaks
        // of two positions of booking 1 alone, and booking 2 is not mentioned.
        QTest::newRow("invoiced meanwhile, given up")
            << 1 << true << QList<int> {mrNo} << kept
            << QStringLiteral("2 offene Positionen der Buchung Nr. 1 behalten das bisherige "
                              "Steuerkennzeichen 2; der Preis hat das Steuerkennzeichen 3. "
                              "Rechnungen über diese Positionen weisen die Steuer nach dem "
                              "bisherigen Steuerkennzeichen aus.")
            << QString();
    }
    void taxCodeFollowUpBlockedIsOfferedAgain()
    {
        QFETCH(int, holds);
        QFETCH(bool, invoices);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, expected);
        QFETCH(QString, keptText);
        QFETCH(QString, movedText);
        const bool pg = TestOnPostgres();
        TTestDataModule m(
            QString(),
            kReservations + LkBuchungen()
                + QStringList {QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJTYP, "
                                              "RES_OBJ) values (12, 2, 'DZ', 15)")});
        // InsertRow() puts the rows into booking 1. The update below moves position 3 to booking
        // 2, the one the other desk locks.
        for (const char *r : {"1:0:0:2:2:3:10", "2:0:0:2:2:4:10", "3:0:0:2:2:4:12", "4:0:0:2:2:4:11"})
            InsertRow(m.Conn(), QString::fromLatin1(r));
        SqlRun(m.Conn(), QStringLiteral("update LEISTKONTO set LK_BUCHNR = 2 where LK_RESNR = 12"));

        // This workstation gives up after a twentieth of a second instead of the program's wait.
        struct TShortWait
        {
            QSqlDatabase db;
            bool pg;
            void Set(int ms) const
            {
                SqlRun(db, pg ? QStringLiteral("SET lock_timeout = %1").arg(ms)
                              : QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
            }
            // Restores the normal wait even when a failed check leaves the test early. The object
            // is declared after m, so the connection is still there when this runs.
            ~TShortWait() { Set(EDatabaseError::BusyWaitSeconds * 1000); }
        } wait {m.Conn(), pg};
        // The messages go on naming BusyWaitSeconds; the shorter wait speeds up the test and does
        // not change their text.
        wait.Set(50);

        // A second connection plays the other desk. On PostgreSQL it locks the row of booking 2,
        // while on SQLite its open transaction is enough to hold the database.
        const QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("andererPlatz"));
        const QString lockSql = QStringLiteral("select BUCH_NR from BUCH where BUCH_NR = 2 for update");
        int held = 0;
        bool holding = false;
        bool busy = false; // the other desk's own statements pass the hook
        // Ends the hold. held has already been raised when the hold began, so held == 1 means the
        // first one, the only one in which position 3 is invoiced; that change needs a commit,
        // whereas the other holds leave nothing behind.
        auto let = [&] {
            busy = true;
            if (invoices && held == 1) {
                SqlRun(other, QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1 where "
                                             "LK_POS = 3"));
                DbCommit(other);
            } else {
                DbRollback(other);
            }
            holding = false;
            busy = false;
        };
        // The hook runs before a statement is carried out, so the other desk can take its lock
        // just ahead of the follow-up's own BEGIN.
        BeforeSqlStatement = [&](const QString &sql) {
            if (busy)
                return;
            if (holding) {
                // Once the follow-up gave up (its rollback, or on SQLite the statement after
                // its BEGIN failed) the other desk is done.
                if (sql.startsWith(u"ROLLBACK", Qt::CaseInsensitive) || !DDBasic->InTransaction())
                    let();
                return;
            }
            // With holds = 2, the first and second BEGIN each meet a lock taken here, and the
            // third finds held equal to holds and goes through.
            if (held < holds && sql.startsWith(u"BEGIN", Qt::CaseInsensitive)) {
                // The BEGIN of the other desk passes this hook as well. Without the flag it would
                // be taken for another start of the follow-up.
                busy = true;
                DbBeginTransaction(other);
                if (pg)
                    SqlRun(other, lockSql);
                ++held;
                holding = true;
                busy = false;
            }
        };
        // Declared after wait, so it is destroyed first: the statement that restores the wait then
        // runs without the hook and without the locals the hook refers to.
        struct THookOff
        {
            ~THookOff() { BeforeSqlStatement = nullptr; }
        } hookOff;

        // While the offer is shown no transaction is open and nothing is locked.
        QStringList lockedWhileAsked;
        // Texts shown while something was locked are collected instead of checked on the spot,
        // because a QVERIFY inside this callback would leave the callback and not the test. busy
        // keeps the probing statements of the other desk out of the hook.
        m.Env.Msgs().WhileShown = [&](const TMsgRequest &request) {
            busy = true;
            if (DDBasic->InTransaction() || !TakesLockAtOnce(other, lockSql))
                lockedWhileAsked << request.Text;
            busy = false;
        };
        // The first answer goes to the opening question; the answers to the offers follow in turn.
        m.Env.Msgs().QueueAnswer(mrYes);
        for (int answer : answers)
            m.Env.Msgs().QueueAnswer(answer);

        const bool done = UpdateLeistKontoSteuerKz(pkObjektTyp, QStringLiteral("DZ"), 2, Day(3), 3);
        BeforeSqlStatement = nullptr;

        QCOMPARE(held, holds);
        // The follow-up answers false just when the user gives up, and those are the cases with a
        // text about what was kept.
        QCOMPARE(done, keptText.isEmpty());
        QCOMPARE(Rows(m.Conn()), expected);
        QCOMPARE(lockedWhileAsked, QStringList());
        QStringList texts {QStringLiteral("Es wurden 3 Positionen gefunden, die von der Änderung "
                                          "des Steuerkennzeichens betroffen sind. Möchten Sie "
                                          "diese Positionen aktualisieren ?")};
        // There is one offer for each answer. With an invoice made in the first hold, the other
        // desk has let go before the positions are counted anew, so the offers name 2 and not 3.
        for (int n = 0; n < answers.size(); ++n)
            texts << QStringLiteral(
                         "Die offenen Positionen konnten nicht auf das Steuerkennzeichen 3 "
                         "umgestellt werden: Die Datenbank war %1 Sekunden lang durch eine "
                         "andere Speicherung belegt (zum Beispiel eine Übertragung im "
                         "Hintergrund).\n\nDas Steuerkennzeichen des Preises wurde gespeichert; "
                         "die %2 offenen Positionen tragen noch das bisherige Steuerkennzeichen 2. "
                         "Möchten Sie sie jetzt noch einmal aktualisieren?")
                         .arg(EDatabaseError::BusyWaitSeconds)
                         .arg(invoices ? 2 : 3);
        if (!keptText.isEmpty())
            texts << keptText;
        if (!movedText.isEmpty())
            texts << movedText;
        QCOMPARE(m.Env.Msgs().Texts(), texts);
        // The offers are warnings that ask; giving up is told, and so is a repeat's success.
        const QList<TMsgRequest> &requests = m.Env.Msgs().Requests();
        // Request 0 is the opening question, so the offers start at 1 and the closing message
        // follows them.
        for (int n = 1; n <= answers.size(); ++n) {
            QCOMPARE(int(requests[n].DlgType), int(mtWarning));
            QCOMPARE(requests[n].Buttons, mbYes | mbNo);
        }
        QCOMPARE(requests.last().Buttons, int(mbOK));
        if (!movedText.isEmpty())
            QCOMPARE(int(requests.last().DlgType), int(mtInformation));
    }

    // The follow-up failed once (the connection broke at its first write); while its offer to
    // repeat is shown, another desk invoices, cancels or deletes positions it counted (category
    // DZ, code 2 to 3, from day 3). The repeat moves what is still open and says what became of
    // each position asked about: invoices beyond twenty in the details.
    // rows: "pos:oberpos:parent:kind:taxcode:day:reservation"; meanwhile: "pos:invoice" (an
    // invoice of that number), "pos:storno" or "pos:deleted".
    void taxCodeRepeatSaysWhatBecameOfThePositions_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("meanwhile");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("warns");
        // Three positions went to two invoices. The report names each number once and in order, 7
        // and 8, and accounts for all six positions: 1 moved, 3 invoiced, 1 cancelled, 1 deleted.
        QTest::newRow("invoiced, cancelled and deleted")
            << QStringList {"1:0:0:2:2:3:10", "2:0:0:2:2:3:10", "3:0:0:2:2:4:10",
                            "4:0:0:2:2:4:10", "5:0:0:2:2:5:10", "6:0:0:2:2:5:10"}
            << QStringList {"1:8", "2:7", "3:8", "4:storno", "5:deleted"}
            << QStringLiteral("1 der 6 offenen Positionen wurde auf das Steuerkennzeichen 3 "
                              "umgestellt. 3 davon wurden inzwischen mit dem bisherigen "
                              "Steuerkennzeichen 2 abgerechnet, auf den Rechnungen Nr. 7 und 8. "
                              "1 davon wurde inzwischen storniert. 1 davon wurde inzwischen "
                              "gelöscht.")
            << QString() << true;
        QTest::newRow("all invoiced on one invoice")
            << QStringList {"1:0:0:2:2:3:10", "2:0:0:2:2:4:10"} << QStringList {"1:7", "2:7"}
            << QStringLiteral("Keine der 2 offenen Positionen wurde auf das Steuerkennzeichen 3 "
                              "umgestellt. 2 davon wurden inzwischen mit dem bisherigen "
                              "Steuerkennzeichen 2 abgerechnet, auf der Rechnung Nr. 7.")
            << QString() << true;
        // A night of a stay invoiced: the stay keeps one code, the old one.
        QTest::newRow("a group that took an invoiced position")
            << QStringList {"10:0:1:2:2:3:10", "11:10:0:2:2:3:10", "12:10:0:2:2:4:10"}
            << QStringList {"11:9"}
            << QStringLiteral("Keine der 3 offenen Positionen wurde auf das Steuerkennzeichen 3 "
                              "umgestellt. 1 davon wurde inzwischen mit dem bisherigen "
                              "Steuerkennzeichen 2 abgerechnet, auf der Rechnung Nr. 9. 2 davon "
                              "tragen weiterhin das bisherige Steuerkennzeichen 2; Rechnungen "
                              "über diese Positionen weisen die Steuer nach dem bisherigen "
                              "Steuerkennzeichen aus.")
            << QString() << true;
        QStringList many;
        QStringList invoiced;
        QStringList numbers;
        // Positions 1 to 22 get the invoices 101 to 122, and position 23 stays open, so the repeat
        // still has one to move.
        for (int n = 1; n <= 23; ++n) {
            many << QStringLiteral("%1:0:0:2:2:3:10").arg(n);
            if (n <= 22) {
                invoiced << QStringLiteral("%1:%2").arg(n).arg(100 + n);
                numbers << QString::number(100 + n);
            }
        }
        // The message names the first 20 numbers and gives the rest as a count, 22 - 20 = 2. The
        // details hold the full list, the first 20 included.
        QTest::newRow("invoiced on 22 invoices")
            << many << invoiced
            << QStringLiteral("1 der 23 offenen Positionen wurde auf das Steuerkennzeichen 3 "
                              "umgestellt. 22 davon wurden inzwischen mit dem bisherigen "
                              "Steuerkennzeichen 2 abgerechnet, auf den Rechnungen Nr. %1 und 2 "
                              "weiteren (alle in den Details).")
                   .arg(numbers.mid(0, 20).join(QStringLiteral(", ")))
            << QStringLiteral("Rechnungen Nr. ") + numbers.join(QStringLiteral(", ")) << true;
        // A single position has its own wording without a number. Nothing was lost to the other
        // desk, so this report is information and not a warning.
        QTest::newRow("nothing meanwhile")
            << QStringList {"1:0:0:2:2:3:10"} << QStringList()
            << QStringLiteral("Die offene Position wurde auf das Steuerkennzeichen 3 umgestellt.")
            << QString() << false;
    }
    void taxCodeRepeatSaysWhatBecameOfThePositions()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, meanwhile);
        TTestDataModule m(QString(), kReservations + LkBuchungen());
        for (const QString &r : rows)
            InsertRow(m.Conn(), r);
        bool failed = false;
        // Fails the first update and lets later ones pass. The rows are inserted before the hook
        // is set, and the other desk writes after the failure, so neither one triggers it.
        BeforeSqlStatement = [&](const QString &sql) {
            if (!failed && sql.startsWith(QStringLiteral("update LEISTKONTO"))) {
                failed = true;
                throw EDatabaseError(
                    QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen."));
            }
        };
        struct THookOff
        {
            ~THookOff() { BeforeSqlStatement = nullptr; }
        } hookOff;
        const QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("andererPlatz"));
        // The callback runs for each message. It acts on the offer to repeat alone, so the opening
        // question still counts every position as open.
        m.Env.Msgs().WhileShown = [&](const TMsgRequest &request) {
            if (!request.Text.contains(QStringLiteral("noch einmal aktualisieren")))
                return;
            for (const QString &change : meanwhile) {
                const QString pos = change.section(u':', 0, 0);
                // "1:8" gives position 1 and invoice 8. The words differ from those of
                // InsertRow(): storno sets LK_STORNIERT here, and deleted removes the row
                // altogether.
                const QString what = change.section(u':', 1);
                if (what == u"storno")
                    SqlRun(other,
                           QStringLiteral("update LEISTKONTO set LK_STORNIERT = 1 where "
                                          "LK_POS = %1")
                               .arg(pos));
                else if (what == u"deleted")
                    SqlRun(other,
                           QStringLiteral("delete from LEISTKONTO where LK_POS = %1").arg(pos));
                else
                    SqlRun(other,
                           QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                          "LK_ABGERECHNETAUF = %1 where LK_POS = %2")
                               .arg(what, pos));
            }
        };
        // One answer is for the opening question and one for the offer to repeat. The report that
        // follows has just an OK button.
        m.Env.Msgs().QueueAnswer(mrYes);
        m.Env.Msgs().QueueAnswer(mrYes);
        QVERIFY(UpdateLeistKontoSteuerKz(pkObjektTyp, QStringLiteral("DZ"), 2, Day(3), 3));
        BeforeSqlStatement = nullptr;
        QVERIFY(failed);
        const QList<TMsgRequest> &requests = m.Env.Msgs().Requests();
        QCOMPARE(requests.size(), 3);
        // The offer is compared with rows.size(), so every row of a test case has to qualify for
        // the change: category DZ, code 2, day 3 or later.
        QVERIFY2(requests[1].Text.contains(
                     QStringLiteral("die %1 offenen Positionen tragen noch").arg(rows.size()))
                     || (rows.size() == 1
                         && requests[1].Text.contains(QStringLiteral("die offene Position"))),
                 qPrintable(requests[1].Text));
        QTEST(requests[2].Text, "report");
        QTEST(requests[2].Details, "details");
        QCOMPARE(requests[2].Buttons, int(mbOK));
        QFETCH(bool, warns);
        QCOMPARE(int(requests[2].DlgType), int(warns ? mtWarning : mtInformation));
    }

    // The positions cannot be counted (the connection failed at the count after the price's
    // save): the follow-up says what stands and offers to try again; tried, it counts and asks
    // as at first.
    void taxCodeFollowUpThatCannotCountIsOfferedAgain_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("tried again") << int(mrYes) << QStringList {"1:3:0", "2:2:0"};
        QTest::newRow("given up") << int(mrNo) << QStringList {"1:2:0", "2:2:0"};
    }
    void taxCodeFollowUpThatCannotCountIsOfferedAgain()
    {
        QFETCH(int, answer);
        TTestDataModule m(QString(), kReservations + LkBuchungen());
        for (const char *r : {"1:0:0:2:2:3:10", "2:0:0:2:2:3:11"})
            InsertRow(m.Conn(), QString::fromLatin1(r));
        bool failed = false;
        // The query that counts the positions joins RES, which is how the hook recognises it. It
        // fails once, so a second attempt can count.
        BeforeSqlStatement = [&](const QString &sql) {
            if (!failed && sql.contains(QStringLiteral("join RES"))) {
                failed = true;
                throw EDatabaseError(QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen."));
            }
        };
        struct THookOff
        {
            ~THookOff() { BeforeSqlStatement = nullptr; }
        } hookOff;
        // The only queued answer is for the offer to try again. When the count then succeeds, the
        // question about the one position gets the recorder's own reply.
        m.Env.Msgs().QueueAnswer(answer);
        const bool done = UpdateLeistKontoSteuerKz(pkObjektTyp, QStringLiteral("DZ"), 2, Day(3), 3);
        BeforeSqlStatement = nullptr;
        QCOMPARE(done, answer == mrYes);
        QTEST(Rows(m.Conn()), "expected");
        QStringList texts {QStringLiteral(
            "Die offenen Positionen mit dem Steuerkennzeichen 2 konnten nicht ermittelt werden: "
            "Die Verbindung zur Datenbank ist unterbrochen.\n\nDas Steuerkennzeichen des Preises "
            "wurde gespeichert; offene Positionen tragen noch das bisherige Steuerkennzeichen 2. "
            "Möchten Sie es jetzt noch einmal versuchen?")};
        // The second text depends on the answer: after a yes the normal question appears, and
        // after a no the message says which code the positions keep, without a number, since none
        // could be counted.
        texts << (answer == mrYes
                      ? QStringLiteral("Es wurden 1 Positionen gefunden, die von der Änderung des "
                                       "Steuerkennzeichens betroffen sind. Möchten Sie diese "
                                       "Positionen aktualisieren ?")
                      : QStringLiteral("Die offenen Positionen behalten das bisherige "
                                       "Steuerkennzeichen 2; der Preis hat das Steuerkennzeichen "
                                       "3. Rechnungen über diese Positionen weisen die Steuer "
                                       "nach dem bisherigen Steuerkennzeichen aus."));
        QCOMPARE(m.Env.Msgs().Texts(), texts);
    }

    void priceEditorsFollowTheirNewCode_data()
    {
        QTest::addColumn<int>("kenner");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("category") << int(pkObjektTyp) << "DZ" << QStringList {"1:2:0", "2:4:0"};
        QTest::newRow("room") << int(pkObjekt) << "12" << QStringList {"1:4:0", "2:2:0"};
        QTest::newRow("room rate does nothing")
            << int(pkRoomRate) << "12" << QStringList {"1:2:0", "2:2:0"};
    }
    void priceEditorsFollowTheirNewCode()
    {
        QFETCH(int, kenner);
        QFETCH(QString, key);
        TTestDataModule m(QString(), kReservations + LkBuchungen());
        // Both rows lie on reservation 10 and differ in kind. The category reaches the row of kind
        // 2 and the room the row of kind 1, so each price has to leave the other row alone.
        InsertRow(m.Conn(), QStringLiteral("1:0:0:1:2:3:10"));
        InsertRow(m.Conn(), QStringLiteral("2:0:0:2:2:3:10"));
        TPreis preis;
        // The key of a category is text, while the other kinds use a number; the table keeps both
        // as text and converts here.
        preis.SetKeyValues(QStringLiteral("STANDARD"), TPreisKenner(kenner),
                           kenner == pkObjektTyp ? QVariant(key) : QVariant(key.toInt()));
        preis.SteuerKZ = 4;
        // The new code comes from the price itself, 4, and the old one is passed in as 2. A kind
        // of price without a follow-up still answers true.
        QVERIFY(UpdatePreisSteuerKz(preis, 2, Day(1)));
        QTEST(Rows(m.Conn()), "expected");
    }

    // A stored stay split at a date: the new parent gets a number, its nights move to it, and
    // deleting that unsaved parent still deletes the stored nights it took.
    void splitStoredParentIsStoredAndDeletedWhole_data()
    {
        QTest::addColumn<bool>("deleteNewParent");
        QTest::newRow("split and saved") << false;
        QTest::newRow("split, new parent deleted") << true;
    }
    void splitStoredParentIsStoredAndDeletedWhole()
    {
        QFETCH(bool, deleteNewParent);
        TTestDataModule m(QString(), LkBuchungen());
        {
            TLeistKonten set;
            TLeistKonto *k = set.GetKonto(1, 10, -1, 0, nullptr);
            TLeistKontoPos *parent = k->AddPos(NewPos(LKA_UNKNOWN, 1, 0, QStringLiteral("Logis")));
            QList<TLeistKontoPos *> nights;
            for (int d = 1; d <= 4; ++d)
                nights << k->AddPos(
                    NewPos(LKA_LOGISOBJTYP, d, 70, QStringLiteral("Nacht %1").arg(d)));
            QVERIFY(AddUnterPosToOberPos(k, nights, parent, false));
            QVERIFY(k->SaveKonto());
            // Four nights and their parent make five numbers, drawn by the save of this one
            // account.
            QCOMPARE(Counter(m.Conn()), 5);
        }
        TLeistKonten set;
        QVERIFY(set.LoadKonten(1));
        TLeistKonto *k = set.KontoList.front().get();
        // Nights 1 and 2 move to a new parent that comes first in the list, and the stored parent
        // keeps nights 3 and 4. The new parent has no row yet, but its nights do.
        k->ResolveTil(Day(2));
        QCOMPARE(int(k->PosList.size()), 2);
        TLeistKontoPos *split = k->PosList.front().get();
        QVERIFY(split->IsNew);
        if (deleteNewParent) {
            TLeistKontoPos *st = nullptr;
            QVERIFY(k->DeletePos(split, nullptr, st, false));
        }
        // The stored nights under the deleted parent have to be found here even though that parent
        // was never stored. Otherwise their rows would stay behind.
        QVERIFY(set.SaveKonten());
        QVERIFY(set.LoadKonten(1));
        // The account is fetched again after the reload, since the load fills the set anew.
        k = set.KontoList.front().get();
        QStringList shape;
        for (const auto &p : k->PosList)
            shape
                << QStringLiteral("%1:%2:%3").arg(p->Text).arg(p->GetUnterPosCount()).arg(p->Summe);
        const QStringList expected = deleteNewParent ? QStringList {"Logis:2:140"}
                                                     : QStringList {"Logis:2:140", "Logis:2:140"};
        QCOMPARE(shape, expected);
        // Kept, there are two parents and four nights, 6 rows. Deleted, the stored parent and its
        // two nights remain, 3 rows.
        QCOMPARE(Count(m.Conn()), deleteNewParent ? 3 : 6);
        QCOMPARE(k->PosList.back()->UnterPosList.front()->Text, QStringLiteral("Nacht 3"));
    }

    // A worker thread's save runs on the worker's own connection: it neither joins nor waits
    // for the reception's transaction to decide its fate.
    void aWorkerSavesOnItsOwnConnection()
    {
        TTestDataModule m(QString(), LkBuchungen());
        TLeistKonten mine;
        AddFivePositions(*mine.GetKonto(1, 10, -1, 0, nullptr));
        // The save of mine runs inside this transaction, so it reports success although its rows
        // disappear with the rollback below.
        DDBasic->BeginTrans();
        QVERIFY(mine.SaveKonten());
        bool workerSaved = false;
        std::thread worker([&] {
            TLeistKonten set;
            AddFivePositions(*set.GetKonto(2, 10, -1, 0, nullptr));
            // The result is carried out in a variable and checked after join(), because a test
            // macro inside the thread would not end the test function.
            workerSaved = set.SaveKonten();
        });
        // The rollback has to come before join(). SQLite lets one connection write at a time, so
        // the worker may be waiting for this transaction; joining first would keep the lock until
        // the worker gives up.
        DDBasic->RollbackTrans();
        worker.join();
        QVERIFY(workerSaved);
        QCOMPARE(Count(m.Conn(), QStringLiteral("LK_BUCHNR = 2")), 5);
        QCOMPARE(Count(m.Conn(), QStringLiteral("LK_BUCHNR = 1")), 0);
    }

    void numberBlocksOfTwoWorkstationsNeverMeet()
    {
        const int perProcess = 60;
        QList<int> saved;
        // Makes the bookings 1000 to 1059 and 2000 to 2059, one range for each process, so a
        // booking tells later which saver wrote it.
        for (int i = 0; i < 2; ++i)
            for (int b = 0; b < perProcess; ++b)
                saved << 1000 * (i + 1) + b;
        TTestDataModule m(QString(), LkBuchungen(saved));
        QList<QProcess *> savers;
        for (int i = 0; i < 2; ++i) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("GASTRION_LK_DATA"), m.Db->DataDir());
            env.insert(QStringLiteral("GASTRION_LK_FIRST"), QString::number(1000 * (i + 1)));
            env.insert(QStringLiteral("GASTRION_LK_COUNT"), QString::number(perProcess));
            p->setProcessEnvironment(env);
            // Starts this same executable. The environment set above sends it into RunSaver()
            // instead of the tests. Both processes are started before either is waited for, so
            // that their saves overlap.
            p->start(QCoreApplication::applicationFilePath(), {});
            savers << p;
        }
        for (QProcess *p : savers) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
        }
        // 2 * 60 * 5 = 600 rows, and the counter ends at 600 too: no number was drawn twice and
        // none was left out.
        QCOMPARE(Count(m.Conn()), 2 * perProcess * 5);
        QCOMPARE(Counter(m.Conn()), 2 * perProcess * 5);
        // Every save holds one block of five numbers in a row, its children under its parent.
        QSqlQuery q = SqlRun(m.Conn(),
                             QStringLiteral("select LK_BUCHNR, min(LK_POS), max(LK_POS), count(*) "
                                            "from LEISTKONTO group by LK_BUCHNR"));
        int bookings = 0;
        while (q.next()) {
            ++bookings;
            // Five rows whose lowest and highest numbers differ by 4 are five numbers in a row,
            // for example 11 to 15. A number from the other process in between would widen the
            // span.
            QCOMPARE(q.value(2).toInt() - q.value(1).toInt(), 4);
            QCOMPARE(q.value(3).toInt(), 5);
        }
        QCOMPARE(bookings, 2 * perProcess);
        // Counts children whose parent is missing or belongs to another booking, which would mean
        // that numbers were mixed up between the two savers.
        QCOMPARE(
            Count(m.Conn(),
                  QStringLiteral(
                      "LK_OBERPOS <> 0 and not exists (select 1 from LEISTKONTO p where p.LK_POS = "
                      "LEISTKONTO.LK_OBERPOS and p.LK_BUCHNR = LEISTKONTO.LK_BUCHNR)")),
            0);
    }
};

int main(int argc, char *argv[])
{
    // The variable decides the role of the process and is checked before the test runner starts,
    // so a saver never runs the tests and starts no savers of its own.
    if (qEnvironmentVariableIsSet("GASTRION_LK_DATA")) {
        QCoreApplication app(argc, argv);
        try {
            return RunSaver();
        } catch (const std::exception &e) {
            // The text goes to the error output of the saver. The parent sees the exit code 1 and
            // fails its check.
            QTextStream(stderr) << ExceptionText(e) << '\n';
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    TestLeistKonten t;
    return ExecWithTimes(&t, argc, argv);
}
#include "tst_leistkonten.moc"
