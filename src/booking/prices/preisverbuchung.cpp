/*
 * Turns a price request into dated postings. The request first goes through a price search over
 * price lists and categories, with the manual amount as the last resort; the price found then
 * fills the gaps in the request, and a walk over the period adds a posting on each date its rhythm
 * makes due. Packages run the same path once for the package, its lodging and its services, then
 * take included services out of the lodging price. The price in use, the per-walk cache and the
 * already-reported mark are members that each request overwrites, so one object handles one
 * request at a time.
 */
#include "booking/prices/preisverbuchung.h"

#include "booking/buchungcontext.h"
#include "booking/prices/preisvarianten.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/money.h"

#include <QHash>

#include <algorithm>

namespace {

// Services and service categories are due by rhythm number in IsLeistungFaellig and keep the
// quantity the caller gave, unlike stays, whose quantity is computed from the period.
bool IsLeistungKenner(TPreisKenner k)
{
    return k == pkLeistung || k == pkLeistungstyp;
}

// Rooms, room categories and packages: priced per person and counted in units of the period.
bool IsAufenthaltKenner(TPreisKenner k)
{
    return k == pkObjektTyp || k == pkObjekt || k == pkArrangement;
}

// Zero and values that do not convert to a number both count as "not set" and give none.
int IntOr(const QVariant &v, int none)
{
    const int i = v.toInt();
    return i == 0 ? none : i;
}

// A weekend is the nights of Friday and Saturday; it is charged on its first night of the stay.
bool IsWochenendeFaellig(const TDateTime &date, const TDateTime &von)
{
    // Wochentag gives 6 for Friday and 7 for Saturday. Saturday counts only when its Friday lies
    // before the stay: arriving on Friday charges Friday alone, arriving on Saturday charges that
    // Saturday.
    const int wd = Wochentag(date);
    return wd == 6 || (wd == 7 && date.addDays(-1) < von);
}

} // namespace

QString KeinPreisText()
{
    return QStringLiteral("Kein Preis zur Berechnung vorhanden !\r\nÜberprüfen Sie Ihre Preise "
                          "oder verwenden Sie die manuelle Preisvergabe.");
}

// Rhythmus -1 lets the price record supply the rhythm, and Menge is only a placeholder because
// InitParamFromPreis computes it from the period. Fields not assigned here, such as Pauschal and
// the room fields, keep what Param held before, so a reused Param carries them over.
void SetLogisPreisParam(TPreisParam &Param, TPreisKenner Kenner, const QVariant &KeyValue,
                        const QString &PreisListe, double Preis, const TDateTime &von,
                        const TDateTime &bis, int anz_Erw, int anz_Kind1, int anz_Kind2,
                        const QString &Text)
{
    Param.Kenner = Kenner;
    Param.KeyValue = KeyValue;
    Param.PreisListe = PreisListe;
    Param.Preis = Preis;
    Param.von = von;
    Param.bis = bis;
    Param.anz_Erw = anz_Erw;
    Param.anz_Kind1 = anz_Kind1;
    Param.anz_Kind2 = anz_Kind2;
    Param.Text = Text;
    Param.Rhythmus = -1;
    Param.Zusammen = true;
    Param.Menge = 0;
    Param.NullVerb = false;
}

// Here rhythm and quantity come from the caller and survive InitParamFromPreis, except that a
// rhythm of -1 is still replaced by the price's own. Arrival and departure are needed besides von
// and bis because rhythms 11 and 12 compare against them.
void SetLeistPreisParam(TPreisParam &Param, const QVariant &KeyValue, const QString &PreisListe,
                        double Preis, const TDateTime &von, const TDateTime &bis, int Rhythmus,
                        int Menge, const TDateTime &AnreiseTag, const TDateTime &AbreiseTag,
                        const QString &Text, bool Zusammen)
{
    Param.Kenner = pkLeistung;
    Param.KeyValue = KeyValue;
    Param.PreisListe = PreisListe;
    Param.Preis = Preis;
    Param.von = von;
    Param.bis = bis;
    Param.Rhythmus = Rhythmus;
    Param.Menge = Menge;
    Param.AnreiseTag = AnreiseTag;
    Param.AbreiseTag = AbreiseTag;
    Param.Text = Text;
    Param.Zusammen = Zusammen;
    Param.NullVerb = false;
}

