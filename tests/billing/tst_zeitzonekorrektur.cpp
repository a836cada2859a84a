#include "billing/exportzeilen.h"
#include "billing/kasse.h"
#include "billing/kassenuhr.h"
#include "billing/zeitzonekorrektur.h"
#include "common/interleaving.h"
#include "common/processzone.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/zahlungen.h"
#include "masterdata/lookuptables.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

GASTRION_DB_TEST

namespace {

// The tests' own hotel zone, recorded again after each case.
const QString kZkHotel = QStringLiteral("Europe/Berlin");
// A day apart on the wall clock at every hour of the year: 14 hours ahead of UTC and 11
// behind, neither with summer time.
const QString kZkVorn = QStringLiteral("Pacific/Kiritimati");
const QString kZkHinten = QStringLiteral("Pacific/Pago_Pago");

// Now on the wall clock of zone.
TDateTime ZkJetztIn(const QString &zone)
{
    return TDateTime::fromQDateTime(
        QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(zone.toUtf8())));
}

// A stored moment of zone alt's wall clock on zone neu's.
TDateTime ZkUmgerechnet(const TDateTime &t, const QString &alt, const QString &neu)
{
    const QDateTime there(t.date(), t.time(), QTimeZone(alt.toUtf8()));
    return TDateTime::fromQDateTime(there.toTimeZone(QTimeZone(neu.toUtf8())));
}

QString ZkZeit(const TDateTime &t)
{
    return t.toString(u"dd.MM.yyyy hh:mm:ss.zzz");
}

// The hotel's zone recorded as zone until the guard ends.
auto ZkZone(const QSqlDatabase &cn, const QString &zone)
{
    HotelZone::Record(cn, zone);
    return qScopeGuard([cn] { HotelZone::Record(cn, kZkHotel); });
}

// Invoice nr of customer 1, printed where fest.
void ZkRechnung(int nr, bool fest)
{
    auto q = DDBasic->NewCommand(QStringLiteral(
        "insert into RECHNUNG (R_NR, R_KNDNR, R_DATUM, R_FEST) values (:NR, 1, :DATUM, :FEST)"));
    q->SetParam(QStringLiteral("NR"), nr);
    q->SetParam(QStringLiteral("DATUM"), RowValue(TDateTime::Today()));
    q->SetParam(QStringLiteral("FEST"), fest ? 1 : 0);
    q->ExecSQL();
}

// A cash receipt of betrag on invoice rnr at desk 1, taken now.
bool ZkZahlung(int rnr, double betrag, const QString &zweck)
{
    TZahlungen set;
    set.RechNr = rnr;
    TZahlungsPos z;
    z.Typ = Z_EINNAHME;
    z.Kasse = 1;
    z.RNr = rnr;
    z.ZahlArt = 1;
    z.Betrag = z.FWBetrag = betrag;
    z.Wrg = QStringLiteral("EUR");
    z.Zweck = zweck;
    z.Jetzt = true;
    set.Liste.push_back(z);
    return set.AppendNew();
}

// An open movement of desk 1 dated at (day 0: no time), as a day chosen in the payment window
// dates it: a deposit of betrag, its lead currency wrg.
void ZkBewegung(const QString &zweck, const TDateTime &at,
                const QString &wrg = QStringLiteral("EUR"), double betrag = 10)
{
    auto q = DDBasic->NewCommand(QStringLiteral(
        "insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_ZWECK, Z_BETRAG, "
        "Z_FWBETRAG, Z_WRG) values (2, :ZEIT, 1, 1, :ZWECK, :BETRAG, :BETRAG2, :WRG)"));
    q->SetParam(QStringLiteral("ZEIT"), RowValue(at));
    q->SetParam(QStringLiteral("ZWECK"), zweck);
    q->SetParam(QStringLiteral("BETRAG"), betrag);
    q->SetParam(QStringLiteral("BETRAG2"), betrag);
    q->SetParam(QStringLiteral("WRG"), wrg);
    q->ExecSQL();
}

// Closes the movement of zweck by a closing long since made.
void ZkAbgeschlossen(const QString &zweck)
{
    auto q = DDBasic->NewCommand(
        QStringLiteral("update ZAHLUNG set Z_ABSCHLUSS = '{11111111-1111-1111-1111-111111111111}' "
                       "where Z_ZWECK = :ZWECK"));
    q->SetParam(QStringLiteral("ZWECK"), zweck);
    q->ExecSQL();
}

TDateTime ZkZeitOf(const QString &zweck)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select Z_ZEITPUNKT from ZAHLUNG where Z_ZWECK = :ZWECK"));
    q->SetParam(QStringLiteral("ZWECK"), zweck);
    q->Open();
    return q->AsDateTime(QStringLiteral("Z_ZEITPUNKT"));
}

// The amounts the payment export takes on day, sorted.
QList<double> ZkExport(const QDate &day)
{
    const TDateTime von = TDateTime::fromDate(day);
    TExportZahlungsLeser leser(von, von.addDays(1));
    QList<double> betraege;
    TExportZahlung z;
    while (leser.Next(z))
        betraege << z.Betrag;
    std::sort(betraege.begin(), betraege.end());
    return betraege;
}

// Desk 1's row, its moments as text.
QString ZkKasse()
{
    TKassenStand s;
    if (!Kasse::LoadStand(1, s))
        return QString();
    return QStringLiteral("%1 %2 %3").arg(s.Offen).arg(ZkZeit(s.OffenSeit), ZkZeit(s.AbschlussAm));
}

bool ZkIn(const TDateTime &t, const TDateTime &von, const TDateTime &bis)
{
    return t >= von && t <= bis;
}

