#include "billing/oberposreparatur.h"
#include "billing/rechkontenspeichern.h"
#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkontopos.h"
#include "booking/accounts/leistkontostkz.h"
#include "booking/accounts/leistkontowriter.h"
#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "common/interleaving.h"
#include "common/leistungheute.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "common/zahlungtexte.h"
#include "db/rows/LEISTKONTO.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "frontdesk/zahlungen.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

namespace SpLK = tbl::LEISTKONTO;

// Room 101 of category DZ; cash desk 1 open.
const QStringList kSperrenHotel = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "update KASSE set KS_STATUS = 1 where KS_NR = 1",
};

// Booking 5 of customer 1, reservation 10 (room 101, not checked in) with "Zeitung" (position 1,
// 100.00) and "Sekt" (position 2, 30.00) on its account.
void SperrenBuchung(const QSqlDatabase &db)
{
    SqlRun(db, QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)"));
    SqlRun(db,
           QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJTYP, RES_OBJ, RES_VON, "
                          "RES_BIS) values (10, 5, 'DZ', 101, '%1', '%2')")
               .arg(Day(10).toSqlText(), Day(13).toSqlText()));
    auto q = DDBasic->NewQuery(SpLK::InsertSql());
    int pos = 0;
    for (const auto &[text, summe] : {std::pair {"Zeitung", 100.0}, std::pair {"Sekt", 30.0}}) {
        SpLK::TRow r;
        r.LK_POS = ++pos;
        r.LK_BUCHNR = 5;
        r.LK_RESNR = 10;
        r.LK_LSTART = LKA_LEISTUNG;
        r.LK_LSTNR = 21;
        r.LK_VON = r.LK_BIS = TDateTime::Today();
        r.LK_MENGE = 1;
        r.LK_SUMME = summe;
        r.LK_STKZ = 1;
        r.LK_TEXT = QString::fromUtf8(text);
        r.LK_VONBUCHNR = 5;
        r.LK_VONRESNR = 10;
        SpLK::Bind(*q, r);
        q->ExecSQL();
    }
}

// A window of this workstation that records its change (the room plan's booking dialog) posts
// "Minibar" 12.00 as position 50 of booking 5's room account; what its save wrote goes to
// Change.
bool FensterBucht(TKontoAenderung &Change)
{
    const TKontoMitschnitt window(5);
    const bool saved = RunSave(QStringLiteral("Fehler: "), [] {
        TBuchungSpeicher::LockBuchungen({5});
        TLeistKonto konto;
        konto.BuchNr = 5;
        konto.ResNr = 10;
        TLeistKontoPos p;
        p.Pos = 50;
        p.LSTArt = LKA_LEISTUNG;
        p.Menge = 1;
        p.Summe = 12;
        p.Text = QStringLiteral("Minibar");
        TLeistKontoWriter writer;
        writer.Insert(konto, p);
        writer.Flush();
        return true;
    });
    Change = window.Aenderung();
    return saved;
}

int SperrenZahl(const QSqlDatabase &db, const QString &sql)
{
    return RaceScalar(db, sql);
}

// Desk B: the booking's "Zeitung" on a new invoice, stored and marked printed.
bool RechnungGedruckt()
{
    TBuchung b;
    b.Nr = 5;
    b.KndNr = 1;
    b.Konten = std::make_unique<TLeistKonten>();
    if (!b.Konten->LoadKonten(5))
        return false;
    TLeistKonto *k = nullptr;
    TLeistKontoPos *zeitung = b.Konten->GetLstPosByPosNr(1, k);
    if (!zeitung)
        return false;
    zeitung->SetMarked(true);
    TRechnung r;
    r.Init();
    r.Data.KNDNr = 1;
    r.Data.BuchNr = 5;
    r.Data.Datum = TDateTime::Today();
    RechKtoPos::Abgleichen(r.Data, *b.Konten, b);
    return SpeichereRechnung(r, b, true) && r.MarkFest();
}

// Desk B's write on booking 5 from what it read before (the window's memory): "Minibar" 12.00
// posted in the service-accounts window, or a deposit of 50.00 EUR taken at desk 1.
bool MinibarGebucht()
{
    TLeistKonten konten;
    if (!konten.LoadKonten(5))
        return false;
    AddLeistungHeute(*konten.GetKonto(5, 10, -1, 0, nullptr), QStringLiteral("Minibar"), 12);
    return konten.SaveKonten();
}

