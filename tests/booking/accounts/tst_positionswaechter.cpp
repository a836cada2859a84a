#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkontowriter.h"
#include "booking/accounts/positionsabweisung.h"
#include "booking/buchung.h"
#include "common/interleaving.h"
#include "common/leistungheute.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

// Booking 1 of customer 1, reservation 10 in room 101: "Minibar" 12.00 (position 1), "Zeitung"
// 3.00 (position 2), and a stay (position 3) with the nights of the 10th and 11th (positions
// 4 and 5, 70.00 each).
const QStringList kWaechterBuchung {
    "insert into BUCH (BUCH_NR, BUCH_KNDNR) values (1, 1)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_LSTNR, LK_OBJTYP, "
    "LK_OBJNR, LK_MENGE, LK_SUMME, LK_STKZ, LK_TEXT, LK_VONBUCHNR, LK_VONRESNR) values "
    "(1, 1, 10, 0, 21, 'DZ', 101, 1, 12, 1, 'Minibar', 1, 10)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_LSTNR, LK_OBJTYP, "
    "LK_OBJNR, LK_MENGE, LK_SUMME, LK_STKZ, LK_TEXT, LK_VONBUCHNR, LK_VONRESNR) values "
    "(2, 1, 10, 0, 22, 'DZ', 101, 1, 3, 1, 'Zeitung', 1, 10)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_HATUNTERPOS, LK_LSTART, LK_OBJTYP, "
    "LK_OBJNR, LK_MENGE, LK_SUMME, LK_STKZ, LK_TEXT, LK_VONBUCHNR, LK_VONRESNR) values "
    "(3, 1, 10, 1, 2, 'DZ', 101, 2, 140, 1, 'Logis', 1, 10)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_OBERPOS, LK_LSTART, LK_OBJTYP, "
    "LK_OBJNR, LK_MENGE, LK_SUMME, LK_STKZ, LK_TEXT, LK_VONBUCHNR, LK_VONRESNR) values "
    "(4, 1, 10, 3, 2, 'DZ', 101, 1, 70, 1, 'Nacht', 1, 10)",
    "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_OBERPOS, LK_LSTART, LK_OBJTYP, "
    "LK_OBJNR, LK_MENGE, LK_SUMME, LK_STKZ, LK_TEXT, LK_VONBUCHNR, LK_VONRESNR) values "
    "(5, 1, 10, 3, 2, 'DZ', 101, 1, 70, 1, 'Nacht', 1, 10)",
};

// The refusal of a services save made without a window's own words: the save, what became of
// the position (Befund) and what to do, which enters the change again only where the position
// still stands open.
QString LeistungenText(const QString &Befund, bool Erneut = true)
{
    return QStringLiteral("Die Leistungen wurden nicht gespeichert. ") + Befund
        + (Erneut ? QStringLiteral(" Bitte laden Sie die Leistungen der Buchung neu und erfassen "
                                   "Sie Ihre Änderung erneut.")
                  : QStringLiteral(" Bitte laden Sie die Leistungen der Buchung neu."));
}

QString GeaendertText(const QString &Position)
{
    return LeistungenText(QStringLiteral("Die Position \"%1\" der Buchung Nr. 1 wurde inzwischen "
                                         "in einem anderen Fenster oder an einem anderen "
                                         "Arbeitsplatz geändert.")
                              .arg(Position));
}

// A stored row as "menge:summe:stkz:text:objnr", or "-" when it is gone.
QString Zeile(const QSqlDatabase &db, int Pos)
{
    QSqlQuery q = SqlRun(db,
                         QStringLiteral("select LK_MENGE, LK_SUMME, LK_STKZ, LK_TEXT, "
                                        "LK_OBJNR from LEISTKONTO where LK_POS = %1")
                             .arg(Pos));
    if (!q.next())
        return QStringLiteral("-");
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(q.value(0).toInt())
        .arg(q.value(1).toDouble())
        .arg(q.value(2).toInt())
        .arg(q.value(3).toString())
        .arg(q.value(4).isNull() ? QStringLiteral("null") : q.value(4).toString());
}

