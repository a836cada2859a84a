#include "billing/rechabrechnung.h"
#include "billing/rechbearbeitung.h"
#include "billing/rechkontenspeichern.h"
#include "billing/rechktopos.h"
#include "billing/rechnung.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/kasseoffen.h"
#include "common/testdb.h"
#include "db/rows/LEISTKONTO.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/schema.h"
#include "foundation/db/schemaupgrade.h"
#include "foundation/settings/configstatus.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "frontdesk/zahlungen.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Booking 5 of customer 1 with "Zimmer" (position 1, 120.00) and the deposit service
// "Anzahlung" (position 2, 50.00) on the account of reservation 10.
const QStringList kAnzSetup = {
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)",
    "update DD set DD_AUTOINCVALUE = 100 where DD_TBLNAME = 'LEISTKONTO' and DD_FIELDNAME = "
    "'LK_POS'",
    kKasseOffen,
};

const QString kAnzClosing = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
const QString kAnzLaterClosing = QStringLiteral("{66666666-2222-3333-4444-555555555555}");

void AnzPositionen()
{
    namespace LK = tbl::LEISTKONTO;
    auto q = DDBasic->NewQuery(LK::InsertSql());
    struct TPos
    {
        const char *text;
        int lstNr;
        double summe;
    };
    int pos = 0;
    for (const TPos &p : {TPos {"Zimmer", 21, 120.0}, TPos {"Anzahlung", AnzahlungsLstNr, 50.0}}) {
        LK::TRow r;
        r.LK_POS = ++pos;
        r.LK_BUCHNR = 5;
        r.LK_RESNR = 10;
        r.LK_LSTART = LKA_LEISTUNG;
        r.LK_LSTNR = p.lstNr;
        r.LK_VON = r.LK_BIS = TDateTime::Today();
        r.LK_MENGE = 1;
        r.LK_SUMME = p.summe;
        r.LK_STKZ = 1;
        r.LK_TEXT = QString::fromUtf8(p.text);
        r.LK_VONBUCHNR = 5;
        r.LK_VONRESNR = 10;
        LK::Bind(*q, r);
        q->ExecSQL();
    }
}

// A movement of booking 5 at desk 1, now.
TZahlungsPos AnzBewegung(double betrag, TZahlungsTyp typ)
{
    TZahlungsPos z;
    z.Typ = typ;
    z.Betrag = betrag;
    z.Kasse = 1;
    z.BuchNr = 5;
    z.Zeitpunkt = TDateTime::Now();
    return z;
}

void AnzDeposit(double betrag)
{
    TZahlungen z;
    z.Liste = {AnzBewegung(betrag, Z_ANZAHLUNG)};
    if (!z.AppendNew())
        qFatal("deposit not stored");
}

// Desk 1's closing takes every open movement up to now.
void AnzClose(const QString &guid)
{
    if (TZahlungen::StampAbschluss(1, TDateTime::Now(), guid) < 1)
        qFatal("nothing closed");
}

// The rows' first columns joined by "|".
QStringList AnzRows(const QString &sql, int columns = 1)
{
    auto q = DDBasic->NewQuery(sql);
    QStringList out;
    for (q->Open(); !q->Eof(); q->Next()) {
        QStringList cols;
        for (int i = 0; i < columns; ++i)
            cols << q->Field(i).toString();
        out << cols.join(u'|');
    }
    return out;
}

double AnzSaldo(int nr)
{
    auto q = DDBasic->NewQuery(QStringLiteral("select R_SALDO from RECHNUNG where R_NR = %1").arg(nr));
    q->Open();
    return q->Eof() ? -999999 : q->Field(0).toDouble();
}

// How a new invoice reaches its save.
enum TAnzWeg {
    AnzahlungsRechnung, // the deposit service alone
    Schlussrechnung, // the room
    ZweiteRechnung, // the room, after a deposit invoice took the first deposit
    NachAbschlussGeladen, // another desk closed after the window loaded the deposit
    BarBezahlt, // the room, the rest paid at the desk
};

} // namespace

