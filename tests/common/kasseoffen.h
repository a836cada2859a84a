#pragma once

#include <QString>

// Desk 1, on which the tests take their payments, open since long ago: a payment is stored
// only on an open desk, and a shift that began so early dates no payment anew.
inline const QString kKasseOffen = QStringLiteral(
    "update KASSE set KS_STATUS = 1, KS_OFFENSEIT = '2000-01-01 00:00:00.000' where KS_NR = 1");

// Desk 2, another workstation's, open as long: a payment needs its desk's row.
inline const QString kZweiteKasseOffen
    = QStringLiteral("insert into KASSE (KS_NR, KS_BEZ, KS_STATUS, KS_OFFENSEIT) values (2, "
                     "'Kasse 2', 1, '2000-01-01 00:00:00.000')");
