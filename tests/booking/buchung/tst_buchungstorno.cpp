/*
 * Cancels one room of a stored two-room booking and checks what becomes of the positions on its
 * accounts. Each case saves the booking, writes LEISTKONTO rows straight into the table from short
 * text specs, then loads the booking into a fresh TBuchung and calls DeleteRes. The accounts in
 * memory are checked first; the main test then saves, reads the table back as text and reloads the
 * accounts. The sb numbers from StoreBooking tie it together: they address the inserted rows and
 * translate the stored ones back.
 */
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"

#include <QHash>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Days from a start after today: an open night is cancelled by deleting it, not by a
// counter-position as a night already past.
TDateTime StornoDay(int d)
{
    // The extra 100 days keep even small offsets well ahead: day 1 is today plus 101.
    return TDateTime::Today().addDays(d + 100);
}

// The customer is changed by an update, so a KND row with number 1 has to exist before these
// statements run; an update that matches no row would change nothing.
const QStringList kStornoSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (102, 2, 'DZ')",
    "update KND set KND_TYP = 0, KND_NAME1 = 'Muster', KND_NAME2 = 'Max' where KND_NR = 1",
};

// Compared as a whole string with the recorded messages, so any change of wording, spacing or
// punctuation in the program's question has to be repeated here.
const QString kQuestion = QStringLiteral(
    "Es befinden sich noch Leistungspositionen auf dem Zimmerkonto. Möchten Sie diese auch "
    "stornieren ? (bei \"Nein\" wird auf das Buchungskonto verschoben).");

// Appends a room to the booking in memory only; the caller saves. The returned pointer is
// borrowed, the list keeps ownership.
TReserv *AddStoredRes(TBuchung &b, int room, int von, int bis)
{
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = QStringLiteral("DZ");
    r->WunschObj = room;
    r->von = StornoDay(von);
    r->bis = StornoDay(bis);
    // The first detail carries a start date of its own, which has to agree with that of the room.
    r->Details.First()->von = r->von;
    b.ReservList.push_back(std::move(r));
    // r is empty after the move, so the pointer has to be fetched from the list.
    return b.ReservList.back().get();
}

// A stored booking of two rooms: the first is the one cancelled, the second another room.
struct TStoredBooking
{
    // Zero in BuchNr means that saving failed; the data-driven test checks for it before it
    // inserts rows.
    int BuchNr = 0;
    int ResNr = 0;
    int OtherResNr = 0;
};

// The TBuchung used for saving ends with this function. Only the numbers survive, so a test has to
// load the booking again and works on what was really stored.
TStoredBooking StoreBooking()
{
    TBuchung b;
    b.KndNr = 1;
    AddStoredRes(b, 101, 1, 5);
    AddStoredRes(b, 102, 1, 5);
    if (!b.SaveBuchung())
        return {};
    // The numbers are read after SaveBuchung, and index 0 is the room added first, the one on
    // object 101.
    return {b.Nr, b.ReservList[0]->Nr, b.ReservList[1]->Nr};
}

