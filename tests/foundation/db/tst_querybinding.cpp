// A TQuery that runs its statement again binds only the values that changed; what reaches the
// database is still exactly what was set: a null text stays NULL and an empty one stays "",
// a number set again after another one is the one stored, and a statement the object returns
// to after running another one keeps its own values; the same holds for values set by their
// place.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

const QString kBindingTables = QStringLiteral(R"(
TABLE TESTBIND
KEY TB_NR
COL TB_NR    integer     "Nummer"  mandatory
COL TB_TEXT  string(20)  "Text"
COL TB_ZAHL  integer     "Zahl"
COL TB_JA    boolean     "Ja"
)");

const QString kInsert = QStringLiteral(
    "insert into TESTBIND (TB_NR, TB_TEXT, TB_ZAHL, TB_JA) values (:NR, :TEXT, :ZAHL, :JA)");

// One stored row as text: "NULL" for a null column, the value in quotes otherwise.
QString Shown(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(v.toString());
}

QStringList StoredRows(const QSqlDatabase &db)
{
    QStringList rows;
    QSqlQuery q
        = SqlRun(db, QStringLiteral("select TB_TEXT, TB_ZAHL, TB_JA from TESTBIND order by TB_NR"));
    while (q.next())
        rows << QStringLiteral("%1 %2 %3")
                    .arg(Shown(q.value(0)), Shown(q.value(1)),
                         Shown(q.value(2).isNull() ? q.value(2) : QVariant(q.value(2).toInt())));
    return rows;
}

struct TRow
{
    QVariant text, zahl, ja;
    QString stored;
};

} // namespace

Q_DECLARE_METATYPE(QList<TRow>)

class TestQueryBinding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void storesEveryValueAsSet_data()
    {
        QTest::addColumn<QList<TRow>>("rows");
        const QVariant nullText(QMetaType::fromType<QString>());
        const QVariant nullInt(QMetaType::fromType<int>());
        QTest::newRow("same values again") << QList<TRow> {
            {QStringLiteral("a"), 5, true, "'a' '5' '1'"},
            {QStringLiteral("a"), 5, true, "'a' '5' '1'"},
        };
        QTest::newRow("null and empty text in turn") << QList<TRow> {
            {QString(), 1, false, "NULL '1' '0'"},
            {QStringLiteral(""), 1, false, "'' '1' '0'"},
            {QString(), 1, false, "NULL '1' '0'"},
            {nullText, 1, false, "NULL '1' '0'"},
            {QStringLiteral(""), 1, false, "'' '1' '0'"},
        };
        QTest::newRow("null, zero and a number in turn") << QList<TRow> {
            {QStringLiteral("x"), 0, true, "'x' '0' '1'"},
            {QStringLiteral("x"), nullInt, true, "'x' NULL '1'"},
            {QStringLiteral("x"), 0, true, "'x' '0' '1'"},
            {QStringLiteral("x"), QVariant(qlonglong(0)), true, "'x' '0' '1'"},
            {QStringLiteral("x"), 7, false, "'x' '7' '0'"},
            {QStringLiteral("x"), 7, true, "'x' '7' '1'"},
        };
        QTest::newRow("text that differs only in case") << QList<TRow> {
            {QStringLiteral("Weiß"), 1, true, "'Weiß' '1' '1'"},
            {QStringLiteral("weiß"), 1, true, "'weiß' '1' '1'"},
            {QStringLiteral("WEISS"), 1, true, "'WEISS' '1' '1'"},
        };
    }
    void storesEveryValueAsSet()
    {
        QFETCH(QList<TRow>, rows);
        TTestDataModule m(kBindingTables);
        // Each value set by its name, then by its place (as the row mappers set them).
        static const QString names[] = {QStringLiteral(":NR"), QStringLiteral(":TEXT"),
                                        QStringLiteral(":ZAHL"), QStringLiteral(":JA")};
        QStringList expected;
        for (const bool byPlace : {false, true}) {
            TQuery insert(m.Conn(), kInsert);
            for (int i = 0; i < rows.size(); ++i) {
                const QVariant values[] = {expected.size(), rows[i].text, rows[i].zahl, rows[i].ja};
                for (int p = 0; p < 4; ++p) {
                    if (byPlace)
                        insert.SetParamAt(p, names[p], QVariant(values[p]));
                    else
                        insert.SetParam(names[p], values[p]);
                }
                insert.ExecSQL();
                expected << rows[i].stored;
            }
        }
        QCOMPARE(StoredRows(m.Conn()), expected);
    }

    // The object keeps several statements prepared; one it returns to holds its own values,
    // and values set after a return reach it.
    void statementReturnedToKeepsItsValues()
    {
        TTestDataModule m(kBindingTables);
        TQuery q(m.Conn(), kInsert);
        auto insert = [&](int nr, const QString &text) {
            q.SetSQL(kInsert);
            q.SetParam(QStringLiteral("NR"), nr);
            q.SetParam(QStringLiteral("TEXT"), text);
            q.SetParam(QStringLiteral("ZAHL"), 1);
            q.SetParam(QStringLiteral("JA"), true);
            q.ExecSQL();
        };
        auto update = [&](int nr, const QString &text) {
            q.SetSQL(QStringLiteral("update TESTBIND set TB_TEXT = :TEXT where TB_NR = :NR"));
            q.SetParam(QStringLiteral("NR"), nr);
            q.SetParam(QStringLiteral("TEXT"), text);
            q.ExecSQL();
        };
        insert(0, QStringLiteral("a"));
        update(0, QStringLiteral("b"));
        insert(1, QStringLiteral("a"));
        update(1, QStringLiteral("a"));
        insert(2, QStringLiteral("b"));
        update(0, QString());
        QCOMPARE(StoredRows(m.Conn()),
                 (QStringList {"NULL '1' '1'", "'a' '1' '1'", "'b' '1' '1'"}));
    }
};

QTEST_GUILESS_MAIN(TestQueryBinding)
#include "tst_querybinding.moc"
