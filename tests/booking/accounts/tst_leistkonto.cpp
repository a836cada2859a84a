/*
 * Exercises booking accounts and their positions: sorting, summing, grouping under a parent,
 * splitting, deleting, cancelling, invoicing and moving between accounts. The helpers build
 * positions, hand them to an account and keep raw pointers to them, so the account must outlive
 * each pointer. Most slots then call one operation and compare flags, amounts, dates and list
 * sizes. Slots that check user messages first create a TTestEnvironment, whose recorder collects
 * the texts. Each slot or data row builds its own objects, so no slot depends on another having
 * run.
 */
#include "booking/accounts/leistkonten.h"
#include "common/testdb.h"

#include <QTest>

namespace {

// Days are counted from 1 May 2026, so Day(1) is that date and Day(3) is 3 May. Zero and negative
// numbers step back: Day(0) is 30 April, which resolveTil uses as a date before all nights.
TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, 1)).addDays(d - 1);
}

// The position covers a single day, since von and bis are equal. The amount is the total for the
// whole quantity, not a unit price: quantity 3 with 30 means 30 in all. Origin is fixed at booking
// 1, reservation 10, which the origin tests rely on or override.
std::unique_ptr<TLeistKontoPos> NewPos(TLeistKtoPosArt art, int lstNr, int day, int menge,
                                       double summe, int stkz = 1,
                                       const QString &text = QStringLiteral("Pos"))
{
    auto p = std::make_unique<TLeistKontoPos>();
    p->IsNew = true;
    p->LSTArt = art;
    p->LSTNr = lstNr;
    p->von = Day(day);
    p->bis = Day(day);
    p->Menge = menge;
    p->Summe = summe;
    p->STKZ = stkz;
    p->Text = text;
    p->vonBuchNr = 1;
    p->vonResNr = 10;
    return p;
}

// A stored (not new) position, as loaded.
std::unique_ptr<TLeistKontoPos> StoredPos(int pos, TLeistKtoPosArt art, int day, double summe,
                                          const QString &text = QStringLiteral("Pos"))
{
    // Reuses NewPos with quantity 1, tax code 1 and no service number, then turns the result into
    // a stored one by clearing IsNew and giving it a row number. The difference matters on
    // deletion: stored children are flagged, new ones are freed.
    auto p = NewPos(art, -1, day, 1, summe, 1, text);
    p->IsNew = false;
    p->Pos = pos;
    return p;
}

// A parent holding the given children, all at the account's top level first.
TLeistKontoPos *Group(TLeistKonto &k, std::vector<std::unique_ptr<TLeistKontoPos>> children,
                      TLeistKtoPosArt parentArt = LKA_UNKNOWN, int parentNr = -1)
{
    // The parent goes into the account before the children. Ownership passes to the account with
    // each move, and the returned raw pointer is the one callers work with.
    auto parent = std::make_unique<TLeistKontoPos>();
    parent->IsNew = true;
    parent->LSTArt = parentArt;
    parent->LSTNr = parentNr;
    TLeistKontoPos *op = k.AddPos(std::move(parent));
    QList<TLeistKontoPos *> list;
    for (auto &c : children)
        list << k.AddPos(std::move(c));
    // PackageMayMix lets resolveTilKeepsPackageCodes group nights and breakfasts with different
    // tax codes. A refusal aborts the run through qFatal, because the QVERIFY macros return
    // without a value and so cannot be used in a function that returns a pointer.
    if (!AddUnterPosToOberPos(&k, list, op, false, TGroupTaxRule::PackageMayMix))
        qFatal("grouping refused");
    return op;
}

// These texts are compared in full with the recorded messages, so a change of wording in the
// program has to be repeated here.
const QString kMsgParent = QStringLiteral(
    "Oberpositionen können nicht zu weiteren Oberpositionen zusammengefaßt werden.");
const QString kMsgTax = QStringLiteral(
    "Leistungspositionen mit unterschiedlichen Steuersätzen können nicht zusammengefaßt werden.");
const QString kMsgNet = QStringLiteral(
    "Leistungspositionen mit Brutto und Nettopreisen können nicht zusammengefaßt werden.");

} // namespace

// Qt Test runs the private slots in turn. A slot with the suffix _data fills the table for the
// slot of the same name, which then runs once per row.
class TestLeistKonto : public QObject
{
    Q_OBJECT

private slots:
    // Aal comes first in the alphabet but lies a day later, so it must end up last. On day 1, bier
    // has to precede Cola, which a case-sensitive comparison would reverse because capitals sort
    // before small letters.
    void sortsByDateThenTextIgnoringCase()
    {
        TLeistKonto k;
        k.AddPos(NewPos(LKA_LEISTUNG, 1, 2, 1, 1, 1, QStringLiteral("Aal")));
        k.AddPos(NewPos(LKA_LEISTUNG, 1, 1, 1, 1, 1, QStringLiteral("Cola")));
        k.AddPos(NewPos(LKA_LEISTUNG, 1, 1, 1, 1, 1, QStringLiteral("bier")));
        k.SortPosList();
        QStringList texts;
        for (const auto &p : k.PosList)
            texts << p->Text;
        // The brackets around the list are needed: QCOMPARE is a macro and would otherwise take
        // the commas inside the braces as separators of its own arguments.
        QCOMPARE(texts, (QStringList {"bier", "Cola", "Aal"}));
    }

