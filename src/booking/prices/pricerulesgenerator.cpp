/*
 * Builds the rule combinations for a price in stages, each taking the list of the stage before and
 * returning a new one multiplied by its own criterion. Init has to supply kind, status flags and
 * choices before GenerateRules is called. The flags decide which stages run, and addieren
 * separates surcharge rules from base rules. The free functions at the end read and check the
 * counts and stay lengths that such rules are made of.
 */
#include "booking/prices/pricerulesgenerator.h"

#include <QSet>

#include <cmath>

namespace {

const QString Erwachsener = QStringLiteral("Erwachsener");
const QString Kind = QStringLiteral("Kind");
const QString Kleinkind = QStringLiteral("Kleinkind");

QString ZeitEinheitName(TZeitEinheit unit)
{
    const QStringList &texts = ZeitEinheitTexte();
    // The unit's value is the index into the text list, so both must keep the same order.
    if (unit >= tuHour && unit < tuWeekend)
        return texts.at(unit);
    return texts.last(); // "undefiniert"
}

TPreisRegel NewRule(const QString &Saison, const QString &Veranstaltung, bool addieren)
{
    TPreisRegel r;
    r.Saison = Saison;
    r.Veranstaltung = Veranstaltung;
    // Taken from the rule itself, so season and event have to be set first.
    r.Event = r.GetEventWithPrefix();
    r.addieren = addieren;
    return r;
}

// A rule of the given side that keeps season, event and persons of its model.
TPreisRegel CopyCriteria(const TPreisRegel &from, bool addieren)
{
    TPreisRegel r = NewRule(from.Saison, from.Veranstaltung, addieren);
    r.Anzahl = from.Anzahl;
    r.Personenart = from.Personenart;
    return r;
}

// Adds one rule per count and model rule: two seasons and the counts 1 and 2 give four. Only
// season and event are taken over, while the side comes from the argument, so base season rules
// also serve as models for surcharges. An empty model list still gives one rule per count, but
// without counts nothing is added.
void CrossPersonCounts(const TPreisRegeln &R, const TDynIntArray &counts, const QString &kind,
                       bool addieren, TPreisRegeln &out)
{
    for (int count : counts) {
        if (R.isEmpty()) {
            TPreisRegel r = NewRule({}, {}, addieren);
            r.Anzahl = count;
            r.Personenart = kind;
            out.append(r);
            continue;
        }
        for (const TPreisRegel &from : R) {
            TPreisRegel r = NewRule(from.Saison, from.Veranstaltung, addieren);
            r.Anzahl = count;
            r.Personenart = kind;
            out.append(r);
        }
    }
}

void CrossDurations(const TPreisRegeln &R, const QList<TAufenthaltsDauer> &D, bool addieren,
                    bool onlyOwnSide, TPreisRegeln &out)
{
    // After the person stage the list holds both sides, and each may be crossed only with its own
    // durations. Without that stage it holds just season rules marked as base, which both sides
    // then use as models.
    auto crossed = [&](const TPreisRegel &from) { return !onlyOwnSide || from.addieren == addieren; };
    if (R.isEmpty()) {
        for (const TAufenthaltsDauer &d : D) {
            TPreisRegel r = NewRule({}, {}, addieren);
            r.Menge = d.Menge;
            r.Zeiteinheit = ZeitEinheitName(d.Zeiteinheit);
            out.append(r);
        }
        return;
    }
    // A side without durations keeps the rules it already has instead of losing them. Season rules
    // are marked as base, so they are not turned into surcharges here.
    if (D.isEmpty()) {
        for (const TPreisRegel &from : R)
            if (from.addieren == addieren)
                out.append(CopyCriteria(from, addieren));
        return;
    }
    for (const TAufenthaltsDauer &d : D) {
        for (const TPreisRegel &from : R) {
            if (!crossed(from))
                continue;
            TPreisRegel r = CopyCriteria(from, addieren);
            r.Menge = d.Menge;
            r.Zeiteinheit = ZeitEinheitName(d.Zeiteinheit);
            out.append(r);
        }
    }
}

} // namespace

void TPriceRulesParams::Init(const QStringList &PSaisons, const QStringList &PVeranstaltung,
                             const TDynIntArray &PAnzErw, const TDynIntArray &PAnzKind1,
                             const TDynIntArray &PAnzKind2,
                             const QList<TAufenthaltsDauer> &PAufenthaltsdauer)
{
    Saisons = PSaisons;
    Veranstaltung = PVeranstaltung;
    AnzErw = PAnzErw;
    AnzKind1 = PAnzKind1;
    AnzKind2 = PAnzKind2;
    Aufenthaltsdauer = PAufenthaltsdauer;
}

void TPriceRulesGenerator::Init(TPreisKenner Kenner, TPreisStatus Status,
                                const TPriceRulesParams &GrundPreisParam,
                                const TPriceRulesParams &AufPreisParam, const TDynIntArray &Mengen)
{
    FKenner = Kenner;
    FStatus = Status;
    FGrundPreisParam = GrundPreisParam;
    FAufPreisParam = AufPreisParam;
    FMengen = Mengen;
}

// An empty list and no value differ: the first is a valid result without rules, the second means
// that the kind cannot have any.
std::optional<TPreisRegeln> TPriceRulesGenerator::GenerateRules() const
{
    switch (FKenner) {
    case pkKunde:
        return TPreisRegeln();
    case pkLeistungstyp:
    case pkLeistung:
        return GenerateServiceRules();
    case pkObjektTyp:
    case pkObjekt:
    case pkArrangement:
        return GenerateRoomRules();
    case pkAll:
    case pkNone:
    case pkRoomRate:
        break;
    }
    return std::nullopt;
}

