#include "billing/kasse.h"
#include "billing/kassenuhr.h"

#include "billing/rechnung.h"

#include "db/rows/KASSENABSCHLUSS.h"
#include "db/tables/KASSE.h"
#include "db/tables/MANDANT.h"
#include "db/tables/ZAHLART.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/core/admincommand.h"
#include "foundation/core/ownerthread.h"
#include "foundation/core/uhrversatz.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"
#include "foundation/users/useradmin.h"
#include "frontdesk/zahlungen.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace {

// The desk and its switches, kept for the windows of the main thread.
struct TKassenPlatz
{
    TOwnerThread Owner {"Kasse"};
    int Nr = 1;
    TKassenVarianten Varianten;
};

// Made when the program loads, on the main thread.
TKassenPlatz kassenPlatz;

TKassenPlatz &KassenPlatz()
{
    kassenPlatz.Owner.Check();
    return kassenPlatz;
}

} // namespace

int UserKasseNr()
{
    return KassenPlatz().Nr;
}

const TKassenVarianten &KassenVarianten()
{
    return KassenPlatz().Varianten;
}

namespace KE = tbl::KASSE;
namespace KA = tbl::KASSENABSCHLUSS;
namespace Z = tbl::ZAHLUNG;
namespace ZA = tbl::ZAHLART;
namespace MA = tbl::MANDANT;

