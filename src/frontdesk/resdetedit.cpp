#include "frontdesk/resdetedit.h"

#include "foundation/money/money.h"
#include "frontdesk/reslistzeile.h"

#include <vector>

namespace {

bool SameValues(const TResDetail &a, const TResDetail &b)
{
    return a.AnzErw == b.AnzErw && a.AnzAK1 == b.AnzAK1 && a.AnzAK2 == b.AnzAK2
        && a.PreisTyp == b.PreisTyp && a.Arrang == b.Arrang && SameMoney(a.Preis, b.Preis);
}

void Put(TResDetail &d, TResDetZeile zeile, const TResDetWert &w)
{
    switch (zeile) {
    case rdAnzErw:
        d.AnzErw = w.Zahl;
        break;
    case rdAnzAK1:
        d.AnzAK1 = w.Zahl;
        break;
    case rdAnzAK2:
        d.AnzAK2 = w.Zahl;
        break;
    case rdPreisliste:
        d.PreisTyp = w.Text;
        break;
    case rdArrangement:
        d.Arrang = w.Zahl;
        break;
    case rdPreis:
        d.Preis = w.Preis;
        d.Manuell = w.Preis != 0;
        break;
    }
}

std::vector<TResDetail> Values(const TResDetailList &list)
{
    std::vector<TResDetail> v;
    for (int i = 0; i < list.Count(); ++i) {
        TResDetail d;
        TResDetailList::CopyResDetData(*list.Items(i), d);
        v.push_back(d);
    }
    return v;
}

void Store(TResDetailList &list, const std::vector<TResDetail> &v)
{
    list.ClearResDets();
    for (const TResDetail &d : v)
        TResDetailList::CopyResDetData(d, *list.Add());
}

} // namespace

bool ResDetAendern(TReserv &r, const TDateTime &tag, TResDetZeile zeile, const TResDetWert &wert)
{
    std::vector<TResDetail> v = Values(r.Details);
    int di = -1;
    for (size_t i = 0; i < v.size() && v[i].von <= tag; ++i)
        di = int(i);
    if (di < 0)
        return false;
    const TResDetail D = v[di];
    TResDetail N = D;
    Put(N, zeile, wert);
    if (SameValues(N, D))
        return false;
    N.von = tag;
    const TDateTime next = tag.addDays(1);
    // The change covers this day only: the old values hold again from the next day, unless the
    // stay ends there or another detail starts on it.
    const bool coversNext = ResNaechte(tag, r.bis) > 1
        && !(di + 1 < int(v.size()) && v[di + 1].von <= next);
    TResDetail rest = D;
    rest.von = next;
    if (D.von < tag) {
        v.insert(v.begin() + di + 1, N);
        if (coversNext)
            v.insert(v.begin() + di + 2, rest);
    } else {
        v[di] = N;
        if (coversNext)
            v.insert(v.begin() + di + 1, rest);
    }
    Store(r.Details, v);
    return true;
}

void ResDetFortfuehren(TReserv &r, const TDateTime &tag)
{
    std::vector<TResDetail> v = Values(r.Details);
    int di = -1;
    for (size_t i = 0; i < v.size() && v[i].von <= tag; ++i)
        di = int(i);
    if (di < 0)
        return;
    v.resize(di + 1);
    Store(r.Details, v);
}

TDateTime ResDetFensterEnde(const TDateTime &aktvon, const TDateTime &bis)
{
    const TDateTime end = aktvon.addDays(7);
    return end < bis ? end : bis;
}

QString ResDetZellText(const TResDetail *d, TResDetZeile zeile, const QString &ArrangBez)
{
    if (!d)
        return QString();
    switch (zeile) {
    case rdAnzErw:
        return QString::number(d->AnzErw);
    case rdAnzAK1:
        return QString::number(d->AnzAK1);
    case rdAnzAK2:
        return QString::number(d->AnzAK2);
    case rdPreisliste:
        return d->PreisTyp;
    case rdArrangement:
        return ArrangBez;
    case rdPreis:
        return d->Preis == 0 ? QStringLiteral("AUTOM.") : MoneyText(d->Preis);
    }
    return QString();
}
