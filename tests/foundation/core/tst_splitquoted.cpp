/*
 * Checks how delimited text is split into items, with quotes around items that hold the delimiter.
 * A table of rows gives text, delimiter and expected items, and one test function runs through it.
 * Tab rows go through two functions that must agree, and a separate test changes the quote
 * character.
 */
#include "foundation/core/splitquoted.h"

#include <QTest>

class TestSplitQuoted : public QObject
{
    Q_OBJECT

private slots:
    void splits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("items");

        const QString tab = QStringLiteral("\t");
        // Empty text yields no item at all, whereas a lone tab yields two empty ones.
        QTest::newRow("empty text") << QString() << tab << QStringList();
        QTest::newRow("one item") << QStringLiteral("abc") << tab << QStringList {"abc"};
        QTest::newRow("two tabs between")
            << QStringLiteral("a\t\tb") << tab << QStringList {"a", "", "b"};
        QTest::newRow("tab at end") << QStringLiteral("a\t") << tab << QStringList {"a", ""};
        QTest::newRow("tab at start") << QStringLiteral("\ta") << tab << QStringList {"", "a"};
        QTest::newRow("only a tab") << QStringLiteral("\t") << tab << QStringList {"", ""};
        QTest::newRow("quoted") << QStringLiteral("\"Zimmer-Nr.\"\t0") << tab
                                << QStringList {"Zimmer-Nr.", "0"};
        QTest::newRow("doubled quote")
            << QStringLiteral("\"a\"\"b\"") << tab << QStringList {"a\"b"};
        // The outer quotes enclose the item and the inner pair stands for one quote.
        QTest::newRow("only a doubled quote")
            << QStringLiteral("\"\"\"\"") << tab << QStringList {"\""};
        QTest::newRow("empty quoted") << QStringLiteral("\"\"\tx") << tab << QStringList {"", "x"};
        QTest::newRow("delimiter inside quotes")
            << QStringLiteral("\"a\tb\"\tc") << tab << QStringList {"a\tb", "c"};
        // An unclosed quote runs to the end of the text, so the tab stays data.
        QTest::newRow("quote without end")
            << QStringLiteral("\"a\tb") << tab << QStringList {"a\tb"};
        // The closing quote ends the item even without a delimiter, so b starts an item of its
        // own.
        QTest::newRow("text after closing quote")
            << QStringLiteral("\"a\"b\tc") << tab << QStringList {"a", "b", "c"};
        QTest::newRow("quote inside an item stays")
            << QStringLiteral("a\"b") << tab << QStringList {"a\"b"};
        QTest::newRow("semicolon list") << QStringLiteral("OBJ_NR;RES_NR") << QStringLiteral(";")
                                        << QStringList {"OBJ_NR", "RES_NR"};
        QTest::newRow("blank kept") << QStringLiteral("OBJ_NR; RES_NR") << QStringLiteral(";")
                                    << QStringList {"OBJ_NR", " RES_NR"};
        QTest::newRow("tab is data at semicolons")
            << QStringLiteral("a\tb;c") << QStringLiteral(";") << QStringList {"a\tb", "c"};
        // The literal is broken after \x01 because the a behind it would be read as a further hex
        // digit. The final \r\n adds no empty item, unlike a tab at the end.
        QTest::newRow("control characters skipped") << QStringLiteral("\x01"
                                                                      "a\x02\tb\r\n")
                                                    << tab << QStringList {"a", "b"};
        QTest::newRow("line break ends an item")
            << QStringLiteral("a\nb") << tab << QStringList {"a", "b"};
        QTest::newRow("umlauts") << QStringLiteral("Größe\t\"Maß\"") << tab
                                 << QStringList {"Größe", "Maß"};
    }

    void splits()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, items);
        QCOMPARE(SplitQuotedString(text, delimiter.at(0), u'"'), items);
        // SplitTabText takes no delimiter, so the semicolon rows cannot be put to it.
        if (delimiter == QStringLiteral("\t"))
            QCOMPARE(SplitTabText(text), items);
    }

    void otherQuoteCharacter()
    {
        // Doubling follows the quote character passed in: 'c''d' becomes c'd.
        QCOMPARE(SplitQuotedString(QStringLiteral("'a;b';'c''d'"), u';', u'\''),
                 (QStringList {"a;b", "c'd"}));
    }
};

QTEST_GUILESS_MAIN(TestSplitQuoted)
#include "tst_splitquoted.moc"
