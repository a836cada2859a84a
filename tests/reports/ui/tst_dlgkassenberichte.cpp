/*
 * Checks the dialog that lists cash desk closings: the order of its rows and that opening passes
 * on the closing of the current row. Each test first builds its database and then the dialog,
 * since the grid is filled from that database. OpenReport is replaced by a lambda that notes the
 * call, so the test sees what would be opened without a report.
 */
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "reports/ui/dlgkassenberichte.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

QString Closing(const char *guid, int desk, const char *von, const char *bis)
{
    // The texts are placed as they are, without escaping, so the arguments must not contain a
    // single quote.
    return QStringLiteral("insert into KASSENABSCHLUSS (KAS_GUID, KAS_KSNR, KAS_EROEFFNUNG, "
                          "KAS_ABSCHLUSS) values ('%1', %2, '%3', '%4')")
        .arg(QLatin1String(guid))
        .arg(desk)
        .arg(QLatin1String(von), QLatin1String(bis));
}

// Desks 2 and 1 closed at the same moment on the 2nd, desk 1 once more on the 3rd.
const QStringList kClosingSetup = {
    Closing("{A0000000-0000-0000-0000-000000000001}", 2, "2026-09-01 08:00:00.000",
            "2026-09-02 20:00:00.000"),
    Closing("{A0000000-0000-0000-0000-000000000002}", 1, "2026-09-01 07:00:00.000",
            "2026-09-02 20:00:00.000"),
    Closing("{A0000000-0000-0000-0000-000000000003}", 1, "2026-09-02 20:00:00.000",
            "2026-09-03 19:30:00.000"),
};

} // namespace

class TestDlgKassenberichte : public QObject
{
    Q_OBJECT
private slots:
    // The dialogs are local to the tests and therefore gone before the data module is released
    // here.
    void cleanup() { m_dm.reset(); }

    void theChosenClosingOpensItsReport()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), kClosingSetup);
        TDlgKassenberichte dlg;
        QList<TKassenAbschlussZeile> opened;
        dlg.OpenReport = [&opened](QWidget *, const TKassenAbschlussZeile &z) { opened << z; };
        auto *grid = Child<TQSDBGrid>(&dlg, "QSDBGrid1");
        // Expected order: the latest closing first, and at the same moment the lower desk number
        // first. That gives desk 1 on the 3rd, desk 1 on the 2nd, desk 2 on the 2nd. Desk 2 was
        // inserted first, so the order of insertion would not pass.
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->model()->index(1, 1).data().toInt(), 1);
        QCOMPARE(grid->model()->index(2, 1).data().toInt(), 2);
        // The last row holds the closing inserted first, so mixing up row and insertion order
        // would show in the Guid below.
        grid->setCurrentIndex(grid->model()->index(2, 0));
        Click(&dlg, "pbOpen");
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].Guid, QStringLiteral("{A0000000-0000-0000-0000-000000000001}"));
        QCOMPARE(opened[0].Kasse, 2);
        QCOMPARE(opened[0].Eroeffnung, TDateTime::fromDate(QDate(2026, 9, 1), QTime(8, 0)));
        QCOMPARE(opened[0].Abschluss, TDateTime::fromDate(QDate(2026, 9, 2), QTime(20, 0)));
        QVERIFY(!dlg.isHidden() || dlg.result() == 0);
    }

    void withoutClosingOpenDoesNothing()
    {
        SKIP_WITHOUT_DATABASE();
        // No setup statements, so the grid has no row that could be current when pbOpen is
        // clicked.
        m_dm = std::make_unique<TTestDataModule>();
        TDlgKassenberichte dlg;
        int opened = 0;
        dlg.OpenReport = [&opened](QWidget *, const TKassenAbschlussZeile &) { ++opened; };
        QCOMPARE(Child<TQSDBGrid>(&dlg, "QSDBGrid1")->model()->rowCount(), 0);
        Click(&dlg, "pbOpen");
        QCOMPARE(opened, 0);
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_MAIN(TestDlgKassenberichte)
#include "tst_dlgkassenberichte.moc"
