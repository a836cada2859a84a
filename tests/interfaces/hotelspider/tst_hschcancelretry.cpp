// A cancellation under another unique id whose rooms could not go when it came: what later
// transfers make of them, and what the cancellation's inbox row says.

#include "interfaces/hotelspider/hschannelfixtures.h"
#include "interfaces/hotelspider/hschfatereceiver.h"

GASTRION_DB_TEST

namespace {

// The channel's stamp of a delivery at the time given, as the row's stamps leave it: "both"
// stamped, "booking none" / "cancellation none" without a stamp, "booking void" /
// "cancellation void" stamped in 2099 (which counts as none).
void CrStamp(TChDelivery &d, const QString &stamps, bool booking, const QString &at)
{
    const QString whose = booking ? S("booking") : S("cancellation");
    d.Created = d.Status == "Modify" ? S("2027-04-20T10:00:00") : at;
    d.Modified = d.Status == "Modify" ? at : QString();
    if (stamps == whose + S(" none")) {
        d.Created.clear();
        d.Modified.clear();
    } else if (stamps == whose + S(" void")) {
        d.Modified = S("2099-01-01T00:00:00");
    }
}

} // namespace

class TestHSChCancelRetry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // R-1 books two rooms (booking 1); R-2 cancels it by the type-34 id. Where its guests were
    // checked in when the cancellation came and the check-in is undone, the rooms go at the next
    // transfer whatever the stamps, unless the channel sent R-1 again or modified it after the
    // cancellation: that later message keeps them, and the cancellation's row says so. Rooms
    // whose guests checked out stay, and the row says that first. The row says "ausgeführt"
    // only where the rooms are gone, names booking 1 and opens it; no row or log line speaks of
    // a missing stamp.
    void retry_carriesOutWhatTheCancellationMarked_data() { CrData(QString()); }
    void retry_carriesOutWhatTheCancellationMarked() { CrRun(); }
    void retry_leavesWhatASendAgainKeeps_data() { CrData(S("resent")); }
    void retry_leavesWhatASendAgainKeeps() { CrRun(); }
    void retry_leavesWhatAModificationKeeps_data() { CrData(S("modified")); }
    void retry_leavesWhatAModificationKeeps() { CrRun(); }

    // An older build's mark of R-4's cancellation on R-9 (booked anew as b3) with R-9's stamp
    // void: nothing orders the two, b3 keeps its room and R-9's note says why. Once R-9 is
    // stamped before the cancellation, the next transfer removes the room, and the word leaves
    // the note: neither R-9's note nor its row speaks of a missing stamp any more.
    void olderMark_itsWordLeavesTheNoteWithTheRooms()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChFateReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, S("B|L|y|e|K|v"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString r4 = ChStaged(cn, "R-4", "HSRES_GUID");
        const QString r9 = ChStaged(cn, "R-9", "HSRES_GUID");
        const int b3 = ChStaged(cn, "R-9", "HSRES_QSBUCHNR").toInt();
        QVERIFY(b3 != 0);
        SqlRun(cn,
               S("update HSRESERVATION set HSRES_QSCANCELLEDBY = '%1', HSRES_QSSTAMPVOID = 1 where "
                 "HSRES_GUID = '%2'")
                   .arg(r4, r9));
        SqlRun(
            cn,
            S("update HSRESROOMSTAY set HSRS_HSCANCELED = 1 where HSRS_HSRESGUID = '%1'").arg(r9));
        const QString rooms = S("select count(*) from RES where RES_BUCHNR = %1").arg(b3);
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        QCOMPARE(HSTest::HSRows(cn, rooms), QStringList {S("1")});
        QVERIFY2(ChStaged(cn, "R-9", "HSRES_QSNOTE").startsWith(HSUnorderedMarkNote(S("R-4"), b3)),
                 qPrintable(ChStaged(cn, "R-9", "HSRES_QSNOTE")));
        SqlRun(cn,
               S("update HSRESERVATION set HSRES_QSSTAMPVOID = 0, HSRES_CREATEDATETIME = "
                 "'2027-04-20T12:00:00' where HSRES_GUID = '%1'")
                   .arg(r9));
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        QCOMPARE(HSTest::HSRows(cn, rooms), QStringList {S("0")});
        QVERIFY2(!ChStaged(cn, "R-9", "HSRES_QSNOTE").contains(S("verwertbarer Zeitstempel")),
                 qPrintable(ChStaged(cn, "R-9", "HSRES_QSNOTE")));
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.ResGuid == r9)
                QVERIFY2(!row.Note.contains(S("verwertbarer Zeitstempel")), qPrintable(row.Note));
    }

