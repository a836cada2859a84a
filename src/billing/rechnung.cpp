#include "billing/rechnung.h"

#include "billing/kasse.h"
#include "billing/rechktopos.h"
#include "billing/rechnummer.h"
#include "billing/rechstorno.h"
#include "billing/rechsummen.h"
#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/positionsabweisung.h"
#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RECHDET.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "foundation/users/useradmin.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace R = tbl::RECHNUNG;
namespace K = tbl::KND;
namespace Z = tbl::ZAHLUNG;

namespace {

const QString &SaveError()
{
    static const QString text = QStringLiteral("Fehler beim Speichern der Rechnung: ");
    return text;
}

using TSumMember = double R::TRow::*;
const TSumMember kNSumme[10]
    = {&R::TRow::R_NSUMME0, &R::TRow::R_NSUMME1, &R::TRow::R_NSUMME2, &R::TRow::R_NSUMME3,
       &R::TRow::R_NSUMME4, &R::TRow::R_NSUMME5, &R::TRow::R_NSUMME6, &R::TRow::R_NSUMME7,
       &R::TRow::R_NSUMME8, &R::TRow::R_NSUMME9};
const TSumMember kStSatz[10]
    = {&R::TRow::R_STSATZ0, &R::TRow::R_STSATZ1, &R::TRow::R_STSATZ2, &R::TRow::R_STSATZ3,
       &R::TRow::R_STSATZ4, &R::TRow::R_STSATZ5, &R::TRow::R_STSATZ6, &R::TRow::R_STSATZ7,
       &R::TRow::R_STSATZ8, &R::TRow::R_STSATZ9};
const TSumMember kStSumme[10]
    = {&R::TRow::R_STSUMME0, &R::TRow::R_STSUMME1, &R::TRow::R_STSUMME2, &R::TRow::R_STSUMME3,
       &R::TRow::R_STSUMME4, &R::TRow::R_STSUMME5, &R::TRow::R_STSUMME6, &R::TRow::R_STSUMME7,
       &R::TRow::R_STSUMME8, &R::TRow::R_STSUMME9};

const QString kFinal = QStringLiteral("Die Rechnung ist gedruckt und damit endgültig.");

} // namespace

void TRechnungsData::Init(const TMandantVorgaben &Vorgaben)
{
    *this = TRechnungsData();
    Sortierung = Vorgaben.VGRECHPOSSORT;
    GaesteAusweis = Vorgaben.VGRECHGAESTE;
    ObjektText = Vorgaben.VGRECHOBJTEXT;
    BeStAusweis = Vorgaben.BETTENSTEUERAUSWEIS;
    BeStInkl = Vorgaben.BETTENSTEUERINKL;
    ErstellDat = TDateTime::Now();
    ErstellVon = AuditUserID();
}

