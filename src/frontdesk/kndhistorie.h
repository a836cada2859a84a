#pragma once

#include "foundation/core/datetime.h"

#include <QDate>
#include <QList>
#include <QString>

// The stays of one address, as customer of its own bookings (one line per reservation, with
// its lodging revenue) and as guest in other customers' bookings (no revenue), and their sums.
// Every reservation's revenue counts once, every night once: a reservation's nights run from
// each detail's start to the next detail's start or the departure, times that detail's persons.
// Dates compare as days.
struct THistZeile
{
    int BuchNr = 0;
    TDateTime Von, Bis;
    int Zimmer = 0;
    QString Kat;
    double Preis = 0; // average lodging position
    double Gesamt = 0; // lodging revenue of the reservation
};

struct THistSummen
{
    int Buchungen = 0;
    int Uebernachtungen = 0;
    QDate NaechsteBuchung; // null: none
    QDate LetzteBuchung;
    double Gesamt = 0;
    double Letzte12Monate = 0;
    double Vorjahr = 0;
    double AktuellesJahr = 0;
};

class TKndHistorie
{
public:
    // Reads the stays of the address with three statements, whatever their number; today
    // decides the next and last stay and the periods of the sums. Lines are ordered by arrival,
    // the latest first, then by room.
    void Load(int KndNr, const QDate &Heute);

    QList<THistZeile> Zeilen;
    THistSummen Summen;
};
