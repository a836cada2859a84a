/*
 * Turns priced postings into positions of an account and groups them under parents.
 * VerbuchePreisParam chooses the kind of position, lets TPreisVerbuchung produce the postings and
 * passes them to TPosting::AddVerbuchungToKonto; packages take the way through
 * VerbucheArrangement, which hands over one collected list or one list per part.
 * AddVerbuchungenToKonto starts from a ready list instead. The steps share one TPosting, whose Art
 * and arrRef must be set before a list is placed, since the search for existing positions or the
 * new positions read them.
 */
#include "booking/accounts/verbuchepreisparam.h"

#include "booking/buchungcontext.h"
#include "booking/prices/preisverbuchung.h"
#include "foundation/messages/msgdlg.h"

namespace {

// The state one posting action shares between its steps.
class TPosting
{
public:
    TPosting(TLeistKonto *konto, const TPreisParam &param, bool tmpOwnText)
        : Konto(konto), Param(param), TmpOwnText(tmpOwnText)
    {
    }

    bool AddVerbuchungToKonto(const TVerbuchungsListe &list);

    TLeistKonto *Konto;
    TPreisParam Param;
    bool TmpOwnText;
    // The kind under which open positions are searched and parents are created.
    // VerbucheArrangement changes it between the parts of a package.
    TLeistKtoPosArt Art = LKA_UNKNOWN;
    // Set afresh for each list by AddVerbuchungToKonto; -1 where the kind has no number of its
    // own.
    int lstNr = -1;
    // The package number that new single positions carry in Ref. It stays -1 unless a package with
    // lodging is posted.
    int arrRef = -1;
    // Points at a position handed over to the account; null again when a group could not be
    // formed.
    TLeistKontoPos *NewPos = nullptr;

private:
    std::unique_ptr<TLeistKontoPos> CreatePosFromVerbuchung(const TVerbuchung &v) const;
    std::unique_ptr<TLeistKontoPos>
    CreateOberPosFromVerbuchung(const TVerbuchungsListe &list) const;
    // Decided by the posted item and not by Art, so that the rule stays the same while Art changes
    // between the parts of a package.
    TGroupTaxRule TaxRule() const
    {
        return Param.Kenner == pkArrangement ? TGroupTaxRule::PackageMayMix
                                             : TGroupTaxRule::SameTaxCode;
    }
    void SetOrigin(TLeistKontoPos &p) const
    {
        p.vonBuchNr = Konto->BuchNr;
        p.vonResNr = Konto->ResNr;
        p.vonKNDNr = Konto->KNDNr;
        p.vonresRef = Konto->resRef;
    }
};

std::unique_ptr<TLeistKontoPos> TPosting::CreatePosFromVerbuchung(const TVerbuchung &v) const
{
    auto p = std::make_unique<TLeistKontoPos>();
    p->IsNew = true;
    switch (v.Kenner) {
    case pkLeistung:
        // The bed tax is a service that keeps its own kind.
        p->LSTArt = Art == LKA_BETTENSTEUER ? LKA_BETTENSTEUER : LKA_LEISTUNG;
        break;
    case pkObjekt:
        p->LSTArt = LKA_LOGISOBJNR;
        break;
    case pkObjektTyp:
        p->LSTArt = LKA_LOGISOBJTYP;
        break;
    case pkArrangement:
        p->LSTArt = Art;
        break;
    default:
        p->LSTArt = LKA_UNKNOWN;
        break;
    }
    // Only services and packages have a numeric key to store; objects and object types are
    // identified by ZObjNr and ObjTyp and get -1.
    p->LSTNr = v.Kenner == pkLeistung || v.Kenner == pkArrangement ? v.KeyValue.toInt() : -1;
    p->ObjTyp = v.ObjTyp;
    p->ZObjNr = v.ZObjNr;
    p->von = v.Zeitpunkt;
    p->bis = v.Zeitpunkt;
    p->STKZ = v.StKZ;
    p->Netto = v.Netto;
    p->Menge = v.Menge;
    p->Summe = v.Preis;
    SetOrigin(*p);
    p->Ref = arrRef;
    // Example: LUBez "Sauna" and Param.Text "Wellness" give "Sauna" with TmpOwnText and "Wellness"
    // without it. An empty text on either side gives way to the other.
    p->Text = v.LUBez.isEmpty() ? Param.Text : v.LUBez;
    if (!TmpOwnText && !Param.Text.isEmpty())
        p->Text = Param.Text;
    return p;
}

// Needs a list that is not empty, as object, tax code and net flag come from its first posting.
// Quantity and sum are not filled in here; AddVerbuchungToKonto calls SumOberPos once the children
// are in place.
std::unique_ptr<TLeistKontoPos>
TPosting::CreateOberPosFromVerbuchung(const TVerbuchungsListe &list) const
{
    const TVerbuchung &first = list.first();
    auto p = std::make_unique<TLeistKontoPos>();
    p->IsNew = true;
    p->HatUnterPos = true;
    p->LSTArt = Art;
    p->LSTNr = lstNr;
    p->ObjTyp = first.ObjTyp;
    p->ZObjNr = first.ZObjNr;
    p->von = Param.von;
    p->bis = Param.bis;
    p->STKZ = first.StKZ;
    p->Netto = first.Netto;
    SetOrigin(*p);
    p->Ref = -1;
    p->Text = Param.Text.isEmpty() ? first.LUBez : Param.Text;
    return p;
}

bool TPosting::AddVerbuchungToKonto(const TVerbuchungsListe &list)
{
    if (list.isEmpty())
        return false;
    const TVerbuchung &first = list.first();
    // Lodging, mixed and similar kinds are matched without a number. A lodging package uses the
    // package's number from Param, because its first posting is the lodging and carries another
    // key; the remaining kinds take the number of the first posting.
    switch (Art) {
    case LKA_LOGISOBJNR:
    case LKA_LOGISOBJTYP:
    case LKA_MIXED:
    case LKA_UNKNOWN:
    case LKA_KURTAXE:
        lstNr = -1;
        break;
    case LKA_ARRLOGIS:
    case LKA_ARRLOGISPAUSCHAL:
        lstNr = Param.KeyValue.toInt();
        break;
    default:
        lstNr = first.KeyValue.toInt();
        break;
    }
    auto usable = [](TLeistKontoPos *p) { return p && p->IsUsableForAddition() ? p : nullptr; };
    // Both searches run before new positions are added, so they cannot return one of the postings
    // being placed now.
    TLeistKontoPos *oberPos
        = usable(Konto->GetOberPosforAddition(Art, lstNr, first.StKZ, first.Netto));
    TLeistKontoPos *single = usable(Konto->GetPosforAddition(Art, lstNr, first.StKZ, first.Netto));

    TLeistKontoPos *parent = nullptr;
    // Without grouping each posting stays a position of its own, existing positions are left
    // alone, and NewPos ends on the last one.
    if (!Param.Zusammen) {
        for (const TVerbuchung &v : list)
            NewPos = Konto->AddPos(CreatePosFromVerbuchung(v));
    } else if (list.size() == 1) {
        TLeistKontoPos *p = Konto->AddPos(CreatePosFromVerbuchung(first));
        NewPos = p;
        // A lone posting joins an open parent if there is one. Otherwise an open single position
        // of the same kind is put with it under a new parent, and with neither it stands alone. If
        // the grouping is refused it also stays as a single position, the unused new parent is
        // taken out, and the call still succeeds.
        if (oberPos) {
            if (AddUnterPosToOberPos(Konto, {p}, oberPos, false, TaxRule()))
                NewPos = parent = oberPos;
        } else if (single) {
            TLeistKontoPos *np = Konto->AddPos(CreateOberPosFromVerbuchung(list));
            if (AddUnterPosToOberPos(Konto, {p, single}, np, false, TaxRule()))
                NewPos = parent = np;
            else
                TakePos(Konto->PosList, np);
        }
    } else {
        QList<TLeistKontoPos *> created;
        for (const TVerbuchung &v : list)
            created << Konto->AddPos(CreatePosFromVerbuchung(v));
        // If the open parent does not accept the postings, a new parent is tried before the
        // posting is given up.
        if (oberPos && AddUnterPosToOberPos(Konto, created, oberPos, false, TaxRule())) {
            NewPos = parent = oberPos;
        } else {
            TLeistKontoPos *np = Konto->AddPos(CreateOberPosFromVerbuchung(list));
            if (!AddUnterPosToOberPos(Konto, created, np, true, TaxRule())) {
                // Nothing is posted: the message said why.
                for (TLeistKontoPos *p : created)
                    TakePos(Konto->PosList, p);
                TakePos(Konto->PosList, np);
                NewPos = nullptr;
                Konto->SortPosList();
                return false;
            }
            // The older single position joins only after the new group stands. If it is refused it
            // remains on its own and the posting still counts as done.
            if (single)
                AddUnterPosToOberPos(Konto, {single}, np, false, TaxRule());
            NewPos = parent = np;
        }
    }
    // Sum and order depend on the children, so both wait until the last of them has been added.
    if (parent) {
        parent->SumOberPos();
        parent->SortUnterPos();
    }
    Konto->SortPosList();
    return true;
}

// Places the collected postings and empties the collection when they were placed.
bool PlaceCollected(TPosting &posting, TVerbuchungsListe &collected)
{
    if (!posting.AddVerbuchungToKonto(collected))
        return false;
    collected.clear();
    return true;
}

bool VerbucheArrangement(TPosting &posting, TPreisVerbuchung &engine)
{
    TPreisParam &Param = posting.Param;
    const int arrNr = Param.KeyValue.toInt();
    const std::unique_ptr<TArrVerbuchung> arr = engine.CreateArrVerbuchungsListe(arrNr, Param);
    // An unknown package, or a period that ends before it starts: nothing to post.
    if (!arr)
        return false;
    const bool lodging = arr->LogisVerbuchungsListe != nullptr;
    const bool flat = arr->Pauschal;
    if (flat)
        posting.Art = lodging ? LKA_ARRLOGISPAUSCHAL : LKA_ARRLEISTPAUSCHAL;
    else
        posting.Art = lodging ? LKA_ARRLOGIS : LKA_ARRLEIST;
    if (lodging)
        posting.arrRef = arrNr;

    bool result = true;
    TVerbuchungsListe collected;
    // Does nothing unless the package shows its parts; the postings then keep gathering in
    // collected for the single call at the end.
    auto placePart = [&] {
        if (Param.PosAusweis && !PlaceCollected(posting, collected))
            result = false;
    };
    if (lodging) {
        collected.append(*arr->LogisVerbuchungsListe);
        placePart();
    }
    // When parts are shown, only the lodging group has the lodging kind: a flat package posts it
    // as LKA_ARRLOGISPAUSCHAL and what follows as LKA_ARRLEISTPAUSCHAL. In a single group the kind
    // chosen above stays.
    if (Param.PosAusweis)
        posting.Art = flat ? LKA_ARRLEISTPAUSCHAL : LKA_ARRLEIST;
    for (const TVerbuchungsListePtr &services : arr->LstVerbuchungsListe) {
        // A service without postings brings a warning and does not stop the loop; the remaining
        // services are still collected.
        if (services && !services->isEmpty())
            collected.append(*services);
        else
            ShowMsgDlg(QStringLiteral("Leistung des Arrangements konnte nicht verbucht werden "
                                      "\r\nDas Buchungsintervall der Leistung liegt nicht im "
                                      "Reservierungszeitraum."),
                       mtWarning, mbOK, 0);
        placePart();
    }
    if (flat && arr->ArrVerbuchungsListe) {
        collected.append(*arr->ArrVerbuchungsListe);
        placePart();
    }
    if (!Param.PosAusweis)
        result = posting.AddVerbuchungToKonto(collected);
    return result;
}

} // namespace

