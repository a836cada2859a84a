// The generated table and column names: what the generator writes, that it leaves unchanged
// headers alone (so their users are not recompiled), and that a misspelt column does not compile.

#include "db/tables/MWST.h"
#include "foundation/db/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the generator; its exit code, and its message in *err.
int Generate(const QString &tbl, const QString &header, QString *err = nullptr,
             const QString &rows = QString())
{
    // Gives -1 if the tool does not start or does not end within five minutes. The tests expect
    // exactly 0 or 1, so this is never taken for a refusal of the table file.
    QProcess p;
    QStringList args {tbl, header};
    if (!rows.isEmpty())
        args << rows;
    p.start(QStringLiteral(GASTRION_TABLENAMES_TOOL), args);
    if (!p.waitForFinished(300000))
        return -1;
    if (err)
        *err = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitCode();
}

// A failed QVERIFY leaves only this helper: the test is marked as failed, but its next lines still
// run. The file is closed on return, so the generator started afterwards reads the full text.
void WriteFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A file that cannot be opened gives an empty array, which a check for expected text then reports
// as a failure.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Most tests run the generator as a separate process on small table files in a temporary folder.
// The first uses the header generated for the real MWST table, and the last hands that header to
// the compiler.
class TestTableNames : public QObject
{
    Q_OBJECT

private slots:
    void constantsMatchTheSchema()
    {
        const TSchema schema = TSchema::LoadBuiltIn();
        const TTableDef *t = schema.Table(tbl::MWST::TABLE);
        // Stops here if the table is not found; the lines below dereference the pointer.
        QVERIFY(t);
        QCOMPARE(t->Name, QStringLiteral("MWST"));
        QVERIFY(t->Column(tbl::MWST::MWST_GUELTIGAB));
        QCOMPARE(QString(tbl::MWST::MWST_STKZ), QStringLiteral("MWST_STKZ"));
    }

    void generatorWritesOneConstantPerColumn()
    {
        QTemporaryDir dir;
        const QString tbl = dir.filePath(QStringLiteral("KASSE2.tbl"));
        // The folder "out" does not exist yet, so the generator has to create it.
        const QString header = dir.filePath(QStringLiteral("out/KASSE2.h"));
        WriteFile(tbl, "# a till\nTABLE KASSE2\nKEY K_NR\nCOL K_NR integer \"Nr.\" visible\n"
                       "COL K_Bez string(20) \"Bezeichnung, \"\"kurz\"\"\"  # the name\n");
        QCOMPARE(Generate(tbl, header), 0);
        const QByteArray text = ReadFile(header);
        QVERIFY(text.contains("namespace tbl::KASSE2 {"));
        // The number after each name is its length, 6 for KASSE2 and 4 for K_NR; a wrong one would
        // cut the name or read past it.
        QVERIFY(text.contains("QLatin1StringView TABLE(\"KASSE2\", 6);"));
        QVERIFY(text.contains("QLatin1StringView K_NR(\"K_NR\", 4);"));
        // The name keeps the mixed case of the table file.
        QVERIFY(text.contains("QLatin1StringView K_Bez(\"K_Bez\", 5);"));
    }

    // The row mapper types each column after its definition: a number that may hold NULL
    // keeps it, a new row holds the defaults, and the row's own GUID is made when it is bound.
    void generatorWritesTheRowMapper()
    {
        QTemporaryDir dir;
        const QString tbl = dir.filePath(QStringLiteral("KASSE3.tbl"));
        const QString rows = dir.filePath(QStringLiteral("rows/KASSE3.h"));
        // K_NR, the key, is expected as a plain int, while K_ANZ, of the same type but outside the
        // key, becomes a TNullable.
        WriteFile(tbl, "TABLE KASSE3\nKEY K_NR\nCOL K_NR integer \"Nr.\"\n"
                       "COL K_ANZ integer\nCOL K_STAT smallint default=1\nCOL K_ZU boolean\n"
                       "COL K_BETRAG currency\nCOL K_TEXT string(20) default=\"\"\n"
                       "COL K_REF guidref\nCOL K_AM date\nCOL K_ID guid\n");
        QCOMPARE(Generate(tbl, dir.filePath(QStringLiteral("KASSE3.h")), nullptr, rows), 0);
        const QByteArray text = ReadFile(rows);
        // The offsets in the expected lines are column positions counted from zero: K_ZU is the
        // fourth column, hence first + 3, and K_ID the ninth, hence at + 8. Inserting a column
        // into the table text above shifts them.
        for (const char *member :
             {"    int K_NR = 0;", "    TNullable<int> K_ANZ;", "    TNullable<int> K_STAT = 1;",
              "    int K_ZU = 0;", "    TNullable<double> K_BETRAG;",
              "    QString K_TEXT = QStringLiteral(\"\");",
              "    QString K_REF = QStringLiteral(\"{00000000-0000-0000-0000-000000000000}\");",
              "    TDateTime K_AM;", "    QString K_ID;", "q.SetParamAt(at + 8, p[8], RowGuidValue(r.K_ID));",
              "inline constexpr QLatin1StringView Key[] = {K_NR};",
              "RowRead(q.Field(first + 3), r.K_ZU);", "inline constexpr int MaxInsertRows = 16;"})
            QVERIFY2(text.contains(member), member);
        // A table without a key has no update.
        WriteFile(tbl, "TABLE KASSE3\nCOL K_NR integer\n");
        // Both runs use the same output paths, so the generator has to replace the mapper of the
        // first run.
        QCOMPARE(Generate(tbl, dir.filePath(QStringLiteral("KASSE3.h")), nullptr, rows), 0);
        QVERIFY(!ReadFile(rows).contains("UpdateSql"));
    }

