/*
 * Builds the guest tree as a fresh copy of what a booking holds and carries out the guest changes
 * on the booking itself; the tree is never edited. GastBaum lays out one node per reservation and
 * then hangs the guests in, while GastAufnehmen, GastVerschieben and KundeAlsErsterGast place a
 * stay through the booking's own binding and double-guest check. Nodes carry plain pointers to the
 * booking's reservations and guests, so a tree must be built anew once either list has changed.
 */
#include "frontdesk/gastbaum.h"

#include "booking/accounts/leistkonten.h"
#include "booking/buchungcontext.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/messages/msgdlg.h"
#include "frontdesk/reslistzeile.h"

#include "db/tables/KND.h"

#include <algorithm>

namespace {
namespace K = tbl::KND;

// A status without a case of its own gets image 4, so a newly added status shows like an ordinary
// reservation until it is named here.
int ResKnotenImage(const TReserv &r)
{
    switch (r.Status) {
    case resNone:
        return 0;
    case resCheckedOut:
    case resMovedOut:
        return 5;
    case resNoShow:
        return 11;
    default:
        return 4;
    }
}

TGastKnoten GastKnoten(const TBuchung &b, TGast *g)
{
    TGastKnoten n;
    n.Art = TGastKnoten::akGast;
    n.Gast = g;
    n.Res = g->Res;
    n.Text = GastKnotenText(*g);
    // Checked out is asked before checked in, so a guest for whom both hold shows 7.
    n.Image = b.IsGastCheckedOut(g->Res, g) ? 7 : b.IsGastCheckedIn(g->Res, g) ? 6 : 1;
    return n;
}

} // namespace

QString ResKnotenText(const TReserv &r)
{
    // Object number 0 means that no room is set yet: the text then reads like "DZ (?) vom ... bis
    // ...".
    const QString zimmer = r.ObjNr != 0 ? QString::number(r.ObjNr) : QStringLiteral("?");
    return QStringLiteral("%1 (%2) vom %3 bis %4")
        .arg(r.ObjTyp, zimmer, DatumText(r.von), DatumText(r.bis));
}

QString GastKnotenText(const TGast &g)
{
    QString text = g.Name1;
    if (!g.Name2.isEmpty())
        text += QStringLiteral(", ") + g.Name2;
    // Only dates that differ from the reservation's are shown: in a reservation from the 1st to
    // the 5th, a guest from the 3rd to the 5th gets " ab" with the 3rd and no " bis". Without a
    // reservation there is nothing to compare with.
    if (g.Res) {
        if (g.von != g.Res->von)
            text += QStringLiteral(" ab ") + DatumText(g.von);
        if (g.bis != g.Res->bis)
            text += QStringLiteral(" bis ") + DatumText(g.bis);
    }
    return text;
}

QList<TGastKnoten> GastBaum(const TBuchung &b)
{
    QList<TGastKnoten> tree;
    TGastKnoten first;
    first.Text = kUnzugeordnet;
    first.Image = 2;
    // The unassigned node goes in first, even when it stays empty, because the guest loop below
    // counts on it at index 0.
    tree << first;
    for (const auto &r : b.ReservList) {
        TGastKnoten n;
        n.Art = TGastKnoten::akReservierung;
        n.Res = r.get();
        n.Text = ResKnotenText(*r);
        n.Image = ResKnotenImage(*r);
        n.StateImage = ResStateImage(*r);
        for (int i = 0; i < r->Details.GetMaxAnzErw(); ++i) {
            TGastKnoten slot;
            slot.Art = TGastKnoten::akPlatz;
            slot.Res = r.get();
            slot.Text = kUnbekannterGast;
            slot.Image = 3;
            n.Kinder << slot;
        }
        tree << n;
    }
    for (const auto &g : b.GastList) {
        TGastKnoten *parent = &tree.first();
        if (g->Res) {
            const int i = b.IndexOfRes(g->Res);
            if (i < 0)
                continue;
            // Reservation i stands at tree index i + 1, behind the unassigned node. The pointer
            // holds because the top level of the tree no longer grows in this loop.
            parent = &tree[i + 1];
        }
        // Putting a guest in a slot turns its kind from akPlatz to akGast, so the next search
        // passes it. With two slots and three guests the third finds none and is appended; the
        // unassigned node has no slots, so its guests are appended too.
        auto slot = std::find_if(parent->Kinder.begin(), parent->Kinder.end(),
                                 [](const TGastKnoten &k) { return k.Art == TGastKnoten::akPlatz; });
        if (slot != parent->Kinder.end())
            *slot = GastKnoten(b, g.get());
        else
            parent->Kinder << GastKnoten(b, g.get());
    }
    return tree;
}

// Reads the values knd holds at the moment and loads nothing, so the address must be loaded
// before.
TGastAdresse GastAdresseAus(TDDAccess &knd)
{
    TGastAdresse a;
    auto &v = knd.FieldValues;
    a.KndNr = v.GetValue(K::KND_NR).toInt();
    a.KndTyp = v.GetValue(K::KND_TYP).toInt();
    a.Name1 = v.GetValue(K::KND_NAME1).toString();
    a.Name2 = v.GetValue(K::KND_NAME2).toString();
    a.Strasse = v.GetValue(K::KND_STRASSE).toString();
    a.HausNr = v.GetValue(K::KND_HAUSNR).toString();
    a.Plz = v.GetValue(K::KND_PLZ).toString();
    a.Ort = v.GetValue(K::KND_ORT).toString();
    a.Land = v.GetValue(K::KND_LAND).toString();
    a.Blacklist = v.GetValue(K::KND_BLACKLIST).toInt() != 0;
    return a;
}

