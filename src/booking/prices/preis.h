#pragma once

#include "booking/prices/preisregel.h"
#include "booking/prices/vktpreisregel.h"
#include "booking/prices/preisstamm.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TQuery;

// What the web portal knows a stored price and its rules by.
struct TPreisPortalIds;

// The price of one master record in one price list: a default amount, a rhythm, tax code and
// flags, and the ordered rules that vary the amount. A stored price is never changed in place:
// a change replaces its row and rules under a new number. The key (list, kind and key value)
// is unique; a save that finds the key taken or the loaded price replaced by another
// workstation is refused with a message.
class TPreis
{
public:
    TPreis();
    TPreis(const TPreis &other);
    TPreis &operator=(const TPreis &other);
    TPreis(TPreis &&) noexcept = default;
    TPreis &operator=(TPreis &&) noexcept = default;
    ~TPreis();

    // The six key parts, mirroring the key columns of PREISTYP.
    int ObjNr = 0;
    QString OBJTypKrz;
    QString LTBez;
    int LstNr = 0;
    int ArrNr = 0;
    int RRNr = 0;

    int PreisNr = 0; // 0 for a price never saved
    QString PriceListName;
    TPreisKenner Kenner = pkNone;
    QVariant KeyValue;
    TPreisRegeln PreisRegeln;
    // The monthly price model; exists only in the client variant VKT.
    std::unique_ptr<TVKTPreisRegel> VKTPreisRegel;
    bool Vorgaben = false;
    double VGPreis = 0;
    int Rhythmus = -1; // -1: not set
    bool Netto = false;
    int SteuerKZ = 0;
    bool Endperiode = false;
    bool Pauschal = false;
    QString LuBez; // description of the master record: the text postings carry
    TPreisKenner LuKatKenner = pkNone;
    QVariant LuKatKeyValue;
    QString LuKatBez;
    bool modified = false;

    void Init();
    // Sets the list and the key; the other key parts keep their values.
    void SetKeyValues(const QString &PLName, TPreisKenner PKenner, const QVariant &PKeyValue);
    // Loads the price of the key; false without a message when there is none or on a database
    // error, leaving the price initialised with the key set.
    bool LoadPreis(const QString &PLName, TPreisKenner PriceKenner, const QVariant &KV);
    // Stores the price as a new row with a new number, with its rules (and monthly model).
    [[nodiscard]] bool SavePreis();
    // Removes the stored price with its rules and monthly model; true for a price never saved.
    bool deletePreis();
    // Replaces the stored price by the one in memory, in one transaction: on any failure the
    // stored price and its rules stay as they were.
    [[nodiscard]] bool UpdatePreis();
    // The text of the rhythm, or of the kind's default rhythm when none is set.
    QString GetRhythmusBez() const;

    // Fills the price from the current row of a PREISTYP query, without texts and rules.
    void FillFromRow(const TQuery &q);
    // The descriptions of the record and its category (when the common lookups exist).
    void LoadTexts();

private:
    bool CheckBeforeSave() const;
    // Inside a save: its number and model go back on a rollback; stored, it is unmodified.
    void FollowTransaction();
    void InsertRow(const TPreisPortalIds &kept);
    void CopyFrom(const TPreis &other);
};

// A summary of one stored price for list displays.
struct TPreisInfo
{
    QString PLName;
    TPreisKenner Kenner = pkNone;
    QVariant KeyValue;
    QString LUBez;
    bool HasRules = false;
    double VGPreis = 0; // the price outside every rule
};

// The named price lists, and the prices of one list.
class TPreisListe : public QList<TPreisInfo>
{
public:
    QString PreisListenName; // the list last loaded

    void Init() { clear(); }
    [[nodiscard]] bool InsertPreisliste(const QString &PLName);
    // Removes the name only; the list's prices stay.
    [[nodiscard]] bool DeletePreisliste(const QString &PLName);
    void FillPreisListen(QStringList &Liste);
    QStringList GetPreisListen();
    // The prices of a list; false when it has none or on a database error.
    bool LoadPreisListe(const QString &PLName);
    // The prices of one kind in a list, optionally only those with rules.
    bool LoadPreisListeDetails(const QString &PLName, TPreisKenner Kenner, bool OnlyWithRules);
    // Builds the summary of the current row; false for a row without key.
    static bool SetPreisInfoValues(const TQuery &ds, TPreisInfo &PreisInfo);

private:
    void AppendRows(TQuery &q, bool OnlyWithRules);
    static QString SelectWithInfo();
};

// The messages of refused saves.
QString PreisSchluesselVergebenText(const QString &PLName);
QString PreisErsetztText();
