/*
 * Checks TQSCurrencyCalc, which reads the table WAEHRUNG into a list when it is made and converts
 * amounts between the lead currency and others by their rates. Rows must therefore be in the table
 * before the calculator is made, or ReloadCurrList has to follow. A currency that is missing
 * brings a message and ESilentAbort, a rate of 0 a message and the result 0, and a failing
 * database an EDatabaseError.
 */
#include "common/moneyrows.h"
#include "common/testdb.h"
#include "foundation/money/currencycalc.h"
#include "foundation/db/dberror.h"
#include "foundation/core/silentabort.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// EUR (rate 1) comes with every new database.
void InsertCurrencies(const QSqlDatabase &db)
{
    // A rate is the worth of one unit in EUR: 1 USD is 0.8 EUR and 1 CHF is 0.9 EUR. XXX has rate
    // 0 for the tests in which no conversion is possible. They are inserted out of code order, so
    // the sorting shows.
    InsertCurrency(db, QStringLiteral("USD"), QStringLiteral("$"), QStringLiteral("US-Dollar"),
                   0.8);
    InsertCurrency(db, QStringLiteral("CHF"), QStringLiteral("Fr"),
                   QStringLiteral("Schweizer Franken"), 0.9);
    InsertCurrency(db, QStringLiteral("XXX"), QStringLiteral("X"), QStringLiteral("ohne Kurs"), 0);
}

const QString kMissing
    = QStringLiteral("Währungsumrechnung nicht möglich. Währung fehlt in der Liste.");

QString ZeroRateMessage(const QString &code)
{
    return QStringLiteral(
               "Der Kurs der Währung \"%1\" ist 0. Der Betrag kann nicht umgerechnet werden.\r"
               "Bitte tragen Sie unter \"Währungen\" einen Kurs ein.")
        .arg(code);
}

} // namespace

