#pragma once

#include "billing/rechnungspos.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

// The stored lines of one invoice (RECHDET), loaded and written as a whole. Writes follow the
// one transaction protocol: alone each is its own transaction and shows "Fehler beim Speichern
// der Rechnungspositionen: " on failure; inside a caller's save a failure goes on to it.
class TRechDet
{
public:
    int RechNr = -1;
    TRechPosListe Liste;

    void Init() { Liste.Items.clear(); }
    // The lines of invoice RNr in their order; RechNr := RNr. Without lines the list is empty
    // and the result false; a read error gives false without a message.
    bool Load(int RNr);
    // The lines of every invoice the subquery Numbers selects (its values bound from Bindings),
    // in one statement, each into the lines Lines gives for its number (RechNr set). Database
    // errors throw.
    static void LoadMany(const QString &Numbers, const QHash<QString, QVariant> &Bindings,
                         const std::function<TRechDet &(int RNr)> &Lines);
    // Insert writes nothing for an empty list; Update of an empty list removes the stored lines.
    // Both number the lines 0, 1, 2 ... in list order.
    [[nodiscard]] bool Insert();
    [[nodiscard]] bool Update();
    [[nodiscard]] bool Delete();
    void SetRechnungsNr(int RNr);

private:
    void DeleteRows();
    void InsertRows();
};
