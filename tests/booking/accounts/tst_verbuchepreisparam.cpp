/*
 * Tests how priced postings for nights, services and packages become positions on a guest account,
 * and when later postings join an existing position instead of opening a new one. A price source
 * held in memory replaces stored prices, and small builders turn day numbers in May 2026 into
 * posting parameters. Most tests post through VerbuchePreisParam and compare the account's
 * top-level positions, flattened to short strings, with literal expectations. The account, the
 * price source and the client defaults are shared between tests, so they are reset before each
 * one.
 */
#include "booking/accounts/verbuchepreisparam.h"
#include "booking/prices/preisquelle.h"
#include "booking/prices/preisverbuchung.h"
#include "common/testdb.h"
#include "foundation/lookups/mandant.h"

#include <QTest>

namespace {

// Day numbers count from 1, hence the d - 1: InMay(1) is 1 May 2026. Numbers past 31 run on into
// June.
TDateTime InMay(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, 1)).addDays(d - 1);
}

// Prices and packages in memory: the category DZ at 70.00 per person and night (code 1), the
// breakfast (service 20) at 12.00 (code 2), the newspaper (service 21) at 2.50 (code 2).
class TMemPreisQuelle : public TPreisQuelle
{
public:
    // The expected amounts in the tests are multiples of these four prices, so changing one here
    // breaks the literals below. Service 99 is an ordinary service at tax code 0 until a test
    // names it as the bed tax in the client defaults.
    TMemPreisQuelle()
    {
        AddPreis(pkObjektTyp, QStringLiteral("DZ"), 70, 2, 1, QStringLiteral("Doppelzimmer"));
        AddPreis(pkLeistung, 20, 12, 3, 2, QStringLiteral("Frühstück"));
        AddPreis(pkLeistung, 21, 2.5, 1, 2, QStringLiteral("Zeitung"));
        AddPreis(pkLeistung, 99, 1.5, 1, 0, QStringLiteral("Bettensteuer"));
    }
    // The price is stored under the same list, kind and key that FindPreis searches with. Adding a
    // second price for the same three values replaces the first.
    void AddPreis(TPreisKenner kenner, const QVariant &key, double preis, int rhythmus, int stkz,
                  const QString &bez)
    {
        TPreis p;
        p.SetKeyValues(StandardPreisliste, kenner, key);
        p.VGPreis = preis;
        p.Rhythmus = rhythmus;
        p.SteuerKZ = stkz;
        p.LuBez = bez;
        Preise.insert(PreisSchluessel(StandardPreisliste, kenner, key), p);
    }
    // The package 7 "Wellness": lodging in DZ and a daily breakfast per person.
    void AddArrangement(bool posAusweis, bool pauschal, int breakfastRhythmus = 3)
    {
        TArrangementDaten a;
        a.Nr = 7;
        a.Bez = QStringLiteral("Wellness");
        a.PosAusweis = posAusweis ? 1 : 0;
        a.Pauschale = pauschal;
        a.Uebernachtung = true;
        a.ObjTyp = QStringLiteral("DZ");
        Arrangements.insert(7, a);
        TArrangementLeistung f;
        f.LstNr = 20;
        f.Angleichen = 1;
        f.Rhythmus = breakfastRhythmus;
        Leistungen.insert(7, {f});
    }

    // The result points into the Preise hash, so it holds only until that hash is changed or the
    // source is reassigned. A missing price gives nullptr, which is how service 55 ends up without
    // a posting.
    const TPreis *FindPreis(const QString &PLName, TPreisKenner Kenner,
                            const QVariant &KeyValue) override
    {
        auto it = Preise.constFind(PreisSchluessel(PLName, Kenner, KeyValue));
        return it == Preise.cend() ? nullptr : &*it;
    }
    QVariant KategorieKeyValue(TPreisKenner, const QVariant &) override { return QVariant(); }
    // A fixed word that no test expects, so a position titled with it would make a text comparison
    // fail.
    QString Bezeichnung(TPreisKenner, const QVariant &) override
    {
        return QStringLiteral("Ersatz");
    }
    // An empty optional keeps an unknown package apart from one whose fields are all defaults.
    // Package 7 is unknown until a test calls AddArrangement.
    std::optional<TArrangementDaten> Arrangement(int ArrNr) override
    {
        if (!Arrangements.contains(ArrNr))
            return std::nullopt;
        return Arrangements.value(ArrNr);
    }
    QList<TArrangementLeistung> ArrangementLeistungen(int ArrNr) override
    {
        return Leistungen.value(ArrNr);
    }
    const TPreisKalender &Kalender() override { return m_kalender; }