// A stored position: "pos:account:text:day:kind[:flags]". Account R0, R1, R2: the sub-accounts
// of the cancelled room; O: the other room's account; B: the booking account. Kind logis:
// lodging of the cancelled room; logis2: lodging of the other room; kurtaxe: the room's spa tax;
// tel: a charge. Flags,
// comma-separated: inv (invoiced), storniert, storno (a counter-position), parent, gone (a
// row marked deleted), inN (a child of position N).
void StornoInsertRow(const QSqlDatabase &db, const TStoredBooking &sb, const QString &spec)
{
    // "2:R0:Nacht 1:1:logis:in1,inv" splits into position 2, main account of the cancelled room,
    // text "Nacht 1", day 1, kind logis and the flags in1 and inv. A text must not contain a
    // colon, as that would shift the later fields.
    const QStringList f = spec.split(u':');
    const QString account = f[1];
    const QString kind = f[4];
    // value(5) yields an empty string when a spec has no flags, where f[5] would read past the end
    // of the list.
    const QStringList flags = f.value(5).split(u',', Qt::SkipEmptyParts);
    int resNr = sb.ResNr, ukto = 0;
    if (account == u"O")
        resNr = sb.OtherResNr;
    else if (account == u"B")
        resNr = -1;
    else
        ukto = account.mid(1).toInt();
    int oberPos = 0;
    for (const QString &flag : flags) {
        // "inv" begins with "in" as well, so the rest must also be a number: "in1" gives parent 1,
        // while "v" fails the conversion and leaves oberPos alone.
        bool number = false;
        const int parent = flag.mid(2).toInt(&number);
        if (flag.startsWith(u"in") && number)
            oberPos = parent;
    }
    const bool lodging = kind.startsWith(u"logis");
    // The room a night belongs to is independent of the account it sits on. "2:O:Nacht
    // A:1:logis:in1" lies on the other room's account but is lodging of the cancelled room. For
    // the remaining kinds the account decides, which gives -1 on the booking account.
    const int vonResNr = kind == u"logis" ? sb.ResNr : kind == u"logis2" ? sb.OtherResNr : resNr;
    QSqlQuery q(db);
    // :BUCH and :VON each stand in two columns, so a position starts and ends on the same day and
    // comes from the booking it is stored in.
    SqlPrepare(q,
               QStringLiteral(
                   "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_UKTONR, LK_OBERPOS, "
                   "LK_HATUNTERPOS, LK_LSTART, LK_LSTNR, LK_VON, LK_BIS, LK_MENGE, LK_SUMME, "
                   "LK_TEXT, LK_ABGERECHNET, LK_ABGERECHNETAUF, LK_STORNIERT, LK_STORNO, "
                   "LK_DATASTORNO, LK_VONBUCHNR, LK_VONRESNR) values (:POS, :BUCH, :RES, "
                   ":UKTO, :OBERPOS, :HAT, :ART, :LSTNR, :VON, :VON, 1, 10, :TEXT, :ABG, :AUF, "
                   ":STORNIERT, :STORNO, :GONE, :BUCH, :VONRES)"));
    BindValue(q, QStringLiteral(":POS"), f[0].toInt());
    BindValue(q, QStringLiteral(":BUCH"), sb.BuchNr);
    BindValue(q, QStringLiteral(":RES"), resNr);
    BindValue(q, QStringLiteral(":UKTO"), ukto);
    BindValue(q, QStringLiteral(":OBERPOS"), oberPos);
    BindValue(q, QStringLiteral(":HAT"), flags.contains(u"parent") ? 1 : 0);
    const bool spaTax = kind == u"kurtaxe";
    // A kind that neither starts with "logis" nor equals "kurtaxe" ends up as an ordinary charge,
    // so a misspelt kind is not noticed here.
    BindValue(q, QStringLiteral(":ART"),
              lodging ? int(LKA_LOGISOBJNR) : (spaTax ? int(LKA_KURTAXE) : int(LKA_LEISTUNG)));
    // Both lodging kinds get 101, so on a shared account only LK_VONRESNR tells the nights of the
    // two rooms apart.
    BindValue(q, QStringLiteral(":LSTNR"), lodging ? 101 : (spaTax ? -11 : 7));
    BindValue(q, QStringLiteral(":VON"), QVariant::fromValue(StornoDay(f[3].toInt())));
    BindValue(q, QStringLiteral(":TEXT"), f[2]);
    BindValue(q, QStringLiteral(":ABG"), flags.contains(u"inv") ? 1 : 0);
    BindValue(q, QStringLiteral(":AUF"), flags.contains(u"inv") ? 4711 : 0);
    BindValue(q, QStringLiteral(":STORNIERT"), flags.contains(u"storniert") ? 1 : 0);
    BindValue(q, QStringLiteral(":STORNO"), flags.contains(u"storno") ? 1 : 0);
    BindValue(q, QStringLiteral(":GONE"), flags.contains(u"gone") ? 1 : 0);
    BindValue(q, QStringLiteral(":VONRES"), vonResNr);
    SqlExec(q);
}

// New positions are numbered after the rows written here.
void MoveCounterPastRows(const QSqlDatabase &db)
{
    // The rows above bring their own LK_POS, 1 to 5 in these tests, without drawing on the
    // counter. Raising it to 100 keeps counter-positions saved later from taking a number already
    // in use; test rows must therefore stay well below 100.
    SqlRun(db,
           QStringLiteral("update DD set DD_AUTOINCVALUE = 100 where DD_TBLNAME = "
                          "'LEISTKONTO' and DD_FIELDNAME = 'LK_POS'"));
}

