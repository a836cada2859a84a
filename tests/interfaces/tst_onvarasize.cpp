// Large answers of the portal: read and stored while the window keeps turning in each phase,
// and not read beyond the bound or when they cannot be unpacked.

#include "interfaces/onvarasyncfixtures.h"

GASTRION_DB_TEST

class TestOnvaraSize : public QObject
{
    Q_OBJECT

private slots
    : // A large answer is read and stored while the window's event loop keeps turning: the raw
    // pass and every 20,000th statement wait on the worker until the loop has turned.
    void largeAnswersLeaveTheWindowTurning_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("999,000 empty rows behind 25 MB of a comment") << S("comment");
        QTest::newRow("behind 25 MB of whitespace") << S("whitespace");
        QTest::newRow("behind 25 MB of letters") << S("letters");
        QTest::newRow("a real answer of 21.5 MB") << S("real");
    }
    void largeAnswersLeaveTheWindowTurning()
    {
        QFETCH(QString, shape);
        const bool real = shape == u"real";
        // A padded answer's rows store nothing: what it costs is read once, on SQLite.
        if (!real && TestOnPostgres())
            QSKIP("reading an answer touches no database");
        const qsizetype padding = 25 * 1024 * 1024;
        const QByteArray answer = shape == u"comment"
            ? OvPadded("<!--" + QByteArray(padding, 'x') + "-->")
            : shape == u"whitespace" ? OvPadded(QByteArray(padding, ' '))
            : shape == u"letters"    ? OvPadded(QByteArray(padding, 'x'))
                                     : OvRealShapedOnce();
        if (real)
            QVERIFY(answer.size() > 21 * 1024 * 1024 && answer.size() < 22 * 1024 * 1024);
        QStringList setup = kOvSyncQuiet;
        // Reservations waiting for the portal, among those it acknowledges.
        for (int i = 1; i <= 3; ++i)
            setup << S("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_ID, "
                       "RES_OVSTATUS) values (%1, 1, '2026-05-01 00:00:00', "
                       "'2026-05-03 00:00:00', %2, 1)")
                         .arg(i)
                         .arg(i * 28000);
        TTestDataModule m(QString(), setup);
        QThread *const window = QThread::currentThread();
        std::atomic<int> ticks {0};
        QTimer ticker;
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();
        // On the worker: true once the window's loop has turned three times more.
        const auto loopTurns = [&] { return OnvaraTest::WindowLoopTurned(ticks); };
        QThread *parseThread = nullptr;
        bool turnedInParse = false, turnedInStore = true;
        SetPartnerAnswerPassHook([&] {
            parseThread = QThread::currentThread();
            turnedInParse = parseThread != window && loopTurns();
        });
        // Every 20,000th statement, from the first on.
        int statements = 0;
        BeforeSqlStatement = [&](const QString &) {
            if (statements++ % 20000 == 0)
                turnedInStore = turnedInStore && QThread::currentThread() != window && loopTurns();
        };
        TOnvaraSync sync(m.Conn(), OvAccount());
        bool accepted = false;
        try {
            accepted = sync.ApplyAnswer(answer);
        } catch (const std::exception &e) {
            QWARN(e.what());
        }
        SetPartnerAnswerPassHook(nullptr);
        BeforeSqlStatement = nullptr;
        QVERIFY(accepted);
        QVERIFY(parseThread && parseThread != window);
        QVERIFY(turnedInParse);
        QVERIFY(turnedInStore);
        if (real) {
            QVERIFY(statements > 84000);
            QCOMPARE(OvScalar(S("select count(*) from RES where RES_OVSTATUS = 0")).toInt(), 3);
            QCOMPARE(OvScalar(S("select count(*) from ONVAONLBUCH")).toInt(), 256);
            QCOMPARE(OvScalar(S("select count(*) from ONVAONLRES")).toInt(), 512);
            QCOMPARE(CountOVBookings(m.Conn()), 256);
        } else {
            QCOMPARE(OvScalar(S("select count(*) from RES where RES_OVSTATUS = 1")).toInt(), 3);
        }
    }

    // A whole run with the portal leaves the window's event loop turning in each phase: while
    // the answer comes in, while it is read, while it is stored and when it is stored, the
    // worker waits until the loop has turned; and the run says how far it is.
    void runLeavesTheWindowTurningInEachPhase()
    {
        const QByteArray &answer = OvRealShapedOnce();
        TTestDataModule m(QString(), OvWaitingReservations(84000));
        TPortalPeer peer([&](const QByteArray &) { return answer; });
        m.Db->Exec({OvPortalRow(peer.Host())});
        QThread *const window = QThread::currentThread();
        TOnvaraProgress progress;
        std::atomic<int> ticks {0};
        QMap<int, QString> shown; // the first text the window saw in each phase
        QTimer ticker;
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!shown.contains(progress.Phase()))
                shown[progress.Phase()] = OnvaraProgressText(progress);
            ++ticks;
        });
        ticker.start();
        const auto loopTurns = [&] { return OnvaraTest::WindowLoopTurned(ticks); };
        // Written on the workers one after the other, read when they have ended.
        QMap<int, bool> turned;
        SetOnvaraStepHook([&](const TOnvaraProgress &p) {
            const int phase = p.Phase();
            if (turned.contains(phase)
                && !(phase == TOnvaraProgress::Storing && p.RowsStored() % 20000 == 0))
                return;
            turned[phase]
                = turned.value(phase, true) && QThread::currentThread() != window && loopTurns();
        });
        TOnvaraSync::TResult r;
        try {
            r = RunOnvaraTransfer(30, nullptr, &progress);
        } catch (const std::exception &e) {
            QWARN(e.what());
        }
        SetOnvaraStepHook(nullptr);
        QVERIFY(r.Accepted);
        const QList<int> phases
            = {TOnvaraProgress::Sending, TOnvaraProgress::Receiving, TOnvaraProgress::Reading,
               TOnvaraProgress::Storing, TOnvaraProgress::Stored};
        for (int phase : phases)
            QVERIFY2(turned.value(phase), qPrintable(S("phase %1").arg(phase)));
        QCOMPARE(shown.value(TOnvaraProgress::Sending),
                 S("Onvara-Abgleich: Anfrage gesendet, warte auf die Antwort …"));
        QVERIFY2(shown.value(TOnvaraProgress::Receiving).endsWith(S(" von 21,5 MB empfangen")),
                 qPrintable(shown.value(TOnvaraProgress::Receiving)));
        QCOMPARE(shown.value(TOnvaraProgress::Reading),
                 S("Onvara-Abgleich: Antwort wird gelesen …"));
        QVERIFY2(
            shown.value(TOnvaraProgress::Storing).endsWith(S(" von 85.024 Zeilen gespeichert")),
            qPrintable(shown.value(TOnvaraProgress::Storing)));
        QCOMPARE(shown.value(TOnvaraProgress::Stored),
                 S("Onvara-Abgleich: 85.024 Zeilen gespeichert"));
        QCOMPARE(progress.RowsStored(), 85024);
        QCOMPARE(OvStoredOf(), S("3/256/256/512/256"));
    }

    // The portal's answer is read as it arrives, at most 32 MB after decompression.
    void answerBeyondTheBoundIsNotRead_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<bool>("noLength");
        QTest::addColumn<bool>("refused");
        const qint64 mb = 1024 * 1024;
        const QByteArray tenMB = OvAnswer(S("<G>%1</G>").arg(QString(10 * mb, u'x')));
        QTest::newRow("10 MB") << QByteArray() << tenMB << qint64(0) << false << false;
        QTest::newRow("length of 64 MB")
            << QByteArray() << QByteArray() << 64 * mb << false << true;
        QTest::newRow("64 MB without length")
            << QByteArray() << QByteArray() << 64 * mb << true << true;
        QTest::newRow("compressed, expands to 40 MB")
            << QByteArray("deflate") << qCompress(QByteArray(40 * mb, ' '), 9).mid(4) << qint64(0)
            << false << true;
    }

    // A compressed answer that cannot be unpacked is named as such; its fragment is not read.
    void failedUnpackingIsNamed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString failed = S("Die Antwort des Onvara-Portals konnte nicht entpackt und gelesen "
                                 "werden (fehlerhaft oder entpackt größer als 32 MB); es wurde "
                                 "nichts übernommen. Bitte wenden Sie sich an den Betreiber des "
                                 "Onvara-Portals.");
        const QByteArray faulty("\x78\x01\xff\xff\xff\xff");
        QTest::newRow("a bomb of 128 MB") << DeflateBomb(128 * 1024 * 1024) << 200 << failed;
        QTest::newRow("faulty") << faulty << 200 << failed;
        QTest::newRow("faulty, status 503")
            << faulty << 503 << S("antwortet mit dem HTTP-Status 503.");
    }
    void failedUnpackingIsNamed()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        TLoopbackPeer peer(false);
        TLoopbackPeer::TAnswer answer;
        answer.Status = status;
        answer.Body = body;
        answer.ContentEncoding = "deflate";
        peer.Queue(answer);
        TTestDataModule m;
        TOnvaraSync sync(m.Conn(), OvAccount(S("127.0.0.1:%1").arg(peer.Port())));
        try {
            sync.Post("<q/>");
            QFAIL("the answer was read");
        } catch (const EGastrionError &e) {
            QVERIFY2(e.Message().endsWith(message), qPrintable(e.Message()));
        }
    }
    void answerBeyondTheBoundIsNotRead()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(qint64, filler);
        QFETCH(bool, noLength);
        QFETCH(bool, refused);
        TLoopbackPeer peer(false);
        TLoopbackPeer::TAnswer answer;
        answer.Body = body;
        answer.ContentEncoding = encoding;
        answer.Filler = filler;
        answer.NoLength = noLength;
        peer.Queue(answer);
        TTestDataModule m;
        TOnvaraSync sync(m.Conn(), OvAccount(S("127.0.0.1:%1").arg(peer.Port())));
        try {
            const QByteArray read = sync.Post("<q/>");
            QVERIFY(!refused);
            QVERIFY(read == body);
        } catch (const EGastrionError &e) {
            QVERIFY2(refused, qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(S("ist größer als 32 MB")), qPrintable(e.Message()));
        }
        if (filler > 0) {
            // The peer sees the connection ended by the program; how much it could hand over
            // before depends on the machine's load, as Qt's network thread reads ahead.
            QTRY_VERIFY(peer.LastSent().Ended);
        }
    }
};

QTEST_GUILESS_MAIN(TestOnvaraSize)
#include "tst_onvarasize.moc"