// The kind is fixed to the package; CreateArrVerbuchungsListe switches it on copies of Param for
// the lodging and the services. Menge is left alone, since it is computed from the period later.
void SetArrPreisParam(TPreisParam &Param, const QVariant &KeyValue, const QString &PreisListe,
                      double Preis, const TDateTime &von, const TDateTime &bis, int anz_Erw,
                      int anz_Kind1, int anz_Kind2, const TDateTime &AnreiseTag,
                      const TDateTime &AbreiseTag, const QString &Text)
{
    Param.Kenner = pkArrangement;
    Param.KeyValue = KeyValue;
    Param.PreisListe = PreisListe;
    Param.Preis = Preis;
    Param.von = von;
    Param.bis = bis;
    Param.anz_Erw = anz_Erw;
    Param.anz_Kind1 = anz_Kind1;
    Param.anz_Kind2 = anz_Kind2;
    Param.AnreiseTag = AnreiseTag;
    Param.AbreiseTag = AbreiseTag;
    Param.Text = Text;
    Param.Rhythmus = -1;
    Param.Zusammen = true;
    Param.NullVerb = false;
}

// PreisEval starts without a calendar; CreateVerbuchungsListe supplies it before any price is
// evaluated. Without a source from the caller the object creates and owns a database source; a
// source passed in is only pointed to and has to outlive this object.
TPreisVerbuchung::TPreisVerbuchung(TPreisQuelle *Quelle)
    : PreisEval(nullptr, BuchungContext().Vorgaben().PREISANGLEICHUNG, PreisVarianten.PersonenSumme)
{
    if (!Quelle) {
        m_ownQuelle = std::make_unique<TDbPreisQuelle>();
        Quelle = m_ownQuelle.get();
    }
    m_quelle = Quelle;
}

TPreisVerbuchung::~TPreisVerbuchung() = default;

bool TPreisVerbuchung::CheckPeriod(const TPreisParam &Param)
{
    // An equal start and end passes, because a price charged at once needs no nights.
    if (Param.bis >= Param.von)
        return true;
    ShowMsgDlg(QStringLiteral("Der Zeitraum endet vor seinem Beginn (%1 bis %2). Es wurde nichts "
                              "gebucht.")
                   .arg(Param.von.date().toString(u"dd.MM.yyyy"),
                        Param.bis.date().toString(u"dd.MM.yyyy")),
               mtWarning, mbOK);
    return false;
}

// One step of the price search. found reports that a price record exists, not that it produced
// postings: a null result with found set must end the search, or a less specific price would be
// used in its place. A null key, as for a record without a category, is skipped.
TVerbuchungsListePtr TPreisVerbuchung::WalkPreis(const QString &PLName, TPreisKenner Kenner,
                                                 const QVariant &KeyValue, TPreisParam &Param,
                                                 bool &found)
{
    if (found || KeyValue.isNull())
        return nullptr;
    const TPreis *p = m_quelle->FindPreis(PLName, Kenner, KeyValue);
    if (!p)
        return nullptr;
    found = true;
    // CreateVerbuchungen works on the member copy, which also leaves the price used available
    // after the call.
    Preis = *p;
    return CreateVerbuchungen(Param, Preis);
}

