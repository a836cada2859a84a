/*
 * Checks how bookings are stored, loaded, changed and deleted, and which room a save gives, by
 * running the real code against a test database. A test sets up a TTestDataModule, builds or loads
 * a TBuchung, saves it, and then compares rows read by plain SQL, or a second object loaded from
 * them, with what is expected. Failures and competing saves are placed at exact points through the
 * static hooks BeforeStatement, ChannelManagerActive and BeforeSqlStatement, and a second
 * workstation is played by swapping the global DDBasic. The hooks and MandantVorgaben are shared
 * by the whole process, so a test must leave them as it found them. Whole states are compared as
 * text through SpeicherDump, which levels out numbers that may differ between two correct runs.
 */
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/verbuchepreisparam.h"
#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "booking/prices/memorypreisquelle.h"
#include "booking/prices/preisverbuchung.h"
#include "common/queryplan.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/globalrefresh.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <sqlite3.h>

GASTRION_DB_TEST

namespace {

// Three rooms of type DZ (101, 102, 105) and one of type EZ (201). Customer 1 is already in a
// fresh database and is therefore updated, while 2 and 3 are inserted. Some tests pick single
// entries by index (0 to 3 and 6), so a new statement belongs at the end. The span of 10 on three
// DZ rooms gives 0.3, which allows no waiting reservation at all.
const QStringList kSpeicherSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_UEBERBSPANNE) values ('DZ', 'Doppel', 10)",
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (102, 2, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (105, 3, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (201, 4, 'EZ')",
    "update KND set KND_TYP = 0, KND_NAME1 = 'Muster', KND_NAME2 = 'Max' where KND_NR = 1",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (2, 0, 'Gast', 'Erika')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (3, 1, 'Firma GmbH')",
};

// Appends a bare reservation without going through AddRes, so no lodging is posted and no room is
// looked for until ValidateRes or SaveBuchung runs. The booking owns the object; the returned
// pointer holds until the entry is erased from ReservList. Days count within March 2027: Day(2) is
// 02.03.2027.
TReserv *SpeicherNewRes(TBuchung &b, const QString &typ, int von, int bis, int wunsch = 0)
{
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = typ;
    r->von = Day(von);
    r->bis = Day(bis);
    r->WunschObj = wunsch;
    // A new TReserv already carries one detail. It has to begin on the arrival day, since the
    // details describe the stay from their own start onwards and later ones are added behind it.
    r->Details.First()->von = r->von;
    b.ReservList.push_back(std::move(r));
    return b.ReservList.back().get();
}

// Adds a guest who stays as long as the given reservation. Without a reservation the guest belongs
// to the booking but to no room, and gets day 1 to day 2 as a period of their own. The booking
// owns the guest, and Res is a plain pointer into ReservList that must be cleared before its
// reservation is erased.
TGast *AddGast(TBuchung &b, int knd, TReserv *res)
{
    auto g = std::make_unique<TGast>();
    g->KndNr = knd;
    g->Res = res;
    g->von = res ? res->von : Day(1);
    g->bis = res ? res->bis : Day(2);
    b.GastList.push_back(std::move(g));
    return b.GastList.back().get();
}

// Stores a booking of customer 1 with one room from day 2 to 4 (and a guest in it, where
// asked) and puts one open lodging position on the room's account.
void SaveWithOpenLodging(const QSqlDatabase &db, TBuchung &b, bool withGuest = false)
{
    b.KndNr = 1;
    TReserv *r = SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4);
    if (withGuest)
        AddGast(b, 2, r);
    // The save has to come first: it draws b.Nr and r->Nr, which the position below is stored
    // under.
    QVERIFY(b.SaveBuchung());
    // The position goes in by SQL and not through b.Konten, so the object in memory knows nothing
    // of it. Its number 1 is set by hand and is not drawn from the counter.
    SqlRun(db,
           QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_TEXT) values "
                          "(1, %1, %2, 'Logis')")
               .arg(b.Nr)
               .arg(r->Nr));
}

// Every stored row of the booking's tables and of the channel manager's copies, as text, to
// compare before and after. exact: nulls apart from empty texts, row ids and moments as stored.
QStringList SpeicherDump(const QSqlDatabase &db, bool exact = false)
{
    // Booking, reservation and position numbers may have gaps where a failed save drew them
    // (PostgreSQL draws them outside the save): each stands as its rank among its kind.
    static const QHash<QString, QChar> kinds = [] {
        // Maps a column to the letter its numbers are ranked under. Columns that refer to the same
        // kind of number share a letter, so a reference still matches the row it points to after
        // ranking: RES_NR 12 and RDET_RESNR 12 both become, say, R2.
        QHash<QString, QChar> k;
        for (const char *c : {"BUCH_NR", "BUCH_ID", "RES_BUCHNR", "BG_BUCHNR", "LK_BUCHNR",
                              "LK_VONBUCHNR", "RS_BUCHNR"})
            k.insert(QString::fromLatin1(c), u'B');
        // RES_ID and RS_ID are ranked with the reservation numbers because a new row takes its own
        // number as its portal id. A value such as 77 set by a test is ranked among them too, and
        // gets the same rank in both dumps compared.
        for (const char *c : {"RES_NR", "RES_ID", "RES_RESVON", "RES_RESZU", "RDET_RESNR",
                              "BG_RESNR", "BG_RESNRVON", "BG_RESNRZU", "LK_RESNR", "LK_VONRESNR",
                              "RS_NR", "RS_ID", "RS_RESVON", "RS_RESZU"})
            k.insert(QString::fromLatin1(c), u'R');
        for (const char *c : {"LK_POS", "LK_OBERPOS"})
            k.insert(QString::fromLatin1(c), u'P');
        return k;
    }();
    // Two passes are needed: a number's rank is known only once the numbers of its kind have been
    // gathered from all six tables. The cells wait here with their kind until then.
    QList<QList<std::pair<QChar, QString>>> table;
    QHash<QChar, QList<qlonglong>> numbers;
    // The order by clauses fix the sequence of the rows. Without them the database may hand out
    // the same rows in another order, and two equal states would give different dumps.
    for (const char *sql :
         {"select * from BUCH order by BUCH_NR", "select * from RES order by RES_NR",
          "select * from RESDET order by RDET_RESNR, RDET_VON",
          "select * from BUCHGAST order by BG_BUCHNR, BG_KNDNR, BG_VON",
          "select * from LEISTKONTO order by LK_POS", "select * from RESSTORNO order by RS_NR"}) {
        QSqlQuery q = SqlRun(db, QString::fromLatin1(sql));
        while (q.next()) {
            QList<std::pair<QChar, QString>> cells;
            for (int i = 0; i < q.record().count(); ++i) {
                // PostgreSQL reports column names in lower case, the keys above are in upper case.
                // A column that is not in the map gives a null QChar and keeps its value as it is.
                const QChar kind = kinds.value(q.record().fieldName(i).toUpper());
                const QString value
                    = exact && q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString();
                cells.append({kind, value});
                // Null, 0 and -1 mean that there is no such row, so they are left out of the
                // ranking and stay visible as they are.
                if (!kind.isNull() && value.toLongLong() > 0)
                    numbers[kind].append(value.toLongLong());
            }
            table.append(cells);
        }
    }
    // Sorted and without duplicates, a number's place in the list is its rank. Booking numbers 7,
    // 3, 7 become 3, 7, so that 7 is written as B2, as 4 would be in a run that drew 3 and 4.
    for (auto &n : numbers) {
        std::sort(n.begin(), n.end());
        n.erase(std::unique(n.begin(), n.end()), n.end());
    }
    QStringList rows;
    for (const auto &cells : std::as_const(table)) {
        QStringList row;
        for (const auto &[kind, value] : cells) {
            const qlonglong n = value.toLongLong();
            if (kind.isNull() || n <= 0) {
                row << value;
                continue;
            }
            // The first pass put every positive number of a ranked column into this list, so the
            // lower bound is the number itself. Ranks start at 1.
            const QList<qlonglong> &ofKind = numbers[kind];
            const auto at = std::lower_bound(ofKind.begin(), ofKind.end(), n) - ofKind.begin();
            row << QStringLiteral("%1%2").arg(kind).arg(at + 1);
        }
        rows << row.join(u'|');
    }
    // The exact form keeps row ids and moments, but booking, reservation and position numbers are
    // ranked in it as well.
    if (exact)
        return rows;
    // Row ids are drawn at random, and positions note the moment they were made.
    static const QRegularExpression id(QStringLiteral("\\{[-0-9A-Fa-f]{36}\\}"));
    rows.replaceInStrings(id, QStringLiteral("{id}"));
    // Takes a date with a time in the current year. A date of another year, or one without a time,
    // stays in the dump and is compared.
    const QRegularExpression now(QString::number(QDate::currentDate().year())
                                 + QStringLiteral("-[0-9-]+[ T][0-9:.]+"));
    rows.replaceInStrings(now, QStringLiteral("{now}"));
    return rows;
}

// A newspaper (service 21) at 2.50 per night, posted into the room's account as the booking
// dialog posts a service.
void PostNewspaper(TBuchung &b, TReserv *r, int von, int bis)
{
    // The price comes from a source in memory, so posting does not depend on price rows in the
    // test database.
    TMemoryPreisQuelle prices;
    prices.AddPreis(StandardPreisliste, pkLeistung, 21, 2.5, 3, QStringLiteral("Zeitung"));
    TPreisParam p;
    // The service is posted for von to bis, which may be a part of the stay; the stay's own days
    // are passed beside them.
    SetLeistPreisParam(p, 21, StandardPreisliste, 0, Day(von), Day(bis), 3, 1, r->von, r->bis,
                       QString(), true);
    TLeistKontoPos *newPos = nullptr;
    // b.Konten must exist here, so the callers run AddRes or ChangeRes first. Before the first
    // save b.Nr and r->Nr are both 0, and two new rooms would look alike by number; the
    // reservation itself is passed along for that reason.
    QVERIFY(VerbuchePreisParam(b.Konten->GetKonto(b.Nr, r->Nr, -1, 0, r), p, newPos, false,
                               &prices));
}

// What a receptionist does in two saves: a new booking with lodging and a newspaper, then a
// longer stay, a second room and another newspaper. Each save fails once at the given step
// (none: 0) and is then repeated; answers the rows stored at the end.
QStringList TwoSavesFailingAt(const QSqlDatabase &db, int step)
{
    // Answers true when the save went through in the end. With a step it first demands that the
    // save fails and leaves the dump unchanged, then repeats it on the same object, so that
    // anything wrongly remembered from the failed attempt would show in the final rows.
    auto save = [&](TBuchung &b) {
        if (step > 0) {
            const QStringList before = SpeicherDump(db);
            TBuchungSpeicher::BeforeStatement = [step](TBuchung &, int n) {
                if (n == step)
                    throw EDatabaseError(QStringLiteral("Platte voll"));
            };
            const bool failed = !b.SaveBuchung();
            // The hook has to go before the repetition, or the second attempt would fail at the
            // same step.
            TBuchungSpeicher::BeforeStatement = nullptr;
            if (!failed || SpeicherDump(db) != before)
                return false;
        }
        return b.SaveBuchung();
    };
    TBuchung b;
    b.KndNr = 1;
    b.Datum = Day(0);
    // AddRes is used in place of SpeicherNewRes because it posts the lodging too, and so fills the
    // accounts that step 4 is about.
    TReserv *r = b.AddRes(rtFest, Day(1), Day(4), QStringLiteral("DZ"), TDateTime(), 0, false, 2,
                          0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
    PostNewspaper(b, r, 1, 3);
    // A problem is answered as a list of one text. It differs from any list of stored rows, so the
    // comparison in the test fails and prints where the run stopped.
    if (!save(b))
        return {QStringLiteral("first save failed")};
    // A second save of the unchanged object writes nothing new.
    if (!b.SaveBuchung())
        return {QStringLiteral("unchanged save failed")};

    // The second half works on a freshly loaded object, so its save has to match the stored rows
    // and not just what the first object still remembers.
    TBuchung l;
    if (!l.LoadBuchung(b.Nr))
        return {QStringLiteral("load failed")};
    TReserv *lr = l.ReservList[0].get();
    // Moves the departure from day 4 to day 6 and leaves the rest as it is. Without a list of
    // details (nullptr) the stored ones stay in force.
    if (!l.ChangeRes(lr, lr->Typ, lr->von, Day(6), lr->ObjTyp, lr->Optbis, 0, lr->Verpflegung,
                     nullptr, false))
        return {QStringLiteral("change failed")};
    // The first newspaper ran from day 1 to day 3; this one covers the added days 4 to 6, so the
    // same account holds a stored position and a new one at the save.
    PostNewspaper(l, lr, 4, 6);
    TReserv *second = l.AddRes(rtFest, Day(2), Day(5), QStringLiteral("DZ"), TDateTime(), 0, false,
                               1, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 60);
    PostNewspaper(l, second, 2, 5);
    if (!save(l))
        return {QStringLiteral("second save failed")};
    if (!l.SaveBuchung())
        return {QStringLiteral("unchanged save failed")};
    // The plain form is needed here: the lists compared come from two databases, in which row ids
    // and moments differ.
    return SpeicherDump(db);
}

// Answers the first column of the first row as a number. -1 stands for a query without rows, while
// a null value reads as 0.
int SpeicherScalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toInt() : -1;
}

