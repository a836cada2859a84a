#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "common/widgettest.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/configstatus.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "interfaces/onvarapeer.h"
#include "interfaces/ui/dlgonvaraconfig.h"
#include "interfaces/ui/dlgonvaraimport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

GASTRION_DB_TEST

namespace {

// Online customer 7 with the open bookings 5 and 6, one double room each.
QStringList DlgOvSetup()
{
    QStringList s = kBookingSetup;
    s << S("insert into ONVAONLKND (OVOK_ID, OVOK_TYP, OVOK_NAME1, OVOK_NAME2, OVOK_OVSTATUS) "
           "values (7, 0, 'Müller', 'Anna', 1)");
    for (int id : {5, 6}) {
        s << S("insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, OVOB_OVSTATUS) values "
               "(%1, 7, 0, 1)")
                 .arg(id)
          << S("insert into ONVAONLRES (OVOR_ID, OVOR_BUCH, OVOR_OBJTYP, OVOR_OBJNR, OVOR_ANREISE, "
               "OVOR_ABREISE, OVOR_ERW, OVOR_PREIS, OVOR_BEST) values (%1, %1, 'DZ', 0, "
               "'2026-05-0%2 00:00:00', '2026-05-0%3 00:00:00', 2, 80, 1)")
                 .arg(id)
                 .arg(id - 3)
                 .arg(id - 1);
    }
    return s;
}

QString DlgOvScalar(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

} // namespace

class TestDlgOnvara : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { FrontdeskEntry::ExecBuchungDlg = {}; }

