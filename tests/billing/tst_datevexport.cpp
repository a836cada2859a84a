/*
 * Runs the DATEV export against a test database and compares the file it writes, or the refusal it
 * gives, with expected text. DatevRun takes one TDatevParam through the input check, the
 * open-invoice check, the writing and the commit, and stops at the first refusal. The tests of
 * whole exports first create the database, then store the fixture's invoices and payments, then
 * change single rows by SQL; that order matters, since the changes update stored rows. Other tests
 * call one step alone: the checks, the header line, the stored parameters or the export right.
 */
#include "billing/datevexport.h"
#include "billing/exportdatei.h"
#include "billing/exportrechte.h"
#include "common/processzone.h"
#include "common/queryplan.h"
#include "common/testdb.h"
#include "exportfixture.h"
#include "foundation/core/ansitext.h"
#include "foundation/users/useradmin.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

GASTRION_DB_TEST

using namespace ExportFixture;

namespace {

// The values are chosen to show what the header changes: the consultant 0012345 is written as
// 12345, the description loses its outer blanks, and the time 08:05:09.042 ends up as 080509042.
// Invoices, payments and variants are left at their defaults, which export both kinds of record
// under the standard rules.
TDatevParam DatevMarch()
{
    TDatevParam p;
    p.Von = FxTag(2023, 3, 1);
    p.Bis = FxTag(2023, 3, 31);
    p.Berater = QStringLiteral("0012345");
    p.Mandant = QStringLiteral("321");
    p.Bezeichnung = QStringLiteral("  Rechnungen März  ");
    p.Erstellt = TDateTime::fromQDateTime(QDateTime(QDate(2023, 4, 2), QTime(8, 5, 9, 42)));
    return p;
}

// The export as the dialog runs it after its questions; the refusal or empty.
QString DatevRun(const TDatevParam &p, const QString &file)
{
    // The input check comes before the one that reads invoices and before the file is opened, so a
    // refused period or number leaves the target untouched.
    if (TExportFehler f = TDatevExport::PruefeEingaben(p); !f.Ok())
        return f.Text;
    if (TExportFehler f = TDatevExport::PruefeOffeneRechnungen(p); !f.Ok())
        return f.Text;
    TExportDatei datei(file, TExportEncoding::Ansi);
    // The words "open" and "commit" match no expected refusal, so a file error shows up as a
    // failed comparison and can't pass for a refusal of the export.
    if (!datei.Open())
        return QStringLiteral("open");
    TDatevExport exp;
    const TExportFehler f = exp.Schreibe(p, datei);
    if (!f.Ok()) {
        // A refusal can come after lines were already written. Cancel drops them, so that no
        // partial batch stands under the target name and a file from an earlier run survives;
        // stoppedExportKeepsTheOldFile relies on this.
        datei.Cancel();
        return f.Text;
    }
    return datei.Commit() ? QString() : QStringLiteral("commit");
}

} // namespace

