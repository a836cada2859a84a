/*
 * Checks how IsSimplePreis judges a reservation's room account: whether its nights share one
 * price, what that price is and what the account totals. Each case is a list of short specs that
 * InsertRow turns into LEISTKONTO rows; the method then reads them back through the database. Dump
 * captures the table before and after the call to show that nothing was written. The rows must be
 * in place before the call, under the booking and reservation numbers the tests ask for.
 */
#include "booking/buchung.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"

#include <QSqlRecord>
#include <QTest>

GASTRION_DB_TEST

namespace {

// These numbers tie the inserted rows to the query: InsertRow stores under them, and the tests
// pass the same ones to IsSimplePreis.
constexpr int kBuchNr = 7;
constexpr int kResNr = 10;
constexpr int kOtherResNr = 11;

// A stored position: "account:pos:parent:amount[:flags]". Account R is the reservation's room
// account, R1 its first sub-account, O the room account of another reservation of the booking,
// B the booking account, X the room account of the same reservation number in another booking.
// Flags, comma-separated: parent, inv (invoiced), storniert (cancelled), storno (a
// counter-position).
void InsertRow(const QSqlDatabase &db, const QString &spec)
{
    const QStringList f = spec.split(u':');
    const QString account = f[0];
    // The flags are optional, and value(4) gives an empty string where f[4] would be out of range.
    // "R:3:0:-160:parent,storno" yields position 3, no parent, amount -160 and two flags;
    // "R:3:0:80" yields none.
    const QStringList flags = f.value(4).split(u',', Qt::SkipEmptyParts);
    // The defaults describe account R, so it needs no branch below; the other accounts change just
    // the part in which they differ.
    int buch = kBuchNr, res = kResNr, ukto = 0;
    if (account == u"R1")
        ukto = 1;
    else if (account == u"O")
        res = kOtherResNr;
    else if (account == u"B")
        res = -1;
    else if (account == u"X")
        buch = kBuchNr + 1;
    const int pos = f[1].toInt();
    QSqlQuery q(db);
    SqlPrepare(q,
               QStringLiteral(
                   "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_UKTONR, LK_OBERPOS, "
                   "LK_HATUNTERPOS, LK_LSTART, LK_VON, LK_BIS, LK_MENGE, LK_SUMME, LK_TEXT, "
                   "LK_ABGERECHNET, LK_ABGERECHNETAUF, LK_STORNIERT, LK_STORNO, LK_VONBUCHNR, "
                   "LK_VONRESNR) values (:POS, :BUCH, :RES, :UKTO, :OBERPOS, :HAT, 1, :VON, "
                   ":VON, 1, :SUMME, :TEXT, :ABG, :AUF, :STORNIERT, :STORNO, :BUCH, :RES)"));
    BindValue(q, QStringLiteral(":POS"), pos);
    BindValue(q, QStringLiteral(":BUCH"), buch);
    BindValue(q, QStringLiteral(":RES"), res);
    BindValue(q, QStringLiteral(":UKTO"), ukto);
    BindValue(q, QStringLiteral(":OBERPOS"), f[2].toInt());
    BindValue(q, QStringLiteral(":HAT"), flags.contains(u"parent") ? 1 : 0);
    // The position number doubles as the day: "R:3:0:80" is dated Day(3), start and end alike.
    BindValue(q, QStringLiteral(":VON"), QVariant::fromValue(Day(pos)));
    BindValue(q, QStringLiteral(":SUMME"), f[3].toDouble());
    BindValue(q, QStringLiteral(":TEXT"), QStringLiteral("Position %1").arg(pos));
    BindValue(q, QStringLiteral(":ABG"), flags.contains(u"inv") ? 1 : 0);
    BindValue(q, QStringLiteral(":AUF"), flags.contains(u"inv") ? 4711 : 0);
    BindValue(q, QStringLiteral(":STORNIERT"), flags.contains(u"storniert") ? 1 : 0);
    BindValue(q, QStringLiteral(":STORNO"), flags.contains(u"storno") ? 1 : 0);
    SqlExec(q);
}

QStringList Dump(const QSqlDatabase &db)
{
    QStringList rows;
    // The explicit order makes two dumps comparable, as SQL promises none without it. Selecting
    // every column lets a change in any of them show up.
    QSqlQuery q = SqlRun(db, QStringLiteral("select * from LEISTKONTO order by LK_POS"));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

class TestBuchungSimplePreis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void uniformPrice_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("simple");
        // The single price is 0 when the nights differ, while the total is still reported.
        QTest::addColumn<double>("einzel");
        QTest::addColumn<double>("gesamt");
        QTest::addColumn<QString>("message");
        const QString none;
        QTest::newRow("three nights at one price")
            << QStringList {"R:1:0:80", "R:2:0:80", "R:3:0:80"} << true << 80.0 << 240.0 << none;
        QTest::newRow("one night dearer")
            << QStringList {"R:1:0:80", "R:2:0:95", "R:3:0:80"} << false << 0.0 << 255.0 << none;
        // Adding the parent's 240 to its three nights of 80 would give 480; the expected 240 shows
        // that the group counts once.
        QTest::newRow("nights under a parent count one by one")
            << QStringList {"R:1:0:240:parent", "R:2:1:80", "R:3:1:80", "R:4:1:80"} << true << 80.0
            << 240.0 << none;
        QTest::newRow("a parent with one night dearer")
            << QStringList {"R:1:0:250:parent", "R:2:1:80", "R:3:1:90", "R:4:1:80"} << false << 0.0
            << 250.0 << none;
        QTest::newRow("a parent beside a single night")
            << QStringList {"R:1:0:160:parent", "R:2:1:80", "R:3:1:80", "R:5:0:80"} << true << 80.0
            << 240.0 << none;
        // Any other amount on the account breaks uniformity, even a service: 80 + 80 + 5.5 =
        // 165.5.
        QTest::newRow("a service beside the nights")
            << QStringList {"R:1:0:80", "R:2:0:80", "R:3:0:5.5"} << false << 0.0 << 165.5 << none;
        QTest::newRow("invoiced nights count like open ones")
            << QStringList {"R:1:0:80:inv", "R:2:0:80:inv", "R:3:0:80"} << true << 80.0 << 240.0
            << none;
        // An empty account counts as uniform, with price and total 0.
        QTest::newRow("no positions") << QStringList {} << true << 0.0 << 0.0 << none;
        // Row X has the same reservation number in booking 8, so the account must be matched by
        // booking and reservation number together.
        QTest::newRow("only other accounts hold positions")
            << QStringList {"B:1:0:50", "O:2:0:70", "R1:3:0:99", "X:4:0:60"} << true << 0.0 << 0.0
            << none;
        QTest::newRow("sub-accounts and other rooms do not count")
            << QStringList {"R:1:0:80", "R:2:0:80", "R1:3:0:99", "O:4:0:70", "B:5:0:50"} << true
            << 80.0 << 160.0 << none;
        // Two invoiced nights were cancelled when the stay was repriced: the pair offsets
        // itself, the balance holds only the new price.
        QTest::newRow("cancelled nights and their counter-positions")
            << QStringList {"R:1:0:80:inv,storniert",
                            "R:2:0:80:inv,storniert",
                            "R:3:0:-160:parent,storno",
                            "R:4:3:-80:storno",
                            "R:5:3:-80:storno",
                            "R:6:0:90",
                            "R:7:0:90"}
            << true << 90.0 << 180.0 << none;
        // The nights still standing cost 80 and 70, so the price is not uniform. The total takes
        // the top-level rows, 160 - 80 + 70 = 150, with the cancelled night still inside the
        // group's 160.
        QTest::newRow("a cancelled group with a night left in it")
            << QStringList {"R:1:0:160:parent,inv", "R:2:1:80:inv,storniert", "R:3:1:80:inv",
                            "R:4:0:-80:storno", "R:5:0:70"}
            << false << 0.0 << 150.0 << none;
        // The pair cancels out, 80 - 80 = 0, and no standing night is left to give a price.
        QTest::newRow("only cancelled positions")
            << QStringList {"R:1:0:80:inv,storniert", "R:2:0:-80:storno"} << true << 0.0 << 0.0
            << none;
        // Position 3 names parent 2, which does not exist. The call gives up with one message and
        // both amounts at 0, although position 1 alone would have given 80.
        QTest::newRow("a night whose parent is missing")
            << QStringList {"R:1:0:80", "R:3:2:80"} << false << 0.0 << 0.0
            << "Fehler in Leistungskonto. Satz 3";
    }

