// The generated row mappers: a row read and written back is the row that was stored, NULLs and
// flags from older programs included; a new row takes the table's defaults and a GUID of its
// own; the update writes every column but the key's.

#include "common/storedres.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"

#include "db/rows/RES.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <QTest>

// Drives the mapper of RES against a test database: rows are stored by plain SQL or through
// R::Bind, read back through R::Read or as stored text, and compared. ReadRow and Insert are the
// two directions most tests share. Each test that needs tables opens a TTestDataModule of its own
// and stores its own rows, numbered from 1. Two tests look at runs of rows, one with a single
// statement bound again and again, one with several rows in one insert. The reading of moments
// from text is checked without a table, against VariantToDateTime.
GASTRION_DB_TEST

namespace {
namespace R = tbl::RES;

// A number that is not stored gives a TRow as first made, not an error, so a caller that relies on
// the row has to check a field, as the round trip does with RES_NR.
R::TRow ReadRow(const QSqlDatabase &db, int nr)
{
    TQuery q(db, QStringLiteral("select %1 from %2 where %3 = :NR")
                     .arg(R::SelectList(), R::TABLE, R::RES_NR));
    q.SetParam(QStringLiteral("NR"), nr);
    q.Open();
    R::TRow row;
    if (!q.Eof())
        R::Read(q, row);
    return row;
}

void Insert(const QSqlDatabase &db, const R::TRow &row)
{
    TQuery q(db, R::InsertSql());
    R::Bind(q, row);
    q.ExecSQL();
}

} // namespace

