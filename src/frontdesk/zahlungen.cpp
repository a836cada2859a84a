#include "frontdesk/zahlungen.h"

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/positionsabweisung.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "db/tables/KASSE.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/query.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace Z = tbl::ZAHLUNG;

namespace {

constexpr QLatin1StringView kNoClosing = kNullGuid;

const QString &SaveError()
{
    static const QString text = QStringLiteral("Fehler beim Speichern der Zahlung: ");
    return text;
}

void ToRow(const TZahlungsPos &p, Z::TRow &r)
{
    r.Z_TYP = int(p.Typ);
    r.Z_ZEITPUNKT = p.Zeitpunkt;
    r.Z_ZAHLART = p.ZahlArt;
    r.Z_KASSE = p.Kasse;
    r.Z_RNR = p.RNr;
    r.Z_BUCHNR = p.BuchNr;
    r.Z_ZWECK = p.Zweck;
    r.Z_FREMDWRG = p.FremdWrg;
    r.Z_FWBETRAG = p.FWBetrag;
    r.Z_WRG = p.Wrg;
    r.Z_BETRAG = p.Betrag;
    r.Z_USER = p.User;
}

// The fields of a row as a movement holds them (a NULL number reads as its default).
void FieldsFromRow(const Z::TRow &r, TZahlungsPos &p)
{
    p.Typ = TZahlungsTyp(int(r.Z_TYP));
    p.Zeitpunkt = r.Z_ZEITPUNKT;
    p.ZahlArt = r.Z_ZAHLART.IsNull() ? -1 : int(r.Z_ZAHLART);
    p.Kasse = r.Z_KASSE.IsNull() ? -1 : int(r.Z_KASSE);
    p.RNr = r.Z_RNR.IsNull() ? -1 : int(r.Z_RNR);
    p.BuchNr = r.Z_BUCHNR.IsNull() ? -1 : int(r.Z_BUCHNR);
    p.Zweck = r.Z_ZWECK;
    p.FremdWrg = r.Z_FREMDWRG;
    p.FWBetrag = r.Z_FWBETRAG;
    p.Wrg = r.Z_WRG;
    p.Betrag = r.Z_BETRAG;
    p.User = r.Z_USER;
}

// The payment types' names of the loaded movements, after the read (no other statement runs
// while it is open), looked up once per payment type.
void NameZahlarten(std::vector<TZahlungsPos>::iterator first,
                   std::vector<TZahlungsPos>::iterator last)
{
    QHash<int, QString> names;
    for (auto it = first; it != last; ++it) {
        auto known = names.constFind(it->ZahlArt);
        if (known == names.cend())
            known = names.insert(it->ZahlArt,
                                 DMCommon ? DMCommon->GetZahlungsArtBez(it->ZahlArt) : QString());
        it->LuZahlart = *known;
    }
}

// Whether the movement's fields differ from its stored row; with exceptRNr the invoice
// number does not count.
bool Differs(const TZahlungsPos &p, const Z::TRow &stored, bool exceptRNr)
{
    TZahlungsPos s;
    FieldsFromRow(stored, s);
    auto same
        = [](const QString &a, const QString &b) { return a.isEmpty() ? b.isEmpty() : a == b; };
    return p.Typ != s.Typ || p.Zeitpunkt != s.Zeitpunkt || p.ZahlArt != s.ZahlArt
        || p.Kasse != s.Kasse || (!exceptRNr && p.RNr != s.RNr) || p.BuchNr != s.BuchNr
        || !same(p.Zweck, s.Zweck) || !same(p.FremdWrg, s.FremdWrg)
        || !SameMoney(p.FWBetrag, s.FWBetrag) || !same(p.Wrg, s.Wrg)
        || !SameMoney(p.Betrag, s.Betrag) || !same(p.User, s.User);
}

[[noreturn]] void RefuseClosed()
{
    throw EGastrionError(QStringLiteral("Die Zahlung ist bereits in einem Kassenabschluss "
                                        "enthalten und kann nicht mehr geändert oder entfernt "
                                        "werden."));
}

// The bookings of the movements before any payment row: a deletion of one of them has either
// seen the payment or ended. Answers those deleted meanwhile.
QList<int> LockBuchungenOf(const std::vector<TZahlungsPos> &Liste)
{
    QList<int> nrs;
    for (const TZahlungsPos &p : Liste)
        nrs << p.BuchNr;
    return TBuchungSpeicher::LockBuchungen(nrs);
}

[[noreturn]] void RefuseChangedElsewhere()
{
    throw EGastrionError(QStringLiteral("Die Zahlung wurde inzwischen an einem anderen "
                                        "Arbeitsplatz geändert oder entfernt. Bitte laden Sie "
                                        "die Daten neu."));
}

QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

int AsInt(const TNullable<int> &v)
{
    return v.IsNull() ? -1 : int(v);
}

} // namespace

