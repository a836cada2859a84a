/*
 * Runs the GoBD export on a database with known rows and checks the folder it leaves behind. The
 * exporting tests store their rows, call ExportData and then ask ExportOrdner for the folder,
 * since its name depends on what already exists. Column counts taken from Index.xml are held
 * against the fields of the data files, so description and data must agree. The input checks store
 * no rows and call only PruefeEingaben.
 */
#include "billing/gobdexport.h"
#include "common/testdb.h"
#include "exportfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

GASTRION_DB_TEST

using namespace ExportFixture;

namespace {

// Common parameters, which tests narrow by switching tables off. The fixed Zeitpunkt makes the
// folder name predictable: 5 January 2024, 10:30 gives "20240105_103000". Apart from
// ExportLeistkto the table switches keep their defaults, with which all five tables are written.
TGoBDExportParam GoBDYear(const QString &home)
{
    TGoBDExportParam p;
    p.ExportDir = QDir(home).filePath(QStringLiteral("GoBD-Export"));
    p.Start = FxTag(2023, 1, 1);
    p.Ende = FxTag(2023, 12, 31);
    p.ExportLeistkto = true;
    p.Zeitpunkt = FxTag(2024, 1, 5, 10, 30);
    return p;
}

// The company row, a VAT rate and positions around the year 2023.
void StoreGoBD()
{
    FxStore();
    // The quotes and the tab in the name are there on purpose: they are the characters that could
    // break a tab-separated line.
    FxRow("MANDANT",
          {{"M_NR", 1},
           {"M_NAME1", "Hotel \"Seeblick\"\tGmbH"},
           {"M_ORT", "Seedorf"},
           {"M_LEITWAEHRUNG", "EUR"}});
    FxRow("MWST",
          {{"MWST_STKZ", 2},
           {"MWST_GUELTIGAB", FxV(FxTag(2007, 1, 1))},
           {"MWST_STSATZ", 19.0},
           {"MWST_IMHUNDERT", 0},
           {"MWST_TEXT", "voll"}});
    // Only number, period and invoice vary. The sum has four decimals to show that the export does
    // not cut it to cents.
    auto pos = [](int nr, const TDateTime &von, const TDateTime &bis, int rnr) {
        FxRow("LEISTKONTO",
              {{"LK_POS", nr},
               {"LK_BUCHNR", 5},
               {"LK_VON", FxV(von)},
               {"LK_BIS", FxV(bis)},
               {"LK_SUMME", 12.3456},
               {"LK_NETTO", 1},
               {"LK_ABGERECHNETAUF", rnr},
               {"LK_TEXT", "Zimmer \"Süd\"\tx"}});
    };
    // Of these four, valuesAndPeriod expects 11 and 13. Sharing one day with the year, here 1
    // January, is enough, and so is being billed on an invoice of the year.
    pos(11, FxTag(2022, 12, 30), FxTag(2023, 1, 1), 0); // reaches into the year
    pos(12, FxTag(2024, 1, 1), FxTag(2024, 1, 2), 0); // starts the day after it
    pos(13, FxTag(2022, 6, 1), FxTag(2022, 6, 2), 1); // before it, billed on an invoice of it
    pos(14, FxTag(2022, 1, 1), FxTag(2022, 1, 2), 0); // before it
}

// Tab-separated fields; a quoted text may hold tabs and doubled quotes.
QStringList GoBDFields(const QString &line)
{
    // Works on one line without its line end. For example "a""b", a tab and c give the two fields
    // a"b and c; the enclosing quotes are dropped.
    QStringList out;
    QString cur;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            // Inside quotes a doubled quote stands for one character; the extra step skips its
            // second half, which would otherwise end the text.
            if (inQuotes && i + 1 < line.size() && line[i + 1] == u'"') {
                cur += c;
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == u'\t' && !inQuotes) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // No tab follows the last field, so it is added here. A line ending in a tab thus gets an
    // empty last field, and an empty line counts as one field.
    out << cur;
    return out;
}

// Per data file of "Index.xml", the number of its columns.
QMap<QString, int> GoBDColumns(const QByteArray &index)
{
    QMap<QString, int> out;
    QXmlStreamReader r(index);
    // Kept from one element to the next: columns are counted for the URL read last, so a table's
    // URL has to come before its columns.
    QString url;
    // atEnd is also true after a parse error, so a broken index ends the loop with the counts
    // reached so far.
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == u"URL")
            url = r.readElementText();
        else if (r.name() == u"VariableColumn")
            ++out[url];
    }
    return out;
}

