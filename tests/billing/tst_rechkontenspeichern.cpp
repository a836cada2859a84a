#include "billing/rechkontenspeichern.h"
#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/kasseoffen.h"
#include "common/testdb.h"
#include "common/walkin.h"
#include "common/zahlungtexte.h"
#include "db/rows/LEISTKONTO.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/money/mwst.h"
#include "frontdesk/zahlungen.h"

#include <QTest>

GASTRION_DB_TEST

namespace LK = tbl::LEISTKONTO;

namespace {

// Booking 5 of customer 1 with "Zeitung" (position 1, 100.00) and "Sekt" (position 2, 30.00)
// on the account of reservation 10.
const QStringList kSpeicherSetup = {
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)",
    "update DD set DD_AUTOINCVALUE = 100 where DD_TBLNAME = 'LEISTKONTO' and DD_FIELDNAME = "
    "'LK_POS'",
    kKasseOffen,
};

void SpeicherPositionen()
{
    auto q = DDBasic->NewQuery(LK::InsertSql());
    int pos = 0;
    for (const auto &[text, summe] : {std::pair {"Zeitung", 100.0}, std::pair {"Sekt", 30.0}}) {
        LK::TRow r;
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
        LK::Bind(*q, r);
        q->ExecSQL();
    }
}

int SpeicherZahl(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

} // namespace

