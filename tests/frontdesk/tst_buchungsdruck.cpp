/*
 * Prints one seeded booking as a confirmation and as an offer and compares what reaches the pages
 * with fixed texts. Before each test, init builds a database and puts two hooks in place: one
 * catches the report call made by PrintBuchung and starts the list engine with the layout chosen
 * by the test, the other takes the finished pages in place of the preview window. A test therefore
 * sets m_layout first, then calls PrintBuchung, then reads the collected texts, problems and
 * progress. Some tests use a one-line layout that dumps the raw records, others the shipped
 * layouts.
 */
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/mwst.h"
#include "frontdesk/buchungsdruck.h"
#include "printing/dmdruck.h"
#include "printing/engine/layoutfile.h"

#include <QDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Booking 5 of customer 1: reservation 50 with the guests Erika and Otto, 51 without guests,
// 52 cancelled, 53 offered with guest Erika. Positions: one per reservation, one of the booking
// itself, a child position and a deleted one.
const QStringList kBdSetup = {
    "update KND set KND_NAME1 = 'Kunde' where KND_NR = 1",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (2, 0, 'Gast', 'Erika')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (3, 0, 'Gast', 'Otto')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (1, '2000-01-01 00:00:00.000', 19, 1, '19 %')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, RES_OBJ, RES_STATUS) values "
    "(50, 5, '2027-03-01 00:00:00.000', '2027-03-03 00:00:00.000', 'DZ', 0, 0)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, RES_OBJ, RES_STATUS) values "
    "(51, 5, '2027-03-02 00:00:00.000', '2027-03-04 00:00:00.000', 'EZ', 0, 0)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, RES_OBJ, RES_STATUS, "
    "RES_DATASTORNO) values (52, 5, '2027-03-01 00:00:00.000', '2027-03-02 00:00:00.000', 'EZ', "
    "0, 0, 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, RES_OBJ, RES_STATUS) values "
    "(53, 5, '2027-03-05 00:00:00.000', '2027-03-06 00:00:00.000', 'DZ', 0, 6)",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON) values (5, 3, 50, "
    "'2027-03-02 00:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON) values (5, 2, 50, "
    "'2027-03-01 00:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON) values (5, 2, 53, "
    "'2027-03-05 00:00:00.000')",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_MENGE, LK_SUMME, "
    "LK_STKZ, LK_NETTO, LK_TEXT) values (1, 5, 50, 1, '2027-03-01 00:00:00.000', 1, 100, 1, 1, "
    "'Zimmer netto')",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_MENGE, LK_SUMME, "
    "LK_STKZ, LK_NETTO, LK_TEXT) values (2, 5, 51, 0, '2027-03-02 00:00:00.000', 1, 119, 1, 0, "
    "'Sauna brutto')",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_MENGE, LK_SUMME, "
    "LK_STKZ, LK_NETTO, LK_TEXT) values (3, 5, -1, 0, '2027-03-01 00:00:00.000', 1, 10, 1, 0, "
    "'Parken')",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_MENGE, LK_SUMME, "
    "LK_STKZ, LK_NETTO, LK_TEXT) values (4, 5, 52, 0, '2027-03-01 00:00:00.000', 1, 5, 1, 0, "
    "'Storniert')",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_MENGE, LK_SUMME, "
    "LK_STKZ, LK_NETTO, LK_TEXT, LK_OBERPOS) values (5, 5, 50, 0, '2027-03-01 00:00:00.000', 1, "
    "7, 1, 0, 'Unterposition', 1)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_MENGE, LK_SUMME, "
    "LK_STKZ, LK_NETTO, LK_TEXT, LK_DATASTORNO) values (6, 5, -1, 0, '2027-03-01 00:00:00.000', "
    "1, 8, 1, 0, 'Gelöscht', 1)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_VON, LK_MENGE, LK_SUMME, "
    "LK_STKZ, LK_NETTO, LK_TEXT) values (7, 5, 53, 1, '2027-03-05 00:00:00.000', 1, 80, 1, 0, "
    "'Angebot Zimmer')",
};

} // namespace