private:
    static void CrData(const QString &after)
    {
        QTest::addColumn<QString>("stamps");
        QTest::addColumn<QString>("guests"); // "undone": checked in, undone; "out"; "": none
        QTest::addColumn<QString>("after"); // "resent", "modified" after the cancellation
        for (const char *stamps :
             {"both", "booking none", "booking void", "cancellation none", "cancellation void"})
            for (const char *guests : {"undone", "out", ""})
                QTest::addRow("%s, %s", stamps, *guests ? guests : "no guests")
                    << QString::fromLatin1(stamps) << QString::fromLatin1(guests) << after;
    }

    static void CrRun()
    {
        QFETCH(QString, stamps);
        QFETCH(QString, guests);
        QFETCH(QString, after);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChFateReceiver receiver;
        const QSqlDatabase cn = m.Conn();
        auto transfer = [&] {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        };
        const qsizetype logStart = ChLogText().size();
        TChDelivery booking;
        booking.Rooms = {S("RT-DZ"), S("RT-DZ")};
        CrStamp(booking, stamps, true, S("2027-04-20T10:00:00"));
        channel.Deliver(booking.Xml());
        transfer();
        const int b1 = ChStaged(cn, "R-1", "HSRES_QSBUCHNR").toInt();
        QVERIFY(b1 != 0);
        const QString rooms = S("select count(*) from RES where RES_BUCHNR = %1").arg(b1);
        QCOMPARE(HSTest::HSRows(cn, rooms), QStringList {S("2")});
        if (!guests.isEmpty())
            SqlRun(cn,
                   S("update RES set RES_STATUS = %1, RES_TYP = 0 where RES_BUCHNR = %2")
                       .arg(guests == u"out" ? 2 : 1)
                       .arg(b1));
        TChDelivery cancellation;
        cancellation.Status = "Cancel";
        cancellation.Id = 2;
        cancellation.Portal = false;
        CrStamp(cancellation, stamps, false, S("2027-04-20T11:00:00"));
        channel.Deliver(cancellation.Xml());
        transfer();
        const bool left = !guests.isEmpty();
        QCOMPARE(HSTest::HSRows(cn, rooms), QStringList {left ? S("2") : S("0")});
        if (guests == u"undone")
            SqlRun(cn,
                   S("update RES set RES_STATUS = 0, RES_TYP = 1 where RES_BUCHNR = %1").arg(b1));
        if (!after.isEmpty()) {
            TChDelivery again = booking;
            if (after == u"modified")
                again.Status = "Modify";
            CrStamp(again, stamps, true, S("2027-04-20T12:00:00"));
            channel.Deliver(again.Xml());
        }
        transfer();
        transfer();
        // Kept where the guests checked out, or where a later message came before the retry.
        const bool kept = guests == u"out" || (left && !after.isEmpty());
        QCOMPARE(HSTest::HSRows(cn, rooms), QStringList {kept ? S("2") : S("0")});
        const QString log = ChLogText().mid(logStart);
        QVERIFY2(!log.contains(S("verwertbarer Zeitstempel")), qPrintable(log));
        const QString r2 = ChStaged(cn, "R-2", "HSRES_GUID");
        QVERIFY2(!ChStaged(cn, "R-1", "HSRES_QSNOTE").contains(S("verwertbarer Zeitstempel")),
                 qPrintable(ChStaged(cn, "R-1", "HSRES_QSNOTE")));
        const QString r1 = ChStaged(cn, "R-1", "HSRES_GUID");
        int told = 0, keeps = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            QVERIFY2(!row.Note.contains(S("verwertbarer Zeitstempel")), qPrintable(row.Note));
            // The later message's own rows say that it keeps their rooms (after what the
            // reading says of its stamp).
            if (row.ResGuid == r1 && kept && !after.isEmpty()) {
                QVERIFY2(row.Note.endsWith(
                             S("Die Stornierung R-2 hat diese Reservierung storniert; der "
                               "Channel-Manager hat sie danach %1, daher bleibt ihr Zimmer in der "
                               "Buchung %2. Prüfen Sie die Buchung und nehmen Sie die Zeile dann "
                               "mit \"Löschen\" aus der Liste.")
                                 .arg(after == u"modified" ? S("geändert") : S("erneut gesendet"))
                                 .arg(b1)),
                         qPrintable(row.Note));
                ++keeps;
            }
            if (row.ResGuid != r2)
                continue;
            ++told;
            const QString note = row.Note;
            // After what the reading says of the cancellation's own stamp.
            QVERIFY2(note.contains(S("Diese Stornierung gilt der Buchung %1").arg(b1)),
                     qPrintable(note));
            // A double click opens it.
            QCOMPARE(row.Bookings, QList<int> {b1});
            QCOMPARE(note.contains(S("ist ausgeführt")), !kept);
            if (guests == u"out" && after.isEmpty())
                QVERIFY2(note.contains(S("Buchung %1. Sie wird nicht ausgeführt: Zimmer, die sie "
                                         "storniert, sind bereits ausgecheckt")
                                           .arg(b1)),
                         qPrintable(note));
            if (kept && !after.isEmpty())
                QVERIFY2(note.contains(
                             S("Der Channel-Manager hat die Reservierung R-1 nach der "
                               "Stornierung %1; diese spätere Meldung behält Zimmer 10")
                                 .arg(after == u"modified" ? S("geändert") : S("erneut gesendet"))),
                         qPrintable(note));
        }
        QCOMPARE(told, 1);
        QCOMPARE(keeps, kept && !after.isEmpty() ? 2 : 0);
    }
};

QTEST_MAIN(TestHSChCancelRetry)
#include "tst_hschcancelretry.moc"
