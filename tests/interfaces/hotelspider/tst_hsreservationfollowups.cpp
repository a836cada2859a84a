#include "interfaces/hotelspider/hsreservationrunfixtures.h"

#include <QTest>

GASTRION_DB_TEST

// What later deliveries of a reservation do after the run that took it, in every order:
// modifications, texts of the inbox, deliveries again.
class TestHSReservationFollowUps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // Every order of book, modify and cancel (C without stays, c with) of one reservation, in one
    // transfer or spread over transfers ("|"): each transfer confirms what it read, nothing is
    // booked twice, and after each the check holds. A delivery without booking that is the
    // reservation itself is booked from its latest state; a modification of a booked one stays the
    // staff's; a cancellation under the reservation's own id removes its reservations, also without
    // room stays, and what follows it in the same answer or later brings none back; one that finds
    // no booking is logged once and stands in the inbox.
    void everyOrderOfDelivery_data()
    {
        QTest::addColumn<QString>("deliveries");
        QTest::addColumn<int>("reservations"); // room reservations left in the booking
        const QList<QPair<const char *, int>> cases
            // In one answer the latest of new and modified decides what is booked.
            = {{"BM", 1},  {"B|M", 2},  {"BC", 0},   {"B|C", 0}, {"MB", 2},   {"M|B", 1},
               {"MC", 0},  {"M|C", 0},  {"CB", 2},   {"C|B", 2}, {"CM", 1},   {"C|M", 1},
               {"BMC", 0}, {"B|MC", 0}, {"BM|C", 0}, {"BCM", 0}, {"B|CM", 0}, {"BC|M", 0},
               {"MBC", 0}, {"M|BC", 0}, {"MB|C", 0}, {"MCB", 0}, {"M|CB", 0}, {"MC|B", 0},
               {"CBM", 1}, {"C|BM", 1}, {"CB|M", 2}, {"CMB", 2}, {"C|MB", 2}, {"CM|B", 1},
               // Cancelled with the stays of the booking: the same.
               {"Bc", 0},  {"B|c", 0},  {"MB|c", 0}, {"BcM", 0},
               // A booked reservation, once cancelled, stays cancelled whatever follows.
               {"BCB", 0}, {"BC|B", 0}, {"BCMB", 0}};
        for (const auto &[deliveries, left] : cases)
            QTest::newRow(deliveries) << QString::fromLatin1(deliveries) << left;
    }

    void everyOrderOfDelivery()
    {
        QFETCH(QString, deliveries);
        QFETCH(int, reservations);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        const qsizetype logStart = RunLogText().size();
        for (const QString &transfer : deliveries.split(u'|')) {
            QList<QByteArray> answer;
            for (const QChar kind : transfer)
                answer << RunDelivery(char(kind.unicode()));
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunAnswer(answer));
            const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
            QCOMPARE(confirm.count("<HotelReservation>"), 1);
            QVERIFY2(confirm.contains("ResID_Value=\"BK-1\""), confirm.constData());
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            QVERIFY(RunCount(m.Conn(), "BUCH").toInt() <= 1);
            // A cancellation before anything was booked.
            if (transfer == S("C") && deliveries.startsWith(S("C|"))) {
                const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
                QCOMPARE(inbox.size(), 1);
                const QStringList cells = HSInboxCells(inbox.first());
                QCOMPARE(cells.at(2), S("Stornierung"));
                QCOMPARE(cells.at(3), S("keine Buchung gefunden"));
            }
        }
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(RunCount(m.Conn(), "RES"), QString::number(reservations));
        const char last = deliveries.back().toLatin1();
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_RESSTATUS from HSRESERVATION")),
                 QStringList {QString::number(last == 'B'       ? 1
                                                  : last == 'M' ? 2
                                                                : 3)});
        // What follows the cancellation of the booking stands before the staff.
        if (reservations == 0 && (last == 'B' || last == 'M')) {
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QVERIFY(!inbox.isEmpty());
            for (const THSInboxRow &row : inbox) {
                QCOMPARE(row.ResStatus, last == 'B' ? 1 : 2);
                QVERIFY(row.BuchNr != 0);
            }
        }
        const QString log = RunLogText().mid(logStart);
        QCOMPARE(log.count(S("WARNING: Stornierung R-1: keine Buchung gefunden.")),
                 deliveries.startsWith(u'C') ? 1 : 0);
        QVERIFY2(!log.contains(S("WARNING: Reservierung R-1")), qPrintable(log.right(2000)));
    }

    // The inbox says what happened: the rows of a reservation the channel cancelled and sent
    // again stand for a booking without rooms; a cancellation that found no booking of its own
    // stands beside the booking of its portal id, emptied by an earlier cancellation or not.
    void inboxTexts_sayWhatHappened_data()
    {
        QTest::addColumn<QByteArrayList>("transfers");
        QTest::addColumn<int>("status"); // of the rows told of
        QTest::addColumn<QString>("category"); // their category cell; %1 the booking's number
        QTest::addColumn<QString>("note"); // %1 the booking's number
        QByteArray noId = RunAnswer({RunDelivery('C')});
        noId.replace("<UniqueID Type=\"14\" ID=\"R-1\"/>", "");
        const QString emptied = S(
            "Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: eine Stornierung des "
            "Channel-Managers hat sie entfernt, oder sie wurden gelöscht. Der Channel-Manager hat die Reservierung danach "
            "erneut gesendet; sie wird nicht noch einmal gebucht. Buchen Sie die Zimmer bei Bedarf "
            "in der Buchung neu und nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("cancelled, then booked again")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), RunAnswer({RunDelivery('C')}),
                               RunAnswer({RunDelivery('B')})}
            << 1 << QString() << emptied;
        QTest::newRow("cancelled, then modified")
            << QByteArrayList {RunAnswer({RunDelivery('B'), RunDelivery('C'), RunDelivery('M')})}
            << 2 << QString() << emptied;
        QTest::newRow("cancelled, then cancelled without unique id")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), RunAnswer({RunDelivery('C')}), noId}
            << 3 << S("Buchung %1 bereits storniert")
            << S("Die Buchung %1 dieser Reservierung wurde bereits storniert; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.");
        // The portal's id names the booking: the cancellation is applied to it.
        QTest::newRow("booked, then cancelled without unique id")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), noId} << 3 << QString() << QString();
        QByteArray noIdWithoutContext = noId;
        noIdWithoutContext.replace("ResID_SourceContext=\"Booking.com\"",
                                   "ResID_SourceContext=\"\"");
        QTest::newRow("booked, then cancelled without unique id and source context")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), noIdWithoutContext} << 3
            << S("keine Buchung gefunden")
            << S("Die Buchung %1 trägt dieselben Nummern des Portals, wurde dieser "
                 "Stornierung aber nicht zugeordnet und behält ihre Zimmer. Prüfen Sie sie und "
                 "stornieren Sie sie bei Bedarf selbst; nehmen Sie die Zeile dann mit "
                 "\"Löschen\" aus der Liste.");
    }

    void inboxTexts_sayWhatHappened()
    {
        QFETCH(QByteArrayList, transfers);
        QFETCH(int, status);
        QFETCH(QString, category);
        QFETCH(QString, note);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const QByteArray &answer : transfers)
            RunTransfer(answer);
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            // A cancellation's rows: those without stays of their own (one applied by the portal's
            // id opens the booking it was applied to).
            if (row.ResStatus != status || (status == 3 && !row.StayGuid.isEmpty()))
                continue;
            ++told;
            QCOMPARE(HSInboxCells(row).at(3), category.contains(u'%') ? category.arg(buchNr) : category);
            QCOMPARE(row.Note, note.arg(buchNr));
            if (row.BuchNr == 0)
                QVERIFY(HSInboxNoBookingText(row).endsWith(note.arg(buchNr)));
        }
        QVERIFY(told > 0);
    }

    // A row without booking the staff handled in the inbox (deleted or confirmed) is news again
    // when its reservation is delivered anew: it is booked, or stands in the inbox.
    void handledRowWithoutBooking_deliveredAgain_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<bool>("dismiss"); // else confirmed in the inbox
        QTest::addColumn<QByteArray>("again");
        QTest::addColumn<QString>("left"); // bookings | room reservations | inbox rows
        const QByteArray noStay = RunReservation("Modify", 1, {});
        QTest::newRow("cancellation deleted, then booked")
            << RunDelivery('C') << true << RunDelivery('B') << S("1|2|2");
        QTest::newRow("cancellation confirmed, then booked")
            << RunDelivery('C') << false << RunDelivery('B') << S("1|2|2");
        QTest::newRow("modification without stay deleted, then with one")
            << noStay << true << RunDelivery('M') << S("1|1|1");
        QTest::newRow("modification without stay deleted, sent again")
            << noStay << true << noStay << S("0|0|1");
        QTest::newRow("cancellation deleted, sent again")
            << RunDelivery('C') << true << RunDelivery('C') << S("0|0|1");
    }

    void handledRowWithoutBooking_deliveredAgain()
    {
        QFETCH(QByteArray, first);
        QFETCH(bool, dismiss);
        QFETCH(QByteArray, again);
        QFETCH(QString, left);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const bool isFirst : {true, false}) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, RunAnswer({isFirst ? first : again}));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            if (!isFirst)
                continue;
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QCOMPARE(inbox.size(), 1);
            QCOMPARE(inbox.first().BuchNr, 0);
            if (dismiss)
                DismissHSInboxRow(inbox.first());
            else
                QCOMPARE(ConfirmHSInboxRow(inbox.first()), THSConfirmOutcome::Confirmed);
            QVERIFY(LoadHSInbox(TDateTime::Now()).isEmpty());
        }
        QCOMPARE(RunCount(m.Conn(), "BUCH") + u'|' + RunCount(m.Conn(), "RES") + u'|'
                     + QString::number(LoadHSInbox(TDateTime::Now()).size()),
                 left);
    }

    // The confirmation of a booked reservation fails: the channel manager delivers it again, and
    // it finds its booking, also without a unique id (by the portal's id).
    void deliveredAgainAfterAFailedConfirmation_findsItsBooking_data()
    {
        QTest::addColumn<bool>("uniqueId");
        QTest::newRow("with unique id") << true;
        QTest::newRow("without unique id") << false;
    }

    void deliveredAgainAfterAFailedConfirmation_findsItsBooking()
    {
        QFETCH(bool, uniqueId);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        QByteArray answer = RunAnswer({RunDelivery('B')});
        if (!uniqueId)
            answer.replace("<UniqueID Type=\"14\" ID=\"R-1\"/>", "");
        {
            THSRunReceiver receiver;
            HSInProcess::RunWith(HSInProcess::RowTransport(), &receiver,
                                 HSInProcess::FullRunQueue(answer, {{500, "kaputt"}}));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_HSCONFIRMED from HSRESERVATION")),
                     QStringList {S("0")});
            QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        }
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const auto requests = RunFull(peer, receiver, answer);
        QVERIFY(
            RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("ResID_Value=\"BK-1\""));
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_HSCONFIRMED from HSRESERVATION")),
                 QStringList {S("1")});
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
    }

    // A reservation sent under a new unique id with the portal's id of one booked already is
    // news of that booking: confirmed, not booked a second time, and before the staff in the
    // inbox.
    void samePortalIdUnderANewUniqueId_isNoSecondBooking()
    {
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const int id : {1, 2}) {
            QByteArray one
                = RunReservation("Book", id, {{"RT-DZ", QDate(2027, 5, 1), QDate(2027, 5, 3)}});
            one.replace("BK-2", "BK-1");
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunAnswer({one}));
            QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        }
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("1"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QCOMPARE(inbox.size(), 2);
        QCOMPARE(inbox.first().BuchNr == 0, inbox.last().BuchNr != 0);
        // The news has no booking of its own and none will come: the staff checks and deletes it.
        const THSInboxRow &news = inbox.first().BuchNr == 0 ? inbox.first() : inbox.last();
        QCOMPARE(HSInboxNoBookingText(news),
                 S("Zu dieser Meldung gibt es keine eigene Buchung. Prüfen Sie sie und nehmen Sie "
                   "sie dann mit \"Löschen\" aus der Liste."));
    }

    // A modification of a reservation without booking: one to a room type without category is
    // refused before its confirmation and the staged first delivery is booked; one that drops
    // a stay books the others; one that drops every stay books nothing and stands in the inbox.
    void modificationOfAnUnbookedReservation_data()
    {
        QTest::addColumn<bool>("stagedFirst"); // the first delivery staged and confirmed before
        QTest::addColumn<QList<TRunStay>>("first");
        QTest::addColumn<QList<TRunStay>>("modified");
        QTest::addColumn<bool>("confirmed"); // the modification
        QTest::addColumn<QStringList>("booked"); // room reservations: arrival|departure
        const TRunStay dz {"RT-DZ", QDate(2027, 5, 1), QDate(2027, 5, 3)};
        const TRunStay xy {"RT-XY", QDate(2027, 5, 5), QDate(2027, 5, 7)};
        QTest::newRow("to a room type without category")
            << true << QList<TRunStay> {dz} << QList<TRunStay> {xy} << false
            << QStringList {S("2027-05-01|2027-05-03")};
        QTest::newRow("dropping a stay")
            << false << QList<TRunStay> {dz, xy} << QList<TRunStay> {dz} << true
            << QStringList {S("2027-05-01|2027-05-03")};
        QTest::newRow("dropping every stay")
            << false << QList<TRunStay> {xy} << QList<TRunStay> {} << true << QStringList {};
    }

    void modificationOfAnUnbookedReservation()
    {
        QFETCH(bool, stagedFirst);
        QFETCH(QList<TRunStay>, first);
        QFETCH(QList<TRunStay>, modified);
        QFETCH(bool, confirmed);
        QFETCH(QStringList, booked);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        if (stagedFirst) {
            // Staged and confirmed by an earlier version, not yet taken over.
            THSReservation r = HSStage::StageReservation(
                S("R-1"), {{S("RT-DZ"), first.first().Von, first.first().Bis, 0, {}, {}}});
            HSStage::StageAll({r});
        } else {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests
                = RunFull(peer, receiver, RunAnswer({RunReservation("Book", 1, first)}));
            QVERIFY(!RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"));
            QCOMPARE(RunCount(m.Conn(), "HSRESERVATION"), S("0"));
        }
        const qsizetype logBefore = RunLogText().size();
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const auto requests
            = RunFull(peer, receiver, RunAnswer({RunReservation("Modify", 1, modified)}));
        QCOMPARE(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"), confirmed);
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        QStringList stays;
        for (const QString &row :
             HSTest::HSRows(m.Conn(), S("select RES_VON, RES_BIS from RES order by RES_VON")))
            stays << row.section(u'|', 0, 0).left(10) + u'|' + row.section(u'|', 1, 1).left(10);
        QCOMPARE(stays, booked);
        const QString log = RunLogText().mid(logBefore);
        QCOMPARE(log.contains(S("WARNING: Reservierung R-1 nicht übernommen: der Zimmertyp "
                                "\"RT-XY\" gehört zu keiner "
                                "Zimmerkategorie.")),
                 !confirmed);
        if (modified.isEmpty()) {
            QCOMPARE(RunCount(m.Conn(), "BUCH"), S("0"));
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QCOMPARE(inbox.size(), 1);
            QCOMPARE(inbox.first().ResStatus, 2);
            QCOMPARE(inbox.first().BuchNr, 0);
        }
    }
};

QTEST_MAIN(TestHSReservationFollowUps)
#include "tst_hsreservationfollowups.moc"
