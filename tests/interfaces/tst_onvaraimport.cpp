/*
 * Tests the import of portal bookings, from listing the open ones to taking one over or refusing
 * it. Each test fills the ONVAONL tables through ImportSetup(), picks a booking with ImpBooking()
 * and passes it to TakeOverOVBooking() or RefuseOVBooking(). It then reads the house's own tables
 * and the portal marks back. The recurring rule is that address, booking and marks are stored
 * together or not at all, and that the neighbouring booking 6 stays untouched.
 */
#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/onvaraimport.h"

#include <QRegularExpression>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Online customer 7 with two open bookings: 5 with a double room from 3 May 14:00 to 5 May 10:00
// at 80 and a single room for one night at 55, and 6 with one double room. Booking 9 of another
// customer has only an unconfirmed line.
QStringList ImportSetup()
{
    QStringList s = kBookingSetup;
    s << S("insert into ONVAONLKND (OVOK_ID, OVOK_TYP, OVOK_NAME1, OVOK_NAME2, OVOK_STR1, "
           "OVOK_STR2, OVOK_PLZ, OVOK_ORT, OVOK_TEL, OVOK_EMAIL, OVOK_OVSTATUS, OVOK_OVGUID) "
           "values (7, 0, 'Müller', 'Anna', 'Weg', '3a', '12345', 'Ort', '0123', 'a@b.de', 1, "
           "'{K-7}')")
      << S("insert into ONVAONLKND (OVOK_ID, OVOK_TYP, OVOK_NAME1, OVOK_OVSTATUS) values (8, 0, "
           "'Andere', 1)");
    // Bookings start with status 0 and portal status 1, which ImpMarks() shows as "0/1", the state
    // a failed takeover must leave behind.
    const char *booking = "insert into ONVAONLBUCH (OVOB_ID, OVOB_KND, OVOB_STATUS, "
                          "OVOB_OVSTATUS) values (%1, %2, 0, 1)";
    s << S(booking).arg(5).arg(7) << S(booking).arg(6).arg(7) << S(booking).arg(9).arg(8);
    // QString::arg() fills the lowest numbered placeholder left, so the order of the calls below
    // must follow %1 to %9: id, booking, category, room, arrival and departure, adults, price,
    // confirmed.
    const char *line = "insert into ONVAONLRES (OVOR_ID, OVOR_BUCH, OVOR_OBJTYP, OVOR_OBJNR, "
                       "OVOR_ANREISE, OVOR_ABREISE, OVOR_ERW, OVOR_KIND1, OVOR_KIND2, "
                       "OVOR_PREIS, OVOR_BEST, OVOR_STATUS, OVOR_OVSTATUS) values (%1, %2, '%3', "
                       "%4, '%5', '%6', %7, 0, 0, %8, %9, 0, 1)";
    s << S(line).arg(1).arg(5).arg(S("DZ")).arg(0).arg(S("2026-05-03 14:00:00"),
                                                        S("2026-05-05 10:00:00")).arg(2).arg(80).arg(1)
      << S(line).arg(2).arg(5).arg(S("EZ")).arg(0).arg(S("2026-05-03 00:00:00"),
                                                        S("2026-05-04 00:00:00")).arg(1).arg(55).arg(1)
      << S(line).arg(3).arg(6).arg(S("DZ")).arg(102).arg(S("2026-06-01 00:00:00"),
                                                          S("2026-06-03 00:00:00")).arg(2).arg(90).arg(1)
      << S(line).arg(4).arg(9).arg(S("DZ")).arg(0).arg(S("2026-06-01 00:00:00"),
                                                        S("2026-06-03 00:00:00")).arg(2).arg(90).arg(0);
    return s;
}