namespace Kasse {

namespace {

// The latest time a movement dated by a workstation's own clock may carry to count as now.
TDateTime MitUhrenSpielraum(const TDateTime &t)
{
    return TDateTime::fromMSecs(t.msecs() + qint64(UhrenSpielraumMinuten) * 60 * 1000);
}

// The desk row; with lock, under the lock of a closing or an opening (PostgreSQL: for update,
// which waits for every payment save that holds the desk for share). False when there is none.
bool ReadStand(int Nr, TKassenStand &Stand, bool lock)
{
    const QString forUpdate = lock && DbKindOf(DDBasic->Connection()) == TDbKind::Postgres
        ? QStringLiteral(" for update")
        : QString();
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2, %3, %4, %5 from %6 where %1 = :NR%7")
                                   .arg(KE::KS_NR, KE::KS_BEZ, KE::KS_STATUS, KE::KS_OFFENSEIT,
                                        KE::KS_ABSCHLUSSAM, KE::TABLE, forUpdate));
    q->SetParam(QStringLiteral("NR"), Nr);
    q->Open();
    if (q->Eof())
        return false;
    Stand.Nr = q->AsInteger(KE::KS_NR);
    Stand.Bez = q->AsString(KE::KS_BEZ);
    Stand.Offen = q->AsInteger(KE::KS_STATUS) == 1;
    Stand.OffenSeit = q->AsDateTime(KE::KS_OFFENSEIT);
    Stand.AbschlussAm = q->AsDateTime(KE::KS_ABSCHLUSSAM);
    q->Close();
    return true;
}

// The latest time among the movements closing AbschlussGuid stamped at desk Nr.
TDateTime LetzteBewegung(int Nr, const QString &AbschlussGuid)
{
    // max, not the first row in descending order: PostgreSQL sorts an undated one first.
    auto q = DDBasic->NewQuery(QStringLiteral("select max(%1) as LETZTE from %2 where %3")
                                   .arg(Z::Z_ZEITPUNKT, Z::TABLE, BewegungenSql(true)));
    BindBewegungen(*q, Nr, AbschlussGuid);
    q->Open();
    const TDateTime latest = q->Eof() ? TDateTime() : q->AsDateTime(QStringLiteral("LETZTE"));
    q->Close();
    return latest;
}

// The open movements of desk Nr dated after Bis, as the cash report adds them, per type and
// the currency paid in.
TKassenRest Rest(int Nr, const TDateTime &Bis)
{
    TKassenRest rest;
    rest.Bis = Bis;
    rest.Leitwaehrung = GespeicherteLeitwaehrung(DDBasic->Connection());
    // A movement's lead amount is in Z_WRG, the lead currency at entry; one stored without
    // (as a cash deposit stores it) is in today's. A movement in the lead currency keeps no
    // amount in another (its foreign currency empty or the lead's, its foreign amount 0 or the
    // same): it counts by its lead amount.
    const QString lead = QStringLiteral("(coalesce(%1, '') = '' or %1 = WRG)").arg(Z::Z_FREMDWRG);
    auto q = DDBasic->NewQuery(
        QStringLiteral(
            "select %1, RESTWRG, count(*) as ANZAHL, max(%2) as LETZTE, "
            "sum(RESTBETRAG) as FWSUMME, sum(%3) as SUMME from (select %1, %2, %3, "
            "case when %4 then WRG else %5 end as RESTWRG, case when %4 then %3 else %6 end "
            "as RESTBETRAG from (select %1, %2, %3, %5, %6, coalesce(nullif(%7, ''), :LEAD, '') "
            "as WRG from %8 where %9 and %2 > :BIS) w) z group by %1, RESTWRG order by %1, "
            "RESTWRG")
            .arg(Z::Z_TYP, Z::Z_ZEITPUNKT, Z::Z_BETRAG, lead, Z::Z_FREMDWRG, Z::Z_FWBETRAG,
                 Z::Z_WRG, Z::TABLE, BewegungenSql(false)));
    BindBewegungen(*q, Nr, QString());
    q->SetParam(QStringLiteral("LEAD"), rest.Leitwaehrung);
    q->SetParam(QStringLiteral("BIS"), RowValue(Bis));
    for (q->Open(); !q->Eof(); q->Next()) {
        rest.Anzahl += q->AsInteger(QStringLiteral("ANZAHL"));
        rest.Letzte = std::max(rest.Letzte, q->AsDateTime(QStringLiteral("LETZTE")));
        TKassenSumme s;
        s.Typ = q->AsInteger(Z::Z_TYP);
        s.FremdWrg = q->AsString(QStringLiteral("RESTWRG"));
        s.FWSumme = RoundMoney(q->AsFloat(QStringLiteral("FWSUMME")));
        s.Summe = RoundMoney(q->AsFloat(QStringLiteral("SUMME")));
        rest.Summen.push_back(s);
    }
    q->Close();
    return rest;
}

QString Zeit(const TDateTime &t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

TDateTime MinusUhrenSpielraum(const TDateTime &t)
{
    return TDateTime::fromMSecs(t.msecs() - qint64(UhrenSpielraumMinuten) * 60 * 1000);
}

// The earliest closing that takes a movement dated Letzte (of one, eine, or the latest of
// several), and why it lies before it: "19.12.2026 10:25 (5 Minuten vor ihrem Zeitpunkt 10:30:
// …)".
QString AbschlussAb(const TDateTime &Letzte, bool eine)
{
    const TDateTime ab = MinusUhrenSpielraum(Letzte);
    const QString zeitpunkt
        = ab.date() == Letzte.date() ? Letzte.toString(QStringLiteral("hh:mm")) : Zeit(Letzte);
    return (eine ? QStringLiteral("%1 (%2 Minuten vor ihrem Zeitpunkt %3: so viel Spielraum "
                                  "lässt jeder Abschluss für abweichende Uhren)")
                 : QStringLiteral("%1 (%2 Minuten vor dem Zeitpunkt der letzten, %3: so viel "
                                  "Spielraum lässt jeder Abschluss für abweichende Uhren)"))
        .arg(Zeit(ab))
        .arg(UhrenSpielraumMinuten)
        .arg(zeitpunkt);
}

// What can date open movements ahead on the database of kind pg: on PostgreSQL the desks' clock
// dates every movement taken now, so only a day chosen when booking, an older version (by its
// workstation's clock) or, before the hotel's zone was recorded, a server in another zone; on
// SQLite also the clock or zone of the login that booked it. A sentence of its own.
QString VorausUrsache(bool pg, bool eine)
{
    if (pg)
        return eine
            ? QStringLiteral(
                "Wurde sie nicht absichtlich auf einen späteren Tag gebucht (Datum im "
                "Zahlungsfenster), stammt sie von einer älteren Programmversion, die nach der "
                "Uhr ihres Arbeitsplatzes datierte, oder von einem Datenbankserver in einer "
                "anderen Zeitzone als der des Hotels, bevor diese in der Datenbank festgelegt "
                "war.")
            : QStringLiteral(
                "Wurden sie nicht absichtlich auf einen späteren Tag gebucht (Datum im "
                "Zahlungsfenster), stammen sie von einer älteren Programmversion, die nach der "
                "Uhr ihres Arbeitsplatzes datierte, oder von einem Datenbankserver in einer "
                "anderen Zeitzone als der des Hotels, bevor diese in der Datenbank festgelegt "
                "war.");
    return eine ? QStringLiteral("Wurde sie nicht absichtlich auf einen späteren Tag gebucht "
                                 "(Datum im Zahlungsfenster), prüfen Sie Uhrzeit und Zeitzone der "
                                 "Anmeldung, unter der sie gebucht wurde.")
                : QStringLiteral("Wurden sie nicht absichtlich auf einen späteren Tag gebucht "
                                 "(Datum im Zahlungsfenster), prüfen Sie Uhrzeit und Zeitzone der "
                                 "Anmeldungen, unter denen sie gebucht wurden.");
}

} // namespace

QString GespeicherteLeitwaehrung(const QSqlDatabase &cn)
{
    TQuery q(cn,
             QStringLiteral("select %1 from %2 where %3 = 1")
                 .arg(MA::M_LEITWAEHRUNG, MA::TABLE, MA::M_NR));
    q.Open();
    const QString lead = q.Eof() ? QString() : q.AsString(MA::M_LEITWAEHRUNG).trimmed();
    q.Close();
    return lead;
}

QString BewegungsWaehrung(const QString &Wrg, const QString &Leitwaehrung)
{
    const QString own = Wrg.trimmed();
    return own.isEmpty() ? Leitwaehrung.trimmed() : own;
}

QString WaehrungText(const QString &Wrg)
{
    if (!Wrg.isEmpty())
        return Wrg;
    return QStringLiteral("(ohne Währung: unter \"Optionen\" → \"Einstellungen / Vorgaben\" "
                          "ist keine Leitwährung festgelegt)");
}

bool LoadStand(int Nr, TKassenStand &Stand)
{
    try {
        return ReadStand(Nr, Stand, false);
    } catch (const std::exception &) {
        return false;
    }
}

bool Oeffnen(int Nr, TKassenStand *Stand)
{
    const QString error = QStringLiteral("Fehler beim Eröffnen der Kasse.");
    bool missing = false;
    const bool ok = RunSave(error + QStringLiteral("\n\n"), [&] {
        // The desk row first, the time afterwards: a closing another workstation commits while
        // this waits comes before the new shift, never after its start.
        TKassenStand stand;
        if (!ReadStand(Nr, stand, true)) {
            missing = true;
            return false;
        }
        // One that another workstation opened meanwhile keeps its shift's start.
        if (stand.Offen)
            return true;
        auto upd
            = DDBasic->NewCommand(QStringLiteral("update %1 set %2 = 1, %3 = :JETZT where %4 = :NR")
                                      .arg(KE::TABLE, KE::KS_STATUS, KE::KS_OFFENSEIT, KE::KS_NR));
        // No earlier than the last closing, which another workstation's clock may have dated
        // ahead of this one's: the shifts of a desk do not overlap.
        upd->SetParam(QStringLiteral("JETZT"),
                      RowValue(std::max(KassenJetzt(), stand.AbschlussAm)));
        upd->SetParam(QStringLiteral("NR"), Nr);
        upd->ExecSQL();
        return true;
    });
    if (!ok) {
        if (missing)
            ShowMsgDlg(error, mtError, mbOK, 0);
        return false;
    }
    if (Stand)
        LoadStand(Nr, *Stand);
    return true;
}

bool Abschliessen(int Nr, TKassenAbschluss &Abschluss, const std::optional<TDateTime> &OffenSeit)
{
    QString refusal;
    TKassenAbschluss done;
    const bool ok = RunSave(QStringLiteral("Fehler beim Durchführen des Abschlusses.\n\n"), [&] {
        // The desk row first: it is the closing's lock, and it waits for every payment save
        // that holds the desk. The closing's time is taken only then, so that what those saves
        // stored falls into this shift. A second closing of the same shift, from another
        // workstation, finds the desk closed and writes nothing.
        TKassenStand stand;
        if (!ReadStand(Nr, stand, true)) {
            refusal = QStringLiteral("Die Kasse %1 ist nicht vorhanden.").arg(Nr);
            return false;
        }
        if (!stand.Offen) {
            refusal = QStringLiteral("Die Kasse ist nicht eröffnet; sie wurde bereits "
                                     "abgeschlossen.");
            return false;
        }
        if (OffenSeit && stand.OffenSeit != *OffenSeit) {
            refusal = QStringLiteral("Die Kasse wurde inzwischen an einem anderen Arbeitsplatz "
                                     "abgeschlossen und wieder eröffnet. Der Abschluss wurde "
                                     "nicht durchgeführt; bitte prüfen Sie die Kasse.");
            return false;
        }

        KA::TRow row;
        row.KAS_GUID = RowGuidValue(QString()).toString();
        // Every open movement of the desk up to a bound a little after now, for what the
        // database cannot date (a day the user chose, a workstation's clock). One dated further
        // ahead (a payment dated tomorrow) stays open; taken in, it would move this closing,
        // and every later shift, into the future. The bound lies no earlier than the opening's,
        // so that the movements raised to an opening stored ahead are in its shift's closing.
        const TDateTime now = KassenJetzt();
        const TDateTime bis = MitUhrenSpielraum(std::max(now, stand.OffenSeit));
        const int stamped = TZahlungen::StampAbschluss(Nr, bis, row.KAS_GUID);
        if (stamped < 0)
            return false;
        const TKassenRest rest = Rest(Nr, bis);
        // No earlier than the shift's opening and its latest movement, so that the shifts of a
        // desk do not overlap and each movement lies in the shift that counts it.
        TDateTime jetzt = std::max(now, stand.OffenSeit);
        if (stamped > 0)
            jetzt = std::max(jetzt, LetzteBewegung(Nr, row.KAS_GUID));

        auto upd = DDBasic->NewCommand(
            QStringLiteral("update %1 set %2 = 0, %3 = :JETZT where %4 = :NR")
                .arg(KE::TABLE, KE::KS_STATUS, KE::KS_ABSCHLUSSAM, KE::KS_NR));
        upd->SetParam(QStringLiteral("JETZT"), RowValue(jetzt));
        upd->SetParam(QStringLiteral("NR"), Nr);
        upd->ExecSQL();

        row.KAS_KSNR = Nr;
        row.KAS_KSNAME = stand.Bez.left(50);
        row.KAS_EROEFFNUNG = stand.OffenSeit;
        row.KAS_ABSCHLUSS = jetzt;
        row.KAS_ERSTELLDAT = now;
        row.KAS_AENDERDAT = now;
        row.KAS_ERSTELLVON = AuditUserID().left(50);
        row.KAS_AENDERVON = row.KAS_ERSTELLVON;
        auto ins = DDBasic->NewCommand(KA::InsertSql());
        KA::Bind(*ins, row);
        ins->ExecSQL();
        done = {row.KAS_GUID, Nr, row.KAS_KSNAME, stand.OffenSeit, jetzt, stamped, rest};
        return true;
    });
    if (!ok) {
        if (!refusal.isEmpty())
            ShowMsgDlg(refusal, mtError, mbOK, 0);
        return false;
    }
    Abschluss = done;
    return true;
}

std::vector<TKassenBewegung> OffeneBewegungen(int Nr)
{
    std::vector<TKassenBewegung> list;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select z.%1, z.%2, z.%3, z.%4, z.%5, z.%6, z.%7, z.%8, z.%9, z.%10, "
                       "z.%11, a.%12 from %13 z left join %14 a on a.%15 = z.%4 "
                       "where %16 order by z.%2")
            .arg(Z::Z_GUID, Z::Z_ZEITPUNKT, Z::Z_TYP, Z::Z_ZAHLART, Z::Z_BETRAG, Z::Z_FWBETRAG,
                 Z::Z_FREMDWRG, Z::Z_RNR, Z::Z_BUCHNR, Z::Z_ZWECK, Z::Z_ABSCHLUSS, ZA::ZA_BEZ,
                 Z::TABLE, ZA::TABLE, ZA::ZA_NR, BewegungenSql(false, QStringLiteral("z"))));
    BindBewegungen(*q, Nr, QString());
    for (q->Open(); !q->Eof(); q->Next()) {
        TKassenBewegung b;
        b.Guid = q->AsString(Z::Z_GUID);
        b.Zeitpunkt = q->AsDateTime(Z::Z_ZEITPUNKT);
        b.Typ = q->AsInteger(Z::Z_TYP);
        b.ZahlArt = q->AsInteger(Z::Z_ZAHLART);
        b.ZahlArtBez = q->AsString(ZA::ZA_BEZ);
        b.Betrag = q->AsFloat(Z::Z_BETRAG);
        b.FWBetrag = q->AsFloat(Z::Z_FWBETRAG);
        b.FremdWrg = q->AsString(Z::Z_FREMDWRG);
        b.RNr = q->AsInteger(Z::Z_RNR);
        b.BuchNr = q->AsInteger(Z::Z_BUCHNR);
        b.Zweck = q->AsString(Z::Z_ZWECK);
        list.push_back(b);
    }
    q->Close();
    return list;
}