class TestBuchungsDruck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test skips the whole class when the first slot skips, so without a database none of the
    // tests below runs.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        // Qt calls init before each test function and again for each data row, so the updates and
        // inserts one test makes are gone for the next.
        m_db = std::make_unique<TTestDataModule>(QString(), kBdSetup);
        m_texts.clear();
        m_problems.clear();
        m_percent.clear();
        CreateDMDruck();
        // Stands in for the code that would pick a layout by report type. The type is kept for the
        // tests, the other three strings are ignored, and the layout is read from m_layout at the
        // time of the call, so it has to be set before PrintBuchung.
        ReportsHooks::ExecDruckReport = [this](const QString &typ, const QString &, const QString &,
                                               const QString &, TL20_ *ll) {
            m_typ = typ;
            // Watch the progress the records report.
            auto fields = ll->OnDefineFields;
            // The handler already installed is copied into the lambda, because the assignment
            // replaces it in the list object. Without that copy there would be nothing left to
            // supply the fields.
            ll->OnDefineFields = [this, fields](TL20_ *l, int a, bool design, int &percent,
                                                bool &last, int &b) {
                // The original handler goes first: percent and last are references that it fills,
                // so their values can be read only after it returns.
                fields(l, a, design, percent, last, b);
                // Design calls are left out, so the list holds progress from printing alone. A
                // record at 100 % that is also the last one is noted as "100!".
                if (!design)
                    m_percent << QStringLiteral("%1%2").arg(percent).arg(last ? "!" : "");
            };
            // Print answers with a number; zero and above counts as success and becomes the bool
            // that the hook has to return.
            return ll->Print(0, LL_PROJECT_LIST, m_layout, false, LL_PRINT_PREVIEW, 0, nullptr,
                             QString(), false, QString())
                >= 0;
        };
        // Receives the rendered pages instead of opening a window, which lets the test run
        // unattended and gives it the texts as they were laid out.
        ReportEngineHooks::ShowPreview
            = [this](const ReportEngineHooks::TRunInfo &info, const TPageList &pages) {
                  m_problems = info.Problems;
                  // The texts of all pages go into one flat list in page order, so a page break
                  // does not matter to the comparisons.
                  for (const TReportPage &p : pages)
                      m_texts << p.Texts();
                  return 0;
              };
    }
    // Undoes init in reverse. The hooks are static and their lambdas hold this object, so they are
    // emptied before anything they use goes away; the database is released last, after the print
    // module.
    void cleanup()
    {
        ReportsHooks::ExecDruckReport = nullptr;
        ReportEngineHooks::ShowPreview = nullptr;
        DestroyDMDruck();
        m_db.reset();
    }

    // The stream the layouts rely on: each reservation with its first guest, then a line per
    // guest and one without, then the positions; the progress reaches 100 % at the last record.
    void ConfirmationRecords()
    {
        m_layout = RecordLayout();
        PrintBuchung(5, false);
        QCOMPARE(m_typ, QStringLiteral("Buchung"));
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        // Columns are record kind, sub-kind, reservation, position, guest's second name, net, VAT
        // and gross. Reservation 52 is cancelled, so it and its position 4 are missing, as are
        // child position 5 and deleted position 6. Otto is inserted first, but Erika's stay starts
        // a day earlier and she comes first. Reservation 51 has no guests and gets no G line at
        // all, not even the empty one.
        QCOMPARE(Records(),
                 (QStringList {
                     "R|R|50|0|Erika|0,00|0,00|0,00",
                     "R|G|50|0|Erika|0,00|0,00|0,00",
                     "R|G|50|0|Otto|0,00|0,00|0,00",
                     "R|G|50|0||0,00|0,00|0,00",
                     "R|R|51|0||0,00|0,00|0,00",
                     "R|R|53|0|Erika|0,00|0,00|0,00",
                     "R|G|53|0|Erika|0,00|0,00|0,00",
                     "R|G|53|0||0,00|0,00|0,00",
                     // Positions by date: net 100 and gross 119 give the same three amounts.
                     "L|L|0|1||100,00|19,00|119,00",
                     "L|L|0|3||8,40|1,60|10,00",
                     "L|L|0|2||100,00|19,00|119,00",
                     "L|L|0|7||67,23|12,77|80,00",
                 }));
        QCOMPARE(m_percent.last(), QStringLiteral("100!"));
        // The end flag may be raised for one record only; a second "!" would mean that the stream
        // went on after announcing its end.
        QCOMPARE(m_percent.filter(QStringLiteral("!")).size(), 1);
    }

    // The offer: only offered reservations, their positions and the booking's own.
    void OfferRecords()
    {
        m_layout = RecordLayout();
        PrintBuchung(5, true);
        QCOMPARE(m_typ, QStringLiteral("Angebot"));
        // Reservation 53 is the one with status 6. Position 7 belongs to it and position 3 carries
        // reservation number -1, which marks it as the booking's own; positions 1 and 2 hang on
        // reservations that are not offered.
        QCOMPARE(Records(),
                 (QStringList {"R|R|53|0|Erika|0,00|0,00|0,00", "R|G|53|0|Erika|0,00|0,00|0,00",
                               "R|G|53|0||0,00|0,00|0,00", "L|L|0|3||8,40|1,60|10,00",
                               "L|L|0|7||67,23|12,77|80,00"}));
        QCOMPARE(m_percent.last(), QStringLiteral("100!"));
    }

    void AmountsOfAPosition_data()
    {
        QTest::addColumn<double>("summe");
        QTest::addColumn<bool>("netto");
        // The expected list is in the order rate, net, VAT, gross.
        QTest::addColumn<QList<double>>("betraege");
        QTest::newRow("net 100") << 100.0 << true << QList<double> {19, 100, 19, 119};
        QTest::newRow("gross 119") << 119.0 << false << QList<double> {19, 100, 19, 119};
        // 10 / 1.19 is 8.4034, rounded to 8.40; the VAT is 1.60, so that net and VAT add up to the
        // gross amount again.
        QTest::newRow("gross 10") << 10.0 << false << QList<double> {19, 8.40, 1.60, 10};
        // 19 % of 0.05 is 0.0095, which rounds up to a full cent and makes the gross amount 0.06.
        QTest::newRow("net 0.05") << 0.05 << true << QList<double> {19, 0.05, 0.01, 0.06};
    }
    void AmountsOfAPosition()
    {
        QFETCH(double, summe);
        QFETCH(bool, netto);
        QFETCH(QList<double>, betraege);
        // Tax key 1 is the row that the setup stores with 19 %, which is where the expected rate
        // comes from.
        const TBuchungsDruck::TBetraege b = TBuchungsDruck::Betraege(summe, netto, 1, *Mwst);
        QCOMPARE((QList<double> {b.Satz, b.Netto, b.MwSt, b.Brutto}), betraege);
    }

    // The shipped layouts print each guest once and the sums of the positions.
    void ShippedLayoutsShowEachGuestOnce_data()
    {
        QTest::addColumn<bool>("angebot");
        QTest::addColumn<QString>("titel");
        QTest::newRow("Buchung") << false << "Buchungsbestätigung Nr. 5";
        QTest::newRow("Angebot") << true << "Angebot Nr. 5";
    }
    void ShippedLayoutsShowEachGuestOnce()
    {
        QFETCH(bool, angebot);
        QFETCH(QString, titel);
        // The row has to be in the table before LoadMandant is called, since the setup brings none
        // of its own.
        DDBasic
            ->NewCommand(QStringLiteral("insert into MANDANT (M_NR, M_NAME1, M_VGBUCHGAESTE) "
                                        "values (1, 'Hotel Seeblick', 1)"))
            ->ExecSQL();
        QVERIFY(LoadMandant(nullptr));
        m_layout = QDir(SourceReportsDir())
                       .filePath(angebot ? QStringLiteral("Angebot.lst") : QStringLiteral("Buchung.lst"));
        PrintBuchung(5, angebot);
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        const QString all = m_texts.join(u'|');
        QVERIFY2(m_texts.contains(titel), qPrintable(all));
        // The confirmation covers reservations 50 and 53, and Erika stays in both, hence 2. The
        // record stream names her twice per reservation, in the R line and in her G line, so a
        // layout printing both would give 4. Otto is only in 50, which the offer leaves out.
        QCOMPARE(m_texts.filter(QStringLiteral("Gast: Erika Gast")).size(), angebot ? 1 : 2);
        QCOMPARE(m_texts.filter(QStringLiteral("Gast: Otto Gast")).size(), angebot ? 0 : 1);
        QVERIFY(!all.contains(QStringLiteral("Storniert")));
        QVERIFY(!all.contains(QStringLiteral("Unterposition")));
        QVERIFY(!all.contains(QStringLiteral("Gelöscht")));
        // The block reads gross, VAT, net. Confirmation: 119 + 10 + 119 + 80 = 328, VAT 19 + 1.60
        // + 19 + 12.77 = 52.37, net 100 + 8.40 + 100 + 67.23 = 275.63. Offer: 10 + 80 = 90, VAT
        // 1.60 + 12.77 = 14.37, net 8.40 + 67.23 = 75.63.
        QVERIFY2(all.contains(angebot ? QStringLiteral("90,00\n14,37\n75,63")
                                      : QStringLiteral("328,00\n52,37\n275,63")),
                 qPrintable(all));
    }

    // The room once, whether its name carries the word or not; the offer says until when the
    // option is held.
    void ShippedLayoutsNameTheRoomOnce_data()
    {
        QTest::addColumn<bool>("angebot");
        QTest::addColumn<QString>("zimmer");
        // Room 102 is named just "102", so the layout has to add the word; room 101 is named
        // "Zimmer 101" and has to be printed as it is.
        QTest::newRow("Buchung") << false << ", Zimmer 102";
        QTest::newRow("Angebot") << true << ", Zimmer 101, Option bis 20.02.2027";
    }
    void ShippedLayoutsNameTheRoomOnce()
    {
        QFETCH(bool, angebot);
        QFETCH(QString, zimmer);
        // Reservations are tied to rooms through RES_OBJ, which the common setup leaves at 0. The
        // option date is given to 53 alone, the reservation that the offer prints.
        for (const char *sql :
             {"insert into MANDANT (M_NR, M_NAME1) values (1, 'Hotel Seeblick')",
              "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (101, 1, 'Zimmer 101')",
              "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (102, 2, '102')",
              "update RES set RES_OBJ = 101, RES_OPTBIS = '2027-02-20 00:00:00.000' where RES_NR = 53",
              "update RES set RES_OBJ = 102 where RES_NR = 50"})
            DDBasic->NewCommand(QString::fromLatin1(sql))->ExecSQL();
        QVERIFY(LoadMandant(nullptr));
        m_layout = QDir(SourceReportsDir())
                       .filePath(angebot ? QStringLiteral("Angebot.lst") : QStringLiteral("Buchung.lst"));
        PrintBuchung(5, angebot);
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        const QString all = m_texts.join(u'|');
        QVERIFY2(all.contains(zimmer), qPrintable(all));
        // The confirmation prints reservation 53 as well, so this also checks the room whose name
        // already has the word there.
        QVERIFY2(!all.contains(QStringLiteral("Zimmer Zimmer")), qPrintable(all));
    }

    // A booking that is not stored still offers the report, with empty booking data.
    void MissingBookingIsOneEmptyRecord()
    {
        m_layout = RecordLayout();
        PrintBuchung(4711, false);
        QCOMPARE(m_typ, QStringLiteral("Buchung"));
        // Both kind columns are empty and the numbers are 0, yet one record does arrive, so the
        // report is still printed.
        QCOMPARE(Records(), QStringList {"||0|0||0,00|0,00|0,00"});
    }

