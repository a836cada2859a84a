/*
 * Checks which customers the export selects for each kind of range and what its columns hold.
 * kExportSetup writes four customers with bookings, reservations and stays whose dates lie on or
 * just beside the bounds being tried. Each test turns a TKundenExportAuswahl into SQL and
 * parameters with KundenExportStatement, sets these on a TQuery and reads the rows. The result
 * lists are compared in order, so the customers have to come out by rising number.
 */
#include "common/testdb.h"
#include "foundation/db/query.h"
#include "reports/kundenexport.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// The same text stands in Meier's KND_KATEGORIE below; the category row finds him only while both
// agree.
const QString kExportKategorie = QStringLiteral("{55555555-5555-5555-5555-555555555555}");

// Meier (2): born 25 December, a live booking on 11 March at 10:00 and a cancelled one in May,
// a regular. N (3): born 5 January, booked on 10 March. Nagel (4): born 29 February, no
// booking. Adam (5): two bookings.
const QStringList kExportSetup = {
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_PLZ, KND_GEBDAT, KND_KATEGORIE) values "
    "(2, 0, 'Meier', '10115', '1980-12-25 00:00:00.000', '{55555555-5555-5555-5555-555555555555}')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_PLZ, KND_GEBDAT) values "
    "(3, 0, 'N', '20000', '1975-01-05 00:00:00.000')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_PLZ, KND_GEBDAT) values "
    "(4, 0, 'Nagel', '30000', '1984-02-29 00:00:00.000')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_PLZ, KND_GEBDAT) values "
    "(5, 1, 'Adam', '40000', '1990-06-15 00:00:00.000')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATUM) values (1, 2, '2026-03-11 10:00:00.000')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATUM, BUCH_DATASTORNO) values "
    "(2, 2, '2026-05-01 00:00:00.000', 1)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATUM) values (3, 3, '2026-03-10 00:00:00.000')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATUM) values (4, 5, '2026-01-02 00:00:00.000')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_DATUM) values (5, 5, '2026-02-03 00:00:00.000')",
    // Reservations: Meier arrives on 1 April; N on 20 March (and on 1 June, cancelled); Adam on
    // 10 February.
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS) values "
    "(1, 1, '2026-04-01 00:00:00.000', '2026-04-03 00:00:00.000')",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS) values "
    "(2, 3, '2026-03-20 00:00:00.000', '2026-03-22 00:00:00.000')",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_DATASTORNO) values "
    "(3, 3, '2026-06-01 00:00:00.000', '2026-06-02 00:00:00.000', 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS) values "
    "(4, 4, '2026-02-10 00:00:00.000', '2026-02-11 00:00:00.000')",
    // Stays: Nagel as a guest of Meier's booking on 1 April, Meier himself on 15 January.
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_VON, BG_BIS, BG_RESNR) values "
    "(1, 4, '2026-04-01 00:00:00.000', '2026-04-03 00:00:00.000', 1)",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_VON, BG_BIS, BG_RESNR) values "
    "(1, 2, '2026-01-15 00:00:00.000', '2026-01-16 00:00:00.000', 1)",
};

// Gives midnight of the day, so an upper bound built with it includes later hours only if the
// statement takes the day as a whole.
TDateTime ExportDay(int y, int m, int d)
{
    return TDateTime::fromDate(QDate(y, m, d));
}

} // namespace

// Lets Qt Test keep the whole selection as one column of its data table.
Q_DECLARE_METATYPE(TKundenExportAuswahl)

