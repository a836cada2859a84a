/*
 * Reads, stores, rewrites and deletes single prices together with their rules, and reads a price
 * list as a series of short summaries. A price is found by its list name and six key columns, of
 * which the one that is set tells its kind; once loaded, its number leads to its rules and to the
 * optional TVKTPreisRegel model. A stored price is not updated in place: within one save its rows
 * are deleted and inserted again under a new number, with the portal's ids read beforehand and
 * written back. The lists fetch the rules flag and the descriptions with the prices in one
 * statement, and ask separately only for texts left empty.
 */
#include "booking/prices/preis.h"

#include "booking/buchungcontext.h"
#include "booking/prices/preissql.h"
#include "booking/prices/preisvarianten.h"
#include "booking/prices/zeiteinheit.h"
#include "db/tables/PREISLISTE.h"
#include "db/tables/PREISREGEL.h"
#include "db/tables/PREISTYP.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

namespace P = tbl::PREISTYP;
namespace PL = tbl::PREISLISTE;

// The web portal knows a price and its rules by their ids and GUIDs. A price is rewritten as a
// new row with a new number, so the ids of the stored one are carried over: the price's, and
// each rule's by its number in the list; a new rule draws its id.
struct TPreisPortalIds
{
    // False when no row was read. InsertRow then treats the price as new: its own number becomes
    // the id and its status is 1.
    bool Stored = false;
    QVariant Id, Guid;
    int Status = 1;
    struct TRule
    {
        // Counted from 1, whereas positions in the rule list count from 0; RulePortalIds compares
        // it with i + 1.
        int Nr = 0;
        QVariant Id, Guid;
        int Status = 1;
    };
    QList<TRule> Rules;
};

