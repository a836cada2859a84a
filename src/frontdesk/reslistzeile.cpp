#include "frontdesk/reslistzeile.h"

#include "booking/simplepreis.h"
#include "foundation/money/money.h"


QString ResZimmerText(const TReserv &r)
{
    const QString wunsch = r.WunschObj != 0 ? QString::number(r.WunschObj) : QStringLiteral("-");
    const QString zimmer = r.ObjNr != 0 ? QString::number(r.ObjNr) : QStringLiteral("?");
    return wunsch + u'/' + zimmer;
}

int ResNaechte(const TDateTime &von, const TDateTime &bis)
{
    return int((bis.dateOnly().msecs() - von.dateOnly().msecs()) / TDateTime::MSecsPerDay);
}

QString ResTypText(TReservTyp typ)
{
    return typ == rtOption ? QStringLiteral("Option") : QStringLiteral("Fest");
}

int ResImage(const TReserv &r)
{
    switch (r.Status) {
    case resNone:
        return r.Typ == rtOption ? 13 : 0;
    case resCheckedOut:
    case resMovedOut:
        return 5;
    case resNoShow:
        return 11;
    case resOffer:
        return 12;
    case resCheckedIn:
    case resMovedIn:
        return 4;
    }
    return 0;
}

int ResStateImage(const TReserv &r)
{
    const bool von = r.ResRefVon || r.ResNrVon != 0;
    const bool zu = r.ResRefZu || r.ResNrZu != 0;
    if (von && zu)
        return 10;
    if (von)
        return 8;
    if (zu)
        return 9;
    return -1;
}

QString DatumText(const TDateTime &d)
{
    return d.isZero() ? QString() : d.date().toString(QStringLiteral("dd.MM.yyyy"));
}

QList<TResListZeile> ResListZeilen(const TReservList &list, int BuchNr, const TBuchung *Buch)
{
    QList<int> stored;
    for (const auto &r : list)
        if (r->Nr != 0)
            stored << r->Nr;
    const QHash<int, TSimplePreis> prices
        = BuchNr != 0 ? TReserv::SimplePreise(BuchNr, stored) : QHash<int, TSimplePreis>();
    QList<TResListZeile> rows;
    for (const auto &r : list) {
        TResListZeile z;
        z.Kategorie = r->ObjTyp;
        z.Zimmer = ResZimmerText(*r);
        z.Von = DatumText(r->von);
        z.Bis = DatumText(r->bis);
        z.Dauer = QString::number(ResNaechte(r->von, r->bis));
        if (const TResDetail *d = r->Details.Count() > 0 ? r->Details.Items(0) : nullptr)
            z.Pers = QStringLiteral("%1/%2/%3").arg(d->AnzErw).arg(d->AnzAK1).arg(d->AnzAK2);
        z.Status = ResTypText(r->Typ);
        std::optional<TSimplePreis> held = Buch ? SimplePreisImSpeicher(*Buch, *r) : std::nullopt;
        const TSimplePreis p = held ? *held : r->Nr != 0 ? prices.value(r->Nr) : TSimplePreis();
        const bool show = p.Simple && (!SameMoney(p.Einzel, 0) || !SameMoney(p.Gesamt, 0));
        z.Einzelpreis = show ? MoneyText(p.Einzel) : QStringLiteral("***");
        z.Gesamtpreis = show ? MoneyText(p.Gesamt) : QStringLiteral("***");
        z.Image = ResImage(*r);
        z.StateImage = ResStateImage(*r);
        rows << z;
    }
    return rows;
}

int ResZeileZuWaehlen(const TReservList &list, int SelResNr)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->Nr == SelResNr)
            return int(i);
    return int(list.size()) - 1;
}
