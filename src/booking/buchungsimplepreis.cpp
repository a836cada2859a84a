// Whether a reservation's room account holds one price: the booking dialog shows that price per
// night, or "***" when the amounts differ.

#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "foundation/money/money.h"

#include <optional>

namespace {
// A cancelled position and its counter-position offset each other: neither is a price the guest
// still owes.
bool CountsAsPrice(const TLeistKontoPos &p)
{
    return p.IsLive() && !p.Storniert && !p.Storno;
}

// Whether the room account holds one amount per position: Einzel that amount (0 without
// positions), Gesamt the balance.
bool SimplePreisOf(const TLeistKonto &konto, double &Einzel, double &Gesamt)
{
    Einzel = 0;
    Gesamt = konto.GetSaldo(false, false);
    std::optional<double> amount;
    bool uniform = true;
    auto take = [&](const TLeistKontoPos &p) {
        if (!CountsAsPrice(p))
            return;
        if (!amount)
            amount = p.Summe;
        else if (!SameMoney(*amount, p.Summe))
            uniform = false;
    };
    for (const auto &p : konto.PosList) {
        if (!CountsAsPrice(*p))
            continue;
        if (p->UnterPosList.empty())
            take(*p);
        for (const auto &c : p->UnterPosList)
            take(*c);
    }
    if (!uniform)
        return false;
    if (amount)
        Einzel = *amount;
    return true;
}
} // namespace

bool TReserv::IsSimplePreis(int BuchNr, double &Einzel, double &Gesamt) const
{
    Einzel = 0;
    Gesamt = 0;
    // An account set of its own: the booking's set may hold unsaved postings.
    TLeistKonten konten;
    if (!konten.LoadKonten(BuchNr, Nr, -1))
        return false;
    return SimplePreisOf(*konten.GetKonto(BuchNr, Nr, -1, 0, nullptr), Einzel, Gesamt);
}

QHash<int, TSimplePreis> TReserv::SimplePreise(int BuchNr, const QList<int> &ResNrs)
{
    QHash<int, TSimplePreis> prices;
    TLeistKonten konten;
    if (ResNrs.isEmpty() || !konten.LoadKonten(BuchNr, -1, -1))
        return prices;
    for (int nr : ResNrs) {
        TSimplePreis &p = prices[nr];
        p.Simple = SimplePreisOf(*konten.GetKonto(BuchNr, nr, -1, 0, nullptr), p.Einzel, p.Gesamt);
    }
    return prices;
}