// Every stored row as "text@account[ flags][ unter parent]", by text.
QStringList Stored(const QSqlDatabase &db, const TStoredBooking &sb)
{
    // There is no filter on the booking, so a row that strayed into another booking shows up too.
    // The comparison therefore needs a table that holds nothing but the rows of the current case.
    QSqlQuery q
        = SqlRun(db,
                 QStringLiteral("select LK_POS, LK_OBERPOS, LK_TEXT, LK_RESNR, LK_UKTONR, "
                                "LK_ABGERECHNET, LK_STORNIERT, LK_STORNO, LK_DATASTORNO, LK_BUCHNR "
                                "from LEISTKONTO order by LK_TEXT"));
    // Parents are resolved only after all rows are read, because a child can sort before its
    // parent: "Gespräch 1" comes before "Telefon".
    QHash<int, QString> texts;
    QList<QStringList> rows;
    while (q.next()) {
        texts.insert(q.value(0).toInt(), q.value(2).toString());
        const int res = q.value(3).toInt();
        // The booking account is a plain B, whatever its sub-account number; the other room gets
        // its number, so a row inserted with O reads back as O0. An unknown room shows as "?" and
        // its number.
        QString account = res == -1 ? QStringLiteral("B")
            : res == sb.ResNr       ? QStringLiteral("R%1").arg(q.value(4).toInt())
            : res == sb.OtherResNr  ? QStringLiteral("O%1").arg(q.value(4).toInt())
                                    : QStringLiteral("?%1").arg(res);
        if (q.value(9).toInt() != sb.BuchNr)
            account += QStringLiteral(" in Buchung %1").arg(q.value(9).toInt());
        QString row = q.value(2).toString() + u'@' + account;
        if (q.value(5).toInt() == 1)
            row += QStringLiteral(" inv");
        if (q.value(6).toInt() != 0)
            row += QStringLiteral(" storniert");
        if (q.value(7).toInt() != 0)
            row += QStringLiteral(" storno");
        if (q.value(8).toInt() == 1)
            row += QStringLiteral(" gone");
        rows.append({row, QString::number(q.value(1).toInt())});
    }
    QStringList out;
    // Parent number 0 means top level. If the parent row is gone, the text ends in a bare "unter
    // ", so an orphaned child cannot match an expected line by accident.
    for (const QStringList &r : rows)
        out << (r[1] == u"0" ? r[0] : r[0] + QStringLiteral(" unter ") + texts.value(r[1].toInt()));
    return out;
}

// The texts of the live top-level positions of an account, in its order.
QStringList Texts(const TLeistKonto *k)
{
    // A null account gives an empty list, so callers can pass the result of FindAccount directly;
    // a missing account and an empty one look the same.
    QStringList texts;
    if (k)
        for (const auto &p : k->PosList)
            if (p->IsLive())
                texts << p->Text;
    return texts;
}

const TLeistKonto *FindAccount(const TLeistKonten &konten, int resNr, int ukto)
{
    // The konten set keeps ownership of the account found. Callers pass resNr -1 for the booking
    // account.
    for (const auto &k : konten.KontoList)
        if (k->ResNr == resNr && k->KNDNr == -1 && k->UKtoNr == ukto)
            return k.get();
    return nullptr;
}

// The sub-accounts of the room still in the set, as "R<n>".
QStringList RoomAccounts(const TLeistKonten &konten, int resNr)
{
    QStringList accounts;
    for (const auto &k : konten.KontoList)
        if (k->ResNr == resNr)
            accounts << QStringLiteral("R%1").arg(k->UKtoNr);
    // Sorted so that the expected lists do not depend on the order of the accounts in the set.
    accounts.sort();
    return accounts;
}

} // namespace