private:
    // Picks the record lines out of the page texts by their leading "#" and strips it. Comparing
    // the result with a full list also checks order and count.
    QStringList Records() const
    {
        QStringList out;
        for (const QString &t : m_texts)
            if (t.startsWith(u'#'))
                out << t.mid(1);
        return out;
    }

    // Writes a layout with a single table line of one cell, so each record appears as one text
    // with its fields divided by "|". It returns the path for m_layout and needs m_db, whose home
    // directory takes the file.
    QString RecordLayout()
    {
        TReportLayout l;
        TTableLine line;
        TTableCell cell;
        cell.Width = 170;
        // The "#" is the mark that Records looks for. Amounts are formatted with two decimals, so
        // an empty one shows as 0,00.
        cell.Text = QStringLiteral(
            "#{Satzart}|{UnterSatzart}|{RES.RES_NR}|{LEISTKONTO.LK_POS}|{GAST.KND_NAME2}|"
            "{FormatNumber(LEISTKONTO.SummeNetto, 2)}|{FormatNumber(LEISTKONTO.SummeMwSt, 2)}|"
            "{FormatNumber(LEISTKONTO.SummeBrutto, 2)}");
        line.Cells << cell;
        l.Table.Lines << line;
        const QString file = m_db->Env.Home() + QStringLiteral("/BSatz.lst");
        QString error;
        if (!LayoutFile::Save(file, l, error))
            qWarning() << error;
        return file;
    }

    std::unique_ptr<TTestDataModule> m_db;
    QString m_layout;
    QString m_typ;
    QStringList m_texts;
    QStringList m_problems;
    QStringList m_percent;
};

QTEST_MAIN(TestBuchungsDruck)
#include "tst_buchungsdruck.moc"
