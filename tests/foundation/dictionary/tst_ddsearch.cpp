/*
 * Checks the search over a dictionary table: which rows a set of criteria finds, in which order,
 * and what SQL text and parameters are built on the way. One test database with seven rows is set
 * up before the first test and shared by the rest, together with the table description read from
 * it. The data-driven test and the sorting test build a query, run it and compare row numbers,
 * while the others look at statements, presets and offered columns without running the search.
 */
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddsearch.h"

#include <QRegularExpression>
#include <QTest>

GASTRION_DB_TEST

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// ST_KURZ is only three characters wide, so a short search text can fill it completely. ST_INTERN
// is visible but lacks the search mark, which leaves six of the seven columns searchable.
const QString kSearchTables = S(R"(
TABLE SUCHTEST
KEY ST_NR
COL ST_NR     integer     "Nummer"  visible search
COL ST_NAME   string(10)  "Name"    visible search
COL ST_ORT    string(20)  "Ort"     visible search
COL ST_MENGE  integer     "Menge"   visible search
COL ST_KURZ   string(3)   "Kürzel"  visible search
COL ST_DATUM  date        "Datum"   visible search
COL ST_INTERN string(10)  "Intern"  visible
)");

QStringList FoundRows()
{
    const char *rows[] = {
        "1, 'MÜLLER', 'Köln', 5, 'ABC', '2026-01-10'",
        "2, 'Müllermann', 'Bonn', 7, 'ABD', '2026-02-10'",
        "3, 'Meier', 'Köln', 10, 'XYZ', '2026-03-10'",
        "4, 'O''Brien', 'Bonn', 15, 'XYZ', '2026-04-10'",
        "5, '100% Bio', 'Köln', 20, 'XYZ', '2026-05-10'",
        "6, 'A_B', 'Bonn', 25, 'XYZ', '2026-06-10'",
        "7, 'AXB', 'Köln', 0, 'XYZ', '2026-07-10'",
    };
    QStringList sql;
    // The pattern turns a quoted day such as '2026-01-10' into '2026-01-10 00:00:00.000', so the
    // stored dates carry a midnight time. There is a single arg call, so the percent sign in row 5
    // stays ordinary text.
    for (const char *r : rows)
        sql << S("insert into SUCHTEST (ST_NR, ST_NAME, ST_ORT, ST_MENGE, ST_KURZ, ST_DATUM) "
                 "values (%1)")
                   .arg(S(r).replace(QRegularExpression(QStringLiteral("'(\\d{4}-\\d\\d-\\d\\d)'")),
                                     QStringLiteral("'\\1 00:00:00.000'")));
    // A table with a password, which the dictionary here offers to the search.
    sql << S("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Active, OV_SSL) "
             "values (1, 'portal-user', 'ov-geheim', 0, 1)")
        << S("update DD set DD_VISIBLE = 1, DD_SEARCH = 1 where DD_TBLNAME = 'ONVARA'");
    return sql;
}

using Criteria = QList<TSearchCriterion>;
using Keys = QList<int>;

TSearchCriterion C(const char *field, int constr, const QVariant &value)
{
    return {QString::fromLatin1(field), constr, value};
}

QVariant Day(int y, int m, int d)
{
    return QVariant::fromValue(TDateTime::fromDate(QDate(y, m, d)));
}

// Values for the constr member of a criterion. GE has two meanings: on a text column it becomes
// "begins with" (a like), on a number or date it is >=. GT on a text column stays a comparison.
const int EQ = 0, GE = 1, GT = 2, LT = 3, LE = 4;

// Binds the parameters the builder returned beside the SQL, then collects ST_NR in the order the
// rows arrive. Comparing the list therefore checks the sort order as well as the selection.
Keys Found(const TSearchQuery &query)
{
    TQuery q(DDBasic->cnBasis, query.Sql);
    for (auto it = query.Params.cbegin(); it != query.Params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    Keys keys;
    for (; !q.Eof(); q.Next())
        keys << q.AsInteger(QStringLiteral("ST_NR"));
    return keys;
}

} // namespace

class TestDDSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come first, because the next lines need a database. After a skip m_db stays empty,
        // and resetting it in cleanupTestCase does nothing.
        SKIP_WITHOUT_DATABASE();
        m_db = std::make_unique<TTestDataModule>(kSearchTables, FoundRows());
        DDBasic->GetTableDesc(QStringLiteral("SUCHTEST"), m_desc);
    }
    void cleanupTestCase() { m_db.reset(); }

    void findsTheRows_data()
    {
        QTest::addColumn<Criteria>("criteria");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<Keys>("keys");

        QTest::newRow("no criterion: every row")
            << Criteria {} << QString() << Keys {1, 2, 3, 4, 5, 6, 7};
        // Zero, an empty text and an empty date count as not filled in. Row 7 really holds the
        // amount 0, yet an equality with 0 does not single it out: all seven rows come back.
        QTest::newRow("absent values add nothing")
            << Criteria {C("ST_MENGE", EQ, 0), C("ST_NAME", GE, QString()),
                         C("ST_DATUM", EQ, QVariant::fromValue(TDateTime()))}
            << QString() << Keys {1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("begins with, umlaut in either case")
            << Criteria {C("ST_NAME", GE, S("mül"))} << QString() << Keys {1, 2};
        QTest::newRow("equal ignores case")
            << Criteria {C("ST_NAME", EQ, S("müller"))} << QString() << Keys {1};
        // Limits on one column are joined with AND: 10 <= amount < 20 leaves 10 and 15, rows 3 and
        // 4.
        QTest::newRow("two limits both hold")
            << Criteria {C("ST_MENGE", GE, 10), C("ST_MENGE", LT, 20)} << QString() << Keys {3, 4};
        QTest::newRow("two alternatives either holds")
            << Criteria {C("ST_MENGE", EQ, 5), C("ST_MENGE", EQ, 7)} << QString() << Keys {1, 2};
        // An equality on a column is an alternative to its limits, so this reads "5 or more than
        // 10". Amounts 5, 15, 20 and 25 match, and row 3 with exactly 10 does not. Joined with
        // AND, nothing could match.
        QTest::newRow("alternative or limit")
            << Criteria {C("ST_MENGE", EQ, 5), C("ST_MENGE", GT, 10)} << QString()
            << Keys {1, 4, 5, 6};
        QTest::newRow("two columns both hold")
            << Criteria {C("ST_ORT", GE, S("KÖLN")), C("ST_MENGE", GE, 10)} << QString()
            << Keys {3, 5};
        // Both ST_MENGE criteria form one group although ST_ORT stands between them: (5 or more
        // than 20) and Bonn. Row 1 has the amount 5 but lies in Köln, so it would slip in if the
        // group lost its parentheses.
        QTest::newRow("grouped column beside another")
            << Criteria {C("ST_MENGE", EQ, 5), C("ST_ORT", GE, S("bonn")), C("ST_MENGE", GT, 20)}
            << QString() << Keys {6};
        QTest::newRow("less or equal")
            << Criteria {C("ST_MENGE", LE, 7)} << QString() << Keys {1, 2, 7};
        QTest::newRow("quote is literal")
            << Criteria {C("ST_NAME", GE, S("O'B"))} << QString() << Keys {4};
        QTest::newRow("quote alone") << Criteria {C("ST_NAME", EQ, S("'"))} << QString() << Keys {};
        QTest::newRow("percent is a wildcard")
            << Criteria {C("ST_NAME", GE, S("100%"))} << QString() << Keys {5};
        // The underscore stands for one arbitrary character, so "A_" finds both A_B and AXB.
        QTest::newRow("underscore is a wildcard")
            << Criteria {C("ST_NAME", GE, S("A_"))} << QString() << Keys {6, 7};
        QTest::newRow("shorter than the column: begins with")
            << Criteria {C("ST_KURZ", GE, S("ab"))} << QString() << Keys {1, 2};
        // A text that fills the column gets no trailing percent sign: "abc" finds only ABC, while
        // "ab" in the case before also finds ABD.
        QTest::newRow("as long as the column: no wildcard added")
            << Criteria {C("ST_KURZ", GE, S("abc"))} << QString() << Keys {1};
        QTest::newRow("date limit")
            << Criteria {C("ST_DATUM", GE, Day(2026, 6, 1))} << QString() << Keys {6, 7};
        QTest::newRow("date equal")
            << Criteria {C("ST_DATUM", EQ, Day(2026, 3, 10))} << QString() << Keys {3};
        QTest::newRow("greater than on a text column compares")
            << Criteria {C("ST_KURZ", GT, S("ABC"))} << QString() << Keys {2, 3, 4, 5, 6, 7};
        QTest::newRow("filter alone") << Criteria {} << S("ST_MENGE < 10") << Keys {1, 2, 7};
        QTest::newRow("filter and criteria")
            << Criteria {C("ST_ORT", EQ, S("köln"))} << S("ST_MENGE < 10") << Keys {1, 7};
        // A field name missing from the table description is dropped without an error, so the
        // search is as wide as with no criterion.
        QTest::newRow("column not described is ignored")
            << Criteria {C("ST_FEHLT", EQ, 1)} << QString() << Keys {1, 2, 3, 4, 5, 6, 7};
    }
    void findsTheRows()
    {
        QFETCH(Criteria, criteria);
        QFETCH(QString, filter);
        QFETCH(Keys, keys);
        const QSqlDatabase db = DDBasic->cnBasis;
        // With neither a chosen order nor a default one, the key column decides, which makes the
        // expected lists predictable.
        const QString order
            = SearchOrderClause(db, QString(), QString(), {QStringLiteral("ST_NR")});
        QCOMPARE(Found(BuildSearchQuery(db, QStringLiteral("SUCHTEST"), m_desc, criteria, order,
                                        filter)),
                 keys);
    }

    void sorting()
    {
        const QSqlDatabase db = DDBasic->cnBasis;
        const Criteria criteria {C("ST_ORT", GE, S("Bonn"))};
        QCOMPARE(Found(BuildSearchQuery(db, QStringLiteral("SUCHTEST"), m_desc, criteria,
                                        SearchOrderClause(db, QString(), QString(), {S("ST_NR")}),
                                        QString())),
                 (Keys {2, 4, 6}));
        // A ready-made order clause takes precedence over the key: the Bonn rows have the amounts
        // 7, 15 and 25, so descending gives 6, 4, 2.
        QCOMPARE(
            Found(BuildSearchQuery(
                db, QStringLiteral("SUCHTEST"), m_desc, criteria,
                SearchOrderClause(db, S(" order by ") + QuoteIdent(db, S("ST_MENGE")) + S(" DESC"),
                                  QString(), {S("ST_NR")}),
                QString())),
            (Keys {6, 4, 2}));
        // The third argument is a plain field list without "order by". DESC belongs to ST_NR
        // alone, so Bonn comes before Köln and the numbers fall within each town.
        QCOMPARE(Found(BuildSearchQuery(
                     db, QStringLiteral("SUCHTEST"), m_desc, {},
                     SearchOrderClause(db, QString(), S("ST_ORT, ST_NR DESC"), {S("ST_NR")}),
                     QString())),
                 (Keys {6, 4, 2, 7, 5, 3, 1}));
        // Two key columns: one clause, separated by a comma without blank.
        const QString two
            = SearchOrderClause(db, QString(), QString(), {S("RDET_RESNR"), S("RDET_VON")});
        // The pattern ignores case, so the test does not depend on how the identifiers are spelled
        // when quoted.
        QVERIFY2(QRegularExpression(QStringLiteral("^ order by \"rdet_resnr\",\"rdet_von\"$"),
                                    QRegularExpression::CaseInsensitiveOption)
                     .match(two)
                     .hasMatch(),
                 qPrintable(two));
    }

    void conditionTexts()
    {
        const QList<TSqlStatement> s
            = BuildSearchStatements(m_desc,
                                    {C("ST_NAME", GE, S("Mül")), C("ST_MENGE", EQ, 0),
                                     C("ST_MENGE", GE, 3), C("ST_KURZ", GE, S("ABC"))});
        // Four criteria give three statements, because the amount 0 counts as absent. Parameter
        // numbers count the statements that are kept, so the limit 3 gets P1 and not P2.
        QCOMPARE(s.size(), 3);
        QCOMPARE(s[0].constr, S(" like "));
        QCOMPARE(s[0].ParamName, S(":ST_NAMEP0"));
        // The search text is put in upper case and extended by a percent sign; "ABC" below fills
        // its column and stays as it is.
        QCOMPARE(s[0].Value.toString(), S("MÜL%"));
        QCOMPARE(s[1].constr, S(">="));
        QCOMPARE(s[1].ParamName, S(":ST_MENGEP1"));
        QCOMPARE(s[1].Index, 1);
        QCOMPARE(s[2].Value.toString(), S("ABC"));
        const QString where = BuildWhereClause(DDBasic->cnBasis, m_desc, s);
        QVERIFY(where.startsWith(u'(') && where.endsWith(u')'));
        QVERIFY(where.contains(S(":ST_NAMEP0")) && where.contains(S(" AND (")));
        // The value must travel as a parameter and not appear in the SQL text.
        QVERIFY(!where.contains(S("Mül")));
        // No statements give an empty clause, without a pair of empty parentheses.
        QCOMPARE(BuildWhereClause(DDBasic->cnBasis, m_desc, {}), QString());
    }

    void presetCriteria()
    {
        TDDAccess access(QStringLiteral("SUCHTEST"), {QStringLiteral("ST_NR")});
        TLastSearchInputs inputs;
        AddLastSearchInput(access, inputs, S("ST_ORT"), S("Köln"));
        // The field name is matched without regard to case. A number is preset with equality, a
        // text such as the town above with "begins with".
        AddLastSearchInput(access, inputs, S("st_menge"), 5);
        AddLastSearchInput(access, inputs, S("ST_INTERN"), S("x"));
        QCOMPARE(inputs.size(), 3);
        QCOMPARE(inputs[0].i_SuchFeld, 2);
        QCOMPARE(inputs[0].i_Constr, SearchBeginsWith);
        QCOMPARE(inputs[0].Fieldtype, TFieldType::ftString);
        QCOMPARE(inputs[0].Eingabe.toString(), S("Köln"));
        QCOMPARE(inputs[1].i_SuchFeld, 3);
        QCOMPARE(inputs[1].i_Constr, 0);
        // A column without the search mark still gets an entry, but its position is -1. The other
        // positions count from zero, so ST_ORT is 2.
        QCOMPARE(inputs[2].i_SuchFeld, -1);
        QCOMPARE(SearchableFields(m_desc).size(), 6);
    }

    // A criterion on a password would confirm a guess: the column is not offered, and a
    // criterion on it is no condition.
    void secretColumnIsNoCriterion()
    {
        TDDTblDescList desc;
        DDBasic->GetTableDesc(S("ONVARA"), desc);
        QStringList offered;
        for (const TDDFieldDesc *d : SearchableFields(desc))
            offered << d->FieldName;
        // FoundRows marks all columns of this table visible and searchable, so OV_User must be
        // offered, and the absence of OV_Pwd does not come from its dictionary flags.
        QVERIFY2(offered.contains(S("OV_User")), qPrintable(offered.join(u' ')));
        QVERIFY2(!offered.contains(S("OV_Pwd"), Qt::CaseInsensitive),
                 qPrintable(offered.join(u' ')));
        // Both spellings must be dropped. Beside another criterion only that one survives, and
        // alone the query gets no where clause at all.
        for (const char *column : {"OV_Pwd", "ov_pwd"}) {
            const QList<TSqlStatement> s = BuildSearchStatements(
                desc, {C(column, EQ, S("falsch")), C("OV_User", GE, S("p"))});
            QCOMPARE(s.size(), 1);
            QCOMPARE(s[0].FieldName, S("OV_User"));
            const TSearchQuery q
                = BuildSearchQuery(DDBasic->cnBasis, S("ONVARA"), desc,
                                   {C(column, EQ, S("falsch"))}, QString(), QString());
            QVERIFY2(!q.Sql.contains(S("where")), qPrintable(q.Sql));
        }
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    // Filled once in initTestCase and used by the later tests as the description of SUCHTEST.
    TDDTblDescList m_desc;
};

QTEST_GUILESS_MAIN(TestDDSearch)
#include "tst_ddsearch.moc"
