/*
 * Prints the room plan for March 2027 onto a simulated A4 landscape sheet and checks pages, texts,
 * bar colours and margins. Rooms and reservations are inserted with SQL, then a TPlanDruck is
 * built from period, sheet, header data and style. Its Frame() tells TBPData which days to read,
 * so the printer object has to exist before ReadRes, and Pages() then turns the loaded data into
 * page items. Most checks look at those items directly; one goes through a written PDF and the
 * pdftotext tool.
 */
#include "booking/buchung.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/settings/formatsettings.h"
#include "roomplan/bpdata.h"
#include "roomplan/plandruck.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// DZ has to exist because the rooms and reservations below name it as their category. Customer 1
// is updated, not inserted, so the database must already hold that row.
const QStringList kDruckSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "update KND set KND_TYP = 0, KND_NAME1 = 'Meier', KND_NAME2 = 'Hans' where KND_NR = 1",
};

// n rooms from 101 on, all of category DZ.
void DruckRooms(const QSqlDatabase &db, int n)
{
    // Numbers run from 101 and ids from 1, so 500 rooms end at number 600, which pages() looks for
    // on the last page.
    for (int i = 0; i < n; ++i) {
        TQuery q(db, QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (:NR, "
                                    ":ID, 'DZ')"));
        q.SetParam(QStringLiteral("NR"), 101 + i);
        q.SetParam(QStringLiteral("ID"), i + 1);
        q.ExecSQL();
    }
}

// A reservation of customer 1 in the room, with its status and type.
void DruckRes(const QSqlDatabase &db, int nr, int room, int von, int bis, int status, int typ = 0)
{
    // Booking and reservation share the number nr, so a test has to give each reservation a number
    // of its own. The booking goes in first because the reservation refers to it through
    // RES_BUCHNR.
    TQuery b(db, QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (:NR, 1)"));
    b.SetParam(QStringLiteral("NR"), nr);
    b.ExecSQL();
    TQuery q(db, QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, "
                                "RES_OBJTYP, RES_STATUS, RES_TYP) values (:NR, :B, :VON, :BIS, "
                                ":OBJ, 'DZ', :STATUS, :TYP)"));
    q.SetParam(QStringLiteral("NR"), nr);
    q.SetParam(QStringLiteral("B"), nr);
    // Day(n) counts through March 2027 and runs on past its end: Day(1) prints as 01.03.2027 and
    // Day(32) is the day after the 31st.
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(Day(von)));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(Day(bis)));
    q.SetParam(QStringLiteral("OBJ"), room);
    q.SetParam(QStringLiteral("STATUS"), status);
    q.SetParam(QStringLiteral("TYP"), typ);
    q.ExecSQL();
    // The 2 stored here is what the bars show in brackets after the name, as in "Meier (2)".
    TQuery d(db, QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values "
                                "(:NR, :VON, 2)"));
    d.SetParam(QStringLiteral("NR"), nr);
    d.SetParam(QStringLiteral("VON"), QVariant::fromValue(Day(von)));
    d.ExecSQL();
}

TPlanDruckKopf Kopf()
{
    TPlanDruckKopf k;
    k.Firma = QStringLiteral("Hotel Seeblick");
    k.Ort = QStringLiteral("Seestadt");
    k.Produkt = QStringLiteral("Gastrion Hotel");
    // A fixed print time keeps the footer text, "20.02.2027 09:30", the same on every run.
    k.Jetzt = QDateTime(QDate(2027, 2, 20), QTime(9, 30));
    return k;
}

// A sheet of A4 in landscape with a printable area 5 mm in from every edge.
TPlanDruckBlatt A4Quer()
{
    TPlanDruckBlatt b;
    b.Papier = QSizeF(297, 210);
    // Offset and size are in millimetres and add up to the sheet: 5 + 287 + 5 = 297 across and 5 +
    // 200 + 5 = 210 down.
    b.Druckbereich = QRectF(5, 5, 287, 200);
    b.Dpi = 300;
    return b;
}

TBPDruckProp March()
{
    TBPDruckProp p;
    // Both ends are days to be printed; Frame() makes the exclusive end out of bis. The margins
    // keep the defaults of TBPDruckProp unless a test sets them.
    p.von = Day(1);
    p.bis = Day(31);
    return p;
}

// The pages as pdftotext reads them from the PDF the engine writes; one text per page.
QStringList PdfTexts(const TPageList &pages)
{
    // The directory and the PDF in it are deleted when the function returns, so the text has to be
    // read before that.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plan.pdf"));
    QString error;
    // On failure the error text comes back as the only page. A check for one page still passes
    // then, and the message shows up in the text comparison that follows.
    if (!PageRender::WritePdf(pages, pdf, QStringLiteral("Belegungsplan"), error))
        return {error};
    QProcess p;
    // The final "-" sends the text to standard output, and -layout keeps words that stand side by
    // side on one line.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    // pdftotext closes each page with a form feed, so splitting leaves an empty piece at the end:
    // one page gives two pieces, and the last is dropped to make the count equal the pages.
    QStringList texts = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!texts.isEmpty() && texts.last().trimmed().isEmpty())
        texts.removeLast();
    return texts;
}

