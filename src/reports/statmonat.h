#pragma once

#include "reports/listrecords.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// One calendar month of the month statistics: its nights are its days 1 to Tage(), the night
// of a day being the one from that day to the next.
struct TStatMonat
{
    int Monat = 1;
    int Jahr = 2000;

    static TStatMonat Of(const QDate &day) { return {day.month(), day.year()}; }
    QDate Erster() const { return QDate(Jahr, Monat, 1); }
    int Tage() const { return Erster().daysInMonth(); }
    // The first moment of the month and the first of the month after.
    TDateTime Von() const { return TDateTime::fromDate(Erster()); }
    TDateTime Nach() const { return TDateTime::fromDate(Erster().addMonths(1)); }
    // The day of the month of a day: below 1 before the month, above Tage() after it.
    int TagIm(const TDateTime &day) const { return int(Erster().daysTo(day.date())) + 1; }
    bool Enthaelt(const TDateTime &day) const
    {
        const int d = TagIm(day);
        return d >= 1 && d <= Tage();
    }
    // "Monat", "Jahr", "Tage" and "Wochentag.Tag.1" to ".31" (1 Monday to 7 Sunday; the days
    // after the month's end repeat the weekday of its last day).
    QList<QPair<QString, QVariant>> Params() const;
};

// The persons of a reservation from a day on.
struct TStatDetail
{
    TDateTime Von;
    int Erw = 0;
    int AK1 = 0;
    int AK2 = 0;
};

// The detail valid on a day: the latest starting on or before it; null when none does.
const TStatDetail *StatDetailAm(const QList<TStatDetail> &details, const TDateTime &day);

// The details of the reservations that "from RES r" followed by joinsWhere (joins and a
// where clause, no order) selects, per reservation in date order; one statement for all.
QHash<int, QList<TStatDetail>> StatDetails(const QString &joinsWhere,
                                           const QHash<QString, QVariant> &bindings);

// Records held in memory: fields added in order, each row their values in that order.
class TStatRecords
{
public:
    // Adds a field; returns its place in a row.
    int Field(const QString &name, TFieldClass fieldClass);
    // A row of the fields, each empty.
    QSqlRecord NewRow() const { return m_blank; }

    QList<QSqlRecord> Rows;

    TReportSource Source(const QString &repTyp) const;

private:
    TListColumns m_columns;
    QSqlRecord m_blank;
};

// A room of the month statistics, from OBJEKT.
struct TStatZimmer
{
    int Nr = 0;
    QString Typ;
    QString Bez;
    QString KurzBez;
    int Haus = 0;
    int Aufgang = 0;
    int Etage = 0;
    int Gruppe = 0;
    int Betten = 0;
    int BettenZus = 0;
    int Onvara = 0;
    int Inaktiv = 0;
    int StatUse = 0; // OBJ_AUSLASTUNG: the room takes part in the occupancy figures when 1 or more
};

// The room fields "Objekt.Nr", "Objekt.Typ" ... "Objekt.Inaktiv", the first of a record.
void StatObjektFields(TStatRecords &records);
void StatObjektValues(QSqlRecord &row, const TStatZimmer &zimmer);

// The house numbers of the rooms, ascending.
QList<int> StatHaeuser();

// What a month statistic over the rooms counts.
struct TStatMonatAuswahl
{
    TStatMonat Monat;
    bool Optionen = true; // every reservation type; otherwise firm reservations only
    int Haus = 0; // the rooms of this house only; 0: every house

    // The month's parameters, then "Filter.Haus" and "Option.Optionen".
    QList<QPair<QString, QVariant>> Params() const;
};

// A reservation of the month and its nights in it.
struct TStatRes
{
    int Nr = 0;
    int Obj = 0;
    int Status = 0;
    int Typ = 0;
    TDateTime Von;
    TDateTime Bis;
    int ErsteNacht = 1; // days of the month of its nights in it; none when above LetzteNacht
    int LetzteNacht = 0;
    int Zimmer = -1; // its room's place among the rooms; -1 without a room
    QList<TStatDetail> Details; // read only when asked for
};

// The key of the question about a reservation whose room no longer exists.
inline const QString StatZimmerFehltFrage = QStringLiteral("StatZimmerFehlt");

// The month walk of the statistics over rooms: every room (of the chosen house) in the order
// category, number, and the reservations of the month that are not cancelled (firm ones only
// without options; of the house's rooms when one is chosen) in the order room, arrival.
class TStatMonatWalk
{
public:
    TStatMonatWalk(const TStatMonatAuswahl &auswahl, bool mitDetails = false);

    const QList<TStatZimmer> &Zimmer() const { return m_zimmer; }
    // Hands over each reservation. One whose room is missing from the rooms is passed over
    // once the user agreed, asked once per room; false when the user declined: the run ends
    // and nothing is to be printed.
    bool Walk(const std::function<void(const TStatRes &)> &each) const;

private:
    TStatMonatAuswahl m_auswahl;
    bool m_mitDetails;
    QList<TStatZimmer> m_zimmer;
};
