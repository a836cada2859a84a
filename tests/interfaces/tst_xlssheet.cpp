/*
 * Checks that ReadXlsSheet turns the first sheet of an Excel file into displayed texts and refuses
 * what it cannot read without harm to the calling program. Ordinary workbooks come from
 * MakeXlsWorkbook; MakeCraftedXlsx builds packages with extreme cell positions or part sizes
 * through a Python script. Reading happens in a child process, so a crash stays there and its
 * memory can be measured from here with XlsChildrenPeakMB. The refusal tests expect both an error
 * text and a sheet with no rows.
 */
#include "common/texts.h"
#include "interfaces/xlsmaker.h"
#include "interfaces/xlssheet.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

// One sheet in both formats: texts, numbers, a zero-padded postal code, a date; a gap in row 3.
const QByteArray kXlsRows = R"([
  ["Name", "Ort", "PLZ", "Zahl", "Datum"],
  ["Müller", "Dresden", {"n": 1067, "fmt": "00000"}, 42, {"date": "1958-03-17"}],
  [],
  ["Weiß", null, 1067, 2.5, "17.03.1958"]
])";

// A package of the newer format made by hand: the first sheet's XML is head, then padding
// megabytes of blanks, then tail; sharedPadding megabytes of blanks in the shared texts.
bool MakeCraftedXlsx(const QString &file, const QByteArray &head, const QByteArray &tail, int padding = 0,
                     int sharedPadding = 0)
{
    // The script and the two part files are written next to the package, so the target should lie
    // in a temporary directory that removes them with it.
    const QString script = file + QStringLiteral(".py");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The C++ raw string ends at the first closing parenthesis followed directly by a double
    // quote, so the script must avoid that pair; its Python strings use single quotes. Blanks are
    // written one megabyte at a time, so a part of 300 MB never has to be in memory whole, and
    // they deflate to very little.
    f.write(R"(import sys, zipfile
out, head, tail, pad, spad = sys.argv[1], open(sys.argv[2], 'rb').read(), open(sys.argv[3], 'rb').read(), int(sys.argv[4]), int(sys.argv[5])
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
mb = b' ' * (1024 * 1024)
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr('xl/workbook.xml', '<?xml version="1.0"?><workbook %s %s><sheets><sheet name="Eins" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel))
    z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
    if spad:
        with z.open('xl/sharedStrings.xml', 'w', force_zip64=True) as s:
            s.write(('<?xml version="1.0"?><sst %s><si><t>x</t></si>' % ns).encode())
            for i in range(spad):
                s.write(mb)
            s.write(b'</sst>')
    with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as s:
        s.write(('<?xml version="1.0"?><worksheet %s><sheetData>' % ns).encode() + head)
        for i in range(pad):
            s.write(mb)
        s.write(tail + b'</sheetData></worksheet>')
)");
    // Closing writes out the buffered script before Python opens it.
    f.close();
    // The sheet's parts in files: a command line holds no more than 128 KB an argument.
    const QString headFile = file + QStringLiteral(".head"), tailFile = file + QStringLiteral(".tail");
    // The file object of each pass closes when the pass ends, so both parts are complete on disk
    // before the process starts. A short write counts as a failure, since it would yield a
    // different package from the one the test describes.
    for (const auto &[name, bytes] : {std::pair{headFile, head}, std::pair{tailFile, tail}}) {
        QFile part(name);
        if (!part.open(QIODevice::WriteOnly) || part.write(bytes) != bytes.size())
            return false;
    }
    QProcess p;
    // Passes Python's output on to the test's own, so an error in the script shows up in the test
    // log.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("/usr/bin/python3"),
            {script, file, headFile, tailFile, QString::number(padding), QString::number(sharedPadding)});
    // Waits up to two minutes. The exit status is checked before the code because the code means
    // nothing after a crash; a process that could not start already fails the wait.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The text sits in the cell itself, so the package needs no shared texts. The reference is column
// and row together, such as XFD7, and it can deliberately disagree with the row element around it.
QByteArray XlsInlineCell(const QByteArray &ref)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>x</t></is></c>";
}

