#include "booking/prices/preis.h"

#include "booking/prices/preisvarianten.h"
#include "booking/prices/zeiteinheit.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"

namespace {

const QString kSelectKey = QStringLiteral(
    "select * from PREISTYP where ((PRST_PLNAME = :PRST_PLNAME) and (PRST_OBJTKUERZEL = "
    ":PRST_OBJTKUERZEL) and (PRST_OBJNR = :PRST_OBJNR) and (PRST_LTBEZ = :PRST_LTBEZ) and "
    "(PRST_LSTNR = :PRST_LSTNR) and (PRST_ARRNR = :PRST_ARRNR) and (PRST_RRNR = :PRST_RRNR))");

// The empty text, never NULL: the key columns hold "" where a key part is not set.
QString NotNull(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

void BindKey(TQuery &q, const TPreis &p)
{
    q.SetParam(QStringLiteral("PRST_PLNAME"), NotNull(p.PriceListName));
    q.SetParam(QStringLiteral("PRST_OBJTKUERZEL"), NotNull(p.OBJTypKrz));
    q.SetParam(QStringLiteral("PRST_OBJNR"), p.ObjNr);
    q.SetParam(QStringLiteral("PRST_LTBEZ"), NotNull(p.LTBez));
    q.SetParam(QStringLiteral("PRST_LSTNR"), p.LstNr);
    q.SetParam(QStringLiteral("PRST_ARRNR"), p.ArrNr);
    q.SetParam(QStringLiteral("PRST_RRNR"), p.RRNr);
}

// The key value of a row, from the kind's key column.
QVariant KeyValueOfRow(const TQuery &q, TPreisKenner kenner)
{
    switch (kenner) {
    case pkObjektTyp:
        return q.AsString(QStringLiteral("PRST_OBJTKUERZEL"));
    case pkObjekt:
        return q.AsInteger(QStringLiteral("PRST_OBJNR"));
    case pkLeistungstyp:
        return q.AsString(QStringLiteral("PRST_LTBEZ"));
    case pkLeistung:
        return q.AsInteger(QStringLiteral("PRST_LSTNR"));
    case pkArrangement:
        return q.AsInteger(QStringLiteral("PRST_ARRNR"));
    case pkRoomRate:
        return q.AsInteger(QStringLiteral("PRST_RRNR"));
    default:
        return QVariant();
    }
}

TPreisKenner KennerOfRow(const TQuery &q)
{
    return TDMCommon::KeyValuesToKenner(
        q.AsString(QStringLiteral("PRST_OBJTKUERZEL")), q.AsInteger(QStringLiteral("PRST_OBJNR")),
        q.AsString(QStringLiteral("PRST_LTBEZ")), q.AsInteger(QStringLiteral("PRST_LSTNR")),
        q.AsInteger(QStringLiteral("PRST_ARRNR")), q.AsInteger(QStringLiteral("PRST_RRNR")));
}

} // namespace

QString PreisSchluesselVergebenText(const QString &PLName)
{
    return QStringLiteral("In der Preisliste \"%1\" gibt es für diesen Eintrag bereits einen "
                          "Preis; er wurde an einem anderen Arbeitsplatz angelegt. Bitte laden "
                          "Sie den Preis neu.")
        .arg(PLName);
}

QString PreisErsetztText()
{
    return QStringLiteral("Der Preis wurde inzwischen an einem anderen Arbeitsplatz geändert "
                          "oder entfernt. Bitte laden Sie den Preis neu.");
}

TPreis::TPreis()
{
    if (PreisVarianten.VKT)
        VKTPreisRegel = std::make_unique<TVKTPreisRegel>();
    Init();
}

TPreis::TPreis(const TPreis &other)
{
    CopyFrom(other);
}

TPreis &TPreis::operator=(const TPreis &other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

TPreis::~TPreis() = default;

void TPreis::CopyFrom(const TPreis &o)
{
    ObjNr = o.ObjNr;
    OBJTypKrz = o.OBJTypKrz;
    LTBez = o.LTBez;
    LstNr = o.LstNr;
    ArrNr = o.ArrNr;
    RRNr = o.RRNr;
    PreisNr = o.PreisNr;
    PriceListName = o.PriceListName;
    Kenner = o.Kenner;
    KeyValue = o.KeyValue;
    PreisRegeln = o.PreisRegeln;
    VKTPreisRegel = o.VKTPreisRegel ? std::make_unique<TVKTPreisRegel>(*o.VKTPreisRegel) : nullptr;
    Vorgaben = o.Vorgaben;
    VGPreis = o.VGPreis;
    Rhythmus = o.Rhythmus;
    Netto = o.Netto;
    SteuerKZ = o.SteuerKZ;
    Endperiode = o.Endperiode;
    Pauschal = o.Pauschal;
    LuBez = o.LuBez;
    LuKatKenner = o.LuKatKenner;
    LuKatKeyValue = o.LuKatKeyValue;
    LuKatBez = o.LuKatBez;
    modified = o.modified;
}

void TPreis::Init()
{
    PreisNr = 0;
    PriceListName.clear();
    KeyValue = QVariant();
    Kenner = pkNone;
    ObjNr = 0;
    OBJTypKrz.clear();
    LTBez.clear();
    LstNr = 0;
    ArrNr = 0;
    RRNr = 0;
    Vorgaben = false;
    VGPreis = 0;
    Rhythmus = -1;
    Netto = MandantVorgaben.VGNETTO;
    SteuerKZ = 0;
    Endperiode = false;
    Pauschal = false;
    LuBez.clear();
    LuKatKenner = pkNone;
    LuKatKeyValue = QVariant();
    LuKatBez.clear();
    modified = false;
    PreisRegeln.InitRegeln();
    if (VKTPreisRegel)
        VKTPreisRegel->InitRegel();
}

void TPreis::SetKeyValues(const QString &PLName, TPreisKenner PKenner, const QVariant &PKeyValue)
{
    PriceListName = PLName;
    KeyValue = PKeyValue;
    Kenner = PKenner;
    switch (PKenner) {
    case pkObjektTyp:
        if (!PKeyValue.isNull())
            OBJTypKrz = PKeyValue.toString();
        break;
    case pkObjekt:
        ObjNr = PKeyValue.toInt();
        break;
    case pkLeistungstyp:
        if (!PKeyValue.isNull())
            LTBez = PKeyValue.toString();
        break;
    case pkLeistung:
        LstNr = PKeyValue.toInt();
        break;
    case pkArrangement:
        ArrNr = PKeyValue.toInt();
        break;
    case pkRoomRate:
        RRNr = PKeyValue.toInt();
        break;
    default:
        break;
    }
}

void TPreis::FillFromRow(const TQuery &q)
{
    PriceListName = q.AsString(QStringLiteral("PRST_PLNAME"));
    ObjNr = q.AsInteger(QStringLiteral("PRST_OBJNR"));
    OBJTypKrz = q.AsString(QStringLiteral("PRST_OBJTKUERZEL"));
    LTBez = q.AsString(QStringLiteral("PRST_LTBEZ"));
    LstNr = q.AsInteger(QStringLiteral("PRST_LSTNR"));
    ArrNr = q.AsInteger(QStringLiteral("PRST_ARRNR"));
    RRNr = q.AsInteger(QStringLiteral("PRST_RRNR"));
    Kenner = KennerOfRow(q);
    KeyValue = KeyValueOfRow(q, Kenner);
    PreisNr = q.AsInteger(QStringLiteral("PRST_NR"));
    Vorgaben = q.AsInteger(QStringLiteral("PRST_VORGABEN")) == 1;
    VGPreis = q.AsFloat(QStringLiteral("PRST_VGPREIS"));
    Rhythmus = q.FieldByName(QStringLiteral("PRST_RYTHM")).isNull()
        ? -1
        : q.AsInteger(QStringLiteral("PRST_RYTHM"));
    Netto = q.AsInteger(QStringLiteral("PRST_NETTO")) == 1;
    SteuerKZ = q.AsInteger(QStringLiteral("PRST_STEUERKZ"));
    Endperiode = q.AsInteger(QStringLiteral("PRST_ENDPERIODE")) == 1;
    Pauschal = q.AsInteger(QStringLiteral("PRST_PAUSCHAL")) == 1;
}

void TPreis::LoadTexts()
{
    if (DMCommon) {
        LuBez = DMCommon->GetStammdatenBezeichung(Kenner, KeyValue);
        LuKatKenner = TDMCommon::GetKategorieKenner(Kenner);
        LuKatKeyValue = DMCommon->GetKategorieKeyValue(Kenner, KeyValue);
        LuKatBez = DMCommon->GetStammdatenBezeichung(LuKatKenner, LuKatKeyValue);
    }
}

bool TPreis::LoadPreis(const QString &PLName, TPreisKenner PriceKenner, const QVariant &KV)
{
    Init();
    SetKeyValues(PLName, PriceKenner, KV);
    try {
        auto q = DDBasic->NewQuery(kSelectKey);
        BindKey(*q, *this);
        q->Open();
        if (q->Eof())
            return false;
        FillFromRow(*q);
        q->Close();
        LoadTexts();
        if (!PreisRegeln.LoadRegeln(PreisNr))
            throw EGastrionError(QString());
        if (VKTPreisRegel)
            VKTPreisRegel->LoadRegel(PreisNr);
        return true;
    } catch (const std::exception &) {
        Init();
        SetKeyValues(PLName, PriceKenner, KV);
        return false;
    }
}

// A price without a rhythm, or with one its kind's rhythm table lacks, cannot be posted.
bool TPreis::CheckBeforeSave() const
{
    if (Rhythmus == -1) {
        ShowMsgDlg(QStringLiteral("Bitte wählen Sie für den Preis einen Buchungsintervall."),
                   mtWarning, mbOK);
        return false;
    }
    const bool known = DMCommon ? !DMCommon->GetRhythmusBez(Kenner, Rhythmus).isEmpty()
                                : IsBekannterRhythmus(Kenner, Rhythmus);
    if (!known) {
        ShowMsgDlg(QStringLiteral("Den Buchungsintervall %1 gibt es für %2 nicht. Bitte wählen "
                                  "Sie einen Buchungsintervall aus der Liste.")
                       .arg(Rhythmus)
                       .arg(TDMCommon::GetStammdatenNameFromKenner(Kenner)),
                   mtWarning, mbOK);
        return false;
    }
    return true;
}

void TPreis::InsertRow()
{
    {
        auto q = DDBasic->NewQuery(kSelectKey);
        BindKey(*q, *this);
        q->Open();
        if (!q->Eof())
            throw EGastrionError(PreisSchluesselVergebenText(PriceListName));
    }
    PreisNr = DDBasic->GetAutoIncValue(QStringLiteral("PREISTYP"), QStringLiteral("PRST_NR"), 1);
    auto ins = DDBasic->NewCommand(QStringLiteral(
        "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJTKUERZEL, PRST_OBJNR, PRST_LTBEZ, "
        "PRST_LSTNR, PRST_ARRNR, PRST_RRNR, PRST_VORGABEN, PRST_VGPREIS, PRST_RYTHM, PRST_NETTO, "
        "PRST_STEUERKZ, PRST_ENDPERIODE, PRST_PAUSCHAL) values (:PRST_NR, :PRST_PLNAME, "
        ":PRST_OBJTKUERZEL, :PRST_OBJNR, :PRST_LTBEZ, :PRST_LSTNR, :PRST_ARRNR, :PRST_RRNR, "
        ":PRST_VORGABEN, :PRST_VGPREIS, :PRST_RYTHM, :PRST_NETTO, :PRST_STEUERKZ, "
        ":PRST_ENDPERIODE, :PRST_PAUSCHAL)"));
    ins->SetParam(QStringLiteral("PRST_NR"), PreisNr);
    BindKey(*ins, *this);
    ins->SetParam(QStringLiteral("PRST_VORGABEN"), Vorgaben ? 1 : 0);
    ins->SetParam(QStringLiteral("PRST_VGPREIS"), VGPreis);
    ins->SetParam(QStringLiteral("PRST_RYTHM"), Rhythmus);
    ins->SetParam(QStringLiteral("PRST_NETTO"), Netto ? 1 : 0);
    ins->SetParam(QStringLiteral("PRST_STEUERKZ"), SteuerKZ);
    ins->SetParam(QStringLiteral("PRST_ENDPERIODE"), Endperiode ? 1 : 0);
    ins->SetParam(QStringLiteral("PRST_PAUSCHAL"), Pauschal ? 1 : 0);
    ins->ExecSQL();
    if (!PreisRegeln.SaveRegeln(PreisNr))
        throw ESilentAbort();
    if (VKTPreisRegel) {
        VKTPreisRegel->PreisNr = PreisNr;
        VKTPreisRegel->SaveRegel();
    }
}

bool TPreis::SavePreis()
{
    if (!CheckBeforeSave())
        return false;
    const int oldNr = PreisNr;
    const bool ok = RunSave(QStringLiteral("Fehler beim Speichern des Preises: "), [&] {
        InsertRow();
        return true;
    });
    if (ok)
        modified = false;
    else
        PreisNr = oldNr;
    return ok;
}

bool TPreis::deletePreis()
{
    if (PreisNr == 0)
        return true;
    return RunSave(QStringLiteral("Fehler beim Entfernen des Preises: "), [&] {
        if (!PreisRegeln.deleteRegeln(PreisNr))
            throw ESilentAbort();
        auto del = DDBasic->NewCommand(
            QStringLiteral("delete from PREISTYP where (PRST_NR = :PreisNr)"));
        del->SetParam(QStringLiteral("PreisNr"), PreisNr);
        del->ExecSQL();
        if (VKTPreisRegel) {
            VKTPreisRegel->PreisNr = PreisNr;
            VKTPreisRegel->DeleteRegel();
        }
        return true;
    });
}

bool TPreis::UpdatePreis()
{
    // Checked before anything is removed, so that a refused price keeps its stored rows.
    if (!CheckBeforeSave())
        return false;
    const int oldNr = PreisNr;
    // The model of the stored price is replaced by the one in memory, or removed with it.
    const std::unique_ptr<TVKTPreisRegel> model
        = VKTPreisRegel ? std::make_unique<TVKTPreisRegel>(*VKTPreisRegel) : nullptr;
    const bool ok = RunSave(QStringLiteral("Fehler beim Speichern des Preises: "), [&] {
        if (oldNr != 0) {
            auto delRules = DDBasic->NewCommand(
                QStringLiteral("delete from PREISREGEL where (PR_PTNR = :PreisNr)"));
            delRules->SetParam(QStringLiteral("PreisNr"), oldNr);
            delRules->ExecSQL();
            auto del = DDBasic->NewCommand(
                QStringLiteral("delete from PREISTYP where (PRST_NR = :PreisNr)"));
            del->SetParam(QStringLiteral("PreisNr"), oldNr);
            if (del->ExecSQL() == 0)
                throw EGastrionError(PreisErsetztText());
            if (VKTPreisRegel) {
                VKTPreisRegel->PreisNr = oldNr;
                VKTPreisRegel->DeleteRegel();
                *VKTPreisRegel = *model;
            }
        }
        InsertRow();
        return true;
    });
    if (ok) {
        modified = false;
    } else {
        PreisNr = oldNr;
        if (VKTPreisRegel)
            *VKTPreisRegel = *model;
    }
    return ok;
}

QString TPreis::GetRhythmusBez() const
{
    return DMCommon ? DMCommon->GetVorgabeRythmusBEZ(Kenner, Rhythmus) : QString();
}

// ---- Price lists

bool TPreisListe::InsertPreisliste(const QString &PLName)
{
    return RunSave(QStringLiteral("Fehler beim Einfügen der Preisliste: "), [&] {
        auto q = DDBasic->NewCommand(
            QStringLiteral("insert into PREISLISTE (PL_NAME) values (:PLNAME)"));
        q->SetParam(QStringLiteral("PLNAME"), PLName);
        q->ExecSQL();
        return true;
    });
}

bool TPreisListe::DeletePreisliste(const QString &PLName)
{
    return RunSave(QStringLiteral("Fehler beim Entfernen der Preisliste: "), [&] {
        auto q = DDBasic->NewCommand(
            QStringLiteral("delete from PREISLISTE where (PL_NAME = :PLName)"));
        q->SetParam(QStringLiteral("PLName"), PLName);
        q->ExecSQL();
        return true;
    });
}

void TPreisListe::FillPreisListen(QStringList &Liste)
{
    Liste.clear();
    auto q = DDBasic->NewQuery(QStringLiteral("select * from PREISLISTE"));
    q->Open();
    for (; !q->Eof(); q->Next())
        Liste.append(q->AsString(QStringLiteral("PL_NAME")));
}

QStringList TPreisListe::GetPreisListen()
{
    QStringList names;
    FillPreisListen(names);
    return names;
}

namespace {

// The key part of a summary, read from the row; the texts are looked up afterwards, since
// some databases allow no other statement while a result is being read.
bool ReadPreisInfoKey(const TQuery &ds, TPreisInfo &PreisInfo, int &preisNr)
{
    const TPreisKenner kenner = KennerOfRow(ds);
    if (kenner == pkNone)
        return false;
    PreisInfo.PLName = ds.AsString(QStringLiteral("PRST_PLNAME"));
    PreisInfo.Kenner = kenner;
    PreisInfo.KeyValue = KeyValueOfRow(ds, kenner);
    preisNr = ds.AsInteger(QStringLiteral("PRST_NR"));
    return true;
}

void LookUpPreisInfo(TPreisInfo &PreisInfo, int preisNr)
{
    PreisInfo.LUBez = DMCommon
        ? DMCommon->GetStammdatenBezeichung(PreisInfo.Kenner, PreisInfo.KeyValue)
        : QString();
    PreisInfo.HasRules = DMCommon && DMCommon->HasPriceRules(preisNr);
}

} // namespace

bool TPreisListe::SetPreisInfoValues(const TQuery &ds, TPreisInfo &PreisInfo)
{
    int preisNr = 0;
    if (!ReadPreisInfoKey(ds, PreisInfo, preisNr))
        return false;
    LookUpPreisInfo(PreisInfo, preisNr);
    return true;
}

void TPreisListe::AppendRows(TQuery &q, bool OnlyWithRules)
{
    QList<QPair<TPreisInfo, int>> rows;
    for (; !q.Eof(); q.Next()) {
        TPreisInfo info;
        int preisNr = 0;
        if (ReadPreisInfoKey(q, info, preisNr))
            rows.append({info, preisNr});
    }
    q.Close();
    for (auto &[info, preisNr] : rows) {
        LookUpPreisInfo(info, preisNr);
        if (!OnlyWithRules || info.HasRules)
            append(info);
    }
}

bool TPreisListe::LoadPreisListe(const QString &PLName)
{
    Init();
    PreisListenName = PLName;
    try {
        auto q = DDBasic->NewQuery(QStringLiteral(
            "select * from PREISTYP where (PRST_PLNAME = :PLName) order by PRST_OBJTKUERZEL, "
            "PRST_OBJNR, PRST_RRNR, PRST_LTBEZ, PRST_LSTNR, PRST_ARRNR"));
        q->SetParam(QStringLiteral("PLName"), PLName);
        q->Open();
        AppendRows(*q, false);
    } catch (const std::exception &) {
        return false;
    }
    return !isEmpty();
}

bool TPreisListe::LoadPreisListeDetails(const QString &PLName, TPreisKenner Kenner,
                                        bool OnlyWithRules)
{
    Init();
    if (!DMCommon)
        return false;
    try {
        const TDDAccessValues dd = DMCommon->GetDDAccessValues(Kenner);
        if (dd.PreisFieldName.isEmpty())
            return false;
        auto q = DDBasic->NewQuery(
            QStringLiteral("select * from PREISTYP where (PRST_PLNAME = :PLNAME) and (%1 <> "
                           ":PVALUE) order by PRST_OBJTKUERZEL, PRST_OBJNR, PRST_LTBEZ, "
                           "PRST_LSTNR, PRST_ARRNR, PRST_RRNR")
                .arg(QuoteIdent(DDBasic->cnBasis, dd.PreisFieldName)));
        q->SetParam(QStringLiteral("PLNAME"), PLName);
        q->SetParam(QStringLiteral("PVALUE"), dd.NullValue);
        q->Open();
        AppendRows(*q, OnlyWithRules);
    } catch (const std::exception &) {
        return false;
    }
    return !isEmpty();
}