QString BewegungenSql(bool ofClosing, const QString &alias)
{
    const QString a = alias.isEmpty() ? QString() : alias + u'.';
    if (ofClosing)
        return QStringLiteral("%1%2 = :KASSE and %1%3 = :ABSCHLUSS")
            .arg(a, Z::Z_KASSE, Z::Z_ABSCHLUSS);
    return OffeneBewegungSql(true, alias);
}

void BindBewegungen(TQuery &q, int Nr, const QString &AbschlussGuid)
{
    if (AbschlussGuid.isEmpty()) {
        BindOffeneBewegung(q, Nr);
        return;
    }
    q.SetParam(QStringLiteral("KASSE"), Nr);
    q.SetParam(QStringLiteral("ABSCHLUSS"), AbschlussGuid);
}

std::vector<TKassenSumme> Summen(int Nr, const QString &AbschlussGuid)
{
    const bool ofClosing = !AbschlussGuid.isEmpty();
    std::vector<TKassenSumme> list;
    // Kept on the connection: the cash desk and its reports read the sums again and again.
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1, %2, %3, sum(%4) as FWSUMME, sum(%5) as SUMME from %6 where %7 "
                       "group by %1, %2, %3 order by %1, %2, %3")
            .arg(Z::Z_TYP, Z::Z_ZAHLART, Z::Z_FREMDWRG, Z::Z_FWBETRAG, Z::Z_BETRAG, Z::TABLE,
                 BewegungenSql(ofClosing)));
    BindBewegungen(q, Nr, AbschlussGuid);
    for (q.Open(); !q.Eof(); q.Next()) {
        TKassenSumme s;
        s.Typ = q.AsInteger(Z::Z_TYP);
        s.ZahlArt = q.AsInteger(Z::Z_ZAHLART);
        s.FremdWrg = q.AsString(Z::Z_FREMDWRG);
        s.FWSumme = RoundMoney(q.AsFloat(QStringLiteral("FWSUMME")));
        s.Summe = RoundMoney(q.AsFloat(QStringLiteral("SUMME")));
        list.push_back(s);
    }
    q.Close();
    if (list.empty())
        return list;
    // The payment types' names after the read, so that no other statement runs while it is
    // open: a handful of rows, read once.
    TQuery &names = DDBasic->KeptQuery(
        QStringLiteral("select %1, %2 from %3").arg(ZA::ZA_NR, ZA::ZA_BEZ, ZA::TABLE));
    QHash<int, QString> bez;
    for (names.Open(); !names.Eof(); names.Next())
        bez.insert(names.AsInteger(ZA::ZA_NR), names.AsString(ZA::ZA_BEZ));
    names.Close();
    for (TKassenSumme &s : list)
        s.ZahlArtBez = bez.value(s.ZahlArt);
    return list;
}

