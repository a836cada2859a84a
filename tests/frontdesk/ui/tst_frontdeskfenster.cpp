#include "billing/ui/billingentries.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/kasseoffen.h"
#include "common/bookingfixture.h"
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/zahlungtexte.h"
#include "common/widgettest.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/ui/controls/dateedit.h"
#include "frontdesk/frontdeskvarianten.h"
#include "frontdesk/ui/dlgbuchung.h"
#include "frontdesk/ui/dlgcheckinout.h"
#include "frontdesk/ui/frmdeposit.h"
#include "frontdesk/ui/frmoption.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Day 1 is the first of March 2027.
TDateTime FFDay(int d)
{
    return TDateTime::fromDate(QDate(2027, 3, 1)).addDays(d - 1);
}

TDateTime FFAt(int day, int hour)
{
    return TDateTime::fromMSecs(FFDay(day).msecs() + hour * 3600000LL);
}

int FFInt(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Field(0).toInt();
}

// A stored booking of customer knd with one room from day von to bis; optionally with guest
// 2 in it, as an option, with a deposit due on day 10. Its number; the reservation's in resNr.
int FFBooking(int knd, int room, int von, int bis, bool guest, TReservTyp typ = rtFest,
              double anzahlung = 0, int *resNr = nullptr)
{
    TBuchung b;
    b.KndNr = knd;
    b.Anzahlung = anzahlung;
    b.AnzFaelligam = anzahlung ? FFDay(10) : TDateTime();
    TReserv *r = b.AddRes(typ, FFAt(von, 14), FFAt(bis, 10), QStringLiteral("DZ"),
                          typ == rtOption ? FFDay(12) : TDateTime(), room, false, 1, 0, 0, 0, 0, 0,
                          0, QStringLiteral("STANDARD"), 0);
    if (!r)
        return 0;
    r->ChooseObj(room);
    if (guest) {
        auto g = std::make_unique<TGast>();
        g->KndNr = 2;
        g->Res = r;
        g->von = r->von;
        g->bis = r->bis;
        b.GastList.push_back(std::move(g));
    }
    if (!b.SaveBuchung())
        return 0;
    if (resNr)
        *resNr = b.ReservList.front()->Nr;
    return b.Nr;
}

bool FFEnabled(QWidget *w, const char *button)
{
    return Child<QPushButton>(w, button)->isEnabled();
}

} // namespace

