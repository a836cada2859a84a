/*
 * Stores child rows whose parent positions do not exist, lets RepairMissingOberPos create the
 * parents and checks the result twice: as a row read from LEISTKONTO and as accounts loaded
 * through TLeistKonten. The load has to fail before the repair and succeed after it, once the
 * invoiced orphan is gone.
 */
#include "billing/oberposreparatur.h"
#include "booking/accounts/leistkonten.h"
#include "common/testdb.h"
#include "db/rows/LEISTKONTO.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"

#include <QTest>

GASTRION_DB_TEST

namespace L = tbl::LEISTKONTO;

namespace {

// Day 1 is 1 May 2026, hence d - 1.
TDateTime ReparaturDay(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, 1)).addDays(d - 1);
}

// A stored child row of account (1, 10, -1, 0) under the parent number oberPos.
L::TRow Child(int pos, int oberPos, int art, int lstNr, int day, double summe,
              const QString &text)
{
    L::TRow r;
    r.LK_POS = pos;
    r.LK_BUCHNR = 1;
    r.LK_RESNR = 10;
    r.LK_OBERPOS = oberPos;
    r.LK_LSTART = art;
    r.LK_LSTNR = lstNr;
    r.LK_VON = r.LK_BIS = ReparaturDay(day);
    r.LK_MENGE = 1;
    r.LK_SUMME = summe;
    r.LK_STKZ = 1;
    r.LK_TEXT = text;
    r.LK_VONBUCHNR = 1;
    r.LK_VONRESNR = 10;
    r.LK_ERSTELLDAT = ReparaturDay(day);
    return r;
}

void Insert(const std::vector<L::TRow> &rows)
{
    // One query serves all rows; each is bound anew before it runs.
    auto q = DDBasic->NewQuery(L::InsertSql());
    for (const L::TRow &r : rows) {
        L::Bind(*q, r);
        q->ExecSQL();
    }
}

} // namespace

class TestOberPosReparatur : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // Children of one missing parent that differ in text and kind get one parent, and the
    // accounts load again with every child under it.
    void oneParentPerMissingNumber()
    {
        TTestDataModule m;
        // Positions 11 to 13 share the missing parent 5 and position 14 lacks parent 6, so two
        // parents are due.
        Insert({Child(11, 5, LKA_LOGISOBJTYP, -1, 1, 70, QStringLiteral("Nacht 1")),
                Child(12, 5, LKA_LOGISOBJTYP, -1, 2, 70, QStringLiteral("Nacht 2")),
                Child(13, 5, LKA_LEISTUNG, 20, 2, 12, QStringLiteral("Frühstück")),
                Child(14, 6, LKA_LEISTUNG, 21, 3, 2.5, QStringLiteral("Zeitung"))});
        // An invoiced orphan and a deleted one are left alone.
        L::TRow invoiced = Child(15, 7, LKA_LEISTUNG, 21, 3, 1, QStringLiteral("Alt"));
        invoiced.LK_ABGERECHNET = 1;
        L::TRow deleted = Child(16, 8, LKA_LEISTUNG, 21, 3, 1, QStringLiteral("Weg"));
        deleted.LK_DATASTORNO = 1;
        Insert({invoiced, deleted});

        TLeistKonten before;
        QVERIFY(!before.LoadKonten(1));
        m.Env.Msgs().Clear();

        QCOMPARE(RepairMissingOberPos(), 2);
        // A second run finds nothing left to do, although the invoiced and the deleted orphan are
        // still stored.
        QCOMPARE(RepairMissingOberPos(), 0);

        // The new parent takes the very number its children already point to, so they need no
        // change.
        auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = 5")
                                       .arg(L::SelectList(), L::TABLE, L::LK_POS));
        q->Open();
        QVERIFY(!q->Eof());
        L::TRow p;
        L::Read(*q, p);
        QCOMPARE(p.LK_OBERPOS, 0);
        QCOMPARE(p.LK_HATUNTERPOS, 1);
        // The children are of two kinds, lodging and service, so the parent is mixed.
        QCOMPARE(int(p.LK_LSTART), int(LKA_MIXED));
        // The parent carries the sum of its children, 70 + 70 + 12 = 152, and spans their days, 1
        // to 2.
        QVERIFY(SameMoney(p.LK_SUMME, 152));
        QCOMPARE(p.LK_VON, ReparaturDay(1));
        QCOMPARE(p.LK_BIS, ReparaturDay(2));
        // Of the three differing texts the parent takes that of the first child, position 11.
        QCOMPARE(p.LK_TEXT, QStringLiteral("Nacht 1"));
        QCOMPARE(p.LK_RESNR, 10);

        // The invoiced orphan still keeps the booking's accounts from loading; delete it to
        // see the repaired groups.
        SqlRun(m.Conn(), QStringLiteral("delete from LEISTKONTO where LK_POS = 15"));
        TLeistKonten after;
        QVERIFY(after.LoadKonten(1));
        TLeistKonto *k = after.GetKonto(1, 10, -1, 0, nullptr);
        // Just the two repaired groups are at the top level; the deleted row 16 does not appear.
        QCOMPARE(int(k->PosList.size()), 2);
        QCOMPARE(k->PosList[0]->GetUnterPosCount(), 3);
        QCOMPARE(k->PosList[1]->GetUnterPosCount(), 1);
        // With a single child there is nothing to mix, so the parent keeps that child's kind and
        // service number.
        QCOMPARE(int(k->PosList[1]->LSTArt), int(LKA_LEISTUNG));
        QCOMPARE(k->PosList[1]->LSTNr, 21);
    }
};

QTEST_GUILESS_MAIN(TestOberPosReparatur)
#include "tst_oberposreparatur.moc"
