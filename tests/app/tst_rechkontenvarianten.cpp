// The billing window follows the marker files of the program's folder as the start reads them:
// "kelvara.dat" shows its button "Stornogutschr.", "tuvq.dat" prints without asking whether
// the invoice printed well, "numkreise.dat" numbers new invoices from the picked range.

#include "app/clientvariants.h"
#include "app/startup.h"
#include "billing/kasse.h"
#include "billing/rechnummer.h"
#include "billing/rechnung.h"
#include "billing/rechsummen.h"
#include "billing/ui/billingentries.h"
#include "billing/ui/billinginstall.h"
#include "billing/ui/dlgrechkonten.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/money/mwst.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// An unprinted invoice of customer 4 on booking 5, one line of 10.00: its number.
int VarRechnung()
{
    TRechnung r;
    r.Init();
    r.Data.BuchNr = 5;
    r.Data.KNDNr = 4;
    r.Data.Name1 = QStringLiteral("Bucher");
    r.Data.Datum = TDateTime::Today();
    TRechnungsPos p;
    p.BEZ = QStringLiteral("Zeitung");
    p.MENGE = 1;
    p.SUMME = 10;
    p.STKZ = 1;
    r.Data.RechDet.Liste.Items.push_back(p);
    // Where numbers come from the ranges, the invoice names one.
    const QList<TNumKreis> kreise = LoadNumKreise();
    // The totals are worked out before the invoice is stored. The first range is touched only when
    // numbers come from ranges, so an empty list does no harm otherwise. A failure aborts the run,
    // as QVERIFY cannot leave a function that returns a value.
    if (!RechSummen::Anwenden(r.Data, r.SteuerAmDatum())
        || !r.Insert(true, RechNrAusNumKreisen ? &kreise[0] : nullptr))
        qFatal("invoice not stored");
    return r.Data.Nr;
}

} // namespace

class TestRechKontenVarianten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // These settings are global and outlive a row, so one row's markers would leak into the next.
    // DMCommon pointed to a local object of the test that is gone by now.
    void cleanup()
    {
        Kasse::SetVarianten(TKassenVarianten());
        RechNrAusNumKreisen = false;
        ClientVariant = TClientVariants();
        ResetBillingEntries();
        DMCommon = nullptr;
    }

    // Rows: the marker files in the program's folder.
    void billingWindowFollowsTheMarkerFiles_data()
    {
        QTest::addColumn<QStringList>("markers");
        QTest::newRow("none") << QStringList();
        QTest::newRow("kelvara.dat") << QStringList {"kelvara.dat"};
        QTest::newRow("tuvq.dat") << QStringList {"tuvq.dat"};
        QTest::newRow("numkreise.dat") << QStringList {"numkreise.dat"};
        QTest::newRow("all three") << QStringList {"kelvara.dat", "tuvq.dat", "numkreise.dat"};
        // A marker that belongs to none of the three switches must leave the window as in the row
        // "none".
        QTest::newRow("another variant's") << QStringList {"maelor.dat"};
    }
    void billingWindowFollowsTheMarkerFiles()
    {
        QFETCH(QStringList, markers);
        QTemporaryDir program;
        for (const QString &marker : markers) {
            QFile f(QDir(program.path()).filePath(marker));
            QVERIFY(f.open(QIODevice::WriteOnly)); // empty: only its existence counts
        }
        const bool kelvara = markers.contains(QStringLiteral("kelvara.dat"));
        const bool tuvq = markers.contains(QStringLiteral("tuvq.dat"));
        const bool numkreise = markers.contains(QStringLiteral("numkreise.dat"));

        // Built after the marker files are written and before the invoice is stored, since
        // VarRechnung looks at RechNrAusNumKreisen to decide whether to pass a range.
        const TAppModules modules(program.path());
        QCOMPARE(KassenVarianten().NumKreise, numkreise);
        QCOMPARE(RechNrAusNumKreisen, numkreise);
        // Supplies the customer 4 and booking 5 that VarRechnung refers to.
        TTestDataModule m(QString(),
                          QStringList(kBookingSetup)
                              << "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values "
                                 "(4, 0, 'Bucher', 'Berta')"
                              << "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (5, 4)");
        TDMCommon common;
        DMCommon = &common;
        ResetBillingEntries();
        QList<int> gedruckt;
        // Replaces printing by a note of the invoice number, set after the reset so that it is not
        // undone. The lambda refers to a local list, so the reset in cleanup must drop it before
        // another test prints.
        BillingEntry::PrintRechnung = [&gedruckt](int RNr) {
            gedruckt << RNr;
            return true;
        };
        const int nr = VarRechnung();

        auto dlg = TdlgRechkonten::FuerRechnung(nullptr, nr);
        QVERIFY(dlg->Oeffnen());
        // A child of a window not yet shown counts as invisible, so the check of the button needs
        // this first.
        dlg->show();
        QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Edit);
        auto *gutschrift = Child<QPushButton>(dlg.get(), "btnStornoGutschrift");
        QCOMPARE(gutschrift->isVisible(), kelvara);
        // Holds in every row: the marker decides only whether the button is visible, while the
        // edit mode decides whether it is enabled.
        QVERIFY(gutschrift->isEnabled());
        if (kelvara) {
            Click(dlg.get(), "btnStornoGutschrift");
            // The invoice holds just the line "Zeitung", so there is no cancelled item to credit.
            // The message is cleared afterwards, to leave only those of printing for the
            // comparison at the end.
            QCOMPARE(m.Env.Msgs().Texts(), QStringList {"Stornoposition nicht gefunden."});
            m.Env.Msgs().Clear();
        }
        Click(dlg.get(), "btnCancelEdit");
        QCOMPARE(dlg->RechMode(), TdlgRechkonten::rm_Browse);
        QVERIFY(!gutschrift->isEnabled());

        // Queued before the click, because the question comes up while the click is being handled.
        // With "tuvq.dat" nothing asks, and the answer stays unused.
        m.Env.Msgs().QueueAnswer(mrNo);
        Click(dlg.get(), "btnDruckeRech");
        // Exactly one print of this invoice, whether or not the question follows.
        QCOMPARE(gedruckt, QList<int> {nr});
        QCOMPARE(m.Env.Msgs().Texts(),
                 tuvq ? QStringList() : QStringList {"Wurde die Rechnung ordnungsgemäß gedruckt?"});
        // Printed without the question, the invoice is not taken as final.
        QCOMPARE(dlg->Rechnung().Data.Fest, false);
    }
};

// The billing window is made of real widgets, so this test needs a full QApplication.
QTEST_MAIN(TestRechKontenVarianten)
#include "tst_rechkontenvarianten.moc"
