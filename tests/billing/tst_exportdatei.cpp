/*
 * Checks how exported amounts, dates and text fields are formatted, and how TExportDatei encodes a
 * file and puts it in place. The formatting tests call free functions directly. The file tests
 * work in the home folder of a new TTestEnvironment and call Open, then AddLine or AddFields, then
 * Commit or Cancel. Results are read back as raw bytes, so encoding and line ends are compared
 * without conversion.
 */
#include "billing/exportdatei.h"
#include "common/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTest>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so compare only with
// expected bytes that are not empty.
QByteArray DateiBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY leaves only this helper: the failure is recorded, but the calling test runs on.
// The bytes are flushed when f is destroyed on return.
void DateiSchreiben(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class tst_ExportDatei : public QObject
{
    Q_OBJECT

private slots:
    // Amounts come from whole cents with a comma, whatever the workstation's locale says.
    void amountsAreWholeCentsWithAComma_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0,00";
        QTest::newRow("negative zero") << -0.0 << "0,00";
        // 0.125 is exact in binary, so this is a true half of 12.5 cents: it must give 13, where
        // rounding to even would give 12.
        QTest::newRow("half cent away from zero") << 0.125 << "0,13";
        QTest::newRow("negative half cent") << -0.125 << "-0,13";
        QTest::newRow("float noise") << 0.1 + 0.2 << "0,30";
        QTest::newRow("no thousands separator") << 1234567.5 << "1234567,50";
        QTest::newRow("refund") << -45.0 << "-45,00";
        // 999999999999 cents do not fit into 32 bits.
        QTest::newRow("ten digits") << 9999999999.99 << "9999999999,99";
    }

    void amountsAreWholeCentsWithAComma()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        const QLocale previous;
        // This locale writes a decimal point and groups with commas, so a formatter that used the
        // default locale would fail here.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(ExportBetrag(amount), text);
        QLocale::setDefault(previous);
    }

    void fieldsAndDates()
    {
        QCOMPARE(ExportDatum(TDateTime::fromDate(QDate(2023, 3, 5), QTime(23, 59))),
                 QStringLiteral("05.03.2023"));
        // Tab, CR and LF each become one space, hence two spaces before the c.
        QCOMPARE(TabFeld(QStringLiteral("a\tb\r\nc")), QStringLiteral("a b  c"));
    }

    // Windows-1252 or UTF-8, CR LF after every line, the last one too.
    void encodingsAndLineEnds_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ansi") << int(TExportEncoding::Ansi)
                              << QByteArray("M\xFCller \x80\r\n\r\nx\r\n");
        QTest::newRow("utf8") << int(TExportEncoding::Utf8)
                              << QByteArray("M\xC3\xBCller \xE2\x82\xAC\r\n\r\nx\r\n");
    }

    void encodingsAndLineEnds()
    {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        TTestEnvironment env;
        const QString file = QDir(env.Home()).filePath(QStringLiteral("out.txt"));
        TExportDatei d(file, TExportEncoding(encoding));
        QVERIFY(d.Open());
        d.AddLine(u"Müller €");
        d.AddLine(u"");
        d.AddFields({QStringLiteral("x")}, u'\t');
        // The empty line counts as well.
        QCOMPARE(d.LineCount(), qint64(3));
        QVERIFY(d.Commit());
        QCOMPARE(DateiBytes(file), bytes);
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
    }

    // The target changes only when the whole file is committed.
    void existingFileStaysUntilCommit()
    {
        TTestEnvironment env;
        const QString file = QDir(env.Home()).filePath(QStringLiteral("out.txt"));
        DateiSchreiben(file, "alt");
        {
            TExportDatei d(file, TExportEncoding::Ansi);
            QVERIFY(d.Open());
            d.AddLine(u"neu");
            // The added line must not show in the target while the writer is still open.
            QCOMPARE(DateiBytes(file), QByteArray("alt"));
            d.Cancel();
        }
        QCOMPARE(DateiBytes(file), QByteArray("alt"));
        {
            TExportDatei d(file, TExportEncoding::Ansi);
            QVERIFY(d.Open());
            d.AddLine(u"neu");
        } // dropped without commit
        QCOMPARE(DateiBytes(file), QByteArray("alt"));
        TExportDatei d(file, TExportEncoding::Ansi);
        QVERIFY(d.Open());
        d.AddLine(u"neu");
        QVERIFY(d.Commit());
        QCOMPARE(DateiBytes(file), QByteArray("neu\r\n"));
        // After a cancelled, a dropped and a committed run no temporary file may remain beside the
        // target.
        QCOMPARE(QDir(env.Home()).entryList(QDir::Files), QStringList {QStringLiteral("out.txt")});
    }

    void unusableNamesDoNotOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing folder") << QStringLiteral("nicht/da/out.txt");
        QTest::newRow("a folder") << QStringLiteral(".");
    }

    void unusableNamesDoNotOpen()
    {
        QFETCH(QString, name);
        TTestEnvironment env;
        // An empty name is passed on as it is; joined to the home folder it would only repeat the
        // folder case.
        const QString file = name.isEmpty() ? name : QDir(env.Home()).filePath(name);
        TExportDatei d(file, TExportEncoding::Ansi);
        QVERIFY(!d.Open());
    }
};

QTEST_MAIN(tst_ExportDatei)
#include "tst_exportdatei.moc"