    // Children as "kind:number:quantity:amount:day[:ref][:deleted]".
    void sumOberPos_data()
    {
        // Kinds are stored as int and cast in each row, because Qt Test checks that a value has
        // exactly the type of its column.
        QTest::addColumn<int>("parentArt");
        QTest::addColumn<int>("parentNr");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<int>("art");
        QTest::addColumn<int>("nr");
        QTest::addColumn<int>("menge");
        QTest::addColumn<double>("summe");
        QTest::addColumn<int>("vonDay");
        QTest::addColumn<int>("bisDay");
        // Both kinds of night count as lodging, so the parent is not mixed: 1 + 1 + 1 gives
        // quantity 3, 80 + 80 + 70 gives 230, and the dates span day 3 to day 5.
        QTest::newRow("room and category nights sum up")
            << int(LKA_UNKNOWN) << -1 << QStringList {"1:-1:1:80:3", "1:-1:1:80:4", "2:-1:1:70:5"}
            << int(LKA_LOGISOBJNR) << -1 << 3 << 230.0 << 3 << 5;
        // A mixed parent has number 0 and quantity 1, whatever its children hold, since nights and
        // pieces cannot be added up. The amounts still can: 80 + 70 + 8 = 158.
        QTest::newRow("a service makes it mixed")
            << int(LKA_UNKNOWN) << -1 << QStringList {"1:-1:1:80:3", "2:-1:1:70:4", "0:5:2:8:4"}
            << int(LKA_MIXED) << 0 << 1 << 158.0 << 3 << 4;
        // The service comes both before and after the nights, so a later child must not turn the
        // kind back from mixed. The amount is 8 + 80 + 80 + 4 = 172.
        QTest::newRow("mixed stays mixed")
            << int(LKA_UNKNOWN) << -1
            << QStringList {"0:5:2:8:1", "1:-1:1:80:1", "1:-1:1:80:2", "0:5:1:4:2"}
            << int(LKA_MIXED) << 0 << 1 << 172.0 << 1 << 2;
        // Equal kind and number carry over to the parent, so quantities add up to 2 + 3 = 5 and
        // amounts to 8 + 12 = 20.
        QTest::newRow("same service sums the quantity")
            << int(LKA_UNKNOWN) << -1 << QStringList {"0:5:2:8:1", "0:5:3:12:2"}
            << int(LKA_LEISTUNG) << 5 << 5 << 20.0 << 1 << 2;
        // Same kind but numbers 5 and 6: the number has to match as well, or the parent becomes
        // mixed with quantity 1.
        QTest::newRow("other service is mixed")
            << int(LKA_UNKNOWN) << -1 << QStringList {"0:5:2:8:1", "0:6:3:12:2"} << int(LKA_MIXED)
            << 0 << 1 << 20.0 << 1 << 2;
        // A package parent keeps its own kind and number 7 even though its services differ. Its
        // quantity is the sum of theirs, 2 + 3 = 5.
        QTest::newRow("package without lodging counts its services")
            << int(LKA_ARRLEIST) << 7 << QStringList {"0:5:2:8:1", "0:6:3:12:2"}
            << int(LKA_ARRLEIST) << 7 << 5 << 20.0 << 1 << 2;
        // The sixth field ties each child to package 7. Two nights give quantity 2; the service
        // quantities 2 and 1 are left out, while their amounts are included: 70 + 70 + 16 + 9 =
        // 165.
        QTest::newRow("package with lodging counts its nights only")
            << int(LKA_ARRLOGIS) << 7
            << QStringList {"2:-1:1:70:1:7", "2:-1:1:70:2:7", "0:5:2:16:1:7", "0:6:1:9:2:7"}
            << int(LKA_ARRLOGIS) << 7 << 2 << 165.0 << 1 << 2;
        // The price sits in one child of 200 and the nights carry 0. That price child has quantity
        // 1 but must not be counted, so the result is 2, not 3.
        QTest::newRow("flat package price leaves the count")
            << int(LKA_ARRLOGISPAUSCHAL) << 7
            << QStringList {"5:7:1:200:1:7", "2:-1:1:0:1:7", "2:-1:1:0:2:7"}
            << int(LKA_ARRLOGISPAUSCHAL) << 7 << 2 << 200.0 << 1 << 2;
        // The deleted night would raise the amount to 160 and move the end to day 9. The -1 before
        // the flag is only there to fill the reference field, so that the flag comes seventh.
        QTest::newRow("deleted children do not count")
            << int(LKA_UNKNOWN) << -1 << QStringList {"1:-1:1:80:3", "1:-1:1:80:9:-1:deleted"}
            << int(LKA_LOGISOBJNR) << -1 << 1 << 80.0 << 3 << 3;
    }
    void sumOberPos()
    {
        QFETCH(int, parentArt);
        QFETCH(int, parentNr);
        QFETCH(QStringList, children);
        // SumOberPos works from the parent and its child list alone, so no account is built here.
        // Kind and number are set beforehand because package parents have to keep them.
        TLeistKontoPos parent;
        parent.HatUnterPos = true;
        parent.LSTArt = TLeistKtoPosArt(parentArt);
        parent.LSTNr = parentNr;
        for (const QString &c : children) {
            // The text lists quantity, amount, day, whereas NewPos takes day, quantity, amount;
            // hence the jump from f[1] to f[4] and back to f[2].
            const QStringList f = c.split(u':');
            auto u = NewPos(TLeistKtoPosArt(f[0].toInt()), f[1].toInt(), f[4].toInt(), f[2].toInt(),
                            f[3].toDouble());
            if (f.size() > 5)
                u->Ref = f[5].toInt();
            // The mere presence of a seventh field marks the child as deleted; its text is not
            // looked at.
            u->Deleted = f.size() > 6;
            parent.UnterPosList.push_back(std::move(u));
        }
        parent.SumOberPos();
        // QTEST compares with the column of the given name in the current row, so these values
        // need no QFETCH. The two dates do, as they first have to go through Day().
        QTEST(int(parent.LSTArt), "art");
        QTEST(parent.LSTNr, "nr");
        QTEST(parent.Menge, "menge");
        QTEST(parent.Summe, "summe");
        QFETCH(int, vonDay);
        QFETCH(int, bisDay);
        QCOMPARE(parent.von, Day(vonDay));
        QCOMPARE(parent.bis, Day(bisDay));
        QVERIFY(parent.Changed);
    }

