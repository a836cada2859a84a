#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/tageslisten.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Day 1 is the first of March 2027.
TDateTime TLDay(int d)
{
    return TDateTime::fromDate(QDate(2027, 3, 1)).addDays(d - 1);
}

// Rooms 101, 102, 103, 104 of category DZ and 201 of EZ; customers 1 Muster, 2 Gast, 3 Zweit,
// 4 Adler, 5 Zander.
QStringList TLTagesSetup()
{
    return kBookingSetup
        + QStringList {
            "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (103, 4, 'DZ')",
            "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (104, 5, 'DZ')",
            "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (4, 0, 'Adler', 'Ida')",
            "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (5, 0, 'Zander', 'Udo')",
        };
}

TDateTime TLAt(int day, int hour)
{
    return TDateTime::fromMSecs(TLDay(day).msecs() + hour * 3600000LL);
}

void TagesRow(const QString &sql, const QVariantList &values)
{
    auto q = DDBasic->NewCommand(sql);
    for (int i = 0; i < values.size(); ++i)
        q->SetParam(QStringLiteral("P%1").arg(i), values[i]);
    q->ExecSQL();
}

// A live booking keeps NULL in its cancel flag, as rows of older programs do.
void TagesBuch(int nr, int knd, int storno = 0)
{
    TagesRow(QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATASTORNO, BUCH_TEXT) "
                            "values (:P0, :P1, :P2, :P3)"),
             {nr, knd, storno ? QVariant(storno) : QVariant(), QStringLiteral("Text %1").arg(nr)});
}

void TagesRes(int nr, int buch, int obj, const TDateTime &von, const TDateTime &bis, int status,
              int storno = 0)
{
    TagesRow(QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_VON, "
                            "RES_BIS, RES_STATUS, RES_DATASTORNO) values (:P0, :P1, :P2, :P3, "
                            ":P4, :P5, :P6, :P7)"),
             {nr, buch, obj, obj / 100 == 2 ? "EZ" : "DZ", QVariant::fromValue(von),
              QVariant::fromValue(bis), status, storno});
}

void TagesGast(int buch, int res, int knd, const TDateTime &von, const TDateTime &bis, int status)
{
    TagesRow(QStringLiteral("insert into BUCHGAST (BG_BUCHNR, BG_RESNR, BG_KNDNR, BG_VON, BG_BIS, "
                            "BG_STATUS) values (:P0, :P1, :P2, :P3, :P4, :P5)"),
             {buch, res, knd, QVariant::fromValue(von), QVariant::fromValue(bis), status});
}

int TagesInt(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

QStringList TLResNrs(const std::vector<TTagesRes> &list)
{
    QStringList nrs;
    for (const TTagesRes &r : list)
        nrs << QString::number(r.ResNr);
    return nrs;
}

QStringList TLGastNrs(const std::vector<TTagesGast> &list)
{
    QStringList nrs;
    for (const TTagesGast &g : list)
        nrs << QString::number(g.KndNr);
    return nrs;
}

// A stored booking of customer knd with one room from day von (at 14:00) to day bis (at 10:00)
// and its guests arriving with it; its reservation number.
int TLStoredStay(int knd, int room, int von, int bis, const QList<int> &gaeste, int *buchNr = nullptr)
{
    TBuchung b;
    b.KndNr = knd;
    TReserv *r = b.AddRes(rtFest, TLAt(von, 14), TLAt(bis, 10), QStringLiteral("DZ"), TDateTime(),
                          room, false, int(gaeste.size()), 0, 0, 0, 0, 0, 0,
                          QStringLiteral("STANDARD"), 0);
    r->ChooseObj(room);
    for (int knr : gaeste) {
        auto g = std::make_unique<TGast>();
        g->KndNr = knr;
        g->Res = r;
        g->von = r->von;
        g->bis = r->bis;
        b.GastList.push_back(std::move(g));
    }
    if (!b.SaveBuchung())
        return 0;
    if (buchNr)
        *buchNr = b.Nr;
    return b.ReservList.front()->Nr;
}

} // namespace

