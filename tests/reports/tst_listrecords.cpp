/*
 * Checks the common ground of the lists: how a TListStatement turns joined tables and computed
 * values into records, how a TListPeriod bounds its days, and how SqlDatePart takes a moment
 * apart. A statement gets its columns first, then its from clause and bindings, and is then read
 * through Source or ReadRows. The aliases named in the columns have to be those used in the from
 * clause. The period and date tests send their values through the database and read the answer
 * back, because the comparison and the splitting happen there.
 */
#include "common/testdb.h"
#include "db/rows/KND.h"
#include "db/rows/OBJEKT.h"
#include "db/rows/RES.h"
#include "listtest.h"
#include "reports/listrecords.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Room 101 taken by reservation 10 of customer 2 from 1 to 3 March; room 102 free. A payment
// at 18:00 on 3 March, one on 4 March.
const QStringList kRecordsSetup = {
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_TYP) values (101, 1, 'Zimmer 101', 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_TYP) values (102, 2, 'Zimmer 102', 'DZ')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (2, 0, 'Gast')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 2)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
    "(10, 1, '2026-03-01 00:00:00.000', '2026-03-03 00:00:00.000', 101, 1)",
};

} // namespace

// init loads the same room, guest and reservation rows for each data row, so a test may update
// them without disturbing the next.
class TestListRecords : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kRecordsSetup);
        CreateDMDruck();
    }
    void cleanup()
    {
        // Destroyed before the data module, the opposite of the order in init.
        DestroyDMDruck();
        m_dm.reset();
    }

    void joinedTablesGiveTheirFieldsUnderTheirPrefixes()
    {
        namespace O = tbl::OBJEKT;
        namespace R = tbl::RES;
        namespace K = tbl::KND;
        TListStatement s;
        // Each table gets a prefix for its field names and the alias under which the from clause
        // knows it. Belegt is no column of a table but an SQL expression, which is 1 only where
        // the join found a reservation.
        s.Columns.Table(QStringLiteral("OBJEKT"), O::TABLE, O::Columns, QStringLiteral("o"))
            .Table(QStringLiteral("RES"), R::TABLE, R::Columns, QStringLiteral("r"))
            .Table(QStringLiteral("KND"), K::TABLE, K::Columns, QStringLiteral("k"))
            .Value(QStringLiteral("Belegt"),
                   QStringLiteral("case when r.RES_NR is null then 0 else 1 end"),
                   TFieldClass::Boolean);
        // The left joins keep room 102, for which there is no reservation. BUCH gives no fields;
        // it only leads from the reservation to its customer. For room 102 the nulls become 0 for
        // the number, 30.12. for the date, an empty text for the name and Nein for Belegt.
        s.From = QStringLiteral("from OBJEKT o left join RES r on r.RES_OBJ = o.OBJ_NR "
                                "left join BUCH b on b.BUCH_NR = r.RES_BUCHNR "
                                "left join KND k on k.KND_NR = b.BUCH_KNDNR order by o.OBJ_NR");
        // A room left without reservation gives empty and zero values, never the row before.
        QCOMPARE(
            ListTest::Records(s.Source(QStringLiteral("Test")),
                              {"OBJEKT.OBJ_BEZ", "RES.RES_NR",
                               "FormatDate(RES.RES_VON, \"dd.MM.\")", "KND.KND_NAME1", "Belegt"},
                              m_dm->Env.Home()),
            QStringList({"Zimmer 101|10|01.03.|Gast|Ja", "Zimmer 102|0|30.12.||Nein"}));
    }

    // Rows held in memory are the same whether the statement's rows are read one by one or
    // taken whole: each value of the same kind, texts beyond Latin-1, nulls and bytes alike.
    void rowsReadWholeAreThoseReadOneByOne()
    {
        // The euro sign, the tick and the Japanese characters do not exist in Latin-1, so a reader
        // that narrows the text would lose them.
        SqlRun(m_dm->Conn(),
               QStringLiteral("update OBJEKT set OBJ_BEZ = 'Weiß €uro ✓ 日本' where OBJ_NR = 102"));
        // One column for each kind of value. The division by 8.0 gives 12.625 and 12.75, which a
        // binary fraction holds exactly, so the values can be compared for equality.
        TListStatement s;
        s.Columns.Value(QStringLiteral("Text"), QStringLiteral("o.OBJ_BEZ"), TFieldClass::Text)
            .Value(QStringLiteral("Ganz"), QStringLiteral("o.OBJ_NR"), TFieldClass::Integer)
            .Value(QStringLiteral("Teil"), QStringLiteral("o.OBJ_NR / 8.0"), TFieldClass::Float)
            .Value(QStringLiteral("Moment"), QStringLiteral("r.RES_VON"), TFieldClass::Date)
            .Value(QStringLiteral("Nichts"), QStringLiteral("r.RES_NR"), TFieldClass::Integer)
            .Value(QStringLiteral("Leer"), QStringLiteral("''"), TFieldClass::Text);
        // No reservation number is below 0, so the columns of r are null in both rows. The
        // condition has to stand in the join; in a where clause it would remove the rooms
        // themselves.
        s.From = QStringLiteral("from OBJEKT o left join RES r on r.RES_OBJ = o.OBJ_NR "
                                "and r.RES_NR < 0 order by o.OBJ_NR");
        const QList<QSqlRecord> whole = s.ReadRows();
        // The callback does nothing with the query; it is passed so that the rows are read one by
        // one.
        const QList<QSqlRecord> oneByOne = s.ReadRows([](const TQuery &) { });
        // The fixed count of 2 keeps the loop from passing on two empty lists, and the equal sizes
        // below make the shared index r valid.
        QCOMPARE(whole.size(), 2);
        QCOMPARE(oneByOne.size(), whole.size());
        for (qsizetype r = 0; r < whole.size(); ++r) {
            QCOMPARE(whole[r].count(), oneByOne[r].count());
            for (int c = 0; c < whole[r].count(); ++c) {
                const QVariant a = whole[r].value(c), b = oneByOne[r].value(c);
                // Comparing with == alone is not enough, as QVariant can find an integer and a
                // floating-point number equal. Type and null state are therefore compared
                // separately.
                QVERIFY2(a.metaType() == b.metaType() && a.isNull() == b.isNull() && a == b,
                         qPrintable(QStringLiteral("row %1 column %2: %3 against %4")
                                        .arg(r)
                                        .arg(c)
                                        .arg(a.toString(), b.toString())));
            }
        }
        // The loop would also pass if both ways spoiled the text alike, so it is checked once
        // against the original. Row 1 is room 102 because of the order by OBJ_NR.
        QCOMPARE(whole[1].value(0).toString(), QStringLiteral("Weiß €uro ✓ 日本"));
    }

    void noRowsGiveNoRecord()
    {
        namespace O = tbl::OBJEKT;
        TListStatement s;
        s.Columns.Table(QStringLiteral("OBJEKT"), O::TABLE, O::Columns, QStringLiteral("o"))
            .Value(QStringLiteral("Name"), QStringLiteral("o.OBJ_BEZ"), TFieldClass::Text);
        // The highest room is 102, so the bound of 500 leaves no row. The result must be an empty
        // list, not one record of zeros and empty texts. The binding is named without the colon.
        s.From = QStringLiteral("from OBJEKT o where o.OBJ_NR > :NR");
        s.Bindings.insert(QStringLiteral("NR"), 500);
        QCOMPARE(ListTest::Records(s.Source(QStringLiteral("Test")), {"OBJEKT.OBJ_NR", "Name"},
                                   m_dm->Env.Home()),
                 QStringList());
    }

    void aPeriodEndsBeforeTheDayAfterItsLastDay_data()
    {
        // The moments lie on both sides of each end of a period from 1 to 3 March.
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("inside");
        QTest::newRow("first day at midnight") << "2026-03-01 00:00:00.000" << true;
        QTest::newRow("last day at 18:00") << "2026-03-03 18:00:00.000" << true;
        QTest::newRow("last day at 23:59:59.999") << "2026-03-03 23:59:59.999" << true;
        QTest::newRow("the day after") << "2026-03-04 00:00:00.000" << false;
        QTest::newRow("the day before at 23:59") << "2026-02-28 23:59:00.000" << false;
    }
    void aPeriodEndsBeforeTheDayAfterItsLastDay()
    {
        QFETCH(QString, moment);
        QFETCH(bool, inside);
        // The times of day are set to mislead: midnight on the 1st lies before 9:30, and 18:00 on
        // the 3rd after 7:00, yet both belong to the period. Start must fall back to 1 March 0:00
        // and End move on to 4 March 0:00.
        const TListPeriod p {TDateTime::fromDate(QDate(2026, 3, 1), QTime(9, 30)),
                             TDateTime::fromDate(QDate(2026, 3, 3), QTime(7, 0))};
        // Reservation 10 exists, so the count is 1 if the moment lies in the period and 0 if not.
        // The end is compared with <, which keeps 23:59:59.999 in and midnight of the 4th out.
        TQuery q(m_dm->Conn(),
                 QStringLiteral("select count(*) from RES where RES_NR = 10 and "
                                ":MOMENT >= :START and :MOMENT2 < :ENDE"));
        const TDateTime m = TDateTime::fromSqlText(moment).value();
        q.SetParam(QStringLiteral("MOMENT"), QVariant::fromValue(m));
        q.SetParam(QStringLiteral("MOMENT2"), QVariant::fromValue(m));
        q.SetParam(QStringLiteral("START"), QVariant::fromValue(p.Start()));
        q.SetParam(QStringLiteral("ENDE"), QVariant::fromValue(p.End()));
        q.Open();
        QCOMPARE(q.Field(0).toInt() == 1, inside);
    }

    void datePartsOfAMomentOnEitherDatabase_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QList<int>>("parts");
        // The last millisecond of 2025 must not be rounded up into 2026, and day 0 is the date
        // that an empty value stands for in the lists.
        QTest::newRow("leap day at 18:00")
            << "2024-02-29 18:00:00.000" << QList<int>({2024, 2, 29});
        QTest::newRow("new year's eve just before midnight")
            << "2025-12-31 23:59:59.999" << QList<int>({2025, 12, 31});
        QTest::newRow("day 0") << "1899-12-30 00:00:00.000" << QList<int>({1899, 12, 30});
    }
    void datePartsOfAMomentOnEitherDatabase()
    {
        QFETCH(QString, moment);
        QFETCH(QList<int>, parts);
        const QSqlDatabase db = m_dm->Conn();
        // The moment is written as a bound parameter, so it is stored in the form the program
        // itself uses for the database at hand.
        TQuery u(db, QStringLiteral("update KND set KND_GEBDAT = :D where KND_NR = 2"));
        u.SetParam(QStringLiteral("D"),
                   QVariant::fromValue(TDateTime::fromSqlText(moment).value()));
        u.ExecSQL();
        // All three expressions go in with a single arg call, so a percent sign inside one of them
        // cannot be taken for a place marker. SqlDatePart gets the connection because the SQL for
        // a date part differs between the databases.
        TQuery q(db,
                 QStringLiteral("select %1, %2, %3 from KND where KND_NR = 2")
                     .arg(SqlDatePart(db, TDatePart::Year, QStringLiteral("KND_GEBDAT")),
                          SqlDatePart(db, TDatePart::Month, QStringLiteral("KND_GEBDAT")),
                          SqlDatePart(db, TDatePart::Day, QStringLiteral("KND_GEBDAT"))));
        q.Open();
        QCOMPARE(QList<int>({q.Field(0).toInt(), q.Field(1).toInt(), q.Field(2).toInt()}), parts);
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestListRecords)
#include "tst_listrecords.moc"
