#include "billing/zeitzonekorrektur.h"

#include "billing/kasse.h"
#include "db/tables/KASSE.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/core/admincommand.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/money/money.h"
#include "frontdesk/zahlungen.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace KE = tbl::KASSE;
namespace Z = tbl::ZAHLUNG;

namespace {

QString Zeit(const TDateTime &t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString Tag(const QDate &d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// The stored moment column, read on the old zone's wall clock (:ALT<n>), on the new zone's
// (:NEU<n>); "no date" (day 0, or NULL) stays.
QString UmtragSql(const QString &column, int n)
{
    return QStringLiteral("case when %1 is null or %1 <= :NULLTAG%2 then %1 else %3 end")
        .arg(column)
        .arg(n)
        .arg(HotelZone::WallClockOfZoneSql(
            HotelZone::InstantOfWallClockSql(column, QStringLiteral(":ALT%1").arg(n)),
            QStringLiteral(":NEU%1").arg(n)));
}

void BindZonen(TQuery &q, const TZeitzonenKorrektur &k, int n)
{
    q.SetParam(QStringLiteral("ALT%1").arg(n), k.AlteZone);
    q.SetParam(QStringLiteral("NEU%1").arg(n), k.NeueZone);
    q.SetParam(QStringLiteral("NULLTAG%1").arg(n), RowValue(TDateTime()));
}

// The desks, every row locked for update in ascending number, as a closing and an opening
// lock theirs; the open ones named.
QStringList LockKassenOffene(const QSqlDatabase &cn)
{
    TQuery q(cn,
             QStringLiteral("select %1, %2, %3 from %4 order by %1 for update")
                 .arg(KE::KS_NR, KE::KS_BEZ, KE::KS_STATUS, KE::TABLE));
    QStringList offen;
    for (q.Open(); !q.Eof(); q.Next())
        if (q.AsInteger(KE::KS_STATUS) == 1)
            offen << QStringLiteral("%1 (%2)")
                         .arg(q.AsInteger(KE::KS_NR))
                         .arg(q.AsString(KE::KS_BEZ));
    q.Close();
    return offen;
}

// The old zone's now plus the clocks' margin: a movement dated later was dated on purpose.
TDateTime Grenze(const QSqlDatabase &cn, const QString &alteZone)
{
    TQuery q(cn,
             QStringLiteral("select %1 as JETZT")
                 .arg(HotelZone::WallClockOfZoneSql(QStringLiteral("clock_timestamp()"),
                                                    QStringLiteral(":ALT"))));
    q.SetParam(QStringLiteral("ALT"), alteZone);
    q.Open();
    const TDateTime jetzt = q.AsDateTime(QStringLiteral("JETZT"));
    q.Close();
    return TDateTime::fromMSecs(jetzt.msecs() + qint64(Kasse::UhrenSpielraumMinuten) * 60 * 1000);
}

void KassenUmtragen(const QSqlDatabase &cn, const TZeitzonenKorrektur &k)
{
    TQuery upd(cn,
               QStringLiteral("update %1 set %2 = %3, %4 = %5")
                   .arg(KE::TABLE, KE::KS_OFFENSEIT, UmtragSql(KE::KS_OFFENSEIT, 1),
                        KE::KS_ABSCHLUSSAM, UmtragSql(KE::KS_ABSCHLUSSAM, 2)));
    BindZonen(upd, k, 1);
    BindZonen(upd, k, 2);
    upd.ExecSQL();
}

// The open movements: all, those dated up to grenze (to be carried), those dated later and
// those without a time.
struct TOffeneZahl
{
    int Alle = 0, Bis = 0, Voraus = 0, Ohne = 0;
};

TOffeneZahl OffeneZaehlen(const QSqlDatabase &cn, const TDateTime &grenze)
{
    TQuery q(cn,
             QStringLiteral("select count(*) as ALLE, coalesce(sum(case when %2 is null or %2 <= "
                            ":NULLTAG1 then 1 else 0 end), 0) as OHNE, coalesce(sum(case when "
                            "%2 > :GRENZE1 then 1 else 0 end), 0) as VORAUS from %1 where %3")
                 .arg(Z::TABLE, Z::Z_ZEITPUNKT, OffeneBewegungSql(false)));
    BindOffeneBewegung(q);
    q.SetParam(QStringLiteral("NULLTAG1"), RowValue(TDateTime()));
    q.SetParam(QStringLiteral("GRENZE1"), RowValue(grenze));
    q.Open();
    TOffeneZahl n;
    if (!q.Eof()) {
        n.Alle = q.AsInteger(QStringLiteral("ALLE"));
        n.Ohne = q.AsInteger(QStringLiteral("OHNE"));
        n.Voraus = q.AsInteger(QStringLiteral("VORAUS"));
        n.Bis = n.Alle - n.Ohne - n.Voraus;
    }
    q.Close();
    return n;
}

void Gezaehlt(TZeitzonenKorrektur &k, const TOffeneZahl &n)
{
    k.Offene = n.Alle;
    k.Vorausdatiert = n.Voraus;
    k.OhneZeitpunkt = n.Ohne;
}

void BewegungenUmtragen(const QSqlDatabase &cn, TZeitzonenKorrektur &k, const TDateTime &grenze,
                        const QString &leitwaehrung)
{
    const TOffeneZahl vorher = OffeneZaehlen(cn, grenze);
    Gezaehlt(k, vorher);
    if (vorher.Bis == 0)
        return;
    // A payment of a printed invoice stays as it was taken, which its trigger guards: the
    // instant stays, only its figures go to the corrected zone's clock. The trigger is off for
    // this transaction alone, and its table lock holds every other writer of ZAHLUNG off until
    // the commit; taken before the rows, so that no writer holding one waits for it.
    const QString trigger = QuoteIdent(cn, QStringLiteral("ZAHLUNG_FEST_AENDERN"));
    SqlRun(cn, QStringLiteral("alter table %1 disable trigger %2").arg(Z::TABLE, trigger));
    // Counted again under that lock: the printout names them as they are carried.
    Gezaehlt(k, OffeneZaehlen(cn, grenze));
    // One statement carries them all: the rows locked in the order of their key (as a closing
    // locks them), each with its time on the new zone's wall clock; old and new come back for
    // the printout.
    const QString where = QStringLiteral("%1 and %2 > :NULLTAG and %2 <= :GRENZE")
                              .arg(OffeneBewegungSql(false), Z::Z_ZEITPUNKT);
    TQuery q(cn,
             QStringLiteral("with ZU as (select %1 as ZU_GUID, %2 as ZU_ALT from %3 where %4 "
                            "order by cast(%1 as text) collate \"C\" for update), "
                            "UM as (select ZU_GUID, ZU_ALT, %5 as ZU_NEU from ZU) "
                            "update %3 set %2 = UM.ZU_NEU from UM where %3.%1 = UM.ZU_GUID and "
                            "UM.ZU_NEU <> UM.ZU_ALT returning %6, %7, %8, %9, %10, %11, "
                            "UM.ZU_ALT as ALT, UM.ZU_NEU as NEU")
                 .arg(Z::Z_GUID, Z::Z_ZEITPUNKT, Z::TABLE, where,
                      UmtragSql(QStringLiteral("ZU_ALT"), 1), Z::Z_KASSE, Z::Z_TYP, Z::Z_BETRAG,
                      Z::Z_WRG)
                 .arg(Z::Z_RNR, Z::Z_ZWECK));
    BindZonen(q, k, 1);
    BindOffeneBewegung(q);
    q.SetParam(QStringLiteral("NULLTAG"), RowValue(TDateTime()));
    q.SetParam(QStringLiteral("GRENZE"), RowValue(grenze));
    QList<QDate> tage;
    for (q.Open(); !q.Eof(); q.Next()) {
        TZeitzonenUmtrag b;
        b.Kasse = q.AsInteger(Z::Z_KASSE);
        b.Typ = q.AsInteger(Z::Z_TYP);
        b.Betrag = q.AsFloat(Z::Z_BETRAG);
        b.Wrg = Kasse::BewegungsWaehrung(q.AsString(Z::Z_WRG), leitwaehrung);
        b.RNr = q.AsInteger(Z::Z_RNR);
        b.Zweck = q.AsString(Z::Z_ZWECK);
        b.Alt = q.AsDateTime(QStringLiteral("ALT"));
        b.Neu = q.AsDateTime(QStringLiteral("NEU"));
        if (b.Alt.date() != b.Neu.date())
            tage << b.Alt.date() << b.Neu.date();
        k.Bewegungen.push_back(b);
    }
    q.Close();
    SqlRun(cn, QStringLiteral("alter table %1 enable trigger %2").arg(Z::TABLE, trigger));
    // Printed by desk and time.
    std::sort(k.Bewegungen.begin(), k.Bewegungen.end(),
              [](const TZeitzonenUmtrag &a, const TZeitzonenUmtrag &b) {
                  return a.Kasse != b.Kasse ? a.Kasse < b.Kasse : a.Alt < b.Alt;
              });
    std::sort(tage.begin(), tage.end());
    tage.erase(std::unique(tage.begin(), tage.end()), tage.end());
    k.Tage = tage;
}

// The closed movements stored from the old zone's day GeschlosseneTage - 1 days before today on
// that lie on another day in the new zone: their closings hold them as counted.
std::vector<TZeitzonenTag> GeschlosseneAufAnderemTag(const QSqlDatabase &cn,
                                                     const TZeitzonenKorrektur &k,
                                                     const QString &leitwaehrung)
{
    TQuery jetzt(cn,
                 QStringLiteral("select %1 as JETZT")
                     .arg(HotelZone::WallClockOfZoneSql(QStringLiteral("clock_timestamp()"),
                                                        QStringLiteral(":ALT"))));
    jetzt.SetParam(QStringLiteral("ALT"), k.AlteZone);
    jetzt.Open();
    const QDate heute = jetzt.AsDateTime(QStringLiteral("JETZT")).date();
    jetzt.Close();
    TQuery q(cn,
             QStringLiteral("select %1, %2, %3, %4, %5 as NEU from %6 where not %7 and %1 >= :VON")
                 .arg(Z::Z_ZEITPUNKT, Z::Z_TYP, Z::Z_BETRAG, Z::Z_WRG, UmtragSql(Z::Z_ZEITPUNKT, 1),
                      Z::TABLE, OffeneBewegungSql(false)));
    BindZonen(q, k, 1);
    BindOffeneBewegung(q);
    q.SetParam(QStringLiteral("VON"),
               RowValue(TDateTime::fromDate(heute.addDays(1 - Kasse::GeschlosseneTage))));
    struct TSumme
    {
        int Anzahl = 0;
        TMoneySum Summe;
    };
    std::map<std::tuple<QDate, QDate, int, QString>, TSumme> tage;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QDate alt = q.AsDateTime(Z::Z_ZEITPUNKT).date();
        const QDate neu = q.AsDateTime(QStringLiteral("NEU")).date();
        if (alt == neu)
            continue;
        TSumme &s = tage[{alt, neu, q.AsInteger(Z::Z_TYP),
                          Kasse::BewegungsWaehrung(q.AsString(Z::Z_WRG), leitwaehrung)}];
        ++s.Anzahl;
        s.Summe += q.AsFloat(Z::Z_BETRAG);
    }
    q.Close();
    std::vector<TZeitzonenTag> rows;
    for (const auto &[key, s] : tage)
        rows.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key),
                        s.Anzahl, s.Summe.Value()});
    return rows;
}

