#pragma once

#include "booking/prices/preis.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/users/useradmin.h"

#include <QString>
#include <QVariant>

#include <memory>

// The messages a master-data record shows when its save fails; the error's text follows.
struct TStammMessages
{
    QString Update;
    QString Insert;
    QString Delete;
};

// A master-data record that carries its audit columns (prefix + "ErstellDat", "ErstellVon",
// "AenderDat", "AenderVon") and its standard price, the price of the list "STANDARD" under the
// record's key. A save writes the record, what belongs to it and its price in one transaction:
// a failure leaves all of them as they were. A renumbered record takes its price along.
class TStammAccess : public TDDAccess
{
public:
    ~TStammAccess() override;

    void InitData() override;
    [[nodiscard]] bool Update() override;
    [[nodiscard]] bool Insert() override;
    [[nodiscard]] bool Delete() override;

    // The standard price, loaded, saved and deleted with the record.
    std::unique_ptr<TPreis> Preis;
    // The key the record was last loaded under; null before any load.
    QVariant OldKeyValue;

protected:
    // Derived classes call FinishConstruction() once their own parts stand.
    TStammAccess(const QString &ATablename, const QStringList &AKeyFieldNames,
                 TPreisKenner APreisKenner, const QString &AAuditPrefix, TStammMessages AMessages);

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

    TPreisKenner m_kenner;
    QString m_auditPrefix;
    TStammMessages m_messages;
};
