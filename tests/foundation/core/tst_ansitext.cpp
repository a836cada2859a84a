#include "foundation/core/ansitext.h"

#include <QTest>

class TestAnsiText : public QObject
{
    Q_OBJECT

private slots:
    void everyByteComesBack()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = FromAnsi(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(ToAnsi(text), all);
        QVERIFY(IsAnsiText(text));
    }

    void germanLettersAndTheEuroTakeOneByte_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("umlauts") << QStringLiteral("ÄÖÜäöü")
                                 << QByteArray("\xc4\xd6\xdc\xe4\xf6\xfc");
        QTest::newRow("sharp s") << QStringLiteral("ß") << QByteArray("\xdf");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80");
        QTest::newRow("quotes") << QStringLiteral("„“") << QByteArray("\x84\x93");
        QTest::newRow("ascii") << QStringLiteral("ADMIN 303") << QByteArray("ADMIN 303");
    }
    void germanLettersAndTheEuroTakeOneByte()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ToAnsi(text), bytes);
        QCOMPARE(FromAnsi(bytes), text);
    }

    void lettersOutsideTheCodePage()
    {
        QVERIFY(!IsAnsiText(QStringLiteral("Łódź")));
        QVERIFY(!IsAnsiText(QStringLiteral("😀")));
        QCOMPARE(ToAnsi(QStringLiteral("Ł")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAnsiText)
#include "tst_ansitext.moc"
