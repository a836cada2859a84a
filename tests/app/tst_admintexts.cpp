// What gastrion-admin and the start tell the administrator can be followed as told: every
// gastrion-admin command they print runs when typed into a shell, whatever the database is
// named; an opening that fails is tried once and told in the program's words, without the
// driver's English.

#include "app/servernamesfixtures.h"
#include "foundation/core/admincommand.h"
#include "foundation/db/driverwarnings.h"

#include <QRegularExpression>

GASTRION_DB_TEST

namespace {

// The gastrion-admin commands a text prints, as a shell reads them: the program's name and its
// words, plain or in single quotes.
QStringList AtPrintedCommands(const QString &text)
{
    static const QRegularExpression command(
        QStringLiteral("gastrion-admin(?: (?:[A-Za-z0-9./:_+=@%,-]|'[^']*'|\\\\')+)+"));
    QStringList found;
    for (auto it = command.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    return found;
}

// A printed command run as printed through the shell, with the program beside the tests'.
TRun AtRunPrinted(const QString &line)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("PATH"),
               QFileInfo(AdminProgramPath()).absolutePath() + u':' + env.value(S("PATH")));
    QProcess sh;
    sh.setProcessEnvironment(env);
    sh.start(S("/bin/sh"), {S("-c"), line});
    TRun r;
    if (!sh.waitForFinished(120000))
        return r;
    r.exitCode = sh.exitCode();
    r.out = QString::fromUtf8(sh.readAllStandardOutput());
    r.err = QString::fromUtf8(sh.readAllStandardError());
    return r;
}

} // namespace

class TestAdminTexts : public QObject
{
    Q_OBJECT

    QString m_tail = QUuid::createUuid().toString(QUuid::Id128).left(8);