bool AnzahlungGenommen()
{
    TZahlungsPos p;
    p.Typ = Z_ANZAHLUNG;
    p.BuchNr = 5;
    p.Kasse = 1;
    p.Zeitpunkt = TDateTime::Now();
    p.Betrag = p.FWBetrag = 50;
    p.Wrg = p.FremdWrg = QStringLiteral("EUR");
    TZahlungen set;
    set.Liste.push_back(p);
    return set.AppendNew();
}

} // namespace

class TestBuchungsSperren : public QObject
{
    Q_OBJECT
    TDMCommon m_common;

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init() { DMCommon = &m_common; }
    void cleanup()
    {
        BeforeSqlStatement = nullptr;
        DMCommon = nullptr;
    }

    // Desk A deletes a booking while desk B invoices it and marks the invoice printed, B started
    // at each statement of A: either the invoice is printed and the booking stays with every
    // position the invoice names, or the booking is gone and no invoice was stored; never a
    // printed invoice whose positions, booking or stay were deleted. (On SQLite B waits at its
    // BEGIN while A's transaction holds the write lock; on PostgreSQL for the booking's row,
    // which the deletion takes before its checks.)
    void aDeletionNeverTakesAnInvoicedBooking()
    {
        int points = 0;
        for (int n = 1;; ++n) {
            // A printed invoice stays: each point starts on a database of its own.
            TTestDataModule m(QString(), kSperrenHotel);
            SperrenBuchung(m.Conn());
            TInterleaving run(m.Conn());
            run.Database = m.Db.get();
            if (!run.RunHere(
                    n, [] { return TBuchung().DeleteBuchung(5); },
                    [] { return RechnungGedruckt(); }))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n);
            QVERIFY2(run.SavedA != run.SavedB, at.constData());
            const int buchungen
                = SperrenZahl(m.Conn(), QStringLiteral("select count(*) from BUCH"));
            const int gedruckt = SperrenZahl(
                m.Conn(), QStringLiteral("select count(*) from RECHNUNG where R_FEST = 1"));
            const int verwaist = SperrenZahl(
                m.Conn(),
                QStringLiteral("select count(*) from RECHDET D where not exists (select "
                               "1 from LEISTKONTO K where K.LK_POS = D.RD_LEISTKTOPOS)"));
            QVERIFY2(verwaist == 0, at.constData());
            if (run.SavedA) {
                QVERIFY2(buchungen == 0, at.constData());
                QVERIFY2(SperrenZahl(m.Conn(), QStringLiteral("select count(*) from RECHNUNG"))
                             == 0,
                         at.constData());
            } else {
                QVERIFY2(buchungen == 1 && gedruckt == 1, at.constData());
                QVERIFY2(SperrenZahl(m.Conn(), QStringLiteral("select count(*) from RES")) == 1,
                         at.constData());
            }
        }
        QVERIFY(points > 3);
    }

    // Desk A deletes booking 5 while desk B posts or pays on it from what it read before, one
    // started at each statement of the other: nothing is ever stored on the booking once it
    // is gone. B after the deletion is refused with the booking named (also when it waited for
    // the deletion's lock); B first is deleted with the booking (a posting) or keeps it (a
    // payment, which the deletion refuses).
    void nothingIsStoredOnABookingDeletedMeanwhile_data()
    {
        QTest::addColumn<bool>("payment");
        QTest::addColumn<bool>("deletionFirst");
        QTest::addColumn<QString>("refusal");
        const QString posting = QStringLiteral(
            "Die Buchung Nr. 5 wurde inzwischen gelöscht. Die Leistungen wurden nicht gebucht.");
        const QString deposit = BuchungGeloeschtZahlung(5, QStringLiteral("50,00 EUR"));
        QTest::newRow("posting, deletion held") << false << true << posting;
        QTest::newRow("posting held") << false << false << posting;
        QTest::newRow("deposit, deletion held") << true << true << deposit;
        QTest::newRow("deposit held") << true << false << deposit;
    }
    void nothingIsStoredOnABookingDeletedMeanwhile()
    {
        QFETCH(bool, payment);
        QFETCH(bool, deletionFirst);
        QFETCH(QString, refusal);
        TTestDataModule m(QString(), kSperrenHotel);
        TInterleaving run(m.Conn());
        const std::function<bool()> loeschen = [] { return TBuchung().DeleteBuchung(5); };
        const std::function<bool()> schreiben = payment ? AnzahlungGenommen : MinibarGebucht;
        int points = 0, refused = 0;
        for (int n = 1;; ++n) {
            for (const char *table : {"ZAHLUNG", "LEISTKONTO", "RES", "BUCH"})
                SqlRun(m.Conn(), QStringLiteral("delete from %1").arg(QLatin1StringView(table)));
            SperrenBuchung(m.Conn());
            // Above the fixture's positions.
            SqlRun(m.Conn(),
                   QStringLiteral("update DD set DD_AUTOINCVALUE = 100 where "
                                  "DD_TBLNAME = 'LEISTKONTO' and DD_FIELDNAME = 'LK_POS'"));
            if (!(deletionFirst ? run.Run(n, loeschen, schreiben)
                                : run.Run(n, schreiben, loeschen)))
                break;
            ++points;
            const bool deleted = deletionFirst ? run.SavedA : run.SavedB;
            const bool written = deletionFirst ? run.SavedB : run.SavedA;
            const QStringList writersMessages = deletionFirst ? run.MessagesB : run.MessagesA;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n) + ": "
                + (run.MessagesA + run.MessagesB).join(u'|').toUtf8();
            const int buchungen = SperrenZahl(
                m.Conn(), QStringLiteral("select count(*) from BUCH where BUCH_NR = 5"));
            QVERIFY2(buchungen == (deleted ? 0 : 1), at.constData());
            QVERIFY2(SperrenZahl(m.Conn(),
                                 QStringLiteral("select count(*) from LEISTKONTO K where not "
                                                "exists (select 1 from BUCH B where B.BUCH_NR = "
                                                "K.LK_BUCHNR)"))
                         == 0,
                     at.constData());
            QVERIFY2(SperrenZahl(m.Conn(),
                                 QStringLiteral("select count(*) from ZAHLUNG Z where not exists "
                                                "(select 1 from BUCH B where B.BUCH_NR = "
                                                "Z.Z_BUCHNR)"))
                         == 0,
                     at.constData());
            // A deposit keeps its booking: one of the two is refused.
            if (payment)
                QVERIFY2(deleted != written, at.constData());
            if (!written) {
                ++refused;
                QVERIFY2(writersMessages.size() == 1 && writersMessages[0].endsWith(refusal),
                         at.constData());
            }
        }
        QVERIFY(points > 3);
        QVERIFY(refused > 0);
    }

    // Another writer of booking 5's positions, the master data's follow-up of room 101's tax
    // code (2 to 3) or the repair of a missing parent (9, of the open night 4), runs while a
    // window of this workstation that records its change posts there, one started at each
    // statement of the other: the window's undo then takes back its posting alone, and the
    // code and the parent stay as the other writer left them.
    void aWindowsUndoLeavesAnotherWritersWork_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("windowFirst");
        for (const char *writer : {"tax code", "parent repair"}) {
            QTest::addRow("%s, window held", writer) << writer << true;
            QTest::addRow("%s held", writer) << writer << false;
        }
    }
    void aWindowsUndoLeavesAnotherWritersWork()
    {
        QFETCH(QString, writer);
        QFETCH(bool, windowFirst);
        TTestDataModule m(QString(), kSperrenHotel);
        TInterleaving run(m.Conn());
        const bool taxCode = writer == u"tax code";
        const auto answers = TBuchungContext::ForWorker(
            {{TBuchungFrage::SteuerkennzeichenNachziehen, int(mrYes)}});
        TKontoAenderung change;
        const std::function<bool()> window = [&change] { return FensterBucht(change); };
        const std::function<bool()> other = [&] {
            TUseWorkContext use(answers);
            return taxCode ? UpdateLeistKontoSteuerKz(pkObjekt, 101, 2, Day(1), 3)
                           : RepairMissingOberPos() == 1;
        };
        int points = 0;
        for (int n = 1;; ++n) {
            for (const char *table : {"ZAHLUNG", "LEISTKONTO", "RES", "BUCH"})
                SqlRun(m.Conn(), QStringLiteral("delete from %1").arg(QLatin1StringView(table)));
            SperrenBuchung(m.Conn());
            // Night 4 of room 101 (lodging per room, tax code 2), a child of the missing
            // parent 9 for the repair.
            SqlRun(m.Conn(),
                   QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, "
                                  "LK_RESNR, LK_OBERPOS, LK_LSTART, LK_STKZ, LK_VON, "
                                  "LK_BIS, LK_MENGE, LK_SUMME, LK_TEXT) values (4, 5, "
                                  "10, %1, %2, 2, '%3', '%3', 1, 80, 'Nacht')")
                       .arg(taxCode ? 0 : 9)
                       .arg(int(LKA_LOGISOBJNR))
                       .arg(Day(10).toSqlText()));
            change = TKontoAenderung();
            if (!(windowFirst ? run.Run(n, window, other) : run.Run(n, other, window)))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n) + ": "
                + (run.MessagesA + run.MessagesB).join(u'|').toUtf8();
            QVERIFY2(run.SavedA && run.SavedB, at.constData());
            QString text;
            TVerwerfenGrund grund = TVerwerfenGrund::Geaendert;
            QVERIFY2(RunSave(QStringLiteral("Fehler: "),
                             [&] {
                                 TBuchungSpeicher::LockBuchungen({5});
                                 grund = change.Pruefen(TKontoStand::Read(5), &text);
                                 if (grund == TVerwerfenGrund::Keiner)
                                     change.Verwerfen();
                                 return true;
                             }),
                     at.constData());
            QVERIFY2(grund == TVerwerfenGrund::Keiner, (at + " " + text.toUtf8()).constData());
            QVERIFY2(
                SperrenZahl(m.Conn(),
                            QStringLiteral("select count(*) from LEISTKONTO where LK_POS = 50"))
                    == 0,
                at.constData());
            QVERIFY2(SperrenZahl(m.Conn(),
                                 taxCode ? QStringLiteral("select LK_STKZ from LEISTKONTO where "
                                                          "LK_POS = 4")
                                         : QStringLiteral("select count(*) from LEISTKONTO where "
                                                          "LK_POS = 9 and LK_HATUNTERPOS = 1"))
                         == (taxCode ? 3 : 1),
                     at.constData());
        }
        QVERIFY(points > 3);
    }

    // A check-out and a payment of the same booking, one started at each statement of the
    // other, in both orders: both are stored, neither waits for the other crosswise (both take
    // the booking's row first).
    void aCheckOutAndAPaymentOfOneBookingBothStore_data()
    {
        QTest::addColumn<bool>("checkOutFirst");
        QTest::newRow("check-out held") << true;
        QTest::newRow("payment held") << false;
    }
    void aCheckOutAndAPaymentOfOneBookingBothStore()
    {
        QFETCH(bool, checkOutFirst);
        TTestDataModule m(QString(), kSperrenHotel);
        TInterleaving run(m.Conn());
        int points = 0;
        for (int n = 1;; ++n) {
            for (const char *table : {"ZAHLUNG", "LEISTKONTO", "RESDET", "RES", "BUCHGAST", "BUCH"})
                SqlRun(m.Conn(), QStringLiteral("delete from %1").arg(QLatin1StringView(table)));
            TBuchung stored;
            stored.KndNr = 1;
            stored.AddRes(rtFest, Day(1), Day(3), QStringLiteral("DZ"), TDateTime(), 101, false, 1,
                          0, 0, 0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
            TReserv *r = stored.ReservList.front().get();
            QVERIFY(stored.CheckInRes(r, r->von));
            QVERIFY(stored.SaveBuchung());
            const int nr = stored.Nr;
            const auto checkOut = [nr] {
                TBuchung b;
                if (!b.LoadBuchung(nr))
                    return false;
                TReserv *res = b.ReservList.front().get();
                return b.CheckOutRes(res, res->bis) && b.SaveBuchung();
            };
            const auto pay = [nr] {
                TZahlungsPos p;
                p.Typ = Z_ANZAHLUNG;
                p.BuchNr = nr;
                p.Kasse = 1;
                p.Zeitpunkt = TDateTime::Now();
                p.Betrag = 50;
                TZahlungen set;
                set.Liste.push_back(p);
                return set.AppendNew();
            };
            if (!(checkOutFirst ? run.Run(n, checkOut, pay) : run.Run(n, pay, checkOut)))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n) + ": "
                + (run.MessagesA + run.MessagesB).join(u'|').toUtf8();
            QVERIFY2(run.SavedA && run.SavedB, at.constData());
            QVERIFY2(SperrenZahl(
                         m.Conn(),
                         QStringLiteral("select count(*) from ZAHLUNG where Z_BUCHNR = %1").arg(nr))
                         == 1,
                     at.constData());
            QVERIFY2(SperrenZahl(
                         m.Conn(),
                         QStringLiteral("select RES_STATUS from RES where RES_BUCHNR = %1").arg(nr))
                         == int(resCheckedOut),
                     at.constData());
        }
        QVERIFY(points > 3);
    }
};

QTEST_GUILESS_MAIN(TestBuchungsSperren)
#include "tst_buchungsperren.moc"
