#pragma once

// Invoice numbers. Each range's numbers run without gaps: a number is taken inside the save of
// its invoice, under the lock of the invoice counter, from the largest number stored, and goes
// back with a rollback. The format ("Setting") decides the next number; a picked range decides
// it where the installation works with ranges ("tmpNumKreise").

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

// The stored number format.
struct TRechNumFormat
{
    // 1 running from Startwert; 2 year and running part; 3 year, month and running part that
    // starts anew each month; 4 year, month and running part that runs on through the year.
    int Format = 1;
    int Stellen = 4; // digits of the running part
    qint64 Startwert = 0;

    // From table Setting; the defaults where a row is missing or no number.
    static TRechNumFormat Load();
    // Writes the three values (one transaction); false after a message.
    [[nodiscard]] bool Save() const;
};

// The next number, or why there is none.
struct TNextRechNr
{
    qint64 Nr = 0;
    QString Fehler; // empty: Nr holds

    bool Ok() const { return Fehler.isEmpty(); }
};

// The next number by the format after the largest stored number Last, on day Heute: the
// format's first number of the period when Last lies below it, else Last + 1. No number is
// left when Last + 1 would run into the next period's numbers or beyond what the column holds.
TNextRechNr CalcNextRechNr(const TRechNumFormat &Format, qint64 Last, const QDate &Heute);

// One of the three ranges of invoice numbers.
struct TNumKreis
{
    int Nkr = 0; // 1, 2 or 3
    QString Bez;
    qint64 Von = 0;
    qint64 Bis = 0;
};

// With the client variant for number ranges ("numkreise.dat") every new invoice, a
// cancellation invoice too, takes its number from the range its caller names: a save that names
// none is refused. Set once at start-up.
inline bool RechNrAusNumKreisen = false;

// The three ranges as stored, in range order.
QList<TNumKreis> LoadNumKreise();
// Why the ranges cannot be stored ("Bitte tragen Sie gültige Werte ein ! ..."): each starts
// above 0, ends above its start and lies wholly below the next; empty when they can.
QString CheckNumKreise(const QList<TNumKreis> &Kreise);
// Stores the three ranges in one transaction after CheckNumKreise; false after a message.
[[nodiscard]] bool SaveNumKreise(const QList<TNumKreis> &Kreise);
// The next number of the range: one above its largest stored invoice number, its first when it
// has none; no number when the range is full.
TNextRechNr NextNumKreisNr(const TNumKreis &Kreis);
// The range a pick starts on, by index into Kreise (Naechste: each one's next number): the
// range that holds Nr (a cancelled invoice's number; 0: none) when it has a number left, else
// the first one that has; -1 when every range is full.
int VorgewaehlterNumKreis(const QList<TNumKreis> &Kreise, const QList<TNextRechNr> &Naechste,
                          qint64 Nr);

// Takes the number of a new invoice inside the caller's save: locks the invoice counter, then
// reads the largest stored number, so that two workstations never take one number and a rolled
// back save leaves no gap. With a range the number comes from it (its own next number, never
// raised to the format's), otherwise from the format; Heute is the day the format counts by.
// Throws EGastrionError with the reason (a full range, no number left, no range named while
// RechNrAusNumKreisen) so that the save rolls back.
int DrawRechNr(const TNumKreis *Kreis, const QDate &Heute);
// The number a new invoice is written under until DrawRechNr gives it its own at the end of the
// save: below -1 (no number) and every invoice number, and on the server the session's own
// (its process number), so that no two open saves write the same one.
int StandInRechNr();