// Pairs of live reservations that hold one room on one night.
int DoubleBookings(const QSqlDatabase &db)
{
    // A departure day is free for the next arrival. Stays 2 to 4 and 4 to 6 do not meet (4 < 4 is
    // false), 2 to 4 and 3 to 5 do (2 < 5 and 3 < 4). The condition on RES_NR counts a pair once
    // and keeps a row from meeting itself; room 0 is the waiting list and may hold many.
    return SpeicherScalar(
        db,
        QStringLiteral("select count(*) from RES A, RES B where A.RES_NR < B.RES_NR "
                       "and A.RES_OBJ = B.RES_OBJ and A.RES_OBJ <> 0 and "
                       "A.RES_DATASTORNO <> 1 and B.RES_DATASTORNO <> 1 and "
                       "A.RES_VON < B.RES_BIS and B.RES_VON < A.RES_BIS"));
}

// A window that notes the booking numbers announced to it, and on which thread it got them.
class TAnnouncements : public QObject
{
public:
    TAnnouncements() { GlobalRefresher->RegisterWndHandle(this); }
    // The refresher may already be gone when the window is destroyed; only a living one still has
    // the handle in its list.
    ~TAnnouncements() override
    {
        if (GlobalRefresher)
            GlobalRefresher->UnRegisterWndHandle(this);
    }
    QList<qintptr> Bookings;
    // Stays false once a single announcement has arrived on a thread other than the one this
    // object belongs to.
    bool OnlyOnMyThread = true;

protected:
    // Takes the announcements between WM_BUCHUNG_CHANGED and WM_PLAN_CHANGED and leaves other
    // events to QObject. They are delivered when the event loop runs, so a test calls
    // processEvents before it looks at Bookings.
    bool event(QEvent *e) override
    {
        if (int(e->type()) < WM_BUCHUNG_CHANGED || int(e->type()) > WM_PLAN_CHANGED)
            return QObject::event(e);
        // An announcement of another kind is noted as its negative type. It cannot be taken for a
        // booking number, and a comparison with a list holding just the booking fails if one
        // arrives.
        if (int(e->type()) == WM_BUCHUNG_CHANGED)
            Bookings << static_cast<TRefreshEvent *>(e)->LParam;
        else
            Bookings << -int(e->type());
        OnlyOnMyThread = OnlyOnMyThread && QThread::currentThread() == thread();
        return true;
    }
};

// A second workstation: its own connection and dictionary, made current while it works.
class TWorkstation
{
public:
    // Opens a second connection to the same database under the fixed name "ws2". Because of that
    // name one TWorkstation should live at a time.
    explicit TWorkstation(const TTestDataModule &m)
        : m_conn(m.Db->OpenConnection(QStringLiteral("ws2")))
        , m_dd(std::make_unique<TDDBasic>(m_conn))
    {
        m_dd->LoadDD();
    }
    ~TWorkstation()
    {
        // The order matters: the dictionary holds a copy of the connection and so does m_conn. Qt
        // expects no copy to be left when a connection is removed, so both are dropped before it
        // is closed.
        m_dd.reset();
        m_conn = QSqlDatabase();
        CloseDatabase(QStringLiteral("ws2"));
    }
    // Runs f with this workstation's dictionary as the global DDBasic, so the booking code inside
    // works on the second connection. Objects may be created outside; what counts is where they
    // are loaded and saved.
    template<class F> auto Run(F &&f)
    {
        TDDBasic *main = DDBasic;
        DDBasic = m_dd.get();
        // The destructor puts the former dictionary back after f's result has been taken, and also
        // when f throws. Otherwise the rest of the test would go on working as the second
        // workstation.
        struct Back
        {
            TDDBasic *dd;
            ~Back() { DDBasic = dd; }
        } back {main};
        return f();
    }

private:
    // Declared before m_dd because members are initialised in the order of their declaration, and
    // the dictionary is built from this connection.
    QSqlDatabase m_conn;
    std::unique_ptr<TDDBasic> m_dd;
};

// Another workstation saves a booking of a double room from day 3 to day 5; the room its save
// gave, -1 when the save failed.
int SaveDZElsewhere(const TTestDataModule &m)
{
    // The stay from day 3 to day 5 shares the night of day 3 with the stays 2 to 4 of the tests
    // that call this, so both compete for the same room.
    TWorkstation ws2(m);
    TBuchung other;
    other.KndNr = 1;
    SpeicherNewRes(other, QStringLiteral("DZ"), 3, 5);
    return ws2.Run([&] { return other.SaveBuchung(); }) ? other.ReservList[0]->ObjNr : -1;
}

} // namespace

// Private slots are run by Qt Test as single tests, and a slot with the suffix _data supplies the
// rows for its namesake. m_mainDD holds the main workstation's dictionary for the one test whose
// hook has to switch back to it while the second workstation is current.
class TestBuchungSpeicher : public QObject
{
    Q_OBJECT
    TDDBasic *m_mainDD = nullptr;

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Runs after each test row, also after one that failed. A failing QVERIFY leaves the test at
    // once, so a hook or setting it had not yet taken back would act on the next test.
    // ChannelManagerActive and BeforeSqlStatement are taken back by the tests that set them.
    void cleanup()
    {
        TBuchungSpeicher::BeforeStatement = nullptr;
        MandantVorgaben->UEBERBUCHEN = false;
    }

