/*
 * Runs TRechnungsListe over a few stored invoices and checks which records reach the layout, in
 * which order, and what the shipped layout makes of the options. ListeWerte fills in the range,
 * Drucken prints through the hooks set in init, and the preview hook collects the texts of the
 * pages in m_rows. Records filters these down to the marked rows of the test's own layout. The
 * checks of Params and Fehler work on the values alone and print nothing. m_rows grows with each
 * print, so a test that prints twice has to clear it in between.
 */
#include "billing/rechnungsliste.h"
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "printing/dmdruck.h"
#include "printing/engine/layoutfile.h"

#include <QDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Invoices of March 2027 (one at 18:00 on the 3rd), their payments stored out of time order,
// and a payment of an invoice outside the range.
const QStringList kListeSetup = {
    "insert into RECHNUNG (R_NR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO) values "
    "(100, 1, '2027-03-01 09:00:00.000', 'Erste', 0)",
    "insert into RECHNUNG (R_NR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO) values "
    "(101, 1, '2027-03-03 18:00:00.000', 'Zweite', 20)",
    "insert into RECHNUNG (R_NR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO) values "
    "(99, 1, '2027-03-02 08:00:00.000', 'Dritte', 0)",
    "insert into RECHNUNG (R_NR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO) values "
    "(102, 1, '2027-03-04 00:00:00.000', 'Später', 0)",
    "insert into ZAHLUNG (Z_RNR, Z_TYP, Z_ZAHLART, Z_BETRAG, Z_ZEITPUNKT) values "
    "(100, 0, 1, 30, '2027-03-01 12:00:00.000')",
    "insert into ZAHLUNG (Z_RNR, Z_TYP, Z_ZAHLART, Z_BETRAG, Z_ZEITPUNKT) values "
    "(100, 0, 1, 10, '2027-03-01 10:00:00.000')",
    "insert into ZAHLUNG (Z_RNR, Z_TYP, Z_ZAHLART, Z_BETRAG, Z_ZEITPUNKT) values "
    "(102, 0, 1, 5, '2027-03-04 10:00:00.000')",
};

// Both dates are midnight values, so the end of a range is the start of its last day; taking in
// that whole day is up to the list. An nrBis of 0 means no limit by number.
TRechListeWerte ListeWerte(QDate von, QDate bis, int nrVon = 0, int nrBis = 0,
                           bool nachDatum = false)
{
    TRechListeWerte w;
    w.DatumVon = TDateTime::fromDate(von);
    w.DatumBis = TDateTime::fromDate(bis);
    w.NrVon = nrVon;
    w.NrBis = nrBis;
    w.NachDatum = nachDatum;
    return w;
}

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry the type in test tables. It has to stand at
// global scope and ahead of the first such use.
Q_DECLARE_METATYPE(TRechListeWerte)

