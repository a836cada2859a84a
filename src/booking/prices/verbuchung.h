#pragma once

#include "booking/prices/zeiteinheit.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// The result of pricing one date.
struct TPriceEvalInfo
{
    double Price = 0;
    TPreisGrundlagen Reason;
    QString Event; // the season or event applied, empty when none
    bool Pauschal = false; // the amount is flat, not per person
};

// What is priced and posted.
struct TPreisParam
{
    QString PreisListe;
    TPreisKenner Kenner = pkNone;
    QVariant KeyValue;
    double Preis = 0; // a manual amount; 0 means none
    TDateTime von, bis;
    int Rhythmus = -1; // -1: the price's rhythm applies
    // Quantity of a service; for lodging and packages the walk sets the number of time units.
    int Menge = 0;
    int anz_Erw = 0, anz_Kind1 = 0, anz_Kind2 = 0;
    int Tax_Erw = 0, Tax_Kind1 = 0, Tax_Kind2 = 0; // persons liable to spa tax
    TDateTime AnreiseTag, AbreiseTag;
    QString Text; // own text for the postings
    bool Zusammen = false; // combine the postings under one parent position
    bool NullVerb = false; // post with amount 0
    bool EndPeriode = false; // post periodic charges at the end of each period
    bool Pauschal = false;
    bool PosAusweis = false; // a package shows its parts as positions of their own
    QVariant ObjTyp; // room category of the reservation (text)
    QVariant WObjNr; // wished room
    QVariant ZObjNr; // assigned room

    int Personen() const { return anz_Erw + anz_Kind1 + anz_Kind2; }
};

// One posting line: one date on which an item falls due.
struct TVerbuchung
{
    TPreisKenner Kenner = pkNone;
    QVariant KeyValue;
    QString LUBez; // the posting text
    TDateTime Zeitpunkt;
    int Anzahl = 0; // persons (lodging, packages) or 1 (services); 0 in a zero posting
    int Menge = 0; // 1 (lodging, packages, zero postings) or the quantity (services)
    double Preis = 0;
    int StKZ = 0;
    bool Pauschal = false;
    bool Netto = false;
    TPreisGrundlagen Grundlage;
    QString Event;
    // The stored price that produced it (for a category price, the category's kind and key).
    QString PreisListe;
    TPreisKenner PreisKenner = pkNone;
    QVariant PreisKeyValue;
    QString ObjTyp = QStringLiteral("-1");
    int WObjNr = -1;
    int ZObjNr = -1;
};

// The postings of one item in date order. Held by value: handing postings on copies them.
class TVerbuchungsListe : public QList<TVerbuchung>
{
};
using TVerbuchungsListePtr = std::unique_ptr<TVerbuchungsListe>;

// One posting list per service of a package, in the package's order; an entry is null when
// the service produced no list.
using TLstVerbuchungsListe = std::vector<TVerbuchungsListePtr>;

// The postings of one package: its own price (when flat), its lodging and its services.
class TArrVerbuchung
{
public:
    explicit TArrVerbuchung(int Nr)
        : ArrNr(Nr)
        , ArrVerbuchungsListe(std::make_unique<TVerbuchungsListe>())
        , LogisVerbuchungsListe(std::make_unique<TVerbuchungsListe>())
    {
    }

    int ArrNr = 0;
    bool Pauschal = false;
    TVerbuchungsListePtr ArrVerbuchungsListe; // used when flat
    TVerbuchungsListePtr LogisVerbuchungsListe; // null when the package holds no lodging
    TLstVerbuchungsListe LstVerbuchungsListe;
};

// A stay length, as the rule wizard offers it.
struct TAufenthaltsDauer
{
    int Menge = 0;
    TZeitEinheit Zeiteinheit = tuDay;
};
