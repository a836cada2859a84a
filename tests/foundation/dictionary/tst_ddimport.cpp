#include "common/testdb.h"
#include "foundation/core/ansitext.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/ddimport.h"

#include <QFile>
#include <QLocale>
#include <QTest>

GASTRION_DB_TEST

namespace {
const QString kTables = QStringLiteral(R"(
TABLE TESTREC
KEY TR_NR
COL TR_NR    integer    "Nummer"  autoinc mandatory
COL TR_NAME  string(10) "Name"    visible search
)");

// Two rows with the same table and column make the second insert fail on either database.
const QString kUniqueDDColumn
    = QStringLiteral("CREATE UNIQUE INDEX DD_TEST_UNIQUE ON DD (DD_TBLNAME, DD_FIELDNAME)");

int CountDD(const QString &where = QString())
{
    auto q = DDBasic->NewQuery(QStringLiteral("select count(*) as N from DD") + where);
    q->Open();
    return q->AsInteger(QStringLiteral("N"));
}

QString WriteFile(const QString &dir, const QByteArray &bytes)
{
    const QString fn = dir + QStringLiteral("/dd.txt");
    QFile f(fn);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return fn;
}
} // namespace

class TestDDImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void parsesLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("fieldNum");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("minValue");
        QTest::addColumn<int>("visible");
        QTest::addColumn<QString>("luIndex");

        QTest::newRow("short line filled up")
            << QStringLiteral("OBJEKT\t1\tOBJ_NR\t3\t\"Zimmer-Nr.\"\t0") << "OBJEKT" << 1
            << "OBJ_NR" << 3 << "Zimmer-Nr." << 0.0 << 0 << "";
        QTest::newRow("empty line") << QString() << "" << 0 << "" << 0 << "" << 0.0 << 0 << "";
        QTest::newRow("decimal comma") << QStringLiteral("T\t1\tF\t6\tC\t0\t\t1,5") << "T" << 1
                                       << "F" << 6 << "C" << 1.5 << 0 << "";
        QTest::newRow("decimal point is no number")
            << QStringLiteral("T\t1\tF\t6\tC\t0\t\t1.5") << "T" << 1 << "F" << 6 << "C" << 0.0 << 0
            << "";
        QTest::newRow("fields trimmed")
            << QStringLiteral(" T \t 2 \t F \t 1 \t\" Größe \" ") << "T" << 2 << "F" << 1
            << QStringLiteral("Größe") << 0.0 << 0 << "";
        QTest::newRow("bad integers give 0")
            << QStringLiteral("T\tx\tF\t1a") << "T" << 0 << "F" << 0 << "" << 0.0 << 0 << "";
        QTest::newRow("all 18 and more") << QStringLiteral(
            "T\t1\tF\t1\tC\t10\tini\t0\t0\t1\t1\t1\t0\t0\t0\tLU\tLUF\tLUI\tzuviel\tnoch")
                                         << "T" << 1 << "F" << 1 << "C" << 0.0 << 1 << "LUI";
    }

    void parsesLine()
    {
        QFETCH(QString, line);
        const TDDImportRow r = ParseDDImportLine(line);
        QTEST(r.TblName, "table");
        QTEST(r.FieldNum, "fieldNum");
        QTEST(r.FieldName, "field");
        QTEST(r.FieldType, "fieldType");
        QTEST(r.Caption, "caption");
        QTEST(r.MinValue, "minValue");
        QTEST(r.Visible, "visible");
        QTEST(r.LuTableIndexField, "luIndex");
        QCOMPARE(r.MaxLength, line.contains(QStringLiteral("\t10\t")) ? 10 : 0);
    }

    void fileLines()
    {
        // Windows-1252 as the code page writes it, and UTF-8 as a current editor saves it.
        QCOMPARE(DDImportFileLines(ToAnsi(u"a\tGröße\r\nb\r\n")), (QStringList {"a\tGröße", "b"}));
        QCOMPARE(DDImportFileLines(QStringLiteral("a\tGröße\nb").toUtf8()),
                 (QStringList {"a\tGröße", "b"}));
        QCOMPARE(DDImportFileLines("\xEF\xBB\xBF"
                                   "a\n\nb\n"),
                 (QStringList {"a", "", "b"}));
        QCOMPARE(DDImportFileLines(QByteArray()), QStringList());
    }

    void replacesDictionary()
    {
        SKIP_WITHOUT_DATABASE();
        TTestDataModule m(kTables);
        const QString fn
            = WriteFile(m.Env.Home(),
                        ToAnsi(u"TESTREC\t1\tTR_NR\t3\t\"Nr.\"\t0\t\t0\t0\t0\t1\t1\t0\t1\t41\r\n"
                               u"testrec\t2\ttr_name\t1\tGröße\t10\tneu\t0\t99,5\t1\t0\t1\r\n"));
        QVERIFY(!fn.isEmpty());
        QVERIFY(DDBasic->UpdateDD(fn));
        QVERIFY(!QFile::exists(fn));
        QCOMPARE(CountDD(), 2);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());

        TDDBasic fresh(DDBasic->cnBasis);
        fresh.LoadDD();
        const TDDFieldDesc *nr
            = fresh.GetFieldDesc(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"));
        QVERIFY(nr);
        QCOMPARE(nr->Caption, QStringLiteral("Nr."));
        QVERIFY(nr->AutoInc && nr->Mandatory && nr->Visible && !nr->Search);
        QCOMPARE(nr->AutoIncValue, 41);
        const TDDFieldDesc *name
            = fresh.GetFieldDesc(QStringLiteral("TESTREC"), QStringLiteral("TR_NAME"));
        QVERIFY(name);
        QCOMPARE(name->Caption, QStringLiteral("Größe"));
        QCOMPARE(name->MaxLength, 10);
        QCOMPARE(name->IniValue.toString(), QStringLiteral("neu"));
        QCOMPARE(name->MaxValue.toDouble(), 99.5);
        QVERIFY(name->Search && name->Visible && !name->Mandatory);
    }

    void missingFileDoesNothing()
    {
        SKIP_WITHOUT_DATABASE();
        TTestDataModule m(kTables);
        const int before = CountDD();
        QVERIFY(!DDBasic->UpdateDD(m.Env.Home() + QStringLiteral("/fehlt.txt")));
        QCOMPARE(CountDD(), before);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void refusesBadFile_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("message");
        const QString good = QStringLiteral("TESTREC\t1\tTR_NR\t3\tNr.\r\n");
        QTest::newRow("unknown table") << good + QStringLiteral("NIXDA\t1\tX\t3\r\n")
                                       << QStringLiteral("Zeile 2: Die Tabelle \"NIXDA\"");
        QTest::newRow("unknown column")
            << good + QStringLiteral("TESTREC\t2\tTR_NIX\t3\r\n")
            << QStringLiteral("Zeile 2: Die Tabelle \"TESTREC\" hat kein Feld \"TR_NIX\"");
        QTest::newRow("type code not of the dictionary")
            << good + QStringLiteral("TESTREC\t2\tTR_NAME\t8\r\n")
            << QStringLiteral("Zeile 2: Der Feldtyp 8");
        QTest::newRow("type code not a number")
            << good + QStringLiteral("TESTREC\t2\tTR_NAME\tText\r\n")
            << QStringLiteral("Zeile 2: Der Feldtyp 0");
        QTest::newRow("empty line")
            << QStringLiteral("\r\n") + good << QStringLiteral("Zeile 1: Die Tabelle \"\"");
        QTest::newRow("name that is no identifier")
            << QStringLiteral("DD; drop table DD\t1\tX\t3\r\n") << QStringLiteral("Zeile 1:");
        QTest::newRow("write fails part-way")
            << good + good << QStringLiteral("Fehler beim Einlesen");
    }

    void refusesBadFile()
    {
        SKIP_WITHOUT_DATABASE();
        QFETCH(QString, lines);
        QFETCH(QString, message);
        TTestDataModule m(kTables, {kUniqueDDColumn});
        const int before = CountDD();
        const int beforeTestRec = CountDD(QStringLiteral(" where DD_TBLNAME = 'TESTREC'"));
        QVERIFY(before > 2);
        const QString fn = WriteFile(m.Env.Home(), ToAnsi(lines));
        QVERIFY(!DDBasic->UpdateDD(fn));
        QCOMPARE(CountDD(), before);
        QCOMPARE(CountDD(QStringLiteral(" where DD_TBLNAME = 'TESTREC'")), beforeTestRec);
        QVERIFY(QFile::exists(fn));
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        const QString shown = m.Env.Msgs().Texts().first();
        QVERIFY2(shown.contains(message), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("es bleibt, wie es war")));
        QVERIFY(!DDBasic->InTransaction());
    }
};

QTEST_GUILESS_MAIN(TestDDImport)
#include "tst_ddimport.moc"
