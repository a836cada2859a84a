// gastrion-admin refuses settings it cannot use and says the server's refusals in German.

#include "foundation/db/adminfixtures.h"

// Writes settings into gastrion.ini, runs the admin program on them and compares exit codes and
// German messages with what is expected. The first two tests and the last need a PostgreSQL server
// and skip elsewhere; the table-driven one expects a refusal before any server is asked. That one
// also puts the same settings through the in-process calls that open, restore or look for a
// database, so that program and command line say the same. The ini file is the state that a test
// and its runs share, so it has to be written before each run that should see a change.
GASTRION_DB_TEST

class TestAdminRefusals : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test leaves out all test functions when initTestCase skips, so this one line covers the
    // rows that never reach a server as well.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Runs create three times on one ini file. Only the DATABASE key changes between the runs;
    // SERVER and USERNAME stay as first written, so a different outcome comes from the name alone.
    void refusesBadSettings()
    {
        if (!TestOnPostgres())
            QSKIP("server settings only");
        TTestEnvironment env;
        const QString ini = QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini"));
        const TDbSettings s = TTestDatabase::PgServerSettings();
        TIniFile f(ini);
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), s.SERVER);
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), s.USERNAME);
        // DATABASE is still missing here, and create has to fail naming it instead of falling back
        // to some default name.
        QVERIFY(f.Save());
        TRun r = RunAdmin({QStringLiteral("create")});
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.err.contains(QStringLiteral("DATABASE")));

        // A name the server takes is a name, never SQL: the database of exactly that name is
        // made, and "postgres" stays.
        const QString hostile = QStringLiteral("x\"; DROP DATABASE postgres; --");
        // The double quote in the name would end a quoted identifier if it were pasted into SQL as
        // it is; DROP would then run as a statement of its own and the two dashes would hide the
        // rest of the line.
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), hostile);
        QVERIFY(f.Save());
        r = RunAdmin({QStringLiteral("create")});
        PgSessionStashFlush();
        // Asks through the postgres database, since the one in question may not exist and could
        // then not be connected to. The name is bound as a value, so quotes and tabs in it need no
        // escaping. A query that fails counts as not found.
        const auto exists = [](const QString &name) {
            TDbSettings server = TTestDatabase::PgServerSettings();
            server.DATABASE = QStringLiteral("postgres");
            bool found = false;
            {
                // The inner block destroys the query and the database handle before CloseDatabase
                // runs; Qt wants no object left that still uses a connection when its name is
                // removed. The same blocks appear around the other connections below.
                const QSqlDatabase db = OpenDatabase(server, QString(), QStringLiteral("exists"));
                QSqlQuery q(db);
                q.prepare(QStringLiteral("select 1 from pg_database where datname = :NAME"));
                q.bindValue(QStringLiteral(":NAME"), name);
                found = q.exec() && q.next();
            }
            CloseDatabase(QStringLiteral("exists"));
            return found;
        };
        // The answer is kept and the database dropped before anything is verified: a failing
        // QVERIFY2 returns from the function at once and would leave the oddly named database on
        // the server.
        const bool made = exists(hostile);
        DropServerDatabase(hostile);
        QVERIFY2(r.exitCode == 0 && made, qPrintable(r.out + r.err));
        QVERIFY(exists(QStringLiteral("postgres")));

        // A name with a control character is refused; nothing is made.
        const QString tab = QStringLiteral("Nord\tSüd");
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), tab);
        QVERIFY(f.Save());
        r = RunAdmin({QStringLiteral("create")});
        QVERIFY2(r.exitCode != 0 && r.err.contains(QStringLiteral("Steuerzeichen")),
                 qPrintable(r.err));
        QVERIFY(!exists(tab));
    }

    // What the server refuses is said in the start's German, the server's words behind: a
    // wrong server, a missing database, a database left closed, a login without CREATEDB, a
    // database the administrator made and did not hand over (until the README's command does),
    // and a restore by a login without CREATEDB.
    void serverRefusalsInGerman()
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        TTestEnvironment env;
        const auto german = SaysInGerman;
        TDbSettings s = TTestDatabase::PgServerSettings();
        // Nothing is expected to listen on port 1 of the local machine, so the connection fails
        // without needing a server that is really down.
        s.SERVER = QStringLiteral("127.0.0.1:1");
        s.DATABASE = QStringLiteral("gastrion");
        WritePgIni(s);
        TRun r = RunAdmin({QStringLiteral("check")});
        QVERIFY2(german(r, QStringLiteral("Der Datenbankserver \"127.0.0.1:1\" ist nicht erreichbar")),
                 qPrintable(r.err));
        r = RunAdmin({QStringLiteral("create")});
        QVERIFY2(german(r, QStringLiteral("ist nicht erreichbar")), qPrintable(r.err));

        s = TTestDatabase::PgServerSettings();
        // Id128 writes the UUID as 32 hex digits without braces or dashes; the first eight give a
        // name such as "fehlt_3f2a9c01", which no database on the server is likely to have.
        s.DATABASE = QStringLiteral("fehlt_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        WritePgIni(s);
        r = RunAdmin({QStringLiteral("check")});
        QVERIFY2(german(r, QStringLiteral("Die Datenbank \"%1\" gibt es auf dem Server").arg(s.DATABASE)),
                 qPrintable(r.err));

        // A login that may not create databases.
        {
            // Made without CREATEDB. Its role name also serves as the name of its database
            // throughout this block, which is why one value fills both places in the ALTER
            // DATABASE texts.
            TPgLogin login(false);
            r = login.Create();
            QVERIFY2(german(r, QStringLiteral("darf auf dem Server \"%1\" keine Datenbanken "
                                              "anlegen (ihr fehlt das Recht CREATEDB)")
                                   .arg(login.Settings.SERVER)),
                     qPrintable(r.err));
            // The administrator makes the database, as the README says, without handing it over.
            PgServerRun(QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                                       "lc_collate 'C.UTF-8' lc_ctype 'C.UTF-8'")
                            .arg(login.Role));
            // An extension belongs to a single database, so the server's own login connects to the
            // new one to add citext. After that, ownership is what still stands between the login
            // and its tables.
            TDbSettings admin = TTestDatabase::PgServerSettings();
            admin.DATABASE = login.Role;
            {
                const QSqlDatabase db = OpenDatabase(admin, QString(), QStringLiteral("admin"));
                SqlRun(db, QStringLiteral("create extension citext"));
            }
            CloseDatabase(QStringLiteral("admin"));
            // The same call as before, but a different refusal: the database exists now, so the
            // missing CREATEDB no longer matters and the missing ownership does.
            r = login.Create();
            QVERIFY2(
                german(r,
                       QStringLiteral("ist nicht Eigentümerin der Datenbank \"%1\"; um die "
                                      "Tabellen darin anzulegen")
                           .arg(login.Role))
                    && r.err.contains(QStringLiteral("\"ALTER DATABASE \"%1\" OWNER TO \"%1\";\"")
                                          .arg(login.Role)),
                qPrintable(r.err));
            // The role stands here without quotes, so this relies on its name being a plain
            // lower-case identifier; PostgreSQL would fold capitals and look for another name.
            PgServerRun(QStringLiteral("alter database %1 owner to %1").arg(login.Role));
            r = login.Create();
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));

            // Its restore from the program: the right it lacks, in German; nothing changed.
            QString error;
            // Starts as true so that the check below can pass only if RestorePostgres itself
            // returned false.
            bool restored = true;
            {
                QSqlDatabase db = OpenDatabase(login.Settings, QString(), QStringLiteral("own"));
                SqlRun(db, QStringLiteral("insert into MANDANT (M_NR, M_NAME1) values (1, 'Pult')"));
                const QString backup = env.Home() + QStringLiteral("/pult.backup");
                QVERIFY2(DbBackup::Backup(db, login.Settings, backup, error), qPrintable(error));
                restored = DbBackup::RestorePostgres(db, login.Settings, backup, error);
            }
            CloseDatabase(QStringLiteral("own"));
            // Checked only after the connection is closed, so a failure here does not leave "own"
            // open. Making the backup had to succeed; it is the restore that needs the right to
            // create databases.
            QVERIFY(!restored);
            QVERIFY2(error.startsWith(
                         QStringLiteral("Die Anmeldung \"%1\" darf auf dem Server").arg(login.Role))
                         && error.contains(QStringLiteral("keine Datensicherung wiederherstellen"))
                         && error.contains(
                             QStringLiteral("\"ALTER ROLE \"%1\" CREATEDB;\"").arg(login.Role)),
                     qPrintable(error));
            // The refused restore must leave the database open and usable: had it been closed to
            // connections on the way, check would fail here as it does in the loop below.
            r = RunAdmin({QStringLiteral("check")});
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));

            // Closed to connections, by a restore cut off or by its administrator: create and
            // check say what is known and the way out of either.
            PgServerRun(QStringLiteral("alter database %1 allow_connections false").arg(login.Role));
            // With allow_connections off, PostgreSQL turns away the owner too, so both commands
            // fail at connecting and have to explain it in the same words.
            for (const QString &command : {QStringLiteral("create"), QStringLiteral("check")}) {
                r = RunAdmin({command});
                QVERIFY2(german(r,
                                QStringLiteral("Die Datenbank \"%1\" ist für Verbindungen "
                                               "geschlossen. Eine abgebrochene Wiederherstellung "
                                               "lässt sie so zurück; dann wird sie mit "
                                               "\"gastrion-admin unlock\" wieder für alle "
                                               "Arbeitsplätze geöffnet. Hat ein Administrator sie "
                                               "geschlossen, fragen Sie ihn bitte zuerst.")
                                    .arg(login.Role)),
                         qPrintable(command + u' ' + r.err));
            }
            PgServerRun(QStringLiteral("alter database %1 allow_connections true").arg(login.Role));
        }
    }

    // Values of gastrion.ini that no connection can take are said as they are, whole and the
    // same, by the start and every command of gastrion-admin that connects, without asking the
    // server (none listens on the port named), never as a server that does not answer or as a
    // certificate: the key, its value (never the password's) and what to enter.
    void settingsRefusedBeforeConnecting_data()
    {
        QTest::addColumn<TDbSettings>("settings");
        QTest::addColumn<QString>("said");
        // Settings with nothing to object to. Each row spoils a copy, so the refusal can be traced
        // to the value it changed. The password is a word that appears in no expected message.
        TDbSettings fine;
        fine.SERVER = S("127.0.0.1:1");
        fine.DATABASE = S("gastrion");
        fine.USERNAME = S("gastrion");
        fine.PASSWORD = S("geheim");
        // Takes its copy inside the call and leaves the base untouched, so the order of the rows
        // does not matter.
        const auto with = [&](auto change) {
            TDbSettings s = fine;
            change(s);
            return s;
        };
        // The templates below differ in when the key is filled in. Where entry.arg comes first, %1
        // is used up and the text added after it starts again at %1; where entry is joined
        // unfilled, %1 stays the key and the added text goes on from %2.
        const QString entry = S("Der Eintrag %1 im Abschnitt [DATABASE] von gastrion.ini");
        const QString server
            = S("den Namen oder die Adresse des Datenbankservers, wo er nicht am Port 5432 wartet "
                "mit dem Port nach einem Doppelpunkt (etwa \"dbserver:5433\"; eine IPv6-Adresse "
                "mit Port in eckigen Klammern, etwa \"[2001:db8::1]:5433\")");
        const QString modes = S("eine der Stufen disable, allow, prefer, require, verify-ca oder "
                                "verify-full (klein geschrieben)");
        // Qt separates its connect options with semicolons, so "verify-full;x" would arrive as the
        // mode verify-full and a further option x.
        const QString semicolon
            = entry + S(" enthält ein Semikolon, das die Verbindung nicht weitergeben kann. ");
        // The %2 is either the value in escaped form, made by the next template, or empty where
        // the value must stay hidden.
        const QString control = entry
            + S("%2 enthält ein Steuerzeichen (etwa einen Zeilenumbruch), das keine "
                "Verbindung weitergeben kann. Bitte tragen Sie dort %3 ohne "
                "Steuerzeichen ein.");
        const QString shown = S(" (\"%1\", das Steuerzeichen hier mit \\ geschrieben)");
        const QString port = entry.arg(S("SERVER"))
            + S(" (\"%1\") nennt %2; ein Port ist eine Zahl von 1 bis 65535. Bitte tragen Sie "
                "dort %3 ein.");
        const QString bracket = entry.arg(S("SERVER"))
            + S(" (\"%1\") schließt die eckige Klammer der Adresse nicht, oder nach ihr folgt "
                "etwas anderes als ein Doppelpunkt und der Port. Bitte tragen Sie dort %2 ein.");
        const QString mode = entry.arg(S("sslmode"))
            + S(" (\"%1\") ist keine Stufe der Verschlüsselung, die die Verbindung kennt. Bitte "
                "tragen Sie dort %2 ein, oder entfernen Sie den Eintrag für die Voreinstellung "
                "prefer.");
        const QChar nul(u'\0');

        QTest::newRow("semicolon in sslmode")
            << with([](TDbSettings &s) { s.sslmode = S("verify-full;x"); })
            << semicolon.arg(S("sslmode"))
                + S("Bitte tragen Sie dort nur die Stufe ein, etwa \"verify-full\".");
        // With verify-full the root certificate really counts. The tab row further down leaves
        // sslmode at its default, and its path is refused all the same.
        const TDbSettings semicolonInPath = with([](TDbSettings &s) {
            s.sslmode = S("verify-full");
            s.sslrootcert = S("/etc/ssl/hotel;2.crt");
        });
        QTest::newRow("semicolon in sslrootcert") << semicolonInPath
                                                  << semicolon.arg(S("sslrootcert"))
                + S("Bitte legen Sie das Stammzertifikat unter einem Pfad ohne Semikolon ab "
                    "und tragen Sie diesen dort ein.");
        // The message shows the first 40 characters and an ellipsis but gives the full length of
        // 301, so a runaway value cannot fill the screen.
        QTest::newRow("overlong SERVER")
            << with([](TDbSettings &s) { s.SERVER = QString(301, u'h'); })
            << S("Der Server \"%1…\" aus gastrion.ini ist mit 301 Zeichen kein gültiger "
                 "Servername. Bitte tragen Sie dort unter SERVER den Namen des Datenbankservers "
                 "ein.")
                   .arg(QString(40, u'h'));
        // The valid range is 1 to 65535, so 0 and 65536 are the nearest values outside it. "+5432"
        // would pass many number parsers as 5432 and is refused for its sign. An empty port gets
        // its own wording, with or without brackets. The lambda may capture the loop's names by
        // reference because it is called at once.
        for (const auto &[name, value, named] :
             {std::tuple {"port beyond 65535", "127.0.0.1:99999", "als Port \"99999\""},
              std::tuple {"port of letters", "127.0.0.1:abc", "als Port \"abc\""},
              std::tuple {"port 0", "dbserver:0", "als Port \"0\""},
              std::tuple {"port with a sign", "dbserver:+5432", "als Port \"+5432\""},
              std::tuple {"no port after the colon",
                          "dbserver:", "nach dem Doppelpunkt keinen Port"},
              std::tuple {"bracketed address, empty port",
                          "[::1]:", "nach dem Doppelpunkt keinen Port"},
              std::tuple {"bracketed address, port 65536", "[2001:db8::1]:65536",
                          "als Port \"65536\""}})
            QTest::newRow(name) << with([&](TDbSettings &s) { s.SERVER = S(value); })
                                << port.arg(S(value), S(named), server);
        // Three ways to break the bracket form: never closed, digits after it without a colon, and
        // other text between bracket and colon.
        for (const char *value : {"[::1", "[::1]5432", "[::1]x:5432"})
            QTest::newRow(value) << with([&](TDbSettings &s) { s.SERVER = S(value); })
                                 << bracket.arg(S(value), server);
        // The mode has to match one of the six words exactly. Quotes are not stripped, a list is
        // not split, and capitals are not folded, so even "Verify-Full" is refused.
        for (const char *value :
             {"verfy-full", "require, disable", "verify-full'", "'require'", "Verify-Full"})
            QTest::newRow(value) << with([&](TDbSettings &s) { s.sslmode = S(value); })
                                 << mode.arg(S(value), modes);
        QTest::newRow("line break in sslmode")
            << with([](TDbSettings &s) { s.sslmode = S("require\rdisable"); })
            << control.arg(S("sslmode"), shown.arg(S("require\\rdisable")), modes);
        QTest::newRow("NUL in SERVER")
            << with([&](TDbSettings &s) { s.SERVER = S("127.0.0.1") + nul + S(":5432"); })
            << control.arg(S("SERVER"), shown.arg(S("127.0.0.1\\0:5432")), server);
        QTest::newRow("NUL in DATABASE") << with([&](TDbSettings &s) {
            s.DATABASE = S("gast") + nul + S("rion");
        }) << control.arg(S("DATABASE"), shown.arg(S("gast\\0rion")), S("den Namen der Datenbank"));
        // The escape character is shown as its hex code, \x1B, where carriage return, tab and NUL
        // have the short forms \r, \t and \0.
        QTest::newRow("escape in USERNAME")
            << with([](TDbSettings &s) { s.USERNAME = S("kasse\x1b[0m"); })
            << control.arg(S("USERNAME"), shown.arg(S("kasse\\x1B[0m")),
                           S("den Namen der Anmeldung am Datenbankserver"));
        // An empty text takes the place of the shown value, so the message names the key and what
        // to enter but repeats no part of the password.
        QTest::newRow("NUL in PASSWORD, never shown")
            << with([&](TDbSettings &s) { s.PASSWORD = S("ge") + nul + S("heim"); })
            << control.arg(S("PASSWORD"), QString(), S("das Kennwort der Anmeldung"));
        // The server keeps 63 bytes of a name: what it would take instead is named, cut at a
        // whole character, and a long value is shown cut.
        const QString cutText = entry
            + S(" (\"%2\") ist mit %3 Bytes (in UTF-8) länger als die 63 Bytes, die der "
                "Datenbankserver von einem Namen behält: Er kürzt ihn zu \"%4\" und meint damit "
                "womöglich eine andere %5 als die des Hotels. Bitte tragen Sie dort %6 mit "
                "höchstens 63 Bytes ein; %7, ist es dieser Name.");
        // Fills all seven places in one call, so a percent sign in an inserted text is not taken
        // for a marker. Its parameter shown hides the outer template of that name.
        const auto cutDatabase = [&](const QString &shown, int bytes, const QString &cut) {
            return cutText.arg(S("DATABASE"), shown, QString::number(bytes), cut, S("Datenbank"),
                               S("den Namen der Datenbank"),
                               S("arbeitet das Hotel bisher mit der Datenbank \"%1\"").arg(cut));
        };
        // Each ä takes two bytes in UTF-8, so 28 of them make 56. With "Hotel " that is 62, and
        // "xy" brings it to 64: one byte too many, and the server would keep the x and lose the y.
        const QString umlauts = S("ä").repeated(28);
        QTest::newRow("DATABASE of 64 bytes")
            << with([&](TDbSettings &s) { s.DATABASE = S("Hotel ") + umlauts + S("xy"); })
            << cutDatabase(S("Hotel ") + umlauts + S("xy"), 64, S("Hotel ") + umlauts + S("x"));
        // The outer spaces are neither counted nor shown. What remains is 62 bytes and a two-byte
        // ö; a cut at 63 would split the ö, so the whole character goes and 62 bytes are left.
        QTest::newRow("DATABASE cut within a character")
            << with([&](TDbSettings &s) { s.DATABASE = S(" Hotel ") + umlauts + S("ö "); })
            << cutDatabase(S("Hotel ") + umlauts + S("ö"), 64, S("Hotel ") + umlauts);
        // The value is shown with 80 characters and an ellipsis, while the name the server would
        // use is given in full with its 63.
        QTest::newRow("DATABASE of 100000 characters")
            << with([](TDbSettings &s) { s.DATABASE = QString(100000, u'n'); })
            << cutDatabase(QString(80, u'n') + S("…"), 100000, QString(63, u'n'));
        // Counts as above: 6 bytes and 56 make 62, "ab" brings them to 64, and the name kept ends
        // in "a". The message speaks of a login instead of a database.
        const QString kasse = S("Kasse ") + S("ü").repeated(28);
        QTest::newRow("USERNAME of 64 bytes")
            << with([&](TDbSettings &s) { s.USERNAME = kasse + S("ab"); })
            << cutText.arg(S("USERNAME"), kasse + S("ab"), S("64"), kasse + S("a"), S("Anmeldung"),
                           S("den Namen der Anmeldung am Datenbankserver"),
                           S("meldet sich das Hotel bisher als \"%1\" an").arg(kasse + S("a")));
        QTest::newRow("tab in sslrootcert")
            << with([](TDbSettings &s) { s.sslrootcert = S("/etc/ssl/root\t.crt"); })
            << control.arg(S("sslrootcert"), shown.arg(S("/etc/ssl/root\\t.crt")),
                           S("den Pfad des Stammzertifikats"));
    }

    // Takes one row through ever wider layers: the check itself, opening in the program, the calls
    // that go by way of the maintenance database, and last the admin commands. Each has to give
    // the row's text unchanged.
    void settingsRefusedBeforeConnecting()
    {
        QFETCH(TDbSettings, settings);
        QFETCH(QString, said);
        TTestEnvironment env;
        const TDbSettings &s = settings;
        WritePgIni(s);
        QCOMPARE(ServerSettingsProblem(s), said);

        // The start's words.
        try {
            OpenDatabase(s, QString(), S("refused-settings"));
            QFAIL("the settings were taken");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Message(), said);
            QString details;
            // No server was asked, so there are no words of a server to pass on and details has to
            // stay empty.
            QCOMPARE(DbBackup::OpenFailureText(s, e, details), said);
            QVERIFY2(details.isEmpty(), qPrintable(details));
        }
        // Every row uses this same connection name, so it is given up before the next one starts.
        CloseDatabase(S("refused-settings"));
        QString text, details;
        QVERIFY(!DbBackup::OpenClosedDatabase(s, text, details));
        QCOMPARE(text, said);
        QVERIFY2(details.isEmpty(), qPrintable(details));
        // Asked on the settings as read also where the maintenance database is reached instead:
        // the leftovers of a restore, whether the database exists.
        const auto refusal = [](auto ask) {
            try {
                ask();
            } catch (const EDatabaseError &e) {
                return e.Message();
            }
            return S("taken");
        };
        QCOMPARE(refusal([&] {
                     bool restoreRuns = false;
                     DbBackup::Leftovers(s, restoreRuns);
                 }),
                 said);
        QCOMPARE(refusal([&] { DbBuilder::DatabaseExists(s, QString()); }), said);

        // Read back from gastrion.ini by every command that connects. create, as the start,
        // checks the file first, and a NUL byte makes it no text file.
        const bool nul = (s.SERVER + s.DATABASE + s.PASSWORD).contains(QChar(u'\0'));
        const QString ini = QDir(AppConfig->DirAppData()).filePath(S("gastrion.ini"));
        const QList<QStringList> commands {
            QStringList {S("check")}, QStringList {S("unlock")}, QStringList {S("create")},
            QStringList {S("upgrade")}, QStringList {S("zeitzone"), S("Europe/Berlin")}};
        // The runs come back in the order of the commands, which lets the loop pair them by index.
        // zeitzone needs a time zone as its argument, hence a list for each command.
        const QList<TRun> runs = RunAdminTogether(commands);
        for (qsizetype i = 0; i < commands.size(); ++i) {
            const QStringList &command = commands[i];
            const TRun &r = runs[i];
            QCOMPARE(r.exitCode, 1);
            const QString notText = ini
                + S(": Die Datei ist keine Textdatei in UTF-8 (vielleicht als UTF-16 "
                    "gespeichert).");
            const QString expected = nul && command.first() == u"create" ? notText : said;
            // Some commands put "Fehler: " before what they could not do.
            QCOMPARE(r.err.startsWith(S("Fehler: ")) ? r.err.mid(8) : r.err, expected + u'\n');
        }
    }

    // SERVER written as an address in brackets with its port reaches the server.
    void bracketedAddressConnects()
    {
        if (!TestOnPostgres())
            QSKIP("server settings only");
        TDbSettings s = TTestDatabase::PgServerSettings();
        const TServerAddress address = ServerAddress(s);
        QVERIFY(address.portGiven);
        s.SERVER = S("[%1]:%2").arg(address.host, address.port);
        s.DATABASE = S("postgres");
        // An empty text means that there is nothing to object to.
        QCOMPARE(ServerSettingsProblem(s), QString());
        {
            const QSqlDatabase db = OpenDatabase(s, QString(), S("bracketed"));
            // Asks the server which port it took this connection on, which shows that the port
            // after the bracket was really used. Over a Unix socket the answer would be null.
            QSqlQuery q = SqlRun(db, S("select inet_server_port()"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), address.port);
        }
        CloseDatabase(S("bracketed"));
    }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// here, after the class.
QTEST_MAIN(TestAdminRefusals)
#include "tst_adminrefusals.moc"