void TRechnungsData::ToRow(R::TRow &r) const
{
    r.R_NR = Nr;
    r.R_BUCHNR = BuchNr;
    r.R_KNDNR = KNDNr;
    r.R_DATUM = Datum;
    r.R_FEST = Fest ? 1 : 0;
    r.R_ZAHLART = ZahlArt;
    r.R_KNDTYP = KndTyp;
    r.R_NAME1 = Name1.left(50);
    r.R_NAME2 = Name2.left(50);
    r.R_NAME3 = Name3.left(50);
    r.R_NAME4 = Name4.left(50);
    r.R_ANREDE = Anrede.left(30);
    r.R_BRIEFANREDE = Briefanrede.left(100);
    r.R_TITEL = Titel.left(30);
    r.R_STRASSE = Strasse.left(30);
    r.R_HAUSNR = HausNr.left(10);
    r.R_PLZ = PLZ.left(10);
    r.R_ORT = Ort.left(50);
    r.R_LAND = Land.left(50);
    r.R_RABATT = Rabatt;
    r.R_SKONTOTAGE = SkontoTage;
    r.R_SKONTOSATZ = SkontoSatz;
    r.R_NETTOTAGE = NettoTage;
    r.R_SUMME_NETTO = Summe_Netto;
    r.R_SUMME_BRUTTO = Summe_Brutto;
    r.R_SUMME_MWST = Summe_MWST;
    r.R_SUMME_RABATT = Summe_Rabatt;
    r.R_SALDO = Saldo;
    for (int i = 0; i < 10; ++i) {
        r.*kNSumme[i] = NettoSumme[i];
        r.*kStSatz[i] = StSatz[i];
        r.*kStSumme[i] = StSumme[i];
    }
    r.R_BETTENSTEUER = BettenSteuer;
    r.R_SORTIERUNG = Sortierung;
    r.R_URWAERUNG = UrWaehrung.left(3);
    r.R_KASSE = Kasse;
    r.R_TEXT1 = Text1;
    r.R_TEXT2 = Text2;
    r.R_TEXT3 = Text3;
    r.R_GAESTEAUSWEIS = GaesteAusweis;
    r.R_OBJTEXT = ObjektText;
    r.R_BESTAUSWEIS = BeStAusweis;
    r.R_BESTINKL = BeStInkl;
    r.R_BEMERKUNG = Bemerkung;
    r.R_HINWEIS = Hinweis;
    r.R_GAESTE = Gaeste.left(255);
    r.R_ERSTELLDAT = ErstellDat;
    r.R_ERSTELLVON = ErstellVon.left(20);
    r.R_AENDERDAT = AenderDat;
    r.R_AENDERVON = AenderVon.left(20);
    r.R_VERSION = Version;
    r.R_STORNOVON = StornoVon;
}

void TRechnungsData::FromRow(const R::TRow &r)
{
    Nr = r.R_NR;
    BuchNr = r.R_BUCHNR;
    KNDNr = r.R_KNDNR;
    Datum = r.R_DATUM;
    Fest = r.R_FEST == 1;
    ZahlArt = r.R_ZAHLART;
    KndTyp = r.R_KNDTYP;
    Name1 = r.R_NAME1;
    Name2 = r.R_NAME2;
    Name3 = r.R_NAME3;
    Name4 = r.R_NAME4;
    Anrede = r.R_ANREDE;
    Briefanrede = r.R_BRIEFANREDE;
    Titel = r.R_TITEL;
    Strasse = r.R_STRASSE;
    HausNr = r.R_HAUSNR;
    PLZ = r.R_PLZ;
    Ort = r.R_ORT;
    Land = r.R_LAND;
    Rabatt = r.R_RABATT;
    SkontoTage = r.R_SKONTOTAGE;
    SkontoSatz = r.R_SKONTOSATZ;
    NettoTage = r.R_NETTOTAGE;
    Summe_Netto = r.R_SUMME_NETTO;
    Summe_Brutto = r.R_SUMME_BRUTTO;
    Summe_MWST = r.R_SUMME_MWST;
    Summe_Rabatt = r.R_SUMME_RABATT;
    Saldo = r.R_SALDO;
    for (int i = 0; i < 10; ++i) {
        NettoSumme[i] = r.*kNSumme[i];
        StSatz[i] = r.*kStSatz[i];
        StSumme[i] = r.*kStSumme[i];
    }
    BettenSteuer = r.R_BETTENSTEUER;
    Sortierung = r.R_SORTIERUNG;
    UrWaehrung = r.R_URWAERUNG;
    Kasse = r.R_KASSE;
    Text1 = r.R_TEXT1;
    Text2 = r.R_TEXT2;
    Text3 = r.R_TEXT3;
    GaesteAusweis = r.R_GAESTEAUSWEIS;
    ObjektText = r.R_OBJTEXT;
    BeStAusweis = r.R_BESTAUSWEIS;
    BeStInkl = r.R_BESTINKL;
    Bemerkung = r.R_BEMERKUNG;
    Hinweis = r.R_HINWEIS;
    Gaeste = r.R_GAESTE;
    ErstellDat = r.R_ERSTELLDAT;
    ErstellVon = r.R_ERSTELLVON;
    AenderDat = r.R_AENDERDAT;
    AenderVon = r.R_AENDERVON;
    Version = r.R_VERSION;
    StornoVon = r.R_STORNOVON;
}

