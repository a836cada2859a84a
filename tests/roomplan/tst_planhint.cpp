/*
 * Checks the texts and the placement of the hints that pop up over the room plan. A single sample
 * reservation from Item() feeds the bar hints; tests that need a special case change a copy of it,
 * so they stay independent of each other. BarHintText picks its lines by the kind of view it is
 * asked for, while ContactHintBounds is plain arithmetic on a cursor and a desktop rectangle. No
 * window is opened, and the date formats are fixed once before the first test.
 */
#include "foundation/settings/formatsettings.h"
#include "roomplan/planhint.h"

#include <QTest>

namespace {

TBelegItem Item()
{
    TBelegItem r;
    r.BuchText = QStringLiteral("Tagung");
    r.KndName1 = QStringLiteral("Meier");
    r.KndName2 = QStringLiteral("Hans");
    r.GastName1 = QStringLiteral("Meier, Hans");
    r.GastName2 = QStringLiteral("Schulz, Eva");
    r.ResObjTyp = QStringLiteral("DZ");
    r.Resvon = TDateTime::fromDate(QDate(2027, 3, 10));
    r.Resbis = TDateTime::fromDate(QDate(2027, 3, 13));
    // Two of the three person counts are set and the third stays at its default, which gives
    // "Pers. 2/1/0".
    r.ResAnzErw = 2;
    r.ResAnzAK1 = 1;
    // With type 1 the hint gets an option line, and ResOptBis supplies its date. The remark is
    // left empty, so only the portal follows the dashes.
    r.ResTyp = 1;
    r.ResOptBis = TDateTime::fromDate(QDate(2027, 3, 1));
    r.Portal = QStringLiteral("Web");
    r.PortalID = QStringLiteral("A-17");
    return r;
}

} // namespace

class TestPlanHint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FormatSettings.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        FormatSettings.ShortTimeFormat = QStringLiteral("HH:mm");
    }

    void barHint_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<QString>("hint");
        const QString common = QString::fromUtf8("Meier, Hans\n• Meier, Hans\n• Schulz, Eva\n");
        QTest::newRow("room plan")
            << int(THintArt::Plan)
            << QString::fromUtf8("Tagung\n") + common
                + QString::fromUtf8("101 (DZ)\nvom 10.03.2027 bis 13.03.2027\nPers. 2/1/0\n"
                                    "Option bis 01.03.2027\n——————\nWeb A-17");
        QTest::newRow("category overview: no portal")
            << int(THintArt::Spiegel)
            << QString::fromUtf8("Tagung\n") + common
                + QString::fromUtf8("101 (DZ)\nvom 10.03.2027 bis 13.03.2027\nPers. 2/1/0\n"
                                    "Option bis 01.03.2027");
        // The waiting area leaves out the booking text, the room line, the option and the portal,
        // although the item carries all of them.
        QTest::newRow("waiting area")
            << int(THintArt::Warte)
            << common + QStringLiteral("vom 10.03.2027 bis 13.03.2027\nPers. 2/1/0");
    }
    void barHint()
    {
        QFETCH(int, art);
        QFETCH(QString, hint);
        QCOMPARE(BarHintText(Item(), QStringLiteral("101"), THintArt(art)), hint);
    }

    // An option without an end date still gets its line. The line breaks on both sides of the
    // expected text make sure it stands alone; the one after it exists because the portal block
    // follows.
    void optionWithoutDate()
    {
        TBelegItem r = Item();
        r.ResOptBis = TDateTime();
        QVERIFY(BarHintText(r, QStringLiteral("101"), THintArt::Plan)
                    .contains(QStringLiteral("\nOption nicht befristet\n")));
    }

    // A remark of 100 characters comes wrapped into lines of at most 45 below six dashes.
    void remarkWrapped()
    {
        TBelegItem r = Item();
        // Without a portal the dashes are followed by the remark alone, so everything after them
        // can be compared with it, even though PortalID is still set.
        r.Portal.clear();
        r.BuchBemerkung = QStringLiteral("Anreise mit dem Bus gegen Abend, bitte Schluessel an "
                                         "der Bar lassen, Parkplatz-Reservierung pruefen!");
        QCOMPARE(r.BuchBemerkung.size(), 100);
        const QStringList lines = BarHintText(r, QStringLiteral("101"), THintArt::Plan).split(u'\n');
        const int sep = int(lines.indexOf(QString::fromUtf8("——————")));
        QVERIFY(sep > 0);
        const QStringList remark = lines.mid(sep + 1);
        // Two lines of 45 hold only 90 of the 100 characters, so at least three are needed.
        QVERIFY(remark.size() >= 3);
        for (const QString &line : remark)
            QVERIFY2(line.size() <= 45, qPrintable(line));
        // Joining without a separator has to give back the original, so the wrapping keeps the
        // spaces at the breaks and drops nothing.
        QCOMPARE(remark.join(QString()), r.BuchBemerkung);
    }

    // The contact hint lies 20 pixels below the cursor, 300 by 150; near the desktop's right or
    // bottom edge only the edge that would leave it moves.
    void contactHintBounds_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("free") << QPoint(100, 100) << QRect(100, 120, 300, 150);
        // The hint would run from 720 to 870, past 768. Its top moves up to 768 - 150 = 618 while
        // the bottom stays at 870, so the height grows to 252.
        QTest::newRow("near the bottom") << QPoint(100, 700) << QRect(100, 618, 300, 252);
        QTest::newRow("near the right") << QPoint(900, 100) << QRect(724, 120, 476, 150);
        // Both rules at once: left 1024 - 300 = 724 with the right edge still at 1300, and top 618
        // with the bottom still at 930.
        QTest::newRow("the corner") << QPoint(1000, 760) << QRect(724, 618, 576, 312);
    }
    void contactHintBounds()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QRect, bounds);
        QCOMPARE(ContactHintBounds(cursor, QRect(0, 0, 1024, 768)), bounds);
    }

    void outOfOrder()
    {
        TOutOfOrderItem o;
        o.Von = TDateTime::fromDate(QDate(2027, 3, 10), QTime(8, 0));
        o.Bis = TDateTime::fromDate(QDate(2027, 3, 12), QTime(17, 30));
        o.Grund = QStringLiteral("Wasserschaden");
        // "Nein" comes from an item whose completion was not set. The period shows times as well
        // as dates, and an empty line parts it from the reason.
        QCOMPARE(OutOfOrderHintText(o),
                 QString::fromUtf8("Zimmer nicht verfügbar\n10.03.2027 08:00 - 12.03.2027 17:30\n\n"
                                   "Wasserschaden\nErledigt: Nein"));
    }
};

QTEST_GUILESS_MAIN(TestPlanHint)
#include "tst_planhint.moc"