namespace {
// KndNr is left alone: a new stay gets it from GastAufnehmen, and an existing one was found by it.
// Blacklist has no place in the stay.
void TakeAddress(TGast &g, const TGastAdresse &a)
{
    g.KndTyp = a.KndTyp;
    g.Name1 = a.Name1;
    g.Name2 = a.Name2;
    g.Strasse = a.Strasse;
    g.HausNr = a.HausNr;
    g.Plz = a.Plz;
    g.Ort = a.Ort;
    g.Land = a.Land;
}

// Erasing the list entry gives up the booking's hold on the stay, so g must not be used
// afterwards.
void Remove(TBuchung &b, TGast *g)
{
    const int i = b.IndexOfGast(g);
    if (i >= 0)
        b.GastList.erase(b.GastList.begin() + i);
}
} // namespace

TGast *GastAufnehmen(TBuchung &b, const TGastAdresse &a, TReserv *ziel, bool CheckDouble)
{
    auto stay = std::make_unique<TGast>();
    stay->KndNr = a.KndNr;
    TakeAddress(*stay, a);
    stay->BeSteuer = BuchungContext().Vorgaben().BETTENSTEUER;
    b.GastList.push_back(std::move(stay));
    // The move has emptied the local pointer, so the stay is now reached through the list. With a
    // target, CheckDouble plays no part; with neither target nor CheckDouble the stay is accepted
    // unchecked.
    TGast *g = b.GastList.back().get();
    const bool placed = ziel ? b.BindGastToRes(ziel, g)
                             : !(CheckDouble && b.CheckForDoubleGast(g, true, true));
    if (!placed) {
        Remove(b, g);
        return nullptr;
    }
    return g;
}

bool GastVerschieben(TBuchung &b, TGast *gast, TReserv *ziel)
{
    if (gast->Status == gsCheckedOut || gast->Status == gsMovedOut) {
        ShowMsgDlg(QStringLiteral("Der Gast ist bereits aus diesem Zimmer ausgecheckt und kann "
                                  "daher nicht verschoben werden."),
                   mtInformation, mbOK);
        return false;
    }
    if (ziel)
        return b.BindGastToRes(ziel, gast);
    // The guest is first made unassigned, without reservation and dates, and checked in that
    // state. The three old values are kept because a refusal must put them back.
    TReserv *const res = gast->Res;
    const TDateTime von = gast->von, bis = gast->bis;
    gast->Res = nullptr;
    gast->von = gast->bis = TDateTime();
    if (b.CheckForDoubleGast(gast, true, true)) {
        gast->Res = res;
        gast->von = von;
        gast->bis = bis;
        return false;
    }
    return true;
}

bool GastEntfernbar(TBuchung &b, const TGast &gast)
{
    if (b.CheckForDoubleGast(&gast, false, false))
        return true;
    // Accounts once loaded stay with the booking for later calls. A booking with number 0 has
    // nothing stored and starts with an empty set; after a failed load Konten stays unset, so the
    // next call tries again.
    if (!b.Konten) {
        auto konten = std::make_unique<TLeistKonten>();
        if (b.Nr != 0 && !konten->LoadKonten(b.Nr, -1, -1))
            return false;
        b.Konten = std::move(konten);
    }
    // n is the highest sub-account number, not a count, hence the inclusive loop. Numbers may have
    // gaps: with sub-accounts 0 and 2, number 1 is skipped before GetKonto is asked for it.
    const int n = b.Konten->GetMaxUKto(b.Nr, -1, gast.KndNr, nullptr);
    for (int u = 0; u <= n; ++u) {
        if (!b.Konten->KontoExists(b.Nr, -1, gast.KndNr, u, nullptr))
            continue;
        if (!b.Konten->GetKonto(b.Nr, -1, gast.KndNr, u, nullptr)->IsKontoEmpty()) {
            ShowMsgDlg(QStringLiteral("Der Gast kann nicht aus der Buchung entfernt werden, da "
                                      "bereits Leistungen auf das Gastkonto gebucht wurden."),
                       mtInformation, mbOK);
            return false;
        }
    }
    return true;
}

TGast *KundeAlsErsterGast(TBuchung &b, const TGastAdresse &kunde)
{
    // The size test also guarantees that front() below has an element.
    if (kunde.KndTyp != 0 || !b.GastList.empty() || b.ReservList.size() != 1)
        return nullptr;
    return GastAufnehmen(b, kunde, b.ReservList.front().get(), false);
}

bool GastKundeAktualisieren(TBuchung &b, const TGastAdresse &kunde)
{
    bool any = false;
    // The loop goes on after a hit, since one customer can have several stays in the booking.
    // Their dates, status and reservation are untouched.
    for (const auto &g : b.GastList) {
        if (g->KndNr != kunde.KndNr)
            continue;
        TakeAddress(*g, kunde);
        any = true;
    }
    return any;
}
