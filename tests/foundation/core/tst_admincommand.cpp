/*
 * Checks how command lines for the administrator are quoted, by letting a real shell read them
 * back instead of comparing with expected quotes. ShellWord quotes a single word and AdminCommand
 * builds a whole line; ShellWords is the counterpart that splits a line the way /bin/sh does.
 */
#include "foundation/core/admincommand.h"

#include <QProcess>
#include <QTest>

// What a POSIX shell makes of a command line: its words, one a line.
static QStringList ShellWords(const QString &line)
{
    QProcess sh;
    // printf repeats its format for each argument, which gives one line per word.
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' ") + line});
    if (!sh.waitForFinished(30000) || sh.exitCode() != 0)
        return {QStringLiteral("sh failed: ") + QString::fromUtf8(sh.readAllStandardError())};
    QString out = QString::fromUtf8(sh.readAllStandardOutput());
    // The last newline would otherwise count as one more empty word: an empty word and "x" print
    // "\nx\n", which becomes "\nx" and splits into "" and "x".
    out.chop(1);
    return out.split(u'\n');
}

class TestAdminCommand : public QObject
{
    Q_OBJECT

private slots:
    // Each word comes back from the shell as it was; a plain one is printed as it stands.
    void theShellReadsTheWordBack_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("plain");
        QTest::newRow("plain name") << QStringLiteral("Nord_alt_0a0b0c0d") << true;
        QTest::newRow("zone") << QStringLiteral("America/Port-au-Prince") << true;
        QTest::newRow("zone with sign") << QStringLiteral("Etc/GMT+1") << true;
        QTest::newRow("equals sign") << QStringLiteral("Hotel=Nord") << true;
        QTest::newRow("blank") << QStringLiteral("Hotel Nord_alt_0a0b0c0d") << false;
        QTest::newRow("umlauts") << QStringLiteral("Groß Ü") << false;
        QTest::newRow("dollars") << QStringLiteral("h$$s") << false;
        QTest::newRow("double quote") << QStringLiteral("a\"b") << false;
        QTest::newRow("single quote") << QStringLiteral("it's") << false;
        QTest::newRow("only quotes") << QStringLiteral("''") << false;
        QTest::newRow("percent and blank") << QStringLiteral("%1 %2") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\nb") << false;
        QTest::newRow("glob and tilde") << QStringLiteral("~/*") << false;
        QTest::newRow("command substitution") << QStringLiteral("$(id)`id`;|&<>") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void theShellReadsTheWordBack()
    {
        QFETCH(QString, word);
        QFETCH(bool, plain);
        const QString quoted = ShellWord(word);
        // Both directions count: a plain word must stay unquoted, any other must change.
        QCOMPARE(quoted == word, plain);
        // The second word shows that the first ends where it should. An empty word left unquoted
        // would vanish and leave "x" alone.
        QCOMPARE(ShellWords(quoted + u' ' + ShellWord(QStringLiteral("x"))),
                 QStringList({word, QStringLiteral("x")}));
    }

    void theCommandNamesTheProgram()
    {
        // Quotes go around the word with the blank only, not around the line.
        QCOMPARE(AdminCommand({QStringLiteral("drop"), QStringLiteral("Hotel Nord_alt_0a0b0c0d")}),
                 QStringLiteral("gastrion-admin drop 'Hotel Nord_alt_0a0b0c0d'"));
        QCOMPARE(AdminCommand({QStringLiteral("zeitzone"), QStringLiteral("Europe/Berlin")}),
                 QStringLiteral("gastrion-admin zeitzone Europe/Berlin"));
    }
};

QTEST_MAIN(TestAdminCommand)
#include "tst_admincommand.moc"