void TRechnung::Init()
{
    Data.Init(WorkContext().Vorgaben());
    New = true;
}

bool TRechnung::Load(int RNr)
{
    New = false;
    // The address is in the invoice: an invoice whose customer was removed is still found.
    static const QString sql
        = QStringLiteral("select %1, K.%2 as KND_NAME1_, K.%3 as KND_NAME2_ from %4 R left "
                         "outer join %5 K on K.%6 = R.%7 where R.%8 = :RNR")
              .arg(R::SelectList(u"R"), K::KND_NAME1, K::KND_NAME2, R::TABLE, K::TABLE, K::KND_NR,
                   R::R_KNDNR, R::R_NR);
    try {
        TQuery &q = DDBasic->KeptQuery(sql);
        q.SetParam(QStringLiteral("RNR"), RNr);
        q.Open();
        if (q.Eof()) {
            q.Close();
            return false;
        }
        R::TRow row;
        R::Read(q, row);
        Data.Init(WorkContext().Vorgaben());
        Data.FromRow(row);
        Data.KndName = q.AsString(QStringLiteral("KND_NAME1_"));
        Data.KndVorname = q.AsString(QStringLiteral("KND_NAME2_"));
        q.Close();
        Data.RechDet.Load(RNr);
        if (!Data.Zahlungen.LoadAll(RNr))
            Data.Zahlungen.RechNr = RNr;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TRechnung::RefuseFinal(const QString &what) const
{
    ShowMsgDlg(kFinal + u' ' + what, mtWarning, mbOK);
}

bool TRechnung::StoredFest() const
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 where %3 = :NR").arg(R::R_FEST, R::TABLE, R::R_NR));
    q->SetParam(QStringLiteral("NR"), Data.Nr);
    q->Open();
    return !q->Eof() && q->AsInteger(R::R_FEST) == 1;
}

bool TRechnung::Insert(bool insertDetails, const TNumKreis *Kreis, bool numberLast)
{
    return RunSave(SaveError(), [&] {
        TTransaction::KeepForRollback(Data);
        TTransaction::KeepForRollback(New);
        if (insertDetails)
            LockKassen(Data.Zahlungen.NeueKassen());
        TBuchungSpeicher::LockBuchungen({Data.BuchNr});
        // A header written before keeps its number.
        if (Data.Nr == -1)
            Data.Nr = numberLast ? StandInRechNr() : DrawRechNr(Kreis, QDate::currentDate());
        Data.Version = 0;
        Data.Saldo = StoredSaldo();
        R::TRow row;
        Data.ToRow(row);
        TQuery &ins = DDBasic->KeptQuery(R::InsertSql());
        R::Bind(ins, row);
        ins.ExecSQL();
        Data.RechDet.SetRechnungsNr(Data.Nr);
        Data.Zahlungen.SetRechnungsNr(Data.Nr);
        if (insertDetails && !StoreDetails(true))
            return false;
        New = false;
        // Announced with its own number.
        if (!numberLast)
            Announce();
        return true;
    });
}

void TRechnung::NumberLast(const TNumKreis *Kreis, TLeistKonten *Konten)
{
    namespace D = tbl::RECHDET;
    namespace L = tbl::LEISTKONTO;
    const int standIn = Data.Nr;
    if (standIn >= -1)
        return;
    // Gapless numbering holds the counter from the draw to the commit: every other desk's
    // invoice waits that long. So the number comes last, once everything else of the save is
    // written, and only these few statements and the commit wait for the desk before.
    const int nr = DrawRechNr(Kreis, QDate::currentDate());
    // Every row written under the stand-in passes to the number, or the save is rolled back:
    // the header, its lines, its payments and the positions invoiced on it.
    bool complete = true;
    for (const auto &[table, column, rows] :
         {std::tuple {R::TABLE, R::R_NR, 1},
          std::tuple {D::TABLE, D::RD_RNR, int(Data.RechDet.Liste.Items.size())}}) {
        TQuery &upd = DDBasic->KeptQuery(
            QStringLiteral("update %1 set %2 = :NR where %2 = :STANDIN").arg(table, column));
        upd.SetParam(QStringLiteral("NR"), nr);
        upd.SetParam(QStringLiteral("STANDIN"), standIn);
        complete = upd.ExecSQL() == rows && complete;
    }
    const int payments = Data.Zahlungen.StoredOn(standIn);
    complete = Data.Zahlungen.Renumber(standIn, nr) == payments && complete;
    // The positions invoiced on it, found by their booking's index.
    std::map<int, int> perBooking;
    int positions = 0;
    auto renumber = [&](int buchNr, TLeistKontoPos &p) {
        if (p.Abgerechnetauf != standIn)
            return;
        p.Abgerechnetauf = nr;
        // The row the save wrote carries the number too: the window's next save compares it.
        if (p.Geschrieben && p.Geschrieben->LK_ABGERECHNETAUF == standIn)
            p.Geschrieben->LK_ABGERECHNETAUF = nr;
        ++perBooking[buchNr];
        ++positions;
    };
    if (Konten)
        for (const auto &k : Konten->KontoList)
            for (const auto &p : k->PosList) {
                renumber(k->BuchNr, *p);
                for (const auto &u : p->UnterPosList)
                    renumber(k->BuchNr, *u);
            }
    int stored = 0;
    for (const auto &[buchNr, count] : perBooking) {
        TQuery &upd = DDBasic->KeptQuery(
            QStringLiteral("update %1 set %2 = :NR where %3 = :BUCHNR and %2 = :STANDIN")
                .arg(L::TABLE, L::LK_ABGERECHNETAUF, L::LK_BUCHNR));
        upd.SetParam(QStringLiteral("NR"), nr);
        upd.SetParam(QStringLiteral("BUCHNR"), buchNr);
        upd.SetParam(QStringLiteral("STANDIN"), standIn);
        stored += upd.ExecSQL();
    }
    TKontoMitschnitt::Umnummeriert(standIn, nr);
    if (!complete || stored != positions)
        throw EGastrionError(
            QStringLiteral("Die Rechnung %1 ist nicht vollständig gespeichert.").arg(nr));
    Data.Nr = nr;
    Data.RechDet.SetRechnungsNr(nr);
    TakeAnzahlungen();
    Announce();
}

bool TRechnung::StoreDetails(bool Neu)
{
    return RunSave(SaveError(), [&] {
        TTransaction::KeepForRollback(Data);
        // Lines and payments taken into memory before the number was known belong to it.
        Data.RechDet.SetRechnungsNr(Data.Nr);
        Data.Zahlungen.SetRechnungsNr(Data.Nr);
        const bool ok = Neu ? Data.RechDet.Insert() && Data.Zahlungen.InsertAll()
                            : Data.Zahlungen.UpdateAll() && Data.RechDet.Update();
        if (!ok)
            return false;
        // Under a stand-in number the loaded deposits wait for the drawn one (NumberLast).
        if (Data.Nr > 0)
            TakeAnzahlungen();
        else
            StoreSaldo();
        return true;
    });
}

void TRechnung::TakeAnzahlungen()
{
    // A deposit covered by a cash closing may move once, from no invoice onto this one's own
    // number; the balance then counts it.
    if (!Data.Zahlungen.MoveAnzahlungen(Data.Nr))
        throw ESilentAbort();
    StoreSaldo();
}

double TRechnung::StoredSaldo() const
{
    // Under the invoice row's lock (a new number has no payments another desk could add): a
    // desk that pays the same invoice meanwhile waits, and its payment counts once it is in.
    static const QString sql
        = QStringLiteral("select %1 from %2 where %3 = :RNR").arg(Z::Z_BETRAG, Z::TABLE, Z::Z_RNR);
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral("RNR"), Data.Nr);
    TMoneySum paid;
    for (q.Open(); !q.Eof(); q.Next())
        paid += q.AsFloat(Z::Z_BETRAG);
    q.Close();
    // Stored balances are whole cents.
    return RoundMoneyAwayFromZero(Data.Summe_Brutto - paid.Value());
}