// The heading line comes first in the result. The text ends with CR LF, so the split leaves an
// empty part at the end, which is removed; an empty text gives an empty list.
QStringList GoBDLines(const QString &file)
{
    QStringList lines = QString::fromUtf8(FxReadAll(file)).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

} // namespace

class tst_GoBDExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Every table: "Index.xml" is valid against the shipped definition, and each data line has
    // as many fields as its table describes.
    void indexIsValidAndDescribesEveryLine()
    {
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        if (xmllint.isEmpty())
            QSKIP("xmllint missing (package libxml2-utils)");
        TTestDataModule m;
        StoreGoBD();
        TGoBDExport exp;
        exp.ExportData(GoBDYear(m.Env.Home()));
        const QDir dir(exp.ExportOrdner());
        QCOMPARE(dir.path(),
                 QDir(m.Env.Home())
                     .filePath(QStringLiteral(
                         "GoBD-Export/GoBDExport_20230101_20231231/20240105_103000")));
        // Sorting by name is case-sensitive, which puts "Index.xml" before the lower-case names.
        QCOMPARE(
            dir.entryList(QDir::Files, QDir::Name),
            (QStringList {"Index.xml", "gdpdu-01-08-2002.dtd", "leistungskonten.txt", "mandant.txt",
                          "mwst.txt", "rechnungen.txt", "rechnungspositionen.txt"}));
        QProcess lint;
        // The index is passed by its bare name and refers to its definition the same way; both lie
        // in this folder.
        lint.setWorkingDirectory(dir.path());
        lint.start(
            xmllint,
            {QStringLiteral("--noout"), QStringLiteral("--valid"), QStringLiteral("Index.xml")});
        // False after 30 seconds, and also if the program could not be started.
        QVERIFY(lint.waitForFinished(30000));
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());

        const QByteArray index = FxReadAll(dir.filePath(QStringLiteral("Index.xml")));
        QVERIFY(index.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "<!DOCTYPE DataSet SYSTEM \"gdpdu-01-08-2002.dtd\">\r\n"));
        // The header checked above already has a line feed before a "<", so the comparison
        // decides: with equal counts, every line feed belongs to a CR LF.
        QVERIFY(!index.contains("\n<") || index.count("\r\n") == index.count("\n"));
        const QMap<QString, int> columns = GoBDColumns(index);
        QCOMPARE(columns.size(), 5);
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            const QStringList lines = GoBDLines(dir.filePath(it.key()));
            // The heading and at least one row, so that a table without data cannot pass
            // unnoticed.
            QVERIFY2(lines.size() >= 2, qPrintable(it.key()));
            for (const QString &line : lines)
                QVERIFY2(GoBDFields(line).size() == it.value(),
                         qPrintable(it.key() + QStringLiteral(": ") + line));
        }
        // The definition must arrive unchanged; even a converted line end would give another hash.
        // The first eight hex digits are compared.
        QCOMPARE(QCryptographicHash::hash(
                     FxReadAll(dir.filePath(QStringLiteral("gdpdu-01-08-2002.dtd"))),
                     QCryptographicHash::Sha256)
                     .toHex()
                     .left(8),
                 QByteArray("d64ddffe"));
    }

    // A year of invoices with spa tax and payments: "Index.xml" stays valid against the
    // definition, and every invoice and line of the year is written in its table's layout.
    void spaTaxYearIsValid()
    {
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        if (xmllint.isEmpty())
            QSKIP("xmllint missing (package libxml2-utils)");
        TTestDataModule m;
        StoreGoBD();
        FxKurtaxeJahr();
        // Has to follow StoreGoBD, which inserts the MANDANT row; without that row the update
        // would change nothing.
        FxExec(QStringLiteral("update MANDANT set M_KURTAXEKONTO = '4800'"));
        TGoBDExport exp;
        exp.ExportData(GoBDYear(m.Env.Home()));
        const QDir dir(exp.ExportOrdner());
        QProcess lint;
        lint.setWorkingDirectory(dir.path());
        lint.start(
            xmllint,
            {QStringLiteral("--noout"), QStringLiteral("--valid"), QStringLiteral("Index.xml")});
        QVERIFY(lint.waitForFinished(30000));
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
        const QMap<QString, int> columns
            = GoBDColumns(FxReadAll(dir.filePath(QStringLiteral("Index.xml"))));
        const QStringList heads = GoBDLines(dir.filePath(QStringLiteral("rechnungen.txt")));
        const QStringList lines = GoBDLines(dir.filePath(QStringLiteral("rechnungspositionen.txt")));
        // The heading, 2 invoices of the base data and 12 of the spa tax year make 15.
        QCOMPARE(heads.size(), 1 + 2 + 12);
        // The heading, 5 lines of the base data and four for each of the 12 invoices make 54.
        QCOMPARE(lines.size(), 1 + 5 + 12 * 4);
        for (const QString &line : heads)
            QCOMPARE(GoBDFields(line).size(), columns.value(QStringLiteral("rechnungen.txt")));
        for (const QString &line : lines)
            QCOMPARE(GoBDFields(line).size(),
                     columns.value(QStringLiteral("rechnungspositionen.txt")));
        // The lines are still raw here, so the quotes and tabs in the pattern match the text as a
        // whole field.
        const QStringList kurtaxe = lines.filter(QStringLiteral("\t\"Kurtaxe Erwachsene\"\t"));
        QVERIFY2(kurtaxe.size() == 12, qPrintable(lines.mid(0, 8).join(u'\n')));
        // The last one is position 1 of invoice 112. The tabs around the amount keep "17,50" from
        // matching.
        QVERIFY2(kurtaxe.last().startsWith(QStringLiteral("112\t1\t"))
                     && kurtaxe.last().contains(QStringLiteral("\t7,50\t")),
                 qPrintable(kurtaxe.last()));
    }

    // Values by the column kinds; positions by the period.
    void valuesAndPeriod()
    {
        TTestDataModule m;
        StoreGoBD();
        TGoBDExportParam p = GoBDYear(m.Env.Home());
        // The two invoice tables are left out; the three files read below are still written.
        p.ExportRechKopf = p.ExportRechPos = false;
        TGoBDExport exp;
        exp.ExportData(p);
        const QDir dir(exp.ExportOrdner());
        const QStringList mwst = GoBDLines(dir.filePath(QStringLiteral("mwst.txt")));
        // Numbers and dates stand bare, the rate has two decimals, and only text is quoted.
        QCOMPARE(mwst,
                 (QStringList {"Steuer-Kz.\tGültig ab\tSteuersatz\tim Hundert\tBezeichnung",
                               "2\t01.01.2007\t19,00\t0\t\"voll\""}));
        const QStringList mandant = GoBDLines(dir.filePath(QStringLiteral("mandant.txt")));
        QCOMPARE(mandant.size(), 2);
        // Compared raw: inner quotes are doubled, the tab stays inside the quoted text, and the
        // empty text after it is written as a pair of quotes.
        QVERIFY(mandant[1].startsWith(QStringLiteral("1\t\"Hotel \"\"Seeblick\"\"\tGmbH\"\t\"\"")));
        QVERIFY(mandant[1].endsWith(QStringLiteral("\t\"EUR\"")));
        QStringList positions;
        for (const QString &line :
             GoBDLines(dir.filePath(QStringLiteral("leistungskonten.txt"))).mid(1)) {
            const QStringList f = GoBDFields(line);
            positions << f[2];
            // Four decimals here against two for the tax rate: the precision depends on the
            // column.
            QCOMPARE(f[8], QStringLiteral("12,3456"));
            QCOMPARE(f[10], QStringLiteral("1"));
            // After GoBDFields the text is back as stored, with single quotes around the word and
            // its tab.
            QCOMPARE(f[11], QStringLiteral("Zimmer \"Süd\"\tx"));
            QCOMPARE(f[17], QString()); // no cancellation date
        }
        QCOMPARE(positions, (QStringList {"11", "13"}));
    }

    // Every export gets a folder of its own, also two in one second; nothing is left half.
    void eachExportHasItsOwnFolder()
    {
        TTestDataModule m;
        StoreGoBD();
        TGoBDExportParam p = GoBDYear(m.Env.Home());
        // Leaves only the VAT table, the least that still counts as a choice.
        p.ExportMandant = p.ExportRechKopf = p.ExportRechPos = p.ExportLeistkto = false;
        TGoBDExport first, second;
        first.ExportData(p);
        // Same parameters and the same Zeitpunkt, so the plain name is taken and the second export
        // has to add "_2".
        second.ExportData(p);
        QCOMPARE(QFileInfo(first.ExportOrdner()).fileName(), QStringLiteral("20240105_103000"));
        QCOMPARE(QFileInfo(second.ExportOrdner()).fileName(), QStringLiteral("20240105_103000_2"));
        QCOMPARE(QDir(second.ExportOrdner()).entryList(QDir::Files, QDir::Name),
                 (QStringList {"Index.xml", "gdpdu-01-08-2002.dtd", "mwst.txt"}));
        // Exactly these two folders: a temporary one left behind would show up here.
        QCOMPARE(QFileInfo(first.ExportOrdner()).dir().entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList {"20240105_103000", "20240105_103000_2"}));
    }

    void inputChecks_data()
    {
        // An empty refusal means that the input is accepted.
        QTest::addColumn<QString>("ende");
        QTest::addColumn<bool>("any");
        QTest::addColumn<bool>("folderIsFile");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("start after end")
            << "2022-12-31" << true << false
            << "Das Startdatum darf nicht größer als das Enddatum sein.";
        QTest::newRow("nothing chosen") << "2023-12-31" << false << false
                                        << "Mindestens ein Exportdatentyp muss gewählt werden.";
        QTest::newRow("folder cannot be made")
            << "2023-12-31" << true << true << "Das Exportverzeichnis kann nicht erstellt werden.";
        // Start and end on the same day are a valid period; only an end before the start is
        // refused.
        QTest::newRow("one day") << "2023-01-01" << true << false << QString();
    }

    void inputChecks()
    {
        QFETCH(QString, ende);
        QFETCH(bool, any);
        QFETCH(bool, folderIsFile);
        QFETCH(QString, refusal);
        TTestEnvironment env;
        TGoBDExportParam p = GoBDYear(env.Home());
        p.Ende = TDateTime::fromDate(QDate::fromString(ende, Qt::ISODate));
        if (!any)
            p.ExportMandant = p.ExportMwSt = p.ExportRechKopf = p.ExportRechPos = p.ExportLeistkto
                = false;
        // A plain file stands where the parent folder would have to be, so "datei/unter" cannot be
        // created.
        if (folderIsFile) {
            QFile f(QDir(env.Home()).filePath(QStringLiteral("datei")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            p.ExportDir = QDir(env.Home()).filePath(QStringLiteral("datei/unter"));
        }
        QCOMPARE(TGoBDExport::PruefeEingaben(p).Text, refusal);
        // The check has a side effect: it creates the export folder when it accepts the input, and
        // after a refusal no such folder may exist.
        QCOMPARE(QFileInfo::exists(p.ExportDir), refusal.isEmpty());
    }
};

QTEST_MAIN(tst_GoBDExport)
#include "tst_gobdexport.moc"
