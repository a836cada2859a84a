#include "frontdesk/resedit.h"

#include "booking/buchungspeicher.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"

#include "db/tables/ARRANGEMENT.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/PREISTYP.h"
#include "db/tables/ROOMRATE.h"

#include <QSet>

#include <algorithm>

namespace {
namespace A = tbl::ARRANGEMENT;
namespace O = tbl::OBJEKT;
namespace OT = tbl::OBJTYP;
namespace P = tbl::PREISTYP;
namespace RR = tbl::ROOMRATE;

bool Overlap(const TReserv &r, const TDateTime &von, const TDateTime &bis)
{
    return r.von < bis && r.bis > von;
}

bool Change(TBuchung &b, TReserv *res, const TReserv &k)
{
    return b.ChangeRes(res, k.Typ, k.von, k.bis, k.ObjTyp, k.Optbis, k.WunschObj, k.Verpflegung,
                       &k.Details, true);
}

// Status and flag as the editor sets them; the model keeps a checked-in or checked-out status.
void TakeMarks(TReserv &res, const TReserv &k)
{
    if (res.Status == resNone || res.Status == resNoShow || res.Status == resOffer)
        res.Status = k.Status;
    res.Flag = k.Flag;
}

bool ArrangementMitLogis(int ArrNr)
{
    TQuery &q = DDBasic->KeptQuery(QStringLiteral("select %1 from %2 where %3 = :NR")
                                       .arg(A::ARR_UEBERNACHTUNG, A::TABLE, A::ARR_NR));
    q.SetParam(QStringLiteral("NR"), ArrNr);
    q.Open();
    // A package that no longer exists posts nothing at all: nothing to warn of here.
    const bool logis = q.Eof() || q.AsInteger(A::ARR_UEBERNACHTUNG) == 1;
    q.Close();
    return logis;
}

// A package without lodging replaces the room's price, so the nights are not charged: taken
// only when the user goes on. Asked for a package the reservation did not book before.
bool ArrangementOhneLogisBestaetigt(const TReserv *res, const TReserv &k)
{
    QSet<int> vorher;
    if (res)
        for (int i = 0; i < res->Details.Count(); ++i)
            vorher << res->Details.Items(i)->Arrang;
    for (int i = 0; i < k.Details.Count(); ++i) {
        const int arr = k.Details.Items(i)->Arrang;
        if (arr == 0 || vorher.contains(arr) || ArrangementMitLogis(arr))
            continue;
        return WorkContext().Ask({ArrangementOhneLogisFrage, ArrangementOhneLogisText(),
                                  mbOK | mbCancel, mtWarning})
            == mrOk;
    }
    return true;
}

} // namespace

QString ArrangementOhneLogisText()
{
    return QStringLiteral(
        "Das Arrangement enthält kein Logis. Die Übernachtungen werden nicht berechnet.");
}

TDateTime OptionDatumVorschlag(int Typ, int Tage, const TDateTime &BuchDatum,
                               const TDateTime &Anreise, const TDateTime &heute)
{
    const TDateTime arrival = Anreise.dateOnly();
    const TDateTime today = heute.dateOnly();
    TDateTime d = Typ == 1 ? BuchDatum.dateOnly().addDays(Tage) : arrival.addDays(-Tage);
    if (d < today)
        d = today;
    if (d > arrival)
        d = arrival;
    return d;
}

TReserv *ReservierungenAnlegen(TBuchung &b, const TReserv &k, int Anzahl)
{
    const TResDetail *d = k.Details.Count() > 0 ? k.Details.Items(0) : nullptr;
    if (!d || Anzahl < 1 || !ArrangementOhneLogisBestaetigt(nullptr, k))
        return nullptr;
    // Added with the first detail: the change, which posts the lodging anew, is needed for a
    // copy of several details, and judges a period without a night.
    const bool change = k.Details.Count() > 1 || k.bis <= k.von;
    if (!change) {
        const std::vector<TReserv *> added
            = b.AddRes(Anzahl, k.Typ, k.von, k.bis, k.ObjTyp, k.Optbis, k.WunschObj,
                       k.Verpflegung, d->AnzErw, d->AnzAK1, d->AnzAK2, d->TaxAnzErw,
                       d->TaxAnzAK1, d->TaxAnzAK2, d->Arrang, d->PreisTyp, d->Preis);
        for (TReserv *res : added)
            TakeMarks(*res, k);
        return added.back();
    }
    QList<TReserv *> added;
    for (int i = 0; i < Anzahl; ++i) {
        TReserv *res = b.AddRes(k.Typ, k.von, k.bis, k.ObjTyp, k.Optbis, k.WunschObj,
                                k.Verpflegung, d->AnzErw, d->AnzAK1, d->AnzAK2, d->TaxAnzErw,
                                d->TaxAnzAK1, d->TaxAnzAK2, d->Arrang, d->PreisTyp, d->Preis);
        added << res;
        if (!Change(b, res, k)) {
            // The booking takes none of them: the next "OK" adds them all again.
            for (auto it = added.rbegin(); it != added.rend(); ++it)
                b.DeleteRes(*it);
            return nullptr;
        }
    }
    for (TReserv *res : added)
        TakeMarks(*res, k);
    return added.last();
}

