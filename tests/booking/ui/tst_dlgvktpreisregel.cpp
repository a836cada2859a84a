/*
 * Checks the VKT price dialog against the model it edits, mostly through EditRegel and the editor
 * hook installed in initTestCase. Such a test builds a model, sets up a driver whose callback
 * fills fields and clicks a button, and only then calls EditRegel, which returns once the dialog
 * is answered. What the callback sees goes into locals and is checked afterwards, because a failed
 * check inside the callback would leave only the callback. The last test builds the dialog
 * directly and types into it.
 */
#include "booking/buchungcontext.h"
#include "booking/prices/vktpreisregel.h"
#include "booking/ui/dlgvktpreisregel.h"
#include "common/modaldriver.h"
#include "common/testdb.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

TVKTPreisRegel Model()
{
    TVKTPreisRegel r;
    r.PreisNr = 4;
    r.PreisTag = 40;
    r.PreisMonat = 900.5;
    r.MonatsBasis = 20;
    r.PreisFolgeMonat = 30;
    r.PreisExists = true;
    return r;
}

// Finds a field by its objectName. An unknown name gives null, and the callers use the result
// unchecked, so renaming a widget means renaming it here too.
QLineEdit *Edit(QWidget *dlg, const char *name)
{
    return dlg->findChild<QLineEdit *>(QString::fromLatin1(name));
}

void Click(QWidget *dlg, const char *name)
{
    dlg->findChild<QPushButton *>(QString::fromLatin1(name))->click();
}

} // namespace

class TestDlgVKTPreisregel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TTestEnvironment>();
        InstallVKTPreisRegelEditor();
    }
    void cleanupTestCase()
    {
        // The hook sits in the main default context, which outlives this class, so it is taken out
        // before the environment goes.
        TBuchungContext::MainDefault().EditVKTPreisRegel = nullptr;
        m_env.reset();
    }
    // Runs before each test, so a test may compare the complete list of messages and not just its
    // end.
    void init() { m_env->Msgs().Clear(); }

    void showsTheModelAndSavesTheEdits()
    {
        TVKTPreisRegel r = Model();
        QStringList shown, labels;
        QString caption;
        TModalDriver driver([&](QWidget *dlg) {
            caption = dlg->windowTitle();
            for (const char *name : {"edTag", "edMonat", "edMonatBasis", "edFolgeMonat"})
                shown << Edit(dlg, name)->text();
            for (QGroupBox *box : dlg->findChildren<QGroupBox *>())
                labels << box->title();
            Edit(dlg, "edTag")->setText(QStringLiteral("45,5"));
            Edit(dlg, "edMonat")->setText(QStringLiteral("1000"));
            // The month basis is a whole number in the model: 21,7 is cut to 21, where rounding
            // would give 22.
            Edit(dlg, "edMonatBasis")->setText(QStringLiteral("21,7"));
            // An emptied field counts as zero and is not reported as a bad number.
            Edit(dlg, "edFolgeMonat")->setText(QString());
            Click(dlg, "pbOK");
        });
        QVERIFY(r.EditRegel());
        QCOMPARE(caption, QStringLiteral("VKT Preismodell"));
        QCOMPARE(shown,
                 (QStringList {QStringLiteral("40,00"), QStringLiteral("900,50"),
                               QStringLiteral("20,0"), QStringLiteral("30,00")}));
        QCOMPARE(labels,
                 (QStringList {QStringLiteral("Preise im 1. Monat"),
                               QStringLiteral("Preise im Folgemonat")}));
        QCOMPARE(r.PreisTag, 45.5);
        QCOMPARE(r.PreisMonat, 1000.0);
        QCOMPARE(r.MonatsBasis, 21);
        QCOMPARE(r.PreisFolgeMonat, 0.0);
        QVERIFY(r.PreisExists);
        QCOMPARE(r.PreisNr, 4);
    }

    void cancelKeepsTheModel()
    {
        TVKTPreisRegel r = Model();
        TModalDriver driver([&](QWidget *dlg) {
            Edit(dlg, "edTag")->setText(QStringLiteral("1"));
            Click(dlg, "pbCancel");
        });
        QVERIFY(!r.EditRegel());
        QCOMPARE(r.PreisTag, 40.0);
        QVERIFY(r.PreisExists);
    }

    void deletingClearsTheFirstMonthPrices()
    {
        TVKTPreisRegel r = Model();
        // The delete button ends the dialog by itself. EditRegel then returns false as after a
        // cancel, although the model has changed, so false does not mean that nothing was touched.
        TModalDriver driver([&](QWidget *dlg) { Click(dlg, "pbDelPreis"); });
        QVERIFY(!r.EditRegel());
        QCOMPARE(r.PreisTag, 0.0);
        QCOMPARE(r.PreisMonat, 0.0);
        QVERIFY(!r.PreisExists);
        // Nothing further is written: the price's save skips a model without first-month prices.
        QCOMPARE(r.MonatsBasis, 20);
    }

    void badNumberIsReportedAndKeepsTheDialogOpen()
    {
        TVKTPreisRegel r = Model();
        bool stillOpen = false;
        TModalDriver driver([&](QWidget *dlg) {
            // A validator keeps most bad input out; a lone comma slips through.
            Edit(dlg, "edMonat")->setText(QStringLiteral(","));
            Click(dlg, "pbOK");
            // Read between the two clicks: the refused OK must leave the dialog open, and the
            // cancel is what lets EditRegel return.
            stillOpen = dlg->isVisible();
            Click(dlg, "pbCancel");
        });
        QVERIFY(!r.EditRegel());
        QVERIFY(stillOpen);
        QCOMPARE(m_env->Msgs().Texts(),
                 QStringList {QStringLiteral("Bitte geben Sie eine gültige Zahl ein.")});
        QCOMPARE(r.PreisMonat, 900.5);
    }

    void editsTakeOnlyNumbers()
    {
        TVKTPreisRegel r = Model();
        TDlgVKTPreisregel dlg(nullptr, r);
        // Typed key by key so that each sign passes the validator: the letter is dropped and so is
        // the third decimal, which turns 12a,345 into 12,34.
        QTest::keyClicks(dlg.edTag, QStringLiteral("12a,345"));
        QCOMPARE(dlg.edTag->text(), QStringLiteral("12,34"));
        // The month basis takes one decimal, so the 5 of 3,25 is refused.
        QTest::keyClicks(dlg.edMonatBasis, QStringLiteral("3,25"));
        QCOMPARE(dlg.edMonatBasis->text(), QStringLiteral("3,2"));
    }

private:
    std::unique_ptr<TTestEnvironment> m_env;
};

QTEST_MAIN(TestDlgVKTPreisregel)
#include "tst_dlgvktpreisregel.moc"