namespace {

// Must run before the stored rows are deleted, since the ids exist only there. When the price has
// no row, the result keeps Stored false and the rules are not asked for.
TPreisPortalIds ReadPortalIds(int PreisNr)
{
    namespace R = tbl::PREISREGEL;
    TPreisPortalIds ids;
    auto p = DDBasic->NewQuery(QStringLiteral("select %1, %2, %3 from %4 where %5 = :NR")
                                   .arg(P::PRST_ID, P::PRST_OVGUID, P::PRST_OVSTATUS, P::TABLE,
                                        P::PRST_NR));
    p->SetParam(QStringLiteral("NR"), PreisNr);
    p->Open();
    if (p->Eof())
        return ids;
    ids.Stored = true;
    ids.Id = p->FieldByName(P::PRST_ID);
    ids.Guid = p->FieldByName(P::PRST_OVGUID);
    ids.Status = p->AsInteger(P::PRST_OVSTATUS);
    auto r = DDBasic->NewQuery(QStringLiteral("select %1, %2, %3, %4 from %5 where %6 = :NR")
                                   .arg(R::PR_NR, R::PR_ID, R::PR_OVGUID, R::PR_OVSTATUS, R::TABLE,
                                        R::PR_PTNR));
    r->SetParam(QStringLiteral("NR"), PreisNr);
    for (r->Open(); !r->Eof(); r->Next())
        ids.Rules.append({r->AsInteger(R::PR_NR), r->FieldByName(R::PR_ID),
                          r->FieldByName(R::PR_OVGUID), r->AsInteger(R::PR_OVSTATUS)});
    return ids;
}

// A row the portal was not sent yet stays new; any other rewritten row waits as changed.
int RewrittenStatus(int stored)
{
    // A stored 1 gives 1; a stored 2, or any other value, gives 2.
    return stored == 1 ? 1 : 2;
}

// The portal's identity of each rule to be written, in list order: a rule the stored price
// had at its number keeps its id, GUID and status; the new ones draw their ids in one block.
QList<TPreisRegelPortal> RulePortalIds(const TPreisPortalIds &kept, int count)
{
    namespace R = tbl::PREISREGEL;
    // With stored rules 1 and 2 and a count of 3, entries 0 and 1 take over their ids and fresh
    // holds index 2; if the block begins at 40, entry 2 gets id 40. Stored rules numbered above
    // count find no entry, so their ids are dropped. The match is by number alone, not by what a
    // rule says.
    QList<TPreisRegelPortal> ids(count);
    QList<int> fresh;
    for (int i = 0; i < count; ++i) {
        const int nr = i + 1;
        const auto old = std::find_if(kept.Rules.begin(), kept.Rules.end(),
                                      [nr](const TPreisPortalIds::TRule &x) { return x.Nr == nr; });
        // A stored rule without an id counts as new: it draws one, and its GUID and status are not
        // carried over either.
        if (old != kept.Rules.end() && !old->Id.isNull())
            ids[i] = {old->Id, old->Guid.toString(), RewrittenStatus(old->Status)};
        else
            fresh << i;
    }
    if (!fresh.isEmpty()) {
        // One call reserves as many consecutive ids as there are new rules: for three rules and a
        // first id of 40 these are 40, 41 and 42.
        const int first = DDBasic->GetAutoIncValue(R::TABLE, R::PR_ID, int(fresh.size()));
        for (int k = 0; k < fresh.size(); ++k)
            ids[fresh[k]].Id = first + k;
    }
    return ids;
}

// The price of one key: every key column must match, the unset ones with their empty value.
QString SelectKeyStatement()
{
    // Each placeholder bears the name of its column, so BindKey can fill this statement and the
    // insert alike. A key column added here must be bound there too.
    QString where;
    for (const QString &col :
         {QString(P::PRST_PLNAME), QString(P::PRST_OBJTKUERZEL), QString(P::PRST_OBJNR),
          QString(P::PRST_LTBEZ), QString(P::PRST_LSTNR), QString(P::PRST_ARRNR),
          QString(P::PRST_RRNR)})
        where += (where.isEmpty() ? QString() : QStringLiteral(" and ")) + u'(' + col + " = :" + col
            + u')';
    return QStringLiteral("select * from %1 where (%2)").arg(P::TABLE, where);
}

// The empty text, never NULL: the key columns hold "" where a key part is not set.
QString NotNull(const QString &s)
{
    // In SQL a comparison with NULL is never true, so a key part bound as NULL would keep the
    // lookup from finding its row.
    return s.isNull() ? QStringLiteral("") : s;
}

// Binds the key from the object's fields, not from KeyValue, so those fields must be set first.
// Serves both the lookup of a key and the insert of the row, which keeps the two from treating
// unset parts differently.
void BindKey(TQuery &q, const TPreis &p)
{
    q.SetParam(P::PRST_PLNAME, NotNull(p.PriceListName));
    q.SetParam(P::PRST_OBJTKUERZEL, NotNull(p.OBJTypKrz));
    q.SetParam(P::PRST_OBJNR, p.ObjNr);
    q.SetParam(P::PRST_LTBEZ, NotNull(p.LTBez));
    q.SetParam(P::PRST_LSTNR, p.LstNr);
    q.SetParam(P::PRST_ARRNR, p.ArrNr);
    q.SetParam(P::PRST_RRNR, p.RRNr);
}

// The key value of a row, from the kind's key column.
QVariant KeyValueOfRow(const TQuery &q, TPreisKenner kenner)
{
    // Two kinds are keyed by a text and the other four by a number; the type of the result follows
    // the kind. Any other kind gives an invalid QVariant.
    switch (kenner) {
    case pkObjektTyp:
        return q.AsString(P::PRST_OBJTKUERZEL);
    case pkObjekt:
        return q.AsInteger(P::PRST_OBJNR);
    case pkLeistungstyp:
        return q.AsString(P::PRST_LTBEZ);
    case pkLeistung:
        return q.AsInteger(P::PRST_LSTNR);
    case pkArrangement:
        return q.AsInteger(P::PRST_ARRNR);
    case pkRoomRate:
        return q.AsInteger(P::PRST_RRNR);
    default:
        return QVariant();
    }
}

// The kind is not read from a column of its own but worked out from which of the six key columns
// are filled.
TPreisKenner KennerOfRow(const TQuery &q)
{
    return TPreisStamm::KeyValuesToKenner(q.AsString(P::PRST_OBJTKUERZEL), q.AsInteger(P::PRST_OBJNR),
                                        q.AsString(P::PRST_LTBEZ), q.AsInteger(P::PRST_LSTNR),
                                        q.AsInteger(P::PRST_ARRNR), q.AsInteger(P::PRST_RRNR));
}

} // namespace