    // Take one of two bookings of one online customer over, refuse the other (Cancel first),
    // and close: the tool bar goes once none is left.
    void takeOverOneRefuseTheOther()
    {
        TTestDataModule m(QString(), DlgOvSetup());
        // The booking window as the takeover opens it: what it was called with.
        int calls = 0, callBuchNr = 0, callResNr = 0, callReservations = 0;
        TBuchMode callMode = bmNew;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode mode, int &buchNr, int &resNr,
                                             TBuchung *b) {
            ++calls;
            callMode = mode;
            callBuchNr = buchNr;
            callResNr = resNr;
            callReservations = b ? int(b->ReservList.size()) : -1;
            return true;
        };
        QMainWindow main;
        auto *bar = main.addToolBar(S("Onvara"));
        bar->setObjectName(S("OnvaraToolBar"));
        main.show();
        AppConfig->NewOVBookings = 2;
        TDlgOnvaraImport dlg(&main);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), S("Onvara Buchung"));
        auto *bookings = Child<QTableView>(&dlg, "QSDBGrid1");
        auto *lines = Child<QTableView>(&dlg, "QSDBGrid2");
        QCOMPARE(bookings->model()->rowCount(), 2);
        QCOMPARE(bookings->model()->data(bookings->model()->index(0, 0)).toString(), S("Müller"));
        QCOMPARE(lines->model()->rowCount(), 1);
        QCOMPARE(lines->model()->data(lines->model()->index(0, 1)).toString(), S("02.05.2026"));

        Click(&dlg, "btnUebernehmen");
        QCOMPARE(calls, 1);
        QCOMPARE(callMode, bmEdit);
        QCOMPARE(callResNr, -1);
        QCOMPARE(callReservations, 1);
        QCOMPARE(DlgOvScalar(S("select BUCH_NR from BUCH")).toInt(), callBuchNr);
        QCOMPARE(bookings->model()->rowCount(), 1);
        QCOMPARE(DlgOvScalar(S("select OVOB_STATUS from ONVAONLBUCH where OVOB_ID = 6")), S("0"));

        m.Env.Msgs().QueueAnswer(mrCancel);
        Click(&dlg, "btnAblehnen");
        QCOMPARE(m.Env.Msgs().Texts().value(0),
                 S("Soll diese Buchung endgültig verworfen werden?"));
        QCOMPARE(bookings->model()->rowCount(), 1);
        QCOMPARE(DlgOvScalar(S("select OVOB_STATUS from ONVAONLBUCH where OVOB_ID = 6")), S("0"));
        m.Env.Msgs().QueueAnswer(mrOk);
        Click(&dlg, "btnAblehnen");
        QCOMPARE(DlgOvScalar(S("select OVOB_STATUS from ONVAONLBUCH where OVOB_ID = 6")), S("2"));
        QCOMPARE(bookings->model()->rowCount(), 0);
        QCOMPARE(lines->model()->rowCount(), 0);
        QVERIFY(!Child<QPushButton>(&dlg, "btnUebernehmen")->isEnabled());
        QVERIFY(!Child<QPushButton>(&dlg, "btnAblehnen")->isEnabled());
        QCOMPARE(DlgOvScalar(S("select count(*) from BUCH")), S("1"));

        QVERIFY(bar->isVisible());
        Click(&dlg, "pbClose");
        QCOMPARE(AppConfig->NewOVBookings, 0);
        QVERIFY(!bar->isVisible());
    }

    // A takeover that fails opens no booking window; closing with a booking left keeps the bar.
    void failedTakeOverOpensNoBookingWindow()
    {
        TTestDataModule m(QString(), DlgOvSetup() << S("update ONVAONLRES set OVOR_OBJTYP = 'XX' "
                                                       "where OVOR_BUCH = 5"));
        int calls = 0;
        FrontdeskEntry::ExecBuchungDlg = [&](QWidget *, TBuchMode, int &, int &, TBuchung *) {
            ++calls;
            return true;
        };
        QMainWindow main;
        auto *bar = main.addToolBar(S("Onvara"));
        bar->setObjectName(S("OnvaraToolBar"));
        main.show();
        TDlgOnvaraImport dlg(&main);
        dlg.show();
        Click(&dlg, "btnUebernehmen");
        QCOMPARE(calls, 0);
        QVERIFY(m.Env.Msgs().Texts().value(0).contains(S("\"XX\"")));
        QCOMPARE(Child<QTableView>(&dlg, "QSDBGrid1")->model()->rowCount(), 2);
        Click(&dlg, "pbClose");
        QCOMPARE(AppConfig->NewOVBookings, 2);
        QVERIFY(bar->isVisible());
    }

    // The settings: stored through the data buttons, refused with a message on bad input.
    void settingsAreCheckedBeforeTheyAreStored_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("plainHttp"); // "SSL Modus" unticked by hand
        QTest::newRow("good") << S("portal.example") << S("10") << QString() << false;
        QTest::newRow("good, plain http in the hotel's network")
            << S("portal.example") << S("10") << QString() << true;
        QTest::newRow("no host") << S("  ") << S("10") << S("Bitte tragen Sie den Onvara-Host ein.")
                                 << false;
        QTest::newRow("interval 0") << S("portal.example") << S("0")
                                    << S("Das Abgleichintervall muss mindestens 1 Minute betragen.")
                                    << false;
    }
    void settingsAreCheckedBeforeTheyAreStored()
    {
        QFETCH(QString, host);
        QFETCH(QString, interval);
        QFETCH(QString, message);
        QFETCH(bool, plainHttp);
        TTestDataModule m;
        TDlgOnvaraConfig dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), S("Onvara Konfiguration"));
        QCOMPARE(Child<QLineEdit>(&dlg, "edPwd")->echoMode(), QLineEdit::Password);
        // Nothing to type into before a row exists.
        QVERIFY(!Child<QLineEdit>(&dlg, "edHost")->isEnabled());
        Click(&dlg, "btnEinfuegen");
        QVERIFY(Child<QCheckBox>(&dlg, "cbSSL")->isEnabled());
        // New settings reach the portal by https.
        QVERIFY(Child<QCheckBox>(&dlg, "cbSSL")->isChecked());
        if (plainHttp)
            Click(&dlg, "cbSSL");
        Type(&dlg, "edUser", S("hotel"));
        Type(&dlg, "edPwd", S("geheim"));
        Type(&dlg, "edHost", host);
        Type(&dlg, "edInterval", interval);
        Click(&dlg, "cbActive");
        Click(&dlg, "btnSpeichern");
        if (message.isEmpty()) {
            QCOMPARE(m.Env.Msgs().Texts(), QStringList());
            QCOMPARE(DlgOvScalar(S("select OV_Host || '/' || OV_Interval || '/' || OV_Active || "
                                   "'/' || OV_SSL || '/' || OV_Pwd from ONVARA")),
                     plainHttp ? S("portal.example/10/1/0/geheim") : S("portal.example/10/1/1/geheim"));
        } else {
            QCOMPARE(m.Env.Msgs().Texts().value(0), message);
            QCOMPARE(DlgOvScalar(S("select count(*) from ONVARA")), S("0"));
        }
        m.Env.Msgs().QueueAnswer(mrNo);
        dlg.reject();
    }

    // "Update" with the memo shown by Ctrl+F10: the exchange, without the password.
    void updateShowsTheExchange()
    {
        TTestDataModule m;
        OnvaraTest::TPortalPeer peer([](const QByteArray &) {
            return QByteArray("<Q><Set><Type>Onvara</Type><Version>2.0</Version></Set>"
                              "<Account><User>hotel</User><Pwd>geheim</Pwd></Account><Data/></Q>");
        });
        m.Db->Exec({S("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Host, OV_Interval) values "
                      "(1, 'hotel', 'geheim', '%1', 5)")
                        .arg(peer.Host())});
        TDlgOnvaraConfig dlg;
        dlg.show();
        auto *memo = Child<QPlainTextEdit>(&dlg, "memXML");
        QVERIFY(memo->isHidden());
        const int height = dlg.height();
        QTest::keyClick(&dlg, Qt::Key_F10, Qt::ControlModifier);
        QVERIFY(!memo->isHidden());
        QCOMPARE(dlg.height(), height + TDlgOnvaraConfig::MemoHeight);
        Click(&dlg, "Update");
        QCOMPARE(peer.Requests.size(), 1);
        const QString text = memo->toPlainText();
        QVERIFY2(text.startsWith(S("<<<<<<<< Request >>>>>>>>>>\n")), qPrintable(text));
        QVERIFY(text.contains(S("\n<<<<<<<< Response >>>>>>>>>>\n")));
        QVERIFY(text.contains(S("<Pwd>********</Pwd>")));
        QVERIFY(!text.contains(S("geheim")));
        const int withMemo = dlg.height();
        QTest::keyClick(&dlg, Qt::Key_F10, Qt::ControlModifier);
        QVERIFY(memo->isHidden());
        QCOMPARE(dlg.height(), withMemo - TDlgOnvaraConfig::MemoHeight);
        Click(&dlg, "btnReset");
        QCOMPARE(DlgOvScalar(S("select min(ANR_OVSTATUS) from ANREDE")), S("1"));
    }

    // The memo shows at most the first megabyte of request and answer, the password hidden
    // also where the cut falls inside it.
    void memoShowsTheFirstMegabyte_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("shown");
        const qsizetype mb = OnvaraShownBytes;
        const QString note = S("\n… (gekürzt: gezeigt ist das erste MB von %1 MB)");
        QTest::newRow("small") << QByteArray("<A><Pwd>geheim</Pwd></A>")
                               << S("<A><Pwd>********</Pwd></A>");
        QTest::newRow("1 MB exactly") << QByteArray(mb, 'x') << QString(mb, u'x');
        QTest::newRow("3 MB") << QByteArray(3 * mb, 'x') << QString(mb, u'x') + note.arg(S("3,0"));
        QTest::newRow("cut inside the password")
            << QByteArray(mb - 8, ' ') + "<Pwd>geheim</Pwd>" + QByteArray(mb, ' ')
            << QString(mb - 8, u' ') + S("<Pwd>********</Pwd>") + note.arg(S("2,0"));
        // "ä" is two bytes in UTF-8: the cut falls between them and is made before it.
        QTest::newRow("cut inside a character") << QByteArray(mb - 1, 'x') + "\xc3\xa4"
                + QByteArray(mb / 2, 'x') << QString(mb - 1, u'x') + note.arg(S("1,5"));
    }
    void memoShowsTheFirstMegabyte()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, shown);
        QCOMPARE(OnvaraShownText(xml, S("geheim")), shown);
    }

    // The password never shows, however its element is spelt and wherever the cut falls around
    // it: the account's second child, Pwd in any case, with a prefix or in CDATA, any element
    // whose text is the configured password; in a text that is no well-formed XML as well.
    void memoNeverShowsThePassword_data()
    {
        QTest::addColumn<QByteArray>("element"); // the account's second child
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("configured");
        const QString pwd = S("Qz9Kw4");
        QTest::newRow("Pwd") << QByteArray("<Pwd>Qz9Kw4</Pwd>") << QByteArray() << pwd;
        QTest::newRow("blanks in the tags")
            << QByteArray("<Pwd >Qz9Kw4</Pwd >") << QByteArray() << pwd;
        QTest::newRow("CDATA") << QByteArray("<Pwd><![CDATA[Qz9Kw4]]></Pwd>") << QByteArray()
                               << pwd;
        QTest::newRow("declared prefix")
            << QByteArray("<ns:Pwd xmlns:ns=\"urn:onvara\">Qz9Kw4</ns:Pwd>") << QByteArray() << pwd;
        QTest::newRow("lower case") << QByteArray("<pwd>Qz9Kw4</pwd>") << QByteArray() << pwd;
        QTest::newRow("second child of another name, another password configured")
            << QByteArray("<Kennwort>Qz9Kw4</Kennwort>") << QByteArray() << S("anders");
        QTest::newRow("second child in parts with a comment")
            << QByteArray("<K>Qz9<!-- - -->Kw4<X/></K>") << QByteArray() << S("anders");
        QTest::newRow("the configured password in another element")
            << QByteArray("<Pwd>*</Pwd>") << QByteArray("<G><R><Notiz>\n Qz9Kw4 </Notiz></R></G>")
            << pwd;
        QTest::newRow("no well-formed XML")
            << QByteArray("<Pwd>Qz9Kw4</pwd>") << QByteArray() << pwd;
        QTest::newRow("no well-formed XML, the password elsewhere")
            << QByteArray("<Pwd>*</Pwd>") << QByteArray("<G>Qz9Kw4 & Co</G>") << pwd;
    }
    void memoNeverShowsThePassword()
    {
        QFETCH(QByteArray, element);
        QFETCH(QByteArray, data);
        QFETCH(QString, configured);
        if (TestOnPostgres())
            QSKIP("the shown text touches no database");
        const QByteArray head = "<Antwort><Set><Type>Onvara</Type><Version>2.0</Version></Set>"
                                "<Account><User>hotel</User>";
        const QByteArray tail = "</Account><Data>" + data + "</Data></Antwort>";
        // The element that holds the password, where it starts in the document after the
        // padding, and where the password starts and ends in it.
        const QByteArray holder = data.isEmpty() ? element : data;
        const qsizetype at = data.isEmpty() ? head.size() : (head + element).size() + 16;
        const qsizetype from = holder.indexOf("Qz9"), to = holder.indexOf("Kw4") + 3;
        // The cut falls before the element, in its start tag, around and in the password, in
        // its end tag and after it.
        for (const qsizetype cut : {qsizetype(-1), qsizetype(1), from - 1, from + 1, from + 3,
                                    to - 1, to + 1, holder.size() - 2, holder.size() + 1}) {
            const qsizetype padding = OnvaraShownBytes - at - cut - 7;
            const QByteArray xml
                = "<!--" + QByteArray(padding, 'x') + "-->" + head + element + tail;
            QCOMPARE(xml.indexOf(holder, padding), OnvaraShownBytes - cut);
            const QString shown = OnvaraShownText(xml, configured);
            QVERIFY2(!shown.contains(S("Qz")),
                     qPrintable(S("cut at %1: ").arg(cut) + shown.right(200)));
        }
    }

    // "Update" with an answer of 3 MB: the memo holds its first megabyte.
    void updateShowsTheFirstMegabyteOfALargeAnswer()
    {
        TTestDataModule m;
        const QByteArray answer = "<Q><Set><Type>Onvara</Type><Version>2.0</Version></Set>"
                                  "<Account><User>hotel</User><Pwd>geheim</Pwd></Account><Data/>"
                                  "<!--"
            + QByteArray(3 * OnvaraShownBytes, 'x') + "--></Q>";
        OnvaraTest::TPortalPeer peer([&](const QByteArray &) { return answer; });
        m.Db->Exec({S("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Host, OV_Interval) values "
                      "(1, 'hotel', 'geheim', '%1', 5)")
                        .arg(peer.Host())});
        TDlgOnvaraConfig dlg;
        dlg.show();
        Click(&dlg, "Update");
        QCOMPARE(peer.Requests.size(), 1);
        const QString text = Child<QPlainTextEdit>(&dlg, "memXML")->toPlainText();
        const QString marker = S("\n<<<<<<<< Response >>>>>>>>>>\n");
        const QString response = text.mid(text.indexOf(marker) + marker.size());
        QCOMPARE(response, OnvaraShownText(answer, S("geheim")));
        QVERIFY(response.endsWith(S("(gekürzt: gezeigt ist das erste MB von 3,0 MB)")));
        QCOMPARE(Child<QLabel>(&dlg, "lbExceptionDisplay")->text(), QString());
    }
};

QTEST_MAIN(TestDlgOnvara)
#include "tst_dlgonvara.moc"
