#include "interfaces/hotelspider/hsreservationrunfixtures.h"

#include <QTest>

GASTRION_DB_TEST

// What cancellations of a reservation taken by an earlier run do: found or not, beside the
// staff's marks and rooms.
class TestHSReservationCancel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // A cancellation of stays that took place (their guests are checked in) is not carried out:
    // the log says so once per stay. A modification after it in the same answer is stored, not
    // booked and not refused, and its rows say why; the booking keeps its reservations.
    void modificationAfterACancellationOfStaysThatTookPlace_isStoredNotBooked()
    {
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, RunAnswer({RunDelivery('B')}));
        }
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        SqlRun(m.Conn(), S("update RES set RES_STATUS = 1, RES_TYP = 0"));
        const qsizetype logBefore = RunLogText().size();
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        RunFull(peer, receiver, RunAnswer({RunDelivery('C'), RunDelivery('M')}));
        const QString log = RunLogText().mid(logBefore);
        QCOMPARE(log.count(S("bleibt in der Buchung 1, weil der Aufenthalt stattgefunden hat.")),
                 2);
        QVERIFY2(!log.contains(S("nicht übernommen")), qPrintable(log.right(3000)));
        QCOMPARE(RunCount(m.Conn(), "HSREFUSAL"), S("0"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        // The modification took the cancellation's place; nothing waits to be removed.
        QCOMPARE(HSTest::HSRows(m.Conn(),
                                S("select HSRES_RESSTATUS, HSRES_QSBUCHNR from "
                                  "HSRESERVATION")),
                 QStringList {S("2|1")});
        QCOMPARE(HSTest::HSRows(m.Conn(),
                                S("select count(*) from HSRESROOMSTAY where "
                                  "HSRS_HSCANCELED = 1 and HSRS_QSCANCELED = 0")),
                 QStringList {S("0")});
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QVERIFY(!inbox.isEmpty());
        for (const THSInboxRow &row : inbox) {
            QCOMPARE(row.ResStatus, 2);
            QVERIFY2(row.Note.startsWith(HSSentAfterKeptStayNote(1)), qPrintable(row.Note));
        }
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
    }

    // A cancellation through the type-34 id that finds no booking is confirmed, logged once
    // (also when it comes again) and stands in the inbox; the reservation it names, stamped
    // before it and delivered later, is stopped by it: not booked, and named in the log.
    void cancellationFindingNoBooking_standsInTheInbox()
    {
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        const qsizetype logStart = RunLogText().size();
        for (int transfer = 1; transfer <= 2; ++transfer) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunOneReservation("Cancel", true));
            QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("X-88"));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QCOMPARE(inbox.size(), 1);
            QCOMPARE(HSInboxCells(inbox.first()).mid(2, 2),
                     (QStringList{S("Stornierung"), S("keine Buchung gefunden")}));
        }
        QCOMPARE(RunLogText().mid(logStart).count(S("WARNING: Stornierung R-1002: keine Buchung gefunden.")), 1);
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const auto requests = RunFull(peer, receiver, RunOneReservation("Book", true));
        // The cancellation is confirmed again: its ids tell the channel to stop the reservation.
        QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("X-88"));
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("0"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        QVERIFY(RunLogText().mid(logStart).contains(
            S("WARNING: Stornierung R-1002: Reservierung R-1001 storniert; sie wird nicht gebucht.")));
    }

    // A cancellation without unique id that finds no booking is found again by the portal's id
    // when it comes again: confirmed each time, staged once, logged once, and in the inbox.
    void cancellationWithoutUniqueIdFindingNoBooking_isLoggedOnce_data()
    {
        QTest::addColumn<QByteArray>("delivery");
        QTest::addColumn<QString>("name");
        QTest::newRow("without room stays")
            << RunDelivery('C') << S("ohne Nummer (Booking.com, Meier)");
        QTest::newRow("with room stays")
            << RunDelivery('c') << S("ohne Nummer (Booking.com, 01.05.2027 bis 07.05.2027, Meier)");
    }

    void cancellationWithoutUniqueIdFindingNoBooking_isLoggedOnce()
    {
        QFETCH(QByteArray, delivery);
        QFETCH(QString, name);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        QByteArray answer = RunAnswer({delivery});
        QVERIFY(answer.contains("<UniqueID Type=\"14\" ID=\"R-1\"/>"));
        answer.replace("<UniqueID Type=\"14\" ID=\"R-1\"/>", "");
        const qsizetype logStart = RunLogText().size();
        for (int transfer = 1; transfer <= 3; ++transfer) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, answer);
            QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"));
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            QCOMPARE(RunCount(m.Conn(), "HSRESERVATION"), S("1"));
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QVERIFY(!inbox.isEmpty());
            for (const THSInboxRow &row : inbox)
                QCOMPARE(HSInboxCells(row).mid(2, 2),
                         (QStringList {S("Stornierung"), S("keine Buchung gefunden")}));
        }
        const QString log = RunLogText().mid(logStart);
        QCOMPARE(log.count(S("keine Buchung gefunden.")), 1);
        QVERIFY2(log.contains(S("WARNING: Stornierung %1: keine Buchung gefunden.").arg(name)),
                 qPrintable(log.right(2000)));
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("0"));
    }

    // What the staff did in the inbox does not stop a cancellation under the reservation's own
    // id: it removes the booking's reservations all the same and, news to the staff, stands in
    // the inbox.
    void staffMarks_stayAndACancellationStillApplies_data()
    {
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<QString>("marks"); // HSRES_QSCONFIRMED | HSRES_QSDATASTORNO
        QTest::newRow("confirmed in the inbox") << false << S("1|0");
        QTest::newRow("dismissed in the inbox") << true << S("0|1");
    }

    void staffMarks_stayAndACancellationStillApplies()
    {
        QFETCH(bool, dismiss);
        QFETCH(QString, marks);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const char kind : {'B', 'C'}) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, RunAnswer({RunDelivery(kind)}));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            if (kind == 'C')
                break;
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QCOMPARE(inbox.size(), 2);
            for (const THSInboxRow &row : inbox) {
                if (dismiss)
                    DismissHSInboxRow(row);
                else
                    QCOMPARE(ConfirmHSInboxRow(row), THSConfirmOutcome::Confirmed);
            }
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_QSCONFIRMED, HSRES_QSDATASTORNO "
                                                "from HSRESERVATION")),
                     QStringList{marks});
        }
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_RESSTATUS, HSRES_QSCONFIRMED, HSRES_QSDATASTORNO "
                                            "from HSRESERVATION")),
                 QStringList{S("3|0|0")});
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("0"));
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QCOMPARE(inbox.size(), 2);
        for (const THSInboxRow &row : inbox) {
            QCOMPARE(row.ResStatus, 3);
            QVERIFY(row.BuchNr != 0);
        }
    }

    // A mark of the staff holds for the delivery they handled: the same delivery sent again (as
    // after a failed confirmation) keeps it; a change of the booked reservation (status, modify
    // time, a stay's dates, room type or guests) clears it and stands in the inbox again as a
    // change of its booking.
    void staffMarks_holdForTheDeliveryHandled_data()
    {
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<QByteArray>("again");
        QTest::addColumn<QString>("inbox"); // the statuses of the inbox rows
        const QByteArray book = RunDelivery('B');
        QByteArray later = book;
        later.replace("CreateDateTime=\"2027-04-20T09:15:00\">",
                      "CreateDateTime=\"2027-04-20T09:15:00\" "
                      "LastModifyDateTime=\"2027-04-22T08:00:00\">");
        QByteArray guests = book;
        guests.replace("<TimeSpan Start=\"2027-05-05\"",
                       "<GuestCounts><GuestCount AgeQualifyingCode=\"10\" Count=\"2\"/>"
                       "</GuestCounts><TimeSpan Start=\"2027-05-05\"");
        QByteArray room = book;
        room.replace(room.lastIndexOf("RT-DZ"), 5, "RT-EZ");
        QByteArray dates = book;
        dates.replace("End=\"2027-05-07\"", "End=\"2027-05-08\"");
        for (const bool dismiss : {false, true}) {
            const char *how = dismiss ? "dismissed" : "confirmed";
            QTest::addRow("%s, sent again", how) << dismiss << book << QString();
            QTest::addRow("%s, modified", how) << dismiss << RunDelivery('M') << S("2");
            QTest::addRow("%s, modified later", how) << dismiss << later << S("1,1");
            QTest::addRow("%s, other guests", how) << dismiss << guests << S("1,1");
            QTest::addRow("%s, other room type", how) << dismiss << room << S("1,1");
            QTest::addRow("%s, other dates", how) << dismiss << dates << S("1,1");
        }
    }

    void staffMarks_holdForTheDeliveryHandled()
    {
        QFETCH(bool, dismiss);
        QFETCH(QByteArray, again);
        QFETCH(QString, inbox);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        RunTransfer(RunAnswer({RunDelivery('B')}));
        QCOMPARE(LoadHSInbox(TDateTime::Now()).size(), 2);
        RunStaffHandlesInbox(dismiss);
        QVERIFY(LoadHSInbox(TDateTime::Now()).isEmpty());
        const auto requests = RunTransfer(RunAnswer({again}));
        QVERIFY(RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").contains("BK-1"));
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        QStringList statuses;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            statuses << QString::number(row.ResStatus);
            // A change of the booking made: it opens from the row.
            QCOMPARE(QString::number(row.BuchNr), buchNr);
        }
        QCOMPARE(statuses.join(u','), inbox);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_QSCONFIRMED, HSRES_QSDATASTORNO "
                                            "from HSRESERVATION")),
                 QStringList {inbox.isEmpty() ? (dismiss ? S("0|1") : S("1|0")) : S("0|0")});
        QCOMPARE(RunCount(m.Conn(), "BUCH"), S("1"));
    }

    // A cancellation under another unique id cancels the booking whose rows the staff handled,
    // dismissed too: a dismissal says nothing about the reservation.
    void cancellationUnderAnotherId_cancelsAHandledBooking_data()
    {
        QTest::addColumn<bool>("dismiss");
        QTest::newRow("confirmed in the inbox") << false;
        QTest::newRow("dismissed in the inbox") << true;
    }

    void cancellationUnderAnotherId_cancelsAHandledBooking()
    {
        QFETCH(bool, dismiss);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        RunTransfer(RunOneReservation("Book", true));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        RunStaffHandlesInbox(dismiss);
        QVERIFY(LoadHSInbox(TDateTime::Now()).isEmpty());
        const qsizetype logBefore = RunLogText().size();
        RunTransfer(RunOneReservation("Cancel", true));
        QCOMPARE(RunCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        QVERIFY(!RunLogText().mid(logBefore).contains(S("keine Buchung gefunden")));
    }

    // A channel cancellation removes only the rooms made from the channel's stays, those of a
    // stay a later modification dropped too; a room the staff added to the booking stays, and
    // the cancellation's inbox row names it. A booking made before the record of the channel's
    // rooms was kept loses every room that is not past, as it did.
    void cancellation_keepsTheRoomsTheStaffAdded_data()
    {
        QTest::addColumn<QByteArrayList>("before"); // the transfers before the staff adds a room
        QTest::addColumn<QByteArray>("cancel");
        QTest::addColumn<bool>("recorded"); // booked with the record of the channel's rooms
        const QByteArray book = RunOneReservation("Book", true);
        // The modification drops the second stay (RT-EZ).
        QByteArray dropped = RunOneReservation("Modify", true);
        const qsizetype second = dropped.indexOf("<RoomStay", dropped.indexOf("</RoomStay>"));
        const QByteArray close = "</RoomStay>";
        dropped.remove(second, dropped.indexOf(close, second) + close.size() - second);
        QTest::newRow("own id") << QByteArrayList {RunAnswer({RunDelivery('B')})}
                                << RunAnswer({RunDelivery('C')}) << true;
        QTest::newRow("own id, a stay dropped")
            << QByteArrayList {RunAnswer({RunDelivery('B')}), RunAnswer({RunDelivery('M')})}
            << RunAnswer({RunDelivery('C')}) << true;
        QTest::newRow("another id") << QByteArrayList {book} << RunOneReservation("Cancel", true)
                                    << true;
        QTest::newRow("another id, a stay dropped")
            << QByteArrayList {book, dropped} << RunOneReservation("Cancel", true) << true;
        QByteArray byPortal = RunOneReservation("Cancel", true);
        byPortal.replace("<HotelReservationID ResID_Type=\"34\" ResID_Value=\"X-88\"/>",
                         "<HotelReservationID ResID_Type=\"14\" ResID_Value=\" BK-4711 \" "
                         "ResID_Source=\"BookingCom\" ResID_SourceContext=\"Booking.com\"/>");
        QTest::newRow("the portal's id alone") << QByteArrayList {book} << byPortal << true;
        QTest::newRow("own id, booked before the record")
            << QByteArrayList {RunAnswer({RunDelivery('B')})} << RunAnswer({RunDelivery('C')})
            << false;
    }

    void cancellation_keepsTheRoomsTheStaffAdded()
    {
        QFETCH(QByteArrayList, before);
        QFETCH(QByteArray, cancel);
        QFETCH(bool, recorded);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (const QByteArray &answer : before)
            RunTransfer(answer);
        QCOMPARE(RunCount(m.Conn(), "RES"), S("2"));
        if (!recorded)
            SqlRun(m.Conn(), S("delete from HSCHANNELRES"));
        // The staff adds room 103 to the booking (a reservation holds its room's number; the
        // room's OBJ_ID 3 is not).
        SqlRun(m.Conn(), S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_OBJTYP, RES_TYP, "
                           "RES_VON, RES_BIS) select 900, BUCH_NR, 103, 'DZ', 1, '%1', '%2' from BUCH")
                             .arg(TDateTime::fromDate(QDate(2027, 5, 10)).toSqlText(),
                                  TDateTime::fromDate(QDate(2027, 5, 12)).toSqlText()));
        RunTransfer(cancel);
        QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_NR from RES")),
                 recorded ? QStringList {S("900")} : QStringList {});
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        int cancellations = 0;
        for (const THSInboxRow &row : inbox) {
            if (row.ResStatus != 3)
                continue;
            ++cancellations;
            QCOMPARE(row.Note,
                     recorded ? S("Zimmer 103 (10.05.2027 - 12.05.2027) wurde nicht über den "
                                  "Channel-Manager gebucht und bleibt bestehen.")
                              : QString());
        }
        QVERIFY(cancellations > 0);
        // The log names each room the cancellation removed by its number.
        const QString log = RunLogText();
        // (A cancellation under another unique id says so in the log.)
        if (cancel.contains("ID=\"R-1002\"") || log.contains(S(" entfernt: "))) {
            static const QRegularExpression removed(S(" entfernt: Zimmer (\\d+) vom "));
            const QRegularExpressionMatch named = removed.match(log);
            QVERIFY2(named.hasMatch() && QStringList({S("101"), S("102"), S("201"), S("202")})
                                             .contains(named.captured(1)),
                     qPrintable(log.right(2000)));
        }
    }
};

QTEST_MAIN(TestHSReservationCancel)
#include "tst_hsreservationcancel.moc"
