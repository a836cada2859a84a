#pragma once

#include "reports/listrecords.h"

// Housekeeping's lists of a day, room by room (inactive rooms too).
struct TReinigungsAuswahl
{
    enum TGruppe { Nummer, Etage, Gruppe };

    TDateTime Tag;
    TGruppe Sortierung = Nummer; // the rooms by number, or by floor or group first
    bool NurBelegt = true; // housekeeper list: only rooms with a reservation touching the day
};

// The grouping column as the layouts read it: "OBJ_NR", "OBJ_ETAGE" or "OBJ_GRUPPE".
QString ReinigungsSortOrder(TReinigungsAuswahl::TGruppe gruppe);

// The cleaning list: every room with its reservation of the day (RoomDayJoins) and a task
// "Mode" for a room that is not clean ("K" arrival, "G" departure, "B" stay-over, "L" empty,
// "N" no reservation from the day on, and every clean room), then one sum record per
// category of a room not clean ("SatzArt" "S", "Summen.Kategorie" and the counts
// "Summen.Anreise", "Summen.Abreise", "Summen.Bleiben", "Summen.Leer", in which a room without
// reservation counts as empty), categories in code order.
TReportSource ReinigungsSource(const TReinigungsAuswahl &auswahl);

// The housekeeper list: every room with each reservation not cancelled that arrives,
// departs or stays on the day (free rooms once unless NurBelegt): "RES" (the room's and the
// reservation's columns), "OBJEKT", "RESDET" (the detail valid on the day), "BUCH", "KND", one
// "KND.KNDTEXT." + note kind per note kind, the extra beds "RES.ZUSTELLBETTEN.Erwachsene"
// (adults and children of class 1 beyond the room's beds, never below 0), "...Kind I" and
// "...Kind II" (0), "WW" (the linen is changed: the room has an interval and the days since
// arrival are a multiple of it), "SatzArt" "E" and empty sums.
TReportSource HausdamenSource(const TReinigungsAuswahl &auswahl);
