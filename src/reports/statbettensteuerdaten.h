#pragma once

#include "billing/rechnungspos.h"
#include "booking/buchung.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <unordered_map>
#include <vector>

class TRechnung;

// What the overnight tax list evaluates of its invoices, read in statements that do not grow
// with their number, and nothing more: each invoice's lines with the top-level positions they
// point to (with their parts), and of each invoice's booking its tax flag, the reservations
// the lines name with their details, and every guest stay with the guest's address. The
// bookings are partial models that serve this evaluation only: no other reservation, no
// accounts, none of the other columns.
class TBeStListeDaten
{
public:
    // Where: the condition on the list's invoices (alias "r" of RECHNUNG), its values bound
    // from Bindings. Database errors throw.
    TBeStListeDaten(const QString &Where, const QHash<QString, QVariant> &Bindings);
    TBeStListeDaten(const TBeStListeDaten &) = delete;
    TBeStListeDaten &operator=(const TBeStListeDaten &) = delete;
    ~TBeStListeDaten();

    // The stored booking of that number; null for none.
    const TBuchung *Buchung(int BuchNr) const;
    // Hands the lines of the invoice R.Data.Nr over to it, each joined to its live top-level
    // position of the invoice's booking (none where that is gone); once per invoice.
    void ZeilenUebergeben(TRechnung &R);

private:
    void LeseZeilen(const QString &Where, const QHash<QString, QVariant> &Bindings);
    void LeseTeile(const QString &Where, const QHash<QString, QVariant> &Bindings);
    void LeseBuchungen(const QString &Where, const QHash<QString, QVariant> &Bindings);

    // A position with the key of its account.
    struct TPosition
    {
        int BuchNr = 0, ResNr = -1, KndNr = -1, UKtoNr = 0;
        std::unique_ptr<TLeistKontoPos> Pos;
    };
    // An invoice's lines, each with the booking of its invoice.
    struct TZeilen
    {
        int BuchNr = 0;
        std::vector<TRechnungsPos> Liste;
    };

    std::unordered_map<int, TZeilen> m_zeilen;
    std::unordered_map<int, TPosition> m_positionen;
    std::unordered_map<int, std::unique_ptr<TBuchung>> m_buchungen;
};
