#pragma once

// The print of a stored invoice (report type "Rechnung"). It prints what was issued: the rows of
// RECHNUNG, RECHDET and ZAHLUNG as stored, the address from the invoice itself. The report's
// table gets one record per line ("D"), after it one per guest of the line's reservation ("G"),
// and after all lines one per payment ("C"); an invoice without lines and payments gets one empty
// "C" record.

#include "foundation/money/mwst.h"
#include "printing/druckrows.h"
#include "printing/engine/l20.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

#include <array>
#include <map>
#include <optional>

class TRechnungsDruck
{
public:
    enum TSatzart { saPosition, saGast, saZahlung };
    // One record of the report's table.
    struct TSatz
    {
        TSatzart Art = saZahlung;
        int Pos = -1; // the line, -1 once all lines are done
        int Gast = -1; // the guest of the line's reservation, -1 for none
        int Zahlung = -1; // the payment, -1 while lines remain
    };

    explicit TRechnungsDruck(int RNr);

    // Reads the invoice and everything its records show; false when there is no such invoice.
    bool Open();
    // Lets the user choose, preview, print or design an invoice report through the print
    // manager; true when a print ended without error.
    bool Drucken();

    // What Open read and the records it made, in print order.
    const QList<TSatz> &Saetze() const { return m_saetze; }
    bool MultiMwSt() const { return m_multiMwSt; }
    const std::array<bool, 10> &UsedStKz() const { return m_usedStKz; }
    // The gross amount of a line as printed: its amount, with its VAT at the invoice's date when
    // it is net; the invoice's discount not applied.
    double SummeBrutto(const QSqlRecord &Pos) const;

    TL20_ LL;

private:
    void DefineVariables(TL20_ *ll);
    void DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord);
    void DefineSatz(TL20_ *ll, const TSatz &s);
    const TDruckRows &Guests(int ResNr);
    const TDruckRows &Res(int ResNr);
    const TDruckRows &ResDet(int ResNr);
    const TDruckRows &Adresse(int KndNr);
    QString ObjektText(int ObjNr);

    int m_rnr;
    TDruckRows m_rech;
    TDruckRows m_knd;
    TDruckRows m_pos;
    TDruckRows m_zahl;
    TDruckRows m_zahlart;
    std::map<int, TDruckRows> m_res, m_resDet, m_guests, m_adressen;
    std::map<int, QString> m_objText;
    QList<TSatz> m_saetze;
    int m_next = 0; // the record the field event defines next
    int m_done = 0; // lines and payments defined so far, for the progress
    std::optional<TMwst> m_steuer; // the VAT at the invoice's date
    bool m_multiMwSt = false;
    std::array<bool, 10> m_usedStKz {};
};

// Prints invoice RNr through the print manager (report type "Rechnung"); false when it is not
// stored or nothing was printed.
bool PrintRechnung(int RNr);
