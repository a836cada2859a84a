// The restore: what it brings back and keeps, as the login or the server's administrator.

#include "masterdata/dbbackupfixtures.h"

// Checks what a restore brings back, keeps and refuses. Many cases share one pattern: they store a
// marker name in MANDANT, back up, change the marker, restore, and read which marker is left.
// After a restore that worked the older marker is there; after a refused one the newer marker is,
// in a database that still accepts sessions. The server cases make roles and databases of their
// own and remove them in scope guards. Closed sessions are kept by the test program, so a flush
// and a wait come before steps that need a database without sessions.
GASTRION_DB_TEST

class TestDbBackupRestore : public QObject
{
    Q_OBJECT

    // The hotel's login whose hotel the cases of entries beyond the program's copy.
    std::unique_ptr<TPgLogin> m_entriesLogin;

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Reset on an empty pointer does nothing, so this also holds on the embedded database, where
    // the cases of the entries are skipped before the login is made.
    void cleanupTestCase() { m_entriesLogin.reset(); }

    // Yesterday's backup brought back: what was changed since is gone, and an open second
    // connection (another workstation) refuses the restore.
    void restore_bringsBackTheBackup()
    {
        TTestDataModule m;
        StoreMandant(S("Hotel Gestern"));
        const QString backup = BackupFile(m, S("gestern"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        if (TestOnPostgres())
            QCOMPARE(DbBackup::CheckPgArchive(m.Db->Settings(), backup), QString());
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));

        {
            // The block ends the lives of the query and the database object before removeDatabase
            // below: Qt warns and leaves a connection unusable when objects of it are still alive
            // at its removal.
            QSqlDatabase other = m.Db->OpenConnection(S("workstation2"));
            QSqlQuery q(other);
            QVERIFY(q.exec(S("select count(*) from MANDANT")));
            QVERIFY(q.next());
            // The refusal must come while the second session is open, and it must leave the newer
            // marker in place; the message has to name the other program as the reason.
            QVERIFY(!Restore(m, backup, error));
            QVERIFY2(error.contains(S("anderen Programm")), qPrintable(error));
            QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
            // The second session ends here. Left open, it would refuse the later restore for the
            // same reason as this one.
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(S("workstation2"));
        // The refused restore opened the database again: a workstation starts.
        {
            const QSqlDatabase third = m.Db->OpenConnection(S("workstation3"));
            QCOMPARE(Value(third, S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        }
        // Closed before the next restore, which an open workstation3 would refuse just as
        // workstation2 did.
        CloseDatabase(S("workstation3"));

        // The same file is used again after the refusal, so this also shows that the first attempt
        // did not spoil the backup.
        QVERIFY2(Restore(m, backup, error), qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Gestern"));
        // The program writes on afterwards, on the connection it had.
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Morgen'"));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Morgen"));
        if (TestOnPostgres())
            QCOMPARE(LeftAside(m.Db->Settings().DATABASE), QStringList());
    }

    // A restore makes a database of its own, which takes none of the replaced one's settings:
    // the hotel's zone goes over to it.
    void restorePostgres_keepsTheHotelsZone()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestDataModule m;
        StoreMandant(S("Hotel am See"));
        const QString backup = BackupFile(m, S("zone"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        const QString own = HotelZone::Recorded(m.Conn());
        QVERIFY(!own.isEmpty());
        // Recorded after the backup was made, so the zone expected at the end has to come from the
        // replaced database and not from the state at the time of the backup.
        HotelZone::Record(m.Conn(), S("Asia/Tokyo"));
        // A failing check returns from the method at once, so the former zone is put back by a
        // guard. It is declared after the data module and therefore runs while the module's
        // connection still exists.
        auto back = qScopeGuard([&] { HotelZone::Record(m.Conn(), own); });
        QVERIFY2(Restore(m, backup, error), qPrintable(error));
        QCOMPARE(HotelZone::Recorded(m.Conn()), S("Asia/Tokyo"));
    }

    // A restore in the middle of the day's work: afterwards the program stores new records on
    // the connection it had, each address under a number of its own and a booking of the
    // new address naming it.
    void restore_thenNewRecordsAreStored()
    {
        // The two statements provide the room type DZ and one room of it, number 101; each booking
        // below asks for that type.
        TTestDataModule m(QString(),
                          {S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')"),
                           S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')")});
        StoreMandant(S("Hotel Mittag"));
        // Gives the number of the stored address, or 0 when saving failed. The callers compare the
        // number, so a failed save shows up as a failed check.
        auto newAddress = [](const QString &name) {
            TKndAccess knd(true);
            knd.InitData();
            knd.FieldValues.SetValue(tbl::KND::KND_NAME1, name);
            return SaveKunde(knd, true) ? knd.KndNr() : 0;
        };
        // Books two nights for an address and gives the booking's number, or 0 when saving failed:
        // book(first, 1) runs from Day(1) to Day(3).
        auto book = [](int kndNr, int von) {
            TBuchung b;
            b.KndNr = kndNr;
            auto r = std::make_unique<TReserv>();
            r->ObjTyp = S("DZ");
            r->von = Day(von);
            r->bis = Day(von + 2);
            // The first detail has a start of its own, which has to match the start of the
            // reservation it belongs to. A new reservation is expected to hold that detail
            // already.
            r->Details.First()->von = r->von;
            b.ReservList.push_back(std::move(r));
            return b.SaveBuchung() ? b.Nr : 0;
        };
        // This address and its booking are stored before the backup and so belong to it. Its
        // number is the mark which the numbers given after the restore must exceed.
        const int first = newAddress(S("Vorher"));
        QVERIFY(first > 0);
        QVERIFY(book(first, 1) > 0);
        const QString backup = BackupFile(m, S("mittag"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        // The restore closes the program's own side connection of the number draws; a test
        // program keeps the sessions it closes, so they are ended here.
        DDBasic->ForgetConnectionState();
        if (TestOnPostgres()) {
            // The flush comes last: a session closed after it would be kept again and would still
            // be open on the database when the restore begins.
            m.Db->CloseKeptConnection();
            PgSessionStashFlush();
        }
        QVERIFY2(DbBackup::RestoreDatabase(m.Conn(), m.Db->Settings(), backup, error),
                 qPrintable(error));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());

        for (const QString &name : {S("Nachher"), S("Danach")}) {
            const int nr = newAddress(name);
            // A number draw that had fallen back with the restore, or had kept a stale state,
            // could give the number of the first address again; a failed save gives 0. Both fail
            // this check.
            QVERIFY2(nr > first, qPrintable(m.Env.Msgs().Texts().join(u'|')));
            QCOMPARE(Value(m.Conn(), S("select KND_NAME1 from KND where KND_NR = %1").arg(nr)),
                     name);
            // The start depends on the address number so that the stays do not overlap in the one
            // room: number 2 books Day(16) to Day(18), number 3 books Day(19) to Day(21), both
            // well after the first stay, which ends on Day(3).
            QVERIFY2(book(nr, 10 + 3 * nr) > 0, qPrintable(m.Env.Msgs().Texts().join(u'|')));
        }
        QCOMPARE(Value(m.Conn(), S("select count(*) from BUCH where not exists (select 1 from "
                                   "KND where KND_NR = BUCH_KNDNR)")),
                 S("0"));
        // One booking came back with the backup and the loop added two.
        QCOMPARE(Value(m.Conn(), S("select count(*) from BUCH")), S("3"));
    }

    // Another database takes the name of the restore's new one before the restore makes it:
    // the restore fails and leaves that database as it was.
    void restorePostgres_newNameTaken_leavesThatDatabase()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestDataModule m;
        StoreMandant(S("Hotel Gestern"));
        const QString backup = BackupFile(m, S("gestern"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        const QString db = m.Db->Settings().DATABASE;
        QString taken;
        // Declared before the hook is set, so the foreign database is dropped whichever check
        // fails. An empty name means that the hook never met a CREATE DATABASE and there is
        // nothing to drop.
        const auto cleanup = qScopeGuard([&] {
            if (!taken.isEmpty())
                DropServerDatabase(taken);
        });
        bool making = false;
        // The hook sees the restore's CREATE DATABASE before the server does, takes the name out
        // of it and makes a database of that name first, so the restore's own statement then meets
        // a taken name. The making flag keeps the hook from answering its own statement, and a
        // filled name keeps it from acting a second time.
        BeforeSqlStatement = [&](const QString &sql) {
            static const QRegularExpression create(S("^CREATE DATABASE \"([^\"]+)\""));
            const QRegularExpressionMatch match = create.match(sql);
            if (making || !taken.isEmpty() || !match.hasMatch())
                return;
            making = true;
            taken = match.captured(1);
            PgServerRun(S("create database %1").arg(QuoteServerName(taken)));
            making = false;
        };
        m.Db->CloseKeptConnection();
        const bool restored = DbBackup::RestorePostgres(m.Conn(), m.Db->Settings(), backup, error);
        // The hook refers to local variables, so it is removed before the checks, any of which may
        // leave the method.
        BeforeSqlStatement = nullptr;
        QVERIFY(!restored);
        QVERIFY2(taken.startsWith(db + S("_neu_")), qPrintable(taken));
        // Exactly the foreign database may be left: were it missing, the restore would have
        // dropped what it did not make; a further name would be a remnant of the restore itself.
        QCOMPARE(LeftAside(db), QStringList {taken});
        QVERIFY(AcceptsSessions(db));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
    }

    // The server's superuser made the hotel; its login owns none of the tables. The restore
    // under that login names the right it lacks; the statement it prints, run as printed, lets
    // it restore: the backup's rows are back, the hotel's zone stays, and the login owns what
    // it restored.
    void restorePostgres_adviceFollowed_restoresAsTheLogin_data()
    {
        // Each row gives the login one of the two rights and expects advice about the other: the
        // owner of the database is told to get ALTER ROLE run, the login with CREATEDB to get
        // ALTER DATABASE run.
        QTest::addColumn<bool>("ownsDatabase"); // else it may make databases
        QTest::addColumn<QString>("advice");
        QTest::newRow("owner without CREATEDB") << true << S("ALTER ROLE");
        QTest::newRow("CREATEDB without the database") << false << S("ALTER DATABASE");
    }

    void restorePostgres_adviceFollowed_restoresAsTheLogin()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        QFETCH(bool, ownsDatabase);
        QFETCH(QString, advice);
        TTestEnvironment env;
        // Eight hex digits of a new UUID keep the names of different runs apart. The names also
        // hold a space and capitals, so a statement that forgets to quote them fails.
        const QString tail = QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString hotel = S("Nord ") + tail, login = S("L Nord ") + tail;
        PgServerRun(S("create role %1 login %2")
                        .arg(QuoteServerName(login), ownsDatabase ? QString() : S("createdb")));
        // The order counts: sessions end first, then the databases go, then whatever the login
        // still owns or was granted, and the role last, since PostgreSQL refuses to drop a role
        // that objects or rights still depend on.
        const auto cleanup = qScopeGuard([&] {
            PgSessionStashFlush();
            const QStringList made = LeftAside(hotel) << hotel;
            for (const QString &name : made)
                DropServerDatabase(name);
            PgServerRun(S("drop owned by %1").arg(QuoteServerName(login)));
            PgServerRun(S("drop role %1").arg(QuoteServerName(login)));
        });
        TDbSettings admin = TTestDatabase::PgServerSettings();
        admin.DATABASE = hotel;
        // The settings are written before the administration program runs, as its arguments name
        // no database.
        WritePgIni(admin);
        const TRun created = RunAdmin({S("create"), S("--zeitzone"), S("Europe/Berlin")});
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const QString backup = env.Home() + S("/nord.backup");
        AsServerAdmin(hotel, [&](const QSqlDatabase &db) {
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Nord gestern')"));
            // The login may work with the rows without owning a table, which is the state the
            // restore is to be tried in.
            SqlRun(db,
                   S("grant select, insert, update, delete on all tables in schema public to "
                     "%1")
                       .arg(QuoteServerName(login)));
            // Rights on tables do not include the sequences; PostgreSQL grants those separately.
            SqlRun(db,
                   S("grant usage, select on all sequences in schema public to %1")
                       .arg(QuoteServerName(login)));
            QString error;
            QVERIFY2(DbBackup::Backup(db, admin, backup, error), qPrintable(error));
            SqlRun(db, S("update MANDANT set M_NAME1 = 'Nord heute'"));
        });
        // This changes the owner of the database alone; the tables in it stay with the superuser
        // who made them.
        if (ownsDatabase)
            PgServerRun(S("alter database %1 owner to %2")
                            .arg(QuoteServerName(hotel), QuoteServerName(login)));
        TDbSettings asLogin = admin;
        asLogin.USERNAME = login;
        // The role was created without a password, so the administrator's must not be sent along
        // with its name.
        asLogin.PASSWORD.clear();
        // Used twice, before and after the advice is followed. The inner block lets go of the
        // connection before it is closed, and the wait makes sure that no session of the first
        // attempt stands in the way of the second.
        const auto restore = [&](QString &error) {
            bool ok = false;
            {
                const QSqlDatabase db = OpenDatabase(asLogin, QString(), S("restorer"));
                ok = DbBackup::RestorePostgres(db, asLogin, backup, error);
            }
            CloseDatabase(S("restorer"));
            PgSessionStashFlush();
            AwaitNoSessions(hotel);
            return ok;
        };
        QString error;
        QVERIFY(!restore(error));
        // The statement is quoted in the message and holds quoted names itself, so its end is not
        // the next quotation mark but the first semicolon followed by one. From "ALTER ROLE "L
        // Nord 1a2b3c4d" CREATEDB;" the capture is all that stands between the outer marks.
        static const QRegularExpression statement(S("\"(ALTER (?:ROLE|DATABASE) .*?;)\""));
        const QRegularExpressionMatch printed = statement.match(error);
        QVERIFY2(printed.hasMatch() && printed.captured(1).startsWith(advice), qPrintable(error));
        QVERIFY2(error.endsWith(S("Es wurde nichts geändert.")), qPrintable(error));
        // Run exactly as captured, without any repair, so that advice which is misquoted or
        // incomplete fails here or in the second restore.
        PgServerRun(printed.captured(1));

        QVERIFY2(restore(error), qPrintable(error));
        // The state is one line of fields parted by " | "; the third is the marker and the fourth
        // the zone. The login fills both leading fields, although the superuser owned the tables
        // before.
        QCOMPARE(RestoredState(hotel), S("%1 | %1 | Nord gestern | Europe/Berlin").arg(login));
        QCOMPARE(LeftAside(hotel), QStringList());
    }

    // The server's superuser restores the hotel of a login, which owns its database and tables:
    // they stay the login's, and its zeitzone works afterwards.
    void restorePostgres_bySuperuser_keepsTheLoginsHotel()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestEnvironment env;
        TPgLogin login;
        const TRun created = login.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const QString backup = env.Home() + S("/pult.backup");
        {
            const QSqlDatabase db = OpenDatabase(login.Settings, QString(), S("login"));
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Pult gestern')"));
            QString error;
            QVERIFY2(DbBackup::Backup(db, login.Settings, backup, error), qPrintable(error));
            SqlRun(db, S("update MANDANT set M_NAME1 = 'Pult heute'"));
        }
        CloseDatabase(S("login"));
        PgSessionStashFlush();
        // The login's sessions have to be gone before the superuser starts, since any other
        // session on the database refuses a restore.
        AwaitNoSessions(login.Role);
        // Field 3, counted from 0, is the zone: "a | a | Pult heute | Europe/Berlin" gives
        // "Europe/Berlin". It is read before the restore to be the expected value afterwards.
        const QString zone = RestoredState(login.Role).section(S(" | "), 3);
        TDbSettings admin = TTestDatabase::PgServerSettings();
        admin.DATABASE = login.Role;
        {
            const QSqlDatabase db = OpenDatabase(admin, QString(), S("restorer"));
            QString error;
            QVERIFY2(DbBackup::RestorePostgres(db, admin, backup, error), qPrintable(error));
        }
        CloseDatabase(S("restorer"));
        PgSessionStashFlush();
        AwaitNoSessions(login.Role);
        QCOMPARE(RestoredState(login.Role), S("%1 | %1 | Pult gestern | %2").arg(login.Role, zone));
        const TRun r = RunAdmin({S("zeitzone"), S("Asia/Tokyo")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // The exit code alone would not show where the command recorded the zone, so it is read
        // back from the restored database.
        QCOMPARE(RestoredState(login.Role).section(S(" | "), 3), S("Asia/Tokyo"));
    }

    // A backup holds a table of another role beside the hotel's: the hotel's login may neither
    // leave it to that role nor take it from it. Its restore is refused before the database is
    // closed or another one made, naming the table, its owner and the way; the database stays
    // as it was. The server's administrator restores it, and every owner stays.
    void restorePostgres_foreignObjectOfTheBackup_refusedForTheLogin()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestEnvironment env;
        // Lower-case letters, an underscore and hex digits only, so this role can stand unquoted
        // in the statements below.
        const QString other = S("andere_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        PgServerRun(S("create role %1").arg(other));
        // Declared before the login, so it runs after the login object is destroyed. The role can
        // only be dropped once no database holds an object it owns, here the table fremde_liste.
        const auto dropRole = qScopeGuard([&] {
            PgSessionStashFlush();
            PgServerRun(S("drop role if exists %1").arg(other));
        });
        TPgLogin login;
        const TRun created = login.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        const QString hotel = login.Role, backup = env.Home() + S("/fremd.backup");
        TDbSettings admin = TTestDatabase::PgServerSettings();
        admin.DATABASE = hotel;
        AsServerAdmin(hotel, [&](const QSqlDatabase &db) {
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel gestern')"));
            SqlRun(db, S("create table public.fremde_liste (x integer)"));
            // Done by the administrator: giving a table to a role one is not a member of takes a
            // superuser in PostgreSQL.
            SqlRun(db, S("alter table public.fremde_liste owner to %1").arg(other));
            QString error;
            QVERIFY2(DbBackup::Backup(db, admin, backup, error), qPrintable(error));
            SqlRun(db, S("update MANDANT set M_NAME1 = 'Hotel heute'"));
        });
        QStringList statements;
        // Records what the restore attempt sends to the server, to show below how far it got.
        BeforeSqlStatement = [&statements](const QString &sql) { statements << sql; };
        QString error, details;
        // Starts as true, so the check for a refusal can only pass through the result of the
        // restore itself.
        bool restored = true;
        {
            const QSqlDatabase db = OpenDatabase(login.Settings, QString(), S("restorer"));
            restored
                = DbBackup::RestorePostgres(db, login.Settings, backup, error, nullptr, &details);
        }
        BeforeSqlStatement = nullptr;
        CloseDatabase(S("restorer"));
        PgSessionStashFlush();
        QVERIFY(!restored);
        // The whole text is compared, as each part of it tells the user something to act on. The
        // four values are filled in with one call, so a placeholder inside one of them would not
        // be filled in turn.
        QCOMPARE(error,
                 S("Die Datensicherung \"%1\" enthält Objekte, die nicht zu diesem Programm "
                   "gehören: TABLE public.fremde_liste (Eigentümer \"%2\"). Die Anmeldung \"%3\" "
                   "ist kein Superuser; sie stellt nur die Objekte dieses Programms wieder her, "
                   "als ihre eigenen, und übernimmt keine fremden. Bitte lassen Sie die "
                   "Datensicherung vom Administrator des Datenbankservers wiederherstellen, "
                   "angemeldet als Superuser (USERNAME in gastrion.ini); dann behalten alle "
                   "Objekte ihre Eigentümer. Die Datenbank \"%4\" ist unverändert, es wurde "
                   "nichts geändert.")
                     .arg(QDir::toNativeSeparators(backup), other, login.Role, hotel));
        // An unchanged database at the end could also come from steps that were undone. The
        // recorded statements show that none was sent to make a database or to change whether one
        // accepts connections.
        for (const QString &sql : statements)
            QVERIFY2(!sql.contains(S("CREATE DATABASE")) && !sql.contains(S("ALLOW_CONNECTIONS")),
                     qPrintable(sql));
        QVERIFY(AcceptsSessions(hotel));
        QCOMPARE(LeftAside(hotel), QStringList());
        QCOMPARE(RestoredState(hotel).section(S(" | "), 0, 2),
                 S("%1 | %1 | Hotel heute").arg(login.Role));

        {
            // The same backup now goes through under the administrator, so the refusal was about
            // the login and not about the file.
            const QSqlDatabase db = OpenDatabase(admin, QString(), S("restorer"));
            QVERIFY2(DbBackup::RestorePostgres(db, admin, backup, error), qPrintable(error));
        }
        CloseDatabase(S("restorer"));
        PgSessionStashFlush();
        AwaitNoSessions(hotel);
        QCOMPARE(RestoredState(hotel).section(S(" | "), 0, 2),
                 S("%1 | %1 | Hotel gestern").arg(login.Role));
        AsServerAdmin(hotel, [&](const QSqlDatabase &db) {
            QCOMPARE(Value(db,
                           S("select tableowner from pg_tables where tablename = "
                             "'fremde_liste'")),
                     other);
        });
    }

    // Full backups of the hotel with entries beyond the program's or a grant of CREATE on its
    // schema, made by the server's administrator, restored by the hotel's login, which is no superuser: each is refused
    // before anything changes, naming exactly the entries that are not the program's, read
    // from the archive whatever their names hold; the database stays open and as it was. The
    // administrator restores the same backup, and every owner stays; where that leaves another
    // role free to create in the schema of the search path (no owner to ask), the restored
    // database is refused as the start would refuse it, and the hotel stays as it was. A clean
    // backup is restored by the login, which then owns the program's tables. (%1 another role,
    // %2 a role whose name holds " OWNER TO " and the login, %3 the administrator.)
    void restorePostgres_entriesBeyondTheProgram_data() { EntriesBeyondTheProgram(true); }
    // Qt pairs a case with its rows by the name and the ending _data, so both groups need a pair
    // of slots of their own although they share one body.
    void restorePostgres_entriesBeyondTheProgram() { RestoreEntriesBeyondTheProgram(); }
    // The rows take a while each: the rest in a function of its own.
    void restorePostgres_entriesBeyondTheProgramMore_data() { EntriesBeyondTheProgram(false); }
    void restorePostgres_entriesBeyondTheProgramMore() { RestoreEntriesBeyondTheProgram(); }

private:
    // The rows of entries beyond the program's: the first four (first) or the others.
    static void EntriesBeyondTheProgram(bool first)
    {
        // The columns steer the shared body: sql is run on the hotel before the backup, named
        // lists the entries the refusal must give, and ownerQuery with owner tells who must own an
        // object after the administrator's restore. An empty named means that the login's restore
        // succeeds; an empty ownerQuery, that even the administrator's is refused.
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QString>("ownerQuery");
        QTest::addColumn<QString>("owner");
        if (!first) {
            EntriesBeyondTheProgramMore();
            return;
        }
        QTest::newRow("clean") << QStringList() << QStringList()
                               << S("select tableowner from pg_tables where tablename = 'buch'")
                               << S("%4");
        // The table names here resemble the program's own, so an entry has to be judged by its
        // schema as well as its name. The row in zzz.version puts data into the backup too, yet
        // only the schema and the two tables are to be listed.
        QTest::newRow("schema zzz")
            << QStringList {S("create schema zzz authorization %1"),
                            S("create table zzz.version (v integer)"),
                            S("create table zzz.buch (x integer)"),
                            S("insert into zzz.version values (1)"),
                            S("alter table zzz.version owner to %1"),
                            S("alter table zzz.buch owner to %1")}
            << QStringList {S("SCHEMA zzz (Eigentümer \"%1\")"),
                            S("TABLE zzz.buch (Eigentümer \"%1\")"),
                            S("TABLE zzz.version (Eigentümer \"%1\")")}
            << S("select tableowner from pg_tables where schemaname = 'zzz' and tablename = "
                 "'version'")
            << S("%1");
        // One object shows up as two entries, the object with its owner and the data entry without
        // one.
        QTest::newRow("large object")
            << QStringList {S("select lo_create(424242)"),
                            S("alter large object 424242 owner to %1")}
            << QStringList {S("BLOB 424242 (Eigentümer \"%1\")"), S("BLOBS")}
            << S("select pg_get_userbyid(lomowner) from pg_largeobject_metadata where oid = "
                 "424242")
            << S("%1");
        // A reader that takes the archive's list line by line would cut this name in two. The
        // statements hold a real line break between the quotes; the query writes it as \n in an
        // E'' string, which the server turns into the same character.
        QTest::newRow("name with a line break")
            << QStringList {S("create table public.\"buch\nneu\" (x integer)"),
                            S("alter table public.\"buch\nneu\" owner to %1")}
            << QStringList {S("TABLE public.\"buch\nneu\" (Eigentümer \"%1\")")}
            << S("select tableowner from pg_tables where tablename = E'buch\\nneu'") << S("%1");
    }
    static void EntriesBeyondTheProgramMore()
    {
        // The owner's name ends in "OWNER TO" and the hotel's login. Whoever looks for the owner
        // behind the last such words in a statement would take the table for the login's own and
        // let it pass.
        QTest::newRow("owner holding OWNER TO")
            << QStringList {S("create table public.sonder (x integer)"),
                            S("alter table public.sonder owner to %2")}
            << QStringList {S("TABLE public.sonder (Eigentümer \"%2\")")}
            << S("select tableowner from pg_tables where tablename = 'sonder'") << S("%2");
        // A grant has no object whose owner could be asked for, so the query stays empty and the
        // body expects the administrator's restore to be refused as well.
        QTest::newRow("CREATE granted on the schema")
            << QStringList {S("grant create on schema public to %1")}
            << QStringList {S("ACL SCHEMA public (Eigentümer \"pg_database_owner\")")}
            << QString() << QString();
        // No owner is changed here, so all three belong to the administrator who makes them. A
        // wrapper without a handler is enough to declare the table, though not to read from it.
        QTest::newRow("foreign table")
            << QStringList {S("create foreign data wrapper leer"),
                            S("create server fern foreign data wrapper leer"),
                            S("create foreign table public.fern_liste (x integer) server fern")}
            << QStringList {S("FOREIGN DATA WRAPPER leer (Eigentümer \"%3\")"),
                            S("SERVER fern (Eigentümer \"%3\")"),
                            S("FOREIGN TABLE public.fern_liste (Eigentümer \"%3\")")}
            << S("select pg_get_userbyid(relowner) from pg_class where relname = 'fern_liste'")
            << S("%3");
    }

    // Copies the login's hotel, adds the row's entries, backs up as the administrator and tries
    // the restore as the login first. With nothing named the case ends there with a success;
    // otherwise the refusal is checked and the administrator tries the same file, which is refused
    // or succeeds as the row says.
    void RestoreEntriesBeyondTheProgram()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        QFETCH(QStringList, sql);
        QFETCH(QStringList, named);
        QFETCH(QString, ownerQuery);
        QFETCH(QString, owner);
        TTestEnvironment env;
        // The login's hotel, made once, is copied for each case.
        if (!m_entriesLogin) {
            m_entriesLogin = std::make_unique<TPgLogin>();
            const TRun created = m_entriesLogin->Create();
            QVERIFY2(created.exitCode == 0, qPrintable(created.err));
            // PostgreSQL copies a database as a template only while nobody else is connected to
            // it, so the sessions left from making the hotel have to end first.
            PgSessionStashFlush();
            AwaitNoSessions(m_entriesLogin->Role);
        }
        const TPgLogin &hotelLogin = *m_entriesLogin;
        const QString tail = QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString other = S("andere_") + tail, hotel = hotelLogin.Role + u'_' + tail;
        const QString odd = other + S(" OWNER TO ") + hotelLogin.Role;
        PgServerRun(S("create role %1").arg(other));
        PgServerRun(S("create role %1").arg(QuoteServerName(odd)));
        // The second name is both the template and the owner, since the login's database bears the
        // name of its role.
        PgServerRun(S("create database %1 template %2 owner %2").arg(hotel, hotelLogin.Role));
        // The databases go before the roles, which cannot be dropped while they own something in
        // one of them.
        const auto dropRoles = qScopeGuard([&] {
            PgSessionStashFlush();
            const QStringList made = LeftAside(hotel) << hotel;
            for (const QString &name : made)
                DropServerDatabase(name);
            PgServerRun(S("drop role if exists %1").arg(other));
            PgServerRun(S("drop role if exists %1").arg(QuoteServerName(odd)));
        });
        // A copy of the login's name and settings for this case alone: the database is changed in
        // it, while the shared login keeps pointing at the template for the rows that follow.
        struct
        {
            QString Role;
            TDbSettings Settings;
        } login {hotelLogin.Role, hotelLogin.Settings};
        login.Settings.DATABASE = hotel;
        const QString backup = env.Home() + S("/eintraege.backup");
        TDbSettings admin = TTestDatabase::PgServerSettings();
        admin.DATABASE = hotel;
        // Fills the placeholders of expected texts with the bare names, as the message puts its
        // own quotation marks around an owner. The statements further down fill %2 with the quoted
        // name instead, as SQL needs it.
        const auto fill = [&](QString text) {
            return text.replace(S("%1"), other)
                .replace(S("%2"), odd)
                .replace(S("%3"), admin.USERNAME)
                .replace(S("%4"), login.Role);
        };
        AsServerAdmin(hotel, [&](const QSqlDatabase &db) {
            SqlRun(db, S("delete from MANDANT"));
            SqlRun(db, S("insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel gestern')"));
            // The copy is needed because replace changes the string it is called on, and the row's
            // statements are read as constants.
            for (const QString &statement : sql)
                SqlRun(db, QString(statement)
                               .replace(S("%1"), other)
                               .replace(S("%2"), QuoteServerName(odd)));
            QString error;
            QVERIFY2(DbBackup::Backup(db, admin, backup, error), qPrintable(error));
            SqlRun(db, S("update MANDANT set M_NAME1 = 'Hotel heute'"));
        });
        const auto restore = [&](const TDbSettings &as, QString &error) {
            bool ok = false;
            {
                const QSqlDatabase db = OpenDatabase(as, QString(), S("restorer"));
                ok = DbBackup::RestorePostgres(db, as, backup, error);
            }
            CloseDatabase(S("restorer"));
            PgSessionStashFlush();
            AwaitNoSessions(hotel);
            return ok;
        };
        QString error;
        // The clean row: a backup with only the program's entries must pass under the login, which
        // shows that the check does not refuse everything.
        if (named.isEmpty()) {
            QVERIFY2(restore(login.Settings, error), qPrintable(error));
            QCOMPARE(RestoredState(hotel).section(S(" | "), 0, 2),
                     S("%1 | %1 | Hotel gestern").arg(login.Role));
            return;
        }
        QVERIFY(!restore(login.Settings, error));
        // The dot has to match line breaks too, since a listed name may hold one. The first
        // capture is the list of entries, the second the login that the message names.
        static const QRegularExpression list(S("gehören: (.*)\\. Die Anmeldung \"([^\"]*)\" ist "
                                               "kein Superuser"),
                                             QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = list.match(error);
        QVERIFY2(m.hasMatch() && m.captured(2) == login.Role, qPrintable(error));
        QStringList expected;
        for (const QString &entry : named)
            expected << fill(entry);
        // The entries are parted by a comma and a space, which none of the names used here
        // contains. Both lists are sorted, so the order in the message does not matter, but a
        // missing, additional or doubled entry does.
        QStringList listed = m.captured(1).split(S(", "));
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
        QVERIFY2(error.endsWith(S("Die Datenbank \"%1\" ist unverändert, es wurde nichts "
                                  "geändert.")
                                    .arg(hotel)),
                 qPrintable(error));
        QVERIFY(AcceptsSessions(hotel));
        QCOMPARE(LeftAside(hotel), QStringList());
        QCOMPARE(RestoredState(hotel).section(S(" | "), 0, 2),
                 S("%1 | %1 | Hotel heute").arg(login.Role));

        if (ownerQuery.isEmpty()) {
            QVERIFY(!restore(admin, error));
            // The message has to help without knowledge of the restore's inner steps: it gives the
            // REVOKE for the very role, says that it is to be run in the database the backup came
            // from, and does not mention the temporary database with _neu_ in its name.
            QVERIFY2(error.startsWith(S("Die Datensicherung \"%1\" wurde nicht wiederhergestellt: "
                                        "Die Datenbank, die sie ergäbe, wäre für die Anmeldung")
                                          .arg(backup))
                         && error.contains(S("nicht sicher"))
                         && error.contains(S("mit der Datenbank verbunden, aus der die "
                                             "Datensicherung stammt"))
                         && !error.contains(S("_neu_"))
                         && error.contains(S("REVOKE CREATE ON SCHEMA \"public\" FROM \"%1\";")
                                               .arg(other)),
                     qPrintable(error));
            QVERIFY(AcceptsSessions(hotel));
            QCOMPARE(LeftAside(hotel), QStringList());
            QCOMPARE(RestoredState(hotel).section(S(" | "), 0, 2),
                     S("%1 | %1 | Hotel heute").arg(login.Role));
            return;
        }
        QVERIFY2(restore(admin, error), qPrintable(error));
        QCOMPARE(RestoredState(hotel).section(S(" | "), 0, 2),
                 S("%1 | %1 | Hotel gestern").arg(login.Role));
        // The marker came back, and so did the foreign object with the owner it had, for instance
        // the role andere_ with this run's digits for the large object.
        AsServerAdmin(hotel, [&](const QSqlDatabase &db) {
            QCOMPARE(Value(db, fill(ownerQuery)), fill(owner));
        });
    }

private slots:
    // pg_restore refuses the backup (it grants to a login the server no longer has): said in
    // German with what stays, pg_restore's words behind; the database is as it was.
    void restorePostgres_toolRefuses_saysWhatStays()
    {
        if (!TestOnPostgres())
            QSKIP("restores a PostgreSQL database");
        TTestDataModule m;
        StoreMandant(S("Hotel Gestern"));
        // The backup has to be made between the grant and the revoke: it then holds a grant to a
        // role that is gone when pg_restore reads it.
        const QString ghost = S("geist_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        PgServerRun(S("create role %1").arg(ghost));
        SqlRun(m.Conn(), S("grant select on MANDANT to %1").arg(ghost));
        const QString backup = BackupFile(m, S("geist"));
        QString error, details;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        // PostgreSQL does not drop a role that still has rights on a table, so the grant is taken
        // back first; the backup made before keeps it.
        SqlRun(m.Conn(), S("revoke select on MANDANT from %1").arg(ghost));
        PgServerRun(S("drop role %1").arg(ghost));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        // A session still open would refuse the restore before pg_restore is reached, and the case
        // would check another failure than it means to.
        m.Db->CloseKeptConnection();
        const QString db = m.Db->Settings().DATABASE;
        QVERIFY(!DbBackup::RestorePostgres(m.Conn(), m.Db->Settings(), backup, error, nullptr,
                                           &details));
        QCOMPARE(error,
                 S("Die Datensicherung \"%1\" konnte nicht wiederhergestellt werden; "
                   "\"pg_restore\" hat sie nicht eingespielt. Die Datenbank \"%2\" ist "
                   "unverändert, es wurde nichts geändert.")
                     .arg(QDir::toNativeSeparators(backup), db));
        // The tool's own words arrive in the separate details, while the exact comparison above
        // shows that the message itself is free of them.
        QVERIFY2(details.contains(S("pg_restore: error: "))
                     && details.contains(S("role \"%1\" does not exist").arg(ghost)),
                 qPrintable(details));
        QVERIFY(AcceptsSessions(db));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        QCOMPARE(LeftAside(db), QStringList());
    }

    // The safety copy cannot be written: the embedded database refuses the restore and keeps
    // its content; a server database is replaced, and the replaced one stays on the server
    // under the name the message gives.
    void restore_safetyCopyFails_nothingIsLost()
    {
        TTestDataModule m;
        StoreMandant(S("Hotel Gestern"));
        const QString backup = BackupFile(m, S("gestern"));
        QString error;
        QVERIFY2(DbBackup::Backup(m.Conn(), m.Db->Settings(), backup, error), qPrintable(error));
        SqlRun(m.Conn(), S("update MANDANT set M_NAME1 = 'Hotel Heute'"));
        // A file where the folder of the copy would be.
        const QString blocked = m.Env.Home() + S("/Sicherungen");
        {
            // Opening for writing creates the file, and the end of the block closes it.
            QFile f(blocked);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        m.Db->CloseKeptConnection();
        // The copy takes the backup's file ending, so x.backup gives vor_Restore.backup. The
        // second field starts empty and is where the restore reports why the copy was not written.
        DbBackup::TSafetyCopy copy {blocked + S("/vor_Restore.") + QFileInfo(backup).suffix(),
                                    QString()};
        const bool restored
            = DbBackup::RestoreDatabase(m.Conn(), m.Db->Settings(), backup, error, &copy);
        // The two kinds of database part here. The embedded one must not be replaced without a
        // copy; on the server the replaced database itself serves as the copy, so the restore goes
        // on.
        if (!TestOnPostgres()) {
            QVERIFY(!restored);
            QVERIFY2(error.contains(S("der aktuellen Datenbank ist fehlgeschlagen")),
                     qPrintable(error));
            QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
            return;
        }
        QVERIFY2(restored, qPrintable(error));
        QCOMPARE(Value(m.Conn(), S("select M_NAME1 from MANDANT")), S("Hotel Gestern"));
        const QStringList kept = LeftAside(m.Db->Settings().DATABASE);
        QCOMPARE(kept.size(), 1);
        // The user can only find the old data through this text, so it has to hold the exact name
        // of the database left on the server.
        QVERIFY2(copy.Problem.contains(S("konnte nicht in")) && copy.Problem.contains(kept.first()),
                 qPrintable(copy.Problem));
        TDbSettings s = m.Db->Settings();
        s.DATABASE = kept.first();
        {
            // Opens the replaced database under its new name: the newer marker in it proves that
            // the latest state was kept and not the backup's.
            const QSqlDatabase old = OpenDatabase(s, QString(), S("kept"));
            QCOMPARE(Value(old, S("select M_NAME1 from MANDANT")), S("Hotel Heute"));
        }
        CloseDatabase(S("kept"));
        // Here the kept database is the expected result, so the case removes it itself, after
        // closing its connection to it.
        DropServerDatabase(kept.first());
    }
};

QTEST_MAIN(TestDbBackupRestore)
#include "tst_dbbackuprestore.moc"
