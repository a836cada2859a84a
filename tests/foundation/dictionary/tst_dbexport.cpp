/*
 * Exports query results to delimited text files and checks the bytes that arrive on disk. The
 * database tests follow one path: a TTestDataModule supplies the tables, a TSqlExportSource
 * describes the columns, TDBExport writes a file below the module's home folder, and FileBytes or
 * ReadWithPython reads it back. The Visible flags in the source's Fields are adjusted between
 * building the source and calling Execute, and they narrow the columns written. Quoting, the
 * formula guard and display texts are also checked alone, from value tables without a database.
 * Progress, cancelling and nested calls are observed through callbacks set on the exporter before
 * it runs.
 */
#include "common/filemodes.h"
#include "common/testdb.h"
#include "foundation/core/ansitext.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/dbexport.h"
#include "foundation/dictionary/ddbasic.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <algorithm>

GASTRION_DB_TEST

namespace {

// Some columns are here to be left out: EX_INTERN is not marked visible, EX_STAND is kept out of
// the dictionary by nodd, and EX_NOTIZ is visible but a memo, which the expected files do not
// contain. The separator inside the caption "Name; Firma" forces quoting in a header line too.
const QString kExportTables = QStringLiteral(R"(
TABLE EXPTEST
KEY EX_NR
COL EX_NR     integer     "Nummer"         visible
COL EX_NAME   string(40)  "Name; Firma"    visible
COL EX_BETRAG float       "Betrag"         visible
COL EX_DATUM  date        "Datum"          visible
COL EX_ZEIT   datetime    "Zeitpunkt"      visible
COL EX_NOTIZ  memo        "Notiz"          visible
COL EX_INTERN string(10)  "Intern"
COL EX_STAND  integer     nodd default=4711
)");

// The order by key fixes the row order, without which the byte-for-byte comparisons could not
// hold. The star also brings in the columns an export has to drop.
const QString kSelect = QStringLiteral("select * from EXPTEST order by EX_NR");

// One EXPTEST row as the tests vary it; the remaining columns get fixed values in InsertRows. A
// default-constructed TDateTime comes out as an empty field in the file.
struct Row
{
    int nr;
    QString name;
    double betrag;
    TDateTime datum;
    TDateTime zeit;
};

// Writes through the global DDBasic->cnBasis, not a connection passed in, so the caller's
// TTestDataModule has to exist first. Every row gets the memo 'lang' and the internal text
// 'geheim', two markers that tests can search for in the file. EX_STAND is not named, so it takes
// its default 4711, a third marker.
void InsertRows(const QList<Row> &rows)
{
    TQuery q(DDBasic->cnBasis,
             QStringLiteral("insert into EXPTEST (EX_NR, EX_NAME, EX_BETRAG, EX_DATUM, EX_ZEIT, "
                            "EX_NOTIZ, EX_INTERN) "
                            "values (:NR, :NAME, :BETRAG, :DATUM, :ZEIT, 'lang', 'geheim')"));
    // One query object serves all rows. Each pass sets all five parameters again, so no value of
    // the previous row carries over.
    for (const Row &r : rows) {
        q.SetParam(QStringLiteral("NR"), r.nr);
        q.SetParam(QStringLiteral("NAME"), r.name);
        q.SetParam(QStringLiteral("BETRAG"), r.betrag);
        q.SetParam(QStringLiteral("DATUM"), QVariant::fromValue(r.datum));
        q.SetParam(QStringLiteral("ZEIT"), QVariant::fromValue(r.zeit));
        q.ExecSQL();
    }
}

// Reads a written file with Python's csv module, as another program would.
QList<QStringList> ReadWithPython(const QString &file, QChar delimiter, QChar quote)
{
    // newline='' hands line breaks inside quoted fields to the csv module unchanged, and
    // strict=True turns malformed quoting into an exception, hence a non-zero exit code. The rows
    // travel back as JSON in UTF-8 bytes, so the console's encoding cannot alter umlauts. With -c,
    // sys.argv[0] is "-c" itself, so the file is argument 1, the delimiter 2 and the quote 3.
    const QString script
        = QStringLiteral("import csv, json, sys\n"
                         "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                         "    rows = list(csv.reader(f, delimiter=sys.argv[2], "
                         "quotechar=sys.argv[3], strict=True))\n"
                         "sys.stdout.buffer.write(json.dumps(rows).encode('utf-8'))\n");
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), script, file, QString(delimiter), QString(quote)});
    // A missing interpreter, a run longer than 30 seconds and a script error all end here with an
    // empty list, which matches no expected table; Python's own message goes to the test log.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    QList<QStringList> rows;
    // The csv reader yields only strings here, so toString() loses nothing: "1,5" stays the text
    // that was in the file.
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList items;
        for (const QJsonValue &v : row.toArray())
            items << v.toString();
        rows << items;
    }
    return rows;
}

