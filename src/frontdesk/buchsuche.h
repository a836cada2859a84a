#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QString>

// The booking and guest search: stays found by name of the booking's customer or of a guest,
// by room, by reservation or by booking number, within a period.

enum TSearchMode { stModeGast, stModeZimmer, stModeReservierung, stModeBuchung };

// The period: one day ("am"), from a day on ("ab"), from one day to another ("von"), or the
// whole data ("alles").
enum class TSuchZeitraum { am, ab, vonBis, alles };

struct TBuchSuche
{
    TSearchMode Mode = stModeGast;
    QString Eingabe;
    TSuchZeitraum Zeitraum = TSuchZeitraum::ab;
    TDateTime Von; // "am", "ab" and "von"
    TDateTime Bis; // "bis"
};

// One line of the result: a reservation with one of its guests (GastNr 0: none), or a booking
// without a live reservation in the period (ResNr 0). resvon and resbis are the guest's stay
// when the line has a guest, else the reservation's.
struct TBuchSearchInfo
{
    int BuchNr = 0;
    int ResNr = 0;
    int GastNr = 0;
    int MasterNr = 0;
    int ZimmerNr = 0;
    QString MName, MVorname, GName, GVorname;
    TDateTime resvon, resbis;
};
using TBuchSearchList = QList<TBuchSearchInfo>;

// Why the input cannot be searched for (the message, its dialog type in typ), empty when it
// can.
QString CheckBuchSucheEingabe(const TBuchSuche &suche, int *typ = nullptr);

// Reads the lines of the search into list (cleared first). False after a database error: the
// lines read before it stay in the list and error holds the driver's text.
bool ReadSearchResults(const TBuchSuche &suche, TBuchSearchList &list, QString *error = nullptr);

// "Name, Vorname", the separator only when both are there.
QString NameVorname(const QString &name, const QString &vorname);
