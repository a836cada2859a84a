#pragma once

#include "foundation/db/datenkorrektur.h"

#include <QList>
#include <QSqlDatabase>

// Firm reservations that still carry the offer mark: older builds confirmed an offered option
// without taking the mark away. The plan draws such a stay as not arrived and the occupancy
// statistics skip it, though it is firm.
struct TFestesAngebot
{
    int BuchNr = 0;
    int ResNr = 0;
};

// Every such reservation, cancelled ones too, by booking and reservation number.
QList<TFestesAngebot> FesteAngebote(const QSqlDatabase &cn);
// One line for each of them, as `gastrion-admin check` lists them.
QStringList FesteAngeboteEinzelheiten(const QSqlDatabase &cn);
// Takes the offer mark from all of them in one statement; the number of reservations changed
// (as a dry run: the number that carry it).
int FesteAngeboteBereinigen(const QSqlDatabase &cn,
                            TKorrekturModus modus = TKorrekturModus::Ausfuehren);