QString ZahlungsBetragText(const TZahlungsPos &Zahlung)
{
    const bool fremd = !Zahlung.FremdWrg.isEmpty() && Zahlung.FremdWrg != Zahlung.Wrg;
    const QString wrg = fremd ? Zahlung.FremdWrg : Zahlung.Wrg;
    const QString betrag = MoneyText(std::abs(fremd ? Zahlung.FWBetrag : Zahlung.Betrag));
    return wrg.isEmpty() ? betrag : betrag + u' ' + wrg;
}

QString ZahlungsTypBez(int Typ)
{
    static const QString names[]
        = {QStringLiteral("Einnahme"), QStringLiteral("Ausgabe"), QStringLiteral("Einlage"),
           QStringLiteral("Entnahme"), QStringLiteral("Anzahlung")};
    return Typ >= 0 && Typ < 5 ? names[Typ] : QString();
}

QString ZahlungsTypBezPl(int Typ)
{
    static const QString names[]
        = {QStringLiteral("Einnahmen"), QStringLiteral("Ausgaben"), QStringLiteral("Einlagen"),
           QStringLiteral("Entnahmen"), QStringLiteral("Anzahlungen")};
    return Typ >= 0 && Typ < 5 ? names[Typ] : QString();
}

// TZahlungsPos

void TZahlungsPos::Init()
{
    *this = TZahlungsPos();
}

void TZahlungsPos::AssignPos(const TZahlungsPos &Old, bool Storno)
{
    TZahlungsPos copy;
    copy.Typ = Old.Typ;
    copy.Zeitpunkt = Storno ? TDateTime::Now() : Old.Zeitpunkt;
    copy.Jetzt = Storno || Old.Jetzt;
    copy.ZahlArt = Old.ZahlArt;
    copy.LuZahlart = Old.LuZahlart;
    copy.Kasse = Old.Kasse;
    copy.RNr = Old.RNr;
    copy.BuchNr = Old.BuchNr;
    copy.Zweck = Old.Zweck;
    copy.FremdWrg = Old.FremdWrg;
    copy.FWBetrag = Storno ? -Old.FWBetrag : Old.FWBetrag;
    copy.Wrg = Old.Wrg;
    copy.Betrag = Storno ? -Old.Betrag : Old.Betrag;
    copy.User = Old.User;
    *this = copy;
}

bool IsOffeneBewegung(const QString &Abschluss)
{
    return Abschluss.isEmpty() || Abschluss.compare(kNoClosing, Qt::CaseInsensitive) == 0;
}

QString OffeneBewegungSql(bool DerKasse, const QString &alias)
{
    const QString a = alias.isEmpty() ? QString() : alias + u'.';
    if (!DerKasse)
        return QStringLiteral("(%1%2 is null or %1%2 in (:LEER, ''))").arg(a, Z::Z_ABSCHLUSS);
    return QStringLiteral("((%1%2 = :KASSE and %1%3 in (:LEER, '')) or (%1%2 = :KASSE_NULL and "
                          "%1%3 is null))")
        .arg(a, Z::Z_KASSE, Z::Z_ABSCHLUSS);
}

void BindOffeneBewegung(TQuery &q, int Kasse)
{
    q.SetParam(QStringLiteral("LEER"), kNoClosing);
    if (Kasse == -1)
        return;
    q.SetParam(QStringLiteral("KASSE"), Kasse);
    q.SetParam(QStringLiteral("KASSE_NULL"), Kasse);
}

QString TZahlungsPos::Abschluss() const
{
    return Stored && !IsOffeneBewegung(Row.Z_ABSCHLUSS) ? Row.Z_ABSCHLUSS : QString();
}

// TZahlungen

