#pragma once

#include "foundation/core/datetime.h"
#include "booking/prices/preisstamm.h"

#include <QList>
#include <QString>

#include <initializer_list>

// The name of the price list every lookup falls back to.
inline const QString StandardPreisliste = QStringLiteral("STANDARD");

// The units that rhythms map to.
enum TZeitEinheit { tuHour, tuDay, tuWeek, tuMonth, tuNow, tuWeekend, tuUndefined };

// Why a price came out as it did.
enum TPreisGrundlage {
    pgVorgabePreis,
    pgSaison,
    pgVeranstaltung,
    pgMenge,
    pgKunde,
    pgPersonenanzahl,
    pgPersonenart,
    pgPauschal,
    pgAufpreis,
    pgUnknown,
};

// A set of reasons in 16 bits, bit n standing for the reason at position n.
class TPreisGrundlagen
{
public:
    constexpr TPreisGrundlagen() = default;
    constexpr TPreisGrundlagen(std::initializer_list<TPreisGrundlage> members)
    {
        for (TPreisGrundlage g : members)
            m_bits = quint16(m_bits | (1u << g));
    }
    static constexpr TPreisGrundlagen fromBits(quint16 bits)
    {
        TPreisGrundlagen s;
        s.m_bits = bits;
        return s;
    }

    constexpr quint16 Bits() const { return m_bits; }
    constexpr bool Contains(TPreisGrundlage g) const { return m_bits & (1u << g); }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr TPreisGrundlagen &operator|=(TPreisGrundlagen other)
    {
        m_bits = quint16(m_bits | other.m_bits);
        return *this;
    }
    friend constexpr TPreisGrundlagen operator|(TPreisGrundlagen a, TPreisGrundlagen b)
    {
        return a |= b;
    }
    friend constexpr bool operator==(TPreisGrundlagen, TPreisGrundlagen) = default;

private:
    quint16 m_bits = 0;
};

using TDynIntArray = QList<int>;
using TDynDoubleArray = QList<double>;

// The time-unit texts that price rules store: "Stunde(n)" ... "sofort", then "undefiniert" at the
// place of tuWeekend; tuUndefined has none.
const QStringList &ZeitEinheitTexte();
// The reason texts, one per TPreisGrundlage, each ending with a blank.
const QStringList &PreisGrundlageTexte();
// The texts of the members of a set, in enum order.
QString GetPriceReason(TPreisGrundlagen Reason);

// Length of one unit in days; -1 for tuWeekend and tuUndefined.
double GetZeitEinheitTage(TZeitEinheit unit);
// The step of the posting walk in days: one hour for tuHour, one day otherwise.
double GetZeitEinheitSchritt(TZeitEinheit unit);
// Position 0 to 5 of the text among the time-unit texts (exact comparison); -1 when absent.
int GetZeitEinheitByBez(const QString &bez);

// Rhythm numbers of INTERVALL (lodging, packages, room rates) and DETINTERVALL (services).
TZeitEinheit LogisRhythmusToZeitEinheit(int nr);
TZeitEinheit LeistRhythmusToZeitEinheit(int nr);
TZeitEinheit RhythmusToZeitEinheit(TPreisKenner kenner, int nr);
// Whether the kind's rhythm table has the number, so that the posting walk knows its meaning.
bool IsBekannterRhythmus(TPreisKenner kenner, int nr);
// Whether the kind is priced like lodging (rooms, room categories, packages, room rates).
bool IsLogisKenner(TPreisKenner kenner);

// Weekday numbers 1 = Sunday ... 7 = Saturday.
int Wochentag(const TDateTime &date);
void GetRhythmusWochentage(int nr, TDynIntArray &days);
bool IsWochentagInRhythmus(int nr, const TDateTime &date);

// Counting between two moments (bis first, as the callers pass them).
int GetTageZwischen(const TDateTime &bis, const TDateTime &von); // whole days, fractions cut off
int GetStundenZwischen(const TDateTime &bis, const TDateTime &von); // nearest hour, halves even
int GetWochenZwischen(const TDateTime &bis, const TDateTime &von); // weeks, rounded up
int GetMonateZwischen(const TDateTime &bis, const TDateTime &von); // calendar months, rounded up
// Whole minutes from von to bis, the measure in which stay lengths are counted.
qint64 GetMinutenZwischen(const TDateTime &bis, const TDateTime &von);

// The last day of each week counted from von.
bool IsWochenPeriodeEnde(const TDateTime &date, const TDateTime &von);
bool IsGleicherWochentag(const TDateTime &date, const TDateTime &von);
TDateTime GetMonatsAnfang(const TDateTime &date);
TDateTime GetMonatsMitte(const TDateTime &date);
TDateTime GetMonatsEnde(const TDateTime &date);
