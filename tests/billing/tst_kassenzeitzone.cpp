#include "billing/kasse.h"
#include "billing/kassenuhr.h"
#include "billing/zahlungseingabe.h"
#include "common/pgsessionstash.h"
#include "common/testdb.h"
#include "foundation/core/uhrversatz.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/zahlungen.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <optional>

GASTRION_DB_TEST

namespace {

// The hotel's zone in the tests: the zone of the workstations they play (TZ).
const QString kZzHotel = QStringLiteral("Europe/Berlin");

// For the guard's life the process's variable name holds value: libpq reads PGTZ and PGOPTIONS
// when it connects, the workstation's clock reads TZ.
auto ZzEnv(const char *name, const QByteArray &value)
{
    const bool had = qEnvironmentVariableIsSet(name);
    const QByteArray before = qgetenv(name);
    qputenv(name, value);
    tzset();
    return qScopeGuard([name, had, before] {
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
        tzset();
    });
}

// The module's connection opened anew, as a workstation starting: a new server session, not
// one the test program kept.
void ZzReconnect(const TTestDataModule &m)
{
    const QString name = m.Conn().connectionName();
    DisconnectDatabase(name);
    PgSessionStashFlush();
    OpenDatabase(m.Db->Settings(), m.Db->DataDir(), name);
}

// A cash deposit of desk 1, taken now, as the payment dialog fills it.
TZahlungsPos ZzEinlage(const QString &zweck, double betrag)
{
    TZahlungsEingabe e;
    e.Typ = Z_EINLAGE;
    e.ZahlartSichtbar = false;
    e.Wrg = QStringLiteral("EUR");
    e.Betrag = betrag;
    e.Zweck = zweck;
    TZahlungsPos z;
    FuelleZahlung(e, TDateTime::Now(), z);
    z.Kasse = 1;
    return z;
}

TDateTime ZzZeitOf(const QString &zweck)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select Z_ZEITPUNKT from ZAHLUNG where Z_ZWECK = :ZWECK"));
    q->SetParam(QStringLiteral("ZWECK"), zweck);
    q->Open();
    return q->AsDateTime(QStringLiteral("Z_ZEITPUNKT"));
}

// Now on the wall clock of zone.
TDateTime ZzJetztIn(const QString &zone)
{
    return TDateTime::fromQDateTime(
        QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(zone.toUtf8())));
}

// The hotel's zone of the module's database set to zone, or removed where zone is empty, until
// the guard ends, which records the tests' own again.
auto ZzHotelZone(const TTestDataModule &m, const QString &zone)
{
    const QSqlDatabase cn = m.Conn();
    if (zone.isEmpty())
        SqlRun(cn,
               QStringLiteral("alter database %1 reset timezone")
                   .arg(QuoteServerName(m.Db->Settings().DATABASE)));
    else
        HotelZone::Record(cn, zone);
    return qScopeGuard([cn] { HotelZone::Record(cn, kZzHotel); });
}

// An instant given in UTC ("2026-01-15 12:00") on the wall clock of the module's desks and of a
// plain connection (its session in the zone it began with, as the server's own sessions read
// the setting), each as "yyyy-mm-dd hh:mi". Afterwards the desks' session speaks UTC again,
// within the transaction the reading ran in too.
struct TZzReadings
{
    QString Desks, Plain, SessionAfter;
};
TZzReadings ZzReadings(const TTestDataModule &m, const QString &utc)
{
    TZzReadings r;
    const QString instant = QStringLiteral("cast(:I as timestamptz)");
    DbBeginTransaction(m.Conn());
    {
        TQuery q(m.Conn(),
                 QStringLiteral("select to_char(%1 at time zone 'UTC', 'YYYY-MM-DD HH24:MI') as W")
                     .arg(HotelZone::WallClockSql(instant)));
        q.SetParam(QStringLiteral("I"), utc + QStringLiteral("+00"));
        q.Open();
        r.Desks = q.AsString(QStringLiteral("W"));
        q.Close();
        TQuery after(m.Conn(), QStringLiteral("select current_setting('TimeZone') as Z"));
        after.Open();
        r.SessionAfter = after.AsString(QStringLiteral("Z"));
        after.Close();
    }
    DbRollback(m.Conn());
    const QString name = QStringLiteral("plain connection");
    {
        const QSqlDatabase plain = m.Db->OpenConnection(name);
        SqlRun(plain, QStringLiteral("reset timezone"));
        TQuery q(plain,
                 QStringLiteral("select to_char(%1, 'YYYY-MM-DD HH24:MI') as W").arg(instant));
        q.SetParam(QStringLiteral("I"), utc + QStringLiteral("+00"));
        q.Open();
        r.Plain = q.AsString(QStringLiteral("W"));
        q.Close();
    }
    CloseDatabase(name);
    return r;
}

