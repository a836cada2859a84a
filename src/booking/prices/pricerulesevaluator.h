#pragma once

#include "booking/prices/preiskalender.h"
#include "booking/prices/preisregel.h"
#include "booking/prices/verbuchung.h"

#include <vector>

// Computes the amount of one priced date from a price's default amount and its rules: the
// season or event of the date, the number and kind of persons, the stay length and the
// quantity select the first matching rule; base rules and surcharge rules add up. Works on
// values in memory only.
class TPriceRulesEvaluator
{
public:
    // Kalender: seasons and events (none when null). PreisAngleichung: each date takes its own
    // season or event instead of the one of the stay's start. PersonenSumme: person rules
    // compare with all persons instead of those of the rule's kind.
    explicit TPriceRulesEvaluator(const TPreisKalender *Kalender = nullptr,
                                  bool PreisAngleichung = false, bool PersonenSumme = false);

    TPriceEvalInfo GetPriceEvalInfo(const TPreisParam &Param, const TPreisRegeln &Rules,
                                    double VGPreis, const TDateTime &currDate);

    void SetKalender(const TPreisKalender *Kalender) { m_kalender = Kalender; }

    // Between these two calls every evaluation is of one item (the same parameters and rules,
    // only the date changes), so that what depends on the item alone is worked out once.
    void BeginItem()
    {
        m_itemCache = true;
        m_itemValid = false;
    }
    void EndItem() { m_itemCache = m_itemValid = false; }
    void SetPreisAngleichung(bool on) { m_preisAngleichung = on; }
    void SetPersonenSumme(bool on) { m_personenSumme = on; }

private:
    // The criteria a rule set uses: any of its rules using one switches it on, so that the
    // order of the rules does not hide a criterion.
    struct TKriterien
    {
        bool Event = false;
        bool Dauer = false;
        bool Personenart = false;
        bool Menge = false;
        bool Tage = false;
    };
    // A stay-length step: the threshold and the unit it is counted in.
    struct TDauerStufe
    {
        int Menge = 0;
        TZeitEinheit Einheit = tuUndefined;
    };

    TPriceEvalInfo GetDefaultPrice() const;
    TPriceEvalInfo EvalLeistungPrice();
    TPriceEvalInfo EvalLogisPrice();
    TPriceEvalInfo EvalPersonenarten(bool aufpreis);
    TPriceEvalInfo EvalGrundpreis(bool *vonVorgabe = nullptr);
    TPriceEvalInfo EvalAufpreis();
    bool HasAufpreisRegel();
    bool HasGrundregelFuerEvent(const QString &event) const;
    QString GetCurrEvent(const QString &event, const QString &season);
    TPreisGrundlagen GetCurrReason() const;
    bool MatchEvent(const TPreisRegel &r) const;
    bool MatchDauer(const TPreisRegel &r) const;
    bool MatchPersonen(const TPreisRegel &r) const;
    bool MatchMenge(const TPreisRegel &r) const;
    bool MatchTage(const TPreisRegel &r) const;
    bool MatchAll(const TPreisRegel &r) const;
    int GetPersonenStufe(bool aufpreis, const QString &kind, int count) const;
    int GetMengenStufe(int value) const;
    TZeitEinheit RegelEinheit(const TPreisRegel &r) const;
    int AufenthaltIn(TZeitEinheit unit) const;
    TDauerStufe GetDauerStufe() const;

    const TPreisKalender *m_kalender = nullptr;
    bool m_preisAngleichung = false;
    bool m_personenSumme = false;

    const TPreisParam *FPreisParam = nullptr;
    const TPreisRegeln *FRules = nullptr;
    double FVGPreis = 0;
    TDateTime FcurrDate;
    QString FcurrEvent;
    QString FFixedEvent;
    int FcurrMenge = 0;
    TDauerStufe FcurrDauer;
    QString FcurrTage; // nothing fills rules' weekday texts; rules with one never match
    TPreisGrundlagen FcurrReason;
    int FcurrPersCount = 0;
    QString FPersArt;
    int FcurrPersBereich = 0;
    void PrepareItem(const TPreisParam &Param, const TPreisRegeln &Rules);

    TKriterien m_krit;
    TZeitEinheit m_rhythmusEinheit = tuUndefined;
    bool m_itemCache = false;
    bool m_itemValid = false;
    TPreisGrundlagen m_fixedReason;
    // Which rules name the current event, worked out once per event text.
    mutable QString m_eventMatchFor;
    mutable bool m_eventMatchValid = false;
    mutable std::vector<char> m_eventMatch;
};
