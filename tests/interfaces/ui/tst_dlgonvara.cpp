#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "common/widgettest.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/configstatus.h"
#include "foundation/ui/messages/msgboxpresenter.h"
#include "frontdesk/ui/frontdeskentries.h"
#include "interfaces/onvarapeer.h"
#include "interfaces/ui/dlgonvaraconfig.h"
#include "interfaces/ui/dlgonvaraimport.h"
#include "interfaces/ui/onvararunpanel.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <atomic>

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

// The portal's settings row, the portal at host.
QString DlgOvPortalRow(const QString &host)
{
    return S("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Host, OV_Interval) values (1, "
             "'hotel', 'geheim', '%1', 5)")
        .arg(host);
}

// The portal in step but for three reservations waiting, among the first acknowledged ones of
// OnvaraTest::ShapedAnswer.
QStringList DlgOvRunSetup(int acknowledged)
{
    return OnvaraTest::WaitingReservations({S("update ANREDE set ANR_OVSTATUS = 0")}, acknowledged);
}

// What a run of ShapedAnswer stored: "acknowledged/guests/bookings/room lines".
QString DlgOvStored()
{
    return DlgOvScalar(S("select count(*) from RES where RES_OVSTATUS = 0")) + u'/'
        + DlgOvScalar(S("select count(*) from ONVAONLKND")) + u'/'
        + DlgOvScalar(S("select count(*) from ONVAONLBUCH")) + u'/'
        + DlgOvScalar(S("select count(*) from ONVAONLRES"));
}

