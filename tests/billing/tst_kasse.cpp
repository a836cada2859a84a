#include "billing/kasse.h"
#include "billing/rechnung.h"
#include "booking/buchung.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"
#include "masterdata/uservorgabe.h"

#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <optional>

GASTRION_DB_TEST

namespace {

const QString kKasseEarlier = QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}");
const QString kKasseNoStamp = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

// Desk 2 is a second desk, open.
const QStringList kKasseSetup = {
    QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values (2, 'Bar', 1)")};

// Desk 1 open since opened.
void OpenKasseDesk(const TDateTime &opened)
{
    auto q = DDBasic->NewCommand(QStringLiteral(
        "update KASSE set KS_STATUS = 1, KS_OFFENSEIT = :SEIT where KS_NR = 1"));
    q->SetParam(QStringLiteral("SEIT"), RowValue(opened));
    q->ExecSQL();
}

TDateTime KasseMinutesAgo(int minutes)
{
    return TDateTime::fromMSecs(TDateTime::Now().msecs() - qint64(minutes) * 60000);
}

void KasseMovement(const QString &zweck, const TDateTime &at, double betrag, int kasse = 1,
              const QString &closing = QString(), int zahlArt = 1, const QString &wrg = "EUR",
              int typ = 0)
{
    auto q = DDBasic->NewCommand(QStringLiteral(
        "insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_ZWECK, Z_BETRAG, "
        "Z_FWBETRAG, Z_FREMDWRG, Z_WRG, Z_ABSCHLUSS) values (:TYP, :ZEIT, :ZA, :KASSE, :ZWECK, "
        ":BETRAG, :FW, :FREMD, :WRG, :ABSCHLUSS)"));
    q->SetParam(QStringLiteral("TYP"), typ);
    q->SetParam(QStringLiteral("ZEIT"), RowValue(at));
    q->SetParam(QStringLiteral("ZA"), zahlArt);
    q->SetParam(QStringLiteral("KASSE"), kasse);
    q->SetParam(QStringLiteral("ZWECK"), zweck);
    q->SetParam(QStringLiteral("BETRAG"), betrag);
    q->SetParam(QStringLiteral("FW"), betrag);
    q->SetParam(QStringLiteral("FREMD"), wrg);
    q->SetParam(QStringLiteral("WRG"), QStringLiteral("EUR"));
    q->SetParam(QStringLiteral("ABSCHLUSS"), closing.isEmpty() ? kKasseNoStamp : closing);
    q->ExecSQL();
}

QString KasseStampOf(const QString &zweck)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select Z_ABSCHLUSS from ZAHLUNG where Z_ZWECK = :ZWECK"));
    q->SetParam(QStringLiteral("ZWECK"), zweck);
    q->Open();
    return q->AsString(QStringLiteral("Z_ABSCHLUSS"));
}

int KasseCount(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

// Every movement as "purpose/invoice/amount/closing", sorted.
QStringList KasseAlleBewegungen()
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select Z_ZWECK, Z_RNR, Z_BETRAG, Z_ABSCHLUSS from ZAHLUNG"));
    QStringList rows;
    for (q->Open(); !q->Eof(); q->Next())
        rows << QStringLiteral("%1/%2/%3/%4")
                    .arg(q->AsString(QStringLiteral("Z_ZWECK")))
                    .arg(q->AsInteger(QStringLiteral("Z_RNR")))
                    .arg(q->AsFloat(QStringLiteral("Z_BETRAG")))
                    .arg(q->AsString(QStringLiteral("Z_ABSCHLUSS")));
    rows.sort();
    return rows;
}

// Until a statement of another connection waits for a lock (the embedded database: until the
// waiting thread reached its begin), or done.
void KasseAwaitWait(const QSqlDatabase &observer, QSemaphore &begun, const std::atomic<bool> &done)
{
    const bool pg = DbKindOf(observer) == TDbKind::Postgres;
    while (!done) {
        if (!pg) {
            if (begun.tryAcquire(1, 10))
                return;
            continue;
        }
        QSqlQuery q = SqlRun(observer, QStringLiteral("select count(*) from pg_stat_activity "
                                                      "where wait_event_type = 'Lock' and "
                                                      "datname = current_database()"));
        if (q.next() && q.value(0).toInt() > 0)
            return;
        QThread::msleep(10);
    }
}

} // namespace

