#pragma once

#include "billing/dvrexchange.h"
#include "billing/tkrelayintf.h"
#include "booking/telverbuch.h"
#include "foundation/core/datetime.h"

#include <QList>
#include <QString>

#include <memory>


// The call-charge settings of telephone system 0 (TELCONF); without a row, billing is on and
// the posted text shows the connection times.
struct TTelConf
{
    bool An = true;
    int LstNr = 0;
    bool ZeitZeigen = true;
    bool NrZeigen = false;
    int StellenKzg = 0;

    static TTelConf Load();
};

// The text a call is posted under: "Tel. ", the dialled number shortened by StellenKzg
// characters (its first one stays) and "..." when shortened, " Dauer=" and the duration.
QString TelPostingText(const TTelConf &Conf, const QString &Rufnummer, double Dauer);

// The reservation a call on the room at that moment belongs to: the one checked in on the room
// (status 1 or 4) on the call's day, else a stay already left (2 or 3) that covers the moment
// from the hotel's check-in time of its arrival day to the check-out time of its departure day.
// Reservations not checked in, no-shows and offers never take calls.
bool TelBelegung(int ObjNr, const TDateTime &Zeit, int &BuchNr, int &ResNr);

// The program's link to the telephone system and the till: takes the partner's call records
// into TELGEBUEHR first, then posts the waiting ones onto the accounts of the reservations that
// occupied the rooms (one account load and save per booking, each booking's calls and their new
// state in one transaction); switches extensions at check-in and check-out; drives the till's
// file exchange.
class TTelVerbuchung : public TTelVerbuch
{
public:
    // The most records taken from the partner and posted by one load.
    static constexpr int MaxRecordsPerLoad = 1000;
    // The states of a stored call record.
    enum TStatus { tgWartet = 0, tgGebucht = 1, tgVerworfen = 2 };

    explicit TTelVerbuchung(std::unique_ptr<TTKRelayIntf> Intf = {},
                            std::unique_ptr<TDVRExchange> Kasse = {});
    ~TTelVerbuchung() override;

    // 2: link present, check-in and check-out active; 0: all telephone work off.
    int TKInstalled = 2;

    void ReadTelGebuehren() override;
    void WriteKassenBelegungen() override;
    bool CheckIn(int ObjNr, const QString &Name) override;
    bool CheckOut(int ObjNr) override;

    // The extension of the room (the first in key order), -1 when none; and back.
    int ZimmerToNst(int ObjNr) const;
    int NstToZimmer(int Nst) const;

    // Takes waiting records from the partner into TELGEBUEHR (at most MaxRecordsPerLoad); a
    // record whose bytes were taken before is skipped. Returns the number stored.
    int TakeCalls();
    // Posts the waiting records; false after the error message when a booking's posting
    // failed (its records and those behind it wait for the next load).
    bool PostCalls();

    TTKRelayIntf &Intf() { return *m_intf; }
    TDVRExchange &Kasse() { return *m_kasse; }

private:
    bool MayRead() const;

    std::unique_ptr<TTKRelayIntf> m_intf;
    std::unique_ptr<TDVRExchange> m_kasse;
    bool m_reading = false;
    bool m_pendingLeft = true; // records of an earlier run may wait in the table
};
