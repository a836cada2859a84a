// What a database error says and means: a lost connection is told in German with the driver's
// text as its detail, and is noted so that the reconnect question can follow.

#include "foundation/db/dberror.h"

#include <QSqlError>
#include <QTest>

class TestDbErrorText : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SetConnectionLostNotice(nullptr); }

    void classified_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("noted");
        const int conn = QSqlError::ConnectionError, stmt = QSqlError::StatementError;
        QTest::newRow("server terminated the session")
            << "57P01" << stmt << true << false << true << false << true;
        QTest::newRow("connection failure")
            << "08006" << conn << true << false << true << false << true;
        QTest::newRow("driver: connection error, no code")
            << "" << conn << true << false << true << false << true;
        QTest::newRow("handle closed") << "" << stmt << false << false << true << false << true;
        QTest::newRow("statement timeout: server silent")
            << "57014" << stmt << true << false << true << false << true;
        QTest::newRow("lock timeout") << "55P03" << stmt << true << false << false << true << false;
        QTest::newRow("syntax error")
            << "42601" << stmt << true << false << false << false << false;
        QTest::newRow("sqlite busy, marked as connection error")
            << "5" << conn << true << false << false << true << false;
        QTest::newRow("sqlite busy snapshot")
            << "517" << conn << true << false << false << true << false;
        QTest::newRow("sqlite constraint")
            << "19" << conn << true << false << false << false << false;
        QTest::newRow("opening refused")
            << "08001" << conn << false << true << true << false << false;
    }
    void classified()
    {
        QFETCH(QString, code);
        QFETCH(int, type);
        QFETCH(bool, open);
        QFETCH(bool, opening);
        QFETCH(bool, lost);
        QFETCH(bool, busy);
        QFETCH(bool, noted);
        int notices = 0;
        SetConnectionLostNotice([&] { ++notices; });
        const QString raw
            = QStringLiteral("FATAL:  terminating connection due to administrator command");
        const EDatabaseError e = EDatabaseError::FromSqlError(
            QSqlError(QString(), raw, QSqlError::ErrorType(type), code), open, opening);
        QCOMPARE(e.ConnectionLost(), lost);
        QCOMPARE(e.Busy(), busy);
        QCOMPARE(notices, noted ? 1 : 0);
        // A lost connection is told in one German sentence, the driver's text (English, with
        // tabs and codes) kept apart as its details; a busy database is told in German, the
        // server's words its details as well. A cancelled statement is handled alike, but its
        // connection stands, and the sentence says what happened.
        if (lost && !opening) {
            QCOMPARE(e.Message(),
                     code == u"57014"
                         ? QStringLiteral("Der Datenbankserver hat die Anweisung abgebrochen "
                                          "(Zeitüberschreitung oder durch einen Administrator).")
                         : QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen."));
            QCOMPARE(ExceptionText(e), e.Message());
            QCOMPARE(ExceptionDetails(e), raw);
        } else if (busy)
            QVERIFY2(e.Message().contains(QStringLiteral("belegt")), qPrintable(e.Message()));
        else
            QCOMPARE(e.Message(), raw);
        if (!(lost && !opening))
            QCOMPARE(ExceptionDetails(e), busy ? raw : QString());
    }

    // A refusal by one of the program's own rules is told in the rule's sentence on both
    // databases; the server's words stay as the details. Another refusal keeps its text.
    void ownRuleRefusal_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("own");
        const QString rule = QStringLiteral("Ein Kassenabschluss kann nicht geändert werden.");
        QTest::newRow("server")
            << "P0001"
            << QStringLiteral("ERROR:  %1\nCONTEXT:  PL/pgSQL function kassenabschluss_aendern() line 3 at "
                              "RAISE\n(P0001)").arg(rule)
            << true;
        QTest::newRow("server, German messages")
            << "P0001" << QStringLiteral("FEHLER:  %1\nKONTEXT:  PL/pgSQL-Funktion kassenabschluss_aendern()").arg(rule)
            << true;
        QTest::newRow("embedded") << "19" << rule << true;
        QTest::newRow("embedded, extended code") << "1811" << rule << true;
        QTest::newRow("server, another raise")
            << "P0001" << QStringLiteral("ERROR:  Fremde Regel.\n(P0001)") << false;
        QTest::newRow("embedded, another constraint")
            << "19" << QStringLiteral("UNIQUE constraint failed: KASSE.KS_NR") << false;
        QTest::newRow("server, the sentence under another code")
            << "23505" << QStringLiteral("ERROR:  %1").arg(rule) << false;
    }
    void ownRuleRefusal()
    {
        QFETCH(QString, code);
        QFETCH(QString, raw);
        QFETCH(bool, own);
        const EDatabaseError e = EDatabaseError::FromSqlError(
            QSqlError(QString(), raw, QSqlError::StatementError, code), true);
        QVERIFY(!e.ConnectionLost());
        if (own) {
            QCOMPARE(ExceptionText(e), QStringLiteral("Ein Kassenabschluss kann nicht geändert werden."));
            QCOMPARE(ExceptionDetails(e), raw == ExceptionText(e) ? QString() : raw);
        } else {
            QCOMPARE(ExceptionText(e), raw);
            QCOMPARE(ExceptionDetails(e), QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestDbErrorText)
#include "tst_dberrortext.moc"
