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
    QString Herkunft; // a key; empty or the empty GUID: no bound
    QString Kategorie;
};

// The statement of the export and its bound values: the 18 customer columns in order, customers
// from number 2 on (number 1 is the walk-in customer) by number. The bookings counted and the
// last booking date are those not cancelled; the last booking's "bis" day counts whole. With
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