bool EinnahmeAufRechnung(TRechnung &Rechnung, const TZahlungsPos &Zahlung)
{
    return RunSave(
        QStringLiteral("Fehler beim Aktualisieren der Rechnung.\n\n"),
        [&] { return Rechnung.AppendZahlung(Zahlung); }, mbOK);
}

bool Bewegung(const TZahlungsPos &Zahlung)
{
    TZahlungen set;
    set.RechNr = -1;
    set.Liste.push_back(Zahlung);
    return set.AppendNew();
}

void SetUserKasseNr(int Nr)
{
    KassenPlatz().Nr = Nr;
}

void SetVarianten(const TKassenVarianten &Varianten)
{
    KassenPlatz().Varianten = Varianten;
}

bool LoadAbschluss(const QString &AbschlussGuid, TKassenAbschluss &Abschluss)
{
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :GUID")
                                   .arg(KA::SelectList(), KA::TABLE, KA::KAS_GUID));
    q->SetParam(QStringLiteral("GUID"), AbschlussGuid);
    q->Open();
    if (q->Eof())
        return false;
    KA::TRow row;
    KA::Read(*q, row);
    q->Close();
    Abschluss = {row.KAS_GUID,
                 int(row.KAS_KSNR),
                 row.KAS_KSNAME,
                 row.KAS_EROEFFNUNG,
                 row.KAS_ABSCHLUSS,
                 0,
                 {}};
    return true;
}

QString OffenGebliebenText(const TKassenAbschluss &Abschluss)
{
    const TKassenRest &rest = Abschluss.Offen;
    if (rest.Anzahl == 0)
        return QString();
    const bool eine = rest.Anzahl == 1;
    QStringList summen;
    for (const TKassenSumme &s : rest.Summen)
        summen << QStringLiteral("%1: %2 %3")
                      .arg(ZahlungsTypBezPl(s.Typ), MoneyText(s.FWSumme), WaehrungText(s.FremdWrg));
    // The bound as the desk showed its parts: the margin past the closing, or past the shift's
    // opening where that lay ahead, or past the moment it was made where the closing took the
    // time of a movement within the margin.
    const TDateTime basis = MinusUhrenSpielraum(rest.Bis);
    const QString reicht = basis == Abschluss.Abschluss
        ? QStringLiteral("%1 Minuten nach dem Abschluss vom %2")
        : basis == Abschluss.Eroeffnung
        ? QStringLiteral("%1 Minuten nach der Eröffnung der Schicht vom %2")
        : QStringLiteral("%1 Minuten nach seiner Durchführung am %2");
    const QString bis = reicht.arg(UhrenSpielraumMinuten).arg(Zeit(basis));
    QString text = eine
        ? QStringLiteral("Eine Bewegung der Kasse %1 ist auf den %2 datiert, später als "
                         "dieser Abschluss reicht (%3); der Abschluss enthält sie nicht.")
              .arg(Abschluss.Kasse)
              .arg(Zeit(rest.Letzte), bis)
        : QStringLiteral("%1 Bewegungen der Kasse %2 sind später datiert, als dieser "
                         "Abschluss reicht (%3), die letzte auf den %4; der Abschluss "
                         "enthält sie nicht.")
              .arg(rest.Anzahl)
              .arg(Abschluss.Kasse)
              .arg(bis, Zeit(rest.Letzte));
    text += u'\n' + summen.join(u'\n') + u'\n';
    text += (eine ? QStringLiteral("Sie bleibt offen und kommt in den ersten Abschluss ab %1. ")
                  : QStringLiteral("Sie bleiben offen und kommen spätestens in den ersten "
                                   "Abschluss ab %1. "))
                .arg(AbschlussAb(rest.Letzte, eine))
        + VorausUrsache(DbKindOf(DDBasic->Connection()) == TDbKind::Postgres, eine);
    return text;
}

namespace {

// Whether a row of table names desk number Nr in column.
bool KasseGenannt(const QString &table, const QString &column, int Nr)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select 1 from %1 where %2 = :NR limit 1").arg(table, column));
    q->SetParam(QStringLiteral("NR"), Nr);
    q->Open();
    const bool genannt = !q->Eof();
    q->Close();
    return genannt;
}

bool ZahlungenNennen(int Nr)
{
    return KasseGenannt(Z::TABLE, Z::Z_KASSE, Nr);
}

bool AbschluesseNennen(int Nr)
{
    return KasseGenannt(KA::TABLE, KA::KAS_KSNR, Nr);
}

} // namespace

