#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonto.h"
#include "booking/accounts/leistkontowriter.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"

#include <QTest>

#include <algorithm>

GASTRION_DB_TEST

namespace {

// A position of booking %1 on its booking account.
QString Posten(int pos, const char *text, int oberPos = 0)
{
    return QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_OBERPOS, "
                          "LK_TEXT, LK_SUMME, LK_MENGE) values (%1, %3, -1, %2, '%4', 5, 1)")
        .arg(pos)
        .arg(oberPos)
        .arg(QStringLiteral("%1"), QLatin1StringView(text));
}

// A parent position of booking %1 that holds children.
QString Gruppe(int pos)
{
    return QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_HATUNTERPOS, "
                          "LK_TEXT, LK_SUMME, LK_MENGE) values (%1, %2, -1, 1, 'Gruppe', 5, 1)")
        .arg(pos)
        .arg(QStringLiteral("%1"));
}

// The numbers of the booking's positions, ascending, with a star for an invoiced one and the
// amount where it is not 5.
QString Positionen(const QSqlDatabase &db, int nr)
{
    QSqlQuery q = SqlRun(db,
                         QStringLiteral("select LK_POS, LK_ABGERECHNET, LK_SUMME from "
                                        "LEISTKONTO where LK_BUCHNR = %1 order by LK_POS")
                             .arg(nr));
    QStringList all;
    while (q.next())
        all << q.value(0).toString() + (q.value(1).toInt() != 0 ? QStringLiteral("*") : QString())
                + (q.value(2).toInt() != 5 ? u'=' + q.value(2).toString() : QString());
    return all.join(u' ');
}

// A write of the window through the program's writer of positions: "+500 Sekt" posts position
// 500 (a service of 5,00) on the booking account, "+500 #77" posts service 77 without a text,
// "=1 9" sets the amount of position 1, "-1" deletes it, "*1" invoices it on invoice 7, "~1"
// cancels it. "$<key>" stands for the writer of payments storing a payment of the booking.
void Schreibe(int nr, const QString &op)
{
    namespace L = tbl::LEISTKONTO;
    const QString arg = op.mid(1).section(u' ', 0, 0);
    const QString rest = op.mid(1).section(u' ', 1);
    if (op.startsWith(u'$')) {
        SqlRun(DDBasic->Connection(),
               QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_BUCHNR, Z_BETRAG) values "
                              "('%1', 4, %2, 50)")
                   .arg(arg)
                   .arg(nr));
        TKontoMitschnitt::Zahlung(nr, arg);
        return;
    }
    TLeistKontoWriter writer;
    if (op.startsWith(u'+')) {
        TLeistKonto konto;
        konto.BuchNr = nr;
        konto.ResNr = konto.KNDNr = -1;
        TLeistKontoPos p;
        p.Pos = arg.toInt();
        p.LSTArt = LKA_LEISTUNG;
        p.Menge = 1;
        p.Summe = 5;
        if (rest.startsWith(u'#'))
            p.LSTNr = rest.mid(1).toInt();
        else
            p.Text = rest;
        writer.Insert(konto, p);
        writer.Flush();
        return;
    }
    // As the window loaded it.
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = %4")
                                   .arg(L::SelectList(), L::TABLE, L::LK_POS, arg));
    q->Open();
    L::TRow row;
    L::Read(*q, row);
    q->Close();
    TLeistKonto konto;
    konto.BuchNr = row.LK_BUCHNR;
    konto.ResNr = row.LK_RESNR;
    konto.KNDNr = row.LK_KNDNR;
    konto.UKtoNr = row.LK_UKTONR;
    const auto p = TLeistKontoPos::FromRow(row);
    switch (op.at(0).unicode()) {
    case u'-':
        writer.Delete(*p);
        writer.Flush();
        return;
    case u'=':
        p->Summe = rest.toDouble();
        break;
    case u'*':
        p->SetAbgerechnet(true, 7, TDateTime::Today());
        p->OnlyInvoiced = true;
        break;
    case u'~':
        p->Storniert = true;
        p->StorniertAm = TDateTime::Today();
        break;
    }
    writer.Update(konto, *p);
    // The writer writes its updates and deletes at the end.
    writer.Flush();
}

} // namespace

