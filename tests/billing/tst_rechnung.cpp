#include "billing/bettensteuer.h"
#include "billing/kasse.h"
#include "billing/rechkontenspeichern.h"
#include "billing/rechktopos.h"
#include "billing/rechnummer.h"
#include "billing/rechnung.h"
#include "billing/rechstorno.h"
#include "billing/rechsummen.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkonto.h"
#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "common/kasseoffen.h"
#include "common/queryplan.h"
#include "common/testdb.h"
#include "common/walkin.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

GASTRION_DB_TEST

namespace {

const QStringList kSetup = {
    "update KND set KND_NAME1 = 'Muster', KND_NAME2 = 'Max' where KND_NR = 1",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (1, '2000-01-01 00:00:00.000', 19, 1, '19 %')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)",
    "insert into LEISTUNG (LST_NR, LST_BEZ) values (30, 'Bettensteuer')",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_KNDNR, LK_LSTART, LK_MENGE, "
    "LK_SUMME, LK_STKZ, LK_NETTO, LK_TEXT, LK_ABGERECHNET) values (1, 5, -1, -1, 0, 1, 100, 1, "
    "0, 'Bar', 1)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_KNDNR, LK_LSTART, LK_MENGE, "
    "LK_SUMME, LK_STKZ, LK_NETTO, LK_TEXT, LK_ABGERECHNET) values (2, 5, -1, -1, 0, 2, 50.01, "
    "1, 1, 'Sauna', 1)",
    kKasseOffen,
    kZweiteKasseOffen,
};

QStringList Column(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    QStringList out;
    for (q->Open(); !q->Eof(); q->Next())
        out << q->Field(0).toString();
    return out;
}

TRechnungsPos TextLine(double summe, const QString &text)
{
    TRechnungsPos p;
    p.SUMME = summe;
    p.STKZ = 0;
    p.BEZ = text;
    p.MENGE = 1;
    return p;
}

TZahlungsPos Payment(double betrag, TZahlungsTyp typ = Z_EINNAHME, int kasse = 1)
{
    TZahlungsPos z;
    z.Typ = typ;
    z.Betrag = betrag;
    z.Kasse = kasse;
    z.Zeitpunkt = TDateTime::Now();
    return z;
}

// A new invoice of customer 1 with two lines and a payment of 50.
std::unique_ptr<TRechnung> NewInvoice()
{
    auto r = std::make_unique<TRechnung>();
    r->Init();
    r->Data.KNDNr = 1;
    r->Data.BuchNr = 7;
    r->Data.Name1 = QStringLiteral("Muster");
    r->Data.Datum = TDateTime::Today();
    r->Data.RechDet.Liste.Items = {TextLine(80, QStringLiteral("Logis")), TextLine(20, QStringLiteral("Bar"))};
    r->Data.Summe_Brutto = 100;
    r->Data.Saldo = 50;
    r->Data.Zahlungen.Liste = {Payment(50)};
    return r;
}

// A stored unprinted invoice of booking 5 over the fixture's positions 1 ("Bar", gross 100.00)
// and 2 ("Sauna", net 50.01), invoiced on it, 10 % discount, bed tax 3.50, a payment of 40.00.
std::unique_ptr<TRechnung> InvoiceOnPositions()
{
    auto r = std::make_unique<TRechnung>();
    r->Init();
    r->Data.BuchNr = 5;
    r->Data.KNDNr = 1;
    r->Data.Rabatt = 10;
    r->Data.BettenSteuer = 3.5;
    r->Data.Datum = TDateTime::Today();
    for (int pos : {1, 2}) {
        TRechnungsPos p;
        p.LEISTKTOPOS = pos;
        p.STKZ = 1;
        p.Rabattierbar = true;
        p.NETTO = pos == 2;
        p.SUMME = pos == 1 ? 100 : 50.01;
        p.MENGE = pos;
        p.BEZ = pos == 1 ? QStringLiteral("Bar") : QStringLiteral("Sauna");
        r->Data.RechDet.Liste.Items.push_back(p);
    }
    r->Data.Zahlungen.Liste = {Payment(40)};
    if (!RechSummen::Anwenden(r->Data, r->SteuerAmDatum()) || !r->Insert(true))
        qFatal("invoice not stored");
    DDBasic->NewCommand(QStringLiteral("update LEISTKONTO set LK_ABGERECHNETAUF = %1")
                            .arg(r->Data.Nr))
        ->ExecSQL();
    return r;
}

// A stored invoice of 100.00 without payments: its number.
int UnpaidInvoice()
{
    auto r = NewInvoice();
    r->Data.Zahlungen.Liste.clear();
    r->Data.Saldo = 100;
    if (!r->Insert(true))
        qFatal("invoice not stored");
    return r->Data.Nr;
}

// Cancels the stored printed invoice RNr at another workstation (a thread on a connection of
// its own, the user saying Yes): the cancellation's number, -1 when it was refused.
int CancelElsewhere(int RNr)
{
    int nr = -1;
    auto context = TBuchungContext::ForWorker({{TRechStorno::Frage, mrYes}});
    std::unique_ptr<QThread> t(QThread::create([context, RNr, &nr] {
        TUseWorkContext use(context);
        TRechnung original;
        TBuchung b;
        if (!original.Load(RNr))
            return;
        std::unique_ptr<TRechnung> storno = TRechStorno(original, b).Erzeugen();
        if (storno && storno->InsertStorno(b))
            nr = storno->Data.Nr;
    }));
    t->start();
    t->wait();
    return nr;
}

// The sums over invoice RNr and its cancellation StornoNr: gross, stored balance, payments.
QList<double> PairSums(int RNr, int StornoNr)
{
    const QString both = QStringLiteral("(%1, %2)").arg(RNr).arg(StornoNr);
    QList<double> out;
    for (const QString &sum :
         {QStringLiteral("select sum(R_SUMME_BRUTTO) from RECHNUNG where R_NR in %1"),
          QStringLiteral("select sum(R_SALDO) from RECHNUNG where R_NR in %1"),
          QStringLiteral("select sum(Z_BETRAG) from ZAHLUNG where Z_RNR in %1")})
        out << RoundMoneyAwayFromZero(Column(sum.arg(both)).value(0).toDouble());
    return out;
}

// Runs a statement on the test's connection; the database's refusal as its text, or empty.
QString Refusal(const QString &sql)
{
    try {
        DDBasic->NewCommand(sql)->ExecSQL();
        return QString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what()) + ExceptionDetails(e);
    }
}

} // namespace