    // Ten positions of 0.10 add up to 0.9999999999999999 as doubles; balances and sums are
    // taken after the money rounding.
    void tenPositionsOfTenCentsMakeOneEuro()
    {
        // Ten positions go under a parent and ten others stay loose, so the rounding of the
        // parent's sum and that of the account's balance are both covered.
        TLeistKonto k;
        std::vector<std::unique_ptr<TLeistKontoPos>> children;
        for (int day = 1; day <= 10; ++day) {
            children.push_back(NewPos(LKA_LEISTUNG, 5, day, 1, 0.10));
            k.AddPos(NewPos(LKA_LEISTUNG, 6, day, 1, 0.10));
        }
        const TLeistKontoPos *parent = Group(k, std::move(children));
        // The exact == is deliberate. QCOMPARE allows a small tolerance for doubles and would
        // accept 0.9999999999999999 as 1.0.
        QVERIFY(parent->Summe == 1.0);
        QVERIFY(k.GetSaldo(false, false) == 2.0);
        // Erasing the parent destroys it together with its children, and the pointer must not be
        // followed afterwards. What remains are the ten loose positions, so the balance of 1.0 now
        // depends on the account's own rounding of ten small amounts.
        k.PosList.erase(std::find_if(k.PosList.begin(), k.PosList.end(),
                                     [&](const auto &p) { return p.get() == parent; }));
        QVERIFY(k.GetSaldo(false, false) == 1.0);
    }