    void savesAndLoadsTheWholeBooking()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        b.BText = QStringLiteral("Tagung");
        // The second stay begins on day 6, the day the first one ends, so one room can take both;
        // that is why 101 is expected twice.
        TReserv *r1 = SpeicherNewRes(b, QStringLiteral("DZ"), 1, 6);
        TResDetail *d2 = r1->Details.Add();
        d2->von = Day(3);
        d2->AnzErw = 2;
        d2->PreisTyp = QStringLiteral("SOMMER");
        TReserv *r2 = SpeicherNewRes(b, QStringLiteral("DZ"), 6, 8);
        // Both ends of the link are set by hand. They are pointers in memory and numbers in the
        // rows, so loading has to turn the numbers back into pointers to the loaded objects.
        r1->ResRefZu = r2;
        r2->ResRefVon = r1;
        // One guest lives in a room and one belongs to the booking alone, which covers both values
        // that Res can have.
        AddGast(b, 2, r1);
        AddGast(b, 1, nullptr);
        QVERIFY(b.SaveBuchung());
        QVERIFY(b.Nr > 0);
        QCOMPARE(r1->ObjNr, 101);
        QCOMPARE(r2->ObjNr, 101);

        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        QCOMPARE(l.KndNr, 1);
        QCOMPARE(l.BText, QStringLiteral("Tagung"));
        QCOMPARE(int(l.ReservList.size()), 2);
        TReserv *l1 = l.ReservList[0].get();
        TReserv *l2 = l.ReservList[1].get();
        QCOMPARE(l1->ResRefZu, l2);
        QCOMPARE(l2->ResRefVon, l1);
        QCOMPARE(l1->Details.Count(), 2);
        QCOMPARE(l1->Details.Items(1)->von, Day(3));
        QCOMPARE(l1->Details.Items(1)->PreisTyp, QStringLiteral("SOMMER"));
        // The numbers of the loaded reservations, as texts in the order of the list.
        QCOMPARE(l.oldResNrs, (QStringList {QString::number(l1->Nr), QString::number(l2->Nr)}));
        // Filling in the days while loading must not count as a change of the stay.
        QVERIFY(!l1->timeChanged);
        QCOMPARE(int(l.GastList.size()), 2);
        // The order in which the guests come back is not fixed, so the guest is found by customer
        // number.
        const bool firstIsGuest = l.GastList[0]->KndNr == 2;
        const TGast *guest = l.GastList[firstIsGuest ? 0 : 1].get();
        QCOMPARE(guest->Res, l1);
        QCOMPARE(guest->Name1, QStringLiteral("Gast"));
        QVERIFY(!l.GastList[firstIsGuest ? 1 : 0]->Res);
        // A number without a booking makes the load answer false.
        QVERIFY(!l.LoadBuchung(b.Nr + 100));
    }

    // The connection keeps a load's statements from one load to the next: each load reads
    // the rows of the booking it names, also after a load of another one or of none.
    void loadsOneBookingAfterAnotherEachWithItsOwnRows()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung a;
        a.KndNr = 1;
        a.BText = QStringLiteral("Tagung");
        AddGast(a, 2, SpeicherNewRes(a, QStringLiteral("DZ"), 1, 3));
        QVERIFY(a.SaveBuchung());
        TBuchung b;
        b.KndNr = 3;
        b.BText = QStringLiteral("Hochzeit");
        // The guest is put into the second of two reservations, so that a guest tied to the wrong
        // one, or to a reservation of the other booking, is noticed below.
        SpeicherNewRes(b, QStringLiteral("DZ"), 5, 7);
        AddGast(b, 1, SpeicherNewRes(b, QStringLiteral("EZ"), 5, 6));
        QVERIFY(b.SaveBuchung());

        // The third number is larger than both booking numbers and belongs to neither. After it
        // come both bookings again, so a load that finds nothing also has to leave the kept
        // statements ready for use.
        for (const int nr : {a.Nr, b.Nr, a.Nr + b.Nr + 100, a.Nr, b.Nr}) {
            const TBuchung &stored = nr == a.Nr ? a : b;
            TBuchung l;
            if (nr != a.Nr && nr != b.Nr) {
                QVERIFY(!l.LoadBuchung(nr));
                continue;
            }
            QVERIFY(l.LoadBuchung(nr));
            QCOMPARE(l.Nr, nr);
            QCOMPARE(l.KndNr, stored.KndNr);
            QCOMPARE(l.BText, stored.BText);
            QCOMPARE(l.ReservList.size(), stored.ReservList.size());
            for (size_t i = 0; i < l.ReservList.size(); ++i) {
                // The details are checked along with the numbers, because they are read by a
                // statement of their own that could still be bound to the booking loaded before.
                QCOMPARE(l.ReservList[i]->Nr, stored.ReservList[i]->Nr);
                QCOMPARE(l.ReservList[i]->Details.First()->von, stored.ReservList[i]->von);
            }
            QCOMPARE(l.GastList.size(), stored.GastList.size());
            QCOMPARE(l.GastList[0]->KndNr, stored.GastList[0]->KndNr);
            QCOMPARE(l.GastList[0]->Res->Nr, stored.GastList[0]->Res->Nr);
        }
    }

    void keepsColumnsTheModelDoesNotShow()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        QVERIFY(b.SaveBuchung());
        const int resNr = b.ReservList[0]->Nr;
        // Changed behind the object's back: 77 is a value the class does not hold, so a row
        // written from the object alone would lose it. The 0 in RES_OVSTATUS makes visible that
        // the save marks the row.
        SqlRun(m.Conn(),
               QStringLiteral("update RES set RES_ID = 77, RES_OVSTATUS = 0 where RES_NR = %1")
                   .arg(resNr));
        // The booking row is marked in the same way. Later just a reservation's remark changes,
        // and yet the booking is expected to wait for the portal again.
        SqlRun(m.Conn(),
               QStringLiteral("update BUCH set BUCH_OVSTATUS = 0 where BUCH_NR = %1").arg(b.Nr));
        QSqlQuery g = SqlRun(m.Conn(), QStringLiteral("select RES_OVGUID from RES"));
        QVERIFY(g.next());
        const QString storedGuid = g.value(0).toString();
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        l.ReservList[0]->Bemerkung = QStringLiteral("Allergie");
        QVERIFY(l.SaveBuchung());
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select RES_ID from RES")), 77);
        // The rewritten rows wait for the web portal again.
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select RES_OVSTATUS from RES")), 2);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select BUCH_OVSTATUS from BUCH")), 2);
        QSqlQuery g2 = SqlRun(m.Conn(), QStringLiteral("select RES_OVGUID from RES"));
        QVERIFY(g2.next());
        // The row id has to outlive the save: a row deleted and inserted anew with a fresh id
        // would no longer be the same row to those who know it by this id.
        QCOMPARE(g2.value(0).toString(), storedGuid);
    }

    // The channel manager sends again only rows marked as changed: a save marks every
    // reservation row it writes, whatever the row was marked before; the copies kept for the
    // channel manager keep the state of the row they copy.
    void everyWrittenReservationIsMarkedChangedForTheChannelManager_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("sent") << THSStatus::Sent;
        QTest::newRow("changed") << THSStatus::Changed;
        QTest::newRow("due") << THSStatus::Due;
    }
    void everyWrittenReservationIsMarkedChangedForTheChannelManager()
    {
        QFETCH(int, stored);
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        SpeicherNewRes(b, QStringLiteral("DZ"), 5, 7);
        QVERIFY(b.SaveBuchung());
        // The smaller of two values is Changed, so neither of the new rows is marked with less.
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select min(RES_HSSTATUS) from RES")),
                 THSStatus::Changed);
        // Puts both rows into the state under test, whichever mark the first save gave them.
        SqlRun(m.Conn(), QStringLiteral("update RES set RES_HSSTATUS = %1").arg(stored));
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        QCOMPARE(l.ReservList[0]->HSStatus, stored);
        QCOMPARE(l.ReservList[1]->HSStatus, stored);
        // Just the first stay gets longer. The second has no change at all, yet it is expected to
        // be marked and copied as well. timeChanged is set by hand because bis is assigned
        // directly.
        l.ReservList[0]->bis = Day(4);
        l.ReservList[0]->timeChanged = true;
        // With the channel manager active the save copies the reservation rows into RESSTORNO. The
        // hook is taken back before the result is checked, so a failed check cannot leave it in
        // place.
        TBuchungSpeicher::ChannelManagerActive = [] { return true; };
        const bool saved = l.SaveBuchung();
        TBuchungSpeicher::ChannelManagerActive = nullptr;
        QVERIFY(saved);
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select count(*) from RES where RES_HSSTATUS = 1")),
                 2);
        // The objects take over the new mark too, so a further save from the same booking starts
        // from what is stored.
        QCOMPARE(l.ReservList[0]->HSStatus, THSStatus::Changed);
        QCOMPARE(l.ReservList[1]->HSStatus, THSStatus::Changed);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RESSTORNO")), 2);
        // The copies were taken before the rows were marked: they carry the stored state while the
        // rows in RES carry the new one.
        QCOMPARE(
            SpeicherScalar(m.Conn(),
                           QStringLiteral("select count(*) from RESSTORNO where RS_HSSTATUS = %1")
                               .arg(stored)),
            2);
    }

    // A save stores what deleting all of the booking's rows and writing them anew stores: with
    // reservations changed, unchanged, longer, removed, new and cancelled, whose rows carry the
    // marks of the channel manager and the web portal.
    void aSaveStoresWhatRewritingEveryRowStores_data()
    {
        QTest::addColumn<bool>("channelManager");
        QTest::newRow("without channel manager") << false;
        QTest::newRow("with channel manager") << true;
    }
    void aSaveStoresWhatRewritingEveryRowStores()
    {
        QFETCH(bool, channelManager);
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        // Three DZ stays from day 1 to day 3 fill rooms 101, 102 and 105, and the EZ stay takes
        // 201. From day 5 to day 7 come one to be removed, one to be cancelled and one that stays,
        // so the list has seven entries, 0 to 6.
        TReserv *first = SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        TResDetail *later = first->Details.Add();
        later->von = Day(2);
        later->Preis = 80;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3)->Hinweis = QStringLiteral("spät");
        SpeicherNewRes(b, QStringLiteral("EZ"), 1, 3);
        TReserv *removed = SpeicherNewRes(b, QStringLiteral("DZ"), 5, 7);
        TReserv *cancelled = SpeicherNewRes(b, QStringLiteral("DZ"), 5, 7);
        SpeicherNewRes(b, QStringLiteral("EZ"), 5, 7);
        AddGast(b, 2, first);
        AddGast(b, 1, removed);
        QVERIFY(b.SaveBuchung());
        const auto nr = [&](int i) { return b.ReservList[i]->Nr; };
        // Gives the rows differing marks: sent for the first two, 3 for the fourth, a portal id of
        // 77 for the second. The cancellation of entry 5 is written to the database alone, so the
        // next load leaves that reservation out.
        for (const QString &sql :
             {QStringLiteral("update RES set RES_HSSTATUS = 0 where RES_NR in (%1, %2)")
                  .arg(nr(0))
                  .arg(nr(1)),
              QStringLiteral("update RES set RES_ID = 77, RES_OVSTATUS = 0 where RES_NR = %1")
                  .arg(nr(1)),
              QStringLiteral("update RES set RES_HSSTATUS = 3 where RES_NR = %1").arg(nr(3)),
              QStringLiteral("update BUCH set BUCH_OVSTATUS = 0"),
              QStringLiteral("update RES set RES_DATASTORNO = 1 where RES_NR = %1")
                  .arg(cancelled->Nr)})
            SqlRun(m.Conn(), sql);
        // The booking changes its remark, the first reservation its remark and a price, the
        // second stays as it is, the third's note changes only its letters' case, the fourth is
        // a night longer, the fifth goes, the last stays as it is and a new one comes.
        const auto change = [](TBuchung &l) {
            l.Bemerkung = QStringLiteral("Anreise nach 18 Uhr");
            l.ReservList[0]->Bemerkung = QStringLiteral("Allergie");
            // The case changes in the umlaut too. A comparison that ignores case would take the
            // note for unchanged and leave the old text in the row.
            l.ReservList[2]->Hinweis = QStringLiteral("SPÄT");
            l.ReservList[0]->Details.Items(1)->Preis = 95;
            l.ReservList[3]->bis = Day(4);
            l.ReservList[3]->timeChanged = true;
            // After the load index 4 is still the reservation to be removed, since the cancelled
            // one stood behind it. Its guest has to be detached before the erase below, or Res
            // would point to a destroyed object.
            const TReserv *gone = l.ReservList[4].get();
            for (const auto &g : l.GastList)
                if (g->Res == gone)
                    g->Res = nullptr;
            l.ReservList.erase(l.ReservList.begin() + 4);
            TReserv *added = SpeicherNewRes(l, QStringLiteral("DZ"), 8, 10);
            // The room is fixed by hand, as ObjNr and as StoredObjNr, so that both ways of storing
            // start from the same room for the new stay. Room 102 is free from day 8 to day 10.
            added->ObjNr = added->StoredObjNr = 102;
        };
        // A new row draws a row id of its own: the ids stored before stand as they are.
        static const QRegularExpression id(QStringLiteral("\\{[-0-9A-Fa-f]{36}\\}"));
        const QString before = SpeicherDump(m.Conn(), true).join(u'\n');
        // Replaces row ids that did not exist before by a fixed word, as they differ between the
        // two ways. Ids from before stay in the text, so a row that loses its id makes the
        // comparison fail.
        const auto rows = [&] {
            QStringList dump = SpeicherDump(m.Conn(), true);
            for (QString &row : dump) {
                QRegularExpressionMatchIterator it = id.globalMatch(row);
                QStringList drawn;
                while (it.hasNext()) {
                    const QString found = it.next().captured();
                    if (!before.contains(found))
                        drawn << found;
                }
                for (const QString &d : std::as_const(drawn))
                    row.replace(d, QStringLiteral("{new}"));
            }
            return dump;
        };
        TBuchungSpeicher::ChannelManagerActive = [channelManager] { return channelManager; };
        // The guard clears the hook on every way out of the test, including a QVERIFY or QCOMPARE
        // that fails further down.
        const auto off = qScopeGuard([] { TBuchungSpeicher::ChannelManagerActive = nullptr; });
        QStringList rewritten;
        {
            // The reference: the changed booking is deleted and inserted as a whole within a
            // transaction that is rolled back afterwards. The normal save below therefore starts
            // from exactly the same rows.
            TBuchung r;
            QVERIFY(r.LoadBuchung(b.Nr));
            QCOMPARE(int(r.ReservList.size()), 6);
            change(r);
            // Opened before the delete, so that both steps lie within it and the rollback undoes
            // them together.
            TTransaction t;
            QVERIFY(r.DeleteBuchung(r.Nr));
            QVERIFY(r.InsertBuchung());
            // Read while the transaction is still open; after the rollback these rows are gone.
            rewritten = rows();
            t.Rollback();
        }
        // A new object is loaded, because the first one carries the changes and the numbers of
        // rows that were rolled back.
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        change(l);
        QVERIFY(l.SaveBuchung());
        QCOMPARE(rows(), rewritten);
        // Every live reservation of the saved booking is sent again.
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select count(*) from RES where "
                                               "RES_HSSTATUS = 1 and RES_DATASTORNO <> 1")),
                 6);
    }

    void aFailureAtAnyStatementLeavesEverythingAsItWas_data()
    {
        // The hook numbers the points a save passes: 1 to 4 lie within its transaction, as the
        // rows name them. Point 0 comes between the check and the transaction and is used by the
        // tests with competing bookings.
        QTest::addColumn<int>("step");
        QTest::newRow("after the booking row") << 1;
        QTest::newRow("after the reservations") << 2;
        QTest::newRow("after the guests") << 3;
        QTest::newRow("after the accounts") << 4;
    }
    void aFailureAtAnyStatementLeavesEverythingAsItWas()
    {
        QFETCH(int, step);
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        AddGast(b, 2, b.ReservList[0].get());
        QVERIFY(b.SaveBuchung());
        const QStringList before = SpeicherDump(m.Conn());

        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        l.BText = QStringLiteral("geändert");
        // The new reservation makes the save draw a number, which has to be taken back when the
        // save fails.
        SpeicherNewRes(l, QStringLiteral("EZ"), 2, 4);
        // Throwing from the hook looks to the save like a database error of its own at that point.
        TBuchungSpeicher::BeforeStatement = [step](TBuchung &, int n) {
            if (n == step)
                throw EDatabaseError(QStringLiteral("Platte voll"));
        };
        // The exception does not reach the caller: the save answers false, and the error's text
        // appears in the message.
        QVERIFY(!l.SaveBuchung());
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 QStringLiteral("Fehler beim Speichern der Buchung: Platte voll"));
        QCOMPARE(SpeicherDump(m.Conn()), before);
        // The object kept no number that the rolled-back save drew.
        QCOMPARE(l.ReservList[1]->Nr, 0);
        // The same object is saved again, not a reloaded one, which shows that the failure left it
        // usable.
        TBuchungSpeicher::BeforeStatement = nullptr;
        QVERIFY(l.SaveBuchung());
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RES")), 2);
    }

    // Memory follows the transaction: a failed save leaves nothing taken as stored, so its
    // retry stores exactly what a save that never failed stores.
    void aRetryAfterAFailureStoresWhatASaveThatNeverFailed_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("after the booking row") << 1;
        QTest::newRow("after the reservations") << 2;
        QTest::newRow("after the guests") << 3;
        QTest::newRow("after the accounts") << 4;
    }
    void aRetryAfterAFailureStoresWhatASaveThatNeverFailed()
    {
        QFETCH(int, step);
        // The reference run gets a block of its own, so its database is closed before the second
        // one is set up.
        QStringList expected;
        {
            TTestDataModule m(QString(), kSpeicherSetup);
            expected = TwoSavesFailingAt(m.Conn(), 0);
        }
        // A reference run that stopped early answers with a short text that has no newspaper in
        // it. It is caught here, before two equal failure texts could pass as a match.
        QVERIFY(!expected.filter(QStringLiteral("Zeitung")).isEmpty());
        TTestDataModule m(QString(), kSpeicherSetup);
        QCOMPARE(TwoSavesFailingAt(m.Conn(), step), expected);
    }

    void aSavedBookingIsAnnouncedAfterItsCommit_data()
    {
        // The rows cover a save of its own, one on another thread and one nested in an outer save,
        // each of which should be heard once, and two failures that should not be heard.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("announced");
        QTest::newRow("saved") << "main" << true;
        QTest::newRow("saved on a worker") << "worker" << true;
        QTest::newRow("saved inside an outer save") << "outer" << true;
        QTest::newRow("the save fails") << "fails" << false;
        QTest::newRow("an outer save fails after it") << "outer fails" << false;
    }
    void aSavedBookingIsAnnouncedAfterItsCommit()
    {
        QFETCH(QString, how);
        QFETCH(bool, announced);
        TTestDataModule m(QString(), kSpeicherSetup);
        // Created on the main thread, so announcements have to arrive there, even when the save
        // runs on a worker.
        TAnnouncements window;
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        bool saved = false;
        if (how == u"worker") {
            // The context is made on the main thread and made current inside the worker, which
            // then saves with it and not with the main thread's connection.
            auto context = TBuchungContext::ForWorker();
            std::unique_ptr<QThread> worker(QThread::create([&] {
                TUseWorkContext use(context);
                saved = b.SaveBuchung();
            }));
            worker->start();
            // Waiting for the thread's end also makes its write to saved visible here, and keeps
            // the thread object from being destroyed while running.
            QVERIFY(worker->wait(60000));
        } else if (how.startsWith(u"outer")) {
            // RunSave forms the outer save. The booking's save inside it succeeds, but its rows
            // become final only with the outer commit.
            saved = RunSave(QStringLiteral("Fehler: "), [&] {
                if (!b.SaveBuchung())
                    return false;
                // Nothing is announced before the commit.
                QCoreApplication::processEvents();
                if (!window.Bookings.isEmpty())
                    return false;
                // Thrown after the inner save has already answered true: the rollback of the outer
                // one has to drop the waiting announcement as well.
                if (how == u"outer fails")
                    throw EDatabaseError(QStringLiteral("Platte voll"));
                return true;
            });
        } else {
            if (how == u"fails")
                TBuchungSpeicher::BeforeStatement = [](TBuchung &, int n) {
                    // Step 4 is the last one, so the save fails with nearly all of its work done.
                    if (n == 4)
                        throw EDatabaseError(QStringLiteral("Platte voll"));
                };
            saved = b.SaveBuchung();
        }
        QCOMPARE(saved, announced);
        // Delivers what was posted since the commit. Without it the list would be empty in the
        // successful rows as well.
        QCoreApplication::processEvents();
        // The list has to hold this one booking and nothing else; a second announcement, or one of
        // another kind, would be a difference.
        QCOMPARE(window.Bookings, announced ? QList<qintptr> {b.Nr} : QList<qintptr> {});
        QVERIFY(window.OnlyOnMyThread);
    }

    void aFailedAccountSaveRollsTheBookingBack()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        QVERIFY(b.SaveBuchung());
        const QStringList before = SpeicherDump(m.Conn());
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        // Loading leaves the accounts out, so an empty set is put in place and filled by hand with
        // one position that cannot be stored.
        l.Konten = std::make_unique<TLeistKonten>();
        TLeistKonto *k = l.Konten->GetKonto(l.Nr, l.ReservList[0]->Nr, -1, 0, nullptr);
        auto pos = std::make_unique<TLeistKontoPos>();
        pos->IsNew = true;
        pos->Text = QString(300, u'x'); // longer than the column allows
        k->AddPos(std::move(pos));
        l.BText = QStringLiteral("geändert");
        // The accounts are stored after the booking row, so the new text was already written when
        // the position failed. The dump shows that it was rolled back with it.
        QVERIFY(!l.SaveBuchung());
        QCOMPARE(SpeicherDump(m.Conn()), before);
    }

    void aStaleSaveIsRefusedAndTheBookingCanBeReloaded()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        QVERIFY(b.SaveBuchung());
        // Lives to the end of the test, since the second object is loaded, saved and reloaded
        // there.
        TWorkstation ws2(m);

        // The reception checks in while the other workstation edits the same booking.
        TBuchung first;
        QVERIFY(first.LoadBuchung(b.Nr));
        TBuchung second;
        QVERIFY(ws2.Run([&] { return second.LoadBuchung(b.Nr); }));
        first.ReservList[0]->Status = resCheckedIn;
        // This save changes the stored state on which the second object is based. From here on the
        // second one is out of date, though it was not touched itself.
        QVERIFY(first.SaveBuchung());
        second.BText = QStringLiteral("Späte Änderung");
        // The second object still holds the status from before the check-in. Had it been written,
        // the check-in would be lost; the status 1 read below proves that it is not.
        QVERIFY(!ws2.Run([&] { return second.SaveBuchung(); }));
        QVERIFY(
            m.Env.Msgs().Texts().last().contains(QStringLiteral("an einem anderen Arbeitsplatz")));
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select RES_STATUS from RES")), 1);
        // Loading into the same object brings it up to date, check-in included, and the repeated
        // change is then accepted.
        QVERIFY(ws2.Run([&] { return second.LoadBuchung(b.Nr); }));
        QCOMPARE(int(second.ReservList[0]->Status), int(resCheckedIn));
        second.BText = QStringLiteral("Späte Änderung");
        QVERIFY(ws2.Run([&] { return second.SaveBuchung(); }));
        // Now the first object is the stale one.
        first.BText = QStringLiteral("x");
        QVERIFY(!first.SaveBuchung());
    }

    void twoBookingsAtTheSameMomentGetDifferentRooms_data()
    {
        QTest::addColumn<bool>("secondRoom");
        QTest::addColumn<bool>("sameWorkstation");
        QTest::newRow("another room is free") << true << false;
        QTest::newRow("no room is left") << false << false;
        // The same connection stores the first booking while the second waits between its
        // check and its transaction (a save started from a message's event loop).
        QTest::newRow("same workstation, another room is free") << true << true;
        QTest::newRow("same workstation, no room is left") << false << true;
    }
    void twoBookingsAtTheSameMomentGetDifferentRooms()
    {
        QFETCH(bool, secondRoom);
        QFETCH(bool, sameWorkstation);
        // Starts with one DZ room, 101, and customer 1; room 102 is added just for the rows in
        // which the second booking is to find another room.
        QStringList setup {kSpeicherSetup[0], kSpeicherSetup[1], kSpeicherSetup[2],
                           kSpeicherSetup[6]};
        if (secondRoom)
            setup << kSpeicherSetup[3];
        TTestDataModule m(QString(), setup);
        TWorkstation ws2(m);
        TBuchung a, b;
        a.KndNr = b.KndNr = 1;
        // The stays 1 to 4 and 2 to 5 share the nights of day 2 and day 3, so one room cannot take
        // both.
        SpeicherNewRes(a, QStringLiteral("DZ"), 1, 4);
        SpeicherNewRes(b, QStringLiteral("DZ"), 2, 5);
        // Both check before either writes: each finds room 101 free, then the first stores its
        // booking while the second is between its check and its transaction.
        QVERIFY(a.ValidateRes(true));
        QCOMPARE(a.ReservList[0]->ObjNr, 101);
        // The first booking is stored meanwhile, from the main workstation or the second one.
        TBuchungSpeicher::BeforeStatement = [&](TBuchung &saving, int n) {
            // Acts on the second booking at point 0 alone. The first booking's save passes the
            // same static hook and has to be left in peace.
            if (&saving != &b || n != 0)
                return;
            // The second booking has chosen its room in its own check and does not know yet that
            // it is about to be taken.
            QCOMPARE(b.ReservList[0]->ObjNr, 101);
            // Removed before the nested save, so that it does not run through this hook again.
            TBuchungSpeicher::BeforeStatement = nullptr;
            // While Run is active DDBasic is the second workstation's. The main one is put in its
            // place for the nested save and the former one afterwards, unless both bookings are to
            // come over one connection.
            TDDBasic *ws = DDBasic;
            if (!sameWorkstation)
                DDBasic = m_mainDD;
            QVERIFY(a.SaveBuchung());
            DDBasic = ws;
        };
        // Noted before Run exchanges the dictionary; inside the hook the main one could no longer
        // be found through DDBasic.
        m_mainDD = DDBasic;
        const bool saved = ws2.Run([&] { return b.SaveBuchung(); });
        // With a second room the save moves the booking to 102. Without one it is refused,
        // although its check had found a room.
        QCOMPARE(saved, secondRoom);
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select count(*) from RES where RES_OBJ = 101")),
                 1);
        if (secondRoom)
            QCOMPARE(SpeicherScalar(
                         m.Conn(),
                         QStringLiteral("select RES_OBJ from RES where RES_BUCHNR = %1").arg(b.Nr)),
                     102);
        else
            QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RES")), 1);
    }

    void aWorkerThreadSavesBesideTheMainThread()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung a, b;
        a.KndNr = b.KndNr = 1;
        // Both bookings ask for the stays 1 to 3, 3 to 5 and 5 to 7. At most two of them share a
        // night, so three DZ rooms are enough whichever thread comes first.
        for (int i = 0; i < 3; ++i) {
            SpeicherNewRes(a, QStringLiteral("DZ"), 1 + 2 * i, 3 + 2 * i);
            SpeicherNewRes(b, QStringLiteral("DZ"), 1 + 2 * i, 3 + 2 * i);
        }
        bool workerSaved = false;
        auto context = TBuchungContext::ForWorker();
        std::unique_ptr<QThread> worker(QThread::create([&] {
            TUseWorkContext use(context);
            workerSaved = b.SaveBuchung();
        }));
        worker->start();
        // Runs while the worker is saving. Which of the two draws its numbers or locks the rooms
        // first is open, so the checks do not name a room.
        const bool mainSaved = a.SaveBuchung();
        // The worker has to have ended before workerSaved and the rows are read.
        QVERIFY(worker->wait(60000));
        QVERIFY(mainSaved);
        QVERIFY(workerSaved);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from BUCH")), 2);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RES")), 6);
        // No room holds two reservations on one night.
        QCOMPARE(
            SpeicherScalar(m.Conn(),
                           QStringLiteral("select count(*) from RES A, RES B where A.RES_NR < "
                                          "B.RES_NR and A.RES_OBJ = B.RES_OBJ and A.RES_OBJ <> 0 "
                                          "and A.RES_VON < B.RES_BIS and B.RES_VON < A.RES_BIS")),
            0);
    }

    void savingTwiceKeepsTheRooms()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 4);
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 4);
        QVERIFY(b.SaveBuchung());
        QCOMPARE(b.ReservList[0]->ObjNr, 101);
        QCOMPARE(b.ReservList[1]->ObjNr, 102);
        // The booking's own stored rows occupy 101 and 102 on the same nights. The save has to
        // leave them out of account, or it would find its rooms taken by itself.
        QVERIFY(b.SaveBuchung());
        QCOMPARE(b.ReservList[0]->ObjNr, 101);
        QCOMPARE(b.ReservList[1]->ObjNr, 102);
    }

    // A waiting reservation that posting gave a room in memory is assigned anew by the save:
    // its stored row has no room, so nothing else knows of that room yet.
    void aRoomGivenInMemoryIsAssignedAnewAtTheSave_data()
    {
        // The second column is the room the waiting reservation is expected to be stored with: 101
        // if nobody else took it, 0 if it has to go on waiting.
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("room"); // of the waiting reservation once saved
        QTest::newRow("nothing else") << "" << 101;
        QTest::newRow("a room added to the booking") << "add" << 101;
        QTest::newRow("another workstation books the room") << "other" << 0;
    }
    void aRoomGivenInMemoryIsAssignedAnewAtTheSave()
    {
        QFETCH(QString, then);
        QFETCH(int, room);
        // A hotel with the single DZ room 101 and a span of 100, which lets as many reservations
        // wait as there are rooms: one.
        TTestDataModule m(QString(),
                          {"insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, "
                           "OBJT_UEBERBSPANNE) values ('DZ', 'Doppel', 100)",
                           kSpeicherSetup[2], kSpeicherSetup[6]});
        MandantVorgaben->UEBERBUCHEN = true;
        // A foreign reservation that holds the room from day 1 to day 9. The booking saved next
        // has to wait, which gives the test a stored row without a room; deleting the foreign one
        // later frees it.
        SqlRun(m.Conn(),
               QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, "
                              "RES_OBJ) values (900, 900, '%1', '%2', 'DZ', 101)")
                   .arg(Day(1).toSqlText(), Day(9).toSqlText()));
        TBuchung b;
        b.KndNr = 1;
        // With a price in the detail the lodging can be posted without a price list.
        SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4)->Details.First()->Preis = 80;
        QVERIFY(b.SaveBuchung());
        QCOMPARE(b.ReservList[0]->ObjNr, 0);
        SqlRun(m.Conn(), QStringLiteral("delete from RES where RES_NR = 900"));

        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        TReserv *waiting = l.ReservList[0].get();
        // Two adults in place of one: a change of the details makes ChangeRes post the lodging,
        // and with it look for a room.
        TResDetailList persons;
        persons.CopyResDetsFrom(waiting->Details);
        persons.First()->AnzErw = 2;
        QVERIFY(l.ChangeRes(waiting, waiting->Typ, waiting->von, waiting->bis, waiting->ObjTyp,
                            waiting->Optbis, 0, false, &persons, false));
        // Posting the lodging gave it the freed room in memory.
        QCOMPARE(waiting->ObjNr, 101);
        if (then == u"add") {
            TReserv *added = l.AddRes(rtFest, Day(2), Day(4), QStringLiteral("DZ"), TDateTime(), 0,
                                      false, 1, 0, 0, 1, 0, 0, 0, QStringLiteral("STANDARD"), 80);
            // Within the booking 101 already belongs to the waiting reservation in memory, so
            // nothing is left for the added one.
            QCOMPARE(added->ObjNr, 0);
        }
        if (then == u"other") {
            // The other workstation sees just the stored rows. In them 101 is free, so it gets the
            // room that this booking believes it has.
            QCOMPARE(SaveDZElsewhere(m), 101);
        }
        // Messages from the steps before would distort the check for one about the waiting list.
        m.Env.Msgs().Clear();
        QVERIFY(l.SaveBuchung());
        QCOMPARE(DoubleBookings(m.Conn()), 0);
        QCOMPARE(SpeicherScalar(
                     m.Conn(),
                     QStringLiteral("select RES_OBJ from RES where RES_NR = %1").arg(waiting->Nr)),
                 room);
        // Nothing waits that was not waiting before: no message about the waiting list, but
        // for the room added while none was left.
        QCOMPARE(m.Env.Msgs().Texts().join(u'|').contains(u"Wartelisten"), then == u"add");
        // The lodging names the room it is stored with.
        QCOMPARE(
            SpeicherScalar(m.Conn(),
                           QStringLiteral("select count(*) from LEISTKONTO where LK_RESNR = %1 and "
                                          "LK_OBJNR <> %2 and LK_STORNO = 0 and LK_STORNIERT = 0")
                               .arg(waiting->Nr)
                               .arg(room)),
            0);
        // Without this the count of 0 above would also hold if no lodging had been stored at all.
        QVERIFY(SpeicherScalar(m.Conn(),
                               QStringLiteral("select count(*) from LEISTKONTO where LK_RESNR = %1")
                                   .arg(waiting->Nr))
                > 0);
    }

    // A new booking's lodging names the room its save gives when another workstation took the
    // room it was posted with meanwhile.
    void newBookingsLodgingFollowsTheRoomTheSaveGives()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        // AddRes chooses the room at once, from what is stored at this moment, and posts the
        // lodging to it. The reservation itself is not yet in the database, so others can still
        // take the room.
        TReserv *r = b.AddRes(rtFest, Day(2), Day(4), QStringLiteral("DZ"), TDateTime(), 0, false, 1, 0, 0, 1,
                              0, 0, 0, QStringLiteral("STANDARD"), 80);
        QVERIFY(r);
        QCOMPARE(r->ObjNr, 101);
        // Takes 101 for days 3 to 5, which shares the night of day 3 with this stay. The save then
        // has to go on to 102.
        QCOMPARE(SaveDZElsewhere(m), 101);
        QVERIFY(b.SaveBuchung());
        QCOMPARE(r->ObjNr, 102);
        const QString lodging = QStringLiteral("select count(*) from LEISTKONTO where LK_BUCHNR = %1").arg(b.Nr);
        // The first count makes sure that there is lodging at all, so that the 0 for lodging on
        // another room means something.
        QVERIFY(SpeicherScalar(m.Conn(), lodging) > 0);
        QCOMPARE(SpeicherScalar(m.Conn(), lodging + QStringLiteral(" and LK_OBJNR <> 102")), 0);
    }

    // A new booking with its lodging draws its booking, reservation and position numbers:
    // on PostgreSQL all three counters in one statement, beside the save; the rows carry the
    // numbers of the counters' new blocks.
    void aSaveDrawsItsNumbersTogether()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        // Reads the last number drawn for a column. The counters are rows of the table DD, so an
        // increase shows how many numbers a save has taken.
        auto counter = [&](const char *table, const char *field) {
            return SpeicherScalar(m.Conn(),
                                  QStringLiteral("select DD_AUTOINCVALUE from DD where "
                                                 "DD_TBLNAME = '%1' and DD_FIELDNAME = '%2'")
                                      .arg(QLatin1StringView(table), QLatin1StringView(field)));
        };
        const int buch = counter("BUCH", "BUCH_NR"), res = counter("RES", "RES_NR"),
                  pos = counter("LEISTKONTO", "LK_POS");
        TBuchung b;
        b.KndNr = 1;
        // One room of each type, so both reservations get a room and lodging is posted for both.
        for (const char *typ : {"DZ", "EZ"})
            QVERIFY(b.AddRes(rtFest, Day(2), Day(4), QLatin1StringView(typ), TDateTime(), 0, false,
                             1, 0, 0, 1, 0, 0, 0, QStringLiteral("STANDARD"), 80));
        int draws = 0, statements = 0, drawnAt = 0, roomsLockedAt = 0;
        // Counts the statements of the save and notes the place of the first draw and of the first
        // lock on the rooms. Places start at 1, so 0 means not seen.
        BeforeSqlStatement = [&](const QString &sql) {
            ++statements;
            if (sql.contains(u"set DD_AUTOINCVALUE =")) {
                ++draws;
                drawnAt = drawnAt ? drawnAt : statements;
            }
            if (sql.contains(u"from OBJEKT") && sql.contains(u"for update") && !roomsLockedAt)
                roomsLockedAt = statements;
        };
        const bool saved = b.SaveBuchung();
        BeforeSqlStatement = nullptr;
        QVERIFY(saved);
        // PostgreSQL raises the three counters in a single statement; otherwise booking,
        // reservation and position numbers are drawn one after the other.
        QCOMPARE(draws, TestOnPostgres() ? 1 : 3);
        // A draw waiting for another desk's draw holds no room the other desks look for.
        if (TestOnPostgres()) {
            QVERIFY(roomsLockedAt > 0);
            QVERIFY2(drawnAt < roomsLockedAt,
                     qPrintable(QStringLiteral("drawn at %1, rooms locked at %2")
                                    .arg(drawnAt)
                                    .arg(roomsLockedAt)));
        }
        // How many positions the lodging has is not fixed here, so they are counted and the
        // counter is held against that.
        const int positions = SpeicherScalar(
            m.Conn(), QStringLiteral("select count(*) from LEISTKONTO where LK_BUCHNR = %1").arg(b.Nr));
        QVERIFY(positions > 0);
        QCOMPARE(counter("BUCH", "BUCH_NR"), buch + 1);
        QCOMPARE(b.Nr, buch + 1);
        // The two reservations take the two numbers after the old counter value. With 10 before,
        // the rows must carry 11 and 12 and the counter must stand at 12.
        QCOMPARE(counter("RES", "RES_NR"), res + 2);
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select count(*) from RES where RES_BUCHNR = %1 and "
                                               "RES_NR between %2 and %3")
                                    .arg(b.Nr)
                                    .arg(res + 1)
                                    .arg(res + 2)),
                 2);
        QCOMPARE(counter("LEISTKONTO", "LK_POS"), pos + positions);
        // As many rows within the block as the block has numbers: none was drawn in vain and none
        // came from elsewhere.
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select count(*) from LEISTKONTO where LK_BUCHNR = "
                                               "%1 and LK_POS between %2 and %3")
                                    .arg(b.Nr)
                                    .arg(pos + 1)
                                    .arg(pos + positions)),
                 positions);
    }

    // A save that fails after the lodging followed the room the save gave leaves the positions
    // with the room they were posted with; the retry moves them again.
    void aFailedSaveLeavesTheLodgingAsPosted()
    {
        // The same small hotel as above: one DZ room, with waiting allowed.
        TTestDataModule m(QString(),
                          {"insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, "
                           "OBJT_UEBERBSPANNE) values ('DZ', 'Doppel', 100)",
                           kSpeicherSetup[2], kSpeicherSetup[6]});
        MandantVorgaben->UEBERBUCHEN = true;
        SqlRun(m.Conn(),
               QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, "
                              "RES_OBJ) values (900, 900, '%1', '%2', 'DZ', 101)")
                   .arg(Day(1).toSqlText(), Day(9).toSqlText()));
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4)->Details.First()->Preis = 80;
        QVERIFY(b.SaveBuchung());
        SqlRun(m.Conn(), QStringLiteral("delete from RES where RES_NR = 900"));
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        TReserv *waiting = l.ReservList[0].get();
        TResDetailList persons;
        persons.CopyResDetsFrom(waiting->Details);
        persons.First()->AnzErw = 2;
        // Posts the lodging to room 101 in memory, while the stored row of the reservation still
        // has no room.
        QVERIFY(l.ChangeRes(waiting, waiting->Typ, waiting->von, waiting->bis, waiting->ObjTyp,
                            waiting->Optbis, 0, false, &persons, false));
        QCOMPARE(waiting->ObjNr, 101);
        // Another workstation takes the room, so the save puts the reservation back on the
        // waiting list and its lodging with it.
        QVERIFY(SaveDZElsewhere(m) > 0);
        // Lists the room and the changed mark of the positions and of the positions below them.
        // Both matter: a position put back to its room but no longer marked would not be the state
        // it was posted in.
        auto lodging = [&] {
            QList<std::pair<int, bool>> seen;
            for (const auto &k : l.Konten->KontoList)
                for (const auto &p : k->PosList) {
                    seen << std::pair {p->ZObjNr, p->Changed};
                    for (const auto &c : p->UnterPosList)
                        seen << std::pair {c->ZObjNr, c->Changed};
                }
            return seen;
        };
        const auto posted = lodging();
        // Makes sure that there is a changed position on room 101, without which the comparison
        // after the failure would prove nothing.
        QVERIFY(posted.contains(std::pair {101, true}));
        // Step 4 comes after the accounts, so the positions have already been moved to the new
        // room when the save breaks off.
        TBuchungSpeicher::BeforeStatement = [](TBuchung &, int n) {
            if (n == 4)
                throw EDatabaseError(QStringLiteral("Platte voll"));
        };
        QVERIFY(!l.SaveBuchung());
        TBuchungSpeicher::BeforeStatement = nullptr;
        QCOMPARE(lodging(), posted);
        // The retry has to find out again that the room is taken, and to move the lodging again;
        // no open position may keep a room afterwards.
        QVERIFY(l.SaveBuchung());
        QCOMPARE(
            SpeicherScalar(m.Conn(),
                           QStringLiteral("select count(*) from LEISTKONTO where LK_RESNR = %1 and "
                                          "LK_OBJNR <> 0 and LK_STORNO = 0 and LK_STORNIERT = 0")
                               .arg(waiting->Nr)),
            0);
    }

    // A waiting reservation that the save gives a room takes its stored open lodging along,
    // also when its accounts were not loaded; invoiced lodging keeps what it was invoiced with.
    void storedLodgingFollowsTheRoomTheSaveGives()
    {
        TTestDataModule m(QString(),
                          {"insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, "
                           "OBJT_UEBERBSPANNE) values ('DZ', 'Doppel', 100)",
                           kSpeicherSetup[2], kSpeicherSetup[6]});
        MandantVorgaben->UEBERBUCHEN = true;
        SqlRun(m.Conn(),
               QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, "
                              "RES_OBJ) values (900, 900, '%1', '%2', 'DZ', 101)")
                   .arg(Day(1).toSqlText(), Day(9).toSqlText()));
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4);
        QVERIFY(b.SaveBuchung());
        QCOMPARE(b.ReservList[0]->ObjNr, 0);
        // Two lodging positions on room 0 that differ in being invoiced: 1 is open, 2 is settled.
        // LK_LSTART marks them as lodging. They are written by SQL, so the booking has no accounts
        // in memory.
        for (int pos : {1, 2})
            SqlRun(m.Conn(),
                   QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, "
                                  "LK_VONBUCHNR, LK_VONRESNR, LK_LSTART, LK_OBJNR, LK_TEXT, "
                                  "LK_ABGERECHNET) values (%1, %2, %3, %2, %3, %4, 0, 'Logis', %5)")
                       .arg(pos)
                       .arg(b.Nr)
                       .arg(b.ReservList[0]->Nr)
                       .arg(int(LKA_LOGISOBJTYP))
                       .arg(pos == 2 ? 1 : 0));
        SqlRun(m.Conn(), QStringLiteral("delete from RES where RES_NR = 900"));
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        // Nothing was changed since the load. The save still looks for a room for the waiting
        // reservation and finds 101 free.
        QVERIFY(l.SaveBuchung());
        // The accounts were not loaded along the way, so the open position was moved directly in
        // the database.
        QVERIFY(!l.Konten);
        QCOMPARE(l.ReservList[0]->ObjNr, 101);
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select LK_OBJNR from LEISTKONTO where LK_POS = 1")),
                 101);
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select LK_OBJNR from LEISTKONTO where LK_POS = 2")),
                 0);
    }

    // A reservation added while no room was free waits with its lodging on no room (-1). Once
    // a room is free again, the save gives it that room and the lodging follows, whether the
    // booking's accounts are in memory or not.
    void waitingLodgingFollowsTheRoomTheSaveGives_data()
    {
        QTest::addColumn<bool>("reload"); // the booking loaded anew, its accounts not
        QTest::newRow("accounts in memory") << false;
        QTest::newRow("accounts not loaded") << true;
    }
    void waitingLodgingFollowsTheRoomTheSaveGives()
    {
        QFETCH(bool, reload);
        TTestDataModule m(QString(),
                          {"insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, "
                           "OBJT_UEBERBSPANNE) values ('DZ', 'Doppel', 100)",
                           kSpeicherSetup[2], kSpeicherSetup[6]});
        MandantVorgaben->UEBERBUCHEN = true;
        SqlRun(m.Conn(),
               QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, "
                              "RES_OBJ) values (900, 900, '%1', '%2', 'DZ', 101)")
                   .arg(Day(1).toSqlText(), Day(9).toSqlText()));
        TBuchung b;
        b.KndNr = 1;
        // Room 101 is held by the foreign reservation, so the reservation waits with room 0 while
        // its lodging is posted to -1. The two stand for the same state in different tables.
        TReserv *r = b.AddRes(rtFest, Day(2), Day(4), QStringLiteral("DZ"), TDateTime(), 0, false,
                              1, 0, 0, 1, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        QVERIFY(r);
        QCOMPARE(r->ObjNr, 0);
        QVERIFY(b.SaveBuchung());
        // The positions still in force, without cancelled ones and the ones that cancel them. It
        // is used below with and without a condition on the room.
        const QString lodging
            = QStringLiteral("select count(*) from LEISTKONTO where LK_RESNR = %1 and LK_STORNO = "
                             "0 and LK_STORNIERT = 0")
                  .arg(r->Nr);
        QVERIFY(SpeicherScalar(m.Conn(), lodging) > 0);
        QCOMPARE(SpeicherScalar(m.Conn(), lodging + QStringLiteral(" and LK_OBJNR <> -1")), 0);
        SqlRun(m.Conn(), QStringLiteral("delete from RES where RES_NR = 900"));

        TBuchung l;
        // The same steps run either on the object that posted the lodging, or on a fresh one that
        // has no accounts.
        TBuchung &saving = reload ? l : b;
        if (reload)
            QVERIFY(l.LoadBuchung(b.Nr));
        QVERIFY(saving.SaveBuchung());
        // Confirms that the two rows really take different ways: the reloaded booking still has no
        // accounts after its save, the other one has kept its own.
        QCOMPARE(reload, !saving.Konten);
        QCOMPARE(saving.ReservList[0]->ObjNr, 101);
        QVERIFY(SpeicherScalar(m.Conn(), lodging) > 0);
        QCOMPARE(SpeicherScalar(m.Conn(), lodging + QStringLiteral(" and LK_OBJNR <> 101")), 0);
    }

    // A room the user set on a stored reservation stays the user's choice: the save checks it
    // under its lock and refuses when another booking took it meanwhile.
    void aRoomSetByHandIsCheckedAtTheSave_data()
    {
        QTest::addColumn<bool>("takenMeanwhile");
        QTest::newRow("still free") << false;
        QTest::newRow("taken meanwhile") << true;
    }
    void aRoomSetByHandIsCheckedAtTheSave()
    {
        QFETCH(bool, takenMeanwhile);
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4);
        QVERIFY(b.SaveBuchung());
        QCOMPARE(b.ReservList[0]->ObjNr, 101);
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        // Unlike an assignment to ObjNr, this marks the room as chosen, so the save may not
        // replace it by another free one.
        l.ReservList[0]->ChooseObj(105);
        // The check before the save finds the room free.
        QVERIFY(l.ValidateRes(true));
        // Between the check above and the transaction the other workstation takes the room, as
        // happens when two desks work at once. The hook is removed first because the nested save
        // passes it as well.
        TBuchungSpeicher::BeforeStatement = [&](TBuchung &, int n) {
            if (n != 0 || !takenMeanwhile)
                return;
            TBuchungSpeicher::BeforeStatement = nullptr;
            TWorkstation ws2(m);
            TBuchung other;
            other.KndNr = 1;
            // Days 3 to 5 share the night of day 3 with the stay 2 to 4.
            SpeicherNewRes(other, QStringLiteral("DZ"), 3, 5)->ChooseObj(105);
            QVERIFY(ws2.Run([&] { return other.SaveBuchung(); }));
        };
        m.Env.Msgs().Clear();
        QCOMPARE(l.SaveBuchung(), !takenMeanwhile);
        QCOMPARE(DoubleBookings(m.Conn()), 0);
        // After a refusal the row still names 101, the room of the first save; otherwise it names
        // the chosen one.
        QCOMPARE(SpeicherScalar(
                     m.Conn(),
                     QStringLiteral("select RES_OBJ from RES where RES_BUCHNR = %1").arg(b.Nr)),
                 takenMeanwhile ? 101 : 105);
        QCOMPARE(l.ReservList[0]->ObjNr, 105); // never moved to another room
        // The message names the room and the days, so the user can choose again, and it has to be
        // the only one.
        if (takenMeanwhile)
            QCOMPARE(m.Env.Msgs().Texts(),
                     QStringList {"Zimmer 105 ist vom 02.03.2027 bis 04.03.2027 nicht frei: eine "
                                  "andere Reservierung belegt es. Bitte wählen Sie ein anderes "
                                  "Zimmer."});
        // A chosen room that is taken is refused by the check before the save as well.
        if (takenMeanwhile)
            QVERIFY(!l.ValidateRes(true));
    }

    void freeRoomsAndWaitingList()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        // A reservation without room does not hide the free rooms.
        SqlRun(m.Conn(),
               QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                              "RES_OBJTYP, RES_TYP) values (900, 900, '%1', '%2', 'DZ', 0)")
                   .arg(Day(1).toSqlText(), Day(9).toSqlText()));
        SqlRun(m.Conn(),
               QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                              "RES_OBJTYP, RES_OBJ) values (901, 901, '%1', '%2', 'DZ', 102)")
                   .arg(Day(3).toSqlText(), Day(9).toSqlText()));
        // Room 102 is taken from day 3 on, which is the departure day of the period asked for, so
        // it still counts as free.
        QCOMPARE(TBuchungSpeicher::ObjectsAvailable(QStringLiteral("DZ"), Day(1), Day(3), {}),
                 (QStringList {"101", "102", "105"}));
        // One day later the period includes the night of day 3, and 102 drops out.
        QCOMPARE(TBuchungSpeicher::ObjectsAvailable(QStringLiteral("DZ"), Day(2), Day(4), {}),
                 (QStringList {"101", "105"}));
        // Reservations named in the last argument are left out of account, so a booking does not
        // find its own rooms taken. Without 901 room 102 is free again.
        QCOMPARE(TBuchungSpeicher::ObjectsAvailable(QStringLiteral("DZ"), Day(2), Day(4), {"901"}),
                 (QStringList {"101", "102", "105"}));
        // Counts the reservations of the type that wait without a room in the period: 900 is one,
        // and without it there are none. 901 has a room and does not count.
        QCOMPARE(TBuchungSpeicher::GetUeberbuchAnzahl(QStringLiteral("DZ"), Day(2), Day(4), {}, 2),
                 1);
        QCOMPARE(
            TBuchungSpeicher::GetUeberbuchAnzahl(QStringLiteral("DZ"), Day(2), Day(4), {"900"}, 2),
            0);
        QCOMPARE(TBuchungSpeicher::GetMaxUeberbuchAnzahl(QStringLiteral("DZ")),
                 0); // 0.3 rounds to 0

        TBuchung b;
        b.KndNr = 1;
        // From day 4 to day 6 rooms 101 and 105 are free, as 901 holds 102. The wish for 105 is
        // met, the next reservation gets 101, and the third has none left. As no waiting
        // reservation is allowed, the check refuses the booking.
        SpeicherNewRes(b, QStringLiteral("DZ"), 4, 6, 105);
        SpeicherNewRes(b, QStringLiteral("DZ"), 4, 6);
        SpeicherNewRes(b, QStringLiteral("DZ"), 4, 6);
        QVERIFY(!b.ValidateRes(true));
        QCOMPARE(b.ReservList[0]->ObjNr, 105);
        QCOMPARE(b.ReservList[1]->ObjNr, 101);
        QVERIFY(b.ReservList[2]->WarteListe);
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 QStringLiteral(
                     "Für 1 Reservierung(en) vom Typ \"DZ\" sind vom 04.03.2027 bis "
                     "06.03.2027 keine Zimmer mehr verfügbar. Bitte ändern Sie Ihre Eingabe. "));
        // The save makes the same check and stores nothing, not even the two reservations that had
        // found a room.
        QVERIFY(!b.SaveBuchung());
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from BUCH")), 0);
    }

    // The free-room search reaches its period past the stays before it: on SQLite the
    // statement takes as many steps after years of stays are added before the period as
    // before (where no more than three times the rooms depart after the period's start it
    // walks them along the departures, amid the bookings it looks each room up); the server
    // seeks the departure.
    void freeRoomSearchReachesThePeriodPastTheHistory_data()
    {
        // The bookings run in steps of two days with the last departure on day 150, and three rows
        // share a departure, the cancelled ones of 105 included. From day 142 on these are the
        // departures 144, 146, 148 and 150: twelve rows, four times the three rooms. From day 144
        // it is nine, from day 146 six.
        QTest::addColumn<int>("von");
        QTest::addColumn<QStringList>("free");
        QTest::newRow("amid the bookings") << 100 << QStringList {"105"};
        // Departing after the start: four times the category's rooms, three times, twice.
        QTest::newRow("four times the rooms depart after the start") << 142 << QStringList {"105"};
        QTest::newRow("three times the rooms depart after the start") << 144 << QStringList {"105"};
        QTest::newRow("twice the rooms depart after the start") << 146 << QStringList {"105"};
        QTest::newRow("at the last departures") << 149 << QStringList {"105"};
        // A stay that ends on the day of arrival does not stand in the way, so from day 150 on all
        // three rooms are free.
        QTest::newRow("after the last departure") << 150 << QStringList {"101", "102", "105"};
    }
    void freeRoomSearchReachesThePeriodPastTheHistory()
    {
        QFETCH(int, von);
        QFETCH(QStringList, free);
        TTestDataModule m(QString(), kSpeicherSetup);
        int nr = 1000;
        // Rooms 101 and 102 are booked in stays of two nights up to day 150; room 105 has only
        // cancelled stays beside them.
        auto store = [&](int first, int last) {
            // The upper bound is not included: store(80, 150) has its last stay from day 148 to
            // day 150, and store(-600, 80) ends where the first one begins, with no gap and no
            // overlap.
            for (int d = first; d < last; d += 2)
                for (int room : {101, 102, 105})
                    SqlRun(m.Conn(),
                           QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, "
                                          "RES_OBJTYP, RES_OBJ, RES_DATASTORNO) values (%1, %1, "
                                          "'%2', '%3', 'DZ', %4, %5)")
                               .arg(nr++)
                               .arg(Day(d).toSqlText(), Day(d + 2).toSqlText())
                               .arg(room)
                               .arg(room == 105 ? 1 : 0));
        };
        store(80, 150);
        QString sql;
        // Picks the search's own text out of the statements that pass, so that its plan and cost
        // are measured on the real statement and not on a copy kept in the test.
        BeforeSqlStatement = [&sql](const QString &text) {
            if (text.contains(QStringLiteral(" from OBJEKT O ")))
                sql = text;
        };
        const QStringList found
            = TBuchungSpeicher::ObjectsAvailable(QStringLiteral("DZ"), Day(von), Day(von + 3), {});
        BeforeSqlStatement = nullptr;
        QCOMPARE(found, free);
        QVERIFY(!sql.isEmpty());
        // Refreshes the statistics by which the planner chooses its way.
        SqlRun(m.Conn(), QStringLiteral("ANALYZE"));
        if (TestOnPostgres()) {
            // The server weighs the ways by its statistics: with the years before, it seeks
            // the period by the departure. The tables are small: only the index lets the
            // planner leave the table unread.
            store(-600, 80);
            SqlRun(m.Conn(), QStringLiteral("ANALYZE"));
            // The text is explained as a plain statement, so the placeholders have to be replaced
            // by the values the search was run with.
            sql.replace(QStringLiteral(":INAKTIV"), QStringLiteral("0"))
                .replace(QStringLiteral(":OBJTYP"), QStringLiteral("'DZ'"))
                .replace(QStringLiteral(":VON"), u'\'' + Day(von).toSqlText() + u'\'')
                .replace(QStringLiteral(":BIS"), u'\'' + Day(von + 3).toSqlText() + u'\'');
            // With the full read switched off the planner takes an index where one can serve. It
            // is switched back on at once, since the setting holds for the connection.
            SqlRun(m.Conn(), QStringLiteral("set enable_seqscan = off"));
            QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("explain ") + sql);
            QStringList plan;
            while (q.next())
                plan << q.value(0).toString();
            SqlRun(m.Conn(), QStringLiteral("set enable_seqscan = on"));
            QVERIFY2(plan.join(u'\n').contains(
                         QRegularExpression(QStringLiteral("Index Cond: .*res_bis > "))),
                     qPrintable(plan.join(u'\n')));
            return;
        }
        // Runs the captured statement to its end and answers the number of steps of SQLite's
        // virtual machine, a measure that does not depend on the speed of the computer. -1 stands
        // for an error or for rooms other than the expected ones.
        auto steps = [&] {
            QSqlQuery q(m.Conn());
            q.setForwardOnly(true);
            if (!q.prepare(sql))
                return -1;
            q.bindValue(QStringLiteral(":INAKTIV"), 0);
            q.bindValue(QStringLiteral(":OBJTYP"), QStringLiteral("DZ"));
            q.bindValue(QStringLiteral(":VON"), Day(von).toSqlText());
            q.bindValue(QStringLiteral(":BIS"), Day(von + 3).toSqlText());
            QStringList rooms;
            if (!q.exec())
                return -1;
            while (q.next())
                rooms << q.value(0).toString();
            if (rooms != free)
                return -1;
            // For SQLite the result's handle is a QVariant that holds the sqlite3_stmt pointer.
            // constData gives the address of that pointer, hence the double pointer before the
            // cast.
            auto *stmt = static_cast<sqlite3_stmt *>(
                *static_cast<void *const *>(q.result()->handle().constData()));
            // Read after the last row, so the whole run is counted. The counter is not reset (0),
            // which needs no care as each call prepares a statement of its own.
            return sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
        };
        const int before = steps();
        // Rules out the error value, as otherwise two failed runs with -1 would look like equal
        // cost.
        QVERIFY(before > 0);
        store(-600, 80); // the years before
        SqlRun(m.Conn(), QStringLiteral("ANALYZE"));
        QCOMPARE(steps(), before);
        // Both ways seek the departure: the walk along the departures' index and each room's
        // lookup in the room's index; neither reads a table or an index from its start.
        const QString plan = QueryPlan(
            m.Conn(), QString(sql)
                          .replace(QStringLiteral(":INAKTIV"), QStringLiteral("0"))
                          .replace(QStringLiteral(":OBJTYP"), QStringLiteral("'DZ'"))
                          .replace(QStringLiteral(":VON"), u'\'' + Day(von).toSqlText() + u'\'')
                          .replace(QStringLiteral(":BIS"), u'\'' + Day(von + 3).toSqlText() + u'\''));
        // RES_BIS>? alone is the walk along the departures, RES_OBJ=? AND RES_BIS>? the lookup of
        // one room. The last condition excludes a scan of R or D from the beginning.
        QVERIFY2(plan.contains(QRegularExpression(
                     QStringLiteral("SEARCH R USING COVERING INDEX \\w+ \\(RES_BIS>\\?\\)")))
                     && plan.contains(QRegularExpression(QStringLiteral(
                         "SEARCH R USING COVERING INDEX \\w+ \\(RES_OBJ=\\? AND RES_BIS>\\?\\)")))
                     && !plan.contains(QRegularExpression(QStringLiteral("SCAN [RD]\\b"))),
                 qPrintable(plan));
    }

    void aStoredWaitingReservationDoesNotBlockTheSave()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        MandantVorgaben->UEBERBUCHEN = true;
        // A span of 100 with one EZ room lets one reservation wait.
        SqlRun(m.Conn(), QStringLiteral("update OBJTYP set OBJT_UEBERBSPANNE = 100"));
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("EZ"), 1, 3);
        SpeicherNewRes(b, QStringLiteral("EZ"), 1, 3);
        // The save asks before it puts the second reservation on the waiting list. The answer has
        // to be queued beforehand, as nobody is there to give it.
        m.Env.Msgs().QueueAnswer(mrOk);
        QVERIFY(b.SaveBuchung());
        QVERIFY(b.ReservList[1]->WarteListe);
        // With overbooking off a new reservation without a room would be refused. The stored one
        // waited before, so a mere change of the remark has to go through without a question or
        // message.
        MandantVorgaben->UEBERBUCHEN = false;
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        l.Bemerkung = QStringLiteral("nur eine Bemerkung");
        m.Env.Msgs().Clear();
        QVERIFY(l.SaveBuchung());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
    }

    // A new booking with two rooms, a guest, their details and positions: on the server its
    // rows go in one statement, which also locks the customer; the embedded database inserts
    // them table by table.
    void theServerTakesTheRowsOfASaveInOneStatement()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        b.Datum = Day(0);
        TReserv *r = b.AddRes(rtFest, Day(1), Day(4), QStringLiteral("DZ"), TDateTime(), 0, false,
                              2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        // The second room comes without posted lodging, so the save has reservations with and
        // without positions to write.
        TReserv *second = SpeicherNewRes(b, QStringLiteral("DZ"), 2, 5);
        r->ResRefZu = second;
        PostNewspaper(b, r, 1, 3);
        AddGast(b, 2, r);
        // The hook sorts the statements of the save into writes, reads of the customer and
        // savepoints. Spaces and case are levelled first, so the layout of the SQL does not
        // matter.
        QStringList writes, customerReads, savepoints;
        BeforeSqlStatement = [&](const QString &sql) {
            const QString s = sql.simplified().toLower();
            if (s.contains(QStringLiteral("insert into")) || s.startsWith(u"update res"))
                writes << s;
            if (s.startsWith(u"select knd_nr from knd"))
                customerReads << s;
            if (s.startsWith(u"savepoint"))
                savepoints << s;
        };
        const bool saved = b.SaveBuchung();
        BeforeSqlStatement = nullptr;
        QVERIFY(saved);
        // A new booking's transaction holds nothing before its rooms: it needs no savepoint
        // to give their locks back.
        QCOMPARE(savepoints, QStringList());
        if (TestOnPostgres()) {
            // The customer is locked by a for share within the same statement, which makes the
            // separate read unnecessary.
            QCOMPARE(writes.size(), 1);
            QVERIFY(writes[0].contains(QStringLiteral("for share")));
            QCOMPARE(customerReads.size(), 0);
        } else {
            // At least one insert for each of the five tables: booking, reservations, details,
            // guests and positions.
            QVERIFY(writes.size() >= 5);
            QCOMPARE(customerReads.size(), 1);
        }
        // Two details, as either reservation carries one. The counts show that the combined
        // statement fills the same tables as the single ones.
        for (const auto &[table, rows] : std::initializer_list<std::pair<const char *, int>> {
                 {"BUCH", 1}, {"RES", 2}, {"RESDET", 2}, {"BUCHGAST", 1}})
            QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from %1")
                                                  .arg(QString::fromLatin1(table))),
                     rows);
        QVERIFY(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from LEISTKONTO")) > 0);
        // The link to the reservation after it in the list.
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select RES_RESZU from RES where RES_NR = %1")
                                    .arg(r->Nr)),
                 second->Nr);
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        QCOMPARE(int(l.ReservList.size()), 2);
        QCOMPARE(int(l.GastList.size()), 1);
    }

    // What the save writes reads back unchanged: texts with the characters that a text
    // form must escape, amounts that need every digit.
    void textsAndAmountsReadBackUnchanged_data()
    {
        // The texts hold characters that end or escape a value in JSON, in array or row notation,
        // or in an SQL literal, so a missing or doubled escape would change what is read back.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        QTest::newRow("quotes") << QStringLiteral("Er sagte \"Hallo\" und 'Tschüss'") << 80.0;
        QTest::newRow("backslashes") << QStringLiteral("C:\\Gäste\\ \\x41 \\u0041") << 0.1;
        // 0.1 + 0.2 is 0.30000000000000004 as a double, so writing it with too few digits would
        // turn it into 0.3.
        QTest::newRow("line breaks and control characters")
            << QStringLiteral("Zeile 1\r\nZeile 2\tTab\x01\x1f") << 0.1 + 0.2;
        // The clef lies beyond U+FFFF and takes two units in a QString, which have to stay
        // together when the text is converted.
        QTest::newRow("beyond the basic plane") << QStringLiteral("Café ☕ 𝄞 €") << 1e-9;
        QTest::newRow("braces and commas") << QStringLiteral("{\"a\":1},[2],(3)") << -2.5;
        QTest::newRow("empty") << QString() << 123456789.125;
    }
    void textsAndAmountsReadBackUnchanged()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        b.BText = text;
        TReserv *r = SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4);
        r->Bemerkung = text;
        r->Details.First()->Preis = amount;
        QVERIFY(b.SaveBuchung());
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        QCOMPARE(l.BText, text);
        QCOMPARE(l.ReservList[0]->Bemerkung, text);
        QCOMPARE(l.ReservList[0]->Details.First()->Preis, amount);
    }

    // A statement that fails at the last rows of a save (a position number taken by a row
    // written outside the program) leaves none of the save's rows.
    void aFailureAtThePositionsLeavesNothing()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        const int counter = SpeicherScalar(
            m.Conn(), QStringLiteral("select DD_AUTOINCVALUE from DD where DD_TBLNAME = "
                                     "'LEISTKONTO' and DD_FIELDNAME = 'LK_POS'"));
        QVERIFY(counter >= 0);
        // Takes the next twenty position numbers. Whatever the save draws after the counter meets
        // a row that is already there.
        for (int pos = counter + 1; pos <= counter + 20; ++pos)
            SqlRun(m.Conn(), QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_TEXT) "
                                            "values (%1, 999, 'fremd')")
                                 .arg(pos));
        const QStringList before = SpeicherDump(m.Conn());
        TBuchung b;
        b.KndNr = 1;
        b.Datum = Day(0);
        TReserv *r = b.AddRes(rtFest, Day(1), Day(4), QStringLiteral("DZ"), TDateTime(), 0, false,
                              2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
        PostNewspaper(b, r, 1, 3);
        AddGast(b, 2, r);
        QVERIFY(!b.SaveBuchung());
        // Just the beginning is compared, because the rest is the database's own text and differs
        // from one to the other.
        QVERIFY2(m.Env.Msgs().Texts().last().startsWith(
                     QStringLiteral("Fehler beim Speichern der Buchung: ")),
                 qPrintable(m.Env.Msgs().Texts().last()));
        QCOMPARE(SpeicherDump(m.Conn()), before);
        // The numbers drawn have to be taken back in memory too: a booking that kept one would
        // look stored at the next save.
        QCOMPARE(b.Nr, 0);
        QCOMPARE(r->Nr, 0);
    }

    void guestsAndDetailsSurviveMissingRows()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        TReserv *r = SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4);
        AddGast(b, 2, r);
        QVERIFY(b.SaveBuchung());
        // Leaves a guest without an address and a reservation without details, a state the program
        // has to be able to load.
        SqlRun(m.Conn(), QStringLiteral("delete from KND where KND_NR = 2"));
        SqlRun(m.Conn(), QStringLiteral("delete from RESDET"));
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        QCOMPARE(int(l.GastList.size()), 1);
        // The guest keeps the customer number although there is no name to read for it.
        QCOMPARE(l.GastList[0]->KndNr, 2);
        // In place of the missing rows the reservation has its default detail, beginning on the
        // arrival day; the save below writes it, which repairs the stored state.
        QCOMPARE(l.ReservList[0]->Details.First()->von, Day(2));
        QVERIFY(l.SaveBuchung());
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from BUCHGAST")), 1);
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select count(*) from RESDET where RDET_VON = '%1'")
                                    .arg(Day(2).toSqlText())),
                 TestOnPostgres() ? 1 : 1);
    }

    // The details of all reservations are read together: each reservation gets its own, one
    // without rows keeps its default, and a cancelled reservation's rows go nowhere.
    void detailsGoToTheirOwnReservation()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        // Four reservations with differing details: two rows, none once deleted, a cancelled one
        // and three rows. The price types differ, so a row that ends up with the wrong reservation
        // is recognised.
        TReserv *two = SpeicherNewRes(b, QStringLiteral("DZ"), 1, 6);
        two->Details.Add()->von = Day(4);
        two->Details.Items(1)->PreisTyp = QStringLiteral("ZWEI");
        TReserv *none = SpeicherNewRes(b, QStringLiteral("EZ"), 2, 5);
        TReserv *cancelled = SpeicherNewRes(b, QStringLiteral("DZ"), 2, 5);
        cancelled->Details.First()->PreisTyp = QStringLiteral("STORNO");
        TReserv *three = SpeicherNewRes(b, QStringLiteral("DZ"), 3, 9);
        three->Details.First()->PreisTyp = QStringLiteral("DREI");
        three->Details.Add()->von = Day(5);
        three->Details.Add()->von = Day(7);
        three->Details.Items(2)->AnzErw = 3;
        QVERIFY(b.SaveBuchung());
        SqlRun(m.Conn(), QStringLiteral("delete from RESDET where RDET_RESNR = %1").arg(none->Nr));
        SqlRun(m.Conn(),
               QStringLiteral("update RES set RES_DATASTORNO = 1 where RES_NR = %1")
                   .arg(cancelled->Nr));

        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        QCOMPARE(int(l.ReservList.size()), 3);
        // Writes the details of a loaded reservation as short texts of day, price type and adults.
        // A number that is not loaded gives an empty list.
        auto details = [&](int resNr) {
            QStringList list;
            const TReserv *r = l.ResByNr(resNr);
            for (int i = 0; r && i < r->Details.Count(); ++i) {
                const TResDetail *d = r->Details.Items(i);
                list << QStringLiteral("%1 %2 %3")
                            .arg(d->von.toSqlText().left(10), d->PreisTyp)
                            .arg(d->AnzErw);
            }
            return list;
        };
        QCOMPARE(details(two->Nr), (QStringList {"2027-03-01 STANDARD 1", "2027-03-04 ZWEI 1"}));
        // The default of a reservation without rows: its arrival day, STANDARD and one adult.
        QCOMPARE(details(none->Nr), (QStringList {"2027-03-02 STANDARD 1"}));
        QCOMPARE(
            details(three->Nr),
            (QStringList {"2027-03-03 DREI 1", "2027-03-05 STANDARD 1", "2027-03-07 STANDARD 3"}));
        QVERIFY(!l.ResByNr(cancelled->Nr));
    }

    // A reservation added to a loaded booking is written beside the stored ones: they keep the
    // columns the model does not show and wait for the web portal as changed; the new one takes
    // the table's defaults and its number as the portal's id.
    void newAndStoredReservationsInOneSave()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        QVERIFY(b.SaveBuchung());
        const int storedNr = b.ReservList[0]->Nr;
        // Gives the stored row values that differ from the defaults, so the checks below can tell
        // a kept row from one written anew.
        SqlRun(m.Conn(),
               QStringLiteral("update RES set RES_ID = 77, RES_OVSTATUS = 0 where RES_NR = %1")
                   .arg(storedNr));
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        TReserv *added = SpeicherNewRes(l, QStringLiteral("EZ"), 1, 3);
        QVERIFY(l.SaveBuchung());
        QVERIFY(added->Nr > 0);
        const QString of = QStringLiteral(" from RES where RES_NR = %1");
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select RES_ID") + of.arg(storedNr)), 77);
        // A stored row that is written again is marked 2, while a new one keeps the table's
        // default of 1.
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select RES_OVSTATUS") + of.arg(storedNr)), 2);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select RES_ID") + of.arg(added->Nr)), added->Nr);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select RES_OVSTATUS") + of.arg(added->Nr)), 1);
        // The stay is of type EZ and 201 is its one room, free from day 1 to day 3.
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select RES_OBJ") + of.arg(added->Nr)), 201);
    }

    // Rows that carry no booking number belong to no booking: saving a new booking, which has
    // no number before its save, leaves them alone.
    void aNewBookingLeavesRowsWithoutBookingNumberAlone()
    {
        // A new booking has the number 0 until its save draws one. A delete of the old rows by
        // that number would hit these three rows. The foreign stay lies in June and in an EZ room,
        // so it does not affect the search for a room.
        TTestDataModule m(
            QString(),
            kSpeicherSetup
                + QStringList {"insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, "
                               "RES_OBJ) values (900, 0, '2027-06-01 00:00:00.000', "
                               "'2027-06-03 00:00:00.000', 'EZ', 201)",
                               "insert into RESDET (RDET_RESNR, RDET_VON) values (900, "
                               "'2027-06-01 00:00:00.000')",
                               "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR) values (0, 2)"});
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 1, 3);
        QVERIFY(b.SaveBuchung());
        QCOMPARE(SpeicherScalar(m.Conn(),
                                QStringLiteral("select count(*) from RES where RES_BUCHNR = 0")),
                 1);
        QCOMPARE(
            SpeicherScalar(m.Conn(),
                           QStringLiteral("select count(*) from RESDET where RDET_RESNR = 900")),
            1);
        QCOMPARE(SpeicherScalar(
                     m.Conn(), QStringLiteral("select count(*) from BUCHGAST where BG_BUCHNR = 0")),
                 1);
    }

    void badInputStoresNothing_data()
    {
        // The kind selects below what is wrong with the booking. A part of the message is enough,
        // as several of them name rooms or days.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no customer") << 0 << "Bitte zuerst einen Master bzw. Kunden wählen.";
        QTest::newRow("ends before it starts") << 1 << "muß nach der Anreise";
        QTest::newRow("guest outside the stay") << 2 << "Reservierungszeitraum des Zimmers";
        QTest::newRow("room of another category") << 3 << "gehört nicht zur Kategorie";
        QTest::newRow("wished room of another category")
            << 4 << "Das Wunschzimmer 201 gehört nicht zur Kategorie \"DZ\".";
        // Lengthening the first room's stay takes its guest into the second room's first night.
        QTest::newRow("a lengthened stay meets the guest's next room")
            << 5
            << "Der gleiche Gast kann sich nicht zur gleichen Zeit zweimal im Hotel aufhalten.";
        // Deleted meanwhile, or a number of a database replaced since.
        QTest::newRow("a customer that is not stored")
            << 6 << "Die Adresse Nr. 44 ist nicht mehr vorhanden.";
    }
    void badInputStoresNothing()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = kind == 0 ? 0 : kind == 6 ? 44 : 1;
        TReserv *r = SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4);
        // Arrival on day 2 and departure on day 1.
        if (kind == 1)
            r->bis = Day(1);
        // The guest stays until day 5, one day longer than the room.
        if (kind == 2)
            AddGast(b, 2, r)->bis = Day(5);
        // Room 201 is of type EZ while the reservation asks for DZ.
        if (kind == 3) {
            r->ObjNr = 201;
            r->Status = resCheckedIn;
        }
        if (kind == 4)
            r->WunschObj = 201;
        // The same guest moves from one room to the next on day 4, which is allowed. Lengthening
        // the first stay to day 5 takes the guest along, who would then be in both rooms on the
        // night of day 4.
        if (kind == 5) {
            TReserv *next = SpeicherNewRes(b, QStringLiteral("DZ"), 4, 6);
            AddGast(b, 2, r);
            AddGast(b, 2, next);
            r->Details.First()->Preis = 80; // a manual price: posting needs no price list
            QVERIFY(b.ChangeRes(r, r->Typ, r->von, Day(5), r->ObjTyp, r->Optbis, 0, false, nullptr,
                                true));
        }
        QVERIFY(!b.SaveBuchung());
        QVERIFY2(m.Env.Msgs().Texts().last().contains(message),
                 qPrintable(m.Env.Msgs().Texts().last()));
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RES")), 0);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from BUCH")), 0);
        // The booking was refused before or without keeping a number, so it still counts as new.
        QCOMPARE(b.Nr, 0);
    }

    void deletingABookingTakesItsOpenPositionsAndRefusesInvoicedOnes()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        SaveWithOpenLodging(m.Conn(), b);
        SqlRun(m.Conn(),
               QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_TEXT, "
                              "LK_ABGERECHNET, LK_ABGERECHNETAUF) values (2, %1, 'Bar', 1, 7)")
                   .arg(b.Nr));
        // One settled position is enough to refuse the whole deletion: the open one and the
        // reservation have to stay as well, not just the settled one.
        QVERIFY(!b.DeleteBuchung(b.Nr));
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 QStringLiteral("Die Buchung enthält bereits abgerechnete Leistungen und kann "
                                "daher nicht gelöscht werden."));
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from LEISTKONTO")), 2);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RES")), 1);
        // With the settled position gone nothing stands in the way, and the open lodging is
        // deleted along with the booking.
        SqlRun(m.Conn(), QStringLiteral("delete from LEISTKONTO where LK_POS = 2"));
        QVERIFY(b.DeleteBuchung(b.Nr));
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from LEISTKONTO")), 0);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RES")), 0);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from BUCH")), 0);
    }

    void aFailedDeleteLeavesTheBookingAsItWas()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        SaveWithOpenLodging(m.Conn(), b, true);
        const QStringList before = SpeicherDump(m.Conn());
        // The copy for the channel manager fails after the stays and details are deleted.
        TBuchungSpeicher::ChannelManagerActive
            = []() -> bool { throw EDatabaseError(QStringLiteral("Platte voll")); };
        // The hook throws when the delete asks whether the channel manager is active. It is taken
        // back before the result is checked, so that a failed check cannot carry it into the next
        // test.
        const bool deleted = b.DeleteBuchung(b.Nr);
        TBuchungSpeicher::ChannelManagerActive = nullptr;
        QVERIFY(!deleted);
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 QStringLiteral("Fehler beim Löschen der Buchung: Platte voll"));
        QCOMPARE(SpeicherDump(m.Conn()), before);
    }

    void aBookingWithAPaymentIsNotDeleted()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        SaveWithOpenLodging(m.Conn(), b);
        SqlRun(m.Conn(),
               QStringLiteral("insert into ZAHLUNG (Z_TYP, Z_BUCHNR, Z_BETRAG) values (4, %1, 50)")
                   .arg(b.Nr));
        // The payment is found by the booking's number alone, and the open lodging, which would
        // otherwise be deleted, stays too.
        QVERIFY(!b.DeleteBuchung(b.Nr));
        QCOMPARE(m.Env.Msgs().Texts().last(),
                 QStringLiteral("Für die Buchung sind bereits Zahlungen erfasst. Sie kann daher "
                                "nicht gelöscht werden."));
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from LEISTKONTO")), 1);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from BUCH")), 1);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RES")), 1);
    }

    // A room the guest is in or has left keeps its booking: the stay is the record of what the
    // guest used.
    void aBookingWithACheckedInRoomIsNotDeleted_data()
    {
        // The refusal tells two states apart: moved in reads like checked in, and moved out like
        // checked out. A no-show used nothing, so its booking can be deleted.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("state"); // as the refusal names it
        QTest::newRow("checked in") << int(resCheckedIn) << false << "eingecheckt";
        QTest::newRow("moved in") << int(resMovedIn) << false << "eingecheckt";
        QTest::newRow("checked out") << int(resCheckedOut) << false << "ausgecheckt";
        QTest::newRow("moved out") << int(resMovedOut) << false << "ausgecheckt";
        QTest::newRow("no-show") << int(resNoShow) << true << "";
    }
    void aBookingWithACheckedInRoomIsNotDeleted()
    {
        QFETCH(int, status);
        QFETCH(bool, deleted);
        QFETCH(QString, state);
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        SaveWithOpenLodging(m.Conn(), b, true);
        // Changed in the database alone, while the object still holds the old status. The delete
        // therefore has to go by the stored rows.
        SqlRun(m.Conn(), QStringLiteral("update RES set RES_STATUS = %1").arg(status));
        QCOMPARE(b.DeleteBuchung(b.Nr), deleted);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from BUCH")),
                 deleted ? 0 : 1);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from LEISTKONTO")),
                 deleted ? 0 : 1);
        if (!deleted)
            QCOMPARE(m.Env.Msgs().Texts().last(),
                     QStringLiteral("Die Belegung von Zimmer 101 ist bereits %1. Die "
                                    "Buchung kann daher nicht gelöscht werden.")
                         .arg(state));
    }

    void cancelledRowsStayAndTheChannelManagerGetsItsCopies()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 1;
        SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4);
        SpeicherNewRes(b, QStringLiteral("DZ"), 5, 7);
        QVERIFY(b.SaveBuchung());
        const int cancelled = b.ReservList[1]->Nr;
        // Cancelled by SQL, so that the booking loaded next no longer contains the reservation
        // while its row is still there.
        SqlRun(
            m.Conn(),
            QStringLiteral("update RES set RES_DATASTORNO = 1 where RES_NR = %1").arg(cancelled));
        TBuchung l;
        QVERIFY(l.LoadBuchung(b.Nr));
        QCOMPARE(int(l.ReservList.size()), 1);
        QVERIFY(l.SaveBuchung());
        // Without an active channel manager nobody needs the copies, and none are written.
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RESSTORNO")), 0);
        TBuchungSpeicher::ChannelManagerActive = [] { return true; };
        QVERIFY(l.SaveBuchung());
        TBuchungSpeicher::ChannelManagerActive = nullptr;
        // Both rows are copied, although the object knows just one of them: the channel manager
        // has to hear of the cancelled stay too.
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RESSTORNO")), 2);
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from RES")), 2);
        // The save must not remove the details of the cancelled reservation as rows the object no
        // longer has.
        QCOMPARE(
            SpeicherScalar(
                m.Conn(),
                QStringLiteral("select count(*) from RESDET where RDET_RESNR = %1").arg(cancelled)),
            1);
        // The stays 2 to 4 and 5 to 7 follow each other, so both were given 101, and the copy has
        // to name the room.
        QCOMPARE(
            SpeicherScalar(
                m.Conn(),
                QStringLiteral("select RS_OBJ from RESSTORNO where RS_NR = %1").arg(cancelled)),
            101);
    }

    void thePlanViewShowsReservationsWithAndWithoutGuests()
    {
        TTestDataModule m(QString(), kSpeicherSetup);
        TBuchung b;
        b.KndNr = 3;
        TReserv *r = SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4);
        SpeicherNewRes(b, QStringLiteral("DZ"), 2, 4);
        AddGast(b, 1, r);
        AddGast(b, 2, r);
        QVERIFY(b.SaveBuchung());
        // One row per guest and one for the reservation without a guest: 2 + 1 = 3.
        QCOMPARE(SpeicherScalar(m.Conn(), QStringLiteral("select count(*) from V_PLAN")), 3);
        QSqlQuery q = SqlRun(m.Conn(),
                             QStringLiteral("select KND_NAME1, GAST_NAME1, RDET_ANZERW, "
                                            "NICHTABGERECHNET from V_PLAN where RES_NR = %1")
                                 .arg(b.ReservList[1]->Nr));
        QVERIFY(q.next());
        // The customer of the booking stands in the row even without a guest, and the guest's name
        // is empty; the reservation would be missing from the plan if the view asked for a guest.
        QCOMPARE(q.value(0).toString(), QStringLiteral("Firma GmbH"));
        QVERIFY(q.value(1).toString().isEmpty());
        QCOMPARE(q.value(2).toInt(), 1);
        QCOMPARE(q.value(3).toInt(), 1); // nothing posted: not billed
    }
};

QTEST_MAIN(TestBuchungSpeicher)
#include "tst_buchungspeicher.moc"
