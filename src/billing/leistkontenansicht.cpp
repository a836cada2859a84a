/*
 * Prepares a booking's accounts for display: position rows with their sort order, balance labels,
 * the account tree and the marks on open positions. KontenBaum flattens the tree into a vector
 * whose entries name their parent by index, with the booking's main account first; StartKnoten and
 * StartImGesamtueberblick rely on that first place. Accounts are identified throughout by booking,
 * reservation, customer and sub-account number, plus the reservation object while it has no
 * number.
 */
#include "billing/leistkontenansicht.h"

#include "booking/buchung.h"
#include "foundation/money/money.h"
#include "frontdesk/reslistzeile.h"

#include <QLocale>
#include <QSet>

namespace {

QLocale Ortsformat()
{
    // Fixed to German whatever the system is set to, so that ComparePosZeilen can read back the
    // tax rates PosZeilen has formatted.
    return QLocale(QLocale::German, QLocale::Germany);
}

QString UnterKonto(int UKtoNr)
{
    return UKtoNr > 0 ? QStringLiteral(" (%1)").arg(UKtoNr) : QString();
}

const TReserv *ResOf(const TBuchung &Buchung, const TLeistKonto &Konto)
{
    // A positive number is looked up in the booking, 0 stands for a reservation not yet saved and
    // known by its object, and a negative number means no reservation.
    if (Konto.ResNr > 0)
        return Buchung.ResByNr(Konto.ResNr);
    return Konto.ResNr == 0 ? Konto.resRef : nullptr;
}

QString DatumSpalte(const TLeistKontoPos &p)
{
    // Compared as shown, so two moments that print alike give one date and not a range.
    const QString von = DatumText(p.von);
    const QString bis = DatumText(p.bis);
    return von == bis ? von : von + QStringLiteral("-") + bis;
}

} // namespace

QString GetKontoName(const TBuchung &Buchung, const TLeistKonto &Konto)
{
    QString name;
    if (Konto.KNDNr > 0) {
        name = QStringLiteral("Gast ?");
        for (const auto &g : Buchung.GastList)
            if (g->KndNr == Konto.KNDNr) {
                name = g->Name1 + QStringLiteral(", ") + g->Name2;
                break;
            }
    } else if (const TReserv *r = ResOf(Buchung, Konto)) {
        name = r->ObjTyp + QStringLiteral(" ") + QString::number(r->ObjNr);
    } else {
        name = QStringLiteral("Buchung ") + QString::number(Buchung.Nr);
    }
    return name + UnterKonto(Konto.UKtoNr);
}

std::vector<TPosZeile> PosZeilen(const TBuchung &Buchung, const TLeistKonto *Konto,
                                 bool MitAbgerechnet, double (*SteuerSatz)(int))
{
    std::vector<TPosZeile> rows;
    if (!Buchung.Konten)
        return rows;
    const QLocale loc = Ortsformat();
    for (const auto &k : Buchung.Konten->KontoList) {
        if (Konto && k.get() != Konto)
            continue;
        const QString kontoName = Konto ? QString() : GetKontoName(Buchung, *k);
        for (const auto &p : k->PosList) {
            if (!p->IsLive() || (p->Abgerechnet && !MitAbgerechnet))
                continue;
            TPosZeile z;
            z.Pos = p.get();
            z.Konto = k.get();
            // The order is relied on by ComparePosZeilen: column 0 is text, and index 2, the
            // quantity, is its fallback. Without a SteuerSatz function the rate shows as 0,0 %.
            z.Spalten = {p->Text, DatumSpalte(*p), QString::number(p->Menge),
                         loc.toString(SteuerSatz ? SteuerSatz(p->STKZ) : 0.0, 'f', 1)
                             + QStringLiteral(" %"),
                         MoneyText(p->Summe)};
            if (!Konto)
                z.Spalten << kontoName;
            rows.push_back(z);
        }
    }
    return rows;
}

int ComparePosZeilen(const QStringList &a, const QStringList &b, int Spalte)
{
    // Happens when sorting by the account name, index 5, meets rows of a single account, which
    // have only five values: they are then compared by quantity.
    if (Spalte >= a.size() || Spalte >= b.size())
        Spalte = 2;
    if (Spalte >= a.size() || Spalte >= b.size())
        return 0;
    const QString &x = a.at(Spalte);
    const QString &y = b.at(Spalte);
    if (Spalte > 0) {
        // A tax rate reads as a number without its percent sign.
        auto number = [loc = Ortsformat()](QString s, bool *ok) {
            // "19,0 %" becomes "19,0" and then 19.0; with the sign left on, the conversion would
            // fail and rates would sort as text.
            s = s.trimmed();
            if (s.endsWith(u'%'))
                s = s.chopped(1).trimmed();
            return loc.toDouble(s, ok);
        };
        bool okX = false, okY = false;
        const double nx = number(x, &okX);
        const double ny = number(y, &okY);
        // Reversed on purpose of the larger-first order: 19 against 7 gives -1, so 19 comes first.
        if (okX && okY)
            return nx > ny ? -1 : (nx < ny ? 1 : 0);
    }
    return QString::compare(x, y, Qt::CaseSensitive);
}

