/*
 * Tests the printing of the letterhead: each test puts its own function into
 * ReportsHooks::ExecDruckReport and calls PrintBriefkopf. The first test's function receives the
 * TL20_ object, lets it declare its variables and renders a small layout written to disk, so that
 * the printed texts can be compared. The second takes the print module away and shows that the
 * function is not reached. init builds the data module before the print module, and cleanup undoes
 * both in reverse.
 */
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/core/datetime.h"
#include "masterdata/briefkopf.h"
#include "printing/dmdruck.h"
#include "printing/engine/layoutfile.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

TTableCell Cell(const QString &text)
{
    TTableCell c;
    c.Width = 170;
    c.Text = text;
    return c;
}

// One line per record with the day handed to the report, the count of records at the end.
QString LetterheadLayout(const QString &dir)
{
    TReportLayout l;
    TTableLine line;
    line.Cells = {Cell(S("Satz vom {FormatDate(Parameter.Datum, \"dd.MM.yyyy\")}"))};
    l.Table.Lines << line;
    l.Table.Footer = {Cell(S("{Count()} Satz"))};
    const QString file = dir + S("/Briefkopf.lst");
    QString error;
    if (!LayoutFile::Save(file, l, error))
        qFatal("%s", qPrintable(error));
    return file;
}

} // namespace

class TestBriefkopf : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>();
        CreateDMDruck();
    }
    void cleanup()
    {
        // The hook's lambda holds references to locals of the finished test, so it must not
        // outlive that test.
        ReportsHooks::ExecDruckReport = nullptr;
        DestroyDMDruck();
        m_dm.reset();
    }

    // The letterhead is printed on any day with that day as a date and exactly one record.
    void print_givesTodayAndOneRecord()
    {
        QString type;
        QStringList texts;
        QList<TLlDefinition> fields;
        QStringList variables;
        ReportsHooks::ExecDruckReport = [&](const QString &repTyp, const QString &, const QString &,
                                            const QString &, TL20_ *ll) {
            type = repTyp;
            ll->Design(0, nullptr, QString(), 0x0802, QString(), false, true);
            fields = ll->DesignFields();
            for (const TLlDefinition &v : ll->DesignVariables())
                variables << v.Name;
            const TPageList pages = ll->RenderPages(LetterheadLayout(m_dm->Env.Home()));
            for (const TReportPage &p : pages)
                texts << p.Texts();
            return true;
        };
        QVERIFY(PrintBriefkopf(S("Anderer Baustein")));
        QCOMPARE(type, S("Briefkopf"));
        QVERIFY(fields.isEmpty());
        QVERIFY(variables.contains(S("Parameter.Datum")));
        const QString today = TDateTime::Today().date().toString(S("dd.MM.yyyy"));
        // One match means one record: the layout prints this line per record, so two records would
        // give two entries and fail the comparison.
        QCOMPARE(texts.filter(S("Satz vom")), QStringList {S("Satz vom ") + today});
        QVERIFY2(texts.contains(S("1 Satz")), qPrintable(texts.join(u'|')));
    }

    // Without the print module (no database layer) nothing is printed.
    void print_withoutPrintModule_false()
    {
        // init has just made the print module, so it is taken away again here; cleanup then calls
        // DestroyDMDruck a second time with nothing left to destroy.
        DestroyDMDruck();
        bool asked = false;
        ReportsHooks::ExecDruckReport
            = [&](const QString &, const QString &, const QString &, const QString &, TL20_ *) {
                  asked = true;
                  return true;
              };
        QVERIFY(!PrintBriefkopf(QString()));
        QVERIFY(!asked);
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestBriefkopf)
#include "tst_briefkopf.moc"