void TRechnung::StoreSaldo()
{
    // The stored gross sum: a desk's copy may be older than the last save of the lines.
    static const QString brutto = QStringLiteral("select %1 from %2 where %3 = :RNR")
                                      .arg(R::R_SUMME_BRUTTO, R::TABLE, R::R_NR);
    TQuery &b = DDBasic->KeptQuery(brutto);
    b.SetParam(QStringLiteral("RNR"), Data.Nr);
    b.Open();
    if (b.Eof())
        throw EGastrionError(QStringLiteral("Die Rechnung %1 ist nicht gespeichert.").arg(Data.Nr));
    Data.Summe_Brutto = b.AsFloat(R::R_SUMME_BRUTTO);
    b.Close();
    Data.Saldo = StoredSaldo();
    static const QString sql = QStringLiteral("update %1 set %2 = :SALDO where %3 = :RNR")
                                   .arg(R::TABLE, R::R_SALDO, R::R_NR);
    TQuery &upd = DDBasic->KeptQuery(sql);
    upd.SetParam(QStringLiteral("SALDO"), Data.Saldo);
    upd.SetParam(QStringLiteral("RNR"), Data.Nr);
    upd.ExecSQL();
}

void TRechnung::Announce() const
{
    // Posted once the outermost transaction is committed, never after a rollback.
    const int nr = Data.Nr;
    const int buchNr = Data.BuchNr;
    TTransaction::AfterCommit([nr, buchNr] {
        if (GlobalRefresher)
            GlobalRefresher->SendRefreshMsg(nullptr, WM_RECHNUNG_CHANGED, nr, buchNr);
    });
}

