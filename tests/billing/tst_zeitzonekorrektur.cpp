#include "billing/exportzeilen.h"
#include "billing/kasse.h"
#include "billing/kassenuhr.h"
#include "billing/zeitzonekorrektur.h"
#include "common/interleaving.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/zahlungen.h"
#include "masterdata/lookuptables.h"

#include <QScopeGuard>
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
    return t.toQDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"));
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

// An open movement of desk 1 dated at, as a day chosen in the payment window dates it.
void ZkBewegung(const QString &zweck, const TDateTime &at)
{
    auto q = DDBasic->NewCommand(QStringLiteral(
        "insert into ZAHLUNG (Z_TYP, Z_ZEITPUNKT, Z_ZAHLART, Z_KASSE, Z_ZWECK, Z_BETRAG, "
        "Z_FWBETRAG, Z_WRG) values (2, :ZEIT, 1, 1, :ZWECK, 10, 10, 'EUR')"));
    q->SetParam(QStringLiteral("ZEIT"), RowValue(at));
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
        // The open movements' days, then the closed shift's payment, which keeps its day.
        QCOMPARE(zeilen.size(), 6);
        QVERIFY2(zeilen.value(3).startsWith(QStringLiteral(
                     "Bewegungen liegen jetzt auf einem anderen Tag als bisher: Erstellen Sie "
                     "die Exporte der Tage ")),
                 qPrintable(zeilen.value(3)));
        QVERIFY2(zeilen.value(4).startsWith(
                     QStringLiteral("Abgeschlossene Bewegungen behalten ihre Zeit.")),
                 qPrintable(zeilen.value(4)));
        QCOMPARE(
            zeilen.value(5),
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
            auto q = DDBasic->NewCommand(QStringLiteral(
                "update ZAHLUNG set Z_ABSCHLUSS = '{11111111-1111-1111-1111-111111111111}' "
                "where Z_ZWECK = :ZWECK"));
            q->SetParam(QStringLiteral("ZWECK"), QString::fromLatin1(zweck));
            q->ExecSQL();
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

    // A movement dated further ahead than the clocks' margin was dated on purpose and keeps
    // its date; one dated now is carried.
    void aPaymentDatedTomorrowKeepsItsDay()
    {
        if (!TestOnPostgres())
            QSKIP("the embedded database keeps no zone");
        TTestDataModule m;
        auto zone = ZkZone(m.Conn(), kZkVorn);
        const TDateTime jetzt = ZkJetztIn(kZkVorn);
        const TDateTime morgen = TDateTime::fromDate(jetzt.date().addDays(1), QTime(10, 0));
        ZkBewegung(QStringLiteral("morgen"), morgen);
        ZkBewegung(QStringLiteral("jetzt"), jetzt);
        TZeitzonenKorrektur k;
        QVERIFY(Kasse::ZeitzoneKorrigieren(m.Conn(), kZkHinten, k));
        QCOMPARE(ZkZeitOf(QStringLiteral("morgen")), morgen);
        QCOMPARE(ZkZeit(ZkZeitOf(QStringLiteral("jetzt"))),
                 ZkZeit(ZkUmgerechnet(jetzt, kZkVorn, kZkHinten)));
        QCOMPARE(int(k.Bewegungen.size()), 1);
        QCOMPARE(k.Bewegungen[0].Zweck, QStringLiteral("jetzt"));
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