// Counts the paint events a window receives.
class TDlgOvPaints : public QObject
{
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        Paints += event->type() == QEvent::Paint;
        return false;
    }
};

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
        FrontdeskEntry::ExecBuchungDlg
            = [&](QWidget *, TBuchMode mode, int &buchNr, int &resNr, TBuchung *b) {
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
        TTestDataModule m(QString(),
                          DlgOvSetup() << S("update ONVAONLRES set OVOR_OBJTYP = 'XX' "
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
        QTest::newRow("interval 0")
            << S("portal.example") << S("0")
            << S("Das Abgleichintervall muss mindestens 1 Minute betragen.") << false;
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
                     plainHttp ? S("portal.example/10/1/0/geheim")
                               : S("portal.example/10/1/1/geheim"));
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

    // A failed "Update" says why in the program's own message box, which is painted as any
    // window is: the run that failed has let the window go.
    void aFailedRunsMessageIsPainted_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("web page") << QByteArray(
            "<!DOCTYPE html><html><body><p>Anmeldung</p></body></html>");
        QTest::newRow("foreign XML")
            << QByteArray("<?xml version=\"1.0\"?><Fremd><A>1</A></Fremd>");
        QTest::newRow("plain text") << QByteArray("Service Unavailable");
    }
    void aFailedRunsMessageIsPainted()
    {
        QFETCH(QByteArray, answer);
        TTestDataModule m;
        OnvaraTest::TPortalPeer peer([&](const QByteArray &) { return answer; });
        m.Db->Exec({DlgOvPortalRow(peer.Host())});
        const std::shared_ptr<TMsgPresenter> scripted
            = SetMsgPresenter(std::make_shared<TMessageBoxPresenter>());
        // Modal, as the main window opens it.
        TDlgOnvaraConfig dlg;
        dlg.setWindowModality(Qt::ApplicationModal);
        dlg.show();
        // Once the box is up: the loop's turns it waits for its first paint, then OK.
        TDlgOvPaints paints;
        QObject *const counter = &paints;
        const int &painted = paints.Paints;
        QPointer<QMessageBox> box;
        QString text;
        int turns = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!shown)
                return;
            if (shown != box) {
                box = shown;
                text = shown->text();
                shown->installEventFilter(counter);
            }
            if (painted > 0 || ++turns > 100000)
                shown->button(QMessageBox::Ok) ? shown->button(QMessageBox::Ok)->click()
                                               : shown->buttons().value(0)->click();
        });
        ticker.start(0);
        Click(&dlg, "Update");
        ticker.stop();
        SetMsgPresenter(scripted);
        QVERIFY2(text.startsWith(S("Der Abgleich mit dem Onvara-Portal ist fehlgeschlagen: ")),
                 qPrintable(text));
        QVERIFY2(paints.Paints > 0, qPrintable(S("%1 turns without a paint").arg(turns)));
    }

    // A run that fails leaves no earlier exchange in the memo, and says how it ended until the
    // next run.
    void aFailedRunShowsNoEarlierExchange()
    {
        TTestDataModule m;
        QByteArray answer = "<Q><Set><Type>Onvara</Type><Version>2.0</Version></Set><Account>"
                            "<User>hotel</User><Pwd>geheim</Pwd></Account><Data/></Q>";
        OnvaraTest::TPortalPeer peer([&](const QByteArray &) { return answer; });
        m.Db->Exec({DlgOvPortalRow(peer.Host())});
        TDlgOnvaraConfig dlg;
        dlg.show();
        QTest::keyClick(&dlg, Qt::Key_F10, Qt::ControlModifier);
        auto *memo = Child<QPlainTextEdit>(&dlg, "memXML");
        auto *status = Child<QLabel>(&dlg, "lbOnvaraRun");
        Click(&dlg, "Update");
        QVERIFY(memo->toPlainText().contains(S("<<<<<<<< Response >>>>>>>>>>")));
        QCOMPARE(status->text(), S("Onvara-Abgleich: 0 Zeilen gespeichert"));
        answer = "<!DOCTYPE html><html><body><p>Anmeldung</p></body></html>";
        Click(&dlg, "Update");
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QCOMPARE(memo->toPlainText(), QString());
        QCoreApplication::processEvents();
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), S("Onvara-Abgleich: fehlgeschlagen, nichts übernommen"));
        // An answer of another account: nothing taken over, said as such.
        answer = "<Q><Set><Type>Onvara</Type><Version>2.0</Version></Set><Account>"
                 "<User>anders</User><Pwd>geheim</Pwd></Account><Data/></Q>";
        Click(&dlg, "Update");
        QCOMPARE(status->text(), S("Onvara-Abgleich: nichts übernommen"));
        QVERIFY(memo->toPlainText().contains(S("anders")));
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

    // "Update" with a real answer of 21.5 MB: in each phase of the run (receiving, reading,
    // storing, stored) the worker waits until the window's loop has turned, the dialog shows
    // how far the run is without laying itself out anew, and no click or key but its
    // "Abbrechen" and its closing takes effect; the memo, cleared of an earlier exchange, takes
    // the exchange in pieces, the loop turning in between.
    void updateShowsHowFarItIsAndTakesNoOtherInput()
    {
        static const QByteArray answer = OnvaraTest::ShapedAnswer(84000, 256);
        TTestDataModule m(QString(), DlgOvRunSetup(84000));
        OnvaraTest::TPortalPeer peer([&](const QByteArray &) { return answer; });
        m.Db->Exec({DlgOvPortalRow(peer.Host())});
        TDlgOnvaraConfig dlg;
        dlg.show();
        QTest::keyClick(&dlg, Qt::Key_F10, Qt::ControlModifier);
        auto *memo = Child<QPlainTextEdit>(&dlg, "memXML");
        auto *shown = Child<QLabel>(&dlg, "lbOnvaraRun");
        // What an earlier run left in the memo.
        memo->setPlainText(QString(OnvaraShownBytes / 64, u'x').append(u'\n').repeated(64));
        QThread *const window = QThread::currentThread();
        std::atomic<int> phase {-1}, ticks {0};
        QMutex lock;
        QString awaited; // the run's text, until the dialog shows it
        QList<int> memoBlocks; // the memo's blocks at each turn after the store
        bool tried = false;
        // Where the dialog's controls are once the answer comes in, and which of them moved
        // later in the run: a new text of the run that lays the dialog out anew holds the window
        // (with a memo of a megabyte for half a second).
        QHash<QWidget *, QRect> placed;
        QStringList moved;
        QTimer ticker; // at every turn of the loop
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const int p = phase;
            if (p >= TOnvaraProgress::Receiving && p < TOnvaraProgress::Stored)
                for (QWidget *w : dlg.findChildren<QWidget *>()) {
                    if (!placed.contains(w))
                        placed.insert(w, w->geometry());
                    else if (placed.value(w) != w->geometry() && !moved.contains(w->objectName()))
                        moved << w->objectName();
                }
            {
                QMutexLocker locked(&lock);
                if (shown->text() == awaited)
                    awaited.clear();
            }
            if (p == TOnvaraProgress::Storing && !tried) {
                tried = true;
                Click(&dlg, "btnReset");
                Click(&dlg, "Update");
                QTest::keyClick(Child<QLineEdit>(&dlg, "edHost"), Qt::Key_X);
                QTest::keyClick(&dlg, Qt::Key_F10, Qt::ControlModifier);
            }
            if (p == TOnvaraProgress::Stored && shown->isVisible())
                memoBlocks << memo->blockCount();
            ++ticks;
        });
        ticker.start(0);
        const auto loopTurns = [&] { return OnvaraTest::WindowLoopTurned(ticks); };
        // Until the dialog shows what the run says, which it looks up every tenth of a second.
        const auto showsText = [&](const QString &text) {
            {
                QMutexLocker locked(&lock);
                awaited = text;
            }
            const QDeadlineTimer stuck(60000);
            for (;;) {
                QMutexLocker locked(&lock);
                if (awaited.isEmpty() || stuck.hasExpired())
                    return awaited.isEmpty();
                locked.unlock();
                QThread::msleep(1);
            }
        };
        // Written on the workers one after the other.
        QMap<int, bool> turned;
        QMap<int, QString> texts;
        SetOnvaraStepHook([&](const TOnvaraProgress &p) {
            phase = p.Phase();
            if (turned.contains(p.Phase())
                && !(p.Phase() == TOnvaraProgress::Storing && p.RowsStored() % 20000 == 0))
                return;
            turned[p.Phase()] = turned.value(p.Phase(), true) && QThread::currentThread() != window
                && loopTurns();
            if (!texts.contains(p.Phase()))
                texts[p.Phase()]
                    = showsText(OnvaraProgressText(p)) ? OnvaraProgressText(p) : S("not shown");
        });
        Click(&dlg, "Update");
        SetOnvaraStepHook(nullptr);
        ticker.stop();
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QVERIFY(!placed.isEmpty());
        QCOMPARE(moved, QStringList());
        for (int p : {TOnvaraProgress::Sending, TOnvaraProgress::Receiving,
                      TOnvaraProgress::Reading, TOnvaraProgress::Storing, TOnvaraProgress::Stored})
            QVERIFY2(turned.value(p), qPrintable(S("phase %1").arg(p)));
        QVERIFY2(texts.value(TOnvaraProgress::Receiving).endsWith(S(" von 21,5 MB empfangen")),
                 qPrintable(texts.value(TOnvaraProgress::Receiving)));
        QCOMPARE(texts.value(TOnvaraProgress::Reading),
                 S("Onvara-Abgleich: Antwort wird gelesen …"));
        QVERIFY2(
            texts.value(TOnvaraProgress::Storing).endsWith(S(" von 85.024 Zeilen gespeichert")),
            qPrintable(texts.value(TOnvaraProgress::Storing)));
        QCOMPARE(texts.value(TOnvaraProgress::Stored),
                 S("Onvara-Abgleich: 85.024 Zeilen gespeichert"));
        // The clicks and the key during the run did nothing.
        QVERIFY(tried);
        QVERIFY(dlg.isVisible());
        QCOMPARE(peer.Requests.size(), 1);
        QCOMPARE(DlgOvScalar(S("select max(ANR_OVSTATUS) from ANREDE")), S("0"));
        QCOMPARE(DlgOvStored(), S("3/256/256/512"));
        QCOMPARE(AppConfig->NewOVBookings, 256);
        // How the run ended stays said, without "Abbrechen", until the next run.
        QCoreApplication::processEvents();
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->text(), S("Onvara-Abgleich: 85.024 Zeilen gespeichert"));
        QVERIFY(Child<QPushButton>(&dlg, "btnOnvaraAbbrechen")->isHidden());
        QVERIFY(!memo->isHidden());
        QCOMPARE(Child<QLabel>(&dlg, "lbExceptionDisplay")->text(), QString());
        // The memo grew over several turns to the whole exchange.
        const int blocks = memo->blockCount();
        QVERIFY2(std::count_if(memoBlocks.begin(), memoBlocks.end(),
                               [&](int b) { return b > 1 && b < blocks; })
                     >= 2,
                 qPrintable(QString::number(memoBlocks.size())));
        const QString text = memo->toPlainText();
        const QString marker = S("\n<<<<<<<< Response >>>>>>>>>>\n");
        QCOMPARE(text.mid(text.indexOf(marker) + marker.size()),
                 OnvaraShownText(answer, S("geheim")));
    }

    // "Abbrechen" in any phase before the store is committed ends the run with nothing stored,
    // and so does closing the dialog, which closes once the run has ended; the next run is whole.
    void cancelOrCloseDuringTheRun_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("how"); // "Abbrechen", close(), "Schließen", Escape
        QTest::addColumn<bool>("stored");
        const int cancel = 0, close = 1, closeButton = 2, escape = 3;
        QTest::newRow("Abbrechen while sending")
            << int(TOnvaraProgress::Sending) << cancel << false;
        QTest::newRow("Abbrechen while receiving")
            << int(TOnvaraProgress::Receiving) << cancel << false;
        QTest::newRow("Abbrechen while reading")
            << int(TOnvaraProgress::Reading) << cancel << false;
        QTest::newRow("Abbrechen while storing")
            << int(TOnvaraProgress::Storing) << cancel << false;
        QTest::newRow("Abbrechen after the store")
            << int(TOnvaraProgress::Stored) << cancel << true;
        QTest::newRow("closed while receiving")
            << int(TOnvaraProgress::Receiving) << close << false;
        QTest::newRow("closed while storing") << int(TOnvaraProgress::Storing) << close << false;
        QTest::newRow("Schließen while sending")
            << int(TOnvaraProgress::Sending) << closeButton << false;
        QTest::newRow("Schließen while storing")
            << int(TOnvaraProgress::Storing) << closeButton << false;
        QTest::newRow("Escape while receiving")
            << int(TOnvaraProgress::Receiving) << escape << false;
        QTest::newRow("Escape after the store") << int(TOnvaraProgress::Stored) << escape << true;
    }
    void cancelOrCloseDuringTheRun()
    {
        QFETCH(int, phase);
        QFETCH(int, how);
        QFETCH(bool, stored);
        const bool close = how != 0;
        // 30 acknowledgements, then 4 guests, bookings and 8 room lines.
        static const QByteArray answer = OnvaraTest::ShapedAnswer(30, 4);
        TTestDataModule m(QString(), DlgOvRunSetup(30));
        OnvaraTest::TPortalPeer peer([&](const QByteArray &) { return answer; });
        m.Db->Exec({DlgOvPortalRow(peer.Host())});
        TDlgOnvaraConfig dlg;
        dlg.show();
        std::atomic<bool> want {false}, acted {false};
        QString said; // what the dialog says right after the click
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!want || acted)
                return;
            if (how == 1)
                QVERIFY(!dlg.close());
            else if (how == 2)
                Click(&dlg, "pbClose");
            else if (how == 3)
                QTest::keyClick(dlg.focusWidget() ? dlg.focusWidget() : &dlg, Qt::Key_Escape);
            else
                Click(&dlg, "btnOnvaraAbbrechen");
            said = Child<QLabel>(&dlg, "lbOnvaraRun")->text();
            acted = true;
        });
        ticker.start(0);
        // In the store, once the acknowledgements and two guests are written.
        SetOnvaraStepHook([&](const TOnvaraProgress &p) {
            if (acted || p.Phase() != phase
                || (phase == TOnvaraProgress::Storing && p.RowsStored() != 32))
                return;
            want = true;
            const QDeadlineTimer stuck(60000); // only against a hang when the loop stands
            while (!acted && !stuck.hasExpired())
                QThread::msleep(1);
        });
        Click(&dlg, "Update");
        SetOnvaraStepHook(nullptr);
        QVERIFY(acted);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(said,
                 stored ? S("Onvara-Abgleich: 46 Zeilen gespeichert")
                        : S("Onvara-Abgleich: wird abgebrochen …"));
        QCOMPARE(dlg.isVisible(), !close);
        QCOMPARE(Child<QLabel>(&dlg, "lbExceptionDisplay")->text(),
                 stored ? QString()
                        : S("Der Abgleich wurde abgebrochen; es wurde nichts übernommen."));
        QCOMPARE(DlgOvStored(), stored ? S("3/4/4/8") : S("0/0/0/0"));
        QCOMPARE(DlgOvScalar(S("select count(*) from RES where RES_OVSTATUS = 1")),
                 stored ? S("0") : S("3"));
        QCOMPARE(Child<QLabel>(&dlg, "lbOnvaraRun")->text(),
                 stored ? S("Onvara-Abgleich: 46 Zeilen gespeichert")
                        : S("Onvara-Abgleich: abgebrochen, nichts übernommen"));
        // The next run is whole.
        dlg.show();
        Click(&dlg, "Update");
        QCOMPARE(DlgOvStored(), S("3/4/4/8"));
        QCOMPARE(Child<QLabel>(&dlg, "lbExceptionDisplay")->text(), QString());
        QCOMPARE(AppConfig->NewOVBookings, 4);
    }

    // A run of the main window's timer shows in its status line, with the one "Abbrechen"
    // that takes input meanwhile; cancelled, it stores nothing and says nothing, and the panel
    // goes when the run has ended.
    void mainWindowRunShowsInTheStatusLine()
    {
        static const QByteArray answer = OnvaraTest::ShapedAnswer(30, 4);
        TTestDataModule m(QString(), DlgOvRunSetup(30));
        OnvaraTest::TPortalPeer peer([&](const QByteArray &) { return answer; });
        m.Db->Exec({DlgOvPortalRow(peer.Host())});
        QMainWindow main;
        auto *other = new QPushButton(S("Anderes"), &main);
        int otherClicks = 0;
        QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
        main.setCentralWidget(other);
        main.show();
        std::atomic<bool> want {false}, acted {false};
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!want || acted)
                return;
            auto *text = main.statusBar()->findChild<QLabel *>(S("lbOnvaraRun"));
            if (!text || text->text() != S("Onvara-Abgleich: 32 von 46 Zeilen gespeichert"))
                return; // until the panel has looked the progress up
            QTest::mouseClick(other, Qt::LeftButton);
            Click(&main, "btnOnvaraAbbrechen");
            acted = true;
        });
        ticker.start(0);
        SetOnvaraStepHook([&](const TOnvaraProgress &p) {
            if (acted || p.Phase() != TOnvaraProgress::Storing || p.RowsStored() != 32)
                return;
            want = true;
            const QDeadlineTimer stuck(60000); // only against a hang when the loop stands
            while (!acted && !stuck.hasExpired())
                QThread::msleep(1);
        });
        OnvaraTransferShown(&main);
        SetOnvaraStepHook(nullptr);
        QVERIFY(acted);
        QCOMPARE(otherClicks, 0);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(DlgOvStored(), S("0/0/0/0"));
        QVERIFY(!main.statusBar()->findChild<QWidget *>(S("OnvaraRun")));
        // The next run is whole, and input reaches the window again.
        OnvaraTransferShown(&main);
        QCOMPARE(DlgOvStored(), S("3/4/4/8"));
        QVERIFY(!main.statusBar()->findChild<QWidget *>(S("OnvaraRun")));
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(otherClicks, 1);
    }
};

QTEST_MAIN(TestDlgOnvara)
#include "tst_dlgonvara.moc"