class TestTageslisten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init() { m_db = std::make_unique<TTestDataModule>(QString(), TLTagesSetup()); }
    void cleanup() { m_db.reset(); }

    // One fixture day, the fifth: who is listed, in the customers' order then the rooms'.
    void lists_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("resNrs");
        // 11 Zweit 101 arrives, reserved; 12 Muster 102 checked in, its guest arrives on day 6;
        // 13 Gast 201 checked in with its guest; 14 cancelled; 15 Adler 104 arrives on day 6;
        // 16 cancelled booking; 17/18 Zander moved from 103 (status 3) into 104 (status 4) on
        // day 7; 19 Adler 103 arrived day 3, checked out on day 7; 20 Zweit 102 leaves day 7
        // still reserved; 21 Adler 101 arrives day 5, reserved, with no guest.
        QTest::newRow("arrivals: reserved, and checked in with a guest still to come")
            << int(TTagesArt::Anreise) << 5 << QStringList {"21", "12", "11"};
        QTest::newRow("arrivals of another day") << int(TTagesArt::Anreise) << 6
                                                 << QStringList {"15"};
        QTest::newRow("departures: checked in or moved in, ordered like arrivals")
            << int(TTagesArt::Abreise) << 7 << QStringList {"22", "18"};
        QTest::newRow("an empty day") << int(TTagesArt::Abreise) << 20 << QStringList {};
    }
    void lists()
    {
        QFETCH(int, art);
        QFETCH(int, day);
        QFETCH(QStringList, resNrs);
        Fixture();
        QCOMPARE(TLResNrs(LoadTagesRes(TTagesArt(art), TLAt(day, 18))), resNrs);
    }

    void guests_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<int>("resNr");
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("kndNrs");
        QTest::newRow("arriving, not yet checked in: only the selected room's")
            << int(TTagesArt::Anreise) << 11 << 5 << QStringList {"2", "1"};
        QTest::newRow("a guest arriving later is not listed on the room's day")
            << int(TTagesArt::Anreise) << 12 << 5 << QStringList {};
        QTest::newRow("leaving, checked in or moved in") << int(TTagesArt::Abreise) << 18 << 7
                                                         << QStringList {"5"};
        QTest::newRow("a guest leaving before the room is listed on the guest's day")
            << int(TTagesArt::Abreise) << 22 << 6 << QStringList {"3"};
    }
    void guests()
    {
        QFETCH(int, art);
        QFETCH(int, resNr);
        QFETCH(int, day);
        QFETCH(QStringList, kndNrs);
        Fixture();
        QCOMPARE(TLGastNrs(LoadTagesGaeste(TTagesArt(art), resNr, TLDay(day))), kndNrs);
    }

    // The room's own arrival time is the check-in time: its guests, arriving at 14:00, are
    // checked in with it, though the list's day begins at midnight.
    void roomCheckIn_takesTheArrivalTime()
    {
        int buchNr = 0;
        const int resNr = TLStoredStay(1, 101, 5, 7, {2, 3}, &buchNr);
        QVERIFY(resNr);
        const auto list = LoadTagesRes(TTagesArt::Anreise, TLDay(5));
        QCOMPARE(TLResNrs(list), QStringList {QString::number(resNr)});
        QCOMPARE(ZimmerCheckIn(list.front()), TTagesErgebnis::Erledigt);
        QCOMPARE(TagesInt(QStringLiteral("select RES_STATUS from RES where RES_NR = %1").arg(resNr)), 1);
        QCOMPARE(TagesInt(QStringLiteral("select count(*) from BUCHGAST where BG_STATUS = 1")), 2);
        QVERIFY(LoadTagesRes(TTagesArt::Anreise, TLDay(5)).empty());
        QVERIFY(LoadTagesGaeste(TTagesArt::Anreise, resNr, TLDay(5)).empty());
    }

    // A room checked in before one of its guests came stays listed; the guest is then checked
    // in alone, and the room leaves the list.
    void guestCheckIn_afterTheRoom()
    {
        const int resNr = TLStoredStay(1, 101, 5, 7, {2, 3});
        TagesRow(QStringLiteral("update RES set RES_STATUS = 1 where RES_NR = :P0"), {resNr});
        TagesRow(QStringLiteral("update BUCHGAST set BG_STATUS = 1 where BG_KNDNR = 2"), {});
        QCOMPARE(LoadTagesRes(TTagesArt::Anreise, TLDay(5)).size(), size_t(1));
        const auto gaeste = LoadTagesGaeste(TTagesArt::Anreise, resNr, TLDay(5));
        QCOMPARE(TLGastNrs(gaeste), QStringList {"3"});
        QCOMPARE(GastCheckIn(gaeste.front()), TTagesErgebnis::Erledigt);
        QCOMPARE(TagesInt(QStringLiteral("select count(*) from BUCHGAST where BG_STATUS = 1")), 2);
        QVERIFY(LoadTagesRes(TTagesArt::Anreise, TLDay(5)).empty());
    }

    void roomAndGuestCheckOut()
    {
        const int first = TLStoredStay(1, 101, 3, 7, {2, 3});
        const int second = TLStoredStay(4, 102, 3, 7, {5});
        TagesRow(QStringLiteral("update RES set RES_STATUS = 1"), {});
        TagesRow(QStringLiteral("update BUCHGAST set BG_STATUS = 1"), {});
        const auto list = LoadTagesRes(TTagesArt::Abreise, TLDay(7));
        QCOMPARE(TLResNrs(list), (QStringList {QString::number(second), QString::number(first)}));
        const auto gaeste = LoadTagesGaeste(TTagesArt::Abreise, first, TLDay(7));
        QCOMPARE(TLGastNrs(gaeste), (QStringList {"2", "3"}));
        QCOMPARE(GastCheckOut(gaeste.front()), TTagesErgebnis::Erledigt);
        QCOMPARE(TLGastNrs(LoadTagesGaeste(TTagesArt::Abreise, first, TLDay(7))), QStringList {"3"});
        // The guest's save counted the booking up: the room is taken from the list read anew.
        QCOMPARE(ZimmerCheckOut(list.back()), TTagesErgebnis::Veraendert);
        QCOMPARE(ZimmerCheckOut(LoadTagesRes(TTagesArt::Abreise, TLDay(7)).back()),
                 TTagesErgebnis::Erledigt);
        QCOMPARE(TLResNrs(LoadTagesRes(TTagesArt::Abreise, TLDay(7))),
                 QStringList {QString::number(second)});
        QCOMPARE(TagesInt(QStringLiteral("select count(*) from BUCHGAST where BG_STATUS = 2")), 2);
    }

    // The booking was saved on another workstation after the list was read: the step says so,
    // stores nothing and asks for a reload, for a room and for a guest alike.
    void changedElsewhere_storesNothing()
    {
        int buchNr = 0;
        const int resNr = TLStoredStay(1, 101, 5, 7, {2}, &buchNr);
        const auto list = LoadTagesRes(TTagesArt::Anreise, TLDay(5));
        const auto gaeste = LoadTagesGaeste(TTagesArt::Anreise, resNr, TLDay(5));
        {
            TBuchung other;
            QVERIFY(other.LoadBuchung(buchNr));
            other.BText = QStringLiteral("anderswo");
            QVERIFY(other.SaveBuchung());
        }
        QCOMPARE(ZimmerCheckIn(list.front()), TTagesErgebnis::Veraendert);
        QCOMPARE(m_db->Env.Msgs().Texts().last(), TagesVeraendertText(buchNr));
        QCOMPARE(GastCheckIn(gaeste.front()), TTagesErgebnis::Veraendert);
        QCOMPARE(TagesInt(QStringLiteral("select count(*) from RES where RES_STATUS <> 0")), 0);
        QCOMPARE(TagesInt(QStringLiteral("select count(*) from BUCHGAST where BG_STATUS <> 0")), 0);
        // Read again, the step goes through.
        QCOMPARE(ZimmerCheckIn(LoadTagesRes(TTagesArt::Anreise, TLDay(5)).front()),
                 TTagesErgebnis::Erledigt);
    }

    // The model refuses (another booking holds the room): the window's error text follows the
    // model's, and nothing is stored.
    void refusedCheckIn_showsItsText()
    {
        TLStoredStay(1, 101, 3, 5, {2});
        TagesRow(QStringLiteral("update RES set RES_STATUS = 1"), {});
        const int resNr = TLStoredStay(4, 101, 5, 7, {3});
        QVERIFY(resNr);
        const auto list = LoadTagesRes(TTagesArt::Anreise, TLDay(5));
        QCOMPARE(TLResNrs(list), QStringList {QString::number(resNr)});
        QCOMPARE(ZimmerCheckIn(list.front()), TTagesErgebnis::Fehler);
        QCOMPARE(m_db->Env.Msgs().Texts().last(), QStringLiteral("Fehler beim Einchecken !"));
        QCOMPARE(TagesInt(QStringLiteral("select RES_STATUS from RES where RES_NR = %1").arg(resNr)), 0);
    }