// Searches for a price and posts it. Param is taken by value because the search fills in rhythm,
// quantity and flat flag, which must not reach the caller. Null means nothing could be posted; a
// list that is empty but not null means a price was found and no date in the period was due.
TVerbuchungsListePtr TPreisVerbuchung::CreateVerbuchungsListe(TPreisParam Param, bool TmpOwnText)
{
    // Reset for each request, or a message from an earlier one would suppress the manual price and
    // the final message of this one.
    m_reported = false;
    if (!CheckPeriod(Param))
        return nullptr;
    PreisEval.SetKalender(&m_quelle->Kalender());

    TVerbuchungsListePtr list;
    bool found = false;
    // Rooms and services can inherit from their category. The order is own price, then category
    // price, both in the requested list, and only then the same two in the standard list; so a
    // category price in the guest's list beats a room's own standard price.
    if (Param.Kenner == pkObjekt || Param.Kenner == pkLeistung) {
        const TPreisKenner katKenner = TPreisStamm::GetKategorieKenner(Param.Kenner);
        const QVariant katKey = m_quelle->KategorieKeyValue(Param.Kenner, Param.KeyValue);
        list = WalkPreis(Param.PreisListe, Param.Kenner, Param.KeyValue, Param, found);
        if (!found)
            list = WalkPreis(Param.PreisListe, katKenner, katKey, Param, found);
        if (!found)
            list = WalkPreis(StandardPreisliste, Param.Kenner, Param.KeyValue, Param, found);
        if (!found)
            list = WalkPreis(StandardPreisliste, katKenner, katKey, Param, found);
    } else {
        list = WalkPreis(Param.PreisListe, Param.Kenner, Param.KeyValue, Param, found);
        // A request that already names the standard list, in any letter case, is not looked up
        // twice.
        if (!found
            && QString::compare(Param.PreisListe, StandardPreisliste, Qt::CaseInsensitive) != 0)
            list = WalkPreis(StandardPreisliste, Param.Kenner, Param.KeyValue, Param, found);
    }
    // After a reported rhythm problem the search stops here; going on would show a second,
    // misleading message about a missing price.
    if (list || m_reported)
        return list;

    // A flat request gets through even with an amount of 0, so the services of a flat package can
    // be posted at nothing when they have no price record.
    if (Param.Preis != 0 || Param.Pauschal) {
        // A substitute price from the manual amount, with the hotel's default tax codes.
        Preis.Init();
        Preis.SetKeyValues(StandardPreisliste, Param.Kenner, Param.KeyValue);
        Preis.VGPreis = Param.Preis;
        if (Param.Kenner == pkArrangement) {
            // A manually priced package has no rhythm of its own, so it takes that of its room
            // category's price. CreateArrVerbuchungsListe sets LogisKeyValue before it asks for
            // the package price.
            if (!LogisKeyValue.isNull())
                if (const TPreis *kat
                    = m_quelle->FindPreis(Param.PreisListe, pkObjektTyp, LogisKeyValue))
                    Param.Rhythmus = kat->Rhythmus;
        } else {
            // Without a rhythm of its own the item is charged in its kind's default rhythm
            // (lodging nightly), rather than not at all.
            Preis.Rhythmus = Param.Rhythmus != -1 ? Param.Rhythmus
                                                  : TPreisStamm::GetVorgabeRythmus(Param.Kenner);
        }
        Preis.Netto = BuchungContext().Vorgaben().VGNETTO;
        const bool logis
            = Param.Kenner == pkObjektTyp || Param.Kenner == pkObjekt || Param.Kenner == pkRoomRate;
        // Packages count as services for the tax code here, although they are handled as stays
        // when postings are made.
        Preis.SteuerKZ = logis ? BuchungContext().Vorgaben().VGSTKZLOGIS : BuchungContext().Vorgaben().VGSTKZSERVICE;
        if (Param.Kenner == pkLeistung && Param.KeyValue.toInt() < -10)
            Preis.SteuerKZ = 0; // the internal spa-tax services
        Preis.Pauschal = Param.Pauschal;
        Preis.LuBez = TmpOwnText && !Param.Text.isEmpty()
            ? Param.Text
            : m_quelle->Bezeichnung(Param.Kenner, Param.KeyValue);
        list = CreateVerbuchungen(Param, Preis);
        if (list || m_reported)
            return list;
    }
    ShowMsgDlg(KeinPreisText(), mtInformation, mbCancel);
    return nullptr;
}

