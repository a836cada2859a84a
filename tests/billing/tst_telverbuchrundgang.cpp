#include "billing/dvrexchange.h"
#include "billing/telverbuchung.h"
#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/core/ansitext.h"
#include "foundation/dictionary/ddbasic.h"
#include "tkrelaypeerrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

GASTRION_DB_TEST

namespace {

// The booking rooms and customers, with extension 11 ringing in room 101, calls on service 40
// at 0.12 a unit, and the till's restaurant sales (19 %) on service 60.
QStringList WalkSetup()
{
    return kBookingSetup
        + QStringList {
            "insert into LEISTUNG (LST_NR, LST_BEZ) values (40, 'Telefon')",
            "insert into LEISTUNG (LST_NR, LST_BEZ) values (60, 'Restaurant')",
            "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LSTNR, PRST_VGPREIS, PRST_RYTHM, "
            "PRST_STEUERKZ) values (1, 'STANDARD', 40, 0.12, 1, 1)",
            "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_LSTNR, PRST_VGPREIS, PRST_RYTHM, "
            "PRST_STEUERKZ) values (2, 'STANDARD', 60, 10, 1, 1)",
            "insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, "
            "MWST_TEXT) values (1, '2007-01-01 00:00:00.000', 19, 1, '19 %')",
            "insert into TELZUORD (TZ_NEBENST, TZ_OBJNR, TZ_LSTNR) values (11, 101, 0)",
            "insert into TELCONF (TC_ANLAGE, TC_AN, TC_LSTNR, TC_ZEITZEIGEN) values (0, 1, 40, 0)",
        };
}

QStringList WalkFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return FromAnsi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// "service|quantity|sum|text" of each live position of the reservation.
QStringList WalkPositions(int resNr)
{
    QStringList out;
    auto q = DDBasic->NewQuery(QStringLiteral(
        "select LK_LSTNR, LK_MENGE, LK_SUMME, LK_TEXT from LEISTKONTO where LK_DATASTORNO <> 1 "
        "and LK_RESNR = :R order by LK_LSTNR, LK_POS"));
    q->SetParam(QStringLiteral("R"), resNr);
    for (q->Open(); !q->Eof(); q->Next())
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(q->AsInteger(QStringLiteral("LK_LSTNR")))
                   .arg(q->AsInteger(QStringLiteral("LK_MENGE")))
                   .arg(q->AsFloat(QStringLiteral("LK_SUMME")), 0, 'f', 2)
                   .arg(q->AsString(QStringLiteral("LK_TEXT")));
    return out;
}

} // namespace

// A guest's stay through the program's link, with the stand-in telephone partner and a till
// folder: check-in, a call and a bar bill posted when the booking is opened, check-out.
class TestTelVerbuchRundgang : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void cleanup() { SetTelVerbuch(nullptr); }

    void stay()
    {
        TTestDataModule m(QString(), WalkSetup());
        QTemporaryDir till;
        TKasseIni ini;
        ini.Aktiv = true;
        ini.Verzeichnis = till.path();
        ini.Leistung[1] = 60;
        TTKRelay_AccountRec call;
        call.DatumZeit = TDateTime::Now().days();
        call.Teilnehmer = 11;
        call.Einheiten = 5;
        call.Rufnummer = QStringLiteral("0891234567");
        TRelayPeerRun peer(QStringLiteral("normal"), QList<TTKRelay_AccountRec> {call});
        SetTelVerbuch(std::make_unique<TTelVerbuchung>(
            std::make_unique<TTKRelayIntf>(peer.Socket()), std::make_unique<TDVRExchange>(ini)));
        const QString out = QDir(till.path()).filePath(QStringLiteral("DV3CASH.OUT"));

        // Booked and checked in: the partner hears of the room under the guest's name, the
        // till sees the room occupied.
        TBuchung b;
        b.KndNr = 1;
        auto r = std::make_unique<TReserv>();
        r->ObjTyp = QStringLiteral("DZ");
        r->ObjNr = 101;
        r->von = TDateTime::Today();
        r->bis = TDateTime::Today().addDays(2);
        r->Details.First()->von = r->von;
        r->Details.First()->AnzErw = 1;
        TReserv *res = r.get();
        b.ReservList.push_back(std::move(r));
        auto g = std::make_unique<TGast>();
        g->KndNr = 2;
        g->Res = res;
        g->von = res->von;
        g->bis = res->bis;
        b.GastList.push_back(std::move(g));
        QVERIFY(b.SaveBuchung());
        QVERIFY(peer.Log().isEmpty());
        QVERIFY(b.CheckInRes(res, res->von));
        QVERIFY(b.SaveBuchung());
        QCOMPARE(peer.Log(), QStringList {S("9002 11 Erika Gast")});
        const QString line = QStringLiteral("\"%1\";\"\";\"Gast, Erika\"").arg(res->Nr);
        QCOMPARE(WalkFile(out), QStringList {line});

        // The till charges the room; opening the booking fetches the call and posts both.
        QFile in(QDir(till.path()).filePath(QStringLiteral("DV3CASH.IN")));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(QStringLiteral("%1;7;%2;12:30;a;b;c;19;d;23,80;e;f;g\r\n")
                     .arg(res->Nr)
                     .arg(TDateTime::Today().date().toString(QStringLiteral("dd.MM.yyyy")))
                     .toLatin1());
        in.close();
        TBuchung opened;
        QVERIFY(opened.LoadBuchung(b.Nr));
        QCOMPARE(peer.Log().count(QStringLiteral("9001")), 2);
        QCOMPARE(WalkPositions(res->Nr),
                 (QStringList {S("40|5|0.60|Tel. "), S("60|1|23.80|Restaurant #7")}));
        QVERIFY(!in.exists());
        QVERIFY(m.Env.Msgs().Texts().isEmpty());

        // Checked out: the extension goes off and the till no longer sees the room.
        TReserv *stored = opened.ReservList.front().get();
        QVERIFY(opened.CheckOutRes(stored, stored->bis));
        QVERIFY(opened.SaveBuchung());
        QCOMPARE(peer.Log().last(), QStringLiteral("9003 11"));
        QVERIFY(WalkFile(out).isEmpty());
        QVERIFY(QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestTelVerbuchRundgang)
#include "tst_telverbuchrundgang.moc"
