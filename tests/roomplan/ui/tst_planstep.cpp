#include "booking/prices/preisvarianten.h"
#include "common/testdays.h"
#include "common/testdb.h"
#include "foundation/db/query.h"
#include "roomplan/bpconf.h"
#include "roomplan/bpdata.h"
#include "roomplan/planfilter.h"
#include "roomplan/plangeometry.h"
#include "roomplan/ui/planpainter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

GASTRION_DB_TEST

namespace {

// Rooms 101 to 103 (DZ); customer 1 "Meier".
const QStringList kStepSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (102, 2, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (103, 3, 'DZ')",
    "update KND set KND_TYP = 0, KND_NAME1 = 'Meier', KND_NAME2 = 'Hans' where KND_NR = 1",
};

TDateTime StepAt(int d, int hour)
{
    return TDateTime::fromMSecs(Day(d).msecs() + qint64(hour) * 3600000);
}

void StepExec(const QSqlDatabase &db, const QString &sql,
              const QList<std::pair<const char *, QVariant>> &params)
{
    TQuery q(db, sql);
    for (const auto &[name, value] : params)
        q.SetParam(QString::fromLatin1(name), value);
    q.ExecSQL();
}

// A booking of customer 1 with one reservation in room obj (0: none) from day von to day bis,
// the part of a room move after vonNr.
void StepRes(const QSqlDatabase &db, int nr, int obj, int von, int bis, int vonNr = 0)
{
    StepExec(db, QStringLiteral("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (:NR, 1)"),
             {{"NR", nr}});
    StepExec(db,
             QStringLiteral(
                 "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJ, RES_OBJTYP, "
                 "RES_CHECKINZEIT, RES_CHECKOUTZEIT, RES_RESVON) values (:NR, :B, :VON, :BIS, "
                 ":OBJ, 'DZ', :CIN, :COUT, :RESVON)"),
             {{"NR", nr},
              {"B", nr},
              {"VON", QVariant::fromValue(Day(von))},
              {"BIS", QVariant::fromValue(Day(bis))},
              {"OBJ", obj},
              {"CIN", QVariant::fromValue(StepAt(von, 15))},
              {"COUT", QVariant::fromValue(StepAt(bis, 10))},
              {"RESVON", vonNr}});
    if (vonNr)
        StepExec(db, QStringLiteral("update RES set RES_RESZU = :ZU where RES_NR = :NR"),
                 {{"ZU", nr}, {"NR", vonNr}});
    StepExec(db,
             QStringLiteral(
                 "insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW) values (:NR, :VON, 2)"),
             {{"NR", nr}, {"VON", QVariant::fromValue(Day(von))}});
}

// What the window does after a read: the due looks, the filter, the waiting lines; then the bar
// area and the waiting area painted one above the other.
QImage StepShow(TBPData &bpd, const TZf &zf)
{
    const TBPConfSet &d = BPConf.Display;
    RenewBarLooks(bpd, d);
    BPlanFilter(bpd, d.FilterSet);
    LayoutWarteRows(bpd, zf);
    TPlanView v;
    v.Bpd = &bpd;
    v.Zf = zf;
    v.Display = d;
    v.ExactTimes = PreisVarianten.orvik;
    v.Today = QDate(2000, 1, 1);
    const int width = PlanLabelWidth + 600, beleg = 3 * v.RowHeight(), warte = 3 * v.WarteHeight();
    QImage img(width, beleg + warte, QImage::Format_RGB32);
    QPainter p(&img);
    PaintBelegArea(p, QRect(0, 0, width, beleg), v, ShownRoomRows(bpd), 0);
    p.translate(0, beleg);
    p.setClipRect(QRect(0, 0, width, warte));
    PaintWarteArea(p, QRect(0, 0, width, warte), v, 0);
    return img;
}

} // namespace

class TestPlanStep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void cleanup()
    {
        BPConf = DefaultBPConf();
        PreisVarianten = TPreisVarianten();
    }

    // A scroll step reads only its new days and gives only the new bars (and the parts of a
    // room move that name them) their looks; the plan it shows is the plan read fresh and
    // shown on its frame: the same bars in the same places, the same texts, the same waiting
    // lines, painted alike, though the bars shown before the step were measured then.
    void stepShowsTheFreshPlan_data()
    {
        QTest::addColumn<int>("step"); // days, negative: backwards
        QTest::addColumn<bool>("exactTimes");
        QTest::newRow("forward") << 2 << false;
        QTest::newRow("backward") << -2 << false;
        QTest::newRow("forward, exact times") << 2 << true;
        QTest::newRow("backward, exact times") << -2 << true;
    }
    void stepShowsTheFreshPlan()
    {
        QFETCH(int, step);
        QFETCH(bool, exactTimes);
        TTestDataModule m(QString(), kStepSetup);
        const QSqlDatabase db = m.Conn();
        PreisVarianten.orvik = exactTimes;
        // Shown on days 1 to 10; forward the days 11 and 12 come in, backward -1 and 0.
        StepRes(db, 1, 101, 3, 11); // moves on into 102 on day 11
        StepRes(db, 2, 102, 11, 14, 1);
        StepRes(db, 3, 103, 9, 12);
        StepRes(db, 4, 0, 10, 13); // waiting, and the two after it overlap it
        StepRes(db, 5, 0, 12, 15);
        StepRes(db, 6, 0, 11, 12);
        StepRes(db, 7, 103, -4, 0);
        StepRes(db, 8, 102, 0, 3, 7); // came from 103 on day 0
        StepRes(db, 9, 101, -3, 2);
        const TZf frame {Day(1), Day(11)};
        const TZf next {frame.a.addDays(step), frame.e.addDays(step)};

        TBPData stepped(db);
        QVERIFY(stepped.ReadRes(frame, true, false));
        StepShow(stepped, frame);
        const int before = stepped.CachedResCount();
        QVERIFY(stepped.ReadRes(next, false, false));
        const QImage shown = StepShow(stepped, next);
        QCOMPARE(stepped.CachedResCount() - before, step > 0 ? 3 : 1); // the new days' stays

        // Read fresh over the days the stepped plan has read: a room move's other part names
        // its room only once it is read.
        TBPData fresh(db);
        QVERIFY(
            fresh.ReadRes({step > 0 ? frame.a : next.a, step > 0 ? next.e : frame.e}, true, false));
        const QImage expected = StepShow(fresh, next);
        for (int resNr = 1; resNr <= 9; ++resNr) {
            const TZeitItem *bar = fresh.BarOfRes(resNr);
            if (!bar || !(bar->Time.a < next.e && bar->Time.e >= next.a))
                continue;
            const TZeitItem *seen = stepped.BarOfRes(resNr);
            QVERIFY2(seen, qPrintable(QString::number(resNr)));
            QCOMPARE(seen->Time, bar->Time);
            QCOMPARE(seen->tiText(), bar->tiText());
            QCOMPARE(seen->row, bar->row);
        }
        QCOMPARE(stepped.BarOfRes(step > 0 ? 1 : 8)->tiText(),
                 step > 0 ? QStringLiteral("Meier (2) 102") : QStringLiteral("103 Meier (2)"));
        QVERIFY(shown == expected);
    }
};

QTEST_MAIN(TestPlanStep)
#include "tst_planstep.moc"
