// Cancellations of the channel: under another unique id and under their own, against another desk's
// save, and the rows of those not carried out.

#include "interfaces/hotelspider/hschannelfixtures.h"

GASTRION_DB_TEST

// Takes the statuses the transfer hands over, as the main window does.
class THSChCancelReceiver : public QObject
{
    Q_OBJECT

public:
    QList<int> Statuses;
    Q_INVOKABLE void SetHotelSpiderStatus(int status) { Statuses << status; }
};

// The cancellation of R-1001 under the unique id R-1002 by its type-34 id, as the published
// answer has it.
static QByteArray HSChCancelR1002()
{
    const QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
    const qsizetype from = answer.indexOf("<HotelReservation ResStatus=\"Cancel\"");
    const QByteArray close = "</HotelReservation>";
    const qsizetype to = answer.indexOf(close, from) + close.size();
    if (from < 0 || to < from || !answer.mid(from, to - from).contains("ID=\"R-1002\""))
        qFatal("fixture changed");
    return answer.mid(from, to - from);
}

class TestHSChCancel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // A cancellation by the type-34 id, carried out, after a modification the booking did not
    // take (a stay of another room type and period, or one of a room type no category has): the
    // row names the room it removed as the booking held it, as the log does, and no stay the
    // booking never held. A stay an earlier version removed, which recorded no room, is named
    // by the channel's stay.
    void carriedOut_namesTheBookingsRoomsAsTheLog_data()
    {
        QTest::addColumn<QStringList>("modify"); // the modification's room types; empty: none
        QTest::addColumn<bool>("earlier"); // the room removed by an earlier version
        QTest::addColumn<QString>("removed"); // what the row names removed
        const QString room101 = S("Zimmer 101 vom 01.05.2027 bis 03.05.2027");
        QTest::newRow("no modification") << QStringList() << false << room101;
        QTest::newRow("modified to a single room the booking did not take")
            << QStringList {S("RT-EZ")} << false << room101;
        QTest::newRow("modified to a room type without category")
            << QStringList {S("RT-QQ")} << false << room101;
        QTest::newRow("removed by an earlier version")
            << QStringList() << true
            << S("Zimmer der Kategorie Doppel vom 01.05.2027 bis 03.05.2027");
    }

    void carriedOut_namesTheBookingsRoomsAsTheLog()
    {
        QFETCH(QStringList, modify);
        QFETCH(bool, earlier);
        QFETCH(QString, removed);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChCancelReceiver receiver;
        channel.Deliver(ChStaffPlanDelivery(u'B'));
        channel.Transfer(&receiver);
        if (!modify.isEmpty()) {
            TChDelivery mod;
            mod.Status = "Modify";
            mod.Modified = S("2027-04-20T10:30:00");
            mod.Von = QDate(2027, 5, 10);
            mod.Bis = QDate(2027, 5, 12);
            mod.Rooms = modify;
            channel.Deliver(mod.Xml());
            channel.Transfer(&receiver);
        }
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_OBJ from RES")), QStringList {S("101")});
        const qsizetype logStart = ChLogText().size();
        channel.Deliver(ChStaffPlanDelivery(u'K'));
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
        QVERIFY2(ChLogText().mid(logStart).contains(
                     S("Stornierung R-2: Reservierung R-1 storniert; aus Buchung 1 entfernt: %1.")
                         .arg(S("Zimmer 101 vom 01.05.2027 bis 03.05.2027"))),
                 qPrintable(ChLogText().mid(logStart).right(3000)));
        if (earlier)
            SqlRun(m.Conn(),
                   S("update HSRESROOMSTAY set HSRS_QSREMOVEDOBJ = 0, HSRS_QSREMOVEDVON = '%1', "
                     "HSRS_QSREMOVEDBIS = '%1'")
                       .arg(TDateTime().toSqlText()));
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.ResStatus == hsrsCancel) {
                ++told;
                QCOMPARE(row.Note,
                         S("Diese Stornierung gilt der Buchung 1 und ist ausgeführt; aus der "
                           "Buchung entfernt: %1. Prüfen Sie die Buchung 1 und nehmen Sie die "
                           "Zeile dann mit \"Löschen\" aus der Liste.")
                             .arg(removed));
            }
        QCOMPARE(told, 1);
    }

    // The model: a confirmation removes what carries its ids, the rest comes again; a failed
    // confirmation removes nothing.
    void channelModel_removesWhatAConfirmationCarries()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel(HSInProcess::TTransport::Https);
        THSChCancelReceiver receiver;
        TChDelivery one;
        TChDelivery two;
        two.Id = 2;
        two.Link = 2;
        two.Von = QDate(2027, 5, 10);
        two.Bis = QDate(2027, 5, 12);
        channel.Deliver({one.Xml(), two.Xml()});
        channel.Transfer(&receiver, THSChannelModel::TConfirm::Fails);
        QCOMPARE(channel.Pending().size(), 2);
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("2"));
    }

    // A cancellation sent under another unique id cancels, once, what is stored of its
    // reservation stamped no later than itself; the channel's stamps decide which delivery is
    // later, the order in the answer only where they are equal. What a cancellation removes or
    // stops is named in the log. Nothing stays pending.
    void cancellationUnderAnotherId_byTheChannelsStamps_data()
    {
        QTest::addColumn<QString>("plan"); // transfers split by "|", deliveries by " "
        QTest::addColumn<int>("rooms"); // room reservations left
        QTest::addColumn<bool>("cancels"); // the log names R-1 cancelled by R-2
        QTest::newRow("cancellation, then its reservation stamped earlier")
            << S("K2|B1") << 0 << true;
        QTest::newRow("in one answer, cancellation listed first, stamped later")
            << S("K2 B1") << 0 << true;
        QTest::newRow("cancellation, then its reservation stamped later")
            << S("K0|B1") << 1 << false;
        QTest::newRow("in one answer, reservation stamped after the cancellation")
            << S("K0 B1") << 1 << false;
        QTest::newRow("cancellation stamped earlier, after the booking")
            << S("B1 K0") << 1 << false;
        QTest::newRow("booked, then cancelled") << S("B1|K2") << 0 << true;
        QTest::newRow("booked and cancelled in one answer") << S("B1 K2") << 0 << true;
        // Sent anew under a new unique id and stamped after the cancellation: booked again.
        QTest::newRow("cancelled, then booked again under a new id") << S("B1|K2|L3") << 1 << true;
        QTest::newRow("all in one answer") << S("B1 K2 L3") << 1 << true;
        // Its type-34 link names only a reservation stamped after it: the portal's id it carries
        // names no other booking.
        QTest::newRow("linked reservation stamped later, another booking of the portal's id")
            << S("B9 B1|K1") << 2 << false;
        QTest::newRow("cancellation finding nothing, a later booking") << S("K2|L3") << 1 << false;
        QTest::newRow("cancellation finding nothing, a later booking in one answer")
            << S("K2 L3") << 1 << false;
    }

    void cancellationUnderAnotherId_byTheChannelsStamps()
    {
        QFETCH(QString, plan);
        QFETCH(int, rooms);
        QFETCH(bool, cancels);
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChCancelReceiver receiver;
        for (const QString &transfer : plan.split(u'|')) {
            for (const QString &code : transfer.split(u' '))
                channel.Deliver(ChCancelPlanDelivery(code));
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QVERIFY(ChCount(m.Conn(), "BUCH").toInt() <= 2);
        }
        channel.Settle(&receiver);
        QCOMPARE(channel.SentForEver(), QStringList());
        QCOMPARE(ChCount(m.Conn(), "RES"), QString::number(rooms));
        // The rooms left are those of the booking stamped after the cancellation.
        if (plan.contains(S("L3")) && rooms > 0)
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_VON from RES")).value(0).left(10),
                     S("2027-05-10"));
        const QString log = ChLogText().mid(logStart);
        QVERIFY2(log.contains(S("Stornierung R-2: Reservierung R-1 storniert")) == cancels,
                 qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(S("nicht übernommen")), qPrintable(log.right(3000)));
    }

    // A cancellation under another unique id of a booking whose guests are checked in, in part
    // or whole: the log names the rooms it removed and, once, each room that stays in the
    // booking because its stay took place.
    void cancellationLog_saysWhyTheBookingKeptItsRooms_data()
    {
        QTest::addColumn<QString>("checkIn"); // the room types whose guests are checked in
        QTest::addColumn<QString>("line"); // what the log says of the cancellation
        const QString stays = S(" vom 01.05.2027 bis 03.05.2027 bleibt in der Buchung 1, weil der "
                                "Aufenthalt stattgefunden hat");
        QTest::newRow("none removed")
            << S("'DZ', 'EZ'")
            << S("Stornierung R-2: Reservierung R-1 storniert; Zimmer 101") + stays
                + S("; Zimmer 201") + stays + u'.';
        QTest::newRow("one of two removed")
            << S("'DZ'")
            << S("Stornierung R-2: Reservierung R-1 storniert; aus Buchung 1 entfernt: Zimmer 201 "
                 "vom 01.05.2027 bis 03.05.2027; Zimmer 101")
                + stays + u'.';
        QTest::newRow("all removed")
            << S("''")
            << S("Stornierung R-2: Reservierung R-1 storniert; aus Buchung 1 entfernt: Zimmer 101 "
                 "vom 01.05.2027 bis 03.05.2027, Zimmer 201 vom 01.05.2027 bis 03.05.2027.");
    }

    void cancellationLog_saysWhyTheBookingKeptItsRooms()
    {
        QFETCH(QString, checkIn);
        QFETCH(QString, line);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChCancelReceiver receiver;
        TChDelivery book;
        book.Rooms = {S("RT-DZ"), S("RT-EZ")};
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("2"));
        SqlRun(
            m.Conn(),
            S("update RES set RES_STATUS = 1, RES_TYP = 0 where RES_OBJTYP in (%1)").arg(checkIn));
        const qsizetype logStart = ChLogText().size();
        channel.Deliver(ChCancelPlanDelivery(S("K2")));
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        const QString log = ChLogText().mid(logStart);
        QVERIFY2(log.contains(line), qPrintable(log.right(3000)));
        // Nothing is left for a later transfer: the rooms that stay are named once.
        QVERIFY2(!log.contains(S("noch kein Zimmer")) && !log.contains(S("nicht jedes Zimmer")),
                 qPrintable(log.right(3000)));
        channel.Transfer(&receiver);
        const QString all = ChLogText().mid(logStart);
        const QString stays = S("weil der Aufenthalt stattgefunden hat");
        QCOMPARE(all.count(stays), line.count(stays));
        QVERIFY2(!all.contains(S("versucht die Stornierung erneut")), qPrintable(all.right(3000)));
    }

    // Another desk changes the price of a lodging position of a booked channel reservation
    // while the channel's cancellation of it is taken over. Committed before the takeover's
    // transaction: the takeover reads the change and removes the room with its positions.
    // Committed after the takeover read the positions and before it takes the booking's lock
    // (PostgreSQL; on the embedded database the other desk waits for the takeover's write lock
    // from its transaction's start, and its own save is refused): the takeover deletes no
    // position it did not read as stored; it writes nothing, shows no box, its log line (which
    // the inbox row takes) gives what became of the position and that the next transfer tries
    // again, and the next transfer removes the room. Refused once more at the count that holds
    // the reservation back, the line says only that it is held back.
    void cancellationTakeover_againstAnotherDesksPositionChange_data()
    {
        QTest::addColumn<bool>("beforeTheRead"); // the other desk at the takeover's BEGIN
        QTest::addColumn<bool>("held"); // refused again at the count that holds it back
        QTest::newRow("before the takeover's transaction") << true << false;
        QTest::newRow("between the takeover's read and its lock") << false << false;
        QTest::newRow("between the takeover's read and its lock, until held back") << false << true;
    }

    void cancellationTakeover_againstAnotherDesksPositionChange()
    {
        QFETCH(bool, beforeTheRead);
        QFETCH(bool, held);
        const auto booked = [](THSChannelModel &channel, THSChCancelReceiver &receiver) {
            channel.Deliver(ChCancelPlanDelivery(S("B1")));
            channel.Transfer(&receiver);
            channel.Deliver(ChCancelPlanDelivery(S("K2")));
        };
        // Where the takeover starts the transaction that removes the room, and where it takes
        // the booking's lock in it (the statement that counts up the booking's version).
        int beginAt = 0, lockAt = 0;
        {
            TTestDataModule dry(QString(), ChSettings());
            THSChannelModel channel(HSInProcess::TTransport::InProcess);
            THSChCancelReceiver receiver;
            booked(channel, receiver);
            const QStringList statements = ChStatements(channel, receiver);
            QCOMPARE(ChCount(dry.Conn(), "RES"), S("0"));
            for (int i = 0; i < statements.size() && lockAt == 0; ++i)
                if (StartsWith(statements[i], "BEGIN"))
                    beginAt = i + 1;
                else if (statements[i].contains(S("BUCH_VERSION + 1"), Qt::CaseInsensitive))
                    lockAt = i + 1;
        }
        QVERIFY(beginAt > 0 && lockAt > beginAt);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel(HSInProcess::TTransport::InProcess);
        THSChCancelReceiver receiver;
        booked(channel, receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
        const int pos = RaceScalar(m.Conn(),
                                   S("select min(LK_POS) from LEISTKONTO where "
                                     "LK_VONRESNR <> 0 and LK_SUMME <> 0"));
        QVERIFY(pos > 0);
        const int positions = RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO"));
        const qsizetype logStart = ChLogText().size();
        const bool embedded = DbKindOf(m.Conn()) == TDbKind::Sqlite;
        const auto otherDesk = [&](double summe) {
            return [&, summe] {
                TLeistKonten other;
                if (!other.LoadKonten(1))
                    return false;
                TLeistKonto *k = nullptr;
                TLeistKontoPos *p = other.GetLstPosByPosNr(pos, k);
                if (!p)
                    return false;
                p->Summe = summe;
                p->Changed = true;
                return other.SaveKonten();
            };
        };
        TChOtherDesk run(beforeTheRead ? beginAt : lockAt, otherDesk(99), embedded);
        channel.Transfer(&receiver);
        run.Join();
        QVERIFY(run.Started());
        const QString boxes = m.Env.Msgs().Texts().join(u'\n');
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes));
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        QCOMPARE(DDBasic->InTransaction(), false);
        const QString log = ChLogText().mid(logStart);
        // The position is named as the booking shows it (its price's text).
        const QString refusal = S("Die Position \"Logis Doppel\" der Buchung Nr. 1 wurde "
                                  "inzwischen in einem anderen Fenster oder an einem anderen "
                                  "Arbeitsplatz geändert.");
        if (beforeTheRead || !embedded) {
            // The other desk's save ran to its end before the takeover wrote.
            QVERIFY(!run.Waited);
            QVERIFY2(run.Saved, qPrintable(run.Messages().join(u'\n')));
        } else {
            QVERIFY(run.Waited);
        }
        if (beforeTheRead) {
            // Read with the other desk's price: the room goes, with its positions.
            QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
            QCOMPARE(RaceScalar(m.Conn(),
                                S("select count(*) from LEISTKONTO where LK_POS = %1").arg(pos)),
                     0);
            QVERIFY2(log.contains(S("Stornierung R-2: Reservierung R-1 storniert; aus Buchung 1 "
                                    "entfernt: Zimmer ")),
                     qPrintable(log.right(3000)));
        } else if (!embedded) {
            // Refused as a whole: the room, its positions and the other desk's price stand,
            // the cancellation is not marked; the log line gives the reason.
            QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
            QCOMPARE(RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO")), positions);
            QCOMPARE(HSTest::HSRows(m.Conn(),
                                    S("select LK_SUMME from LEISTKONTO where LK_POS = %1").arg(pos))
                         .value(0)
                         .toDouble(),
                     99.0);
            QCOMPARE(RaceScalar(m.Conn(),
                                S("select count(*) from HSRESROOMSTAY where "
                                  "HSRS_QSCANCELED <> 0")),
                     0);
            QVERIFY2(log.contains(S("Reservierung R-2 nicht übernommen: ") + refusal
                                  + S(" Die nächste Übertragung versucht die Reservierung "
                                      "erneut.")),
                     qPrintable(log.right(3000)));
            if (held) {
                // Refused once more at the count that holds it back.
                SqlRun(m.Conn(),
                       S("update HSREFUSAL set HSRF_COUNT = %1").arg(HSRefusalsToHold - 1));
                const qsizetype again = ChLogText().size();
                TChOtherDesk more(lockAt, otherDesk(98), embedded);
                channel.Transfer(&receiver);
                more.Join();
                QVERIFY(more.Saved);
                const QString line = ChLogText().mid(again);
                QVERIFY2(line.contains(S("Reservierung R-2 nicht übernommen: ") + refusal
                                       + S(" Sie wurde %1-mal in Folge abgelehnt und wird "
                                           "zurückgestellt, bis sie unter \"Online-Buchungen\" "
                                           "freigegeben wird.")
                                             .arg(HSRefusalsToHold)),
                         qPrintable(line.right(3000)));
                QVERIFY2(!line.contains(S("Die nächste Übertragung")), qPrintable(line));
                QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
                return;
            }
        } else {
            // The other desk waited for the takeover's write lock: the room went, and the other
            // desk's save is refused, its position being gone.
            QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
            QVERIFY(!run.Saved);
            QVERIFY2(!run.Messages().isEmpty(), qPrintable(run.Messages().join(u'\n')));
        }
        // The takeover tries again and removes the room, the other desk's change read.
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(
            RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO where LK_POS = %1").arg(pos)),
            0);
    }

    // The channel cancels R-1 under its own unique id, and the takeover removes its room while
    // another desk changes the price of its lodging, committed just before the takeover counts
    // up the booking's version (PostgreSQL; on the embedded database the other desk waits for
    // the takeover's write lock from its BEGIN: the room goes, and the other desk's save is
    // refused). Refused: the room, its positions and the other desk's price stand, no box is
    // shown, and the log says once which room is not yet removed from which booking, what
    // became of the position, and that the next transfer tries the cancellation again; nothing
    // counts toward holding the reservation back, and the next transfer removes the room.
    void ownIdCancellationTakeover_againstAnotherDesksPositionChange()
    {
        const auto booked = [](THSChannelModel &channel, THSChCancelReceiver &receiver) {
            channel.Deliver(ChStaffPlanDelivery(u'B'));
            channel.Transfer(&receiver);
            channel.Deliver(ChStaffPlanDelivery(u'C'));
        };
        // The takeover counts up the booking's version last.
        int lockAt = 0;
        {
            TTestDataModule dry(QString(), ChSettings());
            THSChannelModel channel(HSInProcess::TTransport::InProcess);
            THSChCancelReceiver receiver;
            booked(channel, receiver);
            const QStringList statements = ChStatements(channel, receiver);
            QCOMPARE(ChCount(dry.Conn(), "RES"), S("0"));
            for (int i = 0; i < statements.size(); ++i)
                if (statements[i].contains(S("BUCH_VERSION + 1"), Qt::CaseInsensitive))
                    lockAt = i + 1;
        }
        QVERIFY(lockAt > 0);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel(HSInProcess::TTransport::InProcess);
        THSChCancelReceiver receiver;
        booked(channel, receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
        const QString room = HSTest::HSRows(m.Conn(), S("select RES_OBJ from RES")).value(0);
        const int pos = RaceScalar(m.Conn(),
                                   S("select min(LK_POS) from LEISTKONTO where "
                                     "LK_VONRESNR <> 0 and LK_SUMME <> 0"));
        QVERIFY(pos > 0);
        const int positions = RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO"));
        const bool embedded = DbKindOf(m.Conn()) == TDbKind::Sqlite;
        const qsizetype logStart = ChLogText().size();
        TChOtherDesk run(
            lockAt,
            [&] {
                TLeistKonten other;
                if (!other.LoadKonten(1))
                    return false;
                TLeistKonto *k = nullptr;
                TLeistKontoPos *p = other.GetLstPosByPosNr(pos, k);
                if (!p)
                    return false;
                p->Summe = 99;
                p->Changed = true;
                return other.SaveKonten();
            },
            embedded);
        channel.Transfer(&receiver);
        run.Join();
        QVERIFY(run.Started());
        const QString boxes = m.Env.Msgs().Texts().join(u'\n');
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes));
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        const QString log = ChLogText().mid(logStart);
        if (embedded) {
            QVERIFY(run.Waited);
            QVERIFY(!run.Saved);
            QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
            QVERIFY2(!log.contains(S("noch nicht")), qPrintable(log.right(3000)));
            return;
        }
        QVERIFY2(run.Saved, qPrintable(run.Messages().join(u'\n')));
        QCOMPARE(ChCount(m.Conn(), "RES"), S("1"));
        QCOMPARE(RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO")), positions);
        QCOMPARE(HSTest::HSRows(m.Conn(),
                                S("select LK_SUMME from LEISTKONTO where LK_POS = %1").arg(pos))
                     .value(0)
                     .toDouble(),
                 99.0);
        const QString befund = S("Die Position \"Logis Doppel\" der Buchung Nr. 1 wurde "
                                 "inzwischen in einem anderen Fenster oder an einem anderen "
                                 "Arbeitsplatz geändert");
        QVERIFY2(log.contains(S("Stornierung R-1: Zimmer %1 vom 01.05.2027 bis 03.05.2027 noch "
                                "nicht aus Buchung 1 entfernt (")
                                  .arg(room)
                              + befund
                              + S("). Die nächste Übertragung versucht die Stornierung "
                                  "erneut.")),
                 qPrintable(log.right(3000)));
        QCOMPARE(log.count(befund), 1);
        QVERIFY2(!log.contains(S("Bitte")), qPrintable(log.right(3000)));
        QCOMPARE(ChCount(m.Conn(), "HSREFUSAL"), S("0"));
        // The next transfer tries again and removes the room, the other desk's change read.
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(
            RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO where LK_POS = %1").arg(pos)),
            0);
    }

    // A cancellation by the type-34 id removes one room of a booking whose other room's guests
    // are checked in; the channel sends the reservation anew meanwhile: the booking keeps the
    // stay that took place, and the re-send is stored, not booked; its row says why, and the row
    // of the removed stay leaves that room to the staff. So also with a booking of ten digits,
    // whose note is longer than the column of the stored note holds.
    void partlyCancelled_theReSendIsNotBooked_data()
    {
        QTest::addColumn<bool>("tenDigits");
        QTest::newRow("booking 1") << false;
        QTest::newRow("a booking of ten digits") << true;
    }

    void partlyCancelled_theReSendIsNotBooked()
    {
        QFETCH(bool, tenDigits);
        TTestDataModule m(QString(), ChSettings());
        if (tenDigits)
            SqlRun(m.Conn(),
                   S("update DD set DD_AUTOINCVALUE = 1234567890 where DD_TBLNAME = 'BUCH' and "
                     "DD_FIELDNAME = 'BUCH_NR'"));
        THSChannelModel channel;
        THSChCancelReceiver receiver;
        TChDelivery book;
        book.Rooms = {S("RT-DZ"), S("RT-EZ")};
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("2"));
        const int buchNr = ChStaged(m.Conn(), "R-1", "HSRES_QSBUCHNR").toInt();
        QCOMPARE(QString::number(buchNr).size() == 10, tenDigits);
        SqlRun(m.Conn(), S("update RES set RES_STATUS = 1, RES_TYP = 0 where RES_OBJTYP = 'EZ'"));
        ChRunPortalPlan(m.Conn(), channel, receiver, S("L|N"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_OBJTYP from RES")), QStringList {S("EZ")});
        // Of the booking's rows, the one of the removed stay tells it; the other keeps its room.
        QStringList notes;
        const QString r3 = ChStaged(m.Conn(), "R-3", "HSRES_GUID");
        // Longer than the column of the stored note holds: the row says it whole all the same.
        const int held
            = BuiltInSchema().Table(S("HSRESERVATION"))->Column(S("HSRES_QSNOTE"))->Length;
        const QString sentAfter = HSSentAfterKeptStayNote(buchNr);
        QCOMPARE(sentAfter.size() > held, tenDigits);
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            if (row.BuchNr == buchNr && row.ResStatus == 1)
                notes << row.Note;
            if (row.ResGuid == r3) {
                ++told;
                QCOMPARE(row.Note, sentAfter);
                QVERIFY(row.NoteSaysAll);
            }
        }
        QCOMPARE(sentAfter,
                 S("Der Channel-Manager hat diese Reservierung nach der Stornierung der Buchung %1 "
                   "erneut gesendet. Sie wurde nicht gebucht: Zimmer der Buchung %1, die die "
                   "Stornierung betrifft, sind belegt oder ausgecheckt und bleiben in der "
                   "Buchung. Vergleichen Sie die Reservierung mit der Buchung %1, ändern Sie die "
                   "Buchung bei Bedarf selbst und nehmen Sie die Zeile dann mit \"Löschen\" aus "
                   "der Liste.")
                     .arg(buchNr));
        QVERIFY(told > 0);
        notes.sort();
        QCOMPARE(notes,
                 (QStringList {QString(),
                               S("Für diesen Aufenthalt hat die Buchung %1 kein Zimmer. Buchen Sie "
                                 "es bei Bedarf in der Buchung und nehmen Sie die Zeile dann mit "
                                 "\"Löschen\" aus der Liste.")
                                   .arg(buchNr)}));
        // Also after more transfers: nothing books it.
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
    }

    // R-1001 (a double room 01.–03.05., a single 01.–02.05.) booked, then cancelled under the
    // unique id R-1002 by its type-34 id, in one answer or two, with or without a transfer after
    // it: R-1001's rows name the cancellation and invite no booking, and the cancellation's row
    // names the booking it changed and the rooms it removed, and opens that booking. With the
    // double room's guests checked in, only the single room goes: its row names the cancellation.
    // Sent again after the cancellation, R-1001's rows keep the text that leaves the booking to
    // the staff. Steps: B books R-1001, K cancels it, X checks the double room's guests in, R
    // sends R-1001 again after the cancellation, T is a transfer without a new delivery.
    // Transfers split by "|".
    void cancellationUnderAnotherId_itsRowsNameIt_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<int>("rooms"); // left in the booking
        QTest::addColumn<QStringList>("stays"); // the notes of R-1001's rows, sorted; %1 booking
        QTest::addColumn<QString>("cancellation"); // the note of R-1002's row; %1 the booking
        const QString emptied
            = S("Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: der Channel-Manager hat "
                "die Reservierung storniert (Stornierung R-1002). Nehmen Sie die Zeile mit "
                "\"Löschen\" aus der Liste.");
        const QString carriedOut
            = S("Diese Stornierung gilt der Buchung %1 und ist ausgeführt; aus der Buchung "
                "entfernt: Zimmer 101 vom 01.05.2027 bis 03.05.2027, Zimmer 201 vom 01.05.2027 "
                "bis 02.05.2027. Prüfen Sie die Buchung %1 und "
                "nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        for (const char *plan : {"B|K", "B|K|T", "BK", "BK|T"})
            QTest::newRow(plan) << QString::fromLatin1(plan) << 0 << QStringList {emptied, emptied}
                                << carriedOut;
        const QStringList single {
            QString(),
            S("Für diesen Aufenthalt hat die Buchung %1 kein Zimmer mehr: der Channel-Manager hat "
              "ihn storniert (Stornierung R-1002). Nehmen Sie die Zeile mit \"Löschen\" aus der "
              "Liste.")};
        const QString checkedIn
            = S("Diese Stornierung gilt der Buchung %1. Eingecheckt: Zimmer 101 (01.05.2027 - "
                "03.05.2027). Sie wird nicht ausgeführt, solange Gäste eingecheckt sind, und auch "
                "nach dem Auschecken nicht: ein Aufenthalt, der stattgefunden hat, bleibt in der "
                "Buchung. Klären Sie die Stornierung mit dem Channel-Manager, entfernen Sie nicht "
                "bewohnte Zimmer selbst aus der Buchung und nehmen Sie die Zeile dann mit "
                "\"Löschen\" aus der Liste.");
        QTest::newRow("B|X|K, the double room checked in")
            << S("B|X|K") << 1 << single << checkedIn;
        QTest::newRow("B|X|K|T, the double room checked in")
            << S("B|X|K|T") << 1 << single << checkedIn;
        const QString sentAgain
            = S("Die Buchung %1 hat keine Zimmer dieser Reservierung mehr: eine Stornierung des "
                "Channel-Managers hat sie entfernt, oder sie wurden gelöscht. Der Channel-Manager "
                "hat die Reservierung danach erneut gesendet; sie wird nicht noch einmal gebucht. "
                "Buchen Sie die Zimmer bei Bedarf in der Buchung neu und nehmen Sie die Zeile dann "
                "mit \"Löschen\" aus der Liste.");
        QTest::newRow("B|K|R, sent again")
            << S("B|K|R") << 0 << QStringList {sentAgain, sentAgain} << QString();
    }

    void cancellationUnderAnotherId_itsRowsNameIt()
    {
        QFETCH(QString, plan);
        QFETCH(int, rooms);
        QFETCH(QStringList, stays);
        QFETCH(QString, cancellation);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChCancelReceiver receiver;
        for (const QString &transfer : plan.split(u'|')) {
            for (const QChar step : transfer) {
                switch (step.unicode()) {
                case u'B':
                    channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-20T09:15:00")));
                    break;
                case u'K':
                    channel.Deliver(HSChCancelR1002());
                    break;
                case u'R':
                    channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-21T09:00:00")));
                    break;
                case u'X':
                    SqlRun(m.Conn(),
                           S("update RES set RES_STATUS = 1, RES_TYP = 0 where RES_OBJTYP = 'DZ'"));
                    break;
                case u'T':
                    break;
                default:
                    qFatal("unknown step");
                }
            }
            if (transfer != u"X")
                channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(ChCount(m.Conn(), "RES"), QString::number(rooms));
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        const QString r1001 = ChStaged(m.Conn(), "R-1001", "HSRES_GUID");
        const QString r1002 = ChStaged(m.Conn(), "R-1002", "HSRES_GUID");
        QStringList notes;
        int cancellations = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            QVERIFY2(!row.Note.contains(S("Buchen Sie")) || plan.contains(u'R'),
                     qPrintable(row.Note));
            if (row.ResGuid == r1001) {
                notes << row.Note;
                if (!row.Note.isEmpty())
                    QCOMPARE(HSInboxNoBookingText(row), row.Note);
            } else if (row.ResGuid == r1002 && !cancellation.isEmpty()) {
                ++cancellations;
                QCOMPARE(row.BuchNr, 0);
                QCOMPARE(row.Note, QString(cancellation).replace(S("%1"), buchNr));
                QCOMPARE(HSInboxNoBookingText(row),
                         QString(row.Note).prepend(
                             rooms == 0 ? QString()
                                        : S("Zu dieser Meldung gibt es keine eigene Buchung. "
                                            "Prüfen Sie sie und nehmen Sie sie dann mit "
                                            "\"Löschen\" aus der Liste. ")));
                QCOMPARE(row.Bookings, QList<int> {buchNr.toInt()});
            }
        }
        notes.sort();
        for (QString &note : stays)
            note.replace(S("%1"), buchNr);
        QCOMPARE(notes, stays);
        QCOMPARE(cancellations > 0, !cancellation.isEmpty());
    }

    // The row of a cancellation not carried out names its own cause. Steps: B books R-1001; C
    // cancels it; R sends it again without a surname, refused; X checks its guests in, x undoes
    // the check-in, O checks them out; S moves the start of the reading to 01.05.2027; F makes
    // the transfer's confirmation fail; T is a transfer without a new delivery. Transfers split by
    // "|".
    void cancellationNotCarriedOut_itsRowNamesWhy_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<int>("rooms"); // left in the booking
        QTest::addColumn<QString>("cause"); // the row's note after "Diese Stornierung gilt der
                                            // Buchung 1. "
        const QString checkedIn
            = S("Eingecheckt: Zimmer 101 (01.05.2027 - 03.05.2027), Zimmer 201 (01.05.2027 - "
                "02.05.2027). Sie wird nicht ausgeführt, solange Gäste eingecheckt sind, und auch "
                "nach dem Auschecken nicht: ein Aufenthalt, der stattgefunden hat, bleibt in der "
                "Buchung. Klären Sie die Stornierung mit dem Channel-Manager, entfernen Sie nicht "
                "bewohnte Zimmer selbst aus der Buchung und nehmen Sie die Zeile dann mit "
                "\"Löschen\" aus der Liste.");
        QTest::newRow("guests checked in") << S("B|XC") << 2 << checkedIn;
        // The delivery after it is refused as the booking cannot take the cancellation.
        QTest::newRow("guests checked in, a refused delivery after it")
            << S("B|XCR") << 2 << checkedIn;
        QTest::newRow("a refused delivery after it, the check-in undone")
            << S("B|XCR|x") << 2
            << S("Sie ist noch nicht ausgeführt: Eine spätere Meldung dieser Reservierung wurde "
                 "nicht übernommen, das Protokoll der Übertragung nennt den Grund; solange sie "
                 "wartet, wird die Stornierung dem Channel-Manager nicht bestätigt. Die nächste "
                 "Übertragung versucht die Stornierung erneut.");
        QTest::newRow("its confirmation failed")
            << S("B|CF") << 2
            << S("Sie ist noch nicht ausgeführt: Die Bestätigung an den Channel-Manager ist noch "
                 "nicht gelungen. Sie wird bei der nächsten Übertragung ausgeführt, deren "
                 "Bestätigung gelingt.");
        QTest::newRow("created before the start of the reading")
            << S("B|XC|SxT") << 2
            << S("Sie wird nicht ausgeführt: sie wurde vor dem Beginn des Einlesens am 01.05.2027 "
                 "angelegt. Entfernen Sie die Zimmer bei Bedarf selbst aus der Buchung und nehmen "
                 "Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("guests checked out")
            << S("B|XC|OT") << 2
            << S("Sie wird nicht ausgeführt: Zimmer, die sie storniert, sind bereits ausgecheckt "
                 "und bleiben in der Buchung. Prüfen Sie die Buchung und nehmen Sie die Zeile "
                 "dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("carried out") << S("B|C") << 0 << QString();
    }

    void cancellationNotCarriedOut_itsRowNamesWhy()
    {
        QFETCH(QString, plan);
        QFETCH(int, rooms);
        QFETCH(QString, cause);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChCancelReceiver receiver;
        for (const QString &transfer : plan.split(u'|')) {
            bool transfers = false;
            auto confirm = THSChannelModel::TConfirm::Answered;
            for (const QChar step : transfer) {
                switch (step.unicode()) {
                case u'B':
                    channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-20T09:15:00")));
                    break;
                case u'C':
                    channel.Deliver(HSTest::PublishedR1001("Cancel", S("2027-04-21T08:00:00")));
                    break;
                case u'R':
                    channel.Deliver(
                        HSTest::PublishedR1001("Book", S("2027-04-21T09:00:00"), false));
                    break;
                case u'X':
                    SqlRun(m.Conn(), S("update RES set RES_STATUS = 1, RES_TYP = 0"));
                    break;
                case u'x':
                    SqlRun(m.Conn(), S("update RES set RES_STATUS = 0, RES_TYP = 1"));
                    break;
                case u'O':
                    SqlRun(m.Conn(), S("update RES set RES_STATUS = 2"));
                    break;
                case u'S':
                    SqlRun(m.Conn(),
                           S("update HOTELSPIDER set HS_READRESSTART = '%1'")
                               .arg(TDateTime::fromDate(QDate(2027, 5, 1)).toSqlText()));
                    break;
                case u'F':
                    confirm = THSChannelModel::TConfirm::Fails;
                    break;
                case u'T':
                    break;
                default:
                    qFatal("unknown step");
                }
                transfers = transfers || QStringLiteral("BCRT").contains(step);
            }
            if (transfers)
                channel.Transfer(&receiver, confirm);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(ChCount(m.Conn(), "RES"), QString::number(rooms));
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        QCOMPARE(inbox.size(), 2);
        for (const THSInboxRow &row : inbox) {
            QCOMPARE(row.ResStatus, 3);
            QCOMPARE(QString::number(row.BuchNr), buchNr);
            QCOMPARE(row.Note,
                     cause.isEmpty()
                         ? QString()
                         : S("Diese Stornierung gilt der Buchung %1. ").arg(buchNr) + cause);
        }
    }

    // A cancellation under the reservation's own unique id of stays that took place (guests
    // checked in or out): no transfer carries it out, also not after the check-out. Its rows say
    // so and name the rooms checked in; a free room goes as it would without them. The log says
    // once, per stay, that it stays in the booking. A Modify of the reservation or its re-send
    // under a new unique id after it is stored and not booked (booked, the stay would stand
    // twice): its rows say why. Nothing is refused or held, and no room stands twice.
    void cancellationOfAStayThatTookPlace_staysAndWhatFollowsIsNotBooked_data()
    {
        QTest::addColumn<QString>("took"); // the guests' state: "in", "out", "in DZ" (one of two)
        QTest::addColumn<QChar>("then"); // after the cancellation: '-' nothing, 'M' Modify of R-1,
                                         // 'N' re-sent as R-3
        for (const char *took : {"in", "out", "in DZ"})
            for (const QChar then : {QChar(u'-'), QChar(u'M'), QChar(u'N')})
                QTest::addRow("%s, then %c", took, char(then.unicode()))
                    << QString::fromLatin1(took) << then;
    }
    void cancellationOfAStayThatTookPlace_staysAndWhatFollowsIsNotBooked()
    {
        QFETCH(QString, took);
        QFETCH(QChar, then);
        TTestDataModule m(QString(), ChSettings());
        const QSqlDatabase cn = m.Conn();
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChCancelReceiver receiver;
        TChDelivery book;
        book.Rooms = {S("RT-DZ"), S("RT-EZ")};
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(cn, "RES"), S("2"));
        const QString stay
            = took == u"out" ? S("RES_STATUS = 2, RES_TYP = 0") : S("RES_STATUS = 1, RES_TYP = 0");
        SqlRun(cn,
               S("update RES set %1%2")
                   .arg(stay, took == u"in DZ" ? S(" where RES_OBJTYP = 'DZ'") : QString()));
        // What the booking keeps: the rooms that took place, as they stood.
        const QString keptSql = S("select RES_OBJ, RES_VON, RES_BIS from RES where RES_STATUS <> 0 "
                                  "order by RES_NR");
        const QStringList kept = HSTest::HSRows(cn, keptSql);
        QCOMPARE(kept.size(), took == u"in DZ" ? 1 : 2);
        TChDelivery cancel;
        cancel.Status = "Cancel";
        cancel.Link = 0;
        cancel.Modified = S("2027-04-20T11:00:00");
        channel.Deliver(cancel.Xml());
        channel.Transfer(&receiver);
        if (then != u'-') {
            TChDelivery later = book;
            if (then == u'M') {
                later.Status = "Modify";
                later.Modified = S("2027-04-20T11:30:00");
            } else {
                later.Id = 3;
                later.Link = 0;
                later.PortalId = 1;
                later.Created = S("2027-04-20T12:00:00");
            }
            channel.Deliver(later.Xml());
        }
        for (int i = 0; i < 3; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        QCOMPARE(ChCount(cn, "HSREFUSAL"), S("0"));
        QCOMPARE(ChCount(cn, "BUCH"), S("1"));
        // The stays that took place stand once, as they were; the free room is gone.
        QCOMPARE(HSTest::HSRows(cn, S("select RES_OBJ, RES_VON, RES_BIS from RES order by RES_NR")),
                 kept);
        const QString log = ChLogText().mid(logStart);
        QCOMPARE(log.count(S("bleibt in der Buchung 1, weil der Aufenthalt stattgefunden hat.")),
                 kept.size());
        for (const QString &room : kept)
            QVERIFY2(log.contains(S("Stornierung R-1: Zimmer %1 vom 01.05.2027 bis 03.05.2027 "
                                    "bleibt in der Buchung 1, weil der Aufenthalt stattgefunden "
                                    "hat.")
                                      .arg(room.section(u'|', 0, 0))),
                     qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(S("versucht die Stornierung erneut")), qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(S("nicht übernommen")), qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(S("als neue Buchung")), qPrintable(log.right(3000)));
        QStringList rooms;
        for (const QString &room : kept)
            rooms << S("Zimmer %1 (01.05.2027 - 03.05.2027)").arg(room.section(u'|', 0, 0));
        rooms.sort();
        const QString waits = took == u"out"
            ? S("Diese Stornierung gilt der Buchung 1. Sie wird nicht ausgeführt: Zimmer, die sie "
                "storniert, sind bereits ausgecheckt und bleiben in der Buchung. Prüfen Sie die "
                "Buchung und nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.")
            : S("Diese Stornierung gilt der Buchung 1. Eingecheckt: %1. Sie wird nicht "
                "ausgeführt, solange Gäste eingecheckt sind, und auch nach dem Auschecken nicht: "
                "ein Aufenthalt, der stattgefunden hat, bleibt in der Buchung. Klären Sie die "
                "Stornierung mit dem Channel-Manager, entfernen Sie nicht bewohnte Zimmer selbst "
                "aus der Buchung und nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.")
                  .arg(rooms.join(S(", ")));
        const QString notBooked
            = S("Der Channel-Manager hat diese Reservierung nach der Stornierung der Buchung 1 "
                "erneut gesendet. Sie wurde nicht gebucht: Zimmer der Buchung 1, die die "
                "Stornierung betrifft, sind belegt oder ausgecheckt und bleiben in der Buchung. "
                "Vergleichen Sie die Reservierung mit der Buchung 1, ändern Sie die Buchung bei "
                "Bedarf selbst und nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        int cancellations = 0, following = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            if (row.ResStatus == 3) {
                // The Modify under the same unique id took the cancellation's place.
                QVERIFY(then != u'M');
                ++cancellations;
                QCOMPARE(row.BuchNr, 1);
                QCOMPARE(row.Note, waits);
            } else if (then != u'-') {
                ++following;
                QCOMPARE(row.BuchNr, then == u'M' ? 1 : 0);
                QCOMPARE(row.Note, notBooked);
                QCOMPARE(HSInboxNoBookingText(row), notBooked);
            }
        }
        QCOMPARE(cancellations > 0, then != u'M');
        QCOMPARE(following > 0, then != u'-');
    }
};

QTEST_MAIN(TestHSChCancel)
#include "tst_hschcancel.moc"
