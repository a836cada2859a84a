/*
 * Exports invoices, payments and customers from a test database to the two Lexware text files and
 * checks their content, the refusals and the stored settings. FxStore() fills the database, a test
 * may change rows with FxExec() or FxRow(), LexwareMarch() gives the parameters, and LexwareRun()
 * goes through the steps of a real export: check the input, open the files, write, commit. The
 * result is an empty string on success or the refusal text, and the files are then read back as
 * bytes or as lines.
 */
#include "billing/exportdatei.h"
#include "billing/lexwareexport.h"
#include "common/testdb.h"
#include "exportfixture.h"
#include "foundation/core/ansitext.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

GASTRION_DB_TEST

using namespace ExportFixture;

namespace {

// Sets the period and the two paths; every other switch keeps the default of TLexwareParam.
// filesAreExactBytes() depends on those defaults: both files, column headings, invoices and
// payments.
TLexwareParam LexwareMarch(const QString &home)
{
    TLexwareParam p;
    p.Von = FxTag(2023, 3, 1);
    p.Bis = FxTag(2023, 3, 31);
    p.BuchDatei = QDir(home).filePath(QStringLiteral("buch.txt"));
    p.PersDatei = QDir(home).filePath(QStringLiteral("pers.txt"));
    return p;
}

// Runs the export as the dialog does after its questions; the refusal or empty.
QString LexwareRun(const TLexwareParam &p)
{
    if (TExportFehler f = TLexwareExport::PruefeEingaben(p); !f.Ok())
        return f.Text;
    // Stays null for a file that is switched off; Schreibe() gets that null pointer and the commit
    // skips it.
    std::unique_ptr<TExportDatei> buch, pers;
    if (p.BuchAktiv) {
        buch = std::make_unique<TExportDatei>(p.BuchDatei, TExportEncoding::Ansi);
        if (!buch->Open())
            return QStringLiteral("open");
    }
    if (p.PersAktiv) {
        pers = std::make_unique<TExportDatei>(p.PersDatei, TExportEncoding::Ansi);
        if (!pers->Open())
            return QStringLiteral("open");
    }
    TLexwareExport exp;
    if (TExportFehler f = exp.Schreibe(p, buch.get(), pers.get()); !f.Ok())
        return f.Text;
    if ((buch && !buch->Commit()) || (pers && !pers->Commit()))
        return QStringLiteral("commit");
    return QString();
}

// The lines of an export file, without their CR LF.
QStringList LexwareLines(const QString &file)
{
    // The CR LF after the last line leaves an empty piece at the end: "a", "b" and "" for two
    // lines. Removing it also turns an empty file into an empty list. A blank line further up is
    // kept.
    QStringList lines = FromAnsi(FxReadAll(file)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class tst_LexwareExport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other tests; a skip at this point leaves them all out.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Both files byte for byte: Windows-1252, tabs, CR LF after every line; dates without time,
    // a travel agency listed as a firm, the person line ending in one more tab.
    void filesAreExactBytes()
    {
        TTestDataModule m;
        FxStore();
        const TLexwareParam p = LexwareMarch(m.Env.Home());
        QCOMPARE(LexwareRun(p), QString());
        // Invoices come first, then payments. An invoice with several lines opens with a head that
        // has the customer account and 0 as the contra account; its lines leave the first four
        // fields blank and carry just their own account. Invoice 1 is 100.00 + 20.00 = 120.00,
        // invoice 2 is -50.00 + 0.00 + 5.00 = -45.00. A payment is a single line with the payment
        // account first and the customer account second.
        const QString buch = TLexwareExport::BuchSpalten() + QStringLiteral("\r\n")
            + QStringLiteral("10.03.2023\t10.03.2023\tAR\t1\tAR1\t120,00\tEUR\t10001\t0\r\n"
                             "\t\t\t\tÜbernachtung\t100,00\tEUR\t\t8300\r\n"
                             "\t\t\t\tFrühstück\t20,00\tEUR\t\t8400\r\n"
                             "20.03.2023\t20.03.2023\tAR\t2\tAR2\t-45,00\tEUR\t10002\t0\r\n"
                             "\t\t\t\tStorno Frühstück\t-50,00\tEUR\t\t8400\r\n"
                             "\t\t\t\tGratis\t0,00\tEUR\t\t8400\r\n"
                             "\t\t\t\tBettensteuer\t5,00\tEUR\t\t4700\r\n"
                             "10.03.2023\t10.03.2023\tAR\t1\tAR1\t120,00\tEUR\t1000\t10001\r\n"
                             "21.03.2023\t21.03.2023\tAR\t2\tAR2\t-45,00\tEUR\t1200\t10002\r\n");
        // Compares raw bytes, so a wrong encoding or line ending fails even where the text would
        // look the same.
        QCOMPARE(FxReadAll(p.BuchDatei), ToAnsi(buch));
        const QString pers = TLexwareExport::PersSpalten() + QStringLiteral("\r\n")
            + QStringLiteral("10001\tMUSTER\t10\tFrau\t\tMuster\tEva\t\tDeutschland\tSeeweg 3\t"
                             "12345\tSeedorf\t\t0123 45\t\t\teva@example.org\t\r\n"
                             "10002\tReisebüro \"Süd\"\t11\t\tReisebüro \"Süd\"\t\t\tAbteilung "
                             "Gruppen\t\t\t\tMünchen\t\t\t\t\t\t\r\n");
        QCOMPARE(FxReadAll(p.PersDatei), ToAnsi(pers));
    }

    void recordKinds_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("logis5014");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("refusal");
        // Invoice 2 is untouched in most rows and follows invoice 1 there unchanged.
        const QStringList invoice2
            = {"20.03.2023\t20.03.2023\tAR\t2\tAR2\t-45,00\tEUR\t10002\t0",
               "\t\t\t\tStorno Frühstück\t-50,00\tEUR\t\t8400", "\t\t\t\tGratis\t0,00\tEUR\t\t8400",
               "\t\t\t\tBettensteuer\t5,00\tEUR\t\t4700"};
        // 80.00 + 20.00 + 20.00 gives the 120.00 of the head, so the added position leaves the
        // invoice in balance. "Massage" goes to 8410 while the other service stays on 8400.
        QTest::newRow("a head of 120,00 with three lines, a package service on its own account")
            << QStringList {"update RECHDET set RD_SUMME = 80 where RD_RNR = 1 and RD_POSNR = 0",
                            "insert into RECHDET (RD_RNR, RD_POSNR, RD_SUMME, RD_LEISTKTOPOS, "
                            "RD_TEXT) values (1, 2, 20, 4, 'Massage')"}
            << false
            << QStringList {"10.03.2023\t10.03.2023\tAR\t1\tAR1\t120,00\tEUR\t10001\t0",
                            "\t\t\t\tÜbernachtung\t80,00\tEUR\t\t8300",
                            "\t\t\t\tFrühstück\t20,00\tEUR\t\t8400",
                            "\t\t\t\tMassage\t20,00\tEUR\t\t8410"}
                + invoice2
            << QString();
        // With one line left, head and line merge: the record has both accounts, 10001 and 8300,
        // and takes text and amount from the line instead of "AR1" and the invoice total.
        QTest::newRow("one line is a complete record")
            << QStringList {"delete from RECHDET where RD_RNR = 1 and RD_POSNR = 1"} << false
            << QStringList {"10.03.2023\t10.03.2023\tAR\t1\tÜbernachtung\t100,00\tEUR\t10001\t8300"}
                + invoice2
            << QString();
        // -5.00 + 0.00 + 5.00 is 0.00. No head is written; instead each of the three lines repeats
        // date, number and customer account.
        QTest::newRow("an invoice of 0,00 gives complete records")
            << QStringList {"update RECHDET set RD_SUMME = -5 where RD_RNR = 2 and RD_POSNR = 0"}
            << false
            << QStringList {"10.03.2023\t10.03.2023\tAR\t1\tAR1\t120,00\tEUR\t10001\t0",
                            "\t\t\t\tÜbernachtung\t100,00\tEUR\t\t8300",
                            "\t\t\t\tFrühstück\t20,00\tEUR\t\t8400",
                            "20.03.2023\t20.03.2023\tAR\t2\tStorno "
                            "Frühstück\t-5,00\tEUR\t10002\t8400",
                            "20.03.2023\t20.03.2023\tAR\t2\tGratis\t0,00\tEUR\t10002\t8400",
                            "20.03.2023\t20.03.2023\tAR\t2\tBettensteuer\t5,00\tEUR\t10002\t4700"}
            << QString();
        // The 10 percent applies only to the line flagged for discount: 20.00 becomes 18.00,
        // lodging stays at 100.00, and the head shows 118.00.
        QTest::newRow("the head equals its lines after the discount")
            << QStringList {"update RECHNUNG set R_RABATT = 10, R_SUMME_BRUTTO = 118 where R_NR = "
                            "1",
                            "update RECHDET set RD_RABATTIERBAR = 1 where RD_RNR = 1 and RD_POSNR "
                            "= 1"}
            << false
            << QStringList {"10.03.2023\t10.03.2023\tAR\t1\tAR1\t118,00\tEUR\t10001\t0",
                            "\t\t\t\tÜbernachtung\t100,00\tEUR\t\t8300",
                            "\t\t\t\tFrühstück\t18,00\tEUR\t\t8400"}
                + invoice2
            << QString();
        // Together with the next row this pins the lower limit of customer accounts: 9999 counts
        // as missing, 10000 is accepted.
        QTest::newRow("customer account 9999 refused")
            << QStringList {"update KND set KND_KONTO = '9999' where KND_NR = 10"} << false
            << QStringList()
            << "Fibu-Konto für den Kunden \"Muster, Eva\" (Nr. 10) fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Adressen, Seite \"Details / Eigenschaften\", Feld \"Debitorenkonto\".";
        QTest::newRow("customer account 10000 passes")
            << QStringList {"update KND set KND_KONTO = '10000' where KND_NR = 10"} << false
            << QStringList {"10.03.2023\t10.03.2023\tAR\t1\tAR1\t120,00\tEUR\t10000\t0",
                            "\t\t\t\tÜbernachtung\t100,00\tEUR\t\t8300",
                            "\t\t\t\tFrühstück\t20,00\tEUR\t\t8400"}
                + invoice2
            << QString();
        // The name is demanded although recordKinds() switches the person file off.
        QTest::newRow("customer without name")
            << QStringList {"update KND set KND_NAME1 = '' where KND_NR = 11"} << false
            << QStringList() << "Name für den Kunden Nr. 11 fehlt. Bitte vorher nachtragen.";
        // An account of '0' is treated like a missing one.
        QTest::newRow("service without account")
            << QStringList {"update LEISTUNG set LST_KONTO = '0' where LST_NR = 101"} << false
            << QStringList()
            << "Fibu-Konto für die Leistung \"Bettensteuer\" (Nr. 101) fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Leistungen, Feld \"Konto\".";
        QTest::newRow("room without account")
            << QStringList {"update OBJEKT set OBJ_KONTO = NULL"} << false << QStringList()
            << "Fibu-Konto für das Zimmer 101 fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Zimmer / Objekte, Feld \"Konto\".";
        // The setting puts lodging on 5014, so the missing room account no longer stops the
        // export.
        QTest::newRow("room without account, lodging on 5014")
            << QStringList {"update OBJEKT set OBJ_KONTO = NULL"} << true
            << QStringList {"10.03.2023\t10.03.2023\tAR\t1\tAR1\t120,00\tEUR\t10001\t0",
                            "\t\t\t\tÜbernachtung\t100,00\tEUR\t\t5014",
                            "\t\t\t\tFrühstück\t20,00\tEUR\t\t8400"}
                + invoice2
            << QString();
    }

    void recordKinds()
    {
        QFETCH(QStringList, setup);
        QFETCH(bool, logis5014);
        QFETCH(QStringList, lines);
        QFETCH(QString, refusal);
        TTestDataModule m;
        FxStore();
        // Runs after FxStore() because the statements change rows that it has just created.
        for (const QString &sql : setup)
            FxExec(sql);
        TLexwareParam p = LexwareMarch(m.Env.Home());
        // Payments, headings and the person file are off, which leaves nothing but invoice records
        // to compare with the expected lines.
        p.BuchZahlungen = false;
        p.BuchHeaders = false;
        p.PersAktiv = false;
        p.Logis5014 = logis5014;
        QCOMPARE(LexwareRun(p), refusal);
        // An empty refusal means success, and the file must hold exactly the expected lines.
        // Otherwise the run ended before the commit and the file must not exist.
        if (refusal.isEmpty())
            QCOMPARE(LexwareLines(p.BuchDatei), lines);
        else
            QVERIFY(!QFileInfo::exists(p.BuchDatei));
    }

    void paymentChecks_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("payment type without account")
            << "update ZAHLART set ZA_KONTO = NULL where ZA_NR = 1"
            << "Fibu-Konto für die Zahlungsart \"Bar\" (Nr. 1) fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Weitere › Zahlungsarten, Feld \"Fibu-Konto\".";
        QTest::newRow("customer without account")
            << "update KND set KND_KONTO = 'D-11' where KND_NR = 11"
            << "Fibu-Konto für den Kunden \"Reisebüro \"Süd\"\" (Nr. 11) fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Adressen, Seite \"Details / Eigenschaften\", Feld \"Debitorenkonto\".";
    }