// Completes the request from the price. A rhythm set by the caller wins over the price's, while
// end-of-period and flat flag are always taken from the price. The quantity comes last because it
// depends on the rhythm just settled.
void TPreisVerbuchung::InitParamFromPreis(TPreisParam &Param, const TPreis &P) const
{
    if (Param.Rhythmus == -1)
        Param.Rhythmus = P.Rhythmus;
    Param.EndPeriode = P.Endperiode;
    Param.Pauschal = P.Pauschal;
    Param.Menge = GetZeitEinheitAnzahl(RhythmusToZeitEinheit(Param.Kenner, Param.Rhythmus), Param);
}

// Only stays are measured by the period; for other kinds the caller's quantity is returned
// unchanged.
int TPreisVerbuchung::GetZeitEinheitAnzahl(TZeitEinheit unit, const TPreisParam &Param) const
{
    if (!IsAufenthaltKenner(Param.Kenner))
        return Param.Menge;
    switch (unit) {
    case tuHour:
        return GetStundenZwischen(Param.bis, Param.von);
    case tuDay:
        return GetTageZwischen(Param.bis, Param.von);
    case tuWeek:
        return GetWochenZwischen(Param.bis, Param.von);
    case tuMonth:
        return GetMonateZwischen(Param.bis, Param.von);
    case tuNow:
        return 1;
    case tuWeekend: {
        int n = 0;
        // Uses the same test as the posting walk, so quantity and number of postings agree. Friday
        // to the Sunday of the following week gives 2: both Fridays count, the Saturdays after
        // them do not.
        for (TDateTime d = Param.von; d < Param.bis; d = d.addDays(1))
            n += IsWochenendeFaellig(d, Param.von) ? 1 : 0;
        return n;
    }
    default:
        return Param.Menge;
    }
}

// Walks the period from von up to but not including bis, so a stay from the 1st to the 4th is
// tested on the 1st, 2nd and 3rd. Param is completed in place before the walk, and every posting
// is built from that completed request.
TVerbuchungsListePtr TPreisVerbuchung::CreateVerbuchungen(TPreisParam &Param, const TPreis &P)
{
    InitParamFromPreis(Param, P);
    // Checked before the unit is derived: an unknown rhythm would otherwise yield an empty list
    // that looks like a valid result.
    if (!IsBekannterRhythmus(Param.Kenner, Param.Rhythmus)) {
        const QString what = P.LuBez.isEmpty() ? Param.KeyValue.toString() : P.LuBez;
        ShowMsgDlg(Param.Rhythmus == -1
                       ? QStringLiteral("Für \"%1\" ist kein Buchungsintervall festgelegt. Es "
                                        "wurde nichts gebucht.")
                             .arg(what)
                       : QStringLiteral("Den Buchungsintervall %1 gibt es für \"%2\" nicht. Es "
                                        "wurde nichts gebucht.")
                             .arg(Param.Rhythmus)
                             .arg(what),
                   mtWarning, mbOK);
        m_reported = true;
        return nullptr;
    }
    const TZeitEinheit unit = RhythmusToZeitEinheit(Param.Kenner, Param.Rhythmus);
    // An empty period has no date to walk. Only a price charged at once still posts, on von
    // itself.
    if (Param.bis <= Param.von && unit != tuNow)
        return nullptr;

    auto list = std::make_unique<TVerbuchungsListe>();
    // The room values and texts cached by AddVerbuchung belong to one request and have to be
    // cleared before its first posting.
    m_walk = {};
    PreisEval.BeginItem();
    if (unit == tuNow) {
        AddVerbuchung(*list, Param, P, Param.von);
        PreisEval.EndItem();
        return list;
    }
    // Weeks, months and weekends are also walked day by day; IsFaellig picks the dates that count.
    const qint64 step = unit == tuHour ? 3600000 : TDateTime::MSecsPerDay;
    // An upper estimate, since weekly or monthly rhythms keep far fewer dates. The cap limits only
    // the memory reserved in advance; the list can still grow beyond it.
    list->reserve(
        qsizetype(std::min<qint64>((Param.bis.msecs() - Param.von.msecs()) / step + 1, 100000)));
    for (TDateTime cur = Param.von; cur < Param.bis; cur = TDateTime::fromMSecs(cur.msecs() + step))
        if (IsFaellig(unit, Param, cur))
            AddVerbuchung(*list, Param, P, cur);
    PreisEval.EndItem();
    // Proration reads the first posting, so an empty list must not get there.
    if (PreisVarianten.qpt && unit == tuMonth && !list->isEmpty())
        ProrateMonths(*list, Param);
    return list;
}

