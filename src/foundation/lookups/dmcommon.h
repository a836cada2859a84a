#pragma once

#include "foundation/core/datetime.h"
#include "foundation/dictionary/fieldtype.h"

#include <QFlags>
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

// The kind of master record a price key refers to.
enum TPreisKenner {
    pkKunde,
    pkObjektTyp, // room category
    pkObjekt, // room
    pkLeistungstyp,
    pkLeistung,
    pkArrangement,
    pkAll,
    pkNone,
    pkRoomRate,
};

// The criteria the price rules of a key may use; one bit each.
enum TPreisStati {
    stSaison = 1,
    stPersonen = 2,
    stDauer = 4,
    stMenge = 8,
    stTage = 16,
};
Q_DECLARE_FLAGS(TPreisStatus, TPreisStati)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPreisStatus)

// The master table behind a kind of price key: where its records, their descriptions, their
// category and their rhythms are found, and which PREISTYP column holds the key.
struct TDDAccessValues
{
    QString tblName;
    QString KeyFieldName;
    QString BezFieldName;
    TPreisKenner KatPreisTyp = pkNone;
    QString KatKeyFieldName; // empty when the records have no category
    // The value of the PREISTYP column that means "key part not set": "" for text keys, 0 for
    // number keys; null for the kinds without a table.
    QVariant NullValue;
    QString PreisFieldName;
    TPreisStatus PreisKriterien;
    QString tblRythmus;
    QString RythmusKeyFieldName;
    QString RythmusBezFieldName;
};

// One rhythm of a rhythm table: its position in the table's lookup order, number and text.
class TRhythmus
{
public:
    int Index = 0;
    int Nr = 0;
    QString Bez;
};
using TRhythmusList = QList<TRhythmus>;

// Small lookups every subsystem needs: season, event and holiday of a date, the cleaning status
// of rooms, which reservation occupies a room, postal codes, the master tables behind price keys
// with their rhythms, and a few flags of services and packages. Every lookup reads the database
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

    // Price keys and rhythms.
    TDDAccessValues GetDDAccessValues(TPreisKenner Kenner,
                                      const QVariant &KeyValue = QVariant()) const;
    static TPreisKenner GetKategorieKenner(TPreisKenner Kenner);
    // The category key of a room or a service; null for other kinds and unknown records.
    QVariant GetKategorieKeyValue(TPreisKenner Kenner, const QVariant &KeyValue) const;
    // The description of a master record; the key with the kind's prefix when the description
    // is empty; empty when there is no such record.
    QString GetStammdatenBezeichung(TPreisKenner Kenner, const QVariant &KeyValue) const;
    static QString GetStammdatenNameFromKenner(TPreisKenner Kenner);
    // The kind of the first key part that is set.
    static TPreisKenner KeyValuesToKenner(const QString &ObjTypKrz, int ObjNr, const QString &LTBez,
                                          int LstNr, int ArrNr, int RRNr);
    // Appends the rhythm texts of the kind; the list is not emptied first.
    void FillRhythmusList(TPreisKenner Kenner, QStringList &List) const;
    // Appends one entry per rhythm, Index counting from 0 in lookup order.
    void GetRhythmusList(TPreisKenner Kenner, TRhythmusList &List) const;
    // The number of a rhythm text, compared without regard to case; -1 when none.
    int GetRhythmusNr(TPreisKenner Kenner, const QString &Bez) const;
    QString GetRhythmusBez(TPreisKenner Kenner, int Nr) const;
    // Lookups on a list from GetRhythmusList: first match, exact text; -1 or empty when none.
    static int RhythmusBezToNr(const TRhythmusList &RList, const QString &Bez);
    static int RhythmusNrToIndex(const TRhythmusList &RList, int Nr);
    static QString RhythmusNrToBez(const TRhythmusList &RList, int Nr);
    static int GetVorgabeRythmus(TPreisKenner Kenner);
    // The text of RNr, or of the kind's default rhythm when RNr is -1.
    QString GetVorgabeRythmusBEZ(TPreisKenner Kenner, int RNr) const;

    // Master-data flags; a record that does not exist gives false or an empty text.
    bool HasPriceRules(int PTNr) const;
    bool HasArrangementFixedLogisLength(const QVariant &KeyValue) const;
    bool IsPauschalArrangement(const QVariant &KeyValue) const;
    bool isARRRabattierbar(const QVariant &KeyValue) const;
    bool isLstRabattierbar(const QVariant &KeyValue) const;
    QString GetZahlungsArtBez(const QVariant &KeyValue) const;

    // Hundredths, halves to the even neighbour.
    static double RoundMoney(double Preis);

private:
    bool FindPeriod(const QString &table, const QString &vonField, const QString &bisField,
                    const QString &nameField, const TDateTime &Datum, QString &Name,
                    bool InclLastDay) const;
    // The first row, in the table's lookup order, whose column equals the value (texts without
    // regard to case); none when no row matches or the value cannot be one of the column's.
    std::optional<QSqlRecord> LocateRow(const QString &table, const QString &field,
                                        const QVariant &value) const;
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
    bool FlagOf(const QString &table, const QString &keyField, const QVariant &key,
                const QString &flagField) const;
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
