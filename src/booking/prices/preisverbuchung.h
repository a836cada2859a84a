#pragma once

#include "booking/prices/preis.h"
#include "booking/prices/preisquelle.h"
#include "booking/prices/pricerulesevaluator.h"
#include "booking/prices/verbuchung.h"

#include <memory>

// Fills the parameters of a lodging stay (kind room category or room): rhythm from the price,
// combined postings, quantity from the period.
void SetLogisPreisParam(TPreisParam &Param, TPreisKenner Kenner, const QVariant &KeyValue,
                        const QString &PreisListe, double Preis, const TDateTime &von,
                        const TDateTime &bis, int anz_Erw, int anz_Kind1, int anz_Kind2,
                        const QString &Text);
void SetLeistPreisParam(TPreisParam &Param, const QVariant &KeyValue, const QString &PreisListe,
                        double Preis, const TDateTime &von, const TDateTime &bis, int Rhythmus,
                        int Menge, const TDateTime &AnreiseTag, const TDateTime &AbreiseTag,
                        const QString &Text, bool Zusammen);
void SetArrPreisParam(TPreisParam &Param, const QVariant &KeyValue, const QString &PreisListe,
                      double Preis, const TDateTime &von, const TDateTime &bis, int anz_Erw,
                      int anz_Kind1, int anz_Kind2, const TDateTime &AnreiseTag,
                      const TDateTime &AbreiseTag, const QString &Text);

// Turns one priced item into its postings: finds the price that applies (the item's own in
// the requested list, its category's there, the same two in "STANDARD", else a substitute
// from a manual amount), walks the period in the price's rhythm and prices every date on
// which the item falls due. Prices, packages and the calendar come from a source that reads
// each of them once; without one given, the engine reads the database.
class TPreisVerbuchung
{
public:
    explicit TPreisVerbuchung(TPreisQuelle *Quelle = nullptr);
    ~TPreisVerbuchung();
    TPreisVerbuchung(const TPreisVerbuchung &) = delete;
    TPreisVerbuchung &operator=(const TPreisVerbuchung &) = delete;

    TPreis Preis; // the price last walked
    TPriceRulesEvaluator PreisEval;
    QVariant LogisKeyValue; // room category of a flat package with a manual amount

    // The postings of the item; null when there is no price (after a message) or the period
    // yields none. TmpOwnText: Param.Text names a substitute price.
    TVerbuchungsListePtr CreateVerbuchungsListe(TPreisParam Param, bool TmpOwnText);
    // The postings of a package: its own price (flat), its lodging and its services, with
    // included services deducted from the lodging of the same date. Changes Param's text,
    // position flag, amount and room fields. Null for a package that does not exist.
    std::unique_ptr<TArrVerbuchung> CreateArrVerbuchungsListe(int ArrNr, TPreisParam &Param);

    static QString GetPriceReason(TPreisGrundlagen Reason) { return ::GetPriceReason(Reason); }

private:
    TVerbuchungsListePtr WalkPreis(const QString &PLName, TPreisKenner Kenner,
                                   const QVariant &KeyValue, TPreisParam &Param, bool &found);
    TVerbuchungsListePtr CreateVerbuchungen(TPreisParam &Param, const TPreis &P);
    void InitParamFromPreis(TPreisParam &Param, const TPreis &P) const;
    int GetZeitEinheitAnzahl(TZeitEinheit unit, const TPreisParam &Param) const;
    bool IsFaellig(TZeitEinheit unit, const TPreisParam &Param, const TDateTime &date) const;
    bool IsLogisFaellig(TZeitEinheit unit, const TPreisParam &Param, const TDateTime &date) const;
    bool IsLeistungFaellig(const TPreisParam &Param, const TDateTime &date) const;
    void AddVerbuchung(TVerbuchungsListe &List, const TPreisParam &Param, const TPreis &P,
                       const TDateTime &date);
    QString GetVerbuchungText(const TVerbuchung &v, const TPreisParam &Param) const;
    void ProrateMonths(TVerbuchungsListe &List, const TPreisParam &Param) const;
    bool CheckPeriod(const TPreisParam &Param);

    // What every posting of one walk shares.
    struct TWalk
    {
        bool rooms = false;
        QString objTyp;
        int wObjNr = -1, zObjNr = -1;
        QString text[2]; // posting texts, per person and flat
    };

    std::unique_ptr<TPreisQuelle> m_ownQuelle;
    TWalk m_walk;
    TPreisQuelle *m_quelle = nullptr;
    bool m_reported = false; // a message about this item was shown already
};

// The message when an item has neither a price nor a manual amount.
QString KeinPreisText();