// What a workstation showing hier in zone eigene is told where the hotel, at wand, has the zone
// recorded; ort: the workstation's zone as the command names it, empty where it is no place.
QString ZzAndereZone(const QString &hier, const QString &wand, const QString &eigene,
                     const QString &zone, const QString &ort)
{
    const QString sonst = ort.isEmpty()
        ? QStringLiteral("Liegt das Hotel in einer anderen Zeitzone, so ist in der Datenbank die "
                         "falsche festgelegt: Der Administrator ändert sie mit \"gastrion-admin "
                         "zeitzone NAME\" (zum Beispiel \"gastrion-admin zeitzone "
                         "Europe/Berlin\"), wenn alle Kassen abgeschlossen sind.")
        : QStringLiteral("Liegt das Hotel in \"%1\", so ist in der Datenbank die falsche "
                         "Zeitzone festgelegt: Der Administrator ändert sie mit \"gastrion-admin "
                         "zeitzone %1\", wenn alle Kassen abgeschlossen sind.")
              .arg(ort);
    return QStringLiteral("Dieser Arbeitsplatz zeigt %1, im Hotel ist es %2: Seine Zeitzone "
                          "\"%3\" ist nicht die in der Datenbank festgelegte Zeitzone des "
                          "Hotels, \"%4\". Stellen Sie an diesem Arbeitsplatz die Zeitzone "
                          "\"%4\" ein, wenn das Hotel in ihr liegt; bis dahin datiert er "
                          "Rechnungen, An- und Abreisen und Buchungen nach seiner eigenen "
                          "Zeitzone, die Kassen buchen nach der des Hotels. %5")
        .arg(hier, wand, eigene, zone, sonst);
}

QString ZzMinute(const TDateTime &t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

} // namespace

