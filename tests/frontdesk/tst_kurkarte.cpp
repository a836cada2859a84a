/*
 * Tests the card printed for one chosen guest of a reservation, with its nights, levy and persons,
 * against a database filled from kKkSetup. A TKurkarte takes the reservation number, Open() reads
 * the guests, KeyOf() identifies one of them, and Saetze() or Drucken() then fills that guest's
 * record. The print tests replace two global hooks: ExecDruckReport prints with a layout the test
 * picks, and ShowPreview catches the finished pages so that their texts can be compared. init()
 * builds the database before a run; cleanup() removes the hooks, the print module and the database
 * after it.
 */
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "frontdesk/kurkarte.h"
#include "printing/dmdruck.h"
#include "printing/engine/layoutfile.h"

#include <QDir>
#include <QSqlField>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Reservation 60 of booking 6 with three guests, stored out of arrival order; the stay's
// details change on the 4th.
const QStringList kKkSetup = {
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (2, 0, 'Erster', 'Anna')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (3, 0, 'Zweiter', 'Bert')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (4, 0, 'Dritter', 'Carl')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (6, 2)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP) values "
    "(60, 6, '2027-03-01 00:00:00.000', '2027-03-09 00:00:00.000', 'DZ')",
    "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1, RDET_ANZAK2) values "
    "(60, '2027-03-04 00:00:00.000', 3, 0, 1)",
    "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, RDET_ANZAK1, RDET_ANZAK2) values "
    "(60, '2027-03-01 00:00:00.000', 2, 1, 0)",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) values "
    "(6, 4, 60, '2027-03-05 14:00:00.000', '2027-03-09 10:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) values "
    "(6, 2, 60, '2027-03-01 14:00:00.000', '2027-03-02 10:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON, BG_BIS) values "
    "(6, 3, 60, '2027-03-03 18:00:00.000', '2027-03-07 09:00:00.000')",
};

