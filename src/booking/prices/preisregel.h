#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One rule of a price: an amount that applies by season or event, persons, stay length or
// quantity.
class TPreisRegel
{
public:
    int FPreisRegelNr = 0; // PR_NR
    int FPreisNr = 0; // PR_PTNR
    QString Event; // display form of the season or event, as GetEventWithPrefix gives it
    QString Saison; // season short code
    QString Veranstaltung; // event name
    int Anzahl = 0; // person step
    QString Personenart; // "Erwachsener", "Kind", "Kleinkind" or empty
    int Menge = 0; // quantity step (services) or stay-length step (lodging, packages)
    QString Zeiteinheit; // time-unit text of the stay-length step, or empty
    QString Tage; // weekday text
    double Preis = 0;
    bool Pauschal = false;
    bool addieren = false; // surcharge rule

    // A copy without the two numbers.
    TPreisRegel CopyRegel() const;
    // The season when set, else the event, else empty.
    QString GetEvent() const;
    // "Saison " + season, else "V. " + event, else empty.
    QString GetEventWithPrefix() const;

    friend bool operator==(const TPreisRegel &, const TPreisRegel &) = default;
};

// What the web portal knows a rule by, written with the rule: its id, its GUID (empty: a new
// one) and its sync status.
struct TPreisRegelPortal
{
    QVariant Id;
    QString Guid;
    int Status = 1;
};

// "delete the rules of :PreisNr".
QString DeleteRulesStatement();

// The rules of one price in list order; evaluation depends on that order.
class TPreisRegeln : public QList<TPreisRegel>
{
public:
    void InitRegeln() { clear(); }
    QString GetEventWithPrefix(int Index) const { return at(Index).GetEventWithPrefix(); }
    // The wizard's order: base rules before surcharges, then event text, stay length or
    // quantity, person kind and person step.
    void SortRules();

    // Appends the stored rules of the price in rule-number order; false on a database error,
    // without a message. The caller empties the list first.
    bool LoadRegeln(int PreisNr);
    // Rewrites the price's rules in list order, numbered from 1, in one transaction; portal
    // holds each rule's portal identity, in the same order.
    [[nodiscard]] bool SaveRegeln(int PreisNr, const QList<TPreisRegelPortal> &portal) const;
    bool deleteRegeln(int PreisNr) const;
};
