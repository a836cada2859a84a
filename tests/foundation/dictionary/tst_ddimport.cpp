/*
 * Checks the import that replaces the whole of table DD from a tab-separated text file. Parsing is
 * tested first on single lines and raw bytes, without a database. The database tests then write a
 * file that describes everything DD holds, alter it where needed and pass it to DDBasic->UpdateDD.
 * An import either succeeds, removes the file and shows no message, or leaves DD and the file as
 * they were. StoredDD before and after serves as the proof that nothing changed, and CurrentLines
 * supplies the complete file that an accepted import requires.
 */
#include "common/testdb.h"
#include "foundation/core/ansitext.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/ddimport.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

GASTRION_DB_TEST

namespace {
const QString kImportTables = QStringLiteral(R"(
TABLE TESTREC
KEY TR_NR
COL TR_NR    integer    "Nummer"  autoinc mandatory
COL TR_NAME  string(10) "Name"    visible search
)");

// Two rows with the same table and position make the second insert fail on either database.
const QString kUniqueDDPosition
    = QStringLiteral("CREATE UNIQUE INDEX DD_TEST_UNIQUE ON DD (DD_TBLNAME, DD_FIELDNUM)");

// The two rows of TESTREC as the test's import files give them.
const QString kTestRecNr
    = QStringLiteral("TESTREC\t1\tTR_NR\t3\t\"Nr.\"\t0\t\t\t\t0\t1\t1\t0\t1\t41");
// The spelling in small letters, the decimal comma in 99,5 and the missing fields at the end are
// part of the test. After the maximum come search 1, mandatory 0 and visible 1; what follows is
// left to be filled up by the parser.
const QString kTestRecName
    = QStringLiteral("testrec\t2\ttr_name\t1\tGröße\t10\tneu\t0\t99,5\t1\t0\t1");

// The condition is appended directly to the statement, so it has to begin with a blank and the
// word where. With a condition the count doubles as a check that exactly one row has the expected
// values.
int CountDD(const QString &where = QString())
{
    auto q = DDBasic->NewQuery(QStringLiteral("select count(*) as N from DD") + where);
    q->Open();
    return q->AsInteger(QStringLiteral("N"));
}

// Quotes inside the text are doubled, so a"b becomes "a""b". Captions and initial values go
// through here.
QString Quoted(const QString &text)
{
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Every row of DD as a line of an import file, TESTREC's rows replaced by the test's own: a file
// that describes everything the database holds.
QStringList CurrentLines()
{
    auto q = DDBasic->NewQuery(QStringLiteral("select * from DD order by DD_TBLNAME, DD_FIELDNUM"));
    // Takes the value from the row the query stands on. A null becomes an empty field and not 0,
    // because the import tells a missing bound from a bound of zero. The default locale, set to
    // German in initTestCase, gives the decimal comma the parser expects, and 17 significant
    // digits are enough to bring a double back exactly.
    const auto number = [&q](const char *column) {
        const QVariant v = q->FieldByName(QLatin1String(column));
        return v.isNull() ? QString() : QLocale().toString(v.toDouble(), 'g', 17);
    };
    QStringList lines;
    for (q->Open(); !q->Eof(); q->Next()) {
        // The module's own rows for TESTREC are left out because the two test lines are added at
        // the end; keeping them would describe its columns twice.
        if (q->AsString(QStringLiteral("DD_TBLNAME")).compare(u"TESTREC", Qt::CaseInsensitive) == 0)
            continue;
        QStringList f;
        f << q->AsString(QStringLiteral("DD_TBLNAME"))
          << QString::number(q->AsInteger(QStringLiteral("DD_FIELDNUM")))
          << q->AsString(QStringLiteral("DD_FIELDNAME"))
          << QString::number(q->AsInteger(QStringLiteral("DD_FIELDTYPE")))
          << Quoted(q->AsString(QStringLiteral("DD_CAPTION")))
          << QString::number(q->AsInteger(QStringLiteral("DD_MAXLENGTH")))
          << Quoted(q->AsString(QStringLiteral("DD_INIVALUE"))) << number("DD_MINVALUE")
          << number("DD_MAXVALUE");
        // The order here is the order of the fields in the file, with search and mandatory ahead
        // of visible. Swapping two would still give a readable file, but with the flags exchanged.
        for (const char *flag :
             {"DD_SEARCH", "DD_MANDATORY", "DD_VISIBLE", "DD_READONLY", "DD_AUTOINC"})
            f << QString::number(q->AsBoolean(QLatin1String(flag)) ? 1 : 0);
        // These four fields bring the line to 18, the full length of an import line.
        f << QString::number(q->AsInteger(QStringLiteral("DD_AUTOINCVALUE")))
          << q->AsString(QStringLiteral("DD_LUTABLE"))
          << q->AsString(QStringLiteral("DD_LUTABLEFIELD"))
          << q->AsString(QStringLiteral("DD_LUTABLEINDEXFIELD"));
        lines << f.join(u'\t');
    }
    return lines << kTestRecNr << kTestRecName;
}

// Every row of DD as one text, to see that nothing changed.
QString StoredDD()
{
    // DD_FIELDNAME as the last sort key fixes the order of rows that share table and position, so
    // two calls on the same content give the same text.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from DD order by DD_TBLNAME, DD_FIELDNUM, DD_FIELDNAME"));
    QStringList rows;
    for (q->Open(); !q->Eof(); q->Next()) {
        QStringList f;
        // Going by index takes in whatever columns DD has, so a change in a column the tests do
        // not name still shows.
        for (int i = 0; i < q->Record().count(); ++i)
            f << q->Field(i).toString();
        rows << f.join(u'|');
    }
    return rows.join(u'\n');
}

// Returns an empty string if the file cannot be opened, which the tests can check. The QFile is
// closed when the function returns, so the bytes are on disk before the import reads them. The
// name is fixed, and a second call overwrites the first file.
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
    // The parser tests need no database, so the skip stands in the individual database tests and
    // not here. The German locale has to be set before them, because both reading and writing of
    // decimal numbers depend on it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void parsesLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("fieldNum");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("minValue"); // -1: empty, no bound
        QTest::addColumn<int>("visible");
        QTest::addColumn<QString>("luIndex");

        // Six fields are given; the missing ones come back as empty text, 0 or no bound.
        QTest::newRow("short line filled up")
            << QStringLiteral("OBJEKT\t1\tOBJ_NR\t3\t\"Zimmer-Nr.\"\t0") << "OBJEKT" << 1
            << "OBJ_NR" << 3 << "Zimmer-Nr." << -1.0 << 0 << "";
        QTest::newRow("empty line") << QString() << "" << 0 << "" << 0 << "" << -1.0 << 0 << "";
        QTest::newRow("decimal comma") << QStringLiteral("T\t1\tF\t6\tC\t0\t\t1,5") << "T" << 1
                                       << "F" << 6 << "C" << 1.5 << 0 << "";
        // In the German locale 1.5 is not a valid number. The field is not empty, though, so the
        // result is a bound of 0.0 and not the -1 that stands for no bound.
        QTest::newRow("decimal point is no number")
            << QStringLiteral("T\t1\tF\t6\tC\t0\t\t1.5") << "T" << 1 << "F" << 6 << "C" << 0.0 << 0
            << "";
        // The caption is trimmed twice, outside the quotes and again inside them.
        QTest::newRow("fields trimmed")
            << QStringLiteral(" T \t 2 \t F \t 1 \t\" Größe \" ") << "T" << 2 << "F" << 1
            << QStringLiteral("Größe") << -1.0 << 0 << "";
        // Digits followed by a letter do not count as a number: 1a gives 0 and not 1.
        QTest::newRow("bad integers give 0")
            << QStringLiteral("T\tx\tF\t1a") << "T" << 0 << "F" << 0 << "" << -1.0 << 0 << "";
        QTest::newRow("blank minimum is empty") << QStringLiteral("T\t1\tF\t6\tC\t0\t\t  \t5")
                                                << "T" << 1 << "F" << 6 << "C" << -1.0 << 0 << "";
        // The line has 20 fields. The 18th is LUI, and the two after it are ignored without an
        // error.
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
        // MinValue is an optional; value_or turns a missing bound into the -1 used in the data
        // table.
        QTEST(r.MinValue.value_or(-1.0), "minValue");
        QTEST(r.Visible, "visible");
        QTEST(r.LuTableIndexField, "luIndex");
        // The expected length is derived from the line itself: the last case contains 10 as a
        // field of its own, and the others must give 0.
        QCOMPARE(r.MaxLength, line.contains(QStringLiteral("\t10\t")) ? 10 : 0);
    }