    QHash<QString, TPreis> Preise;
    QHash<int, TArrangementDaten> Arrangements;
    // Keyed by package number like Arrangements; AddArrangement fills both, and an unknown number
    // yields an empty list.
    QHash<int, QList<TArrangementLeistung>> Leistungen;

private:
    TPreisKalender m_kalender;
};

// The day "to" is the departure and is not charged: Nights(1, 4) covers the nights of 1, 2 and 3
// May and costs 3 x 70 = 210.
TPreisParam Nights(int from, int to)
{
    TPreisParam p;
    SetLogisPreisParam(p, pkObjektTyp, QStringLiteral("DZ"), StandardPreisliste, 0, InMay(from),
                       InMay(to), 1, 0, 0, QString());
    p.ObjTyp = QStringLiteral("DZ");
    return p;
}

// The last argument decides whether the postings may be combined under one parent or each stay a
// position of their own.
TPreisParam Service(int lstNr, int from, int to, int rhythmus, bool zusammen)
{
    TPreisParam p;
    SetLeistPreisParam(p, lstNr, StandardPreisliste, 0, InMay(from), InMay(to), rhythmus, 1, InMay(from),
                       InMay(to), QString(), zusammen);
    return p;
}

// With preis left at 0 the amounts come from the price source, 70 + 12 = 82 per day; a value other
// than 0 is a manual amount per day.
TPreisParam Package(int from, int to, double preis = 0)
{
    TPreisParam p;
    SetArrPreisParam(p, 7, StandardPreisliste, preis, InMay(from), InMay(to), 1, 0, 0, InMay(from),
                     InMay(to), QString());
    p.ObjTyp = QStringLiteral("DZ");
    return p;
}

// Every top-level position as "kind/code/quantity/amount/children".
QStringList Shape(const TLeistKonto &k)
{
    // Children are only counted here, so tests that care about their kind, code or amount walk
    // UnterPosList themselves. "2/1/3/210/3" reads as lodging at code 1, quantity 3, amount 210,
    // three children.
    QStringList out;
    for (const auto &p : k.PosList)
        out << QStringLiteral("%1/%2/%3/%4/%5")
                   .arg(int(p->LSTArt))
                   .arg(p->STKZ)
                   .arg(p->Menge)
                   .arg(p->Summe)
                   .arg(p->GetUnterPosCount());
    return out;
}

} // namespace

class TestVerbuchePreisParam : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TTestEnvironment> m_env;
    TMemPreisQuelle m_quelle;
    TLeistKonto m_konto;

    // Valid only between init and cleanup, as the environment is destroyed after each test.
    TTestEnvironment &Env() { return *m_env; }

