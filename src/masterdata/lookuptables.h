#pragma once

#include "foundation/dictionary/ddaccess.h"

#include <QList>
#include <QPair>
#include <QString>

// What the lookup editors of master data ask of their tables beyond the rows they list.

// The number proposed for a new reception cash desk: one above the highest stored, 1 when
// there is none yet (cash-desk numbers begin at 1 everywhere in the program); where payments
// or closings of a removed desk name that number, the next one above that none names.
int GetNextKasseNr();

// How many payments name a payment type; a type in use is hidden instead of deleted.
int CountPaymentsOfZahlart(int zaNr);

// The payment categories (ZAHLTYP) as (name, number), in the order of their numbers; none
// when the table cannot be read.
QList<QPair<QString, int>> ZahlTypen();

// The row the editor of the reception cash desks writes. A desk that is open or that a movement
// or a closing names is neither removed nor renumbered (refused after the message why,
// Kasse::BleibtText); no desk, new or renumbered, takes a number that a movement or a closing
// names (Kasse::NummerVergebenText). A new desk whose number another workstation stored since it
// was proposed takes the next free one and says so. A change writes only the columns the editor
// shows, so that an opening or a closing stored meanwhile stays.
class TKasseAccess : public TDDAccess
{
public:
    TKasseAccess();
    [[nodiscard]] bool Update() override;
    [[nodiscard]] bool Insert() override;
    [[nodiscard]] bool Delete() override;
};
