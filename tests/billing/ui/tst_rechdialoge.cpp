/*
 * Drives the invoice dialogs of billing through their child widgets and compares lists, results
 * and messages with fixed expectations. Each test runs against a database filled from one small
 * set of invoices, whose balances lie on both sides of the limit between open and settled. Tests
 * that need other data change the tables first and build the dialog afterwards, since the pick
 * dialog reads its list while it is constructed. The filter, tax and split dialogs are also
 * exercised on their own, without the pick dialog around them.
 */
#include "billing/rechnung.h"
#include "billing/ui/dlgrechauswahl.h"
#include "billing/ui/dlgrechfilter.h"
#include "billing/ui/dlgstverteilung.h"
#include "common/queryplan.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/ui/controls/dateedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Invoices 1 to 4 of this year with balances 10, 0.004, -0.01 and 0; invoice 5 of last year.
QStringList Invoices()
{
    // The years follow the current date because the filter's defaults do: with a fixed year the
    // filtered list would no longer match after New Year.
    const int year = QDate::currentDate().year();
    const QString thisYear = QStringLiteral("%1-01-02 10:00:00.000").arg(year);
    const QString lastYear = QStringLiteral("%1-06-01 10:00:00.000").arg(year - 1);
    return {QStringLiteral("insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, "
                           "R_SALDO) values (1, 30, 1, '%1', 'Zett', 10)")
                .arg(thisYear),
            QStringLiteral("insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_SALDO) "
                           "values (2, 20, 1, '%1', 0.004)")
                .arg(thisYear),
            QStringLiteral("insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, "
                           "R_SALDO) values (3, 10, 1, '%1', 'Alpha', -0.01)")
                .arg(thisYear),
            QStringLiteral("insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_SALDO) "
                           "values (4, 40, 1, '%1', 0)")
                .arg(thisYear),
            QStringLiteral("insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_SALDO) "
                           "values (5, 50, 1, '%1', 7)")
                .arg(lastYear)};
}

// Keeps the order of the rows, so one comparison checks both which invoices are listed and how
// they are sorted.
QList<int> Numbers(TdlgRechAuswahl &dlg)
{
    QList<int> out;
    for (const TRechZeile &r : dlg.Liste().Rows())
        out << r.Nr;
    return out;
}

} // namespace

