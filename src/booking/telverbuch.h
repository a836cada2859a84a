#pragma once

#include <QString>

#include <memory>

// The link to the telephone system and the point-of-sale system that the bookings tell of
// check-ins and check-outs, and that brings their pending charges into the booking accounts.
// The bookings use only these four operations; the real links install their own object.
class TTelVerbuch
{
public:
    virtual ~TTelVerbuch() = default;
    // Posts pending call and sales records into the room accounts of the bookings concerned.
    virtual void ReadTelGebuehren() { }
    // Rewrites the point-of-sale system's file of occupied rooms.
    virtual void WriteKassenBelegungen() { }
    // Checks the room's extension in under the name; the result is not used by the bookings.
    virtual bool CheckIn(int ObjNr, const QString &Name)
    {
        Q_UNUSED(ObjNr);
        Q_UNUSED(Name);
        return true;
    }
    virtual bool CheckOut(int ObjNr)
    {
        Q_UNUSED(ObjNr);
        return true;
    }
};

// The one link object; an object that does nothing until a link installs its own.
TTelVerbuch &TelVerbuch();
// Installs a link object (null puts the one that does nothing back); returns the one replaced.
std::unique_ptr<TTelVerbuch> SetTelVerbuch(std::unique_ptr<TTelVerbuch> link);