// The most memory any process this test started and waited for has taken, in megabytes.
long XlsChildrenPeakMB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Linux reports this value in kilobytes. It is the peak of the largest single child, not a
    // sum, and it never falls during the run: a high value may stem from an earlier data row or
    // from the Python process.
    return usage.ru_maxrss / 1024;
}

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
        // The last argument adds a second sheet with other content. Finding Name in cell (1, 1)
        // below shows that the first sheet was read.
        QVERIFY(MakeXlsWorkbook(file, kXlsRows, R"([["anderes Blatt"]])"));
        TXlsSheet sheet;
        QString error;
        QVERIFY2(ReadXlsSheet(file, sheet, &error), qPrintable(error));
        // Rows and columns count from 1, and the empty row 3 is included, so later rows keep their
        // numbers from the file.
        QCOMPARE(sheet.LastRow(), 4);
        QCOMPARE(sheet.Cell(1, 1), S("Name"));
        QCOMPARE(sheet.Cell(2, 1), S("Müller"));
        QCOMPARE(sheet.Cell(2, 3), padded);
        QCOMPARE(sheet.Cell(2, 4), S("42"));
        // A true date cell appears as day.month.year, the same text as the date typed as plain
        // text in row 4.
        QCOMPARE(sheet.Cell(2, 5), S("17.03.1958"));
        QCOMPARE(sheet.Cell(3, 1), QString());
        QCOMPARE(sheet.Cell(4, 1), S("Weiß"));
        QCOMPARE(sheet.Cell(4, 2), QString());
        // The same number as in row 2 but without a format, so no zero is put in front in either
        // file type.
        QCOMPARE(sheet.Cell(4, 3), S("1067"));
        // Fractions are shown with a decimal comma.
        QCOMPARE(sheet.Cell(4, 4), S("2,5"));
        QCOMPARE(sheet.Cell(4, 5), S("17.03.1958"));
        // A cell outside the sheet reads as empty, so callers need not check the width of a row
        // first.
        QCOMPARE(sheet.Cell(9, 9), QString());
    }

    void headerOnlyHasOneRow()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(S("leer.xlsx"));
        QVERIFY(MakeXlsWorkbook(file, R"([["Name", "Vorname"]])"));
        TXlsSheet sheet;
        QVERIFY(ReadXlsSheet(file, sheet, nullptr));
        // A last row of 1 means a header and no data.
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
        // All of these contents are stored under the same .xlsx name, so the refusal has to come
        // from the bytes and not from the suffix.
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
        // A missing file gets a message of its own, different from the one for unreadable content.
        QVERIFY(!ReadXlsSheet(dir.filePath(S("fehlt.xlsx")), sheet, &error));
        QVERIFY(error.contains(S("kann nicht geöffnet werden")));
    }

    // Crafted packages are refused, and the reader stays within its memory meanwhile: a cell
    // beyond the format's last column XFD or last row 1048576 is refused, not padded up to; a
    // part declared larger than the reader reads whole is not read; rows within the format
    // that would pad beyond the reader's memory end it.
    void refusesCraftedWorkbooks_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("sharedPadding");
        // Read as a column number, ZZZZZZ is 321,272,406, far beyond the 16,384 columns of the
        // format.
        QTest::newRow("column ZZZZZZ") << "<row r=\"30\">" + XlsInlineCell("ZZZZZZ30") + "</row>" << QByteArray() << 0 << 0;
        // XFE is column 16,385, the first one past the limit, so this row tests the exact border;
        // row 1,048,577 below does the same for rows.
        QTest::newRow("column XFE") << "<row r=\"1\">" + XlsInlineCell("XFE1") + "</row>" << QByteArray() << 0 << 0;
        // This number still fits a signed 32-bit integer, so overflow alone would not reveal it;
        // the row limit has to be compared.
        QTest::newRow("row 2,000,000,000")
            << "<row r=\"2000000000\">" + XlsInlineCell("A2000000000") + "</row>" << QByteArray() << 0 << 0;
        QTest::newRow("row 1,048,577") << "<row r=\"1048577\">" + XlsInlineCell("A1048577") + "</row>" << QByteArray()
                                       << 0 << 0;
        // The row element says 1 while the cell claims a row too large for 32 bits, so checking
        // the row element alone is not enough.
        QTest::newRow("cell of a later row than its own")
            << "<row r=\"1\">" + XlsInlineCell("A99999999999") + "</row>" << QByteArray() << 0 << 0;
        // The head leaves its row open and the tail closes it, so the 300 MB of blanks lie inside
        // the row and the XML stays well formed.
        QTest::newRow("sheet of 300 MB") << "<row r=\"1\">" + XlsInlineCell("A1") << QByteArray("</row>") << 300 << 0;
        QTest::newRow("shared texts of 300 MB") << "<row r=\"1\">" + XlsInlineCell("A1") + "</row>" << QByteArray() << 0
                                                << 300;
        QByteArray wide;
        // Each row holds one cell in the last column, which is allowed by itself. Padded out,
        // 5,000 rows of 16,384 cells make 81,920,000 cells, so the limit here is the total and not
        // a single position. The text is about 350 KB long, too much for one command line
        // argument.
        for (int r = 1; r <= 5000; ++r)
            wide += "<row r=\"" + QByteArray::number(r) + "\">" + XlsInlineCell("XFD" + QByteArray::number(r)) + "</row>";
        QTest::newRow("5,000 rows out to XFD") << wide << QByteArray() << 0 << 0;
    }
    void refusesCraftedWorkbooks()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        QFETCH(int, padding);
        QFETCH(int, sharedPadding);
        QTemporaryDir dir;
        const QString file = dir.filePath(S("kunden.xlsx"));
        QVERIFY(MakeCraftedXlsx(file, head, tail, padding, sharedPadding));
        // The package is small on disk even where a part unpacks to 300 MB, so the size of the
        // file gives no hint of what it contains.
        QVERIFY(QFileInfo(file).size() < 2 * 1024 * 1024);
        TXlsSheet sheet;
        QString error;
        QVERIFY(!ReadXlsSheet(file, sheet, &error));
        QCOMPARE(error, S("Die Datei %1 ist keine lesbare Excel-Arbeitsmappe.").arg(file));
        QCOMPARE(sheet.LastRow(), 0);
        // The bound covers the children waited for up to now, Python included, so writing the
        // packages has to stay below it as well.
        QVERIFY2(XlsChildrenPeakMB() < 1200, qPrintable(QString::number(XlsChildrenPeakMB())));
    }

    // The largest workbook the format allows, its one cell at XFD1048576, still reads.
    void readsTheFormatsLastCell()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(S("gross.xlsx"));
        // Only two rows are present in the file, the first and the last. The million rows between
        // them are absent, which is what sets this workbook apart from the one with 5,000 wide
        // rows.
        QVERIFY(MakeCraftedXlsx(file, "<row r=\"1\">" + XlsInlineCell("A1") + "</row><row r=\"1048576\">"
                                          + XlsInlineCell("XFD1048576") + "</row>",
                                QByteArray()));
        TXlsSheet sheet;
        QString error;
        QVERIFY2(ReadXlsSheet(file, sheet, &error), qPrintable(error));
        QCOMPARE(sheet.LastRow(), 1048576);
        QCOMPARE(sheet.Cell(1, 1), S("x"));
        // XFD is 24 * 676 + 6 * 26 + 4 = 16,384.
        QCOMPARE(sheet.Cell(1048576, 16384), S("x"));
        // The neighbour in XFC is empty, so the text landed in exactly one column and was not
        // shifted.
        QCOMPARE(sheet.Cell(1048576, 16383), QString());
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
        // A failed read leaves no rows behind, so a caller that ignores the result finds an empty
        // sheet.
        QCOMPARE(sheet.LastRow(), 0);
        // The next workbook reads as before.
        const QString good = dir.filePath(S("gut.xls"));
        QVERIFY(MakeXlsWorkbook(good, kXlsRows));
        // The same sheet and error objects are used again on purpose: neither the crash nor the
        // error text left from it may disturb the next read.
        QVERIFY2(ReadXlsSheet(good, sheet, &error), qPrintable(error));
        QCOMPARE(sheet.Cell(2, 1), S("Müller"));
    }
};

QTEST_GUILESS_MAIN(TestXlsSheet)
#include "tst_xlssheet.moc"