// The order of the stages matters. The person stage copies only season and event, so it would drop
// durations set earlier, while the duration stage keeps the persons.
TPreisRegeln TPriceRulesGenerator::GenerateRoomRules() const
{
    TPreisRegeln rules;
    if (FStatus & stSaison)
        rules = AddSeasonRules();
    if (FStatus & stPersonen)
        rules = AddPersonRules(rules);
    if (FStatus & stDauer)
        rules = AddDurationRules(rules);
    return rules;
}

TPreisRegeln TPriceRulesGenerator::GenerateServiceRules() const
{
    TPreisRegeln rules;
    if (FStatus & stSaison)
        rules = AddSeasonRules();
    if (FStatus & stMenge)
        rules = AddQuantityRules(rules);
    return rules;
}

// Creates base rules only. The later stages derive the surcharge rules from them, which is why the
// seasons of the surcharge parameters are not read.
TPreisRegeln TPriceRulesGenerator::AddSeasonRules() const
{
    TPreisRegeln out;
    for (const QString &s : FGrundPreisParam.Saisons)
        out.append(NewRule(s, {}, false));
    for (const QString &v : FGrundPreisParam.Veranstaltung)
        out.append(NewRule({}, v, false));
    return out;
}

TPreisRegeln TPriceRulesGenerator::AddPersonRules(const TPreisRegeln &R) const
{
    TPreisRegeln out;
    CrossPersonCounts(R, FGrundPreisParam.AnzErw, Erwachsener, false, out);
    CrossPersonCounts(R, FGrundPreisParam.AnzKind1, Kind, false, out);
    CrossPersonCounts(R, FGrundPreisParam.AnzKind2, Kleinkind, false, out);
    CrossPersonCounts(R, FAufPreisParam.AnzErw, Erwachsener, true, out);
    CrossPersonCounts(R, FAufPreisParam.AnzKind1, Kind, true, out);
    CrossPersonCounts(R, FAufPreisParam.AnzKind2, Kleinkind, true, out);
    return out;
}

TPreisRegeln TPriceRulesGenerator::AddDurationRules(const TPreisRegeln &R) const
{
    // Tells CrossDurations whether the list already holds separate rules for both sides.
    const bool persons = FStatus.testFlag(stPersonen);
    TPreisRegeln out;
    CrossDurations(R, FGrundPreisParam.Aufenthaltsdauer, false, persons, out);
    CrossDurations(R, FAufPreisParam.Aufenthaltsdauer, true, persons, out);
    return out;
}

TPreisRegeln TPriceRulesGenerator::AddQuantityRules(const TPreisRegeln &R) const
{
    TPreisRegeln out;
    if (R.isEmpty()) {
        for (int m : FMengen) {
            TPreisRegel r = NewRule({}, {}, false);
            r.Menge = m;
            out.append(r);
        }
        return out;
    }
    // The quantities of one season stay together here, whereas the person and duration stages go
    // through all models for one value before the next. Without quantities the result is empty.
    for (const TPreisRegel &from : R) {
        for (int m : FMengen) {
            TPreisRegel r = NewRule(from.Saison, from.Veranstaltung, false);
            r.Menge = m;
            out.append(r);
        }
    }
    return out;
}

bool TPriceRulesGenerator::Validate(const TPreisRegeln &Rules)
{
    // Written as a negation so that an amount that is not a number fails too; a test for <= 0
    // would let it pass.
    for (const TPreisRegel &r : Rules)
        if (!(r.Preis > 0))
            return false;
    return true;
}

bool ParseAnzahlListe(const QString &text, TDynIntArray &arr)
{
    // Cleared first, so an empty text succeeds with an empty array, while "1;;2" fails and leaves
    // just the 1.
    arr.clear();
    QStringList parts = text.split(QLatin1Char(';'));
    // "1;2;" ends with an empty part that means nothing; an empty part elsewhere is an error.
    if (!parts.isEmpty() && parts.last().trimmed().isEmpty())
        parts.removeLast();
    for (const QString &part : std::as_const(parts)) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok || value < 1)
            return false;
        arr.append(value);
    }
    return true;
}

// Stops at the first repeated value, as at the second 2 in 2, 5, 2. An empty array has none.
bool HasDoubleAnzahl(const TDynIntArray &arr)
{
    QSet<int> seen;
    for (int v : arr) {
        if (seen.contains(v))
            return true;
        seen.insert(v);
    }
    return false;
}

qint64 AufenthaltsDauerMinuten(const TAufenthaltsDauer &Dauer)
{
    const double tage = GetZeitEinheitTage(Dauer.Zeiteinheit);
    if (tage <= 0)
        return 0;
    // Rounding to whole minutes comes before multiplying, so that the inexact day fraction of a
    // short unit does not grow with the count. The 64-bit product leaves room for large counts.
    return qint64(Dauer.Menge) * qint64(std::llround(tage * 24 * 60));
}

bool ValidateAufenthaltsDauern(const QList<TAufenthaltsDauer> &Dauern)
{
    QSet<qint64> seen;
    for (const TAufenthaltsDauer &d : Dauern) {
        const qint64 minutes = AufenthaltsDauerMinuten(d);
        // Durations are compared by length, not by text, so 24 hours and 1 day clash at 1440
        // minutes. The price evaluation keeps only the first of two equally long steps, and rules
        // for the second would never apply.
        if (d.Menge < 1 || minutes <= 0 || seen.contains(minutes))
            return false;
        seen.insert(minutes);
    }
    return true;
}
