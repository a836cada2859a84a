// A run with the portal on loopback: the exchange itself, a run cancelled in each phase, a
// booking sent again before it is decided, an unreachable portal and the main window's runs.

#include "interfaces/onvarasyncfixtures.h"

// Drives whole runs over a real socket and checks them from both ends. Each test fills a test
// database, points the ONVARA row at a loopback address and starts a run through RunOnvaraTransfer
// or OnvaraTransferFromMain. It then compares the stored rows, the requests the peer kept and the
// count in AppConfig->NewOVBookings. The peer has to exist before the ONVARA row is written,
// because its port is part of the host. RunOnvaraTransfer reports a failed or cancelled run by
// exception, while the main window's call turns a failure into a message and swallows a cancel.
GASTRION_DB_TEST

class TestOnvaraRun : public QObject
{
    Q_OBJECT

private slots
    : // A run cancelled in any phase before its store is committed stores nothing, and the next
    // run is whole; cancelled after the commit, the run is whole.
    void cancelledRunStoresNothing_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("stored");
        QTest::newRow("while sending") << int(TOnvaraProgress::Sending) << false;
        QTest::newRow("while receiving") << int(TOnvaraProgress::Receiving) << false;
        QTest::newRow("while reading") << int(TOnvaraProgress::Reading) << false;
        QTest::newRow("while storing") << int(TOnvaraProgress::Storing) << false;
        // Here the cancel comes too late: the data is committed, so the run returns its result
        // instead of throwing.
        QTest::newRow("after the store") << int(TOnvaraProgress::Stored) << true;
    }
    void cancelledRunStoresNothing()
    {
        QFETCH(int, phase);
        QFETCH(bool, stored);
        // 30 acknowledgements, then 4 guests, bookings and 8 room lines.
        static const QByteArray answer = OnvaraTest::ShapedAnswer(30, 4);
        // Three reservations wait for the portal, with the ids 10, 20 and 30, all among the 30 the
        // answer acknowledges.
        TTestDataModule m(QString(), OvWaitingReservations(30));
        TPortalPeer peer([&](const QByteArray &) { return answer; });
        m.Db->Exec({OvPortalRow(peer.Host())});
        // A count that neither outcome produces by itself: a stored run sets it to 4, so a 7
        // afterwards shows it was not refreshed.
        AppConfig->NewOVBookings = 7;
        TOnvaraProgress progress;
        // In the store, once the acknowledgements and two guests are written.
        SetOnvaraStepHook([&](const TOnvaraProgress &p) {
            // Storing is reported many times, so the row count picks one moment: 30
            // acknowledgements + 2 guests = 32. At that point the transaction holds both kinds of
            // rows, and the rollback has to undo both.
            if (p.Phase() == phase && (phase != TOnvaraProgress::Storing || p.RowsStored() == 32))
                progress.Cancel();
        });
        bool cancelled = false;
        try {
            QVERIFY(RunOnvaraTransfer(5, nullptr, &progress).Accepted);
        } catch (const ESilentAbort &) {
            // A cancelled run leaves by ESilentAbort, so the check of Accepted above is reached
            // only if the run came to its end.
            cancelled = true;
        }
        // The hook is global and refers to locals of this test, so it has to go before they do,
        // and before the second run.
        SetOnvaraStepHook(nullptr);
        // Proves that the chosen phase was really reached. Without it the row cancelled after the
        // store would pass even if the hook never fired.
        QVERIFY(progress.Cancelled());
        QCOMPARE(cancelled, !stored);
        // The parts are acknowledged reservations, guests, bookings, room lines and the count of
        // new bookings. After a rollback the four stored figures are 0 and the count is still the
        // 7 from above.
        QCOMPARE(OvStoredOf(), stored ? S("3/4/4/8/4") : S("0/0/0/0/7"));
        QCOMPARE(OvScalar(S("select count(*) from RES where RES_OVSTATUS = 1")).toInt(),
                 stored ? 0 : 3);
        // The next run is whole.
        const TOnvaraSync::TResult again = RunOnvaraTransfer(5);
        QVERIFY(again.Accepted);
        // The same answer arrives a second time here. If the first run was committed, its rows are
        // met again and must not be doubled, so the figures are the same in every case.
        QCOMPARE(OvStoredOf(), S("3/4/4/8/4"));
        // A committed run has its acknowledgements, so nothing is left to send. After a cancelled
        // one all three reservations are still marked and go out again.
        QCOMPARE(OvSent(peer.Requests.last(), kOvIds),
                 stored ? QString() : S("Reservations:10,20,30"));
    }

    // A run of the main window cancelled there says nothing, and leaves a streak of failing
    // runs as it was.
    void cancelledRunFromTheMainWindowSaysNothing()
    {
        TTestDataModule m(QString(), OvWaitingReservations(30));
        TPortalPeer peer([](const QByteArray &) { return OnvaraTest::ShapedAnswer(30, 0); });
        m.Db->Exec({OvPortalRow(peer.Host())});
        // The cancel is set before the run starts, so it takes effect at the run's first check for
        // it.
        const auto cancelled = [] {
            TOnvaraProgress progress;
            progress.Cancel();
            OnvaraTransferFromMain(&progress);
        };
        const auto setHost = [&](const QString &host) {
            m.Db->Exec({S("update ONVARA set OV_Host = '%1'").arg(host)});
        };
        cancelled();
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        // The cancelled run has acknowledged nothing; the plain run after it clears all three
        // marks, which shows that the setup itself works.
        QCOMPARE(OvScalar(S("select count(*) from RES where RES_OVSTATUS = 1")).toInt(), 3);
        OnvaraTransferFromMain();
        QCOMPARE(OvScalar(S("select count(*) from RES where RES_OVSTATUS = 1")).toInt(), 0);
        // A blank host makes the run fail without any network, which starts a streak with its one
        // message.
        setHost(S(" "));
        OnvaraTransferFromMain();
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        setHost(peer.Host());
        // Cancelled between two failures, with a host that would answer. If this counted as a
        // success, the streak would end and the next failure would show a second message.
        cancelled();
        setHost(S(" "));
        OnvaraTransferFromMain();
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        // A run that goes through ends the streak.
        setHost(peer.Host());
        OnvaraTransferFromMain();
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
    }

    // A whole run against a portal on loopback that echoes what it gets and adds a booking.
    void runExchangesWithThePortal()
    {
        // Addresses 3 and 4 wait with sync status 1 and the season with 2; both values make a row
        // go out, as the request checked below shows.
        TTestDataModule m(
            QString(),
            QStringList(kOvSyncQuiet)
                << OvInsertAnreden(3, 4, 1)
                << S("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL, SS_OVSTATUS) values "
                     "(2, '2026-01-01 00:00:00', '2026-03-31 00:00:00', 'W', 2)"));
        TPortalPeer peer([](const QByteArray &request) {
            // Echo every outgoing row, add one online booking with a confirmed room line.
            QString data;
            // Counts the groups from 0, since the portal's own rows are added by the group's
            // position.
            int n = 0;
            for (const TOvGroup &g : OvGroups(request)) {
                data += S("<%1>").arg(g.Name);
                for (const auto &r : g.Rows) {
                    data += S("<R>");
                    // The values are escaped again, as a bare & or < in them would break the
                    // answer's XML.
                    for (auto it = r.begin(); it != r.end(); ++it)
                        data += S("<%1>%2</%1>").arg(it.key(), it.value().toHtmlEscaped());
                    data += S("</R>");
                }
                if (n == 9)
                    data += S("<R><OVOK_ID>3</OVOK_ID><OVOK_NAME1>Gast</OVOK_NAME1>"
                              "<OVOK_OVSTATUS>1</OVOK_OVSTATUS><OVOK_OVGUID>{K-3}</OVOK_OVGUID>"
                              "</R>");
                if (n == 10)
                    data += S("<R><OVOB_ID>5</OVOB_ID><OVOB_KND>3</OVOB_KND><OVOB_STATUS>0"
                              "</OVOB_STATUS><OVOB_OVSTATUS>1</OVOB_OVSTATUS><OVOB_OVGUID>{B-5}"
                              "</OVOB_OVGUID></R>");
                if (n == 11)
                    data += S("<R><OVOR_ID>8</OVOR_ID><OVOR_BUCH>5</OVOR_BUCH><OVOR_BEST>1"
                              "</OVOR_BEST><OVOR_OVSTATUS>1</OVOR_OVSTATUS><OVOR_OVGUID>{R-8}"
                              "</OVOR_OVGUID></R>");
                data += S("</%1>").arg(g.Name);
                ++n;
            }
            return OvAnswer(data);
        });
        m.Db->Exec({S("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Host, OV_Path, OV_Interval, "
                      "OV_Active, OV_SSL) values (1, 'hotel ', ' geheim', '%1', '/onvara/sync', "
                      "5, 1, 0)")
                        .arg(peer.Host())});
        const TOnvaraSync::TResult r = RunOnvaraTransfer(5);
        QVERIFY(r.Accepted);
        // Exactly one request went over the wire, and byte for byte the one the result reports.
        QCOMPARE(peer.Requests, QList<QByteArray> {r.Request});
        QCOMPARE(peer.RequestLines, QList<QByteArray> {"POST /onvara/sync HTTP/1.1"});
        QCOMPARE(OvSent(r.Request, kOvIds), S("Addresses:3,4 Seasons:2"));
        // The echoed rows come back as acknowledgements, and these set the sync status to 0.
        QCOMPARE(OvScalar(S("select count(*) from ANREDE where ANR_OVSTATUS <> 0")).toInt(), 0);
        QCOMPARE(OvScalar(S("select SS_OVSTATUS from SAISON")).toInt(), 0);
        QCOMPARE(AppConfig->NewOVBookings, 1);
        // The next run has nothing left to send.
        const TOnvaraSync::TResult again = RunOnvaraTransfer(5);
        // Neither the acknowledged rows nor the booking just received go out. The portal delivers
        // that booking again, and it still stands once in the table.
        QCOMPARE(OvSent(again.Request, kOvIds), QString());
        QCOMPARE(OvScalar(S("select count(*) from ONVAONLBUCH")).toInt(), 1);
    }

    // A portal booking the portal sends again before reception has decided on it stays open
    // with the portal's newer data: it is counted, taken over as it now stands, and the portal
    // learns of it.
    void portalBookingSentAgainBeforeItIsDecided_staysOpen_data()
    {
        QTest::addColumn<QString>("from"); // text of the first delivery replaced in the second
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("open");
        QTest::addColumn<QString>("lines"); // OVOR_ID:OVOR_BEST:departure day after the second
        QTest::newRow("unchanged") << QString() << QString() << 1 << S("8:1:03.05.,9:1:02.05.");
        QTest::newRow("a room line changed")
            << S("<OVOR_ABREISE>2027-05-03 00:00:00") << S("<OVOR_ABREISE>2027-05-06 00:00:00") << 1
            << S("8:1:06.05.,9:1:02.05.");
        QTest::newRow("a room line set to 0")
            << S("<OVOR_BEST>1</OVOR_BEST><OVOR_OVSTATUS>1</OVOR_OVSTATUS><OVOR_OVGUID>{R-9}")
            << S("<OVOR_BEST>0</OVOR_BEST><OVOR_OVSTATUS>1</OVOR_OVSTATUS><OVOR_OVGUID>{R-9}") << 1
            << S("8:1:03.05.,9:0:02.05.");
        QTest::newRow("room lines and booking sent with sync status 0")
            << S("<OVOR_OVSTATUS>1</OVOR_OVSTATUS>") << S("<OVOR_OVSTATUS>0</OVOR_OVSTATUS>") << 1
            << S("8:1:03.05.,9:1:02.05.");
        // This text stands in both room lines. With none left at 1 the booking no longer counts as
        // open.
        QTest::newRow("every room line set to 0")
            << S("<OVOR_BEST>1</OVOR_BEST>") << S("<OVOR_BEST>0</OVOR_BEST>") << 0
            << S("8:0:03.05.,9:0:02.05.");
    }
    void portalBookingSentAgainBeforeItIsDecided_staysOpen()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, open);
        QFETCH(QString, lines);
        TTestDataModule m(QString(), QStringList(kOvSyncQuiet) << kBookingSetup);
        // %1 is the line's id and also part of its GUID, %2 the room type, %3 the departure.
        // arg(8) fills both places of %1 first, then the call with two values fills %2 and %3.
        const QString line
            = S("<R><OVOR_ID>%1</OVOR_ID><OVOR_BUCH>5</OVOR_BUCH><OVOR_OBJTYP>%2"
                "</OVOR_OBJTYP><OVOR_ANREISE>2027-05-01 00:00:00</OVOR_ANREISE>"
                "<OVOR_ABREISE>%3</OVOR_ABREISE><OVOR_ERW>2</OVOR_ERW><OVOR_PREIS>80"
                "</OVOR_PREIS><OVOR_STATUS>0</OVOR_STATUS><OVOR_BEST>1</OVOR_BEST>"
                "<OVOR_OVSTATUS>1</OVOR_OVSTATUS><OVOR_OVGUID>{R-%1}</OVOR_OVGUID></R>");
        // Groups are told apart by position, not by name: nine empty ones stand in front, then
        // guests, bookings and room lines.
        const QString first
            = S("<G/><G/><G/><G/><G/><G/><G/><G/><G/>"
                "<K><R><OVOK_ID>3</OVOK_ID><OVOK_NAME1>Gast</OVOK_NAME1><OVOK_OVSTATUS>1"
                "</OVOK_OVSTATUS><OVOK_OVGUID>{K-3}</OVOK_OVGUID></R></K>"
                "<B><R><OVOB_ID>5</OVOB_ID><OVOB_KND>3</OVOB_KND><OVOB_STATUS>0</OVOB_STATUS>"
                "<OVOB_OVSTATUS>1</OVOB_OVSTATUS><OVOB_OVGUID>{B-5}</OVOB_OVGUID></R></B><L>")
            + line.arg(8).arg(S("DZ"), S("2027-05-03 00:00:00"))
            + line.arg(9).arg(S("EZ"), S("2027-05-02 00:00:00")) + S("</L>");
        QString second = first;
        if (!from.isEmpty()) {
            // A text that no longer matches the template would silently turn the case into the
            // unchanged one.
            QVERIFY(second.contains(from));
            second.replace(from, to);
        }
        // This case sends the booking itself with sync status 0 as well, so nothing in the second
        // delivery is marked as new.
        if (from == u"<OVOR_OVSTATUS>1</OVOR_OVSTATUS>")
            second.replace(S("<OVOB_OVSTATUS>1</OVOB_OVSTATUS>"),
                           S("<OVOB_OVSTATUS>0</OVOB_OVSTATUS>"));
        int n = 0;
        TPortalPeer peer([&](const QByteArray &request) {
            ++n;
            if (n == 1)
                return OvAnswer(first);
            if (n == 2)
                return OvAnswer(second);
            // Then the portal echoes what it receives.
            QString data;
            for (const TOvGroup &g : OvGroups(request)) {
                data += S("<G>");
                for (const auto &r : g.Rows) {
                    data += S("<R>");
                    for (auto it = r.begin(); it != r.end(); ++it)
                        data += S("<%1>%2</%1>").arg(it.key(), it.value().toHtmlEscaped());
                    data += S("</R>");
                }
                data += S("</G>");
            }
            return OvAnswer(data);
        });
        m.Db->Exec(
            {S("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Host, OV_Path, OV_Interval, "
               "OV_Active, OV_SSL) values (1, 'hotel', 'geheim', '%1', '/onvara/sync', 5, 1, 0)")
                 .arg(peer.Host())});
        QVERIFY(RunOnvaraTransfer(5).Accepted);
        QCOMPARE(AppConfig->NewOVBookings, 1);
        QVERIFY(RunOnvaraTransfer(5).Accepted);
        QCOMPARE(AppConfig->NewOVBookings, open);
        // The count kept in AppConfig has to agree with one taken afresh from the database.
        QCOMPARE(CountOVBookings(m.Conn()), open);
        QStringList got;
        auto q = DDBasic->NewQuery(
            S("select OVOR_ID, OVOR_BEST, OVOR_ABREISE from ONVAONLRES order by OVOR_ID"));
        for (q->Open(); !q->Eof(); q->Next())
            got << S("%1:%2:%3")
                       .arg(q->Field(0).toInt())
                       .arg(q->Field(1).toInt())
                       .arg(VariantToDateTime(q->Field(2)).date().toString(S("dd.MM.")));
        q->Close();
        QCOMPARE(got.join(u','), lines);
        // Even with every room line at 0 the second delivery does not decide the booking.
        QCOMPARE(OvScalar(S("select OVOB_STATUS from ONVAONLBUCH")).toInt(), 0);
        if (open == 0)
            return;
        // The booking stays marked for the portal, even where the portal delivered it with sync
        // status 0.
        QVERIFY(OvScalar(S("select OVOB_OVSTATUS from ONVAONLBUCH")).toInt() > 0);
        // Taken over as the portal last sent it; the next run tells the portal.
        const QList<TOVBooking> listed = LoadOpenOVBookings(m.Conn());
        QCOMPARE(listed.size(), 1);
        TBuchung b;
        QVERIFY(TakeOverOVBooking(listed.first(), b));
        // The expected day comes from the first room line, the one of type DZ:
        // "8:1:06.05.,9:1:02.05." gives "8:1:06.05." and then "06.05.".
        QCOMPARE(
            VariantToDateTime(OvScalar(S("select max(RES_BIS) from RES where RES_OBJTYP = 'DZ'")))
                .date()
                .toString(S("dd.MM.")),
            lines.section(u',', 0, 0).section(u':', 2));
        const TOnvaraSync::TResult back = RunOnvaraTransfer(5);
        const QString sent = OvSent(back.Request, kOvIds);
        // Only the end is compared, because groups sent before these two may carry rows of their
        // own.
        QVERIFY2(sent.endsWith(S("OnlineBookings:5 OnlineReservations:8,9")), qPrintable(sent));
        // Status 1 is the booking taken over; sync status 0 shows that the portal's echo
        // acknowledged it.
        QCOMPARE(
            OvScalar(S("select OVOB_STATUS || '/' || OVOB_OVSTATUS from ONVAONLBUCH")).toString(),
            S("1/0"));
        QCOMPARE(AppConfig->NewOVBookings, 0);
    }

    // A portal that does not answer, or cannot be reached, ends the run with its reason within
    // the bound; nothing is stored and the count is not refreshed.
    void unreachablePortalEndsTheRun_data()
    {
        QTest::addColumn<QString>("peer"); // silent, closed, empty
        QTest::addColumn<QString>("message");
        QTest::newRow("silent") << S("silent") << S("nicht innerhalb von 1 Sekunden");
        QTest::newRow("closed port") << S("closed") << S("Keine Verbindung zum Onvara-Portal");
        QTest::newRow("no host") << S("empty") << S("Bitte tragen Sie den Onvara-Host ein.");
    }
    void unreachablePortalEndsTheRun()
    {
        QFETCH(QString, peer);
        QFETCH(QString, message);
        TTestDataModule m(QString(), OvInsertAnreden(3, 3, 1));
        // This peer takes the request and sends no answer, so the run can end only by its time
        // limit.
        TPortalPeer silent([](const QByteArray &) { return QByteArray(); }, true);
        QString host = silent.Host();
        if (peer == u"closed") {
            // Listening briefly yields a port that was free; the server closes at the end of this
            // block, so the connection is refused.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            host = S("127.0.0.1:%1").arg(probe.serverPort());
        } else if (peer == u"empty") {
            host = S("  ");
        }
        m.Db->Exec(
            {S("insert into ONVARA (OV_Nr, OV_Host, OV_Path) values (1, '%1', '/x')").arg(host)});
        AppConfig->NewOVBookings = 7;
        QElapsedTimer t;
        t.start();
        try {
            // The limit is 1 second, the figure the silent case expects in its message.
            RunOnvaraTransfer(1);
            QFAIL("the run went through");
        } catch (const EGastrionError &e) {
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
        // Ten seconds leave room for a slow machine and still catch a run that waits without its
        // limit.
        QVERIFY2(t.elapsed() < 10000, "the run was not bounded");
        QCOMPARE(AppConfig->NewOVBookings, 7);
        // The address keeps its mark and will be sent by the next run.
        QCOMPARE(OvScalar(S("select ANR_OVSTATUS from ANREDE where ANR_ID = 3")).toInt(), 1);
        // The request did arrive, so this run failed while waiting for the answer and not while
        // connecting.
        if (peer == u"silent")
            QCOMPARE(silent.Requests.size(), 1);
    }

    // Runs from the main window show one message per streak of failures.
    void failingRunsFromTheMainWindowShowOneMessagePerStreak()
    {
        TTestDataModule m(QString(), kOvSyncQuiet);
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const QString closed = S("127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        TPortalPeer peer([](const QByteArray &) { return OvAnswer(QString()); });
        auto setHost = [&](const QString &host) {
            m.Db->Exec({S("delete from ONVARA"),
                        S("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Host) values (1, "
                          "'hotel', 'geheim', '%1')")
                            .arg(host)});
        };
        setHost(closed);
        // Three failures in a row give one message, from the first of them.
        for (int i = 0; i < 3; ++i)
            OnvaraTransferFromMain();
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        setHost(peer.Host());
        OnvaraTransferFromMain();
        setHost(closed);
        OnvaraTransferFromMain();
        OnvaraTransferFromMain();
        // The successful run in between ended the first streak, so the next failure speaks again
        // and the one after it is silent: 1 + 1 = 2.
        QCOMPARE(m.Env.Msgs().Texts().size(), 2);
        QVERIFY(m.Env.Msgs().Texts().last().startsWith(
            S("Der Abgleich mit dem Onvara-Portal ist fehlgeschlagen: ")));
    }
};

// Runs with an event loop but without a GUI application; the messages are read from the test
// environment, not from a window.
QTEST_GUILESS_MAIN(TestOnvaraRun)
#include "tst_onvararun.moc"