bool TZahlungen::LoadAll(int RNr)
{
    RechNr = RNr;
    // Kept on the connection: every invoice loaded reads its payments with it.
    static const QString sql
        = QStringLiteral("select %1 from %2 where %3 = :RNR order by %4, %5")
              .arg(Z::SelectList(), Z::TABLE, Z::Z_RNR, Z::Z_ZEITPUNKT, Z::Z_GUID);
    try {
        TQuery &q = DDBasic->KeptQuery(sql);
        q.SetParam(QStringLiteral("RNR"), RNr);
        std::vector<TZahlungsPos> rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            TZahlungsPos &p = rows.emplace_back();
            Z::Read(q, p.Row);
            FieldsFromRow(p.Row, p);
            p.Stored = true;
        }
        q.Close();
        if (rows.empty())
            return false;
        NameZahlarten(rows.begin(), rows.end());
        Liste = std::move(rows);
        m_known.clear();
        for (const TZahlungsPos &p : Liste)
            m_known << p.Row.Z_GUID;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TZahlungen::LoadAnzahlungen(int BuchNr)
{
    try {
        auto q = DDBasic->NewQuery(
            QStringLiteral("select %1 from %2 where %3 = :TYP and %4 = -1 and %5 = :BUCHNR "
                           "order by %6, %7")
                .arg(Z::SelectList(), Z::TABLE, Z::Z_TYP, Z::Z_RNR, Z::Z_BUCHNR, Z::Z_ZEITPUNKT,
                     Z::Z_GUID));
        q->SetParam(QStringLiteral("TYP"), int(Z_ANZAHLUNG));
        q->SetParam(QStringLiteral("BUCHNR"), BuchNr);
        const size_t before = Liste.size();
        for (q->Open(); !q->Eof(); q->Next()) {
            TZahlungsPos p;
            Z::Read(*q, p.Row);
            FieldsFromRow(p.Row, p);
            p.Stored = true;
            Liste.push_back(std::move(p));
        }
        q->Close();
        NameZahlarten(Liste.begin() + std::ptrdiff_t(before), Liste.end());
        return Liste.size() > before;
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Laden Anzahlung: ") + ExceptionText(e), mtError,
                   mbOK, 0, QString(), ExceptionDetails(e));
        return false;
    }
}

bool TZahlungen::InsertAll()
{
    if (Liste.empty())
        return true;
    return Store(true);
}

bool TZahlungen::UpdateAll()
{
    return Store(true);
}

bool TZahlungen::AppendNew()
{
    return Store(false);
}

TDateTime KassenJetzt(const QSqlDatabase &cn)
{
    if (DbKindOf(cn) != TDbKind::Postgres)
        return TDateTime::Now();
    // The session speaks UTC, and a moment is stored with the figures of the hotel's wall
    // clock: the server's time of day in the hotel's zone, which the statement reads itself,
    // so that every workstation dates by a changed zone at once. The moment the statement
    // runs, not the transaction's start, which may lie before the wait for the desk.
    static const QString sql
        = QStringLiteral("select %1 as JETZT")
              .arg(HotelZone::WallClockSql(QStringLiteral("clock_timestamp()")));
    const auto read = [](TQuery &q) {
        q.Open();
        const TDateTime jetzt = q.AsDateTime(QStringLiteral("JETZT"));
        q.Close();
        return jetzt;
    };
    if (DDBasic && DDBasic->Connection().connectionName() == cn.connectionName())
        return read(DDBasic->KeptQuery(sql));
    TQuery q(cn, sql);
    return read(q);
}

TDateTime KassenJetzt()
{
    return KassenJetzt(DDBasic->Connection());
}

void ZahlungInSchicht(TZahlungsPos &Zahlung, const TDateTime &ShiftStart)
{
    if (Zahlung.Zeitpunkt < ShiftStart)
        Zahlung.Zeitpunkt = ShiftStart;
}

std::map<int, TKassenZustand> LockKassen(std::vector<int> Kassen)
{
    namespace K = tbl::KASSE;
    std::sort(Kassen.begin(), Kassen.end());
    Kassen.erase(std::unique(Kassen.begin(), Kassen.end()), Kassen.end());
    // One row at a time, in ascending order: two saves and a closing always meet on the lower
    // desk first.
    const QString share = DbKindOf(DDBasic->Connection()) == TDbKind::Postgres
        ? QStringLiteral(" for share")
        : QString();
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1, %2, %3 from %4 where %5 = :NR%6")
            .arg(K::KS_STATUS, K::KS_OFFENSEIT, K::KS_ABSCHLUSSAM, K::TABLE, K::KS_NR, share));
    std::map<int, TKassenZustand> desks;
    for (int nr : std::as_const(Kassen)) {
        if (nr < 1)
            continue;
        q.SetParam(QStringLiteral("NR"), nr);
        q.Open();
        if (!q.Eof())
            desks[nr] = {q.AsInteger(K::KS_STATUS) == 1, q.AsDateTime(K::KS_OFFENSEIT),
                         q.AsDateTime(K::KS_ABSCHLUSSAM)};
        q.Close();
    }
    return desks;
}