class TestCurrencyCalc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void listInCodeOrder()
    {
        TTestDataModule m;
        InsertCurrencies(m.Conn());
        TQSCurrencyCalc calc(m.Conn());
        // A new calculator has no currencies chosen, even though its list is already filled.
        QCOMPARE(calc.FirstCurr(), QString());
        QCOMPARE(calc.SecondCurr(), QString());

        // The old entry shows that the list is emptied before it is filled.
        QStringList l {QStringLiteral("alt")};
        calc.GetCurrShortList(l);
        QCOMPARE(l, QStringList({"CHF", "EUR", "USD", "XXX"}));
        // Both lists have the same order, so an index from one fits the other and CurrByIndex too.
        calc.GetCurrLongList(l);
        QCOMPARE(l,
                 QStringList({"Schweizer Franken (CHF)", "Euro (EUR)", "US-Dollar (USD)",
                              "ohne Kurs (XXX)"}));

        QCOMPARE(calc.Count(), 4);
        QCOMPARE(calc.CurrByIndex(1), QStringLiteral("EUR"));
        // An index outside 0 to 3 is allowed and gives an empty code, or a null pointer from
        // CurrItemByIndex, which callers have to check.
        QCOMPARE(calc.CurrByIndex(-1), QString());
        QCOMPARE(calc.CurrByIndex(4), QString());
        QVERIFY(!calc.CurrItemByIndex(4));
        QVERIFY(!calc.CurrItemByIndex(-1));
        const TCurrItem *chf = calc.CurrItemByIndex(0);
        QVERIFY(chf);
        QCOMPARE(*chf,
                 (TCurrItem {QStringLiteral("CHF"), QStringLiteral("Fr"),
                             QStringLiteral("Schweizer Franken"), 0.9}));
    }

    void codesCompareExactly_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("index");
        QTest::newRow("as stored") << QStringLiteral("USD") << 2;
        QTest::newRow("small letters") << QStringLiteral("usd") << -1;
        QTest::newRow("mixed") << QStringLiteral("Usd") << -1;
        // Nothing is trimmed or matched in part, so stored codes must be passed on unchanged.
        QTest::newRow("with a blank") << QStringLiteral("USD ") << -1;
        QTest::newRow("part of a code") << QStringLiteral("US") << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void codesCompareExactly()
    {
        QFETCH(QString, code);
        QFETCH(int, index);
        TTestDataModule m;
        InsertCurrencies(m.Conn());
        TQSCurrencyCalc calc(m.Conn());
        QCOMPARE(calc.IndexOfCurr(code), index);
    }

    void settingTheCurrencies()
    {
        TTestDataModule m;
        InsertCurrencies(m.Conn());
        TQSCurrencyCalc calc(m.Conn());
        QVERIFY(calc.SetFirstCurr(QStringLiteral("EUR")));
        QVERIFY(calc.SetSecondCurr(QStringLiteral("CHF")));
        QCOMPARE(calc.FirstCurr(), QStringLiteral("EUR"));
        QCOMPARE(calc.SecondCurr(), QStringLiteral("CHF"));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());

        // A refused code returns false, shows its message and leaves the earlier choice in force,
        // unlike a conversion, which aborts.
        QVERIFY(!calc.SetFirstCurr(QStringLiteral("eur")));
        QCOMPARE(calc.FirstCurr(), QStringLiteral("EUR"));
        QVERIFY(!calc.SetSecondCurr(QStringLiteral("GBP")));
        QCOMPARE(calc.SecondCurr(), QStringLiteral("CHF"));
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList({QStringLiteral("Leitwährung fehlt in Währungstabelle!"),
                              QStringLiteral("Zweitwährung fehlt in Währungstabelle!")}));
        QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtError);
        QCOMPARE(m.Env.Msgs().Requests().first().Buttons, int(mbOK));

        // An empty code is accepted and means no second currency; it is not looked up in the list.
        QVERIFY(calc.SetSecondCurr(QString()));
        QCOMPARE(calc.SecondCurr(), QString());
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("toCurr");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("result");
        // Into a currency the amount is divided by its rate, 90 / 0.9 = 100; the way back
        // multiplies, 100 * 0.9 = 90.
        QTest::newRow("90 EUR into CHF") << QStringLiteral("CHF") << true << 90.0 << 100.0;
        QTest::newRow("100 CHF into EUR") << QStringLiteral("CHF") << false << 100.0 << 90.0;
        QTest::newRow("80 EUR into USD") << QStringLiteral("USD") << true << 80.0 << 100.0;
        QTest::newRow("100 USD into EUR") << QStringLiteral("USD") << false << 100.0 << 80.0;
        QTest::newRow("EUR into EUR") << QStringLiteral("EUR") << true << 12.34 << 12.34;
        QTest::newRow("negative amount") << QStringLiteral("CHF") << true << -9.0 << -10.0;
        // Not rounded: 10 / 0.9 = 11.111...
        QTest::newRow("not rounded") << QStringLiteral("CHF") << true << 10.0 << 11.111111111111111;
        // An empty code stands for no conversion, so the amount comes back as it was.
        QTest::newRow("empty code into") << QString() << true << 12.5 << 12.5;
        QTest::newRow("empty code from") << QString() << false << 12.5 << 12.5;
    }
    void conversions()
    {
        QFETCH(QString, code);
        QFETCH(bool, toCurr);
        QFETCH(double, value);
        QFETCH(double, result);
        TTestDataModule m;
        InsertCurrencies(m.Conn());
        TQSCurrencyCalc calc(m.Conn());
        QVERIFY(calc.SetFirstCurr(QStringLiteral("EUR")));
        // QCOMPARE allows doubles a tiny relative difference, which the division by 0.9 needs.
        QCOMPARE(toCurr ? calc.ChangeToCurr(code, value) : calc.ChangeFromCurr(code, value),
                 result);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void secondCurrency()
    {
        TTestDataModule m;
        InsertCurrencies(m.Conn());
        TQSCurrencyCalc calc(m.Conn());
        QVERIFY(calc.SetFirstCurr(QStringLiteral("EUR")));
        QCOMPARE(calc.ChangeToSecCurr(90.0), 90.0); // none set: unchanged
        QVERIFY(calc.SetSecondCurr(QStringLiteral("CHF")));
        QCOMPARE(calc.ChangeToSecCurr(90.0), 100.0);
    }

    void emptyCodeNeedsNoLeadCurrency()
    {
        TTestDataModule m;
        TQSCurrencyCalc calc(m.Conn());
        // No lead currency is set here, so the empty code must be dealt with before the lead
        // currency is looked up.
        QCOMPARE(calc.ChangeToCurr(QString(), 7.0), 7.0);
        QCOMPARE(calc.ChangeFromCurr(QString(), 7.0), 7.0);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void missingCurrencyAbortsAfterItsMessage_data()
    {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("code");
        QTest::newRow("code not in the list") << QStringLiteral("EUR") << QStringLiteral("GBP");
        QTest::newRow("code in small letters") << QStringLiteral("EUR") << QStringLiteral("chf");
        QTest::newRow("no lead currency set") << QString() << QStringLiteral("CHF");
    }
    void missingCurrencyAbortsAfterItsMessage()
    {
        QFETCH(QString, lead);
        QFETCH(QString, code);
        TTestDataModule m;
        InsertCurrencies(m.Conn());
        TQSCurrencyCalc calc(m.Conn());
        // Also true for the row without a lead currency, since setting an empty one is no error;
        // it is the conversion that then fails.
        QVERIFY(calc.SetFirstCurr(lead));
        QVERIFY_THROWS_EXCEPTION(ESilentAbort, calc.ChangeToCurr(code, 10.0));
        QVERIFY_THROWS_EXCEPTION(ESilentAbort, calc.ChangeFromCurr(code, 10.0));
        // One message for each of the two calls. It is shown before the exception, which itself
        // stays silent.
        QCOMPARE(m.Env.Msgs().Texts(), QStringList({kMissing, kMissing}));
        QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtError);
    }

    void rateOfZeroGivesZeroWithAMessage_data()
    {
        QTest::addColumn<bool>("leadWithoutRate");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("toCurr");
        QTest::addColumn<QString>("message"); // empty: none, the result is the real one
        QTest::newRow("into a currency without rate")
            << false << QStringLiteral("XXX") << true << ZeroRateMessage("XXX");
        QTest::newRow("from a currency without rate")
            << false << QStringLiteral("XXX") << false << ZeroRateMessage("XXX");
        // Converting back needs the lead currency's rate as well, so the message names EUR and not
        // CHF.
        QTest::newRow("from, lead currency without rate")
            << true << QStringLiteral("CHF") << false << ZeroRateMessage("EUR");
        // The way into a currency uses that currency's rate alone: 90 / 0.9 = 100, even with EUR
        // at 0.
        QTest::newRow("into, lead currency without rate")
            << true << QStringLiteral("CHF") << true << QString();
    }
    void rateOfZeroGivesZeroWithAMessage()
    {
        QFETCH(bool, leadWithoutRate);
        QFETCH(QString, code);
        QFETCH(bool, toCurr);
        QFETCH(QString, message);
        TTestDataModule m;
        InsertCurrencies(m.Conn());
        // Must happen before the calculator is made, which would otherwise still hold the old rate
        // of 1.
        if (leadWithoutRate)
            m.Db->Exec(
                {QStringLiteral("update WAEHRUNG set WR_KURS = 0 where WR_KUERZEL = 'EUR'")});
        TQSCurrencyCalc calc(m.Conn());
        QVERIFY(calc.SetFirstCurr(QStringLiteral("EUR")));
        const double result
            = toCurr ? calc.ChangeToCurr(code, 90.0) : calc.ChangeFromCurr(code, 90.0);
        if (message.isEmpty()) {
            QCOMPARE(result, 100.0);
            QVERIFY(m.Env.Msgs().Texts().isEmpty());
        } else {
            // A relative comparison leaves no margin around 0, so both sides are raised by 1.
            QCOMPARE(result + 1.0, 1.0);
            QCOMPARE(m.Env.Msgs().Texts(), QStringList {message});
            QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtError);
        }
    }

    void reloadReadsTheTableAgain()
    {
        TTestDataModule m;
        TQSCurrencyCalc calc(m.Conn());
        QCOMPARE(calc.IndexOfCurr(QStringLiteral("CHF")), -1);
        InsertCurrencies(m.Conn());
        QCOMPARE(calc.IndexOfCurr(QStringLiteral("CHF")), -1); // read when made and on reload only
        calc.ReloadCurrList();
        // CHF now comes first in code order, before EUR; the four entries are the three inserted
        // ones and EUR.
        QCOMPARE(calc.IndexOfCurr(QStringLiteral("CHF")), 0);
        QCOMPARE(calc.Count(), 4);
    }

    void databaseErrorsPassOnAndKeepTheList()
    {
        TTestDataModule m;
        InsertCurrencies(m.Conn());
        TQSCurrencyCalc calc(m.Conn());
        m.Db->Exec({QStringLiteral("drop table WAEHRUNG")});
        // The error is passed on without emptying the list: the four currencies read before stay
        // usable.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, calc.ReloadCurrList());
        QCOMPARE(calc.Count(), 4);
        // The constructor reads the table too, so without it no calculator comes into being.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TQSCurrencyCalc {m.Conn()});
    }
};

QTEST_GUILESS_MAIN(TestCurrencyCalc)
#include "tst_currencycalc.moc"
