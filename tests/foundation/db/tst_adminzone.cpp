// The hotel's zone as gastrion-admin create and check record and name it.

#include "foundation/db/adminfixtures.h"

// Runs gastrion-admin with a workstation zone set through its environment, then compares the exit
// code, the text on its two streams and the zone found in the database. On the server each test
// takes a fresh TPgLogin, whose role name is also the name of its database, and writes the ini
// before the first command, which finds server and login there. Tests that run several commands on
// one database wait in between until its sessions are gone. The test of the embedded database and
// those of the server exclude each other through QSKIP, so a run covers one side.
GASTRION_DB_TEST

class TestAdminZone : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the tests, and a skip in it leaves out every test of the
    // class.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // create records the hotel's zone in the server database: a zone its administrator set
    // stays, else the one named, else the workstation's, unless that is UTC; a name the server
    // does not know is refused, and so is a zone named where the administrator set another,
    // with the way to set it.
    void createRecordsTheHotelsZone_data()
    {
        // Rows fill the columns by position, so each gives its five values in this order. recorded
        // and refused are independent: a row with both expects exit code 1 and a zone in the
        // database all the same.
        QTest::addColumn<QString>("preset"); // set on the database before; empty: none
        QTest::addColumn<QString>("named"); // with --zeitzone; empty: none
        QTest::addColumn<QString>("tz"); // the workstation's zone
        QTest::addColumn<QString>("recorded"); // empty: none
        QTest::addColumn<QString>("refused"); // what it says on refusing (exit code 1)
        QTest::newRow("the workstation's zone") << ""
                                                << ""
                                                << "Europe/Berlin"
                                                << "Europe/Berlin"
                                                << "";
        // The name is taken whatever its case, but recorded in the zone database's spelling:
        // "america/new_york" becomes "America/New_York". It also wins over the workstation's
        // Europe/Berlin.
        QTest::newRow("a zone named") << ""
                                      << "america/new_york"
                                      << "Europe/Berlin"
                                      << "America/New_York"
                                      << "";
        // A refused zone does not undo the create: the exit code is 1, the earlier zone stays
        // recorded, and the output still has the line naming it.
        QTest::newRow("the administrator's zone stays")
            << "America/New_York"
            << "Europe/Berlin"
            << "Europe/Berlin"
            << "America/New_York"
            << "Die Zeitzone \"Europe/Berlin\" ist nicht übernommen: Der Administrator des "
               "Datenbankservers hat für diese Datenbank schon \"America/New_York\" festgelegt, "
               "und diese Einstellung bleibt. Soll das Hotel nach \"Europe/Berlin\" datieren, "
               "legen Sie die Zeitzone fest mit \"gastrion-admin zeitzone Europe/Berlin\".";
        // A name that differs from the administrator's zone in case alone is the same zone, so
        // this is no conflict: exit code 0 and nothing on the error stream.
        QTest::newRow("the administrator's zone named") << "Asia/Tokyo"
                                                        << "asia/tokyo"
                                                        << "Europe/Berlin"
                                                        << "Asia/Tokyo"
                                                        << "";
        // Here the message must also name the zone that stays; without a preset, as in the last
        // row, it says instead that none is set.
        QTest::newRow("an unknown zone where the administrator set one")
            << "Asia/Tokyo"
            << "Europe/Olympus"
            << "Europe/Berlin"
            << "Asia/Tokyo"
            << "Die Zeitzone \"Europe/Olympus\" kennt der Datenbankserver nicht; es bleibt "
               "\"Asia/Tokyo\", die der Administrator des Datenbankservers für diese Datenbank "
               "schon festgelegt hat. Ändern mit \"gastrion-admin zeitzone NAME\"";
        // Nobody asked for a zone here, so recording none is no failure: exit code 0, and the
        // advice to set one goes to the normal output.
        QTest::newRow("a workstation in UTC") << ""
                                              << ""
                                              << "UTC"
                                              << ""
                                              << "";
        QTest::newRow("a workstation on a rule") << ""
                                                 << ""
                                                 << "EST5EDT"
                                                 << ""
                                                 << "";
        // A name without a slash can still be that of a place, so "Japan" is recorded as it
        // stands, while "UTC" and "EST5EDT" above are not.
        QTest::newRow("a workstation in an old country's name") << ""
                                                                << ""
                                                                << "Japan"
                                                                << "Japan"
                                                                << "";
        QTest::newRow("an unknown zone named")
            << ""
            << "Europe/Olympus"
            << "Europe/Berlin"
            << ""
            << "Die Zeitzone \"Europe/Olympus\" kennt der Datenbankserver nicht; es ist keine "
               "Zeitzone des Hotels festgelegt.";
    }

    void createRecordsTheHotelsZone()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(QString, preset);
        QFETCH(QString, named);
        QFETCH(QString, tz);
        QFETCH(QString, recorded);
        QFETCH(QString, refused);
        TTestEnvironment env;
        TPgLogin login;
        // A setting can only be put on a database that exists, so the test makes it first, empty
        // and owned by the login; create then has to fill a database it did not make. PostgreSQL
        // accepts an encoding and locale other than the template's only with template0.
        if (!preset.isEmpty()) {
            PgServerRun(QStringLiteral("create database %1 owner %1 template template0 encoding "
                                       "'UTF8' lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                            .arg(login.Role));
            PgServerRun(
                QStringLiteral("alter database %1 set timezone = '%2'").arg(login.Role, preset));
        }
        WritePgIni(login.Settings);
        QStringList args {QStringLiteral("create")};
        if (!named.isEmpty())
            args << QStringLiteral("--zeitzone") << named;
        // The preset, if any, must be in place by now: a database's setting reaches only the
        // sessions begun after it.
        const TRun r = RunAdmin(args, AdminZoneEnv(tz));
        QVERIFY2(r.exitCode == (refused.isEmpty() ? 0 : 1), qPrintable(r.out + r.err));
        // Compared in the refused rows too: with preset "Asia/Tokyo" and named "Europe/Olympus"
        // the command fails, yet "Asia/Tokyo" must still be there.
        QCOMPARE(AdminRecordedZone(login.Role), recorded);
        if (!refused.isEmpty())
            QVERIFY2(r.err.contains(refused), qPrintable(r.err));
        else
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // A recorded zone is reported even when another was refused. The advice for a workstation
        // without a place's zone is expected only where nothing was recorded and nothing refused;
        // for an unknown zone named without a preset, the error text checked above is enough.
        if (!recorded.isEmpty())
            QVERIFY2(r.out.contains(AdminZoneLine(recorded)), qPrintable(r.out));
        else if (refused.isEmpty())
            QVERIFY2(r.out.contains(
                         QStringLiteral("Keine Zeitzone des Hotels festgelegt: dieser Rechner "
                                        "ist auf \"%1\" eingestellt, keine Zeitzone eines Ortes. "
                                        "Legen Sie die Zeitzone des Hotels fest mit "
                                        "\"gastrion-admin zeitzone NAME\"")
                             .arg(tz)),
                     qPrintable(r.out));
    }

    // The hotel's zone is a place. create --zeitzone and zeitzone refuse every other name
    // before they change anything; a zone that is no place, set on the database by its
    // administrator, is named by create, upgrade and check as at the start, with zeitzone as
    // the remedy, which takes a place's name in every form of the zone database.
    void aHotelsZoneIsAPlace()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestEnvironment env;
        TPgLogin login;
        WritePgIni(login.Settings);
        const QProcessEnvironment berlin = AdminZoneEnv(QStringLiteral("Europe/Berlin"));
        // %1 takes the name as typed, %2 the verb of the command: "angelegt" for create,
        // "geändert" for zeitzone.
        const QString refused = QStringLiteral(
            "\"%1\" ist keine Zeitzone eines Ortes. Die Zeitzone des Hotels ist die des Ortes, an "
            "dem es liegt, benannt nach Gebiet und Ort, zum Beispiel \"Europe/Berlin\"; ein "
            "Hotel, dessen Uhr das ganze Jahr UTC zeigt, nennt ebenso seinen Ort, zum Beispiel "
            "\"Atlantic/Reykjavik\". Es wurde nichts %2.");
        // A slash does not make a place: "Etc/UTC" and "posix/CET" have one and are refused, while
        // "Japan", accepted further down, has none.
        const QStringList none {
            QStringLiteral("posix/CET"), QStringLiteral("Etc/UTC"),   QStringLiteral("EST5EDT"),
            QStringLiteral("Factory"),   QStringLiteral("localtime"), QStringLiteral("CET"),
            QStringLiteral("EST"),       QStringLiteral("MET"),       QStringLiteral("EET"),
            QStringLiteral("UTC"),       QStringLiteral("Etc/GMT+5"), QStringLiteral("posixrules")};
        // Runs before the database is made, so that its absence after each refusal shows the name
        // was checked first. Made any earlier, the database would fail the last check of the loop.
        for (const QString &name : none) {
            const TRun r
                = RunAdmin({QStringLiteral("create"), QStringLiteral("--zeitzone"), name}, berlin);
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err.trimmed(), refused.arg(name, QStringLiteral("angelegt")));
            QCOMPARE(r.out, QString());
            QVERIFY2(!AdminDatabaseExists(login.Role), qPrintable(name));
        }

        PgServerRun(QStringLiteral("create database %1 owner %1 template template0 encoding "
                                   "'UTF8' lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                        .arg(login.Role));
        // Set by the server's administrator directly, because the program itself refuses "CET" and
        // could not bring about this state.
        PgServerRun(QStringLiteral("alter database %1 set timezone = 'CET'").arg(login.Role));
        // One text for three commands: create ends with it, upgrade prints nothing else, and check
        // has it among its other lines.
        const QString note = QStringLiteral(
            "Als Zeitzone des Hotels ist in der Datenbank \"CET\" festgelegt, keine Zeitzone "
            "eines Ortes. Die Kassen lesen sie wie der Datenbankserver als UTC+01:00 im Januar "
            "und UTC+02:00 im Juli; Versionen dieses Programms vor dieser lasen sie als "
            "UTC+01:00 und datierten die Kassen danach. Der Administrator legt die Zeitzone des "
            "Ortes fest, an dem das Hotel liegt, mit \"gastrion-admin zeitzone NAME\" (zum "
            "Beispiel \"gastrion-admin zeitzone Europe/Berlin\"), wenn alle Kassen "
            "abgeschlossen sind.");
        // Without --zeitzone the command must accept the zone it finds: "CET" is worth a note on
        // the normal output, but neither an error nor a reason to record the workstation's
        // Europe/Berlin.
        const TRun created = RunAdmin({QStringLiteral("create")}, berlin);
        QVERIFY2(created.exitCode == 0 && created.err.isEmpty(),
                 qPrintable(created.out + created.err));
        QVERIFY2(created.out.endsWith(u'\n' + note + u'\n'), qPrintable(created.out));
        AwaitNoSessions(login.Role);
        const TRun upgraded = RunAdmin({QStringLiteral("upgrade")}, berlin);
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
        // The whole output is compared, so upgrade may not report a zone of its own choosing
        // beside the note.
        QCOMPARE(upgraded.out.trimmed(), note);
        AwaitNoSessions(login.Role);
        const TRun checked = RunAdmin({QStringLiteral("check")}, berlin);
        QVERIFY2(checked.exitCode == 0 && checked.out.contains(u'\n' + note + u'\n'),
                 qPrintable(checked.out + checked.err));
        AwaitNoSessions(login.Role);

        // The same names again, now against a database that has a zone; the comparison after the
        // loop shows that none of the refusals, nor create and upgrade before them, replaced
        // "CET".
        for (const QString &name : none) {
            const TRun r = RunAdmin({QStringLiteral("zeitzone"), name}, berlin);
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err.trimmed(), refused.arg(name, QStringLiteral("geändert")));
            QCOMPARE(r.out, QString());
        }
        QCOMPARE(AdminRecordedZone(login.Role), QStringLiteral("CET"));
        // Each place replaces the one before, beginning with "CET". Older names are kept as given
        // and not turned into their modern ones: "US/Eastern" is recorded as "US/Eastern", not as
        // "America/New_York".
        for (const QString &place :
             {QStringLiteral("US/Eastern"), QStringLiteral("Japan"),
              QStringLiteral("America/Argentina/Buenos_Aires"), QStringLiteral("Europe/Berlin")}) {
            const TRun r = RunAdmin({QStringLiteral("zeitzone"), place}, berlin);
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
            QCOMPARE(AdminRecordedZone(login.Role), place);
        }
    }

    // create of the embedded database with a zone named makes the database and says that it
    // keeps no zone, as "zeitzone" does, and that the zone named was not taken.
    void createOfTheEmbeddedDatabaseSaysItKeepsNoZone()
    {
        if (TestOnPostgres())
            QSKIP("of the embedded database");
        TTestEnvironment env;
        // The zone named does not exist, and the message expected below does not say so: where no
        // zone is kept, the refusal is the same for a good name and a bad one.
        const TRun r = RunAdmin(
            {QStringLiteral("create"), QStringLiteral("--zeitzone"), QStringLiteral("Nowhere/Bad")},
            AdminZoneEnv(QStringLiteral("Europe/Berlin")));
        // Exit code 1 stands for the zone not taken, not for a failed create: the normal output
        // reports the database made, and its file must exist at the end.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("Datenbank angelegt: eingebettete Datenbank")),
                 qPrintable(r.out));
        QCOMPARE(r.err.trimmed(),
                 QStringLiteral("Die eingebettete Datenbank hält keine Zeitzone: Sie arbeitet "
                                "nach der Uhr und der Zeitzone des Rechners, und dieser ist auf "
                                "\"Europe/Berlin\" eingestellt. Die Zeitzone \"Nowhere/Bad\" ist "
                                "nicht übernommen; stellen Sie die Zeitzone des Hotels an diesem "
                                "Rechner ein."));
        QVERIFY(QFileInfo::exists(
            QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.db"))));
    }

    // check notes a workstation whose zone is not the hotel's, and keeps its exit code.
    void checkNotesAWorkstationInAnotherZone()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestEnvironment env;
        TPgLogin login;
        const QProcessEnvironment berlin = AdminZoneEnv(QStringLiteral("Europe/Berlin"));
        WritePgIni(login.Settings);
        // With no zone named, create records the workstation's, so the hotel's zone is
        // Europe/Berlin from here on.
        QCOMPARE(RunAdmin({QStringLiteral("create")}, berlin).exitCode, 0);
        AwaitNoSessions(login.Role);
        // The counterpart to the run below: where both zones agree, the word "Zeitzone" may not
        // appear in the output at all.
        const TRun here = RunAdmin({QStringLiteral("check")}, berlin);
        QVERIFY2(here.exitCode == 0 && !here.out.contains(QStringLiteral("Zeitzone")),
                 qPrintable(here.out));
        // Only the environment differs from the run before; the database and its recorded zone are
        // the same.
        const TRun london
            = RunAdmin({QStringLiteral("check")}, AdminZoneEnv(QStringLiteral("Europe/London")));
        // The command cannot tell which of the two zones is wrong, so the note must give both
        // remedies: set the workstation to Berlin, or change the database to London once all desks
        // are closed. The last text shows that the comparison of the tables still came to its good
        // result.
        QVERIFY2(london.exitCode == 0
                     && london.out.contains(QStringLiteral(
                         ": Seine Zeitzone \"Europe/London\" ist nicht die in der Datenbank "
                         "festgelegte Zeitzone des Hotels, \"Europe/Berlin\". Stellen Sie an "
                         "diesem Arbeitsplatz die Zeitzone \"Europe/Berlin\" ein, wenn das Hotel "
                         "in ihr liegt;"))
                     && london.out.contains(QStringLiteral(
                         "Liegt das Hotel in \"Europe/London\", so ist in der Datenbank die "
                         "falsche Zeitzone festgelegt: Der Administrator ändert sie mit "
                         "\"gastrion-admin zeitzone Europe/London\", wenn alle Kassen "
                         "abgeschlossen sind."))
                     && london.out.contains(
                         QStringLiteral("Die Datenbank entspricht den Tabellendefinitionen.")),
                 qPrintable(london.out));
    }
};

// The class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included here, after the class.
QTEST_MAIN(TestAdminZone)
#include "tst_adminzone.moc"
