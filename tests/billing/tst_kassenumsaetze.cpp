/*
 * Checks the exchange of files with a restaurant till: sales come in through DV3CASH.IN and become
 * positions on a reservation's account, and the occupied rooms go out in a second file. Most tests
 * build a database from kTillSetup and an exchange folder, write a file there and call
 * ReadKassenUmsaetze. They then compare three traces: the live positions, the reasons in
 * DV3CASH.ERR and the rows in KASSENIMPORT. A load first claims the file under a name with host
 * and process, posts it and records it, then removes it. The tests for leftovers, failed postings
 * and a booking deleted meanwhile attack the gaps between these steps. The last ones cover the
 * settings file.
 */
#include "billing/dvrexchange.h"
#include "booking/buchung.h"
#include "common/interleaving.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/core/ansitext.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/mwst.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

GASTRION_DB_TEST

namespace {

// Services 60 "Restaurant" (VAT code 1, priced net) and 61 "Bar" (code 2); code 3 has a rate
// but no service. Code 1 is 19 %, 16 % in the second half of 2020; code 2 7 %, 5 % then.
// Reservation 50 of booking 5 (customer 1) is checked in to room 101 with guest 2; reservation
// 51 of booking 6 is cancelled; reservation 52 of booking 7 (customer 3) is checked in to room
// 102 without guest; reservation 53 is booked for room 103, not checked in.
const QStringList kTillSetup = {
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (1, '2007-01-01 00:00:00.000', 19, 1, '19 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (1, '2020-07-01 00:00:00.000', 16, 1, '16 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (1, '2021-01-01 00:00:00.000', 19, 1, '19 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (2, '2007-01-01 00:00:00.000', 7, 1, '7 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (2, '2020-07-01 00:00:00.000', 5, 1, '5 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (2, '2021-01-01 00:00:00.000', 7, 1, '7 %')",
    "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, MWST_TEXT) "
    "values (3, '2007-01-01 00:00:00.000', 10, 1, '10 %')",
    "insert into LEISTUNG (LST_NR, LST_BEZ) values (60, ' Restaurant ')",
    "insert into LEISTUNG (LST_NR, LST_BEZ) values (61, 'Bar')",
    "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LSTNR, PRST_VGPREIS, PRST_RYTHM, PRST_STEUERKZ, "
    "PRST_NETTO) values (11, 'STANDARD', 60, 10, 1, 1, 1)",
    "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LSTNR, PRST_VGPREIS, PRST_RYTHM, PRST_STEUERKZ) "
    "values (12, 'STANDARD', 61, 3, 1, 2)",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (101, 1, ' 101 \"See\"; Süd ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (102, 2, '102')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ) values (103, 3, '103')",
    "update KND set KND_TYP = 0, KND_NAME1 = 'Muster', KND_NAME2 = 'Max' where KND_NR = 1",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (2, 0, 'Gäst;\"Hugo\"', "
    "'Erika Maria Theresia Franziska')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (3, 1, 'Firma GmbH', '')",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 1)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (6, 1)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (7, 3)",
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (8, 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
    "(50, 5, '2026-05-01 00:00:00.000', '2026-05-04 00:00:00.000', 101, 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS, "
    "RES_DATASTORNO) values (51, 6, '2026-05-01 00:00:00.000', '2026-05-04 00:00:00.000', 102, "
    "0, 1)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
    "(52, 7, '2026-05-01 00:00:00.000', '2026-05-04 00:00:00.000', 102, 4)",
    "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) values "
    "(53, 8, '2026-05-01 00:00:00.000', '2026-05-04 00:00:00.000', 103, 0)",
    "insert into BUCHGAST (BG_BUCHNR, BG_KNDNR, BG_RESNR, BG_STATUS) values (5, 2, 50, 1)",
};

// Fills the settings directly, without the checks of LoadKasseIni, so that the unknown service for
// code 3 reaches the posting. The index of Leistung is the VAT code.
TKasseIni TillIni(const QString &dir)
{
    TKasseIni ini;
    ini.Aktiv = true;
    ini.Verzeichnis = dir;
    ini.Leistung[1] = 60;
    ini.Leistung[2] = 61;
    ini.Leistung[3] = 62; // no such service
    return ini;
}

// A sales line: reservation, receipt, date, time, three fields, rate, one field, amount, three.
QString TillLine(const QString &res, const QString &beleg, const QString &date,
                 const QString &time, const QString &rate, const QString &amount)
{
    // Thirteen fields, counted from 0 in the error messages: 0 is the reservation, 1 the receipt,
    // 2 the date, 3 the time, 7 the rate and 9 the amount. An unreadable amount is therefore
    // reported as "Feld 9".
    return QStringList {res, beleg, date, time, "a", "b", "c", rate, "d", amount, "e", "f", "g"}
        .join(u';');
}

// The file is closed when f goes out of scope, so its bytes are on disk before the caller starts a
// load.
void TillWrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so TillErrors gives an empty list when no error
// file was written.
QByteArray TillRead(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "reservation|service|sum|code|net|text" of each live position, by service.
QStringList TillPositions()
{
    // The sum is printed with two decimals, which hides a drift in the double; receiptSumToTheCent
    // reads the column itself for that reason. Cancelled positions are left out.
    QStringList out;
    auto q = DDBasic->NewQuery(QStringLiteral(
        "select LK_RESNR, LK_LSTNR, LK_SUMME, LK_STKZ, LK_NETTO, LK_TEXT from LEISTKONTO where "
        "LK_DATASTORNO <> 1 order by LK_LSTNR, LK_POS"));
    for (q->Open(); !q->Eof(); q->Next())
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(q->AsInteger(QStringLiteral("LK_RESNR")))
                   .arg(q->AsInteger(QStringLiteral("LK_LSTNR")))
                   .arg(q->AsFloat(QStringLiteral("LK_SUMME")), 0, 'f', 2)
                   .arg(q->AsInteger(QStringLiteral("LK_STKZ")))
                   .arg(q->AsInteger(QStringLiteral("LK_NETTO")))
                   .arg(q->AsString(QStringLiteral("LK_TEXT")));
    return out;
}

// The reasons written to the error file, without its heading lines.
QStringList TillErrors(const QString &dir)
{
    QStringList out;
    // The heading lines name the claimed file, and its name always continues with a point after
    // DV3CASH.IN. That is how they are told from the reasons.
    for (const QString &line : FromAnsi(TillRead(QDir(dir).filePath("DV3CASH.ERR")))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (!line.contains(QStringLiteral("DV3CASH.IN.")))
            out << line;
    return out;
}

// Counts the loads on record: a file is entered even when none of its lines could be posted.
int TillImports()
{
    auto q = DDBasic->NewQuery(QStringLiteral("select count(*) as ANZ from KASSENIMPORT"));
    q->Open();
    return q->AsInteger(QStringLiteral("ANZ"));
}

} // namespace

class TestKassenUmsaetze : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // One file's lines: what is posted, and what goes with its reason to the error file.
    void salesLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<QString>("error");
        const QString day = QStringLiteral("02.05.2026");
        // Service 60 is priced net, but the till's amount is gross, so the position must carry net
        // flag 0 and the full 12.50. The text is the trimmed service name, the separator and the
        // receipt number.
        QTest::newRow("one sale, gross on a net-priced service")
            << QStringList {TillLine("50", "1001", day, "12:30", "19,00", "12,50")}
            << QStringList {"50|60|12.50|1|0|Restaurant #1001"} << QString();
        // Lines with the same receipt and VAT code become one position although their times
        // differ: 12,50 + 2.50 = 15.00. Both decimal signs are accepted.
        QTest::newRow("one receipt and code summed")
            << QStringList {TillLine("50", "1001", day, "12:30", "19", "12,50"),
                            TillLine("50", "1001", day, "12:31", "19", "2.50")}
            << QStringList {"50|60|15.00|1|0|Restaurant #1001"} << QString();
        // The rate picks the VAT code at the receipt's date, and the code picks the service: 19 %
        // gives code 1 and service 60, 7 % gives code 2 and service 61.
        QTest::newRow("one receipt, two codes")
            << QStringList {TillLine("50", "1002", day, "12:30:15", "19.0", "10"),
                            TillLine("50", "1002", day, "12:30", "7", "3,20")}
            << QStringList {"50|60|10.00|1|0|Restaurant #1002", "50|61|3.20|2|0|Bar #1002"}
            << QString();
        // On 15.08.2020 code 1 stood at 16 %, so the line is accepted. The same rate in 2026 finds
        // no code, as a later row shows.
        QTest::newRow("rate of the receipt's date")
            << QStringList {TillLine("50", "7", "15.08.2020", "20:00", "16", "4")}
            << QStringList {"50|60|4.00|1|0|Restaurant #7"} << QString();
        QTest::newRow("quoted fields") << QStringList {"\"50\";\"8\";\"02.05.2026\";\"09:00\";a;b;c;"
                                                       "\"7,00\";d;\"1,50\";e;f;g"}
                                       << QStringList {"50|61|1.50|2|0|Bar #8"} << QString();
        // With one field short the line is not taken for a sale: it is passed over without a
        // reason or a warning, and the file still counts as loaded.
        QTest::newRow("12 fields is no sales line")
            << QStringList {"50;1;02.05.2026;12:00;a;b;c;19;d;5;e;f"} << QStringList() << QString();
        QTest::newRow("amount 12a") << QStringList {TillLine("50", "1", day, "12:00", "19", "12a")}
                                    << QStringList() << S("Feld 9 ist unlesbar: \"12a\"");
        // The exponent is understood as a number, so the line fails at the limit and not as
        // unreadable, unlike "12a".
        QTest::newRow("amount 1e9")
            << QStringList {TillLine("50", "1", day, "12:00", "19", "1e9")} << QStringList()
            << S("Betrag \"1e9\" über der Grenze von 100.000,00");
        QTest::newRow("amount of twenty digits")
            << QStringList {TillLine("50", "1", day, "12:00", "19", "99999999999999999999")}
            << QStringList() << S("Betrag \"99999999999999999999\" über der Grenze von 100.000,00");
        // The limit holds for the size of the amount in both directions and includes its end:
        // 100000 is posted, -100000,01 is not.
        QTest::newRow("amount below minus the limit")
            << QStringList {TillLine("50", "1", day, "12:00", "19", "-100000,01")} << QStringList()
            << S("Betrag \"-100000,01\" über der Grenze von 100.000,00");
        QTest::newRow("amount at the limit")
            << QStringList {TillLine("50", "1", day, "12:00", "19", "100000")}
            << QStringList {"50|60|100000.00|1|0|Restaurant #1"} << QString();
        // A point is read as a decimal sign, so an amount with both a point and a comma is
        // unreadable and not guessed at.
        QTest::newRow("amount with grouping")
            << QStringList {TillLine("50", "1", day, "12:00", "19", "1.000,50")} << QStringList()
            << S("Feld 9 ist unlesbar: \"1.000,50\"");
        QTest::newRow("date in another notation")
            << QStringList {TillLine("50", "1", "2026-05-02", "12:00", "19", "5")}
            << QStringList() << S("Feld 2 ist unlesbar: \"2026-05-02\"");
        QTest::newRow("time in another notation")
            << QStringList {TillLine("50", "1", day, "12 Uhr", "19", "5")} << QStringList()
            << S("Feld 3 ist unlesbar: \"12 Uhr\"");
        QTest::newRow("reservation number not a number")
            << QStringList {TillLine("Zi50", "1", day, "12:00", "19", "5")} << QStringList()
            << S("Feld 0 ist unlesbar: \"Zi50\"");
        QTest::newRow("no VAT code at the date")
            << QStringList {TillLine("50", "1", day, "12:00", "16", "5")} << QStringList()
            << S("Kein Steuerkennzeichen mit 16 % am 02.05.2026");
        // 10 % leads to code 3, whose configured service 62 does not exist in LEISTUNG.
        QTest::newRow("code without service")
            << QStringList {TillLine("50", "1", day, "12:00", "10", "5")} << QStringList()
            << S("Keine Leistung für Steuerkennzeichen 3");
        // The reason repeats receipt, date and amount, so the sale can be identified from the
        // error file. A cancelled reservation is reported in the same words as a missing one.
        QTest::newRow("reservation gone") << QStringList {TillLine("999", "1", day, "12:00", "19", "5")}
                                          << QStringList()
                                          << S("Reservierung 999 nicht gefunden: Beleg 1 vom 02.05.2026 über 5,00");
        QTest::newRow("reservation cancelled")
            << QStringList {TillLine("51", "1", day, "12:00", "19", "5")} << QStringList()
            << S("Reservierung 51 nicht gefunden: Beleg 1 vom 02.05.2026 über 5,00");
    }
    void salesLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, positions);
        QFETCH(QString, error);
        TTestDataModule m(QString(), kTillSetup);
        QTemporaryDir dir;
        TDVRExchange till(TillIni(dir.path()));
        // Every line ended, as a till that has finished writing leaves the file.
        TillWrite(till.InPath(),
                  ToAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        // Rates depend on the receipt's date, while Mwst holds one document date shared with the
        // rest of the program. It is noted here so that a change left behind by the load shows up.
        const TDateTime documentDate = Mwst->Belegdatum();
        till.ReadKassenUmsaetze();
        QCOMPARE(TillPositions(), positions);
        // The windows' document date stays where they set it.
        QCOMPARE(Mwst->Belegdatum(), documentDate);
        const QStringList errors = TillErrors(dir.path());
        QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QVERIFY2(errors[0].startsWith(error), qPrintable(errors[0]));
        // One warning per file that left lines out.
        QCOMPARE(m.Env.Msgs().Texts().size(), error.isEmpty() ? 0 : 1);
        // The file is consumed and recorded.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("DV3CASH.IN")),
                 QStringList());
        QCOMPARE(TillImports(), 1);
    }

    // A file whose last line has no line end: taken when it is a whole sales line, named in
    // the error file when the till was still writing it.
    void lastLineWithoutEnd_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<QStringList>("errors");
        const QString day = QStringLiteral("02.05.2026");
        const QByteArray first = ToAnsi(TillLine("50", "1001", day, "12:30", "19", "12,50"));
        // The last line breaks off in field 9 and has 10 of 13 fields. The complete line before it
        // must be posted all the same.
        QTest::newRow("cut in the amount")
            << first + "\r\n50;1002;02.05.2026;12:31;a;b;c;7;d;3,"
            << QStringList {"50|60|12.50|1|0|Restaurant #1001"}
            << QStringList {S("Letzte Zeile unvollständig: 50;1002;02.05.2026;12:31;a;b;c;7;d;3,")};
        QTest::newRow("cut after the reservation")
            << first + "\r\n5" << QStringList {"50|60|12.50|1|0|Restaurant #1001"}
            << QStringList {S("Letzte Zeile unvollständig: 5")};
        // All 13 fields are there, so the missing line end alone does not make the line
        // incomplete.
        QTest::newRow("whole sales line")
            << first << QStringList {"50|60|12.50|1|0|Restaurant #1001"} << QStringList();
        // A remainder of blanks is neither a sale nor an incomplete line, so it gives no error.
        QTest::newRow("blank after the last line end")
            << first + "\r\n  " << QStringList {"50|60|12.50|1|0|Restaurant #1001"}
            << QStringList();
    }
    void lastLineWithoutEnd()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, positions);
        QFETCH(QStringList, errors);
        TTestDataModule m(QString(), kTillSetup);
        QTemporaryDir dir;
        TDVRExchange till(TillIni(dir.path()));
        TillWrite(till.InPath(), bytes);
        till.ReadKassenUmsaetze();
        QCOMPARE(TillPositions(), positions);
        QCOMPARE(TillErrors(dir.path()), errors);
        QCOMPARE(m.Env.Msgs().Texts().size(), errors.isEmpty() ? 0 : 1);
    }