void TRechnung::LockForSave()
{
    // Takes the row's lock and counts the save: a copy loaded before another workstation's
    // save, or a row printed meanwhile, finds nothing.
    static const QString sql
        = QStringLiteral("update %1 set %2 = %2 + 1 where %3 = :NR and %2 = :VERSION and %4 = 0")
              .arg(R::TABLE, R::R_VERSION, R::R_NR, R::R_FEST);
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral("NR"), Data.Nr);
    q.SetParam(QStringLiteral("VERSION"), Data.Version);
    if (q.ExecSQL() == 1) {
        ++Data.Version;
        return;
    }
    if (StoredFest())
        RefuseFinal(QStringLiteral("Sie wurde inzwischen gedruckt und kann nicht mehr geändert "
                                   "werden."));
    else
        RefuseStale();
    throw ESilentAbort();
}

void TRechnung::RefuseStale() const
{
    ShowMsgDlg(QStringLiteral("Die Rechnung Nr. %1 wurde inzwischen an einem anderen "
                              "Arbeitsplatz geändert oder gelöscht. Ihre Änderungen wurden "
                              "nicht gespeichert. Bitte laden Sie die Rechnung neu.")
                   .arg(Data.Nr),
               mtWarning, mbOK);
}

void TRechnung::UpdateHeader()
{
    Data.Saldo = StoredSaldo();
    R::TRow row;
    Data.ToRow(row);
    TQuery &upd = DDBasic->KeptQuery(R::UpdateSql());
    R::Bind(upd, row);
    upd.ExecSQL();
}

bool TRechnung::Update(bool saveDetails)
{
    if (Data.Fest || StoredFest()) {
        RefuseFinal(QStringLiteral("Sie kann nicht mehr geändert werden."));
        return false;
    }
    // Its lines and payments mirror the original's: changed, the two would no longer net to
    // zero.
    if (Data.StornoVon > 0) {
        ShowMsgDlg(QStringLiteral("Die Rechnung Nr. %1 ist eine Stornorechnung und kann nicht "
                                  "geändert werden.")
                       .arg(Data.Nr),
                   mtWarning, mbOK);
        return false;
    }
    return RunSave(SaveError(), [&] {
        TTransaction::KeepForRollback(Data);
        if (saveDetails)
            LockKassen(Data.Zahlungen.NeueKassen());
        TBuchungSpeicher::LockBuchungen({Data.BuchNr});
        LockForSave();
        UpdateHeader();
        if (saveDetails && !StoreDetails(false))
            return false;
        Announce();
        return true;
    });
}

