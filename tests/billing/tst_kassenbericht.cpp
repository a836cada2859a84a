/*
 * Checks the cash-desk report from its selection of movements to the printed page. Helpers open
 * desk 1 and insert movements with a chosen age, then Kasse::Abschliessen stamps them or they stay
 * open for an interim report. KassenberichtQuelle turns a TKassenbericht into records, which
 * BerichtRecords flattens to short strings so that a whole report compares as one list. One test
 * stores a payment through BeforeSqlStatement between the report's own statements, and the last
 * one sends the records through TReportFeed and the layout file. The statement hook, the preview
 * hook and DDBasic are globals, so the hooks must be taken off again before the locals they
 * capture are gone.
 */
#include "billing/kasse.h"
#include "billing/kassenbericht.h"
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "printing/dmdruck.h"
#include "printing/reportfeed.h"

#include <QDir>
#include <QSqlRecord>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Updates the row of desk 1, which has to exist already: without it the statement would change
// nothing and raise no error.
void OpenBerichtDesk(const TDateTime &opened)
{
    auto q = DDBasic->NewCommand(QStringLiteral(
        "update KASSE set KS_STATUS = 1, KS_OFFENSEIT = :SEIT where KS_NR = 1"));
    q->SetParam(QStringLiteral("SEIT"), RowValue(opened));
    q->ExecSQL();
}

// Inserts a movement without naming a closing, so it counts as open until Abschliessen stamps it.
// The sign comes from the caller, as in -3 for an expense.
void BerichtMovement(int typ, int zahlArt, const QString &wrg, double betrag, const TDateTime &at,
              const QString &zweck = QString())
{
    auto q = DDBasic->NewCommand(QStringLiteral(
        "insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_BETRAG, Z_FWBETRAG, "
        "Z_FREMDWRG, Z_WRG, Z_ZWECK) values (:TYP, :ZEIT, :ZA, 1, :B, :FW, :FREMD, 'EUR', :ZWECK)"));
    q->SetParam(QStringLiteral("TYP"), typ);
    q->SetParam(QStringLiteral("ZEIT"), RowValue(at));
    q->SetParam(QStringLiteral("ZA"), zahlArt);
    q->SetParam(QStringLiteral("B"), betrag);
    // The same figure serves as amount and as foreign-currency amount, so 20 USD is stored as 20
    // in both columns. The report's records are compared by the second one.
    q->SetParam(QStringLiteral("FW"), betrag);
    q->SetParam(QStringLiteral("FREMD"), wrg);
    q->SetParam(QStringLiteral("ZWECK"), zweck);
    q->ExecSQL();
}

// The company row, which the letterhead prints.
void StoreBerichtMandant()
{
    TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
    rec.InitData();
    rec.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
    rec.FieldValues.SetValue(QStringLiteral("M_NAME1"), QStringLiteral("Hotel Seeblick"));
    QVERIFY(rec.Insert());
    // Reads the row just inserted, so it has to follow the insert.
    QVERIFY(LoadMandant(nullptr));
}

TDateTime BerichtMinutesAgo(int minutes)
{
    // Widened before the multiplication: in int, anything above 35791 minutes would overflow once
    // multiplied by 60000.
    return TDateTime::fromMSecs(TDateTime::Now().msecs() - qint64(minutes) * 60000);
}

// "Satzart:type/payment type/currency/amount" of each record.
QStringList BerichtRecords(const TReportSource &src)
{
    QStringList out;
    for (const QSqlRecord &r : src.Rows) {
        const int art = r.value(QStringLiteral("Satzart")).toInt();
        // Each kind of record keeps its amount and currency under its own table's names: 1 is a
        // single movement, 2 a sum by payment type and currency, 3 an end balance.
        const QString amount = art == 1 ? QStringLiteral("ZAHLUNG.Z_FWBETRAG")
            : art == 2                  ? QStringLiteral("ZAHLUNG_SALDO.ZS_FWBETRAG")
                                        : QStringLiteral("ZAHLUNG_ENDBEST.ZE_FWBETRAG");
        const QString wrg = art == 1 ? QStringLiteral("ZAHLUNG.Z_FREMDWRG")
            : art == 2               ? QStringLiteral("ZAHLUNG_SALDO.ZS_FREMDWRG")
                                     : QStringLiteral("ZAHLUNG_ENDBEST.ZE_FREMDWRG");
        // The three-string arg fills %2 to %4 in one go, so a percent sign in a name is not taken
        // for a placeholder. The double prints in its short form, 10 rather than 10.00. End
        // balances have no movement type, which gives "3:/Bar/EUR/7".
        out << QStringLiteral("%1:%2/%3/%4/%5")
                   .arg(art)
                   .arg(r.value(QStringLiteral("ZAHLTYP.ZT_BEZ")).toString(),
                        r.value(QStringLiteral("ZAHLART.ZA_BEZ")).toString(),
                        r.value(wrg).toString())
                   .arg(r.value(amount).toDouble());
    }
    return out;
}

} // namespace

