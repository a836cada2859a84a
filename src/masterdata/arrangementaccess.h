#pragma once

#include "masterdata/arrlstrel.h"
#include "masterdata/stammaccess.h"

// A package (ARRANGEMENT, ARR_NR) with its standard price and its service lines (ARRANGDET).
// A save writes, in one transaction, the cleared flag of the previous standard package (at most
// one package is the standard package), the row, the price and the lines; a deleted package
// takes its lines along.
class TArrangementAccess : public TStammAccess
{
public:
    TArrangementAccess();
    void InitData() override;
    bool LoadArrangement(int ArrNr);
    QString InUseText(const QVariant &key) const override;

    // A package with lodging (Logis 1) must name a room category; Logis 0 needs none; any other
    // value is refused. Says so when the input is refused.
    static bool isValidLogisInput(int Logis, const QString &ObjTyp);

    // Forgets the package's price: the next save stores none and removes the stored one.
    void DropPreis();
    // The package other than this one that is the standard package: its number (0: none) and
    // name.
    int OtherStandard(QString *Bez = nullptr) const;

    TArrLstRel ArrLstRel;

protected:
    [[nodiscard]] bool SaveRelations(const QVariant &oldKey, const QVariant &key) override;
    [[nodiscard]] bool DeleteRelations(const QVariant &key) override;
};
