/*
 * Two bookings start from the same reservations; one gets its copies through n separate AddRes
 * calls, the other through the AddRes overload that takes a count. A third booking is saved first
 * and occupies a room in the database, so both have to plan around it. The messages raised by
 * either way are compared, then the in-memory state that Zustand flattens into text lines. The
 * test saves neither of the compared bookings, so the second one meets the same stored occupancy
 * as the first.
 */
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/testdb.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Day numbers start at 1: d = 1 is 1 April 2027 and d = 3 is 3 April.
TDateTime AnzahlDay(int d)
{
    return TDateTime::fromDate(QDate(2027, 4, 1)).addDays(d - 1);
}

// Four double rooms and a single room.
const QStringList kAnzahlSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (102, 2, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (103, 3, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (104, 4, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (201, 5, 'EZ')",
    "update KND set KND_NAME1 = 'Muster' where KND_NR = 1",
};

// A reservation the booking holds before the copies are added: category, first and last day,
// wished room, and whether it waits for a room.
struct TVorher
{
    // Wunsch = 0 stands for no wished room. Bis is the departure day, so the default 1 to 3 covers
    // two nights.
    QString Typ;
    int Von = 1, Bis = 3, Wunsch = 0;
    bool Wartet = false;
};

// Fixes the arguments that do not vary. They must stay equal to those of the counted AddRes call
// in the test, or the two ways would differ in more than the count.
void AddOne(TBuchung &b, const QString &typ, int von, int bis, int wunsch, double preis)
{
    b.AddRes(rtFest, AnzahlDay(von), AnzahlDay(bis), typ, TDateTime(), wunsch, false, 2, 0, 0, 2,
             0, 0, 0, QStringLiteral("STANDARD"), preis);
}

// Everything the booking holds in memory that the rooms and the lodging decide: per reservation
// its room and waiting mark, per account its live positions with their room.
QStringList Zustand(const TBuchung &b)
{
    QStringList rows;
    // The two bookings own different objects, so pointers cannot be compared. An account is named
    // by the index of its reservation in ReservList instead, and by -1 when its reservation is
    // null or not in the list.
    auto indexOf = [&](const TReserv *r) {
        for (size_t i = 0; i < b.ReservList.size(); ++i)
            if (b.ReservList[i].get() == r)
                return int(i);
        return -1;
    };
    for (const auto &r : b.ReservList)
        rows << QStringLiteral("res %1 %2").arg(r->ObjNr).arg(r->WarteListe ? "wartet" : "");
    // A deleted or cancelled position still gets a row, marked "weg", so a difference in those
    // shows as well. The day of the month is enough for the dates because the test days lie in one
    // month.
    auto pos = [&](const TLeistKontoPos &p, const QString &indent) {
        rows << QStringLiteral("%1%2 %3 %4-%5 %6x %7 %8 %9")
                    .arg(indent)
                    .arg(int(p.LSTArt))
                    .arg(p.ZObjNr)
                    .arg(p.von.date().day())
                    .arg(p.bis.date().day())
                    .arg(p.Menge)
                    .arg(p.Summe)
                    .arg(p.Text)
                    .arg(p.Deleted || p.Storno || p.Storniert ? "weg" : "");
    };
    if (b.Konten)
        for (const auto &k : b.Konten->KontoList) {
            rows << QStringLiteral("konto %1").arg(indexOf(k->resRef));
            // Sub-positions follow their parent with an indent of two spaces, so a position that
            // changes its level changes the result.
            for (const auto &p : k->PosList) {
                pos(*p, QString());
                for (const auto &c : p->UnterPosList)
                    pos(*c, QStringLiteral("  "));
            }
        }
    return rows;
}

} // namespace

// QFETCH and addColumn need the type registered, and the macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(TVorher)

// "Anzahl" n adds n equal reservations at once: they end exactly as n single additions would,
// rooms, waiting list and lodging alike.
class TestBuchungAnzahl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void copiesEndAsSingleAdditions_data()
    {
        QTest::addColumn<QList<TVorher>>("vorher");
        QTest::addColumn<int>("anzahl");
        QTest::addColumn<int>("wunsch");
        QTest::addColumn<int>("von");
        QTest::newRow("empty booking") << QList<TVorher> {} << 3 << 0 << 1;
        QTest::newRow("one copy") << QList<TVorher> {} << 1 << 0 << 1;
        // Of the four double rooms one is taken by the other booking, so at most three of the six
        // copies can get a room.
        QTest::newRow("more copies than rooms") << QList<TVorher> {} << 6 << 0 << 1;
        QTest::newRow("a wished room") << QList<TVorher> {} << 3 << 103 << 1;
        // The copies run from day 2 to day 4 and meet the other booking's stay in 104 in their
        // first night.
        QTest::newRow("a wished room taken elsewhere") << QList<TVorher> {} << 2 << 104 << 2;
        QTest::newRow("rooms of the booking before and after")
            << QList<TVorher> {{"DZ", 1, 2, 0, false}, {"DZ", 2, 5, 102, false},
                               {"EZ", 1, 3, 0, false}}
            << 3 << 0 << 1;
        QTest::newRow("equal rooms in the booking")
            << QList<TVorher> {{"DZ", 1, 3, 0, false}, {"DZ", 1, 3, 0, false}} << 2 << 0 << 1;
        // Four reservations compete for three free double rooms, so the shortage exists before the
        // first copy is added.
        QTest::newRow("the booking is short of rooms")
            << QList<TVorher> {{"DZ", 1, 3, 0, false}, {"DZ", 1, 3, 0, false},
                               {"DZ", 1, 3, 0, false}, {"DZ", 1, 3, 0, false}}
            << 2 << 0 << 1;
        // Taken off its room by hand while rooms are free: each single addition may give it one.
        QTest::newRow("a room of the booking waits")
            << QList<TVorher> {{"DZ", 1, 3, 0, true}} << 3 << 0 << 1;
    }
    void copiesEndAsSingleAdditions()
    {
        QFETCH(QList<TVorher>, vorher);
        QFETCH(int, anzahl);
        QFETCH(int, wunsch);
        QFETCH(int, von);
        TTestDataModule m(QString(), kAnzahlSetup);
        // Another booking holds room 104 on days 1 and 2.
        TBuchung other;
        other.KndNr = 1;
        AddOne(other, QStringLiteral("DZ"), 1, 3, 104, 80);
        // The compared bookings share no object with this one; its hold on room 104 reaches them
        // through the database, hence the save.
        QVERIFY(other.SaveBuchung());
        auto prepare = [&](TBuchung &b) {
            b.KndNr = 1;
            for (const TVorher &v : vorher)
                AddOne(b, v.Typ, v.Von, v.Bis, v.Wunsch, 70);
            // A second pass, after the additions are done, because a later AddRes could give the
            // waiting reservation a room again. The index works because the booking started empty
            // and got one reservation per entry.
            for (qsizetype i = 0; i < vorher.size(); ++i)
                if (vorher[i].Wartet) {
                    b.ReservList[size_t(i)]->ObjNr = 0;
                    b.ReservList[size_t(i)]->WarteListe = true;
                }
        };
        TBuchung single;
        prepare(single);
        // The message list keeps growing, so its length is noted after prepare; mid(mark) then
        // yields just what the additions raised.
        qsizetype mark = m.Env.Msgs().Texts().size();
        for (int i = 0; i < anzahl; ++i)
            AddOne(single, QStringLiteral("DZ"), von, von + 2, wunsch, 80);
        const QStringList singleMsgs = m.Env.Msgs().Texts().mid(mark);

        TBuchung copies;
        prepare(copies);
        mark = m.Env.Msgs().Texts().size();
        const std::vector<TReserv *> added
            = copies.AddRes(anzahl, rtFest, AnzahlDay(von), AnzahlDay(von + 2),
                            QStringLiteral("DZ"), TDateTime(), wunsch, false, 2, 0, 0, 2, 0, 0, 0,
                            QStringLiteral("STANDARD"), 80);
        QCOMPARE(m.Env.Msgs().Texts().mid(mark), singleMsgs);
        QCOMPARE(int(added.size()), anzahl);
        // The result must point to the booking's own objects, in order, behind the earlier ones:
        // with two earlier reservations added[0] is ReservList[2].
        for (int i = 0; i < anzahl; ++i)
            QCOMPARE(added[size_t(i)], copies.ReservList[size_t(vorher.size() + i)].get());
        QCOMPARE(Zustand(copies), Zustand(single));
    }
};

QTEST_MAIN(TestBuchungAnzahl)
#include "tst_buchunganzahl.moc"
