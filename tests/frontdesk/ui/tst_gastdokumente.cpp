/*
 * Exercises the spa card dialog and the registration form dialog against a test database holding
 * one booking with two guests. The harness runs init and cleanup around each test and each data
 * row, so every run gets its own data module loaded with the setup statements. The dialogs are
 * locals of the test functions and are gone before cleanup drops that module. Outcomes are read
 * from child widgets found by object name, from the message texts the module's environment has
 * collected, and by plain SQL on the stored rows.
 */
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/ui/controls/dateedit.h"
#include "frontdesk/ui/dlgkurkarte.h"
#include "frontdesk/ui/dlgmeldeschein.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Booking 8 belongs to customer 2 and has reservation 80 from 3 to 7 March. Guest 3 is inserted
// before guest 2 and arrives a day after the reservation starts. The tests expect Huber first all
// the same, so a list in insertion order or sorted by surname (Berg, Huber) would fail.
const QStringList kGdSetup = {
    "insert into KND (KND_NR, KND_TYP, KND_ANREDE, KND_NAME1, KND_NAME2, KND_STRASSE, KND_HAUSNR, "
    "KND_PLZ, KND_ORT) values (2, 0, 'Frau', 'Huber', 'Anna', 'Seeweg', '4', '78462', 'Konstanz')",
    "insert into KND (KND_NR, KND_TYP, KND_ANREDE, KND_NAME1, KND_NAME2) values "
    "(3, 0, 'Herr', 'Berg', 'Bert')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (8, 2)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP) values "
    "(80, 8, '2027-03-03 00:00:00.000', '2027-03-07 00:00:00.000', 'DZ')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) values "
    "(8, 3, 80, '2027-03-04 00:00:00.000', '2027-03-07 00:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) values "
    "(8, 2, 80, '2027-03-03 00:00:00.000', '2027-03-07 00:00:00.000')",
};

// First column of the first row as text, or an empty string if the query yields no row. With
// toInt() a missing row therefore reads as 0, so a check for 0 cannot tell it from a stored 0,
// while a check for 1 also proves that the row exists.
QString GdValue(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

} // namespace

