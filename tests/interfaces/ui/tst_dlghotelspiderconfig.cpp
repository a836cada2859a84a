/*
 * Drives TDlgHotelSpiderConfig through its widgets and checks what comes out of it: the
 * HOTELSPIDER row, the online limits, the messages to the user and the requests that reach a local
 * peer. A test builds its TTestDataModule first and the dialog after it, because opening the
 * dialog already reads and writes the database. Tests with a peer also write its address to the
 * ini file before they open the dialog. The _data slots supply the rows that the slot of the same
 * name fetches, one run per row.
 */
#include "common/loopbackpeer.h"
#include "common/widgettest.h"
#include "foundation/settings/inifile.h"
#include "foundation/ui/controls/dateedit.h"
#include "interfaces/hotelspider/hsconfig.h"
#include "interfaces/hotelspider/hstest.h"
#include "interfaces/onlinelimits.h"
#include "interfaces/ui/dlghotelspiderconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

GASTRION_DB_TEST


namespace {

// The column order fixes the expected strings in the tests: "4|H123|Hotel Am
// See|gastrion|geheim42|10|1|en|0|1|1" reads as version, code, name, message ID, password,
// interval, active, language, read reservations, SSL, log. HS_READRESSTART is left out, so these
// comparisons do not depend on the day of the run.
const QString kHSStored = S("select HS_VERSION, HS_HOTELCODE, HS_HOTELNAME, HS_MSGID, HS_MSGPWD, "
                            "HS_INTERVAL, HS_ACTIVE, HS_LANGUAGE, HS_READRES, HS_SSL, HS_LOG "
                            "from HOTELSPIDER");

// Needs a live data module, since the ini path comes from DM. The suffixes are appended directly,
// so BaseUrl() has to end in a slash. QVERIFY returns only from this helper: a failed save marks
// the test as failed, but the caller runs on.
void HSDlgPeerIni(const TLoopbackPeer &peer)
{
    TIniFile ini(DM->IniFileName());
    ini.WriteString(THSEndpoints::Section, THSEndpoints::KeyV4, peer.BaseUrl() + S("ota/"));
    ini.WriteString(THSEndpoints::Section, THSEndpoints::KeyV3, peer.BaseUrl() + S("v3/"));
    QVERIFY(ini.Save());
}

// Fills the version, the login and the interval with values that pass the dialog's checks.
// Automatic start, language and online limits stay as the dialog opened them, so a test that
// depends on those sets them itself.
void HSDlgFillValid(TDlgHotelSpiderConfig &d)
{
    d.cbVersion->setCurrentText(S("Hotel-Spider V4"));
    Type(d.edHotelName, S("Hotel Am See"));
    Type(d.edHotelCode, S("H123"));
    Type(d.edMsgID, S("gastrion"));
    Type(d.edMsgPwd, S("geheim42"));
    d.edInterval->setValue(10);
}

// The main window as the dialog sees it: counts the transfers handed to it, starts none.
class THSDlgMainWindow : public QWidget
{
    Q_OBJECT

public:
    // Q_INVOKABLE lets the method be called by name through the meta-object, so a caller needs
    // only a QWidget pointer and not this class.
    Q_INVOKABLE bool StartTransferThread(QThread *thread)
    {
        ++Started;
        // Takes ownership of the thread. A QThread may be deleted only while it is not running, so
        // this relies on the dialog handing it over unstarted.
        delete thread;
        return true;
    }
    int Started = 0;
};

} // namespace

class TestDlgHotelSpiderConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // Opening writes the defaults of what was never set, once.
    void opening_storesDefaultsOnce_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("language");
        QTest::newRow("no row") << QStringList() << S("Hotel-Spider V3") << S("English");
        // Only version and language are set here, so the test shows that opening keeps the stored
        // 4 and 'de' while it fills the other columns.
        QTest::newRow("empty columns")
            << QStringList{S("insert into HOTELSPIDER (HS_NR, HS_VERSION, HS_LANGUAGE) values (1, 4, 'de')")}
            << S("Hotel-Spider V4") << S("Deutsch");
    }
    void opening_storesDefaultsOnce()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, version);
        QFETCH(QString, language);
        TTestDataModule m(QString(), rows);
        const QString today = TDateTime::Today().date().toString(Qt::ISODate);
        {
            // Opening and closing alone must store the defaults; OK is not clicked. The block ends
            // the dialog's life before the row is read.
            TDlgHotelSpiderConfig d;
            QCOMPARE(d.cbVersion->currentText(), version);
            QCOMPARE(d.cbLanguage->currentText(), language);
            QVERIFY(d.cbSSL->isChecked());
            QVERIFY(!d.deResFromDate->isEnabled());
            QCOMPARE(d.edMsgPwd->echoMode(), QLineEdit::Password);
        }
        const QString stored = S("select HS_SSL, HS_ACTIVE, HS_READRES, HS_LOG, HS_READRESSTART from HOTELSPIDER");
        QStringList first = HSTest::HSRows(m.Conn(), stored);
        QCOMPARE(first.size(), 1);
        // The prefix stands for SSL on, active off, read reservations off and log on. The start
        // date follows, searched with contains so that a time part after it does not matter.
        QVERIFY2(first.at(0).startsWith(S("1|0|0|1|")) && first.at(0).contains(today), qPrintable(first.at(0)));
        // Moves the start date to a day no default would give. Had the second opening written its
        // defaults again, today's date would have replaced 2020-01-01.
        SqlRun(m.Conn(), S("update HOTELSPIDER set HS_READRESSTART = '%1'")
                             .arg(TDateTime::fromDate(QDate(2020, 1, 1)).toSqlText()));
        { TDlgHotelSpiderConfig again; }
        QVERIFY(HSTest::HSRows(m.Conn(), stored).at(0).contains(S("2020-01-01")));
    }

    // Checks both places that OK has to update: the row in the database and the settings object
    // the running program holds in AppConfig.
    void ok_storesTheRow()
    {
        TTestDataModule m;
        THotelSpiderConfig loaded;
        AppConfig->HotelSpider = &loaded;
        TDlgHotelSpiderConfig d;
        HSDlgFillValid(d);
        d.cbActive->setChecked(true);
        d.cbLanguage->setCurrentText(S("English"));
        Click(&d, "btnOK");
        // Reset before the first check, because a failing QCOMPARE leaves the function at once and
        // AppConfig would keep pointing to a destroyed local.
        AppConfig->HotelSpider = nullptr;
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(HSTest::HSRows(m.Conn(), kHSStored),
                 QStringList{S("4|H123|Hotel Am See|gastrion|geheim42|10|1|en|0|1|1")});
        QCOMPARE(loaded.HotelCode, S("H123"));
        QCOMPARE(loaded.Version, 4);
        QVERIFY(loaded.Active);
    }

    // The two limits of every booking from outside are shown with their defaults, changed within
    // their bounds and stored with the row; the dialog says that they hold for the portal too.
    void onlineLimits_shownAndStored()
    {
        TTestDataModule m;
        {
            TDlgHotelSpiderConfig d;
            QCOMPARE(d.edOnlineMonate->value(), 24);
            QCOMPARE(d.edOnlineNaechte->value(), 365);
            QCOMPARE(d.edOnlineMonate->minimum(), 1);
            QCOMPARE(d.edOnlineMonate->maximum(), 120);
            QCOMPARE(d.edOnlineNaechte->minimum(), 1);
            QCOMPARE(d.edOnlineNaechte->maximum(), 3650);
            QVERIFY(Child<QLabel>(&d, "lbOnlineGrenzen")->text().contains(S("Onvara-Portals")));
            HSDlgFillValid(d);
            d.edOnlineMonate->setValue(60);
            d.edOnlineNaechte->setValue(30);
            Click(&d, "btnOK");
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        // The limits are kept as text in DBParam, not in HOTELSPIDER. The parentheses around the
        // expected list are needed: the preprocessor does not treat braces as grouping and would
        // split the macro's arguments at the comma.
        QCOMPARE(
            HSTest::HSRows(m.Conn(),
                           S("select DBP_NAME, DBP_STRINGVALUE from DBParam where DBP_NAME like "
                             "'OnlineBuchung.%' order by 1")),
            (QStringList {S("OnlineBuchung.MaxMonateVoraus|60"),
                          S("OnlineBuchung.MaxNaechte|30")}));
        // Reads the values back in two more ways, through TOnlineLimits and through a fresh
        // dialog, so that the writing and the reading side agree on names and format.
        const TOnlineLimits read = TOnlineLimits::Read();
        QCOMPARE(read.MaxMonthsAhead, 60);
        QCOMPARE(read.MaxNights, 30);
        TDlgHotelSpiderConfig again;
        QCOMPARE(again.edOnlineMonate->value(), 60);
        QCOMPARE(again.edOnlineNaechte->value(), 30);
    }

    // A hotel that uses only the portal stores the online limits without a channel-manager
    // login: the login and the interval are asked for only when "Automatisch starten" is on.
    void withoutAutomaticStart_limitsAreStoredWithoutLogin_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("automatic start off") << false << QStringList {};
        // All login fields are empty in this run, yet one message is expected: the check stops at
        // the first bad field, and the hotel name comes before the others.
        QTest::newRow("automatic start on")
            << true << QStringList {S("Bitte geben Sie für \"Hotelname\" 1 bis 128 Zeichen an.")};
    }
    void withoutAutomaticStart_limitsAreStoredWithoutLogin()
    {
        QFETCH(bool, active);
        QFETCH(QStringList, messages);
        TTestDataModule m;
        TDlgHotelSpiderConfig d;
        // Read after the dialog was built, because opening creates the row with its defaults. Read
        // earlier, it would differ from the later state even when OK stores nothing.
        const QStringList before = HSTest::HSRows(m.Conn(), kHSStored);
        QVERIFY(d.edHotelName->text().isEmpty());
        QCOMPARE(d.edInterval->value(), 0);
        d.cbActive->setChecked(active);
        d.edOnlineMonate->setValue(6);
        d.edOnlineNaechte->setValue(21);
        m.Env.Msgs().Clear();
        Click(&d, "btnOK");
        QCOMPARE(m.Env.Msgs().Texts(), messages);
        QCOMPARE(d.result() == int(QDialog::Accepted), !active);
        const TOnlineLimits read = TOnlineLimits::Read();
        // A refused OK must leave the limits at their defaults of 24 months and 365 nights,
        // although 6 and 21 stand in the fields. An accepted one stores 6 and 21.
        QCOMPARE(read.MaxMonthsAhead, active ? 24 : 6);
        QCOMPARE(read.MaxNights, active ? 365 : 21);
        QCOMPARE(HSTest::HSRows(m.Conn(), kHSStored),
                 active ? before : QStringList {S("3|||||0|0|en|0|1|1")});
        // The refusal also has to bring the login page to the front, so that the user sees what is
        // missing.
        if (active)
            QCOMPARE(d.pcMain->currentWidget(), d.tsZugangsdaten);
    }

    // A transfer started in the dialog needs the login: without it the dialog names the field
    // and starts nothing; with it the transfer starts (the interval is no matter then).
    void aTransferNeedsTheLogin_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("login");
        for (const char *button : {"btnUpdate", "btnHotelSpider"}) {
            QTest::addRow("%s without login", button) << S(button) << false;
            QTest::addRow("%s with login", button) << S(button) << true;
        }
    }
    void aTransferNeedsTheLogin()
    {
        QFETCH(QString, button);
        QFETCH(bool, login);
        TTestDataModule m;
        THSDlgMainWindow window;
        // The window is declared before its child dialog, so the dialog is destroyed first and
        // leaves its parent. In the reverse order the window would delete an object that lives on
        // the stack.
        TDlgHotelSpiderConfig d(&window);
        if (login) {
            HSDlgFillValid(d);
            // Replaces the valid 10 by 0, a value that OK refuses when automatic start is on, to
            // show that a transfer does not check the interval.
            d.edInterval->setValue(0);
        }
        m.Env.Msgs().Clear();
        Child<QPushButton>(&d, qPrintable(button))->click();
        QCOMPARE(window.Started, login ? 1 : 0);
        QCOMPARE(m.Env.Msgs().Texts(),
                 login ? QStringList {}
                       : QStringList {S("Bitte geben Sie für \"Hotelname\" 1 bis 128 Zeichen an.")});
    }

    // The connection test sends the login too: without it nothing is sent.
    void connectionTest_needsTheLogin()
    {
        TTestDataModule m;
        TLoopbackPeer peer(true);
        // A good answer is ready, so a request sent by mistake would succeed and show up in the
        // checks below.
        peer.SetDefault({200, HSTest::Fixture(S("ping_rs.xml"))});
        HSDlgPeerIni(peer);
        TDlgHotelSpiderConfig d;
        // Name and code are filled so that the check gets past them and stops at the message ID,
        // the next empty field.
        Type(d.edHotelName, S("Hotel Am See"));
        Type(d.edHotelCode, S("H123"));
        m.Env.Msgs().Clear();
        d.btnVerbindungsTest->click();
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {S("Bitte geben Sie für \"Message ID\" 1 bis 32 Zeichen an.")});
        QVERIFY(d.lbTest2->isHidden());
        QVERIFY(peer.Requests().isEmpty());
        // QWidget::focusWidget() gives the child that last got setFocus(), even while the window
        // is not shown, so the test needs no active window.
        QCOMPARE(d.focusWidget(), d.edMsgID);
    }

    // Bad input is named and changes nothing; with "Automatisch starten" on the login and the
    // interval are needed.
    void badInput_isRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("no version") << S("cbVersion") << S(" ") << S("Wählen Sie die Schnittstellenversion.");
        QTest::newRow("empty hotel code") << S("HS_HotelCode") << S("")
                                          << S("Bitte geben Sie für \"Hotelcode\" 1 bis 16 Zeichen an.");
        QTest::newRow("empty message ID") << S("HS_MsgID") << S("")
                                          << S("Bitte geben Sie für \"Message ID\" 1 bis 32 Zeichen an.");
        QTest::newRow("empty password") << S("HS_MsgPwd") << S("")
                                        << S("Bitte geben Sie für \"Message Passwort\" 1 bis 16 Zeichen an.");
        QTest::newRow("empty hotel name") << S("HS_HotelName") << S("")
                                          << S("Bitte geben Sie für \"Hotelname\" 1 bis 128 Zeichen an.");
        QTest::newRow("interval 0") << S("HS_Interval") << S("0")
                                    << S("Bitte geben Sie ein Abfrageintervall von mindestens 1 Minute an.");
    }
    // Starts from a valid form and spoils a single field, so the one expected message can only
    // come from that field.
    void badInput_isRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TTestDataModule m;
        TDlgHotelSpiderConfig d;
        const QStringList before = HSTest::HSRows(m.Conn(), kHSStored);
        HSDlgFillValid(d);
        // With automatic start off, the login and interval rows would be accepted.
        d.cbActive->setChecked(true);
        if (field == u"cbVersion")
            d.cbVersion->setCurrentText(value);
        else if (field == u"HS_Interval")
            d.edInterval->setValue(value.toInt());
        else
            Type(&d, field, value);
        // A valid change next to the bad field. Reading 365 afterwards shows that a refused OK
        // does not store the limits either, though they live in another table.
        d.edOnlineNaechte->setValue(30);
        m.Env.Msgs().Clear();
        Click(&d, "btnOK");
        QCOMPARE(m.Env.Msgs().Texts(), QStringList{message});
        QVERIFY(d.result() != int(QDialog::Accepted));
        QCOMPARE(HSTest::HSRows(m.Conn(), kHSStored), before);
        QCOMPARE(TOnlineLimits::Read().MaxNights, 365);
    }

    // The fields take no more than the channel manager accepts.
    void fields_holdTheMessageLimits()
    {
        TTestDataModule m;
        TDlgHotelSpiderConfig d;
        // These lengths are the upper bounds named in the refusal messages, for example 1 to 128
        // characters for the hotel name. Change both together.
        QCOMPARE(d.edHotelName->maxLength(), 128);
        QCOMPARE(d.edHotelCode->maxLength(), 16);
        QCOMPARE(d.edMsgID->maxLength(), 32);
        QCOMPARE(d.edMsgPwd->maxLength(), 16);
    }

    void ctrlF10_togglesTheSupportPage()
    {
        TTestDataModule m;
        TDlgHotelSpiderConfig d;
        // Hiding a tab does not remove it from the QTabWidget, so this index stays valid through
        // both key presses.
        const int support = d.pcMain->indexOf(d.tsSupport);
        QVERIFY(!d.pcMain->isTabVisible(support));
        QTest::keyClick(&d, Qt::Key_F10, Qt::ControlModifier);
        QVERIFY(d.pcMain->isTabVisible(support));
        QCOMPARE(d.pcMain->currentWidget(), d.tsSupport);
        QTest::keyClick(&d, Qt::Key_F10, Qt::ControlModifier);
        QVERIFY(!d.pcMain->isTabVisible(support));
        QCOMPARE(d.pcMain->currentWidget(), d.tsEinstellungen);
    }

    // Every reservation, cancelled ones too, every room and category: marked changed at once.
    void reset_marksEverything()
    {
        TTestDataModule m(QString(), HSTest::kHSRooms + QStringList{
            HSTest::HSRes(1, 101, QDate(2027, 3, 1), QDate(2027, 3, 3), 0),
            HSTest::HSRes(2, 101, QDate(2027, 3, 1), QDate(2027, 3, 3), 3, 1),
            S("update OBJEKT set OBJ_HSSTATUS = 0"), S("update OBJTYP set OBJT_HSSTATUS = 0")});
        TDlgHotelSpiderConfig d;
        d.btnReset->click();
        // A distinct select gives the single row "1" only if all rows hold 1; one that was missed
        // would add a second value.
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select distinct RES_HSSTATUS from RES")), QStringList{S("1")});
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select distinct OBJ_HSSTATUS from OBJEKT")), QStringList{S("1")});
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select distinct OBJT_HSSTATUS from OBJTYP")), QStringList{S("1")});
    }

    // The window says the test's outcome and, where it failed, why: the console is seen by
    // nobody at the desk.
    void connectionTest_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        const QByteArray ping = HSTest::Fixture(S("ping_rs.xml"));
        QTest::newRow("version 4 answered") << 4 << 200 << ping << S("OK");
        // The peer would answer this version with the same good ping, so the failure comes from
        // the version alone.
        QTest::newRow("version 3 has no ping") << 3 << 200 << ping << S("Fehler");
        QTest::newRow("answer names its errors")
            << 4 << 200
            << QByteArray(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OTA_PingRS Version=\"1.000\">"
                   "<Errors><Error Type=\"4\">Authentication failed</Error></Errors>"
                   "</OTA_PingRS>")
            << S("Fehler: Authentication failed");
        QTest::newRow("server fails")
            << 4 << 500 << QByteArray("kaputt") << S("Fehler: Anfrage an %1ota/");
        // The trailing space marks an expected beginning rather than the whole text, as the
        // parser's own words follow it. The row above is treated alike because of its %1, which
        // stands for the peer's address.
        QTest::newRow("answer not readable") << 4 << 200 << QByteArray("kein XML") << S("Fehler: ");
    }
    void connectionTest()
    {
        QFETCH(int, version);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(version)});
        TLoopbackPeer peer(true);
        peer.SetDefault({status, answer});
        HSDlgPeerIni(peer);
        THotelSpiderConfig settings;
        // The version is given twice, in the stored row and in the settings object in AppConfig,
        // and the two have to match.
        settings.Version = version;
        AppConfig->HotelSpider = &settings;
        TDlgHotelSpiderConfig d;
        d.btnVerbindungsTest->click();
        AppConfig->HotelSpider = nullptr;
        // Besides the beginning, the text must be longer than it, so a bare "Fehler: " without a
        // reason fails. For that row arg() finds no place marker and returns the string unchanged.
        if (shown.endsWith(u' ') || shown.contains(u'%'))
            QVERIFY2(d.lbTest2->text().startsWith(shown.arg(peer.BaseUrl()))
                         && d.lbTest2->text().size() > shown.arg(peer.BaseUrl()).size(),
                     qPrintable(d.lbTest2->text()));
        else
            QCOMPARE(d.lbTest2->text(), shown);
        QCOMPARE(d.lbTest2->palette().color(QPalette::WindowText),
                 shown == u"OK" ? QColor(Qt::darkGreen) : QColor(Qt::red));
        // Applies to the rows "OK" and plain "Fehler"; those with a reason after the colon are
        // left out.
        if (!shown.startsWith(u"Fehler:"))
            QVERIFY(d.memXML->toPlainText().contains(S("<<<<<<<<<< Request >>>>>>>>>>")));
        QVERIFY(!d.memXML->toPlainText().contains(S("geheim42")));
    }

    void partial_refusesNumbersWithoutBody_data()
    {
        QTest::addColumn<int>("msg");
        // -1 and 9 lie outside the range 0 to 8, while 2, 4 and 5 lie inside it but have no
        // content. All five must give the same message.
        for (int n : {-1, 2, 4, 5, 9})
            QTest::addRow("%d", n) << n;
    }
    void partial_refusesNumbersWithoutBody()
    {
        QFETCH(int, msg);
        TTestDataModule m(QString(), {HSTest::HSSettingsRow(4)});
        TLoopbackPeer peer(true);
        HSDlgPeerIni(peer);
        TDlgHotelSpiderConfig d;
        d.edHSMsgNo->setValue(msg);
        m.Env.Msgs().Clear();
        d.btnHotelSpider->click();
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList{S("Bitte geben Sie eine Nachrichtennummer von 0 bis 8 an; 2, 4 und 5 "
                               "haben keinen Inhalt und werden nicht gesendet.")});
        // Runs the event loop for a moment, so that a request sent in the background could still
        // arrive. Without the wait, an empty list would prove little.
        QTest::qWait(100);
        QVERIFY(peer.Requests().isEmpty());
    }
};

// Generates main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT classes are defined in this source and not in a header.
QTEST_MAIN(TestDlgHotelSpiderConfig)
#include "tst_dlghotelspiderconfig.moc"
