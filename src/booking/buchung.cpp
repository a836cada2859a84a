/*
 * Holds the behaviour of a booking in memory: resetting bookings and reservations to their
 * defaults, copying reservations with their dated details, and finding and comparing them. Init
 * and InitBuchung take defaults from the static members and the settings in BuchungContext. Copies
 * are made field by field, so a new field has to be added to the copying method as well as to the
 * reset. The details of a reservation are expected in ascending order of von, on which the search
 * by date depends.
 */
#include "booking/buchung.h"

#include "booking/accounts/leistkonten.h"
#include "booking/buchungcontext.h"
#include "foundation/db/schema.h"

#include <algorithm>

namespace {
QString GuidText(const QUuid &id)
{
    return id.toString(QUuid::WithBraces).toUpper();
}

// Art 0 and 1 select the first two counts; any other value selects AnzAK2.
int PersAnz(const TResDetail &d, int Art)
{
    return Art == 0 ? d.AnzErw : Art == 1 ? d.AnzAK1 : d.AnzAK2;
}

int TaxPersAnz(const TResDetail &d, int Art)
{
    return Art == 0 ? d.TaxAnzErw : Art == 1 ? d.TaxAnzAK1 : d.TaxAnzAK2;
}
} // namespace

bool TReserv::VerpflegungDefault = false;

// The list owns the new detail. Its address stays valid while more are added, because each detail
// is allocated separately; clearing the list ends it.
TResDetail *TResDetailList::Add()
{
    m_items.push_back(std::make_unique<TResDetail>());
    return m_items.back().get();
}

// A detail applies from its von until the next one begins. With details from 1 May and 5 May, 4
// May gives the first, 5 May the second and 30 April null. The early break needs the list sorted
// by von.
const TResDetail *TResDetailList::GetResDetByDate(const TDateTime &d) const
{
    const TResDetail *found = nullptr;
    for (const auto &det : m_items) {
        if (det->von > d)
            break;
        found = det.get();
    }
    return found;
}

void TResDetailList::CopyResDetData(const TResDetail &from, TResDetail &to)
{
    to.von = from.von;
    to.PreisTyp = from.PreisTyp;
    to.AnzErw = from.AnzErw;
    to.AnzAK1 = from.AnzAK1;
    to.AnzAK2 = from.AnzAK2;
    to.TaxAnzErw = from.TaxAnzErw;
    to.TaxAnzAK1 = from.TaxAnzAK1;
    to.TaxAnzAK2 = from.TaxAnzAK2;
    to.Preis = from.Preis;
    to.Arrang = from.Arrang;
}

// Copying a list onto itself has to stop here, since the clear below would destroy the source
// first.
void TResDetailList::CopyResDetsFrom(const TResDetailList &details)
{
    if (&details == this)
        return;
    m_items.clear();
    for (const auto &d : details.m_items)
        CopyResDetData(*d, *Add());
}

// An empty list gives 0.
int TResDetailList::GetMaxPersAnz(int Art) const
{
    int result = 0;
    for (const auto &d : m_items)
        result = std::max(result, PersAnz(*d, Art));
    return result;
}

// Comparing with the first detail is enough, since details that all equal it also equal each
// other. With no detail or just one the loop does not run and the answer is false; the other
// Differ methods work the same way.
bool TResDetailList::DifferPersAnz(int Art) const
{
    for (size_t i = 1; i < m_items.size(); ++i)
        if (PersAnz(*m_items[i], Art) != PersAnz(*m_items[0], Art))
            return true;
    return false;
}

bool TResDetailList::DifferTaxPersAnz(int Art) const
{
    for (size_t i = 1; i < m_items.size(); ++i)
        if (TaxPersAnz(*m_items[i], Art) != TaxPersAnz(*m_items[0], Art))
            return true;
    return false;
}

bool TResDetailList::DifferArrang() const
{
    for (size_t i = 1; i < m_items.size(); ++i)
        if (m_items[i]->Arrang != m_items[0]->Arrang)
            return true;
    return false;
}

bool TResDetailList::DifferPreisListe() const
{
    for (size_t i = 1; i < m_items.size(); ++i)
        if (m_items[i]->PreisTyp != m_items[0]->PreisTyp)
            return true;
    return false;
}

bool TResDetailList::DifferPreis() const
{
    for (size_t i = 1; i < m_items.size(); ++i)
        if (m_items[i]->Preis != m_items[0]->Preis)
            return true;
    return false;
}

int TBuchung::NewBookingColor = 0;

// Only the offer status is taken away; another status survives the confirmation.
void TReserv::OptionBestaetigen()
{
    Typ = rtFest;
    if (Status == resOffer)
        Status = resNone;
}