    // Many small lines of one receipt add up to the cent, not to the drift of their doubles.
    void receiptSumToTheCent()
    {
        TTestDataModule m(QString(), kTillSetup);
        QTemporaryDir dir;
        TDVRExchange till(TillIni(dir.path()));
        const QByteArray line
            = ToAnsi(TillLine("50", "1", "02.05.2026", "12:00", "19", "0,01")) + "\r\n";
        // 18750 times 0,01 is 187,50. At 45 bytes a line the file has 843750 bytes, which stays
        // below the 1 MB limit.
        TillWrite(till.InPath(), line.repeated(18750));
        till.ReadKassenUmsaetze();
        auto q = DDBasic->NewQuery(
            QStringLiteral("select LK_SUMME from LEISTKONTO where LK_DATASTORNO <> 1"));
        q->Open();
        QVERIFY(!q->Eof());
        // Exactly: a fuzzy comparison would take 187.499999999974 for 187.5.
        QCOMPARE(QString::number(q->AsFloat(QStringLiteral("LK_SUMME")), 'g', 17), S("187.5"));
        // There must be no second row: the lines of one receipt make a single position.
        q->Next();
        QVERIFY(q->Eof());
    }

    // A claimed file whose posting was recorded (the process ended before removing it) is
    // removed unposted; one not recorded is posted; a file of another workstation stays.
    void claimedFilesLeftBehind()
    {
        TTestDataModule m(QString(), kTillSetup);
        QTemporaryDir dir;
        TDVRExchange till(TillIni(dir.path()));
        const QByteArray sale = ToAnsi(TillLine("50", "1", "02.05.2026", "12:00", "19", "5"));
        // This load puts the sale on record. The file named posted below shares its bytes with it
        // but not its name, so a match can only come from the content.
        TillWrite(till.InPath(), sale);
        till.ReadKassenUmsaetze();
        QCOMPARE(TillPositions().size(), 1);
        const QString host = QHostInfo::localHostName();
        // Process 999999 of this host ended long ago.
        const QString posted = dir.filePath("DV3CASH.IN." + host + "-999999-1");
        const QString waiting = dir.filePath("DV3CASH.IN." + host + "-999999-2");
        // Whether a process on another host is still running cannot be told from here, so a file
        // claimed there has to stay.
        const QString foreign = dir.filePath("DV3CASH.IN.otherhost-1-1");
        TillWrite(posted, sale);
        TillWrite(waiting, ToAnsi(TillLine("50", "2", "02.05.2026", "13:00", "19", "6")));
        TillWrite(foreign, ToAnsi(TillLine("50", "3", "02.05.2026", "14:00", "19", "7")));
        till.ReadKassenUmsaetze();
        // Receipt 1 appears once although its file lay there twice, receipt 2 was caught up on,
        // and receipt 3 belongs to the other host.
        QCOMPARE(TillPositions(), (QStringList {"50|60|5.00|1|0|Restaurant #1",
                                                "50|60|6.00|1|0|Restaurant #2"}));
        QVERIFY(!QFile::exists(posted));
        QVERIFY(!QFile::exists(waiting));
        QVERIFY(QFile::exists(foreign));
    }