// Another desk invoiced position Pos (Summe) of booking 1 on invoice 1 and cancelled it: the
// position marked cancelled, its counter-position on the cancellation invoice 2 when Rechnung,
// else on none.
QStringList RechnungStorniert(int Pos, double Summe, bool Rechnung)
{
    QStringList sql {
        "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR) values (1, 1, 1)",
        QStringLiteral("update LEISTKONTO set LK_ABGERECHNET = 1, LK_ABGERECHNETAUF = 1, "
                       "LK_STORNIERT = 1 where LK_POS = %1")
            .arg(Pos),
        QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_MENGE, "
                       "LK_SUMME, LK_STKZ, LK_TEXT, LK_STORNO, LK_ABGERECHNET, "
                       "LK_ABGERECHNETAUF) values (90, 1, 10, 0, 1, %1, 1, 'Storno', 1, %2, %3)")
            .arg(-Summe)
            .arg(Rechnung ? 1 : 0)
            .arg(Rechnung ? 2 : 0)};
    if (Rechnung)
        sql << "insert into RECHNUNG (R_NR, R_BUCHNR, R_KNDNR, R_STORNOVON) values (2, 1, 1, 1)";
    return sql;
}

int Zeilen(const QSqlDatabase &db)
{
    return RaceScalar(db, QStringLiteral("select count(*) from LEISTKONTO"));
}

TLeistKontoPos *Position(TLeistKonten &Konten, int Pos)
{
    TLeistKonto *k = nullptr;
    return Konten.GetLstPosByPosNr(Pos, k);
}

} // namespace