bool TRechnung::Delete()
{
    if (Data.Fest || StoredFest())
        RefuseFinal(QStringLiteral("Sie kann nicht gelöscht, nur storniert werden."));
    else
        ShowMsgDlg(QStringLiteral("Eine Rechnung wird nicht gelöscht: ihre Nummer fehlte sonst "
                                  "in der Reihe. Ändern Sie die Positionen über die Konten oder "
                                  "stornieren Sie die gedruckte Rechnung."),
                   mtWarning, mbOK);
    return false;
}

bool TRechnung::MarkFest()
{
    return RunSave(SaveError(), [&] {
        TBuchungSpeicher::LockBuchungen({Data.BuchNr});
        // What was printed is this copy: content another workstation saved since it was
        // loaded must not become final unseen.
        auto upd = DDBasic->NewCommand(
            QStringLiteral("update %1 set %2 = 1 where %3 = :NR and %4 = :VERSION")
                .arg(R::TABLE, R::R_FEST, R::R_NR, R::R_VERSION));
        upd->SetParam(QStringLiteral("NR"), Data.Nr);
        upd->SetParam(QStringLiteral("VERSION"), Data.Version);
        if (upd->ExecSQL() != 1) {
            auto q
                = DDBasic->NewQuery(QStringLiteral("select count(*) as ANZ from %1 where %2 = :NR")
                                        .arg(R::TABLE, R::R_NR));
            q->SetParam(QStringLiteral("NR"), Data.Nr);
            q->Open();
            if (q->AsInteger(QStringLiteral("ANZ")) == 0)
                throw EGastrionError(
                    QStringLiteral("Die Rechnung %1 ist nicht gespeichert.").arg(Data.Nr));
            q->Close();
            RefuseStale();
            throw ESilentAbort();
        }
        TTransaction::AfterCommit([this] { Data.Fest = true; });
        Announce();
        return true;
    });
}

bool TRechnung::AppendZahlung(TZahlungsPos Zahlung)
{
    return RunSave(SaveError(), [&] {
        TTransaction::KeepForRollback(Data);
        LockKassen({Zahlung.Kasse});
        TBuchungSpeicher::LockBuchungen({Data.BuchNr, Zahlung.BuchNr});
        // Then the invoice row's lock: a second desk paying the same invoice waits here.
        Data.AenderDat = TDateTime::Now();
        Data.AenderVon = AuditUserID();
        static const QString touch
            = QStringLiteral("update %1 set %2 = :DAT, %3 = :VON where %4 = :NR")
                  .arg(R::TABLE, R::R_AENDERDAT, R::R_AENDERVON, R::R_NR);
        TQuery &upd = DDBasic->KeptQuery(touch);
        upd.SetParam(QStringLiteral("DAT"), RowValue(Data.AenderDat));
        upd.SetParam(QStringLiteral("VON"), Data.AenderVon.left(20));
        upd.SetParam(QStringLiteral("NR"), Data.Nr);
        if (upd.ExecSQL() != 1)
            throw EGastrionError(
                QStringLiteral("Die Rechnung %1 ist nicht gespeichert.").arg(Data.Nr));
        // Under the lock: a cancellation stored meanwhile has committed and is seen.
        if (ZahlungAbweisen(Zahlung))
            throw ESilentAbort();
        Zahlung.RNr = Data.Nr;
        Data.Zahlungen.RechNr = Data.Nr;
        Data.Zahlungen.Liste.push_back(Zahlung);
        if (!Data.Zahlungen.AppendNew())
            return false;
        StoreSaldo();
        Announce();
        return true;
    });
}

TStornoStand TRechnung::StornoStand() const
{
    // One statement: it runs under the invoice's lock on every payment appended. "S.%1 > 0"
    // is the condition of the cancellations' index (RECHNUNG.tbl), as written there.
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select R.%1, case when exists (select 1 from %2 S where S.%1 > 0 and "
                       "S.%1 = R.%3) then 1 else 0 end as STORNIERT from %2 R where R.%3 = :NR")
            .arg(R::R_STORNOVON, R::TABLE, R::R_NR));
    q.SetParam(QStringLiteral("NR"), Data.Nr);
    q.Open();
    TStornoStand stand = TStornoStand::Keiner;
    if (!q.Eof())
        stand = q.AsInteger(R::R_STORNOVON) > 0             ? TStornoStand::Storno
            : q.AsInteger(QStringLiteral("STORNIERT")) != 0 ? TStornoStand::Storniert
                                                            : TStornoStand::Keiner;
    q.Close();
    return stand;
}