    void fileLines()
    {
        // Windows-1252 as the code page writes it, and UTF-8 as a current editor saves it.
        QCOMPARE(DDImportFileLines(ToAnsi(u"a\tGröße\r\nb\r\n")), (QStringList {"a\tGröße", "b"}));
        QCOMPARE(DDImportFileLines(QStringLiteral("a\tGröße\nb").toUtf8()),
                 (QStringList {"a\tGröße", "b"}));
        // The byte order mark is dropped and the blank line in the middle is kept, while the final
        // line end adds no further line. The literal is split because a following a would be read
        // as another hex digit of \xBF.
        QCOMPARE(DDImportFileLines("\xEF\xBB\xBF"
                                   "a\n\nb\n"),
                 (QStringList {"a", "", "b"}));
        // No bytes means no lines, not one empty line.
        QCOMPARE(DDImportFileLines(QByteArray()), QStringList());
        // A byte that could begin a UTF-8 character ends the file: code page 1252 all the same.
        QCOMPARE(DDImportFileLines(ToAnsi(u"a\tMaß")), QStringList {"a\tMaß"});
    }

    void replacesDictionary()
    {
        SKIP_WITHOUT_DATABASE();
        TTestDataModule m(kImportTables);
        const QString fn = WriteFile(m.Env.Home(), ToAnsi(CurrentLines().join(u"\r\n")));
        QVERIFY(!fn.isEmpty());
        // The file lists the same columns that DD holds, so the number of rows must not change
        // although the rows are replaced.
        const int before = CountDD();
        QVERIFY(DDBasic->UpdateDD(fn));
        // A successful import removes the file.
        QVERIFY(!QFile::exists(fn));
        QCOMPARE(CountDD(), before);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
        // Empty bounds stay empty, not a bound of 0.
        QCOMPARE(CountDD(QStringLiteral(" where DD_FIELDNAME = 'TR_NR' and DD_MINVALUE is null "
                                        "and DD_MAXVALUE is null")),
                 1);
        // The file says 99,5 and the database must hold 99.5, so the decimal comma was read as
        // such.
        QCOMPARE(CountDD(QStringLiteral(" where DD_FIELDNAME = 'TR_NAME' and DD_MINVALUE = 0 "
                                        "and DD_MAXVALUE = 99.5")),
                 1);

        // A second dictionary object on the same connection has to load the rows from DD, so the
        // checks below do not depend on what DDBasic keeps in memory.
        TDDBasic fresh(DDBasic->cnBasis);
        fresh.LoadDD();
        const TDDFieldDesc *nr
            = fresh.GetFieldDesc(QStringLiteral("TESTREC"), QStringLiteral("TR_NR"));
        QVERIFY(nr);
        QCOMPARE(nr->Caption, QStringLiteral("Nr."));
        // The line for TR_NR carries the flags 0 1 1 0 1, meaning search off, mandatory and
        // visible on, readonly off, autoinc on.
        QVERIFY(nr->AutoInc && nr->Mandatory && nr->Visible && !nr->Search);
        QCOMPARE(nr->AutoIncValue, 41);
        const TDDFieldDesc *name
            = fresh.GetFieldDesc(QStringLiteral("TESTREC"), QStringLiteral("TR_NAME"));
        QVERIFY(name);
        QCOMPARE(name->Caption, QStringLiteral("Größe"));
        QCOMPARE(name->MaxLength, 10);
        QCOMPARE(name->IniValue.toString(), QStringLiteral("neu"));
        // The null test is needed beside the number, because a null variant would also convert to
        // 0.0.
        QVERIFY(!name->MinValue.isNull());
        QCOMPARE(name->MinValue.toDouble(), 0.0);
        QCOMPARE(name->MaxValue.toDouble(), 99.5);
        QVERIFY(name->Search && name->Visible && !name->Mandatory);
    }

