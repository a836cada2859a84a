#include "common/modaldriver.h"
#include "common/widgettest.h"
#include "foundation/messages/globalrefresh.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "interfaces/hotelspider/hsstagetest.h"
#include "interfaces/ui/dlghotelspiderimport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QToolTip>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>

GASTRION_DB_TEST

// Counts the plan-changed messages it receives.
class TDlgHsPlanWatcher : public QObject
{
public:
    int Plan = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Type(WM_PLAN_CHANGED))
            ++Plan;
        return QObject::event(e);
    }
};

namespace {

// Two reservations: R1 taken over (two stays), R2 not yet (one stay); all end in the future.
void DlgHsStage(bool takeOver)
{
    const QDate from = QDate::currentDate().addDays(10);
    const HSStage::TStageStay dz{S("RT-DZ"), from, from.addDays(2), 240, {}, {}};
    const HSStage::TStageStay ez{S("RT-EZ"), from, from.addDays(1), 60, {}, {}};
    HSStage::StageAll({HSStage::StageReservation(S("R1"), {dz, ez})});
    if (takeOver)
        HSStage::StageTakeOver();
    HSStage::StageAll({HSStage::StageReservation(S("R2"), {dz}, {}, hsrsBook, S("X-2"))});
}

} // namespace

class TestDlgHotelSpiderImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void cleanup() { FrontdeskEntry::ExecBuchungDlg = {}; }

    // An empty inbox: header, no selection, both buttons off, (0/0).
    void empty_buttonsOff()
    {
        TTestDataModule m(QString(), HSStage::StageSetup());
        TDlgHotelSpiderImport dlg;
        dlg.show();
        QCOMPARE(Child<QTabWidget>(&dlg, "PageControl1")->tabText(0), S("Neue Online-Buchungen / Reservierungen (0/0)"));
        QVERIFY(!Child<QPushButton>(&dlg, "btnBestaetigen")->isEnabled());
        QVERIFY(!Child<QPushButton>(&dlg, "btnLoeschen")->isEnabled());
        QCOMPARE(dlg.minimumSize(), QSize(766, 365));
    }

    // A reservation held back after five refusals shows on the second page with its reason;
    // "Freigeben" releases it, one refused fewer times is not listed.
    void heldBack_showsAndReleases()
    {
        TTestDataModule m(QString(), QStringList(HSStage::StageSetup())
                                         << S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON) "
                                              "values ('R-9', 5, 'Reservierung R-9 nicht übernommen: Währung')")
                                         << S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON) "
                                              "values ('R-8', 4, 'x')"));
        TDlgHotelSpiderImport dlg;
        dlg.show();
        auto *tabs = Child<QTabWidget>(&dlg, "PageControl1");
        QCOMPARE(tabs->tabText(1), S("Zurückgestellte Reservierungen (1)"));
        auto *held = Child<QTableWidget>(&dlg, "sgZurueckgestellt");
        QCOMPARE(held->rowCount(), 1);
        QCOMPARE(held->item(0, 0)->text(), S("R-9"));
        QCOMPARE(held->item(0, 3)->text(), S("Reservierung R-9 nicht übernommen: Währung"));
        tabs->setCurrentIndex(1);
        auto *release = Child<QPushButton>(&dlg, "btnFreigeben");
        QVERIFY(release->isEnabled());
        Click(&dlg, "btnFreigeben");
        QCOMPARE(tabs->tabText(1), S("Zurückgestellte Reservierungen (0)"));
        QVERIFY(!release->isEnabled());
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID from HSREFUSAL")), QStringList{S("R-8")});
    }

    // Double-click opens the booking on the stay's reservation; a stay not taken over gets a
    // message instead of booking 0, and so does confirming it.
    void open_and_confirm()
    {
        TTestDataModule m(QString(), HSStage::StageSetup());
        DlgHsStage(true);
        TDlgHotelSpiderImport dlg;
        dlg.show();
        auto *grid = Child<QTableWidget>(&dlg, "sgOnlineBuchungen");
        QCOMPARE(Child<QTabWidget>(&dlg, "PageControl1")->tabText(0), S("Neue Online-Buchungen / Reservierungen (2/3)"));
        QCOMPARE(grid->currentRow(), 0);
        // The columns fill the grid.
        int width = 0;
        for (int c = 0; c < grid->columnCount(); ++c)
            width += grid->columnWidth(c);
        QCOMPARE(width, grid->viewport()->width());

        QList<int> opened;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode mode, int &buchNr, int &resNr, TBuchung *b) {
            opened << int(mode) << buchNr << resNr << (b ? 1 : 0);
            return true;
        };
        const QList<THSInboxRow> rows = LoadHSInbox(TDateTime::Now());
        int takenRow = -1, notTakenRow = -1;
        for (int r = 0; r < rows.size(); ++r)
            (rows.at(r).BuchNr != 0 ? takenRow : notTakenRow) = r;
        dlg.sgOnlineBuchungenDblClick(takenRow);
        QCOMPARE(opened, (QList<int>{int(bmEdit), rows.at(takenRow).BuchNr, rows.at(takenRow).ResNr, 0}));
        opened.clear();
        dlg.sgOnlineBuchungenDblClick(notTakenRow);
        QVERIFY(opened.isEmpty());
        QVERIFY(m.Env.Msgs().Texts().value(0).contains(S("noch nicht als Buchung übernommen")));

        grid->setCurrentCell(notTakenRow, 1);
        Click(&dlg, "btnBestaetigen");
        QCOMPARE(m.Env.Msgs().Texts().size(), 2);
        QCOMPARE(grid->rowCount(), 3);

        // Confirming tells the other windows that the plan changed.
        TDlgHsPlanWatcher watcher;
        GlobalRefresher->RegisterWndHandle(&watcher);
        grid->setCurrentCell(takenRow, 1);
        Click(&dlg, "btnBestaetigen");
        QCoreApplication::processEvents();
        GlobalRefresher->UnRegisterWndHandle(&watcher);
        QCOMPARE(watcher.Plan, 1);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(Child<QTabWidget>(&dlg, "PageControl1")->tabText(0), S("Neue Online-Buchungen / Reservierungen (2/2)"));
    }

    // Opened without a stored placement, the window is wide enough for long names (within the
    // screen), and the list has the focus.
    void open_wideEnough_listFocused()
    {
        TTestDataModule m(QString(), HSStage::StageSetup());
        DlgHsStage(true);
        SqlRun(m.Conn(), S("update HSCUSTOMER set HSCU_SURNAME = 'Schneider-Wüstenhagen-Oberhausen'"));
        SqlRun(m.Conn(), S("update HSADDRESS set HSAD_CITYNAME = 'Garmisch-Partenkirchen'"));
        TDlgHotelSpiderImport dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto *grid = Child<QTableWidget>(&dlg, "sgOnlineBuchungen");
        QVERIFY(dlg.width() > dlg.minimumWidth());
        int width = 0;
        for (int c = 0; c < grid->columnCount(); ++c)
            width += grid->columnWidth(c);
        const int screen = dlg.screen()->availableGeometry().width();
        QVERIFY2(width <= grid->viewport()->width() || dlg.width() == screen,
                 qPrintable(S("columns %1, grid %2, window %3, screen %4")
                                .arg(width)
                                .arg(grid->viewport()->width())
                                .arg(dlg.width())
                                .arg(screen)));
        QCOMPARE(QApplication::focusWidget(), grid);
    }

    // Rows that have no booking to work on say why instead of doing nothing.
    void noBooking_messages_data()
    {
        QTest::addColumn<bool>("takeOver"); // else the reservation is only staged
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("confirm"); // else double-click
        QTest::addColumn<QString>("message");
        const QString noOwn
            = S("Zu dieser Meldung gibt es keine eigene Buchung. Prüfen Sie sie und nehmen Sie sie "
                "dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("cancellation opened")
            << true
            << QStringList {S("update HSRESERVATION set HSRES_RESSTATUS = 3, HSRES_QSBUCHNR = 0")}
            << false << noOwn;
        QTest::newRow("modification opened")
            << true
            << QStringList {S("update HSRESERVATION set HSRES_RESSTATUS = 2, HSRES_QSBUCHNR = 0")}
            << false << noOwn;
        // No booking carries its portal id yet.
        QTest::newRow("new one opened before its takeover")
            << false << QStringList() << false << S("noch nicht als Buchung übernommen");
        QTest::newRow("new one confirmed before its takeover")
            << false << QStringList() << true << S("noch nicht als Buchung übernommen");
        // Sent under a new unique id with the portal id of the booking made already: news of that
        // booking, never booked itself.
        const QStringList news
            = {S("update HSRESERVATION set HSRES_UNIQUEID = 'R9', HSRES_QSBUCHNR = 0"),
               // The booking was made from the delivery R1, of which its portal id is kept.
               S("insert into HSRESERVATION (HSRES_UNIQUEID, HSRES_RESSTATUS, HSRES_QSIMPORTED, "
                 "HSRES_HSCONFIRMED, HSRES_QSBUCHNR) select 'R1', 1, 1, 1, BUCH_NR from BUCH"),
               S("insert into HSRESGLOBALINFO (HSGI_HSRESGUID) select HSRES_GUID from "
                 "HSRESERVATION where HSRES_UNIQUEID = 'R1'"),
               S("insert into HSHOTELRESERVATIONID (HSHR_GIGUID, HSHR_RESIDTYPE, HSHR_RESIDVALUE, "
                 "HSHR_RESIDSOURCECONTEXT) select G.HSGI_GUID, 14, ' BK-R1', 'Booking.com' from "
                 "HSRESGLOBALINFO G join HSRESERVATION R on R.HSRES_GUID = G.HSGI_HSRESGUID where "
                 "R.HSRES_UNIQUEID = 'R1'")};
        QTest::newRow("news of a booking under a new unique id, opened")
            << true << news << false << noOwn;
        QTest::newRow("news of a booking under a new unique id, confirmed")
            << true << news << true << noOwn;
        // Stored before the rule, its portal id on a booking the staff may have made by hand.
        QTest::newRow("news of a booking that carries its portal id, stored before")
            << true
            << QStringList {S("update HSRESERVATION set HSRES_UNIQUEID = 'R9', HSRES_QSBUCHNR = 0, "
                              "HSRES_QSANEW = 0")}
            << false << noOwn;
        const QStringList held
            = {S("update HSRESERVATION set HSRES_QSBUCHNR = 0"),
               S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON) values ('R1', 5, "
                 "'Reservierung R1 "
                 "nicht übernommen: der Zimmertyp \"RT-XY\" gehört zu keiner Zimmerkategorie.')")};
        const QString heldText
            = S("Diese Reservierung wird zurückgestellt: der Zimmertyp \"RT-XY\" gehört zu keiner "
                "Zimmerkategorie. Geben Sie sie unter \"Zurückgestellte Reservierungen\" frei, "
                "sobald der Grund behoben ist.");
        QTest::newRow("held back, opened") << true << held << false << heldText;
        QTest::newRow("held back, confirmed") << true << held << true << heldText;
        // A later delivery of a cancellation that found no booking is held: releasing it is
        // what the staff has to do, not deleting the cancellation.
        QTest::newRow("held back after a cancellation without booking")
            << true
            << QStringList {S("update HSRESERVATION set HSRES_RESSTATUS = 3, HSRES_QSBUCHNR = 0"),
                            held.last()}
            << false << heldText;
        QTest::newRow("refused fewer times than it takes to hold it")
            << false << QStringList {QString(held.last()).replace(S("'R1', 5"), S("'R1', 4"))}
            << false << S("noch nicht als Buchung übernommen");
        QTest::newRow("reservation cancelled meanwhile")
            << true << QStringList {S("delete from RES")} << true << S("gibt es nicht mehr");
    }
    void noBooking_messages()
    {
        QFETCH(bool, takeOver);
        QFETCH(QStringList, setup);
        QFETCH(bool, confirm);
        QFETCH(QString, message);
        TTestDataModule m(QString(), HSStage::StageSetup());
        HSStage::StageAll({HSStage::StageReservation(S("R1"), {HSStage::kStageDZ})});
        if (takeOver)
            HSStage::StageTakeOver();
        for (const QString &sql : setup)
            SqlRun(m.Conn(), sql);
        bool opened = false;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode, int &, int &, TBuchung *) {
            opened = true;
            return true;
        };
        TDlgHotelSpiderImport dlg;
        dlg.show();
        if (confirm)
            Click(&dlg, "btnBestaetigen");
        else
            dlg.sgOnlineBuchungenDblClick(0);
        QVERIFY(!opened);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY2(m.Env.Msgs().Texts().first().contains(message), qPrintable(m.Env.Msgs().Texts().first()));
        // Nothing was marked: the row stays.
        QCOMPARE(Child<QTableWidget>(&dlg, "sgOnlineBuchungen")->rowCount(), 1);
    }

    // A row whose booking no longer holds its room tells so as the tip of its cells, and before
    // the booking opens from it.
    void rowWithANote_tellsItBeforeTheBookingOpens()
    {
        TTestDataModule m(QString(), HSStage::StageSetup());
        HSStage::StageAll({HSStage::StageReservation(S("R1"), {HSStage::kStageDZ})});
        HSStage::StageTakeOver();
        SqlRun(m.Conn(), S("delete from RES"));
        bool opened = false;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode, int &, int &, TBuchung *) {
            opened = true;
            return true;
        };
        TDlgHotelSpiderImport dlg;
        dlg.show();
        auto *grid = Child<QTableWidget>(&dlg, "sgOnlineBuchungen");
        QVERIFY(grid->item(0, 0)->toolTip().contains(S("hat keine Zimmer dieser Reservierung mehr")));
        dlg.sgOnlineBuchungenDblClick(0);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().contains(S("hat keine Zimmer dieser Reservierung mehr")));
        QVERIFY(opened);
    }

    // A cancellation under another unique id that waits while guests are checked in has no
    // booking of its own: its row names the bookings it waits for, and a double click opens the
    // one it names, of several the one the user chooses (or none when they cancel). Its row
    // keeps booking 0, and confirming it only marks it.
    void waitingCancellation_opensTheBookingItNames_data()
    {
        QTest::addColumn<int>("bookings"); // that the cancellation names
        QTest::addColumn<int>("choose"); // the list's row chosen; -1: "Abbrechen"
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("two, the second chosen") << 2 << 1;
        QTest::newRow("two, cancelled") << 2 << -1;
    }
    void waitingCancellation_opensTheBookingItNames()
    {
        QFETCH(int, bookings);
        QFETCH(int, choose);
        TTestDataModule m(QString(), HSStage::StageSetup());
        QList<THSReservation> booked {HSStage::StageReservation(S("R1"), {HSStage::kStageDZ})};
        if (bookings == 2)
            booked << HSStage::StageReservation(S("R3"), {HSStage::kStageDZ}, {}, hsrsBook,
                                                S("X-3"));
        HSStage::StageAll(booked);
        HSStage::StageTakeOver();
        // Both carry the type-34 id the cancellation names.
        SqlRun(m.Conn(),
               S("update HSHOTELRESERVATIONID set HSHR_RESIDVALUE = 'X-1' where "
                 "HSHR_RESIDVALUE = 'X-3'"));
        const QStringList numbers
            = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH order by 1"));
        QCOMPARE(numbers.size(), bookings);
        SqlRun(m.Conn(), S("update RES set RES_STATUS = 1, RES_TYP = 0"));
        HSStage::StageAll({HSStage::StageReservation(S("R2"), {}, {}, hsrsCancel)});
        HSStage::StageTakeOver();
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from RES")).value(0),
                 QString::number(bookings));

        QList<int> opened;
        FrontdeskEntry::ExecBuchungDlg
            = [&](QWidget *, TBuchMode mode, int &buchNr, int &resNr, TBuchung *) {
                  opened << int(mode) << buchNr << resNr;
                  return true;
              };
        TDlgHotelSpiderImport dlg;
        dlg.show();
        const QList<THSInboxRow> rows = LoadHSInbox(TDateTime::Now());
        int row = -1;
        for (int r = 0; r < rows.size(); ++r)
            if (rows.at(r).ResStatus == 3)
                row = r;
        QVERIFY(row >= 0);
        QCOMPARE(rows.at(row).BuchNr, 0);
        for (const QString &n : numbers)
            QVERIFY2(rows.at(row).Note.contains(S("Diese Stornierung gilt der Buchung %1.").arg(n)),
                     qPrintable(rows.at(row).Note));
        QStringList offered;
        TModalDriver driver([&](QWidget *modal) {
            if (modal->objectName() != u"dlgBuchungWaehlen")
                return;
            auto *list = Child<QListWidget>(modal, "lbBuchungen");
            for (int i = 0; i < list->count(); ++i)
                offered << list->item(i)->text();
            if (choose < 0) {
                Click(modal, "btnAbbrechen");
                return;
            }
            list->setCurrentRow(choose);
            Click(modal, "btnOeffnen");
        });
        dlg.sgOnlineBuchungenDblClick(row);
        // The note comes first, as for a row with a booking of its own.
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {rows.at(row).Note});
        if (bookings == 1) {
            QVERIFY(offered.isEmpty());
        } else {
            QVERIFY(driver.Done());
            QCOMPARE(offered,
                     (QStringList {S("Buchung %1").arg(numbers.at(0)),
                                   S("Buchung %1").arg(numbers.at(1))}));
        }
        const QList<int> expected
            = choose < 0 ? QList<int>() : QList<int> {int(bmEdit), numbers.at(choose).toInt(), 0};
        QCOMPARE(opened, expected);

        // Confirming the row only marks it: the bookings keep their rooms.
        auto *grid = Child<QTableWidget>(&dlg, "sgOnlineBuchungen");
        const int before = grid->rowCount();
        grid->setCurrentCell(row, 1);
        Click(&dlg, "btnBestaetigen");
        QCOMPARE(grid->rowCount(), before - 1);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from RES")).value(0),
                 QString::number(bookings));
    }

    // A row's note as the tip of its cells wraps into lines of a readable width, with the whole
    // note in it.
    void rowWithALongNote_tipWraps()
    {
        TTestDataModule m(QString(), HSStage::StageSetup());
        HSStage::StageAll({HSStage::StageReservation(S("R1"), {HSStage::kStageDZ})});
        HSStage::StageTakeOver();
        SqlRun(m.Conn(), S("delete from RES"));
        TDlgHotelSpiderImport dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *grid = Child<QTableWidget>(&dlg, "sgOnlineBuchungen");
        const QString note = LoadHSInbox(TDateTime::Now()).value(0).Note;
        const QFontMetrics fm(QToolTip::font());
        QVERIFY2(fm.horizontalAdvance(note) > 800, qPrintable(note));
        // Qt wraps a tip of rich text at a readable width, one of plain text only where it is
        // wider than the screen (the offscreen one is narrow).
        QVERIFY(Qt::mightBeRichText(grid->item(0, 3)->toolTip()));
        const QRect cell = grid->visualItemRect(grid->item(0, 3));
        QToolTip::showText(grid->viewport()->mapToGlobal(cell.center()),
                           grid->item(0, 3)->toolTip(), grid->viewport());
        QLabel *tip = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"qtooltip_label" && w->isVisible())
                tip = qobject_cast<QLabel *>(w);
        QVERIFY(tip);
        QVERIFY2(tip->width() < 700, qPrintable(QString::number(tip->width())));
        QVERIFY(tip->height() > 3 * fm.height());
        QCOMPARE(QTextDocumentFragment::fromHtml(tip->text()).toPlainText(), note);
        QToolTip::hideText();
    }

    // Dismissing takes the row out without a question.
    void dismiss()
    {
        TTestDataModule m(QString(), HSStage::StageSetup());
        DlgHsStage(false);
        TDlgHotelSpiderImport dlg;
        dlg.show();
        Click(&dlg, "btnLoeschen");
        QCOMPARE(Child<QTableWidget>(&dlg, "sgOnlineBuchungen")->rowCount(), 2);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }
};

QTEST_MAIN(TestDlgHotelSpiderImport)
#include "tst_dlghotelspiderimport.moc"
