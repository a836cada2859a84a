#pragma once

// The booking inquiry: which active rooms no live reservation occupies from an arrival day to a
// departure day, with the free days before and after, counted per room category; the rooms the
// user ticks become the firm reservations of a new booking.

#include "foundation/core/datetime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TBuchung;

// One free room of the last calculation.
struct TSelListEntry
{
    bool Selected = false;
    TDateTime Anreise, Abreise;
    int ObjNr = 0;
    int ObjBetten = 0;
    int ObjBettenZus = 0;
    int ObjEtage = 0;
    QString ObjTyp, ObjtBez;
    std::optional<int> ZuvorFrei; // days since the last stay ended, none without one
    std::optional<int> DanachFrei; // days until the next stay begins
};

// One category tab; tab 0 stands for all categories.
struct TAuskunftEntry
{
    QString Guid, Bezeichnung, Kuerzel;
    int ObjFrei = 0, ObjGesamt = 0, ObjSelected = 0;
};

class TBuchungsAuskunft
{
public:
    // Reads the categories with active rooms (tab 0 first).
    void LoadKategorien();
    // The free rooms from arrival to departure; every tick goes.
    void Calculate(const TDateTime &Anreise, const TDateTime &Abreise);

    const QList<TAuskunftEntry> &Tabs() const { return FTabs; }
    const QList<TSelListEntry> &SelListe() const { return FSelListe; }
    // "   DZ  3/5   "
    QString TabCaption(int tab) const;
    // The rows a tab shows, as indexes into SelListe: every row on tab 0, else the rows of
    // the tab's category.
    QList<int> RowsOf(int tab) const;
    // Ticks or unticks a row and counts it on its category's tab and on tab 0.
    void Toggle(int row);
    // "2 Zimmer / Objekte gewählt", or "Kein Zimmer / Objekt gewählt" when none is ticked.
    QString Summary() const;
    bool SummaryEnabled() const { return !FTabs.isEmpty() && FTabs[0].ObjSelected > 0; }
    // One line per category with ticked rooms: "- 2 DZ".
    QStringList DetailLines() const;

    // The new booking: one firm reservation per ticked room, in list order. False (nothing
    // built) when no free room is listed.
    bool BuildBooking(TBuchung &b) const;

private:
    int TabOf(const QString &ObjTyp) const;
    QList<TAuskunftEntry> FTabs;
    QList<TSelListEntry> FSelListe;
};