class TestRechnung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kSetup);
        m_common = std::make_unique<TDMCommon>();
        DMCommon = m_common.get();
    }
    void cleanup()
    {
        BeforeSqlStatement = nullptr;
        RechNrAusNumKreisen = false;
        DMCommon = nullptr;
        m_common.reset();
        m_db.reset();
    }

    void StoredAndLoadedWhole()
    {
        auto r = NewInvoice();
        r->Data.RechDet.Liste.Items[0].BEZ = QString(200, u'ä');
        QVERIFY(r->Insert(true));
        QCOMPARE(r->Data.Nr, 1);
        QVERIFY(!r->New);
        TRechnung l;
        QVERIFY(l.Load(1));
        QCOMPARE(l.Data.KndName, QStringLiteral("Muster"));
        QCOMPARE(l.Data.RechDet.Liste.Items.size(), 2u);
        QCOMPARE(l.Data.RechDet.Liste.Items[0].BEZ, QString(150, u'ä'));
        QCOMPARE(l.Data.RechDet.Liste.Items[1].POSNR, 1);
        QCOMPARE(l.Data.Zahlungen.Liste.size(), 1u);
        QCOMPARE(l.Data.Zahlungen.Liste[0].RNr, 1);
        QCOMPARE(l.Data.Saldo, 50.0);
        // The address is in the invoice: without the customer's row it still loads.
        DDBasic->NewCommand(QStringLiteral("delete from KND where KND_NR = 1"))->ExecSQL();
        TRechnung gone;
        QVERIFY(gone.Load(1));
        QCOMPARE(gone.Data.Name1, QStringLiteral("Muster"));
        QVERIFY(!TRechnung().Load(99));
    }

    // Once printed, an invoice takes only payments and its balance: the model refuses the rest
    // with a message, and so does the database for any other writer.
    void FinalIsFinal()
    {
        auto r = NewInvoice();
        QVERIFY(r->Insert(true));
        QVERIFY(r->MarkFest());
        QVERIFY(r->Data.Fest);

        r->Data.Name1 = QStringLiteral("Anders");
        QVERIFY(!r->Update(true));
        QVERIFY(!r->Delete());
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 2);
        QVERIFY(m_db->Env.Msgs().Texts()[0].startsWith(QStringLiteral("Die Rechnung ist gedruckt")));

        QVERIFY(r->AppendZahlung(Payment(30)));
        QCOMPARE(Column(QStringLiteral("select R_SALDO from RECHNUNG")), QStringList {"20"});
        QCOMPARE(Column(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = 1")),
                 QStringList {"2"});
        QCOMPARE(Column(QStringLiteral("select R_NAME1 from RECHNUNG")), QStringList {"Muster"});

        struct TCase
        {
            const char *sql;
            bool refused;
        };
        const TCase cases[] = {
            {"update RECHNUNG set R_NAME1 = 'X' where R_NR = 1", true},
            {"update RECHNUNG set R_SUMME_BRUTTO = 1 where R_NR = 1", true},
            {"update RECHNUNG set R_FEST = 0 where R_NR = 1", true},
            {"delete from RECHNUNG where R_NR = 1", true},
            {"update RECHDET set RD_SUMME = 1 where RD_RNR = 1", true},
            {"delete from RECHDET where RD_RNR = 1", true},
            {"insert into RECHDET (RD_RNR, RD_TEXT) values (1, 'mehr')", true},
            {"update ZAHLUNG set Z_BETRAG = 1 where Z_RNR = 1", true},
            {"delete from ZAHLUNG where Z_RNR = 1", true},
            {"update RECHNUNG set R_SALDO = 0, R_AENDERVON = 'KASSE' where R_NR = 1", false},
            {"update ZAHLUNG set Z_ABSCHLUSS = '{11111111-2222-3333-4444-555555555555}' "
             "where Z_RNR = 1",
             false},
            {"insert into ZAHLUNG (Z_TYP, Z_RNR, Z_BETRAG) values (0, 1, 5)", false},
        };
        for (const TCase &c : cases) {
            const QString refusal = Refusal(QString::fromUtf8(c.sql));
            QVERIFY2(refusal.isEmpty() != c.refused, c.sql);
            if (c.refused)
                QVERIFY2(refusal.contains(QStringLiteral("endgültig"))
                             || refusal.contains(QStringLiteral("gedruckten Rechnung")),
                         qPrintable(refusal));
        }
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHDET where RD_RNR = 1")),
                 QStringList {"2"});
    }

    void UnprintedInvoiceIsRewrittenButNotDeleted()
    {
        auto r = NewInvoice();
        QVERIFY(r->Insert(true));
        r->Data.Name1 = QStringLiteral("Anders");
        r->Data.RechDet.Liste.Items.pop_back();
        QVERIFY(r->Update(true));
        QCOMPARE(Column(QStringLiteral("select R_NAME1 from RECHNUNG")), QStringList {"Anders"});
        QCOMPARE(Column(QStringLiteral("select RD_TEXT from RECHDET")), QStringList {"Logis"});
        QVERIFY(!r->Delete());
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHNUNG")), QStringList {"1"});
        // Printed by another workstation meanwhile: the save stops and writes nothing.
        TRechnung other;
        QVERIFY(other.Load(r->Data.Nr));
        QVERIFY(other.MarkFest());
        r->Data.Name1 = QStringLiteral("Dritter");
        QVERIFY(!r->Update(true));
        QCOMPARE(Column(QStringLiteral("select R_NAME1 from RECHNUNG")), QStringList {"Anders"});
    }

    // The number is taken in the save: a save that fails after taking it gives it back, so
    // the next invoice takes the same number and the range has no gap.
    void FailedSaveLeavesNoGap()
    {
        auto first = NewInvoice();
        QVERIFY(first->Insert(true));
        auto failing = NewInvoice();
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.contains(QStringLiteral("ZAHLUNG"), Qt::CaseInsensitive)
                && sql.startsWith(QStringLiteral("insert"), Qt::CaseInsensitive))
                throw EDatabaseError(QStringLiteral("Platte voll"));
        };
        QVERIFY(!failing->Insert(true));
        BeforeSqlStatement = nullptr;
        QCOMPARE(failing->Data.Nr, -1);
        QVERIFY(failing->New);
        QCOMPARE(Column(QStringLiteral("select R_NR from RECHNUNG")), QStringList {"1"});
        QVERIFY(failing->Insert(true));
        QCOMPARE(failing->Data.Nr, 2);
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHDET")), QStringList {"4"});
        QCOMPARE(Column(QStringLiteral("select count(*) from ZAHLUNG")), QStringList {"2"});
    }

    // Two desks pay one invoice of 100.00 from copies loaded before either paid: the stored
    // balance counts both payments, whichever way the second copy writes. Rows "second" -> how:
    // a cash-desk payment, or the billing window's save of its changed copy with a payment.
    void TwoDesksPayOneInvoice_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("cash desk") << "desk";
        QTest::newRow("billing window") << "window";
    }
    void TwoDesksPayOneInvoice()
    {
        QFETCH(QString, second);
        const int nr = UnpaidInvoice();
        TRechnung desk1, desk2;
        QVERIFY(desk1.Load(nr));
        QVERIFY(desk2.Load(nr));
        QVERIFY(desk1.AppendZahlung(Payment(60)));
        if (second == u"desk") {
            QVERIFY(desk2.AppendZahlung(Payment(40, Z_EINNAHME, 2)));
        } else {
            desk2.Data.Name1 = QStringLiteral("Anders");
            desk2.Data.Zahlungen.Liste.push_back(Payment(40, Z_EINNAHME, 2));
            QVERIFY(desk2.Update(true));
        }
        QCOMPARE(Column(QStringLiteral("select Z_BETRAG from ZAHLUNG where Z_RNR = %1 order by "
                                       "Z_BETRAG")
                            .arg(nr)),
                 (QStringList {"40", "60"}));
        QCOMPARE(Column(QStringLiteral("select R_SALDO from RECHNUNG")), QStringList {"0"});
        QCOMPARE(desk2.Data.Saldo, 0.0);
    }

    // Two desks pay at once, each on a connection of its own, from copies loaded before: every
    // payment counts in the stored balance (the second desk waits for the first one's lock).
    void ConcurrentDesksCountEveryPayment()
    {
        const int nr = UnpaidInvoice();
        constexpr int perDesk = 10;
        QList<QThread *> desks;
        std::atomic<int> stored = 0;
        for (int d = 0; d < 2; ++d) {
            auto context = TWorkContext::ForWorker();
            desks << QThread::create([context, nr, d, &stored] {
                TUseWorkContext use(context);
                TRechnung copy;
                if (!copy.Load(nr))
                    return;
                for (int i = 0; i < perDesk; ++i)
                    if (copy.AppendZahlung(Payment(1, Z_EINNAHME, d + 1)))
                        ++stored;
            });
        }
        for (QThread *t : desks)
            t->start();
        for (QThread *t : desks) {
            QVERIFY(t->wait(QDeadlineTimer(120000)));
            delete t;
        }
        QCOMPARE(stored.load(), 2 * perDesk);
        QCOMPARE(Column(QStringLiteral("select R_SALDO from RECHNUNG")),
                 QStringList {QString::number(100 - 2 * perDesk)});
    }

    // Two workstations change one unprinted invoice: a save from a copy loaded before the other
    // workstation's save is refused with the data windows' message and writes nothing; a
    // payment the cash desk appended meanwhile is no change. Rows "between" -> what the other
    // workstation did after both loaded, "refused".
    void TheSecondEditOfAnInvoiceIsRefused_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("refused");
        QTest::newRow("saved it") << "save" << true;
        QTest::newRow("took a payment") << "payment" << false;
        QTest::newRow("nothing") << "" << false;
    }
    void TheSecondEditOfAnInvoiceIsRefused()
    {
        QFETCH(QString, between);
        QFETCH(bool, refused);
        auto r = NewInvoice();
        QVERIFY(r->Insert(true));
        TRechnung mine, other;
        QVERIFY(mine.Load(r->Data.Nr));
        QVERIFY(other.Load(r->Data.Nr));
        if (between == u"save") {
            other.Data.Name1 = QStringLiteral("Anders");
            other.Data.RechDet.Liste.Items.pop_back();
            QVERIFY(other.Update(true));
        } else if (between == u"payment") {
            QVERIFY(other.AppendZahlung(Payment(10)));
        }
        m_db->Env.Msgs().Clear();
        mine.Data.Name1 = QStringLiteral("Meins");
        mine.Data.RechDet.Liste.Items.push_back(TextLine(5, QStringLiteral("Mehr")));
        QCOMPARE(mine.Update(true), !refused);
        const QString name = Column(QStringLiteral("select R_NAME1 from RECHNUNG")).value(0);
        const int lines = Column(QStringLiteral("select count(*) from RECHDET")).value(0).toInt();
        if (refused) {
            QCOMPARE(m_db->Env.Msgs().Texts(),
                     QStringList {"Die Rechnung Nr. 1 wurde inzwischen an einem anderen "
                                  "Arbeitsplatz geändert oder gelöscht. Ihre Änderungen wurden "
                                  "nicht gespeichert. Bitte laden Sie die Rechnung neu."});
            QCOMPARE(name, QStringLiteral("Anders"));
            QCOMPARE(lines, 1);
            // Memory is as before the save: a second try is refused again.
            QVERIFY(!mine.Update(true));
            return;
        }
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList());
        QCOMPARE(name, QStringLiteral("Meins"));
        QCOMPARE(lines, 3);
        // The payment the desk took stays, and counts.
        QCOMPARE(Column(QStringLiteral("select R_SALDO from RECHNUNG")),
                 QStringList {between == u"payment" ? "40" : "50"});
        // The saving copy saves again: it knows its own save.
        mine.Data.Name1 = QStringLiteral("Nochmal");
        QVERIFY(mine.Update(true));
    }

    void NumbersFollowFormatAndRange()
    {
        TRechNumFormat f;
        f.Format = 1;
        f.Startwert = 1000;
        QVERIFY(f.Save());
        QCOMPARE(TRechNumFormat::Load().Startwert, 1000);
        auto a = NewInvoice();
        QVERIFY(a->Insert(true));
        QCOMPARE(a->Data.Nr, 1000);
        // A range gives its own numbers, never below its highest.
        const QList<TNumKreis> kreise = LoadNumKreise();
        QCOMPARE(kreise.size(), 3);
        QCOMPARE(kreise[1].Von, 200000);
        auto b = NewInvoice();
        QVERIFY(b->Insert(true, &kreise[1]));
        QCOMPARE(b->Data.Nr, 200000);
        auto c = NewInvoice();
        QVERIFY(c->Insert(true, &kreise[1]));
        QCOMPARE(c->Data.Nr, 200001);
        QCOMPARE(NextNumKreisNr(kreise[0]).Nr, 100000);
        // A full range names itself and stores nothing.
        TNumKreis full = kreise[2];
        full.Bis = full.Von;
        auto d = NewInvoice();
        QVERIFY(d->Insert(true, &full));
        auto e = NewInvoice();
        QVERIFY(!e->Insert(true, &full));
        QVERIFY(m_db->Env.Msgs().Texts().last().contains(QStringLiteral("ist voll")));
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHNUNG")), QStringList {"4"});
        // Without a range the format goes on after the largest number.
        auto g = NewInvoice();
        QVERIFY(g->Insert(true));
        QCOMPARE(g->Data.Nr, 300001);
    }

    // The deposits a new invoice took over move onto it in place; one taken meanwhile stays
    // open for the next invoice.
    void DepositsMoveOntoTheInvoice()
    {
        SqlRun(DDBasic->Connection(),
               QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (7, 1)"));
        TZahlungen deposit;
        TZahlungsPos z = Payment(100, Z_ANZAHLUNG);
        z.BuchNr = 7;
        deposit.Liste = {z};
        QVERIFY(deposit.AppendNew());
        const QString closing = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
        QCOMPARE(TZahlungen::MarkAbschluss(1, TDateTime::fromDate(QDate(2000, 1, 1)), closing), 1);

        auto r = NewInvoice();
        r->Data.Zahlungen.Liste.clear();
        QVERIFY(r->Data.Zahlungen.LoadAnzahlungen(7));
        QVERIFY(deposit.AppendNew()); // nothing new
        TZahlungen later;
        TZahlungsPos y = Payment(40, Z_ANZAHLUNG);
        y.BuchNr = 7;
        later.Liste = {y};
        QVERIFY(later.AppendNew());
        QVERIFY(r->Insert(true));
        QCOMPARE(Column(QStringLiteral("select Z_RNR from ZAHLUNG order by Z_BETRAG")),
                 (QStringList {"-1", QString::number(r->Data.Nr)}));
        QCOMPARE(Column(QStringLiteral("select Z_ABSCHLUSS from ZAHLUNG where Z_BETRAG = 100")),
                 QStringList {closing});
    }

    // The threshold table on a night: the largest threshold valid then, its latest row; a row
    // valid only later, an inactive and a deleted row do not count.
    void BedTaxThresholds_data()
    {
        QTest::addColumn<double>("wert");
        QTest::addColumn<QDate>("tag");
        QTest::addColumn<double>("betrag");
        QTest::newRow("above 50, latest row") << 60.0 << QDate(2026, 6, 1) << 2.80;
        QTest::newRow("above 50, before the change") << 60.0 << QDate(2025, 6, 1) << 2.50;
        QTest::newRow("below 50") << 40.0 << QDate(2026, 6, 1) << 1.00;
        QTest::newRow("exactly 50") << 50.0 << QDate(2026, 6, 1) << 2.80;
        QTest::newRow("before every row") << 60.0 << QDate(2024, 6, 1) << 0.0;
    }
    void BedTaxThresholds()
    {
        QFETCH(double, wert);
        QFETCH(QDate, tag);
        QFETCH(double, betrag);
        struct TRow
        {
            double schwelle, betrag;
            QDate ab;
            int inaktiv, storno;
        };
        const TRow rows[] = {{0, 1.00, QDate(2025, 1, 1), 0, 0},  {50, 2.50, QDate(2025, 1, 1), 0, 0},
                             {50, 2.80, QDate(2026, 1, 1), 0, 0}, {50, 3.00, QDate(2027, 1, 1), 0, 0},
                             {55, 9.99, QDate(2025, 1, 1), 1, 0}, {55, 8.88, QDate(2025, 1, 1), 0, 1}};
        auto ins = DDBasic->NewCommand(QStringLiteral(
            "insert into BETTENSTEUER (BST_NR, BST_BEZ, BST_SCHWELLWERT, BST_BETRAG, BST_GUELTIGAB, "
            "BST_INAKTIV, BST_DATASTORNO) values (:N, 'Stufe', :S, :B, :AB, :I, :D)"));
        int nr = 0;
        for (const TRow &r : rows) {
            ins->SetParam(QStringLiteral("N"), ++nr);
            ins->SetParam(QStringLiteral("S"), r.schwelle);
            ins->SetParam(QStringLiteral("B"), r.betrag);
            ins->SetParam(QStringLiteral("AB"), RowValue(TDateTime::fromDate(r.ab)));
            ins->SetParam(QStringLiteral("I"), r.inaktiv);
            ins->SetParam(QStringLiteral("D"), r.storno);
            ins->ExecSQL();
        }
        QCOMPARE(BettenSteuerStufe(wert, TDateTime::fromDate(tag, QTime(14, 0))), betrag);
    }

    // An invoice's bed tax: on top it becomes a position and line of its own, included it is
    // taken out of the lodging; a second calculation neither deducts nor posts twice.
    void BedTaxOnTheInvoice_data()
    {
        QTest::addColumn<bool>("inklusive");
        QTest::addColumn<bool>("nurAusweis");
        QTest::addColumn<double>("summe");
        QTest::addColumn<double>("best");
        QTest::addColumn<int>("lines");
        QTest::newRow("on top") << false << false << 100.0 << 5.0 << 2;
        QTest::newRow("included") << true << false << 95.24 << -4.76 << 1;
        QTest::newRow("stated only") << false << true << 100.0 << 0.0 << 1;
    }
    void BedTaxOnTheInvoice()
    {
        QFETCH(bool, inklusive);
        QFETCH(bool, nurAusweis);
        QFETCH(double, summe);
        QFETCH(double, best);
        QFETCH(int, lines);
        MandantVorgaben->BETTENSTEUERLSTNR = 30;
        MandantVorgaben->BETTENSTEUERLSTBEZ = QStringLiteral("Bettensteuer");
        const TMwst steuer({{2, TDateTime::fromDate(QDate(2000, 1, 1)), 7, true, QString(), QString()}},
                           TDateTime::fromDate(QDate(2026, 6, 1)));
        TBuchung b;
        b.Nr = 1;
        b.BeSteuer = 1;
        auto res = std::make_unique<TReserv>();
        res->Nr = 5;
        res->ObjTyp = QStringLiteral("DZ");
        res->ObjNr = 101;
        res->von = TDateTime::fromDate(QDate(2026, 6, 1));
        res->bis = res->von.addDays(1);
        res->Details.First()->von = res->von;
        res->Details.First()->AnzErw = 2;
        b.ReservList.push_back(std::move(res));
        TLeistKonto konto;
        konto.BuchNr = 1;
        konto.ResNr = 5;
        auto pos = std::make_unique<TLeistKontoPos>();
        pos->LSTArt = LKA_LOGISOBJTYP;
        pos->Summe = 100;
        pos->Netto = true;
        pos->Menge = 1;
        pos->STKZ = 2;
        pos->Pos = 1;
        pos->von = b.ReservList[0]->von;
        pos->bis = b.ReservList[0]->bis;
        TLeistKontoPos *logis = konto.AddPos(std::move(pos));
        TRechnung r;
        r.Init();
        QVERIFY(r.Data.RechDet.Liste.AddRechPos(-1, logis, GetKtoInfo(konto, b), &konto, false));
        QCOMPARE(r.Data.RechDet.Liste.Items[0].LstKtoInfo, QStringLiteral("DZ 101"));
        TBeStEinstellung e;
        e.Aktiv = true;
        e.Prozentual = true;
        e.Satz = 5;
        e.Inklusive = inklusive;
        e.NurAusweis = nurAusweis;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(CalcBettenSteuer(r, b, e, steuer, TBeStTabelle()));
            const auto &items = r.Data.RechDet.Liste.Items;
            QCOMPARE(int(items.size()), lines);
            QCOMPARE(items[0].SUMME, summe);
            QCOMPARE(items[0].BEST, best);
            QCOMPARE(logis->Summe, summe);
            QCOMPARE(r.Data.BettenSteuer, inklusive ? 4.76 : 5.0);
            QCOMPARE(r.Data.BeStInkl, inklusive ? 1 : 0);
            QCOMPARE(r.Data.BeStAusweis, nurAusweis ? 1 : 0);
            if (lines == 2) {
                QCOMPARE(items[1].POSART, LKA_BETTENSTEUER);
                QCOMPARE(items[1].SUMME, 5.0);
                QCOMPARE(items[1].BEZ, QStringLiteral("Bettensteuer"));
                // Dated on the night it taxes, not on the day of the invoice.
                QCOMPARE(items[1].Datum, TDateTime::fromDate(QDate(2026, 6, 1)));
                QCOMPARE(items[1].DatumBis, TDateTime::fromDate(QDate(2026, 6, 1)));
            }
        }
        // The earlier bed-tax positions are marked deleted, the last one is live.
        int live = 0;
        for (const auto &p : konto.PosList)
            if (p->LSTArt == LKA_BETTENSTEUER && !p->Deleted)
                ++live;
        QCOMPARE(live, lines == 2 ? 1 : 0);
        // Exempt from bed tax: nothing is posted or deducted, the header says 0.
        b.BeSteuer = 0;
        QVERIFY(CalcBettenSteuer(r, b, e, steuer, TBeStTabelle()));
        QCOMPARE(r.Data.RechDet.Liste.Items.size(), 1u);
        QCOMPARE(r.Data.RechDet.Liste.Items[0].SUMME, 100.0);
        QCOMPARE(r.Data.BettenSteuer, 0.0);
        // A final invoice is not recalculated.
        r.Data.Fest = true;
        QVERIFY(!CalcBettenSteuer(r, b, e, steuer, TBeStTabelle()));
    }

    void BedTaxNeedsItsService()
    {
        MandantVorgaben->BETTENSTEUERLSTNR = 0;
        TBuchung b;
        b.BeSteuer = 1;
        TRechnung r;
        r.Init();
        TBeStEinstellung e;
        e.Aktiv = true;
        const TMwst steuer({}, TDateTime::fromDate(QDate(2026, 6, 1)));
        QVERIFY(!CalcBettenSteuer(r, b, e, steuer, TBeStTabelle()));
        QVERIFY(m_db->Env.Msgs().Texts().last().contains(QStringLiteral("keine Leistung")));
    }

    // The cancellation invoice mirrors the printed one exactly: its sums per code and in total
    // negate the original's to the cent, discount included, and its lines stand on
    // counter-positions invoiced on its own number once it is stored.
    void CancellationIsTheExactMirror()
    {
        std::unique_ptr<TRechnung> invoice = InvoiceOnPositions();
        TRechnung &r = *invoice;

        TBuchung unprinted;
        QVERIFY(!TRechStorno(r, unprinted).Erzeugen());
        QVERIFY(m_db->Env.Msgs().Texts().last().contains(QStringLiteral("noch nicht gedruckt")));
        QVERIFY(r.MarkFest());

        TBuchung b;
        std::unique_ptr<TRechnung> storno = TRechStorno(r, b).Erzeugen();
        QVERIFY(storno);
        const TRechnungsData &s = storno->Data;
        QCOMPARE(s.Rabatt, 10.0);
        QCOMPARE(s.BettenSteuer, -3.5);
        QCOMPARE(s.Summe_Brutto, -r.Data.Summe_Brutto);
        QCOMPARE(s.Summe_MWST, -r.Data.Summe_MWST);
        QCOMPARE(s.StSumme[1], -r.Data.StSumme[1]);
        QCOMPARE(s.NettoSumme[1], -r.Data.NettoSumme[1]);
        QCOMPARE(s.Zahlungen.GetZahlungsSumme(), -40.0);
        QCOMPARE(s.Saldo, -r.Data.Saldo);
        // Summed afresh, the mirrored lines come to the same.
        TRechnung check;
        check.Data.Rabatt = s.Rabatt;
        check.Data.RechDet = s.RechDet;
        const TRechSums mirrored = RechSummen::Summen(check.Data, r.SteuerAmDatum());
        QCOMPARE(RoundMoneyAwayFromZero(mirrored.SumBrutto), -r.Data.Summe_Brutto);
        QCOMPARE(s.RechDet.Liste.Items[0].BEZ, QStringLiteral("Storno Bar"));

        QVERIFY(storno->InsertStorno(b));
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHNUNG")), QStringList {"2"});
        QCOMPARE(Column(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where "
                                       "LK_STORNO = 1 order by LK_POS")),
                 (QStringList {QString::number(storno->Data.Nr), QString::number(storno->Data.Nr)}));
        QCOMPARE(Column(QStringLiteral("select count(*) from LEISTKONTO where LK_STORNIERT = 1")),
                 QStringList {"2"});
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHDET r join LEISTKONTO l on "
                                       "l.LK_POS = r.RD_LEISTKTOPOS where l.LK_STORNO = 1")),
                 QStringList {"2"});

        // Cancelled once is enough.
        TRechnung again;
        QVERIFY(again.Load(r.Data.Nr));
        TBuchung b2;
        QVERIFY(!TRechStorno(again, b2).Erzeugen());
        QVERIFY(m_db->Env.Msgs().Texts().last().contains(QStringLiteral("bereits storniert")));
    }

    // A counter-payment whose original names no desk row (removed earlier, or an older row
    // without a desk) goes to the cancelling workstation's desk and is in its next closing;
    // where that workstation has no desk row either, the cancellation is refused with the way
    // to set one up and nothing is stored.
    void aCounterPaymentWithoutItsDesksRowGoesToTheWorkstationsDesk_data()
    {
        QTest::addColumn<QString>("deskOfPayment"); // Z_KASSE of the original's payment
        QTest::addColumn<int>("workstation"); // the cancelling user's desk
        QTest::newRow("desk removed since") << "3" << 2;
        QTest::newRow("no desk named") << "null" << 2;
        QTest::newRow("workstation without desk row") << "3" << 9;
    }
    void aCounterPaymentWithoutItsDesksRowGoesToTheWorkstationsDesk()
    {
        QFETCH(QString, deskOfPayment);
        QFETCH(int, workstation);
        std::unique_ptr<TRechnung> r = InvoiceOnPositions();
        DDBasic->NewCommand(QStringLiteral("update ZAHLUNG set Z_KASSE = %1").arg(deskOfPayment))
            ->ExecSQL();
        QVERIFY(r->MarkFest());
        TRechnung original;
        QVERIFY(original.Load(r->Data.Nr));
        TBuchung b;
        std::unique_ptr<TRechnung> storno = TRechStorno(original, b).Erzeugen();
        QVERIFY(storno);
        Kasse::SetUserKasseNr(workstation);
        m_db->Env.Msgs().Clear();
        const bool stored = storno->InsertStorno(b);
        Kasse::SetUserKasseNr(1);
        if (workstation == 9) {
            QVERIFY(!stored);
            QCOMPARE(m_db->Env.Msgs().Texts(),
                     QStringList {
                         QStringLiteral("Eine Zahlung der Rechnung Nr. %1 gehört zu keiner "
                                        "angelegten Kasse; ihre Gegenbuchung wird auf die Kasse "
                                        "dieses Arbeitsplatzes gebucht. Die Kasse 9 ist nicht "
                                        "angelegt. Die Stornorechnung wurde nicht gespeichert.")
                             .arg(original.Data.Nr)
                         + KasseAnlegenText()});
            QCOMPARE(Column(QStringLiteral("select count(*) from RECHNUNG")), QStringList {"1"});
            QCOMPARE(Column(QStringLiteral("select count(*) from ZAHLUNG")), QStringList {"1"});
            return;
        }
        QVERIFY2(stored, qPrintable(m_db->Env.Msgs().Texts().join(u'|')));
        QCOMPARE(Column(QStringLiteral("select Z_KASSE from ZAHLUNG where Z_RNR = %1")
                            .arg(storno->Data.Nr)),
                 QStringList {"2"});
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(2, abschluss));
        QCOMPARE(abschluss.Bewegungen, 1);
        QVERIFY(Kasse::OffeneBewegungen(2).empty());
        QCOMPARE(Kasse::Summen(2, abschluss.Guid).size(), size_t(1));
        QCOMPARE(Kasse::Summen(2, abschluss.Guid)[0].Summe, -40.0);
    }

    // A copy loaded before the invoice was printed is refused for the cancellation with what
    // the stored invoice is now: not printed yet, printed since, or printed and cancelled since
    // (at another workstation or in another window).
    void aStaleCopyIsRefusedForTheStoredInvoicesReason_data()
    {
        QTest::addColumn<QString>("since"); // "", "printed", "cancelled"
        QTest::addColumn<QString>("reason");
        QTest::newRow("not printed") << "" << "noch nicht gedruckt";
        QTest::newRow("printed since") << "printed" << "wurde inzwischen gedruckt";
        QTest::newRow("printed and cancelled since") << "cancelled" << "bereits storniert";
    }
    void aStaleCopyIsRefusedForTheStoredInvoicesReason()
    {
        QFETCH(QString, since);
        QFETCH(QString, reason);
        std::unique_ptr<TRechnung> r = InvoiceOnPositions();
        TRechnung stale;
        QVERIFY(stale.Load(r->Data.Nr));
        if (!since.isEmpty())
            QVERIFY(r->MarkFest());
        if (since == u"cancelled")
            QVERIFY(CancelElsewhere(r->Data.Nr) > 0);
        m_db->Env.Msgs().Clear();
        TBuchung b;
        QVERIFY(!TRechStorno(stale, b).Erzeugen());
        const QStringList texts = m_db->Env.Msgs().Texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(reason), qPrintable(texts.first()));
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHNUNG")),
                 QStringList {since == u"cancelled" ? "2" : "1"});
    }

    // A cancellation invoice is stored only by its save, which draws its number then; a second
    // cancellation, made from a copy before the first was stored, is refused by its save with
    // the message why, and nothing of it is stored.
    void ACancellationIsStoredOnlyBySavingIt()
    {
        std::unique_ptr<TRechnung> r = InvoiceOnPositions();
        QVERIFY(r->MarkFest());
        TRechnung copy;
        QVERIFY(copy.Load(r->Data.Nr));
        TBuchung b1, b2;
        std::unique_ptr<TRechnung> first = TRechStorno(*r, b1).Erzeugen();
        std::unique_ptr<TRechnung> second = TRechStorno(copy, b2).Erzeugen();
        QVERIFY(first && second);
        QCOMPARE(first->Data.Nr, -1);
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHNUNG")), QStringList {"1"});
        QCOMPARE(Column(QStringLiteral("select count(*) from LEISTKONTO")), QStringList {"2"});

        QVERIFY(first->InsertStorno(b1));
        QCOMPARE(first->Data.Nr, r->Data.Nr + 1);
        QCOMPARE(first->Data.StornoVon, r->Data.Nr);
        QCOMPARE(Column(QStringLiteral("select R_STORNOVON from RECHNUNG order by R_NR")),
                 (QStringList {"-1", QString::number(r->Data.Nr)}));
        m_db->Env.Msgs().Clear();
        QVERIFY(!second->InsertStorno(b2));
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {"Rechnungen die bereits storniert sind oder einzelne "
                              "Storno-Position enthalten\r\nkönnen nicht noch einmal storniert "
                              "werden !"});
        QCOMPARE(second->Data.Nr, -1);
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHNUNG")), QStringList {"2"});
        QCOMPARE(Column(QStringLiteral("select count(*) from LEISTKONTO where LK_STORNO = 1")),
                 QStringList {"2"});
        // No number was taken: the next invoice follows the cancellation.
        auto next = NewInvoice();
        QVERIFY(next->Insert(true));
        QCOMPARE(next->Data.Nr, first->Data.Nr + 1);
    }

    // A package whose parts carry two tax codes becomes one line per code, each with its parts'
    // amount: the VAT of each code comes from its own gross sum. Both lines stand for the one
    // position: stored, loaded and joined together, removed together, cancelled once, and the
    // night's bed tax is taken once, from all its parts.
    // Each line takes the discount flag of its own service or package, and choosing many
    // positions reads each service's and package's flag once, not once a position.
    void LinesTakeTheDiscountFlagOfTheirServiceOrPackage()
    {
        for (const QString &sql :
             {QStringLiteral("insert into LEISTUNG (LST_NR, LST_BEZ, LST_RABATTIERBAR) values "
                             "(21, 'Minibar', 1)"),
              QStringLiteral("insert into LEISTUNG (LST_NR, LST_BEZ, LST_RABATTIERBAR) values "
                             "(22, 'Telefon', 0)"),
              QStringLiteral("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_RABATTIERBAR) values "
                             "(31, 'Wellness', 1)"),
              QStringLiteral("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_RABATTIERBAR) values "
                             "(32, 'Golf', 0)")})
            DDBasic->NewCommand(sql)->ExecSQL();
        TBuchung b;
        b.Nr = 5;
        TLeistKonten konten;
        TLeistKonto *konto = konten.GetKonto(5, -1, -1, 0, nullptr);
        // Rows: kind, service or package number, the line's flag; each taken ten times.
        const struct
        {
            TLeistKtoPosArt Art;
            int Nr;
            bool Rabattierbar;
        } kFaelle[] = {{LKA_LEISTUNG, 21, true},   {LKA_LEISTUNG, 22, false},
                       {LKA_LEISTUNG, 23, false},  {LKA_ARRLEIST, 31, true},
                       {LKA_ARRLEIST, 32, false},  {LKA_ARRLEISTPAUSCHAL, 31, true}};
        std::vector<std::pair<TLeistKontoPos *, bool>> erwartet;
        for (int i = 0; i < 10; ++i)
            for (const auto &f : kFaelle) {
                auto p = std::make_unique<TLeistKontoPos>();
                p->IsNew = true;
                p->LSTArt = f.Art;
                p->LSTNr = f.Nr;
                p->Menge = 1;
                p->Summe = 10;
                p->STKZ = 1;
                TLeistKontoPos *pos = konto->AddPos(std::move(p));
                pos->SetMarked(true);
                erwartet.emplace_back(pos, f.Rabattierbar);
            }
        TRechnung r;
        r.Init();
        r.Data.KNDNr = 1;
        r.Data.BuchNr = 5;
        QStringList lookups;
        BeforeSqlStatement = [&lookups](const QString &sql) {
            if (sql.contains(QStringLiteral("LEISTUNG"), Qt::CaseInsensitive)
                || sql.contains(QStringLiteral("ARRANGEMENT"), Qt::CaseInsensitive))
                lookups << sql;
        };
        RechKtoPos::Abgleichen(r.Data, konten, b);
        BeforeSqlStatement = nullptr;
        const auto &items = r.Data.RechDet.Liste.Items;
        QCOMPARE(items.size(), erwartet.size());
        for (const auto &[pos, rabattierbar] : erwartet) {
            const TRechnungsPos *line = r.Data.RechDet.Liste.GetRechPosBy(pos);
            QVERIFY(line);
            QCOMPARE(line->Rabattierbar, rabattierbar);
        }
        // Three services and two packages.
        QCOMPARE(lookups.size(), 5);
    }
    void PackageLineSplitsPerTaxCode()
    {
        MandantVorgaben->BETTENSTEUERLSTNR = 30;
        MandantVorgaben->BETTENSTEUERLSTBEZ = QStringLiteral("Bettensteuer");
        DDBasic->NewCommand(QStringLiteral(
                                "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, "
                                "MWST_IMHUNDERT, MWST_TEXT) values (2, '2000-01-01 00:00:00.000', "
                                "7, 1, '7 %')"))
            ->ExecSQL();
        Mwst->ReLoad();
        TBuchung b;
        b.Nr = 5;
        b.BeSteuer = 1;
        auto res = std::make_unique<TReserv>();
        res->Nr = 9;
        res->ObjTyp = QStringLiteral("DZ");
        res->ObjNr = 101;
        res->von = TDateTime::fromDate(QDate(2026, 6, 1));
        res->bis = res->von.addDays(2);
        res->Details.First()->von = res->von;
        res->Details.First()->AnzErw = 2;
        b.ReservList.push_back(std::move(res));
        TLeistKonten konten;
        TLeistKonto *konto = konten.GetKonto(5, 9, -1, 0, nullptr);
        auto parent = std::make_unique<TLeistKontoPos>();
        parent->IsNew = true;
        parent->LSTArt = LKA_ARRLOGIS;
        parent->HatUnterPos = true;
        parent->STKZ = 2;
        parent->Pos = 40;
        parent->Text = QStringLiteral("Halbpension");
        for (int night = 0; night < 2; ++night)
            for (const auto &[kz, summe] : {std::pair {2, 80.0}, std::pair {1, 15.0}}) {
                auto part = std::make_unique<TLeistKontoPos>();
                part->IsNew = true;
                part->LSTArt = kz == 2 ? LKA_LOGISOBJTYP : LKA_LEISTUNG;
                part->STKZ = kz;
                part->Summe = summe;
                part->Menge = 1;
                part->von = part->bis = b.ReservList[0]->von.addDays(night);
                parent->UnterPosList.push_back(std::move(part));
            }
        parent->SumOberPos();
        parent->LSTArt = LKA_ARRLOGIS;
        TLeistKontoPos *pkg = konto->AddPos(std::move(parent));
        pkg->SetMarked(true);

        TRechnung r;
        r.Init();
        r.Data.KNDNr = 1;
        r.Data.BuchNr = 5;
        r.Data.Datum = TDateTime::fromDate(QDate(2026, 6, 3));
        RechKtoPos::Abgleichen(r.Data, konten, b);
        const auto &items = r.Data.RechDet.Liste.Items;
        QCOMPARE(items.size(), 2u);
        QCOMPARE(items[0].STKZ, 2);
        QCOMPARE(items[0].SUMME, 160.0);
        QCOMPARE(items[1].STKZ, 1);
        QCOMPARE(items[1].SUMME, 30.0);
        QCOMPARE(items[1].BEZ, QStringLiteral("Halbpension"));
        const TMwst steuer = r.SteuerAmDatum();
        QCOMPARE(RechSummen::SteuerSumme(r.Data, 2, steuer), 10.47);
        QCOMPARE(RechSummen::SteuerSumme(r.Data, 1, steuer), 4.79);
        QCOMPARE(RoundMoneyAwayFromZero(RechSummen::Summen(r.Data, steuer).SumBrutto), 190.0);

        // Fixed bed tax of 1.00 a person and night: two nights of two adults, once each.
        TBeStEinstellung e;
        e.Aktiv = true;
        TBeStTabelle tabelle;
        tabelle.Stufen.push_back({0, 1.00, TDateTime::fromDate(QDate(2000, 1, 1))});
        QVERIFY(CalcBettenSteuer(r, b, e, steuer, tabelle));
        QCOMPARE(r.Data.BettenSteuer, 4.0);
        QCOMPARE(items.size(), 3u);
        QCOMPARE(items[0].BEST, 4.0);
        QCOMPARE(items[1].BEST, 0.0);
        QCOMPARE(items[2].POSART, LKA_BETTENSTEUER);
        QCOMPARE(items[2].SUMME, 4.0);
        QVERIFY(items[2].Ktopos && items[2].Ktopos->Marked());
        QCOMPARE(items[2].Ktopos->Text, QStringLiteral("Bettensteuer"));

        // Unmarked, the position loses both lines; marked again, it gets both back.
        pkg->SetMarked(false);
        RechKtoPos::Abgleichen(r.Data, konten, b);
        QCOMPARE(items.size(), 1u);
        pkg->SetMarked(true);
        RechKtoPos::Abgleichen(r.Data, konten, b);
        QCOMPARE(items.size(), 3u);

        QVERIFY(konten.SaveKonten());
        RechKtoPos::SaveJoin(r.Data);
        QVERIFY(RechSummen::Anwenden(r.Data, steuer));
        QVERIFY(r.Insert(true));
        for (const TRechnungsPos &p : items)
            p.Ktopos->SetAbgerechnet(true, r.Data.Nr, r.Data.Datum);
        QVERIFY(konten.SaveKonten());
        TRechnung loaded;
        QVERIFY(loaded.Load(r.Data.Nr));
        QCOMPARE(loaded.Data.RechDet.Liste.Items.size(), 3u);
        TLeistKonten stored;
        QVERIFY(stored.LoadKonten(5, -1, -1));
        RechKtoPos::LoadJoin(loaded.Data, stored);
        // Marked again, the package's lines came after the bed tax's.
        const auto &back = loaded.Data.RechDet.Liste.Items;
        QCOMPARE(back[1].LEISTKTOPOS, pkg->Pos);
        QCOMPARE(back[2].LEISTKTOPOS, pkg->Pos);
        QVERIFY(back[1].Ktopos);
        QCOMPARE(back[1].Ktopos, back[2].Ktopos);
        QCOMPARE(back[1].Ktopos->UnterPosList.size(), 4u);
        QCOMPARE(loaded.Data.StSumme[2], 10.47);

        // Cancelled, the package takes one counter-position for both its lines.
        QVERIFY(loaded.MarkFest());
        TBuchung cancelled;
        std::unique_ptr<TRechnung> storno = TRechStorno(loaded, cancelled).Erzeugen();
        QVERIFY2(storno, qPrintable(m_db->Env.Msgs().Texts().join(u'|')));
        const auto &mirror = storno->Data.RechDet.Liste.Items;
        QCOMPARE(mirror.size(), 3u);
        QVERIFY(mirror[1].Ktopos);
        QCOMPARE(mirror[1].Ktopos, mirror[2].Ktopos);
        QVERIFY(mirror[1].Ktopos->Storno);
        QCOMPARE(mirror[1].SUMME, -160.0);
        QCOMPARE(mirror[2].SUMME, -30.0);
        QCOMPARE(storno->Data.StSumme[2], -loaded.Data.StSumme[2]);
        QVERIFY(storno->InsertStorno(cancelled));
        QCOMPARE(Column(QStringLiteral("select count(*) from LEISTKONTO where LK_STORNO = 1 and "
                                       "LK_OBERPOS = 0")),
                 QStringList {"2"});
    }

    // The lines' order by the hotel's setting: lodging first whatever its account, or by account
    // with its lodging first.
    void LinesSortByTheHotelsSetting_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("order");
        QTest::newRow("lodging first") << 1 << "Zimmer a|Zimmer B|Bar A|Sauna b";
        QTest::newRow("by account") << 0 << "Zimmer a|Bar A|Zimmer B|Sauna b";
    }
    void LinesSortByTheHotelsSetting()
    {
        QFETCH(int, setting);
        MandantVorgaben->VGRECHPOSSORT = setting;
        TRechnung r;
        const auto line = [](const QString &text, const QString &info, TLeistKtoPosArt art) {
            TRechnungsPos p;
            p.BEZ = text;
            p.LstKtoInfo = info;
            p.POSART = art;
            return p;
        };
        r.Data.RechDet.Liste.Items = {line("Sauna b", "b", LKA_LEISTUNG),
                                      line("Zimmer B", "B", LKA_LOGISOBJTYP),
                                      line("Bar A", "a", LKA_LEISTUNG),
                                      line("Zimmer a", "a", LKA_LOGISOBJNR)};
        RechKtoPos::Sortieren(r.Data);
        QStringList texts;
        for (const TRechnungsPos &p : r.Data.RechDet.Liste.Items)
            texts << p.BEZ;
        QTEST(texts.join(u'|'), "order");
    }

    // A position invoiced on this invoice that loses its mark is open again; one invoiced on
    // another invoice stays as it is.
    void UnmarkedPositionIsOpenAgain()
    {
        TBuchung b;
        b.Nr = 5;
        TLeistKonten konten;
        TLeistKonto *konto = konten.GetKonto(5, -1, -1, 0, nullptr);
        const auto add = [&](int nr, int auf) {
            auto p = std::make_unique<TLeistKontoPos>();
            p->LSTArt = LKA_LEISTUNG;
            p->Pos = nr;
            p->Summe = 10;
            p->Text = QStringLiteral("Bar %1").arg(nr);
            p->Abgerechnet = auf != 0;
            p->Abgerechnetauf = auf;
            return konto->AddPos(std::move(p));
        };
        TLeistKontoPos *mine = add(1, 0);
        TLeistKontoPos *other = add(2, 77);
        TRechnung r;
        r.Init();
        r.Data.Nr = 12;
        mine->SetMarked(true);
        other->SetMarked(true);
        RechKtoPos::Abgleichen(r.Data, konten, b);
        QCOMPARE(r.Data.RechDet.Liste.Items.size(), 1u);
        QVERIFY(r.Data.Changed);
        mine->SetAbgerechnet(true, 12, TDateTime::Today());
        other->SetMarked(false);
        RechKtoPos::Abgleichen(r.Data, konten, b);
        QCOMPARE(r.Data.RechDet.Liste.Items.size(), 1u);
        mine->SetMarked(false);
        RechKtoPos::Abgleichen(r.Data, konten, b);
        QVERIFY(r.Data.RechDet.Liste.Items.empty());
        QVERIFY(!mine->Abgerechnet);
        QVERIFY(other->Abgerechnet);
        QCOMPARE(other->Abgerechnetauf, 77);
    }

    // Four workstations save invoices at once: no number is taken twice and each sequence runs
    // without a gap, by the format or in each of two ranges.
    void ConcurrentSavesTakeEachNumberOnce_data()
    {
        QTest::addColumn<bool>("ranges");
        QTest::newRow("format") << false;
        QTest::newRow("two ranges") << true;
    }
    void ConcurrentSavesTakeEachNumberOnce()
    {
        QFETCH(bool, ranges);
        const QList<TNumKreis> kreise = LoadNumKreise();
        constexpr int perWorker = 20;
        QList<QThread *> workers;
        QList<QList<int>> numbers(4);
        for (int w = 0; w < 4; ++w) {
            auto context = TWorkContext::ForWorker();
            const TNumKreis *kreis = ranges ? &kreise[w % 2] : nullptr;
            workers << QThread::create([context, kreis, w, &numbers] {
                TUseWorkContext use(context);
                for (int i = 0; i < perWorker; ++i) {
                    auto r = NewInvoice();
                    if (!r->Insert(true, kreis))
                        return;
                    numbers[w] << r->Data.Nr;
                }
            });
        }
        for (QThread *t : workers)
            t->start();
        for (QThread *t : workers) {
            QVERIFY(t->wait(QDeadlineTimer(180000)));
            delete t;
        }
        const QList<QList<int>> sequences = ranges
            ? QList<QList<int>> {numbers[0] + numbers[2], numbers[1] + numbers[3]}
            : QList<QList<int>> {numbers[0] + numbers[1] + numbers[2] + numbers[3]};
        int count = 0;
        for (int s = 0; s < sequences.size(); ++s) {
            QList<int> seq = sequences[s];
            std::sort(seq.begin(), seq.end());
            const int first = ranges ? int(kreise[s].Von) : 1;
            for (int i = 0; i < seq.size(); ++i)
                QCOMPARE(seq[i], first + i);
            count += int(seq.size());
        }
        QCOMPARE(count, 4 * perWorker);
        QCOMPARE(Column(QStringLiteral("select count(*) from RECHDET")),
                 QStringList {QString::number(8 * perWorker)});
    }

    // Marking a copy printed makes final what that copy shows: a copy loaded before another
    // workstation saved the invoice is refused with the data windows' message, and nothing
    // becomes final; a payment appended meanwhile is no such save. Rows: what the other desk
    // did, whether the mark is refused.
    void MarkingPrintedNeedsTheCurrentCopy_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("refused");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("changed a line") << "line" << true;
        QTest::newRow("appended a payment") << "payment" << false;
    }
    void MarkingPrintedNeedsTheCurrentCopy()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, refused);
        const int nr = UnpaidInvoice();
        TRechnung a, b;
        QVERIFY(a.Load(nr));
        QVERIFY(b.Load(nr));
        if (meanwhile == u"line") {
            b.Data.RechDet.Liste.Items[0].SUMME = 230;
            b.Data.Summe_Brutto = 250;
            QVERIFY(b.Update(true));
        } else if (meanwhile == u"payment") {
            QVERIFY(b.AppendZahlung(Payment(30)));
        }
        m_db->Env.Msgs().Clear();
        QCOMPARE(a.MarkFest(), !refused);
        QCOMPARE(a.Data.Fest, !refused);
        QCOMPARE(Column(QStringLiteral("select R_FEST from RECHNUNG")),
                 QStringList {refused ? QStringLiteral("0") : QStringLiteral("1")});
        if (!refused) {
            QCOMPARE(m_db->Env.Msgs().Texts(), QStringList());
            return;
        }
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Rechnung Nr. %1 wurde inzwischen an einem "
                                             "anderen Arbeitsplatz geändert oder gelöscht. Ihre "
                                             "Änderungen wurden nicht gespeichert. Bitte laden "
                                             "Sie die Rechnung neu.")
                                  .arg(nr)});
        // Loaded again, it is marked as stored.
        QVERIFY(a.Load(nr));
        QVERIFY(a.MarkFest());
        QCOMPARE(Column(QStringLiteral("select R_SUMME_BRUTTO from RECHNUNG where R_FEST = 1")),
                 QStringList {"250"});
    }

    // A cancellation mirrors the payments of the copy it was made from: when another desk paid
    // the printed invoice since, its save is refused with the message why and stores nothing;
    // made again from the stored invoice it is stored, and a stored cancellation nets to 0.00
    // with its original. Rows: whether a payment was appended meanwhile.
    void ACancellationNetsToZeroWithItsOriginal_data()
    {
        QTest::addColumn<bool>("paidMeanwhile");
        QTest::newRow("nothing meanwhile") << false;
        QTest::newRow("paid meanwhile") << true;
    }
    void ACancellationNetsToZeroWithItsOriginal()
    {
        QFETCH(bool, paidMeanwhile);
        std::unique_ptr<TRechnung> r = InvoiceOnPositions();
        QVERIFY(r->MarkFest());
        const int nr = r->Data.Nr;
        TRechnung a, b;
        QVERIFY(a.Load(nr));
        QVERIFY(b.Load(nr));
        if (paidMeanwhile)
            QVERIFY(b.AppendZahlung(Payment(60)));
        TBuchung b1;
        std::unique_ptr<TRechnung> storno = TRechStorno(a, b1).Erzeugen();
        QVERIFY(storno);
        QCOMPARE(storno->Data.Zahlungen.GetZahlungsSumme(), -40.0);
        m_db->Env.Msgs().Clear();
        QCOMPARE(storno->InsertStorno(b1), !paidMeanwhile);
        if (paidMeanwhile) {
            QCOMPARE(m_db->Env.Msgs().Texts(),
                     QStringList {QStringLiteral("Die Zahlungen der Rechnung Nr. %1 wurden "
                                                 "inzwischen an einem anderen Arbeitsplatz "
                                                 "geändert. Die Stornorechnung wurde nicht "
                                                 "gespeichert. Bitte laden Sie die Rechnung neu "
                                                 "und stornieren Sie sie erneut.")
                                      .arg(nr)});
            QCOMPARE(storno->Data.Nr, -1);
            QCOMPARE(Column(QStringLiteral("select count(*) from RECHNUNG")), QStringList {"1"});
            QCOMPARE(Column(QStringLiteral("select count(*) from LEISTKONTO where LK_STORNO = 1 "
                                           "or LK_STORNIERT = 1")),
                     QStringList {"0"});
            // Loaded again and cancelled again: the cancellation mirrors both payments.
            TRechnung fresh;
            QVERIFY(fresh.Load(nr));
            TBuchung b2;
            storno = TRechStorno(fresh, b2).Erzeugen();
            QVERIFY(storno);
            QVERIFY(storno->InsertStorno(b2));
        }
        const QString both = QStringLiteral("(%1, %2)").arg(nr).arg(storno->Data.Nr);
        for (const QString &sum :
             {QStringLiteral("select sum(R_SUMME_BRUTTO) from RECHNUNG where R_NR in %1"),
              QStringLiteral("select sum(R_SALDO) from RECHNUNG where R_NR in %1"),
              QStringLiteral("select sum(Z_BETRAG) from ZAHLUNG where Z_RNR in %1")})
            QVERIFY2(SameMoney(Column(sum.arg(both)).value(0).toDouble(), 0), qPrintable(sum));
        QCOMPARE(Column(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1")
                            .arg(storno->Data.Nr)),
                 QStringList {paidMeanwhile ? QStringLiteral("2") : QStringLiteral("1")});
    }

    // A desk that loaded the printed invoice before another workstation cancelled it pays it
    // afterwards, or a desk pays the cancellation: refused under the invoice's lock with the
    // amount to give back, kept neither in the database nor in the copy, and asked before the
    // payment dialog the desk is told so. Rows: which invoice is paid; how: the cash desk's
    // append, the billing window's payment on its stored copy or on its copy changed in memory.
    void ACancelledPairTakesNoPayment_data()
    {
        QTest::addColumn<bool>("original");
        QTest::addColumn<QString>("path");
        QTest::newRow("original, cash desk") << true << "desk";
        QTest::newRow("original, billing window") << true << "window";
        QTest::newRow("original, changed copy") << true << "changed";
        QTest::newRow("cancellation, cash desk") << false << "desk";
        QTest::newRow("cancellation, billing window") << false << "window";
    }
    void ACancelledPairTakesNoPayment()
    {
        QFETCH(bool, original);
        QFETCH(QString, path);
        std::unique_ptr<TRechnung> r = InvoiceOnPositions();
        const int nr = r->Data.Nr;
        // The billing window's changed copy is the unprinted one it was editing.
        TRechnung before;
        QVERIFY(before.Load(nr));
        QVERIFY(r->MarkFest());
        if (path != u"changed")
            QVERIFY(before.Load(nr));
        const int storno = CancelElsewhere(nr);
        QVERIFY(storno > nr);
        TRechnung cancellation;
        QVERIFY(cancellation.Load(storno));
        TRechnung &payee = original ? before : cancellation;
        const size_t payments = payee.Data.Zahlungen.Liste.size();
        TZahlungsPos z = Payment(1);
        z.Wrg = QStringLiteral("EUR");
        m_db->Env.Msgs().Clear();
        // The refusal is shown after the rollback: another desk's save takes the invoice's
        // lock (on SQLite the database's) at once while the box is open.
        QSqlDatabase otherDesk = m_db->Db->OpenConnection(QStringLiteral("otherDesk"));
        QStringList locked;
        m_db->Env.Msgs().WhileShown = [&](const TMsgRequest &request) {
            if (!TakesLockAtOnce(otherDesk, QStringLiteral("select R_NR from RECHNUNG where "
                                                           "R_NR = %1 for update")
                                                .arg(payee.Data.Nr)))
                locked << request.Text;
        };
        TBuchung b;
        b.Nr = 5;
        if (path == u"desk")
            QVERIFY(!payee.AppendZahlung(z));
        else
            QVERIFY(!SpeichereZahlung(payee, b, z, path == u"changed"));
        m_db->Env.Msgs().WhileShown = nullptr;
        QCOMPARE(locked, QStringList {});
        const QString why = original
            ? QStringLiteral("Die Rechnung Nr. %1 ist storniert und nimmt keine Zahlung mehr an.")
                  .arg(nr)
            : QStringLiteral("Die Rechnung Nr. %1 ist eine Stornorechnung und nimmt keine "
                             "Zahlung an.")
                  .arg(storno);
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 why
                     + QStringLiteral(" Die Zahlung über 1,00 EUR wurde nicht gebucht; bitte "
                                      "geben Sie den Betrag zurück."));
        QCOMPARE(payee.Data.Zahlungen.Liste.size(), payments);
        QCOMPARE(PairSums(nr, storno), (QList<double> {0, 0, 0}));
        QCOMPARE(Column(QStringLiteral("select count(*) from ZAHLUNG")), QStringList {"2"});
        m_db->Env.Msgs().Clear();
        QVERIFY(!payee.NimmtZahlungAn());
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {why});
        // A live invoice takes its payment as before.
        const int live = UnpaidInvoice();
        TRechnung open;
        QVERIFY(open.Load(live));
        QVERIFY(open.NimmtZahlungAn());
        QVERIFY(open.AppendZahlung(z));
    }

    // Under the invoice's lock a payment looks for a cancellation of its invoice through the
    // index of the invoice a cancellation names, never through the whole invoice file.
    void ThePaymentsCancellationCheckReadsThroughTheIndex()
    {
        const int live = UnpaidInvoice();
        TRechnung open;
        QVERIFY(open.Load(live));
        TZahlungsPos z = Payment(1);
        z.Wrg = QStringLiteral("EUR");
        bool paid = false;
        QString sql = StatementRunWith(QStringLiteral("STORNIERT"),
                                       [&] { paid = open.AppendZahlung(z); });
        QVERIFY(paid);
        QVERIFY(!sql.isEmpty());
        sql.replace(QStringLiteral(":NR"), QString::number(live));
        const QString plan = QueryPlan(DDBasic->Connection(), sql);
        QVERIFY2(PlanUsesIndex(plan, SchemaIndexName(QStringLiteral("RECHNUNG"),
                                                     QStringLiteral("R_STORNOVON"), true)),
                 qPrintable(plan));
    }

    // The race itself, each desk on a connection of its own: a desk that loaded the printed
    // invoice before the cancellation pays while the cancellation holds the invoice's lock. It
    // waits, then finds the invoice cancelled and is refused: the pair still nets to zero.
    void APaymentWaitingForTheCancellationIsRefused()
    {
        std::unique_ptr<TRechnung> r = InvoiceOnPositions();
        QVERIFY(r->MarkFest());
        const int nr = r->Data.Nr;
        QSemaphore go;
        std::atomic<bool> held = false;
        // The cancellation has locked the original and writes its own header: the desk pays now.
        static const QRegularExpression header(QStringLiteral("^insert into RECHNUNG\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        BeforeSqlStatement = [&](const QString &sql) {
            if (!header.match(sql).hasMatch() || held.exchange(true))
                return;
            go.release();
            QThread::msleep(500);
        };
        auto deskContext = TWorkContext::ForWorker();
        bool paid = true;
        std::unique_ptr<QThread> desk(QThread::create([deskContext, nr, &go, &paid] {
            TUseWorkContext use(deskContext);
            TRechnung copy;
            if (!copy.Load(nr) || !go.tryAcquire(1, 60000))
                return;
            TZahlungsPos z = Payment(1);
            z.Wrg = QStringLiteral("EUR");
            paid = copy.AppendZahlung(z);
        }));
        desk->start();
        const int storno = CancelElsewhere(nr);
        QVERIFY(desk->wait(QDeadlineTimer(120000)));
        BeforeSqlStatement = nullptr;
        QVERIFY(held);
        QVERIFY(storno > nr);
        QVERIFY(!paid);
        QCOMPARE(deskContext->Reason(),
                 QStringLiteral("Die Rechnung Nr. %1 ist storniert und nimmt keine Zahlung mehr "
                                "an. Die Zahlung über 1,00 EUR wurde nicht gebucht; bitte geben "
                                "Sie den Betrag zurück.")
                     .arg(nr));
        QCOMPARE(PairSums(nr, storno), (QList<double> {0, 0, 0}));
    }

    // A stored cancellation mirrors its original whole: its save is refused, so that no
    // payment of it is removed and no line changed.
    void AStoredCancellationIsNotChanged()
    {
        std::unique_ptr<TRechnung> r = InvoiceOnPositions();
        QVERIFY(r->MarkFest());
        const int storno = CancelElsewhere(r->Data.Nr);
        QVERIFY(storno > 0);
        TRechnung s;
        QVERIFY(s.Load(storno));
        QVERIFY(!s.Data.Fest);
        s.Data.Zahlungen.Liste.clear();
        s.Data.Name1 = QStringLiteral("Anders");
        m_db->Env.Msgs().Clear();
        QVERIFY(!s.Update(true));
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Rechnung Nr. %1 ist eine Stornorechnung und "
                                             "kann nicht geändert werden.")
                                  .arg(storno)});
        QCOMPARE(PairSums(r->Data.Nr, storno), (QList<double> {0, 0, 0}));
        QCOMPARE(
            Column(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1").arg(storno)),
            QStringList {"1"});
        QCOMPARE(Column(QStringLiteral("select R_NAME1 from RECHNUNG where R_NR = %1").arg(storno)),
                 QStringList {r->Data.Name1});
    }

    // With number ranges on, a new invoice whose caller names no range is refused and stores
    // nothing, by the model's insert as by the billing save (which on the server draws the
    // number last); named, its range gives the number. Rows: stored through the billing save.
    void ANewInvoiceNamingNoRangeIsRefused_data()
    {
        QTest::addColumn<bool>("billingSave");
        QTest::newRow("insert") << false;
        QTest::newRow("billing save") << true;
    }
    void ANewInvoiceNamingNoRangeIsRefused()
    {
        QFETCH(bool, billingSave);
        RechNrAusNumKreisen = true;
        const QList<TNumKreis> kreise = LoadNumKreise();
        TBuchung b;
        TRechnung walkIn;
        FillWalkIn(b, walkIn, {{QStringLiteral("Kaffee"), 3.5}});
        std::unique_ptr<TRechnung> r = NewInvoice();
        auto save = [&](const TNumKreis *kreis) {
            return billingSave ? SpeichereRechnung(walkIn, b, true, kreis) : r->Insert(true, kreis);
        };
        const QString rows = QStringLiteral("select count(*) from RECHNUNG");
        QVERIFY(!save(nullptr));
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 1);
        QVERIFY(m_db->Env.Msgs().Texts()[0].contains(QStringLiteral("kein Nummernkreis")));
        QCOMPARE(Column(rows), QStringList {"0"});
        QVERIFY(save(&kreise[1]));
        QCOMPARE((billingSave ? walkIn : *r).Data.Nr, 200000);
        QCOMPARE(Column(rows), QStringList {"1"});
    }

    // With number ranges on, a cancellation takes its number from the range its caller names,
    // as a new invoice does, never the format's next; a save that names none, or a full range,
    // is refused and stores nothing, and the same cancellation is then stored in a range with
    // numbers left. Original 100000 of range 1, range 3's invoice 300000 stored. Rows: the
    // switch, the range named (0: none), a number stored before (a range's last: it is full),
    // the cancellation's number (0: refused, then stored in range 1 as 100001).
    void ACancellationTakesItsNumberFromTheNamedRange_data()
    {
        QTest::addColumn<bool>("ranges");
        QTest::addColumn<int>("kreis");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("number");
        QTest::newRow("without ranges: the format's next") << false << 0 << 0 << 300001;
        QTest::newRow("the original's range") << true << 1 << 0 << 100001;
        QTest::newRow("another range") << true << 2 << 0 << 200000;
        QTest::newRow("no range named") << true << 0 << 0 << 0;
        QTest::newRow("the named range full") << true << 2 << 299999 << 0;
    }
    void ACancellationTakesItsNumberFromTheNamedRange()
    {
        QFETCH(bool, ranges);
        QFETCH(int, kreis);
        QFETCH(int, before);
        QFETCH(int, number);
        TRechNumFormat f;
        f.Startwert = 100000;
        QVERIFY(f.Save());
        std::unique_ptr<TRechnung> r = InvoiceOnPositions();
        QCOMPARE(r->Data.Nr, 100000);
        QVERIFY(r->MarkFest());
        for (int nr : {300000, before})
            if (nr > 0)
                DDBasic
                    ->NewCommand(QStringLiteral("insert into RECHNUNG (R_NR, R_KNDNR, R_BUCHNR) "
                                                "values (%1, 1, -1)")
                                     .arg(nr))
                    ->ExecSQL();
        const QString stored = QStringLiteral("select count(*) from RECHNUNG");
        const QString rows = Column(stored).value(0);
        TBuchung b;
        std::unique_ptr<TRechnung> storno = TRechStorno(*r, b).Erzeugen();
        QVERIFY(storno);
        RechNrAusNumKreisen = ranges;
        const QList<TNumKreis> kreise = LoadNumKreise();
        m_db->Env.Msgs().Clear();
        QCOMPARE(storno->InsertStorno(b, kreis > 0 ? &kreise[kreis - 1] : nullptr), number > 0);
        if (number > 0) {
            QCOMPARE(storno->Data.Nr, number);
            QCOMPARE(m_db->Env.Msgs().Texts(), QStringList());
        } else {
            QCOMPARE(m_db->Env.Msgs().Texts().size(), 1);
            QVERIFY2(
                m_db->Env.Msgs().Texts()[0].contains(
                    kreis > 0 ? QStringLiteral("ist voll") : QStringLiteral("kein Nummernkreis")),
                qPrintable(m_db->Env.Msgs().Texts()[0]));
            // A refusal, not a fault: its box has "OK".
            QCOMPARE(m_db->Env.Msgs().Requests()[0].Buttons, int(mbOK));
            QCOMPARE(storno->Data.Nr, -1);
            QCOMPARE(Column(stored).value(0), rows);
            QCOMPARE(Column(QStringLiteral("select count(*) from LEISTKONTO where LK_STORNO = 1 "
                                           "or LK_STORNIERT = 1")),
                     QStringList {"0"});
            // The same cancellation, in a range with numbers left.
            QVERIFY(storno->InsertStorno(b, &kreise[0]));
            QCOMPARE(storno->Data.Nr, 100001);
        }
        QCOMPARE(Column(QStringLiteral("select R_STORNOVON from RECHNUNG where R_NR = %1")
                            .arg(storno->Data.Nr)),
                 QStringList {"100000"});
        QCOMPARE(Column(QStringLiteral("select count(*) from LEISTKONTO where LK_STORNO = 1 and "
                                       "LK_ABGERECHNETAUF = %1")
                            .arg(storno->Data.Nr)),
                 QStringList {"2"});
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    std::unique_ptr<TDMCommon> m_common;
};

QTEST_GUILESS_MAIN(TestRechnung)
#include "tst_rechnung.moc"
