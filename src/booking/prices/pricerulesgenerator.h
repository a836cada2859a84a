#pragma once

#include "booking/prices/preisregel.h"
#include "booking/prices/verbuchung.h"
#include "booking/prices/zeiteinheit.h"

#include <QList>
#include <QStringList>

#include <optional>

// What one side of the rules (base prices or surcharges) depends on, as the rule wizard
// collected it. Seasons and events are the same for both sides.
struct TPriceRulesParams
{
    QStringList Saisons;
    QStringList Veranstaltung;
    TDynIntArray AnzErw; // adults
    TDynIntArray AnzKind1; // children of age class I
    TDynIntArray AnzKind2; // children of age class II
    QList<TAufenthaltsDauer> Aufenthaltsdauer;

    void Init(const QStringList &PSaisons, const QStringList &PVeranstaltung,
              const TDynIntArray &PAnzErw, const TDynIntArray &PAnzKind1,
              const TDynIntArray &PAnzKind2, const QList<TAufenthaltsDauer> &PAufenthaltsdauer);
};

// Builds every combination of the chosen criteria as a rule without amount, in the order the
// price matrix shows them: seasons, then events, crossed with person counts, then with stay
// lengths (lodging) or quantities (services).
class TPriceRulesGenerator
{
public:
    void Init(TPreisKenner Kenner, TPreisStatus Status, const TPriceRulesParams &GrundPreisParam,
              const TPriceRulesParams &AufPreisParam, const TDynIntArray &Mengen);
    // The new rules; none at all for the kinds that have no rules (room rates, no kind).
    std::optional<TPreisRegeln> GenerateRules() const;
    // Whether every rule has an amount above 0; an empty list is valid.
    static bool Validate(const TPreisRegeln &Rules);

private:
    TPreisRegeln GenerateRoomRules() const;
    TPreisRegeln GenerateServiceRules() const;
    TPreisRegeln AddSeasonRules() const;
    TPreisRegeln AddPersonRules(const TPreisRegeln &R) const;
    TPreisRegeln AddDurationRules(const TPreisRegeln &R) const;
    TPreisRegeln AddQuantityRules(const TPreisRegeln &R) const;

    TPreisKenner FKenner = pkNone;
    TPreisStatus FStatus;
    TPriceRulesParams FGrundPreisParam;
    TPriceRulesParams FAufPreisParam;
    TDynIntArray FMengen;
};

// Reads a list of counts such as "1;2;17;49" into the array (blanks around a count allowed, a
// trailing ";" ignored). False for a part that is no whole number of at least 1: a count of 0
// would mean "not used" in a rule. On failure the array holds the counts read before.
bool ParseAnzahlListe(const QString &text, TDynIntArray &arr);
// Whether a value occurs twice.
bool HasDoubleAnzahl(const TDynIntArray &arr);

// Length of a stay duration in whole minutes, the measure in which stays are counted; 0 for a
// unit without fixed length.
qint64 AufenthaltsDauerMinuten(const TAufenthaltsDauer &Dauer);
// Whether every duration has a count of at least 1 and a unit of fixed length, and no two are
// equally long (7 Tag(e) and 1 Woche(n) clash). An empty list is valid.
bool ValidateAufenthaltsDauern(const QList<TAufenthaltsDauer> &Dauern);