class TestRechAnzahlung : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TTestDataModule> m_db;
    std::unique_ptr<TBuchung> m_b;
    TDMCommon m_common;

    TLeistKontoPos *Pos(int nr) const
    {
        TLeistKonto *k = nullptr;
        return m_b->Konten->GetLstPosByPosNr(nr, k);
    }

    // What the billing window does for a new invoice: the booking's open deposits loaded,
    // the positions marked (deposit invoice: the deposit service; otherwise the room) and
    // made its lines.
    std::unique_ptr<TRechnung> NeueAnzRechnung(bool nurAnzahlung)
    {
        auto r = std::make_unique<TRechnung>();
        NeueRechnung(*r, *m_b, 1, true);
        MarkiereAnzahlungsRechnung(*m_b->Konten, nurAnzahlung);
        if (!nurAnzahlung)
            Pos(2)->SetMarked(false);
        RechKtoPos::Abgleichen(r->Data, *m_b->Konten, *m_b);
        return r;
    }

    void ReloadKonten()
    {
        m_b->Konten = std::make_unique<TLeistKonten>();
        QVERIFY(m_b->Konten->LoadKonten(5));
    }

    // The way weg to a new invoice's save, with a deposit of 50.00 open or covered.
    void DepositOntoNewInvoice(TAnzWeg weg, bool covered, double saldo, TScriptedMsgPresenter &msgs)
    {
        AnzDeposit(50);
        if (covered && weg != NachAbschlussGeladen)
            AnzClose(kAnzClosing);
        int erste = -1;
        if (weg == ZweiteRechnung) {
            // The deposit invoice takes the first deposit; a second one is taken after it.
            auto first = NeueAnzRechnung(true);
            QVERIFY(SpeichereRechnung(*first, *m_b, true));
            erste = first->Data.Nr;
            AnzDeposit(30);
            if (covered)
                AnzClose(kAnzLaterClosing);
        }
        auto r = NeueAnzRechnung(weg == AnzahlungsRechnung);
        QCOMPARE(int(r->Data.Zahlungen.Liste.size()), 1);
        if (weg == NachAbschlussGeladen) {
            // Another desk closes; with "covered" the window is loaded again afterwards.
            AnzClose(kAnzClosing);
            if (covered) {
                ReloadKonten();
                r = NeueAnzRechnung(false);
                QVERIFY(!r->Data.Zahlungen.Liste.front().Abschluss().isEmpty());
            }
        }
        bool ok = false;
        if (weg == BarBezahlt) {
            TZahlungsPos bar = AnzBewegung(70, Z_EINNAHME);
            ok = SpeichereZahlung(*r, *m_b, bar);
        } else {
            ok = SpeichereRechnung(*r, *m_b, true);
        }
        QCOMPARE(msgs.Texts(), QStringList());
        QVERIFY(ok);
        const int nr = r->Data.Nr;
        QVERIFY(nr > 0);
        const bool closed = covered || weg == NachAbschlussGeladen;
        const QString deposit = QStringLiteral(" from ZAHLUNG where Z_TYP = 4 and Z_BETRAG = %1")
                                    .arg(weg == ZweiteRechnung ? 30 : 50);
        QCOMPARE(AnzRows(QStringLiteral("select Z_RNR") + deposit), QStringList {QString::number(nr)});
        const QString abschluss = AnzRows(QStringLiteral("select Z_ABSCHLUSS") + deposit).value(0);
        if (closed)
            QCOMPARE(abschluss, weg == ZweiteRechnung && covered ? kAnzLaterClosing : kAnzClosing);
        else
            QVERIFY(IsOffeneBewegung(abschluss));
        if (erste > 0)
            QCOMPARE(AnzRows(QStringLiteral("select Z_RNR from ZAHLUNG where Z_BETRAG = 50")),
                     QStringList {QString::number(erste)});
        QCOMPARE(AnzSaldo(nr), saldo);
        QCOMPARE(AnzRows(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1").arg(nr)),
                 QStringList {weg == BarBezahlt ? QStringLiteral("2") : QStringLiteral("1")});
        for (const TZahlungsPos &z : r->Data.Zahlungen.Liste) {
            QCOMPARE(z.RNr, nr);
            QVERIFY(z.IsStored());
        }
        // Saved again, everything stays where it is.
        QVERIFY(SpeichereRechnung(*r, *m_b, false));
        QCOMPARE(AnzRows(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1").arg(nr)),
                 QStringList {weg == BarBezahlt ? QStringLiteral("2") : QStringLiteral("1")});
        QCOMPARE(AnzSaldo(nr), saldo);
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kAnzSetup);
        DMCommon = &m_common;
        AnzPositionen();
        m_b = std::make_unique<TBuchung>();
        m_b->Nr = 5;
        m_b->KndNr = 1;
        ReloadKonten();
    }
    void cleanup()
    {
        DMCommon = nullptr;
        m_b.reset();
        m_db.reset();
    }

    // A deposit of 50.00 taken at desk 1, open or covered by the desk's closing, goes onto the
    // new invoice that loaded it, keeping its closing, however the invoice reaches its save;
    // the stored balance counts it, and the invoice saves again unchanged. Rows: the way,
    // whether the deposit is covered, the balance stored.
    void aLoadedDepositGoesOntoTheNewInvoice_data()
    {
        QTest::addColumn<int>("weg");
        QTest::addColumn<bool>("covered");
        QTest::addColumn<double>("saldo");
        for (bool covered : {false, true}) {
            const char *c = covered ? ", covered" : ", open";
            QTest::addRow("deposit invoice%s", c) << int(AnzahlungsRechnung) << covered << 0.0;
            QTest::addRow("final invoice%s", c) << int(Schlussrechnung) << covered << 70.0;
            QTest::addRow("second invoice, remaining deposit%s", c)
                << int(ZweiteRechnung) << covered << 90.0;
            QTest::addRow("closed meanwhile%s", c)
                << int(NachAbschlussGeladen) << covered << 70.0;
            QTest::addRow("paid at the desk%s", c) << int(BarBezahlt) << covered << 0.0;
        }
    }
    void aLoadedDepositGoesOntoTheNewInvoice()
    {
        QFETCH(int, weg);
        QFETCH(bool, covered);
        QFETCH(double, saldo);
        DepositOntoNewInvoice(TAnzWeg(weg), covered, saldo, m_db->Env.Msgs());
    }

    // A database of an older build gets the closing's rules by the upgrade: there too a covered
    // deposit goes onto the final invoice.
    void aCoveredDepositOnAnUpgradedDatabase()
    {
        m_b.reset();
        m_db.reset();
        TTestEnvironment env;
        auto upgrade = [](const QSqlDatabase &db) {
            const TTableDef *zahlung = BuiltInSchema().Table(QStringLiteral("ZAHLUNG"));
            int dropped = 0;
            for (const TTriggerDef &tr : zahlung->Triggers)
                if (tr.Name.startsWith(QStringLiteral("ZAHLUNG_ABSCHLUSS_"))) {
                    for (const QString &sql : TSchema::DropTriggerDdl(DbKindOf(db), *zahlung, tr))
                        SqlRun(db, sql);
                    ++dropped;
                }
            if (dropped != 3)
                qFatal("the closing's rules are not as expected");
            for (const QString &sql : kAnzSetup)
                SqlRun(db, sql);
            if (SchemaUpgrade::Upgrade(db, BuiltInSchema()).size() != 3)
                qFatal("the upgrade did not add the closing's rules");
        };
        auto database = std::make_unique<TTestDatabase>(AppConfig->DirAppData(), upgrade);
        std::unique_ptr<TDM> dm = database->OpenDM();
        QVERIFY(dm);
        DM = dm.get();
        AnzPositionen();
        m_b = std::make_unique<TBuchung>();
        m_b->Nr = 5;
        m_b->KndNr = 1;
        ReloadKonten();
        DepositOntoNewInvoice(Schlussrechnung, true, 70.0, env.Msgs());
        m_b.reset();
        DM = nullptr;
        dm.reset();
        database.reset();
    }

    // A deposit taken out of an unprinted invoice goes back to its booking, open for the next
    // invoice; a payment taken at the desk for it is removed. Rows: which leaves the invoice,
    // the balance then.
    void aDepositTakenOutGoesBackToTheBooking_data()
    {
        QTest::addColumn<int>("typ");
        QTest::addColumn<double>("saldo");
        QTest::newRow("deposit") << int(Z_ANZAHLUNG) << 110.0;
        QTest::newRow("payment at the desk") << int(Z_EINNAHME) << 20.0;
    }
    void aDepositTakenOutGoesBackToTheBooking()
    {
        QFETCH(int, typ);
        QFETCH(double, saldo);
        AnzDeposit(100);
        auto r = NeueAnzRechnung(false);
        TZahlungsPos bar = AnzBewegung(10, Z_EINNAHME);
        r->Data.Zahlungen.Liste.push_back(bar);
        QVERIFY(SpeichereRechnung(*r, *m_b, true));
        const int nr = r->Data.Nr;
        QCOMPARE(AnzSaldo(nr), 10.0);

        auto &liste = r->Data.Zahlungen.Liste;
        liste.erase(std::find_if(liste.begin(), liste.end(),
                                 [typ](const TZahlungsPos &z) { return z.Typ == typ; }));
        QVERIFY(SpeichereRechnung(*r, *m_b, false));
        QCOMPARE(AnzSaldo(nr), saldo);
        const QString rest = typ == Z_ANZAHLUNG ? QStringLiteral("-1") : QString::number(nr);
        QCOMPARE(AnzRows(QStringLiteral("select Z_RNR, Z_BUCHNR, Z_KASSE from ZAHLUNG where "
                                        "Z_TYP = 4 and Z_BETRAG = 100"),
                         3),
                 QStringList {rest + QStringLiteral("|5|1")});
        QCOMPARE(AnzRows(QStringLiteral("select count(*) from ZAHLUNG where Z_TYP = 0")),
                 QStringList {typ == Z_EINNAHME ? QStringLiteral("0") : QStringLiteral("1")});
        if (typ != Z_ANZAHLUNG)
            return;
        // The booking's next invoice finds it open.
        TRechnung next;
        QVERIFY(NeueRechnung(next, *m_b, 1, true));
        QCOMPARE(next.Data.Zahlungen.GetZahlungsSumme(), 100.0);
    }

    // A deposit a closing covers stays on the invoice: taking it out is refused, and nothing
    // of the save is stored.
    void aCoveredDepositStaysOnTheInvoice()
    {
        AnzDeposit(100);
        auto r = NeueAnzRechnung(false);
        QVERIFY(SpeichereRechnung(*r, *m_b, true));
        const int nr = r->Data.Nr;
        AnzClose(kAnzClosing);
        QVERIFY(r->Load(nr));
        r->Data.Zahlungen.Liste.clear();
        QVERIFY(!SpeichereRechnung(*r, *m_b, false));
        QVERIFY(m_db->Env.Msgs().Texts().value(0).contains(QStringLiteral("Kassenabschluss")));
        QCOMPARE(AnzRows(QStringLiteral("select Z_RNR from ZAHLUNG")), QStringList {QString::number(nr)});
        QCOMPARE(AnzSaldo(nr), 20.0);
    }
};

QTEST_GUILESS_MAIN(TestRechAnzahlung)
#include "tst_rechanzahlung.moc"