void TKasseZuOeffnen::Abweisen(int Kasse)
{
    if (TKasseZuOeffnen *watch = Current()) {
        watch->m_kasse = Kasse;
        throw ESilentAbort();
    }
    throw EGastrionError(QStringLiteral("Die Kasse %1 ist abgeschlossen. Die Zahlung wurde nicht "
                                        "gespeichert; bitte eröffnen Sie die Kasse.")
                             .arg(Kasse));
}

namespace {
QString NichtGebucht(const QString &Was, const TZahlungsPos &Zahlung)
{
    return QStringLiteral("Die %1 über %2 wurde nicht gebucht")
        .arg(Was, ZahlungsBetragText(Zahlung));
}
} // namespace

QString NichtGebuchtText(const QString &Was, const TZahlungsPos &Zahlung)
{
    return NichtGebucht(Was, Zahlung) + u'.';
}

QString ZahlungZurueckText(const TZahlungsPos &Zahlung)
{
    if (Zahlung.Betrag < 0)
        return u' ' + NichtGebucht(QStringLiteral("Auszahlung"), Zahlung)
            + QStringLiteral("; bitte nehmen Sie den Betrag zurück.");
    return u' ' + NichtGebucht(QStringLiteral("Zahlung"), Zahlung)
        + QStringLiteral("; bitte geben Sie den Betrag zurück.");
}

QString KasseAnlegenText()
{
    return QStringLiteral(" Legen Sie die Kasse unter \"Stammdaten\" → \"Weitere...\" → "
                          "\"Rezeptionskassen...\" an oder wählen Sie unter \"Optionen\" → "
                          "\"Rezeptionskasse wählen...\" eine angelegte Kasse.");
}

void TZahlungAbgewiesen::Vormerken(int Stelle)
{
    if (TZahlungAbgewiesen *watch = Current()) {
        watch->m_abgewiesen = true;
        watch->m_stelle = Stelle;
    }
}

void TZahlungAbgewiesen::Abweisen(const QString &Text, int Stelle)
{
    Vormerken(Stelle);
    ShowMsgDlg(Text, mtWarning, mbOK);
    throw ESilentAbort();
}

std::vector<int> TZahlungen::NeueKassen() const
{
    std::vector<int> desks;
    for (const TZahlungsPos &p : Liste)
        if (!p.Stored)
            desks.push_back(p.Kasse);
    return desks;
}

bool TZahlungen::Store(bool dropMissing)
{
    return RunSave(SaveError(), [&] {
        TTransaction::KeepForRollback(*this);
        // The desks before any payment row: a closing locks its desk, then its payments.
        const std::map<int, TKassenZustand> desks = LockKassen(NeueKassen());
        const QList<int> gone = LockBuchungenOf(Liste);
        if (!m_gegenbuchungen)
            for (size_t i = 0; i < Liste.size(); ++i)
                if (!Liste[i].Stored)
                    RefuseUnbookable(i, desks, gone);
        // The stored rows it changes or removes, before the first of them is written.
        if (dropMissing) {
            const auto listed = [&](const QString &guid) {
                return std::any_of(Liste.begin(), Liste.end(), [&](const TZahlungsPos &p) {
                    return p.Stored && p.Row.Z_GUID == guid;
                });
            };
            QStringList written;
            if (RechNr != -1)
                for (const QString &guid : std::as_const(m_known))
                    if (!listed(guid))
                        written << guid;
            for (const TZahlungsPos &p : Liste)
                if (p.Stored && !WaitsToMove(p) && Differs(p, p.Row, false))
                    written << p.Row.Z_GUID;
            if (written.size() > 1)
                LockInKeyOrder(written);
        }
        if (dropMissing && RechNr != -1)
            DropLeft();
        // The desks' clock once its desks are held, so that a closing waiting for them finds
        // the new movements dated before its own time.
        const bool neue = std::any_of(Liste.begin(), Liste.end(),
                                      [](const TZahlungsPos &p) { return !p.Stored; });
        const TDateTime now = neue ? KassenJetzt() : TDateTime();
        for (TZahlungsPos &p : Liste) {
            if (!p.Stored) {
                InSchicht(p, desks, now);
                Z::TRow row = p.Row;
                ToRow(p, row);
                row.Z_GUID = NewGuid();
                TQuery &ins = DDBasic->KeptQuery(Z::InsertSql());
                Z::Bind(ins, row);
                ins.ExecSQL();
                TKontoMitschnitt::Zahlung(AsInt(row.Z_BUCHNR), row.Z_GUID);
                p.Row = row;
                p.Stored = true;
                m_known << row.Z_GUID;
                continue;
            }
            if (!dropMissing || WaitsToMove(p) || !Differs(p, p.Row, false))
                continue;
            if (!IsOffeneBewegung(p.Row.Z_ABSCHLUSS) && Differs(p, p.Row, true))
                RefuseClosed();
            UpdateStored(p);
        }
        return true;
    });
}

