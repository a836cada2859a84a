#include "app/appexit.h"
#include "app/powerhandler.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/inifile.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

const QString kOpenFailed = QStringLiteral("Fehler beim Öffnen der Datenbank: ");

void WriteDatabaseKey(const QString &key, const QString &value)
{
    TIniFile ini(DM->IniFileName());
    ini.WriteString(QStringLiteral("DATABASE"), key, value);
    QVERIFY(ini.Save());
}

// The database as one on another computer: the test server is reached by the loop-back host
// name, which does not count as this computer.
void MakeServerRemote()
{
    if (!TestOnPostgres())
        return; // the embedded file never names this computer
    QString server = DM->Settings.SERVER;
    server.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    WriteDatabaseKey(QStringLiteral("SERVER"), server);
    DM->cnMainBeforeConnect();
    QVERIFY(!DM->DBIsLocal());
}

void MakeServerLocal()
{
    // Nothing is opened while the server counts as local, so the setting need not reach the file.
    if (!TestOnPostgres())
        DM->Settings.SERVER = QStringLiteral("127.0.0.1");
    QVERIFY(DM->DBIsLocal());
}

} // namespace

class TestPowerHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void cleanup() { ClearAppEndRequest(); }

    void remoteLayerIsTornDownAndRebuilt()
    {
        TTestDataModule data;
        MakeServerRemote();
        TPowerHandler power(*DM);

        power.PrepareForSleep(true);
        QVERIFY(!DM->Built() && !DM->Connected() && !DDBasic);
        power.PrepareForSleep(true); // a repeated notice frees nothing twice
        QVERIFY(!DM->Built());

        power.PrepareForSleep(false);
        QVERIFY(DM->Built() && DM->Connected() && DDBasic);
        QVERIFY(data.Env.Msgs().Requests().isEmpty());
        QVERIFY(!AppEndRequested());
    }

    void localServerKeepsItsLayer()
    {
        TTestDataModule data;
        MakeServerLocal();
        TPowerHandler power(*DM);
        const TDDBasic *before = DDBasic;

        power.PrepareForSleep(true);
        QVERIFY(DM->Built() && DM->Connected());
        power.PrepareForSleep(false);
        QCOMPARE(DDBasic, before);
        QVERIFY(data.Env.Msgs().Requests().isEmpty());
    }

    // A wake-up whose suspend notice never arrived leaves the built layer as it is.
    void resumeWithoutSuspendBuildsNothingTwice()
    {
        TTestDataModule data;
        MakeServerRemote();
        TPowerHandler power(*DM);
        const TDDBasic *before = DDBasic;

        power.PrepareForSleep(false);
        QCOMPARE(DDBasic, before);
        QVERIFY(DM->Built() && DM->Connected());
    }

    void failedRebuildEndsTheProgram()
    {
        TTestDataModule data;
        MakeServerRemote();
        TPowerHandler power(*DM);
        power.PrepareForSleep(true);
        WriteDatabaseKey(QStringLiteral("DATABASE"), QStringLiteral("verschwunden"));

        power.PrepareForSleep(false);
        QVERIFY(!DM->Built());
        QCOMPARE(data.Env.Msgs().Requests().size(), 1);
        QVERIFY(data.Env.Msgs().Texts().first().startsWith(kOpenFailed));
        QVERIFY(AppEndRequested());
    }
};

QTEST_GUILESS_MAIN(TestPowerHandler)
#include "tst_powerhandler.moc"
