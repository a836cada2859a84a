/*
 * Tests the registration form of a booking: the guest list, the mark for the guest the form is
 * made out to, and the printed records. A TMeldeschein takes the booking number, Load() reads and
 * numbers the guests, Markiere() sets the mark by that number, and Drucken() prints in the order
 * of DruckFolge(), the marked guest first. As the report runs through global hooks, the tests put
 * in their own to choose the layout and collect the page texts. Database and hooks last for one
 * run only.
 */
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "frontdesk/meldeschein.h"
#include "printing/dmdruck.h"
#include "printing/engine/layoutfile.h"

#include <QDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Booking 7: a guest without a room, two in room reservation 71 and one in 70.
const QStringList kMsSetup = {
    "insert into KND (KND_NR, KND_TYP, KND_ANREDE, KND_NAME1, KND_NAME2, KND_LAND) values "
    "(2, 0, 'Frau', 'Huber', 'Anna', 'Österreich')",
    "insert into KND (KND_NR, KND_TYP, KND_ANREDE, KND_NAME1, KND_NAME2) values "
    "(3, 0, ' ', 'Berg', 'Bert')",
    "insert into KND (KND_NR, KND_TYP, KND_ANREDE, KND_NAME1, KND_NAME2) values "
    "(4, 0, 'Herr', 'Conrad', '')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1) values (5, 0, 'Dorn')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR, BUCH_BUCHCODE) values (7, 2, 'ABC')",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, RES_OBJ) values "
    "(70, 7, '2027-03-01 00:00:00.000', '2027-03-03 00:00:00.000', 'DZ', 101)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, RES_OBJ) values "
    "(71, 7, '2027-03-01 00:00:00.000', '2027-03-03 00:00:00.000', 'DZ', 102)",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON) values "
    "(7, 3, 71, '2027-03-01 00:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON) values "
    "(7, 2, 70, '2027-03-01 00:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON) values "
    "(7, 4, 71, '2027-03-02 00:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON) values "
    "(7, 5, 0, '2027-03-01 00:00:00.000')",
};

// Turns each guest into "number mark name", so that one comparison covers order, numbering, mark
// and the composed name.
QStringList MsNamen(const QList<TMeldeschein::TGast> &gaeste)
{
    QStringList out;
    for (const TMeldeschein::TGast &g : gaeste)
        out << QStringLiteral("%1 %2 %3").arg(g.RecNo).arg(g.MasterKategorie).arg(g.Gast);
    return out;
}

} // namespace