// Under a savepoint, before the commit: no movement this correction carried is closed before
// it is read, and a failure of the read is said and keeps the correction.
void GeschlosseneLesen(const QSqlDatabase &cn, TZeitzonenKorrektur &k, const QString &leitwaehrung)
{
    SqlRun(cn, QStringLiteral("SAVEPOINT GESCHLOSSENE"));
    try {
        k.Geschlossene = GeschlosseneAufAnderemTag(cn, k, leitwaehrung);
        SqlRun(cn, QStringLiteral("RELEASE SAVEPOINT GESCHLOSSENE"));
    } catch (const std::exception &e) {
        k.Geschlossene.clear();
        k.GeschlosseneFehler = ExceptionText(e);
        SqlRun(cn, QStringLiteral("ROLLBACK TO SAVEPOINT GESCHLOSSENE"));
        SqlRun(cn, QStringLiteral("RELEASE SAVEPOINT GESCHLOSSENE"));
    }
}

QString Anzahl(int n)
{
    return n == 0 ? QStringLiteral("keine") : QString::number(n);
}

// How many movements were open, how many were carried and how many kept their time, and why.
QString OffeneAnzahlZeile(const TZeitzonenKorrektur &k)
{
    const int umgeschrieben = int(k.Bewegungen.size());
    const int behalten = k.Offene - umgeschrieben;
    QString line = QStringLiteral("Offene Bewegungen: %1, davon umgeschrieben: %2, ihre Zeit "
                                  "behalten: %3")
                       .arg(k.Offene)
                       .arg(Anzahl(umgeschrieben), Anzahl(behalten));
    QStringList warum;
    const int gleich = behalten - k.Vorausdatiert - k.OhneZeitpunkt;
    if (gleich > 0)
        warum << QStringLiteral("%1 mit derselben Uhrzeit in der neuen Zeitzone").arg(gleich);
    if (k.Vorausdatiert > 0)
        warum << QStringLiteral("%1 später datiert als jetzt und %2 Minuten Spielraum für "
                                "abweichende Uhren: %3 als absichtlich vorausgebucht und %4 "
                                "ihr Datum")
                     .arg(k.Vorausdatiert)
                     .arg(Kasse::UhrenSpielraumMinuten)
                     .arg(k.Vorausdatiert == 1 ? QStringLiteral("sie gilt")
                                               : QStringLiteral("sie gelten"),
                          k.Vorausdatiert == 1 ? QStringLiteral("behält")
                                               : QStringLiteral("behalten"));
    if (k.OhneZeitpunkt > 0)
        warum << QStringLiteral("%1 ohne Zeitpunkt").arg(k.OhneZeitpunkt);
    if (!warum.isEmpty())
        line += QStringLiteral(" (%1)").arg(warum.join(QStringLiteral("; ")));
    return line + u'.';
}

