#pragma once

// The spa card of one guest of a reservation (report type "Kurkarte"): one record per guest of
// the reservation, in arrival order; only the chosen guest's record carries the guest's row,
// the nights, the levy per night, its sum and the persons of the stay's details.

#include "foundation/core/datetime.h"
#include "printing/druckrows.h"
#include "printing/engine/l20.h"

#include <QList>
#include <QString>
#include <QStringList>

// The three lines "Kunde / Master :" shows: the name (a person with salutation or title and
// first name as given), street and number, postal code and town.
QStringList KurkarteKunde(const QSqlRecord &Knd);

// Whole days from the arrival's day to the departure's day.
int KurkarteTage(const TDateTime &Von, const TDateTime &Bis);

class TKurkarte
{
public:
    // A guest stay is known by its address and its arrival; the stays have no key of their own.
    struct TGastKey
    {
        int KndNr = 0;
        TDateTime Von;
    };
    struct TSatz
    {
        int Gast = -1;
        bool Gewaehlt = false;
        int Tage = 0;
        double Betrag = 0, Summe = 0;
        int AK1 = 0, AK2 = 0, AK3 = 0;
    };

    explicit TKurkarte(int ResNr);

    // Reads the reservation, its booking, the customer and the guests; false when the
    // reservation is not stored (or cancelled).
    bool Open();
    const TDruckRows &Res() const { return m_res; }
    const TDruckRows &Knd() const { return m_knd; }
    const TDruckRows &Gaeste() const { return m_gaeste; }
    TGastKey KeyOf(int GastRow) const;

    // The records for the guest Key with the levy per night; the guests are read again, so the
    // chosen one is found by its key, not by its place.
    QList<TSatz> Saetze(const TGastKey &Key, double Betrag);
    // Why a levy cannot be printed (negative), or empty.
    static QString BetragFehler(double Betrag);
    // Prints the cards; false when nothing was printed.
    bool Drucken(const TGastKey &Key, double Betrag);

    TL20_ LL;

private:
    void ReadGaeste();
    void DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord);

    int m_resNr;
    TDruckRows m_res, m_buch, m_knd, m_gaeste;
    QList<TSatz> m_saetze;
    int m_next = 0;
};

// Marks a spa-card number block deleted (NUK_DATASTORNO = 1, stamped); its row stays. False
// after a message when it could not be written.
bool NumKreisLoeschen(int Nr);