namespace {

QString KeineZahlungText(int RNr, TStornoStand Stand)
{
    return Stand == TStornoStand::Storno
        ? QStringLiteral("Die Rechnung Nr. %1 ist eine Stornorechnung und nimmt keine Zahlung an.")
              .arg(RNr)
        : QStringLiteral("Die Rechnung Nr. %1 ist storniert und nimmt keine Zahlung mehr an.")
              .arg(RNr);
}

} // namespace

QString KasseAnderswoAbgeschlossenText(int Kasse, const QString &Was, const TZahlungsPos &Zahlung)
{
    return QStringLiteral("Die Kasse %1 wurde an einem anderen Arbeitsplatz abgeschlossen. ")
               .arg(Kasse)
        + NichtGebuchtText(Was, Zahlung);
}

bool TRechnung::NimmtZahlungAn() const
{
    const TStornoStand stand = StornoStand();
    if (stand == TStornoStand::Keiner)
        return true;
    ShowMsgDlg(KeineZahlungText(Data.Nr, stand), mtWarning, mbOK);
    return false;
}

bool TRechnung::ZahlungAbweisen(const TZahlungsPos &Zahlung) const
{
    const TStornoStand stand = StornoStand();
    if (stand == TStornoStand::Keiner)
        return false;
    ShowMsgDlg(KeineZahlungText(Data.Nr, stand) + ZahlungZurueckText(Zahlung), mtWarning, mbOK);
    return true;
}

QList<int> LockRechnungsBuchungen(const TRechnung &Rechnung, const TBuchung &Buchung)
{
    QList<int> nrs {Rechnung.Data.BuchNr, Buchung.Nr};
    if (Buchung.Konten)
        for (const auto &k : Buchung.Konten->KontoList)
            nrs << k->BuchNr;
    return TBuchungSpeicher::LockBuchungen(nrs);
}

TMwst TRechnung::SteuerAmDatum() const
{
    TMwst steuer = *Mwst;
    steuer.SetBelegdatum(Data.Datum.isZero() ? TDateTime::Today() : Data.Datum);
    return steuer;
}

bool TRechnung::InsertStorno(TBuchung &Buchung, const TNumKreis *Kreis)
{
    const auto speichern = [&] {
        GegenbuchungenOhneKasse(LockKassen(Data.Zahlungen.NeueKassen()));
        LockRechnungsBuchungen(*this, Buchung);
        if (Data.StornoVon > 0)
            RefuseChangedMeanwhile(Data.StornoVon);
        // The header first: its number is what the counter-positions are invoiced on.
        if (!Insert(false, Kreis))
            return false;
        if (Buchung.Konten) {
            RechKtoPos::RechneMarkierteAb(Data, *Buchung.Konten);
            if (!Buchung.Konten->SaveKonten())
                return false;
            // The stored positions have their numbers now.
            RechKtoPos::SaveJoin(Data);
        }
        return StoreDetails(true);
    };
    const TPositionsAbweisung worte(
        QStringLiteral("Die Stornorechnung wurde nicht gespeichert."),
        QStringLiteral("Bitte klicken Sie auf \"Verwerfen\" und stornieren Sie die Rechnung "
                       "erneut."));
    // A refusal (a full range, for instance) is confirmed with "OK": the user then goes on.
    return RunSave(SaveError(), speichern, mbOK);
}