class tst_KassenZeitzone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The hotel is in Berlin, its zone recorded in the database; the session of the
    // workstation begins in another zone: the server's (a login's setting stands in for the
    // server's configuration), or the workstation's PGTZ or PGOPTIONS. The desk's opening, a
    // payment taken now and the closing are dated on the hotel's clock all the same.
    void theDesksDateByTheHotelsZoneWhateverTheSession_data()
    {
        QTest::addColumn<QString>("how"); // "server", "PGTZ", "PGOPTIONS"
        QTest::addColumn<QString>("zone");
        QTest::newRow("server in UTC") << "server"
                                       << "Etc/UTC";
        QTest::newRow("server in New York time") << "server"
                                                 << "America/New_York";
        QTest::newRow("workstation with PGTZ in London time") << "PGTZ"
                                                              << "Europe/London";
        QTest::newRow("workstation with PGOPTIONS in Tokyo time") << "PGOPTIONS"
                                                                  << "Asia/Tokyo";
    }
    void theDesksDateByTheHotelsZoneWhateverTheSession()
    {
        if (!TestOnPostgres())
            QSKIP("one machine, one clock: SQLite dates by the workstation's own");
        QFETCH(QString, how);
        QFETCH(QString, zone);
        TTestDataModule m;
        QCOMPARE(HotelZone::Recorded(m.Conn()), kZzHotel);
        const QString login = QuoteServerName(m.Db->Settings().USERNAME);
        const QString database = QuoteServerName(m.Db->Settings().DATABASE);
        std::optional<decltype(ZzEnv("", ""))> env;
        if (how == u"server")
            SqlRun(m.Conn(),
                   QStringLiteral("alter role %1 in database %2 set timezone = '%3'")
                       .arg(login, database, zone));
        else if (how == u"PGTZ")
            env.emplace(ZzEnv("PGTZ", zone.toUtf8()));
        else
            env.emplace(ZzEnv("PGOPTIONS", "-c timezone=" + zone.toUtf8()));
        auto undo = qScopeGuard([&] {
            if (how == u"server")
                SqlRun(m.Conn(),
                       QStringLiteral("alter role %1 in database %2 reset timezone")
                           .arg(login, database));
            env.reset();
            ZzReconnect(m);
        });
        ZzReconnect(m);
        QCOMPARE(HotelZone::SessionStartZone(m.Conn()), zone);

        const TDateTime before = TDateTime::Now();
        TKassenStand stand;
        QVERIFY(Kasse::Oeffnen(1, &stand));
        QVERIFY(Kasse::Bewegung(ZzEinlage(QStringLiteral("bar"), 30)));
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        const TDateTime after = TDateTime::Now();

        QCOMPARE(abschluss.Bewegungen, 1);
        for (const TDateTime &t : {stand.OffenSeit, ZzZeitOf(QStringLiteral("bar")),
                                   abschluss.Eroeffnung, abschluss.Abschluss})
            QVERIFY2(t >= before && t <= after, qPrintable(ZzMinute(t)));
    }

    // A zone changed at one workstation dates the desks of another, whose session began
    // before, from the next reading on.
    void aChangedZoneDatesEveryWorkstationAtOnce()
    {
        if (!TestOnPostgres())
            QSKIP("SQLite keeps no zone");
        TTestDataModule m;
        const QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other workstation"));
        TDateTime before = TDateTime::Now();
        TDateTime jetzt = KassenJetzt(m.Conn());
        QVERIFY(jetzt >= before && jetzt <= TDateTime::Now());

        const QString tokyo = QStringLiteral("Asia/Tokyo");
        HotelZone::Record(other, tokyo);
        auto back = qScopeGuard([&] { HotelZone::Record(other, kZzHotel); });
        QCOMPARE(HotelZone::Recorded(m.Conn()), tokyo);
        before = ZzJetztIn(tokyo);
        jetzt = KassenJetzt(m.Conn());
        QVERIFY2(jetzt >= before && jetzt <= ZzJetztIn(tokyo), qPrintable(ZzMinute(jetzt)));
    }

    // On a database without the hotel's zone, the start's note names the zone the sessions
    // begin with and what set it: the server, the login, or this workstation's PGTZ or
    // PGOPTIONS.
    void theNoteOfNoZoneNamesWhatSetTheSessionsZone_data()
    {
        QTest::addColumn<QString>("how"); // "server", "login", "PGTZ", "PGOPTIONS"
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("setBy");
        QTest::newRow("the server's") << "server"
                                      << "Europe/Berlin"
                                      << "die Einstellung des Datenbankservers";
        QTest::newRow("the login's") << "login"
                                     << "America/New_York"
                                     << "die Einstellung der Anmeldung \"%1\" beim "
                                        "Datenbankserver";
        QTest::newRow("PGTZ") << "PGTZ"
                              << "Europe/London"
                              << "an diesem Arbeitsplatz durch die Umgebungsvariable PGTZ "
                                 "gesetzt";
        QTest::newRow("PGOPTIONS") << "PGOPTIONS"
                                   << "Asia/Tokyo"
                                   << "an diesem Arbeitsplatz durch die Umgebungsvariable "
                                      "PGOPTIONS gesetzt";
    }
    void theNoteOfNoZoneNamesWhatSetTheSessionsZone()
    {
        if (!TestOnPostgres())
            QSKIP("SQLite keeps no zone");
        QFETCH(QString, how);
        QFETCH(QString, zone);
        QFETCH(QString, setBy);
        TTestDataModule m;
        const QString login = QuoteServerName(m.Db->Settings().USERNAME);
        const QString database = QuoteServerName(m.Db->Settings().DATABASE);
        SqlRun(m.Conn(), QStringLiteral("alter database %1 reset timezone").arg(database));
        std::optional<decltype(ZzEnv("", ""))> env;
        if (how == u"login")
            SqlRun(m.Conn(),
                   QStringLiteral("alter role %1 in database %2 set timezone = '%3'")
                       .arg(login, database, zone));
        else if (how == u"PGTZ")
            env.emplace(ZzEnv("PGTZ", zone.toUtf8()));
        else if (how == u"PGOPTIONS")
            env.emplace(ZzEnv("PGOPTIONS", "-c timezone=" + zone.toUtf8()));
        auto undo = qScopeGuard([&] {
            if (how == u"login")
                SqlRun(m.Conn(),
                       QStringLiteral("alter role %1 in database %2 reset timezone")
                           .arg(login, database));
            env.reset();
            ZzReconnect(m);
            HotelZone::Record(m.Conn(), kZzHotel);
        });
        ZzReconnect(m);
        QCOMPARE(HotelZone::SessionStartZone(m.Conn()), zone);
        const QStringList hinweise = Kasse::UhrHinweise(m.Conn());
        QVERIFY(!hinweise.isEmpty());
        QVERIFY2(
            hinweise.first().contains(
                QStringLiteral("beginnt (hier \"%1\", %2), und die")
                    .arg(zone, how == u"login" ? setBy.arg(m.Db->Settings().USERNAME) : setBy)),
            qPrintable(hinweise.first()));
    }

    // Summer time ended a quarter of an hour ago: the hotel's clock shows the hour before the
    // change a second time. A desk opened and closed at three minutes to the change, in the
    // first pass, and a payment taken just before lie ahead of the clock's figures, but not in
    // time: the check says the hour is repeated and that nothing is to be done, and warns no
    // clock. An opening after the change's time has not been shown yet and stays a time ahead.
    void inTheRepeatedHourTheCheckSaysNothingIsToBeDone()
    {
        // A zone of one hour east in winter, two in summer, whose summer time ended 15
        // minutes ago: "XST-1XDT-2,0/0,<day>/<time>", the end in the summer time's figures.
        const QDateTime ende = QDateTime::currentDateTimeUtc().addSecs(-15 * 60);
        const QDateTime endeSommer = ende.addSecs(2 * 3600);
        if (endeSommer.date().dayOfYear() == 1)
            QSKIP("the change would lie before summer time began on the first of January");
        const QString zone = QStringLiteral("XST-1XDT-2,0/0,%1/%2")
                                 .arg(endeSommer.date().dayOfYear() - 1)
                                 .arg(endeSommer.time().toString(QStringLiteral("hh:mm:ss")));
        TTestDataModule m;
        std::optional<decltype(ZzHotelZone(m, QString()))> hotel;
        if (TestOnPostgres())
            hotel.emplace(ZzHotelZone(m, zone));
        auto tz = ZzEnv("TZ", zone.toUtf8());
        const TDateTime wechsel = TDateTime::fromQDateTime(endeSommer);
        const auto minuten
            = [&](int n) { return TDateTime::fromMSecs(wechsel.msecs() + qint64(n) * 60000); };
        // The clock shows 45 minutes before the change's time, in its second pass.
        const TDateTime jetzt = KassenJetzt(m.Conn());
        QVERIFY2(std::abs(jetzt.msecs() - minuten(-45).msecs()) < 60000,
                 qPrintable(ZzMinute(jetzt)));

        const TDateTime erster = minuten(-3);
        SqlRun(m.Conn(), QStringLiteral("delete from ZAHLUNG"));
        const auto stelle = [&](int kasse, const TDateTime &seit, const TDateTime &am) {
            TQuery q(m.Conn(),
                     QStringLiteral("update KASSE set KS_STATUS = 1, KS_OFFENSEIT = :SEIT, "
                                    "KS_ABSCHLUSSAM = :AM where KS_NR = :NR"));
            q.SetParam(QStringLiteral("SEIT"), RowValue(seit));
            q.SetParam(QStringLiteral("AM"), RowValue(am));
            q.SetParam(QStringLiteral("NR"), kasse);
            q.ExecSQL();
        };
        stelle(1, erster, erster);
        TQuery zahlung(m.Conn(),
                       QStringLiteral("insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, "
                                      "Z_KASSE, Z_BETRAG, Z_FWBETRAG, Z_FREMDWRG, Z_WRG) values "
                                      "(2, :ZEIT, 1, 1, 20, 20, 'EUR', 'EUR')"));
        zahlung.SetParam(QStringLiteral("ZEIT"), RowValue(minuten(-4)));
        zahlung.ExecSQL();

        QStringList wiederholt;
        QCOMPARE(Kasse::KassenInDerZukunft(m.Conn(), &wiederholt), QStringList());
        QCOMPARE(wiederholt,
                 (QStringList {
                     QStringLiteral("Kasse 1 (Rezeption): die Eröffnung vom %1 und der Abschluss "
                                    "vom %1 liegen in der Stunde, die die Uhr des Hotels mit dem "
                                    "Ende der Sommerzeit wiederholt, und stammen aus ihrem "
                                    "ersten Durchlauf; bis die Uhr diese Zeit wieder zeigt, "
                                    "datiert die Kasse ihre Schichten und Zahlungen auf sie, und "
                                    "ihr Abschluss enthält die Zahlungen der Schicht. Uhren und "
                                    "Zeitzone gehen richtig; es ist nichts zu tun.")
                         .arg(ZzMinute(erster)),
                     QStringLiteral("Kasse 1 (Rezeption): eine offene Bewegung ist auf den %1 "
                                    "datiert, in der Stunde, die die Uhr des Hotels mit dem Ende "
                                    "der Sommerzeit wiederholt, und stammt aus ihrem ersten "
                                    "Durchlauf; der nächste Abschluss der Kasse enthält sie, denn "
                                    "er reicht bis 5 Minuten nach der Eröffnung der Schicht vom "
                                    "%2. Uhren und Zeitzone gehen richtig.")
                         .arg(ZzMinute(minuten(-4)), ZzMinute(erster))}));
        // No clock and no workstation's zone is wrong; on the server the zone, a POSIX string,
        // is named as no place's.
        const QStringList uhr = Kasse::UhrHinweise(m.Conn());
        if (TestOnPostgres()) {
            QCOMPARE(uhr.size(), 1);
            QVERIFY2(uhr[0].startsWith(QStringLiteral("Als Zeitzone des Hotels ist in der "
                                                      "Datenbank \"%1\" festgelegt, keine "
                                                      "Zeitzone eines Ortes.")
                                           .arg(zone)),
                     qPrintable(uhr[0]));
        } else {
            QCOMPARE(uhr, QStringList());
        }

        // Ten minutes past the change's time: not shown yet in either pass.
        stelle(1, minuten(10), minuten(-120));
        const QStringList voraus = Kasse::KassenInDerZukunft(m.Conn(), &wiederholt);
        QCOMPARE(voraus.size(), 1);
        QVERIFY2(voraus[0].startsWith(QStringLiteral("Kasse 1 (Rezeption): die Eröffnung vom %1 "
                                                     "liegt mehr als 5 Minuten in der Zukunft")
                                          .arg(ZzMinute(minuten(10)))),
                 qPrintable(voraus[0]));
        QCOMPARE(wiederholt.size(), 1); // the payment's
    }

    // The desks' clock reads the hotel's zone as the server's own sessions read the setting, in
    // every form an administrator may give it: a place's name, a name that is an abbreviation
    // too (CET), hours east of UTC, an interval, a POSIX string (hours west); recorded for the
    // database or, where none is, the zone a session begins with (a login's setting here).
    void theClockReadsTheZoneAsTheServersSessionsDo_data()
    {
        QTest::addColumn<QString>("setting"); // as in ALTER DATABASE … SET
        QTest::addColumn<bool>("recorded"); // false: none recorded, the login's setting
        QTest::addColumn<QString>("january"); // the wall clock at 2026-01-15 12:00 UTC
        QTest::addColumn<QString>("july"); // at 2026-07-15 12:00 UTC
        QTest::newRow("1") << "timezone = 1" << true << "13:00"
                           << "13:00";
        QTest::newRow("-3") << "timezone = -3" << true << "09:00"
                            << "09:00";
        QTest::newRow("CET") << "timezone = 'CET'" << true << "13:00"
                             << "14:00";
        QTest::newRow("INTERVAL '+01:00'")
            << "time zone interval '+01:00' hour to minute" << true << "13:00"
            << "13:00";
        QTest::newRow("UTC+1") << "timezone = 'UTC+1'" << true << "11:00"
                               << "11:00";
        QTest::newRow("Europe/Berlin") << "timezone = 'Europe/Berlin'" << true << "13:00"
                                       << "14:00";
        QTest::newRow("none recorded, a login's 1") << "timezone = 1" << false << "13:00"
                                                    << "13:00";
        QTest::newRow("none recorded, a login's CET") << "timezone = 'CET'" << false << "13:00"
                                                      << "14:00";
    }
    void theClockReadsTheZoneAsTheServersSessionsDo()
    {
        if (!TestOnPostgres())
            QSKIP("SQLite keeps no zone: one machine, its own clock");
        QFETCH(QString, setting);
        QFETCH(bool, recorded);
        QFETCH(QString, january);
        QFETCH(QString, july);
        TTestDataModule m;
        const QString login = QuoteServerName(m.Db->Settings().USERNAME);
        const QString database = QuoteServerName(m.Db->Settings().DATABASE);
        auto zone = ZzHotelZone(m, recorded ? kZzHotel : QString());
        if (recorded)
            SqlRun(m.Conn(), QStringLiteral("alter database %1 set %2").arg(database, setting));
        else
            SqlRun(m.Conn(),
                   QStringLiteral("alter role %1 in database %2 set %3")
                       .arg(login, database, setting));
        auto undo = qScopeGuard([&] {
            if (!recorded)
                SqlRun(m.Conn(),
                       QStringLiteral("alter role %1 in database %2 reset timezone")
                           .arg(login, database));
            ZzReconnect(m);
        });
        ZzReconnect(m);
        for (const auto &[day, wall] : {std::pair {QStringLiteral("2026-01-15"), january},
                                        std::pair {QStringLiteral("2026-07-15"), july}}) {
            const TZzReadings r = ZzReadings(m, day + QStringLiteral(" 12:00"));
            QCOMPARE(r.Desks, r.Plain);
            QCOMPARE(r.Desks, day + u' ' + wall);
            QCOMPARE(r.SessionAfter, QStringLiteral("UTC"));
        }
    }

    // A setting that names no place's zone (hours, an interval, a POSIX string, a name that is
    // an abbreviation too) is named at the start and by check: how the desks read it, how
    // versions before this one read it where that differs, and how to record the place's zone;
    // the workstation is not told to take such a zone as its own.
    void theStartNamesAZoneThatIsNoPlaces_data()
    {
        QTest::addColumn<QString>("setting"); // as in ALTER DATABASE … SET
        QTest::addColumn<QString>("tz"); // the workstation's zone; empty: the hotel's
        QTest::addColumn<QString>("told"); // the note up to the way to set it; empty: none
        const QString ohneOrt = QStringLiteral(
            "Als Zeitzone des Hotels ist in der Datenbank \"%1\" festgelegt, keine Zeitzone eines "
            "Ortes. Die Kassen lesen sie wie der Datenbankserver als %2");
        const QString frueher = QStringLiteral(
            "; Versionen dieses Programms vor dieser lasen sie als %1 und datierten die Kassen "
            "danach");
        QTest::newRow("1") << "timezone = 1"
                           << "" << ohneOrt.arg("1", "UTC+01:00") + frueher.arg("UTC-01:00");
        QTest::newRow("-3") << "timezone = -3"
                            << "" << ohneOrt.arg("-3", "UTC-03:00") + frueher.arg("UTC+03:00");
        QTest::newRow("CET") << "timezone = 'CET'"
                             << ""
                             << ohneOrt.arg("CET", "UTC+01:00 im Januar und UTC+02:00 im Juli")
                + frueher.arg("UTC+01:00");
        QTest::newRow("INTERVAL '+01:00'") << "time zone interval '+01:00' hour to minute"
                                           << ""
                                           << ohneOrt.arg("INTERVAL '01:00:00'", "UTC+01:00")
                + frueher.arg("UTC-01:00 im Januar und UTC+00:00 im Juli");
        QTest::newRow("UTC+1") << "timezone = 'UTC+1'"
                               << "" << ohneOrt.arg("UTC+1", "UTC-01:00");
        // Names of the zone database that are no place's: a machine's setting, a rule, a copy,
        // or an abbreviation as well (read otherwise by "at time zone").
        const QString sommer = QStringLiteral("%1 im Januar und %2 im Juli");
        QTest::newRow("posix/CET")
            << "timezone = 'posix/CET'"
            << "" << ohneOrt.arg("posix/CET", sommer.arg("UTC+01:00", "UTC+02:00"));
        QTest::newRow("Etc/UTC") << "timezone = 'Etc/UTC'"
                                 << "" << ohneOrt.arg("Etc/UTC", "UTC+00:00");
        QTest::newRow("UTC") << "timezone = 'UTC'"
                             << "" << ohneOrt.arg("UTC", "UTC+00:00");
        QTest::newRow("Etc/GMT+5") << "timezone = 'Etc/GMT+5'"
                                   << "" << ohneOrt.arg("Etc/GMT+5", "UTC-05:00");
        QTest::newRow("EST5EDT") << "timezone = 'EST5EDT'"
                                 << ""
                                 << ohneOrt.arg("EST5EDT", sommer.arg("UTC-05:00", "UTC-04:00"));
        QTest::newRow("posixrules")
            << "timezone = 'posixrules'"
            << "" << ohneOrt.arg("posixrules", sommer.arg("UTC-05:00", "UTC-04:00"));
        QTest::newRow("Factory") << "timezone = 'Factory'"
                                 << "" << ohneOrt.arg("Factory", "UTC+00:00");
        QTest::newRow("EST") << "timezone = 'EST'"
                             << "" << ohneOrt.arg("EST", "UTC-05:00");
        QTest::newRow("MET") << "timezone = 'MET'"
                             << ""
                             << ohneOrt.arg("MET", sommer.arg("UTC+01:00", "UTC+02:00"))
                + frueher.arg("UTC+01:00");
        QTest::newRow("EET") << "timezone = 'EET'"
                             << ""
                             << ohneOrt.arg("EET", sommer.arg("UTC+02:00", "UTC+03:00"))
                + frueher.arg("UTC+02:00");
        // The database server's own machine's zone: its reading is that machine's.
        QTest::newRow("localtime") << "timezone = 'localtime'"
                                   << "" << ohneOrt.arg("localtime", "*");
        QTest::newRow("Europe/Berlin") << "timezone = 'Europe/Berlin'"
                                       << ""
                                       << "";
        QTest::newRow("Japan") << "timezone = 'Japan'"
                               << "Asia/Tokyo"
                               << "";
        QTest::newRow("US/Eastern") << "timezone = 'US/Eastern'"
                                    << "America/New_York"
                                    << "";
        QTest::newRow("America/Argentina/Buenos_Aires")
            << "timezone = 'America/Argentina/Buenos_Aires'"
            << "America/Argentina/Buenos_Aires"
            << "";
    }
    void theStartNamesAZoneThatIsNoPlaces()
    {
        if (!TestOnPostgres())
            QSKIP("SQLite keeps no zone: one machine, its own clock");
        QFETCH(QString, setting);
        QFETCH(QString, tz);
        QFETCH(QString, told);
        TTestDataModule m;
        auto zone = ZzHotelZone(m, kZzHotel);
        SqlRun(m.Conn(),
               QStringLiteral("alter database %1 set %2")
                   .arg(QuoteServerName(m.Db->Settings().DATABASE), setting));
        std::optional<decltype(ZzEnv("", ""))> env;
        if (!tz.isEmpty())
            env.emplace(ZzEnv("TZ", tz.toUtf8()));
        const QStringList hinweise = Kasse::UhrHinweise(m.Conn());
        if (told.isEmpty()) {
            QCOMPARE(hinweise, QStringList());
            return;
        }
        const QString weg = QStringLiteral(". Der Administrator legt die Zeitzone des Ortes "
                                           "fest, an dem das Hotel liegt, mit %1.")
                                .arg(HotelZone::SetHint());
        QCOMPARE(hinweise.size(), 1);
        if (told.endsWith(u'*')) {
            // Any reading, as a single offset or one of January and July.
            static const QRegularExpression lesart(QStringLiteral(
                "^UTC[+-]\\d\\d:\\d\\d( im Januar und UTC[+-]\\d\\d:\\d\\d im Juli)?$"));
            const QString text = hinweise.first();
            QVERIFY2(text.startsWith(told.chopped(1)) && text.endsWith(weg), qPrintable(text));
            const QString gelesen = text.mid(told.size() - 1).chopped(weg.size());
            QVERIFY2(lesart.match(gelesen).hasMatch(), qPrintable(text));
            return;
        }
        QCOMPARE(hinweise, QStringList(told + weg));
    }

    // At the start the workstation is told of a clock off by more than the clocks' margin (the
    // clock: both times, by how much, the desks go by the server's) or a right clock in
    // another zone than the hotel's (the zone to set), and of a database without the hotel's
    // zone; on SQLite of nothing.
    void theWorkstationIsToldOfItsClockOrZone_data()
    {
        QTest::addColumn<int>("versatz"); // seconds the workstation's clock runs ahead
        QTest::addColumn<QString>("tz"); // the workstation's zone; empty: the hotel's
        QTest::addColumn<QString>("hotel"); // the hotel's zone recorded; empty: none
        QTest::addColumn<QString>("told"); // the start of what it is told; empty: nothing
        const QString uhr = QStringLiteral(
            "Die Uhr dieses Arbeitsplatzes geht gegenüber der des Datenbankservers ");
        QTest::newRow("a day ahead") << 86400 << "" << kZzHotel << uhr + "1 Tag vor: ";
        QTest::newRow("an hour ahead") << 3600 << "" << kZzHotel << uhr + "1 Stunde vor: ";
        QTest::newRow("ten minutes behind") << -600 << "" << kZzHotel << uhr + "10 Minuten nach: ";
        QTest::newRow("two minutes ahead") << 120 << "" << kZzHotel << "";
        QTest::newRow("right clock, zone an hour off")
            << 0 << "Europe/London" << kZzHotel << "Dieser Arbeitsplatz zeigt ";
        QTest::newRow("no zone recorded")
            << 0 << ""
            << ""
            << "In der Datenbank ist keine Zeitzone des Hotels festgelegt: Die Kassen datieren "
               "ihre Schichten und Zahlungen nach der Zeitzone, mit der eine Sitzung beim "
               "Datenbankserver beginnt (hier \"Europe/Berlin\", die Einstellung des "
               "Datenbankservers), und die kann je nach Server, Anmeldung und Arbeitsplatz eine "
               "andere sein. Der Administrator "
               "legt die Zeitzone des Hotels fest mit \"gastrion-admin zeitzone NAME\" (zum "
               "Beispiel \"gastrion-admin zeitzone Europe/Berlin\"), wenn alle Kassen "
               "abgeschlossen sind.";
    }
    void theWorkstationIsToldOfItsClockOrZone()
    {
        QFETCH(int, versatz);
        QFETCH(QString, tz);
        QFETCH(QString, hotel);
        QFETCH(QString, told);
        TTestDataModule m;
        std::optional<decltype(ZzHotelZone(m, hotel))> zone;
        if (TestOnPostgres() && hotel != kZzHotel)
            zone.emplace(ZzHotelZone(m, hotel));
        std::optional<decltype(ZzEnv("", ""))> env;
        if (!tz.isEmpty())
            env.emplace(ZzEnv("TZ", tz.toUtf8()));
        SetUhrVersatz(qint64(versatz) * 1000);
        auto uhr = qScopeGuard([] { SetUhrVersatz(0); });
        const QStringList hinweise = Kasse::UhrHinweise(m.Conn());
        if (!TestOnPostgres() || told.isEmpty()) {
            QCOMPARE(hinweise, QStringList());
            return;
        }
        QCOMPARE(hinweise.size(), 1);
        const QString text = hinweise.first();
        QVERIFY2(text.startsWith(told), qPrintable(text));
        if (told.endsWith(u'.'))
            return;
        // Both times, the workstation's and the hotel's, each on its own wall clock.
        static const QRegularExpression zeiten(
            QStringLiteral("zeigt (\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d), (?:der "
                           "Datenbankserver|im Hotel ist es) (\\d\\d\\.\\d\\d\\.\\d{4} "
                           "\\d\\d:\\d\\d)"));
        const QRegularExpressionMatch match = zeiten.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        const QString form = QStringLiteral("dd.MM.yyyy hh:mm");
        const QDateTime hier = QDateTime::fromString(match.captured(1), form);
        const QDateTime hotelZeit = QDateTime::fromString(match.captured(2), form);
        const qint64 expected = versatz + (tz.isEmpty() ? 0 : -3600);
        QVERIFY2(std::abs(hotelZeit.secsTo(hier) - expected) <= 60, qPrintable(text));
        if (tz.isEmpty()) {
            QVERIFY2(text.endsWith(QStringLiteral(
                         "Die Kassen buchen nach der Uhr des Datenbankservers, Rechnungen, An- "
                         "und Abreisen und Buchungen datiert dieser Arbeitsplatz nach seiner "
                         "eigenen. Stellen Sie die Uhr dieses Arbeitsplatzes richtig; geht sie "
                         "richtig, so geht die des Datenbankservers falsch: Sagen Sie es dessen "
                         "Administrator.")),
                     qPrintable(text));
        } else {
            QCOMPARE(text, ZzAndereZone(match.captured(1), match.captured(2), tz, kZzHotel, tz));
        }
    }

    // A right clock in another zone than the one recorded: the workstation may be set wrong,
    // or the zone recorded may be the wrong one (Tokyo recorded for a hotel in Berlin). Both
    // ways are named: the workstation's setting, and the command that records the
    // workstation's zone, the latter only where that zone is a place.
    void aWorkstationInAnotherZoneIsToldBothWays_data()
    {
        QTest::addColumn<QString>("hotel"); // the zone recorded
        QTest::addColumn<QString>("tz"); // the workstation's zone
        QTest::addColumn<QString>("ort"); // the zone the command names; empty: none
        QTest::newRow("Tokyo recorded, a workstation in Berlin") << "Asia/Tokyo"
                                                                 << "Europe/Berlin"
                                                                 << "Europe/Berlin";
        QTest::newRow("an old name of a country") << kZzHotel << "Japan"
                                                  << "Japan";
        QTest::newRow("a workstation in UTC") << kZzHotel << "UTC"
                                              << "";
        QTest::newRow("a workstation on a rule") << kZzHotel << "EST5EDT"
                                                 << "";
    }
    void aWorkstationInAnotherZoneIsToldBothWays()
    {
        if (!TestOnPostgres())
            QSKIP("SQLite keeps no zone: one machine, its own clock");
        QFETCH(QString, hotel);
        QFETCH(QString, tz);
        QFETCH(QString, ort);
        TTestDataModule m;
        auto zone = ZzHotelZone(m, hotel);
        auto env = ZzEnv("TZ", tz.toUtf8());
        const QStringList hinweise = Kasse::UhrHinweise(m.Conn());
        QCOMPARE(hinweise.size(), 1);
        const QString text = hinweise.first();
        static const QRegularExpression zeiten(
            QStringLiteral("^Dieser Arbeitsplatz zeigt (\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d), "
                           "im Hotel ist es (\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d):"));
        const QRegularExpressionMatch match = zeiten.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        // Each time on its own zone's wall clock.
        const QDateTime jetzt = QDateTime::currentDateTimeUtc();
        const QString form = QStringLiteral("dd.MM.yyyy hh:mm");
        for (const auto &[gezeigt, in] :
             {std::pair {match.captured(1), tz}, std::pair {match.captured(2), hotel}}) {
            const QDateTime wand(QDateTime::fromString(gezeigt, form).date(),
                                 QDateTime::fromString(gezeigt, form).time(),
                                 QTimeZone(in.toUtf8()));
            QVERIFY2(std::abs(wand.secsTo(jetzt)) <= 120, qPrintable(text));
        }
        QCOMPARE(text, ZzAndereZone(match.captured(1), match.captured(2), tz, hotel, ort));
    }
};

QTEST_GUILESS_MAIN(tst_KassenZeitzone)
#include "tst_kassenzeitzone.moc"
