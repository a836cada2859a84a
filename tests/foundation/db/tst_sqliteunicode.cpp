#include "foundation/db/sqliteunicode.h"

#include <QTest>

class TestSqliteUnicode : public QObject
{
    Q_OBJECT

private slots:
    void like_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        QTest::newRow("umlaut prefix") << "mül%" << "MÜLLER" << true;
        QTest::newRow("exact folded") << "ärger" << "ÄRGER" << true;
        QTest::newRow("underscore") << "m_ller" << "Müller" << true;
        QTest::newRow("underscore needs one") << "m_ller" << "Mller" << false;
        QTest::newRow("percent anywhere") << "%ll%" << "Müller" << true;
        QTest::newRow("percent empty run") << "müller%" << "Müller" << true;
        QTest::newRow("backtracking") << "%a%b" << "aXaYb" << true;
        QTest::newRow("no match") << "schmidt" << "Schmitt" << false;
        QTest::newRow("trailing text") << "mül" << "Müller" << false;
        QTest::newRow("empty pattern") << "" << "" << true;
    }
    void like()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(UnicodeLike(pattern, text), match);
    }

    void likeWithEscape()
    {
        QVERIFY(UnicodeLike(u"100\\%", u"100%", u'\\'));
        QVERIFY(!UnicodeLike(u"100\\%", u"1000", u'\\'));
    }

    void collation()
    {
        QCOMPARE(UnicodeNoCaseCompare(u"Müller", u"MÜLLER"), 0);
        QVERIFY(UnicodeNoCaseCompare(u"abc", u"ABD") < 0);
        QVERIFY(UnicodeNoCaseCompare(u"b", u"A") > 0);
    }
};

QTEST_GUILESS_MAIN(TestSqliteUnicode)
#include "tst_sqliteunicode.moc"