namespace {
// A new movement on booking BuchNr, deleted meanwhile.
[[noreturn]] void RefuseGeloescht(int BuchNr, const TZahlungsPos &p, size_t Stelle)
{
    TZahlungAbgewiesen::Abweisen(
        TBuchungSpeicher::GeloeschtText(BuchNr, ZahlungZurueckText(p).trimmed()), int(Stelle));
}
} // namespace

void TZahlungen::RefuseUnbookable(size_t Stelle, const std::map<int, TKassenZustand> &desks,
                                  const QList<int> &gone) const
{
    const TZahlungsPos &p = Liste[Stelle];
    // Money on no desk would be in no closing, on no invoice of a deleted booking in no account.
    if (!desks.count(p.Kasse))
        TZahlungAbgewiesen::Abweisen(QStringLiteral("Die Kasse %1 ist nicht angelegt.").arg(p.Kasse)
                                         + ZahlungZurueckText(p) + KasseAnlegenText(),
                                     int(Stelle));
    if (p.RNr == -1 && gone.contains(p.BuchNr))
        RefuseGeloescht(p.BuchNr, p, Stelle);
}

void TZahlungen::InSchicht(TZahlungsPos &p, const std::map<int, TKassenZustand> &desks,
                           const TDateTime &Jetzt) const
{
    if (p.Jetzt)
        p.Zeitpunkt = Jetzt;
    const auto desk = desks.find(p.Kasse);
    if (desk == desks.end())
        return;
    const TKassenZustand &k = desk->second;
    if (k.Offen) {
        ZahlungInSchicht(p, k.SchichtBeginn());
        return;
    }
    // Money is taken only on an open desk; a closing that came first is never written over.
    if (!m_gegenbuchungen)
        TKasseZuOeffnen::Abweisen(p.Kasse);
    if (p.Zeitpunkt < k.AbschlussAm)
        p.Zeitpunkt = std::max(Jetzt, k.AbschlussAm);
}

void TZahlungen::UpdateStored(TZahlungsPos &p)
{
    // Only the row as it was loaded is overwritten: a closing stamped, an invoice taken or a
    // time carried to a corrected zone meanwhile makes the statement find nothing.
    Z::TRow row = p.Row;
    ToRow(p, row);
    TQuery &upd = DDBasic->KeptQuery(
        Z::UpdateSql()
        + QStringLiteral(" and %1 = :ALT_RNR and coalesce(%2, '') = :ALT_ABSCHLUSS and "
                         "coalesce(%3, :NULLTAG) = :ALT_ZEITPUNKT")
              .arg(Z::Z_RNR, Z::Z_ABSCHLUSS, Z::Z_ZEITPUNKT));
    Z::Bind(upd, row);
    upd.SetParam(QStringLiteral("ALT_RNR"), AsInt(p.Row.Z_RNR));
    upd.SetParam(QStringLiteral("ALT_ABSCHLUSS"),
                 p.Row.Z_ABSCHLUSS.isNull() ? QStringLiteral("") : p.Row.Z_ABSCHLUSS);
    upd.SetParam(QStringLiteral("NULLTAG"), RowValue(TDateTime()));
    upd.SetParam(QStringLiteral("ALT_ZEITPUNKT"), RowValue(p.Row.Z_ZEITPUNKT));
    if (upd.ExecSQL() != 1)
        RefuseChangedElsewhere();
    TKontoMitschnitt::Zahlung(AsInt(p.Row.Z_BUCHNR), row.Z_GUID);
    TKontoMitschnitt::Zahlung(AsInt(row.Z_BUCHNR), row.Z_GUID);
    p.Row = row;
}

