#pragma once

#include "foundation/lookups/dmcommon.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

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

// The master records behind price keys: their tables, descriptions and categories, the
// rhythms a price of each kind may have, and the price flags of packages and services. Every
// lookup reads the database at the time of the call through the common lookups it is given, so
// it may run on any thread.
class TPreisStamm
{
public:
    explicit TPreisStamm(const TDMCommon &common) : m_common(common) { }

    // Price keys.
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

    // Rhythms. Appends the rhythm texts of the kind; the list is not emptied first.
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

    // Price flags of packages and services; a record that does not exist gives false.
    bool HasPriceRules(int PTNr) const;
    bool HasArrangementFixedLogisLength(const QVariant &KeyValue) const;
    bool IsPauschalArrangement(const QVariant &KeyValue) const;
    bool isARRRabattierbar(const QVariant &KeyValue) const;
    bool isLstRabattierbar(const QVariant &KeyValue) const;

private:
    bool FlagOf(const QString &table, const QString &keyField, const QVariant &key,
                const QString &flagField) const;

    const TDMCommon &m_common;
};

// The price master records of the program's common lookups.
inline TPreisStamm PreisStamm()
{
    return TPreisStamm(*DMCommon);
}
