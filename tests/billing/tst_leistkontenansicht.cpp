#include "billing/leistkontenansicht.h"
#include "booking/buchung.h"
#include "common/testdb.h"

#include <QTest>

namespace {

TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2026, 5, 1)).addDays(d - 1);
}

double Satz(int kz)
{
    return kz == 1 ? 7 : 19;
}

} // namespace

class TestLeistKontenAnsicht : public QObject
{
    Q_OBJECT

private slots:
    void kontoNamen()
    {
        TTestEnvironment env;
        TBuchung b;
        b.Nr = 42;
        auto r = std::make_unique<TReserv>();
        r->Nr = 10;
        r->ObjTyp = QStringLiteral("DZ");
        r->ObjNr = 101;
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        auto neu = std::make_unique<TReserv>();
        neu->ObjTyp = QStringLiteral("EZ");
        neu->ObjNr = 7;
        TReserv *unsaved = neu.get();
        b.ReservList.push_back(std::move(neu));
        auto g = std::make_unique<TGast>();
        g->KndNr = 5;
        g->Name1 = QStringLiteral("Müller");
        g->Name2 = QStringLiteral("Anna");
        g->Res = res;
        b.GastList.push_back(std::move(g));
        TLeistKonten set;
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, -1, -1, 0, nullptr)),
                 QStringLiteral("Buchung 42"));
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, -1, -1, 2, nullptr)),
                 QStringLiteral("Buchung 42 (2)"));
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, 10, -1, 0, nullptr)),
                 QStringLiteral("DZ 101"));
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, 0, -1, 1, unsaved)),
                 QStringLiteral("EZ 7 (1)"));
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, -1, 5, 0, nullptr)),
                 QStringLiteral("Müller, Anna"));
        QCOMPARE(GetKontoName(b, *set.GetKonto(42, -1, 6, 0, nullptr)), QStringLiteral("Gast ?"));
    }

    void zeilenUndSalden()
    {
        TTestEnvironment env;
        TBuchung b;
        b.Nr = 42;
        b.Konten = std::make_unique<TLeistKonten>();
        TLeistKonto *k = b.Konten->GetKonto(42, -1, -1, 0, nullptr);
        auto add = [&](const QString &text, int von, int bis, double summe, bool abgerechnet) {
            auto p = std::make_unique<TLeistKontoPos>();
            p->Text = text;
            p->von = Day(von);
            p->bis = Day(bis);
            p->Menge = 3;
            p->STKZ = 1;
            p->Summe = summe;
            p->Abgerechnet = abgerechnet;
            return k->AddPos(std::move(p));
        };
        TLeistKontoPos *a = add(QStringLiteral("Logis"), 1, 3, 1234.5, false);
        add(QStringLiteral("Bar"), 2, 2, 10, true);
        a->SetMarked(true);
        add(QStringLiteral("Sauna"), 2, 2, 12, false);

        auto rows = PosZeilen(b, k, false, Satz);
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0].Spalten, (QStringList {"Logis", "01.05.2026-03.05.2026", "3", "7,0 %",
                                                "1.234,50"}));
        QCOMPARE(rows[1].Spalten.at(1), QStringLiteral("02.05.2026"));
        rows = PosZeilen(b, nullptr, true, Satz);
        QCOMPARE(int(rows.size()), 3);
        QCOMPARE(rows[1].Spalten.last(), QStringLiteral("Buchung 42"));

        QCOMPARE(KontoSaldoText(*k), QStringLiteral("Kontosaldo: 1.246,50"));
        QCOMPARE(GesamtSaldoText(*b.Konten), QStringLiteral("Gesamtsaldo: 1.246,50"));
        QCOMPARE(AusgewaehltText(*b.Konten), QStringLiteral("Ausgewählt: 1.234,50"));
    }

    // Main account and its sub-account, a reservation with two sub-accounts and its guest under
    // each, the guest without reservation under the root.
    void baum()
    {
        TTestEnvironment env;
        TBuchung b;
        b.Nr = 42;
        b.Konten = std::make_unique<TLeistKonten>();
        auto r = std::make_unique<TReserv>();
        r->Nr = 10;
        r->ObjTyp = QStringLiteral("DZ");
        r->ObjNr = 101;
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        auto gast = [&](int knd, const QString &name, TReserv *gr) {
            auto g = std::make_unique<TGast>();
            g->KndNr = knd;
            g->Name1 = name;
            g->Name2 = QStringLiteral("X");
            g->Res = gr;
            b.GastList.push_back(std::move(g));
        };
        gast(5, QStringLiteral("Anna"), res);
        gast(5, QStringLiteral("Anna"), res); // a second stay of the same person
        gast(6, QStringLiteral("Bert"), nullptr);
        b.Konten->GetKonto(42, -1, -1, 1, nullptr);
        b.Konten->GetKonto(42, 10, -1, 1, nullptr);
        TLeistKonto *anna = b.Konten->GetKonto(42, -1, 5, 0, nullptr);

        const std::vector<TKontoKnoten> t = KontenBaum(b);
        QStringList lines;
        for (const TKontoKnoten &k : t)
            lines << QStringLiteral("%1<%2").arg(k.Text).arg(k.Eltern);
        QCOMPARE(lines, (QStringList {"Buchung 42<-1", "Buchung 42 (1)<0", "DZ 101<0",
                                      "Anna, X<2", "DZ 101 (1)<0", "Anna, X<4", "Bert, X<0"}));
        QCOMPARE(t[2].Res, res);
        QVERIFY(t[3].Person);
        QCOMPARE(KnotenVon(t, anna), 5);
        QCOMPARE(KnotenVon(t, nullptr), -1);
    }

    void sortierung_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order"); // -1: a first, 1: b first, 0 equal
        QTest::newRow("text ascending") << "Bier" << "Wein" << 0 << -1;
        QTest::newRow("text case-sensitive") << "bier" << "Wein" << 0 << 1;
        QTest::newRow("quantity: 10 before 9") << "10" << "9" << 2 << -1;
        QTest::newRow("equal quantities") << "3" << "3" << 2 << 0;
        QTest::newRow("dates as text") << "01.02.2018" << "15.01.2018" << 1 << -1;
        QTest::newRow("amounts, larger first") << "1.234,50" << "99,00" << 4 << -1;
        QTest::newRow("tax rates") << "7,0 %" << "19,0 %" << 3 << 1;
        QTest::newRow("beyond the row: third column") << "x" << "y" << 9 << 1;
    }
    void sortierung()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, column);
        QFETCH(int, order);
        QStringList ra {"A", "d", "1", "7,0 %", "1,00"};
        QStringList rb = ra;
        if (column < 5) {
            ra[column] = a;
            rb[column] = b;
        } else {
            ra[2] = QStringLiteral("2");
            rb[2] = QStringLiteral("5");
        }
        const int c = ComparePosZeilen(ra, rb, column);
        QCOMPARE(c < 0 ? -1 : (c > 0 ? 1 : 0), order);
    }
};

QTEST_GUILESS_MAIN(TestLeistKontenAnsicht)
#include "tst_leistkontenansicht.moc"