// Builds a customer record in memory, so that the name rules can be tested without storing a
// customer for each case. The address is the same for all of them; only type, salutation, title
// and names vary.
QSqlRecord KkKunde(int typ, const QString &anrede, const QString &titel, const QString &vorname,
                   const QString &name)
{
    QSqlRecord r;
    const QList<QPair<QString, QVariant>> values = {
        {"KND_TYP", typ},          {"KND_ANREDE", anrede},   {"KND_TITEL", titel},
        {"KND_NAME2", vorname},    {"KND_NAME1", name},      {"KND_STRASSE", "Seeweg"},
        {"KND_HAUSNR", "4"},       {"KND_PLZ", "78462"},     {"KND_ORT", "Konstanz"}};
    for (const auto &[column, value] : values) {
        // A QSqlField needs its type up front. Taking it from the value makes KND_TYP an integer
        // and the other columns strings.
        QSqlField f(column, value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return r;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data supplies the rows for the slot of
// the same name, which then runs once per row.
class TestKurkarte : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // QtTest calls this before every test function and again before every data row, so rows
    // inserted by one test are not carried along in m_db to the next.
    void init() { m_db = std::make_unique<TTestDataModule>(QString(), kKkSetup); }
    // Runs after a failed check too. The hooks are globals whose lambdas capture locals of the
    // test function by reference, so they must be gone before another test could call them. The
    // print module is destroyed while the database still exists.
    void cleanup()
    {
        ReportsHooks::ExecDruckReport = nullptr;
        ReportEngineHooks::ShowPreview = nullptr;
        DestroyDMDruck();
        m_db.reset();
    }

    void CustomerLines_data()
    {
        QTest::addColumn<QSqlRecord>("knd");
        QTest::addColumn<QString>("name");
        // For type 1 the name stands alone: salutation, title and first name are dropped even
        // though all three are filled.
        QTest::newRow("company") << KkKunde(1, "Firma", "Dr.", "X", "Seeblick GmbH")
                                 << "Seeblick GmbH";
        // Without a first name the salutation comes in front of the title.
        QTest::newRow("title, no first name") << KkKunde(0, "Herr", "Dr.", "", "Muster")
                                              << "Herr Dr. Muster";
        // A first name displaces the salutation, while the title stays.
        QTest::newRow("title and first name") << KkKunde(0, "Herr", "Dr.", "Max", "Muster")
                                              << "Dr. Max Muster";
        QTest::newRow("salutation only") << KkKunde(0, "Frau", "", "", "Muster") << "Frau Muster";
        QTest::newRow("first name") << KkKunde(0, "Frau", "", "Erika", "Muster")
                                    << "Erika Muster";
        QTest::newRow("nothing but the name") << KkKunde(0, "", "", "", "Muster") << "Muster";
    }
    void CustomerLines()
    {
        QFETCH(QSqlRecord, knd);
        QFETCH(QString, name);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(KurkarteKunde(knd), (QStringList {name, "Seeweg 4", "78462 Konstanz"}));
    }

    // The guests in arrival order; the second one chosen fills only its own record, found by
    // its key: nights from its days, the levy's sum in cents, the persons of the details valid
    // on its arrival (the 3rd: those from the 1st on).
    void SecondOfThreeGuests()
    {
        TKurkarte k(60);
        QVERIFY(k.Open());
        QCOMPARE(k.Gaeste().Rows.size(), 3);
        // The setup stores the guests as 4, 2, 3; by arrival (1st, 3rd, 5th) customer 3 is in the
        // middle, at index 1.
        QCOMPARE(k.Gaeste().Rows[1].value(QStringLiteral("KND_NAME1")).toString(),
                 QStringLiteral("Zweiter"));
        // The key is taken before the insert below. The new guest arrives on the 2nd, between the
        // 1st and the 3rd, so index 1 would afterwards mean a different person.
        const TKurkarte::TGastKey key = k.KeyOf(1);
        // Another guest stored meanwhile does not move the card onto someone else.
        DDBasic
            ->NewCommand(QStringLiteral("insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, "
                                        "BG_VON, BG_BIS) values (6, 1, 60, '2027-03-02 "
                                        "00:00:00.000', '2027-03-03 00:00:00.000')"))
            ->ExecSQL();
        // Saetze() has to read the guests afresh: four records come back, and the guest behind the
        // key has moved from index 1 to 2.
        const QList<TKurkarte::TSatz> saetze = k.Saetze(key, 3.0);
        QCOMPARE(saetze.size(), 4);
        // The guests not chosen still have a record, but with no nights and no sum.
        for (int i : {0, 1, 3}) {
            QVERIFY(!saetze[i].Gewaehlt);
            QCOMPARE(saetze[i].Tage, 0);
            QCOMPARE(saetze[i].Summe, 0.0);
        }
        QVERIFY(saetze[2].Gewaehlt);
        QCOMPARE(k.Gaeste().Rows[2].value(QStringLiteral("KND_NAME1")).toString(),
                 QStringLiteral("Zweiter"));
        // Nights are counted by calendar day, not by elapsed time: from the 3rd at 18:00 to the
        // 7th at 09:00 is less than four full days, yet gives 4. At 3.00 a night the sum is 12.00.
        QCOMPARE(saetze[2].Tage, 4);
        QCOMPARE(saetze[2].Betrag, 3.0);
        QCOMPARE(saetze[2].Summe, 12.0);
        // AK1 to AK3 come from RDET_ANZERW, RDET_ANZAK1 and RDET_ANZAK2. The row starting on the
        // 4th (3, 0, 1) is not yet valid on the 3rd, so the one from the 1st applies, although it
        // was stored second.
        QCOMPARE((QList<int> {saetze[2].AK1, saetze[2].AK2, saetze[2].AK3}), (QList<int> {2, 1, 0}));
    }

    void DetailsValidOnArrival_data()
    {
        QTest::addColumn<int>("gast");
        QTest::addColumn<QList<int>>("personen");
        QTest::addColumn<int>("tage");
        QTest::addColumn<double>("summe");
        // From the 1st at 14:00 to the 2nd at 10:00 is one night, hence 1 x 2.35.
        QTest::newRow("arrives 1st") << 0 << QList<int> {2, 1, 0} << 1 << 2.35;
        // The 5th to the 9th is four nights, 4 x 2.35 = 9.40. The persons now come from the
        // details starting on the 4th.
        QTest::newRow("arrives 5th, after the change") << 2 << QList<int> {3, 0, 1} << 4 << 9.40;
    }
    void DetailsValidOnArrival()
    {
        QFETCH(int, gast);
        QFETCH(QList<int>, personen);
        QFETCH(int, tage);
        QFETCH(double, summe);
        TKurkarte k(60);
        QVERIFY(k.Open());
        // value() returns a default record if the list is too short, where an index would read
        // past its end.
        const TKurkarte::TSatz s = k.Saetze(k.KeyOf(gast), 2.35).value(gast);
        QVERIFY(s.Gewaehlt);
        QCOMPARE((QList<int> {s.AK1, s.AK2, s.AK3}), personen);
        QCOMPARE(s.Tage, tage);
        QCOMPARE(s.Summe, summe);
    }

    // The report gets one record per guest, the chosen one's filled.
    void PrintDeliversEveryGuest()
    {
        CreateDMDruck();
        QStringList rows;
        QString typ;
        const QString layout = RecordLayout();
        // Takes the place of the report call: it notes the report type and prints the data handed
        // over in ll with the test's own layout. A result of 0 or more from Print counts as
        // success.
        ReportsHooks::ExecDruckReport = [&](const QString &t, const QString &, const QString &,
                                            const QString &, TL20_ *ll) {
            typ = t;
            return ll->Print(0, LL_PROJECT_LIST, layout, false, LL_PRINT_PREVIEW, 0, nullptr,
                             QString(), false, QString())
                >= 0;
        };
        // Receives the finished pages instead of showing them. With RecordLayout() each record
        // yields one text, so rows lists the records in print order.
        ReportEngineHooks::ShowPreview = [&](const ReportEngineHooks::TRunInfo &,
                                             const TPageList &pages) {
            for (const TReportPage &p : pages)
                rows << p.Texts();
            return 0;
        };
        TKurkarte k(60);
        QVERIFY(k.Open());
        k.Drucken(k.KeyOf(1), 3.0);
        QCOMPARE(typ, QStringLiteral("Kurkarte"));
        // The parts are last name, first name, nights, sum and AK1. The second guest has 4 nights
        // at 3.00, so 12,00, and 2 persons; the other two print empty names and zeros.
        QCOMPARE(rows, (QStringList {"||0|0,00|0", "Zweiter|Bert|4|12,00|2", "||0|0,00|0"}));
        // A negative levy prints nothing.
        rows.clear();
        typ.clear();
        // typ was cleared just before, so if it is still empty the report hook was not reached.
        QVERIFY(!k.Drucken(k.KeyOf(1), -1));
        QVERIFY(typ.isEmpty());
    }

    // The shipped card: one page, the chosen guest's only.
    void ShippedLayoutPrintsTheChosenGuest()
    {
        // LoadMandant() below needs this row to be stored first.
        DDBasic
            ->NewCommand(QStringLiteral("insert into MANDANT (M_NR, M_NAME1, M_ORT) values (1, "
                                        "'Hotel Seeblick', 'Konstanz')"))
            ->ExecSQL();
        QVERIFY(LoadMandant(nullptr));
        CreateDMDruck();
        QList<QStringList> pages;
        QStringList problems;
        const QString layout = QDir(SourceReportsDir()).filePath(QStringLiteral("Kurkarte.lst"));
        ReportsHooks::ExecDruckReport = [&](const QString &, const QString &, const QString &,
                                            const QString &, TL20_ *ll) {
            return ll->Print(0, LL_PROJECT_LIST, layout, false, LL_PRINT_PREVIEW, 0, nullptr,
                             QString(), false, QString())
                >= 0;
        };
        ReportEngineHooks::ShowPreview = [&](const ReportEngineHooks::TRunInfo &info,
                                             const TPageList &list) {
            // Problems met during the run are kept, so that a failing check can print them.
            problems = info.Problems;
            for (const TReportPage &p : list)
                pages << p.Texts();
            return 0;
        };
        TKurkarte k(60);
        QVERIFY(k.Open());
        k.Drucken(k.KeyOf(1), 3.0);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // Three records reach the layout, as PrintDeliversEveryGuest shows, so a single page means
        // that the layout itself leaves out the guests not chosen. The check also guards first()
        // below against an empty list.
        QCOMPARE(pages.size(), 1);
        const QString all = pages.first().join(u'|');
        // The stay is followed by 4 nights and by 2 and 1 persons; the levy of 3,00 a night stands
        // directly before the sum of 12,00.
        QVERIFY2(all.contains(QStringLiteral("Bert Zweiter"))
                     && all.contains(QStringLiteral("03.03.2027 - 07.03.2027\n4\n2\n1"))
                     && all.contains(QStringLiteral("3,00\n12,00")),
                 qPrintable(all));
    }

    // An empty text means the amount is accepted. Zero is allowed; the refusal starts below it,
    // here at -0.01.
    void LevyCases()
    {
        QCOMPARE(TKurkarte::BetragFehler(-0.01), QStringLiteral("Die Kurabgabe kann nicht negativ sein."));
        QCOMPARE(TKurkarte::BetragFehler(0), QString());
        QCOMPARE(TKurkarte::BetragFehler(3), QString());
    }

    void CancelledReservationIsNotOpened()
    {
        // The update has no condition, so it marks reservation 60 along with whatever else RES
        // holds. Open() must then return false although the guests are still stored.
        DDBasic->NewCommand(QStringLiteral("update RES set RES_DATASTORNO = 1"))->ExecSQL();
        TKurkarte k(60);
        QVERIFY(!k.Open());
    }

    // A deleted block keeps its row with the mark.
    void DeletedBlockKeepsItsRow()
    {
        DDBasic
            ->NewCommand(QStringLiteral("insert into NUMKREISE (NUK_NR, NUK_NAME, NUK_SET, "
                                        "NUK_STARTVALUE, NUK_ENDVALUE) values (4, 'Kurkarte', 1, "
                                        "1, 100)"))
            ->ExecSQL();
        QVERIFY(NumKreisLoeschen(4));
        auto q = DDBasic->NewQuery(QStringLiteral("select NUK_DATASTORNO from NUMKREISE"));
        q->Open();
        // Finding a row at all shows that the block was not removed; the next check shows that it
        // carries the mark.
        QVERIFY(!q->Eof());
        QCOMPARE(q->Field(0).toInt(), 1);
    }

private:
    // Writes a layout with a single table line of one cell, so that each record comes out as one
    // text with its fields parted by bars. The file lies in the home of the test environment, so
    // m_db must exist when this is called.
    QString RecordLayout()
    {
        TReportLayout l;
        TTableLine line;
        TTableCell cell;
        cell.Width = 170;
        cell.Text = QStringLiteral("{KURKARTE.KND_NAME1}|{KURKARTE.KND_NAME2}|"
                                   "{KURKARTE.ZAHLUNG.TAGE}|{FormatNumber(KURKARTE.ZAHLUNG.SUMME, "
                                   "2)}|{KURKARTE.PERSONEN.AK1}");
        line.Cells << cell;
        l.Table.Lines << line;
        const QString file = m_db->Env.Home() + QStringLiteral("/KSatz.lst");
        QString error;
        if (!LayoutFile::Save(file, l, error))
            qWarning() << error;
        return file;
    }

    // Set by init() and released by cleanup(); null outside a test run.
    std::unique_ptr<TTestDataModule> m_db;
};

QTEST_MAIN(TestKurkarte)
#include "tst_kurkarte.moc"