class tst_Kasse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // What a closing stamps: every open movement of its desk up to the closing time, whenever
    // it was taken; nothing of an earlier closing, of a later time or of another desk.
    void closingStampsExactlyTheOpenMovements_data()
    {
        QTest::addColumn<int>("minutes"); // against the opening, which lies 2 hours back
        QTest::addColumn<int>("kasse");
        QTest::addColumn<bool>("earlier"); // an earlier closing covers it
        QTest::addColumn<QString>("expected"); // "this", "earlier", "open"

        QTest::newRow("taken while the desk was closed") << -600 << 1 << false << "this";
        QTest::newRow("exactly at the opening") << 0 << 1 << false << "this";
        QTest::newRow("during the shift") << 30 << 1 << false << "this";
        QTest::newRow("of an earlier closing") << 30 << 1 << true << "earlier";
        QTest::newRow("dated after the closing") << 60 * 24 << 1 << false << "open";
        QTest::newRow("of another desk") << 30 << 2 << false << "open";
    }
    void closingStampsExactlyTheOpenMovements()
    {
        QFETCH(int, minutes);
        QFETCH(int, kasse);
        QFETCH(bool, earlier);
        QFETCH(QString, expected);
        const TDateTime opened = KasseMinutesAgo(120);
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(opened);
        KasseMovement(QStringLiteral("x"),
                 TDateTime::fromMSecs(opened.msecs() + qint64(minutes) * 60 * 1000), 10, kasse,
                 earlier ? kKasseEarlier : QString());

        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        const QString stamp = KasseStampOf(QStringLiteral("x"));
        if (expected == u"this")
            QCOMPARE(stamp, abschluss.Guid);
        else if (expected == u"earlier")
            QCOMPARE(stamp, kKasseEarlier);
        else
            QCOMPARE(stamp, kKasseNoStamp);
        QCOMPARE(abschluss.Bewegungen, expected == u"this" ? 1 : 0);
        // The open list is what no closing covers.
        const auto open = Kasse::OffeneBewegungen(kasse);
        QCOMPARE(int(open.size()), expected == u"open" ? 1 : 0);
    }

    // The closing's rows: the desk closed at the closing time, one closing row with the shift's
    // opening, and a report of the closing that sums what it stamped.
    void closingWritesDeskClosingAndSums()
    {
        const TDateTime opened = KasseMinutesAgo(60);
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(opened);
        const TDateTime during = TDateTime::fromMSecs(opened.msecs() + 60000);
        KasseMovement(QStringLiteral("a"), during, 10.10);
        KasseMovement(QStringLiteral("b"), during, 20.20);
        KasseMovement(QStringLiteral("c"), during, -5, 1, QString(), 1, "EUR", 1);
        KasseMovement(QStringLiteral("d"), during, 30, 1, QString(), 1, "USD");
        KasseMovement(QStringLiteral("e"), during, 7, 1, QString(), 2);

        // The interim report sums the open movements.
        auto interim = Kasse::Summen(1, QString());
        QCOMPARE(int(interim.size()), 4);

        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        QCOMPARE(abschluss.Bewegungen, 5);
        TKassenStand stand;
        QVERIFY(Kasse::LoadStand(1, stand));
        QVERIFY(!stand.Offen);
        QCOMPARE(stand.AbschlussAm, abschluss.Abschluss);
        TKassenAbschluss stored;
        QVERIFY(Kasse::LoadAbschluss(abschluss.Guid, stored));
        QCOMPARE(stored.Kasse, 1);
        QCOMPARE(stored.KassenName, QStringLiteral("Rezeption"));
        QCOMPARE(stored.Eroeffnung, opened);
        QCOMPARE(stored.Abschluss, abschluss.Abschluss);

        const auto sums = Kasse::Summen(1, abschluss.Guid);
        QStringList rows;
        for (const TKassenSumme &s : sums)
            rows << QStringLiteral("%1/%2/%3/%4/%5")
                        .arg(s.Typ)
                        .arg(s.ZahlArtBez, s.FremdWrg)
                        .arg(s.FWSumme)
                        .arg(s.Summe);
        QCOMPARE(rows, (QStringList{"0/Bar/EUR/30.3/30.3", "0/Bar/USD/30/30",
                                    "0/EC-Karte/EUR/7/7", "1/Bar/EUR/-5/-5"}));
        QVERIFY(Kasse::Summen(1, QString()).empty());
    }

    // A closed desk, or one that does not exist, is not closed again: a message and no row.
    void closingAClosedOrMissingDeskIsRefused_data()
    {
        QTest::addColumn<int>("kasse");
        QTest::addColumn<QString>("message");
        QTest::newRow("closed twice") << 1 << "Die Kasse ist nicht eröffnet; sie wurde bereits abgeschlossen.";
        QTest::newRow("no desk row") << 9 << "Die Kasse 9 ist nicht vorhanden.";
    }
    void closingAClosedOrMissingDeskIsRefused()
    {
        QFETCH(int, kasse);
        QFETCH(QString, message);
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(TDateTime::Now());
        KasseMovement(QStringLiteral("x"), TDateTime::Now(), 1, kasse);
        TKassenAbschluss first;
        if (kasse == 1)
            QVERIFY(Kasse::Abschliessen(1, first));
        const int closings = KasseCount(QStringLiteral("select count(*) from KASSENABSCHLUSS"));
        m.Env.Msgs().Clear();
        TKassenAbschluss second;
        QVERIFY(!Kasse::Abschliessen(kasse, second));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList{message});
        QCOMPARE(KasseCount(QStringLiteral("select count(*) from KASSENABSCHLUSS")), closings);
        QVERIFY(second.Guid.isEmpty());
    }

    // Opening: a closed desk takes now, an open one keeps its opening, a missing one refuses.
    void opening()
    {
        const TDateTime opened = KasseMinutesAgo(60);
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(opened);
        TKassenStand stand;
        QVERIFY(Kasse::Oeffnen(1, &stand));
        QCOMPARE(stand.OffenSeit, opened);
        TDateTime seit;
        Kasse::SetUserKasseNr(1);
        QVERIFY(IsKasseOffen(seit));
        QCOMPARE(seit, opened);

        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        const TDateTime untouched = TDateTime::fromDate(QDate(2001, 2, 3));
        seit = untouched;
        QVERIFY(!IsKasseOffen(seit));
        QCOMPARE(seit, untouched);
        QVERIFY(Kasse::Oeffnen(1, &stand));
        QVERIFY(stand.Offen);
        QVERIFY(stand.OffenSeit >= abschluss.Abschluss);

        m.Env.Msgs().Clear();
        QVERIFY(!Kasse::Oeffnen(9));
        QCOMPARE(m.Env.Msgs().Texts(), QStringList{"Fehler beim Eröffnen der Kasse."});
        Kasse::SetUserKasseNr(9);
        QVERIFY(!IsKasseOffen(seit));
        Kasse::SetUserKasseNr(1);
    }

    // Two workstations close one shift at once: one closing is written, the other refused, and
    // every movement carries the one closing.
    void twoWorkstationsCloseOneDesk()
    {
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(KasseMinutesAgo(60));
        for (int i = 0; i < 5; ++i)
            KasseMovement(QStringLiteral("m%1").arg(i), TDateTime::Now(), 1 + i);

        QSemaphore aInside, aGoOn;
        std::atomic<bool> aDone {false};
        bool okA = false, okB = false;
        TKassenAbschluss abschlussA, abschlussB;
        QThread *threadA = nullptr;
        BeforeSqlStatement = [&](const QString &sql) {
            if (QThread::currentThread() == threadA && sql.contains(u"insert into KASSENABSCHLUSS",
                                                                    Qt::CaseInsensitive)) {
                aInside.release();
                aGoOn.acquire();
            }
        };
        auto contextA = TWorkContext::ForWorker();
        auto contextB = TWorkContext::ForWorker();
        std::unique_ptr<QThread> ta(QThread::create([&] {
            TUseWorkContext use(contextA);
            okA = Kasse::Abschliessen(1, abschlussA);
            aDone = true;
        }));
        std::unique_ptr<QThread> tb(QThread::create([&] {
            TUseWorkContext use(contextB);
            okB = Kasse::Abschliessen(1, abschlussB);
        }));
        threadA = ta.get();
        ta->start();
        QVERIFY(aInside.tryAcquire(1, 30000));
        // B starts while A holds the desk row, and waits for it.
        tb->start();
        QThread::msleep(300);
        aGoOn.release();
        QVERIFY(ta->wait(60000));
        QVERIFY(tb->wait(60000));
        BeforeSqlStatement = nullptr;

        QVERIFY(okA);
        QVERIFY(!okB);
        QCOMPARE(abschlussA.Bewegungen, 5);
        QCOMPARE(KasseCount(QStringLiteral("select count(*) from KASSENABSCHLUSS")), 1);
        auto q = DDBasic->NewQuery(QStringLiteral("select count(*) from ZAHLUNG where "
                                                  "Z_ABSCHLUSS = :G"));
        q->SetParam(QStringLiteral("G"), abschlussA.Guid);
        q->Open();
        QCOMPARE(q->Field(0).toInt(), 5);
    }

    // Two workstations that meet a new user at once make one USERS row and agree on it.
    void twoWorkstationsMakeOneUser()
    {
        TTestDataModule m;
        QString guids[2];
        QSemaphore go;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 2; ++i) {
            auto context = TWorkContext::ForWorker();
            threads.emplace_back(QThread::create([&, i, context] {
                TUseWorkContext use(context);
                go.acquire();
                guids[i] = UserGuid(QStringLiteral("NEU"));
            }));
            threads.back()->start();
        }
        go.release(2);
        for (auto &t : threads)
            QVERIFY(t->wait(60000));
        QVERIFY(!guids[0].isEmpty());
        QCOMPARE(guids[1], guids[0]);
        QCOMPARE(KasseCount(QStringLiteral("select count(*) from USERS")), 1);
    }

    // Choosing a desk replaces the desk row alone; a failed write keeps the old desk.
    void failedDeskChoiceKeepsTheOldDesk()
    {
        TTestDataModule m(QString(), kKasseSetup);
        const QString guid = UserGuid(QStringLiteral("ANNA"));
        QVERIFY(SaveUserKasse(guid, 2));
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.startsWith(u"insert into USERVORGABE", Qt::CaseInsensitive))
                throw EDatabaseError(QStringLiteral("Verbindung unterbrochen"));
        };
        const bool ok = SaveUserKasse(guid, 1);
        BeforeSqlStatement = nullptr;
        QVERIFY(!ok);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        LoadUserKasse(QStringLiteral("ANNA"));
        QCOMPARE(UserKasseNr(), 2);
        Kasse::SetUserKasseNr(1);
    }

    // The database itself keeps a closing's movements as the closing counted them: a plain
    // statement may neither change nor remove one; a covered deposit of a booking may still
    // move onto an invoice, and open movements stay free.
    void closedMovementsAreKeptByTheDatabase_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        QTest::newRow("amount of a closed receipt")
            << "update ZAHLUNG set Z_BETRAG = 99 where Z_ZWECK = 'closed'" << true;
        QTest::newRow("closed receipt reopened")
            << "update ZAHLUNG set Z_ABSCHLUSS = '{00000000-0000-0000-0000-000000000000}' "
               "where Z_ZWECK = 'closed'"
            << true;
        QTest::newRow("closed receipt stamped again")
            << "update ZAHLUNG set Z_ABSCHLUSS = '{AAAAAAAA-0000-0000-0000-000000000002}' "
               "where Z_ZWECK = 'closed'"
            << true;
        QTest::newRow("closed receipt onto another invoice")
            << "update ZAHLUNG set Z_RNR = 8 where Z_ZWECK = 'closed'" << true;
        QTest::newRow("closed receipt deleted")
            << "delete from ZAHLUNG where Z_ZWECK = 'closed'" << true;
        QTest::newRow("amount of a closed deposit")
            << "update ZAHLUNG set Z_BETRAG = 1 where Z_ZWECK = 'deposit'" << true;
        QTest::newRow("closed deposit onto an invoice")
            << "update ZAHLUNG set Z_RNR = 12 where Z_ZWECK = 'deposit'" << false;
        QTest::newRow("closed deposit on an invoice moved on")
            << "update ZAHLUNG set Z_RNR = -1 where Z_ZWECK = 'moved'" << true;
        QTest::newRow("closed deposit deleted")
            << "delete from ZAHLUNG where Z_ZWECK = 'deposit'" << true;
        QTest::newRow("open receipt changed")
            << "update ZAHLUNG set Z_BETRAG = 1 where Z_ZWECK = 'open'" << false;
        QTest::newRow("open receipt of an older program changed")
            << "update ZAHLUNG set Z_BETRAG = 1 where Z_ZWECK = 'null'" << false;
        QTest::newRow("open receipt stamped")
            << "update ZAHLUNG set Z_ABSCHLUSS = '{AAAAAAAA-0000-0000-0000-000000000002}' "
               "where Z_ZWECK = 'open'"
            << false;
        QTest::newRow("open receipt deleted")
            << "delete from ZAHLUNG where Z_ZWECK = 'open'" << false;
    }
    void closedMovementsAreKeptByTheDatabase()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        TTestDataModule m(QString(), kKasseSetup);
        const auto movement = [](const QString &zweck, int typ, int rnr, const QVariant &closing) {
            auto q = DDBasic->NewCommand(QStringLiteral(
                "insert into ZAHLUNG (Z_GUID, Z_TYP, Z_KASSE, Z_RNR, Z_ZWECK, Z_BETRAG, "
                "Z_ABSCHLUSS) values (:GUID, :TYP, 1, :RNR, :ZWECK, 10, :ABSCHLUSS)"));
            q->SetParam(QStringLiteral("GUID"), RowGuidValue(QString()));
            q->SetParam(QStringLiteral("TYP"), typ);
            q->SetParam(QStringLiteral("RNR"), rnr);
            q->SetParam(QStringLiteral("ZWECK"), zweck);
            q->SetParam(QStringLiteral("ABSCHLUSS"), closing);
            q->ExecSQL();
        };
        movement(QStringLiteral("closed"), 0, 7, kKasseEarlier);
        movement(QStringLiteral("deposit"), 4, -1, kKasseEarlier);
        movement(QStringLiteral("moved"), 4, 9, kKasseEarlier);
        movement(QStringLiteral("open"), 0, 7, kKasseNoStamp);
        movement(QStringLiteral("null"), 0, 7, QVariant(QMetaType(QMetaType::QString)));
        const QStringList before = KasseAlleBewegungen();
        QString error;
        try {
            DDBasic->NewCommand(sql)->ExecSQL();
        } catch (const EDatabaseError &e) {
            error = QString::fromUtf8(e.what()) + ExceptionDetails(e);
        }
        if (refused) {
            QVERIFY2(error.contains(QStringLiteral("Kassenabschluss enthalten")),
                     qPrintable(error));
            QCOMPARE(KasseAlleBewegungen(), before);
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(KasseAlleBewegungen() != before);
        }
    }

    // A closing that fails part-way leaves the desk open and nothing stamped.
    void failedClosingWritesNothing()
    {
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(TDateTime::Now());
        KasseMovement(QStringLiteral("x"), TDateTime::Now(), 1);
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.startsWith(u"update ZAHLUNG", Qt::CaseInsensitive))
                throw EDatabaseError(QStringLiteral("Verbindung unterbrochen"));
        };
        TKassenAbschluss abschluss;
        const bool ok = Kasse::Abschliessen(1, abschluss);
        BeforeSqlStatement = nullptr;
        QVERIFY(!ok);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().startsWith(
            QStringLiteral("Fehler beim Durchführen des Abschlusses.")));
        TKassenStand stand;
        QVERIFY(Kasse::LoadStand(1, stand));
        QVERIFY(stand.Offen);
        QCOMPARE(KasseCount(QStringLiteral("select count(*) from KASSENABSCHLUSS")), 0);
        QCOMPARE(KasseStampOf(QStringLiteral("x")), kKasseNoStamp);
    }

    // A new movement never lies in a closed shift of its desk: before the open shift it counts
    // from the opening; a time after that stays. On a closed desk it is refused, with its
    // reason, or silently where the window asks to open the desk (watched). The desk was closed
    // 2 hours ago and, where open, opened 1 hour ago.
    void aMovementIsNeverDatedIntoAClosedShift_data()
    {
        QTest::addColumn<QString>("path"); // "movement", "receipt" (on invoice 7)
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("minutes"); // the payment's time against now
        QTest::addColumn<QString>("stored"); // "opening", "as dated", "refused", "watched"
        const int days40 = -40 * 24 * 60;
        QTest::newRow("open, 40 days back") << "movement" << true << days40 << "opening";
        QTest::newRow("open, between closing and opening")
            << "movement" << true << -90 << "opening";
        QTest::newRow("open, in the shift") << "movement" << true << -30 << "as dated";
        QTest::newRow("closed, 40 days back") << "movement" << false << days40 << "refused";
        QTest::newRow("closed, after the closing") << "movement" << false << -30 << "refused";
        QTest::newRow("closed, window asks") << "movement" << false << -30 << "watched";
        QTest::newRow("receipt, 40 days back") << "receipt" << true << days40 << "opening";
        QTest::newRow("receipt, in the shift") << "receipt" << true << -30 << "as dated";
        QTest::newRow("receipt, closed") << "receipt" << false << -30 << "refused";
        QTest::newRow("receipt, closed, window asks") << "receipt" << false << -30 << "watched";
    }
    void aMovementIsNeverDatedIntoAClosedShift()
    {
        QFETCH(QString, path);
        QFETCH(bool, open);
        QFETCH(int, minutes);
        QFETCH(QString, stored);
        TTestDataModule m(
            QString(),
            {"insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_SUMME_BRUTTO, R_SALDO, "
             "R_FEST) values (7, -1, 1, 80, 80, 1)"});
        const TDateTime closed = KasseMinutesAgo(120), opened = KasseMinutesAgo(60);
        auto desk = DDBasic->NewCommand(
            QStringLiteral("update KASSE set KS_STATUS = :STATUS, KS_OFFENSEIT = :SEIT, "
                           "KS_ABSCHLUSSAM = :AM where KS_NR = 1"));
        desk->SetParam(QStringLiteral("STATUS"), open ? 1 : 0);
        desk->SetParam(QStringLiteral("SEIT"), RowValue(open ? opened : KasseMinutesAgo(180)));
        desk->SetParam(QStringLiteral("AM"), RowValue(closed));
        desk->ExecSQL();
        TKassenStand stand;
        QVERIFY(Kasse::LoadStand(1, stand));

        TZahlungsPos z;
        z.Init();
        z.Typ = path == u"receipt" ? Z_EINNAHME : Z_EINLAGE;
        z.Zeitpunkt = KasseMinutesAgo(-minutes);
        z.ZahlArt = 1;
        z.Kasse = 1;
        z.Betrag = z.FWBetrag = 10;
        z.Wrg = z.FremdWrg = QStringLiteral("EUR");
        const TDateTime dated = z.Zeitpunkt;
        const bool refused = stored == u"refused" || stored == u"watched";
        std::optional<TKasseZuOeffnen> window;
        if (stored == u"watched")
            window.emplace();
        bool ok = false;
        if (path == u"receipt") {
            TRechnung r;
            QVERIFY(r.Load(7));
            z.RNr = 7;
            ok = Kasse::EinnahmeAufRechnung(r, z);
            if (refused)
                QCOMPARE(r.Data.Zahlungen.Liste.size(), size_t(0));
        } else {
            ok = Kasse::Bewegung(z);
        }
        QCOMPARE(ok, !refused);
        if (refused) {
            QCOMPARE(KasseCount(QStringLiteral("select count(*) from ZAHLUNG")), 0);
            if (window) {
                QCOMPARE(window->Kasse(), 1);
                QCOMPARE(m.Env.Msgs().Texts(), QStringList());
            } else {
                QCOMPARE(m.Env.Msgs().Texts().size(), 1);
                QVERIFY2(m.Env.Msgs().Texts().first().endsWith(
                             QStringLiteral("Die Kasse 1 ist abgeschlossen. Die Zahlung wurde "
                                            "nicht gespeichert; bitte eröffnen Sie die Kasse.")),
                         qPrintable(m.Env.Msgs().Texts().first()));
            }
            return;
        }
        auto q = DDBasic->NewQuery(QStringLiteral("select Z_ZEITPUNKT from ZAHLUNG"));
        q->Open();
        QVERIFY(!q->Eof());
        const TDateTime at = q->AsDateTime(QStringLiteral("Z_ZEITPUNKT"));
        q->Close();
        if (stored == u"opening")
            QCOMPARE(at, stand.OffenSeit);
        else
            QCOMPARE(at.msecs() / 1000, dated.msecs() / 1000);
    }

    // A payment saved while another workstation closes its desk: the save reads its desk
    // first, under a lock the closing waits for. A closing that committed before that read
    // makes the save refuse the payment, with its reason; one that comes after it waits for
    // the save and stamps the payment. SQLite's write lock rules the first order out: the
    // closing waits from its BEGIN for the payment's transaction and then stamps it.
    void aPaymentMeetsTheClosingOfItsDesk_data()
    {
        QTest::addColumn<QString>("path"); // "movement", "receipt" (on invoice 7), "deposit"
        QTest::addColumn<bool>("closingFirst"); // commits before the payment reads its desk
        for (const QString path : {"movement", "receipt", "deposit"})
            for (const bool first : {true, false})
                QTest::newRow(qPrintable(path + (first ? QStringLiteral(", closing first")
                                                       : QStringLiteral(", payment first"))))
                    << path << first;
    }
    void aPaymentMeetsTheClosingOfItsDesk()
    {
        QFETCH(QString, path);
        QFETCH(bool, closingFirst);
        const bool pg = TestOnPostgres();
        TTestDataModule m(
            QString(),
            {"insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_SUMME_BRUTTO, R_SALDO, "
             "R_FEST) values (7, -1, 1, 80, 80, 1)",
             "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_ANZAHLUNG) values (5, 1, 10)"});
        OpenKasseDesk(KasseMinutesAgo(60));
        const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));

        QSemaphore closingBegun;
        std::atomic<bool> closingDone {false};
        bool closed = false;
        TKassenAbschluss abschluss;
        auto context = TWorkContext::ForWorker();
        std::unique_ptr<QThread> closing(QThread::create([&] {
            TUseWorkContext use(context);
            closed = Kasse::Abschliessen(1, abschluss);
            closingDone = true;
        }));
        QThread *closingThread = closing.get();
        QThread *main = QThread::currentThread();
        // The closing starts before the payment's read of its desk, or before its insert.
        const QString at = closingFirst ? QStringLiteral("from KASSE ")
                                        : QStringLiteral("insert into ZAHLUNG");
        bool started = false;
        BeforeSqlStatement = [&](const QString &sql) {
            if (QThread::currentThread() == closingThread
                && sql.trimmed().startsWith(QStringLiteral("BEGIN"), Qt::CaseInsensitive))
                closingBegun.release();
            if (QThread::currentThread() != main || started
                || !sql.contains(at, Qt::CaseInsensitive))
                return;
            started = true;
            closing->start();
            if (pg && closingFirst)
                closing->wait(60000);
            else
                KasseAwaitWait(observer, closingBegun, closingDone);
        };

        TZahlungsPos z;
        z.Init();
        z.Typ = path == u"deposit" ? Z_ANZAHLUNG : path == u"receipt" ? Z_EINNAHME : Z_EINLAGE;
        z.Zeitpunkt = TDateTime::Now();
        z.ZahlArt = 1;
        z.Kasse = 1;
        z.Zweck = QStringLiteral("x");
        z.Betrag = z.FWBetrag = 10;
        z.Wrg = z.FremdWrg = QStringLiteral("EUR");
        bool ok = false;
        if (path == u"receipt") {
            TRechnung r;
            QVERIFY(r.Load(7));
            z.RNr = 7;
            ok = Kasse::EinnahmeAufRechnung(r, z);
        } else if (path == u"deposit") {
            TBuchung b;
            QVERIFY(b.LoadBuchung(5));
            z.BuchNr = 5;
            b.AnzBezahltam = z.Zeitpunkt;
            TZahlungen set;
            set.Liste.push_back(z);
            ok = SaveBuchungMitZahlungen(b, set);
        } else {
            ok = Kasse::Bewegung(z);
        }
        QVERIFY(started);
        QVERIFY(closing->wait(60000));
        BeforeSqlStatement = nullptr;

        QVERIFY2(closed, qPrintable(context->Reason()));
        const bool refused = pg && closingFirst;
        QCOMPARE(ok, !refused);
        if (refused) {
            QCOMPARE(m.Env.Msgs().Texts().size(), 1);
            QVERIFY2(m.Env.Msgs().Texts().first().endsWith(
                         QStringLiteral("Die Kasse 1 ist abgeschlossen. Die Zahlung wurde nicht "
                                        "gespeichert; bitte eröffnen Sie die Kasse.")),
                     qPrintable(m.Env.Msgs().Texts().first()));
            QCOMPARE(KasseCount(QStringLiteral("select count(*) from ZAHLUNG")), 0);
            QCOMPARE(abschluss.Bewegungen, 0);
            return;
        }
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(KasseStampOf(QStringLiteral("x")), abschluss.Guid);
        QCOMPARE(abschluss.Bewegungen, 1);
    }

    // The counter-movements of a cancellation follow their originals' desks, also a closed one:
    // stored, and dated after the desk's closing, so that its next closing takes them.
    void aCancellationPaysBackOnAClosedDesk()
    {
        TTestDataModule m;
        const TDateTime closedAt = KasseMinutesAgo(-1); // a closing that just came first
        auto desk = DDBasic->NewCommand(QStringLiteral(
            "update KASSE set KS_STATUS = 0, KS_OFFENSEIT = :SEIT, KS_ABSCHLUSSAM = :AM where "
            "KS_NR = 1"));
        desk->SetParam(QStringLiteral("SEIT"), RowValue(KasseMinutesAgo(120)));
        desk->SetParam(QStringLiteral("AM"), RowValue(closedAt));
        desk->ExecSQL();
        TZahlungen paid;
        TZahlungsPos z;
        z.Init();
        z.Kasse = 1;
        z.Zeitpunkt = KasseMinutesAgo(60);
        z.Betrag = z.FWBetrag = 10;
        z.Zweck = QStringLiteral("x");
        paid.Liste.push_back(z);
        TZahlungen back;
        back.AssignZahlungen(paid, true);
        back.Liste.front().Zeitpunkt = KasseMinutesAgo(1);
        QVERIFY(back.AppendNew());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        auto q = DDBasic->NewQuery(QStringLiteral("select Z_ZEITPUNKT, Z_BETRAG from ZAHLUNG"));
        q->Open();
        QVERIFY(!q->Eof());
        QVERIFY(q->AsDateTime(QStringLiteral("Z_ZEITPUNKT")) >= closedAt);
        QCOMPARE(q->AsFloat(QStringLiteral("Z_BETRAG")), -10.0);
    }

    // Opening while other workstations close the desk, one statement of the opening after
    // the other: a closing that commits between the opening and its check is followed by a
    // second opening, so the desk ends open and the user reads nothing; a desk found closed
    // again after that is refused with the reason. The desk is open at first.
    void openingWhileAnotherDeskCloses_data()
    {
        // What another workstation does before the opening's n-th statement on the desk row.
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("closed between opening and check")
            << QStringList {"", "close"} << true << QString();
        QTest::newRow("closed again after the second opening")
            << QStringList {"", "close", "open", "close"} << false
            << QStringLiteral("Fehler beim Eröffnen der Kasse.\n\nDie Kasse wurde gleichzeitig "
                              "an einem anderen Arbeitsplatz abgeschlossen. Bitte eröffnen Sie "
                              "sie erneut.");
    }
    void openingWhileAnotherDeskCloses()
    {
        QFETCH(QStringList, others);
        QFETCH(bool, opened);
        QFETCH(QString, message);
        // SQLite's write lock holds every other desk off while the opening runs: a closing
        // waits for it and follows, so only the first case can be met there.
        const bool pg = TestOnPostgres();
        if (!pg && others.size() > 2)
            QSKIP("SQLite lets no other desk write during the opening");
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(KasseMinutesAgo(60));
        std::vector<std::unique_ptr<QThread>> desks;
        const auto other = [&](const QString &what) {
            auto context = TWorkContext::ForWorker();
            desks.emplace_back(QThread::create([what, context] {
                TUseWorkContext use(context);
                if (what == u"open") {
                    Kasse::Oeffnen(1);
                } else {
                    TKassenAbschluss abschluss;
                    Kasse::Abschliessen(1, abschluss);
                }
            }));
            desks.back()->start();
            // On PostgreSQL it commits before the opening goes on; on SQLite it waits for the
            // opening's transaction.
            if (pg)
                desks.back()->wait(60000);
        };
        QThread *main = QThread::currentThread();
        int n = 0;
        BeforeSqlStatement = [&](const QString &sql) {
            if (QThread::currentThread() != main || !sql.contains(u"KASSE ")
                || sql.contains(u"KASSENABSCHLUSS"))
                return;
            const QString what = others.value(n++);
            if (!what.isEmpty())
                other(what);
        };
        TKassenStand stand;
        const bool ok = Kasse::Oeffnen(1, &stand);
        BeforeSqlStatement = nullptr;
        for (auto &t : desks)
            QVERIFY(t->wait(60000));
        QCOMPARE(ok, opened);
        QCOMPARE(m.Env.Msgs().Texts(), message.isEmpty() ? QStringList() : QStringList {message});
        const int closings = int(std::count(others.begin(), others.end(), QStringLiteral("close")));
        QCOMPARE(KasseCount(QStringLiteral("select count(*) from KASSENABSCHLUSS")), closings);
        QVERIFY(Kasse::LoadStand(1, stand));
        // On SQLite the closing came after the opening.
        QCOMPARE(stand.Offen, pg && opened);
    }
};

QTEST_GUILESS_MAIN(tst_Kasse)
#include "tst_kasse.moc"