private slots:
    // Qt Test calls this before every test function and every data row. Reassigning the source
    // drops packages added by an earlier test, and resetting the client defaults drops a bed tax
    // number set there.
    void init()
    {
        m_env = std::make_unique<TTestEnvironment>();
        m_quelle = TMemPreisQuelle();
        m_konto.ClearPosList();
        m_konto.BuchNr = 1;
        m_konto.ResNr = 10;
        MandantVorgaben = TMandantVorgaben();
        MandantVorgaben->VGSTKZLOGIS = 1;
        MandantVorgaben->VGSTKZSERVICE = 2;
    }
    void cleanup() { m_env.reset(); }

    void nightsJoinAnOpenParentOfTheirCategory()
    {
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(VerbuchePreisParam(&m_konto, Nights(1, 4), newPos, false, &m_quelle));
        QCOMPARE(Shape(m_konto), QStringList {"2/1/3/210/3"});
        TLeistKontoPos *parent = m_konto.PosList.front().get();
        QCOMPARE(newPos, parent);
        QCOMPARE(parent->von, InMay(1));
        QVERIFY(parent->IsNew && parent->HatUnterPos);
        QCOMPARE(parent->vonResNr, 10);

        // The second stay starts on the day the first one ends, so the open parent grows to 6
        // nights and 6 x 70 = 420, and newPos returns the same object.
        QVERIFY(VerbuchePreisParam(&m_konto, Nights(4, 7), newPos, false, &m_quelle));
        QCOMPARE(newPos, parent);
        QCOMPARE(Shape(m_konto), QStringList {"2/1/6/420/6"});
        // The end of the parent is the day of the last night, 6 May, not the departure on 7 May.
        QCOMPARE(parent->bis, InMay(6));
        QVERIFY(Env().Msgs().Texts().isEmpty());
    }

    void anInvoicedParentIsNeverReused()
    {
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(VerbuchePreisParam(&m_konto, Nights(1, 3), newPos, false, &m_quelle));
        // Marking the parent as invoiced closes it to further nights, so the next two must open a
        // second top-level position.
        newPos->SetAbgerechnet(true, 1, InMay(3));
        QVERIFY(VerbuchePreisParam(&m_konto, Nights(3, 5), newPos, false, &m_quelle));
        QCOMPARE(int(m_konto.PosList.size()), 2);
        QVERIFY(!newPos->Abgerechnet);
        QCOMPARE(newPos->GetUnterPosCount(), 2);
    }

    void aServiceJoinsItsSinglePositionUnderANewParent()
    {
        TLeistKontoPos *first = nullptr, *second = nullptr;
        QVERIFY(VerbuchePreisParam(&m_konto, Service(21, 1, 2, 1, true), first, false, &m_quelle));
        QCOMPARE(Shape(m_konto), QStringList {"0/2/1/2.5/0"});
        // An evaluated price text ends with the blank before its (here empty) person text.
        QCOMPARE(first->Text, QStringLiteral("Zeitung "));
        QCOMPARE(first->LSTNr, 21);
        // A single service has no parent at first. The second posting creates one that takes over
        // the front of the list with both as children: quantity 2, amount 2 x 2.5 = 5.
        QVERIFY(VerbuchePreisParam(&m_konto, Service(21, 2, 3, 1, true), second, false, &m_quelle));
        QCOMPARE(Shape(m_konto), QStringList {"0/2/2/5/2"});
        QCOMPARE(second, m_konto.PosList.front().get());
        QCOMPARE(second->LSTNr, 21);
    }

    void withoutCombiningEachPostingStandsAlone()
    {
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(
            VerbuchePreisParam(&m_konto, Service(20, 1, 4, 3, false), newPos, false, &m_quelle));
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro arguments at the commas inside the braces.
        QCOMPARE(Shape(m_konto), (QStringList {"0/2/1/12/0", "0/2/1/12/0", "0/2/1/12/0"}));
        // Several positions result, and newPos refers to the last of them, the one for 3 May.
        QCOMPARE(newPos->von, InMay(3));
    }

    void ownTextTitlesThePositions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tmpOwnText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("price text") << QString() << false << "Zeitung ";
        QTest::newRow("caller's text") << "Tageszeitung" << false << "Tageszeitung";
        QTest::newRow("postings' own texts") << "Tageszeitung" << true << "Zeitung ";
    }
    // The caller's text replaces the price text only while tmpOwnText is false; with true, the
    // position keeps the text from the price.
    void ownTextTitlesThePositions()
    {
        QFETCH(QString, text);
        QFETCH(bool, tmpOwnText);
        TPreisParam p = Service(21, 1, 2, 1, true);
        p.Text = text;
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(VerbuchePreisParam(&m_konto, p, newPos, tmpOwnText, &m_quelle));
        QTEST(newPos->Text, "expected");
    }

    void bedTaxKeepsItsKind()
    {
        // This setting is what turns service 99 into kind 9; both the parent and its children must
        // carry that kind, with 2 x 1.5 = 3 in total.
        MandantVorgaben->BETTENSTEUERLSTNR = 99;
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(VerbuchePreisParam(&m_konto, Service(99, 1, 2, 1, true), newPos, false, &m_quelle));
        QVERIFY(VerbuchePreisParam(&m_konto, Service(99, 2, 3, 1, true), newPos, false, &m_quelle));
        QCOMPARE(Shape(m_konto), QStringList {"9/0/2/3/2"});
        QCOMPARE(newPos->UnterPosList.front()->LSTArt, LKA_BETTENSTEUER);
    }

    // The bed tax is posted on the list "Standard"; it finds the prices kept as "STANDARD".
    void priceListNamesIgnoreCase()
    {
        TPreisParam p;
        SetLeistPreisParam(p, 21, QStringLiteral("Standard"), 0, Day(1), Day(2), 1, 1, Day(1),
                           Day(2), QString(), false);
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(VerbuchePreisParam(&m_konto, p, newPos, false, &m_quelle));
        QCOMPARE(Shape(m_konto), QStringList {"0/2/1/2.5/0"});
        QVERIFY(Env().Msgs().Texts().isEmpty());
    }

    void noPriceNoPosting()
    {
        // A deliberately invalid pointer that must never be dereferenced. Starting from nullptr
        // would not show that a failed posting resets newPos itself.
        TLeistKontoPos *newPos = reinterpret_cast<TLeistKontoPos *>(1);
        QVERIFY(
            !VerbuchePreisParam(&m_konto, Service(55, 1, 2, 1, true), newPos, false, &m_quelle));
        QVERIFY(!newPos);
        QVERIFY(m_konto.PosList.empty());
        QCOMPARE(Env().Msgs().Texts(), QStringList {KeinPreisText()});
    }

    // Calls the grouping step directly with hand-made postings that differ only in tax code, 1 and
    // 2. The whole list is refused: nothing reaches the account and a single message is reported.
    void postingsThatCannotBeGroupedAreRefused()
    {
        TVerbuchung a;
        a.Kenner = pkLeistung;
        a.KeyValue = 21;
        a.Zeitpunkt = InMay(1);
        a.Menge = 1;
        a.Preis = 2;
        a.StKZ = 1;
        TVerbuchung b = a;
        b.StKZ = 2;
        TVerbuchungsListe list;
        list << a << b;
        TPreisParam p = Service(21, 1, 2, 1, true);
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(!AddVerbuchungenToKonto(&m_konto, p, list, LKA_LEISTUNG, newPos, false));
        QVERIFY(!newPos);
        QVERIFY(m_konto.PosList.empty());
        QCOMPARE(Env().Msgs().Texts(),
                 QStringList {"Leistungspositionen mit unterschiedlichen Steuersätzen können nicht "
                              "zusammengefaßt werden."});
    }

    // Lodging at code 1 (7 %) and breakfast at code 2 (19 %) under one package parent that keeps
    // the lodging code.
    void packageWithoutPartsIsOneGroupOfBothCodes()
    {
        m_quelle.AddArrangement(false, false);
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(VerbuchePreisParam(&m_konto, Package(1, 4), newPos, false, &m_quelle));
        QVERIFY(Env().Msgs().Texts().isEmpty());
        // The quantity counts the 3 nights, not the 6 children: 3 x (70 + 12) = 246.
        QCOMPARE(Shape(m_konto), QStringList {"3/1/3/246/6"});
        QCOMPARE(newPos, m_konto.PosList.front().get());
        QCOMPARE(newPos->LSTNr, 7);
        QCOMPARE(newPos->Text, QStringLiteral("Wellness"));
        QStringList children;
        for (const auto &u : newPos->UnterPosList) {
            children << QStringLiteral("%1/%2/%3").arg(int(u->LSTArt)).arg(u->STKZ).arg(u->Summe);
            QCOMPARE(u->Text, QStringLiteral("Wellness"));
            QCOMPARE(u->Ref, 7);
        }
        QCOMPARE(children,
                 (QStringList {"2/1/70", "0/2/12", "2/1/70", "0/2/12", "2/1/70", "0/2/12"}));
        // The next stay of the same package joins the open group.
        QVERIFY(VerbuchePreisParam(&m_konto, Package(4, 5), newPos, false, &m_quelle));
        // One more night adds 82 and two children, giving 328 and 8.
        QCOMPARE(Shape(m_konto), QStringList {"3/1/4/328/8"});
    }

    // A flat package with a manual amount: the amount takes the service code, the zero-priced
    // lodging keeps the lodging code, and the parent holds the lodging code.
    void flatPackageWithManualAmount()
    {
        m_quelle.AddArrangement(false, true);
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(VerbuchePreisParam(&m_konto, Package(1, 3, 300), newPos, false, &m_quelle));
        QVERIFY(Env().Msgs().Texts().isEmpty());
        // Each of the 2 days adds three children, lodging and breakfast at 0 and the flat amount
        // of 300, so the parent shows 600 with 6 children.
        QCOMPARE(Shape(m_konto), QStringList {"5/1/2/600/6"});
        QStringList children;
        for (const auto &u : newPos->UnterPosList)
            children << QStringLiteral("%1/%2/%3").arg(int(u->LSTArt)).arg(u->STKZ).arg(u->Summe);
        QCOMPARE(children,
                 (QStringList {"2/1/0", "0/2/0", "5/2/300", "2/1/0", "0/2/0", "5/2/300"}));
    }

    void packageShowingItsPartsPostsAGroupPerPart()
    {
        m_quelle.AddArrangement(true, false);
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(VerbuchePreisParam(&m_konto, Package(1, 3), newPos, false, &m_quelle));
        // Lodging and breakfast now stand as separate top-level groups, 2 x 70 = 140 and 2 x 12 =
        // 24, each with its own tax code. newPos refers to the last group, the breakfast, whose
        // children keep the price text instead of the package name.
        QCOMPARE(Shape(m_konto), (QStringList {"3/1/2/140/2", "4/2/2/24/2"}));
        QCOMPARE(newPos->LSTArt, LKA_ARRLEIST);
        QCOMPARE(newPos->LSTNr, 20);
        QCOMPARE(newPos->UnterPosList.front()->Text, QStringLiteral("Frühstück "));
    }

    void packageServiceOutsideTheStayIsReported()
    {
        // Breakfast only on the departure day, which the package's period does not reach.
        m_quelle.AddArrangement(false, false, 12);
        m_quelle.Leistungen[7].front().Rhythmus = 12;
        TLeistKontoPos *newPos = nullptr;
        // The call still succeeds: the service that cannot be placed is only reported, and the two
        // nights are posted without it.
        QVERIFY(VerbuchePreisParam(&m_konto, Package(1, 3), newPos, false, &m_quelle));
        QCOMPARE(
            Env().Msgs().Texts(),
            QStringList {"Leistung des Arrangements konnte nicht verbucht werden \r\nDas "
                         "Buchungsintervall der Leistung liegt nicht im Reservierungszeitraum."});
        QCOMPARE(Shape(m_konto), QStringList {"3/1/2/140/2"});
    }

    // No package is added here, so the lookup of number 7 finds nothing and the posting fails
    // before any position is created.
    void unknownPackagePostsNothing()
    {
        TLeistKontoPos *newPos = nullptr;
        QVERIFY(!VerbuchePreisParam(&m_konto, Package(1, 3), newPos, false, &m_quelle));
        QVERIFY(m_konto.PosList.empty());
        QVERIFY(!newPos);
    }
};

// Runs the tests without a GUI application, so no display is needed. The moc file has to be
// included after the class because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestVerbuchePreisParam)
#include "tst_verbuchepreisparam.moc"