    void paymentChecks()
    {
        QFETCH(QString, setup);
        QFETCH(QString, refusal);
        TTestDataModule m;
        FxStore();
        FxExec(setup);
        TLexwareParam p = LexwareMarch(m.Env.Home());
        // Without invoices their step cannot be the one that refuses, so the payments have to
        // bring up the missing accounts themselves.
        p.BuchRechnungen = false;
        QCOMPARE(LexwareRun(p), refusal);
    }

    // A year with spa tax: the tax books to the account the settings give it, and every month
    // exports its invoice and its payment in Windows-1252 with decimal commas.
    void spaTaxYearExportsEveryMonth()
    {
        TTestDataModule m;
        FxStore();
        FxKurtaxeJahr();
        TLexwareParam p = LexwareMarch(m.Env.Home());
        p.PersAktiv = false;
        p.BuchHeaders = false;
        p.Von = FxTag(2023, 1, 1);
        // A first run before the spa tax account is stored: it must refuse and name the setting.
        // The same parameters pass once the row below is in the database.
        p.Bis = FxTag(2023, 1, 31);
        QCOMPARE(LexwareRun(p),
                 QStringLiteral("Fibu-Konto für die Orts-/Kurtaxe fehlt. Bitte vorher "
                                "nachtragen: Optionen › Einstellungen / Vorgaben, Seite \"Taxen "
                                "& Abgaben\", Feld \"Fibu-Konto\"."));
        FxRow("MANDANT", {{"M_NR", 1}, {"M_KURTAXEKONTO", "4800"}});
        for (int monat = 1; monat <= 12; ++monat) {
            p.Von = FxTag(2023, monat, 1);
            // First of the month plus one month minus one day gives the last day for any length:
            // for February, 1 March less one day is 28 February.
            p.Bis = TDateTime::fromDate(QDate(2023, monat, 1).addMonths(1).addDays(-1));
            QCOMPARE(LexwareRun(p), QString());
            const QByteArray bytes = FxReadAll(p.BuchDatei);
            // 0xDC is the single byte for "Ü"; UTF-8 would need two. The literal is split because
            // the "be" after it are hex digits too and would be read as part of the escape.
            QVERIFY(bytes.contains("\t\xdc" "bernachtung\t150,00\t")); // Windows-1252
            // Pads the month to two digits, so 3 gives "15.03.2023".
            const QString datum = QStringLiteral("15.%1.2023").arg(monat, 2, 10, QLatin1Char('0'));
            // The invoices of the year are numbered 101 to 112, one per month, which keeps them
            // apart from invoices 1 and 2.
            const QString nr = QString::number(100 + monat);
            QStringList lines = LexwareLines(p.BuchDatei);
            if (monat == 3)
                lines = lines.mid(7, 5) + lines.mid(13, 1); // without invoices 1 and 2
            // The four lines add up to the head: 150.00 + 7.50 + 3.00 + 4.50 = 165.00. Both spa
            // tax lines use the 4800 from the settings, while "Bettensteuer" keeps its own 4700.
            QCOMPARE(lines,
                     (QStringList {datum + u'\t' + datum + "\tAR\t" + nr + "\tAR" + nr
                                       + "\t165,00\tEUR\t10001\t0",
                                   "\t\t\t\tÜbernachtung\t150,00\tEUR\t\t8300",
                                   "\t\t\t\tKurtaxe Erwachsene\t7,50\tEUR\t\t4800",
                                   "\t\t\t\tKurtaxe Kind\t3,00\tEUR\t\t4800",
                                   "\t\t\t\tBettensteuer\t4,50\tEUR\t\t4700",
                                   datum + u'\t' + datum + "\tAR\t" + nr + "\tAR" + nr
                                       + "\t165,00\tEUR\t1000\t10001"}));
        }
    }