class TestFrontdeskFenster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void init() { m_db = std::make_unique<TTestDataModule>(QString(), kBookingSetup + QStringList {kKasseOffen}); }
    void cleanup()
    {
        FrontdeskEntry::ExecBuchungDlg = {};
        BillingEntry::ExecRechKonten = {};
        FrontdeskEntry::PrintBuchung = {};
        FrontdeskVarianten = TFrontdeskVarianten();
        TBuchungSpeicher::BeforeStatement = nullptr;
        m_db.reset();
    }

    // A morning of arrivals: the list of the day, the guests of the selected room, a check-in
    // that takes the room off the list; an empty day disables the buttons.
    void arrivals()
    {
        FFBooking(1, 101, 5, 7, true);
        FFBooking(3, 102, 5, 8, false);
        TdlgCheckIn w;
        w.show();
        w.SetTag(FFDay(20));
        QCOMPARE(w.ResModel().Count(), 0);
        for (const char *b : {"btnZimmCheckIn", "btnBuchEdit", "btnGastCheckIn"})
            QVERIFY2(!FFEnabled(&w, b), b);

        w.SetTag(FFDay(5));
        QCOMPARE(w.ResModel().Count(), 2);
        QCOMPARE(w.ResModel().RowAt(0).KndName1, QStringLiteral("Muster"));
        QCOMPARE(w.GastModel().Count(), 1);
        QVERIFY(FFEnabled(&w, "btnZimmCheckIn"));
        QVERIFY(FFEnabled(&w, "btnGastCheckIn"));
        w.SelectRes(1);
        QCOMPARE(w.GastModel().Count(), 0);
        QVERIFY(!FFEnabled(&w, "btnGastCheckIn"));

        m_db->Env.Msgs().QueueAnswer(mrYes); // "Check-In durchführen?"
        w.ZimmerClick();
        QCOMPARE(w.ResModel().Count(), 1);
        QCOMPARE(w.ResModel().RowAt(0).KndName1, QStringLiteral("Muster"));
        QCOMPARE(FFInt(QStringLiteral("select count(*) from RES where RES_STATUS = 1")), 1);

        // No to the question: nothing happens.
        m_db->Env.Msgs().QueueAnswer(mrNo);
        w.ZimmerClick();
        QCOMPARE(w.ResModel().Count(), 1);
    }

    // A reservation on the waiting list says so in the room column.
    void arrivalsShowTheWaitingList()
    {
        FFBooking(1, 101, 5, 7, false);
        int waiting = 0;
        FFBooking(3, 102, 5, 8, false, rtFest, 0, &waiting);
        // Its room was taken from it: it waits for one.
        DDBasic->NewQuery(QStringLiteral("update RES set RES_OBJ = 0 where RES_NR = %1").arg(waiting))
            ->ExecSQL();
        TdlgCheckIn w;
        w.show();
        w.SetTag(FFDay(5));
        QCOMPARE(w.ResModel().Count(), 2);
        QStringList rooms;
        for (int row = 0; row < 2; ++row)
            rooms << w.ResModel().index(row, 2).data().toString();
        rooms.sort();
        QCOMPARE(rooms, (QStringList {QStringLiteral("101"), QStringLiteral("Warteliste")}));
    }

    // The departures' invoice button opens the billing dialog on the row's booking, not as a
    // walk-in invoice; a guest is checked out alone.
    void departures()
    {
        const int nr = FFBooking(1, 101, 3, 7, true);
        m_db->Db->Exec({QStringLiteral("update RES set RES_STATUS = 1"),
                        QStringLiteral("update BUCHGAST set BG_STATUS = 1")});
        int billed = -1;
        bool anzahlRech = true;
        BillingEntry::ExecRechKonten = [&](QWidget *, int buchNr, bool anz) {
            billed = buchNr;
            anzahlRech = anz;
        };
        TdlgCheckOut w;
        w.show();
        w.SetTag(FFDay(7));
        QCOMPARE(w.ResModel().Count(), 1);
        QCOMPARE(w.GastModel().Count(), 1);
        Click(&w, "btnRechnung");
        QCOMPARE(billed, nr);
        QVERIFY(!anzahlRech);
        w.GastClick();
        QCOMPARE(FFInt(QStringLiteral("select BG_STATUS from BUCHGAST")), 2);
        QCOMPARE(w.GastModel().Count(), 0);
        QCOMPARE(w.ResModel().Count(), 1);
        w.ZimmerClick();
        QCOMPARE(w.ResModel().Count(), 0);
        QVERIFY(!FFEnabled(&w, "btnRechnung"));
        QVERIFY(!FFEnabled(&w, "btnZimmCheckOut"));
    }

    // Confirming an option changes a booking: both rights are needed.
    void optionConfirm_needsBothRights_data()
    {
        QTest::addColumn<QList<int>>("rights");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("option monitor only") << QList<int> {310} << false;
        QTest::newRow("both rights") << QList<int> {303, 310} << true;
    }
    void optionConfirm_needsBothRights()
    {
        QFETCH(QList<int>, rights);
        QFETCH(bool, confirmed);
        int resNr = 0;
        FFBooking(1, 101, 20, 22, false, rtOption, 0, &resNr);
        TfrmOption w;
        w.HasRight = [rights](int r) { return rights.contains(r); };
        w.show();
        QCOMPARE(w.Model().Count(), 1);
        Click(&w, "btnOptionOK");
        QCOMPARE(FFInt(QStringLiteral("select RES_TYP from RES where RES_NR = %1").arg(resNr)),
                 confirmed ? 0 : 1);
        QCOMPARE(w.Model().Count(), confirmed ? 0 : 1);
        if (!confirmed)
            QCOMPARE(m_db->Env.Msgs().Texts().last(),
                     QStringLiteral("Sie haben keine Berechtigung, Buchungen zu ändern."));
        // The list is empty now or stays: a press on an empty list only says so.
        if (confirmed) {
            Click(&w, "btnOptionOK");
            Click(&w, "btnBuchEdit");
            QVERIFY(m_db->Env.Msgs().Texts().last().startsWith(QStringLiteral("Die Liste ist leer")));
        }
    }

    // The deposit monitor records a deposit at the desk; the room list shows a room without
    // guests with an empty guest name.
    void depositMonitor()
    {
        const int nr = FFBooking(1, 101, 20, 22, false, rtFest, 120);
        TfrmDeposit w;
        w.Kasse.IsKasseOffen = [](TDateTime &seit) {
            seit = FFAt(10, 8);
            return true;
        };
        w.Kasse.AskKasseOeffnen = [] { return false; };
        w.Kasse.ExecZahlung = [](TZahlungsPos &z) {
            z.Zeitpunkt = FFAt(10, 7); // before the opening
            z.Kasse = 1;
            return true;
        };
        w.show();
        QCOMPARE(w.Model().Count(), 1);
        QCOMPARE(w.ZimmerModel().Count(), 1);
        QCOMPARE(w.ZimmerModel().RowAt(0).Zimmer, 101);
        QCOMPARE(w.ZimmerModel().RowAt(0).GastName, QString());
        Click(&w, "btnZahlung");
        QCOMPARE(w.Model().Count(), 0);
        QCOMPARE(FFInt(QStringLiteral("select count(*) from ZAHLUNG where Z_TYP = 4 and Z_BUCHNR = %1")
                           .arg(nr)),
                 1);
        TBuchung b;
        QVERIFY(b.LoadBuchung(nr));
        QCOMPARE(b.AnzBezahltam, FFAt(10, 8));
    }

    // The receptionist clicks into "ab", types a day and presses Enter: the list starts there.
    // A mistyped day is named, the field shows the list's day again, the list stays.
    // The start day changes only through the calendar: whatever is typed, the field keeps
    // its day and the list its rows.
    void depositMonitor_typingKeepsTheStartDay_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("a later day") << "11.03.2027";
        QTest::newRow("short form") << "1.3.27";
        QTest::newRow("no such day") << "31.02.2027";
        QTest::newRow("emptied") << "";
    }
    void depositMonitor_typingKeepsTheStartDay()
    {
        QFETCH(QString, typed);
        FFBooking(1, 101, 20, 22, false, rtFest, 120);
        TfrmDeposit w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.Model().Count(), 1);
        TDDDateEdit *ab = w.AbEdit();
        QTest::mouseClick(ab, Qt::LeftButton);
        if (typed.isEmpty())
            QTest::keyClick(ab, Qt::Key_Delete);
        else
            QTest::keyClicks(ab, typed);
        QTest::keyClick(ab, Qt::Key_Return);
        QCOMPARE(ab->text(), QStringLiteral("01.01.2010"));
        QCOMPARE(w.Model().Count(), 1);
    }

    // Without a room row the deposit monitor hands -1 to the booking dialog, which then opens
    // on the booking and selects its last reservation.
    void depositMonitor_noRoomRow_opensTheBooking()
    {
        const int nr = FFBooking(1, 101, 20, 22, false, rtFest, 120);
        m_db->Db->Exec({QStringLiteral("update RES set RES_DATASTORNO = 1")});
        FrontdeskEntry::ExecBuchungDlg = &::ExecBuchungDlg;
        TfrmDeposit w;
        w.show();
        QCOMPARE(w.ZimmerModel().Count(), 0);
        QString shown;
        TModalDriver driver([&](QWidget *dlg) {
            shown = Child<QLabel>(dlg, "lblBuchNr")->text();
            Click(dlg, "btnAbbrechen");
        });
        Click(&w, "btnBuchEdit");
        QVERIFY(driver.Done());
        QCOMPARE(shown, QString::number(nr));
    }

    // "Bezahlt" in the booking dialog: a deposit of 0 is refused before the desk is asked; a
    // deposit taken disables the deposit fields and is written with the booking.
    void bookingDialogDeposit()
    {
        const int nr = FFBooking(1, 101, 20, 22, false);
        QStringList steps;
        int written = 0;
        TModalDriver driver([&](QWidget *w) {
            auto *dlg = static_cast<TdlgBuchung *>(w);
            dlg->Kasse.IsKasseOffen = [&](TDateTime &seit) {
                steps << QStringLiteral("offen?");
                seit = FFAt(10, 8);
                return true;
            };
            dlg->Kasse.AskKasseOeffnen = [] { return false; };
            dlg->Kasse.ExecZahlung = [&](TZahlungsPos &z) {
                steps << QStringLiteral("zahlung %1").arg(z.Betrag);
                z.Zeitpunkt = FFAt(10, 9);
                z.Kasse = 1;
                return true;
            };
            auto *amount = Child<QLineEdit>(w, "edAnzahlung");
            amount->setText(QStringLiteral("0,00"));
            dlg->BezahltClick();
            written = steps.size();
            amount->setText(QStringLiteral("150,00"));
            dlg->BezahltClick();
            QVERIFY(dlg->AnzahlungVerbuchen);
            QVERIFY(!amount->isEnabled());
            QVERIFY(!Child<QPushButton>(w, "btnBezahlt")->isEnabled());
            Click(w, "btnOK");
        });
        int buchNr = nr, resNr = -1;
        QVERIFY(ExecBuchungDlg(nullptr, bmEdit, buchNr, resNr, nullptr));
        QCOMPARE(written, 0);
        QVERIFY(m_db->Env.Msgs().Texts().contains(
            QStringLiteral("Bitte geben Sie zuerst einen Anzahlungsbetrag über 0,00 ein.")));
        QCOMPARE(steps, (QStringList {QStringLiteral("offen?"), QStringLiteral("zahlung 150")}));
        QCOMPARE(FFInt(QStringLiteral("select count(*) from ZAHLUNG where Z_TYP = 4 and Z_BUCHNR = %1 "
                                      "and Z_BETRAG = 150")
                           .arg(nr)),
                 1);
        TBuchung b;
        QVERIFY(b.LoadBuchung(nr));
        QCOMPARE(b.AnzBezahltam, FFAt(10, 9));
        QCOMPARE(b.Anzahlung, 150.0);
    }

    // The deposit taken in the booking dialog can never be stored: the booking was deleted at
    // another desk meanwhile, or the desk is not set up. "OK" says to hand the money back and
    // drops the deposit, so that no later "OK" stores money the guest has back; the dialog
    // stays open with "Bezahlt" free again.
    void bookingDialogDeposit_refusedForGood_isDropped_data()
    {
        AnzahlungAbgewiesenFaelle();
    }
    void bookingDialogDeposit_refusedForGood_isDropped()
    {
        QFETCH(bool, loeschen);
        QFETCH(int, kasseNr);
        QFETCH(QString, text);
        const int nr = FFBooking(1, 101, 20, 22, false);
        bool stillOpen = false, dropped = false, free = false;
        QString bezahlt = QStringLiteral("?");
        TModalDriver driver([&](QWidget *w) {
            auto *dlg = static_cast<TdlgBuchung *>(w);
            dlg->Kasse.IsKasseOffen = [&](TDateTime &seit) {
                seit = FFAt(10, 8);
                return true;
            };
            dlg->Kasse.AskKasseOeffnen = [] { return false; };
            dlg->Kasse.ExecZahlung = [&](TZahlungsPos &z) {
                z.Zeitpunkt = FFAt(10, 9);
                z.Kasse = kasseNr;
                return true;
            };
            Child<QLineEdit>(w, "edAnzahlung")->setText(QStringLiteral("150,00"));
            dlg->BezahltClick();
            if (loeschen)
                QVERIFY(TBuchung().DeleteBuchung(nr));
            m_db->Env.Msgs().Clear();
            Click(w, "btnOK");
            stillOpen = dlg->isVisible();
            dropped = !dlg->AnzahlungVerbuchen;
            free = Child<QPushButton>(w, "btnBezahlt")->isEnabled();
            bezahlt = Child<QLineEdit>(w, "edAnzBezahlt")->text();
            dlg->done(QDialog::Rejected);
        });
        int buchNr = nr, resNr = -1;
        QVERIFY(!ExecBuchungDlg(nullptr, bmEdit, buchNr, resNr, nullptr));
        QVERIFY(driver.Done());
        QVERIFY(stillOpen);
        QVERIFY(dropped);
        QVERIFY(free);
        QVERIFY2(!bezahlt.contains(u':'), qPrintable(bezahlt));
        const QStringList texts = m_db->Env.Msgs().Texts();
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts[0],
                 text.isEmpty() ? BuchungGeloeschtZahlung(nr, QStringLiteral("150,00")) : text);
        QCOMPARE(FFInt(QStringLiteral("select count(*) from ZAHLUNG")), 0);
    }

    // A failed write prints, invoices and takes nothing; the dialog stays open.
    void bookingDialog_failedWrite_printsNothing()
    {
        const int nr = FFBooking(1, 101, 20, 22, false);
        int printed = 0, billed = 0;
        FrontdeskEntry::PrintBuchung = [&](int, bool) { ++printed; };
        BillingEntry::ExecRechKonten = [&](QWidget *, int, bool) { ++billed; };
        bool stillOpen = false;
        TModalDriver driver([&](QWidget *w) {
            TBuchungSpeicher::BeforeStatement = [](TBuchung &, int n) {
                if (n == 1)
                    throw EDatabaseError(QStringLiteral("Platte voll"));
            };
            auto *dlg = static_cast<TdlgBuchung *>(w);
            dlg->DruckenClick();
            dlg->RechnungClick();
            stillOpen = dlg->isVisible();
            TBuchungSpeicher::BeforeStatement = nullptr;
            // Saved now: printed once, and the dialog closes with OK.
            dlg->DruckenClick();
        });
        int buchNr = nr, resNr = -1;
        QVERIFY(ExecBuchungDlg(nullptr, bmEdit, buchNr, resNr, nullptr));
        QVERIFY(stillOpen);
        QCOMPARE(printed, 1);
        QCOMPARE(billed, 0);
    }

    // Under the deposit-invoice switch, Yes to "Anzahlungsrechnung" writes the booking, then
    // bills the deposit; a failed write posts and bills nothing and leaves the dialog open.
    void bookingDialog_depositInvoice_data()
    {
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("written and billed") << false;
        QTest::newRow("write fails") << true;
    }
    void bookingDialog_depositInvoice()
    {
        QFETCH(bool, writeFails);
        FrontdeskVarianten.AnzahlungsRechnung = true;
        const int nr = FFBooking(1, 101, 20, 22, false);
        int billed = 0;
        BillingEntry::ExecRechKonten = [&](QWidget *, int buchNr, bool anzahlRech) {
            ++billed;
            QVERIFY(anzahlRech);
            m_db->Db->Exec({QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                           "LK_ABGERECHNETAUF = 5 where LK_BUCHNR = %1 and "
                                           "LK_RESNR = -1")
                                .arg(buchNr)});
        };
        bool closed = false;
        TModalDriver driver([&](QWidget *w) {
            auto *dlg = static_cast<TdlgBuchung *>(w);
            dlg->Kasse.IsKasseOffen = [](TDateTime &seit) {
                seit = FFAt(10, 8);
                return true;
            };
            dlg->Kasse.AskKasseOeffnen = [] { return false; };
            dlg->Kasse.ExecZahlung = [](TZahlungsPos &z) {
                z.Zeitpunkt = FFAt(10, 9);
                z.Kasse = 1;
                return true;
            };
            if (writeFails)
                TBuchungSpeicher::BeforeStatement = [](TBuchung &, int n) {
                    if (n == 1)
                        throw EDatabaseError(QStringLiteral("Platte voll"));
                };
            Child<QLineEdit>(w, "edAnzahlung")->setText(QStringLiteral("90,00"));
            dlg->BezahltClick(); // Yes to the deposit invoice: the scripted answer
            closed = !dlg->isVisible() || dlg->result() == QDialog::Accepted;
            if (!closed) {
                TBuchungSpeicher::BeforeStatement = nullptr;
                // The deposit taken is a change: "Nein" to its question drops it.
                m_db->Env.Msgs().QueueAnswer(mrNo);
                Click(w, "btnAbbrechen");
            }
        });
        int buchNr = nr, resNr = -1;
        QCOMPARE(ExecBuchungDlg(nullptr, bmEdit, buchNr, resNr, nullptr), !writeFails);
        QCOMPARE(closed, !writeFails);
        QCOMPARE(billed, writeFails ? 0 : 1);
        QCOMPARE(FFInt(QStringLiteral("select count(*) from ZAHLUNG")), writeFails ? 0 : 1);
        QCOMPARE(FFInt(QStringLiteral("select count(*) from LEISTKONTO where LK_RESNR = -1")),
                 writeFails ? 0 : 2);
        if (!writeFails)
            QCOMPARE(FFInt(QStringLiteral("select count(*) from LEISTKONTO where LK_RESNR = -1 "
                                          "and LK_SUMME = -90 and LK_TEXT = 'Anzahlung #5'")),
                     1);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
};

QTEST_MAIN(TestFrontdeskFenster)
#include "tst_frontdeskfenster.moc"