QString ImpScalar(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

// "OVOB_STATUS/OVOB_OVSTATUS" of an online booking and the same of its lines, "1/2 1/2,1/2".
QString ImpMarks(int ovob)
{
    // The booking's own marks come first, then those of its lines in the order of their ids.
    // Booking 5 starts as "0/1 0/1,0/1", is "1/2 1/2,1/2" once taken over and "2/2 2/2,2/2" once
    // refused.
    QString s = ImpScalar(S("select OVOB_STATUS from ONVAONLBUCH where OVOB_ID = %1").arg(ovob))
                + u'/'
                + ImpScalar(S("select OVOB_OVSTATUS from ONVAONLBUCH where OVOB_ID = %1").arg(ovob))
                + u' ';
    auto q = DDBasic->NewQuery(
        S("select OVOR_STATUS, OVOR_OVSTATUS from ONVAONLRES where OVOR_BUCH = %1 order by "
          "OVOR_ID")
            .arg(ovob));
    QStringList lines;
    for (q->Open(); !q->Eof(); q->Next())
        lines << q->Field(0).toString() + u'/' + q->Field(1).toString();
    return s + lines.join(u',');
}

// Searches the list of open bookings, so a booking that is no longer open comes back as a default
// one. Comparing the Id afterwards therefore tells whether it is still open.
TOVBooking ImpBooking(int id)
{
    for (const TOVBooking &b : LoadOpenOVBookings(DDBasic->Connection()))
        if (b.Id == id)
            return b;
    return {};
}

} // namespace