class TestKundenExport : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        // The statement is run directly with TQuery, without a list layout, so CreateDMDruck is
        // not called.
        m_dm = std::make_unique<TTestDataModule>(QString(), kExportSetup);
    }
    void cleanup() { m_dm.reset(); }

    void customersInTheRanges_data()
    {
        QTest::addColumn<TKundenExportAuswahl>("auswahl");
        QTest::addColumn<QList<int>>("customers");
        // One selection serves all rows. Each row stores a copy, so later changes do not reach it,
        // and a = {} clears the bounds; where that is missing, the earlier ones still hold.
        TKundenExportAuswahl a;
        QTest::newRow("no range: from number 2 on") << a << QList<int>({2, 3, 4, 5});
        a.bisNr = 3;
        QTest::newRow("numbers up to 3") << a << QList<int>({2, 3});
        a = {};
        // The upper bound is compared as a plain text and not as a first letter: N itself is in,
        // but Nagel is longer and sorts after it.
        a.vonName = QStringLiteral("M");
        a.bisName = QStringLiteral("N");
        QTest::newRow("names M to N: Nagel lies above N") << a << QList<int>({2, 3});
        a = {};
        // Only day and month of the birth date count. From 20 December to 10 January the range
        // takes in 25 December (Meier) and 5 January (N), while 29 February and 15 June lie
        // outside.
        a.vonGeb = ExportDay(2026, 12, 20);
        a.bisGeb = ExportDay(2027, 1, 10);
        QTest::newRow("birthdays across the turn of the year") << a << QList<int>({2, 3});
        // vonGeb is still 20 December here; with the other end empty, the birthday range is
        // dropped as a whole.
        a.bisGeb = TDateTime();
        QTest::newRow("one birthday bound: no condition") << a << QList<int>({2, 3, 4, 5});
        // 2027 has no 29 February, so Nagel's birthday is kept on the 28th and a range of that
        // single day finds him.
        a.vonGeb = ExportDay(2027, 2, 28);
        a.bisGeb = ExportDay(2027, 2, 28);
        QTest::newRow("29 February is the 28th in 2027") << a << QList<int>({4});
        // 2028 is a leap year: the birthday stays on the 29th, and the 28th alone finds nobody.
        a.vonGeb = ExportDay(2028, 2, 28);
        a.bisGeb = ExportDay(2028, 2, 28);
        QTest::newRow("but not in 2028") << a << QList<int>();
        a.vonGeb = ExportDay(2028, 2, 29);
        a.bisGeb = ExportDay(2028, 2, 29);
        QTest::newRow("29 February 2028") << a << QList<int>({4});
        // From 1 July to 1 July a year later each calendar day occurs, so the range must let every
        // birth date through.
        a.vonGeb = ExportDay(2026, 7, 1);
        a.bisGeb = ExportDay(2027, 7, 1);
        QTest::newRow("a year or more holds every birthday") << a << QList<int>({2, 3, 4, 5});
        a = {};
        // Meier's booking of the 11th at 10:00 is too late, and N's of the 10th is still in. Adam
        // counts with the later of his two, 3 February. Nagel has no booking, and an upper bound
        // alone leaves him out too.
        a.bisLastBuch = ExportDay(2026, 3, 10);
        QTest::newRow("last booking up to the 10th: the 11th is out") << a << QList<int>({3, 5});
        a = {};
        a.vonLastBuch = ExportDay(2026, 3, 11);
        QTest::newRow("a cancelled booking is no last booking") << a << QList<int>({2});
        a = {};
        // Meier has two bookings, but one is cancelled, which leaves 1; Adam has 2 live ones.
        a.vonBuchAnz = 2;
        QTest::newRow("live bookings counted") << a << QList<int>({5});
        a = {};
        a.Kategorie = kExportKategorie;
        a.Herkunft = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
        QTest::newRow("category; the empty origin is no bound") << a << QList<int>({2});
        a = {};
        // Both ends are included: N has exactly 20000 and Nagel exactly 30000.
        a.vonPlz = QStringLiteral("20000");
        a.bisPlz = QStringLiteral("30000");
        QTest::newRow("postcodes") << a << QList<int>({3, 4});
        a = {};
        // Meier arrives on 1 April and N on 20 March, Adam already on 10 February. Nagel is only a
        // guest in Meier's reservation, which does not count as his own.
        a.vonLastRes = ExportDay(2026, 3, 15);
        QTest::newRow("last reservation from the 15th; a cancelled one is none")
            << a << QList<int>({2, 3});
        a = {};
        // Here the cancelled reservation decides: if N's of 1 June counted, his last one would lie
        // after the 20th and he would drop out.
        a.bisLastRes = ExportDay(2026, 3, 20);
        QTest::newRow("last reservation up to the 20th, that day whole") << a << QList<int>({3, 5});
        a = {};
        // Nagel's stay on 1 April belongs to booking 1, which is Meier's. Meier's own stay in
        // January is too early.
        a.vonLastGast = ExportDay(2026, 3, 1);
        QTest::newRow("last stay from March: as a guest of another's booking")
            << a << QList<int>({4});
        // The stay counts by its first day: Meier's runs from the 15th to the 16th and is in,
        // though it ends after the upper bound.
        a.vonLastGast = ExportDay(2026, 1, 1);
        a.bisLastGast = ExportDay(2026, 1, 15);
        QTest::newRow("last stay in the first half of January") << a << QList<int>({2});
    }
    void customersInTheRanges()
    {
        QFETCH(TKundenExportAuswahl, auswahl);
        QFETCH(QList<int>, customers);
        const TKundenExportStatement s = KundenExportStatement(auswahl);
        TQuery q(m_dm->Conn(), s.Sql);
        // The parameters depend on the bounds chosen, so they are taken from the statement and
        // must be set before Open.
        for (auto it = s.Params.constBegin(); it != s.Params.constEnd(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        // The number of columns must not change with the ranges.
        QCOMPARE(q.Record().count(), 18);
        QList<int> found;
        for (; !q.Eof(); q.Next())
            found << q.Field(0).toInt();
        QCOMPARE(found, customers);
    }

    // The address format is exported by its name, as the address form shows it.
    void addressFormatByName()
    {
        const TKundenExportStatement s = KundenExportStatement({});
        TQuery q(m_dm->Conn(), s.Sql);
        for (auto it = s.Params.constBegin(); it != s.Params.constEnd(); ++it)
            q.SetParam(it.key(), it.value());
        QStringList formats;
        for (q.Open(); !q.Eof(); q.Next())
            formats << q.Field(1).toString();
        // KND_TYP is 0 for customers 2 to 4 and 1 for Adam, who comes last.
        QCOMPARE(formats, QStringList({"Person", "Person", "Person", "Firma"}));
        QCOMPARE(KundenExportColumns.at(1), QStringLiteral("KND_TYP"));
        // PostgreSQL returns unquoted column names in lower case, so the name is raised to upper
        // case before the comparison.
        QCOMPARE(q.Record().fieldName(1).toUpper(), QStringLiteral("KND_TYP"));
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestKundenExport)
#include "tst_kundenexport.moc"