QString BleibtText(int Nr, bool Umnummern)
{
    TKassenStand stand;
    if (!ReadStand(Nr, stand, true))
        return QString();
    const bool bewegungen = ZahlungenNennen(Nr);
    const bool abschluesse = !bewegungen && AbschluesseNennen(Nr);
    if (!bewegungen && !abschluesse && !stand.Offen)
        return QString();
    const QString was
        = QStringLiteral("Die Kasse %1 kann nicht %2 werden: ")
              .arg(Nr)
              .arg(Umnummern ? QStringLiteral("umnummeriert") : QStringLiteral("entfernt"));
    if (bewegungen)
        return was
            + QStringLiteral("Zahlungen sind auf sie gebucht, und die Kassenabschlüsse zählen "
                             "sie nach der Nummer der Kasse. Sie können die Kasse unter einer "
                             "neuen Bezeichnung weiterführen.");
    if (abschluesse)
        return was
            + QStringLiteral("Kassenabschlüsse sind auf sie ausgestellt und nennen sie nach ihrer "
                             "Nummer; eine andere Kasse unter dieser Nummer teilte ihre "
                             "Abschlüsse. Sie können die Kasse unter einer neuen Bezeichnung "
                             "weiterführen.");
    return was
        + QStringLiteral("Sie ist eröffnet. Schließen Sie sie ab und versuchen Sie es danach "
                         "noch einmal; Sie können die Kasse auch unter einer neuen Bezeichnung "
                         "weiterführen. Jeder Arbeitsplatz kann eine Kasse abschließen: unter "
                         "\"Optionen\" → \"Rezeptionskasse wählen...\" die Kasse wählen und "
                         "sie unter \"Buchungen\" → \"Rezeptionskasse\" mit "
                         "\"Kassenabschluß\" abschließen.");
}

int FreieNummerAb(int Ab)
{
    int nr = Ab;
    while (ZahlungenNennen(nr) || AbschluesseNennen(nr))
        ++nr;
    return nr;
}

QString NummerVergebenText(int Nr, int Von)
{
    // A stored desk of that number refuses the write by its key.
    TKassenStand stand;
    if (ReadStand(Nr, stand, false))
        return QString();
    const bool bewegungen = ZahlungenNennen(Nr);
    if (!bewegungen && !AbschluesseNennen(Nr))
        return QString();
    const QString was = Von < 0
        ? QStringLiteral("Die Kasse %1 kann nicht angelegt werden: ").arg(Nr)
        : QStringLiteral("Die Kasse %1 kann nicht auf die Nummer %2 umnummeriert werden: ")
              .arg(Von)
              .arg(Nr);
    const QString warum = bewegungen
        ? QStringLiteral("Zahlungen sind auf eine frühere Kasse %1 gebucht, und die "
                         "Kassenabschlüsse zählen sie nach der Nummer der Kasse.")
              .arg(Nr)
        : QStringLiteral("Kassenabschlüsse einer früheren Kasse %1 sind auf diese Nummer "
                         "ausgestellt; eine Kasse unter ihr teilte deren Abschlüsse.")
              .arg(Nr);
    const QString wie = Von < 0
        ? QStringLiteral(" Sie können eine angelegte Kasse unter einer neuen Bezeichnung "
                         "weiterführen.")
        : QStringLiteral(" Die Kasse behält die Nummer %1.").arg(Von);
    return was + warum + wie;
}

