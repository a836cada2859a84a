/*
 * Exercises the number range dialog in its editing and picking modes, and the invoice number
 * format dialog, as a user would: fields are filled, buttons clicked and accept() called. Each
 * test runs on a freshly built test database that holds one invoice, 100005, so expected next
 * numbers derive from that row. Results are checked on three sides: the widgets, the messages
 * recorded by the test environment, and what was stored, read back from tmpNumKreise or through
 * TRechNumFormat::Load().
 */
#include "billing/ui/dlgnumkreise.h"
#include "billing/ui/dlgnumkreisformat.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/dictionary/ddbasic.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Collects only the first field of each row as text, so further selected columns are ignored:
// "select Bez, Von" yields just the Bez values. No rows give an empty list.
QStringList Column(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    QStringList out;
    for (q->Open(); !q->Eof(); q->Next())
        out << q->Field(0).toString();
    return out;
}

} // namespace

class TestDlgNumKreise : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Qt Test calls this before every test function and every data row, so invoices inserted by
    // one row never fill a range for the next, and the message list starts anew.
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(
            QString(), QStringList {"insert into RECHNUNG (R_NR, R_KNDNR) values (100005, 1)"});
    }
    void cleanup() { m_db.reset(); }

    void RangesAreRefusedWhenTheyTouch()
    {
        TDlg_BraskNumKreise dlg(nullptr, true);
        dlg.show();
        // 199999 is still the last number of range 1, so a range 2 starting there would share it.
        Child<QLineEdit>(dlg, "edVon2")->setText(QStringLiteral("199999"));
        dlg.accept();
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_db->Env.Msgs().Texts().size(), 1);
        QVERIFY(m_db->Env.Msgs().Texts()[0].startsWith(QStringLiteral("Bitte tragen Sie gültige Werte ein !")));
        // The refused value must not have reached the table: the old start is still there.
        QCOMPARE(Column(QStringLiteral("select Von from tmpNumKreise where Nkr = 2")),
                 QStringList {"200000"});

        // The same dialog is corrected and accepted, which shows that a refusal leaves it usable.
        Child<QLineEdit>(dlg, "edVon2")->setText(QStringLiteral("250000"));
        Child<QLineEdit>(dlg, "edBez2")->setText(QStringLiteral("Bankett"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(Column(QStringLiteral("select Bez, Von from tmpNumKreise where Nkr = 2")),
                 QStringList {"Bankett"});
        QCOMPARE(Column(QStringLiteral("select Von from tmpNumKreise where Nkr = 2")),
                 QStringList {"250000"});
    }

    void PickHandsBackTheRange()
    {
        TDlg_BraskNumKreise dlg(nullptr, false);
        dlg.show();
        // Range 1 continues after the stored 100005, while range 2 has no invoice yet and offers
        // its own first number.
        QCOMPARE(Child<QLabel>(dlg, "lbNr1")->text(), QStringLiteral("100.006"));
        QCOMPARE(Child<QLabel>(dlg, "lbNr2")->text(), QStringLiteral("200.000"));
        QVERIFY(Child<QRadioButton>(dlg, "rbKreis1")->isChecked());
        Child<QRadioButton>(dlg, "rbKreis2")->click();
        dlg.accept();
        QVERIFY(dlg.Gewaehlt());
        QCOMPARE(dlg.Gewaehlt()->Nkr, 2);
        QCOMPARE(dlg.Gewaehlt()->Von, 200000);
        // Range 1 is checked from the start, yet cancelling must return no choice at all.
        TDlg_BraskNumKreise cancelled(nullptr, false);
        cancelled.reject();
        QVERIFY(!cancelled.Gewaehlt());
    }

    // A full range cannot be picked: the pick starts on the range that holds the given number
    // (a cancelled invoice's) when it has a number left, else on the first that has; with every
    // range full "Übernehmen" is disabled, the dialog says why and nothing is handed back.
    // Rows: the ranges' last numbers stored (the fixture's 100005 stands in range 1), the number
    // whose range comes first (0: none), the range checked (0: none), the ranges that can be
    // picked.
    void AFullRangeCannotBePicked_data()
    {
        QTest::addColumn<QList<int>>("full");
        QTest::addColumn<int>("zuNr");
        QTest::addColumn<int>("checked");
        QTest::addColumn<QList<int>>("enabled");
        QTest::newRow("none full") << QList<int>() << 0 << 1 << QList<int> {1, 2, 3};
        // No invoice 300007 is stored; the number alone leads to range 3.
        QTest::newRow("none full, an original of range 3")
            << QList<int>() << 300007 << 3 << QList<int> {1, 2, 3};
        QTest::newRow("a number outside every range")
            << QList<int>() << 42 << 1 << QList<int> {1, 2, 3};
        QTest::newRow("range 1 full") << QList<int> {199999} << 0 << 2 << QList<int> {2, 3};
        // 200001 belongs to range 2, which 299999 fills, so the pick falls back to range 1, the
        // first with a number left.
        QTest::newRow("the original's range full")
            << QList<int> {299999} << 200001 << 1 << QList<int> {1, 3};
        QTest::newRow("ranges 1 and 2 full")
            << QList<int> {199999, 299999} << 100005 << 3 << QList<int> {3};
        QTest::newRow("all full") << QList<int> {199999, 299999, 399999} << 0 << 0 << QList<int>();
    }
    void AFullRangeCannotBePicked()
    {
        QFETCH(QList<int>, full);
        QFETCH(int, zuNr);
        QFETCH(int, checked);
        QFETCH(QList<int>, enabled);
        // One row with the last number is enough to fill a range, since the next number follows
        // the highest stored: after 199999 it would be 200000, outside range 1.
        for (int nr : full)
            DDBasic
                ->NewCommand(
                    QStringLiteral("insert into RECHNUNG (R_NR, R_KNDNR) values (%1, 1)").arg(nr))
                ->ExecSQL();
        TDlg_BraskNumKreise dlg(nullptr, false, zuNr);
        dlg.show();
        for (int n = 1; n <= 3; ++n) {
            auto *rb = Child<QRadioButton>(dlg, qPrintable(QStringLiteral("rbKreis%1").arg(n)));
            QCOMPARE(rb->isEnabled(), enabled.contains(n));
            QCOMPARE(rb->isChecked(), n == checked);
            // Comparing two booleans checks both directions: a full range reads "voll", and a
            // range that can be picked does not.
            QCOMPARE(Child<QLabel>(dlg, qPrintable(QStringLiteral("lbNr%1").arg(n)))->text()
                         == QStringLiteral("voll"),
                     !enabled.contains(n));
        }
        auto *uebernehmen = Child<QPushButton>(dlg, "pbUebernehmen");
        QCOMPARE(uebernehmen->isEnabled(), checked > 0);
        QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lbAlleVoll")) != nullptr, checked == 0);
        // Called directly, past the disabled button, so accept() itself has to refuse when nothing
        // is checked.
        dlg.accept();
        QCOMPARE(dlg.Gewaehlt().has_value(), checked > 0);
        QCOMPARE(dlg.isVisible(), checked == 0);
        if (checked > 0)
            QCOMPARE(dlg.Gewaehlt()->Nkr, checked);
        else
            QVERIFY(dlg.findChild<QLabel *>(QStringLiteral("lbAlleVoll"))
                        ->text()
                        .startsWith(QStringLiteral("Alle Nummernkreise sind voll")));
    }

    void FormatTakesDigitsOnly()
    {
        TDlgNumKreisFormat dlg;
        dlg.show();
        auto *start = Child<QLineEdit>(dlg, "edStartwert");
        QVERIFY(start->isEnabled());
        start->clear();
        // The keys arrive one by one: "12" stays and only the "a" is refused.
        QTest::keyClicks(start, QStringLiteral("12a"));
        QCOMPARE(start->text(), QStringLiteral("12"));
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Bitte geben Sie nur Ziffern (0-9) ein!")});
        start->clear();
        // The first nine digits give 210000000; the tenth would make 2100000001, one above the
        // limit, and is dropped.
        QTest::keyClicks(start, QStringLiteral("2100000001"));
        QCOMPARE(start->text(), QStringLiteral("210000000"));
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 QStringLiteral("Werte größer als 2100000000 sind nicht zulässig!"));
        // The next number never lies below the last one.
        start->clear();
        QTest::keyClicks(start, QStringLiteral("1000"));
        QCOMPARE(Child<QLabel>(dlg, "lbNaechste")->text(),
                 QStringLiteral("Nächste Rechnungsnummer: 100006"));

        Child<QRadioButton>(dlg, "rbFormat2")->click();
        QVERIFY(!start->isEnabled());
        QVERIFY(Child<QSpinBox>(dlg, "seStellen")->isEnabled());
        // Four digits after the year make the year's first number, for example 20300001 in 2030;
        // the stored 100005 does not count towards it.
        Child<QSpinBox>(dlg, "seStellen")->setValue(4);
        const QString year = QString::number(QDate::currentDate().year());
        QCOMPARE(Child<QLabel>(dlg, "lbNaechste")->text(),
                 QStringLiteral("Nächste Rechnungsnummer: ") + year + QStringLiteral("0001"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Loaded anew, so the check covers what accept() stored and not the dialog's own state.
        const TRechNumFormat stored = TRechNumFormat::Load();
        QCOMPARE(stored.Format, 2);
        QCOMPARE(stored.Stellen, 4);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
};

QTEST_MAIN(TestDlgNumKreise)
#include "tst_dlgnumkreise.moc"
