// What became of a delivery, as its inbox row and the log tell it, deliveries deep and bookings
// deleted.

#include "interfaces/hotelspider/hschannelfixtures.h"
#include "interfaces/hotelspider/hschfatereceiver.h"

GASTRION_DB_TEST

class TestHSChFateDelivery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // What became of a delivery, as the one answer (HSSentAnew) gives it, and what its inbox row,
    // its category and the log say of it, deliveries four and five deep. R-1 is booking b1, R-3
    // booked anew b2, R-9 booked anew b3 (ChPortalStep). A booking the staff deleted is named as
    // deleted and books nothing; a re-send cancelled through the cancellation of another unbooked
    // re-send is cancelled by it, with no booking; a recorded mark decides before bookings that
    // stand; a cancellation of a booking cancelled already is logged as such.
    void whatBecameOfADelivery_data()
    {
        QTest::addColumn<QString>("plan"); // steps of ChPortalStep
        QTest::addColumn<QString>("uniqueId"); // the delivery told of
        QTest::addColumn<QString>("answer"); // ChAnswer of HSSentAnew; empty: not asked
        QTest::addColumn<int>("bookings"); // BUCH rows after two more transfers
        QTest::addColumn<QString>("category"); // its row's category cell; empty: not asked
        QTest::addColumn<QString>("text"); // HSInboxNoBookingText of its rows ends with this
        QTest::addColumn<QString>("log"); // a line the log holds; empty: none asked
        const QString deleted
            = S("Die Buchung {b2} dieser Reservierung wurde im Hotel gelöscht, der Channel-Manager "
                "hält die Reservierung aber weiter für bestätigt; sie wird nicht noch einmal "
                "gebucht. Buchen Sie sie bei Bedarf selbst und nehmen Sie die Zeile dann mit "
                "\"Löschen\" aus der Liste, oder stornieren Sie sie beim Channel-Manager.");
        QTest::newRow("news of a booking booked anew")
            << S("B|L|y|v") << S("R-9") << S("news {b2}") << 2 << QString()
            << S("Prüfen Sie die Buchung {b2} und nehmen Sie die Zeile dann mit \"Löschen\" aus "
                 "der Liste.")
            << QString();
        QTest::newRow("news of a booking booked anew and deleted")
            << S("B|L|y|d|v") << S("R-9") << S("deleted {b2}") << 1 << QString() << deleted
            << QString();
        QTest::newRow("the deleted booking's own row")
            << S("B|L|y|d|v") << S("R-3") << QString() << 1 << QString() << deleted << QString();
        QTest::newRow("news of a booking deleted")
            << S("B|d|R") << S("R-3") << S("deleted {b1}") << 0 << QString()
            << QString(deleted).replace(S("{b2}"), S("{b1}")) << QString();
        QTest::newRow("cancelled by the portal's id after its booking was deleted")
            << S("B|d|P") << S("R-2") << QString() << 0 << S("Buchung {b1} im Hotel gelöscht")
            << S("Die Buchung {b1} dieser Reservierung wurde im Hotel gelöscht; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
            << S("Stornierung R-2: Buchung {b1} im Hotel gelöscht.");
        QTest::newRow("cancelled under its own id after its booking was deleted")
            << S("B|d|C") << S("R-1") << QString() << 0 << QString()
            << S("Die Buchung {b1} dieser Reservierung wurde im Hotel gelöscht; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
            << QString();
        const QString byR9 = S("Der Channel-Manager hat diese Reservierung storniert (Stornierung "
                               "R-9); sie wird nicht gebucht. Nehmen Sie die Zeile mit \"Löschen\" "
                               "aus der Liste.");
        QTest::newRow("cancelled through another re-send's cancellation, checked in")
            << S("B|L|y|X|K|v|f|k") << S("R-10") << S("cancelled with 0 by R-9") << 2 << QString()
            << byR9 << S("Stornierung R-9: Reservierung R-10 storniert.");
        QTest::newRow("cancelled through another re-send's cancellation, checked out")
            << S("B|L|y|X|K|v|f|k|x") << S("R-10") << S("cancelled with 0 by R-9") << 2 << QString()
            << byR9 << S("Stornierung R-9: Reservierung R-10 storniert.");
        QTest::newRow("cancelled with booking 2, its sharer booked anew since")
            << S("B|L|y|e|h|c|v") << S("R-10") << S("cancelled with {b2} by R-3") << 3 << QString()
            << S("Der Channel-Manager hat diese Reservierung mit der Buchung {b2} storniert "
                 "(Stornierung R-3). Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
            << S("Stornierung R-3: Reservierung R-10 storniert.");
        QTest::newRow("cancelled with booking 2, which the staff deleted since")
            << S("B|L|y|e|c|d") << S("R-9") << S("deleted {b2}; cancelled with {b2} by R-3") << 1
            << QString()
            << S("Der Channel-Manager hat diese Reservierung mit der Buchung {b2} (inzwischen im "
                 "Hotel gelöscht) storniert (Stornierung R-3). Nehmen Sie die Zeile mit "
                 "\"Löschen\" aus der Liste.")
            << QString();
        QTest::newRow("sent anew without a stamp after its booking was cancelled and deleted")
            << S("B|L|d|n") << S("R-3") << S("after {b1} not; deleted {b1}") << 0 << QString()
            << S("Der Channel-Manager hat diese Reservierung nach der Stornierung der Buchung {b1} "
                 "(inzwischen im Hotel gelöscht) erneut gesendet und hält sie für bestätigt. Sie "
                 "wurde nicht gebucht: ohne verwertbaren Zeitstempel des Channel-Managers ist "
                 "nicht zu erkennen, ob sie nach der Stornierung der Buchung {b1} neu gebucht "
                 "wurde. Buchen Sie sie bei Bedarf selbst und nehmen Sie die Zeile dann mit "
                 "\"Löschen\" aus der Liste.")
            << QString();
        QTest::newRow("a second cancellation of a cancelled booking")
            << S("B|C|P") << S("R-2") << QString() << 1 << S("Buchung {b1} bereits storniert")
            << S("Die Buchung {b1} dieser Reservierung wurde bereits storniert; diese Stornierung "
                 "ändert nichts mehr. Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
            << S("Stornierung R-2: Buchung {b1} bereits storniert.");
    }

    void whatBecameOfADelivery()
    {
        QFETCH(QString, plan);
        QFETCH(QString, uniqueId);
        QFETCH(QString, answer);
        QFETCH(int, bookings);
        QFETCH(QString, category);
        QFETCH(QString, text);
        QFETCH(QString, log);
        TTestDataModule m(QString(), ChSettings());
        const qsizetype logStart = ChLogText().size();
        THSChannelModel channel;
        THSChFateReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, plan, S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < 2; ++i) {
            channel.Transfer(&receiver);
            QVERIFY(!receiver.Statuses.contains(int(tsError)));
        }
        const QSqlDatabase cn = m.Conn();
        QCOMPARE(ChCount(cn, "BUCH"), QString::number(bookings));
        auto filled = [&](QString t) {
            for (const auto &[name, id] :
                 {std::pair {"{b1}", "R-1"}, std::pair {"{b2}", "R-3"}, std::pair {"{b3}", "R-9"}})
                t.replace(QLatin1StringView(name), ChStaged(cn, id, "HSRES_QSBUCHNR"));
            return t;
        };
        const QString guid = ChStaged(cn, qPrintable(uniqueId), "HSRES_GUID");
        QVERIFY(!guid.isEmpty());
        if (!answer.isEmpty()) {
            QCOMPARE(ChAnswer(HSSentAnew(guid)), filled(answer));
            QVERIFY(!HSTakeoverBooksAnew(guid));
        }
        int told = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            if (row.ResGuid != guid)
                continue;
            ++told;
            QVERIFY2(!row.Note.contains(S("mit der Buchung 0")), qPrintable(row.Note));
            if (!category.isEmpty())
                QCOMPARE(HSInboxCells(row).at(3), filled(category));
            QVERIFY2(HSInboxNoBookingText(row).endsWith(filled(text)),
                     qPrintable(HSInboxNoBookingText(row)));
        }
        QVERIFY(told > 0);
        const QString logged = ChLogText().mid(logStart);
        if (!log.isEmpty())
            QVERIFY2(logged.contains(filled(log)), qPrintable(logged.right(3000)));
        QVERIFY2(!logged.contains(S("keine Buchung gefunden")), qPrintable(logged.right(3000)));
    }

    // R-1 booked as booking b1, which the staff delete; the channel then sends R-1 anew as R-3
    // (news of the deleted booking), cancels it by the type-34 id (R-2), then sends it anew as
    // R-9, booked as booking b2, which the staff may delete as well. R-1's rows say what became
    // of the reservation since, and never invite a booking the channel cancelled or the
    // takeover made; the cancellation's row names a deleted new booking as deleted.
    void deletedBooking_itsRowsSayWhatBecameOfTheReservation_data()
    {
        QTest::addColumn<QString>("plan"); // steps of ChPortalStep
        QTest::addColumn<QString>("text"); // of R-1's rows; {b1}, {b2} the bookings
        QTest::addColumn<QString>("cancellation"); // R-2's rows contain it; empty: not asked
        QTest::newRow("deleted")
            << S("B|d")
            << S("Die Buchung {b1} dieser Reservierung wurde im Hotel gelöscht, der "
                 "Channel-Manager "
                 "hält die Reservierung aber weiter für bestätigt; sie wird nicht noch einmal "
                 "gebucht. Buchen Sie sie bei Bedarf selbst und nehmen Sie die Zeile dann mit "
                 "\"Löschen\" aus der Liste, oder stornieren Sie sie beim Channel-Manager.")
            << QString();
        QTest::newRow("deleted, then cancelled")
            << S("B|d|R|L")
            << S("Die Buchung {b1} dieser Reservierung wurde im Hotel gelöscht; der "
                 "Channel-Manager hat die Reservierung inzwischen storniert (Stornierung R-2). "
                 "Nehmen Sie die Zeile mit \"Löschen\" aus der Liste.")
            << QString();
        QTest::newRow("deleted, cancelled, sent anew")
            << S("B|d|R|L|v")
            << S("Die Buchung {b1} dieser Reservierung wurde im Hotel gelöscht. Der "
                 "Channel-Manager hat die Reservierung danach unter der Nummer R-9 erneut "
                 "gesendet; "
                 "sie wurde als neue Buchung {b2} gebucht. Nehmen Sie die Zeile mit \"Löschen\" "
                 "aus der Liste.")
            << S("als neue Buchung {b2} gebucht, die Buchung {b1} bleibt storniert.");
        QTest::newRow("deleted, cancelled, sent anew, deleted")
            << S("B|d|R|L|v|d")
            << S("Die Buchung {b1} dieser Reservierung wurde im Hotel gelöscht. Der "
                 "Channel-Manager hat die Reservierung danach unter der Nummer R-9 erneut "
                 "gesendet; "
                 "sie wurde als neue Buchung {b2} gebucht, die inzwischen ebenfalls im Hotel "
                 "gelöscht wurde. Buchen Sie sie bei Bedarf selbst und nehmen Sie die Zeile dann "
                 "mit \"Löschen\" aus der Liste, oder stornieren Sie sie beim Channel-Manager.")
            << S("als neue Buchung {b2} (inzwischen im Hotel gelöscht) gebucht, die Buchung {b1} "
                 "bleibt storniert.");
    }

    void deletedBooking_itsRowsSayWhatBecameOfTheReservation()
    {
        QFETCH(QString, plan);
        QFETCH(QString, text);
        QFETCH(QString, cancellation);
        TTestDataModule m(QString(), ChSettings());
        THSChannelModel channel;
        THSChFateReceiver receiver;
        ChRunPortalPlan(m.Conn(), channel, receiver, plan, S("Booking.com"));
        if (QTest::currentTestFailed())
            return;
        channel.Transfer(&receiver);
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        const QSqlDatabase cn = m.Conn();
        const QString b1 = ChStaged(cn, "R-1", "HSRES_QSBUCHNR");
        const QString b2 = ChStaged(cn, "R-9", "HSRES_QSBUCHNR");
        QVERIFY(b1.toInt() != 0);
        QCOMPARE(b2.toInt() != 0, plan.contains(u'v'));
        // Nothing else was booked: R-3 is news of the deleted booking.
        QCOMPARE(ChStaged(cn, "R-3", "HSRES_QSBUCHNR").toInt(), 0);
        auto filled = [&](QString t) { return t.replace(S("{b1}"), b1).replace(S("{b2}"), b2); };
        const QString r1 = ChStaged(cn, "R-1", "HSRES_GUID");
        const QString r2 = ChStaged(cn, "R-2", "HSRES_GUID");
        int told = 0, cancellations = 0;
        for (const THSInboxRow &row : LoadHSInbox(TDateTime::Now())) {
            if (row.ResGuid == r1) {
                ++told;
                QCOMPARE(row.Note, filled(text));
                QCOMPARE(HSInboxNoBookingText(row), row.Note);
            } else if (row.ResGuid == r2 && !cancellation.isEmpty()) {
                ++cancellations;
                QVERIFY2(row.Note.contains(filled(cancellation)), qPrintable(row.Note));
            }
        }
        QVERIFY(told > 0);
        QCOMPARE(cancellations > 0, !cancellation.isEmpty());
    }
};

QTEST_MAIN(TestHSChFateDelivery)
#include "tst_hschfatedelivery.moc"
