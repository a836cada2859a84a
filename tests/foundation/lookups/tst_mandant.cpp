/*
 * Runs LoadMandant and InsertMandant against a test database and checks what they leave in the
 * table MANDANT, in the global MandantVorgaben and in two more globals, BettenSteuerInfo and
 * CurrencyCalc. The load tests first store a row with M_NR 1, bend single columns with plain SQL
 * where needed, load, and compare the globals. The insert tests fill a record, hand it to
 * InsertMandant and read the stored rows back. The globals outlive a test, so the defaults are
 * made anew before each one, and a test that points CurrencyCalc at its own calculator must set it
 * back to null before that calculator dies.
 */
#include "common/interleaving.h"
#include "common/testdb.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/mandant.h"
#include "foundation/money/currencycalc.h"

#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

GASTRION_DB_TEST

namespace {

const QString kNullGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
// Ties the service row in kBase to the bed-tax tests, which store this text in M_BETTENSTEUERLST
// and expect service 7 with its name back.
const QString kServiceGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// Statements for a database that needs a service and a second currency. EUR is not among them
// although the tests use it as lead currency; CHF has to be added before a calculator is made,
// since that reads the currency table in its constructor.
const QStringList kBase = {
    QStringLiteral(
        "insert into LEISTUNG (LST_NR, LST_GUID, LST_BEZ) values (7, '%1', 'Bettensteuer')")
        .arg(kServiceGuid),
    QStringLiteral(
        "insert into WAEHRUNG (WR_KUERZEL, WR_BEZ, WR_KURS) values ('CHF', 'Franken', 0.95)"),
};

// Stores a company row through the record layer, so that it suits either database.
void StoreMandant(const QList<QPair<QString, QVariant>> &values)
{
    // The number is fixed at 1 because Update and the queries of the insert tests address the row
    // by M_NR = 1. InitData comes before the values, so that the ones given here are the last
    // word.
    TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
    rec.InitData();
    rec.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
    for (const auto &[column, value] : values)
        rec.FieldValues.SetValue(column, value);
    // A failing QVERIFY returns from this helper alone: the test is marked as failed, but the
    // calling test function runs on.
    QVERIFY(rec.Insert());
}

// Writes past the record layer, so a test can store what a record might not, such as 2 in a yes/no
// column or text that is no GUID. The assignment goes into the statement as it stands: the caller
// brings the quotes, and commas between several columns.
void Update(const TTestDataModule &m, const QString &assignment)
{
    SqlRun(m.Conn(),
           QStringLiteral("update MANDANT set ") + assignment + QStringLiteral(" where M_NR = 1"));
}

// A company row read from an older database whose columns were wider than today's.
class TWideColumnAccess : public TDDAccess
{
public:
    TWideColumnAccess(const QString &column, const QString &raw)
        : TDDAccess(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")})
        , m_column(column)
        , m_raw(raw)
    {
    }
    // Lets the base class read the row and then lays the raw text over the one column, so
    // LoadMandant meets a text longer than today's column could store. The result is still that of
    // the base class, so a row with M_NR 1 must exist for the load to succeed.
    bool Load(const QVariantList &keys) override
    {
        const bool found = TDDAccess::Load(keys);
        FieldValues.SetValue(m_column, m_raw);
        return found;
    }

private:
    QString m_column, m_raw;
};

// The stored VAT rates as "code|rate|text", each checked to count "im Hundert" from 01.01.2007
// (a row of the hotel's own from another day shows its day).
QStringList StoredRates(const TTestDataModule &m)
{
    // The order by code makes the list comparable with a fixed one, whatever order the rows were
    // written in.
    QSqlQuery q = SqlRun(m.Conn(),
                         QStringLiteral("select MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, "
                                        "MWST_TEXT, MWST_IMHUNDERT from MWST order by "
                                        "MWST_STKZ"));
    QStringList rows;
    while (q.next()) {
        const QDate from = VariantToDateTime(q.value(1)).date();
        // arg() writes a double in its shortest form, so a rate of 19 appears as "19" and the row
        // as "2|19|19% MwSt.".
        QString row = QStringLiteral("%1|%2|%3")
                          .arg(q.value(0).toInt())
                          .arg(q.value(2).toDouble())
                          .arg(q.value(3).toString());
        // Only what differs from the usual is added, which keeps the expected lists short: code 1
        // with rate 5 and text "Corona" from 1 July 2020 becomes "1|5|Corona|2020-07-01".
        if (from != QDate(2007, 1, 1))
            row += u'|' + from.toString(Qt::ISODate);
        if (q.value(4).toInt() != 1)
            row += QStringLiteral("|von Hundert");
        rows << row;
    }
    return rows;
}

} // namespace

class TestMandant : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // Qt calls this before each test function and again before each data row, so values set by one
    // row cannot make the next one pass. BettenSteuerInfo and CurrencyCalc are not reset here.
    void init() { MandantVorgaben = TMandantVorgaben(); }

