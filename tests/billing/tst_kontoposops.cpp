/*
 * Exercises the operations on account positions (split, group, resolve, cancel, move, drop) and
 * the helpers behind the position editor. The account tests create a TTestEnvironment first, take
 * accounts from a TLeistKonten set, fill them through Add or Parent and then run TKontoPosOps on
 * them. Results are read back from the positions themselves, from the account balance and from the
 * message texts the environment collected. The accounts own the positions, so the raw pointers
 * held by the tests are only borrowed.
 */
#include "billing/kontoposops.h"
#include "billing/ktoposedit.h"
#include "common/testdb.h"
#include "foundation/money/money.h"

#include <QTest>

namespace {

// Days count from 1: Day(1) is 1 May 2026 and Day(3) is 3 May, which the read-only editor test
// expects as 03.05.2026.
TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, 1)).addDays(d - 1);
}

// The defaults are part of what the tests expect: the text "Pos" appears in kMarked, and the
// quantity 2 is checked after splits and in the parent editor's rows. Changing one here means
// changing those checks as well.
TLeistKontoPos *Add(TLeistKonto &k, double summe, int day = 1,
                    const QString &text = QStringLiteral("Pos"), int stkz = 1, int menge = 2)
{
    auto p = std::make_unique<TLeistKontoPos>();
    // Positions start out as new; a test that needs a stored one clears IsNew and sets Pos itself.
    p->IsNew = true;
    p->LSTArt = LKA_LEISTUNG;
    p->LSTNr = 5;
    p->von = p->bis = Day(day);
    p->Menge = menge;
    p->Summe = summe;
    p->STKZ = stkz;
    p->Text = text;
    // Ownership moves to the account and p is empty afterwards, so the usable pointer is the one
    // AddPos returns.
    return k.AddPos(std::move(p));
}

// A parent on the account holding positions of the given amounts.
TLeistKontoPos *Parent(TLeistKonto &k, const QList<double> &amounts)
{
    // The parent goes onto the account first and empty; the children are added as ordinary
    // positions on consecutive days and then moved below it. Parent(k, {10.0, 20.0}) gives
    // children dated 1 and 2 May under one parent worth 30.00.
    auto parent = std::make_unique<TLeistKontoPos>();
    parent->IsNew = true;
    parent->Text = QStringLiteral("Gruppe");
    TLeistKontoPos *op = k.AddPos(std::move(parent));
    QList<TLeistKontoPos *> list;
    int day = 1;
    for (double a : amounts)
        list << Add(k, a, day++);
    // QVERIFY expands to a plain return and cannot be used in a function that returns a pointer,
    // so a refused grouping ends the whole run with qFatal.
    if (!AddUnterPosToOberPos(&k, list, op, false))
        qFatal("grouping refused");
    return op;
}

// Used to show that an operation moved money around without creating or losing any, for instance
// that 100.00 split in three still adds up to 100.00.
double SumOf(const TLeistKonto &k)
{
    return k.GetSaldo(false, false);
}

// Looks at the top level of the account only, in list order. Children of a parent do not appear,
// and neither do entries that are no longer live, so a grouped position drops out of the result.
QStringList Texts(const TLeistKonto &k)
{
    QStringList out;
    for (const auto &p : k.PosList)
        if (p->IsLive())
            out << p->Text;
    return out;
}

// Contains the default text of Add, so a position expected to trigger this message has to keep
// that text.
const QString kMarked
    = QStringLiteral("Die Position Pos ist markiert und kann nicht verändert werden.");

} // namespace

