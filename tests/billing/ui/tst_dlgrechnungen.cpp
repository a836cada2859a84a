#include "billing/rechnungsuebersicht.h"
#include "billing/ui/billingentries.h"
#include "billing/ui/dlgrechfilter.h"
#include "billing/ui/dlgrechnungen.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/ui/frontdeskentries.h"

#include <QComboBox>
#include <QTableView>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Invoice 20 is printed with a payment a closing covers; 21 and 22 are not printed.
const QStringList kRgSetup = {
    "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO, R_FEST) values "
    "(20, 0, 1, '2027-03-01 09:00:00.000', 'Adler', 0, 1)",
    "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO) values "
    "(21, 0, 1, '2027-03-02 09:00:00.000', 'Berg', 30)",
    "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_DATUM, R_NAME1, R_SALDO) values "
    "(22, 0, 1, '2027-03-03 09:00:00.000', 'Czerny', 0)",
    "insert into ZAHLUNG (Z_GUID, Z_RNR, Z_TYP, Z_BETRAG, Z_KASSE, Z_ZEITPUNKT, Z_ABSCHLUSS) values "
    "('{6A2D1F00-0000-4000-8000-000000000021}', 21, 0, 50, 1, '2027-03-02 09:00:00.000', "
    "'{6A2D1F00-0000-4000-8000-0000000000AB}')",
};

QList<int> RgNummern(TdlgRechnungen &w)
{
    QList<int> out;
    for (const TRechUebersichtZeile &r : w.Liste().Rows())
        out << r.Nr;
    return out;
}

QString RgValue(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

} // namespace

// Counts the invoice broadcasts another window receives.
class TRgListener : public QObject
{
public:
    int Count = 0;
    bool event(QEvent *e) override
    {
        if (int(e->type()) == WM_RECHNUNG_CHANGED) {
            ++Count;
            return true;
        }
        return QObject::event(e);
    }
};

