#pragma once

// What the booking tests share: two room categories with three rooms and three customers, and a
// telephone link that writes down what it was told.

#include "booking/telverbuch.h"

#include <QStringList>

// Rooms 101 and 102 of category DZ, room 201 of category EZ; customers 1 "Herr Max Muster",
// 2 "Erika Gast" and 3 "Otto Zweit".
inline const QStringList kBookingSetup = {
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
    "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (101, 1, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (102, 2, 'DZ')",
    "insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (201, 3, 'EZ')",
    "update KND set KND_TYP = 0, KND_NAME1 = 'Muster', KND_NAME2 = 'Max', KND_ANREDE = 'Herr' "
    "where KND_NR = 1",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (2, 0, 'Gast', 'Erika')",
    "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2) values (3, 0, 'Zweit', 'Otto')",
};

// What the telephone system heard: "in <room> <name>", "out <room>".
class TRecordingTel : public TTelVerbuch
{
public:
    explicit TRecordingTel(QStringList *log) : m_log(log) { }
    bool CheckIn(int ObjNr, const QString &Name) override
    {
        *m_log << QStringLiteral("in %1 %2").arg(ObjNr).arg(Name);
        return true;
    }
    bool CheckOut(int ObjNr) override
    {
        *m_log << QStringLiteral("out %1").arg(ObjNr);
        return true;
    }

private:
    QStringList *m_log;
};
