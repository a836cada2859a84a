#pragma once

#include "printing/reportfeed.h"

#include <QList>
#include <QPair>
#include <QString>

// The five master-data lists: customers, services, service categories, rooms and room
// categories, each every row of its table in a chosen order.
enum class TStammListe { Kunden, Leistungen, Leistungskategorien, Objekte, Objektkategorien };

struct TStammListeDef
{
    QString Name; // the dialog's class name, its object name
    QString Caption;
    QString RepTyp;
    QString Prefix;
    // Column and text of each sort choice, in the order shown.
    QList<QPair<QString, QString>> SortItems;
};

const TStammListeDef &StammListeDef(TStammListe liste);

// The customer list's filters: a country's shown name, a category's and an origin's key;
// blank: no filter.
struct TKundenFilter
{
    QString Land;
    QString Kategorie;
    QString Herkunft;
};

struct TStammListeAuswahl
{
    TStammListe Liste = TStammListe::Kunden;
    int Sortierung = 0; // index into SortItems
    bool Absteigend = false;
    TKundenFilter Filter; // customer list only
};

// The list's records: its rows in the chosen order, ties by the table's key; the customer list
// only the customers its filters pass, the chosen values bound, never part of the statement.
// "Parameter.Datum" is today.
TReportSource StammListeSource(const TStammListeAuswahl &auswahl);

// How many customers pass the filters ("Gewählte Datensätze").
int KundenAnzahl(const TKundenFilter &filter);
