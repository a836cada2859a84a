/*
 * Checks the VAT rates read from a database table and the conversions between net and gross that
 * use them. A typical test makes a fresh test data module, inserts the rates it needs, and only
 * then builds the VAT object, because that object reads the rows when constructed and holds their
 * values. Setting a document date picks, per code, the latest row starting on or before that date;
 * the rows are read again only when the date leaves the span the held values cover. Later tests
 * cover both conversion formulas, a divisor of zero and a lost table.
 */
#include "common/moneyrows.h"
#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/mwst.h"

#include <QTest>
#include <QThread>

#include <cmath>

GASTRION_DB_TEST

namespace {

// Code 1 changes from 19 % to 16 % on 2020-07-01, in the order asked for.
void InsertCode1(const QSqlDatabase &db, bool newestFirst)
{
    const auto old = [&] {
        InsertRate(db, 1, Day(2007, 1, 1), 19, 1, QStringLiteral("19% MwSt."), QStringLiteral("A"));
    };
    const auto cut = [&] {
        InsertRate(db, 1, Day(2020, 7, 1), 16, 1, QStringLiteral("16% MwSt."), QStringLiteral("B"));
    };
    // No order may be relied on by the reader of the rows, so callers can store the later row
    // first and expect the same answers.
    if (newestFirst) {
        cut();
        old();
    } else {
        old();
        cut();
    }
}

} // namespace

class TestMwst : public QObject
{
    Q_OBJECT

private slots:
    // A skip in initTestCase makes Qt Test leave out all test functions of the class, so none of
    // them has to ask for a database itself.
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void rateOfTheDocumentDate_data()
    {
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<TDateTime>("date");
        QTest::addColumn<double>("satz");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TDateTime>("from");
        for (const bool newestFirst : {false, true}) {
            const char *order = newestFirst ? "newest row first" : "oldest row first";
            QTest::addRow("%s: day before the last day", order)
                << newestFirst << Day(2020, 6, 30) << 19.0 << QStringLiteral("19% MwSt.")
                << Day(2007, 1, 1);
            QTest::addRow("%s: first day of the new rate", order)
                << newestFirst << Day(2020, 7, 1) << 16.0 << QStringLiteral("16% MwSt.")
                << Day(2020, 7, 1);
            // 10:30 on the day of change already has 16 %, and the start reported is the row's own
            // date, not the moment asked for.
            QTest::addRow("%s: during the day of change", order)
                << newestFirst << TDateTime::fromDate(QDate(2020, 7, 1), QTime(10, 30)) << 16.0
                << QStringLiteral("16% MwSt.") << Day(2020, 7, 1);
            QTest::addRow("%s: first day of the old rate", order)
                << newestFirst << Day(2007, 1, 1) << 19.0 << QStringLiteral("19% MwSt.")
                << Day(2007, 1, 1);
            QTest::addRow("%s: long after", order)
                << newestFirst << Day(2031, 3, 1) << 16.0 << QStringLiteral("16% MwSt.")
                << Day(2020, 7, 1);
            // No row yet: rate 0, the date itself as start.
            QTest::addRow("%s: before any row", order)
                << newestFirst << Day(2006, 12, 31) << 0.0 << QString() << Day(2006, 12, 31);
        }
    }
    void rateOfTheDocumentDate()
    {
        QFETCH(bool, newestFirst);
        QFETCH(TDateTime, date);
        QFETCH(double, satz);
        QFETCH(QString, text);
        QFETCH(TDateTime, from);
        TTestDataModule m;
        InsertCode1(m.Conn(), newestFirst);
        TMwst mwst(m.Conn());
        mwst.SetBelegdatum(date);
        QCOMPARE(mwst.Belegdatum(), date);
        QCOMPARE(mwst.Satz(1), satz);
        QCOMPARE(mwst.Bezeichnung(1), text);
        QCOMPARE(mwst.GueltigAb(1), from);
        // Holds for the case before any row too, where no row could set it: a code without a rate
        // answers true.
        QVERIFY(mwst.ImHundert(1));
    }

