/*
 * Tests the print data module DMDruck and the data set helpers on a small test database, from
 * single lookups up to a shipped report printed to pages and PDF. Around each run, init builds a
 * database with three rooms and then DMDruck, and cleanup takes both down in reverse. Lookups are
 * called directly with a parameter string. Layouts go through a TL20_ component whose callbacks
 * define variables and fields, which are read back afterwards or seen as pages in the ShowPreview
 * hook. Company data and partner passwords are not in the common setup, so tests that need them
 * store them first.
 */
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/mandant.h"
#include "printing/dmdruck.h"
#include "printing/engine/layoutfile.h"
#include "printing/llhelpers.h"
#include "printing/reportfeed.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

GASTRION_DB_TEST

namespace {

// The tests count on these values: 2 + 1 + 4 = 7 beds, room 102 as the inactive one and a NULL
// short name for room 201. Another row here would change the totals expected of the shipped list.
const QStringList kRooms = {
    QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_KURZBEZ, OBJ_TYP, OBJ_BETTEN, "
                   "OBJ_ETAGE, OBJ_INAKTIV) "
                   "values (101, 1, 'Doppelzimmer Seeblick', 'DZ101', 'DZ', 2, 1, 0)"),
    QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_KURZBEZ, OBJ_TYP, OBJ_BETTEN, "
                   "OBJ_ETAGE, OBJ_INAKTIV) "
                   "values (102, 2, 'Einzelzimmer', 'EZ102', 'EZ', 1, 1, 1)"),
    QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_KURZBEZ, OBJ_TYP, OBJ_BETTEN, "
                   "OBJ_ETAGE, OBJ_INAKTIV) "
                   "values (201, 3, 'Suite', NULL, 'SU', 4, 2, 0)"),
};

// The partners' settings, each with its password.
void StorePartnerSettings()
{
    // The three passwords share the ending "-geheim", which lookupRefusesSecretColumns searches
    // for in error texts; a further partner needs a password of the same form to be covered there.
    for (const char *sql : {"insert into HOTELSPIDER (HS_NR, HS_HOTELCODE, HS_MSGPWD) values (1, "
                            "'H123', 'hs-geheim')",
                            "insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Active, OV_SSL) "
                            "values (1, 'portal-user', 'ov-geheim', 0, 1)",
                            "insert into HOTELPARTNER (HP_Nr, HP_User, HP_Pwd, HP_Active, HP_SSL) "
                            "values (1, 'ftp-user', 'hp-geheim', 0, 1)"})
        TQuery(DDBasic->cnBasis, QString::fromLatin1(sql)).ExecSQL();
}

// Stores the company row and loads it, in this order, so that SetLLVariables has its values at
// hand. A QVERIFY that fails here leaves only this helper; the calling test runs on with the
// failure recorded.
void StoreMandant()
{
    TDDAccess rec(QStringLiteral("MANDANT"), {QStringLiteral("M_NR")});
    rec.InitData();
    rec.FieldValues.SetValue(QStringLiteral("M_NR"), 1);
    rec.FieldValues.SetValue(QStringLiteral("M_NAME1"), QStringLiteral("Hotel Seeblick"));
    rec.FieldValues.SetValue(QStringLiteral("M_ORT"), QStringLiteral("Konstanz"));
    rec.FieldValues.SetValue(QStringLiteral("M_BANK1_IBAN"),
                             QStringLiteral("DE02120300000000202051"));
    rec.FieldValues.SetValue(QStringLiteral("M_VGSKONTOTAGE"), 8);
    QVERIFY(rec.Insert());
    QVERIFY(LoadMandant(nullptr));
}