// The printout of the open movements: those carried, how many there were and how many kept
// their time.
QStringList OffeneZeilen(const TZeitzonenKorrektur &k)
{
    QStringList lines;
    if (k.Offene == 0) {
        lines << QStringLiteral("Die Zeiten der Kassen (letzte Eröffnung und letzter Abschluss) "
                                "sind auf die Uhr der neuen Zeitzone umgeschrieben; offene "
                                "Bewegungen gab es keine.");
        return lines;
    }
    if (k.Bewegungen.empty())
        lines << QStringLiteral("Die Zeiten der Kassen (letzte Eröffnung und letzter Abschluss) "
                                "sind auf die Uhr der neuen Zeitzone umgeschrieben.");
    else
        lines << QStringLiteral("Die Zeiten der Kassen (letzte Eröffnung und letzter Abschluss) "
                                "und %1 auf die Uhr der neuen Zeitzone umgeschrieben:")
                     .arg(k.Bewegungen.size() == 1
                              ? QStringLiteral("die Zeit einer offenen Bewegung sind")
                              : QStringLiteral("die Zeiten von %1 offenen Bewegungen sind")
                                    .arg(k.Bewegungen.size()));
    for (const TZeitzonenUmtrag &b : k.Bewegungen) {
        QString was
            = QStringLiteral("Kasse %1, %2 über %3 %4")
                  .arg(b.Kasse)
                  .arg(ZahlungsTypBez(b.Typ), MoneyText(b.Betrag), Kasse::WaehrungText(b.Wrg));
        if (b.RNr > 0)
            was += QStringLiteral(", Rechnung %1").arg(b.RNr);
        if (!b.Zweck.trimmed().isEmpty())
            was += QStringLiteral(" (%1)").arg(b.Zweck.trimmed());
        lines << QStringLiteral("  %1: %2 → %3").arg(was, Zeit(b.Alt), Zeit(b.Neu));
    }
    lines << OffeneAnzahlZeile(k);
    if (!k.Tage.isEmpty()) {
        QStringList tage;
        for (const QDate &d : k.Tage)
            tage << Tag(d);
        lines << QStringLiteral("Bewegungen liegen jetzt auf einem anderen Tag als bisher: "
                                "Erstellen Sie die Exporte %1 %2 neu.")
                     .arg(k.Tage.size() == 1 ? QStringLiteral("des Tages")
                                             : QStringLiteral("der Tage"),
                          tage.join(QStringLiteral(", ")));
    }
    return lines;
}