// Raised by InsertRow when the key already has a row at the time of the insert.
QString PreisSchluesselVergebenText(const QString &PLName)
{
    return QStringLiteral("In der Preisliste \"%1\" gibt es für diesen Eintrag bereits einen "
                          "Preis; er wurde an einem anderen Arbeitsplatz angelegt. Bitte laden "
                          "Sie den Preis neu.")
        .arg(PLName);
}

// Raised by UpdatePreis when the row it was to replace is no longer there under the number this
// object knows.
QString PreisErsetztText()
{
    return QStringLiteral("Der Preis wurde inzwischen an einem anderen Arbeitsplatz geändert "
                          "oder entfernt. Bitte laden Sie den Preis neu.");
}

// The model is created only when the variant is switched on, and before Init, which resets it too.
// Elsewhere the pointer itself is tested, not the switch.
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

// Written out field by field because the model is held by a unique_ptr; a field added to the class
// must be added here, or copies lose it. The number is copied as well, so both objects then stand
// for the same stored row.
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
    // The copy gets a model of its own. Whether it has one follows the source, not the switch: a
    // source without a model removes the target's.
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

// Sets the state of a price that is not stored. PreisNr 0 is what deletePreis and UpdatePreis take
// as "no row to remove", and the model is reset but never created here.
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
    // -1 stands for no rhythm chosen, as 0 might be a real one; CheckBeforeSave refuses to store
    // it.
    Rhythmus = -1;
    Netto = BuchungContext().Vorgaben().VGNETTO;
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

// Fills only the key field that belongs to the kind and leaves the other five as they are, so the
// object should come from Init, as in LoadPreis; otherwise two key fields could be set at once. A
// null value leaves a text key unchanged but sets a numeric key to 0.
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

// Takes over the columns of the price row alone; rules, model and descriptions are loaded
// afterwards by LoadPreis.
void TPreis::FillFromRow(const TQuery &q)
{
    PriceListName = q.AsString(P::PRST_PLNAME);
    ObjNr = q.AsInteger(P::PRST_OBJNR);
    OBJTypKrz = q.AsString(P::PRST_OBJTKUERZEL);
    LTBez = q.AsString(P::PRST_LTBEZ);
    LstNr = q.AsInteger(P::PRST_LSTNR);
    ArrNr = q.AsInteger(P::PRST_ARRNR);
    RRNr = q.AsInteger(P::PRST_RRNR);
    Kenner = KennerOfRow(q);
    // Needs the kind from the line before to know which column holds the key.
    KeyValue = KeyValueOfRow(q, Kenner);
    PreisNr = q.AsInteger(P::PRST_NR);
    Vorgaben = q.AsInteger(P::PRST_VORGABEN) == 1;
    VGPreis = q.AsFloat(P::PRST_VGPREIS);
    // A NULL rhythm becomes -1, since reading it as a plain number could not tell it from a stored
    // 0.
    Rhythmus = q.FieldByName(P::PRST_RYTHM).isNull() ? -1 : q.AsInteger(P::PRST_RYTHM);
    Netto = q.AsInteger(P::PRST_NETTO) == 1;
    SteuerKZ = q.AsInteger(P::PRST_STEUERKZ);
    Endperiode = q.AsInteger(P::PRST_ENDPERIODE) == 1;
    Pauschal = q.AsInteger(P::PRST_PAUSCHAL) == 1;
}