class tst_DatevExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The whole file of the standard rules, byte for byte: Windows-1252, CR LF after every
    // line, texts quoted with inner quotes doubled, amounts with a comma, numbers bare.
    void standardBatchIsExactBytes()
    {
        TTestDataModule m;
        FxStore();
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("EXTF_test.csv"));
        QCOMPARE(DatevRun(DatevMarch(), file), QString());

        // The fields after the posting text are the same in all six records, empty throughout: a
        // pair of quotes for a text, nothing for other fields. The pieces add 6 + 16 + 6 + 5 + 40
        // + 2 = 75 separators to the 14 fields of a head, which makes 89 fields per record. A
        // change to one of the repeat counts shifts all fields behind it.
        const QString tail = QStringLiteral(";;\"\";;;;\"\"") + QStringLiteral(";\"\"").repeated(16)
            + QStringLiteral(";\"\";\"\";;\"\";;\"\"") + QStringLiteral(";").repeated(5)
            + QStringLiteral(";\"\"").repeated(40) + QStringLiteral(";;");
        auto rec = [&](const char *head) {
            return QString::fromUtf8(head) + tail + QStringLiteral("\r\n");
        };
        // Amounts carry no sign; S (debit) or H (credit) tells the direction. Invoice 1 credits
        // 100,00 and 20,00, and its payment of 120,00 stands as S. Invoice 2 is a credit note:
        // 50,00 S and 5,00 H leave 45,00 owed to the customer, paid back as 45,00 H. The date
        // field is day and month without the year, so 1003 is 10 March.
        const QString expected
            = QStringLiteral(
                  "\"EXTF\";141;21;\"Buchungsstapel\";1;20230402080509042;;\"\";\"\";\"\";"
                  "12345;321;20230101;4;20230301;20230331;\"Rechnungen März\";\"\";1;0;;"
                  "\"EUR\";;;;\r\n")
            + TDatevExport::SpaltenZeile() + QStringLiteral("\r\n")
            + rec("100,00;\"H\";\"\";;;\"\";8300;10001;\"\";1003;\"1\";\"\";;\"Muster, Eva\"")
            + rec("20,00;\"H\";\"\";;;\"\";8400;10001;\"\";1003;\"1\";\"\";;\"Muster, Eva\"")
            + rec("50,00;\"S\";\"\";;;\"\";8400;10002;\"\";2003;\"2\";\"\";;"
                  "\"Reisebüro \"\"Süd\"\"\"")
            + rec("5,00;\"H\";\"\";;;\"\";4700;10002;\"\";2003;\"2\";\"\";;"
                  "\"Reisebüro \"\"Süd\"\"\"")
            + rec("120,00;\"S\";\"\";;;\"\";1000;10001;\"\";1003;\"1\";\"\";;\"Muster, Eva\"")
            + rec("45,00;\"H\";\"\";;;\"\";1200;10002;\"\";2103;\"2\";\"\";;"
                  "\"Reisebüro \"\"Süd\"\"\"");
        const QByteArray bytes = FxReadAll(file);
        // The comparison is made on the encoded bytes, because reading the file back as text could
        // hide a wrong encoding or line end. The checker then judges the same bytes on its own,
        // which also tests that the expected text is itself a valid batch.
        QCOMPARE(bytes, ToAnsi(expected));
        QCOMPARE(DatevChecker(bytes), QString());
        // The mask keeps just the two read bits, so the test asks that neither the group nor
        // others can read the file and leaves the owner's bits open.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFileDevice::Permissions());
    }

    void recordsFollowTheAccountRules_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("variant"); // 0 standard, 1 payment account, 2 fixed debtor
        QTest::addColumn<bool>("invoices");
        QTest::addColumn<bool>("payments");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("refusal");

        const QString eva = QStringLiteral("1 Muster, Eva");
        const QString sued = QStringLiteral("2 Reisebüro \"Süd\"");
        // Shorthand of a record as DatevRecords returns it: amount, S or H, account, contra
        // account, day and month, invoice number, posting text. The doubled quotes of the file are
        // single again here.
        const QStringList standardInvoices
            = {"100,00 H 8300 10001 1003 " + eva, "20,00 H 8400 10001 1003 " + eva,
               "50,00 S 8400 10002 2003 " + sued, "5,00 H 4700 10002 2003 " + sued};
        QTest::newRow("invoices only")
            << QStringList() << 0 << true << false << standardInvoices << QString();
        // An export without records is no error: the file is still written and has to pass the
        // checker with its header lines alone.
        QTest::newRow("nothing ticked: header lines only")
            << QStringList() << 0 << false << false << QStringList() << QString();
        QTest::newRow("payments only")
            << QStringList() << 0 << false << true
            << QStringList {"120,00 S 1000 10001 1003 " + eva, "45,00 H 1200 10002 2103 " + sued}
            << QString();
        // The invoice's 10 % applies to the line marked as open to discount: 20,00 becomes 18,00.
        // The lodging line is not marked and stays at 100,00.
        QTest::newRow("discount: the line's gross after it")
            << QStringList {"update RECHNUNG set R_RABATT = 10 where R_NR = 1",
                            "update RECHDET set RD_RABATTIERBAR = 1 where RD_RNR = 1 and RD_POSNR "
                            "= 1"}
            << 0 << true << false
            << QStringList {"100,00 H 8300 10001 1003 " + eva, "18,00 H 8400 10001 1003 " + eva,
                            "50,00 S 8400 10002 2003 " + sued, "5,00 H 4700 10002 2003 " + sued}
            << QString();
        // The invoice line is pointed at another position of the service account, and the booking
        // account follows that position's service: 8410 in place of 8400.
        QTest::newRow("package service books to its service")
            << QStringList {"update RECHDET set RD_LEISTKTOPOS = 4 where RD_RNR = 1 and RD_POSNR = "
                            "1"}
            << 0 << true << false
            << QStringList {"100,00 H 8300 10001 1003 " + eva, "20,00 H 8410 10001 1003 " + eva,
                            "50,00 S 8400 10002 2003 " + sued, "5,00 H 4700 10002 2003 " + sued}
            << QString();
        // This row and the next lie just outside the accepted customer accounts, one below and one
        // above; the fixture's 10001 and 10002 pass. The refusal names the customer and the input
        // field to fill, and no file may be left.
        QTest::newRow("customer account 9999")
            << QStringList {"update KND set KND_KONTO = '9999' where KND_NR = 10"} << 0 << true
            << false << QStringList()
            << "Fibu-Konto für den Kunden \"Muster, Eva\" (Nr. 10) fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Adressen, Seite \"Details / Eigenschaften\", Feld \"Debitorenkonto\".";
        QTest::newRow("customer account 70000")
            << QStringList {"update KND set KND_KONTO = '70000' where KND_NR = 11"} << 0 << true
            << false << QStringList()
            << "Fibu-Konto für den Kunden \"Reisebüro \"Süd\"\" (Nr. 11) fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Adressen, Seite \"Details / Eigenschaften\", Feld \"Debitorenkonto\".";
        // Invoices are off here, so this shows that payments alone also need the customer's
        // account: it is their contra account under the standard rules.
        QTest::newRow("customer without account, payments")
            << QStringList {"update KND set KND_KONTO = NULL where KND_NR = 10"} << 0 << false
            << true << QStringList()
            << "Fibu-Konto für den Kunden \"Muster, Eva\" (Nr. 10) fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Adressen, Seite \"Details / Eigenschaften\", Feld \"Debitorenkonto\".";
        QTest::newRow("service account of six digits")
            << QStringList {"update LEISTUNG set LST_KONTO = '840000' where LST_NR = 100"} << 0
            << true << false << QStringList()
            << "Fibu-Konto für die Leistung \"Frühstück\" (Nr. 100) fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Leistungen, Feld \"Konto\".";
        QTest::newRow("room without account")
            << QStringList {"update OBJEKT set OBJ_KONTO = '' where OBJ_NR = 101"} << 0 << true
            << false << QStringList()
            << "Fibu-Konto für das Zimmer 101 fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Zimmer / Objekte, Feld \"Konto\".";
        // A name of blanks counts as missing. It would otherwise give a record with an empty
        // posting text.
        QTest::newRow("customer without name")
            << QStringList {"update KND set KND_NAME1 = ' ' where KND_NR = 10"} << 0 << true
            << false << QStringList()
            << "Name für den Kunden Nr. 10 fehlt. Bitte vorher nachtragen.";
        // An account that is text and no number is treated like a missing one.
        QTest::newRow("payment type without account")
            << QStringList {"update ZAHLART set ZA_KONTO = 'Kasse' where ZA_NR = 1"} << 0 << false
            << true << QStringList()
            << "Fibu-Konto für die Zahlungsart \"Bar\" fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Weitere › Zahlungsarten, Feld \"Fibu-Konto\".";
        // Position 99 leads to no service, which would refuse a line with an amount. A line of
        // zero is dropped before its account matters, so the records are the standard ones.
        QTest::newRow("zero line with a missing account is left out")
            << QStringList {"update RECHDET set RD_LEISTKTOPOS = 99 where RD_RNR = 2 and RD_POSNR "
                            "= 1"}
            << 0 << true << false << standardInvoices << QString();

        // In this variant the account of the invoice's payment takes the place of the customer's:
        // 1000 for invoice 1 and 1200 for invoice 2. The payments get no records of their own,
        // since the invoice lines already book them.
        QTest::newRow("payment account: against each invoice's payment")
            << QStringList() << 1 << true << true
            << QStringList {"100,00 H 8300 1000 1003 " + eva, "20,00 H 8400 1000 1003 " + eva,
                            "50,00 S 8400 1200 2003 " + sued, "5,00 H 4700 1200 2003 " + sued}
            << QString();
        // One contra account can't stand for two payments, so the lines book against 1364 and each
        // payment then clears its part: 100,00 + 20,00 in, 100,00 + 20,00 out. The first update
        // must run before the second, which moves another payment to invoice 1; in the other order
        // both payments would become 100.
        QTest::newRow("payment account: two payments go through 1364")
            << QStringList {"update ZAHLUNG set Z_BETRAG = 100 where Z_RNR = 1",
                            "update ZAHLUNG set Z_RNR = 1, Z_TYP = 4, Z_ZAHLART = 4, Z_BETRAG = 20 "
                            "where Z_TYP = 2"}
            << 1 << true << true
            << QStringList {"100,00 H 8300 1364 1003 " + eva, "20,00 H 8400 1364 1003 " + eva,
                            "100,00 H 1364 1000 1003 " + eva, "20,00 H 1364 1200 1003 " + eva,
                            "50,00 S 8400 1200 2003 " + sued, "5,00 H 4700 1200 2003 " + sued}
            << QString();
        // The same gap that refuses under the standard rules is filled here from the line's tax
        // code: code 1 leads to account 8404.
        QTest::newRow("payment account: room without account by tax code")
            << QStringList {"update OBJEKT set OBJ_KONTO = NULL where OBJ_NR = 101",
                            "update RECHDET set RD_STKZ = 1 where RD_RNR = 1 and RD_POSNR = 0"}
            << 1 << true << true
            << QStringList {"100,00 H 8404 1000 1003 " + eva, "20,00 H 8400 1000 1003 " + eva,
                            "50,00 S 8400 1200 2003 " + sued, "5,00 H 4700 1200 2003 " + sued}
            << QString();
        // One cent of balance is enough to count as open.
        QTest::newRow("payment account: open invoice refuses")
            << QStringList {"update RECHNUNG set R_SALDO = 0.01 where R_NR = 2"} << 1 << true
            << true << QStringList()
            << "Es existieren offene Rechnungen im Datumsbereich. Bitte vorher ausgleichen!";
        // The invoice's balance is left alone, so the open-invoice check lets it through and the
        // missing payment is noticed when the contra account is looked up. As there is no payment
        // type to name, the quotes in the refusal are empty.
        QTest::newRow("payment account: invoice without payment")
            << QStringList {"delete from ZAHLUNG where Z_RNR = 2"} << 1 << true << true
            << QStringList()
            << "Fibu-Konto für die Zahlungsart \"\" fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Weitere › Zahlungsarten, Feld \"Fibu-Konto\".";

        // The 100,00 already contain the 5 % tax: 100 / 1.05 = 95,24 stay with lodging on 4301 and
        // the remaining 4,76 go to 4302, so the two still add up to the line. The tax line of
        // invoice 2 also moves from 4700 to 4302, and 10000 replaces both customers' accounts.
        // Payments are ticked but give no records.
        QTest::newRow("fixed debtor: included bed tax split off lodging")
            << QStringList {"update RECHNUNG set R_BETTENSTEUER = 5, R_BESTINKL = 1 where R_NR = 1"}
            << 2 << true << true
            << QStringList {"95,24 H 4301 10000 1003 " + eva, "4,76 H 4302 10000 1003 " + eva,
                            "20,00 H 8400 10000 1003 " + eva, "50,00 S 8400 10000 2003 " + sued,
                            "5,00 H 4302 10000 2003 " + sued}
            << QString();
        // Without the included mark nothing is split, yet the rate alone still moves lodging from
        // 4300, as in the next row, to 4301.
        QTest::newRow("fixed debtor: separate bed tax leaves lodging whole")
            << QStringList {"update RECHNUNG set R_BETTENSTEUER = 5 where R_NR = 1"} << 2 << true
            << true
            << QStringList {"100,00 H 4301 10000 1003 " + eva, "20,00 H 8400 10000 1003 " + eva,
                            "50,00 S 8400 10000 2003 " + sued, "5,00 H 4302 10000 2003 " + sued}
            << QString();
        QTest::newRow("fixed debtor: no bed tax")
            << QStringList() << 2 << true << true
            << QStringList {"100,00 H 4300 10000 1003 " + eva, "20,00 H 8400 10000 1003 " + eva,
                            "50,00 S 8400 10000 2003 " + sued, "5,00 H 4302 10000 2003 " + sued}
            << QString();
    }

    void recordsFollowTheAccountRules()
    {
        QFETCH(QStringList, setup);
        QFETCH(int, variant);
        QFETCH(bool, invoices);
        QFETCH(bool, payments);
        QFETCH(QStringList, records);
        QFETCH(QString, refusal);
        TTestDataModule m;
        FxStore();
        // The statements run in their listed order, and some rows depend on it.
        for (const QString &sql : setup)
            FxExec(sql);
        TDatevParam p = DatevMarch();
        // Variant 0 sets neither flag. The two flags are not tested together.
        p.Varianten.DatevZahlungskonto = variant == 1;
        p.Varianten.DatevFestDebitor = variant == 2;
        p.Rechnungen = invoices;
        p.Zahlungen = payments;
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("batch.csv"));
        QCOMPARE(DatevRun(p, file), refusal);
        if (!refusal.isEmpty()) {
            // A refused run must not leave a file, not even an empty one; there are then no
            // records to compare.
            QVERIFY(!QFileInfo::exists(file));
            return;
        }
        const QByteArray bytes = FxReadAll(file);
        QCOMPARE(DatevChecker(bytes), QString());
        QCOMPARE(DatevRecords(bytes), records);
    }

    // With the payment account a batch waits for open invoices of its period; a cancelled
    // invoice and its cancellation are settled together, whatever each one's balance and
    // wherever the other one's date lies. Rows: the invoices stored beside the month's two
    // (number, day, balance, the invoice cancelled), whether the batch is refused.
    void openInvoicesLeaveOutACancelledPair_data()
    {
        // The day is added to 1 March: 12 is 13 March, -1 is 28 February and 40 is 10 April. A
        // last number of -1 means that the invoice cancels none.
        QTest::addColumn<QList<QList<int>>>("invoices");
        QTest::addColumn<bool>("refused");
        QTest::newRow("an open invoice") << QList<QList<int>> {{3, 12, 80, -1}} << true;
        QTest::newRow("open cancelled pair")
            << QList<QList<int>> {{3, 12, 80, -1}, {4, 14, -80, 3}} << false;
        // Invoice 4 alone lies in March with a balance of -80. It still does not refuse the batch,
        // because it names invoice 3 as the one it cancels; the next row has the partner outside
        // on the other side.
        QTest::newRow("original of February")
            << QList<QList<int>> {{3, -1, 80, -1}, {4, 14, -80, 3}} << false;
        QTest::newRow("cancellation of April")
            << QList<QList<int>> {{3, 12, 80, -1}, {4, 40, -80, 3}} << false;
        // The pair must not hide a real open invoice beside it: invoice 5 with a balance of 1
        // refuses the batch.
        QTest::newRow("pair beside an open invoice")
            << QList<QList<int>> {{3, 12, 80, -1}, {4, 14, -80, 3}, {5, 15, 1, -1}} << true;
    }
    void openInvoicesLeaveOutACancelledPair()
    {
        QFETCH(QList<QList<int>>, invoices);
        QFETCH(bool, refused);
        TTestDataModule m;
        FxStore();
        for (const QList<int> &r : invoices)
            FxRow(QStringLiteral("RECHNUNG"),
                  {{"R_NR", r[0]},
                   {"R_DATUM", FxV(FxTag(2023, 3, 1).addDays(r[1]))},
                   {"R_KNDNR", 10},
                   {"R_SUMME_BRUTTO", double(r[2])},
                   {"R_SALDO", double(r[2])},
                   {"R_STORNOVON", r[3]}});
        TDatevParam p = DatevMarch();
        p.Varianten.DatevZahlungskonto = true;
        QCOMPARE(TDatevExport::PruefeOffeneRechnungen(p).Text,
                 refused ? QStringLiteral("Es existieren offene Rechnungen im Datumsbereich. "
                                          "Bitte vorher ausgleichen!")
                         : QString());
    }

    // The check reads the period's open invoices through their own index and each one's
    // cancellation through the index of the invoice a cancellation names.
    void openInvoiceCheckReadsThroughTheIndexes()
    {
        TTestDataModule m;
        FxStore();
        TDatevParam p = DatevMarch();
        p.Varianten.DatevZahlungskonto = true;
        // The statement is caught while the check runs, so the plan below belongs to the SQL
        // really used and not to a copy in the test that could drift from it.
        QString sql = StatementRunWith(QStringLiteral(" from RECHNUNG where "), [&] {
            TDatevExport::PruefeOffeneRechnungen(p);
        });
        // An empty text means that no matching statement ran, and the plan of nothing would prove
        // nothing.
        QVERIFY(!sql.isEmpty());
        // The plan is asked for without bound values, so literals replace the placeholders. The
        // end is 1 April, the day after the period's last.
        sql.replace(QStringLiteral(":DATUMVON"), QStringLiteral("'2023-03-01 00:00:00.000'"));
        sql.replace(QStringLiteral(":DATUMBIS"), QStringLiteral("'2023-04-01 00:00:00.000'"));
        const QString plan = QueryPlan(m.Conn(), sql);
        QVERIFY2(PlanUsesIndex(plan, SchemaIndexName(QStringLiteral("RECHNUNG"),
                                                     QStringLiteral("R_DATUM"), true)),
                 qPrintable(plan));
        QVERIFY2(PlanUsesIndex(plan, SchemaIndexName(QStringLiteral("RECHNUNG"),
                                                     QStringLiteral("R_STORNOVON"), true)),
                 qPrintable(plan));
    }

    void inputsAreCheckedFirst_data()
    {
        QTest::addColumn<QString>("von");
        QTest::addColumn<QString>("bis");
        QTest::addColumn<QString>("berater");
        QTest::addColumn<QString>("mandant");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("field");
        // The field is compared as a number because it tells the dialog which input is wrong.
        // Accepted rows expect 0 there along with an empty text.
        const int zeitraum = int(TExportFeld::Zeitraum), berater = int(TExportFeld::Berater),
                  mandant = int(TExportFeld::Mandant);
        QTest::newRow("start after end")
            << "2023-03-02"
            << "2023-03-01"
            << "1001"
            << "1"
            << "Bitte einen gültigen Datumsbereich angeben! (Start <= Ende)" << zeitraum;
        QTest::newRow("one day") << "2023-03-01"
                                 << "2023-03-01"
                                 << "1001"
                                 << "1" << QString() << 0;
        QTest::newRow("two years") << "2022-12-01"
                                   << "2023-01-31"
                                   << "1001"
                                   << "1"
                                   << "Der Zeitraum muss in einem Kalenderjahr liegen." << zeitraum;
        // A blank counts as no entry. The text is the same for a missing consultant and a missing
        // client; the field tells them apart.
        QTest::newRow("no consultant")
            << "2023-03-01"
            << "2023-03-31"
            << " "
            << "1"
            << "Berater und Mandantennummer müssen angegeben werden." << berater;
        QTest::newRow("no client")
            << "2023-03-01"
            << "2023-03-31"
            << "1001"
            << ""
            << "Berater und Mandantennummer müssen angegeben werden." << mandant;
        // 1000 is one below the lowest consultant number, as 0 and 100000 further down lie just
        // outside the client's range.
        QTest::newRow("consultant 1000")
            << "2023-03-01"
            << "2023-03-31"
            << "1000"
            << "1"
            << "Die Berater-Nr. muss eine Zahl von 1001 bis 9999999 sein." << berater;
        QTest::newRow("consultant not a number")
            << "2023-03-01"
            << "2023-03-31"
            << "12a4"
            << "1"
            << "Die Berater-Nr. muss eine Zahl von 1001 bis 9999999 sein." << berater;
        // Both numbers sit on their upper limits and are accepted.
        QTest::newRow("consultant 9999999") << "2023-03-01"
                                            << "2023-03-31"
                                            << "9999999"
                                            << "99999" << QString() << 0;
        QTest::newRow("client 0") << "2023-03-01"
                                  << "2023-03-31"
                                  << "1001"
                                  << "0"
                                  << "Die Mandanten-Nr. muss eine Zahl von 1 bis 99999 sein."
                                  << mandant;
        QTest::newRow("client 100000")
            << "2023-03-01"
            << "2023-03-31"
            << "1001"
            << "100000"
            << "Die Mandanten-Nr. muss eine Zahl von 1 bis 99999 sein." << mandant;
    }

    void inputsAreCheckedFirst()
    {
        QFETCH(QString, von);
        QFETCH(QString, bis);
        QFETCH(QString, berater);
        QFETCH(QString, mandant);
        QFETCH(QString, refusal);
        QFETCH(int, field);
        TDatevParam p;
        // The start is given at noon and the end at midnight. In the row "one day" the start is
        // thus later than the end by the clock, and it passes only if the check compares dates
        // without their times.
        p.Von = TDateTime::fromDate(QDate::fromString(von, Qt::ISODate), QTime(12, 0));
        p.Bis = TDateTime::fromDate(QDate::fromString(bis, Qt::ISODate));
        p.Berater = berater;
        p.Mandant = mandant;
        const TExportFehler f = TDatevExport::PruefeEingaben(p);
        QCOMPARE(f.Text, refusal);
        QCOMPARE(int(f.Feld), field);
    }

    // A stopped export leaves the file that stood there as it was; a complete one replaces it.
    // A year with spa tax: the tax, posted as a service of which no service row exists, books
    // to the account the settings give it; without one the export names where it is entered.
    // With it every month passes DATEV's checks, with its invoices and its payments.
    void spaTaxYearExportsEveryMonth()
    {
        TTestDataModule m;
        FxStore();
        FxKurtaxeJahr();
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("EXTF_jahr.csv"));
        // The last day is found as the first of the next month less one day, which gives 28
        // February and 31 December without a table of month lengths.
        auto month = [](int monat) {
            TDatevParam p = DatevMarch();
            p.Von = FxTag(2023, monat, 1);
            p.Bis = TDateTime::fromDate(QDate(2023, monat, 1).addMonths(1).addDays(-1));
            return p;
        };
        // The first run comes before the settings have an account, so it must be refused; the row
        // inserted next is what lets the same month pass.
        QCOMPARE(DatevRun(month(1), file),
                 QStringLiteral("Fibu-Konto für die Orts-/Kurtaxe fehlt. Bitte vorher "
                                "nachtragen: Optionen › Einstellungen / Vorgaben, Seite \"Taxen "
                                "& Abgaben\", Feld \"Fibu-Konto\"."));
        // The blanks around 4800 are deliberate: the records below expect the bare number.
        FxRow("MANDANT", {{"M_NR", 1}, {"M_KURTAXEKONTO", " 4800 "}});
        const QString eva = QStringLiteral("Muster, Eva");
        for (int monat = 1; monat <= 12; ++monat) {
            QCOMPARE(DatevRun(month(monat), file), QString());
            const QByteArray bytes = FxReadAll(file);
            QCOMPARE(DatevChecker(bytes), QString());
            const QString tag = QStringLiteral("15%1").arg(monat, 2, 10, QLatin1Char('0'));
            const QString nr = QString::number(100 + monat);
            QStringList records = DatevRecords(bytes);
            // March also holds the fixture's own bookings. Its eleven records are four lines of
            // invoices 1 and 2, four of invoice 103, then the payments of 10, 15 and 21 March.
            // Entries 4 to 7 and entry 9 are those of the spa tax year.
            if (monat == 3)
                records = records.mid(4, 4) + records.mid(9, 1); // without invoices 1 and 2
            // The lines add up to the payment: 150,00 + 7,50 + 3,00 + 4,50 = 165,00. The two spa
            // tax amounts stay separate records on the same account.
            QCOMPARE(records,
                     (QStringList {"150,00 H 8300 10001 " + tag + u' ' + nr + u' ' + eva,
                                   "7,50 H 4800 10001 " + tag + u' ' + nr + u' ' + eva,
                                   "3,00 H 4800 10001 " + tag + u' ' + nr + u' ' + eva,
                                   "4,50 H 4700 10001 " + tag + u' ' + nr + u' ' + eva,
                                   "165,00 S 1000 10001 " + tag + u' ' + nr + u' ' + eva}));
        }
    }

    void stoppedExportKeepsTheOldFile()
    {
        TTestDataModule m;
        FxStore();
        // With no account for the room the run is refused, and the marker text written below shows
        // whether the old file was touched.
        FxExec(QStringLiteral("update OBJEKT set OBJ_KONTO = NULL"));
        const QString file = QDir(m.Env.Home()).filePath(QStringLiteral("batch.csv"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("alt\r\n");
        old.close();
        QCOMPARE(DatevRun(DatevMarch(), file),
                 QStringLiteral("Fibu-Konto für das Zimmer 101 fehlt. Bitte vorher nachtragen: "
               "Stammdaten › Zimmer / Objekte, Feld \"Konto\"."));
        QCOMPARE(FxReadAll(file), QByteArray("alt\r\n"));
        // The pattern also catches a working file left beside the target under a similar name.
        QCOMPARE(QDir(m.Env.Home()).entryList({QStringLiteral("batch*")}, QDir::Files),
                 QStringList {QStringLiteral("batch.csv")});
        FxExec(QStringLiteral("update OBJEKT set OBJ_KONTO = '8300'"));
        QCOMPARE(DatevRun(DatevMarch(), file), QString());
        // The same run now goes through, and the header in place of the marker text shows that the
        // old file was replaced.
        QVERIFY(FxReadAll(file).startsWith("\"EXTF\";"));
    }

    // The consultant, client and description are kept by their exact names, in one write.
    void parametersAreStoredByName()
    {
        TTestDataModule m;
        // A name that begins like a stored one. Its row must come through both saves unchanged,
        // which a match by prefix would not ensure.
        FxExec(QStringLiteral("insert into DBParam (DBP_NAME, DBP_STRINGVALUE) values "
                              "('DATEV_BeraterAlt', 'x')"));
        TDatevParam p = DatevMarch();
        QVERIFY(SaveDatevParams(p));
        p.Mandant = QStringLiteral("322");
        // The second save has to replace the client number: the listing below expects a single row
        // for it, with 322.
        QVERIFY(SaveDatevParams(p));
        TDatevParam loaded;
        LoadDatevParams(loaded);
        // Leading zeros, and below the outer blanks of the description, are kept in storage; they
        // are removed when the header is written.
        QCOMPARE(loaded.Berater, QStringLiteral("0012345"));
        QCOMPARE(loaded.Mandant, QStringLiteral("322"));
        QCOMPARE(loaded.Bezeichnung, p.Bezeichnung);
        auto q = DDBasic->NewQuery(
            QStringLiteral("select DBP_NAME, DBP_STRINGVALUE from DBParam order by DBP_NAME"));
        QStringList rows;
        for (q->Open(); !q->Eof(); q->Next())
            rows << q->AsString(QStringLiteral("DBP_NAME")) + u'='
                    + q->AsString(QStringLiteral("DBP_STRINGVALUE"));
        QCOMPARE(rows,
                 (QStringList {"DATEV_Berater=0012345", "DATEV_BeraterAlt=x", "DATEV_Mandant=322",
                               "DATEV_Text=  Rechnungen März  "}));
    }

    // The exports hand the books out: a right never entered does not allow them.
    void exportNeedsAnEnteredRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("entered"); // -1 not entered, 0 refused, 1 allowed
        QTest::addColumn<bool>("may");
        QTest::newRow("ADMIN") << "ADMIN" << -1 << true;
        QTest::newRow("never entered") << "ANNA" << -1 << false;
        QTest::newRow("refused") << "ANNA" << 0 << false;
        QTest::newRow("allowed") << "ANNA" << 1 << true;
    }

    void exportNeedsAnEnteredRight()
    {
        QFETCH(QString, user);
        QFETCH(int, entered);
        QFETCH(bool, may);
        TTestEnvironment env;
        TUserVerw users(env.Home());
        TUser u;
        u.UserID = user;
        // With -1 no right is added at all, which differs from a right entered as refused even
        // though both deny the export.
        if (entered >= 0)
            u.Rights.AddRight(QString::number(RightDatevKomplett), QStringLiteral("Datev"),
                              entered == 1);
        users.CurrentUser = &u;
        UserAdmin = &users;
        // The global points at a local object, so it has to be cleared before that object goes.
        // The guard also does this when a failed comparison leaves the function early.
        const auto reset = qScopeGuard([] { UserAdmin = nullptr; });
        QCOMPARE(MayExport(RightDatevKomplett), may);
        // The other export's right is not entered in any row, so ADMIN alone may have it; a right
        // granted for one export must not open the other.
        QVERIFY(!MayExport(RightGoBDExport) || user == u"ADMIN");
    }

    // The header's time of making is written as it stands, whatever the zone of the
    // workstation: also in the hour its clocks skip in spring, which has no local moment.
    void theHeadersTimeStandsInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QDate>("tag");
        QTest::addColumn<QTime>("zeit");
        QTest::addColumn<QString>("feld");
        for (const char *tz : {"Europe/Berlin", "America/New_York", "UTC"}) {
            // On this day Berlin's clocks go from 02:00 to 03:00, so 02:30 does not exist there
            // but does in the other two zones. A detour through local time would move the hour in
            // the first case.
            QTest::addRow("Berlin's skipped hour in %s", tz)
                << QByteArray(tz) << QDate(2026, 3, 29) << QTime(2, 30, 15, 42)
                << QStringLiteral("20260329023015042");
            QTest::addRow("New York's skipped hour in %s", tz)
                << QByteArray(tz) << QDate(2026, 3, 8) << QTime(2, 0, 0, 7)
                << QStringLiteral("20260308020000007");
        }
    }
    void theHeadersTimeStandsInEveryZone()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QDate, tag);
        QFETCH(QTime, zeit);
        QFETCH(QString, feld);
        TTestDataModule m;
        TDatevParam p = DatevMarch();
        p.Erstellt = TDateTime::fromDate(tag, zeit);
        // The zone object needs a name to last until the header is made; an unnamed one would end
        // with its own statement.
        const TProcessZone here(tz);
        // The time is the sixth field of the header. If the line had fewer fields, value would
        // return an empty text and the comparison would fail without reading past the end.
        QCOMPARE(TDatevExport::KopfZeile(p).split(u';').value(5), feld);
    }
};

QTEST_MAIN(tst_DatevExport)
#include "tst_datevexport.moc"
