/*
 * Fills the two period lists from their lookup tables and finds the period of a date by scanning a
 * list from the front.
 */
#include "booking/prices/preiskalender.h"

#include "db/tables/SAISON.h"
#include "db/tables/VERANSTALTUNG.h"
#include "foundation/dictionary/ddbasic.h"

QString TPreisKalender::Find(const QList<TKalenderZeitraum> &periods, const TDateTime &Datum)
{
    // The end is exclusive: a period from 1 to 10 May holds 9 May but not 10 May, so adjoining
    // periods can share a boundary date.
    for (const TKalenderZeitraum &p : periods)
        if (p.von <= Datum && p.bis > Datum)
            return p.Name;
    return QString();
}

void TPreisKalender::Load()
{
    // The reader below only appends, so loading again without clearing would double the periods.
    Saisons.clear();
    Veranstaltungen.clear();
    auto read = [](const QString &table, const QString &vonField, const QString &bisField,
                   const QString &nameField, QList<TKalenderZeitraum> &into) {
        auto q = DDBasic->GetLookupSetA(table);
        for (; !q->Eof(); q->Next())
            into.append({q->AsDateTime(vonField), q->AsDateTime(bisField), q->AsString(nameField)});
    };
    namespace SS = tbl::SAISON;
    namespace VA = tbl::VERANSTALTUNG;
    read(SS::TABLE, SS::SS_VON, SS::SS_BIS, SS::SS_KUERZEL, Saisons);
    read(VA::TABLE, VA::VA_VON, VA::VA_BIS, VA::VA_BEZ, Veranstaltungen);
}
