#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QString>

// One named period of the calendar: a season or an event.
struct TKalenderZeitraum
{
    TDateTime von, bis;
    QString Name; // season short code or event name
};

// The seasons and events that prices depend on, read once and asked for every priced date.
// A period contains a date from its start up to the day before its end; the first period in
// the order they were added (the lookup order of their tables: by start) wins.
class TPreisKalender
{
public:
    QList<TKalenderZeitraum> Saisons;
    QList<TKalenderZeitraum> Veranstaltungen;

    QString GetSaison(const TDateTime &Datum) const { return Find(Saisons, Datum); }
    QString GetVeranstaltung(const TDateTime &Datum) const { return Find(Veranstaltungen, Datum); }

    // Reads tables SAISON and VERANSTALTUNG.
    void Load();

private:
    static QString Find(const QList<TKalenderZeitraum> &periods, const TDateTime &Datum);
};
