/*
 * Narrows the rooms the database reports as free by the booking's state in memory, and changes a
 * reservation's room only in the permitted statuses.
 */
#include "frontdesk/objzuord.h"

#include "booking/buchungspeicher.h"

QStringList FreieZimmer(const TBuchung &b, const TReserv &res)
{
    QStringList rooms = TBuchungSpeicher::ObjectsAvailable(res.ObjTyp, res.von, res.bis,
                                                           b.oldResNrs);
    // Both comparisons are strict: a stay ending exactly when this one begins leaves its room
    // free.
    for (const auto &r : b.ReservList)
        if (r->ObjNr != 0 && r->von < res.bis && r->bis > res.von)
            rooms.removeAll(QString::number(r->ObjNr));
    return rooms;
}

bool ZimmerAenderbar(const TReserv &res)
{
    return res.Status == resNone || res.Status == resNoShow || res.Status == resOffer;
}

bool ZimmerZuordnen(TReserv &res, int ObjNr)
{
    if (!ZimmerAenderbar(res))
        return false;
    res.ChooseObj(ObjNr);
    return true;
}