// Qt Test runs the private slots as test functions and uses a slot ending in _data to supply the
// rows for the one it is named after. The class has no fields, so the tests do not depend on their
// order.
class TestKontoPosOps : public QObject
{
    Q_OBJECT

private slots:
    void splitAnzahlFollowsTheLowestHeldDigit_data()
    {
        QTest::addColumn<QList<int>>("pressed");
        QTest::addColumn<QList<int>>("released");
        QTest::addColumn<int>("parts");
        QTest::newRow("none") << QList<int> {} << QList<int> {} << 2;
        // The larger digit is pressed first, so the result 3 shows that the lowest digit wins and
        // not the first one pressed.
        QTest::newRow("3 and 5") << QList<int> {Qt::Key_5, Qt::Key_3} << QList<int> {} << 3;
        QTest::newRow("9") << QList<int> {Qt::Key_9} << QList<int> {} << 9;
        // A lowest digit of 1 would mean one part; the expected 2 is the same value as with no key
        // held.
        QTest::newRow("1 and 2 do not count") << QList<int> {Qt::Key_1, Qt::Key_2} << QList<int> {}
                                              << 2;
        QTest::newRow("3 let go, 5 held")
            << QList<int> {Qt::Key_3, Qt::Key_5} << QList<int> {Qt::Key_3} << 5;
        QTest::newRow("a letter") << QList<int> {Qt::Key_A} << QList<int> {} << 2;
    }
    // The releases come after all presses, so the count reflects what is still down at the end.
    // With 3 and 5 pressed and 3 released, only 5 is left and the answer is 5.
    void splitAnzahlFollowsTheLowestHeldDigit()
    {
        QFETCH(QList<int>, pressed);
        QFETCH(QList<int>, released);
        THeldDigits held;
        for (int k : pressed)
            held.Press(k);
        for (int k : released)
            held.Release(k);
        QTEST(held.SplitAnzahl(), "parts");
    }

