#include "booking/buchungspeicher.h"
#include "booking/channelmanagerswitch.h"
#include "booking/telverbuch.h"
#include "booking/ui/bookinginstall.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/mwst.h"
#include "foundation/settings/interfacesettings.h"

#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <stdexcept>

GASTRION_DB_TEST

namespace {

// What the link saw; static, since the maker outlives a test function.
QStringList Log;

QString LayerState()
{
    return DDBasic && Mwst && CurrencyCalc ? QStringLiteral(" inside the layer")
                                           : QStringLiteral(" outside the layer");
}

// A link that notes when it is made and freed, and whether the data module's own objects stood
// then, and the check-outs it is told of.
class TProbeLink : public TTelVerbuch
{
public:
    TProbeLink() { Log << QStringLiteral("made") + LayerState(); }
    ~TProbeLink() override { Log << QStringLiteral("freed") + LayerState(); }
    bool CheckOut(int ObjNr) override
    {
        Log << QStringLiteral("check-out %1").arg(ObjNr);
        return true;
    }
};

// Runs the call on a thread of its own and hands back its answer.
template<class F> auto OnWorker(F call)
{
    decltype(call()) answer {};
    std::unique_ptr<QThread> worker(QThread::create([&] { answer = call(); }));
    worker->start();
    worker->wait();
    return answer;
}

} // namespace

class TestBookingInstall : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        ResetBookingEntries();
        SetTelVerbuchMaker(nullptr);
        Log.clear();
    }

    void linkLivesWithTheDataModule()
    {
        SKIP_WITHOUT_DATABASE();
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("insert into MANDANT (M_NR) values (1)")});
        SetTelVerbuchMaker([] { return std::make_unique<TProbeLink>(); });
        InstallBookingEntries();
        TTelVerbuch *const none = &TelVerbuch();
        TelVerbuch().CheckOut(1); // nothing is built: the link that does nothing answers
        QVERIFY(Log.isEmpty());

        TDM dm(db.DataDir());
        TDM *const previous = DM;
        DM = &dm;
        const auto restore = qScopeGuard([&] {
            dm.DMDestroy();
            DM = previous;
        });
        QVERIFY(dm.DMCreate());
        QCOMPARE(Log, QStringList({"made inside the layer"}));
        QVERIFY(&TelVerbuch() != none);
        TelVerbuch().CheckOut(7);
        QCOMPARE(Log.last(), QStringLiteral("check-out 7"));

        Log.clear();
        dm.DMDestroy();
        dm.DMDestroy(); // twice frees nothing twice
        QCOMPARE(Log, QStringList({"freed inside the layer"}));
        // Freed: a caller reaches the link that does nothing, never the freed one.
        QCOMPARE(&TelVerbuch(), none);
        TelVerbuch().CheckOut(8);
        QCOMPARE(Log.size(), 1);

        // A rebuild makes a new link.
        QVERIFY(dm.DMCreate());
        QCOMPARE(Log.last(), QStringLiteral("made inside the layer"));
        QVERIFY(&TelVerbuch() != none);
    }

    // A maker handed in after the data module made the link (the bookings install before
    // billing at every start) replaces the link made; one installed by hand stays.
    void laterMakerReplacesTheLinkMade()
    {
        SKIP_WITHOUT_DATABASE();
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.Exec({QStringLiteral("insert into MANDANT (M_NR) values (1)")});
        InstallBookingEntries();
        TDM dm(db.DataDir());
        TDM *const previous = DM;
        DM = &dm;
        const auto restore = qScopeGuard([&] {
            dm.DMDestroy();
            DM = previous;
        });
        QVERIFY(dm.DMCreate());
        QVERIFY(Log.isEmpty());
        SetTelVerbuchMaker([] { return std::make_unique<TProbeLink>(); });
        QCOMPARE(Log, QStringList({"made inside the layer"}));
        TelVerbuch().CheckOut(4);
        QCOMPARE(Log.last(), QStringLiteral("check-out 4"));

        SetTelVerbuch(std::make_unique<TTelVerbuch>());
        SetTelVerbuchMaker([] { return std::make_unique<TProbeLink>(); });
        TelVerbuch().CheckOut(5);
        QCOMPARE(Log.last(), QStringLiteral("freed inside the layer"));
    }

    void linkInstalledByHandReplacesTheCurrentOne()
    {
        TTelVerbuch *const none = &TelVerbuch();
        QVERIFY(!SetTelVerbuch(std::make_unique<TProbeLink>()));
        TelVerbuch().CheckOut(3);
        QCOMPARE(Log.last(), QStringLiteral("check-out 3"));
        std::unique_ptr<TTelVerbuch> replaced = SetTelVerbuch(nullptr);
        QVERIFY(dynamic_cast<TProbeLink *>(replaced.get()));
        QCOMPARE(&TelVerbuch(), none);
    }

    void channelManagerSwitch_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("on");
        QTest::newRow("no settings") << false << true << false;
        QTest::newRow("switched off") << true << false << false;
        QTest::newRow("switched on") << true << true << true;
    }
    void channelManagerSwitch()
    {
        QFETCH(bool, settings);
        QFETCH(bool, active);
        QFETCH(bool, on);
        TTestEnvironment env;
        THotelSpiderConfig config;
        config.Active = active;
        AppConfig->HotelSpider = settings ? &config : nullptr;
        InstallBookingEntries();
        QVERIFY(TBuchungSpeicher::ChannelManagerActive);
        QCOMPARE(TBuchungSpeicher::ChannelManagerActive(), on);
        // A save on a worker sees what the main thread took.
        QCOMPARE(OnWorker([] { return TBuchungSpeicher::ChannelManagerActive(); }), on);

        // A change counts once the main thread has taken it.
        config.Active = !active;
        UpdateChannelManagerSwitch();
        QCOMPARE(TBuchungSpeicher::ChannelManagerActive(), settings && !active);
        AppConfig->HotelSpider = nullptr;
        UpdateChannelManagerSwitch();
        QVERIFY(!TBuchungSpeicher::ChannelManagerActive());

        ResetBookingEntries();
        QVERIFY(!TBuchungSpeicher::ChannelManagerActive);
    }

    void workerMayNotTakeTheSettings()
    {
        TTestEnvironment env;
        const bool refused = OnWorker([] {
            try {
                UpdateChannelManagerSwitch();
            } catch (const std::logic_error &) {
                return true;
            }
            return false;
        });
        QVERIFY(refused);
    }
};

QTEST_MAIN(TestBookingInstall)
#include "tst_bookinginstall.moc"