    // A posting that fails keeps the claimed file; the next load posts it, once.
    void failedPostingKeepsTheFile()
    {
        TTestDataModule m(QString(), kTillSetup);
        QTemporaryDir dir;
        TDVRExchange till(TillIni(dir.path()));
        TillWrite(till.InPath(), ToAnsi(TillLine("50", "1", "02.05.2026", "12:00", "19", "5")));
        // Makes the statement that records the file fail. Positions and record must stand or fall
        // together: a position kept without its record would be posted again by the next load.
        BeforeSqlStatement = [](const QString &sql) {
            if (sql.startsWith(QStringLiteral("insert into KASSENIMPORT"), Qt::CaseInsensitive))
                throw std::runtime_error("disk full");
        };
        till.ReadKassenUmsaetze();
        // The hook has to go before the second load, which would otherwise fail in the same place.
        BeforeSqlStatement = {};
        QVERIFY(TillPositions().isEmpty());
        QCOMPARE(TillImports(), 0);
        // The pattern allows for the claimed name, under which the file waits for the next load.
        QCOMPARE(QDir(dir.path()).entryList({"DV3CASH.IN*"}, QDir::Files).size(), 1);
        till.ReadKassenUmsaetze();
        QCOMPARE(TillPositions().size(), 1);
        QVERIFY(QDir(dir.path()).entryList({"DV3CASH.IN*"}, QDir::Files).isEmpty());
    }