    // Entries as "taxcode:net:parent"; the first three kinds are lodging per category.
    void grouping_data()
    {
        // In refused rows the expected parent code is 0, the value of a parent whose tax code was
        // not set.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("packageRule");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("parentCode");
        QTest::newRow("same code")
            << QStringList {"1:0:0", "1:0:0"} << false << true << QString() << 1;
        QTest::newRow("other tax code")
            << QStringList {"1:0:0", "2:0:0"} << false << false << kMsgTax << 0;
        QTest::newRow("gross and net")
            << QStringList {"1:0:0", "1:1:0"} << false << false << kMsgNet << 0;
        // The second entry breaks two rules, being a parent and having another tax code. Only the
        // parent message may appear, which fixes the order of the checks.
        QTest::newRow("parent first, before the tax code")
            << QStringList {"1:0:0", "2:0:1"} << false << false << kMsgParent << 0;
        // With the package rule the first entry becomes the breakfast with code 2 and the second
        // the night with code 1. The parent must take 1, so simply copying the first child's code
        // would fail.
        QTest::newRow("package holds lodging and breakfast codes")
            << QStringList {"2:0:0", "1:0:0"} << true << true << QString() << 1;
        QTest::newRow("user grouping refuses them")
            << QStringList {"2:0:0", "1:0:0"} << false << false << kMsgTax << 0;
        // The package rule relaxes the tax code only. These entries differ in both code and price
        // basis, and the refusal has to name gross and net.
        QTest::newRow("package still refuses gross and net")
            << QStringList {"1:0:0", "2:1:0"} << true << false << kMsgNet << 0;
    }
    void grouping()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, packageRule);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        // Created before any account call, so that messages raised during grouping land in the
        // recorder read below.
        TTestEnvironment env;
        TLeistKonto k;
        auto parent = std::make_unique<TLeistKontoPos>();
        parent->IsNew = true;
        parent->LSTArt = packageRule ? LKA_ARRLOGIS : LKA_UNKNOWN;
        TLeistKontoPos *op = k.AddPos(std::move(parent));
        QList<TLeistKontoPos *> list;
        int day = 1;
        for (int i = 0; i < entries.size(); ++i) {
            const QStringList f = entries[i].split(u':');
            // A package's breakfast comes first; the parent still takes the night's code.
            const bool breakfast = packageRule && i == 0;
            // Only nights advance the day counter. The breakfast therefore shares day 1 with the
            // first night. Every entry costs 10, which makes the expected total 10 times the
            // number of entries.
            auto p = NewPos(breakfast ? LKA_LEISTUNG : LKA_LOGISOBJTYP, -1, breakfast ? 1 : day++,
                            1, 10, f[0].toInt(), breakfast ? "Frühstück" : "Übernachtung");
            p->Netto = f[1] == u"1";
            p->HatUnterPos = f[2] == u"1";
            list << k.AddPos(std::move(p));
        }
        const bool ok = AddUnterPosToOberPos(&k, list, op, true,
                                             packageRule ? TGroupTaxRule::PackageMayMix
                                                         : TGroupTaxRule::SameTaxCode);
        QCOMPARE(ok, accepted);
        QCOMPARE(env.Msgs().Texts(), message.isEmpty() ? QStringList() : QStringList {message});
        if (!accepted) {
            // Nothing changed: every entry still at the top level, the parent untouched.
            QCOMPARE(int(k.PosList.size()), entries.size() + 1);
            QVERIFY(op->UnterPosList.empty());
            QCOMPARE(op->STKZ, 0);
            return;
        }
        // Grouping moves the children instead of copying them: with two entries the top level
        // shrinks from three positions to the parent alone.
        QCOMPARE(int(k.PosList.size()), 1);
        QCOMPARE(int(op->UnterPosList.size()), entries.size());
        QTEST(op->STKZ, "parentCode");
        QCOMPARE(op->Summe, 10.0 * entries.size());
        for (const auto &u : op->UnterPosList)
            QVERIFY(u->Changed);
    }

    // Takes a group apart in two steps: first one child by itself, then the whole parent. The
    // parent is summed again after the first step.
    void ungrouping()
    {
        TLeistKonto k;
        std::vector<std::unique_ptr<TLeistKontoPos>> nights;
        for (int d = 1; d <= 3; ++d)
            nights.push_back(NewPos(LKA_LOGISOBJTYP, -1, d, 1, 70));
        TLeistKontoPos *op = Group(k, std::move(nights));
        QCOMPARE(op->Menge, 3);
        // The last night leaves, so quantity drops from 3 to 2, the amount from 210 to 140 and the
        // end from day 3 to day 2. The night is appended to the top level with its parent number
        // reset to 0.
        k.ResolveUnterPos(op, op->UnterPosList.back().get());
        QCOMPARE(op->Menge, 2);
        QCOMPARE(op->Summe, 140.0);
        QCOMPARE(op->bis, Day(2));
        QCOMPARE(int(k.PosList.size()), 2);
        QCOMPARE(k.PosList.back()->OberPos, 0);
        QVERIFY(k.PosList.back()->Changed);

        // The two remaining nights join the top level, and the parent stays in the list flagged as
        // deleted. It no longer counts: 3 live positions and 3 * 70 = 210.
        k.ResolveOberPos(op);
        QVERIFY(op->Deleted);
        QVERIFY(op->UnterPosList.empty());
        QCOMPARE(k.GetPosCount(true), 3);
        QCOMPARE(k.GetSaldo(false, false), 210.0);
    }

    void deleteOpenPositions_data()
    {
        // Live positions include the unrelated newspaper, so 1 means that the target is gone. For
        // "child" the parent survives too, which makes 2.
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("livePositions");
        QTest::addColumn<int>("childrenLeft");
        QTest::newRow("single") << "single" << 1 << 0;
        QTest::newRow("stored parent deletes its stored children") << "parent" << 1 << 2;
        QTest::newRow("new children of a parent are freed") << "newparent" << 1 << 0;
        QTest::newRow("child leaves its parent") << "child" << 2 << 1;
    }
    void deleteOpenPositions()
    {
        QFETCH(QString, what);
        TTestEnvironment env;
        TLeistKonto k;
        // A bystander that no row deletes; it shows that the deletion is limited to its target.
        k.AddPos(StoredPos(1, LKA_LEISTUNG, 1, 5, QStringLiteral("Zeitung")));
        TLeistKontoPos *target = nullptr;
        TLeistKontoPos *opos = nullptr;
        if (what == u"single") {
            target = k.AddPos(StoredPos(2, LKA_LEISTUNG, 2, 8));
        } else {
            std::vector<std::unique_ptr<TLeistKontoPos>> nights;
            nights.push_back(StoredPos(4, LKA_LOGISOBJTYP, 1, 70));
            nights.push_back(StoredPos(5, LKA_LOGISOBJTYP, 2, 70));
            // The flag is set before Group moves the children into the account, as the vector
            // holds only empty pointers afterwards.
            if (what == u"newparent")
                for (auto &n : nights)
                    n->IsNew = true;
            target = Group(k, std::move(nights));
            // Group creates a new parent. It has to be turned into a stored one here unless the
            // row asks for a new one, in which case the children were made new as well.
            target->IsNew = what == u"newparent";
            target->Pos = 3;
            if (what == u"child") {
                opos = target;
                // A child is deleted through its parent, so DeletePos gets both pointers; for
                // top-level positions the parent argument stays null.
                target = opos->UnterPosList.front().get();
            }
        }
        target->SetMarked(true);
        // A non-null dummy that is not dereferenced here. It proves that DeletePos resets the
        // pointer itself when no counter-position is created.
        TLeistKontoPos *st = reinterpret_cast<TLeistKontoPos *>(1);
        QVERIFY(k.DeletePos(target, opos, st, true));
        QVERIFY(!st);
        // The target can still be read after the call, even when it is new: it is flagged as
        // deleted, not freed. Its mark has to be gone too.
        QVERIFY(target->Deleted);
        QVERIFY(!target->Marked());
        QVERIFY(env.Msgs().Texts().isEmpty());
        QTEST(k.GetPosCount(true), "livePositions");
        QFETCH(int, childrenLeft);
        if (what == u"child") {
            // One of two nights of 70 is left, so the parent falls from 140 to 70, and the deleted
            // night no longer refers to it.
            QCOMPARE(opos->GetUnterPosCount(), childrenLeft);
            QCOMPARE(opos->Summe, 70.0);
            QCOMPARE(target->OberPos, 0);
        } else if (what != u"single") {
            QCOMPARE(int(target->UnterPosList.size()), childrenLeft);
            // For a new parent the list is empty and the loop checks nothing; the child count
            // above covers that case.
            for (const auto &u : target->UnterPosList)
                QVERIFY(u->Deleted);
        }
    }

    // An invoiced position may not disappear. DeletePos keeps it, flags it as cancelled and books
    // a counter-position that brings the balance back to zero.
    void cancelInvoicedSingle()
    {
        TTestEnvironment env;
        TLeistKonto k;
        TLeistKontoPos *p = k.AddPos(NewPos(LKA_LEISTUNG, 5, 1, 3, 30, 1, QStringLiteral("Sauna")));
        p->IsNew = false;
        p->Pos = 17;
        p->Ref = 7;
        p->SetAbgerechnet(true, 4711, Day(2));
        // CheckForStorno refuses a marked position, as checksRefuseInOrder shows, so the mark is
        // cleared after invoicing.
        p->SetMarked(false);
        TLeistKontoPos *st = nullptr;
        // With true as the last argument the notice about the counter-booking is expected.
        // cancelInvoicedParent passes false and expects no message.
        QVERIFY(k.DeletePos(p, nullptr, st, true));
        QCOMPARE(env.Msgs().Texts(),
                 QStringList {"Die Position Sauna ist bereits abgerechnet. Es wurde eine "
                              "Gegenbuchung (Storno) durchgeführt."});
        QVERIFY(st);
        QVERIFY(st->IsNew && st->Changed && st->Storno && !st->Abgerechnet);
        QCOMPARE(st->Text, QStringLiteral("Storno Sauna"));
        // Quantity and amount change sign, 3 to -3 and 30 to -30, while service number and
        // reference are copied. The dates are those of the cancellation, not of the original
        // position.
        QCOMPARE(st->Menge, -3);
        QCOMPARE(st->Summe, -30.0);
        QCOMPARE(st->von, TDateTime::Today());
        QCOMPARE(st->bis, TDateTime::Today());
        QCOMPARE(st->LSTNr, 5);
        QCOMPARE(st->Ref, 7);
        QVERIFY(!p->Deleted);
        QVERIFY(p->Storniert && p->Changed);
        QCOMPARE(p->StorniertAm, TDateTime::Today());
        QCOMPARE(k.GetSaldo(false, false), 0.0);

        // Without clearing, the notice from the deletion would still be in the list compared
        // below.
        env.Msgs().Clear();
        QVERIFY(!TLeistKontoPos::CheckForStorno(p, true));
        QVERIFY(!TLeistKontoPos::CheckForStorno(st, true));
        // Passing false keeps this refusal silent, which is why three failed checks leave only two
        // texts.
        QVERIFY(!TLeistKontoPos::CheckForModification(st, false));
        QCOMPARE(env.Msgs().Texts(),
                 (QStringList {
                     "Die Position Sauna ist bereits storniert und kann nicht verändert werden.",
                     "Die Position Storno Sauna ist eine Stornoposition und kann nicht "
                     "verändert werden."}));
    }

    void cancelInvoicedChildStaysInItsGroup()
    {
        TTestEnvironment env;
        TLeistKonto k;
        std::vector<std::unique_ptr<TLeistKontoPos>> nights;
        nights.push_back(StoredPos(2, LKA_LOGISOBJTYP, 1, 70, QStringLiteral("Nacht 1")));
        nights.push_back(StoredPos(3, LKA_LOGISOBJTYP, 2, 70, QStringLiteral("Nacht 2")));
        TLeistKontoPos *op = Group(k, std::move(nights));
        // Turns the freshly grouped parent into a stored and invoiced one. No child is invoiced by
        // a call of its own; invoicing the parent must be enough for the night to be countered
        // instead of deleted.
        op->IsNew = false;
        op->Pos = 1;
        op->SetAbgerechnet(true, 8, Day(3));
        op->SetMarked(false);
        TLeistKontoPos *child = op->UnterPosList.front().get();
        TLeistKontoPos *st = nullptr;
        QVERIFY(k.DeletePos(child, op, st, false));
        // The invoiced night keeps its place (its row never changes but for its cancellation);
        // the counter-position stands on its own.
        QCOMPARE(op->GetUnterPosCount(), 2);
        QVERIFY(child->Storniert && !child->Deleted);
        // The parent still holds both nights at 2 * 70 = 140. The counter-position of -70 stands
        // beside it at the top level, so the account has two entries and a balance of 70.
        QCOMPARE(op->Summe, 140.0);
        QVERIFY(st && !st->HatUnterPos);
        QCOMPARE(st->Summe, -70.0);
        QCOMPARE(st->Text, QStringLiteral("Storno Nacht 1"));
        QCOMPARE(int(k.PosList.size()), 2);
        QCOMPARE(k.GetSaldo(false, false), 70.0);
    }

    void checksRefuseInOrder_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("storniert");
        QTest::addColumn<bool>("abgerechnet");
        QTest::addColumn<bool>("modifiable");
        QTest::addColumn<bool>("cancellable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("open") << false << false << false << true << true << QString();
        // All three flags are set but only the mark is reported, so it is checked before the other
        // two.
        QTest::newRow("marked first")
            << true << true << true << false << false << " ist markiert und ";
        // The two checks part ways here: an invoiced position can no longer be changed, yet it can
        // be cancelled.
        QTest::newRow("invoiced may be cancelled")
            << false << false << true << false << true << " ist bereits abgerechnet und ";
    }
    void checksRefuseInOrder()
    {
        QFETCH(bool, marked);
        QFETCH(bool, storniert);
        QFETCH(bool, abgerechnet);
        QFETCH(QString, reason);
        TTestEnvironment env;
        auto p = NewPos(LKA_LEISTUNG, 1, 1, 1, 1, 1, QStringLiteral("X"));
        p->SetMarked(marked);
        p->Storniert = storniert;
        // The flags are written directly, so that the checks see exactly the row's combination
        // without side effects of the setters.
        p->Abgerechnet = abgerechnet;
        // Only the first check may report; the second runs silently. A refused row therefore
        // yields one message, not two.
        QTEST(TLeistKontoPos::CheckForModification(p.get(), true), "modifiable");
        QTEST(TLeistKontoPos::CheckForStorno(p.get(), false), "cancellable");
        QCOMPARE(env.Msgs().Texts(),
                 reason.isEmpty()
                     ? QStringList()
                     : QStringList {"Die Position X" + reason + "kann nicht verändert werden."});
    }

    // Cancelling an invoiced parent treats each child by its own state: invoiced or past nights
    // are countered, later stored ones flagged as deleted, new ones freed. The counter-positions
    // are gathered under a parent of their own.
    void cancelInvoicedParent()
    {
        TTestEnvironment env;
        // The inverse of Day(): on 4 May 2026 the difference is 3 and the result 4. The nights
        // must be placed relative to the real current date, because the cancellation separates
        // past nights from today's.
        const int today = int(TDateTime::Today().days() - Day(1).days()) + 1;
        TLeistKonto k;
        std::vector<std::unique_ptr<TLeistKontoPos>> nights;
        nights.push_back(
            StoredPos(2, LKA_LOGISOBJTYP, today - 2, 70, QStringLiteral("Vorgestern")));
        nights.push_back(StoredPos(3, LKA_LOGISOBJTYP, today - 1, 70, QStringLiteral("Gestern")));
        nights.push_back(StoredPos(4, LKA_LOGISOBJTYP, today, 70, QStringLiteral("Heute")));
        nights.push_back(StoredPos(5, LKA_LOGISOBJTYP, today + 1, 70, QStringLiteral("Morgen")));
        TLeistKontoPos *op = Group(k, std::move(nights));
        op->IsNew = false;
        op->Pos = 1;
        op->Text = QStringLiteral("Logis");
        // The first night alone was invoiced before.
        op->UnterPosList.front()->SetAbgerechnet(true, 9, Day(1));
        // Set directly on the parent, so that the other nights stay open and only the first one is
        // invoiced.
        op->Abgerechnet = true;
        // Put straight into the child list, bypassing the grouping, to get an unsaved child under
        // a parent that is already stored.
        auto fresh = NewPos(LKA_LOGISOBJTYP, -1, today + 2, 1, 70, 1, QStringLiteral("Neu"));
        op->UnterPosList.push_back(std::move(fresh));
        op->SetMarked(false);

        TLeistKontoPos *st = nullptr;
        QVERIFY(k.DeletePos(op, nullptr, st, false));
        QVERIFY(env.Msgs().Texts().isEmpty());
        QVERIFY(st && st->HatUnterPos && st->Storno);
        QStringList counters;
        for (const auto &u : st->UnterPosList) {
            counters << u->Text;
            QVERIFY(u->IsNew && u->Storno);
            QCOMPARE(u->Summe, -70.0);
        }
        // The counter-positions come in reverse order of the nights, and the comparison depends on
        // that order.
        QCOMPARE(counters, (QStringList {"Storno Gestern", "Storno Vorgestern"}));
        QCOMPARE(st->Summe, -140.0);
        // Cancelled: the invoiced and the past nights; today's and later stored ones are
        // deleted, the new one freed.
        QStringList cancelled, deleted;
        for (const auto &u : op->UnterPosList) {
            if (u->Storniert)
                cancelled << u->Text;
            if (u->Deleted)
                deleted << u->Text;
        }
        // Gestern was not invoiced itself but lies in the past, so it is cancelled like
        // Vorgestern. Neu appears in neither list since it was freed, which leaves 4 of 5
        // children.
        QCOMPARE(cancelled, (QStringList {"Vorgestern", "Gestern"}));
        QCOMPARE(deleted, (QStringList {"Heute", "Morgen"}));
        QCOMPARE(int(op->UnterPosList.size()), 4);
        // Only the two cancelled nights still count, 70 + 70. Together with the counter-parent's
        // -140 the result is zero.
        QCOMPARE(op->Summe, 140.0);
        QVERIFY(op->Storniert);
    }

    void invoiceMarks()
    {
        TLeistKonten set;
        // The set creates the account on first request and keeps it; the caller only borrows the
        // pointer.
        TLeistKonto *k = set.GetKonto(1, 10, -1, 0, nullptr);
        std::vector<std::unique_ptr<TLeistKontoPos>> nights;
        nights.push_back(NewPos(LKA_LOGISOBJTYP, -1, 1, 1, 70));
        nights.push_back(NewPos(LKA_LOGISOBJTYP, -1, 2, 1, 70));
        TLeistKontoPos *op = Group(*k, std::move(nights));
        TLeistKontoPos *single = k->AddPos(NewPos(LKA_LEISTUNG, 3, 3, 1, 5));
        QVERIFY(!k->Marked());
        op->SetMarked(true);
        // Both hold at once: the group is marked, the single service is not. A mark on the parent
        // also reaches its children.
        QVERIFY(k->Marked() && k->MarkedPartial());
        QVERIFY(op->UnterPosList.back()->Marked());
        // Unmarking one child leaves the parent marked. Invoicing follows the marks, so this night
        // stays off the invoice although its parent is on it.
        op->UnterPosList.back()->SetMarked(false);

        set.SetMarkedToAbgerechnet(4711, Day(5));
        QVERIFY(op->Abgerechnet);
        QCOMPARE(op->Abgerechnetauf, 4711);
        QCOMPARE(op->Abgerechnetam, Day(5));
        QVERIFY(op->UnterPosList.front()->Abgerechnet);
        QVERIFY(!op->UnterPosList.back()->Abgerechnet);
        QVERIFY(!single->Abgerechnet);
        QVERIFY(op->Marked());
        // Only the open service of 5 is left. The night that was not invoiced adds nothing,
        // because its parent is invoiced.
        QCOMPARE(set.GetGesamtSaldo(true, false), 5.0);

        // Leaving the invoice clears number, date and mark of the parent and its children.
        QVERIFY(op->SetAbgerechnet(false, 4711, Day(5)));
        QVERIFY(!op->Abgerechnet && !op->Marked());
        // The number passed in is ignored when the position leaves the invoice; it becomes 0, not
        // 4711.
        QCOMPARE(op->Abgerechnetauf, 0);
        QVERIFY(op->Abgerechnetam.isZero());
        QVERIFY(!op->UnterPosList.front()->Abgerechnet);
        // A deleted position cannot be invoiced, and the return value has to say so.
        single->Deleted = true;
        QVERIFY(!single->SetAbgerechnet(true, 1, Day(1)));

        // The group ends on day 2 and is marked again. The service lies on day 3 and is deleted by
        // now, so it must stay unmarked.
        set.MarkAllTil(Day(2));
        QVERIFY(op->Marked());
        QVERIFY(!single->Marked());
    }

    void resolveTil_data()
    {
        QTest::addColumn<int>("date");
        QTest::addColumn<bool>("invoiced");
        QTest::addColumn<QList<int>>("parentNights"); // per parent after the split, by date
        // The given date belongs to the earlier part: day 3 of five nights gives days 1 to 3 and
        // days 4 to 5.
        QTest::newRow("splits inside") << 3 << false << QList<int> {3, 2};
        QTest::newRow("first day") << 1 << false << QList<int> {1, 4};
        // No night lies after day 5, so there is nothing to split off and the parent stays whole.
        QTest::newRow("on its last date nothing") << 5 << false << QList<int> {5};
        QTest::newRow("before it nothing") << 0 << false << QList<int> {5};
        QTest::newRow("invoiced parent stays") << 3 << true << QList<int> {5};
    }
    void resolveTil()
    {
        QFETCH(int, date);
        QFETCH(bool, invoiced);
        QFETCH(QList<int>, parentNights);
        TTestEnvironment env;
        TLeistKonto k;
        std::vector<std::unique_ptr<TLeistKontoPos>> nights;
        for (int d = 1; d <= 5; ++d)
            nights.push_back(NewPos(LKA_LOGISOBJTYP, -1, d, 1, 70));
        TLeistKontoPos *op = Group(k, std::move(nights));
        op->Text = QStringLiteral("Logis");
        op->Abgerechnet = invoiced;
        k.ResolveTil(Day(date));
        QList<int> counts;
        // Holds for every parent, split or not: the text is carried over and the quantity equals
        // the number of nights.
        for (const auto &p : k.PosList) {
            QVERIFY(p->HatUnterPos);
            QCOMPARE(p->Text, QStringLiteral("Logis"));
            counts << p->GetUnterPosCount();
            QCOMPARE(p->Menge, p->GetUnterPosCount());
        }
        QCOMPARE(counts, parentNights);
        // The earlier part stands first in the list and ends on the date itself; the later one
        // starts the day after.
        if (counts.size() == 2) {
            QVERIFY(k.PosList.front()->IsNew);
            QCOMPARE(k.PosList.front()->bis, Day(date));
            QCOMPARE(k.PosList.back()->von, Day(date + 1));
        }
        QVERIFY(env.Msgs().Texts().isEmpty());
    }

    // Nights have tax code 2 and breakfasts code 1. Splitting has to regroup them under the
    // package rule, since the rule for equal codes would refuse with a message.
    void resolveTilKeepsPackageCodes()
    {
        TTestEnvironment env;
        TLeistKonto k;
        std::vector<std::unique_ptr<TLeistKontoPos>> parts;
        for (int d = 1; d <= 3; ++d) {
            parts.push_back(
                NewPos(LKA_LOGISOBJTYP, -1, d, 1, 70, 2, QStringLiteral("Übernachtung")));
            auto b = NewPos(LKA_LEISTUNG, 9, d, 1, 12, 1, QStringLiteral("Frühstück"));
            b->Ref = 7;
            parts.push_back(std::move(b));
        }
        for (auto &p : parts)
            p->Ref = 7;
        TLeistKontoPos *op = Group(k, std::move(parts), LKA_ARRLOGIS, 7);
        // The parent takes code and quantity from the nights: code 2 and 3 nights, although six
        // parts lie under it.
        QCOMPARE(op->STKZ, 2);
        QCOMPARE(op->Menge, 3);
        k.ResolveTil(Day(2));
        QCOMPARE(int(k.PosList.size()), 2);
        // Up to day 2 there are two nights and two breakfasts: 2 * (70 + 12) = 164. Day 3 leaves
        // 70 + 12 = 82.
        QCOMPARE(k.PosList.front()->GetUnterPosCount(), 4);
        QCOMPARE(k.PosList.front()->STKZ, 2);
        QCOMPARE(k.PosList.front()->Summe, 164.0);
        QCOMPARE(k.PosList.back()->Summe, 82.0);
        QVERIFY(env.Msgs().Texts().isEmpty());
    }

    void accountsByKey()
    {
        TLeistKonten set;
        // A made-up address serves as identity only. It may be compared but must not be
        // dereferenced; the other tests with a TReserv pointer do the same.
        const auto *res = reinterpret_cast<const TReserv *>(0x10);
        TLeistKonto *room = set.GetKonto(1, 0, -1, 0, res);
        QCOMPARE(room->resRef, res);
        QCOMPARE(set.GetKonto(1, 0, -1, 0, res), room);
        QVERIFY(set.KontoExists(1, 0, -1, 0, res));
        // A numbered reservation ignores the object.
        TLeistKonto *numbered = set.GetKonto(1, 12, -1, 0, res);
        QVERIFY(numbered != room);
        QVERIFY(!numbered->resRef);
        // The result is the highest sub-account number in use, not a count: with sub-accounts 0
        // and 2 it is 2, although 1 does not exist.
        QCOMPARE(set.GetMaxUKto(1, 12, -1, nullptr), 0);
        set.GetKonto(1, 12, -1, 2, nullptr);
        QCOMPARE(set.GetMaxUKto(1, 12, -1, nullptr), 2);
        // The third argument is part of the key as well: 5 instead of -1 finds no account.
        QVERIFY(!set.KontoExists(1, 12, 5, 0, nullptr));
        // The account found by its object receives the number once the reservation has one.
        room->SetResNrByRef(res, 13);
        QCOMPARE(room->ResNr, 13);
        set.SetNewBuchNr(4);
        QCOMPARE(room->BuchNr, 4);
    }

    void posAfterDate_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("invoiced");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("after");
        QTest::newRow("open, later") << 4 << false << false << true;
        QTest::newRow("open, earlier") << 2 << false << false << false;
        QTest::newRow("invoiced, later") << 4 << true << false << true;
        QTest::newRow("cancelled, later") << 4 << true << true << true;
        // Strictly later is required; a position on the date itself does not count. Invoiced and
        // cancelled positions count like open ones.
        QTest::newRow("on the date") << 3 << false << false << false;
    }
    void posAfterDate()
    {
        QFETCH(int, day);
        QFETCH(bool, invoiced);
        QFETCH(bool, cancelled);
        TLeistKonten set;
        TLeistKontoPos *p
            = set.GetKonto(1, 10, -1, 0, nullptr)->AddPos(NewPos(LKA_LEISTUNG, 1, day, 1, 1));
        p->Abgerechnet = invoiced;
        p->Storniert = cancelled;
        QTEST(set.IsPosAfterDate(Day(3)), "after");
    }

    void lodgingAndPackageServicesByOrigin_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<int>("ref");
        QTest::addColumn<int>("vonResNr");
        QTest::addColumn<bool>("logis");
        QTest::addColumn<bool>("arrLeist");
        QTest::newRow("night") << int(LKA_LOGISOBJTYP) << -1 << 10 << true << false;
        QTest::newRow("package") << int(LKA_ARRLOGIS) << -1 << 10 << true << false;
        QTest::newRow("package service") << int(LKA_ARRLEIST) << -1 << 10 << false << true;
        // A plain service with a package reference counts as both lodging and package service; the
        // same kind without a reference counts as neither.
        QTest::newRow("service of a package with lodging")
            << int(LKA_LEISTUNG) << 7 << 10 << true << true;
        QTest::newRow("plain service") << int(LKA_LEISTUNG) << -1 << 10 << false << false;
        // The object is the same in every row, but a differing number decides against the
        // position. Only when its number is 0, as in the next row, does the object decide.
        QTest::newRow("night of another reservation")
            << int(LKA_LOGISOBJTYP) << -1 << 11 << false << false;
        QTest::newRow("night of the unnumbered reservation")
            << int(LKA_LOGISOBJTYP) << -1 << 0 << true << false;
    }
    void lodgingAndPackageServicesByOrigin()
    {
        QFETCH(int, art);
        QFETCH(int, ref);
        QFETCH(int, vonResNr);
        const auto *res = reinterpret_cast<const TReserv *>(0x20);
        auto p = NewPos(TLeistKtoPosArt(art), 1, 1, 1, 1);
        p->Ref = ref;
        p->vonResNr = vonResNr;
        p->vonresRef = res;
        QTEST(p->IsLogisPos(1, 10, res), "logis");
        QTEST(p->IsArrLeistPos(1, 10, res), "arrLeist");
        // Another booking number rules the position out, even with matching reservation and
        // object.
        QVERIFY(!p->IsLogisPos(2, 10, res));
    }

    void reservationNumberFollowsItsObject()
    {
        const auto *res = reinterpret_cast<const TReserv *>(0x20);
        TLeistKonto k;
        TLeistKontoPos *p = k.AddPos(NewPos(LKA_LOGISOBJTYP, -1, 1, 1, 70));
        // Replaces the 10 that NewPos sets, so the position is known by its object alone.
        p->vonResNr = 0;
        p->vonresRef = res;
        std::vector<std::unique_ptr<TLeistKontoPos>> nights;
        nights.push_back(NewPos(LKA_LOGISOBJTYP, -1, 2, 1, 70));
        nights.back()->vonresRef = res;
        TLeistKontoPos *op = Group(k, std::move(nights));
        // A null object must not match anything, so the number stays 0.
        k.SetvonResNrByRef(nullptr, 5);
        QCOMPARE(p->vonResNr, 0);
        k.SetvonResNrByRef(res, 12);
        QCOMPARE(p->vonResNr, 12);
        // The update reaches children below a parent, and it replaces the 10 this night already
        // had.
        QCOMPARE(op->UnterPosList.front()->vonResNr, 12);
    }

    void movePosToKonto()
    {
        TTestEnvironment env;
        TLeistKonten set;
        TLeistKonto *a = set.GetKonto(1, 10, -1, 0, nullptr);
        TLeistKonto *b = set.GetKonto(1, -1, -1, 0, nullptr);
        TLeistKontoPos *p = a->AddPos(StoredPos(1, LKA_LEISTUNG, 1, 5, QStringLiteral("Bar")));
        // The move hands over the object itself: the source is empty, the target returns the same
        // pointer, and the position is flagged as changed.
        QVERIFY(a->MovePosToKonto(p, b));
        QVERIFY(a->IsKontoEmpty());
        QCOMPARE(b->GetLstPosByNr(0, true), p);
        QVERIFY(p->Changed);
        QCOMPARE(set.GetKontoByPosRef(p), b);
        p->Abgerechnet = true;
        QVERIFY(!b->MovePosToKonto(p, a));
        QCOMPARE(env.Msgs().Texts().size(), 1);
        // The position now lies in the other account, so the former owner cannot move it; it is
        // also still invoiced.
        QVERIFY(!a->MovePosToKonto(p, b));

        std::vector<std::unique_ptr<TLeistKontoPos>> nights;
        nights.push_back(StoredPos(4, LKA_LOGISOBJTYP, 1, 70, QStringLiteral("Nacht 1")));
        nights.push_back(StoredPos(5, LKA_LOGISOBJTYP, 2, 70, QStringLiteral("Nacht 2")));
        TLeistKontoPos *op = Group(*a, std::move(nights));
        op->SetMarked(false);
        // One invoiced child is enough to block the whole group, and the message names that child,
        // not the parent. The recorder still holds the earlier message, hence last().
        op->UnterPosList.back()->Abgerechnet = true;
        QVERIFY(!a->MovePosToKonto(op, b));
        QCOMPARE(env.Msgs().Texts().last(),
                 QStringLiteral("Die Position Nacht 2 ist bereits abgerechnet und kann nicht "
                                "verändert werden."));
        // After the refusal the group must still be found in its old account.
        QCOMPARE(set.GetKontoByPosRef(op), a);
    }
};

// Generates a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because a Q_OBJECT class declared in a source file needs its meta-object code in the same
// unit.
QTEST_GUILESS_MAIN(TestLeistKonto)
#include "tst_leistkonto.moc"
