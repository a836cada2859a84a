// The staff's steps between transfers, the channel's stamps and the refusals of later deliveries.

#include "interfaces/hotelspider/hschannelfixtures.h"

GASTRION_DB_TEST

// Takes the statuses the transfer hands over, as the main window does.
class THSChStaffReceiver : public QObject
{
    Q_OBJECT

public:
    QList<int> Statuses;
    Q_INVOKABLE void SetHotelSpiderStatus(int status) { Statuses << status; }
};

class TestHSChStaff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // Every order of a booking and up to two of its modification and its cancellations (under
    // its own id and under another one), split over transfers where the staff confirms or
    // dismisses every inbox row between them. After the plan and the transfers that settle it:
    // the latest delivery the channel was told was accepted is the booking's (its dates), or
    // stands in the inbox as a change of that booking; a cancelled one holds no rooms; nothing
    // is booked twice; nothing is sent for ever. A delivery whose stamp does not order it, or
    // one older than what is stored, is applied in the order of arrival or stands in the inbox,
    // for the booking, with what the staff should know.
    void staffStepsBetweenTransfers_loseNothing_data()
    {
        QTest::addColumn<QString>("plan"); // deliveries; "|S" / "|D": a transfer, then the step
        // The latest departure the channel was told was accepted ("0": cancelled, no room left);
        // empty: that of M, else B, and none after C or K.
        QTest::addColumn<QString>("bis");
        QTest::addColumn<QString>(
            "note"); // what an inbox row of the booking tells; empty: none asked
        const QStringList gaps = {QString(), S("|S"), S("|D")};
        const QString others = S("MCK");
        // Plans without a step of the staff are the every-order test's.
        for (const QChar second : others) {
            for (const QString &gap : gaps)
                if (!gap.isEmpty())
                    QTest::newRow(qPrintable(S("B") + gap + second))
                        << S("B") + gap + second << QString() << QString();
            // Of three deliveries: a step after the booking, then the other step; or the first
            // two in one answer and a step before the third.
            for (const QChar third : others) {
                if (third == second)
                    continue;
                for (const auto &[gap1, gap2] :
                     {std::pair {gaps[1], gaps[2]}, std::pair {gaps[2], gaps[1]},
                      std::pair {gaps[0], gaps[1]}, std::pair {gaps[0], gaps[2]}}) {
                    const QString plan = S("B") + gap1 + second + gap2 + third;
                    QTest::newRow(qPrintable(plan)) << plan << QString() << QString();
                }
            }
        }
        const QString future = S("Der Zeitstempel des Channel-Managers (2099-01-01T00:00:00) ist "
                                 "unplausibel");
        const QString older = S("Stornierung vom 20.04.2027 10:15 ist älter als die Änderung vom "
                                "20.04.2027 10:30; sie wurde nicht ausgeführt. Prüfen Sie die "
                                "Buchung beim Channel-Manager.");
        const QString unstamped = S("Diese Meldung des Channel-Managers hat keinen Zeitstempel");
        // A stamp in 2099 freezes nothing: what comes after it is applied.
        QTest::newRow("B|F|M") << S("B|F|M") << S("2027-05-04") << QString();
        QTest::newRow("B|F|C") << S("B|F|C") << S("0") << QString();
        QTest::newRow("B|F|K") << S("B|F|K") << S("0") << QString();
        QTest::newRow("BF|M") << S("BF|M") << S("2027-05-04") << QString();
        QTest::newRow("B|SF") << S("B|SF") << S("2027-05-05") << future;
        // A cancellation older than the stored modification cancels nothing and stands there.
        QTest::newRow("B|M|s") << S("B|M|s") << S("2027-05-04") << older;
        QTest::newRow("BMs") << S("BMs") << S("2027-05-04") << older;
        // Also when it carries no customer.
        QTest::newRow("B|M|x") << S("B|M|x") << S("2027-05-04") << older;
        QTest::newRow("BMx") << S("BMx") << S("2027-05-04") << older;
        // The staff handled the modification's row, the booking keeps its dates.
        QTest::newRow("B|M|Ss") << S("B|M|Ss") << S("2027-05-03") << older;
        QTest::newRow("B|M|Ds") << S("B|M|Ds") << S("2027-05-03") << older;
        // One without stamp after a stamped one: the order of arrival decides.
        QTest::newRow("B|M|Z") << S("B|M|Z") << S("2027-05-06") << unstamped;
        QTest::newRow("M|Z") << S("M|Z") << S("2027-05-06") << unstamped;
        // Also in one answer.
        QTest::newRow("MZ") << S("MZ") << S("2027-05-06") << unstamped;
        // A cancellation by the portal's id alone (P), the reservation sent anew under a new
        // unique id after its cancellation (N), the booking sent again with a room type the
        // hotel does not map (U).
        for (const char *plan : {"BP", "B|SP", "B|DP", "BPN", "B|SP|N", "B|DP|SN", "BC|N",
                                 "B|SC|DN", "B|DK|SN", "BK|N", "B|SU", "B|DU"})
            QTest::newRow(plan) << QString::fromLatin1(plan) << QString() << QString();
        // Sent anew with the type-34 id its cancellation carries (Y); a cancellation of rows the
        // staff left standing, after which nothing came.
        for (const char *plan : {"BK|Y", "B|K|Y", "B|SK|Y", "B|K", "B|P", "B|C"})
            QTest::newRow(plan) << QString::fromLatin1(plan) << QString() << QString();
        // Sent anew without a stamp (n): it came after the cancellation, but nothing tells that
        // it was booked anew after it; it stands in the inbox saying so (%1: the booking).
        QTest::newRow("B|SP|n") << S("B|SP|n") << S("0")
                                << S("ohne verwertbaren Zeitstempel des Channel-Managers ist nicht "
                                     "zu erkennen, ob sie nach der Stornierung der Buchung %1 neu "
                                     "gebucht wurde.");
    }

    void staffStepsBetweenTransfers_loseNothing()
    {
        QFETCH(QString, plan);
        QFETCH(QString, bis);
        QFETCH(QString, note);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChStaffReceiver receiver;
        for (const QString &part : plan.split(u'|')) {
            QString deliveries = part;
            if (deliveries.startsWith(u'S') || deliveries.startsWith(u'D')) {
                ChStaffStep(deliveries.front());
                deliveries.remove(0, 1);
            }
            for (const QChar code : deliveries)
                channel.Deliver(ChStaffPlanDelivery(code));
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        channel.Settle(&receiver);
        QCOMPARE(channel.SentForEver(), QStringList());
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        // Nothing came after the cancellation: no row says that the reservation was sent again.
        if (QStringView(u"CKP").contains(plan.back()))
            for (const THSInboxRow &row : inbox)
                QVERIFY2(!row.Note.contains(S("danach erneut gesendet")), qPrintable(row.Note));
        if (plan.contains(u'N') || plan.contains(u'Y')) {
            // Sent anew after its cancellation: booked on its own; the cancelled booking is left
            // as it is, and its rows that still stand say what became of the reservation.
            QCOMPARE(ChCount(m.Conn(), "BUCH"), S("2"));
            const QStringList rooms = HSTest::HSRows(m.Conn(), S("select RES_VON from RES"));
            QCOMPARE(rooms.size(), 1);
            QCOMPARE(rooms.first().left(10), S("2027-05-10"));
            const QStringList bookings
                = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH order by BUCH_NR"));
            for (const THSInboxRow &row : inbox) {
                if (row.ResStatus == 3 || QString::number(row.BuchNr) == bookings.first())
                    QVERIFY2(
                        row.Note.contains(S("als neue Buchung %1 gebucht, die Buchung %2 bleibt "
                                            "storniert")
                                              .arg(bookings.last(), bookings.first())),
                        qPrintable(row.Note));
                // The live booking is never called cancelled.
                QVERIFY2(!row.Note.contains(S("Buchung %1 bleibt storniert").arg(bookings.last())),
                         qPrintable(row.Note));
            }
            return;
        }
        QVERIFY(ChCount(m.Conn(), "BUCH").toInt() <= 1);
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        if (!note.isEmpty()) {
            bool told = false;
            // Named, also when the delivery carries no customer.
            for (const THSInboxRow &row : inbox)
                told = told
                    || (row.Note.contains(note.contains(S("%1")) ? note.arg(buchNr) : note)
                        && (QString::number(row.BuchNr) == buchNr || row.SentAnew)
                        && HSInboxCells(row).at(5) == u"Meier");
            QVERIFY2(told, qPrintable(note));
        }
        if (bis == u"0"
            || (bis.isEmpty()
                && (plan.contains(u'C') || plan.contains(u'K') || plan.contains(u'P')))) {
            // Cancelled: no room is left.
            QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
            return;
        }
        if (plan.contains(u'U')) {
            // The booking keeps its room; its rows name the room type it did not take.
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_OBJTYP from RES")),
                     QStringList {S("DZ")});
            bool named = false;
            for (const THSInboxRow &row : inbox)
                if (row.BuchNr != 0 && row.UnmappedRoomType == u"RT-QQ") {
                    named = true;
                    QCOMPARE(HSInboxCells(row).at(3), S("Zimmertyp RT-QQ ohne Kategorie"));
                    QVERIFY2(row.Note.contains(S("\"RT-QQ\", dem keine Zimmerkategorie zugeordnet "
                                                 "ist; die Buchung %1 wurde nicht geändert")
                                                   .arg(row.BuchNr))
                                 && row.Note.contains(S("\"RoomType ID\"")),
                             qPrintable(row.Note));
                }
            QVERIFY(named);
            return;
        }
        const QDate last = !bis.isEmpty() ? QDate::fromString(bis, Qt::ISODate)
            : plan.contains(u'M')         ? QDate(2027, 5, 4)
                                          : QDate(2027, 5, 3);
        const QStringList rooms = HSTest::HSRows(m.Conn(), S("select RES_VON, RES_BIS from RES"));
        QCOMPARE(rooms.size(), 1);
        if (rooms.first().section(u'|', 1, 1).left(10) == last.toString(Qt::ISODate))
            return;
        // Not the booking's yet: the change stands before the staff, for that booking.
        bool standing = false;
        for (const THSInboxRow &row : inbox)
            standing = standing
                || (QString::number(row.BuchNr) == buchNr && row.Bis.date() == last
                    && row.Von.date() == QDate(2027, 5, 1) && !row.Stale);
        QVERIFY2(standing, qPrintable(rooms.first()));
    }

    // A cancellation an earlier version stored was applied by every takeover; the upgrade marks
    // it applied, so that a reservation booked after it keeps its rooms.
    void upgrade_marksStoredCancellationsApplied_data()
    {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("upgraded") << true;
        QTest::newRow("as an earlier version left it") << false;
    }

    void upgrade_marksStoredCancellationsApplied()
    {
        QFETCH(bool, upgraded);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChStaffReceiver receiver;
        channel.Deliver(ChCancelPlanDelivery(S("K2")));
        channel.Transfer(&receiver);
        SqlRun(m.Conn(), S("update HSRESERVATION set HSRES_QSAPPLIED = 0"));
        if (upgraded) {
            QCOMPARE(MarkHSCancellationsApplied(m.Conn()), 1);
            QCOMPARE(MarkHSCancellationsApplied(m.Conn()), 0);
        }
        channel.Deliver(ChCancelPlanDelivery(S("L3")));
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "RES"), upgraded ? S("1") : S("0"));
    }

    // A stale delivery the channel sends again, after a failed confirmation, stands in the
    // inbox and in the log once; the channel drops it with the stored one's confirmation.
    void staleDeliverySentAgain_standsOnce()
    {
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChStaffReceiver receiver;
        channel.Deliver({ChStaffPlanDelivery(u'B'), ChStaffPlanDelivery(u'M')});
        channel.Transfer(&receiver);
        channel.Deliver(ChStaffPlanDelivery(u's'));
        channel.Transfer(&receiver, THSChannelModel::TConfirm::Fails);
        QCOMPARE(channel.Pending().size(), 1);
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        int stale = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            stale += row.Stale ? 1 : 0;
        QCOMPARE(stale, 1);
        QCOMPARE(ChLogText().mid(logStart).count(S("Stornierung vom 20.04.2027 10:15 ist älter")),
                 1);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_BIS from RES")).value(0).left(10),
                 S("2027-05-04"));
        // Confirmed, its row only takes note: the booking stays as it is.
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.Stale)
                QCOMPARE(ConfirmHSInboxRow(row), THSConfirmOutcome::Confirmed);
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            QVERIFY(!row.Stale);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_BIS from RES")).value(0).left(10),
                 S("2027-05-04"));
    }

    // A delivery without stamp after a stamped one that the channel sends again, after a
    // failed confirmation, still says that it had none.
    void unstampedSentAgain_keepsItsNote()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChStaffReceiver receiver;
        channel.Deliver(ChStaffPlanDelivery(u'M'));
        channel.Transfer(&receiver);
        channel.Deliver(ChStaffPlanDelivery(u'Z'));
        channel.Transfer(&receiver, THSChannelModel::TConfirm::Fails);
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        bool told = false;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            told = told
                || (row.Bis.date() == QDate(2027, 5, 6)
                    && row.Note.contains(S("hat keinen Zeitstempel")));
        QVERIFY(told);
    }

    // A stamp more than a day after the answer's own TimeStamp (after its receipt when the
    // answer has none) counts as none; the stamp itself stays as delivered.
    void answerTimeStamp_boundsTheChannelsStamps_data()
    {
        QTest::addColumn<QString>("timeStamp"); // the answer's; empty: none
        QTest::addColumn<QString>("modified"); // the delivery's LastModifyDateTime
        QTest::addColumn<bool>("voided");
        const QString answer = S("2027-04-20T10:00:00");
        QTest::newRow("a day after the answer") << answer << S("2027-04-21T10:00:00") << false;
        QTest::newRow("a second more") << answer << S("2027-04-21T10:00:01") << true;
        QTest::newRow("in 2099") << answer << S("2099-01-01T00:00:00") << true;
        QTest::newRow("with a zone, within the day")
            << answer << S("2027-04-21T11:00:00+02:00") << false;
        QTest::newRow("before the answer") << answer << S("2026-01-01T00:00:00") << false;
        // Received on 2027-04-20 at 10:00 (the test's moment).
        QTest::newRow("no answer stamp, a day after receipt")
            << QString() << S("2027-04-21T10:00:00") << false;
        QTest::newRow("no answer stamp, later") << QString() << S("2027-04-22T00:00:00") << true;
    }

    void answerTimeStamp_boundsTheChannelsStamps()
    {
        QFETCH(QString, timeStamp);
        QFETCH(QString, modified);
        QFETCH(bool, voided);
        TChDelivery d;
        d.Status = "Modify";
        d.Modified = modified;
        QByteArray answer = THSChannelModel::Answer({d.Xml()});
        answer.replace("TimeStamp=\"2027-04-20T10:00:00\"",
                       timeStamp.isEmpty() ? QByteArray()
                                           : "TimeStamp=\"" + timeStamp.toUtf8() + '"');
        QDomDocument doc;
        QVERIFY(doc.setContent(answer));
        const THSReadResult read
            = ReadHSReservations(doc.documentElement(), {},
                                 QDateTime(QDate(2027, 4, 20), QTime(10, 0), QTimeZone::utc()));
        QCOMPARE(read.Reservations.size(), 1);
        QCOMPARE(read.Reservations.first().QSStampVoid, voided);
        QCOMPARE(read.Reservations.first().LastModifyDateTime, modified);
        THSReservation r = read.Reservations.first();
        QCOMPARE(HSOrderStamp(r).isValid(), !voided);
        QCOMPARE(HSRefusalStamp(r).isEmpty(), voided);
    }

    // The refusals of a delivery stamped implausibly count in the order of arrival: a later
    // delivery's refusal is counted on, not taken for an older one's.
    void implausibleStamp_refusalsCountOn()
    {
        TTestDataModule m(QString(), ChSettings());
        THSReservation future;
        future.UniqueID = S("R-1");
        future.LastModifyDateTime = S("2099-01-01T00:00:00");
        future.QSStampVoid = true;
        QCOMPARE(
            RecordHSRefusal(S("R-1"), S("ein Grund"), TDateTime::Now(), HSRefusalStamp(future)), 1);
        QCOMPARE(
            RecordHSRefusal(S("R-1"), S("ein Grund"), TDateTime::Now(), S("2027-04-20T10:45:00")),
            2);
        QVERIFY(HSIsHeld({{S("R-1"), HSRefusalStamp(future)}}, S("R-1"), S("2027-04-20T10:45:00")));
    }

    // Deliveries an earlier version stored with a stamp far in the future, and refusals counted
    // with one, are marked by the upgrade (counted by the check first): what the channel sends
    // after them is applied.
    void upgrade_marksImplausibleStamps_data()
    {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("upgraded") << true;
        QTest::newRow("as an earlier version left it") << false;
    }

    void upgrade_marksImplausibleStamps()
    {
        QFETCH(bool, upgraded);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChStaffReceiver receiver;
        channel.Deliver(ChStaffPlanDelivery(u'B'));
        channel.Deliver(ChStaffPlanDelivery(u'F'));
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        SqlRun(m.Conn(), S("update HSRESERVATION set HSRES_QSSTAMPVOID = 0"));
        SqlRun(m.Conn(),
               S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON, "
                 "HSRF_LASTDATE, HSRF_STAMP) values ('R-9', 1, 'ein Grund', '%1', "
                 "'2099-01-01T00:00:00')")
                   .arg(TDateTime::Now().toSqlText()));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_MODIFYDATETIME from HSRESERVATION")),
                 QStringList {S("2099-01-01T00:00:00")});
        if (upgraded) {
            QCOMPARE(MarkHSImplausibleStamps(m.Conn(), TKorrekturModus::Probelauf), 2);
            QCOMPARE(MarkHSImplausibleStamps(m.Conn()), 2);
            QCOMPARE(MarkHSImplausibleStamps(m.Conn(), TKorrekturModus::Probelauf), 0);
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_STAMP from HSREFUSAL")),
                     QStringList {QString()});
            // The delivered stamp stays.
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_MODIFYDATETIME from HSRESERVATION")),
                     QStringList {S("2099-01-01T00:00:00")});
        }
        channel.Deliver(ChStaffPlanDelivery(u'C'));
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "RES"), upgraded ? S("0") : S("1"));
    }

    // A later delivery of a stored reservation that the program refuses keeps the stored one's
    // confirmation back, since that carries the same ids and would make the channel drop the
    // refused one: refused on five transfers it is held, and only then is the stored one
    // confirmed. The stored delivery taken on each transfer does not clear the later one's
    // count. An older delivery after a newer one is stale: no refusal, nothing changed.
    void refusedLaterDelivery_withholdsTheConfirmation_data()
    {
        QTest::addColumn<bool>("failFirst"); // the first transfer's confirmation fails
        QTest::addColumn<bool>("together"); // both in the first answer
        QTest::addColumn<QString>("fault"); // of the later delivery
        QTest::newRow("in one answer, without surname") << false << true << S("surname");
        QTest::newRow("after a failed confirmation, without surname")
            << true << false << S("surname");
        QTest::newRow("an older one after a newer one") << false << false << S("stale");
    }

    void refusedLaterDelivery_withholdsTheConfirmation()
    {
        QFETCH(bool, failFirst);
        QFETCH(bool, together);
        QFETCH(QString, fault);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChStaffReceiver receiver;
        TChDelivery first;
        TChDelivery later;
        later.Status = "Modify";
        later.Modified = S("2027-04-20T10:30:00");
        later.Bis = QDate(2027, 5, 4);
        if (fault == u"surname")
            later.Surname.clear();
        else if (fault == u"room")
            later.Rooms = {S("RT-QQ")};
        else
            std::swap(first, later); // the modification first, the older booking after it
        if (fault == u"stale")
            later.Surname.clear();
        channel.Deliver(first.Xml());
        if (together)
            channel.Deliver(later.Xml());
        channel.Transfer(&receiver,
                         failFirst ? THSChannelModel::TConfirm::Fails
                                   : THSChannelModel::TConfirm::Answered);
        if (!together)
            channel.Deliver(later.Xml());
        if (fault == u"stale") {
            channel.Transfer(&receiver);
            QVERIFY(channel.Pending().isEmpty());
            QCOMPARE(ChCount(m.Conn(), "HSREFUSAL"), S("0"));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_BIS from RES")).value(0).left(10),
                     S("2027-05-04"));
            return;
        }
        for (int refusal = together ? 2 : 1; refusal <= HSRefusalsToHold; ++refusal) {
            channel.Transfer(&receiver);
            QVERIFY2(!channel.LastConfirmation().contains("BK-1"),
                     channel.LastConfirmation().constData());
            QCOMPARE(channel.Pending().size(), 2);
        }
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL")),
                 QStringList {S("R-1|5")});
        const QList<THSHeldRow> held = LoadHSHeld();
        QCOMPARE(held.size(), 1);
        // Held now: the stored delivery is confirmed, which the channel takes for both.
        channel.Transfer(&receiver);
        QVERIFY(channel.LastConfirmation().contains("BK-1"));
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_BIS from RES")).value(0).left(10),
                 S("2027-05-03"));
    }

    // The deliveries of one reservation in one answer are taken together and the latest
    // decides: the booking has the modification's dates; when the latest is refused, nothing of
    // it is booked in that answer, and once it is held the earlier one is booked and confirmed.
    void deliveriesOfOneAnswer_theLatestDecides_data()
    {
        QTest::addColumn<QString>("plan"); // B: new; M: modified, stamped later; m: likewise, under
                                           // the unique id R-5, linked by the type-34 id; Q: M
                                           // with an unmapped room type
        QTest::addColumn<QString>(
            "bis"); // the booked departure after the first transfer; empty: none
        QTest::addColumn<QString>("settled"); // the booked departure once nothing is pending
        QTest::newRow("new, then its modification")
            << S("B M") << S("2027-05-04") << S("2027-05-04");
        QTest::newRow("the modification listed first")
            << S("M B") << S("2027-05-04") << S("2027-05-04");
        QTest::newRow("modified under another unique id")
            << S("B m") << S("2027-05-04") << S("2027-05-04");
        QTest::newRow("the modification refused") << S("B Q") << QString() << S("2027-05-03");
    }

    void deliveriesOfOneAnswer_theLatestDecides()
    {
        QFETCH(QString, plan);
        QFETCH(QString, bis);
        QFETCH(QString, settled);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChStaffReceiver receiver;
        for (const QString &code : plan.split(u' ')) {
            TChDelivery d;
            if (code != u"B") {
                d.Status = "Modify";
                d.Modified = S("2027-04-20T10:30:00");
                d.Bis = QDate(2027, 5, 4);
            }
            if (code == u"m")
                d.Id = 5;
            if (code == u"Q")
                d.Rooms = {S("RT-QQ")};
            channel.Deliver(d.Xml());
        }
        channel.Transfer(&receiver);
        const QString booked = S("select RES_BIS from RES");
        QCOMPARE(HSTest::HSRows(m.Conn(), booked).value(0).left(10), bis);
        channel.Settle(&receiver);
        QCOMPARE(channel.SentForEver(), QStringList());
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        const QStringList rows = HSTest::HSRows(m.Conn(), booked);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().left(10), settled);
    }
};

QTEST_MAIN(TestHSChStaff)
#include "tst_hschstaff.moc"
