#pragma once

#include "foundation/dictionary/ddaccess.h"

#include <QString>

// The call-charge billing of the hotel's telephone system: the row TC_ANLAGE = 0 of TELCONF.
// The base-amount values have no control; they are kept as stored.
struct TTelConfig
{
    bool An = true; // billing switched on
    int LstNr = 0; // the service the charges are posted on
    bool ZeitZeigen = true; // the posted text shows the connection times
    bool NrZeigen = false; // ... and the dialled numbers
    int StellenKzg = 0; // digits by which shown numbers are shortened, 0 to 10
    double SockelBetr = 0;
    bool SockelAlsEinh = false;
    bool SockelAnrech = false;

    friend bool operator==(const TTelConfig &, const TTelConfig &) = default;

    // The stored row; without one, the defaults above.
    static TTelConfig Load();
    // Replaces the stored row in one transaction. Billing switched on needs a service; false
    // after a message, the stored row then as it was.
    [[nodiscard]] bool Save() const;
};

// The assignment of telephone extensions (TELZUORD) as the table editor writes it: a room or
// a service that does not exist is refused with a message.
class TTelZuordAccess : public TDDAccess
{
public:
    TTelZuordAccess();
    [[nodiscard]] bool Insert() override;
    [[nodiscard]] bool Update() override;

    // Why the row's room or service cannot be taken; empty when both exist (0 is none).
    QString CheckRefs();
};
