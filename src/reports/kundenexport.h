#pragma once

#include "foundation/core/datetime.h"

#include <QString>
#include <QVariantMap>

// The ranges a customer export is chosen by; 0, day 0 or an empty text: no bound.
struct TKundenExportAuswahl
{
    int vonNr = 0;
    int bisNr = 0;
    QString vonName;
    QString bisName;
    QString vonPlz;
    QString bisPlz;
    TDateTime vonGeb;
    TDateTime bisGeb;
    int vonBuchAnz = 0;
    int bisBuchAnz = 0;
    TDateTime vonLastBuch;
    TDateTime bisLastBuch;
    TDateTime vonLastRes; // the arrival of the last reservation of the customer's bookings
    TDateTime bisLastRes;
    TDateTime vonLastGast; // the arrival of the customer's last stay as a guest
    TDateTime bisLastGast;
    QString Herkunft; // a key; empty or the empty GUID: no bound
    QString Kategorie;
};

// The statement of the export and its bound values: the 18 customer columns in order (the
// address format by the name the address form gives it), customers from number 2 on (number 1
// is the walk-in customer) by number. The bookings counted and the last booking date are those
// not cancelled, as are the reservations of the last reservation; each "bis" day counts whole.
// A customer without bookings, reservations or stays has no such date: a bound on it leaves
// the customer out. With
// both birthday bounds, a birthday (29 February as 28 February in other years) whose day of the
// year falls from the first to the last bound, across the turn of the year too; a span of a year
// or more holds every birthday.
struct TKundenExportStatement
{
    QString Sql;
    QVariantMap Params;
};
TKundenExportStatement KundenExportStatement(const TKundenExportAuswahl &auswahl);

// The columns the export offers, in order.
extern const QStringList KundenExportColumns;
