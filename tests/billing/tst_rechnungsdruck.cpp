/*
 * Prints stored invoices through PrintRechnung into memory and compares the texts on the finished
 * pages. StoreInvoice builds, sums and inserts an invoice; a test then puts the path of a layout
 * into m_layout and calls PrintRechnung. Two hooks installed in init close the loop: the first
 * runs the report with m_layout, the second receives the pages and problems meant for a preview
 * window and keeps them in members. The tests read these directly or through Rows and AllTexts.
 * m_layout has to be set before printing, because the hook reads it at that moment.
 */
#include "billing/rechnung.h"
#include "billing/rechnungsdruck.h"
#include "billing/rechsummen.h"
#include "common/kasseoffen.h"
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "printing/dmdruck.h"
#include "printing/engine/layoutfile.h"

#include <QDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Booking 5 and reservation 50 are the keys that StoreInvoice and the lodging lines refer to. The
// BUCHGAST rows go in with the later guest first, Otto from 2 March and then Erika from 1 March,
// so the expected order Erika, Otto cannot come from plain insertion order.
const QStringList kPrintSetup = {
    "update KND set KND_NAME1 = 'Muster', KND_NAME2 = 'Max' where KND_NR = 1",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (2, 0, 'Gast', 'Erika')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (3, 0, 'Gast', 'Otto')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (1, '2000-01-01 00:00:00.000', 19, 1, '19 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (2, '2000-01-01 00:00:00.000', 7, 1, '7 %')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, RES_OBJ) values (50, 5, "
    "'2026-03-01 00:00:00.000', '2026-03-03 00:00:00.000', 'DZ', 101)",
    "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (50, "
    "'2026-03-01 00:00:00.000', 2)",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON) values (5, 3, 50, "
    "'2026-03-02 00:00:00.000')",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_VON) values (5, 2, 50, "
    "'2026-03-01 00:00:00.000')",
    kKasseOffen,
};

// With netto the sum is read as net: 100 at code 1 prints as 119,00 gross, while a gross 10 stays
// 10,00. A resNr of -1 means no reservation and shows up as 0 in the printed records.
TRechnungsPos PrintedLine(const QString &text, double summe, int stkz, bool netto, int resNr = -1,
                          TLeistKtoPosArt art = LKA_LEISTUNG)
{
    TRechnungsPos p;
    p.BEZ = text;
    p.SUMME = summe;
    p.STKZ = stkz;
    p.NETTO = netto;
    p.RESNR = resNr;
    p.MENGE = 1;
    p.POSART = art;
    p.Datum = TDateTime::fromDate(QDate(2026, 3, 1));
    return p;
}

// Stores an invoice of customer 1 with its address as issued, its lines and payments, summed.
int StoreInvoice(const std::vector<TRechnungsPos> &lines, const QList<double> &payments = {},
                 int nr = -1)
{
    TRechnung r;
    r.Init();
    // With -1 the number is left to Insert, which is why callers use the returned value; an
    // explicit number such as 123456 is expected back unchanged.
    r.Data.Nr = nr;
    r.Data.KNDNr = 1;
    r.Data.BuchNr = 5;
    r.Data.Datum = TDateTime::fromDate(QDate(2026, 3, 3));
    r.Data.Name1 = QStringLiteral("Max Muster");
    r.Data.Strasse = QStringLiteral("Seestraße");
    r.Data.HausNr = QStringLiteral("4");
    r.Data.PLZ = QStringLiteral("78462");
    r.Data.Ort = QStringLiteral("Konstanz");
    r.Data.GaesteAusweis = 1;
    r.Data.RechDet.Liste.Items = lines;
    for (double b : payments) {
        TZahlungsPos z;
        z.Betrag = b;
        z.ZahlArt = 1;
        z.Kasse = 1;
        z.Zeitpunkt = TDateTime::fromDate(QDate(2026, 3, 3), QTime(10, 0));
        r.Data.Zahlungen.Liste.push_back(z);
    }
    // Summing comes before Insert so that the invoice is stored together with its totals, which
    // the shipped layout prints later.
    RechSummen::Anwenden(r.Data, r.SteuerAmDatum());
    // A failed insert yields -1, which the check nr > 0 in the tests tells apart from a real
    // number.
    if (!r.Insert(true))
        return -1;
    return r.Data.Nr;
}

} // namespace