// Needs Kenner and KeyValue to be set. The category's kind and key are derived from them first,
// because the category's text is looked up with those two. Without DMCommon the texts stay as they
// were, empty after Init.
void TPreis::LoadTexts()
{
    if (DMCommon) {
        LuBez = PreisStamm().GetStammdatenBezeichung(Kenner, KeyValue);
        LuKatKenner = TPreisStamm::GetKategorieKenner(Kenner);
        LuKatKeyValue = PreisStamm().GetKategorieKeyValue(Kenner, KeyValue);
        LuKatBez = PreisStamm().GetStammdatenBezeichung(LuKatKenner, LuKatKeyValue);
    }
}

// False means either that the key has no price or that loading failed. In both cases the object is
// left with the requested key and the starting values of Init, so it can be filled in and stored
// as a new price.
bool TPreis::LoadPreis(const QString &PLName, TPreisKenner PriceKenner, const QVariant &KV)
{
    Init();
    SetKeyValues(PLName, PriceKenner, KV);
    try {
        auto q = DDBasic->NewQuery(SelectKeyStatement());
        BindKey(*q, *this);
        q->Open();
        if (q->Eof())
            return false;
        FillFromRow(*q);
        // Closed before the texts and rules are read, since these may run statements of their own
        // on the connection.
        q->Close();
        LoadTexts();
        // A price whose rules cannot be read counts as not loaded; it must not be shown, or
        // rewritten, as one without rules.
        if (!PreisRegeln.LoadRegeln(PreisNr))
            throw EGastrionError(QString());
        if (VKTPreisRegel)
            VKTPreisRegel->LoadRegel(PreisNr);
        return true;
    } catch (const std::exception &) {
        // The failure may have come after FillFromRow, so the half-filled object is reset and
        // given its key again.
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
    // With DMCommon a rhythm is known when its kind has a text for it; without it,
    // IsBekannterRhythmus decides.
    const bool known = DMCommon ? !PreisStamm().GetRhythmusBez(Kenner, Rhythmus).isEmpty()
                                : IsBekannterRhythmus(Kenner, Rhythmus);
    if (!known) {
        ShowMsgDlg(QStringLiteral("Den Buchungsintervall %1 gibt es für %2 nicht. Bitte wählen "
                                  "Sie einen Buchungsintervall aus der Liste.")
                       .arg(Rhythmus)
                       .arg(TPreisStamm::GetStammdatenNameFromKenner(Kenner)),
                   mtWarning, mbOK);
        return false;
    }
    return true;
}

// Runs inside the transaction of a RunSave and reports failure by throwing. The order matters: the
// key must be free, then the number is drawn, then come the row, the rules and the model, which
// all carry that number. In UpdatePreis the old row must be gone by now, or the price would find
// its own key taken.
void TPreis::InsertRow(const TPreisPortalIds &kept)
{
    {
        TQuery &q = DDBasic->KeptQuery(SelectKeyStatement());
        BindKey(q, *this);
        q.Open();
        const bool taken = !q.Eof();
        q.Close();
        if (taken)
            throw EGastrionError(PreisSchluesselVergebenText(PriceListName));
    }
    // Drawn after the key check, so a refused price uses up no number.
    PreisNr = DDBasic->GetAutoIncValue(P::TABLE, P::PRST_NR, 1);
    TQuery &ins = DDBasic->KeptQuery(InsertStatement(
        P::TABLE,
        {P::PRST_NR, P::PRST_PLNAME, P::PRST_OBJTKUERZEL, P::PRST_OBJNR, P::PRST_LTBEZ,
         P::PRST_LSTNR, P::PRST_ARRNR, P::PRST_RRNR, P::PRST_VORGABEN, P::PRST_VGPREIS,
         P::PRST_RYTHM, P::PRST_NETTO, P::PRST_STEUERKZ, P::PRST_ENDPERIODE, P::PRST_PAUSCHAL,
         P::PRST_ID, P::PRST_OVGUID, P::PRST_OVSTATUS}));
    ins.SetParam(P::PRST_NR, PreisNr);
    BindKey(ins, *this);
    ins.SetParam(P::PRST_VORGABEN, Vorgaben ? 1 : 0);
    ins.SetParam(P::PRST_VGPREIS, VGPreis);
    ins.SetParam(P::PRST_RYTHM, Rhythmus);
    ins.SetParam(P::PRST_NETTO, Netto ? 1 : 0);
    ins.SetParam(P::PRST_STEUERKZ, SteuerKZ);
    ins.SetParam(P::PRST_ENDPERIODE, Endperiode ? 1 : 0);
    ins.SetParam(P::PRST_PAUSCHAL, Pauschal ? 1 : 0);
    // The portal knows the price by the id and GUID of the stored one it replaces.
    ins.SetParam(P::PRST_ID, kept.Stored && !kept.Id.isNull() ? kept.Id : QVariant(PreisNr));
    ins.SetParam(P::PRST_OVGUID, RowGuidValue(kept.Stored ? kept.Guid.toString() : QString()));
    // A price stored with status 2 is written with 2 again, one stored with 1 keeps 1, and a new
    // one starts with 1.
    ins.SetParam(P::PRST_OVSTATUS, kept.Stored ? RewrittenStatus(kept.Status) : 1);
    ins.ExecSQL();
    // The rules get their portal ids in list order, one for each rule. A false result is turned
    // into an exception, because the callers return true once InsertRow has come back.
    if (!PreisRegeln.SaveRegeln(PreisNr, RulePortalIds(kept, int(PreisRegeln.size()))))
        throw ESilentAbort();
    if (VKTPreisRegel) {
        VKTPreisRegel->PreisNr = PreisNr;
        VKTPreisRegel->SaveRegel();
    }
}

// Stores the price as a new row whatever PreisNr holds; a price that is already stored goes
// through UpdatePreis. The empty argument to InsertRow means there are no portal ids to carry
// over.
bool TPreis::SavePreis()
{
    if (!CheckBeforeSave())
        return false;
    return RunSave(QStringLiteral("Fehler beim Speichern des Preises: "), [&] {
        // Has to come before InsertRow, which overwrites the number that a rollback must bring
        // back.
        FollowTransaction();
        InsertRow({});
        return true;
    });
}

// Ties the object's fields to the outcome of the transaction, so it must be called inside one and
// before the fields change.
void TPreis::FollowTransaction()
{
    // A number drawn by a rolled-back save is never used again by this object.
    TTransaction::KeepForRollback(PreisNr);
    if (VKTPreisRegel)
        TTransaction::KeepForRollback(*VKTPreisRegel);
    // Cleared on commit only, so a price whose save failed still counts as changed. The callback
    // holds this, so the object must live until the transaction has ended.
    TTransaction::AfterCommit([this] { modified = false; });
}

// A price without a number has nothing stored, which counts as success. The number of deleted rows
// is not checked, so a price already removed elsewhere counts as deleted too. The object keeps its
// fields, PreisNr included.
bool TPreis::deletePreis()
{
    if (PreisNr == 0)
        return true;
    return RunSave(QStringLiteral("Fehler beim Entfernen des Preises: "), [&] {
        if (!PreisRegeln.deleteRegeln(PreisNr))
            throw ESilentAbort();
        auto del = DDBasic->NewCommand(
            QStringLiteral("delete from %1 where (%2 = :PreisNr)").arg(P::TABLE, P::PRST_NR));
        del->SetParam(QStringLiteral("PreisNr"), PreisNr);
        del->ExecSQL();
        if (VKTPreisRegel) {
            VKTPreisRegel->PreisNr = PreisNr;
            VKTPreisRegel->DeleteRegel();
        }
        return true;
    });
}

// Replaces the stored price by deleting its rules, row and model and inserting the object anew,
// all in one RunSave. With number 0 nothing is deleted and it works like SavePreis.
bool TPreis::UpdatePreis()
{
    // Checked before anything is removed, so that a refused price keeps its stored rows.
    if (!CheckBeforeSave())
        return false;
    // Kept aside because InsertRow puts the new number into PreisNr.
    const int oldNr = PreisNr;
    // The model of the stored price is replaced by the one in memory, or removed with it.
    const std::unique_ptr<TVKTPreisRegel> model
        = VKTPreisRegel ? std::make_unique<TVKTPreisRegel>(*VKTPreisRegel) : nullptr;
    return RunSave(QStringLiteral("Fehler beim Speichern des Preises: "), [&] {
        FollowTransaction();
        // Read before the deletes below, which remove the rows that hold these ids.
        const TPreisPortalIds kept = oldNr != 0 ? ReadPortalIds(oldNr) : TPreisPortalIds();
        if (oldNr != 0) {
            auto delRules = DDBasic->NewCommand(DeleteRulesStatement());
            delRules->SetParam(QStringLiteral("PreisNr"), oldNr);
            delRules->ExecSQL();
            auto del = DDBasic->NewCommand(
                QStringLiteral("delete from %1 where (%2 = :PreisNr)").arg(P::TABLE, P::PRST_NR));
            del->SetParam(QStringLiteral("PreisNr"), oldNr);
            // No row deleted means that another save has replaced the price under a new number, or
            // removed it. Going on would insert a second version beside the other one.
            if (del->ExecSQL() == 0)
                throw EGastrionError(PreisErsetztText());
            // The delete needs the old number in the model. Afterwards the copy restores the
            // values to be stored, whatever DeleteRegel left in the object, and InsertRow sets the
            // new number.
            if (VKTPreisRegel) {
                VKTPreisRegel->PreisNr = oldNr;
                VKTPreisRegel->DeleteRegel();
                *VKTPreisRegel = *model;
            }
        }
        InsertRow(kept);
        return true;
    });
}

QString TPreis::GetRhythmusBez() const
{
    return DMCommon ? PreisStamm().GetVorgabeRythmusBEZ(Kenner, Rhythmus) : QString();
}

// ---- Price lists

bool TPreisListe::InsertPreisliste(const QString &PLName)
{
    return RunSave(QStringLiteral("Fehler beim Einfügen der Preisliste: "), [&] {
        auto q = DDBasic->NewCommand(InsertStatement(PL::TABLE, {PL::PL_NAME}));
        q->SetParam(PL::PL_NAME, PLName);
        q->ExecSQL();
        return true;
    });
}

// The statement removes the row of the list itself; it does not address the prices that bear the
// list's name.
bool TPreisListe::DeletePreisliste(const QString &PLName)
{
    return RunSave(QStringLiteral("Fehler beim Entfernen der Preisliste: "), [&] {
        auto q = DDBasic->NewCommand(
            QStringLiteral("delete from %1 where (%2 = :PLName)").arg(PL::TABLE, PL::PL_NAME));
        q->SetParam(QStringLiteral("PLName"), PLName);
        q->ExecSQL();
        return true;
    });
}

// Replaces the previous content of Liste. The statement sets no order, so callers should not rely
// on one.
void TPreisListe::FillPreisListen(QStringList &Liste)
{
    Liste.clear();
    auto q = DDBasic->NewQuery(QStringLiteral("select * from %1").arg(PL::TABLE));
    q->Open();
    for (; !q->Eof(); q->Next())
        Liste.append(q->AsString(PL::PL_NAME));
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
    // A row with no recognisable kind is refused before anything is written, so PreisInfo and
    // preisNr keep their values.
    const TPreisKenner kenner = KennerOfRow(ds);
    if (kenner == pkNone)
        return false;
    PreisInfo.PLName = ds.AsString(P::PRST_PLNAME);
    PreisInfo.Kenner = kenner;
    PreisInfo.KeyValue = KeyValueOfRow(ds, kenner);
    PreisInfo.VGPreis = ds.AsFloat(P::PRST_VGPREIS);
    preisNr = ds.AsInteger(P::PRST_NR);
    return true;
}

// Runs lookups for a single price, so the row must have been read before. Without DMCommon the
// text is empty and the price counts as having no rules.
void LookUpPreisInfo(TPreisInfo &PreisInfo, int preisNr)
{
    PreisInfo.LUBez = DMCommon
        ? PreisStamm().GetStammdatenBezeichung(PreisInfo.Kenner, PreisInfo.KeyValue)
        : QString();
    PreisInfo.HasRules = DMCommon && PreisStamm().HasPriceRules(preisNr);
}

} // namespace