class TestDlgRechnungen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void init()
    {
        m_db = std::make_unique<TTestDataModule>(QString(), kRgSetup);
        GlobalRefresher->RegisterWndHandle(&m_listener);
        m_listener.Count = 0;
        m_opened.clear();
        BillingEntry::ExecRechKontenForRechnung = [this](QWidget *, int RNr) { m_opened << RNr; };
    }
    void cleanup()
    {
        // Messages the test did not wait for must not count in the next one.
        QCoreApplication::removePostedEvents(&m_listener);
        GlobalRefresher->UnRegisterWndHandle(&m_listener);
        BillingEntry::ExecRechKontenForRechnung = {};
        BillingEntry::ExecRechKonten = {};
        FrontdeskEntry::ExecSelectBuch = {};
        m_db.reset();
    }

    // The list opens on its last row; the sort box reorders and stands on the last row again.
    void OpensOnTheLastRow()
    {
        TdlgRechnungen w;
        w.show();
        QCOMPARE(RgNummern(w), (QList<int> {20, 21, 22}));
        QCOMPARE(w.CurrentRow(), 2);
        Child<QComboBox>(w, "cbSortierung")->setCurrentIndex(9); // "Saldo"
        QCOMPARE(RgNummern(w), (QList<int> {20, 22, 21}));
        QCOMPARE(w.CurrentRow(), 2);
        QCOMPARE(w.Liste().data(w.Liste().index(0, 15), Qt::DisplayRole).toString(),
                 QStringLiteral("Ja"));
        QCOMPARE(w.Liste().data(w.Liste().index(2, 15), Qt::DisplayRole).toString(),
                 QStringLiteral("Nein"));
    }

    // Another window's change is read again but not sent on; the window's own change is told
    // to the others.
    void ReloadsOnTheMessageAndTellsOnlyItsOwnChanges()
    {
        TdlgRechnungen w;
        w.show();
        w.SetCurrentRow(1);
        DDBasic->NewCommand(QStringLiteral("update RECHNUNG set R_NAME1 = 'Neu' where R_NR = 21"))
            ->ExecSQL();
        GlobalRefresher->SendRefreshMsg(nullptr, WM_RECHNUNG_CHANGED, 0, 0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(w.Liste().RowAt(1).Name1, QStringLiteral("Neu"));
        QCOMPARE(w.CurrentRow(), 1);
        QCOMPARE(m_listener.Count, 1); // the test's own message, nothing more

        Click(&w, "pbBearbeiten");
        QCOMPARE(m_opened, QList<int> {21});
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_listener.Count, 2);
    }

    // Marking it printed writes the mark alone: the payment a closing covers stays as stored.
    void PrintedMarkKeepsThePayments()
    {
        TdlgRechnungen w;
        w.show();
        w.SetCurrentRow(1);
        m_db->Env.Msgs().QueueAnswer(mrYes);
        Click(&w, "pbDrucken");
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Wurde die Rechnung ordnungsgemäß gedruckt?")});
        QCOMPARE(RgValue(QStringLiteral("select R_FEST from RECHNUNG where R_NR = 21")).toInt(), 1);
        QCOMPARE(RgValue(QStringLiteral("select count(*) from ZAHLUNG where Z_RNR = 21 and "
                                        "Z_ABSCHLUSS = '{6A2D1F00-0000-4000-8000-0000000000AB}' and "
                                        "Z_GUID = '{6A2D1F00-0000-4000-8000-000000000021}'"))
                     .toInt(),
                 1);
        QCOMPARE(w.Liste().RowAt(1).Fest, true);
        QCOMPARE(w.CurrentRow(), 1);
        // A printed invoice is not asked about again.
        m_db->Env.Msgs().Clear();
        Click(&w, "pbDrucken");
        QVERIFY(m_db->Env.Msgs().Texts().isEmpty());
    }

    void NoMarkWithoutYes()
    {
        TdlgRechnungen w;
        w.show();
        w.SetCurrentRow(1);
        m_db->Env.Msgs().QueueAnswer(mrNo);
        Click(&w, "pbDrucken");
        QCOMPARE(RgValue(QStringLiteral("select R_FEST from RECHNUNG where R_NR = 21")).toInt(), 0);
    }

    // "Stornieren" goes straight to the cancellation: no question offers to delete the invoice,
    // which an invoice always refuses. No keeps the invoice as it is.
    void CancellingAsksNothingAboutDeleting()
    {
        TdlgRechnungen w;
        w.show();
        w.SetCurrentRow(0);
        m_db->Env.Msgs().QueueAnswer(mrNo);
        Click(&w, "pbStornieren");
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {"Soll die gewählte Rechnung storniert und eine Storno-Rechnung "
                              "erzeugt werden ?"});
        QCOMPARE(RgValue(QStringLiteral("select count(*) from RECHNUNG")).toInt(), 3);
        QVERIFY(m_opened.isEmpty());
    }

    // An unprinted invoice is not cancelled: the invoice says why.
    void UnprintedIsNotCancelled()
    {
        TdlgRechnungen w;
        w.show();
        w.SetCurrentRow(1);
        Click(&w, "pbStornieren");
        QVERIFY(m_db->Env.Msgs().Texts().last().startsWith(
            QStringLiteral("Die Rechnung ist noch nicht gedruckt (abgerechnet) !")));
        QCOMPARE(RgValue(QStringLiteral("select count(*) from RECHNUNG")).toInt(), 3);
    }

    // A button on an empty list says what is missing and does nothing.
    void EmptyListButtons_data()
    {
        QTest::addColumn<QString>("button");
        for (const char *b : {"pbBearbeiten", "pbDrucken", "pbStornieren"})
            QTest::newRow(b) << QString::fromLatin1(b);
    }
    void EmptyListButtons()
    {
        QFETCH(QString, button);
        GlobalRefresher->UnRegisterWndHandle(&m_listener);
        m_db.reset();
        m_db = std::make_unique<TTestDataModule>();
        GlobalRefresher->RegisterWndHandle(&m_listener);
        TdlgRechnungen w;
        w.show();
        QCOMPARE(w.Liste().Count(), 0);
        Click(&w, button.toLatin1().constData());
        QCOMPARE(m_db->Env.Msgs().Texts(),
                 QStringList {QStringLiteral("Bitte wählen Sie zuerst eine Rechnung aus.")});
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(RgValue(QStringLiteral("select count(*) from RECHNUNG")).toInt(), 0);
    }

    // New and walk-in invoices go to the billing dialog; the chosen booking is handed on.
    void NewInvoicesGoToTheBillingDialog()
    {
        QList<int> buchungen;
        BillingEntry::ExecRechKonten = [&](QWidget *, int BuchNr, bool) { buchungen << BuchNr; };
        int wahl = -1;
        FrontdeskEntry::ExecSelectBuch = [&](QWidget *, const TDateTime &) { return wahl; };
        TdlgRechnungen w;
        w.show();
        Click(&w, "pbNeu"); // nothing chosen
        wahl = 7;
        Click(&w, "pbNeu");
        Click(&w, "pbPassant");
        QCOMPARE(buchungen, (QList<int> {7, 0}));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_listener.Count, 2);
    }

private:
    std::unique_ptr<TTestDataModule> m_db;
    TRgListener m_listener;
    QList<int> m_opened;
};

QTEST_MAIN(TestDlgRechnungen)
#include "tst_dlgrechnungen.moc"