QString KontoSaldoText(const TLeistKonto &Konto)
{
    return QStringLiteral("Kontosaldo: ") + MoneyText(Konto.GetSaldo(true, false));
}

QString GesamtSaldoText(const TLeistKonten &Konten)
{
    return QStringLiteral("Gesamtsaldo: ") + MoneyText(Konten.GetGesamtSaldo(true, false));
}

QString AusgewaehltText(const TLeistKonten &Konten)
{
    // Differs from GesamtSaldoText only in the second flag, which narrows the sum to the
    // selection.
    return QStringLiteral("Ausgewählt: ") + MoneyText(Konten.GetGesamtSaldo(true, true));
}

namespace {

// The guests of the reservation (or those without one), each customer once, in list order.
QList<const TGast *> GaesteVon(const TBuchung &Buchung, const TReserv *Res)
{
    QList<const TGast *> out;
    // A customer can be in the guest list several times; without this check the same personal
    // accounts would appear repeatedly under one node.
    QList<int> seen;
    for (const auto &g : Buchung.GastList)
        if (g->Res == Res && !seen.contains(g->KndNr)) {
            seen << g->KndNr;
            out << g.get();
        }
    return out;
}

} // namespace

std::vector<TKontoKnoten> KontenBaum(TBuchung &Buchung)
{
    std::vector<TKontoKnoten> baum;
    if (!Buchung.Konten)
        return baum;
    TLeistKonten &konten = *Buchung.Konten;
    const int nr = Buchung.Nr;
    // Returns the new node's index for use as a parent. Indexes stay valid while the vector grows,
    // pointers to its elements would not, and a parent thus stands before its children.
    auto add = [&](TLeistKonto *k, int eltern, const TReserv *res, bool person) {
        baum.push_back({GetKontoName(Buchung, *k), k, eltern, res, person});
        return int(baum.size()) - 1;
    };
    // A person's accounts carry no reservation number, so a guest of two reservations asks for the
    // same account under both. The maximum is read once before the loop, so accounts made by
    // GetKonto do not extend it.
    auto personen = [&](const TGast *g, int eltern) {
        for (int u = 0, max = konten.GetMaxUKto(nr, -1, g->KndNr, nullptr); u <= max; ++u)
            add(konten.GetKonto(nr, -1, g->KndNr, u, nullptr), eltern, nullptr, true);
    };

    // Must stay the first node added: index 0 is the fallback of StartKnoten.
    const int root = add(konten.GetKonto(nr, -1, -1, 0, nullptr), -1, nullptr, false);
    // Starts at 1 because sub-account 0 is the root itself.
    for (int u = 1, max = konten.GetMaxUKto(nr, -1, -1, nullptr); u <= max; ++u)
        add(konten.GetKonto(nr, -1, -1, u, nullptr), root, nullptr, false);
    for (const auto &r : Buchung.ReservList) {
        // A saved reservation is keyed by its number with a null object, an unsaved one by 0 and
        // its object. ResOf and StartKnoten follow the same convention.
        const int resNr = r->Nr > 0 ? r->Nr : 0;
        const TReserv *ref = r->Nr > 0 ? nullptr : r.get();
        const QList<const TGast *> gaeste = GaesteVon(Buchung, r.get());
        for (int u = 0, max = konten.GetMaxUKto(nr, resNr, -1, ref); u <= max; ++u) {
            const int knoten = add(konten.GetKonto(nr, resNr, -1, u, ref), root, r.get(), false);
            // Guests are repeated under each sub-account of the reservation: two sub-accounts and
            // two guests with one account each give 2 + 4 = 6 nodes.
            for (const TGast *g : gaeste)
                personen(g, knoten);
        }
    }
    for (const TGast *g : GaesteVon(Buchung, nullptr))
        personen(g, root);
    return baum;
}

int KnotenVon(const std::vector<TKontoKnoten> &Baum, const TLeistKonto *Konto)
{
    // Searched from the end because an account can have several nodes, as a guest with more than
    // one stay does.
    for (int i = int(Baum.size()) - 1; i >= 0; --i)
        if (Baum[size_t(i)].Konto == Konto)
            return i;
    return -1;
}

