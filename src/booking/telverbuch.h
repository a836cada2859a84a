#pragma once

#include <QString>

#include <functional>
#include <memory>

// The link to the telephone system and the point-of-sale system that the bookings tell of
// check-ins and check-outs, and that brings their pending charges into the booking accounts.
// The bookings use only these four operations; the real links derive their own object.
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

// The one link object. It lives with the database layer: the data module creates it after its
// own objects and frees it before them (CreateTelVerbuch and DestroyTelVerbuch, registered by
// the bookings' installer). Before it is created and after it is freed the answer is an object
// that does nothing, so that a caller never reaches a freed link.
TTelVerbuch &TelVerbuch();

// What CreateTelVerbuch makes: the link that does nothing until a real link hands in its own
// maker (null puts that one back). A link CreateTelVerbuch made already is replaced by one of the new maker.
void SetTelVerbuchMaker(std::function<std::unique_ptr<TTelVerbuch>()> maker);
// Made and freed by the data module.
void CreateTelVerbuch();
void DestroyTelVerbuch();

// Installs a link object in place of the current one, as tests do with a link that records
// what it is told (null: none, the object that does nothing answers); returns the one replaced.
std::unique_ptr<TTelVerbuch> SetTelVerbuch(std::unique_ptr<TTelVerbuch> link);