class TestPositionsWaechter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void cleanup() { BeforeSqlStatement = nullptr; }

    // This window read the account; another desk then changed or removed a position; this
    // window changes that position (or deletes it) and posts a new one: nothing of its save is
    // stored, the other desk's row stands, and the message names the position.
    void anotherDesksChangeRefusesTheWholeSave_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("mine"); // "menge" or "delete" of position pos
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("stands");
        const QString minibar = GeaendertText(QStringLiteral("Minibar"));
        QTest::newRow("price, then quantity")
            << "update LEISTKONTO set LK_SUMME = 14 where LK_POS = 1"
            << "menge" << 1 << minibar << 1 << "1:14:1:Minibar:101";
        QTest::newRow("tax code, then quantity")
            << "update LEISTKONTO set LK_STKZ = 2 where LK_POS = 1"
            << "menge" << 1 << minibar << 1 << "1:12:2:Minibar:101";
        QTest::newRow("text, then quantity")
            << "update LEISTKONTO set LK_TEXT = 'Minibar 2' where LK_POS = 1"
            << "menge" << 1 << minibar << 1 << "1:12:1:Minibar 2:101";
        QTest::newRow("text's case only, then quantity")
            << "update LEISTKONTO set LK_TEXT = 'MINIBAR' where LK_POS = 1"
            << "menge" << 1 << minibar << 1 << "1:12:1:MINIBAR:101";
        QTest::newRow("room, then quantity")
            << "update LEISTKONTO set LK_OBJNR = 102 where LK_POS = 1"
            << "menge" << 1 << minibar << 1 << "1:12:1:Minibar:102";
        QTest::newRow("room emptied, then quantity")
            << "update LEISTKONTO set LK_OBJNR = null where LK_POS = 1"
            << "menge" << 1 << minibar << 1 << "1:12:1:Minibar:null";
        QTest::newRow("price, then deleted")
            << "update LEISTKONTO set LK_SUMME = 14 where LK_POS = 1"
            << "delete" << 1 << minibar << 1 << "1:14:1:Minibar:101";
        QTest::newRow("deleted, then quantity")
            << "delete from LEISTKONTO where LK_POS = 1"
            << "menge" << 1
            << LeistungenText(QStringLiteral("Die Position \"Minibar\" der Buchung Nr. 1 wurde "
                                             "inzwischen gelöscht."),
                              false)
            << 1 << "-";
        QTest::newRow("a night's price, then its quantity")
            << "update LEISTKONTO set LK_SUMME = 80 where LK_POS = 4"
            << "menge" << 4 << GeaendertText(QStringLiteral("Nacht")) << 4 << "1:80:1:Nacht:101";
        // A 0.00 child the other desk added under the stay: the stay is not deleted from
        // under it, nor written as if it had not come.
        const QString hinzu = LeistungenText(
            QStringLiteral("Zur Position \"Logis\" der Buchung Nr. 1 wurden inzwischen in einem "
                           "anderen Fenster oder an einem anderen Arbeitsplatz Unterpositionen "
                           "hinzugefügt."));
        QTest::newRow("a 0.00 child added, then the stay deleted")
            << "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_OBERPOS, LK_LSTART, "
               "LK_SUMME, LK_TEXT) values (9, 1, 10, 3, 0, 0, 'Kinderbett')"
            << "delete" << 3 << hinzu << 9 << "0:0:0:Kinderbett:null";
        QTest::newRow("a 0.00 child added, then the stay's quantity")
            << "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_OBERPOS, LK_LSTART, "
               "LK_SUMME, LK_TEXT) values (9, 1, 10, 3, 0, 0, 'Kinderbett')"
            << "menge" << 3 << hinzu << 9 << "0:0:0:Kinderbett:null";
        QTest::newRow("a night taken out, then the stay deleted")
            << "update LEISTKONTO set LK_OBERPOS = 0 where LK_POS = 5"
            << "delete" << 3
            << LeistungenText(QStringLiteral("Aus der Position \"Logis\" der Buchung Nr. 1 wurden "
                                             "inzwischen in einem anderen Fenster oder an einem "
                                             "anderen Arbeitsplatz Unterpositionen entfernt."))
            << 5 << "1:70:1:Nacht:101";
    }
    void anotherDesksChangeRefusesTheWholeSave()
    {
        QFETCH(QString, other);
        QFETCH(QString, mine);
        QFETCH(int, pos);
        QFETCH(QString, said);
        QFETCH(int, shown);
        QFETCH(QString, stands);
        TTestDataModule m(QString(), kWaechterBuchung);
        TLeistKonten window;
        QVERIFY(window.LoadKonten(1));
        SqlRun(m.Conn(), other);
        const QString minibar = Zeile(m.Conn(), 1);
        const QString stay = Zeile(m.Conn(), 3);
        const int rows = Zeilen(m.Conn());
        TLeistKontoPos *stayPos = Position(window, 3);
        TLeistKontoPos *p = pos == 4 ? stayPos->UnterPosList.front().get() : Position(window, pos);
        QVERIFY(p);
        TLeistKonto *k = window.KontoList.front().get();
        AddLeistungHeute(*k, QStringLiteral("Sekt"), 30);
        if (mine == u"menge") {
            p->Menge = 2;
            p->Changed = true;
        } else {
            TLeistKontoPos *st = nullptr;
            QVERIFY(k->DeletePos(p, nullptr, st, false));
        }
        QVERIFY(!window.SaveKonten());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {said});
        QCOMPARE(Zeilen(m.Conn()), rows);
        QCOMPARE(Zeile(m.Conn(), shown), stands);
        QCOMPARE(Zeile(m.Conn(), 1), minibar);
        QCOMPARE(Zeile(m.Conn(), 3), stay);
        // The window keeps what was typed, and what it read: saved again, it is refused again.
        m.Env.Msgs().Clear();
        QVERIFY(!window.SaveKonten());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {said});
        QCOMPARE(Zeilen(m.Conn()), rows);
    }

    // Another desk changed a position this window did not touch: the window's save of another
    // one is stored, the other desk's change stays, and the next save of the window, which
    // still holds the old row of that position, does not write it either.
    void aPositionTheWindowDidNotTouchKeepsTheOtherDesksChange()
    {
        TTestDataModule m(QString(), kWaechterBuchung);
        TLeistKonten window;
        QVERIFY(window.LoadKonten(1));
        SqlRun(m.Conn(), QStringLiteral("update LEISTKONTO set LK_SUMME = 14 where LK_POS = 1"));
        TLeistKontoPos *zeitung = Position(window, 2);
        zeitung->Menge = 3;
        zeitung->Changed = true;
        QVERIFY(window.SaveKonten());
        zeitung->Menge = 4;
        zeitung->Changed = true;
        QVERIFY(window.SaveKonten());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(Zeile(m.Conn(), 1), QStringLiteral("1:14:1:Minibar:101"));
        QCOMPARE(Zeile(m.Conn(), 2), QStringLiteral("4:3:1:Zeitung:101"));
    }

    // What the window itself stored is what its next save compares: a position without text
    // and room, one with an amount that is no exact binary fraction, a regrouped stay and an
    // invoice mark are saved again and again without a refusal.
    void theWindowsOwnSavesFollowEachOther_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("stored without text and room")
            << "insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_LSTART, LK_MENGE, "
               "LK_SUMME, LK_STKZ) values (7, 1, 10, 0, 1, 5, 1)";
        QTest::newRow("stored with an empty text") << "insert into LEISTKONTO (LK_POS, LK_BUCHNR, "
                                                      "LK_RESNR, LK_LSTART, LK_MENGE, LK_SUMME, "
                                                      "LK_STKZ, LK_TEXT, LK_OBJTYP) values (7, 1, "
                                                      "10, 0, 1, 5, 1, '', '')";
    }
    void theWindowsOwnSavesFollowEachOther()
    {
        QFETCH(QString, row);
        TTestDataModule m(QString(), kWaechterBuchung + QStringList {row});
        TLeistKonten window;
        QVERIFY(window.LoadKonten(1));
        TLeistKonto *k = window.KontoList.front().get();
        TLeistKontoPos *leer = Position(window, 7);
        QVERIFY(leer);
        // A new one without text, posted and changed twice.
        TLeistKontoPos *neu = AddLeistungHeute(*k, QString(), 0.1);
        for (int round = 1; round <= 3; ++round) {
            leer->Menge = round + 1;
            leer->Changed = true;
            neu->Summe += 0.2;
            neu->Changed = true;
            TLeistKontoPos *stay = Position(window, 3);
            if (round == 2)
                k->ResolveUnterPos(stay, stay->UnterPosList.back().get());
            stay->Text = QStringLiteral("Aufenthalt %1").arg(round);
            stay->Changed = true;
            if (round == 3) {
                TLeistKontoPos *minibar = Position(window, 1);
                QVERIFY(minibar->SetAbgerechnet(true, 17, TDateTime::Today()));
                minibar->Changed = true;
                minibar->OnlyInvoiced = true;
            }
            QVERIFY2(window.SaveKonten(), qPrintable(m.Env.Msgs().Texts().join(u'\n')));
        }
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        QCOMPARE(Zeile(m.Conn(), 7).left(2), QStringLiteral("4:"));
        QCOMPARE(RaceScalar(m.Conn(), "select count(*) from LEISTKONTO where LK_OBERPOS = 3"), 1);
        QCOMPARE(RaceScalar(m.Conn(), "select LK_ABGERECHNETAUF from LEISTKONTO where LK_POS = 1"),
                 17);
        // Loaded anew by another window, all of it saves as well.
        TLeistKonten again;
        QVERIFY(again.LoadKonten(1));
        for (const auto &konto : again.KontoList)
            for (const auto &p : konto->PosList) {
                p->Changed = !p->Abgerechnet;
                for (const auto &u : p->UnterPosList)
                    u->Changed = true;
            }
        QVERIFY2(again.SaveKonten(), qPrintable(m.Env.Msgs().Texts().join(u'\n')));
    }

    // A save that adds, deletes, takes out or puts in a child of the stay without writing the
    // stay itself: its next save of the stay is stored, since it compares the children the
    // save left; and another desk's child added after that still refuses the save after it.
    void aParentsChildrenFollowTheSavesThatChangedThem_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("children"); // the stay's children once stored
        QTest::newRow("a night added") << "added" << 3;
        QTest::newRow("a night deleted") << "deleted" << 1;
        QTest::newRow("a night taken out") << "taken out" << 1;
        QTest::newRow("the Minibar put in") << "put in" << 3;
    }
    void aParentsChildrenFollowTheSavesThatChangedThem()
    {
        QFETCH(QString, change);
        QFETCH(int, children);
        TTestDataModule m(QString(), kWaechterBuchung);
        TLeistKonten window;
        QVERIFY(window.LoadKonten(1));
        TLeistKonto *k = window.KontoList.front().get();
        TLeistKontoPos *stay = Position(window, 3);
        if (change == u"added") {
            auto night = std::make_unique<TLeistKontoPos>();
            night->IsNew = true;
            night->OberPos = 3;
            night->LSTArt = LKA_LOGISOBJTYP;
            night->von = night->bis = TDateTime::Today();
            night->Menge = 1;
            night->Summe = 70;
            night->STKZ = 1;
            night->Text = QStringLiteral("Nacht");
            stay->UnterPosList.push_back(std::move(night));
        } else if (change == u"deleted") {
            TLeistKontoPos *st = nullptr;
            QVERIFY(k->DeletePos(stay->UnterPosList.back().get(), stay, st, false));
        } else if (change == u"taken out") {
            k->ResolveUnterPos(stay, stay->UnterPosList.back().get());
        } else {
            QVERIFY(AddUnterPosToOberPos(k, {Position(window, 1)}, stay, false));
        }
        // The stay's own row as stored: only its children change.
        stay->Changed = false;
        QVERIFY2(window.SaveKonten(), qPrintable(m.Env.Msgs().Texts().join(u'\n')));
        QCOMPARE(RaceScalar(m.Conn(), "select count(*) from LEISTKONTO where LK_OBERPOS = 3"),
                 children);
        stay->Text = QStringLiteral("Aufenthalt");
        stay->Changed = true;
        QVERIFY2(window.SaveKonten(), qPrintable(m.Env.Msgs().Texts().join(u'\n')));
        QCOMPARE(Zeile(m.Conn(), 3).section(u':', 3, 3), QStringLiteral("Aufenthalt"));

        SqlRun(m.Conn(),
               QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, "
                              "LK_OBERPOS, LK_LSTART, LK_SUMME, LK_TEXT) values (90, "
                              "1, 10, 3, 0, 0, 'Kinderbett')"));
        stay->Text = QStringLiteral("Logis");
        stay->Changed = true;
        QVERIFY(!window.SaveKonten());
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {LeistungenText(
                     QStringLiteral("Zur Position \"Aufenthalt\" der Buchung Nr. 1 wurden "
                                    "inzwischen in einem anderen Fenster oder an einem anderen "
                                    "Arbeitsplatz Unterpositionen hinzugefügt."))});
    }

    // Two windows read the account; A sets the Minibar's quantity to 2, B its price to 14.00,
    // B started at each statement of A's save: one of them is stored, the other refused with the
    // text, and the row holds the change of the one stored, never quantity 2 at 12.00 over B's
    // price. Both orders come: B before A's write, and B waiting for A's lock or write lock.
    void twoWindowsOnOnePositionStoreOneOfTheirChanges()
    {
        int points = 0;
        int aStored = 0;
        int bStored = 0;
        for (int n = 1;; ++n) {
            TTestDataModule m(QString(), kWaechterBuchung);
            TLeistKonten a, b;
            QVERIFY(a.LoadKonten(1));
            QVERIFY(b.LoadKonten(1));
            Position(a, 1)->Menge = 2;
            Position(a, 1)->Changed = true;
            Position(b, 1)->Summe = 14;
            Position(b, 1)->Changed = true;
            TInterleaving run(m.Conn());
            if (!run.Run(
                    n, [&] { return a.SaveKonten(); }, [&] { return b.SaveKonten(); }))
                break;
            ++points;
            QVERIFY2(run.SavedA != run.SavedB, qPrintable(QString::number(n)));
            (run.SavedA ? aStored : bStored)++;
            QCOMPARE(Zeile(m.Conn(), 1),
                     run.SavedA ? QStringLiteral("2:12:1:Minibar:101")
                                : QStringLiteral("1:14:1:Minibar:101"));
            // A worker's message is logged behind its kind.
            QCOMPARE(run.LosersMessages().size(), 1);
            QVERIFY(
                run.LosersMessages().front().endsWith(GeaendertText(QStringLiteral("Minibar"))));
            QCOMPARE(run.WinnersMessages(), QStringList());
        }
        QVERIFY(points > 2);
        QVERIFY(aStored > 0);
        QVERIFY(bStored > 0);
    }

    // Each save that writes positions, refused: its text says which save stored nothing, what
    // became of the position, read after the rollback, and what to do; a position gone, moved or
    // closed is not to be changed again.
    void theRefusalSaysWhatBecameOfThePosition_data()
    {
        QTest::addColumn<QString>("writer"); // "services" or "booking"
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<int>("pos"); // the window changes its quantity
        QTest::addColumn<QString>("said");
        const QString buchung = QStringLiteral("Die Buchung wurde nicht gespeichert. ");
        QTest::newRow("services: changed")
            << "services" << QStringList {"update LEISTKONTO set LK_SUMME = 14 where LK_POS = 1"}
            << 1
            << "Die Leistungen wurden nicht gespeichert. Die Position \"Minibar\" der Buchung "
               "Nr. 1 wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz "
               "geändert. Bitte laden Sie die Leistungen der Buchung neu und erfassen Sie Ihre "
               "Änderung erneut.";
        QTest::newRow("services: invoiced")
            << "services"
            << QStringList {"update LEISTKONTO set LK_ABGERECHNET = 1, LK_ABGERECHNETAUF = 17 "
                            "where LK_POS = 1"}
            << 1
            << "Die Leistungen wurden nicht gespeichert. Die Position \"Minibar\" der Buchung "
               "Nr. 1 wurde inzwischen mit der Rechnung Nr. 17 abgerechnet. Bitte laden Sie die "
               "Leistungen der Buchung neu.";
        // Invoiced on invoice 1 and cancelled since: by its cancellation invoice 2, or by a
        // counter-position in its account, which leaves invoice 1 standing.
        QTest::newRow("services: invoiced, then its invoice cancelled")
            << "services" << RechnungStorniert(1, 12, true) << 1
            << "Die Leistungen wurden nicht gespeichert. Die Position \"Minibar\" der Buchung "
               "Nr. 1 wurde inzwischen mit der Rechnung Nr. 1 abgerechnet und mit der "
               "Stornorechnung Nr. 2 storniert. Bitte laden Sie die Leistungen der Buchung neu.";
        QTest::newRow("services: invoiced, then cancelled by a counter-position")
            << "services" << RechnungStorniert(1, 12, false) << 1
            << "Die Leistungen wurden nicht gespeichert. Die Position \"Minibar\" der Buchung "
               "Nr. 1 wurde inzwischen mit der Rechnung Nr. 1 abgerechnet und storniert. Bitte "
               "laden Sie die Leistungen der Buchung neu.";
        QTest::newRow("services: cancelled")
            << "services" << QStringList {"update LEISTKONTO set LK_STORNIERT = 1 where LK_POS = 1"}
            << 1
            << "Die Leistungen wurden nicht gespeichert. Die Position \"Minibar\" der Buchung "
               "Nr. 1 wurde inzwischen storniert. Bitte laden Sie die Leistungen der Buchung neu.";
        QTest::newRow("services: moved")
            << "services"
            << QStringList {"update LEISTKONTO set LK_BUCHNR = 2, LK_VONBUCHNR = 2 "
                            "where LK_POS = 1"}
            << 1
            << "Die Leistungen wurden nicht gespeichert. Die Position \"Minibar\" der Buchung "
               "Nr. 1 wurde inzwischen auf die Buchung Nr. 2 umgebucht. Bitte laden Sie die "
               "Leistungen der Buchung neu.";
        QTest::newRow("services: deleted with its booking")
            << "services"
            << QStringList {"delete from LEISTKONTO", "delete from BUCH where BUCH_NR = 1"} << 1
            << "Die Leistungen wurden nicht gespeichert. Die Position \"Minibar\" wurde "
               "inzwischen mit der Buchung Nr. 1 gelöscht. Bitte laden Sie die Leistungen der "
               "Buchung neu.";
        QTest::newRow("booking: changed")
            << "booking" << QStringList {"update LEISTKONTO set LK_TEXT = 'Bar' where LK_POS = 1"}
            << 1
            << buchung
                + "Die Position \"Minibar\" der Buchung Nr. 1 wurde inzwischen in einem anderen "
                  "Fenster oder an einem anderen Arbeitsplatz geändert. Bitte laden Sie die "
                  "Buchung neu und geben Sie Ihre Änderung erneut ein.";
        QTest::newRow("booking: invoiced")
            << "booking"
            << QStringList {"update LEISTKONTO set LK_ABGERECHNET = 1, LK_ABGERECHNETAUF = 18 "
                            "where LK_POS = 3"}
            << 3
            << buchung
                + "Die Position \"Logis\" der Buchung Nr. 1 wurde inzwischen mit der Rechnung "
                  "Nr. 18 abgerechnet. Bitte laden Sie die Buchung neu.";
        QTest::newRow("booking: invoiced, then its invoice cancelled")
            << "booking" << RechnungStorniert(1, 12, true) << 1
            << buchung
                + "Die Position \"Minibar\" der Buchung Nr. 1 wurde inzwischen mit der Rechnung "
                  "Nr. 1 abgerechnet und mit der Stornorechnung Nr. 2 storniert. Bitte laden Sie "
                  "die Buchung neu.";
        QTest::newRow("booking: deleted")
            << "booking" << QStringList {"delete from LEISTKONTO where LK_POS = 2"} << 2
            << buchung
                + "Die Position \"Zeitung\" der Buchung Nr. 1 wurde inzwischen gelöscht. Bitte "
                  "laden Sie die Buchung neu.";
        QTest::newRow("booking: a sub-position added")
            << "booking"
            << QStringList {"insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, LK_OBERPOS, "
                            "LK_LSTART, LK_SUMME, LK_TEXT) values (9, 1, 10, 3, 0, 0, "
                            "'Kinderbett')"}
            << 3
            << buchung
                + "Zur Position \"Logis\" der Buchung Nr. 1 wurden inzwischen in einem anderen "
                  "Fenster oder an einem anderen Arbeitsplatz Unterpositionen hinzugefügt. Bitte "
                  "laden Sie die Buchung neu und geben Sie Ihre Änderung erneut ein.";
    }
    void theRefusalSaysWhatBecameOfThePosition()
    {
        QFETCH(QString, writer);
        QFETCH(QStringList, other);
        QFETCH(int, pos);
        QFETCH(QString, said);
        TTestDataModule m(QString(), kWaechterBuchung);
        TBuchung buchung;
        std::unique_ptr<TLeistKonten> services;
        TLeistKonten *window = nullptr;
        if (writer == u"booking") {
            QVERIFY(buchung.LoadBuchung(1));
            buchung.Konten = std::make_unique<TLeistKonten>();
            window = buchung.Konten.get();
        } else {
            services = std::make_unique<TLeistKonten>();
            window = services.get();
        }
        QVERIFY(window->LoadKonten(1));
        for (const QString &sql : std::as_const(other))
            SqlRun(m.Conn(), sql);
        const int rows = Zeilen(m.Conn());
        TLeistKontoPos *p = Position(*window, pos);
        QVERIFY(p);
        p->Menge = p->Menge + 1;
        p->Changed = true;
        QVERIFY(writer == u"booking" ? !buchung.SaveBuchung() : !window->SaveKonten());
        QCOMPARE(m.Env.Msgs().Texts(), QStringList {said});
        QCOMPARE(Zeilen(m.Conn()), rows);
        QCOMPARE(DDBasic->InTransaction(), false);
    }

    // The window or action the save was started from speaks, not the saves inside it, and a save
    // that takes payments with its positions adds that they were not booked either.
    void theRefusalTakesTheWindowsWordsAndWhatTheSaveAdds()
    {
        TTestDataModule m(QString(), kWaechterBuchung);
        TLeistKonten window;
        QVERIFY(window.LoadKonten(1));
        SqlRun(m.Conn(), QStringLiteral("update LEISTKONTO set LK_SUMME = 14 where LK_POS = 1"));
        Position(window, 1)->Menge = 2;
        Position(window, 1)->Changed = true;
        const TPositionsAbweisung worte(QStringLiteral("Die Rechnung wurde nicht gespeichert."),
                                        QStringLiteral("Bitte klicken Sie auf \"Verwerfen\"."),
                                        QStringLiteral("Bitte klicken Sie auf \"Verwerfen\" und "
                                                       "dann auf \"Neu\"."));
        const TPositionenNachsatz nachsatz(
            [] { return QStringLiteral(" Die Zahlung wurde nicht gebucht."); });
        QVERIFY(!worte.Abgewiesen());
        QVERIFY(!window.SaveKonten());
        QVERIFY(worte.Abgewiesen());
        QCOMPARE(m.Env.Msgs().Texts(),
                 QStringList {"Die Rechnung wurde nicht gespeichert. Die Zahlung wurde nicht "
                              "gebucht. Die Position \"Minibar\" der Buchung Nr. 1 wurde "
                              "inzwischen in einem anderen Fenster oder an einem anderen "
                              "Arbeitsplatz geändert. Bitte klicken Sie auf \"Verwerfen\" und "
                              "dann auf \"Neu\"."});
    }
};

QTEST_GUILESS_MAIN(TestPositionsWaechter)
#include "tst_positionswaechter.moc"