class TestBuchungStorno : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the test functions, and a skip raised here leaves them all out.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void cancellingEmptiesTheRoomAccounts_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("answer");
        // An answer is queued in every case, even when no question is expected; there mrNo is only
        // a filler and this column demands that the question stays away.
        QTest::addColumn<bool>("asked");
        // What the booking account shows after the cancellation, and which room accounts are
        // left in the set.
        QTest::addColumn<QStringList>("booking");
        QTest::addColumn<QStringList>("room");
        // The whole table after saving, in the notation of Stored and sorted by text, not by date
        // as the booking column is.
        QTest::addColumn<QStringList>("stored");
        const QStringList none;
        // Open nights vanish without a question and without a counter-position, so nothing remains
        // in memory or in the table.
        QTest::newRow("lodging only") << QStringList {"1:R0:Logis:1:logis", "2:R0:Logis:2:logis"}
                                      << int(mrNo) << false << none << none << none;
        QTest::newRow("a telephone charge moves on no")
            << QStringList {"1:R0:Logis:1:logis", "2:R0:Telefon:2:tel"} << int(mrNo) << true
            << QStringList {"Telefon"} << none << QStringList {"Telefon@B"};
        QTest::newRow("a telephone charge is cancelled on yes")
            << QStringList {"1:R0:Logis:1:logis", "2:R0:Telefon:2:tel"} << int(mrYes) << true
            << none << none << none;
        // The invoiced row has to stay, marked as cancelled, with its counter-position beside it.
        // That is why R0 is still in the set afterwards.
        QTest::newRow("invoiced lodging is cancelled by a counter-position")
            << QStringList {"1:R0:Logis:1:logis:inv"} << int(mrNo) << false << none
            << QStringList {"R0"}
            << QStringList {"Logis@R0 inv storniert", "Storno Logis@R0 storno"};
        // Only the open Nacht 2 is deleted. The invoiced group and Nacht 1 each get a
        // counter-position, and the one for the night hangs under the one for the group.
        QTest::newRow("partly invoiced lodging")
            << QStringList {"1:R0:Logis:1:logis:parent,inv", "2:R0:Nacht 1:1:logis:in1,inv",
                            "3:R0:Nacht 2:2:logis:in1"}
            << int(mrNo) << false << none << QStringList {"R0"}
            << QStringList {"Logis@R0 inv storniert", "Nacht 1@R0 inv storniert unter Logis",
                            "Storno Logis@R0 storno",
                            "Storno Nacht 1@R0 storno unter Storno Logis"};
        // The question is asked although nothing can move: with "no" the invoiced charge stays on
        // R0 uncancelled, and the account stays with it.
        QTest::newRow("an invoiced charge keeps its account on no")
            << QStringList {"1:R0:Telefon:2:tel:inv"} << int(mrNo) << true << none
            << QStringList {"R0"} << QStringList {"Telefon@R0 inv"};
        QTest::newRow("an invoiced charge is cancelled on yes")
            << QStringList {"1:R0:Telefon:2:tel:inv"} << int(mrYes) << true << none
            << QStringList {"R0"}
            << QStringList {"Storno Telefon@R0 storno", "Telefon@R0 inv storniert"};
        // A charge and its counter-position already balance, so they raise no question and get no
        // second counter-position.
        QTest::newRow("a cancelled pair stays as it is")
            << QStringList {"1:R0:Telefon:2:tel:inv,storniert", "2:R0:Storno Telefon:3:tel:storno"}
            << int(mrNo) << false << none << QStringList {"R0"}
            << QStringList {"Storno Telefon@R0 storno", "Telefon@R0 inv storniert"};
        // The gone row keeps its room number in the table, yet it does not hold R0 in the set once
        // the live charge has moved.
        QTest::newRow("a row marked deleted is left alone")
            << QStringList {"1:R0:Alt:2:tel:gone", "2:R0:Telefon:2:tel"} << int(mrNo) << true
            << QStringList {"Telefon"} << none << QStringList {"Alt@R0 gone", "Telefon@B"};
        // Spread over three sub-accounts and the booking account, with days out of step with the
        // position numbers, so that the merged order really comes from the dates.
        const QStringList subAccounts
            = {"1:B:Frühstück:2:tel", "2:R0:Telefon:2:tel", "3:R1:Minibar:3:tel", "4:R2:Bar:1:tel",
               "5:R0:Logis:1:logis"};
        // By day this is Bar 1, Frühstück 2, Telefon 2, Minibar 3; on the shared day Frühstück,
        // already on the booking account, comes before the one that moves in.
        QTest::newRow("three sub-accounts move in date order on no")
            << subAccounts << int(mrNo) << true
            << QStringList {"Bar", "Frühstück", "Telefon", "Minibar"} << none
            << QStringList {"Bar@B", "Frühstück@B", "Minibar@B", "Telefon@B"};
        // "Yes" reaches only the charges on the room's own accounts; Frühstück was on the booking
        // account beforehand and stays.
        QTest::newRow("three sub-accounts are cancelled on yes")
            << subAccounts << int(mrYes) << true << QStringList {"Frühstück"} << none
            << QStringList {"Frühstück@B"};
        QTest::newRow("a sub-account beside an empty main account")
            << QStringList {"1:R1:Minibar:3:tel"} << int(mrNo) << true << QStringList {"Minibar"}
            << none << QStringList {"Minibar@B"};
        // Spa tax is treated like lodging: no question despite the answer queued. The open rows
        // are deleted, and only the invoiced one on R1 needs a counter-position, so R1 stays and
        // R0 goes.
        QTest::newRow("spa tax goes with the room from every sub-account")
            << QStringList {"1:R0:Kurtaxe:1:kurtaxe", "2:R1:Kurtaxe Kind:1:kurtaxe",
                            "3:R1:Kurtaxe alt:1:kurtaxe:inv"}
            << int(mrNo) << false << none << QStringList {"R1"}
            << QStringList {"Kurtaxe alt@R1 inv storniert", "Storno Kurtaxe alt@R1 storno"};
        QTest::newRow("a group moves with its children")
            << QStringList {"1:R0:Telefon:2:tel:parent", "2:R0:Gespräch 1:2:tel:in1",
                            "3:R0:Gespräch 2:3:tel:in1"}
            << int(mrNo) << true << QStringList {"Telefon"} << none
            << QStringList {"Gespräch 1@B unter Telefon", "Gespräch 2@B unter Telefon",
                            "Telefon@B"};
        QTest::newRow("the other room keeps its positions")
            << QStringList {"1:O:Logis 2:1:logis2", "2:O:Telefon 2:2:tel", "3:R0:Logis:1:logis"}
            << int(mrNo) << false << none << none << QStringList {"Logis 2@O0", "Telefon 2@O0"};
        // Nacht A sits on the other room's account but belongs to the cancelled room, so it has to
        // be found there; the group survives because Nacht B is still in it.
        QTest::newRow("a shared group loses only the cancelled room's night")
            << QStringList {"1:O:Paket:1:logis2:parent", "2:O:Nacht A:1:logis:in1",
                            "3:O:Nacht B:2:logis2:in1"}
            << int(mrNo) << false << none << none
            << QStringList {"Nacht B@O0 unter Paket", "Paket@O0"};
        // Cancelling the night inside the group moves the group behind the single night: the
        // single night is cancelled all the same, not moved to the booking account.
        QTest::newRow("a night beside a group that moves when cancelled")
            << QStringList {"1:R0:A-Paket:1:tel:parent", "2:R0:Z Nacht:1:logis:in1",
                            "3:R0:Nacht X:4:logis2:in1", "4:R0:B Nacht:1:logis"}
            << int(mrNo) << true << QStringList {"A-Paket"} << none
            << QStringList {"A-Paket@B", "Nacht X@B unter A-Paket"};
    }

    void cancellingEmptiesTheRoomAccounts()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(QStringList, booking);
        QFETCH(QStringList, room);
        QFETCH(QStringList, stored);
        TTestDataModule m(QString(), kStornoSetup);
        const TStoredBooking sb = StoreBooking();
        QVERIFY(sb.BuchNr != 0);
        for (const QString &row : rows)
            StornoInsertRow(m.Conn(), sb, row);
        MoveCounterPastRows(m.Conn());

        TBuchung b;
        QVERIFY(b.LoadBuchung(sb.BuchNr));
        // Messages from storing and loading are dropped, so the count below covers DeleteRes
        // alone.
        m.Env.Msgs().Clear();
        m.Env.Msgs().QueueAnswer(answer);
        QVERIFY(b.DeleteRes(b.ResByNr(sb.ResNr)));
        QCOMPARE(m.Env.Msgs().Texts().count(kQuestion), asked ? 1 : 0);
        QCOMPARE(b.ReservList.size(), size_t(1));
        // Checked before saving, so a wrong move in memory is told apart from an error in writing
        // it.
        QCOMPARE(Texts(FindAccount(*b.Konten, -1, 0)), booking);
        QCOMPARE(RoomAccounts(*b.Konten, sb.ResNr), room);

        QVERIFY2(b.SaveBuchung(), qPrintable(m.Env.Msgs().Texts().join(u'\n')));
        QCOMPARE(Stored(m.Conn(), sb), stored);
        // A reload shows the booking account in the same order.
        TLeistKonten reloaded;
        QVERIFY(reloaded.LoadKonten(sb.BuchNr));
        QCOMPARE(Texts(FindAccount(reloaded, -1, 0)), booking);
        QCOMPARE(RoomAccounts(reloaded, sb.ResNr), room);
    }

    // The whole message list is compared, so this also shows that invoiced lodging brings up no
    // question; no answer is queued for one.
    void anInvoicedNightIsReportedAsCancelled()
    {
        TTestDataModule m(QString(), kStornoSetup);
        const TStoredBooking sb = StoreBooking();
        StornoInsertRow(m.Conn(), sb, QStringLiteral("1:R0:Logis:1:logis:inv"));
        MoveCounterPastRows(m.Conn());
        TBuchung b;
        QVERIFY(b.LoadBuchung(sb.BuchNr));
        m.Env.Msgs().Clear();
        QVERIFY(b.DeleteRes(b.ResByNr(sb.ResNr)));
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {"Die Position Logis ist bereits abgerechnet. Es wurde eine "
                              "Gegenbuchung (Storno) durchgeführt."});
    }

    void damagedAccountsKeepTheRoom()
    {
        TTestDataModule m(QString(), kStornoSetup);
        const TStoredBooking sb = StoreBooking();
        StornoInsertRow(m.Conn(), sb, QStringLiteral("1:R0:Telefon:2:tel"));
        // Position 3 names position 2 as its parent, but no such row exists. Loading the booking
        // still succeeds; it is DeleteRes that has to refuse, naming record 3 and leaving both
        // rooms in the list.
        StornoInsertRow(m.Conn(), sb, QStringLiteral("3:R0:Gespräch:2:tel:in2"));
        TBuchung b;
        QVERIFY(b.LoadBuchung(sb.BuchNr));
        m.Env.Msgs().Clear();
        QVERIFY(!b.DeleteRes(b.ResByNr(sb.ResNr)));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Fehler in Leistungskonto. Satz 3"});
        QCOMPARE(b.ReservList.size(), size_t(2));
    }

    void aNewRoomLeavesNothingBehindThatPointsToIt()
    {
        TTestDataModule m(QString(), kStornoSetup);
        const TStoredBooking sb = StoreBooking();
        TBuchung b;
        QVERIFY(b.LoadBuchung(sb.BuchNr));
        // A room added in this session, with a charge on its account, is cancelled again.
        TReserv *added = AddStoredRes(b, 0, 6, 8);
        // The accounts are loaded here because the test puts a charge on them before DeleteRes
        // runs.
        b.Konten = std::make_unique<TLeistKonten>();
        QVERIFY(b.Konten->LoadKonten(b.Nr));
        // The account is tied to the room by pointer; this and vonresRef below are the two
        // references that must be gone once the room is deleted.
        TLeistKonto *k = b.Konten->GetKonto(b.Nr, 0, -1, 0, added);
        auto charge = std::make_unique<TLeistKontoPos>();
        charge->IsNew = true;
        charge->LSTArt = LKA_LEISTUNG;
        charge->LSTNr = 7;
        charge->von = charge->bis = StornoDay(6);
        charge->Summe = 4.5;
        charge->Text = QStringLiteral("Minibar");
        charge->vonBuchNr = b.Nr;
        charge->vonresRef = added;
        k->AddPos(std::move(charge));
        // With "no" the charge moves to the booking account and outlives its room, which is the
        // situation to be tested; "yes" would cancel it.
        m.Env.Msgs().QueueAnswer(mrNo);
        QVERIFY(b.DeleteRes(added));
        // DeleteRes has taken the room out of the list that owned it, so from here on added serves
        // only as an address to compare and must not be dereferenced.
        for (const auto &konto : b.Konten->KontoList) {
            QVERIFY(konto->resRef != added);
            for (const auto &p : konto->PosList)
                QVERIFY(p->vonresRef != added);
        }
        // A room added next, perhaps at the same address, does not take the charge over.
        TReserv *next = AddStoredRes(b, 0, 6, 8);
        QVERIFY(b.SaveBuchung());
        QSqlQuery q = SqlRun(m.Conn(),
                             QStringLiteral("select LK_RESNR, LK_VONRESNR from "
                                            "LEISTKONTO where LK_TEXT = 'Minibar'"));
        QVERIFY(q.next());
        // The charge was saved on the booking account, and its origin must not have picked up the
        // number that next received in the same save.
        QCOMPARE(q.value(0).toInt(), -1);
        QVERIFY(q.value(1).toInt() != next->Nr);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc code has to be included at the end, after
// the class.
QTEST_MAIN(TestBuchungStorno)
#include "tst_buchungstorno.moc"
