#pragma once

#include "foundation/money/money.h"
#include "reports/listrecords.h"

#include <QHash>
#include <QList>
#include <QString>

// Which revenue a revenue list counts: lodging is a posting of kind 1, 2, 3 or 5, or a service
// (kind 0) posted for a package (its LK_REF not -1); service is every other posting.
enum class TStatUmsatzArt { Gesamt, Logis, Service };

// The condition that a LEISTKONTO row (its alias given) is lodging.
QString StatLogisBedingung(const QString &alias);
// Whether a posting of that kind and reference is lodging.
bool StatIstLogis(int lstArt, int ref);

// The booking and customer filters of the revenue lists: the chosen GUIDs as braced text;
// empty: no filter.
struct TStatHerkunft
{
    QString BuchKategorie;
    QString BuchHerkunft;
    QString KndKategorie;
    QString KndHerkunft;

    // " and ..." for each chosen filter on the booking (alias buch) and the customer (alias
    // knd), with its value bound.
    QString Where(const QString &buch, const QString &knd,
                  QHash<QString, QVariant> &bindings) const;
};

// The entries a filter offers, as (GUID, name) in the order of the names: booking categories,
// booking origins, customer categories, customer origins.
enum class TStatHerkunftArt { BuchKategorie, BuchHerkunft, KndKategorie, KndHerkunft };
QList<QPair<QString, QString>> StatHerkunftEintraege(TStatHerkunftArt art);

// What a revenue list hands its layout only: the basis buttons and the shown texts of the
// chosen filters.
struct TStatUmsatzAnzeige
{
    bool Brutto = true;
    bool Netto = false;
    bool MwSt = false;
    QString BuchKategorie;
    QString BuchHerkunft;
    QString KndKategorie;
    QString KndHerkunft;
};

// Adds "Parameter.Brutto", ".Netto", ".MwSt" and the variables "Filter.LogisUmsatz",
// "Filter.ServiceUmsatz", "Filter.BuchHerkunft", "Filter.BuchKategorie", "Filter.KndHerkunft",
// "Filter.KndKategorie".
void StatUmsatzVariablen(TReportSource &source, TStatUmsatzArt art,
                         const TStatUmsatzAnzeige &anzeige);

// Net, VAT and gross of posted or invoiced amounts.
struct TStatBetrag
{
    double Netto = 0;
    double MwSt = 0;
    double Brutto = 0;

    // An amount by its net flag at a rate in percent.
    static TStatBetrag Of(double summe, bool netto, double satz);
    // Each of the three rounded to cents, halves away from zero.
    TStatBetrag Gerundet() const;
};

// Net, VAT and gross of several amounts added up, each a TMoneySum.
struct TStatSumme
{
    TMoneySum Netto;
    TMoneySum MwSt;
    TMoneySum Brutto;

    TStatSumme &operator+=(const TStatBetrag &b)
    {
        Netto += b.Netto;
        MwSt += b.MwSt;
        Brutto += b.Brutto;
        return *this;
    }
    // Each of the three in the money rounding: a sum of amounts already in cents.
    TStatBetrag Value() const { return {Netto.Value(), MwSt.Value(), Brutto.Value()}; }
    // Each of the three rounded to cents, halves away from zero: a sum of unrounded shares.
    TStatBetrag Gerundet() const
    {
        return {Netto.ValueAwayFromZero(), MwSt.ValueAwayFromZero(), Brutto.ValueAwayFromZero()};
    }
};
