/*
 * Drives the dialogs for a booking's postings against a test database: the account dialog with its
 * tree of accounts and list of positions, the editor for a single position and the editor for a
 * parent position. Before each test the same six positions are stored; most tests then build a
 * booking in memory, open the dialog on it, operate its widgets by object name and compare the
 * rows, balances, messages and stored rows. The expected numbers all follow from that one set of
 * positions, so a change to it reaches nearly every test. The two editors work on positions built
 * in memory.
 */
#include "billing/ui/dlgeditoberpos.h"
#include "billing/ui/dlgktoposedit.h"
#include "billing/ui/dlgleistkonten.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "db/rows/LEISTKONTO.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/money/money.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

GASTRION_DB_TEST

namespace LK = tbl::LEISTKONTO;

namespace {

// Day 1 is 1 May 2026, so LkDay(3) gives 3 May; the offset d - 1 keeps the argument equal to the
// day of the month.
TDateTime LkDay(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, 1)).addDays(d - 1);
}

// A stored position of booking 1 on the account of reservation resNr (-1: the booking's).
LK::TRow LkRow(int pos, int resNr, double summe, const QString &text, int day = 3)
{
    // The booking and reservation are written twice, as the account holding the position and as
    // the one it came from, so a fresh row counts as never moved. What is not set here keeps the
    // row type's defaults, and callers adjust the result before storing it.
    LK::TRow r;
    r.LK_POS = pos;
    r.LK_BUCHNR = 1;
    r.LK_RESNR = resNr;
    r.LK_LSTART = LKA_LEISTUNG;
    r.LK_LSTNR = 21;
    r.LK_VON = r.LK_BIS = LkDay(day);
    r.LK_MENGE = 1;
    r.LK_SUMME = summe;
    r.LK_STKZ = 1;
    r.LK_TEXT = text;
    r.LK_VONBUCHNR = 1;
    r.LK_VONRESNR = resNr;
    r.LK_ERSTELLDAT = LkDay(day);
    return r;
}

void LkInsert(const std::vector<LK::TRow> &rows)
{
    // One insert statement serves all rows: each pass binds the next row's values over the last
    // ones and executes again.
    auto q = DDBasic->NewQuery(LK::InsertSql());
    for (const LK::TRow &r : rows) {
        LK::Bind(*q, r);
        q->ExecSQL();
    }
}

// On the room account of reservation 10: a parent (Halbpension, 2 children of 10 and 5), a
// single "Zeitung" of 100 and an invoiced "Sekt" of 30; on the booking's account "Parken" 8.
void LkStandardRows()
{
    // The parent stores the sum of its children, 10 + 5 = 15. Balances count that 15 once, so the
    // open total over all accounts is 15 + 100 + 8 = 123, with the invoiced 30 left out. Tests
    // address positions by the numbers given here (1 Halbpension, 4 Zeitung, 5 Sekt), so they must
    // not be renumbered.
    LK::TRow ober = LkRow(1, 10, 15, QStringLiteral("Halbpension"));
    ober.LK_HATUNTERPOS = 1;
    LK::TRow u1 = LkRow(2, 10, 10, QStringLiteral("Abendessen"));
    // Children point to the parent by its LK_POS, and the parent carries the matching flag
    // LK_HATUNTERPOS.
    u1.LK_OBERPOS = 1;
    LK::TRow u2 = LkRow(3, 10, 5, QStringLiteral("Frühstück"));
    u2.LK_OBERPOS = 1;
    LK::TRow sekt = LkRow(5, 10, 30, QStringLiteral("Sekt"), 2);
    sekt.LK_ABGERECHNET = 1;
    sekt.LK_ABGERECHNETAUF = 77;
    LkInsert({ober, u1, u2, LkRow(4, 10, 100, QStringLiteral("Zeitung")), sekt,
              LkRow(6, -1, 8, QStringLiteral("Parken"))});
    // The booking the positions belong to: new ones need it.
    SqlRun(DDBasic->Connection(),
           QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 1)"));
    // New positions are numbered above the stored ones.
    SqlRun(DDBasic->Connection(),
           QStringLiteral("update DD set DD_AUTOINCVALUE = 100 where DD_TBLNAME = 'LEISTKONTO' "
                          "and DD_FIELDNAME = 'LK_POS'"));
}