    // Importing what the dictionary holds changes nothing.
    void sameFileSameDictionary()
    {
        SKIP_WITHOUT_DATABASE();
        TTestDataModule m(kImportTables);
        QVERIFY(WriteFile(m.Env.Home(), ToAnsi(CurrentLines().join(u"\n"))) != QString());
        // The first import brings in the two test lines, so the state to compare with is taken
        // after it and not before.
        QVERIFY(DDBasic->UpdateDD(m.Env.Home() + QStringLiteral("/dd.txt")));
        const QString once = StoredDD();
        // The file has to be written again, since the first import removed it.
        const QString fn = WriteFile(m.Env.Home(), ToAnsi(CurrentLines().join(u"\n")));
        QVERIFY(DDBasic->UpdateDD(fn));
        QCOMPARE(StoredDD(), once);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void missingFileDoesNothing()
    {
        SKIP_WITHOUT_DATABASE();
        TTestDataModule m(kImportTables);
        const int before = CountDD();
        // A file that does not exist gives false without a message, unlike a file with bad
        // content, which is reported.
        QVERIFY(!DDBasic->UpdateDD(m.Env.Home() + QStringLiteral("/fehlt.txt")));
        QCOMPARE(CountDD(), before);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // Each case changes a file that describes everything; what it did is named in the message.
    void refusesBadFile_data()
    {
        // The columns work together: drop takes away lines of TESTREC, add appends lines, and keep
        // then cuts the result.
        QTest::addColumn<QStringList>("drop"); // TESTREC columns left out
        QTest::addColumn<QStringList>("add"); // lines added at the end
        QTest::addColumn<int>("keep"); // lines kept from the start; -1 all
        QTest::addColumn<QString>("message");
        const QStringList none;
        const QStringList name {QStringLiteral("tr_name")};
        QTest::newRow("unknown table") << none << QStringList {"NIXDA\t1\tX\t3"} << -1
                                       << QStringLiteral("Die Tabelle \"NIXDA\" gibt es");
        QTest::newRow("unknown column")
            << none << QStringList {"TESTREC\t3\tTR_NIX\t3"} << -1
            << QStringLiteral("Die Tabelle \"TESTREC\" hat kein Feld \"TR_NIX\"");
        // The regular line for TR_NAME is dropped so that the added one is not reported as a
        // duplicate before its type is looked at.
        QTest::newRow("type code not of the dictionary")
            << name << QStringList {"TESTREC\t2\tTR_NAME\t8"} << -1
            << QStringLiteral("Der Feldtyp 8");
        // The word Text is read as the integer 0, which is why the message speaks of type 0.
        QTest::newRow("type code not a number") << name << QStringList {"TESTREC\t2\tTR_NAME\tText"}
                                                << -1 << QStringLiteral("Der Feldtyp 0");
        QTest::newRow("empty line")
            << none << QStringList {""} << -1 << QStringLiteral("Die Tabelle \"\" gibt es");
        QTest::newRow("name that is no identifier")
            << none << QStringList {"DD; drop table DD\t1\tX\t3"} << -1 << QStringLiteral("Zeile ");
        // TR_NR is already described by another line. The comparison ignores case, while the
        // message quotes the spelling of the later line.
        QTest::newRow("column twice, in other letters")
            << none << QStringList {"TestRec\t3\tTr_Nr\t3"} << -1
            << QStringLiteral("Das Feld \"Tr_Nr\" der Tabelle \"TestRec\" steht schon in Zeile");
        QTest::newRow("column left out")
            << name << none << -1
            << QStringLiteral("Das Feld \"TR_NAME\" der Tabelle \"TESTREC\" fehlt in der Datei.");
        QTest::newRow("table left out") << QStringList {"TESTREC"} << none << -1
                                        << QStringLiteral("Die Tabelle \"TESTREC\" fehlt");
        QTest::newRow("cut in half") << none << none << -2 << QStringLiteral("fehlt in der Datei");
        QTest::newRow("empty file") << none << none << 0 << QStringLiteral("fehlt in der Datei");
        // The line is valid in itself but puts TR_NAME at position 1, which TR_NR already
        // occupies. The checks pass, and the unique index on table and position stops the second
        // insert, so rows already written have to be rolled back.
        QTest::newRow("write fails part-way") << name << QStringList {"TESTREC\t1\tTR_NAME\t1"}
                                              << -1 << QStringLiteral("Fehler beim Einlesen");
    }

    void refusesBadFile()
    {
        SKIP_WITHOUT_DATABASE();
        QFETCH(QStringList, drop);
        QFETCH(QStringList, add);
        QFETCH(int, keep);
        QFETCH(QString, message);
        TTestDataModule m(kImportTables, {kUniqueDDPosition});
        QStringList lines = CurrentLines();
        // The table name in drop stands for both of its lines; another entry removes just the line
        // at position 2.
        if (drop == QStringList {QStringLiteral("TESTREC")})
            lines.removeIf(
                [](const QString &l) { return l.startsWith(u"testrec\t", Qt::CaseInsensitive); });
        else if (!drop.isEmpty())
            lines.removeIf([](const QString &l) {
                return l.startsWith(u"testrec\t2\t", Qt::CaseInsensitive);
            });
        lines << add;
        // keep -2 means the first half of the lines. For -1, mid returns the whole list, and for 0
        // it returns nothing.
        lines = lines.mid(0, keep == -2 ? lines.size() / 2 : keep);
        const QString before = StoredDD();
        // Without lines the file gets no bytes at all; a line end alone would make it a file with
        // one empty line.
        const QString fn = WriteFile(
            m.Env.Home(),
            lines.isEmpty() ? QByteArray() : ToAnsi(lines.join(u"\r\n") + QStringLiteral("\r\n")));
        QVERIFY(!DDBasic->UpdateDD(fn));
        QCOMPARE(StoredDD(), before);
        QVERIFY(QFile::exists(fn));
        // One message has to cover the whole refusal, giving the reason and saying that the
        // dictionary is unchanged.
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        const QString shown = m.Env.Msgs().Texts().first();
        QVERIFY2(shown.contains(message), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("es bleibt, wie es war")));
        // The refusal must not leave a transaction open, or later work would run inside it.
        QVERIFY(!DDBasic->InTransaction());
    }

    void encodingMixed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("mixed");
        QTest::newRow("ASCII") << QByteArray("T\t1\tF") << false;
        QTest::newRow("UTF-8") << QStringLiteral("Größe").toUtf8() << false;
        QTest::newRow("Windows-1252") << ToAnsi(u"Größe") << false;
        // The first word contains complete UTF-8 characters, and the lone byte at the end fits no
        // such character. Neither reading suits the whole text, which is what counts as mixed.
        QTest::newRow("UTF-8 and one byte of 1252")
            << QStringLiteral("Größe\n").toUtf8() + ToAnsi(u"Maß") << true;
        // The last byte could begin a UTF-8 character, but no complete one occurs in the text, so
        // it is plain Windows-1252.
        QTest::newRow("1252 with its only umlaut last") << ToAnsi(u"T\tMaß") << false;
    }
    void encodingMixed()
    {
        QFETCH(QByteArray, bytes);
        QTEST(DDImportEncodingMixed(bytes), "mixed");
    }