    // Another desk deletes booking 8 while the till's file is posted, the deletion started at
    // each statement of the posting: a slip whose booking is gone under the lock is reported as
    // not found and the other room is posted; nothing lands on the deleted booking.
    void aSlipOfABookingDeletedMeanwhileIsNotFound()
    {
        TTestDataModule m(QString(), kTillSetup);
        QTemporaryDir dir;
        TDVRExchange till(TillIni(dir.path()));
        TInterleaving run(m.Conn());
        // Gives the runner the test database besides the connection on which the posting runs.
        run.Database = m.Db.get();
        const QString notFound
            = S("Reservierung 53 nicht gefunden: Beleg 2 vom 02.05.2026 über 7,00");
        int points = 0, refused = 0;
        // Has no upper bound of its own: n rises until RunHere answers false because the posting
        // has no n-th statement left.
        for (int n = 1;; ++n) {
            // Sets the data back before each round. The import records must go as well: the file
            // has the same bytes each time and would otherwise be removed unposted as already
            // recorded. Reservation 53 is deleted before its booking and inserted after it.
            for (const char *sql :
                 {"delete from LEISTKONTO", "delete from KASSENIMPORT",
                  "delete from RES where RES_NR = 53", "delete from BUCH where BUCH_NR = 8",
                  "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (8, 1)",
                  "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_STATUS) "
                  "values (53, 8, '2026-05-01 00:00:00.000', '2026-05-04 00:00:00.000', 103, 0)"})
                SqlRun(m.Conn(), QString::fromLatin1(sql));
            // Removed so that the reasons read below come from this round alone.
            QFile::remove(QDir(dir.path()).filePath("DV3CASH.ERR"));
            TillWrite(till.InPath(),
                      ToAnsi(TillLine("50", "1", "02.05.2026", "12:00", "19", "5") + "\r\n"
                             + TillLine("53", "2", "02.05.2026", "13:00", "19", "7") + "\r\n"));
            m.Env.Msgs().Clear();
            if (!run.RunHere(
                    n, [] { return TBuchung().DeleteBuchung(8); },
                    [&] {
                        till.ReadKassenUmsaetze();
                        return true;
                    }))
                break;
            ++points;
            const QStringList errors = TillErrors(dir.path());
            // Names the point of interruption and the messages of the round, since a bare failure
            // inside the loop would not tell which interleaving caused it.
            const QByteArray at = QByteArray("before statement ") + QByteArray::number(n) + ": "
                + (errors + m.Env.Msgs().Texts()).join(u'|').toUtf8();
            // The deletion has to succeed at each point; the posting may delay it but not make it
            // fail.
            QVERIFY2(run.SavedA, at.constData());
            // Holds for both orders: a position posted earlier is deleted with the booking, and
            // one posted later must not come into being.
            QVERIFY2(RaceScalar(m.Conn(), S("select count(*) from LEISTKONTO where LK_BUCHNR = 8"))
                         == 0,
                     at.constData());
            const QStringList positions = TillPositions();
            QVERIFY2(positions.contains(S("50|60|5.00|1|0|Restaurant #1")), at.constData());
            // Posted before the deletion, the slip's position went with the booking; posted
            // after it, or waiting for its lock, the slip is not found.
            if (run.BWaited)
                QVERIFY2(!errors.isEmpty(), at.constData());
            // An empty list is allowed when the slip was posted before the deletion. Otherwise the
            // list must hold this one reason and nothing about the other slip.
            if (!errors.isEmpty()) {
                ++refused;
                QVERIFY2(errors == QStringList {notFound}, at.constData());
            }
            QCOMPARE(TillImports(), 1);
        }
        // Guards against a loop that proves nothing: the posting must have had several points to
        // interrupt, and at least one of them must have led to the slip being refused.
        QVERIFY(points > 3);
        QVERIFY(refused > 0);
    }