// The printout of the closed movements that lie on another day in the new zone.
QStringList GeschlosseneZeilen(const TZeitzonenKorrektur &k)
{
    QStringList lines;
    if (!k.GeschlosseneFehler.isEmpty()) {
        lines << QStringLiteral("Welche abgeschlossenen Bewegungen nach der neuen Zeitzone auf "
                                "einem anderen Tag liegen, konnte nicht gelesen werden: %1")
                     .arg(k.GeschlosseneFehler);
        return lines;
    }
    if (k.Geschlossene.empty())
        return lines;
    lines << QStringLiteral("Abgeschlossene Bewegungen behalten ihre Zeit. Diese der letzten %1 "
                            "Tage liegen nach der neuen Zeitzone auf einem anderen Tag; ihre "
                            "Kassenabschlüsse und die Exporte dieser Tage führen sie weiter am "
                            "Tag der bisherigen Zeitzone:")
                 .arg(Kasse::GeschlosseneTage);
    for (size_t i = 0; i < k.Geschlossene.size();) {
        const TZeitzonenTag &tag = k.Geschlossene[i];
        QStringList was;
        for (; i < k.Geschlossene.size() && k.Geschlossene[i].Alt == tag.Alt
             && k.Geschlossene[i].Neu == tag.Neu;
             ++i) {
            const TZeitzonenTag &t = k.Geschlossene[i];
            was << QStringLiteral("%1 %2 über %3 %4")
                       .arg(t.Anzahl)
                       .arg(t.Anzahl == 1 ? ZahlungsTypBez(t.Typ) : ZahlungsTypBezPl(t.Typ),
                            MoneyText(t.Summe), Kasse::WaehrungText(t.Wrg));
        }
        lines << QStringLiteral("  %1 (nach der neuen Zeitzone %2): %3")
                     .arg(Tag(tag.Alt), Tag(tag.Neu), was.join(QStringLiteral(", ")));
    }
    return lines;
}

} // namespace

