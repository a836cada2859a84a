#include "billing/kasse.h"
#include "billing/rechnung.h"
#include "billing/zahlungseingabe.h"
#include "booking/buchung.h"
#include "common/interleaving.h"
#include "common/testdb.h"
#include "foundation/core/uhrversatz.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"
#include "masterdata/lookuptables.h"
#include "masterdata/uservorgabe.h"

#include <QScopeGuard>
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

// Desk 1 closed at closedAt after a shift opened at opened.
void CloseKasseDesk(const TDateTime &opened, const TDateTime &closedAt)
{
    auto q = DDBasic->NewCommand(
        QStringLiteral("update KASSE set KS_STATUS = 0, KS_OFFENSEIT = :SEIT, KS_ABSCHLUSSAM = "
                       ":AM where KS_NR = 1"));
    q->SetParam(QStringLiteral("SEIT"), RowValue(opened));
    q->SetParam(QStringLiteral("AM"), RowValue(closedAt));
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

// Until waiters statements of other connections wait for a lock (the embedded database: until
// the waiting thread reached its begin), or done.
void KasseAwaitWait(const QSqlDatabase &observer, QSemaphore &begun, const std::atomic<bool> &done,
                    int waiters = 1)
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
        if (q.next() && q.value(0).toInt() >= waiters)
            return;
        QThread::msleep(10);
    }
}
// A closing or an opening of desk 1 at another workstation: on a thread, and so a connection,
// of its own once Thread is started. Begun is released when its transaction begins, Done is set
// when it ended.
class TKasseWorker
{
public:
    explicit TKasseWorker(bool closing) : m_context(TWorkContext::ForWorker())
    {
        Thread.reset(QThread::create([this, closing] {
            TUseWorkContext use(m_context);
            Ok = closing ? Kasse::Abschliessen(1, Abschluss) : Kasse::Oeffnen(1);
            Done = true;
        }));
    }
    QString Reason() const { return m_context->Reason(); }
    bool IsOwnThread() const { return QThread::currentThread() == Thread.get(); }

    std::unique_ptr<QThread> Thread;
    QSemaphore Begun;
    std::atomic<bool> Done {false};
    bool Ok = false;
    TKassenAbschluss Abschluss;

private:
    std::shared_ptr<TWorkContext> m_context;
};

bool KasseIsBegin(const QString &sql)
{
    return sql.trimmed().startsWith(QStringLiteral("BEGIN"), Qt::CaseInsensitive);
}

// Releases each worker's Begun when its transaction begins.
void KasseSignalBegin(const std::vector<TKasseWorker *> &workers)
{
    BeforeSqlStatement = [workers](const QString &sql) {
        if (!KasseIsBegin(sql))
            return;
        for (TKasseWorker *w : workers)
            if (w->IsOwnThread())
                w->Begun.release();
    };
}

// Another workstation's payment save: from its making, its transaction holds desk 1 as such a
// save does (PostgreSQL: for share; SQLite: the write lock) until Pay stores a payment, dated
// by that workstation's clock, and commits.
class TKassePayingDesk
{
public:
    explicit TKassePayingDesk(const TTestDataModule &m)
    {
        const bool pg = TestOnPostgres();
        m_db = m.Db->OpenConnection(m_name);
        SqlRun(m_db, pg ? QStringLiteral("begin") : QStringLiteral("begin immediate"));
        SqlRun(m_db,
               QStringLiteral("select KS_STATUS from KASSE where KS_NR = 1%1")
                   .arg(pg ? QStringLiteral(" for share") : QString()));
    }
    ~TKassePayingDesk()
    {
        m_db = QSqlDatabase();
        CloseDatabase(m_name);
    }
    void Pay(const QString &zweck, const TDateTime &at)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral(
            "insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_ZWECK, Z_BETRAG, "
            "Z_FWBETRAG, Z_FREMDWRG, Z_WRG) values (0, :ZEIT, 1, 1, :ZWECK, 10, 10, 'EUR', "
            "'EUR')"));
        q.bindValue(QStringLiteral(":ZEIT"), RowValue(at));
        q.bindValue(QStringLiteral(":ZWECK"), zweck);
        SqlExec(q);
        SqlRun(m_db, QStringLiteral("commit"));
    }

private:
    const QString m_name = QStringLiteral("paying desk");
    QSqlDatabase m_db;
};

TDateTime KasseSecondsFromNow(int seconds)
{
    return TDateTime::fromMSecs(TDateTime::Now().msecs() + qint64(seconds) * 1000);
}

// The shifts of desk 1 do not overlap: every stored closing closed no earlier than it opened,
// an open desk opened no earlier than its last closing, a closed one closed no earlier than its
// opening.
void KasseShiftsInOrder()
{
    auto q = DDBasic->NewQuery(QStringLiteral(
        "select count(*) from KASSENABSCHLUSS where KAS_ABSCHLUSS < KAS_EROEFFNUNG"));
    q->Open();
    QCOMPARE(q->Field(0).toInt(), 0);
    q->Close();
    TKassenStand stand;
    QVERIFY(Kasse::LoadStand(1, stand));
    if (stand.Offen)
        QVERIFY(stand.OffenSeit >= stand.AbschlussAm);
    else
        QVERIFY(stand.AbschlussAm >= stand.OffenSeit);
}

// The workstation's clock moved by seconds until the answer ends.
auto UhrVersetzt(qint64 seconds)
{
    SetUhrVersatz(seconds * 1000);
    return qScopeGuard([] { SetUhrVersatz(0); });
}

// The machine's time, whatever the workstation's clock says.
TDateTime UhrEcht(qint64 versatzSeconds)
{
    return TDateTime::fromMSecs(TDateTime::Now().msecs() - versatzSeconds * 1000);
}

// A cash deposit of the current desk, taken now, as the payment dialog fills it.
TZahlungsPos UhrEinlage(const QString &zweck, double betrag)
{
    TZahlungsEingabe e;
    e.Typ = Z_EINLAGE;
    e.ZahlartSichtbar = false;
    e.Wrg = QStringLiteral("EUR");
    e.Betrag = betrag;
    e.Zweck = zweck;
    TZahlungsPos z;
    FuelleZahlung(e, TDateTime::Now(), z);
    return z;
}

TDateTime UhrZeitOf(const QString &zweck)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select Z_ZEITPUNKT from ZAHLUNG where Z_ZWECK = :ZWECK"));
    q->SetParam(QStringLiteral("ZWECK"), zweck);
    q->Open();
    return q->AsDateTime(QStringLiteral("Z_ZEITPUNKT"));
}

QString UhrMinute(const TDateTime &t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// What the texts about movements dated ahead name as their cause on the run's database: on
// PostgreSQL the server's clock dates every movement taken now.
QString UhrVorausUrsache(bool eine)
{
    if (TestOnPostgres())
        return (eine ? QStringLiteral("Wurde sie nicht absichtlich auf einen späteren Tag gebucht "
                                      "(Datum im Zahlungsfenster), stammt sie")
                     : QStringLiteral("Wurden sie nicht absichtlich auf einen späteren Tag "
                                      "gebucht (Datum im Zahlungsfenster), stammen sie"))
            + QStringLiteral(" von einer älteren Programmversion, die nach der Uhr ihres "
                             "Arbeitsplatzes datierte, oder von einem Datenbankserver in einer "
                             "anderen Zeitzone als der des Hotels, bevor diese in der Datenbank "
                             "festgelegt war.");
    return eine ? QStringLiteral("Wurde sie nicht absichtlich auf einen späteren Tag gebucht "
                                 "(Datum im Zahlungsfenster), prüfen Sie Uhrzeit und Zeitzone der "
                                 "Anmeldung, unter der sie gebucht wurde.")
                : QStringLiteral("Wurden sie nicht absichtlich auf einen späteren Tag gebucht "
                                 "(Datum im Zahlungsfenster), prüfen Sie Uhrzeit und Zeitzone der "
                                 "Anmeldungen, unter denen sie gebucht wurden.");
}

// What the check's line of a desk dated ahead asks to check on the run's database: on
// PostgreSQL the server's clock and the hotel's zone recorded in the database.
QString UhrPruefen()
{
    return TestOnPostgres()
        ? QStringLiteral("prüfen Sie die Uhr des Datenbankservers und die Zeitzone des Hotels, in "
                         "der Datenbank \"Europe/Berlin\", zu ändern mit \"gastrion-admin "
                         "zeitzone NAME\" (zum Beispiel \"gastrion-admin zeitzone "
                         "Europe/Berlin\"), wenn alle Kassen abgeschlossen sind")
        : QStringLiteral("prüfen Sie Uhrzeit und Zeitzone der Rechner, die mit dieser Datenbank "
                         "arbeiten");
}

} // namespace