bool VerbuchePreisParam(TLeistKonto *Konto, const TPreisParam &Param, TLeistKontoPos *&NewPos,
                        bool TmpOwnText, TPreisQuelle *Quelle)
{
    NewPos = nullptr;
    TPosting posting(Konto, Param, TmpOwnText);
    TPreisVerbuchung engine(Quelle);
    bool result;
    if (Param.Kenner == pkArrangement) {
        result = VerbucheArrangement(posting, engine);
    } else {
        switch (Param.Kenner) {
        case pkLeistung:
            // The test for > 0 keeps an unset number from matching: toInt also gives 0 for a key
            // that is not a number, which would otherwise equal a setting of 0.
            posting.Art = BuchungContext().Vorgaben().BETTENSTEUERLSTNR > 0
                    && Param.KeyValue.toInt() == BuchungContext().Vorgaben().BETTENSTEUERLSTNR
                ? LKA_BETTENSTEUER
                : LKA_LEISTUNG;
            break;
        case pkObjekt:
            posting.Art = LKA_LOGISOBJNR;
            break;
        case pkObjektTyp:
            posting.Art = LKA_LOGISOBJTYP;
            break;
        default:
            posting.Art = LKA_UNKNOWN;
            break;
        }
        const TVerbuchungsListePtr list = engine.CreateVerbuchungsListe(Param, TmpOwnText);
        result = list && posting.AddVerbuchungToKonto(*list);
    }
    NewPos = posting.NewPos;
    return result;
}

// arrRef is left at -1 here, so the new positions refer to no package. For the lodging package
// kinds Param.KeyValue must hold the package number, as the parent takes its number from there.
bool AddVerbuchungenToKonto(TLeistKonto *Konto, const TPreisParam &Param,
                            const TVerbuchungsListe &List, TLeistKtoPosArt Art,
                            TLeistKontoPos *&NewPos, bool TmpOwnText)
{
    TPosting posting(Konto, Param, TmpOwnText);
    posting.Art = Art;
    const bool ok = posting.AddVerbuchungToKonto(List);
    NewPos = posting.NewPos;
    return ok;
}
