/*
 * Checks the case-insensitive text rules used with SQLite: LIKE matching, with and without an
 * escape character, and the order behind the UNOCASE collation. The LIKE rows and the direct
 * comparisons call the C++ functions alone. The last test goes through an in-memory database on
 * which the functions were registered, and holds its answers against UnicodeNoCaseCompare, so a
 * change to that rule moves both sides of the comparison.
 */
#include "foundation/db/sqliteunicode.h"

#include <QSqlQuery>
#include <QTest>
#include <QUuid>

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
        // An underscore takes exactly one character: "Mller" has none between M and l, so it must
        // fail.
        QTest::newRow("underscore needs one") << "m_ller" << "Mller" << false;
        QTest::newRow("percent anywhere") << "%ll%" << "Müller" << true;
        QTest::newRow("percent empty run") << "müller%" << "Müller" << true;
        // With the first % empty, the second has to stretch over "XaY" before b meets the last
        // character.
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
        // Unescaped, the % would match the last 0 of "1000"; the refusal shows that the backslash
        // took its wildcard meaning away.
        QVERIFY(!UnicodeLike(u"100\\%", u"1000", u'\\'));
    }

    void collation()
    {
        QCOMPARE(UnicodeNoCaseCompare(u"Müller", u"MÜLLER"), 0);
        // By plain character codes "a" (0x61) lies after "A" (0x41), so only a folded comparison
        // gives less here.
        QVERIFY(UnicodeNoCaseCompare(u"abc", u"ABD") < 0);
        QVERIFY(UnicodeNoCaseCompare(u"b", u"A") > 0);
    }

    // The collation SQLite calls decides ASCII keys itself: it must order as the rule does,
    // also where a non-ASCII character comes before, at or after the first difference.
    void sqliteCollationFollowsRule_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("same GUID") << "{0A1B2C3D-0000-4000-8000-00000000000F}" << "{0A1B2C3D-0000-4000-8000-00000000000F}";
        QTest::newRow("GUID case") << "{0a1b2c3d-0000-4000-8000-00000000000f}" << "{0A1B2C3D-0000-4000-8000-00000000000F}";
        QTest::newRow("GUID differs early") << "{1A1B2C3D-0000-4000-8000-00000000000F}" << "{0A1B2C3D-0000-4000-8000-00000000000F}";
        QTest::newRow("prefix shorter") << "Meier" << "MEIER 2";
        // The underscore (0x5F) lies between "B" (0x42) and "b" (0x62), so the result depends on
        // whether letters are folded up or down; the bracket row works alike.
        QTest::newRow("underscore against letter") << "a_b" << "aBb";
        QTest::newRow("bracket against lower") << "[x" << "Ax";
        QTest::newRow("umlaut after difference") << "Abü" << "ACa";
        QTest::newRow("umlaut at difference") << "Mä" << "MZ";
        QTest::newRow("umlaut folded equal") << "MÜLLER" << "müller";
        QTest::newRow("umlaut in longer tail") << "Mu" << "MUü";
        QTest::newRow("empty") << "" << "a";
    }
    void sqliteCollationFollowsRule()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        const QString name = QUuid::createUuid().toString();
        {
            // The handle and the queries end with this block, since removeDatabase below needs a
            // connection nobody holds any more.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            RegisterSqliteUnicode(db);
            // Each pair is also asked in reverse, which catches an order that is not symmetric.
            for (const auto &[x, y] : {std::pair{a, b}, std::pair{b, a}}) {
                QSqlQuery q(db);
                QVERIFY(q.prepare(QStringLiteral("select case when ? < ? collate UNOCASE then -1 "
                                                 "when ? = ? collate UNOCASE then 0 else 1 end")));
                q.addBindValue(x);
                q.addBindValue(y);
                q.addBindValue(x);
                q.addBindValue(y);
                QVERIFY(q.exec() && q.next());
                const int rule = UnicodeNoCaseCompare(x, y);
                // Only the sign of the rule's result counts, so it is brought to the statement's
                // -1, 0 or 1.
                QCOMPARE(q.value(0).toInt(), rule < 0 ? -1 : (rule > 0 ? 1 : 0));
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
};

QTEST_GUILESS_MAIN(TestSqliteUnicode)
#include "tst_sqliteunicode.moc"