    // Only a regular file of at most 1 MB is read; anything else is left where it is.
    void onlyPlainSmallFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("larger than 1 MB") << "large";
        QTest::newRow("folder") << "folder";
    }
    void onlyPlainSmallFilesAreRead()
    {
        QFETCH(QString, kind);
        TTestDataModule m(QString(), kTillSetup);
        QTemporaryDir dir;
        TDVRExchange till(TillIni(dir.path()));
        const QByteArray sale = ToAnsi(TillLine("50", "1", "02.05.2026", "12:00", "19", "5"));
        // Behind each obstacle lies something that would be posted if the check were missing,
        // except for the folder. The link leads to a valid sale.
        if (kind == u"link") {
            TillWrite(dir.filePath("elsewhere"), sale);
            QVERIFY(QFile::link(dir.filePath("elsewhere"), till.InPath()));
        } else if (kind == u"large") {
            // The file starts with a valid sale and ends in blanks, which a load would ignore, so
            // its size alone keeps it out. It exceeds the limit by the length of the sale and its
            // line end.
            TillWrite(till.InPath(), sale + "\r\n" + QByteArray(TDVRExchange::MaxFileSize, ' '));
        } else {
            QVERIFY(QDir(dir.path()).mkdir("DV3CASH.IN"));
        }
        till.ReadKassenUmsaetze();
        QVERIFY(TillPositions().isEmpty());
        // QFileInfo::exists follows a link to its target, so the second test looks at the link
        // itself.
        QVERIFY(QFileInfo::exists(till.InPath()) || QFileInfo(till.InPath()).isSymLink());
    }

    // The occupied rooms for the till: checked-in stays, guests' names cleaned and cut to 40,
    // the customer's name where no guest is checked in; lines end with CR LF.
    void occupiedRoomsFile()
    {
        TTestDataModule m(QString(), kTillSetup);
        QTemporaryDir dir;
        TDVRExchange till(TillIni(dir.path()));
        till.WriteKassenBelegungen();
        const QByteArray bytes = TillRead(till.OutPath());
        // Semicolons are dropped and double quotes become single ones, as both have a meaning in
        // the file. The guest's name is cut after cleaning: "Gäst'Hugo', " takes 12 characters and
        // leaves 28 for the first names, which end at "Franzis". Reservations 51, cancelled, and
        // 53, not checked in, are missing.
        QCOMPARE(FromAnsi(bytes),
                 S("\"50\";\"101 'See' Süd\";\"Gäst'Hugo', Erika Maria Theresia Franzis\"\r\n"
                   "\"52\";\"102\";\"Firma GmbH\"\r\n"));
        // The literal is split because d is a hex digit and would be drawn into the escape.
        QVERIFY(bytes.contains("S\xfc" "d")); // the Windows code page, one byte per umlaut
        QFileInfo info(till.OutPath());
        // The till may run under another account of the same group, so the group can write; other
        // users can neither read nor write the guests' names.
        QCOMPARE(int(info.permissions() & (QFile::ReadOther | QFile::WriteOther)), 0);
        QVERIFY(info.permissions() & QFile::WriteGroup);
    }

    // The file is replaced, never written through a link someone put in its place; with no
    // room checked in it is empty.
    void occupiedRoomsFileReplacesLink()
    {
        TTestDataModule m(QString(), kTillSetup);
        // Status 2 is not a checked-in stay, so no reservation is left for the file.
        SqlRun(m.Conn(), QStringLiteral("update RES set RES_STATUS = 2"));
        QTemporaryDir dir;
        TDVRExchange till(TillIni(dir.path()));
        TillWrite(dir.filePath("victim"), "keep");
        // Had the file been opened in place, the write would have gone through the link and
        // emptied "victim".
        QVERIFY(QFile::link(dir.filePath("victim"), till.OutPath()));
        till.WriteKassenBelegungen();
        QCOMPARE(TillRead(dir.filePath("victim")), QByteArray("keep"));
        QVERIFY(!QFileInfo(till.OutPath()).isSymLink());
        QCOMPARE(TillRead(till.OutPath()), QByteArray());
    }

    // The settings file: each key's reading, and what is refused.
    void settings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("trenner");
        QTest::addColumn<bool>("zeigeBeleg");
        QTest::addColumn<int>("leistung3");
        QTest::addColumn<QString>("warning");
        // An empty section takes the folder passed to FromText, here "/data/", and drops its
        // closing slash. A service that is not set is -1.
        QTest::newRow("defaults") << "[Kasse1]\n" << "/data" << "#" << true << -1 << QString();
        // Quotes keep the blanks around the separator, and the closing slash is dropped from a
        // configured folder too.
        QTest::newRow("all keys")
            << "[Kasse1]\nVerzeichnis=/srv/kasse/\nBelegTrenner=\" Nr. \"\nZeigeBeleg=0\nLeistung3=7\n"
            << "/srv/kasse" << " Nr. " << false << 7 << QString();
        // Key names are matched without regard to capitals, and "false" is accepted for a flag
        // just like 0.
        QTest::newRow("keys of another section ignored")
            << "[Kasse2]\nLeistung3=7\n[Kasse1]\nzeigebeleg=false\n" << "/data" << "#" << false << -1
            << QString();
        // A value that cannot be read leaves the default in place and adds a warning, and the
        // exchange stays active.
        QTest::newRow("service number not a number")
            << "[Kasse1]\nLeistung3=abc\n" << "/data" << "#" << true << -1
            << "Leistung3=abc ist keine Leistungsnummer.";
        QTest::newRow("flag not a flag") << "[Kasse1]\nZeigeBeleg=vielleicht\n" << "/data" << "#"
                                         << true << -1 << "ZeigeBeleg=vielleicht ist kein Wahrheitswert.";
    }
    void settings()
    {
        QFETCH(QString, text);
        QFETCH(QString, dir);
        QFETCH(QString, trenner);
        QFETCH(bool, zeigeBeleg);
        QFETCH(int, leistung3);
        QFETCH(QString, warning);
        const TKasseIni ini = TKasseIni::FromText(text, QStringLiteral("/data/"));
        QVERIFY(ini.Aktiv);
        QCOMPARE(ini.Verzeichnis, dir);
        QCOMPARE(ini.BelegTrenner, trenner);
        QCOMPARE(ini.ZeigeBeleg, zeigeBeleg);
        QCOMPARE(ini.Leistung[3], leistung3);
        // value(0) gives an empty string when the list has no entry, which is what the rows
        // without a warning expect.
        QCOMPARE(ini.Warnungen.value(0), warning);
    }

    // At start: no file, the exchange is off; a folder everyone may write is refused; a
    // service whose tax code differs from its key's is refused.
    void settingsAtStart()
    {
        TTestDataModule m(QString(), kTillSetup);
        QTemporaryDir program;
        QCOMPARE(TDVRExchange::LoadKasseIni(program.path()).Aktiv, false);
        QTemporaryDir exchange;
        // Service 60 has tax code 1, so it fits key 1 but not key 2. The second entry is reset to
        // -1 with a warning while the exchange stays on.
        TillWrite(program.filePath("kasse.ini"),
                  QStringLiteral("[Kasse1]\nVerzeichnis=%1\nLeistung1=60\nLeistung2=60\n")
                      .arg(exchange.path())
                      .toUtf8());
        TKasseIni ini = TDVRExchange::LoadKasseIni(program.path());
        QVERIFY(ini.Aktiv);
        QCOMPARE(ini.Leistung[1], 60);
        QCOMPARE(ini.Leistung[2], -1);
        QCOMPARE(ini.Warnungen, QStringList {"Leistung2=60: die Leistung hat das Steuerkennzeichen 1."});
        // QTemporaryDir creates its folder for the owner alone, so the load above passed this
        // check. With mode 0777 the same settings turn the exchange off.
        QVERIFY(::chmod(QFile::encodeName(exchange.path()).constData(), 0777) == 0);
        ini = TDVRExchange::LoadKasseIni(program.path());
        QVERIFY(!ini.Aktiv);
        QCOMPARE(ini.Warnungen.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestKassenUmsaetze)
#include "tst_kassenumsaetze.moc"
