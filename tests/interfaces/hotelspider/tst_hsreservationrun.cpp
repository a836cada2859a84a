#include "interfaces/hotelspider/hsreservationrunfixtures.h"

#include <QTest>

GASTRION_DB_TEST

class TestHSReservationRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        TLoopbackPeer::TrustCertificate(TLoopbackPeer::TestCertificateFile());
    }

    // Read, stored, confirmed with the ids the channel knows, marked; the cancellation in the
    // same answer leaves no booking behind.
    void fullRun_readsStoresConfirms()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const auto requests
            = RunFullOverHttps(peer, receiver, HSTest::Fixture(S("resnotif_rq.xml")));
        QVERIFY(!RunBodyOf(requests, "/ota/OTA_ReadRQ/2014A").isEmpty());
        const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
        QVERIFY(confirm.contains("ResID_Type=\"14\" ResID_Source=\"BookingCom\" ResID_SourceContext=\"Booking.com\" "
                                 "ResID_Value=\"BK-4711\""));
        QCOMPARE(confirm.count("<HotelReservation>"), 2);
        if (!HSTest::SchemaDir().isEmpty())
            QCOMPARE(HSTest::SchemaErrors(confirm, S("2014A")), QStringList());
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID, HSRES_QSIMPORTED, HSRES_HSCONFIRMED from HSRESERVATION "
                                            "order by 1")),
                 (QStringList{S("R-1001|1|1"), S("R-1002|1|1")}));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select distinct HSRS_HSCANCELED from HSRESROOMSTAY")), QStringList{S("1")});
        // Booked while it was read, its rooms removed by the cancellation read after it.
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from RES")), QStringList {S("0")});
        QVERIFY(!receiver.Statuses.contains(int(tsError)));
        // The card's number and security code reached no table and no log.
        QVERIFY(!RunLogText().contains(S("4111111111111111")));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSGUARANTEEACCEPTED where HSGA_NUMBER like '%4111111111111111%' "
                                            "or HSGA_SERIESCODE <> ''")),
                 QStringList{S("0")});
    }

    // A reservation with an unreadable value is left out with a warning; the others are stored
    // and confirmed, and the run goes on to the availability.
    void unreadableReservation_isLeftOutWithAWarning()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
        answer.replace("AmountAfterTax=\"85.60\"", "AmountAfterTax=\"85,60\"");
        const auto requests = RunFullOverHttps(peer, receiver, answer);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID, HSRES_HSCONFIRMED from HSRESERVATION")),
                 QStringList{S("R-1002|1")});
        QVERIFY(receiver.Statuses.contains(int(tsWarning)));
        const QString log = RunLogText();
        QVERIFY2(log.contains(S("WARNING: Reservierung R-1001 nicht übernommen: Betrag \"85,60\"")), qPrintable(log));
        QVERIFY(!RunBodyOf(requests, "/ota/OTA_HotelInvCountNotif/2009A").isEmpty());
    }

    // A reservation the program cannot take is left out with a warning and counted; the next
    // one is stored, everything stored is confirmed, the availability goes out, and the
    // transfer ends with the status Warning. Schema-valid answers wherever the case allows.
    void reservationThatCannotBeTaken_isLeftOut_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("schemaValid");
        QTest::addColumn<QString>("why");
        const QByteArray ahead = QDate::currentDate().addMonths(25).toString(Qt::ISODate).toLatin1();
        const QByteArray aheadEnd = QDate::currentDate().addMonths(25).addDays(2).toString(Qt::ISODate).toLatin1();
        QTest::newRow("currency code of four letters")
            << QByteArray("AmountAfterTax=\"224.70\" CurrencyCode=\"EUR\"")
            << QByteArray("AmountAfterTax=\"224.70\" CurrencyCode=\"EURO\"") << false
            << S("Reservierung R-1001 nicht übernommen: Währung \"EURO\" (Total/@CurrencyCode) ist kein "
                 "Währungscode aus drei Buchstaben.");
        QTest::newRow("stay ending 9999-12-31")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"2027-05-01\" End=\"9999-12-31\"") << true
            << S("Reservierung R-1001 nicht übernommen: der Aufenthalt vom 01.05.2027 bis 31.12.9999 hat "
                 "mehr als 365 Nächte.");
        QTest::newRow("arrival beyond two years")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"" + ahead + "\" End=\"" + aheadEnd + "\"") << true
            << S("Reservierung R-1001 nicht übernommen: die Anreise am %1 liegt mehr als 24 Monate voraus.")
                   .arg(QDate::fromString(QString::fromLatin1(ahead), Qt::ISODate).toString(S("dd.MM.yyyy")));
        QTest::newRow("stay in the year 0001")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"0001-05-01\" End=\"0001-05-03\"") << true
            << S("Reservierung R-1001 nicht übernommen: die Anreise am 01.05.0001 liegt vor dem Jahr 1900.");
        // Nested deeper than any OTA message, in a part the schema leaves open: read in one pass.
        // Names as long as a real answer's keep the answer within its elements' share.
        const QByteArray deep = QByteArray("<TPA_Extensions>")
            + QByteArray("<abc>").repeated(200000) + QByteArray("</abc>").repeated(200000)
            + QByteArray("</TPA_Extensions>");
        QTest::newRow("nested 200000 levels deep")
            << QByteArray("</ResGlobalInfo>\n    </HotelReservation>\n    <HotelReservation ResStatus=\"Cancel\"")
            << QByteArray("</ResGlobalInfo>") + deep
                   + QByteArray("\n    </HotelReservation>\n    <HotelReservation ResStatus=\"Cancel\"")
            << false
            << S("Reservierung R-1001 nicht übernommen: sie ist tiefer verschachtelt, als eine OTA-Nachricht es ist.");
        QTest::newRow("negative guest count")
            << QByteArray("AgeQualifyingCode=\"8\" Count=\"1\"")
            << QByteArray("AgeQualifyingCode=\"8\" Count=\"-1\"") << false
            << S("Reservierung R-1001 nicht übernommen: die Personenzahl -1 ist negativ.");
    }

    void reservationThatCannotBeTaken_isLeftOut()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, schemaValid);
        QFETCH(QString, why);
        // Only warnings in the log: an answer of megabytes would push them out of it.
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1))
                                         << S("update HOTELSPIDER set HS_LOG = 0"));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        QByteArray answer = HSTest::Fixture(S("resnotif_rq.xml"));
        QVERIFY(answer.contains(from));
        answer.replace(from, to);
        if (schemaValid && !HSTest::SchemaDir().isEmpty())
            QCOMPARE(HSTest::SchemaErrors(answer, S("2014A")), QStringList());
        const auto requests = RunFullOverHttps(peer, receiver, answer);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID, HSRES_HSCONFIRMED from HSRESERVATION")),
                 QStringList{S("R-1002|1")});
        QVERIFY(!RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A").isEmpty());
        QVERIFY(!RunBodyOf(requests, "/ota/OTA_HotelInvCountNotif/2009A").isEmpty());
        QCOMPARE(receiver.Statuses.last(), int(tsWarning));
        const QString log = RunLogText();
        QVERIFY2(log.contains(S("WARNING: ") + why), qPrintable(log.right(3000)));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL")),
                 QStringList{S("R-1001|1")});
    }

    // Refused on five transfers in a row, a reservation is held back: the next transfers pass it
    // over without a word until a user releases it; taken, it is forgotten.
    void fifthRefusal_holdsTheReservationBackUntilReleased()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        SqlRun(m.Conn(), S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON) values ('R-1001', 4, 'x')"));
        QByteArray answer = RunUnlinkedFixture();
        answer.replace("CurrencyCode=\"EUR\"/>\n                </Rate>", "CurrencyCode=\"EURO\"/>\n                </Rate>");
        {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, answer);
            QVERIFY(RunLogText().contains(S("Sie wurde 5-mal in Folge abgelehnt und wird zurückgestellt, bis sie "
                                            "unter \"Online-Buchungen\" freigegeben wird.")));
        }
        const QList<THSHeldRow> held = LoadHSHeld();
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().UniqueID, S("R-1001"));
        QVERIFY2(held.first().Reason.contains(S("EURO")), qPrintable(held.first().Reason));
        {
            const qsizetype logBefore = RunLogText().size();
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, answer);
            QVERIFY(!RunLogText().mid(logBefore).contains(S("WARNING: Reservierung R-1001")));
            QCOMPARE(receiver.Statuses.last(), int(tsSuccess));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_COUNT from HSREFUSAL")), QStringList{S("5")});
        }
        ReleaseHSHeld(S("R-1001"));
        QVERIFY(LoadHSHeld().isEmpty());
        {
            // Released and delivered again, now readable: taken, and its refusals forgotten.
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, RunUnlinkedFixture());
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_UNIQUEID from HSRESERVATION order by 1")),
                     (QStringList{S("R-1001"), S("R-1002")}));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSREFUSAL")), QStringList{S("0")});
        }
    }

    // A reservation without unique id is counted under a key made from its content, so that the
    // count rises from delivery to delivery whatever message carries it; the log names it by
    // channel, dates and surname.
    void reservationWithoutUniqueId_isCountedByItsContent_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("line");
        QTest::newRow("unreadable amount")
            << QByteArray("AmountAfterTax=\"85.60\"") << QByteArray("AmountAfterTax=\"85,60\"")
            << S("Reservierung ohne Nummer (Booking.com, 01.05.2027 bis 03.05.2027, Meier) nicht "
                 "übernommen: "
                 "Betrag \"85,60\"");
        QTest::newRow("stay ending 9999-12-31")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"2027-05-01\" End=\"9999-12-31\"")
            << S("Reservierung ohne Nummer (Booking.com, 01.05.2027 bis 31.12.9999, Meier) nicht "
                 "übernommen: der "
                 "Aufenthalt vom 01.05.2027 bis 31.12.9999 hat mehr als 365 Nächte.");
        QTest::newRow("no surname in its global info")
            << QByteArray("<Surname>Meier</Surname>\n                  <NameTitle>")
            << QByteArray("<Surname></Surname>\n                  <NameTitle>")
            << S("Reservierung ohne Nummer (Booking.com, 01.05.2027 bis 03.05.2027, Gast) nicht "
                 "übernommen: sie "
                 "nennt keinen Gast mit Nachnamen.");
        // Refused by the takeover itself, while it is read.
        QTest::newRow("room type without category")
            << QByteArray("RoomID=\"RT-EZ\"/>") << QByteArray("RoomID=\"RT-QQ\"/>")
            << S("Reservierung ohne Nummer (Booking.com, 01.05.2027 bis 03.05.2027, Meier) nicht "
                 "übernommen: der Zimmertyp \"RT-QQ\" gehört zu keiner Zimmerkategorie.");
    }

    void reservationWithoutUniqueId_isCountedByItsContent()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, line);
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        QByteArray answer = RunUnlinkedFixture();
        QVERIFY(answer.contains(from));
        answer.replace(from, to);
        answer.replace("<UniqueID Type=\"14\" ID=\"R-1001\"/>", "");
        for (int delivery = 1; delivery <= 2; ++delivery) {
            // The same reservation in another message.
            if (delivery == 2)
                answer.replace("TimeStamp=\"2027-04-20T10:00:00\"",
                               "TimeStamp=\"2027-04-21T11:30:00\"");
            const qsizetype logBefore = RunLogText().size();
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            RunFull(peer, receiver, answer);
            QCOMPARE(RunConfirmedButLost(m.Conn(), QDate::currentDate().addDays(-1)),
                     QStringList());
            QCOMPARE(receiver.Statuses.last(), int(tsWarning));
            const QString log = RunLogText().mid(logBefore);
            QVERIFY2(log.contains(S("WARNING: ") + line), qPrintable(log.right(3000)));
            const QStringList counted
                = HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL"));
            QCOMPARE(counted.size(), 1);
            QVERIFY2(counted.first().startsWith(S("ohne Nummer ")), qPrintable(counted.first()));
            QCOMPARE(counted.first().section(u'|', 1), QString::number(delivery));
        }
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")), QStringList {S("0")});
    }

    // Held after five refusals, it costs the transfers nothing more and is listed with its
    // reason; released, it is refused again and ends held and listed once more. So too when the
    // takeover refuses it while it is read.
    void reservationWithoutUniqueId_isHeldAgainAfterItsRelease_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("stay ending 9999-12-31")
            << QByteArray("Start=\"2027-05-01\" End=\"2027-05-03\"")
            << QByteArray("Start=\"2027-05-01\" End=\"9999-12-31\"")
            << S("ohne Nummer (Booking.com, 01.05.2027 bis 31.12.9999, Meier)")
            << S("hat mehr als 365 Nächte");
        QTest::newRow("room type without category")
            << QByteArray("RoomID=\"RT-EZ\"/>") << QByteArray("RoomID=\"RT-QQ\"/>")
            << S("ohne Nummer (Booking.com, 01.05.2027 bis 03.05.2027, Meier)")
            << S("der Zimmertyp \"RT-QQ\" gehört zu keiner Zimmerkategorie");
    }

    void reservationWithoutUniqueId_isHeldAgainAfterItsRelease()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, name);
        QFETCH(QString, why);
        // Only warnings in the log, which keeps the latest part of a long one.
        TTestDataModule m(QString(),
                          RunSettings(QDate::currentDate().addDays(-1))
                              << S("update HOTELSPIDER set HS_LOG = 0"));
        QByteArray answer = RunUnlinkedFixture();
        QVERIFY(answer.contains(from));
        answer.replace(from, to);
        answer.replace("<UniqueID Type=\"14\" ID=\"R-1001\"/>", "");
        const QString line = S("WARNING: Reservierung ") + name;
        // Twelve transfers a row, all in process: the first row of
        // reservationWithoutUniqueId_isCountedByItsContent takes such a reservation over HTTPS.
        auto transfer = [&](int expectedStatus, bool refused) {
            const qsizetype logBefore = RunLogText().size();
            THSRunReceiver receiver;
            HSInProcess::RunWith(HSInProcess::TTransport::InProcess, &receiver,
                                 HSInProcess::FullRunQueue(answer));
            const QString log = RunLogText().mid(logBefore);
            if (receiver.Statuses.last() != expectedStatus || log.contains(line) != refused)
                qWarning("status %d, refused %d: %s", receiver.Statuses.last(),
                         int(log.contains(line)), qPrintable(log.right(3000)));
            return receiver.Statuses.last() == expectedStatus && log.contains(line) == refused;
        };
        for (int round = 1; round <= 2; ++round) {
            for (int i = 1; i <= HSRefusalsToHold; ++i)
                QVERIFY(transfer(int(tsWarning), true));
            QVERIFY(RunLogText().contains(
                S("Sie wurde 5-mal in Folge abgelehnt und wird zurückgestellt")));
            const QList<THSHeldRow> held = LoadHSHeld();
            QCOMPARE(held.size(), 1);
            QCOMPARE(held.first().Count, HSRefusalsToHold);
            QVERIFY2(held.first().Reason.contains(name) && held.first().Reason.contains(why),
                     qPrintable(held.first().Reason));
            // Held: passed over without a word.
            QVERIFY(transfer(int(tsSuccess), false));
            QCOMPARE(RunConfirmedButLost(m.Conn(), QDate::currentDate().addDays(-1)),
                     QStringList());
            if (round == 1) {
                ReleaseHSHeld(held.first().UniqueID);
                QVERIFY(LoadHSHeld().isEmpty());
            }
        }
        // The inbox's page of held reservations lists it with the reason that names it.
        TDlgHotelSpiderImport dlg;
        dlg.show();
        QCOMPARE(dlg.findChild<QTabWidget *>(S("PageControl1"))->tabText(1),
                 S("Zurückgestellte Reservierungen (1)"));
        const auto *heldGrid = dlg.findChild<QTableWidget *>(S("sgZurueckgestellt"));
        QCOMPARE(heldGrid->rowCount(), 1);
        QVERIFY2(heldGrid->item(0, 3)->text().contains(name),
                 qPrintable(heldGrid->item(0, 3)->text()));
        QCOMPARE(
            HSTest::HSRows(
                m.Conn(),
                S("select count(*) from HSRESERVATION where coalesce(HSRES_UNIQUEID, '') = ''")),
            QStringList {S("0")});
    }

    // The limits set for bookings from outside decide what the channel's reservations may ask
    // for: stricter ones refuse more, wider ones (within their bounds) let more in.
    void storedLimits_decideWhatIsTaken_data()
    {
        QTest::addColumn<QString>("months");
        QTest::addColumn<QString>("nights");
        QTest::addColumn<int>("monthsAhead"); // the stays moved this far ahead
        QTest::addColumn<QString>("refusal"); // empty: stored and confirmed
        QTest::newRow("one night at most")
            << S("24") << S("1") << 0
            << S("Reservierung R-1001 nicht übernommen: der Aufenthalt vom 01.05.2027 bis "
                 "03.05.2027 hat mehr als 1 "
                 "Nacht.");
        QTest::newRow("30 months ahead within 36") << S("36") << S("365") << 30 << QString();
        QTest::newRow("30 months ahead beyond 24")
            << S("24") << S("365") << 30 << S("liegt mehr als 24 Monate voraus.");
    }

    void storedLimits_decideWhatIsTaken()
    {
        QFETCH(QString, months);
        QFETCH(QString, nights);
        QFETCH(int, monthsAhead);
        QFETCH(QString, refusal);
        const QString param
            = S("insert into DBParam (DBP_NAME, DBP_STRINGVALUE) values ('%1', '%2')");
        TTestDataModule m(QString(),
                          RunSettings(QDate::currentDate().addDays(-1))
                              << param.arg(TOnlineLimits::KeyMonthsAhead, months)
                              << param.arg(TOnlineLimits::KeyNights, nights));
        QByteArray answer = RunOneReservation("Book", true);
        if (monthsAhead > 0) {
            const QDate ahead = QDate::currentDate().addMonths(monthsAhead);
            for (int d = 1; d <= 3; ++d)
                answer.replace(QByteArray("2027-05-0") + QByteArray::number(d),
                               ahead.addDays(d - 1).toString(Qt::ISODate).toLatin1());
        }
        const qsizetype logBefore = RunLogText().size();
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        RunFull(peer, receiver, answer);
        QCOMPARE(RunConfirmedButLost(m.Conn(), QDate::currentDate().addDays(-1)), QStringList());
        const QString log = RunLogText().mid(logBefore);
        const QStringList stored = HSTest::HSRows(m.Conn(),
                                                  S("select HSRES_UNIQUEID, HSRES_HSCONFIRMED from "
                                                    "HSRESERVATION order by 1"));
        const QStringList bookings = HSTest::HSRows(m.Conn(), S("select count(*) from BUCH"));
        if (refusal.isEmpty()) {
            QVERIFY2(!log.contains(S("WARNING: Reservierung")), qPrintable(log.right(2000)));
            QCOMPARE(stored, QStringList {S("R-1001|1")});
            QCOMPARE(bookings, QStringList {S("1")});
        } else {
            QVERIFY2(log.contains(refusal), qPrintable(log.right(2000)));
            QCOMPARE(stored, QStringList());
            QCOMPARE(bookings, QStringList {S("0")});
        }
    }

    // Names of the longest the schema allows are taken: texts are cut to their columns, the
    // derived match code too, each with a note in the log.
    void longestNames_areCutToTheirColumns()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const QString company = QString(S("Meier und Partner Hotelbedarf Grosshandel ")).leftJustified(64, u'X');
        QByteArray answer = RunUnlinkedFixture();
        answer.replace("ResStatus=\"Cancel\"", "ResStatus=\"Modify\"");
        answer.replace("Meier &amp; Co KG", company.toUtf8());
        answer.replace("<Surname>Meier</Surname>\n                  <NameTitle>",
                       "<Surname>" + QByteArray(64, 'm') + "</Surname>\n                  <NameTitle>");
        if (!HSTest::SchemaDir().isEmpty())
            QCOMPARE(HSTest::SchemaErrors(answer, S("2014A")), QStringList());
        RunFull(peer, receiver, answer);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select KND_NAME1, KND_MATCHCODE, KND_NAME4 from KND where KND_NR > 1")),
                 QStringList{company + u'|' + company.toUpper().left(50) + S("|Anna ") + QString(45, u'm')});
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSRESERVATION where HSRES_QSBUCHNR <> 0")),
                 QStringList{S("1")});
        const QString log = RunLogText();
        QVERIFY2(log.contains(S("WARNING: Reservierung R-1001: Text für KND_MATCHCODE auf 50 Zeichen gekürzt.")),
                 qPrintable(log.right(3000)));
        QVERIFY(log.contains(S("WARNING: Reservierung R-1001: Text für KND_NAME4 auf 50 Zeichen gekürzt.")));
    }

    // What the takeover leaves out, and why, goes into the log as a warning.
    void takeoverWarnings_goToTheLog()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        QByteArray answer = RunUnlinkedFixture();
        answer.replace("ResStatus=\"Cancel\"", "ResStatus=\"Modify\"");
        answer.replace("RoomID=\"RT-EZ\"", "RoomID=\"RT-XY\"");
        RunFull(peer, receiver, answer);
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")), QStringList{S("0")});
        QVERIFY(receiver.Statuses.contains(int(tsWarning)));
        const QString log = RunLogText();
        QVERIFY2(log.contains(S("WARNING: Reservierung R-1001 nicht übernommen: der Zimmertyp \"RT-XY\" gehört zu keiner "
                                "Zimmerkategorie.")),
                 qPrintable(log.right(2000)));
    }

    // Ten reservations for the same nights in one answer, three rooms: three are booked and
    // confirmed; the others are refused before their confirmation with the model's reason and
    // counted, and a second delivery books none of them twice. Where the hotel allows
    // overbooking, the booking model's own rule decides: a span of 100 % puts three more on the
    // waiting list.
    void tenReservationsForThreeRooms_onlyTheBookedAreConfirmed_data()
    {
        QTest::addColumn<bool>("overbooking");
        QTest::addColumn<int>("booked");
        QTest::addColumn<QString>("why");
        QTest::newRow("no overbooking") << false << 3 << S("keine Zimmer mehr verfügbar");
        QTest::newRow("overbooking by 100 %")
            << true << 6 << S("Die Überbuchungsspanne ist um 1 Zimmer überschritten");
    }

    void tenReservationsForThreeRooms_onlyTheBookedAreConfirmed()
    {
        QFETCH(bool, overbooking);
        QFETCH(int, booked);
        QFETCH(QString, why);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(
            QString(),
            RunSettings(from) << S(
                "update OBJTYP set OBJT_UEBERBSPANNE = 100 where OBJT_KUERZEL = 'DZ'"));
        struct TRunOverbooking
        {
            explicit TRunOverbooking(bool on) { MandantVorgaben->UEBERBUCHEN = on; }
            ~TRunOverbooking() { MandantVorgaben->UEBERBUCHEN = false; }
        } overbook(overbooking);
        const qsizetype logStart = RunLogText().size();
        QList<QByteArray> ten;
        for (int id = 1; id <= 10; ++id)
            ten << RunReservation("Book", id, {{"RT-DZ", QDate(2027, 6, 1), QDate(2027, 6, 3)}});
        for (int transfer = 1; transfer <= 2; ++transfer) {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunAnswer(ten));
            const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
            QStringList ids;
            for (int id = 1; id <= 10; ++id) {
                const bool confirmed
                    = confirm.contains("ResID_Value=\"BK-" + QByteArray::number(id) + "\"");
                // Sent again, a booked one finds its booking and is confirmed again.
                QCOMPARE(confirmed, id <= booked);
                if (id <= booked)
                    ids << S("R-%1").arg(id);
            }
            QCOMPARE(receiver.Statuses.last(), int(tsWarning));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            QCOMPARE(RunCount(m.Conn(), "BUCH"), QString::number(booked));
            QCOMPARE(RunCount(m.Conn(), "RES"), QString::number(booked));
            QCOMPARE(HSTest::HSRows(
                         m.Conn(),
                         S("select HSRES_UNIQUEID from HSRESERVATION where HSRES_QSBUCHNR <> 0 "
                           "order by 1")),
                     ids);
            QCOMPARE(HSTest::HSRows(
                         m.Conn(),
                         S("select count(*), min(HSRF_COUNT), max(HSRF_COUNT) from HSREFUSAL")),
                     QStringList {S("%1|%2|%2").arg(10 - booked).arg(transfer)});
        }
        const QString log = RunLogText().mid(logStart);
        QVERIFY2(log.contains(S("WARNING: Reservierung R-10 nicht übernommen: sie konnte nicht als "
                                "Buchung gespeichert werden (")),
                 qPrintable(log.right(3000)));
        QVERIFY2(log.contains(why), qPrintable(log.right(3000)));
    }

    // A reservation the takeover would never take (no guest with a surname in its global info)
    // is refused before the confirmation, with a warning, and counted; a modification or a
    // cancellation without one too, so that the version taken over stays as it is. After
    // every run, whatever was confirmed is booked or still waits for the takeover.
    void untakeableReservation_isRefusedBeforeTheConfirmation_data()
    {
        QTest::addColumn<QList<QByteArray>>("statuses"); // one transfer each
        QTest::addColumn<QList<bool>>("named");
        QTest::addColumn<QString>("refused"); // the unique id refused on the last transfer
        QTest::addColumn<QString>("expected"); // bookings | reservations left | HSRES_RESSTATUS of R-1001
        QTest::newRow("new, named") << QList<QByteArray>{"Book"} << QList<bool>{true} << QString() << S("1|2|1");
        QTest::newRow("new without surname") << QList<QByteArray>{"Book"} << QList<bool>{false} << S("R-1001")
                                             << S("0|0|");
        QTest::newRow("modification without surname")
            << QList<QByteArray>{"Book", "Modify"} << QList<bool>{true, false} << S("R-1001") << S("1|2|1");
        QTest::newRow("modification, named")
            << QList<QByteArray>{"Book", "Modify"} << QList<bool>{true, true} << QString() << S("1|2|2");
        QTest::newRow("cancellation without surname")
            << QList<QByteArray>{"Book", "Cancel"} << QList<bool>{true, false} << S("R-1002") << S("1|2|1");
        QTest::newRow("cancellation, named")
            << QList<QByteArray>{"Book", "Cancel"} << QList<bool>{true, true} << QString() << S("1|0|1");
    }

    void untakeableReservation_isRefusedBeforeTheConfirmation()
    {
        QFETCH(QList<QByteArray>, statuses);
        QFETCH(QList<bool>, named);
        QFETCH(QString, refused);
        QFETCH(QString, expected);
        const QDate from = QDate::currentDate().addDays(-1);
        TTestDataModule m(QString(), RunSettings(from));
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            const qsizetype logBefore = RunLogText().size();
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            const auto requests = RunFull(peer, receiver, RunOneReservation(statuses[i], named[i]));
            QCOMPARE(RunConfirmedButLost(m.Conn(), from), QStringList());
            const bool last = i == statuses.size() - 1;
            if (!last || refused.isEmpty()) {
                QVERIFY(!RunLogText().mid(logBefore).contains(S("WARNING: Reservierung")));
                continue;
            }
            const QString log = RunLogText().mid(logBefore);
            QVERIFY2(log.contains(S("WARNING: Reservierung %1 nicht übernommen: sie nennt keinen Gast mit Nachnamen.")
                                      .arg(refused)),
                     qPrintable(log.right(2000)));
            QCOMPARE(receiver.Statuses.last(), int(tsWarning));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRF_UNIQUEID, HSRF_COUNT from HSREFUSAL")),
                     QStringList{refused + S("|1")});
            // Not confirmed: the channel manager delivers it again.
            const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
            QVERIFY2(!confirm.contains("BK-4711") && !confirm.contains("X-88"), confirm.constData());
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSRESERVATION where HSRES_UNIQUEID = '%1' "
                                                "and HSRES_RESSTATUS <> 1").arg(refused)),
                     QStringList{S("0")});
        }
        const QString bookings = HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")).value(0);
        const QString reservations = HSTest::HSRows(m.Conn(), S("select count(*) from RES")).value(0);
        const QString status = HSTest::HSRows(m.Conn(), S("select HSRES_RESSTATUS from HSRESERVATION "
                                                          "where HSRES_UNIQUEID = 'R-1001'")).value(0);
        QCOMPARE(bookings + u'|' + reservations + u'|' + status, expected);
    }

    // A connection lost during the takeover asks nothing: the takeover ends with an error in the
    // log and the status.
    void lostConnection_endsTheTakeoverWithAnError()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        const QString cancelled = S("select distinct ") + HSIdValueSql(S("V"));
        BeforeSqlStatement = [cancelled](const QString &sql) {
            if (sql.startsWith(cancelled))
                throw EDatabaseError(S("Die Verbindung zur Datenbank ist unterbrochen."), 0, true);
        };
        RunFull(peer, receiver, HSTest::Fixture(S("resnotif_rq.xml")));
        BeforeSqlStatement = nullptr;
        QCOMPARE(receiver.Statuses.last(), int(tsError));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
        QVERIFY(RunLogText().contains(S("ERROR: Übernahme der Channel-Reservierungen abgebrochen: ")));
        // What the run stored stays; the next takeover tries again.
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSRESERVATION where HSRES_HSCONFIRMED = 1")),
                 QStringList{S("2")});
    }

    // A connection lost while a booking is saved ends the run with an error at once: the
    // reservation is not counted as refused nor confirmed, and the next run, to which the
    // channel manager delivers it again, takes it.
    void lostConnectionInABookingSave_endsTheRunWithAnError()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(-1)));
        // The new reservation alone: a later delivery of it would decide in its place.
        const QByteArray answer = RunOneReservation("Book", true);
        static const QRegularExpression bookingInsert(S("\\binsert\\s+into\\s+\"?buch\"?\\s*\\("),
                                                      QRegularExpression::CaseInsensitiveOption);
        {
            TLoopbackPeer peer(true);
            THSRunReceiver receiver;
            BeforeSqlStatement = [](const QString &sql) {
                if (bookingInsert.match(sql).hasMatch())
                    throw EDatabaseError(S("Die Verbindung zur Datenbank ist unterbrochen."), 0, true);
            };
            RunFull(peer, receiver, answer);
            BeforeSqlStatement = nullptr;
            QCOMPARE(receiver.Statuses.last(), int(tsError));
            const QString log = RunLogText();
            QVERIFY2(log.contains(S("ERROR: Übernahme der Channel-Reservierungen abgebrochen: Die Verbindung zur "
                                    "Datenbank ist unterbrochen.")),
                     qPrintable(log.right(2000)));
            QVERIFY2(!log.contains(S("Fehler beim Übernehmen")), qPrintable(log.right(2000)));
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSREFUSAL")), QStringList{S("0")});
            QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")), QStringList{S("0")});
        }
        // Taken over while it is read, it was neither stored nor confirmed: the channel manager
        // delivers it again.
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from HSRESERVATION")),
                 QStringList {S("0")});
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        RunFull(peer, receiver, answer);
        QCOMPARE(receiver.Statuses.last(), int(tsSuccess));
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select count(*) from BUCH")), QStringList{S("1")});
    }

    // Reading starts tomorrow: nothing is read, but what is stored unconfirmed is confirmed.
    void readingNotYet_stillConfirms()
    {
        TTestDataModule m(QString(), RunSettings(QDate::currentDate().addDays(1)));
        TLoopbackPeer peer(true);
        THSRunReceiver receiver;
        SqlRun(m.Conn(), S("insert into HSRESERVATION (HSRES_UNIQUEID, HSRES_QSIMPORTED) values ('OLD', 1)"));
        const auto requests = RunFull(peer, receiver, {});
        QVERIFY(RunBodyOf(requests, "/ota/OTA_ReadRQ/2014A").isEmpty());
        const QByteArray confirm = RunBodyOf(requests, "/ota/OTA_HotelResNotifRS/2014A");
        const QString guid = HSTest::HSRows(m.Conn(), S("select HSRES_GUID from HSRESERVATION")).value(0);
        QVERIFY2(confirm.contains(("ResID_Type=\"10\" ResID_Value=\"" + guid + "\"").toUtf8()), confirm.constData());
        QCOMPARE(HSTest::HSRows(m.Conn(), S("select HSRES_HSCONFIRMED from HSRESERVATION")), QStringList{S("1")});
    }
};

QTEST_MAIN(TestHSReservationRun)
#include "tst_hsreservationrun.moc"
#include "moc_hsreservationrunfixtures.cpp"