private:
    void Fixture()
    {
        TagesBuch(1, 3);
        TagesRes(11, 1, 101, TLAt(5, 14), TLAt(7, 10), 0);
        TagesGast(1, 11, 1, TLAt(5, 14), TLAt(7, 10), 0);
        TagesGast(1, 11, 2, TLAt(5, 14), TLAt(7, 10), 0);
        TagesBuch(2, 1);
        TagesRes(12, 2, 102, TLAt(5, 14), TLAt(8, 10), 1);
        TagesGast(2, 12, 2, TLAt(5, 14), TLAt(8, 10), 1);
        TagesGast(2, 12, 3, TLAt(6, 14), TLAt(8, 10), 0);
        TagesBuch(3, 2);
        TagesRes(13, 3, 201, TLAt(5, 14), TLAt(6, 10), 1);
        TagesGast(3, 13, 2, TLAt(5, 14), TLAt(6, 10), 1);
        TagesRes(14, 3, 103, TLAt(5, 14), TLAt(6, 10), 0, 1);
        TagesBuch(4, 4);
        TagesRes(15, 4, 104, TLAt(6, 14), TLAt(7, 10), 0);
        TagesBuch(5, 4, 1);
        TagesRes(16, 5, 103, TLAt(5, 14), TLAt(6, 10), 0);
        TagesBuch(6, 5);
        TagesRes(17, 6, 103, TLAt(3, 14), TLAt(7, 10), 3);
        TagesRes(18, 6, 104, TLAt(7, 10), TLAt(7, 10), 4);
        TagesGast(6, 18, 5, TLAt(7, 10), TLAt(7, 10), 4);
        TagesRes(19, 4, 103, TLAt(3, 14), TLAt(7, 10), 2);
        TagesBuch(7, 3);
        TagesRes(20, 7, 102, TLAt(3, 14), TLAt(7, 10), 0);
        TagesBuch(8, 4);
        TagesRes(21, 8, 101, TLAt(5, 9), TLAt(6, 10), 0);
        TagesRes(22, 8, 201, TLAt(3, 14), TLAt(7, 11), 1);
        TagesGast(8, 22, 3, TLAt(3, 14), TLAt(6, 10), 1);
    }

    std::unique_ptr<TTestDataModule> m_db;
};

QTEST_GUILESS_MAIN(TestTageslisten)
#include "tst_tageslisten.moc"
