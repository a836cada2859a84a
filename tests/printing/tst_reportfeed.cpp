/*
 * Checks how TReportFeed turns a TReportSource into the records of a printed list: rows of a
 * statement, of declared columns, held in memory or added after the last row. A test fills the
 * source, gives it to a feed and renders a table layout through the feed's component, then
 * compares the page texts and what the source's callbacks saw. DefineFields runs once in a design
 * pass and then once per record, so its calls lie one above the record count. Several tests render
 * twice, since a run must leave the feed ready to start again at its first record.
 */
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "printing/dmdruck.h"
#include "printing/engine/layoutfile.h"
#include "printing/llhelpers.h"
#include "printing/reportfeed.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>
#include <QTest>

#include <memory>
#include <utility>

GASTRION_DB_TEST

namespace {

// 300 rooms, numbers 301 to 600.
const QStringList kFeedRooms = {QStringLiteral(
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_KURZBEZ, OBJ_TYP, OBJ_BETTEN, OBJ_ETAGE, "
    "OBJ_INAKTIV) select 300 + i, i, 'Zimmer ' || (300 + i), 'Z', 'DZ', 2, 1, 0 from n")};

const QString kAllRooms = QStringLiteral("select * from OBJEKT order by OBJ_NR");

TTableCell Cell(double width, const QString &text)
{
    TTableCell c;
    c.Width = width;
    c.Text = text;
    return c;
}

} // namespace