class tst_Kassenbericht : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Runs after each test function, also after one that failed halfway, so a hook holding
    // references to dead locals does not reach the next test.
    void cleanup() { BeforeSqlStatement = nullptr; }

    // The report of a closing lists what the closing stamped, on paper as in the window: a
    // movement of a later closing stays out even when its time lies in the shift; the interim
    // report lists the open movements.
    void reportSelectsWhatTheClosingStamped()
    {
        TTestDataModule m;
        OpenBerichtDesk(BerichtMinutesAgo(120));
        BerichtMovement(0, 1, QStringLiteral("EUR"), 10, BerichtMinutesAgo(100));
        BerichtMovement(0, 1, QStringLiteral("USD"), 20, BerichtMinutesAgo(90));
        BerichtMovement(1, 1, QStringLiteral("EUR"), -3, BerichtMinutesAgo(80));
        BerichtMovement(0, 2, QStringLiteral("EUR"), 5, BerichtMinutesAgo(70));
        TKassenAbschluss first;
        QVERIFY(Kasse::Abschliessen(1, first));
        // The desk is opened again so that the next movement belongs to a second shift, which the
        // first closing has not stamped.
        QVERIFY(Kasse::Oeffnen(1));
        // Dated back into the first shift, yet taken after its closing.
        BerichtMovement(0, 1, QStringLiteral("EUR"), 99, BerichtMinutesAgo(95));

        TKassenbericht b {1, first.Guid, first.Eroeffnung, first.Abschluss};
        const QStringList records = BerichtRecords(KassenberichtQuelle(b));
        // The sums keep receipts and expenses apart, 10 and -3 for cash in EUR, while the end
        // balance nets them to 7. USD stays separate throughout, and the 99 is in none of the
        // three parts.
        QCOMPARE(records, (QStringList{"1:Einnahme/Bar/EUR/10", "1:Einnahme/Bar/USD/20",
                                       "1:Ausgabe/Bar/EUR/-3", "1:Einnahme/EC-Karte/EUR/5",
                                       "2:Einnahme/Bar/EUR/10", "2:Einnahme/Bar/USD/20",
                                       "2:Einnahme/EC-Karte/EUR/5", "2:Ausgabe/Bar/EUR/-3",
                                       "3:/Bar/EUR/7", "3:/Bar/USD/20", "3:/EC-Karte/EUR/5"}));

        // The span starts one minute ago although the open movement is dated 95 minutes back. It
        // is listed all the same, because an interim report goes by the missing stamp and not by
        // the time.
        TKassenbericht open {1, QString(), BerichtMinutesAgo(1), TDateTime::Now()};
        QCOMPARE(BerichtRecords(KassenberichtQuelle(open)),
                 (QStringList{"1:Einnahme/Bar/EUR/99", "2:Einnahme/Bar/EUR/99", "3:/Bar/EUR/99"}));
    }

    // A payment stored at another workstation while the report reads: its movements, sums
    // and end balances still agree, before any of its statements or between two of them.
    void aPaymentMeanwhileLeavesTheReportAgreeing_data()
    {
        // A piece of SQL text that identifies the report statement before which the payment is
        // stored. The comparison is case-sensitive, so the text must match the report's own
        // spelling.
        QTest::addColumn<QString>("before");
        QTest::newRow("before the sums") << "group by";
        QTest::newRow("before the end balances") << "select s.*";
    }
    void aPaymentMeanwhileLeavesTheReportAgreeing()
    {
        QFETCH(QString, before);
        TTestDataModule m;
        OpenBerichtDesk(BerichtMinutesAgo(120));
        BerichtMovement(0, 1, QStringLiteral("EUR"), 10, BerichtMinutesAgo(100));
        bool paid = false;
        BeforeSqlStatement = [&](const QString &sql) {
            if (paid || !sql.contains(QStringLiteral("ZAHLUNG")) || !sql.contains(before))
                return;
            // Set before the insert, so that the hook does nothing more even if the insert itself
            // passes through it.
            paid = true;
            // The payment is dated 50 minutes ago, inside the report's span of 120 minutes, so its
            // time gives no reason to leave it out.
            m.Db->Exec({QStringLiteral("insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, "
                                       "Z_KASSE, Z_BETRAG, Z_FWBETRAG, Z_FREMDWRG, Z_WRG) values "
                                       "(0, '%1', 1, 1, 25, 25, 'EUR', 'EUR')")
                            .arg(BerichtMinutesAgo(50).toSqlText())});
        };
        TKassenbericht open {1, QString(), BerichtMinutesAgo(120), TDateTime::Now()};
        const QStringList records = BerichtRecords(KassenberichtQuelle(open));
        BeforeSqlStatement = nullptr;
        // If no statement contained the text any more, no payment would have come in between and
        // the comparison below would prove nothing.
        QVERIFY(paid);
        // The movements were read before the payment arrived, so sums and end balance must stay at
        // 10 too. A sum of 35 beside a single movement of 10 would be the disagreement this test
        // looks for.
        QCOMPARE(records,
                 (QStringList {"1:Einnahme/Bar/EUR/10", "2:Einnahme/Bar/EUR/10", "3:/Bar/EUR/10"}));
        // The next report has it.
        QCOMPARE(BerichtRecords(KassenberichtQuelle(open)),
                 (QStringList {"1:Einnahme/Bar/EUR/10", "1:Einnahme/Bar/EUR/25",
                               "2:Einnahme/Bar/EUR/35", "3:/Bar/EUR/35"}));
    }

    void emptyReportIsOneEndBalance()
    {
        TTestDataModule m;
        TKassenbericht open {1, QString(), BerichtMinutesAgo(1), TDateTime::Now()};
        // With no movement there are neither movement records nor sums, yet one end balance
        // remains, with empty names and the amount 0.
        QCOMPARE(BerichtRecords(KassenberichtQuelle(open)), QStringList{"3:///0"});
    }

    // The shipped layout prints the report.
    void layoutPrints()
    {
        TTestDataModule m;
        StoreBerichtMandant();
        CreateDMDruck();
        OpenBerichtDesk(BerichtMinutesAgo(120));
        // The two movements use different types and payment types, so the page must show a
        // transfer of 12,50 and a withdrawal of -40,00 with its purpose.
        BerichtMovement(0, 4, QStringLiteral("EUR"), 12.5, BerichtMinutesAgo(100));
        BerichtMovement(3, 1, QStringLiteral("EUR"), -40, BerichtMinutesAgo(90), QStringLiteral("Bank"));
        TKassenAbschluss a;
        QVERIFY(Kasse::Abschliessen(1, a));
        TReportFeed feed(KassenberichtQuelle({1, a.Guid, a.Eroeffnung, a.Abschluss}));
        const QString file = QDir(SourceReportsDir()).filePath(QStringLiteral("Kassenbericht.lst"));
        TPageList pages;
        // Takes the place of the preview and keeps the pages for the checks below. A run that
        // lists problems is answered with -1.
        ReportEngineHooks::ShowPreview = [&pages](const ReportEngineHooks::TRunInfo &info,
                                                  const TPageList &p) {
            pages = p;
            return info.Problems.isEmpty() ? 0 : -1;
        };
        const int rc = feed.Component().Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0,
                                              nullptr, QString(), false, QString());
        // Hook and print module are released before the first check, because a failing QCOMPARE
        // leaves the function at once and would skip the release.
        ReportEngineHooks::ShowPreview = nullptr;
        DestroyDMDruck();
        QCOMPARE(rc, 0);
        QCOMPARE(pages.size(), 1);
        const QString texts = pages.first().Texts().join(QLatin1Char('|'));
        // The amounts are expected in German notation with two decimals, 12.5 as "12,50". The
        // texts are joined to one string, so their position on the page does not matter.
        for (const char *t : {"Kassenbericht Kasse 1", "Überweisung", "12,50", "Entnahme", "Bank",
                              "-40,00", "Endbestand"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), qPrintable(texts));
    }
};

QTEST_MAIN(tst_Kassenbericht)
#include "tst_kassenbericht.moc"