class TestRechnungsListe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kListeSetup);
        m_rows.clear();
        CreateDMDruck();
        // Takes the place of the application's print step: keeps the report type and prints to the
        // preview with whatever m_layout holds at that time.
        ReportsHooks::ExecDruckReport = [this](const QString &typ, const QString &, const QString &,
                                               const QString &, TL20_ *ll) {
            m_typ = typ;
            return ll->Print(0, LL_PROJECT_LIST, m_layout, false, LL_PRINT_PREVIEW, 0, nullptr,
                             QString(), false, QString())
                >= 0;
        };
        ReportEngineHooks::ShowPreview
            = [this](const ReportEngineHooks::TRunInfo &info, const TPageList &pages) {
                  m_problems = info.Problems;
                  // Flattens the pages into one list in print order, so page breaks make no
                  // difference to the comparison.
                  for (const TReportPage &p : pages)
                      for (const QString &t : p.Texts())
                          m_rows << t;
                  return 0;
              };
    }
    void cleanup()
    {
        // The global hooks hold this and are removed before the print module and the database are
        // torn down.
        ReportsHooks::ExecDruckReport = nullptr;
        ReportEngineHooks::ShowPreview = nullptr;
        DestroyDMDruck();
        m_db.reset();
    }

    // Each invoice of the range, followed by its payments in time order; every payment comes
    // with its invoice whatever the options say.
    void RecordsOfTheRange_data()
    {
        QTest::addColumn<TRechListeWerte>("werte");
        QTest::addColumn<QStringList>("records");
        const QDate m1(2027, 3, 1), m3(2027, 3, 3), m4(2027, 3, 4);
        // On a payment record RECH.R_NR prints as 0, so the layout adds the payment's own invoice
        // number: "Z|0|10 100" is 10 paid on invoice 100. The payment of 30 was stored first but
        // made at 12:00, after the 10 at 10:00, and therefore comes second.
        const QString r100 = "R|100|", z10 = "Z|0|10 100", z30 = "Z|0|30 100", r101 = "R|101|",
                      r99 = "R|99|";
        // The whole last day counts: 18:00 of the 3rd is in, the next midnight out.
        QTest::newRow("1 to 3 March") << ListeWerte(m1, m3)
                                      << QStringList {r99, r100, z10, z30, r101};
        QTest::newRow("one day twice") << ListeWerte(m3, m3) << QStringList {r101};
        // By number the order is 99, 100, 101. By date invoice 100 of 1 March moves ahead of 99 of
        // 2 March, and its payments move with it.
        QTest::newRow("by date") << ListeWerte(m1, m3, 0, 0, true)
                                 << QStringList {r100, z10, z30, r99, r101};
        QTest::newRow("numbers 0 to 0") << ListeWerte(m1, m3, 0, 0)
                                        << QStringList {r99, r100, z10, z30, r101};
        // A start without an end sets no limit, so invoice 99 stays in although it lies below 100.
        QTest::newRow("numbers 100 to 0: all") << ListeWerte(m1, m3, 100, 0)
                                               << QStringList {r99, r100, z10, z30, r101};
        // The dates reach to 4 March here, so 99 and 102 are kept out by their numbers alone.
        QTest::newRow("numbers 100 to 101") << ListeWerte(m1, m4, 100, 101)
                                            << QStringList {r100, z10, z30, r101};
        // An invoice without payments is one record; its neighbour's payments stay its own.
        QTest::newRow("4 March") << ListeWerte(m4, m4) << QStringList {"R|102|", "Z|0|5 102"};
    }
    void RecordsOfTheRange()
    {
        QFETCH(TRechListeWerte, werte);
        QFETCH(QStringList, records);
        m_layout = RecordLayout();
        TRechnungsListe liste(werte);
        liste.Drucken();
        QCOMPARE(m_typ, QStringLiteral("Rechnungsliste"));
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        QCOMPARE(Records(), records);
    }

    void NothingInTheRangeIsOneEmptyRecord()
    {
        m_layout = RecordLayout();
        // No invoice lies in January 2026. The list still prints, with an empty record type and
        // the number 0, instead of leaving the report without a record.
        TRechnungsListe liste(ListeWerte(QDate(2026, 1, 1), QDate(2026, 1, 2)));
        liste.Drucken();
        QCOMPARE(Records(), QStringList {"|0|"});
    }

    void ParametersForTheLayout()
    {
        // ShowPayments is left alone to show its default, Payments=0. Dates are passed as year,
        // month and day separated by commas, and switches as 0 or 1.
        TRechListeWerte w = ListeWerte(QDate(2027, 3, 1), QDate(2027, 3, 3), 5, 9);
        w.OpenOnly = true;
        QCOMPARE(w.Params(), (QStringList {"Von=2027,03,01", "Bis=2027,03,03", "NrVon=5",
                                           "NrBis=9", "OpenOnly=1", "Payments=0"}));
    }

    // A range that ends before it begins makes no list.
    void BadRanges_data()
    {
        QTest::addColumn<TRechListeWerte>("werte");
        QTest::addColumn<QString>("message");
        const QDate m1(2027, 3, 1), m3(2027, 3, 3);
        QTest::newRow("dates") << ListeWerte(m3, m1) << "Das Datum \"von\" liegt nach dem Datum \"bis\".";
        QTest::newRow("numbers") << ListeWerte(m1, m3, 9, 5)
                                 << "Die Rechnungsnummer \"von\" liegt über der Nummer \"bis\".";
        // The range -1 to 5 does rise, so the negative number needs a check of its own with its
        // own message.
        QTest::newRow("negative") << ListeWerte(m1, m3, -1, 5)
                                  << "Rechnungsnummern können nicht negativ sein.";
        // Equal bounds are a valid range of one day and one number; an empty text means there is
        // nothing to complain about.
        QTest::newRow("fine") << ListeWerte(m1, m1, 5, 5) << QString();
    }
    void BadRanges()
    {
        QFETCH(TRechListeWerte, werte);
        QFETCH(QString, message);
        QCOMPARE(werte.Fehler(), message);
    }

    // The shipped layout: only open invoices when asked, payments only when asked.
    void ShippedLayoutFollowsTheOptions()
    {
        DDBasic
            ->NewCommand(QStringLiteral(
                "insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel Seeblick')"))
            ->ExecSQL();
        QVERIFY(LoadMandant(nullptr));
        m_layout = QDir(SourceReportsDir()).filePath(QStringLiteral("Rechnungsliste.lst"));
        // Covers invoice 100 with a balance of 0 and invoice 101 with a balance of 20. The first
        // run must show both, and "Bar" stands for the payment lines.
        TRechListeWerte w = ListeWerte(QDate(2027, 3, 1), QDate(2027, 3, 3));
        w.ShowPayments = true;
        TRechnungsListe alle(w);
        alle.Drucken();
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        QString all = m_rows.join(u'|');
        QVERIFY2(all.contains(QStringLiteral("Erste")) && all.contains(QStringLiteral("Zweite"))
                     && all.contains(QStringLiteral("Bar")),
                 qPrintable(all));
        // Without this the texts of the first run would still be in the list, and the search for
        // "Erste" and "Bar" would find them.
        m_rows.clear();
        w.OpenOnly = true;
        w.ShowPayments = false;
        // A second list is built because the options go in through the constructor. Only "Zweite"
        // has an open balance, so "Erste" has to disappear along with the payments.
        TRechnungsListe offen(w);
        offen.Drucken();
        all = m_rows.join(u'|');
        QVERIFY2(all.contains(QStringLiteral("Zweite")) && !all.contains(QStringLiteral("Erste"))
                     && !all.contains(QStringLiteral("Bar")),
                 qPrintable(all));
    }

