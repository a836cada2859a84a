#include "billing/kasse.h"
#include "billing/rechnummer.h"
#include "billing/rechnung.h"
#include "billing/rechstorno.h"
#include "billing/rechsummen.h"
#include "billing/ui/billingentries.h"
#include "billing/ui/billinginstall.h"
#include "billing/ui/dlgrechkonten.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "booking/buchungcontext.h"
#include "common/bookingfixture.h"
#include "common/kasseoffen.h"
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "common/zahlungtexte.h"
#include "db/rows/LEISTKONTO.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/money/mwst.h"
#include "frontdesk/zahlungen.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>

#include <functional>

GASTRION_DB_TEST

namespace RkLK = tbl::LEISTKONTO;

// What the stand-ins of the cash desk and the printer saw.
struct TRkKasse
{
    bool offen = true;
    TDateTime offenSeit = TDateTime::Today();
    QList<double> vorgeschlagen; // the amounts the payment dialog proposed
    QList<int> gedruckt;
    double zahlt = -1; // the amount paid, -1: the proposed one
    int kasse = 1; // the desk the payment names
    bool bestaetigt = true;
};

namespace {

// Customer 4 "Bucher" books room 101 for the two nights up to today with guest 2.
QStringList RkSetup()
{
    QStringList s = kBookingSetup;
    s << "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2, KND_STRASSE, KND_ORT) values "
         "(4, 0, 'Bucher', 'Berta', 'Hauptstr.', 'Bonn')"
      << "update KND set KND_NAME1 = 'Passant', KND_NAME2 = '' where KND_NR = 1"
      << "update DD set DD_AUTOINCVALUE = 100 where DD_TBLNAME = 'LEISTKONTO' and "
         "DD_FIELDNAME = 'LK_POS'"
      // The desk the payments are taken on is open, as the stand-in says, and so is another
      // workstation's.
      << kKasseOffen << kZweiteKasseOffen;
    return s;
}

TDateTime RkTag(int d)
{
    return TDateTime::Today().addDays(d);
}

int RkZahl(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? -1 : q->Field(0).toInt();
}

QString RkText(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

double RkBetrag(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? -1 : q->Field(0).toDouble();
}

void RkSql(const QString &sql)
{
    SqlRun(DDBasic->Connection(), sql);
}

// The booking of customer 4, stored with its room checked in; its number.
int RkBuchung()
{
    TBuchung b;
    b.KndNr = 4;
    auto r = std::make_unique<TReserv>();
    r->ObjTyp = QStringLiteral("DZ");
    r->ObjNr = 101;
    r->von = RkTag(-2);
    r->bis = RkTag(0);
    r->Details.First()->von = r->von;
    r->Details.First()->AnzErw = 1;
    TReserv *res = r.get();
    b.ReservList.push_back(std::move(r));
    auto g = std::make_unique<TGast>();
    g->KndNr = 2;
    g->Res = res;
    g->von = res->von;
    g->bis = res->bis;
    b.GastList.push_back(std::move(g));
    if (!b.SaveBuchung())
        qFatal("booking not stored");
    RkSql(QStringLiteral("update RES set RES_STATUS = 1 where RES_BUCHNR = %1").arg(b.Nr));
    RkSql(QStringLiteral("update BUCHGAST set BG_STATUS = 1 where BG_BUCHNR = %1").arg(b.Nr));
    return b.Nr;
}

int RkResNr(int BuchNr)
{
    return RkZahl(QStringLiteral("select RES_NR from RES where RES_BUCHNR = %1").arg(BuchNr));
}

// An open position on the room account of the booking.
void RkPosition(int pos, int BuchNr, const QString &text, double summe, int tag)
{
    RkLK::TRow r;
    r.LK_POS = pos;
    r.LK_BUCHNR = BuchNr;
    r.LK_RESNR = RkResNr(BuchNr);
    r.LK_LSTART = LKA_LEISTUNG;
    r.LK_LSTNR = 21;
    r.LK_VON = r.LK_BIS = RkTag(tag);
    r.LK_MENGE = 1;
    r.LK_SUMME = summe;
    r.LK_STKZ = 1;
    r.LK_TEXT = text;
    r.LK_VONBUCHNR = BuchNr;
    r.LK_VONRESNR = r.LK_RESNR;
    r.LK_ERSTELLDAT = RkTag(-2);
    auto q = DDBasic->NewQuery(RkLK::InsertSql());
    RkLK::Bind(*q, r);
    q->ExecSQL();
}

// What the billing window says after "Nein" to opening desk Kasse: the payment of betrag (as
// shown) waits in the window.
QString RkZahlungWartet(const QString &betrag, int Kasse)
{
    return ZahlungNichtGebucht(betrag)
        + QStringLiteral(" Sie bleibt als \"nicht gebucht\" in diesem Fenster und wird beim "
                         "nächsten \"Speichern\" gebucht, sobald die Kasse %1 geöffnet ist; sonst "
                         "ist der Betrag zurückzugeben.")
              .arg(Kasse);
}

void RkInstall(TRkKasse &k)
{
    BillingEntry::IsKasseOffen = [&k](TDateTime &seit) {
        if (k.offen)
            seit = k.offenSeit;
        return k.offen;
    };
    BillingEntry::AskKasseOeffnen = [] { return false; };
    BillingEntry::ExecZahlung = [&k](QWidget *, int Typ, TZahlungsPos &z) {
        k.vorgeschlagen << z.Betrag;
        if (!k.bestaetigt)
            return false;
        z.Typ = TZahlungsTyp(Typ);
        z.Zeitpunkt = TDateTime::Now();
        z.ZahlArt = 1;
        z.LuZahlart = QStringLiteral("Bar");
        z.Kasse = k.kasse;
        z.Wrg = QStringLiteral("EUR");
        if (k.zahlt >= 0)
            z.Betrag = k.zahlt;
        return true;
    };
    BillingEntry::PrintRechnung = [&k](int RNr) {
        k.gedruckt << RNr;
        return true;
    };
}

// Stores Anzahl unprinted invoices of customer 4 on the booking, one line "Zeile i" of 10.00
// each: their numbers, in order.
QList<int> RkRechnungen(int BuchNr, int Anzahl)
{
    QList<int> nummern;
    for (int i = 0; i < Anzahl; ++i) {
        TRechnung r;
        r.Init();
        r.Data.BuchNr = BuchNr;
        r.Data.KNDNr = 4;
        r.Data.Name1 = QStringLiteral("Bucher");
        r.Data.Datum = TDateTime::Today();
        TRechnungsPos p;
        p.BEZ = QStringLiteral("Zeile %1").arg(i);
        p.MENGE = 1;
        p.SUMME = 10;
        p.STKZ = 1;
        r.Data.RechDet.Liste.Items.push_back(p);
        if (!RechSummen::Anwenden(r.Data, r.SteuerAmDatum()) || !r.Insert(true))
            qFatal("invoice not stored");
        nummern << r.Data.Nr;
    }
    return nummern;
}

// Opens a modal window's default answer: "OK" of the split question, "OK" of the accounts.
void RkOk(QWidget *w, const char *button)
{
    QTimer::singleShot(0, w, [w, button] { Click(w, button); });
}

// Work of another workstation, on a connection of its own; its user says Yes to a
// cancellation.
void RkAnderswo(const std::function<void()> &work)
{
    auto context = TBuchungContext::ForWorker({{TRechStorno::Frage, mrYes}});
    std::unique_ptr<QThread> t(QThread::create([context, work] {
        TUseWorkContext use(context);
        work();
    }));
    t->start();
    t->wait();
}

// Another workstation prints invoice RNr where it is not yet, and cancels it: the
// cancellation's number, -1 when that was refused.
int RkStornoAnderswo(int RNr)
{
    int nr = -1;
    RkAnderswo([RNr, &nr] {
        TRechnung original;
        if (!original.Load(RNr) || (!original.Data.Fest && !original.MarkFest()))
            return;
        TBuchung b;
        std::unique_ptr<TRechnung> storno = TRechStorno(original, b).Erzeugen();
        if (storno && storno->InsertStorno(b))
            nr = storno->Data.Nr;
    });
    return nr;
}

// Another workstation's cash desk takes Betrag on invoice RNr.
bool RkZahlungAnderswo(int RNr, double Betrag)
{
    bool ok = false;
    RkAnderswo([RNr, Betrag, &ok] {
        TRechnung r;
        if (!r.Load(RNr))
            return;
        TZahlungsPos z;
        z.Betrag = Betrag;
        z.Kasse = 2;
        z.Wrg = QStringLiteral("EUR");
        z.Zeitpunkt = TDateTime::Now();
        ok = r.AppendZahlung(z);
    });
    return ok;
}

QStringList RkZeilen(TdlgRechkonten &dlg)
{
    QStringList out;
    auto *list = Child<QTreeWidget>(dlg, "lvRechPos");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

} // namespace

class TestDlgRechkonten : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TTestDataModule> m_db;
    TDMCommon m_common;
    TRkKasse m_kasse;

    TScriptedMsgPresenter &Msgs() { return m_db->Env.Msgs(); }

    // A stored unprinted invoice of the booking over "Zeitung" 20.00 with a payment of 20.00:
    // its number.
    int RkGespeicherteRechnung(int BuchNr)
    {
        RkPosition(1, BuchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, BuchNr, false);
        if (!dlg.Oeffnen())
            qFatal("not opened");
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        Click(&dlg, "btnAddZahlung");
        Click(&dlg, "btnUpdate");
        if (dlg.RechMode() != TdlgRechkonten::rm_Browse)
            qFatal("invoice not stored");
        Msgs().Clear();
        return dlg.Rechnung().Data.Nr;
    }

    // The number ranges on or off, for the window and the invoice alike.
    static void RkKreise(bool on)
    {
        TKassenVarianten varianten = KassenVarianten();
        varianten.NumKreise = on;
        Kasse::SetVarianten(varianten);
        RechNrAusNumKreisen = on;
    }

    // Another workstation: a connection of its own that gives up after two seconds of waiting
    // for a lock.
    QSqlDatabase RkAndererPlatz()
    {
        QSqlDatabase other = m_db->Db->OpenConnection(QStringLiteral("rkAndererPlatz"));
        QSqlQuery(other).exec(TestOnPostgres() ? QStringLiteral("set lock_timeout = '2s'")
                                               : QStringLiteral("pragma busy_timeout = 2000"));
        return other;
    }

    // The radio button of the range the pick dialog starts on, 0 when none is checked.
    static int RkGewaehlterKreis(QWidget *w)
    {
        for (int n = 1; n <= 3; ++n)
            if (Child<QRadioButton>(w, qPrintable(QStringLiteral("rbKreis%1").arg(n)))->isChecked())
                return n;
        return 0;
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), RkSetup());
        DMCommon = &m_common;
        m_kasse = TRkKasse();
        ResetBillingEntries();
        BillingEntry::ExecLeistKonten = ExecLeistKonten;
        RkInstall(m_kasse);
    }
    void cleanup()
    {
        ResetBillingEntries();
        RkKreise(false);
        DMCommon = nullptr;
        m_db.reset();
    }

    // The road of one departure: the booking's invoice from "Neu" (services up to tomorrow:
    // billed in advance) through the payment, the save and the print to the check-out.
    void theRoadOfOneDeparture()
    {
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Logis"), 180, -2);
        RkPosition(2, buchNr, QStringLiteral("Zeitung"), 20, -1);
        RkPosition(3, buchNr, QStringLiteral("Parken"), 10, 1);
        // A deposit taken with the booking.
        RkSql(QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, "
                             "Z_KASSE, Z_RNR, Z_BUCHNR, Z_WRG, Z_BETRAG) values "
                             "('{11111111-2222-3333-4444-555555555555}', 4, '%1', 1, 1, -1, %2, "
                             "'EUR', 50)")
                  .arg(RkTag(-3).toSqlText())
                  .arg(buchNr));

        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Abrechnung von Buchung Nr.: %1").arg(buchNr));
        QCOMPARE(Child<QTreeWidget>(dlg, "tvPersonen")->topLevelItem(0)->text(0),
                 QStringLiteral("Bucher, Berta"));
        QCOMPARE(Child<QTreeWidget>(dlg, "tvPersonen")->topLevelItem(0)->child(0)->text(0),
                 QStringLiteral("Gast, Erika"));
        QVERIFY(!Child<QPushButton>(dlg, "btnEditRech")->isEnabled());
        QVERIFY(!Child<QCheckBox>(dlg, "cbDruck")->isEnabled());

        TModalDriver drive;
        drive.On(QStringLiteral("dlgRechSplit"), [](QWidget *w) { RkOk(w, "pbOK"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        QVERIFY2(drive.Done(), qPrintable(drive.Pending()));
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Rechnung Nr.: #NEU#"));
        QCOMPARE(RkZeilen(dlg), (QStringList {"Logis", "Zeitung", "Parken"}));
        QCOMPARE(Child<QLineEdit>(dlg, "edName1")->text(), QStringLiteral("Bucher"));
        QCOMPARE(Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount(), 1);
        QCOMPARE(Child<QLabel>(dlg, "lbSaldo")->text(), QStringLiteral("Saldo: 160,00"));

        // The payment is stored at once, and the new invoice with it.
        Click(&dlg, "btnAddZahlung");
        QCOMPARE(m_kasse.vorgeschlagen, QList<double> {160});
        const int nr = dlg.Rechnung().Data.Nr;
        QVERIFY(nr > 0);
        QCOMPARE(RkBetrag(QStringLiteral("select sum(Z_BETRAG) from ZAHLUNG where Z_RNR = %1")
                              .arg(nr)),
                 210.0);
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Edit);

        Click(&dlg, "btnUpdate");
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
        QCOMPARE(Msgs().Texts(), QStringList());
        // Browsing shows the fields without taking input; the tax split stays at hand.
        QVERIFY(!Child<QLineEdit>(dlg, "edName1")->isEnabled());
        QVERIFY(Child<QPushButton>(dlg, "btnSteuerVert")->isEnabled());

        // Printed correctly, nothing open: the room is checked out.
        Msgs().QueueAnswer(mrYes);
        Msgs().QueueAnswer(mrYes);
        Click(&dlg, "btnDruckeRech");
        QCOMPARE(m_kasse.gedruckt, QList<int> {nr});
        QCOMPARE(Msgs().Texts(),
                 (QStringList {"Wurde die Rechnung ordnungsgemäß gedruckt?",
                               "Sollen alle abgerechneten Zimmer dieser Buchung ausgecheckt "
                               "werden ?"}));
        QVERIFY(Child<QCheckBox>(dlg, "cbDruck")->isChecked());
        QVERIFY(!Child<QCheckBox>(dlg, "cbDruck")->isEnabled());

        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 1);
        QCOMPARE(RkZahl(QStringLiteral("select R_FEST from RECHNUNG where R_NR = %1").arg(nr)), 1);
        QCOMPARE(RkZahl(QStringLiteral("select R_BUCHNR from RECHNUNG where R_NR = %1").arg(nr)),
                 buchNr);
        QCOMPARE(RkZahl(QStringLiteral("select R_KNDNR from RECHNUNG where R_NR = %1").arg(nr)), 4);
        QCOMPARE(RkBetrag(QStringLiteral("select R_SUMME_BRUTTO from RECHNUNG where R_NR = %1")
                              .arg(nr)),
                 210.0);
        QCOMPARE(RkBetrag(QStringLiteral("select R_SALDO from RECHNUNG where R_NR = %1").arg(nr)),
                 0.0);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHDET where RD_RNR = %1").arg(nr)),
                 3);
        // The deposit moved onto the invoice in place; the payment joined it.
        QCOMPARE(RkZahl(QStringLiteral("select Z_RNR from ZAHLUNG where Z_GUID = "
                                       "'{11111111-2222-3333-4444-555555555555}'")),
                 nr);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), 2);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from LEISTKONTO where LK_BUCHNR = %1 and "
                                       "LK_ABGERECHNET = 1 and LK_ABGERECHNETAUF = %2")
                            .arg(buchNr)
                            .arg(nr)),
                 3);
        QCOMPARE(RkZahl(QStringLiteral("select RES_STATUS from RES where RES_BUCHNR = %1")
                            .arg(buchNr)),
                 int(resCheckedOut));
    }

    // A walk-in invoice: its positions are chosen as soon as it shows; its first save writes a
    // booking of its own, which accounts and invoice carry.
    void aWalkInInvoiceGetsABookingOfItsOwn()
    {
        BillingEntry::ExecLeistKonten = [](QWidget *, TBuchung &b, int, int, bool, bool,
                                           TReserv *) {
            auto p = std::make_unique<TLeistKontoPos>();
            p->IsNew = true;
            p->Text = QStringLiteral("Kaffee");
            p->Summe = 3.5;
            p->Menge = 1;
            p->STKZ = 1;
            p->von = p->bis = TDateTime::Today();
            TLeistKontoPos *pos = b.Konten->GetKonto(b.Nr, -1, -1, 0, nullptr)->AddPos(std::move(p));
            pos->SetMarked(true);
            return true;
        };
        TdlgRechkonten dlg(nullptr, 0, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QTRY_COMPARE(RkZeilen(dlg), QStringList {"Kaffee"});
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Passantenrechnung: -1"));
        QCOMPARE(Child<QPushButton>(dlg, "btnGetRAnschr")->text(), QStringLiteral("Kunden wählen"));
        Msgs().QueueAnswer(mrNo); // no payment now
        Click(&dlg, "btnUpdate");
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
        const int buchNr = dlg.Buchung().Nr;
        QVERIFY(buchNr > 0);
        QCOMPARE(RkZahl(QStringLiteral("select BUCH_KNDNR from BUCH where BUCH_NR = %1").arg(buchNr)),
                 1);
        QCOMPARE(RkZahl(QStringLiteral("select R_BUCHNR from RECHNUNG")), buchNr);
        QCOMPARE(RkZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where LK_BUCHNR "
                                       "= %1")
                            .arg(buchNr)),
                 dlg.Rechnung().Data.Nr);
        QCOMPARE(RkBetrag(QStringLiteral("select R_SALDO from RECHNUNG")), 3.5);
        // The line names the account by the booking's new number.
        QCOMPARE(RkText(QStringLiteral("select RD_LSTKTOINFO from RECHDET")),
                 QStringLiteral("Buchung %1").arg(buchNr));
        // A walk-in invoice never offers the check-out.
        Msgs().Clear();
        Msgs().QueueAnswer(mrNo);
        Click(&dlg, "btnDruckeRech");
        QCOMPARE(Msgs().Texts(), QStringList {"Wurde die Rechnung ordnungsgemäß gedruckt?"});
        // The next walk-in invoice starts on a booking of its own again.
        Click(&dlg, "btnNewRech");
        QCOMPARE(dlg.Buchung().Nr, 0);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Passantenrechnung: -1"));
        QCOMPARE(RkZeilen(dlg), QStringList {"Kaffee"});
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
    }

    // Opened on a stored invoice: an unprinted one for changes, a printed one for browsing;
    // "Bearbeiten" refuses the printed one.
    void aPrintedInvoiceOpensForBrowsingOnly_data()
    {
        QTest::addColumn<bool>("printed");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("editMessages");
        QTest::newRow("unprinted") << false << int(TdlgRechkonten::rm_Edit) << QStringList();
        QTest::newRow("printed") << true << int(TdlgRechkonten::rm_Browse)
                                 << QStringList {"Die Rechnung wurde bereits gedruckt und kann "
                                                 "nicht mehr bearbeitet werden !"};
    }
    void aPrintedInvoiceOpensForBrowsingOnly()
    {
        QFETCH(bool, printed);
        const int nr = RkGespeicherteRechnung(RkBuchung());
        if (printed)
            RkSql(QStringLiteral("update RECHNUNG set R_FEST = 1 where R_NR = %1").arg(nr));
        auto dlg = TdlgRechkonten::FuerRechnung(nullptr, nr);
        QVERIFY(dlg->Oeffnen());
        dlg->show();
        QTEST(int(dlg->RechMode()), "mode");
        QCOMPARE(dlg->Rechnung().Data.Nr, nr);
        QCOMPARE(dlg->KNDNr(), 4);
        QCOMPARE(RkZeilen(*dlg), QStringList {"Zeitung"});
        QCOMPARE(Child<QTableWidget>(dlg.get(), "grdRechnungen")->currentRow(), 0);
        if (printed) {
            // Enabled by the hand of the test: the refusal stands on its own.
            Child<QPushButton>(dlg.get(), "btnEditRech")->setEnabled(true);
            Click(dlg.get(), "btnEditRech");
            QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Browse);
        }
        QTEST(Msgs().Texts(), "editMessages");
    }

    // Opened on one of several invoices of one booking (the overview's "Rechnung bearbeiten"
    // and double click), the dialog stands on that invoice and shows it, also after its
    // changes are discarded: rows "which" -> the invoice's place among the booking's.
    void opensTheInvoiceAskedFor_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 1;
        QTest::newRow("last") << 2;
    }
    void opensTheInvoiceAskedFor()
    {
        QFETCH(int, which);
        const QList<int> nummern = RkRechnungen(RkBuchung(), 3);
        auto dlg = TdlgRechkonten::FuerRechnung(nullptr, nummern[which]);
        QVERIFY(dlg->Oeffnen());
        dlg->show();
        auto *liste = Child<QTableWidget>(dlg.get(), "grdRechnungen");
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(dlg->Rechnung().Data.Nr, nummern[which]);
            QCOMPARE(liste->currentRow(), which);
            QCOMPARE(RkZeilen(*dlg), QStringList {QStringLiteral("Zeile %1").arg(which)});
            if (pass == 0) {
                QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Edit);
                Click(dlg.get(), "btnCancelEdit");
                QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Browse);
            }
        }
        QCOMPARE(Msgs().Texts(), QStringList());
    }

    // With number ranges on, a new invoice's first save (by "Speichern", or by a payment taken
    // at once) asks for its range and takes that range's next number; "Abbrechen" stores
    // nothing and takes no money. Without ranges nothing is asked and the number is the
    // format's. Rows: ranges on, an invoice stored before (0: none), the range picked (0:
    // "Abbrechen"), stored by a payment, the numbers of two new invoices in a row (none:
    // nothing stored).
    void aNewInvoiceTakesThePickedRangesNumber_data()
    {
        QTest::addColumn<bool>("ranges");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("pick");
        QTest::addColumn<bool>("pay");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("without ranges") << false << 0 << 0 << false << QList<int> {1, 2};
        QTest::newRow("without ranges, after a range's invoice")
            << false << 200004 << 0 << false << QList<int> {200005, 200006};
        QTest::newRow("range 2") << true << 0 << 2 << false << QList<int> {200000, 200001};
        QTest::newRow("range 1 after its stored invoice")
            << true << 100005 << 1 << false << QList<int> {100006, 100007};
        QTest::newRow("range 1, another range's invoice stored")
            << true << 200004 << 1 << false << QList<int> {100000, 100001};
        QTest::newRow("range 3, paid at once")
            << true << 0 << 3 << true << QList<int> {300000, 300001};
        QTest::newRow("nothing picked") << true << 0 << 0 << false << QList<int>();
        QTest::newRow("nothing picked for a payment") << true << 0 << 0 << true << QList<int>();
    }
    void aNewInvoiceTakesThePickedRangesNumber()
    {
        QFETCH(bool, ranges);
        QFETCH(int, before);
        QFETCH(int, pick);
        QFETCH(bool, pay);
        QFETCH(QList<int>, numbers);
        TKassenVarianten varianten = KassenVarianten();
        varianten.NumKreise = ranges;
        Kasse::SetVarianten(varianten);
        struct TZurueck
        {
            ~TZurueck() { Kasse::SetVarianten(TKassenVarianten()); }
        } zurueck;
        // An invoice of another booking.
        if (before > 0)
            RkSql(
                QStringLiteral("insert into RECHNUNG (R_NR, R_KNDNR, R_BUCHNR) values (%1, 1, -1)")
                    .arg(before));
        const int vorher = before > 0 ? 1 : 0;

        const int buchNr = RkBuchung();
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        for (int i = 0; i < 2; ++i) {
            RkPosition(10 + i, buchNr, QStringLiteral("Posten %1").arg(i), 20, -1);
            TModalDriver drive;
            drive
                .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
                .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
            if (ranges)
                drive.On(QStringLiteral("Dlg_BraskNumKreise"), [pick](QWidget *w) {
                    if (pick > 0) {
                        Child<QRadioButton>(w, QStringLiteral("rbKreis%1").arg(pick))->click();
                        RkOk(w, "pbUebernehmen");
                    } else {
                        RkOk(w, "pbAbbrechen");
                    }
                });
            Click(&dlg, "btnNewRech");
            QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
            if (pay) {
                Click(&dlg, "btnAddZahlung");
            } else {
                Msgs().QueueAnswer(mrNo); // no payment now
                Click(&dlg, "btnUpdate");
            }
            QVERIFY2(drive.Done(), qPrintable(drive.Pending()));
            if (numbers.isEmpty()) {
                // Still the new invoice, for a range to be picked at the next save.
                QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
                QCOMPARE(dlg.Rechnung().Data.Nr, -1);
                QCOMPARE(m_kasse.vorgeschlagen, QList<double>());
                QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), vorher);
                QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), 0);
                QCOMPARE(RkZahl(QStringLiteral("select count(*) from LEISTKONTO where "
                                               "LK_ABGERECHNET = 1")),
                         0);
                return;
            }
            if (pay)
                Click(&dlg, "btnUpdate");
            QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
            QCOMPARE(dlg.Rechnung().Data.Nr, numbers[i]);
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from LEISTKONTO where "
                                           "LK_ABGERECHNETAUF = %1")
                                .arg(numbers[i])),
                     1);
        }
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), vorher + 2);
    }

    // With number ranges on, saving a cancellation asks for its range as a new invoice does,
    // before its transaction (the original's row is free while the dialog waits), starting on
    // the range of the original (200005 of range 2) unless that one is full. When another desk
    // takes the range's last number between the pick and the save, the save is refused with
    // "OK" and the ranges are offered again. Rows: ranges on, a number stored before (299999:
    // range 2 full), the pick (-1: as it starts, 0: "Abbrechen", else that range), whether
    // another desk stores 299999 during the pick, the ranges the picks start on, the
    // cancellation's number (0: none stored).
    void aCancellationAsksForItsRange_data()
    {
        QTest::addColumn<bool>("ranges");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("pick");
        QTest::addColumn<bool>("meanwhile");
        QTest::addColumn<QList<int>>("startsOn");
        QTest::addColumn<int>("number");
        QTest::newRow("without ranges") << false << 0 << -1 << false << QList<int>() << 200006;
        QTest::newRow("the original's range") << true << 0 << -1 << false << QList<int> {2} << 200006;
        QTest::newRow("another range") << true << 0 << 1 << false << QList<int> {2} << 100000;
        QTest::newRow("the original's range full")
            << true << 299999 << -1 << false << QList<int> {1} << 100000;
        QTest::newRow("the original's range filled meanwhile")
            << true << 299998 << -1 << true << QList<int> {2, 1} << 100000;
        QTest::newRow("nothing picked") << true << 0 << 0 << false << QList<int> {2} << 0;
    }
    void aCancellationAsksForItsRange()
    {
        QFETCH(bool, ranges);
        QFETCH(int, before);
        QFETCH(int, pick);
        QFETCH(bool, meanwhile);
        QFETCH(QList<int>, startsOn);
        QFETCH(int, number);
        TRechNumFormat format;
        format.Startwert = 200005;
        QVERIFY(format.Save());
        const int buchNr = RkBuchung();
        const int nr = RkGespeicherteRechnung(buchNr);
        QCOMPARE(nr, 200005);
        RkSql(QStringLiteral("update RECHNUNG set R_FEST = 1 where R_NR = %1").arg(nr));
        if (before > 0)
            RkSql(
                QStringLiteral("insert into RECHNUNG (R_NR, R_KNDNR, R_BUCHNR) values (%1, 1, -1)")
                    .arg(before));
        const int rows = RkZahl(QStringLiteral("select count(*) from RECHNUNG"));
        RkKreise(ranges);
        TRechnung original;
        QVERIFY(original.Load(nr));
        auto buchung = std::make_unique<TBuchung>();
        Msgs().QueueAnswer(mrYes);
        std::unique_ptr<TRechnung> storno = TRechStorno(original, *buchung).Erzeugen();
        QVERIFY(storno);
        auto dlg = TdlgRechkonten::FuerStorno(nullptr, std::move(storno), std::move(buchung));
        QVERIFY(dlg->Oeffnen());
        dlg->show();
        Msgs().Clear();

        QSqlDatabase other = RkAndererPlatz();
        QList<int> gestartet;
        bool inTransaktion = false;
        bool frei = true;
        auto waehle = [&](QWidget *w) {
            gestartet << RkGewaehlterKreis(w);
            inTransaktion = inTransaktion || DDBasic->InTransaction();
            // Another desk stamps the original meanwhile: nothing holds its row.
            frei = frei
                && QSqlQuery(other).exec(
                    QStringLiteral("update RECHNUNG set R_AENDERDAT = R_AENDERDAT where R_NR = %1")
                        .arg(nr));
            if (meanwhile && gestartet.size() == 1)
                frei = frei
                    && QSqlQuery(other).exec(QStringLiteral(
                        "insert into RECHNUNG (R_NR, R_KNDNR, R_BUCHNR) values (299999, 1, -1)"));
            if (pick > 0)
                Child<QRadioButton>(w, qPrintable(QStringLiteral("rbKreis%1").arg(pick)))->click();
            RkOk(w, pick == 0 ? "pbAbbrechen" : "pbUebernehmen");
        };
        TModalDriver drive;
        for (int i = 0; i < startsOn.size(); ++i)
            drive.On(QStringLiteral("Dlg_BraskNumKreise"), waehle);
        Click(dlg.get(), "btnUpdate");
        QVERIFY2(drive.Done(), qPrintable(drive.Pending()));
        QCOMPARE(gestartet, startsOn);
        QVERIFY(!inTransaktion);
        QVERIFY(frei);
        if (meanwhile) {
            QCOMPARE(Msgs().Texts().size(), 1);
            QVERIFY(Msgs().Texts()[0].contains(QStringLiteral("\"Nummernkreis 2\" ist voll")));
            QCOMPARE(Msgs().Requests()[0].Buttons, int(mbOK));
        } else {
            QCOMPARE(Msgs().Texts(), QStringList());
        }
        if (number == 0) {
            // Still the unsaved cancellation, to be saved or discarded.
            QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Insert);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Erzeugte Storno-Rechnung"));
            QCOMPARE(dlg->Rechnung().Data.Nr, -1);
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), rows);
        } else {
            QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Browse);
            QCOMPARE(dlg->Rechnung().Data.Nr, number);
            QCOMPARE(
                RkZahl(
                    QStringLiteral("select R_STORNOVON from RECHNUNG where R_NR = %1").arg(number)),
                nr);
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")),
                     rows + (meanwhile ? 2 : 1));
        }
        other.close();
    }

    // When every range is full nothing can be picked: "Übernehmen" is disabled, the dialog
    // says why, and neither the payment nor the save goes on: no payment dialog, no money.
    void noRangeLeftTakesNoMoney()
    {
        for (int last : {199999, 299999, 399999})
            RkSql(
                QStringLiteral("insert into RECHNUNG (R_NR, R_KNDNR, R_BUCHNR) values (%1, 1, -1)")
                    .arg(last));
        RkKreise(true);
        const int buchNr = RkBuchung();
        RkPosition(10, buchNr, QStringLiteral("Posten"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QList<bool> uebernehmen, meldung;
        auto voll = [&](QWidget *w) {
            uebernehmen << Child<QPushButton>(w, "pbUebernehmen")->isEnabled();
            meldung << (w->findChild<QLabel *>(QStringLiteral("lbAlleVoll")) != nullptr);
            RkOk(w, "pbAbbrechen");
        };
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); })
            .On(QStringLiteral("Dlg_BraskNumKreise"), voll)
            .On(QStringLiteral("Dlg_BraskNumKreise"), voll);
        Click(&dlg, "btnNewRech");
        Click(&dlg, "btnAddZahlung");
        Msgs().QueueAnswer(mrNo); // no payment now
        Click(&dlg, "btnUpdate");
        QVERIFY2(drive.Done(), qPrintable(drive.Pending()));
        QCOMPARE(uebernehmen, (QList<bool> {false, false}));
        QCOMPARE(meldung, (QList<bool> {true, true}));
        QCOMPARE(m_kasse.vorgeschlagen, QList<double>());
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 3);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), 0);
    }

    // Another desk takes the last number of the picked range between the pick and the save:
    // the save is refused in a box with "OK" and the ranges are offered again, the full one no
    // longer. Picked again, the invoice is stored there, with the payment taken once. Not
    // picked, the payment taken stays in the window, and "Verwerfen" or closing the window
    // warns naming its amount before anything is dropped. Rows: stored by a payment, the range
    // picked again (0: "Abbrechen").
    void theLastNumberTakenMeanwhileOffersTheRangesAgain_data()
    {
        QTest::addColumn<bool>("pay");
        QTest::addColumn<int>("repick");
        QTest::newRow("saved, range 2 picked again") << false << 2;
        QTest::newRow("paid, range 2 picked again") << true << 2;
        QTest::newRow("saved, nothing picked again") << false << 0;
        QTest::newRow("paid, nothing picked again") << true << 0;
    }
    void theLastNumberTakenMeanwhileOffersTheRangesAgain()
    {
        QFETCH(bool, pay);
        QFETCH(int, repick);
        // Range 1 has one number left.
        RkSql(QStringLiteral(
            "insert into RECHNUNG (R_NR, R_KNDNR, R_BUCHNR) values (199998, 1, -1)"));
        RkKreise(true);
        const int buchNr = RkBuchung();
        RkPosition(10, buchNr, QStringLiteral("Posten"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QSqlDatabase other = RkAndererPlatz();
        QList<int> gestartet;
        bool kreis1Waehlbar = true;
        int zahlungenGezeigt = -1;
        bool genommen = false;
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); })
            .On(QStringLiteral("Dlg_BraskNumKreise"),
                [&](QWidget *w) {
                    gestartet << RkGewaehlterKreis(w);
                    genommen = QSqlQuery(other).exec(
                        QStringLiteral("insert into RECHNUNG (R_NR, R_KNDNR, R_BUCHNR) values "
                                       "(199999, 1, -1)"));
                    RkOk(w, "pbUebernehmen");
                })
            .On(QStringLiteral("Dlg_BraskNumKreise"), [&](QWidget *w) {
                gestartet << RkGewaehlterKreis(w);
                kreis1Waehlbar = Child<QRadioButton>(w, "rbKreis1")->isEnabled();
                zahlungenGezeigt = Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount();
                RkOk(w, repick > 0 ? "pbUebernehmen" : "pbAbbrechen");
            });
        Click(&dlg, "btnNewRech");
        Msgs().Clear();
        if (pay) {
            Click(&dlg, "btnAddZahlung");
        } else {
            Msgs().QueueAnswer(mrNo); // no payment now
            Click(&dlg, "btnUpdate");
        }
        QVERIFY2(drive.Done(), qPrintable(drive.Pending()));
        QVERIFY(genommen);
        QCOMPARE(gestartet, (QList<int> {1, 2}));
        QVERIFY(!kreis1Waehlbar);
        // The payment taken is in sight while the ranges are offered again.
        QCOMPARE(zahlungenGezeigt, pay ? 1 : 0);
        // The money was asked for once.
        QCOMPARE(m_kasse.vorgeschlagen, pay ? QList<double> {20} : QList<double>());
        const QList<TMsgRequest> &requests = Msgs().Requests();
        QCOMPARE(requests.size(), pay ? 1 : 2);
        QCOMPARE(requests.last().Text,
                 QStringLiteral("Fehler beim Speichern: Der Nummernkreis \"Nummernkreis 1\" ist "
                                "voll: bis 199.999 ist keine Nummer mehr frei. Bitte wählen Sie "
                                "einen anderen Nummernkreis oder legen Sie die Nummernkreise neu "
                                "fest."));
        QCOMPARE(requests.last().Buttons, int(mbOK));
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG where R_NR = 199999 and "
                                       "R_BUCHNR = -1")),
                 1);
        if (repick > 0) {
            QCOMPARE(dlg.Rechnung().Data.Nr, 200000);
            QCOMPARE(dlg.RechMode(), pay ? TdlgRechkonten::rm_Edit : TdlgRechkonten::rm_Browse);
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG where R_NR = 200000 and "
                                           "R_BUCHNR = %1")
                                .arg(buchNr)),
                     1);
            QCOMPARE(RkBetrag(QStringLiteral("select sum(Z_BETRAG) from ZAHLUNG where Z_RNR = "
                                             "200000")),
                     pay ? 20.0 : 0.0);
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), pay ? 1 : 0);
            other.close();
            return;
        }
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        QCOMPARE(dlg.Rechnung().Data.Nr, -1);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 2);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), 0);
        QCOMPARE(Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount(), pay ? 1 : 0);
        const QString warnung = QStringLiteral(
            "Eine kassierte Zahlung über 20,00 EUR ist nicht gespeichert. Wird die "
            "Rechnung verworfen, ist sie nirgends erfasst und der Betrag ist "
            "zurückzugeben.\nMöchten Sie die Rechnung behalten, um sie zu "
            "speichern?");
        if (pay) {
            // "Verwerfen", then closing: each warns, and "Ja", the default, keeps the payment.
            Msgs().Clear();
            Msgs().QueueAnswer(mrYes);
            Click(&dlg, "btnCancelEdit");
            QCOMPARE(Msgs().Texts(), QStringList {warnung});
            QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
            Msgs().Clear();
            Msgs().QueueAnswer(mrNo); // not saved
            Msgs().QueueAnswer(mrYes); // kept
            dlg.reject();
            QCOMPARE(
                Msgs().Texts(),
                (QStringList {QStringLiteral("Möchten Sie Änderungen der Rechnung speichern ?"),
                              warnung}));
            QVERIFY(dlg.isVisible());
            QCOMPARE(Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount(), 1);
            Msgs().Clear();
            Msgs().QueueAnswer(mrNo);
            Msgs().QueueAnswer(mrNo); // dropped knowingly
            dlg.reject();
            QCOMPARE(Msgs().Texts().size(), 2);
            QVERIFY(!dlg.isVisible());
        } else {
            // Nothing taken: discarded without a question.
            Msgs().Clear();
            Click(&dlg, "btnCancelEdit");
            QCOMPARE(Msgs().Texts(), QStringList());
            QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
        }
        other.close();
    }

    // The list of the person's invoices shows each one's number, date and sums, on either
    // database.
    void theInvoiceListShowsDateAndSums()
    {
        const QList<int> nummern = RkRechnungen(RkBuchung(), 2);
        RkSql(QStringLiteral("update RECHNUNG set R_DATUM = '%1' where R_NR = %2")
                  .arg(TDateTime::fromDate(QDate(2026, 12, 13)).toSqlText())
                  .arg(nummern[1]));
        auto dlg = TdlgRechkonten::FuerRechnung(nullptr, nummern[0]);
        QVERIFY(dlg->Oeffnen());
        dlg->show();
        auto *liste = Child<QTableWidget>(dlg.get(), "grdRechnungen");
        QCOMPARE(liste->rowCount(), 2);
        auto zeile = [liste](int r) {
            QStringList out;
            for (int c = 0; c < liste->columnCount(); ++c)
                out << (liste->item(r, c) ? liste->item(r, c)->text() : QString());
            return out;
        };
        QCOMPARE(zeile(0).mid(0, 2),
                 (QStringList {QString::number(nummern[0]),
                               TDateTime::Today().date().toString(QStringLiteral("dd.MM.yyyy"))}));
        QCOMPARE(zeile(1).mid(0, 2), (QStringList {QString::number(nummern[1]), "13.12.2026"}));
        QCOMPARE(zeile(1).value(4), QStringLiteral("10,00"));
    }

    // A cancellation invoice is seen before anything of it is stored: "Erzeugte
    // Storno-Rechnung", its lines, payments and fields fixed. Saved, it is stored with its
    // counter-positions and shown among the booking's invoices; discarded, nothing is stored.
    // Rows "save".
    void aCancellationInvoiceIsSeenBeforeItIsStored_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("discarded") << false;
    }
    void aCancellationInvoiceIsSeenBeforeItIsStored()
    {
        QFETCH(bool, save);
        const int buchNr = RkBuchung();
        const int nr = RkGespeicherteRechnung(buchNr);
        RkSql(QStringLiteral("update RECHNUNG set R_FEST = 1 where R_NR = %1").arg(nr));
        TRechnung original;
        QVERIFY(original.Load(nr));
        auto buchung = std::make_unique<TBuchung>();
        Msgs().QueueAnswer(mrYes);
        std::unique_ptr<TRechnung> storno = TRechStorno(original, *buchung).Erzeugen();
        QVERIFY(storno);
        auto dlg = TdlgRechkonten::FuerStorno(nullptr, std::move(storno), std::move(buchung));
        QVERIFY(dlg->Oeffnen());
        dlg->show();
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Erzeugte Storno-Rechnung"));
        QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Insert);
        QCOMPARE(RkZeilen(*dlg), QStringList {"Storno Zeitung"});
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 1);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from LEISTKONTO")), 1);
        for (const char *fest : {"btnLeistLogis", "btnEntfernen", "btnPosStorno", "btnAddZahlung",
                                 "btnDelZahlung", "btnGetRAnschr", "btnNewRech"})
            QVERIFY2(!Child<QPushButton>(dlg.get(), fest)->isEnabled(), fest);
        QVERIFY(!Child<QLineEdit>(dlg.get(), "edName1")->isEnabled());
        QVERIFY(Child<QPushButton>(dlg.get(), "btnUpdate")->isEnabled());
        QVERIFY(Child<QPushButton>(dlg.get(), "btnCancelEdit")->isEnabled());
        Msgs().Clear();
        Click(dlg.get(), save ? "btnUpdate" : "btnCancelEdit");
        QCOMPARE(Msgs().Texts(), QStringList());
        QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Browse);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Abrechnung von Buchung Nr.: %1").arg(buchNr));
        auto *liste = Child<QTableWidget>(dlg.get(), "grdRechnungen");
        if (!save) {
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 1);
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from LEISTKONTO")), 1);
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), 1);
            QCOMPARE(dlg->Rechnung().Data.Nr, nr);
            return;
        }
        const int storniert = dlg->Rechnung().Data.Nr;
        QCOMPARE(storniert, RkZahl(QStringLiteral("select max(R_NR) from RECHNUNG")));
        QVERIFY(storniert > nr);
        QCOMPARE(liste->currentRow(), 1);
        QCOMPARE(RkZeilen(*dlg), QStringList {"Storno Zeitung"});
        QCOMPARE(RkZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where LK_STORNO "
                                       "= 1")),
                 storniert);
        QCOMPARE(RkBetrag(QStringLiteral("select sum(Z_BETRAG) from ZAHLUNG where Z_RNR = %1")
                              .arg(storniert)),
                 -20.0);
        QCOMPARE(RkBetrag(QStringLiteral("select R_SALDO from RECHNUNG where R_NR = %1")
                              .arg(storniert)),
                 0.0);
    }

    // "Gedruckt" marks an invoice printed after the user's Yes (the flag alone), and never
    // clears the mark: rows "answer" -> stored flag, box enabled afterwards.
    void thePrintedBoxOnlyMarks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("fest");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("marked") << int(mrYes) << 1 << false;
        QTest::newRow("not confirmed") << int(mrNo) << 0 << true;
    }
    void thePrintedBoxOnlyMarks()
    {
        QFETCH(int, answer);
        const int buchNr = RkBuchung();
        const int nr = RkGespeicherteRechnung(buchNr);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        auto *box = Child<QCheckBox>(dlg, "cbDruck");
        QVERIFY(box->isEnabled());
        Msgs().QueueAnswer(answer);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QTEST(RkZahl(QStringLiteral("select R_FEST from RECHNUNG where R_NR = %1").arg(nr)), "fest");
        QCOMPARE(box->isChecked(), answer == mrYes);
        QTEST(box->isEnabled(), "enabled");
    }

    // "Ordnungsgemäß gedruckt?" Yes writes the flag alone: no balance question, the payments
    // keep their cash-desk closing, the header its stored content.
    void printedYesWritesTheFlagAlone()
    {
        const int buchNr = RkBuchung();
        const int nr = RkGespeicherteRechnung(buchNr);
        RkSql(QStringLiteral("update ZAHLUNG set Z_ABSCHLUSS = "
                             "'{99999999-2222-3333-4444-555555555555}' where Z_RNR = %1")
                  .arg(nr));
        // A balance left open (the payment was short) asks nothing on the way to final.
        RkSql(QStringLiteral("update RECHNUNG set R_SALDO = 5, R_NAME1 = 'Gespeichert' where R_NR "
                             "= %1")
                  .arg(nr));
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        Msgs().QueueAnswer(mrYes);
        Click(&dlg, "btnDruckeRech");
        QCOMPARE(Msgs().Texts().value(0), QStringLiteral("Wurde die Rechnung ordnungsgemäß "
                                                         "gedruckt?"));
        QVERIFY(!Msgs().Texts().join(' ').contains(QStringLiteral("Saldo")));
        QCOMPARE(RkZahl(QStringLiteral("select R_FEST from RECHNUNG where R_NR = %1").arg(nr)), 1);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_ABSCHLUSS = "
                                       "'{99999999-2222-3333-4444-555555555555}'")),
                 1);
        QCOMPARE(RkBetrag(QStringLiteral("select R_SALDO from RECHNUNG where R_NR = %1").arg(nr)),
                 5.0);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG where R_NAME1 = "
                                       "'Gespeichert'")),
                 1);
        // An already printed invoice asks nothing more.
        Msgs().Clear();
        Click(&dlg, "btnDruckeRech");
        QVERIFY(!Msgs().Texts().contains(QStringLiteral("Wurde die Rechnung ordnungsgemäß "
                                                        "gedruckt?")));
    }

    // Money taken is stored at once: discarding the new invoice afterwards loses neither the
    // payment nor the invoice it was taken on; a payment of a closed shift stays on it.
    void aPaymentTakenIsNeverOnlyInMemory()
    {
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        m_kasse.zahlt = 15;
        m_kasse.offenSeit = TDateTime::Now().addDays(1); // opened "later": the time is raised
        Click(&dlg, "btnAddZahlung");
        // The shift is closed meanwhile.
        RkSql(QStringLiteral("update ZAHLUNG set Z_ABSCHLUSS = "
                             "'{99999999-2222-3333-4444-555555555555}'"));
        Msgs().QueueAnswer(mrNo);
        Click(&dlg, "btnCancelEdit");
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 1);
        QCOMPARE(RkBetrag(QStringLiteral("select Z_BETRAG from ZAHLUNG")), 15.0);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_ZEITPUNKT = '%1'")
                            .arg(m_kasse.offenSeit.toSqlText())),
                 1);

        // In a closed shift: refused with its message, the payment stays.
        Click(&dlg, "btnEditRech");
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Edit);
        auto *zahlungen = Child<QTreeWidget>(dlg, "lvZahlungen");
        zahlungen->topLevelItem(0)->setSelected(true);
        Msgs().Clear();
        Click(&dlg, "btnDelZahlung");
        QCOMPARE(Msgs().Texts().size(), 1);
        QVERIFY(Msgs().Texts()[0].contains(QStringLiteral("Kassenabschluss")));
        QCOMPARE(zahlungen->topLevelItemCount(), 1);
    }

    // A save that fails leaves the dialog as it was (insert mode, no number, positions open),
    // and the next save stores it all.
    void aFailedSaveCanBeRepeated()
    {
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.simplified().startsWith(QStringLiteral("insert into RECHDET"), Qt::CaseInsensitive))
                throw EDatabaseError(QStringLiteral("Verbindung unterbrochen"));
        };
        Msgs().Clear();
        Msgs().QueueAnswer(mrNo); // no payment now
        Click(&dlg, "btnUpdate");
        BeforeSqlStatement = nullptr;
        QVERIFY(Msgs().Texts().value(1).startsWith(QStringLiteral("Fehler beim Speichern: ")));
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        QCOMPARE(dlg.Rechnung().Data.Nr, -1);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Rechnung Nr.: #NEU#"));
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from LEISTKONTO where LK_ABGERECHNET = 1")),
                 0);

        Msgs().QueueAnswer(mrNo);
        Click(&dlg, "btnUpdate");
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHDET")), 1);
        QCOMPARE(RkZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO")),
                 dlg.Rechnung().Data.Nr);
    }

    // Two workstations bill the same position: the one that saves second is refused, and its
    // invoice is not stored either.
    void aPositionBilledOnAnotherWorkstationIsRefused()
    {
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        {
            // The other workstation, on a connection of its own, invoices the position first.
            QSqlDatabase other = m_db->Db->OpenConnection(QStringLiteral("RkZweiterPlatz"));
            SqlRun(other, QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                         "LK_ABGERECHNETAUF = 77 where LK_POS = 1"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("RkZweiterPlatz"));
        Msgs().Clear();
        Msgs().QueueAnswer(mrNo);
        Click(&dlg, "btnUpdate");
        QVERIFY(Msgs().Texts().size() >= 2);
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        QCOMPARE(dlg.Rechnung().Data.Nr, -1);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);
        QCOMPARE(RkZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO")), 77);
    }

    // A payment on a stored invoice that cannot be stored (its insert, or the balance after
    // it, fails) waits with the invoice once: the next save stores it once. Rows "failing".
    void aFailedPaymentIsSavedOnce_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("payment") << "insert into ZAHLUNG";
        QTest::newRow("balance") << "update RECHNUNG set R_SALDO";
    }
    void aFailedPaymentIsSavedOnce()
    {
        QFETCH(QString, failing);
        const int nr = RkGespeicherteRechnung(RkBuchung());
        auto dlg = TdlgRechkonten::FuerRechnung(nullptr, nr);
        QVERIFY(dlg->Oeffnen());
        dlg->show();
        QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Edit);
        m_kasse.zahlt = 5;
        BeforeSqlStatement = [failing](const QString &sql) {
            if (sql.simplified().startsWith(failing, Qt::CaseInsensitive))
                throw EDatabaseError(QStringLiteral("Verbindung unterbrochen"));
        };
        Click(dlg.get(), "btnAddZahlung");
        BeforeSqlStatement = nullptr;
        QCOMPARE(Msgs().Texts().size(), 1);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_BETRAG = 5")), 0);
        QCOMPARE(Child<QTreeWidget>(dlg.get(), "lvZahlungen")->topLevelItemCount(), 2);
        Msgs().QueueAnswer(mrNo); // no further payment
        Click(dlg.get(), "btnUpdate");
        QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Browse);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1").arg(nr)),
                 2);
        QCOMPARE(RkBetrag(QStringLiteral("select R_SALDO from RECHNUNG where R_NR = %1").arg(nr)),
                 -5.0);
    }

    // Opened to write a deposit invoice, the dialog starts it by itself with every open
    // position chosen, the future ones too, and asks no split question.
    void aDepositInvoiceStartsByItself()
    {
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Logis"), 180, -2);
        RkPosition(2, buchNr, QStringLiteral("Parken"), 10, 1);
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        TdlgRechkonten dlg(nullptr, buchNr, true);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QTRY_COMPARE(RkZeilen(dlg), (QStringList {"Logis", "Parken"}));
        QCOMPARE(drive.Seen(), QStringList {"dlgLeistKonten"});
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
    }

    // Choosing another person while a new invoice is unsaved asks; Cancel keeps the person and
    // the invoice, No drops the invoice and shows the other person's (none).
    void changingThePersonAsksForUnsavedChanges()
    {
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        auto *personen = Child<QTreeWidget>(dlg, "tvPersonen");
        QTreeWidgetItem *gast = personen->topLevelItem(0)->child(0);
        Msgs().Clear();
        Msgs().QueueAnswer(mrCancel);
        personen->setCurrentItem(gast);
        QCOMPARE(personen->currentItem(), personen->topLevelItem(0));
        QCOMPARE(dlg.KNDNr(), 4);
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        QCOMPARE(RkZeilen(dlg), QStringList {"Zeitung"});
        Msgs().QueueAnswer(mrNo);
        personen->setCurrentItem(gast);
        QCOMPARE(dlg.KNDNr(), 2);
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
        QCOMPARE(RkZeilen(dlg), QStringList());
        QCOMPARE(Msgs().Texts().size(), 2);
    }

    // What cannot be opened says so: rows "how" -> whether the dialog shows, the message.
    void openingWhatIsMissing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<QString>("message");
        QTest::newRow("booking") << "booking" << true << "Fehler beim Laden der Konten !";
        QTest::newRow("invoice") << "invoice" << false << "Die Rechnung Nr. 999 wurde nicht gefunden.";
        QTest::newRow("walk-in customer")
            << "walk-in" << false
            << "Der Kunde \"Passant\" wurde gelöscht !\nDieser Vorgang erfolgte durch einen nicht "
               "zulässigen Eingriff in die Datenstruktur außerhalb des Programms.Um dieses "
               "Problem zu beheben kontaktieren Sie den Hersteller !";
    }
    void openingWhatIsMissing()
    {
        QFETCH(QString, how);
        std::unique_ptr<TdlgRechkonten> dlg;
        if (how == u"booking") {
            dlg = std::make_unique<TdlgRechkonten>(nullptr, 999, false);
        } else if (how == u"invoice") {
            dlg = TdlgRechkonten::FuerRechnung(nullptr, 999);
        } else {
            RkSql(QStringLiteral("delete from KND where KND_NR = 1"));
            dlg = std::make_unique<TdlgRechkonten>(nullptr, 0, false);
        }
        QTEST(dlg->Oeffnen(), "shows");
        QTEST(Msgs().Texts().value(0), "message");
        QCOMPARE(Msgs().Texts().size(), 1);
        QCOMPARE(dlg->RechMode() == TdlgRechkonten::rm_Browse, how == u"booking");
    }

    // A payment on a changed stored invoice (a line added, the remark changed) stores the
    // invoice with it, so that its stored balance matches its stored lines. "Zahlung buchen"
    // asks first, before any desk or drawer opens (here the desk is closed and would be
    // asked for): Yes stores the changes with the payment and shows the invoice as stored; No
    // takes no payment, opens nothing and leaves the changes unsaved for "Verwerfen". A
    // payment the save's own balance question asked for is not asked about again.
    void aPaymentOnAChangedInvoiceStoresItWhole_data()
    {
        QTest::addColumn<QString>("how"); // "Zahlung buchen" answered Yes or No, or "Speichern"
        QTest::newRow("Zahlung buchen, Ja") << "Ja";
        QTest::newRow("Zahlung buchen, Nein") << "Nein";
        QTest::newRow("Speichern, Saldo offen") << "Speichern";
    }
    void aPaymentOnAChangedInvoiceStoresItWhole()
    {
        QFETCH(QString, how);
        const int buchNr = RkBuchung();
        const int nr = RkGespeicherteRechnung(buchNr);
        RkPosition(2, buchNr, QStringLiteral("Sekt"), 30, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        Click(&dlg, "btnEditRech");
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Edit);
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnLeistLogis");
        QCOMPARE(RkZeilen(dlg), (QStringList {"Zeitung", "Sekt"}));
        auto *bemerkung = Child<QLineEdit>(dlg, "edBemerkung");
        Type(bemerkung, QStringLiteral("mit Sekt"));

        int kasseGefragt = 0;
        m_kasse.offen = false;
        BillingEntry::AskKasseOeffnen = [&] {
            ++kasseGefragt;
            m_kasse.offen = true;
            return true;
        };
        // Whether a desk or the payment dialog had opened when a question was shown.
        QStringList offenBeiFrage;
        Msgs().WhileShown = [&](const TMsgRequest &) {
            if (kasseGefragt > 0 || !m_kasse.vorgeschlagen.isEmpty())
                offenBeiFrage << QStringLiteral("Kasse oder Zahlung offen");
        };
        const int zahlungenVorher = RkZahl(QStringLiteral("select count(*) from ZAHLUNG"));
        m_kasse.vorgeschlagen.clear();
        Msgs().Clear();
        Msgs().QueueAnswer(how == u"Nein" ? mrNo : mrYes);
        Click(&dlg, how == u"Speichern" ? "btnUpdate" : "btnAddZahlung");
        Msgs().WhileShown = nullptr;
        QCOMPARE(offenBeiFrage, QStringList());
        QCOMPARE(Msgs().Texts(),
                 QStringList {how == u"Speichern"
                                  ? QStringLiteral("Der Saldo der Rechnung ist nicht "
                                                   "ausgeglichen.\nWollen Sie noch eine Zahlung "
                                                   "erfassen?")
                                  : QStringLiteral("Die Änderungen der Rechnung Nr. %1 sind noch "
                                                   "nicht gespeichert. Eine Zahlung wird mit der "
                                                   "ganzen Rechnung gespeichert, also auch mit "
                                                   "diesen Änderungen; \"Verwerfen\" nimmt sie "
                                                   "danach nicht mehr zurück.\nMöchten Sie die "
                                                   "Änderungen mit der Zahlung speichern?")
                                        .arg(nr)});
        QCOMPARE(Msgs().Requests().first().Buttons, int(mbYes | mbNo));

        const auto rechdet = [nr] {
            return RkZahl(QStringLiteral("select count(*) from RECHDET where RD_RNR = %1").arg(nr));
        };
        const auto gespeicherteBemerkung = [nr] {
            return RkText(
                QStringLiteral("select R_BEMERKUNG from RECHNUNG where R_NR = %1").arg(nr));
        };
        if (how == u"Nein") {
            QCOMPARE(kasseGefragt, 0);
            QVERIFY(m_kasse.vorgeschlagen.isEmpty());
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), zahlungenVorher);
            QCOMPARE(rechdet(), 1);
            QCOMPARE(gespeicherteBemerkung(), QString());
            // The changes wait in the window, and "Verwerfen" takes them back.
            QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Edit);
            QCOMPARE(RkZeilen(dlg), (QStringList {"Zeitung", "Sekt"}));
            QCOMPARE(bemerkung->text(), QStringLiteral("mit Sekt"));
            Click(&dlg, "btnCancelEdit");
            QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
            QCOMPARE(RkZeilen(dlg), QStringList {"Zeitung"});
            QCOMPARE(bemerkung->text(), QString());
            QCOMPARE(Msgs().Texts().size(), 1);
            QCOMPARE(
                RkZahl(QStringLiteral("select LK_ABGERECHNET from LEISTKONTO where LK_POS = 2")),
                0);
            return;
        }
        QCOMPARE(kasseGefragt, 1);
        QCOMPARE(m_kasse.vorgeschlagen, QList<double> {30.0});
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), zahlungenVorher + 1);
        QCOMPARE(rechdet(), 2);
        QCOMPARE(gespeicherteBemerkung(), QStringLiteral("mit Sekt"));
        QCOMPARE(RkBetrag(QStringLiteral("select R_SUMME_BRUTTO from RECHNUNG where R_NR = %1")
                              .arg(nr)),
                 50.0);
        QCOMPARE(RkBetrag(QStringLiteral("select R_SALDO from RECHNUNG where R_NR = %1").arg(nr)),
                 0.0);
        QCOMPARE(RkZahl(QStringLiteral("select LK_ABGERECHNETAUF from LEISTKONTO where LK_POS = 2")),
                 nr);
        if (how == u"Ja") {
            // Shown as stored, as after "Speichern".
            QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
            QCOMPARE(dlg.Rechnung().Data.Nr, nr);
            QCOMPARE(RkZeilen(dlg), (QStringList {"Zeitung", "Sekt"}));
            QCOMPARE(bemerkung->text(), QStringLiteral("mit Sekt"));
            QCOMPARE(Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount(), 2);
            QCOMPARE(Child<QLabel>(dlg, "lbSaldo")->text(), QStringLiteral("Saldo: 0,00"));
        }
        Msgs().Clear();
        Click(&dlg, "btnCancelEdit");
        QCOMPARE(Msgs().Texts(), QStringList());
        QCOMPARE(rechdet(), 2);
        QCOMPARE(RkZeilen(dlg), (QStringList {"Zeitung", "Sekt"}));
    }

    // A desk that stays closed takes no payment: the payment dialog never opens.
    void aClosedDeskTakesNoPayment()
    {
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        m_kasse.offen = false;
        Click(&dlg, "btnAddZahlung");
        QVERIFY(m_kasse.vorgeschlagen.isEmpty());
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
    }

    // The desk closed at another workstation after the window found it open: the save refuses
    // the payment, the window says that it was not booked and asks to open the desk, and on
    // Yes stores the invoice with it; on No it says again that the payment was not booked,
    // which waits in the window, unstored, marked so in the list and the balance.
    // "Speichern" with the waiting payment on the desk still closed asks again the same way.
    void aDeskClosedMeanwhileIsOpenedOnAsk_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("thenSave"); // after No: "", "opened", "left closed"
        QTest::newRow("opened") << true << "";
        QTest::newRow("left closed") << false << "";
        QTest::newRow("left closed, saved and opened") << false << "opened";
        QTest::newRow("left closed, saved and left closed") << false << "left closed";
    }
    void aDeskClosedMeanwhileIsOpenedOnAsk()
    {
        QFETCH(bool, opens);
        QFETCH(QString, thenSave);
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        int asked = 0;
        BillingEntry::AskKasseOeffnen = [&] {
            ++asked;
            return opens && Kasse::Oeffnen(1);
        };
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        TKassenAbschluss elsewhere;
        QVERIFY(Kasse::Abschliessen(1, elsewhere));
        m_kasse.zahlt = 20;
        Msgs().Clear();
        Click(&dlg, "btnAddZahlung");
        const QString nichtGebucht = ZahlungNichtGebucht(QStringLiteral("20,00 EUR"));
        const QString refused = QStringLiteral("Die Kasse 1 wurde an einem anderen Arbeitsplatz "
                                               "abgeschlossen. ")
            + nichtGebucht;
        QCOMPARE(asked, 1);
        const QStringList said = opens
            ? QStringList {refused}
            : QStringList {refused, RkZahlungWartet(QStringLiteral("20,00 EUR"), 1)};
        QCOMPARE(Msgs().Texts(), said);
        if (!thenSave.isEmpty()) {
            opens = thenSave == u"opened";
            Msgs().Clear();
            Click(&dlg, "btnUpdate");
            QCOMPARE(asked, 2);
            QCOMPARE(Msgs().Texts(), opens ? said.first(1) : said);
        }
        const bool stored = opens;
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), stored ? 1 : 0);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), stored ? 1 : 0);
        auto *zahlungen = Child<QTreeWidget>(dlg, "lvZahlungen");
        QCOMPARE(zahlungen->topLevelItemCount(), 1);
        QCOMPARE(zahlungen->topLevelItem(0)->text(1),
                 stored ? QStringLiteral("Bar") : QStringLiteral("Bar (nicht gebucht)"));
        QCOMPARE(Child<QLabel>(dlg, "lbSumZahl")->text(),
                 stored ? QStringLiteral("Sum. Zahl.: 20,00") : QStringLiteral("Sum. Zahl.: 0,00"));
        QCOMPARE(Child<QLabel>(dlg, "lbSaldo")->text(),
                 stored ? QStringLiteral("Saldo: 0,00")
                        : QStringLiteral("Saldo: 20,00 (nicht gebucht: 20,00 EUR)"));
        QCOMPARE(dlg.RechMode(),
                 !stored                  ? TdlgRechkonten::rm_Insert
                     : thenSave.isEmpty() ? TdlgRechkonten::rm_Edit
                                          : TdlgRechkonten::rm_Browse);
        if (stored) {
            TKassenStand stand;
            QVERIFY(Kasse::LoadStand(1, stand));
            QVERIFY(stand.Offen);
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_ABSCHLUSS = "
                                           "'%1'")
                                .arg(elsewhere.Guid)),
                     0);
        }
    }

    // A stored invoice with a payment waiting, unstored, for its desk: discarding the changes
    // warns that the payment is then in no record (not that the invoice goes, which stays stored
    // with its first payment); "Ja", the default, keeps the changes, "Nein" drops them, and the
    // stored invoice and payment stay as they were.
    void discardingAStoredInvoiceWithAWaitingPayment()
    {
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        m_kasse.zahlt = 5;
        Click(&dlg, "btnAddZahlung");
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Edit);
        const int nr = dlg.Rechnung().Data.Nr;
        QVERIFY(nr > 0);
        TKassenAbschluss elsewhere;
        QVERIFY(Kasse::Abschliessen(1, elsewhere));
        m_kasse.zahlt = 15;
        Msgs().Clear();
        Click(&dlg, "btnAddZahlung");
        QCOMPARE(Msgs().Texts().last(), RkZahlungWartet(QStringLiteral("15,00 EUR"), 1));
        QCOMPARE(Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount(), 2);

        const QString warnung = QStringLiteral(
            "Eine kassierte Zahlung über 15,00 EUR ist nicht gespeichert. Werden die Änderungen "
            "der Rechnung verworfen, ist die Zahlung nirgends erfasst und der Betrag ist "
            "zurückzugeben.\nMöchten Sie die Änderungen behalten, um sie zu speichern?");
        Msgs().Clear();
        Msgs().QueueAnswer(mrYes);
        Click(&dlg, "btnCancelEdit");
        QCOMPARE(Msgs().Texts(), QStringList {warnung});
        QCOMPARE(Msgs().Requests().first().Buttons, int(mbYes | mbNo));
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Edit);
        QCOMPARE(Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount(), 2);

        Msgs().Clear();
        Msgs().QueueAnswer(mrNo);
        Click(&dlg, "btnCancelEdit");
        QCOMPARE(Msgs().Texts(), QStringList {warnung});
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
        QCOMPARE(dlg.Rechnung().Data.Nr, nr);
        QCOMPARE(Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount(), 1);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 1);
        QCOMPARE(RkBetrag(QStringLiteral("select sum(Z_BETRAG) from ZAHLUNG where Z_RNR = %1")
                              .arg(nr)),
                 5.0);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), 1);
    }

    // A payment refused for good (its desk not set up) leaves the window: the refusal says to
    // hand it back, list and balance show no payment, and once the desk is set up the invoice
    // is saved without it. Rows "wartet": the payment first waited for its closed desk, which
    // was removed before "Speichern".
    void aPaymentRefusedForGoodLeavesTheWindow_data()
    {
        QTest::addColumn<bool>("wartet");
        QTest::newRow("paid on a desk not set up") << false;
        QTest::newRow("waiting, its desk removed") << true;
    }
    void aPaymentRefusedForGoodLeavesTheWindow()
    {
        QFETCH(bool, wartet);
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        m_kasse.kasse = 9;
        auto *zahlungen = Child<QTreeWidget>(dlg, "lvZahlungen");
        if (wartet)
            RkSql(QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values (9, "
                                 "'Kasse 9', 0)"));
        Msgs().Clear();
        Click(&dlg, "btnAddZahlung");
        if (wartet) {
            const QString nichtGebucht = ZahlungNichtGebucht(QStringLiteral("20,00 EUR"));
            QCOMPARE(Msgs().Texts(),
                     (QStringList {QStringLiteral("Die Kasse 9 wurde an einem anderen "
                                                  "Arbeitsplatz abgeschlossen. ")
                                       + nichtGebucht,
                                   RkZahlungWartet(QStringLiteral("20,00 EUR"), 9)}));
            QCOMPARE(zahlungen->topLevelItemCount(), 1);
            RkSql(QStringLiteral("delete from KASSE where KS_NR = 9"));
            Msgs().Clear();
            Click(&dlg, "btnUpdate");
        }
        QCOMPARE(Msgs().Texts(),
                 QStringList {KasseFehlt(9, ZahlungZurueck(QStringLiteral("20,00 EUR")))});
        QCOMPARE(zahlungen->topLevelItemCount(), 0);
        QCOMPARE(Child<QLabel>(dlg, "lbSaldo")->text(), QStringLiteral("Saldo: 20,00"));
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);

        // The desk is set up; the invoice is saved, without the money handed back.
        RkSql(QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS, KS_OFFENSEIT) values "
                             "(9, 'Kasse 9', 1, '2000-01-01 00:00:00.000')"));
        Msgs().Clear();
        Msgs().QueueAnswer(mrNo); // no payment now
        Click(&dlg, "btnUpdate");
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Browse);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 1);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), 0);
        QCOMPARE(Child<QLabel>(dlg, "lbSaldo")->text(), QStringLiteral("Saldo: 20,00"));
    }

    // Bad input changes nothing: an invoice without lines is neither saved nor takes a payment.
    void anInvoiceWithoutLinesIsRefused_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("save") << "btnUpdate";
        QTest::newRow("payment") << "btnAddZahlung";
    }
    void anInvoiceWithoutLinesIsRefused()
    {
        QFETCH(QString, button);
        const int buchNr = RkBuchung();
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        Msgs().Clear();
        Click(&dlg, qPrintable(button));
        QCOMPARE(Msgs().Texts(), QStringList {"Die Rechnung enthält keine Positionen.\nSie kann "
                                              "nicht gespeichert werden."});
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);
        QVERIFY(m_kasse.vorgeschlagen.isEmpty());
    }

    // A window opened before another workstation deleted its booking: "Speichern" and "Zahlung
    // buchen" say that the booking was deleted and store nothing; a payment taken is handed back
    // and leaves the window. Rows: the button, and whether the lines were picked before the
    // deletion (else "Neu" finds none, and no drawer opens).
    void anInvoiceOfABookingDeletedMeanwhile_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("picked");
        QTest::newRow("save, deleted before Neu") << "btnUpdate" << false;
        QTest::newRow("payment, deleted before Neu") << "btnAddZahlung" << false;
        QTest::newRow("save, deleted after the lines were picked") << "btnUpdate" << true;
        QTest::newRow("payment, deleted after the lines were picked") << "btnAddZahlung" << true;
    }
    void anInvoiceOfABookingDeletedMeanwhile()
    {
        QFETCH(QString, button);
        QFETCH(bool, picked);
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        const auto deleteElsewhere = [&] {
            QSqlDatabase other = RkAndererPlatz();
            for (const char *where : {"LEISTKONTO where LK_BUCHNR", "RES where RES_BUCHNR",
                                      "BUCHGAST where BG_BUCHNR", "BUCH where BUCH_NR"})
                SqlRun(other, QStringLiteral("delete from %1 = %2")
                                  .arg(QLatin1StringView(where))
                                  .arg(buchNr));
        };
        if (!picked)
            deleteElsewhere();
        TModalDriver drive;
        if (picked)
            drive.On(QStringLiteral("dlgLeistKonten"),
                     [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); });
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        QVERIFY2(drive.Done(), qPrintable(drive.Pending()));
        QCOMPARE(RkZeilen(dlg), picked ? QStringList {"Zeitung"} : QStringList());
        if (picked)
            deleteElsewhere();
        Msgs().Clear();
        const bool payment = button == u"btnAddZahlung";
        QStringList texts;
        if (picked && !payment) {
            Msgs().QueueAnswer(mrNo); // no payment with the save
            texts << QStringLiteral("Der Saldo der Rechnung ist nicht ausgeglichen.\nWollen Sie "
                                    "noch eine Zahlung erfassen?");
        }
        texts << QStringLiteral("Die Rechnung wurde nicht gespeichert.")
                + (picked && payment ? u' ' + ZahlungZurueck(QStringLiteral("20,00 EUR"))
                                     : QString())
                + QStringLiteral(" Die Buchung Nr. %1 wurde inzwischen gelöscht. Bitte legen "
                                 "Sie die Buchung bei Bedarf neu an.")
                      .arg(buchNr);
        Click(&dlg, qPrintable(button));
        QCOMPARE(Msgs().Texts(), texts);
        QCOMPARE(m_kasse.vorgeschlagen, picked && payment ? QList<double> {20} : QList<double>());
        QCOMPARE(Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount(), 0);
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        for (const char *table : {"RECHNUNG", "RECHDET", "ZAHLUNG", "BUCH", "LEISTKONTO"})
            QCOMPARE(RkZahl(QStringLiteral("select count(*) from %1").arg(QLatin1StringView(table))),
                     0);
    }

    // The window edits an invoice that another workstation prints and cancels meanwhile:
    // "Zahlung buchen" finds it cancelled, and the payment dialog, which opens the drawer,
    // never opens; the pair still nets to zero.
    void aPaymentOnAnInvoiceCancelledMeanwhileOpensNoDrawer()
    {
        const int buchNr = RkBuchung();
        const int nr = RkGespeicherteRechnung(buchNr);
        auto dlg = TdlgRechkonten::FuerRechnung(nullptr, nr);
        QVERIFY(dlg->Oeffnen());
        dlg->show();
        QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Edit);
        const int storno = RkStornoAnderswo(nr);
        QVERIFY(storno > nr);
        m_kasse.vorgeschlagen.clear();
        Msgs().Clear();
        Click(dlg.get(), "btnAddZahlung");
        QCOMPARE(Msgs().Texts(),
                 QStringList {QStringLiteral("Die Rechnung Nr. %1 ist storniert und nimmt keine "
                                             "Zahlung mehr an.")
                                  .arg(nr)});
        QVERIFY(m_kasse.vorgeschlagen.isEmpty());
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from ZAHLUNG")), 2);
        QCOMPARE(RkBetrag(QStringLiteral("select sum(R_SALDO) from RECHNUNG")), 0.0);
    }

    // A stored cancellation mirrors its original whole: it opens for browsing, and
    // "Bearbeiten" is refused with the reason, so that none of its payments or lines can be
    // removed.
    void aStoredCancellationIsNotEdited()
    {
        const int buchNr = RkBuchung();
        const int nr = RkGespeicherteRechnung(buchNr);
        const int storno = RkStornoAnderswo(nr);
        QVERIFY(storno > nr);
        auto dlg = TdlgRechkonten::FuerRechnung(nullptr, storno);
        QVERIFY(dlg->Oeffnen());
        dlg->show();
        QCOMPARE(dlg->Rechnung().Data.Nr, storno);
        QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Browse);
        Msgs().Clear();
        Click(dlg.get(), "btnEditRech");
        QCOMPARE(Msgs().Texts(),
                 QStringList {"Die Rechnung ist eine Stornorechnung und kann "
                              "nicht bearbeitet werden !"});
        QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Browse);
        for (const char *b : {"btnDelZahlung", "btnAddZahlung", "btnUpdate"})
            QVERIFY2(!Child<QPushButton>(dlg.get(), b)->isEnabled(), b);
        QCOMPARE(
            RkZahl(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = %1").arg(storno)), 1);
    }

    // Marked printed from a copy that lacks another desk's payment, the invoice becomes final as
    // stored, and the window shows it so: both payments and the stored balance, in the list
    // too. Rows: "Drucken" with its question, or the box "Gedruckt".
    void markedPrintedShowsTheStoredInvoice_data()
    {
        QTest::addColumn<bool>("drucken");
        QTest::newRow("Drucken") << true;
        QTest::newRow("Gedruckt") << false;
    }
    void markedPrintedShowsTheStoredInvoice()
    {
        QFETCH(bool, drucken);
        const int buchNr = RkBuchung();
        const int nr = RkGespeicherteRechnung(buchNr);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QCOMPARE(dlg.Rechnung().Data.Nr, nr);
        QVERIFY(RkZahlungAnderswo(nr, 5));
        Msgs().QueueAnswer(mrYes);
        auto *box = Child<QCheckBox>(dlg, "cbDruck");
        if (drucken)
            Click(&dlg, "btnDruckeRech");
        else
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QCOMPARE(RkZahl(QStringLiteral("select R_FEST from RECHNUNG where R_NR = %1").arg(nr)), 1);
        QVERIFY(dlg.Rechnung().Data.Fest);
        QVERIFY(box->isChecked());
        QCOMPARE(Child<QTreeWidget>(dlg, "lvZahlungen")->topLevelItemCount(), 2);
        QCOMPARE(Child<QLabel>(dlg, "lbSaldo")->text(), QStringLiteral("Saldo: -5,00"));
        auto *liste = Child<QTableWidget>(dlg, "grdRechnungen");
        QCOMPARE(liste->item(liste->currentRow(), 0)->text().toInt(), nr);
        QCOMPARE(liste->item(liste->currentRow(), 5)->text(), QStringLiteral("-5,00"));
    }

    // Closing with unsaved changes asks; Cancel keeps the dialog, No drops the invoice and the
    // invoiced marks of its positions.
    void closingAsksForUnsavedChanges()
    {
        const int buchNr = RkBuchung();
        RkPosition(1, buchNr, QStringLiteral("Zeitung"), 20, -1);
        TdlgRechkonten dlg(nullptr, buchNr, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        TModalDriver drive;
        drive.On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnAlleWaehlen"); })
            .On(QStringLiteral("dlgLeistKonten"), [](QWidget *w) { RkOk(w, "btnOK"); });
        Click(&dlg, "btnNewRech");
        Msgs().Clear();
        Msgs().QueueAnswer(mrCancel);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.RechMode(), TdlgRechkonten::rm_Insert);
        Msgs().QueueAnswer(mrNo);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(Msgs().Texts(), (QStringList {"Möchten Sie Änderungen der Rechnung speichern ?",
                                               "Möchten Sie Änderungen der Rechnung speichern ?"}));
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from RECHNUNG")), 0);
        QCOMPARE(RkZahl(QStringLiteral("select count(*) from LEISTKONTO where LK_ABGERECHNET = 1")),
                 0);
        QVERIFY(!dlg.Buchung().Konten);
    }
};

QTEST_MAIN(TestDlgRechkonten)
#include "tst_dlgrechkonten.moc"