// The fills of the reservation bars, row by row: the eight-cornered shapes after the three of
// the legend.
QList<QColor> BarFills(const TReportPage &page)
{
    // Bars are told from other shapes by their eight corners alone, and the legend by coming first
    // in the item order. A change to the bar's shape, to the number of legend samples or to the
    // drawing order needs a change here too.
    QList<QColor> fills;
    for (const TPageItem &i : page.Items)
        if (i.Kind == TPageItem::piPolygon && i.Points.size() == 8)
            fills << i.Color;
    return fills.mid(3);
}

} // namespace

class TestPlanDruck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase makes Qt Test pass over all test functions of the class.
        SKIP_WITHOUT_DATABASE();
        // The formats are global and the expected texts are written in this form, so they are set
        // here and not left to the workstation.
        FormatSettings.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        FormatSettings.ShortTimeFormat = QStringLiteral("HH:mm");
    }

    // Header, footer with the page number, the period and the bars' texts, read back from the
    // PDF.
    void pdfReadsBack()
    {
        // Only this test needs the external tool, so its absence skips this one and leaves the
        // others running.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        TTestDataModule m(QString(), kDruckSetup);
        DruckRooms(m.Conn(), 3);
        DruckRes(m.Conn(), 1, 101, 3, 8, resNone);
        // The reading below takes its period from druck.Frame(), which ties the loaded days to the
        // printed ones.
        const TPlanDruck druck(March(), A4Quer(), Kopf(), TPlanDruckArt());
        TBPData data(m.Conn());
        QVERIFY(data.ReadRes(druck.Frame(), true, false));
        const TPageList pages = druck.Pages(data);
        QCOMPARE(pages.size(), 1);
        const QStringList texts = PdfTexts(pages);
        QCOMPARE(texts.size(), 1);
        const QString t = texts.first();
        for (const char *expected : {"Belegungsplan", "vom 01.03.2027 bis 31.03.2027",
                                     "Hotel Seeblick", "Seestadt", "Gastrion Hotel",
                                     "20.02.2027 09:30 • Seite 1", "Saisonzeiten",
                                     "Veranstaltungen", "Legende", "Reserviert", "Checked-In",
                                     "Checked-Out", "Meier (2)", "101", "103"})
            QVERIFY2(t.contains(QString::fromUtf8(expected)), qPrintable(t.left(600)));
    }

    // 500 rooms fill A4 pages of equal rows, the last one partly; no rooms still print one page.
    void pages_data()
    {
        QTest::addColumn<int>("rooms");
        QTest::newRow("500 rooms") << 500;
        // Without rooms the count below comes to 0 and std::max lifts it to 1: an empty plan is
        // still a sheet with header and footer.
        QTest::newRow("no rooms") << 0;
    }
    void pages()
    {
        QFETCH(int, rooms);
        TTestDataModule m(QString(), kDruckSetup);
        DruckRooms(m.Conn(), rooms);
        const TPlanDruck druck(March(), A4Quer(), Kopf(), TPlanDruckArt());
        TBPData data(m.Conn());
        QVERIFY(data.ReadRes(druck.Frame(), true, false));
        const int perPage = druck.RowsPerPage();
        // Guards the division below against zero and also rejects a layout with absurdly tall
        // rows.
        QVERIFY(perPage > 10);
        const TPageList pages = druck.Pages(data);
        // Rounds up to whole pages: with 30 rows a page, 500 rooms would give (500 + 29) / 30 =
        // 17.
        QCOMPARE(int(pages.size()), std::max(1, (rooms + perPage - 1) / perPage));
        for (int i = 0; i < pages.size(); ++i) {
            const QStringList texts = pages[i].Texts();
            QVERIFY(texts.contains(QStringLiteral("Belegungsplan")));
            QVERIFY(texts.contains(QString::fromUtf8("20.02.2027 09:30 • Seite %1").arg(i + 1)));
        }
        if (rooms > 0) {
            QVERIFY(pages.first().Texts().contains(QStringLiteral("101")));
            QVERIFY(pages.last().Texts().contains(QStringLiteral("600")));
        }
    }

    // Offered reservations print as reserved, no-shows too; options aqua, guests in lime, the
    // rest silver.
    void fills()
    {
        TTestDataModule m(QString(), kDruckSetup);
        DruckRooms(m.Conn(), 6);
        DruckRes(m.Conn(), 1, 101, 3, 8, resNone);
        // An offer that is also an option: the type decides the colour here, so it comes out aqua
        // like room 104 and not yellow.
        DruckRes(m.Conn(), 2, 102, 3, 8, resOffer, rtOption);
        DruckRes(m.Conn(), 3, 103, 3, 8, resNoShow);
        DruckRes(m.Conn(), 4, 104, 3, 8, resNone, rtOption);
        DruckRes(m.Conn(), 5, 105, 3, 8, resCheckedIn);
        DruckRes(m.Conn(), 6, 106, 3, 8, resCheckedOut);
        const TPlanDruck druck(March(), A4Quer(), Kopf(), TPlanDruckArt());
        TBPData data(m.Conn());
        QVERIFY(data.ReadRes(druck.Frame(), true, false));
        const TPageList pages = druck.Pages(data);
        // One bar per room and rooms in ascending order, so the list reads as rooms 101 to 106.
        QCOMPARE(BarFills(pages.first()),
                 (QList<QColor> {QColor(255, 255, 0), QColor(0, 255, 255), QColor(255, 255, 0),
                                 QColor(0, 255, 255), QColor(0, 255, 0), QColor(192, 192, 192)}));
    }

    // A bar too short for its text prints the text's longest start that fits: a wider stay
    // prints a longer start, a long one the whole text.
    void shortBarsCutTheirText()
    {
        TTestDataModule m(QString(), kDruckSetup);
        const QString name = QStringLiteral("Schwarzenberger-Hohenlohe");
        // The name is pasted into the SQL text, which works because it holds no apostrophe to end
        // the literal early.
        SqlRun(m.Conn(), QStringLiteral("update KND set KND_NAME1 = '%1' where KND_NR = 1").arg(name));
        DruckRooms(m.Conn(), 4);
        // The stays last 2, 3, 5 and 25 nights. All four carry the same text, so only the width of
        // the bar can make the difference.
        DruckRes(m.Conn(), 1, 101, 3, 5, resNone);
        DruckRes(m.Conn(), 2, 102, 3, 6, resNone);
        DruckRes(m.Conn(), 3, 103, 3, 8, resNone);
        DruckRes(m.Conn(), 4, 104, 3, 28, resNone);
        const TPlanDruck druck(March(), A4Quer(), Kopf(), TPlanDruckArt());
        TBPData data(m.Conn());
        QVERIFY(data.ReadRes(druck.Frame(), true, false));
        const TPageList pages = druck.Pages(data);
        QStringList cut;
        // A start shorter than three letters would not be picked up here and would show as a wrong
        // count below.
        for (const QString &t : pages.first().Texts())
            if (t.startsWith(QStringLiteral("Sch")))
                cut << t;
        QCOMPARE(cut.size(), 4);
        QVERIFY2(!cut[0].isEmpty() && cut[0].size() < cut[1].size() && cut[1].size() < cut[2].size(),
                 qPrintable(cut.join(u'|')));
        const QString whole = name + QStringLiteral(" (2)");
        QCOMPARE(cut[3], whole);
        // Every printed text has to be a plain beginning of the whole one, so an ellipsis or other
        // mark at the cut would fail.
        for (const QString &t : cut)
            QVERIFY2(whole.startsWith(t), qPrintable(t));
    }

    // The printed frame runs from the first to the last day inclusive; a period shorter than a
    // week becomes a week.
    void frame()
    {
        TBPDruckProp p = March();
        // The last printed day is the 31st, so the exclusive end is Day(32), the first of April.
        QCOMPARE(TPlanDruck(p, A4Quer(), Kopf(), TPlanDruckArt()).Frame(),
                 (TZf {Day(1), Day(32)}));
        p.bis = Day(3);
        // Changes bis in place and leaves von: days 1 to 3 are three days and grow to 1 to 7,
        // seven with both ends counted.
        p.MindestensSiebenTage();
        QCOMPARE(p.bis, Day(7));
    }

    // Margins that leave no row print nothing rather than page after page.
    void marginsWithoutRoom_data()
    {
        QTest::addColumn<int>("oben");
        QTest::addColumn<int>("links");
        QTest::addColumn<bool>("fits");
        QTest::newRow("the defaults") << 15 << 25 << true;
        QTest::newRow("1000 mm at the top") << 1000 << 25 << false;
        QTest::newRow("1000 mm at the left") << 15 << 1000 << false;
        // The top margin still lies on the sheet, but 210 - 190 leaves just 20 mm, too little for
        // the plan's head and a row.
        QTest::newRow("190 mm at the top") << 190 << 25 << false;
    }
    void marginsWithoutRoom()
    {
        QFETCH(int, oben);
        QFETCH(int, links);
        QFETCH(bool, fits);
        TTestDataModule m(QString(), kDruckSetup);
        DruckRooms(m.Conn(), 2);
        TBPDruckProp p = March();
        p.oben = oben;
        p.links = links;
        const TPlanDruck druck(p, A4Quer(), Kopf(), TPlanDruckArt());
        QCOMPARE(druck.RowsPerPage() > 0, fits);
        TBPData data(m.Conn());
        QVERIFY(data.ReadRes(druck.Frame(), true, false));
        // Two rooms are loaded, so an empty list can only come from the margins. This differs from
        // a plan without rooms, which prints one page.
        QCOMPARE(druck.Pages(data).isEmpty(), !fits);
    }
};

// Qt's font classes need a GUI application object, which the guiless variant would not create.
QTEST_MAIN(TestPlanDruck)
#include "tst_plandruck.moc"