// Booking 1 with reservation 10 (DZ 101) and its guests 5 and, unless alone, 6.
std::unique_ptr<TBuchung> LkBuchung(bool alone)
{
    // The booking is handed over without accounts; the dialog loads them into Konten when it
    // opens.
    auto b = std::make_unique<TBuchung>();
    b->Nr = 1;
    auto r = std::make_unique<TReserv>();
    r->Nr = 10;
    r->ObjTyp = QStringLiteral("DZ");
    r->ObjNr = 101;
    r->von = LkDay(1);
    r->bis = LkDay(5);
    // The plain pointer is taken before ownership moves into the list. Moving the unique_ptr does
    // not move the reservation itself, so the guests' Res stays valid as long as the booking holds
    // it.
    TReserv *res = r.get();
    b->ReservList.push_back(std::move(r));
    for (int knd : alone ? QList<int> {5} : QList<int> {5, 6}) {
        auto g = std::make_unique<TGast>();
        g->KndNr = knd;
        g->Name1 = knd == 5 ? QStringLiteral("Eins") : QStringLiteral("Zwei");
        g->Name2 = QStringLiteral("X");
        g->Res = res;
        b->GastList.push_back(std::move(g));
    }
    return b;
}

// Reads the first column of the top-level rows in their present order, which makes it usable for
// checking sorting too. Child rows do not appear.
QStringList LkTexte(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// Returns the first top-level row with this text; after a split several rows share one, and the
// topmost is taken. A missing row ends the whole test program through qFatal, so callers need no
// null check.
QTreeWidgetItem *LkZeile(QTreeWidget *list, const QString &text)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == text)
            return list->topLevelItem(i);
    qFatal("no row %s", qPrintable(text));
    return nullptr;
}

// Clears the earlier selection first, so that afterwards exactly the named rows are selected and
// the next button click acts on nothing else.
void LkWaehle(TdlgLeistKonten &dlg, const QStringList &texte)
{
    auto *list = Child<QTreeWidget>(dlg, "lvLeistKonto");
    list->clearSelection();
    for (const QString &t : texte)
        LkZeile(list, t)->setSelected(true);
}

} // namespace