class TestGastDokumente : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init() { m_db = std::make_unique<TTestDataModule>(QString(), kGdSetup); }
    void cleanup() { m_db.reset(); }

    void SpaCardShowsTheReservation()
    {
        TdlgKurkarte dlg(nullptr, 80);
        dlg.show();
        QCOMPARE(Child<QLabel>(dlg, "lblBuchNr")->text(), QStringLiteral("8"));
        QCOMPARE(Child<QLabel>(dlg, "lblResNr")->text(), QStringLiteral("80"));
        // The address is that of the booking's customer 2: first name from KND_NAME2, then
        // KND_NAME1, without the salutation.
        QCOMPARE(Child<QLabel>(dlg, "lblKunde")->text(),
                 QStringLiteral("Anna Huber\nSeeweg 4\n78462 Konstanz"));
        QAbstractItemModel *gaeste = Child<QTableView>(dlg, "grdGaeste")->model();
        QCOMPARE(gaeste->rowCount(), 2);
        QCOMPARE(gaeste->index(0, 0).data().toString(), QStringLiteral("Huber"));
        // Row 1 is Berg, whose own arrival is 4 March. The reservation starts on the 3rd, so this
        // catches a list that shows the reservation's date for each guest.
        QCOMPARE(gaeste->index(1, 2).data().toString(), QStringLiteral("04.03.2027"));
        QCOMPARE(Child<QLineEdit>(dlg, "edBetrag")->text(), QStringLiteral("3,00"));
    }

    // A levy that is empty, no number or negative is refused with the focus back.
    void SpaCardRefusesBadLevies_data()
    {
        QTest::addColumn<QString>("betrag");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "Bitte geben Sie den Betrag der Kurabgabe an.";
        QTest::newRow("text") << "drei" << "Bitte geben Sie den Betrag der Kurabgabe an.";
        QTest::newRow("negative") << "-1,00" << "Die Kurabgabe kann nicht negativ sein.";
    }
    void SpaCardRefusesBadLevies()
    {
        QFETCH(QString, betrag);
        QFETCH(QString, message);
        TdlgKurkarte dlg(nullptr, 80);
        dlg.show();
        // Qt reports a focus widget only while one of the application's windows is active; without
        // this wait the focus check at the end could see null.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        Type(&dlg, "edBetrag", betrag);
        QVERIFY(!dlg.Drucken());
        // Compares the whole list, so a second message for the same refusal would fail too.
        QCOMPARE(m_db->Env.Msgs().Texts(), QStringList {message});
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(dlg, "edBetrag"));
    }

    // A new block: "#" becomes its start number; a start that is no whole number is refused;
    // deleting keeps the row with the deleted mark and the list no longer shows it.
    void SpaCardNumberBlocks()
    {
        TdlgKurkarte dlg(nullptr, 80);
        dlg.show();
        Child<QTabWidget>(dlg, "PageControl")->setCurrentIndex(1);
        TNumKreisEditor *b = dlg.Bloecke();
        Click(b, "btnEinfuegen");
        QCOMPARE(ControlText(Child<QWidget>(b, "NUK_VALUE")), QStringLiteral("#"));
        QCOMPARE(Child<TDDDateEdit>(b, "NUK_GUELTIGAB")->Moment(), TDateTime::Today());
        QVERIFY(b->Aufsteigend()->isChecked());
        Click(b, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 QStringLiteral("Bitte geben Sie die erste Nummer des Blocks an."));
        Type(b, "NUK_STARTVALUE", QStringLiteral("1x"));
        Type(b, "NUK_ENDVALUE", QStringLiteral("500"));
        Click(b, "btnSpeichern");
        QCOMPARE(m_db->Env.Msgs().Texts().last(),
                 QStringLiteral("Bitte geben Sie die erste Nummer des Blocks als ganze Zahl an."));
        // Covers both refused saves above: neither the missing start nor "1x" has left a row
        // behind.
        QCOMPARE(GdValue(QStringLiteral("select count(*) from NUMKREISE")).toInt(), 0);
        Type(b, "NUK_STARTVALUE", QStringLiteral("100"));
        Child<QRadioButton>(b, "rbAbsteigend")->setChecked(true);
        Click(b, "btnSpeichern");
        // Reads without a where clause, which works because the table was empty before this save.
        // NUK_VALUE has gone from "#" to the start number 100, not to the end 500, even for a
        // descending block; the 0 after the 1 is NUK_ASC from the radio button, and the last 0
        // says not deleted.
        QCOMPARE(GdValue(QStringLiteral("select NUK_VALUE || '|' || NUK_NAME || '|' || NUK_SET || "
                                        "'|' || NUK_ASC || '|' || NUK_DATASTORNO from NUMKREISE")),
                 QStringLiteral("100|Kurkarte|1|0|0"));
        QCOMPARE(b->DataSet().Rows().size(), 1);

        // The answer has to be queued before the click, because the question is asked while the
        // click is being handled.
        m_db->Env.Msgs().QueueAnswer(mrOk);
        Click(b, "btnLoeschen");
        // Retries while events are processed, so the list may also drop the row after the click
        // has returned.
        QTRY_COMPARE(b->DataSet().Rows().size(), 0);
        QCOMPARE(GdValue(QStringLiteral("select NUK_DATASTORNO from NUMKREISE")).toInt(), 1);
    }

    // Exactly one guest carries the mark; ticking another moves it; printing keeps the list.
    void RegistrationFormMarksOneGuest()
    {
        TDlgMeldeschein dlg(nullptr, 8);
        dlg.show();
        auto *list = Child<QListWidget>(dlg, "lvGaeste");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Frau Anna Huber"));
        // Ticking item 1 first makes sure that the mark has to move. If item 0 held it from the
        // start, ticking item 0 alone would change nothing and prove nothing.
        list->item(1)->setCheckState(Qt::Checked);
        list->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
        // The boxes are only the view; the dialog's data must agree with them, with 1 for the
        // marked guest and 0 for the other.
        QList<int> marks;
        for (const TMeldeschein::TGast &g : dlg.Daten().Liste())
            marks << g.MasterKategorie;
        QCOMPARE(marks, (QList<int> {1, 0}));
        // A click that unticks the marked guest's box keeps the mark on it, ticked.
        list->item(0)->setCheckState(Qt::Unchecked);
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        QCOMPARE(dlg.Daten().Liste()[0].MasterKategorie, 1);
        dlg.Drucken(); // no print module: nothing printed, nothing changed
        QCOMPARE(list->count(), 2);
        QCOMPARE(dlg.Daten().Liste()[0].MasterKategorie, 1);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
};

QTEST_MAIN(TestGastDokumente)
#include "tst_gastdokumente.moc"
