/*
 * Drives the customer export dialog through its edits and checks how wrong input is reported,
 * which customers a number or date range picks, and what the written text file holds. Each test
 * starts with a new database of three customers. An export opens a second, modal window, and the
 * click on btnExpKunde returns only once that window is closed; the TModalDriver therefore has to
 * be set up before the click and works the window from inside. Afterwards the test reads the file
 * back from the environment's home directory.
 */
#include "common/modaldriver.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/ui/controls/dateedit.h"
#include "reports/ui/dlgexportkunden.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Customer 2 made the booking, customer 3 is the guest of its reservation, customer 4 has neither.
// Both date ranges cover the same days in April, so which of the two customers is found shows
// whether the reservation or the stay was looked at.
const QStringList kExportDlgSetup = {
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2, KND_BRIEFANREDE, KND_FAX1) values "
    "(2, 0, 'Meier', 'Anna', 'Liebe Anna', '030 1')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (3, 0, 'Ort')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (4, 0, 'Zeh')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATUM) values (1, 2, '2026-01-05 00:00:00.000')",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS) values "
    "(1, 1, '2026-04-01 00:00:00.000', '2026-04-03 00:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_VON, BG_BIS, BG_RESNR) values "
    "(1, 3, '2026-04-01 00:00:00.000', '2026-04-03 00:00:00.000', 1)",
};

} // namespace

class TestDlgExportKunden : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kExportDlgSetup);
    }
    void cleanup() { m_dm.reset(); }

    void aWrongNumberIsNamedAndTheEditLeftGetsTheFocus()
    {
        TdlgExportKunden dlg;
        dlg.show();
        // Without an active window the setFocus calls below would not move the focus, and the
        // check made on leaving an edit would not run.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto *von = Child<QLineEdit>(&dlg, "edvonNr");
        auto *bis = Child<QLineEdit>(&dlg, "edbisNr");
        von->setFocus();
        QTest::keyClicks(von, QStringLiteral("12a"));
        bis->setFocus();
        QCOMPARE(m_dm->Env.Msgs().Texts(), QStringList({"Bitte korrekten Wert eingeben."}));
        // The focus may come back only through the event loop, after the message, so this waits
        // for it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(von));
        // Leaving a valid edit while another holds the wrong number names it again.
        m_dm->Env.Msgs().Clear();
        von->setText(QStringLiteral("2"));
        bis->setFocus();
        QTest::keyClicks(bis, QStringLiteral("3"));
        auto *geb = Child<TDDDateEdit>(&dlg, "edvonGeb");
        // February has no 31st. The wrong value now sits in the birth date, but the edit being
        // left is bis, and that is where the focus is expected to return, not to the date.
        geb->setText(QStringLiteral("31.02.2026"));
        von->setFocus();
        QCOMPARE(m_dm->Env.Msgs().Texts(), QStringList({"Bitte korrekten Wert eingeben."}));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bis));
        // The selection can still be read while another edit holds a wrong value.
        QCOMPARE(dlg.Auswahl().bisNr, 3);
    }

    void theChosenCustomersAreWrittenWithTheirEighteenColumns()
    {
        TdlgExportKunden dlg;
        // With an upper bound of 3 and no lower one, customers 2 and 3 are written and 4 is left
        // out.
        Child<QLineEdit>(&dlg, "edbisNr")->setText(QStringLiteral("3"));
        const QString file = QDir(m_dm->Env.Home()).filePath(QStringLiteral("kunden.txt"));
        QString proposed;
        TModalDriver driver([&](QWidget *w) {
            // The proposed name has to be read before it is overwritten, and kept, since it is
            // compared after the window has closed.
            proposed = Child<QLineEdit>(w, "edFile")->text();
            Child<QLineEdit>(w, "edFile")->setText(file);
            Click(w, "btnStart");
            // Ends the modal window; until then the click on btnExpKunde does not return.
            Click(w, "btnClose");
        });
        Click(&dlg, "btnExpKunde");
        QVERIFY2(driver.Done(), qPrintable(driver.Pending()));
        QVERIFY(proposed.endsWith(QStringLiteral("Kunden.txt")));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Splits into four parts: the header, customers 2 and 3, and an empty rest after the last
        // line break.
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.value(0).split('\t').size(), 18);
        // The four tabs after Anna enclose three empty columns, which puts the salutation into the
        // eighth. KND_TYP 0 is written as Person.
        QVERIFY(lines.value(1).startsWith("2\tPerson\tMeier\tAnna\t\t\t\tLiebe Anna\t"));
        QVERIFY(lines.value(1).contains("\t030 1\t"));
        QVERIFY(lines.value(2).startsWith("3\tPerson\tOrt"));
        QCOMPARE(lines.value(3), QByteArray());
    }

    // The last reservation and the last stay select, each from the page "Buchung /
    // Aufenthalt".
    void lastReservationAndLastStaySelect_data()
    {
        // Both rows enter the same date; the edit that takes it decides whether customer 2 or 3 is
        // expected.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("nr");
        QTest::newRow("last reservation") << "edVonLastRes" << "2";
        QTest::newRow("last stay") << "edVonLastGast" << "3";
    }
    void lastReservationAndLastStaySelect()
    {
        QFETCH(QString, edit);
        QFETCH(QString, nr);
        TdlgExportKunden dlg;
        for (const char *name : {"edVonLastRes", "edBisLastRes", "edVonLastGast", "edBisLastGast"})
            QVERIFY(Child<TDDDateEdit>(&dlg, name)->parentWidget() != nullptr);
        // Lies before the reservation and stay of 1 to 3 April. The end of the range stays empty
        // and so does not limit it.
        Child<TDDDateEdit>(&dlg, edit)->setText(QStringLiteral("01.03.2026"));
        const QString file = QDir(m_dm->Env.Home()).filePath(QStringLiteral("letzte.txt"));
        TModalDriver driver([&](QWidget *w) {
            Child<QLineEdit>(w, "edFile")->setText(file);
            Click(w, "btnStart");
            Click(w, "btnClose");
        });
        Click(&dlg, "btnExpKunde");
        QVERIFY2(driver.Done(), qPrintable(driver.Pending()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Header, one customer and the empty rest after the last line break: the other two
        // customers must not be in the file.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.value(1).startsWith(nr.toLatin1() + "\tPerson\t"));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestDlgExportKunden)
#include "tst_dlgexportkunden.moc"