bool TPreisVerbuchung::IsFaellig(TZeitEinheit unit, const TPreisParam &Param,
                                 const TDateTime &date) const
{
    if (IsLeistungKenner(Param.Kenner))
        return IsLeistungFaellig(Param, date);
    if (IsAufenthaltKenner(Param.Kenner))
        return IsLogisFaellig(unit, Param, date);
    // Kinds that are neither service nor stay are never due in the walk; they get a posting only
    // when charged at once, which does not ask here.
    return false;
}

// Decides by the rhythm number, not the unit, because one unit covers several rhythms, for
// instance a single weekday or the arrival day.
bool TPreisVerbuchung::IsLeistungFaellig(const TPreisParam &Param, const TDateTime &date) const
{
    const int nr = Param.Rhythmus;
    if (nr >= 1 && nr <= 3)
        return true;
    if ((nr >= 4 && nr <= 10) || (nr >= 13 && nr <= 17))
        return IsWochentagInRhythmus(nr, date);
    switch (nr) {
    case 11:
        return date == Param.AnreiseTag;
    case 12:
        // The walk ends before bis, so the departure day comes due only when bis lies after
        // AbreiseTag.
        return date == Param.AbreiseTag;
    case 18:
        return date == GetMonatsAnfang(date);
    case 19:
        return date == GetMonatsEnde(date);
    case 20:
        return date == GetMonatsMitte(date);
    default:
        return false;
    }
}

bool TPreisVerbuchung::IsLogisFaellig(TZeitEinheit unit, const TPreisParam &Param,
                                      const TDateTime &date) const
{
    // bis is the departure, so the last night charged begins one day earlier.
    const TDateTime lastNight = Param.bis.addDays(-1);
    switch (unit) {
    case tuHour:
    case tuDay:
    case tuNow:
        return true;
    case tuWeek:
        // One posting per week begun: on the weekday of the arrival, or at the end of each
        // week and on the last night.
        if (!Param.EndPeriode)
            return IsGleicherWochentag(date, Param.von);
        // For 10 nights the postings fall on the 7th and the 10th night. When the last night also
        // ends a week, both conditions meet on one date and give one posting.
        return date == lastNight || IsWochenPeriodeEnde(date, Param.von);
    case tuMonth: {
        if (!Param.EndPeriode) {
            // The arrival month is charged on the arrival day, later months on their 1st. A stay
            // from 15 March to 10 May posts on 15 March, 1 April and 1 May.
            const QDate d = date.date(), v = Param.von.date();
            if (d.year() == v.year() && d.month() == v.month())
                return date == Param.von;
            return date == GetMonatsAnfang(date);
        }
        const QDate d = date.date(), l = lastNight.date();
        // The month of the last night is charged on that night if the stay ends before the month
        // does. The stay from 15 March to 10 May then posts on 31 March, 30 April and 9 May.
        if (d.year() == l.year() && d.month() == l.month() && lastNight < GetMonatsEnde(lastNight))
            return date == lastNight;
        return date == GetMonatsEnde(date);
    }
    case tuWeekend:
        return IsWochenendeFaellig(date, Param.von);
    default:
        return false;
    }
}

