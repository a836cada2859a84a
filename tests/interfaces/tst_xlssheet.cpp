#include "common/texts.h"
#include "interfaces/xlsmaker.h"
#include "interfaces/xlssheet.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// One sheet in both formats: texts, numbers, a zero-padded postal code, a date; a gap in row 3.
const QByteArray kXlsRows = R"([
  ["Name", "Ort", "PLZ", "Zahl", "Datum"],
  ["Müller", "Dresden", {"n": 1067, "fmt": "00000"}, 42, {"date": "1958-03-17"}],
  [],
  ["Weiß", null, 1067, 2.5, "17.03.1958"]
])";

} // namespace

class TestXlsSheet : public QObject
{
    Q_OBJECT

private slots:
    void readsTheDisplayedTexts_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("padded");
        QTest::newRow("xlsx") << S(".xlsx") << S("01067");
        // libfreexl gives no number formats: the plain number.
        QTest::newRow("xls") << S(".xls") << S("1067");
    }

    void readsTheDisplayedTexts()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, padded);
        QTemporaryDir dir;
        const QString file = dir.filePath(S("kunden") + suffix);
        QVERIFY(MakeXlsWorkbook(file, kXlsRows, R"([["anderes Blatt"]])"));
        TXlsSheet sheet;
        QString error;
        QVERIFY2(ReadXlsSheet(file, sheet, &error), qPrintable(error));
        QCOMPARE(sheet.LastRow(), 4);
        QCOMPARE(sheet.Cell(1, 1), S("Name"));
        QCOMPARE(sheet.Cell(2, 1), S("Müller"));
        QCOMPARE(sheet.Cell(2, 3), padded);
        QCOMPARE(sheet.Cell(2, 4), S("42"));
        QCOMPARE(sheet.Cell(2, 5), S("17.03.1958"));
        QCOMPARE(sheet.Cell(3, 1), QString());
        QCOMPARE(sheet.Cell(4, 1), S("Weiß"));
        QCOMPARE(sheet.Cell(4, 2), QString());
        QCOMPARE(sheet.Cell(4, 3), S("1067"));
        QCOMPARE(sheet.Cell(4, 4), S("2,5"));
        QCOMPARE(sheet.Cell(4, 5), S("17.03.1958"));
        QCOMPARE(sheet.Cell(9, 9), QString());
    }

    void headerOnlyHasOneRow()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(S("leer.xlsx"));
        QVERIFY(MakeXlsWorkbook(file, R"([["Name", "Vorname"]])"));
        TXlsSheet sheet;
        QVERIFY(ReadXlsSheet(file, sheet, nullptr));
        QCOMPARE(sheet.LastRow(), 1);
    }

    void refusesWhatIsNoWorkbook_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("Name;Vorname\r\nMüller;Anna\r\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("zip without workbook") << QByteArray("PK\x03\x04 kaputt", 13);
        QTest::newRow("damaged compound document") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 x", 10);
    }

    void refusesWhatIsNoWorkbook()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString file = dir.filePath(S("kunden.xlsx"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        TXlsSheet sheet;
        QString error;
        QVERIFY(!ReadXlsSheet(file, sheet, &error));
        QCOMPARE(error, S("Die Datei %1 ist keine lesbare Excel-Arbeitsmappe.").arg(file));
        QCOMPARE(sheet.LastRow(), 0);
        QVERIFY(!ReadXlsSheet(dir.filePath(S("fehlt.xlsx")), sheet, &error));
        QVERIFY(error.contains(S("kann nicht geöffnet werden")));
    }

    // A workbook that crashes the spreadsheet library ends the reader's process, not this one.
    void damagedWorkbookLeavesTheProgramRunning()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(S("kaputt.xls"));
        QVERIFY(MakeDamagedXlsWorkbook(file));
        TXlsSheet sheet;
        QString error;
        QVERIFY(!ReadXlsSheet(file, sheet, &error));
        QCOMPARE(error, S("Die Datei %1 ist keine lesbare Excel-Arbeitsmappe.").arg(file));
        QCOMPARE(sheet.LastRow(), 0);
        // The next workbook reads as before.
        const QString good = dir.filePath(S("gut.xls"));
        QVERIFY(MakeXlsWorkbook(good, kXlsRows));
        QVERIFY2(ReadXlsSheet(good, sheet, &error), qPrintable(error));
        QCOMPARE(sheet.Cell(2, 1), S("Müller"));
    }
};

QTEST_GUILESS_MAIN(TestXlsSheet)
#include "tst_xlssheet.moc"