    void load_readsDefaultsAndBedTaxShares()
    {
        TTestDataModule m(QString(), kBase);
        // Yes/no columns, numbers, texts and a time are mixed on purpose, as each kind is
        // converted in its own way. The time is stored on 30.12.1899, day zero of TDateTime, and
        // stands for a time of day without a date.
        StoreMandant({{"M_NAME1", "Hotel Am See"},
                      {"M_ORT", "Seedorf"},
                      {"M_VGSTKZLOGIS", 1},
                      {"M_VGSKONTOSATZ", 2.5},
                      {"M_VGOPTIONSFINAL", -1},
                      {"M_VGANREDE", "Familie"},
                      {"M_PREISANGLEICHUNG", true},
                      {"M_VGCHECKINZEIT",
                       QVariant::fromValue(TDateTime::fromDate(QDate(1899, 12, 30), QTime(14, 0)))},
                      {"M_BETTENSTEUERERW", true},
                      {"M_BETTENSTEUERAK2BETRAG", 12.5}});
        // Any value other than 0 counts as set, not only 1.
        Update(m, QStringLiteral("M_UEBERBUCHEN = 2, M_LOGISRABATT = -1"));

        QVERIFY(LoadMandant(nullptr));
        const TMandantVorgaben &v = *MandantVorgaben;
        QCOMPARE(v.NAME1, QStringLiteral("Hotel Am See"));
        QCOMPARE(v.ORT, QStringLiteral("Seedorf"));
        QCOMPARE(v.VGSTKZLOGIS, 1);
        QCOMPARE(v.VGSKONTOSATZ, 2.5);
        // A number column keeps its -1, whereas the same -1 in the yes/no column M_LOGISRABATT
        // below simply reads as true.
        QCOMPARE(v.VGOPTIONSFINAL, -1);
        QCOMPARE(v.VGANREDE, QStringLiteral("Familie"));
        QVERIFY(v.PREISANGLEICHUNG);
        QVERIFY(v.UEBERBUCHEN);
        QVERIFY(v.LOGISRABATT);
        // Neither StoreMandant nor Update named this column, so it shows what an untouched yes/no
        // column loads as.
        QVERIFY(!v.VGNETTO);
        QCOMPARE(v.VGCHECKINZEIT.time(), QTime(14, 0));
        QVERIFY(BettenSteuerInfo);
        QVERIFY(BettenSteuerInfo->AktivErw);
        QVERIFY(!BettenSteuerInfo->AktivAK1);
        QCOMPARE(BettenSteuerInfo->LogisAnteilAK2, 12.5);

        // The bed-tax object is made once and kept.
        TBettenSteuerInfo *const first = BettenSteuerInfo;
        Update(m, QStringLiteral("M_BETTENSTEUERERW = 0"));
        QVERIFY(LoadMandant(nullptr));
        // The address is the same while the content follows the row: AktivErw was true after the
        // first load and is false now, seen through the same object. Code that keeps the pointer
        // therefore sees later loads.
        QCOMPARE(BettenSteuerInfo, first);
        QVERIFY(!BettenSteuerInfo->AktivErw);
    }