TResBild ResBildOf(const TReserv &Res)
{
    // The status decides first; the type, option or firm, counts only while there is no status.
    switch (Res.Status) {
    case resCheckedIn:
    case resMovedIn:
        return TResBild::Eingecheckt;
    case resCheckedOut:
    case resMovedOut:
        return TResBild::Abgereist;
    case resNoShow:
        return TResBild::NoShow;
    case resOffer:
        return TResBild::Angebot;
    case resNone:
        break;
    }
    return Res.Typ == rtOption ? TResBild::Option : TResBild::Fest;
}

int StartKnoten(const std::vector<TKontoKnoten> &Baum, const TBuchung &Buchung, int SelKndNr,
                int SelResNr, const TReserv *SelResRef)
{
    if (Baum.empty() || !Buchung.Konten)
        return -1;
    // Reduces the preselection to either person or reservation and sets the other number to -1, as
    // the accounts in the tree have it.
    if (SelKndNr > 0) {
        SelResNr = -1;
        SelResRef = nullptr;
    } else if (SelResNr > 0 || SelResRef) {
        SelKndNr = -1;
    }
    // A reservation object names its account by its number once it has one, by itself before.
    if (SelResNr <= 0 && SelResRef)
        SelResNr = SelResRef->Nr > 0 ? SelResRef->Nr : 0;
    // Numbered accounts are requested without an object in KontenBaum, so the object may take part
    // only for number 0.
    const TReserv *ref = SelResNr == 0 ? SelResRef : nullptr;
    const TLeistKonten &konten = *Buchung.Konten;
    if (!konten.KontoExists(Buchung.Nr, SelResNr, SelKndNr, 0, ref))
        return 0;
    for (int i = int(Baum.size()) - 1; i >= 0; --i) {
        const TLeistKonto *k = Baum[size_t(i)].Konto;
        // Unsaved reservations all share number 0, so only the object tells two of them apart.
        if (k->BuchNr == Buchung.Nr && k->ResNr == SelResNr && k->KNDNr == SelKndNr
            && k->UKtoNr == 0 && (SelResNr != 0 || k->resRef == ref))
            return i;
    }
    return 0;
}

bool StartImGesamtueberblick(const TBuchung &Buchung, int Knoten)
{
    // Also true for -1, the answer of StartKnoten for an empty tree.
    if (Knoten <= 0)
        return true;
    // Counts customers, not stays: one guest with two stays is still one.
    QSet<int> gaeste;
    for (const auto &g : Buchung.GastList)
        gaeste.insert(g->KndNr);
    return gaeste.size() <= 1;
}

void ResZeitraum(const TReserv &Res, const TDateTime &Heute, TDateTime &von, TDateTime &bis)
{
    const TDateTime heute = Heute.dateOnly();
    const TDateTime an = Res.von.dateOnly();
    const TDateTime ab = Res.bis.dateOnly();
    // Both ends belong to the stay. For the 10th to the 14th, today the 12th gives 12 to 14, and
    // today the 20th gives 10 to 14. On the departure day both dates are equal.
    von = (an <= heute && heute <= ab) ? heute : an;
    bis = ab;
}

namespace {

template<class F> void OffeneVon(const TLeistKonto &Konto, F f)
{
    for (const auto &p : Konto.PosList)
        if (p->IsLive() && p->IsOpen())
            f(*p);
}

} // namespace

TKontoMarke KontoMarkeOf(const TLeistKonto &Konto)
{
    int offen = 0, markiert = 0;
    OffeneVon(Konto, [&](const TLeistKontoPos &p) {
        ++offen;
        if (p.Marked())
            ++markiert;
    });
    // Tested before the comparison with offen, since an account without open positions has 0 of 0
    // marked and would otherwise count as Alle.
    if (markiert == 0)
        return TKontoMarke::Keine;
    return markiert == offen ? TKontoMarke::Alle : TKontoMarke::Teils;
}

void MarkiereOffene(TLeistKonto &Konto, bool Mark)
{
    // Positions that are not live or not open keep the mark they have.
    for (const auto &p : Konto.PosList)
        if (p->IsLive() && p->IsOpen())
            p->SetMarked(Mark);
}

void KontoMarkeUmschalten(TLeistKonto &Konto)
{
    // With one of three open positions marked, the first click unmarks it and the second marks all
    // three.
    MarkiereOffene(Konto, KontoMarkeOf(Konto) == TKontoMarke::Keine);
}