class tst_Kasse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // What a closing stamps: every open movement of its desk taken up to a few minutes after
    // now, and it closes no earlier than the latest of them; nothing of an earlier closing, of
    // another desk or dated further ahead.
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
        QTest::newRow("a minute after now") << 121 << 1 << false << "this";
        QTest::newRow("dated after now") << 60 * 24 << 1 << false << "open";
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
        const TDateTime at = TDateTime::fromMSecs(opened.msecs() + qint64(minutes) * 60 * 1000);
        KasseMovement(QStringLiteral("x"), at, 10, kasse, earlier ? kKasseEarlier : QString());

        const TDateTime before = TDateTime::Now();
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        QVERIFY(abschluss.Abschluss >= before);
        const QString stamp = KasseStampOf(QStringLiteral("x"));
        if (expected == u"this") {
            QCOMPARE(stamp, abschluss.Guid);
            QVERIFY(abschluss.Abschluss >= at);
        } else if (expected == u"earlier")
            QCOMPARE(stamp, kKasseEarlier);
        else
            QCOMPARE(stamp, kKasseNoStamp);
        QCOMPARE(abschluss.Bewegungen, expected == u"this" ? 1 : 0);
        // The open list is what no closing covers.
        const auto open = Kasse::OffeneBewegungen(kasse);
        QCOMPARE(int(open.size()), expected == u"open" ? 1 : 0);
    }

    // A payment dated ahead with the payment dialog's date stays open through today's closing,
    // which ends now; the next shift opens now, a payment taken in it keeps its time, and the
    // next closing takes that one and leaves the one dated ahead open still.
    void aPaymentDatedAheadStaysOpenThroughTodaysClosing_data()
    {
        QTest::addColumn<int>("days");
        QTest::newRow("tomorrow") << 1;
        QTest::newRow("a year ahead") << 365;
    }
    void aPaymentDatedAheadStaysOpenThroughTodaysClosing()
    {
        QFETCH(int, days);
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(KasseMinutesAgo(120));
        const TDateTime ahead = KasseSecondsFromNow(days * 86400);
        KasseMovement(QStringLiteral("ahead"), ahead, 40);

        TKassenAbschluss today;
        QVERIFY(Kasse::Abschliessen(1, today));
        QCOMPARE(today.Bewegungen, 0);
        QVERIFY(today.Abschluss <= TDateTime::Now());
        QCOMPARE(KasseStampOf(QStringLiteral("ahead")), kKasseNoStamp);

        const TDateTime before = TDateTime::Now();
        TKassenStand stand;
        QVERIFY(Kasse::Oeffnen(1, &stand));
        QVERIFY(stand.OffenSeit >= before && stand.OffenSeit <= TDateTime::Now());
        TZahlungsPos z;
        z.Typ = Z_EINLAGE;
        z.Kasse = 1;
        z.Betrag = z.FWBetrag = 10;
        z.Wrg = z.FremdWrg = QStringLiteral("EUR");
        z.Zweck = QStringLiteral("next shift");
        z.Zeitpunkt = TDateTime::Now();
        const TDateTime taken = z.Zeitpunkt;
        QVERIFY(Kasse::Bewegung(z));
        const auto open = Kasse::OffeneBewegungen(1);
        QCOMPARE(int(open.size()), 2);
        QCOMPARE(open[0].Zeitpunkt, taken);
        QCOMPARE(open[1].Zeitpunkt, ahead);

        TKassenAbschluss next;
        QVERIFY(Kasse::Abschliessen(1, next));
        QCOMPARE(next.Bewegungen, 1);
        QCOMPARE(KasseStampOf(QStringLiteral("next shift")), next.Guid);
        QCOMPARE(KasseStampOf(QStringLiteral("ahead")), kKasseNoStamp);
        QVERIFY(next.Abschluss <= TDateTime::Now());
        KasseShiftsInOrder();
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

    // A closing closes the shift its window showed: when another workstation closed the desk
    // and opened it again meanwhile, it is refused and writes nothing.
    void closingRefusesAShiftOtherThanTheOneShown_data()
    {
        QTest::addColumn<bool>("reopened");
        QTest::newRow("the shift shown") << false;
        QTest::newRow("opened again elsewhere") << true;
    }
    void closingRefusesAShiftOtherThanTheOneShown()
    {
        QFETCH(bool, reopened);
        TTestDataModule m(QString(), kKasseSetup);
        const TDateTime shown = KasseMinutesAgo(120), again = KasseMinutesAgo(30);
        OpenKasseDesk(reopened ? again : shown);
        KasseMovement(QStringLiteral("x"), KasseMinutesAgo(10), 5);
        TKassenAbschluss abschluss;
        QCOMPARE(Kasse::Abschliessen(1, abschluss, shown), !reopened);
        const int closings = KasseCount(QStringLiteral("select count(*) from KASSENABSCHLUSS"));
        if (!reopened) {
            QCOMPARE(closings, 1);
            QCOMPARE(KasseStampOf(QStringLiteral("x")), abschluss.Guid);
            return;
        }
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {"Die Kasse wurde inzwischen an einem anderen Arbeitsplatz "
                              "abgeschlossen und wieder eröffnet. Der Abschluss wurde nicht "
                              "durchgeführt; bitte prüfen Sie die Kasse."});
        QCOMPARE(closings, 0);
        QCOMPARE(KasseStampOf(QStringLiteral("x")), kKasseNoStamp);
        TKassenStand stand;
        QVERIFY(Kasse::LoadStand(1, stand));
        QVERIFY(stand.Offen);
        QCOMPARE(stand.OffenSeit, again);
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

        TKasseWorker closing(true);
        QThread *main = QThread::currentThread();
        // The closing starts before the payment's read of its desk, or before its insert.
        const QString at = closingFirst ? QStringLiteral("from KASSE ")
                                        : QStringLiteral("insert into ZAHLUNG");
        bool started = false;
        BeforeSqlStatement = [&](const QString &sql) {
            if (closing.IsOwnThread() && KasseIsBegin(sql))
                closing.Begun.release();
            if (QThread::currentThread() != main || started
                || !sql.contains(at, Qt::CaseInsensitive))
                return;
            started = true;
            closing.Thread->start();
            if (pg && closingFirst)
                closing.Thread->wait(60000);
            else
                KasseAwaitWait(observer, closing.Begun, closing.Done);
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
        QVERIFY(closing.Thread->wait(60000));
        BeforeSqlStatement = nullptr;

        QVERIFY2(closing.Ok, qPrintable(closing.Reason()));
        const bool refused = pg && closingFirst;
        QCOMPARE(ok, !refused);
        if (refused) {
            QCOMPARE(m.Env.Msgs().Texts().size(), 1);
            QVERIFY2(m.Env.Msgs().Texts().first().endsWith(
                         QStringLiteral("Die Kasse 1 ist abgeschlossen. Die Zahlung wurde nicht "
                                        "gespeichert; bitte eröffnen Sie die Kasse.")),
                     qPrintable(m.Env.Msgs().Texts().first()));
            QCOMPARE(KasseCount(QStringLiteral("select count(*) from ZAHLUNG")), 0);
            QCOMPARE(closing.Abschluss.Bewegungen, 0);
            return;
        }
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(KasseStampOf(QStringLiteral("x")), closing.Abschluss.Guid);
        QCOMPARE(closing.Abschluss.Bewegungen, 1);
    }

    // The counter-movements of a cancellation follow their originals' desks, also a closed one:
    // stored, and dated after the desk's closing, so that its next closing takes them.
    void aCancellationPaysBackOnAClosedDesk()
    {
        TTestDataModule m;
        const TDateTime closedAt = KasseMinutesAgo(-1); // a closing that just came first
        CloseKasseDesk(KasseMinutesAgo(120), closedAt);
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

    // An opening and a closing of one desk at two workstations, interleaved at every statement
    // of the first of them, in both orders: each waits for the desk row the other holds, both
    // succeed without a word, one closing is written, and the shifts do not overlap.
    void openingWhileAnotherDeskCloses_data()
    {
        QTest::addColumn<bool>("openingFirst"); // the opening is the one stopped at a statement
        QTest::newRow("opening stopped") << true;
        QTest::newRow("closing stopped") << false;
    }
    void openingWhileAnotherDeskCloses()
    {
        QFETCH(bool, openingFirst);
        int n = 1;
        for (;; ++n) {
            TTestDataModule m(QString(), kKasseSetup);
            OpenKasseDesk(KasseMinutesAgo(60));
            const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
            TInterleaving race(observer);
            bool opened = false, closed = false;
            const std::function<bool()> open = [&] { return opened = Kasse::Oeffnen(1); };
            const std::function<bool()> close = [&] {
                TKassenAbschluss abschluss;
                return closed = Kasse::Abschliessen(1, abschluss);
            };
            if (!race.Run(n, openingFirst ? open : close, openingFirst ? close : open))
                break;
            QVERIFY2(opened && closed, qPrintable(QStringLiteral("statement %1").arg(n)));
            QCOMPARE(race.MessagesA, QStringList());
            QCOMPARE(race.MessagesB, QStringList());
            QCOMPARE(KasseCount(QStringLiteral("select count(*) from KASSENABSCHLUSS")), 1);
            KasseShiftsInOrder();
            if (QTest::currentTestFailed()) {
                qWarning("statement %d", n);
                return;
            }
        }
        QVERIFY(n > 3);
    }

    // The desk editor removes an unused closed desk while another workstation opens it,
    // interleaved at every statement of the first of them, in both orders: either the desk is
    // removed and the opening finds none, or it is opened and the removal is refused, never a
    // removed desk that was opened.
    void removingADeskWhileAnotherWorkstationOpensIt_data()
    {
        QTest::addColumn<bool>("removalFirst"); // the removal is the one stopped at a statement
        QTest::newRow("removal stopped") << true;
        QTest::newRow("opening stopped") << false;
    }
    void removingADeskWhileAnotherWorkstationOpensIt()
    {
        QFETCH(bool, removalFirst);
        int n = 1;
        for (;; ++n) {
            TTestDataModule m(QString(),
                              {QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, "
                                              "KS_STATUS) values (2, 'Bar', 0)")});
            const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
            TInterleaving race(observer);
            bool removed = false, opened = false;
            const std::function<bool()> remove = [&] {
                TKasseAccess desk;
                return removed = desk.Load({2}) && desk.Delete();
            };
            const std::function<bool()> open = [&] { return opened = Kasse::Oeffnen(2); };
            if (!race.Run(n, removalFirst ? remove : open, removalFirst ? open : remove))
                break;
            const QString at = QStringLiteral("statement %1").arg(n);
            QVERIFY2(removed != opened, qPrintable(at));
            TKassenStand stand;
            QCOMPARE(Kasse::LoadStand(2, stand), opened);
            if (opened) {
                QVERIFY2(stand.Offen, qPrintable(at));
                const QStringList said = removalFirst ? race.MessagesA : race.MessagesB;
                QCOMPARE(said.size(), 1);
                QVERIFY2(said[0].endsWith(QStringLiteral(
                             "Die Kasse 2 kann nicht entfernt werden: Sie ist eröffnet. Schließen "
                             "Sie sie ab und versuchen Sie es danach noch einmal; Sie können die "
                             "Kasse auch unter einer neuen Bezeichnung weiterführen. Jeder "
                             "Arbeitsplatz kann eine Kasse abschließen: unter \"Optionen\" → "
                             "\"Rezeptionskasse wählen...\" die Kasse wählen und sie unter "
                             "\"Buchungen\" → \"Rezeptionskasse\" mit \"Kassenabschluß\" "
                             "abschließen.")),
                         qPrintable(said[0]));
            }
            if (QTest::currentTestFailed()) {
                qWarning("statement %d", n);
                return;
            }
        }
        QVERIFY(n > 2);
    }

    // Another workstation's payment save holds the desk when the closing starts and commits a
    // payment while the closing waits for it, dated by that workstation's clock: the closing
    // takes its time once it holds the desk, stamps the payment and closes no earlier than the
    // payment's time, so that the payment is in this shift and not counted by the next one.
    void aPaymentCommittedWhileTheClosingWaitsIsInItsShift_data()
    {
        QTest::addColumn<int>("ahead"); // seconds the paying workstation's clock runs ahead
        QTest::newRow("same clock") << 0;
        QTest::newRow("clock a minute ahead") << 60;
    }
    void aPaymentCommittedWhileTheClosingWaitsIsInItsShift()
    {
        QFETCH(int, ahead);
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(KasseMinutesAgo(60));
        const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
        TKassePayingDesk paying(m);

        TKasseWorker closing(true);
        KasseSignalBegin({&closing});
        closing.Thread->start();
        KasseAwaitWait(observer, closing.Begun, closing.Done);
        const TDateTime paid = KasseSecondsFromNow(ahead);
        paying.Pay(QStringLiteral("x"), paid);
        QVERIFY(closing.Thread->wait(60000));
        BeforeSqlStatement = nullptr;

        QVERIFY2(closing.Ok, qPrintable(closing.Reason()));
        const TKassenAbschluss &abschluss = closing.Abschluss;
        QCOMPARE(KasseStampOf(QStringLiteral("x")), abschluss.Guid);
        QCOMPARE(abschluss.Bewegungen, 1);
        QVERIFY(abschluss.Abschluss >= paid);
        TKassenStand stand;
        QVERIFY(Kasse::LoadStand(1, stand));
        QCOMPARE(stand.AbschlussAm, abschluss.Abschluss);
        QVERIFY(Kasse::OffeneBewegungen(1).empty());
        KasseShiftsInOrder();
    }

    // A payment save holds the desk while a closing and then an opening of another workstation
    // wait for it: the closing stamps the payment, and the opening, which waited behind it,
    // opens the next shift no earlier than that closing (SQLite lets either go first).
    void anOpeningBehindAWaitingClosingOpensTheNextShift()
    {
        const bool pg = TestOnPostgres();
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(KasseMinutesAgo(60));
        const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
        TKassePayingDesk paying(m);

        TKasseWorker closing(true), opening(false);
        KasseSignalBegin({&closing, &opening});
        closing.Thread->start();
        KasseAwaitWait(observer, closing.Begun, closing.Done);
        opening.Thread->start();
        KasseAwaitWait(observer, opening.Begun, opening.Done, 2);
        const TDateTime paid = TDateTime::Now();
        paying.Pay(QStringLiteral("x"), paid);
        QVERIFY(closing.Thread->wait(60000));
        QVERIFY(opening.Thread->wait(60000));
        BeforeSqlStatement = nullptr;

        QVERIFY2(closing.Ok, qPrintable(closing.Reason()));
        QVERIFY2(opening.Ok, qPrintable(opening.Reason()));
        QCOMPARE(KasseStampOf(QStringLiteral("x")), closing.Abschluss.Guid);
        QVERIFY(closing.Abschluss.Abschluss >= paid);
        TKassenStand stand;
        QVERIFY(Kasse::LoadStand(1, stand));
        // On PostgreSQL the closing waited first and goes first.
        if (pg)
            QVERIFY(stand.Offen);
        KasseShiftsInOrder();
    }

    // A desk is opened no earlier than its last closing, also one dated by a workstation whose
    // clock runs ahead: the shifts do not overlap.
    void openingNeverPrecedesTheLastClosing()
    {
        TTestDataModule m;
        const TDateTime closedAt = KasseSecondsFromNow(300);
        CloseKasseDesk(KasseMinutesAgo(120), closedAt);
        TKassenStand stand;
        QVERIFY(Kasse::Oeffnen(1, &stand));
        QVERIFY(stand.Offen);
        QCOMPARE(stand.OffenSeit, closedAt);
    }

    // The check names a desk whose stored opening or closing lies further ahead than the
    // clocks' margin, and leaves it as it stands.
    void checkNamesADeskDatedAhead_data()
    {
        QTest::addColumn<int>("openedIn"); // minutes from now
        QTest::addColumn<int>("closedIn");
        QTest::addColumn<QString>("named"); // "", "opening", "closing", "both"
        QTest::newRow("both past") << -60 << -30 << "";
        QTest::newRow("closed a minute ahead") << -60 << 1 << "";
        QTest::newRow("closed a day ahead") << -60 << 1440 << "closing";
        QTest::newRow("opened a day ahead") << 1440 << -30 << "opening";
        QTest::newRow("both a day ahead") << 1440 << 1500 << "both";
    }
    void checkNamesADeskDatedAhead()
    {
        QFETCH(int, openedIn);
        QFETCH(int, closedIn);
        QFETCH(QString, named);
        TTestDataModule m;
        const TDateTime opened = KasseSecondsFromNow(openedIn * 60);
        const TDateTime closed = KasseSecondsFromNow(closedIn * 60);
        CloseKasseDesk(opened, closed);
        const auto shown
            = [](const TDateTime &t) { return t.toString(QStringLiteral("dd.MM.yyyy hh:mm")); };
        QStringList was;
        if (named == u"opening" || named == u"both")
            was << QStringLiteral("die Eröffnung vom ") + shown(opened);
        if (named == u"closing" || named == u"both")
            was << QStringLiteral("der Abschluss vom ") + shown(closed);
        const QStringList expected = was.isEmpty()
            ? QStringList()
            : QStringList {
                QStringLiteral("Kasse 1 (Rezeption): %1 %2 mehr als 5 Minuten in der "
                               "Zukunft; bis dahin datiert die Kasse ihre Schichten "
                               "und Zahlungen auf diese Zeit. Schließen Sie die Kasse wie "
                               "gewohnt ab, ihr Abschluss enthält die Zahlungen der Schicht; "
                               "%3.")
                    .arg(was.join(QStringLiteral(" und ")),
                         was.size() > 1 ? QStringLiteral("liegen") : QStringLiteral("liegt"),
                         UhrPruefen())};
        QCOMPARE(Kasse::KassenInDerZukunft(DDBasic->Connection()), expected);
        TKassenStand stand;
        QVERIFY(Kasse::LoadStand(1, stand));
        QCOMPARE(stand.AbschlussAm, closed);
    }
    // A desk opened by a workstation whose clock runs ahead (a day, or an hour: a wrong time
    // zone), or stored so by an older version, then a payment of a workstation with the right
    // clock: the next closing takes the payment. On PostgreSQL the server's clock dates the
    // opening, the payment and the closing; an opening stored ahead stays, and the payment and
    // the closing follow it, as on SQLite, where the machine's clock is the desk's.
    void aDeskOpenedAheadKeepsTheDaysCashInItsClosing_data()
    {
        QTest::addColumn<int>("ahead"); // seconds
        QTest::addColumn<bool>("stored"); // by an older version, not opened by this one
        QTest::newRow("opened by a clock a day ahead") << 86400 << false;
        QTest::newRow("opened by a clock an hour ahead") << 3600 << false;
        QTest::newRow("stored a day ahead by an older version") << 86400 << true;
    }
    void aDeskOpenedAheadKeepsTheDaysCashInItsClosing()
    {
        QFETCH(int, ahead);
        QFETCH(bool, stored);
        TTestDataModule m(QString(), kKasseSetup);
        const TDateTime before = TDateTime::Now();
        const TDateTime aheadAt = KasseSecondsFromNow(ahead);
        TKassenStand stand;
        if (stored) {
            OpenKasseDesk(aheadAt);
            QVERIFY(Kasse::LoadStand(1, stand));
        } else {
            auto uhr = UhrVersetzt(ahead);
            QVERIFY(Kasse::Oeffnen(1, &stand));
        }
        QVERIFY(Kasse::Bewegung(UhrEinlage(QStringLiteral("bar"), 40)));
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        const TDateTime after = TDateTime::Now();

        QCOMPARE(abschluss.Bewegungen, 1);
        QCOMPARE(KasseStampOf(QStringLiteral("bar")), abschluss.Guid);
        QCOMPARE(abschluss.Offen.Anzahl, 0);
        QCOMPARE(Kasse::OffenGebliebenText(abschluss), QString());
        QVERIFY(Kasse::OffeneBewegungen(1).empty());
        const TDateTime paid = UhrZeitOf(QStringLiteral("bar"));
        if (TestOnPostgres() && !stored) {
            for (const TDateTime &t :
                 {stand.OffenSeit, paid, abschluss.Eroeffnung, abschluss.Abschluss})
                QVERIFY2(t >= before && t <= after, qPrintable(UhrMinute(t)));
        } else {
            QVERIFY(stand.OffenSeit >= aheadAt);
            QCOMPARE(paid, stand.OffenSeit);
            QVERIFY(abschluss.Abschluss >= paid);
        }
        KasseShiftsInOrder();
    }

    // The desks' clock and the machine's read one after the other keep their order at the
    // millisecond both give: a time read after a save never precedes the save's own.
    void theDesksClockKeepsTheMachinesOrder()
    {
        TTestDataModule m;
        TDateTime before = TDateTime::Now();
        for (int i = 0; i < 500; ++i) {
            const TDateTime desk = KassenJetzt();
            const TDateTime after = TDateTime::Now();
            QVERIFY2(desk >= before && desk <= after,
                     qPrintable(QStringLiteral("%1 <= %2 <= %3")
                                    .arg(before.msecs())
                                    .arg(desk.msecs())
                                    .arg(after.msecs())));
            before = after;
        }
    }

    // On PostgreSQL a workstation whose clock runs three minutes behind takes payments on the
    // desk another one opened and closes it: its payments carry the server's time, no earlier
    // than the opening (one in the opening's millisecond belongs to its shift), and are in its
    // closing.
    void aWorkstationBehindClosesWithItsOwnPayments()
    {
        if (!TestOnPostgres())
            QSKIP("one machine, one clock: SQLite dates by the workstation's own");
        TTestDataModule m(QString(), kKasseSetup);
        TKassenStand stand;
        QVERIFY(Kasse::Oeffnen(1, &stand));
        auto uhr = UhrVersetzt(-180);
        const TDateTime before = UhrEcht(-180);
        QVERIFY(Kasse::Bewegung(UhrEinlage(QStringLiteral("a"), 10)));
        QVERIFY(Kasse::Bewegung(UhrEinlage(QStringLiteral("b"), 20)));
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        const TDateTime after = UhrEcht(-180);

        QCOMPARE(abschluss.Bewegungen, 2);
        for (const QString zweck : {"a", "b"}) {
            QCOMPARE(KasseStampOf(zweck), abschluss.Guid);
            const TDateTime paid = UhrZeitOf(zweck);
            QVERIFY2(paid >= before && paid <= after && paid >= stand.OffenSeit,
                     qPrintable(UhrMinute(paid)));
            QVERIFY(abschluss.Abschluss >= paid);
        }
        QVERIFY(abschluss.Abschluss <= after);
        QCOMPARE(abschluss.Offen.Anzahl, 0);
        KasseShiftsInOrder();
    }

    // A cancellation's counter-payment, made by a workstation whose clock runs a day ahead, is
    // dated by the desks' clock: on PostgreSQL the server's, so that today's closing takes it.
    void aCounterPaymentIsDatedByTheDesksClock()
    {
        TTestDataModule m;
        OpenKasseDesk(KasseMinutesAgo(60));
        TZahlungen paid;
        TZahlungsPos z;
        z.Init();
        z.Kasse = 1;
        z.Zeitpunkt = KasseMinutesAgo(30);
        z.Betrag = z.FWBetrag = 10;
        z.Zweck = QStringLiteral("x");
        paid.Liste.push_back(z);
        const TDateTime before = TDateTime::Now();
        {
            auto uhr = UhrVersetzt(86400);
            TZahlungen back;
            back.AssignZahlungen(paid, true);
            QVERIFY(back.AppendNew());
        }
        const TDateTime after = TDateTime::Now();
        const TDateTime at = UhrZeitOf(QStringLiteral("x"));
        if (TestOnPostgres()) {
            QVERIFY2(at >= before && at <= after, qPrintable(UhrMinute(at)));
            TKassenAbschluss abschluss;
            QVERIFY(Kasse::Abschliessen(1, abschluss));
            QCOMPARE(KasseStampOf(QStringLiteral("x")), abschluss.Guid);
        } else {
            QVERIFY2(at >= before.addDays(1) && at <= after.addDays(1), qPrintable(UhrMinute(at)));
        }
    }

    // Movements stored ahead by an older version stay as they are and open: the closing says
    // how many it left, their sums per type and currency as the cash report adds them and the
    // latest date, and the check names them with what to do.
    void movementsStoredAheadStayOpenAndAreNamed()
    {
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(KasseMinutesAgo(120));
        KasseMovement(QStringLiteral("today"), KasseMinutesAgo(30), 10);
        const TDateTime day = KasseSecondsFromNow(86400), twoDays = KasseSecondsFromNow(172800);
        KasseMovement(QStringLiteral("ahead cash"), day, 40);
        KasseMovement(QStringLiteral("ahead card"), twoDays, 2.5, 1, QString(), 2);
        KasseMovement(QStringLiteral("ahead dollars"), day, 30, 1, QString(), 1, "USD");
        KasseMovement(QStringLiteral("ahead expense"), day, -5, 1, QString(), 1, "EUR", 1);

        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        QCOMPARE(abschluss.Bewegungen, 1);
        QCOMPARE(KasseStampOf(QStringLiteral("today")), abschluss.Guid);
        for (const QString zweck : {"ahead cash", "ahead card", "ahead dollars", "ahead expense"})
            QCOMPARE(KasseStampOf(zweck), kKasseNoStamp);
        QCOMPARE(UhrZeitOf(QStringLiteral("ahead card")), twoDays);
        const TKassenRest &rest = abschluss.Offen;
        QCOMPARE(rest.Anzahl, 4);
        QCOMPARE(rest.Letzte, twoDays);
        QCOMPARE(rest.Bis, TDateTime::fromMSecs(abschluss.Abschluss.msecs() + 300000));
        const QString lastShift = UhrMinute(TDateTime::fromMSecs(twoDays.msecs() - 300000));
        const QString lastAt = twoDays.toString(QStringLiteral("hh:mm"));
        QCOMPARE(Kasse::OffenGebliebenText(abschluss),
                 QStringLiteral("4 Bewegungen der Kasse 1 sind später datiert, als dieser "
                                "Abschluss reicht (5 Minuten nach dem Abschluss vom %1), die "
                                "letzte auf den %2; der Abschluss enthält sie nicht.\nEinnahmen: "
                                "42,50 EUR\nEinnahmen: 30,00 USD\nAusgaben: -5,00 EUR\nSie "
                                "bleiben offen und kommen spätestens in den ersten Abschluss ab "
                                "%3 (5 Minuten vor dem Zeitpunkt der letzten, %4: so viel "
                                "Spielraum lässt jeder Abschluss für abweichende Uhren). ")
                         .arg(UhrMinute(abschluss.Abschluss), UhrMinute(twoDays), lastShift, lastAt)
                     + UhrVorausUrsache(false));
        QCOMPARE(Kasse::KassenInDerZukunft(DDBasic->Connection()),
                 QStringList {
                     QStringLiteral("Kasse 1 (Rezeption): 4 offene Bewegungen sind mehr als 5 "
                                    "Minuten in der Zukunft datiert, die letzte auf den %1; erst "
                                    "ein Abschluss ab %2 (5 Minuten vor dem Zeitpunkt der letzten, "
                                    "%3: so viel Spielraum lässt jeder Abschluss für abweichende "
                                    "Uhren) enthält sie alle. Schließen Sie die Kasse danach ab, "
                                    "damit ein Abschluss sie aufnimmt. ")
                         .arg(UhrMinute(twoDays), lastShift, lastAt)
                     + UhrVorausUrsache(false)});

        // One left: said in the singular.
        SqlRun(DDBasic->Connection(),
               QStringLiteral("delete from ZAHLUNG where Z_ZWECK <> 'ahead cash' and Z_ABSCHLUSS "
                              "= '%1'")
                   .arg(kKasseNoStamp));
        QVERIFY(Kasse::Oeffnen(1));
        TKassenAbschluss next;
        QVERIFY(Kasse::Abschliessen(1, next));
        QCOMPARE(next.Offen.Anzahl, 1);
        const QString dayShift = UhrMinute(TDateTime::fromMSecs(day.msecs() - 300000));
        const QString dayAt = day.toString(QStringLiteral("hh:mm"));
        QCOMPARE(Kasse::OffenGebliebenText(next),
                 QStringLiteral("Eine Bewegung der Kasse 1 ist auf den %1 datiert, später als "
                                "dieser Abschluss reicht (5 Minuten nach dem Abschluss vom %2); "
                                "der Abschluss enthält sie nicht.\nEinnahmen: 40,00 EUR\nSie "
                                "bleibt offen und kommt in den ersten Abschluss ab %3 (5 Minuten "
                                "vor ihrem Zeitpunkt %4: so viel Spielraum lässt jeder Abschluss "
                                "für abweichende Uhren). ")
                         .arg(UhrMinute(day), UhrMinute(next.Abschluss), dayShift, dayAt)
                     + UhrVorausUrsache(true));
        QCOMPARE(Kasse::KassenInDerZukunft(DDBasic->Connection()),
                 QStringList {QStringLiteral(
                                  "Kasse 1 (Rezeption): eine offene Bewegung ist mehr als 5 "
                                  "Minuten in der Zukunft datiert, auf den %1; erst ein Abschluss "
                                  "ab %2 (5 Minuten vor ihrem Zeitpunkt %3: so viel Spielraum "
                                  "lässt jeder Abschluss für abweichende Uhren) enthält sie. "
                                  "Schließen Sie die Kasse danach ab, damit ein Abschluss sie "
                                  "aufnimmt. ")
                                  .arg(UhrMinute(day), dayShift, dayAt)
                              + UhrVorausUrsache(true)});
    }

    // What a closing left open is summed in the currency each movement was paid in: a movement
    // in the lead currency keeps no amount in another (0, its currency empty or the lead's), so
    // its lead amount counts; a foreign one counts in its own.
    void whatAClosingLeftOpenIsSummedInTheCurrencyPaidIn()
    {
        TTestDataModule m(QString(), kKasseSetup);
        OpenKasseDesk(KasseMinutesAgo(120));
        const TDateTime day = KasseSecondsFromNow(86400);
        // Z_TYP, Z_BETRAG, Z_FWBETRAG, Z_FREMDWRG
        const QList<std::tuple<int, double, double, QString>> rows {
            {0, 6, 0, QString()},
            {4, 1000, 0, QStringLiteral("EUR")},
            {4, 1000, 0, QString()},
            {4, 1000, 1000, QStringLiteral("EUR")},
            {4, 1000, 0, QStringLiteral("EUR")},
            {4, 1035, 0, QStringLiteral("EUR")},
            {0, 27.60, 30, QStringLiteral("USD")}};
        auto q = DDBasic->NewCommand(QStringLiteral(
            "insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_BETRAG, Z_FWBETRAG, "
            "Z_FREMDWRG, Z_WRG, Z_ABSCHLUSS) values (:TYP, :ZEIT, 1, 1, :BETRAG, :FW, :FREMD, "
            "'EUR', :ABSCHLUSS)"));
        for (const auto &[typ, betrag, fw, fremd] : rows) {
            q->SetParam(QStringLiteral("TYP"), typ);
            q->SetParam(QStringLiteral("ZEIT"), RowValue(day));
            q->SetParam(QStringLiteral("BETRAG"), betrag);
            q->SetParam(QStringLiteral("FW"), fw);
            q->SetParam(QStringLiteral("FREMD"), fremd);
            q->SetParam(QStringLiteral("ABSCHLUSS"), kKasseNoStamp);
            q->ExecSQL();
        }
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        QCOMPARE(abschluss.Offen.Anzahl, 7);
        const QString text = Kasse::OffenGebliebenText(abschluss);
        QVERIFY2(text.contains(QStringLiteral("der Abschluss enthält sie nicht.\nEinnahmen: "
                                              "6,00 EUR\nEinnahmen: 30,00 USD\nAnzahlungen: "
                                              "5.035,00 EUR\nSie bleiben offen")),
                 qPrintable(text));
    }

    // The closing's reach is named by the time it lies past: the closing's, the opening's where
    // the shift opened ahead, or the moment the closing was made where it took the time of a
    // movement within the margin.
    void theClosingsReachIsNamedByATimeTheDeskShowed_data()
    {
        QTest::addColumn<int>("openedSecondsFromNow");
        QTest::addColumn<int>("withinMarginSecondsFromNow");
        QTest::addColumn<QString>("reach");
        QTest::newRow("the closing") << -7200 << 0 << QStringLiteral("dem Abschluss vom");
        // The closing then takes the opening's time.
        QTest::newRow("an opening ahead") << 3600 << 0 << QStringLiteral("dem Abschluss vom");
        QTest::newRow("an opening ahead, a movement within the margin")
            << 3600 << 3720 << QStringLiteral("der Eröffnung der Schicht vom");
        QTest::newRow("a movement within the margin")
            << -7200 << 120 << QStringLiteral("seiner Durchführung am");
    }
    void theClosingsReachIsNamedByATimeTheDeskShowed()
    {
        QFETCH(int, openedSecondsFromNow);
        QFETCH(int, withinMarginSecondsFromNow);
        QFETCH(QString, reach);
        TTestDataModule m(QString(), kKasseSetup);
        const TDateTime opened = KasseSecondsFromNow(openedSecondsFromNow);
        OpenKasseDesk(opened);
        if (withinMarginSecondsFromNow != 0)
            KasseMovement(QStringLiteral("soon"), KasseSecondsFromNow(withinMarginSecondsFromNow),
                          10);
        KasseMovement(QStringLiteral("ahead"), KasseSecondsFromNow(86400), 40);
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        QCOMPARE(abschluss.Offen.Anzahl, 1);
        const TDateTime basis = TDateTime::fromMSecs(abschluss.Offen.Bis.msecs() - 300000);
        const QString text = Kasse::OffenGebliebenText(abschluss);
        QVERIFY2(text.contains(QStringLiteral("später als dieser Abschluss reicht (5 Minuten nach "
                                              "%1 %2);")
                                   .arg(reach, UhrMinute(basis))),
                 qPrintable(text));
        if (openedSecondsFromNow > 0)
            QCOMPARE(basis, opened);
        if (withinMarginSecondsFromNow == 0)
            QCOMPARE(basis, abschluss.Abschluss);
        else
            QVERIFY(basis < abschluss.Abschluss
                    && abschluss.Abschluss == UhrZeitOf(QStringLiteral("soon")));
    }

    // The lead currency's movements are stored with Z_WRG empty (a cash deposit) or with its
    // code (the payment dialog): the closing's note sums both in one line named by the lead
    // currency of the company defaults; where none is set, it says so.
    void whatAClosingLeftOpenIsNamedByTheResolvedCurrency_data()
    {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("expected");
        const QString ohne
            = QStringLiteral(" (ohne Währung: unter \"Optionen\" → \"Einstellungen / "
                             "Vorgaben\" ist keine Leitwährung festgelegt)");
        QTest::newRow("lead EUR") << QStringLiteral("EUR")
                                  << QStringLiteral("Einnahmen: 50,00 CHF\nEinnahmen: 10,00 EUR\n"
                                                    "Anzahlungen: 5.035,00 EUR\nAnzahlungen: "
                                                    "100,00 USD\n");
        const QString ohneLeitwaehrung
            = QStringLiteral("Einnahmen: 6,00%1\nEinnahmen: 50,00 CHF\nEinnahmen: 4,00 EUR\n"
                             "Anzahlungen: 5.000,00%1\nAnzahlungen: 35,00 EUR\nAnzahlungen: "
                             "100,00 USD\n")
                  .arg(ohne);
        QTest::newRow("no lead") << QStringLiteral("") << ohneLeitwaehrung;
        QTest::newRow("no company defaults") << QString() << ohneLeitwaehrung;
    }
    void whatAClosingLeftOpenIsNamedByTheResolvedCurrency()
    {
        QFETCH(QString, lead);
        QFETCH(QString, expected);
        TTestDataModule m(QString(), kKasseSetup);
        if (!lead.isNull())
            SqlRun(DDBasic->Connection(),
                   QStringLiteral("insert into MANDANT (M_NR, M_LEITWAEHRUNG) values (1, '%1')")
                       .arg(lead));
        OpenKasseDesk(KasseMinutesAgo(120));
        const TDateTime day = KasseSecondsFromNow(86400);
        // Z_TYP, Z_BETRAG, Z_FWBETRAG, Z_FREMDWRG, Z_WRG
        const QList<std::tuple<int, double, double, QString, QString>> rows {
            {0, 6, 0, QString(), QString()},
            {0, 4, 0, QStringLiteral("EUR"), QStringLiteral("EUR")},
            {0, 46, 50, QStringLiteral("CHF"), QString()},
            {4, 5000, 0, QString(), QString()},
            {4, 35, 35, QStringLiteral("EUR"), QString()},
            {4, 92, 100, QStringLiteral("USD"), QStringLiteral("EUR")}};
        auto q = DDBasic->NewCommand(QStringLiteral(
            "insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_BETRAG, Z_FWBETRAG, "
            "Z_FREMDWRG, Z_WRG, Z_ABSCHLUSS) values (:TYP, :ZEIT, 1, 1, :BETRAG, :FW, :FREMD, "
            ":WRG, :ABSCHLUSS)"));
        for (const auto &[typ, betrag, fw, fremd, wrg] : rows) {
            q->SetParam(QStringLiteral("TYP"), typ);
            q->SetParam(QStringLiteral("ZEIT"), RowValue(day));
            q->SetParam(QStringLiteral("BETRAG"), betrag);
            q->SetParam(QStringLiteral("FW"), fw);
            q->SetParam(QStringLiteral("FREMD"), fremd);
            q->SetParam(QStringLiteral("WRG"), wrg);
            q->SetParam(QStringLiteral("ABSCHLUSS"), kKasseNoStamp);
            q->ExecSQL();
        }
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        QCOMPARE(abschluss.Offen.Anzahl, 6);
        QCOMPARE(abschluss.Offen.Leitwaehrung, lead.isNull() ? QString() : lead);
        const QString text = Kasse::OffenGebliebenText(abschluss);
        const QString head = QStringLiteral("der Abschluss enthält sie nicht.\n");
        const qsizetype from = text.indexOf(head) + head.size();
        QCOMPARE(text.mid(from, text.indexOf(QStringLiteral("Sie bleiben offen")) - from),
                 expected);
    }

    // A desk whose opening lies a day ahead (opened by a clock that ran ahead, or so stored by
    // an older version) and a right clock's payment raised to that opening: the check's line of
    // the desk says its closing takes the shift's payments, and so does its line of the
    // payment, as the next closing, whose bound reaches the margin past the opening, then does.
    void theCheckSaysTheNextClosingTakesAPaymentRaisedToItsOpening()
    {
        TTestDataModule m(QString(), kKasseSetup);
        const TDateTime aheadAt = KasseSecondsFromNow(86400);
        OpenKasseDesk(aheadAt);
        QVERIFY(Kasse::Bewegung(UhrEinlage(QStringLiteral("bar"), 40)));
        QCOMPARE(UhrZeitOf(QStringLiteral("bar")), aheadAt);

        const QStringList lines = Kasse::KassenInDerZukunft(DDBasic->Connection());
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(QStringLiteral("Schließen Sie die Kasse wie gewohnt ab, ihr "
                                                  "Abschluss enthält die Zahlungen der Schicht")),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1],
                 QStringLiteral("Kasse 1 (Rezeption): eine offene Bewegung ist mehr als 5 Minuten "
                                "in der Zukunft datiert, auf den %1; der nächste Abschluss der "
                                "Kasse enthält sie, denn er reicht bis 5 Minuten nach der "
                                "Eröffnung der Schicht vom %1. ")
                         .arg(UhrMinute(aheadAt))
                     + UhrVorausUrsache(true));

        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        QCOMPARE(KasseStampOf(QStringLiteral("bar")), abschluss.Guid);
        QCOMPARE(abschluss.Offen.Anzahl, 0);
    }

    // A desk number that a closing names is kept like one a payment names: the desk is neither
    // removed nor renumbered after an empty shift, and no new or renumbered desk takes a number
    // that the closings or payments of a desk removed by an older version still name; the
    // proposal for a new desk stays the highest stored number plus one.
    void aDeskNumberNamedByClosingsIsNotReused_data()
    {
        QTest::addColumn<QString>("action"); // "remove" or "renumber" desk 2, "new" desk 3
        QTest::addColumn<QString>("names"); // "shift": desk 2 had an empty shift; "closings",
                                            // "payments": of a removed desk 3; "nothing"
        QTest::addColumn<QString>("refusal"); // empty: done
        const QString closings = QStringLiteral(
            "Kassenabschlüsse sind auf sie ausgestellt und nennen sie nach ihrer Nummer; eine "
            "andere Kasse unter dieser Nummer teilte ihre Abschlüsse. Sie können die Kasse unter "
            "einer neuen Bezeichnung weiterführen.");
        const QString earlierClosings = QStringLiteral(
            "Kassenabschlüsse einer früheren Kasse 3 sind auf diese Nummer ausgestellt; eine "
            "Kasse unter ihr teilte deren Abschlüsse.");
        const QString earlierPayments = QStringLiteral(
            "Zahlungen sind auf eine frühere Kasse 3 gebucht, und die Kassenabschlüsse zählen "
            "sie nach der Nummer der Kasse.");
        const QString neu = QStringLiteral("Die Kasse 3 kann nicht angelegt werden: ");
        const QString anders = QStringLiteral(
            " Sie können eine angelegte Kasse unter einer neuen Bezeichnung weiterführen.");
        const QString umnummern
            = QStringLiteral("Die Kasse 2 kann nicht auf die Nummer 3 umnummeriert werden: ");
        const QString behaelt = QStringLiteral(" Die Kasse behält die Nummer 2.");
        QTest::newRow("removal after an empty shift")
            << "remove"
            << "shift" << QStringLiteral("Die Kasse 2 kann nicht entfernt werden: ") + closings;
        QTest::newRow("renumbering after an empty shift")
            << "renumber"
            << "shift" << QStringLiteral("Die Kasse 2 kann nicht umnummeriert werden: ") + closings;
        QTest::newRow("new desk on a removed desk's closings")
            << "new"
            << "closings" << neu + earlierClosings + anders;
        QTest::newRow("new desk on a removed desk's payments")
            << "new"
            << "payments" << neu + earlierPayments + anders;
        QTest::newRow("new desk on a free number") << "new"
                                                   << "nothing"
                                                   << "";
        QTest::newRow("renumbering onto a removed desk's closings")
            << "renumber"
            << "closings" << umnummern + earlierClosings + behaelt;
        QTest::newRow("renumbering onto a removed desk's payments")
            << "renumber"
            << "payments" << umnummern + earlierPayments + behaelt;
        QTest::newRow("renumbering onto a free number") << "renumber"
                                                        << "nothing"
                                                        << "";
    }
    void aDeskNumberNamedByClosingsIsNotReused()
    {
        QFETCH(QString, action);
        QFETCH(QString, names);
        QFETCH(QString, refusal);
        TTestDataModule m(QString(),
                          {QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, "
                                          "KS_STATUS) values (2, 'Bar', 0)"),
                           QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, "
                                          "KS_STATUS) values (3, 'Alt', 0)")});
        TKassenAbschluss abschluss;
        if (names == u"shift") {
            QVERIFY(Kasse::Oeffnen(2));
            QVERIFY(Kasse::Abschliessen(2, abschluss));
            QCOMPARE(abschluss.Bewegungen, 0);
        }
        if (names == u"closings") {
            QVERIFY(Kasse::Oeffnen(3));
            QVERIFY(Kasse::Abschliessen(3, abschluss));
        }
        if (names == u"payments")
            KasseMovement(QStringLiteral("earlier"), KasseMinutesAgo(60), 10, 3);
        // Removed as an older version removed a desk that only closings named.
        SqlRun(DDBasic->Connection(), QStringLiteral("delete from KASSE where KS_NR = 3"));
        QCOMPARE(GetNextKasseNr(), names == u"closings" || names == u"payments" ? 4 : 3);

        TKasseAccess desk;
        bool ok = false;
        if (action == u"new") {
            desk.InitData();
            // Typed over the proposal, as a copy of an older database may hold it.
            desk.FieldValues.SetValue(QStringLiteral("KS_NR"), 3);
            desk.FieldValues.SetValue(QStringLiteral("KS_BEZ"), QStringLiteral("Neu"));
            ok = desk.Insert();
        } else {
            QVERIFY(desk.Load({2}));
            if (action == u"remove") {
                ok = desk.Delete();
            } else {
                desk.FieldValues.SetValue(QStringLiteral("KS_NR"), 3);
                ok = desk.Update();
            }
        }
        QCOMPARE(ok, refusal.isEmpty());
        QCOMPARE(m.Env.Msgs().Texts(), refusal.isEmpty() ? QStringList() : QStringList {refusal});
        QStringList expected {QStringLiteral("1")};
        if (!refusal.isEmpty() || action == u"new")
            expected << QStringLiteral("2");
        if (refusal.isEmpty())
            expected << QStringLiteral("3");
        auto q = DDBasic->NewQuery(QStringLiteral("select KS_NR from KASSE order by KS_NR"));
        QStringList stored;
        for (q->Open(); !q->Eof(); q->Next())
            stored << q->AsString(QStringLiteral("KS_NR"));
        QCOMPARE(stored, expected);
        if (!abschluss.Guid.isEmpty()) {
            TKassenAbschluss kept;
            QVERIFY(Kasse::LoadAbschluss(abschluss.Guid, kept));
            QCOMPARE(kept.Kasse, names == u"shift" ? 2 : 3);
        }
    }

    void aNewDeskIsProposedANumberNothingNames_data()
    {
        QTest::addColumn<QList<int>>("desks");
        QTest::addColumn<QList<int>>("paidOn");
        QTest::addColumn<QList<int>>("closedOn");
        QTest::addColumn<int>("proposed");
        QTest::newRow("no leftovers")
            << QList<int> {1, 2, 5} << QList<int> {} << QList<int> {} << 6;
        QTest::newRow("a removed desk's payments")
            << QList<int> {1, 2} << QList<int> {3} << QList<int> {} << 4;
        QTest::newRow("a removed desk's closings")
            << QList<int> {1, 2} << QList<int> {} << QList<int> {3} << 4;
        QTest::newRow("payments and closings of two removed desks in a row")
            << QList<int> {1, 2} << QList<int> {4} << QList<int> {3} << 5;
        QTest::newRow("a gap below stays a gap")
            << QList<int> {1, 2} << QList<int> {5} << QList<int> {} << 3;
    }
    // "Einfügen" in the desk editor proposes the number, read-only; a number that a removed
    // desk's movements or closings name would be refused by the save, every time.
    void aNewDeskIsProposedANumberNothingNames()
    {
        QFETCH(QList<int>, desks);
        QFETCH(QList<int>, paidOn);
        QFETCH(QList<int>, closedOn);
        QFETCH(int, proposed);
        QStringList setup {QStringLiteral("delete from KASSE")};
        for (const int nr : desks + paidOn + closedOn)
            setup << QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values (%1, "
                                    "'Kasse %1', 0)")
                         .arg(nr);
        TTestDataModule m(QString(), setup);
        for (const int nr : paidOn)
            KasseMovement(QStringLiteral("earlier %1").arg(nr), KasseMinutesAgo(60), 10, nr);
        TKassenAbschluss abschluss;
        for (const int nr : closedOn) {
            QVERIFY(Kasse::Oeffnen(nr));
            QVERIFY(Kasse::Abschliessen(nr, abschluss));
        }
        // Removed as an older version removed desks that movements or closings named.
        for (const int nr : paidOn + closedOn)
            SqlRun(DDBasic->Connection(),
                   QStringLiteral("delete from KASSE where KS_NR = %1").arg(nr));

        QCOMPARE(GetNextKasseNr(), proposed);
        TKasseAccess desk;
        desk.InitData();
        desk.FieldValues.SetValue(QStringLiteral("KS_NR"), GetNextKasseNr());
        desk.FieldValues.SetValue(QStringLiteral("KS_BEZ"), QStringLiteral("Neu"));
        QVERIFY(desk.Insert());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        // The next proposal goes on above the new desk.
        QVERIFY(GetNextKasseNr() > proposed);
    }

    // Two workstations store a new desk under the number both were proposed, interleaved at
    // every statement of the first: both desks are stored, under the number proposed and the
    // next, and the second is told which number it took.
    void twoNewDesksProposedOneNumberAreBothStored()
    {
        TTestDataModule m(QString(), {QStringLiteral("delete from KASSE where KS_NR > 1")});
        const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("desk observer"));
        const int proposed = GetNextKasseNr();
        QCOMPARE(proposed, 2);
        int n = 1;
        for (;; ++n) {
            SqlRun(m.Conn(), QStringLiteral("delete from KASSE where KS_NR > 1"));
            TInterleaving race(observer);
            const auto insert = [proposed](const QString &name) {
                return [proposed, name] {
                    TKasseAccess desk;
                    desk.InitData();
                    desk.FieldValues.SetValue(QStringLiteral("KS_NR"), proposed);
                    desk.FieldValues.SetValue(QStringLiteral("KS_BEZ"), name);
                    return desk.Insert();
                };
            };
            if (!race.Run(n, insert(QStringLiteral("A")), insert(QStringLiteral("B"))))
                break;
            const QString at = QStringLiteral("statement %1").arg(n);
            QVERIFY2(race.SavedA && race.SavedB, qPrintable(at));
            auto q = DDBasic->NewQuery(
                QStringLiteral("select KS_NR, KS_BEZ from KASSE where KS_NR > 1 order by KS_NR"));
            QStringList stored;
            for (q->Open(); !q->Eof(); q->Next())
                stored << q->AsString(QStringLiteral("KS_NR")) + u'/'
                        + q->AsString(QStringLiteral("KS_BEZ"));
            q->Close();
            QCOMPARE(stored.size(), 2);
            QVERIFY2(stored[0].startsWith(QStringLiteral("2/"))
                         && stored[1].startsWith(QStringLiteral("3/")),
                     qPrintable(stored.join(u' ')));
            const QStringList second = stored[1].endsWith(u'A') ? race.MessagesA : race.MessagesB;
            const QStringList first = stored[1].endsWith(u'A') ? race.MessagesB : race.MessagesA;
            QCOMPARE(first, QStringList());
            QCOMPARE(second.size(), 1);
            QVERIFY2(second[0].endsWith(QStringLiteral(
                         "Ein anderer Arbeitsplatz hat inzwischen die Kasse 2 angelegt. Die neue "
                         "Kasse ist unter der nächsten freien Nummer 3 gespeichert.")),
                     qPrintable(second[0]));
            if (QTest::currentTestFailed()) {
                qWarning("statement %d", n);
                return;
            }
        }
        QVERIFY(n > 2);
    }

    // With desks 1, 2 and 5 stored "Einfügen" proposes 6; once desk 5 is removed, 3.
    void aRemovedHighestDeskFreesItsNumber()
    {
        TTestDataModule m(QString(),
                          {QStringLiteral("delete from KASSE"),
                           QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values "
                                          "(1, 'Eins', 0)"),
                           QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values "
                                          "(2, 'Zwei', 0)"),
                           QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values "
                                          "(5, 'Fuenf', 0)")});
        QCOMPARE(GetNextKasseNr(), 6);
        TKasseAccess desk;
        QVERIFY(desk.Load({5}));
        QVERIFY(desk.Delete());
        QCOMPARE(GetNextKasseNr(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_Kasse)
#include "tst_kasse.moc"
