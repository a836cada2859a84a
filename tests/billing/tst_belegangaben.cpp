/*
 * Checks printed invoices and address sheets by the text of their PDF, and the composing of names
 * and salutations by direct calls. Before each test a database with one hotel, one customer and
 * one booking is set up, and a hook on the report printing exports the layout to a PDF file. The
 * printing tests then store or change data, print, and run pdftotext on that file to compare its
 * text or the position of its words. The file's path and the problems of the latest export are
 * shared through the test object, so a test must read them before it prints again.
 */
#include "billing/rechnung.h"
#include "billing/rechnungsdruck.h"
#include "billing/rechsummen.h"
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "printing/dmdruck.h"
#include "printing/personname.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

GASTRION_DB_TEST

namespace {

// A hotel with its tax number and VAT ID but without fax, website and bank; Thomas Müller with
// three nights and breakfast at 7 and 19 %.
const QStringList kBelegSetup = {
    "insert into MANDANT (M_NR, M_NAME1, M_STRASSE, M_HAUSNR, M_PLZ, M_ORT, M_TEL1, M_EMAIL, "
    "M_STEUERID, M_EUSTEUERID) values (1, 'Hotel Seeblick', 'Uferweg', '2', '78462', 'Konstanz', "
    "'07531 123', 'info@seeblick.example', '09/123/45678', 'DE123456789')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (7, 0, 'Müller', 'Thomas')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (1, '2000-01-01 00:00:00.000', 19, 1, '19 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (2, '2000-01-01 00:00:00.000', 7, 1, '7 %')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 7)",
};

// One invoice line of quantity 1. The amount includes the tax, and stkz picks the rate from
// kBelegSetup: 1 is 19 %, 2 is 7 %. Equal dates stand for a service of a single day.
TRechnungsPos BelegLine(const QString &text, double summe, int stkz, const QDate &von,
                        const QDate &bis)
{
    TRechnungsPos p;
    p.BEZ = text;
    p.SUMME = summe;
    p.STKZ = stkz;
    p.MENGE = 1;
    p.POSART = LKA_LEISTUNG;
    p.Datum = TDateTime::fromDate(von);
    p.DatumBis = TDateTime::fromDate(bis);
    return p;
}

// Stores an invoice to customer 7 for booking 5 and returns its number, or -1 when the insert
// fails, so callers check for a number above 0. A stornoVon of -1 makes an ordinary invoice;
// otherwise it is the number of the invoice being cancelled.
int StoreBeleg(const QString &anrede, const QString &briefanrede, int stornoVon = -1)
{
    TRechnung r;
    r.Init();
    r.Data.KNDNr = 7;
    r.Data.BuchNr = 5;
    r.Data.KndTyp = 0;
    r.Data.Datum = TDateTime::fromDate(QDate(2026, 3, 4));
    r.Data.Anrede = anrede;
    r.Data.Briefanrede = briefanrede;
    r.Data.Name1 = QStringLiteral("Müller");
    r.Data.Name2 = QStringLiteral("Thomas");
    r.Data.Strasse = QStringLiteral("Seestraße");
    r.Data.HausNr = QStringLiteral("4");
    r.Data.PLZ = QStringLiteral("10115");
    r.Data.Ort = QStringLiteral("Berlin");
    // Two rates, and one service over several days beside one of a single day, so that one
    // printout shows both kinds of tax line and of date.
    r.Data.RechDet.Liste.Items
        = {BelegLine(QStringLiteral("Übernachtung"), 321, 2, QDate(2026, 3, 1), QDate(2026, 3, 4)),
           BelegLine(QStringLiteral("Minibar"), 11.9, 1, QDate(2026, 3, 2), QDate(2026, 3, 2))};
    r.Data.StornoVon = stornoVon;
    // Comes after the lines are set and before the insert, so that the invoice is stored with
    // totals that fit its lines.
    RechSummen::Anwenden(r.Data, r.SteuerAmDatum());
    return r.Insert(true) ? r.Data.Nr : -1;
}

} // namespace