namespace {

// A span of minutes in words: "1 Tag", "2 Stunden und 5 Minuten".
QString Dauer(qint64 minuten)
{
    const qint64 tage = minuten / 1440, stunden = minuten % 1440 / 60, rest = minuten % 60;
    QStringList teile;
    if (tage > 0)
        teile << (tage == 1 ? QStringLiteral("1 Tag") : QStringLiteral("%1 Tage").arg(tage));
    if (stunden > 0)
        teile << (stunden == 1 ? QStringLiteral("1 Stunde")
                               : QStringLiteral("%1 Stunden").arg(stunden));
    if (rest > 0 || teile.isEmpty())
        teile << (rest == 1 ? QStringLiteral("1 Minute") : QStringLiteral("%1 Minuten").arg(rest));
    return teile.join(QStringLiteral(" und "));
}

// Whether the hotel's wall clock already showed Wand, a time later than it now shows, at an
// instant no later than now plus the clocks' margin: then the clock was put back since (the end
// of summer time) and repeats that time, and Wand lies in its first pass, not ahead. The
// instants asked are Wand less each offset of the hotel's zone in the last three hours, which
// any such pass lies within.
bool InWiederholterStunde(const QSqlDatabase &cn, const TDateTime &Wand)
{
    constexpr int schritte = 18, schrittSekunden = 600;
    if (DbKindOf(cn) != TDbKind::Postgres) {
        // One machine, its own clock and zone.
        const QDateTime jetzt = JetztUtc();
        const QDateTime bis = jetzt.addSecs(qint64(UhrenSpielraumMinuten) * 60);
        const QDateTime wand(Wand.date(), Wand.time(), Qt::UTC);
        for (int k = 0; k <= schritte; ++k) {
            const int versatz
                = jetzt.addSecs(-qint64(k) * schrittSekunden).toLocalTime().offsetFromUtc();
            const QDateTime damals = wand.addSecs(-versatz);
            if (damals <= bis && TDateTime::fromQDateTime(damals.toLocalTime()) == Wand)
                return true;
        }
        return false;
    }
    // The session speaks UTC: an instant minus its wall clock's figures is the zone's offset.
    const QString wand = HotelZone::WallClockSql(QStringLiteral("a.s"));
    TQuery q(cn,
             QStringLiteral("select count(*) as N from (select date_trunc('milliseconds', "
                            "clock_timestamp()) - g.k * interval '%1 seconds' as s from "
                            "generate_series(0, %2) as g(k)) a cross join (select cast(:WAND as "
                            "timestamptz) as w) p where %3 = p.w and p.w - (%4 - a.s) <= "
                            "clock_timestamp() + interval '%5 minutes'")
                 .arg(schrittSekunden)
                 .arg(schritte)
                 .arg(HotelZone::WallClockSql(QStringLiteral("(p.w - (%1 - a.s))").arg(wand)), wand)
                 .arg(UhrenSpielraumMinuten));
    q.SetParam(QStringLiteral("WAND"), RowValue(Wand));
    q.Open();
    const bool gezeigt = q.AsInteger(QStringLiteral("N")) > 0;
    q.Close();
    return gezeigt;
}

// What set the zone the sessions of this workstation begin with, in words.
QString SitzungsZoneHerkunft(const QSqlDatabase &cn, const QString &zone)
{
    switch (HotelZone::SessionStartZoneSetBy(cn, zone)) {
    case HotelZone::TStartZoneSetBy::Pgtz:
        return QStringLiteral("an diesem Arbeitsplatz durch die Umgebungsvariable PGTZ gesetzt");
    case HotelZone::TStartZoneSetBy::Pgoptions:
        return QStringLiteral("an diesem Arbeitsplatz durch die Umgebungsvariable PGOPTIONS "
                              "gesetzt");
    case HotelZone::TStartZoneSetBy::Login:
        return QStringLiteral("die Einstellung der Anmeldung \"%1\" beim Datenbankserver")
            .arg(cn.userName());
    case HotelZone::TStartZoneSetBy::Server:
        break;
    }
    return QStringLiteral("die Einstellung des Datenbankservers");
}

// A UTC offset in minutes: "UTC+01:00", "UTC-03:30".
QString Versatz(int minuten)
{
    return QStringLiteral("UTC%1%2:%3")
        .arg(minuten < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::abs(minuten) / 60, 2, 10, QLatin1Char('0'))
        .arg(std::abs(minuten) % 60, 2, 10, QLatin1Char('0'));
}

// A reading of a zone as its offsets in January and July: "UTC+01:00", or "UTC+01:00 im Januar
// und UTC+02:00 im Juli".
QString Lesart(int januar, int juli)
{
    if (januar == juli)
        return Versatz(januar);
    return QStringLiteral("%1 im Januar und %2 im Juli").arg(Versatz(januar), Versatz(juli));
}

// The reading of zone as its offsets in January and July of this year (the 15th, noon UTC):
// wand is an expression of an instant (j, k) on the zone's wall clock, the zone bound as :ZONE.
QString LesartIm(const QSqlDatabase &cn, const QString &zone,
                 const std::function<QString(const QString &)> &wand)
{
    const auto versatz = [&](const QString &instant) {
        return QStringLiteral("cast(extract(epoch from %1 - %2) / 60 as integer)")
            .arg(wand(instant), instant);
    };
    TQuery q(cn,
             QStringLiteral("select %1 as JAN, %2 as JUL from (select (y + interval '14 days 12 "
                            "hours') at time zone 'UTC' as j, (y + interval '195 days 12 hours') "
                            "at time zone 'UTC' as k from (select date_trunc('year', "
                            "clock_timestamp() at time zone 'UTC') as y) s) t")
                 .arg(versatz(QStringLiteral("j")), versatz(QStringLiteral("k"))));
    q.SetParam(QStringLiteral("ZONE"), zone);
    q.Open();
    const QString lesart
        = Lesart(q.AsInteger(QStringLiteral("JAN")), q.AsInteger(QStringLiteral("JUL")));
    q.Close();
    return lesart;
}

// A right clock whose zone is not the hotel's recorded zone (a place): either the workstation
// is set wrong, or the zone recorded is not the hotel's. Both ways are named, the correction
// of the recorded zone with the workstation's own where that is a place the server knows.
QString AndereZone(const QSqlDatabase &cn, const QString &zone, const TDateTime &hier,
                   const TDateTime &wand)
{
    const QString eigene = HotelZone::WorkstationZone();
    const QString ort = HotelZone::WorkstationPlace(cn);
    const QString seine = eigene.isEmpty() ? QStringLiteral("Seine Zeitzone")
                                           : QStringLiteral("Seine Zeitzone \"%1\"").arg(eigene);
    const QString sonst = ort.isEmpty()
        ? QStringLiteral("Liegt das Hotel in einer anderen Zeitzone, so ist in der Datenbank die "
                         "falsche festgelegt: Der Administrator ändert sie mit %1.")
              .arg(HotelZone::SetHint())
        : QStringLiteral("Liegt das Hotel in \"%1\", so ist in der Datenbank die falsche "
                         "Zeitzone festgelegt: Der Administrator ändert sie mit \"%2\", wenn "
                         "alle Kassen abgeschlossen sind.")
              .arg(ort, AdminCommand({QStringLiteral("zeitzone"), ort}));
    return QStringLiteral("Dieser Arbeitsplatz zeigt %1, im Hotel ist es %2: %3 ist nicht die in "
                          "der Datenbank festgelegte Zeitzone des Hotels, \"%4\". Stellen Sie "
                          "an diesem Arbeitsplatz die Zeitzone \"%4\" ein, wenn das Hotel in ihr "
                          "liegt; bis dahin datiert er Rechnungen, An- und Abreisen und "
                          "Buchungen nach seiner eigenen Zeitzone, die Kassen buchen nach der des "
                          "Hotels. %5")
        .arg(Zeit(hier), Zeit(wand), seine, zone, sonst);
}

} // namespace

QString ZoneOhneOrt(const QSqlDatabase &cn, const QString &zone)
{
    const QString zoneSql = QStringLiteral("cast(:ZONE as text)");
    const QString jetzt = LesartIm(cn, zone, [&](const QString &instant) {
        return HotelZone::WallClockOfZoneSql(instant, zoneSql);
    });
    // Read with "at time zone", which takes a bare number for hours west and CET for the fixed
    // abbreviation, and refuses a few forms the setting takes (then those versions could not
    // date a payment at all).
    QString bisher;
    try {
        bisher = LesartIm(cn, zone, [&](const QString &instant) {
            return QStringLiteral("(%1 at time zone %2 at time zone 'UTC')").arg(instant, zoneSql);
        });
    } catch (const EDatabaseError &) {
        bisher = jetzt;
    }
    return QStringLiteral("Als Zeitzone des Hotels ist in der Datenbank \"%1\" festgelegt, keine "
                          "Zeitzone eines Ortes. Die Kassen lesen sie wie der Datenbankserver als "
                          "%2%3. Der Administrator legt die Zeitzone des Ortes fest, an dem das "
                          "Hotel liegt, mit %4.")
        .arg(zone, jetzt,
             bisher == jetzt ? QString()
                             : QStringLiteral("; Versionen dieses Programms vor dieser lasen sie "
                                              "als %1 und datierten die Kassen danach")
                                   .arg(bisher),
             HotelZone::SetHint());
}