    void uniformPrice()
    {
        QFETCH(QStringList, rows);
        QFETCH(bool, simple);
        QFETCH(double, einzel);
        QFETCH(double, gesamt);
        QFETCH(QString, message);
        TTestDataModule m;
        for (const QString &row : rows)
            InsertRow(m.Conn(), row);
        const QStringList before = Dump(m.Conn());
        TReserv res;
        res.Nr = kResNr;
        // No case expects -1, so a leftover -1 would reveal an output the method never set.
        double e = -1, g = -1;
        QCOMPARE(res.IsSimplePreis(kBuchNr, e, g), simple);
        QCOMPARE(e, einzel);
        QCOMPARE(g, gesamt);
        // An empty message column means that no message at all may appear, not that its text is
        // ignored.
        QCOMPARE(m.Env.Msgs().Texts(), message.isEmpty() ? QStringList() : QStringList {message});
        // It only reads.
        QCOMPARE(Dump(m.Conn()), before);
    }

    void tenNightsOfTenCentsMakeOneEuro()
    {
        TTestDataModule m;
        for (int pos = 1; pos <= 10; ++pos)
            InsertRow(m.Conn(), QStringLiteral("R:%1:0:0.1").arg(pos));
        TReserv res;
        res.Nr = kResNr;
        double e = -1, g = -1;
        QVERIFY(res.IsSimplePreis(kBuchNr, e, g));
        // Plain == is deliberate, because QCOMPARE tolerates small differences between doubles.
        // Adding 0.1 ten times in binary gives 0.9999999999999999, so an unrounded running sum
        // would fail the check for 1.0; the 17 digits make such a gap visible.
        QVERIFY(e == 0.1);
        QVERIFY2(g == 1.0, qPrintable(QString::number(g, 'g', 17)));
    }

    void aLostConnectionGivesFalse()
    {
        TTestDataModule m;
        InsertRow(m.Conn(), QStringLiteral("R:1:0:80"));
        // The connection is lost.
        m.Conn().close();
        TReserv res;
        res.Nr = kResNr;
        double e = -1, g = -1;
        // An empty account also reports 0 and 0 but returns true, so only the return value tells a
        // failed read from an account without positions.
        QVERIFY(!res.IsSimplePreis(kBuchNr, e, g));
        QCOMPARE(e, 0.0);
        QCOMPARE(g, 0.0);
    }
};

QTEST_MAIN(TestBuchungSimplePreis)
#include "tst_buchungsimplepreis.moc"