class TestOnvaraImport : public QObject
{
    Q_OBJECT

private slots:
    // Booking 9 must be missing, and 5 must come before 6. The loaded line still has its arrival
    // at 14:00; the time is dropped later, when the booking is made.
    void listsTheOpenBookingsAndTheirLines()
    {
        TTestDataModule m(QString(), ImportSetup());
        QList<int> ids;
        for (const TOVBooking &b : LoadOpenOVBookings(m.Conn())) {
            ids << b.Id;
            QCOMPARE(b.KndId, 7);
            QCOMPARE(b.Name1 + u' ' + b.Name2, S("Müller Anna"));
        }
        QCOMPARE(ids, (QList<int>{5, 6}));
        const QList<TOVResLine> lines = LoadOVResLines(m.Conn(), 5);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].ObjTyp, S("DZ"));
        QCOMPARE(lines[0].Anreise, TDateTime::fromDate(QDate(2026, 5, 3), QTime(14, 0)));
        QCOMPARE(lines[1].Preis, 55.0);
    }

    // One address, one booking with a firm reservation per line on "STANDARD" at the portal's
    // price, whole days; only the selected online booking and its lines are marked.
    void takeOverMakesCustomerAndBooking()
    {
        TTestDataModule m(QString(), ImportSetup());
        // The setup may bring addresses of its own, so the test expects one more than before and
        // not a fixed count.
        const int kndBefore = ImpScalar(S("select count(*) from KND")).toInt();
        TBuchung b;
        QVERIFY(TakeOverOVBooking(ImpBooking(5), b));
        QVERIFY(b.Nr > 0);
        QCOMPARE(ImpScalar(S("select count(*) from KND")).toInt(), kndBefore + 1);
        const auto knd = [&](const char *column) {
            return ImpScalar(S("select %1 from KND where KND_NR = %2").arg(S(column)).arg(b.KndNr));
        };
        QCOMPARE(knd("KND_NAME1"), S("Müller"));
        // The match code is made from the name in capitals, umlauts included.
        QCOMPARE(knd("KND_MATCHCODE"), S("MÜLLER"));
        QCOMPARE(knd("KND_HAUSNR"), S("3a"));
        QCOMPARE(knd("KND_EMAIL"), S("a@b.de"));
        // A new address's defaults: the stamps of its creation.
        auto stamp = DDBasic->NewQuery(
            S("select KND_ERSTELLDAT from KND where KND_NR = %1").arg(b.KndNr));
        stamp->Open();
        QCOMPARE(stamp->AsDateTime(S("KND_ERSTELLDAT")).date(), QDate::currentDate());

        QCOMPARE(ImpScalar(S("select count(*) from BUCH")).toInt(), 1);
        QCOMPARE(ImpScalar(S("select BUCH_KNDNR from BUCH")).toInt(), b.KndNr);
        // Joining on the start date picks the detail that begins with the reservation, which gives
        // one row per reservation to compare.
        auto q = DDBasic->NewQuery(
            S("select RES_TYP, RES_VON, RES_BIS, RES_OBJTYP, RDET_ANZERW, RDET_PREIS, "
              "RDET_PREISTYP from RES join RESDET on RDET_RESNR = RES_NR and RDET_VON = RES_VON "
              "order by RES_NR"));
        QStringList res;
        for (q->Open(); !q->Eof(); q->Next())
            res << S("%1 %2-%3 %4 %5 %6 %7")
                       .arg(q->Field(0).toInt())
                       .arg(VariantToDateTime(q->Field(1)).toString(S("d.M. hh:mm")),
                            VariantToDateTime(q->Field(2)).toString(S("d.M. hh:mm")),
                            q->Field(3).toString())
                       .arg(q->Field(4).toInt())
                       .arg(q->Field(5).toDouble())
                       .arg(q->Field(6).toString());
        QCOMPARE(res, (QStringList{S("0 3.5. 00:00-5.5. 00:00 DZ 2 80 STANDARD"),
                                   S("0 3.5. 00:00-4.5. 00:00 EZ 1 55 STANDARD")}));
        QCOMPARE(b.ReservList.size(), size_t(2));

        QCOMPARE(ImpMarks(5), S("1/2 1/2,1/2"));
        QCOMPARE(ImpMarks(6), S("0/1 0/1"));
        // The online customer's portal status goes from 1 to 0 with the takeover; a refusal leaves
        // it at 1.
        QCOMPARE(ImpScalar(S("select OVOK_OVSTATUS from ONVAONLKND where OVOK_ID = 7")), S("0"));
        QCOMPARE(LoadOpenOVBookings(m.Conn()).size(), 1);
    }

    // A failure in any step stores nothing: no address, no booking, no mark.
    void failedTakeOverStoresNothing_data()
    {
        QTest::addColumn<QString>("failing"); // the statement that fails
        QTest::addColumn<QString>("message");
        // The quotes around the table name are optional in the pattern, and the space after it
        // ends the name, so a longer table name beginning with KND does not match.
        QTest::newRow("customer") << S("insert into \"?KND\"? ")
                                  << S("Fehler beim Einfügen des Kunden: ");
        QTest::newRow("booking") << S("insert into \"?BUCH\"? ")
                                 << S("Fehler beim Speichern der Buchung: ");
        // The marks are written last, after address and booking, so this row shows that both are
        // taken back. Its message is the same as for a failed booking.
        QTest::newRow("marks") << S("update \"?ONVAONLRES\"? ")
                               << S("Fehler beim Speichern der Buchung: ");
    }
    void failedTakeOverStoresNothing()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        TTestDataModule m(QString(), ImportSetup());
        const QString kndBefore = ImpScalar(S("select count(*) from KND"));
        const QRegularExpression fails(S("^\\s*") + failing,
                                       QRegularExpression::CaseInsensitiveOption);
        // Set after the test data is in, because the setup's own inserts would otherwise be open
        // to the same pattern. The exception stands in for a database error at exactly this
        // statement.
        BeforeSqlStatement = [&](const QString &sql) {
            if (fails.match(sql).hasMatch())
                throw EDatabaseError(S("Platte voll"));
        };
        TBuchung b;
        const bool taken = TakeOverOVBooking(ImpBooking(5), b);
        // The hook is global and refers to local variables, so it is cleared before the first
        // check, which could leave the function.
        BeforeSqlStatement = nullptr;
        QVERIFY(!taken);
        QVERIFY2(m.Env.Msgs().Texts().join(u'|').contains(message + S("Platte voll")),
                 qPrintable(m.Env.Msgs().Texts().join(u'|')));
        QCOMPARE(ImpScalar(S("select count(*) from KND")), kndBefore);
        QCOMPARE(ImpScalar(S("select count(*) from BUCH")), S("0"));
        QCOMPARE(ImpScalar(S("select count(*) from RES")), S("0"));
        QCOMPARE(ImpMarks(5), S("0/1 0/1,0/1"));
        QCOMPARE(ImpScalar(S("select OVOK_OVSTATUS from ONVAONLKND where OVOK_ID = 7")), S("1"));
    }

    // What the takeover refuses before it writes anything.
    void takeOverRefusesBadBookings_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // The fault is in the second line, so a good first line must not leave anything stored
        // either.
        QTest::newRow("unknown category")
            << S("update ONVAONLRES set OVOR_OBJTYP = 'XX' where OVOR_ID = 2")
            << S("Die Zimmerkategorie \"XX\" der Onvara-Buchung gibt es nicht.");
        // The departure is six hours after the arrival at 14:00 but on the same day, and days are
        // what counts.
        QTest::newRow("departure before arrival")
            << S("update ONVAONLRES set OVOR_ABREISE = '2026-05-03 20:00:00' where OVOR_ID = 1")
            << S("Abreise vor oder am Tag der Anreise");
        QTest::newRow("stay ending 9999-12-31")
            << S("update ONVAONLRES set OVOR_ABREISE = '9999-12-31 00:00:00' where OVOR_ID = 1")
            << S("Die Onvara-Buchung kann nicht übernommen werden: der Aufenthalt vom 03.05.2026 bis "
                 "31.12.9999 hat mehr als 365 Nächte.");
        QTest::newRow("stay in the year 0001")
            << S("update ONVAONLRES set OVOR_ANREISE = '0001-05-03 00:00:00', OVOR_ABREISE = "
                 "'0001-05-05 00:00:00' where OVOR_ID = 1")
            << S("Die Onvara-Buchung kann nicht übernommen werden: die Anreise am 03.05.0001 liegt vor "
                 "dem Jahr 1900.");
        // 3 May to 5 May is two nights against a stored limit of one, which also checks the
        // singular "Nacht" in the message.
        QTest::newRow("longer than the stored limit of one night")
            << S("insert into DBParam (DBP_NAME, DBP_STRINGVALUE) values "
                 "('OnlineBuchung.MaxNaechte', '1')")
            << S("Die Onvara-Buchung kann nicht übernommen werden: der Aufenthalt vom 03.05.2026 "
                 "bis "
                 "05.05.2026 hat mehr als 1 Nacht.");
        QTest::newRow("negative guest count")
            << S("update ONVAONLRES set OVOR_KIND1 = -1 where OVOR_ID = 2")
            << S("Die Onvara-Buchung kann nicht übernommen werden: die Personenzahl -1 ist negativ.");
        QTest::newRow("taken over meanwhile")
            << S("update ONVAONLBUCH set OVOB_STATUS = 1 where OVOB_ID = 5")
            << S("Die Onvara-Buchung wurde inzwischen bereits bearbeitet.");
    }
    void takeOverRefusesBadBookings()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        TTestDataModule m(QString(), ImportSetup());
        // Loaded before the change, as if the booking had been picked from a list and then
        // altered. The refusals show that the takeover goes by the rows in the database and not by
        // this earlier copy.
        const TOVBooking ov = ImpBooking(5);
        m.Db->Exec({change});
        const QString kndBefore = ImpScalar(S("select count(*) from KND"));
        TBuchung b;
        QVERIFY(!TakeOverOVBooking(ov, b));
        QVERIFY2(m.Env.Msgs().Texts().join(u'|').contains(message),
                 qPrintable(m.Env.Msgs().Texts().join(u'|')));
        QCOMPARE(ImpScalar(S("select count(*) from KND")), kndBefore);
        QCOMPARE(ImpScalar(S("select count(*) from BUCH")), S("0"));
        QCOMPARE(ImpScalar(S("select OVOK_OVSTATUS from ONVAONLKND where OVOK_ID = 7")), S("1"));
    }

    // A portal booking without a name or without its booker is marked taken for the portal only
    // together with the booking made from it; not taken, it stays open for the next try or a
    // refusal.
    void bookingWithoutName_isMarkedOnlyWhenBooked_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("empty name") << S("update ONVAONLKND set OVOK_NAME1 = '', OVOK_NAME2 = '' where OVOK_ID = 7");
        // No online customer has the id 0, so the booking points to nobody.
        QTest::newRow("empty booker") << S("update ONVAONLBUCH set OVOB_KND = 0 where OVOB_ID = 5");
        QTest::newRow("booker gone") << S("delete from ONVAONLKND where OVOK_ID = 7");
    }
    void bookingWithoutName_isMarkedOnlyWhenBooked()
    {
        QFETCH(QString, change);
        TTestDataModule m(QString(), ImportSetup());
        // Here the change comes before loading, so the booking is already without its name or
        // booker when it is picked.
        m.Db->Exec({change});
        const TOVBooking ov = ImpBooking(5);
        // A booking whose customer is gone must still be listed; a default one from ImpBooking()
        // would fail here.
        QCOMPARE(ov.Id, 5);
        TBuchung b;
        const bool taken = TakeOverOVBooking(ov, b);
        const QString bookings = ImpScalar(S("select count(*) from BUCH"));
        // Either outcome is accepted. What counts is that they agree: one booking with all marks
        // set, or none, with a message and the marks as they were.
        if (taken) {
            QCOMPARE(bookings, S("1"));
            QCOMPARE(ImpMarks(5), S("1/2 1/2,1/2"));
            return;
        }
        QVERIFY(!m.Env.Msgs().Texts().isEmpty());
        QCOMPARE(bookings, S("0"));
        QCOMPARE(ImpMarks(5), S("0/1 0/1,0/1"));
        QCOMPARE(ImpBooking(5).Id, 5);
    }

    // A name as long as the portal's column makes an address whose match code is cut to its
    // column.
    void longName_isCutToTheColumns()
    {
        TTestDataModule m(QString(), ImportSetup());
        // 80 characters fit KND_NAME1 whole, while the match code keeps the first 50 of them in
        // capitals.
        const QString name = QString(80, u'm');
        m.Db->Exec({S("update ONVAONLKND set OVOK_NAME1 = '%1' where OVOK_ID = 7").arg(name)});
        TBuchung b;
        QVERIFY(TakeOverOVBooking(ImpBooking(5), b));
        QCOMPARE(ImpScalar(S("select KND_NAME1 || '|' || KND_MATCHCODE from KND where KND_NR = %1").arg(b.KndNr)),
                 name + u'|' + name.toUpper().left(50));
    }

    // A refusal marks the selected online booking and its lines; the customer and the other
    // booking of the same customer stay.
    void refusalMarksOnlyTheSelectedBooking()
    {
        TTestDataModule m(QString(), ImportSetup());
        QVERIFY(RefuseOVBooking(ImpBooking(5)));
        QCOMPARE(ImpMarks(5), S("2/2 2/2,2/2"));
        // Booking 6 belongs to the same customer, so this shows that the marks go by booking and
        // not by customer.
        QCOMPARE(ImpMarks(6), S("0/1 0/1"));
        QCOMPARE(ImpScalar(S("select OVOK_OVSTATUS from ONVAONLKND where OVOK_ID = 7")), S("1"));
        QCOMPARE(ImpScalar(S("select count(*) from BUCH")), S("0"));
        QList<int> open;
        for (const TOVBooking &b : LoadOpenOVBookings(m.Conn()))
            open << b.Id;
        QCOMPARE(open, QList<int>{6});
    }
};

QTEST_GUILESS_MAIN(TestOnvaraImport)
#include "tst_onvaraimport.moc"