// Works on 300 rooms with 2 beds and floor 1 each, so three rooms add up to 6 beds. Bindings such
// as VON = 598 cut the list to its last rows and keep the expected texts short.
class TestReportFeed : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kFeedRooms);
        CreateDMDruck();
        ReportEngineHooks::Progress = nullptr;
    }
    void cleanup()
    {
        ReportEngineHooks::Progress = nullptr;
        // The hooks set by the tests capture local variables by reference, so both are cleared
        // before another test can print.
        ReportsHooks::ExecDruckReport = nullptr;
        DestroyDMDruck();
        m_dm.reset();
    }

    void everyRowOnceWhileOtherStatementsRun()
    {
        // Each record looks a value up on the program's connection while the list's rows are
        // still being read: the rows come through whole on either database.
        TReportSource list;
        list.Prefix = QStringLiteral("OBJEKT");
        list.Sql = kAllRooms;
        TReportFeed feed(list);
        const TPageList pages = feed.Component().RenderPages(
            Layout(QStringLiteral("{OBJEKT.OBJ_NR}: {Lookup(\"OBJEKT\", \"OBJ_BEZ\", \"OBJ_NR\", "
                                  "OBJEKT.OBJ_NR)}")));
        QVERIFY2(feed.Component().Problems().isEmpty(),
                 qPrintable(feed.Component().Problems().join(QLatin1Char('\n'))));
        QStringList lines;
        // The records may spread over several pages, so the lines are gathered from all of them.
        // The colon in the filter keeps the footer "300 Zimmer" out.
        for (const TReportPage &p : pages)
            lines << p.Texts().filter(QStringLiteral(": Zimmer "));
        QCOMPARE(lines.size(), 300);
        QCOMPARE(lines.first(), QStringLiteral("301: Zimmer 301"));
        QCOMPARE(lines.last(), QStringLiteral("600: Zimmer 600"));
        QVERIFY(pages.last().Texts().contains(QStringLiteral("300 Zimmer")));
        QCOMPARE(feed.RecordNo(), 0);
    }

    void designSeesTheFirstRowAndEveryRunStartsAtTheFirst()
    {
        TReportSource list;
        list.Prefix = QStringLiteral("OBJEKT");
        list.Sql = QStringLiteral("select * from OBJEKT where OBJ_NR >= :VON order by OBJ_NR");
        list.Bindings.insert(QStringLiteral("VON"), 598);
        TReportFeed feed(list);
        TL20_ &ll = feed.Component();
        // The call ends with LL_ERR_NO_WINDOW, but only after the first row's fields were defined,
        // which are read next.
        QCOMPARE(ll.Design(0, nullptr, QString(), 0x0802,
                           Layout(QStringLiteral("{OBJEKT.OBJ_BEZ}")), false, false),
                 LL_ERR_NO_WINDOW);
        QHash<QString, QString> fields;
        for (const TLlDefinition &d : ll.DesignFields())
            fields.insert(d.Name.toUpper(), d.Text);
        QCOMPARE(fields.value(QStringLiteral("OBJEKT.OBJ_BEZ")), QStringLiteral("Zimmer 598"));
        // Two rounds show that neither the design pass nor a finished run uses up rows. The blank
        // after Zimmer in the filter leaves out the footer "3 Zimmer".
        for (int run = 0; run < 2; ++run) {
            const TPageList pages = ll.RenderPages(Layout(QStringLiteral("{OBJEKT.OBJ_BEZ}")));
            QCOMPARE(pages.first().Texts().filter(QStringLiteral("Zimmer ")),
                     QStringList({"Zimmer 598", "Zimmer 599", "Zimmer 600"}));
        }
    }

    void aCancelEndsTheWalkAndTheNextRunStartsAtOne()
    {
        int asked = 0;
        TReportSource list;
        list.Prefix = QStringLiteral("OBJEKT");
        list.Sql = kAllRooms;
        list.DefineFields = [&asked](TL20_ *, const QSqlRecord &, bool) { ++asked; };
        TReportFeed feed(list);
        QList<int> progress;
        // Returning false cancels, which the third call does. A negative percentage is answered
        // with true and so does not cancel.
        ReportEngineHooks::Progress = [&progress](int percentage) {
            progress << percentage;
            return percentage < 0 || progress.size() < 3;
        };
        const QString file = Layout(QStringLiteral("{OBJEKT.OBJ_NR}"));
        // A cancelled run gives no pages at all, not the records it had reached.
        QVERIFY(feed.Component().RenderPages(file).isEmpty());
        QVERIFY(feed.Component().Cancelled());
        // The design pass, three records and nothing of the remaining 297.
        QCOMPARE(asked, 4);
        // These are whole percentages of 300 records: 1 and 2 of 300 give 0, 3 of 300 gives 1.
        // Only the first three calls are compared, so later ones may follow.
        QCOMPARE(progress.mid(0, 3), QList<int>({0, 0, 1}));
        ReportEngineHooks::Progress = nullptr;
        const TPageList pages = feed.Component().RenderPages(file);
        QVERIFY(!feed.Component().Cancelled());
        QCOMPARE(pages.first().Texts().first(), QStringLiteral("301"));
        QVERIFY(pages.last().Texts().contains(QStringLiteral("300 Zimmer")));
    }

    void recordsMadeFromTheRowsFollowThemAndAreKnownBeforeTheVariables()
    {
        // A list that adds its rows up while they are read: the sum record follows the rows,
        // the sum is known to the variables, and a second run adds up afresh.
        auto beds = std::make_shared<int>(0);
        // Shared pointers let copies of the lambdas work on the same numbers. lastSum keeps the
        // result for DefineVariables after beds has gone back to 0.
        auto lastSum = std::make_shared<int>(0);
        TReportSource list;
        list.Prefix = QStringLiteral("OBJEKT");
        list.Sql = QStringLiteral("select * from OBJEKT where OBJ_NR >= :VON order by OBJ_NR");
        list.Bindings.insert(QStringLiteral("VON"), 598);
        // Runs while the rows are read, before the variables are defined: 2 + 2 + 2 = 6 for the
        // rooms 598 to 600.
        list.EachRecord = [beds](const QSqlRecord &row) { *beds += row.value("OBJ_BETTEN").toInt(); };
        // Called after the last row. The exchange takes the sum and sets the counter to 0 in one
        // step; without that the second run would print 12.
        list.RowsAfter = [beds, lastSum] {
            *lastSum = std::exchange(*beds, 0);
            // Reads a row just for its structure: clearValues empties the fields but keeps their
            // names and order, so the sum record has the statement's columns.
            TQuery q(DDBasic->Connection(), QStringLiteral("select * from OBJEKT where OBJ_NR = 600"));
            q.Open();
            QSqlRecord sum = q.Record();
            sum.clearValues();
            sum.setValue(QStringLiteral("OBJ_BEZ"), QStringLiteral("Summe"));
            return QList<QSqlRecord>({sum});
        };
        list.DefineVariables = [lastSum](TL20_ *ll) {
            LLDefineVarInt(ll, QStringLiteral("Parameter.Betten"), *lastSum);
        };
        TReportFeed feed(list);
        const QString file = Layout(QStringLiteral("{OBJEKT.OBJ_BEZ} / {Parameter.Betten}"));
        for (int run = 0; run < 2; ++run) {
            const TPageList pages = feed.Component().RenderPages(file);
            // The 6 on the first line already shows that the sum was complete before the first
            // record was printed.
            QCOMPARE(pages.first().Texts().filter(QStringLiteral(" / ")),
                     QStringList({"Zimmer 598 / 6", "Zimmer 599 / 6", "Zimmer 600 / 6", "Summe / 6"}));
        }
    }

    // The records carry the statement's values as it gives them, of the same kinds: numbers,
    // fractions, empty and null texts, long texts beyond Latin-1; the count is known before the
    // variables; and the rows stay as they were read while the walk changes the table.
    void recordsCarryTheStatementsValuesOfEveryKind()
    {
        SqlRun(DDBasic->Connection(),
               QStringLiteral("update OBJEKT set OBJ_BEZ = '', OBJ_ETAGE = null, OBJ_KURZBEZ = null "
                              "where OBJ_NR = 302"));
        TQuery named(DDBasic->Connection(),
                     QStringLiteral("update OBJEKT set OBJ_BEZ = :B where OBJ_NR = 303"));
        named.SetParam(QStringLiteral("B"), QStringLiteral("Weiß €uro ✓ 日本 ").repeated(3));
        named.ExecSQL();
        // For room 301 the last two columns give 37.625, a fraction, and 3010000000000, which is
        // more than 32 bits hold.
        const QString sql = QStringLiteral(
            "select OBJ_NR, OBJ_BEZ, OBJ_KURZBEZ, OBJ_ETAGE, OBJ_NR / 8.0 as ANTEIL, OBJ_NR * "
            "10000000000 as GROSS from OBJEKT where OBJ_NR < :BIS order by OBJ_NR");
        // Writes type name, text and null flag of each value, so an int in place of a 64-bit
        // number or an empty text in place of a null shows as a difference.
        auto shown = [](const QSqlRecord &row) {
            QStringList values;
            for (int c = 0; c < row.count(); ++c) {
                const QVariant v = row.value(c);
                values << QStringLiteral("%1:%2:%3")
                              .arg(QString::fromLatin1(v.metaType().name()), v.toString())
                              .arg(v.isNull());
            }
            return values.join(u'|');
        };
        // The expected values come straight from a query and are collected first, since the
        // callback below changes the table. The inner block ends that query before the feed
        // starts.
        QStringList expected;
        {
            TQuery q(DDBasic->Connection(), sql);
            q.SetParam(QStringLiteral("BIS"), 310);
            for (q.Open(); !q.Eof(); q.Next()) {
                QSqlRecord row = q.Record();
                for (int c = 0; c < row.count(); ++c)
                    row.setValue(c, q.Field(c));
                expected << shown(row);
            }
        }
        QCOMPARE(expected.size(), 9);
        TReportSource list;
        list.Prefix = QStringLiteral("OBJEKT");
        list.Sql = sql;
        list.Bindings.insert(QStringLiteral("BIS"), 310);
        list.CountParam = true;
        QStringList seen;
        list.DefineFields = [&](TL20_ *, const QSqlRecord &row, bool empty) {
            if (empty)
                return;
            seen << shown(row);
            // Changes all rooms as early as the design pass. The records still show the old
            // values, so the rows must have been read before it.
            SqlRun(DDBasic->Connection(),
                   QStringLiteral("update OBJEKT set OBJ_BEZ = 'anders', OBJ_ETAGE = 9"));
        };
        TReportFeed feed(list);
        const TPageList pages = feed.Component().RenderPages(
            Layout(QStringLiteral("{OBJEKT.OBJ_NR} von {Parameter.RecordCount}")));
        // The design pass before the run sees the first record too.
        QCOMPARE(seen.mid(1), expected);
        QCOMPARE(pages.first().Texts().filter(QStringLiteral(" von ")).last(),
                 QStringLiteral("309 von 9"));
    }

    // A list without rows prints no record: its headings and its count of 0; its fields are
    // still defined, empty, for the design pass and the footer. Every run again.
    // A row reused record by record gives each record's values, whether read before or not,
    // and a value set on it wins over its record's.
    void aReusedRowGivesEachRecordsValues()
    {
        auto record = [](const QVariant &a, const QVariant &b) {
            QSqlRecord r;
            r.append(QSqlField(QStringLiteral("A"), QMetaType::fromType<int>()));
            r.append(QSqlField(QStringLiteral("B"), QMetaType::fromType<QString>()));
            r.setValue(0, a);
            r.setValue(1, b);
            return r;
        };
        TReportRow row;
        row.Assign(record(1, QStringLiteral("eins")));
        QCOMPARE(row.At(0), QVariant(1));
        // At(0) was read from the first record, B was not. Now both have to come from the second
        // record, so a value kept from the earlier reading must be dropped.
        row.Assign(record(2, QStringLiteral("zwei")));
        QCOMPARE(row.At(0), QVariant(2));
        QCOMPARE(row.At(1), QVariant(QStringLiteral("zwei")));
        row.Assign(record(3, QVariant()));
        row.SetAt(1, QStringLiteral("gesetzt"), true);
        QCOMPARE(row.At(1), QVariant(QStringLiteral("gesetzt")));
        QCOMPARE(row.At(0), QVariant(3));
        // The record has the positions 0 and 1; others give an invalid QVariant instead of a
        // value.
        QVERIFY(!row.At(2).isValid());
        QVERIFY(!row.At(-1).isValid());
    }

    // DefineFields is still called twice per run, for the design pass and for the footer, and both
    // calls are marked empty.
    void noRowsGiveNoRecord()
    {
        QList<bool> empties;
        int columns = 0;
        TReportSource list;
        list.Prefix = QStringLiteral("OBJEKT");
        list.Sql = QStringLiteral("select * from OBJEKT where OBJ_NR < 0");
        list.DefineFields = [&](TL20_ *, const QSqlRecord &row, bool empty) {
            empties << empty;
            // Even a row marked empty carries the statement's columns, so a callback finds the
            // same structure as in a list with rows.
            columns = row.count();
        };
        TReportFeed feed(list);
        const QString file = Layout(QStringLiteral("[{OBJEKT.OBJ_BEZ}]"), true);
        for (int run = 0; run < 2; ++run) {
            empties.clear();
            const TPageList pages = feed.Component().RenderPages(file);
            QCOMPARE(pages.size(), 1);
            QCOMPARE(empties, QList<bool>({true, true}));
            QVERIFY(columns > 5);
            // Only heading and footer are printed. A record with empty fields would have shown up
            // as a line with a pair of brackets.
            QCOMPARE(pages.first().Texts(), QStringList({"Bezeichnung", "0 Zimmer"}));
            QVERIFY2(feed.Component().Problems().isEmpty(),
                     qPrintable(feed.Component().Problems().join(QLatin1Char('\n'))));
            QCOMPARE(feed.RecordNo(), 0);
        }
    }

    void statementRowsThenRowsInMemory()
    {
        // A list whose detail comes from a statement and whose sums were counted in memory:
        // the statement's rows first, then the memory's, in every run.
        TReportSource list;
        list.Prefix = QStringLiteral("OBJEKT");
        list.Sql = QStringLiteral(
            "select OBJ_NR, OBJ_BEZ from OBJEKT where OBJ_NR >= :VON order by OBJ_NR");
        list.Bindings.insert(QStringLiteral("VON"), 599);
        // These records name their fields A and B, the statement OBJ_NR and OBJ_BEZ. The printed
        // lines show that they fill the statement's fields by position, so their order must match
        // the select list.
        for (const char *bez : {"Summe Haus 1", "Summe Haus 2"}) {
            QSqlRecord r;
            r.append(QSqlField(QStringLiteral("A"), QMetaType::fromType<int>()));
            r.append(QSqlField(QStringLiteral("B"), QMetaType::fromType<QString>()));
            r.setValue(0, 0);
            r.setValue(1, QLatin1String(bez));
            list.Rows << r;
        }
        QList<bool> empties;
        list.DefineFields = [&](TL20_ *, const QSqlRecord &, bool empty) { empties << empty; };
        TReportFeed feed(list);
        const QString file = Layout(QStringLiteral("{OBJEKT.OBJ_NR}: {OBJEKT.OBJ_BEZ}"));
        for (int run = 0; run < 2; ++run) {
            empties.clear();
            const TPageList pages = feed.Component().RenderPages(file);
            QStringList lines;
            for (const TReportPage &p : pages)
                lines << p.Texts().filter(QStringLiteral(": "));
            QCOMPARE(lines, QStringList({"599: Zimmer 599", "600: Zimmer 600", "0: Summe Haus 1",
                                         "0: Summe Haus 2"}));
            QVERIFY(pages.last().Texts().contains(QStringLiteral("4 Zimmer")));
            // The design pass and four records, none of them empty.
            QCOMPARE(empties, QList<bool>({false, false, false, false, false}));
            QCOMPARE(feed.RecordNo(), 0);
        }
    }

    void aDeclaredStatementReadsWhatTheLayoutUsesAndTheListNeeds()
    {
        // Of three columns the layout prints one; the list's own code reads another; the first
        // is read by neither and comes as null, the others in their places all the same. The
        // record count is a variable of the run.
        TReportSource list;
        // A column is given as SQL expression, field name, field class and a flag for columns the
        // list's own code needs. A column that neither the layout names nor the flag marks is not
        // read.
        list.Columns = {{QStringLiteral("o.OBJ_ETAGE"), QStringLiteral("OBJEKT.OBJ_ETAGE"),
                         TFieldClass::Integer, false},
                        {QStringLiteral("o.OBJ_NR"), QStringLiteral("OBJEKT.OBJ_NR"),
                         TFieldClass::Integer, false},
                        {QStringLiteral("o.OBJ_BEZ"), QStringLiteral("OBJEKT.OBJ_BEZ"),
                         TFieldClass::Text, true}};
        list.From = QStringLiteral("from OBJEKT o where o.OBJ_NR >= :VON order by o.OBJ_NR");
        list.Bindings.insert(QStringLiteral("VON"), 599);
        list.CountParam = true;
        QStringList seen;
        list.DefineFields = [&](TL20_ *ll, const QSqlRecord &row, bool empty) {
            if (empty)
                return;
            // The row keeps one place per declared column, read or not, so the positions stay the
            // same whatever the layout uses. If this check fails, it leaves just the lambda.
            QCOMPARE(row.count(), 3);
            seen << row.value(2).toString() + QLatin1Char('/') + row.value(0).toString();
            LLDefineFieldText(ll, QStringLiteral("Eigen"), row.value(2).toString());
        };
        TReportFeed feed(list);
        // The layout names OBJ_NR but not OBJ_BEZ. The room's name reaches the page through Eigen
        // alone, which is why its column has to be flagged.
        const TPageList pages = feed.Component().RenderPages(Layout(QStringLiteral(
            "{OBJEKT.OBJ_NR}: {Eigen} von {Parameter.RecordCount}")));
        QStringList lines;
        for (const TReportPage &p : pages)
            lines << p.Texts().filter(QStringLiteral(": "));
        QCOMPARE(lines, QStringList({"599: Zimmer 599 von 2", "600: Zimmer 600 von 2"}));
        // The design pass and the two records; the floor was not read.
        QCOMPARE(seen, QStringList({"Zimmer 599/", "Zimmer 599/", "Zimmer 600/"}));
    }

    void aDeclaredListCountsItsRecordsAsTheyAreRead()
    {
        // A declared list adds a needed column up while its rows are read, the layout printing
        // another: the sum record follows the rows in every run, counted afresh.
        auto beds = std::make_shared<int>(0);
        TReportSource list;
        // The beds are flagged because only EachRecord reads them. The name needs no flag, as the
        // layout prints it, and the floor is used by neither.
        list.Columns = {{QStringLiteral("o.OBJ_BETTEN"), QStringLiteral("OBJEKT.OBJ_BETTEN"),
                         TFieldClass::Integer, true},
                        {QStringLiteral("o.OBJ_ETAGE"), QStringLiteral("OBJEKT.OBJ_ETAGE"),
                         TFieldClass::Integer, false},
                        {QStringLiteral("o.OBJ_BEZ"), QStringLiteral("OBJEKT.OBJ_BEZ"),
                         TFieldClass::Text, false}};
        list.From = QStringLiteral("from OBJEKT o where o.OBJ_NR >= :VON order by o.OBJ_NR");
        list.Bindings.insert(QStringLiteral("VON"), 598);
        list.EachRecord = [beds](const QSqlRecord &row) {
            // The floor is 1 in the table, so a null here shows that the column was not read.
            QVERIFY(row.value(1).isNull());
            *beds += row.value(0).toInt();
        };
        // The sum record needs three fields to match the three declared columns. Its own field
        // names do not count: the text at position 2 is printed as OBJEKT.OBJ_BEZ.
        list.RowsAfter = [beds] {
            QSqlRecord sum;
            for (const char *name : {"A", "B", "C"})
                sum.append(QSqlField(QLatin1String(name), QMetaType::fromType<QString>()));
            sum.setValue(2, QStringLiteral("Summe %1").arg(std::exchange(*beds, 0)));
            return QList<QSqlRecord>({sum});
        };
        TReportFeed feed(list);
        const QString file = Layout(QStringLiteral("[{OBJEKT.OBJ_BEZ}]"), true);
        for (int run = 0; run < 2; ++run) {
            const TPageList pages = feed.Component().RenderPages(file);
            // The bracket in the filter leaves out heading and footer. Three rooms with 2 beds
            // give 6 in both runs; a counter not set back would give 12 in the second.
            QCOMPARE(pages.first().Texts().filter(QStringLiteral("[")),
                     QStringList({"[Zimmer 598]", "[Zimmer 599]", "[Zimmer 600]", "[Summe 6]"}));
        }
    }

    void rowsInMemoryAndTypedParameters()
    {
        TReportSource list;
        list.RepTyp = QStringLiteral("Testliste");
        list.Prefix = QStringLiteral("Beherbergung");
        // There is no statement here, so the records' own field names together with the prefix
        // make the fields, such as Beherbergung.Land.
        for (const char *land : {"DE", "AT"}) {
            QSqlRecord r;
            r.append(QSqlField(QStringLiteral("Land"), QMetaType::fromType<QString>()));
            r.append(QSqlField(QStringLiteral("Anreisen"), QMetaType::fromType<int>()));
            r.append(QSqlField(QStringLiteral("Tag"), QMetaType::fromType<TDateTime>()));
            r.setValue(0, QLatin1String(land));
            r.setValue(1, 3);
            r.setValue(2, QVariant::fromValue(TDateTime::fromDate(QDate(2026, 12, 24))));
            list.Rows << r;
        }
        list.Params = {{QStringLiteral("Datum"),
                        QVariant::fromValue(TDateTime::fromDate(QDate(2026, 12, 13)))},
                       {QStringLiteral("Monat"), 12},
                       {QStringLiteral("ShowAll"), true},
                       {QStringLiteral("Titel"), QStringLiteral("Statistik")}};
        TReportFeed feed(list);
        QString chosen;
        // Receives the source's RepTyp and the feed's component and renders in place of a report
        // choice. The expected text shows that the parameters kept their types: 12 + 1 = 13,
        // "alle" for true, and a date that can be formatted.
        ReportsHooks::ExecDruckReport = [&](const QString &repTyp, const QString &, const QString &,
                                            const QString &, TL20_ *ll) {
            chosen = repTyp;
            const TPageList pages = ll->RenderPages(Layout(
                QStringLiteral("{Parameter.Titel} {FormatDate(Parameter.Datum, \"dd.MM.yyyy\")} "
                               "{Parameter.Monat + 1} {If(Parameter.ShowAll, \"alle\", \"\")}: "
                               "{Beherbergung.Land} {Beherbergung.Anreisen * 2} "
                               "{FormatDate(Beherbergung.Tag, \"dd.MM.\")}")));
            return pages.first().Texts().contains(
                       QStringLiteral("Statistik 13.12.2026 13 alle: AT 6 24.12."))
                && pages.first().Texts().contains(
                    QStringLiteral("Statistik 13.12.2026 13 alle: DE 6 24.12."));
        };
        QVERIFY(feed.Print());
        QCOMPARE(chosen, QStringLiteral("Testliste"));
    }

    // Fields go by slots found once, yet keep what their names mean: a name differing only in
    // case is the same field and the later definition wins, as of a column named twice in one
    // statement; a field a record does not define is empty in it, not the record before's;
    // null prints empty; the footer sees the last record's fields.
    void fieldsKeepTheirNamesMeaningRecordByRecord()
    {
        SqlRun(DDBasic->Connection(),
               QStringLiteral("update OBJEKT set OBJ_ETAGE = null where OBJ_NR = 599"));
        TReportSource list;
        list.Prefix = QStringLiteral("OBJEKT");
        // OBJ_BEZ stands twice. The second one, the short name Z, is what prints, so [Z] and not
        // the room's name is expected below.
        list.Sql = QStringLiteral("select OBJ_NR, OBJ_BEZ, OBJ_KURZBEZ as OBJ_BEZ, OBJ_ETAGE from "
                                  "OBJEKT where OBJ_NR >= :VON order by OBJ_NR");
        list.Bindings.insert(QStringLiteral("VON"), 598);
        list.DefineFields = [](TL20_ *ll, const TReportRow &row, bool empty) {
            if (empty)
                return;
            const int nr = VariantToInt(row.At(0));
            QCOMPARE(VariantToInt(row.value(0)), nr);
            // Defined for the first room only: 599, 600 and the footer must print it empty rather
            // than keep "erste".
            if (nr == 598)
                LLDefineFieldText(ll, QStringLiteral("Eigen.Nur"), QStringLiteral("erste"));
            // Two spellings of one field, first a text, then a number. The later definition wins,
            // so the line shows 598 and not "klein", and the layout finds it as eigen.fall.
            LLDefineFieldText(ll, QStringLiteral("Eigen.Fall"), QStringLiteral("klein"));
            LLDefineFieldInt(ll, QStringLiteral("EIGEN.FALL"), nr);
        };
        TReportLayout l;
        TTableLine t;
        t.Cells = {Cell(170, QStringLiteral("{OBJEKT.OBJ_NR}: [{OBJEKT.OBJ_BEZ}] [{Eigen.Nur}] "
                                             "[{eigen.fall}] [{OBJEKT.OBJ_ETAGE}]"))};
        l.Table.Lines << t;
        l.Table.Footer = {Cell(170, QStringLiteral("Letzte {OBJEKT.OBJ_NR} [{Eigen.Nur}]"))};
        const QString file = m_dm->Env.Home() + QStringLiteral("/Slots.lst");
        QString error;
        QVERIFY2(LayoutFile::Save(file, l, error), qPrintable(error));
        TReportFeed feed(list);
        for (int run = 0; run < 2; ++run) {
            const TPageList pages = feed.Component().RenderPages(file);
            QStringList lines;
            for (const TReportPage &p : pages)
                lines << p.Texts().filter(QRegularExpression(QStringLiteral("^\\d+: |^Letzte")));
            // Room 599's null floor comes out as 0, while the other two rooms show their floor 1.
            QCOMPARE(lines, QStringList({"598: [Z] [erste] [598] [1]", "599: [Z] [] [599] [0]",
                                         "600: [Z] [] [600] [1]", "Letzte 600 []"}));
        }
    }

    // A declared list that reads its rows by position sees the needed values through At, in
    // every record and in the pass before the walk; the fields are those of a list reading
    // them by name.
    void aListReadingByPositionSeesTheNeededValues()
    {
        SqlRun(DDBasic->Connection(),
               QStringLiteral("update OBJEKT set OBJ_BEZ = null where OBJ_NR = 599"));
        TReportSource list;
        list.Columns = {{QStringLiteral("o.OBJ_NR"), QStringLiteral("OBJEKT.OBJ_NR"),
                         TFieldClass::Integer, true},
                        {QStringLiteral("o.OBJ_BEZ"), QStringLiteral("OBJEKT.OBJ_BEZ"),
                         TFieldClass::Text, true}};
        list.From = QStringLiteral("from OBJEKT o where o.OBJ_NR >= :VON order by o.OBJ_NR");
        list.Bindings.insert(QStringLiteral("VON"), 599);
        // Announces that the callbacks read the rows through At. The columns they use still have
        // to be flagged in Columns, as for a list reading by name.
        list.ReadsByPosition = true;
        QStringList each;
        list.EachRecord = [&](const TReportRow &row) {
            each << row.At(0).toString() + QLatin1Char('/') + row.At(1).toString()
                    + (row.At(1).isNull() ? QStringLiteral("(null)") : QString());
        };
        list.RowsAfter = [] { return QList<QSqlRecord>(); };
        QStringList seen;
        list.DefineFields = [&](TL20_ *ll, const TReportRow &row, bool empty) {
            if (empty)
                return;
            seen << row.At(0).toString();
            LLDefineFieldText(ll, QStringLiteral("Eigen"), row.At(1).toString());
        };
        TReportFeed feed(list);
        const TPageList pages = feed.Component().RenderPages(
            Layout(QStringLiteral("{OBJEKT.OBJ_NR}: [{OBJEKT.OBJ_BEZ}] [{Eigen}]")));
        QStringList lines;
        for (const TReportPage &p : pages)
            lines << p.Texts().filter(QStringLiteral(": "));
        QCOMPARE(lines, QStringList({"599: [] []", "600: [Zimmer 600] [Zimmer 600]"}));
        // Room 599 comes once here but twice in the list below: EachRecord runs per row read,
        // while DefineFields runs in the design pass as well.
        QCOMPARE(each, QStringList({"599/(null)", "600/Zimmer 600"}));
        QCOMPARE(seen, QStringList({"599", "599", "600"}));
    }

    // A declared statement's values reach their fields as the same values in rows held in
    // memory do, of every kind and for every class of field: texts (beyond Latin-1), whole
    // numbers, fractions, nulls, moments as stored and texts that are none.
    void aStatementsFieldsAreThoseOfItsValuesInMemory()
    {
        SqlRun(DDBasic->Connection(),
               QStringLiteral("update OBJEKT set OBJ_BEZ = 'Weiß €uro ✓ 日本' where OBJ_NR = 600"));
        const QString day = QStringLiteral("'%1'").arg(
            TDateTime::fromDate(QDate(2026, 3, 28), QTime(14, 30)).toSqlText());
        const QString part = QStringLiteral("o.OBJ_NR / 8.0");
        const QString whole = QStringLiteral("o.OBJ_NR");
        const QString none = QStringLiteral("null");
        using C = TFieldClass;
        // Pairs an SQL expression with a field class, also where the two do not fit, such as a
        // fraction for an Integer field or 'kein Datum' for a Date field. Field names and layout
        // follow from the position, but the first four entries must stay in place for the text
        // checked below.
        const QList<std::pair<QString, TFieldClass>> cases = {
            {QStringLiteral("o.OBJ_BEZ"), C::Text}, {none, C::Text}, {whole, C::Text},
            {part, C::Text}, {whole, C::Integer}, {none, C::Integer}, {part, C::Integer},
            {QStringLiteral("'12'"), C::Integer}, {whole, C::Float}, {part, C::Float},
            {none, C::Float}, {QStringLiteral("'2,5'"), C::Float}, {day, C::Date},
            {none, C::Date}, {whole, C::Date}, {part, C::Date},
            {QStringLiteral("'kein Datum'"), C::Date}, {QStringLiteral("o.OBJ_NR - 599"), C::Boolean},
            {part, C::Boolean}, {none, C::Boolean}, {QStringLiteral("'1'"), C::Boolean}};
        TReportSource list;
        QStringList select, line;
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const QString name = QStringLiteral("T.C%1").arg(i);
            list.Columns << TReportColumn {cases[i].first, name, cases[i].second, false};
            select << cases[i].first;
            line << u'{' + name + u'}';
        }
        const QString rooms = QStringLiteral("from OBJEKT o where o.OBJ_NR >= 599 order by o.OBJ_NR");
        const QString layout = Layout(QStringLiteral("= ") + line.join(u'|'));
        // Runs a source through a feed of its own with the common layout, so two results can
        // differ only by where the values come from.
        auto lines = [&](const TReportSource &source) {
            TReportFeed feed(source);
            QStringList out;
            for (const TReportPage &p : feed.Component().RenderPages(layout))
                out << p.Texts().filter(QStringLiteral("= "));
            return out;
        };
        // A copy with the same columns whose statement finds nothing. Its records are the values a
        // plain query reads with the same expressions in the same order.
        TReportSource memory = list;
        memory.From = QStringLiteral("from OBJEKT o where o.OBJ_NR < 0");
        TQuery q(DDBasic->Connection(), QStringLiteral("select %1 ").arg(select.join(u',')) + rooms);
        for (q.Open(); !q.Eof(); q.Next()) {
            QSqlRecord row = q.Record();
            for (int c = 0; c < row.count(); ++c)
                row.setValue(c, q.Field(c));
            memory.Rows << row;
        }
        QCOMPARE(memory.Rows.size(), 2);
        list.From = rooms;
        const QStringList expected = lines(memory);
        QCOMPARE(expected.size(), 2);
        // Pins down the basis before the comparison: for room 600 the text, nothing for the null,
        // 600, and 600 / 8.0 = 75. Without this, two equally wrong results would pass.
        QVERIFY2(expected.last().startsWith(QStringLiteral("= Weiß €uro ✓ 日本||600|75")),
                 qPrintable(expected.last()));
        QCOMPARE(lines(list), expected);
    }

    void aStatementFailingPartWayPrintsNoShortList()
    {
        // The rows come one by one; the statement fails at room 590, after the first ones.
        const bool pg = DbKindOf(DDBasic->Connection()) == TDbKind::Postgres;
        TReportSource list;
        list.Prefix = QStringLiteral("OBJEKT");
        // Both expressions fail at room 590. PostgreSQL divides by zero there. The other form
        // comes to abs(-9223372036854775808), whose positive value does not fit into 64 bits; for
        // room 591 it is abs(-9223372036854775807), which does.
        list.Sql = QStringLiteral("select OBJ_NR, %1 as WERT from OBJEKT order by OBJ_NR")
                       .arg(pg ? QStringLiteral("1 / (OBJ_NR - 590)")
                               : QStringLiteral("abs(OBJ_NR - 590 - 9223372036854775807 - 1)"));
        TReportFeed feed(list);
        // The error has to come out of RenderPages as an exception. Pages with just the 289 rooms
        // before 590 would look like a complete list.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 feed.Component().RenderPages(Layout(QStringLiteral("{OBJEKT.OBJ_NR}"))));
    }

private:
    // A list layout: one line per record, the count at the end.
    QString Layout(const QString &line, bool heading = false)
    {
        // Count() in the footer gives the number of records, which tests read as "300 Zimmer". The
        // file name is fixed, so a second call in the same test replaces the first layout.
        TReportLayout l;
        TTableLine t;
        t.Cells = {Cell(170, line)};
        l.Table.Lines << t;
        if (heading)
            l.Table.Header = {Cell(170, QStringLiteral("Bezeichnung"))};
        l.Table.Footer = {Cell(170, QStringLiteral("{Count()} Zimmer"))};
        const QString file = m_dm->Env.Home() + QStringLiteral("/Feed.lst");
        QString error;
        // The function returns a path, so QVERIFY, which returns nothing, cannot be used here.
        // qFatal ends the program instead of letting a test go on without its layout.
        if (!LayoutFile::Save(file, l, error))
            qFatal("%s", qPrintable(error));
        return file;
    }

    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestReportFeed)
#include "tst_reportfeed.moc"
