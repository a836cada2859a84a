/*
 * Checks how a booking gets its accounts before it is invoiced, against a test database. One test
 * stores a position whose parent row is missing and loads the accounts with and without repair;
 * the other calls EnsureKonten on a booking that already holds accounts and on one that has none.
 */
#include "billing/rechkonten.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "common/testdb.h"
#include "db/rows/LEISTKONTO.h"
#include "foundation/dictionary/ddbasic.h"

#include <QTest>

GASTRION_DB_TEST

namespace LK = tbl::LEISTKONTO;

namespace {

// Booking 3: a single position and a child whose parent row 7 is gone.
void RkVerwaistesKind()
{
    auto q = DDBasic->NewQuery(LK::InsertSql());
    for (int pos : {1, 2}) {
        LK::TRow r;
        r.LK_POS = pos;
        r.LK_BUCHNR = 3;
        r.LK_RESNR = 10;
        // Position 2 names parent 7, which is never inserted; position 1 has 0 and so stands on
        // its own.
        r.LK_OBERPOS = pos == 2 ? 7 : 0;
        r.LK_LSTART = LKA_LEISTUNG;
        r.LK_LSTNR = 21;
        r.LK_VON = r.LK_BIS = TDateTime::Today();
        r.LK_MENGE = 1;
        r.LK_SUMME = 4;
        r.LK_STKZ = 1;
        r.LK_TEXT = QStringLiteral("Zeitung");
        r.LK_VONBUCHNR = 3;
        r.LK_VONRESNR = 10;
        LK::Bind(*q, r);
        q->ExecSQL();
    }
}

} // namespace

class TestRechKonten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // A booking whose account lost a parent: rows "repair" -> whether the accounts load.
    void aNewInvoiceRepairsMissingParentsFirst_data()
    {
        QTest::addColumn<bool>("repair");
        QTest::newRow("with the cash devices' variant") << true;
        QTest::newRow("without") << false;
    }
    void aNewInvoiceRepairsMissingParentsFirst()
    {
        QFETCH(bool, repair);
        // Declared before the booking, so it is destroyed after it.
        TTestDataModule m;
        RkVerwaistesKind();
        TBuchung b;
        b.Nr = 3;
        QCOMPARE(KontenFuerNeueRechnung(b, repair), repair);
        // A failed load leaves no accounts, so the checks further down would dereference null.
        if (!repair) {
            QVERIFY(!b.Konten);
            QCOMPARE(m.Env.Msgs().Texts().last(), QStringLiteral("Fehler beim Laden der Konten !"));
            return;
        }
        QVERIFY(m.Env.Msgs().Texts().isEmpty());
        TLeistKonto *k = b.Konten->GetKonto(3, 10, -1, 0, nullptr);
        // Two entries, not three: position 1 and the restored parent 7, with position 2 counted
        // beneath 7.
        QCOMPARE(int(k->PosList.size()), 2);
        TLeistKonto *kto = nullptr;
        QCOMPARE(b.Konten->GetLstPosByPosNr(7, kto)->GetUnterPosCount(), 1);
    }

    // Accounts the dialog holds already are kept with their changes; a walk-in booking without
    // number starts with an empty set.
    void loadedAccountsStay()
    {
        TTestDataModule m;
        TBuchung b;
        b.Nr = 3;
        b.Konten = std::make_unique<TLeistKonten>();
        TLeistKonto *k = b.Konten->GetKonto(3, -1, -1, 0, nullptr);
        QVERIFY(EnsureKonten(b));
        // The same pointer shows that the set was not replaced by a fresh load.
        QCOMPARE(b.Konten->GetKonto(3, -1, -1, 0, nullptr), k);

        TBuchung passant;
        QVERIFY(EnsureKonten(passant));
        // The set must exist and be empty; a null one fails here before it is dereferenced.
        QVERIFY(passant.Konten && passant.Konten->KontoList.empty());
    }
};

QTEST_GUILESS_MAIN(TestRechKonten)
#include "tst_rechkonten.moc"