void TRechnung::GegenbuchungenOhneKasse(const std::map<int, TKassenZustand> &Kassen)
{
    const auto ohneKasse
        = [&](const TZahlungsPos &p) { return !p.IsStored() && !Kassen.count(p.Kasse); };
    if (std::none_of(Data.Zahlungen.Liste.begin(), Data.Zahlungen.Liste.end(), ohneKasse))
        return;
    // Their original's desk was removed, or the original names none: on it, no closing would
    // ever count them. The cancelling workstation's desk is asked for only here, so that a
    // cancellation on a worker thread reads the main thread's desk only in this case; locked
    // after the originals' desks, before any other row: the saves that lock a desk alone
    // (closing, opening, the desk editor) wait for nothing this save holds by then.
    const int eigene = UserKasseNr();
    if (LockKassen({eigene}).empty()) {
        ShowMsgDlg(QStringLiteral("Eine Zahlung der Rechnung Nr. %1 gehört zu keiner angelegten "
                                  "Kasse; ihre Gegenbuchung wird auf die Kasse dieses "
                                  "Arbeitsplatzes gebucht. Die Kasse %2 ist nicht angelegt. Die "
                                  "Stornorechnung wurde nicht gespeichert.")
                           .arg(Data.StornoVon)
                           .arg(eigene)
                       + KasseAnlegenText(),
                   mtWarning, mbOK);
        throw ESilentAbort();
    }
    TTransaction::KeepForRollback(Data.Zahlungen);
    for (TZahlungsPos &p : Data.Zahlungen.Liste) {
        if (ohneKasse(p))
            p.Kasse = eigene;
    }
}

void TRechnung::RefuseChangedMeanwhile(int RNr) const
{
    namespace D = tbl::RECHDET;
    namespace L = tbl::LEISTKONTO;
    // The original's row lock: a second cancellation of it waits for this one and then finds
    // its positions cancelled, and a payment appended to it waits for the cancellation. The
    // change stamp is written as it stands, which a printed invoice allows.
    auto lock = DDBasic->NewCommand(QStringLiteral("update %1 set %2 = %2 where %3 = :NR")
                                        .arg(R::TABLE, R::R_AENDERDAT, R::R_NR));
    lock->SetParam(QStringLiteral("NR"), RNr);
    lock->ExecSQL();
    auto q = DDBasic->NewQuery(
        QStringLiteral("select count(*) as ANZ from %1 d join %2 k on k.%3 = d.%4 where d.%5 = "
                       ":NR and (k.%6 = 1 or k.%7 = 1)")
            .arg(D::TABLE, L::TABLE, L::LK_POS, D::RD_LEISTKTOPOS, D::RD_RNR, L::LK_STORNO,
                 L::LK_STORNIERT));
    q->SetParam(QStringLiteral("NR"), RNr);
    q->Open();
    const int cancelled = q->AsInteger(QStringLiteral("ANZ"));
    q->Close();
    if (cancelled > 0) {
        ShowMsgDlg(TRechStorno::BereitsStorniert, mtInformation, mbOK);
        throw ESilentAbort();
    }
    // The cancellation mirrors the payments of the copy the user cancelled; one paid since
    // would leave original and cancellation apart, so the user cancels the stored one again.
    std::vector<double> stored, mirrored;
    auto z = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 where %3 = :NR").arg(Z::Z_BETRAG, Z::TABLE, Z::Z_RNR));
    z->SetParam(QStringLiteral("NR"), RNr);
    for (z->Open(); !z->Eof(); z->Next())
        stored.push_back(z->AsFloat(Z::Z_BETRAG));
    z->Close();
    for (const TZahlungsPos &p : Data.Zahlungen.Liste)
        mirrored.push_back(-p.Betrag);
    std::sort(stored.begin(), stored.end());
    std::sort(mirrored.begin(), mirrored.end());
    if (std::equal(stored.begin(), stored.end(), mirrored.begin(), mirrored.end(), SameMoney))
        return;
    ShowMsgDlg(QStringLiteral("Die Zahlungen der Rechnung Nr. %1 wurden inzwischen an einem "
                              "anderen Arbeitsplatz geändert. Die Stornorechnung wurde nicht "
                              "gespeichert. Bitte laden Sie die Rechnung neu und stornieren Sie "
                              "sie erneut.")
                   .arg(RNr),
               mtWarning, mbOK);
    throw ESilentAbort();
}
