// One case-insensitive rule on both databases: the same table of pairs gives the same answers
// for equality, LIKE, the text columns' order, upper() and lower().

#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/schema.h"
#include "foundation/db/sqliteunicode.h"

#include <QSqlError>
#include <QTest>

GASTRION_DB_TEST

namespace {
const QString kTable = QStringLiteral(R"(
TABLE CASEPAIR NODD
KEY CP_NR
COL CP_NR  integer
COL CP_A   string(40)
COL CP_B   string(40)
)");
} // namespace

class TestTextCase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void pairs_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("beginsWith"); // a LIKE b || '%'
        QTest::addColumn<QString>("upperA");
        QTest::addColumn<QString>("lowerA");
        QTest::newRow("ascii") << "Seehof"
                               << "SEEHOF" << true << true << "SEEHOF"
                               << "seehof";
        QTest::newRow("umlauts") << "Müller"
                                 << "MÜLLER" << true << true << "MÜLLER"
                                 << "müller";
        QTest::newRow("sharp s keeps its form") << "Weiß"
                                                << "WEIß" << true << true << "WEIß"
                                                << "weiß";
        QTest::newRow("sharp s is no double s") << "Weiß"
                                                << "WEISS" << false << false << "WEIß"
                                                << "weiß";
        QTest::newRow("double s is no sharp s") << "weiss"
                                                << "Weiß" << false << false << "WEISS"
                                                << "weiss";
        QTest::newRow("capital sharp s") << "GROẞ"
                                         << "groß" << true << true << "GROẞ"
                                         << "groß";
        QTest::newRow("begins with sharp s") << "Straße"
                                             << "STRAß" << false << true << "STRAßE"
                                             << "straße";
        QTest::newRow("no ss for sharp s prefix") << "Straße"
                                                  << "strass" << false << false << "STRAßE"
                                                  << "straße";
        QTest::newRow("ligature keeps its form") << "ﬁsch"
                                                 << "FISCH" << false << false << "ﬁSCH"
                                                 << "ﬁsch";
        QTest::newRow("accents") << "Café"
                                 << "CAFÉ" << true << true << "CAFÉ"
                                 << "café";
        QTest::newRow("greek") << "Ωμέγα"
                               << "ΩΜΈΓΑ" << true << true << "ΩΜΈΓΑ"
                               << "ωμέγα";
        QTest::newRow("prefix only") << "Müllerstraße"
                                     << "müller" << false << true << "MÜLLERSTRAßE"
                                     << "müllerstraße";
    }
    void pairs()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QFETCH(bool, beginsWith);
        QFETCH(QString, upperA);
        QFETCH(QString, lowerA);
        TTestDataModule m(kTable);
        TQueryRunner run(m.Conn());
        run.Insert(a, b);
        QSqlQuery q(m.Conn());
        QVERIFY(q.prepare(QStringLiteral(
            "select case when CP_A = CP_B then 1 else 0 end, "
            "case when CP_A like CP_B || '%' then 1 else 0 end, upper(CP_A), lower(CP_A), "
            "(select count(*) from CASEPAIR where CP_B = :A) from CASEPAIR")));
        q.bindValue(QStringLiteral(":A"), a);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toInt() == 1, equal);
        QCOMPARE(q.value(1).toInt() == 1, beginsWith);
        QCOMPARE(q.value(2).toString(), upperA);
        QCOMPARE(q.value(3).toString(), lowerA);
        // A bound value compares by the same rule as a column.
        QCOMPARE(q.value(4).toInt() == 1, equal);
        // The program's own helpers agree with the database.
        QCOMPARE(UnicodeUpper(a), upperA);
        QCOMPARE(UnicodeLower(a), lowerA);
        QCOMPARE(UnicodeNoCaseCompare(a, b) == 0, equal);
        QCOMPARE(UnicodeLike(b + u'%', a), beginsWith);
    }

    // A fixed table of characters and their lower and upper case, as the program's rule has
    // them (PostgreSQL's in a C.UTF-8 database): C++, the database's lower(), upper() and its
    // comparison of text columns (SQLite's collation, PostgreSQL's citext) all give them. "İ"
    // lowers to "i" but stays itself in upper case; nothing changes length.
    void caseTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<bool>("upperIsSame"); // the upper case compares equal to the text
        QTest::newRow("I with dot above") << S("\u0130") << S("i") << S("\u0130") << true;
        QTest::newRow("I with dot above in a word")
            << S("\u0130stanbul") << S("istanbul") << S("\u0130STANBUL") << true;
        QTest::newRow("I") << S("I") << S("i") << S("I") << true;
        QTest::newRow("dotless i") << S("\u0131") << S("\u0131") << S("I") << false;
        QTest::newRow("capital sharp s") << S("\u1E9E") << S("\u00DF") << S("\u1E9E") << true;
        QTest::newRow("sharp s") << S("\u00DF") << S("\u00DF") << S("\u00DF") << true;
        QTest::newRow("sigma") << S("\u03A3") << S("\u03C3") << S("\u03A3") << true;
        QTest::newRow("final sigma") << S("\u03C2") << S("\u03C2") << S("\u03A3") << false;
        QTest::newRow("Kelvin sign") << S("\u212A") << S("k") << S("\u212A") << true;
        QTest::newRow("Angstrom sign") << S("\u212B") << S("\u00E5") << S("\u212B") << true;
        QTest::newRow("full-width A") << S("\uFF21") << S("\uFF41") << S("\uFF21") << true;
        QTest::newRow("Deseret") << QString::fromUcs4(U"\U00010400")
                                 << QString::fromUcs4(U"\U00010428")
                                 << QString::fromUcs4(U"\U00010400") << true;
        QTest::newRow("Cherokee") << S("\u13A0") << S("\uAB70") << S("\u13A0") << true;
        QTest::newRow("title case dz") << S("\u01C5") << S("\u01C6") << S("\u01C4") << true;
    }
    void caseTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(bool, upperIsSame);
        QCOMPARE(UnicodeLower(text), lower);
        QCOMPARE(UnicodeUpper(text), upper);
        QCOMPARE(UnicodeNoCaseCompare(text, lower), 0);
        QCOMPARE(UnicodeNoCaseCompare(upper, text) == 0, upperIsSame);
        TTestDataModule m(kTable);
        TQueryRunner run(m.Conn());
        run.Insert(text, lower);
        run.Insert(upper, text);
        QSqlQuery q(m.Conn());
        QVERIFY(q.prepare(S("select lower(CP_A), upper(CP_A), "
                            "case when CP_A = CP_B then 1 else 0 end, "
                            "(select count(*) from CASEPAIR where CP_A = :LOWER) "
                            "from CASEPAIR order by CP_NR")));
        q.bindValue(S(":LOWER"), lower);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toString(), lower);
        QCOMPARE(q.value(1).toString(), upper);
        QCOMPARE(q.value(2).toInt(), 1);
        // The text, and its upper case where that compares equal.
        QCOMPARE(q.value(3).toInt(), upperIsSame ? 2 : 1);
        QVERIFY2(q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(q.value(2).toInt() == 1, upperIsSame);
    }

    // A leading U+FEFF is a character like any other: the database's functions keep it where
    // they decode the text, and text with it is not the text without it.
    void leadingByteOrderMarkStays()
    {
        TTestDataModule m(kTable);
        const TDbKind kind = DbKindOf(m.Conn());
        // Made in the statement: a bound text loses a leading one to SQLite's driver binding,
        // and one read back to PostgreSQL's driver, so the statement compares it too.
        const QString mark = kind == TDbKind::Postgres ? S("chr(65279)") : S("char(65279)");
        const QString marked = kind == TDbKind::Postgres ? S("(%1 || 'BK')::citext").arg(mark)
                                                         : S("(%1 || 'BK')").arg(mark);
        QSqlQuery q(m.Conn());
        QVERIFY2(q.exec(S("select case when lower(%1) = %3 || 'bk' then 1 else 0 end, "
                          "case when %1 = 'bk' then 1 else 0 end, "
                          "case when %2 = 'bk' then 1 else 0 end, "
                          "case when %1 like 'bk%' then 1 else 0 end")
                            .arg(marked, TSchema::TrimmedSql(kind, marked), mark))
                     && q.next(),
                 qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toInt(), 0);
        QCOMPARE(q.value(3).toInt(), 0);
        QVERIFY(UnicodeNoCaseCompare(QChar(0xFEFF) + S("BK"), S("bk")) != 0);
    }

    void orderIgnoresCase()
    {
        TTestDataModule m(kTable);
        TQueryRunner run(m.Conn());
        const QStringList names {QStringLiteral("zander"), QStringLiteral("Äpfel"),
                                 QStringLiteral("apfel"),  QStringLiteral("Ärger"),
                                 QStringLiteral("ÖL"),     QStringLiteral("Berg")};
        for (const QString &n : names)
            run.Insert(n, QString());
        QSqlQuery q(m.Conn());
        QVERIFY(q.exec(QStringLiteral("select CP_A from CASEPAIR order by CP_A, CP_NR")));
        QStringList found;
        while (q.next())
            found << q.value(0).toString();
        QStringList expected = names;
        std::stable_sort(expected.begin(), expected.end(), [](const QString &x, const QString &y) {
            return UnicodeNoCaseCompare(x, y) < 0;
        });
        QCOMPARE(found, expected);
        QCOMPARE(found.first(), QStringLiteral("apfel"));
        QCOMPARE(found.last(), QStringLiteral("ÖL"));
    }

    // The one set of surrounding space is Unicode's White_Space, nothing more.
    void whiteSpaceIsUnicodesSet()
    {
        QList<char16_t> expected {0x0085, 0x00A0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
        for (char16_t c = 0x0009; c <= 0x000D; ++c)
            expected << c;
        expected << 0x0020;
        for (char16_t c = 0x2000; c <= 0x200A; ++c)
            expected << c;
        const QString space = UnicodeWhiteSpace();
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            const QChar ch {char16_t(c)};
            if (ch.isSurrogate())
                continue;
            QVERIFY2(space.contains(ch) == expected.contains(char16_t(c)),
                     qPrintable(QString::number(c, 16)));
        }
        QCOMPARE(space.size(), expected.size());
    }

    // Text compared trimmed loses the same surrounding space in C++ and in either database's
    // expression (TSchema::TrimmedSql), and then compares by the one case rule; inner space
    // and what is no White_Space stay. A bound value compares alike.
    void trimmedComparisonIsOneRule()
    {
        struct TCase
        {
            QString a, b;
            bool same;
        };
        QList<TCase> cases;
        for (const QChar c : UnicodeWhiteSpace())
            cases.append({QString(c) + S("Bk-4711") + c, S("bK-4711"), true});
        cases.append({S("\u3000\u00A0 BK-4711\t\u2029"), S("bk-4711"), true});
        cases.append({S("BK-4711\u200B"), S("BK-4711"), false}); // zero width space
        // A byte order mark (at the end: the drivers take a leading one for the text's own).
        cases.append({S("BK-4711") + QChar(0xFEFF), S("BK-4711"), false});
        cases.append({S("BK 4711"), S("BK-4711"), false});
        cases.append({S("BK\u00A04711"), S("BK4711"), false}); // inner space stays
        cases.append({S(" Weiß "), S("WEISS"), false}); // the case rule, nothing beyond
        cases.append({S(" Weiß "), S("WEIß"), true});
        TTestDataModule m(kTable);
        TQueryRunner run(m.Conn());
        for (const TCase &c : cases)
            run.Insert(c.a, c.b);
        const TDbKind kind = DbKindOf(m.Conn());
        QSqlQuery q(m.Conn());
        QVERIFY(q.prepare(
            QStringLiteral("select CP_NR, case when %1 = %2 then 1 else 0 end, "
                           "case when %1 = :B then 1 else 0 end, CP_A from "
                           "CASEPAIR where CP_NR = :NR")
                .arg(TSchema::TrimmedSql(kind, S("CP_A")), TSchema::TrimmedSql(kind, S("CP_B")))));
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const TCase &c = cases.at(i);
            const QString label = QString::number(i) + u' ' + c.a.toUtf8().toHex();
            QVERIFY2((UnicodeNoCaseCompare(UnicodeTrimmed(c.a), UnicodeTrimmed(c.b)) == 0)
                         == c.same,
                     qPrintable(label));
            q.bindValue(QStringLiteral(":B"), UnicodeTrimmed(c.b));
            q.bindValue(QStringLiteral(":NR"), int(i + 1));
            QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
            QVERIFY2((q.value(1).toInt() == 1) == c.same, qPrintable(label));
            QVERIFY2((q.value(2).toInt() == 1) == c.same, qPrintable(label));
            // The stored value stays as written.
            QCOMPARE(q.value(3).toString(), c.a);
        }
    }

private:
    struct TQueryRunner
    {
        explicit TQueryRunner(const QSqlDatabase &db) : q(db)
        {
            q.prepare(
                QStringLiteral("insert into CASEPAIR (CP_NR, CP_A, CP_B) values (:NR, :A, :B)"));
        }
        void Insert(const QString &a, const QString &b)
        {
            q.bindValue(QStringLiteral(":NR"), ++nr);
            q.bindValue(QStringLiteral(":A"), a);
            q.bindValue(QStringLiteral(":B"), b);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QSqlQuery q;
        int nr = 0;
    };
};

QTEST_MAIN(TestTextCase)
#include "tst_textcase.moc"