private:
    // Keeps the texts that start with the mark set by RecordLayout and cuts it off, so "#R|100|"
    // becomes "R|100|".
    QStringList Records() const
    {
        QStringList out;
        for (const QString &t : m_rows)
            if (t.startsWith(u'#'))
                out << t.mid(1);
        return out;
    }

    QString RecordLayout()
    {
        TReportLayout l;
        TTableLine line;
        TTableCell cell;
        cell.Width = 170;
        // The # marks the rows for Records. Amount and invoice number of a payment are printed
        // only when the record type is Z, which leaves the last column of an invoice record empty.
        cell.Text = QStringLiteral("#{Satzart}|{RECH.R_NR}|{If(Satzart = \"Z\", "
                                   "Str(ZAHLUNG.Z_BETRAG) + \" \" + Str(ZAHLUNG.Z_RNR), \"\")}");
        line.Cells << cell;
        l.Table.Lines << line;
        // The layout is written below the home of the test database module, so m_db must exist
        // when this is called.
        const QString file = m_db->Env.Home() + QStringLiteral("/RListe.lst");
        QString error;
        if (!LayoutFile::Save(file, l, error))
            qWarning() << error;
        return file;
    }

    std::unique_ptr<TTestDataModule> m_db;
    QString m_layout;
    QString m_typ;
    QStringList m_rows;
    QStringList m_problems;
};


QTEST_MAIN(TestRechnungsListe)
#include "tst_rechnungsliste.moc"