// For a row from a statement without the extra columns of SelectWithInfo: text and rules flag are
// looked up one by one, which AppendRows avoids for whole lists.
bool TPreisListe::SetPreisInfoValues(const TQuery &ds, TPreisInfo &PreisInfo)
{
    int preisNr = 0;
    if (!ReadPreisInfoKey(ds, PreisInfo, preisNr))
        return false;
    LookUpPreisInfo(PreisInfo, preisNr);
    return true;
}

// Expects an opened query built from SelectWithInfo and closes it. It adds to the entries already
// there, so the loaders call Init first.
void TPreisListe::AppendRows(TQuery &q, bool OnlyWithRules)
{
    // The prices whose record has an empty description; its lookup's own text is asked after
    // the walk, since a statement on the connection would end the result being read.
    QList<qsizetype> lookUp;
    for (; !q.Eof(); q.Next()) {
        TPreisInfo info;
        int preisNr = 0;
        if (!ReadPreisInfoKey(q, info, preisNr))
            continue;
        info.HasRules = q.AsInteger(QStringLiteral("PL_HASRULES")) != 0;
        // No row: no text; an empty description: the lookup's own text for it. The column's
        // names are made once: every price of the list passes here.
        static const QStringList bezFields = [] {
            QStringList names;
            for (int k = 0; k <= int(pkRoomRate); ++k)
                names << QStringLiteral("PL_BEZ%1").arg(k);
            return names;
        }();
        // The number of the kind is the index: kind 3 reads PL_BEZ3. Kinds that SelectWithInfo did
        // not join have no such column, hence the HasField test.
        const QString &bezField = bezFields.at(int(info.Kenner));
        const QVariant bez = q.HasField(bezField) ? q.FieldByName(bezField) : QVariant();
        info.LUBez = bez.toString();
        if (!OnlyWithRules || info.HasRules) {
            // Taken before the append, size() is the index the entry is about to get: with two
            // entries in the list it is 2. Rows left out for want of rules never get here, so the
            // indexes stay right.
            if (!bez.isNull() && info.LUBez.isEmpty() && DMCommon)
                lookUp << size();
            append(info);
        }
    }
    // Ends the reading, so that the lookups below may run their own statements.
    q.Close();
    for (const qsizetype i : lookUp) {
        TPreisInfo &info = (*this)[i];
        info.LUBez = PreisStamm().GetStammdatenBezeichung(info.Kenner, info.KeyValue);
    }
}

