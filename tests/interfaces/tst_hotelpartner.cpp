/*
 * Checks the daily list of free rooms per category and its upload by FTP, from database rows to
 * the bytes stored on a loopback server. Short reservation specs become rows through HpSetup, the
 * export turns these into a file, and HpFree reads that file back into a lookup by day and
 * category. The cases on the file's content pass a fixed day, while those on the upload compare
 * with an export for the current date. Each case that reads the database sets up its own, and the
 * messages the upload raises are collected there and read back as texts.
 */
#include "common/queryplan.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/core/ansitext.h"
#include "foundation/settings/configstatus.h"
#include "interfaces/hotelpartner.h"
#include "interfaces/hpftp.h"
#include "interfaces/hpftppeer.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

GASTRION_DB_TEST

namespace {

// The day every offset in the specs counts from. The file covers offsets 0 to 364, that is
// 2027-03-01 to 2028-02-28, so changing this date also changes the literal dates in fileLayout,
// keysAreWindows1252 and the query plan case.
const QDate kHpToday(2027, 3, 1);

// Categories D.Z. (one room) and EZ (two rooms) are uploaded, AP (one room) is not.
const QStringList kHpRooms = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELPARTNER) values ('D.Z.', 'Doppel', 1)",
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELPARTNER) values ('EZ', 'Einzel', 1)",
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELPARTNER) values ('AP', 'Apartment', 0)",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'D.Z.')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (201, 2, 'EZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (202, 3, 'EZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (301, 4, 'AP')",
};

// "category from to [room] [storno]" with days counted from today.
QString HpRes(int nr, const QString &spec)
{
    // The first three fields must be present, as they are read by index; room and cancellation
    // fall back to 0. "EZ -1 1 201" gives arrival 2027-02-28, departure 2027-03-02, room 201, not
    // cancelled.
    const QStringList p = spec.split(u' ');
    const auto day = [](const QString &offset) {
        return kHpToday.addDays(offset.toInt()).toString(S("yyyy-MM-dd 00:00:00"));
    };
    // Room 0 stands for a reservation that has a category but no room yet.
    return S("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, RES_OBJ, "
             "RES_DATASTORNO) values (%1, 1, '%2', '%3', '%4', %5, %6)")
        .arg(nr)
        .arg(day(p[1]), day(p[2]), p[0])
        .arg(p.value(3, S("0")).toInt())
        .arg(p.value(4, S("0")).toInt());
}

// Rooms come before the reservations that refer to them, and the reservations are numbered from 1
// in list order.
QStringList HpSetup(const QStringList &reservations)
{
    QStringList s = kHpRooms;
    for (int i = 0; i < reservations.size(); ++i)
        s << HpRes(i + 1, reservations[i]);
    return s;
}

// The file's free rooms by "day key" (day counted from today).
QHash<QString, int> HpFree(const QByteArray &file)
{
    // "2027-03-05, EZ, 1" becomes the key "4 EZ" with the value 1. Every line must have three
    // fields, so an empty file must not be passed in. A day and category listed twice would
    // collapse into one entry, which the size check in freeRooms would then notice.
    QHash<QString, int> free;
    for (const QString &line : FromAnsi(file).split(S("\r\n"))) {
        const QStringList p = line.split(S(", "));
        free.insert(S("%1 %2").arg(kHpToday.daysTo(QDate::fromString(p[0], S("yyyy-MM-dd"))))
                        .arg(p[1]),
                    p[2].toInt());
    }
    return free;
}

} // namespace