// Opened without text mode, so "\r\n" arrives as two bytes and line ends can be compared exactly.
// A file that cannot be opened gives the same empty array as an empty one.
QByteArray FileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records what an export reports, and asks to stop after a number of rows.
class TRecordingProgress : public TExportProgress
{
public:
    // Kept apart from the progress object because the factory hands that object to the exporter as
    // a unique_ptr; the test still reads these values after the export has ended.
    struct Log
    {
        QStringList status;
        // Stays -1 until the exporter reports a row count, so a count of 0 can be told from none.
        int max = -1;
        int position = 0;
        bool barDisabled = false;
        // Row count from which a stop is requested; negative means never.
        int cancelAfter = -1;
    };
    // Holds only a reference, so the Log must outlive the export that uses this object.
    explicit TRecordingProgress(Log &log) : m_log(log) { }
    void SetStatusMessage(const QString &text) override { m_log.status << text; }
    void SetMaxValue(int value) override { m_log.max = value; }
    void DisableProgressBar() override { m_log.barDisabled = true; }
    // Adds up the steps, so position equals the rows reported so far, across several exports if
    // the same Log is reused.
    void ProgressBy(int delta) override { m_log.position += delta; }
    // With cancelAfter = 3 this answers false at positions 0 to 2 and true from 3 on.
    bool CancelRequested() override
    {
        return m_log.cancelAfter >= 0 && m_log.position >= m_log.cancelAfter;
    }

private:
    Log &m_log;
};

} // namespace

