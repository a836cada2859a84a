// The guest stays of a booking: counting them per night, finding them, and assigning a stay to
// a room within the room's adults and period.

#include "booking/buchung.h"

#include "booking/buchungcontext.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/msgdlg.h"

namespace {

// The nights of a reservation: its whole days from arrival to the day before departure.
QList<TDateTime> Nights(const TReserv *res)
{
    QList<TDateTime> nights;
    // Both ends are cut to their date, so a time of day neither adds nor loses a night: arrival on
    // the 3rd at 14:00 and departure on the 5th at 11:00 give the 3rd and the 4th. Arrival and
    // departure on one date give an empty list, and the loops over it then do nothing.
    for (TDateTime d = res->von.dateOnly(); d < res->bis.dateOnly(); d = d.addDays(1))
        nights << d;
    return nights;
}

int AdultsAt(const TReserv *res, const TDateTime &night)
{
    const TResDetail *d = res->Details.GetResDetByDate(night);
    // A night before the first detail (an arrival with a time of day) counts with the first.
    if (!d && res->Details.Count() > 0)
        d = res->Details.Items(0);
    // A reservation without details offers no adult place at all.
    return d ? d->AnzErw : 0;
}

} // namespace

// A stay counts from its start up to, but not including, its end, so a guest who leaves at the
// very moment another arrives does not take a second place.
int TBuchung::GastCountAtTime(const TReserv *res, const TDateTime &at) const
{
    int n = 0;
    for (const auto &g : GastList)
        if (g->Res == res && g->von <= at && at < g->bis)
            ++n;
    return n;
}

// Finds the first unbroken run of nights with a free adult place. With 2 adults on the nights 1 to
// 4 and 2, 1, 1, 2 guests entered, von is the 2nd and bis the 4th, the morning after the last free
// night. Without a free place it returns false and leaves von and bis zero.
bool TBuchung::GetNextGastvonbis(const TReserv *res, TDateTime &von, TDateTime &bis,
                                 bool &diff) const
{
    von = bis = TDateTime();
    diff = false;
    bool result = false;
    int first = 0;
    for (const TDateTime &d : Nights(res)) {
        const int shortfall = AdultsAt(res, d) - GastCountAtTime(res, d);
        if (shortfall > 0) {
            if (von.isZero()) {
                von = d;
                first = shortfall;
            }
            bis = d.addDays(1);
            // Within the run the number of free places may vary, for example 2 on one night and 1
            // on the next; diff tells the caller that the run is not uniform.
            if (shortfall != first)
                diff = true;
            result = true;
        } else if (!von.isZero()) {
            // The first full night ends the run; a later gap is found by another call, once this
            // one is filled.
            break;
        }
    }
    return result;
}

// Fewer guests than reserved adults are accepted; only a surplus fails. The check stops at the
// first such night, so the user sees one message, not one per night.
bool TBuchung::CompareGastListToResDet(const TReserv *res) const
{
    for (const TDateTime &d : Nights(res)) {
        if (AdultsAt(res, d) < GastCountAtTime(res, d)) {
            ShowMsgDlg(QStringLiteral("Die Anzahl der eingetragenen Gäste übersteigt die Anzahl, "
                                      "die in der Zimmerreservierung angegeben wurde."),
                       mtWarning, mbOK);
            return false;
        }
    }
    return true;
}

TGast *TBuchung::GetFirstGast(int KndNr) const
{
    for (const auto &g : GastList)
        if (g->KndNr == KndNr)
            return g.get();
    return nullptr;
}

// The start must match exactly, time of day included. A null res finds a stay without a room.
TGast *TBuchung::GetGast(const TReserv *res, int KndNr, const TDateTime &von) const
{
    for (const auto &g : GastList)
        if (g->Res == res && g->KndNr == KndNr && g->von == von)
            return g.get();
    return nullptr;
}

// A null res takes the stays of the whole booking. Of several stays of one customer the first in
// the list stands for them; the list keeps ownership.
QList<TGast *> TBuchung::GetUniqueGastList(const TReserv *res) const
{
    QList<TGast *> list;
    QList<int> seen;
    for (const auto &g : GastList) {
        if ((res && g->Res != res) || seen.contains(g->KndNr))
            continue;
        seen << g->KndNr;
        list << g.get();
    }
    return list;
}

// Looks at the customer's other stays in the whole booking, whatever their room. Without intersect
// a second stay is a hit even when the periods lie apart.
TGast *TBuchung::CheckForDoubleGast(const TGast *gast, bool intersect, bool showMsg) const
{
    for (const auto &g : GastList) {
        if (g.get() == gast || g->KndNr != gast->KndNr)
            continue;
        if (intersect && !IsZeitraumUeberschneidung(g->von, g->bis, gast->von, gast->bis))
            continue;
        if (showMsg)
            ShowMsgDlg(QStringLiteral("Der gleiche Gast kann sich nicht zur gleichen Zeit zweimal "
                                      "im Hotel aufhalten."),
                       mtError, mbOK);
        return g.get();
    }
    return nullptr;
}

// Places the stay provisionally, checks it there, and puts room and period back if a check fails.
// The status is touched only after success.
bool TBuchung::BindGastToRes(TReserv *res, TGast *gast)
{
    if (res->Status == resCheckedOut || res->Status == resMovedOut) {
        ShowMsgDlg(QStringLiteral("Das Zimmer ist bereits ausgecheckt."), mtError, mbOK);
        return false;
    }
    if (gast->Status == gsCheckedOut || gast->Status == gsMovedOut) {
        ShowMsgDlg(QStringLiteral("Der Gast ist bereits ausgecheckt."), mtError, mbOK);
        return false;
    }
    TDateTime von, bis;
    bool diff = false;
    // The stay itself does not take a place while it is being placed.
    TReserv *const oldRes = gast->Res;
    const TDateTime oldVon = gast->von, oldBis = gast->bis;
    gast->Res = nullptr;
    if (!GetNextGastvonbis(res, von, bis, diff)) {
        gast->Res = oldRes;
        ShowMsgDlg(QStringLiteral("Es kann kein weiterer Gast hinzugefügt werden, da die Zahl der "
                                  "Personen aus der Zimmerreservierung überschritten würde. Bitte "
                                  "ändern Sie zuvor die Zimmerreservierung."),
                   mtError, mbOK);
        return false;
    }
    // The room is set before the checks below, because CompareGastListToResDet counts only stays
    // that already point to this reservation.
    gast->Res = res;
    bool result;
    // The free run does not cover the whole reservation evenly, for example free from the 3rd in a
    // room reserved from the 1st. The run found is then only a proposal, which the dialog may
    // alter.
    if (von > res->von.dateOnly() || bis < res->bis.dateOnly() || diff) {
        gast->von = von;
        gast->bis = bis;
        const auto &dialog = BuchungContext().SetGastvonbis;
        result = dialog ? dialog(this, res, gast) : CompareGastListToResDet(res);
    } else {
        // With the whole period free, the stay takes the reservation's own times, not the bare
        // dates of the run.
        gast->von = res->von;
        gast->bis = res->bis;
        result = CompareGastListToResDet(res);
    }
    // This comes after the dialog, since the period to compare is fixed only then.
    if (result && CheckForDoubleGast(gast, true, true))
        result = false;
    if (result) {
        if ((res->Status == resCheckedIn || res->Status == resMovedIn)
            && TDateTime::Today() >= gast->von.dateOnly())
            gast->Status = gsCheckedIn;
    } else {
        gast->Res = oldRes;
        gast->von = oldVon;
        gast->bis = oldBis;
    }
    return result;
}