// Gives the statement up to its joins; the callers add their own condition and order. The result
// columns PL_HASRULES and PL_BEZ with the kind's number are what AppendRows reads by name.
QString TPreisListe::SelectWithInfo()
{
    // The rules flag and the record's description come with each price, so that a list costs
    // one statement however many prices it holds. Joined, not asked per row: each key is its
    // table's key, so a price meets one row at most, and the server reads each table once.
    namespace PR = tbl::PREISREGEL;
    QString columns = QStringLiteral("%1.*, case when PL_R.%2 is null then 0 else 1 end as PL_HASRULES")
                          .arg(P::TABLE, PR::PR_PTNR);
    // Distinct, because a price with three rules would otherwise come back as three rows. A price
    // without rules finds no partner and gets the flag 0.
    QString joins = QStringLiteral(" left join (select distinct %1 from %2) PL_R on PL_R.%1 = %3.%4")
                        .arg(PR::PR_PTNR, PR::TABLE, P::TABLE, P::PRST_NR);
    if (DMCommon) {
        for (TPreisKenner k : {pkObjektTyp, pkObjekt, pkLeistungstyp, pkLeistung, pkArrangement, pkRoomRate}) {
            const TDDAccessValues dd = PreisStamm().GetDDAccessValues(k);
            // A kind without a table or a key column among the prices cannot be joined; its prices
            // then appear without a description.
            if (dd.tblName.isEmpty() || dd.PreisFieldName.isEmpty())
                continue;
            const QSqlDatabase cn = DDBasic->Connection();
            // No row: NULL; a row without description: an empty text.
            const QString alias = QStringLiteral("PL_T%1").arg(int(k));
            const QString key = alias + u'.' + QuoteIdent(cn, dd.KeyFieldName);
            columns += QStringLiteral(", case when %1 is null then null else coalesce(%2.%3, '') end as PL_BEZ%4")
                           .arg(key, alias, QuoteIdent(cn, dd.BezFieldName))
                           .arg(int(k));
            joins += QStringLiteral(" left join %1 %2 on %3 = %4.%5")
                         .arg(QuoteIdent(cn, dd.tblName), alias, key, P::TABLE, QuoteIdent(cn, dd.PreisFieldName));
        }
    }
    return QStringLiteral("select ") + columns + QStringLiteral(" from ") + P::TABLE + joins;
}

