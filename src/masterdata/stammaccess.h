#pragma once

#include "booking/prices/preis.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/users/useradmin.h"
#include "masterdata/ordershift.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The messages a master-data record shows when its save fails; the error's text follows.
struct TStammMessages
{
    QString Update;
    QString Insert;
    QString Delete;
};

// A column of another table that names records of one kind. While a row names a record, the
// record is not deleted and Message is shown; "%1" in it stands for the record's key.
struct TStammUse
{
    QString Table;
    QString Column;
    QString Message;
};

// A master-data record that carries its audit columns (prefix + "ErstellDat", "ErstellVon",
// "AenderDat", "AenderVon") and its standard price, the price of the list "STANDARD" under the
// record's key. A save writes the record, its place in an order, what belongs to it and its
// price in one transaction: a failure leaves all of them as they were. A renumbered record
// takes its price along. A record that other rows still name is not deleted; the check runs
// inside the delete's transaction, so a row stored meanwhile is seen.
class TStammAccess : public TDDAccess
{
public:
    ~TStammAccess() override;

    void InitData() override;
    [[nodiscard]] bool Update() override;
    [[nodiscard]] bool Insert() override;
    [[nodiscard]] bool Delete() override;

    // The message that refuses to delete the record stored under key; empty when nothing
    // names it.
    virtual QString InUseText(const QVariant &key) const;

    // The standard price, loaded, saved and deleted with the record.
    std::unique_ptr<TPreis> Preis;
    // The key the record was last loaded under; null before any load.
    QVariant OldKeyValue;

protected:
    // Derived classes call FinishConstruction() once their own parts stand.
    TStammAccess(const QString &ATablename, const QStringList &AKeyFieldNames,
                 TPreisKenner APreisKenner, const QString &AAuditPrefix, TStammMessages AMessages);

    // Declares a column that names records of this kind (see TStammUse).
    void DeclareUse(const QString &table, const QString &column, const QString &message);
    // Gives the records a place in an order column of their table, kept by every save and
    // delete (see TOrderShift).
    void SetOrderColumn(const QString &positionColumn);
    const TOrderShift *Order() const { return m_order ? &*m_order : nullptr; }

    // Loads the record and, whether it was found or not, its price; notes the key.
    bool LoadWithPrice(const QVariantList &AKeyFieldValues);

    // What a derived record keeps besides its row, written and removed inside the save's
    // transaction; false after a failure that has been shown.
    // oldKey: the key the record was stored under before (null for a new record).
    [[nodiscard]] virtual bool SaveRelations(const QVariant & /*oldKey*/, const QVariant & /*key*/)
    {
        return true;
    }
    [[nodiscard]] virtual bool DeleteRelations(const QVariant &) { return true; }

    QVariant FirstKeyValue() const;

private:
    void SetAudit(const char *dateSuffix, const char *userSuffix);
    // Replaces the stored standard price under the old key by the one in memory under the new.
    [[nodiscard]] bool SaveStandardPrice(const QVariant &oldKey, const QVariant &newKey);
    // Makes room in the order for the record stored under storedKey and sets its position.
    void PlaceInOrder(const QVariant &storedKey);

    TPreisKenner m_kenner;
    QString m_auditPrefix;
    TStammMessages m_messages;
    QList<TStammUse> m_uses;
    std::optional<TOrderShift> m_order;
};
