/*
 * Prices one date of one item from a default amount and its rules. GetPriceEvalInfo stores the
 * parameters, rules, default amount and date in members that the matching and evaluating methods
 * read, so they work only within such a call. PrepareItem first derives which criteria the rules
 * use and which quantity and stay-length steps the item reaches. Services then take the first rule
 * that fits, while lodging adds a base price and a surcharge, each worked out once per person kind
 * if the rules name kinds. Where no rule fits, the default amount usually steps in.
 */
#include "booking/prices/pricerulesevaluator.h"

#include <algorithm>

namespace {

bool SameText(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Orders stay-length thresholds of different units; a month counts 30 days only for this.
qint64 UnitMinutes(TZeitEinheit unit)
{
    switch (unit) {
    case tuHour:
        return 60;
    case tuDay:
    case tuNow:
        return 1440;
    case tuWeek:
        return 7 * 1440;
    case tuMonth:
        return 30 * 1440;
    default:
        return 0;
    }
}

// Rounds up, so that a begun unit counts in full: 1441 minutes are 2 days of 1440. A zero or
// negative length gives 0. The divisor must be above 0.
qint64 CeilDiv(qint64 a, qint64 b)
{
    return a <= 0 ? 0 : (a + b - 1) / b;
}

} // namespace

TPriceRulesEvaluator::TPriceRulesEvaluator(const TPreisKalender *Kalender, bool PreisAngleichung,
                                           bool PersonenSumme)
    : m_kalender(Kalender), m_preisAngleichung(PreisAngleichung), m_personenSumme(PersonenSumme)
{
}

TPriceEvalInfo TPriceRulesEvaluator::GetPriceEvalInfo(const TPreisParam &Param,
                                                      const TPreisRegeln &Rules, double VGPreis,
                                                      const TDateTime &currDate)
{
    // The pointers refer to the caller's objects and have to be set before PrepareItem, whose
    // helpers read the rules and parameters through them.
    FPreisParam = &Param;
    FRules = &Rules;
    FVGPreis = VGPreis;
    FcurrDate = currDate;
    FcurrPersCount = Param.Personen();
    FPersArt.clear();
    if (Rules.isEmpty())
        return GetDefaultPrice();

    if (!m_itemValid)
        PrepareItem(Param, Rules);
    // With adjustment on, the event is looked up again for each date. Otherwise the event of the
    // stay's start applies to all dates, together with the reason saved for it.
    if (m_preisAngleichung && m_kalender) {
        FcurrEvent
            = GetCurrEvent(m_kalender->GetVeranstaltung(currDate), m_kalender->GetSaison(currDate));
    } else {
        FcurrEvent = FFixedEvent;
        FcurrReason = m_fixedReason;
    }

    switch (Param.Kenner) {
    case pkObjektTyp:
    case pkObjekt:
    case pkArrangement:
        return EvalLogisPrice();
    case pkLeistungstyp:
    case pkLeistung:
        return EvalLeistungPrice();
    default:
        return TPriceEvalInfo();
    }
}

// What depends on the item alone: the criteria of its rules, the event of its start, its
// quantity and stay-length steps.
void TPriceRulesEvaluator::PrepareItem(const TPreisParam &Param, const TPreisRegeln &Rules)
{
    m_krit = {};
    for (const TPreisRegel &r : Rules) {
        m_krit.Event = m_krit.Event || !r.Saison.isEmpty() || !r.Veranstaltung.isEmpty();
        m_krit.Dauer = m_krit.Dauer || !r.Zeiteinheit.isEmpty();
        m_krit.Personenart = m_krit.Personenart || !r.Personenart.isEmpty();
        m_krit.Menge = m_krit.Menge || r.Menge != 0;
        m_krit.Tage = m_krit.Tage || !r.Tage.isEmpty();
    }
    // Has to precede GetDauerStufe below, because rules without a unit of their own are counted in
    // this one.
    m_rhythmusEinheit = RhythmusToZeitEinheit(Param.Kenner, Param.Rhythmus);
    FFixedEvent = m_kalender
        ? GetCurrEvent(m_kalender->GetVeranstaltung(Param.von), m_kalender->GetSaison(Param.von))
        : GetCurrEvent(QString(), QString());
    // GetCurrEvent leaves its reason in FcurrReason as a side effect, and a later lookup
    // overwrites it, so it is saved right after the call.
    m_fixedReason = FcurrReason;
    FcurrMenge = GetMengenStufe(Param.Menge);
    FcurrDauer = GetDauerStufe();
    // The cached matches belong to rule positions. A new rule set makes them wrong even when the
    // event text stays the same.
    m_eventMatchValid = false;
    // Outside BeginItem and EndItem this stays false, so each call prepares the item anew.
    m_itemValid = m_itemCache;
}

// A season or event counts only if some rule names it. The event is tested last and so wins: with
// rules for both "Sommer" and "Messe", a date in both gives "Messe", but without a rule for
// "Messe" it gives "Sommer". An empty result selects the rules without season and event.
QString TPriceRulesEvaluator::GetCurrEvent(const QString &event, const QString &season)
{
    QString result;
    FcurrReason = {};
    auto hasRule = [this](auto member, const QString &name) {
        return std::any_of(FRules->begin(), FRules->end(),
                           [&](const TPreisRegel &r) { return SameText(r.*member, name); });
    };
    if (!season.isEmpty() && hasRule(&TPreisRegel::Saison, season)) {
        result = season;
        FcurrReason = {pgSaison};
    }
    if (!event.isEmpty() && hasRule(&TPreisRegel::Veranstaltung, event)) {
        result = event;
        FcurrReason = {pgVeranstaltung};
    }
    return result;
}

TPreisGrundlagen TPriceRulesEvaluator::GetCurrReason() const
{
    TPreisGrundlagen reason = m_krit.Event ? FcurrReason : TPreisGrundlagen();
    if (m_krit.Menge)
        reason |= {pgMenge};
    return reason;
}

// For lodging per person this multiplies by FcurrPersCount, which EvalPersonenarten narrows to one
// kind at a time. With a default of 50, two adults and one child give 100 and 50 in separate
// calls, which the caller adds up.
TPriceEvalInfo TPriceRulesEvaluator::GetDefaultPrice() const
{
    TPriceEvalInfo info;
    const TPreisParam &p = *FPreisParam;
    info.Pauschal = p.Pauschal;
    switch (p.Kenner) {
    case pkLeistungstyp:
    case pkLeistung:
        info.Price = p.Menge * FVGPreis;
        info.Reason = {pgVorgabePreis};
        break;
    case pkObjektTyp:
    case pkObjekt:
    case pkArrangement:
        if (p.Pauschal)
            info.Price = p.Personen() > 0 ? FVGPreis : 0;
        else
            info.Price = FVGPreis * FcurrPersCount;
        info.Reason = {pgVorgabePreis};
        break;
    default:
        break;
    }
    return info;
}

bool TPriceRulesEvaluator::MatchEvent(const TPreisRegel &r) const
{
    if (!m_krit.Event)
        return true;
    // EvalGrundpreis can switch FcurrEvent within one date, so the cache is tied to the event text
    // and not just to the item.
    if (!m_eventMatchValid || m_eventMatchFor != FcurrEvent) {
        m_eventMatch.resize(FRules->size());
        for (qsizetype i = 0; i < FRules->size(); ++i)
            m_eventMatch[i] = SameText(FRules->at(i).GetEvent(), FcurrEvent);
        m_eventMatchFor = FcurrEvent;
        m_eventMatchValid = true;
    }
    // The index is the rule's position in the list, so r must be a reference to an element of
    // FRules. A copy of a rule would give a meaningless index.
    return m_eventMatch[&r - FRules->constData()];
}

bool TPriceRulesEvaluator::MatchDauer(const TPreisRegel &r) const
{
    if (!m_krit.Dauer)
        return true;
    // Only the step reached fits, not each threshold below it. A rule without a threshold
    // therefore applies only to stays that reach no step.
    if (r.Menge != FcurrDauer.Menge)
        return false;
    // The count alone is ambiguous, since 1 week and 1 month both have the count 1.
    return FcurrDauer.Menge == 0 || RegelEinheit(r) == FcurrDauer.Einheit;
}

bool TPriceRulesEvaluator::MatchPersonen(const TPreisRegel &r) const
{
    if (!m_krit.Personenart)
        return true;
    if (r.Personenart != FPersArt)
        return false;
    // In sum mode the count must equal the number of all persons exactly. Otherwise it is compared
    // with the step in FcurrPersBereich, which the caller must have set for this kind and side.
    return m_personenSumme ? r.Anzahl == FPreisParam->Personen() : r.Anzahl == FcurrPersBereich;
}

bool TPriceRulesEvaluator::MatchMenge(const TPreisRegel &r) const
{
    return !m_krit.Menge || r.Menge == FcurrMenge;
}

bool TPriceRulesEvaluator::MatchTage(const TPreisRegel &r) const
{
    return !m_krit.Tage || r.Tage == FcurrTage;
}

// MatchMenge is left out because Menge holds the stay-length threshold in lodging rules, and
// MatchDauer checks it there.
bool TPriceRulesEvaluator::MatchAll(const TPreisRegel &r) const
{
    return MatchEvent(r) && MatchDauer(r) && MatchPersonen(r) && MatchTage(r);
}

// Gives the highest threshold the quantity reaches: with rules from 1, 10 and 50, a quantity of 12
// gives 10. The result is 0 if none is reached.
int TPriceRulesEvaluator::GetMengenStufe(int value) const
{
    int step = 0;
    for (const TPreisRegel &r : *FRules)
        if (r.Menge >= 1 && r.Menge <= value)
            step = std::max(step, r.Menge);
    return step;
}

// Base and surcharge rules have separate steps, so only rules of the requested side and kind
// count. Base rules for 1 and 2 adults give step 2 for three adults.
int TPriceRulesEvaluator::GetPersonenStufe(bool aufpreis, const QString &kind, int count) const
{
    int step = 0;
    for (const TPreisRegel &r : *FRules)
        if (r.addieren == aufpreis && SameText(r.Personenart, kind) && r.Anzahl <= count)
            step = std::max(step, r.Anzahl);
    return step;
}

// The unit a rule's stay length is counted in: its own when it names one, else the rhythm's.
TZeitEinheit TPriceRulesEvaluator::RegelEinheit(const TPreisRegel &r) const
{
    const int unit = GetZeitEinheitByBez(r.Zeiteinheit);
    if (unit >= tuHour && unit <= tuNow)
        return TZeitEinheit(unit);
    return m_rhythmusEinheit;
}

// The stay in whole units that it fills: a begun hour or day counts (an arrival at noon still
// stays the night), while a week or month counts only once its days are all stayed, so that
// one night never reaches a monthly rate. Months go by the calendar from the arrival.
int TPriceRulesEvaluator::AufenthaltIn(TZeitEinheit unit) const
{
    const TPreisParam &p = *FPreisParam;
    const qint64 minutes = GetMinutenZwischen(p.bis, p.von);
    switch (unit) {
    case tuHour:
    case tuDay:
    case tuNow:
        return int(CeilDiv(minutes, UnitMinutes(unit)));
    case tuWeek:
        // Begun days are rounded up before whole weeks are taken: 6 days and 1 hour count as 7
        // days and make 1 week, while 13 days still make only 1.
        return int(CeilDiv(minutes, UnitMinutes(tuDay)) / 7);
    case tuMonth: {
        const qint64 days = CeilDiv(minutes, UnitMinutes(tuDay));
        const QDate start = p.von.date();
        qint64 stayed = 0;
        int months = 0;
        // Each month is as long as the calendar month in which it begins. From 15 January of a
        // common year the first takes 31 days and the second 28, so 59 days make 2 months and 58
        // make 1.
        while (stayed + start.addDays(stayed).daysInMonth() <= days) {
            stayed += start.addDays(stayed).daysInMonth();
            ++months;
        }
        return months;
    }
    default:
        return 0;
    }
}

// Picks the longest threshold that the stay fills, compared in minutes across units. For 10 days
// and rules from 3 days, 1 week and 2 weeks, the last is not reached and 1 week (10080) beats 3
// days (4320).
TPriceRulesEvaluator::TDauerStufe TPriceRulesEvaluator::GetDauerStufe() const
{
    TDauerStufe step;
    qint64 best = 0;
    for (const TPreisRegel &r : *FRules) {
        if (r.Menge < 1)
            continue;
        const TZeitEinheit unit = RegelEinheit(r);
        if (r.Menge > AufenthaltIn(unit))
            continue;
        const qint64 length = qint64(r.Menge) * UnitMinutes(unit);
        // Of two equally long thresholds the first in the list stays, and MatchDauer then accepts
        // only its count and unit.
        if (step.Menge == 0 || length > best) {
            step = {r.Menge, unit};
            best = length;
        }
    }
    return step;
}

TPriceEvalInfo TPriceRulesEvaluator::EvalLeistungPrice()
{
    for (const TPreisRegel &r : *FRules) {
        if (!MatchEvent(r) || !MatchMenge(r))
            continue;
        TPriceEvalInfo info;
        // The price of the step reached applies to the whole quantity: 12 pieces at 4.00 from a
        // step of 10 cost 48.00. A flat rule ignores the quantity.
        info.Price = r.Preis * (r.Pauschal ? 1 : FPreisParam->Menge);
        info.Reason = GetCurrReason();
        info.Event = FcurrEvent;
        info.Pauschal = r.Pauschal;
        return info;
    }
    return GetDefaultPrice();
}

TPriceEvalInfo TPriceRulesEvaluator::EvalLogisPrice()
{
    TPriceEvalInfo base, extra;
    if (!m_krit.Personenart) {
        FPersArt.clear();
        base = EvalGrundpreis();
        extra = EvalAufpreis();
    } else {
        base = EvalPersonenarten(false);
        extra = EvalPersonenarten(true);
    }
    TPriceEvalInfo info;
    info.Price = base.Price + extra.Price;
    info.Reason = base.Reason | extra.Reason;
    info.Event = !base.Event.isEmpty() ? base.Event : extra.Event;
    info.Pauschal = !base.Event.isEmpty() ? base.Pauschal : extra.Pauschal;
    return info;
}

// Runs one side of the rules for each person kind and adds up the results. Count, kind and step
// are passed through members, because the matching methods read them there.
TPriceEvalInfo TPriceRulesEvaluator::EvalPersonenarten(bool aufpreis)
{
    const TPreisParam &p = *FPreisParam;
    const struct
    {
        QString kind;
        int count;
    } kinds[] = {{QStringLiteral("Erwachsener"), p.anz_Erw},
                 {QStringLiteral("Kind"), p.anz_Kind1},
                 {QStringLiteral("Kleinkind"), p.anz_Kind2}};
    TPriceEvalInfo sum;
    sum.Pauschal = true;
    bool flatDefaultCounted = false;
    for (int i = 0; i < 3; ++i) {
        FcurrPersCount = kinds[i].count;
        FPersArt = kinds[i].kind;
        // The step comes from the side being evaluated and must be set before the evaluation,
        // since MatchPersonen compares with it.
        FcurrPersBereich = GetPersonenStufe(aufpreis, FPersArt, FcurrPersCount);
        bool vonVorgabe = false;
        TPriceEvalInfo part = aufpreis ? EvalAufpreis() : EvalGrundpreis(&vonVorgabe);
        // A flat default price is the price of the whole item, not of each person kind, and
        // no price at all of a kind nobody is in.
        if (vonVorgabe && kinds[i].count == 0) {
            part.Price = 0;
        } else if (vonVorgabe && part.Pauschal) {
            // The first kind with persons carries the flat amount: a flat default of 80 for two
            // adults and one child stays 80 in total.
            if (flatDefaultCounted)
                part.Price = 0;
            flatDefaultCounted = true;
        }
        sum.Price += part.Price;
        sum.Reason |= part.Reason;
        if (i == 0)
            sum.Event = part.Event;
        sum.Pauschal = sum.Pauschal && part.Pauschal;
    }
    // Puts back the values for the item as a whole, which the next side starts from.
    FcurrPersCount = p.Personen();
    FPersArt.clear();
    return sum;
}

// Looks at the event alone, not at persons or stay length. A base rule that names the event but
// does not fit the stay still prevents the fallback to the prices without event.
bool TPriceRulesEvaluator::HasGrundregelFuerEvent(const QString &event) const
{
    return std::any_of(FRules->begin(), FRules->end(), [&](const TPreisRegel &r) {
        return !r.addieren && SameText(r.GetEvent(), event);
    });
}

TPriceEvalInfo TPriceRulesEvaluator::EvalGrundpreis(bool *vonVorgabe)
{
    for (const TPreisRegel &r : *FRules) {
        if (r.addieren || !MatchAll(r))
            continue;
        TPriceEvalInfo info;
        // If a surcharge applies, the base covers only the persons up to the step, and
        // EvalAufpreis prices the others. Three adults with a base of 50 for 2 and a surcharge of
        // 20 pay 100 + 20, but without a surcharge rule 3 * 50 = 150.
        if (r.Pauschal)
            info.Price = r.Preis;
        else if (!m_krit.Personenart)
            info.Price = r.Preis * FPreisParam->Personen();
        else if (HasAufpreisRegel())
            info.Price = r.Preis * FcurrPersBereich;
        else
            info.Price = r.Preis * FcurrPersCount;
        info.Reason = GetCurrReason();
        info.Event = FcurrEvent;
        info.Pauschal = r.Pauschal;
        return info;
    }
    // A season or event with surcharge rules only adds to the base price of other dates;
    // it does not replace that base by nothing.
    if (m_krit.Event && !FcurrEvent.isEmpty() && !HasGrundregelFuerEvent(FcurrEvent)) {
        // The repeated call runs with an empty event and so cannot come back here. The event is
        // restored afterwards because EvalAufpreis still needs it: two persons at a default of 50,
        // with only a surcharge of 10 for the event, pay 100 + 20.
        const QString event = FcurrEvent;
        const TPreisGrundlagen reason = FcurrReason;
        FcurrEvent.clear();
        FcurrReason = {};
        TPriceEvalInfo info = EvalGrundpreis(vonVorgabe);
        FcurrEvent = event;
        FcurrReason = reason;
        return info;
    }
    // When a surcharge rule fits and no base rule does, the surcharge stands alone and the default
    // amount is not added.
    if (HasAufpreisRegel())
        return TPriceEvalInfo();
    if (vonVorgabe)
        *vonVorgabe = true;
    return GetDefaultPrice();
}

TPriceEvalInfo TPriceRulesEvaluator::EvalAufpreis()
{
    for (const TPreisRegel &r : *FRules) {
        if (!r.addieren || !MatchAll(r))
            continue;
        // Only persons beyond the base step pay: four adults with base step 2 and a surcharge of
        // 20 pay 40, or 20 if it is flat. With no base rule the step is 0 and all of them pay.
        const int a = GetPersonenStufe(false, FPersArt, FcurrPersCount);
        TPriceEvalInfo info;
        if (FcurrPersCount - a < 1)
            info.Price = 0;
        else if (r.Pauschal)
            info.Price = r.Preis;
        else
            info.Price = (FcurrPersCount - a) * r.Preis;
        info.Reason = GetCurrReason();
        info.Event = FcurrEvent;
        info.Pauschal = r.Pauschal;
        return info;
    }
    return TPriceEvalInfo();
}

// Base evaluation keeps the base step in FcurrPersBereich, but surcharge rules have to be compared
// with their own. The step is swapped for the search and put back, as EvalGrundpreis multiplies by
// it afterwards.
bool TPriceRulesEvaluator::HasAufpreisRegel()
{
    const int saved = FcurrPersBereich;
    FcurrPersBereich = GetPersonenStufe(true, FPersArt, FcurrPersCount);
    const bool found = std::any_of(FRules->begin(), FRules->end(), [this](const TPreisRegel &r) {
        return r.addieren && MatchAll(r);
    });
    FcurrPersBereich = saved;
    return found;
}