    void vgland_trimmedAndCut_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks around") << "  Österreich  "
                                       << "Österreich";
        QTest::newRow("longer than 30") << QString(35, u'A') << QString(30, u'A');
        // Fixes the order of the two steps: cutting first leaves 2 blanks and 28 letters, and
        // trimming then leaves 28. Trimming first would give 30 letters.
        QTest::newRow("blanks before a long name")
            << QStringLiteral("  ") + QString(40, u'B') << QString(28, u'B');
    }
    void vgland_trimmedAndCut()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        TTestDataModule m;
        StoreMandant({{"M_NAME1", "Hotel"}});
        TWideColumnAccess rec(QStringLiteral("M_VGLAND"), raw);
        // The record is passed in instead of nullptr because its overridden Load is what supplies
        // the long text; the database itself holds no value of that length.
        QVERIFY(LoadMandant(&rec));
        QCOMPARE(MandantVorgaben->VGLAND, expected);
    }

    void guids_emptyReadsAsNullGuid()
    {
        TTestDataModule m;
        StoreMandant(
            {{"M_NAME1", "Hotel"}, {"M_VGKNDHERKUNFT", "{0A1B2C3D-0000-4000-8000-00000000000F}"}});
        // Set with SQL after the insert, so the column surely holds the empty text when it is
        // read, whatever the record layer would write for it. The second GUID shows that its
        // neighbour is still read properly in the same load.
        Update(m, QStringLiteral("M_VGBUCHKATEGORIE = ''"));
        QVERIFY(LoadMandant(nullptr));
        QCOMPARE(MandantVorgaben->VGBUCHKATEGORIE.toString(QUuid::WithBraces), kNullGuid);
        QCOMPARE(MandantVorgaben->VGKNDHERKUNFT,
                 QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000000F}")));
    }

    void bedTaxService_lookedUp_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<int>("nr");
        QTest::addColumn<QString>("bez");
        QTest::newRow("found") << kServiceGuid << 7 << "Bettensteuer";
        QTest::newRow("found in lower case") << kServiceGuid.toLower() << 7 << "Bettensteuer";
        // A GUID without a matching service gives number 0 and no name, the same as no service
        // chosen; the load still succeeds.
        QTest::newRow("no such service") << "{99999999-2222-3333-4444-555555555555}" << 0 << "";
        QTest::newRow("none chosen") << kNullGuid << 0 << "";
    }
    void bedTaxService_lookedUp()
    {
        QFETCH(QString, guid);
        QFETCH(int, nr);
        QFETCH(QString, bez);
        TTestDataModule m(QString(), kBase);
        StoreMandant({{"M_NAME1", "Hotel"}, {"M_BETTENSTEUERLST", guid}});
        // Values no row expects: if the lookup finds nothing, 99 and "alt" must be overwritten by
        // 0 and an empty name, not left standing from an earlier load.
        MandantVorgaben->BETTENSTEUERLSTNR = 99;
        MandantVorgaben->BETTENSTEUERLSTBEZ = QStringLiteral("alt");
        QVERIFY(LoadMandant(nullptr));
        QCOMPARE(MandantVorgaben->BETTENSTEUERLSTNR, nr);
        QCOMPARE(MandantVorgaben->BETTENSTEUERLSTBEZ, bez);
        // A service that is not found is no error for the user, so no message may appear in any of
        // the rows.
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    void noRow_returnsFalseAndKeepsDefaults()
    {
        TTestDataModule m;
        // Both values differ from those init() has set, so a load that reset the defaults before
        // finding no row would be noticed by the comparison below.
        MandantVorgaben->NAME1 = QStringLiteral("Vorher");
        MandantVorgaben->VGSTKZLOGIS = 3;
        const TMandantVorgaben before = *MandantVorgaben;
        // A missing row is reported by the return value, unlike unreadable data, which throws.
        QVERIFY(!LoadMandant(nullptr));
        QVERIFY(*MandantVorgaben == before);
    }

    void textThatIsNoGuid_failsAndKeepsDefaults()
    {
        TTestDataModule m;
        // The row's name differs from the "Vorher" set below. Were the values copied one by one
        // into the defaults, "Neu" could already be there when the GUID fails; the whole row has
        // to be read before the defaults change.
        StoreMandant({{"M_NAME1", "Neu"}});
        Update(m, QStringLiteral("M_VGKNDHERKUNFT = 'kein GUID'"));
        MandantVorgaben->NAME1 = QStringLiteral("Vorher");
        const TMandantVorgaben before = *MandantVorgaben;
        // The error must reach the caller as an exception; a plain false would look like a missing
        // row.
        QVERIFY_THROWS_EXCEPTION(EGastrionError, LoadMandant(nullptr));
        QVERIFY(*MandantVorgaben == before);
    }

    void currencies_followTheRowAtOnce()
    {
        TTestDataModule m(QString(), kBase);
        StoreMandant({{"M_NAME1", "Hotel"}, {"M_LEITWAEHRUNG", "EUR"}, {"M_ZWEITWAEHRUNG", "CHF"}});
        QVERIFY(LoadMandant(nullptr)); // without a currency object the currencies are skipped
        // Made after the module, whose start statements have put CHF into the table by then.
        TQSCurrencyCalc calc(m.Conn());
        CurrencyCalc = &calc;
        // The results are kept in variables and checked after CurrencyCalc is null again. A
        // QVERIFY that failed here would return at once and leave the global pointing at a
        // destroyed calculator.
        const bool first = LoadMandant(nullptr);
        const QString lead = calc.FirstCurr(), second = calc.SecondCurr();
        // Swaps the lead currency and empties the second one in a single step; an empty second
        // currency is allowed and clears the one set before, so no message or abort follows.
        Update(m, QStringLiteral("M_LEITWAEHRUNG = 'CHF', M_ZWEITWAEHRUNG = ''"));
        const bool again = LoadMandant(nullptr);
        CurrencyCalc = nullptr;
        QVERIFY(first && again);
        QCOMPARE(lead, QStringLiteral("EUR"));
        QCOMPARE(second, QStringLiteral("CHF"));
        QCOMPARE(calc.FirstCurr(), QStringLiteral("CHF"));
        QCOMPARE(calc.SecondCurr(), QString());
    }

    void currencyMissingFromTable_stopsTheLoad_data()
    {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("leadAfter");
        QTest::newRow("lead") << "USD" << "CHF" << "Leitwährung fehlt in Währungstabelle!" << "EUR";
        // Codes are compared exactly, so "eur" is not found although EUR is in the table.
        QTest::newRow("lead in small letters") << "eur" << "" << "Leitwährung fehlt in Währungstabelle!" << "EUR";
        // The lead currency is set before the second is looked up: CHF has already taken effect
        // when GBP stops the load. That is why leadAfter is CHF here, while the defaults are still
        // the old ones.
        QTest::newRow("second") << "CHF" << "GBP" << "Zweitwährung fehlt in Währungstabelle!" << "CHF";
    }
    void currencyMissingFromTable_stopsTheLoad()
    {
        QFETCH(QString, lead);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(QString, leadAfter);
        TTestDataModule m(QString(), kBase);
        StoreMandant({{"M_NAME1", "Hotel"}, {"M_LEITWAEHRUNG", "EUR"}, {"M_ZWEITWAEHRUNG", "CHF"}});
        TQSCurrencyCalc calc(m.Conn());
        CurrencyCalc = &calc;
        // The good load to fall back on: it leaves "Hotel", EUR and CHF, against which the state
        // after the failed load is compared.
        QVERIFY(LoadMandant(nullptr));
        Update(m, QStringLiteral("M_NAME1 = 'Anders', M_LEITWAEHRUNG = '%1', M_ZWEITWAEHRUNG = '%2'").arg(lead, second));
        // Drops whatever was recorded so far, so the comparison below sees just the message of the
        // failing load.
        m.Env.Msgs().Clear();
        bool aborted = false;
        // Caught by hand and kept in a flag, so that CurrencyCalc is null again before a check can
        // leave the function.
        try {
            LoadMandant(nullptr);
        } catch (const ESilentAbort &) {
            aborted = true;
        }
        CurrencyCalc = nullptr;
        QVERIFY(aborted);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList{message});
        // The defaults are those of the last good load.
        QCOMPARE(MandantVorgaben->NAME1, QStringLiteral("Hotel"));
        QCOMPARE(calc.FirstCurr(), leadAfter);
        QCOMPARE(calc.SecondCurr(), QStringLiteral("CHF"));
    }

    void givenAccess_holdsTheRowAfterwards()
    {
        TTestDataModule m;
        StoreMandant({{"M_NAME1", "Hotel Eigen"}});
        TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
        // The test never calls Load itself; LoadMandant reads the row through the record it is
        // given, so the caller can go on using that record without a second query.
        QVERIFY(LoadMandant(&rec));
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("M_NAME1")).toString(),
                 QStringLiteral("Hotel Eigen"));
    }

    // A German hotel starts with the German VAT rates, stored with its company row; the row's
    // lodging and service codes name them.
    void newGermanHotel_getsTheGermanRates_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("logis");
        QTest::addColumn<int>("service");
        QTest::addColumn<QStringList>("rates"); // code|rate|text, each from 01.01.2007
        QTest::addColumn<int>("logisAfter");
        QTest::addColumn<int>("serviceAfter");
        // The rates as they fall when the row names no usable codes: code 0 for 0%, code 1 for
        // lodging at 7%, code 2 for service at 19%.
        const QStringList usual {"0|0|0% MwSt.", "1|7|7% MwSt.", "2|19|19% MwSt."};
        QTest::newRow("no codes named") << "Deutschland" << 0 << 0 << usual << 1 << 2;
        // Lodging and service need different rates, so one code for both counts as none: 3 and 3
        // are replaced by 1 and 2.
        QTest::newRow("one code twice") << "Deutschland" << 3 << 3 << usual << 1 << 2;
        // Codes that differ are kept and the rates follow them: lodging names 2, so 7% goes there;
        // service names 0, so 19% goes there; the 0% rate takes code 1, which is left over.
        QTest::newRow("codes of its own")
            << "Deutschland" << 2 << 0
            << QStringList {"0|19|19% MwSt.", "1|0|0% MwSt.", "2|7|7% MwSt."} << 2 << 0;
        // Blanks around the country and its capitals do not matter.
        QTest::newRow("country typed otherwise") << " deutschland " << 0 << 0 << usual << 1 << 2;
        QTest::newRow("another country") << "Österreich" << 0 << 0 << QStringList() << 0 << 0;
        // Without rates to store, the codes are left alone, even those that name no stored rate.
        QTest::newRow("no country") << "" << 4 << 5 << QStringList() << 4 << 5;
    }
    void newGermanHotel_getsTheGermanRates()
    {
        QFETCH(QString, country);
        QFETCH(int, logis);
        QFETCH(int, service);
        QFETCH(QStringList, rates);
        QFETCH(int, logisAfter);
        QFETCH(int, serviceAfter);
        TTestDataModule m;
        TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
        rec.InitData();
        rec.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
        rec.FieldValues.SetValue(QStringLiteral("M_LAND"), country);
        rec.FieldValues.SetValue(QStringLiteral("M_VGSTKZLOGIS"), logis);
        rec.FieldValues.SetValue(QStringLiteral("M_VGSTKZSERVICE"), service);
        QVERIFY(InsertMandant(rec));
        QCOMPARE(StoredRates(m), rates);
        // Read from the table and not from rec, as the codes chosen during the insert must be in
        // the stored row as well.
        QSqlQuery q = SqlRun(m.Conn(),
                             QStringLiteral("select M_VGSTKZLOGIS, M_VGSTKZSERVICE "
                                            "from MANDANT where M_NR = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), logisAfter);
        QCOMPARE(q.value(1).toInt(), serviceAfter);
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
    }

    // Day one: new addresses take the hotel's country and the first salutation, and the second
    // currency is the lead one, so that the settings can be stored; values given stay.
    void newHotel_getsDayOneDefaults_data()
    {
        QTest::addColumn<QString>("vgLand");
        QTest::addColumn<QString>("vgAnrede");
        QTest::addColumn<QString>("zweit");
        QTest::addColumn<QStringList>("stored"); // M_VGLAND, M_VGANREDE, M_ZWEITWAEHRUNG
        // Three sources fill the gaps: the country comes from M_LAND, set to Österreich in the
        // test, the salutation is "Herr", and the second currency repeats the lead currency EUR.
        QTest::newRow("empty") << QString() << QString() << QString()
                               << QStringList {"Österreich", "Herr", "EUR"};
        QTest::newRow("given") << "Schweiz" << "Frau" << "CHF"
                               << QStringList {"Schweiz", "Frau", "CHF"};
    }
    void newHotel_getsDayOneDefaults()
    {
        QFETCH(QString, vgLand);
        QFETCH(QString, vgAnrede);
        QFETCH(QString, zweit);
        QFETCH(QStringList, stored);
        TTestDataModule m(QString(), kBase);
        TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
        rec.InitData();
        rec.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
        rec.FieldValues.SetValue(QStringLiteral("M_LAND"), QStringLiteral("Österreich"));
        rec.FieldValues.SetValue(QStringLiteral("M_VGLAND"), vgLand);
        rec.FieldValues.SetValue(QStringLiteral("M_VGANREDE"), vgAnrede);
        rec.FieldValues.SetValue(QStringLiteral("M_ZWEITWAEHRUNG"), zweit);
        TQSCurrencyCalc calc(m.Conn());
        CurrencyCalc = &calc;
        // Sets the global back on every way out, including a failed check. It is declared after
        // calc, so it runs before calc is destroyed.
        const auto forget = qScopeGuard([] { CurrencyCalc = nullptr; });
        QVERIFY(InsertMandant(rec));
        QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("select M_VGLAND, M_VGANREDE, "
                                                      "M_ZWEITWAEHRUNG, M_LEITWAEHRUNG from "
                                                      "MANDANT where M_NR = 1"));
        QVERIFY(q.next());
        QCOMPARE((QStringList {q.value(0).toString(), q.value(1).toString(),
                               q.value(2).toString()}),
                 stored);
        // The test sets no lead currency, so EUR must have come with the new row.
        QCOMPARE(q.value(3).toString(), QStringLiteral("EUR"));
        // The stored defaults have to pass the load's own currency checks: EUR is in every new
        // database and CHF comes from kBase, so both data rows load without an abort.
        QVERIFY(LoadMandant(nullptr));
        QCOMPARE(MandantVorgaben->VGLAND, stored[0]);
        QCOMPARE(MandantVorgaben->VGANREDE, stored[1]);
        QCOMPARE(CurrencyCalc->SecondCurr(), stored[2]);
    }

    // Rates the hotel entered before keep their code to themselves.
    void newGermanHotel_keepsRatesEnteredBefore()
    {
        TTestDataModule m;
        // The key is code and first day together, so one code may hold several rates from
        // different days.
        TDDAccess own(QStringLiteral("MWST"),
                      {QStringLiteral("MWST_STKZ"), QStringLiteral("MWST_GUELTIGAB")});
        own.InitData();
        own.FieldValues.SetValue(QStringLiteral("MWST_STKZ"), 1);
        own.FieldValues.SetValue(QStringLiteral("MWST_GUELTIGAB"),
                                 QVariant::fromValue(TDateTime::fromDate(QDate(2020, 7, 1))));
        own.FieldValues.SetValue(QStringLiteral("MWST_STSATZ"), 5);
        own.FieldValues.SetValue(QStringLiteral("MWST_TEXT"), QStringLiteral("Corona"));
        QVERIFY(own.Insert());
        TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
        rec.InitData();
        rec.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
        rec.FieldValues.SetValue(QStringLiteral("M_LAND"), QStringLiteral("Deutschland"));
        QVERIFY(InsertMandant(rec));
        // Code 1 gets no 7% rate although the key from 2007 would have been free: a code with any
        // rate of the hotel's own is passed over as a whole. Codes 0 and 2 are still filled.
        QCOMPARE(StoredRates(m),
                 QStringList({"0|0|0% MwSt.", "1|5|Corona|2020-07-01", "2|19|19% MwSt."}));
    }

    // The company row and its rates are one save: when the rates cannot be written, neither is
    // the row, and the record names the codes it named before. A caller that would tell a row
    // stored elsewhere itself is told this failure as every other caller is (rows "asked").
    void newGermanHotel_failedRates_storeNothing_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::newRow("plain") << false;
        QTest::newRow("a row stored elsewhere asked for") << true;
    }
    void newGermanHotel_failedRates_storeNothing()
    {
        QFETCH(bool, asked);
        TTestDataModule m;
        // With the table renamed, writing the rates must fail while MANDANT itself can still be
        // written. This is what brings out a company row stored without its rates.
        m.Db->Exec({QStringLiteral("alter table MWST rename to MWST_WEG")});
        TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
        rec.InitData();
        rec.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
        rec.FieldValues.SetValue(QStringLiteral("M_LAND"), QStringLiteral("Deutschland"));
        // Starts as true, so the check below proves that InsertMandant sets it to false and does
        // not just leave it alone.
        bool storedElsewhere = true;
        QVERIFY(!InsertMandant(rec, asked ? &storedElsewhere : nullptr));
        if (asked)
            QVERIFY(!storedElsewhere);
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        // Only the fixed beginning is compared; what follows the colon is free to vary.
        QVERIFY2(m.Env.Msgs().Texts().first().startsWith(
                     QStringLiteral("Fehler beim Einfügen des Datensatzes: ")),
                 qPrintable(m.Env.Msgs().Texts().first()));
        QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("select count(*) from MANDANT"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // For a German hotel without codes the insert would name 1 and 2. After the failure the
        // record is back at 0 and 0, so it can be inserted again from the same starting point.
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("M_VGSTKZLOGIS")).toInt(), 0);
        QCOMPARE(rec.FieldValues.GetValue(QStringLiteral("M_VGSTKZSERVICE")).toInt(), 0);
    }

    // Two logins store the hotel data at once (two first starts on one database), the second
    // started before each statement of the first: one row is stored, whole; the other insert
    // stores nothing, says nothing (no driver's words) and learns that the data were stored
    // elsewhere. Before the first statements the second wins, at the end the first.
    void twoLoginsStoreTheHotelDataOnce()
    {
        int points = 0;
        QSet<bool> winners;
        // Each round uses a fresh database and moves the second login one statement further back
        // in the first one's work. Run returns false once there is no such statement, which ends
        // the loop.
        for (int n = 1;; ++n) {
            TTestDataModule m;
            TInterleaving run(m.Conn());
            bool elsewhereA = false, elsewhereB = false;
            const auto store = [](const QString &name, bool *elsewhere) {
                TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
                rec.InitData();
                rec.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
                rec.FieldValues.SetValue(QStringLiteral("M_NAME1"), name);
                // Austria gets no German rates, so this race is about the company row alone.
                rec.FieldValues.SetValue(QStringLiteral("M_LAND"), QStringLiteral("Österreich"));
                return InsertMandant(rec, elsewhere);
            };
            if (!run.Run(
                    n, [&] { return store(QStringLiteral("Hotel A"), &elsewhereA); },
                    [&] { return store(QStringLiteral("Hotel B"), &elsewhereB); }))
                break;
            ++points;
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n);
            // Exactly one of the two saved: the comparison fails both when neither did and when
            // both did.
            QVERIFY2(run.SavedA != run.SavedB, at.constData());
            // The loser, and not the winner, is told that the data were stored elsewhere.
            QVERIFY2(elsewhereA == !run.SavedA && elsewhereB == !run.SavedB, at.constData());
            QVERIFY2(run.MessagesA.isEmpty() && run.MessagesB.isEmpty(),
                     qPrintable(run.MessagesA.join(u" | ") + run.MessagesB.join(u" | ")));
            QSqlQuery q = SqlRun(m.Conn(), QStringLiteral("select M_NAME1 from MANDANT"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(),
                     run.SavedA ? QStringLiteral("Hotel A") : QStringLiteral("Hotel B"));
            QVERIFY(!q.next());
            winners << run.SavedA;
        }
        // Guards against a loop that ends at once and so would pass without having tested
        // anything.
        QVERIFY(points > 2);
        // The set holds true and false once each at most, so size 2 means that either login has
        // won at least once.
        QCOMPARE(winners.size(), 2); // both orders
    }
};

QTEST_MAIN(TestMandant)
#include "tst_mandant.moc"