// The room list as a list is written: report type, parameters, statement.
TReportSource RoomList()
{
    // The date is fixed because the printed page has to show "Stand: 13.12.2026".
    TReportSource list;
    list.RepTyp = QStringLiteral("Objektliste");
    list.Params = {
        {QStringLiteral("Datum"), QVariant::fromValue(TDateTime::fromDate(QDate(2026, 12, 13)))}};
    list.Prefix = QStringLiteral("OBJEKT");
    list.Sql = QStringLiteral("select * from OBJEKT order by OBJ_NR");
    return list;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row with init and cleanup around it. That is why StorePartnerSettings can insert the same keys
// again for each row.
class TestDMDruck : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kRooms);
        CreateDMDruck();
    }
    void cleanup()
    {
        DestroyDMDruck();
        // The hooks set by the tests capture local variables by reference. Left in place, the next
        // print would write into variables that are gone.
        ReportEngineHooks::ShowPreview = nullptr;
        m_dm.reset();
    }

    void sharedVariables()
    {
        StoreMandant();
        TL20_ ll;
        QStringList order;
        ll.OnDefineVariables
            = [&](TL20_ *s, int, bool, int &, bool &, int &) { DMDruck->SetLLVariables(s); };
        // Design returns a negative code here, but what the callback defined can be read all the
        // same, so the test needs no designer window.
        QVERIFY(ll.Design(0, nullptr, QString(), 0x0802, Layout(QStringLiteral("{Mandant.Name1}")),
                          false, false)
                < 0);
        QHash<QString, TLlDefinition> vars;
        for (const TLlDefinition &d : ll.DesignVariables()) {
            vars.insert(d.Name, d);
            order << d.Name;
        }
        QCOMPARE(order.first(), QStringLiteral("Lizenz.Hersteller"));
        QCOMPARE(vars.value(QStringLiteral("Mandant.Name1")).Text,
                 QStringLiteral("Hotel Seeblick"));
        // StoreMandant sets no second name, so DruckName2 yields the town from M_ORT.
        QCOMPARE(vars.value(QStringLiteral("Mandant.DruckName2")).Text, QStringLiteral("Konstanz"));
        QCOMPARE(vars.value(QStringLiteral("Mandant.Bank1_IBAN")).Text,
                 QStringLiteral("DE02120300000000202051"));
        QCOMPARE(vars.value(QStringLiteral("Mandant.Finanzamt")).Text, QString());
        QCOMPARE(vars.value(QStringLiteral("Mandant.Id")).Type, int(LL_NUMERIC));
        QCOMPARE(vars.value(QStringLiteral("Einstellungen.SkontoTage")).Text, QStringLiteral("8"));
        QCOMPARE(vars.value(QStringLiteral("Einstellungen.Nettopreise")).Type, int(LL_BOOLEAN));
        QCOMPARE(vars.value(QStringLiteral("Einstellungen.CheckInZeit")).Type, int(LL_DATE));
        // 58 distinct names in all. The hash keeps one entry per name, so a variable defined twice
        // counts once, while a new or dropped one changes the sum.
        QCOMPARE(vars.size(), 5 + 39 + 14);
        // The component had no function handler before, so SetLLVariables has put one in. Lookup
        // inside a layout depends on it, as lookupInsideALayout shows.
        QVERIFY(ll.OnExtFctCallback);
    }

    void withoutCompanyRowOnlyParameters()
    {
        // StoreMandant is not called, so SetLLVariables adds none of the company's variables. What
        // remains are the two parameters handed to CallPrintManager.
        TL20_ ll;
        bool own = false;
        ll.OnExtFctCallback
            = [&own](TL20_ *, const QString &, bool, QString &, bool &, QString &) { own = true; };
        ll.OnDefineVariables
            = [](TL20_ *s, int, bool, int &, bool &, int &) { DMDruck->SetLLVariables(s); };
        ReportsHooks::ExecDruckReport
            = [](const QString &, const QString &, const QString &, const QString &, TL20_ *ll) {
                  ll->Design(0, nullptr, QString(), 0x0802, QString(), false, true);
                  return false;
              };
        // A parameter is given as name=value: "KndNr=4711" becomes the variable Parameter.KndNr
        // with the text 4711. The value 0 is passed on as well, hence two variables.
        DMDruck->CallPrintManager(QStringLiteral("Kunden"),
                                  {QStringLiteral("KndNr=4711"), QStringLiteral("Nr=0")}, &ll);
        // Taken out before the comparisons, as a failing QCOMPARE returns at once and cleanup does
        // not reset this hook.
        ReportsHooks::ExecDruckReport = nullptr;
        QCOMPARE(ll.DesignVariables().size(), 2);
        QCOMPARE(ll.DesignVariables().at(0).Name, QStringLiteral("Parameter.KndNr"));
        QCOMPARE(ll.DesignVariables().at(0).Text, QStringLiteral("4711"));
        // The caller's own report function stays in place.
        QString result, error;
        bool hasError = false;
        ll.OnExtFctCallback(&ll, QString(), true, result, hasError, error);
        QVERIFY(own);
    }

    // The parameter string is split at semicolons: function, table, column to return, key column,
    // key value. The first row asks for the OBJ_BEZ of the room whose OBJ_NR is 101.
    void lookupFunction_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("found") << "Lookup;OBJEKT;OBJ_BEZ;OBJ_NR;101"
                               << "Doppelzimmer Seeblick" << false << "";
        QTest::newRow("name in small letters") << "lookup;objekt;obj_bez;obj_nr;201"
                                               << "Suite" << false << "";
        // A key without a match is no error, and neither is a NULL in the column found or a call
        // that stops after the table name: hasError stays false.
        QTest::newRow("nothing found") << "Lookup;OBJEKT;OBJ_BEZ;OBJ_NR;999"
                                       << "" << false << "";
        QTest::newRow("NULL value") << "Lookup;OBJEKT;OBJ_KURZBEZ;OBJ_NR;201"
                                    << "" << false << "";
        QTest::newRow("table only") << "Lookup;OBJEKT"
                                    << "" << false << "";
        QTest::newRow("no table") << "Lookup"
                                  << "" << true << "nicht beschrieben";
        // A blank in front of the table name is dropped. In the next row the same blank in front
        // of the column name makes the lookup find nothing, without an error.
        QTest::newRow("blank before table") << "Lookup; OBJEKT;OBJ_BEZ;OBJ_NR;102"
                                            << "Einzelzimmer" << false << "";
        QTest::newRow("blank before field") << "Lookup;OBJEKT; OBJ_BEZ;OBJ_NR;102"
                                            << "" << false << "";
        QTest::newRow("quoted key with semicolon") << "Lookup;OBJEKT;OBJ_NR;OBJ_BEZ;\"Suite;1\""
                                                   << "" << false << "";
        QTest::newRow("unknown table") << "Lookup;GIBTESNICHT;A;B;1"
                                       << "" << true << "nicht beschrieben";
        // The whole part up to the semicolon has to be a table the dictionary describes, so a name
        // with SQL behind it ends in the same message as an unknown table.
        QTest::newRow("statement in table name") << "Lookup;OBJEKT where 1=1 --;OBJ_BEZ;OBJ_NR;1"
                                                 << "" << true << "nicht beschrieben";
        // OBJ_NR is numeric, so the key has to read as a number from end to end; this one is
        // refused instead of being cut to 1.
        QTest::newRow("key that is no number") << "Lookup;OBJEKT;OBJ_BEZ;OBJ_NR;1 or 1=1"
                                               << "" << true << "";
        // For a text column the key is compared as a plain value. Taken as SQL, '1'='1' would
        // match and a room number would come back.
        QTest::newRow("quote in key") << "Lookup;OBJEKT;OBJ_NR;OBJ_BEZ;\"x' or '1'='1\""
                                      << "" << false << "";
        // "1.301" could mean 1301 or a fraction, so a grouped key is refused with a message asking
        // for it without thousands separators.
        QTest::newRow("grouped key") << "Lookup;OBJEKT;OBJ_BEZ;OBJ_NR;1.301"
                                     << "" << true << "ohne Tausendertrennzeichen";
        // The comma is the decimal sign. A fraction is reported rather than rounded to 101 or 102,
        // which both exist.
        QTest::newRow("key with decimals for a whole number")
            << "Lookup;OBJEKT;OBJ_BEZ;OBJ_NR;101,5"
            << "" << true << "\"101,5\"";
        QTest::newRow("key with sign and blanks") << "Lookup;OBJEKT;OBJ_BEZ;OBJ_NR; +101 "
                                                  << "Doppelzimmer Seeblick" << false << "";
        QTest::newRow("other function") << "Summe;OBJEKT"
                                        << "" << true << "Unbekannte Funktion: 'Summe'";
    }
    void lookupFunction()
    {
        QFETCH(QString, parameters);
        // Starts with a text that no row expects, so the call has to overwrite it in the error
        // cases too.
        QString result = QStringLiteral("alt"), error;
        bool hasError = false;
        DMDruck->L15ExtFct(nullptr, parameters, false, result, hasError, error);
        QTEST(result, "result");
        QTEST(hasError, "hasError");
        QFETCH(QString, errorPart);
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        QCOMPARE(error.isEmpty(), !hasError);
    }

    // A layout is open to every user: the partners' passwords are neither read nor compared.
    void lookupRefusesSecretColumns_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("channel password") << "Lookup;HOTELSPIDER;HS_MSGPWD;HS_NR;1"
                                          << ""
                                          << "\"HOTELSPIDER.HS_MSGPWD\" ist geheim";
        QTest::newRow("portal password") << "Lookup;ONVARA;OV_Pwd;OV_Nr;1"
                                         << ""
                                         << "\"ONVARA.OV_Pwd\" ist geheim";
        QTest::newRow("upload password") << "Lookup;HOTELPARTNER;HP_Pwd;HP_Nr;1"
                                         << ""
                                         << "\"HOTELPARTNER.HP_Pwd\" ist geheim";
        // The message names table and column in the dictionary's spelling, however the layout
        // wrote them: ov_pwd is reported as ONVARA.OV_Pwd.
        QTest::newRow("in small letters") << "lookup;onvara;ov_pwd;ov_nr;1"
                                          << ""
                                          << "\"ONVARA.OV_Pwd\" ist geheim";
        QTest::newRow("in mixed case") << "Lookup;HotelSpider;Hs_MsgPwd;hs_nr;1"
                                       << ""
                                       << "\"HOTELSPIDER.HS_MSGPWD\" ist geheim";
        // A password column is refused as a key as well. The right and the wrong value have to
        // give the same answer, since a difference would tell whether the guess was correct.
        QTest::newRow("as the key, right guess") << "Lookup;ONVARA;OV_Nr;OV_Pwd;ov-geheim"
                                                 << ""
                                                 << "\"ONVARA.OV_Pwd\" ist geheim";
        QTest::newRow("as the key, wrong guess") << "Lookup;ONVARA;OV_Nr;OV_Pwd;falsch"
                                                 << ""
                                                 << "\"ONVARA.OV_Pwd\" ist geheim";
        QTest::newRow("as the key in small letters")
            << "Lookup;hotelpartner;hp_user;hp_pwd;hp-geheim"
            << ""
            << "\"HOTELPARTNER.HP_Pwd\" ist geheim";
        // The refusal goes by column, not by table: user, hotel code and keys of the same tables
        // stay readable.
        QTest::newRow("user of the portal") << "Lookup;ONVARA;OV_User;OV_Nr;1"
                                            << "portal-user"
                                            << "";
        QTest::newRow("hotel code") << "Lookup;HOTELSPIDER;HS_HOTELCODE;HS_NR;1"
                                    << "H123"
                                    << "";
        QTest::newRow("key of a table with a password")
            << "Lookup;HOTELPARTNER;HP_Nr;HP_User;ftp-user"
            << "1"
            << "";
    }
    void lookupRefusesSecretColumns()
    {
        StorePartnerSettings();
        QFETCH(QString, parameters);
        QFETCH(QString, errorPart);
        QString result = QStringLiteral("alt"), error;
        bool hasError = false;
        DMDruck->L15ExtFct(nullptr, parameters, false, result, hasError, error);
        QTEST(result, "result");
        QCOMPARE(hasError, !errorPart.isEmpty());
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        // The refusal itself says "ist geheim", so the word alone proves nothing; a stored
        // password would show up as "-geheim".
        QVERIFY2(!error.contains(QStringLiteral("geheim,")) && !error.contains(u"-geheim"),
                 qPrintable(error));
    }

    void fieldsFromDataSetLeaveOutSecrets()
    {
        StorePartnerSettings();
        TQuery q(DDBasic->cnBasis, QStringLiteral("select * from ONVARA"));
        q.Open();
        TL20_ ll;
        QHash<QString, QString> fields;
        ll.OnDefineFields = [&](TL20_ *s, int, bool, int &, bool &last, int &) {
            DefineLLFieldsFromDataSet(s, QStringLiteral("ONVARA"), q, false);
            // The prefix Portal does not name the table, so the last argument does. Through it the
            // password column is recognised under the other prefix, and in small letters too.
            DefineLLVariablesFromDataSet(s, QStringLiteral("Portal"), q, false,
                                         QStringLiteral("onvara"));
            last = true;
        };
        ll.Design(0, nullptr, QString(), 0x0802, QString(), false, true);
        for (const TLlDefinition &d : ll.DesignFields())
            fields.insert(d.Name.toUpper(), d.Text);
        for (const TLlDefinition &d : ll.DesignVariables())
            fields.insert(d.Name.toUpper(), d.Text);
        QCOMPARE(fields.value(QStringLiteral("ONVARA.OV_USER")), QStringLiteral("portal-user"));
        QCOMPARE(fields.value(QStringLiteral("PORTAL.OV_USER")), QStringLiteral("portal-user"));
        QVERIFY(!fields.contains(QStringLiteral("ONVARA.OV_PWD")));
        QVERIFY(!fields.contains(QStringLiteral("PORTAL.OV_PWD")));
        QVERIFY(!fields.values().contains(QStringLiteral("ov-geheim")));
    }

    void fieldsFromDataSet()
    {
        // In descending order the rows are 201, 102, 101. The hyphen in the computed column's name
        // becomes an underscore, giving OBJEKT.HALB_BETT, and room 102 with its one bed yields 1 *
        // 1.5 = 1.5.
        TQuery q(DDBasic->cnBasis,
                 QStringLiteral(
                     "select OBJ_NR, OBJ_BEZ, OBJ_INAKTIV, OBJ_ErstellDat, OBJ_BETTEN * 1.5 as "
                     "\"HALB-BETT\" from OBJEKT order by OBJ_NR desc"));
        q.Open();
        q.Next(); // 102: inactive
        TL20_ ll;
        QHash<QString, QPair<QString, int>> fields;
        ll.OnDefineFields = [&](TL20_ *s, int, bool, int &, bool &last, int &) {
            DefineLLFieldsFromDataSet(s, QStringLiteral("OBJEKT"), q, false);
            last = true;
        };
        ll.Design(0, nullptr, QString(), 0x0802, QString(), false, true);
        for (const TLlDefinition &d : ll.DesignFields())
            fields.insert(d.Name.toUpper(), {d.Text, d.Type});
        QCOMPARE(fields.value(QStringLiteral("OBJEKT.OBJ_NR")),
                 qMakePair(QStringLiteral("102"), int(LL_NUMERIC)));
        QCOMPARE(fields.value(QStringLiteral("OBJEKT.OBJ_INAKTIV")),
                 qMakePair(QStringLiteral("1"), int(LL_BOOLEAN)));
        QCOMPARE(fields.value(QStringLiteral("OBJEKT.HALB_BETT")).first, LLFloatText(1.5));
        QCOMPARE(fields.value(QStringLiteral("OBJEKT.OBJ_ERSTELLDAT")).second, int(LL_DATE));
        q.Next(); // 101: no date, day 0
        ll.Design(0, nullptr, QString(), 0x0802, QString(), false, true);
        for (const TLlDefinition &d : ll.DesignFields())
            fields.insert(d.Name.toUpper(), {d.Text, d.Type});
        QCOMPARE(fields.value(QStringLiteral("OBJEKT.OBJ_ERSTELLDAT")).first, QStringLiteral("0"));
        q.Next(); // at the end: every field empty
        QVERIFY(q.Eof());
        ll.Design(0, nullptr, QString(), 0x0802, QString(), false, true);
        for (const TLlDefinition &d : ll.DesignFields())
            fields.insert(d.Name.toUpper(), {d.Text, d.Type});
        // The hash still holds room 101's values unless Design defined the fields again, so these
        // values show that a query at its end defines them afresh.
        QCOMPARE(fields.value(QStringLiteral("OBJEKT.OBJ_BEZ")).first, QString());
        QCOMPARE(fields.value(QStringLiteral("OBJEKT.OBJ_NR")).first, QStringLiteral("0"));
        QCOMPARE(fields.value(QStringLiteral("OBJEKT.OBJ_INAKTIV")).first, QStringLiteral("0"));
    }

    void helpers_data()
    {
        QTest::addColumn<double>("whole");
        QTest::addColumn<double>("part");
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("shown");
        // Halves go to the even neighbour: 37.5 becomes 38, but 12.5 in the next row becomes 12. A
        // whole of 0 gives 0 instead of a division by zero.
        QTest::newRow("3 of 8") << 8.0 << 3.0 << 37.5 << 38;
        QTest::newRow("1 of 8") << 8.0 << 1.0 << 12.5 << 12;
        QTest::newRow("whole 0") << 0.0 << 5.0 << 0.0 << 0;
    }
    void helpers()
    {
        QFETCH(double, whole);
        QFETCH(double, part);
        QTEST(CalcProzent(whole, part), "percent");
        QTEST(ProzentValue(whole, part), "shown");
        // A character that cannot stay is replaced by one underscore, so the length is kept:
        // hyphen and blank here, ö, ß and € in the next line.
        QCOMPARE(MakeLLName(QStringLiteral("KND-NR 2")), QStringLiteral("KND_NR_2"));
        QCOMPARE(MakeLLName(QStringLiteral("Größe€")), QStringLiteral("Gr__e_"));
    }

    void shippedRoomListThroughTheWholePath()
    {
        StoreMandant();
        TReportFeed feed(RoomList());
        TL20_ &ll = feed.Component();
        const QString file = QDir(SourceReportsDir())
                                 .filePath(QStringLiteral("Objektliste.lst"));
        TPageList pages;
        // The hook takes the pages in place of a preview window. It answers -1 if the run noted
        // problems, while Print is expected to return 0.
        ReportEngineHooks::ShowPreview
            = [&pages](const ReportEngineHooks::TRunInfo &info, const TPageList &p) {
                  pages = p;
                  return info.Problems.isEmpty() ? 0 : -1;
              };
        QCOMPARE(ll.Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0, nullptr, QString(),
                          false, QString()),
                 0);
        QCOMPARE(pages.size(), 1);
        const QStringList texts = pages.first().Texts();
        for (const char *t : {"Hotel Seeblick", "Zimmer- und Objektliste", "Stand: 13.12.2026",
                              "Doppelzimmer Seeblick", "Einzelzimmer (deaktiviert)", "Suite",
                              "3 Zimmer/Objekte", "Betten gesamt: 7", "Seite 1 von 1"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)),
                     qPrintable(texts.join(QLatin1Char('|'))));
        // The line break before the IBAN and the joining bar behind it show that it begins a line
        // of its own and ends the text it stands in.
        QVERIFY(texts.join(QLatin1Char('|'))
                    .contains(QStringLiteral("\nIBAN DE02120300000000202051|")));
        QCOMPARE(feed.RecordNo(), 0);

        // The PDF part needs an external program and comes last, so the preview is checked even
        // where the program is missing and the test ends as skipped.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is missing (scripts/setup installs it)");
        const QString pdf = m_dm->Env.Home() + QStringLiteral("/objekte.pdf");
        QCOMPARE(ll.ExportPdf(file, pdf), 0);
        QProcess text;
        text.start(pdftotext, {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(out.contains(QStringLiteral("Hotel Seeblick")));
        QVERIFY(out.contains(QStringLiteral("Doppelzimmer Seeblick")));
        QVERIFY(out.contains(QStringLiteral("Betten gesamt: 7")));
    }

    void lookupInsideALayout()
    {
        TL20_ ll;
        ll.OnDefineVariables
            = [](TL20_ *s, int, bool, int &, bool &, int &) { DMDruck->SetLLVariables(s); };
        TPageList pages;
        QStringList problems;
        // Answers 0 in spite of problems, since one is expected here and Print has to succeed all
        // the same.
        ReportEngineHooks::ShowPreview
            = [&](const ReportEngineHooks::TRunInfo &info, const TPageList &p) {
                  pages = p;
                  problems = info.Problems;
                  return 0;
              };
        // The second lookup names an unknown table. Its place on the page stays empty, so the text
        // ends after the slash, and the run notes one problem; the first lookup is not affected.
        const QString file
            = Layout(QStringLiteral("Zimmer: {Lookup(\"OBJEKT\", \"OBJ_BEZ\", \"OBJ_NR\", 201)} "
                                    "/ {Lookup(\"KEINE\", \"A\", \"B\", 1)}"));
        QCOMPARE(ll.Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0, nullptr, QString(),
                          false, QString()),
                 0);
        QVERIFY(pages.first().Texts().contains(QStringLiteral("Zimmer: Suite / ")));
        QCOMPARE(problems.filter(QStringLiteral("nicht beschrieben")).size(), 1);
    }

    void lookupWithAKeyOfThousands()
    {
        // The extra room has a number above 999, where a number turned into text could pick up a
        // thousands separator.
        TQuery(DDBasic->cnBasis,
               QStringLiteral(
                   "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_TYP, OBJ_BETTEN, "
                   "OBJ_ETAGE, OBJ_INAKTIV) values (1301, 4, 'Turmzimmer', 'DZ', 2, 13, 0)"))
            .ExecSQL();
        TL20_ ll;
        ll.OnDefineVariables = [](TL20_ *s, int, bool, int &, bool &, int &) {
            DMDruck->SetLLVariables(s);
            LLDefineVarInt(s, QStringLiteral("Parameter.Zimmer"), 1301);
        };
        TPageList pages;
        QStringList problems;
        ReportEngineHooks::ShowPreview
            = [&](const ReportEngineHooks::TRunInfo &info, const TPageList &p) {
                  pages = p;
                  problems = info.Problems;
                  return 0;
              };
        // The same key comes in three ways: as a numeric variable, as text made by Str from 1000 +
        // 301, and as the grouped text "1.301". The first two must arrive as 1301 and find the
        // Turmzimmer.
        const QString file = Layout(QStringLiteral(
            "{Parameter.Zimmer}: {Lookup(\"OBJEKT\", \"OBJ_BEZ\", \"OBJ_NR\", Parameter.Zimmer)} "
            "/ {Lookup(\"OBJEKT\", \"OBJ_BEZ\", \"OBJ_NR\", Str(1000 + 301))}"
            " / {Lookup(\"OBJEKT\", \"OBJ_BEZ\", \"OBJ_NR\", \"1.301\")}"));
        QCOMPARE(ll.Print(0, LL_PROJECT_LIST, file, false, LL_PRINT_PREVIEW, 0, nullptr, QString(),
                          false, QString()),
                 0);
        QVERIFY2(pages.first().Texts().contains(QStringLiteral("1301: Turmzimmer / Turmzimmer / ")),
                 qPrintable(pages.first().Texts().join(QLatin1Char('|'))));
        // The grouped key is refused with a message, not looked up as one point three.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(QStringLiteral("\"1.301\""))
                     && problems.first().contains(QStringLiteral("ohne Tausendertrennzeichen")),
                 qPrintable(problems.first()));
    }

private:
    // Writes a layout with a single text object on the first page and returns its path. The file
    // name is fixed, so a second call in the same test replaces the first layout. The data module
    // must exist, as the file goes into its home folder.
    QString Layout(const QString &text)
    {
        TReportLayout l;
        TLayoutObject o;
        o.Rect = QRectF(0, 0, 150, 6);
        o.Text = text;
        l.FirstPage.Height = 10;
        l.FirstPage.Objects << o;
        const QString file = m_dm->Env.Home() + QStringLiteral("/Test.lst");
        QString error;
        LayoutFile::Save(file, l, error);
        return file;
    }

    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestDMDruck)
#include "tst_dmdruck.moc"