class TestKontoMitschnitt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // What the saves of a window change in a booking's accounts is recorded inside each save,
    // under the booking's lock, from what it writes; undoing it takes back that change alone
    // and refuses, with the reason, what would touch another desk's work or what was changed
    // since. Steps: "w" a save of the window (a write, see Schreibe), "r" one of the window that
    // is rolled back, "f" a save of the window's thread for others (TFremd), "o" another desk's
    // statement on a connection of its own, "i" one that another desk commits while a save of
    // the window holds the booking's lock (a closing stamps the booking's payments without it;
    // on SQLite the save's write lock keeps it out).
    void recordAndRevert_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("grund");
        QTest::addColumn<QString>("named"); // the position the reason names
        QTest::addColumn<QString>("after"); // the positions after the undo, or as they stand
        const QString invoice500 = QStringLiteral(
            "update LEISTKONTO set LK_ABGERECHNET = 1, LK_ABGERECHNETAUF = 7 where LK_POS = 500");
        const int keiner = int(TVerwerfenGrund::Keiner);
        const auto steps = [](std::initializer_list<QString> l) { return QStringList(l); };
        QTest::newRow("a posting of the window goes") << steps({"w+500 Sekt"}) << keiner << ""
                                                      << "1";
        QTest::newRow("another desk's posting before the window's save stays")
            << steps({"o" + Posten(9000, "Telefon"), "w+500 Sekt"}) << keiner << ""
            << "1 9000";
        QTest::newRow("another desk's posting after the window's save stays")
            << steps({"w+500 Sekt", "o" + Posten(9000, "Telefon")}) << keiner << ""
            << "1 9000";
        QTest::newRow("another desk's invoice before the window's save stays")
            << steps({"o update LEISTKONTO set LK_ABGERECHNET = 1, LK_ABGERECHNETAUF = 7 where "
                      "LK_POS = 1",
                      "w+500 Sekt"})
            << keiner << ""
            << "1*";
        QTest::newRow("a position the window changed is set back")
            << steps({"w=1 9"}) << keiner << ""
            << "1";
        QTest::newRow("a position the window deleted comes back") << steps({"w-1"}) << keiner << ""
                                                                  << "1";
        QTest::newRow("posted and removed in the window: no change")
            << steps({"w+500 Sekt", "w-500"}) << keiner << ""
            << "1";
        QTest::newRow("a save rolled back is no change") << steps({"r+500 Sekt"}) << keiner << ""
                                                         << "1";
        QTest::newRow("work for others is no change") << steps({"f+500 Sekt"}) << keiner << ""
                                                      << "1 500";
        QTest::newRow("the window's position invoiced since")
            << steps({"w+500 Sekt", "o" + invoice500}) << int(TVerwerfenGrund::Abgerechnet)
            << "Sekt"
            << "1 500*";
        QTest::newRow("the window's position invoiced by another desk between its saves")
            << steps({"w+500 Sekt", "o" + invoice500, "w=1 9"}) << int(TVerwerfenGrund::Abgerechnet)
            << "Sekt"
            << "1=9 500*";
        QTest::newRow("the window's own invoice")
            << steps({"w+500 Sekt", "w*500"}) << int(TVerwerfenGrund::EigeneRechnung) << "Sekt"
            << "1 500*";
        QTest::newRow("the window's own invoice of a deposit posted without a text")
            << steps({"w+500 #77", "w*500"}) << int(TVerwerfenGrund::EigeneRechnung) << "Anzahlung"
            << "1 500*";
        QTest::newRow("the window's position changed since")
            << steps({"w+500 Sekt", "o update LEISTKONTO set LK_SUMME = 8 where LK_POS = 500"})
            << int(TVerwerfenGrund::Geaendert) << "Sekt"
            << "1 500=8";
        QTest::newRow("changed elsewhere between two saves of the window")
            << steps({"w=1 9", "o update LEISTKONTO set LK_SUMME = 8 where LK_POS = 1", "w=1 7"})
            << int(TVerwerfenGrund::Geaendert) << "Minibar"
            << "1=7";
        QTest::newRow("another desk's child of the window's position")
            << steps({"w+500 Sekt", "o" + Posten(9001, "Telefon", 500)})
            << int(TVerwerfenGrund::AndererArbeitsplatz) << "Telefon"
            << "1 500 9001";
        QTest::newRow("another desk's child of the window's position, between its saves")
            << steps({"w+500 Sekt", "o" + Posten(9001, "Telefon", 500), "w=1 9"})
            << int(TVerwerfenGrund::AndererArbeitsplatz) << "Telefon"
            << "1=9 500 9001";
        QTest::newRow("a parent the window changed keeps the children it held")
            << steps({"o" + Gruppe(600), "o" + Posten(601, "Telefon", 600), "w=600 9"}) << keiner
            << ""
            << "1 600 601";
        QTest::newRow("another desk's child of a stored parent the window changed")
            << steps({"o" + Gruppe(600), "o" + Posten(601, "Telefon", 600), "w=600 9",
                      "o" + Posten(602, "Fax", 600)})
            << int(TVerwerfenGrund::AndererArbeitsplatz) << "Fax"
            << "1 600=9 601 602";
        QTest::newRow("a closing stamps another desk's payment during the window's save")
            << steps(
                   {"o insert into ZAHLUNG (Z_GUID, Z_TYP, Z_BUCHNR, Z_BETRAG, Z_KASSE) values "
                    "('{0A2B3C4D-0000-0000-0000-000000000002}', 4, %1, 50, 1)",
                    "i update ZAHLUNG set Z_ABSCHLUSS = '{0A2B3C4D-0000-0000-0000-0000000000AB}'"})
            << keiner << ""
            << "1";
        QTest::newRow("a payment of the window")
            << steps({"w${0A2B3C4D-0000-0000-0000-000000000001}"}) << int(TVerwerfenGrund::Zahlung)
            << ""
            << "1";
        QTest::newRow("the window cancelled an invoiced position")
            << steps({"o update LEISTKONTO set LK_ABGERECHNET = 1, LK_ABGERECHNETAUF = 7 where "
                      "LK_POS = 1",
                      "w~1", "w+501 Storno Minibar"})
            << int(TVerwerfenGrund::EigeneStornierung) << "Minibar"
            << "1* 501";
    }
    void recordAndRevert()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, grund);
        QFETCH(QString, named);
        QFETCH(QString, after);
        TTestDataModule m(QString(),
                          kBookingSetup
                              + QStringList {"insert into LEISTUNG (LST_NR, LST_BEZ) values (77, "
                                             "'Anzahlung')"});
        const bool during = std::any_of(steps.cbegin(), steps.cend(),
                                        [](const QString &step) { return step.startsWith(u'i'); });
        if (during && DbKindOf(m.Conn()) != TDbKind::Postgres)
            QSKIP("SQLite: a save holds the write lock, no other desk commits during it");
        TBuchung b;
        b.KndNr = 1;
        QVERIFY(b.SaveBuchung());
        const int nr = b.Nr;
        SqlRun(m.Conn(), Posten(1, "Minibar").arg(nr));
        const QSqlDatabase other = m.Db->OpenConnection(QStringLiteral("other"));
        TKontoAenderung change;
        {
            const TKontoMitschnitt window(nr);
            for (const QString &step : std::as_const(steps)) {
                QString sql = step.mid(1).trimmed();
                if (sql.contains(u"%1"))
                    sql = sql.arg(nr);
                if (step.startsWith(u'o')) {
                    SqlRun(other, sql);
                    continue;
                }
                std::optional<TKontoMitschnitt::TFremd> fremd;
                if (step.startsWith(u'f'))
                    fremd.emplace();
                const bool stored = RunSave(QStringLiteral("Fehler: "), [&] {
                    TBuchungSpeicher::LockBuchungen({nr});
                    if (step.startsWith(u'i'))
                        SqlRun(other, sql);
                    else
                        Schreibe(nr, sql);
                    return !step.startsWith(u'r');
                });
                QCOMPARE(stored, !step.startsWith(u'r'));
            }
            change = window.Aenderung();
        }
        QString text;
        const TVerwerfenGrund g = change.Pruefen(TKontoStand::Read(nr), &text);
        QCOMPARE(int(g), grund);
        QCOMPARE(text, named);
        if (g == TVerwerfenGrund::Keiner) {
            QVERIFY(RunSave(QStringLiteral("Fehler: "), [&] {
                TBuchungSpeicher::LockBuchungen({nr});
                change.Verwerfen();
                return true;
            }));
        }
        QCOMPARE(Positionen(m.Conn(), nr), after);
    }
};

QTEST_MAIN(TestKontoMitschnitt)
#include "tst_kontomitschnitt.moc"