void TPreisVerbuchung::AddVerbuchung(TVerbuchungsListe &List, const TPreisParam &Param,
                                     const TPreis &P, const TDateTime &date)
{
    TVerbuchung v;
    bool evaluated = false;
    TPriceEvalInfo info;
    // Parts of a flat package are posted at 0 so that they appear without adding to the package
    // price.
    if (Param.NullVerb) {
        v.Preis = 0;
        v.Menge = 1;
    } else {
        if (Param.Preis != 0) {
            // A manual price bypasses the price rules. For a service it is the price of one unit,
            // so 3 units at 5.00 give 15.00; for stays it is the price of the whole posting.
            v.Preis = Param.Kenner == pkLeistung ? Param.Menge * Param.Preis : Param.Preis;
        } else {
            info = PreisEval.GetPriceEvalInfo(Param, P.PreisRegeln, P.VGPreis, date);
            v.Preis = info.Price;
            evaluated = true;
        }
        if (IsAufenthaltKenner(Param.Kenner)) {
            v.Anzahl = Param.Personen();
            v.Menge = 1;
        } else {
            v.Anzahl = 1;
            v.Menge = Param.Menge;
        }
    }
    v.Kenner = Param.Kenner;
    v.KeyValue = Param.KeyValue;
    v.Zeitpunkt = date;
    v.LUBez = P.LuBez;
    v.StKZ = P.SteuerKZ;
    v.Netto = P.Netto;
    v.Grundlage = info.Reason;
    v.Event = info.Event;
    v.PreisListe = P.PriceListName;
    v.PreisKenner = P.Kenner;
    v.PreisKeyValue = P.KeyValue;
    // Converting the room fields once per walk is enough, as Param does not change during it.
    // Rooms and categories that are not set become -1.
    if (!m_walk.rooms) {
        // The same for every posting of the walk.
        const QString objTyp = Param.ObjTyp.toString();
        m_walk.objTyp = objTyp.isEmpty() ? QStringLiteral("-1") : objTyp;
        m_walk.wObjNr = IntOr(Param.WObjNr, -1);
        m_walk.zObjNr = IntOr(Param.ZObjNr, -1);
        m_walk.rooms = true;
    }
    v.ObjTyp = m_walk.objTyp;
    v.WObjNr = m_walk.wObjNr;
    v.ZObjNr = m_walk.zObjNr;
    // A rule may decide for itself whether its price is flat, so an evaluated price overrides the
    // flag of the request.
    v.Pauschal = evaluated ? info.Pauschal : Param.Pauschal;
    if (evaluated) {
        // The text depends on the walk's persons and the flat flag alone.
        QString &text = m_walk.text[v.Pauschal ? 1 : 0];
        // The cached text always ends in a space and so is never null once built. Anzahl and
        // Pauschal must already be set in v, because GetVerbuchungText reads them.
        if (text.isNull())
            text = P.LuBez + u' ' + GetVerbuchungText(v, Param);
        v.LUBez = text;
    }
    List.append(std::move(v));
}

// Gives the persons part of a posting text. Flat prices show only the total, such as "3 Pers. ";
// otherwise the groups are listed, and adults are called "Erw." only when children are present: 2
// adults and 1 child of the first group give " 2 Erw. 1 Kind(1) ".
QString TPreisVerbuchung::GetVerbuchungText(const TVerbuchung &v, const TPreisParam &Param) const
{
    if (IsLeistungKenner(Param.Kenner))
        return QString();
    if (v.Pauschal)
        return v.Anzahl != 0 ? QString::number(v.Anzahl) + QStringLiteral(" Pers. ") : QString();
    const bool kinder = Param.anz_Kind1 > 0 || Param.anz_Kind2 > 0;
    QString text;
    if (Param.anz_Erw > 0)
        text += u' ' + QString::number(Param.anz_Erw)
            + (kinder ? QStringLiteral(" Erw.") : QStringLiteral(" Pers."));
    if (Param.anz_Kind1 > 0)
        text += u' ' + QString::number(Param.anz_Kind1) + QStringLiteral(" Kind(1)");
    if (Param.anz_Kind2 > 0)
        text += u' ' + QString::number(Param.anz_Kind2) + QStringLiteral(" Kind(2)");
    return text + u' ';
}