    // Each person-account choice applies the filter its caption names; the invoice step fills
    // the referenced accounts even when the batch itself is not written.
    void personAccountFilters_data()
    {
        QTest::addColumn<bool>("alle");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("invoices");
        QTest::addColumn<bool>("payments");
        QTest::addColumn<QStringList>("accounts");
        QTest::newRow("referenced")
            << false << true << true << true << QStringList {"10001", "10002"};
        QTest::newRow("referenced by payments only")
            << false << true << false << true << QStringList {"10001", "10002"};
        // Here Schreibe() gets no batch file, but it still has to go through the invoices to learn
        // which customers they refer to.
        QTest::newRow("referenced, batch not written")
            << false << false << true << false << QStringList {"10001", "10002"};
        // With neither invoices nor payments no customer is referenced, so the person file is
        // written without a line.
        QTest::newRow("nothing referenced") << false << true << false << false << QStringList();
        QTest::newRow("every maintained account")
            << true << true << false << false << QStringList {"10001", "10002", "10003"};
    }

    void personAccountFilters()
    {
        QFETCH(bool, alle);
        QFETCH(bool, batch);
        QFETCH(bool, invoices);
        QFETCH(bool, payments);
        QFETCH(QStringList, accounts);
        TTestDataModule m;
        FxStore();
        // No invoice or payment refers to this customer, so 10003 may appear only when every
        // account is asked for.
        FxRow(
            "KND",
            {{"KND_NR", 12}, {"KND_TYP", 1}, {"KND_NAME1", "Firma Nord"}, {"KND_KONTO", "10003"}});
        // Its account lies below 10000; it must stay out even when every maintained account is
        // exported.
        FxRow("KND",
              {{"KND_NR", 13}, {"KND_TYP", 0}, {"KND_NAME1", "Ohne"}, {"KND_KONTO", "9999"}});
        TLexwareParam p = LexwareMarch(m.Env.Home());
        p.PersAlle = alle;
        p.BuchAktiv = batch;
        p.BuchRechnungen = invoices;
        p.BuchZahlungen = payments;
        // Without the heading each line is a person, and its first field can be taken as the
        // account.
        p.PersHeaders = false;
        QCOMPARE(LexwareRun(p), QString());
        QStringList found;
        for (const QString &line : LexwareLines(p.PersDatei)) {
            // 17 tabs separate 18 fields; the last one is empty, since a line ends in a tab.
            QCOMPARE(line.count(u'\t'), 17);
            found << line.section(u'\t', 0, 0);
        }
        QCOMPARE(found, accounts);
        // The batch file appears exactly when it was asked for, even if no record went into it.
        QCOMPARE(QFileInfo::exists(p.BuchDatei), batch);
    }

    void settingsKeepTheChoices()
    {
        TTestEnvironment env;
        TLexwareParam defaults;
        defaults.Load();
        // Nothing has been saved yet, so Load() must supply the defaults.
        QVERIFY(defaults.BuchAktiv && defaults.PersAktiv && !defaults.PersAlle);
        QCOMPARE(QFileInfo(defaults.BuchDatei).fileName(),
                 QStringLiteral("Lexware_Buchungsstapel.txt"));
        TLexwareParam p = defaults;
        // Both switches are set to the opposite of their default; a Load() that just returned
        // defaults would be noticed. BuchRechnungen is left alone to show that saving does not
        // disturb it.
        p.BuchZahlungen = false;
        p.PersAlle = true;
        p.PersDatei = QStringLiteral("/tmp/p.txt");
        p.Save();
        // A fresh object, so the values checked can come only from what Save() stored.
        TLexwareParam loaded;
        loaded.Load();
        QVERIFY(!loaded.BuchZahlungen && loaded.PersAlle && loaded.BuchRechnungen);
        QCOMPARE(loaded.PersDatei, QStringLiteral("/tmp/p.txt"));
    }
};

QTEST_MAIN(tst_LexwareExport)
#include "tst_lexwareexport.moc"
