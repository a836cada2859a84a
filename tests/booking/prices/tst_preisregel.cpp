/*
 * Checks price rules in memory, without a database: the event text a rule shows, the copy that
 * drops its numbers, and the order SortRules gives a list. Regel builds a rule from the values the
 * order depends on, and Prices reduces a sorted list to its prices, so that a price serves as the
 * tag by which a rule is recognised after sorting.
 */
#include "booking/prices/preisregel.h"

#include <QTest>

namespace {

TPreisRegel Regel(bool add, const QString &saison, int menge, const QString &art, int anzahl,
                  double preis)
{
    TPreisRegel r;
    r.addieren = add;
    r.Saison = saison;
    r.Menge = menge;
    r.Personenart = art;
    r.Anzahl = anzahl;
    r.Preis = preis;
    // Set last, because the text is derived from the season assigned above.
    r.Event = r.GetEventWithPrefix();
    return r;
}

QList<double> Prices(const TPreisRegeln &rules)
{
    QList<double> prices;
    for (const TPreisRegel &r : rules)
        prices.append(r.Preis);
    return prices;
}

} // namespace

class TestPreisRegel : public QObject
{
    Q_OBJECT

private slots:
    void eventTexts()
    {
        TPreisRegel r;
        QCOMPARE(r.GetEvent(), QString());
        QCOMPARE(r.GetEventWithPrefix(), QString());
        r.Veranstaltung = QStringLiteral("Messe");
        QCOMPARE(r.GetEvent(), QStringLiteral("Messe"));
        QCOMPARE(r.GetEventWithPrefix(), QStringLiteral("V. Messe"));
        // With both set, the season wins over Veranstaltung.
        r.Saison = QStringLiteral("HOCH");
        QCOMPARE(r.GetEvent(), QStringLiteral("HOCH"));
        QCOMPARE(r.GetEventWithPrefix(), QStringLiteral("Saison HOCH"));
    }

    void copyLeavesTheNumbers()
    {
        TPreisRegel r = Regel(true, QStringLiteral("HOCH"), 3, QStringLiteral("Kind"), 2, 12.5);
        r.FPreisRegelNr = 4;
        r.FPreisNr = 9;
        r.Tage = QStringLiteral("Mo");
        const TPreisRegel c = r.CopyRegel();
        QCOMPARE(c.FPreisRegelNr, 0);
        QCOMPARE(c.FPreisNr, 0);
        // The source is zeroed too, so that comparing whole rules shows that the other values were
        // copied.
        r.FPreisRegelNr = 0;
        r.FPreisNr = 0;
        QCOMPARE(c, r);
    }

    // Base rules first, then by event text (exact), stay length or quantity, person kind and
    // person step.
    void wizardOrder()
    {
        TPreisRegeln rules;
        // The input is the exact reverse of the expected order. Rule 7 leads as a base rule
        // without event; the HOCH rules follow, quantity 1 before 7, and within quantity 1
        // Erwachsener step 1, step 3, then Kind. HOCH sorts before hoch, and the adding rule comes
        // last.
        rules << Regel(true, QString(), 0, QString(), 0, 1)
              << Regel(false, QStringLiteral("hoch"), 0, QString(), 0, 2)
              << Regel(false, QStringLiteral("HOCH"), 7, QString(), 0, 3)
              << Regel(false, QStringLiteral("HOCH"), 1, QStringLiteral("Kind"), 0, 4)
              << Regel(false, QStringLiteral("HOCH"), 1, QStringLiteral("Erwachsener"), 3, 5)
              << Regel(false, QStringLiteral("HOCH"), 1, QStringLiteral("Erwachsener"), 1, 6)
              << Regel(false, QString(), 5, QString(), 0, 7);
        rules.SortRules();
        QCOMPARE(Prices(rules), (QList<double> {7, 6, 5, 4, 3, 2, 1}));
        TPreisRegeln one;
        one << Regel(true, QString(), 0, QString(), 0, 1);
        one.SortRules();
        QCOMPARE(Prices(one), QList<double> {1});
    }
};

QTEST_GUILESS_MAIN(TestPreisRegel)
#include "tst_preisregel.moc"
