/*
 * Tests the cash desk from its payment dialog up to the desk window, including movements booked on
 * a desk whose state changes at another workstation, and the desk chosen per user. Each test sets
 * up its own database, then calls the window's slots or clicks its buttons. Modal dialogs block
 * the caller, so a TModalDriver with the steps for the dialog must exist before the call that
 * opens it, and answers to message boxes are queued beforehand too. Results are checked three
 * ways: the window's list and buttons, the recorded message texts and the rows in the database.
 * Desk number, variants and device settings are global, so tests that change them have to put them
 * back or rely on init().
 */
#include "billing/kasse.h"
#include "billing/kassengeraete.h"
#include "billing/ptypair.h"
#include "billing/rechnung.h"
#include "billing/ui/dlgzahlung.h"
#include "billing/ui/frmkasse.h"
#include "billing/ui/frmkassenbericht.h"
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/currencycalc.h"
#include "foundation/settings/inifile.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/users/useradmin.h"
#include "masterdata/ui/dlguservorgabe.h"
#include "masterdata/uservorgabe.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Looks the child up by object name at any depth. A missing name ends the whole test program
// through qFatal, so callers can use the result without a null check.
template<class T> T *KasseChild(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

// Sends a real mouse press and release, so a disabled button does not react, just as for a user.
void KasseClick(QWidget *w, const char *name)
{
    QTest::mouseClick(KasseChild<QPushButton>(w, name), Qt::LeftButton);
}

// Sets the value directly instead of typing it, so the spin box's own range and number of decimals
// apply to it.
void KasseTypeAmount(QWidget *dlg, double v)
{
    auto *e = KasseChild<QDoubleSpinBox>(dlg, "edBetrag");
    e->setValue(v);
}

// Reads the first field without checking that there is a row. It is meant for queries such as
// "select count(*)", which return one row even for an empty table.
int KasseRows(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

// The hotel's lead currency, as the company row sets it.
void KasseLead()
{
    // Without a global calculator this does nothing, so the test's data module has to be built
    // before the call.
    if (CurrencyCalc)
        CurrencyCalc->SetFirstCurr(QStringLiteral("EUR"));
}

// Opens desk 1 by writing its row directly, without Kasse::Oeffnen and without any message, so a
// test can start with an open shift and an empty message list.
void OpenKasseUiDesk()
{
    auto q = DDBasic->NewCommand(QStringLiteral(
        "update KASSE set KS_STATUS = 1, KS_OFFENSEIT = :SEIT where KS_NR = 1"));
    // The shift starts 3600000 ms, one hour, before now. A movement booked during the test is thus
    // clearly later than the opening, which lets datedIntoAClosedShift tell the two times apart.
    q->SetParam(QStringLiteral("SEIT"),
                RowValue(TDateTime::fromMSecs(TDateTime::Now().msecs() - 3600000)));
    q->ExecSQL();
}

// Another workstation opens desk 1 (an open shift stays) and puts 30 in.
void OpenedElsewhereWithCashIn()
{
    // A failed QVERIFY in this helper returns to the caller, which carries on; the test is still
    // reported as failed.
    QVERIFY(Kasse::Oeffnen(1));
    TZahlungsPos einlage;
    einlage.Init();
    einlage.Typ = Z_EINLAGE;
    // Both amounts are set to the same 30, the one in the payment's currency and the one in the
    // desk's, since no conversion is involved.
    einlage.Betrag = einlage.FWBetrag = 30;
    einlage.Kasse = 1;
    QVERIFY(Kasse::Bewegung(einlage));
}

} // namespace

// The slots can run in any order: a slot creates its database itself, and the one setting that
// init() resets is the desk number.
class tst_FrmKasse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Runs before each test and each data row. The desk number is global and
    // missingDeskClosesTheWindow leaves it at 9, a desk that does not exist, so it goes back to 1
    // here.
    void init() { Kasse::SetUserKasseNr(1); }

    // The dialog's answers: OK books, Esc and "Abbrechen" cancel, incomplete input asks, a
    // negative expense is refused and the dialog stays.
    void paymentDialog_data()
    {
        QTest::addColumn<int>("typ");
        QTest::addColumn<double>("betrag");
        QTest::addColumn<QString>("how"); // "ok", "esc", "cancel"
        QTest::addColumn<QList<int>>("answers"); // to the messages, in order
        QTest::addColumn<bool>("booked");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("messages");
        // The amount is entered as a positive number and an expense is stored with a minus sign,
        // 20 becoming -20. A receipt keeps its sign.
        QTest::newRow("expense") << int(Z_AUSGABE) << 20.0 << "ok" << QList<int>{} << true << -20.0 << 0;
        QTest::newRow("receipt") << int(Z_EINNAHME) << 12.5 << "ok" << QList<int>{} << true << 12.5 << 0;
        QTest::newRow("Esc cancels") << int(Z_EINNAHME) << 12.5 << "esc" << QList<int>{} << false << 0.0 << 0;
        QTest::newRow("Abbrechen") << int(Z_EINLAGE) << 12.5 << "cancel" << QList<int>{} << false << 0.0 << 0;
        // The question about the amount 0 offers to cancel: Yes closes the dialog without booking,
        // No returns to it. Neither books anything, and both rows expect exactly one message.
        QTest::newRow("amount 0, cancel it")
            << int(Z_EINNAHME) << 0.0 << "ok" << QList<int>{mrYes} << false << 0.0 << 1;
        QTest::newRow("amount 0, keep editing")
            << int(Z_EINNAHME) << 0.0 << "ok" << QList<int>{mrNo} << false << 0.0 << 1;
        QTest::newRow("negative expense refused")
            << int(Z_AUSGABE) << -20.0 << "ok" << QList<int>{mrOk} << false << 0.0 << 1;
    }
    void paymentDialog()
    {
        QFETCH(int, typ);
        QFETCH(double, betrag);
        QFETCH(QString, how);
        QFETCH(QList<int>, answers);
        QFETCH(bool, booked);
        QFETCH(double, stored);
        QFETCH(int, messages);
        TTestDataModule m;
        KasseLead();
        for (int a : answers)
            m.Env.Msgs().QueueAnswer(a);
        TZahlungsPos pos;
        pos.Init();
        bool stillOpen = false;
        QString caption;
        // The steps run while ExecZahlung is waiting for the dialog, so the driver and the
        // variables it captures by reference have to be set up before that call.
        TModalDriver driver([&](QWidget *dlg) {
            caption = dlg->windowTitle();
            KasseTypeAmount(dlg, betrag);
            if (how == u"esc")
                QTest::keyClick(dlg, Qt::Key_Escape);
            else if (how == u"cancel")
                KasseClick(dlg, "btnAbbrechen");
            else
                KasseClick(dlg, "btnOK");
            // After No to the zero question, or after a refused negative expense, OK leaves the
            // dialog open. It is cancelled here, since otherwise ExecZahlung would wait for ever.
            stillOpen = dlg->isVisible();
            if (stillOpen)
                KasseClick(dlg, "btnAbbrechen");
        });
        const bool ok = ExecZahlung(nullptr, TZahlungsTyp(typ), pos);
        QCOMPARE(ok, booked);
        QCOMPARE(m.Env.Msgs().Texts().size(), messages);
        if (booked) {
            QCOMPARE(pos.Betrag, stored);
            QCOMPARE(pos.Kasse, 1);
        }
        // The caption is set only in the driver's steps. An empty one means that no dialog was
        // shown, a case the cancel rows would otherwise accept, because they expect "not booked"
        // anyway.
        QVERIFY(!caption.isEmpty());
    }

    // With the drawer and display switched on, only a confirmed cash payment opens the drawer;
    // the display shows each confirmed payment, and a cancelled one leaves both alone.
    void paymentDialogDevices_data()
    {
        QTest::addColumn<QString>("zahlart");
        QTest::addColumn<double>("betrag");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("drawer");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        // Both display lines are padded on the left to 20 characters: ten spaces and "Barzahlung",
        // then eleven spaces and "EUR 12,50". The display shows "Barzahlung" for the payment type
        // "Bar".
        QTest::newRow("cash") << "Bar" << 12.5 << "ok" << QByteArray("\x1B\x34") << "          Barzahlung"
                              << "           EUR 12,50";
        // A confirmed card payment is shown on the display, but the drawer must receive no byte.
        QTest::newRow("card") << "EC-Karte" << 30.0 << "ok" << QByteArray() << "            EC-Karte"
                              << "           EUR 30,00";
        QTest::newRow("amount 0 cancelled") << "Bar" << 0.0 << "ok" << QByteArray() << "" << "";
        QTest::newRow("Esc") << "Bar" << 12.5 << "esc" << QByteArray() << "" << "";
    }
    void paymentDialogDevices()
    {
        QFETCH(QString, zahlart);
        QFETCH(double, betrag);
        QFETCH(QString, how);
        QFETCH(QByteArray, drawer);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        TTestDataModule m;
        KasseLead();
        // Two pseudo terminals take the place of the serial ports: the application writes to their
        // device names and the test reads what arrived at the other end.
        TPtyPair drawerPty, displayPty;
        QVERIFY(drawerPty.Ok() && displayPty.Ok());
        {
            // The drawer gets its port from the ini file while the display is configured through
            // the global KassenDisplayParams, so the two are set up differently. The file has to
            // be saved before the dialog opens.
            TIniFile ini(DM->IniFileName());
            QVERIFY(ini.Load());
            ini.WriteBool(QStringLiteral("Kassenschublade"), QStringLiteral("Enabled"), true);
            ini.WriteString(QStringLiteral("Kassenschublade"), QStringLiteral("Port"),
                            drawerPty.Device());
            QVERIFY(ini.Save());
        }
        {
            // Changes a copy of the current variants and sets it as a whole, so the other variants
            // keep their values.
            TKassenVarianten v = KassenVarianten();
            v.Geraete = true;
            Kasse::SetVarianten(v);
        }
        KassenDisplayParams.Enabled = true;
        KassenDisplayParams.Port = displayPty.Device();
        // Clearing the display writes to it. Reading that output away here leaves only what the
        // payment itself sends for the comparison below.
        ClearKassenDisplay();
        displayPty.Read();
        // Queued for every row, but only the amount 0 leads to a question; there Yes cancels the
        // payment.
        m.Env.Msgs().QueueAnswer(mrYes);
        TZahlungsPos pos;
        pos.Init();
        TModalDriver driver([&](QWidget *dlg) {
            auto *cb = KasseChild<QComboBox>(dlg, "cbZahlart");
            cb->setCurrentIndex(cb->findText(zahlart));
            KasseTypeAmount(dlg, betrag);
            if (how == u"esc")
                QTest::keyClick(dlg, Qt::Key_Escape);
            else
                KasseClick(dlg, "btnOK");
        });
        // The return value is not needed: these rows judge a payment by what reached the two
        // devices.
        ExecZahlung(nullptr, Z_EINNAHME, pos);
        {
            // The devices are switched off before the first comparison. A failing QCOMPARE leaves
            // the function at once and would let later tests run with ports that no longer exist.
            TKassenVarianten v = KassenVarianten();
            v.Geraete = false;
            Kasse::SetVarianten(v);
        }
        KassenDisplayParams = TKassenDisplayParams();
        QCOMPARE(drawerPty.Read(), drawer);
        const QByteArray shown = displayPty.Read();
        // An empty line1 stands for "nothing was sent at all". Otherwise one leading byte 0x0C is
        // expected, followed by both lines with no separator between them.
        QCOMPARE(shown, line1.isEmpty() ? QByteArray()
                                        : QByteArray("\x0C") + line1.toLatin1() + line2.toLatin1());
    }

    // The captions and which fields show per kind.
    void paymentDialogKinds()
    {
        TTestDataModule m;
        KasseLead();
        // One row per kind of payment. The last flag says whether the payment type box shows; the
        // purpose field is expected in exactly the opposite case.
        const struct
        {
            TZahlungsTyp typ;
            const char *caption;
            bool zahlart;
        } kinds[] = {{Z_EINNAHME, "Einnahme verbuchen", true},
                     {Z_AUSGABE, "Ausgabe verbuchen", false},
                     {Z_EINLAGE, "Einlage verbuchen", false},
                     {Z_ENTNAHME, "Entnahme verbuchen", false},
                     {Z_ANZAHLUNG, "Anzahlung verbuchen", true}};
        for (const auto &k : kinds) {
            TZahlungsPos pos;
            pos.Betrag = 30;
            TdlgZahlung dlg(nullptr, k.typ, pos);
            // Shown without a modal loop, so no driver is needed. The dialog has to be shown
            // because isVisible() is false for every child of a hidden window.
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QString::fromUtf8(k.caption));
            QCOMPARE(KasseChild<QComboBox>(&dlg, "cbZahlart")->isVisible(), k.zahlart);
            QCOMPARE(KasseChild<QLineEdit>(&dlg, "edZweck")->isVisible(), !k.zahlart);
            // Only the deposit on a booking arrives with a fixed amount; for the other kinds the
            // amount can be edited.
            QCOMPARE(KasseChild<QDoubleSpinBox>(&dlg, "edBetrag")->isReadOnly(), k.typ == Z_ANZAHLUNG);
            QCOMPARE(KasseChild<QLabel>(&dlg, "lblSaldo")->text(), QStringLiteral("30,00"));
            // Active payment types by name.
            QCOMPARE(KasseChild<QComboBox>(&dlg, "cbZahlart")->itemText(0), QStringLiteral("Bar"));
        }
    }

    // The desk as a receptionist uses it: open, an expense, a cash deposit, the interim report,
    // the closing with its report; the list shows what no closing covers.
    void deskWindow()
    {
        TTestDataModule m;
        KasseLead();
        // The desk starts closed in a new test database. The checks before the first click record
        // that state: only opening is possible, and no opening time is shown.
        TfrmKasse w;
        w.show();
        QVERIFY(!w.Stand().Offen);
        QVERIFY(KasseChild<QPushButton>(&w, "btnKasseOffen")->isEnabled());
        QVERIFY(!KasseChild<QPushButton>(&w, "btnAusgabe")->isEnabled());
        QCOMPARE(KasseChild<QLabel>(&w, "lblOffenSeit")->text(), QStringLiteral("---"));
        QCOMPARE(KasseChild<QLabel>(&w, "lblKasse")->text(), QStringLiteral("Kasse: 1 Rezeption"));

        KasseClick(&w, "btnKasseOffen");
        QVERIFY(w.Stand().Offen);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList{"Die Kasse ist eröffnet."});
        QVERIFY(KasseChild<QPushButton>(&w, "btnAusgabe")->isEnabled());
        QVERIFY(!KasseChild<QPushButton>(&w, "btnKasseOffen")->isEnabled());

        {
            // Each dialog gets a driver of its own in its own block, so that its steps cannot
            // reach the next dialog.
            TModalDriver driver([](QWidget *dlg) {
                KasseTypeAmount(dlg, 20);
                KasseChild<QLineEdit>(dlg, "edZweck")->setText(QStringLiteral("Blumen"));
                KasseClick(dlg, "btnOK");
            });
            w.btnAusgabeClick();
        }
        {
            TModalDriver driver([](QWidget *dlg) {
                KasseTypeAmount(dlg, 100);
                KasseClick(dlg, "btnOK");
            });
            w.btnEinlageClick();
        }
        // Cancel writes nothing.
        {
            TModalDriver driver([](QWidget *dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
            w.btnEntnahmeClick();
        }
        // The expense and the cash put in are listed; the withdrawal cancelled with Esc is not.
        // The expense entered as 20 appears as -20.
        QCOMPARE(w.Bewegungen().Count(), 2);
        QCOMPARE(w.Bewegungen().RowAt(0).Betrag, -20.0);
        QCOMPARE(w.Bewegungen().RowAt(0).Zweck, QStringLiteral("Blumen"));

        QStringList interim;
        {
            TModalDriver driver([&](QWidget *dlg) {
                auto *r = qobject_cast<TfrmKassenbericht *>(dlg);
                // The totals are read while the report is open, as the dialog exists only then. If
                // another dialog comes up, r is null, nothing is collected, and the dialog is
                // still closed below so the test does not hang.
                for (int i = 0; r && i < r->Summen().Count(); ++i)
                    interim << ZahlungsTypBezPl(r->Summen().RowAt(i).Typ);
                KasseClick(dlg, "btnSchliessen");
            });
            w.btnZwischenberichtClick();
        }
        QCOMPARE(interim, (QStringList{"Ausgaben", "Einlagen"}));

        // Removes the message from the opening and queues the Yes for the closing, which asks
        // first.
        m.Env.Msgs().Clear();
        m.Env.Msgs().QueueAnswer(mrYes);
        QString closedReport;
        {
            TModalDriver driver([&](QWidget *dlg) {
                auto *r = qobject_cast<TfrmKassenbericht *>(dlg);
                if (r)
                    closedReport = r->Bericht().Abschluss;
                KasseClick(dlg, "btnSchliessen");
            });
            w.btnKasseSchliessenClick();
        }
        QVERIFY(!w.Stand().Offen);
        // The list shows movements that no closing covers, so it is empty now. The single row in
        // KASSENABSCHLUSS also shows that the interim report before it stored no closing.
        QCOMPARE(w.Bewegungen().Count(), 0);
        QVERIFY(!closedReport.isEmpty());
        QCOMPARE(KasseRows(QStringLiteral("select count(*) from KASSENABSCHLUSS")), 1);
        QVERIFY(!KasseChild<QPushButton>(&w, "btnAusgabe")->isEnabled());
        w.close();
    }

    // A closing that leaves a movement dated after its bound (stored ahead by an older version)
    // says so before its cash report opens, and the window still lists the movement as open.
    void closingSaysWhatItLeftOpenBeforeTheReport()
    {
        TTestDataModule m;
        KasseLead();
        OpenKasseUiDesk();
        // 86400000 ms is one day, so the movement lies after any moment at which this test can
        // close the desk.
        const TDateTime ahead = TDateTime::fromMSecs(TDateTime::Now().msecs() + 86400000);
        // Written straight into the table to get the future date in, without passing through the
        // payment dialog or Kasse::Bewegung.
        auto q = DDBasic->NewCommand(QStringLiteral(
            "insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_BETRAG, Z_FWBETRAG, "
            "Z_FREMDWRG, Z_WRG) values (0, :ZEIT, 1, 1, 40, 40, 'EUR', 'EUR')"));
        q->SetParam(QStringLiteral("ZEIT"), RowValue(ahead));
        q->ExecSQL();
        TfrmKasse w;
        w.show();
        QCOMPARE(w.Bewegungen().Count(), 1);
        m.Env.Msgs().Clear();
        m.Env.Msgs().QueueAnswer(mrYes);
        QStringList saidBeforeReport;
        {
            TModalDriver driver([&](QWidget *dlg) {
                // The messages are copied while the report is on the screen. A notice shown only
                // after the report would be missing from this copy, which is how the test proves
                // the order.
                if (qobject_cast<TfrmKassenbericht *>(dlg))
                    saidBeforeReport = m.Env.Msgs().Texts();
                KasseClick(dlg, "btnSchliessen");
            });
            w.btnKasseSchliessenClick();
        }
        // The closing's own question comes first and the notice about the movement second, so the
        // notice is checked at index 1.
        QCOMPARE(saidBeforeReport.size(), 2);
        const QString day = ahead.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        QVERIFY2(saidBeforeReport[1].startsWith(
                     QStringLiteral("Eine Bewegung der Kasse 1 ist auf den %1 datiert, später als "
                                    "dieser Abschluss reicht")
                         .arg(day)),
                 qPrintable(saidBeforeReport[1]));
        QVERIFY2(saidBeforeReport[1].contains(QStringLiteral("\nEinnahmen: 40,00 EUR\n")),
                 qPrintable(saidBeforeReport[1]));
        // The desk does close, yet the movement stays in the list because the closing did not
        // cover it.
        QVERIFY(!w.Stand().Offen);
        QCOMPARE(w.Bewegungen().Count(), 1);
        w.close();
    }

    // A receipt on an invoice appends the payment and the new balance, also on a printed one.
    void receiptOnInvoice()
    {
        TTestDataModule m(QString(),
                          {"insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_SUMME_BRUTTO, R_SALDO, "
                           "R_FEST) values (7, -1, 1, 80, 80, 1)"});
        KasseLead();
        OpenKasseUiDesk();
        TfrmKasse w;
        w.show();
        {
            // The receipt goes through two dialogs, first the invoice selection and then the
            // payment, so the steps are registered by the dialogs' object names.
            TModalDriver driver;
            driver.On(QStringLiteral("dlgRechAuswahl"), [](QWidget *dlg) { KasseClick(dlg, "pbOK"); })
                .On(QStringLiteral("dlgZahlung"), [](QWidget *dlg) {
                    // The open balance is proposed.
                    QCOMPARE(KasseChild<QDoubleSpinBox>(dlg, "edBetrag")->value(), 80.0);
                    KasseTypeAmount(dlg, 50);
                    KasseClick(dlg, "btnOK");
                });
            w.btnEinnahmeClick();
        }
        QCOMPARE(w.Bewegungen().Count(), 1);
        QCOMPARE(w.Bewegungen().RowAt(0).RNr, 7);
        TRechnung r;
        QVERIFY(r.Load(7));
        // The balance goes from 80 to 30 after a payment of 50, although the invoice is marked as
        // printed (R_FEST 1). Loading it afresh shows that both the balance and the payment were
        // stored.
        QCOMPARE(r.Data.Saldo, 30.0);
        QCOMPARE(int(r.Data.Zahlungen.Liste.size()), 1);
        w.close();
    }

    // With editable payment dates a receipt or a movement dated 40 days back, into a shift
    // that is closed and may be exported, counts from the open shift's start; one dated today
    // keeps its time.
    void datedIntoAClosedShift_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<bool>("atOpening");
        QTest::newRow("receipt on an invoice") << "btnEinnahme" << 40 << true;
        QTest::newRow("cash put in") << "btnEinlage" << 40 << true;
        QTest::newRow("cash put in today") << "btnEinlage" << 0 << false;
    }
    void datedIntoAClosedShift()
    {
        QFETCH(QString, button);
        QFETCH(int, daysBack);
        QFETCH(bool, atOpening);
        TTestDataModule m(
            QString(),
            {"insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_SUMME_BRUTTO, R_SALDO, "
             "R_FEST) values (7, -1, 1, 80, 80, 1)"});
        KasseLead();
        OpenKasseUiDesk();
        TKassenVarianten v = KassenVarianten();
        v.ZahlungsDatum = true;
        Kasse::SetVarianten(v);
        // Runs on every way out of the test, including a failed check. The guard holds its own
        // copy of the variants, so it does not depend on other local variables.
        auto restore = qScopeGuard([v]() mutable {
            v.ZahlungsDatum = false;
            Kasse::SetVarianten(v);
        });
        TKassenStand stand;
        // Reads the shift's start before booking. It is the time expected for a movement dated
        // before the shift.
        QVERIFY(Kasse::LoadStand(1, stand));
        TfrmKasse w;
        w.show();
        const QDate day = QDate::currentDate().addDays(-daysBack);
        {
            TModalDriver driver;
            // Only a receipt asks for an invoice first; the cash put in goes straight to the
            // payment dialog.
            if (button == u"btnEinnahme")
                driver.On(QStringLiteral("dlgRechAuswahl"),
                          [](QWidget *dlg) { KasseClick(dlg, "pbOK"); });
            driver.On(QStringLiteral("dlgZahlung"), [day](QWidget *dlg) {
                KasseChild<TDDDateEdit>(dlg, "edDatum")->SetDate(day);
                KasseTypeAmount(dlg, 50);
                KasseClick(dlg, "btnOK");
            });
            if (button == u"btnEinnahme")
                w.btnEinnahmeClick();
            else
                w.btnEinlageClick();
            QVERIFY(driver.Done());
        }
        auto q = DDBasic->NewQuery(QStringLiteral("select Z_ZEITPUNKT from ZAHLUNG"));
        q->Open();
        QVERIFY(!q->Eof());
        const TDateTime stored = q->AsDateTime(QStringLiteral("Z_ZEITPUNKT"));
        q->Close();
        if (atOpening) {
            // The shift began an hour ago, so a date 40 days back lies before it and is replaced
            // by the exact opening time. In the other branch the date is today's, and the stored
            // time must lie after the opening.
            QCOMPARE(stored, stand.OffenSeit);
        } else {
            QCOMPARE(stored.date(), day);
            QVERIFY(stored > stand.OffenSeit);
        }
        // The window lists it as stored.
        QCOMPARE(w.Bewegungen().Count(), 1);
        // The window has to show the time that was stored, not the date that was entered.
        QCOMPARE(w.Bewegungen().RowAt(0).Zeitpunkt, stored);
        w.close();
    }

    // The desk closed at another workstation while this window still shows it open: the save
    // refuses the movement, the window shows the desk closed, says that the amount was not
    // booked and asks to open the desk; on Yes the movement is stored in the new shift, on No
    // nothing is and the window says so again. A desk that another workstation opened while
    // the question was shown shows open afterwards, with what was booked there.
    void deskClosedElsewhereIsOpenedOnAsk_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("reopenedElsewhere");
        QTest::newRow("expense, opened") << "btnAusgabe" << int(mrYes) << false;
        QTest::newRow("expense, left closed") << "btnAusgabe" << int(mrNo) << false;
        QTest::newRow("receipt on an invoice, opened") << "btnEinnahme" << int(mrYes) << false;
        QTest::newRow("receipt on an invoice, left closed") << "btnEinnahme" << int(mrNo) << false;
        // In the rows with the last flag set, the desk gets opened by someone else while the
        // question is on the screen, so even after No it ends up open.
        QTest::newRow("expense, opened elsewhere meanwhile, No")
            << "btnAusgabe" << int(mrNo) << true;
        QTest::newRow("expense, opened elsewhere meanwhile, Yes")
            << "btnAusgabe" << int(mrYes) << true;
    }
    void deskClosedElsewhereIsOpenedOnAsk()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        QFETCH(bool, reopenedElsewhere);
        TTestDataModule m(
            QString(),
            {"insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_SUMME_BRUTTO, R_SALDO, "
             "R_FEST) values (7, -1, 1, 80, 80, 1)"});
        KasseLead();
        OpenKasseUiDesk();
        TfrmKasse w;
        w.show();
        QVERIFY(w.Stand().Offen);
        TKassenAbschluss elsewhere;
        // Closes the desk directly in the database while the window is open. The window is not
        // told, so it still offers the buttons, and the save is the first step to find the desk
        // closed.
        QVERIFY(Kasse::Abschliessen(1, elsewhere));
        const QString question = QStringLiteral("Die Kasse ist noch nicht eröffnet worden. Soll "
                                                "dies jetzt durchgeführt werden ?");
        if (reopenedElsewhere)
            m.Env.Msgs().WhileShown = [&](const TMsgRequest &r) {
                // The hook runs for the messages shown, and the notice comes before the question.
                // Without this comparison the desk would already be opened during the notice, and
                // the question might not come.
                if (r.Text != question)
                    return;
                OpenedElsewhereWithCashIn();
            };
        // The first answer belongs to the notice that nothing was booked, the second to the
        // question whether to open the desk. The order has to match the order of the messages.
        m.Env.Msgs().QueueAnswer(mrOk);
        m.Env.Msgs().QueueAnswer(answer);
        {
            TModalDriver driver;
            if (button == u"btnEinnahme")
                driver.On(QStringLiteral("dlgRechAuswahl"),
                          [](QWidget *dlg) { KasseClick(dlg, "pbOK"); });
            driver.On(QStringLiteral("dlgZahlung"), [](QWidget *dlg) {
                KasseTypeAmount(dlg, 50);
                KasseClick(dlg, "btnOK");
            });
            if (button == u"btnEinnahme")
                w.btnEinnahmeClick();
            else
                w.btnAusgabeClick();
            QVERIFY(driver.Done());
        }
        const bool opened = answer == mrYes;
        const QString movement = button == u"btnEinnahme" ? QStringLiteral("Die Einnahme über "
                                                                           "50,00 EUR")
                                                          : QStringLiteral("Die Ausgabe über "
                                                                           "50,00 EUR");
        QStringList said {QStringLiteral("Die Kasse 1 wurde an einem anderen Arbeitsplatz "
                                         "abgeschlossen. %1 wurde nicht gebucht.")
                              .arg(movement),
                          question};
        // After No a third message repeats that the movement was not booked; after Yes the notice
        // and the question are all that is shown.
        if (!opened)
            said << movement + QStringLiteral(" wurde nicht gebucht.");
        QCOMPARE(m.Env.Msgs().Texts(), said);
        // Either way of opening is enough: Yes in this window, or the other workstation while the
        // question was shown.
        const bool open = opened || reopenedElsewhere;
        QCOMPARE(w.Stand().Offen, open);
        QCOMPARE(KasseChild<QPushButton>(&w, "btnAusgabe")->isEnabled(), open);
        QCOMPARE(KasseChild<QLabel>(&w, "lblOffenSeit")->text() != u"---", open);
        // Counts the movement of this window and the 30 put in elsewhere. Yes with the desk opened
        // elsewhere gives 2, No with the desk opened elsewhere gives 1, and a plain No gives 0.
        const int booked = (opened ? 1 : 0) + (reopenedElsewhere ? 1 : 0);
        QCOMPARE(KasseRows(QStringLiteral("select count(*) from ZAHLUNG")), booked);
        QCOMPARE(w.Bewegungen().Count(), booked);
        // This window books last, so its movement is the last row, at index 1 when the 30 from
        // elsewhere comes first. It must belong to the new shift and not date from before its
        // start.
        if (opened)
            QVERIFY(w.Bewegungen().RowAt(booked - 1).Zeitpunkt >= w.Stand().OffenSeit);
        TRechnung r;
        QVERIFY(r.Load(7));
        // Only a booked receipt lowers the balance, from 80 to 30. An expense, or a receipt that
        // was refused, leaves it at 80.
        QCOMPARE(r.Data.Saldo, opened && button == u"btnEinnahme" ? 30.0 : 80.0);
        w.close();
    }

    // "Kasseneröffnung" on a desk that another workstation opened meanwhile keeps that shift and
    // lists what was booked there since.
    void openingShowsWhatWasBookedElsewhere()
    {
        TTestDataModule m;
        KasseLead();
        TfrmKasse w;
        w.show();
        QVERIFY(!w.Stand().Offen);
        OpenedElsewhereWithCashIn();
        TKassenStand there;
        QVERIFY(Kasse::LoadStand(1, there));
        // The window has not read the desk again yet, so it knows nothing of the 30 booked
        // elsewhere; the click below makes it reload.
        QCOMPARE(w.Bewegungen().Count(), 0);
        KasseClick(&w, "btnKasseOffen");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Die Kasse ist eröffnet."});
        QVERIFY(w.Stand().Offen);
        // The same start time shows that the click joined the running shift. A new start would
        // leave the 30 that was put in before it outside the shift.
        QCOMPARE(w.Stand().OffenSeit, there.OffenSeit);
        QCOMPARE(w.Bewegungen().Count(), 1);
        QCOMPARE(w.Bewegungen().RowAt(0).Betrag, 30.0);
        w.close();
    }

    // An invoice cancelled at another workstation after the pick list was read: loaded, it is
    // found cancelled, and the payment dialog, which opens the drawer, never opens.
    void cancelledSinceThePickTakesNoReceipt()
    {
        TTestDataModule m(
            QString(),
            {"insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_SUMME_BRUTTO, R_SALDO, "
             "R_FEST) values (7, -1, 1, 80, 80, 1)"});
        KasseLead();
        OpenKasseUiDesk();
        TfrmKasse w;
        w.show();
        TModalDriver driver;
        driver.On(QStringLiteral("dlgRechAuswahl"), [](QWidget *dlg) {
            // Invoice 8 refers to 7 through R_STORNOVON and so cancels it. It is inserted from
            // within the selection dialog, after its list was read, which still offers invoice 7
            // when OK is clicked.
            DDBasic
                ->NewCommand(QStringLiteral(
                    "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_SUMME_BRUTTO, R_SALDO, "
                    "R_STORNOVON) values (8, -1, 1, -80, -80, 7)"))
                ->ExecSQL();
            KasseClick(dlg, "pbOK");
        });
        // Confirms the payment dialog should it open after all. The test then fails at the list of
        // dialogs seen instead of waiting for ever.
        driver.OnEvery([](QWidget *dlg) {
            if (dlg->objectName() == u"dlgZahlung")
                KasseClick(dlg, "btnOK");
        });
        w.btnEinnahmeClick();
        QCOMPARE(driver.Seen(), QStringList {QStringLiteral("dlgRechAuswahl")});
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Rechnung Nr. 7 ist storniert und nimmt keine "
                                             "Zahlung mehr an.")});
        QCOMPARE(KasseRows(QStringLiteral("select count(*) from ZAHLUNG")), 0);
        QCOMPARE(w.Bewegungen().Count(), 0);
        w.close();
    }

    void missingDeskClosesTheWindow()
    {
        TTestDataModule m;
        KasseLead();
        // There is no desk 9 in the database, so the window finds nothing to load and closes
        // itself on showing.
        Kasse::SetUserKasseNr(9);
        auto *w = new TfrmKasse;
        // The window is on the heap because it deletes itself on closing. The QPointer becomes
        // null at that moment and so shows the deletion without touching a dead object.
        QPointer<TfrmKasse> alive(w);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList{"Kasseninformationen konnten nicht geladen werden. Bitte überprüfen "
                             "Sie die Einstellungen."});
        // The deletion may happen only when events are processed, so the check is repeated for a
        // while instead of being made once.
        QTRY_VERIFY(!alive);
        QVERIFY(!AskKasseOeffnenAnswersYes(m));
    }

    // The user's desk: first login works at desk 1, choosing a desk replaces the desk row alone
    // and closes an open cash-desk window.
    void userDesk()
    {
        TTestDataModule m(QString(), {"insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values (2, 'Bar', 0)"});
        LoadUserKasse(QStringLiteral("ANNA"));
        QCOMPARE(UserKasseNr(), 1);
        const QString guid = UserGuid(QStringLiteral("ANNA"));
        QVERIFY(!guid.isEmpty());
        // The user name is matched without regard to case: "anna" gives the same GUID and adds no
        // second row to USERS.
        QCOMPARE(UserGuid(QStringLiteral("anna")), guid);
        QCOMPARE(KasseRows(QStringLiteral("select count(*) from USERS")), 1);
        // Another default of the user stays when the desk changes.
        auto q = DDBasic->NewCommand(QStringLiteral(
            "insert into USERVORGABE (USVG_USERTYP, USVG_USER, USVG_EIGTYP, USVG_EIG, "
            "USVG_EIGVALUE) values ('{00000000-0000-0000-0000-000000000000}', :U, 'Drucker', "
            "'Standard', 'A4')"));
        q->SetParam(QStringLiteral("U"), guid);
        q->ExecSQL();
        // Saved twice on purpose. The count of 2 below is the printer default and one desk row, so
        // the second save replaced the first and neither touched the printer.
        QVERIFY(SaveUserKasse(guid, 2));
        QVERIFY(SaveUserKasse(guid, 2));
        LoadUserKasse(QStringLiteral("ANNA"));
        QCOMPARE(UserKasseNr(), 2);
        QCOMPARE(KasseRows(QStringLiteral("select count(*) from USERVORGABE")), 2);
        // Desk number 0 is refused and the desk in use stays at 2.
        QVERIFY(!SetUserKasse(0));
        QCOMPARE(UserKasseNr(), 2);

        // Stored values that are no desk number give desk 1.
        for (const char *bad : {"0", "-3", "abc", ""}) {
            // Overwrites the value in the user's one desk row with zero, a negative number, text
            // or nothing. Loading must fall back to desk 1 for each of them, without an error.
            auto u = DDBasic->NewCommand(QStringLiteral(
                "update USERVORGABE set USVG_EIGVALUE = :V where USVG_EIGTYP = 'Rezeptionskasse'"));
            u->SetParam(QStringLiteral("V"), QString::fromLatin1(bad));
            u->ExecSQL();
            LoadUserKasse(QStringLiteral("ANNA"));
            QCOMPARE(UserKasseNr(), 1);
        }
    }

    void userDeskDialog()
    {
        TTestDataModule m(QString(), {"insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values (2, 'Bar', 0)"});
        TUserVerw users(m.Env.Home());
        TUser anna;
        anna.UserID = QStringLiteral("ANNA");
        users.CurrentUser = &anna;
        UserAdmin = &users;
        // Declared after the manager and the user, so it runs before they are destroyed and
        // UserAdmin never points to a dead object.
        const auto noUser = qScopeGuard([] { UserAdmin = nullptr; });
        TfrmKasse *kasse = new TfrmKasse;
        kasse->setAttribute(Qt::WA_DeleteOnClose);
        kasse->show();
        QPointer<TfrmKasse> alive(kasse);
        {
            TDlgUserVorgabe dlg;
            dlg.show();
            auto *cb = KasseChild<QComboBox>(&dlg, "cbKasse");
            QCOMPARE(cb->currentText(), QStringLiteral("Rezeption"));
            // The desk in use: nothing changes, the window stays.
            dlg.KasseUebernehmen();
            QVERIFY(alive);
            // The entries carry the desk number as their data. Searching by number is needed here
            // because names need not be unique.
            cb->setCurrentIndex(cb->findData(2));
            dlg.KasseUebernehmen();
            QCOMPARE(UserKasseNr(), 2);
        }
        // Taking over another desk closes the open desk window, which then deletes itself once
        // events are processed.
        QTRY_VERIFY(!alive);
        QCOMPARE(KasseRows(QStringLiteral("select count(*) from USERS")), 1);
        // A desk that no longer exists: the first desk shows and is taken on leaving.
        Kasse::SetUserKasseNr(9);
        {
            TDlgUserVorgabe dlg;
            dlg.show();
            // Desk 9 is not in the list, so the box shows the first entry. Accepting the dialog
            // without choosing anything makes that entry, desk 1, the user's desk.
            QCOMPARE(KasseChild<QComboBox>(&dlg, "cbKasse")->currentText(), QStringLiteral("Rezeption"));
            dlg.accept();
        }
        QCOMPARE(UserKasseNr(), 1);
    }

private:
    // Answers Yes to the question whether to open the desk and returns false only if the opening
    // failed with exactly two messages shown. The caller, on the missing desk 9, expects that
    // false; a successful opening or another number of messages gives true and fails its check.
    bool AskKasseOeffnenAnswersYes(TTestDataModule &m)
    {
        m.Env.Msgs().Clear();
        m.Env.Msgs().QueueAnswer(mrYes);
        const bool ok = AskKasseOeffnen();
        return ok || m.Env.Msgs().Texts().size() != 2;
    }
};

// The moc include after this line is needed because the class with Q_OBJECT is defined in this
// .cpp file and not in a header.
QTEST_MAIN(tst_FrmKasse)
#include "tst_frmkasse.moc"