// Qt Test runs init and cleanup around each test function, so a test starts with its own database
// module and may change rows, as the renaming of customer 1 does, without disturbing the others.
class TestRechnungsDruck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kPrintSetup);
        // MissingInvoicePrintsNothing takes an empty m_typ as proof that the print hook was not
        // reached, so a value from an earlier test must not survive.
        m_typ.clear();
        CreateDMDruck();
        // Stands in for the application's print step. It notes the report type and prints with the
        // layout of the current test; a result of 0 or more from Print counts as success and
        // becomes the hook's return value.
        ReportsHooks::ExecDruckReport = [this](const QString &typ, const QString &, const QString &,
                                               const QString &, TL20_ *ll) {
            m_typ = typ;
            // Cleared before the run, so that a print that fails before the preview leaves no
            // older pages to compare with.
            m_pages.clear();
            m_problems.clear();
            return ll->Print(0, LL_PROJECT_LIST, m_layout, false, LL_PRINT_PREVIEW, 0, nullptr,
                             QString(), false, QString())
                >= 0;
        };
        // Reached from inside the Print call above because that asks for LL_PRINT_PREVIEW. Copying
        // the pages and problems here lets the test inspect them after PrintRechnung has returned,
        // with no window involved.
        ReportEngineHooks::ShowPreview
            = [this](const ReportEngineHooks::TRunInfo &info, const TPageList &pages) {
                  m_pages = pages;
                  m_problems = info.Problems;
                  return 0;
              };
    }
    void cleanup()
    {
        // The hooks are global and their lambdas hold this, so they are taken out before the
        // objects they work with go away. The teardown then reverses init: the print module first,
        // the database last.
        ReportsHooks::ExecDruckReport = nullptr;
        ReportEngineHooks::ShowPreview = nullptr;
        DestroyDMDruck();
        m_db.reset();
    }

    // Every record the report walks, one table row each, in print order.
    void RecordsInPrintOrder()
    {
        // The three lines cover the cases that differ in print: a lodging line with a reservation
        // and guests, a net line that must be shown gross, and a plain gross line. The codes 1 and
        // 2 are both used, which the header check below relies on.
        const int nr = StoreInvoice(
            {PrintedLine(QStringLiteral("Übernachtung"), 200, 2, false, 50, LKA_LOGISOBJTYP),
             PrintedLine(QStringLiteral("Sauna"), 100, 1, true),
             PrintedLine(QStringLiteral("Minibar"), 10, 1, false)},
            {50, 20});
        QVERIFY(nr > 0);
        m_layout = RecordLayout();
        QVERIFY(PrintRechnung(nr));
        QCOMPARE(m_typ, QStringLiteral("Rechnung"));
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        // The columns are record type, line text, reservation, RDET_ANZERW, guest, gross sum,
        // payment and lodging flag. A G record repeats its line's text and reservation but carries
        // 0,00, so adding up the column counts the 200,00 just once.
        QCOMPARE(Rows(),
                 (QStringList {
                     // A line's own record shows its reservation and the first of its guests.
                     "D|Übernachtung|50|2|Gast Erika|200,00|0|ja",
                     "G|Übernachtung|50|2|Gast Erika|0,00|0|ja",
                     "G|Übernachtung|50|2|Gast Otto|0,00|0|ja",
                     // A line of the booking's account has no reservation and no guest.
                     "D|Sauna|0|0||119,00|0|nein",
                     "D|Minibar|0|0||10,00|0|nein",
                     "C||0|0||0,00|50|nein",
                     "C||0|0||0,00|20|nein",
                 }));
        // The header shows the variables: the number with both ends of its range equal, then
        // whether several tax codes occur, then the use of codes 1, 2 and 0. Here 1 and 2 occur
        // and 0 does not.
        const QStringList head = m_pages.first().Texts();
        QVERIFY2(
            head.contains(QStringLiteral("Nr %1 von %1 bis %1 mehr ja 1 ja 2 ja 0 nein").arg(nr)),
            qPrintable(head.join(u'|')));
    }

    void OneCodeIsNoMixture()
    {
        // Two lines share code 1, so the flag for several codes must depend on distinct codes and
        // not on the number of lines.
        const int nr = StoreInvoice({PrintedLine(QStringLiteral("A"), 10, 1, false),
                                     PrintedLine(QStringLiteral("B"), 10, 1, false)});
        m_layout = RecordLayout();
        QVERIFY(PrintRechnung(nr));
        QVERIFY2(m_pages.first().Texts().contains(
                     QStringLiteral("Nr %1 von %1 bis %1 mehr nein 1 ja 2 nein 0 nein").arg(nr)),
                 qPrintable(m_pages.first().Texts().join(u'|')));
    }

    // Without lines and payments the report still gets its one record, an empty payment.
    void EmptyInvoiceIsOneEmptyRecord()
    {
        const int nr = StoreInvoice({});
        m_layout = RecordLayout();
        QVERIFY(PrintRechnung(nr));
        QCOMPARE(Rows(), QStringList {"C||0|0||0,00|0|nein"});
    }

    void MissingInvoicePrintsNothing()
    {
        m_layout = RecordLayout();
        // No invoice 4711 is stored by this test, so PrintRechnung has to return false before it
        // calls the print hook.
        QVERIFY(!PrintRechnung(4711));
        QVERIFY(m_typ.isEmpty());
    }

    // The shipped layout over several pages: each page ends with its sum and what is carried
    // over, the next begins with it, and the totals are the invoice's stored ones. The address
    // is the one issued, whatever the customer's row says today.
    void ShippedLayoutCarriesPageSumsOver()
    {
        // Sixty lines of 2,50 make 150,00 gross at 19 % and force a page break; the lodging line
        // adds 107,00 gross at 7 %. That gives 257,00 in all, with 23,95 tax on 126,05 net and
        // 7,00 tax on 100,00 net.
        std::vector<TRechnungsPos> lines;
        for (int i = 1; i <= 60; ++i)
            lines.push_back(PrintedLine(QStringLiteral("Getränk %1").arg(i), 2.5, 1, false));
        lines.push_back(
            PrintedLine(QStringLiteral("Übernachtung"), 107, 2, false, 50, LKA_LOGISOBJTYP));
        // The row of the hotel has to be in the table before LoadMandant is called.
        TDDAccess hotel(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
        hotel.InitData();
        hotel.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
        hotel.FieldValues.SetValue(QStringLiteral("M_NAME1"), QStringLiteral("Hotel Seeblick"));
        QVERIFY(hotel.Insert());
        QVERIFY(LoadMandant(nullptr));
        // Six digits make a grouping separator visible: formatted like an amount the number would
        // read 123.456, and the search for "Rechnung Nr. 123456" would fail.
        const int nr = StoreInvoice(lines, {100}, 123456);
        QCOMPARE(nr, 123456);
        // Renamed after the invoice is stored and before it is printed. "Max Muster" can then come
        // only from the address held in the invoice, while a fresh look at KND would print
        // "Umgezogen".
        DDBasic
            ->NewCommand(QStringLiteral("update KND set KND_NAME1 = 'Umgezogen' where KND_NR = 1"))
            ->ExecSQL();
        m_layout = QDir(SourceReportsDir()).filePath(QStringLiteral("Rechnung.lst"));
        QVERIFY(PrintRechnung(nr));
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        // With a single page the carry-over checks in the loop below would not run at all.
        QVERIFY(m_pages.size() >= 2);
        const QString all = AllTexts();
        // Numbers are whole and ungrouped; amounts are grouped money.
        QVERIFY2(all.contains(QStringLiteral("Rechnung Nr. 123456")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("Max Muster")));
        QVERIFY(!all.contains(QStringLiteral("Umgezogen")));
        QVERIFY(all.contains(QStringLiteral("Gast: Erika Gast")));

        // Recomputes the running sum from the line amounts found on the pages, so it does not
        // depend on where the page breaks fall. If page 1 held 40 drinks, its sum and its carry
        // would both be 100,00, and page 2 would have to open with 100,00.
        double carried = 0;
        for (int p = 0; p < m_pages.size(); ++p) {
            const QStringList texts = m_pages[p].Texts();
            double onPage = 0;
            // Matching whole texts keeps the sums out of the count: page sum and carry share one
            // text with a line break, and a carry of drinks alone is a multiple of 2,50, which
            // 107,00 is not.
            for (const QString &t : texts)
                if (t == QStringLiteral("2,50") || t == QStringLiteral("107,00"))
                    onPage += t == QStringLiteral("2,50") ? 2.5 : 107;
            if (p > 0) {
                // p counts from 0, so on the second page p is 1 and names the page before it. The
                // amount is expected as the very next text after its label.
                const int at = texts.indexOf(QStringLiteral("Übertrag von Seite %1").arg(p));
                QVERIFY2(at >= 0, qPrintable(texts.join(u'|')));
                QCOMPARE(texts.value(at + 1), Money(carried));
            }
            carried += onPage;
            if (p + 1 < m_pages.size()) {
                // The labels of page sum and carry form one text of two lines, and their amounts
                // form the next one in the same order. The following page has the printed number p
                // + 2.
                const int at = texts.indexOf(
                    QStringLiteral("Seitensumme\nÜbertrag auf Seite %1").arg(p + 2));
                QVERIFY2(at >= 0, qPrintable(texts.join(u'|')));
                QCOMPARE(texts.value(at + 1), Money(onPage) + u'\n' + Money(carried));
            }
        }
        QStringList last;
        for (const TReportPage &page : m_pages)
            last << page.Texts();
        // The five labels are a single text and the five amounts the text after it, so both must
        // keep the same order. The net total 226,05 is 257,00 less 23,95 and 7,00.
        const int sums = last.indexOf(
            QStringLiteral("Summe der Leistungen\nGesamtbetrag\ndarin MwSt 19 % auf netto 126,05\n"
                           "darin MwSt 7 % auf netto 100,00\nNettobetrag"));
        QVERIFY2(sums >= 0, qPrintable(last.join(u'|')));
        QCOMPARE(last.value(sums + 1), QStringLiteral("257,00\n257,00\n23,95\n7,00\n226,05"));
        QVERIFY(last.contains(QStringLiteral("Summe der Zahlungen")));
        // The open balance is the total of 257,00 less the payment of 100,00.
        const int saldo = last.indexOf(QStringLiteral("Offener Betrag"));
        QVERIFY(saldo >= 0);
        QCOMPARE(last.value(saldo + 1), QStringLiteral("157,00"));
    }

private:
    // Writes an amount the way the layout prints it, with a decimal comma and grouped thousands:
    // 157 becomes "157,00" and 1234.5 becomes "1.234,50".
    static QString Money(double v) { return QLocale(QLocale::German).toString(v, 'f', 2); }

    // Picks the record rows by their shape: a one-letter record type followed by a bar. The header
    // text begins with "Nr" and is passed over.
    QStringList Rows() const
    {
        QStringList rows;
        for (const TReportPage &p : m_pages)
            for (const QString &t : p.Texts())
                if (t.size() > 1 && t.at(1) == u'|')
                    rows << t;
        return rows;
    }
    QString AllTexts() const
    {
        QStringList all;
        for (const TReportPage &p : m_pages)
            all << p.Texts();
        return all.join(u'|');
    }

    // A layout that prints the variables once and one row per record.
    QString RecordLayout()
    {
        TReportLayout l;
        TLayoutObject head;
        head.Rect = QRectF(0, 0, 170, 6);
        // Placed on the first page only, so the variables are evaluated outside the table and
        // appear once however many records follow.
        head.Text = QStringLiteral(
            "Nr {Parameter.Nr} von {Parameter.Von} bis {Parameter.Bis} mehr "
            "{If(RECHNUNG.MultiStSatz, \"ja\", \"nein\")} 1 {If(RECHNUNG.StSatz1InUse, \"ja\", "
            "\"nein\")} 2 {If(RECHNUNG.StSatz2InUse, \"ja\", \"nein\")} 0 "
            "{If(RECHNUNG.StSatz0InUse, \"ja\", \"nein\")}");
        l.FirstPage.Height = 8;
        l.FirstPage.Objects << head;
        TTableLine line;
        TTableCell cell;
        cell.Width = 170;
        // The gross sum goes through FormatNumber and prints as 119,00, whereas the payment is
        // written as it is and prints as 50. The blank between the two name parts appears only if
        // KND_NAME2 is filled.
        cell.Text = QStringLiteral(
            "{Satzart}|{RECHDET.RD_TEXT}|{RES.RES_NR}|{RESDET.RDET_ANZERW}|{GAST.KND_NAME1}"
            "{If(GAST.KND_NAME2 <> \"\", \" \" + GAST.KND_NAME2, \"\")}|"
            "{FormatNumber(RECHDET.SummeBrutto, 2)}|{ZAHLUNG.Z_BETRAG}|"
            "{If(RECHDET.IsLogis, \"ja\", \"nein\")}");
        line.Cells << cell;
        l.Table.Lines << line;
        // The path hangs on m_db, so this works only between init and cleanup.
        const QString file = m_db->Env.Home() + QStringLiteral("/Satz.lst");
        QString error;
        if (!LayoutFile::Save(file, l, error))
            qWarning() << error;
        return file;
    }

    std::unique_ptr<TTestDataModule> m_db;
    QString m_layout;
    QString m_typ;
    TPageList m_pages;
    QStringList m_problems;
};

// Starts with a GUI application object, as laying out pages needs fonts.
QTEST_MAIN(TestRechnungsDruck)
#include "tst_rechnungsdruck.moc"