class TestRechKontenSpeichern : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TTestDataModule> m_db;
    std::unique_ptr<TBuchung> m_b;
    std::unique_ptr<TRechnung> m_r;
    TDMCommon m_common;

    TLeistKontoPos *Pos(int nr) const
    {
        TLeistKonto *k = nullptr;
        return m_b->Konten->GetLstPosByPosNr(nr, k);
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // The booking's accounts loaded, "Zeitung" marked and made the new invoice's line.
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kSpeicherSetup);
        DMCommon = &m_common;
        SpeicherPositionen();
        m_b = std::make_unique<TBuchung>();
        m_b->Nr = 5;
        m_b->KndNr = 1;
        m_b->Konten = std::make_unique<TLeistKonten>();
        QVERIFY(m_b->Konten->LoadKonten(5));
        Pos(1)->SetMarked(true);
        m_r = std::make_unique<TRechnung>();
        m_r->Init();
        m_r->Data.KNDNr = 1;
        m_r->Data.BuchNr = 5;
        m_r->Data.Datum = TDateTime::Today();
        RechKtoPos::Abgleichen(m_r->Data, *m_b->Konten, *m_b);
        QCOMPARE(int(m_r->Data.RechDet.Liste.Items.size()), 1);
    }
    void cleanup()
    {
        BeforeSqlStatement = nullptr;
        DMCommon = nullptr;
        m_r.reset();
        m_b.reset();
        m_db.reset();
    }

    void theInvoiceAndItsPositionsAreStoredTogether()
    {
        // "Sekt" belongs to invoice 99 already: marked too, it stays on that invoice.
        Pos(2)->SetAbgerechnet(true, 99, TDateTime::Today());
        Pos(2)->Changed = false;
        Pos(2)->SetMarked(true);
        SqlRun(m_db->Conn(), QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                            "LK_ABGERECHNETAUF = 99 where LK_POS = 2"));
        QVERIFY(SpeichereRechnung(*m_r, *m_b, true));
        const int nr = m_r->Data.Nr;
        QVERIFY(nr > 0);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from RECHNUNG")), 1);
        QCOMPARE(SpeicherZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where "
                                             "LK_POS = 1 and LK_ABGERECHNET = 1")),
                 nr);
        QCOMPARE(SpeicherZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where "
                                             "LK_POS = 2")),
                 99);
        QCOMPARE(Pos(2)->Abgerechnetauf, 99);
        QCOMPARE(SpeicherZahl(QStringLiteral("select RD_LEISTKTOPOS from RECHDET")), 1);
    }

    // A save that fails at any of its writes stores nothing and leaves memory as it was, so
    // that the next save writes it all: rows "statement that fails".
    void aFailedSaveStoresNothingAndCanBeRepeated_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("account positions") << "update LEISTKONTO";
        QTest::newRow("invoice lines") << "insert into RECHDET";
        QTest::newRow("the invoice's own number") << "update RECHNUNG set R_NR";
        QTest::newRow("the positions' invoice number") << "update LEISTKONTO set LK_ABGERECHNETAUF";
    }
    void aFailedSaveStoresNothingAndCanBeRepeated()
    {
        QFETCH(QString, failing);
        if (!TestOnPostgres() && failing.contains(u" set "))
            QSKIP("The embedded database writes a new invoice under its number: nothing is renumbered");
        BeforeSqlStatement = [failing](const QString &sql) {
            if (sql.simplified().startsWith(failing, Qt::CaseInsensitive))
                throw EDatabaseError(QStringLiteral("Verbindung unterbrochen"));
        };
        QVERIFY(!SpeichereRechnung(*m_r, *m_b, true));
        BeforeSqlStatement = nullptr;
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 1);
        QVERIFY(m_db->Env.Msgs().Texts()[0].startsWith(QStringLiteral("Fehler beim Speichern: ")));
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from LEISTKONTO where "
                                             "LK_ABGERECHNET = 1")),
                 0);
        QCOMPARE(m_r->Data.Nr, -1);
        QVERIFY(!Pos(1)->Abgerechnet);
        QVERIFY(Pos(1)->Marked());
        QCOMPARE(m_r->Data.RechDet.Liste.Items.front().Ktopos, Pos(1));

        QVERIFY(SpeichereRechnung(*m_r, *m_b, true));
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from RECHDET")), 1);
        QCOMPARE(SpeicherZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where "
                                             "LK_POS = 1")),
                 m_r->Data.Nr);
    }

    // On the server the gapless number is drawn after every other row of the save is written
    // (the counter stays locked from the draw to the commit), and then reaches the header, the
    // lines, the payment and the position, in the database and in memory: the next save of the
    // invoice finds its rows. The embedded database writes one save at a time, so there the
    // rows are written under their number at once and never renumbered.
    void theNumberIsDrawnAfterTheOtherRows()
    {
        TZahlungsPos z;
        z.Betrag = 40;
        z.Kasse = 1;
        z.Zeitpunkt = TDateTime::Now();
        m_r->Data.Zahlungen.Liste.push_back(z);
        QStringList statements;
        BeforeSqlStatement = [&statements](const QString &sql) {
            statements << sql.simplified().left(40).toUpper();
        };
        QVERIFY(SpeichereRechnung(*m_r, *m_b, true));
        BeforeSqlStatement = nullptr;
        auto last = [&](const QString &start) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < statements.size(); ++i)
                if (statements[i].startsWith(start))
                    at = i;
            return at;
        };
        const qsizetype draw = last(QStringLiteral("UPDATE DD SET DD_AUTOINCVALUE"));
        QVERIFY(draw >= 0);
        for (const QString &write :
             {QStringLiteral("INSERT INTO RECHNUNG"), QStringLiteral("INSERT INTO RECHDET"),
              QStringLiteral("INSERT INTO ZAHLUNG"), QStringLiteral("UPDATE LEISTKONTO SET LK_ABGERECHNET =")}) {
            const qsizetype at = last(write);
            QVERIFY2(at >= 0 && (at < draw || !TestOnPostgres()), qPrintable(write));
        }
        for (const QString &renumbering :
             {QStringLiteral("UPDATE RECHNUNG SET R_NR"), QStringLiteral("UPDATE RECHDET SET RD_RNR"),
              QStringLiteral("UPDATE LEISTKONTO SET LK_ABGERECHNETAUF")})
            QVERIFY2((last(renumbering) >= 0) == TestOnPostgres(), qPrintable(renumbering));
        const int nr = m_r->Data.Nr;
        QCOMPARE(nr, 1);
        QCOMPARE(SpeicherZahl(QStringLiteral("select R_NR from RECHNUNG")), nr);
        QCOMPARE(SpeicherZahl(QStringLiteral("select RD_RNR from RECHDET")), nr);
        QCOMPARE(SpeicherZahl(QStringLiteral("select Z_RNR from ZAHLUNG")), nr);
        QCOMPARE(SpeicherZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where "
                                             "LK_POS = 1")),
                 nr);
        QCOMPARE(Pos(1)->Abgerechnetauf, nr);
        QCOMPARE(m_r->Data.RechDet.Liste.Items.front().RNR, nr);
        QCOMPARE(m_r->Data.Zahlungen.Liste.front().RNr, nr);

        // Saved again with a changed payment: the stored rows are found under the number.
        m_r->Data.Zahlungen.Liste.front().Betrag = 50;
        QVERIFY(SpeichereRechnung(*m_r, *m_b, false));
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1 and "
                                             "Z_BETRAG = 50")
                                  .arg(nr)),
                 1);
        // The next invoice takes the next number.
        Pos(2)->SetMarked(true);
        TRechnung zweite;
        zweite.Init();
        zweite.Data.KNDNr = 1;
        zweite.Data.BuchNr = 5;
        zweite.Data.Datum = TDateTime::Today();
        Pos(1)->SetMarked(false);
        RechKtoPos::Abgleichen(zweite.Data, *m_b->Konten, *m_b);
        QVERIFY(SpeichereRechnung(zweite, *m_b, true));
        QCOMPARE(zweite.Data.Nr, nr + 1);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from RECHNUNG where R_NR < 0")), 0);
    }

    // Every row written under the stand-in number must reach the drawn one: a header, line or
    // payment the renumbering misses rolls the whole save back. Rows: the renumbering
    // statement, the statement that takes the stand-in's row away just before it.
    void aRowMissedByTheRenumberingStopsTheSave_data()
    {
        QTest::addColumn<QString>("renumbering");
        QTest::addColumn<QString>("taking");
        QTest::newRow("header") << "update RECHNUNG set R_NR"
                                << "delete from RECHNUNG where R_NR < -1";
        QTest::newRow("line") << "update RECHDET set RD_RNR"
                              << "delete from RECHDET where RD_RNR < -1";
        QTest::newRow("payment") << "update ZAHLUNG set Z_RNR"
                                 << "update ZAHLUNG set Z_RNR = -1 where Z_RNR < -1";
    }
    void aRowMissedByTheRenumberingStopsTheSave()
    {
        QFETCH(QString, renumbering);
        QFETCH(QString, taking);
        if (!TestOnPostgres())
            QSKIP("The embedded database writes a new invoice under its number: nothing is renumbered");
        TZahlungsPos z;
        z.Betrag = 40;
        z.Kasse = 1;
        z.Zeitpunkt = TDateTime::Now();
        m_r->Data.Zahlungen.Liste.push_back(z);
        bool inside = false;
        BeforeSqlStatement = [&](const QString &sql) {
            if (inside || !sql.simplified().startsWith(renumbering, Qt::CaseInsensitive))
                return;
            inside = true;
            DDBasic->NewCommand(taking)->ExecSQL();
            inside = false;
        };
        QVERIFY(!SpeichereRechnung(*m_r, *m_b, true));
        BeforeSqlStatement = nullptr;
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 1);
        QVERIFY2(m_db->Env.Msgs().Texts()[0].contains(QStringLiteral("nicht vollständig gespeichert")),
                 qPrintable(m_db->Env.Msgs().Texts()[0]));
        for (const char *table : {"RECHNUNG", "RECHDET", "ZAHLUNG"})
            QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 0);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from LEISTKONTO where "
                                             "LK_ABGERECHNET = 1")),
                 0);
        QCOMPARE(m_r->Data.Nr, -1);
        // Saved again without interference, everything is stored under the number.
        QVERIFY(SpeichereRechnung(*m_r, *m_b, true));
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1")
                                  .arg(m_r->Data.Nr)),
                 1);
    }

    // A position only invoiced in the save is written in its invoice columns alone (its other
    // columns and their indexes stay untouched); one edited as well is written whole. Rows:
    // edited, the text stored afterwards.
    void anInvoicedPositionIsWrittenAsFarAsItChanged_data()
    {
        QTest::addColumn<bool>("bearbeitet");
        QTest::addColumn<QString>("text");
        QTest::newRow("only invoiced") << false << "Zeitung";
        QTest::newRow("edited and invoiced") << true << "Zeitung und Zeitschrift";
    }
    void anInvoicedPositionIsWrittenAsFarAsItChanged()
    {
        QFETCH(bool, bearbeitet);
        QFETCH(QString, text);
        if (bearbeitet) {
            Pos(1)->Text = QStringLiteral("Zeitung und Zeitschrift");
            Pos(1)->Changed = true;
            m_r->Data.RechDet.Liste.Items.front().BEZ = Pos(1)->Text;
        }
        QStringList writes;
        BeforeSqlStatement = [&writes](const QString &sql) {
            if (sql.simplified().startsWith(QStringLiteral("update LEISTKONTO"), Qt::CaseInsensitive))
                writes << sql;
        };
        QVERIFY(SpeichereRechnung(*m_r, *m_b, true));
        BeforeSqlStatement = nullptr;
        QVERIFY(!writes.isEmpty());
        // What the update sets: its guard compares every column.
        const auto sets = [](const QString &sql) {
            return sql.left(sql.indexOf(QStringLiteral(" where "), 0, Qt::CaseInsensitive));
        };
        QCOMPARE(sets(writes.first()).contains(QStringLiteral("LK_TEXT"), Qt::CaseInsensitive),
                 bearbeitet);
        const int nr = m_r->Data.Nr;
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from LEISTKONTO where LK_POS = 1 "
                                             "and LK_ABGERECHNET = 1 and LK_ABGERECHNETAUF = %1")
                                  .arg(nr)),
                 1);
        auto q = DDBasic->NewQuery(QStringLiteral("select LK_TEXT from LEISTKONTO where LK_POS = 1"));
        q->Open();
        QCOMPARE(q->Field(0).toString(), text);
        QVERIFY(!Pos(1)->Changed);
        // Saved again, the position is written in its invoice columns alone and keeps them.
        writes.clear();
        BeforeSqlStatement = [&writes](const QString &sql) {
            if (sql.simplified().startsWith(QStringLiteral("update LEISTKONTO"), Qt::CaseInsensitive))
                writes << sql;
        };
        QVERIFY(SpeichereRechnung(*m_r, *m_b, false));
        BeforeSqlStatement = nullptr;
        QVERIFY(!writes.isEmpty());
        QVERIFY(!sets(writes.first()).contains(QStringLiteral("LK_TEXT"), Qt::CaseInsensitive));
        QCOMPARE(SpeicherZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where "
                                             "LK_POS = 1 and LK_ABGERECHNET = 1")),
                 nr);
    }

    // Another workstation invoiced the position since it was loaded: the account save refuses
    // it, and the invoice is not stored either.
    void aPositionInvoicedElsewhereStopsTheWholeSave()
    {
        SqlRun(m_db->Conn(), QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                            "LK_ABGERECHNETAUF = 99 where LK_POS = 1"));
        QVERIFY(!SpeichereRechnung(*m_r, *m_b, true));
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);
        QCOMPARE(SpeicherZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where "
                                             "LK_POS = 1")),
                 99);
        QCOMPARE(m_r->Data.Nr, -1);
    }

    // A walk-in invoice writes its booking in the same transaction: rows "fails" -> whether
    // anything stays. After a failure the booking has no number again.
    void aWalkInBookingIsWrittenWithItsInvoice_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("stored") << false;
        QTest::newRow("rolled back") << true;
    }
    void aWalkInBookingIsWrittenWithItsInvoice()
    {
        QFETCH(bool, fails);
        TBuchung b;
        TRechnung r;
        TLeistKonto *k = FillWalkIn(b, r, {{QStringLiteral("Kaffee"), 3.5}});
        if (fails)
            BeforeSqlStatement = [](const QString &sql) {
                if (sql.simplified().startsWith(QStringLiteral("insert into RECHDET"),
                                                Qt::CaseInsensitive))
                    throw EDatabaseError(QStringLiteral("Verbindung unterbrochen"));
            };
        QCOMPARE(SpeichereRechnung(r, b, true), !fails);
        BeforeSqlStatement = nullptr;
        const int buchungen = SpeicherZahl(QStringLiteral("select count(*) from BUCH"));
        if (fails) {
            QCOMPARE(buchungen, 1); // booking 5 of the fixture alone
            QCOMPARE(b.Nr, 0);
            QCOMPARE(k->BuchNr, 0);
            QCOMPARE(r.Data.BuchNr, 0);
            QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from LEISTKONTO")), 2);
            return;
        }
        QVERIFY(b.Nr > 0);
        QCOMPARE(buchungen, 2);
        QCOMPARE(r.Data.BuchNr, b.Nr);
        QCOMPARE(SpeicherZahl(QStringLiteral("select R_BUCHNR from RECHNUNG")), b.Nr);
        QCOMPARE(SpeicherZahl(QStringLiteral("select LK_BUCHNR from LEISTKONTO where LK_TEXT = "
                                             "'Kaffee' and LK_ABGERECHNET = 1")),
                 b.Nr);
    }

    // A confirmed payment is stored at once: with the new invoice, then appended to the stored
    // one; a save that fails keeps it with the invoice for the next try, never twice.
    void aPaymentIsStoredAtOnce()
    {
        TZahlungsPos z;
        z.Betrag = 40;
        z.Kasse = 1;
        z.Zeitpunkt = TDateTime::Now();
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.simplified().startsWith(QStringLiteral("insert into ZAHLUNG"),
                                            Qt::CaseInsensitive))
                throw EDatabaseError(QStringLiteral("Verbindung unterbrochen"));
        };
        QVERIFY(!SpeichereZahlung(*m_r, *m_b, z));
        BeforeSqlStatement = nullptr;
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG")), 0);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);
        QCOMPARE(int(m_r->Data.Zahlungen.Liste.size()), 1);
        QVERIFY(m_r->New);

        QVERIFY(SpeichereRechnung(*m_r, *m_b, true));
        const int nr = m_r->Data.Nr;
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1")
                                  .arg(nr)),
                 1);
        QVERIFY(!m_r->New);

        z.Betrag = 60;
        QVERIFY(SpeichereZahlung(*m_r, *m_b, z));
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1")
                                  .arg(nr)),
                 2);
        QCOMPARE(SpeicherZahl(QStringLiteral("select R_SALDO from RECHNUNG")), 0);
    }

    // A payment whose save fails at its insert or at the balance after it is held by the
    // invoice once, unstored, and the invoice's next save stores it once. Rows "failing" ->
    // the statement that fails, "stored" -> whether the invoice was stored before (the payment
    // is appended) or is new (saved whole with it).
    void aFailedPaymentIsKeptOnce_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("stored");
        QTest::newRow("payment, stored invoice") << "insert into ZAHLUNG" << true;
        QTest::newRow("balance, stored invoice") << "update RECHNUNG set R_SALDO" << true;
        QTest::newRow("payment, new invoice") << "insert into ZAHLUNG" << false;
        QTest::newRow("balance, new invoice") << "update RECHNUNG set R_SALDO" << false;
    }
    void aFailedPaymentIsKeptOnce()
    {
        QFETCH(QString, failing);
        QFETCH(bool, stored);
        QVERIFY(RechSummen::Anwenden(m_r->Data, m_r->SteuerAmDatum()));
        if (stored)
            QVERIFY(SpeichereRechnung(*m_r, *m_b, true));
        TZahlungsPos z;
        z.Betrag = 40;
        z.Kasse = 1;
        z.Zeitpunkt = TDateTime::Now();
        BeforeSqlStatement = [failing](const QString &sql) {
            if (sql.simplified().startsWith(failing, Qt::CaseInsensitive))
                throw EDatabaseError(QStringLiteral("Verbindung unterbrochen"));
        };
        QVERIFY(!SpeichereZahlung(*m_r, *m_b, z));
        BeforeSqlStatement = nullptr;
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG")), 0);
        QCOMPARE(int(m_r->Data.Zahlungen.Liste.size()), 1);
        QVERIFY(!m_r->Data.Zahlungen.Liste.front().IsStored());
        QCOMPARE(m_r->New, !stored);

        QVERIFY(SpeichereRechnung(*m_r, *m_b, m_r->New));
        const int nr = m_r->Data.Nr;
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1")
                                  .arg(nr)),
                 1);
        QCOMPARE(SpeicherZahl(QStringLiteral("select R_SALDO from RECHNUNG")), 60);
        QCOMPARE(int(m_r->Data.Zahlungen.Liste.size()), 1);
        // A third save writes nothing more.
        QVERIFY(SpeichereRechnung(*m_r, *m_b, false));
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG")), 1);
    }

    // A payment refused for good (its desk not set up) is not kept on the invoice, also one
    // that was waiting there when it was refused: once the desk is set up, the invoice's next
    // save stores none of the money handed back. Rows "weg": how the payment reaches the save
    // (with the new invoice, appended to the stored one, with the changed stored one; waiting
    // for its closed desk, which is removed meanwhile, then saved with the invoice or with a
    // payment on an open desk, which waits in its place).
    void aPaymentRefusedForGoodIsNotKept_data()
    {
        QTest::addColumn<QString>("weg");
        QTest::newRow("with the new invoice") << "new";
        QTest::newRow("appended to the stored invoice") << "appended";
        QTest::newRow("with the changed stored invoice") << "changed";
        QTest::newRow("waiting, then the invoice saved") << "waiting";
        QTest::newRow("waiting, then a payment on an open desk") << "waiting, paid";
    }
    void aPaymentRefusedForGoodIsNotKept()
    {
        QFETCH(QString, weg);
        const bool gespeichert = weg == u"appended" || weg == u"changed";
        if (gespeichert)
            QVERIFY(SpeichereRechnung(*m_r, *m_b, true));
        TZahlungsPos z;
        z.Betrag = 40;
        z.Kasse = 9;
        z.Wrg = QStringLiteral("EUR");
        z.Zeitpunkt = TDateTime::Now();
        if (weg.startsWith(u"waiting")) {
            SqlRun(m_db->Conn(),
                   QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) "
                                  "values (9, 'Kasse 9', 0)"));
            QVERIFY(!SpeichereZahlung(*m_r, *m_b, z));
            QCOMPARE(int(m_r->Data.Zahlungen.Liste.size()), 1);
            SqlRun(m_db->Conn(), QStringLiteral("delete from KASSE where KS_NR = 9"));
        }
        m_db->Env.Msgs().Clear();
        TZahlungsPos bar = z;
        bar.Kasse = 1;
        bar.Betrag = 20;
        if (weg == u"waiting")
            QVERIFY(!SpeichereRechnung(*m_r, *m_b, true));
        else if (weg == u"waiting, paid")
            QVERIFY(!SpeichereZahlung(*m_r, *m_b, bar));
        else
            QVERIFY(!SpeichereZahlung(*m_r, *m_b, z, weg == u"changed"));
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {KasseFehlt(9, ZahlungZurueck(QStringLiteral("40,00 EUR")))});
        const bool bleibt = weg == u"waiting, paid";
        QCOMPARE(int(m_r->Data.Zahlungen.Liste.size()), bleibt ? 1 : 0);
        QCOMPARE(m_r->New, !gespeichert);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from RECHNUNG")),
                 gespeichert ? 1 : 0);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG")), 0);

        // The desk is set up, and the invoice saved.
        SqlRun(m_db->Conn(),
               QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS, "
                              "KS_OFFENSEIT) values (9, 'Kasse 9', 1, "
                              "'2000-01-01 00:00:00.000')"));
        QVERIFY(SpeichereRechnung(*m_r, *m_b, m_r->New));
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_KASSE = 9")), 0);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_KASSE = 1 and "
                                             "Z_BETRAG = 20 and Z_RNR = %1")
                                  .arg(m_r->Data.Nr)),
                 bleibt ? 1 : 0);
        QCOMPARE(SpeicherZahl(QStringLiteral("select R_SALDO from RECHNUNG")), bleibt ? 80 : 100);
    }

    // Another desk changed, invoiced (and cancelled) or deleted "Zeitung" after this window read
    // the accounts: the invoice that takes it is refused whole, and says that it was not stored,
    // what became of the position and what to do in the billing window; a payment taken with it
    // is not booked either and not kept for a retry (the money goes back).
    void invoicingAPositionAnotherDeskChangedIsRefused_data()
    {
        QTest::addColumn<QString>("save");
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<QString>("stands"); // the other desk's row, counted once
        QTest::addColumn<QString>("befund");
        const QStringList changed {"update LEISTKONTO set LK_SUMME = 120 where LK_POS = 1"};
        const QStringList invoiced {"update LEISTKONTO set LK_ABGERECHNET = 1, "
                                    "LK_ABGERECHNETAUF = 33 where LK_POS = 1"};
        // Invoiced on invoice 1, printed and cancelled: the position cancelled, its
        // counter-position of -100.00 on the cancellation invoice 2.
        const QStringList cancelled {
            "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR) values (1, 5, 1)",
            "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_STORNOVON) values (2, 5, 1, 1)",
            "update LEISTKONTO set LK_ABGERECHNET = 1, LK_ABGERECHNETAUF = 1, LK_STORNIERT = 1 "
            "where LK_POS = 1",
            "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_MENGE, LK_SUMME, "
            "LK_STKZ, LK_TEXT, LK_STORNO, LK_ABGERECHNET, LK_ABGERECHNETAUF) values (3, 5, 10, "
            "0, 1, -100, 1, 'Zeitung', 1, 1, 2)"};
        const QStringList deleted {"delete from LEISTKONTO where LK_POS = 1"};
        const QString geaendert = QStringLiteral(
            "Die Position \"Zeitung\" der Buchung Nr. 5 wurde inzwischen in einem anderen Fenster "
            "oder an einem anderen Arbeitsplatz geändert.");
        const QString abgerechnet = QStringLiteral(
            "Die Position \"Zeitung\" der Buchung Nr. 5 wurde inzwischen mit der Rechnung Nr. 33 "
            "abgerechnet.");
        const QString storniert = QStringLiteral(
            "Die Position \"Zeitung\" der Buchung Nr. 5 wurde inzwischen mit der Rechnung Nr. 1 "
            "abgerechnet und mit der Stornorechnung Nr. 2 storniert.");
        const QString geloescht = QStringLiteral(
            "Die Position \"Zeitung\" der Buchung Nr. 5 wurde inzwischen gelöscht.");
        for (const QString &save : {QStringLiteral("invoice"), QStringLiteral("payment")}) {
            QTest::addRow("%s, changed", qPrintable(save))
                << save << changed << "LK_ABGERECHNET = 0 and LK_SUMME = 120" << geaendert;
            QTest::addRow("%s, invoiced", qPrintable(save))
                << save << invoiced << "LK_ABGERECHNETAUF = 33" << abgerechnet;
            QTest::addRow("%s, invoiced and cancelled", qPrintable(save))
                << save << cancelled << "LK_ABGERECHNETAUF = 1 and LK_STORNIERT = 1" << storniert;
            QTest::addRow("%s, deleted", qPrintable(save))
                << save << deleted << "LK_POS = 2 and LK_ABGERECHNET = 0" << geloescht;
        }
    }
    void invoicingAPositionAnotherDeskChangedIsRefused()
    {
        QFETCH(QString, save);
        QFETCH(QStringList, other);
        QFETCH(QString, stands);
        QFETCH(QString, befund);
        for (const QString &sql : std::as_const(other))
            SqlRun(m_db->Conn(), sql);
        const int rows = SpeicherZahl(QStringLiteral("select count(*) from LEISTKONTO"));
        const int invoices = SpeicherZahl(QStringLiteral("select count(*) from RECHNUNG"));
        QString expected = QStringLiteral("Die Rechnung wurde nicht gespeichert. ");
        if (save == u"invoice") {
            QVERIFY(!SpeichereRechnung(*m_r, *m_b, true));
        } else {
            TZahlungsPos z;
            z.Betrag = 40;
            z.Kasse = 1;
            z.Wrg = QStringLiteral("EUR");
            z.Zeitpunkt = TDateTime::Now();
            QVERIFY(!SpeichereZahlung(*m_r, *m_b, z));
            expected += ZahlungZurueck(QStringLiteral("40,00 EUR")) + u' ';
        }
        expected += befund
            + QStringLiteral(" Bitte klicken Sie auf \"Verwerfen\", dann auf \"Neu\", und "
                             "erstellen Sie die Rechnung mit den Positionen, wie sie jetzt "
                             "stehen.");
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {expected});
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from RECHNUNG")), invoices);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from ZAHLUNG")), 0);
        QCOMPARE(int(m_r->Data.Zahlungen.Liste.size()), 0);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from LEISTKONTO")), rows);
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from LEISTKONTO where ") + stands),
                 1);
        QVERIFY(m_r->New);
    }

    void anInvoiceWithoutLinesIsRefused()
    {
        m_r->Data.RechDet.Liste.Items.clear();
        QVERIFY(!SpeichereRechnung(*m_r, *m_b, true));
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Rechnung enthält keine Positionen.\nSie kann "
                                             "nicht gespeichert werden.")});
        QCOMPARE(SpeicherZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);
    }
};

QTEST_GUILESS_MAIN(TestRechKontenSpeichern)
#include "tst_rechkontenspeichern.moc"