class TestRowMapping : public QObject
{
    Q_OBJECT

private slots:
    // A skip in initTestCase makes QTest pass over the test functions of the class, also the one
    // that needs no table.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void aRowReadAndWrittenBackIsTheStoredRow_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("values");
        QTest::newRow("nulls") << "RES_BUCHNR, RES_TYP, RES_ID, RES_HSSTATUS, RES_HINWEIS"
                               << "NULL, NULL, NULL, NULL, NULL";
        QTest::newRow("values") << "RES_BUCHNR, RES_TYP, RES_ID, RES_OVSTATUS, RES_HINWEIS, "
                                   "RES_HERKUNFT"
                                << "7, 1, 77, 0, 'Allergie', '{11111111-2222-4333-8444-555555555555}'";
        // 2 and 5 are neither 0 nor 1: a mapper that narrowed a flag to true or false would write
        // back 1, and the two rows would differ.
        QTest::newRow("a flag of an older program") << "RES_VERPFLEGUNG, RES_DATASTORNO"
                                                    << "2, 5";
        QTest::newRow("empty text") << "RES_HINWEIS, RES_OBJTYP" << "'', ''";
    }
    void aRowReadAndWrittenBackIsTheStoredRow()
    {
        QFETCH(QString, columns);
        QFETCH(QString, values);
        TTestDataModule m;
        // One arg call fills all four places in a single pass, so a text put in is not searched
        // for places again. The columns and values of a data row must match in number.
        SqlRun(m.Conn(), QStringLiteral("insert into RES (RES_NR, RES_VON, RES_BIS, %1) values "
                                        "(1, '%2', '%3', %4)")
                             .arg(columns, TDateTime::fromDate(QDate(2026, 5, 1)).toSqlText(),
                                  TDateTime::fromDate(QDate(2026, 5, 3)).toSqlText(), values));
        R::TRow row = ReadRow(m.Conn(), 1);
        QCOMPARE(row.RES_NR, 1);
        // Only the number changes, so the GUID read from row 1 is written to row 2 as well. The
        // comparison can hold only because StoredReservation leaves the number out.
        row.RES_NR = 2;
        Insert(m.Conn(), row);
        QCOMPARE(StoredReservation(m.Conn(), 2), StoredReservation(m.Conn(), 1));
    }

    void aNewRowTakesTheDefaultsAndAGuidOfItsOwn()
    {
        TTestDataModule m;
        // Names the key alone, so the database fills in the rest; this row is the yardstick for
        // the mapped one.
        SqlRun(m.Conn(), QStringLiteral("insert into RES (RES_NR) values (1)"));
        R::TRow row;
        row.RES_NR = 2;
        Insert(m.Conn(), row);
        // The same object goes in again with only its number changed, and rows 2 and 3 must still
        // differ in their GUID. One fixed when the TRow is made would fail here.
        row.RES_NR = 3;
        Insert(m.Conn(), row);
        // Every column as the database's defaults make it, but the row's own GUID.
        static const QRegularExpression guid(
            QStringLiteral("^RES_OVGUID=\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                           "[0-9A-F]{12}\\}$"));
        QStringList byDefault = StoredReservation(m.Conn(), 1), mapped = StoredReservation(m.Conn(), 2);
        // A failed QCOMPARE leaves the function, so the loop below may index both lists by i.
        QCOMPARE(byDefault.size(), mapped.size());
        for (int i = 0; i < mapped.size(); ++i) {
            if (mapped[i].startsWith(u"RES_OVGUID=")) {
                QVERIFY2(guid.match(mapped[i]).hasMatch(), qPrintable(mapped[i]));
                QVERIFY(guid.match(byDefault[i]).hasMatch());
                QVERIFY(mapped[i] != StoredReservation(m.Conn(), 3)[i]);
                continue;
            }
            QCOMPARE(mapped[i], byDefault[i]);
        }
    }

    void theUpdateWritesEveryColumnButTheKey()
    {
        TTestDataModule m;
        // RES_ID starts as 5 so that setting it to NULL is a change the update has to write.
        SqlRun(m.Conn(), QStringLiteral("insert into RES (RES_NR, RES_ID) values (1, 5)"));
        R::TRow row = ReadRow(m.Conn(), 1);
        row.RES_ID = {};
        row.RES_BEMERKUNG = QStringLiteral("spät");
        row.RES_OBJ = 101;
        TQuery q(m.Conn(), R::UpdateSql());
        R::Bind(q, row);
        QCOMPARE(q.ExecSQL(), 1);
        const R::TRow back = ReadRow(m.Conn(), 1);
        QVERIFY(back.RES_ID.IsNull());
        QCOMPARE(back.RES_BEMERKUNG, QStringLiteral("spät"));
        QCOMPARE(back.RES_OBJ, 101);
        // The test never touched the GUID: the update has to keep the one read, not make a new
        // one.
        QCOMPARE(back.RES_OVGUID, row.RES_OVGUID);
    }

    // Moments bound row after row on one statement, repeated and new, more than a save meets:
    // each row stores its own.
    void everyRowStoresItsOwnMoments()
    {
        TTestDataModule m;
        const TDateTime first = TDateTime::fromDate(QDate(2026, 5, 1), QTime(14, 30, 15, 250));
        // Every third row has an empty moment, between rows that have one. The others repeat after
        // 97 rows: 1 and 98 both get first plus 1 day.
        auto von = [&](int i) { return i % 3 == 0 ? TDateTime() : first.addDays(i % 97); };
        // 7 and 150 share no factor, so 150 different days come before the first repeat; i = 22
        // gives 154 % 150 + 1 = 5 days.
        auto bis = [&](int i) { return first.addDays(i * 7 % 150 + 1); };
        // One statement serves all 300 rows, so a value left bound from the row before would show
        // up in the next.
        TQuery q(m.Conn(), R::InsertSql());
        constexpr int kRows = 300;
        for (int i = 0; i < kRows; ++i) {
            R::TRow row;
            row.RES_NR = i + 1;
            row.RES_VON = von(i);
            row.RES_BIS = bis(i);
            R::Bind(q, row);
            q.ExecSQL();
        }
        // Ordered by number, the row read at position n is the one written with i = n, which lets
        // von and bis give the expected values again.
        TQuery read(m.Conn(), QStringLiteral("select %1 from %2 order by %3")
                                  .arg(R::SelectList(), R::TABLE, R::RES_NR));
        int n = 0;
        for (read.Open(); !read.Eof(); read.Next(), ++n) {
            R::TRow row;
            R::Read(read, row);
            QCOMPARE(row.RES_VON, von(n));
            QCOMPARE(row.RES_BIS, bis(n));
        }
        QCOMPARE(n, kRows);
    }

    // A moment read as text is the one the text names, whatever the thread read before: the
    // same texts again, many more than are kept, texts that only differ late, and texts no
    // moment reads from.
    void aMomentReadAsTextIsTheOneItNames()
    {
        QStringList texts = {
            QStringLiteral("2026-05-01 14:30:15.250"),
            QStringLiteral("2026-05-01"),
            QStringLiteral("2026-05-01 14:30:15.251"),
            QStringLiteral("2026-05-01 14:30:15+02"),
            QStringLiteral(" 2026-05-01 14:30:15 "),
            QStringLiteral("1899-12-30 00:00:00.000"),
            QStringLiteral("2026-02-30"),
            QStringLiteral("kein Datum"),
            QString(),
            QStringLiteral(""),
        };
        const TDateTime first = TDateTime::fromDate(QDate(2026, 5, 1), QTime(14, 30, 15, 250));
        // Adds 150 different days, each twice: i = 0 and i = 150 give the same text.
        for (int i = 0; i < 300; ++i)
            texts << first.addDays(i % 150).toSqlText();
        // The second pass meets every text again after all the others have been read.
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString &text : texts) {
                TDateTime read;
                RowRead(QVariant(text), read);
                QCOMPARE(read, VariantToDateTime(QVariant(text)));
            }
        }
    }

    // A writer of many rows puts several into one statement; each keeps its own values.
    void severalRowsGoInOneStatement()
    {
        TTestDataModule m;
        // Two rows more than one statement takes, so a full statement is followed by one with the
        // remaining two.
        std::vector<R::TRow> rows(R::MaxInsertRows + 2);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].RES_NR = int(i) + 1;
            rows[i].RES_OBJ = 100 + int(i);
        }
        rows[1].RES_ID = 7;
        // Owns the statements handed out by reference below; the vector may grow without moving a
        // TQuery, as it holds only pointers.
        std::vector<std::unique_ptr<TQuery>> made;
        const quint64 before = SqlStatementsRun();
        RowInsertMany(rows, R::MaxInsertRows, R::InsertSql, R::Bind,
                      [&](const QString &sql) -> TQuery & {
                          made.push_back(std::make_unique<TQuery>(m.Conn(), sql));
                          return *made.back();
                      });
        QCOMPARE(SqlStatementsRun() - before, quint64(2));
        QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("select RES_NR, RES_OBJ, RES_ID from RES "
                                                      "order by RES_NR"));
        int n = 0;
        while (q.next()) {
            QCOMPARE(q.value(0).toInt(), n + 1);
            QCOMPARE(q.value(1).toInt(), 100 + n);
            // Only the second row was given an RES_ID, so values bound one row off would put the 7
            // in the wrong place.
            QCOMPARE(q.value(2).isNull(), n != 1);
            ++n;
        }
        QCOMPARE(n, int(rows.size()));
    }
};

QTEST_MAIN(TestRowMapping)
#include "tst_rowmapping.moc"
