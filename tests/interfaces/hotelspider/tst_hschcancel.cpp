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

class TestHSChCancel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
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

    // A cancellation under another unique id that the booking model refuses to apply in part or
    // whole: the log names the rooms it removed, says when none was removed yet, and gives the
    // booking's own reason; the takeover tries again.
    void cancellationLog_saysWhyTheBookingKeptItsRooms_data()
    {
        QTest::addColumn<QString>("checkIn"); // the room types whose guests are checked in
        QTest::addColumn<QString>("line"); // what the log says of the cancellation
        const QString refused = S("(Die Belegung ist bereits eingecheckt und kann daher nicht "
                                  "storniert werden).");
        QTest::newRow("none removed")
            << S("'DZ', 'EZ'")
            << S("Stornierung R-2: Reservierung R-1 storniert; noch kein Zimmer aus Buchung 1 "
                 "entfernt ")
                + refused;
        QTest::newRow("one of two removed")
            << S("'DZ'")
            << S("Stornierung R-2: Reservierung R-1 storniert; aus Buchung 1 entfernt: Zimmer 201 "
                 "vom 01.05.2027 bis 03.05.2027; nicht jedes Zimmer konnte schon entfernt werden ")
                + refused;
        // (The rooms of one day in either order.)
        QTest::newRow("all removed")
            << S("''")
            << S("Stornierung R-2: Reservierung R-1 storniert; aus Buchung 1 entfernt: Zimmer ");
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
        // Nothing is said to be left where the booking gave up every room.
        QCOMPARE(log.contains(S("noch kein Zimmer")) || log.contains(S("nicht jedes Zimmer")),
                 line.endsWith(u')') || line.endsWith(S(").")));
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

    // A cancellation by the type-34 id removes one room of a booking and waits for the guests of
    // the other to leave; the channel sends the reservation anew meanwhile, which the takeover
    // books once the cancellation is applied: the row of the removed stay says so instead of
    // advising to book the stay by hand.
    void partlyCancelled_theRemovedStaysRowSaysTheTakeoverBooksItAnew()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChCancelReceiver receiver;
        TChDelivery book;
        book.Rooms = {S("RT-DZ"), S("RT-EZ")};
        channel.Deliver(book.Xml());
        channel.Transfer(&receiver);
        QCOMPARE(ChCount(m.Conn(), "RES"), S("2"));
        SqlRun(m.Conn(), S("update RES set RES_STATUS = 1, RES_TYP = 0 where RES_OBJTYP = 'EZ'"));
        ChRunPortalPlan(m.Conn(), channel, receiver, S("L|N"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select RES_OBJTYP from RES")), QStringList {S("EZ")});
        // Of the booking's rows, the one of the removed stay tells it; the other keeps its room.
        QStringList notes;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.BuchNr == 1 && row.ResStatus == 1)
                notes << row.Note;
        notes.sort();
        QCOMPARE(notes,
                 (QStringList {
                     QString(),
                     S("Für diesen Aufenthalt hat die Buchung 1 kein Zimmer. Der "
                       "Channel-Manager hat die Reservierung danach unter der Nummer R-3 "
                       "erneut gesendet; sie wartet darauf, bei einer Übertragung als neue "
                       "Buchung gebucht zu werden (ihre eigene Zeile sagt, was noch aussteht). "
                       "Buchen Sie die Zimmer nicht selbst; wenn Sie es doch tun, nehmen Sie "
                       "zuvor die Zeile der erneut gesendeten Reservierung mit \"Löschen\" "
                       "aus der Liste, sonst wird sie zweimal gebucht. Nehmen Sie diese Zeile "
                       "mit \"Löschen\" aus der Liste.")}));
    }

    // A cancellation followed in the same answer by a refused delivery of its reservation is
    // carried out all the same: the rooms leave the booking as where an accepted delivery
    // follows, its confirmation waits with the refused delivery, and the surname sent later
    // books nothing twice.
    void cancellationBeforeARefusedDelivery_isCarriedOut()
    {
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChCancelReceiver receiver;
        channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-20T09:15:00")));
        channel.Transfer(&receiver);
        const QString buchNr = HSTest::HSRows(m.Conn(), S("select BUCH_NR from BUCH")).value(0);
        const QString rooms = S("select RES_OBJTYP from RES where RES_BUCHNR = %1 order by 1");
        QCOMPARE(HSTest::HSRows(m.Conn(), rooms.arg(buchNr)), (QStringList {S("DZ"), S("EZ")}));
        channel.Deliver({HSTest::PublishedR1001("Cancel", S("2027-04-21T08:00:00")),
                         HSTest::PublishedR1001("Book", S("2027-04-21T09:00:00"), false)});
        for (int transfer = 1; transfer <= 2; ++transfer) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(HSTest::HSRows(m.Conn(), rooms.arg(buchNr)), QStringList());
            // The refused delivery waits, and with it the cancellation's confirmation.
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL")),
                     QStringList {S("R-1001|%1").arg(transfer)});
            QVERIFY2(!channel.LastConfirmation().contains("R-1001"),
                     channel.LastConfirmation().constData());
            QCOMPARE(channel.Pending().size(), 2);
            const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
            QVERIFY(!inbox.isEmpty());
            for (const THSInboxRow &row : inbox) {
                QCOMPARE(row.ResStatus, 3);
                QCOMPARE(QString::number(row.BuchNr), buchNr);
                QVERIFY2(!row.Note.contains(S("noch nicht ausgeführt")), qPrintable(row.Note));
            }
        }
        const QString log = ChLogText().mid(logStart);
        QVERIFY2(log.contains(S("Reservierung R-1001 nicht übernommen: sie nennt keinen Gast mit "
                                "Nachnamen.")),
                 qPrintable(log.right(3000)));
        channel.Deliver(HSTest::PublishedR1001("Book", S("2027-04-21T10:00:00")));
        channel.Transfer(&receiver);
        QVERIFY(channel.Pending().isEmpty());
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
        QCOMPARE(ChCount(m.Conn(), "HSREFUSAL"), S("0"));
        channel.Settle(&receiver);
        QCOMPARE(ChCount(m.Conn(), "BUCH"), S("1"));
        QCOMPARE(ChCount(m.Conn(), "RES"), S("0"));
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
        QTest::newRow("guests checked in")
            << S("B|XC") << 2
            << S("Sie ist noch nicht ausgeführt: Zimmer, die sie storniert, ließen sich nicht aus "
                 "der Buchung entfernen, solange Gäste eingecheckt sind. Sie wird nach dem "
                 "Auschecken bei der nächsten Übertragung ausgeführt.");
        // The delivery after it is refused as the booking cannot take the cancellation.
        QTest::newRow("guests checked in, a refused delivery after it")
            << S("B|XCR") << 2
            << S("Sie ist noch nicht ausgeführt: Zimmer, die sie storniert, ließen sich nicht aus "
                 "der Buchung entfernen, solange Gäste eingecheckt sind. Sie wird nach dem "
                 "Auschecken bei der nächsten Übertragung ausgeführt.");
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
};

QTEST_MAIN(TestHSChCancel)
#include "tst_hschcancel.moc"
