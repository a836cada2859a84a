/*
 * Checks how a set of payments is loaded, appended, rewritten, deleted, moved to an invoice and
 * stamped with a closing, against a real test database. init() builds a fresh data module before
 * each test or data row, and cleanup() clears the global hooks before it goes. Many cases write
 * rows straight into ZAHLUNG with Movement(), call the set's methods, then compare the return
 * value, the list, the stored rows and the messages shown. SQL run between a load and a write
 * plays a second workstation. Later tests save a booking and its deposit together and check that
 * both are stored or neither.
 */
#include "booking/accounts/kontomitschnitt.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/kasseoffen.h"
#include "common/testdb.h"
#include "common/zahlungtexte.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "frontdesk/zahlungen.h"

#include <QScopeGuard>
#include <QTest>

GASTRION_DB_TEST

namespace {

// StoredPayments() marks just this closing as "/closed"; a row with another closing looks open
// there. The comparison is exact text, and digits alone rule out a difference in letter case.
const QString kClosing = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// The booking cases reserve type DZ, and room 101 is the room their notices name. Customer 1 is
// updated, not inserted, so the row has to exist before these statements run.
const QStringList kPaymentSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "update KND set KND_TYP = 0, KND_NAME1 = 'Muster', KND_NAME2 = 'Max' where KND_NR = 1",
    kKasseOffen,
};

TDateTime At(int day, int hour = 10)
{
    return TDateTime::fromDate(QDate(2027, 3, day), QTime(hour, 0));
}

// A stored movement; closing empty: no closing covers it.
void Movement(int typ, int rnr, int buchNr, double betrag, int day = 1,
              const QString &closing = QString(), int kasse = 1)
{
    // Columns left out here, such as Z_ZAHLART, take the table's defaults; a case that needs one
    // sets it with an update afterwards.
    auto q = DDBasic->NewCommand(QStringLiteral(
        "insert into ZAHLUNG (Z_TYP, Z_RNR, Z_BUCHNR, Z_BETRAG, Z_FWBETRAG, Z_ZEITPUNKT, Z_KASSE, "
        "Z_ABSCHLUSS) values (:TYP, :RNR, :BUCHNR, :BETRAG, :BETRAG2, :ZEIT, :KASSE, :ABSCHLUSS)"));
    q->SetParam(QStringLiteral("TYP"), typ);
    q->SetParam(QStringLiteral("RNR"), rnr);
    q->SetParam(QStringLiteral("BUCHNR"), buchNr);
    q->SetParam(QStringLiteral("BETRAG"), betrag);
    q->SetParam(QStringLiteral("BETRAG2"), betrag);
    q->SetParam(QStringLiteral("ZEIT"), RowValue(At(day)));
    q->SetParam(QStringLiteral("KASSE"), kasse);
    q->SetParam(QStringLiteral("ABSCHLUSS"),
                closing.isEmpty() ? QStringLiteral("{00000000-0000-0000-0000-000000000000}")
                                  : closing);
    q->ExecSQL();
}

// Every stored movement as "type/invoice/booking/amount[/closed]", sorted.
QStringList StoredPayments()
{
    auto q = DDBasic->NewQuery(QStringLiteral("select Z_TYP, Z_RNR, Z_BUCHNR, Z_BETRAG, "
                                              "Z_ABSCHLUSS from ZAHLUNG"));
    QStringList rows;
    for (q->Open(); !q->Eof(); q->Next()) {
        // The default number format drops empty decimals, so 20.0 appears as 20.
        QString row = QStringLiteral("%1/%2/%3/%4")
                          .arg(q->AsInteger(QStringLiteral("Z_TYP")))
                          .arg(q->AsInteger(QStringLiteral("Z_RNR")))
                          .arg(q->AsInteger(QStringLiteral("Z_BUCHNR")))
                          .arg(q->AsFloat(QStringLiteral("Z_BETRAG")));
        if (q->AsString(QStringLiteral("Z_ABSCHLUSS")) == kClosing)
            row += QStringLiteral("/closed");
        rows << row;
    }
    // The query has no order, so the rows are sorted here, as text and not by number: "4/12/3/100"
    // comes before "4/9/3/50", and "0/7/3/30" before "0/7/3/5". Expected lists must be written in
    // that order.
    rows.sort();
    return rows;
}

