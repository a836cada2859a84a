#include "frmmaintesting.h"

#include "reports/ui/reportsentries.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QTest>

GASTRION_DB_TEST

// The actions wired to what the program already has, on a real database.
class TestFrmMainDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void editorsOpen_data();
    void editorsOpen();
    void infoBoxShowsTheVersions();

private:
    std::unique_ptr<TFrmMain> StartMain();

    std::unique_ptr<TTestDataModule> m_data;
    std::unique_ptr<TScriptedUserDialogs> m_dialogs;
};

void TestFrmMainDb::initTestCase()
{
    SKIP_WITHOUT_DATABASE();
}

void TestFrmMainDb::init()
{
    m_data = std::make_unique<TTestDataModule>();
    QVERIFY(m_data->Dm);
    m_dialogs = std::make_unique<TScriptedUserDialogs>();
    TUserVerw::SetDialogs(m_dialogs.get());
    WriteUserFiles(AppConfig->DirAppData(),
                   {{QStringLiteral("ADMIN"), QStringLiteral("Admin"), {}}});
}

void TestFrmMainDb::cleanup()
{
    TUserVerw::SetDialogs(nullptr);
    m_dialogs.reset();
    m_data.reset();
    ReportsEntry::ReportEngineVersion = {};
}

std::unique_ptr<TFrmMain> TestFrmMainDb::StartMain()
{
    m_dialogs->LoginAnswers = {QStringLiteral("ADMIN")};
    auto w = std::make_unique<TFrmMain>();
    w->StartWaitMs = 0;
    w->show();
    if (!QTest::qWaitFor([&] { return m_dialogs->LoginCalls > 0; }))
        qWarning("no login was shown");
    return w;
}

void TestFrmMainDb::editorsOpen_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::newRow("VAT rates") << "MwStVerwaltung"
                               << "Steuersätze bearbeiten";
    QTest::newRow("currencies") << "Waehrungen"
                                << "Währungen";
    QTest::newRow("hotel data") << "HotelDaten"
                                << "Hoteldaten";
    // Filled by the subsystems' installers.
    QTest::newRow("salutations") << "Anreden"
                                 << "Anreden";
    QTest::newRow("payment types") << "acZahlungsarten"
                                   << "Zahlungsarten";
    QTest::newRow("database optimisation") << "acDBOptimizer"
                                           << "Datenbankoptimierung";
    QTest::newRow("payment list") << "ZahlungsListe"
                                  << "Zahlungsliste";
}

void TestFrmMainDb::editorsOpen()
{
    QFETCH(QString, action);
    QFETCH(QString, caption);
    auto w = StartMain();
    QAction *a = w->Action(action);
    QVERIFY(a->isEnabled());
    QString shown;
    TModalDriver driver([&](QWidget *modal) {
        shown = modal->windowTitle();
        modal->close();
    });
    a->trigger();
    QCOMPARE(shown, caption);
}

void TestFrmMainDb::infoBoxShowsTheVersions()
{
    ReportsEntry::ReportEngineVersion = [] { return QStringLiteral("20.0"); };
    auto w = StartMain();
    QString dbVersion, reportVersion;
    TModalDriver driver([&](QWidget *modal) {
        dbVersion = modal->findChild<QLabel *>(QStringLiteral("lblDBVersion"))->text();
        reportVersion = modal->findChild<QLabel *>(QStringLiteral("lblReportVersion"))->text();
        modal->close();
    });
    w->Action(QStringLiteral("About"))->trigger();
    QVERIFY(dbVersion.endsWith(QStringLiteral("201801")));
    QVERIFY(reportVersion.endsWith(QStringLiteral("20.0")));
}

QTEST_MAIN(TestFrmMainDb)
#include "tst_frmmain_db.moc"