bool ReservierungAendern(TBuchung &b, TReserv *res, const TReserv &k)
{
    if (!ArrangementOhneLogisBestaetigt(res, k) || !Change(b, res, k))
        return false;
    b.CompareGastListToResDet(res);
    TakeMarks(*res, k);
    return true;
}

QStringList WunschZimmerListe(const TBuchung &b, const TReserv *self, const QString &ObjTyp,
                              const TDateTime &von, const TDateTime &bis)
{
    const QStringList categories = ObjTyp.isEmpty() ? ZimmerKategorien() : QStringList {ObjTyp};
    QSet<QString> taken;
    for (const auto &r : b.ReservList) {
        if (r.get() == self || !Overlap(*r, von, bis))
            continue;
        const int room = r->ObjNr != 0 ? r->ObjNr : r->WunschObj;
        if (room != 0)
            taken << QString::number(room);
    }
    QStringList rooms;
    for (const QString &c : categories)
        for (const QString &room : TBuchungSpeicher::ObjectsAvailable(c, von, bis, b.oldResNrs))
            if (!taken.contains(room))
                rooms << room;
    return rooms;
}

bool ZimmerKategorie(int ObjNr, QString &ObjTyp)
{
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select %1 from %2 where %3 = :NR").arg(O::OBJ_TYP, O::TABLE, O::OBJ_NR));
    q.SetParam(QStringLiteral("NR"), ObjNr);
    q.Open();
    const bool found = !q.Eof();
    ObjTyp = found ? q.AsString(O::OBJ_TYP) : QString();
    q.Close();
    return found;
}

int BettenVorschlag(int WunschObj, const QString &ObjTyp)
{
    if (WunschObj == 0 && ObjTyp.isEmpty())
        return 0;
    TQuery &q = DDBasic->KeptQuery(
        WunschObj != 0
            ? QStringLiteral("select %1 as BETTEN from %2 where %3 = :KEY")
                  .arg(O::OBJ_BETTEN, O::TABLE, O::OBJ_NR)
            : QStringLiteral("select min(%1) as BETTEN from %2 where %3 = :KEY")
                  .arg(O::OBJ_BETTEN, O::TABLE, O::OBJ_TYP));
    q.SetParam(QStringLiteral("KEY"), WunschObj != 0 ? QVariant(WunschObj) : QVariant(ObjTyp));
    q.Open();
    const int beds = q.Eof() ? 0 : q.AsInteger(QStringLiteral("BETTEN"));
    q.Close();
    return std::max(0, beds);
}

QStringList ZimmerKategorien()
{
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 order by %1")
                                   .arg(OT::OBJT_KUERZEL, OT::TABLE));
    QStringList list;
    for (q->Open(); !q->Eof(); q->Next())
        list << q->AsString(OT::OBJT_KUERZEL);
    return list;
}

QList<TRoomRate> RoomRates(const QString &PreisListe, const QString &Waehrung)
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select R.%1, R.%2, P.%3 from %4 R join %5 P on R.%1 = P.%6 "
                       "where P.%7 = :PL and P.%6 > 0 order by R.%1")
            .arg(RR::RR_NR, RR::RR_KUERZEL, P::PRST_VGPREIS, RR::TABLE, P::TABLE, P::PRST_RRNR,
                 P::PRST_PLNAME));
    q->SetParam(QStringLiteral("PL"), PreisListe);
    QList<TRoomRate> rates;
    for (q->Open(); !q->Eof(); q->Next()) {
        TRoomRate r;
        r.Nr = q->AsInteger(RR::RR_NR);
        r.Preis = q->AsFloat(P::PRST_VGPREIS);
        r.Text = QStringLiteral("%1 %2 | %3")
                     .arg(MoneyText(r.Preis), Waehrung, q->AsString(RR::RR_KUERZEL));
        rates << r;
    }
    return rates;
}
