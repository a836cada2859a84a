#include "foundation/db/schemaupgradefixtures.h"

#include <QTest>

GASTRION_DB_TEST

// The administration program replaces the earlier indexes of the channel's ids and keeps the
// hotel's own.
class TestSchemaUpgradeIds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The channel's ids were indexed by the value alone, then by trim of it; the lookups now
    // compare it without any white space and regardless of case. The check names the missing
    // index and each earlier one (found by what it is on, whatever its name) as a difference;
    // the upgrade drops the earlier ones and adds the new one beside the plain ones, and a
    // second upgrade finds nothing to do. A new database holds the new one as its second index.
    // Only what the program's own table files once declared is dropped: a hotel's own indexes
    // on the same columns stay, and neither check nor upgrade names them.
    void adminReplacesTheEarlierIndexesOfTheChannelsIds_data()
    {
        QTest::addColumn<QStringList>("earlier"); // the index statements of an earlier schema
        QTest::addColumn<QStringList>("superseded"); // their terms as the check names them
        QTest::addColumn<QStringList>("hand"); // a hotel's own indexes, kept
        const QString drop = QStringLiteral("drop index %1");
        const QString create = QStringLiteral("create index %1 on HSHOTELRESERVATIONID (%2)");
        const QString ids = SchemaIndexName(QStringLiteral("HSHOTELRESERVATIONID"),
                                            QStringLiteral("trimmed(HSHR_RESIDVALUE)"));
        const QString portal
            = SchemaIndexName(QStringLiteral("BUCH"), QStringLiteral("trimmed(BUCH_PORTALID)"));
        const QString second = QStringLiteral("IX_HSHOTELRESERVATIONID_2");
        const QString third = QStringLiteral("IX_HSHOTELRESERVATIONID_3");
        const QStringList hand {
            QStringLiteral("create index HOTEL_PORTAL on BUCH (BUCH_PORTALID)"),
            QStringLiteral("create index HOTEL_PORTALNAME on BUCH (BUCH_PORTALID, BUCH_PORTAL)"),
            QStringLiteral("create index HOTEL_PORTALSUB on BUCH (substr(BUCH_PORTALID, 1, 4))")};
        // The trimmed expression of an earlier build over fewer characters.
        const QString fewer = TestOnPostgres()
            ? QStringLiteral("(btrim((%1)::text, ' \t')::citext)")
            : QStringLiteral("trim(%1, ' \t') COLLATE UNOCASE");
        QTest::newRow("new database") << QStringList() << QStringList() << QStringList();
        QTest::newRow("new database, the hotel's own indexes")
            << QStringList() << QStringList() << hand;
        // An index of another column, or a unique one, is no earlier form: it stays.
        QTest::newRow("value alone")
            << QStringList {drop.arg(ids), drop.arg(portal),
                            create.arg(second, QStringLiteral("HSHR_RESIDVALUE")),
                            create.arg(QStringLiteral("IX_BY_HAND"),
                                       QStringLiteral("HSHR_RESIDSOURCECONTEXT")),
                            QStringLiteral("create unique index IX_UNIQUE_BY_HAND on "
                                           "HSHOTELRESERVATIONID (HSHR_GUID, HSHR_RESIDVALUE)")}
            << QStringList {second + QStringLiteral(" auf HSHOTELRESERVATIONID (HSHR_RESIDVALUE)")}
            << hand;
        QTest::newRow("trim of the value")
            << QStringList {drop.arg(ids), drop.arg(portal),
                            create.arg(second, QStringLiteral("trim(HSHR_RESIDVALUE)"))}
            << QStringList {second
                            + QStringLiteral(" auf HSHOTELRESERVATIONID (TRIM(HSHR_RESIDVALUE))")}
            << hand;
        QTest::newRow("trim added beside the value alone")
            << QStringList {drop.arg(ids), drop.arg(portal),
                            create.arg(second, QStringLiteral("HSHR_RESIDVALUE")),
                            create.arg(third, QStringLiteral("trim(HSHR_RESIDVALUE)"))}
            << QStringList {second + QStringLiteral(" auf HSHOTELRESERVATIONID (HSHR_RESIDVALUE)"),
                            third
                                + QStringLiteral(
                                    " auf HSHOTELRESERVATIONID (TRIM(HSHR_RESIDVALUE))")}
            << QStringList();
        QTest::newRow("trimmed over another set")
            << QStringList {drop.arg(ids), drop.arg(portal),
                            create.arg(second, fewer.arg(QStringLiteral("HSHR_RESIDVALUE"))),
                            QStringLiteral("create index HOTEL_FEWER on BUCH (%1)")
                                .arg(fewer.arg(QStringLiteral("BUCH_PORTALID")))}
            << QStringList {second
                                + QStringLiteral(
                                    " auf HSHOTELRESERVATIONID (TRIMMED(HSHR_RESIDVALUE,…))"),
                            QStringLiteral("HOTEL_FEWER auf BUCH (TRIMMED(BUCH_PORTALID,…))")}
            << hand;
    }

    void adminReplacesTheEarlierIndexesOfTheChannelsIds()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QStringList, superseded);
        QFETCH(QStringList, hand);
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        QCOMPARE(SchemaIndexName(QStringLiteral("HSHOTELRESERVATIONID"),
                                 QStringLiteral("trimmed(HSHR_RESIDVALUE)")),
                 QStringLiteral("IX_HSHOTELRESERVATIONID_2"));
        db.Exec(earlier + hand);
        const QStringList missing = earlier.isEmpty()
            ? QStringList()
            : QStringList {
                QStringLiteral("Index auf HSHOTELRESERVATIONID (trimmed(HSHR_RESIDVALUE))"),
                QStringLiteral("Index auf BUCH (trimmed(BUCH_PORTALID))")};

        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, earlier.isEmpty() ? 0 : 1);
        for (const QString &index : missing)
            QVERIFY2(check.out.contains(index + QStringLiteral(" fehlt\n")), qPrintable(check.out));
        for (const QString &index : superseded)
            QVERIFY2(check.out.contains(QStringLiteral("Index ") + index
                                        + QStringLiteral(" ist überholt\n")),
                     qPrintable(check.out));
        QCOMPARE(int(check.out.count(QStringLiteral(" ist überholt"))), int(superseded.size()));
        QVERIFY2(!check.out.contains(QStringLiteral("HOTEL_PORTAL")), qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        for (const QString &index : missing)
            QVERIFY2(upgrade.out.contains(QStringLiteral("Ergänzt: ") + index + u'\n'),
                     qPrintable(upgrade.out));
        for (const QString &index : superseded)
            QVERIFY2(upgrade.out.contains(QStringLiteral("Entfernt: Index ") + index + u'\n'),
                     qPrintable(upgrade.out));
        QCOMPARE(int(upgrade.out.count(QStringLiteral("Entfernt: "))), int(superseded.size()));
        QVERIFY2(!upgrade.out.contains(QStringLiteral("HOTEL_PORTAL")), qPrintable(upgrade.out));
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));
        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        upgrade = RunAdmin({QStringLiteral("upgrade")});
        QCOMPARE(upgrade.exitCode, 0);
        QVERIFY2(upgrade.out.contains(QStringLiteral("Es fehlte nichts.")),
                 qPrintable(upgrade.out));

        // One index of the value is left: the new one, as the database reports it.
        TDbCatalogue cat;
        {
            const QSqlDatabase cn = db.OpenConnection(QStringLiteral("ids"));
            cat = TDbCatalogue::Read(cn, false);
        }
        CloseDatabase(QStringLiteral("ids"));
        QStringList onValue;
        for (const TDbCatalogue::Index &ix :
             cat.Tables.value(QStringLiteral("HSHOTELRESERVATIONID")).Indexes)
            if (ix.Columns.join(u',').contains(QStringLiteral("HSHR_RESIDVALUE")))
                onValue << TSchema::IndexTermKey(ix.Columns.join(u','));
        onValue.removeAll(QStringLiteral("HSHR_GUID,HSHR_RESIDVALUE"));
        QCOMPARE(onValue, QStringList {QStringLiteral("TRIMMED(HSHR_RESIDVALUE)")});
        if (QByteArray(QTest::currentDataTag()) == "value alone")
            QVERIFY(cat.HasIndexName(QStringLiteral("IX_BY_HAND"))
                    && cat.HasIndexName(QStringLiteral("IX_UNIQUE_BY_HAND")));

        // The portal id's indexes: the table file's and the hotel's own (by name), nothing
        // else.
        QStringList onPortalId;
        for (const TDbCatalogue::Index &ix : cat.Tables.value(QStringLiteral("BUCH")).Indexes)
            if (ix.Columns.join(u',').contains(QStringLiteral("BUCH_PORTALID")))
                onPortalId << (ix.Name.startsWith(QStringLiteral("HOTEL_"))
                                   ? ix.Name
                                   : TSchema::IndexTermKey(ix.Columns.join(u',')));
        onPortalId.sort();
        QStringList expected {QStringLiteral("TRIMMED(BUCH_PORTALID)")};
        if (!hand.isEmpty())
            expected << QStringLiteral("HOTEL_PORTAL") << QStringLiteral("HOTEL_PORTALNAME")
                     << QStringLiteral("HOTEL_PORTALSUB");
        expected.sort();
        QCOMPARE(onPortalId, expected);
    }

    // The portal's answers find their rows through an index on the trimmed GUID of each
    // incoming table: check names each missing one, upgrade adds it. A GUID an earlier build
    // stored cut after white space is named by check, and stays as it is.
    void adminAddsThePortalsTrimmedGuidIndexes()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        const QStringList columns
            = {QStringLiteral("ONVAONLKND.OVOK_OVGUID"), QStringLiteral("ONVAONLBUCH.OVOB_OVGUID"),
               QStringLiteral("ONVAONLRES.OVOR_OVGUID"), QStringLiteral("ONVADELETE.OVD_OVGUID")};
        QStringList earlier, missing;
        for (const QString &c : columns) {
            const QString table = c.section(u'.', 0, 0), column = c.section(u'.', 1);
            const QString term = QStringLiteral("trimmed(%1)").arg(column);
            earlier << QStringLiteral("drop index %1").arg(SchemaIndexName(table, term));
            missing << QStringLiteral("Index auf %1 (%2)").arg(table, term);
        }
        const QString cutLine = QStringLiteral(
            "Onvara-Zeile ONVAONLKND (OVOK_ID 3, GUID \"{01234567-89ab-cdef-0123-4567\"): eine "
            "frühere Programmversion hat die GUID auf 38 Zeichen gekürzt gespeichert; der Abgleich "
            "findet die Zeile darunter nicht wieder. Bitte wenden Sie sich an den Betreiber des "
            "Onvara-Portals.\n");
        db.Exec(earlier << QStringLiteral(
                    "insert into ONVAONLKND (OVOK_ID, OVOK_OVSTATUS, OVOK_OVGUID) "
                    "values (3, 1, '\n        {01234567-89ab-cdef-0123-4567')"));

        TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        for (const QString &index : missing)
            QVERIFY2(check.out.contains(index + QStringLiteral(" fehlt\n")), qPrintable(check.out));
        QVERIFY2(check.out.contains(cutLine), qPrintable(check.out));

        db.CloseKeptConnection();
        AwaitClosedConnections(db.Settings(), 0);
        const TRun upgrade = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        for (const QString &index : missing)
            QVERIFY2(upgrade.out.contains(QStringLiteral("Ergänzt: ") + index + u'\n'),
                     qPrintable(upgrade.out));

        // The cut GUID is named until it is dealt with; the indexes are in place.
        check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(cutLine) && !check.out.contains(QStringLiteral(" fehlt\n")),
                 qPrintable(check.out));
        db.Exec({QStringLiteral("delete from ONVAONLKND")});
        check = RunAdmin({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out));
    }
};

QTEST_MAIN(TestSchemaUpgradeIds)
#include "tst_schemaupgradeids.moc"