// Qt Test runs init and cleanup around each data row as well, so stored invoices and changed
// addresses do not carry over from one row to the next.
class TestBelegAngaben : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        // Must come first: the PDF's folder is taken from this module's environment, and the
        // hotel's row is inserted here.
        m_db = std::make_unique<TTestDataModule>(QString(), kBelegSetup);
        QVERIFY(LoadMandant(nullptr));
        CreateDMDruck();
        m_pdf = QDir(m_db->Env.Home()).filePath(QStringLiteral("beleg.pdf"));
        // Stands in for the report printing. The type names the layout file, so "Kunden" is read
        // from Kunden.lst in the source reports folder, which also serves for included files. The
        // lambda holds this object, so it may not outlive the test.
        ReportsHooks::ExecDruckReport = [this](const QString &typ, const QString &, const QString &,
                                               const QString &, TL20_ *ll) {
            const QString layout = QDir(SourceReportsDir()).filePath(typ + QStringLiteral(".lst"));
            ll->IncludeDirs = {SourceReportsDir()};
            // A negative result means that no PDF was written. The problems are copied in either
            // case, so that a test can show them.
            const bool written = ll->ExportPdf(layout, m_pdf) >= 0;
            m_problems = ll->Problems();
            return written;
        };
    }
    void cleanup()
    {
        // The hook goes first, as it uses members of this object; the database goes last, in the
        // reverse order of init.
        ReportsHooks::ExecDruckReport = nullptr;
        DestroyDMDruck();
        m_db.reset();
    }

    // What a German invoice must show, read back from the PDF: the hotel's tax number and VAT
    // ID, number and date, the recipient's name on one line, the salutation with the name, each
    // line's service period, net, rate and tax per rate; the letterhead leaves out what the
    // hotel lacks.
    void invoiceShowsWhatTheLawAsks()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext missing (package poppler-utils)");
        const int nr = StoreBeleg(QStringLiteral("Herr"), QStringLiteral("Sehr geehrter Herr"));
        QVERIFY(nr > 0);
        QVERIFY(PrintRechnung(nr));
        // A print can report success and still have met problems in the layout, so these are
        // checked on their own.
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        QProcess p;
        // With -layout the words keep their place on the page, so what is printed on one line
        // comes out on one line; the dash sends the text to standard output.
        p.start(pdftotext, {QStringLiteral("-layout"), m_pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        const QStringList lines = text.split(u'\n');
        // A failed QVERIFY2 returns from the lambda only, so the checks after it still run and one
        // run reports all missing texts.
        auto has = [&](const QString &what) {
            QVERIFY2(text.contains(what), qPrintable(what + QStringLiteral(" not in:\n") + text));
        };
        has(QStringLiteral("Herr Thomas Müller"));
        has(QStringLiteral("Sehr geehrter Herr Müller,"));
        has(QStringLiteral("09/123/45678"));
        has(QStringLiteral("DE123456789"));
        has(QStringLiteral("Rechnung Nr. %1").arg(nr));
        has(QStringLiteral("04.03.2026"));
        // Within one year the first date drops its year; the Minibar line, which starts and ends
        // on the same day, shows a single date.
        has(QStringLiteral("01.03.–04.03.2026"));
        has(QStringLiteral("02.03.2026"));
        // The amounts include the tax: 321 / 1.07 = 300,00 and 11,90 / 1.19 = 10,00.
        has(QStringLiteral("darin MwSt 7 % auf netto 300,00"));
        has(QStringLiteral("darin MwSt 19 % auf netto 10,00"));
        has(QStringLiteral("Telefon 07531 123"));
        QVERIFY2(!text.contains(QStringLiteral("Telefax")) && !text.contains(QStringLiteral("IBAN"))
                     && !text.contains(QStringLiteral("BIC")),
                 qPrintable(text));
        // No line may hold a lone part of the recipient's name, nor begin or end with the
        // separating dot, which would show that an empty entry of the letterhead kept its
        // separator.
        for (const QString &line : lines)
            QVERIFY2(line.trimmed() != u"Herr" && line.trimmed() != u"Thomas"
                         && !line.trimmed().endsWith(QStringLiteral(" ·"))
                         && !line.trimmed().startsWith(QStringLiteral("· ")),
                     qPrintable(text));
    }

    // The column of the service dates holds its heading and a service period of two days on one
    // line each, left of the next column: measured on the PDF's words.
    void serviceDateColumnHoldsHeadingAndPeriod()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext missing (package poppler-utils)");
        // Built here because StoreBeleg has fixed dates; salutation and address are left out, as
        // the table of lines alone is measured.
        TRechnung r;
        r.Init();
        r.Data.KNDNr = 7;
        r.Data.BuchNr = 5;
        r.Data.Datum = TDateTime::fromDate(QDate(2026, 12, 14));
        r.Data.Name1 = QStringLiteral("Müller");
        r.Data.RechDet.Liste.Items = {BelegLine(QStringLiteral("Übernachtung"), 107, 2,
                                                QDate(2026, 12, 13), QDate(2026, 12, 14)),
                                      BelegLine(QStringLiteral("Minibar"), 11.9, 1,
                                                QDate(2026, 12, 13), QDate(2026, 12, 13))};
        RechSummen::Anwenden(r.Data, r.SteuerAmDatum());
        QVERIFY(r.Insert(true));
        QVERIFY(PrintRechnung(r.Data.Nr));
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        QProcess p;
        // With -bbox pdftotext writes an element with its edges for each word. A period broken
        // over two lines would come out as two words, and the lookup of the whole text would fail.
        p.start(pdftotext, {QStringLiteral("-bbox"), m_pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        // Each word with its left and right edge.
        QMultiHash<QString, QPair<double, double>> words;
        // Captures the left edge, the right edge and the text, in this order; the vertical edges
        // are matched but not kept.
        static const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" "
                           "yMax=\"[0-9.]+\">([^<]*)</word>"));
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            words.insert(m.captured(3), {m.captured(1).toDouble(), m.captured(2).toDouble()});
        }
        QVERIFY2(words.contains(QStringLiteral("Bezeichnung")), qPrintable(html));
        // For a word that occurs more than once, value() gives the one inserted last, here the
        // last on the pages.
        const double next = words.value(QStringLiteral("Bezeichnung")).first;
        for (const QString &w :
             {QStringLiteral("Leistungsdatum"), QStringLiteral("13.12.–14.12.2026"),
              QStringLiteral("13.12.2026")}) {
            // Must precede the comparison: for a missing word value() gives edges of 0, and 0
            // would pass as left of the next column.
            QVERIFY2(words.contains(w),
                     qPrintable(w + QStringLiteral(" not one word in:\n") + html));
            QVERIFY2(words.value(w).second < next,
                     qPrintable(QStringLiteral("%1 ends at %2, the next column starts at %3")
                                    .arg(w)
                                    .arg(words.value(w).second)
                                    .arg(next)));
        }
    }

    // A cancellation invoice names the invoice it cancels; any other invoice names none.
    void cancellationNamesItsOriginal()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext missing (package poppler-utils)");
        // Gives the text of the printed invoice, or an empty string when the print fails. Both
        // invoices go to the same PDF path, so the text is read before the next print.
        auto printed = [&](int nr) {
            if (!PrintRechnung(nr))
                return QString();
            QProcess p;
            p.start(pdftotext, {QStringLiteral("-layout"), m_pdf, QStringLiteral("-")});
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const int original = StoreBeleg(QStringLiteral("Herr"), QStringLiteral("Sehr geehrter Herr"));
        const int storno = StoreBeleg(QStringLiteral("Herr"), QStringLiteral("Sehr geehrter Herr"), original);
        // Had the first insert failed, its -1 would have made the second an ordinary invoice; this
        // check stops the test before that can mislead.
        QVERIFY(original > 0 && storno > original);
        const QString cancelling = printed(storno);
        QVERIFY2(cancelling.contains(QStringLiteral("zur Rechnung Nr. %1").arg(original)), qPrintable(cancelling));
        const QString plain = printed(original);
        // The check for empty text is needed, since a failed print would also contain no reference
        // to another invoice.
        QVERIFY2(!plain.isEmpty() && !plain.contains(QStringLiteral("zur Rechnung Nr.")), qPrintable(plain));
    }

    // The address form's two printouts: the address sheet and the brochure letter, each with
    // the name composed once.
    void addressPrintouts_data()
    {
        QTest::addColumn<QString>("typ");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("Kunden") << "Kunden"
                                << QStringList {"Kundenstammblatt", "Herr Thomas Müller",
                                                "10115 Berlin", "030 123"};
        QTest::newRow("Kundenprospekt")
            << "Kundenprospekt"
            << QStringList {"Herr Thomas Müller", "Sehr geehrter Herr Müller,", "Hotel Seeblick"};
    }
    void addressPrintouts()
    {
        QFETCH(QString, typ);
        QFETCH(QStringList, texts);
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext missing (package poppler-utils)");
        // The customer of kBelegSetup has just a name; salutation, address and telephone are added
        // here for the texts expected above.
        DDBasic
            ->NewCommand(QStringLiteral(
                "update KND set KND_ANREDE = 'Herr', KND_BRIEFANREDE = 'Sehr geehrter Herr', "
                "KND_STRASSE = 'Seestraße', KND_HAUSNR = '4', KND_PLZ = '10115', KND_ORT = "
                "'Berlin', KND_TEL1 = '030 123' where KND_NR = 7"))
            ->ExecSQL();
        QVERIFY(DMDruck->CallPrintManager(typ, {QStringLiteral("KndNr=7")}, nullptr));
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
        QProcess p;
        // Without -layout, as the texts only have to occur, wherever they stand on the page.
        p.start(pdftotext, {m_pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString &t : texts)
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" not in:\n") + text));
    }

    // The parts are salutation, title, first name and surname. The second form drops the
    // salutation and puts the surname first.
    void personNames_data()
    {
        QTest::addColumn<QStringList>("teile");
        QTest::addColumn<QString>("anschrift");
        QTest::addColumn<QString>("nameVorname");
        QTest::newRow("all") << QStringList {"Herr", "Dr.", "Thomas", "Müller"}
                             << "Herr Dr. Thomas Müller"
                             << "Müller, Dr. Thomas";
        // A salutation of one blank counts as none and leaves no space before the name.
        QTest::newRow("blank salutation") << QStringList {" ", "", "Bert", "Berg"} << "Bert Berg"
                                          << "Berg, Bert";
        // With neither title nor first name, nothing follows the surname, so the comma is left out
        // too.
        QTest::newRow("no first name") << QStringList {"Herr", "", "", "Conrad"} << "Herr Conrad"
                                       << "Conrad";
        QTest::newRow("name only") << QStringList {"", "", "", "Dorn"} << "Dorn"
                                   << "Dorn";
    }
    void personNames()
    {
        QFETCH(QStringList, teile);
        QFETCH(QString, anschrift);
        QFETCH(QString, nameVorname);
        QCOMPARE(PersonName(teile[0], teile[1], teile[2], teile[3]), anschrift);
        QCOMPARE(PersonName(teile[0], teile[1], teile[2], teile[3], TNamensForm::NameVorname),
                 nameVorname);
    }

    // The parts are salutation, title and surname; the result ends with exactly one comma.
    void letterSalutations_data()
    {
        QTest::addColumn<QStringList>("teile");
        QTest::addColumn<QString>("anrede");
        QTest::newRow("with the name")
            << QStringList {"Sehr geehrter Herr", "", "Müller"} << "Sehr geehrter Herr Müller,";
        QTest::newRow("with title")
            << QStringList {"Sehr geehrte Frau", "Dr.", "Berg"} << "Sehr geehrte Frau Dr. Berg,";
        // The surname already stands in the salutation, so it is not added again, and the comma is
        // not doubled.
        QTest::newRow("already named, comma kept")
            << QStringList {"Lieber Herr Müller,", "", "Müller"} << "Lieber Herr Müller,";
        // A salutation to several persons takes no surname.
        QTest::newRow("several persons")
            << QStringList {"Sehr geehrte Damen und Herren", "", "Müller"}
            << "Sehr geehrte Damen und Herren,";
        // Without a salutation the general one is used, although a surname is given.
        QTest::newRow("none") << QStringList {"", "", "Müller"} << "Sehr geehrte Damen und Herren,";
    }
    void letterSalutations()
    {
        QFETCH(QStringList, teile);
        QFETCH(QString, anrede);
        QCOMPARE(Briefanrede(teile[0], teile[1], teile[2]), anrede);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    QString m_pdf;
    // Filled by the hook at each export, so it tells of the latest print and no earlier one.
    QStringList m_problems;
};

QTEST_MAIN(TestBelegAngaben)
#include "tst_belegangaben.moc"
