// A reservation sent once more after it was booked anew, and what a later cancellation covers of
// it.

#include "interfaces/hotelspider/hschannelfixtures.h"

GASTRION_DB_TEST

// Takes the statuses the transfer hands over, as the main window does.
class THSChResendReceiver : public QObject
{
    Q_OBJECT

public:
    QList<int> Statuses;
    Q_INVOKABLE void SetHotelSpiderStatus(int status) { Statuses << status; }
};

class TestHSChResend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // R-1 booked (booking 1), cancelled by R-2 by the type-34 id, booked anew as R-3 (booking 2,
    // y), then sent once more under a third unique id: news of booking 2, whichever
    // booking's delivery the staged rows list first, stamped or not, also where the cancellation
    // was applied before the record of what it marked or of what was booked anew was kept. Its
    // rows name booking 2, never booking 1, open it, neither wait nor ask to book it by hand, and
    // two more transfers book nothing. Once booking 2 is cancelled (by R-4 by the type-34 id, K,
    // or under R-3's own id, c), R-9 stamped after that is booked anew in place of booking 2,
    // also once checked-in guests of booking 2 have left.
    void sentOnceMoreAfterBookedAnew_isNewsOfTheNewBooking_data()
    {
        QTest::addColumn<QString>("before"); // steps of ChPortalStep
        QTest::addColumn<QStringList>("dropped"); // upgraded from a schema without these after it
        QTest::addColumn<QString>("after"); // steps after the upgrade
        QTest::addColumn<bool>("booked"); // R-9 booked anew in place of booking 2
        QTest::addColumn<QString>("note"); // else what its rows' note ends with; %1 booking 2
        const QString news
            = S("Zu dieser Meldung gibt es keine eigene Buchung: Der Channel-Manager hat die "
                "Reservierung der Buchung %1 unter einer weiteren Nummer noch einmal gesendet; "
                "sie wird nicht noch einmal gebucht. Prüfen Sie die Buchung %1 und nehmen Sie die "
                "Zeile dann mit \"Löschen\" aus der Liste.");
        const QStringList both = kChMarksRecord + kChBookedAnewRecord;
        for (const char *order : {"<", ">", ""})
            for (const char *sent : {"v", "u"}) {
                const QString o = QString::fromLatin1(order), r9 = QString::fromLatin1(sent);
                QTest::addRow("%s%s", order, sent)
                    << S("B|L|y|") + o + r9 << QStringList() << QString() << false << news;
                QTest::addRow("%s%s upgraded from before the marks' record", order, sent)
                    << S("B|L|y|") + o << kChMarksRecord << r9 << false << news;
                QTest::addRow("%s%s upgraded from before the booked-anew record", order, sent)
                    << S("B|L|y|") + o << both << r9 << false << news;
            }
        // A room the staff added to booking 2 is none of R-2's business.
        QTest::newRow("H|v") << S("B|L|y|H|v") << QStringList() << QString() << false << news;
        QTest::newRow("H|v upgraded from before the marks' record")
            << S("B|L|y|H") << kChMarksRecord << S("v") << false << news;
        for (const char *order : {"<", ">"}) {
            const QString o = QString::fromLatin1(order);
            QTest::addRow("%sK|v", order)
                << S("B|L|y|") + o + S("K|v") << QStringList() << QString() << true << QString();
            QTest::addRow("%sK|v upgraded from before the marks' record", order)
                << S("B|L|y|") + o + S("K") << kChMarksRecord << S("v") << true << QString();
            QTest::addRow("%sK|v upgraded from before the booked-anew record", order)
                << S("B|L|y|") + o + S("K") << both << S("v") << true << QString();
            QTest::addRow("%sc|v", order)
                << S("B|L|y|") + o + S("c|v") << QStringList() << QString() << true << QString();
        }
        // Without a stamp nothing tells that it was booked after booking 2's cancellation.
        QTest::newRow("K|u") << S("B|L|y|K|u") << QStringList() << QString() << false
                             << S("ohne verwertbaren Zeitstempel des Channel-Managers ist nicht "
                                  "zu erkennen, ob sie nach der Stornierung der Buchung %1 neu "
                                  "gebucht wurde. Buchen Sie sie bei Bedarf selbst und nehmen Sie "
                                  "die Zeile dann mit \"Löschen\" aus der Liste.");
        // Booking 2's guests checked in: booking 2 keeps their stay, and R-9 is not booked; it
        // is once the check-in is undone.
        QTest::newRow("X|K|v") << S("B|L|y|X|K|v") << QStringList() << QString() << false
                               << S("Sie wurde nicht gebucht: Zimmer der Buchung %1, die die "
                                    "Stornierung betrifft, sind belegt oder ausgecheckt und "
                                    "bleiben in der Buchung. Vergleichen Sie die Reservierung mit "
                                    "der Buchung %1, ändern Sie die Buchung bei Bedarf selbst und "
                                    "nehmen Sie die Zeile dann mit \"Löschen\" aus der Liste.");
        QTest::newRow("X|K|v|x") << S("B|L|y|X|K|v|x") << QStringList() << QString() << true
                                 << QString();
    }

    void sentOnceMoreAfterBookedAnew_isNewsOfTheNewBooking()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, dropped);
        QFETCH(QString, after);
        QFETCH(bool, booked);
        QFETCH(QString, note);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChResendReceiver receiver;
        const QString context = S("Booking.com");
        ChRunPortalPlan(m.Conn(), channel, receiver, before, context);
        if (QTest::currentTestFailed())
            return;
        if (!dropped.isEmpty()) {
            ChUpgradeFromBeforeTheBookedAnewRecord(m, dropped);
            if (QTest::currentTestFailed())
                return;
            ChRunPortalPlan(m.Conn(), channel, receiver, after, context);
            if (QTest::currentTestFailed())
                return;
        }
        auto staged = [&](const char *uniqueId, const char *column) {
            return HSTest::HSRows(m.Conn(),
                                  S("select %1 from HSRESERVATION where HSRES_UNIQUEID "
                                    "= '%2' and HSRES_QSSTALE = 0")
                                      .arg(QLatin1StringView(column), QLatin1StringView(uniqueId)))
                .value(0);
        };
        const QString b1 = staged("R-1", "HSRES_QSBUCHNR"), b2 = staged("R-3", "HSRES_QSBUCHNR");
        QVERIFY(b1.toInt() != 0 && b2.toInt() != 0 && b1 != b2);
        const QString r9 = staged("R-9", "HSRES_GUID");
        QVERIFY(!r9.isEmpty());
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(ChCount(m.Conn(), "BUCH"), booked ? S("3") : S("2"));
        }
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        if (booked) {
            const QString b3 = staged("R-9", "HSRES_QSBUCHNR");
            QVERIFY(b3 != b1 && b3 != b2 && b3.toInt() != 0);
            QCOMPARE(staged("R-9", "HSRES_QSANEWOF"), b2);
            return;
        }
        QCOMPARE(staged("R-9", "HSRES_QSBUCHNR"), S("0"));
        const bool news = note.startsWith(S("Zu dieser Meldung"));
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            // R-2's cancellation row tells nothing of booking 2's rooms.
            if (row.ResStatus == 3)
                QVERIFY2(!row.Note.contains(S("nicht über den Channel-Manager gebucht")),
                         qPrintable(row.Note));
            if (row.ResGuid != r9)
                continue;
            ++told;
            QCOMPARE(row.BuchNr, 0);
            QCOMPARE(row.SentAnew, !news);
            QCOMPARE(row.Bookings, news ? QList<int> {b2.toInt()} : QList<int>());
            QVERIFY2(row.Note.endsWith(QString(note).replace(S("%1"), b2)), qPrintable(row.Note));
            QVERIFY2(!row.Note.contains(QRegularExpression(S("Buchung %1\\b").arg(b1))),
                     qPrintable(row.Note));
            QCOMPARE(HSInboxNoBookingText(row), row.Note);
        }
        QVERIFY(told > 0);
    }

    // R-1 booked (booking 1), cancelled by R-2 by the type-34 id, booked anew as R-3 (booking 2,
    // y); R-9 sent once more before booking 2's cancellation (at 12:15, e, or without a stamp,
    // u), which marks its staged row; booking 2 cancelled under R-3's own id (c) or by R-4 by the
    // type-34 id (K); R-9 sent again after that (v) is booked anew as booking 3. The mark went
    // with the delivery it was made on: no cancellation counts for booking 3, and R-10, sent
    // after (at 14:00, f, or without a stamp, g), is news of booking 3; no row names a
    // cancellation of booking 3 or invites a booking, and two more transfers book nothing. Also
    // where the database was upgraded from before the marks' record before booking 2's
    // cancellation.
    void markedDeliverySentAgain_noCancellationCountsForItsNewBooking_data()
    {
        QTest::addColumn<QString>("before"); // steps of ChPortalStep
        QTest::addColumn<QStringList>("dropped"); // upgraded from a schema without these after it
        QTest::addColumn<QString>("after"); // steps after the upgrade
        for (const char *plan : {"e|c|v|f", "e|c|v|g", "u|c|v|f", "u|c|v|g", "e|K|v|f", "u|K|v|g"})
            QTest::newRow(plan) << S("B|L|y|") + QString::fromLatin1(plan) << QStringList()
                                << QString();
        QTest::newRow("e|c|v|f upgraded from before the marks' record")
            << S("B|L|y|e") << kChMarksRecord << S("c|v|f");
        QTest::newRow("u|K|v|g upgraded from before the marks' record")
            << S("B|L|y|u") << kChMarksRecord << S("K|v|g");
    }

    void markedDeliverySentAgain_noCancellationCountsForItsNewBooking()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, dropped);
        QFETCH(QString, after);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChResendReceiver receiver;
        ChRunUpgradedPlan(m, channel, receiver, before, dropped, after);
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString b1 = ChStaged(cn, "R-1", "HSRES_QSBUCHNR");
        const QString b2 = ChStaged(cn, "R-3", "HSRES_QSBUCHNR");
        const QString b3 = ChStaged(cn, "R-9", "HSRES_QSBUCHNR");
        QVERIFY(b1.toInt() != 0 && b2.toInt() != 0 && b3.toInt() != 0);
        QVERIFY(b1 != b2 && b2 != b3 && b1 != b3);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSANEWOF"), b2);
        for (const QString &cancel : HSTest::HSRows(
                 cn, S("select HSRES_GUID from HSRESERVATION where HSRES_RESSTATUS = 3")))
            QVERIFY2(!HSCancelledBookings(cancel).contains(b3.toInt()), qPrintable(cancel));
        const QString r10 = ChStaged(cn, "R-10", "HSRES_GUID");
        QVERIFY(!r10.isEmpty());
        QVERIFY(!HSTakeoverBooksAnew(r10));
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(ChCount(cn, "BUCH"), S("3"));
        }
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        const QString news
            = S("Zu dieser Meldung gibt es keine eigene Buchung: Der Channel-Manager hat die "
                "Reservierung der Buchung %1 unter einer weiteren Nummer noch einmal gesendet; "
                "sie wird nicht noch einmal gebucht. Prüfen Sie die Buchung %1 und nehmen Sie die "
                "Zeile dann mit \"Löschen\" aus der Liste.")
                  .arg(b3);
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            QVERIFY2(!row.Note.contains(S("Stornierung der Buchung %1").arg(b3)),
                     qPrintable(row.Note));
            QVERIFY2(!row.Note.contains(S("Buchen Sie sie")), qPrintable(row.Note));
            QVERIFY2(!row.Note.contains(S("Sie wird gebucht")), qPrintable(row.Note));
            if (row.ResGuid != r10)
                continue;
            ++told;
            QCOMPARE(row.BuchNr, 0);
            QVERIFY(!row.SentAnew);
            QCOMPARE(row.Bookings, QList<int> {b3.toInt()});
            QVERIFY2(row.Note.endsWith(news), qPrintable(row.Note));
        }
        QVERIFY(told > 0);
    }

    // R-1 sent again without a stamp after R-2 cancelled it by the type-34 id: its row keeps its
    // booking and the record of that cancellation, so booking 1 stays cancelled by is
    // booked anew in its place and R-9 is news of booking 2.
    void bookedDeliverySentAgain_keepsTheCancellationOfItsBooking()
    {
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChResendReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, S("B|L|r|y|v"), S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString b1 = ChStaged(cn, "R-1", "HSRES_QSBUCHNR");
        const QString b2 = ChStaged(cn, "R-3", "HSRES_QSBUCHNR");
        const QString r2 = ChStaged(cn, "R-2", "HSRES_GUID");
        QVERIFY(b1.toInt() != 0 && b2.toInt() != 0 && b1 != b2);
        QCOMPARE(ChStaged(cn, "R-1", "HSRES_QSCANCELLEDBY"), r2);
        QCOMPARE(HSCancelledBookings(r2), QList<int> {b1.toInt()});
        QCOMPARE(ChStaged(cn, "R-3", "HSRES_QSANEWOF"), b1);
        QCOMPARE(ChStaged(cn, "R-9", "HSRES_QSBUCHNR"), S("0"));
        QCOMPARE(ChCount(cn, "BUCH"), S("2"));
        const QString r9 = ChStaged(cn, "R-9", "HSRES_GUID");
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now()))
            if (row.ResGuid == r9) {
                ++told;
                QCOMPARE(row.Bookings, QList<int> {b2.toInt()});
            }
        QVERIFY(told > 0);
    }

    // R-1 booked (booking 1), cancelled by R-2 by the type-34 id, booked anew as R-3 (booking 2,
    // y); sent once more (stamped 12:15 and 12:20, e and h, or R-9 without a stamp,
    // u) before booking 2's cancellation at 12:30, under R-3's own id (c) or by R-4 by the type-34
    // id (K), which covers them: their rows say that they were cancelled with booking 2 by that
    // cancellation and open booking 2, nothing books them, and the log says that the cancellation
    // cancelled them, but not R-1, which R-2 had cancelled before. Also where the database was
    // upgraded from before the marks' record before or after booking 2's cancellation (then the
    // stamps tell).
    void receivedBeforeTheNewBookingsCancellation_isCancelledWithIt_data()
    {
        QTest::addColumn<QString>("before"); // steps of ChPortalStep
        QTest::addColumn<QStringList>("dropped"); // upgraded from a schema without these after it
        QTest::addColumn<QString>("after"); // steps after the upgrade
        QTest::addColumn<QString>("cancel"); // the cancellation of booking 2
        QTest::addColumn<QStringList>("covered"); // the unique ids it covers
        const QStringList both = {S("R-9"), S("R-10")};
        QTest::newRow("e|h|c") << S("B|L|y|e|h|c") << QStringList() << QString() << S("R-3")
                               << both;
        QTest::newRow("u|c") << S("B|L|y|u|c") << QStringList() << QString() << S("R-3")
                             << QStringList {S("R-9")};
        QTest::newRow("e|h|K") << S("B|L|y|e|h|K") << QStringList() << QString() << S("R-4")
                               << both;
        QTest::newRow("u|K") << S("B|L|y|u|K") << QStringList() << QString() << S("R-4")
                             << QStringList {S("R-9")};
        QTest::newRow("e|h|c upgraded before c")
            << S("B|L|y|e|h") << kChMarksRecord << S("c") << S("R-3") << both;
        QTest::newRow("e|h|K upgraded after K")
            << S("B|L|y|e|h|K") << kChMarksRecord << QString() << S("R-4") << both;
    }

    void receivedBeforeTheNewBookingsCancellation_isCancelledWithIt()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, dropped);
        QFETCH(QString, after);
        QFETCH(QString, cancel);
        QFETCH(QStringList, covered);
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChResendReceiver receiver;
        ChRunUpgradedPlan(m, channel, receiver, before, dropped, after);
        if (QTest::currentTestFailed())
            return;
        const QSqlDatabase cn = m.Conn();
        const QString b2 = ChStaged(cn, "R-3", "HSRES_QSBUCHNR");
        QVERIFY(b2.toInt() != 0);
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
            QCOMPARE(ChCount(cn, "BUCH"), S("2"));
        }
        QVERIFY2(channel.Pending().isEmpty(), qPrintable(ChLogText().right(3000)));
        const QString log = ChLogText().mid(logStart);
        QVERIFY2(!log.contains(S("Stornierung %1: Reservierung R-1 storniert").arg(cancel)),
                 qPrintable(log.right(3000)));
        const QString note = S("Der Channel-Manager hat diese Reservierung mit der Buchung %1 "
                               "storniert (Stornierung %2). Nehmen Sie die Zeile mit \"Löschen\" "
                               "aus der Liste.")
                                 .arg(b2, cancel);
        const QList<THSInboxRow> inbox = LoadHSInbox(TDateTime::Now());
        for (const QString &uniqueId : covered) {
            QVERIFY2(
                log.contains(S("Stornierung %1: Reservierung %2 storniert.").arg(cancel, uniqueId)),
                qPrintable(log.right(3000)));
            const QString guid = ChStaged(cn, qPrintable(uniqueId), "HSRES_GUID");
            QVERIFY(!guid.isEmpty());
            QVERIFY(!HSTakeoverBooksAnew(guid));
            const THSSentAnew anew = HSSentAnew(guid);
            QVERIFY(!anew.Books && !anew.Waits && !anew.AfterCancellation);
            int told = 0;
            for (const THSInboxRow &row : inbox) {
                if (row.ResGuid != guid)
                    continue;
                ++told;
                QCOMPARE(row.BuchNr, 0);
                QVERIFY(!row.SentAnew);
                QCOMPARE(row.Bookings, QList<int> {b2.toInt()});
                QVERIFY2(row.Note.endsWith(note), qPrintable(row.Note));
                QCOMPARE(HSInboxNoBookingText(row), row.Note);
            }
            QVERIFY2(told > 0, qPrintable(uniqueId));
        }
    }
};

QTEST_MAIN(TestHSChResend)
#include "tst_hschresend.moc"