bool TZahlungen::WaitsToMove(const TZahlungsPos &p)
{
    return p.Stored && p.Typ == Z_ANZAHLUNG && AsInt(p.Row.Z_RNR) == -1;
}

void TZahlungen::DropLeft()
{
    // Only rows this set loaded or stored leave with it: a payment another workstation added
    // to the invoice meanwhile is not this set's to remove. A deposit is money the booking
    // received before: it goes back to the booking, open for its next invoice.
    QStringList left;
    for (const QString &guid : std::as_const(m_known)) {
        const bool listed = std::any_of(Liste.begin(), Liste.end(), [&](const TZahlungsPos &p) {
            return p.Stored && p.Row.Z_GUID == guid;
        });
        if (!listed)
            left << guid;
    }
    if (left.isEmpty())
        return;
    TQuery &sel = DDBasic->KeptQuery(
        QStringLiteral("select %1, %2, %3, %4 from %5 where %6 = :GUID")
            .arg(Z::Z_RNR, Z::Z_ABSCHLUSS, Z::Z_TYP, Z::Z_BUCHNR, Z::TABLE, Z::Z_GUID));
    TQuery &del = DDBasic->KeptQuery(
        QStringLiteral("delete from %1 where %2 = :GUID").arg(Z::TABLE, Z::Z_GUID));
    TQuery &back
        = DDBasic->KeptQuery(QStringLiteral("update %1 set %2 = -1 where %3 = :GUID and %2 = :RNR")
                                 .arg(Z::TABLE, Z::Z_RNR, Z::Z_GUID));
    for (const QString &guid : std::as_const(left)) {
        sel.SetParam(QStringLiteral("GUID"), guid);
        sel.Open();
        const bool exists = !sel.Eof();
        const int rnr = exists ? sel.AsInteger(Z::Z_RNR) : -1;
        const QString closing = exists ? sel.AsString(Z::Z_ABSCHLUSS) : QString();
        const bool deposit = exists && sel.AsInteger(Z::Z_TYP) == int(Z_ANZAHLUNG);
        const int buchNr = exists ? sel.AsInteger(Z::Z_BUCHNR) : 0;
        sel.Close();
        m_known.removeAll(guid);
        // Gone already, or taken by another invoice: nothing of this invoice to remove.
        if (!exists || rnr != RechNr)
            continue;
        if (!IsOffeneBewegung(closing))
            RefuseClosed();
        TQuery &write = deposit ? back : del;
        write.SetParam(QStringLiteral("GUID"), guid);
        if (deposit)
            write.SetParam(QStringLiteral("RNR"), RechNr);
        write.ExecSQL();
        TKontoMitschnitt::Zahlung(buchNr, guid);
    }
}

bool TZahlungen::DeleteAll()
{
    if (RechNr == -1)
        return true;
    return RunSave(QStringLiteral("Fehler beim Entfernen der Zahlung: "), [&] {
        TTransaction::KeepForRollback(*this);
        auto closed = DDBasic->NewQuery(
            QStringLiteral("select count(*) as ANZ from %1 where %2 = :RNR and not %3")
                .arg(Z::TABLE, Z::Z_RNR, OffeneBewegungSql(false)));
        closed->SetParam(QStringLiteral("RNR"), RechNr);
        BindOffeneBewegung(*closed);
        closed->Open();
        const int n = closed->AsInteger(QStringLiteral("ANZ"));
        closed->Close();
        if (n > 0)
            RefuseClosed();
        if (TKontoMitschnitt::Aufnahme() != 0) {
            // The payments it removes, for the window that records its change.
            auto gone = DDBasic->NewQuery(QStringLiteral("select %1, %2 from %3 where %4 = :RNR")
                                              .arg(Z::Z_GUID, Z::Z_BUCHNR, Z::TABLE, Z::Z_RNR));
            gone->SetParam(QStringLiteral("RNR"), RechNr);
            for (gone->Open(); !gone->Eof(); gone->Next())
                TKontoMitschnitt::Zahlung(gone->AsInteger(Z::Z_BUCHNR), gone->AsString(Z::Z_GUID));
            gone->Close();
        }
        auto del = DDBasic->NewCommand(
            QStringLiteral("delete from %1 where %2 = :RNR").arg(Z::TABLE, Z::Z_RNR));
        del->SetParam(QStringLiteral("RNR"), RechNr);
        del->ExecSQL();
        m_known.clear();
        for (TZahlungsPos &p : Liste)
            if (p.Stored && AsInt(p.Row.Z_RNR) == RechNr)
                p.Stored = false;
        return true;
    });
}