// Each test loads its own TMeldeschein; only the database in m_db is shared between the steps of a
// run.
class TestMeldeschein : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Called for every data row as well, so each row of PrintedRecords gets its own m_db.
    void init() { m_db = std::make_unique<TTestDataModule>(QString(), kMsSetup); }
    // The hooks hold references to locals of the finished test and must be cleared before the next
    // one. The print module goes before the database.
    void cleanup()
    {
        ReportsHooks::ExecDruckReport = nullptr;
        ReportEngineHooks::ShowPreview = nullptr;
        DestroyDMDruck();
        m_db.reset();
    }

    // Guests in reservation order, numbered; exactly one mark, which a second mark moves; the
    // print order puts the marked guest first and those travelling with them after.
    void MarkAndPrintOrder()
    {
        TMeldeschein m(7);
        m.Load();
        // The guest with reservation 0 comes first, then 70, then 71, although they were stored in
        // another order. The blank salutation of Berg leaves no gap in the name, and Frau Anna
        // Huber keeps hers next to the first name.
        QCOMPARE(MsNamen(m.Liste()), (QStringList {"1 0 Dorn", "2 0 Frau Anna Huber",
                                                   "3 0 Bert Berg", "4 0 Herr Conrad"}));
        // The argument is the guest's RecNo, which starts at 1, not the list index. Marking 3
        // after 2 must set guest 2 back to 0.
        m.Markiere(2);
        m.Markiere(3);
        QCOMPARE(MsNamen(m.Liste()), (QStringList {"1 0 Dorn", "2 0 Frau Anna Huber",
                                                   "3 1 Bert Berg", "4 0 Herr Conrad"}));
        // Only the marked guest moves; the others keep their order, and all keep their numbers,
        // giving 3, 1, 2, 4.
        QCOMPARE(MsNamen(m.DruckFolge()), (QStringList {"3 1 Bert Berg", "1 0 Dorn",
                                                        "2 0 Frau Anna Huber", "4 0 Herr Conrad"}));
        // The list itself keeps its order.
        QCOMPARE(m.Liste()[2].RecNo, 3);
    }

    void PrintedRecords_data()
    {
        QTest::addColumn<int>("buchung");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QStringList>("records");
        // Numbers start at 1, so a mark of 0 matches nobody. The last two parts are the country
        // code, AT for Österreich and empty where no country is stored, and the room, 0 for the
        // guest without one.
        QTest::newRow("no mark") << 7 << 0
                                 << QStringList {"1|0|Dorn||0", "2|0|Frau Anna Huber|AT|101",
                                                 "3|0|Bert Berg||102", "4|0|Herr Conrad||102"};
        QTest::newRow("second marked") << 7 << 2
                                       << QStringList {"2|1|Frau Anna Huber|AT|101",
                                                       "1|0|Dorn||0", "3|0|Bert Berg||102",
                                                       "4|0|Herr Conrad||102"};
        // kMsSetup has no booking 8. The report is still called, since the check of typ holds for
        // this row too, but it prints no record.
        QTest::newRow("no guests: no record") << 8 << 0 << QStringList();
    }
    void PrintedRecords()
    {
        QFETCH(int, buchung);
        QFETCH(int, mark);
        QFETCH(QStringList, records);
        // The print module has to exist before Drucken(); cleanup() destroys it.
        CreateDMDruck();
        QStringList rows;
        QString typ;
        QStringList problems;
        const QString layout = RecordLayout();
        // Prints the data in ll with the small layout from RecordLayout() and notes the report
        // type that Drucken() passed.
        ReportsHooks::ExecDruckReport = [&](const QString &t, const QString &, const QString &,
                                            const QString &, TL20_ *ll) {
            typ = t;
            return ll->Print(0, LL_PROJECT_LIST, layout, false, LL_PRINT_PREVIEW, 0, nullptr,
                             QString(), false, QString())
                >= 0;
        };
        ReportEngineHooks::ShowPreview = [&](const ReportEngineHooks::TRunInfo &info,
                                             const TPageList &pages) {
            problems = info.Problems;
            for (const TReportPage &p : pages)
                rows << p.Texts();
            return 0;
        };
        TMeldeschein m(buchung);
        // The guests must be loaded before one can be marked, and the mark must be set before
        // printing, as it decides the order.
        m.Load();
        m.Markiere(mark);
        m.Drucken();
        QCOMPARE(typ, QStringLiteral("Meldeschein"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(rows, records);
        // A second print delivers the same.
        rows.clear();
        // The preview hook appends to rows, which is why they were emptied first. The repeat shows
        // that printing neither uses up the records nor changes their order.
        m.Drucken();
        QCOMPARE(rows, records);
    }

    // The shipped form: the marked guest on the form itself, the co-travellers in the table
    // after it.
    void ShippedLayoutFormsTheMarkedGuest()
    {
        DDBasic
            ->NewCommand(QStringLiteral("insert into MANDANT (M_NR, M_NAME1, M_ORT) values (1, "
                                        "'Hotel Seeblick', 'Konstanz')"))
            ->ExecSQL();
        // Reads the MANDANT row stored just above, so the insert has to come first.
        QVERIFY(LoadMandant(nullptr));
        CreateDMDruck();
        QStringList texts, problems;
        const QString layout = QDir(SourceReportsDir()).filePath(QStringLiteral("Meldeschein.lst"));
        ReportsHooks::ExecDruckReport = [&](const QString &, const QString &, const QString &,
                                            const QString &, TL20_ *ll) {
            return ll->Print(0, LL_PROJECT_LIST, layout, false, LL_PRINT_PREVIEW, 0, nullptr,
                             QString(), false, QString())
                >= 0;
        };
        // Gathers the texts of all pages into one list, so that positions can be compared across
        // page breaks.
        ReportEngineHooks::ShowPreview = [&](const ReportEngineHooks::TRunInfo &info,
                                             const TPageList &list) {
            problems = info.Problems;
            for (const TReportPage &p : list)
                texts << p.Texts();
            return 0;
        };
        TMeldeschein m(7);
        m.Load();
        m.Markiere(2);
        m.Drucken();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // The joined string is for searching parts of a text. texts.count() below compares whole
        // entries instead, so it finds a name only where it stands alone, as in a table cell.
        const QString all = texts.join(u'|');
        // The co-travellers in the table, each once; the marked guest only on the form.
        QCOMPARE(texts.count(QStringLiteral("Frau Anna Huber")), 0);
        QCOMPARE(texts.count(QStringLiteral("Bert Berg")), 1);
        QCOMPARE(texts.count(QStringLiteral("Dorn")), 1);
        // The form comes first, "Name, Vorname" as it says; the co-travellers follow it.
        QVERIFY2(all.contains(QStringLiteral("Huber, Anna\n")), qPrintable(all));
        // Gives the index of the first text containing the part, or -1 if there is none.
        const auto at = [&texts](const QString &part) {
            for (int i = 0; i < texts.size(); ++i)
                if (texts[i].contains(part))
                    return i;
            return -1;
        };
        // The chain also catches missing texts: the first index must be 0 or more and each later
        // one greater, so a -1 anywhere fails.
        QVERIFY2(at(QStringLiteral("Meldepflichtige Person")) >= 0
                     && at(QStringLiteral("Meldepflichtige Person"))
                         < at(QStringLiteral("Mitreisende Personen:"))
                     && at(QStringLiteral("Mitreisende Personen:")) < texts.indexOf(QStringLiteral("Dorn")),
                 qPrintable(all));
        // The heading stands once above the table and is not repeated for each of the three
        // co-travellers.
        QCOMPARE(all.count(QStringLiteral("Mitreisende Personen:")), 1);
        // The country is printed with its code added. kMsSetup stores no BG_BIS for the guests,
        // and the year 1899 must not turn up anywhere in the text.
        QVERIFY2(all.contains(QStringLiteral("Österreich (AT)"))
                     && all.contains(QStringLiteral("01.03.2027")) && !all.contains(QStringLiteral("1899")),
                 qPrintable(all));
    }

private:
    // One table line with one cell makes every record a single text, in the field order that
    // PrintedRecords expects. It needs m_db for the folder the file is saved in.
    QString RecordLayout()
    {
        TReportLayout l;
        TTableLine line;
        TTableCell cell;
        cell.Width = 170;
        cell.Text = QStringLiteral("{Gaeste.RecNo}|{Gaeste.MasterKategorie}|{Gaeste.Gast}|"
                                   "{Gaeste.Id}|{Gaeste.RES_OBJ}");
        line.Cells << cell;
        l.Table.Lines << line;
        const QString file = m_db->Env.Home() + QStringLiteral("/MSatz.lst");
        QString error;
        // A failed save is only logged, and the path is returned either way.
        if (!LayoutFile::Save(file, l, error))
            qWarning() << error;
        return file;
    }

    // Lives from init() to cleanup().
    std::unique_ptr<TTestDataModule> m_db;
};

QTEST_MAIN(TestMeldeschein)
#include "tst_meldeschein.moc"