// The position is new and names no invoice; a case that needs one calls SetRechnungsNr() on the
// set. A booking number of -1 means no booking.
TZahlungsPos Pos(TZahlungsTyp typ, double betrag, int buchNr = -1)
{
    TZahlungsPos p;
    p.Typ = typ;
    p.Betrag = betrag;
    p.FWBetrag = betrag;
    p.BuchNr = buchNr;
    p.Zeitpunkt = At(2);
    p.Kasse = 1;
    return p;
}

// One case of the payment set: stored rows, what is done, what it answers, the list's length
// and what is stored afterwards.
struct TCase
{
    const char *name;
    // Runs before the set under test is created, so its rows are already there at the first load.
    std::function<void()> setup;
    std::function<bool(TZahlungen &)> act;
    bool result;
    // Counts the list in memory, not the rows: after a refused removal it is 0 while two payments
    // are still stored.
    int listed;
    QStringList stored;
    // Stays 0 for a false that only means nothing was found, as when a booking has no open
    // deposit.
    int messages = 0; // why it refused, once
};

// Only an index travels through the data table and Set() looks the case up again. The static
// vector is built once, so both see the same order.
const std::vector<TCase> &Cases()
{
    static const std::vector<TCase> cases = {
        {"free set appends and removes nothing",
         [] { Movement(0, -1, -1, 20); },
         [](TZahlungen &z) {
             // The stored 20 has invoice -1, just like this set. A removal by invoice number would
             // take it along, so both rows must be there afterwards.
             z.Liste.push_back(Pos(Z_EINNAHME, 50));
             return z.InsertAll();
         },
         true,
         1,
         {"0/-1/-1/20", "0/-1/-1/50"}},
        {"update of an invoice with an empty list removes its loaded payments",
         [] { Movement(0, 7, 3, 30), Movement(0, 7, 3, 40), Movement(0, 8, 3, 10); },
         [](TZahlungen &z) {
             if (!z.LoadAll(7))
                 return false;
             // Init() empties the list, but UpdateAll() still has to remove what was loaded: 30
             // and 40 go, and the 10 of invoice 8 stays.
             z.Init();
             return z.UpdateAll();
         },
         true,
         0,
         {"0/8/3/10"}},
        {"insert of an invoice with an empty list leaves its payments",
         [] { Movement(0, 7, 3, 30); },
         [](TZahlungen &z) {
             // The invoice number is set without a load, so no payment counts as loaded and the
             // stored 30 must survive the empty list.
             z.RechNr = 7;
             return z.InsertAll();
         },
         true,
         0,
         {"0/7/3/30"}},
        {"rewrite keeps the closing and appends the new payment",
         [] { Movement(0, 7, 3, 30, 1, kClosing); },
         [](TZahlungen &z) {
             if (!z.LoadAll(7))
                 return false;
             z.Liste.push_back(Pos(Z_EINNAHME, 5, 3));
             // Comes after the push_back, because Pos() gives no invoice and the new 5 must be
             // stored under 7. The closed 30 may be part of the rewrite since nothing in it
             // changed.
             z.SetRechnungsNr(7);
             return z.UpdateAll();
         },
         true,
         2,
         {"0/7/3/30/closed", "0/7/3/5"}},
        {"a payment taken meanwhile is not removed by a rewrite",
         [] { Movement(0, 7, 3, 30); },
         [](TZahlungen &z) {
             if (!z.LoadAll(7))
                 return false;
             // Written after the load, so the set doesn't know it. UpdateAll() must remove the 30
             // it loaded and not everything on invoice 7.
             Movement(0, 7, 3, 12);
             z.Init();
             return z.UpdateAll();
         },
         true,
         0,
         {"0/7/3/12"}},
        {"a closed payment is not changed",
         [] { Movement(0, 7, 3, 30, 1, kClosing); },
         [](TZahlungen &z) {
             if (!z.LoadAll(7))
                 return false;
             // One changed amount in a closed payment refuses the whole update. The list keeps the
             // edited position, but the stored amount stays 30.
             z.Liste[0].Betrag = 31;
             return z.UpdateAll();
         },
         false,
         1,
         {"0/7/3/30/closed"},
         1},
        {"a closed payment is not removed",
         [] { Movement(0, 7, 3, 30, 1, kClosing), Movement(0, 7, 3, 20); },
         [](TZahlungen &z) {
             if (!z.LoadAll(7))
                 return false;
             // Both payments would have to go, but one is closed. The refusal covers the open 20
             // too, so no half-removed invoice is left behind.
             z.Init();
             return z.UpdateAll();
         },
         false,
         0,
         {"0/7/3/20", "0/7/3/30/closed"},
         1},
        {"deleting an invoice's payments refuses a closed one",
         [] { Movement(0, 7, 3, 30, 1, kClosing), Movement(0, 7, 3, 20); },
         [](TZahlungen &z) {
             // DeleteAll() works from the invoice number alone, without a load before it. The
             // closed 30 stops it, and the open 20 is kept as well.
             z.RechNr = 7;
             return z.DeleteAll();
         },
         false,
         0,
         {"0/7/3/20", "0/7/3/30/closed"},
         1},
        {"deleting the payments of a free set removes nothing",
         [] { Movement(0, -1, 3, 30); },
         [](TZahlungen &z) { return z.DeleteAll(); },
         true,
         0,
         {"0/-1/3/30"}},
        {"loading deposits twice lists each twice",
         [] { Movement(4, -1, 3, 100), Movement(4, 9, 3, 50), Movement(4, -1, 4, 70); },
         [](TZahlungen &z) { return z.LoadAnzahlungen(3) && z.LoadAnzahlungen(3); },
         true,
         2,
         {"4/-1/3/100", "4/-1/4/70", "4/9/3/50"}},
        {"no open deposit loads nothing",
         [] { Movement(4, 9, 3, 50), Movement(0, -1, 3, 20); },
         [](TZahlungen &z) { return z.LoadAnzahlungen(3); },
         false,
         0,
         {"0/-1/3/20", "4/9/3/50"}},
        {"moving takes exactly the loaded deposits, also a closed one",
         [] { Movement(4, -1, 3, 100, 1, kClosing), Movement(4, 9, 3, 50); },
         [](TZahlungen &z) {
             // Of the deposits 100 and 50 only the 100 is open: the 50 is already on invoice 9.
             // The closing on the 100 doesn't keep it from being loaded.
             if (!z.LoadAnzahlungen(3))
                 return false;
             Movement(4, -1, 3, 25); // taken meanwhile, never loaded
             // The move puts invoice 12 on the loaded 100 and keeps its closing. InsertAll() then
             // must not write the same deposit a second time, and the 25 stays open.
             return z.MoveAnzahlungen(12) && z.InsertAll();
         },
         true,
         1,
         {"4/-1/3/25", "4/12/3/100/closed", "4/9/3/50"}},
        {"a deposit another invoice took meanwhile stops the whole move",
         [] { Movement(4, -1, 3, 100), Movement(4, -1, 3, 60, 2); },
         [](TZahlungen &z) {
             if (!z.LoadAnzahlungen(3))
                 return false;
             // Puts the loaded 60 on invoice 9 behind the set's back, picking the row by its
             // amount.
             DDBasic->NewCommand(QStringLiteral("update ZAHLUNG set Z_RNR = 9 where Z_BETRAG = 60"))
                 ->ExecSQL();
             // The 100 could still be moved, but the 60 can't. Nothing may be moved then, so the
             // 100 must keep invoice -1 and not show up as "4/12/3/100".
             return z.MoveAnzahlungen(12);
         },
         false,
         2,
         {"4/-1/3/100", "4/9/3/60"},
         1},
        {"a payment changed elsewhere is not overwritten",
         [] { Movement(0, 7, 3, 30); },
         [](TZahlungen &z) {
             if (!z.LoadAll(7))
                 return false;
             // Closes the payment after the load. No where clause is needed, as it is the only
             // row.
             auto stamp
                 = DDBasic->NewCommand(QStringLiteral("update ZAHLUNG set Z_ABSCHLUSS = :A"));
             stamp->SetParam(QStringLiteral("A"), kClosing);
             stamp->ExecSQL();
             // This edit has nothing to do with the closing. The update is refused because the
             // stored row no longer matches what was loaded, and writing the old state back would
             // lose the closing.
             z.Liste[0].Zweck = QStringLiteral("Korrektur");
             return z.UpdateAll();
         },
         false,
         1,
         {"0/7/3/30/closed"},
         1},
    };
    return cases;
}

} // namespace

