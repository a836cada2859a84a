#pragma once

// The booking confirmation (report type "Buchung") and the offer ("Angebot") of a stored
// booking. The report gets one stream of records: the reservations first, each as
// ("R","R") with its first guest, then ("R","G") once per guest and once without one; then the
// service positions as ("L","L"), with guest lines ("L","G") of the position's reservation when
// the hotel shows the guests with the positions. A reservation without guests is one record.

#include "foundation/money/mwst.h"
#include "printing/druckrows.h"
#include "printing/engine/l20.h"

#include <QList>
#include <QString>

#include <map>

class TBuchungsDruck
{
public:
    // One record: the reservation or the position it belongs to, the guest it shows (-1: none)
    // and its kinds.
    struct TSatz
    {
        int Res = -1;
        int Pos = -1;
        int Gast = -1;
        QString Satzart, UnterSatzart;
    };
    // The amounts of a position as printed: net, tax and gross at its tax code, each rounded
    // to cents.
    struct TBetraege
    {
        double Satz = 0;
        double Netto = 0;
        double MwSt = 0;
        double Brutto = 0;
    };

    TBuchungsDruck(int BuchNr, bool NurAngebot);

    // Reads the booking and everything its records show.
    void Open();
    // Lets the user choose, preview, print or design a report of the type; true when a print
    // ended without error.
    bool Drucken();

    const QList<TSatz> &Saetze() const { return m_saetze; }
    // Amount is net when Netto, else gross; the tax of its code at Datum.
    static TBetraege Betraege(double Summe, bool Netto, int StKz, const TMwst &Steuer);

    TL20_ LL;

private:
    void DefineVariables(TL20_ *ll);
    void DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord);
    const TDruckRows &Gaeste(int ResNr);
    QString ObjektText(const QSqlRecord *objekt) const;
    const QSqlRecord *Objekt(int ObjNr) const;

    int m_buchNr;
    bool m_angebot;
    int m_gaesteAusweis = 0;
    int m_objektText = 0;
    TDruckRows m_buch, m_knd, m_res, m_pos, m_obj, m_objText;
    std::map<int, TDruckRows> m_gaeste;
    QList<TSatz> m_saetze;
    int m_next = 0;
    int m_done = 0; // reservations and positions defined so far, for the progress
};

// Prints booking BuchNr as a confirmation, or with NurAngebot as the offer of its offered
// reservations.
void PrintBuchung(int BuchNr, bool NurAngebot);
