#include "roomplan/bpconf.h"
#include "roomplan/ui/plancolors.h"
#include "roomplan/ui/planpainter.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolTip>

namespace {

// A Monday, so that the weekdays of a frame are known.
TDateTime Monday()
{
    return TDateTime::fromDate(QDate(2027, 3, 1));
}

TPlanView View(int days)
{
    TPlanView v;
    v.Zf = {Monday(), Monday().addDays(days)};
    v.Display = DefaultBPConf().Display;
    v.Today = QDate(2000, 1, 1); // no today shading
    return v;
}

std::unique_ptr<TZeitItem> Bar(const TDateTime &a, const TDateTime &e)
{
    auto bar = std::make_unique<TZeitItem>();
    bar->Time = {a, e};
    bar->RColor = WinRGB(128, 128, 128);
    bar->GColor = WinRGB(255, 255, 0);
    bar->visible = true;
    return bar;
}

// The bar area 620 pixels right of the label column, one row.
QImage PaintRow(TPlanView v, TZeitItem &bar, int rowHeight = 16)
{
    v.Display.ScaleSets.Buchung.RowHeight = rowHeight;
    QImage img(PlanLabelWidth + 620, rowHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintBar(p, v.Geometry(PlanLabelWidth, PlanLabelWidth + 620), bar, 0, rowHeight - 1, v);
    return img;
}

QColor At(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y);
}

const QColor Frame(128, 128, 128);
const QColor Fill(255, 255, 0);

} // namespace

class TestPlanPainter : public QObject
{
    Q_OBJECT

private slots:
    // 31 days in 620 pixels: 20 a day, half a day 10; days 3 to 5 of the frame run from 50 to
    // 90 right of the label column, the outline is painted up to 89.
    void barOf620Pixels()
    {
        auto bar = Bar(Monday().addDays(2), Monday().addDays(4));
        const QImage img = PaintRow(View(31), *bar);
        const int L = PlanLabelWidth, mid = 7;
        QCOMPARE(bar->R, (TPixRect{L + 50, 0, L + 89, 15}));
        QCOMPARE(At(img, L + 50, mid), Frame);
        QCOMPARE(At(img, L + 70, mid), Fill);
        QCOMPARE(At(img, L + 89, mid), Frame);
        QCOMPARE(At(img, L + 90, mid), QColor(Qt::white));
        QCOMPARE(At(img, L + 49, mid), QColor(Qt::white));
        // Cut corners: the top-left pixel stays free.
        QCOMPARE(At(img, L + 50, 0), QColor(Qt::white));
    }

    // Without the half-day offset the bar starts and ends at day boundaries.
    void barFromStartOfDay()
    {
        TPlanView v = View(31);
        v.NoHalfDay = true;
        auto bar = Bar(Monday().addDays(2), Monday().addDays(4));
        const QImage img = PaintRow(v, *bar);
        QCOMPARE(bar->R.Left, PlanLabelWidth + 40);
        QCOMPARE(bar->R.Right, PlanLabelWidth + 79);
        QCOMPARE(At(img, PlanLabelWidth + 40, 7), Frame);
        QCOMPARE(At(img, PlanLabelWidth + 80, 7), QColor(Qt::white));
    }

    // A night narrower than a pixel is drawn 2 pixels wide.
    void twoPixelMinimum()
    {
        // 1000 days in 620 pixels: one night of 0.62 pixels.
        auto bar = Bar(Monday().addDays(100), Monday().addDays(101));
        const QImage img = PaintRow(View(1000), *bar);
        const int x0 = bar->R.Left;
        QCOMPARE(bar->R.Right - x0, 1);
        QCOMPARE(At(img, x0, 7), Frame);
        QCOMPARE(At(img, x0 + 1, 7), Frame);
        QCOMPARE(At(img, x0 + 2, 7), QColor(Qt::white));
    }

    // A bar running past the frame on both sides has square ends at the area's edges.
    void squareEnds()
    {
        auto bar = Bar(Monday().addDays(-5), Monday().addDays(40));
        const QImage img = PaintRow(View(31), *bar);
        QCOMPARE(At(img, PlanLabelWidth, 0), Frame);
        QCOMPARE(At(img, PlanLabelWidth + 619, 0), Frame);
        QCOMPARE(At(img, PlanLabelWidth + 619, 15), Frame);
        QCOMPARE(At(img, PlanLabelWidth - 1, 7), QColor(Qt::white));
    }

