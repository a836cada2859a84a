/*
 * Feeds table descriptions to TSchema as text and checks what it makes of them: columns,
 * dictionary rows, faults, and the DDL for SQLite and PostgreSQL. No database is opened; the DDL
 * is compared as text. Most tests call Parse with a text and the file name that faults are to
 * carry, then Validate for the schema as a whole, and then ask Table, View, DDRows or Ddl. Names
 * are looked up without regard to case throughout, which many of the cases rely on.
 */
#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"
#include "foundation/db/sqliteunicode.h"

#include <QTest>

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void builtInSchemaIsValid()
    {
        const TSchema schema = TSchema::LoadBuiltIn();
        // Table gives a pointer that is null for an unknown name, so the bare QVERIFY tests that
        // the table exists.
        QVERIFY(schema.Table(QStringLiteral("DD")));
        QVERIFY(schema.Table(QStringLiteral("version")));
        // DD and VERSION describe nothing; every other table is described column by column.
        for (const TDDRowDef &r : schema.DDRows()) {
            // The dictionary holds table names in upper case, as the next check demands, so
            // comparing with the upper-case spelling is enough here although the lookup above was
            // for "version".
            QVERIFY(r.TblName != u"DD" && r.TblName != u"VERSION");
            QCOMPARE(r.TblName, r.TblName.toUpper());
        }
        // The tables the foundation itself reads are all there.
        for (const char *name : {"MANDANT", "MWST", "WAEHRUNG", "OBJEKT", "LEISTUNG", "ARRANGEMENT", "INTERVALL"})
            QVERIFY2(schema.Table(QString::fromLatin1(name)), name);
    }

    // Marked once in the table files; every generic reader asks the one check.
    void secretColumns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("secret");
        QTest::newRow("channel password") << "HOTELSPIDER"
                                          << "HS_MSGPWD" << true;
        QTest::newRow("portal password") << "ONVARA"
                                         << "OV_Pwd" << true;
        QTest::newRow("upload password") << "HOTELPARTNER"
                                         << "HP_Pwd" << true;
        // Neither the table nor the column is spelt as in the rows above; a check that minded case
        // would let the password through to a reader.
        QTest::newRow("other case") << "hotelPartner"
                                    << "hp_PWD" << true;
        QTest::newRow("portal user") << "ONVARA"
                                     << "OV_User" << false;
        QTest::newRow("card number stays readable") << "KND"
                                                    << "KND_KREDCARDNR" << false;
        // An unknown table answers false and raises nothing, so a reader may ask about any name.
        QTest::newRow("unknown table") << "GIBTESNICHT"
                                       << "HS_MSGPWD" << false;
        // HS_MSGPWD is secret in HOTELSPIDER, but the mark belongs to table and column together,
        // not to the column name alone.
        QTest::newRow("column of another table") << "ONVARA"
                                                 << "HS_MSGPWD" << false;
    }
    void secretColumns()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        // QTEST compares with the data column "secret" itself, which is why that one is not
        // fetched above.
        QTEST(BuiltInSchema().IsSecretColumn(table, column), "secret");
        TSchema s;
        s.Parse(
            QStringLiteral("TABLE T\nKEY A\nCOL A integer\nCOL P string(9) \"Passwort\" secret\n"),
            QStringLiteral("t.tbl"));
        QVERIFY(s.IsSecretColumn(QStringLiteral("t"), QStringLiteral("p")));
        QVERIFY(!s.IsSecretColumn(QStringLiteral("T"), QStringLiteral("A")));
        // The flag stands after the caption and must not become part of it.
        QCOMPARE(s.Table(QStringLiteral("T"))->Column(QStringLiteral("P"))->Caption,
                 QStringLiteral("Passwort"));
    }

    void parsesColumns()
    {
        TSchema s;
        // Packs the finer points of the syntax into one table: a doubled quote inside a caption
        // stands for one quote, a quoted ini value may hold a blank, and # starts a comment.
        s.Parse(QStringLiteral(R"(
TABLE T1
KEY A
COL A integer "Nummer" autoinc mandatory # the number
COL B string(12) "Name mit ""Zitat""" visible search ini="x y" lookup=T1.B.A
COL C date
COL G guid
COL R guidref
UNIQUE B
ROW A=1 B="erste Zeile" C=2020-01-02
)"), QStringLiteral("t.tbl"));
        s.Validate();
        const TTableDef *t = s.Table(QStringLiteral("t1"));
        QVERIFY(t);
        // Only the COL lines count: A, B, C, G and R. KEY, UNIQUE and ROW add no column.
        QCOMPARE(t->Columns.size(), 5);
        const TColumnDef *b = t->Column(QStringLiteral("B"));
        QCOMPARE(b->Caption, QStringLiteral("Name mit \"Zitat\""));
        QCOMPARE(b->Length, 12);
        QCOMPARE(b->IniValue.toString(), QStringLiteral("x y"));
        // Of lookup=T1.B.A the last part, A, is the index field.
        QCOMPARE(b->LuTableIndexField, QStringLiteral("A"));
        QVERIFY(b->Visible && b->Search && !b->Mandatory);
        QCOMPARE(t->Column(QStringLiteral("C"))->FieldTypeCode(), 9);
        // The row's own GUID is filled by the database and left out of the dictionary.
        const QList<TDDRowDef> rows = s.DDRows();
        // Five columns less the guid column G leave four rows.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.last().FieldName, QStringLiteral("R"));
        // R keeps its place among all the columns: A 1, B 2, C 3, G 4, R 5. Leaving G out of the
        // dictionary does not close the gap in the numbers.
        QCOMPARE(rows.last().FieldNum, 5);
        QCOMPARE(rows.first().FieldName, QStringLiteral("A"));
        QVERIFY(rows.first().AutoInc);
        QCOMPARE(s.Rows().size(), 1);
    }

    void reportsFaultsWithTheirLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("where");
        QTest::newRow("unknown type") << "TABLE T\nCOL A number" << "t.tbl:2";
        QTest::newRow("string without length") << "TABLE T\nCOL A string" << "t.tbl:2";
        // The misspelt flag is intended: an unknown word after the caption is refused, not passed
        // over.
        QTest::newRow("unknown flag") << "TABLE T\nCOL A integer \"A\" visble" << "t.tbl:2";
        QTest::newRow("open quote") << "TABLE T\nCOL A integer \"A" << "t.tbl:2";
        QTest::newRow("column before table") << "COL A integer" << "t.tbl:1";
        QTest::newRow("bad table name") << "TABLE \"T; DROP\"\nCOL A integer" << "t.tbl:1";
        QTest::newRow("bad column name") << "TABLE T\nCOL \"A B\" integer" << "t.tbl:1";
        QTest::newRow("key not a column") << "TABLE T\nKEY X\nCOL A integer" << "t.tbl:1";
        QTest::newRow("row value of wrong type") << "TABLE T\nCOL A integer\nROW A=abc" << "t.tbl:3";
        QTest::newRow("row too long") << "TABLE T\nCOL A string(2)\nROW A=abc" << "t.tbl:3";
        QTest::newRow("missing lookup table") << "TABLE T\nCOL A integer lookup=X.Y" << "t.tbl:1";
        QTest::newRow("autoinc on text") << "TABLE T\nCOL A string(3) autoinc" << "t.tbl:1";
        // A and a are the same column, since names do not differ by case.
        QTest::newRow("duplicate column") << "TABLE T\nCOL A integer\nCOL a integer" << "t.tbl:1";
        QTest::newRow("statement outside a view") << "TABLE T\nCOL A integer\nSQL SELECT 1" << "t.tbl:3";
        QTest::newRow("column in a view") << "VIEW V\nSQL SELECT 1 AS A\nCOL A integer" << "t.tbl:3";
        QTest::newRow("states without a country")
            << "TABLE T\nCOL L string(3)\nCOL A string(3)\nCOL B string(9)\nISOSUBDIVISIONS L A B"
            << "t.tbl:5";
        // Here a country is given, but B is no column, and that is reported at the table's line.
        QTest::newRow("states into a missing column")
            << "TABLE T\nCOL L string(3)\nCOL A string(3)\nISOSUBDIVISIONS L A B DE" << "t.tbl:1";
        QTest::newRow("view without statement") << "VIEW V\n" << "t.tbl:1";
        QTest::newRow("view named like a table") << "TABLE T\nCOL A integer\nVIEW t\nSQL SELECT 1" << "t.tbl:3";
        QTest::newRow("trigger without message")
            << "TABLE T\nCOL A integer\nTRIGGER T_X DELETE" << "t.tbl:3";
        QTest::newRow("trigger of an unknown statement")
            << "TABLE T\nCOL A integer\nTRIGGER T_X MERGE \"Nein\"" << "t.tbl:3";
        // EXCEPT names a column and is refused for DELETE even though A exists; the next case uses
        // UPDATE, so there the unknown column B is the fault.
        QTest::newRow("trigger except on delete")
            << "TABLE T\nCOL A integer\nTRIGGER T_X DELETE EXCEPT A \"Nein\"" << "t.tbl:3";
        QTest::newRow("trigger except of an unknown column")
            << "TABLE T\nCOL A integer\nTRIGGER T_X UPDATE EXCEPT B \"Nein\"" << "t.tbl:3";
        QTest::newRow("index condition without columns")
            << "TABLE T\nCOL A integer\nINDEX WHERE A > 0" << "t.tbl:3";
        // The comment is cut off before the condition is read, so nothing is left after WHERE.
        QTest::newRow("index without condition")
            << "TABLE T\nCOL A integer\nINDEX A WHERE # none" << "t.tbl:3";
        // The condition is sound, but B before it is not a column of T.
        QTest::newRow("index condition's column as index column")
            << "TABLE T\nCOL A integer\nINDEX B WHERE A > 0" << "t.tbl:1";
        // The two triggers act on different statements, yet T_X and t_x are one name; the second
        // one's line is reported.
        QTest::newRow("trigger twice")
            << "TABLE T\nCOL A integer\nTRIGGER T_X DELETE \"Nein\"\nTRIGGER t_x INSERT \"Nein\""
            << "t.tbl:4";
    }
    void reportsFaultsWithTheirLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, where);
        TSchema s;
        try {
            s.Parse(text, QStringLiteral("t.tbl"));
            s.Validate();
            QFAIL("no fault reported");
        } catch (const EGastrionError &e) {
            QVERIFY2(e.Message().startsWith(where + u':'), qPrintable(e.Message()));
        }
    }

    void ddlPerDatabase()
    {
        TSchema s;
        s.Parse(QStringLiteral("TABLE Kunde\nKEY K_NR\nCOL K_NR integer\nCOL K_NAME string(5)\nCOL K_AB date\nCOL K_FLAG boolean\nCOL K_REF guidref"),
                QStringLiteral("t.tbl"));
        // Joined into one text so that the checks can search it without knowing which statement
        // holds what.
        const QString sqlite = s.Ddl(TDbKind::Sqlite).join(u'\n');
        const QString pg = s.Ddl(TDbKind::Postgres).join(u'\n');
        // SQLite does not enforce a length given with a type, so string(5) becomes a CHECK on the
        // column.
        QVERIFY(sqlite.contains(QStringLiteral("\"K_NAME\" TEXT COLLATE UNOCASE CHECK (length(\"K_NAME\") <= 5)")));
        // A date column without a value holds 1899-12-30 rather than NULL.
        QVERIFY(sqlite.contains(QStringLiteral("\"K_AB\" TEXT NOT NULL DEFAULT '1899-12-30 00:00:00.000'")));
        QVERIFY(sqlite.endsWith(QStringLiteral("STRICT")));
        // On PostgreSQL names are written in lower case, and CITEXT gives the comparison without
        // case that UNOCASE gives on SQLite.
        QVERIFY(pg.contains(QStringLiteral("\"k_name\" CITEXT")));
        QVERIFY(pg.contains(QStringLiteral("\"k_flag\" SMALLINT NOT NULL DEFAULT 0")));
        QVERIFY(pg.contains(QStringLiteral("PRIMARY KEY (\"k_nr\")")));
        // A GUID reference keeps one value of statistics, set right after the table is made.
        QCOMPARE(s.Ddl(TDbKind::Postgres).at(1),
                 QStringLiteral("ALTER TABLE \"kunde\" ALTER COLUMN \"k_ref\" SET STATISTICS 1"));
        QVERIFY(!sqlite.contains(QStringLiteral("STATISTICS")));
        // The table and the one statistics line for K_REF: no other column gets a statement of its
        // own.
        QCOMPARE(s.Ddl(TDbKind::Postgres).size(), 2);
    }

    // An index with a condition holds the rows it picks; the condition is written into the
    // statement as it stands, for a statement must repeat it to be answered from the index.
    void partialIndexKeepsItsCondition()
    {
        TSchema s;
        // Two indexes over the same column, one plain and one with a condition, whose "where" is
        // in lower case and is followed by a comment that must not end up in it.
        s.Parse(QStringLiteral("TABLE T\nKEY A\nCOL A integer\nCOL B float\nINDEX A\n"
                               "INDEX A where B <= -0.005 OR B >= 0.005 # open ones"),
                QStringLiteral("t.tbl"));
        s.Validate();
        const TTableDef *t = s.Table(QStringLiteral("T"));
        QCOMPARE(t->Indexes.size(), 2);
        // The B of the condition is not counted among the index's columns.
        QCOMPARE(t->Indexes[1].Columns, QStringList {QStringLiteral("A")});
        QCOMPARE(t->Indexes[1].Where, QStringLiteral("B <= -0.005 OR B >= 0.005"));
        // Indexes are numbered within their table from 1 in the order written, so the one with the
        // condition is IX_T_2 and the plain one below ix_t_1.
        QCOMPARE(s.Ddl(TDbKind::Sqlite).last(),
                 QStringLiteral("CREATE INDEX \"IX_T_2\" ON \"T\" (\"A\") WHERE B <= -0.005 OR "
                                "B >= 0.005"));
        QCOMPARE(s.Ddl(TDbKind::Postgres).at(1),
                 QStringLiteral("CREATE INDEX \"ix_t_1\" ON \"t\" (\"a\")"));
    }

    // "trimmed(COL)" indexes the column without Unicode's surrounding white space under the
    // columns' case rule, as TrimmedSql writes it; its key is the same however the database
    // reports it, and only for the same set of white space (over another set, an earlier
    // build's, it has a key of its own).
    void trimmedIndexTerm_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("key");
        const QString space = UnicodeWhiteSpace();
        // Blank and tab only, a smaller set than the one TrimmedSql writes, for the cases that
        // need a key of their own.
        const QString fewer = QStringLiteral(" \t");
        QTest::newRow("as written") << QStringLiteral("trimmed(B)") << QStringLiteral("TRIMMED(B)");
        QTest::newRow("PostgreSQL")
            << QStringLiteral("(btrim(b::text, '%1'::text)::citext)").arg(space)
            << QStringLiteral("TRIMMED(B)");
        // The same term with more parentheses and a schema before the type; these must not change
        // the key, or an index that is already right would look different.
        QTest::newRow("PostgreSQL, not pretty")
            << QStringLiteral("((btrim((b)::text, '%1'::text))::public.citext)").arg(space)
            << QStringLiteral("TRIMMED(B)");
        QTest::newRow("SQLite") << QStringLiteral("trim(\"B\", '%1') COLLATE UNOCASE").arg(space)
                                << QStringLiteral("TRIMMED(B)");
        QTest::newRow("PostgreSQL, another set")
            << QStringLiteral("(btrim(b::text, '%1'::text)::citext)").arg(fewer)
            << QStringLiteral("TRIMMED(B,\u2026)");
        QTest::newRow("SQLite, another set")
            << QStringLiteral("trim(\"B\", '%1') COLLATE UNOCASE").arg(fewer)
            << QStringLiteral("TRIMMED(B,\u2026)");
        // An empty key marks a case where the term only must not count as TRIMMED(B): without the
        // collation it follows another case rule.
        QTest::newRow("SQLite, no case rule")
            << QStringLiteral("trim(\"B\", '%1')").arg(space) << QString();
        // A trim without a set of characters is a different term and keeps its own name.
        QTest::newRow("trim") << QStringLiteral("trim(\"B\")") << QStringLiteral("TRIM(B)");
    }
    void trimmedIndexTerm()
    {
        QFETCH(QString, reported);
        QFETCH(QString, key);
        // For the case without an expected key, only the one wrong answer is ruled out; what
        // IndexTermKey gives instead is left open.
        if (key.isEmpty())
            QVERIFY(TSchema::IndexTermKey(reported) != QStringLiteral("TRIMMED(B)"));
        else
            QCOMPARE(TSchema::IndexTermKey(reported), key);
    }
    void trimmedIndexDdl()
    {
        TSchema s;
        s.Parse(QStringLiteral("TABLE T\nKEY A\nCOL A integer\nCOL B string(20)\nINDEX trimmed(B)"),
                QStringLiteral("t.tbl"));
        s.Validate();
        const QString space = UnicodeWhiteSpace();
        QCOMPARE(
            s.Ddl(TDbKind::Sqlite).last(),
            QStringLiteral("CREATE INDEX \"IX_T_1\" ON \"T\" (trim(\"B\", '%1') COLLATE UNOCASE)")
                .arg(space));
        // The column is CITEXT, so it is cast to text for btrim and the result back to citext,
        // which keeps the index free of case. PostgreSQL wants an index expression in parentheses
        // of its own, hence the double ones.
        QCOMPARE(s.Ddl(TDbKind::Postgres).last(),
                 QStringLiteral(
                     "CREATE INDEX \"ix_t_1\" ON \"t\" ((btrim((\"b\")::text, '%1')::citext))")
                     .arg(space));
        // The column is taken as the caller writes it, here with an alias and without quotes, so
        // the same term can be used in a query.
        QCOMPARE(TSchema::TrimmedSql(TDbKind::Sqlite, QStringLiteral("X.B")),
                 QStringLiteral("trim(X.B, '%1') COLLATE UNOCASE").arg(space));
    }

    void viewsFollowTheTables()
    {
        TSchema s;
        // The view stands before the table it reads, to show that the order in the text does not
        // decide the order of the DDL. In an SQL line # is part of the statement, unlike in the
        // other lines.
        s.Parse(QStringLiteral("VIEW V_K\nSQL SELECT K_NR # not a comment\nSQL   FROM Kunde\n"
                               "TABLE Kunde\nKEY K_NR\nCOL K_NR integer"),
                QStringLiteral("t.tbl"));
        s.Validate();
        const QStringList ddl = s.Ddl(TDbKind::Postgres);
        // The SQL lines are joined by line breaks, without the extra blanks before FROM.
        QCOMPARE(ddl.last(),
                 QStringLiteral("CREATE VIEW \"v_k\" AS\nSELECT K_NR # not a comment\nFROM Kunde"));
        QVERIFY(ddl.first().startsWith(QStringLiteral("CREATE TABLE")));
        // A view is found by View only; Table gives null for its name.
        QVERIFY(s.View(QStringLiteral("v_k")));
        QVERIFY(!s.Table(QStringLiteral("V_K")));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
