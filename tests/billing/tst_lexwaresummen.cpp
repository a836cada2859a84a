/*
 * Stores payments in a test database, runs the daily totals export over March 2023 and compares
 * the two files it writes with the expected lines. One file holds totals per day, currency and
 * direction, the other a protocol line per counted payment. The test body checks the input, opens
 * both files, writes, commits and only then reads them back. Smaller tests cover the input check's
 * refusals and the kept export folder.
 */
#include "billing/exportdatei.h"
#include "billing/lexwaresummen.h"
#include "common/testdb.h"
#include "exportfixture.h"
#include "foundation/core/ansitext.h"

#include <QDir>
#include <QTest>

GASTRION_DB_TEST

using namespace ExportFixture;

namespace {

// One payment of a table row, passed to FxPayment. In these rows Typ 0 and 4 with Zahlart 1 are
// the ones that reach the export.
struct TSummenZahlung
{
    int Typ;
    int Zahlart;
    double Betrag;
    TDateTime Zeit;
    QString Wrg;
};

// An empty file splits into one empty string, which is dropped too, so a file without records
// gives an empty list. A missing final CR LF would cost the last record and fail the comparison.
QStringList SummenLines(const QString &file)
{
    QStringList lines = FromAnsi(FxReadAll(file)).split(QStringLiteral("\r\n"));
    lines.removeLast(); // the last line ends with CR LF too
    return lines;
}

} // namespace

// QtTest keeps column values as metatypes, so the payment list is declared as one; the macro must
// stand outside any namespace.
Q_DECLARE_METATYPE(QList<TSummenZahlung>)