    // Sundays and holidays carry red names and numbers; Saturdays do not.
    void redSundaysAndHolidays()
    {
        TPlanView v = View(14);
        const int H = v.Display.ScaleSets.Zeitskala.RowHeight;
        QImage img(14 * 40, 4 * H, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            // The 3rd of March, a Wednesday, is a holiday.
            PaintZeitSkala(p, img.rect(), v.Zf, true, v.Display,
                           [](const QDate &d) { return d == QDate(2027, 3, 3); }, v.Today);
        }
        const auto redIn = [&img, H](int day) {
            for (int x = day * 40 + 1; x < day * 40 + 40; ++x)
                for (int y = 2 * H; y < 4 * H; ++y) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                        return true;
                }
            return false;
        };
        QVERIFY(!redIn(0)); // Monday
        QVERIFY(redIn(2)); // the holiday
        QVERIFY(!redIn(5)); // Saturday
        QVERIFY(redIn(6)); // Sunday
        QVERIFY(redIn(13)); // Sunday
    }

    // Two days are 48 hours: an hour scale with ticks at every hour it has room for.
    void hourScale()
    {
        TPlanView v = View(2);
        const int H = v.Display.ScaleSets.Zeitskala.RowHeight;
        QImage img(48 * 20, 4 * H, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            PaintZeitSkala(p, img.rect(), v.Zf, true, v.Display, {}, v.Today);
        }
        const int k = (H - 3) / 4;
        for (int hour : {1, 13, 47})
            QCOMPARE(img.pixelColor(hour * 20, 4 * H - 1 - k / 2), Frame);
    }

    // The mouse mark blends its colour over the plan at 50 of 255.
    void mouseMarkOpacity()
    {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            PaintMouseMark(p, QRect(0, 0, 5, 10), QColor(128, 128, 128));
        }
        const int expected = 255 - (255 - 128) * 50 / 255;
        QVERIFY(std::abs(img.pixelColor(2, 2).red() - expected) <= 1);
        QCOMPARE(img.pixelColor(7, 2), QColor(Qt::white));
    }

    // The stored system colour of the settings paints as the tooltip background.
    void systemColorIsTooltipBackground()
    {
        const QColor tip = QToolTip::palette().color(QPalette::ToolTipBase);
        QCOMPARE(PlanColor(-16777192), tip);
        QCOMPARE(PlanColor(WinRGB(1, 2, 3)), QColor(1, 2, 3));
        QCOMPARE(StoredPlanColor(QColor(1, 2, 3)), WinRGB(1, 2, 3));
        TPlanView v = View(31);
        QImage img(PlanLabelWidth + 620, 4 * 13, QImage::Format_RGB32);
        img.fill(Qt::black);
        {
            QPainter p(&img);
            PaintSkalaStrip(p, img.rect(), v);
        }
        QCOMPARE(img.pixelColor(10, 20), tip);
    }

    // Only the rows that fit are painted, from the scroll position on.
    void onlyRowsThatFit()
    {
        std::vector<std::unique_ptr<TObjektRow>> rows;
        QList<TObjektRow *> shown;
        for (int i = 0; i < 100; ++i) {
            rows.push_back(std::make_unique<TObjektRow>());
            rows.back()->ObjNr = 100 + i;
            shown << rows.back().get();
        }
        TPlanView v = View(31);
        v.Display.ScaleSets.Buchung.RowHeight = 16;
        QImage img(PlanLabelWidth + 620, 100, QImage::Format_RGB32);
        {
            QPainter p(&img);
            PaintBelegArea(p, img.rect(), v, shown, 10);
        }
        QCOMPARE(shown[9]->r, TPixRect());
        QCOMPARE(shown[10]->r, (TPixRect{PlanLabelWidth, 0, PlanLabelWidth + 620, 16}));
        QCOMPARE(shown[16]->r.Top, 96);
        QCOMPARE(shown[17]->r, TPixRect());
    }

    // Weekend and holiday shading in the body: the patterns in their colours, Saturday lighter.
    void bodyShading()
    {
        TPlanView v = View(7);
        QImage img(7 * 20, 10, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            PaintZeitSkala(p, img.rect(), v.Zf, false, v.Display, {}, v.Today);
        }
        const auto coloured = [&img](int day) {
            int n = 0;
            for (int x = day * 20 + 1; x < day * 20 + 20; ++x)
                for (int y = 0; y < 8; ++y)
                    n += img.pixelColor(x, y) != QColor(Qt::white);
            return n;
        };
        QCOMPARE(coloured(0), 0);
        QVERIFY(coloured(6) > coloured(5)); // Sunday: every other pixel, Saturday one in four
        QVERIFY(coloured(5) > 0);
    }

    // A bar keeps the widths of its texts from one paint to the next; changed texts or another
    // font paint as a new bar with them would: whether the middle text fits (centred, or from
    // the left and cut) and whether the front and back texts are written.
    void changedTextsPaintAsNew_data()
    {
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("back");
        QTest::addColumn<int>("fontSize");
        QTest::newRow("unchanged") << QStringLiteral("Meier (2)") << QStringLiteral("102") << 6;
        QTest::newRow("middle too long")
            << QStringLiteral("Meier-Lüdenscheid, Hans-Joachim (2/1)") << QStringLiteral("102") << 6;
        QTest::newRow("back too long")
            << QStringLiteral("Meier (2)") << QStringLiteral("102030405060708090100110") << 6;
        QTest::newRow("no back") << QStringLiteral("Meier (2)") << QString() << 6;
        QTest::newRow("larger font") << QStringLiteral("Meier (2)") << QStringLiteral("102") << 30;
    }
    void changedTextsPaintAsNew()
    {
        QFETCH(QString, middle);
        QFETCH(QString, back);
        QFETCH(int, fontSize);
        const TPlanView v = View(31);
        const auto paint = [&v](TZeitItem &bar, int size) {
            QImage img(PlanLabelWidth + 620, 16, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setFont(PlanFont(QString(), size));
            PaintBar(p, v.Geometry(PlanLabelWidth, PlanLabelWidth + 620), bar, 0, 15, v);
            return img;
        };
        const auto bar = [](const QString &m, const QString &b) {
            auto item = Bar(Monday().addDays(2), Monday().addDays(8)); // 120 pixels
            item->tiTextm = m;
            item->tiTextb = b;
            return item;
        };
        auto painted = bar(QStringLiteral("Meier (2)"), QStringLiteral("102"));
        const QImage before = paint(*painted, 6);
        painted->tiTextm = middle;
        painted->tiTextb = back;
        const QImage after = paint(*painted, fontSize);
        auto fresh = bar(middle, back);
        QVERIFY(after == paint(*fresh, fontSize));
        QCOMPARE(after == before, QTest::currentDataTag() == QByteArray("unchanged"));
    }
};

QTEST_MAIN(TestPlanPainter)
#include "tst_planpainter.moc"