// The correction on the calling thread's connection; a failure is said in fehler.
bool ZkKorrigieren(const QString &zone, TZeitzonenKorrektur &k, QString &fehler)
{
    try {
        return Kasse::ZeitzoneKorrigieren(DDBasic->Connection(), zone, k);
    } catch (const std::exception &e) {
        fehler = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace

class tst_ZeitzoneKorrektur : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    // The desks dated a day ahead of the hotel's clock, or a day behind, by a zone recorded by
    // mistake; the administrator corrects it. With every desk closed the desk's moments and
    // its open movements go to the new zone's wall clock: the next opening, payment and
    // closing are dated on it, the closing holds the carried movement, and the day's export
    // holds the new day's cash. With a desk open nothing changes.
    void aCorrectionKeepsTheCashOnTheHotelsDay_data()
    {
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QString>("neu");
        QTest::addColumn<bool>("offen");
        QTest::newRow("a day back, desks closed") << kZkVorn << kZkHinten << false;
        QTest::newRow("a day ahead, desks closed") << kZkHinten << kZkVorn << false;
        QTest::newRow("a day back, a desk open") << kZkVorn << kZkHinten << true;
        QTest::newRow("a day ahead, a desk open") << kZkHinten << kZkVorn << true;
    }
    void aCorrectionKeepsTheCashOnTheHotelsDay()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(QString, alt);
        QFETCH(QString, neu);
        QFETCH(bool, offen);
        TTestDataModule m;
        auto zone = ZkZone(m.Conn(), alt);
        ZkRechnung(1, true);

        // The shift on the mistaken zone's clock.
        QVERIFY(Kasse::Oeffnen(1));
        QVERIFY(ZkZahlung(1, 40, QStringLiteral("erste")));
        TKassenAbschluss erster;
        if (!offen) {
            QVERIFY(Kasse::Abschliessen(1, erster));
            // Cancelled on the closed desk: open until the next closing.
            TZahlungen bezahlt;
            QVERIFY(bezahlt.LoadAll(1));
            TZahlungen storno;
            storno.AssignZahlungen(bezahlt, true);
            storno.Liste.front().Zweck = QStringLiteral("storno");
            QVERIFY(storno.AppendNew());
        }
        const QString kasseVorher = ZkKasse();
        const TDateTime erste = ZkZeitOf(QStringLiteral("erste"));
        const TDateTime stornoAlt = offen ? TDateTime() : ZkZeitOf(QStringLiteral("storno"));

        TZeitzonenKorrektur k;
        QCOMPARE(Kasse::ZeitzoneKorrigieren(m.Conn(), neu, k), !offen);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        if (offen) {
            QCOMPARE(k.OffeneKassen, QStringList {QStringLiteral("1 (Rezeption)")});
            QCOMPARE(k.OffenText(),
                     QStringLiteral(
                         "Die Kasse 1 (Rezeption) ist eröffnet; die Zeitzone des Hotels wurde "
                         "nicht geändert, denn die Fenster einer offenen Schicht halten deren "
                         "Eröffnung nach der bisherigen Uhr. Schließen Sie alle Kassen ab und "
                         "rufen Sie danach \"gastrion-admin zeitzone %1\" noch einmal auf. Jeder "
                         "Arbeitsplatz kann eine Kasse abschließen: unter \"Optionen\" → "
                         "\"Rezeptionskasse wählen...\" die Kasse wählen und sie unter "
                         "\"Buchungen\" → \"Rezeptionskasse\" mit \"Kassenabschluß\" "
                         "abschließen.")
                         .arg(neu));
            QCOMPARE(HotelZone::Recorded(m.Conn()), alt);
            QCOMPARE(ZkKasse(), kasseVorher);
            QCOMPARE(ZkZeitOf(QStringLiteral("erste")), erste);
            return;
        }
        QCOMPARE(HotelZone::Recorded(m.Conn()), neu);
        QCOMPARE(k.AlteZone, alt);
        QVERIFY(k.AlteFestgelegt);
        // The closed shift's movement stays as its closing counted it; the open one is carried.
        QCOMPARE(ZkZeitOf(QStringLiteral("erste")), erste);
        const TDateTime stornoNeu = ZkUmgerechnet(stornoAlt, alt, neu);
        QCOMPARE(ZkZeit(ZkZeitOf(QStringLiteral("storno"))), ZkZeit(stornoNeu));
        QCOMPARE(int(k.Bewegungen.size()), 1);
        QCOMPARE(k.Bewegungen[0].Alt, stornoAlt);
        QCOMPARE(k.Bewegungen[0].Neu, stornoNeu);
        QCOMPARE(k.Tage,
                 (QList<QDate> {std::min(stornoAlt.date(), stornoNeu.date()),
                                std::max(stornoAlt.date(), stornoNeu.date())}));
        TKassenStand stand;
        QVERIFY(Kasse::LoadStand(1, stand));
        QCOMPARE(ZkZeit(stand.AbschlussAm), ZkZeit(ZkUmgerechnet(erster.Abschluss, alt, neu)));
        const QStringList zeilen = k.Zeilen();
        QCOMPARE(zeilen.value(0),
                 QStringLiteral("Zeitzone des Hotels: bisher \"%1\", jetzt \"%2\". Die Kassen "
                                "datieren von nun an nach ihr.")
                     .arg(alt, neu));
        QVERIFY2(zeilen.join(u'\n').contains(
                     QStringLiteral("  Kasse 1, Einnahme über -40,00 EUR, Rechnung 1 (storno): ")),
                 qPrintable(zeilen.join(u'\n')));
        // How many were open, the open movements' days, then the closed shift's payment,
        // which keeps its day.
        QCOMPARE(zeilen.size(), 7);
        QCOMPARE(zeilen.value(3),
                 QStringLiteral("Offene Bewegungen: 1, davon umgeschrieben: 1, ihre Zeit "
                                "behalten: keine."));
        QVERIFY2(zeilen.value(4).startsWith(QStringLiteral(
                     "Bewegungen liegen jetzt auf einem anderen Tag als bisher: Erstellen Sie "
                     "die Exporte der Tage ")),
                 qPrintable(zeilen.value(4)));
        QVERIFY2(zeilen.value(5).startsWith(
                     QStringLiteral("Abgeschlossene Bewegungen behalten ihre Zeit.")),
                 qPrintable(zeilen.value(5)));
        QCOMPARE(
            zeilen.value(6),
            QStringLiteral("  %1 (nach der neuen Zeitzone %2): 1 Einnahme über 40,00 EUR")
                .arg(erste.date().toString(QStringLiteral("dd.MM.yyyy")),
                     ZkUmgerechnet(erste, alt, neu).date().toString(QStringLiteral("dd.MM.yyyy"))));

        // The next shift on the new zone's clock, its closing holding the carried movement.
        const TDateTime vorher = ZkJetztIn(neu);
        QVERIFY(Kasse::Oeffnen(1, &stand));
        QVERIFY(ZkZahlung(1, 25, QStringLiteral("zweite")));
        TKassenAbschluss zweiter;
        QVERIFY(Kasse::Abschliessen(1, zweiter));
        const TDateTime nachher = ZkJetztIn(neu);
        QCOMPARE(m.Env.Msgs().Texts(), QStringList());
        for (const TDateTime &t :
             {stand.OffenSeit, ZkZeitOf(QStringLiteral("zweite")), zweiter.Abschluss})
            QVERIFY2(ZkIn(t, vorher, nachher), qPrintable(ZkZeit(t)));
        QCOMPARE(zweiter.Eroeffnung, stand.OffenSeit);
        QCOMPARE(zweiter.Bewegungen, 2);
        QCOMPARE(zweiter.Offen.Anzahl, 0);
        // The hotel's day holds its cash; the mistaken clock's day keeps the closed shift's.
        QCOMPARE(ZkExport(vorher.date()), (QList<double> {-40, 25}));
        QCOMPARE(ZkExport(erste.date()), QList<double> {40});
    }

    // The correction locks the desks before it looks whether one is open: an opening another
    // workstation makes at any of its statements either comes first, and the correction
    // changes nothing, or waits for it and is dated on the new zone's clock, never raised to
    // the old zone's closing a day ahead.
    void anOpeningAtAnyStatementOfTheCorrection()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        int n = 1, korrigiert = 0, abgewiesen = 0;
        for (;; ++n) {
            TTestDataModule m;
            auto zone = ZkZone(m.Conn(), kZkVorn);
            QVERIFY(Kasse::Oeffnen(1));
            TKassenAbschluss abschluss;
            QVERIFY(Kasse::Abschliessen(1, abschluss));
            const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
            TInterleaving race(observer);
            TZeitzonenKorrektur k;
            const std::function<bool()> korrigieren
                = [&] { return Kasse::ZeitzoneKorrigieren(DDBasic->Connection(), kZkHinten, k); };
            const std::function<bool()> oeffnen = [&] { return Kasse::Oeffnen(1); };
            const TDateTime vorher = ZkJetztIn(kZkHinten);
            if (!race.Run(n, korrigieren, oeffnen))
                break;
            const QString at = QStringLiteral("statement %1").arg(n);
            QVERIFY2(race.SavedB, qPrintable(at));
            TKassenStand stand;
            QVERIFY(Kasse::LoadStand(1, stand));
            QVERIFY2(stand.Offen, qPrintable(at));
            const QString recorded = HotelZone::Recorded(m.Conn());
            QCOMPARE(recorded, race.SavedA ? kZkHinten : kZkVorn);
            if (race.SavedA)
                QVERIFY2(ZkIn(stand.OffenSeit, vorher, ZkJetztIn(kZkHinten)),
                         qPrintable(at + u' ' + ZkZeit(stand.OffenSeit)));
            else
                QCOMPARE(k.OffeneKassen, QStringList {QStringLiteral("1 (Rezeption)")});
            QVERIFY2(stand.OffenSeit >= stand.AbschlussAm, qPrintable(at));
            ++(race.SavedA ? korrigiert : abgewiesen);
            if (QTest::currentTestFailed()) {
                qWarning("statement %d", n);
                return;
            }
        }
        QVERIFY(korrigiert > 0 && abgewiesen > 0);
    }

    // Another workstation stores a new desk and opens it at any statement of the correction:
    // either the correction sees it open and changes nothing, or the new desk waits and is
    // opened on the new zone's clock; the window that opened it closes it afterwards.
    void aNewDeskOpenedAtAnyStatementOfTheCorrection()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        int n = 1, korrigiert = 0, abgewiesen = 0;
        for (;; ++n) {
            TTestDataModule m;
            auto zone = ZkZone(m.Conn(), kZkVorn);
            const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
            TInterleaving race(observer);
            TZeitzonenKorrektur k;
            QString fehler;
            TKassenStand geoeffnet;
            const std::function<bool()> korrigieren
                = [&] { return ZkKorrigieren(kZkHinten, k, fehler); };
            const std::function<bool()> anlegen = [&] {
                TKasseAccess desk;
                desk.InitData();
                desk.FieldValues.SetValue(QStringLiteral("KS_NR"), 2);
                desk.FieldValues.SetValue(QStringLiteral("KS_BEZ"), QStringLiteral("Bar"));
                return desk.Insert() && Kasse::Oeffnen(2, &geoeffnet);
            };
            const TDateTime vorher = ZkJetztIn(kZkHinten);
            if (!race.Run(n, korrigieren, anlegen))
                break;
            const QString at = QStringLiteral("statement %1").arg(n);
            QVERIFY2(fehler.isEmpty(), qPrintable(at + u' ' + fehler));
            QVERIFY2(race.SavedB, qPrintable(at));
            QCOMPARE(HotelZone::Recorded(m.Conn()), race.SavedA ? kZkHinten : kZkVorn);
            if (race.SavedA)
                QVERIFY2(ZkIn(geoeffnet.OffenSeit, vorher, ZkJetztIn(kZkHinten)),
                         qPrintable(at + u' ' + ZkZeit(geoeffnet.OffenSeit)));
            else
                QCOMPARE(k.OffeneKassen, QStringList {QStringLiteral("2 (Bar)")});
            // The window holds the opening it made; its closing is not refused.
            TKassenAbschluss abschluss;
            QVERIFY2(Kasse::Abschliessen(2, abschluss, geoeffnet.OffenSeit), qPrintable(at));
            QCOMPARE(m.Env.Msgs().Texts(), QStringList());
            ++(race.SavedA ? korrigiert : abgewiesen);
            if (QTest::currentTestFailed()) {
                qWarning("statement %d", n);
                return;
            }
        }
        QVERIFY(korrigiert > 0 && abgewiesen > 0);
    }

    // Two corrections at once on a database without desks, or a correction and a zone recorded
    // as create, upgrade and the restore record it: the second waits for the first and carries
    // from its zone; neither fails.
    void twoCorrectionsAtOnceWithoutDesks_data()
    {
        QTest::addColumn<bool>("record");
        QTest::newRow("two corrections") << false;
        QTest::newRow("a zone recorded and a correction") << true;
    }
    void twoCorrectionsAtOnceWithoutDesks()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(bool, record);
        for (int n = 1;; ++n) {
            TTestDataModule m(QString(), {QStringLiteral("delete from KASSE")});
            auto zone = ZkZone(m.Conn(), kZkVorn);
            const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
            TInterleaving race(observer);
            TZeitzonenKorrektur ka, kb;
            QString fehlerA, fehlerB;
            const std::function<bool()> a = [&] {
                if (!record)
                    return ZkKorrigieren(kZkHinten, ka, fehlerA);
                const QSqlDatabase cn = DDBasic->Connection();
                Kasse::UnterZonenSperre(cn, [&] {
                    ka.AlteZone = HotelZone::Recorded(cn);
                    HotelZone::Record(cn, kZkHinten);
                });
                return true;
            };
            const std::function<bool()> b
                = [&] { return ZkKorrigieren(QStringLiteral("Asia/Tokyo"), kb, fehlerB); };
            if (!race.Run(n, a, b))
                break;
            const QString at = QStringLiteral("statement %1").arg(n);
            QVERIFY2(fehlerA.isEmpty() && fehlerB.isEmpty(),
                     qPrintable(at + u' ' + fehlerA + u' ' + fehlerB));
            QVERIFY2(race.SavedA && race.SavedB, qPrintable(at));
            // Each carried from the zone the other left, in the order they ran.
            const QString tokyo = QStringLiteral("Asia/Tokyo");
            const bool bZuletzt = kb.AlteZone == kZkHinten;
            QCOMPARE(bZuletzt ? ka.AlteZone : kb.AlteZone, kZkVorn);
            QCOMPARE(bZuletzt ? kb.AlteZone : ka.AlteZone, bZuletzt ? kZkHinten : tokyo);
            QCOMPARE(HotelZone::Recorded(m.Conn()), bZuletzt ? tokyo : kZkHinten);
            if (QTest::currentTestFailed()) {
                qWarning("statement %d", n);
                return;
            }
        }
    }

    // After a correction with every desk closed, the closed movements of the last 31 days that
    // lie on another day in the new zone are named per day, type and currency with their count
    // and sum; they keep their time. Older ones and ones on the same day are not named.
    void closedMovementsOnAnotherDayAreNamed_data()
    {
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QString>("neu");
        QTest::addColumn<bool>("genannt");
        QTest::newRow("a day back") << kZkVorn << kZkHinten << true;
        QTest::newRow("a day ahead") << kZkHinten << kZkVorn << true;
        QTest::newRow("the same clock")
            << QStringLiteral("Europe/Berlin") << QStringLiteral("Europe/Paris") << false;
    }
    void closedMovementsOnAnotherDayAreNamed()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(QString, alt);
        QFETCH(QString, neu);
        QFETCH(bool, genannt);
        TTestDataModule m;
        auto zone = ZkZone(m.Conn(), alt);
        ZkRechnung(1, false);
        // Closed long ago: a deposit of 20 days back, and one of 40, older than is named.
        const TDateTime jetzt = ZkJetztIn(alt);
        for (const auto &[zweck, tage] : {std::pair {"vor20", 20}, std::pair {"vor40", 40}}) {
            ZkBewegung(QString::fromLatin1(zweck),
                       TDateTime::fromDate(jetzt.date().addDays(-tage), QTime(12, 0)));
            ZkAbgeschlossen(QString::fromLatin1(zweck));
        }
        QVERIFY(Kasse::Oeffnen(1));
        QVERIFY(ZkZahlung(1, 40, QStringLiteral("erste")));
        QVERIFY(ZkZahlung(1, 25.5, QStringLiteral("zweite")));
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        QMap<QString, TDateTime> vorher;
        for (const QString &zweck : {QStringLiteral("vor20"), QStringLiteral("vor40"),
                                     QStringLiteral("erste"), QStringLiteral("zweite")})
            vorher[zweck] = ZkZeitOf(zweck);

        TZeitzonenKorrektur k;
        QVERIFY(Kasse::ZeitzoneKorrigieren(m.Conn(), neu, k));
        QCOMPARE(k.GeschlosseneFehler, QString());
        for (auto it = vorher.cbegin(); it != vorher.cend(); ++it)
            QCOMPARE(ZkZeitOf(it.key()), it.value());
        // What is expected: the movements named by stored day, new day and type.
        QMap<QString, QPair<int, double>> erwartet;
        const auto tag = [](const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); };
        for (const auto &[zweck, typ, betrag] : {std::tuple {QStringLiteral("vor20"), 2, 10.0},
                                                 std::tuple {QStringLiteral("erste"), 0, 40.0},
                                                 std::tuple {QStringLiteral("zweite"), 0, 25.5}}) {
            const TDateTime t = vorher[zweck];
            const QDate n = ZkUmgerechnet(t, alt, neu).date();
            QCOMPARE(n != t.date(), genannt);
            if (!genannt)
                continue;
            auto &e = erwartet[QStringLiteral("%1 %2 %3").arg(tag(t.date()), tag(n)).arg(typ)];
            ++e.first;
            e.second += betrag;
        }
        QMap<QString, QPair<int, double>> gelesen;
        for (const TZeitzonenTag &t : k.Geschlossene) {
            QCOMPARE(t.Wrg, QStringLiteral("EUR"));
            gelesen[QStringLiteral("%1 %2 %3").arg(tag(t.Alt), tag(t.Neu)).arg(t.Typ)]
                = {t.Anzahl, t.Summe};
        }
        QCOMPARE(gelesen, erwartet);

        const QStringList zeilen = k.Zeilen();
        const QString offen = QStringLiteral(
            "Die Zeiten der Kassen (letzte Eröffnung und letzter Abschluss) sind auf die Uhr der "
            "neuen Zeitzone umgeschrieben; offene Bewegungen gab es keine.");
        if (!genannt) {
            QCOMPARE(zeilen.size(), 2);
            QCOMPARE(zeilen.value(1), offen);
            return;
        }
        QCOMPARE(zeilen.value(1), offen);
        QCOMPARE(zeilen.value(2),
                 QStringLiteral("Abgeschlossene Bewegungen behalten ihre Zeit. Diese der letzten "
                                "31 Tage liegen nach der neuen Zeitzone auf einem anderen Tag; "
                                "ihre Kassenabschlüsse und die Exporte dieser Tage führen sie "
                                "weiter am Tag der bisherigen Zeitzone:"));
        const TDateTime bezahlt = vorher[QStringLiteral("erste")];
        if (bezahlt.date() == vorher[QStringLiteral("zweite")].date())
            QVERIFY2(
                zeilen.contains(
                    QStringLiteral("  %1 (nach der neuen Zeitzone %2): 2 Einnahmen über "
                                   "65,50 EUR")
                        .arg(tag(bezahlt.date()), tag(ZkUmgerechnet(bezahlt, alt, neu).date()))),
                qPrintable(zeilen.join(u'\n')));
        QVERIFY2(
            zeilen.contains(
                QStringLiteral("  %1 (nach der neuen Zeitzone %2): 1 Einlage über 10,00 EUR")
                    .arg(tag(vorher[QStringLiteral("vor20")].date()),
                         tag(ZkUmgerechnet(vorher[QStringLiteral("vor20")], alt, neu).date()))),
            qPrintable(zeilen.join(u'\n')));
        QCOMPARE(zeilen.size(), 5);
    }

    // The printout counts the open movements and those that keep their time, and says why: a
    // movement dated further ahead than the clocks' margin was dated on purpose and keeps its
    // date, one without a time has none to carry, and in the same zone again every time stays;
    // one dated now is carried. Only where none is open does it say there was none.
    void theOpenMovementsAreCountedAndTheKeptNamed_data()
    {
        QTest::addColumn<QString>("neu");
        QTest::addColumn<QStringList>("bewegungen"); // jetzt, gestern, morgen, übermorgen, ohne
        QTest::addColumn<QStringList>("carried");
        QTest::addColumn<QString>("anzahl");
        const QString voraus = QStringLiteral(
            "später datiert als jetzt und 5 Minuten Spielraum für abweichende Uhren: ");
        QTest::newRow("none open") << kZkHinten << QStringList() << QStringList() << QString();
        QTest::newRow("the same zone again")
            << kZkVorn << QStringList {"jetzt", "gestern"} << QStringList()
            << QStringLiteral("Offene Bewegungen: 2, davon umgeschrieben: keine, ihre Zeit "
                              "behalten: 2 (2 mit derselben Uhrzeit in der neuen Zeitzone).");
        QTest::newRow("one dated ahead")
            << kZkHinten << QStringList {"morgen"} << QStringList()
            << QStringLiteral("Offene Bewegungen: 1, davon umgeschrieben: keine, ihre Zeit "
                              "behalten: 1 (1 %1sie gilt als absichtlich vorausgebucht und "
                              "behält ihr Datum).")
                   .arg(voraus);
        QTest::newRow("carried, dated ahead and without a time")
            << kZkHinten << QStringList {"jetzt", "morgen", "übermorgen", "ohne"}
            << QStringList {"jetzt"}
            << QStringLiteral("Offene Bewegungen: 4, davon umgeschrieben: 1, ihre Zeit "
                              "behalten: 3 (2 %1sie gelten als absichtlich vorausgebucht und "
                              "behalten ihr Datum; 1 ohne Zeitpunkt).")
                   .arg(voraus);
    }
    void theOpenMovementsAreCountedAndTheKeptNamed()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(QString, neu);
        QFETCH(QStringList, bewegungen);
        QFETCH(QStringList, carried);
        QFETCH(QString, anzahl);
        TTestDataModule m;
        auto zone = ZkZone(m.Conn(), kZkVorn);
        const TDateTime jetzt = ZkJetztIn(kZkVorn);
        const QMap<QString, TDateTime> at {
            {QStringLiteral("jetzt"), jetzt},
            {QStringLiteral("gestern"), jetzt.addDays(-1)},
            {QStringLiteral("morgen"), TDateTime::fromDate(jetzt.date().addDays(1), QTime(10, 0))},
            {QStringLiteral("übermorgen"), jetzt.addDays(2)},
            {QStringLiteral("ohne"), TDateTime()}};
        for (const QString &b : bewegungen)
            ZkBewegung(b, at.value(b));
        TZeitzonenKorrektur k;
        QVERIFY(Kasse::ZeitzoneKorrigieren(m.Conn(), neu, k));
        QStringList umgeschrieben;
        for (const TZeitzonenUmtrag &b : k.Bewegungen)
            umgeschrieben << b.Zweck;
        QCOMPARE(umgeschrieben, carried);
        QCOMPARE(k.Offene, int(bewegungen.size()));
        for (const QString &b : bewegungen)
            if (!carried.contains(b))
                QCOMPARE(ZkZeitOf(b), at.value(b));
        if (carried.contains(QStringLiteral("jetzt")))
            QCOMPARE(ZkZeit(ZkZeitOf(QStringLiteral("jetzt"))),
                     ZkZeit(ZkUmgerechnet(jetzt, kZkVorn, neu)));

        const QStringList zeilen = k.Zeilen();
        const QString kassen = QStringLiteral(
            "Die Zeiten der Kassen (letzte Eröffnung und letzter Abschluss) sind auf die Uhr der "
            "neuen Zeitzone umgeschrieben");
        if (bewegungen.isEmpty()) {
            QCOMPARE(zeilen.mid(1),
                     QStringList {kassen + QStringLiteral("; offene Bewegungen gab es keine.")});
            return;
        }
        if (carried.isEmpty()) {
            QCOMPARE(zeilen.mid(1), (QStringList {kassen + u'.', anzahl}));
            return;
        }
        QCOMPARE(zeilen.value(1),
                 QStringLiteral("Die Zeiten der Kassen (letzte Eröffnung und letzter Abschluss) "
                                "und die Zeit einer offenen Bewegung sind auf die Uhr der neuen "
                                "Zeitzone umgeschrieben:"));
        QVERIFY2(zeilen.value(2).startsWith(QStringLiteral("  Kasse 1, Einlage über 10,00 EUR "
                                                           "(jetzt): ")),
                 qPrintable(zeilen.value(2)));
        QCOMPARE(zeilen.value(3), anzahl);
    }

    // Stored times in an hour the clocks of the workstation running the correction skip in
    // spring are printed as they stand, whatever its zone: the old time and the new one.
    void timesInASkippedHourArePrinted_data()
    {
        QTest::addColumn<QByteArray>("tz");
        for (const char *tz : {"Europe/Berlin", "America/New_York", "UTC"})
            QTest::newRow(tz) << QByteArray(tz);
    }
    void timesInASkippedHourArePrinted()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(QByteArray, tz);
        TTestDataModule m;
        auto zone = ZkZone(m.Conn(), kZkVorn);
        // Kiritimati's clock is 25 hours ahead of Pago Pago's, neither with summer time.
        const struct
        {
            const char *zweck;
            QDate alt;
            QTime zeit;
            const char *zeile;
        } faelle[] = {
            {"Berlin alt", {2026, 3, 29}, {2, 30, 15}, "29.03.2026 02:30:15 → 28.03.2026 01:30:15"},
            {"Berlin neu", {2026, 3, 30}, {3, 0, 8}, "30.03.2026 03:00:08 → 29.03.2026 02:00:08"},
            {"New York alt",
             {2026, 3, 8},
             {2, 59, 59},
             "08.03.2026 02:59:59 → 07.03.2026 01:59:59"},
            {"New York neu", {2026, 3, 9}, {3, 15, 0}, "09.03.2026 03:15:00 → 08.03.2026 02:15:00"},
        };
        for (const auto &f : faelle)
            ZkBewegung(QString::fromLatin1(f.zweck), TDateTime::fromDate(f.alt, f.zeit));
        TZeitzonenKorrektur k;
        {
            const TProcessZone here(tz);
            QVERIFY(Kasse::ZeitzoneKorrigieren(m.Conn(), kZkHinten, k));
            const QStringList zeilen = k.Zeilen();
            for (const auto &f : faelle) {
                const QString zeile
                    = QStringLiteral("  Kasse 1, Einlage über 10,00 EUR (%1): %2")
                          .arg(QString::fromLatin1(f.zweck), QString::fromUtf8(f.zeile));
                QVERIFY2(zeilen.contains(zeile), qPrintable(zeile + u'\n' + zeilen.join(u'\n')));
            }
        }
        QCOMPARE(int(k.Bewegungen.size()), 4);
    }

    // Movements stored without their lead currency (Z_WRG empty, as a cash deposit stores it)
    // count, as a closing counts them, in the company defaults' lead currency, read on the
    // correction's own connection: printed with it, and named in one line per day and type
    // with those stored with its code. Where none is set, the printout says so.
    void movementsWithoutCurrencyCountInTheLeadCurrency_data()
    {
        QTest::addColumn<QString>("lead"); // null: no company defaults
        QTest::addColumn<QString>("leer"); // how one without currency is named
        QTest::addColumn<QString>("geschlossen"); // the closed ones of one day
        const QString ohne = QStringLiteral("(ohne Währung: unter \"Optionen\" → \"Einstellungen / "
                                            "Vorgaben\" ist keine Leitwährung festgelegt)");
        QTest::newRow("lead EUR") << QStringLiteral("EUR") << QStringLiteral("EUR")
                                  << QStringLiteral("2 Einlagen über 10,00 EUR");
        QTest::newRow("no lead") << QString() << ohne
                                 << QStringLiteral("1 Einlage über -30,50 %1, 1 Einlage über "
                                                   "40,50 EUR")
                                        .arg(ohne);
    }
    void movementsWithoutCurrencyCountInTheLeadCurrency()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(QString, lead);
        QFETCH(QString, leer);
        QFETCH(QString, geschlossen);
        TTestDataModule m;
        auto zone = ZkZone(m.Conn(), kZkVorn);
        if (!lead.isNull())
            SqlRun(m.Conn(),
                   QStringLiteral("insert into MANDANT (M_NR, M_LEITWAEHRUNG) values (1, '%1')")
                       .arg(lead));
        const TDateTime jetzt = ZkJetztIn(kZkVorn);
        const TDateTime vorher = TDateTime::fromDate(jetzt.date().addDays(-3), QTime(12, 0));
        ZkBewegung(QStringLiteral("zu"), vorher, QStringLiteral("EUR"), 40.5);
        ZkBewegung(QStringLiteral("ab"), vorher, QString(), -30.5);
        ZkAbgeschlossen(QStringLiteral("zu"));
        ZkAbgeschlossen(QStringLiteral("ab"));
        ZkBewegung(QStringLiteral("offen"), jetzt, QString(), 12);
        // As gastrion-admin runs it: a connection of its own, no data module behind it.
        const QSqlDatabase admin = m.Db->OpenConnection(QStringLiteral("admin"));
        TZeitzonenKorrektur k;
        QVERIFY(Kasse::ZeitzoneKorrigieren(admin, kZkHinten, k));
        QCOMPARE(k.GeschlosseneFehler, QString());
        const QStringList zeilen = k.Zeilen();
        const QString tag = QStringLiteral("  %1 (nach der neuen Zeitzone %2): ")
                                .arg(vorher.date().toString(u"dd.MM.yyyy"),
                                     vorher.date().addDays(-1).toString(u"dd.MM.yyyy"));
        QVERIFY2(zeilen.contains(tag + geschlossen), qPrintable(zeilen.join(u'\n')));
        QVERIFY2(zeilen.value(2).startsWith(
                     QStringLiteral("  Kasse 1, Einlage über 12,00 %1 (offen): ").arg(leer)),
                 qPrintable(zeilen.value(2)));
        QCOMPARE(k.Bewegungen.at(0).Wrg, lead.isNull() ? QString() : lead);
    }

    // A failure to read the closed movements that lie on another day is said in the printout
    // and keeps the correction: the read runs before the commit, under a savepoint, and is made
    // to fail on the server at each of its statements.
    void aFailedReadOfTheClosedKeepsTheCorrection_data()
    {
        QTest::addColumn<int>("at"); // the statement after the savepoint that fails
        QTest::newRow("the day's read") << 1;
        QTest::newRow("the movements' read") << 2;
    }
    void aFailedReadOfTheClosedKeepsTheCorrection()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        QFETCH(int, at);
        TTestDataModule m;
        auto zone = ZkZone(m.Conn(), kZkVorn);
        const TDateTime jetzt = ZkJetztIn(kZkVorn);
        ZkBewegung(QStringLiteral("jetzt"), jetzt);
        const QSqlDatabase cn = m.Conn();
        int nachSavepoint = -1;
        BeforeSqlStatement = [&](const QString &sql) {
            if (sql.startsWith(QStringLiteral("SAVEPOINT GESCHLOSSENE")))
                nachSavepoint = 0;
            else if (nachSavepoint >= 0 && ++nachSavepoint == at) {
                // An error on the server aborts the transaction, as a failed read would.
                QSqlQuery fail(cn);
                QVERIFY(!fail.exec(QStringLiteral("select cast('x' as integer)")));
            }
        };
        auto unhook = qScopeGuard([] { BeforeSqlStatement = nullptr; });
        TZeitzonenKorrektur k;
        QVERIFY(Kasse::ZeitzoneKorrigieren(cn, kZkHinten, k));
        BeforeSqlStatement = nullptr;
        QVERIFY(nachSavepoint >= at);
        QVERIFY(!k.GeschlosseneFehler.isEmpty());
        QCOMPARE(HotelZone::Recorded(cn), kZkHinten);
        QCOMPARE(ZkZeit(ZkZeitOf(QStringLiteral("jetzt"))),
                 ZkZeit(ZkUmgerechnet(jetzt, kZkVorn, kZkHinten)));
        QCOMPARE(k.Zeilen().constLast(),
                 QStringLiteral("Welche abgeschlossenen Bewegungen nach der neuen Zeitzone auf "
                                "einem anderen Tag liegen, konnte nicht gelesen werden: %1")
                     .arg(k.GeschlosseneFehler));
    }

    // Another workstation opens and closes the desk at any statement of the correction: a
    // movement the correction carried is still open when the closed ones are read, so it is
    // never named as lying on another day; one the closing took before is.
    void aClosingAtAnyStatementOfTheCorrection()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        int n = 1, umgetragen = 0, vorher = 0;
        for (;; ++n) {
            TTestDataModule m;
            auto zone = ZkZone(m.Conn(), kZkVorn);
            ZkRechnung(1, false);
            QVERIFY(Kasse::Oeffnen(1));
            QVERIFY(ZkZahlung(1, 40, QStringLiteral("erste")));
            TKassenAbschluss abschluss;
            QVERIFY(Kasse::Abschliessen(1, abschluss));
            // Open on the closed desk until its next closing.
            ZkBewegung(QStringLiteral("einlage"), ZkJetztIn(kZkVorn));
            const QSqlDatabase observer = m.Db->OpenConnection(QStringLiteral("observer"));
            TInterleaving race(observer);
            TZeitzonenKorrektur k;
            QString fehler;
            const std::function<bool()> korrigieren
                = [&] { return ZkKorrigieren(kZkHinten, k, fehler); };
            const std::function<bool()> abschliessen = [&] {
                TKassenAbschluss a;
                return Kasse::Oeffnen(1) && Kasse::Abschliessen(1, a);
            };
            if (!race.Run(n, korrigieren, abschliessen))
                break;
            const QString at = QStringLiteral("statement %1").arg(n);
            QVERIFY2(fehler.isEmpty(), qPrintable(at + u' ' + fehler));
            QVERIFY2(race.SavedB, qPrintable(at));
            if (!race.SavedA) {
                // Opened first: the correction changed nothing.
                QCOMPARE(k.OffeneKassen, QStringList {QStringLiteral("1 (Rezeption)")});
                continue;
            }
            QCOMPARE(k.GeschlosseneFehler, QString());
            const bool carried = k.Bewegungen.size() == 1;
            QVERIFY2(carried || k.Bewegungen.empty(), qPrintable(at));
            QStringList typen;
            for (const TZeitzonenTag &t : k.Geschlossene)
                for (int i = 0; i < t.Anzahl; ++i)
                    typen << QString::number(t.Typ);
            typen.sort();
            // The payment closed before; the deposit as well where the closing came first.
            QCOMPARE(typen, carried ? QStringList {"0"} : (QStringList {"0", "2"}));
            ++(carried ? umgetragen : vorher);
            if (QTest::currentTestFailed()) {
                qWarning("statement %d", n);
                return;
            }
        }
        QVERIFY(umgetragen > 0);
    }

    // Tokyo's clock recorded for a hotel in Berlin, corrected: afterwards check finds no desk
    // dated ahead and no clock to note, and every closed desk closes no earlier than it
    // opened.
    void afterwardsCheckIsSilent()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestDataModule m(QString(),
                          {QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS) values "
                                          "(2, 'Bar', 0)")});
        auto zone = ZkZone(m.Conn(), QStringLiteral("Asia/Tokyo"));
        QVERIFY(Kasse::Oeffnen(1));
        TKassenAbschluss abschluss;
        QVERIFY(Kasse::Abschliessen(1, abschluss));
        TZeitzonenKorrektur k;
        QVERIFY(Kasse::ZeitzoneKorrigieren(m.Conn(), kZkHotel, k));
        QCOMPARE(Kasse::KassenInDerZukunft(m.Conn()), QStringList());
        QCOMPARE(Kasse::UhrHinweise(m.Conn()), QStringList());
        auto q = DDBasic->NewQuery(QStringLiteral(
            "select count(*) as N from KASSE where KS_STATUS = 0 and KS_ABSCHLUSSAM < "
            "KS_OFFENSEIT"));
        q->Open();
        QCOMPARE(q->AsInteger(QStringLiteral("N")), 0);
    }

    // A payment whose stored time another workstation changed (a correction of the zone
    // carried it) is not written over with the time the window loaded.
    void aSaveOfAPaymentWhoseTimeChangedIsRefused()
    {
        TTestDataModule m(QString(),
                          {QStringLiteral("update KASSE set KS_STATUS = 1, "
                                          "KS_OFFENSEIT = '2000-01-01 00:00:00.000' "
                                          "where KS_NR = 1")});
        ZkRechnung(1, false);
        QVERIFY(ZkZahlung(1, 40, QStringLiteral("bar")));
        TZahlungen geladen;
        QVERIFY(geladen.LoadAll(1));
        const TDateTime geaendert = TDateTime::fromDate(QDate(2026, 3, 1), QTime(9, 30));
        auto upd = DDBasic->NewCommand(
            QStringLiteral("update ZAHLUNG set Z_ZEITPUNKT = :ZEIT where Z_ZWECK = 'bar'"));
        upd->SetParam(QStringLiteral("ZEIT"), RowValue(geaendert));
        upd->ExecSQL();
        geladen.Liste.front().Zweck = QStringLiteral("bar, geändert");
        QVERIFY(!geladen.UpdateAll());
        const QStringList said = m.Env.Msgs().Texts();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(QStringLiteral("Die Zahlung wurde inzwischen an einem anderen "
                                                 "Arbeitsplatz geändert oder entfernt.")),
                 qPrintable(said[0]));
        QCOMPARE(ZkZeitOf(QStringLiteral("bar")), geaendert);
    }
};

QTEST_GUILESS_MAIN(tst_ZeitzoneKorrektur)
#include "tst_zeitzonekorrektur.moc"