QStringList UhrHinweise(const QSqlDatabase &cn)
{
    if (DbKindOf(cn) != TDbKind::Postgres)
        return {};
    // One instant of the server, as such (the session speaks UTC) and on the hotel's wall clock.
    TQuery q(cn,
             QStringLiteral("select n as MOMENT, %1 as WAND, %2 as ZONE, %3 as SITZUNG from "
                            "(select clock_timestamp() as n) t")
                 .arg(HotelZone::WallClockSql(QStringLiteral("n")), HotelZone::RecordedSql(),
                      HotelZone::SessionStartZoneSql()));
    q.Open();
    const TDateTime moment = q.AsDateTime(QStringLiteral("MOMENT"));
    const TDateTime wand = q.AsDateTime(QStringLiteral("WAND"));
    const QString zone = q.AsString(QStringLiteral("ZONE"));
    const QString sitzung = q.AsString(QStringLiteral("SITZUNG"));
    q.Close();
    const TDateTime hier = TDateTime::Now();
    // Read as an instant: in an hour the clock repeats, its wall figures name two.
    const TDateTime hierUtc = TDateTime::fromQDateTime(JetztUtc());

    QStringList hinweise;
    if (zone.isEmpty())
        hinweise << QStringLiteral(
                        "In der Datenbank ist keine Zeitzone des Hotels festgelegt: Die Kassen "
                        "datieren ihre Schichten und Zahlungen nach der Zeitzone, mit der eine "
                        "Sitzung beim Datenbankserver beginnt (hier \"%1\", %2), und die kann je "
                        "nach Server, Anmeldung und Arbeitsplatz eine andere sein. Der "
                        "Administrator legt die Zeitzone des Hotels fest mit %3.")
                        .arg(sitzung, SitzungsZoneHerkunft(cn, sitzung), HotelZone::SetHint());
    // A zone that is no place's is to be recorded anew; no workstation is to take it.
    const bool ort = zone.isEmpty() || HotelZone::IsPlaceName(zone);
    if (!ort)
        hinweise << ZoneOhneOrt(cn, zone);
    const qint64 spielraum = qint64(UhrenSpielraumMinuten) * 60 * 1000;
    const qint64 versatz = hierUtc.msecs() - moment.msecs();
    if (std::abs(versatz) > spielraum) {
        hinweise << QStringLiteral(
                        "Die Uhr dieses Arbeitsplatzes geht gegenüber der des Datenbankservers "
                        "%1 %2: Sie zeigt %3, der Datenbankserver %4. Die Kassen buchen nach der "
                        "Uhr des Datenbankservers, Rechnungen, An- und Abreisen und Buchungen "
                        "datiert dieser Arbeitsplatz nach seiner eigenen. Stellen Sie die Uhr "
                        "dieses Arbeitsplatzes richtig; geht sie richtig, so geht die des "
                        "Datenbankservers falsch: Sagen Sie es dessen Administrator.")
                        .arg(Dauer((std::abs(versatz) + 30000) / 60000),
                             versatz > 0 ? QStringLiteral("vor") : QStringLiteral("nach"),
                             Zeit(hier), Zeit(wand));
        return hinweise;
    }
    if (!zone.isEmpty() && ort && std::abs(hier.msecs() - wand.msecs()) > spielraum)
        hinweise << AndereZone(cn, zone, hier, wand);
    return hinweise;
}