// QtTest runs init and cleanup around every test function and every data row, so each one starts
// from the same six positions and may change or invoice them freely.
class TestDlgLeistKonten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        // The order matters: the rows are written through the database connection, so the data
        // module has to exist before LkStandardRows runs.
        m_db = std::make_unique<TTestDataModule>();
        DMCommon = &m_common;
        LkStandardRows();
    }
    void cleanup()
    {
        // The global pointer is withdrawn before the database module goes, the reverse of the
        // order in init.
        DMCommon = nullptr;
        m_db.reset();
    }

    // Where the dialog opens: rows "alone, customer, reservation" -> the view, the list's rows.
    void opensOnTheChosenAccount_data()
    {
        QTest::addColumn<bool>("alone");
        QTest::addColumn<int>("knd");
        QTest::addColumn<int>("res");
        QTest::addColumn<bool>("overview");
        QTest::addColumn<QStringList>("rows");
        // The open positions of all accounts. "Sekt" is missing because it is invoiced, and the
        // two children because they are not top-level rows.
        const QStringList all {"Halbpension", "Zeitung", "Parken"};
        QTest::newRow("reservation of two guests") << false << -1 << 10 << false
                                                   << QStringList {"Halbpension", "Zeitung"};
        // The same reservation as in the row above, but with a single guest: the dialog then
        // prefers the overview to the room account, so "Parken" from the booking's account is
        // listed as well.
        QTest::newRow("one guest: overview") << true << -1 << 10 << true << all;
        QTest::newRow("nothing chosen") << false << -1 << -1 << true << all;
        // Customer 9 is not among the guests 5 and 6, so there is no account to open on and the
        // overview comes up.
        QTest::newRow("person without stay") << false << 9 << -1 << true << all;
        // Guest 6 has an account but no positions on it, hence the empty list; the total balance
        // checked below is still 123,00, as it covers all accounts.
        QTest::newRow("guest's own account") << false << 6 << 10 << false << QStringList {};
    }
    void opensOnTheChosenAccount()
    {
        QFETCH(bool, alone);
        QFETCH(int, knd);
        QFETCH(int, res);
        QFETCH(bool, overview);
        auto b = LkBuchung(alone);
        // The last two arguments recur in all tests: the first turns on the check boxes for
        // marking, the second the result mode, in which "Abbrechen" is offered.
        TdlgLeistKonten dlg(nullptr, *b, knd, res, nullptr, false, true);
        QVERIFY(dlg.Oeffnen());
        // A child widget reports isVisible() as false while its window is hidden, so the dialog
        // must be shown before the checks below.
        dlg.show();
        QCOMPARE(dlg.Gesamtueberblick(), overview);
        auto *list = Child<QTreeWidget>(dlg, "lvLeistKonto");
        QTEST(LkTexte(list), "rows");
        QCOMPARE(Child<QTreeWidget>(dlg, "tvLeistKonto")->isVisible(), !overview);
        QCOMPARE(Child<QLabel>(dlg, "lbHinweis")->isVisible(), overview);
        // 15 + 100 + 8: the total stays the same whichever account is shown, and the invoiced 30
        // is not in it.
        QCOMPARE(Child<QLabel>(dlg, "lbGesamtSaldo")->text(), QStringLiteral("Gesamtsaldo: 123,00"));
        if (overview) {
            // The account's name stands third.
            QCOMPARE(list->headerItem()->text(5), QStringLiteral("Konto"));
            // The column keeps its logical index 5 and is merely displayed at position 2, counted
            // from zero. Cell texts are therefore still read with index 5.
            QCOMPARE(list->header()->visualIndex(5), 2);
            QCOMPARE(LkZeile(list, "Parken")->text(5), QStringLiteral("Buchung 1"));
            QCOMPARE(dlg.AktKto(), b->Konten->GetKonto(1, -1, -1, 0, nullptr));
        } else {
            // A single account's list has no "Konto" column, which leaves the logical columns 0 to
            // 4.
            QCOMPARE(list->columnCount(), 5);
        }
        // In the result mode "Abbrechen" stays; "Alle wählen" only comes with check boxes.
        QVERIFY(Child<QPushButton>(dlg, "btnAbbrechen")->isVisible());
        QVERIFY(!Child<QPushButton>(dlg, "btnAlleWaehlen")->isVisible());
    }

    // A walk-in booking without number or accounts opens on the overview, posting onto the
    // booking's main account.
    void aWalkInOpensOnTheOverview()
    {
        TBuchung b;
        TdlgLeistKonten dlg(nullptr, b, -1, -1, nullptr, false, true);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QVERIFY(dlg.Gesamtueberblick());
        QVERIFY(dlg.AktKto());
        // A booking without a number is looked up under 0; the two -1 stand for no reservation and
        // no customer, which is the main account.
        QCOMPARE(dlg.AktKto(), b.Konten->GetKonto(0, -1, -1, 0, nullptr));
        QCOMPARE(Child<QTreeWidget>(dlg, "lvLeistKonto")->topLevelItemCount(), 0);
    }

    // A click on a column's header orders the rows by it (amounts: the larger first); rows
    // dragged onto their own account's node are not taken, onto another's they move there.
    void headerClickSortsAndDropsMove()
    {
        auto b = LkBuchung(false);
        TdlgLeistKonten dlg(nullptr, *b, -1, -1, nullptr, false, true);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        // The header needs its final geometry before a mouse click can be aimed at one of its
        // sections.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *list = Child<QTreeWidget>(dlg, "lvLeistKonto");
        QHeaderView *h = list->header();
        // The position is asked of the header because the overview shows its columns in another
        // order than their logical one. Section 4 holds the amounts.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(4) + 5, h->height() / 2));
        // By amount this is 100, 15, 8.
        QCOMPARE(LkTexte(list), (QStringList {"Zeitung", "Halbpension", "Parken"}));

        dlg.SetGesamtueberblick(false);
        TLeistKonto *room = b->Konten->GetKonto(1, 10, -1, 0, nullptr);
        // Making the node current in the tree switches the dialog to that account, which the next
        // check confirms. The drag checks below depend on it, since they compare the target with
        // the account the selected rows belong to.
        dlg.KnotenVon(room)->treeWidget()->setCurrentItem(dlg.KnotenVon(room));
        QCOMPARE(dlg.AktKto(), room);
        LkWaehle(dlg, {"Zeitung"});
        QVERIFY(!dlg.KannAufKontoZiehen(dlg.KnotenVon(room)));
        TLeistKonto *main = b->Konten->GetKonto(1, -1, -1, 0, nullptr);
        QVERIFY(dlg.KannAufKontoZiehen(dlg.KnotenVon(main)));
        dlg.AufKontoZiehen(dlg.KnotenVon(main));
        QCOMPARE(LkTexte(list), QStringList {"Halbpension"});
        TLeistKonto *k = nullptr;
        // The lookup hands back the account holding the position through its second argument;
        // position 4 is "Zeitung", now found on the main account.
        b->Konten->GetLstPosByPosNr(4, k);
        QCOMPARE(k, main);
    }

    // Marks with check boxes: a row takes its children along, a node shows its account's
    // marks, and an invoiced position takes none and counts in no "Ausgewählt: ".
    void marksFollowRowsAndNodes()
    {
        auto b = LkBuchung(false);
        TdlgLeistKonten dlg(nullptr, *b, -1, 10, nullptr, true, false);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QCOMPARE(Child<QPushButton>(dlg, "btnOK")->text(), QStringLiteral("Übernehmen"));
        QVERIFY(!Child<QPushButton>(dlg, "btnAbbrechen")->isVisible());
        auto *list = Child<QTreeWidget>(dlg, "lvLeistKonto");
        auto *tree = Child<QTreeWidget>(dlg, "tvLeistKonto");
        QTreeWidgetItem *node = dlg.KnotenVon(dlg.AktKto());
        QVERIFY(node);

        // The button marks the open positions of all accounts, not just those of the room shown:
        // 123 includes the 8 for "Parken" on the booking's account.
        Click(&dlg, "btnAlleWaehlen");
        QCOMPARE(Child<QLabel>(dlg, "lbAusgewaehlt")->text(), QStringLiteral("Ausgewählt: 123,00"));
        // The room's node is fully checked although "Sekt" on the same account is unmarked:
        // invoiced positions do not count towards the node's state.
        QCOMPARE(dlg.KnotenVon(dlg.AktKto())->checkState(0), Qt::Checked);

        LkZeile(list, "Halbpension")->setCheckState(0, Qt::Unchecked);
        TLeistKonto *room = b->Konten->GetKonto(1, 10, -1, 0, nullptr);
        TLeistKonto *k = nullptr;
        const TLeistKontoPos *ober = b->Konten->GetLstPosByPosNr(1, k);
        QCOMPARE(ober->Text, QStringLiteral("Halbpension"));
        QVERIFY(!ober->Marked());
        for (const auto &u : ober->UnterPosList)
            QVERIFY(!u->Marked());
        // 123 - 15: the parent's amount goes once, and its children are not subtracted a second
        // time.
        QCOMPARE(Child<QLabel>(dlg, "lbAusgewaehlt")->text(), QStringLiteral("Ausgewählt: 108,00"));
        node = dlg.KnotenVon(room);
        QCOMPARE(node->checkState(0), Qt::PartiallyChecked);

        // A click on a partly marked node unmarks its account.
        node->setCheckState(0, Qt::Checked);
        QCOMPARE(dlg.KnotenVon(room)->checkState(0), Qt::Unchecked);
        QCOMPARE(LkZeile(list, "Zeitung")->checkState(0), Qt::Unchecked);
        // What remains is "Parken" on the other account, which the click on the room's node leaves
        // alone.
        QCOMPARE(Child<QLabel>(dlg, "lbAusgewaehlt")->text(), QStringLiteral("Ausgewählt: 8,00"));

        // Invoiced positions are hidden until this box is ticked, so "Sekt" has no row to look up
        // before.
        Child<QCheckBox>(dlg, "chbAbgerechnet")->setChecked(true);
        QTreeWidgetItem *sekt = LkZeile(list, "Sekt");
        QVERIFY(!(sekt->flags() & Qt::ItemIsUserCheckable));
        Click(&dlg, "btnAlleWaehlen");
        QVERIFY(!b->Konten->GetLstPosByPosNr(5, k)->Marked());
        // 123 and not 153, even with "Sekt" now visible in the list.
        QCOMPARE(Child<QLabel>(dlg, "lbAusgewaehlt")->text(), QStringLiteral("Ausgewählt: 123,00"));
        QVERIFY(tree);
    }

    // Digits held while "Pos. splitten" is clicked: the lowest from 3 on gives the parts.
    void heldDigitsSetTheParts()
    {
        auto b = LkBuchung(false);
        TdlgLeistKonten dlg(nullptr, *b, -1, 10, nullptr, false, true);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *list = Child<QTreeWidget>(dlg, "lvLeistKonto");
        LkWaehle(dlg, {"Zeitung"});
        // Both keys stay pressed across the click, as keyPress sends no release. Of 5 and 3 the
        // lower one counts, although it was pressed later.
        QTest::keyPress(list, Qt::Key_5);
        QTest::keyPress(list, Qt::Key_3);
        Click(&dlg, "btnSplitKtoPos");
        // Without these releases the second split below would still see the digits held.
        QTest::keyRelease(list, Qt::Key_3);
        QTest::keyRelease(list, Qt::Key_5);
        QStringList summen;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == u"Zeitung")
                summen << list->topLevelItem(i)->text(4);
        // 100 / 3 is 33,33 with one cent over; the first part takes it, so the parts still add up
        // to 100.
        QCOMPARE(summen, (QStringList {"33,34", "33,33", "33,33"}));

        // Released: two parts.
        LkWaehle(dlg, {"Halbpension"});
        Click(&dlg, "btnSplitKtoPos");
        QCOMPARE(LkTexte(list).count(QStringLiteral("Halbpension")), 2);
    }

    // OK saves what the dialog loaded itself; a save another workstation refuses keeps the
    // dialog open with every change, and only closing it frees the accounts.
    void aFailedSaveKeepsTheDialogOpen()
    {
        auto b = LkBuchung(false);
        {
            // The inner scope ends the dialog's life before the booking's accounts are checked,
            // since they are released with the dialog.
            TdlgLeistKonten dlg(nullptr, *b, -1, 10, nullptr, false, true);
            QVERIFY(dlg.Oeffnen());
            dlg.show();
            LkWaehle(dlg, {"Zeitung"});
            Click(&dlg, "btnSplitKtoPos");
            // Invoiced on another workstation meanwhile.
            SqlRun(m_db->Conn(), QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                                "LK_ABGERECHNETAUF = 90 where LK_POS = 4"));
            m_db->Env.Msgs().Clear();
            Click(&dlg, "btnOK");
            QVERIFY(dlg.isVisible());
            QCOMPARE(m_db->Env.Msgs().Texts().size(), 1);
            QCOMPARE(m_db->Env.Msgs().Texts()[0],
                     QStringLiteral("Die Leistungen wurden nicht gespeichert. Die Position "
                                    "\"Zeitung\" der Buchung Nr. 1 wurde inzwischen mit der "
                                    "Rechnung Nr. 90 abgerechnet. Bitte schließen Sie das Fenster "
                                    "mit \"Abbrechen\" und öffnen Sie die Leistungen der Buchung "
                                    "erneut."));
            QVERIFY(b->Konten);
            // Two rows, the original and its split-off part: the refused save has not undone the
            // unsaved split.
            QCOMPARE(LkTexte(Child<QTreeWidget>(dlg, "lvLeistKonto")).count(QStringLiteral("Zeitung")),
                     2);
            Click(&dlg, "btnAbbrechen");
            QVERIFY(!dlg.isVisible());
        }
        QVERIFY(!b->Konten);
        auto q = DDBasic->NewQuery(QStringLiteral("select count(*) from LEISTKONTO"));
        q->Open();
        // Still the six standard rows: the split was dropped with "Abbrechen" and never reached
        // the table.
        QCOMPARE(q->Field(0).toInt(), 6);

        // Without the result mode there is no "Abbrechen": closing saves, and when that is
        // refused the user is asked before the postings are left.
        {
            TdlgLeistKonten dlg(nullptr, *b, -1, 10, nullptr, false, false);
            QVERIFY(dlg.Oeffnen());
            dlg.show();
            LkWaehle(dlg, {"Halbpension"});
            Click(&dlg, "btnSplitKtoPos");
            SqlRun(m_db->Conn(), QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, "
                                                "LK_ABGERECHNETAUF = 90 where LK_POS = 1"));
            m_db->Env.Msgs().Clear();
            // Each refused save shows its message first, then the question comes.
            m_db->Env.Msgs().QueueAnswer(mrCancel);
            m_db->Env.Msgs().QueueAnswer(mrNo);
            // Closing tries to save first. The answer "No" to the question keeps the dialog open,
            // so the same sequence can be run again with "Yes".
            dlg.reject();
            QVERIFY(dlg.isVisible());
            m_db->Env.Msgs().QueueAnswer(mrCancel);
            m_db->Env.Msgs().QueueAnswer(mrYes);
            dlg.reject();
            QVERIFY(!dlg.isVisible());
            // Two attempts to close, each with the refusal and the question.
            QCOMPARE(m_db->Env.Msgs().Texts().size(), 4);
            QCOMPARE(m_db->Env.Msgs().Texts()[0],
                     QStringLiteral("Die Leistungen wurden nicht gespeichert. Die Position "
                                    "\"Halbpension\" der Buchung Nr. 1 wurde inzwischen mit der "
                                    "Rechnung Nr. 90 abgerechnet. Bitte schließen Sie das Fenster "
                                    "(die Frage, ob es trotzdem geschlossen werden soll, mit "
                                    "\"Ja\") und öffnen Sie die Leistungen der Buchung erneut."));
            // Makes "Halbpension" open again so that the last dialog can split and save it.
            // "Zeitung" stays invoiced, which is why the rest works with the parent.
            SqlRun(m_db->Conn(), QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 0, "
                                                "LK_ABGERECHNETAUF = 0 where LK_POS = 1"));
        }
        q->Open();
        QCOMPARE(q->Field(0).toInt(), 6);

        TdlgLeistKonten dlg(nullptr, *b, -1, 10, nullptr, false, true);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        LkWaehle(dlg, {"Halbpension"});
        Click(&dlg, "btnSplitKtoPos");
        m_db->Env.Msgs().Clear();
        Click(&dlg, "btnOK");
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        q->Open();
        // 6 + 3 rows.
        QCOMPARE(q->Field(0).toInt(), 9); // a copy of the parent and of both children
    }

    // Lodging chosen in the overview of a booking with two reservations cannot be placed: it
    // is refused with its message, the accounts come forward and nothing is posted.
    void lodgingWithoutReservationIsRefused()
    {
        // The service has to be stored before the dialog opens, as it is looked up in the dialog's
        // selection box below. LST_ASLOGIS marks it as lodging.
        SqlRun(m_db->Conn(), QStringLiteral("insert into LEISTUNG (LST_NR, LST_ANZNR, LST_BEZ, "
                                            "LST_ASLOGIS) values (30, 1, 'Zimmer', 1)"));
        auto b = LkBuchung(true);
        // The second reservation makes the choice ambiguous: reservations 10 and 11 could both
        // take the lodging.
        auto r = std::make_unique<TReserv>();
        r->Nr = 11;
        r->ObjTyp = QStringLiteral("EZ");
        r->ObjNr = 201;
        b->ReservList.push_back(std::move(r));
        TdlgLeistKonten dlg(nullptr, *b, -1, -1, nullptr, false, true);
        QVERIFY(dlg.Oeffnen());
        dlg.show();
        QVERIFY(dlg.Gesamtueberblick());
        auto *buchen = Child<QPushButton>(dlg, "btnBuchen");
        QVERIFY(!buchen->isEnabled());
        auto *lst = Child<QComboBox>(dlg, "leLeistung");
        // The box keeps the service numbers as strings, so the search must use "30" and not the
        // number 30.
        const int row = lst->findData(QStringLiteral("30"));
        QVERIFY(row >= 0);
        lst->setCurrentIndex(row);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal
        // is sent by hand to make the dialog take over the service.
        emit lst->activated(row);
        QCOMPARE(Child<QLineEdit>(dlg, "edLeistText")->text(), QStringLiteral("Zimmer"));
        QVERIFY(buchen->isEnabled());
        m_db->Env.Msgs().Clear();
        Click(&dlg, "btnBuchen");
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Bitte ordnen Sie Logis-Leistungen einer "
                                             "Reservierung zu!")});
        QVERIFY(!dlg.Gesamtueberblick());
        QVERIFY(Child<QTreeWidget>(dlg, "tvLeistKonto")->isVisible());
        // The balance is that of the standard rows, so the refused posting left nothing behind.
        QCOMPARE(b->Konten->GetGesamtSaldo(true, false), 123.0);
    }

    // "Eigenschaften Kontoposition": rows "invoiced, stored amount, typed amount" -> what
    // stays stored and whether the dialog closed.
    void positionEditor_data()
    {
        QTest::addColumn<bool>("invoiced");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("changed");
        QTest::newRow("new amount") << false << 10.0 << "12,00" << 12.0 << true << true;
        // 4.7619 has more decimals than an amount with two places can show. Confirming without
        // typing must keep the exact value, not round it to 4.76, and must not flag a change.
        QTest::newRow("confirmed as shown") << false << 4.7619 << "" << 4.7619 << true << false;
        // Text that is no amount is refused: the position keeps 10, the dialog stays open and one
        // message appears.
        QTest::newRow("no number") << false << 10.0 << "zehn" << 10.0 << false << false;
        QTest::newRow("invoiced: nothing written") << true << 4.7619 << "" << 4.7619 << true
                                                   << false;
    }
    void positionEditor()
    {
        QFETCH(bool, invoiced);
        QFETCH(double, stored);
        QFETCH(QString, typed);
        TLeistKontoPos p;
        p.Text = QStringLiteral("Zeitung");
        p.Summe = stored;
        p.LSTArt = LKA_BETTENSTEUER;
        p.LSTNr = 44;
        p.Abgerechnet = invoiced;
        p.Abgerechnetauf = 77;
        p.Abgerechnetam = LkDay(4);
        TdlgKtoPosEdit dlg(nullptr, p);
        dlg.show();
        auto *summe = Child<QLineEdit>(dlg, "edSumme");
        QCOMPARE(summe->isReadOnly(), invoiced);
        QCOMPARE(Child<QLabel>(dlg, "lbArt")->text(), QStringLiteral("Leistung Nr. 44"));
        QCOMPARE(Child<QLabel>(dlg, "lbAufRechNr")->text(),
                 invoiced ? QStringLiteral("77") : QStringLiteral("---"));
        if (!typed.isEmpty())
            Type(summe, typed);
        m_db->Env.Msgs().Clear();
        Click(&dlg, "btnOK");
        QTEST(p.Summe, "after");
        QTEST(!dlg.isVisible(), "closed");
        QTEST(p.Changed, "changed");
        // A message and an open dialog go together: one when the input was refused, none when the
        // dialog closed.
        QCOMPARE(m_db->Env.Msgs().Texts().size(), dlg.isVisible() ? 1 : 0);
    }

    // "Oberposition bearbeiten": showing flags nothing; a child's new amount raises the
    // balance; taking every child out leaves one empty row.
    void parentEditor()
    {
        TLeistKonto k;
        auto ober = std::make_unique<TLeistKontoPos>();
        ober->Text = QStringLiteral("Halbpension");
        ober->HatUnterPos = true;
        for (double s : {10.0, 5.0}) {
            auto u = std::make_unique<TLeistKontoPos>();
            u->Text = QStringLiteral("Teil");
            u->Summe = s;
            ober->UnterPosList.push_back(std::move(u));
        }
        // The account takes over ownership; the returned pointer is how the test reaches the
        // parent from here on.
        TLeistKontoPos *op = k.AddPos(std::move(ober));
        op->SumOberPos();
        // Cleared after summing, so that a flag found later can come from the dialog alone.
        op->Changed = false;

        TdlgEditOberPos dlg(nullptr, k, *op);
        dlg.show();
        QVERIFY(!op->Changed);
        auto *grid = Child<QTableWidget>(dlg, "sgUnterPos");
        // Two children and an empty last row.
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(Child<QLabel>(dlg, "lbSaldo")->text(), QStringLiteral("Saldo: 15,00"));
        QVERIFY(!Child<QPushButton>(dlg, "btnHerausloesen")->isEnabled());

        grid->selectRow(0);
        {
            // The driver must exist before the click: the button opens a modal dialog and does not
            // return until that is closed, so the amount is typed and confirmed from within the
            // driver.
            TModalDriver driver([](QWidget *w) {
                Type(w, "edSumme", QStringLiteral("12,00"));
                Click(w, "btnOK");
            });
            Click(&dlg, "btnBearbeiten");
            QVERIFY(driver.Done());
        }
        // 12 + 5: row 0 was the child of 10.
        QCOMPARE(Child<QLabel>(dlg, "lbSaldo")->text(), QStringLiteral("Saldo: 17,00"));

        for (int i = 0; i < 2; ++i) {
            // After each removal the next child moves up, so row 0 is the right one both times.
            grid->selectRow(0);
            Click(&dlg, "btnHerausloesen");
        }
        QCOMPARE(grid->rowCount(), 1);
        // The parent and its two former children, which now stand on the account as positions of
        // their own.
        QCOMPARE(int(k.PosList.size()), 3);

        Type(&dlg, "edBezeichnung", QStringLiteral("HP"));
        QCOMPARE(op->Text, QStringLiteral("HP"));
        QVERIFY(op->Changed);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    // One object for the whole test class, whereas m_db is made anew for each test.
    TDMCommon m_common;
};

QTEST_MAIN(TestDlgLeistKonten)
#include "tst_dlgleistkonten.moc"