    void unchangedHeaderIsNotRewritten()
    {
        QTemporaryDir dir;
        const QString tbl = dir.filePath(QStringLiteral("T.tbl"));
        const QString header = dir.filePath(QStringLiteral("T.h"));
        WriteFile(tbl, "TABLE T\nCOL A integer\n");
        QCOMPARE(Generate(tbl, header), 0);
        // Date the header back, so that any rewrite shows in its time.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        {
            QFile f(header);
            // QFile sets a file time only on an open file; ReadWrite leaves the contents as they
            // are, where WriteOnly would empty the header.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // The table file changes, but the header made from it would be the same, so its old date
        // must survive.
        WriteFile(tbl, "# only a comment more\nTABLE T\nCOL A integer\n");
        QCOMPARE(Generate(tbl, header), 0);
        // Compared in whole seconds, as a file system may store times more coarsely than QDateTime
        // holds them.
        QCOMPARE(QFileInfo(header).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        // The counterpart: a new column changes the header's text. Without this step a generator
        // that never rewrites anything would pass.
        WriteFile(tbl, "TABLE T\nCOL A integer\nCOL B integer\n");
        QCOMPARE(Generate(tbl, header), 0);
        QVERIFY(QFileInfo(header).lastModified() > old);
        QVERIFY(ReadFile(header).contains(" B(\"B\", 1);"));
    }

    void badTableFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("C++ word") << QByteArray("TABLE T\nCOL class integer\n")
                                  << QStringLiteral("\"class\"");
        // TABLE is the constant that holds the table's own name, so a column of that name would
        // clash with it.
        QTest::newRow("reserved TABLE") << QByteArray("TABLE T\nCOL TABLE integer\n")
                                        << QStringLiteral("\"TABLE\"");
        QTest::newRow("a name of the row mapper") << QByteArray("TABLE T\nCOL Columns integer\n")
                                                  << QStringLiteral("\"Columns\"");
        // The message has to give file and line; the bad type stands on the second line.
        QTest::newRow("unknown type") << QByteArray("TABLE T\nCOL A number\n")
                                      << QStringLiteral("T.tbl:2");
        QTest::newRow("no table") << QByteArray("# nothing\n") << QStringLiteral("keine Tabelle");
    }

    void badTableFileIsRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString tbl = dir.filePath(QStringLiteral("T.tbl"));
        const QString header = dir.filePath(QStringLiteral("T.h"));
        WriteFile(tbl, text);
        QString err;
        QCOMPARE(Generate(tbl, header, &err), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        // A refused table file must leave no header behind that a build could pick up.
        QVERIFY(!QFileInfo::exists(header));
    }

    void misspeltColumnDoesNotCompile_data()
    {
        QTest::addColumn<QByteArray>("use");
        QTest::addColumn<bool>("compiles");
        // The control row: if the include paths or options were wrong, nothing would compile and
        // the three rows below would pass for the wrong reason.
        QTest::newRow("right") << QByteArray("tbl::MWST::MWST_STKZ") << true;
        QTest::newRow("misspelt column") << QByteArray("tbl::MWST::MWST_STKY") << false;
        QTest::newRow("column of another table") << QByteArray("tbl::MWST::WR_KURS") << false;
        // Namespace names are case-sensitive in C++, so MWSt is unknown.
        QTest::newRow("misspelt table") << QByteArray("tbl::MWSt::MWST_STKZ") << false;
    }

    void misspeltColumnDoesNotCompile()
    {
        QFETCH(QByteArray, use);
        QFETCH(bool, compiles);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("use.cpp"));
        WriteFile(source, "#include \"db/tables/MWST.h\"\n#include <QString>\n"
                          "QString Column() { return " + use + "; }\n");
        // The compiler only checks the source and writes no object file. Qt's headers can refuse
        // to compile without -fPIC, depending on how Qt was built.
        QStringList args {QStringLiteral("-std=c++20"), QStringLiteral("-fPIC"),
                          QStringLiteral("-fsyntax-only"),
                          QStringLiteral("-I") + QStringLiteral(GASTRION_TABLENAMES_DIR)};
        // The build passes Qt's include folders as one text, separated by "|".
        for (const QString &inc : QStringLiteral(GASTRION_QT_INCLUDES).split(u'|', Qt::SkipEmptyParts))
            args << QStringLiteral("-I") + inc;
        args << source;
        QProcess cc;
        cc.start(QStringLiteral(GASTRION_CXX), args);
        // A busy machine may keep a compiler waiting for minutes.
        QVERIFY(cc.waitForFinished(600000));
        // Only success or failure is compared, not the compiler's message, whose wording differs
        // between compilers.
        QCOMPARE(cc.exitCode() == 0, compiles);
    }
};

QTEST_GUILESS_MAIN(TestTableNames)
#include "tst_tablenames.moc"