// Prorates the first and the last month by days, a full month counting the days from its 1st
// to its last day. Each is the month of its posting: a service charged on the 1st of the
// month after the arrival is prorated by that month. The first month runs from the stay's
// start (not from the posting's date, which at the end of a period is the month's last day)
// and counts at least one day.
void TPreisVerbuchung::ProrateMonths(TVerbuchungsListe &List, const TPreisParam &Param) const
{
    {
        TVerbuchung &p = List.first();
        const TDateTime m1 = GetMonatsAnfang(p.Zeitpunkt), m2 = GetMonatsEnde(p.Zeitpunkt);
        // The period is cut at both ends, so a stay that begins and ends within one month is fully
        // handled here. With 20 days between start and end and 30 between m1 and m2, 300.00
        // becomes 200.00.
        const TDateTime start = Param.von > m1 ? Param.von : m1;
        const TDateTime end = Param.bis < m2 ? Param.bis : m2;
        if (start != m1 || end != m2) {
            const int days = std::max(1, GetTageZwischen(end, start));
            p.Preis = RoundMoney(double(days) / GetTageZwischen(m2, m1) * p.Preis);
        }
    }
    // A single posting is both first and last and must not be prorated twice. A later month is
    // always occupied from its 1st, so only its end can be cut.
    if (List.size() > 1) {
        TVerbuchung &q = List.last();
        const TDateTime m1 = GetMonatsAnfang(q.Zeitpunkt), m2 = GetMonatsEnde(q.Zeitpunkt);
        const TDateTime end = Param.bis < m2 ? Param.bis : m2;
        if (end != m2)
            q.Preis
                = RoundMoney(double(GetTageZwischen(end, m1)) / GetTageZwischen(m2, m1) * q.Preis);
    }
}