class TestZahlungen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init() { m_db = std::make_unique<TTestDataModule>(QString(), kPaymentSetup); }
    void cleanup()
    {
        // A failed QCOMPARE or QVERIFY leaves the test function at once and skips its own reset,
        // so the hooks are cleared here too. Otherwise they would make later tests fail.
        TBuchungSpeicher::BeforeStatement = nullptr;
        BeforeSqlStatement = nullptr;
        // LoadsEveryPaymentWithItsTypeName() points this at a local object, which no longer exists
        // when cleanup() runs.
        DMCommon = nullptr;
        m_db.reset();
    }

    void Set_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(Cases().size()); ++i)
            QTest::newRow(Cases()[i].name) << i;
    }
    void Set()
    {
        QFETCH(int, index);
        const TCase &c = Cases()[index];
        c.setup();
        TZahlungen z;
        // Has to come first, as the checks below look at what this call left behind.
        QCOMPARE(c.act(z), c.result);
        QCOMPARE(int(z.Liste.size()), c.listed);
        QCOMPARE(StoredPayments(), c.stored);
        // A refusal says why, once.
        QCOMPARE(m_db->Env.Msgs().Texts().size(), c.messages);
    }

    void MovedDepositsCountAsTheInvoicesAfterReload()
    {
        Movement(4, -1, 3, 100);
        TZahlungen z;
        QVERIFY(z.LoadAnzahlungen(3));
        QVERIFY(z.MoveAnzahlungen(12));
        // A second set reads from the database, so the invoice number it shows is the stored one
        // and not one kept in memory by the first.
        TZahlungen again;
        QVERIFY(again.LoadAll(12));
        QCOMPARE(again.Liste.size(), 1u);
        QCOMPARE(again.Liste[0].Typ, Z_ANZAHLUNG);
        QCOMPARE(again.Liste[0].RNr, 12);
        // Once on invoice 12 the deposit is no longer open for booking 3, so the load finds
        // nothing and returns false.
        QVERIFY(!TZahlungen().LoadAnzahlungen(3));
    }

    // Every stored payment loads, in time order, with its payment type's name (a base row; empty
    // for a type without a row): the names are read after the payments, not while their read is
    // open.
    void LoadsEveryPaymentWithItsTypeName_data()
    {
        QTest::addColumn<bool>("deposits");
        QTest::newRow("payments of an invoice") << false;
        QTest::newRow("open deposits of a booking") << true;
    }
    void LoadsEveryPaymentWithItsTypeName()
    {
        QFETCH(bool, deposits);
        TDMCommon common;
        DMCommon = &common;
        // Amounts rise while days fall: 10 is on day 5 and 14 on day 1. Insertion order is thus
        // the reverse of time order, and an unsorted load would start with 10 instead of 14.
        for (int i = 0; i < 5; ++i)
            Movement(4, deposits ? -1 : 7, 3, 10 + i, 5 - i);
        // Gives 14 the type 9, which has no row, then 2 and 1 in turn from 13 down to 10.
        // Neighbours differ, so a name attached to the wrong payment shows up. The 14 keeps its
        // trailing space because its name is empty.
        SqlRun(m_db->Conn(),
               QStringLiteral("update ZAHLUNG set Z_ZAHLART = case when Z_BETRAG = "
                              "14 then 9 when Z_BETRAG in (11, 13) then 2 else 1 "
                              "end"));
        TZahlungen z;
        QVERIFY(deposits ? z.LoadAnzahlungen(3) : z.LoadAll(7));
        QStringList loaded;
        for (const TZahlungsPos &p : z.Liste)
            loaded << QStringLiteral("%1 %2").arg(p.Betrag).arg(p.LuZahlart);
        QCOMPARE(loaded, (QStringList {"14 ", "13 EC-Karte", "12 Bar", "11 EC-Karte", "10 Bar"}));
    }

    // Inside a caller's transaction a failure goes on to the caller; the rollback puts the set
    // back, so that the retry writes its row once.
    void JoinsTheCallersTransaction()
    {
        TZahlungen z;
        z.Liste.push_back(Pos(Z_EINNAHME, 50));
        // RunSave() turns the exception into false and a message that starts with this prefix.
        const bool ok = RunSave(QStringLiteral("Fehler beim Speichern der Rechnung: "), [&] {
            if (!z.AppendNew())
                return false;
            // Thrown after AppendNew() has succeeded, so the payment is already written when the
            // transaction is rolled back.
            throw EDatabaseError(QStringLiteral("Platte voll"));
            return true;
        });
        QVERIFY(!ok);
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Fehler beim Speichern der Rechnung: Platte voll")});
        // If the position still counted as stored after the rollback, the retry below would skip
        // it and the payment would be lost.
        QVERIFY(!z.Liste[0].IsStored());
        QCOMPARE(StoredPayments(), QStringList());
        QVERIFY(z.AppendNew());
        // A second call finds nothing new and must not add a row.
        QVERIFY(z.AppendNew());
        QCOMPARE(StoredPayments(), QStringList {QStringLiteral("0/-1/-1/50")});
        QVERIFY(!z.Liste[0].Guid().isEmpty());
    }

    void StampsOnlyOpenMovementsOfTheDesk()
    {
        Movement(0, -1, -1, 10, 1); // before the opening
        Movement(0, -1, -1, 20, 3);
        Movement(1, -1, -1, -5, 4, kClosing); // a closed shift keeps its closing
        Movement(0, -1, -1, 30, 3, QString(), 2); // another desk
        const QString closing = QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
        // Of the four movements only the 20 qualifies: the 10 is from day 1, before At(2), the -5
        // already has a closing, and the 30 belongs to desk 2. The return value is the number
        // stamped.
        QCOMPARE(TZahlungen::MarkAbschluss(1, At(2), closing), 1);
        auto q = DDBasic->NewQuery(QStringLiteral("select Z_BETRAG from ZAHLUNG where "
                                                  "Z_ABSCHLUSS = :A"));
        q->SetParam(QStringLiteral("A"), closing);
        q->Open();
        QCOMPARE(q->AsFloat(QStringLiteral("Z_BETRAG")), 20.0);
        q->Next();
        QVERIFY(q->Eof());
    }

    // What a window's save writes of its booking's payments is the window's change, which its
    // undo refuses; a closing's stamp of the same payment under that window is not.
    void ARecordedSaveKeepsThePaymentsItWrote()
    {
        TBuchung b;
        b.KndNr = 1;
        // Saved first, since the recording below needs the booking's number. Starting the
        // recording afterwards also keeps this save out of it.
        QVERIFY(b.SaveBuchung());
        const TKontoMitschnitt window(b.Nr);
        TZahlungen anzahlung;
        anzahlung.Liste.push_back(Pos(Z_ANZAHLUNG, 150, b.Nr));
        QVERIFY(anzahlung.AppendNew());
        // The recording names payments by their id, which the position has once it is stored.
        QCOMPARE(window.Aenderung().Zahlungen, QStringList {anzahlung.Liste[0].Guid()});
        // The payment is dated At(2) and is stamped although At(3) is passed, so this time is no
        // lower bound as it is in MarkAbschluss().
        QCOMPARE(TZahlungen::StampAbschluss(1, At(3), kClosing), 1);
        QCOMPARE(window.Aenderung().Zahlungen, QStringList {anzahlung.Liste[0].Guid()});
        // Compares the recorded change with the state read now; the answer names the payment as
        // the reason the undo is refused.
        QCOMPARE(int(window.Aenderung().Pruefen(TKontoStand::Read(b.Nr))),
                 int(TVerwerfenGrund::Zahlung));
    }

    // The booking dialog's deposit is stored with the booking or not at all; "OK" again after
    // a failure writes both once.
    void BookingAndDepositInOneTransaction_data()
    {
        QTest::addColumn<bool>("failBooking");
        QTest::newRow("booking's last step fails") << true;
        QTest::newRow("deposit fails") << false;
    }
    void BookingAndDepositInOneTransaction()
    {
        QFETCH(bool, failBooking);
        TBuchung b;
        b.KndNr = 1;
        b.Datum = At(1);
        QVERIFY(b.AddRes(rtFest, At(5, 0), At(7, 0), QStringLiteral("DZ"), TDateTime(), 0, false, 2,
                         0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80));
        TZahlungen anzahlung;
        // The booking has no number yet, so the deposit starts with -1 and gets the real number
        // during the shared save.
        anzahlung.Liste.push_back(Pos(Z_ANZAHLUNG, 150));
        if (failBooking)
            TBuchungSpeicher::BeforeStatement = [](TBuchung &, int n) {
                // Counts the booking's own statements; the fourth is the last for this booking
                // with its single reservation. A different booking here may need another number.
                if (n == 4)
                    throw EDatabaseError(QStringLiteral("Platte voll"));
            };
        else
            BeforeSqlStatement = [](const QString &sql) {
                // Lets the booking's statements pass and fails only when the deposit is inserted,
                // so the booking has to be undone with it.
                if (sql.startsWith(QStringLiteral("insert into ZAHLUNG"), Qt::CaseInsensitive))
                    throw EDatabaseError(QStringLiteral("Platte voll"));
            };
        QVERIFY(!SaveBuchungMitZahlungen(b, anzahlung));
        // Both hooks must be gone before the retry, or it would fail in the same place.
        TBuchungSpeicher::BeforeStatement = nullptr;
        BeforeSqlStatement = nullptr;
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Fehler beim Speichern der Buchung: Platte voll")});
        // The objects have to go back along with the database. A leftover booking number would let
        // the retry refer to a row that was rolled back.
        QCOMPARE(b.Nr, 0);
        QVERIFY(!anzahlung.Liste[0].IsStored());
        QCOMPARE(anzahlung.Liste[0].BuchNr, -1);
        QCOMPARE(StoredPayments(), QStringList());
        QCOMPARE(Count(QStringLiteral("select count(*) from BUCH")), 0);

        QVERIFY(SaveBuchungMitZahlungen(b, anzahlung));
        QVERIFY(b.Nr > 0);
        QCOMPARE(StoredPayments(), QStringList {QStringLiteral("4/-1/%1/150").arg(b.Nr)});
        // Saving again with nothing new must leave one booking and one deposit.
        QVERIFY(SaveBuchungMitZahlungen(b, anzahlung));
        QCOMPARE(StoredPayments(), QStringList {QStringLiteral("4/-1/%1/150").arg(b.Nr)});
        QCOMPARE(Count(QStringLiteral("select count(*) from BUCH")), 1);
    }

    // A new movement that could never be booked is refused for good, with the money to hand
    // back: its desk has no row, or it is on no invoice and its booking is gone. A
    // cancellation's counter-movements follow their originals' desk, also one removed since,
    // and a payment on an invoice only names its booking.
    void UnbookableMovementsAreRefused_data()
    {
        QTest::addColumn<int>("kasse");
        QTest::addColumn<int>("buchNr");
        QTest::addColumn<int>("rnr");
        QTest::addColumn<double>("betrag");
        QTest::addColumn<bool>("storno");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const QString eur = QStringLiteral("50,00 EUR");
        QTest::newRow("desk without row")
            << 7 << -1 << -1 << 50.0 << false << KasseFehlt(7, ZahlungZurueck(eur));
        // The amount is -20, but the message shows 20,00 without a sign and asks for the money to
        // be taken back, not handed back.
        QTest::newRow("expense on a desk without row")
            << 7 << -1 << -1 << -20.0 << false
            << KasseFehlt(7,
                          QStringLiteral("Die Auszahlung über 20,00 EUR wurde nicht gebucht; "
                                         "bitte nehmen Sie den Betrag zurück."));
        QTest::newRow("no desk") << -1 << -1 << -1 << 50.0 << false
                                 << KasseFehlt(-1, ZahlungZurueck(eur));
        QTest::newRow("deposit of a booking gone")
            << 1 << 3 << -1 << 50.0 << false << BuchungGeloeschtZahlung(3, eur);
        QTest::newRow("counter-movements on a desk removed since")
            << 7 << -1 << 8 << 50.0 << true << QString();
        QTest::newRow("counter-movements of a booking gone")
            << 1 << 3 << 8 << 50.0 << true << QString();
        // Not a cancellation, yet accepted: with invoice 8 set, the booking number is only a
        // reference and needs no row.
        QTest::newRow("payment on an invoice of a booking gone")
            << 1 << 3 << 8 << 50.0 << false << QString();
        QTest::newRow("desk with row, booking stored")
            << 1 << 5 << -1 << 50.0 << false << QString();
    }
    void UnbookableMovementsAreRefused()
    {
        QFETCH(int, kasse);
        QFETCH(int, buchNr);
        QFETCH(int, rnr);
        QFETCH(double, betrag);
        QFETCH(bool, storno);
        QFETCH(QString, refusal);
        // Booking 5 is the only one with a row, so booking 3 counts as gone and number 5 as
        // stored.
        DDBasic->NewCommand(QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)"))
            ->ExecSQL();
        TZahlungsPos p = Pos(betrag < 0 ? Z_AUSGABE : Z_ANZAHLUNG, betrag, buchNr);
        p.Kasse = kasse;
        p.Wrg = p.FremdWrg = QStringLiteral("EUR");
        TZahlungen z;
        if (storno) {
            TZahlungen original;
            original.Liste.push_back(p);
            // With true the set receives counter-movements, so 50 becomes -50. The original itself
            // is never stored.
            z.AssignZahlungen(original, true);
        } else {
            z.Liste.push_back(p);
        }
        // Called after the list is filled so that the number reaches the positions; -1 leaves them
        // without an invoice.
        z.SetRechnungsNr(rnr);
        // Created before AppendNew(), because it is asked afterwards whether a payment was refused
        // during that call.
        TZahlungAbgewiesen abgewiesen;
        QCOMPARE(z.AppendNew(), refusal.isEmpty());
        QCOMPARE(abgewiesen.Abgewiesen(), !refusal.isEmpty());
        QCOMPARE(StoredPayments().size(), refusal.isEmpty() ? 1 : 0);
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 refusal.isEmpty() ? QStringList() : QStringList {refusal});
        QCOMPARE(z.Liste[0].IsStored(), refusal.isEmpty());
    }

    // A notice of what the booking's save gives it (a wished room taken elsewhere, a place on
    // the waiting list) is shown only once the booking is stored: a deposit refused on a closed
    // desk rolls the booking back, and only the refusal is shown. A refusal said inside the
    // save is shown after the rollback as before.
    void NoticesOfABookingNotStoredAreDropped_data()
    {
        QTest::addColumn<bool>("deskOpen");
        QTest::addColumn<bool>("overbooking");
        QTest::addColumn<int>("reservations"); // the first wishes room 102, which is taken
        QTest::addColumn<bool>("changedElsewhere"); // stored before and changed since
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("deposit"); // saved with a deposit, else alone
        const QString wish = QStringLiteral("Das Wunschzimmer 102 ist vom 05.03.2027 bis "
                                            "07.03.2027 nicht verfügbar. Die Reservierung "
                                            "erhält Zimmer 101.");
        const QString shortage = QStringLiteral("Für 1 Reservierung(en) vom Typ \"DZ\" sind vom "
                                                "05.03.2027 bis 07.03.2027 keine Zimmer mehr "
                                                "verfügbar. ");
        // The shortage text ends in a space because the refusal continues it directly. It is
        // trimmed here so that the added sentence doesn't follow two spaces.
        const QString waiting = shortage.trimmed()
            + QStringLiteral(" Es wurde eine Wartelisten-Reservierung vorgenommen.");
        const QString closed = QStringLiteral("Fehler beim Speichern der Buchung: Die Kasse 1 ist "
                                              "abgeschlossen.");
        QTest::newRow("wished room, desk closed")
            << false << false << 1 << false << false << QStringList {closed} << true;
        QTest::newRow("waiting list, desk closed")
            << false << true << 2 << false << false << QStringList {closed} << true;
        // The first reservation would bring the wish notice and the second finds no room. The
        // booking isn't stored, so only the shortage is shown.
        QTest::newRow("wished room, no room left")
            << true << false << 2 << false << false
            << QStringList {shortage + QStringLiteral("Bitte ändern Sie Ihre Eingabe. ")} << true;
        QTest::newRow("wished room, booking changed elsewhere")
            << true << false << 1 << true << false
            << QStringList {QStringLiteral("Die Buchung Nr. 1 wurde inzwischen an einem anderen "
                                           "Arbeitsplatz geändert oder gelöscht.")}
            << true;
        QTest::newRow("wished room, stored")
            << true << false << 1 << false << true << QStringList {wish} << true;
        QTest::newRow("waiting list, stored")
            << true << true << 2 << false << true << QStringList {wish, waiting} << true;
        QTest::newRow("wished room, booking changed elsewhere, no deposit")
            << true << false << 1 << true << false
            << QStringList {QStringLiteral("Die Buchung Nr. 1 wurde inzwischen an einem anderen "
                                           "Arbeitsplatz geändert oder gelöscht.")}
            << false;
        QTest::newRow("wished room, stored, no deposit")
            << true << false << 1 << false << true << QStringList {wish} << false;
    }

    void NoticesOfABookingNotStoredAreDropped()
    {
        QFETCH(bool, deskOpen);
        QFETCH(bool, overbooking);
        QFETCH(int, reservations);
        QFETCH(bool, changedElsewhere);
        QFETCH(bool, stored);
        QFETCH(QStringList, messages);
        QFETCH(bool, deposit);
        SqlRun(
            m_db->Conn(),
            QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (102, 2, 'DZ')"));
        // Another booking holds room 102 from 1 to 9 March, which covers the wished 5 to 7 March.
        // That leaves only room 101: the first reservation gets it and a second one finds none.
        SqlRun(m_db->Conn(),
               QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, "
                              "RES_OBJ) values (900, 900, '%1', '%2', 'DZ', 102)")
                   .arg(At(1, 0).toSqlText(), At(9, 0).toSqlText()));
        SqlRun(m_db->Conn(), QStringLiteral("update OBJTYP set OBJT_UEBERBSPANNE = 100"));
        if (!deskOpen)
            SqlRun(m_db->Conn(), QStringLiteral("update KASSE set KS_STATUS = 0"));
        const bool wasOverbooking = MandantVorgaben->UEBERBUCHEN;
        MandantVorgaben->UEBERBUCHEN = overbooking;
        // The setting is global and outlives this test's database. The guard puts it back even
        // when a failed check leaves the function early.
        const auto restore = qScopeGuard([&] { MandantVorgaben->UEBERBUCHEN = wasOverbooking; });
        TBuchung b;
        b.KndNr = 1;
        b.Datum = At(1);
        if (changedElsewhere) {
            QVERIFY(b.AddRes(rtFest, At(2, 0), At(3, 0), QStringLiteral("DZ"), TDateTime(), 0,
                             false, 2, 0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80));
            QVERIFY(b.SaveBuchung());
            // Raises the stored version without the object knowing, so its next save finds a
            // different one and is refused.
            SqlRun(m_db->Conn(), QStringLiteral("update BUCH set BUCH_VERSION = BUCH_VERSION + 1"));
        }
        for (int i = 0; i < reservations; ++i)
            QVERIFY(b.AddRes(rtFest, At(5, 0), At(7, 0), QStringLiteral("DZ"), TDateTime(),
                             i == 0 ? 102 : 0, false, 2, 0, 0, 0, 0, 0, 0,
                             QStringLiteral("STANDARD"), 80));
        // Drops whatever the preparation reported, so that only messages of the save below are
        // compared.
        m_db->Env.Msgs().Clear();
        TZahlungen anzahlung;
        anzahlung.Liste.push_back(Pos(Z_ANZAHLUNG, 150));
        QCOMPARE(deposit ? SaveBuchungMitZahlungen(b, anzahlung) : b.SaveBuchung(), stored);
        // Each message begins as listed (the closed desk's reason goes on).
        const QStringList shown = m_db->Env.Msgs().Texts();
        // Checked before the loop, which uses the same index for both lists.
        QCOMPARE(shown.size(), messages.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            QVERIFY2(shown[i].startsWith(messages[i]), qPrintable(shown[i]));
        // Reservation 900 belongs to the preparation and is left out. A booking changed elsewhere
        // keeps the one reservation from its first save, a booking never stored has none.
        QCOMPARE(Count(QStringLiteral("select count(*) from RES where RES_BUCHNR <> 900")),
                 stored                 ? reservations
                     : changedElsewhere ? 1
                                        : 0);
    }

    void WithoutDatabase()
    {
        TZahlungsPos old = Pos(Z_EINNAHME, 50);
        old.FWBetrag = 55;
        old.Zweck = QStringLiteral("Zimmer");
        TZahlungsPos storno;
        // Taken before the copy, because a counter-movement gets the current time and not the
        // original's.
        const TDateTime before = TDateTime::Now();
        // Both amounts change sign while purpose and desk are carried over. The result counts as
        // new, so it is appended as a movement of its own.
        storno.AssignPos(old, true);
        QCOMPARE(storno.Betrag, -50.0);
        QCOMPARE(storno.FWBetrag, -55.0);
        QVERIFY(storno.Zeitpunkt >= before);
        QCOMPARE(storno.Zweck, old.Zweck);
        QCOMPARE(storno.Kasse, old.Kasse);
        QVERIFY(!storno.IsStored());

        TZahlungen z;
        z.Liste = {Pos(Z_EINNAHME, 100), Pos(Z_AUSGABE, -30)};
        QCOMPARE(z.GetZahlungsSumme(), 70.0);
        // Adding 0.1 ten times in double gives 0.9999999999999999. QCOMPARE compares doubles with
        // a relative tolerance, so that value and an exact 1 both count as equal.
        z.Liste.assign(10, Pos(Z_EINNAHME, 0.1));
        QCOMPARE(z.GetZahlungsSumme(), 1.0);

        QCOMPARE(ZahlungsTypBez(4), QStringLiteral("Anzahlung"));
        QCOMPARE(ZahlungsTypBezPl(1), QStringLiteral("Ausgaben"));
        // A type number without a name gives an empty text, not an error.
        QCOMPARE(ZahlungsTypBez(5), QString());
    }

private:
    // Reads the first column without checking for a row, so it suits queries such as count(*) that
    // return one in any case.
    static int Count(const QString &sql)
    {
        auto q = DDBasic->NewQuery(sql);
        q->Open();
        return q->Field(0).toInt();
    }

    // Replaced for each data row, so no rows or messages carry over from one case to the next.
    std::unique_ptr<TTestDataModule> m_db;
};

// Runs without a GUI application. The moc output is included after the class because Q_OBJECT is
// used in a source file here, not in a header.
QTEST_GUILESS_MAIN(TestZahlungen)
#include "tst_zahlungen.moc"
