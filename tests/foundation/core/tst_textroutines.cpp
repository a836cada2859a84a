/*
 * Checks that text is cut in two at the first occurrence of a separator, which itself is dropped
 * whole, and that the right part is empty where nothing follows.
 */
#include "foundation/core/textroutines.h"

#include <QTest>

class TestTextRoutines : public QObject
{
    Q_OBJECT

private slots:
    void splitAtSeparator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("first dot") << "bericht.neu.lst" << "." << "bericht" << "neu.lst";
        QTest::newRow("no separator") << "bericht" << "." << "bericht" << "";
        QTest::newRow("separator last") << "bericht." << "." << "bericht" << "";
        QTest::newRow("longer separator") << "a::b::c" << "::" << "a" << "b::c";
        QTest::newRow("empty text") << "" << "." << "" << "";
    }
    void splitAtSeparator()
    {
        QFETCH(QString, text);
        QFETCH(QString, sep);
        QFETCH(QString, left);
        QFETCH(QString, right);
        // Both results start with a value no row expects, so a call that leaves one of them
        // untouched fails, for instance the right part when the separator is absent.
        QString l = QStringLiteral("alt"), r = QStringLiteral("alt");
        SplitAtSeparator(text, sep, l, r);
        QCOMPARE(l, left);
        QCOMPARE(r, right);
    }
};

QTEST_GUILESS_MAIN(TestTextRoutines)
#include "tst_textroutines.moc"