// No slot relies on rows or files left by another: those that need tables build their own data
// module. Only the default locale set in initTestCase is shared.
class TestDBExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected texts are German, with a decimal comma ("1,5") and dates such as
        // "20.07.2026". Set ahead of the skip check, which can end this method.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        SKIP_WITHOUT_DATABASE();
    }

    // A value is quoted only if it holds the delimiter in use, a quote character, a line feed or a
    // carriage return; quotes inside it are then doubled. So 1" Rohr; lang becomes "1"" Rohr;
    // lang".
    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "Zimmer 12"
                               << ";"
                               << "Zimmer 12";
        QTest::newRow("empty") << ""
                               << ";"
                               << "";
        QTest::newRow("separator") << "a;b"
                                   << ";"
                                   << "\"a;b\"";
        QTest::newRow("quote and separator") << "1\" Rohr; lang"
                                             << ";"
                                             << "\"1\"\" Rohr; lang\"";
        QTest::newRow("quote alone") << "Hotel \"Post\""
                                     << ";"
                                     << "\"Hotel \"\"Post\"\"\"";
        QTest::newRow("line feed") << "a\nb"
                                   << ";"
                                   << "\"a\nb\"";
        QTest::newRow("carriage return") << "a\rb"
                                         << ";"
                                         << "\"a\rb\"";
        // The decimal comma collides with a comma delimiter, so even a number needs quotes here;
        // the next row shows the same value bare between semicolons.
        QTest::newRow("number with comma separator") << "1,5"
                                                     << ","
                                                     << "\"1,5\"";
        QTest::newRow("number with semicolon separator") << "1,5"
                                                         << ";"
                                                         << "1,5";
        QTest::newRow("tab separator") << "a\tb"
                                       << "\t"
                                       << "\"a\tb\"";
        QTest::newRow("semicolon at tab separator") << "a;b"
                                                    << "\t"
                                                    << "a;b";
    }
    // The delimiter column is a string of which only the first character is used, so a data row
    // must not leave it empty.
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, delimiter);
        QFETCH(QString, written);
        QCOMPARE(ExportQuoted(value, delimiter.at(0), u'"'), written);
    }

    // A spreadsheet runs a cell beginning with these as a formula; numbers and phone numbers
    // stay as they are.
    void formulaGuarded_data()
    {
        // The guard is an apostrophe put in front. A leading "=", "@", tab or carriage return
        // brings it in these rows; a leading "+" or "-" brings it only if the rest does not read
        // as a number or phone number.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("formula") << "=SUMME(A1:A9)"
                                 << "'=SUMME(A1:A9)";
        QTest::newRow("at sign") << "@SUM(1)"
                                 << "'@SUM(1)";
        QTest::newRow("tab first") << "\t=1"
                                   << "'\t=1";
        QTest::newRow("carriage return first") << "\r=1"
                                               << "'\r=1";
        QTest::newRow("plus before a word") << "+Frühstück"
                                            << "'+Frühstück";
        // Digits directly after the sign are not enough to pass as a number: the whole rest of the
        // value counts, and here it contains a call.
        QTest::newRow("minus before a call") << "-2+3+cmd|' /C calc'!A0"
                                             << "'-2+3+cmd|' /C calc'!A0";
        // A sign without any digit is no number, so it is guarded as well.
        QTest::newRow("minus alone") << "-"
                                     << "'-";
        QTest::newRow("phone number") << "+49 30 1234567"
                                      << "+49 30 1234567";
        // Brackets, slash, blank and hyphen may occur in a phone number without bringing on the
        // guard.
        QTest::newRow("phone number with parts") << "+49 (0)30/123-45"
                                                 << "+49 (0)30/123-45";
        QTest::newRow("negative number") << "-1,25"
                                         << "-1,25";
        QTest::newRow("percentage") << "-5 %"
                                    << "-5 %";
        // Only the beginning of the value matters; an equals sign further in is harmless to a
        // spreadsheet.
        QTest::newRow("equals inside") << "a=b"
                                       << "a=b";
        QTest::newRow("plain") << "Müller"
                               << "Müller";
        QTest::newRow("empty") << ""
                               << "";
    }
    void formulaGuarded()
    {
        QFETCH(QString, value);
        // QTEST fetches the "written" column itself, which is why it has no QFETCH above.
        QTEST(ExportFormulaGuarded(value), "written");
    }

    // Only the texts of a ".csv" file are guarded; a text file gets every value as it is.
    void csvGuardsTextsOnly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("written");
        // The amount -0,25 and the text -Rabatt both begin with a minus, but only the text gets
        // the apostrophe: the amount comes from a float field. The phone number is a text and
        // passes by its form.
        QTest::newRow("csv") << "liste.csv"
                             << QByteArray(
                                    "1;'=1+2;-0,25\r\n2;+49 30 12345;-3\r\n3;'-Rabatt;0\r\n");
        // The file's extension is recognised whatever its case, so both names give identical
        // bytes.
        QTest::newRow("csv in capitals")
            << "LISTE.CSV" << QByteArray("1;'=1+2;-0,25\r\n2;+49 30 12345;-3\r\n3;'-Rabatt;0\r\n");
        QTest::newRow("text file")
            << "liste.txt" << QByteArray("1;=1+2;-0,25\r\n2;+49 30 12345;-3\r\n3;-Rabatt;0\r\n");
    }
    void csvGuardsTextsOnly()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, written);
        TTestDataModule m(kExportTables);
        InsertRows({{1, QStringLiteral("=1+2"), -0.25, TDateTime(), TDateTime()},
                    {2, QStringLiteral("+49 30 12345"), -3, TDateTime(), TDateTime()},
                    {3, QStringLiteral("-Rabatt"), 0, TDateTime(), TDateTime()}});
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        // Leaves the number, name and amount, the first three columns of EXPTEST, so the expected
        // lines stay short.
        for (int i = 3; i < source.Fields().size(); ++i)
            source.Fields()[i].Visible = false;
        TDBExport exp;
        exp.DataSource = &source;
        exp.FileName = QDir(m.Env.Home()).filePath(file);
        QVERIFY(exp.Execute());
        QCOMPARE(FileBytes(exp.FileName), written);
        // The apostrophe is an addition, not a replaced character, and does not count.
        QCOMPARE(exp.ReplacedChars(), 0);
    }

    void countsReplacedCharacters()
    {
        TTestDataModule m(kExportTables);
        // The first name holds four characters the one-byte ANSI code page lacks; the second holds
        // only characters it has, the euro sign included.
        InsertRows({{1, QStringLiteral("😀 ĉ 中文"), 0, TDateTime(), TDateTime()},
                    {2, QStringLiteral("Grüße €"), 0, TDateTime(), TDateTime()}});
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        for (int i = 2; i < source.Fields().size(); ++i)
            source.Fields()[i].Visible = false;
        TDBExport exp;
        exp.DataSource = &source;
        exp.FileName = QDir(m.Env.Home()).filePath(QStringLiteral("zeichen.txt"));
        QVERIFY(exp.Execute());
        // The emoji gives a single "?" although it takes two UTF-16 units, and "ĉ" falls back to a
        // plain "c". The literal is split before the "e" because a hex escape takes every hex
        // digit that follows: "\xdfe" would be read as one number.
        QCOMPARE(FileBytes(exp.FileName),
                 QByteArray("1;? c ??\r\n2;Gr\xfc\xdf"
                            "e \x80\r\n"));
        // One emoji, one "ĉ" and two Chinese characters make 4: a fallback to a similar letter
        // counts just like a "?".
        QCOMPARE(exp.ReplacedChars(), 4);
        // Each export counts anew.
        source.Fields()[1].Visible = false;
        // With the name hidden only the number column is left, so a count carried over from the
        // first run would show as 4 instead of 0.
        QVERIFY(exp.Execute());
        QCOMPARE(exp.ReplacedChars(), 0);
    }

    void displayText_data()
    {
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("float") << 6 << QVariant(1.5) << "1,5";
        // No thousands separator is written: 1234567,25 and not 1.234.567,25.
        QTest::newRow("float large") << 6 << QVariant(1234567.25) << "1234567,25";
        QTest::newRow("integer") << 3 << QVariant(42) << "42";
        QTest::newRow("null") << 3 << QVariant() << "";
        QTest::newRow("date") << 9 << QVariant(QStringLiteral("2026-07-20 00:00:00.000"))
                              << "20.07.2026";
        // A time of exactly midnight is taken as no time and left out, so a date-time field can
        // show a bare date; 14:05 in the next row is kept, without its seconds.
        QTest::newRow("date-time at midnight")
            << 11 << QVariant(QStringLiteral("2026-07-20 00:00:00.000")) << "20.07.2026";
        QTest::newRow("date-time")
            << 11 << QVariant(QStringLiteral("2026-07-20 14:05:00.000")) << "20.07.2026 14:05";
        // 1899-12-30 is day zero of the TDateTime count and stands for an empty date, so nothing
        // is shown.
        QTest::newRow("day zero") << 11 << QVariant(QStringLiteral("1899-12-30 00:00:00.000"))
                                  << "";
        QTest::newRow("text") << 1 << QVariant(QStringLiteral("Müller")) << "Müller";
    }
    void displayText()
    {
        QFETCH(int, fieldType);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(ExportDisplayText(FieldTypeFromCode(fieldType), value), text);
    }

    void readsBackWithAStandardReader_data()
    {
        QTest::addColumn<QString>("delimiter");
        QTest::newRow("semicolon") << ";";
        QTest::newRow("comma") << ",";
        QTest::newRow("tab") << "\t";
    }
    void readsBackWithAStandardReader()
    {
        QFETCH(QString, delimiter);
        TTestDataModule m(kExportTables);
        // On this day clocks in Germany go forward from 2 to 3 o'clock, so the 02:30 in the first
        // row does not exist as local time there. It has to come back as 02:30 all the same, not
        // moved by an hour.
        const TDateTime day = TDateTime::fromDate(QDate(2026, 3, 29));
        // Between them the rows hold each delimiter under test except the tab, quote characters, a
        // line break inside a field, a null name and empty dates.
        InsertRows({
            {1, QStringLiteral("Müller; Söhne"), 1.5, day,
             TDateTime::fromDate(QDate(2026, 3, 29), QTime(2, 30))},
            {2, QStringLiteral("Hotel \"Zur Post\", Café"), 120, day, TDateTime()},
            {3, QStringLiteral("zwei\r\nZeilen"), -0.25, TDateTime(), day},
            {4, QString(), 0, TDateTime(), TDateTime()},
        });
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDBExport exp;
        exp.DataSource = &source;
        exp.FieldDelimiter = delimiter.at(0);
        exp.Header = ehDisplayName;
        exp.FileName = QDir(m.Env.Home()).filePath(QStringLiteral("export.csv"));
        QVERIFY(exp.Execute());
        // Execute closes the source again after a successful run; cancelLeavesNoFile checks the
        // same after an abort.
        QVERIFY(!source.Active());

        // The same table holds for all three delimiters, since quoting disappears on reading. Row
        // 3 has midnight as its "Zeitpunkt" and therefore shows the date alone; the amount 0 is
        // written as "0", not left empty.
        const QList<QStringList> expected = {
            {"Nummer", "Name; Firma", "Betrag", "Datum", "Zeitpunkt"},
            {"1", "Müller; Söhne", "1,5", "29.03.2026", "29.03.2026 02:30"},
            {"2", "Hotel \"Zur Post\", Café", "120", "29.03.2026", ""},
            {"3", "zwei\r\nZeilen", "-0,25", "", "29.03.2026"},
            {"4", "", "0", "", ""},
        };
        QCOMPARE(ReadWithPython(exp.FileName, exp.FieldDelimiter, exp.QuoteChar), expected);
        const QByteArray bytes = FileBytes(exp.FileName);
        // The last row is closed by a line end too, not only separated from the one before.
        QVERIFY(bytes.endsWith("\r\n"));
        QVERIFY(bytes.contains(ToAnsi(u"M\u00fcller"))); // one byte per umlaut, no byte-order mark
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        // The value of EX_INTERN, which the dictionary does not mark visible.
        QVERIFY(!bytes.contains("geheim"));
        QVERIFY(!bytes.contains("4711")); // a column the dictionary leaves out
        // The memo text: EX_NOTIZ is marked visible but is not written.
        QVERIFY(!bytes.contains("lang"));
    }

    // Even where the dictionary shows it and every column is chosen, a password is not written.
    void secretColumnIsNeverWritten()
    {
        // Needs no table of its own: ONVARA comes with the test database. The update makes all of
        // its columns visible in the dictionary, the password included.
        TTestDataModule m(
            QString(),
            {QStringLiteral("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Active, "
                            "OV_SSL) values (1, 'portal-user', 'ov-geheim', 0, 1)"),
             QStringLiteral("update DD set DD_VISIBLE = 1 where DD_TBLNAME = 'ONVARA'")});
        // The table name is given in lower case while the dictionary entry is addressed in
        // capitals; the password column must be recognised regardless.
        TSqlExportSource source(m.Conn(), QStringLiteral("select * from ONVARA"), {},
                                QStringLiteral("onvara"));
        // Acts like a user ticking every column. Secret has to win over Visible for the checks
        // below to hold.
        for (TExportField &f : source.Fields())
            f.Visible = true;
        // Makes sure the password column is in the source and marked secret. Otherwise its absence
        // from the file could simply mean the query never delivered it.
        QVERIFY(std::any_of(
            source.Fields().cbegin(), source.Fields().cend(),
            [](const TExportField &f) { return f.FieldName == u"OV_Pwd" && f.Secret; }));
        TDBExport exp;
        exp.DataSource = &source;
        exp.Header = ehFieldName;
        exp.FileName = QDir(m.Env.Home()).filePath(QStringLiteral("portal.txt"));
        QVERIFY(exp.Execute());
        const QByteArray bytes = FileBytes(exp.FileName);
        QVERIFY2(bytes.contains("OV_User") && bytes.contains("portal-user"), bytes.constData());
        // Neither the value nor the column's name in the header may appear.
        QVERIFY2(!bytes.contains("OV_Pwd") && !bytes.contains("ov-geheim"), bytes.constData());
    }

    void headerOfFieldNames()
    {
        TTestDataModule m(kExportTables);
        InsertRows({{7, QStringLiteral("x"), 1, TDateTime(), TDateTime()}});
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        source.Fields()[0].Visible = false;
        TDBExport exp;
        exp.DataSource = &source;
        exp.Header = ehFieldName;
        exp.FileName = QDir(m.Env.Home()).filePath(QStringLiteral("namen.csv"));
        QVERIFY(exp.Execute());
        // Empty dates keep their place: four columns always give three separators, so the row ends
        // in ";;".
        QCOMPARE(FileBytes(exp.FileName),
                 QByteArray("EX_NAME;EX_BETRAG;EX_DATUM;EX_ZEIT\r\nx;1;;\r\n"));
    }

    void emptyResultWritesHeaderOnly()
    {
        TTestDataModule m(kExportTables);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TRecordingProgress::Log log;
        TDBExport exp;
        exp.DataSource = &source;
        // The factory is called by the exporter, which then owns the returned object; the values
        // stay in log.
        exp.ProgressFactory
            = [&](const QString &, bool) { return std::make_unique<TRecordingProgress>(log); };
        exp.FileName = QDir(m.Env.Home()).filePath(QStringLiteral("leer.csv"));
        QVERIFY(exp.Execute());
        // Without rows and with no header chosen, nothing at all is written, not even a line end.
        QCOMPARE(FileBytes(exp.FileName), QByteArray());
        QVERIFY(log.barDisabled);

        exp.Header = ehDisplayName;
        QVERIFY(exp.Execute());
        // Captions go through the same quoting as values, hence the quotes around "Name; Firma".
        QCOMPARE(FileBytes(exp.FileName),
                 QByteArray("Nummer;\"Name; Firma\";Betrag;Datum;Zeitpunkt\r\n"));
    }

    void cancelLeavesNoFile()
    {
        TTestDataModule m(kExportTables);
        QList<Row> rows;
        for (int i = 1; i <= 10; ++i)
            rows << Row {i, QStringLiteral("Gast %1").arg(i), 0, TDateTime(), TDateTime()};
        InsertRows(rows);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TRecordingProgress::Log log;
        log.cancelAfter = 3;
        TDBExport exp;
        exp.DataSource = &source;
        exp.Options = eoAutoOpen | eoShowProgress | eoCanCancel;
        exp.ProgressFactory = [&](const QString &, bool canCancel) {
            // The second argument has to reflect eoCanCancel from the options above.
            Q_ASSERT(canCancel);
            return std::make_unique<TRecordingProgress>(log);
        };
        // A folder of its own, so that the listing below shows whatever the export leaves behind
        // and nothing else.
        const QString dir = QDir(m.Env.Home()).filePath(QStringLiteral("ziel"));
        QVERIFY(QDir().mkpath(dir));
        exp.FileName = QDir(dir).filePath(QStringLiteral("gaeste.csv"));
        // A cancelled export ends with ESilentAbort, not with a false result; callers have to
        // expect the exception.
        QVERIFY_THROWS_EXCEPTION(ESilentAbort, exp.Execute());
        // The request is honoured at once: no fourth row is reported after the third. The total of
        // 10 was known before.
        QCOMPARE(log.position, 3);
        QCOMPARE(log.max, 10);
        // Hidden files are listed as well, so a leftover temporary file would be noticed.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(!exp.Running());
        QVERIFY(!source.Active());

        // An existing file stays as it was.
        QFile old(exp.FileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("alt\r\n");
        old.close();
        // The log still stands at position 3, so this second run is told to stop from its first
        // question on.
        QVERIFY_THROWS_EXCEPTION(ESilentAbort, exp.Execute());
        QCOMPARE(FileBytes(exp.FileName), QByteArray("alt\r\n"));
        // The old file is the only entry: nothing half-written remains beside it.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList {"gaeste.csv"});
    }

    // The file holds guests' names and addresses: whatever the umask, other logins read
    // none of it, also where it replaces a file they could read. In the common folder the
    // group's logins share it, as the program's other files there.
    void fileIsTheLoginsAlone_data()
    {
        QTest::addColumn<int>("before"); // mode of the file it replaces; -1 none
        QTest::addColumn<bool>("common"); // written in the workstation's common folder
        QTest::addColumn<int>("mode");
        QTest::newRow("new file") << -1 << false << 0600;
        QTest::newRow("replaces one others could read") << 0644 << false << 0600;
        QTest::newRow("in the common folder") << 0644 << true << 0660;
    }
    void fileIsTheLoginsAlone()
    {
        QFETCH(int, before);
        QFETCH(bool, common);
        QFETCH(int, mode);
        // Under umask 022 an ordinarily created file would get 0644, readable by everyone, so the
        // expected modes can only come from the export itself.
        const TUmask usual(022);
        TTestDataModule m(kExportTables);
        InsertRows({{1, QStringLiteral("Meier"), 1, TDateTime(), TDateTime()}});
        QString dir = QDir(m.Env.Home()).filePath(QStringLiteral("documents"));
        if (common) {
            dir = QDir(m.Env.Home()).filePath(QStringLiteral("hotel"));
            // Names the folder as the common one before the export runs. The QSettings object ends
            // with this block, and its destructor writes the entry to disk.
            QSettings system(
                QDir(m.Env.Home()).filePath(QStringLiteral("system/Quendel/Dovran Gastrion.conf")),
                QSettings::IniFormat);
            system.setValue(QStringLiteral("2018/Directories/Common"), dir);
        }
        QVERIFY(QDir().mkpath(dir));
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDBExport exp;
        exp.DataSource = &source;
        exp.FileName = QDir(dir).filePath(QStringLiteral("Kunden.txt"));
        if (before >= 0) {
            QFile old(exp.FileName);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("alt\r\n") == 5);
            old.close();
            // Set explicitly, because the mode given at creation depends on the umask.
            QVERIFY(::chmod(QFile::encodeName(exp.FileName).constData(), mode_t(before)) == 0);
        }
        QVERIFY(exp.Execute());
        QVERIFY(FileBytes(exp.FileName).contains("Meier"));
        // Compared as octal text, so a failure reads "644" against "600" instead of decimal
        // numbers.
        QCOMPARE(QString::number(FileMode(exp.FileName), 8), QString::number(mode, 8));
    }

    void folderThatCannotBeWritten()
    {
        TTestDataModule m(kExportTables);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDBExport exp;
        exp.DataSource = &source;
        const QString dir = QDir(m.Env.Home()).filePath(QStringLiteral("gesperrt"));
        QVERIFY(QDir().mkpath(dir));
        // Read and enter, but not write: the folder can be listed, yet no file can be created in
        // it.
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
        exp.FileName = QDir(dir).filePath(QStringLiteral("x.csv"));
        bool refused = false;
        try {
            exp.Execute();
        } catch (const EGastrionError &e) {
            // The error has to name the target file, so the user learns which path was refused.
            refused = e.Message().contains(exp.FileName);
        }
        // Restored before any check can leave the method, since a folder without write permission
        // could not be emptied when the test's home is cleaned up.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Root may write anywhere; the refusal is checked where the folder really is closed.
        if (QFileInfo(dir).isWritable() && !refused)
            return;
        QVERIFY(refused);
        QVERIFY(!QFile::exists(exp.FileName));
        QVERIFY(!exp.Running());
    }

    void secondExportWhileRunningIsRefused()
    {
        TTestDataModule m(kExportTables);
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TDBExport exp;
        exp.DataSource = &source;
        exp.FileName = QDir(m.Env.Home()).filePath(QStringLiteral("a.csv"));
        bool refused = false;
        // OnInitialize runs inside Execute, so the call in here meets an exporter that is already
        // running. The exception is caught within the callback; if it got out, it would end the
        // outer export too.
        exp.OnInitialize = [&] {
            try {
                exp.Execute();
            } catch (const ESilentAbort &) {
                refused = true;
            }
        };
        // The refused inner call must not disturb the outer one, which still finishes and clears
        // its running state.
        QVERIFY(exp.Execute());
        QVERIFY(refused);
        QVERIFY(!exp.Running());
    }

    void noDataSource()
    {
        TDBExport exp;
        exp.FileName = QStringLiteral("/nirgends/x.csv");
        // Without a source Execute answers false and does not throw, and the exporter is not left
        // marked as running.
        QVERIFY(!exp.Execute());
        QVERIFY(!exp.Running());
    }

    void hundredThousandRows()
    {
        TTestDataModule m(kExportTables);
        // The database generates the rows itself in one statement, which spares 100000 single
        // inserts. Amounts are half the number: 0,5 in the first row, 50000 in the last.
        TQuery fill(
            m.Conn(),
            QStringLiteral("with recursive N(I) as (select 1 union all select I + 1 from N "
                           "where I < 100000) insert into EXPTEST (EX_NR, EX_NAME, EX_BETRAG) "
                           "select I, 'Gast; ' || I, I * 0.5 from N"));
        fill.ExecSQL();
        TSqlExportSource source(m.Conn(), kSelect, {}, QStringLiteral("EXPTEST"));
        TRecordingProgress::Log log;
        TDBExport exp;
        exp.DataSource = &source;
        exp.ProgressFactory
            = [&](const QString &, bool) { return std::make_unique<TRecordingProgress>(log); };
        exp.FileName = QDir(m.Env.Home()).filePath(QStringLiteral("viele.csv"));
        QVERIFY(exp.Execute());
        QCOMPARE(log.max, 100000);
        QCOMPARE(log.position, 100000);
        // The three phases, each reported once and in this order.
        QCOMPARE(log.status, (QStringList {"Initialierung...", "Exportieren...", "Speichern..."}));
        const QByteArray bytes = FileBytes(exp.FileName);
        // No value contains a line break and no header is written, so line ends and rows match one
        // to one.
        QCOMPARE(bytes.count("\r\n"), 100000);
        // Each name contains the delimiter and is quoted; the dates were never filled, which
        // leaves the two separators at the end.
        QVERIFY(bytes.startsWith("1;\"Gast; 1\";0,5;;\r\n"));
        QVERIFY(bytes.endsWith("100000;\"Gast; 100000\";50000;;\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestDBExport)
#include "tst_dbexport.moc"
