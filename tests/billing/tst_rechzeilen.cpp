/*
 * Takes lines out of an invoice or cancels them, then checks both ends: the invoice's line list
 * and the account positions the lines point to. The fixture ties the two together, with its
 * positions marked and settled on invoice 9. Each test passes row indexes to NimmZeilenHeraus or
 * StorniereZeilen and compares the returned count, the texts left and the messages collected by
 * the test environment; most also check the flags of the positions.
 */
#include "billing/rechnungspos.h"
#include "billing/rechzeilen.h"
#include "booking/accounts/leistkonto.h"
#include "common/testdb.h"
#include "foundation/lookups/dmcommon.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// An account with positions invoiced on invoice 9 and one line of each.
struct TFixture
{
    // Konto owns the positions; the lines in Liste only point to it and to them. A filled fixture
    // must therefore not be copied or moved, or Kto would still point to the old one.
    TLeistKonto Konto;
    TRechPosListe Liste;

    TLeistKontoPos *Add(const QString &text, TLeistKtoPosArt art, double summe)
    {
        auto p = std::make_unique<TLeistKontoPos>();
        p->Text = text;
        p->LSTArt = art;
        p->Summe = summe;
        // p is empty after the move, so from here on only the returned pointer may be used.
        TLeistKontoPos *pos = Konto.AddPos(std::move(p));
        pos->SetMarked(true);
        pos->SetAbgerechnet(true, 9, TDateTime::Today());
        TRechnungsPos z;
        z.RNR = 9;
        z.POSART = art;
        z.BEZ = text;
        z.SUMME = summe;
        z.Kto = &Konto;
        z.Ktopos = pos;
        Liste.Items.push_back(z);
        return pos;
    }
    QStringList Texte() const
    {
        QStringList out;
        for (const auto &z : Liste.Items)
            out << z.BEZ;
        return out;
    }
};

const QString kGebunden = QStringLiteral(
    "\"Kurbeitrag\" ist an die Logispositionen gebunden und kann nicht herausgenommen werden.");

} // namespace

class TestRechZeilen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    // cancellingLines points DMCommon at a local object, which is gone once that test returns.
    void cleanup() { DMCommon = nullptr; }

    void bedTaxLineStaysWhateverItsText()
    {
        TTestEnvironment env;
        TFixture f;
        TLeistKontoPos *logis = f.Add(QStringLiteral("Logis"), LKA_LOGISOBJTYP, 80);
        TLeistKontoPos *best = f.Add(QStringLiteral("Kurbeitrag"), LKA_BETTENSTEUER, 2);
        TLeistKontoPos *bar = f.Add(QStringLiteral("Bar"), LKA_LEISTUNG, 5);
        // Row 1 is refused with a message and skipped, while row 2 still goes, so the count is 1.
        QCOMPARE(NimmZeilenHeraus(f.Liste, {1, 2}), 1);
        QCOMPARE(env.Msgs().Texts(), QStringList {kGebunden});
        QCOMPARE(f.Texte(), (QStringList {"Logis", "Kurbeitrag"}));
        // Taking the line out also frees its position from the invoice and clears the mark; the
        // refused position keeps both.
        QVERIFY(!bar->Abgerechnet && !bar->Marked());
        QVERIFY(best->Abgerechnet && best->Marked());
        QVERIFY(logis->Abgerechnet);
    }

    void aCancelledPositionStopsTheRest()
    {
        TTestEnvironment env;
        TFixture f;
        TLeistKontoPos *a = f.Add(QStringLiteral("A"), LKA_LEISTUNG, 1);
        a->Storniert = true;
        TLeistKontoPos *b = f.Add(QStringLiteral("B"), LKA_LEISTUNG, 2);
        // Unlike the bed tax line, a cancelled position ends the run: row 1 is not handled any
        // more, so the count is 0 and B stays invoiced.
        QCOMPARE(NimmZeilenHeraus(f.Liste, {0, 1}), 0);
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {QStringLiteral(
                     "Die Position A ist bereits storniert und kann nicht verändert werden.")});
        QCOMPARE(f.Texte(), (QStringList {"A", "B"}));
        QVERIFY(b->Abgerechnet);
        QVERIFY(a->Marked());
    }

    // Cancelling lines: rows "open, cancelled already, without account" -> the lines left, the
    // message, whether the position is deleted.
    void cancellingLines_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("message");
        QTest::newRow("invoiced: counter-position joins")
            << "invoiced" << QStringList {"Bar", "Storno Bar"}
            << "Die Position Bar ist bereits abgerechnet. Es wurde eine Gegenbuchung (Storno) "
               "durchgeführt.";
        QTest::newRow("open: the line leaves") << "open" << QStringList {} << "";
        QTest::newRow("cancelled already") << "cancelled" << QStringList {"Bar"}
                                           << "Die Position Bar ist bereits storniert und kann "
                                              "nicht verändert werden.";
        QTest::newRow("without account") << "noaccount" << QStringList {"Bar"}
                                         << "Konto nicht verfügbar !\nStornierung konnte nicht "
                                            "durchgeführt werden";
    }
    void cancellingLines()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // The counter-position's line asks the service records whether it takes a discount.
        TTestDataModule m;
        // Declared after m, so it is destroyed before it. The global must point here before
        // StorniereZeilen runs.
        TDMCommon common;
        DMCommon = &common;
        auto &env = m.Env;
        TFixture f;
        TLeistKontoPos *bar = f.Add(QStringLiteral("Bar"), LKA_LEISTUNG, 5);
        if (kind == u"open")
            bar->SetAbgerechnet(false, 0, TDateTime());
        if (kind == u"cancelled")
            bar->Storniert = true;
        // Only the line loses its account; the position stays in Konto, so bar can still be
        // checked.
        if (kind == u"noaccount")
            f.Liste.Items.front().Kto = nullptr;
        const bool done = kind == u"invoiced" || kind == u"open";
        QCOMPARE(StorniereZeilen(f.Liste, 9, {0}, false), done ? 1 : 0);
        QTEST(f.Texte(), "lines");
        QCOMPARE(env.Msgs().Texts(), message.isEmpty() ? QStringList() : QStringList {message});
        // An open position is flagged as deleted, while an invoiced one stays and becomes
        // Storniert. The object itself remains in the account, so bar can be read either way.
        QCOMPARE(bar->Deleted, kind == u"open");
        QCOMPARE(bar->Storniert, kind == u"invoiced" || kind == u"cancelled");
        if (kind == u"invoiced") {
            // The counter-position's line comes last in the list, on the same invoice, with the
            // amount turned round: 5 becomes -5.
            const TLeistKontoPos *gegen = f.Liste.Items.back().Ktopos;
            QVERIFY(gegen && gegen->Storno && gegen->Marked());
            QCOMPARE(gegen->Summe, -5.0);
            QCOMPARE(f.Liste.Items.back().RNR, 9);
        } else {
            QCOMPARE(bar->Marked(), kind != u"open");
        }
    }

    void rowsOutsideTheListAreIgnored()
    {
        TTestEnvironment env;
        TFixture f;
        f.Add(QStringLiteral("A"), LKA_LEISTUNG, 1);
        // The list has one line, so only row 0 exists; -1 lies below it and 3 above. Neither gives
        // a message or changes the list.
        QCOMPARE(NimmZeilenHeraus(f.Liste, {-1, 3}), 0);
        QCOMPARE(f.Texte(), QStringList {"A"});
        QVERIFY(env.Msgs().Texts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRechZeilen)
#include "tst_rechzeilen.moc"