    // Umlauts in UTF-8 and one byte that is none: read either way, some text comes out wrong.
    void refusesMixedEncoding()
    {
        SKIP_WITHOUT_DATABASE();
        TTestDataModule m(kImportTables);
        QStringList lines = CurrentLines();
        // The byte DF announces a second byte in UTF-8, but a line end follows. The umlaut in the
        // caption of TR_NAME supplies the valid UTF-8 that makes the file mixed.
        const QByteArray bytes = lines.join(u"\n").toUtf8() + "\nTESTREC\t9\tTR_NAME\t1\tMa\xdf\n";
        const QString fn = WriteFile(m.Env.Home(), bytes);
        const QString before = StoredDD();
        QVERIFY(!DDBasic->UpdateDD(fn));
        QCOMPARE(StoredDD(), before);
        QVERIFY(QFile::exists(fn));
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY(m.Env.Msgs().Texts().first().contains(u"kein UTF-8"));
    }

    // What the database stored differs from the file (here a trigger changes a caption): the
    // import is taken back and the file stays.
    void refusesWhatIsNotStoredAsRead()
    {
        SKIP_WITHOUT_DATABASE();
        TTestDataModule m(kImportTables);
        // Both variants change the caption of the row whose name arrives as tr_name, the spelling
        // used in kTestRecName. On PostgreSQL the new row is altered before it is stored; the
        // other database updates it right after the insert.
        const QStringList change = TestOnPostgres()
            ? QStringList {QStringLiteral("create or replace function dd_test_change() returns "
                                          "trigger language plpgsql as $$ begin "
                                          "new.dd_caption := 'anders'; return new; end $$"),
                           QStringLiteral("create trigger dd_test_change before insert on dd for "
                                          "each row when (new.dd_fieldname = 'tr_name') execute "
                                          "function dd_test_change()")}
            : QStringList {QStringLiteral("create trigger DD_TEST_CHANGE after insert on DD when "
                                          "new.DD_FIELDNAME = 'tr_name' begin update DD set "
                                          "DD_CAPTION = 'anders' where rowid = new.rowid; end")};
        const QString drop = TestOnPostgres() ? QStringLiteral("drop trigger dd_test_change on dd")
                                              : QStringLiteral("drop trigger DD_TEST_CHANGE");
        // The trigger is created once the module has set up DD, and before the snapshot and the
        // import.
        m.Db->Exec(change);
        // The guard drops the trigger even when a check fails and the function returns early. It
        // is declared after m, so it runs while m.Db still exists.
        const auto cleanup = qScopeGuard([&] { m.Db->Exec({drop}); });
        const QString before = StoredDD();
        const QString fn = WriteFile(m.Env.Home(), ToAnsi(CurrentLines().join(u"\n")));
        // No insert fails here; the difference shows when the stored rows are compared with those
        // read from the file.
        QVERIFY(!DDBasic->UpdateDD(fn));
        QCOMPARE(StoredDD(), before);
        QVERIFY(QFile::exists(fn));
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY2(m.Env.Msgs().Texts().first().contains(u"nicht unverändert"),
                 qPrintable(m.Env.Msgs().Texts().first()));
    }
};

// No widgets are used, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestDDImport)
#include "tst_ddimport.moc"