class tst_LexwareSummen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void dailyTotals_data()
    {
        QTest::addColumn<QList<TSummenZahlung>>("zahlungen");
        QTest::addColumn<bool>("headers");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("protocol");
        const TDateTime d1 = FxTag(2023, 3, 10, 9, 0), d2 = FxTag(2023, 3, 11, 8, 0);
        const QString eur = QStringLiteral("EUR");
        // 50 + 30 become one record of 80,00. The refund of -20 is not netted against it: it gets
        // a record of its own, with a positive amount and the two accounts swapped.
        QTest::newRow("takings and a refund of one day")
            << QList<TSummenZahlung> {{0, 1, 50, d1, eur},
                                      {0, 1, 30, d1, eur},
                                      {4, 1, -20, d1, eur}}
            << false
            << QStringList {"10.03.2023\t10032023\tBar 10.03.2023\t80,00\tEUR\t1000\t8400",
                            "10.03.2023\t10032023\tBar 10.03.2023\t20,00\tEUR\t8400\t1000"}
            << QStringList {"10.03.2023\t7\tRA/Bel.7/10.03.2023\t50,00\tEUR\t1000\t8400",
                            "10.03.2023\t7\tRA/Bel.7/10.03.2023\t30,00\tEUR\t1000\t8400",
                            "10.03.2023\t7\tGU/Bel.7/10.03.2023\t20,00\tEUR\t8400\t1000"};
        // A total of 0,00 gives no record, but the payment still shows in the protocol. Zero is
        // not above zero, so it is expected as GU with the accounts swapped.
        QTest::newRow("a day of 0,00 only")
            << QList<TSummenZahlung> {{0, 1, 0, d1, eur}} << false << QStringList()
            << QStringList {"10.03.2023\t7\tGU/Bel.7/10.03.2023\t0,00\tEUR\t8400\t1000"};
        // The four payments of 10 March leave no trace in either file; just the 10,00 of the next
        // day is exported.
        QTest::newRow("cash put in, taken out, expenses and card payments are no takings")
            << QList<TSummenZahlung> {{1, 1, -15, d1, eur},
                                      {2, 1, 100, d1, eur},
                                      {3, 1, -40, d1, eur},
                                      {0, 2, 60, d1, eur},
                                      {0, 1, 10, d2, eur}}
            << false << QStringList {"11.03.2023\t11032023\tBar 11.03.2023\t10,00\tEUR\t1000\t8400"}
            << QStringList {"11.03.2023\t7\tRA/Bel.7/11.03.2023\t10,00\tEUR\t1000\t8400"};
        // USD stays apart, while 5 + 2.5 add up to 7,50 EUR because a payment without currency
        // counts as EUR, in the protocol too.
        QTest::newRow("totals per currency, empty is the lead currency")
            << QList<TSummenZahlung> {{0, 1, 10, d1, QStringLiteral("USD")},
                                      {0, 1, 5, d1, eur},
                                      {0, 1, 2.5, d1, QString()}}
            << false
            << QStringList {"10.03.2023\t10032023\tBar 10.03.2023\t10,00\tUSD\t1000\t8400",
                            "10.03.2023\t10032023\tBar 10.03.2023\t7,50\tEUR\t1000\t8400"}
            << QStringList {"10.03.2023\t7\tRA/Bel.7/10.03.2023\t10,00\tUSD\t1000\t8400",
                            "10.03.2023\t7\tRA/Bel.7/10.03.2023\t5,00\tEUR\t1000\t8400",
                            "10.03.2023\t7\tRA/Bel.7/10.03.2023\t2,50\tEUR\t1000\t8400"};
        QTest::newRow("cents add up exactly")
            << QList<TSummenZahlung> {{0, 1, 0.1, d1, eur}, {0, 1, 0.2, d1, eur}} << false
            << QStringList {"10.03.2023\t10032023\tBar 10.03.2023\t0,30\tEUR\t1000\t8400"}
            << QStringList {"10.03.2023\t7\tRA/Bel.7/10.03.2023\t0,10\tEUR\t1000\t8400",
                            "10.03.2023\t7\tRA/Bel.7/10.03.2023\t0,20\tEUR\t1000\t8400"};
        // Payments just before the first day and at 0:00 after the last day must stay out, so 1,00
        // alone is left.
        QTest::newRow("the end day counts to 23:59, the next day not")
            << QList<TSummenZahlung> {{0, 1, 1, FxTag(2023, 3, 31, 23, 59), eur},
                                      {0, 1, 2, FxTag(2023, 4, 1), eur},
                                      {0, 1, 4, FxTag(2023, 2, 28, 23, 59), eur}}
            << false << QStringList {"31.03.2023\t31032023\tBar 31.03.2023\t1,00\tEUR\t1000\t8400"}
            << QStringList {"31.03.2023\t7\tRA/Bel.7/31.03.2023\t1,00\tEUR\t1000\t8400"};
        QTest::newRow("column line and nothing to export")
            << QList<TSummenZahlung>() << true << QStringList {TLexwareSummen::Spalten()}
            << QStringList();
    }

    void dailyTotals()
    {
        QFETCH(QList<TSummenZahlung>, zahlungen);
        QFETCH(bool, headers);
        QFETCH(QStringList, records);
        QFETCH(QStringList, protocol);
        // Built anew for each row, so payments of one row cannot enter the totals of the next.
        TTestDataModule m;
        for (const TSummenZahlung &z : zahlungen)
            FxPayment(7, z.Typ, z.Zahlart, z.Betrag, z.Zeit, z.Wrg);
        TLexwareSummenParam p;
        p.Von = FxTag(2023, 3, 1);
        // Names the last day by its start; the export itself has to include that whole day, as the
        // 23:59 row checks.
        p.Bis = FxTag(2023, 3, 31);
        p.Datei = QDir(m.Env.Home()).filePath(QStringLiteral("Lexware_20230401.txt"));
        p.Headers = headers;
        QVERIFY(TLexwareSummen::PruefeEingaben(p).Ok());
        const QString protokollDatei = p.ProtokollDatei(QDate(2023, 4, 1));
        QCOMPARE(QFileInfo(protokollDatei).fileName(),
                 QStringLiteral("Lexware_20230401_Protokoll.txt"));
        TExportDatei datei(p.Datei, TExportEncoding::Ansi);
        TExportDatei protokoll(protokollDatei, TExportEncoding::Ansi);
        QVERIFY(datei.Open() && protokoll.Open());
        TLexwareSummen exp;
        exp.Schreibe(p, datei, protokoll);
        // The files are compared after both commits, when their content stands under the final
        // names.
        QVERIFY(datei.Commit() && protokoll.Commit());
        QCOMPARE(SummenLines(p.Datei), records);
        // Saetze counts records alone: with the column line and no payments the file has one line,
        // but the count is 1 - 1 = 0.
        QCOMPARE(exp.Saetze(), qint64(records.size() - (headers ? 1 : 0)));
        // The protocol starts with the column line even when Headers is false.
        QCOMPARE(SummenLines(protokollDatei), QStringList {TLexwareSummen::Spalten()} + protocol);
    }

    void inputChecks_data()
    {
        QTest::addColumn<QString>("von");
        QTest::addColumn<QString>("datei");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("start after end")
            << "2023-04-01"
            << "x.txt"
            << "Bitte einen gültigen Datumsbereich angeben! (Start <= Ende)";
        QTest::newRow("no file name") << "2023-03-01"
                                      << " "
                                      << "Bitte einen gültigen Dateinamen angeben!";
        // Von and Bis are both 31 March here. Equal days are a valid range, and an empty text
        // means accepted.
        QTest::newRow("one day") << "2023-03-31"
                                 << "x.txt" << QString();
    }

    void inputChecks()
    {
        QFETCH(QString, von);
        QFETCH(QString, datei);
        QFETCH(QString, refusal);
        TLexwareSummenParam p;
        p.Von = TDateTime::fromDate(QDate::fromString(von, Qt::ISODate));
        p.Bis = FxTag(2023, 3, 31);
        p.Datei = datei;
        QCOMPARE(TLexwareSummen::PruefeEingaben(p).Text, refusal);
    }

    void exportPathIsKept()
    {
        TTestEnvironment env;
        QVERIFY(TLexwareSummen::ExportPfad().endsWith(u'/'));
        // The folder is saved without a trailing slash and must come back with one.
        TLexwareSummen::SaveExportPfad(env.Home());
        QCOMPARE(TLexwareSummen::ExportPfad(), env.Home() + u'/');
    }
};

QTEST_MAIN(tst_LexwareSummen)
#include "tst_lexwaresummen.moc"