// Posts a package as up to three parts: the flat price, the lodging and the services. An unknown
// package gives null without a message. Param is changed for the caller too: text and PosAusweis
// are filled in, and price and room fields are cleared along the way.
std::unique_ptr<TArrVerbuchung> TPreisVerbuchung::CreateArrVerbuchungsListe(int ArrNr,
                                                                            TPreisParam &Param)
{
    const std::optional<TArrangementDaten> arr = m_quelle->Arrangement(ArrNr);
    if (!arr)
        return nullptr;
    if (!CheckPeriod(Param))
        return nullptr;
    Param.PosAusweis = arr->PosAusweis > 0;
    if (arr->PosAusweis < 1 && Param.Text.isEmpty())
        Param.Text = arr->Bez;

    auto result = std::make_unique<TArrVerbuchung>(ArrNr);
    TDateTime x = Param.bis;
    // A package with a fixed length ignores the requested end: from the 1st with Aufenthalt 3, all
    // parts run to the 4th.
    if (arr->Vorgabedauer)
        x = Param.von.addDays(arr->Aufenthalt);
    const bool flat = arr->Pauschale;
    result->Pauschal = flat;
    // Needed by the manual-price branch of CreateVerbuchungsListe, so it has to be set before the
    // package is priced below.
    if (flat && Param.Preis > 0)
        LogisKeyValue = arr->ObjTyp;

    // A part that has nights but could not be priced was reported as not posted: then the
    // package is posted not at all, rather than its other parts at a price of nothing.
    const bool hasNights = x > Param.von;
    if (flat) {
        TPreisParam copy = Param;
        copy.bis = x;
        if (auto list = CreateVerbuchungsListe(copy, false))
            result->ArrVerbuchungsListe = std::move(list);
        else if (hasNights)
            return nullptr;
    }

    if (arr->Uebernachtung) {
        TPreisParam copy = Param;
        // The lodging is priced by the package's own category if it names one, else by the
        // assigned room, else by the requested category.
        if (!arr->ObjTyp.isEmpty()) {
            copy.Kenner = pkObjektTyp;
            copy.KeyValue = arr->ObjTyp;
        } else if (Param.WObjNr.toInt() != 0) {
            copy.Kenner = pkObjekt;
            copy.KeyValue = Param.WObjNr.toInt();
        } else {
            copy.Kenner = pkObjektTyp;
            copy.KeyValue = Param.ObjTyp;
        }
        copy.bis = x;
        copy.Zusammen = true;
        // In a flat package the lodging is only shown, at price 0. Otherwise the copy still holds
        // the manual price, which then applies to the lodging.
        copy.NullVerb = flat;
        if (flat)
            copy.anz_Erw = copy.anz_Kind1 = copy.anz_Kind2 = 0;
        result->LogisVerbuchungsListe = CreateVerbuchungsListe(copy, false);
        if (!result->LogisVerbuchungsListe && hasNights)
            return nullptr;
    } else {
        result->LogisVerbuchungsListe.reset();
    }

    // Cleared only after the lodging has used them; otherwise each service would be charged the
    // manual package price and carry the room.
    Param.Preis = 0;
    Param.ObjTyp = QString();
    Param.WObjNr = -1;
    Param.ZObjNr = -1;

    const QList<TArrangementLeistung> services = m_quelle->ArrangementLeistungen(ArrNr);
    for (const TArrangementLeistung &s : services) {
        TPreisParam copy = Param;
        copy.Kenner = pkLeistung;
        copy.KeyValue = s.LstNr;
        copy.bis = x;
        copy.Pauschal = flat;
        copy.NullVerb = flat;
        copy.Rhythmus = s.Rhythmus;
        // Angleichen 0 takes the fixed quantity of the package; 1 to 7 replace it by a head count.
        // With 2 adults and one child in each group, 1 gives 4 and 5 gives 3.
        switch (s.Angleichen) {
        case 0:
            copy.Menge = s.Anzahl;
            break;
        case 1:
            copy.Menge = Param.anz_Erw + Param.anz_Kind1 + Param.anz_Kind2;
            break;
        case 2:
            copy.Menge = Param.anz_Erw;
            break;
        case 3:
            copy.Menge = Param.anz_Kind1;
            break;
        case 4:
            copy.Menge = Param.anz_Kind2;
            break;
        case 5:
            copy.Menge = Param.anz_Erw + Param.anz_Kind1;
            break;
        case 6:
            copy.Menge = Param.anz_Erw + Param.anz_Kind2;
            break;
        case 7:
            copy.Menge = Param.anz_Kind1 + Param.anz_Kind2;
            break;
        default:
            copy.Menge = 0;
            break;
        }
        TVerbuchungsListePtr list = CreateVerbuchungsListe(copy, false);
        // An included service is already part of the lodging price, so its price is moved out of
        // it: lodging at 100.00 with a service at 15.00 becomes 85.00 and 15.00, and the total
        // stays the same.
        if (list && s.Inkl >= 1 && result->LogisVerbuchungsListe) {
            TVerbuchungsListe &logis = *result->LogisVerbuchungsListe;
            QHash<qint64, qsizetype> byDate;
            // Postings are matched by their exact time. A service date without a lodging posting,
            // as with weekly lodging, reduces nothing.
            for (qsizetype i = 0; i < logis.size(); ++i)
                byDate.insert(logis.at(i).Zeitpunkt.msecs(), i);
            for (const TVerbuchung &sv : *list)
                if (auto it = byDate.constFind(sv.Zeitpunkt.msecs()); it != byDate.cend())
                    logis[*it].Preis -= sv.Preis;
        }
        // Each service adds one entry in package order, even a null one when it gave no list, so
        // readers must check entries before using them.
        result->LstVerbuchungsListe.push_back(std::move(list));
    }
    return result;
}
