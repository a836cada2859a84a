#pragma once

// A correction of the hotel's zone on PostgreSQL (gastrion-admin zeitzone). The desks compare
// stored moments: an opening no earlier than the last closing, a payment no earlier than its
// shift's opening, a closing's bound and time, a counter-movement on a closed desk. Those
// moments carry the wall clock of the zone they were dated by; set alone, a new zone would
// compare its own clock with the old one's. So the zone is set, and every moment the desks
// compare with is carried to the new zone's wall clock (the same instant), in one transaction.
// Closings and the movements they hold stay as they are: their reports pick movements by the
// closing's key.

#include "foundation/core/datetime.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// An open movement carried to the new zone's wall clock.
struct TZeitzonenUmtrag
{
    int Kasse = -1;
    int Typ = 0;
    double Betrag = 0;
    QString Wrg; // as a closing counts it (Kasse::BewegungsWaehrung)
    int RNr = -1;
    QString Zweck;
    TDateTime Alt, Neu;
};

// Closed movements of one type and currency stored on day Alt that lie on day Neu in the new
// zone.
struct TZeitzonenTag
{
    QDate Alt, Neu;
    int Typ = 0;
    QString Wrg; // as a closing counts it (Kasse::BewegungsWaehrung)
    int Anzahl = 0;
    double Summe = 0;
};

struct TZeitzonenKorrektur
{
    QString AlteZone; // the zone the desks dated by until now
    bool AlteFestgelegt = false; // recorded; else the zone their sessions began with
    QString NeueZone;
    QStringList OffeneKassen; // "1 (Rezeption)": refused, nothing changed
    std::vector<TZeitzonenUmtrag> Bewegungen;
    // The open movements at the correction; those carried are Bewegungen, the others keep
    // their time: dated further ahead than the old zone's now and the clocks' margin
    // (Vorausdatiert), without a time (OhneZeitpunkt), or at the same time on the new clock.
    int Offene = 0;
    int Vorausdatiert = 0;
    int OhneZeitpunkt = 0;
    QList<QDate> Tage; // days a movement left or reached: their exports are to be made again
    // The closed movements of the last GeschlosseneTage days that lie on another day in the new
    // zone, by stored day, new day, type and currency; read before the commit, under a
    // savepoint, so that a failure to read them keeps the correction.
    std::vector<TZeitzonenTag> Geschlossene;
    QString GeschlosseneFehler; // why they could not be read

    // What gastrion-admin prints of a correction made.
    QStringList Zeilen() const;
    // The refusal while desks are open.
    QString OffenText() const;
};

namespace Kasse {

// How many days back the correction names closed movements that lie on another day.
constexpr int GeschlosseneTage = 31;

// Runs work in one transaction on cn whose first statement locks the desks' table in exclusive
// mode (PostgreSQL): every change of the hotel's zone runs under it. An opening's and a
// closing's row lock and a new desk's insert wait for it, so no desk opens while the zone
// changes, and two changes of the zone run one after the other. Share modes would deadlock with
// an opening, which holds its desk row and then updates it. A failure rolls back and is thrown.
void UnterZonenSperre(const QSqlDatabase &cn, const std::function<void()> &work);

// Sets zone (as the server names it) as the hotel's zone of cn's database and carries the
// desks' moments, in one transaction under UnterZonenSperre, every KASSE row locked for update
// in ascending number; with a desk open nothing is changed and false is answered
// (Korrektur.OffeneKassen). Else each desk's KS_OFFENSEIT and KS_ABSCHLUSSAM and the open
// movements dated no later than the old zone's now plus UhrenSpielraumMinuten (locked in key
// order, as a closing locks them) go from the old zone's wall clock to the new zone's, in one
// statement; a movement dated further ahead was dated on purpose and keeps its date. The old
// zone is the one recorded, else the one the desks' sessions begin with
// (HotelZone::DesksStartZone). A failure rolls everything back and is thrown. Before the
// commit, under a savepoint, the closed movements that lie on another day in the new zone are
// read (Korrektur.Geschlossene): a movement carried cannot be closed meanwhile, and a failure
// of that read is said (Korrektur.GeschlosseneFehler) and keeps the correction.
bool ZeitzoneKorrigieren(const QSqlDatabase &cn, const QString &zone,
                         TZeitzonenKorrektur &Korrektur);

} // namespace Kasse
