// The statements a dictionary keeps for its connection (the transaction's begin and commit,
// the record-number draw) go on working when the connection was opened again in place, after
// a save that failed, and after a save that was rolled back.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

const QString kKeptTables = QStringLiteral(R"(
TABLE TESTKEPT
KEY TK_NR
COL TK_NR    integer    "Nummer"  autoinc mandatory
COL TK_WERT  integer    "Wert"
)");

// Stores one row with a drawn number in one save; false when the save did not commit.
bool SaveRow(int wert, bool commit = true)
{
    return RunSave(QStringLiteral("Fehler beim Speichern: "), [&] {
        const int nr
            = DDBasic->GetAutoIncValue(QStringLiteral("TESTKEPT"), QStringLiteral("TK_NR"));
        auto q = DDBasic->NewQuery(
            QStringLiteral("insert into TESTKEPT (TK_NR, TK_WERT) values (:NR, :WERT)"));
        q->SetParam(QStringLiteral("NR"), nr);
        q->SetParam(QStringLiteral("WERT"), wert);
        q->ExecSQL();
        return commit;
    });
}

QStringList Rows(const QSqlDatabase &db)
{
    QStringList rows;
    QSqlQuery q = SqlRun(db, QStringLiteral("select TK_NR, TK_WERT from TESTKEPT order by TK_NR"));
    while (q.next())
        rows << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
    return rows;
}

} // namespace

class TestKeptStatements : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void savesAfterTheConnectionWasOpenedAgain()
    {
        TTestDataModule m(kKeptTables);
        QVERIFY(SaveRow(10));
        m.Dm->CloseConnection();
        m.Dm->OpenConnection();
        QVERIFY(SaveRow(20));
        QVERIFY(!DDBasic->InTransaction());
        QCOMPARE(Rows(m.Conn()), (QStringList {"1:10", "2:20"}));
    }

    void savesAfterOneThatWasRolledBack()
    {
        TTestDataModule m(kKeptTables);
        QVERIFY(SaveRow(10));
        QVERIFY(!SaveRow(20, false));
        QVERIFY(!DDBasic->InTransaction());
        QVERIFY(SaveRow(30));
        QVERIFY(!DDBasic->InTransaction());
        // The rolled-back save gave its number back with it.
        QCOMPARE(Rows(m.Conn()), (QStringList {"1:10", "2:30"}));
        // What was committed is there for another connection too.
        QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
        QCOMPARE(Rows(other), (QStringList {"1:10", "2:30"}));
        other = QSqlDatabase();
        CloseDatabase(QStringLiteral("other"));
    }
};

QTEST_GUILESS_MAIN(TestKeptStatements)
#include "tst_keptstatements.moc"