    // check lists what restores left beside the hotel's database with the command that removes
    // each: run as printed, it removes that one, or refuses it in words of its own (a template
    // the server drops not), never with the usage text.
    void PrintedCommandsRunAsPrinted()
    {
        QFETCH(QString, name);
        TTestEnvironment env;
        const QString hotel = SnUnique(name, m_tail);
        const QString marked = hotel + S("_neu_0a0b0c0d"), unmarked = hotel + S("_neu_1a1b1c1d"),
                      kept = hotel + S("_alt_2a2b2c2d");
        const auto cleanup = qScopeGuard([&] {
            try {
                PgServerRun(S("alter database %1 is_template false").arg(QuoteServerName(kept)));
            } catch (const std::exception &) {
            }
            for (const QString &d : {hotel, marked, unmarked, kept})
                DropServerDatabase(d);
        });
        SnMake(hotel);
        SnMakeLeftover(marked, hotel, false);
        SnMake(unmarked);
        SnMakeLeftover(kept, hotel, true);
        PgServerRun(S("alter database %1 is_template true").arg(QuoteServerName(kept)));
        SnWriteIni(hotel);

        TRun r = RunAdmin({S("check")});
        const QStringList printed = AtPrintedCommands(r.out);
        const QStringList drops = printed.filter(QRegularExpression(S("^gastrion-admin drop ")));
        QVERIFY2(drops.size() == 3, qPrintable(printed.join(u'\n') + u'\n' + SnRun(r)));
        for (const QString &line : drops) {
            r = AtRunPrinted(line);
            QVERIFY2(!r.err.contains(S("Aufruf:")), qPrintable(line + u'\n' + SnRun(r)));
            if (line == AdminCommand({S("drop"), kept})) {
                QVERIFY2(r.exitCode == 1 && r.err.contains(DbBackup::TemplateLeftoverText(kept)),
                         qPrintable(line + u'\n' + SnRun(r)));
                continue;
            }
            QVERIFY2(r.exitCode == 0, qPrintable(line + u'\n' + SnRun(r)));
        }
        QVERIFY(!SnDatabase(marked).Exists);
        QVERIFY(!SnDatabase(unmarked).Exists);
        // Unmarked as said, the printed command takes it, its backup first.
        PgServerRun(S("alter database %1 is_template false").arg(QuoteServerName(kept)));
        r = AtRunPrinted(AdminCommand({S("drop"), kept}));
        QVERIFY2(r.exitCode == 0, qPrintable(SnRun(r)));
        QVERIFY(!SnDatabase(kept).Exists);
        QVERIFY(SnDatabase(hotel).Exists);
    }

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        if (!TestOnPostgres())
            QSKIP("the server's databases");
    }

    // The names tried, in two functions: each name's commands take a while on the server.
    void printedCommandsRunAsPrinted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blank") << S("Hotel Nord");
        QTest::newRow("umlauts") << S("Groß Ü");
        QTest::newRow("percent") << S("%1 %2");
    }
    void printedCommandsRunAsPrinted() { PrintedCommandsRunAsPrinted(); }
    void printedCommandsOfSignsRunAsPrinted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("dollars") << S("h$$s");
        QTest::newRow("double quote") << S("a\"b");
        QTest::newRow("single quote") << S("it's");
    }
    void printedCommandsOfSignsRunAsPrinted() { PrintedCommandsRunAsPrinted(); }

    // A session the server took whose own first statements fail (here the database lacks the
    // server's set_config, and the driver's version() finds a function of the database that
    // fails) fails alike at every try:
    // the start opens it once and says why once; gastrion-admin too, without the driver's
    // English warnings and without a blank line.
    void aFailedOpeningIsTriedOnce()
    {
        TTestEnvironment env;
        const QString hotel = SnUnique(S("Offen"), m_tail);
        const auto cleanup = qScopeGuard([&] { DropServerDatabase(hotel); });
        SnMake(hotel);
        SnOn(hotel, [](const QSqlDatabase &db) {
            SqlRun(db,
                   S("create function public.version() returns text language sql as "
                     "$$ select (1/0)::text $$"));
            SqlRun(db,
                   S("alter function pg_catalog.set_config(text, text, boolean) rename to "
                     "set_config_weg"));
        });
        PgServerRun(S("alter database %1 set search_path = public, pg_catalog")
                        .arg(QuoteServerName(hotel)));
        SnWriteIni(hotel);

        const qint64 before = SnSessions(hotel);
        const TRun r = RunAdmin({S("check")});
        QVERIFY2(r.exitCode == 1 && r.err.startsWith(S("Fehler beim Öffnen der Datenbank"))
                     && !r.err.contains(S("Technische Meldung"))
                     && !r.err.contains(S("This version")) && !r.err.contains(S("\n\n")),
                 qPrintable(SnRun(r)));
        QCOMPARE(SnSessions(hotel) - before, 1);

        // The driver warns once for each session whose version it cannot read.
        QTest::ignoreMessage(QtWarningMsg,
                             "This version of PostgreSQL is not supported and may not work.");
        QTest::failOnWarning(QRegularExpression(S("This version of PostgreSQL")));
        {
            TDM dm(AppConfig->DirAppData());
            QVERIFY(!CheckServerDatabase(dm));
        }
        const QStringList said = env.Msgs().Texts();
        QVERIFY2(said.size() == 1 && said.first().startsWith(S("Fehler beim Öffnen der Datenbank"))
                     && said.first().endsWith(S("\rDas Programm wird beendet.")),
                 qPrintable(said.join(u'\n')));
    }

    // A statement the server cancels in a transaction (a closing, a save) leaves the driver
    // unable to free the statements prepared in it: the program's filter keeps that English
    // off the terminal and passes every other message on.
    void theDriversFollowUpsStayOffTheTerminal()
    {
        TTestEnvironment env;
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.DATABASE = S("postgres");
        const auto cancelInATransaction = [&] {
            {
                const QSqlDatabase db = OpenDatabase(s, QString(), S("at-cancel"));
                SqlRun(db, S("begin"));
                SqlRun(db, S("set local statement_timeout = 1"));
                {
                    QSqlQuery prepared(db);
                    QVERIFY(prepared.prepare(S("select 1 where :X = 1")));
                    prepared.bindValue(S(":X"), 1);
                    QVERIFY(prepared.exec());
                    QSqlQuery cancelled(db);
                    QVERIFY(!cancelled.exec(S("select pg_sleep(5)")));
                    QCOMPARE(cancelled.lastError().nativeErrorCode(), S("57014"));
                }
                SqlRun(db, S("rollback"));
            }
            CloseDatabase(S("at-cancel"));
        };
        // Without the filter the driver says it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(S("^Unable to free statement")));
        cancelInATransaction();

        const QtMessageHandler before = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(before);
        InstallDriverFollowUpFilter();
        const auto restore = qScopeGuard([&] { qInstallMessageHandler(before); });
        QTest::failOnWarning(QRegularExpression(S("Unable to free statement")));
        cancelInATransaction();
        QTest::ignoreMessage(QtWarningMsg, "Passed on");
        qWarning("Passed on");
    }
};

QTEST_MAIN(TestAdminTexts)
#include "tst_admintexts.moc"
