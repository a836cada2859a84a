#include "billing/rechnung.h"

#include "billing/rechnummer.h"
#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "db/tables/KND.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "foundation/users/useradmin.h"

#include <map>

namespace R = tbl::RECHNUNG;
namespace K = tbl::KND;

namespace {

const QString &SaveError()
{
    static const QString text = QStringLiteral("Fehler beim Speichern der Rechnung: ");
    return text;
}

using TSumMember = double R::TRow::*;
const TSumMember kNSumme[10] = {&R::TRow::R_NSUMME0, &R::TRow::R_NSUMME1, &R::TRow::R_NSUMME2, &R::TRow::R_NSUMME3, &R::TRow::R_NSUMME4, &R::TRow::R_NSUMME5, &R::TRow::R_NSUMME6, &R::TRow::R_NSUMME7, &R::TRow::R_NSUMME8, &R::TRow::R_NSUMME9};
const TSumMember kStSatz[10] = {&R::TRow::R_STSATZ0, &R::TRow::R_STSATZ1, &R::TRow::R_STSATZ2, &R::TRow::R_STSATZ3, &R::TRow::R_STSATZ4, &R::TRow::R_STSATZ5, &R::TRow::R_STSATZ6, &R::TRow::R_STSATZ7, &R::TRow::R_STSATZ8, &R::TRow::R_STSATZ9};
const TSumMember kStSumme[10] = {&R::TRow::R_STSUMME0, &R::TRow::R_STSUMME1, &R::TRow::R_STSUMME2, &R::TRow::R_STSUMME3, &R::TRow::R_STSUMME4, &R::TRow::R_STSUMME5, &R::TRow::R_STSUMME6, &R::TRow::R_STSUMME7, &R::TRow::R_STSUMME8, &R::TRow::R_STSUMME9};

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

bool TRechnung::Insert(bool insertDetails, const TNumKreis *Kreis)
{
    return RunSave(SaveError(), [&] {
        TTransaction::KeepForRollback(Data.Nr);
        TTransaction::KeepForRollback(Data.RechDet);
        TTransaction::KeepForRollback(New);
        // A header written before keeps its number.
        if (Data.Nr == -1)
            Data.Nr = DrawRechNr(Kreis, QDate::currentDate());
        R::TRow row;
        Data.ToRow(row);
        TQuery &ins = DDBasic->KeptQuery(R::InsertSql());
        R::Bind(ins, row);
        ins.ExecSQL();
        Data.RechDet.SetRechnungsNr(Data.Nr);
        Data.Zahlungen.SetRechnungsNr(Data.Nr);
        if (insertDetails && !(Data.RechDet.Insert() && Data.Zahlungen.InsertAll()))
            return false;
        New = false;
        return true;
    });
}

void TRechnung::UpdateHeader()
{
    R::TRow row;
    Data.ToRow(row);
    TQuery &upd = DDBasic->KeptQuery(R::UpdateSql() + QStringLiteral(" and %1 = 0").arg(R::R_FEST));
    R::Bind(upd, row);
    if (upd.ExecSQL() != 1)
        throw EGastrionError(kFinal + QStringLiteral(" Sie wurde inzwischen gedruckt oder "
                                                     "ist nicht mehr vorhanden."));
}

bool TRechnung::Update(bool saveDetails)
{
    if (Data.Fest || StoredFest()) {
        RefuseFinal(QStringLiteral("Sie kann nicht mehr geändert werden."));
        return false;
    }
    return RunSave(SaveError(), [&] {
        // The row stays unprinted while it is written: printing it meanwhile stops the save.
        UpdateHeader();
        if (saveDetails && !(Data.Zahlungen.UpdateAll() && Data.RechDet.Update()))
            return false;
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
    const bool ok = RunSave(SaveError(), [&] {
        auto upd = DDBasic->NewCommand(QStringLiteral("update %1 set %2 = 1 where %3 = :NR")
                                           .arg(R::TABLE, R::R_FEST, R::R_NR));
        upd->SetParam(QStringLiteral("NR"), Data.Nr);
        if (upd->ExecSQL() != 1)
            throw EGastrionError(QStringLiteral("Die Rechnung %1 ist nicht gespeichert.").arg(Data.Nr));
        return true;
    });
    if (ok)
        Data.Fest = true;
    return ok;
}

bool TRechnung::AppendZahlung(TZahlungsPos Zahlung)
{
    return RunSave(SaveError(), [&] {
        TTransaction::KeepForRollback(Data.Saldo);
        TTransaction::KeepForRollback(Data.AenderDat);
        TTransaction::KeepForRollback(Data.AenderVon);
        Zahlung.RNr = Data.Nr;
        Data.Zahlungen.RechNr = Data.Nr;
        Data.Zahlungen.Liste.push_back(Zahlung);
        if (!Data.Zahlungen.AppendNew())
            return false;
        TMoneySum paid;
        for (const TZahlungsPos &p : Data.Zahlungen.Liste)
            paid += p.Betrag;
        // Stored balances are whole cents.
        Data.Saldo = RoundMoneyAwayFromZero(Data.Summe_Brutto - paid.Value());
        Data.AenderDat = TDateTime::Now();
        Data.AenderVon = AuditUserID();
        auto upd = DDBasic->NewCommand(
            QStringLiteral("update %1 set %2 = :SALDO, %3 = :DAT, %4 = :VON where %5 = :NR")
                .arg(R::TABLE, R::R_SALDO, R::R_AENDERDAT, R::R_AENDERVON, R::R_NR));
        upd->SetParam(QStringLiteral("SALDO"), Data.Saldo);
        upd->SetParam(QStringLiteral("DAT"), RowValue(Data.AenderDat));
        upd->SetParam(QStringLiteral("VON"), Data.AenderVon);
        upd->SetParam(QStringLiteral("NR"), Data.Nr);
        if (upd->ExecSQL() != 1)
            throw EGastrionError(QStringLiteral("Die Rechnung %1 ist nicht gespeichert.").arg(Data.Nr));
        return true;
    });
}

double TRechnung::GetNettoSumme(int StKz, const TMwst &Steuer) const
{
    double sum = 0;
    for (const TRechnungsPos &p : Data.RechDet.Liste.Items)
        if (p.STKZ == StKz)
            sum += p.GetRechPosSums(Data.Rabatt, Steuer).SumNetto;
    return RoundMoneyAwayFromZero(sum);
}

double TRechnung::GetSteuerSumme(int StKz, const TMwst &Steuer) const
{
    // The tax of a code comes from its gross sum, whether its lines are net or gross: rounding
    // each line's tax first would be off by cents.
    double gross = 0;
    for (const TRechnungsPos &p : Data.RechDet.Liste.Items)
        if (p.STKZ == StKz)
            gross += p.GetRechPosSums(Data.Rabatt, Steuer).SumBrutto;
    return RoundMoneyAwayFromZero(Steuer.SteuerVonBrutto(StKz, gross));
}

TRechSums TRechnung::GetRechnungsSums(const TMwst &Steuer) const
{
    TRechSums s;
    for (const TRechnungsPos &p : Data.RechDet.Liste.Items) {
        const TRechPosSums ps = p.GetRechPosSums(Data.Rabatt, Steuer);
        s.SumNettoOR += ps.SumNettoOR;
        s.SumBrutto += ps.SumBrutto;
        s.SumRabatt += ps.SumRabatt;
    }
    for (int kz = 0; kz < TMwst::KzCount; ++kz)
        s.SumMwst += GetSteuerSumme(kz, Steuer);
    s.SumNetto = s.SumBrutto - s.SumMwst;
    s.SumBettenSteuer = Data.BettenSteuer;
    s.SumZahl = Data.Zahlungen.GetZahlungsSumme();
    s.Saldo = s.SumBrutto - s.SumZahl;
    return s;
}

void TRechnung::AssignSteuerSaetze(const TMwst &Steuer)
{
    for (int kz = 0; kz < TMwst::KzCount; ++kz)
        Data.StSatz[kz] = Steuer.Satz(kz);
}

void TRechnung::CalcSteuer(const TMwst &Steuer)
{
    for (int kz = 0; kz < TMwst::KzCount; ++kz) {
        Data.StSumme[kz] = GetSteuerSumme(kz, Steuer);
        Data.NettoSumme[kz] = GetNettoSumme(kz, Steuer);
    }
}

bool TRechnung::ApplySums(const TMwst &Steuer)
{
    if (Data.Fest)
        return false;
    const TRechSums s = GetRechnungsSums(Steuer);
    Data.Summe_Rabatt = RoundMoneyAwayFromZero(s.SumRabatt);
    Data.Summe_Netto = RoundMoneyAwayFromZero(s.SumNetto);
    Data.Summe_Brutto = RoundMoneyAwayFromZero(s.SumBrutto);
    Data.Summe_MWST = RoundMoneyAwayFromZero(s.SumMwst);
    Data.Saldo = RoundMoneyAwayFromZero(s.Saldo);
    AssignSteuerSaetze(Steuer);
    CalcSteuer(Steuer);
    return true;
}

TMwst TRechnung::SteuerAmDatum() const
{
    TMwst steuer = *Mwst;
    steuer.SetBelegdatum(Data.Datum.isZero() ? TDateTime::Today() : Data.Datum);
    return steuer;
}

QString GetKtoInfo(const TLeistKonto &Konto, const TBuchung &Buchung)
{
    QString info;
    if (Konto.ResNr != -1) {
        const TReserv *res = Konto.ResNr > 0 ? Buchung.ResByNr(Konto.ResNr) : Konto.resRef;
        if (!res)
            res = Konto.resRef;
        info = res ? res->ObjTyp + u' ' + QString::number(res->ObjNr) : QString();
    } else if (Konto.KNDNr == -1) {
        info = QStringLiteral("Buchung %1").arg(Konto.BuchNr);
    } else {
        const TGast *g = Buchung.GetFirstGast(Konto.KNDNr);
        info = g ? g->Name1 + QStringLiteral(", ") + g->Name2 : QStringLiteral("Gast ?");
    }
    if (Konto.UKtoNr > 0)
        info += QStringLiteral(" (%1)").arg(Konto.UKtoNr);
    return info;
}

void TRechnung::LoadJoinKtoPos(TLeistKonten &Konten)
{
    for (TRechnungsPos &p : Data.RechDet.Liste.Items) {
        TLeistKonto *kto = nullptr;
        TLeistKontoPos *pos = p.LEISTKTOPOS > 0 ? Konten.GetLstPosByPosNr(p.LEISTKTOPOS, kto)
                                                : nullptr;
        p.Ktopos = pos;
        p.Kto = pos ? kto : nullptr;
        if (pos)
            pos->SetMarked(true);
    }
}

void TRechnung::UpdateKtoPos(TLeistKonten &Konten, const TBuchung &Buchung)
{
    const bool logisRabatt = WorkContext().Vorgaben().LOGISRABATT;
    TRechPosListe &liste = Data.RechDet.Liste;
    for (const auto &konto : Konten.KontoList) {
        for (const auto &pos : konto->PosList) {
            TLeistKontoPos *kpos = pos.get();
            if (kpos->Deleted) {
                if (liste.DeleteRechPos(kpos))
                    Data.Changed = true;
                continue;
            }
            if (!kpos->Abgerechnet) {
                if (kpos->Marked()) {
                    if (liste.AddRechPos(Data.Nr, kpos, GetKtoInfo(*konto, Buchung), konto.get(),
                                         logisRabatt))
                        Data.Changed = true;
                } else if (liste.DeleteRechPos(kpos)) {
                    Data.Changed = true;
                }
                continue;
            }
            if (Data.Nr > 0 && kpos->Abgerechnetauf == Data.Nr && !kpos->Marked()
                && liste.DeleteRechPos(kpos)) {
                kpos->SetAbgerechnet(false, 0, TDateTime());
                Data.Changed = true;
            }
        }
    }
}

void TRechnung::SaveJoinKtoPos()
{
    for (TRechnungsPos &p : Data.RechDet.Liste.Items)
        if (p.Ktopos)
            p.LEISTKTOPOS = p.Ktopos->Pos;
}

void TRechnung::SortRechDet()
{
    const bool logisZuerst = WorkContext().Vorgaben().VGRECHPOSSORT == 1;
    const auto logis = [](const TRechnungsPos &p) { return IsLogisPosArt(p.POSART); };
    std::stable_sort(Data.RechDet.Liste.Items.begin(), Data.RechDet.Liste.Items.end(),
                     [&](const TRechnungsPos &a, const TRechnungsPos &b) {
                         const int info = a.LstKtoInfo.compare(b.LstKtoInfo, Qt::CaseInsensitive);
                         if (logisZuerst && logis(a) != logis(b))
                             return logis(a);
                         if (info != 0)
                             return info < 0;
                         return logis(a) && !logis(b);
                     });
}

bool TRechnung::IsStornRechnung() const
{
    return std::any_of(Data.RechDet.Liste.Items.begin(), Data.RechDet.Liste.Items.end(),
                       [](const TRechnungsPos &p) {
                           return p.Ktopos && (p.Ktopos->Storno || p.Ktopos->Storniert);
                       });
}

std::unique_ptr<TRechnung> TRechnung::CreateStornoRechnung(TBuchung &Buchung)
{
    if (!Data.Fest) {
        ShowMsgDlg(QStringLiteral("Die Rechnung ist noch nicht gedruckt (abgerechnet) ! \r\n"
                                  "Änderungen können über die Konten durchgeführt werden oder "
                                  "stornieren Sie einzelne Rechnungspositionen."),
                   mtInformation, mbOK);
        return nullptr;
    }
    if (WorkContext().Ask({QStringLiteral("StornoRechnung"),
                           QStringLiteral("Soll die gewählte Rechnung storniert und eine "
                                          "Storno-Rechnung erzeugt werden ?")})
        != mrYes)
        return nullptr;
    if (Buchung.Nr != Data.BuchNr && !Buchung.LoadBuchung(Data.BuchNr))
        return nullptr;
    if (!Buchung.Konten) {
        Buchung.Konten = std::make_unique<TLeistKonten>();
        if (!Buchung.Konten->LoadKonten(Data.BuchNr, -1, -1))
            return nullptr;
    }
    LoadJoinKtoPos(*Buchung.Konten);
    if (IsStornRechnung()) {
        ShowMsgDlg(QStringLiteral("Rechnungen die bereits storniert sind oder einzelne "
                                  "Storno-Position enthalten\r\nkönnen nicht noch einmal "
                                  "storniert werden !"),
                   mtInformation, mbOK);
        return nullptr;
    }
    // All or none: every position must take its counter-position before any does.
    for (const TRechnungsPos &p : Data.RechDet.Liste.Items) {
        if (p.Ktopos && (!p.Ktopos->Abgerechnet || p.Ktopos->Deleted || !p.Kto)) {
            ShowMsgDlg(QStringLiteral("Position konnte nicht storniert werden !"), mtWarning,
                       mbCancel);
            return nullptr;
        }
    }
    auto storno = std::make_unique<TRechnung>();
    storno->Init();
    TRechnungsData &s = storno->Data;
    // A package split per tax code has several lines on one position: it is cancelled once.
    std::map<const TLeistKontoPos *, TLeistKontoPos *> counters;
    for (const TRechnungsPos &p : Data.RechDet.Liste.Items) {
        // A line whose position is gone is mirrored from itself.
        TRechnungsPos line = p;
        line.RNR = -1;
        line.SUMME = -p.SUMME;
        line.MENGE = -p.MENGE;
        line.BEST = -p.BEST;
        line.Kto = nullptr;
        line.Ktopos = nullptr;
        if (p.Ktopos) {
            auto known = counters.find(p.Ktopos);
            TLeistKontoPos *counter = known != counters.end() ? known->second : nullptr;
            if (known == counters.end()) {
                p.Kto->DeletePos(p.Ktopos, nullptr, counter, false);
                counters.emplace(p.Ktopos, counter);
            }
            if (counter) {
                // Invoiced only when the cancellation invoice is stored (InsertStorno).
                counter->SetMarked(true);
                line.BEZ = counter->Text.left(TRechnungsPos::MaxBez);
                line.LEISTKTOPOS = 0;
                line.Kto = p.Kto;
                line.Ktopos = counter;
            }
        } else {
            line.BEZ = (QStringLiteral("Storno ") + p.BEZ).left(TRechnungsPos::MaxBez);
        }
        s.RechDet.Liste.Items.push_back(std::move(line));
    }
    s.Changed = true;
    s.Datum = TDateTime::Today();
    s.BuchNr = Data.BuchNr;
    s.KNDNr = Data.KNDNr;
    s.ZahlArt = Data.ZahlArt;
    s.KndTyp = Data.KndTyp;
    s.Name1 = Data.Name1;
    s.Name2 = Data.Name2;
    s.Name3 = Data.Name3;
    s.Name4 = Data.Name4;
    s.Anrede = Data.Anrede;
    s.Briefanrede = Data.Briefanrede;
    s.Titel = Data.Titel;
    s.Strasse = Data.Strasse;
    s.HausNr = Data.HausNr;
    s.PLZ = Data.PLZ;
    s.Ort = Data.Ort;
    s.Land = Data.Land;
    s.SkontoTage = Data.SkontoTage;
    s.SkontoSatz = Data.SkontoSatz;
    s.NettoTage = Data.NettoTage;
    s.UrWaehrung = Data.UrWaehrung;
    s.Kasse = Data.Kasse;
    s.Bemerkung = Data.Bemerkung;
    s.Hinweis = Data.Hinweis;
    s.Gaeste = Data.Gaeste;
    s.KndName = Data.KndName;
    s.KndVorname = Data.KndVorname;
    // The exact mirror: the same discount and bed tax, the original's rates and sums negated,
    // so that both together come to nothing, to the cent, whatever the rates are today.
    s.Rabatt = Data.Rabatt;
    s.BettenSteuer = -Data.BettenSteuer;
    s.BeStAusweis = Data.BeStAusweis;
    s.BeStInkl = Data.BeStInkl;
    s.StSatz = Data.StSatz;
    for (int kz = 0; kz < TMwst::KzCount; ++kz) {
        s.NettoSumme[kz] = -Data.NettoSumme[kz];
        s.StSumme[kz] = -Data.StSumme[kz];
    }
    s.Summe_Netto = -Data.Summe_Netto;
    s.Summe_Brutto = -Data.Summe_Brutto;
    s.Summe_MWST = -Data.Summe_MWST;
    s.Summe_Rabatt = -Data.Summe_Rabatt;
    s.Zahlungen.AssignZahlungen(Data.Zahlungen, true);
    s.Saldo = RoundMoneyAwayFromZero(s.Summe_Brutto - s.Zahlungen.GetZahlungsSumme());
    storno->New = true;
    return storno;
}

bool TRechnung::InsertStorno(TBuchung &Buchung)
{
    return RunSave(SaveError(), [&] {
        // The header first: its number is what the counter-positions are invoiced on.
        if (!Insert(false))
            return false;
        for (TRechnungsPos &p : Data.RechDet.Liste.Items)
            if (p.Ktopos)
                p.Ktopos->SetAbgerechnet(true, Data.Nr, Data.Datum);
        if (Buchung.Konten && !Buchung.Konten->SaveKonten())
            return false;
        // The stored positions have their numbers now.
        for (TRechnungsPos &p : Data.RechDet.Liste.Items)
            if (p.Ktopos)
                p.LEISTKTOPOS = p.Ktopos->Pos;
        return Data.RechDet.Insert() && Data.Zahlungen.InsertAll();
    });
}