void TReserv::Init()
{
    Nr = 0;
    Typ = rtFest;
    von = bis = TDateTime();
    WarteListe = false;
    timeChanged = true;
    ObjTyp.clear();
    Optbis = TDateTime();
    WunschObj = 0;
    Verpflegung = VerpflegungDefault;
    Hinweis.clear();
    Bemerkung.clear();
    for (QString &s : Individual)
        s.clear();
    Herkunft = kNullGuid;
    Kategorie = kNullGuid;
    Color = TBuchung::NewBookingColor;
    DataStorno = false;
    HSbis = TDateTime();
    ObjNr = 0;
    StoredObjNr = 0;
    ObjChosen = false;
    Status = resNone;
    Flag = rfNone;
    ResNrVon = ResNrZu = 0;
    ResRefVon = ResRefZu = nullptr;
    ResCheckInZeit = ResCheckOutZeit = TDateTime();
    HSStatus = THSStatus::Changed;
    NextFree.clear();
    Row = {};
    // Clearing and then adding leaves exactly one blank detail, so code that needs a first detail
    // finds one after a reset.
    Details.ClearResDets();
    Details.Add();
}

// Details are copied as new objects, but ResRefVon and ResRefZu are copied as pointers and so
// refer to the same reservations as in the source. The target keeps its own validiert.
void TReserv::CopyResFrom(const TReserv &res)
{
    const bool keep = validiert;
    Nr = res.Nr;
    Typ = res.Typ;
    von = res.von;
    bis = res.bis;
    WarteListe = res.WarteListe;
    timeChanged = res.timeChanged;
    ObjTyp = res.ObjTyp;
    Optbis = res.Optbis;
    WunschObj = res.WunschObj;
    Verpflegung = res.Verpflegung;
    Hinweis = res.Hinweis;
    Bemerkung = res.Bemerkung;
    for (int i = 0; i < 6; ++i)
        Individual[i] = res.Individual[i];
    Herkunft = res.Herkunft;
    Kategorie = res.Kategorie;
    Color = res.Color;
    DataStorno = res.DataStorno;
    HSbis = res.HSbis;
    ObjNr = res.ObjNr;
    StoredObjNr = res.StoredObjNr;
    ObjChosen = res.ObjChosen;
    Status = res.Status;
    Flag = res.Flag;
    ResNrVon = res.ResNrVon;
    ResNrZu = res.ResNrZu;
    ResRefVon = res.ResRefVon;
    ResRefZu = res.ResRefZu;
    ResCheckInZeit = res.ResCheckInZeit;
    ResCheckOutZeit = res.ResCheckOutZeit;
    HSStatus = res.HSStatus;
    Row = res.Row;
    Details.CopyResDetsFrom(res.Details);
    validiert = keep;
}

// Room 0 means no room: the reservation goes to the waiting list and counts as not chosen.
// StoredObjNr is left as it is.
void TReserv::ChooseObj(int room)
{
    ObjNr = room;
    WarteListe = room == 0;
    ObjChosen = room != 0;
}

// Orders by ObjTyp, von, bis and then Typ. A result of 0 means equal in these four only, not the
// same reservation.
int CompareResForValidate(const TReserv *a, const TReserv *b)
{
    const int c = QString::compare(a->ObjTyp, b->ObjTyp, Qt::CaseSensitive);
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (a->von != b->von)
        return a->von < b->von ? -1 : 1;
    if (a->bis != b->bis)
        return a->bis < b->bis ? -1 : 1;
    if (a->Typ != b->Typ)
        return a->Typ < b->Typ ? -1 : 1;
    return 0;
}

// Returns the first match. Init gives Nr 0, so several new reservations can share it and a search
// for 0 finds just the first of them.
TReserv *ResByNr(const TReservList &list, int ResNr)
{
    for (const auto &r : list)
        if (r->Nr == ResNr)
            return r.get();
    return nullptr;
}

TBuchung::TBuchung()
{
    InitBuchung();
}

TBuchung::~TBuchung() = default;

// The constructor runs this too, so the settings in BuchungContext must be available before a
// TBuchung is created.
void TBuchung::InitBuchung()
{
    Nr = 0;
    Typ = btNormal;
    Datum = TDateTime::Now();
    KndNr = 0;
    KontingentNr = 0;
    Deaktiviert = false;
    BText.clear();
    Anzahlung = 0;
    AnzFaelligam = AnzBezahltam = TDateTime();
    Bezeichnung.clear();
    Bemerkung.clear();
    Hinweis.clear();
    Herkunft = GuidText(BuchungContext().Vorgaben().VGBUCHHERKUNFT);
    Kategorie = GuidText(BuchungContext().Vorgaben().VGBUCHKATEGORIE);
    Color = NewBookingColor;
    BuchCode.clear();
    for (QString &s : Individual)
        s.clear();
    BeSteuer = BuchungContext().Vorgaben().BETTENSTEUER;
    Portal.clear();
    PortalID.clear();
    DataStorno = false;
    GastList.clear();
    ReservList.clear();
    oldResNrs.clear();
    Konten.reset();
    Row = {};
    StoredVersion = -1;
}

// Compares addresses, not numbers, so a copy of a reservation is not found and gives -1.
int TBuchung::IndexOfRes(const TReserv *res) const
{
    for (size_t i = 0; i < ReservList.size(); ++i)
        if (ReservList[i].get() == res)
            return int(i);
    return -1;
}

// Looks for the same object as well; another guest object with equal data gives -1.
int TBuchung::IndexOfGast(const TGast *gast) const
{
    for (size_t i = 0; i < GastList.size(); ++i)
        if (GastList[i].get() == gast)
            return int(i);
    return -1;
}
