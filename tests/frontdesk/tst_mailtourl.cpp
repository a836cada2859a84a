/*
 * Checks that MailToUrl() turns address, subject and text into a mailto URL whose fields cannot be
 * broken up by special characters in the input. Each row gives the exact encoded URL and the
 * subject a mail program would read back from it.
 */
#include "frontdesk/mailtourl.h"

#include <QTest>

class TestMailToUrl : public QObject
{
    Q_OBJECT

private slots:
    void Url_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("betreff");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("subject"); // as the mail program reads it back
        QTest::newRow("address only, trimmed")
            << " gast@example.org " << "" << "" << "mailto:gast@example.org" << "";
        QTest::newRow("an ampersand in the subject adds no field")
            << "gast@example.org" << "Zimmer & Frühstück&body=x" << ""
            << "mailto:gast@example.org?subject=Zimmer%20%26%20Fr%C3%BChst%C3%BCck%26body%3Dx"
            << "Zimmer & Frühstück&body=x";
        // Blanks around the subject are trimmed. The line break in the text is kept as %0D%0A.
        QTest::newRow("subject and text")
            << "gast@example.org" << " Ihre Buchung " << "Guten Tag,\r\nbis bald"
            << "mailto:gast@example.org?subject=Ihre%20Buchung&body=Guten%20Tag%2C%0D%0Abis%20bald"
            << "Ihre Buchung";
        // A subject of blanks counts as none, so its field is left out and body follows the
        // question mark directly.
        QTest::newRow("text without subject starts the fields")
            << "gast@example.org" << "  " << "Hallo"
            << "mailto:gast@example.org?body=Hallo" << "";
        // The @ stays readable, while ? and = are encoded so that the address cannot start the
        // query.
        QTest::newRow("a question mark in the address stays part of it")
            << "a?subject=x@example.org" << "" << ""
            << "mailto:a%3Fsubject%3Dx@example.org" << "";
        QTest::newRow("hash and percent stay text")
            << "gast@example.org" << "100 % #1" << ""
            << "mailto:gast@example.org?subject=100%20%25%20%231" << "100 % #1";
    }
    void Url()
    {
        QFETCH(QString, adresse);
        QFETCH(QString, betreff);
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, subject);
        const QUrl made = MailToUrl(adresse, betreff, text);
        QVERIFY(made.isValid());
        QCOMPARE(QString::fromLatin1(made.toEncoded()), url);
        // The query holds the fields given, and no others.
        QString readBack;
        // Splitting the encoded query is what makes this work: an ampersand inside a value is
        // still %26 there, so only real separators split. The 8 is the length of "subject=".
        for (const QString &field : made.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts))
            if (field.startsWith(QStringLiteral("subject=")))
                readBack = QUrl::fromPercentEncoding(field.mid(8).toLatin1());
        QCOMPARE(readBack, subject);
        // Subject and body are the only fields, so one separator is the most there can be.
        QVERIFY(made.query(QUrl::FullyEncoded).count(u'&') <= 1);
    }
};

// Building a URL needs no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestMailToUrl)
#include "tst_mailtourl.moc"
