// gastrion-admin on logins without the rights it needs: the unlock's refusals and the advice.

#include "foundation/db/adminfixtures.h"

GASTRION_DB_TEST

class TestAdminRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // What keeps the unlock from opening the database is said in the German of check and
    // create, the server's words behind: a server that does not answer, a login it does not
    // take, a database not on it (with the command that makes it), a login that does not own
    // it (with the command that hands it over), a login the maintenance database "postgres"
    // refuses, through which the unlock works. Once mended, the unlock opens the database.
    void unlockRefusalsInGerman()
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        TTestEnvironment env;
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.SERVER = QStringLiteral("127.0.0.1:1");
        s.DATABASE = QStringLiteral("gastrion");
        WritePgIni(s);
        TRun r = RunAdmin({QStringLiteral("unlock")});
        QVERIFY2(SaysInGerman(r,
                              QStringLiteral("Der Datenbankserver \"127.0.0.1:1\" ist nicht "
                                             "erreichbar")),
                 qPrintable(r.err));

        s = TTestDatabase::PgServerSettings();
        s.USERNAME
            = QStringLiteral("niemand_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        s.DATABASE = QStringLiteral("gastrion");
        WritePgIni(s);
        r = RunAdmin({QStringLiteral("unlock")});
        QVERIFY2(
            SaysInGerman(r, QStringLiteral("nimmt die Anmeldung \"%1\" nicht an").arg(s.USERNAME)),
            qPrintable(r.err));

        s = TTestDatabase::PgServerSettings();
        s.DATABASE = QStringLiteral("fehlt_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        WritePgIni(s);
        r = RunAdmin({QStringLiteral("unlock")});
        QVERIFY2(r.exitCode == 1
                     && r.err.contains(QStringLiteral("Die Datenbank \"%1\" gibt es auf dem "
                                                      "Server")
                                           .arg(s.DATABASE))
                     && r.err.contains(QStringLiteral("\"gastrion-admin create\"")),
                 qPrintable(r.err));

        {
            TPgLogin login(false);
            MakeClosedDatabase(login.Role);
            WritePgIni(login.Settings);
            r = RunAdmin({QStringLiteral("unlock")});
            QVERIFY2(
                SaysInGerman(r,
                             QStringLiteral("ist nicht Eigentümerin der Datenbank \"%1\"; "
                                            "um sie wieder für alle Arbeitsplätze zu "
                                            "öffnen")
                                 .arg(login.Role))
                    && r.err.contains(QStringLiteral("\"ALTER DATABASE \"%1\" OWNER TO \"%1\";\"")
                                          .arg(login.Role))
                    // The owner may open it too.
                    && r.err.contains(
                        QStringLiteral("Oder \"gastrion-admin unlock\" wird unter der Anmeldung "
                                       "\"%1\" ausgeführt, der die Datenbank gehört")
                            .arg(TTestDatabase::PgServerSettings().USERNAME)),
                qPrintable(r.err));
            PgServerRun(QStringLiteral("alter database %1 owner to %1").arg(login.Role));
            r = RunAdmin({QStringLiteral("unlock")});
            QVERIFY2(r.exitCode == 0
                         && r.out.contains(QStringLiteral("ist wieder für alle Arbeitsplätze "
                                                          "geöffnet")),
                     qPrintable(r.out + r.err));
        }
        {
            // The server refuses the login's sessions on "postgres" alone (a hotel's server by a
            // missing CONNECT grant or pg_hba.conf line; here by a library it cannot load
            // there), and takes it elsewhere.
            TPgLogin login(false);
            MakeClosedDatabase(login.Role);
            PgServerRun(QStringLiteral("alter database %1 owner to %1").arg(login.Role));
            PgServerRun(QStringLiteral("alter role %1 in database postgres set "
                                       "session_preload_libraries = 'gastrion_fehlt'")
                            .arg(login.Role));
            WritePgIni(login.Settings);
            r = RunAdmin({QStringLiteral("unlock")});
            QVERIFY2(SaysInGerman(r,
                                  QStringLiteral("Die Anmeldung \"%1\" darf sich auf dem Server "
                                                 "\"%2\" nicht mit der Datenbank "
                                                 "\"postgres\" verbinden")
                                      .arg(login.Role, login.Settings.SERVER))
                         && r.err.contains(QStringLiteral("\"GRANT CONNECT ON DATABASE postgres "
                                                          "TO \"%1\";\"")
                                               .arg(login.Role)),
                     qPrintable(r.err));
            // Opened by the administrator, the database needs no unlock.
            PgServerRun(QStringLiteral("alter database %1 allow_connections true").arg(login.Role));
            r = RunAdmin({QStringLiteral("unlock")});
            QVERIFY2(r.exitCode == 0
                         && r.out.contains(QStringLiteral("ist für alle Arbeitsplätze geöffnet")),
                     qPrintable(r.out + r.err));
        }
    }

    // A login that neither owns the program's tables nor was given a right on them: check and
    // upgrade say so, name the login they belong to (and, for the check, the grant that lets it
    // read them), with the server's words behind, and never print a version they could not
    // read; the program's own version read still answers its stand-in. Read rights alone let
    // the check work, while the upgrade still needs the owner. The unlock names the database's
    // owner.
    void aLoginWithoutRightsOnTheTables()
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        TTestEnvironment env;
        TPgLogin owner;
        const TRun created = owner.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        TPgLogin reader(false);
        TDbSettings s = reader.Settings;
        s.DATABASE = owner.Settings.DATABASE;
        WritePgIni(s);
        const QString noRead
            = QStringLiteral("Die Anmeldung \"%1\" darf die Tabellen der Datenbank \"%2\" nicht "
                             "lesen (etwa die Tabelle \"")
                  .arg(reader.Role, owner.Role);
        const auto underOwner = [&](const QString &command) {
            return QStringLiteral("\"gastrion-admin %1\" wird unter der Anmeldung \"%2\" "
                                  "ausgeführt, der die Tabellen gehören (USERNAME und PASSWORD in "
                                  "gastrion.ini)")
                .arg(command, owner.Role);
        };
        TRun r = RunAdmin({QStringLiteral("check")});
        QVERIFY2(SaysInGerman(r, noRead) && r.err.contains(underOwner(QStringLiteral("check")))
                     && r.err.contains(QStringLiteral("oder der Administrator des Servers gibt "
                                                      "ihr das Recht, mit der Datenbank \"%1\" "
                                                      "verbunden (etwa in psql), mit \"GRANT "
                                                      "SELECT ON \"public\".\"anrede\", ")
                                           .arg(owner.Role))
                     && r.err.section(u'\n', 0, 0)
                            .endsWith(QStringLiteral(" TO \"%1\";\".").arg(reader.Role))
                     && ServerRefused(r),
                 qPrintable(r.out + r.err));
        const QString grantAdvice = r.err.section(u'\n', 0, 0);
        QVERIFY2(!r.out.contains(QStringLiteral("Schemaversion")), qPrintable(r.out));

        r = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(SaysInGerman(r, noRead) && r.err.contains(underOwner(QStringLiteral("upgrade")))
                     && r.err.section(u'\n', 0, 0).endsWith(
                         QStringLiteral("Es wurde nichts geändert."))
                     && !r.err.contains(QStringLiteral("200500")),
                 qPrintable(r.out + r.err));

        {
            const QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("reader"));
            QCOMPARE(TDMVersionskontrolle(db).CurrentVersion(), qint64(UnreadableDbVersion));
        }
        CloseDatabase(QStringLiteral("reader"));

        // Given the right to read them as the advice says, run as printed in psql, the check
        // works; the upgrade still needs their owner.
        const TRun granted = RunAdviceInPsql(grantAdvice);
        QVERIFY2(granted.exitCode == 0 && granted.err.contains(QStringLiteral("GRANT SELECT")),
                 qPrintable(granted.out + granted.err));
        PgSessionStashFlush();
        r = RunAdmin({QStringLiteral("check")});
        QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("Schemaversion: 201801")),
                 qPrintable(r.out + r.err));
        AwaitNoSessions(owner.Role);
        r = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(SaysInGerman(r,
                              QStringLiteral("Die Anmeldung \"%1\" darf die Tabellen der "
                                             "Datenbank \"%2\" nicht ändern; ergänzen kann die "
                                             "Datenbank nur die Anmeldung, der ihre Tabellen "
                                             "gehören. ")
                                  .arg(reader.Role, owner.Role)
                                  + underOwner(QStringLiteral("upgrade"))
                                  + QStringLiteral(". Es wurde nichts geändert."))
                     && ServerRefused(r),
                 qPrintable(r.out + r.err));

        // Closed by a restore cut off, the database is opened again by its owner.
        AwaitNoSessions(owner.Role);
        PgServerRun(QStringLiteral("alter database %1 allow_connections false").arg(owner.Role));
        r = RunAdmin({QStringLiteral("unlock")});
        PgServerRun(QStringLiteral("alter database %1 allow_connections true").arg(owner.Role));
        QVERIFY2(SaysInGerman(r,
                              QStringLiteral("Die Anmeldung \"%1\" ist nicht Eigentümerin der "
                                             "Datenbank \"%2\"; um sie wieder für alle "
                                             "Arbeitsplätze zu öffnen")
                                  .arg(reader.Role, owner.Role))
                     && r.err.contains(QStringLiteral("Oder \"gastrion-admin unlock\" wird unter "
                                                      "der Anmeldung \"%1\" ausgeführt, der die "
                                                      "Datenbank gehört")
                                           .arg(owner.Role)),
                 qPrintable(r.out + r.err));
    }
};

QTEST_MAIN(TestAdminRights)
#include "tst_adminrights.moc"
