#pragma once

#include "foundation/lookups/eiglist.h"

#include <QString>

// The property types of rooms or addresses (OBJEIGTYP, KNDEIGTYP) as their editor keeps them:
// a description, a field type of EIGDTYP and a default. A type that records still use is
// deleted with their values, or hidden so that they keep them.
class TEigTypen
{
public:
    // Whose properties: the texts that explain them name rooms or customers.
    enum TArt { Objekte, Kunden };

    // inaktivField: the column that hides a type (OET_INAKTIV, KEIGT_INAKTIV).
    TEigTypen(const TEigTableDescr &descr, const QString &inaktivField, TArt art = Objekte);

    static TEigTypen OfObjekte();
    static TEigTypen OfKunden();

    const TEigTableDescr &Descr() const { return m_descr; }
    TArt Art() const { return m_art; }
    const QString &InaktivField() const { return m_inaktiv; }

    // Why a type cannot be stored (a blank description, no field type); empty when it can.
    static QString CheckEigTyp(const QString &Bez, int DTyp);
    // The hint shown in the empty default of a field type; empty for an unknown type.
    static QString VorgabeHinweis(int DTyp, TArt art = Objekte);
    // A default that is only a hint is no default.
    static QString UnSetVorgabe(const QString &Vorgabe, TArt art = Objekte);

    // The number of records that hold a value of the type.
    int CountValues(int EigNr) const;
    // Hides the type; the records keep their values.
    [[nodiscard]] bool Hide(int EigNr) const;
    // Deletes the type, with WithValues its values too, in one transaction. Without, a type that
    // a record took meanwhile is refused with a message. False after a message.
    [[nodiscard]] bool Delete(int EigNr, bool WithValues) const;

    static const QString &InUseQuestion(TArt art = Objekte);

private:
    TEigTableDescr m_descr;
    QString m_inaktiv;
    TArt m_art;
};