    // The rates by day answer on a worker thread exactly as the program's VAT does at each
    // document date, also for a code outside 0 to 9 that only the day lookup knows.
    void ratesByDayOnAnyThread()
    {
        TTestDataModule m;
        InsertCode1(m.Conn(), true);
        InsertRate(m.Conn(), 12, Day(2000, 1, 1), 50, 1);
        const QList<TDateTime> days
            = {Day(2006, 12, 31), Day(2007, 1, 1), Day(2020, 6, 30),
               TDateTime::fromDate(QDate(2020, 7, 1), QTime(10, 30)), Day(2031, 3, 1)};
        QList<double> onWorker;
        // Starts at a value no row holds, so a worker that never got to its last lookup fails the
        // check for 50.
        double foreign = -1;
        // Qt ties a QSqlDatabase to the thread that made it, so the worker asks DDBasic for a
        // connection inside its own function instead of capturing the one of m.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            const TMwstSaetze saetze(DDBasic->Connection());
            for (const TDateTime &day : days)
                onWorker << saetze.Satz(1, day);
            foreign = saetze.Satz(12, Day(2020, 1, 1));
        }));
        worker->start();
        // Once the wait has succeeded the worker is finished, so onWorker and foreign can be read
        // here without a lock.
        QVERIFY(worker->wait(30000));
        TMwst mwst(m.Conn());
        QList<double> program;
        for (const TDateTime &day : days) {
            mwst.SetBelegdatum(day);
            program << mwst.Satz(1);
        }
        QCOMPARE(onWorker, program);
        QCOMPARE(program, (QList<double> {0, 19, 19, 16, 16}));
        QCOMPARE(foreign, 50.0);
    }

    void walkingBackAndForthGivesTheSameValues()
    {
        TTestDataModule m;
        InsertCode1(m.Conn(), false);
        TMwst mwst(m.Conn());
        // The dates cross 2020-07-01 forward and back several times; a value kept from the step
        // before would show at the next one. The last step to 2020-07-02 moves on from 2010, over
        // the rest of the 19 % span.
        for (const auto &[date, satz] :
             {std::pair {Day(2020, 7, 1), 16.0}, std::pair {Day(2020, 6, 30), 19.0},
              std::pair {Day(2020, 7, 1), 16.0}, std::pair {Day(2010, 1, 1), 19.0},
              std::pair {Day(2020, 7, 2), 16.0}}) {
            mwst.SetBelegdatum(date);
            QCOMPARE(mwst.Satz(1), satz);
            QCOMPARE(mwst.ExternKennz(1), satz == 16.0 ? QStringLiteral("B") : QStringLiteral("A"));
        }
    }

    void startsOnTodayAndIgnoresForeignCodes()
    {
        TTestDataModule m;
        // Neither code lies in 0 to 9. Their rates 50 and 60 belong to no other code, so GetKZ
        // finding either would show that such a row had been taken in.
        InsertRate(m.Conn(), 12, Day(2000, 1, 1), 50, 1, QStringLiteral("fremd"));
        InsertRate(m.Conn(), -1, Day(2000, 1, 1), 60, 0);
        TMwst mwst(m.Conn());
        QVERIFY(mwst.Active());
        QCOMPARE(mwst.Belegdatum(), TDateTime::Today());
        QCOMPARE(mwst.GetKZ(50), -1);
        QCOMPARE(mwst.GetKZ(60), -1);
    }

    void codeWithoutRowIsFreeOfTax()
    {
        TTestDataModule m;
        InsertCode1(m.Conn(), false);
        TMwst mwst(m.Conn());
        mwst.SetBelegdatum(Day(2021, 1, 1));
        QCOMPARE(mwst.Satz(5), 0.0);
        QVERIFY(mwst.ImHundert(5));
        QCOMPARE(mwst.Bezeichnung(5), QString());
        QCOMPARE(mwst.SteuerVonBrutto(5, 119.0), 0.0);
        QCOMPARE(mwst.SteuerVonNetto(5, 100.0), 0.0);
        QCOMPARE(mwst.Netto(5, 119.0), 119.0);
        QCOMPARE(mwst.Brutto(5, 100.0), 100.0);
    }

    void codeOutsideTheRangeIsNeutral_data()
    {
        QTest::addColumn<int>("kz");
        QTest::newRow("-1") << -1;
        QTest::newRow("10") << 10;
    }
    void codeOutsideTheRangeIsNeutral()
    {
        QFETCH(int, kz);
        TTestDataModule m;
        // A row for code 10 is really stored; if the range were not checked, asking for 10 would
        // give 19, zehn and Z instead of the neutral answers.
        InsertRate(m.Conn(), 10, Day(2000, 1, 1), 19, 0, QStringLiteral("zehn"),
                   QStringLiteral("Z"));
        TMwst mwst(m.Conn());
        QCOMPARE(mwst.Satz(kz), 0.0);
        QVERIFY(mwst.ImHundert(kz));
        QCOMPARE(mwst.Bezeichnung(kz), QString());
        QCOMPARE(mwst.ExternKennz(kz), QString());
        QCOMPARE(mwst.GueltigAb(kz), TDateTime());

        // Four different marks, so the checks show that an unusable code leaves both results
        // untouched. A caller must therefore set them beforehand. A divisor of zero behaves
        // differently and sets both to 0.
        double netto = -1, steuer = -2;
        mwst.BruttoNetto(kz, 119.0, netto, steuer);
        QCOMPARE(netto, -1.0);
        QCOMPARE(steuer, -2.0);
        double brutto = -3;
        steuer = -4;
        mwst.NettoBrutto(kz, 100.0, brutto, steuer);
        QCOMPARE(brutto, -3.0);
        QCOMPARE(steuer, -4.0);

        QCOMPARE(mwst.Netto(kz, 119.0), 119.0);
        QCOMPARE(mwst.Brutto(kz, 100.0), 100.0);
        QCOMPARE(mwst.SteuerVonBrutto(kz, 119.0), 0.0);
        QCOMPARE(mwst.SteuerVonNetto(kz, 100.0), 0.0);
    }

    void getKZ_data()
    {
        QTest::addColumn<double>("satz");
        QTest::addColumn<int>("kz");
        QTest::newRow("rate of codes 1 and 3: the lower") << 19.0 << 1;
        QTest::newRow("rate of code 2") << 7.0 << 2;
        QTest::newRow("rate no code has") << 16.0 << -1;
        // The match is exact: a difference of 0.000001 is already another rate.
        QTest::newRow("almost a rate") << 19.000001 << -1;
        QTest::newRow("0: codes without a row, the lowest") << 0.0 << 0;
    }
    void getKZ()
    {
        QFETCH(double, satz);
        QFETCH(int, kz);
        TTestDataModule m;
        // Stored with the highest code first, so that answering 1 for 19 % has to come from the
        // order of the codes and not from that of the rows.
        InsertRate(m.Conn(), 3, Day(2007, 1, 1), 19, 1);
        InsertRate(m.Conn(), 2, Day(2007, 1, 1), 7, 1);
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1);
        TMwst mwst(m.Conn());
        QCOMPARE(mwst.GetKZ(satz), kz);
    }

    void kennzListe()
    {
        QStringList l {QStringLiteral("alt")};
        TMwst::KennzListe(l);
        QCOMPARE(l, QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    }

    // The rows are read only when the window of dates the values stand for is left; with them
    // closed, Active shows whether they were read again.
    void readsTheRowsOnlyOutsideTheWindow()
    {
        TTestDataModule m;
        InsertCode1(m.Conn(), false);
        TMwst mwst(m.Conn());
        mwst.SetBelegdatum(Day(2015, 5, 5)); // stands from 2007-01-01 up to 2020-07-01

        // Closes the rows but leaves the values held, so the rate can still be answered from them
        // while Active stays false.
        mwst.SetActive(false);
        mwst.SetBelegdatum(Day(2015, 5, 5));
        QVERIFY(!mwst.Active());
        // The start day belongs to the window and the day of the next rate does not: 2007-01-01
        // and 2020-06-30 are its first and last whole days.
        mwst.SetBelegdatum(Day(2007, 1, 1));
        mwst.SetBelegdatum(Day(2020, 6, 30));
        QVERIFY(!mwst.Active());
        QCOMPARE(mwst.Belegdatum(), Day(2020, 6, 30));
        QCOMPARE(mwst.Satz(1), 19.0);

        mwst.SetBelegdatum(Day(2020, 7, 1));
        QVERIFY(mwst.Active());
        QCOMPARE(mwst.Satz(1), 16.0);

        // A rate starting on the very date leaves no window: the same date reads again.
        mwst.SetActive(false);
        mwst.SetBelegdatum(Day(2020, 7, 1));
        QVERIFY(mwst.Active());
        QCOMPARE(mwst.Satz(1), 16.0);
    }

    void reloadSeesNewRowsWhateverTheWindow()
    {
        TTestDataModule m;
        InsertCode1(m.Conn(), false);
        TMwst mwst(m.Conn());
        mwst.SetBelegdatum(Day(2015, 5, 5));
        // In force on 2015-05-06, but unknown to mwst: that date still lies in the window from
        // 2007-01-01 up to 2020-07-01, so moving there reads nothing.
        InsertRate(m.Conn(), 1, Day(2012, 1, 1), 17, 0, QStringLiteral("neu"));
        mwst.SetBelegdatum(Day(2015, 5, 6));
        QCOMPARE(mwst.Satz(1), 19.0); // the rows held are those read before

        // Reads again for the date already set; the row from 2012-01-01 is now the latest one not
        // after it. Its imHundert of 0 changes the way of calculating along with the rate.
        mwst.ReLoad();
        QCOMPARE(mwst.Belegdatum(), Day(2015, 5, 6));
        QCOMPARE(mwst.Satz(1), 17.0);
        QVERIFY(!mwst.ImHundert(1));
        QCOMPARE(mwst.Bezeichnung(1), QStringLiteral("neu"));
    }

    void textsAreCut()
    {
        TTestDataModule m;
        // Older databases may hold longer texts than the columns allow today.
        m.Db->Exec(
            {QStringLiteral("drop table MWST"),
             QStringLiteral(
                 "create table MWST (MWST_STKZ integer, MWST_GUELTIGAB %1, MWST_STSATZ float, "
                 "MWST_IMHUNDERT integer, MWST_TEXT varchar(100), MWST_EXTKZ varchar(10))")
                 .arg(TestOnPostgres() ? QStringLiteral("timestamptz") : QStringLiteral("text"))});
        // Forty and three characters go in; 30 and 2 must come out, so the cut happens on reading,
        // whatever width the table allows.
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1, QString(40, u'x'), QStringLiteral("ABC"));
        TMwst mwst(m.Conn());
        QCOMPARE(mwst.Bezeichnung(1), QString(30, u'x'));
        QCOMPARE(mwst.ExternKennz(1), QStringLiteral("AB"));
    }

    // Worked out by hand: net = gross / (s + 100) * 100 and tax = s * (net / 100) im Hundert;
    // tax = s * (gross / 100) and gross = net / (100 - s) * 100 von Hundert.
    void conversions_data()
    {
        QTest::addColumn<double>("satz");
        QTest::addColumn<int>("imHundert");
        QTest::addColumn<double>("netto");
        QTest::addColumn<double>("steuer");
        QTest::addColumn<double>("brutto");
        QTest::newRow("19 % im Hundert") << 19.0 << 1 << 100.0 << 19.0 << 119.0;
        QTest::newRow("16 % im Hundert") << 16.0 << 1 << 50.0 << 8.0 << 58.0;
        // 10 / 107 * 100 = 9.345794392523364485...
        QTest::newRow("7 % im Hundert, no whole cents")
            << 7.0 << 1 << 9.345794392523364485 << 0.654205607476635514 << 10.0;
        QTest::newRow("19 % von Hundert") << 19.0 << 0 << 81.0 << 19.0 << 100.0;
        // Here the tax is a share of the gross: 7 * (10 / 100) = 0.7, net 9.3, and back 9.3 / 93 *
        // 100 = 10.
        QTest::newRow("7 % von Hundert") << 7.0 << 0 << 9.3 << 0.7 << 10.0;
        QTest::newRow("0 % von Hundert") << 0.0 << 0 << 42.5 << 0.0 << 42.5;
        QTest::newRow("negative amount im Hundert") << 19.0 << 1 << -100.0 << -19.0 << -119.0;
    }
    void conversions()
    {
        QFETCH(double, satz);
        QFETCH(int, imHundert);
        QFETCH(double, netto);
        QFETCH(double, steuer);
        QFETCH(double, brutto);
        TTestDataModule m;
        InsertRate(m.Conn(), 4, Day(2007, 1, 1), satz, imHundert);
        TMwst mwst(m.Conn());

        double n = 0, s = 0;
        mwst.BruttoNetto(4, brutto, n, s);
        QCOMPARE(n, netto);
        QCOMPARE(s + 1.0, steuer + 1.0); // a tax of 0 compared without relative fuzz
        QCOMPARE(mwst.Netto(4, brutto), n);
        QCOMPARE(mwst.SteuerVonBrutto(4, brutto), s);

        double b = 0;
        s = 0;
        mwst.NettoBrutto(4, netto, b, s);
        QCOMPARE(b, brutto);
        QCOMPARE(s + 1.0, steuer + 1.0);
        QCOMPARE(mwst.Brutto(4, netto), b);
        QCOMPARE(mwst.SteuerVonNetto(4, netto), s);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // The tax comes from the net amount as stored, so that net + tax gives the gross exactly.
    void taxIsTheDifferenceToTheStoredNet()
    {
        TTestDataModule m;
        InsertRate(m.Conn(), 1, Day(2007, 1, 1), 19, 1);
        TMwst mwst(m.Conn());
        double netto = 0, steuer = 0;
        mwst.BruttoNetto(1, 12.34, netto, steuer);
        QCOMPARE(netto + steuer, 12.34);
    }

    void divisorOfZeroIsRefused_data()
    {
        QTest::addColumn<double>("satz");
        QTest::addColumn<int>("imHundert");
        QTest::addColumn<bool>("fromGross");
        QTest::addColumn<QString>("message");
        // In this row the divisor is 100 - 100 = 0; in the row below it is -100 + 100 = 0.
        QTest::newRow("100 % von Hundert, gross from net")
            << 100.0 << 0 << false
            << QStringLiteral("Mit dem Steuersatz von 100 % (\"von Hundert\") des "
                              "Steuer-Kennzeichens 2 kann kein "
                              "Betrag umgerechnet werden.\rBitte prüfen Sie die Steuersätze.");
        QTest::newRow("-100 % im Hundert, net from gross")
            << -100.0 << 1 << true
            << QStringLiteral("Mit dem Steuersatz von -100 % (\"im Hundert\") des "
                              "Steuer-Kennzeichens 2 kann kein "
                              "Betrag umgerechnet werden.\rBitte prüfen Sie die Steuersätze.");
    }
    void divisorOfZeroIsRefused()
    {
        QFETCH(double, satz);
        QFETCH(int, imHundert);
        QFETCH(bool, fromGross);
        QFETCH(QString, message);
        TTestDataModule m;
        InsertRate(m.Conn(), 2, Day(2007, 1, 1), satz, imHundert);
        TMwst mwst(m.Conn());
        double amount = 99, steuer = 99;
        if (fromGross)
            mwst.BruttoNetto(2, 50.0, amount, steuer);
        else
            mwst.NettoBrutto(2, 50.0, amount, steuer);
        QCOMPARE(amount, 0.0);
        QCOMPARE(steuer, 0.0);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {message});
        QCOMPARE(m.Env.Msgs().Requests().first().DlgType, mtError);

        const double single = fromGross ? mwst.Netto(2, 50.0) : mwst.Brutto(2, 50.0);
        QCOMPARE(single, 0.0);
        QVERIFY(std::isfinite(fromGross ? mwst.SteuerVonBrutto(2, 50.0)
                                        : mwst.SteuerVonNetto(2, 50.0)));
    }

    void hundredPercentVonHundertFromGrossNeedsNoDivision()
    {
        TTestDataModule m;
        InsertRate(m.Conn(), 2, Day(2007, 1, 1), 100, 0);
        TMwst mwst(m.Conn());
        // The tax from gross is 100 * (50 / 100) = 50 without the divisor 100 - s, which would be
        // 0, so no message may appear. The net is then 0, and 1.0 is added because a relative
        // comparison means nothing at zero.
        QCOMPARE(mwst.SteuerVonBrutto(2, 50.0), 50.0);
        QCOMPARE(mwst.Netto(2, 50.0) + 1.0, 1.0);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void databaseErrorsPassOnAndKeepTheValues()
    {
        TTestDataModule m;
        InsertCode1(m.Conn(), false);
        TMwst mwst(m.Conn());
        // Values for a known window are held first; closing the rows then forces the next date
        // outside it to go to the database.
        mwst.SetBelegdatum(Day(2015, 5, 5));
        mwst.SetActive(false);
        m.Db->Exec({QStringLiteral("drop table MWST")});

        // 2021 lies past 2020-07-01, so the rows are needed and the missing table throws. Date and
        // rate must change together or not at all: both stay at those of 2015-05-05.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mwst.SetBelegdatum(Day(2021, 1, 1)));
        QCOMPARE(mwst.Belegdatum(), Day(2015, 5, 5));
        QCOMPARE(mwst.Satz(1), 19.0);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mwst.ReLoad());
        QCOMPARE(mwst.Satz(1), 19.0);
        // The constructor reads the rows itself and has no older values to fall back on, so it
        // throws as well.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TMwst {m.Conn()});
    }
};

QTEST_GUILESS_MAIN(TestMwst)
#include "tst_mwst.moc"
