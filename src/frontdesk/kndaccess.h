#pragma once

#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/eiglist.h"
#include "frontdesk/kndtexte.h"

#include <memory>

// The walk-in customer of passer-by invoices; it cannot be deleted.
inline constexpr int PassantenKndNr = 1;

// One address of KND with its free properties (KNDEIG) and its notes (KNDTEXT). With
// UseRelations a load and a save take the properties and the notes along, in the save's one
// transaction. A new address starts with the company's default country, language and
// salutation and every property at its type's default. Usable on any thread that has a work
// context: the defaults come from the context, messages go through it.
class TKndAccess : public TDDAccess
{
public:
    explicit TKndAccess(bool AUseRelations);

    void InitData() override;
    // True when the address exists; with UseRelations the properties and notes are loaded
    // whether it exists or not (then all empty).
    bool LoadKunde(int KndNr);
    [[nodiscard]] bool Update() override;
    // Writes the named columns' values and the change stamp into the address KndNr, and with
    // UseRelations its properties and notes, in one transaction. The address need not be
    // loaded: its other columns stay as stored.
    [[nodiscard]] bool UpdateColumnsStamped(int KndNr, const QStringList &columns);
    // Draws the number; KND_NR holds it afterwards.
    [[nodiscard]] bool Insert() override;
    // Refuses the walk-in customer and an address that bookings, guest stays or accounts
    // still name; deletes its properties and notes with it.
    [[nodiscard]] bool Delete() override;

    int KndNr();

    bool UseRelations = false;
    TEigList KndEigList;
    TKndTexte KndTexte;

private:
    void Stamp(bool created);
    void SaveRelations(bool isNew);
};

// The text that refuses to delete an address still in use, empty when none uses it.
QString KndInUseText(int KndNr);

// Saves the address as the address form does, in one transaction: a new one is inserted and,
// when no debtor account was typed, gets its number as account; a loaded one is updated.
[[nodiscard]] bool SaveKunde(TKndAccess &Knd, bool isNew);

// The search term the address form proposes while none was typed: the surname in upper case,
// followed by ", " and the first name in upper case when there is one ("MEIER, ANNA"). One
// character for one: "Weiß" gives "WEIß".
QString KndMatchcode(const QString &Name1, const QString &Name2);

// A proposed name of a new address: trimmed and cut to the 50 characters of a name line.
QString NeuerKndName(const QString &Name);

// The firm link an address keeps: only a person (type 0) belongs to a firm.
int FirmaFuerTyp(int KndTyp, int KndFirma);
