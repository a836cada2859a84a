/*
 * Tests how a database is compared with the built-in schema and brought up to it. A test takes a
 * fresh database, in some cases damaged by a few statements, or an older one that lacks parts, and
 * reads the differences CompareSchema finds as German texts. Upgrade then adds what is missing,
 * and a second comparison shows what is left. Upgrade refuses to run beside another connection, so
 * tests close or await the others before an upgrade that is to succeed. The start of the program
 * is tested through TDM, whose DMCreate has to fail with one message naming the difference.
 */
#include "foundation/db/schemaupgradefixtures.h"

#include <QTest>

GASTRION_DB_TEST

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs initTestCase before the other slots, so a skip here leaves out the whole class when
    // there is no test database.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Ties the two sources of a schema together: what creates a new database and what
    // CompareSchema expects must agree, or each new database would at once ask for an upgrade.
    void freshDatabaseHasNoDifference()
    {
        // Declared before the database object, so it is destroyed after it; locals go in reverse
        // order.
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const QSqlDatabase conn = db.OpenConnection(QStringLiteral("fresh"));
        QCOMPARE(Texts(CompareSchema(conn, BuiltInSchema())), QStringList());
        CloseDatabase(QStringLiteral("fresh"));
    }

    // Runs the whole path on an older database: put in data of its own, take snapshots, compare,
    // upgrade, compare again, then check old rows, new column and new triggers. The snapshots have
    // to be taken after the inserts and updates and before the upgrade.
    void upgradesAnOlderDatabaseAndKeepsEveryRow()
    {
        TTestEnvironment env;
        TOlderDatabase older(AppConfig->DirAppData());
        QSqlDatabase db = older.Open();
        SqlRun(db,
               QStringLiteral("insert into WAEHRUNG (WR_KUERZEL, WR_BEZ, WR_KURS) values ('CHF', "
                              "'Franken', 0.9)"));
        // Changes a row the older database already has, so that both an added row and an altered
        // one are among the stored rows compared later.
        SqlRun(
            db,
            QStringLiteral("update WAEHRUNG set WR_BEZ = 'Euro (Haus)' where WR_KUERZEL = 'EUR'"));
        // Gives an existing dictionary row values of its own. The upgrade adds dictionary rows for
        // new columns and must not write the existing ones afresh.
        SqlRun(db,
               QStringLiteral("update DD set DD_AUTOINCVALUE = 41, DD_CAPTION = 'Eigene' where "
                              "DD_FIELDNAME = 'WR_BEZ'"));
        const QStringList stored = Rows(db, kStoredRows);
        const QStringList dictionary = Rows(db, kDictionary);

        // The differences that must be found, each exactly once. A missing table and its missing
        // dictionary rows are two separate entries, and so are a missing column and its row.
        const QStringList expected {
            QStringLiteral("Tabelle LAENDER fehlt"),
            QStringLiteral("Wörterbuchzeilen für LAENDER fehlen: Id, Bezeichnung, Sprache, NR"),
            QStringLiteral("Tabelle BUNDESLAENDER fehlt"),
            QStringLiteral("Wörterbuchzeilen für BUNDESLAENDER fehlen: Land, Id, Bezeichnung"),
            QStringLiteral("Index auf DD (DD_TBLNAME, DD_FIELDNAME) fehlt"),
            QStringLiteral("Spalte WAEHRUNG.WR_ANZEIGE fehlt"),
            QStringLiteral("Wörterbuchzeilen für WAEHRUNG fehlen: WR_ANZEIGE"),
            QStringLiteral("Sicht V_PLAN fehlt"),
            QStringLiteral("Trigger ZAHLUNG_FEST_LOESCHEN auf ZAHLUNG fehlt"),
            QStringLiteral("Trigger ZAHLUNG_ABSCHLUSS_AENDERN auf ZAHLUNG fehlt"),
            QStringLiteral("Trigger ZAHLUNG_ABSCHLUSS_RNR auf ZAHLUNG fehlt"),
            QStringLiteral("Trigger ZAHLUNG_ABSCHLUSS_LOESCHEN auf ZAHLUNG fehlt"),
        };
        // The loop takes each expected line out of found and wants removeAll to return 1: 0 means
        // the line was not reported, 2 that it was reported twice. Afterwards found holds just the
        // unexpected lines.
        QStringList found = Texts(CompareSchema(db, BuiltInSchema()));
        for (const QString &line : expected)
            QVERIFY2(found.removeAll(line) == 1, qPrintable(line));
        // Base rows of the new tables, if the definitions carry some, are all that is left.
        for (const QString &line : found)
            QVERIFY2(line.startsWith(QStringLiteral("Tabelle LAENDER: "))
                         || line.startsWith(QStringLiteral("Tabelle BUNDESLAENDER: ")),
                     qPrintable(line));

        // Upgrade refuses while another connection is open. The count is 1 because db itself stays
        // open for the upgrade.
        AwaitClosedConnections(older.Settings(), 1);
        const QList<TSchemaDifference> added = SchemaUpgrade::Upgrade(db, BuiltInSchema());
        // Upgrade must return one entry for each difference found. The 12 expected lines were
        // taken out of found above, so its remaining size counts just the base rows: with none of
        // those, 12 entries are due.
        QCOMPARE(added.size(), expected.size() + found.size());
        QCOMPARE(Texts(CompareSchema(db, BuiltInSchema())), QStringList());

        // Every stored row is kept as it was; the new column is empty in old rows.
        QCOMPARE(Rows(db, kStoredRows), stored);
        // Works like the check of found: each old row is taken out once and must be there
        // unchanged, and what remains are the added rows. These may belong only to the two new
        // tables and the one new column.
        QStringList dictionaryNow = Rows(db, kDictionary);
        for (const QString &row : dictionary)
            QVERIFY2(dictionaryNow.removeAll(row) == 1, qPrintable(row));
        for (const QString &row : dictionaryNow)
            QVERIFY2(row.startsWith(QStringLiteral("LAENDER|"))
                         || row.startsWith(QStringLiteral("BUNDESLAENDER|"))
                         || row.startsWith(QStringLiteral("WAEHRUNG|WR_ANZEIGE|")),
                     qPrintable(row));
        // The 2 rows are EUR, which the older database had, and CHF, inserted above. A default
        // filled in by the upgrade would lower the count.
        QCOMPARE(Rows(db, QStringLiteral("select count(*) from WAEHRUNG where WR_ANZEIGE is null")),
                 QStringList {QStringLiteral("2")});
        // The new column takes values within its limit and refuses longer ones.
        SqlRun(db,
               QStringLiteral("update WAEHRUNG set WR_ANZEIGE = 'Fr.' where WR_KUERZEL = 'CHF'"));
        // Three characters were accepted just above and five must be refused, so an added column
        // has to enforce its length on SQLite as well as on PostgreSQL.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            SqlRun(db,
                   QStringLiteral(
                       "update WAEHRUNG set WR_ANZEIGE = 'Frank' where WR_KUERZEL = 'CHF'")));

        // The upgraded database keeps a closing's movements.
        SqlRun(db,
               QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_RNR, Z_ABSCHLUSS) values "
                              "('{AAAAAAAA-0000-0000-0000-000000000003}', -1, "
                              "'{AAAAAAAA-0000-0000-0000-000000000004}')"));
        // The older database lacked the four ZAHLUNG triggers listed in expected. A refused delete
        // shows that the added ones take effect, which the comparison of the schema alone would
        // not.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            SqlRun(db,
                   QStringLiteral("delete from ZAHLUNG where Z_GUID = "
                                  "'{AAAAAAAA-0000-0000-0000-000000000003}'")));

        // A second upgrade finds nothing to add and changes nothing.
        const QStringList before = Rows(db, kDictionary) + Rows(db, kStoredRows);
        // An empty result says that nothing was reported as added; the comparison with before also
        // catches rows changed without being reported.
        QVERIFY(SchemaUpgrade::Upgrade(db, BuiltInSchema()).isEmpty());
        QCOMPARE(Rows(db, kDictionary) + Rows(db, kStoredRows), before);
    }

    // A column of another type is reported, but Upgrade neither converts it nor counts it as done:
    // it returns an empty list, and the same difference is found before and after.
    void otherTypeIsListedAndLeftAlone()
    {
        TTestEnvironment env;
        TTestDatabase fresh(AppConfig->DirAppData());
        QSqlDatabase db = fresh.OpenConnection(QStringLiteral("typed"));
        SqlRun(db, QStringLiteral("alter table WAEHRUNG drop column WR_BEZ"));
        SqlRun(db, QStringLiteral("alter table WAEHRUNG add column WR_BEZ integer"));
        // The type is named as the definitions put it for the database in use, so the expected
        // text depends on the backend.
        const QString type
            = TestOnPostgres() ? QStringLiteral("citext(30)") : QStringLiteral("text(30)");
        const QStringList expected {
            QStringLiteral("Spalte WAEHRUNG.WR_BEZ hat den Typ integer statt %1").arg(type)};
        QCOMPARE(Texts(CompareSchema(db, BuiltInSchema())), expected);
        // The test database keeps a connection of its own, which would make Upgrade refuse. It is
        // closed first, and the wait then allows for db alone.
        fresh.CloseKeptConnection();
        AwaitClosedConnections(fresh.Settings(), 1);
        QVERIFY(SchemaUpgrade::Upgrade(db, BuiltInSchema()).isEmpty());
        QCOMPARE(Texts(CompareSchema(db, BuiltInSchema())), expected);
        // Qt wants no copy of a connection in use when the connection is removed, so the handle is
        // emptied before it is closed by name.
        db = QSqlDatabase();
        CloseDatabase(QStringLiteral("typed"));
    }

    // On PostgreSQL every GUID reference keeps one value of statistics: a new database's and an
    // added column's; one an earlier build left with more is named by the whole check, never
    // by the start's, and limited by the upgrade. SQLite keeps no such statistics.
    void limitsTheStatisticsOfGuidReferences_data()
    {
        QTest::addColumn<QStringList>("statements");
        // What the whole check lists, in its order. The next column holds what the start's
        // narrower check lists, and done holds the DoneText of each entry the upgrade returns.
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("neededByProgram");
        QTest::addColumn<QStringList>("done");
        const bool pg = TestOnPostgres();
        // Empties a list on SQLite, so the rows about statistics turn into the case of a new
        // database there instead of being left out.
        const auto onPg = [pg](const QStringList &l) { return pg ? l : QStringList(); };
        QTest::newRow("new database")
            << QStringList() << QStringList() << QStringList() << QStringList();
        // In PostgreSQL a target of -1 means the server's default. The whole check names the
        // column and the upgrade limits it, but the list for the start stays empty, so this
        // difference must not keep the program from starting.
        QTest::newRow("one back at the default")
            << onPg({QStringLiteral(
                   "alter table HSHOTELRESERVATIONID alter column HSHR_GIGUID set statistics -1")})
            << onPg({QStringLiteral("Planungsstatistik der Spalte "
                                    "HSHOTELRESERVATIONID.HSHR_GIGUID nicht auf einen Wert "
                                    "begrenzt")})
            << QStringList()
            << onPg({QStringLiteral("Begrenzt: Planungsstatistik der Spalte "
                                    "HSHOTELRESERVATIONID.HSHR_GIGUID auf einen Wert")});
        // A target of 500 is as wrong as the default: anything other than 1 is named. The lists
        // are compared in order, so both entries must come in the order given here.
        QTest::newRow("two, one above the default")
            << onPg({QStringLiteral("alter table HSHOTELRESERVATIONID alter column HSHR_GIGUID set "
                                    "statistics -1"),
                     QStringLiteral(
                         "alter table ZAHLUNG alter column Z_ABSCHLUSS set statistics 500")})
            << onPg({QStringLiteral("Planungsstatistik der Spalte "
                                    "HSHOTELRESERVATIONID.HSHR_GIGUID nicht auf einen Wert "
                                    "begrenzt"),
                     QStringLiteral("Planungsstatistik der Spalte ZAHLUNG.Z_ABSCHLUSS nicht auf "
                                    "einen Wert begrenzt")})
            << QStringList()
            << onPg({QStringLiteral("Begrenzt: Planungsstatistik der Spalte "
                                    "HSHOTELRESERVATIONID.HSHR_GIGUID auf einen Wert"),
                     QStringLiteral("Begrenzt: Planungsstatistik der Spalte ZAHLUNG.Z_ABSCHLUSS "
                                    "auf einen Wert")});
        // Runs on both backends. The upgrade reports only the added column, yet the check of the
        // statistics after it must find nothing, so the new column has to get its limit as it is
        // added, without an entry of its own.
        QTest::newRow("column added")
            << QStringList {QStringLiteral("alter table HSRESERVATION drop column HSRES_QSSTALEOF")}
            << QStringList {QStringLiteral("Spalte HSRESERVATION.HSRES_QSSTALEOF fehlt")}
            << QStringList {QStringLiteral("Spalte HSRESERVATION.HSRES_QSSTALEOF fehlt")}
            << QStringList {QStringLiteral("Ergänzt: Spalte HSRESERVATION.HSRES_QSSTALEOF")};
    }

    void limitsTheStatisticsOfGuidReferences()
    {
        QFETCH(QStringList, statements);
        QFETCH(QStringList, named);
        QFETCH(QStringList, neededByProgram);
        QFETCH(QStringList, done);
        TTestEnvironment env;
        TTestDatabase fresh(AppConfig->DirAppData());
        fresh.Exec(statements);
        QSqlDatabase db = fresh.OpenConnection(QStringLiteral("statistics"));
        const TSchema &schema = BuiltInSchema();
        // Each GUID reference of the definitions whose statistics target is not 1.
        const auto unlimited = [&] {
            // Reads the catalogue directly rather than through CompareSchema, so the check is
            // measured against a second source. Returns TABLE.COLUMN names, sorted, and nothing on
            // SQLite.
            QStringList out;
            if (!TestOnPostgres())
                return out;
            // PostgreSQL folds unquoted names to lower case while the definitions use upper case,
            // hence upper. A null target is read as -1, the default. System columns have numbers
            // below 1, and dropped columns stay in pg_attribute, so both are filtered out.
            QSqlQuery q = SqlRun(
                db,
                QStringLiteral(
                    "SELECT upper(c.relname), upper(a.attname), coalesce(a.attstattarget, -1) "
                    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                    "JOIN pg_namespace n ON n.oid = c.relnamespace "
                    "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND a.attnum > 0 "
                    "AND NOT a.attisdropped"));
            int guidRefs = 0;
            while (q.next()) {
                const TTableDef *t = schema.Table(q.value(0).toString());
                const TColumnDef *c = t ? t->Column(q.value(1).toString()) : nullptr;
                if (!c || c->Type != TColType::GuidRef)
                    continue;
                ++guidRefs;
                if (q.value(2).toInt() != 1)
                    out << q.value(0).toString() + u'.' + q.value(1).toString();
            }
            // Guards against an empty result that proves nothing. If the query or the name lookup
            // matched no columns, guidRefs would be 0 and the list would hold "only 0 GUID
            // references", which fails the comparison.
            if (guidRefs < 40)
                out << QStringLiteral("only %1 GUID references").arg(guidRefs);
            out.sort();
            return out;
        };
        QStringList before;
        // Takes the column's name out of the expected text. Split at blanks, "Planungsstatistik
        // der Spalte ZAHLUNG.Z_ABSCHLUSS nicht" has the name as field 3, counted from 0. Lines
        // about missing columns are passed over, as such a column has no catalogue entry yet.
        for (const QString &line : named)
            if (line.startsWith(QStringLiteral("Planungsstatistik der Spalte ")))
                before << line.section(u' ', 3, 3);
        before.sort();
        QCOMPARE(unlimited(), before);

        const QList<TSchemaDifference> differences = CompareSchema(db, schema);
        QCOMPARE(Texts(differences), named);
        QCOMPARE(Texts(CompareSchema(db, schema, TSchemaScope::NeededByProgram)), neededByProgram);
        // The text for the user is made from the full list of differences, so it has to leave out
        // those the program can do without. With only statistics to limit, named has entries but
        // the text must be empty.
        QCOMPARE(SchemaUpgradeNeededText(differences).isEmpty(), neededByProgram.isEmpty());

        fresh.CloseKeptConnection();
        AwaitClosedConnections(fresh.Settings(), 1);
        QStringList doneTexts;
        for (const TSchemaDifference &d : SchemaUpgrade::Upgrade(db, schema))
            doneTexts << d.DoneText();
        QCOMPARE(doneTexts, done);
        QCOMPARE(Texts(CompareSchema(db, schema)), QStringList());
        QCOMPARE(unlimited(), QStringList());
        db = QSqlDatabase();
        CloseDatabase(QStringLiteral("statistics"));
    }

    // A refusal must leave the database as it was, and the same upgrade must go through once the
    // other connection is gone.
    void refusedWhileAnotherProgramHoldsTheDatabase()
    {
        TTestEnvironment env;
        TOlderDatabase older(AppConfig->DirAppData());
        QSqlDatabase holder = older.Open(QStringLiteral("holder"));
        // Makes the second connection really use the database instead of merely being opened.
        SqlRun(holder, QStringLiteral("select count(*) from WAEHRUNG"));
        QSqlDatabase db = older.Open();
        try {
            SchemaUpgrade::Upgrade(db, BuiltInSchema());
            // Reached only if Upgrade returns without throwing. An exception that is not an
            // EGastrionError is not caught here and fails the test as well.
            QFAIL("upgrade ran beside another connection");
        } catch (const EGastrionError &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("von einem anderen Programm benutzt")),
                     qPrintable(e.Message()));
        }
        // Both handles are emptied before their connections are closed. The older database is then
        // opened again, so the check below reads what is stored and not the state of the refused
        // connection.
        holder = db = QSqlDatabase();
        CloseDatabase(QStringLiteral("holder"));
        CloseDatabase(QStringLiteral("older"));
        db = older.Open();
        QVERIFY(Texts(CompareSchema(db, BuiltInSchema()))
                    .contains(QStringLiteral("Tabelle LAENDER fehlt")));
        AwaitClosedConnections(older.Settings(), 1);
        QVERIFY(!SchemaUpgrade::Upgrade(db, BuiltInSchema()).isEmpty());
    }

    // The upgrade only adds what is missing within one schema version. A VERSION row with another
    // number must stop it before it changes anything, which the still missing LAENDER table shows.
    void refusesAnotherSchemaVersion()
    {
        TTestEnvironment env;
        TOlderDatabase older(AppConfig->DirAppData());
        QSqlDatabase db = older.Open();
        SqlRun(db, QStringLiteral("insert into VERSION (Version) values (201905)"));
        try {
            SchemaUpgrade::Upgrade(db, BuiltInSchema());
            QFAIL("upgrade ran on another version");
        } catch (const EGastrionError &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("Schemaversion 201905")),
                     qPrintable(e.Message()));
        }
        QVERIFY(Texts(CompareSchema(db, BuiltInSchema()))
                    .contains(QStringLiteral("Tabelle LAENDER fehlt")));
    }

    // The start reads less of the catalogue than the whole check, yet each kind of thing the
    // program needs is named when the database lacks it or holds an older form of it.
    void startNamesWhatTheDatabaseLacks_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("named");
        if (TestDatabaseUnavailable().size() > 0)
            return;
        const TDbKind kind = TestOnPostgres() ? TDbKind::Postgres : TDbKind::Sqlite;
        const TSchema &schema = BuiltInSchema();
        const TTableDef *dd = schema.Table(QStringLiteral("DD"));
        QString ddIndex;
        // Finds the index by its columns, since its name is made from its position. IndexName
        // counts from 1 and the loop from 0, so the first index is asked for as 1. Without a
        // match, or without the DD table, the name stays empty and the check after the loop fails.
        for (int n = 0; dd && n < dd->Indexes.size(); ++n)
            if (dd->Indexes[n].Columns.join(u',') == u"DD_TBLNAME,DD_FIELDNAME")
                ddIndex = TSchema::IndexName(*dd, n + 1);
        QVERIFY(!ddIndex.isEmpty());
        // Returns the table with a copy of the trigger's definition, so a caller can change the
        // copy without touching the built-in schema. qFatal does not return, so no value is needed
        // after it.
        const auto trigger = [&](const QString &table, const QString &name) {
            const TTableDef *t = schema.Table(table);
            for (const TTriggerDef &tr : t->Triggers)
                if (tr.Name == name)
                    return std::pair {t, tr};
            qFatal("no trigger %s", qPrintable(name));
        };
        const auto [zahlung, fest] = trigger(QStringLiteral("ZAHLUNG"),
                                             QStringLiteral("ZAHLUNG_FEST_LOESCHEN"));
        auto [rechnung, older] = trigger(QStringLiteral("RECHNUNG"),
                                         QStringLiteral("RECHNUNG_FEST_LOESCHEN"));
        // Only the message differs from the built-in definition. The row "older trigger" drops the
        // current trigger and creates this one under the same name, which must be reported as
        // outdated, not as missing.
        older.Message = QStringLiteral("Nein");

        QTest::newRow("column") << QStringList {QStringLiteral(
            "alter table WAEHRUNG drop column WR_ANZEIGE")}
                                << QStringLiteral("Spalte WAEHRUNG.WR_ANZEIGE fehlt");
        QTest::newRow("index") << QStringList {QStringLiteral("drop index %1").arg(ddIndex)}
                               << QStringLiteral("Index auf DD (DD_TBLNAME, DD_FIELDNAME) fehlt");
        QTest::newRow("trigger") << TSchema::DropTriggerDdl(kind, *zahlung, fest)
                                 << QStringLiteral("Trigger ZAHLUNG_FEST_LOESCHEN auf ZAHLUNG fehlt");
        QTest::newRow("older trigger")
            << TSchema::DropTriggerDdl(kind, *rechnung, older)
                   + TSchema::TriggerDdl(kind, *rechnung, older)
            << QStringLiteral("Trigger RECHNUNG_FEST_LOESCHEN auf RECHNUNG ist veraltet");
        QTest::newRow("view") << QStringList {QStringLiteral("drop view V_PLAN")}
                              << QStringLiteral("Sicht V_PLAN fehlt");
        // The column itself stays in place; only its description in DD goes, and that alone must
        // be reported.
        QTest::newRow("dictionary rows")
            << QStringList {QStringLiteral("delete from DD where DD_TBLNAME = 'WAEHRUNG' and "
                                           "DD_FIELDNAME = 'WR_ANZEIGE'")}
            << QStringLiteral("Wörterbuchzeilen für WAEHRUNG fehlen: WR_ANZEIGE");
    }

    void startNamesWhatTheDatabaseLacks()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, named);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec(statements);
        TDM dm(db.DataDir());
        dm.OnMissingCompanyRow = [] { return true; };
        // The start must fail rather than run on an incomplete schema, with exactly one message,
        // and leave DDBasic unset.
        QVERIFY(!dm.DMCreate());
        QCOMPARE(env.Msgs().Requests().size(), 1);
        const QString text = env.Msgs().Texts().first();
        QVERIFY2(text.contains(named), qPrintable(text));
        QVERIFY(!DDBasic);
    }

    // Beyond the difference itself, the message has to quote the command that mends it and be
    // shown as an error.
    void programNamesTheDifferenceAndTheCommand()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("alter table WAEHRUNG drop column WR_ANZEIGE")});
        TDM dm(db.DataDir());
        dm.OnMissingCompanyRow = [] { return true; };
        QVERIFY(!dm.DMCreate());
        QCOMPARE(env.Msgs().Requests().size(), 1);
        const QString text = env.Msgs().Texts().first();
        QVERIFY2(text.contains(QStringLiteral("Spalte WAEHRUNG.WR_ANZEIGE fehlt")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\"gastrion-admin upgrade\"")), qPrintable(text));
        QCOMPARE(env.Msgs().Requests().first().DlgType, mtError);
        QVERIFY(!DDBasic);
    }

    void viewColumnsFollowTheSelectList()
    {
        // Each column holds a trap for a simple parser. The subquery has a FROM of its own that
        // must not end the list, the comma inside f() must not split a column, the quoted "w"
        // comes out as W, and FROMAGE merely begins like the keyword. The result is four names: an
        // alias wins, otherwise the name without its table.
        const TViewDef view {QStringLiteral("V"),
                             QStringLiteral("SELECT A.X, (SELECT count(*) FROM T WHERE T.A = "
                                            "A.X) AS N, f(A.Y, A.Z) as \"w\", A.FROMAGE\nFROM A"),
                             QString()};
        QCOMPARE(TSchema::ViewColumns(view),
                 QStringList({QStringLiteral("X"), QStringLiteral("N"), QStringLiteral("W"),
                              QStringLiteral("FROMAGE")}));
        // Tries the same parsing on a real view of the built-in schema.
        QVERIFY(TSchema::ViewColumns(*BuiltInSchema().View(QStringLiteral("V_PLAN")))
                    .contains(QStringLiteral("BG_KNDNR")));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included here,
// after the class, for the test to link.
QTEST_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
