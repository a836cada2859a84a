// Whether a reservation's room account holds one price: the booking dialog shows that price per
// night, or "***" when the amounts differ.

#include "booking/accounts/leistkonten.h"
#include "booking/buchung.h"
#include "booking/simplepreis.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"

#include "db/tables/LEISTKONTO.h"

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

std::optional<TSimplePreis> SimplePreisImSpeicher(const TBuchung &b, const TReserv &r)
{
    if (!b.Konten || r.Nr == 0 || !b.Konten->KontoExists(b.Nr, r.Nr, -1, 0, &r))
        return std::nullopt;
    TSimplePreis p;
    p.Simple = SimplePreisOf(*b.Konten->GetKonto(b.Nr, r.Nr, -1, 0, &r), p.Einzel, p.Gesamt);
    return p;
}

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
    namespace L = tbl::LEISTKONTO;
    // Per room account of the booking: the balance of its live positions, and the lowest and
    // highest amount of the positions that count as a price (as above: live, neither cancelled
    // nor a counter-position, a single position or a child of such a parent).
    static const QString sql = [] {
        const QString counts = QStringLiteral("%1.%2 = 0 and %1.%3 = 0");
        const QString price
            = QStringLiteral("%1 and A.%2 = 0 and (A.%3 = 0 or (%4 and P.%5 <> 1))")
                  .arg(counts.arg(QStringLiteral("A"), L::LK_STORNO, L::LK_STORNIERT),
                       L::LK_HATUNTERPOS, L::LK_OBERPOS,
                       counts.arg(QStringLiteral("P"), L::LK_STORNO, L::LK_STORNIERT),
                       L::LK_DATASTORNO);
        return QStringLiteral(
                   "select A.%1 as RESNR, sum(case when A.%2 = 0 then A.%3 else 0 end) as GESAMT, "
                   "min(case when %4 then A.%3 end) as LO, max(case when %4 then A.%3 end) as HI "
                   "from %5 A left join %5 P on P.%6 = A.%2 and A.%2 <> 0 "
                   "where A.%7 = :BUCHNR and A.%8 = -1 and A.%9 = 0 and A.%10 <> 1 "
                   "group by A.%1")
            .arg(L::LK_RESNR, L::LK_OBERPOS, L::LK_SUMME, price, L::TABLE, L::LK_POS,
                 L::LK_BUCHNR, L::LK_KNDNR, L::LK_UKTONR)
            .arg(L::LK_DATASTORNO);
    }();
    QHash<int, TSimplePreis> prices;
    if (ResNrs.isEmpty())
        return prices;
    try {
        TQuery &q = DDBasic->KeptQuery(sql);
        q.SetParam(QStringLiteral("BUCHNR"), BuchNr);
        QHash<int, TSimplePreis> found;
        for (q.Open(); !q.Eof(); q.Next()) {
            TSimplePreis p;
            p.Gesamt = RoundMoney(q.AsFloat(QStringLiteral("GESAMT")));
            const bool none = q.FieldByName(QStringLiteral("LO")).isNull();
            const double lo = none ? 0 : q.AsFloat(QStringLiteral("LO"));
            const double hi = none ? 0 : q.AsFloat(QStringLiteral("HI"));
            p.Simple = SameMoney(lo, hi);
            p.Einzel = p.Simple ? lo : 0;
            found.insert(q.AsInteger(QStringLiteral("RESNR")), p);
        }
        q.Close();
        // An account without positions holds one price: none.
        for (int nr : ResNrs)
            prices.insert(nr, found.value(nr, TSimplePreis {true, 0, 0}));
    } catch (const std::exception &) {
        return {};
    }
    return prices;
}
