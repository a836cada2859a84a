#pragma once

// The registration forms of a booking (report type "Meldeschein"): every guest stay with its
// address, country code, room and booking code, in reservation order. The user marks the one
// guest the form is made for; the print delivers the marked guest first and the others after
// as the persons travelling with them, each with MasterKategorie 1 for the mark and 0
// otherwise.

#include "printing/druckrows.h"
#include "printing/engine/l20.h"

#include <QList>
#include <QString>

class TMeldeschein
{
public:
    struct TGast
    {
        int Row = -1; // in Gaeste()
        int RecNo = 0; // 1, 2, ...
        int MasterKategorie = 0; // 1: the form is made for this guest
        QString Gast;
    };

    explicit TMeldeschein(int BuchNr);

    // Reads the guests once and numbers them.
    void Load();
    const QList<TGast> &Liste() const { return m_liste; }
    const TDruckRows &Gaeste() const { return m_rows; }
    // Marks the guest of RecNo (0: none); every other mark goes.
    void Markiere(int RecNo);
    // The guests in print order: the marked one first, then the others in RecNo order.
    QList<TGast> DruckFolge() const;
    // Lets the user choose, preview, print or design a form; true when a print ended without
    // error.
    bool Drucken();

    TL20_ LL;

private:
    void DefineVariables(TL20_ *ll);
    void DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord, int &result);

    int m_buchNr;
    TDruckRows m_rows;
    QList<TGast> m_liste;
    QList<TGast> m_folge; // of the running print
    int m_next = 0;
};