    // The parts keep the quantity and add up to the whole; the position keeps the rest.
    void splitKeepsTheWhole_data()
    {
        QTest::addColumn<double>("summe");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QList<double>>("amounts");
        // Three times 33.33 is 99.99; the missing cent goes to the first part, making it 33.34.
        QTest::newRow("100.00 in 3") << 100.0 << 3 << QList<double> {33.34, 33.33, 33.33};
        QTest::newRow("100.00 in 2") << 100.0 << 2 << QList<double> {50.0, 50.0};
        // Seven times 28.57 is 199.99, so again one cent is added to the first part.
        QTest::newRow("200.00 in 7")
            << 200.0 << 7 << QList<double> {28.58, 28.57, 28.57, 28.57, 28.57, 28.57, 28.57};
        // The rest carries the sign of the amount: three times -3.33 is -9.99, and the remaining
        // -0.01 makes the first part -3.34.
        QTest::newRow("-10.00 in 3") << -10.0 << 3 << QList<double> {-3.34, -3.33, -3.33};
    }
    void splitKeepsTheWhole()
    {
        QFETCH(double, summe);
        QFETCH(int, parts);
        QFETCH(QList<double>, amounts);
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 0, 0, 0, nullptr);
        TLeistKontoPos *p = Add(*k, summe);
        // Made to look stored, with number 7, so that the original can be told from the parts: it
        // must stay at index 0 with its number, while the added parts are new and have number 0.
        p->IsNew = false;
        p->Pos = 7;
        QVERIFY(TKontoPosOps(set, k).Split({p}, parts));
        QCOMPARE(int(k->PosList.size()), parts);
        for (int i = 0; i < parts; ++i) {
            const TLeistKontoPos &q = *k->PosList[i];
            QVERIFY2(SameMoney(q.Summe, amounts[i]), qPrintable(QString::number(q.Summe)));
            QCOMPARE(q.Menge, 2);
            QCOMPARE(q.IsNew, i > 0);
            QVERIFY(q.Changed);
            QCOMPARE(q.Pos, i == 0 ? 7 : 0);
        }
        QVERIFY(SameMoney(SumOf(*k), summe));
    }

    // Each child is split on its own and its n-th part goes to the n-th parent. Two children of
    // 10.00 in three give 3.34, 3.33 and 3.33 each, so the parents hold 6.68, 6.66 and 6.66,
    // together 20.00.
    void splitOfAParentSplitsEveryChild()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 0, 0, 0, nullptr);
        TLeistKontoPos *op = Parent(*k, {10.0, 10.0});
        QVERIFY(TKontoPosOps(set, k).Split({op}, 3));
        QCOMPARE(int(k->PosList.size()), 3);
        for (const auto &p : k->PosList) {
            QVERIFY(p->HatUnterPos);
            QCOMPARE(p->GetUnterPosCount(), 2);
            QCOMPARE(p->UnterPosList.front()->Menge, 2);
        }
        QVERIFY(SameMoney(op->Summe, 6.68)); // 3.34 + 3.34
        QVERIFY(SameMoney(k->PosList[1]->Summe, 6.66));
        QVERIFY(k->PosList[2]->UnterPosList.front()->IsNew);
        QVERIFY(SameMoney(SumOf(*k), 20.0));
    }

    // One marked position blocks the whole selection. The free position comes first in the list,
    // so finding it untouched shows that nothing is altered before the refusal.
    void refusedOperationsChangeNothing()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 0, 0, 0, nullptr);
        TLeistKontoPos *a = Add(*k, 10, 1, QStringLiteral("Frei"));
        TLeistKontoPos *b = Add(*k, 20, 2);
        b->SetMarked(true);
        TKontoPosOps ops(set, k);
        QVERIFY(!ops.Split({a, b}, 2));
        QVERIFY(!ops.Group({a, b}));
        QVERIFY(!ops.Cancel({a, b}));
        // One message for each of the three refused calls.
        QCOMPARE(env.Msgs().Texts(), QStringList(3, kMarked));
        QCOMPARE(int(k->PosList.size()), 2);
        QCOMPARE(a->Summe, 10.0);
        QVERIFY(!a->Changed && !a->Deleted);
    }

    void groupRefusesMixedTaxCodesWithoutLeavingAParent()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 0, 0, 0, nullptr);
        TLeistKontoPos *a = Add(*k, 10, 1, QStringLiteral("A"), 1);
        TLeistKontoPos *b = Add(*k, 20, 2, QStringLiteral("B"), 2);
        QVERIFY(!TKontoPosOps(set, k).Group({a, b}));
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {QStringLiteral("Leistungspositionen mit unterschiedlichen "
                                             "Steuersätzen können nicht zusammengefaßt werden.")});
        // A live parent left on the account would show up here as a third entry.
        QCOMPARE(Texts(*k), (QStringList {"A", "B"}));
    }

    void groupMakesOneParentOnTheAccount()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 0, 0, 0, nullptr);
        // A marked position elsewhere on the account does not mark the new group.
        Add(*k, 5, 1, QStringLiteral("Zuerst"))->SetMarked(true);
        TLeistKontoPos *a = Add(*k, 10, 2, QStringLiteral("Bier"));
        TLeistKontoPos *b = Add(*k, 20, 3, QStringLiteral("Wein"));
        TLeistKontoPos *op = TKontoPosOps(set, k).Group({a, b});
        QVERIFY(op);
        QVERIFY(op->IsNew && op->HatUnterPos);
        QVERIFY(!op->Marked() && !a->Marked() && !b->Marked());
        // The parent takes its text from the first position in the selection, and "Wein"
        // disappears from the top level because it is now a child.
        QCOMPARE(op->Text, QStringLiteral("Bier"));
        QVERIFY(SameMoney(op->Summe, 30));
        QCOMPARE(Texts(*k), (QStringList {"Zuerst", "Bier"}));
        QCOMPARE(set.GetKontoByPosRef(op), k);
    }

    // In the overview the positions of two accounts are not grouped.
    void groupAcrossAccountsIsRefused()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 0, 0, 0, nullptr);
        TLeistKonto *r = set.GetKonto(1, 10, 0, 0, nullptr);
        TLeistKontoPos *a = Add(*k, 10);
        TLeistKontoPos *b = Add(*r, 20);
        // The operations object is built on k although b lies on r, so the refusal depends on
        // where the positions really are.
        QVERIFY(!TKontoPosOps(set, k).Group({a, b}));
        QCOMPARE(env.Msgs().Texts().size(), 1);
        QVERIFY(env.Msgs().Texts().first().startsWith(
            QStringLiteral("Es können keine Positionen von unterschiedlichen Konten")));
        QCOMPARE(int(k->PosList.size()), 1);
        QCOMPARE(int(r->PosList.size()), 1);
    }

    void resolveReturnsTheChildren()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 0, 0, 0, nullptr);
        TLeistKontoPos *op = Parent(*k, {10.0, 20.0});
        QVERIFY(TKontoPosOps(set, k).Resolve({op}));
        // The parent is flagged as deleted, not destroyed, which is why op can still be read. It
        // must no longer count: 10.00 and 20.00 plus its own 30.00 would give 60.00.
        QVERIFY(op->Deleted);
        QCOMPARE(k->GetPosCount(false), 2);
        QVERIFY(SameMoney(SumOf(*k), 30));
    }

    // An invoiced position seen in the overview gets its counter-position on its own account.
    void cancelInTheOverviewUsesThePositionsAccount()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *main = set.GetKonto(1, 0, 0, 0, nullptr);
        TLeistKonto *room = set.GetKonto(1, 10, 0, 0, nullptr);
        TLeistKontoPos *open = Add(*main, 5, 1, QStringLiteral("Offen"));
        TLeistKontoPos *inv = Add(*room, 20, 1, QStringLiteral("Bar"));
        inv->IsNew = false;
        inv->Pos = 3;
        inv->Abgerechnet = true;
        // One call treats the two positions differently: the open one is just deleted, while the
        // invoiced one stays, is flagged Storniert and is offset by a new position of -20.00. The
        // returned pointer is that counter-position, and only the invoiced position produces a
        // message.
        TLeistKontoPos *st = TKontoPosOps(set, main).Cancel({open, inv});
        QVERIFY(st);
        QCOMPARE(set.GetKontoByPosRef(st), room);
        QCOMPARE(st->Text, QStringLiteral("Storno Bar"));
        QVERIFY(SameMoney(st->Summe, -20));
        QVERIFY(inv->Storniert);
        QVERIFY(open->Deleted);
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {QStringLiteral("Die Position Bar ist bereits abgerechnet. Es wurde "
                                             "eine Gegenbuchung (Storno) durchgeführt.")});
    }

    void dropRules()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *a = set.GetKonto(1, 10, 0, 0, nullptr);
        TLeistKonto *b = set.GetKonto(1, 11, 0, 0, nullptr);
        TLeistKontoPos *op = Parent(*a, {10.0});
        TLeistKontoPos *p = Add(*a, 4, 5);
        TKontoPosOps ops(set, a);
        // An account refuses its own positions, a count of 0 and a missing source account.
        QVERIFY(!ops.CanDropOnKonto(a, 1));
        QVERIFY(!ops.CanDropOnKonto(b, 0));
        QVERIFY(ops.CanDropOnKonto(b, 1));
        QVERIFY(!TKontoPosOps(set, nullptr).CanDropOnKonto(b, 1));
        // Only the parent accepts a drop here. It refuses a selection that contains itself, and
        // the position without children refuses the parent.
        QVERIFY(ops.CanDropOnPos(op, {p}));
        QVERIFY(!ops.CanDropOnPos(op, {p, op}));
        QVERIFY(!ops.CanDropOnPos(p, {op}));
    }

    void moveToAnotherAccount()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *a = set.GetKonto(1, 10, 0, 0, nullptr);
        TLeistKonto *b = set.GetKonto(1, 11, 0, 0, nullptr);
        TLeistKontoPos *p = Add(*a, 4, 2);
        TLeistKontoPos *q = Add(*a, 6, 1);
        TLeistKontoPos *marked = Add(*a, 8, 3);
        marked->SetMarked(true);
        TKontoPosOps ops(set, a);
        // The marked position holds back p as well, so all three stay on the account.
        QVERIFY(!ops.MoveToKonto({p, marked}, b));
        QCOMPARE(int(a->PosList.size()), 3);
        // p is passed first but is dated 2 May; q, dated 1 May, has to end up in front of it.
        QVERIFY(ops.MoveToKonto({p, q}, b));
        QCOMPARE(set.GetKontoByPosRef(p), b);
        QCOMPARE(b->PosList.front().get(), q); // sorted by date
        QVERIFY(p->Changed);
    }

    void addToAParent()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *a = set.GetKonto(1, 10, 0, 0, nullptr);
        TLeistKonto *b = set.GetKonto(1, 11, 0, 0, nullptr);
        TLeistKontoPos *op = Parent(*a, {10.0});
        TLeistKontoPos *p = Add(*a, 4, 5);
        TLeistKontoPos *other = Add(*b, 3, 5);
        TKontoPosOps ops(set, a);
        // A single position from another account is enough to refuse the list; p, which would fit
        // by itself, is not added either.
        QVERIFY(!ops.AddToOberPos({p, other}, op));
        QCOMPARE(op->GetUnterPosCount(), 1);
        QVERIFY(ops.AddToOberPos({p}, op));
        QCOMPARE(op->GetUnterPosCount(), 2);
        QVERIFY(SameMoney(op->Summe, 14));
    }

    void newSubAccountTakesTheNextFreeNumber()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *r0 = set.GetKonto(1, 10, 0, 0, nullptr);
        set.GetKonto(1, 10, 0, 1, nullptr);
        set.GetKonto(1, 11, 0, 2, nullptr);
        // Numbers are counted per ResNr: 10 already has 0 and 1, so the new account gets 2, even
        // though 11 uses 2 as well.
        TLeistKonto *neu = TKontoPosOps(set, r0).AddUnterKonto();
        QVERIFY(neu);
        QCOMPARE(neu->ResNr, 10);
        QCOMPARE(neu->UKtoNr, 2);
        QCOMPARE(int(set.KontoList.size()), 4);
        QVERIFY(!TKontoPosOps(set, nullptr).AddUnterKonto());
    }

    // The kind travels as an int and is cast back in the test. Qt Test converts the plain literals
    // to QString when they are streamed into a row.
    void artText_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<QString>("text");
        QTest::newRow("service") << int(LKA_LEISTUNG) << "Leistung Nr. 5";
        QTest::newRow("room") << int(LKA_LOGISOBJNR) << "Logis";
        QTest::newRow("category") << int(LKA_LOGISOBJTYP) << "Logis";
        QTest::newRow("package") << int(LKA_ARRLEISTPAUSCHAL) << "Arrang. Nr. 5";
        QTest::newRow("mixed") << int(LKA_MIXED) << "n/a";
        QTest::newRow("unknown") << int(LKA_UNKNOWN) << "n/a";
        QTest::newRow("bed tax") << int(LKA_BETTENSTEUER) << "Leistung Nr. 5";
        QTest::newRow("spa tax") << int(LKA_KURTAXE) << "Leistung Nr. 5";
    }
    void artText()
    {
        QFETCH(int, art);
        TLeistKontoPos p;
        p.LSTArt = TLeistKtoPosArt(art);
        p.LSTNr = 5;
        QTEST(KtoPosArtText(p), "text");
    }

    // Rows: state, typed text, typed amount -> result, stored amount, text, changed.
    void editorTakesOverOnlyWhatMayChange_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("summe");
        QTest::addColumn<int>("result");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<bool>("changed");
        const int ok = int(TKtoPosEdit::Geaendert);
        const int same = int(TKtoPosEdit::Unveraendert);
        const int bad = int(TKtoPosEdit::KeineZahl);
        // 4.7619 is displayed as 4,76. Reading that text back as a new amount would cut the stored
        // value to 4.76, so unchanged text must leave it alone.
        QTest::newRow("amount as shown keeps the exact value")
            << "open" << "Pos" << "4,76" << same << 4.7619 << "Pos" << false;
        QTest::newRow("new text") << "open" << "Sekt" << "4,76" << ok << 4.7619 << "Sekt" << true;
        // Input follows German notation, with a dot for thousands and a comma for decimals, so
        // "1.234,50" is 1234.5.
        QTest::newRow("new amount") << "open" << "Pos" << "1.234,50" << ok << 1234.5 << "Pos"
                                    << true;
        // An unreadable amount rejects the whole entry: the valid new text "Sekt" is not stored
        // either.
        QTest::newRow("no number") << "open" << "Sekt" << "zwölf" << bad << 4.7619 << "Pos"
                                   << false;
        QTest::newRow("invoiced") << "invoiced" << "Sekt" << "9,00" << same << 4.7619 << "Pos"
                                  << false;
        QTest::newRow("cancelled") << "cancelled" << "Sekt" << "9,00" << same << 4.7619 << "Pos"
                                   << false;
    }
    void editorTakesOverOnlyWhatMayChange()
    {
        QFETCH(QString, state);
        QFETCH(QString, text);
        QFETCH(QString, summe);
        TTestEnvironment env;
        TLeistKontoPos p;
        p.Text = QStringLiteral("Pos");
        p.Summe = 4.7619;
        p.Abgerechnet = state == u"invoiced";
        p.Storniert = state == u"cancelled";
        QTEST(int(ApplyKtoPosEdit(p, text, summe)), "result");
        QTEST(p.Summe, "stored");
        QTEST(p.Text, "storedText");
        QTEST(p.Changed, "changed");
        // Only the unreadable amount on an open position is reported; input on invoiced or
        // cancelled positions is ignored without a message.
        QCOMPARE(env.Msgs().Texts().size(), state == u"open" && summe == u"zwölf" ? 1 : 0);
    }

    void editorShowsAnInvoicedPositionReadOnly()
    {
        TTestEnvironment env;
        TLeistKontoPos p;
        p.Summe = 1234.5;
        p.Abgerechnet = true;
        p.Abgerechnetauf = 4711;
        p.Abgerechnetam = Day(3);
        const TKtoPosAnsicht a = TKtoPosAnsicht::Of(p);
        QVERIFY(a.NurLesen);
        QCOMPARE(a.Summe, QStringLiteral("1.234,50"));
        QCOMPARE(a.AufRechNr, QStringLiteral("4711"));
        QCOMPARE(a.AbgerechnetAm, QStringLiteral("03.05.2026"));
        // The invoice number and date stay set on p, so the dashes below show that the flag alone
        // decides whether they are displayed.
        p.Abgerechnet = false;
        const TKtoPosAnsicht b = TKtoPosAnsicht::Of(p);
        QVERIFY(!b.NurLesen);
        QCOMPARE(b.AufRechNr, QStringLiteral("---"));
        QCOMPARE(b.AbgerechnetAm, QStringLiteral("---"));
    }

    void parentEditor()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *k = set.GetKonto(1, 0, 0, 0, nullptr);
        TLeistKontoPos *op = Parent(*k, {10.0, 5.0});
        // Cleared after the setup, so that a later true can only come from the text change.
        op->Changed = false;
        // Showing the name it has already changes nothing.
        QVERIFY(SetOberPosText(*op, op->Text));
        QVERIFY(!op->Changed);
        QVERIFY(SetOberPosText(*op, QStringLiteral("Getränke")));
        QVERIFY(op->Changed);

        auto rows = UnterPosZeilen(*op);
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0].Summe, QStringLiteral("10,00"));
        QCOMPARE(rows[0].Abgerech, QStringLiteral("---"));
        QCOMPARE(rows[0].Menge, QStringLiteral("2"));
        // Row indexes start at 0; with two children, 0 and 1 exist, and both -1 and 2 are out of
        // range.
        QVERIFY(UnterPosAktionenFrei(*op, 0));
        QVERIFY(!UnterPosAktionenFrei(*op, -1));
        QVERIFY(!UnterPosAktionenFrei(*op, 2));

        // A child's amount from 10.00 to 12.00 raises the balance by 2.00.
        QCOMPARE(ApplyKtoPosEdit(*op->GetLstUnterPosByNr(0), QStringLiteral("Pos"),
                                 QStringLiteral("12,00")),
                 TKtoPosEdit::Geaendert);
        // The edit was given only the child, so the parent has to add up its children again: 12.00
        // + 5.00 = 17.00.
        op->SumOberPos();
        QCOMPARE(OberPosSaldoText(*op), QStringLiteral("Saldo: 17,00"));

        // Row 1 is the child of 5.00. Cancelling it leaves one row and 12.00, this time without a
        // separate call to SumOberPos.
        QVERIFY(StorniereUnterPos(*k, *op, 1));
        QCOMPARE(int(UnterPosZeilen(*op).size()), 1);
        QCOMPARE(OberPosSaldoText(*op), QStringLiteral("Saldo: 12,00"));

        // Invoicing the parent locks it: row 0, free a moment ago, is now refused, and the name
        // can no longer be changed.
        op->Abgerechnet = true;
        QVERIFY(!UnterPosAktionenFrei(*op, 0));
        QVERIFY(!SetOberPosText(*op, QStringLiteral("Neu")));
        QCOMPARE(op->Text, QStringLiteral("Getränke"));
    }
};

// Runs with a QCoreApplication, without a GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestKontoPosOps)
#include "tst_kontoposops.moc"