// False stands for an empty list as well as for a failed statement. The list's name is set in both
// cases.
bool TPreisListe::LoadPreisListe(const QString &PLName)
{
    Init();
    PreisListenName = PLName;
    try {
        // Kept prepared: the window loads its list again on every change.
        TQuery &q = DDBasic->KeptQuery(
            SelectWithInfo()
            + QStringLiteral(" where (%1 = :PLName) order by %2, %3, %4, %5, %6, %7")
                .arg(P::PRST_PLNAME, P::PRST_OBJTKUERZEL, P::PRST_OBJNR, P::PRST_RRNR,
                     P::PRST_LTBEZ, P::PRST_LSTNR, P::PRST_ARRNR));
        q.SetParam(QStringLiteral("PLName"), PLName);
        q.Open();
        AppendRows(q, false);
    } catch (const std::exception &) {
        return false;
    }
    return !isEmpty();
}

// Loads the prices of one kind only, and on request only those with rules. Without DMCommon the
// kind's column is unknown, so the list stays empty.
bool TPreisListe::LoadPreisListeDetails(const QString &PLName, TPreisKenner Kenner,
                                        bool OnlyWithRules)
{
    Init();
    if (!DMCommon)
        return false;
    try {
        const TDDAccessValues dd = PreisStamm().GetDDAccessValues(Kenner);
        if (dd.PreisFieldName.isEmpty())
            return false;
        // Kept prepared: the window loads its list again on every change.
        TQuery &q = DDBasic->KeptQuery(
            SelectWithInfo()
            + QStringLiteral(" where (%1 = :PLNAME) and (%2 <> :PVALUE) order by "
                             "%3, %4, %5, %6, %7, %8")
                .arg(P::PRST_PLNAME, QuoteIdent(DDBasic->cnBasis, dd.PreisFieldName),
                     P::PRST_OBJTKUERZEL, P::PRST_OBJNR, P::PRST_LTBEZ, P::PRST_LSTNR,
                     P::PRST_ARRNR, P::PRST_RRNR));
        q.SetParam(QStringLiteral("PLNAME"), PLName);
        // A price belongs to the kind when its key column differs from the unset value: if that is
        // 0, a price with 12 in the column is listed and one with 0 is not.
        q.SetParam(QStringLiteral("PVALUE"), dd.NullValue);
        q.Open();
        // The rules filter is applied while reading, not in the statement, so the same statement
        // serves both settings.
        AppendRows(q, OnlyWithRules);
    } catch (const std::exception &) {
        return false;
    }
    return !isEmpty();
}