QStringList TZeitzonenKorrektur::Zeilen() const
{
    QStringList lines;
    const QString bisher = AlteFestgelegt
        ? QStringLiteral("\"%1\"").arg(AlteZone)
        : QStringLiteral("keine (die Kassen datierten nach \"%1\", der Zeitzone, mit der ihre "
                         "Sitzungen beim Datenbankserver beginnen)")
              .arg(AlteZone);
    lines << QStringLiteral("Zeitzone des Hotels: bisher %1, jetzt \"%2\". Die Kassen datieren "
                            "von nun an nach ihr.")
                 .arg(bisher, NeueZone);
    lines << OffeneZeilen(*this);
    lines << GeschlosseneZeilen(*this);
    return lines;
}

QString TZeitzonenKorrektur::OffenText() const
{
    const bool eine = OffeneKassen.size() == 1;
    const QString kassen = eine ? OffeneKassen.value(0)
                                : OffeneKassen.mid(0, OffeneKassen.size() - 1).join(u", ")
            + QStringLiteral(" und ") + OffeneKassen.value(OffeneKassen.size() - 1);
    return QStringLiteral("%1 %2 %3 eröffnet; die Zeitzone des Hotels wurde nicht geändert, "
                          "denn die Fenster einer offenen Schicht halten deren Eröffnung nach der "
                          "bisherigen Uhr. Schließen Sie alle Kassen ab und rufen Sie danach "
                          "\"%4\" noch einmal auf. Jeder Arbeitsplatz kann "
                          "eine Kasse abschließen: unter \"Optionen\" → \"Rezeptionskasse "
                          "wählen...\" die Kasse wählen und sie unter \"Buchungen\" → "
                          "\"Rezeptionskasse\" mit \"Kassenabschluß\" abschließen.")
        .arg(eine ? QStringLiteral("Die Kasse") : QStringLiteral("Die Kassen"), kassen,
             eine ? QStringLiteral("ist") : QStringLiteral("sind"),
             AdminCommand({QStringLiteral("zeitzone"), NeueZone}));
}

namespace Kasse {

bool ZeitzoneKorrigieren(const QSqlDatabase &cn, const QString &zone,
                         TZeitzonenKorrektur &Korrektur)
{
    TZeitzonenKorrektur k;
    k.NeueZone = zone;
    bool offen = false;
    UnterZonenSperre(cn, [&] {
        k.OffeneKassen = LockKassenOffene(cn);
        if ((offen = !k.OffeneKassen.isEmpty()))
            return;
        // Read under the desks' lock: a correction made meanwhile is the old zone.
        k.AlteZone = HotelZone::Recorded(cn);
        k.AlteFestgelegt = !k.AlteZone.isEmpty();
        if (!k.AlteFestgelegt)
            k.AlteZone = HotelZone::DesksStartZone(cn);
        // The closing's rule for a movement stored without its currency; gastrion-admin has no
        // data module, so it is read here.
        const QString leitwaehrung = GespeicherteLeitwaehrung(cn);
        HotelZone::Record(cn, zone);
        const TDateTime grenze = Grenze(cn, k.AlteZone);
        KassenUmtragen(cn, k);
        BewegungenUmtragen(cn, k, grenze, leitwaehrung);
        GeschlosseneLesen(cn, k, leitwaehrung);
    });
    Korrektur = k;
    return !offen;
}

void UnterZonenSperre(const QSqlDatabase &cn, const std::function<void()> &work)
{
    // The administration program works without the dictionary, so without its transaction
    // protocol: one transaction on the connection itself. PostgreSQL applies a zone set in it
    // with its other writes at the commit, and not at all on a rollback.
    DbBeginTransaction(cn);
    try {
        if (DbKindOf(cn) == TDbKind::Postgres)
            SqlRun(cn, QStringLiteral("lock table %1 in exclusive mode").arg(KE::TABLE));
        work();
        DbCommit(cn);
    } catch (...) {
        try {
            DbRollback(cn);
        } catch (...) {
        }
        throw;
    }
}

} // namespace Kasse