bool TZahlungen::MoveAnzahlungen(int RNr)
{
    return RunSave(SaveError(), [&] {
        TTransaction::KeepForRollback(*this);
        LockBuchungenOf(Liste);
        QStringList moving;
        for (const TZahlungsPos &p : Liste)
            if (WaitsToMove(p))
                moving << p.Row.Z_GUID;
        if (moving.size() > 1)
            LockInKeyOrder(moving);
        TQuery &move = DDBasic->KeptQuery(
            QStringLiteral("update %1 set %2 = :RNR where %3 = :GUID and %2 = -1 and %4 = :TYP")
                .arg(Z::TABLE, Z::Z_RNR, Z::Z_GUID, Z::Z_TYP));
        for (TZahlungsPos &p : Liste) {
            if (!p.Stored || p.Typ != Z_ANZAHLUNG || AsInt(p.Row.Z_RNR) != -1)
                continue;
            move.SetParam(QStringLiteral("RNR"), RNr);
            move.SetParam(QStringLiteral("GUID"), p.Row.Z_GUID);
            move.SetParam(QStringLiteral("TYP"), int(Z_ANZAHLUNG));
            if (move.ExecSQL() != 1)
                throw EGastrionError(QStringLiteral(
                    "Eine Anzahlung der Buchung wurde inzwischen auf eine andere Rechnung "
                    "übernommen oder entfernt. Bitte laden Sie die Daten neu."));
            TKontoMitschnitt::Zahlung(AsInt(p.Row.Z_BUCHNR), p.Row.Z_GUID);
            p.Row.Z_RNR = RNr;
            p.RNr = RNr;
            if (!m_known.contains(p.Row.Z_GUID))
                m_known << p.Row.Z_GUID;
        }
        RechNr = RNr;
        return true;
    });
}

void TZahlungen::LockInKeyOrder(const QStringList &guids)
{
    // PostgreSQL: the rows are taken in the order of their key, as a closing takes the rows
    // it stamps (StampOpen), so that a save of several payments and a closing never wait for
    // each other. The key's bytes give the order: sorting the case-blind key itself would fold
    // the case of every key at each comparison.
    if (guids.isEmpty() || DbKindOf(DDBasic->Connection()) != TDbKind::Postgres)
        return;
    TQuery &lock = DDBasic->KeptQuery(
        QStringLiteral("select count(*) from (select %1 from %2 where %1 in (select cast(G.V as "
                       "citext) from json_array_elements_text(cast(:GUIDS as json)) G(V)) order "
                       "by cast(%1 as text) collate \"C\" for update) L")
            .arg(Z::Z_GUID, Z::TABLE));
    lock.SetParam(
        QStringLiteral("GUIDS"),
        QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(guids)).toJson(QJsonDocument::Compact)));
    lock.Open();
    lock.Close();
}

void TZahlungen::SetRechnungsNr(int RNr)
{
    RechNr = RNr;
    for (TZahlungsPos &p : Liste)
        p.RNr = RNr;
}

int TZahlungen::Renumber(int von, int nach)
{
    static const QString sql
        = QStringLiteral("update %1 set %2 = :NACH where %2 = :VON").arg(Z::TABLE, Z::Z_RNR);
    TQuery &upd = DDBasic->KeptQuery(sql);
    upd.SetParam(QStringLiteral("NACH"), nach);
    upd.SetParam(QStringLiteral("VON"), von);
    const int rows = upd.ExecSQL();
    for (TZahlungsPos &p : Liste)
        if (p.Stored && AsInt(p.Row.Z_RNR) == von)
            p.Row.Z_RNR = nach;
    SetRechnungsNr(nach);
    return rows;
}

int TZahlungen::StoredOn(int RNr) const
{
    return int(std::count_if(Liste.begin(), Liste.end(), [RNr](const TZahlungsPos &p) {
        return p.Stored && AsInt(p.Row.Z_RNR) == RNr;
    }));
}

double TZahlungen::GetZahlungsSumme() const
{
    TMoneySum sum;
    for (const TZahlungsPos &p : Liste)
        sum += p.Betrag;
    return sum.Value();
}

