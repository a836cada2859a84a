#pragma once

#include "foundation/core/datetime.h"
#include "foundation/dictionary/fieldtype.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class TQuery;

// Small lookups every subsystem needs: season, event and holiday of a date, the cleaning status
// of rooms, which reservation occupies a room, postal codes, payment kinds and the first row of
// a table with a given value. Every lookup reads the database
// at the time of the call, selecting only the row it needs on the calling thread's connection;
// no rows are cached, so the lookups may run on any thread.
class TDMCommon
{
public:
    TDMCommon() = default;
    TDMCommon(const TDMCommon &) = delete;
    TDMCommon &operator=(const TDMCommon &) = delete;

    // Dates. A period contains a date from its start up to the day before its end; with
    // InclLastDay the end day as well. The first row in lookup order wins; Name is left as it
    // was when nothing matches.
    bool GetSaison(const TDateTime &Datum, QString &Name, bool InclLastDay = false) const;
    bool GetVeranstaltung(const TDateTime &Datum, QString &Name, bool InclLastDay = false) const;
    // The event of the date, otherwise its season; empty when neither.
    QString GetEventFromDate(const TDateTime &Datum) const;
    bool GetFeierTag(const TDateTime &Datum, QString &Name) const;

    // Rooms. Cleaning status 0 is clean, anything else dirty.
    static QString GetReinigungsStatus(int id);
    // Fills the list so that the index is the status.
    static void GetReinigungsStatusList(QStringList &Strings);
    // A room that does not exist counts as dirty (1).
    int GetObjektStatus(int ObjNr) const;
    // False on a database error, without a message: the caller decides what to show.
    bool SetObjektStatus(int ObjNr, int Status, bool All) const;
    // Asks before a check-in, more urgently when the room is not clean, through the calling
    // thread's context (key CheckInFrage); true on Yes.
    bool AskForCheckInRes(int ObjNr) const;
    static inline const QString CheckInFrage = QStringLiteral("CheckIn");
    // The live reservation that occupies the room at the moment Zeit. With UseCiCoOffset a
    // reservation counts from the check-in time of its arrival day to the check-out time of its
    // departure day. With several, any one of them.
    bool GetBelegung(int ObjNr, const TDateTime &Zeit, int &BuchNr, int &ResNr,
                     bool UseCiCoOffset) const;
    // The booking of a reservation, cancelled ones included.
    bool GetBuchung(int ResNr, int &BuchNr) const;

    // Addresses. Prefixes shorter than two characters give an empty list without a query.
    void FillPLZListe(const QString &LandKuerzel, const QString &Ort, QStringList &Liste) const;
    void FillOrtListe(const QString &LandKuerzel, const QString &Plz, QStringList &Liste) const;
    QString temp_GetLandID(const QString &LandBez) const;

    // The text of a payment kind; empty when there is no such record.
    QString GetZahlungsArtBez(const QVariant &KeyValue) const;

    // The first row, in the table's lookup order, whose column equals the value (texts without
    // regard to case); none when no row matches or the value cannot be one of the column's.
    std::optional<QSqlRecord> LocateRow(const QString &table, const QString &field,
                                        const QVariant &value) const;

    // Hundredths, halves to the even neighbour.
    static double RoundMoney(double Preis);

private:
    bool FindPeriod(const QString &table, const QString &vonField, const QString &bisField,
                    const QString &nameField, const TDateTime &Datum, QString &Name,
                    bool InclLastDay) const;
    // The statement of a lookup by one column, made once per table and column.
    struct TKeyedLookup
    {
        QString Sql;
        TFieldType FieldType = TFieldType::ftUnknown;
    };
    TKeyedLookup KeyedLookup(const QString &table, const QString &field) const;
    QString LookupOrder(const QString &table) const;

    mutable QMutex m_lookupsLock; // lookups may run on any thread
    mutable QHash<QString, TKeyedLookup> m_lookups;
};

// The one instance of the program.
extern TDMCommon *DMCommon;

// Whether two periods overlap. Periods that only touch do not; a period that ends before it
// starts overlaps everything; two periods starting or ending at the same moment overlap even
// when empty.
bool IsZeitraumUeberschneidung(const TDateTime &von1, const TDateTime &bis1, const TDateTime &von2,
                               const TDateTime &bis2);
// The GUID text, or the braced empty GUID for an empty text.
QString GuidOrNullGuid(const QString &guid);