class TestRechDialoge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Qt Test calls this before each test function, so rows added or balances zeroed by one test
    // never reach the next.
    void init() { m_db = std::make_unique<TTestDataModule>(QString(), Invoices()); }
    // Also runs after a failed test. Releasing the module here matters because the assignment in
    // init builds the new one before it would destroy the old one, and two would exist at once.
    void cleanup() { m_db.reset(); }

    void PickListsOpenInvoicesSortedAndFiltered()
    {
        TdlgRechAuswahl dlg;
        dlg.show();
        // 0.004 counts as settled like 0, while -0.01 is still open: a credit of one cent is
        // listed, a fraction below a cent is not.
        QCOMPARE(Numbers(dlg), (QList<int> {1, 3, 5}));
        // Changing the index is enough to sort the list again. Booking numbers 10, 30 and 50 give
        // invoices 3, 1, 5.
        Child<QComboBox>(dlg, "cbSortierung")->setCurrentIndex(1); // "Buch-Nr."
        QCOMPARE(Numbers(dlg), (QList<int> {3, 1, 5}));
        // The filter under the pick dialog offers open invoices only; its defaults are this
        // year's invoices.
        TDlgRechFilter *filter = dlg.RechFilter();
        filter->SetValues(true);
        QVERIFY(!Child<QCheckBox>(*filter, "cbOffen")->isEnabled());
        filter->accept();
        // The list is read again with the accepted filter: invoice 5 of last year drops out, and
        // the chosen sorting is kept.
        dlg.OpenList();
        QCOMPARE(Numbers(dlg), (QList<int> {3, 1}));
        // No row was picked by the test, so accepting takes the first one, invoice 3 with booking
        // number 10.
        dlg.accept();
        QCOMPARE(dlg.RechNr, 3);
        QCOMPARE(dlg.BuchNr, 10);
    }

    // At the desk the invoice is picked by keyboard: arrow down and Return, never the filter.
    void ReturnTakesTheHighlightedInvoice()
    {
        TdlgRechAuswahl dlg;
        dlg.show();
        // Until the window is active there may be no focus widget, and the key clicks below would
        // have no target.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.RechFilter()->isVisible());
        // The highlight starts on the first row, invoice 1, so one step down in the order 1, 3, 5
        // reaches invoice 3.
        QCOMPARE(dlg.RechNr, 3);
    }

    // A cancelled invoice and its cancellation are settled together: the desk is offered
    // neither, whatever each one's balance; an invoice with no cancellation stays.
    void PickLeavesOutACancelledPair()
    {
        const QString day
            = QStringLiteral("%1-01-03 10:00:00.000").arg(QDate::currentDate().year());
        // Invoice 7 names 6 in R_STORNOVON, which makes them a pair. Their balances of 80 and -80
        // would each count as open, so only that link can keep them out.
        for (const QString &sql :
             {QStringLiteral("insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_SALDO, "
                             "R_FEST) values (6, 60, 1, '%1', 80, 1)"),
              QStringLiteral("insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_SALDO, "
                             "R_STORNOVON) values (7, 60, 1, '%1', -80, 6)"),
              QStringLiteral("insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_SALDO, "
                             "R_FEST) values (8, 80, 1, '%1', 25, 1)")})
            DDBasic->NewCommand(sql.arg(day))->ExecSQL();
        TdlgRechAuswahl dlg;
        dlg.show();
        // Invoice 8 comes after 5 although 5 is dated last year: the initial order is by invoice
        // number, not by date.
        QCOMPARE(Numbers(dlg), (QList<int> {1, 3, 5, 8}));
    }

    // The pick reads the open invoices through their own index and looks each one's
    // cancellation up by the index of the invoice a cancellation names: a hotel's years of
    // settled invoices are never read.
    void PickReadsOpenInvoicesThroughTheirIndex()
    {
        const QString sql = StatementRunWith(QStringLiteral(" from RECHNUNG where "), [] {
            TdlgRechAuswahl dlg;
        });
        // An empty text means no statement with that fragment was caught, and there would be no
        // plan to check.
        QVERIFY(!sql.isEmpty());
        const QString plan = QueryPlan(DDBasic->Connection(), sql);
        QVERIFY2(PlanUsesIndex(plan, SchemaIndexName(QStringLiteral("RECHNUNG"),
                                                     QStringLiteral("R_DATUM"), true)),
                 qPrintable(plan));
        QVERIFY2(PlanUsesIndex(plan, SchemaIndexName(QStringLiteral("RECHNUNG"),
                                                     QStringLiteral("R_STORNOVON"), true)),
                 qPrintable(plan));
    }

    void NothingOpenNothingToTake()
    {
        DDBasic->NewCommand(QStringLiteral("update RECHNUNG set R_SALDO = 0"))->ExecSQL();
        TdlgRechAuswahl dlg;
        dlg.show();
        QCOMPARE(dlg.Liste().Count(), 0);
        QVERIFY(!Child<QPushButton>(dlg, "pbOK")->isEnabled());
        // Called directly, accept gets past the disabled button, so the dialog itself has to cope
        // with an empty list; RechNr then stays -1.
        dlg.accept();
        QCOMPARE(dlg.RechNr, -1);
    }

    void FilterRefusesWhatIsNoNumber()
    {
        TDlgRechFilter dlg;
        dlg.SetValues(true);
        dlg.show();
        Child<QLineEdit>(dlg, "edNrVon")->setText(QStringLiteral("abc"));
        dlg.accept();
        QVERIFY(dlg.isVisible());
        // Comparing the whole list also proves that the refused input raised exactly one message.
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {QStringLiteral("Bitte korrekten Wert eingeben.")});
        Child<QLineEdit>(dlg, "edNrVon")->setText(QStringLiteral("2"));
        Child<QLineEdit>(dlg, "edNrBis")->setText(QStringLiteral("9"));
        // SetValues filled in a date range; an emptied field has to come back as a zero date, not
        // as the former default.
        Child<TDDDateEdit>(dlg, "deBis")->clear();
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.Werte.NrVon, 2);
        QCOMPARE(dlg.Werte.NrBis, 9);
        QVERIFY(dlg.Werte.DatumBis.isZero());
        // On its own the filter leaves this box free, unlike under the pick dialog, where the same
        // SetValues(true) leaves it locked.
        QVERIFY(Child<QCheckBox>(dlg, "cbOffen")->isEnabled());
    }

    void TaxPerCodeShowsStoredRatesAndFreshTax()
    {
        // The invoice has no positions, so the amounts must be 0,00 while the rates still come
        // from its StSatz.
        TRechnung r;
        r.Data.Datum = TDateTime::Today();
        r.Data.StSatz[1] = 19;
        r.Data.StSatz[2] = 7;
        r.Data.StSatz[5] = 16;
        TdlgStVerteilung dlg;
        dlg.SetRechnung(r);
        auto *grid = Child<QTableWidget>(dlg, "grdSteuer");
        // The grid row equals the index into StSatz: row 5 shows the 16 stored at index 5.
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("19,00 %"));
        QCOMPARE(grid->item(5, 1)->text(), QStringLiteral("16,00 %"));
        QCOMPARE(grid->item(3, 2)->text(), QStringLiteral("0,00"));
        QCOMPARE(Child<QLabel>(dlg, "lbGesamt")->text(), QStringLiteral("0,00"));
    }

    void SplitDateOnlyForTheInterimInvoice()
    {
        TdlgRechSplit dlg;
        QVERIFY(Child<QRadioButton>(dlg, "rbVorab")->isChecked());
        QVERIFY(!Child<TDDDateEdit>(dlg, "deTil")->isEnabled());
        Child<QRadioButton>(dlg, "rbSplit")->setChecked(true);
        QVERIFY(Child<TDDDateEdit>(dlg, "deTil")->isEnabled());
        QVERIFY(dlg.Split());
        QCOMPARE(dlg.Til(), QDate::currentDate());
        // Going back must lock the date again, so its state follows the choice in both directions
        // and not just the first click.
        Child<QRadioButton>(dlg, "rbVorab")->setChecked(true);
        QVERIFY(!Child<TDDDateEdit>(dlg, "deTil")->isEnabled());
    }

private:
    // Set only between init and cleanup; dialogs local to a test are destroyed before it is
    // released.
    std::unique_ptr<TTestDataModule> m_db;
};

// Creates the QApplication that widgets require and runs the private slots. The moc include has to
// follow because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestRechDialoge)
#include "tst_rechdialoge.moc"
