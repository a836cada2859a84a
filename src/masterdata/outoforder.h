#pragma once

#include "foundation/core/datetime.h"

#include <QString>

// The rules of an out-of-order block (OUTOFORDER): a room is out of service from Von to Bis,
// both bounds included, so a block that begins when another of the same room ends overlaps it.
namespace OutOfOrder {

// Why a block cannot be stored (no room, no begin or end, an end not after its begin, another
// block of the room in the span; ownNr: the block's own number, 0 for a new one); empty when it
// can.
QString CheckBlock(int ObjNr, const TDateTime &Von, const TDateTime &Bis, int ownNr);
// The number of another block of the room that overlaps the span; 0 when none does.
int FindUeberschneidung(int ObjNr, const TDateTime &Von, const TDateTime &Bis, int ownNr);
// The live (not cancelled) reservations of the room that touch the span.
int CountReservierungen(int ObjNr, const TDateTime &Von, const TDateTime &Bis);

// A day and a time of day as one moment.
TDateTime Moment(const TDateTime &day, const TDateTime &timeOfDay);

inline const QString EndeVorAnfangText
    = QStringLiteral("Das Ende der Sperre kann nicht vor deren Anfang liegen!");
inline const QString UeberschneidungText = QStringLiteral(
    "Objekte können nicht mehrfach gesperrt werden. Der Zeitraum überschneidet sich mit einer "
    "bereits vorhandenen Sperre.");
inline const QString ReservierungText = QStringLiteral(
    "Für dieses Objekt wurde im bestehenden Zeitraum bereits eine Reservierung erfaßt. Überprüfen "
    "Sie ob die Reservierung zu bearbeiten oder zu stornieren ist.");
inline const QString KeinObjektText
    = QStringLiteral("Bitte wählen Sie das Zimmer/Objekt aus, das gesperrt werden soll.");
inline const QString KeineZeitText
    = QStringLiteral("Bitte geben Sie Beginn und Ende der Sperre mit Datum und Uhrzeit an.");

} // namespace OutOfOrder