void TZahlungen::AssignZahlungen(const TZahlungen &Old, bool Storno)
{
    Liste.clear();
    m_gegenbuchungen = Storno;
    for (const TZahlungsPos &old : Old.Liste) {
        TZahlungsPos p;
        p.AssignPos(old, Storno);
        Liste.push_back(std::move(p));
    }
}

namespace {

// Stamps the open movements of desk Kasse that timeCondition (on :ZEIT) picks with
// the closing's key; the number of rows stamped, -1 after a failure. PostgreSQL: the rows are
// locked first, in the order of their key, as an invoice save locks the deposits it moves
// (MoveAnzahlungen): a closing and such a save never wait for each other.
int StampOpen(int Kasse, const QString &timeCondition, const TDateTime &zeit,
              const QString &AbschlussGuid)
{
    int stamped = -1;
    const bool ok = RunSave(SaveError(), [&] {
        // Each branch of the open condition reads the desk's open rows through the index by
        // desk and closing, so the stamp does not grow with the rows of earlier shifts.
        const QString open
            = QStringLiteral("%1 and %2").arg(OffeneBewegungSql(true), timeCondition);
        const QString sql = DbKindOf(DDBasic->Connection()) == TDbKind::Postgres
            // The inner select locks its rows in its order before the update reaches them. The
            // update names the open rows too: matched to the locked keys alone, it would read
            // the whole table, every earlier shift's rows with it.
            ? QStringLiteral("update %2 set %4 = :ABSCHLUSS where %3 and %1 in (select %1 from %2 "
                             "where %3 order by cast(%1 as text) collate \"C\" for update)")
                  .arg(Z::Z_GUID, Z::TABLE, open, Z::Z_ABSCHLUSS)
            : QStringLiteral("update %1 set %2 = :ABSCHLUSS where %3")
                  .arg(Z::TABLE, Z::Z_ABSCHLUSS, open);
        auto upd = DDBasic->NewCommand(sql);
        upd->SetParam(QStringLiteral("ABSCHLUSS"), AbschlussGuid);
        BindOffeneBewegung(*upd, Kasse);
        upd->SetParam(QStringLiteral("ZEIT"), RowValue(zeit));
        stamped = upd->ExecSQL();
        return true;
    });
    return ok ? stamped : -1;
}

} // namespace

int TZahlungen::MarkAbschluss(int Kasse, const TDateTime &Seit, const QString &AbschlussGuid)
{
    return StampOpen(Kasse, QStringLiteral("%1 > :ZEIT").arg(Z::Z_ZEITPUNKT), Seit, AbschlussGuid);
}

int TZahlungen::StampAbschluss(int Kasse, const TDateTime &Bis, const QString &AbschlussGuid)
{
    return StampOpen(Kasse, QStringLiteral("(%1 is null or %1 <= :ZEIT)").arg(Z::Z_ZEITPUNKT), Bis,
                     AbschlussGuid);
}

QString PositionenNachsatz(const TZahlungen &Set)
{
    QString text;
    int stelle = -1;
    for (size_t i = 0; i < Set.Liste.size(); ++i)
        if (!Set.Liste[i].IsStored()) {
            text += ZahlungZurueckText(Set.Liste[i]);
            if (stelle < 0)
                stelle = int(i);
        }
    if (stelle >= 0)
        TZahlungAbgewiesen::Vormerken(stelle);
    return text;
}

bool SaveBuchungMitZahlungen(TBuchung &Buchung, TZahlungen &Zahlungen)
{
    return RunSave(
        QStringLiteral("Fehler beim Speichern der Buchung: "),
        [&] {
            TTransaction::KeepForRollback(Zahlungen);
            const TPositionenNachsatz nachsatz([&] { return PositionenNachsatz(Zahlungen); });
            LockKassen(Zahlungen.NeueKassen());
            // A stored booking deleted meanwhile takes no deposit: refused as such, not as a
            // stale booking, so that the money goes back.
            if (Buchung.Nr != 0 && !TBuchungSpeicher::LockBuchungen({Buchung.Nr}).isEmpty())
                for (size_t i = 0; i < Zahlungen.Liste.size(); ++i)
                    if (!Zahlungen.Liste[i].IsStored())
                        RefuseGeloescht(Buchung.Nr, Zahlungen.Liste[i], i);
            if (!Buchung.SaveBuchung())
                return false;
            // A new booking has its number only now.
            for (TZahlungsPos &p : Zahlungen.Liste)
                if (!p.IsStored())
                    p.BuchNr = Buchung.Nr;
            return Zahlungen.AppendNew();
        },
        mbOK);
}