QStringList KassenInDerZukunft(const QSqlDatabase &cn, QStringList *Wiederholt)
{
    const TDateTime grenze = MitUhrenSpielraum(KassenJetzt(cn));
    const bool pg = DbKindOf(cn) == TDbKind::Postgres;
    QString uhr = QStringLiteral("prüfen Sie Uhrzeit und Zeitzone der Rechner, die mit dieser "
                                 "Datenbank arbeiten");
    if (pg) {
        const QString zone = HotelZone::Recorded(cn);
        uhr = (zone.isEmpty() ? QStringLiteral("prüfen Sie die Uhr des Datenbankservers; in der "
                                               "Datenbank ist keine Zeitzone des Hotels "
                                               "festgelegt, festzulegen mit %1")
                              : QStringLiteral("prüfen Sie die Uhr des Datenbankservers und die "
                                               "Zeitzone des Hotels, in der Datenbank \"%2\", zu "
                                               "ändern mit %1"))
                  .arg(HotelZone::SetHint(), zone);
    }
    QStringList lines, wiederholt;
    // The rows are read whole before the repeated hour is asked of the database for each.
    struct TKassenZeile
    {
        int Nr = 0;
        QString Bez;
        TDateTime OffenSeit, AbschlussAm;
    };
    std::vector<TKassenZeile> kassen;
    TQuery q(cn,
             QStringLiteral("select %1, %2, %3, %4 from %5 where %3 > :GRENZE or %4 > :GRENZE "
                            "order by %1")
                 .arg(KE::KS_NR, KE::KS_BEZ, KE::KS_OFFENSEIT, KE::KS_ABSCHLUSSAM, KE::TABLE));
    q.SetParam(QStringLiteral("GRENZE"), RowValue(grenze));
    for (q.Open(); !q.Eof(); q.Next())
        kassen.push_back({q.AsInteger(KE::KS_NR), q.AsString(KE::KS_BEZ),
                          q.AsDateTime(KE::KS_OFFENSEIT), q.AsDateTime(KE::KS_ABSCHLUSSAM)});
    q.Close();
    for (const TKassenZeile &k : kassen) {
        QStringList was;
        bool alleWiederholt = true;
        for (const auto &[zeit, wie] :
             {std::pair {k.OffenSeit, QStringLiteral("die Eröffnung vom %1")},
              std::pair {k.AbschlussAm, QStringLiteral("der Abschluss vom %1")}}) {
            if (zeit <= grenze)
                continue;
            was << wie.arg(Zeit(zeit));
            alleWiederholt = alleWiederholt && InWiederholterStunde(cn, zeit);
        }
        const bool mehrere = was.size() > 1;
        if (alleWiederholt) {
            wiederholt << QStringLiteral("Kasse %1 (%2): %3 %4 in der Stunde, die die Uhr des "
                                         "Hotels mit dem Ende der Sommerzeit wiederholt, und %5 "
                                         "aus ihrem ersten Durchlauf; bis die Uhr diese Zeit "
                                         "wieder zeigt, datiert die Kasse ihre Schichten und "
                                         "Zahlungen auf sie, und ihr Abschluss enthält die "
                                         "Zahlungen der Schicht. Uhren und Zeitzone gehen "
                                         "richtig; es ist nichts zu tun.")
                              .arg(k.Nr)
                              .arg(k.Bez, was.join(QStringLiteral(" und ")),
                                   mehrere ? QStringLiteral("liegen") : QStringLiteral("liegt"),
                                   mehrere ? QStringLiteral("stammen") : QStringLiteral("stammt"));
            continue;
        }
        lines << QStringLiteral("Kasse %1 (%2): %3 %4 mehr als %5 Minuten in der Zukunft; bis "
                                "dahin datiert die Kasse ihre Schichten und Zahlungen auf diese "
                                "Zeit. Schließen Sie die Kasse wie gewohnt ab, ihr Abschluss "
                                "enthält die Zahlungen der Schicht; %6.")
                     .arg(k.Nr)
                     .arg(k.Bez, was.join(QStringLiteral(" und ")),
                          mehrere ? QStringLiteral("liegen") : QStringLiteral("liegt"))
                     .arg(UhrenSpielraumMinuten)
                     .arg(uhr);
    }
    // Open movements a closing leaves open until its bound reaches them. The desk's next
    // closing reaches at least its margin past the shift's opening, or, on a closed desk, past
    // the last closing, before which no next shift opens.
    struct TBewegungsZeile
    {
        int Kasse = 0;
        QString Bez;
        int Anzahl = 0;
        TDateTime Letzte;
        bool Offen = false;
        TDateTime Boden;
    };
    std::vector<TBewegungsZeile> bewegungen;
    TQuery z(
        cn,
        QStringLiteral("select z.%1, k.%2, k.%8, k.%9, k.%10, count(*) as ANZAHL, max(z.%3) as "
                       "LETZTE from %4 z left join %5 k on k.%6 = z.%1 where z.%1 is not null "
                       "and %7 and z.%3 > :GRENZE group by z.%1, k.%2, k.%8, k.%9, k.%10 order "
                       "by z.%1")
            .arg(Z::Z_KASSE, KE::KS_BEZ, Z::Z_ZEITPUNKT, Z::TABLE, KE::TABLE, KE::KS_NR,
                 OffeneBewegungSql(false, QStringLiteral("z")), KE::KS_STATUS, KE::KS_OFFENSEIT)
            .arg(KE::KS_ABSCHLUSSAM));
    BindOffeneBewegung(z);
    z.SetParam(QStringLiteral("GRENZE"), RowValue(grenze));
    for (z.Open(); !z.Eof(); z.Next()) {
        const bool offen = z.AsInteger(KE::KS_STATUS) == 1;
        bewegungen.push_back(
            {z.AsInteger(Z::Z_KASSE), z.AsString(KE::KS_BEZ), z.AsInteger(QStringLiteral("ANZAHL")),
             z.AsDateTime(QStringLiteral("LETZTE")), offen,
             offen ? z.AsDateTime(KE::KS_OFFENSEIT) : z.AsDateTime(KE::KS_ABSCHLUSSAM)});
    }
    z.Close();
    for (const TBewegungsZeile &b : bewegungen) {
        const bool eine = b.Anzahl == 1;
        const bool imWiederholten = InWiederholterStunde(cn, b.Letzte);
        QString line;
        if (imWiederholten)
            line = eine ? QStringLiteral("Kasse %1 (%2): eine offene Bewegung ist auf den %3 "
                                         "datiert, in der Stunde, die die Uhr des Hotels mit dem "
                                         "Ende der Sommerzeit wiederholt, und stammt aus ihrem "
                                         "ersten Durchlauf; ")
                              .arg(b.Kasse)
                              .arg(b.Bez, Zeit(b.Letzte))
                        : QStringLiteral("Kasse %1 (%2): %3 offene Bewegungen sind in der Stunde "
                                         "datiert, die die Uhr des Hotels mit dem Ende der "
                                         "Sommerzeit wiederholt, die letzte auf den %4, und "
                                         "stammen aus ihrem ersten Durchlauf; ")
                              .arg(b.Kasse)
                              .arg(b.Bez)
                              .arg(b.Anzahl)
                              .arg(Zeit(b.Letzte));
        else
            line = eine ? QStringLiteral("Kasse %1 (%2): eine offene Bewegung ist mehr als %3 "
                                         "Minuten in der Zukunft datiert, auf den %4; ")
                              .arg(b.Kasse)
                              .arg(b.Bez)
                              .arg(UhrenSpielraumMinuten)
                              .arg(Zeit(b.Letzte))
                        : QStringLiteral("Kasse %1 (%2): %3 offene Bewegungen sind mehr als %4 "
                                         "Minuten in der Zukunft datiert, die letzte auf den "
                                         "%5; ")
                              .arg(b.Kasse)
                              .arg(b.Bez)
                              .arg(b.Anzahl)
                              .arg(UhrenSpielraumMinuten)
                              .arg(Zeit(b.Letzte));
        if (!b.Boden.isZero() && MitUhrenSpielraum(b.Boden) >= b.Letzte)
            line += (b.Offen ? QStringLiteral("der nächste Abschluss der Kasse enthält %1, denn er "
                                              "reicht bis %2 Minuten nach der Eröffnung der "
                                              "Schicht vom %3. ")
                             : QStringLiteral("der Abschluss der nächsten Schicht enthält %1, "
                                              "denn sie beginnt nicht vor dem letzten Abschluss "
                                              "vom %3, und ihr Abschluss reicht bis %2 Minuten "
                                              "danach. "))
                        .arg(eine ? QStringLiteral("sie") : QStringLiteral("sie alle"))
                        .arg(UhrenSpielraumMinuten)
                        .arg(Zeit(b.Boden));
        else
            line += QStringLiteral("erst ein Abschluss ab %1 enthält %2. Schließen Sie die Kasse "
                                   "danach ab, damit ein Abschluss sie aufnimmt. ")
                        .arg(AbschlussAb(b.Letzte, eine),
                             eine ? QStringLiteral("sie") : QStringLiteral("sie alle"));
        if (imWiederholten)
            wiederholt << line + QStringLiteral("Uhren und Zeitzone gehen richtig.");
        else
            lines << line + VorausUrsache(pg, eine);
    }
    if (Wiederholt)
        *Wiederholt = wiederholt;
    else
        lines += wiederholt;
    return lines;
}

} // namespace Kasse

bool IsKasseOffen(TDateTime &OffenSeit)
{
    TKassenStand stand;
    if (!Kasse::LoadStand(UserKasseNr(), stand) || !stand.Offen)
        return false;
    OffenSeit = stand.OffenSeit;
    return true;
}