class TestHotelPartner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void fileLayout()
    {
        // Without reservations the free rooms equal the rooms of the category, 1 and 2, so the
        // expected lines depend on the layout alone. The lines run by day, then by category, and
        // "D.Z." appears as "DZ", its dots dropped.
        TTestDataModule m(QString(), HpSetup({}));
        const QByteArray file = HotelPartnerExport(m.Conn(), kHpToday);
        QVERIFY(file.startsWith("2027-03-01, DZ, 1\r\n2027-03-01, EZ, 2\r\n2027-03-02, DZ, 1\r\n"));
        // The last line carries no line break, so splitting at the line feeds gives exactly one
        // piece per day and category: 2 * 365 = 730.
        QVERIFY(file.endsWith("2028-02-28, DZ, 1\r\n2028-02-28, EZ, 2"));
        QCOMPARE(file.split('\n').size(), 2 * HotelPartnerDays);
        QVERIFY(!file.contains("AP"));
        // Lines are parted by a single CR LF, with neither blank lines nor a doubled CR.
        QVERIFY(!file.contains("\n\n") && !file.contains("\r\r"));
    }

    void keysAreWindows1252()
    {
        TTestDataModule m(QString(),
                          {S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELPARTNER) "
                             "values ('Sü.d', 'Süd', 1)"),
                           S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (1, 1, 'Sü.d')")});
        // The ü must be the single byte FC, not the two bytes of UTF-8. The literal is split in
        // two because a hex escape takes in every hex digit that follows, and the "d" would count
        // as one.
        QVERIFY(HotelPartnerExport(m.Conn(), kHpToday).startsWith("2027-03-01, S\xFC" "d, 1\r\n"));
    }

    void noFlaggedCategoryGivesAnEmptyFile()
    {
        // The flag is cleared on all categories the database holds. The export then gives no bytes
        // at all, not a heading or a lone line break.
        TTestDataModule m(QString(), {S("update OBJTYP set OBJT_HOTELPARTNER = 0")});
        QCOMPARE(HotelPartnerExport(m.Conn(), kHpToday), QByteArray());
    }

    // Each row gives reservations as HpRes specs, the one key to look up in HpFree's form, and the
    // free rooms expected there. A stay holds its days from arrival up to, but not including,
    // departure.
    void freeRooms_data()
    {
        QTest::addColumn<QStringList>("reservations");
        QTest::addColumn<QString>("dayKey");
        QTest::addColumn<int>("free");
        QTest::newRow("nothing booked") << QStringList() << S("0 EZ") << 2;
        QTest::newRow("yesterday to tomorrow holds today")
            << QStringList{S("EZ -1 1 201")} << S("0 EZ") << 1;
        QTest::newRow("yesterday to tomorrow frees tomorrow")
            << QStringList{S("EZ -1 1 201")} << S("1 EZ") << 2;
        // Arrival and departure on the same day leave no night between them, so both rooms stay
        // free.
        QTest::newRow("today to today holds nothing") << QStringList{S("EZ 0 0 201")} << S("0 EZ") << 2;
        // A stay without a room still takes one from its category: offsets 3 to 5 hold days 3 and
        // 4, leaving 2 - 1 = 1.
        QTest::newRow("without a room") << QStringList{S("EZ 3 5")} << S("4 EZ") << 1;
        // One room and two stays on day 2 give 1 - 2 = -1; the file shows the shortfall and does
        // not stop at 0.
        QTest::newRow("overbooked")
            << QStringList{S("D.Z. 2 3 101"), S("D.Z. 2 3")} << S("2 DZ") << -1;
        QTest::newRow("cancelled") << QStringList{S("EZ 0 9 201 1")} << S("5 EZ") << 2;
        QTest::newRow("category not uploaded") << QStringList{S("AP 0 9 301")} << S("5 EZ") << 2;
        // The stay holds days 364 and 365, of which only 364 is in the file. With the next two
        // rows this pins the end of the period: an arrival on 365 counts nowhere, and a stay that
        // spans the whole period counts up to its last day.
        QTest::newRow("last day") << QStringList{S("EZ 364 366 201")} << S("364 EZ") << 1;
        QTest::newRow("arriving after the last day")
            << QStringList{S("EZ 365 367 201"), S("D.Z. 365 366")} << S("364 EZ") << 2;
        QTest::newRow("staying past the period")
            << QStringList{S("EZ -3 366 201")} << S("364 EZ") << 1;
        // The reservation says "ez" and the category "EZ": they must match without regard to case.
        QTest::newRow("key in other case") << QStringList{S("ez 0 2")} << S("1 EZ") << 1;
    }

    void freeRooms()
    {
        QFETCH(QStringList, reservations);
        QFETCH(QString, dayKey);
        QFETCH(int, free);
        TTestDataModule m(QString(), HpSetup(reservations));
        const QHash<QString, int> got = HpFree(HotelPartnerExport(m.Conn(), kHpToday));
        // The full number of entries shows that every day and category occurs once. The default of
        // 999 below is a value no row expects, so a missing key fails and cannot pass for a count.
        QCOMPARE(got.size(), 2 * HotelPartnerDays);
        QCOMPARE(got.value(dayKey, 999), free);
    }

    // The period's stays are reached through the departure's index: the year ahead, not every
    // arrival of the years before today.
    void staysAreReachedPastTheHistory()
    {
        TTestDataModule m(QString(), HpSetup({S("EZ -1 1 201")}));
        QString sql = StatementRunWith(S(" from RES where "),
                                       [&] { HotelPartnerExport(m.Conn(), kHpToday); });
        // Without this check, an export whose statement no longer contains the searched text would
        // hand an empty statement to the plan.
        QVERIFY(!sql.isEmpty());
        // The captured statement still has its placeholders; literals take their place so that it
        // can be planned on its own, with nothing bound.
        sql.replace(S(":VON"), S("'2027-03-01 00:00:00.000'"));
        sql.replace(S(":BIS"), S("'2028-03-01 00:00:00.000'"));
        const QString plan = QueryPlan(m.Conn(), sql);
        // Each database words its plan differently. PostgreSQL must show an index condition on
        // departure or arrival, SQLite a search of RES through an index bounded by RES_BIS. The
        // multiline option lets the anchors match one line within a longer plan.
        const QRegularExpression seeks(
            TestOnPostgres() ? S("Index Cond: \\(+res_(bis >|von <)")
                             : S("^SEARCH RES USING (COVERING )?INDEX \\w+ \\(RES_BIS>\\?\\)$"),
            QRegularExpression::MultilineOption);
        QVERIFY2(seeks.match(plan).hasMatch(), qPrintable(plan));
    }

    void settingsRowIsRead()
    {
        TTestDataModule m(QString(),
                          {S("insert into HOTELPARTNER (HP_Nr, HP_User, HP_Pwd, HP_Host, HP_Path, "
                             "HP_Interval, HP_Active, HP_SSL) values (3, 'u', 'p', 'ftp.example', "
                             "'in', 20, 1, 1)")});
        const THotelPartnerConfig c = ReadHotelPartnerConfig(m.Conn());
        QCOMPARE(c.Nr, 3);
        // Joining the four texts checks them in one go: two columns read into each other's field
        // would change the order of the parts.
        QCOMPARE(c.Host + c.User + c.Pwd + c.Path, S("ftp.exampleupin"));
        QCOMPARE(c.Interval, 20);
        QVERIFY(c.Active && c.SSL);
    }

    void uploadReplacesTheFileInTheFolder()
    {
        THpFtpPeer peer;
        QVERIFY(peer.Running());
        QDir(peer.Root()).mkpath(S("in/hp"));
        QFile old(peer.Root() + S("/in/hp/export.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is far longer than the new one, which has 730 lines of about 19 bytes, some
        // 14,000 in all. If the upload only wrote over its start, the rest would remain and the
        // comparison below would fail.
        old.write(QByteArray(100000, 'x'));
        old.close();
        TTestDataModule m(QString(), HpSetup({S("EZ 0 1 201")}));
        THotelPartnerConfig c;
        // The blanks around host, user and password must be trimmed by the upload, or the
        // connection or login would fail.
        c.Host = S(" ") + peer.Host() + S(" ");
        c.User = S("hp ");
        c.Pwd = S(" geheim");
        c.Path = S("in/hp");
        QVERIFY(HotelPartnerFTPUpload(c, false));
        QByteArray stored;
        QVERIFY(peer.ReadFile(S("in/hp/export.csv"), &stored));
        QCOMPARE(stored, HotelPartnerExport(m.Conn(), QDate::currentDate()));
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
        // Sent under a name of its own and renamed: nothing else is left in the folder.
        QCOMPARE(QDir(peer.Root() + S("/in/hp")).entryList(QDir::Files),
                 QStringList {S("export.csv")});
    }

    // A server that takes the first bytes and then stops answering: the file under the
    // partner's name stays as it was, the windows go on being served meanwhile, and the message
    // says that the file was not stored.
    void stalledUploadLeavesTheFileAsItWas()
    {
        THpFtpPeer peer(false, 1000);
        QVERIFY(peer.Running());
        QFile old(peer.Root() + S("/export.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("alt");
        old.close();
        TTestDataModule m(QString(), HpSetup({}));
        // The server stops after 1000 bytes, so the export has to be longer for the stall to fall
        // in the middle of the transfer.
        QVERIFY(HotelPartnerExport(m.Conn(), QDate::currentDate()).size() > 1000);
        THotelPartnerConfig c;
        c.Host = peer.Host();
        c.User = S("hp");
        c.Pwd = S("geheim");
        // The limit is a global shared by all cases. It is put back right after the upload and
        // before the first check, because a failing QVERIFY leaves the function at once and would
        // keep the 2 seconds for later cases.
        const int stall = HpFtpStallSeconds;
        HpFtpStallSeconds = 2;
        // This timer can only count while events are processed, so a count above 0 after the
        // upload shows that the wait did not block the thread.
        QTimer tick;
        int ticks = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(100);
        const bool stored = HotelPartnerFTPUpload(c, false);
        HpFtpStallSeconds = stall;
        QVERIFY(!stored);
        QVERIFY2(ticks > 0, "the main thread waited without serving its events");
        QByteArray bytes;
        QVERIFY(peer.ReadFile(S("export.csv"), &bytes));
        QCOMPARE(bytes, QByteArray("alt"));
        // The bytes that did arrive lie under the temporary name, exactly the 1000 the server
        // took; the rename to export.csv did not happen.
        QVERIFY(peer.ReadFile(S("export.csv.part"), &bytes));
        QCOMPARE(bytes.size(), 1000);
        const QStringList texts = m.Env.Msgs().Texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(peer.Host()
                                     + S(" : Die Datei export.csv wurde nicht "
                                         "gespeichert! Der Server antwortet nicht. (")),
                 qPrintable(texts[0]));
        QVERIFY(texts[0].endsWith(S("\nDie Datei auf dem Server ist unverändert.")));
        // The login had succeeded, so the wording for a failed login would mislead here.
        QVERIFY(!texts[0].contains(S("FTP-Anmeldung fehlgeschlagen")));
    }

    void debugShowsTheFileAndTheSuccess()
    {
        THpFtpPeer peer;
        QVERIFY(peer.Running());
        TTestDataModule m(QString(), HpSetup({}));
        THotelPartnerConfig c;
        c.Host = peer.Host();
        c.User = S("hp");
        c.Pwd = S("geheim");
        QVERIFY(HotelPartnerFTPUpload(c, true));
        const QStringList texts = m.Env.Msgs().Texts();
        // In debug mode the content is shown first, with the line count in the text and the file
        // itself in the details, and the success after it. Without debug a successful upload shows
        // nothing.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], S("Inhalt der Datei export.csv (%1 Zeilen):").arg(2 * HotelPartnerDays));
        QCOMPARE(m.Env.Msgs().Requests()[0].Details,
                 FromAnsi(HotelPartnerExport(m.Conn(), QDate::currentDate())));
        QCOMPARE(texts[1], S("Upload erfolgreich!"));
        QVERIFY(QFile::exists(peer.Root() + S("/export.csv")));
    }

    void failedLoginStoresNothing_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hostDown");
        // The expected text stops at the opening bracket, since what follows comes from the
        // library.
        QTest::addColumn<QString>("reason"); // in German, before libcurl's words
        QTest::newRow("wrong password") << S("hp") << S("falsch") << QString() << false
                                        << S("Benutzername oder Passwort wurde abgelehnt. (");
        QTest::newRow("missing folder")
            << S("hp") << S("geheim") << S("gibtsnicht") << false
            << S("Das Verzeichnis ist auf dem Server nicht vorhanden oder nicht zugänglich. (");
        QTest::newRow("server unreachable") << S("hp") << S("geheim") << QString() << true
                                            << S("Der Server ist nicht erreichbar. (");
    }

    void failedLoginStoresNothing()
    {
        QFETCH(QString, user);
        QFETCH(QString, pwd);
        QFETCH(QString, path);
        QFETCH(bool, hostDown);
        QFETCH(QString, reason);
        // Held by pointer so that the server can be taken down before the upload. Host and root
        // are copied first, as they are still needed once it is gone.
        auto peer = std::make_unique<THpFtpPeer>();
        QVERIFY(peer->Running());
        const QString host = peer->Host();
        const QString root = peer->Root();
        if (hostDown)
            peer.reset();
        TTestDataModule m(QString(), HpSetup({}));
        THotelPartnerConfig c;
        c.Host = host;
        c.User = user;
        c.Pwd = pwd;
        c.Path = path;
        QVERIFY(!HotelPartnerFTPUpload(c, false));
        const QStringList texts = m.Env.Msgs().Texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(host + S(" : FTP-Anmeldung fehlgeschlagen! ") + reason),
                 qPrintable(texts[0]));
        QVERIFY(texts[0].endsWith(S("\nEs wurden keine Daten übertragen.")));
        // The message is shown on screen, so it must not repeat the password that was tried.
        QVERIFY(!texts[0].contains(pwd));
        QCOMPARE(m.Env.Msgs().Requests()[0].DlgType, mtError);
        if (!hostDown)
            QVERIFY(!QFile::exists(root + S("/export.csv")));
    }

    // With SSL the server's certificate is checked: the test's own authority lets it pass, the
    // system's refuses the self-made certificate before the password is sent.
    void ftpsChecksTheCertificate()
    {
        THpFtpPeer peer(true);
        QVERIFY(peer.Running());
        TTestDataModule m(QString(), HpSetup({}));
        THotelPartnerConfig c;
        c.Host = peer.Host();
        c.User = S("hp");
        c.Pwd = S("geheim");
        c.SSL = true;
        // No authority file is given here, so the system's authorities decide. The second upload
        // below differs only in naming the test's own certificate file, which shows that the
        // certificate alone caused the refusal.
        QVERIFY(!HotelPartnerFTPUpload(c, false));
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        QVERIFY2(m.Env.Msgs().Texts()[0].contains(
                     S("Das Zertifikat des Servers wurde nicht anerkannt. (")),
                 qPrintable(m.Env.Msgs().Texts()[0]));
        QVERIFY(!QFile::exists(peer.Root() + S("/export.csv")));
        QVERIFY(HotelPartnerFTPUpload(c, false, false, TLoopbackPeer::TestCertificateFile()));
        QVERIFY(QFile::exists(peer.Root() + S("/export.csv")));
        // A plain client is refused by a server that requires TLS.
        c.SSL = false;
        QVERIFY(!HotelPartnerFTPUpload(c, false));
    }

    // The timer shows a failure once per streak of failing ticks.
    void timerShowsAFailureOncePerStreak()
    {
        THpFtpPeer peer;
        QVERIFY(peer.Running());
        TTestDataModule m(QString(), HpSetup({}));
        THotelPartnerConfig c;
        c.Host = peer.Host();
        c.User = S("hp");
        c.Pwd = S("falsch");
        // The configuration is a local object that the settings merely point to. Changing its
        // password therefore takes effect at the next call, and the pointer is cleared at the end,
        // before the object goes out of scope.
        AppConfig->HotelPartner = &c;
        HotelPartnerUploadFromMain();
        HotelPartnerUploadFromMain();
        QCOMPARE(m.Env.Msgs().Texts().size(), 1);
        c.Pwd = S("geheim");
        // A success ends the streak without a message of its own. The message count runs 1, 1, 1,
        // 2 over failure, failure, success and failure.
        HotelPartnerUploadFromMain();
        QVERIFY(QFile::exists(peer.Root() + S("/export.csv")));
        c.Pwd = S("falsch");
        HotelPartnerUploadFromMain();
        QCOMPARE(m.Env.Msgs().Texts().size(), 2);
        AppConfig->HotelPartner = nullptr;
    }
};

// This main creates a core application without a GUI; the timer in the stall case needs its event
// handling.
QTEST_GUILESS_MAIN(TestHotelPartner)
#include "tst_hotelpartner.moc"
